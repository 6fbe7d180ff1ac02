/*
 * Keeps one chart trace: a series of points, its own pair of chart axes, a vertical scale, a
 * stimulus range and the link to a measurement channel. The coordinate system type decides which
 * series arrays hold stimulus, response and extra response, so AddPoint, SetPoint and Value have
 * to agree on that layout. ExSetDiagram joins the trace to a diagram and SetMeasurement to a
 * channel; the channel's changes then come in through CallbackChanged and end in SetStimulusRange.
 * Vertical scale setters end in SetScaleMinMax, which updates the trace's axis and tells the
 * diagram. Changing the coordinate type or the line look can swap the whole SeriesData object, so
 * a reference to it must not be held across such a call.
 */
#include "DiagramKit/Trace.h"

#include <algorithm>
#include <cmath>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/SeriesGeometry.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

// Stands for "no value": null points, bad indexes and failed lookups return it, so callers test
// with isnan and not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The kind is used directly as an index into the quantity and fraction size arrays, so this check
// has to come before each such access.
bool ValidKind(EDataValueType kind)
{
    return kind >= dvtStimulus && kind <= dvtExtraResponse;
}

// The power is a power of ten: -9 keeps nine decimals, 2 rounds to whole hundreds.
double RoundTo(double value, int power)
{
    return PLCore::round_to(value, power, PLCore::drmNearest);
}

// "v u" with v rounded to `digits` decimals, a leading space for v >= 0.
std::string FixedDigitText(double value, const std::string& units, int digits)
{
    // The sign is tested after rounding: -0.004 with two digits becomes zero and gets the leading
    // space, while -0.04 keeps its minus sign and gets none.
    const double rounded = RoundTo(value, -digits);
    std::string text = rounded >= 0 ? " " : "";
    text += Platform::FloatToStr(rounded);
    return text + " " + units;
}

// floor(log10(v)): the power of ten of a resolution; 0 for a value that has none.
int FloorLog10(double value)
{
    // 0.002 has a log10 of about -2.7, which gives -3. The logarithm of zero is minus infinity and
    // that of a negative number is NaN; both end as 0.
    const double decade = std::floor(std::log10(value));
    return std::isfinite(decade) ? static_cast<int>(decade) : 0;
}

// An integer read from a number in a file, limited to the int range.
int TruncatedInt(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    // The limits are applied before the cast, because converting a double outside the int range is
    // undefined in C++. An infinity ends at the nearest limit.
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace

// Kind 0 joins the texts of the QUANTITY entries and kind 1 those of the other entries; any other
// kind gives an empty string. Entries with an empty text are skipped.
std::string ComposeStringInfo(int kind,
                              const std::vector<std::pair<std::string, std::string>>& statusLines)
{
    std::string info;
    if (kind != 0 && kind != 1)
        return info;
    for (std::size_t i = 0; i < statusLines.size(); ++i) {
        const bool quantity = statusLines[i].first == "QUANTITY";
        if (quantity != (kind == 0) || statusLines[i].second.empty())
            continue;
        // The separator depends on the entry's position in the list, not on whether some text has
        // been added already.
        if (i > 0)
            info += ' ';
        info += statusLines[i].second;
    }
    return info;
}

// ---------------------------------------------------------------- construction

CTrace::CTrace(ITraceHost* diagram) : m_Series(std::make_unique<SeriesData>())
{
    m_Series->Kind = ESeriesKind::FastLine;
    // This makes the axes only. The trace joins the diagram's trace list and its chart in
    // ExSetDiagram.
    CreateAxes(diagram);
}

// The chart model holds a plain pointer to the series, so the series is taken out of it while
// m_Series still owns the object. The used measurements are worked out after the trace has left
// the diagram's list, and the axes go last.
CTrace::~CTrace()
{
    if (m_Diagram) {
        m_Diagram->RemoveTrace(this);
        m_Diagram->SetUsedMeasurements();
        m_Diagram->GetChartModel()->RemoveSeries(m_Series.get());
    }
    ReleaseAxes();
}

// Adds a new axis pair to the diagram's chart, carries over the ranges of the old pair and then
// drops the old one. Without a diagram or a chart the present axes stay as they are.
void CTrace::CreateAxes(ITraceHost* diagram)
{
    ChartModel* chart = diagram ? diagram->GetChartModel() : nullptr;
    if (!chart)
        return;
    AxisId ids[2] = {kNoAxis, kNoAxis};
    const AxisId old[2] = {m_VertAxis, m_HorizAxis};
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the vertical axis and index 1 the horizontal one, matching the order in which
        // the ids are stored below.
        ids[i] = chart->AddCustomAxis(i == 1);
        AxisModel& axis = *chart->Axis(ids[i]);
        axis.Automatic = false;
        axis.AxisPen.Style = psSolid;
        axis.Visible = false;
        // The old axes are still reachable here because ReleaseAxes runs after the loop. On the
        // first call there are none and the new axis keeps its own range.
        if (const AxisModel* before = OwnAxis(old[i])) {
            axis.Min = before->Min;
            axis.Max = before->Max;
            axis.Inverted = before->Inverted;
            axis.Logarithmic = before->Logarithmic;
        }
    }
    // ReleaseAxes resets m_AxesChart and both ids, so the new values can be stored only after it.
    ReleaseAxes();
    m_AxesChart = chart;
    m_VertAxis = ids[0];
    m_HorizAxis = ids[1];
    if (m_Series) {
        m_Series->VertAxis = m_VertAxis;
        m_Series->HorizAxis = m_HorizAxis;
    }
}

// Works on m_AxesChart, the chart that handed out the ids, which during a move differs from the
// new diagram's chart. A second call does nothing more, as the chart pointer is null by then.
void CTrace::ReleaseAxes()
{
    if (m_AxesChart) {
        m_AxesChart->RemoveCustomAxis(m_VertAxis);
        m_AxesChart->RemoveCustomAxis(m_HorizAxis);
    }
    m_AxesChart = nullptr;
    m_VertAxis = m_HorizAxis = kNoAxis;
}

// Gives the trace's own axis even when the series is drawn against a shared one. The result is
// null while the trace has no axes, so callers test it.
AxisModel* CTrace::OwnAxis(AxisId id) const
{
    return m_AxesChart && id != kNoAxis ? m_AxesChart->Axis(id) : nullptr;
}

// Moves the trace to another diagram, or detaches it when given null. A trace that had no diagram
// before also takes the first measurement, a scale check and a unique colour; one that moves
// directly between diagrams keeps what it has.
void CTrace::ExSetDiagram(ITraceHost* diagram)
{
    ITraceHost* previous = m_Diagram;
    if (previous) {
        previous->RemoveTrace(this);
        previous->GetChartModel()->RemoveSeries(m_Series.get());
    }
    m_Diagram = diagram;
    if (!diagram)
        return;
    // The axes are made before the series is added, so the series enters the new chart with axis
    // ids that belong to it.
    CreateAxes(diagram);
    diagram->GetChartModel()->AddSeries(m_Series.get());
    if (!previous)
        SetMeasurement(diagram->FirstMeasurement());
    diagram->AddTrace(this);
    diagram->SetUsedMeasurements();
    if (!previous) {
        // Passing the trace its own scale looks idle, but it applies the limits of SetScale again
        // and hands the range to the new axis and the diagram.
        SetScale(GetScaleRef(), GetScaleDiv());
        SetColor(diagram->UniqueTraceColor(GetColor()));
    }
    SetVisible(true);
}

