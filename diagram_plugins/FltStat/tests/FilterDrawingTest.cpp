// The limit-line and statistics filters drawing on a real diagram view: the diagram's
// before-series step runs every trace's DrawFilter with the paint's canvas; the pictures are
// the chart widget's offscreen image. The statistics box is a hot spot of the chart under
// QTest's mouse.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <string>
#include <vector>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Trace.h"
#include "FltLimitLines.h"
#include "FltStat.h"
#include "ViewFixture.h"

namespace {

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

constexpr int kPoints = 401;

class DrawingTest : public ::testing::Test {
protected:
    DrawingTest()
    {
        f.Control().SetDiagramString("IncludedFilters", "LIMIT_LINES|STATISTICS");
        f.Channel->SetPointsCount(kPoints);
    }
    CDiagram& D() { return f.Diagram(0); }
    DiagramView& V() { return f.View(0); }
    CTrace& AddTrace()
    {
        EXPECT_TRUE(D().AddDataTrace());
        return *D().GetTrace(D().GetTraceCount() - 1);
    }
    // One sweep at a constant response.
    void Feed(double level)
    {
        std::vector<double> x(kPoints), y(kPoints, level);
        for (int i = 0; i < kPoints; ++i)
            x[static_cast<std::size_t>(i)] = i + 1;
        f.Channel->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    }
    QImage Grab()
    {
        V().Chart()->repaint();
        return V().Chart()->grab().toImage();
    }
    static CFltLimitLines* Limits(CTrace& t)
    {
        return dynamic_cast<CFltLimitLines*>(t.GetFilter("LIMIT_LINES"));
    }
    static CFltStat* Stat(CTrace& t) { return dynamic_cast<CFltStat*>(t.GetFilter("STATISTICS")); }
    static void SetLines(CFltLimitLines& l, double up, double down)
    {
        PLCore::CSimpleMatrix u, d;
        u.SetSize(4, 1);
        d.SetSize(4, 1);
        const double xs[2] = {100, 300};
        for (std::uint32_t c = 0; c < 2; ++c) {
            u.SetValue(c, 0, xs[c]);
            d.SetValue(c, 0, xs[c]);
            u.SetValue(2 + c, 0, up);
            d.SetValue(2 + c, 0, down);
        }
        l.SetUpLine(1, &u);
        l.SetDownLine(1, &d);
    }
    // Pixels of the colour on the row from x0 to x1.
    static int OnRow(const QImage& image, int y, int x0, int x1, QColor colour)
    {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += QColor(image.pixel(x, y)) == colour;
        return n;
    }
    static int InRect(const QImage& image, QRect r, QColor colour)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            n += OnRow(image, y, r.left(), r.right(), colour);
        return n;
    }

    AreaFixture f{{900, 700}, DIAGRAM_PLUGINS_DIR};
};

TEST_F(DrawingTest, LimitLinesDashedInTheTracesColourByMode)
{
    CTrace& t = AddTrace();
    CFltLimitLines* l = Limits(t);
    ASSERT_NE(l, nullptr);
    l->SetSwitch(true);
    SetLines(*l, -5, -35);
    Feed(-20);
    const QColor colour = ToQColor(t.GetColor());
    const int x0 = t.CalcPosValue(dvtStimulus, 100);
    const int x1 = t.CalcPosValue(dvtStimulus, 300);
    const int yUp = t.CalcPosValue(dvtResponse, -5);
    const int yDown = t.CalcPosValue(dvtResponse, -35);
    ASSERT_GT(x1 - x0, 100);
    struct {
        EMode mode;
        bool active;
        bool drawn;
    } const cases[] = {{lmAlways, false, true}, {lmNever, true, false}, {lmActive, true, true},
                       {lmActive, false, false}, {lmTestActive, true, true},
                       {lmTestActive, false, false}};
    for (const auto& c : cases) {
        l->SetMode(c.mode);
        if (c.active)
            t.Activate();
        else
            t.Deactivate();
        ASSERT_EQ(t.IsActive(), c.active);
        const QImage image = Grab();
        const std::string label = "mode " + std::to_string(c.mode) + (c.active ? " active" : "");
        for (int y : {yUp, yDown}) {
            const int coloured = OnRow(image, y, x0 + 2, x1 - 2, colour);
            if (c.drawn) {
                // Dashes and gaps: much of the row, never all of it.
                EXPECT_GT(coloured, (x1 - x0) / 3) << label;
                EXPECT_LT(coloured, (x1 - x0) * 9 / 10) << label;
            } else {
                EXPECT_EQ(coloured, 0) << label;
            }
        }
        // Nothing left of the segment's start.
        EXPECT_EQ(OnRow(image, yUp, x0 - 40, x0 - 3, colour), 0) << label;
    }
}

