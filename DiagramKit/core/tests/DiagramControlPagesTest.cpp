// The diagram control's plug-ins: which property pages it creates and in which order, the
// updates it fans out to them, their items in the trace menu, and the filter factory the
// diagrams' traces use.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "FakePages.h"
#include "TestSupport/AssertCapture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// Runs real controls against a fake plug-in folder. The controls are locals of the tests and the
// loader is a member, so a control and its pages are gone before the loader that supplied them.
class DiagramControlPagesTest : public ::testing::Test {
protected:
    // The journal is static and shared by the test pages, so entries of an earlier test would
    // otherwise show up in this one. The count of live pages is not reset; it returns to zero when
    // each control is destroyed.
    void SetUp() override { TestPage::Journal().clear(); }

    std::unique_ptr<CDiagramControl> Make(const std::string& included = {},
                                          const std::string& excluded = {})
    {
        // Pages are looked up during construction, so plug-ins have to be added to the loader
        // before this call. The included and excluded lists work from the start as well.
        return std::make_unique<CDiagramControl>(800, 600, included, excluded, "", "",
                                                 loader.folder.path());
    }
    // Reads the names through the public index, so the result shows the order a host would see.
    static std::vector<std::string> PageNames(CDiagramControl& control)
    {
        std::vector<std::string> names;
        for (int i = 0; i < control.GetPropPageCount(); ++i)
            names.push_back(control.GetPropPage(static_cast<unsigned>(i))->GetName());
        return names;
    }

    FakePluginLoader loader;
};

TEST_F(DiagramControlPagesTest, ExcludedPagesAreNeverCreated)
{
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
    loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE("Main", ""));
    loader.Add("Sheet3.so", DIAGRAMKIT_FAKE_PAGE("Line", ""));
    // The expected pages are in display order, in which Main comes before Scale although its
    // library was added later.
    struct Case {
        const char* excluded;
        std::vector<std::string> pages;
    };
    // The test asks whether the page's name occurs in the list, ignoring case, and not the other
    // way round. "Mainline" therefore removes both Main and Line, while "Scal" does not contain
    // "Scale" and removes nothing.
    const Case cases[] = {
        {"", {"Main", "Scale", "Line"}},
        {"Scale", {"Main", "Line"}},
        {"sCALE;lINE", {"Main"}},
        // The name only has to be a part of the list.
        {"Mainline", {"Scale"}},
        {"Scal", {"Main", "Scale", "Line"}},
    };
    for (const Case& c : cases) {
        auto control = Make({}, c.excluded);
        EXPECT_EQ(PageNames(*control), c.pages) << c.excluded;
        // Checks the objects as well as the list: a page that was made and merely left out would
        // still be counted as alive.
        EXPECT_EQ(TestPage::Live(), static_cast<int>(c.pages.size())) << c.excluded;
        // Destroyed within the round, so that the next case counts its own pages only.
        control.reset();
        EXPECT_EQ(TestPage::Live(), 0);
    }
}

TEST_F(DiagramControlPagesTest, AFilterPageStaysOnlyWithItsFilterIncluded)
{
    // A page's second argument names the filter it belongs to. Averaging has its filter plug-in
    // here, Gating has none, and Main needs none.
    loader.Add("FltQ.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Averaging", "QUANTITY"));
    loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE("Gating", "GATE"));
    loader.Add("Sheet3.so", DIAGRAMKIT_FAKE_PAGE("Main", ""));
    struct Case {
        const char* included;
        std::vector<std::string> pages;
    };
    // A filter page needs both its filter plug-in and the filter's name in the list. "QUANT" fails
    // because the whole name must occur in the list, and an empty list leaves just the page
    // without a filter.
    const Case cases[] = {
        {"QUANTITY;GATE", {"Main", "Averaging"}}, // no filter plug-in named GATE
        {"x;quantity", {"Main", "Averaging"}},
        {"", {"Main"}},
        {"QUANT", {"Main"}},
    };
    for (const Case& c : cases) {
        // The loader outlives the rounds, and the control of the previous one has unloaded its
        // libraries by now, so the counts start again from zero.
        loader.loads.clear();
        loader.unloads.clear();
        auto control = Make(c.included);
        EXPECT_EQ(PageNames(*control), c.pages) << c.included;
        EXPECT_EQ(TestPage::Live(), static_cast<int>(c.pages.size())) << c.included;
        // Gating's page was made and handed back at once, so its library, loaded when it was
        // found, was unloaded with its only object.
        EXPECT_EQ(loader.loads["Sheet2.so"], 1);
        EXPECT_EQ(loader.unloads["Sheet2.so"], 1);
        // Main's page is still in use by the control, and its library must stay loaded for as long
        // as that page lives.
        EXPECT_EQ(loader.unloads["Sheet3.so"], 0);
    }
}

