// The markers on the chart: the layer's records painted pixel by pixel, and the layer of a real
// diagram over its fed trace, placed again after a resize, a zoom and the axes switched off;
// the pictures with and without marker lines.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartSpinEdit.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/InputBox.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/MarkerLayerPainter.h"
#include "DiagramKit/RelationMarker.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

namespace {

// Opaque white, the colour Paint() fills its image with before the layer is drawn.
constexpr QRgb kWhitePixel = 0xFFFFFFFF;

// Draws the layer on a fresh white image without a widget or a diagram, so that a pixel's position
// is the record's own coordinate. The application object is made sure of first, since Qt needs one
// to draw text.
QImage Paint(const CMarkerLayer& layer, QSize size = {40, 30})
{
    QtTestApp();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintMarkerLayer(p, layer);
    return image;
}

bool Inked(const QImage& image, int x, int y)
{
    // A pixel counts as inked at the slightest difference from white, so a faint edge outside a
    // shape's bounds would be noticed too.
    return image.pixel(x, y) != kWhitePixel;
}

} // namespace

// ---------------------------------------------------------------- records

TEST(MarkerLayerPaint, TriangleApexAndBaseFollowTheDirection)
{
    // The bounds set below are 19 by 10, which gives columns 0 to 18, rows 0 to 9 and a middle
    // column 9. Direction 0 has its apex at the top, (9, 0), and its base on row 9; direction 1 is
    // the same triangle upside down.
    struct Case {
        int direction;
        QPoint apex;
        QPoint baseStart, baseEnd;
        QPoint blank; // a corner beside the apex
    } cases[] = {
        {0, {9, 0}, {0, 9}, {18, 9}, {0, 0}},
        {1, {9, 9}, {0, 0}, {18, 0}, {0, 9}},
    };
    for (const Case& c : cases) {
        CMarkerLayer layer;
        TTriangle triangle(&layer);
        triangle.SetBounds(0, 0, 19, 10);
        triangle.SetVisible(true);
        triangle.SetDirection(c.direction);
        triangle.SetFillColor(clRed);
        const QImage image = Paint(layer);
        for (QPoint p : {c.apex, c.baseStart, c.baseEnd})
            EXPECT_TRUE(Inked(image, p.x(), p.y())) << c.direction << " " << p.x() << "," << p.y();
        EXPECT_FALSE(Inked(image, c.blank.x(), c.blank.y())) << c.direction;
        // Column 19 and row 10 are the first ones outside a 19 by 10 record at the origin, so a
        // shape drawn one pixel too large fails here.
        EXPECT_FALSE(Inked(image, 19, c.baseEnd.y())) << "nothing beyond the width";
        EXPECT_FALSE(Inked(image, 9, 10)) << "nothing below the height";
        // The inside is the fill colour, the outline the pen's.
        EXPECT_EQ(QColor(image.pixel(9, 5)), QColor(Qt::red)) << c.direction;
        EXPECT_EQ(QColor(image.pixel(c.baseStart)), QColor(Qt::black)) << c.direction;
    }
}

TEST(MarkerLayerPaint, BracketsOpenTowardsTheRange)
{
    // 3 x 13 at (10, 5): "[" inks its left columns at mid-height, "]" its right ones.
    struct Case {
        int direction;
        int inkedColumn;
        int blankColumn;
    } cases[] = {{1, 10, 12}, {-1, 12, 10}};
    // Direction 1 is "[", with its upright in column 10 and column 12 blank at mid-height;
    // direction -1 is "]", the other way round. Height 13 from y = 5 covers rows 5 to 17, so the
    // middle row is 11.
    for (const Case& c : cases) {
        CMarkerLayer layer;
        TBracket bracket(&layer);
        bracket.SetBounds(10, 5, 3, 13);
        bracket.SetVisible(true);
        bracket.SetColor(clBlue);
        bracket.SetDirection(c.direction);
        const QImage image = Paint(layer);
        EXPECT_EQ(QColor(image.pixel(c.inkedColumn, 11)), QColor(Qt::blue)) << c.direction;
        EXPECT_FALSE(Inked(image, c.blankColumn, 11)) << c.direction;
        // The top and bottom strokes run across the width.
        for (int x = 10; x <= 12; ++x) {
            // The strokes lie one row inside the record, at 6 and 16 for rows 5 to 17. Rows 3 and
            // 19, checked after the loop, are outside it and must stay white.
            EXPECT_TRUE(Inked(image, x, 6)) << c.direction << " top " << x;
            EXPECT_TRUE(Inked(image, x, 16)) << c.direction << " bottom " << x;
        }
        EXPECT_FALSE(Inked(image, 11, 3)) << c.direction;
        EXPECT_FALSE(Inked(image, 11, 19)) << c.direction;
    }
}

TEST(MarkerLayerPaint, InvisibleRecordsAreNotPaintedAndTheLastInZOrderIsOnTop)
{
    CMarkerLayer layer;
    TShape under(&layer);
    TShape over(&layer);
    // Created last, so it would lie on top of the other two. Its green would show at (5, 5) if the
    // layer painted records that are not visible.
    TShape hidden(&layer);
    for (TShape* s : {&under, &over, &hidden})
        s->SetBounds(0, 0, 10, 10);
    under.SetVisible(true);
    over.SetVisible(true);
    under.Edit([](SLayerRecord& r) { r.BrushColor = clRed; });
    over.Edit([](SLayerRecord& r) { r.BrushColor = clBlue; });
    hidden.Edit([](SLayerRecord& r) { r.BrushColor = 0x00FF00; });
    EXPECT_EQ(QColor(Paint(layer).pixel(5, 5)), QColor(Qt::blue));
    // Only the order changes here, not the bounds or the brushes: red replaces blue at the same
    // pixel because `under` is now painted last.
    under.BringToFront();
    EXPECT_EQ(QColor(Paint(layer).pixel(5, 5)), QColor(Qt::red));
    // A clear brush shows what lies under it; the outline is the pen.
    under.Edit([](SLayerRecord& r) { r.BrushClear = true; });
    const QImage image = Paint(layer);
    // `under` is still in front but has a clear brush, so the blue of `over` shows through in the
    // middle, while the edge pixel (0, 5) carries the black pen.
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(0, 5)), QColor(Qt::black));
}

TEST(MarkerLayerPaint, LabelsFillTheirBackgroundUnlessTransparent)
{
    CMarkerLayer layer;
    TLabel label(&layer);
    label.SetCaption("1");
    label.Edit([](SLayerRecord& r) {
        r.Left = 2;
        r.Top = 2;
        r.Visible = true;
        // The colour value holds red in its lowest byte, so 0x00FFFF is red plus green.
        r.Background = 0x00FFFF; // yellow
        r.Font.Color = clRed;
    });
    const SLayerRecord& r = label.Record();
    // The test sets no width or height, so the label has to take its size from the caption. With
    // an empty record the loops below would count nothing.
    ASSERT_GT(r.Width, 0);
    QImage image = Paint(layer);
    int yellow = 0, red = 0;
    for (int y = r.Top; y < r.Top + r.Height; ++y)
        for (int x = r.Left; x < r.Left + r.Width; ++x) {
            yellow += QColor(image.pixel(x, y)) == QColor(Qt::yellow);
            // Glyph edges are blended with the background, so red is matched by thresholds. The
            // limit on green keeps the yellow background, whose green is 255, out of the count.
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 80;
        }
    EXPECT_GT(yellow, 0);
    EXPECT_GT(red, 0) << "the caption in its font colour";
    // The same loops now demand that no pixel of the record is yellow, including the corners the
    // caption doesn't touch.
    label.Edit([](SLayerRecord& rec) { rec.Transparent = true; });
    image = Paint(layer);
    for (int y = r.Top; y < r.Top + r.Height; ++y)
        for (int x = r.Left; x < r.Left + r.Width; ++x)
            ASSERT_NE(QColor(image.pixel(x, y)), QColor(Qt::yellow)) << x << "," << y;
}

// ---------------------------------------------------------------- icons

TEST(MarkerImages, EveryIndexOfTheListIsDrawnAndOthersAreNot)
{
    QtTestApp();
    // The numbers are not continuous. The second loop takes values from the gaps (11 and 20), from
    // below the list (-1 and 0) and from past its end (24), which must give a null image and not a
    // blank one.
    for (int index : {7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 21, 22, 23}) {
        const QImage image = MarkerImage(index);
        ASSERT_EQ(image.size(), QSize(16, 16)) << index;
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += QColor(image.pixel(x, y)) == QColor(Qt::white);
        // More than six white pixels tell a drawn icon from one that holds nothing but its magenta
        // ground.
        EXPECT_GT(drawn, 6) << index;
        EXPECT_EQ(QColor(image.pixel(0, 7)), QColor(Qt::magenta)) << "the key pixel " << index;
    }
    for (int index : {-1, 0, 11, 20, 24})
        EXPECT_TRUE(MarkerImage(index).isNull()) << index;
    // The difference halves make up the whole drawing.
    for (auto [whole, left] : {std::pair{8, 14}, {9, 16}, {10, 18}}) {
        // Each whole drawing has its left half at `left` and its right half at the next index: 8
        // is made of 14 and 15, 9 of 16 and 17, 10 of 18 and 19. Columns 0 to 7 are compared with
        // the first image, 8 to 15 with the second.
        const QImage a = MarkerImage(left);
        const QImage b = MarkerImage(left + 1);
        const QImage full = MarkerImage(whole);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QImage& half = x < 8 ? a : b;
                ASSERT_EQ(half.pixel(x, y), full.pixel(x, y)) << whole << " " << x << "," << y;
            }
    }
}

