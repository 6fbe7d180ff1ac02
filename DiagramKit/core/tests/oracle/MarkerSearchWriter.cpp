// Writes generated traces and what the marker searches find on them, for the numpy and scipy
// checks of check_marker_search.py. Into the folder given as argument: traces.bin (per trace
// its stimuli, then its values, as doubles in point order) and searches.txt, one line per trace:
//   kind n falling offset excursion lo hi level divergence
//   max min restrictedMax restrictedMin level divergenceRight divergenceLeft
//   peakCount peaks... dipCount dips...
// (offset in doubles into traces.bin; the peaks and dips are the confirmed extrema of
// FindNextExtremum walked from point 0, as point indices).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DiagramKit/MarkerSearch.h"
#include "SearchTraceFake.h"

using namespace DiagramKit;
using DiagramKitTest::SearchTraceFake;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum EKind { kNoise = 0, kLevels = 1, kWalk = 2, kPeaks = 3 };

struct SGenerated {
    EKind kind;
    std::vector<double> x, y;
    bool falling = false;
    double excursion = 1;
};

SGenerated Generate(std::mt19937_64& rng, int index)
{
    std::uniform_real_distribution<double> u(0, 1);
    SGenerated g;
    g.kind = static_cast<EKind>(index % 4);
    // Mostly short traces, some long ones, from 2 to 10001 points.
    const double r = u(rng);
    int n = 2 + static_cast<int>(std::pow(10000.0, std::pow(r, 8)));
    if (index % 200 == 0)
        n = 10001;
    if (index < 8)
        n = 2 + index % 4;
    if (g.kind == kPeaks && n < 50)
        n += 50; // room for a peak's rise and fall within the trace
    n = std::min(n, 10001);
    // Rising stimuli, even or uneven.
    double xv = 1e9 * (0.5 + u(rng));
    const double step = 1e3 * (1 + 1e3 * u(rng));
    const bool even = u(rng) < 0.5;
    for (int i = 0; i < n; ++i) {
        g.x.push_back(xv);
        xv += even ? step : step * (0.1 + u(rng));
    }
    std::normal_distribution<double> noise(0, 1);
    switch (g.kind) {
    case kNoise:
        for (int i = 0; i < n; ++i)
            g.y.push_back(-40 + 20 * u(rng));
        g.excursion = 20 * (0.05 + 0.5 * u(rng));
        break;
    case kLevels: // ties and plateaus
        for (int i = 0; i < n; ++i)
            g.y.push_back(std::floor(5 * u(rng)));
        for (int i = 1; i < n; ++i)
            if (u(rng) < 0.5)
                g.y[static_cast<std::size_t>(i)] = g.y[static_cast<std::size_t>(i) - 1];
        g.excursion = std::floor(4 * u(rng)) + (u(rng) < 0.5 ? 0.5 : 0);
        break;
    case kWalk: {
        double v = 0;
        for (int i = 0; i < n; ++i) {
            v += noise(rng);
            g.y.push_back(v);
        }
        g.excursion = 0.5 + 5 * u(rng);
        break;
    }
    case kPeaks: {
        // Separated Gaussian peaks on a flat floor, noise below e/4.
        g.excursion = 3;
        const int peaks = 1 + static_cast<int>(u(rng) * std::max(1, std::min(12, n / 40)));
        std::vector<double> centre, width, height;
        for (int k = 0; k < peaks; ++k) {
            centre.push_back((k + 0.2 + 0.6 * u(rng)) * n / peaks);
            width.push_back(std::max(1.0, (0.03 + 0.05 * u(rng)) * n / peaks));
            height.push_back(3 * g.excursion + 20 * u(rng));
        }
        for (int i = 0; i < n; ++i) {
            double v = -50 + (u(rng) - 0.5) * g.excursion * 0.45;
            for (int k = 0; k < peaks; ++k) {
                const double z =
                    (i - centre[static_cast<std::size_t>(k)]) / width[static_cast<std::size_t>(k)];
                v += height[static_cast<std::size_t>(k)] * std::exp(-0.5 * z * z);
            }
            g.y.push_back(v);
        }
        break;
    }
    }
    // Gaps: runs of NaN values, some also without stimuli (as a trace's null points), some at
    // the ends.
    if (g.kind != kPeaks && n > 4 && u(rng) < 0.35) {
        const int runs = 1 + static_cast<int>(3 * u(rng));
        for (int k = 0; k < runs; ++k) {
            const int at = k == 0 && u(rng) < 0.3 ? 0 : static_cast<int>(u(rng) * n);
            const int length = 1 + static_cast<int>(u(rng) * std::min(5, n / 4));
            const bool nullPoint = u(rng) < 0.5;
            for (int i = at; i < std::min(n, at + length); ++i) {
                g.y[static_cast<std::size_t>(i)] = kNaN;
                if (nullPoint)
                    g.x[static_cast<std::size_t>(i)] = kNaN;
            }
        }
    }
    g.falling = index % 2 == 1;
    if (g.falling) {
        std::reverse(g.x.begin(), g.x.end());
        std::reverse(g.y.begin(), g.y.end());
    }
    return g;
}

