// The scale page as a user meets it: the library loaded by a real area from bin/diagram_plugins,
// traces of a real channel selected in the trace list, values typed into the page's editors
// and confirmed with Enter, keys pressed in the trace list.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "PageFixture.h"
#include "TestSupport/Process.h"
#include "TestSupport/TempFolder.h"
#include "ViewFixture.h"

namespace {

using DiagramKit::CTrace;
using OrbComp::TOrbSpinEdit;

// Drives the page through its own widgets and reads the outcome back from the traces. A test calls
// Traces(), which sets the trace values and ends in SelectAll() so that the page refreshes; then
// it types with Enter(), clicks a button or sends a key to the trace list. Nothing is reset
// between calls within one test: existing traces are reused, and a min/max mode switched on
// earlier is still on for the next selection as long as the reference is not fixed.
class ScalePage : public ::testing::Test {
protected:
    ScalePage() : area({800, 600}, DIAGRAM_PLUGINS_DIR)
    {
        page = DiagramPluginsTest::PageNamed(area.Control(), "Scale");
        toolbarParent.resize(900, 40);
    }
    // The null checks are here and not in the constructor because a fatal googletest assertion
    // returns from its function, which a constructor does not allow. When one fails, the test body
    // does not run, so tests may use page and frame without checking them.
    void SetUp() override
    {
        ASSERT_NE(page, nullptr) << "SheetScale.so did not load from " DIAGRAM_PLUGINS_DIR;
        frame = static_cast<QScrollArea*>(page->GetFrame());
        ASSERT_NE(frame, nullptr);
        frame->show();
        // The toolbar is built under toolbarParent, which is how ToolbarEnabled() and the
        // increment test find its items by name.
        ASSERT_NE(page->ToolBar(&toolbarParent, &toolbarParent), nullptr);
    }
    // n traces on the first diagram with the given level, scale and position, all selected.
    std::vector<CTrace*> Traces(std::vector<std::tuple<double, double, int>> settings)
    {
        // The page sees the traces first when they are selected, as a fresh page.
        area.Control().BlockPropPagesUpdate(true);
        DiagramKit::CDiagram& diagram = area.Diagram(0);
        // Adds just the missing traces, so a second call in a test gives new settings to the same
        // CTrace objects. SelectAll() selects whatever the diagram holds; pass at least as many
        // settings as there are traces, or the rest join the selection with their old values.
        while (static_cast<std::size_t>(diagram.GetTraceCount()) < settings.size())
            EXPECT_TRUE(area.AddDataTraces(0, 1));
        std::vector<CTrace*> traces;
        for (unsigned i = 0; i < settings.size(); ++i) {
            CTrace* trace = diagram.GetTrace(static_cast<int>(i));
            auto [level, scale, position] = settings[i];
            trace->SetRefPosition(position);
            trace->SetScale(level, scale);
            traces.push_back(trace);
        }
        SelectAll();
        return traces;
    }
    // Every row selected in the list, as Ctrl+A does; then the pages see the selection.
    void SelectAll()
    {
        area.List(0).setFocus();
        DiagramKit::CDiagram& diagram = area.Diagram(0);
        QTest::keyClick(&area.List(0), Qt::Key_A, Qt::ControlModifier);
        // The key click does not guarantee a finished selection, so the counts are polled. A
        // timeout leaves this helper but not the calling test, and page updates then stay blocked.
        ASSERT_TRUE(DiagramPluginsTest::WaitLong([&diagram] {
            return static_cast<int>(diagram.GetSelectedTracesCount()) == diagram.GetTraceCount();
        }));
        // Updates are released after the selection is complete, so the page does not work from
        // half of it. The explicit update is needed too: on a repeated call the rows are already
        // selected, and changed trace values alone must still reach the page.
        area.Control().BlockPropPagesUpdate(false);
        area.Control().UpdatePropPages(DiagramKit::ppuDiagram);
    }
    TOrbSpinEdit* Edit(const char* name) { return frame->findChild<TOrbSpinEdit*>(name); }
    QLabel* Label(const char* name) { return frame->findChild<QLabel*>(name); }
    QPushButton* Button(const char* name) { return frame->findChild<QPushButton*>(name); }
    // Types the text into the frame's editor and presses Enter.
    void Enter(const char* name, const char* text)
    {
        TOrbSpinEdit* edit = Edit(name);
        edit->setFocus();
        // Selecting the old text first makes the typed characters replace it; otherwise "5" could
        // be added to a shown "2".
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A new sweep of the channel with these responses (and extra responses) at 1, 2, 3... MHz.
    void Sweep(const std::vector<double>& responses, std::vector<double> extra = {})
    {
        std::vector<double> x, y = responses;
        for (std::size_t i = 0; i < y.size(); ++i)
            x.push_back(1e6 * static_cast<double>(i + 1));
        const int n = static_cast<int>(y.size());
        area.Channel->SetPointsCount(n);
        // A non-empty extra is cut or padded with zeros to the number of responses, because
        // AddData() gets one count n for both arrays. An empty one stays empty and is passed as a
        // null pointer.
        extra.resize(extra.empty() ? 0 : y.size());
        area.Channel->AddData(0, n, x.data(), y.data(), extra.empty() ? nullptr : extra.data(),
                              true);
    }
    bool ToolbarEnabled(const char* name)
    {
        auto* item = toolbarParent.findChild<TOrbSpinEdit*>(name);
        // An item that is not found counts as disabled.
        return item && item->isEnabled();
    }
    static double Upper(CTrace* t)
    {
        // The display has ten divisions and the reference position counts them from the bottom, so
        // 10 - position divisions lie above the level. Level 0, scale 10 and position 5 give 0 + 5
        // * 10 = 50 here and -50 in Lower(). The tests compute this from the trace, independently
        // of the page's own functions.
        return t->GetScaleRef() + (10 - t->GetRefPosition()) * t->GetScaleDiv();
    }
    static double Lower(CTrace* t) { return t->GetScaleRef() - t->GetRefPosition() * t->GetScaleDiv(); }

    DiagramKitViewTest::AreaFixture area;
    DiagramKit::CPropPageView* page = nullptr;
    QScrollArea* frame = nullptr;
    // Declared after area and therefore destroyed before it: the toolbar's widgets go while the
    // area still exists.
    QWidget toolbarParent;
};

TEST_F(ScalePage, LoadsWithItsNameFrameHeightAndNoAutomationObject)
{
    EXPECT_EQ(frame->height(), 105);
    EXPECT_EQ(page->GetHint(), "Масштабирование трассы по вертикальной оси");
    EXPECT_EQ(page->GetAutomationInterface(), nullptr);
    for (const char* name : {"EditLevel", "EditScale", "EditPosition"})
        EXPECT_FALSE(Edit(name)->isEnabled()) << name; // nothing selected
}

TEST_F(ScalePage, MinMaxModeShowsTheBoundsAndEnteringOneAppliesScaleAndLevel)
{
    // Bounds are 50 and -50, the values the two editors must show once the mode changes.
    std::vector<CTrace*> t = Traces({{0, 10, 5}});
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 0);
    EXPECT_EQ(Edit("EditScale")->GetValue(), 10);
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
    EXPECT_EQ(Label("LabelLevel")->text(), "Максимум:");
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 50);
    EXPECT_EQ(Edit("EditScale")->GetValue(), -50);
    EXPECT_FALSE(Edit("EditPosition")->isEnabled());
    // The lower bound of -50 stays, so the span becomes 150: ten divisions of 15, and the level
    // five divisions above the bottom is -50 + 5 * 15 = 25.
    Enter("EditLevel", "100");
    EXPECT_DOUBLE_EQ(t[0]->GetScaleDiv(), 15);
    EXPECT_DOUBLE_EQ(t[0]->GetScaleRef(), 25);
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 100);
}