bool CTrace::IsMemoryTrace()
{
    return GetTraceType() == "Memory";
}

// ---------------------------------------------------------------- names, quantities

std::string CTrace::GetName()
{
    return m_Series->Title;
}

void CTrace::SetName(std::string name)
{
    // An empty name is ignored, so a title once set can't be cleared this way.
    if (name.empty())
        return;
    m_Series->Title = std::move(name);
    Update();
}

std::string CTrace::GetTraceType()
{
    // IsMemoryTrace compares this text with "Memory", so with this answer the trace isn't treated
    // as a memory trace.
    return "?";
}

// Looks for a quantity set on the trace first, then for the source quantity, which in turn falls
// back to the channel. An empty m_Quantity entry therefore means "not overridden".
std::string CTrace::GetQuantity(EDataValueType kind)
{
    if (!ValidKind(kind)) {
        PL_ASSERT_TEXT("Invalid value type in arguments list");
        return {};
    }
    if (!m_Quantity[kind].empty())
        return m_Quantity[kind];
    // Without a channel the stimulus quantity is empty, even if a source quantity has been stored
    // for it.
    if (kind == dvtStimulus && !Measurement())
        return {};
    return GetSrcQuantity(kind);
}

std::string CTrace::GetSrcQuantity(EDataValueType kind)
{
    if (!ValidKind(kind)) {
        PL_ASSERT_TEXT("Invalid value type in arguments list");
        return {};
    }
    MeasurementInterface* m = Measurement();
    // The channel has one response quantity, which serves both the response and the extra
    // response.
    if (m_SrcQuantity[kind].empty() && m)
        return kind == dvtStimulus ? m->GetStimulusQuantity() : m->GetResponseQuantity();
    return m_SrcQuantity[kind];
}

// Stores the override that GetQuantity reads first, and refreshes the number of decimals used for
// the stimulus and response texts. A null pointer counts as an empty string.
void CTrace::SetQuantity(EDataValueType kind, const char* quantity)
{
    const std::string q = quantity ? quantity : "";
    MeasurementInterface* m = Measurement();
    switch (kind) {
    case dvtStimulus:
        m_FractionSize[0] = PLCore::GetUnitsFractionSize(q);
        // A stimulus quantity equal to the channel's is stored as empty, so the trace goes on
        // following the channel if that changes later. A memory trace keeps the text itself.
        m_Quantity[0] = !IsMemoryTrace() && m && q == m->GetStimulusQuantity() ? "" : q;
        break;
    case dvtResponse:
        // An empty response quantity falls back to the channel's, so the decimals are taken from
        // the channel's quantity too.
        m_FractionSize[1] =
            PLCore::GetUnitsFractionSize(m && q.empty() ? m->GetResponseQuantity() : q);
        m_Quantity[1] = q;
        break;
    case dvtExtraResponse:
        m_Quantity[2] = q;
        break;
    default:
        PL_ASSERT_TEXT("Invalid value type in arguments list");
    }
}

void CTrace::SetSrcQuantity(EDataValueType kind, const char* quantity)
{
    if (!ValidKind(kind))
        return;
    const std::string q = quantity ? quantity : "";
    MeasurementInterface* m = Measurement();
    // Same rule as in SetQuantity: a stimulus quantity that matches the channel is left empty,
    // except for a memory trace.
    if (kind == dvtStimulus && !IsMemoryTrace() && m && q == m->GetStimulusQuantity())
        m_SrcQuantity[0].clear();
    else
        m_SrcQuantity[kind] = q;
}

int CTrace::GetFractionSize(EDataValueType kind)
{
    if (!ValidKind(kind)) {
        PL_ASSERT_TEXT("Invalid value type in arguments list");
        return 0;
    }
    return m_FractionSize[kind];
}

// ---------------------------------------------------------------- points and values

unsigned CTrace::Count() const
{
    return static_cast<unsigned>(m_Series->Count());
}

int CTrace::GetSrcOffset() const
{
    return m_SrcOffset;
}

unsigned CTrace::SrcSize() const
{
    return static_cast<unsigned>(m_SrcPoints.size());
}

// Reads the source points, which keep stimulus, response and extra response in x, y and z whatever
// the coordinate type. A bad index asserts and gives NaN.
double CTrace::SrcValue(EDataValueType kind, unsigned index)
{
    if (index >= SrcSize()) {
        PL_ASSERT_TEXT("int(index)<SrcSize()");
        return kNaN;
    }
    const SDPoint& p = m_SrcPoints[index];
    switch (kind) {
    case dvtStimulus:
        return p.x;
    case dvtResponse:
        return p.y;
    case dvtExtraResponse:
        return p.z;
    }
    PL_ASSERT_TEXT("Invalid value type in arguments list");
    return kNaN;
}

// Undoes the storage layout of the series. Linear and logarithmic series hold stimulus in X and
// response in Y; cstSmith and cstPoints hold response in X and extra response in Y, with the
// stimulus kept elsewhere. A null point gives NaN for each kind.
double CTrace::Value(EDataValueType kind, unsigned index, bool raw)
{
    if (index >= Count()) {
        PL_ASSERT_TEXT("(int)index<Series->Count()");
        return kNaN;
    }
    const SeriesData& s = *m_Series;
    if (s.Null[index])
        return kNaN;
    const ECoorSystemType cst = m_CoorSystemType;
    switch (kind) {
    case dvtStimulus:
        switch (cst) {
        case cstLinear:
        case cstLogarithmic:
        case cstSmith:
            // In a zero range the stored stimuli are spread out so that the points can be drawn
            // side by side. Callers get the one real stimulus, unless they pass raw to get the
            // drawing position.
            if (!raw && m_ZeroRange && m_ZeroSpanData)
                return m_ZeroSpanValue;
            return cst == cstSmith ? GetStimulusValue(s, index) : s.X[index];
        case cstDigital:
            // A digital series is a single readout, so element 0 is read whatever the index.
            return s.X[0];
        case cstPoints:
            // A cstPoints series has no room for the stimulus, so it comes from the source point
            // with the same index.
            return SrcValue(dvtStimulus, index);
        }
        PL_ASSERT_TEXT("Unknown coordinate system type");
        return kNaN;
    case dvtResponse:
        switch (cst) {
        case cstLinear:
        case cstLogarithmic:
            return s.Y[index];
        case cstSmith:
        case cstPoints:
            return s.X[index];
        case cstDigital:
            return s.Y[0];
        }
        PL_ASSERT_TEXT("Unknown coordinate system type");
        return kNaN;
    case dvtExtraResponse:
        switch (cst) {
        case cstSmith:
        case cstPoints:
            return s.Y[index];
        case cstDigital:
            return s.DigitZ;
        default:
            break;
        }
        PL_ASSERT_TEXT("Invalid coordinate system type");
        return kNaN;
    }
    PL_ASSERT_TEXT("Invalid value type in arguments list");
    return kNaN;
}

double CTrace::ZeroValue()
{
    return m_ZeroSpanValue;
}

// Drops the series points and the source points. Scale, axes and coordinate type stay as they are.
void CTrace::ClearValues()
{
    m_Series->Clear();
    SeriesChanged();
    if (m_Diagram)
        m_Diagram->RepaintChart();
    m_SrcPoints.clear();
}

