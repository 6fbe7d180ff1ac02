// A relation marker: its expression over the two markers (and every marker of the manager),
// the label's text with placeholders and statistics, the line between the markers, the drag
// and the context menu.
#include "DiagramKit/RelationMarker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DiagramKit/ChartHotSpots.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Dialogs.h"
#include "Platform/Interpreter.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kTrendFilter = "TREND";

std::string Tr(const char* text)
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, text);
}

// A stored text through the catalogue; an empty text stays empty.
std::string TrText(const std::string& text)
{
    return text.empty() ? text : Tr(text.c_str());
}

// Fixed point, at most 15 significant digits; "NAN" for a NaN.
std::string Number(double value, unsigned decimals)
{
    return Platform::FloatToStrF(value, Platform::FloatFormat::Fixed, 15,
                                 static_cast<int>(std::min(decimals, 18u)));
}

// The title of a marker's label line: the name of the visible trace bound to it, else empty.
std::string LineTitle(CMarker* marker, unsigned line)
{
    // A hidden trace counts as no title, so CalcCurValue does not feed its values to an
    // expression.
    TraceInterface* trace = marker->LineTrace(line);
    return trace && trace->GetVisible() ? trace->GetName() : std::string();
}

} // namespace

// One shared object, built on first use and alive until the program ends, so references to it may
// be kept.
const SConnParams& CRelationMarker::GetDefaultParams()
{
    static const SConnParams defaults;
    return defaults;
}

// The unnamed int is ignored. The two markers are borrowed from the manager and must stay alive as
// long as this object evaluates or paints.
CRelationMarker::CRelationMarker(CMarkersManager* manager, DiagramInterface* diagram, int,
                                 int width, int left, int top, CMarker* a, CMarker* b)
    : ChartObject(&manager->Layer(), 1, width, left, top, diagram), m_manager(manager),
      m_diagram(diagram), m_a(a), m_b(b), m_label(&manager->Layer()),
      m_interpreter(std::make_unique<Platform::ExpressionInterpreter>()),
      m_params(GetDefaultParams())
{
    // The label starts hidden and Show brings it up. With AutoSize its width follows the caption,
    // which Repaint relies on for centring.
    m_label.Edit([](SLayerRecord& r) {
        r.Visible = false;
        r.Transparent = false;
        r.AutoSize = true;
        r.Cursor = ELayerCursor::Drag;
    });
    Control().Edit([](SLayerRecord& r) { r.Cursor = ELayerCursor::Drag; });
    // The addresses of the stimulus variables are kept, so CalcCurValue can write the values
    // straight in. They are tested for null before use.
    m_stimulusA = m_interpreter->Variable(Tr("а.арг"));
    m_stimulusB = m_interpreter->Variable(Tr("б.арг"));
    for (int n = 1; n <= 30; ++n)
        m_stimulusM[n - 1] = m_interpreter->Variable(Tr("м") + std::to_string(n) + "." + Tr("арг"));
}

CRelationMarker::~CRelationMarker() = default;

TRect CRelationMarker::PlotBounds()
{
    return m_diagram->GetChartWindowBounds();
}

// ---------------------------------------------------------------- drawing-object slots

void CRelationMarker::Move(int, int dy)
{
    // Records the new height as a percentage of the plot; the line itself moves at the next
    // Repaint. With the plot from 100 to 500, a top of 300 and dy of 50 give (350 - 100) * 100 /
    // 400 = 62.5. The horizontal offset is ignored, and a plot of zero height would divide by
    // zero, hence the early return.
    const TRect r = PlotBounds();
    if (r.bottom - r.top == 0)
        return;
    m_params.dFramePos = double(GetTop() + dy - r.top) * 100.0 / double(r.bottom - r.top);
}

// Line, label and the gap of 2 between them. Repaint uses the sum to keep the label inside the
// plot.
int CRelationMarker::GetHeight()
{
    return Control().Height() + m_label.Height() + 2;
}

// Also switches off the trend filter this marker last worked with and forgets its trace. Repaint
// calls this when a marker goes on standby, so the compensation ends then too.
void CRelationMarker::Hide()
{
    Control().SetVisible(false);
    m_label.SetVisible(false);
    m_labelShown = false;
    if (CFilter* trend = GetTrendFilter())
        trend->SetEnabled(false, false);
    m_trendTrace.clear();
}

