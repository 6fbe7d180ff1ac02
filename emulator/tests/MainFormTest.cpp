// The emulator window in the process: command line, default model, model loading, the
// file-change prompt, the error button and the link indicator, with scripted boxes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <thread>

#include "TestSupport/EmulatorClient.h"
#include "MainForm.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

using namespace EmuTest;
using Emulator::TMainForm;

namespace {

const std::string kShippedData = PLOTARA_BINARY_DIR "/bin/Data";

// Qt needs one application object before the first widget is made, and allows only one per
// process. It is built on the first call and shared by the tests.
QApplication& App()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static like the object itself.
    static int argc = 1;
    static char name[] = "emulator_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Gives each test its own copy of the shipped models, so that it can rename, delete or overwrite
// them without touching the build folder or another test.
struct Window : ::testing::Test {
    ScriptedUi ui;
    TempFolder dir;
    std::string data;

    void SetUp() override
    {
        App();
        data = dir.path() + "/Data";
        std::filesystem::create_directory(data);
        for (const char* f : {"DUT.s2p", "hot.trc", "cold.trc", "Calibr.prn"})
            std::filesystem::copy_file(kShippedData + "/" + f, data + "/" + f);
    }
    // Looks a widget up by its Qt object name. The check is EXPECT_NE because the ASSERT macros
    // can only be used in functions that return void.
    template <typename T>
    T* Find(TMainForm& form, const char* name)
    {
        T* w = form.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Qt events are handled before each check of `done`, because the window runs on this thread
    // and would not change while the test merely waited. The limit is 10 seconds.
    bool Pump(const std::function<bool()>& done)
    {
        return Platform::PumpUntil(
            [&] {
                QApplication::processEvents();
                return done();
            },
            std::chrono::milliseconds(10000));
    }
    std::string Label(TMainForm& form)
    {
        return Find<QLabel>(form, "LabelFileName")->text().toStdString();
    }
};

// Rewrites a file with its own bytes; its modification time moves on.
void Rewrite(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Keeps the new modification time apart from the old one, even where file times are coarse.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Written beside and renamed over, as programs save: one change of the file, where a
    // truncation and a later write could be seen as two under load.
    const std::string temporary = path + ".new";
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file is closed before the rename puts it in place.
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::rename(temporary, path);
}

} // namespace

TEST_F(Window, StartsWithTheShippedModelsAndHidesTheDebugGroups)
{
    // Port 0 leaves the choice of port to the program: the caption shows the 0 as given, while
    // form.Port() returns the port to connect to. Without -d the debug groups stay hidden.
    TMainForm form({"-p", "0", "-i", "Device X"}, data);
    ASSERT_FALSE(form.Terminated());
    EXPECT_EQ(Label(form), "Имя файла: DUT.s2p");
    EXPECT_EQ(Find<QLineEdit>(form, "EditHot")->text().toStdString(), "hot.trc");
    EXPECT_EQ(Find<QLineEdit>(form, "EditCold")->text().toStdString(), "cold.trc");
    EXPECT_EQ(form.windowTitle().toStdString(), "Эмулятор(0)");
    for (const char* g : {"GroupSynchro", "GroupErrors", "FreqRange", "GroupH3E"})
        EXPECT_TRUE(Find<QGroupBox>(form, g)->isHidden()) << g;
    EXPECT_FALSE(Find<QGroupBox>(form, "GroupS2P")->isHidden());
    EXPECT_EQ(form.WatchedFile(), data + "/DUT.s2p");
    EXPECT_TRUE(ui.Texts().empty());

    Client c;
    ASSERT_TRUE(c.Connect(form.Port()));
    Frame get;
    get.command = 4;
    Put(get.body, 10, 2);
    Put(get.body, 0, 4);
    // The 8 equals the length of "Device X", the text given with -i, which is expected as the last
    // 8 bytes of the answer.
    Put(get.body, 8, 4);
    for (char ch : std::string("type.txt"))
        get.body.push_back(static_cast<std::uint8_t>(ch));
    get.body.push_back(0);
    // Set last, once the name and its closing zero byte are in the body, so that the length covers
    // both.
    get.bodyLength = static_cast<std::uint16_t>(get.body.size());
    const auto answer = c.Exchange(get);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::string(answer->body.end() - 8, answer->body.end()), "Device X");
}

