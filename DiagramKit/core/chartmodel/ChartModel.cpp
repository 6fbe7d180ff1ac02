#include "DiagramKit/ChartModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DiagramKit/Seams.h"
#include "Platform/Numbers.h"

namespace DiagramKit {

namespace {

// The wider of the labels of the axis' minimum and maximum.
int WidestLabel(const AxisModel& axis, const ITextMetrics& metrics)
{
    return std::max(metrics.TextWidth(axis.FormatLabel(axis.Min), axis.LabelFontSize),
                    metrics.TextWidth(axis.FormatLabel(axis.Max), axis.LabelFontSize));
}

// Far outside the plot a pixel only has to stay on its side.
constexpr double kFar = 1 << 24;

int RoundPosition(double position)
{
    return AxisMapping::RoundPosition(position);
}

// The serial of the next chart made.
std::atomic<std::uint64_t> g_NextSerial{1};

// The pixels of linear positions start + (value - min) x scale, two at a time where the
// processor has SSE2: the same clamp, truncation and halves as RoundPosition, value for value.
void MapLinear(const double* values, std::size_t count, int* pixels, double start, double min,
               double scale)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128d vStart = _mm_set1_pd(start);
    const __m128d vMin = _mm_set1_pd(min);
    const __m128d vScale = _mm_set1_pd(scale);
    const __m128d far = _mm_set1_pd(kFar);
    const __m128d nearFar = _mm_set1_pd(-kFar);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d minusHalf = _mm_set1_pd(-0.5);
    const __m128i noPixel = _mm_set1_epi32(AxisMapping::kNoPixel);
    // The low 32 bits of each 64-bit mask, as two 32-bit masks.
    const auto narrow = [](__m128d mask) {
        return _mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(2, 0, 2, 0));
    };
    for (; i + 2 <= count; i += 2) {
        __m128d p =
            _mm_add_pd(vStart, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(values + i), vMin), vScale));
        const __m128d none = _mm_cmpunord_pd(p, p);
        p = _mm_andnot_pd(none, _mm_min_pd(_mm_max_pd(p, nearFar), far));
        const __m128i whole = _mm_cvttpd_epi32(p);
        const __m128d rest = _mm_sub_pd(p, _mm_cvtepi32_pd(whole));
        // A true mask is -1: subtracting it adds one.
        __m128i pixel = _mm_sub_epi32(whole, narrow(_mm_cmpge_pd(rest, half)));
        pixel = _mm_add_epi32(pixel, narrow(_mm_cmple_pd(rest, minusHalf)));
        const __m128i noneMask = narrow(none);
        pixel = _mm_or_si128(_mm_andnot_si128(noneMask, pixel), _mm_and_si128(noneMask, noPixel));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + i), pixel);
    }
#endif
    for (; i < count; ++i)
        pixels[i] = RoundPosition(start + (values[i] - min) * scale);
}

} // namespace

// ---------------------------------------------------------------- SeriesData

void SeriesData::Append(double x, double y, double z, bool null)
{
    X.push_back(x);
    Y.push_back(y);
    Z.push_back(z);
    Null.push_back(null);
}

void SeriesData::Clear()
{
    X.clear();
    Y.clear();
    Z.clear();
    Null.clear();
    Stimuli.clear();
    for (std::string& text : DigitTexts)
        text.clear();
    DigitZ = std::numeric_limits<double>::quiet_NaN();
}

void SeriesData::CopyAppearance(const SeriesData& from)
{
    Pen = from.Pen;
    Visible = from.Visible;
    Title = from.Title;
    HorizAxis = from.HorizAxis;
    VertAxis = from.VertAxis;
}

// ---------------------------------------------------------------- AxisModel

std::string AxisModel::FormatLabel(double value) const
{
    return Platform::FormatFloat(LabelFormat, value);
}

// ---------------------------------------------------------------- ChartModel

ChartModel::ChartModel() : m_Serial(g_NextSerial.fetch_add(1, std::memory_order_relaxed))
{
    m_Standard[kTopAxis].Horizontal = true;
    m_Standard[kBottomAxis].Horizontal = true;
    m_Standard[kRightAxis].Visible = false;
    m_Standard[kTopAxis].Visible = false;
}

void ChartModel::AddSeries(SeriesData* series)
{
    if (!series || IndexOfSeries(series) >= 0)
        return;
    m_Series.push_back(series);
    Changed();
}

void ChartModel::RemoveSeries(SeriesData* series)
{
    const auto it = std::find(m_Series.begin(), m_Series.end(), series);
    if (it == m_Series.end())
        return;
    m_Series.erase(it);
    Changed();
}

