/*
 * Checks that the area widget and the diagram control behind it agree on how many diagrams exist,
 * where each one lies and which view shows which. The tests act through menu actions, key presses
 * or direct calls to the control, then compare the control's state with the widgets. The
 * DiagramKeys fixture starts with two diagrams and the focus in the second one's trace list, so a
 * key that reaches the wrong diagram is noticed. Selections and some widget changes arrive with a
 * delay, and those are awaited with WaitFor instead of being compared at once.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/VirtualMeasurement.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/Drawn.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;
using DiagramKitViewTest::WaitFor;

namespace {

QRect BoundsOf(CDiagramControl& control, unsigned i)
{
    const TRect r = control.GetDiagramBounds(i);
    // QRect takes a width and a height, while TRect has edges: left 10 and right 110 become a
    // width of 100.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

TEST(DiagramKitArea, PlacesEachDiagramAtTheRectangleOfTheArrangement)
{
    AreaFixture f;
    // The fixture supplies the first diagram, and each round adds the next after its checks. The
    // last round must not trigger again, since four is the limit.
    for (unsigned n = 1; n <= 4; ++n) {
        ASSERT_EQ(f.Area->ViewCount(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(f.View(i).geometry(), BoundsOf(f.Control(), i)) << n << " diagrams, " << i;
        if (n < 4)
            f.View(0).CreateDiagramAction()->trigger();
    }
    // The four widgets of mode 8 cover the area.
    QRect all;
    for (unsigned i = 0; i < 4; ++i)
        all = all.united(f.View(i).geometry());
    // United rectangles give the outer bounds, so this pins the outer edges, while the comparison
    // with BoundsOf pins each place inside.
    EXPECT_EQ(all, f.Area->rect());
    f.Area->resize(1000, 700);
    // The geometry is compared right after the resize, without waiting, so the views have to be
    // laid out as part of it.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(f.View(i).geometry(), BoundsOf(f.Control(), i)) << i;
    // An opaque widget is not erased by Qt before it paints, so the background fill has to be off
    // as well.
    EXPECT_TRUE(f.Area->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(f.Area->autoFillBackground());
}

TEST(DiagramKitArea, WithFourDiagramsCreatingADiagramIsDisabledAndChangesNothing)
{
    AreaFixture f;
    // Three more diagrams on top of the fixture's one reach the limit of four.
    for (int i = 0; i < 3; ++i)
        f.View(0).CreateDiagramAction()->trigger();
    ASSERT_EQ(f.Control().GetDiagramCount(), 4);
    std::vector<int> traces;
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_FALSE(f.View(i).CreateDiagramAction()->isEnabled()) << i;
        traces.push_back(f.Diagram(i).GetTraceCount());
    }
    // What a script or a key reaches even though the menu disables it.
    f.View(2).CreateDiagram();
    EXPECT_EQ(f.Control().GetDiagramCount(), 4);
    EXPECT_EQ(f.Area->ViewCount(), 4u);
    // The counts taken before the refused call show that it did not put a trace into an existing
    // diagram instead.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(f.Diagram(i).GetTraceCount(), traces[i]) << i;
}

TEST(DiagramKitArea, ClosingADiagramWithTracesAsksFirst)
{
    AreaFixture f;
    f.View(0).CreateDiagramAction()->trigger();
    ASSERT_EQ(f.Control().GetDiagramCount(), 2);
    // The added trace makes sure the diagram has something to lose, which is the case the question
    // is for.
    ASSERT_TRUE(f.Diagram(1).AddDataTrace());
    // The answer is queued before the trigger, because the question is asked and answered inside
    // that call.
    f.Ui.dialogs.pushAnswer(Platform::MsgResult::No);
    f.View(1).CloseDiagramAction()->trigger();
    EXPECT_EQ(f.Control().GetDiagramCount(), 2);
    // One entry in the record means that the question was asked exactly once.
    ASSERT_EQ(f.Ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(f.Ui.dialogs.shown()[0].caption, "Подтверждение закрытия диаграммы");
    EXPECT_EQ(f.Ui.dialogs.shown()[0].buttons, Platform::MsgButtons::YesNo);

    f.Ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
    f.View(1).CloseDiagramAction()->trigger();
    // The record is not checked again after Yes; the counts show that the diagram and its view are
    // both gone.
    EXPECT_EQ(f.Control().GetDiagramCount(), 1);
    EXPECT_EQ(f.Area->ViewCount(), 1u);
    EXPECT_EQ(f.View(0).geometry(), f.Area->rect());
    // The remaining one cannot be closed nor stretched.
    EXPECT_FALSE(f.View(0).CloseDiagramAction()->isEnabled());
    EXPECT_FALSE(f.View(0).StretchAction()->isEnabled());
    EXPECT_FALSE(f.View(0).ButtonPanel()->isVisible());
}

// The question is asked over a diagram that is still drawn; kept, it goes on with its model.
TEST(DiagramKitArea, TheCloseQuestionKeepsTheDiagramDrawn)
{
    // Runs a hook while the question is open, then lets the scripted backend give the queued
    // answer. That makes the state during the question observable.
    struct Probe : Platform::ScriptedBackend {
        std::function<void()> onShow;
        Platform::MsgResult show(const Platform::MessageRequest& request) override
        {
            if (onShow)
                onShow();
            return ScriptedBackend::show(request);
        }
    } probe;
    AreaFixture f;
    f.View(0).CreateDiagramAction()->trigger();
    ASSERT_EQ(f.Control().GetDiagramCount(), 2);
    ASSERT_TRUE(f.Diagram(1).AddDataTrace());
    f.Area->show();
    // The chart and its model are remembered before the question, so the comparisons by address
    // would reveal a model that was swapped or rebuilt.
    ChartWidget* chart = f.View(1).Chart();
    ChartModel* model = chart->Chart();
    ASSERT_TRUE(model);
    const QRgb background = chart->palette().window().color().rgb();
    bool asked = false;
    // The lambda refers to locals of the test, so it is valid for as long as the test body runs.
    probe.onShow = [&] {
        asked = true;
        EXPECT_EQ(chart->Chart(), model);
        // Grabbing renders the chart anew while the question is still open, which needs a living
        // model.
        const QImage picture = chart->grab().toImage();
        EXPECT_TRUE(DrawnIn(picture, picture.rect(), background));
        EXPECT_EQ(f.View(1).Diagram(), &f.Diagram(1));
    };
    Platform::Dialogs::setBackend(&probe);
    probe.pushAnswer(Platform::MsgResult::No);
    f.View(1).CloseDiagramAction()->trigger();
    // The probe belongs to this test, so the fixture's own backend is put back before the probe
    // goes away.
    Platform::Dialogs::setBackend(&f.Ui.dialogs);
    // The expectations in the hook count for nothing if it never ran; this makes sure it did.
    EXPECT_TRUE(asked);
    EXPECT_EQ(f.Control().GetDiagramCount(), 2);
    EXPECT_EQ(chart->Chart(), model);
}

TEST(DiagramKitArea, DiagramsAddedAndRemovedPastTheWidgetsGetAndLoseTheirWidgets)
{
    // What a script does: straight to the control, no widget asked.
    AreaFixture f;
    f.Control().NewDiagram();
    f.Control().NewDiagram();
    // Views for diagrams made directly on the control may appear later, so their arrival is
    // awaited.
    ASSERT_TRUE(WaitFor([&] { return f.Area->ViewCount() == 3; }));
    ASSERT_TRUE(f.Diagram(1).AddDataTrace());
    f.View(1).Chart()->repaint();
    f.Control().RemoveDiagram(1);
    // Removal gets no wait: a view left behind would refer to a diagram that no longer exists.
    EXPECT_EQ(f.Area->ViewCount(), 2u);
    // Removing number 1 moves the former number 2 down to 1, and the views must have moved along
    // with it.
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(f.View(i).Diagram(), f.Control().Diagram(i)) << i;
    // The new arrangement, unlike the removal itself, may take a moment.
    ASSERT_TRUE(WaitFor([&] {
        return f.View(0).geometry() == BoundsOf(f.Control(), 0) &&
               f.View(1).geometry() == BoundsOf(f.Control(), 1);
    }));
    // Every widget left paints its own, living model.
    for (unsigned i = 0; i < 2; ++i)
        f.View(i).Chart()->repaint();
    // Gives deferred events time to run while the test is still alive, so trouble in a late
    // repaint would surface here.
    QTest::qWait(20);
}

TEST(DiagramKitArea, VirtualChannelsReachEveryDiagram)
{
    AreaFixture f;
    f.View(0).CreateDiagram();
    const unsigned before = f.Diagram(1).GetMeasurementCount();
    CVirtualMeasurement* z21 = f.Area->CreateVirtualMeasurement("Z21");
    ASSERT_NE(z21, nullptr);
    EXPECT_EQ(f.Area->CreateVirtualMeasurement(nullptr), nullptr);
    for (unsigned i = 0; i < 2; ++i) {
        // One more than before also covers the null name: that call returned null and must not
        // have added a measurement.
        ASSERT_EQ(f.Diagram(i).GetMeasurementCount(), before + 1) << i;
        // Both pointers are brought to the same base type before comparing. Equality means that
        // the diagrams share one object and do not hold copies.
        EXPECT_EQ(static_cast<MeasurementInterface*>(f.Diagram(i).GetMeasurement(before)),
                  static_cast<MeasurementInterface*>(z21))
            << i;
    }
}

TEST(DiagramKitArea, SendsTheDisplaysParametersToTheHostOnlyWhenItListens)
{
    AreaFixture f;
    // Sent while no handler is set: the call has to pass without effect, and the expected list
    // below has no entry for it.
    f.Control().SendDiagramParameter(f.Channel, "Stimulus", 1, 2);
    std::vector<std::string> got;
    f.Area->OnSendParameter = [&](MeasurementInterface* m, const char* p, double a, double b) {
        // std::to_string writes six decimals, so 1 appears as "1.000000" in the expected text.
        got.push_back(std::string(p) + " " + std::to_string(a) + " " + std::to_string(b) +
                      (m == f.Channel ? " S21" : " ?"));
    };
    f.Area->OnSendAction = [&](MeasurementInterface*, const char* p, const char* a) {
        got.push_back(std::string(p) + ":" + a);
    };
    f.Control().SendDiagramParameter(f.Channel, "Stimulus", 1, 2);
    f.Control().SendDiagramAction(f.Channel, "Marker", "Go");
    EXPECT_EQ(got, (std::vector<std::string>{"Stimulus 1.000000 2.000000 S21", "Marker:Go"}));
}

// ---------------------------------------------------------------- keys

class DiagramKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a second diagram, each test can check that the first one stays untouched.
        f.View(0).CreateDiagramAction()->trigger();
        ASSERT_EQ(f.Control().GetDiagramCount(), 2);
        f.List(1).setFocus();
        // Focus may arrive through the event loop, and a key sent too early would go to another
        // widget.
        ASSERT_TRUE(WaitFor([&] { return f.List(1).hasFocus(); }));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to whichever widget has the focus, as from a real keyboard, so a test must
        // set the focus first if an earlier step may have moved it.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }
    AreaFixture f;
};

TEST_F(DiagramKeys, CtrlNAndCtrlMCreateTracesInTheFocusedDiagramOnly)
{
    const int other = f.Diagram(0).GetTraceCount();
    // Counts are compared with a starting value, so the test does not depend on how many traces a
    // new diagram has. That value is also the index of the next trace, as indexes start at 0.
    const int before = f.Diagram(1).GetTraceCount();
    Key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(f.Diagram(1).GetTraceCount(), before + 1);
    EXPECT_EQ(f.Diagram(1).GetTrace(before)->GetTraceType(), "Measuring");
    Key(Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(f.Diagram(1).GetTraceCount(), before + 2);
    EXPECT_EQ(f.Diagram(1).GetTrace(before + 1)->GetTraceType(), "Math");
    EXPECT_EQ(f.Diagram(0).GetTraceCount(), other);
}

TEST_F(DiagramKeys, CtrlASelectsEveryRow)
{
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_N, Qt::ControlModifier);
    const int count = f.Diagram(1).GetTraceCount();
    ASSERT_GE(count, 3);
    Key(Qt::Key_A, Qt::ControlModifier);
    // The list tells the diagram about a selection only after its timer has run, so the diagram's
    // count is awaited.
    EXPECT_TRUE(WaitFor([&] {
        return f.Diagram(1).GetSelectedTracesCount() == static_cast<unsigned>(count);
    }));
    EXPECT_EQ(f.List(1).selectionModel()->selectedRows().size(), count);
    EXPECT_EQ(f.Diagram(0).GetSelectedTracesCount(), 0u);
}

TEST_F(DiagramKeys, CtrlZUndoesTheNewestZoomStep)
{
    // Two steps here and one in the other diagram should end as one and one. A shortcut that
    // reached both would leave none in the other diagram.
    f.Diagram(1).AddZoomStep({});
    f.Diagram(1).AddZoomStep({});
    f.Diagram(0).AddZoomStep({});
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Diagram(1).ZoomHistory().size(), 1u);
    EXPECT_EQ(f.Diagram(0).ZoomHistory().size(), 1u);
}

TEST_F(DiagramKeys, FunctionKeysToggleTheBarStretchAndHeaders)
{
    DiagramView& view = f.View(1);
    // Ticked: the chart's own bottom axis labels show instead of the bar's values.
    ASSERT_FALSE(view.MeasurementBarAction()->isChecked());
    Key(Qt::Key_F9);
    // The tick is the reverse of the bar's visibility: a checked action goes with a hidden bar.
    EXPECT_TRUE(view.MeasurementBarAction()->isChecked());
    EXPECT_FALSE(f.Diagram(1).GetMeasurementBarVisibility());
    EXPECT_TRUE(f.Diagram(1).GetChartModel()->Axis(kBottomAxis)->LabelsVisible);
    EXPECT_FALSE(f.View(0).MeasurementBarAction()->isChecked());

    Key(Qt::Key_F11);
    EXPECT_TRUE(view.StretchAction()->isChecked());
    EXPECT_EQ(f.Control().GetStretchedDiagram(), 1);
    EXPECT_EQ(view.geometry(), f.Area->rect());
    EXPECT_FALSE(f.View(0).isVisible());
    // Stretching rearranges the views, so the focus is set again to make sure the second F11
    // reaches this diagram.
    f.List(1).setFocus();
    Key(Qt::Key_F11);
    EXPECT_FALSE(view.StretchAction()->isChecked());
    EXPECT_TRUE(f.View(0).isVisible());
    EXPECT_EQ(view.geometry(), BoundsOf(f.Control(), 1));

    ASSERT_FALSE(f.List(1).isHeaderHidden());
    f.List(1).setFocus();
    Key(Qt::Key_F12);
    EXPECT_TRUE(f.List(1).isHeaderHidden());
    EXPECT_FALSE(view.ColumnHeadersAction()->isChecked());
    EXPECT_FALSE(f.List(0).isHeaderHidden());
}

TEST_F(DiagramKeys, HidingTheHeaderShrinksTheListByItsHeightAndKeepsTheSelection)
{
    const int before = f.Diagram(1).GetTraceCount();
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_N, Qt::ControlModifier);
    TraceListView& list = f.List(1);
    const int count = f.Diagram(1).GetTraceCount();
    ASSERT_EQ(count, before + 3);
    Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] {
        return f.Diagram(1).GetSelectedTracesCount() == static_cast<unsigned>(count);
    }));
    const int header = list.header()->sizeHint().height();
    // With a header of no height, the comparison below would pass even if the list never shrank.
    ASSERT_GT(header, 0);
    const int height = list.height();
    Key(Qt::Key_F12);
    EXPECT_EQ(list.height(), height - header);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), count);
    // Waits three selection delays, so a flush wrongly started by hiding the header would have
    // fired and shown up in the count.
    QTest::qWait(3 * TraceListView::kSelectionDelayMs);
    EXPECT_EQ(f.Diagram(1).GetSelectedTracesCount(), static_cast<unsigned>(count));
    Key(Qt::Key_F12);
    EXPECT_EQ(list.height(), height);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), count);
}

TEST_F(DiagramKeys, ADoubleClickUnderThePlotStretchesTheDiagramAndOneInsideDoesNot)
{
    // The bottom axis' labels show while the bar setting is off.
    f.Diagram(1).SetMeasurementBarVisibility(false);
    ChartWidget* chart = f.View(1).Chart();
    // The grab renders the chart before its plot rectangle is read.
    chart->grab();
    const TRect plot = f.View(1).GetPlotRect();
    // For a plot from 10 to 110 across and 20 to 80 down, this click lands at 60, 50 and the next
    // one at 60, 83, just under the plot. A stretched index of -1 means no diagram is stretched.
    QTest::mouseDClick(chart, Qt::LeftButton, {},
                       QPoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
    EXPECT_EQ(f.Control().GetStretchedDiagram(), -1);
    QTest::mouseDClick(chart, Qt::LeftButton, {},
                       QPoint((plot.left + plot.right) / 2, plot.bottom + 3));
    EXPECT_EQ(f.Control().GetStretchedDiagram(), 1);
    EXPECT_EQ(f.View(1).geometry(), f.Area->rect());
    EXPECT_TRUE(f.View(1).StretchAction()->isChecked());
    EXPECT_EQ(chart->cursor().shape(), Qt::ArrowCursor);
}

TEST(DiagramKitArea, AProfileRebuildsTheDiagramsAndTheirWidgets)
{
    AreaFixture f;
    f.View(0).CreateDiagram();
    f.View(0).CreateDiagram();
    ASSERT_EQ(f.Control().GetDiagramCount(), 3);
    PLCore::CXmlDom saved("windows-1251");
    PLCore::CXmlNode root = PLCore::AddElement(saved.DocumentNode(), "profile");
    // The three diagrams are saved before the profile with one replaces them, so the same document
    // can restore them later. A result of 0 is expected from both saving and loading.
    EXPECT_EQ(f.Area->Serialize(root, "area"), 0);

    // Back to one diagram: the two widgets go with their diagrams.
    auto one = PLCore::CXmlDom::Parse(
        "<profile><diagram_control mode=\"1\" theme=\"0\"><diagram position=\"8\" name=\"D1\"/>"
        "</diagram_control></profile>");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(f.Area->Deserialize(one->DocumentElement(), "area"), 0);
    ASSERT_EQ(f.Control().GetDiagramCount(), 1);
    ASSERT_EQ(f.Area->ViewCount(), 1u);
    // Addresses are compared because loading rebuilds the diagrams, and a view could still hold
    // the one it had before.
    EXPECT_EQ(f.View(0).Diagram(), &f.Diagram(0));
    EXPECT_EQ(f.View(0).geometry(), f.Area->rect());

    // And the saved three again, each with its widget at its place; the widgets still work.
    EXPECT_EQ(f.Area->Deserialize(saved.DocumentElement(), "area"), 0);
    ASSERT_EQ(f.Control().GetDiagramCount(), 3);
    ASSERT_EQ(f.Area->ViewCount(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(f.View(i).Diagram(), &f.Diagram(i)) << i;
        EXPECT_EQ(f.View(i).geometry(), BoundsOf(f.Control(), i)) << i;
    }
    const int traces = f.Diagram(0).GetTraceCount();
    // Using a restored view's action shows that it is connected again: the diagram gains a trace
    // and the list gains the matching row.
    f.View(0).CreateDataTraceAction()->trigger();
    EXPECT_EQ(f.Diagram(0).GetTraceCount(), traces + 1);
    EXPECT_EQ(f.List(0).model()->rowCount(), traces + 1);
}
