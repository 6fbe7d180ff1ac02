#pragma once
// The markers' controls over a diagram's chart as records: each line, knob, frame, label,
// bracket, pointer and indicator image of the markers is one record of the diagram's marker
// layer, with its bounds in chart pixels, look and z-order. The model moves and colours them;
// a view paints them in z-order when the revision changed. Without a view nothing paints them
// and they still hold the geometry. UI thread only.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/Statistics.h"

namespace DiagramKit {

class DiagramInterface;
class TraceInterface;

inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clFuchsia = 0xFF00FF;

// What a record is drawn as.
enum class ELayerKind : std::int8_t {
    Shape,    // a rectangle: pen outline, brush fill (or clear)
    Triangle, // filled triangle, apex up (Direction 0) or down (1)
    Bracket,  // "[" (Direction 1) or "]" (Direction -1)
    Label,    // a text
    Image,    // an icon of the markers' image list
};

enum class ELayerCursor : std::int8_t { Default, Drag, HSplit };

struct SLayerPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    bool operator==(const SLayerPen&) const = default;
};

struct SLayerFont {
    std::string Face;  // empty: the view's label font
    int Size = 8;      // points
    bool Bold = false;
    TColor Color = clBlack;
    bool operator==(const SLayerFont&) const = default;
};

struct SLayerRecord {
    ELayerKind Kind = ELayerKind::Shape;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Visible = false;
    SLayerPen Pen;
    TColor BrushColor = clWhite;
    bool BrushClear = false;
    int Direction = 0;
    // labels
    std::string Caption;
    SLayerFont Font;
    TColor Background = clWhite;
    bool Transparent = false;
    bool AutoSize = false; // the size follows the caption through the layer's metrics
    // indicator image: the icon, its tint, and an overlay icon with its own tint (-1 none)
    int ImageIndex = -1;
    TColor ImageTint = clGray;
    int OverlayIndex = -1;
    TColor OverlayTint = clGray;
    int Tag = 0;
    ELayerCursor Cursor = ELayerCursor::Default;
    bool operator==(const SLayerRecord&) const = default;
};

// Text size of the labels when no view gave its font: 6 pixels a character, 13 high.
class DIAGRAMKIT_API CFixedTextMetrics : public ITextMetrics {
public:
    int TextWidth(const std::string& text, int fontSizePoints) const override;
    int TextHeight(const std::string& text, int fontSizePoints) const override;
};

// The records of one diagram's markers. Ids are never reused; a change raises the revision,
// setting what is already there does not.
class DIAGRAMKIT_API CMarkerLayer {
public:
    using Id = int;

    Id Add(ELayerKind kind);
    void Remove(Id id);
    bool Has(Id id) const { return m_records.count(id) != 0; }
    // An unknown id reads an empty record.
    const SLayerRecord& Get(Id id) const;
    // Applies the change; the revision grows when the record differs afterwards.
    template <class F>
    void Edit(Id id, F&& change)
    {
        auto it = m_records.find(id);
        if (it == m_records.end())
            return;
        SLayerRecord copy = it->second;
        change(copy);
        if (copy.AutoSize && copy.Kind == ELayerKind::Label)
            FitAgain(it->second, copy);
        if (!(copy == it->second)) {
            it->second = std::move(copy);
            Touched();
        }
    }
    // Moves the record last in the z-order (painted over the others).
    void BringToFront(Id id);
    // Moves the record first in the z-order (painted under the others).
    void SendToBack(Id id);
    const std::vector<Id>& ZOrder() const { return m_order; }
    std::size_t Count() const { return m_records.size(); }
    std::uint64_t Revision() const { return m_revision; }
    // Called after every change that raised the revision (a view asks for a paint); empty:
    // nobody is told.
    void SetChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    // Moves the mouse cursor by so many pixels (a view sets it; empty: the cursor stays).
    void SetCursorMover(std::function<void(int dx, int dy)> mover) { m_moveCursor = std::move(mover); }
    void MoveCursor(int dx, int dy) const
    {
        if (m_moveCursor)
            m_moveCursor(dx, dy);
    }

    // The metrics of the labels (not owned); null: CFixedTextMetrics.
    void SetMetrics(const ITextMetrics* metrics);
    const ITextMetrics& Metrics() const;
    int TextWidth(const std::string& text, int size) const;
    int TextHeight(const std::string& text, int size) const;

private:
    void Fit(SLayerRecord& record) const;
    // Fit, unless the label was fitted already with the same caption and size (the metrics
    // change only through SetMetrics, which fits every label again).
    void FitAgain(const SLayerRecord& was, SLayerRecord& record) const;
    void Touched();

    std::unordered_map<Id, SLayerRecord> m_records;
    std::vector<Id> m_order;
    Id m_next = 1;
    std::uint64_t m_revision = 0;
    const ITextMetrics* m_metrics = nullptr;
    std::function<void()> m_changed;
    std::function<void(int, int)> m_moveCursor;
    CFixedTextMetrics m_fixed;
};

// ---------------------------------------------------------------- controls

