// Save after each sweep, live: bin/emulator on a free loopback port and the scheme
// e2e/data/save_after_sweep.qms (the emulator demo whose channels declare "R(dB)", "T(dB)",
// "T(dB)" and whose traces carry SPARAMS) run in this process: VISA, device and diagram nodes,
// the demo recorder writing every sweep, the diagram in a main window (offscreen). The
// S-parameter page's menu command is run with its dialogs answered; the files it writes are
// read by scikit-rf (check_live_sparams.py, one Python start per group of files).
//
// Everything runs on the test's thread, the UI thread: the waits serve the scheme's posted
// work and Qt's events in turn, as the main program's loop does.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Controller/RootSchemeManager.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Trace.h"
#include "RecordingFile.h"
#include "SParamsForms.h"
#include "SaveAfterSweepDialogs.h"
#include "SheetSParams.h"
#include "TestSupport/EmulatorClient.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/Process.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/WindowScheme.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using SheetSParams::CPropPageSParameters;

// What the child program of the kill case reads from its environment.
constexpr const char* kChildPort = "PLOTARA_LIVE_SAVE_PORT";
constexpr const char* kChildFolder = "PLOTARA_LIVE_SAVE_FOLDER";
constexpr const char* kChildPoints = "PLOTARA_LIVE_SAVE_POINTS";

std::string Replaced(std::string text, const std::string& token, const std::string& value)
{
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

// The series files of a folder (DataNNNNN.s2p).
int SeriesFiles(const std::string& folder)
{
    int n = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        n += name.rfind("Data", 0) == 0 && entry.path().extension() == ".s2p";
    }
    return n;
}

// check_live_sparams.py on its arguments: its exit status and output.
RunResult Oracle(const std::vector<std::string>& args)
{
    std::vector<std::string> command{"/usr/bin/python3", LIVE_SPARAMS_ORACLE};
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command);
}

// The scheme of the test, its main window and the page, on an emulator already listening.
class LiveRig {
public:
    LiveRig(std::uint16_t port, unsigned points, std::string folder)
        : m_port(port), m_points(points), m_recording(folder + "/recording.txt"),
          m_window(1200, 800),
          m_scheme({"NodeConst", "NodeFreq", "NodeVISA", "NodeDevice", "NodeSubst",
                    "NodeDemoStimulus", "NodeDiagram", "NodeDemoRecorder"}),
          m_folder(std::move(folder))
    {
    }
    ~LiveRig() { Stop(); }

    // Opens and starts the scheme and waits until the S11 and S21 traces hold a whole sweep of
    // the grid (4 GHz to 6 GHz); an empty text, or what went wrong.
    std::string Start()
    {
        std::string xml = ReadFile(SAVE_AFTER_SWEEP_SCHEME);
        if (xml.empty())
            return "no scheme file " SAVE_AFTER_SWEEP_SCHEME;
        xml = Replaced(xml, "@PORT@", std::to_string(m_port));
        xml = Replaced(xml, "@POINTS@", std::to_string(m_points));
        xml = Replaced(xml, "@RECORDING@", m_recording);
        const std::string file = m_folder + "/save_after_sweep.qms";
        WriteFile(file, xml);
        if (m_scheme.Scheme().Open(file.c_str()) != 0)
            return "the scheme does not open";
        m_window.frame->show();
        m_scheme.Start();
        DiagramKit::TDiagramKitArea* area = nodetest::FindDiagramArea(m_window.frame.get());
        if (!area)
            return "no diagram area in the main window";
        m_control = area->GetControl();
        page = SParamsTest::FindSParamsPage(m_control);
        if (!page)
            return "no S-parameter page";
        DiagramKit::DiagramInterface* diagram = m_control->GetDiagram(0);
        if (!diagram || diagram->GetTraceCount() < 2)
            return "the scheme's diagram has no traces";
        page->SetDiagram(diagram);
        s11 = diagram->Trace(0u);
        s21 = diagram->Trace(1u);
        const auto whole = [this](DiagramKit::TraceInterface* t) {
            return t->SrcSize() == m_points &&
                   t->SrcValue(DiagramKit::dvtStimulus, 0) == 4e9 &&
                   t->SrcValue(DiagramKit::dvtStimulus, m_points - 1) == 6e9;
        };
        if (!Pump([&] { return whole(s11) && whole(s21); }, std::chrono::seconds(120)))
            return "no sweep of " + std::to_string(m_points) + " points";
        return {};
    }

