/*
 * Computes a trace point by point from two other traces, A and B, and follows their changes. A
 * block reaches CalculateData from CTraceMathSource::ProcessStaticFilters of a source, and the
 * result leaves through ProcessData. Modes below kFirstComplexMode run m_Expression through the
 * interpreter, with -1 standing for a typed expression; the modes from there up do complex
 * arithmetic in Calculate. A change of operand, mode or channel updates the state first, then the
 * display text, then calls Recalculate. The operand pointers are not owned, so a source that goes
 * away has to be taken out through DropSource.
 */
#include "DiagramKit/TraceMath.h"

#include <algorithm>
#include <complex>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/TraceHost.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Interpreter.h"
#include "Platform/Translate.h"
#include "common/DiagBox.h"
#include "common/DiagText.h"

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "TraceMath";
// The position of a text is its mode number, so (A+B)/2 is mode 2. Deserialize also accepts these
// numbers in the mode attribute, so reordering the list would change what a saved file means.
constexpr const char* kRealOperations[] = {"A-B", "A+B", "(A+B)/2", "A/B", "A*B", "abs(A-B)"};
// The order has to match the cases of Calculate. A complex mode is kFirstComplexMode plus the
// position here, and that sum is what Serialize writes.
constexpr const char* kComplexOperations[] = {"A-B", "A+B", "(A+B)/2", "A/B", "A*B"};
constexpr int kRealCount = 6;
constexpr int kLastMode = CTraceMath::kFirstComplexMode + CTraceMath::kComplexModeCount - 1;

using Complex = std::complex<double>;

// Matches the marker anywhere in the quantity name, with case taken into account.
bool IsComplexText(const std::string& quantity)
{
    return quantity.find("Cmplx") != std::string::npos;
}

// The search resumes behind the inserted text, so "B" can become "{{B}}" without being found
// again. The searched text must not be empty: it would match at every position and the loop would
// not end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The type is a position in kComplexOperations, not a mode; the caller subtracts kFirstComplexMode
// first. For a = 1+2i and b = 3-1i, type 2 gives 2+0.5i.
Complex Calculate(int type, Complex a, Complex b)
{
    switch (type) {
    case 0:
        return a - b;
    case 1:
        return a + b;
    case 2:
        return (a + b) / 2.0;
    case 3:
        return a / b;
    case 4:
        return a * b;
    default:
        PLCore::Assert("false", kUnit, "Calculate");
        return {};
    }
}

} // namespace

// Turns "(A+B)/2" into "(|A|+|B|)/2". Just the capitals A and B are wrapped, so the name in
// "abs(A-B)" survives and the result is "abs(|A|-|B|)".
std::string MagnitudeForm(const std::string& expression)
{
    std::string out;
    for (char c : expression) {
        if (c == 'A' || c == 'B') {
            out += '|';
            out += c;
            out += '|';
        } else {
            out += c;
        }
    }
    return out;
}

CTraceMath::CTraceMath(ITraceHost* diagram)
    : CTraceMathSource(diagram), m_Interpreter(std::make_unique<Platform::ExpressionInterpreter>())
{
    // Only A and B are names: any other word is refused rather than silently declared.
    m_Interpreter->SetDeclareOnUse(false);
    m_Interpreter->DeclareVariable("A");
    m_Interpreter->DeclareVariable("B");
    m_Interpreter->SetExpression("A-B");
    UpdateDisplayExpression();
    SetDiagram(diagram);
    if (diagram) {
        for (int i = 0; i < diagram->GetTraceCount(); ++i) {
            CTrace* t = diagram->GetTrace(i);
            // The first memory trace in the host supplies the channel. Without one, the channel
            // stays as it was and the trace waits for SetMeasurement.
            if (t && t != this && t->GetTraceType() == "Memory") {
                SetMeasurement(t->Measurement());
                break;
            }
        }
    }
}

CTraceMath::~CTraceMath() = default;

std::string CTraceMath::GetTraceType()
{
    return "Math";
}

bool CTraceMath::IsFixedRef()
{
    return false;
}

std::string CTraceMath::GetStringInfo(int kind)
{
    const std::string base = CTraceMathSource::GetStringInfo(kind);
    return kind == 1 ? " " + m_DisplayExpression + base : base;
}

// The base version has an empty body, so the link to the host is made here through ExSetDiagram. A
// name is generated when there is none yet, which keeps one that was already given.
void CTraceMath::SetDiagram(ITraceHost* diagram)
{
    ExSetDiagram(diagram);
    if (GetHost() && GetName().empty())
        SetName(GetHost()->UniqueTraceName(Tr("Мат")));
}

