/*
 * Computes where the parts of a channel's status bar go and what lies under a point; it does no
 * drawing. Layout gathers the channel's visible measurements through Collect, then arranges either
 * a row with stimulus values, trace boxes and indicators (citFirst) or a column of stacked
 * indicators. HitTest reads the boxes stored by the last Layout, so Layout has to run first and
 * again after a change. The row form also needs SetPosition with text metrics beforehand, as its
 * heights are derived there.
 */
#include "DiagramKit/MeasurementBar.h"

#include <algorithm>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr std::size_t kMaxItemText = 35;
constexpr int kTraceBox = 11;
// A step of 15 with a box of 11 leaves a gap of 4 between neighbouring trace boxes.
constexpr int kTraceStep = 15;
constexpr int kUpperBoxWidth = 40;

// Both edges count as inside, so a box from 100 to 111 is hit at 111 too.
bool Inside(const TRect& r, int x, int y)
{
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The first `count` characters of a UTF-8 text.
std::string CutCharacters(const std::string& text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on
        // the first byte of the character after the last one kept, so no character is split: "Имя"
        // cut to 2 returns at byte 4 with "Им".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count)
            return text.substr(0, i);
    }
    return text;
}

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    // Blank text must leave here, because substr with npos as its start would throw.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

TExStatusBar::TExStatusBar(DiagramInterface* diagram) : m_Diagram(diagram) {}

void TExStatusBar::SetPosition(EChannelIndicatorType position, const ITextMetrics* metrics)
{
    m_Position = position;
    if (position == citFirst) {
        // Without metrics the earlier row text height stays in use. With a text height of 14 the
        // row text takes 18 and the bar 26.
        if (metrics)
            m_RowTextHeight = metrics->TextHeight("TEST", kBarFontSize) + 4;
        m_Height = m_RowTextHeight + 8;
        m_SingleRowHeight = m_Height;
    } else {
        m_Width = kUpperBarWidth;
    }
}

void TExStatusBar::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

void TExStatusBar::SetColors(TColor active, TColor inactive)
{
    m_ActiveColor = active;
    m_InactiveColor = inactive;
    // The frame colours are derived from the fill colours here, so both pairs have to be set
    // through this method to stay in step.
    m_ActiveFrameColor = static_cast<TColor>(
        PLCore::BrightColor(static_cast<PLCore::TColor>(active), -20));
    m_InactiveFrameColor = static_cast<TColor>(
        PLCore::BrightColor(static_cast<PLCore::TColor>(inactive), -20));
}

// A null measurement counts as not carried, which lets callers pass the result of a lookup
// unchecked.
bool TExStatusBar::Carries(MeasurementInterface* measurement) const
{
    return measurement && measurement->GetParameter("channel") == m_Channel;
}

void TExStatusBar::Collect()
{
    m_Indicators.clear();
    m_Measurement = nullptr;
    if (!m_Diagram)
        return;
    for (unsigned i = 0; i < m_Diagram->MeasurementCount(); ++i) {
        MeasurementInterface* m = m_Diagram->Measurement(i);
        if (!Carries(m) || !m->GetVisible())
            continue;
        // The first visible measurement of the channel supplies the stimulus range and units;
        // later ones add only indicators.
        if (!m_Measurement)
            m_Measurement = m;
        const int count = m->GetIndicatorCount(m_Position);
        for (int k = 0; k < count; ++k) {
            const SChannelIndicator& indicator = m->GetIndicator(m_Position, k);
            // Finds the sorted insertion point, keeping indexes ascending and unique. With -2, 1,
            // 3 present, a 2 goes before the 3. LayoutIndicators relies on negative indexes coming
            // first.
            auto at = std::find_if(m_Indicators.begin(), m_Indicators.end(),
                                   [&](const SChannelIndicator& e) {
                                       return e.Index >= indicator.Index;
                                   });
            // The indicator of the measurement that comes first wins.
            if (at != m_Indicators.end() && at->Index == indicator.Index)
                continue;
            m_Indicators.insert(at, indicator);
        }
    }
}

