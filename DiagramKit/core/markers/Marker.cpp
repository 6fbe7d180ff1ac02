// The marker's model: construction, parameters, life cycle and position update.
#include "DiagramKit/Marker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/MarkerSearch.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

// NaN stands for "not known" throughout: a position with no value, a step not yet chosen. Equality
// and order tests with NaN come out false and != comes out true, so the code below asks std::isnan
// or goes through Differ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr TColor kLightGrey = 0xF2F2F2;

// An unknown value on either side counts as no change. A move from NaN to 100.0 gives false, one
// from 100.0 to 200.0 gives true, so SetOnFreq does not restart the counter when the marker gets
// its first position.
bool Differ(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a != b;
}

std::string Tr(const char* text)
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, text);
}

} // namespace

// ---------------------------------------------------------------- construction

CMarker::CMarker(CMarkersManager* manager, DiagramInterface* diagram, std::string name)
    : m_diagram(diagram), m_manager(manager), m_params(GetDefaultParams()),
      m_caption(std::move(name))
{
    // Every part is created on the manager's layer, so the manager must already have its layer
    // when a marker is constructed.
    CMarkerLayer* owner = &manager->Layer();
    m_line = std::make_unique<Line>(owner, 10, 1, 10, 10);
    m_knob = std::make_unique<Knob>(owner, 10, 19, 0, 0, m_caption);
    m_knob->Show();
    m_linkLine = std::make_unique<ChartObject<TShape, TWinControl*>>(owner, 2, 1, 0, 0, diagram);
    m_rangeLine = std::make_unique<RangeLine>(owner, 1, 1, 0, 0);
    m_frame = std::make_unique<Frame>(owner, 40, 40, 0, 0);
    LineList& lines = m_frame->Lines();
    lines.SetValueText(0, "n/a");
    lines.SetUnits(0, Tr(" МГц"));
    lines.SetValueText(kDifferenceLine, "n/a");
    lines.SetUnits(kDifferenceLine, "");
    lines.ActivateLine(0);
    try {
        // Old and new parameters are the same here, so this call only brings the lines, labels and
        // activation in step with the defaults. A std::exception is shown to the user and the
        // marker is still constructed.
        SetParams(&m_params);
    } catch (const std::exception& e) {
        Platform::Dialogs::showMessage(Platform::MessageRequestFromStyle("", e.what(), 0));
    }
}

CMarker::~CMarker()
{
    // The view's edit no longer calls this marker.
    if (IChartEdit* edit = m_edit) {
        // The field is cleared before Close, so code reached from Close finds no edit here.
        m_edit = nullptr;
        edit->Close();
    }
    m_automation.reset();
    // The search is aborted while the line, knob and frame still exist; they are released only
    // afterwards.
    AutoSearchAbort();
    m_line.reset();
    m_knob.reset();
    m_frame.reset();
    m_linkLine.reset();
    m_rangeLine.reset();
    for (int i = 0; i < 30; ++i) {
        m_pointers[i].reset();
        m_chartLabels[i].reset();
    }
}

Platform::IDispatch* CMarker::GetAutomationInterface()
{
    // Created on the first request and kept, so later calls return the interface of the same
    // object.
    if (!m_automation)
        m_automation = std::make_unique<CMarkerAutomation>(this);
    return m_automation->GetAutomationInterface();
}

// One shared set, built on first use. The three steps start as NaN, which tells LinkToTrace and
// UpdateSources that they may fill them in from the source; any step that is already a number is
// kept by UpdateSources.
const SMarkParams& CMarker::GetDefaultParams()
{
    static const SMarkParams defaults = [] {
        SMarkParams p;
        p.dStep = p.dMinStep = p.dMaxStep = kNaN;
        return p;
    }();
    return defaults;
}

// ---------------------------------------------------------------- lines and traces

TraceInterface* CMarker::LineTrace(unsigned line)
{
    return line < 33 ? m_frame->Lines().Traces[line] : nullptr;
}

TLabel* CMarker::GetChartLabel(unsigned index)
{
    return index < 30 ? m_chartLabels[index].get() : nullptr;
}

void CMarker::AddChartLabel(unsigned index)
{
    if (index >= 30)
        return;
    // A label already present at this index is destroyed and replaced.
    m_chartLabels[index] = std::make_unique<TLabel>(&m_manager->Layer());
}

SubPointer* CMarker::GetPointer(unsigned index)
{
    return index < 30 ? m_pointers[index].get() : nullptr;
}

void CMarker::AddPointer(unsigned index)
{
    if (index >= 30)
        return;
    m_pointers[index] = std::make_unique<SubPointer>(&m_manager->Layer(), 12, 9, -10, 0, m_caption);
}

