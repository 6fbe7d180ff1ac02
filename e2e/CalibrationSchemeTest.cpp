// The shipped calibration scheme (bin/schemes/calibration.qms) against bin/emulator on a free
// loopback port: run by the headless host, and opened by the Launcher's main window in this
// process, where the user's presses go through the calibration wizard's buttons.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FlowCore/DeviceNames.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "LauncherControl/LauncherControl.h"
#include "LauncherFixture.h"
#include "Platform/Automation.h"
#include "TestSupport/EmulatorClient.h"
#include "TestSupport/LauncherProcess.h"
#include "TestSupport/RunShell.h"

namespace {

using Texts = std::vector<std::string>;

// The shipped scheme with the instrument's port replaced by `port`.
std::string SchemeFor(std::uint16_t port)
{
    const std::string shipped =
        ReadFile(std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/calibration.qms");
    return std::regex_replace(shipped, std::regex("TCPIP::127\\.0\\.0\\.1::[0-9]+::SOCKET"),
                              "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET");
}

// What the demo recorder wrote, by kind of line.
struct Recorded {
    Texts indices, corrections, events;
    int sweeps = 0;      // data blocks that end a sweep
    int runEchoes = 0;   // OB_RUN echoes that start a run
    int resets = 0;      // OB_RESET echoes
    int ends = 0;        // completion notices (OB_RUN with id 0)
    std::vector<int> sweepsPerRun; // sweeps recorded after each run echo
    Texts order;         // "index N", "begin" (a sweep's first block), "run", "reset" as written

    explicit Recorded(const std::string& text)
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');)
                f.push_back(cell);
            if (f.empty())
                continue;
            if (f[0] == "index" && f.size() == 2) {
                indices.push_back(f[1]);
                order.push_back("index " + f[1]);
            } else if (f[0] == "correction" && f.size() == 2) {
                corrections.push_back(f[1]);
            } else if (f[0] == "event" && f.size() == 2) {
                events.push_back(f[1]);
            } else if (f[0] == "data" && f.size() == 5) {
                const bool whole = std::stol(f[2]) + std::stol(f[3]) == std::stol(f[4]);
                sweeps += whole ? 1 : 0;
                if (whole && !sweepsPerRun.empty())
                    ++sweepsPerRun.back();
                if (std::stol(f[3]) == 0)
                    order.push_back("begin");
            } else if (f[0] == "notice" && f.size() == 6) {
                const long command = std::stol(f[1]);
                if (command == FlowCore::OB_RUN && std::stol(f[5]) != 0) {
                    ++runEchoes;
                    sweepsPerRun.push_back(0);
                    order.push_back("run");
                } else if (command == FlowCore::OB_RUN) {
                    ++ends;
                } else if (command == FlowCore::OB_RESET) {
                    ++resets;
                    order.push_back("reset");
                }
            }
        }
    }
    // Message boxes answered unattended or reports among the events.
    Texts Boxes() const
    {
        Texts boxes;
        for (const std::string& e : events)
            if (!e.empty() && e[0] == '[' && e.find("] ") != std::string::npos)
                boxes.push_back(e);
        return boxes;
    }
};

// The emulator on a free port and the scheme naming it, in a test's home; the recorder writes
// into the home's documents folder.
struct Instrument {
    explicit Instrument(const std::string& home)
        : scheme(home + "/calibration.qms"),
          recording(home + "/docs/orbelan plotara/calibration_demo.txt"),
          emulator(EMULATOR_PROGRAM, {"-p", std::to_string(port)}, home + "/emulator.log")
    {
        WriteFile(scheme, SchemeFor(port));
    }
    Recorded Read() const { return Recorded(ReadFile(recording)); }

    const std::uint16_t port = EmuTest::FreePort();
    const std::string scheme;
    const std::string recording;
    EmuTest::Program emulator;
};

