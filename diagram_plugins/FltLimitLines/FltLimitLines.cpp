// The limit-line filter: the segment tables, the relation of a step to a segment, the test of
// each piece, the drawing of the lines and the verdict box, the XML and the library's exports.
#include "FltLimitLines.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/TrIn.h"

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFltLimitLines, "LIMIT_LINES",
                         "FILTER_STATIC")

namespace DiagramKit {

namespace {

// Short name for the translation lookup bound to this library's text domain.
static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

constexpr const char* kUnit = "FltLimitLines";
// The index is the table column and also the order of the "column" elements in the XML. X is the
// stimulus, Y the response: a segment runs from (X1, Y1) to (X2, Y2).
constexpr const char* kColumnNames[4] = {"X1", "X2", "Y1", "Y2"};
// TColor keeps red in the lowest byte, so 0x0000FF is red and not blue.
constexpr TColor kPassColor = 0x008000; // RGB 0, 128, 0
constexpr TColor kFailColor = 0x0000FF; // RGB 255, 0, 0

// The table starts with one row, so its row count does not tell how many segments a line has; the
// loops over a line go by m_UpLineLength and m_DownLineLength.
std::unique_ptr<PLCore::CSimpleMatrix> NewTable()
{
    auto table = std::make_unique<PLCore::CSimpleMatrix>();
    table->SetSize(4, 1);
    return table;
}

// Column first, then row, as in CSimpleMatrix::GetValue.
double Cell(const PLCore::CSimpleMatrix& table, int col, int row)
{
    return table.GetValue(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row));
}

// The blank-separated words of a text.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    // The stream skips runs of white space, so doubled, leading or trailing blanks give no empty
    // words, and an empty text gives an empty list.
    while (in >> word)
        words.push_back(word);
    return words;
}

} // namespace

// m_ReadLine is a scratch table for reading the XML; the test and the drawing use the other two.
CFltLimitLines::CFltLimitLines()
    : m_UpLine(NewTable()), m_DownLine(NewTable()), m_ReadLine(NewTable())
{
}

CFltLimitLines::~CFltLimitLines() = default;

// ---------------------------------------------------------------- settings

void CFltLimitLines::SetMode(EMode mode)
{
    if (mode >= 4)
        PLCore::Assert("mode<4", kUnit, "CFltLimitLines::SetMode");
    m_Mode = mode;
}

// A coordinate outside 0..3 or an unknown type is reported and gives 0. A row outside the line
// gives 0 without a report.
double CFltLimitLines::GetLineElement(const std::string& type, int coord, int row)
{
    if (coord < 0 || coord >= 4) {
        PLCore::Assert("Coord>=0 && Coord<4", kUnit, "CFltLimitLines::GetLineElement");
        return 0.0;
    }
    if (row >= 0 && type == "ltUp" && row < m_UpLineLength)
        return Cell(*m_UpLine, coord, row);
    if (row >= 0 && type == "ltDown" && row < m_DownLineLength)
        return Cell(*m_DownLine, coord, row);
    if (type != "ltUp" && type != "ltDown")
        PLCore::Assert("type==\"ltUp\" || type==\"ltDown\"", kUnit,
                       "CFltLimitLines::GetLineElement");
    return 0.0;
}

void CFltLimitLines::SetLine(PLCore::CSimpleMatrix& line, int& length, int count,
                             PLCore::CSimpleMatrix* table)
{
    // A negative count, or a count without a table, empties the line.
    if (count < 0 || (count > 0 && !table))
        count = 0;
    // Never more rows than the caller's table holds.
    if (table && count > static_cast<int>(table->Rows()))
        count = static_cast<int>(table->Rows());
    if (count != length) {
        length = count;
        line.SetSize(4, static_cast<std::uint32_t>(count));
    }
    // Columns beyond the fourth are ignored, and a table with fewer than four is read only as far
    // as it goes.
    const int cols = table ? std::min<int>(4, static_cast<int>(table->Cols())) : 0;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < count; ++r)
            line.SetValue(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r),
                          Cell(*table, c, r));
    // Tests the stored trace against the new line, so the verdict and the picture follow at once.
    UpdateFilter();
}

