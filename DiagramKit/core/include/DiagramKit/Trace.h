#pragma once
// The base of every trace of a diagram: it follows one measurement channel, keeps the points of
// the last sweep, shows them in a series of its diagram's chart on two axes of its own, and
// keeps its response scale, stimulus range and look.
//
// Ownership: a trace owns its series and its two axes (made in its diagram's chart and released
// from that chart when the trace moves to another diagram or dies). It does not own its diagram,
// its channel or the menu pages. A diagram deletes its traces before its chart.
// UI thread only; no locks.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/MeasurementSubscriber.h"
#include "DiagramKit/PropertiesList.h"
#include "DiagramKit/TraceHost.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/XmlDom.h"

namespace DiagramKit {

class IMenuBuilder;
class TTrace_COMImpl;
class IModulesFactory;

// One filter of a trace: the plug-in object (created and destroyed through the trace's filter
// factory), its name ("QUANTITY") and its type ("FILTER_DYNAMIC" or "FILTER_STATIC").
struct SFilterStruct {
    CFilter* filter = nullptr;
    std::string name;
    std::string type;
};

// The coordinate system saved for the return from a one-point read-out: none.
inline constexpr std::int32_t kNoSavedCoorSystem = 255;

// The information text of the filter status lines of one kind (0: the filters named
// "QUANTITY", 1: the others; other kinds: empty). Each entry is a filter's name and status
// line, in list order. Empty lines are skipped; a line of any filter but the list's first is
// preceded by one space.
DIAGRAMKIT_API std::string
ComposeStringInfo(int kind, const std::vector<std::pair<std::string, std::string>>& statusLines);

class DIAGRAMKIT_API CTrace : public TraceInterface, public CMeasurementSubscriber {
public:
    // Makes the series and the trace's axes in the diagram's chart; the trace joins the
    // diagram only through SetDiagram.
    explicit CTrace(ITraceHost* diagram);
    ~CTrace() override;
    CTrace(const CTrace&) = delete;
    CTrace& operator=(const CTrace&) = delete;

    // ---------------------------------------------------------------- TraceInterface
    std::string GetName() override;
    // An empty name is ignored.
    void SetName(std::string name) override;
    std::string GetTraceType() override;
    double GetScaleRef() override;
    bool IsFixedRef() override = 0;
    void SetAutoScale() override;
    void SetScaleRef(double ref) override;
    double GetMinScaleDiv() override;
    double GetScaleDiv() override;
    void SetScaleDiv(double div) override;
    void SetScale(double ref, double div) override;
    void SetDelayedScale(double ref, double div) override;
    int GetRefPosition() override;
    void SetRefPosition(int position) override;
    double GetMaximum() override;
    double GetMinimum() override;
    bool ZeroRange() override;
    void BindTrace(EBindedAxis axis, bool bind) override;
    void SetOwnHorizAxis(bool own) override;
    bool GetOwnHorizAxis() override;
    double GetStimulusStart() override;
    double GetStimulusStop() override;
    bool GetVisible() override;
    void SetVisible(bool visible) override;
    void Activate() override;
    void Deactivate() override;
    bool IsActive() override;
    TColor GetColor() override;
    void SetColor(TColor color) override;
    int GetLineWidth() override;
    void SetLineWidth(int width) override;
    TPenStyle GetLineStyle() override;
    void SetLineStyle(TPenStyle style) override;
    ECoorSystemType GetCoorSystemType() override;
    // 0, 1, 3, 4 and 5; any other type is refused (false).
    bool SetCoorSystemType(ECoorSystemType type) override;
    MeasurementInterface* Measurement() override;
    void AssignMeasurement(MeasurementInterface* measurement) override;
    int GetFractionSize(EDataValueType kind) override;
    std::string GetQuantity(EDataValueType kind) override;
    std::string GetSrcQuantity(EDataValueType kind) override;
    void SetQuantity(EDataValueType kind, const char* quantity) override;
    void SetSrcQuantity(EDataValueType kind, const char* quantity) override;
    // -1 for a kind other than stimulus or response, AxisMapping::kNoPixel without a plot.
    int CalcPosValue(EDataValueType kind, double value) override;
    TPoint CalcPosValue(unsigned index) override;
    unsigned Count() const override;
    int GetSrcOffset() const override;
    unsigned SrcSize() const override;
    // An index past the source points is reported and gives NaN.
    double SrcValue(EDataValueType kind, unsigned index) override;
    double Value(EDataValueType kind, unsigned index, bool raw) override;
    double ResponseByX(EDataValueType kind, double x, bool source, bool* interpolated) override;
    double XValueMin() override;
    double XValueMax() override;
    double CalcValueXPos(int pixel) override;
    double CalcValueYPos(int pixel) override;
    double ZeroValue() override;
    DiagramInterface* GetDiagram() override;
    std::string GetStringInfo(int kind) override;
    unsigned GetFilterCount() override;
    // An index beyond the list is reported and throws std::out_of_range.
    CFilter* GetFilter(unsigned index) override;
    // The first filter of that name, ignoring case; null when none.
    CFilter* GetFilter(const char* name) override;
    // reprocess: the stored source points go through the filters into the series again (the
    // oldest first); otherwise the series is emptied and the source points are kept.
    void FilterParametersUpdated(bool reprocess) override;
    void Repaint() override;
    // Trace files come with the memory traces: -1.
    int SaveDataToFile(const char* fileName) override;
    void Update() override;
    // The automation object comes with the automation layer of the display: null.
    Platform::IDispatch* GetAutomationInterface() override;