class CalibrationScheme : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        env.set("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY);
        instrument = std::make_unique<Instrument>(home.path());
        ASSERT_TRUE(emulator().WaitListening(port())) << emulator().Log();
    }
    std::string Recording() const { return ReadFile(instrument->recording); }
    EmuTest::Program& emulator() { return instrument->emulator; }
    std::uint16_t port() const { return instrument->port; }
    // Pumps the Qt loop until `done` holds (or 60 s have passed).
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::unique_ptr<Instrument> instrument;
};

// The headless host runs the scheme: it connects, nothing is reported, and no sweep starts
// without a user's or a script's start.
TEST_F(CalibrationScheme, HeadlessHostRunsItAgainstTheEmulator)
{
    const std::string out = home.path() + "/host.txt";
    const std::string command = std::string("'") + PLOTARA_HOST + "' --seconds 3 --no-profile '" +
                                instrument->scheme + "' >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("18 nodes"), std::string::npos) << ReadFile(out);
    const Recorded rec(Recording());
    // The device's answer to the handshake, and no run.
    EXPECT_GE(rec.resets, 1) << Recording();
    EXPECT_EQ(rec.runEchoes, 0);
    EXPECT_EQ(rec.indices, Texts{});
    EXPECT_EQ(rec.Boxes(), Texts{}) << ReadFile(out);
}

