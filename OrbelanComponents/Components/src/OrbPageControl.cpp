/*
 * Draws a tab widget's frame and tabs piece by piece through the current style while m_themed is
 * set and the application has no style sheet; otherwise both paint events fall back to Qt's own
 * drawing. The tab bar remembers where the mouse is, and its paint event hands the painter to
 * OnPaint of the page control, which draws shape, hot strip and label of each visible tab. Side
 * and state of a tab travel through these calls as one set of flags. OnTabSelChanging has to run
 * before OnTabSelChanged, which repaints the tab noted there.
 */
#include "OrbelanComponents/OrbPageControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>

namespace OrbComp {

namespace {

QTabBar::Shape ShapeOf(int flags)
{
    // kLeftRight chooses between vertical and horizontal bars and kBottomRight the far side, so
    // both together give RoundedEast and neither gives RoundedNorth.
    const bool bottomRight = flags & TOrbPageControl::kBottomRight;
    if (flags & TOrbPageControl::kLeftRight)
        return bottomRight ? QTabBar::RoundedEast : QTabBar::RoundedWest;
    return bottomRight ? QTabBar::RoundedSouth : QTabBar::RoundedNorth;
}

} // namespace

bool IsThemesActive()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QApplication::style() && app->styleSheet().isEmpty();
}

// ---------------------------------------------------------------- TOrbTabBar

TOrbTabBar::TOrbTabBar(TOrbPageControl* owner)
    : QTabBar(owner)
    , m_owner(owner)
{
    // Without tracking, move events come only while a button is pressed, and the hot tab would not
    // follow the mouse.
    setMouseTracking(true);
}

int TOrbTabBar::HotTab() const
{
    // m_mouse keeps its last position after the mouse has left, so the flag has to be asked first.
    return m_mouseInside ? tabAt(m_mouse) : -1;
}

void TOrbTabBar::TabOption(int index, QStyleOptionTab& option) const
{
    // initStyleOption is protected in QTabBar; this passes it on to the page control.
    initStyleOption(&option, index);
}

void TOrbTabBar::paintEvent(QPaintEvent* event)
{
    if (!m_owner->IsExtendedTabTheamedXP() || m_owner->TabOrientation() == 4) {
        QTabBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    m_owner->OnPaint(painter);
}

void TOrbTabBar::mouseMoveEvent(QMouseEvent* event)
{
    m_mouseInside = true;
    m_mouse = event->position().toPoint();
    QTabBar::mouseMoveEvent(event);
    update();
}

void TOrbTabBar::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    QTabBar::leaveEvent(event);
    update();
}

// ---------------------------------------------------------------- TOrbPageControl

TOrbPageControl::TOrbPageControl(QWidget* parent)
    : QTabWidget(parent)
    , m_tabBar(new TOrbTabBar(this))
{
    // QTabWidget wants its tab bar replaced before the first tab is added, hence in the
    // constructor.
    setTabBar(m_tabBar);
}

TOrbPageControl::~TOrbPageControl() = default;

int TOrbPageControl::TabOrientation() const
{
    // The painting code relies on these numbers: odd ones are bottom or right, 2 and 3 are
    // vertical. East is 3, which gives kBottomRight and kLeftRight together. 4 stands for no known
    // side and leads to Qt's own painting.
    switch (tabPosition()) {
    case QTabWidget::North: return 0;
    case QTabWidget::South: return 1;
    case QTabWidget::West: return 2;
    case QTabWidget::East: return 3;
    }
    return 4;
}

bool TOrbPageControl::IsExtendedTabTheamedXP() const
{
    return m_themed && IsThemesActive();
}

void TOrbPageControl::paintEvent(QPaintEvent* event)
{
    if (!IsExtendedTabTheamedXP() || TabOrientation() == 4) {
        QTabWidget::paintEvent(event);
        return;
    }
    const int orientation = TabOrientation();
    const int o = ((orientation & 1) ? kBottomRight : 0) | (orientation >= 2 ? kLeftRight : 0);
    QStyleOptionTabWidgetFrame frame;
    initStyleOption(&frame);
    QPainter painter(this);
    DrawThemesXpTabItem(painter, -1, frame.rect, o | kPane);
}