TEST(MarkerImages, IndicatorIsTintedTransparentOnTheGroundAndCarriesTheOverlay)
{
    QtTestApp();
    SLayerRecord r;
    r.Kind = ELayerKind::Image;
    // Images 18 and 19 are the left and the right half of one drawing, so with two different tints
    // the side on which a pixel stands tells which image it came from.
    r.ImageIndex = 18;
    r.ImageTint = 0x0000FF; // red
    r.OverlayIndex = 19;
    r.OverlayTint = 0xFF0000; // blue
    const QImage image = MarkerIndicator(r);
    ASSERT_EQ(image.size(), QSize(16, 16));
    // The magenta ground of the icon must come out fully transparent, so that the chart shows
    // through around the drawing.
    EXPECT_EQ(qAlpha(image.pixel(0, 6)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 7)), 0);
    int redLeft = 0, blueRight = 0, wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            const bool red = qRed(p) > 200 && qBlue(p) < 50;
            const bool blue = qBlue(p) > 200 && qRed(p) < 50;
            redLeft += x < 8 && red;
            blueRight += x >= 8 && blue;
            // Counts each pixel that isn't fully transparent and isn't in the tint of its own
            // half. A remnant of the magenta ground, or an overlay spilling over the middle, ends
            // up here.
            wrong += (x < 8 && !red) || (x >= 8 && !blue);
        }
    EXPECT_GT(redLeft, 3);
    EXPECT_GT(blueRight, 3);
    EXPECT_EQ(wrong, 0);
    // An overlay index of -1 means no overlay. What remains is image 18, which draws in the left
    // half alone.
    r.OverlayIndex = -1;
    const QImage plain = MarkerIndicator(r);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            ASSERT_EQ(qAlpha(plain.pixel(x, y)), 0) << "no overlay: the right half is clear";
}

// ---------------------------------------------------------------- a diagram's markers

namespace {

constexpr int kPoints = 201;

// Feeds 201 points 100 kHz apart, from 1 MHz at index 0 to 21 MHz at index 200. The response is a
// bell on a floor of -30 whose top, -10, lies at index 120, which is 13 MHz. The tests below count
// on these numbers.
void Feed(CMeasurement& channel)
{
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = 1e6 + i * 1e5;
        y[static_cast<std::size_t>(i)] = -30.0 + 20.0 * std::exp(-std::pow((i - 120) / 15.0, 2));
    }
    channel.AddData(0, kPoints, x.data(), y.data(), nullptr, true);
}

// A diagram with one fed trace and marker 0 switched on at 8 MHz, where the curve is well away
// from its peak. The pointers refer to objects of the fixture's diagram, so they are valid as long
// as `f` is.
struct MarkedArea {
    AreaFixture f{QSize(900, 600)};
    CTrace* trace = nullptr;
    CMarker* marker = nullptr;

    MarkedArea()
    {
        // The channel's range and number of points are set before the trace is linked and before
        // the data come, so that Feed() delivers a sweep that fits them.
        f.Channel->SetStimulusRange(1e6, 21e6, true);
        f.Channel->SetPointsCount(kPoints);
        CDiagram& d = f.Diagram(0);
        // EXPECT and not ASSERT: GoogleTest's fatal assertions return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(d.AddDataTrace());
        trace = d.GetTrace(0);
        trace->SetMeasurement(f.Channel);
        trace->SetScale(-10, 5);
        d.SelectTrace(0);
        Feed(*f.Channel);
        auto* manager = dynamic_cast<CMarkersManager*>(d.Markers());
        EXPECT_NE(manager, nullptr);
        marker = manager->Marker(0);
        // LinkToTrace() returns 0 when the link was made, so the comparison with 0 checks for
        // success and has nothing to do with the trace's index.
        EXPECT_EQ(marker->LinkToTrace(0), 0);
        marker->SetActive(true);
        marker->SetOnFreq(8e6, false, true);
        Settle();
    }
    DiagramView& View() { return f.View(0); }
    // Runs the event loop for 20 ms, so that placements and paints queued by a change are carried
    // out before a test reads positions or pixels.
    void Settle() { QTest::qWait(20); }
    QImage Grab() { return View().Chart()->grab().toImage(); }
    // How many rows of the plot show the colour in that column.
    int RowsOf(const QImage& image, int x, QColor colour)
    {
        // The plot is read anew on each call because a resize, a zoom or hidden axes move it. Its
        // bottom row is exclusive, so the count can be at most bottom - top.
        const TRect plot = View().GetPlotRect();
        int n = 0;
        for (int y = plot.top; y < plot.bottom; ++y)
            n += QColor(image.pixel(x, y)) == colour;
        return n;
    }
    // Computed from 8 MHz with the trace's present mapping, not remembered. After a resize or a
    // zoom it gives the new column, and it holds only while the marker is at 8 MHz.
    int Column() { return trace->CalcPosValue(dvtStimulus, 8e6); }
};

// The line stands in the column of its stimulus over (nearly) the whole plot height, and the
// columns beside it do not.
void ExpectLineAt(MarkedArea& a, QColor colour, const char* when)
{
    // The placement after a change may wait for the paint that saw it: the event loop runs
    // until the line stands in its column (bounded; the checks below tell a failure).
    DiagramKitViewTest::WaitFor([&] {
        // The grab is part of the condition: it forces a paint, and the placement may be waiting
        // for just that.
        a.Grab();
        return a.marker->GetLine().GetLeft() == a.Column();
    });
    const QImage image = a.Grab();
    const TRect plot = a.View().GetPlotRect();
    const int x = a.Column();
    ASSERT_GT(x, plot.left) << when;
    ASSERT_LT(x, plot.right) << when;
    EXPECT_EQ(a.marker->GetLine().GetLeft(), x) << when;
    const int height = plot.bottom - plot.top;
    // The line need not fill the whole column, as labels or the knob may cover part of it. For a
    // plot 400 pixels high at least 240 rows must have the colour, while three columns to the left
    // fewer than 100 may, so a wide block of that colour fails.
    EXPECT_GE(a.RowsOf(image, x, colour), height * 6 / 10) << when;
    EXPECT_LT(a.RowsOf(image, x - 3, colour), height / 4) << when;
}

} // namespace

TEST(MarkerLayerOnChart, LineKnobAndLabelsStandWhereTheModelPutThem)
{
    MarkedArea a;
    ASSERT_TRUE(a.marker->IsShowing());
    ExpectLineAt(a, Qt::black, "placed");
    const TRect plot = a.View().GetPlotRect();
    // The knob is centred on the bottom edge in its sky blue (selected: blue).
    const SLayerRecord& knob = a.marker->GetKnob().Control().Record();
    // Half the width is taken with integer division, the same way Centre() does it further down,
    // so the comparison with the line's column can be exact.
    EXPECT_EQ(knob.Left + knob.Width / 2, a.Column());
    EXPECT_EQ(knob.Top + knob.Height / 2, plot.bottom);
    const QImage image = a.Grab();
    // One pixel left of the line and one below the plot's edge: still inside the knob, but off the
    // marker line, which would otherwise give its own colour.
    const QColor fill(image.pixel(a.Column() - 1, plot.bottom + 1));
    EXPECT_TRUE(fill == QColor(ToQColor(clSkyBlue)) || fill == QColor(ToQColor(clBlue)))
        << fill.name().toStdString();
    // Labels 0 and 2 stack 3 pixels apart; the trace's label in the trace's colour.
    LineList& lines = a.marker->GetFrame().Lines();
    const SLayerRecord& l0 = lines.Label(0).Record();
    const SLayerRecord& l2 = lines.Label(2).Record();
    ASSERT_TRUE(l0.Visible);
    ASSERT_TRUE(l2.Visible);
    EXPECT_EQ(l2.Top, l0.Top + l0.Height + 3);
    EXPECT_EQ(l2.Font.Color, a.trace->GetColor());
    const QColor traceColour = ToQColor(a.trace->GetColor());
    // Adds up the differences of the three channels and accepts a sum below 90, so that the
    // softened edges of the glyphs count as the trace's colour too.
    const auto near = [&](QRgb p) {
        return std::abs(qRed(p) - traceColour.red()) + std::abs(qGreen(p) - traceColour.green()) +
                   std::abs(qBlue(p) - traceColour.blue()) < 90;
    };
    int traceColoured = 0, lineZeroColoured = 0;
    for (int y = l2.Top; y < l2.Top + l2.Height; ++y)
        for (int x = l2.Left; x < l2.Left + l2.Width; ++x)
            traceColoured += near(image.pixel(x, y));
    for (int y = l0.Top; y < l0.Top + l0.Height; ++y)
        for (int x = l0.Left; x < l0.Left + l0.Width; ++x)
            lineZeroColoured += near(image.pixel(x, y));
    EXPECT_GT(traceColoured, 5);
    // The same tolerance applied to label 0 must find nothing, which shows that the two labels do
    // not share a font colour.
    EXPECT_EQ(lineZeroColoured, 0) << "line 0 in the contrast colour";
}

TEST(MarkerLayerOnChart, LineFollowsResizeZoomAndAxesOff)
{
    MarkedArea a;
    ExpectLineAt(a, Qt::black, "placed");
    const int before = a.Column();
    a.f.Window()->resize(700, 500);
    // The area gets its new size explicitly as well as the window, so the test doesn't depend on a
    // layout passing the size on.
    a.f.Area->setGeometry(0, 0, 700, 500);
    a.Settle();
    // Without a changed column the check that follows would also pass for a line that had simply
    // stayed where it was. The later steps guard themselves in the same way.
    ASSERT_NE(a.Column(), before);
    ExpectLineAt(a, Qt::black, "resized");

    // A zoom on the band 5-12 MHz: the stimulus keeps its place in the new mapping.
    CDiagram& d = a.f.Diagram(0);
    const int zoomed = a.Column();
    const TRect plot = a.View().GetPlotRect();
    // The columns come from the mapping before the zoom. The band contains the marker's 8 MHz, so
    // the line must still be inside the plot afterwards, in another column.
    const int x1 = a.trace->CalcPosValue(dvtStimulus, 5e6);
    const int x2 = a.trace->CalcPosValue(dvtStimulus, 12e6);
    d.ZoomStart(x1, plot.top + 5);
    d.ZoomUpdate(x2, plot.bottom - 5);
    d.ZoomFinish(x2, plot.bottom - 5);
    a.Settle();
    ASSERT_NE(a.Column(), zoomed) << "the zoom changed the mapping";
    ExpectLineAt(a, Qt::black, "zoomed");

    const TRect zoomedPlot = a.View().GetPlotRect();
    d.GetChartModel()->AxesVisible = false;
    // Changing AxesVisible alone is not enough for the test: SetMargins() is called after it, and
    // the plot rectangle must then differ from the zoomed one.
    d.SetMargins();
    a.Settle();
    ASSERT_FALSE(a.View().GetPlotRect() == zoomedPlot);
    ExpectLineAt(a, Qt::black, "axes off");
}

TEST(MarkerLayerOnChart, BlackBackgroundGivesLightLines)
{
    MarkedArea a;
    // Theme 1 is the black one. The line must turn to the light grey 0xF2F2F2, since a black line
    // could not be told from the ground.
    a.f.Control().SetThemeIndex(1);
    a.Settle();
    ExpectLineAt(a, QColor(0xF2, 0xF2, 0xF2), "black theme");
}

