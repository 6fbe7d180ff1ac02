// The test copy of the export layer's device: it connects at once, and every handler of the tree
// that this library does not build is a recorder. A recorder logs its call (handler key, query
// flag, values) and does what the test scripted for its key: write bytes (queries only; "{count}"
// in them is the query's number among the key's queries), return a code (mapped like a failing automation call), or throw.

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ScpiCore/Number.h"
#include "ScpiSna/Device.h"
#include "ScpiSna/Handlers.h"
#include "ScpiSna/Tree.h"
#include "RecorderTree.h"
#include "ScpiCore/Sessions.h"
#include "TestExports.h"

namespace ScpiSna {

namespace {

constexpr int kRecorders = 192;

struct SScript {
    std::shared_ptr<const std::string> bytes; // shared with calls in progress, never copied
    int code = 0;
    int calls = 0; // queries answered so far
};

struct SRecorderState {
    std::mutex m_lock;
    std::array<std::string, kRecorders> m_keys;
    int m_nKeys = 0;
    std::map<std::string, SScript> m_scripts;
    std::string m_log;
    bool m_bLogging = true;
};

SRecorderState& State()
{
    static SRecorderState* state = new SRecorderState;
    return *state;
}

std::string Escaped(const char* data, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string Describe(const ScpiCore::SScpiValue& v)
{
    std::string s = std::to_string(v.kind) + ":";
    if (v.kind == ScpiCore::kValueBlock) {
        const std::size_t n = std::size_t(v.number);
        return s + std::to_string(n) + ":" + Escaped(v.block, n < 32 ? n : 32);
    }
    s += ScpiCore::FormatNumber(v.number);
    if (v.unit >= 0)
        s += "@" + std::to_string(v.unit);
    if (!v.text.empty())
        s += "\"" + Escaped(v.text.data(), v.text.size()) + "\"";
    return s;
}

template <int N>
int Recorder(std::vector<ScpiCore::SScpiValue> values, bool query, ScpiCore::CGenericDevice* device,
             ScpiCore::SScpiResult* result)
{
    SRecorderState& state = State();
    SScript script;
    {
        std::lock_guard<std::mutex> lock(state.m_lock);
        const std::string& key = state.m_keys[N];
        if (state.m_bLogging) {
            state.m_log += key + (query ? " q" : " s");
            for (const auto& v : values)
                state.m_log += " " + Describe(v);
            state.m_log += "\n";
        }
        auto it = state.m_scripts.find(key);
        if (it != state.m_scripts.end()) {
            if (query)
                ++it->second.calls;
            script = it->second;
        }
    }
    if (script.code == kScriptThrow)
        throw std::runtime_error("scripted failure");
    if (query && script.bytes && !script.bytes->empty()) {
        // "{count}" stands for the number of this query among the key's queries.
        const std::string& bytes = *script.bytes;
        const std::size_t at = bytes.find("{count}");
        if (at != std::string::npos) {
            std::string numbered = bytes;
            numbered.replace(at, 7, std::to_string(script.calls));
            device->Write(numbered.data(), numbered.size());
        } else {
            device->Write(bytes.data(), bytes.size());
        }
    }
    std::int32_t code = script.code;
    if (MapResult(code, result))
        return code;
    return 0;
}

template <std::size_t... I>
constexpr std::array<ScpiCore::ScpiHandler, sizeof...(I)> MakeRecorders(std::index_sequence<I...>)
{
    return {&Recorder<int(I)>...};
}

const std::array<ScpiCore::ScpiHandler, kRecorders> kRecorderFunctions =
    MakeRecorders(std::make_index_sequence<kRecorders>());

ScpiCore::ScpiHandler RecorderHandler(const SHandlerInfo& info)
{
    // The error queue's own handlers and the nodes that answer -113 by design stay real; every
    // other node records (also those whose product handlers need a Launcher).
    if (info.answersUndefined || info.key == "*CLS" || info.key == "SYSTem:ERRor" ||
        info.key == "SYSTem:ERRor:COUNt")
        return BuiltHandler(info);
    SRecorderState& state = State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    for (int i = 0; i < state.m_nKeys; ++i)
        if (state.m_keys[std::size_t(i)] == info.key)
            return kRecorderFunctions[std::size_t(i)];
    if (state.m_nKeys >= kRecorders)
        throw std::logic_error("too many handlers for the recorders");
    state.m_keys[std::size_t(state.m_nKeys)] = info.key;
    return kRecorderFunctions[std::size_t(state.m_nKeys++)];
}

class CRecorderDevice : public CDevice {
public:
    explicit CRecorderDevice(ScpiCore::CIOBuffer* ioBuffer)
        : CDevice(ioBuffer, &RecorderTree().Levels())
    {
    }
    ~CRecorderDevice() override { StopThread(); }
    int Connect(const char* address, std::uint32_t) override
    {
        m_szAddress = address;
        return 0;
    }
};

} // namespace

const CCommandTree& RecorderTree()
{
    static const CCommandTree tree(&RecorderHandler);
    return tree;
}

ScpiCore::CGenericDevice* CreateSessionDevice(ScpiCore::CIOBuffer* ioBuffer)
{
    return new CRecorderDevice(ioBuffer);
}

} // namespace ScpiSna

extern "C" {

int scpiTestScript(const char* key, const void* bytes, unsigned length, int code)
{
    ScpiSna::SRecorderState& state = ScpiSna::State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    ScpiSna::SScript& script = state.m_scripts[key];
    script.bytes = std::make_shared<const std::string>(static_cast<const char*>(bytes), length);
    script.code = code;
    return 0;
}

unsigned scpiTestLog(char* buffer, unsigned capacity)
{
    ScpiSna::SRecorderState& state = ScpiSna::State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    const std::size_t n = state.m_log.size();
    if (n > capacity)
        return unsigned(n);
    std::memcpy(buffer, state.m_log.data(), n);
    state.m_log.clear();
    return unsigned(n);
}

void scpiTestReset(void)
{
    ScpiSna::SRecorderState& state = ScpiSna::State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    state.m_scripts.clear();
    state.m_log.clear();
    state.m_bLogging = true;
}

void scpiTestLogging(int on)
{
    ScpiSna::SRecorderState& state = ScpiSna::State();
    std::lock_guard<std::mutex> lock(state.m_lock);
    state.m_bLogging = on != 0;
}

unsigned scpiTestSessionCount(void)
{
    return unsigned(ScpiCore::SessionCount());
}

} // extern "C"
