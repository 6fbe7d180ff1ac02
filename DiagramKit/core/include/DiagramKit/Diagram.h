#pragma once
// The headless model of one diagram: its traces, their selection, names and colours, the limits
// of a diagram and the zoom history. The view draws it and forwards input; boxes go through the
// dialogs service. Everything runs on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/MeasurementBar.h"
#include "DiagramKit/MeasurementSubscriber.h"
#include "DiagramKit/TraceHost.h"
#include "DiagramKit/TraceList.h"
#include "DiagramKit/TraceMath.h"

namespace Platform {
class IDispatch;
}

namespace DiagramKit {

class CMeasurement;
class CTraceStatic;
class IChartCanvas;
class IClock;
class DiagramControlInterface;
class IDiagramView;
class IMenuBuilder;
class IOwnedMarkersManager;
class TMetafile;
class TDiagram_COMImpl;

// The state of one trace before a zoom.
struct SZoomRecord {
    CTrace* Trace = nullptr; // not owned
    double ResponseBottom = 0.0;
    double ResponseTop = 0.0;
    double StimulusStart = 0.0;
    double StimulusStop = 0.0;
    std::uint8_t Kind = 0; // the gesture's CZoomGesture::EState: 1, 2, 3 or 5
};
using SZoomStep = std::vector<SZoomRecord>;

// One mouse gesture over the chart or a measurement bar, in chart pixels: a zoom rectangle, a
// stimulus drag along a bar or a response pan beside an axis. The diagram owns one.
class CZoomGesture {
public:
    // What the gesture does. The numbers are those ZoomState() reports and SZoomRecord::Kind
    // keeps.
    enum class EState : int {
        Idle = 0,         // not yet past the dead zone, or no gesture
        ZoomBoth = 1,     // rectangle drawn down and right: stimulus and response
        ZoomResponse = 2, // down and left: the response only
        ZoomStimulus = 3, // up and right: the stimulus only
        UnZoom = 4,       // up and left: undoes the newest zoom step
        StimulusDrag = 5, // a drag of a measurement bar's stimulus fields
        ResponsePan = 6,  // a drag beside the left or right axis
    };
    // A rectangle whose corner stays within this many pixels of the press, either way, is no
    // zoom yet.
    static constexpr int kDeadZone = 20;

    bool m_Tracking = false;
    bool m_PanLeftAxis = false;
    bool m_PanRightAxis = false;
    EState m_State = EState::Idle;
    // The press point (left, top) and the pointer (right, bottom); a pan moves top along.
    TRect m_Rect{};
    // How far a drag has moved the stimulus or the response, in pixels.
    double m_DragDistance = 0.0;
    // The tick of the last accepted press; a second press within the double-click time is
    // ignored.
    bool m_HasLastPress = false;
    std::uint32_t m_LastStartTick = 0;
    // The channels of the selected traces the gesture zooms, each once.
    std::vector<std::string> m_PanChannels;
};

// The diagram follows the channels of its control.
class DIAGRAMKIT_API CDiagram : public ITraceHost, public CMeasurementSubscriber {
public:
    static constexpr unsigned kMaxTraces = 30;
    static constexpr unsigned kMaxDataTraces = 10;

    using Event = std::function<void(CDiagram*)>;

    // The control gives the colour theme; null: the first theme.
    explicit CDiagram(DiagramControlInterface* control = nullptr);
    ~CDiagram() override;
    CDiagram(const CDiagram&) = delete;
    CDiagram& operator=(const CDiagram&) = delete;

    // Blocks markers and traces before destruction; list changes are ignored afterwards.
    void Finalize();
    bool IsFinalized() const { return m_Finalized; }

    void SetView(IDiagramView* view) { m_View = view; }
    // The view that shows the diagram; null while none does.
    IDiagramView* GetView() const { return m_View; }
    void SetPlotGeometry(IPlotGeometry* geometry) { m_Geometry = geometry; }
    // The channel new traces follow; set by the control.
    void SetFirstMeasurement(MeasurementInterface* measurement) { m_First = measurement; }

    std::string GetName() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }
    DiagramControlInterface* GetControl() const { return m_Control; }
    // The diagram behind a face that AsDiagram gave; null for any other diagram interface.
    static CDiagram* FromInterface(DiagramInterface* diagram);

    // A new trace of that kind ("Measuring", "Math", "Memory") joined to this diagram, without
    // the limits' check; null for any other kind.
    CTrace* CreateTrace(const std::string& type);

