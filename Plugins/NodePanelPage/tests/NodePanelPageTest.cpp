// The panel page node in a main window: pages, the panels menu, the profile, the window's
// docking, a scroller shared by two nodes, and other nodes' windows docked in its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/NodeWindows.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanComponents/OrbRollPanel.h"
#include "TestSupport/Drawn.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/QtTestApp.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;
using OrbComp::TOrbPageScroller;
using OrbComp::TOrbRollPanel;

// A node with a tool window of its own, docked in the dock its parameter "dock" names; it
// destroys the window at its Finalize and notes whether the window was still there.
class TDockedWindow : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TDockedWindow)
public:
    // Static, because the scheme makes the nodes through a factory and the tests read the totals
    // without holding a node. They carry over from one run to the next, so SetUp and the
    // finalising test set them back to zero.
    static inline int s_finalized = 0;
    // Counts the first Finalize calls that found the window already destroyed by something else.
    // The tests expect 0: a page that goes must not take a docked window with it.
    static inline int s_windowsLost = 0;

    // Covers a node that is destroyed without a Finalize. After a Finalize the QPointer is already
    // null, and deleting null does nothing.
    ~TDockedWindow() override { delete m_window.data(); }
    void Process() override {}
    // Null before Initialize and again once the window is destroyed, whoever destroyed it.
    QWidget* Window() const { return m_window; }

protected:
    int Register(PLCore::CXmlNode) override { return 0; }
    int Initialize(PLCore::CXmlNode parameters) override
    {
        // Opens the Finalize that belongs to this Initialize; a Finalize without it returns at
        // once and counts nothing.
        m_made = true;
        // Missing parameters or a missing "dock" both give an empty dock name rather than a
        // failure.
        const std::string dock = parameters ? parameters.GetAttribute("dock").value_or("") : "";
        FlowCore::TWinControl* handle = nullptr;
        // The window carries the node's own name, and the call hands it back through the handle
        // passed first.
        FlowCore::ExCreateToolWindow(handle, FlowCore::GetEnvironment()->GetParent(),
                                     Name().c_str(), dock.c_str(), "Окно", 0, false, nullptr);
        m_window = FlowGui::AsQt(handle);
        return 0;
    }
    int Finalize() override
    {
        // The finalising test calls DoFinalize on the node and then stops the scheme, which
        // finalises it again. This return keeps the second call out of both counters; otherwise
        // s_finalized would reach 4 instead of 2, and the window deleted by the first call would
        // be counted as lost.
        if (!m_made)
            return 0;
        m_made = false;
        ++s_finalized;
        // Has to be asked before the delete below, which clears the pointer and would make each
        // window look lost.
        if (!m_window)
            ++s_windowsLost;
        delete m_window.data();
        return 0;
    }

private:
    // A QPointer turns null when Qt destroys the widget, for instance as the child of a deleted
    // parent. That is how Finalize can tell a lost window from a living one, and why the deletes
    // here cannot hit a window twice.
    QPointer<QWidget> m_window;
    bool m_made = false;
};

