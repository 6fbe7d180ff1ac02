#pragma once
// The markers of a diagram: CMarker reads values off the diagram's traces at one stimulus,
// stands where it is put or searches its trace after every block of data, and keeps its
// controls (line, knob, label frame, pointers, range line) as records of the diagram's marker
// layer. CMarkersManager owns the thirty markers and the layer for the diagram's life.
// Without a plot rectangle there are no pixels: a conversion from pixels gives NaN and the
// stimulus is kept; searches, texts and automation work as with a view. UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/MarkerLayer.h"
#include "DiagramKit/MarkerSearch.h"
#include "DiagramKit/Markers.h"

namespace DiagramKit {

class CMarkerAutomation;
class ChartModel;
class CMarkersManager;
class CRelationMarker;
class IChartEdit;
class DiagramInterface;
class TraceInterface;

// The colour of the auto search's triangles at the extrema (pale yellow).
inline constexpr TColor kExtremaColor = 0x80FFFF;

// The keywords of the "marker" element: the XML keyword, the caption the dialogs offer and the
// value. Writing a value not in its table writes the first keyword; reading an unknown keyword
// gives the first row's value (the extreme-mode reader also takes "true" as xSingle).
struct SMarkerKeyword {
    const char* keyword;
    const char* caption;
    int value;
};
inline constexpr SMarkerKeyword kMarkModeKeywords[] = {
    {"free", "Свободное положение", mFrequency},
    {"minimum", "Минимальное значение", mMinPower},
    {"maximum", "Максимальное значение", mMaxPower},
    {"fixed", "Фиксированное значение", mLevelPower},
};
inline constexpr SMarkerKeyword kExtremeModeKeywords[] = {
    {"off", "Выключен", xOff},
    {"inband", "Однократный", xSingle},
    {"fixed", "Адаптивный", xAdaptive},
};

// Icons of the markers' image list.
inline constexpr int kIconFixed = 22;
inline constexpr int kIconSyncPoint = 23;
inline constexpr int kIconFree = 7;

class DIAGRAMKIT_API CMarker : public IMarker {
public:
    CMarker(CMarkersManager* manager, DiagramInterface* diagram, std::string name);
    ~CMarker();
    CMarker(const CMarker&) = delete;
    CMarker& operator=(const CMarker&) = delete;

    // ---- IMarker
    Platform::IDispatch* GetAutomationInterface() override;
    std::string GetCaption() override { return m_caption; }
    double GetFreq() override { return m_current; }
    std::string GetFreqString() override;
    double GetHorizontalPosition() override;
    SMarkParams GetParams() override;
    std::string GetTraceValueString(int line) override;
    bool GetSeriesValue(double& value, const char* traceName, int kind) override;
    std::string GetStimulus() override;
    bool IsFixed() override { return m_fixed; }
    bool IsSelected() override { return m_selected; }
    bool IsShowing() override { return m_activated && !m_hided && m_onRange; }
    int LinkToTrace(const char* name) override;
    void ResetSyncPoint() override;
    void SetOnFreq(double position, bool clamp, bool repaint) override;
    void SetActive(bool active) override;
    void SetFlagPos(int percent) override;
    void SetFixed(bool fixed) override;
    void SetMode(EMarkMode mode) override;
    bool SetOnExtremum(EMarkMode mode, unsigned extremum, double excursion) override;
    void SetParams(const SMarkParams* params) override;
    void SetSeekRange(bool fullRange, double start, double stop) override;
    TraceInterface* SrcTrace(bool second) override;

    // ---- accessors
    static const SMarkParams& GetDefaultParams();
    CMarkersManager* GetMarkersManager() const { return m_manager; }
    bool GetActivated() const { return m_activated; }
    bool GetHided() const { return m_hided; }
    bool IsWaitingCounter() const { return m_waitingCounter; }
    bool GetParked() const { return m_params.bParked; }
    bool GetStandby() const { return !m_shown; }
    bool IsOnRange() const { return m_onRange; }
    bool IsSyncPoint() const { return m_syncPoint; }
    void SetHided(bool hided) { m_hided = hided; }
    void Lock() { m_unlocked = false; }
    void Unlock() { m_unlocked = true; }
    TColor GetContrastColor() const { return m_contrast; }
    TraceInterface* LineTrace(unsigned line);
    TLabel* GetChartLabel(unsigned index);
    void AddChartLabel(unsigned index);
    SubPointer* GetPointer(unsigned index);
    void AddPointer(unsigned index);
    void RemovePointer(unsigned index);
    void ActivateLabel(unsigned line);
    void DeactivateLabel(unsigned line);
    bool LabelIsActive(unsigned line);
    bool AcceptTrace(int traceIndex);
    int CheckSource(int which);
    void AssociateLineWithTrace(int line, TraceInterface* trace);
    int LinkToTrace(int index);