// Adds a gap. The zeros are mere fillers behind the null flag, which Value, GetMinimum and
// GetMaximum check before they use a point.
void CTrace::AddNull()
{
    m_Series->Append(0.0, 0.0, 0.0, true);
    // Stimuli must stay as long as X and Y, or later points would be paired with the wrong
    // stimulus.
    if (m_Series->Kind == ESeriesKind::Smith)
        m_Series->Stimuli.push_back(0.0);
    if (m_Series->Kind == ESeriesKind::Digit)
        m_Series->DigitZ = kNaN;
    SeriesChanged();
}

// Spreads the points of a zero range evenly about x. With x 100, width 10 and five points the step
// is 2.5, so index 0 lands on 95, index 2 on 100 and index 4 on 105.
double CTrace::ZeroSpanX(double x, int index) const
{
    return m_ZeroRange ? x - m_ZeroSpanWidth * 0.5 + index * m_ZeroSpanStep : x;
}

// Prepares the three texts of the digital readout. A stimulus in dB gets a fixed number of
// decimals, while any other is shown with an optimal unit. A NaN in z leaves the third text empty.
void CTrace::DigitTexts(double x, double y, double z)
{
    const std::string stimulusQuantity = GetQuantity(dvtStimulus);
    const std::string stimulusUnits = PLCore::GetUnitsString(stimulusQuantity);
    SeriesData& s = *m_Series;
    s.DigitTexts[0] = stimulusQuantity.find("dB") != std::string::npos
                          ? FixedDigitText(x, stimulusUnits, GetFractionSize(dvtStimulus))
                          : PLCore::CalcOptimalValueString(x, stimulusUnits);
    const std::string responseQuantity = GetQuantity(dvtResponse);
    s.DigitTexts[1] =
        FixedDigitText(y, PLCore::GetUnitsString(responseQuantity), GetFractionSize(dvtResponse));
    s.DigitTexts[2] = std::isnan(z) ? std::string()
                                    : FixedDigitText(z, PLCore::GetExUnitsString(responseQuantity),
                                                     GetFractionSize(dvtExtraResponse));
    // The extra response is kept apart because the series holds just x and y for this type; Value
    // reads it back from here.
    s.DigitZ = z;
}

void CTrace::AddPoint(double x, double y, double z)
{
    SeriesData& s = *m_Series;
    // Taken before the append, so it is the index of the new point, as ZeroSpanX needs it.
    const int count = static_cast<int>(Count());
    switch (m_CoorSystemType) {
    case cstLinear:
    case cstLogarithmic:
        s.Append(ZeroSpanX(x, count), y);
        break;
    case cstSmith:
        s.Stimuli.push_back(ZeroSpanX(x, count));
        s.Append(y, z);
        break;
    case cstDigital:
        DigitTexts(x, y, z);
        s.Append(x, y);
        break;
    case cstPoints:
        s.Append(y, z);
        break;
    }
    SeriesChanged();
}

// Overwrites an existing point using the same layout as AddPoint. It doesn't grow the series: an
// index outside it asserts and changes nothing.
void CTrace::SetPoint(int index, double x, double y, double z)
{
    if (index < 0 || index >= static_cast<int>(Count())) {
        PL_ASSERT_TEXT("index>=0 && index<Series->Count()");
        return;
    }
    // A NaN response leaves the old point in place, including its null flag; gaps are made with
    // AddNull.
    if (std::isnan(y))
        return;
    SeriesData& s = *m_Series;
    const auto i = static_cast<std::size_t>(index);
    switch (m_CoorSystemType) {
    case cstLinear:
    case cstLogarithmic:
        s.X[i] = ZeroSpanX(x, index);
        s.Y[i] = y;
        break;
    case cstSmith:
        if (s.Kind != ESeriesKind::Smith || s.Stimuli.size() <= i) {
            PL_ASSERT_TEXT("SmithSeries!=NULL");
            return;
        }
        s.Stimuli[i] = ZeroSpanX(x, index);
        s.X[i] = y;
        s.Y[i] = z;
        break;
    case cstDigital:
        DigitTexts(x, y, z);
        // The digital readout lives in element 0, the one Value reads, whatever the index passed.
        s.X[0] = x;
        s.Y[0] = y;
        break;
    case cstPoints:
        s.X[i] = y;
        s.Y[i] = z;
        break;
    }
    // Writing a value turns a gap into a real point.
    s.Null[i] = false;
    SeriesChanged();
}

double CTrace::XValueMin()
{
    // This is the stimulus of the first point, not the smallest one. It is 0 without points and
    // NaN if that point is null.
    return Count() == 0 ? 0.0 : Value(dvtStimulus, 0, false);
}

double CTrace::XValueMax()
{
    return Count() == 0 ? 0.0 : Value(dvtStimulus, Count() - 1, false);
}

// Searches Y, which holds the response for linear and logarithmic series but the extra response
// for cstSmith and cstPoints. Without a usable point the result is NaN.
double CTrace::GetMaximum()
{
    double result = kNaN;
    // A comparison with NaN is false, so the negated test accepts the first non-null point without
    // a separate start value.
    for (std::size_t i = 0; i < m_Series->Count(); ++i)
        if (!m_Series->Null[i] && !(m_Series->Y[i] <= result))
            result = m_Series->Y[i];
    return result;
}

double CTrace::GetMinimum()
{
    double result = kNaN;
    for (std::size_t i = 0; i < m_Series->Count(); ++i)
        if (!m_Series->Null[i] && !(m_Series->Y[i] >= result))
            result = m_Series->Y[i];
    return result;
}

// Finds the two points around x and mixes their values. Gives NaN when there are no points, when x
// is outside the range or when no neighbours are found.
double CTrace::ResponseByX(EDataValueType kind, double x, bool source, bool* interpolated)
{
    if (interpolated)
        *interpolated = false;
    const unsigned n = Count();
    if (n == 0)
        return kNaN;
    double start = kNaN;
    double stop = kNaN;
    // In a zero range Value can report the same stimulus for each point, so the widened axis range
    // is used as the limits instead.
    if (m_ZeroRange) {
        start = GetStimulusStart();
        stop = GetStimulusStop();
    } else {
        // Null points give NaN stimuli, so the search goes inwards from both ends to the first
        // real ones.
        for (unsigned i = 0; i < n && std::isnan(start); ++i)
            start = Value(dvtStimulus, i, false);
        for (unsigned i = n; i > 0 && std::isnan(stop); --i)
            stop = Value(dvtStimulus, i - 1, false);
        if (std::isnan(start) && std::isnan(stop)) {
            PL_ASSERT_TEXT("!IsNan(start) || !IsNan(stop)");
            return kNaN;
        }
    }
    // Start may be larger than stop, hence min and max.
    if (x < std::min(start, stop) || x > std::max(start, stop))
        return kNaN;
    const auto v = [&](int i) {
        return source ? SrcValue(kind, static_cast<unsigned>(i))
                      : Value(kind, static_cast<unsigned>(i), false);
    };
    if (n == 1)
        return v(0);
    int a = -1;
    int b = -1;
    double w = kNaN;
    FindNeighbourPoints(this, x, &a, &b, &w);
    if (std::isnan(w) || a < 0 || b < 0)
        return kNaN;
    // Weights 0 and 1 hit a point exactly. The midpoint weight 0.5 is reported as not interpolated
    // as well.
    if (interpolated)
        *interpolated = !(w == 0 || w == 1 || w == 0.5);
    // The weight belongs to point a: values 10 and 20 with w 0.25 give 2.5 + 15 = 17.5.
    return v(a) * w + v(b) * (1 - w);
}

