// The limit-line and statistics filters in a diagram's picture, read by other programs
// (check_filter_snapshot.sh):
//   filter_snapshot_oracle write DIR    an area with the filters of bin/diagram_plugins, two
//       traces at -20 dB: the first against lines at -5 and -35 (passes) with its statistics
//       box, the second against a line at -25 (fails); the diagram's CreateMetafile(800, 600)
//       as DIR/filters.svg, and DIR/expect.txt with the colours the rendering must show.
//   filter_snapshot_oracle check DIR PNG   a rendering of the SVG: each trace's limit lines as
//       dashed rows of its colour (runs broken by gaps) at their levels of the picture's axis
//       around the traces' solid line, the green and the red verdict box;
//       the SVG holds the verdicts and the five statistics captions as text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "FltLimitLines.h"
#include "FltStat.h"
#include "OrbelanCommon/Matrix.h"
#include "TestSupport/QtTestApp.h"

using namespace DiagramKit;

// Fontconfig keeps blocks for the life of the process that LeakSanitizer would report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr int kPoints = 401;
// The response of both traces and the levels of their lines: the first trace's upper and
// lower line, the second trace's upper line.
constexpr double kLevel = -20, kUpA = -5, kDownA = -35, kUpB = -25;
constexpr TColor kColors[] = {0xC06000, 0x800080}; // a blue, a purple
const char* const kTexts[] = {"УД.", "НЕУД.", "Минимум", "Максимум", "Среднее", "Дисперсия",
                              "СКО"};

bool Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

// One line of one segment over 100 .. 300 at `level`.
void SetLine(CFltLimitLines& filter, bool up, double level)
{
    PLCore::CSimpleMatrix table;
    table.SetSize(4, 1);
    table.SetValue(0, 0, 100);
    table.SetValue(1, 0, 300);
    table.SetValue(2, 0, level);
    table.SetValue(3, 0, level);
    if (up)
        filter.SetUpLine(1, &table);
    else
        filter.SetDownLine(1, &table);
}

void WriteColour(std::ofstream& out, const char* word, const QColor& c, int count)
{
    out << word << ' ' << c.red() << ' ' << c.green() << ' ' << c.blue() << ' ' << count << '\n';
}

bool Write(const QString& dir)
{
    QtTestApp();
    QWidget window;
    window.resize(800, 600);
    auto* area = new TDiagramKitArea(&window, {}, {}, {}, {}, DIAGRAM_PLUGINS_DIR);
    area->setGeometry(0, 0, 800, 600);
    window.show();
    area->GetControl()->SetDiagramString("IncludedFilters", "LIMIT_LINES|STATISTICS");
    CMeasurement* s21 = area->CreateMeasurement();
    s21->SetName("S21");
    s21->SetStimulusQuantity("Hz");
    s21->SetStimulusRange(1, kPoints, true);
    s21->SetResponseQuantity("dB");
    s21->SetPointsCount(kPoints);
    CDiagram& d = *area->GetControl()->Diagram(0);
    bool ok = true;
    {
        d.SetFirstMeasurement(s21);
        CFltLimitLines* limits[2] = {};
        for (int i = 0; i < 2; ++i) {
            if (!d.AddDataTrace())
                return Fail("no trace");
            CTrace* t = d.GetTrace(d.GetTraceCount() - 1);
            t->SetColor(kColors[i]);
            limits[i] = dynamic_cast<CFltLimitLines*>(t->GetFilter("LIMIT_LINES"));
            if (!limits[i])
                return Fail("no limit-line filter (bin/diagram_plugins)");
            limits[i]->SetSwitch(true);
            limits[i]->SetMode(lmAlways);
            if (i == 0) {
                SetLine(*limits[i], true, kUpA);
                SetLine(*limits[i], false, kDownA);
                auto* stat = dynamic_cast<CFltStat*>(t->GetFilter("STATISTICS"));
                if (!stat)
                    return Fail("no statistics filter (bin/diagram_plugins)");
                stat->SetEnabled(true, false);
            } else {
                SetLine(*limits[i], true, kUpB);
            }
        }
        std::vector<double> x(kPoints), y(kPoints, kLevel);
        for (int i = 0; i < kPoints; ++i)
            x[static_cast<std::size_t>(i)] = i + 1;
        s21->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
        QApplication::processEvents();
        if (limits[0]->GetVerdict() != "УД." || limits[1]->GetVerdict() != "НЕУД.")
            ok = Fail("the verdicts are not a pass and a fail");

        std::unique_ptr<TMetafile> picture(d.AsDiagram()->CreateMetafile(800, 600, false, false));
        if (!picture || picture->Size() != QSize(800, 600))
            ok = Fail("no picture of 800 x 600");
        else if (!picture->WriteSvg(dir + "/filters.svg"))
            ok = Fail("the picture was not written");
        std::ofstream expect((dir + "/expect.txt").toStdString());
        WriteColour(expect, "dashed", ToQColor(kColors[0]), 2);
        WriteColour(expect, "dashed", ToQColor(kColors[1]), 1);
        WriteColour(expect, "box", QColor(0, 128, 0), 1);
        WriteColour(expect, "box", QColor(255, 0, 0), 1);
    }
    area->DestroyMeasurements();
    return ok;
}