TEST_F(Window, DefaultModelFallsBackToAnyTouchstoneNameWithoutRegardToCase)
{
    // The rename takes DUT.s2p away, so the form has to look for another model. With both a.s2p
    // and b.S2P present it takes a.s2p.
    std::filesystem::rename(data + "/DUT.s2p", data + "/b.S2P");
    std::filesystem::copy_file(data + "/b.S2P", data + "/a.s2p");
    {
        TMainForm form({"-p", "0"}, data);
        EXPECT_EQ(Label(form), "Имя файла: a.s2p");
    }
    std::filesystem::remove(data + "/b.S2P");
    std::filesystem::remove(data + "/a.s2p");
    TMainForm form({"-p", "0"}, data);
    EXPECT_EQ(Label(form), "Файл не найден");
}

TEST_F(Window, MissingHotTraceShowsItsBoxOnce)
{
    std::filesystem::remove(data + "/hot.trc");
    TMainForm form({"-p", "0"}, data);
    // Comparing the whole list also proves that no second box was shown.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Файл шумовой характеристики не найден."});
}

TEST_F(Window, FailedModelLoadIsReportedAsFailure)
{
    TMainForm form({"-p", "0", "-d"}, data);
    const std::string bad = data + "/broken.s2p";
    // The option line is well formed and the data line is not, so the load fails on the contents
    // and not on opening the file.
    std::ofstream(bad) << "# Hz S RI R 50\nnonsense\n";
    EXPECT_NE(form.LoadModelFile(bad), 0);
    EXPECT_EQ(Label(form), "Файл не был открыт.");
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back(), "Файл поврежден или не содержит данных.");
    EXPECT_EQ(form.LoadModelFile(data + "/missing.s2p"), -1);
    EXPECT_EQ(Label(form), "Файл не найден");
    // A failed load leaves the form usable: a good file still loads afterwards.
    EXPECT_EQ(form.LoadModelFile(data + "/DUT.s2p"), 0);
}

TEST_F(Window, UnsupportedArgumentShowsItsBoxAndStops)
{
    TMainForm form({"-d", "-x"}, data);
    EXPECT_TRUE(form.Terminated());
    EXPECT_EQ(form.SessionManager(), nullptr);
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"Неподдерживаемый параметр командной строки \"-x\"."});
}

TEST_F(Window, PortArgumentSetsPortAndCaption)
{
    const std::uint16_t port = FreePort();
    TMainForm form({"-port", std::to_string(port), "-d"}, data);
    ASSERT_FALSE(form.Terminated());
    EXPECT_EQ(form.Port(), port);
    EXPECT_EQ(form.windowTitle().toStdString(), "Эмулятор(" + std::to_string(port) + ")");
    EXPECT_FALSE(Find<QGroupBox>(form, "GroupErrors")->isHidden());
    // The first form is still alive and holds the port, so the second one must end without
    // creating a session manager.
    TMainForm second({"-p", std::to_string(port)}, data);
    EXPECT_TRUE(second.Terminated()) << "one emulator per port";
    EXPECT_EQ(second.SessionManager(), nullptr);
}

TEST_F(Window, ErrorButtonArmsLiveSessionsAndLinkIndicatorFollows)
{
    TMainForm form({"-p", "0", "-d"}, data);
    QLabel* link = Find<QLabel>(form, "Image1");
    Client c;
    ASSERT_TRUE(c.Connect(form.Port()));
    const Frame mode = ParameterFrame(3, 3, {16}, 2);
    ASSERT_EQ(c.Exchange(mode)->status, 0);
    EXPECT_TRUE(Pump([&] { return !link->isHidden(); }));
    // The click arms a single error: the next answer carries -32756 and the one after it is normal
    // again.
    Find<QAbstractButton>(form, "but_mk_err")->click();
    EXPECT_EQ(c.Exchange(mode)->status, -32756);
    EXPECT_EQ(c.Exchange(mode)->status, 0);
    // The code is parsed when the button is clicked. Text that is not a number brings up a box and
    // arms nothing, so the following exchange still returns 0.
    Find<QLineEdit>(form, "edt_err_code")->setText("12x");
    Find<QAbstractButton>(form, "but_mk_err")->click();
    EXPECT_EQ(ui.Texts().back(), "'12x' is not a valid integer value");
    EXPECT_EQ(c.Exchange(mode)->status, 0);
    c.Close();
    EXPECT_TRUE(Pump([&] { return link->isHidden(); }));
}