// Which values of two traces count as common.
TEST_F(ScalePage, CommonValuesOfTheSelection)
{
    // a and b are level, scale and position of the two traces. minMax is the mode the page must be
    // in, and common tells whether the named editor shows a value or stays empty.
    struct Case {
        std::tuple<double, double, int> a, b;
        const char* edit;
        bool minMax;
        bool common;
    };
    const Case cases[] = {
        {{0, 1, 5}, {-10, 1, 5}, "EditLevel", true, false},            // 5 and -5
        {{0, 1, 5}, {0, 1, 5}, "EditLevel", true, true},               // 5 and 5
        {{1, 1, 5}, {1.000001, 1, 5}, "EditLevel", false, false},       // levels compare exactly
        {{1, 1, 5}, {1.000000002, 1, 5}, "EditLevel", false, false},    // the finest a trace holds
        {{1, 1, 5}, {1, 1, 5}, "EditLevel", false, true},
        {{1, 2, 5}, {1, 2 + 1e-13, 5}, "EditScale", false, true},      // scales within 1e-12
        {{1, 2, 5}, {1, 2.001, 5}, "EditScale", false, false},
        {{1, 2, 4}, {1, 2, 6}, "EditPosition", false, false},
    };
    for (const Case& c : cases) {
        Traces({c.a, c.b});
        // The page keeps its mode from one case to the next, so the button is clicked just when
        // the label shows the wrong mode. Clicking in each case would toggle it away again.
        if (page->GetName() == "Scale" && (Label("LabelLevel")->text() == "Максимум:") != c.minMax)
            QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
        // An empty editor is how the page shows that the selected traces have no common value.
        EXPECT_EQ(Edit(c.edit)->text().isEmpty(), !c.common)
            << c.edit << " " << std::get<0>(c.b) << " " << std::get<1>(c.b);
    }
}

