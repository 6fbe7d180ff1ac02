/*
 * Keeps a diagram's traces, their selection, the axes, margins, colours and measurement bars in
 * step. m_Traces, m_RowSelected and the rows of m_TraceList run in parallel by index; m_Selected
 * is derived from the row marks. A selection request marks a row, and SelectionChanged then
 * activates the traces, rebuilds m_Selected, adapts axes and active measurements and fires
 * OnTraceReselect. m_ListUpdating, m_SelectionLock and the marker blocks hold such reactions back
 * while several traces change. Traces join through AddTrace and leave through RemoveTrace.
 */
#include "DiagramKit/Diagram.h"

#include "diagram/DiagramHelpers.h"

#include "DiagramKit/PropPageBase.h"

namespace DiagramKit {

// ---------------------------------------------------------------- the DiagramInterface face

// The diagram as the interface's users see it. CDiagram cannot derive from DiagramInterface
// itself (its trace count is unsigned there and int for the traces), so this object forwards,
// in the interface's slot order.
class CDiagram::CFace final : public DiagramInterface {
public:
    // The diagram owns its face through m_Face, so the reference holds as long as the diagram
    // keeps the face.
    explicit CFace(CDiagram& diagram) : m_d(diagram) {}

    bool GetActive() override { return m_d.GetActive(); }
    Platform::IDispatch* GetAutomationInterface() override { return m_d.GetAutomationInterface(); }
    std::string GetName() override { return m_d.GetName(); }
    IChartCanvas* GetChartCanvas() override { return m_d.GetChartCanvas(); }
    ChartModel* GetChartControl() override { return m_d.GetChartModel(); }
    TRect GetChartWindowBounds() override { return m_d.GetChartWindowBounds(); }
    DiagramControlInterface* GetControl() override { return m_d.GetControl(); }
    void LockChart(bool lock) override { m_d.LockChart(lock); }
    TMetafile* CreateMetafile(int width, int height, bool blackAndWhite,
                              bool markerLines) override
    {
        return m_d.CreateMetafile(width, height, blackAndWhite, markerLines);
    }
    void SetActive(bool active) override { m_d.SetActive(active); }
    void SetName(std::string name) override { m_d.SetName(std::move(name)); }
    void SetVisible(bool visible) override { m_d.SetVisible(visible); }
    int Serialize(PLCore::CXmlNode element, const char* unused) override
    {
        return m_d.Serialize(element, unused);
    }
    int Deserialize(PLCore::CXmlNode element, const char* unused) override
    {
        return m_d.Deserialize(element, unused);
    }
    bool AddDataTrace() override { return m_d.AddDataTrace(); }
    bool AddMathTrace() override { return m_d.AddMathTrace(); }
    void DeleteSelectedTraces() override { m_d.DeleteSelectedTraces(); }
    unsigned GetSelectedTracesCount() override { return m_d.GetSelectedTracesCount(); }
    unsigned GetTraceCount() override { return static_cast<unsigned>(m_d.GetTraceCount()); }
    int GetTraceIndex(TraceInterface* trace) override
    {
        // Null or a trace of another class casts to null, which is in no list, so the answer is
        // -1.
        return m_d.GetTraceIndex(dynamic_cast<CTrace*>(trace));
    }
    TraceInterface* RememberTrace(TraceInterface* source, std::string name) override
    {
        auto* from = dynamic_cast<CTrace*>(source);
        // A null source is allowed and gives a memory trace with nothing remembered in it. A
        // foreign trace also casts to null and has to be told apart from that case here.
        if (source && !from)
            return nullptr;
        return m_d.RememberTrace(from, name);
    }
    TraceInterface* Trace(const char* name) override
    {
        // Tested before the std::string is built, which must not be made from null.
        return name ? m_d.Trace(std::string(name)) : nullptr;
    }
    TraceInterface* Trace(unsigned index) override
    {
        return index < m_d.m_Traces.size() ? m_d.m_Traces[index] : nullptr;
    }
    TraceInterface* SelectedTrace(unsigned index) override { return m_d.SelectedTrace(index); }
    bool TraceIsSelected(TraceInterface* trace) override
    {
        return m_d.TraceIsSelected(dynamic_cast<CTrace*>(trace));
    }
    void SelectTrace(unsigned index) override { m_d.SelectTrace(index); }
    void UpdateAxesOnMultiSelect() override { m_d.UpdateAxesOnMultiSelect(); }
    std::string UniqueTraceName(std::string base) override { return m_d.UniqueTraceName(base); }
    unsigned GetActiveMeasurementCount() override
    {
        return static_cast<unsigned>(m_d.m_Active.size());
    }
    MeasurementInterface* Measurement(unsigned index) override
    {
        return index < m_d.GetMeasurementCount() ? m_d.GetMeasurement(index) : nullptr;
    }
    unsigned MeasurementCount() override { return m_d.GetMeasurementCount(); }
    IMarkersManager* GetMarkers() override { return m_d.GetMarkers(); }
    void RepaintChart() override { m_d.RepaintChart(); }
    // Goes through Activated, so focus given from here also fires OnSelected, which SetActive
    // itself does not do.
    void SetFocus() override { m_d.Activated(); }
    void SetBounds(int, int, int, int) override
    {
        // The view places the widget; a shown diagram lays itself out again.
        if (m_d.m_Visible && m_d.m_View)
            m_d.m_View->Realign();
        m_d.RepaintChart();
    }
    void ClearTraceUndo(TraceInterface* trace) override
    {
        if (auto* t = dynamic_cast<CTrace*>(trace))
            m_d.ClearTraceUndo(t);
    }