void CMarker::RemovePointer(unsigned index)
{
    if (index < 30)
        m_pointers[index].reset();
}

void CMarker::ActivateLabel(unsigned line)
{
    m_frame->Lines().ActivateLine(static_cast<int>(line));
}

void CMarker::DeactivateLabel(unsigned line)
{
    m_frame->Lines().DeactivateLine(static_cast<int>(line));
}

bool CMarker::LabelIsActive(unsigned line)
{
    return m_frame->Lines().IsActive(static_cast<int>(line));
}

bool CMarker::AcceptTrace(int traceIndex)
{
    // The source and the delta trace are accepted even when their lines are switched off in the
    // mask, because the marker's position or difference depends on them.
    return LineBit(m_params.uLineMask, traceIndex + 2) || traceIndex == m_params.nTrace ||
           traceIndex == m_params.nDeltaTrace;
}

// The result is a code, not a flag: 0 when a trace is bound to the line of the source (1) or the
// delta source (2), 1 when none is, and -1 for any other argument. Callers therefore compare it
// with 0. Visibility is not checked here.
int CMarker::CheckSource(int which)
{
    int line;
    if (which == 1)
        line = m_params.nTrace + 2;
    else if (which == 2)
        line = m_params.nDeltaTrace + 2;
    else
        return -1;
    return line >= 0 && line <= 31 && LineTrace(static_cast<unsigned>(line)) ? 0 : 1;
}

TraceInterface* CMarker::SrcTrace(bool second)
{
    const int line = (second ? m_params.nDeltaTrace : m_params.nTrace) + 2;
    return line >= 0 ? LineTrace(static_cast<unsigned>(line)) : nullptr;
}

// Binding the trace that is already there returns early and keeps the shown texts. Any other
// change first sets the line back to "n/a", so a value read from the old trace does not stand
// beside the new one. Unbinding a trace line also removes its pointer.
void CMarker::AssociateLineWithTrace(int line, TraceInterface* trace)
{
    if (line < 0 || line >= 33 || LineTrace(static_cast<unsigned>(line)) == trace)
        return;
    LineList& lines = m_frame->Lines();
    lines.SetValueText(line, "n/a");
    lines.SetUnits(line, "");
    if (!trace && line >= 2 && line <= 31)
        RemovePointer(static_cast<unsigned>(line - 2));
    lines.Traces[line] = trace;
}

std::string CMarker::GetStimulus()
{
    if (m_params.nTrace < 0)
        return {};
    TraceInterface* trace = SrcTrace(false);
    return trace ? PLCore::GetUnitsString(trace->GetQuantity(dvtStimulus)) : std::string();
}

// ---------------------------------------------------------------- parameters

SMarkParams CMarker::GetParams()
{
    // Activation and the line mask are kept outside m_params while the marker runs. They are
    // copied in here so that a caller can read the set, change one field and pass it to SetParams
    // without undoing either.
    m_params.bEnabled = m_activated;
    m_params.uLineMask = m_frame->Lines().Mask;
    return m_params;
}

// Applies a whole parameter set: it checks the source, switches the special lines, activates or
// deactivates, moves the marker, then refreshes sources, icon and display. Fields may be corrected
// on the way, for example nTrace becomes -1 when its trace is hidden, so the stored set can differ
// from the one passed in.
void CMarker::SetParams(const SMarkParams* p)
{
    // The old values are copied before the assignment because p may point to m_params itself, as
    // it does in the constructor.
    const SMarkParams old = m_params;
    m_params = *p;
    // While this is set, UpdateMarkerIcon returns at once, which spares redrawing the icon for
    // intermediate states; it is drawn after the flag is cleared below.
    m_iconLocked = true;
    LineList& lines = m_frame->Lines();
    TraceInterface* source = CheckSource(1) == 0 ? SrcTrace(false) : nullptr;
    if (!source || !source->GetVisible()) {
        m_params.nTrace = -1;
        m_srcTraceName.clear();
    } else {
        m_srcTraceName = source->GetName();
    }
    if (m_params.bDeltaMeasure) {
        ActivateLabel(kDifferenceLine);
        SetLineBit(m_params.uLineMask, kDifferenceLine, true);
    } else {
        DeactivateLabel(kDifferenceLine);
    }
    // Counter state 1 is running and 2 is waiting for a source that offers a reference level, see
    // UpdateSources. A manager without the counter forces 0, which UpdateSources does not revive.
    if (!m_manager->IsFreqCounterEnabled())
        m_params.nCounterState = 0;
    if (m_params.nCounterState == 1) {
        ActivateLabel(kCounterLine);
        SetLineBit(m_params.uLineMask, kCounterLine, true);
        ResetCounter();
    } else {
        DeactivateLabel(kCounterLine);
    }
    lines.SetStatistics(m_params.bShowStatInfo);
    lines.Mask = m_params.uLineMask;
    for (int i = 0; i < 33; ++i)
        if (!LineBit(lines.Mask, i))
            lines.Label(i).SetVisible(false);
    // A chart label survives only when its line is in the mask and the manager is in compact mode.
    for (int t = 0; t < 30; ++t)
        if (!(LineBit(lines.Mask, t + 2) && m_manager->IsCompact()))
            m_chartLabels[t].reset();
    // Update returns at once while this is set, so the activation and the move below do not start
    // a search or placement from half-applied parameters.
    m_updateLocked = true;
    if (m_params.bEnabled && !m_activated)
        Activate(false);
    if (!m_params.bEnabled && m_activated)
        Deactivate(false);
    if (!old.bEnabled && m_params.bEnabled)
        Activate(false);
    if (old.dPosition != m_params.dPosition)
        SetOnFreq(m_params.dPosition, false, false);
    // A sync point goes with discrete markers only, so leaving discrete mode releases it.
    if (m_syncPoint && !m_params.bDiscrete)
        SendSyncPoint(false, m_params.nSyncPoint);
    m_updateLocked = false;
    UpdateSources(nullptr);
    m_iconLocked = false;
    UpdateMarkerIcon();
    Update();
    UpdateConnectors();
}

