// The main window's own commands: actions and menus, profiles and the recent-profiles list,
// restoring, help, About and the web link; the nodes' host commands and the status panels.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "About.h"
#include "Controller/Profiles.h"
#include "Controller/RootSchemeManager.h"
#include "FlowCore/CommonLib.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/MainFrame.h"
#include "LauncherFixture.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"

using Launcher::TMainForm;
using Platform::MsgResult;

namespace {

// Every published event while it exists.
struct EventRecorder {
    // The recorder is registered under its own address, and the destructor passes the same
    // function and `this` to take it out again. It therefore has to stay where it was constructed:
    // a copy would not be subscribed.
    EventRecorder() { PLCore::LogEventSubscribe(&EventRecorder::Record, this); }
    ~EventRecorder() { PLCore::LogEventUnsubscribe(&EventRecorder::Record, this); }
    static int Record(const char* text, void* context, std::int16_t type)
    {
        // A null text is kept as an empty string, because a std::string must not be built from a
        // null pointer.
        static_cast<EventRecorder*>(context)->events.emplace_back(text ? text : "", type);
        return 0;
    }
    std::vector<std::pair<std::string, int>> events;
};

// The counter's count is the probe of these tests. A handwritten profile sets it, and reading it
// back out of a freshly saved profile tells which parameters the running scheme has. A count of 0
// is the scheme's own default, so the tests write other values to see that a profile really took
// effect.
class ProfileTest : public LauncherTest {
protected:
    // A scheme of one counter node ("cnt"), which keeps its count in profiles.
    std::string CounterScheme(const std::string& folder, int version = 1)
    {
        // WriteProfile callers name the scheme as `counter.qms`, without its folder, and a profile
        // naming another scheme is refused. This file name and theirs have to change together.
        const std::string file = folder + "/counter.qms";
        WriteFile(file, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<scheme name=\"Counter\" version=\"" +
                            std::to_string(version) +
                            "\">\n<node name=\"cnt\" class=\"TNodeDemoCounter\"><parameters/></node>\n</scheme>\n");
        return file;
    }

    // A profile written by hand: `scheme` and `version` in its root (no profile root when
    // `root` is false), the counter at `count`.
    static void WriteProfile(const std::string& file, const std::string& scheme, int version, int count,
                             bool root = true)
    {
        PLCore::CXMLDocument doc(true);
        Controller::OpenProfileDocument(doc, nullptr);
        // With `root` false the node goes under `settings`, so the file is still well-formed XML
        // and merely has no `profile` element. That keeps this case apart from the files that
        // cannot be parsed.
        PLCore::CXmlNode top = root ? Controller::CreateProfileRoot(doc, scheme, version)
                                    : PLCore::AddElement(doc.Doc()->DocumentNode(), "settings");
        PLCore::CXmlNode node = PLCore::AddElement(top, "node");
        PLCore::AddAttribute(node, "name", "cnt");
        PLCore::AddAttribute(PLCore::AddElement(node, "parameters"), "count", count);
        // ASSERT_EQ requires a function that returns void, and on failure it leaves only this
        // helper: the calling test goes on.
        ASSERT_EQ(doc.Save(file.c_str()), 0);
    }

    // The counter's count in a profile file; -1 without one.
    static int CountIn(const std::string& file)
    {
        PLCore::CXMLDocument doc(true);
        if (Controller::OpenProfileDocument(doc, file.c_str()) != 0)
            return -1;
        const PLCore::CXmlNode profile = doc.Doc()->DocumentNode().FirstChildElement("profile");
        for (const PLCore::CXmlNode& node : profile.ChildElements("node"))
            if (PLCore::GetNodeStringValue(node, "@name") == "cnt")
                return PLCore::GetNodeIntValue(node, "parameters/@count", -1);
        return -1;
    }

    // The main window's rectangle in a profile file. A file that cannot be opened gives a null
    // QRect, and a missing attribute gives -1 in its place, so neither can pass for a geometry the
    // tests set.
    static QRect WindowIn(const std::string& file)
    {
        PLCore::CXMLDocument doc(true);
        if (Controller::OpenProfileDocument(doc, file.c_str()) != 0)
            return {};
        const PLCore::CXmlNode root = doc.Doc()->DocumentNode();
        return QRect(PLCore::GetNodeIntValue(root, "profile/window/@left", -1),
                     PLCore::GetNodeIntValue(root, "profile/window/@top", -1),
                     PLCore::GetNodeIntValue(root, "profile/window/@width", -1),
                     PLCore::GetNodeIntValue(root, "profile/window/@height", -1));
    }