    // ---------------------------------------------------------------- own virtual operations
    virtual void SetDiagram(ITraceHost* diagram) = 0;
    virtual int Serialize(PLCore::CXmlNode element, const char* unused);
    virtual int Deserialize(PLCore::CXmlNode element, const char* unused);
    void CallbackChanged(CMeasurement* measurement, EMeasureParam what) override;
    virtual void PrepareMenu(IMenuBuilder& menu);
    // One block of a sweep: stored in the source ring, passed through the dynamic filters,
    // written into the series, passed to every filter and the markers. The arrays are the
    // caller's (new[]); it releases what the references hold afterwards.
    virtual void ProcessData(bool& restart, int& size, int& offset, int& count, double*& x,
                             double*& y, double*& z);
    virtual void ProcessDynFilters(bool& restart, int& size, int& offset, int& count, double*& x,
                                   double*& y, double*& z);
    virtual void ProcessStaticFilters(bool restart, int size, int offset, int count);
    // A filter of the trace is running (a report box it shows runs the event loop, in which
    // the trace may be deleted): deleting the trace then waits until the block is processed.
    bool FiltersRunning() const { return m_FiltersRunning > 0; }
    // Deletes the trace, or, while its filters run, once the block they process is done.
    void DeleteWhenIdle();
    // The trace is sending its stored points through its filters again (a filter's setting
    // changed): the blocks the filters see are not new data.
    bool IsReplaying() const { return m_Replaying > 0; }
    // Carries out a deletion that waited, once no filter runs; true when the trace is gone
    // (the caller then must not touch it).
    bool DeleteIfPending();
    // Copies name, colour, channel, scale and line of the source; not its visibility,
    // coordinate system or data.
    virtual void Assign(CTrace* source);
    // The channel must be a CMeasurement (others are reported and refused).
    virtual void SetMeasurement(MeasurementInterface* measurement);

    // The trace's answers as a subscriber of its channel.
    bool IsMeasurementUsed(CMeasurement* measurement) override;
    bool IsMeasurementVisible(CMeasurement* measurement) override;

    // ---------------------------------------------------------------- filter list
    // Creates the factory's filters whose names are among the "|"-separated items (ignoring
    // case), in the order of the filter table, then the others in factory order. 0, or -4
    // when the factory fails (no filter is kept then).
    int LoadFilters(const std::string& included);
    static unsigned FilterListSize();
    // The name at that place of the filter table; empty beyond it.
    static std::string FilterName(unsigned index);
    const std::vector<SFilterStruct>& Filters() const { return m_Filters; }
    void FiltersTraceChanged();
    // Last filter first.
    void FiltersTraceMeasurementChanged(bool& changed, EMeasureParam what);
    void FiltersDiagramChanged();
    // Lets the filters draw on the chart canvas (the log grid first).
    void DrawFilter();