void CFltLimitLines::SetUpLine(int count, PLCore::CSimpleMatrix* table)
{
    SetLine(*m_UpLine, m_UpLineLength, count, table);
}

void CFltLimitLines::SetDownLine(int count, PLCore::CSimpleMatrix* table)
{
    SetLine(*m_DownLine, m_DownLineLength, count, table);
}

void CFltLimitLines::UpdateStatus()
{
    // The status depends on the test switch, not on the filter's enabled state.
    m_StatusLine = m_Switch ? Tr("Огр") : std::string();
}

// Nothing to do here: Process, DrawFilter and the status line go by m_Switch and the mode.
void CFltLimitLines::ChangedEnabled(bool) {}

// Runs the trace's stored points through Process as one block and repaints. With the test off
// Process returns at once, and the repaint still brings changed lines or a changed mode to the
// chart.
void CFltLimitLines::UpdateFilter()
{
    UpdateStatus();
    if (!m_Trace)
        return;
    const int n = static_cast<int>(m_Trace->Count());
    Process(false, n, 0, n);
    m_Trace->Repaint();
    m_Trace->Update();
}

// On a Smith chart, a test that is on in a mode other than lmTestActive is dropped: the filter
// falls back to the pair Deserialize begins with, lmTestActive and switched off.
void CFltLimitLines::TraceChanged()
{
    if (m_Trace && m_Trace->GetCoorSystemType() == cstSmith && m_Switch &&
        m_Mode != lmTestActive) {
        // Both fields change before UpdateFilter, which then clears the status line, skips the
        // test and repaints.
        m_Mode = lmTestActive;
        m_Switch = false;
        UpdateFilter();
    }
}

void CFltLimitLines::DiagramChanged()
{
    DiagramInterface* diagram = m_Trace ? m_Trace->GetDiagram() : nullptr;
    // Without a trace or a diagram the canvas becomes null, which the drawing methods check.
    m_Canvas = diagram ? diagram->GetChartCanvas() : nullptr;
}

void CFltLimitLines::Assign(CFilter* source)
{
    // The cast gives null for a filter of another class and for a null source; both leave this
    // filter as it is.
    auto* other = dynamic_cast<CFltLimitLines*>(source);
    if (!other)
        return;
    SetEnabled(other->GetEnabled(), false);
    // Mode and switch are taken over before the lines, because SetUpLine and SetDownLine end in
    // UpdateFilter, which tests and reports by the current switch.
    m_Mode = other->GetMode();
    m_Switch = other->GetSwitch();
    auto copyLine = [&](const char* type, int length, bool upper) {
        if (length <= 0)
            return;
        // The cells are read through the other filter's GetLineElement into a temporary table,
        // which SetLine then copies into this filter's own.
        PLCore::CSimpleMatrix table;
        table.SetSize(4, static_cast<std::uint32_t>(length));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < length; ++r)
                table.SetValue(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r),
                               other->GetLineElement(type, c, r));
        if (upper)
            SetUpLine(length, &table);
        else
            SetDownLine(length, &table);
    };
    copyLine("ltDown", other->GetDownLineLength(), false);
    copyLine("ltUp", other->GetUpLineLength(), true);
    // Needed when the source has no segments: no SetLine ran then, and the new mode and switch
    // would not show.
    UpdateFilter();
}

// ---------------------------------------------------------------- the test

double CFltLimitLines::GetCrossPoint(double x0, double x1, double y0, double y1, double x)
{
    // The formula divides by x0 - x1, so callers treat vertical segments separately.
    if (x0 == x1)
        PLCore::Assert("x0!=x1", kUnit, "GetCrossPoint");
    // Value at x of the straight line through the two points. From (0, 10) to (10, 30) at x = 5: k
    // = 2, b = 30 - 20 = 10, result 20. An x outside the two points is extrapolated; callers check
    // the range first.
    const double k = (y0 - y1) / (x0 - x1);
    const double b = y1 - k * x1;
    return k * x + b;
}

