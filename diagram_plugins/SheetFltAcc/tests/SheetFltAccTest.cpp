// The accumulation page on real channels and traces with the real accumulation filter: the
// split button's drop-down, the reset button and the submenu over the selections of the
// page's cases, and what a choice writes to the filters.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "FilterPagesArea.h"
#include "FltQuantity.h"
#include "SheetFltAcc.h"

namespace {

using DiagramKit::CFltAccumulation;
using DiagramKit::CTrace;
using FilterPagesTest::FilterOf;
using FilterPagesTest::PagesArea;
using SheetFltAcc::CSheetFltAcc;

CFltAccumulation* Acc(CTrace* trace)
{
    return FilterOf<CFltAccumulation>(trace);
}

// One channel with the page under test. The page pointer can be null, so the tests assert it
// before use.
struct Area : PagesArea {
    Area() : PagesArea("QUANTITY|ACCUMULATION", "Accumulation"), page(PageAs<CSheetFltAcc>())
    {
        channel = AddChannel("A", "dBm");
    }
    // Traces of the channel, each with its filter's state and mode, all selected.
    void Traces(const std::vector<std::pair<bool, int>>& filters)
    {
        // Mode first, then state, so that no filter is on in a mode the test did not ask for.
        for (auto [on, mode] : filters) {
            CTrace* t = AddTrace(channel);
            Acc(t)->SetMode(static_cast<PLCore::eAccMode>(mode));
            Acc(t)->SetEnabled(on, false);
            traces.push_back(t);
        }
        // Rows count from 0, so this selects the right traces only if the list was empty before
        // the call.
        std::vector<int> rows;
        for (std::size_t i = 0; i < filters.size(); ++i)
            rows.push_back(static_cast<int>(i));
        // A failed assertion here leaves this helper only; the calling test runs on.
        ASSERT_TRUE(Select(rows));
    }
    // The drop-down's lines: caption, " *" when ticked, " disabled".
    std::vector<std::string> DropDown()
    {
        std::vector<std::string> out;
        for (QAction* item : page->ModeMenu()->actions())
            out.push_back(item->isSeparator()
                              ? "-"
                              : item->text().toStdString() + (item->isChecked() ? " *" : "") +
                                    (item->isEnabled() ? "" : " disabled"));
        return out;
    }
    // The drop-down's item chosen as a click in the open menu does.
    void Drop(const char* caption)
    {
        for (QAction* item : page->ModeMenu()->actions())
            if (item->text() == caption) {
                // Toggles the checkable item and then emits triggered, so the page's handler sees
                // what a click gives it.
                item->trigger();
                return;
            }
        ADD_FAILURE() << caption;
    }
    // A flat sweep: 201 points from 1e7 to 2.01e9 in steps of 1e7, all at one level, so reading a
    // single point is enough to tell what a filter holds.
    void Sweep(double level)
    {
        std::vector<double> x(201), y(201, level);
        for (int i = 0; i < 201; ++i)
            x[i] = 1e7 + 1e7 * i;
        channel->AddData(0, 201, x.data(), y.data(), nullptr, true);
    }
    double Shown(CTrace* t) { return t->Value(DiagramKit::dvtResponse, 100, false); }
    CSheetFltAcc* page;
    DiagramKit::CMeasurement* channel;
    std::vector<CTrace*> traces;
};

// What the drop-down reads with every filter off. The stored mode is not ticked then.
const std::vector<std::string> kOff = {"Выключено *", "-", "Минимум", "Максимум", "Дисперсия",
                                       "СКО"};

TEST(AccumulationPageTest, MemoryTraceDisablesThePage)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    CTrace* t = a.AddTrace(a.channel);
    a.Sweep(-10);
    ASSERT_NE(a.Diagram().RememberTrace(t, "M"), nullptr);
    // One remembered trace next to the live one is enough to disable the page.
    ASSERT_TRUE(a.Select({0, 1}));
    EXPECT_FALSE(a.page->ModeButton()->isEnabled());
    EXPECT_FALSE(a.page->ResetAction()->isEnabled());
    // A single line, because PrepareMenu stops after adding the disabled submenu.
    EXPECT_EQ(a.Menu(), std::vector<std::string>{">Накопление disabled"});
}