    // The diagram's element of a profile: name, bar, trace list, traces with their channels,
    // the bound axes and the markers. Always 0; the text is not used.
    int Serialize(PLCore::CXmlNode element, const char* unused);
    // Restores from such an element, reusing the traces whose kind matches at their place;
    // math traces follow the others. Always 0; the text is not used.
    int Deserialize(PLCore::CXmlNode element, const char* unused);

    // The current diagram of its control.
    void SetActive(bool active);
    bool GetActive() const { return m_DiagramActive; }
    // The view takes the focus and the control makes the diagram current.
    void Activated();
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }
    void LockChart(bool lock) { m_Chart.SetLocked(lock); }
    // The plot rectangle: of the paint under way, else of the plot geometry; empty without
    // either.
    TRect GetChartWindowBounds() const;
    // The chart's before-series step of every paint (the screen's or a picture's): every trace
    // draws its filters, in trace order; meanwhile the paint's canvas and plot are the
    // diagram's (GetChartCanvas, GetChartWindowBounds).
    void BeforeDraw(IChartCanvas& canvas, const TRect& plot);
    // The canvas of the paint under way; null outside BeforeDraw.
    IChartCanvas* GetChartCanvas() const { return m_PaintCanvas; }

    // The chart's margins from the left axis' values, the chart's width and the measurement
    // bar (nothing while the list is being changed); then the bottom margin.
    void SetMargins();
    void SetBottomMargin();
    // No trace drives the axes, or the left axis is hidden.
    bool AxesIsOff();
    IOwnedMarkersManager* Markers() const { return m_Markers.get(); }

    // Colours the chart, its axes and Smith circles, and repaints the markers.
    void SetColorTheme(const SColorTheme& theme);
    // The theme last given to SetColorTheme; none before the first.
    const std::optional<SColorTheme>& ColorTheme() const { return m_Theme; }

    // What "Задать выражение..." of the diagram's math traces shows (the view's presets
    // dialog); every math trace, present and future, takes it.
    void SetExpressionDialog(CTraceMath::ExpressionDialog dialog);

    // ---- pictures
    // A picture of the diagram (the chart and the visible measurement bars), width x height
    // pixels; the caller owns it. In black and white the diagram takes the black-and-white
    // theme and its traces grey; with markerLines the markers draw their lines and captions.
    // Theme, trace colours, layout and the marker-lines flag are restored on every exit, also
    // when the drawing throws (the exception goes on to the caller). Null without a view.
    TMetafile* CreateMetafile(int width, int height, bool blackAndWhite, bool markerLines);
    // The drawing step of CreateMetafile: the view's picture. The third argument is not used.
    TMetafile* SnapShot(int width, int height, bool unused);
    // Set while CreateMetafile draws with the marker lines.
    bool MetafileMarkerLines() const { return m_MetafileMarkerLines; }
    // The margins were set again: the view places the markers again before its next paint
    // and clears the flag.
    bool MarkersRepaintPending() const { return m_MarkersRepaintPending; }
    void ClearMarkersRepaintPending() { m_MarkersRepaintPending = false; }

    // Creating traces; a refusal shows its box and gives false (null).
    bool AddDataTrace();
    bool AddMathTrace();
    // A memory trace of the source (null: an empty one); the one of that name is reused.
    // Null without a message when the diagram is full.
    CTraceStatic* RememberTrace(CTrace* source, const std::string& name);

    unsigned GetDataTraceCount() const;
    // Null when there is none of that name.
    CTrace* Trace(const std::string& name) const;

    // The trace list's state; row i shows trace i.
    CTraceList& TraceList() { return m_TraceList; }
    const CTraceList& TraceList() const { return m_TraceList; }
    // The texts, check box and colour of the row of trace `index`; an empty row past the
    // traces.
    STraceListRow TraceListRow(unsigned index) const;

    // What the list's cell (row, column) edits in place: the name (column 0), the reference
    // level (3), the scale per division (4) or the reference position (5), with the numeric
    // editor's limits, units and value. A trace with a fixed reference edits neither the
    // reference level nor its position.
    struct SInplaceEdit {
        enum class EKind { None, Text, Number };
        EKind Kind = EKind::None;
        std::string Text;
        double MinValue = 0.0;
        double MaxValue = 0.0;
        double Value = 0.0;
        std::string Units;
    };
    SInplaceEdit InplaceEdit(unsigned row, int column);
    // The numeric editor's value for the cell; NaN and cells without a number change nothing.
    void ApplyInplaceValue(unsigned row, int column, double value);
    // The custom colours of the trace colour dialog, kept while the diagram lives (not saved).
    const std::vector<TColor>& CustomColors() const { return m_CustomColors; }
    void SetCustomColors(std::vector<TColor> colors) { m_CustomColors = std::move(colors); }

    // The selection: the list's rows as the user leaves them (RequestRowSelected) are applied
    // by FlushSelection, so many changes of one user action end in one update.
    void RequestRowSelected(unsigned row, bool selected);
    bool IsRowSelected(unsigned row) const;
    void FlushSelection();
    void SelectTrace(unsigned index);
    CTrace* SelectedTrace(unsigned index) const;
    bool TraceIsSelected(const CTrace* trace) const;

    void DeleteSelectedTraces();
    // Moves the trace at `from` to `to`; -1 when either index is out of range.
    int SwapTraces(unsigned from, unsigned to);
    // Moves the selected traces of another diagram to the end of this one. Refused with a box
    // when the traces would exceed either limit; false then and nothing moves.
    bool DropTraces(CDiagram& source);
    // A drop of the one selected trace onto row `row` of its own list: the trace moves there,
    // stays selected and the markers follow. False, and nothing changes, unless exactly one
    // trace is selected and the row is another one of the list.
    bool MoveSelectedTrace(unsigned row);

    // ---- actions of the diagram menu, the list's keys and the host's menus
    // A measuring trace; a second one takes the channel, scale and quantity filter of the
    // first selected trace.
    void CreateDataTrace();
    void CreateMathTrace();
    // A new diagram of the control with a measuring trace on the first channel no diagram uses.
    void CreateDiagram();
    // Asks the control to close the diagram (OnDestroy).
    void Destroy();
    void DisplayMeasurementInfo();
    void StretchWindow();
    // Shows or hides the list's column headers (toggles).
    void DisplayHeader();
    // Shows or hides the list's column headers ("&Заголовки столбцов" follows).
    void ShowTraceHeader(bool show);
    bool TraceHeaderIsShowing() const;
    // Turns the list's auto-resize on or off (toggles).
    void TraceListAutoSize();
    // Toggles the ticked state of "С&войства..." and tells OnShowPropPages.
    void ShowPropPages();
    // Whether "С&войства..." is ticked (the property-page window is shown).
    bool PropertiesChecked() const { return m_PropertiesChecked; }
    void CheckPropItem(bool checked) { m_PropertiesChecked = checked; }

    // The diagram menu: trace creation, diagrams, markers, the pages' items, the "Вид"
    // submenu with the axis strips (tags: -1 the selected trace on the left axis, -2 the right
    // axis off, i trace i on the left, i + 30 trace i on the right) and the properties. An
    // item without handler is disabled.
    void PrepareMenu(IMenuBuilder& menu);
    // The pop-up menu of the list's row: the trace's own items; nothing past the traces.
    void PrepareTraceMenu(IMenuBuilder& menu, unsigned row);
    // A choice of the axis menus by its tag (see PrepareMenu).
    void BindAxis(int tag);
    // A double click on an axis strip binds the first selected trace to that side.
    void BindAxisStrip(EBindedAxis side);

    // The measurement bar setting: shown, the bars show the stimulus and the chart's bottom
    // axis has no labels; hidden, the other way round.
    bool GetMeasurementBarVisibility() const { return m_MeasurementBar; }
    void SetMeasurementBarVisibility(bool visible);
    void Stretch(bool stretched) { m_Stretched = stretched; }
    bool IsStretched() const { return m_Stretched; }
    // Hides "С&войства..." in the diagram menu.
    void BlockPropPagesMenu(bool block) { m_PropPagesMenuBlocked = block; }
    // The diagram's automation object (Diagram_COM), a new reference the caller owns.
    Platform::IDispatch* GetAutomationInterface();

    // ---- zoom and pan gestures, in chart pixels
    // Cursors shown over the chart during a gesture.
    static constexpr int kCursorDefault = 0;
    static constexpr int kCursorCross = -3;
    static constexpr int kCursorSizeNS = -7;

    // The chart's size (presses outside it are ignored) and the clock presses are timed by.
    void SetChartSize(int width, int height);
    void SetClock(const IClock* clock) { m_Clock = clock; }
    const IClock* GetClock() const { return m_Clock; }
    // A key typed in the trace list after the list's own keys (virtual-key code; shift bits as
    // SHotSpotMouse's): the markers manager, which passes it to the selected marker, then every
    // property page's KeyDown in page order. Whoever takes the key sets it to 0.
    void TraceListKeyDown(void* sender, int& key, unsigned shift);
    // What catches the mouse on the chart before the zoom gestures (markers, filters' boxes).
    CChartHotSpots& HotSpots() { return m_Chart.HotSpots(); }
    void ZoomStart(int x, int y);
    void ZoomUpdate(int x, int y);
    void ZoomFinish(int x, int y);
    // The number of the gesture's CZoomGesture::EState.
    int ZoomState() const { return static_cast<int>(m_Zoom.m_State); }
    CZoomGesture::EState ZoomGestureState() const { return m_Zoom.m_State; }
    bool ZoomTracking() const { return m_Zoom.m_Tracking; }
    TRect ZoomRect() const { return m_Zoom.m_Rect; }
    // Undoes the newest zoom step.
    void UnZoom();
    // Asks the host to move the reference level of the trace's channel; always true.
    bool SetTraceRefLevel(CTrace* trace, double level);
    // The distinct channels of the visible traces, in trace order.
    const std::vector<CMeasurement*>& ActiveMeasurements() const { return m_Active; }

    // The zoom history, newest step last.
    const std::vector<SZoomStep>& ZoomHistory() const { return m_ZoomHistory; }
    void AddZoomStep(SZoomStep step) { m_ZoomHistory.push_back(std::move(step)); }
    // Drops every record of the trace (steps left empty stay).
    void ClearTraceUndo(const CTrace* trace);

    Event OnSelected, OnTraceReselect, OnTraceUpdated, OnShowPropPages, OnDestroy, OnStretch;

    // CMeasurementSubscriber: a changed channel tells the markers and the control.
    void CallbackChanged(CMeasurement* measurement, EMeasureParam what) override;
    // The diagram is current and one of its selected traces follows the channel.
    bool IsMeasurementActive(CMeasurement* measurement) override;

    // ITraceHost
    // The diagram's DiagramInterface face, owned by the diagram.
    DiagramInterface* AsDiagram() override;
    ChartModel* GetChartModel() override { return &m_Chart; }
    IPlotGeometry* GetPlotGeometry() override { return m_Geometry; }
    // The channel set by SetFirstMeasurement, else the first one the diagram follows.
    MeasurementInterface* FirstMeasurement() override;
    void AddTrace(CTrace* trace) override;
    void RemoveTrace(CTrace* trace) override;
    void RepaintChart() override;
    void UpdateAxes(CTrace* trace, EAxesUpdate mode) override;
    void UpdateAxesOnMultiSelect() override;
    void UpdateTrace(CTrace* trace) override;
    // Shows or hides the chart's axes (and the plot's outline). Refused (-1) while a trace is
    // visible for hiding and while none is for showing; 0 when done. Hiding leaves the
    // chart's background to the widget (clDefault), showing gives it the theme's again.
    int ShowChartFrame(bool show) override;
    void ShowMeasurementBar(bool show) override;
    void SetActiveMeasurements() override;
    void SetUsedMeasurements() override;
    void UpdateBindedAxesColor(CTrace* trace) override;
    TColor UniqueTraceColor(TColor current) override;
    CTrace* BoundStripTrace(EBindedAxis side) override;
    void UpdatePropPages(EPPUpdate what) override;
    int GetMenuPageCount() override;
    ITraceMenuPage* GetMenuPage(int index) override;
    IModulesFactory* GetFilterFactory() override;
    std::string GetDiagramString(const std::string& key) override;
    IMarkersManager* GetMarkers() override;
    int GetTraceIndex(CTrace* trace) override;
    std::string UniqueTraceName(const std::string& base) override;
    int GetTraceCount() override { return static_cast<int>(m_Traces.size()); }
    CTrace* GetTrace(int index) override;
    unsigned GetSelectedTracesCount() override
    {
        return static_cast<unsigned>(m_Selected.size());
    }

    // Binds the trace to the axis strip of that side; binding the bound trace again unbinds.
    void SetBoundTrace(EBindedAxis side, CTrace* trace, bool bind);

    // ---- measurement bars, one pair per channel: entry i of both lists is one pair. A pair
    // is made when a channel first reports a change and goes when no channel of the diagram
    // carries its name any more; SetActiveMeasurements shows and hides them.
    static constexpr int kCursorSizeWE = -9;
    const std::vector<std::unique_ptr<TExStatusBar>>& UpperBars() const { return m_UpperBars; }
    const std::vector<std::unique_ptr<TExStatusBar>>& LowerBars() const { return m_LowerBars; }
    // What the lower bars take their row height from (the view's font; null: 20 pixels);
    // the present lower bars take it at once.
    void SetBarTextMetrics(const ITextMetrics* metrics);
    // A bar changed its height: the view lays the diagram out again and clears it.
    bool RealignPending() const { return m_RealignPending; }
    void ClearRealignPending() { m_RealignPending = false; }
    void OnBarAutoResized(TExStatusBar* bar);
    // The mouse on a bar, in the bar's pixels (all buttons alike): a press selects a trace of
    // the bar's channel and may start a stimulus drag, moves shift the channel's stimulus
    // range, the release reports it to the host once, a double click sends the element's
    // action or stretches the diagram.
    void OnBarMouseDown(TExStatusBar* bar, int x, int y);
    void OnBarMouseMove(TExStatusBar* bar, int x, int y);
    void OnBarMouseUp(TExStatusBar* bar, int x, int y);
    void OnBarDblClick(TExStatusBar* bar);
    // The element of the last press; its text and key are cleared by the release.
    const SChannelIndicator& SelectedIndicator() const { return m_sSelectedIndicator; }
    // The views follow the bars on their own.
    void DrawMeasurementBar() {}