TEST(MarkerLayerOnChart, PictureMarkerLineStandsAtTheMarkersStimulusInPicturesOfAnySize)
{
    // The marker on the trace's peak (13 MHz); in pictures narrower and wider than the screen
    // its line stands in the column of the peak the picture draws.
    MarkedArea a;
    CDiagram& d = a.f.Diagram(0);
    // 13 MHz is index 120, the top of the bell in Feed(). The trace itself thus shows where the
    // line belongs, without a mapping for the picture's size.
    a.marker->SetOnFreq(13e6, false, true);
    a.Settle();
    const QColor traceColour = ToQColor(a.trace->GetColor());
    for (const QSize size : {QSize(420, 400), QSize(1300, 500)}) {
        // The last two arguments are black and white and marker lines. The caller owns the
        // picture, so it goes straight into a unique_ptr.
        std::unique_ptr<TMetafile> picture(d.CreateMetafile(size.width(), size.height(), false,
                                                            true));
        ASSERT_NE(picture, nullptr);
        const QImage image = picture->ToImage(size);
        // The peak: the middle of the topmost row of the trace's colour (the curve is flat
        // there over a few pixels).
        int peakX = -1, peakY = image.height();
        for (int y = 0; y < image.height() && peakX < 0; ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == traceColour) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            if (first >= 0) {
                // The scan stops at the first row from the top that holds the trace's colour. With
                // that row coloured from column 210 to 216, for example, the peak is taken to be
                // at 213.
                peakX = (first + last) / 2;
                peakY = y;
            }
        }
        ASSERT_GE(peakX, 0) << size.width();
        // The marker line: the column with the most black pixels below the peak.
        int lineX = -1, most = 0;
        // The first 40 and the last 10 columns are left out, because the frame and the axis there
        // could hold longer black runs than the marker line. Counting starts at the peak's row,
        // below which the line has to run.
        for (int x = 40; x < image.width() - 10; ++x) {
            int n = 0;
            for (int y = peakY; y < image.height(); ++y)
                n += QColor(image.pixel(x, y)) == QColor(Qt::black);
            if (n > most) {
                most = n;
                lineX = x;
            }
        }
        // Three pixels allow for the rounding of the line's column and for a flat top whose middle
        // is found from whole pixels.
        EXPECT_NEAR(lineX, peakX, 3) << size.width();
    }
}

TEST(MarkerLayerOnChart, PictureOfATrackingMaximumOnANoisyFlatTopKeepsItsPlace)
{
    // A flat top with noise of a few thousandths of a decibel: the maximum the marker tracks
    // is the one a report's table reads, before and after pictures of other sizes and in
    // black and white; each picture draws the line at the same relative place.
    MarkedArea a;
    CDiagram& d = a.f.Diagram(0);
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = 1e6 + i * 1e5;
        // The curve stands near -4 for the indexes 41 to 159 and near -12 elsewhere, with a ripple
        // of 0.005. Many points on the top are almost equal, so a maximum searched again on other
        // points would easily land somewhere else.
        y[static_cast<std::size_t>(i)] = -12.0 + 0.005 * std::sin(i * 12.9898) +
                                         (i > 40 && i < 160 ? 8.0 : 0.0);
    }
    a.f.Channel->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    SMarkParams p = a.marker->GetParams();
    p.Mode = mMaxPower;
    p.bTracking = true;
    // The parameters are fetched, changed and handed back as a whole, so the fields that the test
    // doesn't touch keep their values.
    a.marker->SetParams(&p);
    a.Settle();
    const double table = a.marker->GetFreq();
    // The top's limits as stimulus values, 5 and 17 MHz: a maximum outside them would have been
    // found on the floor.
    ASSERT_GT(table, 1e6 + 40 * 1e5);
    ASSERT_LT(table, 1e6 + 160 * 1e5);
    const double relative = a.marker->GetHorizontalPosition();
    for (const QSize size : {QSize(420, 400), QSize(1300, 500)})
        for (const bool blackAndWhite : {false, true}) {
            std::unique_ptr<TMetafile> picture(
                d.CreateMetafile(size.width(), size.height(), blackAndWhite, true));
            ASSERT_NE(picture, nullptr);
            // Compared without a tolerance. The stimulus has to be the very value read before the
            // first picture, and a neighbouring point 100 kHz away with nearly the same response
            // is a failure.
            EXPECT_EQ(a.marker->GetFreq(), table) << size.width() << " " << blackAndWhite;
            EXPECT_NEAR(a.marker->GetHorizontalPosition(), relative, 1e-9)
                << size.width() << " " << blackAndWhite;
        }
    a.Settle();
    // Checked once more after the event loop has run, since drawing a picture could leave a
    // placement queued that changes the marker later.
    EXPECT_EQ(a.marker->GetFreq(), table);
}

TEST(MarkerLayerOnChart, PicturesHoldMarkerLinesOnlyWhenAskedAndNeverTheLayer)
{
    MarkedArea a;
    CDiagram& d = a.f.Diagram(0);
    // A lambda that returns a value can't use ASSERT, so a missing picture is reported by EXPECT
    // and an empty image is returned.
    const auto render = [&](bool markerLines) {
        std::unique_ptr<TMetafile> picture(d.CreateMetafile(800, 500, false, markerLines));
        EXPECT_NE(picture, nullptr);
        return picture ? picture->ToImage(QSize(800, 500)) : QImage();
    };
    // The knob in a colour nothing else on the chart has.
    constexpr TColor kKnob = 0x40FF80;
    // The knob belongs to the marker layer, so a pixel of its colour in a picture would show that
    // the layer had been painted into it. The grab of the widget below proves first that the
    // colour can be found.
    a.marker->GetKnob().Control().SetFillColor(kKnob);
    const auto knobPixels = [&](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == QColor(ToQColor(kKnob));
        return n;
    };
    a.Settle();
    ASSERT_GT(knobPixels(a.Grab()), 10) << "the screen shows the knob";
    const auto blackColumn = [](const QImage& image) {
        // The column with the most black pixels (the left axis excluded) and their count.
        int best = -1, most = 0;
        // Leaves out the left axis and the right border, whose black lines would beat the marker
        // line. Ties keep the leftmost column, because a later one must have more pixels to
        // replace it.
        for (int x = 60; x < image.width() - 20; ++x) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                n += QColor(image.pixel(x, y)) == QColor(Qt::black);
            if (n > most) {
                most = n;
                best = x;
            }
        }
        return std::pair{best, most};
    };
    const QImage with = render(true);
    const QImage without = render(false);
    EXPECT_EQ(knobPixels(with), 0);
    EXPECT_EQ(knobPixels(without), 0);
    const auto [x, rows] = blackColumn(with);
    // Of the picture's 500 rows more than 300 must be black in the line's column; without marker
    // lines the best column stays under 100. The gap between the limits leaves room for text and
    // grid.
    EXPECT_GT(rows, 300) << "a marker line from the plot's top to its bottom";
    EXPECT_LT(blackColumn(without).second, 100) << "no line without marker lines";
    // The line stands where the marker's relative position puts it in the picture's plot.
    const double relative = a.marker->GetHorizontalPosition();
    EXPECT_GT(relative, 0.0);
    // The column is turned into a percentage of the full 800 pixels, while the marker's position
    // refers to the plot inside them. The margins shift the two against each other, hence the wide
    // tolerance of 8.
    EXPECT_NEAR(double(x) / 800.0 * 100.0, relative, 8.0);
    // The screen still shows the layer afterwards.
    ExpectLineAt(a, Qt::black, "after the pictures");
}

// ---------------------------------------------------------------- hot spots

TEST(ChartHotSpotsOnView, UpperOfTwoTakesThePressKeepsTheDragAndShowsItsCursor)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    QWidget* chart = f.View(0).Chart();
    std::vector<std::string> events;
    // Builds a hot spot whose four handlers write one line each: name, action, position, button.
    // The handlers keep `events` by reference, so the list must outlive the spots.
    const auto spot = [&](const char* name, TRect bounds, int z, int cursor) {
        SHotSpot s;
        s.Bounds = bounds;
        s.Z = z;
        s.Cursor = cursor;
        s.Hint = name;
        const auto record = [&events, name](const char* what) {
            return [&events, name, what](const SHotSpotMouse& m) {
                events.push_back(std::string(name) + " " + what + " " + std::to_string(m.At.x) +
                                 "," + std::to_string(m.At.y) + " " + std::to_string(m.Button));
            };
        };
        s.OnPress = record("press");
        s.OnMove = record("move");
        s.OnRelease = record("release");
        s.OnDoubleClick = record("double");
        return s;
    };
    const int id = d.HotSpots().AddProvider([&](std::vector<SHotSpot>& out) {
        // The smaller spot lies wholly inside the larger one and is handed over first. Its higher
        // Z has to decide, not the order in which the spots come.
        out.push_back(spot("upper", TRect{120, 100, 180, 160}, 2, 1));
        out.push_back(spot("lower", TRect{100, 80, 200, 180}, 1, 2));
    });
    QTest::mouseMove(chart, QPoint(150, 130));
    EXPECT_EQ(chart->toolTip(), "upper");
    QTest::mouseMove(chart, QPoint(110, 90));
    EXPECT_EQ(chart->toolTip(), "lower");
    QTest::mouseMove(chart, QPoint(400, 400));
    EXPECT_TRUE(chart->toolTip().isEmpty());
    // The hover moves above have left their own lines. They are dropped so that the press is the
    // first event in the list.
    events.clear();
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(150, 130));
    {
        // Far past both rectangles, the left button held (said outright: QTest's own button
        // state depends on the tests run before).
        QMouseEvent move(QEvent::MouseMove, QPoint(300, 260), chart->mapToGlobal(QPoint(300, 260)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(chart, &move);
    }
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPoint(300, 260),
                            chart->mapToGlobal(QPoint(300, 260)), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(chart, &release);
    }
    // The checks below read the second to last entry. At least three are asked for and not exactly
    // three, because further moves may have been delivered in between.
    ASSERT_GE(events.size(), 3u) << ::testing::PrintToString(events);
    // Positions are relative to the upper spot's corner (120, 100): the press at (150, 130) gives
    // 30,30. The move to (300, 260) gives 180,160, although that is outside the spot. The button
    // is 1 for the left one and 0 for a move.
    EXPECT_EQ(events.front(), "upper press 30,30 1");
    EXPECT_EQ(events[events.size() - 2], "upper move 180,160 0");
    EXPECT_EQ(events.back(), "upper release 180,160 1");
    // rfind() with position 0 succeeds only at the very start of the string, so it tests the
    // prefix: the lower spot got nothing.
    for (const std::string& e : events)
        EXPECT_EQ(e.rfind("upper", 0), 0u) << e;
    EXPECT_FALSE(d.ZoomTracking()) << "the zoom never saw the press";
    // The provider refers to the local `spot` and `events`, so it is taken out of the diagram
    // before these go out of scope.
    d.HotSpots().RemoveProvider(id);
}