bool ChartModel::ReplaceSeries(SeriesData* oldSeries, SeriesData* newSeries)
{
    const auto it = std::find(m_Series.begin(), m_Series.end(), oldSeries);
    if (it == m_Series.end() || !newSeries)
        return false;
    *it = newSeries;
    Changed();
    return true;
}

int ChartModel::IndexOfSeries(const SeriesData* series) const
{
    const auto it = std::find(m_Series.begin(), m_Series.end(), series);
    return it == m_Series.end() ? -1 : static_cast<int>(it - m_Series.begin());
}

AxisModel* ChartModel::Axis(AxisId id)
{
    return const_cast<AxisModel*>(static_cast<const ChartModel*>(this)->Axis(id));
}

const AxisModel* ChartModel::Axis(AxisId id) const
{
    if (id >= 0 && id < 4)
        return &m_Standard[id];
    const auto it = m_Custom.find(id);
    return it == m_Custom.end() ? nullptr : &it->second;
}

AxisId ChartModel::AddCustomAxis(bool horizontal)
{
    const AxisId id = m_NextCustom++;
    AxisModel& axis = m_Custom[id];
    axis.Horizontal = horizontal;
    Changed();
    return id;
}

bool ChartModel::RemoveCustomAxis(AxisId id)
{
    const auto it = m_Custom.find(id);
    if (it == m_Custom.end())
        return false;
    const AxisId fallback = it->second.Horizontal ? kBottomAxis : kLeftAxis;
    m_Custom.erase(it);
    for (SeriesData* series : m_Series) {
        if (series->HorizAxis == id)
            series->HorizAxis = fallback;
        if (series->VertAxis == id)
            series->VertAxis = fallback;
    }
    Changed();
    return true;
}

std::vector<AxisId> ChartModel::CustomAxes() const
{
    std::vector<AxisId> ids;
    for (const auto& entry : m_Custom)
        ids.push_back(entry.first);
    return ids;
}

void ChartModel::Changed()
{
    ++m_Revision;
    if (m_Locked) {
        m_ChangedWhileLocked = true;
        return;
    }
    if (m_Observer)
        m_Observer();
}

void ChartModel::SetLocked(bool locked)
{
    if (locked == m_Locked)
        return;
    m_Locked = locked;
    if (!locked && m_ChangedWhileLocked) {
        m_ChangedWhileLocked = false;
        if (m_Observer)
            m_Observer();
    }
}

// ---------------------------------------------------------------- ChartLayout

namespace {

// The standard axis when it is visible and shows its labels, else null.
const AxisModel* LabelledAxis(const ChartModel& chart, AxisId id)
{
    const AxisModel& axis = *chart.Axis(id);
    return axis.Visible && axis.LabelsVisible ? &axis : nullptr;
}

// The standard axis when it is visible and has a title, else null.
const AxisModel* TitledAxis(const ChartModel& chart, AxisId id)
{
    const AxisModel& axis = *chart.Axis(id);
    return axis.Visible && !axis.Title.empty() ? &axis : nullptr;
}

// Half the label height of the left and right axes that show labels (their end labels are
// centred on the plot's corners), rounded up; 0 without such labels.
int VerticalLabelHalf(const ChartModel& chart, const ITextMetrics& metrics)
{
    int half = 0;
    for (AxisId id : {kLeftAxis, kRightAxis})
        if (const AxisModel* axis = LabelledAxis(chart, id))
            half = std::max(half, (metrics.TextHeight("0", axis->LabelFontSize) + 1) / 2);
    return half;
}

} // namespace

int ChartLayout::LabelGap(AxisId id, const ChartModel& chart, const ITextMetrics* metrics)
{
    const AxisModel* axis = chart.Axis(id);
    if (!axis)
        return 0;
    const int tick = std::max(axis->TickLength, 0);
    if (!axis->Horizontal || id > kBottomAxis || !metrics)
        return tick;
    // A vertical axis' end label, centred on the plot's first (last) row, reaches half its
    // height beyond the plot's edge; one row more stays free between it and the row.
    int gap = tick;
    for (AxisId vertical : {kLeftAxis, kRightAxis})
        if (const AxisModel* labelled = LabelledAxis(chart, vertical))
            gap = std::max(gap, metrics->TextHeight("0", labelled->LabelFontSize) / 2 + 1);
    return gap;
}