// Holds one main window and the scheme that runs in it. A test builds the scheme with Make, adds
// nodes to the returned reference, then calls Start; the lookup helpers search the window's frame
// by object name at each call, so they follow what exists at that moment.
class PanelPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // the main window.
        QtTestApp();
        window = std::make_unique<nodetest::TestMainWindow>(900, 700);
        TDockedWindow::s_finalized = 0;
        TDockedWindow::s_windowsLost = 0;
    }
    void TearDown() override
    {
        // A test may have stopped the scheme itself or dropped it altogether, so both cases are
        // tested before Stop.
        if (scheme && scheme->Running())
            scheme->Stop();
        // The scheme goes before the window, because its nodes own windows that stand inside the
        // main window.
        scheme.reset();
        window.reset();
    }
    // Replaces the fixture's scheme and returns it so that Node calls can be chained.
    // TDockedWindow is registered whatever libraries are asked for, so a test can name it without
    // listing it.
    NodeScheme& Make(std::vector<std::string> libraries = {"NodePanelPage"})
    {
        scheme = std::make_unique<NodeScheme>(
            std::move(libraries),
            std::vector<nodetest::SNodeClass>{
                {"TDockedWindow", [] { return new TDockedWindow(); }}});
        return *scheme;
    }
    // A failed ASSERT here leaves this helper but not the test that called it, which is why the
    // tests check the pointers they look up before using them.
    void Start()
    {
        ASSERT_EQ(scheme->Open(), 0);
        // Shown before the scheme starts, so the nodes make their panels in a visible window. The
        // frequency bar test needs the other order too and therefore does not use this helper.
        window->frame->show();
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
        // Delivers the events still queued after the start, so that sizes and visibility are
        // settled when a test reads them.
        QApplication::processEvents();
    }
    // Null when the window holds no scroller, which is what the tests expect after a Stop.
    TOrbPageScroller* Scroller()
    {
        return dynamic_cast<TOrbPageScroller*>(
            FlowGui::FindWinControl(window->frame.get(), QStringLiteral("ToolWinPageScroller")));
    }
    // The panels by scroller index, or an empty list without a scroller. The pointers belong to
    // the current run: after a Stop and a new Start the list has to be fetched again.
    std::vector<TOrbRollPanel*> Panels()
    {
        std::vector<TOrbRollPanel*> panels;
        if (TOrbPageScroller* scroller = Scroller())
            for (int i = 0; i < scroller->GetRollPanelCount(); ++i)
                panels.push_back(scroller->GetRollPanel(i));
        return panels;
    }
    // The captions of the panels' toggle items in the view menu's panels submenu.
    QStringList PanelsMenu()
    {
        QStringList captions;
        FlowGui::TTBCustomItem* root = FlowGui::MainMenu()->Items();
        for (int i = 0; i < root->Count(); ++i) {
            if (root->Item(i)->Caption() != FlowGui::ViewMenuCaption())
                continue;
            FlowGui::TTBCustomItem* view = root->Item(i);
            // The last three items of the submenu are left out of the list. With two panels listed
            // the submenu has 5 items, and k takes 0 and 1; with exactly 3 items the result is
            // empty.
            for (int j = 0; j < view->Count(); ++j)
                if (view->Item(j)->Caption() == FlowGui::PanelsMenuCaption())
                    for (int k = 0; k < view->Item(j)->Count() - 3; ++k)
                        captions << view->Item(j)->Item(k)->Caption();
        }
        return captions;
    }
    // Null when nothing has that name or when the widget found is of another type. The panel
    // page's window is found under its node's name, such as "pp".
    FlowGui::TTBXToolWindow* ToolWindow(const char* name)
    {
        return dynamic_cast<FlowGui::TTBXToolWindow*>(
            FlowGui::FindWinControl(window->frame.get(), QString::fromLatin1(name)));
    }

    std::unique_ptr<nodetest::TestMainWindow> window;
    std::unique_ptr<NodeScheme> scheme;
};

TEST(PanelPageLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodePanelPage", "TNodePanelPage");
}

TEST(PanelPageHeadless, WithoutAMainWindowNothingIsMade)
{
    // A scheme of its own instead of the fixture's, since the fixture would make a main window.
    NodeScheme scheme({"NodePanelPage"});
    scheme.Node("pp", "TNodePanelPage", R"(<parameters><page name="Page1"/></parameters>)");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
    auto dom = PLCore::CXmlDom::Parse("<params/>");
    ASSERT_EQ(scheme.Find("pp")->DoSerialize(dom->DocumentElement(), nullptr), 0);
    EXPECT_TRUE(dom->DocumentElement().ChildElements("page").empty());
    EXPECT_EQ(scheme.Reports(), Texts{});
    scheme.Stop();
}

TEST_F(PanelPage, NoPageGivesAnEmptyAreaInItsToolWindow)
{
    Make().Node("pp", "TNodePanelPage", "<parameters/>");
    Start();
    FlowGui::TTBXToolWindow* tool = ToolWindow("pp");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->Caption(), QStringLiteral("Область панелей управления"));
    // No "dock" is given in the parameters, so this is the default place.
    EXPECT_EQ(tool->CurrentDock(), window->frame->DockRight());
    TOrbPageScroller* scroller = Scroller();
    ASSERT_TRUE(scroller);
    EXPECT_TRUE(tool->Client()->isAncestorOf(scroller));
    EXPECT_EQ(scroller->GetRollPanelCount(), 0);
    EXPECT_TRUE(scroller->isVisible());
    // The width is compared as well as visibility, since a scroller that shows could still leave
    // part of the area uncovered.
    EXPECT_EQ(scroller->width(), tool->Client()->width());
    EXPECT_EQ(scheme->Reports(), Texts{});
    // Gone with the run.
    scheme->Stop();
    EXPECT_EQ(Scroller(), nullptr);
    EXPECT_EQ(ToolWindow("pp"), nullptr);
}