TEST_F(ScalePage, DifferingPositionsAndBoundsWriteNoNaN)
{
    // A fresh page in min/max mode; the upper bounds differ (15 and 25), the lower bound typed.
    std::vector<CTrace*> t = Traces({{5, 1, 5}, {10, 1.5, 5}});
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
    EXPECT_TRUE(Edit("EditLevel")->text().isEmpty());
    // Each trace keeps its own upper bound, 5 + 5 * 1 = 10 and 10 + 5 * 1.5 = 17.5. With -20 as
    // the new lower bound the spans are 30 and 37.5, hence scales 3 and 3.75 and levels -5 and
    // -1.25. The empty upper editor must not be used as a number, as its NaN would spread into
    // level and scale.
    Enter("EditScale", "-20");
    for (CTrace* trace : t) {
        EXPECT_FALSE(std::isnan(trace->GetScaleRef()));
        EXPECT_FALSE(std::isnan(trace->GetScaleDiv()));
        EXPECT_NEAR(Lower(trace), -20, 1e-9);
    }
    EXPECT_NEAR(Upper(t[0]), 10, 1e-9);
    EXPECT_NEAR(Upper(t[1]), 17.5, 1e-9);

    // Differing positions: each trace keeps its own.
    t = Traces({{0, 1, 3}, {0, 1, 7}});
    EXPECT_TRUE(Edit("EditPosition")->text().isEmpty());
    // The page is still in min/max mode, so this is the upper bound. Before it the bounds are 7
    // and -3 for the first trace, 3 and -7 for the second; the scale and level have to be worked
    // out with each trace's own position, since the common one does not exist.
    Enter("EditLevel", "30");
    EXPECT_EQ(t[0]->GetRefPosition(), 3);
    EXPECT_EQ(t[1]->GetRefPosition(), 7);
    for (CTrace* trace : t) {
        EXPECT_NEAR(Upper(trace), 30, 1e-9);
        EXPECT_FALSE(std::isnan(trace->GetScaleRef()));
    }
}

TEST_F(ScalePage, ReferenceModeWritesOnlyTheChangedValue)
{
    // Only the scale is common here. Levels and positions differ, so writing all three values for
    // one edit would overwrite settings the user did not touch.
    std::vector<CTrace*> t = Traces({{1, 2, 4}, {3, 2, 6}});
    Enter("EditScale", "5");
    EXPECT_EQ(t[0]->GetScaleDiv(), 5);
    EXPECT_EQ(t[1]->GetScaleDiv(), 5);
    EXPECT_EQ(t[0]->GetScaleRef(), 1);
    EXPECT_EQ(t[1]->GetScaleRef(), 3);
    EXPECT_EQ(t[1]->GetRefPosition(), 6);
    Enter("EditPosition", "2");
    EXPECT_EQ(t[0]->GetRefPosition(), 2);
    EXPECT_EQ(t[1]->GetRefPosition(), 2);
}