TEST(AccumulationPageTest, OffShowsOffAndChoosingMaximumTwiceSwitchesOnThenOff)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    // Both filters already hold mode 1, the maximum, so choosing it changes their state and not
    // their mode.
    a.Traces({{false, 1}, {false, 1}});
    EXPECT_EQ(a.DropDown(), kOff);
    EXPECT_FALSE(a.page->ModeButton()->isChecked()) << "split button up";
    EXPECT_FALSE(a.page->ResetAction()->isEnabled());
    // Each line reads caption, tag, "*" when ticked, "(o)" for a radio item and "disabled". The
    // reset action has no tag of its own and shows 0.
    EXPECT_EQ(a.Menu(), (std::vector<std::string>{">Накопление", "  Выключено 0 * (o)", "  -",
                                                  "  Минимум 1 (o)", "  Максимум 2 (o)",
                                                  "  Дисперсия 4 (o)", "  СКО 5 (o)", "  -",
                                                  "  Сброс 0 disabled"}));
    a.Drop("Максимум");
    for (CTrace* t : a.traces) {
        EXPECT_TRUE(Acc(t)->GetEnabled());
        EXPECT_EQ(Acc(t)->GetMode(), PLCore::amMaximum);
    }
    EXPECT_EQ(a.DropDown(), (std::vector<std::string>{"Выключено", "-", "Минимум", "Максимум *",
                                                      "Дисперсия", "СКО"}));
    EXPECT_TRUE(a.page->ModeButton()->isChecked());
    EXPECT_TRUE(a.page->ResetAction()->isEnabled());
    // The second choice goes through the submenu, whose ticked line must switch off just as the
    // drop-down's does.
    ASSERT_TRUE(a.Choose("Накопление", "Максимум"));
    for (CTrace* t : a.traces) {
        EXPECT_FALSE(Acc(t)->GetEnabled());
        EXPECT_EQ(Acc(t)->GetMode(), PLCore::amMaximum) << "the mode stays";
    }
    EXPECT_EQ(a.DropDown(), kOff);
}

// The trace list's "Функции" column shows what a choice switched on, and nothing once off: the
// list is told its rows changed, so that it paints them anew.
TEST(AccumulationPageTest, TheTraceListShowsTheChosenMode)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Traces({{false, 1}, {false, 1}});
    QAbstractItemModel* rows = a.List().model();
    const auto functions = [&](int row) {
        return rows->index(row, 7).data().toString().toStdString();
    };
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(functions(row), "") << row;
    // Set up after the traces are selected, so that signals from the preparation are not counted.
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    a.Drop("Максимум");
    // Lets a notification that was queued be delivered before the count is read.
    QApplication::processEvents();
    EXPECT_GT(changed.count(), 0) << "the list is not repainted";
    for (int row = 0; row < 2; ++row) {
        EXPECT_NE(functions(row).find("Нак Макс"), std::string::npos) << row << ": " << functions(row);
        // The cell must also agree with the trace's own text, not merely contain the mode's name.
        EXPECT_EQ(functions(row), a.traces[static_cast<std::size_t>(row)]->GetStringInfo(1));
    }
    changed.clear();
    a.Drop("Выключено");
    QApplication::processEvents();
    EXPECT_GT(changed.count(), 0) << "the list is not repainted";
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(functions(row), "") << row;
}