    // Serves the scheme's posted work and Qt's events until `done`, at most `bound`.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds bound)
    {
        return nodetest::PumpWithQt(m_scheme, done, bound);
    }

    // The menu command with S11 and S21 chosen and the settings answered: the folder, prefix
    // "Data", the mode and (mode 1) the count.
    void StartSaving(int mode, int count, const std::string& folder)
    {
        // S11 is the first reflection trace, S21 the first transmission trace.
        SParamsTest::AnswerSaveAfterSweep(
            {.folder = folder, .prefix = "Data", .mode = mode, .count = count});
        page->SaveAfterSweepButtonClick();
    }

    void Stop()
    {
        if (m_scheme.Running())
            m_scheme.Stop();
    }
    // The whole sweeps the recorder wrote so far.
    const std::vector<e2e::Sweep>& RecordedSweeps()
    {
        m_tail.Update();
        return m_tail.Sweeps();
    }
    // The recorded sweeps as check_live_sparams.py reads them: "# index", rows "f S11 S21".
    void WriteRecordedSweeps(const std::string& path)
    {
        std::FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr) << path;
        const std::vector<e2e::Sweep>& sweeps = RecordedSweeps();
        for (std::size_t i = 0; i < sweeps.size(); ++i) {
            std::fprintf(out, "# %zu\n", i);
            for (const std::vector<double>& row : sweeps[i])
                if (row.size() >= 3)
                    std::fprintf(out, "%.17g %.17g %.17g\n", row[0], row[1], row[2]);
        }
        ASSERT_EQ(std::fclose(out), 0);
    }
    std::vector<Platform::MessageRequest> Boxes() const { return m_scheme.Boxes(); }

    CPropPageSParameters* page = nullptr;
    DiagramKit::TraceInterface* s11 = nullptr;
    DiagramKit::TraceInterface* s21 = nullptr;

private:
    std::uint16_t m_port;
    unsigned m_points;
    std::string m_recording;
    nodetest::TestMainWindow m_window;
    nodetest::NodeScheme m_scheme;
    std::string m_folder;
    DiagramKit::CDiagramControl* m_control = nullptr;
    e2e::RecordingTail m_tail{m_recording};
};

std::string BoxList(const std::vector<Platform::MessageRequest>& boxes)
{
    std::string text;
    for (const auto& box : boxes)
        text += "[" + box.caption + "] " + box.text + "\n";
    return text;
}

class LiveSave : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
        QtTestApp();
        ASSERT_TRUE(emulator.WaitListening(port, 60000)) << emulator.Log();
        fs::create_directories(files);
    }
    unsigned Points() const { return GetParam(); }

    TempFolder temp;
    const std::string files = temp.path() + "/files";
    const std::uint16_t port = EmuTest::FreePort();
    EmuTest::Program emulator{EMULATOR_PROGRAM, {"-p", std::to_string(port)},
                              temp.path() + "/emulator.log"};
};

