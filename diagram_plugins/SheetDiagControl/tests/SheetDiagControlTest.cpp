// The arrangement page as a user meets it: the library loaded by a real area from
// bin/diagram_plugins, the area holding two or three diagrams, the miniature driven with the
// mouse (drags, clicks, double clicks) and keys. After each action the area's arrangement, the
// diagrams' widgets and the miniature agree.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/ObjectArranger.h"
#include "DiagramKit/PropPageView.h"
#include "SheetDiagControl.h"
#include "ViewFixture.h"

namespace {

using DiagramKitViewTest::WaitFor;
using SheetDiagControl::CSheetDiagControl;
using SheetDiagControl::CShiftControl;

// Tests act on one side, the area or the miniature, and then compare both through ExpectShown.
// Page, scroll frame and base panel are borrowed pointers that the fixture does not delete.
class ArrangementPage : public ::testing::Test {
protected:
    // Looks the page up by name among the area's pages. A missing page only leaves the pointer
    // null here, since a fatal assertion cannot be used in a constructor; SetUp reports it.
    ArrangementPage() : area({800, 600}, DIAGRAM_PLUGINS_DIR)
    {
        for (int n = 0; n < area.Control().GetPropPageCount(); ++n)
            if (area.Control().GetPropPage(static_cast<unsigned>(n))->GetName() == "Arrangement")
                page = dynamic_cast<CSheetDiagControl*>(
                    area.Control().GetPropPage(static_cast<unsigned>(n)));
    }
    void SetUp() override
    {
        ASSERT_NE(page, nullptr) << "SheetDiagControl.so did not load from " DIAGRAM_PLUGINS_DIR;
        frame = static_cast<QScrollArea*>(page->GetFrame());
        ASSERT_NE(frame, nullptr);
        frame->show();
        // The visibility checks depend on this: isVisible() is true only when the parents are
        // shown too.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        base = frame->findChild<QFrame*>("ShiftControl");
        ASSERT_NE(base, nullptr);
        // Counts the control's shifts on the way to the page.
        CShiftControl::Event toPage = page->ShiftControl()->OnShift;
        // The page's own handler is wrapped, not replaced: without the call to toPage the area
        // would not follow the miniature. It is captured by value because the local copy ends with
        // SetUp.
        page->ShiftControl()->OnShift = [this, toPage](CShiftControl* c) {
            ++shifts;
            toPage(c);
        };
    }
    // The area holds `count` diagrams; the page sees it as after a change of diagram.
    void Diagrams(int count)
    {
        // Diagrams are only added, so a count below the present one removes nothing. A failed
        // assertion leaves this helper but not the calling test.
        while (area.Control().GetDiagramCount() < count)
            ASSERT_NE(area.Control().AddDiagram(), nullptr);
        area.Control().UpdatePropPages(DiagramKit::ppuDiagram);
    }
    // The widgets are found by the object names the control gives them, with the panel's index at
    // the end.
    QLabel* Label(int i) { return base->findChild<QLabel*>(QString("PanelLabel%1").arg(i)); }
    QWidget* Frame(int i) { return base->findChild<QWidget*>(QString("PanelFrame%1").arg(i)); }
    // Null until the first rename, because the control builds its editor on demand; afterwards the
    // same widget is hidden and shown. The drop outline works the same way.
    QLineEdit* Editor() { return base->findChild<QLineEdit*>("NameEditor"); }
    QWidget* Outline() { return base->findChild<QWidget*>("DropOutline"); }
    // A point of the miniature's client area, given in per cent of its size, in base coordinates.
    QPoint At(double xPercent, double yPercent)
    {
        // The contents without the frame line, the same area that GetRect divides, so that per
        // cent here and there mean the same place.
        const QRect client = base->contentsRect();
        return client.topLeft() + QPoint(static_cast<int>(client.width() * xPercent / 100),
                                         static_cast<int>(client.height() * yPercent / 100));
    }
    // Presses the left button on panel i's label, moves through the points (base coordinates)
    // and lets go.
    void Drag(int panel, const std::vector<QPoint>& path)
    {
        QLabel* label = Label(panel);
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
        for (const QPoint& p : path)
            MoveHeld(label, p);
        // The control takes only the button from a release. The drop place comes from the last
        // move, so the final point of the path decides the result.
        QTest::mouseRelease(label, Qt::LeftButton, {},
                            label->mapFrom(base, path.empty() ? QPoint() : path.back()));
    }
    // The pointer moved with the button held: the pressed widget has the mouse and gets the
    // move wherever the pointer is (p in base coordinates).
    void MoveHeld(QWidget* pressed, const QPoint& p) { QTest::mouseMove(pressed, pressed->mapFrom(base, p)); }
    // Types the text key by key (any letters, not only those with a key code).
    static void Type(QWidget* w, const QString& text)
    {
        for (QChar ch : text) {
            // Key_unknown is neither Enter nor Escape, so EditKeyDown lets it through and the line
            // edit inserts the character from the event's text.
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    int Position(int i) { return area.Control().GetDiagramPosition(static_cast<unsigned>(i)); }
    // The area's arrangement, the widgets of its diagrams and the miniature agree.
    void ExpectShown(int mode, const std::vector<int>& positions)
    {
        // Mode and positions are read from the area and from the control separately, so a change
        // that reached only one of them fails here.
        CShiftControl& control = *page->ShiftControl();
        EXPECT_EQ(area.Control().GetDiagramMode(), mode);
        EXPECT_EQ(control.GetMode(), mode);
        const QPoint origin = base->contentsRect().topLeft();
        // Only as many diagrams are checked as positions are given; the index in the list is both
        // the diagram's and the panel's.
        for (unsigned i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(Position(static_cast<int>(i)), positions[i]) << "diagram " << i;
            EXPECT_EQ(control.GetPosition(static_cast<int>(i)), positions[i]) << "panel " << i;
            // GetRect counts from the client origin while the frame's geometry is in base
            // coordinates, hence the translation.
            EXPECT_EQ(Frame(static_cast<int>(i))->geometry(),
                      control.GetRect(positions[i]).translated(origin))
                << "panel " << i;
            // The expected rectangle comes from a fresh arranger and the area's present size, not
            // from anything the page has stored.
            DiagramKit::TRect r{};
            ASSERT_TRUE(DiagramKit::CObjectArranger().GetPosition(
                r, positions[i], area.Area->width(), area.Area->height()));
            const QRect expected(r.left, r.top, r.right - r.left, r.bottom - r.top);
            // The geometry is read again at each call of the predicate, so a widget that reaches
            // its place a little later still passes.
            EXPECT_TRUE(WaitFor([&] { return area.View(i).geometry() == expected; }))
                << "diagram " << i << " widget at " << area.View(i).geometry().x() << ","
                << area.View(i).geometry().y() << " " << area.View(i).geometry().width() << "x"
                << area.View(i).geometry().height();
        }
    }

    DiagramKitViewTest::AreaFixture area;
    CSheetDiagControl* page = nullptr;
    QScrollArea* frame = nullptr;
    QFrame* base = nullptr;
    int shifts = 0;
};

TEST_F(ArrangementPage, LoadsWithItsIdentityFrameAndNoAutomationObject)
{
    EXPECT_EQ(page->GetHint(), "Настройка отображения диаграмм");
    EXPECT_EQ(page->GetType(), "Управление");
    EXPECT_EQ(page->GetPluginType(), std::string("PROPPAGE"));
    EXPECT_EQ(page->ToolBar(frame, frame), nullptr);
    EXPECT_EQ(area.Control().GetPropPage(0), page); // first in the page order
    EXPECT_EQ(frame->height(), 160);
    const int w = page->GetPageWidth();
    // A QRect made from two corners includes both, so the width is w - 8: for w = 200 the panel
    // covers x = 3 to 194, with gaps of 3 on the left and 5 on the right.
    EXPECT_EQ(base->geometry(), QRect(QPoint(3, 3), QPoint(w - 6, 119)));
    EXPECT_EQ(Label(0)->toolTip(), "Имя окна /для изменения используйте\n"
                                   "двойное нажатие левой кнопки мыши/");
    QLabel* theme = frame->findChild<QLabel*>("LabelTheme");
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->text(), "Тема оформления:");
    QComboBox* box = page->ThemeBox();
    // The box starts at w - 115 and is 110 wide, which leaves the same gap of 5 on the right as
    // the base panel has.
    EXPECT_EQ(box->geometry(), QRect(w - 115, 128, 110, box->height()));
    // The label stands left of the box, wrapped where the font makes it wider than the room.
    EXPECT_EQ(theme->x(), 3);
    EXPECT_FALSE(theme->geometry().intersects(box->geometry()));
    // A wrapped label needs the height that goes with its width; a smaller one would cut off its
    // text.
    EXPECT_GE(theme->height(), theme->heightForWidth(theme->width()));
    ASSERT_EQ(box->count(), static_cast<int>(DiagramKit::GetColorThemeCount()));
    const char* names[] = {"Стандартная", "Черная", "Ретро", "Зелёная", "Синяя"};
    for (int i = 0; i < box->count(); ++i)
        EXPECT_EQ(box->itemText(i).toStdString(), names[i]) << i;

    using namespace Platform;
    Ptr<IDispatch> object = Ptr<IDispatch>::adopt(area.Control().GetAutomationInterface());
    Ptr<DiagramKit::IDiagramControl_COM> control;
    ASSERT_EQ(Query(object, control), S_OK);
    Ptr<IDispatch> pageObject;
    // The call succeeds and yet leaves the pointer empty: a page without an automation object is
    // not an error.
    EXPECT_EQ(control->get_PropPage("Arrangement", &pageObject), S_OK);
    EXPECT_FALSE(pageObject);
}

TEST_F(ArrangementPage, ShowsTheAreaAsItIs)
{
    Diagrams(3);
    area.Diagram(1).SetName("Вторая");
    area.Control().SetActiveDiagram(2);
    area.Control().SetThemeIndex(2);
    // The name, the active diagram and the theme are set in the area first, and this update lets
    // the page read them together.
    area.Control().UpdatePropPages(DiagramKit::ppuDiagram);
    CShiftControl& control = *page->ShiftControl();
    EXPECT_EQ(control.GetCount(), 3);
    // Panels 2 and 3 lie on either side of the count of 3, the last one in use and the first one
    // hidden.
    EXPECT_TRUE(Frame(2)->isVisible());
    EXPECT_FALSE(Frame(3)->isVisible());
    EXPECT_EQ(Label(1)->text(), "Вторая");
    EXPECT_EQ(control.GetActivePanel(), 2);
    EXPECT_EQ(page->ThemeBox()->currentIndex(), 2);
    // One diagram across the top (4) and two in the bottom corners (2 and 3).
    ExpectShown(4, {4, 2, 3});
    // Showing is no change: nothing went back to the area.
    EXPECT_EQ(area.Control().GetThemeIndex(), 2u);
    EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 2);
}

TEST_F(ArrangementPage, TopPanelToTheLeftEdgeGivesTheSideBySideMode)
{
    Diagrams(2);
    ExpectShown(2, {4, 5});
    // The path ends over the left half, position 6. Neither panel is there, so the drop picks a
    // new mode instead of a swap, and panel 1 gets the right half, 7.
    Drag(0, {At(40, 20), At(20, 30), At(10, 50)});
    ExpectShown(3, {6, 7});
    EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 0);
    // The drag has built the outline, so the pointer is not null here, and the release has hidden
    // it.
    EXPECT_FALSE(Outline()->isVisible());
}