// In compact mode just the label appears: the line is hidden and dragging is disabled with it.
void CRelationMarker::Show()
{
    if (m_manager->IsCompact()) {
        Control().SetVisible(false);
        m_draggable = false;
    } else {
        Control().SetVisible(true);
        m_draggable = true;
    }
    m_labelShown = true;
    m_label.SetVisible(true);
}

void CRelationMarker::BringToFront()
{
    m_label.BringToFront();
}

CMarker* CRelationMarker::GetMarker(int i)
{
    return i == 0 ? m_a : i == 1 ? m_b : nullptr;
}

// ---------------------------------------------------------------- parameters and life

int CRelationMarker::SetParams(const SConnParams* p)
{
    // A blank expression has no value to show: it is refused as one that does not parse.
    const std::string expression = TrText(p->szExpression);
    // The check is made on the translated text. Both refusals return -1 before m_params is
    // touched, so the earlier parameters stay.
    if (expression.find_first_not_of(" \t\r\n") == std::string::npos)
        return -1;
    if (!m_interpreter || !m_interpreter->SetExpression(expression))
        return -1;
    // Copied only after the interpreter has accepted the expression. The texts are kept
    // translated, because UpdateValues looks for placeholders in their translated form.
    m_params = *p;
    m_params.szPrint = TrText(m_params.szPrint);
    m_params.szExpression = TrText(m_params.szExpression);
    m_params.szDescription = TrText(m_params.szDescription);
    // Worked out from the print text, whatever the caller passed. UpdateValues uses it to skip the
    // statistics when no placeholder asks for them.
    m_params.bHasStatistics = false;
    for (const char* placeholder : {"%мин", "%макс", "%ско", "%ср", "%выб", "%врм"})
        if (m_params.szPrint.find(Tr(placeholder)) != std::string::npos)
            m_params.bHasStatistics = true;
    if (m_params.bActive && !m_activated)
        Activate();
    else if (!m_params.bActive && m_activated)
        Deactivate();
    // A position that is no number (a file may hold one) stands in the middle.
    if (!std::isfinite(m_params.dFramePos))
        m_params.dFramePos = 50.0;
    // Turns the percentage into a pixel and moves by the difference, so Move stores the height of
    // a whole pixel: 33.3 in a plot of 200 gives 66.6, cut to 66, and is recorded as 33. The clamp
    // keeps the cast to int within range.
    const TRect r = PlotBounds();
    const double at = r.top + double(r.bottom - r.top) * m_params.dFramePos / 100.0;
    const int y = static_cast<int>(std::clamp(at, -1e9, 1e9));
    Move(0, y - GetTop());
    // Samples taken with the former expression would not match the new one. During a drag
    // StatReset does nothing.
    StatReset();
    // The line goes to its new height now, so GetParams reads it back at once.
    Repaint();
    return 0;
}

// Refreshes m_params before returning a copy. Before the first Repaint the line's top means
// nothing yet, so m_placed guards the read-back; a plot of zero height reports 50.
SConnParams CRelationMarker::GetParams()
{
    m_params.bActive = m_activated;
    const TRect r = PlotBounds();
    // The line's top while Repaint places it; otherwise the recorded height stands.
    if (m_activated && m_placed)
        m_params.dFramePos = r.bottom - r.top == 0
                                 ? 50.0
                                 : double(GetTop() - r.top) * 100.0 / double(r.bottom - r.top);
    return m_params;
}

// Deactivation comes first so that the trend filter is switched off for the present trace.
void CRelationMarker::Reset()
{
    Deactivate();
    SetParams(&GetDefaultParams());
}

void CRelationMarker::Connect(CMarker* a, CMarker* b)
{
    m_a = a;
    m_b = b;
    Update();
}

// The flag is raised before Update, which returns at once without it. If one of the two markers is
// inactive, nothing is shown yet and the manager's next Update takes over.
void CRelationMarker::Activate()
{
    m_activated = true;
    if (m_a->GetActivated() && m_b->GetActivated()) {
        Update();
        Show();
    }
}

