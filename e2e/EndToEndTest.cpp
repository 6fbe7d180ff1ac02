// The whole measurement path, end to end: bin/emulator on a free loopback port, bin/Launcher
// started as a controlling program starts it, with a scheme in which constants (or the
// connection dialog node) give the address, a frequency grid and a single K4T run to the VISA
// and device nodes, and the demo recorder writes the measured data and the device node's notices
// into a file. The data are checked against the emulator's model and calibration table, read
// here from its shipped files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "TestSupport/EmulatorClient.h"
#include "FlowCore/DeviceNames.h"
#include "LauncherControl/LauncherControl.h"
#include "Platform/Automation.h"
#include "TestSupport/LauncherProcess.h"
#include "RecordingFile.h"

namespace {

using namespace LauncherControl;
using namespace e2e;

// ---------------------------------------------------------------- the emulator's chain

// The calibration table: (level, code) rows as the emulator reads them, code first.
struct Calibration {
    std::vector<double> levels, codes;

    explicit Calibration(const std::string& path)
    {
        std::istringstream in(ReadFile(path));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string code, level;
            double c = 0, l = 0;
            if (row >> code >> level && Number(code, c) && Number(level, l)) {
                codes.push_back(c);
                levels.push_back(l);
            }
        }
    }
    // The table's code at `level`, linear between rows, the edge codes beyond the table, as
    // the detector number 2^(g/16) * 5e6 / 2^24.
    double Convert(double level) const
    {
        const auto above = std::upper_bound(levels.begin(), levels.end(), level);
        const std::ptrdiff_t e = (above - levels.begin()) - 1;
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(levels.size()) - 1;
        double g;
        if (e < 0)
            g = codes.front();
        else if (e >= last)
            g = codes.back();
        else
            g = codes[e] + (codes[e + 1] - codes[e]) * (level - levels[e]) / (levels[e + 1] - levels[e]);
        return std::exp2(g / 16.0) * 5000000.0 / 16777216.0;
    }
    double CodeOfMagnitude(double magnitude) const
    {
        return Convert(20.0 * std::log10(std::max(magnitude, 1e-39)));
    }
};

// DUT.s2p rows by frequency in Hz: S11, S21, S12, S22 as (re, im).
std::map<long long, std::vector<double>> ReadModel(const std::string& path)
{
    std::map<long long, std::vector<double>> rows;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '!' || line[0] == '#')
            continue;
        std::istringstream row(line);
        std::vector<double> values;
        std::string cell;
        double x = 0;
        while (row >> cell && Number(cell, x))
            values.push_back(x);
        if (values.size() == 9)
            rows[std::llround(values[0])] = std::vector<double>(values.begin() + 1, values.end());
    }
    return rows;
}

// ---------------------------------------------------------------- the scheme

constexpr long long kStart = 4000000000LL;   // on the model's 10 MHz grid
constexpr long long kStep = 10000000LL;
constexpr unsigned kPoints = 201;
constexpr long long kStop = kStart + (kPoints - 1) * kStep;
constexpr unsigned kRunId = 2;   // run mode 2: port 1 alone, a single run