TEST_F(ArrangementPage, PanelOntoTheOtherSwapsWithOneShift)
{
    Diagrams(2);
    // The last point lies in the bottom half, position 5, which panel 1 holds.
    Drag(0, {At(50, 40), At(50, 75)});
    ExpectShown(2, {5, 4});
    // A swap raises its shift after both panels have moved. A change of mode would have raised one
    // for each of the two panels.
    EXPECT_EQ(shifts, 1);
    // The dragged diagram became the active one.
    EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 0);
}

TEST_F(ArrangementPage, ThreeDiagramsToAFreeCorner)
{
    Diagrams(3);
    ExpectShown(4, {4, 2, 3});
    // The bottom-right panel to the top-left corner: the first mode with that corner (0, 1, 5);
    // the others take the mode's remaining places in order.
    Drag(2, {At(70, 70), At(40, 40), At(15, 15)});
    // Panel 2 takes the corner 0. Of the remaining places panel 0 gets the first, 1, and panel 1
    // the second, 5, the right half.
    ExpectShown(5, {1, 5, 0});
    // The press that began the drag had already made panel 2 the active one.
    EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 2);
}

TEST_F(ArrangementPage, OutlineShowsTheDropPlaceDuringTheDrag)
{
    Diagrams(2);
    QLabel* label = Label(0);
    // The button stays down until the end of the test, because the release hides the outline that
    // the checks need to see.
    QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
    MoveHeld(label, At(10, 50));
    // This first move to a new place builds the outline; without it the lines below would use a
    // null pointer.
    ASSERT_NE(Outline(), nullptr);
    EXPECT_TRUE(Outline()->isVisible());
    const QRect left = page->ShiftControl()->GetRect(6).translated(base->contentsRect().topLeft());
    EXPECT_EQ(Outline()->geometry(), left.adjusted(-2, -2, 2, 2));
    // Straight from the left half to the right: the same outline moves to the new place while the
    // drag goes on.
    MoveHeld(label, At(85, 50));
    EXPECT_EQ(Outline()->geometry(),
              page->ShiftControl()->GetRect(7).translated(base->contentsRect().topLeft())
                  .adjusted(-2, -2, 2, 2));
    QTest::mouseRelease(label, Qt::LeftButton, {}, label->mapFrom(base, At(85, 50)));
    EXPECT_FALSE(Outline()->isVisible());
    // Panel 0 follows the last outline to 7, so panel 1 takes the left half, 6.
    ExpectShown(3, {7, 6});
}