// With full set, start and stop are ignored and the stored limits stay, except that UpdateSources
// replaces a limit lying outside the source's stimulus range.
void CMarker::SetSeekRange(bool full, double start, double stop)
{
    SMarkParams p = GetParams();
    p.bFullRange = full;
    if (!full) {
        p.dRangeStart = start;
        p.dRangeStop = stop;
    }
    SetParams(&p);
}

void CMarker::SetMode(EMarkMode mode)
{
    SMarkParams p = GetParams();
    p.Mode = mode;
    if (m_syncPoint && mode != mFrequency)
        SendSyncPoint(false, m_params.nSyncPoint);
    SetParams(&p);
}

// Fixing a searching marker turns it into a plain frequency marker without a difference, since a
// fixed marker no longer follows the data. Releasing it reads the stimulus under the line's
// current pixel, and keeps the stored position when that pixel has no value.
void CMarker::SetFixed(bool on)
{
    m_fixed = on;
    if (!on) {
        const double f = ConvertPosToFreq();
        SetOnFreq(std::isnan(f) ? m_params.dPosition : f, true, true);
    } else if (m_params.Mode != mFrequency) {
        m_params.Mode = mFrequency;
        m_params.bDeltaMeasure = false;
    }
    UpdateMarkerIcon();
}

// Moves the marker to stimulus f and works out whether it is inside the source's range. With a
// range of 1 to 3 and f = 5, clamping stores 3 and leaves the marker in range; without clamping 5
// is stored and the marker is out of range. With no source the range flag keeps its earlier value.
void CMarker::SetOnFreq(double f, bool clamp, bool repaint)
{
    if (CheckSource(1) == 0) {
        TraceInterface* t = SrcTrace(false);
        const double start = t->GetStimulusStart();
        const double stop = t->GetStimulusStop();
        if (clamp) {
            if (f < start)
                f = start;
            if (f > stop)
                f = stop;
        }
        m_onRange = start <= f && f <= stop;
    }
    const double old = m_current;
    m_current = f;
    m_params.dPosition = f;
    if (Differ(old, f))
        ResetCounter();
    if (repaint)
        Repaint();
    UpdateList();
}

// Sets the search fields directly rather than through SetParams; Activate and Update then run the
// search. The result tells only whether the current position is a number.
bool CMarker::SetOnExtremum(EMarkMode mode, unsigned extremum, double excursion)
{
    m_params.Mode = mode;
    if (mode != mFrequency) {
        m_params.dExcursion = excursion;
        m_params.ExtremeMode = xAdaptive;
        m_params.nExtremum = static_cast<std::int32_t>(extremum);
    } else {
        m_params.ExtremeMode = xOff;
    }
    Activate(true);
    Update();
    return !std::isnan(m_current);
}

void CMarker::SetFlagPos(int percent)
{
    m_params.dFramePos = percent;
    RepaintFrame();
}

void CMarker::SetActive(bool on)
{
    if (on)
        Activate(true);
    else
        Deactivate(true);
}

void CMarker::Reset(bool bringToFront)
{
    // The numbers of fraction digits outlive a reset: SetParams overwrites them with the defaults,
    // so they are saved here and put back after it.
    const std::int32_t stimulusFraction = m_params.nStimulusFraction;
    const std::int32_t valueFraction = m_params.nValueFraction;
    m_fixed = false;
    m_frame->Reset();
    Park();
    if (m_syncPoint)
        SendSyncPoint(false, -1);
    SetParams(&GetDefaultParams());
    m_params.nStimulusFraction = stimulusFraction;
    m_params.nValueFraction = valueFraction;
    SetOnFreq(0, false, true);
    if (bringToFront)
        BringToFront();
}

