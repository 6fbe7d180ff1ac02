// A diagram's pictures read by other programs (check_snapshot.sh):
//   diagramkit_snapshot_oracle write DIR        an area with two fed traces; the diagram's
//       CreateMetafile(800, 600, ...) in colour and in black and white as SVG and PDF, and
//       DIR/expect.txt with the traces' colours and greys. Fails when a picture leaves the
//       diagram's colours or theme changed, also when its drawing throws.
//   diagramkit_snapshot_oracle check DIR color|bw PNG   a rendering of one of them: in colour
//       each trace colour shows; in black and white each grey shows and no colour at all.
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
#include "DiagramKit/DkPicture.h"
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

bool Write(const QString& dir)
{
    QtTestApp();
    QWidget window;
    window.resize(800, 600);
    auto* area = new TDiagramKitArea(&window);
    area->setGeometry(0, 0, 800, 600);
    window.show();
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
    std::fprintf(stderr, "usage: %s write DIR | check DIR color|bw PNG\n", argv[0]);
    return 2;
}