// Relation of a limit segment to the step between two neighbouring points: 0 none, 1 they cross or
// overlap, 2 the segment lies above the step, 3 below it. Only the step's ends are put in order
// here; the range checks read the segment as running from X1 up to X2, so it has to come with X1
// <= X2.
int CFltLimitLines::GetSegmentRelation(double X1, double X2, double Y1, double Y2, double ax,
                                       double ay, double bx, double by)
{
    // The step's ends by rising stimulus: a falling sweep is judged as a rising one.
    if (bx < ax) {
        // Stimulus and response are swapped together, so each point keeps its own pair.
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // For a vertical segment. If it stands within the step, its two Y are compared with the
    // responses at both ends of the step, not with the step's value at X1. It is above or below
    // only when clear of both ends; an overlap or a touch counts as 1.
    auto vertical = [&]() {
        if (X1 < ax || X1 > bx)
            return 0;
        if (Y1 > ay && Y1 > by && Y2 > ay && Y2 > by)
            return 2;
        if (Y1 < ay && Y1 < by && Y2 < ay && Y2 < by)
            return 3;
        return 1;
    };
    // The vertical cases are taken out first because the slopes further down divide by X1 - X2 and
    // by ax - bx.
    const bool segmentVertical = X1 == X2;
    const bool stepVertical = bx == ax;
    // Two verticals can meet only at the same stimulus. The first point of a sweep also arrives as
    // a vertical step, since Process makes it its own predecessor.
    if (segmentVertical && stepVertical)
        return X1 != bx ? 0 : vertical();
    if (segmentVertical)
        return vertical();
    // The step stands at one stimulus: the segment's value there is compared with both ends. A
    // point lying exactly on the limit is neither above nor below and gives 1.
    if (stepVertical) {
        if (bx < X1 || bx > X2)
            return 0;
        const double y = GetCrossPoint(X1, X2, Y1, Y2, bx);
        if (y > ay && y > by)
            return 2;
        if (y < ay && y < by)
            return 3;
        return 1;
    }
    // The stimulus range that segment and step share. For a segment over 0..10 at Y 5 and a step
    // from (2, 1) to (4, 3) it is 2..4.
    const double lo = std::max(X1, ax);
    const double hi = std::min(X2, bx);
    const double k1 = (Y1 - Y2) / (X1 - X2);
    const double b1 = Y1 - k1 * X1;
    const double k2 = (ay - by) / (ax - bx);
    const double b2 = by - k2 * bx;
    // Parallel lines have no single crossing, and their equal slopes would make the divisor zero.
    // In the example k1 = 0, b1 = 5, k2 = 1, b2 = -1, so the lines meet at xc = 6, outside 2..4:
    // no crossing. A step up to (4, 7) has k2 = 3, b2 = -5 and meets the segment at 3.33, which
    // gives 1.
    if (k1 != k2) {
        const double xc = (b2 - b1) / (k1 - k2);
        // Strictly inside: a touch at the end of the shared range is left to the comparison below.
        if (lo < xc && xc < hi)
            return 1;
    }
    // No shared stimulus, so this segment says nothing about the step. A single shared value (lo
    // equal to hi) is still compared.
    if (lo > hi)
        return 0;
    // Compared where both exist: at the step's end, or at the segment's end when the step
    // reaches past it.
    const double s = k1 * hi + b1;
    // In the example s = 5 and t = 4 - 1 = 3: the step is below the segment, result 2, which
    // passes an upper line and fails a lower one.
    const double t = k2 * hi + b2;
    if (t < s)
        return 2;
    if (t > s)
        return 3;
    // Equal at the end of the shared range: the step touches the limit there without a crossing
    // inside, and this does not count as a failure.
    return 0;
}

bool CFltLimitLines::StepPasses(const PLCore::CSimpleMatrix& line, int length, bool upper,
                                double ax, double ay, double bx, double by,
                                double multiplier) const
{
    // An upper limit is broken when the segment lies below the step (3), a lower one when it lies
    // above (2). A crossing breaks either.
    const int failing = upper ? 3 : 2;
    // The segments' X values are scaled to the trace's stimulus, the Y values are used as stored.
    // The first broken segment decides; a line without segments passes.
    for (int i = 0; i < length; ++i) {
        const int r = GetSegmentRelation(Cell(line, 0, i) * multiplier,
                                         Cell(line, 1, i) * multiplier, Cell(line, 2, i),
                                         Cell(line, 3, i), ax, ay, bx, by);
        if (r == 1 || r == failing)
            return false;
    }
    return true;
}

// Factor from the stimulus units of the line tables to those of the trace: with 1e6, an X of 10
// stands for 1e7. Without a measurement, or with a factor of 0, it is 1, as a zero would move the
// segments to stimulus 0.
double CFltLimitLines::StimulusMultiplier()
{
    MeasurementInterface* m = m_Trace ? m_Trace->Measurement() : nullptr;
    const double multiplier = m ? static_cast<double>(m->GetStimulusMultiplier()) : 1.0;
    return multiplier == 0.0 ? 1.0 : multiplier;
}

// Sets the pass flags for one block of a sweep. Flag k judges the step from point k - 1 to point
// k; flags outside the block keep their results, so the verdict can be formed over the whole
// sweep.
void CFltLimitLines::BetweenLimitLines(int size, int offset, int count)
{
    if (size < 0 || offset < 0 || count < 0 || !m_Trace)
        return;
    const auto n = static_cast<std::size_t>(size);
    if (m_Pass.size() == n) {
        for (int k = offset; k < offset + count && k < size; ++k)
            m_Pass[static_cast<std::size_t>(k)] = true;
    } else {
        m_Pass.resize(n, true);
    }
    // Only points that exist in the flags and in the trace are tested.
    const int end = std::min({offset + count, size, static_cast<int>(m_Trace->Count())});
    if (end <= offset)
        return;
    const double m = StimulusMultiplier();
    auto x = [&](int k) { return m_Trace->Value(dvtStimulus, static_cast<unsigned>(k), false); };
    auto y = [&](int k) { return m_Trace->Value(dvtResponse, static_cast<unsigned>(k), false); };

    if (m_UpLineLength > 0) {
        // The first step of a block starts at the last point of the block before, so a limit
        // crossed between two blocks is not missed.
        double ax = m_PrevX, ay = m_PrevY;
        for (int k = offset; k < end; ++k) {
            const double bx = x(k), by = y(k);
            m_Pass[static_cast<std::size_t>(k)] =
                StepPasses(*m_UpLine, m_UpLineLength, true, ax, ay, bx, by, m);
            ax = bx;
            ay = by;
        }
    }
    // The second pass walks the same steps from the same starting point. It writes only failures,
    // so a point that broke the upper line stays failed.
    if (m_DownLineLength > 0) {
        double ax = m_PrevX, ay = m_PrevY;
        for (int k = offset; k < end; ++k) {
            const double bx = x(k), by = y(k);
            if (!StepPasses(*m_DownLine, m_DownLineLength, false, ax, ay, bx, by, m))
                m_Pass[static_cast<std::size_t>(k)] = false;
            ax = bx;
            ay = by;
        }
    }
    // Moved on only after both passes, because each of them starts from the old values. The next
    // block continues from here.
    m_PrevX = x(end - 1);
    m_PrevY = y(end - 1);
}

// Judges one block and renews the verdict. With the test off or an empty block, the flags and the
// last verdict stay as they are.
void CFltLimitLines::Process(bool restart, int size, int offset, int count)
{
    if (!m_Switch || count == 0 || !m_Trace)
        return;
    // The first point has no predecessor and is made its own: the step has no length, and
    // GetSegmentRelation judges it as a single point.
    if (offset == 0) {
        m_PrevX = m_Trace->Value(dvtStimulus, 0, false);
        m_PrevY = m_Trace->Value(dvtResponse, 0, false);
        if (restart)
            std::fill(m_Pass.begin(), m_Pass.end(), true);
    }
    BetweenLimitLines(size, offset, count);
    // The verdict covers the flags of the whole sweep, not just this block, so one failed point
    // anywhere is enough to fail. With no flags it is a pass.
    const bool passed = std::all_of(m_Pass.begin(), m_Pass.end(), [](bool b) { return b; });
    m_Verdict = passed ? Tr("УД.") : Tr("НЕУД.");
}

// ---------------------------------------------------------------- drawing

void CFltLimitLines::DrawFilter()
{
    if (!m_Trace || !m_Trace->GetVisible())
        return;
    // The canvas exists only while the chart paints: taken afresh for each drawing.
    DiagramChanged();
    if (!m_Canvas)
        return;
    // The mode decides only about the lines: lmTestActive needs the test on and the trace active,
    // lmAlways needs neither, lmActive just the active trace.
    bool lines = false;
    switch (m_Mode) {
    case lmTestActive:
        lines = m_Switch && m_Trace->IsActive();
        break;
    case lmAlways:
        lines = true;
        break;
    case lmActive:
        lines = m_Trace->IsActive();
        break;
    // Any other mode draws no lines; the verdict box below still appears while the test is on.
    default:
        break;
    }
    if (lines)
        DrawLimitLines();
    if (m_Switch)
        DrawOutputText();
}

void CFltLimitLines::DrawSegment(IChartCanvas& canvas, const TRect& r,
                                 const PLCore::CSimpleMatrix& line, int row, bool upper,
                                 bool zeroSpan, double multiplier)
{
    const double X1 = Cell(line, 0, row), X2 = Cell(line, 1, row);
    const double Y1 = Cell(line, 2, row), Y2 = Cell(line, 3, row);
    // With a zero range there is one stimulus value, so a segment cannot be drawn along the
    // stimulus. Its limit at that value becomes a horizontal line across the whole chart, and
    // segments that do not reach the value are left out.
    if (zeroSpan) {
        MeasurementInterface* m = m_Trace->Measurement();
        const double s = m ? m->GetStimulusStart() : 0.0;
        // A vertical segment at s gives its stricter end: the lower Y for an upper line, the
        // higher for a lower one, so an upper segment from 5 to 8 is drawn at 5. A vertical
        // segment elsewhere fails both range checks, so GetCrossPoint does not get equal X values
        // here.
        double y = 0.0;
        if (X1 == s && X2 == s)
            y = upper ? std::min(Y1, Y2) : std::max(Y1, Y2);
        else if (X1 <= s && s <= X2)
            y = GetCrossPoint(X1, X2, Y1, Y2, s);
        else
            return;
        const int py = m_Trace->CalcPosValue(dvtResponse, y);
        canvas.MoveTo(r.left, py);
        canvas.LineTo(r.right, py);
        return;
    }
    const double xa = std::max(X1 * multiplier, m_Trace->GetStimulusStart());
    const double xb = std::min(X2 * multiplier, m_Trace->GetStimulusStop());
    canvas.MoveTo(m_Trace->CalcPosValue(dvtStimulus, xa), m_Trace->CalcPosValue(dvtResponse, Y1));
    canvas.LineTo(m_Trace->CalcPosValue(dvtStimulus, xb), m_Trace->CalcPosValue(dvtResponse, Y2));
}

void CFltLimitLines::DrawLimitLines()
{
    DiagramInterface* diagram = m_Trace ? m_Trace->GetDiagram() : nullptr;
    if (!diagram || !m_Canvas)
        return;
    IChartCanvas& canvas = *m_Canvas;
    const TRect r = diagram->GetChartWindowBounds();
    canvas.SetClipRect(r);
    DiagramControlInterface* control = diagram->GetControl();
    // Without a control or a theme the background falls back to white.
    const SColorTheme* theme = control ? control->GetTheme() : nullptr;
    // Dashed and in the trace's colour, so the lines can be matched to their trace.
    canvas.SetPen(m_Trace->GetColor(), 1, psDash);
    canvas.SetBrush(theme ? theme->Background : clWhite);
    const bool zeroSpan = m_Trace->ZeroRange();
    const double m = StimulusMultiplier();
    for (int i = 0; i < m_UpLineLength; ++i)
        DrawSegment(canvas, r, *m_UpLine, i, true, zeroSpan, m);
    for (int i = 0; i < m_DownLineLength; ++i)
        DrawSegment(canvas, r, *m_DownLine, i, false, zeroSpan, m);
    canvas.SetClipRect(TRect{});
}

void CFltLimitLines::DrawOutputText()
{
    DiagramInterface* diagram = m_Trace ? m_Trace->GetDiagram() : nullptr;
    if (!diagram) {
        PLCore::Assert("GetTrace()->GetDiagram()!=NULL", kUnit, "CFltLimitLines::DrawOutputText");
        return;
    }
    if (!m_Canvas)
        return;
    // Finds the trace's index in the diagram, which sets the row of its verdict so that the boxes
    // of several traces do not cover one another.
    int number = static_cast<int>(diagram->GetTraceCount()) - 1;
    for (; number >= 0; --number)
        if (diagram->Trace(static_cast<unsigned>(number)) == m_Trace)
            break;
    if (number < 0)
        PLCore::Assert("number>=0", kUnit, "CFltLimitLines::DrawOutputText");
    IChartCanvas& canvas = *m_Canvas;
    const TRect r = diagram->GetChartWindowBounds();
    canvas.SetClipRect(r);
    canvas.SetFont(PLCore::GetBaseFontName(), 10, clWhite);
    // The verdict is kept as translated text, so it is compared with the same translated word; any
    // other text gets the fail colour.
    canvas.SetBrush(m_Verdict == Tr("УД.") ? kPassColor : kFailColor);
    const std::string text = m_Verdict + " " + m_Trace->GetName();
    // Right-aligned, ending 10 units before the chart's edge, with 20 units per trace: the trace
    // with index 2 has its text at top + 50.
    canvas.TextOut(r.right - (canvas.TextWidth(text) + 10), r.top + 20 * number + 10, text);
    canvas.SetClipRect(TRect{});
}

// ---------------------------------------------------------------- XML

void CFltLimitLines::MatrixSerialize(PLCore::CXmlNode line, PLCore::CSimpleMatrix* table,
                                     int length)
{
    // Writes the table by columns: one "column" element each, whose single attribute carries the
    // column's name and the values of the segments separated by blanks. Two segments from 0 to 10
    // and 10 to 20 put 0 and 10 into X1, 10 and 20 into X2. MatrixDeserialize depends on this
    // order.
    for (int c = 0; c < 4; ++c) {
        std::string text;
        for (int r = 0; r < length; ++r) {
            if (r > 0)
                text += ' ';
            text += StoredNumberText(Cell(*table, c, r));
        }
        PLCore::CXmlNode column = PLCore::AddElement(line, "column");
        column.SetAttribute(kColumnNames[c], text);
    }
}

int CFltLimitLines::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    // Here "enabled" tells whether there are any segments; the test switch goes into
    // "check_limits". Deserialize does not read this attribute back.
    PLCore::AddAttribute(element, "enabled", m_UpLineLength > 0 || m_DownLineLength > 0);
    // An empty line gets no element, which Deserialize reads as a line without segments.
    if (m_DownLineLength > 0)
        MatrixSerialize(PLCore::AddElement(element, "down_line"), m_DownLine.get(),
                        m_DownLineLength);
    if (m_UpLineLength > 0)
        MatrixSerialize(PLCore::AddElement(element, "up_line"), m_UpLine.get(), m_UpLineLength);
    PLCore::AddAttribute(element, "mode", static_cast<int>(m_Mode));
    PLCore::AddAttribute(element, "check_limits", m_Switch);
    return 0;
}