int CMarker::LinkToTrace(int n)
{
    if (n == -1 || n == -2) {
        const bool selected = n == -2;
        int first = -1;
        int chosen = -1;
        for (int line = 0; line < 33; ++line) {
            TraceInterface* t = LineTrace(static_cast<unsigned>(line));
            if (!t || !t->GetVisible())
                continue;
            if (first < 0)
                first = line - 2;
            if (!selected)
                break;
            if (m_diagram->TraceIsSelected(t)) {
                chosen = line - 2;
                break;
            }
        }
        n = chosen >= 0 ? chosen : first;
    }
    if (n < 0 || n > 29)
        return -1;
    TraceInterface* trace = LineTrace(static_cast<unsigned>(n + 2));
    if (!trace || !trace->GetVisible())
        return -1;
    SMarkParams p = GetParams();
    p.nTrace = n;
    SetLineBit(p.uLineMask, n + 2, true);
    m_srcTraceName = trace->GetName();
    // A marker in range keeps its place on the screen: the stimulus is read from the new trace
    // under the line's pixel. Out of range the stored position is kept.
    if (m_onRange) {
        // Without pixels the stimulus stays.
        const double f = trace->CalcValueXPos(m_line->GetLeft());
        if (!std::isnan(f))
            p.dPosition = f;
    }
    // Relinking from another trace renews the steps as a power of ten from the stimulus unit, so
    // an exponent of 6 gives 1000000. A first link keeps steps that were already set.
    if (m_params.nTrace >= 0 || std::isnan(m_params.dStep)) {
        const double s = std::pow(10.0, PLCore::GetUnitsFSM(trace->GetQuantity(dvtStimulus)));
        p.dStep = p.dMinStep = p.dMaxStep = s;
    }
    SetParams(&p);
    return 0;
}

// The diagram's trace index is passed on as the marker's trace number, so both must use the same
// numbering: trace i of the diagram on line i + 2.
int CMarker::LinkToTrace(const char* name)
{
    if (!name)
        return -1;
    const unsigned count = m_diagram->GetTraceCount();
    for (unsigned i = 0; i < count; ++i) {
        TraceInterface* t = m_diagram->Trace(i);
        if (t && t->GetName() == name)
            return LinkToTrace(static_cast<int>(i));
    }
    return -1;
}

// ---------------------------------------------------------------- life cycle

void CMarker::Activate(bool byUser)
{
    if (CheckSource(1) != 0 && LinkToTrace(-2) != 0)
        return;
    if (byUser) {
        m_fixed = false;
        m_hided = false;
        if (!m_onRange) {
            const double f = ConvertPosToFreq();
            SetOnFreq(std::isnan(f) ? m_params.dPosition : f, true, true);
        }
    }
    if (m_hided && !byUser)
        return;
    Show();
    // UnPark refreshes the sources and may come back into Activate. It clears bParked first, so
    // the nested call does not enter this block again. A marker that leaves parking starts at the
    // beginning of its trace.
    if (m_params.bParked) {
        UnPark();
        if (TraceInterface* t = SrcTrace(false))
            SetOnFreq(t->GetStimulusStart(), false, false);
    }
    m_activated = true;
    UpdateConnectors();
    ValidateTracesList(false);
    Update();
}

// Only the user's call sets m_hided. A deactivation by the program, such as when the marker runs
// out of range, leaves it alone, so the marker can come back by itself.
void CMarker::Deactivate(bool byUser)
{
    DeactivateEdit();
    if (byUser)
        m_hided = true;
    Hide();
    m_activated = false;
    UpdateConnectors();
    m_manager->UpdateMarkerChartLabels();
}

// In compact mode the line and frame stay hidden although the marker counts as shown. Pointers of
// traces outside the Smith chart are hidden here; RepaintPointers shows those that have a
// position.
void CMarker::Show()
{
    if (m_manager->IsCompact()) {
        m_line->Hide();
        m_frame->Hide();
    } else {
        m_line->Show();
        m_frame->Show();
        for (int i = 0; i < 30; ++i)
            if (m_pointers[i]) {
                TraceInterface* t = LineTrace(static_cast<unsigned>(i + 2));
                if (!t || t->GetCoorSystemType() != cstSmith)
                    m_pointers[i]->Hide();
            }
    }
    m_shown = true;
}

void CMarker::Hide()
{
    m_line->Hide();
    m_frame->Hide();
    for (auto& pointer : m_pointers)
        if (pointer)
            pointer->Hide();
    m_shown = false;
}