TEST(ChartHotSpotsOnView, CursorOfTheHotSpotUnderTheMouse)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    QWidget* chart = f.View(0).Chart();
    // The inner spot comes second here and has the higher Z. Cursor 0 must show as the arrow and
    // -14 as the horizontal split cursor, and leaving both spots must bring the arrow back.
    d.HotSpots().AddProvider([](std::vector<SHotSpot>& out) {
        SHotSpot a;
        a.Bounds = TRect{100, 80, 200, 180};
        a.Cursor = 0;
        out.push_back(a);
        SHotSpot b;
        b.Bounds = TRect{120, 100, 180, 160};
        b.Z = 1;
        b.Cursor = -14; // the split cursor
        out.push_back(b);
    });
    QTest::mouseMove(chart, QPoint(110, 90));
    const Qt::CursorShape outer = chart->cursor().shape();
    QTest::mouseMove(chart, QPoint(150, 130));
    const Qt::CursorShape inner = chart->cursor().shape();
    EXPECT_EQ(inner, Qt::SplitHCursor);
    EXPECT_EQ(outer, Qt::ArrowCursor);
    QTest::mouseMove(chart, QPoint(400, 400));
    EXPECT_EQ(chart->cursor().shape(), Qt::ArrowCursor);
}

// ---------------------------------------------------------------- the mouse and the keys