TEST_F(DrawingTest, VerdictBoxesOfTwoTracesOneUnderTheOther)
{
    CTrace& a = AddTrace();
    CTrace& b = AddTrace();
    for (CTrace* t : {&a, &b}) {
        Limits(*t)->SetSwitch(true);
        Limits(*t)->SetMode(lmNever);
    }
    SetLines(*Limits(a), -5, -35);  // -20 passes
    SetLines(*Limits(b), -25, -35); // -20 fails
    Feed(-20);
    ASSERT_EQ(Limits(a)->GetVerdict(), "УД.");
    ASSERT_EQ(Limits(b)->GetVerdict(), "НЕУД.");
    const QImage image = Grab();
    const TRect plot = V().GetPlotRect();
    const QColor green(0, 128, 0), red(255, 0, 0);
    // The boxes end 10 pixels from the right edge, their tops at 10 and 30 below the top.
    const int ai = D().GetTraceIndex(&a), bi = D().GetTraceIndex(&b);
    const QRect boxA(plot.right - 40, plot.top + 20 * ai + 10, 25, 12);
    const QRect boxB(plot.right - 40, plot.top + 20 * bi + 10, 25, 12);
    EXPECT_GT(InRect(image, boxA, green), 100);
    EXPECT_EQ(InRect(image, boxA, red), 0);
    EXPECT_GT(InRect(image, boxB, red), 100);
    EXPECT_EQ(InRect(image, boxB, green), 0);
    // White text on the boxes; no box in the last 10 pixels.
    EXPECT_GT(InRect(image, boxA, Qt::white), 3);
    EXPECT_EQ(InRect(image, QRect(plot.right - 9, plot.top + 10, 8, 40), green) +
                  InRect(image, QRect(plot.right - 9, plot.top + 10, 8, 40), red),
              0);
    // Test off: no box.
    Limits(a)->SetSwitch(false);
    Limits(b)->SetSwitch(false);
    const QImage off = Grab();
    EXPECT_EQ(InRect(off, boxA, green) + InRect(off, boxB, red), 0);
}

TEST_F(DrawingTest, StatisticsBoxPlacedRowsWrittenAndDragged)
{
    CTrace& t0 = AddTrace();
    CTrace& t1 = AddTrace();
    CTrace& t2 = AddTrace();
    for (CTrace* t : {&t0, &t1, &t2})
        Stat(*t)->SetEnabled(true, false);
    Feed(-20);
    QImage image = Grab();
    const TRect plot = V().GetPlotRect();
    const int i0 = D().GetTraceIndex(&t0), i2 = D().GetTraceIndex(&t2);
    ASSERT_EQ(i0, D().GetTraceCount() - 3);
    const TRect box0 = Stat(t0)->GetBoxRect();
    EXPECT_EQ(box0.left, plot.right - 160);
    EXPECT_EQ(box0.top, plot.bottom - 100 - 80 * i0);
    EXPECT_EQ(Stat(t2)->GetBoxRect().top, plot.bottom - 100 - 80 * i2);
    EXPECT_EQ(Stat(t2)->GetBoxRect().top, box0.top - 160);
    EXPECT_EQ(box0.right - box0.left, 140);
    EXPECT_EQ(box0.bottom - box0.top, 75);

    // Five rows of text, 15 pixels apart, from (left + 2, top + 2): what changes when the
    // filter is switched off and the chart painted again.
    Stat(t1)->SetEnabled(false, false);
    Stat(t2)->SetEnabled(false, false);
    image = Grab();
    Stat(t0)->SetEnabled(false, false);
    const QImage without = Grab();
    auto changed = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) != without.pixel(x, y);
        return n;
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_GT(changed(QRect(box0.left + 2, box0.top + 2 + 15 * row, 60, 13)), 20)
            << "caption " << row;
        EXPECT_GT(changed(QRect(box0.left + 67, box0.top + 2 + 15 * row, 60, 13)), 10)
            << "value " << row;
    }
    EXPECT_EQ(changed(QRect(box0.left, box0.top - 6, 140, 7)), 0) << "above the box";
    EXPECT_EQ(changed(QRect(box0.left, box0.top, 1, 75)), 0) << "left of the first column";
    EXPECT_EQ(changed(QRect(box0.left, box0.top + 77, 140, 6)), 0) << "under the fifth row";
    Stat(t0)->SetEnabled(true, false);
    Grab();
    ASSERT_EQ(Stat(t0)->GetBoxRect().left, box0.left);

    // A drag far to the left and down stops at left + 5 and at the bottom.
    ChartWidget* chart = V().Chart();
    const QPoint grip(box0.left + 70, box0.top + 40);
    QTest::mousePress(chart, Qt::LeftButton, {}, grip);
    QTest::mouseMove(chart, QPoint(grip.x() - 30, grip.y() + 5));
    TRect moved = Stat(t0)->GetBoxRect();
    EXPECT_EQ(moved.left, box0.left - 30);
    EXPECT_EQ(moved.top, box0.top + 5);
    QTest::mouseMove(chart, QPoint(grip.x() - 2000, grip.y() + 2000));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(grip.x() - 2000, grip.y() + 2000));
    moved = Stat(t0)->GetBoxRect();
    EXPECT_EQ(moved.left, plot.left + 5);
    EXPECT_EQ(moved.bottom, plot.bottom);
    const double px = Stat(t0)->GetPosX(), py = Stat(t0)->GetPosY();
    EXPECT_DOUBLE_EQ(px, 5.0 / (plot.right - plot.left));
    EXPECT_DOUBLE_EQ(py, static_cast<double>(plot.bottom - 75 - plot.top) /
                             (plot.bottom - plot.top));

    // The box follows a resize of the chart.
    f.Window()->resize(700, 560);
    f.Area->setGeometry(0, 0, 700, 560);
    ASSERT_TRUE(DiagramKitViewTest::WaitFor([&] { return V().GetPlotRect().right != plot.right; }));
    Grab();
    const TRect p2 = V().GetPlotRect();
    EXPECT_EQ(Stat(t0)->GetBoxRect().left,
              std::max(p2.left + 5, static_cast<int>(p2.left + (p2.right - p2.left) * px)));
    EXPECT_EQ(Stat(t0)->GetBoxRect().bottom, p2.bottom);
}

