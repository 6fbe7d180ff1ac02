/*
 * Checks a bar that resizes the panel beside it, collapses it to nothing and brings it back. The
 * fixture docks the panel, the bar and a filling client panel in a 400 x 200 window, so a new
 * panel size also shows in the bar's position and the client's rectangle. Tests either call the
 * bar from code or send it mouse events at window coordinates, and counters tell which events
 * fired. The last test paints the bar and measures the contrast of its grip dots.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "OrbelanComponents/OrbAlign.h"
#include "OrbelanComponents/OrbSplitter.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

// A window 400 x 200: a neighbour panel, the splitter beside it, a client panel filling the
// rest; events counted.
class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        Build(TAlign::alLeft);
    }
    // The panel is docked first and the bar after it, so the bar lies against the panel's inner
    // edge. Only the panel's size across that edge survives docking: 120 x 120 at the left becomes
    // 120 x 200. The window owns all three widgets.
    void Build(TAlign align)
    {
        panel = new QWidget(window.get());
        panel->setObjectName(QStringLiteral("Panel"));
        panel->resize(120, 120);
        SetAlign(panel, align);
        splitter = new TOrbSplitter(window.get());
        splitter->setObjectName(QStringLiteral("Splitter"));
        splitter->SetAlign(align);
        client = new QWidget(window.get());
        SetAlign(client, TAlign::alClient);
        // OnMinimize passes a null sender, while OnMoving passes the splitter itself.
        splitter->OnMinimize = [this](QObject* sender) {
            ++minimized;
            EXPECT_EQ(sender, nullptr);
        };
        splitter->OnRestore = [this](QObject*) { ++restored; };
        splitter->OnToggle = [this](QObject*) { ++toggled; };
        window->show();
    }
    // The bar moves during a drag, so the local position is worked out anew from its current x for
    // each event.
    void Mouse(QEvent::Type type, int parentX, Qt::MouseButtons buttons)
    {
        const QPointF local(parentX - splitter->x(), 50);
        QMouseEvent e(type, local, splitter->mapToGlobal(local), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(splitter, &e);
    }
    // A drag with the left button from the middle of the splitter to the given sizes of the
    // panel.
    void Drag(std::initializer_list<int> sizes)
    {
        // The press lands 2 pixels inside the bar, so moving the mouse to size + 2 asks for a
        // panel of that size. This holds for a panel docked at the left, which starts at x = 0.
        const int grip = 2;
        Mouse(QEvent::MouseButtonPress, splitter->x() + grip, Qt::LeftButton);
        for (int size : sizes)
            Mouse(QEvent::MouseMove, size + grip, Qt::LeftButton);
        // The release is placed on the bar where it now lies, so it asks for no further movement.
        const int last = splitter->x() + grip;
        Mouse(QEvent::MouseButtonRelease, last, Qt::NoButton);
    }

    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    QWidget* client = nullptr;
    TOrbSplitter* splitter = nullptr;
    int minimized = 0;
    int restored = 0;
    int toggled = 0;
};

} // namespace

TEST_F(SplitterTest, MinimizeAndRestoreTheNeighbour)
{
    ASSERT_EQ(splitter->ValidateSplitControl(), panel);
    EXPECT_EQ(splitter->geometry(), QRect(120, 0, 5, 200));
    EXPECT_FALSE(splitter->IsMinimized());

    splitter->Minimize();
    EXPECT_EQ(panel->width(), 0);
    EXPECT_EQ(splitter->GetRestoreSize(), 120);
    EXPECT_TRUE(splitter->IsMinimized());
    EXPECT_EQ(splitter->x(), 0);
    // The client takes what the 5 pixel bar leaves: 400 - 5 = 395.
    EXPECT_EQ(client->geometry(), QRect(5, 0, 395, 200));
    ASSERT_EQ(splitter->ValidateSplitControl(), panel);   // the collapsed panel is still found

    splitter->Restore();
    EXPECT_EQ(panel->width(), 120);
    EXPECT_EQ(splitter->x(), 120);
    EXPECT_FALSE(splitter->IsMinimized());

    int moving = 0;
    // Set only after the real restore, so the counter sees nothing but the second call, which must
    // not even ask for a move.
    splitter->OnMoving = [&](QObject* sender, int&, bool&) {
        ++moving;
        EXPECT_EQ(sender, splitter);
    };
    splitter->Restore();   // not minimised: nothing
    EXPECT_EQ(moving, 0);
    EXPECT_EQ(panel->width(), 120);
    EXPECT_EQ(minimized + restored + toggled, 0);   // code changes fire no drag events
}

TEST_F(SplitterTest, ASecondMinimizeKeepsTheSizeToRestore)
{
    // Collapsing a collapsed panel again must not make its collapsed size the one to restore.
    splitter->Minimize();
    splitter->Minimize();
    EXPECT_EQ(panel->width(), 0);
    EXPECT_EQ(splitter->GetRestoreSize(), 120);
    splitter->Restore();
    EXPECT_EQ(panel->width(), 120);
    // The pair collapses and restores, so the size has to survive being stored once more.
    splitter->Toggle();
    splitter->Toggle();   // as a double click would
    EXPECT_EQ(panel->width(), 120);
}

TEST_F(SplitterTest, MinimizeAndRestoreOnEverySide)
{
    // The rectangles follow from the 400 x 200 window, a 120 panel and a 5 bar: at the bottom the
    // bar ends at 200 - 5 = 195 and the panel returns to 200 - 120 = 80; at the right they are at
    // 395 and 280.
    struct Case { TAlign align; QRect splitterAfter; QRect panelRestored; };
    const Case cases[] = {
        {TAlign::alTop, QRect(0, 0, 400, 5), QRect(0, 0, 400, 120)},
        {TAlign::alBottom, QRect(0, 195, 400, 5), QRect(0, 80, 400, 120)},
        {TAlign::alRight, QRect(395, 0, 5, 200), QRect(280, 0, 120, 200)},
    };
    for (const Case& c : cases) {
        // Replacing the window destroys the previous widgets, and Build then points the members at
        // new ones.
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        Build(c.align);
        // Tells which dimension collapses: the width for a panel at the right, the height at the
        // top or bottom.
        const bool vertical = c.align == TAlign::alRight;
        if (!vertical)
            splitter->resize(400, 5);
        Realign(window.get());
        ASSERT_EQ(splitter->ValidateSplitControl(), panel) << int(c.align);
        splitter->Minimize();
        EXPECT_EQ(vertical ? panel->width() : panel->height(), 0) << int(c.align);
        EXPECT_EQ(splitter->geometry(), c.splitterAfter) << int(c.align);
        EXPECT_TRUE(splitter->IsMinimized());
        splitter->Restore();
        EXPECT_EQ(panel->geometry(), c.panelRestored) << int(c.align);
        EXPECT_FALSE(splitter->IsMinimized());
    }
}

TEST_F(SplitterTest, DragBelowTheMinimumSizeCollapses)
{
    splitter->SetMinSize(30);
    splitter->SetMinSize(-5);   // ignored
    EXPECT_EQ(splitter->GetMinSize(), 30);

    // The panel follows the mouse: 25 is within the minimum and collapses it, once.
    Mouse(QEvent::MouseButtonPress, 122, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 100, Qt::LeftButton);
    EXPECT_EQ(panel->width(), 98);
    Mouse(QEvent::MouseMove, 27, Qt::LeftButton);
    EXPECT_EQ(panel->width(), 0);
    EXPECT_EQ(minimized, 1);
    Mouse(QEvent::MouseMove, 30, Qt::LeftButton);   // 28: still collapsed, no second event
    EXPECT_EQ(panel->width(), 0);
    EXPECT_EQ(minimized, 1);
    EXPECT_EQ(restored, 0);
    Mouse(QEvent::MouseMove, 42, Qt::LeftButton);   // 40: leaves the collapsed range
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(panel->width(), 40);
    Mouse(QEvent::MouseButtonRelease, 42, Qt::NoButton);
    EXPECT_EQ(minimized, 1);

    // A drag that collapses the panel remembers the size it started from.
    Drag({10});
    EXPECT_EQ(panel->width(), 0);
    EXPECT_EQ(minimized, 2);
    // The size kept is 40, where this drag began, not the 10 it asked for or the earlier 120.
    EXPECT_EQ(splitter->GetRestoreSize(), 40);
    splitter->Restore();
    EXPECT_EQ(panel->width(), 40);
}

TEST_F(SplitterTest, MovingHandlerVetoesOrChangesTheSize)
{
    bool allow = false;
    // The handler can refuse a move through result or alter the size before it is applied: 87 / 10
    // * 10 is 80 in integer arithmetic.
    splitter->OnMoving = [&](QObject*, int& size, bool& result) {
        result = allow;
        if (allow && size > 0)
            size = size / 10 * 10;   // snaps to tens
    };
    Drag({80, 60});
    EXPECT_EQ(panel->width(), 120);
    EXPECT_EQ(splitter->x(), 120);
    // Collapsing from code asks OnMoving as well, so the veto holds here too.
    splitter->Minimize();
    EXPECT_EQ(panel->width(), 120);

    allow = true;
    Drag({87});
    EXPECT_EQ(panel->width(), 80);
}

TEST_F(SplitterTest, DoubleClickToggles)
{
    auto doubleClick = [this] {
        // Only the double click is sent, with no press or release around it, so the drag counters
        // must stay at zero.
        const QPointF local(2, 50);
        QMouseEvent e(QEvent::MouseButtonDblClick, local, splitter->mapToGlobal(local),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &e);
    };
    doubleClick();
    EXPECT_EQ(panel->width(), 0);
    EXPECT_EQ(toggled, 1);
    doubleClick();
    EXPECT_EQ(panel->width(), 120);
    EXPECT_EQ(toggled, 2);
    EXPECT_EQ(minimized + restored, 0);   // no drag took place
}

TEST_F(SplitterTest, WithoutNeighbourNothingChanges)
{
    // A deleted child takes itself out of its parent, so the window will not delete the panel
    // again.
    delete panel;
    panel = nullptr;
    EXPECT_EQ(splitter->ValidateSplitControl(), nullptr);
    EXPECT_FALSE(splitter->IsMinimized());
    const QRect before = splitter->geometry();
    splitter->Minimize();
    splitter->Restore();
    Drag({50});
    EXPECT_EQ(splitter->geometry(), before);
    // OnToggle reports the call itself, so it fires even when there is no panel to change.
    splitter->Toggle();
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(splitter->geometry(), before);
}

TEST_F(SplitterTest, HiddenControlsTakeNoSpace)
{
    panel->hide();
    // Lets pending layout events run before the positions are read.
    QApplication::processEvents();
    EXPECT_EQ(splitter->x(), 0);
    EXPECT_EQ(client->geometry(), QRect(5, 0, 395, 200));
    // A hidden panel is no neighbour, unlike a collapsed one of width 0, which is still found.
    EXPECT_EQ(splitter->ValidateSplitControl(), nullptr);
    panel->show();
    QApplication::processEvents();
    EXPECT_EQ(splitter->x(), 120);
    EXPECT_EQ(client->geometry(), QRect(125, 0, 275, 200));
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white gives 1.
double RelativeLuminance(const QColor& c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

// The grip dots stand out from the bar (at least 3 : 1) on light, mid and dark bars.
TEST_F(SplitterTest, GripDotsStandOutFromTheBar)
{
    const QColor bars[] = {window->palette().color(QPalette::Window), QColor(0xEF, 0xEF, 0xEF),
                           QColor(0xA0, 0xA0, 0xA0), QColor(0x30, 0x30, 0x30)};
    for (const QColor& bar : bars) {
        SCOPED_TRACE(bar.name().toStdString());
        splitter->SetColor(bar);
        const QImage picture = splitter->grab().toImage();
        // The centre pixel must belong to a dot and the one 4 below it to the bare bar; the check
        // of fill against bar confirms the second.
        const QColor dot = picture.pixelColor(splitter->width() / 2, splitter->height() / 2);
        const QColor fill = picture.pixelColor(splitter->width() / 2, splitter->height() / 2 + 4);
        EXPECT_EQ(fill, bar);
        const double a = RelativeLuminance(dot);
        const double b = RelativeLuminance(bar);
        // The WCAG contrast ratio, with the lighter colour on top whichever it is. The mid grey
        // bar has a luminance of about 0.35, so white dots would reach only 1.05 / 0.40, about
        // 2.6, and fail; dots there have to be dark.
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0)
            << dot.name().toStdString();
    }
}