    // ---------------------------------------------------------------- processing
    void NotifySweepEnded();
    // What readers of whole sweeps (the automation objects) are given. The display replaces
    // points block by block; while a sweep is partly in, these give the last complete sweep
    // (kept from the first block of the next one, and only while the trace has an automation
    // object; empty when no sweep was complete before), else the points as they are.
    // WholeSweepValues: the shown stimulus and response values; WholeSweepSource: the source
    // points.
    void WholeSweepValues(std::vector<double>& x, std::vector<double>& y);
    std::vector<SDPoint> WholeSweepSource();
    bool HasAccumulatedData() const { return m_HasAccumulatedData; }
    // Where a completed sweep is announced; the trace's automation object connects here.
    void SetSweepEndedHandler(std::function<void()> handler);

    // ---------------------------------------------------------------- the rest
    ITraceHost* GetHost() const { return m_Diagram; }
    const SeriesData& GetSeries() const { return *m_Series; }
    // Changes with every SeriesChanged and never repeats, in any trace of the process: what was
    // computed from the series' points holds while it stays the same.
    std::uint64_t SeriesRevision() const { return m_SeriesRevision; }
    AxisId GetVertAxis() const { return m_VertAxis; }
    AxisId GetHorizAxis() const { return m_HorizAxis; }
    // The chart the trace's axes are in; null when it has none.
    ChartModel* GetAxesChart() const { return m_AxesChart; }

    void ClearValues();
    void AddNull();
    void AddPoint(double x, double y, double z);
    void SetPoint(int index, double x, double y, double z);
    // Makes the trace's two axes in the diagram's chart; they take over the range of the
    // axes the trace had, which are released from their chart.
    void CreateAxes(ITraceHost* diagram);
    bool SetStimulusRange(double start, double stop);
    void UpdateMeasurementParameters();
    void UpdateDisplayParameters();
    void SetScaleMinMax(double min, double max);
    double GetResponseScaleStart() const { return m_MinScaleValue_Y; }
    double GetResponseScaleStop() const { return m_MaxScaleValue_Y; }
    std::pair<double, double> GetDelayedScale() const { return m_DelayedScale; }
    void BlockUpdate(bool block) { m_UpdateBlocked = block; }
    bool IsFastLine() const;
    void SetFastLine(bool fast);
    void TryFastLine(int width, TPenStyle style);
    void GetOptimalRange(double& start, double& stop, double& centre, int& startPower,
                         int& stopPower, int& centrePower) const;
    void GetOptimalStart(double& value, int& power) const;
    void GetOptimalStop(double& value, int& power) const;
    std::int32_t GetSavedCoorSystemType() const { return m_SavedCoorSystemType; }

protected:
    // A new sweep begins (its first block, or the channel's new-sweep notice before the points
    // are cleared): the sweep shown until now is kept for WholeSweepValues while the trace has
    // an automation object and the sweep was complete.
    void HoldWholeSweep();
    // Joins the diagram (subclasses call it from SetDiagram).
    void ExSetDiagram(ITraceHost* diagram);
    bool IsMemoryTrace();
    // The stimulus quantity (trimmed) holds "H" or "z": its file values may be in the
    // channel's display unit.
    static bool StimulusIsFrequency(const std::string& quantity);

    // The points of a block into the series (overwritten from offset, the rest appended),
    // without telling the chart: the caller does, once per block.
    void WriteBlock(int offset, int count, const double* x, const double* y, const double* z);
    // AddNull, AddPoint and SetPoint without the chart's notice (SetPoint: false when nothing
    // was stored).
    void AppendNull();
    void AppendPoint(double x, double y, double z);
    bool StorePoint(int index, double x, double y, double z);
    void DestroyFilters();