TEST_F(ScalePage, AutoScaleRunsFromTheKeyTheButtonAndTheMenu)
{
    std::vector<CTrace*> t = Traces({{0, 1, 5}});
    std::vector<double> x, y;
    // The eleven values run from -40 to -10, a range of 30, so ten divisions can hold them from a
    // scale of 3 upwards.
    for (int i = 0; i < 11; ++i) {
        x.push_back(1 + i * 40);
        y.push_back(-40 + i * 3); // -40 .. -10
    }
    area.Channel->SetPointsCount(11);
    area.Channel->AddData(0, 11, x.data(), y.data(), nullptr, true);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&t] { return t[0]->Count() > 0; }))
        << t[0]->Measurement() << " " << area.Channel;
    // The key A in the trace list.
    area.List(0).setFocus();
    QTest::keyClick(&area.List(0), Qt::Key_A);
    const double scale = t[0]->GetScaleDiv();
    EXPECT_GE(scale * 10, 30.0);
    EXPECT_LE(Lower(t[0]), -40);
    EXPECT_GE(Upper(t[0]), -10);
    // The key changed the trace, not the editor; the page has to read the new scale back.
    EXPECT_EQ(Edit("EditScale")->GetValue(), scale); // the page follows the trace
    // The menu item.
    t[0]->SetScale(0, 1);
    std::vector<std::string> lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    // The comparison covers the whole recorded menu, so an extra item fails it as well.
    ASSERT_EQ(lines, (std::vector<std::string>{"&Автомасштаб 0 [A] pic"}));
    EXPECT_TRUE(menu.Choose("&Автомасштаб"));
    EXPECT_EQ(t[0]->GetScaleDiv(), scale);
    // Ctrl+A is not the page's.
    t[0]->SetScale(0, 1);
    // Ctrl+A belongs to the list's select-all, which SelectAll() relies on. If the page took it
    // too, each selection would rescale the traces.
    QTest::keyClick(&area.List(0), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(t[0]->GetScaleDiv(), 1);
}

TEST_F(ScalePage, EmptyTracesAreLeftAloneByTheAutoScale)
{
    std::vector<CTrace*> t = Traces({{2, 3, 5}});
    // Without points there is no minimum or maximum to scale to, so the button must leave level
    // and scale as they are.
    ASSERT_EQ(t[0]->Count(), 0u);
    QTest::mouseClick(Button("ButtonAutoScale"), Qt::LeftButton);
    EXPECT_EQ(t[0]->GetScaleRef(), 2);
    EXPECT_EQ(t[0]->GetScaleDiv(), 3);
}

TEST_F(ScalePage, MinMaxSurvivesTheProfileAndNoneGivesTheReferenceMode)
{
    // This click must have no effect. If it counted, the next one would switch back to the
    // reference mode and the label check would fail.
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton); // disabled: nothing selected
    Traces({{0, 1, 5}});
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
    ASSERT_EQ(Label("LabelLevel")->text(), "Максимум:");
    std::unique_ptr<PLCore::CXmlDom> doc = PLCore::CXmlDom::Parse("<proppage/>");
    PLCore::CXmlNode element = doc->DocumentElement();
    EXPECT_EQ(page->Serialize(element, nullptr), 0);
    // The default passed is false, so true can come only from the attribute that Serialize()
    // wrote.
    EXPECT_EQ(PLCore::GetNodeBoolValue(element, "@minmax", false), true);
    // A null node is accepted: the call returns 0 and puts the page into the reference mode.
    EXPECT_EQ(page->Deserialize(PLCore::CXmlNode(), nullptr), 0);
    EXPECT_EQ(Label("LabelLevel")->text(), "Опорный уровень:");
    EXPECT_EQ(page->Deserialize(element, nullptr), 0);
    EXPECT_EQ(Label("LabelLevel")->text(), "Максимум:");
    // The page is in min/max mode at this point, so an element without the attribute has to reset
    // the mode actively, not just leave it alone.
    std::unique_ptr<PLCore::CXmlDom> bare = PLCore::CXmlDom::Parse("<proppage/>");
    EXPECT_EQ(page->Deserialize(bare->DocumentElement(), nullptr), 0);
    EXPECT_EQ(Label("LabelLevel")->text(), "Опорный уровень:");
}