    CDiagram& m_d;
};

// The markers manager is created with the face, so m_Face has to be declared before m_Markers:
// members are initialised in the order of their declaration, whatever the order written here.
CDiagram::CDiagram(DiagramControlInterface* control)
    : m_Control(control), m_Face(std::make_unique<CFace>(*this)),
      m_Markers(CreateMarkersManager(m_Face.get()))
{
    m_Chart.MarginLeft = 1;
    m_Chart.MarginTop = 2;
    m_Chart.MarginRight = 1;
    m_Chart.MarginBottom = 1;
    m_Chart.Axis(kBottomAxis)->LabelsVisible = !m_MeasurementBar;
}

DiagramInterface* CDiagram::AsDiagram()
{
    return m_Face.get();
}

CDiagram* CDiagram::FromInterface(DiagramInterface* diagram)
{
    // Only a face made by a CDiagram leads back to one; null or another DiagramInterface gives
    // null.
    auto* face = dynamic_cast<CFace*>(diagram);
    return face ? &face->m_d : nullptr;
}

MeasurementInterface* CDiagram::FirstMeasurement()
{
    if (m_First)
        return m_First;
    return GetMeasurementCount() > 0 ? GetMeasurement(0) : nullptr;
}

// The constructors enter the new trace into the diagram, so the result is already in m_Traces. The
// limits on the number of traces are not checked here, and an unknown type gives null.
CTrace* CDiagram::CreateTrace(const std::string& type)
{
    if (type == "Measuring")
        return new CTraceData(this);
    if (type == "Math")
        return new CTraceMath(this);
    if (type == "Memory")
        return new CTraceStatic(this);
    return nullptr;
}

// Focus moves only on activation, while m_Selected is rebuilt from the row marks in both cases.
void CDiagram::SetActive(bool active)
{
    m_DiagramActive = active;
    if (active && m_View)
        m_View->SetFocus();
    UpdateSelectedTracesList();
}

void CDiagram::Activated()
{
    if (m_View)
        m_View->SetFocus();
    Fire(OnSelected);
}

void CDiagram::SetVisible(bool visible)
{
    m_Visible = visible;
    // Hiding only stores the flag; layout and painting are caught up when the diagram is shown
    // again.
    if (visible) {
        if (m_View)
            m_View->Realign();
        RepaintChart();
    }
}

TRect CDiagram::GetChartWindowBounds() const
{
    // During a paint the rectangle given to BeforeDraw counts, so a filter that draws then works
    // with the plot that belongs to its canvas.
    if (m_PaintCanvas)
        return m_PaintPlot;
    return m_Geometry ? m_Geometry->GetPlotRect() : TRect{};
}

void CDiagram::BeforeDraw(IChartCanvas& canvas, const TRect& plot)
{
    // The canvas lives only as long as the paint: it is handed out while the filters draw,
    // and taken back also when one of them throws.
    struct Painting {
        CDiagram& d;
        ~Painting() { d.m_PaintCanvas = nullptr; }
    } painting{*this};
    m_PaintCanvas = &canvas;
    m_PaintPlot = plot;
    // The count is read at each turn and GetTrace checks the index, so a filter that takes a trace
    // out of the list does not lead the loop past its end.
    for (int i = 0; i < GetTraceCount(); ++i)
        if (CTrace* trace = GetTrace(i))
            trace->DrawFilter();
}

void CDiagram::TraceListKeyDown(void* sender, int& key, unsigned shift)
{
    if (m_Markers)
        m_Markers->KeyDown(key, shift);
    DiagramControlInterface* control = GetControl();
    if (!control)
        return;
    const int pages = control->GetPropPageCount();
    for (int i = 0; i < pages; ++i)
        if (CPropPageBase* page = control->GetPropPage(static_cast<unsigned>(i))) {
            // A page may change the key, and its change reaches the next page and finally the
            // caller. The pages take 16 bits, so higher bits of key are lost on the way.
            std::uint16_t word = static_cast<std::uint16_t>(key);
            page->KeyDown(sender, word, shift);
            key = word;
        }
}

void CDiagram::CallbackChanged(CMeasurement* measurement, EMeasureParam what)
{
    if (m_Markers)
        m_Markers->CallbackChanged(measurement, what);
    // A channel that takes another "channel" name moves to that name's bar pair at once.
    const bool renamed =
        what == mpParameter && measurement && measurement->GetLastParameter() == "channel";
    // The bar pairs are left alone once the diagram is finalized, whereas the markers above are
    // told in either state.
    if ((what == mpAll || what == mpStimulusRange || what == mpInfo || renamed) && measurement &&
        !m_Finalized)
        UpdateBarPairs(measurement);
    if (what == mpParameter && measurement) {
        const std::string parameter = measurement->GetLastParameter();
        if (parameter == "FrequencyCounter" || parameter == "PhaseNoiseCarrier")
            return;
    }
    // Stimulus range and info have reached the bars above; these two and the points count end here
    // without OnTraceUpdated.
    if (what == mpStimulusRange || what == mpInfo || what == mpPointsCount)
        return;
    Fire(OnTraceUpdated);
}

// Here a measurement is active through a selected trace of an active diagram. m_Active is a
// different set: the measurements of the visible traces, selected or not.
bool CDiagram::IsMeasurementActive(CMeasurement* measurement)
{
    return m_DiagramActive && measurement &&
           std::any_of(m_Selected.begin(), m_Selected.end(),
                       [&](CTrace* t) { return t->Measurement() == measurement; });
}

// ---------------------------------------------------------------- margins

bool CDiagram::AxesIsOff()
{
    return !(m_Chart.AxesVisible && m_Chart.Axis(kLeftAxis)->Visible);
}

void CDiagram::SetMargins()
{
    // The list is half changed at this moment; the methods that set m_ListUpdating bring the
    // margins up to date after they clear it.
    if (m_ListUpdating)
        return;
    const AxisModel& left = *m_Chart.Axis(kLeftAxis);
    if (AxesIsOff()) {
        m_Chart.MarginLeft = 2;
    } else {
        // One more percent when the increment has digits the range's ends do not.
        const auto same = [](double a, double b) {
            return PLCore::round_to(a, -9, PLCore::drmNearest) ==
                   PLCore::round_to(b, -9, PLCore::drmNearest);
        };
        const auto rounded = [](double v, int i) {
            return PLCore::round_to(v, i, PLCore::drmNearest);
        };
        int margin = 0;
        // Looks for a decimal place at which both ends are exact and the increment is not. An
        // increment of 0.25 from 0 to 2.5 meets this at i = -1 and gives margin 1; an increment of
        // 1 from 0 to 10 never does and gives 0.
        for (int i = -6; i <= 0; ++i)
            if (!same(left.DesiredIncrement, rounded(left.DesiredIncrement, i)) &&
                same(left.Max, rounded(left.Max, i)) && same(left.Min, rounded(left.Min, i))) {
                margin = 1;
                break;
            }
        m_Chart.MarginLeft = margin;
    }
    if (m_ChartWidth <= 0 || !left.Visible)
        m_Chart.MarginRight = 1;
    else
        m_Chart.MarginRight = std::clamp((m_MeasurementBar ? 1500 : 2500) / m_ChartWidth, 1, 10);
    SetBottomMargin();
}

void CDiagram::SetBottomMargin()
{
    m_Chart.MarginBottom = AxesIsOff() ? 1 : 0;
    m_MarkersRepaintPending = true;
    m_Chart.Changed();
}

CDiagram::~CDiagram()
{
    ReleaseAutomation(m_AutomationObject);
    // Set before the loop, so that RemoveTrace does not hide the frame and recount the
    // measurements of a diagram that is going away.
    m_ListUpdating = true;
    while (!m_Traces.empty())
        delete m_Traces.back(); // the trace leaves through RemoveTrace
    // RemoveTrace may still tell the markers of each leaving trace, so they go after the traces.
    // They were created with the face and therefore go before it.
    m_Markers.reset();
}

Platform::IDispatch* CDiagram::GetAutomationInterface()
{
    return AutomationDispatch(m_AutomationObject,
                              [this] { return Platform::MakeObject<TDiagram_COMImpl>(AsDiagram()); });
}

// Quiets the diagram ahead of its end. Afterwards SelectTrace returns at once, RequestRowSelected
// refuses row events, CallbackChanged leaves the bar pairs alone and RemoveTrace no longer touches
// the rows of the trace list.
void CDiagram::Finalize()
{
    if (m_Markers) {
        m_Markers->BlockRepaint(true);
        m_Markers->BlockUpdate(true);
    }
    m_Finalized = true;
    for (CTrace* trace : m_Traces)
        trace->BlockUpdate(true);
    m_ListUpdating = true;
    m_Chart.SetLocked(true);
}

// ---------------------------------------------------------------- creating traces

unsigned CDiagram::GetDataTraceCount() const
{
    return static_cast<unsigned>(std::count_if(m_Traces.begin(), m_Traces.end(), IsDataTrace));
}

bool CDiagram::AddDataTrace()
{
    constexpr const char* caption = "Ошибка создания измерительной трассы";
    if (m_Traces.size() >= kMaxTraces) {
        ShowWarning(caption, kTooManyTraces);
        return false;
    }
    // Data traces are limited twice, by the total and by their own number; for a math trace only
    // the total counts.
    if (GetDataTraceCount() >= kMaxDataTraces) {
        ShowWarning(caption, kTooManyDataTraces);
        return false;
    }
    new CTraceData(this); // joins through AddTrace
    // AddTrace appends, so the new trace is the last one.
    SelectTrace(static_cast<unsigned>(m_Traces.size() - 1));
    return true;
}

bool CDiagram::AddMathTrace()
{
    if (m_Traces.size() >= kMaxTraces) {
        ShowWarning("Ошибка создания математической трассы", kTooManyTraces);
        return false;
    }
    // No pointer is kept here: the trace lives in m_Traces, and the destructor of the diagram
    // deletes those still listed.
    new CTraceMath(this);
    SelectTrace(static_cast<unsigned>(m_Traces.size() - 1));
    if (m_Markers)
        m_Markers->ShowTrace(GetTraceCount() - 1);
    return true;
}

CTraceStatic* CDiagram::RememberTrace(CTrace* source, const std::string& name)
{
    if (m_Traces.size() >= kMaxTraces)
        return nullptr;
    // A new memory trace joins through AddTrace, which would update the markers before there is
    // data in it. They are blocked until it is filled and then get one UpdateSeries.
    if (m_Markers)
        m_Markers->BlockUpdate(true);
    // A name refills the memory trace that carries it. Without a name, or when the name belongs to
    // a trace of another kind, a new memory trace is made.
    CTraceStatic* memory = name.empty() ? nullptr : dynamic_cast<CTraceStatic*>(Trace(name));
    if (!memory) {
        memory = new CTraceStatic(this);
        if (!name.empty())
            memory->SetName(name);
    }
    if (source) {
        // An unnamed memory trace is filled with stpNew, a named one with stpAll, even when it has
        // only just been created.
        memory->Remember(source, name.empty() ? stpNew : stpAll);
        const int index = GetTraceIndex(source);
        // The selection goes back to the source and not to the memory trace. A source that is not
        // listed in this diagram has index -1 and leaves the selection as it is.
        if (index >= 0)
            SelectTrace(static_cast<unsigned>(index));
    } else {
        SelectTrace(static_cast<unsigned>(m_Traces.size() - 1));
    }
    if (m_Markers) {
        m_Markers->BlockUpdate(false);
        m_Markers->UpdateSeries(static_cast<unsigned>(m_Traces.size() - 1), memory);
        m_Markers->ShowTrace(GetTraceCount() - 1);
    }
    return memory;
}

void CDiagram::AddTrace(CTrace* trace)
{
    if (auto* math = dynamic_cast<CTraceMath*>(trace))
        math->SetExpressionDialog(m_ExpressionDialog);
    // Both lists and the row have to grow before UpdateTrace, which looks the trace up by index
    // and returns at once for one that is not listed.
    m_Traces.push_back(trace);
    m_RowSelected.push_back(false);
    m_TraceList.AddRow();
    UpdateTrace(trace);
    // This shows the frame only if a trace is visible by now; otherwise just the margins are
    // renewed.
    ShowChartFrame(true);
    if (m_View)
        m_View->Realign();
}

CTrace* CDiagram::Trace(const std::string& name) const
{
    // Names need not be unique here: the first match in list order wins.
    for (CTrace* trace : m_Traces)
        if (trace->GetName() == name)
            return trace;
    return nullptr;
}

CTrace* CDiagram::GetTrace(int index)
{
    if (index < 0 || index >= GetTraceCount())
        return nullptr;
    return m_Traces[static_cast<std::size_t>(index)];
}

int CDiagram::GetTraceIndex(CTrace* trace)
{
    const auto it = std::find(m_Traces.begin(), m_Traces.end(), trace);
    return it == m_Traces.end() ? -1 : static_cast<int>(it - m_Traces.begin());
}

std::string CDiagram::UniqueTraceName(const std::string& base)
{
    // A candidate is blocked by every name that begins with it (Tr10 blocks Tr1).
    for (unsigned n = 1;; ++n) {
        // With Tr1 and Tr2 present the base Tr gives Tr3; with Tr10 alone it gives Tr2. The loop
        // ends because a finite list can block only finitely many numbers.
        const std::string candidate = base + std::to_string(n);
        const bool taken = std::any_of(m_Traces.begin(), m_Traces.end(), [&](CTrace* t) {
            return t->GetName().compare(0, candidate.size(), candidate) == 0;
        });
        if (!taken)
            return candidate;
    }
}

TColor CDiagram::UniqueTraceColor(TColor)
{
    if (m_Traces.empty())
        return 0x0000FF; // red
    const SColorTheme* theme = m_Control ? m_Control->GetTheme() : nullptr;
    if (!theme)
        theme = GetColorTheme(0);
    // The trace asking is the last one; its own colour does not count.
    for (TColor color : theme->TraceColors) {
        // Leaving out the last element needs a list that is not empty, which the first test of the
        // method ensures.
        const bool used = std::any_of(m_Traces.begin(), m_Traces.end() - 1,
                                      [&](CTrace* t) { return t->GetColor() == color; });
        if (!used)
            return color;
    }
    // All twelve colours are taken, so they repeat by position: the 13th trace gets index (13 - 1)
    // % 12 = 0.
    return theme->TraceColors[(m_Traces.size() - 1) % 12];
}

// ---------------------------------------------------------------- the trace list

STraceListRow CDiagram::TraceListRow(unsigned index) const
{
    STraceListRow row;
    if (index >= m_Traces.size())
        return row;
    CTrace* trace = m_Traces[index];
    row.Checked = trace->GetVisible();
    row.Color = trace->GetColor();
    auto& cells = row.Cells;
    cells[0] = trace->GetName();
    cells[1] = GetNotationString(trace->GetTraceType().c_str(), false);
    if (MeasurementInterface* m = trace->Measurement()) {
        // Channel and measurement name are joined with a slash; if one of them is empty, the other
        // stands alone.
        const std::string channel = m->GetParameter("channel");
        const std::string name = m->GetName();
        if (channel.empty())
            cells[2] = name;
        else
            cells[2] = name.empty() ? channel : channel + "/" + name;
    }
    const std::string quantity = trace->GetQuantity(dvtResponse);
    // The difference of two levels in a unit such as dBm is a plain ratio, so the division is
    // given in dB while the reference keeps the full unit.
    const std::string divQuantity =
        quantity.find("dB") != std::string::npos ? std::string("dB") : quantity;
    cells[3] = DoubleToStr(trace->GetScaleRef(), TFloatFormat::General, 12) + " " +
               PLCore::GetUnitsString(quantity);
    cells[4] = DoubleToStr(trace->GetScaleDiv(), TFloatFormat::General, 12) + " " +
               PLCore::GetUnitsString(divQuantity);
    cells[5] = std::to_string(trace->GetRefPosition());
    cells[6] = trace->GetStringInfo(0);
    cells[7] = trace->GetStringInfo(1);
    return row;
}

// ---------------------------------------------------------------- editing in place

CDiagram::SInplaceEdit CDiagram::InplaceEdit(unsigned row, int column)
{
    SInplaceEdit edit;
    if (row >= m_Traces.size() || column < 0 || column >= static_cast<int>(kTraceListColumns))
        return edit;
    CTrace* trace = m_Traces[row];
    if (column == 0) {
        edit.Kind = SInplaceEdit::EKind::Text;
        edit.Text = trace->GetName();
        return edit;
    }
    // Columns 3, 4 and 5 are the reference, the division and the reference position. A fixed
    // reference locks the first and the last of them but leaves the division editable; a column
    // that cannot be edited returns the edit as it was constructed.
    if (column < 3 || column > 5 || ((column == 3 || column == 5) && trace->IsFixedRef()))
        return edit;
    const std::string quantity = trace->GetQuantity(dvtResponse);
    edit.Kind = SInplaceEdit::EKind::Number;
    switch (column) {
    case 3:
        edit.MinValue = -1e9;
        edit.MaxValue = 1e9;
        edit.Units = PLCore::GetUnitsString(quantity);
        edit.Value = trace->GetScaleRef();
        break;
    case 4:
        edit.MinValue = 0;
        edit.MaxValue = 1e9;
        edit.Units = PLCore::GetUnitsString(
            quantity.find("dB") != std::string::npos ? std::string("dB") : quantity);
        edit.Value = trace->GetScaleDiv();
        break;
    default:
        edit.MinValue = 0;
        edit.MaxValue = 10;
        edit.Value = trace->GetRefPosition();
        break;
    }
    return edit;
}

void CDiagram::ApplyInplaceValue(unsigned row, int column, double value)
{
    // The value is expected inside the range InplaceEdit gave for this column. NaN, or a row that
    // no longer exists, leaves the traces unchanged.
    if (row >= m_Traces.size() || std::isnan(value))
        return;
    CTrace* trace = m_Traces[row];
    switch (column) {
    case 3:
        trace->SetScaleRef(value);
        break;
    case 4:
        trace->SetScaleDiv(value);
        break;
    case 5:
        // The fraction is cut off, so 4.7 sets position 4.
        trace->SetRefPosition(static_cast<int>(value));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- selection

void CDiagram::RequestRowSelected(unsigned row, bool selected)
{
    // Row events that arise while traces are being deleted or the list is being rebuilt are
    // dropped here, before they can change the row marks.
    if (m_SelectionLock || m_ListUpdating || row >= m_Traces.size())
        return;
    // The mark is stored at once, so the row marks can be ahead of m_Selected until the change is
    // carried out.
    m_RowSelected[row] = selected;
    if (TraceIsSelected(m_Traces[row]) == selected)
        return;
    // SelectTrace needs the change done before it returns. Other row events wait for
    // FlushSelection, so marking five rows costs one SelectionChanged and not five.
    if (m_SelectImmediately)
        SelectionChanged();
    else
        m_SelectionPending = true;
}

bool CDiagram::IsRowSelected(unsigned row) const
{
    return row < m_RowSelected.size() && m_RowSelected[row];
}

void CDiagram::FlushSelection()
{
    if (!m_SelectionPending)
        return;
    // Cleared first, so that a request made by a handler of OnTraceReselect stays pending for the
    // next flush.
    m_SelectionPending = false;
    SelectionChanged();
}

void CDiagram::SelectionChanged()
{
    // While this is set, calls that come back from Activate or Deactivate to RequestRowSelected,
    // SetMargins or UpdateAxesOnMultiSelect return without effect.
    m_ListUpdating = true;
    bool changed = false;
    for (std::size_t i = 0; i < m_Traces.size(); ++i) {
        // m_Selected still holds the old selection and the row marks hold the new one; only traces
        // on which the two differ are touched.
        if (TraceIsSelected(m_Traces[i]) == m_RowSelected[i])
            continue;
        if (m_RowSelected[i])
            m_Traces[i]->Activate();
        else
            m_Traces[i]->Deactivate();
        changed = true;
    }
    m_ListUpdating = false;
    if (!changed)
        return;
    // m_Selected is rebuilt first because the axes are worked out from it, and the listeners come
    // last so that they find everything settled.
    UpdateSelectedTracesList();
    UpdateAxesOnMultiSelect();
    SetActiveMeasurements();
    Fire(OnTraceReselect);
}

// The result follows the list and not the order of clicking, so m_Selected.front() is the topmost
// selected trace.
void CDiagram::UpdateSelectedTracesList()
{
    m_Selected.clear();
    for (std::size_t i = 0; i < m_Traces.size(); ++i)
        if (m_RowSelected[i])
            m_Selected.push_back(m_Traces[i]);
}

// Must not be called while m_ListUpdating or m_SelectionLock is set: the old selection would be
// cleared, and RequestRowSelected would then refuse the new one.
void CDiagram::SelectTrace(unsigned index)
{
    if (m_Finalized || index >= m_Traces.size())
        return;
    m_SelectImmediately = true;
    std::fill(m_RowSelected.begin(), m_RowSelected.end(), false);
    for (CTrace* trace : m_Traces)
        trace->Deactivate();
    // Deactivated traces count as unselected for the row event that follows.
    m_Selected.clear();
    RequestRowSelected(index, true);
    m_SelectImmediately = false;
}

CTrace* CDiagram::SelectedTrace(unsigned index) const
{
    return index < m_Selected.size() ? m_Selected[index] : nullptr;
}

bool CDiagram::TraceIsSelected(const CTrace* trace) const
{
    return std::find(m_Selected.begin(), m_Selected.end(), trace) != m_Selected.end();
}

// ---------------------------------------------------------------- removing and moving

void CDiagram::MarkersUpdateAll(unsigned places)
{
    if (!m_Markers || m_Markers->IsUpdateBlocked())
        return;
    // Places behind the last trace are given null, which takes gone traces out of the markers:
    // with 3 traces and 5 places, places 3 and 4 are emptied.
    for (unsigned i = 0; i < places; ++i)
        m_Markers->UpdateSeries(i, i < m_Traces.size() ? m_Traces[i] : nullptr);
}

void CDiagram::RemoveTrace(CTrace* trace)
{
    for (CTrace*& bound : m_Bound)
        if (bound == trace) {
            bound = nullptr;
            break;
        }
    const int index = GetTraceIndex(trace);
    if (index < 0)
        return;
    // No zoom record may outlive its trace, however the trace goes.
    ClearTraceUndo(trace);
    // The traces behind the removed one move up a place. All places are therefore emptied first
    // and filled again after the erase; the last one, now surplus, stays empty.
    if (m_Markers && !m_Markers->IsUpdateBlocked())
        for (unsigned i = 0; i < m_Traces.size(); ++i)
            m_Markers->UpdateSeries(i, nullptr);
    if (!m_Finalized)
        m_TraceList.DeleteRow();
    // Only the entries go, from the three lists together; the trace object itself is not deleted
    // here.
    m_Traces.erase(m_Traces.begin() + index);
    m_RowSelected.erase(m_RowSelected.begin() + index);
    m_Selected.erase(std::remove(m_Selected.begin(), m_Selected.end(), trace), m_Selected.end());
    MarkersUpdateAll(static_cast<unsigned>(m_Traces.size()));
    if (m_Traces.empty() && !m_ListUpdating) {
        ShowChartFrame(false);
        SetActiveMeasurements();
    }
}

void CDiagram::DeleteSelectedTraces()
{
    // Deletions that waited for a filter that has returned since.
    const std::vector<CTrace*> traces = m_Traces;
    // Runs over a copy, since a trace that is deleted takes itself out of m_Traces.
    for (CTrace* trace : traces)
        trace->DeleteIfPending();
    if (m_Selected.empty())
        return;
    // Holds the frame and measurement updates of the single RemoveTrace calls back; both are done
    // once at the end.
    m_ListUpdating = true;
    if (m_Markers) {
        m_Markers->BlockRepaint(true);
        m_Markers->BlockUpdate(true);
    }
    // RemoveTrace also erases from m_Selected, so the loop needs a list of its own.
    const std::vector<CTrace*> doomed = m_Selected;
    for (CTrace* trace : doomed) {
        // Marks the trace that is going: UpdateTrace passes over it, OnTraceUpdated is not fired
        // for the others either, and row events are refused.
        m_SelectionLock = trace;
        ClearTraceUndo(trace);
        // A trace whose filter is on the stack (showing a report) goes when it returns.
        trace->DeleteWhenIdle();
    }
    // This and m_ListUpdating have to be off before SelectTrace, whose request would otherwise be
    // refused.
    m_SelectionLock = nullptr;
    m_ListUpdating = false;
    // A trace whose deletion was put off is still listed and counts as remaining here.
    if (m_Traces.empty()) {
        UpdateSelectedTracesList();
        Fire(OnTraceReselect);
        // No selection tells the view of the rows that went: it shows the empty list now.
        RepaintChart();
    } else {
        SelectTrace(0);
    }
    if (m_Markers) {
        m_Markers->BlockUpdate(false);
        // RemoveTrace passed over the markers while they were blocked, so all kMaxTraces places
        // are gone through to empty those of the deleted traces. The block has to be lifted first,
        // or the call would return at once.
        MarkersUpdateAll(kMaxTraces);
        m_Markers->BlockRepaint(false);
        m_Markers->DeleteSeries();
    }
    // Hides the frame only if no visible trace is left; otherwise it just renews the margins.
    ShowChartFrame(false);
    SetActiveMeasurements();
}

int CDiagram::SwapTraces(unsigned from, unsigned to)
{
    if (from >= m_Traces.size() || to >= m_Traces.size())
        return -1;
    // Moves one trace and does not exchange two: from 0 to 2 turns A, B, C into B, C, A. The row
    // mark travels with its trace.
    CTrace* moved = m_Traces[from];
    const bool selected = m_RowSelected[from];
    m_Traces.erase(m_Traces.begin() + from);
    m_RowSelected.erase(m_RowSelected.begin() + from);
    m_Traces.insert(m_Traces.begin() + to, moved);
    m_RowSelected.insert(m_RowSelected.begin() + to, selected);
    UpdateSelectedTracesList();
    return 0;
}

bool CDiagram::DropTraces(CDiagram& source)
{
    if (&source == this)
        return false;
    // A copy, since the source's selection loses each trace as it leaves.
    const std::vector<CTrace*> moved = source.m_Selected;
    const auto movedData =
        static_cast<unsigned>(std::count_if(moved.begin(), moved.end(), IsDataTrace));
    // The limits hold for the traces after the move, not only before it.
    if (m_Traces.size() + moved.size() > kMaxTraces ||
        GetDataTraceCount() + movedData > kMaxDataTraces) {
        ShowWarning("Ошибка перемещения трасс(-ы)", kTooManyDataTraces);
        return false;
    }
    m_ListUpdating = true;
    std::fill(m_RowSelected.begin(), m_RowSelected.end(), false);
    m_Selected.clear();
    // The target's own traces leave the selection as SelectTrace leaves it: inactive, so the
    // axes follow the dropped traces only.
    for (CTrace* trace : m_Traces)
        trace->Deactivate();
    for (CTrace* trace : moved) {
        // The zoom records lie in the source's history, where they would point to a trace that is
        // no longer its own.
        source.ClearTraceUndo(trace);
        trace->SetDiagram(this);
    }
    // The dropped traces have been appended, so they are the last moved.size() entries: 3 own and
    // 2 dropped traces mark rows 3 and 4.
    for (std::size_t i = m_Traces.size() - moved.size(); i < m_Traces.size(); ++i)
        m_RowSelected[i] = true;
    m_ListUpdating = false;
    UpdateSelectedTracesList();
    UpdateAxesOnMultiSelect();
    SetActiveMeasurements();
    Fire(OnTraceReselect);
    // The source has given away its whole selection and falls back to its first trace. If nothing
    // is left there, SelectTrace returns without effect.
    source.SelectTrace(0);
    Fire(OnSelected);
    for (CTrace* trace : m_Traces)
        UpdateTrace(trace);
    return true;
}

bool CDiagram::MoveSelectedTrace(unsigned row)
{
    // There is one target row, so only a single selected trace can be moved; its own row as the
    // target counts as no move.
    if (m_Selected.size() != 1)
        return false;
    const int from = GetTraceIndex(m_Selected.front());
    if (from < 0 || static_cast<unsigned>(from) == row ||
        SwapTraces(static_cast<unsigned>(from), row) != 0)
        return false;
    // SwapTraces puts the trace exactly at row, so the same number selects it again. The markers
    // follow last, when the traces have their new places.
    SelectTrace(row);
    for (CTrace* trace : m_Traces)
        UpdateTrace(trace);
    if (m_Markers)
        m_Markers->SwapTraces(from, static_cast<int>(row));
    return true;
}

void CDiagram::ClearTraceUndo(const CTrace* trace)
{
    // Only the records of this trace go. A step stays in the history even if it becomes empty, so
    // the number of steps does not change.
    for (SZoomStep& step : m_ZoomHistory)
        step.erase(std::remove_if(step.begin(), step.end(),
                                  [&](const SZoomRecord& r) { return r.Trace == trace; }),
                   step.end());
}

// ---------------------------------------------------------------- axis strips

void CDiagram::SetBoundTrace(EBindedAxis side, CTrace* trace, bool bind)
{
    CTrace*& bound = m_Bound[side == baLeft ? 0 : 1];
    // Has to be worked out before bound, a reference into m_Bound, is cleared: binding the trace
    // that a strip already shows frees the strip.
    const bool toggle = bind && trace && trace == bound;
    if (bound)
        bound->BindTrace(side, false);
    bound = nullptr;
    if (bind && trace && !toggle) {
        bound = trace;
        trace->BindTrace(side, true);
    }
    // A free strip takes the pen colour of the bottom axis and so looks like the other axes again.
    m_Chart.Axis(side == baLeft ? kLeftAxis : kRightAxis)->AxisPen.Color =
        bound ? bound->GetColor() : m_Chart.Axis(kBottomAxis)->AxisPen.Color;
    RepaintChart();
}

CTrace* CDiagram::BoundStripTrace(EBindedAxis side)
{
    return m_Bound[side == baLeft ? 0 : 1];
}

void CDiagram::SetColorTheme(const SColorTheme& theme)
{
    m_Theme = theme;
    m_Chart.BackColor = theme.Background;
    m_Chart.PlotColor = theme.Background;
    const TColor text = IsBrightColor(theme.Background) ? clBlack : TColor{0xF2F2F2};
    for (AxisId id : {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis}) {
        AxisModel& axis = *m_Chart.Axis(id);
        axis.LabelColor = text;
        axis.AxisPen.Color = text;
        axis.GridPen.Color = theme.Grid;
    }
    // The loop has given all four axes the text colour, so the strips of bound traces take the
    // colour of their trace again afterwards.
    if (m_Bound[0])
        m_Chart.Axis(kLeftAxis)->AxisPen.Color = m_Bound[0]->GetColor();
    if (m_Bound[1])
        m_Chart.Axis(kRightAxis)->AxisPen.Color = m_Bound[1]->GetColor();
    for (SeriesData* series : m_Chart.Series())
        if (series->Kind == ESeriesKind::Smith)
            series->CircleBackColor = theme.Background;
    // The lower and upper bars are pairs of equal number, so one index serves both lists.
    for (std::size_t i = 0; i < m_LowerBars.size(); ++i) {
        m_LowerBars[i]->SetColors(theme.BarColor1, theme.BarColor2);
        m_UpperBars[i]->SetColors(theme.BarColor1, theme.BarColor2);
    }
    if (m_Markers && !m_Markers->IsUpdateBlocked())
        m_Markers->Repaint();
    m_Chart.Changed();
    RepaintBars();
}

// ---------------------------------------------------------------- pictures

TMetafile* CDiagram::CreateMetafile(int width, int height, bool blackAndWhite, bool markerLines)
{
    // Everything the picture changes comes back on every exit, also when the drawing throws:
    // otherwise grey traces and the black-and-white theme would be saved into the profile.
    struct Restore {
        CDiagram& d;
        std::optional<SColorTheme> theme;
        std::vector<TColor> colors;
        bool blackAndWhite;
        ~Restore()
        {
            if (blackAndWhite) {
                // Colours go back by position, so the order of the traces must not change while
                // the picture is drawn. If the recolouring stopped halfway, only the recorded ones
                // are set back.
                for (std::size_t i = 0; i < colors.size() && i < d.m_Traces.size(); ++i)
                    d.m_Traces[i]->SetColor(colors[i]);
                if (theme)
                    d.SetColorTheme(*theme);
            }
            d.m_MetafileMarkerLines = false;
            if (d.m_View)
                d.m_View->Realign();
        }
    } restore{*this, m_Theme, {}, blackAndWhite};
    // Before its first theme the diagram has the chart's own colours: the black-and-white
    // theme is not taken then either.

    m_MetafileMarkerLines = markerLines;
    if (blackAndWhite) {
        const SColorTheme* bw = GetBWTheme();
        if (restore.theme && bw)
            SetColorTheme(*bw);
        for (CTrace* trace : m_Traces) {
            // Recorded before the change, so that a SetColor that throws finds its colour already
            // in the list.
            restore.colors.push_back(trace->GetColor());
            trace->SetColor(ColorToGreyscale(trace->GetColor()));
        }
    }
    // The return value is made before the destructor of restore runs, so the picture is drawn with
    // the temporary colours.
    return SnapShot(width, height, blackAndWhite);
}

TMetafile* CDiagram::SnapShot(int width, int height, bool)
{
    return m_View ? m_View->SnapShot(width, height) : nullptr;
}

// ---------------------------------------------------------------- what the traces ask

void CDiagram::RepaintChart()
{
    m_Chart.Changed();
    if (m_View)
        m_View->Repaint();
}

void CDiagram::UpdateAxes(CTrace* trace, EAxesUpdate mode)
{
    // A trace that is neither active nor bound has no axis of its own and must not overwrite the
    // scale of another.
    if (!trace || !(trace->IsActive() || trace == m_Bound[0] || trace == m_Bound[1]))
        return;
    const bool left = mode == auScale || mode == auActivate;
    const bool right = mode == auScale || mode == auActivate || mode == auBoundScale;
    const bool bottom = mode == auStimulus || mode == auActivate;
    auto setResponse = [&](AxisId id) {
        AxisModel& axis = *m_Chart.Axis(id);
        axis.Min = trace->GetResponseScaleStart();
        axis.Max = trace->GetResponseScaleStop();
        // Ten divisions: a scale from -80 to 20 gets an increment of 10.
        axis.DesiredIncrement = (axis.Max - axis.Min) * 0.1;
    };
    // A trace bound to the left strip keeps the left axis for itself; with none bound, an active
    // trace may set it. The right axis follows its bound trace alone.
    if (left && (!m_Bound[0] || m_Bound[0] == trace))
        setResponse(kLeftAxis);
    if (right && m_Bound[1] == trace)
        setResponse(kRightAxis);
    if (bottom)
        UpdateStimulusAxis(trace);
    RepaintChart();
}

// The bottom axis shows the stimulus in the sub-multiplier its ends are best read in ("1500" in
// MHz rather than "1500000000"), both ends in the larger one, with the quantity and unit as its
// title while the measurement bar, which shows them otherwise, is hidden.
void CDiagram::UpdateStimulusAxis(CTrace* trace)
{
    AxisModel& axis = *m_Chart.Axis(kBottomAxis);
    double start = 0.0, stop = 0.0;
    int startDigits = 0, stopDigits = 0;
    trace->GetOptimalStart(start, startDigits);
    trace->GetOptimalStop(stop, stopDigits);
    int d = 0;
    // The digits are powers of ten. A start of 300 with digits 3 and a stop of 1.5 with digits 9
    // give d = -6, so start becomes 0.0003 in the unit of stop. An end at zero reads the same in
    // any unit and needs no scaling.
    if (startDigits != stopDigits && start != 0 && stop != 0) {
        d = startDigits - stopDigits;
        if (d < 0)
            start *= std::pow(10.0, d);
        else
            stop *= std::pow(10.0, -d);
    }
    const bool zero = trace->ZeroRange();
    // A single stimulus value is widened so that the axis has a width above zero; the middle,
    // which the title shows, stays the same.
    if (zero) {
        start -= 1e-8;
        stop += 1e-8;
    }
    const std::string quantity = trace->GetQuantity(dvtStimulus);
    const bool bar = GetMeasurementBarVisibility();
    if (!bar) {
        double value = 0.0;
        int digits = 0;
        // value and digits describe the width of the range, by which the loop below judges whether
        // the unit is too coarse.
        PLCore::CalcOptimalValue(trace->GetStimulusStop() - trace->GetStimulusStart(), value,
                                 digits, quantity);
        axis.LabelsVisible = !zero;
        if (!zero) {
            // In the example above |d| is 6, so 0.0003 and 1.5 become 0.3 and 1500 and the digits
            // fall from 9 to 6; 1500 is no longer below 100 and the loop ends. Each of the three
            // conditions implies a stop other than zero, so the factor 1000 leads out of the loop.
            while ((std::abs(d) >= 3 || (digits < stopDigits && stop != 0) ||
                    (digits == stopDigits && value < 3 && stop != 0)) &&
                   std::fabs(stop) < 100 && std::fabs(start) < 100) {
                if (d <= 0)
                    stopDigits -= 3;
                start *= 1000;
                stop *= 1000;
            }
        }
    }
    axis.Min = start;
    axis.Max = stop;
    axis.Logarithmic = trace->GetCoorSystemType() == 1;
    axis.MinorTickCount = axis.Logarithmic ? 0 : 9;
    MeasurementInterface* m = trace->Measurement();
    axis.Inverted = m && m->HasReversedSweep();
    if (start == 0 && stop == 0 && m && m->GetPointsCount() == 0) {
        axis.DesiredIncrement = 1e-9;
        return;
    }
    axis.DesiredIncrement = bar && !axis.Logarithmic ? std::fabs(stop - start) * 0.1 : 0.0;
    if (bar) {
        axis.Title.clear();
    } else {
        const std::string unit =
            PLCore::OrbSubMultiplyUnitByFactor(stopDigits) + PLCore::GetUnitsString(quantity);
        // With a single value the axis labels are off, so the value itself goes into the title.
        axis.Title = zero ? PLCore::GetQuantityString(quantity) + " " +
                                DoubleToStr((start + stop) * 0.5, TFloatFormat::General, 15) + " " + unit
                          : PLCore::GetQuantityString(quantity) + ", " + unit;
    }
}

void CDiagram::UpdateAxesOnMultiSelect()
{
    if (m_ListUpdating)
        return;
    bool axesOn = !m_Selected.empty();
    bool same = true;
    CTrace* first = m_Selected.empty() ? nullptr : m_Selected.front();
    for (CTrace* t : m_Selected) {
        // Hidden traces have no say in whether the scales agree.
        if (!t->GetVisible() || !first->GetVisible())
            continue;
        MeasurementInterface* a = t->Measurement();
        MeasurementInterface* b = first->Measurement();
        const bool reversedDiffer =
            (a && a->HasReversedSweep()) != (b && b->HasReversedSweep());
        // Two traces from -80 to 20 can share the axes. With a third from 0 to 10 they cannot, and
        // unless a trace is bound to the left, no axes are shown.
        if (t->GetResponseScaleStart() != first->GetResponseScaleStart() ||
            t->GetResponseScaleStop() != first->GetResponseScaleStop() || reversedDiffer)
            same = false;
    }
    // With a trace on the left strip the axes belong to it, and they show as long as something is
    // selected.
    if (!m_Bound[0] && !m_Selected.empty()) {
        axesOn = false;
        for (CTrace* t : m_Selected) {
            if (same && t->GetVisible()) {
                t->Activate();
                axesOn = true;
                // From here on the flag says that the axes are taken: the first visible trace sets
                // them, and the others are deactivated although they stay in m_Selected.
                same = false;
            } else {
                t->Deactivate();
            }
        }
    }
    m_Chart.AxesVisible = axesOn;
    SetMargins();
    RepaintChart();
}

void CDiagram::UpdateTrace(CTrace* trace)
{
    // This trace is just being deleted and must not be entered into the markers again.
    if (trace == m_SelectionLock)
        return;
    const int index = GetTraceIndex(trace);
    if (index < 0)
        return;
    if (m_Markers && !m_Markers->IsUpdateBlocked())
        m_Markers->UpdateSeries(static_cast<unsigned>(index), trace);
    if (!m_SelectionLock)
        Fire(OnTraceUpdated);
}

int CDiagram::ShowChartFrame(bool show)
{
    const bool anyVisible =
        std::any_of(m_Traces.begin(), m_Traces.end(), [](CTrace* t) { return t->GetVisible(); });
    // The frame is never hidden while a trace shows, and never shown while none does.
    if (anyVisible != show) {
        // The request is refused, but the margins are renewed all the same, as the scale may have
        // changed.
        SetMargins();
        return -1;
    }
    m_FrameShown = show;
    m_Chart.FrameVisible = show;
    // The diagram draws its left and bottom axes; the top and right ones stay hidden (a trace
    // bound to the right shows on its strip).
    if (!show)
        for (AxisId id : {kLeftAxis, kTopAxis, kRightAxis, kBottomAxis})
            m_Chart.Axis(id)->Visible = false;
    else
        for (AxisId id : {kLeftAxis, kBottomAxis})
            m_Chart.Axis(id)->Visible = true;
    // clDefault marks the hidden state, so showing the frame replaces only that value; a colour
    // that SetColorTheme has set in the meantime is kept.
    if (!show)
        m_Chart.BackColor = clDefault;
    else if (m_Chart.BackColor == clDefault)
        m_Chart.BackColor = m_Theme ? m_Theme->Background : m_Chart.PlotColor;
    // Has to follow the axis changes, because the margins depend on whether the left axis is
    // visible.
    SetMargins();
    m_Chart.Changed();
    return 0;
}

void CDiagram::ShowMeasurementBar(bool show)
{
    // A trace that takes its own stimulus axis (a time-domain result, a logarithmic chart)
    // hides the bar's setting, so the bottom axis labels its own range in its own units; the
    // bar pairs themselves keep showing the channels' sweeps.
    if (show != m_MeasurementBar)
        SetMeasurementBarVisibility(show);
}

void CDiagram::SetActiveMeasurements()
{
    m_Active.clear();
    for (CTrace* trace : m_Traces) {
        // Traces that share a measurement enter it once. Hidden traces, and those without a
        // CMeasurement, contribute nothing.
        auto* m = dynamic_cast<CMeasurement*>(trace->Measurement());
        if (m && trace->GetVisible() && std::find(m_Active.begin(), m_Active.end(), m) == m_Active.end())
            m_Active.push_back(m);
    }
    // A pair shows while an active channel carries its name; the column only when that
    // channel has column indicators, and then the row joins it.
    for (std::size_t j = 0; j < m_UpperBars.size(); ++j) {
        TExStatusBar& upper = *m_UpperBars[j];
        TExStatusBar& lower = *m_LowerBars[j];
        const auto k = std::find_if(m_Active.begin(), m_Active.end(),
                                    [&](CMeasurement* m) { return upper.Carries(m); });
        if (k == m_Active.end()) {
            upper.SetVisible(false);
            lower.SetVisible(false);
            continue;
        }
        upper.SetVisible((*k)->GetIndicatorCount(citSecond) > 0);
        // Reads the state set one line before: the lower row stands alone exactly when the column
        // above it is hidden.
        lower.SetStandalone(!upper.Visible());
        lower.SetVisible(true);
    }
    // During a list change the repainting is left to the call that follows it; the control below
    // is told in either case.
    if (!m_ListUpdating) {
        SetBottomMargin();
        RepaintBars();
        DrawMeasurementBar();
    }
    if (auto* control = dynamic_cast<CDiagramControl*>(m_Control))
        control->SetActiveMeasurements();
}

} // namespace DiagramKit
