// The file-open node in a scheme with a main window (its menu item clicked, the file dialog
// scripted) and without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/QtTestApp.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;
using FlowGui::TTBCustomItem;

// Holds the processor in its first step of the run until the test lets it go.
class TBlocker : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TBlocker)
public:
    // The flags are static because the scheme creates the node through a factory and the test
    // holds no pointer to it. They are atomic because Process runs on the processor thread while
    // the test reads and writes them on its own. s_release starts as true, so a blocker passes
    // straight through unless a test clears it first.
    static inline std::atomic<bool> s_release{true};
    static inline std::atomic<bool> s_entered{false};

    void Process() override
    {
        // Set before the wait, so a test that sees it true knows the processor is inside this step
        // and stays there until s_release is set.
        s_entered = true;
        while (!s_release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

protected:
    int Register(PLCore::CXmlNode) override { return 0; }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }
};

// The item of the main menu at the captions of `path` ("&" ignored), or null.
TTBCustomItem* MenuItem(const QStringList& path)
{
    FlowGui::TTBXToolbar* menu = FlowGui::MainMenu();
    if (!menu)
        return nullptr;
    // The walk starts at the root item, so an empty path returns the root itself.
    TTBCustomItem* at = menu->Items();
    for (const QString& caption : path) {
        // A caption without a match leaves next null. The inner loop then skips its body for the
        // remaining captions and the result is null. There is no break, so of two equal captions
        // the later one is taken.
        TTBCustomItem* next = nullptr;
        for (int i = 0; at && i < at->Count(); ++i)
            if (FlowGui::ClipAccelChar(at->Item(i)->Caption()) == caption)
                next = at->Item(i);
        at = next;
    }
    return at;
}

// The window exists before a scheme is opened, because a node looks for the main window in
// Initialize and makes its menu item only if it finds one.
class FileOpenNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before any widget, so this comes before the window.
        QtTestApp();
        window = std::make_unique<nodetest::TestMainWindow>();
    }
    void TearDown() override
    {
        // The scheme is null if a test ended before making one, and a test may already have
        // stopped it. It goes before the window because the node's item hangs in that window's
        // menu.
        if (scheme && scheme->Running())
            scheme->Stop();
        scheme.reset();
        window.reset();
    }
    // The node "f" with `parameters`; its output goes to the sink "out" unless `wired` is false.
    NodeScheme& Make(const std::string& parameters, bool wired = true,
                     std::vector<std::string> more = {})
    {
        // The new scheme is built before the assignment destroys the old one, so tests that call
        // Make in a loop stop the previous run at the end of each pass.
        scheme = std::make_unique<NodeScheme>(
            std::vector<std::string>{"NodeFileOpenDialog"},
            std::vector<nodetest::SNodeClass>{{"TBlocker", [] { return new TBlocker(); }}});
        // Extra nodes are declared before "f". The name "blocker" selects TBlocker; other names
        // become sources that the test wires itself, before Start.
        for (const std::string& node : more)
            scheme->Node(node, node == "blocker" ? "TBlocker" : "TTestSource");
        scheme->Node("f", "TNodeFileOpenDialog", parameters).Node("out", "TTestSink");
        if (wired)
            scheme->Wire("f.filename", "out.in");
        return *scheme;
    }
    void Start()
    {
        // A failed ASSERT leaves this helper but not the calling test, which is why the tests
        // check the menu item again before using it.
        ASSERT_EQ(scheme->Open(), 0);
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
    }
    void Click(TTBCustomItem* item)
    {
        // The null check lets a caller pass the result of MenuItem directly.
        ASSERT_TRUE(item);
        item->Click();
        // Settling after each click lets its packet travel on before the test looks at the sink or
        // clicks again.
        ASSERT_TRUE(scheme->Settle());
    }

    // Declared before the scheme, so that member destruction also takes the scheme first and the
    // window second.
    std::unique_ptr<nodetest::TestMainWindow> window;
    std::unique_ptr<NodeScheme> scheme;
};

TEST(FileOpenNodeLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodeFileOpenDialog", "TNodeFileOpenDialog");
}

