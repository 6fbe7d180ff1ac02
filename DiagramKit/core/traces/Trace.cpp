/*
 * Implements one trace of a diagram: the drawn series, the source points behind it, its own pair
 * of axes, its quantities and its link to a measurement. The coordinate system type decides where
 * a point's x, y and z go in the series, and AppendPoint, StorePoint and Value must agree on that
 * layout. AppendPoint, AppendNull and StorePoint leave the call of SeriesChanged to their callers,
 * so that several points can share one notification. Update is the wider refresh: filters first,
 * then the diagram. ExSetDiagram attaches the trace to a host, and the destructor undoes that
 * link.
 */
#include "DiagramKit/Trace.h"

#include <atomic>

#include "traces/TraceHelpers.h"

namespace DiagramKit {

namespace {

// Whether any flag is set: a word at a time where the library's bit vector lets its words be
// read (libstdc++), else flag by flag.
bool AnyNull(const std::vector<bool>& null)
{
#if defined(__GLIBCXX__)
    const std::size_t n = null.size();
    if (n == 0)
        return false;
    // The iterator's word pointer gives direct access to the packed flags: flag i is bit i % kBits
    // of word i / kBits.
    const std::_Bit_type* words = null.begin()._M_p;
    constexpr std::size_t kBits = sizeof(std::_Bit_type) * 8;
    for (std::size_t i = 0; i < n / kBits; ++i)
        if (words[i])
            return true;
    // The last word may be only partly used, and its remaining bits are not flags, so they are
    // masked off. With 70 flags and 64-bit words, rest is 6 and the mask is 0x3F.
    const std::size_t rest = n % kBits;
    return rest != 0 && (words[n / kBits] & ((std::_Bit_type(1) << rest) - 1)) != 0;
#else
    return std::find(null.begin(), null.end(), true) != null.end();
#endif
}

} // namespace

// Kind 0 joins the lines named "QUANTITY" and kind 1 joins the others, skipping empty texts. Any
// other kind gives an empty string.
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
    // The host is used here for axes and filters only; ExSetDiagram is what adds the series and
    // the trace to it.
    CreateAxes(diagram);
    m_FilterFactory = diagram ? diagram->GetFilterFactory() : nullptr;
    if (!m_FilterFactory)
        return;
    // A filter that fails to load with a standard exception is reported instead of ending the
    // construction, so the trace still comes into being.
    try {
        LoadFilters(diagram->GetDiagramString("IncludedFilters"));
    } catch (const std::exception& e) {
        ShowError("DiagramKit exception", e.what());
    }
}

CTrace::~CTrace()
{
    ReleaseAutomation(m_Automation);
    // Filters go while the series and the diagram link still exist. The chart model works with a
    // raw pointer to the series, so the series is taken out of it before m_Series is freed, and
    // the axes the series refers to are released last.
    DestroyFilters();
    if (m_Diagram) {
        m_Diagram->RemoveTrace(this);
        m_Diagram->SetUsedMeasurements();
        m_Diagram->GetChartModel()->RemoveSeries(m_Series.get());
    }
    ReleaseAxes();
}

// Makes a fresh pair of axes in the host's chart and carries over the range, inversion and
// logarithmic flag of the old pair. Without a chart the present axes are kept.
void CTrace::CreateAxes(ITraceHost* diagram)
{
    ChartModel* chart = diagram ? diagram->GetChartModel() : nullptr;
    if (!chart)
        return;
    AxisId ids[2] = {kNoAxis, kNoAxis};
    const AxisId old[2] = {m_VertAxis, m_HorizAxis};
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the vertical axis and index 1 the horizontal one, in both arrays.
        ids[i] = chart->AddCustomAxis(i == 1);
        AxisModel& axis = *chart->Axis(ids[i]);
        axis.Automatic = false;
        axis.AxisPen.Style = psSolid;
        axis.Visible = false;
        if (const AxisModel* before = OwnAxis(old[i])) {
            axis.Min = before->Min;
            axis.Max = before->Max;
            axis.Inverted = before->Inverted;
            axis.Logarithmic = before->Logarithmic;
        }
    }
    // The old pair may be removed only now, because the loop above was still reading its settings.
    // It belongs to the chart remembered in m_AxesChart, which can differ from the new one.
    ReleaseAxes();
    m_AxesChart = chart;
    m_VertAxis = ids[0];
    m_HorizAxis = ids[1];
    if (m_Series) {
        m_Series->VertAxis = m_VertAxis;
        m_Series->HorizAxis = m_HorizAxis;
    }
}

