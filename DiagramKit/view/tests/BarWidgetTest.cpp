// The measurement bar widgets of a diagram in a shown area: where the view puts them, the
// mouse on them (drags, release, double click, tool tips) and the bars in a snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/MeasurementBar.h"
#include "DiagramKit/MeasurementBarWidget.h"
#include "DiagramKit/ViewHelpers.h"
#include "Platform/Translate.h"
#include "ViewFixture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitViewTest;

// Drives the measurement bars of one view with synthetic mouse events and checks their geometry,
// the channel's stimulus range and what the bars report. SetUp puts recorders in place of the
// area's two send callbacks, so a test reads every report back from sent and actions. Mouse points
// are computed from the rectangles the bar's current layout gives. For that reason a test that
// changes indicators, range or size turns the event loop before it reads a rectangle or aims at
// one.
class BarWidget : public ::testing::Test {
protected:
    struct Sent {
        std::string parameter;
        double value1, value2;
    };
    struct Action {
        std::string parameter, action;
    };

    void SetUp() override
    {
        f.Channel->SetParameter("channel", "1");
        // The limits of the stimulus. The drag of the start relies on the lower one: pulled far to
        // the left, it must end at exactly 1.
        f.Channel->SetStimulusFullRange(1, 1000);
        // The recorders copy the C strings into std::string, so an entry stays valid after the
        // caller's buffer is gone.
        f.Area->OnSendParameter = [this](MeasurementInterface*, const char* p, double a,
                                         double b) { sent.push_back({p, a, b}); };
        f.Area->OnSendAction = [this](MeasurementInterface*, const char* p, const char* a) {
            actions.push_back({p, a});
        };
        // A fatal failure here keeps the test body from running, and the next line needs the trace
        // to exist.
        ASSERT_TRUE(f.AddDataTraces(0, 1));
        f.Diagram(0).SelectTrace(0);
        QApplication::processEvents();
    }
    DiagramView& View() { return f.View(0); }
    MeasurementBarWidget& Lower() { return *View().LowerBarWidgets().at(0); }
    MeasurementBarWidget& Upper() { return *View().UpperBarWidgets().at(0); }
    // Looks the item up at each call, so the point fits the layout of that moment. By their use in
    // the tests, item 0 is the start, 1 the centre and 2 the stop. Halves round down: Left 10 and
    // Width 25 give x = 22.
    QPoint ItemCentre(int i)
    {
        const SStimulusItem& item = Lower().Bar()->StimulusItems()[i];
        return {item.Left + item.Width / 2, item.Top + item.Height / 2};
    }
    // Counts only the entries for "Stimulus", so other parameters sent on the way do not disturb
    // the tests.
    int Stimuli() const
    {
        int n = 0;
        for (const Sent& s : sent)
            n += s.parameter == "Stimulus";
        return n;
    }
    // Presses at the point, moves by dx in steps of 10 pixels and lets go there.
    void Drag(QPoint from, int dx)
    {
        QTest::mousePress(&Lower(), Qt::LeftButton, {}, from);
        // For dx = -200 the loop sends twenty moves, from -10 to -200. For a dx that is no
        // multiple of 10, such as 25, the moves stop at 20 and the release carries the rest.
        const int step = dx < 0 ? -10 : 10;
        for (int moved = step; std::abs(moved) <= std::abs(dx); moved += step)
            QTest::mouseMove(&Lower(), from + QPoint(moved, 0));
        QTest::mouseRelease(&Lower(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    AreaFixture f;
    std::vector<Sent> sent;
    std::vector<Action> actions;
};

TEST_F(BarWidget, TheRowLiesUnderTheChartAndTheColumnBesideIt)
{
    ASSERT_EQ(View().LowerBarWidgets().size(), 1u);
    ASSERT_TRUE(Lower().isVisible());
    EXPECT_FALSE(Upper().isVisible());
    const QRect chart = View().Chart()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so two rows stay free under the bar:
    // in a view 300 high the bar ends at row 297, leaving 298 and 299.
    EXPECT_EQ(Lower().geometry().bottom(), View().height() - 3);
    EXPECT_EQ(Lower().x(), chart.x());
    EXPECT_EQ(Lower().geometry().right(), chart.right());
    // One free pixel row separates the chart from the bar, again because bottom() is inclusive.
    EXPECT_EQ(chart.bottom() + 2, Lower().y());
    EXPECT_EQ(Lower().height(), Lower().Bar()->SingleRowHeight());

    // Column indicators bring the column; the chart moves right of it, the row joins it.
    f.Channel->SetIndicator(citSecond, 1, "Port\n1", "Port", "port", 0);
    QApplication::processEvents();
    ASSERT_TRUE(Upper().isVisible());
    // The column starts at the chart's top and ends right above the row, so it also covers the
    // height of the one-pixel gap.
    EXPECT_EQ(Upper().geometry(), QRect(2, chart.y(), kUpperBarWidth, Lower().y() - chart.y()));
    // The column fills the pixels from 2 to 1 + kUpperBarWidth, one pixel stays free, then the
    // chart begins.
    EXPECT_EQ(View().Chart()->x(), 2 + kUpperBarWidth + 1);
    EXPECT_FALSE(Lower().Bar()->Standalone());
    EXPECT_EQ(Lower().x(), 2);
}

TEST_F(BarWidget, TheRowGrowsToTwoRowsWhenNarrowAndShrinksBack)
{
    f.Channel->SetIndicator(citFirst, 3, "Averaging factor 16", "", "avg", -1);
    f.Channel->SetIndicator(citFirst, 4, "IF bandwidth 1 kHz", "", "ifbw", -1);
    QApplication::processEvents();
    const int one = Lower().Bar()->SingleRowHeight();
    ASSERT_EQ(Lower().height(), one);
    const QSize wide = f.Window()->size();
    f.Area->resize(360, wide.height());
    QApplication::processEvents();
    // Two rows take eight pixels less than twice the single height: a row of 24 would give 40, not
    // 48.
    EXPECT_EQ(Lower().height(), 2 * one - 8);
    // The added row comes out of the chart's height, and the gap between them stays the same.
    EXPECT_EQ(View().Chart()->geometry().bottom() + 2, Lower().y());
    f.Area->resize(wide);
    QApplication::processEvents();
    EXPECT_EQ(Lower().height(), one);
}

TEST_F(BarWidget, DraggingTheStartClampsAndTheReleaseSendsOneStimulus)
{
    Drag(ItemCentre(0), -200);
    EXPECT_DOUBLE_EQ(f.Channel->GetDisplayStimStart(), 1.0);
    EXPECT_DOUBLE_EQ(f.Channel->GetDisplayStimStop(), 401.0);
    // Twenty moves and a release give a single report: the range follows the drag in the channel,
    // but only the end of the drag is sent.
    ASSERT_EQ(Stimuli(), 1);
    EXPECT_DOUBLE_EQ(sent.back().value1, 1.0);
    EXPECT_DOUBLE_EQ(sent.back().value2, 401.0);
    EXPECT_FALSE(f.Diagram(0).ZoomTracking());
}

TEST_F(BarWidget, DraggingTheCentreKeepsTheSpan)
{
    Drag(ItemCentre(1), 40);
    const double start = f.Channel->GetDisplayStimStart();
    EXPECT_GT(start, 1.0);
    // Both ends move by the same amount. The tolerance allows for rounding, as start and stop are
    // floating-point values.
    EXPECT_NEAR(f.Channel->GetDisplayStimStop() - start, 400.0, 1e-9);
    ASSERT_EQ(Stimuli(), 1);
    EXPECT_NEAR(sent.back().value2 - sent.back().value1, 400.0, 1e-9);
    // The values shown follow the range.
    EXPECT_NE(Lower().Bar()->StimulusItems()[0].Text.find(std::to_string(std::lround(start))),
              std::string::npos)
        << Lower().Bar()->StimulusItems()[0].Text << " " << start;
}

TEST_F(BarWidget, AFallingSweepIsReportedStopFirst)
{
    // Start above stop makes the sweep fall. The display getters still give the lower value as
    // start, so the report must hold them swapped.
    f.Channel->SetStimulusRange(401, 1, true);
    QApplication::processEvents();
    Drag(ItemCentre(1), -40);
    ASSERT_EQ(Stimuli(), 1);
    EXPECT_TRUE(f.Channel->HasReversedSweep());
    EXPECT_DOUBLE_EQ(sent.back().value1, f.Channel->GetDisplayStimStop());
    EXPECT_DOUBLE_EQ(sent.back().value2, f.Channel->GetDisplayStimStart());
    EXPECT_GT(sent.back().value1, sent.back().value2);
}

TEST_F(BarWidget, ADoubleClickOnAnIndicatorSendsItsFocusAction)
{
    f.Channel->SetIndicator(citFirst, 5, "IFBW 1k", "IF bandwidth", "x", -1);
    QApplication::processEvents();
    const TRect box = Lower().Bar()->IndicatorRects()[0];
    // Three pixels inside the box, clear of its edge.
    const QPoint at(box.left + 3, box.top + 3);
    // The first click of a double click is a press and release, the second the double click.
    QTest::mouseClick(&Lower(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(&Lower(), Qt::LeftButton, {}, at);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].parameter, "x");
    EXPECT_EQ(actions[0].action, "focus");
    // The presses and releases of the double click must not pass for a drag of the range.
    EXPECT_EQ(Stimuli(), 0);
}

TEST_F(BarWidget, TheToolTipFollowsTheElementUnderTheMouse)
{
    f.Channel->SetIndicator(citFirst, 5, "IFBW 1k", "IF bandwidth", "x", -1);
    QApplication::processEvents();
    const MeasurementBarWidget& bar = Lower();
    const TRect box = bar.Bar()->TraceRects()[0];
    const TRect indicator = bar.Bar()->IndicatorRects()[0];
    struct Case {
        QPoint at;
        QString tip;
    };
    // The order matters for the last case: it follows one that leaves a tip, so the empty string
    // shows that the tip is cleared where no element lies. The stop's tip goes through Translate,
    // so the expected text is in the language in use.
    const Case cases[] = {
        {QPoint(box.left + 2, box.top + 2),
         QString::fromStdString(f.Diagram(0).GetTrace(0)->GetName())},
        {QPoint(indicator.left + 2, indicator.top + 2), "IF bandwidth"},
        {ItemCentre(2), QString::fromStdString(Platform::Translate(
                            DIAGRAMKIT_DOMAIN, "Конечная частота сканирования"))},
        {QPoint(bar.width() / 2 + 1, bar.height() - 1), ""},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(&Lower(), c.at);
        EXPECT_EQ(Lower().toolTip(), c.tip) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(BarWidget, ASnapshotHoldsTheChartAndTheBar)
{
    // The caller owns the picture, hence the unique_ptr.
    std::unique_ptr<TMetafile> picture(f.Diagram(0).CreateMetafile(800, 600, false, false));
    ASSERT_NE(picture, nullptr);
    const QImage image = picture->ToImage(QSize(800, 600));
    // The bar's fill shows along the picture's bottom, under the chart.
    const QColor fill = ToQColor(Lower().Bar()->Active() ? Lower().Bar()->ActiveColor()
                                                          : Lower().Bar()->InactiveColor());
    // Samples x from 100 to 695 in steps of 5, which is 120 pixels, on row 595, two rows above the
    // bar's last one. More than half must show the fill; the rest may fall on items and their
    // text.
    int filled = 0;
    for (int x = 100; x < 700; x += 5)
        filled += image.pixelColor(x, 600 - 2 - 3) == fill;
    EXPECT_GT(filled, 60);
    // The widgets are back where the view wants them.
    EXPECT_EQ(Lower().geometry().bottom(), View().height() - 3);
    // Drawing at 800 pixels must not leave the bar laid out for that width, or later mouse hits
    // would miss its items.
    EXPECT_EQ(Lower().Bar()->Width(), Lower().width());
}

} // namespace
