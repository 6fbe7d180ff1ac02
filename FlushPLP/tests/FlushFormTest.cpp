/*
 * Tests the profile window and its free functions against real files in a temporary home. The
 * fixture points the environment there and puts a scripted backend in place of the message boxes
 * and file dialogs: a test queues the answers first, triggers an action, then checks which boxes
 * were shown and what is on the disk. The window reads its folder and settings while it is built,
 * so files and variables a test wants it to see at the start must be in place before the form. The
 * last part draws the window and measures how well its texts stand out.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "FlushForm.h"
#include "OrbelanComponents/OrbStyles.h"
#include "Platform/Dialogs.h"
#include "Platform/Settings.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/SettingsFiles.h"
#include "TestSupport/TempHome.h"

namespace fs = std::filesystem;
using FlushPLP::TForm1;
using OrbComp::TOrbStyle;
using Platform::MsgButtons;
using Platform::MsgIcon;
using Platform::MsgResult;

namespace {

// The common ground of the window tests: a private home, the scripted dialogs and the folder the
// window will list. The profile folder itself is not created here, so a test can start without
// one.
class FlushFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        UsePrivateHome(env, home.path());
        // The system-wide settings are moved into the temporary home too, so the machine's own
        // settings cannot change a result.
        env.set("XDG_CONFIG_DIRS", (home.path() + "/system").c_str());
        // Asked for only after the variables are set, since the path depends on them.
        folder = FlowCore::GetPLDir(FlowCore::dirDefProfiles);
        // rfind with position 0 tests for a prefix. The tests delete files and whole folders, so
        // they must stop here if the path lies outside the temporary home.
        ASSERT_EQ(folder.rfind(home.path(), 0), 0u) << folder;
        Platform::Dialogs::setBackend(&boxes);
    }
    void TearDown() override
    {
        // The backend is a member of the fixture and dies with it, so it must not stay registered.
        Platform::Dialogs::setBackend(nullptr);
        // The style belongs to the whole application and would otherwise carry over to the next
        // test.
        OrbComp::ApplyOrbStyle(TOrbStyle::Windows);
    }

    void Profile(const std::string& name, const std::string& content)
    {
        // WriteFile creates missing parent folders, so the first profile also creates the profile
        // folder.
        WriteFile(folder + "/" + name, content);
    }

    static std::vector<std::string> Entries(const TForm1& form)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            entries.push_back(form.ComboBox1->itemText(i).toStdString());
        return entries;
    }

    static void ExpectNothingFound(const TForm1& form)
    {
        // The list must hold the placeholder and nothing else, with both actions disabled; leaving
        // the window has to stay possible.
        EXPECT_EQ(Entries(form), std::vector<std::string>{"Не обнаружено"});
        EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
        EXPECT_FALSE(form.ComboBox1->isEnabled());
        EXPECT_FALSE(form.ButtonDelete->isEnabled());
        EXPECT_FALSE(form.ButtonSave->isEnabled());
        EXPECT_TRUE(form.ButtonExit->isEnabled());
    }

    // Names in a folder, sorted.
    static std::vector<std::string> Names(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed from the last to the first, so the environment is restored before the
    // temporary folder is removed.
    TempFolder home;
    ScopedEnv env;
    // Answers from the queue a test has filled and records each request, which makes the number
    // and order of boxes testable.
    Platform::ScriptedBackend boxes;
    std::string folder;
};

TEST_F(FlushFormTest, ShowsTheFormWithItsCaptions)
{
    TForm1 form;
    EXPECT_EQ(form.objectName().toStdString(), "Form1");
    EXPECT_EQ(form.windowTitle().toStdString(), "Flush PLP");
    EXPECT_EQ(form.Label1->text().toStdString(), "Профили приборов");
    EXPECT_EQ(form.ButtonDelete->text().toStdString(), "Удалить");
    EXPECT_EQ(form.ButtonSave->text().toStdString(), "Сохранить как...");
    EXPECT_EQ(form.ButtonExit->text().toStdString(), "Выход");
    EXPECT_FALSE(form.ComboBox1->isEditable());
    EXPECT_EQ(form.size(), QSize(295, 86));
    for (QWidget* w : std::initializer_list<QWidget*>{form.Label1, form.ComboBox1, form.ButtonDelete,
                                                      form.ButtonSave, form.ButtonExit}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // A control's geometry is relative to the form, so the form's rectangle is taken from the
        // origin and not from its place on the screen.
        EXPECT_TRUE(QRect(QPoint(0, 0), form.size()).contains(w->geometry()));
    }
    // The captions fit their buttons whole (no elided "Сохранить как...").
    for (QPushButton* b : {form.ButtonDelete, form.ButtonSave, form.ButtonExit}) {
        SCOPED_TRACE(b->objectName().toStdString());
        // Leaves 16 pixels beside the text for the button's frame and margins.
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 16, b->width());
    }
    // The buttons stand in one row below the list.
    EXPECT_GT(form.ButtonDelete->y(), form.ComboBox1->geometry().bottom());
    EXPECT_EQ(form.ButtonSave->y(), form.ButtonDelete->y());
    EXPECT_EQ(form.ButtonExit->y(), form.ButtonDelete->y());
}

TEST_F(FlushFormTest, WithoutTheFolderNothingIsFoundAndExitStillWorks)
{
    ASSERT_FALSE(fs::exists(folder));
    TForm1 form;
    ExpectNothingFound(form);
    EXPECT_EQ(form.CurrentProfile(), "");
    // The actions do nothing in this state.
    form.ButtonDeleteClick();
    // Called directly, because a click on a disabled button does nothing and would not reach the
    // checks inside the two methods.
    form.ButtonSaveClick();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(boxes.fileDialogs().empty());

    form.show();
    // A value that differs from QDialog::Rejected, which is 0, so the check below fails if
    // finished never comes.
    int result = -1;
    QObject::connect(&form, &QDialog::finished, [&result](int r) { result = r; });
    form.ButtonExit->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(FlushFormTest, AnEmptyFolderFindsNothing)
{
    fs::create_directories(folder);
    // The folder exists this time, but its only file has another extension.
    Profile("notes.txt", "x");
    TForm1 form;
    ExpectNothingFound(form);
}

// Only regular files named "*.plp" are listed: not a folder, a pipe or a link (which would
// be followed into a read that hangs or a delete elsewhere).
TEST_F(FlushFormTest, ListsOnlyRegularProfileFiles)
{
    // Written before "A.plp", so the order expected below is not simply the order of creation.
    Profile("B.plp", "profile B");
    Profile("A.plp", "profile A");
    Profile("notes.txt", "x");
    // The extension counts in either letter case, and the list cuts it off just the same.
    Profile("Upper.PLP", "upper case");
    fs::create_directories(folder + "/C.plp");
    // Opening a pipe for reading normally waits for a writer, so a window that tried to read this
    // entry could hang the test.
    ASSERT_EQ(::mkfifo((folder + "/D.plp").c_str(), 0600), 0);
    fs::create_symlink(folder + "/A.plp", folder + "/E.plp");
    // A link to the pipe: following links would lead to the same wait.
    fs::create_symlink(folder + "/D.plp", folder + "/F.plp");

    TForm1 form;
    EXPECT_EQ(Entries(form), (std::vector<std::string>{"A", "B", "Upper"}));
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
    EXPECT_TRUE(form.ComboBox1->isEnabled());
    EXPECT_TRUE(form.ButtonDelete->isEnabled());
    EXPECT_TRUE(form.ButtonSave->isEnabled());
    EXPECT_EQ(form.CurrentProfile(), folder + "/A.plp");

    // setCurrentIndex does not emit activated, the signal the form listens to, so the tests call
    // the handler themselves after moving the selection.
    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    EXPECT_EQ(form.CurrentProfile(), folder + "/B.plp");
}

// Names and folders of any length are used whole.
TEST_F(FlushFormTest, LongNamesAreKeptWhole)
{
    // The seven Cyrillic letters take two bytes each, so with ".plp" the name has 200 + 14 + 4 =
    // 218 bytes, within the usual limit of 255 for one name.
    const std::string name = std::string(200, 'p') + "Профиль";
    // A folder path far beyond 260 characters.
    std::string deep = home.path() + "/config";
    // Six folders of 50 letters and a slash each add 306 characters, more than the 300 asserted
    // below.
    for (int i = 0; i < 6; ++i)
        deep += "/" + std::string(50, char('a' + i));
    // Replaces the fixture's value, so the folder has to be asked for again before the profile is
    // written and the form is built.
    env.set("XDG_CONFIG_HOME", deep.c_str());
    folder = FlowCore::GetPLDir(FlowCore::dirDefProfiles);
    ASSERT_GT(folder.size(), 300u);
    Profile(name + ".plp", "long");

    TForm1 form;
    EXPECT_EQ(Entries(form), std::vector<std::string>{name});
    EXPECT_EQ(form.CurrentProfile(), folder + "/" + name + ".plp");
    boxes.pushAnswer(MsgResult::Yes);
    form.ButtonDeleteClick();
    EXPECT_FALSE(fs::exists(folder + "/" + name + ".plp"));
    ExpectNothingFound(form);
}

TEST_F(FlushFormTest, DeleteAsksAndRemovesOnlyOnYes)
{
    Profile("A.plp", "profile A");
    Profile("B.plp", "profile B");
    TForm1 form;
    // Picks the second entry, so that a delete which always took the first one would be noticed.
    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();

    boxes.pushAnswer(MsgResult::No);
    form.ButtonDelete->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    // A copy, which stays valid while later boxes are added to the record.
    const Platform::MessageRequest question = boxes.shown()[0];
    EXPECT_EQ(question.text, "Вы действительно хотите удалить выбранный профиль?");
    EXPECT_EQ(question.caption, "Удаление профиля");
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.icon, MsgIcon::Question);
    // After a No the file, the list and the selection must all be as before.
    EXPECT_TRUE(fs::exists(folder + "/B.plp"));
    EXPECT_EQ(Entries(form), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(form.CurrentProfile(), folder + "/B.plp");

    boxes.pushAnswer(MsgResult::Yes);
    form.ButtonDelete->click();
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_FALSE(fs::exists(folder + "/B.plp"));
    EXPECT_EQ(ReadFile(folder + "/A.plp"), "profile A");
    EXPECT_EQ(Entries(form), std::vector<std::string>{"A"});
    // The list was filled again after the delete, which selects its first entry.
    EXPECT_EQ(form.CurrentProfile(), folder + "/A.plp");

    // The last one: nothing is left to act on.
    boxes.pushAnswer(MsgResult::Yes);
    form.ButtonDelete->click();
    EXPECT_FALSE(fs::exists(folder + "/A.plp"));
    // With the last profile gone the window has to look as it does for a folder without any.
    ExpectNothingFound(form);
    EXPECT_EQ(boxes.shown().size(), 3u);
}

// The folder is read again before acting: a profile that went away meanwhile is reported, and
// one written meanwhile shows up.
TEST_F(FlushFormTest, AProfileThatWentAwayIsReported)
{
    Profile("A.plp", "profile A");
    Profile("B.plp", "profile B");
    TForm1 form;
    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    // Done after the form has read the folder, so its list is out of date in both ways: B is gone
    // and C is not shown yet.
    fs::remove(folder + "/B.plp");
    Profile("C.plp", "profile C");

    boxes.pushAnswer(MsgResult::Yes);
    form.ButtonDeleteClick();
    // The question comes first and the report second, because the folder is read again only after
    // the Yes.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "Профиль \"B\" больше не найден.");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Error);
    EXPECT_EQ(Entries(form), (std::vector<std::string>{"A", "C"}));
    // The second reading puts the selection on A. This makes sure that A was not deleted in place
    // of the missing B.
    EXPECT_EQ(ReadFile(folder + "/A.plp"), "profile A");

    // The same for a copy; a name replaced by a pipe counts as gone (and is never read).
    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    fs::remove(folder + "/C.plp");
    // The name still exists but is no regular file any more, so the second reading drops it from
    // the list.
    ASSERT_EQ(::mkfifo((folder + "/C.plp").c_str(), 0600), 0);
    const std::string target = home.path() + "/copy.plp";
    // The dialog is answered before the folder is read again, so a target is chosen even though
    // the copy never starts.
    boxes.pushFileAnswer(target);
    form.ButtonSaveClick();
    // The boxes add up over the test: two from the delete and one from this copy.
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].text, "Профиль \"C\" больше не найден.");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(Entries(form), std::vector<std::string>{"A"});
}

// A selection that is still there is kept by the second reading.
TEST_F(FlushFormTest, DeleteKeepsTheSelectionWhenOthersAppear)
{
    Profile("B.plp", "profile B");
    TForm1 form;
    // Sorts before B and takes index 0, the index B had. Only a selection kept by name still
    // deletes the right file.
    Profile("A.plp", "profile A");
    boxes.pushAnswer(MsgResult::Yes);
    form.ButtonDeleteClick();
    EXPECT_FALSE(fs::exists(folder + "/B.plp"));
    EXPECT_TRUE(fs::exists(folder + "/A.plp"));
    EXPECT_EQ(Entries(form), std::vector<std::string>{"A"});
    // Just the question: a profile appearing beside the selected one is no error.
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// Keeps a file from being deleted while it lives: its folder without write permission, or, for
// root, the file marked immutable. Held() is false when neither can be had here.
class CUndeletable {
public:
    CUndeletable(const std::string& file) : m_file(file), m_folder(fs::path(file).parent_path())
    {
        // Deleting a file needs write permission on its folder, not on the file. Root is not bound
        // by that, so the file itself is marked instead.
        if (::geteuid() != 0) {
            m_held = ::chmod(m_folder.c_str(), 0555) == 0;
            return;
        }
        m_held = SetImmutable(true);
    }
    // Undoes only what the constructor achieved. Without this the fixture could not remove its
    // temporary folder.
    ~CUndeletable()
    {
        if (m_held && ::geteuid() != 0)
            ::chmod(m_folder.c_str(), 0755);
        else if (m_held)
            SetImmutable(false);
    }
    bool Held() const { return m_held; }

private:
    // Sets or clears the immutable flag of the file. False when the file cannot be opened, the
    // file system has no such flags or the process may not change them, as can happen to root in a
    // container.
    bool SetImmutable(bool on)
    {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // The flags are read first so that only one bit changes and the file's others are kept.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string m_file;
    std::string m_folder;
    bool m_held = false;
};

TEST_F(FlushFormTest, AFailedDeleteIsReportedAndTheFileStaysListed)
{
    Profile("A.plp", "profile A");
    Profile("B.plp", "profile B");
    TForm1 form;
    // Declared in the test body, so it lets go of the file before the fixture cleans up.
    CUndeletable keep(folder + "/A.plp");
    if (!keep.Held())
        GTEST_SKIP() << "neither a read-only folder nor an immutable file can be had here";
    boxes.pushAnswer(MsgResult::Yes);
    form.ButtonDeleteClick();
    // One box for the question and one for the failure.
    ASSERT_EQ(boxes.shown().size(), 2u);
    const Platform::MessageRequest box = boxes.shown()[1];
    EXPECT_EQ(box.icon, MsgIcon::Error);
    const std::string head = "Не удалось удалить профиль \"" + folder + "/A.plp\":\n";
    // Only the start of the text is compared, as the reason behind it comes from the system; the
    // next check asks merely that there is one.
    EXPECT_EQ(box.text.rfind(head, 0), 0u) << box.text;
    EXPECT_GT(box.text.size(), head.size()) << "no reason given";
    EXPECT_TRUE(fs::exists(folder + "/A.plp"));
    EXPECT_EQ(Entries(form), (std::vector<std::string>{"A", "B"}));
    // The failed delete comes after the second reading, so the selection restored there is still
    // in place.
    EXPECT_EQ(form.CurrentProfile(), folder + "/A.plp");
}

TEST_F(FlushFormTest, CopiesToANewAndOntoAnExistingFile)
{
    std::string content;
    // 70000 bytes are more than the 65536 of the copy buffer, so the copy takes more than one
    // round. As 7 and 256 share no factor, every byte value occurs, zero included.
    for (int i = 0; i < 70000; ++i)
        content += static_cast<char>(i * 7 % 256);
    Profile("A.plp", content);
    Profile("B.plp", "profile B");
    const std::string target = home.path() + "/out/copy.plp";
    // A folder of its own for the target, so that a temporary file left behind would show up in
    // Names.
    fs::create_directories(home.path() + "/out");
    TForm1 form;

    boxes.pushFileAnswer(target);
    form.ButtonSave->click();
    ASSERT_EQ(boxes.fileDialogs().size(), 1u);
    const Platform::FileDialogRequest dialog = boxes.fileDialogs()[0];
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.defaultExt, "plp");
    EXPECT_EQ(dialog.filter, "Профиль Orbelan Plotara|*.plp");
    // The proposed file name travels as the last part of the initial path.
    EXPECT_EQ(fs::path(dialog.initialDir).filename().string(), "A.plp");
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(ReadFile(folder + "/A.plp"), content);
    // Also proves that the temporary file is gone: Names includes hidden entries.
    EXPECT_EQ(Names(home.path() + "/out"), std::vector<std::string>{"copy.plp"});

    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    boxes.pushFileAnswer(target);
    form.ButtonSaveClick();
    // Nine bytes replace 70000. A target written in place without being cut would still show the
    // old rest.
    EXPECT_EQ(ReadFile(target), "profile B");
    EXPECT_EQ(ReadFile(folder + "/B.plp"), "profile B");
    EXPECT_EQ(Names(home.path() + "/out"), std::vector<std::string>{"copy.plp"});
    // Neither success nor the replacement of an existing file puts up a message box.
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(Entries(form), (std::vector<std::string>{"A", "B"}));

    // A cancelled dialog copies nothing.
    boxes.pushFileAnswer(std::nullopt);
    // An empty answer stands for the dialog being cancelled.
    form.ButtonSaveClick();
    EXPECT_EQ(ReadFile(target), "profile B");
    EXPECT_TRUE(boxes.shown().empty());
}

// Targets that cannot be written (also for root): the reason is shown, nothing is left behind
// and an existing target keeps its content.
TEST_F(FlushFormTest, AFailedCopyIsReportedAndLeavesNoPartialFile)
{
    // Large enough to go beyond the file size limit that is set further down.
    Profile("A.plp", std::string(200000, 'a'));
    const std::string out = home.path() + "/out";
    fs::create_directories(out + "/folder.plp");
    WriteFile(out + "/old.plp", "old content");
    TForm1 form;

    struct Case {
        const char* name;
        std::string target;
    };
    // The two targets fail at different steps: for a folder the temporary file is written and the
    // rename fails, while in a missing folder the temporary file cannot even be created.
    for (const Case& c : {Case{"a folder", out + "/folder.plp"},
                          Case{"a missing folder", out + "/missing/new.plp"}}) {
        SCOPED_TRACE(c.name);
        // Empties the record, so each case counts its own boxes from zero.
        boxes.clear();
        boxes.pushFileAnswer(c.target);
        form.ButtonSaveClick();
        ASSERT_EQ(boxes.shown().size(), 1u);
        const Platform::MessageRequest box = boxes.shown()[0];
        EXPECT_EQ(box.icon, MsgIcon::Error);
        EXPECT_EQ(box.text.rfind("Не удалось сохранить профиль в файл \"" + c.target + "\":\n", 0),
                  0u)
            << box.text;
        // The reason starts two characters after the colon, behind the line feed; the text has to
        // be longer than that.
        EXPECT_GT(box.text.size(), box.text.find(":\n") + 2) << "no reason given";
        EXPECT_EQ(Names(out), (std::vector<std::string>{"folder.plp", "old.plp"}));
        EXPECT_TRUE(fs::is_empty(out + "/folder.plp"));
    }

    // A write that stops half way (the file size limit holds for root too): the old target
    // stays as it was.
    boxes.clear();
    boxes.pushFileAnswer(out + "/old.plp");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {};
    struct sigaction previous {};
    // By default SIGXFSZ ends the process. Ignored, it lets write() fail with an error that the
    // copy can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    // The first full buffer of 65536 bytes fits and the next write fails, with the temporary file
    // already partly written.
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    form.ButtonSaveClick();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    // Checked only after the limit and the signal handler are restored, since a failed assertion
    // leaves the test at once.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Error);
    EXPECT_EQ(ReadFile(out + "/old.plp"), "old content");
    EXPECT_EQ(Names(out), (std::vector<std::string>{"folder.plp", "old.plp"}));
    EXPECT_EQ(ReadFile(folder + "/A.plp"), std::string(200000, 'a'));
    EXPECT_EQ(Entries(form), std::vector<std::string>{"A"});
}

// ---------------------------------------------------------------- style

TEST_F(FlushFormTest, TheThemeValueChoosesTheStyle)
{
    // Fixes the starting point, so the name and the colour noted next are those of the Windows
    // style.
    OrbComp::ApplyOrbStyle(TOrbStyle::Windows);
    const QString systemStyle = QApplication::style()->name();
    const QColor systemWindow = QApplication::palette().color(QPalette::Window);
    const fs::path file = Platform::SettingsFile(Platform::SettingsScope::User);
    // The test overwrites this file, so it must lie in the temporary home and not in that of the
    // user who runs the tests.
    ASSERT_EQ(file.string().rfind(home.path(), 0), 0u) << file;

    // The two values that change the style come first. The cases after them then also check that a
    // new form brings the application back from such a style.
    const struct {
        std::optional<std::string> value;
        TOrbStyle style;
    } cases[] = {
        {"0", TOrbStyle::IcebergClassico}, {"1", TOrbStyle::CarbonPlotara},
        {"7", TOrbStyle::Windows},         {"-1", TOrbStyle::Windows},
        {"x", TOrbStyle::Windows},         {"1x", TOrbStyle::Windows},
        {"", TOrbStyle::Windows},          {std::nullopt, TOrbStyle::Windows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(missing)"));
        // The case without a value still writes a file, with the same name under another key, so a
        // lookup that ignored the key would read 1 and fail.
        if (c.value)
            WriteSettingsFile(file, "[Software/Orbelan/Plotara]\nOrbelanTheme=" + *c.value + "\n",
                              0600);
        else
            WriteSettingsFile(file, "[Software/Orbelan/Other]\nOrbelanTheme=1\n", 0600);
        // Building the form is what reads the settings and applies the style, so each case needs a
        // new one.
        TForm1 form;
        EXPECT_EQ(form.Style(), c.style);
        const QColor window = QApplication::palette().color(QPalette::Window);
        if (c.style == TOrbStyle::Windows) {
            // Both the style's name and the window colour have to return, as a palette left over
            // from the case before would spoil the look.
            EXPECT_EQ(QApplication::style()->name(), systemStyle);
            EXPECT_EQ(window, systemWindow);
        } else {
            EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
            EXPECT_EQ(window, OrbComp::OrbStylePalette(c.style).color(QPalette::Window));
        }
    }
    // Only the user's file counts.
    fs::remove(file);
    // Holds a value that would choose Carbon Plotara if the system's settings were looked at when
    // the user has none.
    WriteSettingsFile(Platform::SettingsFile(Platform::SettingsScope::System),
                      "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n", 0644);
    TForm1 form;
    EXPECT_EQ(form.Style(), TOrbStyle::Windows);
}

TEST(FlushTheme, ReadsAnIntegerOrNothing)
{
    EXPECT_EQ(FlushPLP::StyleOfTheme("0"), TOrbStyle::IcebergClassico);
    EXPECT_EQ(FlushPLP::StyleOfTheme("1"), TOrbStyle::CarbonPlotara);
    // Texts that begin like a number are refused too: "0x1" stops at the "x" and "1.0" at the
    // point, and the row of nines does not fit an int.
    for (const char* text : {"2", "7", "-1", "x", "", "0x1", "1.0", "99999999999999999999"})
        EXPECT_EQ(FlushPLP::StyleOfTheme(text), TOrbStyle::Windows) << text;
}

// ---------------------------------------------------------------- contrast

double Luminance(QRgb rgb)
{
    // Undoes the gamma curve of one sRGB channel, as the relative luminance of WCAG 2 requires.
    // The three weights add up to 1, so black gives 0 and white 1.
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in `area` of the picture: the background is the most frequent
// colour there, the text the colour that stands out from it most. Counts the pixels that stand
// out at 3 : 1 at least in `inked` (the text was drawn at all).
double TextContrast(const QImage& picture, const QRect& area, int& inked)
{
    // Counts how often each colour occurs. The area must lie inside the picture and hold at least
    // one pixel, since the search for the background needs an entry. Setting the alpha bits keeps
    // one colour from being counted as several.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    // 1 is the contrast of a colour with itself, and so the result for an area of one plain
    // colour.
    double best = 1;
    inked = 0;
    for (const auto& [colour, n] : counts) {
        const double c = Contrast(colour, background);
        best = std::max(best, c);
        // The paler pixels at the smoothed edges of letters fall below this limit and are not
        // counted.
        if (c >= 3)
            inked += n;
    }
    return best;
}

// Where a control draws its caption: centred on a button, at the left of the list's field and
// of the label.
QRect TextArea(const QWidget* w, const QString& text)
{
    // Measures with the control's own font. The result is in the form's coordinates, which fit a
    // picture of the whole form.
    const QFontMetrics metrics(w->font());
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    const QRect r = w->geometry();
    if (qobject_cast<const QPushButton*>(w))
        return QRect(r.center().x() - width / 2, r.center().y() - height / 2, width, height);
    // The field's text starts a little inside the frame, hence the shift of 3 and the wider area.
    if (qobject_cast<const QComboBox*>(w))
        return QRect(r.left() + 3, r.center().y() - height / 2, width + 6, height);
    return QRect(r.left(), r.center().y() - height / 2, width + 2, height);
}

TEST_F(FlushFormTest, TextsStandOutInBothStyles)
{
    const fs::path file = Platform::SettingsFile(Platform::SettingsScope::User);
    for (const char* theme : {"0", "1"}) {
        // Without profiles the list and two of the buttons are disabled and drawn in other
        // colours, which have to be readable as well.
        for (bool profiles : {true, false}) {
            SCOPED_TRACE(std::string("theme ") + theme + (profiles ? ", profiles" : ", none"));
            // Takes away the profile of the round before; Profile creates the folder again when it
            // is needed.
            fs::remove_all(folder);
            if (profiles)
                Profile("Профиль K4T.plp", "x");
            WriteSettingsFile(file, std::string("[Software/Orbelan/Plotara]\nOrbelanTheme=") +
                                        theme + "\n",
                              0600);
            TForm1 form;
            form.show();
            // grab() draws the form into a picture of its own, so other windows on the screen
            // cannot get into it.
            const QImage picture = form.grab().toImage();
            ASSERT_EQ(picture.size(), form.size() * picture.devicePixelRatio());
            const std::pair<QWidget*, QString> texts[] = {
                {form.Label1, form.Label1->text()},
                {form.ComboBox1, form.ComboBox1->currentText()},
                {form.ButtonDelete, form.ButtonDelete->text()},
                {form.ButtonSave, form.ButtonSave->text()},
                {form.ButtonExit, form.ButtonExit->text()},
            };
            for (const auto& [w, text] : texts) {
                SCOPED_TRACE(w->objectName().toStdString());
                // Cut to the picture, because TextContrast reads each pixel of the area.
                const QRect area = TextArea(w, text) & QRect(QPoint(0, 0), picture.size());
                int inked = 0;
                const double contrast = TextContrast(picture, area, inked);
                // 4.5 : 1 is the least contrast WCAG asks for in normal text at level AA.
                EXPECT_GE(contrast, 4.5);
                // The contrast alone could come from a single stray pixel; ten that stand out show
                // that something like text was drawn.
                EXPECT_GE(inked, 10) << "no text drawn";
            }
        }
    }
}

} // namespace
