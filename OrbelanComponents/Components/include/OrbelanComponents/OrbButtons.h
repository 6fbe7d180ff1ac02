#pragma once
// Themed buttons: TOrbBitBtn (a push button with a glyph) and TOrbSpeedButton (a tool button
// that can stay down, alone or in a group). Both follow the mouse to show a hot look, draw a
// pressed look while held, and draw caption and glyph themselves (PaintRoutine.h) when the
// style draws (IsThemesActive); otherwise they paint as the plain Qt buttons.
// A glyph is a strip of NumGlyphs pictures: normal, disabled, pressed and (speed buttons) down.

#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "OrbelanComponents/Export.h"
#include "OrbelanComponents/PaintRoutine.h"

namespace OrbComp {

// A mouse button event: sender, button, modifiers, position.
using TMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                       int x, int y)>;
// A key before the button handles it (the same type as the spin edit's).
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// A glyph strip of two pictures: `picture` and its disabled look (greyed as the style greys
// icons), for SetGlyph with SetNumGlyphs(2).
ORBCOMP_API QPixmap TwoStateGlyph(const QPixmap& picture);

// Glyph, layout, margin and spacing of both button classes.
class ORBCOMP_API TGlyphProperties {
public:
    virtual ~TGlyphProperties() = default;
    QPixmap GetGlyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& glyph);
    int GetNumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);
    TButtonLayout GetLayout() const { return m_layout; }
    void SetLayout(TButtonLayout layout);
    int GetMargin() const { return m_margin; }
    void SetMargin(int margin);
    int GetSpacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    // One picture of the strip (0-based), null when there is no such picture.
    QPixmap Picture(int index) const;

protected:
    virtual void GlyphChanged() = 0;

    QPixmap m_glyph;
    int m_numGlyphs = 1;
    TButtonLayout m_layout = TButtonLayout::blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
};

class ORBCOMP_API TOrbBitBtn : public QPushButton, public TGlyphProperties {
public:
    explicit TOrbBitBtn(QWidget* parent = nullptr);
    ~TOrbBitBtn() override;

    bool IsHot() const { return m_hot; }
    bool IsPressed() const { return m_pressed; }
    // The look: hot, pressed, disabled, focused (in that order of precedence, focus last).
    TButtonDrawState DrawState() const;
    // The picture of the glyph strip drawn in the current look.
    int GlyphPicture() const;
    void PaintButton(QPainter& painter);

    // The pressed-state tracking that OnMouseDown ... OnKeyUp start with.
    void ButtonMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                         int x, int y);
    void ButtonMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                       int x, int y);
    void ButtonKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void ButtonKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift);

    // Assigning one of these replaces the pressed-state tracking for it.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;

protected:
    void GlyphChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool m_hot = false;
    bool m_pressed = false;
};

class ORBCOMP_API TOrbSpeedButton : public QToolButton, public TGlyphProperties {
public:
    enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

    explicit TOrbSpeedButton(QWidget* parent = nullptr);
    ~TOrbSpeedButton() override;

    bool GetFlat() const { return autoRaise(); }
    void SetFlat(bool flat);
    bool GetDown() const { return m_down; }
    // Buttons of a group (GroupIndex > 0, same parent) are down one at a time; the down one
    // goes up again only with AllowAllUp. Without a group a button never stays down.
    void SetDown(bool down);
    int GetGroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool GetAllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allow);

    bool IsHot() const { return m_hot; }
    bool IsMouseDown() const { return m_mouseDown; }
    TButtonState GetButtonState() const;
    TButtonDrawState DrawState() const;
    // Whether the push-button background is drawn in the current look.
    bool DrawsBackground() const;
    int GlyphPicture() const;
    void PaintButton(QPainter& painter);

    void ButtonMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                         int x, int y);
    void ButtonMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                       int x, int y);

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    void GlyphChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_hot = false;
    bool m_mouseDown = false;
    bool m_down = false;
    int m_groupIndex = 0;
    bool m_allowAllUp = false;
};

} // namespace OrbComp
