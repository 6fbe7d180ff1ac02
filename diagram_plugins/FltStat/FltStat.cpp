// The statistics filter: the sweep's statistics, the box as a hot spot of the chart, its
// place and drag, the five rows, the XML and the library's exports.
#include "FltStat.h"

#include <algorithm>
#include <cmath>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/Statistics.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/TrIn.h"

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFltStat, "STATISTICS",
                         "FILTER_STATIC")

namespace DiagramKit {

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

constexpr int kLeftButton = SHotSpotMouse::Left;
constexpr int kRightButton = SHotSpotMouse::Right;
constexpr int kRowStep = 15;
constexpr int kValueColumn = 65;
// The least room between the widest caption and the values, and around the rows.
constexpr int kColumnGap = 6;
constexpr int kTextMargin = 2;

// A stored fraction: a value that is not finite reads as unplaced.
double PlaceFraction(double value)
{
    // DrawFilter compares with exactly -1.0 to recognise an unplaced box, so this value must match
    // the one there.
    return std::isfinite(value) ? value : -1.0;
}

// A pixel from a fraction of the plot, the fraction dropped toward zero; far outside the
// plot it is only kept in the int range (ValidatePosition brings it back).
int PixelOf(int origin, int extent, double fraction)
{
    double p = origin + extent * fraction;
    // Written as a negated test so that NaN, for which every comparison is false, also ends at the
    // limit. Converting a double outside the int range is undefined, and 1e9 leaves room for
    // adding the box size later. In range, origin 50, extent 400 and fraction 0.25 give pixel 150.
    if (!(p > -1e9))
        p = -1e9;
    if (p > 1e9)
        p = 1e9;
    return static_cast<int>(p);
}

std::string ValueText(double value, int decimals, const std::string& units)
{
    if (std::isnan(value))
        return Tr("Н/Д");
    // Two decimals round at 10^-2, so 3.14159 shows as 3.14. The space is added even when units is
    // empty.
    const double rounded = PLCore::round_to(value, -decimals, PLCore::drmNearest);
    return DoubleToStr(rounded, TFloatFormat::General, 15) + " " + units;
}

} // namespace

CFltStat::CFltStat() = default;

// The hot spot's handlers hold this pointer, so the spot has to leave the chart before the filter
// is gone.
CFltStat::~CFltStat()
{
    RemoveBox();
}

// ---------------------------------------------------------------- switch and data

void CFltStat::ChangedEnabled(bool enabled)
{
    // The storage exists only while the filter is enabled; Process and Rows take its absence as
    // having no data. Storage and box are settled before the repaint is asked for, so a drawing
    // that follows finds them in the new state.
    if (enabled) {
        if (!m_Stat)
            m_Stat = std::make_unique<PLCore::CStatStorage>();
        m_Stat->Reset();
    } else {
        m_Stat.reset();
        // Only the hot spot goes; the stored fractions stay, and DrawFilter puts a new box at the
        // same place once the filter is enabled again.
        RemoveBox();
    }
    if (m_Trace) {
        if (DiagramInterface* diagram = m_Trace->GetDiagram())
            diagram->RepaintChart();
    }
    UpdateStatus();
    if (m_Trace)
        FilterParametersUpdated(true);
}

void CFltStat::UpdateStatus()
{
    m_StatusLine = GetEnabled() ? Tr("Стат") : std::string();
}

// The arguments are ignored: each call starts over and reads every point the trace holds, so a
// sweep arriving in pieces never counts a point twice.
void CFltStat::Process(bool, int, int, int)
{
    if (!m_Stat || !m_Trace)
        return;
    m_Stat->Reset();
    const unsigned n = m_Trace->Count();
    for (unsigned i = 0; i < n; ++i)
        m_Stat->AddValue(m_Trace->Value(dvtResponse, i, false));
}

void CFltStat::DiagramChanged()
{
    DiagramInterface* diagram = m_Trace ? m_Trace->GetDiagram() : nullptr;
    m_Canvas = diagram ? diagram->GetChartCanvas() : nullptr;
    // A box on the same chart survives the change. Otherwise it is removed from the old chart,
    // which must still exist here, and the next DrawFilter makes one on the new chart.
    if (m_BoxId && (!diagram || diagram->GetChartControl() != m_BoxChart))
        RemoveBox();
}

void CFltStat::Assign(CFilter* source)
{
    // Only the switch is copied. The box keeps its own place, and a source of another class
    // changes nothing.
    if (auto* other = dynamic_cast<CFltStat*>(source))
        SetEnabled(other->GetEnabled(), false);
}

// ---------------------------------------------------------------- XML

int CFltStat::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    // The place is written even when the filter is disabled, as fractions of the plot, so it does
    // not depend on the window size at the time of saving.
    PLCore::AddAttribute(element, "enabled", GetEnabled());
    PLCore::AddAttribute(element, "posX", m_PosX);
    PLCore::AddAttribute(element, "posY", m_PosY);
    return 0;
}

