/*
 * Gives traces a host to live on in tests, without a real diagram or window. FakeDiagram combines
 * a real chart model with a fixed plot rectangle and writes many of the calls it receives to a
 * text journal, which Calls then counts. Its public fields set the answers that traces get.
 * TestTrace accepts source points directly, while HandBlock sends them through ProcessData.
 */
#pragma once
// A diagram for the core suites: a chart model, a fixed plot rectangle, the first channel and
// a journal of what the traces asked; and a trace of a chosen type on it.

#include <algorithm>
#include <string>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceHost.h"

namespace DiagramKitTest {

using namespace DiagramKit;

// The channel the suites follow: "S21", 1..401 Hz, dB.
inline void SetUpS21(CMeasurement& channel)
{
    channel.SetName("S21");
    channel.SetStimulusQuantity("Hz");
    channel.SetStimulusRange(1, 401, true);
    channel.SetResponseQuantity("dB");
}

// A plot rectangle that never changes; the standard axes of the chart map through AxisMapping.
class FixedPlotGeometry : public IPlotGeometry {
public:
    // Keeps a reference to the chart, which must therefore outlive this object, but its own copy
    // of the rectangle.
    FixedPlotGeometry(const ChartModel& chart, TRect rect) : m_chart(chart), m_rect(rect) {}
    TRect GetPlotRect() const override { return m_rect; }
    int ValueToPixel(EPlotAxis axis, double value) const override
    {
        // The mapping is built anew on each call, so a change to the chart's axis range takes
        // effect at once. The axis must exist, as the pointer is used unchecked.
        return AxisMapping(*m_chart.Axis(Id(axis)), m_rect).ValueToPixel(value);
    }
    double PixelToValue(EPlotAxis axis, int pixel) const override
    {
        return AxisMapping(*m_chart.Axis(Id(axis)), m_rect).PixelToValue(pixel);
    }
    void SetRect(TRect rect) { m_rect = rect; }

private:
    static AxisId Id(EPlotAxis axis)
    {
        // Whatever is neither horizontal nor left is taken as the right axis.
        return axis == EPlotAxis::Horizontal ? kBottomAxis
               : axis == EPlotAxis::Left     ? kLeftAxis
                                             : kRightAxis;
    }
    const ChartModel& m_chart;
    TRect m_rect;
};

// Do not copy this object: the geometry of the copy would still refer to the chart of the
// original.
class FakeDiagram : public ITraceHost {
public:
    explicit FakeDiagram(TRect plot = {40, 10, 440, 310}) : geometry(chart, plot) {}

    // There is no full diagram behind this host, so callers have to cope with null.
    DiagramInterface* AsDiagram() override { return nullptr; }
    ChartModel* GetChartModel() override { return &chart; }
    // Clearing withGeometry lets a test run the path where the plot geometry is not available.
    IPlotGeometry* GetPlotGeometry() override { return withGeometry ? &geometry : nullptr; }
    MeasurementInterface* FirstMeasurement() override { return firstMeasurement; }
    // Pointers are only listed, not owned; the test must keep each trace alive while it is in the
    // list.
    void AddTrace(CTrace* trace) override
    {
        traces.push_back(trace);
        Log("AddTrace");
    }
    void RemoveTrace(CTrace* trace) override
    {
        // Removing a trace that is not in the list changes nothing there, but the call is still
        // logged.
        traces.erase(std::remove(traces.begin(), traces.end(), trace), traces.end());
        Log("RemoveTrace");
    }
    void RepaintChart() override { Log("RepaintChart"); }
    void UpdateAxes(CTrace*, EAxesUpdate mode) override
    {
        // The mode is logged as its number, so a test can tell the modes apart by the text after
        // the blank.
        Log("UpdateAxes " + std::to_string(mode));
    }
    void UpdateAxesOnMultiSelect() override { Log("UpdateAxesOnMultiSelect"); }
    void UpdateTrace(CTrace*) override { Log("UpdateTrace"); }
    int ShowChartFrame(bool show) override
    {
        frameShown = show;
        Log(std::string("ShowChartFrame ") + (show ? "1" : "0"));
        return 0;
    }
    void ShowMeasurementBar(bool show) override
    {
        Log(std::string("ShowMeasurementBar ") + (show ? "1" : "0"));
    }
    void SetActiveMeasurements() override { Log("SetActiveMeasurements"); }
    void SetUsedMeasurements() override { Log("SetUsedMeasurements"); }
    void UpdateBindedAxesColor(CTrace*) override { Log("UpdateBindedAxesColor"); }
    TColor UniqueTraceColor(TColor) override { return uniqueColor; }
    CTrace* BoundStripTrace(EBindedAxis side) override
    {
        return side == baLeft ? leftStrip : rightStrip;
    }
    void UpdatePropPages(EPPUpdate what) override
    {
        Log("UpdatePropPages " + std::to_string(what));
    }
    int GetMenuPageCount() override { return static_cast<int>(pages.size()); }
    // An index outside the list throws std::out_of_range instead of returning null.
    ITraceMenuPage* GetMenuPage(int index) override { return pages.at(index); }
    IModulesFactory* GetFilterFactory() override { return filterFactory; }
    std::string GetDiagramString(const std::string& key) override
    {
        // One key is answered from a field that the test sets; other keys give an empty string.
        return key == "IncludedFilters" ? includedFilters : std::string();
    }
    IMarkersManager* GetMarkers() override { return markers; }
    int GetTraceIndex(CTrace* trace) override
    {
        // The result is -1 for a trace not in the list, which CTraceStatic::IsMeasurementVisible
        // reads as not shown.
        const auto it = std::find(traces.begin(), traces.end(), trace);
        return it == traces.end() ? -1 : static_cast<int>(it - traces.begin());
    }
    std::string UniqueTraceName(const std::string& base) override
    {
        // A number is appended even when the bare name is free, and the lowest free one wins: with
        // "Tr1" and "Tr3" present, "Tr" gives "Tr2".
        for (int n = 1;; ++n) {
            const std::string name = base + std::to_string(n);
            if (std::none_of(traces.begin(), traces.end(),
                             [&](CTrace* t) { return t->GetName() == name; }))
                return name;
        }
    }