TRect ChartLayout::plotRect(TSize size, const ChartModel& chart, const ITextMetrics* metrics)
{
    TRect r;
    r.left = static_cast<int>(std::lround(size.width * chart.MarginLeft / 100.0));
    r.right = size.width - static_cast<int>(std::lround(size.width * chart.MarginRight / 100.0));
    r.top = static_cast<int>(std::lround(size.height * chart.MarginTop / 100.0));
    r.bottom =
        size.height - static_cast<int>(std::lround(size.height * chart.MarginBottom / 100.0));
    if (metrics && chart.AxesVisible) {
        const auto shown = [&](AxisId id) { return LabelledAxis(chart, id); };
        const auto titleHeight = [&](AxisId id) {
            const AxisModel* axis = TitledAxis(chart, id);
            return axis ? metrics->TextHeight(axis->Title, axis->LabelFontSize) : 0;
        };
        // A horizontal axis: the gap, its labels' row and its title's row.
        const auto rowRoom = [&](AxisId id) {
            const AxisModel* axis = shown(id);
            const int labels = axis ? metrics->TextHeight("0", axis->LabelFontSize) : 0;
            const int title = titleHeight(id);
            return labels + title > 0 ? LabelGap(id, chart, metrics) + labels + title : 0;
        };
        r.top += rowRoom(kTopAxis);
        r.bottom -= rowRoom(kBottomAxis);
        // A vertical axis' end labels are centred on the plot's top and bottom: half of each
        // must fit between the edge and the chart's border (the bottom axis may show none).
        const int halfRow = VerticalLabelHalf(chart, *metrics);
        r.top = std::max(r.top, halfRow);
        r.bottom = std::min(r.bottom, size.height - halfRow);
        // A vertical axis' labels follow from the plot's height alone, which is now known: its
        // room is the widest label it draws, an inner one ("0.333333") as well as its ends,
        // the tick and its title's column.
        const auto columnRoom = [&](AxisId id) {
            const AxisModel* axis = shown(id);
            const int title = titleHeight(id);
            if (!axis)
                return title > 0 ? std::max(chart.Axis(id)->TickLength, 0) + title : 0;
            const AxisMapping mapping(*axis, r);
            int widest = WidestLabel(*axis, *metrics);
            for (double v : mapping.LabelValues(mapping.Increment(metrics)))
                widest = std::max(widest,
                                  metrics->TextWidth(axis->FormatLabel(v), axis->LabelFontSize));
            return widest + std::max(axis->TickLength, 0) + title;
        };
        const int left = columnRoom(kLeftAxis);
        const int right = columnRoom(kRightAxis);
        // A horizontal axis' end labels are centred on the plot's edges: half of each must
        // fit between the edge and the chart's border.
        int half = 0;
        for (AxisId id : {kTopAxis, kBottomAxis})
            if (const AxisModel* axis = shown(id))
                half = std::max(half, (WidestLabel(*axis, *metrics) + 1) / 2);
        r.left = std::max(r.left + left, half);
        r.right = std::min(r.right - right, size.width - half);
    }
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// ---------------------------------------------------------------- AxisMapping

AxisMapping::AxisMapping(const AxisModel& axis, const TRect& plot) : m_Axis(axis), m_Plot(plot) {}

double AxisMapping::LengthPixels() const
{
    return m_Axis.Horizontal ? m_Plot.Width() - 1.0 : m_Plot.Height() - 1.0;
}

int AxisMapping::StartPixel() const
{
    const bool leftOrBottom = !m_Axis.Inverted;
    if (m_Axis.Horizontal)
        return leftOrBottom ? m_Plot.left : m_Plot.right - 1;
    return leftOrBottom ? m_Plot.bottom - 1 : m_Plot.top;
}

int AxisMapping::EndPixel() const
{
    const bool rightOrTop = !m_Axis.Inverted;
    if (m_Axis.Horizontal)
        return rightOrTop ? m_Plot.right - 1 : m_Plot.left;
    return rightOrTop ? m_Plot.top : m_Plot.bottom - 1;
}

double AxisMapping::Position(double value) const
{
    // start + (value - min) x pixels per unit: ValuesToPixels computes the same.
    const double start = StartPixel();
    const double span = EndPixel() - start;
    if (m_Axis.Logarithmic) {
        if (!(value > 0) || !(m_Axis.Min > 0) || !(m_Axis.Max > 0))
            return std::numeric_limits<double>::quiet_NaN();
        const double low = std::log10(m_Axis.Min);
        return start + (std::log10(value) - low) * (span / (std::log10(m_Axis.Max) - low));
    }
    return start + (value - m_Axis.Min) * (span / (m_Axis.Max - m_Axis.Min));
}

int AxisMapping::ValueToPixel(double value) const
{
    return RoundPosition(Position(value));
}

void AxisMapping::ValuesToPixels(const double* values, std::size_t count, int* pixels) const
{
    // The same operations in the same order as Position, so every pixel equals ValueToPixel's.
    const double start = StartPixel();
    const double span = EndPixel() - start;
    if (m_Axis.Logarithmic) {
        if (!(m_Axis.Min > 0) || !(m_Axis.Max > 0)) {
            std::fill(pixels, pixels + count, kNoPixel);
            return;
        }
        const double low = std::log10(m_Axis.Min);
        const double scale = span / (std::log10(m_Axis.Max) - low);
        for (std::size_t i = 0; i < count; ++i) {
            const double value = values[i];
            const double position = value > 0 ? start + (std::log10(value) - low) * scale
                                              : std::numeric_limits<double>::quiet_NaN();
            pixels[i] = RoundPosition(position);
        }
        return;
    }
    MapLinear(values, count, pixels, start, m_Axis.Min, span / (m_Axis.Max - m_Axis.Min));
}

AxisMapping::Constants AxisMapping::MappingConstants() const
{
    // The same constants as ValuesToPixels.
    Constants c;
    c.Start = StartPixel();
    const double span = EndPixel() - c.Start;
    c.Log = m_Axis.Logarithmic;
    if (c.Log) {
        if (!(m_Axis.Min > 0) || !(m_Axis.Max > 0))
            return c;
        c.Low = std::log10(m_Axis.Min);
        c.Scale = span / (std::log10(m_Axis.Max) - c.Low);
    } else {
        c.Low = m_Axis.Min;
        c.Scale = span / (m_Axis.Max - m_Axis.Min);
    }
    c.Usable = std::isfinite(c.Start) && std::isfinite(c.Low) && std::isfinite(c.Scale) &&
               c.Scale != 0;
    return c;
}

double AxisMapping::PixelToValue(int pixel) const
{
    const double start = StartPixel();
    const double end = EndPixel();
    const double part = end == start ? 0.0 : (pixel - start) / (end - start);
    if (m_Axis.Logarithmic) {
        if (!(m_Axis.Min > 0) || !(m_Axis.Max > 0))
            return std::numeric_limits<double>::quiet_NaN();
        const double low = std::log10(m_Axis.Min);
        return std::pow(10.0, low + part * (std::log10(m_Axis.Max) - low));
    }
    return m_Axis.Min + part * (m_Axis.Max - m_Axis.Min);
}

double AxisMapping::Increment(const ITextMetrics* metrics) const
{
    if (m_Axis.Logarithmic)
        return 10.0;
    const double range = std::fabs(m_Axis.Max - m_Axis.Min);
    const double length = LengthPixels();
    if (!(range > 0) || !std::isfinite(range) || !(length > 0))
        return m_Axis.DesiredIncrement > 0 ? m_Axis.DesiredIncrement : 1.0;
    // The room one label needs along the axis, with a gap of half a label height.
    int labelSize = 1;
    if (metrics) {
        const int height = metrics->TextHeight("0", m_Axis.LabelFontSize);
        if (m_Axis.Horizontal) {
            labelSize = WidestLabel(m_Axis, *metrics) + height / 2;
        } else {
            labelSize = height + height / 2;
        }
        labelSize = std::max(labelSize, 1);
    }
    const auto fits = [&](double step) { return step / range * length >= labelSize; };
    double automatic = std::pow(10.0, std::floor(std::log10(range)) - 3);
    for (int guard = 0; guard < 40 && !fits(automatic); ++guard) {
        const double decade = std::pow(10.0, std::floor(std::log10(automatic) + 1e-9));
        const double mantissa = std::round(automatic / decade);
        automatic = mantissa < 2 ? 2 * decade : mantissa < 5 ? 5 * decade : 10 * decade;
    }
    if (m_Axis.DesiredIncrement > 0 && fits(m_Axis.DesiredIncrement))
        return m_Axis.DesiredIncrement;
    return automatic;
}

std::vector<double> AxisMapping::LabelValues(double increment) const
{
    std::vector<double> values;
    const double low = std::min(m_Axis.Min, m_Axis.Max);
    const double high = std::max(m_Axis.Min, m_Axis.Max);
    if (!(increment > 0) || !std::isfinite(low) || !std::isfinite(high))
        return values;
    if (m_Axis.Logarithmic) {
        if (!(low > 0))
            return values;
        for (double v = std::pow(10.0, std::ceil(std::log10(low) - 1e-12)); v <= high * (1 + 1e-12);
             v *= 10)
            values.push_back(v);
        return values;
    }
    const double first = std::ceil(low / increment - 1e-9);
    for (double k = first; k * increment <= high + increment * 1e-9 && values.size() < 10000; ++k)
        values.push_back(k * increment == 0 ? 0.0 : k * increment);
    return values;
}

} // namespace DiagramKit