// Looks at the channel of the math trace itself, not at those of its operands;
// UpdateResultQuantity tests the operands separately.
bool CTraceMath::IsComplexMeasurement()
{
    MeasurementInterface* m = Measurement();
    return m && IsComplexText(m->GetResponseQuantity());
}

// Hands the text to the interpreter alone. Callers keep m_Expression and m_Mode in step with it
// themselves.
bool CTraceMath::SetExpression(const std::string& text)
{
    return m_Interpreter && m_Interpreter->SetExpression(text);
}

void CTraceMath::WarnExpression()
{
    ShowBox(Platform::MsgIcon::Warning, Tr("Ошибка"),
            Tr("Ошибка при установке математического выражения"));
}

void CTraceMath::SetMeasurement(MeasurementInterface* measurement)
{
    if (measurement == Measurement())
        return;
    // The math trace's own channel change does not drop it from other math traces.
    CTrace::SetMeasurement(measurement);
    // Operands and operation do not survive a change of channel: the trace starts again as A-B,
    // mode 0, with both operands unset. The new channel is set before this because the display
    // text is not rebuilt without one.
    m_SourceA = nullptr;
    m_SourceB = nullptr;
    m_Mode = 0;
    m_Expression = "A-B";
    SetExpression(m_Expression);
    UpdateDisplayExpression();
    Recalculate();
}

void CTraceMath::ProcessData(bool& restart, int& size, int& offset, int& count, double*& x,
                             double*& y, double*& z)
{
    // Tracks the start of the filled part when a sweep arrives from its end towards its beginning.
    // With size 201 and m_SrcOffset 0, a block at 151 of 50 points ends at 201 and sets 151; the
    // next, at 101, ends at 151 and sets 101. A whole block at 0 leaves 0.
    if (offset + count == m_SrcOffset || (m_SrcOffset == 0 && offset + count == size))
        m_SrcOffset = offset;
    CTraceMathSource::ProcessData(restart, size, offset, count, x, y, z);
}

void CTraceMath::Assign(CTrace* source)
{
    CTraceMathSource::Assign(source);
    if (auto* other = dynamic_cast<CTraceMath*>(source))
        m_Mode = other->m_Mode;
}

// On a complex channel the bars tell the magnitude modes from the complex ones, which share the
// same texts: mode 0 reads "|A|-|B|". A typed expression, mode -1, comes back as it is stored.
std::string CTraceMath::GetOperation()
{
    if (IsComplexMeasurement() && m_Mode >= 0 && m_Mode < kFirstComplexMode)
        return MagnitudeForm(m_Expression);
    return m_Expression;
}

std::string CTraceMath::GetSource(int index)
{
    if (index != 0 && index != 1) {
        PLCore::Assert("nIndex == 0 || nIndex == 1", kUnit, "CTraceMath::GetSource");
        return {};
    }
    CTraceMathSource* source = index ? m_SourceB : m_SourceA;
    return source ? source->GetName() : std::string();
}

// Takes the forms GetOperation returns. On a complex channel "A-B" selects the first complex mode,
// while "|A|-|B|" loses its bars and selects mode 0; a text that matches neither list becomes a
// typed expression with mode -1.
bool CTraceMath::SetOperation(const char* text)
{
    int mode = -1;
    std::string s = text ? text : "";
    if (IsComplexMeasurement()) {
        if (s.find('|') == std::string::npos)
            for (int i = 0; i < kComplexModeCount && mode < 0; ++i)
                if (s == kComplexOperations[i])
                    mode = kFirstComplexMode + i;
        s.erase(std::remove(s.begin(), s.end(), '|'), s.end());
        for (int i = 0; i < kRealCount && mode < 0; ++i)
            if (s == kRealOperations[i])
                mode = i;
    }
    // Nothing is stored before the interpreter accepts the text, so a refusal leaves m_Expression,
    // m_Mode and the data as they were.
    if (!SetExpression(s))
        return false;
    m_Expression = s;
    m_Mode = mode;
    UpdateDisplayExpression();
    Recalculate();
    return true;
}

// Used on loading. A namesake that cannot serve as an operand is passed over and the search goes
// on, whereas SetSource judges the first trace of that name and stops there.
CTraceMathSource* CTraceMath::FindSource(const std::string& name)
{
    ITraceHost* host = GetHost();
    for (int i = 0; host && i < host->GetTraceCount(); ++i) {
        CTrace* t = host->GetTrace(i);
        if (t && t->GetName() == name) {
            auto* source = dynamic_cast<CTraceMathSource*>(t);
            if (source && source != this && !IsDependency(source))
                return source;
        }
    }
    return nullptr;
}