    int GetTraceCount() override { return static_cast<int>(traces.size()); }
    CTrace* GetTrace(int index) override
    {
        return index >= 0 && index < GetTraceCount() ? traces[static_cast<std::size_t>(index)]
                                                     : nullptr;
    }
    // A preset number, not derived from the listed traces.
    unsigned GetSelectedTracesCount() override { return selectedCount; }

    // Calls whose text starts with the prefix.
    int Calls(const std::string& prefix) const
    {
        // rfind with position 0 tests only the start of the line. Names can share a start:
        // "UpdateAxes" also counts "UpdateAxesOnMultiSelect", while "UpdateAxes " with the blank
        // does not.
        return static_cast<int>(std::count_if(journal.begin(), journal.end(), [&](auto& line) {
            return line.rfind(prefix, 0) == 0;
        }));
    }

    // Must stay declared before geometry: members are built in this order, and the geometry is
    // given a reference to the chart.
    ChartModel chart;
    FixedPlotGeometry geometry;
    bool withGeometry = true;
    MeasurementInterface* firstMeasurement = nullptr;
    std::vector<CTrace*> traces;
    std::vector<std::string> journal;
    std::vector<ITraceMenuPage*> pages;
    TColor uniqueColor = 0x00FF00;
    CTrace* leftStrip = nullptr;
    CTrace* rightStrip = nullptr;
    bool frameShown = true;
    IModulesFactory* filterFactory = nullptr;
    std::string includedFilters;
    IMarkersManager* markers = nullptr;
    unsigned selectedCount = 1;

private:
    void Log(const std::string& line) { journal.push_back(line); }
};

// A trace of the given type; source points can be appended as the processing would.
class TestTrace : public CTrace {
public:
    explicit TestTrace(ITraceHost* diagram, std::string type = "Measuring", bool fixedRef = false)
        : CTrace(diagram), m_type(std::move(type)), m_fixedRef(fixedRef)
    {
    }
    std::string GetTraceType() override { return m_type; }
    bool IsFixedRef() override { return m_fixedRef; }
    void SetDiagram(ITraceHost* diagram) override { ExSetDiagram(diagram); }

    // Puts the point straight into the source list, so no processing or filter runs on it here.
    void AddSource(double x, double y, double z = 0.0) { m_SrcPoints.push_back({x, y, z}); }
    // Sets the value and its flag together, so the flag is not left on with an old value.
    void SetZeroSpanData(double value)
    {
        m_ZeroSpanValue = value;
        m_ZeroSpanData = true;
    }

private:
    std::string m_type;
    bool m_fixedRef;
};

// Hands one block to the trace as the data trace does: new[] copies, released afterwards.
inline void HandBlock(CTrace& trace, bool restart, int size, int offset,
                      const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<double>* z = nullptr)
{
    // The length of x sets the block length, so y, and z when given, must hold at least as many
    // values.
    const auto n = x.size();
    double* bx = new double[n];
    double* by = new double[n];
    double* bz = z ? new double[n] : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        bx[i] = x[i];
        by[i] = y[i];
        if (bz)
            bz[i] = (*z)[i];
    }
    // ProcessData takes its arguments by reference, so the count needs a variable of its own. Size
    // and offset are already local copies, and changes to them do not reach the test.
    int count = static_cast<int>(n);
    trace.ProcessData(restart, size, offset, count, bx, by, bz);
    // The trace must have copied what it needs by now, as the buffers end here.
    delete[] bx;
    delete[] by;
    delete[] bz;
}

} // namespace DiagramKitTest