// The chart control the markers' objects are parented to: its marker layer.
using TWinControl = CMarkerLayer;

// A control of the layer: one record, removed with the control.
class DIAGRAMKIT_API TLayerControl {
public:
    TLayerControl(TWinControl* owner, ELayerKind kind);
    virtual ~TLayerControl();
    TLayerControl(const TLayerControl&) = delete;
    TLayerControl& operator=(const TLayerControl&) = delete;

    CMarkerLayer::Id LayerId() const { return m_id; }
    TWinControl* Owner() const { return m_layer; }
    const SLayerRecord& Record() const { return m_layer->Get(m_id); }
    template <class F>
    void Edit(F&& change)
    {
        m_layer->Edit(m_id, std::forward<F>(change));
    }
    int Left() const { return Record().Left; }
    int Top() const { return Record().Top; }
    int Width() const { return Record().Width; }
    int Height() const { return Record().Height; }
    bool Visible() const { return Record().Visible; }
    void SetBounds(int left, int top, int width, int height);
    void SetVisible(bool visible);
    void BringToFront() { m_layer->BringToFront(m_id); }

private:
    TWinControl* m_layer;
    CMarkerLayer::Id m_id;
};

class DIAGRAMKIT_API TShape : public TLayerControl {
public:
    explicit TShape(TWinControl* owner) : TLayerControl(owner, ELayerKind::Shape) {}
};

class DIAGRAMKIT_API TLabel : public TLayerControl {
public:
    explicit TLabel(TWinControl* owner);
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return Record().Caption; }
};

class DIAGRAMKIT_API TImage : public TLayerControl {
public:
    explicit TImage(TWinControl* owner) : TLayerControl(owner, ELayerKind::Image) {}
};

// The base of the two painted shapes.
class DIAGRAMKIT_API TExGraphicControl : public TLayerControl {
public:
    TExGraphicControl(TWinControl* owner, ELayerKind kind) : TLayerControl(owner, kind) {}
};

class DIAGRAMKIT_API TTriangle : public TExGraphicControl {
public:
    explicit TTriangle(TWinControl* owner);
    TColor FillColor() const { return Record().BrushColor; }
    int Direction() const { return Record().Direction; }
    void SetFillColor(TColor color);
    void SetDirection(int direction);
};

class DIAGRAMKIT_API TBracket : public TExGraphicControl {
public:
    explicit TBracket(TWinControl* owner);
    void SetColor(TColor color);
    void SetDirection(int direction);
};

// One control of a marker with the operations of its slot table.
template <class TControl, class TOwner>
class RMObject {
public:
    RMObject(TOwner owner, int height, int width, int left, int top) : m_control(owner)
    {
        m_control.SetBounds(left, top, width, height);
        m_control.SetVisible(false);
    }
    virtual ~RMObject() = default;
    RMObject(const RMObject&) = delete;
    RMObject& operator=(const RMObject&) = delete;

    virtual void Move(int dx, int dy) { SetPos(GetLeft() + dx, GetTop() + dy); }
    virtual void SetPos(int x, int y)
    {
        if (x != GetLeft() || y != GetTop())
            m_control.SetBounds(x, y, GetWidth(), GetHeight());
    }
    virtual int GetLeft() { return m_control.Left(); }
    virtual int GetTop() { return m_control.Top(); }
    virtual void SetLeft(int left) { m_control.Edit([&](SLayerRecord& r) { r.Left = left; }); }
    virtual void SetTop(int top) { m_control.Edit([&](SLayerRecord& r) { r.Top = top; }); }
    virtual int GetWidth() { return m_control.Width(); }
    virtual void SetWidth(int width) { m_control.Edit([&](SLayerRecord& r) { r.Width = width; }); }
    virtual int GetHeight() { return m_control.Height(); }
    virtual void SetHeight(int height)
    {
        m_control.Edit([&](SLayerRecord& r) { r.Height = height; });
    }
    virtual void Hide() { m_control.SetVisible(false); }
    virtual bool IsVisible() { return m_control.Visible(); }
    virtual void Show() { m_control.SetVisible(true); }
    virtual void BringToFront() { m_control.BringToFront(); }
    virtual void SetColor(TColor color)
    {
        if (m_control.Record().Pen.Color != color)
            m_control.Edit([&](SLayerRecord& r) { r.Pen.Color = color; });
    }

    TControl& Control() { return m_control; }
    const TControl& Control() const { return m_control; }

protected:
    TControl m_control;
};

// An object kept inside its diagram's plot rectangle when moved.
template <class TControl, class TOwner>
class ChartObject : public RMObject<TControl, TOwner> {
public:
    ChartObject(TOwner owner, int height, int width, int left, int top, DiagramInterface* diagram)
        : RMObject<TControl, TOwner>(owner, height, width, left, top), m_diagram(diagram)
    {
    }
    void Move(int dx, int dy) override;

private:
    DiagramInterface* m_diagram;
};

extern template class DIAGRAMKIT_API ChartObject<TShape, TWinControl*>;

// The marker's vertical line.
class DIAGRAMKIT_API Line : public RMObject<TShape, TWinControl*> {
public:
    using RMObject::RMObject;
};