// A null name counts as an empty one. When the trace found is missing, is this one or already
// depends on it, the operand stays unchanged and the result is false.
bool CTraceMath::SetSource(int index, const char* name)
{
    if (index != 0 && index != 1) {
        PLCore::Assert("nIndex == 0 || nIndex == 1", kUnit, "CTraceMath::SetSource");
        return false;
    }
    ITraceHost* host = GetHost();
    CTrace* found = nullptr;
    for (int i = 0; host && i < host->GetTraceCount() && !found; ++i) {
        CTrace* t = host->GetTrace(i);
        if (t && t->GetName() == (name ? name : ""))
            found = t;
    }
    auto* source = dynamic_cast<CTraceMathSource*>(found);
    if (!source || source == this || IsDependency(source))
        return false;
    (index ? m_SourceB : m_SourceA) = source;
    UpdateDisplayExpression();
    Recalculate();
    return true;
}

// True when the given trace reads this one, directly or through other math traces. If M2 is M1-T,
// M1 may not take M2 as an operand. The recursion ends because SetSource, SelectSource and
// FindSource refuse whatever would close a loop.
bool CTraceMath::IsDependency(CTrace* trace)
{
    auto* math = dynamic_cast<CTraceMath*>(trace);
    if (!math)
        return false;
    for (CTraceMathSource* s : {math->m_SourceA, math->m_SourceB})
        if (s && (s == this || IsDependency(s)))
            return true;
    return false;
}

// The pointer is compared and not followed, since the call can come from the destructor of the
// source. One trace may be both operands, hence two separate tests, and both are cleared before
// Recalculate reads the operands.
void CTraceMath::DropSource(CTrace* source)
{
    if (source != m_SourceA && source != m_SourceB)
        return;
    if (source == m_SourceA)
        m_SourceA = nullptr;
    if (source == m_SourceB)
        m_SourceB = nullptr;
    UpdateDisplayExpression();
    Recalculate();
}

void CTraceMath::UpdateDisplayExpression()
{
    if (!Measurement())
        return;
    std::string text = IsComplexMeasurement() && m_Mode < kFirstComplexMode
                           ? MagnitudeForm(m_Expression)
                           : m_Expression;
    // Letters become placeholders first, because trace names may contain A or B themselves. With A
    // named "Bar" and B named "Tr2", "A-B" goes through "{{A}}-{{B}}" and "Bar-{{B}}" to
    // "Bar-Tr2", and the B of "Bar" is left alone. An unset operand gets its letter back at the
    // end.
    ReplaceAll(text, "B", "{{B}}");
    ReplaceAll(text, "A", "{{A}}");
    if (m_SourceA)
        ReplaceAll(text, "{{A}}", m_SourceA->GetName());
    if (m_SourceB)
        ReplaceAll(text, "{{B}}", m_SourceB->GetName());
    ReplaceAll(text, "{{B}}", "B");
    ReplaceAll(text, "{{A}}", "A");
    m_DisplayExpression = text;
}

// Sets the quantity of the result and returns false if an operand had to be dropped. In real modes
// it is the quantity both operands share, or a single space when they differ or one is unset.
bool CTraceMath::UpdateResultQuantity()
{
    const std::string old = GetSrcQuantity(dvtResponse);
    std::string quantity;
    bool dropped = false;
    if (IsComplexMeasurement() && m_Mode >= kFirstComplexMode) {
        // A complex mode needs real and imaginary parts from both operands, so one whose channel
        // is not complex is removed here.
        for (CTraceMathSource** s : {&m_SourceA, &m_SourceB}) {
            MeasurementInterface* m = *s ? (*s)->Measurement() : nullptr;
            if (*s && !(m && IsComplexText(m->GetResponseQuantity()))) {
                *s = nullptr;
                dropped = true;
            }
        }
        quantity = Measurement()->GetResponseQuantity();
        UpdateDisplayExpression();
    } else {
        quantity =
            m_SourceA && m_SourceB &&
                    m_SourceA->GetQuantity(dvtResponse) == m_SourceB->GetQuantity(dvtResponse)
                ? m_SourceA->GetQuantity(dvtResponse)
                : " ";
        SetQuantity(dvtResponse, "");
    }
    // Filters are notified on a real change and not on each restart.
    if (quantity != old) {
        SetSrcQuantity(dvtResponse, quantity.c_str());
        FiltersTraceChanged();
        bool changed = true;
        FiltersTraceMeasurementChanged(changed, static_cast<EMeasureParam>(0));
        Update();
    }
    return !dropped;
}