// Mode 1, twenty files of S11 and S21: each equals exactly one sweep the recorder wrote, and
// the twenty sweeps are consecutive.
TEST_P(LiveSave, SeriesFilesEqualConsecutiveRecordedSweeps)
{
    constexpr int kFiles = 20;
    LiveRig rig(port, Points(), temp.path());
    const std::string error = rig.Start();
    ASSERT_TRUE(error.empty()) << error << "\n" << emulator.Log();
    rig.StartSaving(1, kFiles, files);
    ASSERT_EQ(rig.page->HookCount(), 2) << BoxList(rig.Boxes());
    ASSERT_NE(rig.page->ProgressForm(), nullptr);
    ASSERT_TRUE(rig.Pump([&] { return rig.page->ProgressForm() == nullptr; },
                         std::chrono::minutes(5)))
        << SeriesFiles(files) << " files";
    EXPECT_EQ(rig.page->HookCount(), 0);
    rig.Stop();
    EXPECT_TRUE(rig.Boxes().empty()) << BoxList(rig.Boxes());
    ASSERT_GE(rig.RecordedSweeps().size(), static_cast<std::size_t>(kFiles));
    const std::string recorded = temp.path() + "/recorded_sweeps.txt";
    ASSERT_NO_FATAL_FAILURE(rig.WriteRecordedSweeps(recorded));
    const RunResult check = Oracle(
        {"series", files, recorded, std::to_string(Points()), std::to_string(kFiles)});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

// A reader polling the file for ten seconds: every read is a whole file of the sweep's points
// (the old one or the new one), and it sees the file rewritten.
TEST_P(LiveSave, ModeZeroReaderNeverSeesAPartialFile)
{
    LiveRig rig(port, Points(), temp.path());
    const std::string error = rig.Start();
    ASSERT_TRUE(error.empty()) << error << "\n" << emulator.Log();
    const std::string file = files + "/Data00001.s2p";
    std::atomic<bool> stop{false};
    int reads = 0, partial = 0;
    std::set<std::size_t> contents;
    std::string firstPartial;
    std::thread reader([&] {
        while (!stop.load()) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            ++reads;
            unsigned rows = 0;
            bool whole = text.rfind("! Orbelan\r\n", 0) == 0 && text.size() >= 2 &&
                         text.compare(text.size() - 2, 2, "\r\n") == 0;
            for (std::size_t at = 0; at < text.size();) {
                std::size_t end = text.find("\r\n", at);
                if (end == std::string::npos)
                    end = text.size();
                const char c = text[at];
                if (c >= '0' && c <= '9') {
                    ++rows;
                    // A row: the frequency and four pairs of dB and angle, all numbers.
                    int fields = 0;
                    for (std::size_t k = at; k < end;) {
                        while (k < end && text[k] == ' ')
                            ++k;
                        if (k == end)
                            break;
                        double v = 0;
                        const auto r = std::from_chars(text.data() + k, text.data() + end, v);
                        if (r.ec != std::errc() || (r.ptr != text.data() + end && *r.ptr != ' ')) {
                            fields = -1;
                            break;
                        }
                        ++fields;
                        k = static_cast<std::size_t>(r.ptr - text.data());
                    }
                    whole = whole && fields == 9;
                }
                at = end + 2;
            }
            whole = whole && rows == Points();
            if (!whole && partial++ == 0)
                firstPartial = text.substr(0, 300) + " ... (" + std::to_string(text.size()) +
                               " bytes, " + std::to_string(rows) + " rows)";
            contents.insert(std::hash<std::string>{}(text));
        }
    });
    rig.StartSaving(0, 1, files);
    EXPECT_EQ(rig.page->HookCount(), 2) << BoxList(rig.Boxes());
    EXPECT_EQ(rig.page->ProgressForm(), nullptr);
    rig.Pump([] { return false; }, std::chrono::seconds(10));
    stop = true;
    reader.join();
    const int rewrites = static_cast<int>(contents.size());
    rig.Stop();
    EXPECT_EQ(partial, 0) << firstPartial;
    // The reader took part: several reads, the file seen rewritten.
    EXPECT_GE(reads, 5);
    EXPECT_GE(rewrites, 2) << reads << " reads";
    EXPECT_TRUE(rig.Boxes().empty()) << BoxList(rig.Boxes());
    const RunResult check = Oracle({"whole", files, std::to_string(Points())});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("files 1\n"), std::string::npos) << check.out;
}

INSTANTIATE_TEST_SUITE_P(Points, LiveSave, ::testing::Values(201u, 5001u),
                         [](const auto& info) { return std::to_string(info.param); });