TEST_F(ScalePage, IncrementsOfTheFrameAndTheToolbarFollowEachOther)
{
    auto* item = toolbarParent.findChild<TOrbSpinEdit*>("ItemScale");
    ASSERT_NE(item, nullptr);
    Edit("EditScale")->SetIncrement(0.5);
    // The handler is called by hand, with the editor itself as sender, after SetIncrement() has
    // stored the new value.
    if (Edit("EditScale")->OnSetIncrement)
        Edit("EditScale")->OnSetIncrement(Edit("EditScale"));
    EXPECT_EQ(item->GetIncrement(), 0.5);
    // The opposite direction uses a different value, 2 after 0.5, so a leftover from the first
    // half cannot pass.
    item->SetIncrement(2);
    item->OnSetIncrement(item);
    EXPECT_EQ(Edit("EditScale")->GetIncrement(), 2);
}

TEST_F(ScalePage, ASinglePointTraceDisablesEverythingAndKeepsTheValues)
{
    std::vector<CTrace*> t = Traces({{3, 2, 4}});
    ASSERT_TRUE(Edit("EditLevel")->isEnabled());
    // The channel measures one point: its trace becomes a single-point trace.
    Sweep({-7});
    ASSERT_TRUE(DiagramPluginsTest::WaitLong(
        [&t] { return t[0]->GetCoorSystemType() == DiagramKit::cstDigital; }));
    // The trace now differs from the 3, 2 and 4 the page showed last. Editors that still show the
    // old values prove that the page did not read a single-point trace.
    t[0]->SetScale(-30, 7); // what the page must not show now
    SelectAll();
    for (const char* name : {"EditLevel", "EditScale", "EditPosition"})
        EXPECT_FALSE(Edit(name)->isEnabled()) << name;
    for (const char* name : {"ItemLevel", "ItemScale", "ItemPosition"})
        EXPECT_FALSE(ToolbarEnabled(name)) << name;
    EXPECT_FALSE(Button("ButtonAutoScale")->isEnabled());
    EXPECT_FALSE(Button("ButtonScaleType")->isEnabled());
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 3);
    EXPECT_EQ(Edit("EditScale")->GetValue(), 2);
    EXPECT_EQ(Edit("EditPosition")->GetValue(), 4);
    // The key A does nothing either.
    area.List(0).setFocus();
    QTest::keyClick(&area.List(0), Qt::Key_A);
    // The key goes to the list directly and does not pass through the disabled button, so the page
    // must refuse the auto scale on this path as well.
    EXPECT_EQ(t[0]->GetScaleDiv(), 7);
    EXPECT_EQ(t[0]->GetScaleRef(), -30);
}

TEST_F(ScalePage, AFixedReferenceSwitchesToTheReferenceModeAndLocksLevelAndPosition)
{
    std::vector<CTrace*> t = Traces({{0, 10, 5}});
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
    ASSERT_EQ(Label("LabelLevel")->text(), "Максимум:");
    area.Channel->SetParameter("reference_level", "0");
    ASSERT_TRUE(t[0]->IsFixedRef());
    // The same settings are applied again to reselect the trace and refresh the page, which now
    // finds the reference fixed and must leave the min/max mode.
    t = Traces({{0, 10, 5}});
    EXPECT_EQ(Label("LabelLevel")->text(), "Опорный уровень:");
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 0);   // the level, not the upper bound 50
    EXPECT_EQ(Edit("EditScale")->GetValue(), 10);  // the scale, not the lower bound -50
    // isHidden() reports an explicit hide of the button itself, whereas isVisible() would also be
    // false when a parent is not shown.
    EXPECT_TRUE(Button("ButtonScaleType")->isHidden());
    EXPECT_FALSE(Edit("EditLevel")->isEnabled());
    EXPECT_FALSE(Edit("EditPosition")->isEnabled());
    EXPECT_FALSE(ToolbarEnabled("ItemLevel"));
    EXPECT_FALSE(ToolbarEnabled("ItemPosition"));
    EXPECT_TRUE(Edit("EditScale")->isEnabled());
    EXPECT_TRUE(Button("ButtonAutoScale")->isEnabled());
    // The scale is still the user's.
    Enter("EditScale", "4");
    EXPECT_EQ(t[0]->GetScaleDiv(), 4);
    EXPECT_EQ(t[0]->GetScaleRef(), 0);

    // Without the fixed reference the button and the editors come back, in the reference mode.
    area.Channel->SetParameter("reference_level", "");
    Traces({{0, 10, 5}});
    EXPECT_FALSE(Button("ButtonScaleType")->isHidden());
    EXPECT_TRUE(Edit("EditLevel")->isEnabled());
    EXPECT_TRUE(Edit("EditPosition")->isEnabled());
    // The min/max mode that was on before the reference became fixed is not restored; the user has
    // to choose it again.
    EXPECT_EQ(Label("LabelLevel")->text(), "Опорный уровень:");
}

