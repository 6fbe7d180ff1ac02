/*
 * Keeps marker graphics as records in a layer, together with the controls and composite shapes
 * built on them. The layer holds the records by id and their stacking in a separate list whose end
 * is the front; a control holds just its layer and id, and reads or edits its record through them.
 * Adding, removing or restacking a record raises the revision and notifies the listener. Composite
 * shapes such as the frame or the knob move their main shape first and then set their labels,
 * brackets or image from its new position, since those are separate records that do not follow by
 * themselves.
 */
#include "DiagramKit/MarkerLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DiagramKit/Interfaces.h"

namespace DiagramKit {

namespace {

// Counts characters by skipping UTF-8 continuation bytes, which have the form 10xxxxxx: a Cyrillic
// word of 4 letters takes 8 bytes and counts as 4.
int Utf8Length(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// One shared default record that lasts as long as the program, so Get can return a reference even
// for an unknown id.
const SLayerRecord& EmptyRecord()
{
    static const SLayerRecord record;
    return record;
}

} // namespace

// ---------------------------------------------------------------- CFixedTextMetrics

int CFixedTextMetrics::TextWidth(const std::string& text, int) const
{
    // Ignores the font size: "-10.5" is 5 characters and so 30 pixels wide.
    return 6 * Utf8Length(text);
}

int CFixedTextMetrics::TextHeight(const std::string&, int) const
{
    return 13;
}

// ---------------------------------------------------------------- CMarkerLayer

CMarkerLayer::Id CMarkerLayer::Add(ELayerKind kind)
{
    // Ids come from a rising counter and are not reused on removal, so a stale id finds nothing
    // rather than someone else's record.
    const Id id = m_next++;
    SLayerRecord record;
    record.Kind = kind;
    m_records.emplace(id, record);
    // The end of the order is the front, so a new record starts on top.
    m_order.push_back(id);
    Touched();
    return id;
}

void CMarkerLayer::Remove(Id id)
{
    // An unknown or already removed id changes nothing and notifies nobody.
    if (m_records.erase(id) == 0)
        return;
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    Touched();
}

// The reference points into the layer's own storage; do not hold it past the removal of that id.
const SLayerRecord& CMarkerLayer::Get(Id id) const
{
    auto it = m_records.find(id);
    return it == m_records.end() ? EmptyRecord() : it->second;
}

void CMarkerLayer::BringToFront(Id id)
{
    auto it = std::find(m_order.begin(), m_order.end(), id);
    // A record already in front is left alone, so the revision does not move for nothing.
    if (it == m_order.end() || it + 1 == m_order.end())
        return;
    m_order.erase(it);
    m_order.push_back(id);
    Touched();
}

void CMarkerLayer::SendToBack(Id id)
{
    auto it = std::find(m_order.begin(), m_order.end(), id);
    if (it == m_order.end() || it == m_order.begin())
        return;
    m_order.erase(it);
    m_order.insert(m_order.begin(), id);
    Touched();
}

void CMarkerLayer::Touched()
{
    // Raised before the callback, so a listener that reads the revision sees the new one.
    ++m_revision;
    if (m_changed)
        m_changed();
}

// Measures the auto-sized labels again, as their sizes came from the previous metrics. Only the
// pointer is kept, so the object must outlive its use here; null goes back to the fixed metrics.
void CMarkerLayer::SetMetrics(const ITextMetrics* metrics)
{
    m_metrics = metrics;
    for (auto& [id, record] : m_records)
        if (record.Kind == ELayerKind::Label && record.AutoSize) {
            // The copy lets a label whose size came out the same pass without a notification.
            const SLayerRecord before = record;
            Fit(record);
            if (!(before == record))
                Touched();
        }
}

const ITextMetrics& CMarkerLayer::Metrics() const
{
    return m_metrics ? *m_metrics : m_fixed;
}

int CMarkerLayer::TextWidth(const std::string& text, int size) const
{
    return Metrics().TextWidth(text, size);
}

int CMarkerLayer::TextHeight(const std::string& text, int size) const
{
    return Metrics().TextHeight(text, size);
}

// An empty caption gets width 0 but the height of "0", so a line without text keeps its row
// height.
void CMarkerLayer::Fit(SLayerRecord& record) const
{
    record.Width = TextWidth(record.Caption, record.Font.Size);
    record.Height = TextHeight(record.Caption.empty() ? std::string("0") : record.Caption,
                               record.Font.Size);
}

// Spares the text measurement when neither caption nor font size changed, as when only a colour is
// edited. The former size is put back, which also undoes a width or height the edit wrote into an
// auto-sized label. Boldness is not compared because the metrics are not given it.
void CMarkerLayer::FitAgain(const SLayerRecord& was, SLayerRecord& record) const
{
    if (was.AutoSize && was.Kind == ELayerKind::Label && was.Caption == record.Caption &&
        was.Font.Size == record.Font.Size) {
        record.Width = was.Width;
        record.Height = was.Height;
        return;
    }
    Fit(record);
}

// ---------------------------------------------------------------- controls

TLayerControl::TLayerControl(TWinControl* owner, ELayerKind kind)
    : m_layer(owner), m_id(owner->Add(kind))
{
}

// A control owns its record and takes it along, so the layer must outlive its controls.
TLayerControl::~TLayerControl()
{
    m_layer->Remove(m_id);
}

void TLayerControl::SetBounds(int left, int top, int width, int height)
{
    // Most calls place a control where it is; an auto-sized label keeps its fitted size.
    const SLayerRecord& now = Record();
    if (now.Left == left && now.Top == top &&
        ((now.AutoSize && now.Kind == ELayerKind::Label) ||
         (now.Width == width && now.Height == height)))
        return;
    Edit([&](SLayerRecord& r) {
        r.Left = left;
        r.Top = top;
        r.Width = width;
        r.Height = height;
    });
}

void TLayerControl::SetVisible(bool visible)
{
    if (Record().Visible == visible)
        return;
    Edit([&](SLayerRecord& r) { r.Visible = visible; });
}

TLabel::TLabel(TWinControl* owner) : TLayerControl(owner, ELayerKind::Label)
{
    Edit([](SLayerRecord& r) { r.AutoSize = true; });
}

void TLabel::SetCaption(const std::string& caption)
{
    Edit([&](SLayerRecord& r) { r.Caption = caption; });
}

TTriangle::TTriangle(TWinControl* owner) : TExGraphicControl(owner, ELayerKind::Triangle)
{
    Edit([](SLayerRecord& r) {
        r.BrushColor = clBlack;
        r.Pen = SLayerPen{clBlack, 1, psSolid};
    });
}

void TTriangle::SetFillColor(TColor color)
{
    Edit([&](SLayerRecord& r) { r.BrushColor = color; });
}

void TTriangle::SetDirection(int direction)
{
    Edit([&](SLayerRecord& r) { r.Direction = direction; });
}

TBracket::TBracket(TWinControl* owner) : TExGraphicControl(owner, ELayerKind::Bracket)
{
    Edit([](SLayerRecord& r) {
        r.Pen = SLayerPen{0, 2, psSolid};
        r.Direction = 1;
    });
}

void TBracket::SetColor(TColor color)
{
    Edit([&](SLayerRecord& r) { r.Pen.Color = color; });
}

void TBracket::SetDirection(int direction)
{
    Edit([&](SLayerRecord& r) { r.Direction = direction; });
}

// ---------------------------------------------------------------- ChartObject

template <class TControl, class TOwner>
void ChartObject<TControl, TOwner>::Move(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    int x = this->GetLeft() + dx;
    int y = this->GetTop() + dy;
    const TRect r = m_diagram ? m_diagram->GetChartWindowBounds() : TRect{};
    const int width = this->GetWidth();
    const int height = this->GetHeight();
    // The right edge is corrected before the left, so an object wider than the chart ends up at
    // the left edge: on a chart from 0 to 100 a width of 120 gives first -20 and then 0.
    if (x + width > r.right)
        x = r.right - width;
    if (y > r.bottom)
        y = r.bottom;
    if (x < r.left)
        x = r.left;
    if (y - height < r.top)
        y = r.top + height;
    this->SetPos(x, y);
}

// The template's body is in this source file, so a pairing of control and owner used elsewhere
// needs its own instantiation here.
template class ChartObject<TShape, TWinControl*>;

// ---------------------------------------------------------------- RangeLine

RangeLine::RangeLine(TWinControl* owner, int height, int width, int left, int top)
    : RMObject(owner, height, width, left, top), m_start(owner), m_end(owner)
{
    RMObject::SetColor(clBlue);
    for (TBracket* b : {&m_start, &m_end}) {
        b->SetVisible(false);
        b->SetColor(clBlue);
        b->SetBounds(0, 0, 3, 13);
    }
    m_start.SetDirection(1);
    m_end.SetDirection(-1);
}

// The brackets are centred on y and stand at the ends of the line. With x 10, width 50 and a
// bracket 3 wide, the end bracket starts at 58 and its last column is 60, which is x plus the
// width.
void RangeLine::SetPos(int x, int y)
{
    RMObject::SetPos(x, y);
    const int h = m_start.Height();
    m_start.SetBounds(x, y - h / 2, m_start.Width(), h);
    m_end.SetBounds(x + GetWidth() - m_end.Width() + 1, y - m_end.Height() / 2, m_end.Width(),
                    m_end.Height());
}

// The brackets have records of their own and would stay on the chart if only the line were hidden.
void RangeLine::Hide()
{
    RMObject::Hide();
    m_start.SetVisible(false);
    m_end.SetVisible(false);
}

void RangeLine::Show()
{
    RMObject::Show();
    m_start.SetVisible(true);
    m_end.SetVisible(true);
}

// ---------------------------------------------------------------- LineList

LineList::LineList(TWinControl* owner, TShape* shape) : m_shape(shape)
{
    for (int i = 0; i < kLines; ++i) {
        // NaN marks a line that has not been given a value yet.
        m_values[i] = std::numeric_limits<double>::quiet_NaN();
        m_active[i] = true;
        m_labels.push_back(std::make_unique<TLabel>(owner));
    }
}

LineList::~LineList() = default;

std::string LineList::Text(int line) const
{
    return m_prefix[line] + m_valueText[line] + m_units[line];
}

// While captions are deferred the line is only marked stale, so changing its prefix, value and
// units costs one label edit instead of three.
void LineList::SetText(int line)
{
    if (m_deferred > 0) {
        m_stale[line] = true;
        return;
    }
    m_labels[line]->SetCaption(Text(line));
}

// Calls may nest: captions are written when the last deferral is released. A release too many is
// brought back to 0, so the next deferral still counts from there.
void LineList::DeferCaptions(bool defer)
{
    m_deferred += defer ? 1 : -1;
    if (m_deferred > 0)
        return;
    m_deferred = 0;
    for (int line = 0; line < kLines; ++line)
        if (m_stale[line]) {
            m_stale[line] = false;
            m_labels[line]->SetCaption(Text(line));
        }
}

void LineList::SetPrefix(int line, const std::string& text)
{
    if (line < 0 || line >= kLines || m_prefix[line] == text)
        return;
    m_prefix[line] = text;
    SetText(line);
}

void LineList::SetUnits(int line, const std::string& text)
{
    if (line < 0 || line >= kLines || m_units[line] == text)
        return;
    m_units[line] = text;
    SetText(line);
}

void LineList::SetValueText(int line, const std::string& text)
{
    if (line < 0 || line >= kLines || m_valueText[line] == text)
        return;
    m_valueText[line] = text;
    SetText(line);
}

// Stores the number and its flag only; the visible text comes separately through SetValueText.
void LineList::SetValue(int line, bool flag, double value)
{
    if (line < 0 || line >= kLines)
        return;
    m_values[line] = value;
    m_flags[line] = flag;
}

// Gives NaN for a line that is out of range, masked off or not shown, and then leaves the caller's
// flag unwritten.
double LineList::GetValue(int line, bool* flag) const
{
    if (line < 0 || line >= kLines || !((Mask >> line) & 1u) || !Shows(line))
        return std::numeric_limits<double>::quiet_NaN();
    if (flag)
        *flag = m_flags[line];
    return m_values[line];
}

// A line that comes back starts its statistics afresh, while one already active keeps them. The
// label itself stays hidden until ShowLines.
void LineList::ActivateLine(int line)
{
    if (line < 0 || line >= kLines || m_active[line])
        return;
    if (!m_stats.empty())
        m_stats[line].Reset();
    m_active[line] = true;
}

void LineList::DeactivateLine(int line)
{
    if (line < 0 || line >= kLines || !m_active[line])
        return;
    m_active[line] = false;
    m_labels[line]->SetVisible(false);
}

// Switching on again clears what was collected. Switching off frees the storage, so pointers
// obtained from Statistics are no longer valid.
void LineList::SetStatistics(bool on)
{
    if (!on) {
        m_stats.clear();
        return;
    }
    if (m_stats.empty())
        m_stats.resize(kLines);
    else
        for (auto& s : m_stats)
            s.Reset();
}

PLCore::CStatStorage* LineList::Statistics(int line)
{
    if (m_stats.empty() || line < 0 || line >= kLines)
        return nullptr;
    return &m_stats[line];
}

// Turns labels on but not off: a line dropped from the mask keeps its label until HideLines or
// DeactivateLine.
void LineList::ShowLines()
{
    m_visibleCount = 0;
    for (int i = 0; i < kLines; ++i)
        if (m_active[i] && ((Mask >> i) & 1u)) {
            m_labels[i]->SetVisible(true);
            ++m_visibleCount;
        }
}

void LineList::HideLines()
{
    for (auto& label : m_labels)
        label->SetVisible(false);
    m_visibleCount = 0;
}

// Stacks the visible lines from the top of the shape. k counts the rows placed rather than the
// line numbers, so a skipped line leaves no gap: with a spacing of 2 and a height of 13 the second
// row starts at 2 * 2 + 13 = 17.
void LineList::Print()
{
    int k = 0;
    const int h0 = m_labels[0]->Height();
    for (int i = 0; i < kLines; ++i) {
        if (!m_active[i] || !Shows(i) || !m_labels[i]->Visible())
            continue;
        // These lines take the colour of their trace, so each one on show needs its entry in
        // Traces set before printing.
        if (i >= 2 && i <= 31)
            SetLineColor(i, Traces[i]->GetColor());
        TLabel& label = *m_labels[i];
        label.SetBounds(m_shape->Left() + Margin, m_shape->Top() + Spacing * (k + 1) + h0 * k,
                        label.Width(), label.Height());
        ++k;
    }
}

// One gap more than there are lines, so there is space above the first and below the last: 3 lines
// of height 13 with a spacing of 2 need 4 * 2 + 39 = 47.
int LineList::GetHeight() const
{
    int visible = 0;
    for (const auto& label : m_labels)
        if (label->Visible())
            ++visible;
    return (m_visibleCount + 1) * Spacing + visible * m_labels[0]->Height();
}

// Hidden labels count too, so the width does not depend on which lines are on show.
int LineList::GetMaxWidth() const
{
    int width = 0;
    for (const auto& label : m_labels)
        width = std::max(width, label->Width());
    return width;
}

int LineList::NextLine()
{
    while (true) {
        ++m_iterator;
        if (m_iterator > 32)
            return -1;
        if (((Mask >> m_iterator) & 1u) && Shows(m_iterator))
            return m_iterator;
    }
}

void LineList::SetLineColor(int line, TColor color)
{
    if (line < 0 || line >= kLines || m_labels[line]->Record().Font.Color == color)
        return;
    m_labels[line]->Edit([&](SLayerRecord& r) { r.Font.Color = color; });
}

void LineList::BringToFront()
{
    for (auto& label : m_labels)
        label->BringToFront();
}

void LineList::Reset()
{
    Mask = 0x7FFFFFFF;
    m_visibleCount = 0;
    m_iterator = 0;
}

// ---------------------------------------------------------------- Frame

Frame::Frame(TWinControl* owner, int height, int width, int left, int top)
    : RMObject(owner, height, width, left, top), m_lines(owner, &m_control), m_image(owner)
{
    m_control.Edit([](SLayerRecord& r) { r.BrushClear = true; });
    m_image.Edit([](SLayerRecord& r) {
        r.Cursor = ELayerCursor::Drag;
        r.Width = 16;
        r.Height = 16;
        r.Visible = false;
    });
    SetWidth(80);
}

// Puts the image 2 pixels inside the lower right corner. It reads the frame's present bounds, so
// it has to run after a change of position or size.
void Frame::PlaceImage()
{
    m_image.SetBounds(GetLeft() + GetWidth() - m_image.Width() - 2,
                      GetTop() + GetHeight() - m_image.Height() - 2, m_image.Width(),
                      m_image.Height());
}

void Frame::SetPos(int x, int y)
{
    // The shape moves first, because the image and the lines are placed from its position.
    RMObject::SetPos(x, y);
    PlaceImage();
    m_lines.Print();
}

void Frame::Hide()
{
    RMObject::Hide();
    m_lines.HideLines();
    m_image.SetVisible(false);
}

void Frame::Show()
{
    RMObject::Show();
    m_lines.Print();
    m_lines.ShowLines();
    m_image.SetVisible(true);
}

void Frame::BringToFront()
{
    // The order matters: the shape comes first, then the labels, then the image, or the shape
    // would end up over its own contents.
    RMObject::BringToFront();
    m_lines.BringToFront();
    m_image.BringToFront();
}

void Frame::SetColor(TColor color)
{
    RMObject::SetColor(color);
    for (int line : {0, 1, 32})
        m_lines.SetLineColor(line, color);
}

void Frame::Reset()
{
    m_lines.Reset();
    m_flipped = false;
}

// Moves the frame to the other side by its width less one: a frame 80 wide shifts by -79, and by
// 79 on the next call. Returns the shift only when the cursor was to move with it, otherwise 0.
int Frame::Flip(bool moveCursor)
{
    const int shift = m_flipped ? GetWidth() - 1 : -(GetWidth() - 1);
    Move(shift, 0);
    m_flipped = !m_flipped;
    if (!moveCursor)
        return 0;
    if (const CMarkerLayer* layer = m_control.Owner())
        layer->MoveCursor(shift, 0);
    return shift;
}

void Frame::Arrange()
{
    // The height is set before PlaceImage, which measures from the bottom edge.
    SetHeight(m_lines.GetHeight());
    m_lines.Print();
    PlaceImage();
}

void Frame::SetLabelsColor(TColor color)
{
    for (int i = 0; i < LineList::kLines; ++i)
        m_lines.Label(i).Edit([&](SLayerRecord& r) { r.Background = color; });
}

TColor Frame::GetLabelsColor()
{
    // Label 0 speaks for the others, as SetLabelsColor gives them one background.
    return m_lines.Label(0).Record().Background;
}

// ---------------------------------------------------------------- Knob

Knob::Knob(TWinControl* owner, int height, int width, int left, int top, const std::string& name)
    : RMObject(owner, height, width, left, top), m_name(name), m_label(owner)
{
    m_control.Edit([](SLayerRecord& r) {
        r.Cursor = ELayerCursor::HSplit;
        r.BrushColor = clSkyBlue;
        r.Tag = kTag;
        r.Visible = true;
    });
    m_label.Edit([&](SLayerRecord& r) {
        r.Caption = name;
        r.Font.Color = clBlack;
        r.Font.Bold = true;
        r.Transparent = true;
    });
}

// The label starts just right of the knob's middle. A caption with "->" moves left by the width of
// that arrow, so the name itself stays in place: at x 100 and width 11 it starts at 106, or at 94
// with an arrow 12 wide.
void Knob::SetPos(int x, int y)
{
    RMObject::SetPos(x, y);
    int left = x + GetWidth() / 2 + 1;
    if (m_label.Caption().find("->") != std::string::npos)
        left -= m_label.Owner()->TextWidth("->", m_label.Record().Font.Size);
    m_label.SetBounds(left, y - m_label.Height() + 1, m_label.Width(), m_label.Height());
}

void Knob::SetColor(TColor color)
{
    RMObject::SetColor(color);
    m_label.Edit([&](SLayerRecord& r) { r.Font.Color = color; });
}

void Knob::SetSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_control.SetFillColor(selected ? clBlue : clSkyBlue);
}

// Built from the stored name each time, so arrows do not pile up: name "1" with both arrows reads
// "<-->1". The label is not moved here; its place is corrected by the next SetPos.
void Knob::SetArrows(bool left, bool right)
{
    m_label.SetCaption(std::string(left ? "<-" : "") + (right ? "->" : "") + m_name);
}

// Hides just the label; the knob itself stays visible.
void Knob::SetParkedLook(bool parked)
{
    m_label.SetVisible(!parked);
}

// ---------------------------------------------------------------- SubPointer

SubPointer::SubPointer(TWinControl* owner, int height, int width, int left, int top,
                       const std::string& name)
    : RMObject(owner, height, width, left, top), m_label(owner)
{
    m_control.Edit([](SLayerRecord& r) {
        r.BrushClear = true;
        r.Cursor = ELayerCursor::HSplit;
        r.Direction = 1;
        r.Visible = true;
    });
    m_label.Edit([&](SLayerRecord& r) {
        r.Caption = name;
        r.Font.Color = clBlack;
        r.Font.Size = 6;
        r.Font.Bold = true;
        r.Left = -10;
        r.Transparent = true;
    });
}

// The given point is the middle of the lower edge, where the downward triangle has its tip: with
// width 9 and height 8, the point 100, 50 gives left 96 and top 42. The label sits directly on the
// triangle's upper edge.
void SubPointer::SetPos(int x, int y)
{
    RMObject::SetPos(x - GetWidth() / 2, y - GetHeight());
    const int lx = GetLeft();
    const int ly = GetTop();
    m_label.SetBounds(lx, ly - m_label.Height(), m_label.Width(), m_label.Height());
}

void SubPointer::Hide()
{
    RMObject::Hide();
    m_label.SetVisible(false);
}

void SubPointer::Show()
{
    RMObject::Show();
    m_label.SetVisible(true);
}

// Colours the label alone; the triangle gets its colour through SetPointerColor.
void SubPointer::SetColor(TColor color)
{
    m_label.Edit([&](SLayerRecord& r) { r.Font.Color = color; });
}

void SubPointer::SetSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selection shows as a filled triangle, otherwise only the outline is drawn.
    m_control.Edit([&](SLayerRecord& r) { r.BrushClear = !selected; });
}

void SubPointer::SetPointerColor(TColor color)
{
    m_control.Edit([&](SLayerRecord& r) {
        r.Pen.Color = color;
        // Set even while the triangle is unfilled, so that a later selection fills it with the
        // right colour.
        r.BrushColor = color;
    });
}

} // namespace DiagramKit