// The main window: the panel page at the right holds the frequency bar and the calibration tool
// window, the status bar shows the instrument's address, and the user goes through the wizard:
// indices 1, 2 and 3 are measured, a sweep each, then index 0 with the correction on.
TEST_F(CalibrationScheme, LauncherWalksThroughTheWizard)
{
    Launcher::TMainForm& f = Make({"/control", instrument->scheme});
    ASSERT_NE(f.SchemeManager(), nullptr);
    f.show();

    // The panel page's scroller in the right dock, with both tool windows in its pages.
    auto* scroller = f.findChild<QWidget*>(QStringLiteral("ToolWinPageScroller"));
    ASSERT_NE(scroller, nullptr);
    QWidget* right = FlowGui::FindWinControl(&f, QStringLiteral("DockRight"));
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(right->isAncestorOf(scroller));
    // The frequency bar "freq" and the wizard's tool window "calibration" in the pages' docks.
    auto* freqPage = scroller->findChild<QWidget*>(QStringLiteral("PageFreq"));
    auto* calibrationPage = scroller->findChild<QWidget*>(QStringLiteral("PageCalibration"));
    ASSERT_NE(freqPage, nullptr);
    ASSERT_NE(calibrationPage, nullptr);
    auto* bar = freqPage->findChild<QWidget*>(QStringLiteral("freq"));
    auto* tool = calibrationPage->findChild<QWidget*>(QStringLiteral("calibration"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(tool, nullptr);
    EXPECT_NE(bar->findChild<QLineEdit*>(QStringLiteral("edtStart")), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(tool->isVisible());
    QPushButton* start = nullptr;
    for (auto* button : tool->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Калибр."))
            start = button;
    ASSERT_NE(start, nullptr);
    QCheckBox* correction = nullptr;
    for (auto* box : tool->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("Коррекция"))
            correction = box;
    ASSERT_NE(correction, nullptr);

    // The address in a status-bar panel.
    const QString address = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(port());
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < f.StatusPanelCount(); ++i)
            if (f.StatusPanel(i)->text() == address)
                return true;
        return false;
    }));

    // Usable once the device node answered.
    ASSERT_TRUE(PumpUntil([&] { return start->isEnabled(); }));
    EXPECT_FALSE(correction->isChecked());

    // The wizard shown, its caption and its Next button.
    auto shown = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (auto* next : w->findChildren<QPushButton*>(QStringLiteral("ButtonForward")))
                if (next->isVisible())
                    return next->window();
        return nullptr;
    };
    Texts clicked;
    bool opened = false, correctionAtEnd = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* wizard = shown();
        if (!wizard)
            return;
        opened = true;
        auto* next = wizard->findChild<QPushButton*>(QStringLiteral("ButtonForward"));
        auto* caption = wizard->findChild<QLabel*>(QStringLiteral("LabelCaption"));
        if (!next->isEnabled() || !caption)
            return;
        const std::string text = caption->text().toStdString();
        if (text == "Калибровка завершена") {
            // Finished once the final step's index 0 came back and started its run.
            if (Recorded(Recording()).runEchoes < 4)
                return;
            correctionAtEnd = correction->isChecked();
        }
        clicked.push_back(text);
        next->click();
    });
    timer.start(10);
    start->click();
    ASSERT_TRUE(PumpUntil([&] { return opened && !shown(); }));
    timer.stop();

    EXPECT_EQ(clicked, (Texts{"Калибровка порта", "Короткое замыкание", "Холостой ход", "Нагрузка",
                              "Калибровка завершена"}));
    EXPECT_TRUE(correctionAtEnd);
    EXPECT_TRUE(correction->isChecked());
    // The instrument, idle before the wizard, is stopped at its end.
    ASSERT_TRUE(PumpUntil([&] {
        const Recorded rec(Recording());
        const auto final = std::find(rec.order.begin(), rec.order.end(), "index 0");
        return std::find(final, rec.order.end(), "reset") != rec.order.end();
    }));
    const Recorded rec(Recording());
    EXPECT_EQ(rec.indices, (Texts{"1", "2", "3", "0"}));
    EXPECT_EQ(rec.corrections, (Texts{"0", "1"}));
    // Each index comes before its step's run, and each step's run gives its sweep; the final
    // step's index 0 starts a run, and the instrument is stopped at the end. The indices come
    // from the wizard and the run echoes from the device on wires of their own, so a step's
    // echo may be written after the next step's index: the k-th run is after the k-th index.
    Texts steps;
    for (const std::string& t : rec.order)
        if (t != "begin")
            steps.push_back(t);
    const auto first = std::find(steps.begin(), steps.end(), "index 1");
    const Texts walk(first, steps.end());
    Texts indices, runs;
    std::vector<std::size_t> indexAt, runAt;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (walk[i].rfind("index ", 0) == 0) {
            indices.push_back(walk[i]);
            indexAt.push_back(i);
        } else if (walk[i] == "run") {
            runAt.push_back(i);
        }
    }
    EXPECT_EQ(indices, (Texts{"index 1", "index 2", "index 3", "index 0"}))
        << ::testing::PrintToString(rec.order);
    ASSERT_EQ(runAt.size(), 4u) << ::testing::PrintToString(rec.order);
    for (std::size_t k = 0; k < 4 && k < indexAt.size(); ++k)
        EXPECT_GT(runAt[k], indexAt[k]) << k << " " << ::testing::PrintToString(rec.order);
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(walk.back(), "reset") << ::testing::PrintToString(rec.order);
    EXPECT_EQ(std::count(walk.begin(), walk.end(), "reset"), 1) << ::testing::PrintToString(rec.order);
    EXPECT_EQ(walk.size(), 9u) << ::testing::PrintToString(rec.order);
    EXPECT_GE(rec.sweeps, 3);
    EXPECT_EQ(rec.Boxes(), Texts{});
    EXPECT_TRUE(boxes.shown().empty());
}