TEST_F(ScalePage, AutoScaleTakesItsRangeWithoutSmithAndEmptyTraces)
{
    // First an empty memory trace, then a Smith trace whose values (the extra responses) lie
    // far outside, then the trace whose range counts.
    area.Control().BlockPropPagesUpdate(true);
    DiagramKit::CDiagram& diagram = area.Diagram(0);
    if (diagram.GetTraceCount() == 0)
        ASSERT_TRUE(area.AddDataTraces(0, 1));
    CTrace* source = diagram.GetTrace(0);
    CTrace* empty = diagram.RememberTrace(source, "");
    ASSERT_NE(empty, nullptr);
    // With the source gone, its memory copy moves to index 0. The empty trace thus comes first in
    // the selection, where a range started from the first trace without a check would go wrong.
    delete source;
    while (diagram.GetTraceCount() < 3)
        ASSERT_TRUE(area.AddDataTraces(0, 1));
    ASSERT_EQ(diagram.GetTrace(0), empty);
    CTrace* smith = diagram.GetTrace(1);
    CTrace* trace = diagram.GetTrace(2);
    ASSERT_TRUE(smith->SetCoorSystemType(DiagramKit::cstSmith));
    trace->SetRefPosition(3);
    empty->SetScale(2, 3);
    // Five extra values go with five responses; the Smith trace takes its values from them, while
    // the last trace has the range -40 to -10.
    Sweep({-40, -31, -22, -10, -25}, {150, 300, 120, 200, 180});
    ASSERT_TRUE(DiagramPluginsTest::WaitLong(
        [&] { return smith->Count() > 0 && trace->Count() > 0; }));
    ASSERT_EQ(empty->Count(), 0u);
    ASSERT_EQ(smith->GetCoorSystemType(), DiagramKit::cstSmith);
    // Guards the test itself: if the Smith trace's maximum lay within the other trace's range,
    // including it by mistake would go unnoticed.
    ASSERT_GT(smith->GetMaximum(), -10);
    SelectAll();
    double centre = 50, scale = 1;
    // Computes the expected result with the library function. centre and scale are passed in with
    // starting values and hold the result afterwards.
    DiagramKit::AutoScale(-40, -10, centre, scale, trace->GetMinScaleDiv());
    area.List(0).setFocus();
    QTest::keyClick(&area.List(0), Qt::Key_A);
    EXPECT_NEAR(trace->GetScaleDiv(), scale, 1e-9);
    // The computed centre belongs to position 5, the middle of the display. With the reference at
    // 3, the level lies two divisions lower, centre - 2 * scale, which keeps the same range on the
    // display.
    EXPECT_NEAR(trace->GetScaleRef(), centre + (3 - 5) * scale, 1e-9);
    EXPECT_LE(Lower(trace), -40);
    EXPECT_GE(Upper(trace), -10);
    EXPECT_EQ(empty->GetScaleRef(), 2);
    EXPECT_EQ(empty->GetScaleDiv(), 3);
}