void CTraceMath::Recalculate()
{
    Update();
    // The length comes from A, else from B, else from the points already held. The whole range is
    // then forced through as a restart; with no source given, CalculateData cannot show its
    // mismatch message.
    const int n = static_cast<int>(m_SourceA   ? m_SourceA->Count()
                                   : m_SourceB ? m_SourceB->Count()
                                               : Count());
    UpdateResultQuantity();
    CalculateData(nullptr, true, true, n, 0, n);
    FilterParametersUpdated(true);
}

double CTraceMath::EvaluatePoint(double a, double b)
{
    m_Interpreter->SetVariable("A", a);
    m_Interpreter->SetVariable("B", b);
    return m_Interpreter->Evaluate(); // NaN when nothing can be computed: a null point
}

// Calculates one block if both operands already hold it, and otherwise clears the result or waits.
// Unless forced, a block from a trace that is not an operand is ignored, which lets sources call
// each math trace without checking.
void CTraceMath::CalculateData(CTrace* source, bool force, bool restart, int size, int offset,
                               int count)
{
    if (!force && (!source || (source != m_SourceA && source != m_SourceB)))
        return;
    const bool both = m_SourceA && m_SourceB;
    const bool bothMeasuring = both && m_SourceA->GetTraceType() == "Measuring" &&
                               m_SourceB->GetTraceType() == "Measuring";
    // One source may announce a restart while the other is not ready. The flag holds it until a
    // block can be calculated, so it is not lost with the skipped one.
    if (restart)
        m_RestartPending = true;
    const bool sameSize = both && m_SourceA->SrcSize() == m_SourceB->SrcSize();
    // Widened before the addition so that a large offset plus count cannot overflow an int.
    const long long end = static_cast<long long>(offset) + count;
    // The block is calculated when the later of the two sources delivers it: if A has points 0 to
    // 49 and B has none, A's call does nothing and B's call does the work. Two "Measuring" sources
    // have to be complete first.
    const bool ready = sameSize && offset >= 0 && count >= 0 && m_SourceA->Count() >= end &&
                       m_SourceB->Count() >= end &&
                       (!bothMeasuring || (m_SourceA->Count() >= m_SourceA->SrcSize() &&
                                           m_SourceB->Count() >= m_SourceB->SrcSize()));
    if (ready) {
        if (m_RestartPending) {
            // A dropped operand is now null and the code below would follow it. The pending
            // restart stays set for a later block.
            if (!UpdateResultQuantity())
                return;
            m_WarnMismatch = true;
        }
        bool blockRestart = m_RestartPending;
        m_RestartPending = false;
        // Earlier blocks of the two sweeps were skipped while waiting, so the one that completes
        // them has to cover the whole range.
        if (bothMeasuring) {
            offset = 0;
            count = size;
        }
        const auto n = static_cast<std::size_t>(std::max(count, 0));
        // A sweep widened to its size reads no point the sources do not have.
        const auto available = static_cast<std::size_t>(
            std::min(m_SourceA->Count(), m_SourceB->Count()) -
            std::min<unsigned>(static_cast<unsigned>(std::max(offset, 0)),
                               std::min(m_SourceA->Count(), m_SourceB->Count())));
        // The offset is limited to the shorter count before the unsigned subtraction, so an offset
        // at or past that count leaves 0 points instead of a wrapped number.
        const std::size_t points = std::min(n, available);
        const bool complex =
            IsComplexText(GetSrcQuantity(dvtResponse)) && m_Mode >= kFirstComplexMode;
        double* x = new double[points];
        double* y = new double[points];
        double* z = complex ? new double[points] : nullptr;
        for (std::size_t i = 0; i < points; ++i) {
            const auto j = static_cast<unsigned>(offset) + static_cast<unsigned>(i);
            // Complex modes combine SrcValue pairs, with the real part in dvtResponse and the
            // imaginary part in dvtExtraResponse. The other modes use one Value of each operand.
            if (complex) {
                x[i] = m_SourceA->SrcValue(dvtStimulus, j);
                const Complex a(m_SourceA->SrcValue(dvtResponse, j),
                                m_SourceA->SrcValue(dvtExtraResponse, j));
                const Complex b(m_SourceB->SrcValue(dvtResponse, j),
                                m_SourceB->SrcValue(dvtExtraResponse, j));
                const Complex r = Calculate(m_Mode - kFirstComplexMode, a, b);
                y[i] = r.real();
                z[i] = r.imag();
            } else {
                x[i] = m_SourceA->Value(dvtStimulus, j, false);
                y[i] = EvaluatePoint(m_SourceA->Value(dvtResponse, j, false),
                                     m_SourceB->Value(dvtResponse, j, false));
            }
        }
        int blockSize = size;
        int blockOffset = offset;
        int blockCount = static_cast<int>(points);
        ProcessData(blockRestart, blockSize, blockOffset, blockCount, x, y, z);
        // ProcessData takes the pointers by reference and may exchange them. Whatever it leaves
        // here is released, so a replacement has to come from new[]; a null z is harmless.
        delete[] x;
        delete[] y;
        delete[] z;
        return;
    }
    // Different sizes, or a missing operand, make the old points meaningless. With equal sizes the
    // trace is just waiting, and they stay on view.
    if (Count() > 0 && !sameSize)
        ClearValues();
    const bool memoryInvolved =
        both && (m_SourceA->GetTraceType() == "Memory" || m_SourceB->GetTraceType() == "Memory");
    if (m_WarnMismatch && source && source->GetTraceType() != "Memory" && both &&
        m_SourceA->SrcSize() != 0 && m_SourceB->SrcSize() != 0 && !sameSize && memoryInvolved) {
        // Sends an empty block through the static filters, which also reaches math traces that use
        // this one as an operand.
        ProcessStaticFilters(restart, size, 0, 0);
        Platform::Dialogs::showMessageAsync(Box(
            Platform::MsgIcon::Information,
            FormatPlaceholders(Tr("Математическая трасса «%0»"), GetName().c_str()),
            FormatPlaceholders(Tr("Математическая трасса «%0» не будет отображать данные,\r\nт.к. "
                                  "количество точек в трассах-источниках не совпадает"),
                               GetName().c_str())));
        // One message is enough: the flag is set again by a successful restart or by a choice from
        // the menu.
        m_WarnMismatch = false;
    }
}