// Reads the text of one column into the scratch table and returns the number of its words in
// count.
void CFltLimitLines::GetVectorFromStream(int c, int& count, const std::string& text)
{
    if (c < 0 || c >= static_cast<int>(m_ReadLine->Cols())) {
        PLCore::Assert("CoorType < (int)Line->Cols()", kUnit,
                       "CFltLimitLines::GetVectorFromStream");
        count = 0;
        return;
    }
    const std::vector<std::string> words = Words(text);
    count = static_cast<int>(words.size());
    // An empty column leaves the table alone; its count of 0 brings the whole line down to no
    // segments in MatrixDeserialize.
    if (count < 1)
        return;
    // The first column fixes the number of rows, so it has to be read before the others. A later
    // column of another length is reported, and the values that fit are still taken.
    if (c == 0) {
        m_ReadLine->SetSize(4, static_cast<std::uint32_t>(count));
    } else if (count != static_cast<int>(m_ReadLine->Rows())) {
        PLCore::Assert("size == (int)Line->Rows()", kUnit, "CFltLimitLines::GetVectorFromStream");
    }
    const int rows = std::min(count, static_cast<int>(m_ReadLine->Rows()));
    // A word that is not a number makes StrToDouble throw; MatrixDeserialize catches it.
    for (int r = 0; r < rows; ++r)
        m_ReadLine->SetValue(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r),
                             StrToDouble(words[static_cast<std::size_t>(r)].c_str()));
}