std::vector<unsigned> Walk(const CSearchView& v, char wanted, double excursion)
{
    std::vector<unsigned> found;
    unsigned pos = 0;
    char kind = wanted;
    while (FindNextExtremum(v, pos, kind, excursion, pos))
        found.push_back(pos);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder [traces]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 2400;
    FILE* bin = std::fopen((folder + "/traces.bin").c_str(), "wb");
    FILE* out = std::fopen((folder + "/searches.txt").c_str(), "w");
    if (!bin || !out)
        return 1;
    std::mt19937_64 rng(76);
    std::uniform_real_distribution<double> u(0, 1);
    long offset = 0;
    for (int t = 0; t < count; ++t) {
        const SGenerated g = Generate(rng, t);
        const auto n = static_cast<int>(g.x.size());
        std::fwrite(g.x.data(), sizeof(double), g.x.size(), bin);
        std::fwrite(g.y.data(), sizeof(double), g.y.size(), bin);
        SearchTraceFake trace(g.x, g.y);
        const CSearchView view = CSearchView::Of(&trace);

        double ymin = kNaN, ymax = kNaN;
        for (const double v : g.y)
            if (!std::isnan(v)) {
                ymin = std::isnan(ymin) ? v : std::min(ymin, v);
                ymax = std::isnan(ymax) ? v : std::max(ymax, v);
            }
        const double span = trace.stop - trace.start;
        const double a = trace.start + span * u(rng);
        const double b = trace.start + span * u(rng);
        const double level = ymin + (ymax - ymin) * u(rng);
        const double divergence = (ymax - ymin) * (0.05 + 0.6 * u(rng));

        SMarkParams p;
        p.Mode = mMaxPower;
        const double max = MarkerSearch(view, p).x;
        p.Mode = mMinPower;
        const double min = MarkerSearch(view, p).x;
        p.bFullRange = false;
        p.dRangeStart = a;
        p.dRangeStop = b;
        const double rmin = MarkerSearch(view, p).x;
        p.Mode = mMaxPower;
        const double rmax = MarkerSearch(view, p).x;
        p.bFullRange = true;
        p.Mode = mLevelPower;
        p.dTargetLevel = level;
        const double atLevel = MarkerSearch(view, p).x;
        p.Mode = mMaxPower;
        p.dDivergence = divergence;
        p.bDivergenceRight = true;
        const double right = MarkerSearch(view, p).x;
        p.bDivergenceRight = false;
        const double left = MarkerSearch(view, p).x;

        std::fprintf(out,
                     "%d %d %d %ld %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
                     "%.17g %.17g",
                     static_cast<int>(g.kind), n, g.falling ? 1 : 0, offset, g.excursion,
                     std::min(a, b), std::max(a, b), level, divergence, max, min, rmax, rmin,
                     atLevel, right, left);
        for (const char wanted : {char(1), char(2)}) {
            const std::vector<unsigned> found = Walk(view, wanted, g.excursion);
            std::fprintf(out, " %zu", found.size());
            for (const unsigned i : found)
                std::fprintf(out, " %u", i);
        }
        std::fprintf(out, "\n");
        offset += 2L * n;
    }
    std::fclose(bin);
    std::fclose(out);
    return 0;
}