TEST_F(ArrangementPage, LeavingTheMiniatureCancelsEvenAfterComingBack)
{
    Diagrams(2);
    // 30 pixels to the right and 10 below the base panel's corner, so the point is outside in both
    // directions.
    const QPoint outside = base->rect().bottomRight() + QPoint(30, 10);
    Drag(0, {At(10, 50), outside, At(10, 50)});
    ExpectShown(2, {4, 5});
    // The last point is a valid place, yet no shift is raised: the cancel holds until the button
    // is released.
    EXPECT_EQ(shifts, 0);
    EXPECT_FALSE(Outline()->isVisible());
    // The next drag is not cancelled.
    Drag(0, {At(10, 50)});
    // The next press has cleared the cancel, and the same point that had no effect before now
    // moves the panels.
    ExpectShown(3, {6, 7});
}

TEST_F(ArrangementPage, ClickOnThePanelsSelects)
{
    Diagrams(2);
    area.Control().SetActiveDiagram(0);
    // Diagram 0 fills the area; a click on its panel (already active) leaves it so.
    area.Control().OnDiagramStretch(&area.Diagram(0));
    // The checks after the first click mean something only if the diagram is stretched beforehand.
    ASSERT_TRUE(area.Control().IsStretched());
    int selects = 0;
    CShiftControl::Event toPage = page->ShiftControl()->OnSelect;
    // Counts the selections and passes them on, so that the area still reacts to the clicks.
    page->ShiftControl()->OnSelect = [&](CShiftControl* c) {
        ++selects;
        toPage(c);
    };
    QTest::mouseClick(Label(0), Qt::LeftButton);
    // A click on the panel that is already active raises the event as well.
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(area.Control().IsStretched());
    EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 0);
    // The pointer has not moved, so the target is still the panel's own place and nothing is
    // dropped.
    EXPECT_EQ(shifts, 0);

    QTest::mouseClick(Label(1), Qt::LeftButton);
    EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 1);
    EXPECT_EQ(page->ShiftControl()->GetActivePanel(), 1);
    // Selecting the other diagram ends the stretch, and both return to their places.
    EXPECT_FALSE(area.Control().IsStretched());
    ExpectShown(2, {4, 5});
}

