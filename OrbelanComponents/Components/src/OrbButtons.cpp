/*
 * Provides a push button and a tool button that share a glyph, a strip of one to four equal
 * pictures side by side. Input events set hot and pressed flags, partly through callbacks that the
 * constructors install, and repaint; DrawState and GlyphPicture turn those flags into a look and a
 * picture index. With themes active PaintButton draws from the strip itself, otherwise Qt draws
 * the icon that GlyphChanged built from it. The tool button can also stay down as one of a group
 * of siblings under the same parent.
 */
#include "OrbelanComponents/OrbButtons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>

#include "OrbelanComponents/OrbPageControl.h"

namespace OrbComp {

namespace {

bool IsPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

QIcon GlyphIcon(const TGlyphProperties& glyph)
{
    QIcon icon;
    // Only pictures 0 and 1 go into the icon, so the pressed and down pictures show in themed
    // painting alone.
    const QPixmap normal = glyph.Picture(0);
    if (normal.isNull())
        return icon;
    icon.addPixmap(normal, QIcon::Normal);
    const QPixmap disabled = glyph.Picture(1);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled);
    return icon;
}

} // namespace

// Builds a strip that fits a glyph count of 2: a 16 by 16 picture becomes 32 by 16, with the
// style's disabled rendering in the right half. The caller still has to set that count on the
// button.
QPixmap TwoStateGlyph(const QPixmap& picture)
{
    if (picture.isNull())
        return {};
    QStyleOption option;
    option.palette = QApplication::palette();
    const QPixmap disabled =
        QApplication::style()->generatedIconPixmap(QIcon::Disabled, picture, &option);
    QPixmap strip(picture.width() * 2, picture.height());
    // A new pixmap starts with undefined contents, so it is cleared before pictures with
    // transparent parts are drawn on it.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(0, 0, picture);
    painter.drawPixmap(picture.width(), 0, disabled);
    return strip;
}

// ---------------------------------------------------------------- TGlyphProperties

void TGlyphProperties::SetGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    GlyphChanged();
}

void TGlyphProperties::SetNumGlyphs(int count)
{
    // The lower bound of 1 keeps the division in Picture valid.
    m_numGlyphs = std::clamp(count, 1, 4);
    GlyphChanged();
}

void TGlyphProperties::SetLayout(TButtonLayout layout)
{
    m_layout = layout;
    GlyphChanged();
}

void TGlyphProperties::SetMargin(int margin)
{
    m_margin = std::max(margin, -1);
    GlyphChanged();
}

void TGlyphProperties::SetSpacing(int spacing)
{
    m_spacing = std::max(spacing, -1);
    GlyphChanged();
}

QPixmap TGlyphProperties::Picture(int index) const
{
    if (m_glyph.isNull() || index < 0 || index >= m_numGlyphs)
        return {};
    // A strip 64 wide with 4 pictures gives w = 16, and index 2 copies x 32 to 47. A remainder is
    // dropped: 50 / 4 gives 12 and leaves the last 2 columns unused. A strip narrower than the
    // count gives 0 and so a null pixmap.
    const int w = m_glyph.width() / m_numGlyphs;
    return w > 0 ? m_glyph.copy(index * w, 0, w, m_glyph.height()) : QPixmap();
}

// ---------------------------------------------------------------- TOrbBitBtn

TOrbBitBtn::TOrbBitBtn(QWidget* parent)
    : QPushButton(parent)
{
    // The pressed look hangs on these callbacks. Assigning another handler replaces the built-in
    // one, and m_pressed then no longer follows the mouse unless the new handler sees to it.
    OnMouseDown = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        ButtonMouseDown(s, b, m, x, y);
    };
    OnMouseUp = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        ButtonMouseUp(s, b, m, x, y);
    };
    OnKeyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers m) { ButtonKeyDown(s, key, m); };
    OnKeyUp = [this](QObject* s, int& key, Qt::KeyboardModifiers m) { ButtonKeyUp(s, key, m); };
}

TOrbBitBtn::~TOrbBitBtn() = default;

void TOrbBitBtn::GlyphChanged()
{
    setIcon(GlyphIcon(*this));
    setIconSize(Picture(0).isNull() ? QSize(16, 16) : Picture(0).size());
    updateGeometry();
    update();
}

// Later tests override earlier ones, so pressed beats hot and disabled beats both.
TButtonDrawState TOrbBitBtn::DrawState() const
{
    TButtonDrawState state = TButtonDrawState::Normal;
    if (m_hot)
        state = TButtonDrawState::Hot;
    if (m_pressed)
        state = TButtonDrawState::Pressed;
    if (!isEnabled())
        state = TButtonDrawState::Disabled;
    // A focused button looks defaulted, even under the mouse.
    if (hasFocus() && !m_pressed)
        state = TButtonDrawState::Focused;
    return state;
}

