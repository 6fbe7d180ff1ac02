// The chart as vector pictures for outside renderers (check_vector.sh):
//   diagramkit_chart_vector_oracle write DIR      chart.svg, chart.pdf and reference.png
//   diagramkit_chart_vector_oracle check DIR PNG...  each PNG (the SVG or PDF rendered by
//                                                  another program) against the reference
// The check is coarse: at every point of every trace the rendering has the trace's colour
// within two pixels, and where the reference shows no trace near a place, neither does it.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartPainter.h"
#include "DiagramKit/DkPicture.h"

using namespace DiagramKit;

namespace {

// Write draws at this size and Check rejects a rendering of any other, so pixel positions can be
// compared one to one.
constexpr QSize kSize(640, 400);

// Write and Check each build their own copy of this fixed chart, so sample positions computed in
// one run match the pictures made in another. The model is handed the addresses of elements of
// `series`, which live in the same object.
struct Chart {
    Chart()
    {
        chart.Axis(kBottomAxis)->Min = 0;
        chart.Axis(kBottomAxis)->Max = 100;
        chart.Axis(kLeftAxis)->Min = -60;
        chart.Axis(kLeftAxis)->Max = 0;
        // Any two of these colours, and each of them against white, differ by more than 90 in at
        // least one channel, so Close cannot take one for another.
        const TColor colours[] = {0x0000FF, 0xFF0000, 0x00A000};
        for (int t = 0; t < 3; ++t) {
            SeriesData& s = series[t];
            s.Pen = {colours[t], 2, psSolid, true};
            // X runs from 0 to 100 in 51 points, filling the bottom axis. The values stay between
            // -48 and -2, inside the left axis. Only point 25 of the second trace, at X = 50, is
            // appended with a true last argument.
            for (int i = 0; i <= 50; ++i)
                s.Append(i * 2.0, -10 - 15 * t + 8 * std::sin(i * 0.3 + t), 0, t == 1 && i == 25);
            chart.AddSeries(&s);
        }
    }
    ChartModel chart;
    SeriesData series[3];
};

struct Sample {
    QPoint at;
    QColor colour;
};

// The points of the traces on the plot, with their colours.
std::vector<Sample> Samples(const Chart& c, const TRect& plot)
{
    // Null points are left out because no trace colour can be demanded there. Each position comes
    // from the series' own two axes mapped onto the plot rectangle.
    std::vector<Sample> samples;
    for (const SeriesData& s : c.series) {
        const AxisMapping h(*c.chart.Axis(s.HorizAxis), plot);
        const AxisMapping v(*c.chart.Axis(s.VertAxis), plot);
        for (std::size_t i = 0; i < s.Count(); ++i)
            if (!s.Null[i])
                samples.push_back({QPoint(h.ValueToPixel(s.X[i]), v.ValueToPixel(s.Y[i])),
                                   ToQColor(s.Pen.Color)});
    }
    return samples;
}

bool Close(const QColor& a, const QColor& b)
{
    // The limit leaves room for antialiasing: a pure red line covering 70% of a white pixel leaves
    // about 77 in green and blue and passes, while 50% coverage leaves about 128 and fails.
    return std::abs(a.red() - b.red()) < 90 && std::abs(a.green() - b.green()) < 90 &&
           std::abs(a.blue() - b.blue()) < 90;
}

bool Near(const QImage& image, QPoint at, const QColor& colour, int radius)
{
    // Searches a square, not a circle: radius 2 looks at up to 25 pixels. Positions outside the
    // image are skipped, since a pixel may only be read inside it.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && Close(image.pixelColor(p), colour))
                return true;
        }
    return false;
}