// With a fixed reference the level stays; the scale spans it down to the trace's minimum in ten
// divisions, rounded up to one significant digit of the power of ten taken toward zero.
TEST_F(ScalePage, AutoScaleWithAFixedReferenceRoundsTheScaleUp)
{
    struct Case {
        double level;
        std::vector<double> responses;
        double scale;
    };
    // The scale is (level - minimum) / 10 before rounding; the maximum plays no part. For level 10
    // and minimum -2.3 that is 1.23, rounded up to 2. For 23 the power is 10, and 2.3 becomes 3,
    // giving 30. For 0.23 the exponent, about -0.64, is cut to 0, so the power is 1 and the result
    // 1; rounding the exponent down would give 0.3.
    const Case cases[] = {
        {0, {-43, -20, -1}, 5},      // 4.3 -> 5
        {0, {-230, -5}, 30},         // 23 -> 30
        {10, {-2.3, 4}, 2},          // 1.23 -> 2
        {0, {-2.3, -1}, 1},          // 0.23: the power taken toward zero is 1
        {-5, {-60, -50}, 6},         // 5.5 -> 6, the level above every point
        {20, {10, 15}, 1},           // exactly 1 stays 1
    };
    area.Channel->SetParameter("reference_level", "0");
    for (const Case& c : cases) {
        std::vector<CTrace*> t = Traces({{c.level, 1, 5}});
        Sweep(c.responses);
        ASSERT_TRUE(DiagramPluginsTest::WaitLong([&t, &c] {
            return t[0]->Count() == c.responses.size();
        }));
        ASSERT_TRUE(t[0]->IsFixedRef());
        area.List(0).setFocus();
        QTest::keyClick(&area.List(0), Qt::Key_A);
        EXPECT_NEAR(t[0]->GetScaleDiv(), c.scale, 1e-9) << c.level << " " << c.responses[0];
        // The parameter makes the reference fixed, while the level set in Traces() remains the
        // trace's own, so it is compared with the case's level and not with 0.
        EXPECT_EQ(t[0]->GetScaleRef(), c.level) << c.level << " " << c.responses[0];
    }
    // A flat trace gets the smallest scale the trace allows.
    std::vector<CTrace*> t = Traces({{0, 1, 5}});
    // Level and minimum are both 0, so the span is 0 and there is nothing to round; a scale of 0
    // would be useless, and the trace's lower limit takes its place.
    Sweep({0, 0, 0});
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&t] { return t[0]->Count() == 3; }));
    QTest::keyClick(&area.List(0), Qt::Key_A);
    EXPECT_NEAR(t[0]->GetScaleDiv(), t[0]->GetMinScaleDiv(), 1e-12);
}

TEST_F(ScalePage, TheWrittenProfileElementIsWellFormedAndReadsBack)
{
    Traces({{0, 1, 5}});
    TempFolder folder;
    for (bool minMax : {true, false}) {
        // Brings the page into the mode under test, whatever the previous pass left behind.
        if ((Label("LabelLevel")->text() == "Максимум:") != minMax)
            QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
        std::unique_ptr<PLCore::CXmlDom> doc =
            PLCore::CXmlDom::Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><proppage type=\"Scale\"/>");
        ASSERT_EQ(page->Serialize(doc->DocumentElement(), nullptr), 0);
        const std::string path = folder.path() + (minMax ? "/on.xml" : "/off.xml");
        WriteFile(path, doc->EncodedXml());
        // An independent parser checks the file, so a mistake shared by the library's own writer
        // and reader would still show up.
        const RunResult lint = RunProgram({"/usr/bin/xmllint", "--noout", path});
        EXPECT_EQ(lint.exitCode, 0) << ReadFile(path);
        // Read back from the file into the page left in the other mode.
        QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
        std::unique_ptr<PLCore::CXmlDom> back = PLCore::CXmlDom::ParseBytes(ReadFile(path));
        ASSERT_NE(back, nullptr) << ReadFile(path);
        EXPECT_EQ(page->Deserialize(back->DocumentElement(), nullptr), 0);
        EXPECT_EQ(Label("LabelLevel")->text(), minMax ? "Максимум:" : "Опорный уровень:");
    }
}

} // namespace