    std::vector<SDPoint> m_SrcPoints;
    double m_ZeroSpanValue = std::numeric_limits<double>::quiet_NaN();
    bool m_ZeroSpanData = false;
    bool m_HasExtraResponse = false;
    int m_FullSweepOffset = -1;
    int m_SrcOffset = 0;
    int m_SrcFilled = 0;

private:
    // ResponseByX on a trace with null points; `value` reads point i.
    double ResponseByXAroundNulls(double x, const std::function<double(int)>& value,
                                  bool* interpolated);
    // A new series of that kind in place of the current one, on the trace's axes, with its
    // appearance and, between the line kinds, its points.
    void ReplaceSeries(ESeriesKind kind);
    void ReleaseAxes();
    AxisModel* OwnAxis(AxisId id) const;
    // The trace's series changed: its chart is told.
    void SeriesChanged();
    static std::uint64_t NextSeriesRevision();
    const AxisModel* SeriesAxis(bool horizontal) const;
    bool PlotRect(TRect& rect) const;
    // The plot rectangle and the series' axis of that direction for reading values at pixels;
    // false without them and, reported, for an empty rectangle.
    bool PixelAxis(bool horizontal, TRect& rect, const AxisModel*& axis) const;
    double ZeroSpanX(double x, int index) const;
    // The digital read-out's texts of a point.
    void DigitTexts(double x, double y, double z);
    void Optimal(double value, double& scaled, int& power);

    std::array<std::string, 3> m_Quantity;
    std::array<std::string, 3> m_SrcQuantity;
    double m_MinScaleValue_Y = -50.0;
    double m_MaxScaleValue_Y = 50.0;
    double MinScaleValue_X = 0.0;
    double MaxScaleValue_X = 1.0;
    std::pair<double, double> m_DelayedScale{std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::quiet_NaN()};
    int m_RefPosition = 5;
    std::unique_ptr<SeriesData> m_Series;
    std::uint64_t m_SeriesRevision = NextSeriesRevision();
    AxisId m_VertAxis = kNoAxis;
    AxisId m_HorizAxis = kNoAxis;
    ChartModel* m_AxesChart = nullptr; // where m_VertAxis and m_HorizAxis live
    bool m_Active = false;
    std::array<int, 3> m_FractionSize{9, 9, 9};
    int m_LineWidth = 1;
    int m_PointSize = 3;
    double m_ZeroSpanWidth = 1e-8;
    double m_ZeroSpanStep = 0.0;
    bool m_ZeroRange = false;
    bool m_OwnHorizAxis = false;
    double m_OwnAxisStart = 0.0;
    double m_OwnAxisStop = 1.0;
    std::string m_OwnAxisQuantity;
    bool m_BindedAxis = false;
    ECoorSystemType m_CoorSystemType = cstLinear;
    std::int32_t m_SavedCoorSystemType = cstLinear;
    double m_OptimalStart = 0.0;
    double m_OptimalStop = 1.0;
    double m_OptimalCenter = 0.5;
    int m_OptimalStartPower = 0;
    int m_OptimalStopPower = 0;
    int m_OptimalCenterPower = 0;
    std::vector<ITraceMenuPage*> m_MenuPages; // not owned
    bool m_UpdateBlocked = false;
    ITraceHost* m_Diagram = nullptr;
    std::vector<SFilterStruct> m_Filters;
    IModulesFactory* m_FilterFactory = nullptr; // not owned: the diagram control's
    bool m_HasDynamicFilters = false;
    // The properties of the block the dynamic filters process, kept from block to block; a
    // block processed while one is under way (a filter's replay) takes a list of its own.
    CPropertiesList m_BlockProperties;
    bool m_BlockPropertiesBusy = false;
    // Filter calls under way, and a deletion that waits for them to return.
    int m_FiltersRunning = 0;
    int m_Replaying = 0;
    bool m_DeletePending = false;
    struct SFiltersRunning {
        explicit SFiltersRunning(CTrace& trace) : t(trace) { ++t.m_FiltersRunning; }
        ~SFiltersRunning() { --t.m_FiltersRunning; }
        SFiltersRunning(const SFiltersRunning&) = delete;
        SFiltersRunning& operator=(const SFiltersRunning&) = delete;
        CTrace& t;
    };
    // The stimulus quantity whose fraction size m_FractionSize[0] holds.
    std::optional<std::string> m_StimulusFractionKey;
    bool m_FastLinePending = false;
    bool m_HasAccumulatedData = false;
    std::function<void()> m_SweepEnded;
    TTrace_COMImpl* m_Automation = nullptr; // one reference held
    // The last complete sweep while the next one is partly in (see WholeSweepValues).
    struct SHeldSweep {
        bool held = false;
        std::vector<double> x, y;
        std::vector<SDPoint> source;
    };
    SHeldSweep m_HeldSweep;
    void ShownValues(std::vector<double>& x, std::vector<double>& y);
};

} // namespace DiagramKit
