// The chart widget: paints on the model's changes, coalesced until the event loop turns or a
// sweep ends; hands on the mouse in chart pixels; its plot geometry is where it draws.

#include "DiagramKit/ChartWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <vector>

namespace DiagramKit {
namespace {

// Shows a chart widget on a small model and checks when it paints, which mouse events it hands on
// and whether its mapping meets the pixels it draws. App() makes the application on its first call
// and returns the same one afterwards. SetUp calls it before creating the widget, since Qt allows
// no widget without an application. QApplication keeps references to argc and argv, so they are
// static like the object itself. The paint tests compare PaintCount and PaintPending before and
// after a turn of the event loop.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "diagramkit_view_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// TColor keeps red in the low byte, so this is what the image shows as QColor(255, 0, 0).
constexpr TColor kRed = 0x0000FF;

class ChartWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        series.Pen = {kRed, 1, psSolid, true};
        // Eleven points whose heights repeat 0, 0.4 and 0.8, all within the axis ranges set below.
        for (int i = 0; i <= 10; ++i)
            series.Append(i, (i % 3) * 0.4);
        chart.Axis(kBottomAxis)->Min = 0;
        chart.Axis(kBottomAxis)->Max = 10;
        chart.Axis(kLeftAxis)->Min = 0;
        chart.Axis(kLeftAxis)->Max = 1;
        chart.AddSeries(&series);
        holder = std::make_unique<ChartWidget>();
        holder->resize(420, 300);
        holder->SetChart(&chart);
        holder->show();
        // Lets the first paint happen here, so the tests start with a count above zero and no
        // request left over.
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the widget goes first, while the model and series
    // it shows still exist. Keep holder declared after them.
    ChartModel chart;
    SeriesData series;
    std::unique_ptr<ChartWidget> holder; // made once the application exists
    ChartWidget& widget() { return *holder; }
};

TEST_F(ChartWidgetTest, ChangesBetweenTurnsOfTheLoopGiveOnePaint)
{
    const auto before = widget().PaintCount();
    ASSERT_GT(before, 0u) << "the shown widget painted";
    for (int block = 0; block < 50; ++block) {
        // The index wraps at the eleven points, so block 11 writes Y[0] again.
        series.Y[block % 11] = 0.5;
        chart.Changed();
    }
    EXPECT_EQ(widget().PaintCount(), before) << "no paint inside the model's change";
    EXPECT_TRUE(widget().PaintPending());
    QApplication::processEvents();
    EXPECT_EQ(widget().PaintCount(), before + 1);
    EXPECT_FALSE(widget().PaintPending());
}

TEST_F(ChartWidgetTest, SweepEndPaintsAtOnceOnlyWhenSomethingChanged)
{
    const auto before = widget().PaintCount();
    // No change came since the paint in SetUp, so the end of a sweep has nothing to do.
    widget().SweepEnded();
    EXPECT_EQ(widget().PaintCount(), before) << "nothing changed: no paint";
    chart.Changed();
    widget().SweepEnded();
    EXPECT_EQ(widget().PaintCount(), before + 1) << "painted before the loop turns";
    EXPECT_FALSE(widget().PaintPending());
    QApplication::processEvents();
    EXPECT_EQ(widget().PaintCount(), before + 1) << "the coalesced request was the same paint";
}

TEST_F(ChartWidgetTest, ALockedChartAsksForOnePaintWhenUnlocked)
{
    // Changes under the lock are held back; lifting it must turn both into one request.
    chart.SetLocked(true);
    chart.Changed();
    chart.Changed();
    EXPECT_FALSE(widget().PaintPending());
    chart.SetLocked(false);
    EXPECT_TRUE(widget().PaintPending());
}

TEST_F(ChartWidgetTest, MouseInputArrivesInChartPixels)
{
    std::vector<ChartMouseEvent> got;
    widget().SetMouseHandler([&](const ChartMouseEvent& e) { got.push_back(e); });
    const QPointF at(37, 53);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget().mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    // The local position moves on while the global one stays at the press, so the expected 57 and
    // 58 (37 + 20, 53 + 5) can only come from the local one.
    QMouseEvent move(QEvent::MouseMove, at + QPointF(20, 5), widget().mapToGlobal(at), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(40, 9), widget().mapToGlobal(at),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    // An angle delta of 120 is one notch of a usual wheel; the pixel delta is left empty.
    QWheelEvent wheel(at, widget().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the handler has run by the time got is read.
    QApplication::sendEvent(&widget(), &press);
    QApplication::sendEvent(&widget(), &move);
    QApplication::sendEvent(&widget(), &release);
    QApplication::sendEvent(&widget(), &wheel);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Kind, ChartMouseEvent::Down);
    EXPECT_EQ(got[0].Button, Qt::RightButton);
    EXPECT_EQ(got[0].Modifiers, Qt::ShiftModifier);
    EXPECT_EQ(got[0].X, 37);
    EXPECT_EQ(got[0].Y, 53);
    EXPECT_EQ(got[1].Kind, ChartMouseEvent::Move);
    EXPECT_EQ(got[1].Buttons, Qt::RightButton);
    EXPECT_EQ(got[1].X, 57);
    EXPECT_EQ(got[1].Y, 58);
    EXPECT_EQ(got[2].Kind, ChartMouseEvent::Up);
    EXPECT_EQ(got[2].X, 77);
    EXPECT_EQ(got[2].Y, 62);
    EXPECT_EQ(got[3].Kind, ChartMouseEvent::Wheel);
    EXPECT_EQ(got[3].WheelDelta, 120);
    EXPECT_EQ(got[3].Modifiers, Qt::ControlModifier);
}

TEST_F(ChartWidgetTest, ThePlotGeometryIsWhereTheWidgetDraws)
{
    const TRect plot = widget().GetPlotRect();
    // Layout needs the same label metrics the widget paints with, because label sizes take part in
    // the plot's rectangle.
    EXPECT_EQ(plot, ChartLayout::plotRect({420, 300}, chart, &widget().Painter().LabelMetrics()));
    const QImage image = widget().grab().toImage();
    ASSERT_EQ(image.size(), QSize(420, 300));
    for (int i = 0; i <= 10; ++i) {
        const int x = widget().ValueToPixel(EPlotAxis::Horizontal, series.X[i]);
        const int y = widget().ValueToPixel(EPlotAxis::Left, series.Y[i]);
        EXPECT_EQ(image.pixelColor(x, y), QColor(255, 0, 0)) << "point " << i;
        // The round trip starts from a pixel, not a value: many values share one pixel, so only
        // this direction can be exact.
        EXPECT_EQ(widget().ValueToPixel(EPlotAxis::Horizontal,
                                        widget().PixelToValue(EPlotAxis::Horizontal, x)),
                  x)
            << "point " << i;
    }
    widget().resize(300, 200);
    // Read right after the resize, without a paint between, so the geometry must not come from the
    // last paint.
    EXPECT_EQ(widget().GetPlotRect(),
              ChartLayout::plotRect({300, 200}, chart, &widget().Painter().LabelMetrics()));
}

TEST_F(ChartWidgetTest, AChartWithoutABackgroundColourShowsTheWidgetsOwn)
{
    chart.AxesVisible = false;
    chart.FrameVisible = false;
    // Green tells the plot area from the ground around it, which the corner pixel probes.
    chart.PlotColor = 0x00FF00;
    const QRgb window = widget().palette().window().color().rgb();
    for (TColor back : {clDefault, clNone}) {
        chart.BackColor = back;
        chart.Changed();
        // Stale pixels the widget must paint over.
        QImage image(widget().size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        // Empty flags leave out DrawWindowBackground, so Qt does not fill the background first and
        // any magenta left over is the widget's own omission.
        widget().render(&image, {}, {}, QWidget::RenderFlags());
        EXPECT_EQ(image.pixel(0, 0), window) << back;
        EXPECT_EQ(image.pixel(widget().width() / 2, widget().height() / 2), qRgb(0, 255, 0))
            << back;
    }
}

TEST_F(ChartWidgetTest, WithoutAChartNothingIsObservedOrMapped)
{
    widget().SetChart(nullptr);
    chart.Changed();
    QApplication::processEvents();
    EXPECT_FALSE(widget().PaintPending());
    EXPECT_EQ(widget().GetPlotRect(), TRect{});
    // Without a model there is no axis to map with, and callers get kNoPixel, not a position.
    EXPECT_EQ(widget().ValueToPixel(EPlotAxis::Left, 0.5), AxisMapping::kNoPixel);
}

} // namespace
} // namespace DiagramKit