    // The running scheme's count, through a profile saved aside.
    int CurrentCount(TMainForm& f)
    {
        // Saving goes through the scheme manager and not through the form's SaveProfile, which
        // would put this file into the recent list the tests are checking. A scheme must be open,
        // since SchemeManager() is null without one. The file is removed again, so that it does
        // not turn up in folder snapshots.
        const std::string aside = home.path() + "/aside.plp";
        EXPECT_EQ(f.SchemeManager()->SaveProfile(aside.c_str(), nullptr), 0);
        const int count = CountIn(aside);
        std::filesystem::remove(aside);
        return count;
    }

    // A form with the counter scheme open from its own defaults, shown.
    TMainForm& Running(const std::string& scheme)
    {
        // The form belongs to the fixture and the reference is valid until `form.reset()`. The
        // `false` given to OpenScheme leaves the default profile out, so the count starts at 0
        // whatever an earlier launcher has stored.
        TMainForm& f = Make({"/control"});
        f.show();
        EXPECT_EQ(f.OpenScheme(scheme, false), 0);
        return f;
    }

    // The captions of a menu's or toolbar's items in order, with "-" for a separator. The & marks
    // are kept, so a changed shortcut letter shows up in the comparison as well.
    std::vector<std::string> Captions(FlowGui::TTBCustomItem* menu)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < menu->Count(); ++i)
            captions.push_back(menu->Item(i)->IsSeparator() ? "-" : menu->Item(i)->Caption().toStdString());
        return captions;
    }
};