TEST_F(DiagramControlPagesTest, PagesFollowTheOrderTableThenTheFactoryOrder)
{
    // The table has 15 names, index 0 to 14, and an index past its end gives an empty name instead
    // of an error.
    EXPECT_EQ(PropPageName(0), "Arrangement");
    EXPECT_EQ(PropPageName(2), "Main");
    EXPECT_EQ(PropPageName(14), "Static trace");
    EXPECT_EQ(PropPageName(15), "");
    EXPECT_EQ(PropPageListSize, 15u);

    // Added out of table order, with two pages called Main and one in lower case; the types are
    // there to tell pages of the same name apart.
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Zeta", "", "1"));
    loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Main", "", "first"));
    loader.Add("Sheet3.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Static trace", "", "3"));
    loader.Add("Sheet4.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Main", "", "second"));
    loader.Add("Sheet5.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Arrangement", "", "5"));
    loader.Add("Sheet6.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Alpha", "", "6"));
    loader.Add("Sheet7.so", DIAGRAMKIT_FAKE_PAGE_TYPED("main", "", "7"));
    auto control = Make();
    // Each name of the table takes the first page that matches it exactly. Whatever is left
    // follows in the order of the factory: Zeta, the second Main, Alpha and the lower-case "main",
    // which does not match the table.
    EXPECT_EQ(PageNames(*control), (std::vector<std::string>{"Arrangement", "Main", "Static trace",
                                                             "Zeta", "Main", "Alpha", "main"}));
    EXPECT_EQ(control->GetPropPage(1)->GetType(), "first");
    EXPECT_EQ(control->GetPropPage(4)->GetType(), "second");
    // Seven pages use the indices 0 to 6; one past the last gives null, as does the menu list
    // below.
    EXPECT_EQ(control->GetPropPage(7), nullptr);
    // The menu list has the same pages in the same order, so an index means the same page in both.
    ASSERT_EQ(control->GetMenuPageCount(), 7);
    EXPECT_EQ(control->GetMenuPage(4)->GetName(), "Main");
    EXPECT_EQ(control->GetMenuPage(4)->GetType(), "second");
    EXPECT_EQ(control->GetMenuPage(7), nullptr);
}