bool TExStatusBar::Layout(const SBarPlace& place, const ITextMetrics& normal,
                          const ITextMetrics& bold)
{
    // Emptied before the early return, so a bar that cannot be laid out keeps no old trace or
    // indicator boxes.
    m_TraceBoxes.clear();
    m_IndicatorBoxes.clear();
    m_IndicatorRects.fill(TRect{});
    m_TraceRects.fill(TRect{});
    if (!m_Visible || (m_Position == citFirst && m_SingleRowHeight == 0) ||
        place.PlotRight == place.PlotLeft)
        return false;
    Collect();
    m_Active = false;
    // The bar is active only when exactly one trace is selected and that trace belongs to this
    // channel.
    if (m_Diagram && m_Diagram->GetSelectedTracesCount() == 1) {
        TraceInterface* selected = m_Diagram->SelectedTrace(0);
        m_Active = selected && Carries(selected->Measurement());
    }
    // Half of what the caption height leaves of kUpperBarWidth, used as the margin on both axes.
    // The column form places its caption below m_Height.
    const int g = (kUpperBarWidth - normal.TextHeight("TEST", kBarCaptionSize)) / 2;
    m_CaptionX = g;
    m_CaptionY = m_Position == citFirst ? g : m_Height + g;
    if (!m_Measurement) {
        // No visible measurement of the channel: the bar shows its background only.
        m_Items = {};
        return true;
    }
    if (m_Position == citFirst)
        LayoutLower(place, normal, bold);
    else
        LayoutIndicators(normal, 4, 4, 0);
    return true;
}