    // ---- the "marker" element of the marker block (MarkerXml.cpp)
    // Appends the element to parent with @id = id; an untouched marker (parked, full range,
    // the default settings) writes nothing. Returns 0.
    int Serialize(PLCore::CXmlNode parent, int id);
    // Reads an element written by Serialize; items missing from it take their defaults (some
    // differ from the default record). Returns 0.
    int Deserialize(PLCore::CXmlNode node);
    // The name of the visible trace of a label line (below 33); else an empty text.
    std::string GetSeriesTitle(int line);
    // The index of the first trace of the diagram of exactly that name; -1 when none.
    int SeriesIdByName(const std::string& name);

    // ---- life cycle
    void Activate(bool byUser);
    void Deactivate(bool byUser);
    void Show();
    void Hide();
    void Park();
    void UnPark();
    void SetSelected(bool selected);
    void Reset(bool bringToFront);

    // ---- position
    double ConvertPosToFreq();
    int GetLeft() { return m_line->GetLeft(); }
    int GetXPos() { return m_line->GetLeft(); }
    void SetXY(unsigned x, unsigned y);
    bool PointBelongToMark(int x, int y);
    void Update();
    void UpdateSources(TraceInterface* ignored);
    void Repaint();
    void RepaintPointers();
    // 0 with the point filled, 1 for no position.
    int CalcPointerPos(TraceInterface* trace, TPoint& point, double value, double stimulus);
    void UpdateRangeLine();
    void UpdateMarkerIcon();

    // ---- readouts
    void UpdateList();
    void UpdateStat(TraceInterface* trace);
    void StatReset();
    double GetSeriesValue(int line, int kind, bool* interpolated);
    void ValidateTracesList(bool afterRemoval);
    void RepaintFrame();
    // The relation marker of manager place `index` (0..9) joins this marker, or leaves it.
    void Connect(CRelationMarker* relation, int index);
    void Disconnect(int index);
    void UpdateConnectors();
    void RepaintConnectors();
    void BringToFront();

    // ---- host actions the model calls
    void SendSyncPoint(bool set, int index);
    void ResetCounter();

    // ---- requests to the instrument (over the diagram control's SendDiagramParameter)
    // Activated, with a source trace of type "Measuring" without a horizontal axis of its own.
    bool IsDeviceControlAllowed();
    // "Stimulus": the sweep centred on the marker, the span kept within the instrument's
    // limits. A stimulus multiplier of 0 is reported and nothing is sent.
    void SetCenterClick();
    // "Response" with the marker's level in dBm (a level at or below 0 mW is reported and
    // nothing is sent); without the counter's measurement the trace's own reference instead.
    void SetRefLevelClick();
    // "FrequencyCounter" at the marker: at most once a second and never while an answer is
    // outstanding unless forced; never for a marker without a stimulus or a fixed one.
    void CountFreq(bool force);
    // The counter's answer, taken only while waiting for it.
    void SetCorrectedFreq(double frequency);
    // The accuracy item with that tag (Hz); tag 0 asks through the input box. Only a finite
    // value above 0 is taken: any other answer shows "Некорректное значение" and keeps the
    // accuracy. True when the accuracy was set.
    bool SetCounterAccuracyClick(int tag);
    // "Подсчёт": line 1 switched on and one forced count.
    void FreqCountClick();
    // "Автоматический" now ticked or not.
    void SetFreqCounterClick(bool ticked);
    bool IsCounterAvailable() const { return m_counterAvailable; }