void CTrace::ReleaseAxes()
{
    if (m_AxesChart) {
        m_AxesChart->RemoveCustomAxis(m_VertAxis);
        m_AxesChart->RemoveCustomAxis(m_HorizAxis);
    }
    m_AxesChart = nullptr;
    m_VertAxis = m_HorizAxis = kNoAxis;
}

AxisModel* CTrace::OwnAxis(AxisId id) const
{
    return m_AxesChart && id != kNoAxis ? m_AxesChart->Axis(id) : nullptr;
}

// Moves the trace to another host, or detaches it when given null. A trace that had a host keeps
// its measurement, scale and color. One without a host takes the first measurement and a unique
// color, and this includes a trace that was detached with null before.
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
    // m_Diagram is already set at this point, so the setters called below notify the new host. The
    // axes are made first because AddSeries hands over a series that refers to them.
    CreateAxes(diagram);
    diagram->GetChartModel()->AddSeries(m_Series.get());
    if (!previous)
        SetMeasurement(diagram->FirstMeasurement());
    diagram->AddTrace(this);
    diagram->SetUsedMeasurements();
    if (!previous) {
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
    if (name.empty())
        return;
    m_Series->Title = std::move(name);
    Update();
}

std::string CTrace::GetTraceType()
{
    return "?";
}

// The quantity is looked up in steps: the one set on the trace, then the source quantity, then the
// measurement's own. A stimulus without a measurement stays empty even if a source quantity is
// stored.
std::string CTrace::GetQuantity(EDataValueType kind)
{
    if (!ValidKind(kind)) {
        PL_ASSERT_TEXT("Invalid value type in arguments list");
        return {};
    }
    if (!m_Quantity[kind].empty())
        return m_Quantity[kind];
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
    // The extra response shares the response quantity of the measurement, as only the stimulus is
    // told apart here.
    if (m_SrcQuantity[kind].empty() && m)
        return kind == dvtStimulus ? m->GetStimulusQuantity() : m->GetResponseQuantity();
    return m_SrcQuantity[kind];
}

