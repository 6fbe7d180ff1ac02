#pragma once
// The time-domain filter's suites: the shared FilterFixture with a host whose diagram face
// reaches a recording diagram control (the filter's SetLowPass sends through it), sweeps on
// frequency grids, and the filter of a trace.

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKitTestSupport/FakeControl.h"
#include "FilterFixture.h"
#include "FltTimeDomain.h"

namespace TimeDomainTest {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

// A diagram as a filter sees it through its trace: its control only.
class DiagramFace : public DiagramInterface {
public:
    explicit DiagramFace(DiagramControlInterface* control) : m_control(control) {}
    bool GetActive() override { return true; }
    Platform::IDispatch* GetAutomationInterface() override { return nullptr; }
    std::string GetName() override { return "D1"; }
    IChartCanvas* GetChartCanvas() override { return nullptr; }
    ChartModel* GetChartControl() override { return nullptr; }
    TRect GetChartWindowBounds() override { return {}; }
    DiagramControlInterface* GetControl() override { return m_control; }
    void LockChart(bool) override {}
    TMetafile* CreateMetafile(int, int, bool, bool) override { return nullptr; }
    void SetActive(bool) override {}
    void SetName(std::string) override {}
    void SetVisible(bool) override {}
    int Serialize(PLCore::CXmlNode, const char*) override { return 0; }
    int Deserialize(PLCore::CXmlNode, const char*) override { return 0; }
    bool AddDataTrace() override { return false; }
    bool AddMathTrace() override { return false; }
    void DeleteSelectedTraces() override {}
    unsigned GetSelectedTracesCount() override { return 0; }
    unsigned GetTraceCount() override { return 0; }
    int GetTraceIndex(TraceInterface*) override { return -1; }
    TraceInterface* RememberTrace(TraceInterface*, std::string) override { return nullptr; }
    TraceInterface* Trace(const char*) override { return nullptr; }
    TraceInterface* Trace(unsigned) override { return nullptr; }
    TraceInterface* SelectedTrace(unsigned) override { return nullptr; }
    bool TraceIsSelected(TraceInterface*) override { return false; }
    void SelectTrace(unsigned) override {}
    void UpdateAxesOnMultiSelect() override {}
    std::string UniqueTraceName(std::string base) override { return base; }
    unsigned GetActiveMeasurementCount() override { return 0; }
    MeasurementInterface* Measurement(unsigned) override { return nullptr; }
    unsigned MeasurementCount() override { return 0; }
    IMarkersManager* GetMarkers() override { return nullptr; }
    void RepaintChart() override {}
    void SetFocus() override {}
    void SetBounds(int, int, int, int) override {}
    void ClearTraceUndo(TraceInterface*) override {}

private:
    DiagramControlInterface* m_control;
};

// The fixture's host with a diagram face: the traces it makes reach `control`.
class ControlledDiagram : public DiagramKitTest::FakeDiagram {
public:
    ControlledDiagram() : face(&control) {}
    DiagramInterface* AsDiagram() override { return &face; }
    DiagramKitTest::FakeControl control;
    DiagramFace face;
};

class TimeDomainFixture : public FilterFixture {
public:
    explicit TimeDomainFixture(const std::string& filters = "TIME_DOMAIN")
        : FilterFixture(filters)
    {
        host.filterFactory = &factory;
        host.includedFilters = filters;
    }
    ~TimeDomainFixture() { traces.clear(); }

    // A measuring trace of the channel on the host with the diagram face.
    CTraceData& AddControlledTrace()
    {
        auto trace = std::make_unique<CTraceData>(&host);
        CTraceData& t = *trace;
        traces.push_back(std::move(trace));
        t.AssignMeasurement(&channel);
        return t;
    }

    ControlledDiagram host;
};

inline CFltTimeDomain* TD(TraceInterface& trace)
{
    return FilterFixture::FilterOf<CFltTimeDomain>(trace, "TIME_DOMAIN");
}

// `points` frequencies from start in steps of step, with complex values of f(frequency).
template <class F>
Sweep Grid(int points, double start, double step, F value, bool complex = true)
{
    Sweep s;
    for (int i = 0; i < points; ++i) {
        const double f = start + step * i;
        const std::complex<double> v = value(f);
        s.x.push_back(f);
        s.y.push_back(v.real());
        if (complex)
            s.z.push_back(v.imag());
    }
    return s;
}

// A matched line of the given delay: exp(-2 pi i f delay).
inline auto Line(double delay)
{
    return [delay](double f) { return std::polar(1.0, -2.0 * M_PI * f * delay); };
}

} // namespace TimeDomainTest
