// A diagram's pictures read by other programs (check_snapshot.sh):
//   diagramkit_snapshot_oracle write DIR        an area with two fed traces; the diagram's
//       CreateMetafile(800, 600, ...) in colour and in black and white as SVG and PDF, and
//       DIR/expect.txt with the traces' colours and greys. Fails when a picture leaves the
//       diagram's colours or theme changed, also when its drawing throws.
//   diagramkit_snapshot_oracle check DIR color|bw PNG   a rendering of one of them: in colour
//       each trace colour shows; in black and white each grey shows and no colour at all.
//   diagramkit_snapshot_oracle write-markers DIR   a diagram with marker "1" on its trace; the
//       picture of the chart's own size with marker lines (markers.svg, markers.pdf) and without
//       (plain.svg, plain.pdf), DIR/markers-size.txt "width height", and DIR/markers.txt with the
//       plot rectangle, the column of the marker's stimulus (CalcPosValue) and the column the
//       picture's own image shows the line in (checked within 1 px of the former).
//   diagramkit_snapshot_oracle check-markers DIR WITH.png WITHOUT.png   renderings of the two:
//       the one with marker lines shows a dark line over the plot's height within 1 px of both
//       columns, and the caption beside its foot; the one without shows no such line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QImage>
#include <QWidget>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "TestSupport/QtTestApp.h"

using namespace DiagramKit;

// Fontconfig keeps blocks for the life of the process that LeakSanitizer would report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr int kPoints = 801;
constexpr TColor kColors[] = {0x0000FF, 0xC06000}; // red, a blue

void Feed(CMeasurement& channel, const char* name, double phase)
{
    channel.SetName(name);
    channel.SetStimulusQuantity("Hz");
    channel.SetStimulusRange(1, kPoints, true);
    channel.SetResponseQuantity("dB");
    channel.SetPointsCount(kPoints);
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = i + 1;
        y[static_cast<std::size_t>(i)] = -20.0 + 15.0 * std::sin(i * 0.01 + phase);
    }
    channel.AddData(0, kPoints, x.data(), y.data(), nullptr, true);
}

struct Look {
    std::vector<TColor> colors;
    TColor background;
    bool operator==(const Look&) const = default;
};

Look LookOf(CDiagram& d)
{
    Look look{{}, d.GetChartModel()->BackColor};
    for (unsigned i = 0; i < d.GetTraceCount(); ++i)
        look.colors.push_back(d.GetTrace(static_cast<int>(i))->GetColor());
    return look;
}

bool Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

// An area of 800 x 600 in a shown window (the application object made first).
struct ShownArea {
    QWidget window;
    TDiagramKitArea* area;
    ShownArea() : area(new TDiagramKitArea(&window))
    {
        window.resize(800, 600);
        area->setGeometry(0, 0, 800, 600);
        window.show();
    }
};