    // ---- the mouse on the marker's controls (the chart's hot spots of its layer records).
    // Buttons and shift state as SHotSpotMouse gives them; x and y relative to the control
    // pressed, which moves with the marker, so a drag measures dx and dy from the press point.
    // knob: the drag started on the knob (the frame moves sideways only). A right press pops
    // the marker's menu up at the cursor through the diagram's view; senderLine is the label
    // line pressed (-1 for none), as PrepareMenu takes it.
    void OnMouseDown(int button, unsigned shift, int x, int y, int senderLine = -1);
    void OnMouseMove(int buttons, unsigned shift, int x, int y, bool knob);
    void OnMouseUp();
    // Double clicks: the knob switches the marker on or off, label line 0 opens the edit.
    void OnKnobClick();
    void OnLabelClick();
    // The drag from the frame's indicator image (x, y relative to the image): a rubber band
    // from the marker's line; dropped on another marker it joins the two by the first relation
    // marker not in use.
    void IndOnMouseDown(int button, unsigned shift, int x, int y);
    void IndOnMouseMove(int buttons, unsigned shift, int x, int y);
    void IndOnMouseUp(int button, unsigned shift, int x, int y);
    // The rubber band of that drag (hidden outside it).
    ChartObject<TShape, TWinControl*>& GetLinkLine() { return *m_linkLine; }
    // One drag step: the frame changes sides before it leaves the chart, the line stays inside
    // the plot (a marker not shown may leave it on the left to be parked), the stimulus follows
    // the line. vertical: the frame moves up and down too.
    void Move(int dx, int dy, bool vertical);
    // A key the manager passes to the selected marker (virtual-key codes, shift as
    // SHotSpotMouse's); the key is left as it came.
    void KeyDown(int key, unsigned shift);
    // Opens the in-place edit over the frame; set by the view (nothing without one), which
    // calls ActivateEdit with its chart edit.
    void SetEditHandler(std::function<void(CMarker*)> open) { m_openEdit = std::move(open); }

    // ---- the auto search while the marker is dragged (ExtremeMode not xOff): the trace's
    // dips (down-triangles) and peaks (triangles) shown as layer records at the linked trace's
    // pixels (its own axes), under the markers' controls; on the release the marker searches the
    // extremum nearest to where it was dropped. Start: nothing for xOff or a linked trace that is
    // missing, hidden or of 3 points or fewer. Update: refills them while they exist (every
    // Update of the marker). Finish: the nearest extremum becomes the search (mode, range, the
    // n-th place), then the overlays go. Abort: the overlays go.
    void AutoSearchStart();
    void AutoSearchUpdate();
    void AutoSearchFinish();
    void AutoSearchAbort();
    bool IsAutoSearching() const { return m_autoSearch; }
    // The layer records of the dips (0) or the peaks (1), in point order.
    const std::vector<CMarkerLayer::Id>& ExtremaRecords(int kind) const { return m_extremaIds[kind]; }
    // ---- the in-place edit of the stimulus (the view's edit over the chart, null: none).
    // Locks the marker against drags, places the edit over the frame with the linked trace's
    // units, range and digits, the step and the stimulus, and opens it.
    void ActivateEdit(IChartEdit* edit);
    // Closes the edit; the diagram takes the focus; the marker is unlocked.
    void DeactivateEdit();
    bool IsEditOpen() const { return m_edit != nullptr; }
    // The value typed becomes the stimulus (a searching marker goes free, a fixed one is no
    // longer fixed); an unreadable value turns the text red and changes nothing. True when
    // the value was taken.
    bool DispatchEditText();
    void SetEditError();
    void SetEditNormal();
    // The edit's events: a key (black text again; Escape closes, Enter applies the value and
    // closes unless it was unreadable), a value validated (taken, the edit kept beside the
    // frame), the keypad's validation (closes), the loss of focus (takes the value, closes).
    void EditKeyDown(int key);
    bool EditValidate();
    void EditKeyFormValidate();
    void EditExit();

    // ---- the pop-up menu: filled anew for every pop-up; senderLine is the label line the
    // menu was asked for on (a frame label, or a compact chart label's line), -1 for none.
    void PrepareMenu(IMenuBuilder& items, int senderLine);
    void ActiveClick();
    void PropertiesClick();
    void SetModeClick(int tag);
    void FixedClick();
    void UpdateFixedClick();
    void SetSeriesClick(int tag);
    void SetLabelVisibilityClick(int tag);
    void CopyLabelTextClick(int tag);
    void SetSyncPointClick();
    void ResetClick();
    double GetCorrectedFreq() const { return m_correctedFreq; }

    // The drawing objects, for the view and the tests.
    Line& GetLine() { return *m_line; }
    Knob& GetKnob() { return *m_knob; }
    Frame& GetFrame() { return *m_frame; }
    RangeLine& GetRangeLine() { return *m_rangeLine; }
    const std::vector<std::string>& LineTraceNames() const { return m_lineTraceNames; }

private:
    TRect ChartBounds();
    // The overlays' records follow the extrema listed and the trace's present mapping; a point
    // outside the plot is hidden.
    void PlaceExtremaOverlays();
    // Steps 1 and 2 of UpdateStat: the label statistics' samples.
    void SampleStatistics(TraceInterface* trace);