int Write(const QString& dir)
{
    Chart c;
    ChartPainter painter;
    // The recorded picture and the reference come from the same painter, model and size, so a
    // difference found later stems from the recording, the file or the outside renderer.
    const DkPicture picture = DkPicture::Record(painter, c.chart, kSize);
    if (!picture.WriteSvg(dir + "/chart.svg", QStringLiteral("Chart")) ||
        !picture.WritePdf(dir + "/chart.pdf", QStringLiteral("Chart"))) {
        std::fprintf(stderr, "cannot write the pictures into %s\n", qPrintable(dir));
        return 1;
    }
    QImage reference(kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be filled before painting.
    reference.fill(Qt::white);
    QPainter p(&reference);
    painter.Paint(p, c.chart, kSize);
    // Painting has to be finished before the image is saved.
    p.end();
    return reference.save(dir + "/reference.png") ? 0 : 1;
}

int Check(const QString& dir, const std::vector<QString>& renderings)
{
    Chart c;
    ChartPainter painter;
    const TRect plot = painter.PlotRect(c.chart, kSize);
    const std::vector<Sample> samples = Samples(c, plot);
    const QImage reference(dir + "/reference.png");
    int failures = 0;
    // The reference is compared exactly, without tolerance, to prove that the computed positions
    // really lie on the painted traces. If reference.png cannot be loaded, every sample fails
    // here.
    for (const Sample& s : samples)
        if (reference.pixelColor(s.at) != s.colour) {
            std::fprintf(stderr, "reference: no trace at %d,%d\n", s.at.x(), s.at.y());
            ++failures;
        }
    for (const QString& path : renderings) {
        const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
        // A file that cannot be read gives a null image of size 0x0 and so counts as one failure
        // here; the pixel tests are skipped for it.
        if (image.size() != kSize) {
            std::fprintf(stderr, "%s: size %dx%d, not %dx%d\n", qPrintable(path), image.width(),
                         image.height(), kSize.width(), kSize.height());
            ++failures;
            continue;
        }
        for (const Sample& s : samples)
            if (!Near(image, s.at, s.colour, 2)) {
                std::fprintf(stderr, "%s: no trace colour near %d,%d\n", qPrintable(path), s.at.x(),
                             s.at.y());
                ++failures;
            }
        // Places of the plot far from any trace in the reference show no trace colour either.
        int empty = 0;
        // Probes a grid of every seventh pixel, keeping 3 pixels away from the plot's edges.
        for (int y = plot.top + 3; y < plot.bottom - 3; y += 7)
            for (int x = plot.left + 3; x < plot.right - 3; x += 7) {
                bool far = true;
                // The reference must be clear within 4 pixels but the rendering only within 1, so
                // a line shifted by up to 3 pixels is not reported as a stray one.
                for (const Sample& s : samples)
                    far = far && !Near(reference, QPoint(x, y), s.colour, 4);
                if (!far)
                    continue;
                ++empty;
                for (const Sample& s : samples)
                    if (Near(image, QPoint(x, y), s.colour, 1)) {
                        std::fprintf(stderr, "%s: trace colour at %d,%d, none in the reference\n",
                                     qPrintable(path), x, y);
                        ++failures;
                        // One report per place is enough; many samples share the same colour.
                        break;
                    }
            }
        std::printf("%s: %zu trace points, %d empty places checked\n", qPrintable(path),
                    samples.size(), empty);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt takes its own options, such as -platform, out of argc and argv here, so the tests below
    // see only the program's arguments.
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0)
        return Write(QString::fromLocal8Bit(argv[2]));
    // At least one PNG is required. Wrong usage returns 2, which keeps it apart from a failed
    // write or check, which returns 1.
    if (argc >= 4 && std::strcmp(argv[1], "check") == 0) {
        std::vector<QString> renderings;
        for (int i = 3; i < argc; ++i)
            renderings.push_back(QString::fromLocal8Bit(argv[i]));
        return Check(QString::fromLocal8Bit(argv[2]), renderings);
    }
    std::fprintf(stderr, "usage: %s write DIR | check DIR PNG...\n", argv[0]);
    return 2;
}