class LiveSaveStopped : public LiveSave {};

// The scheme stopped while a series goes on: the files written are whole and numbered without a
// gap, no temporary file is left, and nothing is written after the stop.
TEST_P(LiveSaveStopped, OnlyWholeFilesAndNoTemporaryFile)
{
    LiveRig rig(port, Points(), temp.path());
    const std::string error = rig.Start();
    ASSERT_TRUE(error.empty()) << error << "\n" << emulator.Log();
    rig.StartSaving(1, 1000, files);
    ASSERT_EQ(rig.page->HookCount(), 2) << BoxList(rig.Boxes());
    ASSERT_TRUE(rig.Pump([&] { return SeriesFiles(files) >= 4; }, std::chrono::minutes(3)));
    rig.Stop();
    const int afterStop = SeriesFiles(files);
    rig.Pump([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(SeriesFiles(files), afterStop);
    EXPECT_TRUE(rig.Boxes().empty()) << BoxList(rig.Boxes());
    const RunResult check = Oracle({"whole", files, std::to_string(Points())});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("files " + std::to_string(afterStop) + "\n"), std::string::npos)
        << check.out;
}

INSTANTIATE_TEST_SUITE_P(Points, LiveSaveStopped, ::testing::Values(5001u),
                         [](const auto& info) { return std::to_string(info.param); });

class LiveSaveKilled : public LiveSave {};

// A child program of this suite runs a series and is killed with SIGKILL while it writes:
// every file of the series is whole. The emulator is this process's, so none is left behind.
TEST_P(LiveSaveKilled, EveryFileOfTheSeriesIsWhole)
{
    ::setenv(kChildPort, std::to_string(port).c_str(), 1);
    ::setenv(kChildFolder, files.c_str(), 1);
    ::setenv(kChildPoints, std::to_string(Points()).c_str(), 1);
    EmuTest::Program child("/proc/self/exe",
                           {"--gtest_also_run_disabled_tests",
                            "--gtest_filter=LiveSaveChild.DISABLED_RunsASeriesUntilKilled"},
                           temp.path() + "/child.log");
    ::unsetenv(kChildPort);
    ::unsetenv(kChildFolder);
    ::unsetenv(kChildPoints);
    ASSERT_GT(child.Pid(), 0);
    // Some files, then the kill at a moment within a sweep that moves from file to file.
    const auto until = Clock::now() + std::chrono::minutes(4);
    while (SeriesFiles(files) < 5 && Clock::now() < until && !child.WaitExit(0))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(SeriesFiles(files), 5) << child.Log();
    for (int n = SeriesFiles(files); SeriesFiles(files) == n && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * (SeriesFiles(files) % 11)));
    ASSERT_EQ(::kill(child.Pid(), SIGKILL), 0);
    ASSERT_TRUE(child.WaitExit(60000).has_value());
    const RunResult check = Oracle({"whole", files, std::to_string(Points()), "--temps-allowed"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(Points, LiveSaveKilled, ::testing::Values(5001u),
                         [](const auto& info) { return std::to_string(info.param); });

// The child of the kill case (run only as that child): a series of many files in the folder its
// environment names, on the emulator of the port it names, until it is killed.
TEST(LiveSaveChild, DISABLED_RunsASeriesUntilKilled)
{
    const char* port = std::getenv(kChildPort);
    const char* folder = std::getenv(kChildFolder);
    const char* points = std::getenv(kChildPoints);
    ASSERT_TRUE(port && folder && points) << "run by LiveSaveKilled only";
    ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
    QtTestApp();
    TempFolder temp;
    LiveRig rig(static_cast<std::uint16_t>(std::atoi(port)),
                static_cast<unsigned>(std::atoi(points)), temp.path());
    const std::string error = rig.Start();
    ASSERT_TRUE(error.empty()) << error;
    rig.StartSaving(1, 99999, folder);
    ASSERT_EQ(rig.page->HookCount(), 2);
    rig.Pump([] { return false; }, std::chrono::minutes(10));
}

} // namespace
