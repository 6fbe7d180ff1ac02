#pragma once
// What a trace asks of the diagram that shows it. The diagram implements it; the core suites
// pass a fake. Everything runs on the UI thread.

#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class CTrace;
class ChartModel;
class DiagramInterface;
class IMenuBuilder;
class IMarkersManager;
class IModulesFactory;
class IPlotGeometry;
class MeasurementInterface;

// A property page as the trace's context menu sees it: it adds its own items.
class DIAGRAMKIT_API ITraceMenuPage {
public:
    virtual ~ITraceMenuPage();
    // The page's kind (translated): pages of the kind "Трасса" fill the trace's menu.
    virtual std::string GetType() = 0;
    virtual std::string GetName() = 0;
    virtual void PrepareMenu(IMenuBuilder& menu) = 0;
};

// How a diagram brings its axes up to date for a trace.
enum EAxesUpdate : std::int32_t {
    auScale = 1,      // the trace's response scale changed
    auStimulus = 2,   // its stimulus range or coordinate system changed
    auActivate = 3,   // it became active or follows another channel
    auBoundScale = 4, // the scale of a trace bound to a shared axis changed
};

class DIAGRAMKIT_API ITraceHost {
public:
    virtual ~ITraceHost();

    // The diagram as the other objects see it; may be null in tests.
    virtual DiagramInterface* AsDiagram() = 0;
    // The chart the diagram's traces are shown in; never null.
    virtual ChartModel* GetChartModel() = 0;
    // The plot rectangle and the pixels of the standard axes; null while there is no view.
    virtual IPlotGeometry* GetPlotGeometry() = 0;
    // The first channel the diagram follows; null when none.
    virtual MeasurementInterface* FirstMeasurement() = 0;

    virtual void AddTrace(CTrace* trace) = 0;
    virtual void RemoveTrace(CTrace* trace) = 0;
    virtual void RepaintChart() = 0;
    virtual void UpdateAxes(CTrace* trace, EAxesUpdate mode) = 0;
    virtual void UpdateAxesOnMultiSelect() = 0;
    // Redraws the trace after a change of its look or data.
    virtual void UpdateTrace(CTrace* trace) = 0;
    // Shows or hides the chart's axes; -1 when refused, 0 when done.
    virtual int ShowChartFrame(bool show) = 0;
    virtual void ShowMeasurementBar(bool show) = 0;
    // The diagram's measurement bar shows the channels of its visible traces.
    virtual void SetActiveMeasurements() = 0;
    // The control recomputes the channels its diagrams use.
    virtual void SetUsedMeasurements() = 0;
    // Recolours the axis strip the trace is bound to.
    virtual void UpdateBindedAxesColor(CTrace* trace) = 0;
    // A colour no other trace of the diagram has; `current` when it is free.
    virtual TColor UniqueTraceColor(TColor current) = 0;
    // The trace the axis strip of that side is bound to; null when none.
    virtual CTrace* BoundStripTrace(EBindedAxis side) = 0;
    virtual void UpdatePropPages(EPPUpdate what) = 0;
    // The property pages of the diagram's control.
    virtual int GetMenuPageCount() = 0;
    virtual ITraceMenuPage* GetMenuPage(int index) = 0;
    // The control's factory of filter plug-ins; null when it has none.
    virtual IModulesFactory* GetFilterFactory() = 0;
    // A diagram string of the control ("IncludedFilters" ...); keys ignore case.
    virtual std::string GetDiagramString(const std::string& key) = 0;
    // The diagram's markers; null when it has none.
    virtual IMarkersManager* GetMarkers() = 0;
    // The trace's place in the diagram's list; negative when it is not there.
    virtual int GetTraceIndex(CTrace* trace) = 0;
    // A trace name made unique in the diagram from `base`.
    virtual std::string UniqueTraceName(const std::string& base) = 0;
    // The diagram's traces in index order (math traces look for their sources and for each
    // other there).
    virtual int GetTraceCount() = 0;
    virtual CTrace* GetTrace(int index) = 0;
    virtual unsigned GetSelectedTracesCount() = 0;
};

} // namespace DiagramKit