void CFltLimitLines::MatrixDeserialize(PLCore::CXmlNode line, const char* type)
{
    const bool down = std::string(type) == "ltDown";
    // Each line is read into an empty scratch table; it holds as many segments as every
    // column read has values for.
    m_ReadLine->SetSize(4, 0);
    // -1 means that no column was read yet; after that it is the smallest number of values among
    // them. With three values in X1 and two in X2 it goes from 3 to 2, so no segment is built from
    // a missing value.
    int segments = -1;
    int c = 0;
    try {
        for (PLCore::CXmlNode node = line.FirstChild(); node; node = node.NextSibling()) {
            if (node.Name() != "column")
                continue;
            PLCore::CXmlNode column = PLCore::GetElement(node);
            if (!column) {
                PLCore::Assert("(pColumn = GetElement(pCoor))!=NULL", kUnit,
                               "CFltLimitLines::MatrixDeserialize");
                continue;
            }
            // Columns after the fourth are reported and skipped; without this check kColumnNames
            // would be read past its end.
            if (c >= static_cast<int>(m_ReadLine->Cols())) {
                PLCore::Assert("CoorType < (int)Line->Cols()", kUnit,
                               "CFltLimitLines::GetVectorFromStream");
                ++c;
                continue;
            }
            int count = 0;
            GetVectorFromStream(c, count,
                                PLCore::GetNodeStringValue(column, std::string("@") +
                                                                       kColumnNames[c]));
            const int rows = static_cast<int>(m_ReadLine->Rows());
            const int held = std::min(count, rows);
            segments = segments < 0 ? held : std::min(segments, held);
            // Counts the column elements read: the position alone decides which attribute is
            // looked up, X1 in the first, Y2 in the fourth.
            ++c;
        }
    } catch (const std::exception& e) {
        // A word that is not a number: the line is not set.
        PLCore::Assert(std::string("StrToDouble: ") + e.what(), kUnit,
                       "CFltLimitLines::MatrixDeserialize");
        return;
    }
    // No column at all gives an empty line.
    if (segments < 0)
        segments = 0;
    // SetLine copies the cells, so the scratch table is free for the next line.
    if (down)
        SetDownLine(segments, m_ReadLine.get());
    else
        SetUpLine(segments, m_ReadLine.get());
}

