/*
 * Draws a thin bar beside an aligned sibling widget and resizes that sibling when the bar is
 * dragged, double-clicked or driven through Minimize, Restore and Toggle. ValidateSplitControl
 * finds the sibling by alignment and geometry among the parent's children; a left press keeps the
 * result in m_splitControl for the drag. Drag steps and programmatic changes pass the wanted size
 * through DoMoving, where OnMoving can refuse it, and then leave it in m_newSize for
 * UpdateControlSize to apply. A size of 0 stands for collapsed, and m_restoreSize holds the size
 * Restore goes back to.
 */
#include "OrbelanComponents/OrbSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace OrbComp {

namespace {

double Luminance(const QColor& c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The grey-text grey of the dots; on a bar too close to it, a grey darker (on a light bar) or
// lighter (on a dark one) until the dots stand out at 3 : 1.
QColor GripColor(const QColor& bar)
{
    // At luminance 0.18 black and white both give about 4.6 : 1 (0.23 / 0.05 and 1.05 / 0.23), so
    // the direction chosen here can reach 3 : 1 before the scale ends.
    const bool lightBar = Luminance(bar) > 0.18;
    int level = 0x80;
    while (level > 0 && level < 255 && Contrast(QColor(level, level, level), bar) < 3.0)
        level += lightBar ? -8 : 8;
    // Upward steps end 248, 256, so the last one overshoots and is brought back to 255; downward
    // steps land on 0 exactly.
    level = std::clamp(level, 0, 255);
    return QColor(level, level, level);
}

} // namespace

TOrbSplitter::TOrbSplitter(QWidget* parent)
    : QWidget(parent)
    , m_color(palette().color(QPalette::Button))
{
    // Qt no longer clears the background first, so paintEvent must cover every pixel of the
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(5, 100);
    SetAlign(TAlign::alLeft);
}

TOrbSplitter::~TOrbSplitter() = default;

void TOrbSplitter::SetAlign(TAlign align)
{
    // The alignment must be stored before RequestAlign, which picks the cursor from it.
    OrbComp::SetAlign(this, align);
    RequestAlign();
}

QColor TOrbSplitter::GetColor() const
{
    // Without a parent there is nothing to inherit, so m_color serves even while m_parentColor is
    // set.
    if (m_parentColor && parentWidget())
        return parentWidget()->palette().color(parentWidget()->backgroundRole());
    return m_color;
}

void TOrbSplitter::SetColor(const QColor& color)
{
    m_color = color;
    m_parentColor = false;
    update();
}

void TOrbSplitter::SetParentColor(bool parentColor)
{
    m_parentColor = parentColor;
    update();
}

void TOrbSplitter::SetMinSize(int size)
{
    if (size < 0 || size == m_minSize)
        return;
    m_minSize = size;
}

bool TOrbSplitter::IsVertical() const
{
    const TAlign a = GetAlign();
    return a == TAlign::alLeft || a == TAlign::alRight;
}

// Finds the sibling that shares the splitter's alignment and touches its outer side: for alLeft
// with the splitter at x = 200, the one containing x = 199 at the splitter's top. Returns null
// without a parent or a match.
QWidget* TOrbSplitter::ValidateSplitControl() const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    const TAlign align = GetAlign();
    const QRect g = geometry();
    QPoint probe(g.x(), g.y());
    switch (align) {
    case TAlign::alLeft: probe = {g.x() - 1, g.y()}; break;
    case TAlign::alRight: probe = {g.x() + g.width(), g.y()}; break;
    case TAlign::alTop: probe = {g.x(), g.y() - 1}; break;
    case TAlign::alBottom: probe = {g.x(), g.y() + g.height()}; break;
    default: break;
    }
    QWidget* zeroSize = nullptr;
    QWidget* atPoint = nullptr;
    const bool vertical = IsVertical();
    for (QObject* o : parent->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c == this || c->isWindow() || c->isHidden() || OrbComp::GetAlign(c) != align)
            continue;
        const QRect r = c->geometry();
        // A collapsed control has no area for contains() to hit, so it is recognised by lying on
        // either edge of the splitter. It wins over a control found by the probe, which may be
        // just its neighbour.
        if (vertical ? r.width() == 0 && (r.x() == g.x() || r.x() == g.x() + g.width())
                     : r.height() == 0 && (r.y() == g.y() || r.y() == g.y() + g.height()))
            zeroSize = c;
        else if (!atPoint && r.contains(probe))
            atPoint = c;
    }
    return zeroSize ? zeroSize : atPoint;
}