// The 16-bit words of a P_FREQUENCY body: the id, then start, points, step and stop in 6 bytes.
std::string GridWords()
{
    std::vector<std::uint8_t> bytes{FlowCore::P_FREQUENCY & 0xFF, FlowCore::P_FREQUENCY >> 8};
    for (long long v : {kStart, static_cast<long long>(kPoints), kStep, kStop})
        for (int i = 0; i < 6; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
    std::string words;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        words += (i ? " " : "") + std::to_string(bytes[i] | (bytes[i + 1] << 8));
    return words;
}

std::string Link(const std::string& output, const std::string& node, const std::string& input)
{
    return "\t\t<output name=\"" + output + "\">\n\t\t\t<link node=\"" + node + "\" linkpoint=\"" +
           input + "\" queue=\"10\"/>\n\t\t</output>\n";
}

enum class EAddress { Const, Dialog };

// OB_RUN ids: 2 a single run, 3 a continuous run (both port 1 alone).
constexpr unsigned kContinuousRunId = 3;

std::string SchemeXml(EAddress source, std::uint16_t port, const std::string& recording,
                      unsigned runId = kRunId, bool diagram = false)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                    "<scheme name=\"EndToEnd\" version=\"1\">\n";
    if (source == EAddress::Const) {
        x += "\t<node name=\"address\" class=\"TNodeConst\">\n"
             "\t\t<parameters class=\"CStringPacket\" value=\"TCPIP::127.0.0.1::" +
             std::to_string(port) + "::SOCKET\"/>\n" + Link("value", "visa", "address") +
             "\t</node>\n";
    } else {
        x += "\t<node name=\"connect\" class=\"TNodeGuiConnect\">\n"
             "\t\t<parameters schemename=\"EndToEnd\" interface=\"tcp\" devicetype=\"k4t\"/>\n" +
             Link("address", "visa", "address") + "\t</node>\n";
    }
    // The device node's "command" input serves its second wire first: the grid.
    x += "\t<node name=\"run\" class=\"TNodeConst\">\n"
         "\t\t<parameters class=\"CDevCommand\" command=\"OB_RUN\" bodylen=\"0\" status=\"0\" "
         "flaga=\"0\" flagb=\"0\" id=\"" + std::to_string(runId) + "\"/>\n" +
         Link("value", "device", "command") + "\t</node>\n";
    // With the display the frequency bar sets the grid from the vector (MHz) on "minmax"; its
    // start and stop go to the display's channels as their stimulus range.
    if (diagram)
        x += "\t<node name=\"minmax\" class=\"TNodeConst\">\n"
             "\t\t<parameters class=\"CDoubleVector\" vector=\"" + std::to_string(kStart / 1000000) +
             " " + std::to_string(kStop / 1000000) + " " + std::to_string(kPoints) + "\"/>\n" +
             Link("value", "freq", "minmax") + "\t</node>\n"
             "\t<node name=\"freq\" class=\"TNodeFreq\">\n" + Link("command", "device", "command") +
             Link("frequency", "span", "subst1") + Link("maxfrequency", "span", "subst2") +
             "\t</node>\n";
    else
        x += "\t<node name=\"grid\" class=\"TNodeConst\">\n"
             "\t\t<parameters class=\"CDevCommand\" command=\"OB_SET\" bodylen=\"26\" status=\"0\" "
             "flaga=\"4\" flagb=\"96\" id=\"0\" body=\"" + GridWords() + "\"/>\n" +
             Link("value", "device", "command") + "\t</node>\n";
    x += "\t<node name=\"visa\" class=\"TNodeVISA\">\n" + Link("command", "device", "devcmd");
    if (source == EAddress::Dialog)
        x += Link("error", "connect", "message");
    x += "\t</node>\n";
    x += "\t<node name=\"device\" class=\"TNodeDevice\">\n\t\t<parameters mode=\"K4T\"/>\n" +
         Link("devcmd", "visa", "command") + Link("data", "recorder", "data") +
         (diagram ? Link("data", "diagram", "channels") : std::string()) +
         Link("switch", "recorder", "switch") + Link("data_reset", "recorder", "data_reset") +
         Link("command", "recorder", "notice") +
         (diagram ? Link("command", "freq", "command") : std::string()) + "\t</node>\n";
    // The display's channels learn their stimulus unit and range from texts.
    const auto text = [](const std::string& name, const std::string& value, const std::string& node,
                         const std::string& input) {
        return "\t<node name=\"" + name + "\" class=\"TNodeConst\">\n"
               "\t\t<parameters class=\"CStringPacket\" value=\"" + value + "\"/>\n" +
               Link("value", node, input) + "\t</node>\n";
    };
    if (diagram)
        x += text("unit", "stimulus=Hz", "diagram", "channels") +
             text("range", "stimulus_range=%1e6;%2e6", "span", "string") +
             "\t<node name=\"span\" class=\"TNodeSubst\">\n\t\t<parameters count=\"2\"/>\n" +
             Link("string", "diagram", "channels") + "\t</node>\n" +
             "\t<node name=\"diagram\" class=\"TNodeDiagram\">\n\t\t<parameters><measurements>"
             "<measurement name=\"S11\"/><measurement name=\"S21\"/><measurement name=\"S12\"/>"
             "</measurements></parameters>\n\t</node>\n";
    x += "\t<node name=\"recorder\" class=\"TNodeDemoRecorder\">\n\t\t<parameters file=\"" +
         recording + "\"/>\n\t</node>\n</scheme>\n";
    return x;
}

// The message boxes among the recorded events. In an unattended run every box, an assertion
// report among them, is answered at once and published as "[caption] text -> answer"; in the
// Launcher the event log reaches its notifier, not its standard error.
std::vector<std::string> Boxes(const Recording& rec)
{
    std::vector<std::string> boxes;
    for (const std::string& e : rec.events)
        if (!e.empty() && e[0] == '[' && e.find("] ") != std::string::npos)
            boxes.push_back(e);
    return boxes;
}

// ---------------------------------------------------------------- the fixture