void CTraceMath::SelectSource(int tag)
{
    ITraceHost* host = GetHost();
    // The tag carries both the operand and the trace index: 3 makes trace 3 operand A, 1003 makes
    // it operand B. This holds for indexes below 1000, and PrepareMenu builds its tags the same
    // way.
    const int index = tag < 1000 ? tag : tag - 1000;
    auto* source = dynamic_cast<CTraceMathSource*>(host ? host->GetTrace(index) : nullptr);
    if (source && source != this && !IsDependency(source))
        (tag < 1000 ? m_SourceA : m_SourceB) = source;
    m_WarnMismatch = true;
    UpdateDisplayExpression();
    Recalculate();
}

void CTraceMath::SelectMode(int tag)
{
    if (tag < -1 || tag > kLastMode)
        return;
    m_Mode = tag;
    if (tag == -1) {
        const std::string folder = GetHost() ? GetHost()->GetDiagramString("ConfigDir") : "";
        std::string chosen;
        // A refused expression is shown again in the dialog for correction. The loop ends when the
        // interpreter accepts a text, when the dialog returns false or when no dialog is set.
        while (m_ExpressionDialog && m_ExpressionDialog(m_Expression, folder, chosen)) {
            m_Expression = chosen;
            if (SetExpression(chosen))
                break;
            WarnExpression();
        }
    } else if (tag < kFirstComplexMode) {
        SetExpression(kRealOperations[tag]);
        m_Expression = kRealOperations[tag];
    } else {
        // The interpreter is left alone here, since Calculate works from the mode number; the text
        // is for display.
        m_Expression = kComplexOperations[tag - kFirstComplexMode];
    }
    m_WarnMismatch = true;
    UpdateDisplayExpression();
    Recalculate();
}