TEST_F(ArrangementPage, RenamingInTheEditor)
{
    struct Case {
        const char* typed;
        int key;
        const char* name; // the diagram's name afterwards; null: unchanged
    };
    // The cases run on the same diagram, so a name carries over: the empty text and the Escape
    // case both have to leave "Отражение", and the last case starts from it.
    const Case cases[] = {
        {"Отражение", Qt::Key_Return, "Отражение"},
        {"", Qt::Key_Return, nullptr},
        {"Другое", Qt::Key_Escape, nullptr},
        {"S11", Qt::Key_Enter, "S11"},
    };
    Diagrams(2);
    for (const Case& c : cases) {
        // Read anew for each case, since an earlier one may have renamed the diagram.
        const std::string before = area.Diagram(1).GetName();
        QTest::mouseDClick(Label(1), Qt::LeftButton);
        ASSERT_NE(Editor(), nullptr);
        ASSERT_TRUE(Editor()->isVisible()) << c.typed;
        EXPECT_FALSE(Label(1)->isVisible());
        EXPECT_EQ(Editor()->text().toStdString(), before);
        // The double click also makes the panel the active one.
        EXPECT_EQ(area.Control().GetCurrentDiagramIndex(), 1);
        Editor()->selectAll();
        // With all text selected, Delete empties the editor. The case with nothing typed then
        // confirms an empty text, not the old name.
        QTest::keyClick(Editor(), Qt::Key_Delete);
        Type(Editor(), QString::fromUtf8(c.typed));
        QTest::keyClick(Editor(), static_cast<Qt::Key>(c.key));
        EXPECT_FALSE(Editor()->isVisible()) << c.typed;
        EXPECT_TRUE(Label(1)->isVisible()) << c.typed;
        const std::string expected = c.name ? c.name : before;
        EXPECT_EQ(area.Diagram(1).GetName(), expected) << c.typed;
        EXPECT_EQ(Label(1)->text().toStdString(), expected) << c.typed;
        // The other diagram and its panel must still agree, so a name written to the wrong index
        // shows up.
        EXPECT_EQ(area.Diagram(0).GetName(), page->ShiftControl()->GetName(0)) << c.typed;
    }
}