class EndToEndBase : protected LauncherProcess {
protected:
    EndToEndBase()
    {
        env.set("PLOTARA_UNATTENDED", "1");
        env.set("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY);
    }

    // Starts the Launcher with its standard error in `stderrPath`.
    void Start(const std::vector<std::string>& arguments)
    {
        const int log = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        const int saved = ::dup(2);
        ::dup2(log, 2);
        launcher = StartLauncher(PLOTARA_LAUNCHER, arguments);
        // A Launcher started after an earlier one was reaped is killed at the end again.
        reaped = false;
        ::dup2(saved, 2);
        ::close(saved);
        ::close(log);
    }
    // Waits (generously) until the recorder's file holds the run's completion notice and all
    // the points, or the Launcher has ended.
    Recording WaitForSweep()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        RecordingTail tail(recordingPath);
        while (std::chrono::steady_clock::now() < deadline && Running()) {
            const Recording& rec = tail.Update();
            if (rec.Completed() && rec.Rows() >= kPoints)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return tail.Update();
    }
    std::string Diagnostics()
    {
        return "recording:\n" + ReadFile(recordingPath).substr(0, 4000) + "\nlauncher stderr:\n" +
               ReadFile(stderrPath) + "\nemulator stderr:\n" + emulator.Log();
    }

    const std::uint16_t port = EmuTest::FreePort();
    EmuTest::Program emulator{EMULATOR_PROGRAM, {"-p", std::to_string(port)}, home.path() + "/emulator.log"};
    const std::string recordingPath = home.path() + "/recording.txt";
    const std::string stderrPath = home.path() + "/launcher.log";
};

class EndToEnd : public ::testing::TestWithParam<EAddress>, protected EndToEndBase {};

TEST_P(EndToEnd, LauncherMeasuresOneSweepOfTheEmulator)
{
    const std::string bin = std::string(PLOTARA_BINARY_DIR) + "/bin";
    const Calibration calibration(bin + "/Data/Calibr.prn");
    const auto model = ReadModel(bin + "/Data/DUT.s2p");
    ASSERT_GT(calibration.levels.size(), 100u);
    ASSERT_EQ(model.size(), 2000u);

    ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();
    const std::string scheme = home.path() + "/e2e.qms";
    WriteFile(scheme, SchemeXml(GetParam(), port, recordingPath));
    std::vector<std::string> arguments{scheme};
    // The dialog node connects to the first "/..." argument before "/control".
    if (GetParam() == EAddress::Dialog)
        arguments.push_back("/127.0.0.1:" + std::to_string(port));
    arguments.push_back("/control");
    Start(arguments);
    ASSERT_GT(launcher.pid, 0);
    ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted)
        << Diagnostics();

    const Recording seen = WaitForSweep();
    EXPECT_TRUE(seen.Completed()) << Diagnostics();
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();

    // The file is closed now: read it whole.
    const Recording rec = ReadRecording(recordingPath);
    EXPECT_EQ(rec.unknown, std::vector<std::string>{});
    EXPECT_EQ(Boxes(rec), std::vector<std::string>{}) << Diagnostics();

    // The client commands were answered in order, the grid as given, then the completion.
    std::vector<std::string> notices;
    for (const Notice& n : rec.notices) {
        if (n.command == FlowCore::OB_SET && n.flagA == 4 && n.flagB == 0x60 && n.id == 0 && n.status == 0)
            notices.push_back("grid");
        else if (n.command == FlowCore::OB_RUN && n.id == kRunId)
            notices.push_back("run");
        else if (n.command == FlowCore::OB_RUN && n.flagA == 2 && n.flagB == 0x80 && n.id == 0)
            notices.push_back("complete");
    }
    EXPECT_EQ(notices, (std::vector<std::string>{"grid", "run", "complete"})) << Diagnostics();

