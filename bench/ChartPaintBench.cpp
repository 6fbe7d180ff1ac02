// The chart layer's repaint against the same drawing done two other ways, in one run with
// interleaved rounds: (a) the same reduction (first, lowest, highest and last point of each
// pixel column, found in value space) with bare QPainter calls and hand-placed grid and
// labels, (b) QCustomPlot 2.1 with antialiasing off (when the build found it). Every drawer
// paints the same noisy band-pass responses in dB, with grid and labels, into the same
// 1000 x 600 image. Cases: 4 x 10001, 1 x 100001, 30 x 10001 points, each static (the same
// data every frame) and with new data every frame (the new values copied into each drawer's
// own container, then drawn).
//
//   QT_QPA_PLATFORM=offscreen build/release/bin/chart_paint_bench [--rounds N]
//
// Each round times every drawer of every case (CPU time of this thread, a few frames each),
// the drawers' order turning from round to round. Printed: the median time of a frame per
// drawer with its spread over the rounds (lowest .. highest), the ratios of the medians, and
// the load average before and after.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartPainter.h"
#include "DiagramKit/QtTextMetrics.h"

#ifdef PLOTARA_BENCH_QCUSTOMPLOT
#include <qcustomplot.h>
#endif

namespace {

using namespace DiagramKit;

constexpr QSize kImage(1000, 600);
constexpr double kFrom = 1e9;
constexpr double kTo = 3e9;
constexpr double kLow = -80;
constexpr double kHigh = 10;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The traces of a case: x shared (kFrom .. kTo), two sets of y values (a frame with new data
// switches between them).
struct Traces {
    Traces(int count, int points)
    {
        x.resize(points);
        for (int i = 0; i < points; ++i)
            x[i] = kFrom + (kTo - kFrom) * i / (points - 1);
        unsigned state = 7;
        for (int set = 0; set < 2; ++set)
            for (int t = 0; t < count; ++t) {
                std::vector<double> y(points);
                const double centre = 0.5 + 0.02 * t;
                for (int i = 0; i < points; ++i) {
                    state = state * 1103515245u + 12345u;
                    const double noise = ((state >> 8) % 1000) / 1000.0 - 0.5;
                    const double d = (static_cast<double>(i) / (points - 1) - centre) * 8;
                    y[i] = -60 / (1 + std::exp(-4 * (1.2 - std::fabs(d)))) - 2 * t +
                           (3 + set) * noise;
                }
                sets[set].push_back(std::move(y));
            }
    }
    std::vector<double> x;
    std::vector<std::vector<double>> sets[2];
};

QColor TraceColour(int t)
{
    return QColor::fromHsv((t * 47) % 360, 255, 200);
}

// A drawer paints its frame into the image; NewData() gives it the other set of values.
class Drawer {
public:
    virtual ~Drawer() = default;
    virtual void Draw(QImage& image) = 0;
    virtual void NewData(const std::vector<std::vector<double>>& ys) = 0;
};

// ---------------------------------------------------------------- the chart layer

class ChartDrawer : public Drawer {
public:
    explicit ChartDrawer(const Traces& traces)
    {
        m_Chart.MarginLeft = 1;
        m_Chart.MarginTop = 2;
        m_Chart.MarginRight = 1;
        m_Chart.MarginBottom = 1;
        for (AxisId id : {kLeftAxis, kBottomAxis}) {
            m_Chart.Axis(id)->AxisPen.Width = 1;
            m_Chart.Axis(id)->GridPen.Style = psSolid;
        }
        m_Chart.Axis(kBottomAxis)->Min = kFrom;
        m_Chart.Axis(kBottomAxis)->Max = kTo;
        m_Chart.Axis(kLeftAxis)->Min = kLow;
        m_Chart.Axis(kLeftAxis)->Max = kHigh;
        m_Chart.Axis(kLeftAxis)->DesiredIncrement = 10;
        for (std::size_t t = 0; t < traces.sets[0].size(); ++t) {
            auto s = std::make_unique<SeriesData>();
            const QColor c = TraceColour(static_cast<int>(t));
            s->Pen = {static_cast<TColor>(c.red() | c.green() << 8 | c.blue() << 16), 1,
                      psSolid, true};
            // Each trace on its own axes, as a diagram draws it.
            s->HorizAxis = m_Chart.AddCustomAxis(true);
            s->VertAxis = m_Chart.AddCustomAxis(false);
            *m_Chart.Axis(s->HorizAxis) = *m_Chart.Axis(kBottomAxis);
            *m_Chart.Axis(s->VertAxis) = *m_Chart.Axis(kLeftAxis);
            m_Chart.Axis(s->HorizAxis)->Visible = false;
            m_Chart.Axis(s->VertAxis)->Visible = false;
            s->X = traces.x;
            s->Y = traces.sets[0][t];
            s->Z.assign(traces.x.size(), 0.0);
            s->Null.assign(traces.x.size(), false);
            m_Chart.AddSeries(s.get());
            m_Series.push_back(std::move(s));
        }
    }
    void Draw(QImage& image) override
    {
        QPainter p(&image);
        m_Painter.Paint(p, m_Chart, kImage);
    }
    void NewData(const std::vector<std::vector<double>>& ys) override
    {
        for (std::size_t t = 0; t < m_Series.size(); ++t)
            std::copy(ys[t].begin(), ys[t].end(), m_Series[t]->Y.begin());
        m_Chart.Changed();
    }

private:
    ChartModel m_Chart;
    std::vector<std::unique_ptr<SeriesData>> m_Series;
    ChartPainter m_Painter;
};

// ---------------------------------------------------------------- bare QPainter calls

// The same picture by hand: frame, grid and ticks at the labels, labels formatted and drawn
// each frame, each trace reduced per pixel column in value space (the column's index range by
// binary search of x, its lowest and highest y, four values mapped) and drawn as lines.
class BareDrawer : public Drawer {
public:
    explicit BareDrawer(const Traces& traces) : m_X(traces.x), m_Ys(traces.sets[0])
    {
        m_Font = ChartFont(kChartFontFace, 8);
    }
    void Draw(QImage& image) override
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(image.rect(), Qt::white);
        const QFontMetrics fm(m_Font);
        const int left = 10 + fm.horizontalAdvance(QStringLiteral("-80")) + 4;
        const int top = 12;
        const int right = kImage.width() - 30;
        const int bottom = kImage.height() - 6 - fm.height() - 4;
        const double sx = (right - 1 - left) / (kTo - kFrom);
        const double sy = (top - (bottom - 1)) / (kHigh - kLow);
        const auto px = [&](double v) { return static_cast<int>(std::lround(left + (v - kFrom) * sx)); };
        const auto py = [&](double v) {
            return static_cast<int>(std::lround(bottom - 1 + (v - kLow) * sy));
        };
        p.setPen(Qt::black);
        p.drawRect(QRect(left - 1, top - 1, right - left + 1, bottom - top + 1));
        p.setFont(m_Font);
        const QPen grid(QColor(0x80, 0x80, 0x80), 1);
        for (double v = kLow; v <= kHigh; v += 10) {
            const int y = py(v);
            p.setPen(grid);
            p.drawLine(left, y, right - 1, y);
            p.setPen(Qt::black);
            p.drawLine(left - 4, y, left - 1, y);
            const QString text = QString::number(v);
            p.drawText(left - 4 - fm.horizontalAdvance(text), y - fm.height() / 2 + fm.ascent(),
                       text);
        }
        for (double v = kFrom; v <= kTo; v += 2e8) {
            const int x = px(v);
            p.setPen(grid);
            p.drawLine(x, top, x, bottom - 1);
            p.setPen(Qt::black);
            p.drawLine(x, bottom, x, bottom + 3);
            const QString text = QString::number(v / 1e6);
            p.drawText(x - fm.horizontalAdvance(text) / 2, bottom + 4 + fm.ascent(), text);
        }
        p.setClipRect(QRect(left, top, right - left, bottom - top));
        const std::size_t n = m_X.size();
        for (std::size_t t = 0; t < m_Ys.size(); ++t) {
            const std::vector<double>& y = m_Ys[t];
            m_Lines.clear();
            std::size_t i = 0;
            QPoint last;
            while (i < n) {
                const int column = px(m_X[i]);
                // The first point past the column: x maps beyond column + 0.5.
                const double edge = kFrom + (column + 0.5 - left) / sx;
                std::size_t end = std::upper_bound(m_X.begin() + i, m_X.end(), edge) - m_X.begin();
                end = std::max(end, i + 1);
                const auto [lo, hi] = std::minmax_element(y.begin() + i, y.begin() + end);
                const QPoint first(column, py(y[i]));
                if (i > 0)
                    m_Lines.emplace_back(last, first);
                const int a = py(*lo);
                const int b = py(*hi);
                if (a != b)
                    m_Lines.emplace_back(column, std::min(a, b), column, std::max(a, b));
                last = QPoint(column, py(y[end - 1]));
                i = end;
            }
            p.setPen(QPen(TraceColour(static_cast<int>(t)), 1));
            p.drawLines(m_Lines.data(), static_cast<int>(m_Lines.size()));
        }
    }
    void NewData(const std::vector<std::vector<double>>& ys) override
    {
        for (std::size_t t = 0; t < m_Ys.size(); ++t)
            std::copy(ys[t].begin(), ys[t].end(), m_Ys[t].begin());
    }

private:
    std::vector<double> m_X;
    std::vector<std::vector<double>> m_Ys;
    std::vector<QLine> m_Lines;
    QFont m_Font;
};

// ---------------------------------------------------------------- QCustomPlot

#ifdef PLOTARA_BENCH_QCUSTOMPLOT
class QcpDrawer : public Drawer {
public:
    explicit QcpDrawer(const Traces& traces)
    {
        m_Plot.resize(kImage);
        m_Plot.setAntialiasedElements(QCP::aeNone);
        m_Plot.setNotAntialiasedElements(QCP::aeAll);
        m_Plot.xAxis->setRange(kFrom, kTo);
        m_Plot.yAxis->setRange(kLow, kHigh);
        m_Plot.xAxis->grid()->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        m_Plot.yAxis->grid()->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        for (std::size_t t = 0; t < traces.sets[0].size(); ++t) {
            QCPGraph* graph = m_Plot.addGraph();
            graph->setPen(QPen(TraceColour(static_cast<int>(t)), 1));
            graph->setAntialiased(false);
            for (int set = 0; set < 2; ++set) {
                QVector<QCPGraphData> data(static_cast<int>(traces.x.size()));
                for (std::size_t i = 0; i < traces.x.size(); ++i)
                    data[static_cast<int>(i)] = QCPGraphData(traces.x[i], traces.sets[set][t][i]);
                m_Data[set].push_back(std::move(data));
            }
            graph->data()->set(m_Data[0].back(), true);
            m_Graphs.push_back(graph);
        }
    }
    void Draw(QImage& image) override
    {
        QCPPainter p(&image);
        m_Plot.toPainter(&p, kImage.width(), kImage.height());
    }
    void NewData(const std::vector<std::vector<double>>&) override
    {
        m_Set = 1 - m_Set;
        for (std::size_t t = 0; t < m_Graphs.size(); ++t)
            m_Graphs[t]->data()->set(m_Data[m_Set][t], true);
    }

private:
    QCustomPlot m_Plot;
    std::vector<QCPGraph*> m_Graphs;
    std::vector<QVector<QCPGraphData>> m_Data[2];
    int m_Set = 0;
};
#endif

// ---------------------------------------------------------------- rounds

struct Case {
    const char* name;
    int traces;
    int points;
    bool newData;
    int frames; // per timing
};

struct Timed {
    std::string name;
    std::unique_ptr<Drawer> drawer;
    std::vector<double> frame; // seconds per frame, one per round
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);
#ifndef PLOTARA_BENCH_QCUSTOMPLOT
    std::printf("QCustomPlot 2.1 (Qt 6) was not found when this program was built: only the chart "
                "layer and the bare drawing are compared.\n");
#endif
    const Case cases[] = {
        {"4 x 10001", 4, 10001, false, 20},    {"4 x 10001, new data", 4, 10001, true, 20},
        {"1 x 100001", 1, 100001, false, 20},  {"1 x 100001, new data", 1, 100001, true, 20},
        {"30 x 10001", 30, 10001, false, 5},   {"30 x 10001, new data", 30, 10001, true, 5},
    };
    const std::string loadBefore = LoadAverage();
    QImage image(kImage, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);

