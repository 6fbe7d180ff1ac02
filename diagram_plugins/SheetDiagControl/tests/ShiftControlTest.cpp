// The miniature on its own: geometry, the checks of its setters, the events it raises.
#include <string>

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "ShiftControl.h"
#include "TestSupport/QtTestApp.h"

namespace {

using SheetDiagControl::CShiftControl;

class Miniature : public ::testing::Test {
protected:
    Miniature() : app((QtTestApp(), true)), control(&host)
    {
        host.resize(320, 220);
        // 302 x 202 with a border of one pixel: a client area of 300 x 200.
        control.SetBounds(QRect(10, 10, 302, 202));
        control.OnSelect = [this](CShiftControl*) { ++selects; };
        control.OnShift = [this](CShiftControl*) { ++shifts; };
        host.show();
    }
    QWidget* Frame(int i)
    {
        return control.BasePanel()->findChild<QWidget*>(QString("PanelFrame%1").arg(i));
    }
    QLabel* Label(int i)
    {
        return control.BasePanel()->findChild<QLabel*>(QString("PanelLabel%1").arg(i));
    }

    bool app;
    QWidget host;
    CShiftControl control;
    int selects = 0;
    int shifts = 0;
};

TEST_F(Miniature, RectanglesArePerCentOfTheClientAreaTruncated)
{
    struct Case {
        int position;
        QRect rect; // left, top, width, height
    };
    // 4 % of 300 is 12, 49 % is 147, 51 % is 153, 96 % is 288; of 200: 8, 98, 102, 192.
    const Case cases[] = {
        {0, {12, 8, 135, 90}},   {1, {153, 8, 135, 90}},  {2, {12, 102, 135, 90}},
        {3, {153, 102, 135, 90}}, {4, {12, 8, 276, 90}},  {5, {12, 102, 276, 90}},
        {6, {12, 8, 135, 184}},  {7, {153, 8, 135, 184}}, {8, {12, 8, 276, 184}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control.GetRect(c.position), c.rect) << "position " << c.position;
    EXPECT_TRUE(control.GetRect(9).isNull());
    EXPECT_TRUE(control.GetRect(-1).isNull());

    // A client width of 301: 49 % is 147.49 and truncates to 147.
    control.SetBounds(QRect(10, 10, 303, 202));
    EXPECT_EQ(control.GetRect(1).left(), 153);
    EXPECT_EQ(control.GetRect(0).right() + 1, 147);
}

TEST_F(Miniature, SettersIgnorePanelsNotInUseAndPositionsOutsideTheTable)
{
    control.SetMode(2, 2);
    EXPECT_TRUE(Frame(1)->isVisible());
    EXPECT_FALSE(Frame(2)->isVisible());
    EXPECT_FALSE(Label(2)->isVisible());
    control.SetPosition(0, 4);
    control.SetPosition(1, 5);
    control.SetPosition(0, 9);
    control.SetPosition(1, -1);
    control.SetPosition(2, 3);
    EXPECT_EQ(control.GetPosition(0), 4);
    EXPECT_EQ(control.GetPosition(1), 5);
    EXPECT_EQ(control.GetPosition(2), 0);
    // The frame takes the rectangle, the label the same two pixels inside.
    const QPoint origin = control.BasePanel()->contentsRect().topLeft();
    EXPECT_EQ(Frame(1)->geometry(), control.GetRect(5).translated(origin));
    EXPECT_EQ(Label(1)->geometry(), control.GetRect(5).translated(origin).adjusted(2, 2, -2, -2));

    control.SetName("A", 0);
    control.SetName("C", 2);
    EXPECT_EQ(control.GetName(0), "A");
    EXPECT_EQ(control.GetName(2), "");
    EXPECT_EQ(Label(2)->text(), "");
}

TEST_F(Miniature, ActivePanelIsRedAndEverySelectionIsReported)
{
    control.SetMode(2, 2);
    control.SetActivePanel(1);
    EXPECT_EQ(control.GetActivePanel(), 1);
    EXPECT_EQ(selects, 1);
    // Past the panels in use: still reported, the active panel stays.
    control.SetActivePanel(3);
    EXPECT_EQ(control.GetActivePanel(), 1);
    EXPECT_EQ(selects, 2);

    const QPoint origin = control.BasePanel()->contentsRect().topLeft();
    control.SetPosition(0, 4);
    control.SetPosition(1, 5);
    const QImage placed = control.BasePanel()->grab().toImage();
    const QPoint top = control.GetRect(4).translated(origin).topLeft() + QPoint(0, 10);
    const QPoint bottom = control.GetRect(5).translated(origin).topLeft() + QPoint(0, 10);
    EXPECT_EQ(placed.pixelColor(bottom), QColor(Qt::red));
    EXPECT_EQ(placed.pixelColor(top), QColor(Qt::black));
}

TEST_F(Miniature, ResizingPlacesThePanelsAgain)
{
    control.SetMode(2, 3);
    control.SetPosition(0, 6);
    control.SetPosition(1, 7);
    // Anchored to the host's right edge: the host grows, so does the miniature.
    host.resize(520, 220);
    EXPECT_EQ(control.BasePanel()->width(), 502);
    const QPoint origin = control.BasePanel()->contentsRect().topLeft();
    EXPECT_EQ(control.GetRect(7).left(), 255); // 51 % of 500
    EXPECT_EQ(Frame(1)->geometry(), control.GetRect(7).translated(origin));
    EXPECT_EQ(Frame(0)->geometry(), control.GetRect(6).translated(origin));
}

} // namespace