TEST_F(ArrangementPage, PressOnAPanelClosesTheEditorWithoutRenaming)
{
    Diagrams(2);
    const std::string before = area.Diagram(0).GetName();
    QTest::mouseDClick(Label(0), Qt::LeftButton);
    ASSERT_TRUE(Editor()->isVisible());
    // The editor opens with its text selected, so these letters replace the name in the editor but
    // not yet on the label.
    Type(Editor(), "xyz");
    // The press on another panel closes the editor before it selects, and the typed text is not
    // taken over.
    QTest::mouseClick(Label(1), Qt::LeftButton);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(area.Diagram(0).GetName(), before);
    // The label is checked besides the diagram, because it is a separate copy of the name.
    EXPECT_EQ(Label(0)->text().toStdString(), before);
}

TEST_F(ArrangementPage, ChoosingATheme)
{
    Diagrams(2);
    QComboBox* box = page->ThemeBox();
    // The Down key moves one entry on, so the expected index 1 holds only from a start at 0.
    ASSERT_EQ(box->currentIndex(), 0);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentText(), "Черная");
    EXPECT_EQ(area.Control().GetThemeIndex(), 1u);
    // The theme has to reach the diagrams themselves, not only the index kept by the area; an
    // empty optional would make the next line invalid.
    ASSERT_TRUE(area.Diagram(1).ColorTheme().has_value());
    EXPECT_EQ(area.Diagram(1).ColorTheme()->Name, DiagramKit::GetColorTheme(1)->Name);
    // Nothing else went to the area.
    ExpectShown(2, {4, 5});
    EXPECT_EQ(shifts, 0);
}

TEST_F(ArrangementPage, ResizedFramePlacesThePanelsAgain)
{
    Diagrams(2);
    Drag(0, {At(10, 50)});
    ExpectShown(3, {6, 7});
    // Wider, then narrower, then wider again, so that both directions of a resize are covered.
    for (int width : {420, 180, 215}) {
        frame->resize(width, frame->height());
        // Read from the viewport, since the scroll area's border and a scroll bar take part of the
        // frame's width.
        const int room = frame->viewport()->width();
        // The content does not shrink below 128 pixels: a room of 178 gives a base panel of 170,
        // and one of 100 still gives 120.
        EXPECT_EQ(base->width(), std::max(room, 3 + 120 + 5) - 8) << width;
        // right() is the last pixel inside the box, so + 1 gives the edge from which the gap of 5
        // is measured.
        EXPECT_EQ(page->ThemeBox()->geometry().right() + 1,
                  std::max(room, 3 + 120 + 5) - 5) << width;
        QLabel* theme = frame->findChild<QLabel*>("LabelTheme");
        EXPECT_FALSE(theme->geometry().intersects(page->ThemeBox()->geometry())) << width;
        if (width == 420) {
            EXPECT_EQ(theme->y(), 130); // room for one line
        }
        // The frames are compared with GetRect at the new size, so panels left at their old pixels
        // would fail, while mode and positions stay as they were.
        ExpectShown(3, {6, 7});
    }
}

} // namespace
