// Demo node: writes what arrives at its inputs into a text file, one packet after the other, so
// that what a scheme measured can be read by a person or a program while the scheme runs.
//
// Parameters: <parameters file="name"/>, the output file; path tokens ("[user]/data.txt") are
// expanded, and a relative name is taken from the working directory (the Launcher's is its
// program folder). The file is created anew at each start of the scheme; every packet is
// written as whole lines and flushed at once.
//
// Inputs and their lines (fields separated by tabs, numbers in the classic "C" form):
// - "data" (CDoubleMatrix): a header "data <columns> <rows>", followed by "<offset> <full size>"
//   when every column is a CDoubleVectorPart, then one line per row with the columns' values,
//   each with the fewest digits that read back to the same double.
// - "notice" (CDevCommand): "notice <command> <flag A> <flag B> <status> <id>" (status signed).
// - "switch", "data_reset", "index", "correction" (CDoublePacket): the input's name and the
//   number, as "switch <value>".
// And while the scheme runs, every text published on the event log (messages, and the message
// boxes of unattended runs, assertion reports among them): "event <text>", with CR, LF, tab and
// backslash written as \r, \n, \t and \\.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"

namespace {

void AppendNumber(std::string& line, double value)
{
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    line.append(buffer.data(), result.ptr);
}

void AppendNumber(std::string& line, long long value)
{
    line += std::to_string(value);
}

class TNodeDemoRecorder;

// The inputs of numbers, each written as a line of its name and the value.
constexpr const char* kNumberInputs[] = {"switch", "data_reset", "index", "correction"};

// The library's subscription to the event log while recorders run, handing each text to them.
// A recorder leaves it before its file closes, and the relay lives as long as the library, so
// a text published on a list taken before the subscription ended reaches no recorder that has
// gone. Lock order: relay, then the event log's list, or relay, then recorder.
class CEventRelay {
public:
    ~CEventRelay()
    {
        if (m_subscribed)
            PLCore::LogEventUnsubscribe(&CEventRelay::OnEvent, this);
    }
    void Add(TNodeDemoRecorder* recorder)
    {
        std::lock_guard lock(m_mutex);
        m_recorders.push_back(recorder);
        if (!m_subscribed)
            m_subscribed = PLCore::LogEventSubscribe(&CEventRelay::OnEvent, this) == 0;
    }
    void Remove(TNodeDemoRecorder* recorder)
    {
        std::lock_guard lock(m_mutex);
        m_recorders.erase(std::remove(m_recorders.begin(), m_recorders.end(), recorder),
                          m_recorders.end());
        if (m_recorders.empty() && m_subscribed) {
            PLCore::LogEventUnsubscribe(&CEventRelay::OnEvent, this);
            m_subscribed = false;
        }
    }

private:
    static int OnEvent(const char* text, void* context, std::int16_t);

    std::mutex m_mutex;
    std::vector<TNodeDemoRecorder*> m_recorders;
    bool m_subscribed = false;
};

CEventRelay& Events();

class TNodeDemoRecorder : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDemoRecorder)
public:
    ~TNodeDemoRecorder() override
    {
        Events().Remove(this);
        Close();
    }

    // Writes a published text; called by the event relay with its lock held.
    void WriteEvent(const char* text)
    {
        std::string line = "event\t";
        for (const char* c = text; *c; ++c) {
            switch (*c) {
            case '\r': line += "\\r"; break;
            case '\n': line += "\\n"; break;
            case '\t': line += "\\t"; break;
            case '\\': line += "\\\\"; break;
            default: line += *c; break;
            }
        }
        Put(line + "\n");
    }

    // On the processor thread. The file's lock is taken only to write, so a report raised while
    // a packet is taken or released reaches the file like any other event.
    void Process() override
    {
        Drain("data", [this](FlowCore::CBasePacket* p) {
            if (auto* matrix = dynamic_cast<FlowCore::CDoubleMatrix*>(p))
                WriteMatrix(*matrix);
        });
        for (const char* name : kNumberInputs)
            Drain(name, [this, name](FlowCore::CBasePacket* p) { WriteNumber(name, p); });
        Drain("notice", [this](FlowCore::CBasePacket* p) {
            if (auto* command = dynamic_cast<FlowCore::CDevCommand*>(p))
                WriteNotice(*command);
        });
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        using FlowCore::MetaClassOf;
        RegisterInLinkPoint("data", {MetaClassOf<FlowCore::CDoubleMatrix>()});
        RegisterInLinkPoint("notice", {MetaClassOf<FlowCore::CDevCommand>()});
        for (const char* name : kNumberInputs)
            RegisterInLinkPoint(name, {MetaClassOf<FlowCore::CDoublePacket>()});
        m_fileName = FlowCore::FormatPath(PLCore::GetNodeStringValue(parameters, "@file"));
        return 0;
    }

    int Initialize(PLCore::CXmlNode) override
    {
        Events().Remove(this);
        std::string error;
        {
            std::lock_guard lock(m_mutex);
            Close();
            if (m_fileName.empty())
                return 0;   // nowhere to write: packets are taken and dropped
            m_file = std::fopen(m_fileName.c_str(), "w");
            if (!m_file)
                error = std::strerror(errno);
        }
        // Neither the relay nor the box (whose text is published) under the file's lock: the
        // relay calls in with its own lock held.
        if (error.empty()) {
            Events().Add(this);
        } else {
            Platform::MessageRequest box;
            box.caption = "Ошибка";
            box.text = "Не удалось создать файл \"" + m_fileName + "\": " + error;
            box.icon = Platform::MsgIcon::Error;
            Platform::Dialogs::showMessage(box);
        }
        return 0;
    }

    int Finalize() override
    {
        Events().Remove(this);
        std::lock_guard lock(m_mutex);
        Close();
        return 0;
    }