int CFltStat::Deserialize(PLCore::CXmlNode element, const char*)
{
    // Without an element the filter is disabled but keeps its place; an element lacking posX or
    // posY makes the box unplaced. The switch is set last, when the place is already loaded.
    bool on = false;
    if (element) {
        on = PLCore::GetNodeBoolValue(element, "@enabled", false);
        m_PosX = PlaceFraction(PLCore::GetNodeDoubleValue(element, "@posX", -1.0));
        m_PosY = PlaceFraction(PLCore::GetNodeDoubleValue(element, "@posY", -1.0));
    }
    SetEnabled(on, false);
    return 0;
}

// ---------------------------------------------------------------- the box

void CFltStat::RemoveBox()
{
    if (m_BoxId && m_BoxChart)
        m_BoxChart->HotSpots().Remove(m_BoxId);
    // Clearing both fields makes a second call do nothing, and an id of 0 tells DrawFilter to make
    // a new box.
    m_BoxId = 0;
    m_BoxChart = nullptr;
}

// Needs a non-null m_Trace, which DrawFilter has checked. The spot is added without bounds;
// DrawFilter sets them once the box has been measured.
void CFltStat::MakeBox(ChartModel& chart)
{
    SHotSpot spot;
    spot.Cursor = kCursorSizeAll;
    spot.Hint = Tr("Статистические данные трассы ") + m_Trace->GetName();
    spot.OnPress = [this](const SHotSpotMouse& m) {
        OnMouseDown(m.Button, static_cast<int>(m.ShiftState), m.At.x, m.At.y, m.Screen.x,
                    m.Screen.y);
    };
    spot.OnMove = [this](const SHotSpotMouse& m) {
        OnMouseMove(m.Buttons, static_cast<int>(m.ShiftState), m.At.x, m.At.y);
    };
    m_BoxChart = &chart;
    m_BoxId = chart.HotSpots().Add(std::move(spot));
}

// The reverse of PixelOf: x = 150 in a plot from 50 to 450 gives 100 / 400 = 0.25. A plot without
// width or height keeps the former fraction, as there is nothing to divide by.
void CFltStat::StorePosition(int x, int y)
{
    const int width = m_Plot.right - m_Plot.left;
    const int height = m_Plot.bottom - m_Plot.top;
    if (width != 0)
        m_PosX = static_cast<double>(x - m_Plot.left) / width;
    if (height != 0)
        m_PosY = static_cast<double>(y - m_Plot.top) / height;
}

// The right and bottom limits come last and win when the plot is smaller than the box: 150 pixels
// in a plot from 0 to 100 give x = 5 first, then 100 - 150 = -50. The result depends on m_Plot and
// m_BoxWidth as DrawFilter last set them.
TPoint CFltStat::ValidatePosition(int x, int y) const
{
    if (x < m_Plot.left + 5)
        x = m_Plot.left + 5;
    if (x + m_BoxWidth > m_Plot.right)
        x = m_Plot.right - m_BoxWidth;
    if (y < m_Plot.top)
        y = m_Plot.top;
    if (y + kBoxHeight > m_Plot.bottom)
        y = m_Plot.bottom - kBoxHeight;
    return {x, y};
}