    struct Run {
        const Case* c;
        std::unique_ptr<Traces> traces;
        std::vector<Timed> drawers;
        int set = 0;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        Run run{&c, std::make_unique<Traces>(c.traces, c.points), {}, 0};
        run.drawers.push_back({"chart", std::make_unique<ChartDrawer>(*run.traces), {}});
        run.drawers.push_back({"bare", std::make_unique<BareDrawer>(*run.traces), {}});
#ifdef PLOTARA_BENCH_QCUSTOMPLOT
        run.drawers.push_back({"qcustomplot", std::make_unique<QcpDrawer>(*run.traces), {}});
#endif
        runs.push_back(std::move(run));
    }
    // One frame each before timing (fonts, caches, first allocations).
    for (Run& run : runs)
        for (Timed& d : run.drawers)
            d.drawer->Draw(image);

    for (int round = 0; round < rounds; ++round)
        for (Run& run : runs) {
            const std::size_t count = run.drawers.size();
            for (std::size_t k = 0; k < count; ++k) {
                Timed& d = run.drawers[(k + round) % count];
                const double start = ThreadSeconds();
                for (int f = 0; f < run.c->frames; ++f) {
                    if (run.c->newData) {
                        run.set = 1 - run.set;
                        d.drawer->NewData(run.traces->sets[run.set]);
                    }
                    d.drawer->Draw(image);
                }
                d.frame.push_back((ThreadSeconds() - start) / run.c->frames);
            }
        }