void CTraceMath::PrepareMenu(IMenuBuilder& menu)
{
    const bool complex = IsComplexMeasurement();
    CTraceMathSource::PrepareMenu(menu);
    ITraceHost* host = GetHost();
    if (!host || host->GetSelectedTracesCount() != 1)
        return;
    menu.AddSeparator();
    const char* captions[] = {"Трасса &A", "Трасса &B"};
    for (int k = 0; k < 2; ++k) {
        IMenuBuilder* sub = menu.AddSubmenu(Tr(captions[k]), -1);
        if (!sub)
            continue;
        bool any = false;
        for (int i = 0; i < host->GetTraceCount(); ++i) {
            auto* t = dynamic_cast<CTraceMathSource*>(host->GetTrace(i));
            // Leaves out choices SelectSource would refuse, and on a complex channel also traces
            // without complex data.
            if (!t || t == this || IsDependency(t) ||
                (complex && !IsComplexText(t->GetSrcQuantity(dvtResponse))))
                continue;
            any = true;
            // The handlers hold a plain pointer to this trace, so it has to outlive the menu.
            sub->AddItem(t->GetName(), i + 1000 * k, t == (k ? m_SourceB : m_SourceA), -1,
                         [this](int tag) { SelectSource(tag); });
        }
        if (!any)
            sub->AddItem(Tr("(пусто)"), 0, false, -1, nullptr); // no handler: disabled
    }
    IMenuBuilder* ops = menu.AddSubmenu(Tr("Операция"), -1);
    if (!ops)
        return;
    auto mode = [this](int tag) { SelectMode(tag); };
    // Item tags are mode numbers and go straight to SelectMode. A complex channel lists the
    // magnitude forms here and the complex operations below; other channels offer a typed
    // expression instead.
    for (int i = 0; i < kRealCount; ++i)
        ops->AddItem(complex ? MagnitudeForm(kRealOperations[i]) : kRealOperations[i], i,
                     m_Mode == i, -1, mode);
    ops->AddSeparator();
    if (complex) {
        for (int i = 0; i < kComplexModeCount; ++i)
            ops->AddItem(kComplexOperations[i], kFirstComplexMode + i,
                         m_Mode == kFirstComplexMode + i, -1, mode);
    } else {
        ops->AddItem(Tr("Задать выражение..."), -1, m_Mode == -1, -1, mode);
    }
}

int CTraceMath::Serialize(PLCore::CXmlNode element, const char* unused)
{
    CTraceMathSource::Serialize(element, unused);
    // Either the expression or the mode is written, and Deserialize tells the two kinds apart by
    // which one it finds. Operands are saved by name.
    if (m_Mode < kFirstComplexMode)
        PLCore::AddAttribute(element, "expression", m_Expression.c_str());
    else
        PLCore::AddAttribute(element, "mode", m_Mode);
    if (m_SourceA)
        PLCore::AddAttribute(element, "source_1", m_SourceA->GetName().c_str());
    if (m_SourceB)
        PLCore::AddAttribute(element, "source_2", m_SourceB->GetName().c_str());
    return 0;
}

int CTraceMath::Deserialize(PLCore::CXmlNode element, const char* unused)
{
    CTraceMathSource::Deserialize(element, unused);
    m_SourceA = nullptr;
    m_SourceB = nullptr;
    m_Expression = PLCore::GetNodeStringValue(element, "@expression");
    // A refused expression is cleared after the warning, so the branch for the mode attribute
    // below supplies a valid operation, A-B if that attribute is absent.
    if (!m_Expression.empty() && !SetExpression(m_Expression)) {
        WarnExpression();
        m_Expression.clear();
    }
    if (!m_Expression.empty()) {
        // The mode is recovered from the text: "A+B" gives 1, and a text outside the list stays
        // -1.
        m_Mode = -1;
        for (int i = 0; i < kRealCount && m_Mode < 0; ++i)
            if (m_Expression == kRealOperations[i])
                m_Mode = i;
    } else {
        // The limits keep the number inside the two operation tables, whatever the file contains.
        m_Mode = std::clamp(PLCore::GetNodeIntValue(element, "@mode", 0), 0, kLastMode);
        if (m_Mode < kFirstComplexMode) {
            m_Expression = kRealOperations[m_Mode];
            SetExpression(m_Expression);
        } else {
            m_Expression = kComplexOperations[m_Mode - kFirstComplexMode];
        }
    }
    // Names are looked up among the traces the host holds at this moment; a name without a usable
    // match leaves the operand unset.
    m_SourceA = FindSource(PLCore::GetNodeStringValue(element, "@source_1"));
    m_SourceB = FindSource(PLCore::GetNodeStringValue(element, "@source_2"));
    UpdateDisplayExpression();
    // Sources read before this trace (memory traces) send no further block: compute now.
    if (m_SourceA && m_SourceB && m_SourceA->Count() > 0 && m_SourceB->Count() > 0)
        Recalculate();
    else
        FilterParametersUpdated(true);
    return 0;
}

} // namespace DiagramKit
