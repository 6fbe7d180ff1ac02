/*
 * Keeps the vertical scale and the stimulus range of a trace and converts between values and
 * pixels. The vertical scale is stored as minimum and maximum over ten divisions; reference and
 * division are derived from them, and the setters end in SetScaleMinMax, which enforces a smallest
 * span and updates axis and diagram. The horizontal range goes through SetStimulusRange, which
 * also widens a range of zero length. Pixel conversions need an axis and a plot rectangle and
 * return a marker value when either is missing.
 */
#include "DiagramKit/Trace.h"

#include "traces/TraceHelpers.h"

namespace DiagramKit {

// ---------------------------------------------------------------- scale

double CTrace::GetScaleRef()
{
    const double min = m_MinScaleValue_Y;
    const double max = m_MaxScaleValue_Y;
    // The reference lies m_RefPosition divisions above the minimum: -80 to 20 with position 8
    // gives 20 - 2 * 10 = 0. Rounding removes the residue of the floating-point steps.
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
    // The result also limits the whole span, since SetScaleMinMax keeps at least ten such
    // divisions: 0.1 where this returns 0.01.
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
    // The inverse of GetScaleRef and GetScaleDiv: reference 0, division 10 and position 5 give -50
    // to 50.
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
    // Both values have to be read before the position changes, because GetScaleRef depends on it.
    // Moving from 5 to 8 turns -50 to 50 into -80 to 20, with the same reference and division.
    const double ref = GetScaleRef();
    const double div = GetScaleDiv();
    m_RefPosition = std::clamp(position, 0, 10);
    SetScaleMinMax(ref - m_RefPosition * div, ref + (10 - m_RefPosition) * div);
}

void CTrace::SetDelayedScale(double ref, double div)
{
    // Just stores the pair; the current scale does not change here.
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
    // Too narrow a span is widened around its centre. With a smallest division of 0.01, 1 to 1.05
    // becomes 0.975 to 1.075.
    if (!(max - min >= minDiv * 10)) {
        const double centre = (min + max) * 0.5;
        min = centre - 5 * minDiv;
        max = centre + 5 * minDiv;
    }
    m_MinScaleValue_Y = min;
    m_MaxScaleValue_Y = max;
    // The axis holds its own copy of the limits, which the pixel conversions read, so it has to
    // follow the stored ones.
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
    // Returns false when neither the limits nor the direction differ from the current ones, in
    // which case nothing is redrawn.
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
    // For a reversed sweep the displayed start is the upper end of the range, so the two are
    // exchanged. The centre is the same either way.
    Optimal(reversed ? stop : start, m_OptimalStart, m_OptimalStartPower);
    Optimal(reversed ? start : stop, m_OptimalStop, m_OptimalStopPower);
    Optimal(start + (stop - start) * 0.5, m_OptimalCenter, m_OptimalCenterPower);
    if (m_ZeroRange) {
        // An axis needs some width, so a zero range is opened symmetrically. A start power of 9
        // gives a width of 10, limits 5 below and 5 above the value, and with 11 points a step of
        // 1.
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
        // On a Smith chart X does not hold the stimulus, which is kept in a separate array.
        std::vector<double>& xs = m_CoorSystemType == cstSmith ? s.Stimuli : s.X;
        if (!xs.empty() && !(MaxScaleValue_X > MinScaleValue_X))
            PL_ASSERT_TEXT("MaxScaleValue_X>MinScaleValue_X");
        // Points are moved just when the range changes between zero and nonzero. Entering a zero
        // range spreads them across the artificial width by index; leaving it puts them all back
        // on m_ZeroSpanValue.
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
    // A trace with its own horizontal axis does not follow the range of the channel.
    if (m_OwnHorizAxis || !m)
        return;
    SetStimulusRange(m->GetStimulusStart(), m->GetStimulusStop());
    // A single point is shown in the digital form. Once there is more than one, the branch below
    // returns to the saved coordinate system.
    if (m->GetPointsCount() == 1 && Count() > 0 && m_CoorSystemType != cstDigital) {
        SetCoorSystemType(cstDigital);
        if (m_Diagram)
            m_Diagram->UpdatePropPages(ppuContents);
    } else if (Count() > 1 && m_CoorSystemType == cstDigital) {
        // Copied out and cleared before the switch, so a saved type is used once.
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
    // Has an effect just when the own axis is switched off: it then brings back the display range
    // of the channel. With the own axis on it returns at once.
    UpdateDisplayParameters();
    if (own && m_Diagram)
        m_Diagram->ShowMeasurementBar(false);
    // The bar may have been hidden already: the axis takes the new units and range here.
    if (m_Diagram)
        m_Diagram->UpdateAxes(this, auStimulus);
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
    // A fixed reference stays where it is, so the division alone is fitted, and data that does not
    // go below the reference leaves the scale unchanged.
    if (IsFixedRef()) {
        const double ref = GetScaleRef();
        if (!(ref > minimum))
            return;
        double div = std::max((ref - minimum) * 0.1, GetMinScaleDiv());
        // Rounds the division up to a whole multiple of its decade: reference 0 and minimum -370
        // give 37, decade 10 and a division of 40.
        const double decade = std::pow(10.0, std::trunc(std::log10(div)));
        div = std::ceil(div / decade) * decade;
        SetScaleDiv(div);
    } else {
        double ref = 50.0;
        double div = 1.0;
        AutoScale(minimum, GetMaximum(), ref, div, GetMinScaleDiv());
        // AutoScale's reference is taken as the middle of the screen, position 5. Shifting it by
        // the same number of divisions keeps the limits: 0 with division 10 at position 8 becomes
        // 30, still -50 to 50.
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
    // Binding puts the series on the common left or right axis; unbinding returns it to its own
    // one, m_VertAxis.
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
    // Without a diagram the axes come from m_AxesChart, so a trace can have axes before it is
    // attached.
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
    // Two different markers: -1 for a kind that has no axis, kNoPixel when the axis or the plot
    // rectangle is missing.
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
    // An index inside the sweep but not yet measured gives a default point.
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
    // Here the response runs along the horizontal axis and the extra response along the vertical
    // one.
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
    // Callers divide by the width or the height, so an empty rectangle is refused.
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
    // The two edge pixels return the mapped value unrounded, so rounding cannot move it off the
    // end of the axis.
    if (pixel == rect.left || pixel == rect.right - 1)
        return value;
    int power;
    // On a logarithmic axis the precision follows the value: 1234 has power 3, is rounded to tens
    // and gives 1230, with three decimals as the finest step. Otherwise it follows the width of a
    // pixel: a span of 100 over 400 pixels is 0.25 each, so one decimal is kept.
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
    // Rounds to the decade of one pixel's height, so the value shows no more digits than the
    // screen can resolve.
    const int power = FloorLog10((m_MaxScaleValue_Y - m_MinScaleValue_Y) / rect.Height());
    return RoundTo(AxisMapping(*axis, rect).PixelToValue(pixel), power);
}

} // namespace DiagramKit