private:
    template <typename Write>
    void Drain(const char* name, Write write)
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint(name);
        while (in && in->GetPacketReady()) {
            write(in->GetPacketRef());
            in->ReleasePacket();
        }
    }

    // Writes one packet's or event's lines at once.
    void Put(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        if (!m_file)
            return;
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
    }

    void WriteMatrix(const FlowCore::CDoubleMatrix& matrix)
    {
        const std::uint32_t cols = matrix.Cols();
        const std::uint32_t rows = matrix.Rows();
        std::string text = "data\t" + std::to_string(cols) + "\t" + std::to_string(rows);
        const FlowCore::CDoubleVectorPart* part = nullptr;
        bool allParts = cols > 0;
        for (std::uint32_t c = 0; c < cols && allParts; ++c) {
            auto* column = dynamic_cast<const FlowCore::CDoubleVectorPart*>(matrix[c]);
            allParts = column != nullptr;
            if (c == 0)
                part = column;
        }
        if (allParts)
            text += "\t" + std::to_string(part->Offset()) + "\t" + std::to_string(part->FullSize());
        text += '\n';
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < cols; ++c) {
                if (c)
                    text += '\t';
                const FlowCore::CDoubleVector* column = matrix[c];
                // A column shorter than the first is written as far as it goes.
                AppendNumber(text, column && r < column->Size() ? column->GetValue(r) : 0.0);
            }
            text += '\n';
        }
        Put(text);
    }

    void WriteNumber(const char* name, const FlowCore::CBasePacket* packet)
    {
        auto* number = dynamic_cast<const FlowCore::CDoublePacket*>(packet);
        if (!number)
            return;
        std::string text = std::string(name) + "\t";
        AppendNumber(text, number->GetValue());
        Put(text + "\n");
    }

    void WriteNotice(const FlowCore::CDevCommand& command)
    {
        const std::uint8_t* head = command.Head();
        if (!head || command.Size() < FlowCore::CDevCommand::kHeaderSize)
            return;
        const std::uint32_t id = static_cast<std::uint32_t>(head[12]) | (head[13] << 8) |
                                 (head[14] << 16) | (static_cast<std::uint32_t>(head[15]) << 24);
        std::string text = "notice";
        for (long long value : {static_cast<long long>(command.Command()),
                                static_cast<long long>(head[8]), static_cast<long long>(head[9]),
                                static_cast<long long>(command.Status()),
                                static_cast<long long>(id)}) {
            text += '\t';
            AppendNumber(text, value);
        }
        Put(text + "\n");
    }

    void Close()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

    std::string m_fileName;
    std::mutex m_mutex;   // guards the file; taken after the relay's lock, never before it
    std::FILE* m_file = nullptr;
};

int CEventRelay::OnEvent(const char* text, void* context, std::int16_t)
{
    auto* self = static_cast<CEventRelay*>(context);
    std::lock_guard lock(self->m_mutex);
    for (TNodeDemoRecorder* recorder : self->m_recorders)
        recorder->WriteEvent(text ? text : "");
    return 0;
}

CEventRelay g_events;

CEventRelay& Events()
{
    return g_events;
}

} // namespace

PL_EXPORT_NODE(TNodeDemoRecorder)