private:
    class CFace;

    void UpdateSelectedTracesList();
    void UpdateStimulusAxis(CTrace* trace);
    void SelectionChanged();
    void Fire(const Event& event);
    void MarkersUpdateAll(unsigned places);
    void SetCursor(int cursor);
    bool NoFixedSelected();
    bool LeftAxisVisible();
    static std::string ChannelOf(CTrace* trace);
    void SetStimulusOfChannel(const std::string& channel, double start, double stop);
    void SendStimulus(CTrace* trace, double start, double stop);
    void ApplyZoom();
    int DiagramCount() const;
    // One pass over the trace elements: the math ones or the others. `n` is the number of
    // traces that may still be reused, `h` the next place, `d` the elements read.
    void ReadTraces(const std::vector<PLCore::CXmlNode>& elements, bool math, int& n,
                    unsigned& h, unsigned& d);
    void ReadMarkers(PLCore::CXmlNode element);
    void BindAxisTrace(EBindedAxis side, CTrace* trace);
    void DeactivateAll();
    void UpdateBarPairs(CMeasurement* measurement);
    void RepaintBars();
    // The first channel of the diagram that carries the bar's channel; null when none.
    MeasurementInterface* BarMeasurement(const TExStatusBar* bar);

    DiagramControlInterface* m_Control;
    IDiagramView* m_View = nullptr;
    IPlotGeometry* m_Geometry = nullptr;
    MeasurementInterface* m_First = nullptr;
    ChartModel m_Chart;
    std::unique_ptr<CFace> m_Face; // before the markers: they are given it
    std::unique_ptr<IOwnedMarkersManager> m_Markers;
    TDiagram_COMImpl* m_AutomationObject = nullptr; // one reference held
    std::string m_Name;
    std::vector<CTrace*> m_Traces; // owned
    CTraceList m_TraceList;
    std::vector<bool> m_RowSelected;
    std::vector<CTrace*> m_Selected;
    bool m_SelectionPending = false;
    bool m_SelectImmediately = false;
    CTrace* m_SelectionLock = nullptr;
    bool m_ListUpdating = false;
    bool m_Finalized = false;
    bool m_FrameShown = false;
    bool m_MeasurementBar = true;
    bool m_DiagramActive = false;
    bool m_Visible = false;
    bool m_Stretched = false;
    bool m_PropPagesMenuBlocked = false;
    bool m_PropertiesChecked = false;
    bool m_MetafileMarkerLines = false;
    bool m_MarkersRepaintPending = false;
    CTraceMath::ExpressionDialog m_ExpressionDialog;
    std::optional<SColorTheme> m_Theme;
    CTrace* m_Bound[2] = {nullptr, nullptr};
    std::vector<SZoomStep> m_ZoomHistory;
    std::vector<CMeasurement*> m_Active;
    std::vector<TColor> m_CustomColors;
    const IClock* m_Clock = nullptr;
    IChartCanvas* m_PaintCanvas = nullptr;
    TRect m_PaintPlot;
    int m_ChartWidth = 0;
    int m_ChartHeight = 0;
    CZoomGesture m_Zoom;
    std::vector<std::unique_ptr<TExStatusBar>> m_UpperBars;
    std::vector<std::unique_ptr<TExStatusBar>> m_LowerBars;
    const ITextMetrics* m_BarMetrics = nullptr;
    bool m_RealignPending = false;
    TExStatusBar* m_pSelectedBar = nullptr;
    SChannelIndicator m_sSelectedIndicator;
    SChannelIndicator m_sLastSelectedIndicator;
};

} // namespace DiagramKit
