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

#include "DiagramKit/Diagram.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "PageFixture.h"
#include "ViewFixture.h"

namespace {

using DiagramKit::CTrace;
using OrbComp::TOrbSpinEdit;

class ScalePage : public ::testing::Test {
protected:
    ScalePage() : area({800, 600}, DIAGRAM_PLUGINS_DIR)
    {
        page = DiagramPluginsTest::PageNamed(area.Control(), "Scale");
        toolbarParent.resize(900, 40);
    }
    void SetUp() override
    {
        ASSERT_NE(page, nullptr) << "SheetScale.so did not load from " DIAGRAM_PLUGINS_DIR;
        frame = static_cast<QScrollArea*>(page->GetFrame());
        ASSERT_NE(frame, nullptr);
        frame->show();
        ASSERT_NE(page->ToolBar(&toolbarParent, &toolbarParent), nullptr);
    }
    // n traces on the first diagram with the given level, scale and position, all selected.
    std::vector<CTrace*> Traces(std::vector<std::tuple<double, double, int>> settings)
    {
        // The page sees the traces first when they are selected, as a fresh page.
        area.Control().BlockPropPagesUpdate(true);
        DiagramKit::CDiagram& diagram = area.Diagram(0);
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
        ASSERT_TRUE(DiagramKitViewTest::WaitFor([&diagram] {
            return static_cast<int>(diagram.GetSelectedTracesCount()) == diagram.GetTraceCount();
        }));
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
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static double Upper(CTrace* t)
    {
        return t->GetScaleRef() + (10 - t->GetRefPosition()) * t->GetScaleDiv();
    }
    static double Lower(CTrace* t) { return t->GetScaleRef() - t->GetRefPosition() * t->GetScaleDiv(); }

    DiagramKitViewTest::AreaFixture area;
    DiagramKit::CPropPageView* page = nullptr;
    QScrollArea* frame = nullptr;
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
    std::vector<CTrace*> t = Traces({{0, 10, 5}});
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 0);
    EXPECT_EQ(Edit("EditScale")->GetValue(), 10);
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
    EXPECT_EQ(Label("LabelLevel")->text(), "Максимум:");
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 50);
    EXPECT_EQ(Edit("EditScale")->GetValue(), -50);
    EXPECT_FALSE(Edit("EditPosition")->isEnabled());
    Enter("EditLevel", "100");
    EXPECT_DOUBLE_EQ(t[0]->GetScaleDiv(), 15);
    EXPECT_DOUBLE_EQ(t[0]->GetScaleRef(), 25);
    EXPECT_EQ(Edit("EditLevel")->GetValue(), 100);
}

// Which values of two traces count as common.
TEST_F(ScalePage, CommonValuesOfTheSelection)
{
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
        {{1, 1, 5}, {1, 1, 5}, "EditLevel", false, true},
        {{1, 2, 5}, {1, 2 + 1e-13, 5}, "EditScale", false, true},      // scales within 1e-12
        {{1, 2, 5}, {1, 2.001, 5}, "EditScale", false, false},
        {{1, 2, 4}, {1, 2, 6}, "EditPosition", false, false},
    };
    for (const Case& c : cases) {
        Traces({c.a, c.b});
        if (page->GetName() == "Scale" && (Label("LabelLevel")->text() == "Максимум:") != c.minMax)
            QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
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
    for (int i = 0; i < 11; ++i) {
        x.push_back(1 + i * 40);
        y.push_back(-40 + i * 3); // -40 .. -10
    }
    area.Channel->SetPointsCount(11);
    area.Channel->AddData(0, 11, x.data(), y.data(), nullptr, true);
    ASSERT_TRUE(DiagramKitViewTest::WaitFor([&t] { return t[0]->Count() > 0; }))
        << t[0]->Measurement() << " " << area.Channel;
    // The key A in the trace list.
    area.List(0).setFocus();
    QTest::keyClick(&area.List(0), Qt::Key_A);
    const double scale = t[0]->GetScaleDiv();
    EXPECT_GE(scale * 10, 30.0);
    EXPECT_LE(Lower(t[0]), -40);
    EXPECT_GE(Upper(t[0]), -10);
    EXPECT_EQ(Edit("EditScale")->GetValue(), scale); // the page follows the trace
    // The menu item.
    t[0]->SetScale(0, 1);
    std::vector<std::string> lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    ASSERT_EQ(lines, (std::vector<std::string>{"&Автомасштаб 0 [A] pic"}));
    EXPECT_TRUE(menu.Choose("&Автомасштаб"));
    EXPECT_EQ(t[0]->GetScaleDiv(), scale);
    // Ctrl+A is not the page's.
    t[0]->SetScale(0, 1);
    QTest::keyClick(&area.List(0), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(t[0]->GetScaleDiv(), 1);
}

TEST_F(ScalePage, EmptyTracesAreLeftAloneByTheAutoScale)
{
    std::vector<CTrace*> t = Traces({{2, 3, 5}});
    ASSERT_EQ(t[0]->Count(), 0u);
    QTest::mouseClick(Button("ButtonAutoScale"), Qt::LeftButton);
    EXPECT_EQ(t[0]->GetScaleRef(), 2);
    EXPECT_EQ(t[0]->GetScaleDiv(), 3);
}

TEST_F(ScalePage, MinMaxSurvivesTheProfileAndNoneGivesTheReferenceMode)
{
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton); // disabled: nothing selected
    Traces({{0, 1, 5}});
    QTest::mouseClick(Button("ButtonScaleType"), Qt::LeftButton);
    ASSERT_EQ(Label("LabelLevel")->text(), "Максимум:");
    std::unique_ptr<PLCore::CXmlDom> doc = PLCore::CXmlDom::Parse("<proppage/>");
    PLCore::CXmlNode element = doc->DocumentElement();
    EXPECT_EQ(page->Serialize(element, nullptr), 0);
    EXPECT_EQ(PLCore::GetNodeBoolValue(element, "@minmax", false), true);
    EXPECT_EQ(page->Deserialize(PLCore::CXmlNode(), nullptr), 0);
    EXPECT_EQ(Label("LabelLevel")->text(), "Опорный уровень:");
    EXPECT_EQ(page->Deserialize(element, nullptr), 0);
    EXPECT_EQ(Label("LabelLevel")->text(), "Максимум:");
    std::unique_ptr<PLCore::CXmlDom> bare = PLCore::CXmlDom::Parse("<proppage/>");
    EXPECT_EQ(page->Deserialize(bare->DocumentElement(), nullptr), 0);
    EXPECT_EQ(Label("LabelLevel")->text(), "Опорный уровень:");
}

TEST_F(ScalePage, IncrementsOfTheFrameAndTheToolbarFollowEachOther)
{
    auto* item = toolbarParent.findChild<TOrbSpinEdit*>("ItemScale");
    ASSERT_NE(item, nullptr);
    Edit("EditScale")->SetIncrement(0.5);
    if (Edit("EditScale")->OnSetIncrement)
        Edit("EditScale")->OnSetIncrement(Edit("EditScale"));
    EXPECT_EQ(item->GetIncrement(), 0.5);
    item->SetIncrement(2);
    item->OnSetIncrement(item);
    EXPECT_EQ(Edit("EditScale")->GetIncrement(), 2);
}

} // namespace
