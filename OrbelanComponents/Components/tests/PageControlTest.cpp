/*
 * Checks a tab control that paints its own tab bar: the highlight under the pointer, the overlap
 * of the selected tab, and the fallback to plain painting. Mouse events are sent straight to the
 * bar, which is then grabbed into an image whose pixels are compared. Painting depends on whether
 * themes are active, which an application-wide style sheet changes, so the fixture clears that
 * sheet after each test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "OrbelanComponents/OrbPageControl.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        pages = std::make_unique<TOrbPageControl>();
        pages->setObjectName(QStringLiteral("PageControl"));
        for (const char* name : {"Общие", "Каналы", "Маркеры"})
            pages->addTab(new QLabel(QString::fromUtf8(name)), QString::fromUtf8(name));
        pages->resize(360, 300);
        pages->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pages.get()));
    }
    void TearDown() override
    {
        // The control goes first, so that it is not restyled when the sheet is cleared.
        pages.reset();
        qApp->setStyleSheet(QString());
    }
    void Move(QPoint at)
    {
        QTabBar* bar = pages->tabBar();
        // No button is held, so the event is a plain hover and cannot select or drag a tab.
        QMouseEvent e(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    // The colour of the tab bar's picture at the point.
    QRgb PixelAt(QPoint at) const
    {
        // The mask drops the alpha byte, as in Highlight, so that only red, green and blue are
        // compared.
        return pages->tabBar()->grab().toImage().pixel(at) & 0xffffff;
    }
    QRgb Highlight() const { return pages->palette().color(QPalette::Highlight).rgb() & 0xffffff; }

    std::unique_ptr<TOrbPageControl> pages;
};

} // namespace

TEST_F(PageControlTest, HotTabInEveryOrientation)
{
    EXPECT_TRUE(pages->IsExtendedTabTheamedXP());
    struct Case { QTabWidget::TabPosition position; int orientation; };
    const Case cases[] = {{QTabWidget::North, 0}, {QTabWidget::South, 1}, {QTabWidget::West, 2},
                          {QTabWidget::East, 3}};
    for (const Case& c : cases) {
        pages->setTabPosition(c.position);
        // Lets the new tab position take effect before tab rectangles are read.
        QApplication::processEvents();
        EXPECT_EQ(pages->TabOrientation(), c.orientation);
        // Tab 2 is not the current one, so a highlight there can only come from the pointer.
        const QRect tab = pages->tabBar()->tabRect(2);
        // The point inside the highlight strip on the tab's outer edge.
        QPoint edge;
        switch (c.orientation) {
        case 0: edge = {tab.center().x(), tab.top() + 2}; break;
        case 1: edge = {tab.center().x(), tab.bottom() - 2}; break;
        case 2: edge = {tab.left() + 2, tab.center().y()}; break;
        default: edge = {tab.right() - 2, tab.center().y()}; break;
        }
        EXPECT_EQ(pages->OrbTabBar()->HotTab(), -1);
        EXPECT_NE(PixelAt(edge), Highlight()) << c.orientation;
        Move(tab.center());
        EXPECT_EQ(pages->OrbTabBar()->HotTab(), 2);
        EXPECT_EQ(PixelAt(edge), Highlight()) << c.orientation;
        // Without the leave event tab 2 would still be hot when the next orientation expects -1.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pages->tabBar(), &leave);
        EXPECT_EQ(pages->OrbTabBar()->HotTab(), -1);
    }
}

TEST_F(PageControlTest, SelectedTabOverlapsItsNeighbours)
{
    pages->setCurrentIndex(1);
    QApplication::processEvents();
    const QRect selected = pages->tabBar()->tabRect(1);
    const QRect left = pages->tabBar()->tabRect(0);
    // The pixel check below only makes sense if the two tabs touch without a gap.
    ASSERT_EQ(left.right() + 1, selected.left());
    // The selected tab is drawn last, 2 pixels wider on each side: the neighbour's last pixel
    // column shows the selected tab's face.
    const QImage image = pages->tabBar()->grab().toImage();
    const int y = selected.center().y();
    // Four pixels in from its left edge lies the plain face of the selected tab, clear of the
    // border.
    EXPECT_EQ(image.pixel(left.right(), y), image.pixel(selected.left() + 4, y));
}

TEST_F(PageControlTest, WithoutThemesPaintsAsThePlainControl)
{
    // The rule itself concerns labels only, so it does not colour the tab bar.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    EXPECT_FALSE(IsThemesActive());
    EXPECT_FALSE(pages->IsExtendedTabTheamedXP());
    const QRect tab = pages->tabBar()->tabRect(2);
    Move(tab.center());
    // This is the point that shows the highlight for tabs on top when themes are active.
    EXPECT_NE(PixelAt({tab.center().x(), tab.top() + 2}), Highlight());
}

TEST_F(PageControlTest, SelectionNotifications)
{
    // -1 is neither of the expected answers, so the 0 below proves that the handler wrote it.
    int result = -1;
    pages->OnTabSelChanging(result);
    EXPECT_EQ(result, 0);
    pages->setCurrentIndex(2);
    pages->OnTabSelChanged(result);
    EXPECT_EQ(result, 1);
}