// The search-range line with its two brackets.
class DIAGRAMKIT_API RangeLine : public RMObject<TShape, TWinControl*> {
public:
    RangeLine(TWinControl* owner, int height, int width, int left, int top);
    void SetPos(int x, int y) override;
    void Hide() override;
    void Show() override;
    TBracket& StartBracket() { return m_start; }
    TBracket& EndBracket() { return m_end; }

private:
    TBracket m_start;
    TBracket m_end;
};

// The 33 value labels of a frame.
class DIAGRAMKIT_API LineList {
public:
    LineList(TWinControl* owner, TShape* shape);
    ~LineList();

    void SetPrefix(int line, const std::string& text);
    void SetUnits(int line, const std::string& text);
    void SetValueText(int line, const std::string& text);
    const std::string& Prefix(int line) const { return m_prefix[line]; }
    const std::string& Units(int line) const { return m_units[line]; }
    const std::string& ValueText(int line) const { return m_valueText[line]; }
    std::string Text(int line) const; // the label's caption
    // While deferred, the parts' setters leave the labels as they are and the lines whose
    // parts changed take their captions when deferring ends: a label is measured once for a
    // new value and unit. Nests.
    void DeferCaptions(bool defer);
    void SetValue(int line, bool flag, double value);
    double GetValue(int line, bool* flag) const;
    void ActivateLine(int line);
    void DeactivateLine(int line);
    bool IsActive(int line) const { return line >= 0 && line < kLines && m_active[line]; }
    void SetStatistics(bool on);
    bool HasStatistics() const { return !m_stats.empty(); }
    // Null without statistics or for a line above 32.
    PLCore::CStatStorage* Statistics(int line);
    void ShowLines();
    void HideLines();
    void Print();
    int GetHeight() const;
    int GetMaxWidth() const;
    void ResetIterator() { m_iterator = 0; }
    int NextLine();
    void SetLineColor(int line, TColor color);
    void BringToFront();
    void Reset();

    std::uint64_t Mask = 0x7FFFFFFF;
    TraceInterface* Traces[33] = {};
    TLabel& Label(int line) { return *m_labels[line]; }
    int VisibleCount() const { return m_visibleCount; }

    static constexpr int kLines = 33;
    static constexpr int Margin = 5;
    static constexpr int Spacing = 3;

private:
    bool Shows(int line) const
    {
        return line == 0 || line == 1 || line == 32 || Traces[line] != nullptr;
    }
    void SetText(int line);

    TShape* m_shape;
    std::string m_prefix[kLines];
    std::string m_units[kLines];
    std::string m_valueText[kLines];
    double m_values[kLines];
    bool m_flags[kLines] = {};
    bool m_active[kLines];
    std::vector<std::unique_ptr<TLabel>> m_labels;
    std::vector<PLCore::CStatStorage> m_stats;
    int m_visibleCount = 0;
    int m_iterator = 0;
    int m_deferred = 0;
    bool m_stale[kLines] = {};
};

// The label frame: its shape, value labels and indicator image.
class DIAGRAMKIT_API Frame : public RMObject<TShape, TWinControl*> {
public:
    Frame(TWinControl* owner, int height, int width, int left, int top);
    void SetPos(int x, int y) override;
    void Hide() override;
    void Show() override;
    void BringToFront() override;
    void SetColor(TColor color) override;
    void Reset();
    // The frame changes sides of the line; with moveCursor the mouse cursor moves along by the
    // same amount (the layer's cursor mover). The result: that amount, 0 without moveCursor.
    int Flip(bool moveCursor);
    bool IsFlipped() const { return m_flipped; }
    void Arrange();
    void SetLabelsColor(TColor color);
    TColor GetLabelsColor();
    LineList& Lines() { return m_lines; }
    TImage& Indicator() { return m_image; }

private:
    void PlaceImage();

    LineList m_lines;
    TImage m_image;
    bool m_flipped = false;
};

// The knob on the chart's bottom edge with the marker's name.
class DIAGRAMKIT_API Knob : public RMObject<TTriangle, TWinControl*> {
public:
    static constexpr int kTag = 22;
    Knob(TWinControl* owner, int height, int width, int left, int top, const std::string& name);
    void SetPos(int x, int y) override;
    void SetColor(TColor color) override;
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    void SetArrows(bool left, bool right);
    void SetParkedLook(bool parked);
    TLabel& NameLabel() { return m_label; }

private:
    bool m_selected = false;
    std::string m_name;
    TLabel m_label;
};

// A pointer on a trace with the marker's name.
class DIAGRAMKIT_API SubPointer : public RMObject<TTriangle, TWinControl*> {
public:
    SubPointer(TWinControl* owner, int height, int width, int left, int top,
               const std::string& name);
    void SetPos(int x, int y) override;
    void Hide() override;
    void Show() override;
    void SetColor(TColor color) override;
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    void SetPointerColor(TColor color);
    TLabel& NameLabel() { return m_label; }

private:
    bool m_selected = false;
    TLabel m_label;
};

} // namespace DiagramKit
