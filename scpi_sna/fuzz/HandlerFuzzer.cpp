// Runs arbitrary command lines through the product's command tree and its real handlers, bound
// to the harness's fake Launcher objects (every subsystem, the common commands, the error queue,
// *OPC? after sweeps that end at once, presets and profile loads without their pauses). The first
// input byte picks the fixture: bit 0 channel 2 sweeps power, bit 1 a guided-calibration object,
// bit 2 a second diagram, bit 3 traces without data, bit 4 every file operation of the Launcher
// and the nodes fails, bit 5 the value nodes' devices do not answer (Validate 1460) and their
// puts are refused, bit 6 the sweeps, traces and markers refuse, bit 7 no pulse and
// frequency-offset nodes; the rest is the byte stream of one session.
//
// Checks: every response is complete once its message has run; every queued error is a row of
// the error table, the unknown-file-kind code or the nodes' 1460; the queue stays within its
// limit; *IDN? answers the fake's identity at the end; no file appears in the folder the run
// works in (the fakes record file names, so every MMEMory name stays a name).
//
// With SCPI_HANDLER_FUZZER_ECHO set, each message, its response and the queue are printed (for
// looking at a finding: run the target on the one input).

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FAKE_LAUNCHER_ABORT
#include "FakeLauncher.h"
#include "ScpiSna/Errors.h"
#include "ScpiSna/Handlers.h"
#include "TestSupport/FuzzSupport.h"

namespace {

using FuzzSupport::Check;
using Platform::MakeObject;
using Platform::Ptr;

const char* const kChannels[4] = {"Кнл1", "Кнл2", "Кнл3", "Кнл4"};

std::string g_folder;
bool g_echo = false;

// A node's own code besides the table: its device did not answer in time.
constexpr int kNodeNoAnswer = 1460;

bool IsTableCode(int code)
{
    for (const ScpiSna::SScpiError& row : ScpiSna::kErrorTable)
        if (row.code == code)
            return true;
    return false;
}

// The names in the working folder besides "." and "..".
int FolderEntries()
{
    DIR* dir = ::opendir(".");
    Check(dir != nullptr, "the working folder opens");
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            ++count;
    }
    ::closedir(dir);
    return count;
}

// The traces the fixture's diagrams show: measuring traces of channels 1 to 3, a memory and a
// math trace; with data unless `empty`.
Ptr<fake::Diagram> AddDiagram(fake::K4T& k4t, int number, bool empty)
{
    Ptr<fake::Diagram> d = MakeObject<fake::Diagram>(&k4t.log, number);
    const std::string n = std::to_string(number);
    d->traces.push_back(MakeObject<fake::Trace>(kChannels[0], " B/R ", "T" + n));
    d->traces.push_back(MakeObject<fake::Trace>(kChannels[1], " A ", "P" + n));
    d->traces.push_back(MakeObject<fake::Trace>(kChannels[2], " R ", "R" + n));
    d->traces.push_back(MakeObject<fake::Trace>("", "", "Mem" + n, 1));
    d->traces.push_back(MakeObject<fake::Trace>("", "", "Math" + n, 2));
    for (const Ptr<fake::Trace>& t : d->traces)
        if (!empty)
            t->response = {-1.5, -2.25, 0.0, 3.0, -40.0};
    k4t.diagrams->diagrams.push_back(d);
    return d;
}

// The failures the upper option bits choose.
void Refuse(fake::K4T& k4t, std::uint8_t options)
{
    if (options & 16) {
        for (auto& [path, keeper] : k4t.keepers) {
            keeper->fileResult = Platform::E_FAIL;
            keeper->setResult = Platform::E_INVALIDARG;
        }
        k4t.detector->result = Platform::E_INVALIDARG;
        k4t.diagrams->sParams->result = Platform::E_INVALIDARG;
        k4t.plotara->openProfileResult = Platform::E_FAIL;
        k4t.plotara->saveProfileResult = Platform::E_FAIL;
        k4t.plotara->defaultProfileResult = Platform::E_FAIL;
    }
    if (options & 32) {
        for (auto& [path, value] : k4t.values) {
            value->validateResult = kNodeNoAnswer;
            value->putResult = Platform::E_INVALIDARG;
        }
        for (auto& [path, freq] : k4t.freqs)
            freq->validateResult = kNodeNoAnswer;
    }
    if (options & 64) {
        for (auto& [path, wizard] : k4t.wizards) {
            wizard->sweepsResult = Platform::E_FAIL;
            wizard->correctionResult = Platform::E_FAIL;
        }
        for (const Ptr<fake::Diagram>& d : k4t.diagrams->diagrams) {
            d->resetResult = Platform::E_FAIL;
            d->deleteResult = Platform::E_FAIL;
            d->canAddStatic = false;
            for (const Ptr<fake::Trace>& t : d->traces) {
                t->fetchResult = Platform::E_FAIL;
                t->mathResult = Platform::E_INVALIDARG;
                t->timeDomain->putResult = Platform::E_FAIL;
                t->smoothing->putResult = Platform::E_FAIL;
            }
            for (const Ptr<fake::Marker>& m : d->markers)
                m->refuse = Platform::E_FAIL;
        }
    }
}

