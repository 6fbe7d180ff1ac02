#include "DiagramKit/Trace.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <typeinfo>

#include "automation/AutomationObjects.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagErrors.h"
#include "DiagramKit/DiagPacketTypes.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PropertiesList.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/SeriesGeometry.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool ValidKind(EDataValueType kind)
{
    return kind >= dvtStimulus && kind <= dvtExtraResponse;
}

double RoundTo(double value, int power)
{
    return PLCore::round_to(value, power, PLCore::drmNearest);
}

// "v u" with v rounded to `digits` decimals, a leading space for v >= 0.
std::string FixedDigitText(double value, const std::string& units, int digits)
{
    const double rounded = RoundTo(value, -digits);
    std::string text = rounded >= 0 ? " " : "";
    text += Platform::FloatToStr(rounded);
    return text + " " + units;
}

// floor(log10(v)): the power of ten of a resolution; 0 for a value that has none.
int FloorLog10(double value)
{
    const double decade = std::floor(std::log10(value));
    return std::isfinite(decade) ? static_cast<int>(decade) : 0;
}

// An integer read from a number in a file, limited to the int range.
int TruncatedInt(double value, int fallback)
{
    if (std::isnan(value))
        return fallback;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Four independent tests per step, so the scan does not wait on each comparison.
bool HasNaN(const double* v, int count)
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
        if (std::isnan(v[k]) | std::isnan(v[k + 1]) | std::isnan(v[k + 2]) | std::isnan(v[k + 3]))
            return true;
    for (; k < count; ++k)
        if (std::isnan(v[k]))
            return true;
    return false;
}

void ShowError(const char* caption, const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char l, unsigned char r) {
               return std::tolower(l) == std::tolower(r);
           });
}

// The lead-in of the report of a filter whose creation threw.
std::string LoadFailure(const std::string& pluginName)
{
    return FormatPlaceholders(
        Platform::Translate(DIAGRAMKIT_DOMAIN, "Возникло исключение при загрузке фильтра %0 "),
        pluginName.c_str());
}

// The class name of a filter object as its source spells it.
std::string ClassName(const CFilter& filter)
{
    const char* mangled = typeid(filter).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : mangled;
    std::free(name);
    return result;
}

const char* const kFilterOrder[] = {"AVERAGING",  "PHASE_DELAY",  "GATING",      "TIME_DOMAIN",
                                    "QUANTITY",   "SMOOTHING",    "ACCUMULATION", "LIMIT_LINES",
                                    "REF_POS",    "STATISTICS",   "PHASE_NOISE", "SWEEP_POS"};

} // namespace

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
    CreateAxes(diagram);
    m_FilterFactory = diagram ? diagram->GetFilterFactory() : nullptr;
    if (!m_FilterFactory)
        return;
    try {
        LoadFilters(diagram->GetDiagramString("IncludedFilters"));
    } catch (const std::exception& e) {
        ShowError("DiagramKit exception", e.what());
    }
}

CTrace::~CTrace()
{
    ReleaseAutomation(m_Automation);
    DestroyFilters();
    if (m_Diagram) {
        m_Diagram->RemoveTrace(this);
        m_Diagram->SetUsedMeasurements();
        m_Diagram->GetChartModel()->RemoveSeries(m_Series.get());
    }
    ReleaseAxes();
}