    // The sub-sweeps assemble the whole sweep: every point once, stimulus + 3 columns.
    ASSERT_FALSE(rec.blocks.empty()) << Diagnostics();
    std::vector<std::vector<double>> sweep(kPoints);
    std::vector<int> filled(kPoints, 0);
    for (const Block& b : rec.blocks) {
        EXPECT_EQ(b.cols, 4u);
        EXPECT_TRUE(b.parts);
        EXPECT_EQ(b.fullSize, kPoints);
        ASSERT_LE(b.offset + b.rows, kPoints);
        for (unsigned g = 0; g < b.rows; ++g) {
            EXPECT_EQ(b.values[g].size(), b.cols) << "row " << g << " at " << b.offset;
            sweep[b.offset + g] = b.values[g];
            ++filled[b.offset + g];
        }
    }
    EXPECT_EQ(rec.Rows(), kPoints);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 1), static_cast<long>(kPoints));
    // Every matrix came with its measurement kind (a port-1 step) and its start-of-data mark.
    EXPECT_EQ(rec.switches, std::vector<double>(rec.blocks.size(), 0.0));
    ASSERT_EQ(rec.resets.size(), rec.blocks.size());
    for (std::size_t i = 0; i < rec.blocks.size(); ++i)
        EXPECT_EQ(rec.resets[i], rec.blocks[i].offset == 0 ? 1.0 : 0.0) << i;

    // The values: each of S11, S21, S12 of the model through the calibration table. The
    // emulator adds up to 0.5 * 10^(-50/20) to each real and imaginary part, so |S| moves by at
    // most sqrt(2) times that; the code goes out multiplied by 3.3554432 * 256 and cut to an
    // integer, and comes back divided by 256 and multiplied by 1e7 / 2^25.
    const double noise = 0.5 * std::sqrt(2.0) * std::pow(10.0, -2.5);
    const double cut = 0.2980232238769531 / 256.0;
    for (unsigned n = 0; n < kPoints; ++n) {
        if (filled[n] != 1 || sweep[n].size() != 4)
            continue;
        const long long f = kStart + n * kStep;
        EXPECT_EQ(sweep[n][0], static_cast<double>(f)) << n;
        if (n > 0 && sweep[n - 1].size() == 4) {
            EXPECT_GT(sweep[n][0], sweep[n - 1][0]) << n;
        }
        const auto row = model.find(f);
        ASSERT_NE(row, model.end()) << f;
        for (int k = 0; k < 3; ++k) {
            const double magnitude = std::hypot(row->second[2 * k], row->second[2 * k + 1]);
            const double low = calibration.CodeOfMagnitude(magnitude - noise) - cut;
            const double high = calibration.CodeOfMagnitude(magnitude + noise);
            const double value = sweep[n][k + 1];
            EXPECT_GE(value, low * (1 - 1e-12)) << "point " << n << " column " << k + 1;
            EXPECT_LE(value, high * (1 + 1e-12)) << "point " << n << " column " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Address, EndToEnd, ::testing::Values(EAddress::Const, EAddress::Dialog),
                         [](const ::testing::TestParamInfo<EAddress>& info) {
                             return info.param == EAddress::Const ? std::string("FromConstant")
                                                                  : std::string("FromConnectDialog");
                         });

// ---------------------------------------------------------------- the display

// Counts a trace's sweep-ended events (they arrive on the client's event thread).
class SweepCounter final : public Platform::DispatchObject<DiagramKit::ITrace_COMEvents> {
public:
    Platform::HRESULT SweepEndedEvent() override
    {
        ++count;
        return Platform::S_OK;
    }
    std::atomic<int> count{0};
};

class DisplayEndToEnd : public ::testing::Test, protected EndToEndBase {
protected:
    // A member of a remote object by name.
    Platform::Variant Call(Platform::IDispatch* object, const char* name, Platform::InvokeKind kind,
                           std::vector<Platform::Variant> args = {})
    {
        Platform::Variant result;
        const Platform::HRESULT hr =
            Platform::InvokeByName(object, name, kind, std::move(args), &result);
        EXPECT_EQ(hr, Platform::S_OK) << name;
        return result;
    }
    // The data of a trace (by DISPID, the arguments by reference).
    void Data(Platform::IDispatch* trace, std::vector<double>& stimulus, std::vector<double>& response)
    {
        using namespace Platform;
        Variant stim, resp, none;
        std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
        ASSERT_EQ(trace->Invoke(2, DiagramKit::ITrace_COM::iid, InvokeKind::Method, args, &none, nullptr),
                  S_OK);
        ASSERT_EQ(stim.type(), VarType::DoubleArray);
        ASSERT_EQ(resp.type(), VarType::DoubleArray);
        stimulus = stim.doubles();
        response = resp.doubles();
    }
    // Until the bar's grid is answered the device sweeps the grid its handshake left: waits
    // until `trace` holds `count` points from `start` to `stop` (Hz).
    bool WaitForGrid(Platform::IDispatch* trace, std::size_t count, double start, double stop)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<double> x, y;
        do {
            Data(trace, x, y);
            if (x.size() == count && x.front() == start && x.back() == stop)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < until && Running());
        return false;
    }
    // The frequency bar's start, stop and points, set as a user's step is, confirmed with the
    // device.
    void SetGrid(Platform::IDispatch* scheme, double start, double stop, std::size_t points)
    {
        using namespace Platform;
        const Ptr<IDispatch> bar = Call(scheme, "Plugin", InvokeKind::Get, {Variant("freq")}).objectValue();
        ASSERT_TRUE(bar);
        const std::pair<std::int32_t, double> edits[] = {
            {0, start}, {1, stop}, {4, static_cast<double>(points)}};
        for (const auto& [index, value] : edits)
            Call(bar.get(), "Value", InvokeKind::Put, {Variant(index), Variant(value)});
        EXPECT_EQ(Call(bar.get(), "Validate", InvokeKind::Method), Variant(std::int32_t{0}));
    }
    // The Launcher on the display scheme (a continuous run), started.
    void StartDisplayScheme()
    {
        ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log();
        const std::string scheme = home.path() + "/display.qms";
        WriteFile(scheme, SchemeXml(EAddress::Const, port, recordingPath, kContinuousRunId, true));
        Start({scheme, "/control"});
        ASSERT_GT(launcher.pid, 0);
        ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted)
            << Diagnostics();
    }
    // The Launcher on the display scheme (a continuous run), connected through automation: the
    // scheme's object, the diagram node's and its one diagram.
    void StartDisplay()
    {
        using namespace Platform;
        ASSERT_NO_FATAL_FAILURE(StartDisplayScheme());
        ASSERT_EQ(ConnectToApplication(client, app), S_OK);
        ASSERT_EQ(app->get_Scheme(&schemeObject), S_OK);
        ASSERT_TRUE(schemeObject);
        display = Call(schemeObject.get(), "Plugin", InvokeKind::Get, {Variant("diagram")}).objectValue();
        ASSERT_TRUE(display) << Diagnostics();
        EXPECT_EQ(Call(display.get(), "DiagramCount", InvokeKind::Get), Variant(std::int32_t{1}));
        diagram = Call(display.get(), "Diagram", InvokeKind::Get, {Variant(std::int32_t{0})}).objectValue();
        ASSERT_TRUE(diagram);
    }

    Platform::AutomationClient client;
    Platform::Ptr<IPlotara> app;
    Platform::Ptr<Platform::IDispatch> schemeObject, display, diagram;
};