bool Write(const QString& dir)
{
    QtTestApp();
    ShownArea shown;
    TDiagramKitArea* area = shown.area;
    CMeasurement* s21 = area->CreateMeasurement();
    CMeasurement* s11 = area->CreateMeasurement();
    CDiagram& d = *area->GetControl()->Diagram(0);
    bool ok = true;
    {
        d.SetFirstMeasurement(s21);
        if (!d.AddDataTrace())
            return Fail("no trace");
        d.SetFirstMeasurement(s11);
        if (!d.AddDataTrace())
            return Fail("no second trace");
        for (int i = 0; i < 2; ++i)
            d.GetTrace(i)->SetColor(kColors[i]);
        Feed(*s21, "S21", 0.0);
        Feed(*s11, "S11", 2.0);
        QApplication::processEvents();

        const Look before = LookOf(d);
        std::ofstream expect((dir + "/expect.txt").toStdString());
        for (TColor c : kColors) {
            const QColor colour = ToQColor(c), grey = ToQColor(ColorToGreyscale(c));
            expect << "color " << colour.red() << ' ' << colour.green() << ' ' << colour.blue()
                   << "\ngrey " << grey.red() << ' ' << grey.green() << ' ' << grey.blue()
                   << '\n';
        }
        for (bool bw : {false, true}) {
            std::unique_ptr<TMetafile> picture(d.AsDiagram()->CreateMetafile(800, 600, bw, false));
            if (!picture || picture->Size() != QSize(800, 600))
                ok = Fail("no picture of 800 x 600");
            else if (!picture->WriteSvg(dir + (bw ? "/bw.svg" : "/color.svg")) ||
                     !picture->WritePdf(dir + (bw ? "/bw.pdf" : "/color.pdf")))
                ok = Fail("a picture was not written");
            if (!(LookOf(d) == before))
                ok = Fail("the picture left the diagram's colours changed");
        }
        // A drawing that throws: the error goes on, the look comes back.
        const ChartHooks hooks = area->View(0)->Chart()->Painter().Hooks();
        ChartHooks throwing = hooks;
        throwing.AfterDraw = [](IChartCanvas&, const TRect&) {
            throw std::runtime_error("drawing failed");
        };
        area->View(0)->Chart()->SetHooks(throwing);
        bool thrown = false;
        try {
            delete d.AsDiagram()->CreateMetafile(800, 600, true, true);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        area->View(0)->Chart()->SetHooks(hooks);
        if (!thrown)
            ok = Fail("the drawing's error did not reach the caller");
        if (!(LookOf(d) == before) || d.MetafileMarkerLines())
            ok = Fail("a picture that threw left the diagram's look changed");
    }
    area->DestroyMeasurements();
    return ok;
}

int Near(const QImage& image, QColor colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

int Coloured(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            n += high - low > 60;
        }
    return n;
}

bool Check(const QString& dir, const char* kind, const QString& png)
{
    const QImage image(png);
    if (image.isNull())
        return Fail("rendering not readable");
    std::ifstream expect((dir + "/expect.txt").toStdString());
    const bool bw = std::strcmp(kind, "bw") == 0;
    std::string word;
    int r = 0, g = 0, b = 0;
    bool ok = true;
    while (expect >> word >> r >> g >> b) {
        if ((word == "grey") != bw)
            continue;
        const int found = Near(image, QColor(r, g, b), 24);
        std::printf("%s: %s %d %d %d: %d pixels\n", qPrintable(png), word.c_str(), r, g, b,
                    found);
        if (found < 200)
            ok = Fail("a trace is missing from the rendering");
    }
    if (bw) {
        const int coloured = Coloured(image);
        std::printf("%s: %d coloured pixels\n", qPrintable(png), coloured);
        if (coloured > 20)
            ok = Fail("the black-and-white rendering has colours");
    }
    return ok;
}

// ---------------------------------------------------------------- marker lines

constexpr double kMarkerStimulus = 310.0; // between two vertical grid lines of 1..801

struct PlotBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// How dark a pixel is: 0 white .. 255 black.
int Darkness(QRgb p)
{
    return 255 - (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
}

// The column inside the plot (its frame left out) whose pixels over the plot's height are
// darkest on average, and that average.
std::pair<int, int> DarkestColumn(const QImage& image, const PlotBox& plot)
{
    int best = -1, most = -1;
    const int rows = plot.bottom - plot.top - 10;
    for (int x = plot.left + 3; x <= plot.right - 3 && x < image.width(); ++x) {
        int sum = 0;
        for (int y = plot.top + 5; y < plot.bottom - 5 && y < image.height(); ++y)
            sum += Darkness(image.pixel(x, y));
        if (sum > most) {
            most = sum;
            best = x;
        }
    }
    return {best, rows > 0 ? most / rows : 0};
}

// Dark pixels in the caption's place: right of the line's foot, one text line high.
int CaptionInk(const QImage& image, const PlotBox& plot, int column)
{
    int n = 0;
    for (int y = plot.bottom - 16; y < plot.bottom; ++y)
        for (int x = column + 3; x < column + 16; ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
                n += Darkness(image.pixel(x, y)) > 100;
    return n;
}

bool WriteMarkers(const QString& dir)
{
    QtTestApp();
    ShownArea shown;
    TDiagramKitArea* area = shown.area;
    CMeasurement* s21 = area->CreateMeasurement();
    CDiagram& d = *area->GetControl()->Diagram(0);
    bool ok = true;
    {
        d.SetFirstMeasurement(s21);
        if (!d.AddDataTrace())
            return Fail("no trace");
        CTrace* trace = d.GetTrace(0);
        trace->SetColor(kColors[0]);
        Feed(*s21, "S21", 0.0);
        auto* markers = dynamic_cast<CMarkersManager*>(d.Markers());
        if (!markers)
            return Fail("no markers manager");
        CMarker& marker = *markers->Marker(0);
        if (marker.LinkToTrace(0) != 0)
            return Fail("the marker was not linked");
        marker.SetActive(true);
        marker.SetOnFreq(kMarkerStimulus, false, true);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        if (!marker.IsShowing())
            return Fail("the marker does not show");

        QWidget* chart = area->View(0)->Chart();
        const QSize size = chart->size();
        const TRect plot = area->View(0)->GetPlotRect();
        const int calc = trace->CalcPosValue(dvtStimulus, kMarkerStimulus);
        std::unique_ptr<TMetafile> with(d.AsDiagram()->CreateMetafile(size.width(), size.height(),
                                                                      false, true));
        std::unique_ptr<TMetafile> without(
            d.AsDiagram()->CreateMetafile(size.width(), size.height(), false, false));
        if (!with || !without || with->Size() != size)
            return Fail("no picture of the chart's size");
        if (!with->WriteSvg(dir + "/markers.svg") || !with->WritePdf(dir + "/markers.pdf") ||
            !without->WriteSvg(dir + "/plain.svg") || !without->WritePdf(dir + "/plain.pdf"))
            ok = Fail("a picture was not written");
        const QImage image = with->ToImage(size);
        image.save(dir + "/markers-image.png");
        // The picture's plot is as wide as the screen's; its height is what the bars under it
        // leave: the rows of the longest dark run in the stimulus' column.
        int runTop = 0, runLength = 0;
        for (int y = 0, start = 0; y <= image.height(); ++y) {
            if (y < image.height() && Darkness(image.pixel(calc, y)) > 200)
                continue;
            if (y - start > runLength) {
                runLength = y - start;
                runTop = start;
            }
            start = y + 1;
        }
        const PlotBox box{plot.left, runTop, plot.right, runTop + runLength};
        const auto [column, darkness] = DarkestColumn(image, box);
        std::printf("plot %d..%d, line rows %d..%d of %d; CalcPosValue %d; picture's image: "
                    "column %d, darkness %d\n",
                    plot.left, plot.right, box.top, box.bottom, size.height(), calc, column,
                    darkness);
        if (runLength < size.height() * 6 / 10 || runLength < (plot.bottom - plot.top) * 8 / 10)
            ok = Fail("the picture's image has no line from the plot's top to its bottom");
        if (std::abs(column - calc) > 1 || darkness < 200)
            ok = Fail("the picture's image has no marker line in the stimulus' column");
        std::ofstream((dir + "/markers-size.txt").toStdString())
            << size.width() << ' ' << size.height() << '\n';
        std::ofstream((dir + "/markers.txt").toStdString())
            << box.left << ' ' << box.top << ' ' << box.right << ' ' << box.bottom << ' ' << calc
            << ' ' << column << '\n';
    }
    area->DestroyMeasurements();
    return ok;
}

bool CheckMarkers(const QString& dir, const QString& withPng, const QString& withoutPng)
{
    const QImage with(withPng), without(withoutPng);
    if (with.isNull() || without.isNull())
        return Fail("rendering not readable");
    std::ifstream in((dir + "/markers.txt").toStdString());
    PlotBox plot;
    int calc = 0, column = 0;
    if (!(in >> plot.left >> plot.top >> plot.right >> plot.bottom >> calc >> column))
        return Fail("markers.txt not readable");
    bool ok = true;
    const auto [x, darkness] = DarkestColumn(with, plot);
    const auto [plainX, plainDarkness] = DarkestColumn(without, plot);
    const int caption = CaptionInk(with, plot, x);
    const int plainCaption = CaptionInk(without, plot, x);
    std::printf("%s: line in column %d (CalcPosValue %d, picture's image %d), darkness %d, "
                "caption ink %d\n%s: darkest column %d, darkness %d, ink there %d\n",
                qPrintable(withPng), x, calc, column, darkness, caption, qPrintable(withoutPng),
                plainX, plainDarkness, plainCaption);
    // A one-pixel black line, maybe spread over two columns by the renderer.
    if (darkness < 100)
        ok = Fail("no marker line in the rendering");
    if (std::abs(x - calc) > 1 || std::abs(x - column) > 1)
        ok = Fail("the marker line is not in the stimulus' column");
    if (caption < plainCaption + 3)
        ok = Fail("no caption beside the line's foot");
    if (plainDarkness >= 100)
        ok = Fail("a picture without marker lines shows a line");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return Write(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "check") == 0) {
        QtTestApp();
        return Check(QString::fromLocal8Bit(argv[2]), argv[3], QString::fromLocal8Bit(argv[4]))
                   ? 0
                   : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "write-markers") == 0)
        return WriteMarkers(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "check-markers") == 0) {
        QtTestApp();
        return CheckMarkers(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]))
                   ? 0
                   : 1;
    }
    std::fprintf(stderr,
                 "usage: %s write DIR | check DIR color|bw PNG | write-markers DIR | "
                 "check-markers DIR WITH.png WITHOUT.png\n",
                 argv[0]);
    return 2;
}