// Picture 1 is for disabled and 2 for pressed; a strip too short for the state falls back to
// picture 0. With 2 pictures a pressed button thus still shows picture 0.
int TOrbBitBtn::GlyphPicture() const
{
    if (!isEnabled() && m_numGlyphs > 1)
        return 1;
    if (DrawState() == TButtonDrawState::Pressed && m_numGlyphs > 2)
        return 2;
    return 0;
}

void TOrbBitBtn::PaintButton(QPainter& painter)
{
    if (!parentWidget())
        return;
    const TButtonDrawState state = DrawState();
    const QRect r(0, 0, width(), height());
    DrawThemedBackground(painter, this, r, state);
    TButtonContent content{m_glyph, m_numGlyphs, GlyphPicture(), text(), m_layout, m_margin,
                           m_spacing};
    DrawButtonContent(painter, this, r, content, state);
    if (hasFocus() && !m_pressed) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = QRect(3, 3, width() - 6, height() - 6);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TOrbBitBtn::ButtonMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    m_pressed = true;
    // repaint() draws at once where update() would only queue it, so the pressed look is on screen
    // before the handler returns.
    repaint();
}

void TOrbBitBtn::ButtonMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    m_pressed = false;
    repaint();
}

void TOrbBitBtn::ButtonKeyDown(QObject*, int& key, Qt::KeyboardModifiers)
{
    // A held key repeats its press event; the m_pressed test limits the repaint to the first one.
    if (IsPressKey(key) && !m_pressed) {
        m_pressed = true;
        repaint();
    }
}

void TOrbBitBtn::ButtonKeyUp(QObject*, int& key, Qt::KeyboardModifiers)
{
    if (IsPressKey(key) && m_pressed) {
        m_pressed = false;
        repaint();
    }
}

void TOrbBitBtn::paintEvent(QPaintEvent* event)
{
    if (!IsThemesActive()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    PaintButton(painter);
}

void TOrbBitBtn::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!m_hot) {
        m_hot = true;
        repaint();
    }
}

void TOrbBitBtn::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (m_hot) {
        m_hot = false;
        repaint();
    }
}

void TOrbBitBtn::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (OnMouseDown) {
        const QPoint p = event->position().toPoint();
        OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
    }
}

void TOrbBitBtn::mouseReleaseEvent(QMouseEvent* event)
{
    // The base call emits clicked, so slots on it run while m_pressed is still true; OnMouseUp
    // clears it afterwards.
    QPushButton::mouseReleaseEvent(event);
    if (OnMouseUp) {
        const QPoint p = event->position().toPoint();
        OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
    }
}

void TOrbBitBtn::keyPressEvent(QKeyEvent* event)
{
    // The handler gets the key by reference and can set it to 0 to keep the event from
    // QPushButton. Any other change has no effect there, since the original event is passed on.
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    if (key == 0)
        return;
    QPushButton::keyPressEvent(event);
}

void TOrbBitBtn::keyReleaseEvent(QKeyEvent* event)
{
    int key = event->key();
    if (OnKeyUp)
        OnKeyUp(this, key, event->modifiers());
    // A release swallowed here also stops the click that QPushButton makes when Space is let go.
    if (key == 0)
        return;
    QPushButton::keyReleaseEvent(event);
}

// ---------------------------------------------------------------- TOrbSpeedButton

TOrbSpeedButton::TOrbSpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    // Without focus a click leaves the keyboard with the control being edited, and the button
    // needs no key handling of its own.
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    OnMouseDown = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        ButtonMouseDown(s, b, m, x, y);
    };
    OnMouseUp = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        ButtonMouseUp(s, b, m, x, y);
    };
}

TOrbSpeedButton::~TOrbSpeedButton() = default;

void TOrbSpeedButton::GlyphChanged()
{
    setIcon(GlyphIcon(*this));
    // With an empty glyph the previous icon size stays, whereas TOrbBitBtn goes back to 16 by 16.
    if (!Picture(0).isNull())
        setIconSize(Picture(0).size());
    updateGeometry();
    update();
}

void TOrbSpeedButton::SetFlat(bool flat)
{
    setAutoRaise(flat);
    update();
}