TEST_F(Window, FileChangePromptAnswers)
{
    TMainForm form({"-p", "0"}, data);
    const std::string other = data + "/notes.txt";
    std::ofstream(other) << "x";
    Rewrite(other);
    // The condition is never true, so events are pumped for the full 500 ms, which gives an
    // unwanted prompt time to appear.
    Platform::PumpUntil([] { QApplication::processEvents(); return false; },
                        std::chrono::milliseconds(500));
    EXPECT_TRUE(ui.dialogs.shown().empty()) << "another file of the folder changed";
    Rewrite(data + "/DUT.s2p");
    ASSERT_TRUE(Pump([&] { return ui.dialogs.shown().size() == 1; }));
    const auto box = ui.dialogs.shown().front();
    EXPECT_EQ(box.text, "Файл модели S2P был изменён.\r\nПроизвести обновление данных в эмуляторе?");
    EXPECT_EQ(box.buttons, Platform::MsgButtons::YesNoToAll);

    EXPECT_EQ(Label(form), "Имя файла: DUT.s2p") << "the unattended answer is No";

    // Yes reloads: the broken file now fails to load.
    std::ofstream(data + "/DUT.s2p", std::ios::trunc) << "# Hz S RI R 50\nnonsense\n";
    ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
    // Calls the handler directly instead of waiting for the file watcher, so the number of boxes
    // does not depend on timing. One box was shown before; the question and the load failure make
    // three.
    form.MyWindowProc(Emulator::WM_FILE_CHANGED, false);
    EXPECT_EQ(ui.dialogs.shown().size(), 3u) << "the question, then the load failure";
    EXPECT_EQ(Label(form), "Файл не был открыт.");

    // No to all: later changes are neither asked about nor reloaded.
    ui.dialogs.pushAnswer(Platform::MsgResult::NoToAll);
    form.MyWindowProc(Emulator::WM_FILE_CHANGED, false);
    // The file is valid again, so a reload would change the label back to DUT.s2p. The unchanged
    // label and the count of four, which includes the question answered with NoToAll, show that
    // the last notification was ignored.
    std::filesystem::copy_file(kShippedData + "/DUT.s2p", data + "/DUT.s2p",
                               std::filesystem::copy_options::overwrite_existing);
    form.MyWindowProc(Emulator::WM_FILE_CHANGED, false);
    EXPECT_EQ(ui.dialogs.shown().size(), 4u);
    EXPECT_EQ(Label(form), "Файл не был открыт.");
}

// A raw-data file chosen as the model serves as both noise traces when it holds their columns.
TEST_F(Window, RawDataModelAlsoFillsTheNoiseTraces)
{
    TMainForm form({"-p", "0", "-d"}, data);
    const std::string xml = data + "/raw.xml";
    std::ofstream(xml) << "<?xml version=\"1.0\"?>\n<model><rawdata>\n"
                          "<column type=\"frequency\" vector=\"100 200 300\"/>\n"
                          "<column type=\"NoisePower\" vector=\"1e-10 2e-10 3e-10\"/>\n"
                          "</rawdata></model>\n";
    EXPECT_EQ(form.LoadModelFile(xml), 0);
    EXPECT_EQ(Label(form), "Имя файла: raw.xml");
    EXPECT_EQ(Find<QLineEdit>(form, "EditHot")->text().toStdString(), "raw.xml");
    EXPECT_EQ(Find<QLineEdit>(form, "EditCold")->text().toStdString(), "raw.xml");

    // Without noise columns only the model is taken.
    const std::string plain = data + "/plain.xml";
    std::ofstream(plain) << "<?xml version=\"1.0\"?>\n<model><rawdata>\n"
                            "<column type=\"frequency\" vector=\"100 200 300\"/>\n"
                            "<column type=\"data\" vector=\"1 2 3\"/>\n"
                            "</rawdata></model>\n";
    EXPECT_EQ(form.LoadModelFile(plain), 0);
    // The trace still names raw.xml from the load before, so a model without noise columns leaves
    // the earlier traces in place instead of clearing them.
    EXPECT_EQ(Find<QLineEdit>(form, "EditHot")->text().toStdString(), "raw.xml");
    EXPECT_TRUE(ui.Texts().empty());
}