TEST_F(ProfileTest, MenusToolbarsAndActionStatesAroundASchemeOpenAndClose)
{
    TMainForm& f = Make({"/control"});
    FlowGui::TTBCustomItem* bar = f.MainMenu()->Items();
    EXPECT_EQ(Captions(bar), (std::vector<std::string>{"&Файл", "&Профиль", "&Вид", "&Справка"}));
    EXPECT_EQ(f.MenuFile->Hint().toStdString(), "Измерительная схема");
    EXPECT_EQ(Captions(f.MenuFile), (std::vector<std::string>{"&Открыть...", "&Закрыть", "-", "&Выход"}));
    // The separator ends the list because the recent profiles are placed after it: the commands
    // are items 0 to 2, the separator is item 3, and the first recent profile gets index 4.
    EXPECT_EQ(Captions(f.MenuProfile),
              (std::vector<std::string>{"&Открыть...", "&Сохранить...", "&Восстановить начальные параметры", "-"}));
    EXPECT_EQ(Captions(f.MenuView), (std::vector<std::string>{"&Панели инструментов", "Закрепить панели", "-"}));
    EXPECT_EQ(Captions(f.MenuToolbars),
              (std::vector<std::string>{"&Управление схемами", "&Профили", "&Справка", "-"}));
    EXPECT_EQ(Captions(f.MenuHelp),
              (std::vector<std::string>{"&Помощь", "www.orbelan.example", "&О программе Plotara..."}));
    EXPECT_EQ(f.MenuProfile->Item(0)->ShortCut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(f.MenuProfile->Item(1)->ShortCut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(f.MenuHelp->Item(0)->ShortCut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(f.MenuFile->Item(0)->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(Captions(f.TBToolbarProfile->Items()),
              (std::vector<std::string>{"&Открыть профиль...", "&Сохранить профиль...",
                                        "&Восстановить начальные параметры"}));
    EXPECT_EQ(Captions(f.TBToolbarHelp->Items()), (std::vector<std::string>{"&Помощь", "О программе Plotara..."}));
    // Toolbar buttons follow their actions' visibility: help is hidden without a scheme's help.
    EXPECT_TRUE(f.TBToolbarHelp->ButtonOf(f.TBToolbarHelp->Items()->Item(0))->isHidden());
    // isHidden tells whether the button itself was hidden, whereas isVisible would also need all
    // its parents to be on screen.
    EXPECT_FALSE(f.TBToolbarHelp->ButtonOf(f.TBToolbarHelp->Items()->Item(1))->isHidden());
    f.ActionHelp.SetVisible(true);
    // No events are processed between the change of the action and this check, so the button has
    // to follow at once.
    EXPECT_FALSE(f.TBToolbarHelp->ButtonOf(f.TBToolbarHelp->Items()->Item(0))->isHidden());
    f.ActionHelp.SetVisible(false);
    EXPECT_TRUE(f.TBToolbarHelp->ButtonOf(f.TBToolbarHelp->Items()->Item(0))->isHidden());
    EXPECT_TRUE(f.TBToolbarFile->isHidden());
    EXPECT_FALSE(f.TBToolbarProfile->isHidden());
    EXPECT_FALSE(f.TBToolbarHelp->isHidden());
    // The toolbar toggles follow the toolbars.
    f.MenuToolbars->Item(0)->Click();
    EXPECT_FALSE(f.TBToolbarFile->isHidden());

    // Without a scheme.
    for (Launcher::TLauncherAction* a : {&f.ActionProfileOpen, &f.ActionProfileSave, &f.ActionProfileRestore,
                                         &f.ActionClose, &f.ActionHelp, &f.ActionLockToolbars})
        EXPECT_FALSE(a->Enabled()) << a->Name();
    EXPECT_TRUE(f.ActionAbout.Enabled());
    EXPECT_TRUE(f.ActionURL.Enabled());
    // Close is hidden in the menu whether or not it is enabled; the same check is repeated below
    // with a scheme open.
    EXPECT_FALSE(f.MenuFile->Item(1)->Action()->isVisible());
    EXPECT_FALSE(f.MenuView->Item(1)->Action()->isVisible());
    // The lock action is disabled: executing it neither checks it nor locks anything.
    f.ActionLockToolbars.Execute();
    EXPECT_FALSE(f.ActionLockToolbars.Checked());
    // The profile commands do nothing without a scheme.
    EXPECT_EQ(f.OpenProfile(home.path() + "/none.plp"), 0);
    // Both calls answer 0 although nothing was done, so the result alone proves nothing. The
    // absent file and the empty recent list are what show it.
    EXPECT_EQ(f.SaveProfile(home.path() + "/none.plp"), 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/none.plp"));
    EXPECT_TRUE(f.ProfileMRU().empty());

    ASSERT_EQ(f.OpenScheme(Demo(), false), 0);
    for (Launcher::TLauncherAction* a : {&f.ActionProfileOpen, &f.ActionProfileSave, &f.ActionProfileRestore,
                                         &f.ActionClose})
        EXPECT_TRUE(a->Enabled()) << a->Name();
    // The menu item has no state of its own here: it takes it from the action, and is checked
    // again after the close.
    EXPECT_TRUE(f.MenuProfile->Item(0)->Enabled());
    // Enabled, and still not shown in the menu.
    EXPECT_FALSE(f.MenuFile->Item(1)->Action()->isVisible());
    EXPECT_FALSE(f.ActionLockToolbars.Enabled());
    // The help menu stays last.
    EXPECT_EQ(bar->Item(bar->Count() - 1), f.MenuHelp);

    // The item is not shown in the menu, but a click from code still reaches the action. The close
    // is complete on return, with the scheme manager gone by the next line.
    f.MenuFile->Item(1)->Click();
    EXPECT_EQ(f.SchemeManager(), nullptr);
    for (Launcher::TLauncherAction* a : {&f.ActionProfileOpen, &f.ActionProfileSave, &f.ActionProfileRestore,
                                         &f.ActionClose})
        EXPECT_FALSE(a->Enabled()) << a->Name();
    EXPECT_FALSE(f.MenuProfile->Item(0)->Enabled());
}

TEST_F(ProfileTest, SavedFromTheMenuAndOpenedInANewLauncherRestoresNodesAndWindow)
{
    const std::string scheme = CounterScheme(home.path());
    const std::string start = home.path() + "/start.plp";
    // This profile has a count of 7 and no window element, so the geometry found in the saved file
    // can only come from the setGeometry call below.
    WriteProfile(start, "counter.qms", 1, 7);
    const std::string saved = home.path() + "/profiles/saved.plp";
    std::filesystem::create_directories(home.path() + "/profiles");
    {
        TMainForm& a = Running(scheme);
        ASSERT_EQ(a.OpenProfile(start), 0);
        a.setGeometry(60, 70, 720, 510);
        // This callback answers in place of the file dialog. Its argument tells saving from
        // opening, and an empty optional means that the user cancelled.
        a.OnChooseProfileFile = [&](bool save) {
            EXPECT_TRUE(save);
            return std::optional<std::string>(saved);
        };
        a.ActionProfileSave.Execute();
        EXPECT_EQ(a.ProfileMRU().front(), saved);
        // The first launcher is destroyed before the second is made, and `a` dangles from here on,
        // which is why it lives in a block of its own.
        form.reset();
    }
    EXPECT_EQ(CountIn(saved), 7);
    EXPECT_EQ(WindowIn(saved), QRect(60, 70, 720, 510));

    TMainForm& b = Running(scheme);
    // The second launcher starts with another geometry and a count of 0, so both values checked
    // after the open must have come from the file.
    b.setGeometry(10, 20, 600, 450);
    EXPECT_EQ(CurrentCount(b), 0);
    b.OnChooseProfileFile = [&](bool save) {
        EXPECT_FALSE(save);
        return std::optional<std::string>(saved);
    };
    b.ActionProfileOpen.Execute();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(CurrentCount(b), 7);
    EXPECT_EQ(b.geometry(), QRect(60, 70, 720, 510));
    EXPECT_EQ(b.ProfileMRU().front(), saved);
    // A cancelled dialog does nothing.
    b.OnChooseProfileFile = [](bool) { return std::optional<std::string>(); };
    b.ActionProfileSave.Execute();
    // The one entry is the profile opened above. A cancelled save adds nothing, and neither did
    // the saves made by CurrentCount.
    EXPECT_EQ(b.ProfileMRU().size(), 1u);
}

TEST_F(ProfileTest, IncompatibleOrBrokenProfilesChangeNothing)
{
    const std::string scheme = CounterScheme(home.path());
    TMainForm& f = Running(scheme);
    const std::string previous = home.path() + "/previous.plp";
    // A good profile is opened first, so that "nothing changed" can be told from a fall back to
    // the defaults: the count has to stay 5, neither 9 from the refused files nor 0.
    WriteProfile(previous, "counter.qms", 1, 5);
    ASSERT_EQ(f.OpenProfile(previous), 0);
    ASSERT_EQ(CurrentCount(f), 5);

    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        // True where the launcher is to answer -1 with the "not compatible" event and message;
        // false where the file cannot be parsed and another error code is expected.
        bool incompatible;
    };
    const std::vector<Case> cases = {
        {"other scheme", [](const std::string& file) { WriteProfile(file, "other.qms", 1, 9); }, true},
        {"other version", [](const std::string& file) { WriteProfile(file, "counter.qms", 2, 9); }, true},
        {"no profile element", [](const std::string& file) { WriteProfile(file, "counter.qms", 1, 9, false); }, true},
        {"broken", [](const std::string& file) { WriteFile(file, "PLP\x01 not a profile <profile"); }, false},
        {"empty", [](const std::string& file) { WriteFile(file, ""); }, false},
        // The profile reader answers an unreadable file with -1 too; the dialogs and the recent
        // list only hand over existing files.
        {"missing", [](const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = home.path() + "/bad/" + c.name + ".plp";
        std::filesystem::create_directories(home.path() + "/bad");
        c.write(file);
        // Boxes and events are collected anew for each case, so a message from the case before
        // cannot satisfy the checks of this one.
        boxes.clear();
        EventRecorder recorder;
        // Taken after the bad file is written and before it is opened, so that only changes made
        // by OpenProfile would show.
        const auto before = Snapshot(home.path());
        const int result = f.OpenProfile(file);
        // This comparison has to stay ahead of CurrentCount, which writes a file into the same
        // folder for a moment.
        EXPECT_EQ(Snapshot(home.path()), before);
        // A profile that fails to open is not listed, unlike a failed save, which
        // RecentProfilesList expects at the top.
        EXPECT_EQ(f.ProfileMRU(), std::vector<std::string>{previous});
        EXPECT_EQ(CurrentCount(f), 5);
        const std::string text = "Данный профиль не совместим с текущим режимом программы.";
        // The event has to come exactly once and with type 0; the same text under another type
        // would not count.
        const bool logged = std::count(recorder.events.begin(), recorder.events.end(),
                                       std::pair<std::string, int>(text, 0)) == 1;
        const std::vector<Platform::MessageRequest> shown = boxes.shown();
        const bool boxed = std::any_of(shown.begin(), shown.end(), [&](const auto& box) {
            return box.caption == "Ошибка при открытии профиля" && box.text == text &&
                   box.icon == Platform::MsgIcon::Error;
        });
        if (c.incompatible) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(logged);
            EXPECT_TRUE(boxed);
            EXPECT_EQ(shown.size(), 1u);
        } else {
            EXPECT_NE(result, 0);
            // The code must differ from -1 too, since that value stands for an incompatible
            // profile. Other messages may be shown here; only the incompatibility text is ruled
            // out.
            EXPECT_NE(result, -1);
            EXPECT_FALSE(logged);
            EXPECT_FALSE(boxed);
        }
        // For the "missing" case there is nothing to remove, and std::filesystem::remove then just
        // returns false.
        std::filesystem::remove(file);
    }
}

TEST_F(ProfileTest, RecentProfilesList)
{
    const std::string scheme = CounterScheme(home.path());
    TMainForm& f = Running(scheme);
    std::vector<std::string> files;
    // Twelve saves, two more than the list holds: files 0 and 1 drop out, which leaves files[11]
    // in front and files[2] at the back.
    for (int i = 0; i < 12; ++i) {
        files.push_back(home.path() + "/p" + std::to_string(i) + ".plp");
        ASSERT_EQ(f.SaveProfile(files.back()), 0);
    }
    // Newest first, ten kept, shown after the separator of the profile menu.
    ASSERT_EQ(f.ProfileMRU().size(), 10u);
    EXPECT_EQ(f.ProfileMRU().front(), files[11]);
    EXPECT_EQ(f.ProfileMRU().back(), files[2]);
    ASSERT_EQ(f.ProfileMRUItems().size(), 10u);
    // Three commands, the separator and ten recent profiles make 14 items.
    EXPECT_EQ(f.MenuProfile->Count(), 14);
    EXPECT_EQ(f.MenuProfile->Item(4), f.ProfileMRUItems()[0]);
    EXPECT_EQ(f.ProfileMRUItems()[0]->Caption().toStdString(), "&1 " + files[11]);
    // The number in the caption is a one-digit shortcut, so the tenth entry is marked 0 and not
    // 10.
    EXPECT_EQ(f.ProfileMRUItems()[9]->Caption().toStdString(), "&0 " + files[2]);

    // An existing entry, chosen in the menu, is opened and moves to the top.
    WriteProfile(files[5], "counter.qms", 1, 33);
    // The entries run down from files[11], so index 6 is files[11 - 6] = files[5], the file that
    // was just rewritten with a count of 33.
    f.ProfileMRUItems()[6]->Click();
    // Events are pumped until the list changes, for five seconds at the longest, so the test does
    // not depend on the open being finished when Click returns.
    Platform::PumpUntil([&] { return f.ProfileMRU().front() == files[5]; }, std::chrono::seconds(5));
    EXPECT_EQ(f.ProfileMRU().front(), files[5]);
    // The former first entry is now second and the size is still ten: the chosen file was moved,
    // not listed a second time.
    EXPECT_EQ(f.ProfileMRU()[1], files[11]);
    EXPECT_EQ(f.ProfileMRU().size(), 10u);
    EXPECT_EQ(CurrentCount(f), 33);
    EXPECT_TRUE(boxes.shown().empty());

    // A file that has gone is reported and leaves the list.
    std::filesystem::remove(files[8]);
    // The handler is called directly with the path. The list drops from ten entries to nine, and
    // the menu items have to drop with it.
    f.ProfileMRUClick(files[8]);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Ошибка");
    EXPECT_EQ(boxes.shown()[0].text, "Файл не найден.");
    EXPECT_EQ(boxes.shown()[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(f.ProfileMRU().size(), 9u);
    EXPECT_EQ(std::count(f.ProfileMRU().begin(), f.ProfileMRU().end(), files[8]), 0);
    EXPECT_EQ(f.ProfileMRUItems().size(), 9u);

    // A save that fails is listed all the same (the scheme manager reports it).
    boxes.clear();
    // The folders in this path do not exist, so the save must fail. With nine entries left, adding
    // this one makes ten and pushes no other out.
    const std::string unwritable = home.path() + "/no/such/folder/p.plp";
    EXPECT_NE(f.SaveProfile(unwritable), 0);
    EXPECT_EQ(f.ProfileMRU().front(), unwritable);
    EXPECT_EQ(boxes.shown().size(), 1u);

    // The list goes with the scheme: back to the scheme manager at close, and out of its
    // default profile at the next start.
    const std::vector<std::string> kept = f.ProfileMRU();
    f.CloseScheme();
    EXPECT_TRUE(f.ProfileMRU().empty());
    EXPECT_TRUE(f.ProfileMRUItems().empty());
    // Here the second argument is true, so the default profile is read, and with it the list. The
    // entries come back unchecked: the path that could never be written is among them.
    ASSERT_EQ(f.OpenScheme(scheme, true), 0);
    EXPECT_EQ(f.ProfileMRU(), kept);
    EXPECT_EQ(f.ProfileMRUItems().size(), kept.size());
}

TEST_F(ProfileTest, RestoreAsksFirst)
{
    const std::string scheme = CounterScheme(home.path());
    TMainForm& f = Running(scheme);
    const std::string profile = home.path() + "/p.plp";
    WriteProfile(profile, "counter.qms", 1, 12);
    ASSERT_EQ(f.OpenProfile(profile), 0);

    // The answer has to be queued before the command runs, because the message box asks for it
    // while Execute is still on its way.
    boxes.pushAnswer(MsgResult::No);
    f.ActionProfileRestore.Execute();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Восстановление параметров по умолчанию");
    EXPECT_EQ(boxes.shown()[0].text, "Все текущие настройки будут утеряны.\nВосстановить параметры по умолчанию?");
    EXPECT_EQ(boxes.shown()[0].buttons, Platform::MsgButtons::YesNo);
    EXPECT_EQ(boxes.shown()[0].icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(CurrentCount(f), 12);

    boxes.pushAnswer(MsgResult::Yes);
    f.ActionProfileRestore.Execute();
    // The boxes were not cleared in between, so this counts both questions, the refused one and
    // the accepted one.
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(CurrentCount(f), 0);
}

TEST_F(ProfileTest, HelpAboutAndTheWebLink)
{
    TMainForm& f = Make({"/control"});
    ASSERT_EQ(f.OpenScheme(Demo(), false), 0);
    // The demo has no help: the command is disabled and does nothing (no "no help" message).
    f.ActionHelp.Execute();
    f.MenuHelp->Item(0)->Click();
    EXPECT_TRUE(boxes.shown().empty());

    std::vector<std::string> opened;
    // Takes the place of opening the link in the system, and returns true to report success. The
    // target is a full address with its protocol, which the menu caption leaves out.
    f.OnShellOpen = [&](const std::string& target) {
        opened.push_back(target);
        return true;
    };
    f.MenuHelp->Item(1)->Click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.orbelan.example/"});

    // About is modal: it runs until it is closed.
    bool seen = false;
    // The timer must be started before the click. The click does not return while About is open,
    // so this lambda runs inside the dialog's own event loop, and it is what closes the dialog.
    // `seen` is set before the close, while the window's state can still be read.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* about = dynamic_cast<Launcher::TfrmAbout*>(w); about && about->isVisible()) {
                seen = !about->IsSplash() && about->isModal();
                about->close();
            }
    });
    f.MenuHelp->Item(2)->Click();
    EXPECT_TRUE(seen);
}

// A scheme's help name is a name inside the help folder: one that leaves it names no help, even
// when a page is there.
TEST_F(ProfileTest, TheSchemesHelpNameIsConfinedToTheHelpFolder)
{
    namespace fs = std::filesystem;
    // This is the program's help folder and not the test's home. The process id in the page's name
    // keeps parallel runs apart, and the page is deleted at the end of the test.
    const std::string helpFolder = FlowCore::GetPLDir(FlowCore::dirHelp);
    const std::string own = "launcher-test-" + std::to_string(::getpid());
    WriteFile(helpFolder + "/" + own + ".html", "<html>help</html>");
    WriteFile(home.path() + "/outside/page.html", "<html>not help</html>");
    // The name carries no extension, like the valid one, since help names are given without
    // `.html`. The help folder is made canonical first so that symbolic links in it do not spoil
    // the relative path.
    const std::string outside =
        fs::relative(home.path() + "/outside/page", fs::weakly_canonical(helpFolder)).string();
    // Makes sure that the name really leads out of the help folder; otherwise the two refused
    // cases would prove nothing.
    ASSERT_EQ(outside.substr(0, 3), "../");
    // The third name begins with a folder inside and climbs out only later, so looking at the
    // start of the name is not enough to refuse it.
    const struct {
        std::string help;
        bool shown;
    } cases[] = {{own, true}, {outside, false}, {"sub/../" + outside, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.help);
        const std::string scheme = home.path() + "/help.qms";
        WriteFile(scheme, "<?xml version=\"1.0\"?>\n<scheme name=\"H\" version=\"1\" help=\"" +
                              c.help + "\"/>\n");
        TMainForm& f = Make({"/control"});
        ASSERT_EQ(f.OpenScheme(scheme, false), 0);
        EXPECT_EQ(f.ActionHelp.Visible(), c.shown);
        EXPECT_EQ(f.ActionHelp.Enabled(), c.shown);
        // Each round needs a launcher of its own, and the old one goes before the next is made.
        form.reset();
    }
    fs::remove(helpFolder + "/" + own + ".html");
}

TEST_F(ProfileTest, HostCommands)
{
    TMainForm& f = Make({"/control"});
    ASSERT_EQ(f.OpenScheme(Demo(), false), 0);
    const QString caption = f.windowTitle();

    // "application" with "process" handles what waits; other data does not.
    bool ran = false;
    // A zero timer fires only when events are handled, so `ran` shows whether the command did
    // that.
    QTimer::singleShot(0, [&] { ran = true; });
    // The capital letter makes this other data. The result is 0 in either case, so only `ran`
    // tells the two calls apart.
    EXPECT_EQ(TMainForm::HostCommand(&f, "application", "Process"), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(TMainForm::HostCommand(&f, "application", "process"), 0);
    EXPECT_TRUE(ran);

    EventRecorder recorder;
    EXPECT_EQ(TMainForm::HostCommand(&f, "user_info", "Калибровка завершена"), 0);
    // User information is published with type 1, while the incompatible-profile message has type
    // 0.
    EXPECT_EQ(recorder.events, (std::vector<std::pair<std::string, int>>{{"Калибровка завершена", 1}}));

    // Outside the vocabulary (case counts): nothing changes.
    for (const char* command : {"Device_Info", "unknown", "USER_INFO", "status-bar,1,20", ""})
        EXPECT_EQ(TMainForm::HostCommand(&f, command, "x"), 0) << command;
    // A null command and null data are accepted as well and answered with 0.
    EXPECT_EQ(TMainForm::HostCommand(&f, nullptr, nullptr), 0);
    EXPECT_EQ(f.windowTitle(), caption);
    EXPECT_EQ(f.StatusPanelCount(), 0);
    // Still only the user_info event: none of the commands after it published anything.
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ProfileTest, StatusPanels)
{
    TMainForm& f = Make({"/control"});
    ASSERT_EQ(f.OpenScheme(Demo(), false), 0);
    f.resize(800, 500);
    f.show();
    // Panel ids in the order of display, so one comparison covers both which panels exist and how
    // they are sorted.
    auto tags = [&] {
        std::vector<int> t;
        for (int i = 0; i < f.StatusPanelCount(); ++i)
            t.push_back(f.StatusPanel(i)->Tag);
        return t;
    };
    auto stretch = [&] {
        std::vector<int> s;
        for (int i = 0; i < f.StatusPanelCount(); ++i)
            s.push_back(f.StatusPanel(i)->StretchPriority);
        return s;
    };

    // Fewer than three fields: ignored.
    TMainForm::HostCommand(&f, "status_bar,3", "x");
    TMainForm::HostCommand(&f, "status_bar", "x");
    EXPECT_EQ(f.StatusPanelCount(), 0);

    TMainForm::HostCommand(&f, "status_bar,3,120", "Режим");
    ASSERT_EQ(tags(), std::vector<int>{3});
    // The pointer is kept to show later that an update changes this same panel instead of
    // replacing it.
    Launcher::TStatusPanel* three = f.StatusPanel(0);
    EXPECT_EQ(three->Size, 120);
    // Without a fifth field the panel has no image, which is -1, and without a fourth it has no
    // tool tip.
    EXPECT_EQ(three->ImageIndex, -1);
    EXPECT_EQ(three->toolTip(), QString());
    EXPECT_EQ(three->text().toStdString(), "Режим");

    TMainForm::HostCommand(&f, "status_bar,1,80,Подсказка,2", "Порт");
    // Panels are sorted by id and not by arrival: 1 came second and stands first. Only the last
    // panel stretches, so panel 3 has 100 and panel 1 has 0.
    EXPECT_EQ(tags(), (std::vector<int>{1, 3}));
    EXPECT_EQ(stretch(), (std::vector<int>{0, 100}));
    EXPECT_EQ(f.StatusPanel(0)->toolTip().toStdString(), "Подсказка");
    EXPECT_EQ(f.StatusPanel(0)->ImageIndex, 2);

    // The first field merely contains the keyword; numbers are read as atol reads them.
    TMainForm::HostCommand(&f, "node.status_bar.x, +7px,  60abc,,", "Семь");
    TMainForm::HostCommand(&f, "status_bar,2,x40", "Два");
    // Leading blanks and a plus sign are skipped and reading stops at the first non-digit: " +7px"
    // gives id 7 and "  60abc" gives width 60, while "x40" has no leading number and gives 0. An
    // image field that is present but empty also reads as 0, unlike an absent one, which means -1.
    EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(f.StatusPanel(3)->Size, 60);
    EXPECT_EQ(f.StatusPanel(3)->ImageIndex, 0);
    EXPECT_EQ(f.StatusPanel(1)->Size, 0);
    // Panel 7 is the last one now, so panel 3 has given up its stretch of 100.
    EXPECT_EQ(stretch(), (std::vector<int>{0, 0, 0, 100}));

    // An existing panel is updated in place.
    TMainForm::HostCommand(&f, "status_bar,3,150", "Измерение");
    EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(three->Size, 150);
    EXPECT_EQ(three->text().toStdString(), "Измерение");
    EXPECT_TRUE(boxes.shown().empty());

    // The fixed panels have their width, the last one takes the rest.
    QApplication::processEvents();
    EXPECT_EQ(f.StatusPanel(0)->width(), 80);
    EXPECT_EQ(three->width(), 150);
    // The panels before it take 80 + 0 + 150 = 230 of the window's 800 pixels, so the last one
    // gets more than the 60 it asked for.
    EXPECT_GT(f.StatusPanel(3)->width(), 60);

    // A negative id or image index is reported, and the command goes on.
    TMainForm::HostCommand(&f, "status_bar,-4,30,,-3", "Минус");
    // One message for the id -4 and one for the image index -3; an index of -1 would have passed.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[0].text.find("panelID >= 0"), std::string::npos) << boxes.shown()[0].text;
    EXPECT_NE(boxes.shown()[1].text.find("imageIndex >= -1"), std::string::npos) << boxes.shown()[1].text;
    // The reported values are used all the same: -4 sorts ahead of the others, and the image index
    // stays -3.
    EXPECT_EQ(tags(), (std::vector<int>{-4, 1, 2, 3, 7}));
    EXPECT_EQ(f.StatusPanel(0)->ImageIndex, -3);

    // Closing the scheme keeps the first panel as it was.
    f.CloseScheme();
    // The first panel is the first in display order, so -4 stays and not 1 or 3, which were
    // created earlier.
    ASSERT_EQ(tags(), std::vector<int>{-4});
    EXPECT_EQ(f.StatusPanel(0)->text().toStdString(), "Минус");
}

// The toolbars' buttons show pictures from the icon theme, their captions as tool tips; the
// menus keep the captions. At 520 pixels the toolbars still fit into the window, the help
// toolbar's buttons behind its chevron.
TEST_F(ProfileTest, ToolbarButtonsShowPicturesAndStayReachableInANarrowWindow)
{
    TMainForm& f = Make({"/control"});
    f.show();
    struct Case {
        FlowGui::TTBXToolbar* bar;
        int index;
        // The expected tool tip is the caption without its & mark and its closing dots.
        const char* tip;
    };
    const Case cases[] = {
        {f.TBToolbarFile, 0, "Открыть схему"},
        {f.TBToolbarProfile, 0, "Открыть профиль"},
        {f.TBToolbarProfile, 1, "Сохранить профиль"},
        {f.TBToolbarProfile, 2, "Восстановить начальные параметры"},
        {f.TBToolbarHelp, 0, "Помощь"},
        {f.TBToolbarHelp, 1, "О программе Plotara"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        QToolButton* button = c.bar->ButtonOf(c.bar->Items()->Item(c.index));
        // Asserted, not just expected, because the lines below use the pointer.
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(button->toolTip().toStdString(), c.tip);
    }
    EXPECT_EQ(f.MenuProfile->Item(0)->Caption().toStdString(), "&Открыть...");

    f.resize(520, 400);
    // The new width reaches the toolbars through events, so these have to be handled before any
    // geometry is read.
    QApplication::processEvents();
    for (FlowGui::TTBXToolbar* bar : {f.TBToolbarProfile, f.TBToolbarHelp}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        EXPECT_FALSE(bar->isHidden());
        // QRect::right() is left + width - 1, so the last column inside the dock is its width - 1.
        EXPECT_LE(bar->geometry().right(), f.DockTop()->width() - 1);
        // Every enabled button is shown or listed by the chevron.
        bool chevron = !bar->Chevron()->isHidden();
        for (int i = 0; i < bar->Items()->Count(); ++i) {
            QToolButton* button = bar->ButtonOf(bar->Items()->Item(i));
            // Items whose action is hidden are passed over: help has no page without a scheme, and
            // its button is rightly absent.
            if (bar->Items()->Item(i)->Action()->isVisible()) {
                EXPECT_TRUE(!button->isHidden() || chevron);
            }
        }
    }
}

} // namespace