int TOrbSplitter::ControlSize(const QWidget* control) const
{
    return IsVertical() ? control->width() : control->height();
}

// Coordinates are local to the splitter, which moves along with the control, so delta is added to
// the current size, not to the size at the press. With a control 200 wide, a press at x = 2 and
// the pointer now at x = 12, alLeft gives 210 and alRight 190.
void TOrbSplitter::MouseCalcSplitSize(int x, int y, int& newSize)
{
    if (!m_splitControl)
        return;
    const int delta = IsVertical() ? x - m_downX : y - m_downY;
    int size = 0;
    switch (GetAlign()) {
    case TAlign::alLeft: size = m_splitControl->width() + delta; break;
    case TAlign::alRight: size = m_splitControl->width() - delta; break;
    case TAlign::alTop: size = m_splitControl->height() + delta; break;
    case TAlign::alBottom: size = m_splitControl->height() - delta; break;
    default: break;
    }
    newSize = size;
    if (size <= m_minSize) {
        newSize = 0;
        // IsMinimized still sees the size before this step, so the callback marks the crossing and
        // is not repeated once the control is collapsed.
        if (!IsMinimized() && OnMinimize)
            OnMinimize(nullptr);
    } else if (IsMinimized() && OnRestore) {
        OnRestore(nullptr);
    }
}

bool TOrbSplitter::DoMoving(int& newSize)
{
    bool result = true;
    if (OnMoving)
        OnMoving(this, newSize, result);
    // Sizes between 0 and the minimum are not kept: with m_minSize 30, a request for 25 becomes 0.
    if (result && newSize < m_minSize)
        newSize = 0;
    return result;
}

void TOrbSplitter::UpdateControlSize(QWidget* control)
{
    QPointer<QWidget> guard(control);
    QWidget* parent = parentWidget();
    const TAlign align = GetAlign();
    if (guard && parent && align != TAlign::alNone && align != TAlign::alClient) {
        const int size = std::max(0, m_newSize);
        if (align == TAlign::alLeft || align == TAlign::alTop) {
            raise();
            control->lower();
            if (align == TAlign::alLeft)
                control->resize(size, control->height());
            else
                control->resize(control->width(), size);
            Realign(parent);
        } else {
            // The control grows or shrinks towards its far side; the controls between it and
            // the splitter are shifted so that the order along the side stays the same.
            auto* layout = dynamic_cast<TOrbAlignLayout*>(parent->layout());
            if (layout)
                layout->DisableAlign();
            // In Qt these two calls also reorder parent->children(), so the loop below meets the
            // splitter first and the control last.
            lower();
            control->raise();
            const bool right = align == TAlign::alRight;
            const QRect r = control->geometry();
            if (right)
                control->resize(size, control->height());
            else
                control->resize(control->width(), size);
            const int oldSize = right ? r.width() : r.height();
            // Positive when shrinking. A control at x = 300 growing from 100 to 150 gives d = -50:
            // it moves to 250, a splitter at 295 moves to 245, and the far edge stays at 400.
            const int d = oldSize - size;
            const int farEdge = right ? r.x() + r.width() : r.y() + r.height();
            auto pos = [right](const QWidget* w) { return right ? w->x() : w->y(); };
            auto move = [right](QWidget* w, int p) {
                if (right)
                    w->move(p, w->y());
                else
                    w->move(w->x(), p);
            };
            for (QObject* o : parent->children()) {
                auto* c = qobject_cast<QWidget*>(o);
                if (!c || c->isWindow() || OrbComp::GetAlign(c) != OrbComp::GetAlign(control))
                    continue;
                // A control reopening from 0 sits exactly on farEdge, so the "pos(c) < farEdge"
                // test misses it and the last branch moves it. The splitter goes one pixel further
                // than the others: from 395 to 244 when the control reopens to 150.
                if (c == this && oldSize == 0)
                    move(c, pos(c) + d - 1);
                else if (pos(c) < farEdge)
                    move(c, pos(c) + d);
                else if (pos(control) == farEdge)
                    move(control, pos(control) + d);
            }
            if (layout)
                layout->EnableAlign();
        }
    }
    repaint();
}