// ---------------------------------------------------------------- scale

double CTrace::GetScaleRef()
{
    const double min = m_MinScaleValue_Y;
    const double max = m_MaxScaleValue_Y;
    // The scale has ten divisions and m_RefPosition counts them from the bottom. With 0 to 100 and
    // position 5 the result is 100 - 5 * 10 = 50; position 10 gives the top and position 0 the
    // bottom.
    return RoundTo(max - (10 - m_RefPosition) * (max - min) * 0.1, -10);
}

double CTrace::GetScaleDiv()
{
    return RoundTo((m_MaxScaleValue_Y - m_MinScaleValue_Y) * 0.1, -9);
}

int CTrace::GetRefPosition()
{
    return m_RefPosition;
}

// Sets the finest division allowed. The two ratio quantities use 0.01, and so does another dB
// quantity if the channel has a reference_level parameter; the rest may go down to 1e-6.
double CTrace::GetMinScaleDiv()
{
    const std::string quantity = GetQuantity(dvtResponse);
    if (quantity == "R(dB)" || quantity == "T(dB)")
        return 0.01;
    if (quantity.find("dB") != std::string::npos) {
        MeasurementInterface* m = Measurement();
        if (m && !m->GetParameter("reference_level").empty())
            return 0.01;
    }
    return 1e-6;
}

// Turns reference and division into limits. Reference 50, division 10 and position 5 give 0 to
// 100. The lower limit for the division depends on the response quantity, so that should be set
// first.
void CTrace::SetScale(double ref, double div)
{
    ref = std::clamp(ref, -1e9, 1e9);
    div = std::clamp(div, GetMinScaleDiv(), 1e9);
    SetScaleMinMax(ref - m_RefPosition * div, ref + (10 - m_RefPosition) * div);
}

void CTrace::SetScaleRef(double ref)
{
    SetScale(ref, GetScaleDiv());
}

void CTrace::SetScaleDiv(double div)
{
    SetScale(GetScaleRef(), div);
}

// Keeps the reference value and the division and moves the visible window. Reference 50 and
// division 10 show 0 to 100 at position 5, and 30 to 130 at position 2.
void CTrace::SetRefPosition(int position)
{
    // Both are read before m_RefPosition changes, because GetScaleRef calculates with it.
    const double ref = GetScaleRef();
    const double div = GetScaleDiv();
    m_RefPosition = std::clamp(position, 0, 10);
    SetScaleMinMax(ref - m_RefPosition * div, ref + (10 - m_RefPosition) * div);
}

void CTrace::SetDelayedScale(double ref, double div)
{
    m_DelayedScale = {ref, div};
}

// The common end of the vertical scale setters. A cstSmith trace has no such scale, so the call
// leaves it untouched.
void CTrace::SetScaleMinMax(double min, double max)
{
    const ECoorSystemType cst = m_CoorSystemType;
    if (cst != cstLinear && cst != cstLogarithmic && cst != cstDigital && cst != cstPoints)
        return;
    if (!(max > min))
        PL_ASSERT_TEXT("MaxNew>MinNew");
    min = RoundTo(min, -9);
    max = RoundTo(max, -9);
    const double minDiv = GetMinScaleDiv();
    // A range that is reversed or narrower than ten of the finest divisions is rebuilt about its
    // centre. Limits 5 and 5 with a finest division of 0.01 become 4.95 and 5.05.
    if (!(max - min >= minDiv * 10)) {
        const double centre = (min + max) * 0.5;
        min = centre - 5 * minDiv;
        max = centre + 5 * minDiv;
    }
    m_MinScaleValue_Y = min;
    m_MaxScaleValue_Y = max;
    if (AxisModel* axis = OwnAxis(m_VertAxis)) {
        axis->Min = min;
        axis->Max = max;
    }
    if (!m_Active)
        SeriesChanged();
    if (m_Diagram) {
        m_Diagram->UpdateAxes(this, m_BindedAxis ? auBoundScale : auScale);
        m_Diagram->UpdateAxesOnMultiSelect();
    }
    Update();
}

double CTrace::GetStimulusStart()
{
    // After a zero-width range has been set this is the widened lower limit, not the value that
    // was passed in.
    return MinScaleValue_X;
}

double CTrace::GetStimulusStop()
{
    return MaxScaleValue_X;
}

bool CTrace::ZeroRange()
{
    return m_ZeroRange;
}

void CTrace::Optimal(double value, double& scaled, int& power)
{
    PLCore::CalcOptimalValue(value, scaled, power,
                             PLCore::GetUnitsString(GetQuantity(dvtStimulus)));
}

// Sets the horizontal range, the rounded start, stop and centre for display, and the positions of
// points already stored. Returns false if nothing changed. The channel must be assigned first, as
// its sweep direction and point count are read here.
bool CTrace::SetStimulusRange(double start, double stop)
{
    MeasurementInterface* m = Measurement();
    const bool reversed = m && m->HasReversedSweep();
    AxisModel* horiz = OwnAxis(m_HorizAxis);
    const bool inverted = horiz && horiz->Inverted;
    // In a zero range the stored limits are the widened ones, so the same value passed again
    // normally gets past this test.
    if (start == MinScaleValue_X && stop == MaxScaleValue_X && reversed == inverted)
        return false;
    const bool wasZero = m_ZeroRange;
    const double passedStart = start;
    const double passedStop = stop;
    MinScaleValue_X = start;
    MaxScaleValue_X = stop;
    m_ZeroRange = start == stop;
    // For a reversed sweep the displayed start and stop change places, while the axis limits keep
    // their order and the axis is marked as inverted.
    Optimal(reversed ? stop : start, m_OptimalStart, m_OptimalStartPower);
    Optimal(reversed ? start : stop, m_OptimalStop, m_OptimalStopPower);
    Optimal(start + (stop - start) * 0.5, m_OptimalCenter, m_OptimalCenterPower);
    if (m_ZeroRange) {
        // An axis needs some width to map values to pixels. With a start of 3e9 and a power of 9
        // the width is 10, so the axis runs from 3e9 - 5 to 3e9 + 5.
        m_ZeroSpanWidth = std::pow(10.0, m_OptimalStartPower) * 1e-8;
        MinScaleValue_X -= m_ZeroSpanWidth * 0.5;
        MaxScaleValue_X += m_ZeroSpanWidth * 0.5;
        const int points = m ? m->GetPointsCount() : 0;
        // A single point needs no step, and the test avoids a division by zero.
        m_ZeroSpanStep = points > 1 ? m_ZeroSpanWidth / (points - 1) : 0.0;
    }
    if (horiz) {
        horiz->Min = MinScaleValue_X;
        horiz->Max = MaxScaleValue_X;
        horiz->Inverted = reversed;
    }
    SeriesData& s = *m_Series;
    if (m_CoorSystemType == cstLogarithmic) {
        if (s.Kind != ESeriesKind::Log)
            PL_ASSERT_TEXT("LogSeries != NULL");
        else
            s.LogGridValues = LogGridValues(passedStart, passedStop);
    }
    if (m_CoorSystemType == cstLinear || m_CoorSystemType == cstLogarithmic ||
        m_CoorSystemType == cstSmith) {
        // A cstSmith series keeps its stimuli in an array of their own, as X holds the response
        // there.
        std::vector<double>& xs = m_CoorSystemType == cstSmith ? s.Stimuli : s.X;
        if (!xs.empty() && !(MaxScaleValue_X > MinScaleValue_X))
            PL_ASSERT_TEXT("MaxScaleValue_X>MinScaleValue_X");
        if (m_ZeroSpanData) {
            for (std::size_t i = 0; i < xs.size(); ++i) {
                // Leaving a zero range puts each point back on the single real stimulus; entering
                // one applies the same offsets as ZeroSpanX. If the range was zero and stays so,
                // the points aren't shifted a second time.
                if (wasZero && !m_ZeroRange)
                    xs[i] = m_ZeroSpanValue;
                else if (!wasZero && m_ZeroRange)
                    xs[i] += -m_ZeroSpanWidth * 0.5 + static_cast<double>(i) * m_ZeroSpanStep;
            }
        }
    }
    SeriesChanged();
    if (m_Diagram) {
        m_Diagram->RepaintChart();
        m_Diagram->UpdateAxes(this, auStimulus);
    }
    return true;
}