void CRelationMarker::Deactivate()
{
    m_activated = false;
    Hide();
}

void CRelationMarker::Update()
{
    if (!m_activated)
        return;
    // The text comes before the painting, since the label's width, and so its place, depends on
    // the caption.
    UpdateValues();
    Repaint();
}

// Returns 0 on success and -1 when there is no interpreter or it refuses the name.
int CRelationMarker::DeclareVariable(const std::string& name)
{
    if (!m_interpreter || !m_interpreter->DeclareVariable(name))
        return -1;
    return 0;
}

bool CRelationMarker::IsDeclared(const std::string& name) const
{
    return m_interpreter && m_interpreter->IsDeclared(name);
}

// ---------------------------------------------------------------- value

void CRelationMarker::SetSlot(SSlot& slot, const std::string& prefix, const std::string& name,
                              double value)
{
    // Looks the variable up again only when the line's trace name has changed. If the interpreter
    // has no such variable, the name is left empty and the lookup is tried again next time.
    if (!slot.value || slot.name != name) {
        slot.value = m_interpreter->Variable(prefix + name);
        slot.name = slot.value ? name : std::string();
    }
    if (slot.value)
        *slot.value = value;
}

// Loads the markers' current values into the interpreter's variables and then evaluates. It
// changes neither label nor statistics, so both UpdateValues and UpdateStat can call it.
double CRelationMarker::CalcCurValue()
{
    if (!m_interpreter)
        return 0.0;
    const std::string prefixA = Tr("а.");
    const std::string prefixB = Tr("б.");
    // Names are matched whole and as written, so a marker whose prefix the expression does not
    // hold gives it no value: its lines are not read.
    const std::string& expression = m_interpreter->Expression();
    const std::string markerPrefix = Tr("м");
    for (int n = 1; n <= 30; ++n) {
        auto* m = static_cast<CMarker*>(m_manager->GetMarker(static_cast<unsigned>(n - 1)));
        if (!m || !m->GetActivated())
            continue;
        if (m_stimulusM[n - 1])
            *m_stimulusM[n - 1] = m->GetFreq();
        const std::string prefix = markerPrefix + std::to_string(n) + ".";
        // The dot belongs to the prefix, so "м1." is not found in "м10.T" and marker 1 is not read
        // for marker 10.
        if (expression.find(prefix) == std::string::npos)
            continue;
        for (unsigned line = 0; line < static_cast<unsigned>(kMarkerLines); ++line) {
            const std::string title = LineTitle(m, line);
            if (!title.empty())
                SetSlot(m_slotsM[n - 1][line], prefix, title, m->GetSeriesValue(line, 1, nullptr));
        }
    }
    if (m_stimulusA)
        *m_stimulusA = m_a->GetFreq();
    if (m_stimulusB)
        *m_stimulusB = m_b->GetFreq();
    // Reading a line's value is skipped altogether for a marker the expression does not mention.
    // The stimulus values above are set regardless.
    const bool usesA = expression.find(prefixA) != std::string::npos;
    const bool usesB = expression.find(prefixB) != std::string::npos;
    for (unsigned line = 0; (usesA || usesB) && line < static_cast<unsigned>(kMarkerLines);
         ++line) {
        const std::string a = usesA ? LineTitle(m_a, line) : std::string();
        if (!a.empty())
            SetSlot(m_slotsA[line], prefixA, a, m_a->GetSeriesValue(line, 1, nullptr));
        const std::string b = usesB ? LineTitle(m_b, line) : std::string();
        if (!b.empty())
            SetSlot(m_slotsB[line], prefixB, b, m_b->GetSeriesValue(line, 1, nullptr));
    }
    std::string error;
    const double value = m_interpreter->Evaluate(&error);
    // A failed evaluation shows as 0 and not as an error.
    return error.empty() ? value : 0.0;
}

