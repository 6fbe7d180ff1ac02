#pragma once
// TOrbPageControl: a page control that draws its tabs and its page frame itself with the
// widget style, in every tab position (top, bottom, left, right): the tab under the mouse hot,
// the selected tab drawn last and 2 pixels larger on each side so that it overlaps its
// neighbours. When the style does not draw (IsThemesActive false) it paints as a plain
// QTabWidget.

#include <QPoint>
#include <QTabBar>
#include <QTabWidget>

#include "OrbelanComponents/Export.h"

namespace OrbComp {

// True when tabs and buttons are drawn by the widget style: an application with a style and no
// application style sheet (a style sheet draws the widgets itself). The themed buttons use the
// same test.
ORBCOMP_API bool IsThemesActive();

class TOrbPageControl;

// The tab bar of TOrbPageControl: its painting goes through the page control.
class ORBCOMP_API TOrbTabBar : public QTabBar {
public:
    explicit TOrbTabBar(TOrbPageControl* owner);

    // The tab under the mouse, -1 when there is none.
    int HotTab() const;
    // Fills a tab's style option (text, icon, position) for the drawing.
    void TabOption(int index, QStyleOptionTab& option) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TOrbPageControl* m_owner;
    QPoint m_mouse{-1, -1};
    bool m_mouseInside = false;
};

class ORBCOMP_API TOrbPageControl : public QTabWidget {
public:
    // Drawing flags of one item.
    enum : int {
        kPane = 1,          // the page frame, not a tab
        kSelected = 2,
        kHot = 4,
        kBottomRight = 8,   // tabs at the bottom or right
        kLeftRight = 16,    // tabs at the left or right
    };

    explicit TOrbPageControl(QWidget* parent = nullptr);
    ~TOrbPageControl() override;

    TOrbTabBar* OrbTabBar() const { return m_tabBar; }
    // Top 0, bottom 1, left 2, right 3.
    int TabOrientation() const;
    // Themed drawing wanted, the control exists and the style draws tabs.
    bool IsExtendedTabTheamedXP() const;

    // Draws the tabs in `painter` (tab bar coordinates): every tab but the selected one in index
    // order, then the selected one.
    void OnPaint(QPainter& painter);
    // Draws one item (index -1: the pane) into the rectangle with the flags above.
    void DrawThemesXpTabItem(QPainter& painter, int index, const QRect& rect, int flags);
    // The tab's icon and text.
    void DrawTabItem(QPainter& painter, int index, const QRect& rect, int flags);

    // Selection notifications for an owner that forwards them: the first remembers the current
    // tab and allows the change (result 0); the second repaints the tab that was selected
    // (result 1).
    void OnTabSelChanging(int& result);
    void OnTabSelChanged(int& result);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TOrbTabBar* m_tabBar;
    int m_themed = 1;
    int m_previousSelection = -1;
};

} // namespace OrbComp