    std::printf("chart_paint_bench: %d rounds, 1000 x 600 image, CPU time of a frame in ms: "
                "median (lowest .. highest round)\n",
                rounds);
    std::printf("load average before: %s, after: %s\n\n", loadBefore.c_str(),
                LoadAverage().c_str());
    for (const Run& run : runs) {
        std::printf("%-22s", run.c->name);
        for (const Timed& d : run.drawers) {
            const auto [lo, hi] = std::minmax_element(d.frame.begin(), d.frame.end());
            std::printf("  %s %.3f (%.3f .. %.3f)", d.name.c_str(), Median(d.frame) * 1e3,
                        *lo * 1e3, *hi * 1e3);
        }
        std::printf("\n%-22s", "");
        const double chart = Median(run.drawers[0].frame);
        for (std::size_t k = 1; k < run.drawers.size(); ++k) {
            // The ratio of each round's pair as well, for its spread.
            std::vector<double> ratios;
            for (int r = 0; r < rounds; ++r)
                ratios.push_back(run.drawers[0].frame[r] / run.drawers[k].frame[r]);
            const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("  chart / %s %.2fx (rounds %.2f .. %.2f)", run.drawers[k].name.c_str(),
                        chart / Median(run.drawers[k].frame), *lo, *hi);
        }
        std::printf("\n");
    }
    return 0;
}