void CMarker::Park()
{
    if (m_params.bParked)
        return;
    m_params.bParked = true;
    m_knob->SetParkedLook(true);
    m_rangeLine->Hide();
}

void CMarker::UnPark()
{
    if (!m_params.bParked)
        return;
    m_params.bParked = false;
    m_knob->SetParkedLook(false);
    // UpdateSources skips parked markers, so changes made to the traces meanwhile are caught up
    // here, after the flag is cleared.
    UpdateSources(nullptr);
    UpdateRangeLine();
}

void CMarker::SetSelected(bool s)
{
    if (s == m_selected)
        return;
    m_selected = s;
    m_knob->SetSelected(s);
    for (auto& pointer : m_pointers)
        if (pointer)
            pointer->SetSelected(s);
    // The range line belongs to the selected marker only, so it follows the selection.
    UpdateRangeLine();
}

// ---------------------------------------------------------------- host actions

void CMarker::SendSyncPoint(bool set, int index)
{
    if (m_syncPoint != set) {
        m_syncPoint = set;
        UpdateMarkerIcon();
    }
    if (set && index == -1)
        return;
    // While this is set ResetSyncPoint does nothing, so a reset that comes back during the call
    // does not undo the state being sent.
    m_sendingSyncPoint = true;
    if (DiagramControlInterface* control = m_diagram->GetControl()) {
        TraceInterface* t = SrcTrace(false);
        control->SendDiagramParameter(t ? t->Measurement() : nullptr, "SyncPoint",
                                      m_syncPoint ? 11.0 : 0.0, index == -1 ? 0.0 : index);
    }
    m_sendingSyncPoint = false;
    m_params.nSyncPoint = index;
}

void CMarker::ResetSyncPoint()
{
    if (m_sendingSyncPoint || !m_syncPoint)
        return;
    m_syncPoint = false;
    UpdateMarkerIcon();
}

void CMarker::ResetCounter()
{
    m_correctedFreq = kNaN;
    m_waitingCounter = false;
    m_countTick = 0;
    // The text of a fixed marker is replaced at once, so the old counter reading does not stay on
    // display.
    if (m_fixed) {
        LineList& lines = m_frame->Lines();
        lines.SetPrefix(kCounterLine, "c:");
        lines.SetUnits(kCounterLine, Tr("Н/Д"));
        lines.SetValueText(kCounterLine, "");
    }
}

// ---------------------------------------------------------------- position

TRect CMarker::ChartBounds()
{
    return m_diagram->GetChartWindowBounds();
}

// Reads the stimulus back from where the line stands on the screen. It may be NaN, for which the
// callers in this part keep the stored position.
double CMarker::ConvertPosToFreq()
{
    TraceInterface* t = SrcTrace(false);
    return t ? t->CalcValueXPos(m_line->GetLeft()) : kNaN;
}

double CMarker::GetHorizontalPosition()
{
    // The line's pixels belong to the plot it was placed in, not to the one being painted.
    const TRect r = m_linePlot.right != m_linePlot.left ? m_linePlot : ChartBounds();
    if (r.right == r.left)
        return kNaN;
    // A percentage of the plot's width: a line at 150 in a plot from 50 to 450 gives 25.
    return double(m_line->GetLeft() - r.left) / double(r.right - r.left) * 100.0;
}

// Moves only the pixels of line and frame; the stimulus does not change until ConvertPosToFreq is
// used. A negative coordinate turned unsigned becomes very large and is refused, and the max with
// 0 keeps a negative bound from becoming a huge limit.
void CMarker::SetXY(unsigned x, unsigned y)
{
    const TRect r = ChartBounds();
    if (x > static_cast<unsigned>(std::max(r.right, 0)) ||
        y > static_cast<unsigned>(std::max(r.bottom, 0)))
        return;
    m_line->SetPos(static_cast<int>(x), static_cast<int>(y));
    m_frame->SetPos(static_cast<int>(x), static_cast<int>(y));
}

bool CMarker::PointBelongToMark(int x, int y)
{
    if (!m_frame->IsVisible())
        return false;
    const int fl = m_frame->GetLeft(), ft = m_frame->GetTop();
    if (x > fl && x < fl + m_frame->GetWidth() && y > ft && y < ft + m_frame->GetHeight())
        return true;
    const int ll = m_line->GetLeft(), lt = m_line->GetTop();
    // One pixel is added on each side to make the thin line easier to hit: with the line at 100
    // and 1 wide, x = 100 and x = 101 both count.
    return x > ll - 1 && x < ll + m_line->GetWidth() + 1 && y > lt &&
           y < lt + m_line->GetHeight();
}