// The diagram node shows the three measurements of a continuous run on the frequency bar's grid;
// a client adds the traces through the automation objects, reads back what the recorder wrote,
// changes the grid through the bar and reads the new one back.
TEST_F(DisplayEndToEnd, TracesReadThroughAutomationEqualRecordedSweeps)
{
    using namespace Platform;
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    const char* names[] = {"S11", "S21", "S12"};
    std::vector<Ptr<IDispatch>> traces;
    for (const char* name : names) {
        Ptr<IDispatch> trace = Call(diagram.get(), "AddTrace", InvokeKind::Method).objectValue();
        ASSERT_TRUE(trace) << name;
        Call(trace.get(), "SetMeasurement", InvokeKind::Method, {Variant(name), Variant()});
        traces.push_back(trace);
    }
    const auto data = [&](std::size_t k, std::vector<double>& stimulus, std::vector<double>& response) {
        Data(traces[k].get(), stimulus, response);
    };
    // The recorded sweep the trace's data equal, waiting for the recorder to write it; -1 when
    // none does.
    RecordingTail tail(recordingPath);
    const auto recordedIndex = [&](std::size_t k, const std::vector<double>& stimulus,
                                   const std::vector<double>& response) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            tail.Update();
            const std::vector<Sweep>& sweeps = tail.Sweeps();
            for (std::size_t i = sweeps.size(); i-- > 0;) {
                bool same = !stimulus.empty() && response.size() == stimulus.size() &&
                            sweeps[i].size() == stimulus.size();
                for (std::size_t n = 0; n < stimulus.size() && same; ++n)
                    same = sweeps[i][n].size() == 4 && sweeps[i][n][0] == stimulus[n] &&
                           sweeps[i][n][k + 1] == response[n];
                if (same)
                    return static_cast<int>(i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < until && Running());
        return -1;
    };

    ASSERT_TRUE(WaitForGrid(traces[1].get(), kPoints, kStart, kStop)) << Diagnostics();

    // The S21 trace's sweep-ended events, counted from the Advise. The sweep shown just before
    // it ended before it, and every sweep after the one shown just after it ends after it.
    std::vector<double> beforeStimulus, beforeResponse;
    data(1, beforeStimulus, beforeResponse);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(traces[1], points), S_OK);
    Ptr<SweepCounter> counter = MakeObject<SweepCounter>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(DiagramKit::ITrace_COMEvents::iid, counter->dispatch(), &cookie), S_OK);
    std::vector<double> firstStimulus, firstResponse;
    data(1, firstStimulus, firstResponse);

    const std::size_t sweepsBefore = (tail.Update(), tail.Sweeps().size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((tail.Update(), tail.Sweeps().size()) < sweepsBefore + 3 &&
           std::chrono::steady_clock::now() < deadline && Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::vector<double>> stimulus(3), response(3);
    for (std::size_t k = 0; k < 3; ++k)
        data(k, stimulus[k], response[k]);

    // Each trace shows a sweep the recorder wrote, value for value, the stimulus in hertz.
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(response[k].size(), kPoints) << names[k];
        EXPECT_EQ(stimulus[k].front(), static_cast<double>(kStart)) << names[k];
        EXPECT_EQ(stimulus[k].back(), static_cast<double>(kStop)) << names[k];
        EXPECT_GE(recordedIndex(k, stimulus[k], response[k]), 0) << names[k];
    }
    // One event per sweep: at least one for each sweep after the first reading up to the last
    // (they may still be on their way), at most one for each after the reading before the
    // Advise up to a reading taken after the count.
    const int before = recordedIndex(1, beforeStimulus, beforeResponse);
    const int first = recordedIndex(1, firstStimulus, firstResponse);
    const int last = recordedIndex(1, stimulus[1], response[1]);
    ASSERT_GE(before, 0);
    ASSERT_GE(first, before);
    ASSERT_GT(last, first);
    const auto eventsDue = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter->count.load() < last - first && std::chrono::steady_clock::now() < eventsDue)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int events = counter->count.load();
    std::vector<double> afterStimulus, afterResponse;
    data(1, afterStimulus, afterResponse);
    const int after = recordedIndex(1, afterStimulus, afterResponse);
    EXPECT_EQ(points->Unadvise(DiagramKit::ITrace_COMEvents::iid, cookie), S_OK);
    ASSERT_GE(after, last);
    EXPECT_GE(events, last - first) << before << ", " << first << ".." << last << ", " << after;
    EXPECT_LE(events, after - before) << before << ", " << first << ".." << last << ", " << after;

    // The user's step in the frequency bar, by a script: start, stop and points, confirmed with
    // the device; within a few sweeps every trace shows a recorded sweep of the new grid.
    constexpr double kNewStart = 4.5e9, kNewStop = 5.5e9;
    constexpr std::size_t kNewPoints = 401;
    ASSERT_NO_FATAL_FAILURE(SetGrid(schemeObject.get(), kNewStart, kNewStop, kNewPoints)) << Diagnostics();
    ASSERT_TRUE(WaitForGrid(traces[1].get(), kNewPoints, kNewStart, kNewStop)) << Diagnostics();
    for (std::size_t k = 0; k < 3; ++k) {
        data(k, stimulus[k], response[k]);
        ASSERT_EQ(stimulus[k].size(), kNewPoints) << names[k];
        EXPECT_EQ(stimulus[k].front(), kNewStart) << names[k];
        EXPECT_EQ(stimulus[k].back(), kNewStop) << names[k];
        EXPECT_TRUE(std::is_sorted(stimulus[k].begin(), stimulus[k].end())) << names[k];
        EXPECT_GE(recordedIndex(k, stimulus[k], response[k]), 0) << names[k];
    }

    traces.clear();
    points.reset();
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();
    EXPECT_EQ(Boxes(ReadRecording(recordingPath)), std::vector<std::string>{}) << Diagnostics();
}