TEST_F(PanelPage, ThreePagesWithoutOrderGetElevenToThirteenWithTheirDocks)
{
    Make().Node("s.pp", "TNodePanelPage", R"(<parameters singlepanels="true">)"
                                           R"(<page name="[scheme].Sweep" caption="Развёртка"/>)"
                                           R"(<page name="Markers"/>)"
                                           R"(<page caption="Калибровка" collapsed="false"/>)"
                                           R"(</parameters>)");
    Start();
    TOrbPageScroller* scroller = Scroller();
    ASSERT_TRUE(scroller);
    const std::vector<TOrbRollPanel*> panels = Panels();
    ASSERT_EQ(panels.size(), 3u);
    // The second page has a name but no caption and gets the default one; the third has a caption
    // but no name and still gets its panel.
    const char* captions[] = {"Развёртка", "Параметры", "Калибровка"};
    for (int i = 0; i < 3; ++i) {
        // With no "order" in the scheme the index is 11 + i, so 11, 12 and 13 for the three pages.
        EXPECT_EQ(scroller->GetRollPanelOrderIndex(i), 11 + i) << i;
        EXPECT_EQ(panels[i]->GetCaption(), captions[i]) << i;
        EXPECT_TRUE(panels[i]->Single()) << i;
        // Made while the main window shows: shown as well.
        EXPECT_TRUE(panels[i]->isVisible()) << i;
    }
    // The docks, named after tag substitution, stand in their panels.
    auto* sweep = dynamic_cast<FlowGui::TTBXDock*>(
        FlowGui::FindWinControl(window->frame.get(), QStringLiteral("s___Sweep")));
    // The page's name "[scheme].Sweep" in the node "s.pp" becomes the object name "s___Sweep", so
    // a lookup under the name as written in the parameters would not find this dock.
    ASSERT_TRUE(sweep);
    EXPECT_TRUE(panels[0]->Body()->isAncestorOf(sweep));
    auto* markers = dynamic_cast<FlowGui::TTBXDock*>(
        FlowGui::FindWinControl(window->frame.get(), QStringLiteral("Markers")));
    ASSERT_TRUE(markers);
    EXPECT_TRUE(panels[1]->Body()->isAncestorOf(markers));
    // The scheme's pages are read like a profile at the start: collapsed unless they say not.
    EXPECT_TRUE(panels[0]->Collapsed());
    EXPECT_TRUE(panels[1]->Collapsed());
    EXPECT_FALSE(panels[2]->Collapsed());
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(PanelPage, APageOutsideTheMenuIsNotListedAndVisibleSetsTheDefaultBit)
{
    Make().Node("pp", "TNodePanelPage", R"(<parameters>)"
                                         R"(<page caption="Первая"/>)"
                                         R"(<page caption="Скрытая" reg_menu="false" visible="true"/>)"
                                         R"(<page caption="Вторая" visible="false"/>)"
                                         R"(</parameters>)");
    Start();
    // Two captions for three pages, as the second has reg_menu="false". The menu does not follow
    // the page order here: the third page's item stands before the first's.
    EXPECT_EQ(PanelsMenu(), (QStringList{"Вторая", "Первая"}));
    const std::vector<TOrbRollPanel*> panels = Panels();
    ASSERT_EQ(panels.size(), 3u);
    // Bit 0 of the panel's "tag" is the default visibility, and the mask ignores the other bits.
    // The first page has no "visible" and gets 1, the third says "false" and gets 0.
    EXPECT_EQ(panels[0]->property("tag").toInt() & 1, 1);
    EXPECT_EQ(panels[1]->property("tag").toInt() & 1, 0);   // not read without the menu
    EXPECT_EQ(panels[2]->property("tag").toInt() & 1, 0);
    // The menu items go with the run.
    scheme->Stop();
    EXPECT_EQ(PanelsMenu(), QStringList{});
}

TEST_F(PanelPage, TheProfileKeepsCollapsedHiddenAndOrder)
{
    Make().Node("pp", "TNodePanelPage", R"(<parameters>)"
                                         R"(<page caption="A" collapsed="false"/>)"
                                         R"(<page caption="B" collapsed="false"/>)"
                                         R"(<page caption="C" collapsed="false"/>)"
                                         R"(</parameters>)");
    Start();
    std::vector<TOrbRollPanel*> panels = Panels();
    ASSERT_EQ(panels.size(), 3u);
    // One change per panel: the second is collapsed, the third hidden, the first gets order 20. A
    // state saved to the wrong page element would therefore show up below. All three start open,
    // so the collapse is a real difference.
    panels[1]->SetCollapsed(true);
    panels[2]->hide();
    Scroller()->SetRollPanelOrderIndex(0, 20);
    auto dom = PLCore::CXmlDom::Parse("<params/>");
    PLCore::CXmlNode saved = dom->DocumentElement();
    ASSERT_EQ(scheme->Find("pp")->DoSerialize(saved, nullptr), 0);
    const std::vector<PLCore::CXmlNode> pages = saved.ChildElements("page");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].GetAttribute("order"), "20");
    EXPECT_EQ(pages[1].GetAttribute("collapsed"), "true");
    EXPECT_EQ(pages[2].GetAttribute("visible"), "false");

    // A new run starts as the scheme says, the profile brings the states back.
    scheme->Stop();
    // The same scheme starts a second time without another Open. The panels of the first run are
    // gone by then, hence the new list below.
    scheme->Start();
    ASSERT_TRUE(scheme->Settle());
    panels = Panels();
    ASSERT_EQ(panels.size(), 3u);
    // These two checks prove that the restart alone does not bring the states back, so what is
    // found after DoDeserialize comes from the profile.
    EXPECT_FALSE(panels[1]->Collapsed());
    // isHidden tells whether the panel itself was hidden, while isVisible would also depend on the
    // widgets around it.
    EXPECT_FALSE(panels[2]->isHidden());
    ASSERT_EQ(scheme->Find("pp")->DoDeserialize(saved, "params"), 0);
    EXPECT_FALSE(panels[0]->Collapsed());
    EXPECT_TRUE(panels[1]->Collapsed());
    EXPECT_TRUE(panels[2]->isHidden());
    EXPECT_FALSE(panels[0]->isHidden());
    EXPECT_EQ(Scroller()->GetRollPanelOrderIndex(0), 20);
    // This panel's order was never changed, so the profile saved and restored 11 + 1 = 12.
    EXPECT_EQ(Scroller()->GetRollPanelOrderIndex(1), 12);

    // An element without "collapsed" collapses its panel; one without "order" gives 11 + i;
    // extra elements and other sections are ignored.
    auto other = PLCore::CXmlDom::Parse(
        R"(<params><page visible="true"/><page/><page/><page collapsed="false"/></params>)");
    // A foreign section name returns 0 and changes nothing. Had it been read, the first element,
    // which has no "collapsed", would have collapsed the first panel.
    ASSERT_EQ(scheme->Find("pp")->DoDeserialize(other->DocumentElement(), "other"), 0);
    EXPECT_FALSE(panels[0]->Collapsed());
    // With a null section name the same element is applied.
    ASSERT_EQ(scheme->Find("pp")->DoDeserialize(other->DocumentElement(), nullptr), 0);
    EXPECT_TRUE(panels[0]->Collapsed());
    // The first panel stood at 20 from the earlier profile. Its element has no "order", so it
    // falls back to 11 + 0 rather than keeping the old value.
    EXPECT_EQ(Scroller()->GetRollPanelOrderIndex(0), 11);
    // The third panel was hidden until now; its element has no "visible", and that counts as
    // shown. The fourth element has no panel to go with and has no effect.
    EXPECT_FALSE(panels[2]->isHidden());
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(PanelPage, TheWindowDocksOnlyAtTheSidesAndFloatsOnlyWhenAllowed)
{
    // One row per set of parameters with what the tool window must report. The first row gives the
    // defaults, with a width of 264; in the second "300.7" loses its fraction and becomes 300.
    struct SCase {
        const char* parameters;
        FlowGui::TTBDragHandleStyle handle;
        FlowGui::TTBDockMode mode;
        int width;
    } cases[] = {
        {R"(<parameters/>)", FlowGui::TTBDragHandleStyle::dhSingle,
         FlowGui::TTBDockMode::dmCanFloat, 264},
        {R"(<parameters canfloat="false" width="300.7" height="500" dock="DockLeft"/>)",
         FlowGui::TTBDragHandleStyle::dhNone, FlowGui::TTBDockMode::dmCannotFloatOrChangeDocks,
         300},
    };
    for (const SCase& c : cases) {
        Make().Node("pp", "TNodePanelPage", c.parameters);
        Start();
        FlowGui::TTBXToolWindow* tool = ToolWindow("pp");
        ASSERT_TRUE(tool) << c.parameters;
        EXPECT_EQ(tool->DragHandleStyle(), c.handle) << c.parameters;
        EXPECT_EQ(tool->DockMode(), c.mode) << c.parameters;
        EXPECT_EQ(tool->ClientAreaWidth(), c.width) << c.parameters;
        EXPECT_EQ(tool->MinClientWidth(), c.width) << c.parameters;
        // Lower and upper bound are both the configured width, so the client area has one possible
        // width.
        EXPECT_EQ(tool->MaxClientWidth(), c.width) << c.parameters;
        EXPECT_TRUE(tool->Stretch()) << c.parameters;
        EXPECT_FALSE(tool->DockableTo(FlowGui::TTBDockPosition::dpTop)) << c.parameters;
        EXPECT_FALSE(tool->DockableTo(FlowGui::TTBDockPosition::dpBottom)) << c.parameters;
        EXPECT_TRUE(tool->DockableTo(FlowGui::TTBDockPosition::dpLeft)) << c.parameters;
        // A wider width asked for later stays at the bound.
        tool->SetClientAreaWidth(c.width + 100);
        // In the first row 364 is asked for and 264 stays; in the second 400 is asked for and 300
        // stays.
        EXPECT_EQ(tool->ClientAreaWidth(), c.width) << c.parameters;
        // Fixed: it neither floats nor leaves its dock.
        tool->SetFloating(true);
        // The same request has to succeed in the first row and be ignored in the second, so the
        // expected value is taken from the row's dock mode.
        EXPECT_EQ(tool->Floating(), c.mode == FlowGui::TTBDockMode::dmCanFloat) << c.parameters;
        scheme->Stop();
    }
}