// Brings the marker up to date with its data: search, placement on the trace, value list, then
// painting. A fixed marker gets only its list and frame refreshed, so its position stays.
void CMarker::Update()
{
    if (m_updateLocked)
        return;
    if (m_fixed) {
        UpdateList();
        RepaintFrame();
        return;
    }
    bool skipRepaint = false;
    if (m_params.ExtremeMode != xOff)
        AutoSearchUpdate();
    // A difference needs a search mode, so in frequency mode the flag is dropped before the
    // placement reads it.
    if (m_params.Mode == mFrequency && m_params.bDeltaMeasure) {
        m_params.bDeltaMeasure = false;
        UpdateMarkerIcon();
    }
    TraceInterface* t1 = SrcTrace(false);
    TraceInterface* t2 = m_params.nDeltaTrace >= 0 ? SrcTrace(true) : nullptr;
    // An inactive marker is placed too when it is merely out of range, neither hidden by the user
    // nor parked, so that it can return when the data reaches it again. Nothing is placed while
    // the source or an existing delta trace is empty.
    const bool place = m_params.nTrace >= 0 && t1 &&
                       (m_activated || (!m_onRange && !m_hided && !m_params.bParked)) &&
                       t1->Count() != 0 && (!t2 || t2->Count() != 0);
    if (place) {
        const SMarkerPlacement r = PlaceMarker(m_params, m_current, m_syncPoint, t1, t2, &m_searchMemo);
        if (r.frameOnly)
            skipRepaint = true;
        if (r.resetCounter)
            ResetCounter();
        m_current = r.current;
        // Without a result the marker goes out of range, but dPosition keeps the last known
        // stimulus for a later return.
        if (std::isnan(r.current)) {
            m_onRange = false;
        } else {
            m_params.dPosition = r.current;
            m_onRange = r.onRange;
            if (r.syncIndex >= 0)
                SendSyncPoint(true, r.syncIndex);
        }
    }
    // Without tracking a search runs once: after the placement the marker becomes a plain
    // frequency marker at the point found.
    if (!m_params.bTracking && m_params.Mode != mFrequency) {
        m_params.Mode = mFrequency;
        m_params.bDeltaMeasure = false;
        UpdateMarkerIcon();
    }
    UpdateRangeLine();
    UpdateList();
    if (skipRepaint)
        RepaintFrame();
    else
        Repaint();
}

// Checks the traces the marker depends on and adapts activation, steps, counter and difference to
// them. The argument is not used, and a parked marker is skipped until UnPark.
void CMarker::UpdateSources(TraceInterface*)
{
    if (m_params.bParked)
        return;
    LineList& lines = m_frame->Lines();
    if (CheckSource(1) != 0) {
        // LinkToTrace applies its choice through SetParams, which calls this method again. The
        // nested call finds the source bound, so it does not link a second time. When no visible
        // trace is left the marker is deactivated.
        if (LinkToTrace(-1) != 0) {
            m_params.nTrace = -1;
            Deactivate(false);
            ValidateTracesList(false);
            return;
        }
        m_params.Mode = mFrequency;
        if (m_params.bDeltaMeasure) {
            m_params.bDeltaMeasure = false;
            lines.DeactivateLine(kDifferenceLine);
        }
    }
    TraceInterface* t1 = SrcTrace(false);
    const double start = t1->GetStimulusStart();
    const double stop = t1->GetStimulusStop();
    // Each limit is tested by itself: with a source from 10 to 20, a stored start of 5 becomes 10
    // while a stored stop of 15 stays. The limits of a range set by hand are not touched.
    if (m_params.bFullRange) {
        if (!(start <= m_params.dRangeStart && m_params.dRangeStart <= stop))
            m_params.dRangeStart = start;
        if (!(start <= m_params.dRangeStop && m_params.dRangeStop <= stop))
            m_params.dRangeStop = stop;
    }
    SetOnFreq(m_params.dPosition, false, true);
    if (t1->GetVisible()) {
        if (m_onRange && !m_activated)
            Activate(false);
    } else if (m_activated) {
        Deactivate(false);
    }
    if (MeasurementInterface* m = t1->Measurement()) {
        const double multiplier = static_cast<double>(m->GetStimulusMultiplier());
        for (double* step : {&m_params.dStep, &m_params.dMinStep, &m_params.dMaxStep})
            if (std::isnan(*step))
                *step = multiplier;
        // A source without a reference level suspends a running counter by moving it from state 1
        // to 2; a source that has one moves it back to 1 and starts the count afresh.
        m_counterAvailable = !m->GetParameter("reference_level").empty();
        if (!m_counterAvailable) {
            lines.DeactivateLine(kCounterLine);
            if (m_params.nCounterState == 1)
                m_params.nCounterState = 2;
        } else if (m_params.nCounterState == 2) {
            m_params.nCounterState = 1;
            lines.ActivateLine(kCounterLine);
            ResetCounter();
        }
    }
    ValidateTracesList(false);
    TraceInterface* t2 = CheckSource(2) == 0 ? SrcTrace(true) : nullptr;
    // When the delta trace is gone or hidden the difference has nothing to refer to, so the marker
    // falls back to frequency mode.
    if (!t2 || !t2->GetVisible()) {
        m_params.nDeltaTrace = -1;
        if (m_params.bDeltaMeasure) {
            m_params.bDeltaMeasure = false;
            lines.DeactivateLine(kDifferenceLine);
            m_params.Mode = mFrequency;
        }
    }
    UpdateMarkerIcon();
    Repaint();
}