void CRelationMarker::UpdateValues()
{
    // While a drag moves the two markers one after the other, a value taken between the moves
    // would mix an old position with a new one.
    if (m_busy)
        return;
    const double v = CalcCurValue();
    const unsigned digits = m_params.nTruncSize;
    std::string text;
    if (m_params.szPrint.empty()) {
        text = Number(v, digits);
    } else {
        text = m_params.szPrint;
        ReplaceString(text, Tr("%зн"), Number(v, digits));
        const std::string log10 = Tr("%10log10"), log20 = Tr("%20log10");
        if (text.find(log10) != std::string::npos || text.find(log20) != std::string::npos) {
            // A logarithm exists only for a positive value; zero, negative and NaN give NaN. For
            // 100 the two placeholders become 20 and 40.
            const double l = v > 0 ? std::log10(v) : kNaN;
            ReplaceString(text, log10, Number(10 * l, digits));
            ReplaceString(text, log20, Number(20 * l, digits));
        }
        if (m_params.bHasStatistics) {
            const PLCore::SStatInfo s = m_stats.GetStatInfo();
            ReplaceString(text, Tr("%мин"), Number(s.dMin, digits));
            ReplaceString(text, Tr("%макс"), Number(s.dMax, digits));
            ReplaceString(text, Tr("%ср"), Number(s.dMean, digits));
            ReplaceString(text, Tr("%ско"), Number(s.dDeviation, digits));
            // The count is printed without decimals and the interval with three, whatever
            // nTruncSize says.
            ReplaceString(text, Tr("%выб"), Number(s.dCount, 0));
            ReplaceString(text, Tr("%врм"), Number(s.dInterval, 3));
            // Comes after the numbers are in place, so it catches each "NAN" that Number wrote
            // into the text.
            ReplaceString(text, "NAN", Tr("Н/Д"));
        }
    }
    // In compact mode no line joins the two markers, so the text has to name them.
    if (m_manager->IsCompact())
        text = m_a->GetCaption() + "<->" + m_b->GetCaption() + ": " + text;
    m_label.SetCaption(text);
}

// Takes a sample only when the trace passed in is the one marker m_a is linked to. Updates of
// other traces would otherwise add the same state several times.
void CRelationMarker::UpdateStat(TraceInterface* trace)
{
    const std::int32_t index = m_a->GetParams().nTrace;
    if (index < 0 || !trace || m_diagram->Trace(static_cast<unsigned>(index)) != trace)
        return;
    m_stats.AddValue(CalcCurValue());
}

void CRelationMarker::StatReset()
{
    // Statistics are held during a drag, so calls made while the markers move do not wipe them.
    if (m_dragging)
        return;
    m_stats.Reset();
    UpdateValues();
}

// ---------------------------------------------------------------- painting

void CRelationMarker::Repaint()
{
    if (!m_activated || m_busy)
        return;
    // A marker on standby hides the relation marker unless it is fixed.
    if ((m_a->GetStandby() && !m_a->IsFixed()) || (m_b->GetStandby() && !m_b->IsFixed()))
        Hide();
    else
        Show();
    const int xA = m_a->GetLeft(), xB = m_b->GetLeft();
    const int x = std::min(xA, xB);
    const int w = std::abs(xB - xA);
    const TRect r = PlotBounds();
    const double pos = std::isfinite(m_params.dFramePos) ? m_params.dFramePos : 50.0;
    int y = static_cast<int>(std::clamp(r.top + double(r.bottom - r.top) * pos * 0.01, -1e9, 1e9));
    // Leaves room for the label above the line. With the plot from 100 to 500, a position of 5
    // gives 120; at a height of 30 the label would start at 90, so the line goes to 130. The
    // bottom limit is applied last and wins in a very low plot.
    if (y - GetHeight() < r.top)
        y = r.top + GetHeight();
    if (y > r.bottom)
        y = r.bottom;
    Control().SetBounds(x, y, w, Control().Height());
    m_placed = true;
    const SColorTheme* theme =
        m_diagram->GetControl() ? m_diagram->GetControl()->GetTheme() : nullptr;
    const TColor background = theme ? theme->Background : clWhite;
    if (m_label.Record().Background != background)
        m_label.Edit([&](SLayerRecord& rec) { rec.Background = background; });
    // In compact mode the manager's AllocateChartLabels places the label, so it is left alone
    // here.
    if (!m_manager->IsCompact()) {
        const int left = Control().Left() + Control().Width() / 2 - m_label.Width() / 2;
        const int top = Control().Top() - 2 - m_label.Height();
        m_label.SetBounds(left, top, m_label.Width(), m_label.Height());
    }
    m_label.SetVisible(m_labelShown);
    const TColor contrast = IsBrightColor(background) ? clBlack : TColor(0xF2F2F2);
    if (m_labelShown) {
        m_label.Edit([&](SLayerRecord& rec) { rec.Font.Color = contrast; });
        SetColor(contrast);
    }
}

