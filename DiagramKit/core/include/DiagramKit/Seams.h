#pragma once
// The seams through which the display's models reach what lies above them: the chart's
// geometry, the canvas filters draw on, the view of a diagram, menus, text measurement and the
// clock. The views fill them; tests pass fakes or null. All of them are called on the UI thread.

#include <cstdint>
#include <functional>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

class TMetafile;

// The axes a value is placed on: the horizontal (stimulus) axis and the two vertical ones.
enum class EPlotAxis : std::int32_t {
    Horizontal = 0,
    Left = 1,
    Right = 2,
};

// The plot rectangle of a chart and the mapping between values and pixels.
class DIAGRAMKIT_API IPlotGeometry {
public:
    virtual ~IPlotGeometry();
    // The plot rectangle in chart pixels.
    virtual TRect GetPlotRect() const = 0;
    virtual int ValueToPixel(EPlotAxis axis, double value) const = 0;
    virtual double PixelToValue(EPlotAxis axis, int pixel) const = 0;
};

// Drawing on a chart, valid only while the chart paints (filters and grids draw through it).
class DIAGRAMKIT_API IChartCanvas {
public:
    virtual ~IChartCanvas();
    virtual void SetPen(TColor color, int width, TPenStyle style) = 0;
    // clNone: shapes are not filled.
    virtual void SetBrush(TColor color) = 0;
    virtual void SetFont(const std::string& face, int sizePoints, TColor color) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void Rectangle(const TRect& rect) = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    // Drawing outside the rectangle is cut off until the next call (an empty one ends it).
    virtual void SetClipRect(const TRect& rect) = 0;
};

class IMenuBuilder;

// A number edit laid over the chart: a marker's stimulus typed in place. The view owns it;
// the model opens it with its setup and hears its events until it is closed.
class DIAGRAMKIT_API IChartEdit {
public:
    struct SSetup {
        int Left = 0; // chart pixels
        int Top = 0;
        int Width = 0;
        std::string Units; // the unit text after the number
        int Accuracy = 0;  // the power of ten of the last digit kept (-3: thousandths)
        bool AllowStepChange = true;
        double MinValue = 0.0;
        double MaxValue = 0.0;
        double Increment = 1.0;
        int FixedSubMultiplier = 0; // the power of ten the number is shown in
        double Value = 0.0;
    };
    struct SEvents {
        std::function<void()> Validate;        // a value left the edit (a step, the wheel, a paste)
        std::function<void()> KeyFormValidate; // the keypad's validation
        std::function<void(int key)> KeyDown;  // a key's virtual-key code (0: none), Enter too
        std::function<void()> Exit;            // the edit lost the focus
    };

    virtual ~IChartEdit();
    // Shows the edit with the setup, black text, and gives it the focus.
    virtual void Open(const SSetup& setup, SEvents events) = 0;
    // Hides the edit; no event fires on the way (its loss of focus included).
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetLeft(int left) = 0;
    // The number typed; NaN when the text reads as none.
    virtual double Value() const = 0;
    virtual double Increment() const = 0;
    virtual void SetTextColor(TColor color) = 0;
};

// The view of one diagram, as the diagram's model asks it for things.
class DIAGRAMKIT_API IDiagramView {
public:
    virtual ~IDiagramView();
    virtual void Repaint() = 0;
    // Lays the view's parts out again (axis strips, trace list, measurement bar).
    virtual void Realign() = 0;
    virtual void SetFocus() = 0;
    // The mouse cursor shown over the chart (the system's cursor numbers, 0 the default).
    virtual void SetCursor(int cursor) = 0;
    // A picture of the chart and the visible measurement bars, width x height pixels, drawn
    // with the diagram as it is now; the caller owns it. Null: the view draws none.
    virtual TMetafile* SnapShot(int width, int height);
    // The measurement bars changed (shown, hidden, made, removed or their contents): the view
    // lays them out and paints them again.
    virtual void RepaintBars();
    // The window the markers' and pages' message boxes stand over (the chart's: a QWidget* in
    // the widget view); null: none.
    virtual void* MessageOwner();
    // ---- the markers' slots (appended; the defaults do nothing)
    // A pop-up menu at the mouse cursor, its items added by fill.
    virtual void PopupMenu(const std::function<void(IMenuBuilder& items)>& fill);
    // The edit laid over the chart; null when the view has none.
    virtual IChartEdit* ChartEdit();
    // Moves the mouse cursor by so many pixels.
    virtual void MoveCursor(int dx, int dy);
};

// Builds one pop-up menu or submenu. Menus are built anew on every pop-up; an item carries
// its choice in its tag.
class DIAGRAMKIT_API IMenuBuilder {
public:
    using Handler = std::function<void(int tag)>;

    virtual ~IMenuBuilder();
    // imageIndex -1: no image. The handler is called with the tag when the item is chosen.
    virtual void AddItem(const std::string& caption, int tag, bool checked, int imageIndex,
                         Handler handler) = 0;
    virtual void AddSeparator() = 0;
    // A submenu appended to this menu; owned by this builder and valid while it lives.
    virtual IMenuBuilder* AddSubmenu(const std::string& caption, int imageIndex) = 0;

    // ---- what the property pages' menus need (appended after the slots above; never insert)
    // A page's own picture: opaque here; the widget builder takes a const QIcon*.
    using Picture = const void*;
    using AcceptHandler = std::function<void(const std::string& text)>;
    struct SMenuItem {
        std::string caption;
        int tag = 0;
        bool enabled = true;  // a disabled item shows and cannot be chosen
        bool checked = false;
        bool radio = false;   // a radio item: its check mark is a bullet
        std::string shortcut; // the key text shown beside the caption ("Ctrl+R"); empty: none
        Picture picture = nullptr;
        Handler handler;      // an enabled item without a handler is disabled too
    };
    // An item with every property above. The base adds a plain item (no radio, no picture, no
    // shortcut text).
    virtual void AddItemEx(const SMenuItem& item);
    // A submenu with a check mark, enabled or not, with a page's picture. The base adds a plain
    // submenu.
    virtual IMenuBuilder* AddSubmenuEx(const std::string& caption, bool checked, bool enabled,
                                       Picture picture);
    // An item that edits a text in place: the caption, then an edit holding the text; Enter
    // hands the edit's text to the accept handler and closes the menu. The base adds nothing.
    virtual void AddEditItem(const std::string& caption, const std::string& text,
                             AcceptHandler accept);
    // ---- the markers' slots (appended; the defaults do nothing)
    // The key text shown beside the item added last ("U", "Ctrl+1"); the key itself is the
    // model's to handle.
    virtual void SetLastItemShortcut(const std::string& keyText);
    // This (sub)menu is shown but cannot be opened.
    virtual void SetMenuEnabled(bool enabled);
    // When this submenu received no item it leaves its menu; true when it was dropped. The
    // builder stays valid and adds nothing afterwards.
    virtual bool DropIfEmpty();
};

// Text measurement for layout done by the models.
class DIAGRAMKIT_API ITextMetrics {
public:
    virtual ~ITextMetrics();
    virtual int TextWidth(const std::string& text, int fontSizePoints) const = 0;
    virtual int TextHeight(const std::string& text, int fontSizePoints) const = 0;
};

// Time as the display's models read it.
class DIAGRAMKIT_API IClock {
public:
    virtual ~IClock();
    // Milliseconds since an arbitrary start; wraps as the system's tick count does.
    virtual std::uint32_t TickCount() const = 0;
    // The longest time between the two clicks of a double click, in milliseconds.
    virtual std::uint32_t DoubleClickTime() const = 0;
};

} // namespace DiagramKit