TEST_F(DiagramControlPagesTest, UpdatesReachEveryPageStepByStep)
{
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
    loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE("Main", ""));
    auto control = Make();
    auto& journal = TestPage::Journal();
    using Calls = std::vector<std::string>;
    struct Case {
        EPPUpdate what;
        Calls calls;
    };
    // The kinds of update are nested: a new diagram also renews selection and contents, a new
    // selection also renews the contents. Each step reaches both pages before the next one begins,
    // so no page updates while another still holds the old diagram.
    const Case cases[] = {
        {ppuDiagram,
         {"Main SetDiagram", "Scale SetDiagram", "Main SetSelection", "Scale SetSelection",
          "Main Update", "Scale Update"}},
        {ppuSelection, {"Main SetSelection", "Scale SetSelection", "Main Update", "Scale Update"}},
        {ppuContents, {"Main Update", "Scale Update"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        control->UpdatePropPages(c.what);
        EXPECT_EQ(journal, c.calls) << c.what;
    }

    // Blocked updates are dropped, not kept for later.
    journal.clear();
    control->BlockPropPagesUpdate(true);
    control->UpdatePropPages(ppuDiagram);
    // Adds a second diagram while updates are blocked, which must leave no trace in the journal;
    // the event checks further down use it as diagram 1.
    control->NewDiagram();
    EXPECT_TRUE(journal.empty());
    control->BlockPropPagesUpdate(false);
    control->UpdatePropPages(ppuContents);
    // Just the calls of the last request appear, so lifting the block did not deliver the dropped
    // ones.
    EXPECT_EQ(journal, (Calls{"Main Update", "Scale Update"}));

    // The diagrams' events.
    journal.clear();
    control->Diagram(0)->OnSelected(control->Diagram(0));
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    // One selection hands the diagram to the page twice. The count fixes that number, so a change
    // in how often pages are told shows up here.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Main SetDiagram"), 2);
    ASSERT_NE(control->GetDiagram(0), nullptr);
    EXPECT_EQ(control->GetPropPage(0)->GetDiagram(), control->GetDiagram(0));
    EXPECT_EQ(control->GetPropPage(1)->GetDiagram(), control->GetDiagram(0));
    // Checked with the second diagram too, since a page left on diagram 0 would pass the checks
    // above.
    control->SetActiveDiagram(1);
    EXPECT_EQ(control->GetPropPage(1)->GetDiagram(), control->GetDiagram(1));
    EXPECT_NE(control->GetDiagram(1), control->GetDiagram(0));
    journal.clear();
    // A reselected trace sets off the selection steps and an updated trace the contents step
    // alone; the expected calls are taken from the table above.
    control->Diagram(1)->OnTraceReselect(control->Diagram(1));
    EXPECT_EQ(journal, cases[1].calls);
    journal.clear();
    control->Diagram(1)->OnTraceUpdated(control->Diagram(1));
    EXPECT_EQ(journal, cases[2].calls);
}

TEST_F(DiagramControlPagesTest, TheManualStyleLoadsPagesOnlyWhenNoneIsLoaded)
{
    // Excluding the only page gives a control with none loaded, the state in which the manual
    // style has something to do.
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
    auto control = Make({}, "Scale");
    ASSERT_EQ(control->GetPropPageCount(), 0);
    // Lifting the exclusion loads nothing by itself, and neither does the form style; the count
    // stays at 0 until the manual style is set.
    control->SetDiagramString("ExcludedPropPages", "");
    control->SetPropPagesStyle(ppsForm);
    EXPECT_EQ(control->GetPropPageCount(), 0);
    control->SetPropPagesStyle(ppsManualSet);
    EXPECT_EQ(control->GetPropPagesStyle(), ppsManualSet);
    EXPECT_EQ(control->GetPropPageCount(), 1);
    // With a page already loaded, neither setting the style again nor asking for the load directly
    // may add a second copy.
    control->SetPropPagesStyle(ppsManualSet);
    control->LoadPropPages();
    EXPECT_EQ(control->GetPropPageCount(), 1);
    EXPECT_EQ(TestPage::Live(), 1);
}

TEST_F(DiagramControlPagesTest, TheTraceMenuHoldsTheItemsOfTheTracePages)
{
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
    // The type of this page makes it a diagram page, so its item belongs to the diagram menu and
    // must be missing from the trace menu.
    loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Report", "", "Диаграмма"));
    auto control = Make();
    CDiagram* diagram = control->Diagram(0);
    std::vector<std::string> lines;
    MenuRecorder none(&lines);
    control->OnTraceMenuActivate(&none);
    EXPECT_TRUE(lines.empty()); // no trace selected

    // Gives the diagram a trace without a measurement, which is enough to have something to
    // select.
    ASSERT_NE(diagram->RememberTrace(nullptr, "M1"), nullptr);
    diagram->SelectTrace(0);
    // Carries out the selection at once, so that the menu built next already finds the trace.
    diagram->FlushSelection();
    ASSERT_NE(diagram->SelectedTrace(0), nullptr);
    MenuRecorder menu(&lines);
    control->OnTraceMenuActivate(&menu);
    EXPECT_EQ(lines, (std::vector<std::string>{"Scale item 7"}));

    AssertCapture asserts;
    // A null menu is reported by an assertion on SubMenu, and the call returns without using it.
    control->OnTraceMenuActivate(nullptr);
    EXPECT_EQ(asserts.Expressions(), (std::vector<std::string>{"SubMenu"}));
}

TEST_F(DiagramControlPagesTest, TheDiagramMenuIsTheCurrentDiagramsWithTheDiagramPages)
{
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
    loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE_TYPED("Report", "", "Диаграмма"));
    auto control = Make();
    // With two diagrams and the first made current, the checks show that the menu acts on the
    // current one and not on the newest.
    control->NewDiagram();
    control->SetActiveDiagram(0);
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    control->OnDiagramMenuActivate(&menu);
    EXPECT_TRUE(has(lines, "Report item 7"));
    EXPECT_FALSE(has(lines, "Scale item 7"));
    EXPECT_TRUE(has(lines, "С&войства... 0 #8"));
    // The menu's items act on the current diagram through the control.
    bool chosen = false;
    // The item may sit in any of the submenus, so they are tried in turn; once one has it, the
    // short circuit keeps the rest from choosing it again.
    for (auto& submenu : menu.m_subs)
        chosen = chosen || submenu->Choose("&Развернуть окно");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(control->GetStretchedDiagram(), 0);
    EXPECT_TRUE(menu.Choose("&Закрыть диаграмму"));
    // Closing the stretched diagram leaves one diagram and must end the stretched state too, or it
    // would refer to a diagram that is gone.
    EXPECT_EQ(control->GetDiagramCount(), 1);
    EXPECT_FALSE(control->IsStretched());

    // With the host showing the pages, the diagrams offer no properties item.
    control->SetPropPagesStyle(ppsManualSet);
    control->NewDiagram();
    // Diagram 0 existed before the style changed and diagram 1 was made after it; the properties
    // item has to be missing in both, while the pages' own items stay.
    for (unsigned d = 0; d < 2; ++d) {
        lines.clear();
        control->SetActiveDiagram(d);
        MenuRecorder manual(&lines);
        control->OnDiagramMenuActivate(&manual);
        EXPECT_FALSE(has(lines, "С&войства... 0 #8")) << d;
        EXPECT_TRUE(has(lines, "Report item 7")) << d;
    }

    AssertCapture asserts;
    control->OnDiagramMenuActivate(nullptr);
    EXPECT_EQ(asserts.Expressions(), (std::vector<std::string>{"SubMenu"}));
}

TEST_F(DiagramControlPagesTest, TracesFindTheControlsFilterFactory)
{
    loader.Add("FltQ.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
    loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
    auto control = Make();
    ASSERT_NE(control->GetFilterFactory(), nullptr);
    // Both plug-ins lie in one folder, yet each factory counts one, its own kind.
    EXPECT_EQ(control->GetFilterFactory()->Count(), 1);
    EXPECT_EQ(control->GetPropPageFactory()->Count(), 1);
    // The diagram made with the control and the one added later must share the control's factory,
    // not hold factories of their own.
    EXPECT_EQ(control->NewDiagram()->GetFilterFactory(), control->GetFilterFactory());
    EXPECT_EQ(control->Diagram(0)->GetFilterFactory(), control->GetFilterFactory());
    // The pages die with the control, and their libraries are unloaded.
    control.reset();
    EXPECT_EQ(TestPage::Live(), 0);
    // One unload each for the page's and the filter's library, so destroying the control leaves
    // neither loaded and releases neither twice.
    EXPECT_EQ(loader.unloads["Sheet1.so"], 1);
    EXPECT_EQ(loader.unloads["FltQ.so"], 1);
}

} // namespace