TEST_F(PanelPage, ASecondNodeAddsItsPagesToTheSameScroller)
{
    Make()
        .Node("a", "TNodePanelPage", R"(<parameters><page caption="A1"/><page caption="A2"/></parameters>)")
        .Node("b", "TNodePanelPage", R"(<parameters><page caption="B1" order="5"/></parameters>)");
    Start();
    TOrbPageScroller* scroller = Scroller();
    ASSERT_TRUE(scroller);
    ASSERT_EQ(scroller->GetRollPanelCount(), 3);
    // The index follows the order of adding and not the order value: B1 is third although its 5 is
    // below the 11 and 12 of A1 and A2.
    EXPECT_EQ(scroller->GetRollPanel(2)->GetCaption(), "B1");
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(2), 5);
    // The scroller stands in the first node's tool window, and the second node's page joins it
    // there.
    EXPECT_TRUE(ToolWindow("a")->Client()->isAncestorOf(scroller));
    // Only one scroller in the main window.
    int scrollers = 0;
    for (QWidget* child : window->frame->findChildren<QWidget*>())
        if (child->objectName() == QStringLiteral("ToolWinPageScroller"))
            ++scrollers;
    EXPECT_EQ(scrollers, 1);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// Another node's tool window docked in a page, the scroller shared by two panel-page nodes:
// whichever order the nodes are finalised in, each window and the scroller are destroyed once,
// by their owners, and a node's panels stay while it runs.
TEST_F(PanelPage, FinalisingInEitherOrderLeavesOtherNodesWindowsToThem)
{
    // Both page nodes first, in either order; windows and pages in turn; then both windows first.
    // The first two rows are the hard ones, where a page goes while another node's window is still
    // docked in it.
    const std::vector<std::vector<std::string>> orders = {
        {"a", "b", "wa", "wb"}, {"b", "a", "wb", "wa"}, {"wa", "a", "wb", "b"},
        {"wb", "wa", "b", "a"}};
    for (const std::vector<std::string>& order : orders) {
        const std::string label = order[0] + order[1] + order[2] + order[3];
        Make()
            .Node("a", "TNodePanelPage",
                  R"(<parameters><page caption="A" name="PageA" collapsed="false"/></parameters>)")
            .Node("b", "TNodePanelPage",
                  R"(<parameters><page caption="B" name="PageB" collapsed="false"/></parameters>)")
            .Node("wa", "TDockedWindow", R"(<parameters dock="PageA"/>)")
            .Node("wb", "TDockedWindow", R"(<parameters dock="PageB"/>)");
        // Zeroed for each round, as the expectation below is 2 finalised nodes per order and not a
        // running total.
        TDockedWindow::s_finalized = 0;
        TDockedWindow::s_windowsLost = 0;
        Start();
        auto* wa = dynamic_cast<TDockedWindow*>(scheme->Find("wa"));
        auto* wb = dynamic_cast<TDockedWindow*>(scheme->Find("wb"));
        ASSERT_TRUE(wa && wb);
        ASSERT_TRUE(wa->Window() && wb->Window());
        EXPECT_EQ(wa->Window()->parentWidget(),
                  FlowGui::FindWinControl(window->frame.get(), QStringLiteral("PageA")));
        // A QPointer, so that the destruction of the scroller can be seen after the loop without
        // touching a dead object.
        QPointer<TOrbPageScroller> scroller = Scroller();
        ASSERT_TRUE(scroller);

        // The panel-page nodes still running; the docked windows' nodes are not in it. For the
        // order wa, a, wb, b it is {a, b} after wa, {b} after a and after wb, and empty after b,
        // when the checks on the scroller are skipped.
        std::vector<std::string> left = {"a", "b"};
        for (const std::string& name : order) {
            // Finalises a single node while the others go on running, which a Stop of the scheme
            // could not do in a chosen order.
            ASSERT_EQ(scheme->Find(name)->DoFinalize(), 0) << label;
            // For "wa" and "wb" nothing matches and the list stays as it is.
            left.erase(std::remove(left.begin(), left.end(), name), left.end());
            // While a panel-page node runs, its page is in the scroller.
            if (!left.empty()) {
                ASSERT_TRUE(scroller) << label << " after " << name;
                ASSERT_EQ(scroller->GetRollPanelCount(), static_cast<int>(left.size())) << label;
                // Panel 0 belongs to the first remaining node: "A" while a runs, "B" once a has
                // gone.
                EXPECT_EQ(scroller->GetRollPanel(0)->GetCaption(),
                          left.front() == "a" ? "A" : "B") << label;
            }
            // A window whose page went is out of sight but still its node's.
            if (name == "a" && wa->Window()) {
                // Reached in the first two orders; in the other two wa has already deleted its
                // window. The window must have moved to the main frame, because Qt deletes the
                // children of a widget along with it.
                EXPECT_FALSE(wa->Window()->isVisible()) << label;
                EXPECT_EQ(wa->Window()->parentWidget(), window->frame.get()) << label;
            }
        }
        EXPECT_FALSE(scroller) << label;
        EXPECT_EQ(TDockedWindow::s_finalized, 2) << label;
        EXPECT_EQ(TDockedWindow::s_windowsLost, 0) << label;
        scheme->Stop();   // finalises all of them once more: nothing is left to go
        // Still 2, because m_made was cleared by the first Finalize of each node.
        EXPECT_EQ(TDockedWindow::s_finalized, 2) << label;
        EXPECT_EQ(scheme->Reports(), Texts{}) << label;
        // Make builds the new scheme before its assignment destroys the old one. Dropping the old
        // one here keeps two schemes from existing at once in the same window.
        scheme.reset();
    }
}