// The Launcher started as a controlling program starts it: a script runs the instrument through
// the sweep node's automation object.
class CalibrationSchemeScripted : public ::testing::Test, protected LauncherProcess {
protected:
    CalibrationSchemeScripted()
    {
        env.set("PLOTARA_UNATTENDED", "1");
        env.set("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY);
    }
    // Waits (at most 120 s: on a loaded machine the device's handshake once took longer than
    // 60 s) until the recording satisfies `done`; the last reading.
    Recorded WaitFor(const std::function<bool(const Recorded&)>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            Recorded rec = instrument.Read();
            if (done(rec) || std::chrono::steady_clock::now() > end || !Running())
                return rec;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Platform::HRESULT Call(Platform::IDispatch* object, const char* name, Platform::InvokeKind kind,
                           std::vector<Platform::Variant> args = {},
                           Platform::Variant* result = nullptr)
    {
        Platform::Variant ignored;
        return Platform::InvokeByName(object, name, kind, std::move(args),
                                      result ? result : &ignored);
    }
    bool Sweeping(Platform::IDispatch* sweep)
    {
        Platform::Variant value;
        EXPECT_EQ(Call(sweep, "Sweeping", Platform::InvokeKind::Get, {}, &value), Platform::S_OK);
        EXPECT_TRUE(value.boolValue() == 0 || value.boolValue() == 1) << value.boolValue();
        return value.boolValue() != 0;
    }

    // Starts the Launcher with the scheme as a controlling program, and takes the sweep node's
    // automation object once the device node answered its handshake (a run sent before it
    // would be ended).
    void StartWithTheSweepNode()
    {
        using namespace Platform;
        ASSERT_TRUE(instrument.emulator.WaitListening(instrument.port))
            << instrument.emulator.Log();
        launcher =
            LauncherControl::StartLauncher(PLOTARA_LAUNCHER, {instrument.scheme, "/control"});
        ASSERT_GT(launcher.pid, 0);
        ASSERT_EQ(LauncherControl::WaitForLauncherStart(launcher, std::chrono::seconds(60)),
                  LauncherControl::EStartWait::Posted);
        ASSERT_EQ(ConnectToApplication(client, app), S_OK);
        Ptr<IDispatch> schemeObject;
        ASSERT_EQ(app->get_Scheme(&schemeObject), S_OK);
        Variant plugin;
        ASSERT_EQ(Call(schemeObject.get(), "Plugin", InvokeKind::Get, {Variant("sweep")}, &plugin),
                  S_OK);
        sweep = plugin.objectValue();
        ASSERT_TRUE(sweep);
        ASSERT_GE(WaitFor([](const Recorded& r) { return r.resets >= 1; }).resets, 1);
    }

    Instrument instrument{home.path()};
    Platform::AutomationClient client;
    Platform::Ptr<LauncherControl::IPlotara> app;
    Platform::Ptr<Platform::IDispatch> sweep;
};

TEST_F(CalibrationSchemeScripted, SweepNodeStartsStopsAndCountsThroughAutomation)
{
    using namespace Platform;
    StartWithTheSweepNode();
    if (HasFatalFailure())
        return;

    // One sweep, recorded whole; the node learns from the completion notice that it ended.
    ASSERT_EQ(Call(sweep.get(), "Sweep", InvokeKind::Method), S_OK);
    EXPECT_EQ(WaitFor([](const Recorded& r) { return r.sweeps >= 1; }).sweeps, 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Sweeping(sweep.get()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Sweeping(sweep.get()));
    EXPECT_EQ(instrument.Read().sweeps, 1);

    // A continuous run, a count the node refuses while it runs, and the stop.
    ASSERT_EQ(Call(sweep.get(), "Start", InvokeKind::Method), S_OK);
    EXPECT_GE(WaitFor([](const Recorded& r) { return r.sweeps >= 4; }).sweeps, 4);
    EXPECT_TRUE(Sweeping(sweep.get()));
    EXPECT_EQ(Call(sweep.get(), "Sweeps", InvokeKind::Method, {Variant(std::int32_t{64})}),
              E_INVALIDARG);
    const int resets = instrument.Read().resets;
    ASSERT_EQ(Call(sweep.get(), "Stop", InvokeKind::Method), S_OK);
    const Recorded stopped = WaitFor([&](const Recorded& r) { return r.resets > resets; });
    ASSERT_GT(stopped.resets, resets);
    EXPECT_FALSE(Sweeping(sweep.get()));

    EXPECT_EQ(LauncherControl::RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0);
    // No sweep began after the stop's echo, and nothing was reported.
    const Recorded rec = instrument.Read();
    ASSERT_FALSE(rec.order.empty());
    const auto reset = std::find(rec.order.rbegin(), rec.order.rend(), "reset");
    EXPECT_EQ(std::find(rec.order.rbegin(), reset, "begin"), reset)
        << ::testing::PrintToString(rec.order);
    EXPECT_EQ(rec.Boxes(), Texts{});
}

// Counted runs through automation: Sweeps(n) records exactly n whole sweeps, ends with the
// completion notice and leaves "Sweeping" 0; nothing is measured after it.
TEST_F(CalibrationSchemeScripted, SweepsOfACountRecordThatManySweepsAndEnd)
{
    using namespace Platform;
    StartWithTheSweepNode();
    if (HasFatalFailure())
        return;

    std::vector<int> counts;
    for (const std::int32_t n : {1, 2, 5}) {
        const int ends = instrument.Read().ends;
        ASSERT_EQ(Call(sweep.get(), "Sweeps", InvokeKind::Method, {Variant(n)}), S_OK) << n;
        const Recorded ended = WaitFor([&](const Recorded& r) { return r.ends > ends; });
        ASSERT_GT(ended.ends, ends) << n << " sweeps: " << ended.sweeps;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Sweeping(sweep.get()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(Sweeping(sweep.get())) << n;
        counts.push_back(n);
    }
    // A sweep takes some 30 ms: a run that went on would have recorded more by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Recorded rec = instrument.Read();
    EXPECT_EQ(rec.sweepsPerRun, counts) << ::testing::PrintToString(rec.order);
    EXPECT_EQ(rec.ends, 3);

    EXPECT_EQ(LauncherControl::RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0);
    EXPECT_EQ(rec.Boxes(), Texts{});
}

// ---------------------------------------------------------------- filters on the live traces

// The display's filters of one trace, as a script sets them.
struct SFilterSettings {
    std::int32_t bandwidth;    // smoothing aperture, per cent
    double start, stop;        // time-domain window, seconds
    std::int32_t window;       // time-domain weighting window (1 Hamming)
};

class CalibrationSchemeFilters : public CalibrationSchemeScripted {
protected:
    static constexpr SFilterSettings kSettings{10, 0.0, 20e-9, 1};

    // The diagram's traces through the diagram node's object.
    std::vector<Platform::Ptr<Platform::IDispatch>> Traces()
    {
        using namespace Platform;
        std::vector<Ptr<IDispatch>> traces;
        Ptr<IDispatch> schemeObject;
        EXPECT_EQ(app->get_Scheme(&schemeObject), S_OK);
        if (!schemeObject)
            return traces;
        Variant display, diagram, count;
        EXPECT_EQ(Call(schemeObject.get(), "Plugin", InvokeKind::Get, {Variant("diagram")}, &display),
                  S_OK);
        if (!display.objectValue())
            return traces;
        EXPECT_EQ(Call(display.objectValue().get(), "Diagram", InvokeKind::Get,
                       {Variant(std::int32_t{0})}, &diagram),
                  S_OK);
        if (!diagram.objectValue())
            return traces;
        EXPECT_EQ(Call(diagram.objectValue().get(), "TraceCount", InvokeKind::Get, {}, &count), S_OK);
        for (std::int32_t i = 0; i < count.intValue(); ++i) {
            Variant trace;
            EXPECT_EQ(Call(diagram.objectValue().get(), "TraceByIndex", InvokeKind::Get,
                           {Variant(i)}, &trace),
                      S_OK);
            traces.push_back(trace.objectValue());
        }
        return traces;
    }
    Platform::Ptr<Platform::IDispatch> Filter(Platform::IDispatch* trace, const char* name)
    {
        Platform::Variant filter;
        EXPECT_EQ(Call(trace, "Filter", Platform::InvokeKind::Get, {Platform::Variant(name)}, &filter),
                  Platform::S_OK)
            << name;
        return filter.objectValue();
    }
    Platform::Variant Get(Platform::IDispatch* object, const char* name)
    {
        Platform::Variant value;
        EXPECT_EQ(Call(object, name, Platform::InvokeKind::Get, {}, &value), Platform::S_OK) << name;
        return value;
    }
    std::string Text(Platform::IDispatch* trace, const char* name)
    {
        const Platform::Variant value = Get(trace, name);
        return value.type() == Platform::VarType::String ? value.stringValue() : std::string("?");
    }
    // A by-reference member of ITrace_COM (GetData 2, GetSourceData 3): its arrays.
    std::vector<std::vector<double>> Arrays(Platform::IDispatch* trace, Platform::DISPID member,
                                            std::size_t count)
    {
        using namespace Platform;
        std::vector<Variant> values(count), args;
        for (Variant& v : values)
            args.push_back(Variant::byRef(v));
        Variant none;
        EXPECT_EQ(trace->Invoke(member, Guid{}, InvokeKind::Method, args, &none, nullptr), S_OK);
        std::vector<std::vector<double>> arrays;
        for (const Variant& v : values)
            arrays.push_back(v.type() == VarType::DoubleArray ? v.doubles() : std::vector<double>{});
        return arrays;
    }
    // Each trace's source and shown data with its settings, in the file filters_numpy.py reads;
    // the script's output in `output`, and whether it passed.
    bool CheckedByNumpy(const std::string& name, std::string& output)
    {
        const std::string path = home.path() + "/" + name + ".txt";
        std::ostringstream out;
        out.precision(17);
        for (const auto& trace : Traces()) {
            // Shown data taken between two equal readings of the source belong to that source
            // (the emulator's noise makes every sweep differ); the display may still be
            // taking a sweep that was queued before the run ended.
            auto source = Arrays(trace.get(), 3, 3);
            auto shown = Arrays(trace.get(), 2, 2);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (auto again = Arrays(trace.get(), 3, 3);
                 again != source && std::chrono::steady_clock::now() < until;
                 again = Arrays(trace.get(), 3, 3)) {
                source = std::move(again);
                shown = Arrays(trace.get(), 2, 2);
            }
            out << "trace " << Text(trace.get(), "Measurement") << " " << kSettings.bandwidth << " "
                << kSettings.start << " " << kSettings.stop << " " << kSettings.window << "\n";
            for (const auto* arrays : {&source, &shown})
                for (const auto& values : *arrays) {
                    for (double v : values)
                        out << v << " ";
                    out << "\n";
                }
        }
        WriteFile(path, out.str());
        int status = -1;
        output = RunShell(std::string("/usr/bin/python3 ") + FILTERS_NUMPY + " " +
                              FILTER_ORACLE_FOLDER + " " + path,
                          status);
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// The calibration scheme's traces are scalar (the device's K4T values): a script stops a run,
// then switches smoothing (aperture 10 %) and a windowed time-domain transform on for every
// trace, and each trace shows numpy's result on its source sweep. The Launcher keeps them in
// the scheme's default profile: started again, it shows them on the next sweeps.
TEST_F(CalibrationSchemeFilters, SmoothingAndTimeDomainEqualNumpyAndComeBackAfterARestart)
{
    using namespace Platform;
    StartWithTheSweepNode();
    if (HasFatalFailure())
        return;

    // A few sweeps of a continuous run, then the stop: the traces keep their last sweep.
    ASSERT_EQ(Call(sweep.get(), "Start", InvokeKind::Method), S_OK);
    ASSERT_GE(WaitFor([](const Recorded& r) { return r.sweeps >= 3; }).sweeps, 3);
    const int resets = instrument.Read().resets;
    ASSERT_EQ(Call(sweep.get(), "Stop", InvokeKind::Method), S_OK);
    ASSERT_GT(WaitFor([&](const Recorded& r) { return r.resets > resets; }).resets, resets);

    auto traces = Traces();
    ASSERT_EQ(traces.size(), 3u);
    for (const auto& trace : traces) {
        const Ptr<IDispatch> smoothing = Filter(trace.get(), "SMOOTHING");
        const Ptr<IDispatch> timeDomain = Filter(trace.get(), "TIME_DOMAIN");
        ASSERT_TRUE(smoothing && timeDomain);
        EXPECT_EQ(Call(smoothing.get(), "Bandwidth", InvokeKind::Put, {Variant(kSettings.bandwidth)}),
                  S_OK);
        EXPECT_EQ(Call(smoothing.get(), "Enabled", InvokeKind::Put, {Variant(true)}), S_OK);
        EXPECT_EQ(Call(timeDomain.get(), "Start", InvokeKind::Put, {Variant(kSettings.start)}), S_OK);
        EXPECT_EQ(Call(timeDomain.get(), "Stop", InvokeKind::Put, {Variant(kSettings.stop)}), S_OK);
        EXPECT_EQ(Call(timeDomain.get(), "WindowType", InvokeKind::Put, {Variant(kSettings.window)}),
                  S_OK);
        EXPECT_EQ(Call(timeDomain.get(), "Enabled", InvokeKind::Put, {Variant(true)}), S_OK);
    }
    std::string output;
    EXPECT_TRUE(CheckedByNumpy("stopped", output)) << output;
    EXPECT_NE(output.find("traces 3"), std::string::npos) << output;

    // Closed: the default profile is saved. The recorder starts its file afresh at the next
    // start; the old one goes first, so the wait below sees the new Launcher's handshake.
    traces.clear();
    sweep.reset();
    app.reset();
    ASSERT_EQ(LauncherControl::RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
    ASSERT_EQ(WaitExit(std::chrono::seconds(120)), 0);
    client = AutomationClient();
    EXPECT_EQ(instrument.Read().Boxes(), Texts{});
    std::filesystem::remove(instrument.recording);
    reaped = false;
    StartWithTheSweepNode();
    if (HasFatalFailure())
        return;

    traces = Traces();
    ASSERT_EQ(traces.size(), 3u);
    for (const auto& trace : traces) {
        const std::string name = Text(trace.get(), "Measurement");
        const Ptr<IDispatch> smoothing = Filter(trace.get(), "SMOOTHING");
        const Ptr<IDispatch> timeDomain = Filter(trace.get(), "TIME_DOMAIN");
        ASSERT_TRUE(smoothing && timeDomain) << name;
        EXPECT_EQ(Get(smoothing.get(), "Enabled"), Variant::fromVariantBool(1)) << name;
        EXPECT_EQ(Get(smoothing.get(), "Bandwidth"), Variant(kSettings.bandwidth)) << name;
        EXPECT_EQ(Get(timeDomain.get(), "Enabled"), Variant::fromVariantBool(1)) << name;
        EXPECT_EQ(Get(timeDomain.get(), "Start"), Variant(kSettings.start)) << name;
        EXPECT_EQ(Get(timeDomain.get(), "Stop"), Variant(kSettings.stop)) << name;
        EXPECT_EQ(Get(timeDomain.get(), "WindowType"), Variant(kSettings.window)) << name;
    }
    // Two sweeps through the restored filters.
    ASSERT_EQ(Call(sweep.get(), "Sweeps", InvokeKind::Method, {Variant(std::int32_t{2})}), S_OK);
    ASSERT_GE(WaitFor([](const Recorded& r) { return r.ends >= 1; }).ends, 1);
    EXPECT_TRUE(CheckedByNumpy("restarted", output)) << output;
    EXPECT_NE(output.find("traces 3"), std::string::npos) << output;

    traces.clear();
    EXPECT_EQ(LauncherControl::RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
    EXPECT_EQ(WaitExit(std::chrono::seconds(120)), 0);
    EXPECT_EQ(instrument.Read().Boxes(), Texts{});
}

} // namespace