// Group 0 means no group, and such a button cannot be set down. In a group, a button that is down
// refuses to come up unless m_allowAllUp is set. With A down and B in the same group,
// B.SetDown(true) lifts A; a following B.SetDown(false) then changes nothing.
void TOrbSpeedButton::SetDown(bool down)
{
    if (m_groupIndex == 0)
        down = false;
    if (down == m_down)
        return;
    if (m_down && !m_allowAllUp)
        return;
    m_down = down;
    if (down && parentWidget()) {
        for (QObject* o : parentWidget()->children()) {
            auto* other = dynamic_cast<TOrbSpeedButton*>(o);
            if (other && other != this && other->m_groupIndex == m_groupIndex && other->m_down) {
                // Written directly, because SetDown(false) on the sibling would be refused when
                // its m_allowAllUp is off.
                other->m_down = false;
                other->update();
            }
        }
    }
    update();
}

void TOrbSpeedButton::SetGroupIndex(int index)
{
    m_groupIndex = std::max(index, 0);
    // Cleared here without SetDown, which could refuse to lift the button and leave it down
    // outside a group.
    if (m_groupIndex == 0 && m_down) {
        m_down = false;
        update();
    }
}

void TOrbSpeedButton::SetAllowAllUp(bool allow)
{
    m_allowAllUp = allow;
}

TOrbSpeedButton::TButtonState TOrbSpeedButton::GetButtonState() const
{
    if (!isEnabled())
        return TButtonState::bsDisabled;
    // A held mouse button is tested before m_down, so a grouped button that is already down
    // reports bsDown during a press.
    if (m_mouseDown)
        return TButtonState::bsDown;
    if (m_down)
        return TButtonState::bsExclusive;
    return TButtonState::bsUp;
}

TButtonDrawState TOrbSpeedButton::DrawState() const
{
    // A flat button under the mouse stays Normal here; DrawsBackground tests m_hot itself, so it
    // still gets a background.
    TButtonDrawState state =
        m_hot && !GetFlat() ? TButtonDrawState::Hot : TButtonDrawState::Normal;
    if (m_mouseDown || m_down)
        state = TButtonDrawState::Pressed;
    if (!isEnabled())
        state = TButtonDrawState::Disabled;
    return state;
}

bool TOrbSpeedButton::DrawsBackground() const
{
    // A flat button shows no background at rest.
    return DrawState() != TButtonDrawState::Normal || !GetFlat() || m_hot;
}

int TOrbSpeedButton::GlyphPicture() const
{
    if (!isEnabled() && m_numGlyphs >= 2)
        return 1;
    const TButtonState state = GetButtonState();
    if (state == TButtonState::bsDown && m_numGlyphs > 2)
        return 2;
    // Picture 3 needs a strip of 4; with fewer, a button that stays down shows picture 0.
    if (state == TButtonState::bsExclusive && m_numGlyphs > 3)
        return 3;
    return 0;
}

void TOrbSpeedButton::PaintButton(QPainter& painter)
{
    if (!parentWidget())
        return;
    const TButtonDrawState state = DrawState();
    const QRect r(0, 0, width(), height());
    if (DrawsBackground())
        DrawThemedBackground(painter, this, r, state);
    TButtonContent content{m_glyph, m_numGlyphs, GlyphPicture(), text(), m_layout, m_margin,
                           m_spacing};
    DrawButtonContent(painter, this, r, content, state);
}

void TOrbSpeedButton::ButtonMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                      int)
{
    m_mouseDown = true;
    repaint();
}

void TOrbSpeedButton::ButtonMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    m_mouseDown = false;
    repaint();
}

void TOrbSpeedButton::paintEvent(QPaintEvent* event)
{
    if (!IsThemesActive()) {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // QToolButton knows nothing of m_down, which is kept apart from its checked state, so the
        // sunken look is added to the option by hand.
        if (m_down || m_mouseDown)
            option.state |= QStyle::State_On | QStyle::State_Sunken;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
        return;
    }
    QPainter painter(this);
    PaintButton(painter);
}

void TOrbSpeedButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    if (!m_hot) {
        m_hot = true;
        repaint();
    }
}

void TOrbSpeedButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    if (m_hot) {
        m_hot = false;
        repaint();
    }
}

void TOrbSpeedButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    if (OnMouseDown) {
        const QPoint p = event->position().toPoint();
        OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
    }
}

void TOrbSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the button leaves the group state alone. On a button that is down without
    // m_allowAllUp, SetDown(false) is ignored, but the release still goes on to QToolButton.
    const bool inside = rect().contains(event->position().toPoint());
    // Down changes before the click is reported, so that the click handler reads the new state.
    if (event->button() == Qt::LeftButton && inside && isEnabled() && m_groupIndex != 0)
        SetDown(!m_down);
    QToolButton::mouseReleaseEvent(event);
    if (OnMouseUp) {
        const QPoint p = event->position().toPoint();
        OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
    }
}

} // namespace OrbComp