// ---------------------------------------------------------------- mouse

void CRelationMarker::ConOnMouseDown(int button, unsigned shift, int x, int y, TPoint screen)
{
    BringToFront();
    if (button == SHotSpotMouse::Left) {
        // Has to run before m_dragging is set, or StatReset would refuse. Holding Shift keeps the
        // statistics collected so far.
        if (!(shift & SHotSpotMouse::Shift))
            StatReset();
        m_dragging = true;
        m_pressX = x;
        m_pressY = y;
    }
    if (button == SHotSpotMouse::Right) {
        m_manager->PopupMenu([this](IMenuBuilder& items) { PrepareMenu(items); }, screen);
        m_dragging = false;
    }
}

void CRelationMarker::ConOnMouseMove(int buttons, unsigned shift, int x, int y)
{
    if (!m_draggable || !(buttons & SHotSpotMouse::Left))
        return;
    // The vertical part is applied in every case; the tests below decide whether the markers move
    // sideways as well.
    Move(0, y - m_pressY);
    // Sideways movement needs both markers in mFrequency mode, neither of them fixed, and Shift
    // not pressed.
    if ((shift & SHotSpotMouse::Shift) || m_a->GetParams().Mode != mFrequency ||
        m_b->GetParams().Mode != mFrequency || m_a->IsFixed() || m_b->IsFixed()) {
        Repaint();
        return;
    }
    int dx = x - m_pressX;
    const TRect r = PlotBounds();
    const int left = Control().Left(), right = Control().Left() + Control().Width();
    if (dx == 0 || (dx < 0 && left <= r.left) || (dx > 0 && right >= r.right)) {
        Repaint();
        return;
    }
    // Both markers get the same offset, which keeps their distance, so it is cut to what the plot
    // allows. With the line's left end at 120 and the plot's edge at 100, -50 becomes -20.
    dx = dx < 0 ? std::max(dx, r.left - left) : std::min(dx, r.right - right);
    // Suppresses UpdateValues and Repaint while one marker has moved and the other has not; both
    // are called once afterwards.
    m_busy = true;
    m_a->Move(dx, 0, false);
    m_b->Move(dx, 0, false);
    m_busy = false;
    UpdateValues();
    Repaint();
}

// ---------------------------------------------------------------- menu

CFilter* CRelationMarker::GetTrendFilter()
{
    // The trace is kept by name and looked up on each call, so a trace removed in the meantime
    // gives null and not a stale pointer.
    if (m_trendTrace.empty())
        return nullptr;
    TraceInterface* trace = m_diagram->Trace(m_trendTrace.c_str());
    return trace ? trace->GetFilter(kTrendFilter) : nullptr;
}

void CRelationMarker::PrepareMenu(IMenuBuilder& items)
{
    const auto click = [this](int tag) { MenuClick(tag); };
    items.AddItem(Tr("Свойства..."), kTagProperties, false, -1, click);
    items.AddSeparator();
    items.AddItem(Tr("Копировать значение"), kTagCopy, false, -1, click);
    IMenuBuilder* control = items.AddSubmenu(Tr("Управление"), -1);
    // The control commands are offered only when both markers sit on the same source trace and its
    // stimulus is in MHz, kHz or Hz.
    TraceInterface* trace = m_a->SrcTrace(false);
    bool controllable = false;
    if (trace && trace == m_b->SrcTrace(false)) {
        const std::string unit = trace->GetSrcQuantity(dvtStimulus);
        controllable = unit == "MHz" || unit == "kHz" || unit == "Hz";
    }
    if (control && controllable) {
        CFilter* trend = GetTrendFilter();
        const bool on = trend && trend->GetEnabled();
        control->AddItem(Tr("Установить диапазон сканирования"), kTagSweep, false, -1, click);
        control->AddSeparator();
        IMenuBuilder::SMenuItem item;
        item.caption = Tr("Компенсация тренда (вкл/выкл)");
        item.tag = kTagTrend;
        item.checked = on;
        item.handler = click;
        control->AddItemEx(item);
        // The same item is reused, so the tick has to be cleared. Updating is enabled only while
        // the trend filter runs.
        item.caption = Tr("Обновить данные тренда");
        item.tag = kTagTrendUpdate;
        item.checked = false;
        item.enabled = on;
        control->AddItemEx(item);
    }
    items.AddSeparator();
    items.AddItem(Tr("Удалить связной маркер"), kTagDelete, false, -1, click);
}