// The worked example of docs/automation.md, run as a client in another language would run it:
// it adds an S21 trace, waits for SweepEndedEvent and reads the sweep with GetData. What it
// prints is a whole sweep the recorder wrote, value for value.
TEST_F(DisplayEndToEnd, ThePythonExampleReadsAWholeRecordedSweep)
{
    ASSERT_NO_FATAL_FAILURE(StartDisplayScheme());

    const std::string command = std::string("/usr/bin/python3 ") + READ_SWEEP_EXAMPLE + " " +
                                std::to_string(launcher.pid) + " diagram S21 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output << Diagnostics();

    std::istringstream lines(output);
    std::string word;
    std::size_t count = 0;
    ASSERT_TRUE(lines >> word >> count && word == "points") << output;
    std::vector<double> stimulus, response;
    for (std::string x, y; lines >> x >> y;) {
        double a = NAN, b = NAN;
        ASSERT_TRUE(Number(x, a) && Number(y, b)) << x << " " << y;
        stimulus.push_back(a);
        response.push_back(b);
    }
    ASSERT_EQ(stimulus.size(), count) << output;
    ASSERT_GT(count, 1u) << output;
    EXPECT_TRUE(std::is_sorted(stimulus.begin(), stimulus.end()));

    // S21 is the recorder's third column (stimulus, S11, S21, S12).
    RecordingTail tail(recordingPath);
    bool found = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!found && std::chrono::steady_clock::now() < until && Running()) {
        tail.Update();
        for (const Sweep& sweep : tail.Sweeps()) {
            bool same = sweep.size() == count;
            for (std::size_t n = 0; n < count && same; ++n)
                same = sweep[n].size() == 4 && sweep[n][0] == stimulus[n] &&
                       sweep[n][2] == response[n];
            found = found || same;
        }
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(found) << output.substr(0, 2000) << Diagnostics();

    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();
}