    DiagramInterface* m_diagram;
    CMarkersManager* m_manager;
    SMarkParams m_params;
    TColor m_contrast = clBlack;
    // The plot the line was last placed in (chart pixels); empty before the first placement.
    TRect m_linePlot{};
    std::unique_ptr<Line> m_line;
    std::unique_ptr<Frame> m_frame;
    std::unique_ptr<Knob> m_knob;
    std::unique_ptr<RangeLine> m_rangeLine;
    std::unique_ptr<ChartObject<TShape, TWinControl*>> m_linkLine;
    std::string m_caption;
    std::array<std::unique_ptr<TLabel>, 30> m_chartLabels;
    std::array<std::unique_ptr<SubPointer>, 30> m_pointers;
    std::vector<std::string> m_lineTraceNames;
    std::string m_srcTraceName;
    bool m_activated = false;
    bool m_iconLocked = false;
    bool m_updateLocked = false;
    bool m_connected = false;
    bool m_hided = false;
    bool m_onRange = false;
    bool m_unlocked = true;
    bool m_selected = false;
    bool m_shown = false;
    bool m_waitingCounter = false;
    bool m_counterAvailable = false;
    bool m_fixed = false;
    bool m_sendingSyncPoint = false;
    bool m_syncPoint = false;
    double m_current = 0.0;
    SSearchMemo m_searchMemo; // the last search of Update
    double m_correctedFreq = 0.0;
    std::uint32_t m_countTick = 0;
    int m_connectors = 0;
    std::array<CRelationMarker*, 10> m_relations{};
    std::unique_ptr<CMarkerAutomation> m_automation;
    int m_mouseX = 0;
    int m_mouseY = 0;
    std::function<void(CMarker*)> m_openEdit;
    bool m_autoSearch = false;
    SExtremaLists m_extrema;
    std::array<std::vector<CMarkerLayer::Id>, 2> m_extremaIds;
    IChartEdit* m_edit = nullptr; // the open in-place edit, not owned
};

// The markers manager of a diagram: thirty markers named "1" to "30", ten relation places
// (empty until relation markers exist), the marker layer and the compact-mode flag.
class DIAGRAMKIT_API CMarkersManager : public IOwnedMarkersManager {
public:
    static constexpr int kMarkers = 30;
    static constexpr int kRelations = 10;

    explicit CMarkersManager(DiagramInterface* diagram);
    ~CMarkersManager() override;

    IMarker* GetMarker(unsigned index) override;
    int GetMarkerCount() override { return kMarkers; }
    IRelation* GetRelation(unsigned index) override;
    int GetRelationCount() override { return kRelations; }
    void Reset() override;
    void Update(TraceInterface* trace) override;
    void UpdateStat(TraceInterface* trace, bool reset) override;

    void BlockUpdate(bool block) override { m_updateBlocked = block; }
    void BlockRepaint(bool block) override { m_repaintBlocked = block; }
    bool IsUpdateBlocked() override { return m_updateBlocked; }
    void Repaint() override;
    void ShowTrace(int traceIndex) override;
    void UpdateSeries(unsigned traceIndex, TraceInterface* trace) override;
    void DeleteSeries() override;
    void SwapTraces(int from, int to) override;
    void UpdateMarkerChartLabels() override;
    void CallbackChanged(CMeasurement* measurement, EMeasureParam what) override;
    void PrepareMenu(IMenuBuilder* menu) override;
    void KeyDown(int& key, unsigned shift) override;
    void WriteMarksToXMLNode(PLCore::CXmlNode element, const char* name) override;
    void ReadMarksFromXMLNode(PLCore::CXmlNode element, const char* name) override;

    CMarker* Marker(unsigned index) { return m_markers[index].get(); }
    DiagramInterface* Diagram() const { return m_diagram; }
    CMarkerLayer& Layer() { return m_layer; }
    bool IsCompact() const { return m_compact; }
    void SetCompact(bool compact) { m_compact = compact; }
    bool IsFreqCounterEnabled() const { return m_freqCounterEnabled; }
    bool IsRepaintBlocked() const { return m_repaintBlocked; }
    void SetActiveMarker(IMarker* marker);
    CMarker* GetMarkAtPoint(int x, int y);
    void TraceChanged(TraceInterface* trace);
    void AllocateChartLabels();
    // "Свойства..." of a marker: the properties dialog, which the view installs (it returns the
    // dialog's modal result); without one nothing opens and the result is 0.
    void SetMarkerPropForm(std::function<int(CMarker*)> show) { m_propForm = std::move(show); }
    int ShowMarkerPropForm(CMarker* marker) { return m_propForm ? m_propForm(marker) : 0; }