// Follows the channel's sweep unless the trace has its own horizontal axis. It also switches to
// the digital readout when the sweep has a single point, and back when more points are present.
void CTrace::UpdateMeasurementParameters()
{
    MeasurementInterface* m = Measurement();
    if (m_OwnHorizAxis || !m)
        return;
    SetStimulusRange(m->GetStimulusStart(), m->GetStimulusStop());
    if (m->GetPointsCount() == 1 && Count() > 0 && m_CoorSystemType != cstDigital) {
        SetCoorSystemType(cstDigital);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    } else if (Count() > 1 && m_CoorSystemType == cstDigital) {
        const auto saved = static_cast<ECoorSystemType>(m_SavedCoorSystemType);
        // The saved type has to be cleared first: SetCoorSystemType refuses to leave cstDigital
        // while one is stored.
        m_SavedCoorSystemType = kNoSavedCoorSystem;
        SetCoorSystemType(saved);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    }
}

void CTrace::UpdateDisplayParameters()
{
    MeasurementInterface* m = Measurement();
    if (m_OwnHorizAxis || !m)
        return;
    SetStimulusRange(m->GetDisplayStimStart(), m->GetDisplayStimStop());
}

bool CTrace::GetOwnHorizAxis()
{
    return m_OwnHorizAxis;
}

// Remembers the range and quantity in force when the flag was set, so a repeated call with nothing
// changed ends at once.
void CTrace::SetOwnHorizAxis(bool own)
{
    if (own == m_OwnHorizAxis && GetStimulusStart() == m_OwnAxisStart &&
        GetStimulusStop() == m_OwnAxisStop && m_OwnAxisQuantity == GetQuantity(dvtStimulus))
        return;
    m_OwnHorizAxis = own;
    m_OwnAxisStart = GetStimulusStart();
    m_OwnAxisStop = GetStimulusStop();
    m_OwnAxisQuantity = GetQuantity(dvtStimulus);
    Optimal(m_OwnAxisStart, m_OptimalStart, m_OptimalStartPower);
    Optimal(m_OwnAxisStop, m_OptimalStop, m_OptimalStopPower);
    Optimal(m_OwnAxisStart + (m_OwnAxisStop - m_OwnAxisStart) * 0.5, m_OptimalCenter,
            m_OptimalCenterPower);
    // This returns straight away when the trace now has its own axis. When the flag was cleared,
    // it brings back the channel's display range.
    UpdateDisplayParameters();
    if (own && m_Diagram)
        m_Diagram->ShowMeasurementBar(false);
}

// Hands out the values last worked out by SetStimulusRange or SetOwnHorizAxis; nothing is
// calculated here.
void CTrace::GetOptimalRange(double& start, double& stop, double& centre, int& startPower,
                             int& stopPower, int& centrePower) const
{
    start = m_OptimalStart;
    stop = m_OptimalStop;
    centre = m_OptimalCenter;
    startPower = m_OptimalStartPower;
    stopPower = m_OptimalStopPower;
    centrePower = m_OptimalCenterPower;
}

void CTrace::GetOptimalStart(double& value, int& power) const
{
    value = m_OptimalStart;
    power = m_OptimalStartPower;
}

void CTrace::GetOptimalStop(double& value, int& power) const
{
    value = m_OptimalStop;
    power = m_OptimalStopPower;
}

void CTrace::SetAutoScale()
{
    if (m_CoorSystemType == cstSmith || Count() == 0 || !GetVisible())
        return;
    const double minimum = GetMinimum();
    if (IsFixedRef()) {
        const double ref = GetScaleRef();
        // A minimum at or above the reference ends the call, and so does the NaN that GetMinimum
        // gives when each point is null.
        if (!(ref > minimum))
            return;
        double div = std::max((ref - minimum) * 0.1, GetMinScaleDiv());
        // Rounds the division up to a whole multiple of its decade. Reference 50 and minimum -173
        // need 22.3 per division; the decade is 10, so the result is 30. Because of trunc, 0.35
        // has the decade 1 and becomes 1.
        const double decade = std::pow(10.0, std::trunc(std::log10(div)));
        div = std::ceil(div / decade) * decade;
        SetScaleDiv(div);
    } else {
        double ref = 50.0;
        double div = 1.0;
        AutoScale(minimum, GetMaximum(), ref, div, GetMinScaleDiv());
        // The reference from AutoScale is treated as the middle of the scale and moved to the
        // trace's own position. With 50, division 10 and position 8 it becomes 80, which still
        // shows 0 to 100.
        SetScale(ref + (GetRefPosition() - 5) * div, div);
    }
    Update();
    if (m_Diagram)
        m_Diagram->UpdateAxesOnMultiSelect();
}

// ---------------------------------------------------------------- axes and pixels

void CTrace::BindTrace(EBindedAxis axis, bool bind)
{
    m_BindedAxis = axis != baLeft;
    // A bound trace is drawn against the chart's shared left or right axis. Its own axis stays in
    // the chart, so unbinding only has to point the series back to it.
    if (bind)
        m_Series->VertAxis = axis == baLeft ? kLeftAxis : kRightAxis;
    else
        m_Series->VertAxis = m_VertAxis;
    SeriesChanged();
    if (m_Diagram)
        m_Diagram->UpdateAxes(this, axis != baLeft ? auBoundScale : auScale);
}

// Gives the axis the series is really drawn against, which may be a shared one, unlike OwnAxis.
const AxisModel* CTrace::SeriesAxis(bool horizontal) const
{
    ChartModel* chart = m_Diagram ? m_Diagram->GetChartModel() : m_AxesChart;
    if (!chart)
        return nullptr;
    return chart->Axis(horizontal ? m_Series->HorizAxis : m_Series->VertAxis);
}

bool CTrace::PlotRect(TRect& rect) const
{
    IPlotGeometry* geometry = m_Diagram ? m_Diagram->GetPlotGeometry() : nullptr;
    if (!geometry)
        return false;
    rect = geometry->GetPlotRect();
    return true;
}

