#pragma once
// The display plug-ins on real traces: a channel (CMeasurement) and measuring and memory traces
// (CTraceData, CTraceStatic) on the core suites' FakeDiagram, whose filter factory loads the
// build's libraries from bin/diagram_plugins as the display does (probed first, in a cache of
// the fixture's own). Blocks enter through CMeasurement::AddData in pieces, as the diagram node
// hands them over. Assertion reports are answered No and read back through `asserts`.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PluginManager.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/TempHome.h"

namespace DiagramPluginsTest {

using namespace DiagramKit;

// One sweep: stimulus, response and (empty for scalar data) extra response.
struct Sweep {
    std::vector<double> x, y, z;
    int Size() const { return static_cast<int>(x.size()); }
};

// The values a trace shows: its points as the series holds them.
struct Shown {
    std::vector<double> x, y, z;
};

class FilterFixture {
public:
    // `filters`: the control's "IncludedFilters" ("QUANTITY", "QUANTITY|SMOOTHING" ...);
    // `pattern`: the libraries of the folder the factory loads.
    explicit FilterFixture(const std::string& filters, std::string folder = DIAGRAM_PLUGINS_DIR,
                           const char* pattern = "/Flt*.so")
        : m_env(ProbeCache()), factory("FILTER", folder.c_str(), pattern)
    {
        diagram.filterFactory = &factory;
        diagram.includedFilters = filters;
        channel.SetName("S21");
        channel.SetStimulusQuantity("Hz");
        channel.SetStimulusRange(1e7, 2.01e9, true);
    }
    ~FilterFixture()
    {
        traces.clear();
    }
    FilterFixture(const FilterFixture&) = delete;
    FilterFixture& operator=(const FilterFixture&) = delete;

    // A measuring trace of the channel (its filters get MeasurementChanged 0).
    CTraceData& AddDataTrace()
    {
        auto trace = std::make_unique<CTraceData>(&diagram);
        CTraceData& t = *trace;
        traces.push_back(std::move(trace));
        t.AssignMeasurement(&channel);
        return t;
    }
    // A memory trace; with a source it remembers that trace.
    CTraceStatic& AddMemoryTrace(TraceInterface* source = nullptr)
    {
        auto trace = std::make_unique<CTraceStatic>(&diagram);
        CTraceStatic& t = *trace;
        traces.push_back(std::move(trace));
        if (source)
            t.Remember(source, stpNew);
        return t;
    }
    void RemoveTrace(CTrace* trace)
    {
        traces.erase(std::remove_if(traces.begin(), traces.end(),
                                    [&](const std::unique_ptr<CTrace>& t) {
                                        return t.get() == trace;
                                    }),
                     traces.end());
    }

    // The trace's filter of that plug-in class and name, or null.
    template <class Filter>
    static Filter* FilterOf(TraceInterface& trace, const char* name)
    {
        return dynamic_cast<Filter*>(trace.GetFilter(name));
    }

    // The channel's response quantity and sweep length, as the diagram node sets them.
    void SetResponse(const char* quantity, int points)
    {
        channel.SetResponseQuantity(quantity);
        channel.SetPointsCount(points);
    }

    // The sweep through AddData in pieces of `piece` points (0: one piece); the first piece
    // starts a new sweep.
    void Feed(const Sweep& sweep, int piece = 0)
    {
        const int n = sweep.Size();
        if (piece <= 0)
            piece = n;
        for (int offset = 0; offset < n; offset += piece) {
            const int count = std::min(piece, n - offset);
            std::vector<double> x(sweep.x.begin() + offset, sweep.x.begin() + offset + count);
            std::vector<double> y(sweep.y.begin() + offset, sweep.y.begin() + offset + count);
            std::vector<double> z;
            if (!sweep.z.empty())
                z.assign(sweep.z.begin() + offset, sweep.z.begin() + offset + count);
            channel.AddData(offset, count, x.data(), y.data(), z.empty() ? nullptr : z.data(),
                            offset == 0);
        }
    }

    // The points the trace shows (null points as NaN); the extra response only where the
    // coordinate system shows one (Smith chart, points), else NaN.
    static Shown ShownValues(CTrace& trace)
    {
        Shown shown;
        const ECoorSystemType system = trace.GetCoorSystemType();
        const bool extra = system == cstSmith || system == cstPoints;
        for (unsigned i = 0; i < trace.Count(); ++i) {
            shown.x.push_back(trace.Value(dvtStimulus, i, false));
            shown.y.push_back(trace.Value(dvtResponse, i, false));
            shown.z.push_back(extra ? trace.Value(dvtExtraResponse, i, false) : std::nan(""));
        }
        return shown;
    }

private:
    // The probe's answers, kept for the test program's fixtures (libraries are probed once).
    static const std::string& ProbeCache()
    {
        static const TempFolder cache;
        return cache.path();
    }
    struct Env {
        explicit Env(const std::string& cache) { env.set("XDG_CACHE_HOME", cache.c_str()); }
        ScopedEnv env;
    };

    Env m_env;

public:
    AssertCapture asserts;
    CModulesFactory factory;
    DiagramKitTest::FakeDiagram diagram;
    CMeasurement channel;
    std::vector<std::unique_ptr<CTrace>> traces;
};

} // namespace DiagramPluginsTest

#include <chrono>

#include "Platform/PluginProbe.h"

namespace DiagramPluginsTest {

// The suites run loaded (-j8 under AddressSanitizer, every test a process of its own that probes
// the folder's libraries again): the probe process gets minutes rather than the product's 30 s,
// so that a slow probe is not taken for a hanging library.
inline const std::chrono::seconds kProbeTimeoutBefore =
    Platform::SetPluginProbeTimeout(std::chrono::seconds(240));

} // namespace DiagramPluginsTest