void CMarker::Repaint()
{
    const TRect r = ChartBounds();
    if (r.bottom == r.top || r.right == r.left)
        return;
    // An active marker in range is shown, and an inactive one in range is switched on unless it is
    // parked, hidden by the user or without a source. Activate may paint again through Update, but
    // m_activated is already true then, so this does not repeat. Other markers are hidden, except
    // fixed ones.
    if (m_onRange && m_activated)
        Show();
    else if (m_onRange && !m_params.bParked && !m_hided && m_params.nTrace >= 0)
        Activate(false);
    else if (!m_fixed) {
        Hide();
        Deactivate(false);
    }
    int x = m_line->GetLeft();
    bool left = false;
    bool right = false;
    if (m_params.bParked) {
        // Half a knob and one pixel outside the plot: with the plot starting at 50 and a knob 10
        // wide, x is 44 and the knob ends before the plot.
        x = r.left - m_knob->GetWidth() / 2 - 1;
    } else if (TraceInterface* t1 = SrcTrace(false)) {
        const int pixel = std::isnan(m_current) ? AxisMapping::kNoPixel
                                                : t1->CalcPosValue(dvtStimulus, m_params.dPosition);
        // With no pixel for the stimulus the marker is hidden and the line keeps its last x.
        if (pixel == AxisMapping::kNoPixel)
            Hide();
        else
            x = pixel;
    }
    // A parked line and knob stay just left of the plot, where a drag parks them: on the
    // plot's edge the knob would cover a marker at the trace's start, and a press on it
    // without a pull to the right would switch the marker on there.
    if (m_params.bParked) {
    } else if (x < r.left) {
        // A marker beyond the plot is held at the edge, and the knob's arrow shows the side on
        // which its real position lies.
        x = r.left;
        left = true;
    } else if (x > r.right) {
        x = r.right;
        right = true;
    }
    m_knob->SetArrows(left, right);
    const SColorTheme* theme = m_diagram->GetControl() ? m_diagram->GetControl()->GetTheme() : nullptr;
    const TColor chartColor = theme ? theme->Background : clWhite;
    m_contrast = IsBrightColor(chartColor) ? clBlack : kLightGrey;
    m_line->SetColor(m_contrast);
    m_line->Control().SetBounds(x, r.top, m_line->GetWidth(), r.bottom - r.top);
    // Remembered for GetHorizontalPosition, which needs the plot that these line pixels refer to.
    m_linePlot = r;
    if (!m_params.bParked)
        m_knob->SetColor(m_contrast);
    m_knob->SetPos(x - m_knob->GetWidth() / 2, r.bottom - m_knob->GetHeight() / 2);
    m_knob->SetParkedLook(m_params.bParked);
    RepaintFrame();
    m_frame->SetColor(m_contrast);
    RepaintPointers();
    for (auto& label : m_chartLabels)
        if (label)
            label->Edit([&](SLayerRecord& rec) { rec.Background = chartColor; });
    UpdateRangeLine();
    if (m_connected)
        RepaintConnectors();
    // The extrema of a drag follow a new mapping of the trace's axes.
    if (m_autoSearch)
        PlaceExtremaOverlays();
}

void CMarker::RepaintPointers()
{
    for (int i = 0; i < 30; ++i) {
        SubPointer* pointer = m_pointers[i].get();
        if (!pointer || !m_activated)
            continue;
        pointer->SetColor(m_contrast);
        TPoint point;
        const int line = i + 2;
        // A pointer appears only when its line is active and its value has a place on the chart.
        // Pointers of an inactive marker are skipped, as Hide has dealt with them.
        if (LabelIsActive(static_cast<unsigned>(line)) &&
            CalcPointerPos(LineTrace(static_cast<unsigned>(line)), point,
                           GetSeriesValue(line, dvtResponse, nullptr), m_current) == 0) {
            pointer->SetPos(point.x, point.y);
            pointer->Show();
        } else {
            pointer->Hide();
        }
    }
}