int CTrace::CalcPosValue(EDataValueType kind, double value)
{
    // Only stimulus and response have an axis. Other kinds give -1, while a missing axis or plot
    // area gives kNoPixel.
    if (kind != dvtStimulus && kind != dvtResponse)
        return -1;
    const AxisModel* axis = SeriesAxis(kind == dvtStimulus);
    TRect rect;
    if (!axis || !PlotRect(rect))
        return AxisMapping::kNoPixel;
    return AxisMapping(*axis, rect).ValueToPixel(value);
}

TPoint CTrace::CalcPosValue(unsigned index)
{
    if (index >= SrcSize())
        PL_ASSERT_TEXT("(int)AValueIndex<SrcSize()");
    if (index >= Count())
        return {};
    switch (m_CoorSystemType) {
    case cstLinear:
    case cstLogarithmic:
        // The stimulus is read raw so that the points of a zero range land on their spread
        // positions and not on one pixel.
        return {CalcPosValue(dvtStimulus, Value(dvtStimulus, index, true)),
                CalcPosValue(dvtResponse, Value(dvtResponse, index, false))};
    case cstSmith: {
        TRect rect;
        if (!PlotRect(rect))
            return {};
        // These points are placed inside the circle that fits the plot area, without using the
        // axes.
        return GetPointAtValue(*m_Series, SmithCircle::CalcCircleRect(rect, m_Series->Circled),
                               index);
    }
    case cstPoints:
        // For cstPoints the response runs along the horizontal axis and the extra response along
        // the vertical one.
        return {CalcPosValue(dvtStimulus, Value(dvtResponse, index, false)),
                CalcPosValue(dvtResponse, Value(dvtExtraResponse, index, false))};
    default:
        return {};
    }
}

bool CTrace::PixelAxis(bool horizontal, TRect& rect, const AxisModel*& axis) const
{
    axis = SeriesAxis(horizontal);
    if (!axis || !PlotRect(rect))
        return false;
    // The callers divide by the width or the height, so an empty plot area is refused here.
    if (rect.Width() == 0 || rect.Height() == 0) {
        PL_ASSERT_TEXT("ChartRect.Width()!=0 && ChartRect.Height()!=0");
        return false;
    }
    return true;
}

double CTrace::CalcValueXPos(int pixel)
{
    TRect rect;
    const AxisModel* axis = nullptr;
    if (!PixelAxis(true, rect, axis))
        return kNaN;
    const double value = AxisMapping(*axis, rect).PixelToValue(pixel);
    // The first and last pixel keep the unrounded value, so rounding can't move the ends of the
    // range.
    if (pixel == rect.left || pixel == rect.right - 1)
        return value;
    int power;
    // A logarithmic axis keeps three significant digits, but nothing finer than 0.001: 12345
    // becomes 12300. A linear axis rounds to the decade of one pixel: a span of 1000 over 400
    // pixels is 2.5 per pixel, so values are rounded to whole numbers.
    if (m_CoorSystemType == cstLogarithmic)
        power = std::max(FloorLog10(value) - 2, -3);
    else
        power = FloorLog10(std::fabs(MaxScaleValue_X - MinScaleValue_X) / rect.Width());
    return RoundTo(value, power);
}

double CTrace::CalcValueYPos(int pixel)
{
    TRect rect;
    const AxisModel* axis = nullptr;
    if (!PixelAxis(false, rect, axis))
        return kNaN;
    // A span of 100 over 400 pixels is 0.25 per pixel, which gives the power -1 and so one
    // decimal.
    const int power = FloorLog10((m_MaxScaleValue_Y - m_MinScaleValue_Y) / rect.Height());
    return RoundTo(AxisMapping(*axis, rect).PixelToValue(pixel), power);
}

// ---------------------------------------------------------------- appearance

void CTrace::SeriesChanged()
{
    // Reports a change to the chart model only; Update is what informs the diagram about the
    // trace.
    if (m_Diagram)
        m_Diagram->GetChartModel()->Changed();
}

TColor CTrace::GetColor()
{
    return m_Series->Pen.Color;
}

void CTrace::SetColor(TColor color)
{
    m_Series->Pen.Color = color;
    SeriesChanged();
    if (m_Diagram)
        m_Diagram->UpdateBindedAxesColor(this);
    Update();
}

// Point size and line width are separate fields, so each one survives a switch to the other
// display.
int CTrace::GetLineWidth()
{
    switch (m_CoorSystemType) {
    case cstLinear:
    case cstLogarithmic:
    case cstSmith:
        return m_LineWidth;
    case cstPoints:
        return m_PointSize;
    default:
        return 1;
    }
}

void CTrace::SetLineWidth(int width)
{
    // The fast-line choice may replace the series: it is taken first.
    if (m_CoorSystemType == cstLinear)
        TryFastLine(width, GetLineStyle());
    SeriesData& s = *m_Series;
    switch (m_CoorSystemType) {
    case cstLinear:
        if (s.Kind == ESeriesKind::Line || s.Kind == ESeriesKind::FastLine)
            s.Pen.Width = width;
        m_LineWidth = width;
        break;
    case cstLogarithmic:
        if (s.Kind == ESeriesKind::Log)
            s.Pen.Width = width;
        m_LineWidth = width;
        break;
    case cstSmith:
        if (s.Kind == ESeriesKind::Smith)
            s.Pen.Width = width;
        m_LineWidth = width;
        break;
    case cstPoints:
        if (s.Kind == ESeriesKind::Points) {
            s.Pen.Width = width;
            m_PointSize = width;
        }
        break;
    default:
        return;
    }
    SeriesChanged();
}

// A style counts only while the series kind matches the coordinate type; otherwise the answer is
// solid.
TPenStyle CTrace::GetLineStyle()
{
    if (IsFastLine())
        return psSolid;
    const ESeriesKind kind = m_Series->Kind;
    const bool ofThatClass = (m_CoorSystemType == cstLinear && kind == ESeriesKind::Line) ||
                             (m_CoorSystemType == cstLogarithmic && kind == ESeriesKind::Log) ||
                             (m_CoorSystemType == cstSmith && kind == ESeriesKind::Smith);
    return ofThatClass ? m_Series->Pen.Style : psSolid;
}

void CTrace::SetLineStyle(TPenStyle style)
{
    if (m_CoorSystemType == cstLinear)
        TryFastLine(GetLineWidth(), style);
    // The reference is taken after TryFastLine, which may have destroyed the previous series
    // object.
    SeriesData& s = *m_Series;
    switch (m_CoorSystemType) {
    case cstLinear:
        s.Pen.Style = style;
        break;
    case cstLogarithmic:
        if (s.Kind == ESeriesKind::Log)
            s.Pen.Style = style;
        break;
    case cstSmith:
        if (s.Kind == ESeriesKind::Smith)
            s.Pen.Style = style;
        break;
    default:
        return;
    }
    SeriesChanged();
}

bool CTrace::GetVisible()
{
    return m_Series->Visible;
}

void CTrace::SetVisible(bool visible)
{
    if (visible == m_Series->Visible)
        return;
    m_Series->Visible = visible;
    SeriesChanged();
    Update();
    if (m_Diagram) {
        m_Diagram->ShowChartFrame(visible);
        m_Diagram->UpdateAxesOnMultiSelect();
        m_Diagram->SetActiveMeasurements();
    }
}