void Echo(const char* what, const std::string& text)
{
    if (g_echo)
        std::fprintf(stderr, "%s %s\n", what, text.c_str());
}

void Drain(ScpiCore::CIOBuffer& buffer, std::string& response)
{
    while (buffer.m_output.Complete()) {
        const std::size_t first = buffer.m_output.FirstLength();
        response.resize(first);
        Check(buffer.m_output.Take(response.data(), first) == first, "a response is taken whole");
        Check(!response.empty() && response.back() == '\n', "a response ends with its terminator");
    }
    Check(buffer.m_output.Count() == 0, "no response is left open after its message");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::SilenceBoxes();
    // Relative names a handler might write land here, where the check finds them.
    std::string folder = FuzzSupport::ScratchFolder() + "/scpi_handler_fuzzer.XXXXXX";
    Check(::mkdtemp(folder.data()) != nullptr, "a scratch folder is made");
    Check(::chdir(folder.c_str()) == 0, "the scratch folder is entered");
    g_folder = folder;
    g_echo = std::getenv("SCPI_HANDLER_FUZZER_ECHO") != nullptr;
    std::atexit([] { ::rmdir(g_folder.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    ++data;
    --size;

    fake::K4T k4t;
    if (options & 1)
        k4t.values["Channel2/ChannelType"]->values[0] = 1;
    AddDiagram(k4t, 1, options & 8);
    if (options & 4)
        AddDiagram(k4t, 2, options & 8);
    Refuse(k4t, options);
    // A channel's sweep ends its traces' sweeps at once.
    for (int c = 0; c < 4; ++c)
        k4t.wizards["Channel" + std::to_string(c + 1) + "/Sweep"]->onSweeps = [&k4t, c] {
            for (const Ptr<fake::Diagram>& d : k4t.diagrams->diagrams)
                for (const Ptr<fake::Trace>& t : std::vector<Ptr<fake::Trace>>(d->traces))
                    if (t->channel == kChannels[c])
                        t->Fire();
        };

    // One buffer for the whole run (its rings are large to clear); a new device per input,
    // deleted before the fakes it holds.
    static ScpiCore::CIOBuffer& buffer = *new ScpiCore::CIOBuffer;
    buffer.m_input.Clear();
    buffer.m_output.Clear();
    auto* device = new ScpiSna::CDevice(&buffer);
    buffer.m_pDevice = device;
    struct SOwner {
        ScpiCore::CIOBuffer& buffer;
        ~SOwner()
        {
            delete buffer.m_pDevice;
            buffer.m_pDevice = nullptr;
        }
    } owner{buffer};
    device->m_nSettleMs = 0;
    device->m_nPresetWaitMs = 0;
    device->m_nProfileWaitMs = 0;
    // *OPC? of sweeps that never end (a channel without traces of its own) gives up at once.
    device->m_nOpcBoundMs = 1;
    device->m_nOpcPoll = 1;
    device->m_pPlotara = k4t.plotara;
    device->m_szAddress = "TCPIP0::127.0.0.1::5025::SOCKET";
    Check(device->BindLauncher(3000) == 0, "the fake Launcher binds");
    if (options & 2)
        device->m_pCalibration = MakeObject<fake::Calibration>();
    // The pulse and frequency-offset nodes, which the Launcher's scheme may lack.
    if (!(options & 128)) {
        Ptr<fake::Value> pulse = MakeObject<fake::Value>("Pulse", &k4t.log);
        Ptr<fake::Freq> offset = MakeObject<fake::Freq>("OffsetRange", &k4t.log);
        if (options & 32) {
            pulse->validateResult = offset->validateResult = kNodeNoAnswer;
            pulse->putResult = offset->putResult = Platform::E_INVALIDARG;
        }
        device->m_pPulse = pulse;
        device->m_pOffsetRange = offset;
    }

    std::vector<char> message;
    std::string response;
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min<std::size_t>(4096, size - done);
        Check(buffer.m_input.Put(data + done, n) == n, "the input ring takes the bytes");
        done += n;
        while (buffer.m_input.Complete()) {
            message.resize(buffer.m_input.FirstLength());
            Check(buffer.m_input.Take(message.data(), message.size()) == message.size(),
                  "a message is taken whole");
            Echo(">", std::string(message.data(), message.size() - 1));
            device->RunMessage(message.data(), message.size());
            Drain(buffer, response);
            Echo("<", response);
            response.clear();
            Check(device->m_errors.size() <= ScpiSna::kErrorQueueLimit, "the error queue is bounded");
            for (const ScpiSna::SErrorEntry& e : device->m_errors) {
                Echo("!", std::to_string(e.code) + " " + e.text);
                Check(IsTableCode(e.code) || e.code == ScpiSna::kUnknownFileKind ||
                          e.code == kNodeNoAnswer,
                      "every queued error is a row of the table");
            }
        }
    }

    // The session still answers.
    const std::string idn = "*IDN?\n";
    device->RunMessage(idn.data(), idn.size());
    response.clear();
    Drain(buffer, response);
    Check(response == "Orbelan, K4T,0042,1.0.0\n", "*IDN? answers at the end");
    Check(FolderEntries() == 0, "nothing is written");
    return 0;
}