void CTrace::CreateAxes(ITraceHost* diagram)
{
    ChartModel* chart = diagram ? diagram->GetChartModel() : nullptr;
    if (!chart)
        return;
    AxisId ids[2] = {kNoAxis, kNoAxis};
    const AxisId old[2] = {m_VertAxis, m_HorizAxis};
    for (int i = 0; i < 2; ++i) {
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
        m_FractionSize[0] = PLCore::GetUnitsFractionSize(q);
        m_Quantity[0] = !IsMemoryTrace() && m && q == m->GetStimulusQuantity() ? "" : q;
        break;
    case dvtResponse:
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
            if (!raw && m_ZeroRange && m_ZeroSpanData)
                return m_ZeroSpanValue;
            return cst == cstSmith ? GetStimulusValue(s, index) : s.X[index];
        case cstDigital:
            return s.X[0];
        case cstPoints:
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

void CTrace::HoldWholeSweep()
{
    if (!m_Automation || m_HeldSweep.held)
        return;
    m_HeldSweep.held = true;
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
    if (m_Series->Kind == ESeriesKind::Smith)
        m_Series->Stimuli.push_back(0.0);
    if (m_Series->Kind == ESeriesKind::Digit)
        m_Series->DigitZ = kNaN;
}

double CTrace::ZeroSpanX(double x, int index) const
{
    return m_ZeroRange ? x - m_ZeroSpanWidth * 0.5 + index * m_ZeroSpanStep : x;
}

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

bool CTrace::StorePoint(int index, double x, double y, double z)
{
    if (index < 0 || index >= static_cast<int>(m_Series->Count())) {
        PL_ASSERT_TEXT("index>=0 && index<Series->Count()");
        return false;
    }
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
        s.X[0] = x;
        s.Y[0] = y;
        break;
    case cstPoints:
        s.X[i] = y;
        s.Y[i] = z;
        break;
    }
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

double CTrace::ResponseByX(EDataValueType kind, double x, bool source, bool* interpolated)
{
    if (interpolated)
        *interpolated = false;
    const unsigned n = Count();
    if (n == 0)
        return kNaN;
    double start = kNaN;
    double stop = kNaN;
    if (m_ZeroRange) {
        start = GetStimulusStart();
        stop = GetStimulusStop();
    } else {
        for (unsigned i = 0; i < n && std::isnan(start); ++i)
            start = Value(dvtStimulus, i, false);
        for (unsigned i = n; i > 0 && std::isnan(stop); --i)
            stop = Value(dvtStimulus, i - 1, false);
        if (std::isnan(start) && std::isnan(stop)) {
            PL_ASSERT_TEXT("!IsNan(start) || !IsNan(stop)");
            return kNaN;
        }
    }
    if (x < std::min(start, stop) || x > std::max(start, stop))
        return kNaN;
    const auto v = [&](int i) {
        return source ? SrcValue(kind, static_cast<unsigned>(i))
                      : Value(kind, static_cast<unsigned>(i), false);
    };
    if (n == 1)
        return v(0);
    if (std::find(m_Series->Null.begin(), m_Series->Null.end(), true) != m_Series->Null.end())
        return ResponseByXAroundNulls(x, v, interpolated);
    int a = -1;
    int b = -1;
    double w = kNaN;
    FindNeighbourPoints(this, x, &a, &b, &w);
    if (std::isnan(w) || a < 0 || b < 0)
        return kNaN;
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
    const auto X = [this](int i) { return Value(dvtStimulus, static_cast<unsigned>(i), true); };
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
        const double w = xa == xb ? 0.5 : (xb - x) / (xb - xa);
        if (interpolated)
            *interpolated = !(w == 0 || w == 1 || w == 0.5);
        return value(i) * w + value(i + 1) * (1 - w);
    }
    return kNaN;
}

// ---------------------------------------------------------------- scale

double CTrace::GetScaleRef()
{
    const double min = m_MinScaleValue_Y;
    const double max = m_MaxScaleValue_Y;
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

void CTrace::SetRefPosition(int position)
{
    const double ref = GetScaleRef();
    const double div = GetScaleDiv();
    m_RefPosition = std::clamp(position, 0, 10);
    SetScaleMinMax(ref - m_RefPosition * div, ref + (10 - m_RefPosition) * div);
}

void CTrace::SetDelayedScale(double ref, double div)
{
    m_DelayedScale = {ref, div};
}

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

bool CTrace::SetStimulusRange(double start, double stop)
{
    MeasurementInterface* m = Measurement();
    const bool reversed = m && m->HasReversedSweep();
    AxisModel* horiz = OwnAxis(m_HorizAxis);
    const bool inverted = horiz && horiz->Inverted;
    if (start == MinScaleValue_X && stop == MaxScaleValue_X && reversed == inverted)
        return false;
    const bool wasZero = m_ZeroRange;
    const double passedStart = start;
    const double passedStop = stop;
    MinScaleValue_X = start;
    MaxScaleValue_X = stop;
    m_ZeroRange = start == stop;
    Optimal(reversed ? stop : start, m_OptimalStart, m_OptimalStartPower);
    Optimal(reversed ? start : stop, m_OptimalStop, m_OptimalStopPower);
    Optimal(start + (stop - start) * 0.5, m_OptimalCenter, m_OptimalCenterPower);
    if (m_ZeroRange) {
        m_ZeroSpanWidth = std::pow(10.0, m_OptimalStartPower) * 1e-8;
        MinScaleValue_X -= m_ZeroSpanWidth * 0.5;
        MaxScaleValue_X += m_ZeroSpanWidth * 0.5;
        const int points = m ? m->GetPointsCount() : 0;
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
        std::vector<double>& xs = m_CoorSystemType == cstSmith ? s.Stimuli : s.X;
        if (!xs.empty() && !(MaxScaleValue_X > MinScaleValue_X))
            PL_ASSERT_TEXT("MaxScaleValue_X>MinScaleValue_X");
        if (m_ZeroSpanData) {
            for (std::size_t i = 0; i < xs.size(); ++i) {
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
    UpdateDisplayParameters();
    if (own && m_Diagram)
        m_Diagram->ShowMeasurementBar(false);
}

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
        if (!(ref > minimum))
            return;
        double div = std::max((ref - minimum) * 0.1, GetMinScaleDiv());
        const double decade = std::pow(10.0, std::trunc(std::log10(div)));
        div = std::ceil(div / decade) * decade;
        SetScaleDiv(div);
    } else {
        double ref = 50.0;
        double div = 1.0;
        AutoScale(minimum, GetMaximum(), ref, div, GetMinScaleDiv());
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
    if (bind)
        m_Series->VertAxis = axis == baLeft ? kLeftAxis : kRightAxis;
    else
        m_Series->VertAxis = m_VertAxis;
    SeriesChanged();
    if (m_Diagram)
        m_Diagram->UpdateAxes(this, axis != baLeft ? auBoundScale : auScale);
}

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
        return {CalcPosValue(dvtStimulus, Value(dvtStimulus, index, true)),
                CalcPosValue(dvtResponse, Value(dvtResponse, index, false))};
    case cstSmith: {
        TRect rect;
        if (!PlotRect(rect))
            return {};
        return GetPointAtValue(*m_Series, SmithCircle::CalcCircleRect(rect, m_Series->Circled),
                               index);
    }
    case cstPoints:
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
    if (pixel == rect.left || pixel == rect.right - 1)
        return value;
    int power;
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
    const int power = FloorLog10((m_MaxScaleValue_Y - m_MinScaleValue_Y) / rect.Height());
    return RoundTo(AxisMapping(*axis, rect).PixelToValue(pixel), power);
}

// ---------------------------------------------------------------- appearance

void CTrace::SeriesChanged()
{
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
    if (lineKind(kind) && lineKind(m_Series->Kind)) {
        series->X = m_Series->X;
        series->Y = m_Series->Y;
        series->Z = m_Series->Z;
        series->Null = m_Series->Null;
    }
    if (m_Diagram)
        m_Diagram->GetChartModel()->ReplaceSeries(m_Series.get(), series.get());
    m_Series = std::move(series);
}

void CTrace::SetFastLine(bool fast)
{
    if (fast == IsFastLine() || m_CoorSystemType != cstLinear)
        return;
    ReplaceSeries(fast ? ESeriesKind::FastLine : ESeriesKind::Line);
    if (m_Diagram && m_Diagram->BoundStripTrace(baLeft) == this)
        m_Series->VertAxis = kLeftAxis;
    else if (m_Diagram && m_Diagram->BoundStripTrace(baRight) == this)
        m_Series->VertAxis = kRightAxis;
}

void CTrace::TryFastLine(int width, TPenStyle style)
{
    if (m_CoorSystemType == cstLinear)
        SetFastLine(style == psSolid && width == 1);
}

ECoorSystemType CTrace::GetCoorSystemType()
{
    return m_CoorSystemType;
}

bool CTrace::SetCoorSystemType(ECoorSystemType type)
{
    if (type == m_CoorSystemType)
        return true;
    if (m_CoorSystemType == cstDigital && m_SavedCoorSystemType != kNoSavedCoorSystem)
        return true;
    AxisModel* horiz = OwnAxis(m_HorizAxis);
    switch (type) {
    case cstLinear:
    case cstLogarithmic: {
        const TPenStyle style = GetLineStyle();
        ReplaceSeries(type == cstLogarithmic ? ESeriesKind::Log : ESeriesKind::Line);
        if (type == cstLogarithmic && m_Diagram)
            m_Diagram->ShowMeasurementBar(false);
        m_CoorSystemType = type;
        if (horiz)
            horiz->Logarithmic = type == cstLogarithmic;
        m_Series->Pen.Style = style;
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
    return GetMeasurementCount() ? GetMeasurement(0) : nullptr;
}

void CTrace::AssignMeasurement(MeasurementInterface* measurement)
{
    SetMeasurement(measurement);
}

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
    m_FullSweepOffset = -1;
    if (m_CoorSystemType == cstLogarithmic && channel->GetResponseQuantity() != "dBc/Hz") {
        SetCoorSystemType(cstLinear);
        if (m_Diagram)
            m_Diagram->ShowMeasurementBar(true);
    }
    if (CMeasurement* old = GetMeasurementCount() ? GetMeasurement(0) : nullptr)
        RemoveMeasurement(old);
    AddMeasurement(channel);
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
    if (what != mpName && what != mpInfo)
        FilterParametersUpdated(changed);
}

bool CTrace::IsMeasurementUsed(CMeasurement* measurement)
{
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
    std::vector<std::pair<std::string, std::string>> lines;
    lines.reserve(m_Filters.size());
    for (const SFilterStruct& f : m_Filters)
        lines.emplace_back(f.name, f.filter->GetStatusLine());
    return ComposeStringInfo(kind, lines);
}

// ---------------------------------------------------------------- filter list

unsigned CTrace::FilterListSize()
{
    return static_cast<unsigned>(std::size(kFilterOrder));
}

std::string CTrace::FilterName(unsigned index)
{
    return index < FilterListSize() ? kFilterOrder[index] : "";
}

void CTrace::DestroyFilters()
{
    for (auto it = m_Filters.rbegin(); it != m_Filters.rend(); ++it)
        if (m_FilterFactory)
            m_FilterFactory->DestroyInstance(it->filter);
    m_Filters.clear();
    m_HasDynamicFilters = false;
}

int CTrace::LoadFilters(const std::string& included)
{
    std::vector<std::string> items;
    if (!included.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = included.find('|', start);
            items.push_back(included.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    if (!m_FilterFactory)
        return 0;
    std::vector<SFilterStruct> created;
    const auto destroyCreated = [&] {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            m_FilterFactory->DestroyInstance(it->filter);
    };
    const int classes = m_FilterFactory->Count();
    for (int i = 0; i < classes; ++i) {
        const std::string name = m_FilterFactory->GetName(i);
        const bool wanted = std::any_of(items.begin(), items.end(), [&](const std::string& item) {
            return !item.empty() && SameTextIgnoringCase(item, name);
        });
        if (!wanted)
            continue;
        void* instance = nullptr;
        try {
            if (m_FilterFactory->CreateInstance(instance, i) != 0) {
                destroyCreated();
                return kErrFilterInit;
            }
        } catch (const std::exception& e) {
            ShowError("DiagramKit exception", LoadFailure(name) + e.what());
            continue;
        } catch (...) {
            ShowError("DiagramKit exception", LoadFailure(name));
            continue;
        }
        if (instance)
            created.push_back({static_cast<CFilter*>(instance), name, m_FilterFactory->GetType(i)});
    }
    std::vector<bool> taken(created.size(), false);
    for (const char* tableName : kFilterOrder) {
        for (std::size_t k = 0; k < created.size(); ++k) {
            if (!taken[k] && created[k].name == tableName) {
                taken[k] = true;
                m_Filters.push_back(created[k]);
                break;
            }
        }
    }
    for (std::size_t k = 0; k < created.size(); ++k)
        if (!taken[k])
            m_Filters.push_back(created[k]);
    for (const SFilterStruct& f : m_Filters) {
        f.filter->SetTrace(this);
        if (dynamic_cast<CDynamicFilter*>(f.filter))
            m_HasDynamicFilters = true;
    }
    return kErrNone;
}

unsigned CTrace::GetFilterCount()
{
    return static_cast<unsigned>(m_Filters.size());
}

CFilter* CTrace::GetFilter(unsigned index)
{
    if (index >= m_Filters.size())
        PL_ASSERT_TEXT("Index<Filters.size()");
    return m_Filters.at(index).filter;
}

CFilter* CTrace::GetFilter(const char* name)
{
    const std::string wanted = name ? name : "";
    for (const SFilterStruct& f : m_Filters)
        if (SameTextIgnoringCase(f.name, wanted))
            return f.filter;
    return nullptr;
}

void CTrace::FiltersTraceChanged()
{
    for (const SFilterStruct& f : m_Filters)
        f.filter->TraceChanged();
}

void CTrace::FiltersTraceMeasurementChanged(bool& changed, EMeasureParam what)
{
    for (auto it = m_Filters.rbegin(); it != m_Filters.rend(); ++it)
        it->filter->MeasurementChanged(changed, what);
}

void CTrace::FiltersDiagramChanged()
{
    for (const SFilterStruct& f : m_Filters)
        f.filter->DiagramChanged();
}

void CTrace::DrawFilter()
{
    if (m_CoorSystemType == cstLogarithmic) {
        // The renderer draws the log grid from the series' grid values.
        if (m_Series->Kind != ESeriesKind::Log)
            PL_ASSERT_TEXT("LogSeries != NULL");
    }
    if (!m_Diagram)
        return;
    for (const SFilterStruct& f : m_Filters)
        f.filter->DrawFilter();
}

// ---------------------------------------------------------------- processing

void CTrace::WriteBlock(int offset, int count, const double* x, const double* y, const double* z)
{
    if (count <= 0 || offset < 0)
        return;
    // Plain stores into the series' arrays; the block's caller tells the chart once.
    SeriesData& s = *m_Series;
    const int held = static_cast<int>(s.Count());
    int i = 0;
    const bool plainLine =
        (m_CoorSystemType == cstLinear || m_CoorSystemType == cstLogarithmic) && !m_ZeroRange;
    if (plainLine) {
        // A block without null points is copied; one with them goes point by point.
        const bool nulls = HasNaN(y, count);
        const int overwritten = std::clamp(held - offset, 0, count);
        if (!nulls) {
            if (overwritten > 0) {
                std::copy(x, x + overwritten, s.X.data() + offset);
                std::copy(y, y + overwritten, s.Y.data() + offset);
                std::fill(s.Null.begin() + offset, s.Null.begin() + offset + overwritten, false);
            }
            const auto rest = static_cast<std::size_t>(count - overwritten);
            s.X.insert(s.X.end(), x + overwritten, x + count);
            s.Y.insert(s.Y.end(), y + overwritten, y + count);
            s.Z.resize(s.Z.size() + rest, 0.0);
            s.Null.resize(s.Null.size() + rest, false);
            return;
        }
        double* sx = s.X.data();
        double* sy = s.Y.data();
        for (; i < overwritten; ++i) {
            if (std::isnan(y[i]))
                continue;
            const auto k = static_cast<std::size_t>(offset + i);
            sx[k] = x[i];
            sy[k] = y[i];
            s.Null[k] = false;
        }
        for (; i < count; ++i) {
            const bool null = std::isnan(y[i]);
            s.X.push_back(null ? 0.0 : x[i]);
            s.Y.push_back(null ? 0.0 : y[i]);
            s.Z.push_back(0.0);
            s.Null.push_back(null);
        }
        return;
    }
    for (; i < count && offset + i < held; ++i)
        StorePoint(offset + i, x[i], y[i], z ? z[i] : kNaN);
    for (; i < count; ++i) {
        if (std::isnan(y[i]))
            AppendNull();
        else
            AppendPoint(x[i], y[i], z ? z[i] : kNaN);
    }
}

void CTrace::ProcessData(bool& restart, int& size, int& offset, int& count, double*& x,
                         double*& y, double*& z)
{
    // A block that leaves its sweep partly in: readers of whole sweeps keep the last complete
    // one until this sweep ends.
    if (static_cast<long long>(offset) + count >= size)
        m_HeldSweep = SHeldSweep();
    else
        HoldWholeSweep();
    const bool continues = static_cast<int>(SrcSize()) == size && !restart &&
                           m_FullSweepOffset != -1 &&
                           (offset == m_SrcOffset || GetTraceType() == "Math");
    if (!continues) {
        restart = true;
        if (size < 0) {
            PL_ASSERT_TEXT("Size >= 0");
            return;
        }
        if (static_cast<int>(SrcSize()) != size) {
            m_SrcPoints.resize(static_cast<std::size_t>(size), SDPoint{0.0, 0.0, 0.0});
            if (ZeroRange() || m_ZeroSpanData)
                m_ZeroSpanStep = size < 2 ? 0.0 : m_ZeroSpanWidth / (size - 1);
        }
        m_Series->Clear();
        m_SrcOffset = offset;
        m_FullSweepOffset = offset;
        m_SrcFilled = 0;
        for (int i = 0; i < offset && i < size; ++i)
            AppendNull();
    }
    if (static_cast<long long>(count) + offset > size)
        PL_ASSERT_TEXT("Cnt + Offset <= Size");
    // A block outside the ring is dropped; one that runs past its end is cut at the end.
    if (offset < 0 || count < 0 || offset >= size) {
        SeriesChanged();
        return;
    }
    if (count > size - offset)
        count = size - offset;
    const int ringSize = static_cast<int>(SrcSize());
    m_HasExtraResponse = z != nullptr;
    m_SrcOffset =
        ringSize ? static_cast<int>((static_cast<long long>(count) + m_SrcOffset) % ringSize) : 0;
    SDPoint* ring = m_SrcPoints.data() + offset;
    for (int i = 0; i < count; ++i) {
        ring[i].x = x[i];
        ring[i].y = y[i];
    }
    if (z)
        for (int i = 0; i < count; ++i)
            ring[i].z = z[i];
    if (m_SrcFilled < ringSize) {
        m_SrcFilled += count;
        if (m_SrcFilled == ringSize)
            m_FullSweepOffset = m_SrcOffset;
    }

    ProcessDynFilters(restart, size, offset, count, x, y, z);

    if (size == 1 && m_CoorSystemType != cstDigital) {
        SetCoorSystemType(cstDigital);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    } else if (size > 1 && m_CoorSystemType == cstDigital) {
        const auto saved = static_cast<ECoorSystemType>(m_SavedCoorSystemType);
        m_SavedCoorSystemType = kNoSavedCoorSystem;
        SetCoorSystemType(saved);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    }
    if (restart)
        m_Series->Clear();
    if (m_FastLinePending && IsFastLine())
        m_FastLinePending = false;
    if (IsFastLine() && (m_SrcFilled != ringSize || Count() == 0) && m_FullSweepOffset != 0) {
        SetFastLine(false);
        m_FastLinePending = true;
    }
    if (Count() == 0)
        for (int i = 0; i < offset && i < size; ++i)
            AppendNull();
    if (m_FastLinePending && m_SrcFilled == ringSize && count != 0 &&
        static_cast<int>(Count()) == ringSize && offset + count >= ringSize) {
        SetFastLine(true);
        m_FastLinePending = false;
    }
    if (ZeroRange()) {
        m_ZeroSpanValue = m_ZeroSpanWidth * 0.5 + MinScaleValue_X;
        m_ZeroSpanData = true;
    }
    WriteBlock(offset, count, x, y, z);
    SeriesChanged();
    ProcessStaticFilters(restart, size, offset, count);
    if (static_cast<long long>(offset) + count >= size)
        NotifySweepEnded();
}

void CTrace::ProcessDynFilters(bool& restart, int& size, int& offset, int& count, double*& x,
                               double*& y, double*& z)
{
    std::string stimulusQuantity = GetSrcQuantity(dvtStimulus);
    double stimulusStart = GetStimulusStart();
    double stimulusStop = GetStimulusStop();
    double extraFraction = 6.0;
    double accumulated = 0.0;
    if (m_HasDynamicFilters) {
        CPropertiesList properties;
        properties.SetStringProperty("ex_response_quantity",
                                     GetSrcQuantity(dvtExtraResponse).c_str());
        properties.SetStringProperty("response_quantity", GetSrcQuantity(dvtResponse).c_str());
        properties.SetStringProperty("stimulus_quantity", stimulusQuantity.c_str());
        properties.SetDoubleProperty("stimulus_start", stimulusStart);
        properties.SetDoubleProperty("stimulus_stop", stimulusStop);
        properties.SetDoubleProperty("response_fraction", 6.0);
        properties.SetDoubleProperty("ex_response_fraction", extraFraction);
        properties.SetDoubleProperty("acc_data", accumulated);
        for (const SFilterStruct& f : m_Filters) {
            auto* dynamic = dynamic_cast<CDynamicFilter*>(f.filter);
            if (!dynamic)
                continue;
            try {
                dynamic->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
            } catch (const std::exception& e) {
                ShowError("Ошибка", FormatPlaceholders(
                                        "Исключение в функции ProcessDataEx фильтр \"%0\":\r\n%1",
                                        ClassName(*dynamic).c_str(), e.what()));
            } catch (...) {
                ShowError("Ошибка",
                          FormatPlaceholders(
                              "Неизвестное исключение в функции ProcessDataEx фильтра \"%0\"",
                              ClassName(*dynamic).c_str()));
            }
        }
        stimulusQuantity = properties.GetStringProperty("stimulus_quantity");
        stimulusStart = properties.GetDoubleProperty("stimulus_start");
        stimulusStop = properties.GetDoubleProperty("stimulus_stop");
        extraFraction = properties.GetDoubleProperty("ex_response_fraction");
        accumulated = properties.GetDoubleProperty("acc_data");
    }
    MeasurementInterface* m = Measurement();
    bool needOwnAxis = false;
    if (m) {
        if (stimulusQuantity != m->GetStimulusQuantity())
            needOwnAxis = true;
        else if (IsMemoryTrace())
            needOwnAxis = GetOwnHorizAxis();
    }
    if ((needOwnAxis || GetOwnHorizAxis()) && SetStimulusRange(stimulusStart, stimulusStop))
        Update();
    m_FractionSize[2] = static_cast<int>(std::clamp(std::trunc(extraFraction), -1e9, 1e9));
    SetQuantity(dvtStimulus, stimulusQuantity.c_str());
    SetOwnHorizAxis(needOwnAxis);
    m_HasAccumulatedData = accumulated > 0.0;
}

void CTrace::ProcessStaticFilters(bool restart, int size, int offset, int count)
{
    for (const SFilterStruct& f : m_Filters)
        f.filter->Process(restart, size, offset, count);
    if (count <= 0 && !restart)
        return;
    IMarkersManager* markers = m_Diagram ? m_Diagram->GetMarkers() : nullptr;
    if (!markers || m_UpdateBlocked)
        return;
    markers->Update(this);
    if (size == offset + count)
        markers->UpdateStat(this, restart);
}

void CTrace::FilterParametersUpdated(bool reprocess)
{
    const int ringSize = static_cast<int>(SrcSize());
    if (!reprocess) {
        bool restart = true;
        int size = ringSize, offset = 0, count = 0;
        double *x = nullptr, *y = nullptr, *z = nullptr;
        ProcessDynFilters(restart, size, offset, count, x, y, z);
        delete[] x;
        delete[] y;
        delete[] z;
        m_Series->Clear();
        SeriesChanged();
        if (GetVisible())
            ProcessStaticFilters(restart, size, offset, count);
    } else if (m_FullSweepOffset != -1 && ringSize != 0) {
        // Both passes stay inside the ring: the oldest point to the end, then from the start
        // (the first points once more when more than a sweep was received).
        const int oldest = std::clamp(m_FullSweepOffset, 0, ringSize);
        const int first = std::min(ringSize - oldest, m_SrcFilled);
        const int passes[2][2] = {{oldest, first},
                                  {0, std::min(m_SrcFilled - first, ringSize)}};
        for (int pass = 0; pass < 2; ++pass) {
            bool restart = pass == 0;
            int size = ringSize;
            int offset = passes[pass][0];
            int count = passes[pass][1];
            if (count < 0) {
                PL_ASSERT_TEXT("Cnt>=0");
                continue;
            }
            if (count == 0)
                continue;
            double* x = new double[static_cast<std::size_t>(count)];
            double* y = new double[static_cast<std::size_t>(count)];
            double* z = m_HasExtraResponse ? new double[static_cast<std::size_t>(count)] : nullptr;
            const SDPoint* ring = m_SrcPoints.data() + offset;
            for (int i = 0; i < count; ++i) {
                x[i] = ring[i].x;
                y[i] = ring[i].y;
                if (z)
                    z[i] = ring[i].z;
            }
            ProcessDynFilters(restart, size, offset, count, x, y, z);
            if (restart)
                m_Series->Clear();
            if (Count() == 0)
                for (int i = 0; i < offset; ++i)
                    AppendNull();
            WriteBlock(offset, count, x, y, z);
            SeriesChanged();
            delete[] x;
            delete[] y;
            delete[] z;
            if (GetVisible())
                ProcessStaticFilters(restart, size, offset, count);
        }
    }
    if (m_Diagram)
        Update();
}

void CTrace::NotifySweepEnded()
{
    if (m_SweepEnded)
        m_SweepEnded();
    if (m_Automation)
        m_Automation->FireSweepEnded();
}

void CTrace::SetSweepEndedHandler(std::function<void()> handler)
{
    m_SweepEnded = std::move(handler);
}

bool CTrace::StimulusIsFrequency(const std::string& quantity)
{
    const std::size_t first = quantity.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? std::string() : quantity.substr(first);
    return trimmed.find_first_of("Hz") != std::string::npos;
}

int CTrace::SaveDataToFile(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    const std::size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const bool smith = m_CoorSystemType == cstSmith;
    const unsigned rows = Count();
    CDoubleMatrix table;
    table.SetSize(smith ? 3 : 2, rows);
    const bool hz = StimulusIsFrequency(GetQuantity(dvtStimulus));
    MeasurementInterface* m = Measurement();
    const double divisor =
        hz && extension == "trc" && m ? static_cast<double>(m->GetStimulusMultiplier()) : 1.0;
    const int extraFraction = PLCore::GetUnitsFractionSize(GetQuantity(dvtExtraResponse));
    for (unsigned i = 0; i < rows; ++i) {
        const double x = Value(dvtStimulus, i, false);
        table.SetValue(0, i, hz ? x / divisor
                                : PLCore::round_to(x, -GetFractionSize(dvtStimulus),
                                                   PLCore::drmNearest));
        table.SetValue(1, i, PLCore::round_to(Value(dvtResponse, i, false),
                                              -GetFractionSize(dvtResponse), PLCore::drmNearest));
        if (smith)
            table.SetValue(2, i, PLCore::round_to(Value(dvtExtraResponse, i, false), -extraFraction,
                                                  PLCore::drmNearest));
    }
    return PLCore::SaveCustomMatrixToFile(&table, name.c_str(), nullptr,
                                          extension == "csv" ? PLCore::mfCsv : 0);
}

Platform::IDispatch* CTrace::GetAutomationInterface()
{
    return AutomationDispatch(m_Automation, [this] { return Platform::MakeObject<TTrace_COMImpl>(this); });
}

void CTrace::PrepareMenu(IMenuBuilder& menu)
{
    if (m_MenuPages.empty() && m_Diagram) {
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

void CTrace::Assign(CTrace* source)
{
    if (!source)
        return;
    m_UpdateBlocked = true;
    SetName(source->GetName());
    SetColor(source->GetColor());
    if (MeasurementInterface* m = source->Measurement())
        SetMeasurement(m);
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
    PLCore::CXmlNode filters = PLCore::AddElement(element, "filters");
    for (const SFilterStruct& f : m_Filters) {
        PLCore::CXmlNode node = PLCore::AddElement(filters, "filter");
        PLCore::AddAttribute(node, "type", f.name.c_str());
        f.filter->Serialize(node, nullptr);
    }
    return 0;
}

int CTrace::Deserialize(PLCore::CXmlNode element, const char*)
{
    ClearValues();
    const bool visible = PLCore::GetNodeBoolValue(element, "line_parameters/@visible", true);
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
    SetScale(ref, div);
    SetRefPosition(position);
    const PLCore::CXmlNode filtersNode = element.FirstChildElement("filters");
    std::vector<PLCore::CXmlNode> nodes;
    for (PLCore::CXmlNode n = filtersNode ? filtersNode.FirstChild() : PLCore::CXmlNode(); n;
         n = n.NextSibling())
        if (n.Name() == "filter")
            nodes.push_back(n);
    for (const SFilterStruct& f : m_Filters) {
        bool read = false;
        for (const PLCore::CXmlNode& node : nodes) {
            if (!node.IsElement()) {
                PL_ASSERT_TEXT("(pFilter = GetElement(pNode))!=NULL");
                continue;
            }
            if (node.GetAttribute("type").value_or("") != f.name)
                continue;
            if (f.filter->GetEnabled())
                f.filter->SetEnabled(false, false);
            read = f.filter->Deserialize(node, nullptr) == 0 || read;
        }
        if (!read)
            f.filter->Deserialize(PLCore::CXmlNode(), nullptr);
    }
    FilterParametersUpdated(false);
    return 0;
}

} // namespace DiagramKit