void CTrace::Activate()
{
    // The diagram is told only when the state really changes; Deactivate doesn't notify it at all.
    if (m_Active)
        return;
    m_Active = true;
    if (m_Diagram)
        m_Diagram->UpdateAxes(this, auActivate);
}

void CTrace::Deactivate()
{
    m_Active = false;
}

bool CTrace::IsActive()
{
    return m_Active;
}

void CTrace::Repaint()
{
    SeriesChanged();
}

void CTrace::Update()
{
    // Assign sets this flag so that its many setters lead to one notification at the end. Other
    // calls to the diagram, such as UpdateAxes, aren't held back.
    if (m_UpdateBlocked)
        return;
    if (m_Diagram)
        m_Diagram->UpdateTrace(this);
}

// ---------------------------------------------------------------- series kinds

bool CTrace::IsFastLine() const
{
    return m_Series->Kind == ESeriesKind::FastLine;
}

// Builds a new series of the given kind with the old appearance and puts it in the place of the
// old one. The new series uses the trace's own axes, so a binding to a shared axis has to be set
// again by the caller.
void CTrace::ReplaceSeries(ESeriesKind kind)
{
    auto series = std::make_unique<SeriesData>();
    series->Kind = kind;
    series->CopyAppearance(*m_Series);
    series->HorizAxis = m_HorizAxis;
    series->VertAxis = m_VertAxis;
    const auto lineKind = [](ESeriesKind k) {
        return k == ESeriesKind::FastLine || k == ESeriesKind::Line || k == ESeriesKind::Log;
    };
    // The line kinds share one layout, stimulus in X and response in Y, so their points can be
    // copied. For other changes the new series starts empty.
    if (lineKind(kind) && lineKind(m_Series->Kind)) {
        series->X = m_Series->X;
        series->Y = m_Series->Y;
        series->Z = m_Series->Z;
        series->Null = m_Series->Null;
    }
    // The chart swaps its pointer while both objects are alive; the assignment below destroys the
    // old one.
    if (m_Diagram)
        m_Diagram->GetChartModel()->ReplaceSeries(m_Series.get(), series.get());
    m_Series = std::move(series);
}

void CTrace::SetFastLine(bool fast)
{
    if (fast == IsFastLine() || m_CoorSystemType != cstLinear)
        return;
    ReplaceSeries(fast ? ESeriesKind::FastLine : ESeriesKind::Line);
    // ReplaceSeries has put the series back on the trace's own vertical axis, so a trace bound to
    // the left or right strip is attached to it again.
    if (m_Diagram && m_Diagram->BoundStripTrace(baLeft) == this)
        m_Series->VertAxis = kLeftAxis;
    else if (m_Diagram && m_Diagram->BoundStripTrace(baRight) == this)
        m_Series->VertAxis = kRightAxis;
}

void CTrace::TryFastLine(int width, TPenStyle style)
{
    // The fast kind is used for solid lines of width 1; any other width or style needs the
    // ordinary line kind.
    if (m_CoorSystemType == cstLinear)
        SetFastLine(style == psSolid && width == 1);
}

ECoorSystemType CTrace::GetCoorSystemType()
{
    return m_CoorSystemType;
}

// Points survive only a switch between cstLinear and cstLogarithmic; after any other change they
// have to be added again. An unknown type gives false.
bool CTrace::SetCoorSystemType(ECoorSystemType type)
{
    if (type == m_CoorSystemType)
        return true;
    // While the digital readout has a type to return to, the request is answered with true but not
    // carried out. UpdateMeasurementParameters clears the saved type before it switches back.
    if (m_CoorSystemType == cstDigital && m_SavedCoorSystemType != kNoSavedCoorSystem)
        return true;
    AxisModel* horiz = OwnAxis(m_HorizAxis);
    switch (type) {
    case cstLinear:
    case cstLogarithmic: {
        // Read before the series is replaced, because GetLineStyle answers solid once kind and
        // coordinate type no longer match.
        const TPenStyle style = GetLineStyle();
        ReplaceSeries(type == cstLogarithmic ? ESeriesKind::Log : ESeriesKind::Line);
        if (type == cstLogarithmic && m_Diagram)
            m_Diagram->ShowMeasurementBar(false);
        m_CoorSystemType = type;
        if (horiz)
            horiz->Logarithmic = type == cstLogarithmic;
        m_Series->Pen.Style = style;
        // Comes after m_CoorSystemType is set, since SetLineWidth chooses its branch by that type.
        SetLineWidth(m_LineWidth);
        if (m_Diagram) {
            m_Diagram->ShowChartFrame(true);
            m_Diagram->UpdateAxes(this, auStimulus);
        }
        if (type == cstLogarithmic) {
            if (MeasurementInterface* m = Measurement())
                m_Series->LogGridValues =
                    LogGridValues(m->GetStimulusStart(), m->GetStimulusStop());
        } else {
            TryFastLine(GetLineWidth(), GetLineStyle());
        }
        break;
    }
    case cstSmith: {
        const TPenStyle style = GetLineStyle();
        ReplaceSeries(ESeriesKind::Smith);
        m_CoorSystemType = type;
        if (horiz)
            horiz->Logarithmic = false;
        m_Series->Pen.Style = style;
        SetLineWidth(m_LineWidth);
        if (m_Diagram)
            m_Diagram->ShowChartFrame(false);
        break;
    }
    case cstDigital:
        // Remembered so that the trace can return to this type once the sweep has more than one
        // point again.
        m_SavedCoorSystemType = m_CoorSystemType;
        ReplaceSeries(ESeriesKind::Digit);
        m_CoorSystemType = type;
        if (m_Diagram)
            m_Diagram->ShowChartFrame(false);
        break;
    case cstPoints:
        m_SavedCoorSystemType = m_CoorSystemType;
        ReplaceSeries(ESeriesKind::Points);
        m_Series->Pen.Style = psSolid;
        m_CoorSystemType = type;
        SetLineWidth(m_PointSize);
        if (m_Diagram)
            m_Diagram->ShowChartFrame(true);
        break;
    default:
        return false;
    }
    if (horiz && type != cstLinear && type != cstLogarithmic)
        horiz->Logarithmic = false;
    SeriesChanged();
    return true;
}

// ---------------------------------------------------------------- channel and diagram

MeasurementInterface* CTrace::Measurement()
{
    // The trace works with the first measurement in its list, or with null if the list is empty.
    return GetMeasurementCount() ? GetMeasurement(0) : nullptr;
}

void CTrace::AssignMeasurement(MeasurementInterface* measurement)
{
    SetMeasurement(measurement);
}

// Moves the trace to another channel and drops its points. The present channel again is a no-op;
// null or an object that isn't a CMeasurement asserts and leaves the trace unchanged.
void CTrace::SetMeasurement(MeasurementInterface* measurement)
{
    if (measurement == Measurement())
        return;
    auto* channel = dynamic_cast<CMeasurement*>(measurement);
    if (!channel) {
        PL_ASSERT_TEXT("pMeasurement!=NULL");
        return;
    }
    ClearValues();
    m_FullSweepOffset = -1;
    // A logarithmic display is kept only for a channel whose response is in dBc/Hz; for others the
    // trace goes back to linear.
    if (m_CoorSystemType == cstLogarithmic && channel->GetResponseQuantity() != "dBc/Hz") {
        SetCoorSystemType(cstLinear);
        if (m_Diagram)
            m_Diagram->ShowMeasurementBar(true);
    }
    // The old channel leaves first, so that the new one becomes entry 0, the one Measurement
    // returns.
    if (CMeasurement* old = GetMeasurementCount() ? GetMeasurement(0) : nullptr)
        RemoveMeasurement(old);
    AddMeasurement(channel);
    // Runs after AddMeasurement, because SetStimulusRange asks Measurement for the sweep direction
    // and the point count.
    if (!m_OwnHorizAxis)
        SetStimulusRange(channel->GetStimulusStart(), channel->GetStimulusStop());
    if (m_Diagram) {
        m_Diagram->UpdateAxes(this, auActivate);
        m_Diagram->SetActiveMeasurements();
        m_Diagram->SetUsedMeasurements();
    }
    Update();
}