// Fills the three outputs even when it returns false; they are usable only on true, which means a
// trace and two frequencies that are not NaN.
bool CRelationMarker::MenuTrace(TraceInterface*& trace, double& fA, double& fB)
{
    trace = m_a->SrcTrace(false);
    fA = m_a->GetFreq();
    fB = m_b->GetFreq();
    return trace && !std::isnan(fA) && !std::isnan(fB);
}

// Both ends are set before "update", so that it works on the new pair. Frequencies are passed as
// text with 12 significant digits.
void CRelationMarker::SetTrendParameters(CFilter* filter, double fA, double fB)
{
    filter->SetParameter("x0", DoubleToStr(fA, TFloatFormat::General, 12).c_str());
    filter->SetParameter("x1", DoubleToStr(fB, TFloatFormat::General, 12).c_str());
    filter->SetParameter("update", "1");
}

void CRelationMarker::ZeroBandMessage()
{
    Platform::MessageRequest box;
    box.caption = Tr("Компенсация тренда");
    box.text = Tr("Функция недоступна в нулевой полосе связного маркера");
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

void CRelationMarker::MenuClick(int tag)
{
    // These three commands need neither trace nor frequencies and finish here; the others go on to
    // the MenuTrace check.
    switch (tag) {
    case kTagDelete:
        Deactivate();
        return;
    case kTagProperties:
        m_manager->ShowLinkPropForm(this);
        return;
    case kTagCopy:
        // Copies the caption as displayed, in compact mode with the marker names in front.
        PLCore::CopyTextToClipboard(m_label.Caption());
        return;
    default:
        break;
    }
    TraceInterface* trace = nullptr;
    double fA = kNaN, fB = kNaN;
    if (!MenuTrace(trace, fA, fB))
        return;
    if (tag == kTagSweep) {
        MeasurementInterface* m = trace->Measurement();
        if (!m)
            return;
        const std::int64_t multiplier = m->GetStimulusMultiplier();
        if (multiplier == 0) {
            // No range can be computed: reported, nothing sent.
            PLCore::Assert("pTrace->Measurement()->GetStimulusMultiplier() != 0",
                           "markers\\Markers", "CRelationMarker::MenuClick");
            return;
        }
        // The frequencies are divided into the measurement's own units: 2500000 with a multiplier
        // of 1000000 is sent as 2.5. Marker A may stand to the right of B, so the ends are put in
        // order when sent.
        const double a = fA / double(multiplier), b = fB / double(multiplier);
        if (DiagramControlInterface* control = m_diagram->GetControl())
            control->SendDiagramParameter(m, "Stimulus", std::min(a, b), std::max(a, b));
        return;
    }
    if (tag != kTagTrend && tag != kTagTrendUpdate)
        return;
    // With equal frequencies the two points span no band to take a trend from, so the user gets a
    // message and the filter stays as it is.
    if (fA == fB) {
        ZeroBandMessage();
        return;
    }
    CFilter* filter = trace->GetFilter(kTrendFilter);
    if (!filter)
        return;
    if (tag == kTagTrend) {
        // Remembered so that Hide can find the filter and switch it off.
        m_trendTrace = trace->GetName();
        // The band is set before the filter is enabled, so it does not start with the ends of an
        // earlier one.
        if (!filter->GetEnabled()) {
            SetTrendParameters(filter, fA, fB);
            filter->SetEnabled(true, false);
        } else {
            filter->SetEnabled(false, false);
        }
    } else if (filter->GetEnabled()) {
        m_trendTrace = trace->GetName();
        SetTrendParameters(filter, fA, fB);
    }
}

} // namespace DiagramKit