// Finds the pixel of a value on its trace, returning 0 on success and 1 when there is none. The
// point is meaningful only after 0, as a failed mapping may already have written to it.
int CMarker::CalcPointerPos(TraceInterface* trace, TPoint& point, double value, double stimulus)
{
    if (!trace || std::isnan(value))
        return 1;
    if (trace->GetCoorSystemType() == cstSmith) {
        if (trace->Count() == 0)
            return 1;
        int i1 = -1, i2 = -1;
        double w = kNaN;
        FindNeighbourPoints(trace, stimulus, &i1, &i2, &w);
        if (i1 < 0 || i2 < 0 || std::isnan(w))
            return 1;
        const TPoint a = trace->CalcPosValue(static_cast<unsigned>(i1));
        const TPoint b = trace->CalcPosValue(static_cast<unsigned>(i2));
        // On a Smith chart the place lies between the two neighbouring points, and w is the weight
        // of the first. With x at 100 and 200 and w = 0.25 the result is 175.
        point.x = static_cast<int>(a.x * w + b.x * (1 - w));
        point.y = static_cast<int>(a.y * w + b.y * (1 - w));
    } else {
        point.x = trace->CalcPosValue(dvtStimulus, stimulus);
        point.y = trace->CalcPosValue(dvtResponse, value);
        if (point.x == AxisMapping::kNoPixel || point.y == AxisMapping::kNoPixel)
            return 1;
    }
    DiagramInterface* d = trace->GetDiagram();
    const TRect r = d ? d->GetChartWindowBounds() : ChartBounds();
    // Points outside the plot are drawn on its edge. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires.
    point.x = std::clamp(point.x, r.left, std::max(r.left, r.right));
    point.y = std::clamp(point.y, r.top, std::max(r.top, r.bottom));
    return 0;
}

void CMarker::UpdateRangeLine()
{
    TraceInterface* t1 = CheckSource(1) == 0 ? SrcTrace(false) : nullptr;
    // The line shows a search range limited by hand, so it needs a selected, unparked marker in a
    // search mode with a source.
    const bool visible = m_selected && !m_params.bParked && m_params.Mode != mFrequency &&
                         !m_params.bFullRange && t1;
    if (!visible) {
        m_rangeLine->Hide();
        return;
    }
    const TRect r = ChartBounds();
    const int a = t1->CalcPosValue(dvtStimulus, m_params.dRangeStart);
    const int b = t1->CalcPosValue(dvtStimulus, m_params.dRangeStop);
    if (a == AxisMapping::kNoPixel || b == AxisMapping::kNoPixel) {
        m_rangeLine->Hide();
        return;
    }
    // The two pixels are sorted first, since the limits may map in either order, and then cut to
    // the plot.
    int lo = std::max(std::min(a, b), r.left);
    int hi = std::min(std::max(a, b), r.right);
    // A range wholly outside leaves a stub of 6 pixels at the near edge. In a plot from 50 to 450,
    // a range at 500 to 600 is drawn from 450 to 456, and one at 10 to 20 from 44 to 50.
    if (r.right <= lo) {
        lo = r.right;
        hi = r.right + 6;
    }
    if (r.left >= hi) {
        lo = r.left - 6;
        hi = r.left;
    }
    m_rangeLine->Show();
    m_rangeLine->SetWidth(hi - lo);
    m_rangeLine->SetPos(lo, r.bottom - 1);
}

void CMarker::UpdateMarkerIcon()
{
    if (m_iconLocked)
        return;
    int index;
    // Being fixed outranks a sync point, and a sync point outranks the search mode.
    if (m_fixed)
        index = kIconFixed;
    else if (m_syncPoint)
        index = kIconSyncPoint;
    else
        switch (m_params.Mode) {
        case mMinPower: index = m_params.bDeltaMeasure ? 16 : 9; break;
        case mMaxPower: index = m_params.bDeltaMeasure ? 18 : 10; break;
        case mLevelPower: index = m_params.bDeltaMeasure ? 14 : 8; break;
        default: index = kIconFree; break;
        }
    TraceInterface* t1 = SrcTrace(false);
    TraceInterface* t2 = SrcTrace(true);
    const bool overlay = m_params.bDeltaMeasure;
    m_frame->Indicator().Edit([&](SLayerRecord& r) {
        r.ImageIndex = index;
        r.ImageTint = t1 ? t1->GetColor() : clGray;
        // The overlay is the image after the main one, so a minimum search with a difference uses
        // 16 and 17. The main image takes the source's colour and the overlay the delta trace's,
        // or grey when there is none.
        r.OverlayIndex = overlay ? index + 1 : -1;
        r.OverlayTint = overlay && t2 ? t2->GetColor() : clGray;
        r.Transparent = true;
    });
}

} // namespace DiagramKit