int CFltLimitLines::Deserialize(PLCore::CXmlNode element, const char*)
{
    // Defaults for a null element; with an element, both are replaced before the lines are read,
    // because setting a line already runs UpdateFilter with the current switch.
    m_Mode = lmTestActive;
    m_Switch = false;
    if (!element) {
        SetDownLine(0, nullptr);
        SetUpLine(0, nullptr);
    } else {
        m_Switch = PLCore::GetNodeBoolValue(element, "@check_limits", false);
        const int mode = PLCore::GetNodeIntValue(element, "@mode", 0);
        // Only the low eight bits are kept, so -1 becomes 255, which SetMode below reports.
        m_Mode = static_cast<EMode>(static_cast<std::uint8_t>(mode));
        // A missing element clears the line, so nothing remains from earlier settings. The third
        // argument is the text for the assertion.
        auto readLine = [&](const char* name, const char* type, const char* check) {
            PLCore::CXmlNode node = element.SelectSingleNode(name);
            if (!node) {
                if (std::string(type) == "ltDown")
                    SetDownLine(0, nullptr);
                else
                    SetUpLine(0, nullptr);
                return;
            }
            PLCore::CXmlNode line = PLCore::GetElement(node);
            if (!line) {
                PLCore::Assert(check, kUnit, "CFltLimitLines::Deserialize");
                return;
            }
            MatrixDeserialize(line, type);
        };
        readLine("down_line", "ltDown", "(pDownLine = GetElement(pDLNode))!=NULL");
        readLine("up_line", "ltUp", "(pUpLine = GetElement(pULNode))!=NULL");
    }
    // The mode was written to the field directly; passing it through SetMode adds the range check.
    SetMode(m_Mode);
    SetSwitch(m_Switch);
    UpdateStatus();
    return 0;
}

} // namespace DiagramKit