namespace {

// The centre of a record of the layer, in chart pixels.
QPoint Centre(const TLayerControl& control)
{
    const SLayerRecord& r = control.Record();
    return {r.Left + r.Width / 2, r.Top + r.Height / 2};
}

// A left-button drag on the chart in steps of a few pixels, with the modifiers held.
void Drag(QWidget* chart, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
{
    // Every event sent as it stands: QTest's remembered button state and click timing depend
    // on the tests run before (a press could become a double click).
    QMouseEvent press(QEvent::MouseButtonPress, from, chart->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(chart, &press);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        // The last step, i = 4, lands exactly on `to`. QPoint's division rounds, so a drag by (40,
        // -3) first moves by (10, -1); the intermediate points may be a pixel off without changing
        // the end.
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, p, chart->mapToGlobal(p), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QApplication::sendEvent(chart, &move);
    }
    // The released button is named as the cause, but no longer as held. The moves are the
    // opposite: no cause, with the left button held.
    QMouseEvent release(QEvent::MouseButtonRelease, to, chart->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(chart, &release);
}

CMarkersManager& Manager(MarkedArea& a)
{
    // The cast isn't tested here because MarkedArea's constructor has already checked it for this
    // diagram.
    return *dynamic_cast<CMarkersManager*>(a.f.Diagram(0).Markers());
}

} // namespace

TEST(MarkerMouse, KnobDragMovesTheLineAndTheStimulusFollows)
{
    MarkedArea a;
    QWidget* chart = a.View().Chart();
    const int x0 = a.marker->GetLine().GetLeft();
    const QPoint knob = Centre(a.marker->GetKnob().Control());
    // The three pixels upwards are there on purpose: the line must follow the sideways part and
    // ignore the rest.
    Drag(chart, knob, knob + QPoint(40, -3));
    EXPECT_EQ(a.marker->GetLine().GetLeft(), x0 + 40);
    // The stimulus has to be the one that belongs to the new column, within 1 Hz. With snapping to
    // points it could be up to half a step of 100 kHz away.
    EXPECT_NEAR(a.marker->GetFreq(), a.trace->CalcValueXPos(x0 + 40), 1.0);
    EXPECT_FALSE(a.f.Diagram(0).ZoomTracking());
    // The knob followed: a second drag from its new centre moves it back.
    const QPoint moved = Centre(a.marker->GetKnob().Control());
    EXPECT_EQ(moved.x(), knob.x() + 40);
    Drag(chart, moved, moved - QPoint(40, 0));
    EXPECT_EQ(a.marker->GetLine().GetLeft(), x0);
}

TEST(MarkerMouse, DiscreteDragLandsOnTheNearerPoint)
{
    MarkedArea a;
    SMarkParams p = a.marker->GetParams();
    p.bDiscrete = true;
    a.marker->SetParams(&p);
    const QPoint knob = Centre(a.marker->GetKnob().Control());
    // 23 pixels is an arbitrary distance that need not hit a point, so the line has to move away
    // from the pointer to the nearest one.
    Drag(a.View().Chart(), knob, knob + QPoint(23, 0));
    const double f = a.marker->GetFreq();
    EXPECT_GT(f, 8.1e6) << "the drag moved the marker";
    // The points lie every 100 kHz from 1 MHz.
    const double index = (f - 1e6) / 1e5;
    // A stimulus on a point gives a whole number here: 8.3 MHz, for example, gives 73. The
    // tolerance takes up the floating-point division.
    EXPECT_NEAR(index, std::round(index), 1e-6) << f;
    const int line = a.marker->GetLine().GetLeft();
    EXPECT_EQ(line, a.trace->CalcPosValue(dvtStimulus, f));
    // No other point lies nearer the pixel the mouse went to.
    const double aimed = a.trace->CalcValueXPos(a.trace->CalcPosValue(dvtStimulus, 8e6) + 23);
    // With points 100 kHz apart the nearest one is at most 50 kHz away from the stimulus under the
    // pointer; 1 Hz is added for rounding.
    EXPECT_LE(std::fabs(aimed - f), 0.5e5 + 1.0);
}

namespace {

// Marker 1 switched off beside a showing marker 2, then dragged past the plot's left edge:
// parked. Returns the parked line's column.
int ParkByDrag(MarkedArea& a)
{
    CMarkersManager& m = Manager(a);
    CMarker* other = m.Marker(1);
    EXPECT_EQ(other->LinkToTrace(0), 0);
    other->SetActive(true);
    other->SetOnFreq(15e6, false, true);
    // Marker 2 is showing before marker 1 is switched off, so there is a marker that can take over
    // the selection once the first one is parked.
    a.marker->SetActive(false);
    DiagramKitViewTest::WaitFor([&] {
        a.Grab();
        return other->IsShowing();
    });
    EXPECT_FALSE(a.marker->GetActivated());
    EXPECT_FALSE(a.marker->GetParked());
    const TRect plot = a.View().GetPlotRect();
    const QPoint knob = Centre(a.marker->GetKnob().Control());
    m.SetActiveMarker(a.marker);
    Drag(a.View().Chart(), knob, QPoint(plot.left - 30, knob.y()));
    EXPECT_TRUE(a.marker->GetParked());
    EXPECT_TRUE(other->IsSelected()) << "the selection goes to the first showing marker";
    // The parked line stands half a knob and one pixel left of the plot, which keeps the knob
    // clear of the plot area. With half a knob being 9 pixels, the plot's edge is 10 pixels to the
    // right of the line.
    const int parkedX = plot.left - a.marker->GetKnob().GetWidth() / 2 - 1;
    EXPECT_EQ(a.marker->GetLine().GetLeft(), parkedX);
    // Further paints could place the marker again, so the state is looked at once more after a
    // grab.
    DiagramKitViewTest::WaitFor([&] {
        a.Grab();
        return a.marker->GetLine().GetLeft() == parkedX && a.marker->GetParked();
    });
    return parkedX;
}

} // namespace

TEST(MarkerMouse, ParkedPastTheLeftEdgeAndBroughtBackByItsKnob)
{
    // The knob pulled in by so many pixels from its parked place: short of the plot it stays
    // parked; at the plot's edge and beyond the marker is switched on and its line lands under
    // the pointer, at the trace's start when that is the plot's edge.
    const struct Case {
        // The parked line is 10 pixels from the plot's edge. A pull of 9 therefore ends one pixel
        // short, 10 lands on the edge itself, and 12 and 40 land inside.
        int pull;
        bool parked;
    } cases[] = {{9, true}, {10, false}, {12, false}, {40, false}};
    for (const Case& c : cases) {
        MarkedArea a;
        const int parkedX = ParkByDrag(a);
        if (HasFatalFailure())
            return;
        const TRect plot = a.View().GetPlotRect();
        // The edge case depends on this: if the trace began further right, a pull of 10 would end
        // at a column without data.
        ASSERT_EQ(a.trace->CalcPosValue(dvtStimulus, 1e6), plot.left) << "the trace starts there";
        const QPoint parked = Centre(a.marker->GetKnob().Control());
        ASSERT_EQ(parked.x(), parkedX) << "the knob is centred on its line";
        Drag(a.View().Chart(), parked, parked + QPoint(c.pull, 0));
        EXPECT_EQ(a.marker->GetParked(), c.parked) << c.pull;
        if (c.parked) {
            // A pull that ends short of the plot is undone, so the line is back in its parked
            // column and not nine pixels further on.
            EXPECT_EQ(a.marker->GetLine().GetLeft(), parkedX) << c.pull;
            continue;
        }
        EXPECT_TRUE(a.marker->GetActivated()) << c.pull;
        EXPECT_TRUE(a.marker->IsShowing()) << c.pull;
        const int landed = parkedX + c.pull;
        EXPECT_EQ(a.marker->GetLine().GetLeft(), landed) << c.pull;
        EXPECT_EQ(Centre(a.marker->GetKnob().Control()).x(), landed) << c.pull;
        EXPECT_NEAR(a.marker->GetFreq(), a.trace->CalcValueXPos(landed), 1.0) << c.pull;
        // Placed again, the line stays in its stimulus' column.
        a.marker->Repaint();
        EXPECT_EQ(a.marker->GetLine().GetLeft(), landed) << c.pull;
    }
}

TEST(MarkerMouse, ParkedKnobPulledToTheMiddleOfThePlotLandsUnderTheRelease)
{
    // The parked knob on top (the one a press reaches), pulled to the middle of the plot in
    // one drag: parked by a drag; parked by a drag and placed again by a sweep; never switched
    // on (parked from the start, linked to no trace).
    enum Parked { ByDrag, ByDragThenSweep, FromTheStart };
    for (const Parked how : {ByDrag, ByDragThenSweep, FromTheStart}) {
        MarkedArea a;
        CMarkersManager& m = Manager(a);
        if (how != FromTheStart) {
            ParkByDrag(a);
            if (HasFatalFailure())
                return;
        }
        if (how != ByDrag) {
            // A second sweep makes the diagram place its markers again. The parked one must come
            // through it still parked and still able to be dragged.
            Feed(*a.f.Channel);
            a.Settle();
        }
        const TRect plot = a.View().GetPlotRect();
        CMarker* pulled = nullptr;
        // Parked knobs can lie on top of one another, and a press reaches the uppermost. It is
        // found as the visible parked knob with the highest place in the layer's order, where
        // later means further in front; -1 lets the first candidate win.
        int topZ = -1;
        const std::vector<CMarkerLayer::Id>& order = m.Layer().ZOrder();
        for (int i = 0; i < m.GetMarkerCount(); ++i) {
            CMarker* c = m.Marker(static_cast<unsigned>(i));
            if (!c->GetParked() || !c->GetKnob().Control().Record().Visible)
                continue;
            for (std::size_t z = 0; z < order.size(); ++z)
                if (order[z] == c->GetKnob().Control().LayerId() && int(z) > topZ) {
                    topZ = int(z);
                    pulled = c;
                }
        }
        ASSERT_NE(pulled, nullptr) << how;
        // After a parking drag the uppermost knob must be marker 1's. In the third case that
        // marker is still in use at 8 MHz, so the knob found belongs to another one.
        EXPECT_EQ(pulled == a.marker, how != FromTheStart) << how;
        const QPoint knob = Centre(pulled->GetKnob().Control());
        EXPECT_LT(knob.x(), plot.left) << how << ": the knob sits left of the plot";
        // Pressed and moved up and down only: still parked, wherever the knob stood.
        Drag(a.View().Chart(), knob, knob - QPoint(0, 30));
        // Without a sideways part the drag never gets nearer to the plot, so the marker must be
        // neither switched on nor shifted, and the next press can use the same point.
        EXPECT_TRUE(pulled->GetParked()) << how;
        EXPECT_FALSE(pulled->GetActivated()) << how;
        EXPECT_EQ(Centre(pulled->GetKnob().Control()).x(), knob.x()) << how;
        const QPoint release((plot.left + plot.right) / 2, knob.y());
        Drag(a.View().Chart(), knob, release);
        ASSERT_FALSE(pulled->GetParked()) << how;
        EXPECT_TRUE(pulled->GetActivated()) << how;
        // The event loop runs the placements the drag queued, until the line stands in its
        // stimulus' column.
        DiagramKitViewTest::WaitFor([&] {
            a.Grab();
            return pulled->GetLine().GetLeft() ==
                   a.trace->CalcPosValue(dvtStimulus, pulled->GetFreq());
        });
        EXPECT_TRUE(pulled->IsShowing()) << how;
        // One pixel of tolerance, because the line is placed again from its stimulus and the way
        // from pixel to stimulus and back may round.
        EXPECT_NEAR(pulled->GetLine().GetLeft(), release.x(), 1) << how;
        EXPECT_NEAR(Centre(pulled->GetKnob().Control()).x(), release.x(), 1) << how;
        // Within a point (every 100 kHz) of the stimulus under the release.
        EXPECT_NEAR(pulled->GetFreq(), a.trace->CalcValueXPos(release.x()), 1e5) << how;
    }
}

TEST(MarkerMouse, ShiftDragMovesTheFrameUpAndDownOnlyAndFlipsIt)
{
    MarkedArea a;
    QWidget* chart = a.View().Chart();
    Frame& frame = a.marker->GetFrame();
    const int line = a.marker->GetLine().GetLeft();
    const int top = frame.GetTop();
    const bool flipped = frame.IsFlipped();
    // Three pixels below the frame's upper edge and halfway across, a point that is on the frame
    // whatever its labels are. The same grip is used again for the second drag.
    const QPoint inFrame(frame.GetLeft() + frame.GetWidth() / 2, frame.GetTop() + 3);
    Drag(chart, inFrame, inFrame + QPoint(0, 60), Qt::ShiftModifier);
    EXPECT_EQ(a.marker->GetLine().GetLeft(), line) << "no sideways move with Shift";
    EXPECT_EQ(frame.GetTop(), top + 60);
    EXPECT_EQ(frame.IsFlipped(), flipped);
    const double pos = a.marker->GetParams().dFramePos;
    const TRect plot = a.View().GetPlotRect();
    // The position is a percentage of the way the frame can travel, which is the plot's height
    // less the frame's own. With a plot of 400, a frame of 100 and an offset of 60 it is 20; at
    // the bottom it is 100.
    EXPECT_NEAR(pos, (frame.GetTop() - plot.top) * 100.0 / (plot.bottom - plot.top - frame.GetHeight()),
                1e-9);
    // Pulled past the frame's outer side: the frame goes to the other side of the line.
    const QPoint again(frame.GetLeft() + frame.GetWidth() / 2, frame.GetTop() + 3);
    // The outer side is the one away from the line: the right side of a flipped frame, the left
    // side of one that isn't. The pointer goes 15 pixels beyond it, and the line must not follow.
    const int outside = flipped ? frame.GetLeft() + frame.GetWidth() + 15 : frame.GetLeft() - 15;
    Drag(chart, again, QPoint(outside, again.y()), Qt::ShiftModifier);
    EXPECT_NE(frame.IsFlipped(), flipped);
    EXPECT_EQ(a.marker->GetLine().GetLeft(), line);
}

TEST(MarkerMouse, PressAwayFromTheMarkersStillZooms)
{
    MarkedArea a;
    QWidget* chart = a.View().Chart();
    const TRect plot = a.View().GetPlotRect();
    const QPoint from(plot.left + 30, plot.top + 30);
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    // The move is sent by hand with the left button given as held, so that the gesture doesn't
    // depend on the button state QTest remembers.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(80, 80), chart->mapToGlobal(from),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(chart, &move);
    EXPECT_TRUE(a.f.Diagram(0).ZoomTracking());
    QTest::mouseRelease(chart, Qt::LeftButton, {}, from + QPoint(80, 80));
}

TEST(MarkerKeys, TypedInTheTraceListReachTheSelectedMarker)
{
    MarkedArea a;
    CDiagram& d = a.f.Diagram(0);
    // Two more traces make three, so Ctrl+3 has a trace with index 2 to link to. They use the same
    // channel, and the Feed() afterwards gives them data.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(d.AddDataTrace());
        d.GetTrace(d.GetTraceCount() - 1)->SetMeasurement(a.f.Channel);
    }
    Feed(*a.f.Channel);
    a.Settle();
    QWidget* list = a.View().TraceList();
    ASSERT_TRUE(a.marker->IsSelected());
    ASSERT_EQ(a.marker->GetParams().nTrace, 0);
    QTest::keyClick(list, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(a.marker->GetParams().nTrace, 2) << "Ctrl+3 links trace index 2";
    QTest::keyClick(list, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(a.marker->GetParams().nTrace, 2) << "Ctrl+0 does nothing";

    // E switches an adaptive extremum snapping off.
    SMarkParams p = a.marker->GetParams();
    p.ExtremeMode = xAdaptive;
    a.marker->SetParams(&p);
    // The key doesn't return to the mode it left: from adaptive it goes to off, and from off to
    // single.
    QTest::keyClick(list, Qt::Key_E);
    EXPECT_EQ(a.marker->GetParams().ExtremeMode, xOff);
    QTest::keyClick(list, Qt::Key_E);
    EXPECT_EQ(a.marker->GetParams().ExtremeMode, xSingle);

    // V switches the marker off and on.
    QTest::keyClick(list, Qt::Key_V);
    EXPECT_FALSE(a.marker->GetActivated());
    QTest::keyClick(list, Qt::Key_V);
    EXPECT_TRUE(a.marker->GetActivated());
}

TEST(MarkerKeys, ArrowsStepDiscretePointsAndStopAtTheEnds)
{
    MarkedArea a;
    QWidget* list = a.View().TraceList();
    SMarkParams p = a.marker->GetParams();
    // Snapping to extrema is switched off along with choosing discrete points; otherwise an arrow
    // key might look for an extremum and not for the neighbouring point.
    p.bDiscrete = true;
    p.ExtremeMode = xOff;
    a.marker->SetParams(&p);
    struct Case {
        double from;
        Qt::Key key;
        double to;
    } cases[] = {
        {8e6, Qt::Key_Right, 8.1e6},
        {8e6, Qt::Key_Left, 7.9e6},
        {21e6, Qt::Key_Right, 21e6}, // the last point
        {1e6, Qt::Key_Left, 1e6},    // point 0
    };
    for (const Case& c : cases) {
        // Each case places the marker itself, so no case depends on where the one before ended. At
        // 21 MHz and at 1 MHz there is no further point, and the key must leave the marker there.
        a.marker->SetOnFreq(c.from, false, true);
        QTest::keyClick(list, c.key);
        EXPECT_NEAR(a.marker->GetFreq(), c.to, 1.0) << c.from << " " << c.key;
    }
}

// ---------------------------------------------------------------- auto search in a drag

TEST(MarkerMouse, DragShowsTheExtremaAsPaleYellowTrianglesAndTheReleaseSnaps)
{
    MarkedArea a;
    // Three peaks (3, 11 and 19 MHz) and two dips (7 and 15 MHz).
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = 1e6 + i * 1e5;
        // One period is 80 points, or 8 MHz, and the values swing by 8 around -20. The peaks of
        // -12 are at the indexes 20, 100 and 180, the dips of -28 at 60 and 140.
        y[static_cast<std::size_t>(i)] = -20.0 + 8.0 * std::sin(2.0 * M_PI * (i - 0.0) / 80.0);
    }
    a.f.Channel->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    SMarkParams p = a.marker->GetParams();
    p.ExtremeMode = xSingle;
    // An excursion of 3 is far below the 16 between a peak and the neighbouring dip, so none of
    // the five extrema drops out.
    p.dExcursion = 3.0;
    a.marker->SetParams(&p);
    a.Settle();
    QWidget* chart = a.View().Chart();
    const QPoint knob = Centre(a.marker->GetKnob().Control());
    QMouseEvent press(QEvent::MouseButtonPress, knob, chart->mapToGlobal(knob), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(chart, &press);
    // Towards the peak at 11 MHz, held short of it.
    const QPoint to(a.trace->CalcPosValue(dvtStimulus, 10.6e6), knob.y());
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     {});
    // Press and move without a release: the search is active and its triangles are on the chart
    // until the release further down.
    QApplication::sendEvent(chart, &move);
    ASSERT_TRUE(a.marker->IsAutoSearching());
    const QColor pale(255, 255, 128);
    struct Extremum {
        double x, y;
        bool peak;
    } extrema[] = {{3e6, -12, true},  {11e6, -12, true}, {19e6, -12, true},
                   {7e6, -28, false}, {15e6, -28, false}};
    QImage image;
    DiagramKitViewTest::WaitFor([&] {
        image = a.Grab();
        return QColor(image.pixel(a.trace->CalcPosValue(dvtStimulus, 3e6),
                                  a.trace->CalcPosValue(dvtResponse, -12) + 1)) == pale;
    });
    // Counts the pale pixels in a square of 13 by 13 around a point. It reads `image` by
    // reference, so it uses the picture that the wait above took last.
    const auto paleAround = [&](int cx, int cy) {
        int n = 0;
        for (int yy = cy - 6; yy <= cy + 6; ++yy)
            for (int xx = cx - 6; xx <= cx + 6; ++xx)
                n += QColor(image.pixel(xx, yy)) == pale;
        return n;
    };
    int total = 0;
    for (const Extremum& e : extrema) {
        const int cx = a.trace->CalcPosValue(dvtStimulus, e.x);
        const int cy = a.trace->CalcPosValue(dvtResponse, e.y);
        // Inside the triangle next to its point: a peak's opens downwards from its apex, a dip's
        // upwards from its point.
        EXPECT_EQ(QColor(image.pixel(cx, cy + (e.peak ? 1 : -1))), pale) << e.x;
        // The triangle's other half-height is narrower: its wide side faces away from the apex.
        const int wide = e.peak ? cy + 3 : cy - 3;
        const int narrow = e.peak ? cy - 3 : cy + 3;
        // Two columns beside the middle, three rows from the point: covered on the wide side, and
        // free on the far side of the apex. A triangle drawn upside down would fail both checks.
        EXPECT_EQ(QColor(image.pixel(cx - 2, wide)), pale) << e.x;
        EXPECT_NE(QColor(image.pixel(cx - 2, narrow)), pale) << e.x;
        const int here = paleAround(cx, cy);
        EXPECT_GT(here, 10) << e.x;
        total += here;
    }
    int everywhere = 0;
    for (int yy = 0; yy < image.height(); ++yy)
        for (int xx = 0; xx < image.width(); ++xx)
            everywhere += QColor(image.pixel(xx, yy)) == pale;
    // Each extremum's pixels were added up in its own square, and the squares don't overlap. If
    // the whole picture holds the same number, no triangle stands elsewhere or reaches beyond its
    // square.
    EXPECT_EQ(everywhere, total) << "pale yellow only at the extrema";

    QMouseEvent release(QEvent::MouseButtonRelease, to, chart->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(chart, &release);
    EXPECT_FALSE(a.marker->IsAutoSearching());
    EXPECT_EQ(a.marker->GetParams().Mode, mMaxPower);
    // The snap also changes the marker's mode, so from here on it is a maximum marker at 11 MHz
    // and not a free one at 10.6 MHz.
    EXPECT_NEAR(a.marker->GetFreq(), 11e6, 1.0);
    DiagramKitViewTest::WaitFor([&] {
        image = a.Grab();
        return QColor(image.pixel(a.trace->CalcPosValue(dvtStimulus, 3e6),
                                  a.trace->CalcPosValue(dvtResponse, -12) + 1)) != pale;
    });
    int after = 0;
    for (int yy = 0; yy < image.height(); ++yy)
        for (int xx = 0; xx < image.width(); ++xx)
            after += QColor(image.pixel(xx, yy)) == pale;
    EXPECT_EQ(after, 0) << "the overlays go with the release";
}

TEST(MarkerLayerOnChart, RangeLineAndItsBracketsAlongTheBottomEdge)
{
    MarkedArea a;
    a.marker->SetMode(mMaxPower);
    // The range runs from 9 to 17 MHz, so the maximum stays inside it and both ends lie well
    // within the plot.
    a.marker->SetSeekRange(false, 9e6, 17e6); // around the peak at 13 MHz
    ASSERT_TRUE(a.marker->IsSelected());
    RangeLine& range = a.marker->GetRangeLine();
    const int lo = a.trace->CalcPosValue(dvtStimulus, 9e6);
    const int hi = a.trace->CalcPosValue(dvtStimulus, 17e6);
    QImage image;
    DiagramKitViewTest::WaitFor([&] {
        image = a.Grab();
        return range.Control().Record().Visible && range.Control().Record().Left == lo;
    });
    // Copied, not referred to, so that the numbers stay those that belong to `image` even if the
    // layer is placed again.
    const SLayerRecord line = range.Control().Record();
    const TRect plot = a.View().GetPlotRect();
    ASSERT_TRUE(line.Visible);
    EXPECT_EQ(line.Left, lo);
    // The width reaches up to the end's column without including it, and the row is the last one
    // inside the plot, as its bottom is exclusive.
    EXPECT_EQ(line.Left + line.Width, hi);
    EXPECT_EQ(line.Top, plot.bottom - 1);
    const QColor blue = ToQColor(clBlue);
    // The line along the bottom edge between the range's ends, and nothing of it beyond them.
    for (int x = lo + 3; x < hi - 3; x += 7)
        EXPECT_EQ(QColor(image.pixel(x, line.Top)), blue) << x;
    for (int x : {lo - 6, hi + 6})
        EXPECT_NE(QColor(image.pixel(x, line.Top)), blue) << x;
    // Each bracket stands across the line at its end, above and below it.
    for (const TBracket* bracket : {&range.StartBracket(), &range.EndBracket()}) {
        const SLayerRecord& b = bracket->Record();
        ASSERT_TRUE(b.Visible);
        // The start bracket has its left side at the start of the range, the end bracket its right
        // side at the end, so the end's left edge is expected at hi - Width. One pixel of rounding
        // is allowed.
        EXPECT_LE(std::abs(b.Left - (bracket == &range.StartBracket() ? lo : hi - b.Width)), 1);
        // The rows of the bracket's short strokes, one row inside its top and bottom, as in the
        // bracket test above. They lie off the range line, so blue found there belongs to the
        // bracket.
        for (int y : {b.Top + 1, b.Top + b.Height - 2}) {
            int inked = 0;
            for (int x = b.Left; x <= b.Left + b.Width; ++x)
                inked += QColor(image.pixel(x, y)) == blue;
            EXPECT_GT(inked, 0) << b.Left << "," << y;
        }
    }
}

// ---------------------------------------------------------------- the marker's pop-up menu

namespace {

// A button pressed and let go on the chart, every event as it stands.
void Click(QWidget* chart, QPoint at, Qt::MouseButton button)
{
    // The pressed button is given both as the cause and as held; the release below names it as the
    // cause with nothing held any more.
    QMouseEvent press(QEvent::MouseButtonPress, at, chart->mapToGlobal(at), button, button, {});
    QApplication::sendEvent(chart, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, chart->mapToGlobal(at), button,
                        Qt::NoButton, {});
    QApplication::sendEvent(chart, &release);
}

// The menu's items as the recorder writes them, without the tags: caption, check mark, state,
// key text; submenus indented.
void MenuLines(const QMenu* menu, std::vector<std::string>& lines, const std::string& indent = "")
{
    for (QAction* a : menu->actions()) {
        // Separators and submenus are sorted out first, since they carry no check mark or key
        // text. A submenu's items follow their title, indented by two more spaces.
        if (a->isSeparator()) {
            lines.push_back(indent + "-");
        } else if (a->menu()) {
            lines.push_back(indent + ">" + a->text().toStdString() +
                            (a->isEnabled() ? "" : " disabled"));
            MenuLines(a->menu(), lines, indent + "  ");
        } else {
            // Qt keeps the key text after a tab in the item's text. A ticked item "Name\tCtrl+1"
            // is written as "Name * [Ctrl+1]", the form that WithoutTags() produces from the
            // recorder's lines.
            const QString key = a->text().section('\t', 1);
            lines.push_back(indent + a->text().section('\t', 0, 0).toStdString() +
                            (a->isChecked() ? " *" : "") + (a->isEnabled() ? "" : " disabled") +
                            (key.isEmpty() ? "" : " [" + key.toStdString() + "]"));
        }
    }
}

// ---------------------------------------------------------------- relation markers

namespace {

// MarkedArea with a second free marker at 14 MHz.
struct RelatedArea : MarkedArea {
    CMarker* other = nullptr;
    RelatedArea()
    {
        other = Manager(*this).Marker(1);
        EXPECT_EQ(other->LinkToTrace(0), 0);
        other->SetActive(true);
        // 14 MHz is 6 MHz above the first marker, which is the difference a relation between the
        // two has to show.
        other->SetOnFreq(14e6, false, true);
        Settle();
    }
    CRelationMarker& Relation(unsigned k) { return *Manager(*this).Relation(k); }
    // A drag from the marker's indicator image to the chart point.
    void DropFromIndicator(CMarker& from, QPoint to)
    {
        // The drag starts on the indicator image in the marker's frame; a drag from the knob would
        // move the marker and join nothing.
        Drag(View().Chart(), Centre(from.GetFrame().Indicator()), to);
        Settle();
    }
    // Relation 0 from the first marker to the other, its line halfway down the chart.
    CRelationMarker& JoinHalfway()
    {
        const TRect plot = f.Diagram(0).GetChartWindowBounds();
        // The column is that of the other marker's line, which is what the drop has to hit; the
        // height is free and becomes the height of the relation.
        DropFromIndicator(*marker, QPoint(other->GetLeft(), (plot.top + plot.bottom) / 2));
        return Relation(0);
    }
    // The middle of the relation's line.
    static QPoint OnLine(CRelationMarker& r)
    {
        return QPoint(r.LineControl().Left() + r.LineControl().Width() / 2, r.LineControl().Top());
    }
};

} // namespace

TEST(RelationMouse, DropFromTheIndicatorOntoAnotherMarkerMakesRelationZeroAtTheDropHeight)
{
    RelatedArea a;
    const TRect plot = a.View().GetPlotRect();
    const int y = plot.top + (plot.bottom - plot.top) * 3 / 4;
    a.DropFromIndicator(*a.marker, QPoint(a.other->GetLeft(), y));
    CRelationMarker& r = a.Relation(0);
    ASSERT_TRUE(r.GetActivated());
    // Marker A is the one the drag began at and B the one it was dropped on. DropsThatJoinNothing
    // relies on this order.
    EXPECT_EQ(r.GetParams().nMarkerA, 0);
    EXPECT_EQ(r.GetParams().nMarkerB, 1);
    EXPECT_EQ(r.LineControl().Top(), y);
    // 14 MHz less 8 MHz, B minus A, with three decimals.
    EXPECT_EQ(r.GetText(), "6.000 МГц");
    // The helper line belongs to the drag and must be gone once the drop has been handled.
    EXPECT_FALSE(a.marker->GetLinkLine().IsVisible());
    for (unsigned k = 1; k < 10; ++k)
        EXPECT_FALSE(a.Relation(k).GetActivated()) << k;
    // The line is painted between the two marker lines.
    const QImage image = a.Grab();
    const int mid = (a.marker->GetLeft() + a.other->GetLeft()) / 2;
    EXPECT_EQ(QColor(image.pixel(mid, y)), QColor(Qt::black));
}

TEST(RelationMouse, DragsOnTheLine)
{
    RelatedArea a;
    // The bounds the markers and relations keep to.
    const TRect plot = a.f.Diagram(0).GetChartWindowBounds();
    CRelationMarker& r = a.JoinHalfway();
    ASSERT_TRUE(r.GetActivated());
    QWidget* chart = a.View().Chart();
    // A lambda and not a fixed point, because the line is somewhere else after each drag and the
    // next press has to hit it again.
    const auto onLine = [&] { return RelatedArea::OnLine(r); };
    const int xA = a.marker->GetLeft(), xB = a.other->GetLeft();
    const double fA = a.marker->GetFreq(), fB = a.other->GetFreq();

    // Shift: the height only.
    const int top = r.LineControl().Top();
    // The drag goes 30 pixels sideways as well; with Shift held that part must be dropped, and
    // both stimuli stay exactly equal.
    Drag(chart, onLine(), onLine() + QPoint(30, 40), Qt::ShiftModifier);
    a.Settle();
    EXPECT_EQ(r.LineControl().Top(), top + 40);
    // Here the percentage is of the full height of the bounds. The relation's own height isn't
    // taken off, unlike for a marker's frame.
    EXPECT_NEAR(r.GetParams().dFramePos,
                (top + 40 - plot.top) * 100.0 / (plot.bottom - plot.top), 1e-9);
    EXPECT_EQ(a.marker->GetFreq(), fA);
    EXPECT_EQ(a.other->GetFreq(), fB);

    // Sideways: both markers by the same amount.
    Drag(chart, onLine(), onLine() + QPoint(-50, 0));
    a.Settle();
    EXPECT_EQ(a.marker->GetLeft(), xA - 50);
    EXPECT_EQ(a.other->GetLeft(), xB - 50);
    EXPECT_EQ(r.LineControl().Left(), xA - 50);
    // Far left and right: the plot's edges stop them, the gap kept (a line is placed again
    // from its stimulus, which may round a pixel inwards).
    Drag(chart, onLine(), onLine() + QPoint(-2000, 0));
    a.Settle();
    EXPECT_NEAR(a.marker->GetLeft(), plot.left, 1);
    // The pair stops together: when the left marker reaches the edge, the right one must not go on
    // and close the gap.
    EXPECT_NEAR(a.other->GetLeft() - a.marker->GetLeft(), xB - xA, 1);
    Drag(chart, onLine(), onLine() + QPoint(2000, 0));
    a.Settle();
    EXPECT_NEAR(a.other->GetLeft(), plot.right, 1);
    // Two pixels here, because both lines have by now been placed from rounded stimuli several
    // times.
    EXPECT_NEAR(a.other->GetLeft() - a.marker->GetLeft(), xB - xA, 2);

    // Up past the top and down past the bottom.
    Drag(chart, onLine(), onLine() + QPoint(0, -2000), Qt::ShiftModifier);
    a.Settle();
    // The line stops its own height below the top, so what stands above it still fits into the
    // bounds. At the bottom it may go right to the edge.
    EXPECT_EQ(r.LineControl().Top(), plot.top + r.GetHeight());
    Drag(chart, onLine(), onLine() + QPoint(0, 2000), Qt::ShiftModifier);
    a.Settle();
    EXPECT_EQ(r.LineControl().Top(), plot.bottom);

    // A fixed marker: no sideways move.
    a.other->SetFixed(true);
    // One fixed marker is enough to hold both, since moving the other alone would change the gap.
    const int fixedA = a.marker->GetLeft(), fixedB = a.other->GetLeft();
    Drag(chart, onLine(), onLine() + QPoint(-60, -30));
    a.Settle();
    EXPECT_EQ(a.marker->GetLeft(), fixedA);
    EXPECT_EQ(a.other->GetLeft(), fixedB);
    // The drag before left the line at the bottom edge, so the 30 pixels upwards are counted from
    // there. The fixed marker blocks the sideways part alone.
    EXPECT_EQ(r.LineControl().Top(), plot.bottom - 30);
}

TEST(RelationMouse, DropsThatJoinNothing)
{
    RelatedArea a;
    const TRect plot = a.View().GetPlotRect();
    const int y = plot.top + 100;
    // Empty chart, the own line.
    a.DropFromIndicator(*a.marker, QPoint((a.marker->GetLeft() + a.other->GetLeft()) / 2, y));
    a.DropFromIndicator(*a.marker, QPoint(a.marker->GetLeft(), y));
    for (unsigned k = 0; k < 10; ++k)
        EXPECT_FALSE(a.Relation(k).GetActivated()) << k;
    EXPECT_FALSE(a.marker->GetLinkLine().IsVisible());
    // Ten in use: the drop joins nothing more.
    for (unsigned k = 0; k < 10; ++k) {
        SConnParams p;
        p.bActive = true;
        p.szExpression = "1";
        // Connected from the second marker to the first, the reverse of what the drop would make,
        // and with the expression "1". A relation overwritten by the drop would show in its marker
        // 0 or in its text.
        a.Relation(k).Connect(a.other, a.marker);
        // The relation gets its two markers first and is switched on afterwards. 0 means that the
        // parameters were accepted.
        ASSERT_EQ(a.Relation(k).SetParams(&p), 0);
    }
    a.DropFromIndicator(*a.marker, QPoint(a.other->GetLeft(), y));
    for (unsigned k = 0; k < 10; ++k) {
        EXPECT_EQ(a.Relation(k).GetMarker(0), a.other) << k;
        EXPECT_EQ(a.Relation(k).GetParams().szExpression, "1") << k;
    }
}

// The recorder's lines ("caption tag[ *][ disabled][ [key]]") without their tags.
std::vector<std::string> WithoutTags(const std::vector<std::string>& recorded)
{
    std::vector<std::string> out;
    for (std::string line : recorded) {
        // The indentation is kept in the result, so lines are judged by their first character
        // after it. Submenu titles and separators have no tag and are passed on as they are.
        const std::size_t text = line.find_first_not_of(' ');
        if (line[text] == '>' || line.compare(text, std::string::npos, "-") == 0) {
            out.push_back(line);
            continue;
        }
        std::string tail;
        const auto cut = [&](const std::string& suffix) {
            // The suffix is cut only if something remains before it, and it goes in front of what
            // was cut earlier. Working from the end inwards thus keeps the original order in
            // `tail`.
            if (line.size() > suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
                tail = suffix + tail;
                line.erase(line.size() - suffix.size());
            }
        };
        const std::size_t key = line.find(" [");
        // The key text comes last in a line, so it has to go before " disabled" and " *" can be
        // recognised as endings.
        if (key != std::string::npos) {
            tail = line.substr(key);
            line.erase(key);
        }
        cut(" disabled");
        cut(" *");
        // A caption may contain spaces, so the tag is the part after the last one. "Some name tag
        // * [Ctrl+1]" becomes "Some name * [Ctrl+1]".
        line.erase(line.rfind(' ')); // the tag
        out.push_back(line + tail);
    }
    return out;
}

QAction* FindAction(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        // The whole text has to match, including a key text after the tab if there is one. An item
        // is compared before its submenu is searched, and the first match in menu order wins;
        // without one the result is null.
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

} // namespace

TEST(MarkerMenuOnView, RightPressOnTheKnobPopsTheMarkersMenuUpAndItsItemsAct)
{
    MarkedArea a;
    QWidget* chart = a.View().Chart();
    const QPoint knob = Centre(a.marker->GetKnob().Control());
    Click(chart, knob, Qt::RightButton);
    QMenu* menu = a.View().PopupMenuShown();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    std::vector<std::string> shown;
    MenuLines(menu, shown);
    std::vector<std::string> recorded;
    DiagramKitTest::MenuRecorder recorder(&recorded);
    a.marker->PrepareMenu(recorder, -1);
    // The recorder is fed by the marker's own PrepareMenu(), so the menu on the screen is compared
    // with the model's and no list of captions has to be kept here.
    EXPECT_EQ(shown, WithoutTags(recorded));
    // The press was taken by the knob's hot spot. If it kept the mouse, the release that goes to
    // the menu would leave the chart in the middle of a drag.
    EXPECT_FALSE(a.f.Diagram(0).HotSpots().Captured()) << "the menu took the mouse";
    // The context-menu event of the same press opens no diagram menu over it.
    QContextMenuEvent context(QContextMenuEvent::Mouse, knob, chart->mapToGlobal(knob));
    QApplication::sendEvent(chart, &context);
    EXPECT_TRUE(a.View().DiagramMenu() == nullptr || !a.View().DiagramMenu()->isVisible());
    EXPECT_TRUE(menu->isVisible());
    // An item chosen acts on the marker.
    QAction* maximum = FindAction(menu, QString::fromUtf8("Максимальное значение"));
    ASSERT_NE(maximum, nullptr);
    maximum->trigger();
    EXPECT_EQ(a.marker->GetParams().Mode, mMaxPower);
    menu->hide();
    // The chart still takes a drag after the menu.
    const QPoint again = Centre(a.marker->GetKnob().Control());
    const int x = a.marker->GetLine().GetLeft();
    // The chosen item left the marker in maximum mode. It is made a free marker without snapping
    // again, so that the line can follow the drag by exactly 20 pixels.
    SMarkParams p = a.marker->GetParams();
    p.Mode = mFrequency;
    p.ExtremeMode = xOff;
    a.marker->SetParams(&p);
    Drag(chart, again, again + QPoint(20, 0));
    EXPECT_EQ(a.marker->GetLine().GetLeft(), x + 20);
}

TEST(MarkerMenuOnView, RightPressOnALabelOffersToCopyItsValue)
{
    MarkedArea a;
    const TLayerControl& label = a.marker->GetFrame().Lines().Label(2);
    ASSERT_TRUE(label.Record().Visible);
    Click(a.View().Chart(), Centre(label), Qt::RightButton);
    QMenu* menu = a.View().PopupMenuShown();
    ASSERT_NE(menu, nullptr);
    bool copy = false;
    // Only the beginning of the text is compared, so whatever follows the caption doesn't matter.
    for (QAction* item : menu->actions())
        copy = copy || item->text().startsWith(QString::fromUtf8("Копировать значение"));
    EXPECT_TRUE(copy);
    menu->hide();
}

TEST(MarkerMenuOnView, CounterAccuracyTicksFor1000And500)
{
    MarkedArea a;
    // The reference level and the manager's switch are set up before the counter is asked for;
    // IsCounterAvailable() is then asserted, since without it the menu part checked below would
    // have no meaning.
    a.f.Channel->SetParameter("reference_level", "0");
    Manager(a).SetFreqCounterEnabled(true);
    ASSERT_EQ(a.marker->LinkToTrace(0), 0);
    ASSERT_TRUE(a.marker->IsCounterAvailable());
    const struct Case {
        // 1000 and 10 have items of their own. 500 has none, so the tick must go to the item for
        // other values.
        double accuracy;
        const char* ticked;
    } cases[] = {{1000, "1 кГц"}, {500, "Другая..."}, {10, "10 Гц"}};
    for (const Case& c : cases) {
        SMarkParams p = a.marker->GetParams();
        p.dCounterAccuracy = c.accuracy;
        a.marker->SetParams(&p);
        Click(a.View().Chart(), Centre(a.marker->GetKnob().Control()), Qt::RightButton);
        QMenu* menu = a.View().PopupMenuShown();
        ASSERT_NE(menu, nullptr);
        QAction* counter = FindAction(menu, QString::fromUtf8("Счетчик частоты"));
        ASSERT_NE(counter, nullptr);
        ASSERT_NE(counter->menu(), nullptr);
        QStringList ticked;
        // The item for automatic operation has its own tick, independent of the accuracy, and is
        // left out. The list compared below must then hold exactly one caption.
        for (QAction* item : counter->menu()->actions())
            if (item->isChecked() && item->text() != QString::fromUtf8("Автоматический"))
                ticked << item->text();
        EXPECT_EQ(ticked, QStringList{QString::fromUtf8(c.ticked)}) << c.accuracy;
        menu->hide();
    }
}

TEST(MarkerMenuOnView, OtherAccuracyTypedIsTakenOnlyWhenFiniteAboveZero)
{
    MarkedArea a;
    a.f.Channel->SetParameter("reference_level", "0");
    Manager(a).SetFreqCounterEnabled(true);
    ASSERT_EQ(a.marker->LinkToTrace(0), 0);
    const struct Case {
        // Zero, negative numbers, "nan", "inf" and text are refused with a message. Cancelling
        // keeps the old value too, but without a message, which is why the two results are listed
        // separately.
        const char* typed; // nullptr: the box cancelled
        double accuracy;   // afterwards, from 1000
        bool refused;      // "Некорректное значение" shown
    } cases[] = {{"500", 500, false}, {"0", 1000, true},     {"-10", 1000, true},
                 {"nan", 1000, true}, {"inf", 1000, true},   {"abc", 1000, true},
                 {nullptr, 1000, false}};
    for (const Case& c : cases) {
        const std::string typed = c.typed ? c.typed : "(cancel)";
        SMarkParams p = a.marker->GetParams();
        p.dCounterAccuracy = 1000;
        a.marker->SetParams(&p);
        // Takes the place of the input box, so trigger() gets its answer at once and doesn't wait
        // for a user. An empty optional stands for a cancelled box.
        SetInputBoxHandler([&](const std::string&, const std::string&, const std::string&) {
            return c.typed ? std::optional<std::string>(c.typed) : std::nullopt;
        });
        // Messages pile up over the cases. Only one that arrives after this count is taken as the
        // refusal of the present value.
        const std::size_t boxes = a.f.Ui.Texts().size();
        Click(a.View().Chart(), Centre(a.marker->GetKnob().Control()), Qt::RightButton);
        QMenu* menu = a.View().PopupMenuShown();
        ASSERT_NE(menu, nullptr) << typed;
        QAction* other = FindAction(menu, QString::fromUtf8("Другая..."));
        ASSERT_NE(other, nullptr) << typed;
        other->trigger();
        menu->hide();
        EXPECT_EQ(a.marker->GetParams().dCounterAccuracy, c.accuracy) << typed;
        const std::vector<std::string> texts = a.f.Ui.Texts();
        const bool refused =
            texts.size() > boxes && texts.back() == "Некорректное значение";
        EXPECT_EQ(refused, c.refused) << typed;
    }
    // The handler set in the loop refers to local variables, so it is removed before the test ends
    // and later tests find none.
    SetInputBoxHandler({});
}

// ---------------------------------------------------------------- the in-place edit

namespace {

// A double click on label line 0 of the marker's frame: the edit opens over the frame.
OrbComp::TOrbSpinEdit* OpenEdit(MarkedArea& a)
{
    QWidget* chart = a.View().Chart();
    const QPoint at = Centre(a.marker->GetFrame().Lines().Label(0));
    Click(chart, at, Qt::LeftButton);
    // The order of a real double click: press, release, double click, release. The edit is asked
    // for after the last release, so it has to stay open through it.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, chart->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(chart, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, at, chart->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(chart, &release);
    return a.View().MarkerEdit()->Widget();
}

QColor TextColour(const QWidget* edit)
{
    // An unreadable entry is shown by the palette's text colour, so the tests read the state of
    // the edit from here.
    return edit->palette().color(QPalette::Text);
}

} // namespace

TEST(MarkerEditOnView, DoubleClickOnLineZeroOpensTheEditOverTheFrame)
{
    MarkedArea a;
    OrbComp::TOrbSpinEdit* edit = OpenEdit(a);
    ASSERT_TRUE(edit->isVisible());
    Frame& frame = a.marker->GetFrame();
    // The edit is a child of the chart, so its geometry is in the same coordinates as the frame:
    // two pixels to the right of it, level with its top and ten pixels wider.
    EXPECT_EQ(edit->geometry().left(), frame.GetLeft() + 2);
    EXPECT_EQ(edit->geometry().top(), frame.GetTop());
    EXPECT_EQ(edit->width(), frame.GetWidth() + 10);
    EXPECT_EQ(edit->parentWidget(), a.View().Chart());
    EXPECT_NEAR(edit->GetValue(), 8e6, 1e-6);
    // The limits are the ends of the fed sweep, 1 and 21 MHz.
    EXPECT_EQ(edit->GetMinValue(), 1e6);
    EXPECT_EQ(edit->GetMaxValue(), 21e6);
    EXPECT_EQ(TextColour(edit), QColor(Qt::black));
    EXPECT_TRUE(a.marker->IsEditOpen());
}

TEST(MarkerEditOnView, KeysTypedInTheEdit)
{
    const struct Case {
        const char* name;
        // The digits are typed over a selection while the unit stays, so "9" means 9 MHz and "12"
        // means 12 MHz.
        const char* typed; // replaces the selected digits
        Qt::Key key;
        bool open;
        double stimulus;
        bool red;
    } cases[] = {
        {"Enter applies and closes", "9", Qt::Key_Return, false, 9e6, false},
        {"the keypad's Enter too", "12", Qt::Key_Enter, false, 12e6, false},
        {"Escape leaves", "9", Qt::Key_Escape, false, 8e6, false},
        {"an unreadable value turns red and stays", "--", Qt::Key_Return, true, 8e6, true},
    };
    for (const Case& c : cases) {
        // A new area for each case, because an applied value would otherwise be the starting point
        // of the next one.
        MarkedArea a;
        OrbComp::TOrbSpinEdit* edit = OpenEdit(a);
        ASSERT_TRUE(edit->isVisible()) << c.name;
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(edit->isVisible(), c.open) << c.name << ": " << edit->text().toStdString();
        EXPECT_EQ(a.marker->IsEditOpen(), c.open) << c.name;
        EXPECT_NEAR(a.marker->GetFreq(), c.stimulus, 1e-6) << c.name;
        EXPECT_EQ(TextColour(edit) == QColor(Qt::red), c.red) << c.name;
        if (!c.open) {
            // The applied stimulus has to move the line as well; after Escape the same check finds
            // the line where it was.
            EXPECT_EQ(a.marker->GetLine().GetLeft(),
                      a.trace->CalcPosValue(dvtStimulus, a.marker->GetFreq()))
                << c.name;
            continue;
        }
        // The next key turns the text black; Escape leaves the marker as it was.
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(TextColour(edit), QColor(Qt::black)) << c.name;
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_FALSE(edit->isVisible()) << c.name;
        EXPECT_NEAR(a.marker->GetFreq(), 8e6, 1e-6) << c.name;
    }
}

TEST(RelationMenuOnView, RightPressOnTheLinePopsTheRelationsMenuUpAlone)
{
    RelatedArea a;
    CRelationMarker& r = a.JoinHalfway();
    ASSERT_TRUE(r.GetActivated());
    QWidget* chart = a.View().Chart();
    const QPoint onLine = RelatedArea::OnLine(r);
    // The press goes to the middle of the line, halfway between the two markers, so that it meets
    // the relation and not a marker's knob or line.
    Click(chart, onLine, Qt::RightButton);
    // The context-menu event of the same press: no diagram menu over the relation's.
    QContextMenuEvent context(QContextMenuEvent::Mouse, onLine, chart->mapToGlobal(onLine));
    QApplication::sendEvent(chart, &context);
    EXPECT_TRUE(a.View().DiagramMenu() == nullptr || !a.View().DiagramMenu()->isVisible());
    QMenu* menu = a.View().PopupMenuShown();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->objectName(), "RelationMenu");
    EXPECT_NE(FindAction(menu, QString::fromUtf8("Свойства...")), nullptr);
    EXPECT_FALSE(a.f.Diagram(0).HotSpots().Captured()) << "the menu took the mouse";
    QAction* remove = FindAction(menu, QString::fromUtf8("Удалить связной маркер"));
    ASSERT_NE(remove, nullptr);
    // Chosen while the menu is still open: the relation must be switched off by its own menu
    // without the menu being closed first.
    remove->trigger();
    EXPECT_FALSE(r.GetActivated());
    menu->hide();
}