void TExStatusBar::LayoutLower(const SBarPlace& place, const ITextMetrics& normal,
                               const ITextMetrics& bold)
{
    MeasurementInterface* m = m_Measurement;
    SStimulusItem& start = m_Items[0];
    SStimulusItem& centre = m_Items[1];
    SStimulusItem& stop = m_Items[2];
    // The arguments run start, stop, centre, while m_Items keeps the centre in the middle at index
    // 1.
    m->GetOptimalRange(start.Value, stop.Value, centre.Value, start.Exponent, stop.Exponent,
                       centre.Exponent);
    // Each exponent has to move with its value, since the text is built from the pair.
    if (m->HasReversedSweep()) {
        std::swap(start.Value, stop.Value);
        std::swap(start.Exponent, stop.Exponent);
    }
    const std::string units = PLCore::GetUnitsString(m->GetStimulusQuantity());
    const int boldSize = kBarFontSize + 1;
    const int h = bold.TextHeight("TEST", boldSize);
    // Equal start and stop leave just the centre item, and the response quantity tested below
    // removes the centre. When both apply, no value is shown.
    const bool span = m->GetStimulusStart() != m->GetStimulusStop();
    const bool noCentre = m->GetResponseQuantity() == "tms(P)/Hz";
    int valueWidth = 0;
    for (int i = 0; i < 3; ++i) {
        SStimulusItem& item = m_Items[i];
        item.Top = (m_SingleRowHeight - h) / 2;
        item.Height = h;
        const bool shown = (span || i == 1) && !(i == 1 && noCentre);
        // The limit counts characters rather than bytes, so units in non-Latin letters are not cut
        // short. A hidden item gets empty text and zero width, which HitTest skips.
        item.Text = shown ? CutCharacters(PLCore::OptimalValueToString(item.Value, item.Exponent,
                                                                       units, ""),
                                          kMaxItemText)
                          : std::string();
        item.Width = shown ? bold.TextWidth(item.Text, boldSize) : 0;
        if (shown)
            valueWidth += item.Width + 4;
    }

    std::vector<int> traces;
    const unsigned traceCount = m_Diagram->GetTraceCount();
    for (unsigned i = 0; i < traceCount; ++i) {
        TraceInterface* t = m_Diagram->Trace(i);
        if (t && t->GetVisible() && Carries(t->Measurement()))
            traces.push_back(static_cast<int>(i));
    }
    const int boxesWidth = kTraceStep * static_cast<int>(traces.size());
    int leftWidth = 0, rightWidth = 0;
    // Negative indexes belong to the left group, the others to the right. The 14 is the 10 of
    // padding and 4 of gap that LayoutIndicators uses for each box.
    for (const SChannelIndicator& e : m_Indicators)
        (e.Index < 0 ? leftWidth : rightWidth) += normal.TextWidth(e.Text, kBarFontSize) + 14;

    start.Left = place.ChartLeft + 4;
    centre.Left = place.PlotLeft + (place.PlotRight - place.PlotLeft - centre.Width) / 2;
    const int w = place.ChartWidth;
    // One row needs three things: everything fits the chart width, the right group fits between
    // centre and stop, and the boxes with the left group fit between start and centre. For the
    // last, a start item ending at 104 and a centre at 350 leave 246, enough for three boxes (45),
    // a left group of 100 and a margin of 8, together 153.
    const bool oneRow = boxesWidth + valueWidth + leftWidth + rightWidth <= w &&
                        centre.Width / 2 + rightWidth + stop.Width + 8 <= w / 2 &&
                        centre.Left - (start.Left + start.Width) >= boxesWidth + leftWidth + 8;
    // The two rows share one 8-pixel padding: single rows of 26 give 44, which is two text rows of
    // 18 plus 8.
    const int height = oneRow ? m_SingleRowHeight : 2 * m_SingleRowHeight - 8;
    m_TwoRows = !oneRow;
    // The new height is stored before the handler runs, so a layout started from the handler finds
    // the height unchanged and does not call it again.
    if (OnAutoResized && height != m_Height) {
        m_Height = height;
        OnAutoResized(this);
    }

    // Read after OnAutoResized, so a width the handler sets through SetSize is taken into account.
    stop.Left = m_Width - stop.Width - 4;
    int x = m_TwoRows ? start.Left : start.Left + start.Width + 8;
    // With a row height of 26 the boxes start at 7 in one row, or at 26 + 7 - 8 = 25 when they
    // move to the second.
    const int y = m_TwoRows ? m_SingleRowHeight + (m_SingleRowHeight - kTraceBox) / 2 - 8
                            : (m_SingleRowHeight - kTraceBox) / 2;
    for (int index : traces) {
        const TRect rect{x, y, x + kTraceBox, y + kTraceBox};
        // Rectangles are stored by trace index, not by place in the row. A trace with an index of
        // kBarRects or more gets no box, but its step stays reserved.
        if (index < kBarRects) {
            m_TraceRects[index] = rect;
            m_TraceBoxes.push_back({rect, m_Diagram->Trace(index)->GetColor(), index});
        }
        x += kTraceStep;
    }
    // rightWidth includes a gap after the last box, and the 4 takes it off again. In two rows the
    // group then ends flush with the stop item; in one row it is centred between centre and stop.
    const int rightGroup = m_TwoRows
                               ? stop.Left + stop.Width - rightWidth + 4
                               : (centre.Left + centre.Width + stop.Left - rightWidth + 4) / 2;
    // In two rows the indicators follow the trace boxes, 4 above the bottom edge. In one row the
    // left group is centred between the trace boxes and the centre item.
    if (m_TwoRows)
        LayoutIndicators(normal, x, m_Height - m_RowTextHeight - 4, rightGroup);
    else
        LayoutIndicators(normal, (centre.Left + x - leftWidth + 4) / 2, 4, rightGroup);
}