// Long values (a variance of nine digits before the point): the box widens to hold every
// row and stays in the plot; no row's text reaches its right edge or is cut by the plot's.
TEST_F(DrawingTest, StatisticsBoxHoldsItsLongestRow)
{
    CTrace& t = AddTrace();
    Stat(t)->SetEnabled(true, false);
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = i + 1;
        y[static_cast<std::size_t>(i)] = i % 2 ? 38944.384925 : 1146.338461;
    }
    f.Channel->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    const QImage image = Grab();
    const TRect plot = V().GetPlotRect();
    const TRect box = Stat(t)->GetBoxRect();
    CFltStat::SRow rows[5];
    Stat(t)->Rows(rows);
    ASSERT_GE(rows[3].value.size(), 16u) << rows[3].value;
    EXPECT_GT(box.right - box.left, CFltStat::kBoxWidth);
    EXPECT_LE(box.right, plot.right);
    EXPECT_GE(box.left, plot.left + 5);
    Stat(t)->SetEnabled(false, false);
    const QImage without = Grab();
    for (int row = 0; row < 5; ++row) {
        int rightmost = -1;
        for (int py = box.top + 2 + 15 * row; py < box.top + 2 + 15 * row + 13; ++py)
            for (int px = 0; px < image.width(); ++px)
                if (image.pixel(px, py) != without.pixel(px, py))
                    rightmost = std::max(rightmost, px);
        EXPECT_GT(rightmost, box.left) << "row " << row;
        EXPECT_LE(rightmost, box.right - 2) << "row " << row << ": " << rows[row].value;
    }
}

TEST_F(DrawingTest, RightClickOnTheBoxGoesToThePopupHandler)
{
    CTrace& t0 = AddTrace();
    CTrace& t1 = AddTrace();
    Stat(t1)->SetEnabled(true, false);
    Feed(-20);
    Grab();
    const TRect box = Stat(t1)->GetBoxRect();
    ASSERT_GT(box.right, box.left);
    ChartWidget* chart = V().Chart();
    const QPoint at(box.left + 20, box.top + 20);

    D().SelectTrace(static_cast<unsigned>(D().GetTraceIndex(&t0)));
    ASSERT_FALSE(D().TraceIsSelected(&t1));
    // Without a handler: the trace is selected, nothing else.
    QTest::mouseClick(chart, Qt::RightButton, {}, at);
    EXPECT_TRUE(D().TraceIsSelected(&t1));

    std::vector<QPoint> popups;
    Stat(t1)->SetOnPopupEvent([&](int x, int y) { popups.emplace_back(x, y); });
    QTest::mouseClick(chart, Qt::RightButton, {}, at);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], chart->mapToGlobal(at));
    // A left click is no pop-up; an empty handler clears it.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    Stat(t1)->SetOnPopupEvent({});
    QTest::mouseClick(chart, Qt::RightButton, {}, at);
    EXPECT_EQ(popups.size(), 1u);
    // Outside the box the chart's own gestures get the press: the box stays.
    QTest::mouseClick(chart, Qt::RightButton, {}, QPoint(box.left - 30, box.top - 30));
    EXPECT_EQ(popups.size(), 1u);
    // Switched off, the box is no hot spot any more.
    Stat(t1)->SetEnabled(false, false);
    SHotSpot spot;
    EXPECT_FALSE(chart->Chart()->HotSpots().TopAt(at.x(), at.y(), spot));
}

} // namespace