TEST_F(PanelPage, ADockedWindowTakesTheWidthOfItsPage)
{
    Make()
        .Node("pp", "TNodePanelPage",
              R"(<parameters width="300"><page name="Page1" collapsed="false"/></parameters>)")
        .Node("w", "TDockedWindow", R"(<parameters dock="Page1"/>)");
    Start();
    auto* docked = dynamic_cast<FlowGui::TTBXToolWindow*>(
        dynamic_cast<TDockedWindow*>(scheme->Find("w"))->Window());
    ASSERT_TRUE(docked);
    FlowGui::TTBXToolWindow* tool = ToolWindow("pp");
    ASSERT_TRUE(tool);
    auto* dock = FlowGui::FindWinControl(window->frame.get(), QStringLiteral("Page1"));
    ASSERT_TRUE(dock);
    // The area's resize handler fits the windows of its pages to them.
    tool->OnResize(tool);
    // Lets the layout changes caused by the resize handler take effect before the sizes are
    // compared.
    QApplication::processEvents();
    EXPECT_EQ(docked->width(), dock->width());
    // Keeps the equality above from passing on two collapsed widths; the area itself is 300 wide.
    EXPECT_GT(dock->width(), 200);
    // The page is as tall as the window in it.
    EXPECT_GE(dock->height(), docked->geometry().bottom());
}