// The column form moves y down from box to box and ignores rightGroupX; the row form moves x to
// the right.
void TExStatusBar::LayoutIndicators(const ITextMetrics& normal, int x, int y, int rightGroupX)
{
    const int lineHeight = normal.TextHeight("TEST", kBarFontSize) + 2;
    // Each box also fills a slot of m_IndicatorRects, so indicators past kBarRects are left out.
    const int count = std::min(static_cast<int>(m_Indicators.size()), kBarRects);
    for (int c = 0; c < count; ++c) {
        const SChannelIndicator& e = m_Indicators[c];
        SBarIndicatorBox box;
        box.Entry = c;
        if (m_Position == citSecond) {
            std::vector<std::string> lines;
            if (!e.Text.empty()) {
                std::size_t from = 0;
                for (;;) {
                    // At the last piece the length computed from npos is huge, and substr clamps
                    // it to the end of the text. A trailing newline yields one more, empty line.
                    const auto at = e.Text.find('\n', from);
                    lines.push_back(Trim(e.Text.substr(from, at - from)));
                    if (at == std::string::npos)
                        break;
                    from = at + 1;
                }
            }
            const bool image = e.ImageIndex >= 0;
            // With a line height of 16, two lines and an image take 2 + 32 + 34 = 68. The text
            // then starts 34 below the top of the box, under the image.
            const int height =
                2 + static_cast<int>(lines.size()) * lineHeight + (image ? 34 : 0);
            box.Rect = {x, y, x + kUpperBoxWidth, y + height};
            int lineTop = y;
            if (image) {
                box.ImageIndex = e.ImageIndex;
                box.ImageX = x + 4;
                box.ImageY = y + 2;
                lineTop += 32;
            }
            for (std::size_t m = 0; m < lines.size(); ++m)
                box.Lines.push_back(
                    {x + (kUpperBoxWidth - normal.TextWidth(lines[m], kBarFontSize)) / 2,
                     lineTop + static_cast<int>(m) * lineHeight + 2, lines[m]});
            y = box.Rect.bottom + 4;
        } else {
            // The first non-negative index starts the right group. The test for c == 0 covers a
            // bar with no left group, where there is no previous entry to look at.
            if (e.Index >= 0 && (c == 0 || m_Indicators[c - 1].Index < 0))
                x = rightGroupX;
            const int width = normal.TextWidth(e.Text, kBarFontSize) + 10;
            box.Rect = {x, y, x + width, y + m_RowTextHeight};
            box.Lines.push_back({x + 5, y + 2, e.Text});
            x += width + 4;
        }
        m_IndicatorRects[c] = box.Rect;
        m_IndicatorBoxes.push_back(std::move(box));
    }
}

// Tries stimulus values, then indicators, then trace boxes, and the first match wins. A value hit
// leaves Index at -1, as a miss does, so Index alone does not tell them apart.
SChannelIndicator TExStatusBar::HitTest(int x, int y) const
{
    SChannelIndicator hit;
    hit.Index = -1;
    hit.ImageIndex = -1;
    if (!m_Measurement)
        return hit;
    // Both tables follow the order of m_Items: start, centre, stop.
    static constexpr const char* kKeys[3] = {"freq,start", "freq,center", "freq,stop"};
    static constexpr const char* kHints[3] = {"Начальная частота сканирования",
                                              "Центральная частота сканирования",
                                              "Конечная частота сканирования"};
    if (m_Position == citFirst)
        for (int i = 0; i < 3; ++i) {
            const SStimulusItem& item = m_Items[i];
            // An item without a value takes no room and is not hit.
            if (item.Text.empty() ||
                !Inside({item.Left, item.Top, item.Left + item.Width, item.Top + item.Height},
                        x, y))
                continue;
            hit.Text = item.Text;
            hit.Key = kKeys[i];
            hit.Hint = Platform::Translate(DIAGRAMKIT_DOMAIN, kHints[i]);
            return hit;
        }
    for (const SBarIndicatorBox& box : m_IndicatorBoxes)
        if (Inside(box.Rect, x, y))
            return m_Indicators[box.Entry];
    for (const SBarTraceBox& box : m_TraceBoxes) {
        // The trace is looked up again because it may have been removed, hidden or moved to
        // another channel since the last Layout.
        TraceInterface* t = m_Diagram->Trace(static_cast<unsigned>(box.TraceIndex));
        if (t && t->GetVisible() && Carries(t->Measurement()) && Inside(box.Rect, x, y)) {
            hit.Text = "none";
            hit.Key = "trace";
            hit.Hint = t->GetName();
            hit.Index = box.TraceIndex;
            return hit;
        }
    }
    return hit;
}

} // namespace DiagramKit
