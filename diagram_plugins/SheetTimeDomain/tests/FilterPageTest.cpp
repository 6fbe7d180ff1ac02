// What the filter pages share: the one state of a selection, its check box and menu item, and
// finding a page's filter on a trace with its report of a missing filter.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "DiagramKitTestSupport/TraceStub.h"
#include "FilterPage.h"
#include "FltTimeDomain.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/ScriptedUi.h"

namespace {

using DiagramKit::CFltTimeDomain;
using FilterPage::CFilterLookup;
using FilterPage::CSelectionState;

// The state is folded from one Add call per filter, so the cases put the differing filter first,
// second and last. With true, true, false the state is still fsOn after two calls and becomes
// fsMixed at the third. A selection with no filter reads the same as one whose filters are off.
TEST(FilterPageState, OneStateForTheSelection)
{
    struct Case {
        const char* name;
        std::vector<bool> enabled;
        int state;
    };
    const Case cases[] = {
        {"no filter", {}, FilterPage::fsOff},
        {"one on", {true}, FilterPage::fsOn},
        {"one off", {false}, FilterPage::fsOff},
        {"all on", {true, true, true}, FilterPage::fsOn},
        {"all off", {false, false}, FilterPage::fsOff},
        {"on then off", {true, false}, FilterPage::fsMixed},
        {"off then on", {false, true}, FilterPage::fsMixed},
        {"differs last", {true, true, false}, FilterPage::fsMixed},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because Add accumulates and a leftover value would turn the
        // next case mixed.
        CSelectionState state;
        for (bool e : c.enabled)
            state.Add(e);
        EXPECT_EQ(state.State(), c.state) << c.name;
    }
}

// Qt steps a three-state box from clear to partly checked to ticked. The clicks prove that a box
// set by ShowState skips the middle step, so a user can leave the mixed state but never choose it.
TEST(FilterPageState, PartlyCheckedBoxTicksOnClickAndAClearBoxNeverTurnsPartly)
{
    // Comes before the box is built, since Qt widgets need an existing application object.
    QtTestApp();
    QCheckBox box("Включена");
    box.show();
    FilterPage::ShowState(&box, FilterPage::fsMixed);
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_EQ(FilterPage::StateOfBox(&box), FilterPage::fsOn);

    FilterPage::ShowState(&box, FilterPage::fsOff);
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(box.checkState(), Qt::Checked) << "a clear box ticks, it does not turn partly checked";
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(FilterPage::StateOfBox(&box), FilterPage::fsOff);

    FilterPage::ShowState(&box, FilterPage::fsOn);
    EXPECT_EQ(box.checkState(), Qt::Checked);
}

// MenuState takes the tick the item showed before it was chosen and returns the state to apply,
// which is the opposite. Mixed shows no tick, so choosing the item gives fsOn; a ticked item gives
// fsOff.
TEST(FilterPageState, MenuItemShowsNoTickForAMixedSelectionAndSwitchesItOn)
{
    EXPECT_TRUE(FilterPage::MenuTicked(FilterPage::fsOn));
    EXPECT_FALSE(FilterPage::MenuTicked(FilterPage::fsOff));
    EXPECT_FALSE(FilterPage::MenuTicked(FilterPage::fsMixed));
    EXPECT_EQ(FilterPage::MenuState(FilterPage::MenuTicked(FilterPage::fsMixed)), FilterPage::fsOn);
    EXPECT_EQ(FilterPage::MenuState(FilterPage::MenuTicked(FilterPage::fsOn)), FilterPage::fsOff);
}

// A trace with a list of filters.
class FilterTrace : public DiagramKitTest::TraceStub {
public:
    FilterTrace() : TraceStub("trace", &m_journal) {}
    unsigned GetFilterCount() override { return static_cast<unsigned>(filters.size()); }
    DiagramKit::CFilter* GetFilter(unsigned i) override
    {
        return i < filters.size() ? filters[i] : nullptr;
    }
    // Borrowed pointers: the tests put fixture members here, which outlive the traces made in a
    // test body.
    std::vector<DiagramKit::CFilter*> filters;

private:
    DiagramKitTest::Journal m_journal;
};

// GoogleTest builds a new fixture for each test, so the lookup starts with no trace remembered as
// reported.
class FilterLookup : public ::testing::Test {
protected:
    ScriptedUi ui;
    // The report of a missing filter, as the user reads it.
    int Reports() const { return ui.Asserts(kMissing); }
    static constexpr const char* kMissing = "Filter\r\n(Не найден экземпляр фильтра TIME_DOMAIN)";
    CFilterLookup<CFltTimeDomain> lookup{"TIME_DOMAIN", "SheetTimeDomain.cpp",
                                         "CPropPageFltTimeDomain::FindFilter"};
    CFltTimeDomain first, last;
    DiagramKit::CDynamicFilter other;
};

// The first list holds two filters of the class, at 0 and 2, with another kind between and after
// them. Neither stopping at the first match nor taking the final entry would give the expected
// one.
TEST_F(FilterLookup, TakesTheLastFilterOfTheClass)
{
    FilterTrace trace;
    trace.filters = {&first, &other, &last, &other};
    EXPECT_EQ(lookup.Find(&trace), &last);
    trace.filters = {&other, &first};
    EXPECT_EQ(lookup.Find(&trace), &first);
    EXPECT_TRUE(ui.Texts().empty());
}

// The expected count runs 1 for a, 2 for b, 3 after a gets its filter back and loses it, 4 and 5
// for b after each change of diagram.
TEST_F(FilterLookup, MissingFilterIsReportedOncePerTraceAndGivesNull)
{
    FilterTrace a, b;
    a.filters = {&other};
    EXPECT_EQ(lookup.Find(&a), nullptr);
    EXPECT_EQ(lookup.Find(&a), nullptr);
    EXPECT_EQ(lookup.Find(&b), nullptr);
    EXPECT_EQ(Reports(), 2) << "one report for each trace";
    ASSERT_EQ(ui.Texts().size(), 2u);
    EXPECT_NE(ui.Texts()[0].find("CPropPageFltTimeDomain::FindFilter"), std::string::npos)
        << ui.Texts()[0];
    EXPECT_NE(ui.Texts()[0].find("SheetTimeDomain.cpp"), std::string::npos) << ui.Texts()[0];

    // Once the trace has the filter again, a later loss is reported again.
    a.filters = {&first};
    EXPECT_EQ(lookup.Find(&a), &first);
    a.filters = {};
    EXPECT_EQ(lookup.Find(&a), nullptr);
    EXPECT_EQ(Reports(), 3);
    // The same diagram again changes nothing; another one reports every trace again.
    int diagrams[2];
    // These pointers address plain ints and serve only as two distinct identities, so SetDiagram
    // may compare them but must not call through them.
    lookup.SetDiagram(reinterpret_cast<DiagramKit::DiagramInterface*>(&diagrams[0]));
    EXPECT_EQ(lookup.Find(&b), nullptr);
    EXPECT_EQ(Reports(), 4);
    lookup.SetDiagram(reinterpret_cast<DiagramKit::DiagramInterface*>(&diagrams[0]));
    EXPECT_EQ(lookup.Find(&b), nullptr);
    EXPECT_EQ(Reports(), 4);
    lookup.SetDiagram(reinterpret_cast<DiagramKit::DiagramInterface*>(&diagrams[1]));
    EXPECT_EQ(lookup.Find(&b), nullptr);
    EXPECT_EQ(Reports(), 5);
    // No trace is not a trace lacking its filter: the result is null and the count stays at 5.
    EXPECT_EQ(lookup.Find(nullptr), nullptr);
    EXPECT_EQ(Reports(), 5);
}

TEST_F(FilterLookup, BlockedFlagIsTheFiltersOwn)
{
    // Null counts as not blocked, so the null result of a failed Find can be passed straight in.
    EXPECT_FALSE(FilterPage::IsBlocked(nullptr));
    EXPECT_FALSE(FilterPage::IsBlocked(&first));
    first.m_blocked = true;
    EXPECT_TRUE(FilterPage::IsBlocked(&first));
}

} // namespace