bool Near(const QColor& c, const QColor& colour, int tolerance)
{
    return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
               std::abs(c.blue() - colour.blue()) <=
           tolerance;
}

// The rows (their middles) that carry a dashed line of the colour: at least 60 pixels of it
// in at least six runs; neighbouring rows count once. With `solid`, the rows of a line of one
// run of at least 300 pixels instead.
std::vector<double> LineRows(const QImage& image, const QColor& colour, bool solid = false)
{
    std::vector<double> rows;
    int first = -1;
    for (int y = 0; y <= image.height(); ++y) {
        bool line = false;
        if (y < image.height()) {
            int pixels = 0, runs = 0, run = 0, longest = 0;
            bool in = false;
            for (int x = 0; x < image.width(); ++x) {
                const bool on = Near(image.pixelColor(x, y), colour, 24);
                pixels += on;
                runs += on && !in;
                run = on ? run + 1 : 0;
                longest = std::max(longest, run);
                in = on;
            }
            line = solid ? longest >= 300 : pixels >= 60 && runs >= 6;
        }
        if (line && first < 0)
            first = y;
        if (!line && first >= 0) {
            rows.push_back((first + y - 1) * 0.5);
            first = -1;
        }
    }
    return rows;
}

// The lines at their levels: the first trace's two lines and the second's one in the places a
// linear response axis gives them around the traces' solid line.
bool LinesAtTheirLevels(const std::vector<double>& a, const std::vector<double>& b,
                        const std::vector<double>& trace)
{
    if (a.size() != 2 || b.size() != 1 || trace.size() != 1)
        return Fail("the lines or the trace are not found once each");
    const double pixelsPerUnit = (a[1] - a[0]) / (kUpA - kDownA); // rows grow downwards
    const double expectA = trace[0] - (kUpA - kLevel) * pixelsPerUnit;
    const double expectDownA = trace[0] - (kDownA - kLevel) * pixelsPerUnit;
    const double expectB = trace[0] - (kUpB - kLevel) * pixelsPerUnit;
    std::printf("trace row %.1f; rows %.1f %.1f %.1f, expected %.1f %.1f %.1f\n", trace[0], a[0],
                a[1], b[0], expectA, expectDownA, expectB);
    return std::fabs(a[0] - expectA) <= 2 && std::fabs(a[1] - expectDownA) <= 2 &&
           std::fabs(b[0] - expectB) <= 2;
}

int Pixels(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Near(image.pixelColor(x, y), colour, 24);
    return n;
}

bool Check(const QString& dir, const QString& png)
{
    const QImage image(png);
    if (image.isNull())
        return Fail("rendering not readable");
    bool ok = true;
    std::ifstream expect((dir + "/expect.txt").toStdString());
    std::string word;
    int r = 0, g = 0, b = 0, count = 0;
    std::vector<std::vector<double>> dashed;
    QColor last;
    while (expect >> word >> r >> g >> b >> count) {
        const QColor colour(r, g, b);
        if (word == "dashed") {
            dashed.push_back(LineRows(image, colour));
            last = colour;
            const int rows = static_cast<int>(dashed.back().size());
            std::printf("dashed %d %d %d: %d rows (%d expected)\n", r, g, b, rows, count);
            if (rows != count)
                ok = Fail("the limit lines are not drawn dashed in the trace's colour");
        } else {
            const int pixels = Pixels(image, colour);
            std::printf("box %d %d %d: %d pixels\n", r, g, b, pixels);
            if (pixels < 150)
                ok = Fail("a verdict box is missing from the rendering");
        }
    }
    // The second trace is drawn over the first: its colour makes the solid line.
    if (dashed.size() != 2 || !LinesAtTheirLevels(dashed[0], dashed[1], LineRows(image, last, true)))
        ok = Fail("the limit lines are not at their levels of the picture's axis");
    std::ifstream svg((dir + "/filters.svg").toStdString());
    const std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
    for (const char* t : kTexts)
        if (text.find(std::string(">") + t) == std::string::npos) {
            std::fprintf(stderr, "the SVG lacks the text \"%s\"\n", t);
            ok = false;
        }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return Write(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "check") == 0) {
        QtTestApp();
        return Check(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s write DIR | check DIR PNG\n", argv[0]);
    return 2;
}