TEST(AccumulationPageTest, MixedSelections)
{
    {
        Area a;
        ASSERT_NE(a.page, nullptr);
        // Both on, in modes 0 and 1: the button is pressed, yet neither mode nor "Выключено" has a
        // tick.
        a.Traces({{true, 0}, {true, 1}});
        EXPECT_EQ(a.page->Mode(), -1);
        EXPECT_EQ(a.DropDown(), (std::vector<std::string>{"Выключено", "-", "Минимум",
                                                          "Максимум", "Дисперсия", "СКО"}));
        EXPECT_TRUE(a.page->ModeButton()->isChecked()) << "pressed";
    }
    {
        Area a;
        ASSERT_NE(a.page, nullptr);
        // One on and one off: the state is mixed, which also drops the common mode to -1 although
        // both filters hold mode 1.
        a.Traces({{true, 1}, {false, 1}});
        EXPECT_EQ(a.page->State(), 2);
        for (const std::string& line : a.Menu())
            EXPECT_EQ(line.find('*'), std::string::npos) << line;
        // From mixed and -1 both the state and the mode count as changed, so the two filters end
        // up alike.
        ASSERT_TRUE(a.Choose("Накопление", "Минимум"));
        for (CTrace* t : a.traces) {
            EXPECT_TRUE(Acc(t)->GetEnabled());
            EXPECT_EQ(Acc(t)->GetMode(), PLCore::amMinimum);
        }
    }
}

TEST(AccumulationPageTest, SmithChartDisablesVarianceAndDeviation)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    DiagramKit::CMeasurement* complex = a.AddChannel("S", "Cmplx");
    CTrace* t = a.AddTrace(complex);
    FilterOf<DiagramKit::CFltQuantity>(t)->SetMode(
        DiagramKit::CFltQuantity::FindRow("Cmplx", "Smith"));
    // An ordinary trace beside the Smith one: the selection still counts as a Smith chart.
    a.AddTrace(a.channel);
    ASSERT_TRUE(a.Select({0, 1}));
    ASSERT_TRUE(a.page->SmithCoorSystem());
    EXPECT_EQ(a.DropDown(), (std::vector<std::string>{"Выключено *", "-", "Минимум", "Максимум",
                                                      "Дисперсия disabled", "СКО disabled"}));
    const std::vector<std::string> menu = a.Menu();
    EXPECT_EQ(menu[5], "  Дисперсия 4 (o) disabled");
    EXPECT_EQ(menu[6], "  СКО 5 (o) disabled");
    EXPECT_FALSE(a.Choose("Накопление", "СКО"));
}

// The reset button: every selected filter starts afresh from the last sweep.
TEST(AccumulationPageTest, ResetResetsEverySelectedFilter)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Traces({{true, 1}, {true, 1}, {true, 1}});
    // Traces selected all three; the third is now left out and shows that a reset keeps to the
    // selection.
    ASSERT_TRUE(a.Select({0, 1}));
    // The maximum of -10 and -30 is -10, so the second sweep must not show yet.
    a.Sweep(-10);
    a.Sweep(-30);
    for (CTrace* t : a.traces)
        EXPECT_EQ(a.Shown(t), -10.0);
    QToolButton* reset = nullptr;
    // The split button has no default action, hence the test for null before its text is read.
    for (QToolButton* b : a.toolbar->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->text() == "Сброс")
            reset = b;
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(reset->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_EQ(a.Shown(a.traces[0]), -30.0);
    EXPECT_EQ(a.Shown(a.traces[1]), -30.0);
    EXPECT_EQ(a.Shown(a.traces[2]), -10.0) << "not selected";
    // -40 lies below the -30 taken over at the reset. A filter that had stopped accumulating would
    // now show -40.
    a.Sweep(-40);
    EXPECT_EQ(a.Shown(a.traces[0]), -30.0) << "holding the maximum from the reset on";
}

// The real submenu: "Минимум" clicked switches on in mode 0, "Выключено" off again.
TEST(AccumulationPageTest, ChoicesThroughTheRealSubmenu)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Traces({{false, 1}, {false, 1}});
    QMenu* sub = a.QtSubmenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(PagesArea::Trigger(sub, "Минимум"));
    for (CTrace* t : a.traces) {
        EXPECT_TRUE(Acc(t)->GetEnabled());
        EXPECT_EQ(Acc(t)->GetMode(), PLCore::amMinimum);
    }
    // Fetched anew, since ticks and handlers are fixed when a submenu is built.
    sub = a.QtSubmenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(PagesArea::Trigger(sub, "Выключено"));
    for (CTrace* t : a.traces) {
        EXPECT_FALSE(Acc(t)->GetEnabled());
        // Switching off leaves the mode chosen before.
        EXPECT_EQ(Acc(t)->GetMode(), PLCore::amMinimum);
    }
}

} // namespace