// The frequency bar's client area: whether each of its controls shows, and whether something
// is drawn where a shown one stands.
struct SBarState {
    // Keyed by object name, so two runs compare equal whatever order the children come in.
    // Children that share a name share one entry, and the last one read sets it.
    std::map<std::string, bool> visible;
    // Names of the controls that report themselves visible but have nothing drawn in their
    // rectangle.
    std::vector<std::string> notDrawn;
};

// A frequency bar docked in an open page; the scheme starts before or after the main window
// shows (the program opens schemes from its menu once it shows).
TEST_F(PanelPage, AFrequencyBarInAPageShowsTheSameWhetherStartedBeforeOrAfterTheMainWindow)
{
    // Runs the whole scheme once and returns what the bar showed. It returns a value, so it uses
    // EXPECT and ADD_FAILURE: a fatal ASSERT returns without one and would not compile here.
    auto run = [this](bool showFirst) {
        // Scheme before window, as in TearDown. Both runs get a new window, so the second cannot
        // inherit anything from the first.
        scheme.reset();
        window.reset(); // its environment goes with it
        window = std::make_unique<nodetest::TestMainWindow>(900, 700);
        Make({"NodePanelPage", "NodeFreq"})
            .Node("pp", "TNodePanelPage",
                  R"(<parameters><page name="PageFreq" collapsed="false"/></parameters>)")
            .Node("f", "TNodeFreq", R"(<parameters dock="PageFreq"/>)")
            .Node("ans", "TTestSource")
            .Node("cmd", "TTestSink")
            .Wire("ans.out", "f.command")
            .Wire("f.command", "cmd.in", 100);
        SBarState state;
        EXPECT_EQ(scheme->Open(), 0);
        if (showFirst)
            window->frame->show();
        scheme->Start();
        EXPECT_TRUE(scheme->Settle());
        if (!showFirst)
            window->frame->show();
        QApplication::processEvents();
        auto* page = FlowGui::FindWinControl(window->frame.get(), QStringLiteral("PageFreq"));
        auto* dock = dynamic_cast<FlowGui::TTBXDock*>(page);
        // The size is checked before front() is used below, which needs at least one window.
        if (!dock || dock->Windows().size() != 1) {
            ADD_FAILURE() << "no frequency bar in the page";
            return state;
        }
        auto* bar = dynamic_cast<FlowGui::TTBXToolWindow*>(dock->Windows().front());
        if (!bar || !bar->isVisible()) {
            ADD_FAILURE() << "the frequency bar does not show";
            return state;
        }
        QWidget* client = bar->Client();
        // Renders the client area with its children into an image, whose pixels can then be read.
        const QImage picture = client->grab().toImage();
        const QRgb background = client->palette().color(QPalette::Window).rgb();
        // Direct children only: their geometry is in the client's coordinates and so matches the
        // picture. A deeper child's rectangle would be relative to its own parent.
        for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const std::string name = child->objectName().toStdString();
            state.visible[name] = child->isVisible();
            if (!child->isVisible())
                continue;
            if (!DrawnIn(picture, child->geometry(), background))
                state.notDrawn.push_back(name);
        }
        // The early returns above skip this Stop; the scheme is then dropped by the next run or
        // stopped by TearDown.
        scheme->Stop();
        return state;
    };
    const SBarState before = run(false);
    const SBarState after = run(true);
    // The range, centre, span and points edits with their labels at least.
    int shown = 0;
    for (const auto& [name, visible] : before.visible)
        shown += visible ? 1 : 0;
    EXPECT_GE(shown, 10);
    // The count comes first because at() throws for a missing name.
    EXPECT_TRUE(before.visible.count("edtStart") && before.visible.at("edtStart"));
    // Compares the whole maps, so a control that exists in just one of the runs fails as well as
    // one whose visibility differs.
    EXPECT_EQ(after.visible, before.visible);
    EXPECT_EQ(after.notDrawn, std::vector<std::string>{});
    EXPECT_EQ(before.notDrawn, std::vector<std::string>{});
}

} // namespace
