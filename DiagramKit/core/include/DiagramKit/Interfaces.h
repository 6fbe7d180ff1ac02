#pragma once
// The abstract classes through which the display's objects, and the display plug-ins (filters
// and property pages, built as separate libraries), reach each other. Their virtual operations
// are declared in slot order: a plug-in built against these declarations works with the
// library, so nothing may be inserted, removed or reordered.
//
// Every operation runs on the UI thread. Interface pointers are never deleted by their holders,
// except through the destructor of MeasurementInterface, DiagramInterface,
// DiagramControlInterface and IModulesFactory by the object's owner. Automation objects are
// returned with one reference that the caller owns.

#include <cstdint>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/XmlDom.h"

namespace Platform {
class IDispatch;
}

namespace DiagramKit {

class CFilter;
class CPropPageBase;
class ChartModel;
class DiagramControlInterface;
class DiagramInterface;
class IChartCanvas;
class IMarkersManager;
class MeasurementInterface;
class TMetafile;

// ---------------------------------------------------------------- TraceInterface

// A trace as the other objects and the plug-ins see it. A trace is never deleted through it.
class DIAGRAMKIT_API TraceInterface {
public:
    virtual std::string GetName() = 0;
    virtual void SetName(std::string name) = 0;
    // "Measuring", "Memory", "Math"; "?" for a plain trace.
    virtual std::string GetTraceType() = 0;
    virtual double GetScaleRef() = 0;
    virtual bool IsFixedRef() = 0;
    virtual void SetAutoScale() = 0;
    virtual void SetScaleRef(double ref) = 0;
    virtual double GetMinScaleDiv() = 0;
    virtual double GetScaleDiv() = 0;
    virtual void SetScaleDiv(double div) = 0;
    virtual void SetScale(double ref, double div) = 0;
    virtual void SetDelayedScale(double ref, double div) = 0;
    // 0..10
    virtual int GetRefPosition() = 0;
    virtual void SetRefPosition(int position) = 0;
    virtual double GetMaximum() = 0;
    virtual double GetMinimum() = 0;
    virtual bool ZeroRange() = 0;
    virtual void BindTrace(EBindedAxis axis, bool bind) = 0;
    virtual void SetOwnHorizAxis(bool own) = 0;
    virtual bool GetOwnHorizAxis() = 0;
    virtual double GetStimulusStart() = 0;
    virtual double GetStimulusStop() = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual bool IsActive() = 0;
    virtual TColor GetColor() = 0;
    virtual void SetColor(TColor color) = 0;
    virtual int GetLineWidth() = 0;
    virtual void SetLineWidth(int width) = 0;
    virtual TPenStyle GetLineStyle() = 0;
    virtual void SetLineStyle(TPenStyle style) = 0;
    virtual ECoorSystemType GetCoorSystemType() = 0;
    virtual bool SetCoorSystemType(ECoorSystemType type) = 0;
    // Null when the trace follows no measurement.
    virtual MeasurementInterface* Measurement() = 0;
    virtual void AssignMeasurement(MeasurementInterface* measurement) = 0;
    virtual int GetFractionSize(EDataValueType kind) = 0;
    virtual std::string GetQuantity(EDataValueType kind) = 0;
    virtual std::string GetSrcQuantity(EDataValueType kind) = 0;
    virtual void SetQuantity(EDataValueType kind, const char* quantity) = 0;
    virtual void SetSrcQuantity(EDataValueType kind, const char* quantity) = 0;
    // The pixel of a value on the trace's axis of that kind.
    virtual int CalcPosValue(EDataValueType kind, double value) = 0;
    // The pixel position of a shown point.
    virtual TPoint CalcPosValue(unsigned index) = 0;
    // Number of shown points.
    virtual unsigned Count() const = 0;
    virtual int GetSrcOffset() const = 0;
    // Number of source points.
    virtual unsigned SrcSize() const = 0;
    virtual double SrcValue(EDataValueType kind, unsigned index) = 0;
    // `source`: the stimulus as the source points give it.
    virtual double Value(EDataValueType kind, unsigned index, bool source) = 0;
    // The value at stimulus x, interpolated between the neighbouring points. `source`: read
    // the source points instead of the shown ones; `interpolated` (may be null) tells whether
    // the result lies between points.
    virtual double ResponseByX(EDataValueType kind, double x, bool source, bool* interpolated) = 0;
    virtual double XValueMin() = 0;
    virtual double XValueMax() = 0;
    virtual double CalcValueXPos(int pixel) = 0;
    virtual double CalcValueYPos(int pixel) = 0;
    virtual double ZeroValue() = 0;
    virtual DiagramInterface* GetDiagram() = 0;
    virtual std::string GetStringInfo(int kind) = 0;
    virtual unsigned GetFilterCount() = 0;
    virtual CFilter* GetFilter(unsigned index) = 0;
    // Null when the trace has no filter of that name.
    virtual CFilter* GetFilter(const char* name) = 0;
    virtual void FilterParametersUpdated(bool reprocess) = 0;
    virtual void Repaint() = 0;
    // A result code of the library.
    virtual int SaveDataToFile(const char* fileName) = 0;
    virtual void Update() = 0;
    virtual Platform::IDispatch* GetAutomationInterface() = 0;

protected:
    ~TraceInterface() = default;
};

// ---------------------------------------------------------------- MeasurementInterface

// A measurement channel as its readers see it (the getters of CMeasurement).
class DIAGRAMKIT_API MeasurementInterface {
public:
    virtual ~MeasurementInterface();
    // The stored indicator, valid until its list changes.
    virtual const SChannelIndicator& GetIndicator(EChannelIndicatorType type, unsigned index) = 0;
    virtual int GetIndicatorCount(EChannelIndicatorType type) = 0;
    virtual std::string GetName() = 0;
    virtual double GetStimulusMax() = 0;
    virtual double GetStimulusMin() = 0;
    // The factor from the unit the host gives stimulus values in to the base unit (1e12 for
    // "THz": 64 bits wide).
    virtual std::int64_t GetStimulusMultiplier() = 0;
    virtual double GetStimulusStart() = 0;
    virtual double GetStimulusStop() = 0;
    virtual double GetDisplayStimStart() = 0;
    virtual double GetDisplayStimStop() = 0;
    virtual void GetOptimalRange(double& start, double& stop, double& centre, int& startPower,
                                 int& stopPower, int& centrePower) = 0;
    virtual std::string GetStimulusQuantity() = 0;
    virtual std::string GetResponseQuantity() = 0;
    virtual int GetPointsCount() = 0;
    virtual std::string GetLastParameter() = 0;
    virtual std::string GetParameter(const char* name) = 0;
    virtual bool HasReversedSweep() = 0;
    virtual bool StimulusHidden() = 0;
    virtual bool GetActive() = 0;
    virtual bool GetUsing() = 0;
    virtual bool GetVisible() = 0;
};

// ---------------------------------------------------------------- DiagramInterface

// A diagram: one chart with its traces, axis strips, trace list and measurement bar.
class DIAGRAMKIT_API DiagramInterface {
public:
    virtual ~DiagramInterface();
    virtual bool GetActive() = 0;
    virtual Platform::IDispatch* GetAutomationInterface() = 0;
    virtual std::string GetName() = 0;
    // Valid only while the chart paints; null otherwise.
    virtual IChartCanvas* GetChartCanvas() = 0;
    virtual ChartModel* GetChartControl() = 0;
    // The plot rectangle in chart pixels.
    virtual TRect GetChartWindowBounds() = 0;
    virtual DiagramControlInterface* GetControl() = 0;
    virtual void LockChart(bool lock) = 0;
    // A picture of the diagram; the caller owns it.
    virtual TMetafile* CreateMetafile(int width, int height, bool blackAndWhite,
                                      bool withBackground) = 0;
    virtual void SetActive(bool active) = 0;
    virtual void SetName(std::string name) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int Serialize(PLCore::CXmlNode element, const char* name) = 0;
    virtual int Deserialize(PLCore::CXmlNode element, const char* name) = 0;
    virtual bool AddDataTrace() = 0;
    virtual bool AddMathTrace() = 0;
    virtual void DeleteSelectedTraces() = 0;
    virtual unsigned GetSelectedTracesCount() = 0;
    virtual unsigned GetTraceCount() = 0;
    // Negative when the trace is not in the diagram.
    virtual int GetTraceIndex(TraceInterface* trace) = 0;
    // The new memory trace, or null.
    virtual TraceInterface* RememberTrace(TraceInterface* source, std::string name) = 0;
    virtual TraceInterface* Trace(const char* name) = 0;
    virtual TraceInterface* Trace(unsigned index) = 0;
    virtual TraceInterface* SelectedTrace(unsigned index) = 0;
    virtual bool TraceIsSelected(TraceInterface* trace) = 0;
    virtual void SelectTrace(unsigned index) = 0;
    virtual void UpdateAxesOnMultiSelect() = 0;
    virtual std::string UniqueTraceName(std::string base) = 0;
    virtual unsigned GetActiveMeasurementCount() = 0;
    // Null when the index is out of range.
    virtual MeasurementInterface* Measurement(unsigned index) = 0;
    virtual unsigned MeasurementCount() = 0;
    virtual IMarkersManager* GetMarkers() = 0;
    virtual void RepaintChart() = 0;
    virtual void SetFocus() = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void ClearTraceUndo(TraceInterface* trace) = 0;
};

// ---------------------------------------------------------------- DiagramControlInterface

// The diagram control: the diagrams of one display, its channels, themes and property pages.
class DIAGRAMKIT_API DiagramControlInterface {
public:
    virtual ~DiagramControlInterface();
    // Keys are compared without regard to case.
    virtual std::string GetDiagramString(const std::string& key) = 0;
    virtual Platform::IDispatch* GetAutomationInterface() = 0;
    virtual void SetDiagramString(const std::string& key, const std::string& value) = 0;
    virtual DiagramInterface* GetDiagram(unsigned index) = 0;
    // Null when four diagrams exist.
    virtual DiagramInterface* AddDiagram() = 0;
    virtual void RemoveDiagram(unsigned index) = 0;
    virtual int GetDiagramCount() = 0;
    virtual int GetCurrentDiagramIndex() = 0;
    virtual void SetActiveDiagram(unsigned index) = 0;
    virtual void SetDiagramMode(int mode) = 0;
    virtual int GetDiagramMode() = 0;
    virtual void SetDiagramPosition(unsigned index, int position) = 0;
    virtual int GetDiagramPosition(unsigned index) = 0;
    virtual const SColorTheme* GetTheme() = 0;
    virtual unsigned GetThemeIndex() = 0;
    virtual void SetThemeIndex(unsigned index) = 0;
    virtual void SendDiagramParameter(MeasurementInterface* measurement, const char* parameter,
                                      double value1, double value2) = 0;
    virtual void SendDiagramAction(MeasurementInterface* measurement, const char* parameter,
                                   const char* action) = 0;
    virtual void BlockPropPagesUpdate(bool block) = 0;
    virtual void UpdatePropPages(EPPUpdate what) = 0;
    virtual int GetPropPageCount() = 0;
    virtual CPropPageBase* GetPropPage(unsigned index) = 0;
    virtual void SetPropPagesStyle(EPPStyle style) = 0;
    virtual EPPStyle GetPropPagesStyle() = 0;
    // The layout ("diagram_control") and the pages ("proppages") under the element; 0.
    virtual int Serialize(PLCore::CXmlNode element, const char* unused) = 0;
    virtual int Deserialize(PLCore::CXmlNode element, const char* unused) = 0;
};

// ---------------------------------------------------------------- IPropertiesList

// Named numbers and texts a trace hands to its filters.
class DIAGRAMKIT_API IPropertiesList {
public:
    // The name is among the numbers or the texts.
    virtual bool HasProperty(const char* name) = 0;
    virtual void SetDoubleProperty(const char* name, double value) = 0;
    virtual void SetStringProperty(const char* name, const char* value) = 0;
    virtual double GetDoubleProperty(const char* name) = 0;
    // Valid while the list lives.
    virtual const char* GetStringProperty(const char* name) = 0;

protected:
    ~IPropertiesList() = default;
};

// ---------------------------------------------------------------- IModulesFactory

// The display's factory of plug-in objects (filters and property pages); not the scheme
// controller's interface of the same name.
class DIAGRAMKIT_API IModulesFactory {
public:
    // Number of plug-in classes.
    virtual int Count() = 0;
    virtual std::string GetName(int index) = 0;
    virtual std::string GetType(int index) = 0;
    // 0 on success.
    virtual int CreateInstance(void*& instance, int index) = 0;
    // 0 on success, -2 when no library of the factory created the instance.
    virtual int DestroyInstance(void* instance) = 0;
    virtual ~IModulesFactory();
};

} // namespace DiagramKit
