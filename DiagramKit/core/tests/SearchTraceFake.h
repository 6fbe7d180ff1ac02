#pragma once
// A trace for the marker searches: points given as stimulus and response arrays in point order
// (NaN stimuli and values allowed), read through TraceInterface::Value like the trace model,
// with a failed check for an index past the points. Make(..., true) stores a rising sweep from
// its highest stimulus to its lowest, as the trace model holds a falling sweep; the stimulus
// range is always the lower and the upper end of the stimuli.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "OrbelanCommon/Diagnostics.h"
#include "DiagramKitTestSupport/TraceStub.h"

namespace DiagramKitTest {

class SearchTraceFake : public TraceStub {
public:
    SearchTraceFake(std::vector<double> x, std::vector<double> y)
        : TraceStub("fake", nullptr), values(std::move(y))
    {
        stimuli = std::move(x);
        if (values.size() < stimuli.size())
            values.resize(stimuli.size(), std::numeric_limits<double>::quiet_NaN());
        start = std::numeric_limits<double>::quiet_NaN();
        stop = start;
        for (const double s : stimuli)
            if (!std::isnan(s)) {
                start = std::isnan(start) ? s : std::min(start, s);
                stop = std::isnan(stop) ? s : std::max(stop, s);
            }
    }

    // The points in the order given, or (falling) the same points stored from the last to the
    // first, as the trace model holds a falling sweep.
    static std::unique_ptr<SearchTraceFake> Make(const std::vector<double>& x,
                                                 const std::vector<double>& y, bool falling)
    {
        if (!falling)
            return std::make_unique<SearchTraceFake>(x, y);
        return std::make_unique<SearchTraceFake>(std::vector<double>(x.rbegin(), x.rend()),
                                                 std::vector<double>(y.rbegin(), y.rend()));
    }

    double Value(EDataValueType kind, unsigned index, bool) override
    {
        ++valueCalls;
        if (index >= stimuli.size()) {
            PL_ASSERT_TEXT("(int)index<Series->Count()");
            return std::numeric_limits<double>::quiet_NaN();
        }
        return kind == dvtStimulus   ? stimuli[index]
               : kind == dvtResponse ? values[index]
                                     : std::numeric_limits<double>::quiet_NaN();
    }

    // As the trace model: a point's own stimulus gives its value, a stimulus between two
    // neighbouring points with values their interpolation, anything else NaN.
    double ResponseByX(EDataValueType, double x, bool, bool*) override
    {
        const std::size_t n = stimuli.size();
        for (std::size_t i = 0; i < n; ++i)
            if (stimuli[i] == x && !std::isnan(values[i]))
                return values[i];
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double xa = stimuli[i];
            const double xb = stimuli[i + 1];
            if (std::isnan(values[i]) || std::isnan(values[i + 1]) ||
                !(std::min(xa, xb) <= x && x <= std::max(xa, xb)))
                continue;
            const double w = xa == xb ? 0.5 : (xb - x) / (xb - xa);
            return values[i] * w + values[i + 1] * (1 - w);
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    double GetStimulusStart() override { return start; }
    double GetStimulusStop() override { return stop; }

    std::vector<double> values;
    double start;
    double stop;
    long valueCalls = 0;
};

} // namespace DiagramKitTest