// Three markers of the display follow a continuous run: the maximum of S21, the level of S21
// halfway between the extremes of a first sweep, the minimum of S11 within 4.6-5.4 GHz. Readings
// taken between two equal reads of the traces' data go to a file that markers_numpy.py checks
// against numpy, on the first grid and on the bar's 4.5-5.5 GHz in 401 points.
TEST_F(DisplayEndToEnd, MarkersStandWhereNumpyFindsThem)
{
    using namespace Platform;
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    const char* names[] = {"S21", "S11"};
    std::vector<Ptr<IDispatch>> traces;
    for (const char* name : names) {
        Ptr<IDispatch> trace = Call(diagram.get(), "AddTrace", InvokeKind::Method).objectValue();
        ASSERT_TRUE(trace) << name;
        Call(trace.get(), "SetMeasurement", InvokeKind::Method, {Variant(name), Variant()});
        Call(trace.get(), "Name", InvokeKind::Put, {Variant(name)});
        traces.push_back(trace);
    }
    ASSERT_TRUE(WaitForGrid(traces[0].get(), kPoints, kStart, kStop)) << Diagnostics();
    std::vector<double> x, y;
    Data(traces[0].get(), x, y);
    ASSERT_EQ(y.size(), kPoints);
    const auto [low, high] = std::minmax_element(y.begin(), y.end());
    const double level = (*low + *high) / 2;

    std::vector<Ptr<IDispatch>> markers;
    for (std::int32_t i = 0; i < 3; ++i) {
        markers.push_back(Call(diagram.get(), "Marker", InvokeKind::Get, {Variant(i)}).objectValue());
        ASSERT_TRUE(markers.back()) << i;
    }
    Call(markers[0].get(), "SrcTrace", InvokeKind::Put, {Variant("S21")});
    Call(markers[0].get(), "Active", InvokeKind::Put, {Variant(true)});
    Call(markers[0].get(), "SetOnMax", InvokeKind::Method);
    Call(markers[1].get(), "SrcTrace", InvokeKind::Put, {Variant("S21")});
    Call(markers[1].get(), "Active", InvokeKind::Put, {Variant(true)});
    Call(markers[1].get(), "TargetLevel", InvokeKind::Put, {Variant(level)});
    Call(markers[1].get(), "SetOnLevel", InvokeKind::Method);
    Call(markers[2].get(), "SrcTrace", InvokeKind::Put, {Variant("S11")});
    Call(markers[2].get(), "Active", InvokeKind::Put, {Variant(true)});
    Call(markers[2].get(), "SetOnMin", InvokeKind::Method);
    Call(markers[2].get(), "SetSeekRange", InvokeKind::Method,
         {Variant(false), Variant(4.6e9), Variant(5.4e9)});

    // One reading: both traces' data, the markers, the data again; kept when the data agree.
    const std::string readingsPath = home.path() + "/markers.txt";
    std::ofstream out(readingsPath);
    out.precision(17);
    out << "level " << level << "\n";
    const auto readings = [&](std::size_t points, int wanted) {
        int kept = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (kept < wanted && std::chrono::steady_clock::now() < until && Running()) {
            std::vector<double> before[4], after[4];
            Data(traces[0].get(), before[0], before[1]);
            Data(traces[1].get(), before[2], before[3]);
            double stimulus[3], value[3];
            for (int m = 0; m < 3; ++m) {
                stimulus[m] = Call(markers[std::size_t(m)].get(), "Stimulus", InvokeKind::Get).doubleValue();
                value[m] = Call(markers[std::size_t(m)].get(), "Value", InvokeKind::Get,
                                {Variant(m == 2 ? "S11" : "S21")}).doubleValue();
            }
            Data(traces[0].get(), after[0], after[1]);
            Data(traces[1].get(), after[2], after[3]);
            bool same = before[0].size() == points && before[2].size() == points;
            for (int k = 0; k < 4 && same; ++k)
                same = before[k] == after[k];
            if (!same) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            out << "reading " << points;
            for (int m = 0; m < 3; ++m)
                out << " " << stimulus[m] << " " << value[m];
            out << "\n";
            for (int k = 0; k < 4; ++k) {
                for (double v : before[k])
                    out << v << " ";
                out << "\n";
            }
            ++kept;
            // The next reading on another sweep.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return kept;
    };
    EXPECT_GE(readings(kPoints, 15), 15) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(schemeObject.get(), 4.5e9, 5.5e9, 401)) << Diagnostics();
    ASSERT_TRUE(WaitForGrid(traces[0].get(), 401, 4.5e9, 5.5e9)) << Diagnostics();
    ASSERT_TRUE(WaitForGrid(traces[1].get(), 401, 4.5e9, 5.5e9)) << Diagnostics();
    EXPECT_GE(readings(401, 15), 15) << Diagnostics();
    out.close();

    const std::string command = std::string("/usr/bin/python3 ") + MARKERS_NUMPY + " " +
                                readingsPath + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("readings 30"), std::string::npos) << output;

    markers.clear();
    traces.clear();
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();
    EXPECT_EQ(Boxes(ReadRecording(recordingPath)), std::vector<std::string>{}) << Diagnostics();
}