// Does nothing when no control is found or OnMoving refuses, so a refused Minimize leaves
// m_restoreSize as it was.
void TOrbSplitter::ChangeSplitControlSize(int newSize)
{
    QWidget* control = ValidateSplitControl();
    if (control && DoMoving(newSize)) {
        // A collapsed size is never the one to restore (a second Minimize would lose it).
        if (!IsMinimized())
            m_restoreSize = ControlSize(control);
        m_moved = true;
        m_newSize = newSize;
        UpdateControlSize(control);
    }
    m_moved = false;
}

bool TOrbSplitter::IsMinimized() const
{
    const QWidget* control = ValidateSplitControl();
    if (!control)
        return false;
    // The widget's own minimum counts too, because resize() cannot go below it: with minimumWidth
    // 50, a collapse to 0 stops at 50 and must still read as minimized.
    if (IsVertical())
        return std::max(control->minimumWidth(), m_minSize) >= control->width();
    return std::max(control->minimumHeight(), m_minSize) >= control->height();
}

void TOrbSplitter::Minimize()
{
    ChangeSplitControlSize(0);
}

void TOrbSplitter::Restore()
{
    if (IsMinimized())
        ChangeSplitControlSize(m_restoreSize);
}

void TOrbSplitter::Toggle()
{
    if (IsMinimized())
        Restore();
    else
        Minimize();
    // Runs after the attempt whether or not the size changed.
    if (OnToggle)
        OnToggle(nullptr);
}

// Sets the size for a later Restore, a width for left and right splitters, without resizing
// anything now. Minimizing an open control replaces it with the size at that moment.
void TOrbSplitter::SetControlHeight(int size)
{
    if (ValidateSplitControl())
        m_restoreSize = size;
}

void TOrbSplitter::RequestAlign()
{
    setCursor(IsVertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void TOrbSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(Qt::gray));
    p.setBrush(GetColor());
    // The pen adds one pixel to the right and bottom of the rectangle, hence the - 1 to keep the
    // outline inside the widget.
    p.drawRect(0, 0, width() - 1, height() - 1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(GripColor(GetColor()));
    const int cx = width() / 2;
    const int cy = height() / 2;
    const bool horizontalDots = !IsVertical();
    // Three dots 7 pixels apart along the bar's length: at height 100 a vertical bar has them at y
    // = 43, 50 and 57.
    for (int i = -1; i <= 1; ++i) {
        const int x = horizontalDots ? cx + 7 * i : cx;
        const int y = horizontalDots ? cy : cy + 7 * i;
        p.drawEllipse(x - 2, y - 2, 4, 4);
    }
}

void TOrbSplitter::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_splitControl = ValidateSplitControl();
    if (!m_splitControl)
        return;
    m_moved = false;
    m_downX = event->position().toPoint().x();
    m_downY = event->position().toPoint().y();
    // Passing the press point itself makes delta 0, so m_newSize starts as the current size, or as
    // 0 if that is not above m_minSize.
    MouseCalcSplitSize(m_downX, m_downY, m_newSize);
    m_downSize = m_newSize;
}

void TOrbSplitter::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !m_splitControl)
        return;
    int size = m_newSize;
    const QPoint p = event->position().toPoint();
    MouseCalcSplitSize(p.x(), p.y(), size);
    // A refused step leaves m_newSize at the last accepted size, which the release then applies.
    if (DoMoving(size)) {
        m_moved = true;
        m_newSize = size;
        UpdateControlSize(m_splitControl);
    }
}

void TOrbSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_splitControl)
        return;
    UpdateControlSize(m_splitControl);
    // A drag that collapsed the control remembers where it came from.
    if (m_moved && m_newSize == 0 && m_downSize != 0)
        m_restoreSize = m_downSize;
    m_moved = false;
}

void TOrbSplitter::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only toggles: the second press of a double click is no drag.
    if (event->button() == Qt::LeftButton)
        Toggle();
}

} // namespace OrbComp