void CFltStat::DrawFilter()
{
    if (!GetEnabled() || !m_Trace || !m_Trace->GetVisible())
        return;
    DiagramInterface* diagram = m_Trace->GetDiagram();
    if (!diagram)
        return;
    m_Canvas = diagram->GetChartCanvas();
    m_Plot = diagram->GetChartWindowBounds();
    int x = 0;
    int y = 0;
    // This must come before the test for a missing box, so that a changed chart gets a new spot in
    // the same call.
    if (m_BoxId && diagram->GetChartControl() != m_BoxChart)
        RemoveBox();
    if (!m_BoxId) {
        ChartModel* chart = diagram->GetChartControl();
        if (!chart)
            return;
        MakeBox(*chart);
        int index = static_cast<int>(diagram->GetTraceCount()) - 1;
        for (; index >= 0; --index)
            if (diagram->Trace(static_cast<unsigned>(index)) == m_Trace)
                break;
        if (index < 0)
            PLCore::Assert("number>=0", "FltStat", "CFltStat::DrawFilter");
        if (m_PosX == -1.0 || m_PosY == -1.0) {
            x = m_Plot.right - 160;
            // Boxes not yet placed are stacked by trace index, each 80 pixels above the one
            // before, so trace 2 starts 160 pixels above trace 0.
            y = m_Plot.bottom - 25 - kBoxHeight - 80 * index;
            StorePosition(x, y);
        } else {
            x = PixelOf(m_Plot.left, m_Plot.right - m_Plot.left, m_PosX);
            y = PixelOf(m_Plot.top, m_Plot.bottom - m_Plot.top, m_PosY);
        }
    } else {
        x = PixelOf(m_Plot.left, m_Plot.right - m_Plot.left, m_PosX);
        y = PixelOf(m_Plot.top, m_Plot.bottom - m_Plot.top, m_PosY);
    }
    // The values start behind the widest caption, and the box holds the longest value.
    SRow rows[5];
    Rows(rows);
    int valueColumn = kValueColumn;
    if (m_Canvas) {
        // The font is set before measuring, because the text widths depend on it.
        m_Canvas->SetFont(PLCore::GetBaseFontName(), 8, m_Trace->GetColor());
        int captions = 0;
        int values = 0;
        for (const SRow& row : rows) {
            captions = std::max(captions, m_Canvas->TextWidth(row.caption));
            values = std::max(values, m_Canvas->TextWidth(row.value));
        }
        // A widest caption of 50 leaves the column at 65, while one of 70 moves it to 76.
        valueColumn = std::max(kValueColumn, captions + kColumnGap);
        m_BoxWidth = std::max(kBoxWidth, kTextMargin + valueColumn + values + kTextMargin);
    }
    // The clamped place goes to m_Box but not into the stored fractions, so a box pushed inward by
    // a small plot returns when the plot grows.
    const TPoint p = ValidatePosition(x, y);
    m_Box = {p.x, p.y, p.x + m_BoxWidth, p.y + kBoxHeight};
    m_BoxChart->HotSpots().SetBounds(m_BoxId, m_Box);
    // Without a canvas the hot spot still gets its bounds, using the last known width; only the
    // text is left out.
    if (!m_Canvas)
        return;

    IChartCanvas& canvas = *m_Canvas;
    DiagramControlInterface* control = diagram->GetControl();
    const SColorTheme* theme = control ? control->GetTheme() : nullptr;
    canvas.SetBrush(theme ? theme->Background : clWhite);
    const int x0 = p.x + kTextMargin;
    const int y0 = p.y + kTextMargin;
    for (int i = 0; i < 5; ++i) {
        canvas.TextOut(x0, y0 + kRowStep * i, rows[i].caption);
        canvas.TextOut(x0 + valueColumn, y0 + kRowStep * i, rows[i].value);
    }
}

void CFltStat::Rows(SRow (&rows)[5]) const
{
    const double nan = std::nan("");
    // NaN in the values makes ValueText show "Н/Д" in all five rows while there is no storage.
    PLCore::SStatInfo info{nan, nan, nan, nan, nan, 0, nan};
    if (m_Stat)
        info = m_Stat->GetStatInfo();
    const int f = m_Trace ? m_Trace->GetFractionSize(dvtResponse) : 6;
    const std::string u =
        m_Trace ? PLCore::GetUnitsString(m_Trace->GetQuantity(dvtResponse)) : std::string();
    // A variance is in squared units, so it gets twice the decimals, held within 0..9: f = 3 gives
    // 6, f = 6 gives 9 instead of 12. Its row names no unit.
    const int varianceDecimals = std::min(std::max(2 * f, 0), 9);
    rows[0] = {Tr("Минимум"), ValueText(info.dMin, f, u)};
    rows[1] = {Tr("Максимум"), ValueText(info.dMax, f, u)};
    rows[2] = {Tr("Среднее"), ValueText(info.dMean, f, u)};
    rows[3] = {Tr("Дисперсия"), ValueText(info.dVariance, varianceDecimals, "")};
    rows[4] = {Tr("СКО"), ValueText(info.dDeviation, f, PLCore::TrimDecibels(u))};
}

// ---------------------------------------------------------------- mouse

void CFltStat::OnMouseDown(int button, int, int x, int y, int screenX, int screenY)
{
    m_PressX = x;
    m_PressY = y;
    DiagramInterface* diagram = m_Trace ? m_Trace->GetDiagram() : nullptr;
    if (diagram) {
        diagram->SetFocus();
        const int index = diagram->GetTraceIndex(m_Trace);
        if (index >= 0)
            diagram->SelectTrace(static_cast<unsigned>(index));
    }
    if (button == kRightButton && m_OnPopup) {
        // The call goes through a copy, so a handler that replaces m_OnPopup does not destroy
        // itself while running.
        const TPopupEvent handler = m_OnPopup;
        handler(screenX, screenY);
    }
}

void CFltStat::OnMouseMove(int buttons, int, int x, int y)
{
    if (!(buttons & kLeftButton) || !m_Trace || !m_BoxId)
        return;
    const int dx = x - m_PressX;
    const int dy = y - m_PressY;
    if (dx == 0 && dy == 0)
        return;
    // The place is clamped before it is stored, so dragging past an edge leaves the box at the
    // edge and not at a fraction beyond it.
    const TPoint p = ValidatePosition(m_Box.left + dx, m_Box.top + dy);
    StorePosition(p.x, p.y);
    // DrawFilter runs at once to bring m_Box and the spot's bounds up to date, since the next move
    // starts from m_Box.
    DrawFilter();
    if (DiagramInterface* diagram = m_Trace->GetDiagram())
        diagram->RepaintChart();
}

} // namespace DiagramKit