// Marker 1 put on the S21 maximum through automation comes back with the default profile: the
// Launcher is closed (saving the profile) and started again on the same scheme, and the marker
// searches the maximum of S21 again, standing on the first largest point of the current sweep
// (numpy's argmax rule) in a reading taken between two equal reads of the trace's data.
TEST_F(DisplayEndToEnd, MarkerOnTheMaximumComesBackWithTheDefaultProfile)
{
    using namespace Platform;
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    {
        Ptr<IDispatch> trace = Call(diagram.get(), "AddTrace", InvokeKind::Method).objectValue();
        ASSERT_TRUE(trace);
        Call(trace.get(), "SetMeasurement", InvokeKind::Method, {Variant("S21"), Variant()});
        Call(trace.get(), "Name", InvokeKind::Put, {Variant("S21")});
        ASSERT_TRUE(WaitForGrid(trace.get(), kPoints, kStart, kStop)) << Diagnostics();
        Ptr<IDispatch> marker =
            Call(diagram.get(), "Marker", InvokeKind::Get, {Variant(std::int32_t{0})}).objectValue();
        ASSERT_TRUE(marker);
        Call(marker.get(), "SrcTrace", InvokeKind::Put, {Variant("S21")});
        Call(marker.get(), "Active", InvokeKind::Put, {Variant(true)});
        Call(marker.get(), "SetOnMax", InvokeKind::Method);
        EXPECT_EQ(Call(marker.get(), "Mode", InvokeKind::Get), Variant(std::int32_t{2}));
    }
    diagram.reset();
    display.reset();
    schemeObject.reset();
    app.reset();
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    ASSERT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();

    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    ASSERT_EQ(Call(diagram.get(), "TraceCount", InvokeKind::Get), Variant(std::int32_t{1}))
        << Diagnostics();
    Ptr<IDispatch> trace =
        Call(diagram.get(), "TraceByIndex", InvokeKind::Get, {Variant(std::int32_t{0})})
            .objectValue();
    ASSERT_TRUE(trace);
    ASSERT_TRUE(WaitForGrid(trace.get(), kPoints, kStart, kStop)) << Diagnostics();
    Ptr<IDispatch> marker =
        Call(diagram.get(), "Marker", InvokeKind::Get, {Variant(std::int32_t{0})}).objectValue();
    ASSERT_TRUE(marker);
    EXPECT_EQ(Call(marker.get(), "Mode", InvokeKind::Get), Variant(std::int32_t{2}));
    EXPECT_EQ(Call(marker.get(), "SrcTrace", InvokeKind::Get).stringValue(), "S21");
    // Switched on again once the trace's data came.
    EXPECT_NE(Call(marker.get(), "Active", InvokeKind::Get).boolValue(), VARIANT_FALSE);
    int kept = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (kept < 5 && std::chrono::steady_clock::now() < until && Running()) {
        std::vector<double> x, y, x2, y2;
        Data(trace.get(), x, y);
        const double stimulus = Call(marker.get(), "Stimulus", InvokeKind::Get).doubleValue();
        Data(trace.get(), x2, y2);
        if (x != x2 || y != y2 || y.size() != kPoints) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const std::size_t argmax =
            static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
        EXPECT_EQ(stimulus, x[argmax]) << "reading " << kept;
        ++kept;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(kept, 5) << Diagnostics();
    marker.reset();
    trace.reset();
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0) << Diagnostics();
}

} // namespace