void CTrace::SetQuantity(EDataValueType kind, const char* quantity)
{
    const std::string q = quantity ? quantity : "";
    MeasurementInterface* m = Measurement();
    switch (kind) {
    case dvtStimulus:
        // Every block sets it: the units table is searched only for a new quantity.
        if (m_StimulusFractionKey != q) {
            m_FractionSize[0] = PLCore::GetUnitsFractionSize(q);
            m_StimulusFractionKey = q;
        }
        // A stimulus quantity equal to the measurement's own is stored as empty, so GetQuantity
        // keeps following the measurement if its quantity changes later. A memory trace stores the
        // text as given.
        m_Quantity[0] = !IsMemoryTrace() && m && q == m->GetStimulusQuantity() ? "" : q;
        break;
    case dvtResponse:
        // An empty response quantity means the measurement's own is in effect, so the fraction
        // size is taken from that one while the stored text stays empty.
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
    // Same rule as in SetQuantity: the measurement's own stimulus quantity is stored as empty,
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

// Reads back what AppendPoint stored. Linear and logarithmic series hold stimulus and response in
// X and Y. Smith and points series hold response and extra response there, with the stimulus kept
// in Stimuli or in the source points. A digital series shows a single reading, so index 0 is used
// and the extra response comes from DigitZ. Null points give NaN for every kind.
double CTrace::Value(EDataValueType kind, unsigned index, bool raw)
{
    if (index >= m_Series->Count()) {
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
            // In zero span the stored X values are spread only for drawing. Callers get the one
            // real stimulus unless they ask for the raw position.
            if (!raw && m_ZeroRange && m_ZeroSpanData)
                return m_ZeroSpanValue;
            return cst == cstSmith ? GetStimulusValue(s, index) : s.X[index];
        case cstDigital:
            return s.X[0];
        case cstPoints:
            // The series has no stimulus in this mode, so the index must also lie within the
            // source points, whose number is not tied to the series here.
            if (index >= m_SrcPoints.size()) {
                PL_ASSERT_TEXT("int(index)<SrcSize()");
                return kNaN;
            }
            return m_SrcPoints[index].x;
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

void CTrace::ClearValues()
{
    m_Series->Clear();
    SeriesChanged();
    if (m_Diagram)
        m_Diagram->RepaintChart();
    m_SrcPoints.clear();
}

// Keeps a copy of the last complete sweep for automation, so that later points do not disturb its
// readers. Repeated calls do nothing until the held state is reset.
void CTrace::HoldWholeSweep()
{
    if (!m_Automation || m_HeldSweep.held)
        return;
    // Set even when no complete sweep is at hand. WholeSweepValues then returns the held arrays as
    // they are, which are empty after a reset, rather than a partly filled sweep.
    m_HeldSweep.held = true;
    // A sweep counts as complete when its offset is known, -1 meaning none, and the number of
    // filled source points has reached their total.
    if (m_FullSweepOffset != -1 && SrcSize() > 0 && m_SrcFilled >= static_cast<int>(SrcSize())) {
        ShownValues(m_HeldSweep.x, m_HeldSweep.y);
        m_HeldSweep.source = m_SrcPoints;
    }
}

void CTrace::ShownValues(std::vector<double>& x, std::vector<double>& y)
{
    const unsigned n = Count();
    x.resize(n);
    y.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        x[i] = Value(dvtStimulus, i, false);
        y[i] = Value(dvtResponse, i, false);
    }
}

void CTrace::WholeSweepValues(std::vector<double>& x, std::vector<double>& y)
{
    // Once a sweep is held, its copy is returned even if it is empty; the live points are used
    // only while nothing is held.
    if (m_HeldSweep.held) {
        x = m_HeldSweep.x;
        y = m_HeldSweep.y;
    } else {
        ShownValues(x, y);
    }
}

std::vector<SDPoint> CTrace::WholeSweepSource()
{
    return m_HeldSweep.held ? m_HeldSweep.source : m_SrcPoints;
}

void CTrace::AddNull()
{
    AppendNull();
    SeriesChanged();
}

void CTrace::AppendNull()
{
    m_Series->Append(0.0, 0.0, 0.0, true);
    // Stimuli is indexed together with X and Y, so a null point needs an entry there too, or later
    // points would read a neighbour's stimulus.
    if (m_Series->Kind == ESeriesKind::Smith)
        m_Series->Stimuli.push_back(0.0);
    if (m_Series->Kind == ESeriesKind::Digit)
        m_Series->DigitZ = kNaN;
}

// Spreads points measured at one stimulus evenly over the drawn width, centred on it. With x 100,
// width 10 and step 2, index 0 lands at 95 and index 3 at 101. Outside zero span x passes
// unchanged.
double CTrace::ZeroSpanX(double x, int index) const
{
    return m_ZeroRange ? x - m_ZeroSpanWidth * 0.5 + index * m_ZeroSpanStep : x;
}

void CTrace::DigitTexts(double x, double y, double z)
{
    const std::string stimulusQuantity = GetQuantity(dvtStimulus);
    const std::string stimulusUnits = PLCore::GetUnitsString(stimulusQuantity);
    SeriesData& s = *m_Series;
    // A stimulus in decibels gets a fixed number of digits, while others go through the optimal
    // value formatting. A NaN extra response leaves the third text empty.
    s.DigitTexts[0] = stimulusQuantity.find("dB") != std::string::npos
                          ? FixedDigitText(x, stimulusUnits, GetFractionSize(dvtStimulus))
                          : PLCore::CalcOptimalValueString(x, stimulusUnits);
    const std::string responseQuantity = GetQuantity(dvtResponse);
    s.DigitTexts[1] =
        FixedDigitText(y, PLCore::GetUnitsString(responseQuantity), GetFractionSize(dvtResponse));
    s.DigitTexts[2] =
        std::isnan(z) ? std::string()
                      : FixedDigitText(z, PLCore::GetExtraUnitsString(responseQuantity),
                                       GetFractionSize(dvtExtraResponse));
    s.DigitZ = z;
}

void CTrace::AddPoint(double x, double y, double z)
{
    AppendPoint(x, y, z);
    SeriesChanged();
}

void CTrace::AppendPoint(double x, double y, double z)
{
    SeriesData& s = *m_Series;
    // Taken before the append, so it equals the index the new point will get, which ZeroSpanX
    // needs.
    const int count = static_cast<int>(s.Count());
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
}

void CTrace::SetPoint(int index, double x, double y, double z)
{
    if (StorePoint(index, x, y, z))
        SeriesChanged();
}

// Overwrites an existing point with the layout AppendPoint uses. Returns false if nothing was
// stored, and SetPoint then sends no notification.
bool CTrace::StorePoint(int index, double x, double y, double z)
{
    if (index < 0 || index >= static_cast<int>(m_Series->Count())) {
        PL_ASSERT_TEXT("index>=0 && index<Series->Count()");
        return false;
    }
    // A NaN response leaves the earlier point, and its null mark, as they were.
    if (std::isnan(y))
        return false;
    SeriesData& s = *m_Series;
    const auto i = static_cast<std::size_t>(index);
    switch (m_CoorSystemType) {
    case cstLinear:
    case cstLogarithmic:
        s.X[i] = ZeroSpanX(x, index);
        s.Y[i] = y;
        break;
    case cstSmith:
        // The type and the series are checked separately because the stimulus is written to
        // Stimuli, which must already reach this index.
        if (s.Kind != ESeriesKind::Smith || s.Stimuli.size() <= i) {
            PL_ASSERT_TEXT("SmithSeries!=NULL");
            return false;
        }
        s.Stimuli[i] = ZeroSpanX(x, index);
        s.X[i] = y;
        s.Y[i] = z;
        break;
    case cstDigital:
        DigitTexts(x, y, z);
        // The single reading lives in element 0, whatever index was passed.
        s.X[0] = x;
        s.Y[0] = y;
        break;
    case cstPoints:
        s.X[i] = y;
        s.Y[i] = z;
        break;
    }
    // A place reserved by AddNull becomes a visible point here.
    s.Null[i] = false;
    return true;
}

double CTrace::XValueMin()
{
    return Count() == 0 ? 0.0 : Value(dvtStimulus, 0, false);
}

double CTrace::XValueMax()
{
    return Count() == 0 ? 0.0 : Value(dvtStimulus, Count() - 1, false);
}

double CTrace::GetMaximum()
{
    double result = kNaN;
    // The negated comparison is true against the initial NaN, so the first valid point is always
    // taken. For 3, 5, 4 the result goes 3, 5 and stays 5. If there is no valid point it remains
    // NaN. GetMinimum works the same way.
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

// Gives the value at a stimulus that need not coincide with a point, from the source points or
// from the drawn ones. A stimulus outside the trace's range, or a trace without points, gives NaN.
double CTrace::ResponseByX(EDataValueType kind, double x, bool source, bool* interpolated)
{
    if (interpolated)
        *interpolated = false;
    const unsigned n = Count();
    if (n == 0)
        return kNaN;
    double start = kNaN;
    double stop = kNaN;
    // In zero span the points can all report the same stimulus, so the range is taken from the
    // trace settings.
    if (m_ZeroRange) {
        start = GetStimulusStart();
        stop = GetStimulusStop();
    } else {
        // Null points read as NaN, so the scan moves inwards from each end to the first usable
        // stimulus.
        for (unsigned i = 0; i < n && std::isnan(start); ++i)
            start = Value(dvtStimulus, i, false);
        for (unsigned i = n; i > 0 && std::isnan(stop); --i)
            stop = Value(dvtStimulus, i - 1, false);
        if (std::isnan(start) && std::isnan(stop)) {
            PL_ASSERT_TEXT("!IsNan(start) || !IsNan(stop)");
            return kNaN;
        }
    }
    // A sweep may run downwards, hence the minimum and maximum instead of a fixed order.
    if (x < std::min(start, stop) || x > std::max(start, stop))
        return kNaN;
    const auto v = [&](int i) {
        return source ? SrcValue(kind, static_cast<unsigned>(i))
                      : Value(kind, static_cast<unsigned>(i), false);
    };
    if (n == 1)
        return v(0);
    // One null point is enough to leave the neighbour search and use the scan that treats nulls as
    // gaps.
    if (AnyNull(m_Series->Null))
        return ResponseByXAroundNulls(x, v, interpolated);
    int a = -1;
    int b = -1;
    double w = kNaN;
    FindNeighbourPoints(this, x, &a, &b, &w);
    if (std::isnan(w) || a < 0 || b < 0)
        return kNaN;
    // The weight w belongs to point a and 1 - w to point b. With values 10 and 20 and w 0.25 the
    // result is 17.5, reported as interpolated. Weights 0, 1 and 0.5 are not reported as such.
    if (interpolated)
        *interpolated = !(w == 0 || w == 1 || w == 0.5);
    return v(a) * w + v(b) * (1 - w);
}

double CTrace::ResponseByXAroundNulls(double x, const std::function<double(int)>& value,
                                      bool* interpolated)
{
    // Null points are gaps: a valid point's own stimulus gives its value, a stimulus between
    // two neighbouring valid points their interpolation, one in a gap no value.
    const SeriesData& s = *m_Series;
    const int n = static_cast<int>(Count());
    // Raw stimuli are used so that the points of a zero span sweep keep distinct positions.
    const auto X = [this](int i) { return Value(dvtStimulus, static_cast<unsigned>(i), true); };
    // Exact hits are sought first, because a valid point standing alone between two nulls would
    // never form a pair in the second loop.
    for (int i = 0; i < n; ++i)
        if (!s.Null[static_cast<std::size_t>(i)] && X(i) == x)
            return value(i);
    for (int i = 0; i + 1 < n; ++i) {
        if (s.Null[static_cast<std::size_t>(i)] || s.Null[static_cast<std::size_t>(i) + 1])
            continue;
        const double xa = X(i);
        const double xb = X(i + 1);
        if (!(std::min(xa, xb) <= x && x <= std::max(xa, xb)))
            continue;
        // The nearer point weighs more: for xa 10, xb 20 and x 12, w is 0.8 for the left point and
        // 0.2 remains for the right. Equal stimuli would divide by zero, so both points then count
        // half.
        const double w = xa == xb ? 0.5 : (xb - x) / (xb - xa);
        if (interpolated)
            *interpolated = !(w == 0 || w == 1 || w == 0.5);
        return value(i) * w + value(i + 1) * (1 - w);
    }
    return kNaN;
}

// ---------------------------------------------------------------- appearance

std::uint64_t CTrace::NextSeriesRevision()
{
    // One counter serves all traces, so two series never share a revision number, even when a
    // series is replaced. It is atomic so that concurrent callers still get different numbers.
    static std::atomic<std::uint64_t> revisions{0};
    return ++revisions;
}

void CTrace::SeriesChanged()
{
    // The revision is renewed even without a diagram, so whoever compares revisions later still
    // notices the change.
    m_SeriesRevision = NextSeriesRevision();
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
        // The width is remembered even if the present series cannot show it, as SetCoorSystemType
        // applies it again to the next series.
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
        // Unlike the line width, the point size is changed only while a points series is in place.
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

TPenStyle CTrace::GetLineStyle()
{
    if (IsFastLine())
        return psSolid;
    const ESeriesKind kind = m_Series->Kind;
    // A pen style counts only if the series kind fits the coordinate system; in other cases the
    // trace reports a solid line.
    const bool ofThatClass = (m_CoorSystemType == cstLinear && kind == ESeriesKind::Line) ||
                             (m_CoorSystemType == cstLogarithmic && kind == ESeriesKind::Log) ||
                             (m_CoorSystemType == cstSmith && kind == ESeriesKind::Smith);
    return ofThatClass ? m_Series->Pen.Style : psSolid;
}

void CTrace::SetLineStyle(TPenStyle style)
{
    if (m_CoorSystemType == cstLinear)
        TryFastLine(GetLineWidth(), style);
    // Taken after TryFastLine, which may have replaced the series and freed the old one.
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
    // Setting the present state again sends no notifications to the filters or the diagram.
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
    // While updates are blocked, neither the filters nor the diagram hear of the change.
    if (m_UpdateBlocked)
        return;
    // The filters re-read the trace's settings (units, display) before it is redrawn.
    FiltersTraceChanged();
    if (m_Diagram)
        m_Diagram->UpdateTrace(this);
}

// ---------------------------------------------------------------- series kinds

bool CTrace::IsFastLine() const
{
    return m_Series->Kind == ESeriesKind::FastLine;
}

// Puts a new series of the given kind in place of the current one, keeping its appearance and the
// trace's own axes. References into the old series are invalid afterwards, so callers must fetch
// m_Series again.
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
    // The three line kinds share one meaning of X and Y, so their points carry over. Between other
    // kinds the columns differ, and the new series starts without points.
    if (lineKind(kind) && lineKind(m_Series->Kind)) {
        series->X = m_Series->X;
        series->Y = m_Series->Y;
        series->Z = m_Series->Z;
        series->Null = m_Series->Null;
    }
    // The chart model is switched to the new series while the old one still exists; the assignment
    // below frees the old one.
    if (m_Diagram)
        m_Diagram->GetChartModel()->ReplaceSeries(m_Series.get(), series.get());
    m_Series = std::move(series);
}

void CTrace::SetFastLine(bool fast)
{
    if (fast == IsFastLine() || m_CoorSystemType != cstLinear)
        return;
    ReplaceSeries(fast ? ESeriesKind::FastLine : ESeriesKind::Line);
    // ReplaceSeries has just assigned the trace's own vertical axis. A trace bound to the left or
    // right strip must be put back on that chart axis.
    if (m_Diagram && m_Diagram->BoundStripTrace(baLeft) == this)
        m_Series->VertAxis = kLeftAxis;
    else if (m_Diagram && m_Diagram->BoundStripTrace(baRight) == this)
        m_Series->VertAxis = kRightAxis;
}

void CTrace::TryFastLine(int width, TPenStyle style)
{
    // Only a solid line of width 1 qualifies as a fast line; any other pen needs the ordinary line
    // series.
    if (m_CoorSystemType == cstLinear)
        SetFastLine(style == psSolid && width == 1);
}

ECoorSystemType CTrace::GetCoorSystemType()
{
    return m_CoorSystemType;
}

// Switches the series kind, axis scaling and chart frame together. Returns false only for an
// unknown type; a request that is ignored still returns true.
bool CTrace::SetCoorSystemType(ECoorSystemType type)
{
    if (type == m_CoorSystemType)
        return true;
    // A digital trace that remembers its former type ignores requests for another one until that
    // memory is cleared.
    if (m_CoorSystemType == cstDigital && m_SavedCoorSystemType != kNoSavedCoorSystem)
        return true;
    AxisModel* horiz = OwnAxis(m_HorizAxis);
    switch (type) {
    case cstLinear:
    case cstLogarithmic: {
        // Read before the series and the type change, because GetLineStyle depends on both.
        const TPenStyle style = GetLineStyle();
        ReplaceSeries(type == cstLogarithmic ? ESeriesKind::Log : ESeriesKind::Line);
        if (type == cstLogarithmic && m_Diagram)
            m_Diagram->ShowMeasurementBar(false);
        m_CoorSystemType = type;
        if (horiz)
            horiz->Logarithmic = type == cstLogarithmic;
        // The style has to be in place before SetLineWidth, which on a linear trace uses it to
        // choose between fast and ordinary line. The type is already updated for the same reason,
        // since SetLineWidth branches on it.
        m_Series->Pen.Style = style;
        SetLineWidth(m_LineWidth);
        if (m_Diagram) {
            m_Diagram->ShowChartFrame(true);
            m_Diagram->UpdateAxes(this, auStimulus);
        }
        if (type == cstLogarithmic) {
            // The grid values are stored in the series, so they are computed after the
            // replacement, from the measurement's stimulus range.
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
        // Remembers the type the trace came from; as long as it is set, the check at the top holds
        // the trace in digital mode.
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
        // Points use their own size instead of the line width, and the type must already be
        // cstPoints for it to be applied.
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
    return GetMeasurementCount() ? GetMeasurement(0) : nullptr;
}

void CTrace::AssignMeasurement(MeasurementInterface* measurement)
{
    SetMeasurement(measurement);
}

// Binds the trace to another measurement and drops the data of the former one. Passing null does
// not unbind: it is asserted and ignored if a measurement is present.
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
    m_HeldSweep = SHeldSweep(); // another channel's sweep is no sweep of this one
    // -1 marks that no complete sweep exists yet, which HoldWholeSweep checks.
    m_FullSweepOffset = -1;
    // The logarithmic system is kept only for a response in dBc/Hz; with any other quantity the
    // trace returns to linear and the measurement bar is shown again.
    if (m_CoorSystemType == cstLogarithmic && channel->GetResponseQuantity() != "dBc/Hz") {
        SetCoorSystemType(cstLinear);
        if (m_Diagram)
            m_Diagram->ShowMeasurementBar(true);
    }
    // The old measurement leaves first, because Measurement() reports the entry at index 0 and the
    // new one has to take that place.
    if (CMeasurement* old = GetMeasurementCount() ? GetMeasurement(0) : nullptr)
        RemoveMeasurement(old);
    AddMeasurement(channel);
    // A trace with its own horizontal axis keeps its range instead of adopting the one of the new
    // measurement.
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

void CTrace::CallbackChanged(CMeasurement* measurement, EMeasureParam what)
{
    if (what == mpParameter && measurement) {
        // Changes of these two parameters are dropped before any filter or setting is touched.
        const std::string last = measurement->GetLastParameter();
        if (last == "FrequencyCounter" || last == "PhaseNoiseCarrier")
            return;
    }
    if (what == mpAll || what == mpStimulusRange || what == mpPointsCount)
        UpdateMeasurementParameters();
    else if (what == mpDisplayRange)
        UpdateDisplayParameters();
    bool changed = true;
    FiltersTraceMeasurementChanged(changed, what);
    // Filters are told of name and info changes too, but those do not count as a change of filter
    // parameters.
    if (what != mpName && what != mpInfo)
        FilterParametersUpdated(changed);
}

bool CTrace::IsMeasurementUsed(CMeasurement* measurement)
{
    // Being bound to the measurement is not enough: the trace must also be listed in its diagram.
    return measurement && measurement == Measurement() && m_Diagram &&
           m_Diagram->GetTraceIndex(this) >= 0;
}

bool CTrace::IsMeasurementVisible(CMeasurement* measurement)
{
    return IsMeasurementUsed(measurement) && GetVisible();
}

// ---------------------------------------------------------------- filters, menus, copies

std::string CTrace::GetStringInfo(int kind)
{
    // Status lines are collected in filter order with the filter's name, by which
    // ComposeStringInfo separates the quantity lines from the rest.
    std::vector<std::pair<std::string, std::string>> lines;
    lines.reserve(m_Filters.size());
    for (const SFilterStruct& f : m_Filters)
        lines.emplace_back(f.name, f.filter->GetStatusLine());
    return ComposeStringInfo(kind, lines);
}

} // namespace DiagramKit