void TOrbPageControl::OnPaint(QPainter& painter)
{
    const int orientation = TabOrientation();
    const int o = ((orientation & 1) ? kBottomRight : 0) | (orientation >= 2 ? kLeftRight : 0);
    const int count = m_tabBar->count();
    if (count == 0)
        return;
    const int hot = m_tabBar->HotTab();
    const int selected = m_tabBar->currentIndex();
    for (int i = 0; i < count; ++i) {
        // The selected tab is left for the end, so that its wider rectangle is painted over its
        // neighbours.
        if (i == selected || !m_tabBar->isTabVisible(i))
            continue;
        DrawThemesXpTabItem(painter, i, m_tabBar->tabRect(i), o | (i == hot ? kHot : 0));
    }
    if (selected >= 0) {
        // The selected tab overlaps its neighbours by 2 pixels on each side.
        QRect r = m_tabBar->tabRect(selected);
        if (orientation >= 2)
            r.adjust(0, -2, 0, 2);
        else
            r.adjust(-2, 0, 2, 0);
        DrawThemesXpTabItem(painter, selected, r, o | kSelected);
    }
}

void TOrbPageControl::DrawThemesXpTabItem(QPainter& painter, int index, const QRect& rect,
                                          int flags)
{
    QStyle* s = style();
    // Index -1 or kPane means the frame around the pages; no tab is read in that case.
    if (index < 0 || (flags & kPane)) {
        QStyleOptionTabWidgetFrame frame;
        initStyleOption(&frame);
        frame.rect = rect;
        s->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
        return;
    }
    QStyleOptionTab option;
    m_tabBar->TabOption(index, option);
    option.rect = rect;
    option.shape = ShapeOf(flags);
    // The option comes filled with the bar's own idea of selected and hovered, so these bits are
    // cleared and set again from the flags alone. The focus bit goes too, but DrawTabItem keeps
    // it, so the label can still show the focus.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (flags & kSelected)
        option.state |= QStyle::State_Selected;
    if (flags & kHot)
        option.state |= QStyle::State_MouseOver;
    s->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, m_tabBar);
    // The strip is three pixels thick, as QRect edges are inclusive. A north tab covering rows 0
    // to 23 is inset to rows 1 to 22, and the strip takes rows 1 to 3.
    if (flags & kHot) {
        // The hot tab: a strip in the highlight colour along its outer edge.
        QRect strip = rect.adjusted(1, 1, -1, -1);
        switch (option.shape) {
        case QTabBar::RoundedSouth: strip.setTop(strip.bottom() - 2); break;
        case QTabBar::RoundedWest: strip.setRight(strip.left() + 2); break;
        case QTabBar::RoundedEast: strip.setLeft(strip.right() - 2); break;
        default: strip.setBottom(strip.top() + 2); break;
        }
        painter.fillRect(strip, palette().color(QPalette::Highlight));
    }
    DrawTabItem(painter, index, rect, flags);
}

void TOrbPageControl::DrawTabItem(QPainter& painter, int index, const QRect& rect, int flags)
{
    QStyleOptionTab option;
    m_tabBar->TabOption(index, option);
    option.rect = rect;
    option.shape = ShapeOf(flags);
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    if (flags & kSelected)
        option.state |= QStyle::State_Selected;
    if (flags & kHot)
        option.state |= QStyle::State_MouseOver;
    // Left and right tabs read vertically; long texts end in an ellipsis.
    const bool vertical = flags & kLeftRight;
    const QFontMetrics metrics(m_tabBar->font());
    // 12 pixels are kept free, plus the icon and 4 more if there is one: a tab 100 wide with a
    // 16-pixel icon leaves 100 - 12 - 20 = 68 for the text. Very small tabs would give a negative
    // room, which is raised to 0.
    const int room = (vertical ? rect.height() : rect.width()) - 12 -
                     (option.icon.isNull() ? 0 : option.iconSize.width() + 4);
    option.text = metrics.elidedText(option.text, Qt::ElideRight, std::max(room, 0));
    style()->drawControl(QStyle::CE_TabBarTabLabel, &option, &painter, m_tabBar);
}

void TOrbPageControl::OnTabSelChanging(int& result)
{
    m_previousSelection = currentIndex();
    result = 0;
}

void TOrbPageControl::OnTabSelChanged(int& result)
{
    const int previous = m_previousSelection;
    // The noted index may be out of range by now if tabs were removed. The area is widened by 2 on
    // all sides, because the tab was drawn that much larger, along the bar, while it was selected.
    if (previous >= 0 && previous < count() && previous != currentIndex() &&
        IsExtendedTabTheamedXP())
        m_tabBar->update(m_tabBar->tabRect(previous).adjusted(-2, -2, 2, 2));
    result = 1;
}

} // namespace OrbComp