TEST_F(FileOpenNode, ACheckBoxWithoutFilterSendsTrueThenFalse)
{
    Make(R"(<parameters menuitem="Режим" type="checkbox"/>)");
    Start();
    TTBCustomItem* item = MenuItem({"Параметры", "Режим"});
    ASSERT_TRUE(item);
    // With "active" unwired the node's Inactive flag is true, and that value is passed to
    // ActivateController as the new state, so the node starts active.
    EXPECT_TRUE(item->Enabled());
    EXPECT_FALSE(item->Checked());
    Click(item);
    EXPECT_TRUE(item->Checked());
    EXPECT_TRUE(item->Action()->isChecked());
    Click(item);
    EXPECT_FALSE(item->Checked());
    // ShowDialog toggles the mark before it picks the value: the first click checks the item and
    // sends Value2 ("true"), the second unchecks it and sends Value1 ("false").
    EXPECT_EQ(scheme->Packets("out"), (Texts{"CStringPacket true", "CStringPacket false"}));
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(FileOpenNode, WithoutTypeEveryUseSendsTheFirstValueWithoutACheckMark)
{
    struct SCase {
        const char* parameters;
        const char* sent;
    } cases[] = {
        {R"(<parameters menuitem="Сброс"/>)", "CStringPacket false"},
        {R"(<parameters menuitem="Сброс" value1="нет" value2="да"/>)", "CStringPacket нет"},
    };
    // Both cases use the same caption in the same window, so the second needs the first one's item
    // to be gone, which the last check of each pass confirms.
    for (const SCase& c : cases) {
        Make(c.parameters);
        Start();
        TTBCustomItem* item = MenuItem({"Параметры", "Сброс"});
        ASSERT_TRUE(item) << c.parameters;
        Click(item);
        Click(item);
        EXPECT_FALSE(item->Checked()) << c.parameters;
        // Nothing toggles the mark without the checkbox type, so Value1 is chosen both times. Two
        // clicks give two equal packets; repeated values are not merged.
        EXPECT_EQ(scheme->Packets("out"), (Texts{c.sent, c.sent})) << c.parameters;
        scheme->Stop();
        EXPECT_EQ(MenuItem({"Параметры", "Сброс"}), nullptr) << c.parameters;
    }
}

TEST_F(FileOpenNode, ADialogModeCheckBoxTogglesAndSendsTheChosenNameButNothingOnCancel)
{
    Make(R"(<parameters menuitem="Файл\Открыть..." type="checkbox" initialdir="/data/cal")"
         R"( filter="Touchstone|*.s2p|Все файлы|*.*"/>)");
    Start();
    TTBCustomItem* item = MenuItem({"Файл", "Открыть..."});
    ASSERT_TRUE(item);
    // The answer is queued before the click because ShowDialog asks for the file name while the
    // click is being handled.
    scheme->Dialogs().pushFileAnswer("/data/cal/thru.s2p");
    Click(item);
    EXPECT_TRUE(item->Checked());
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket /data/cal/thru.s2p"});
    scheme->Dialogs().pushFileAnswer(std::nullopt);
    Click(item);
    // The mark changes before the dialog opens, so a cancelled dialog still unchecks the item
    // although nothing is sent.
    EXPECT_FALSE(item->Checked());
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket /data/cal/thru.s2p"});
    const std::vector<Platform::FileDialogRequest> asked = scheme->Dialogs().fileDialogs();
    ASSERT_EQ(asked.size(), 2u);
    // The node does not set this field, so the check covers the request's default.
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(asked[0].initialDir, "/data/cal");
    EXPECT_EQ(asked[0].filter, "Touchstone|*.s2p|Все файлы|*.*");
    EXPECT_EQ(asked[0].owner, static_cast<void*>(window->frame.get()));
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(FileOpenNode, AMenuTextWithoutBackslashGoesIntoTheParametersSubmenu)
{
    // These are ordinary literals, so "\\" is one backslash, and "&amp;" is XML for the "&" that
    // MenuItem ignores. The first text has no backslash and becomes "Параметры\Загрузить"; the
    // others are used as they stand.
    struct SCase {
        const char* menuitem;
        QStringList path;
    } cases[] = {
        {"Загрузить", {"Параметры", "Загрузить"}},
        {"&amp;Файл\\&amp;Загрузить", {"Файл", "Загрузить"}},
        {"Сервис\\Таблицы\\Загрузить", {"Сервис", "Таблицы", "Загрузить"}},
    };
    for (const SCase& c : cases) {
        Make(std::string(R"(<parameters menuitem=")") + c.menuitem + R"("/>)");
        Start();
        EXPECT_TRUE(MenuItem(c.path)) << c.menuitem;
        // The window outlives the schemes of this loop, so the check also requires that the
        // submenu from the first case disappeared when that scheme stopped.
        if (c.path.front() != "Параметры") {
            EXPECT_EQ(MenuItem({"Параметры"}), nullptr) << c.menuitem;
        }
        scheme->Stop();
    }
}

TEST_F(FileOpenNode, ASeparatorAShortcutAndASortedSubmenu)
{
    Make(R"(<parameters menuitem="Вид\Бета" menusep="true" hotkey="Ctrl+F5" sortmenu="true"/>)",
         true, {"a", "b"});
    // Two items of another node's making in the same submenu, out of order.
    FlowGui::CreateMenuItem(window->frame.get(), QStringLiteral("Вид\\Гамма"), false);
    // Both items are made before Start, so the node's separator and its own item are appended
    // after them.
    FlowGui::CreateMenuItem(window->frame.get(), QStringLiteral("Вид\\Альфа"), false);
    Start();
    TTBCustomItem* view = MenuItem({"Вид"});
    ASSERT_TRUE(view);
    TTBCustomItem* item = MenuItem({"Вид", "Бета"});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ShortCut(), QKeySequence(QStringLiteral("Ctrl+F5")));
    // The separator opens the item's group, which is sorted by itself.
    QStringList captions;
    for (int i = 0; i < view->Count(); ++i)
        captions << (view->Item(i)->IsSeparator() ? QStringLiteral("-") : view->Item(i)->Caption());
    // Before sorting the order is Гамма, Альфа, separator, Бета. Sorting within each group swaps
    // the first two and leaves Бета behind the line; one sort over the whole submenu would have
    // put it between them.
    EXPECT_EQ(captions, (QStringList{"Альфа", "Гамма", "-", "Бета"}));
    EXPECT_EQ(view->Item(2)->Caption(), QString());   // a plain line, no labelled section
    // The separator goes with the item; the other items stay.
    scheme->Stop();
    captions.clear();
    // The pointer to the submenu is used again after Stop, which relies on the test's own two
    // items keeping the submenu in place.
    for (int i = 0; i < view->Count(); ++i)
        captions << (view->Item(i)->IsSeparator() ? QStringLiteral("-") : view->Item(i)->Caption());
    EXPECT_EQ(captions, (QStringList{"Альфа", "Гамма"}));
}

TEST_F(FileOpenNode, ACaptionWithABackslashMovesTheItemOneWithoutRenamesIt)
{
    Make(R"(<parameters menuitem="Режим" type="checkbox"/>)", true, {"cap"});
    scheme->Wire("cap.out", "f.caption");
    Start();
    TTBCustomItem* item = MenuItem({"Параметры", "Режим"});
    ASSERT_TRUE(item);
    scheme->Source("cap").Send(new FlowCore::CStringPacket("Режим измерения"));
    // The caption handler runs on the user-interface thread, so the test has to pump events until
    // the new text shows.
    ASSERT_TRUE(scheme->PumpUntil([&] { return item->Caption() == "Режим измерения"; }));
    EXPECT_EQ(MenuItem({"Параметры", "Режим измерения"}), item);
    scheme->Source("cap").Send(new FlowCore::CStringPacket("Измерение\\Непрерывно"));
    // The same item object must turn up at the new path, because the node goes on using the
    // pointer it stored when the item was made.
    ASSERT_TRUE(scheme->PumpUntil([&] { return MenuItem({"Измерение", "Непрерывно"}) == item; }));
    // It still works where it went.
    Click(item);
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket true"});
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(FileOpenNode, AnUnwiredOutputDisablesTheItem)
{
    Make(R"(<parameters menuitem="Режим" type="checkbox"/>)", false);
    Start();
    TTBCustomItem* item = MenuItem({"Параметры", "Режим"});
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->Enabled());
    EXPECT_FALSE(item->Action()->isEnabled());
    // An unwired output is a normal state that disables the item; the node reports a failure only
    // when the link point itself is missing.
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(FileOpenNode, ActiveEnablesTheItemAndNodesOfOneGroupShareIt)
{
    // Built by hand because Make creates a single node named "f". The different value1 texts show
    // which node answered a click.
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeFileOpenDialog"});
    scheme->Node("a.f", "TNodeFileOpenDialog", R"(<parameters menuitem="Открыть" value1="a"/>)")
        .Node("b.f", "TNodeFileOpenDialog", R"(<parameters menuitem="Открыть" value1="b"/>)")
        .Node("acta", "TTestSource")
        .Node("actb", "TTestSource")
        .Node("out", "TTestSink")
        .Wire("acta.out", "a.f.active")
        .Wire("actb.out", "b.f.active")
        .Wire("a.f.filename", "out.in")
        .Wire("b.f.filename", "out.in");
    Start();
    auto* a = dynamic_cast<FlowGui::CToolWinController*>(scheme->Find("a.f"));
    auto* b = dynamic_cast<FlowGui::CToolWinController*>(scheme->Find("b.f"));
    ASSERT_TRUE(a && b);
    // With "active" wired, the default group is the name after its first dot, so "a.f" and "b.f"
    // both give "f" and meet in one window. Unwired, each would keep its full name as the group.
    EXPECT_EQ(a->GetGroupText(), "f");
    FlowGui::CPropertyToolWindow* shared = FlowGui::GetPropToolWin(a);
    ASSERT_TRUE(shared);
    EXPECT_EQ(FlowGui::GetPropToolWin(b), shared);
    EXPECT_EQ(FlowGui::GetControllerCount(shared), 2);
    TTBCustomItem* item = MenuItem({"Параметры", "Открыть"});
    ASSERT_TRUE(item);
    EXPECT_EQ(MenuItem({"Параметры"})->Count(), 1);
    // Both start inactive: the item waits.
    EXPECT_FALSE(item->Enabled());
    // A nonzero number activates the node. Now b is the one active controller and its output is
    // wired, which is what the shared item needs to be enabled.
    scheme->Source("actb").Send(nodetest::Number(1));
    ASSERT_TRUE(scheme->PumpUntil([&] { return item->Enabled(); }));
    Click(item);
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket b"});
    scheme->Source("actb").Send(nodetest::Number(0));
    ASSERT_TRUE(scheme->PumpUntil([&] { return !item->Enabled(); }));
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(FileOpenNode, TheFileNameIsSentOnceAtTheFirstStep)
{
    Make(R"(<parameters menuitem="Открыть" filter="Все|*.*" filename="/data/start.s2p"/>)");
    Start();
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket /data/start.s2p"});
    // Further steps send nothing more.
    Click(MenuItem({"Параметры", "Открыть"}));   // cancelled: unattended answer
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket /data/start.s2p"});
    // A new run sends it again.
    scheme->Stop();
    // Emptied so that the packet of the first run cannot pass for one of the second.
    scheme->Sink("out").Clear();
    // The start-up flag is raised only in Initialize, so a second packet shows that Start
    // initializes the node again without another Open.
    scheme->Start();
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(scheme->Packets("out"), Texts{"CStringPacket /data/start.s2p"});
}

// The output's queue full at the node's first step: the file name goes at a later step.
TEST_F(FileOpenNode, TheFileNameWaitsForRoomWhenTheQueueIsFullAtTheFirstStep)
{
    Make(R"(<parameters menuitem="Режим" filename="/data/start.s2p"/>)", true, {"blocker"});
    // Both flags keep their values between tests, so they are set before the scheme can run.
    TBlocker::s_release = false;
    TBlocker::s_entered = false;
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    ASSERT_TRUE(scheme->PumpUntil([] { return TBlocker::s_entered.load(); }));
    scheme->Sink("out").Hold();
    // While the processor is held, ten uses of the item fill the queue.
    TTBCustomItem* item = MenuItem({"Параметры", "Режим"});
    ASSERT_TRUE(item);
    // The item is clicked directly because the Click helper would call Settle while the processor
    // is still held. The queue takes each of these ten choices, so the pending slot is empty again
    // when the node's first step comes.
    for (int i = 0; i < 10; ++i)
        item->Click();
    // Released before Settle. The first step now puts the file name into the empty slot, the full
    // queue refuses it, and it stays there for a later step.
    TBlocker::s_release = true;
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(scheme->Sink("out").Count(), 0);
    scheme->Sink("out").Resume();
    // Ten clicks and the file name make 11. The name must come last, since it could enter the
    // queue only after the clicks.
    ASSERT_TRUE(scheme->WaitForPackets("out", 11));
    ASSERT_TRUE(scheme->Settle());
    const Texts got = scheme->Packets("out");
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got.back(), "CStringPacket /data/start.s2p");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// A choice refused by a full queue waits in the node and goes when there is room; a newer one
// replaces it.
TEST_F(FileOpenNode, AChoiceRefusedByAFullQueueIsSentLaterAndANewerOneReplacesIt)
{
    Make(R"(<parameters menuitem="Режим" type="checkbox"/>)");
    Start();
    scheme->Sink("out").Hold();
    TTBCustomItem* item = MenuItem({"Параметры", "Режим"});
    ASSERT_TRUE(item);
    // Ten fill the queue (true, false, ...); the eleventh (true) waits, the twelfth (false)
    // replaces it.
    for (int i = 0; i < 12; ++i)
        Click(item);
    scheme->Sink("out").Resume();
    ASSERT_TRUE(scheme->WaitForPackets("out", 11));
    ASSERT_TRUE(scheme->Settle());
    Texts expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(i % 2 == 0 ? "CStringPacket true" : "CStringPacket false");
    // Twelve clicks leave 11 packets. The tenth and the last are both "false", and that pair shows
    // that the eleventh choice, "true", was dropped from the slot.
    expected.push_back("CStringPacket false");
    EXPECT_EQ(scheme->Packets("out"), expected);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(FileOpenNode, ChoicesAndTheStartNameFromTwoThreadsAllArrive)
{
    // The item used on this thread while the processor offers what waits: every choice the
    // queue took arrives, the last one last.
    Make(R"(<parameters menuitem="Режим" type="checkbox" filename="/s"/>)");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    TTBCustomItem* item = MenuItem({"Параметры", "Режим"});
    ASSERT_TRUE(item);
    // The first click follows Start without settling, so it may meet the node's first step on the
    // other thread. Settling in each pass keeps the choices from piling up and replacing one
    // another.
    for (int i = 0; i < 40; ++i) {
        item->Click();
        scheme->Settle();
    }
    ASSERT_TRUE(scheme->Settle());
    const Texts got = scheme->Packets("out");
    // Forty clicks and the start name make 41. The name's position depends on the threads, so just
    // the count and the last packet are checked; after an even number of toggles the item is
    // unchecked, which sends "false".
    ASSERT_EQ(got.size(), 41u);
    EXPECT_EQ(got.back(), "CStringPacket false");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST(FileOpenNodeHeadless, WithoutAMainWindowThereIsNoItemButTheFileNameIsSent)
{
    // No window is made here, so the node finds no parent and skips CreateWindow, the one place
    // where it registers a controller. Process does not depend on the window and sends the name
    // all the same.
    NodeScheme scheme({"NodeFileOpenDialog"});
    scheme.Node("f", "TNodeFileOpenDialog",
                R"(<parameters menuitem="Открыть" filter="Все|*.*" filename="/data/x.s2p"/>)")
        .Node("out", "TTestSink")
        .Wire("f.filename", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Packets("out"), Texts{"CStringPacket /data/x.s2p"});
    EXPECT_FALSE(FlowGui::IsRegistered(
        dynamic_cast<FlowGui::CToolWinController*>(scheme.Find("f"))));
    EXPECT_EQ(scheme.Reports(), Texts{});
    scheme.Stop();
}

TEST(FileOpenNodeHeadless, AMissingMenuTextIsReported)
{
    NodeScheme scheme({"NodeFileOpenDialog"});
    scheme.Node("f", "TNodeFileOpenDialog", "<parameters/>");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
    // Initialize reports the empty text before it looks for a main window, so the report appears
    // here too. The unwired output adds none.
    EXPECT_EQ(scheme.Reports(), Texts{"MenuItem != \"\""});
    scheme.Stop();
}

} // namespace