DiagramInterface* CTrace::GetDiagram()
{
    return m_Diagram ? m_Diagram->AsDiagram() : nullptr;
}

// Range or point count changes, and mpAll, reread the sweep; a display range change updates just
// the axis range. Other changes are ignored here.
void CTrace::CallbackChanged(CMeasurement* measurement, EMeasureParam what)
{
    if (what == mpParameter && measurement) {
        const std::string last = measurement->GetLastParameter();
        if (last == "FrequencyCounter" || last == "PhaseNoiseCarrier")
            return;
    }
    if (what == mpAll || what == mpStimulusRange || what == mpPointsCount)
        UpdateMeasurementParameters();
    else if (what == mpDisplayRange)
        UpdateDisplayParameters();
}

// ---------------------------------------------------------------- filters, menus, copies

std::string CTrace::GetStringInfo(int kind)
{
    // There are no status lines to pass at this level, so the text is empty for each kind.
    return ComposeStringInfo(kind, {});
}

unsigned CTrace::GetFilterCount()
{
    // This class has no filters, so the count is 0 and both GetFilter lookups return null.
    return 0;
}

CFilter* CTrace::GetFilter(unsigned)
{
    return nullptr;
}

CFilter* CTrace::GetFilter(const char*)
{
    return nullptr;
}

void CTrace::FilterParametersUpdated(bool) {}

int CTrace::SaveDataToFile(const char*)
{
    return -1;
}

Platform::IDispatch* CTrace::GetAutomationInterface()
{
    return nullptr;
}

void CTrace::PrepareMenu(IMenuBuilder& menu)
{
    // The page list is built once and then reused, so pages added to the diagram later don't
    // appear while the list isn't empty. The pointers are plain ones, so the pages must outlive
    // their use here.
    if (m_MenuPages.empty() && m_Diagram) {
        // Page types are compared with the translated word, so they have to be in the same
        // language.
        const std::string traceType = Platform::Translate(DIAGRAMKIT_DOMAIN, "Трасса");
        std::vector<ITraceMenuPage*> pages;
        for (int i = 0; i < m_Diagram->GetMenuPageCount(); ++i) {
            ITraceMenuPage* page = m_Diagram->GetMenuPage(i);
            if (page && page->GetType() == traceType)
                pages.push_back(page);
        }
        static const char* const kOrder[] = {
            "Scale",    "Main",        "Display format", "Averaging",    "Phase delay",
            "Gating",   "Time domain", "Smoothing",      "Accumulation", "Trend",
            "Limiting", "Statistics",  "Phase noise",    "Static trace"};
        for (const char* name : kOrder) {
            const auto it = std::find_if(pages.begin(), pages.end(), [name](ITraceMenuPage* p) {
                return p->GetName() == name;
            });
            // A page found by name moves to the menu list and leaves the pool, so it can't appear
            // twice. Whatever remains is added at the end in the diagram's order.
            if (it != pages.end()) {
                m_MenuPages.push_back(*it);
                pages.erase(it);
            }
        }
        m_MenuPages.insert(m_MenuPages.end(), pages.begin(), pages.end());
    }
    for (ITraceMenuPage* page : m_MenuPages)
        page->PrepareMenu(menu);
}

// Copies name, colour, channel, scale and line look. The coordinate type and the points aren't
// copied, and the trace's own points are lost if the channel changes.
void CTrace::Assign(CTrace* source)
{
    if (!source)
        return;
    m_UpdateBlocked = true;
    SetName(source->GetName());
    SetColor(source->GetColor());
    if (MeasurementInterface* m = source->Measurement())
        SetMeasurement(m);
    // The channel is set before this because the finest division depends on its quantity.
    // SetRefPosition follows and keeps the reference and division just set.
    SetScale(source->GetScaleRef(), source->GetScaleDiv());
    SetRefPosition(source->GetRefPosition());
    SetLineWidth(source->GetLineWidth());
    SetLineStyle(source->GetLineStyle());
    m_UpdateBlocked = false;
    Update();
}

// ---------------------------------------------------------------- XML

int CTrace::Serialize(PLCore::CXmlNode element, const char*)
{
    // Writes the look and the vertical scale; the points, the channel and the coordinate type
    // aren't written here.
    PLCore::AddAttribute(element, "name", GetName().c_str());
    PLCore::AddAttribute(element, "type", GetTraceType().c_str());
    PLCore::CXmlNode line = PLCore::AddElement(element, "line_parameters");
    PLCore::AddAttribute(line, "visible", GetVisible());
    PLCore::AddAttribute(line, "color", static_cast<int>(GetColor()));
    PLCore::AddAttribute(line, "width", GetLineWidth());
    PLCore::AddAttribute(line, "style", static_cast<int>(GetLineStyle()));
    PLCore::CXmlNode scaling = PLCore::AddElement(element, "scaling");
    PLCore::AddAttribute(scaling, "ref_level", GetScaleRef());
    PLCore::AddAttribute(scaling, "scale", GetScaleDiv());
    PLCore::AddAttribute(scaling, "ref_position", GetRefPosition());
    return 0;
}

// Reads back the line look and the scale, with a default for each missing value. The present
// points are dropped, and name and type aren't read here.
int CTrace::Deserialize(PLCore::CXmlNode element, const char*)
{
    ClearValues();
    const bool visible = PLCore::GetNodeBoolValue(element, "line_parameters/@visible", true);
    // Whole numbers are read as double and then limited, so a value too large for an int ends at
    // the limit and NaN gives the default.
    const int color =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "line_parameters/@color", 255), 255);
    const int width =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "line_parameters/@width", 1), 1);
    const int style =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "line_parameters/@style", 0), 0);
    SetVisible(visible);
    SetColor(static_cast<TColor>(color));
    SetLineWidth(width);
    // A style the chart does not know is drawn solid.
    SetLineStyle(style >= psSolid && style <= psClear ? static_cast<TPenStyle>(style) : psSolid);
    double ref = PLCore::GetNodeDoubleValue(element, "scaling/@ref_level", 50.0);
    double div = PLCore::GetNodeDoubleValue(element, "scaling/@scale", 1.0);
    // "NaN" and "INF" are numbers to the reader, not to a scale.
    if (!std::isfinite(ref))
        ref = 50.0;
    if (!std::isfinite(div))
        div = 1.0;
    const int position =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "scaling/@ref_position", 5), 5);
    // The scale goes first and the position second: SetRefPosition keeps reference and division,
    // and limits the position to 0 to 10.
    SetScale(ref, div);
    SetRefPosition(position);
    FilterParametersUpdated(false);
    return 0;
}

} // namespace DiagramKit