    // ---- the diagram menu's "Маркеры" and its Ctrl keys (MarkersManagerActions.cpp)
    // True when the harmonics search is offered: exactly one trace selected, and its
    // measurement has a "reference_level".
    bool HarmonicsSearchAllowed();
    // Compact mode on or off; the activated markers lay their readouts out again.
    void SetMarkersMode();
    // Deactivates all activated markers, or, with none activated, activates those a
    // deactivation hid that are not parked.
    void ToggleMarkersActivity();
    void ActivateMarkers();
    void DeactivateMarkers();
    void ResetMarkers();
    // The harmonics search: markers "1", "2", ... on the first, second, ... maxima of the
    // selected trace, with the excursion asked in the input box.
    void FindExtremums();

    // ---- the marker block and template files (MarkerTemplates.cpp)
    // Saves the block as a template file; 0, or -1 when the file could not be written (an old
    // file of that name is then left as it was).
    int SaveMarkersToFile(const std::string& fileName);
    // Loads a template file; -1 with nothing changed when it cannot be read as XML, else 0
    // (every marker reset first, the file's markers set).
    int LoadMarkersFromFile(const std::string& fileName);
    // "Сохранить..." and "Загрузить...": the file dialog, the file and the error box.
    void OnSave();
    void OnLoad();
    // Every marker's in-place edit handler (CMarker::SetEditHandler); empty: none.
    void SetEditHandler(const std::function<void(CMarker*)>& open);
    // The first marker showing (IsShowing) becomes the selected one; with none, fallback.
    void SelectFirstShowing(CMarker* fallback);
    // The markers' records as the chart's hot spots (once the diagram has a chart model).
    void ProvideHotSpots();
    // The relation markers (index 0..9).
    CRelationMarker* Relation(unsigned index) { return m_relationMarkers[index].get(); }
    // The index of the marker (0..29); -1 for none of this manager's.
    int IndexOf(const CMarker* marker) const;
    // A relation's "Свойства...": the dialog, given the relation and the diagram control's
    // "MarkersRelFile", filled in by whoever builds it; its result, 0 without one.
    using LinkPropForm = std::function<int(CRelationMarker*, const std::string& fileName)>;
    void SetLinkPropForm(LinkPropForm show) { m_linkPropForm = std::move(show); }
    int ShowLinkPropForm(CRelationMarker* relation);
    // A context menu of a control on the chart, filled by `fill`, popped up at the screen point
    // by whoever the view set; nothing without one.
    using MenuFill = std::function<void(IMenuBuilder&)>;
    using MenuPopup = std::function<void(const MenuFill& fill, TPoint screen)>;
    void SetMenuPopup(MenuPopup popup) { m_menuPopup = std::move(popup); }
    void PopupMenu(const MenuFill& fill, TPoint screen)
    {
        if (m_menuPopup)
            m_menuPopup(fill, screen);
    }
    // The frequency counter has answered at least once (for the manager's life).
    void SetFreqCounterEnabled(bool enabled) { m_freqCounterEnabled = enabled; }

private:
    // The relations in the block; rel79's relation markers are wired here once they are in.
    void WriteRelationsToBlock(PLCore::CXmlNode relationList);
    void ReadRelationsFromBlock(PLCore::CXmlNode block, const int (&ids)[kMarkers]);
    // The window message boxes of the markers stand over (the chart's), null without a view.
    void* MessageOwner();

    DiagramInterface* m_diagram;
    bool m_repaintBlocked = false;
    bool m_updateBlocked = false;
    bool m_compact = false;
    bool m_freqCounterEnabled = false;
    CMarkerLayer m_layer;
    std::array<std::unique_ptr<CMarker>, kMarkers> m_markers;
    std::array<std::unique_ptr<CRelationMarker>, kRelations> m_relationMarkers;
    std::function<int(CMarker*)> m_propForm;
    LinkPropForm m_linkPropForm;
    MenuPopup m_menuPopup;
    ChartModel* m_hotSpotChart = nullptr;
    int m_hotSpotProvider = 0;
};

} // namespace DiagramKit
