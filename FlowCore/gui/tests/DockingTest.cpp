// Docks, tool windows and toolbars of nodes, their positions in XML.

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QWidgetAction>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "FlowCore/NodeWindows.h"
#include "FlowCoreGui/MainWindowHost.h"
#include "FlowCoreGui/Pictures.h"
#include "GuiFixture.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"

using namespace FlowGui;

namespace {

// Checks docks, tool windows and toolbars through real widgets: windows are created by dock name
// in the fixture's frame, ShowFrame lays them out, and the tests then read geometry, menu items
// and XML. Changes made after the frame is shown often need processEvents before sizes are read,
// because layout is deferred. Drag and DoubleClick feed mouse events to a window, and PlaceOf
// takes the snapshots that the save and restore test compares. The tests after the unnamed
// namespace narrow the frame so that toolbar items move behind a chevron and into its menu.
class DockingTest : public GuiFixture {
protected:
    // Passes the name both as object name and as caption. A failed creation is recorded without
    // stopping the test, so the result can be null and callers that depend on it assert first. A
    // missing dock is not such a failure: the call still returns 0.
    TTBXToolWindow* ToolWindow(const char* name, const char* dock, bool registerTool,
                               const char* shortcut = nullptr, int row = 0)
    {
        TTBXToolWindow* window = nullptr;
        EXPECT_EQ(ExCreateToolWindow(window, frame.get(), name, dock, name, row, registerTool,
                                     shortcut),
                  0);
        return window;
    }
    // Each toolbar starts with two captioned items at indexes 0 and 1, so whatever a test appends
    // begins at index 2. The object name becomes the given name followed by "___TB".
    TTBXToolbar* Toolbar(const char* name, const char* dock, int row, bool registerTool = true)
    {
        TTBXToolbar* bar = nullptr;
        EXPECT_EQ(ExCreateToolBar(bar, frame.get(), name, dock, name, row, registerTool), 0);
        bar->Items()->Add(new TTBXItem(QStringLiteral("Пуск")));
        bar->Items()->Add(new TTBXItem(QStringLiteral("Стоп")));
        return bar;
    }
};

TEST_F(DockingTest, AToolWindowInADockHasTheClientWidthAndNoCloseButtonWithoutRegistration)
{
    TTBXToolWindow* window = ToolWindow("Markers", "DockRight", false);
    ShowFrame();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), frame->DockRight());
    EXPECT_EQ(window->CurrentDock(), frame->DockRight());
    EXPECT_EQ(window->objectName(), QStringLiteral("Markers"));
    // The property and the laid out client widget are compared separately, so a stored width that
    // never reached the layout would show up.
    EXPECT_EQ(window->ClientAreaWidth(), 240);
    EXPECT_EQ(window->Client()->width(), 240);
    EXPECT_EQ(window->DockMode(), TTBDockMode::dmCannotFloatOrChangeDocks);
    EXPECT_EQ(window->DragHandleStyle(), TTBDragHandleStyle::dhNone);
    EXPECT_FALSE(window->CloseButton());
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("CloseButton"))->isHidden());
    // Not even on the caption bar of a floating window.
    window->SetDockMode(TTBDockMode::dmCanFloat);
    // This works only after the change of dock mode. A new tool window starts as
    // dmCannotFloatOrChangeDocks, and in that mode SetFloating(true) has no effect.
    window->SetFloating(true);
    ASSERT_TRUE(window->Floating());
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("CloseButton"))->isHidden());
    window->SetFloating(false);
    EXPECT_EQ(window->CurrentDock(), frame->DockRight());
    // Not listed: there is no view menu at all.
    EXPECT_EQ(Root()->Count(), 0);
    // The right dock is as wide as the window.
    EXPECT_EQ(frame->DockRight()->width(), window->width());
    EXPECT_EQ(Reports("Dock != NULL"), 0);
}

TEST_F(DockingTest, AToolWindowInADockOnATabPageTakesThePageWidth)
{
    auto* tabs = new QTabWidget(frame->MainPanel());
    tabs->setGeometry(0, 0, 420, 300);
    auto* sheet = new QWidget;
    tabs->addTab(sheet, QStringLiteral("Страница"));
    auto* dock = new TTBDock(sheet, TTBDockPosition::dpLeft);
    dock->setObjectName(QStringLiteral("PanelDock"));
    ShowFrame();
    // Makes sure the page has been laid out before the window is created, since the window takes
    // its width from the page.
    ASSERT_GT(sheet->contentsRect().width(), 300);

    TTBXToolWindow* window = ToolWindow("PagePanel", "PanelDock", false);
    EXPECT_EQ(window->CurrentDock(), dock);
    EXPECT_EQ(window->width(), sheet->contentsRect().width());
    // The window as a whole spans the page, so its frame comes out of the client's share.
    EXPECT_LT(window->ClientAreaWidth(), window->width());
}

TEST_F(DockingTest, AMissingDockIsReported)
{
    TTBXToolWindow* window = ToolWindow("Lost", "NoSuchDock", false);
    // The count accumulates over the test: 1 here, 2 after the toolbar without a dock, 3 after the
    // dock of the wrong kind.
    EXPECT_EQ(Reports("Dock != NULL"), 1);
    EXPECT_EQ(window->parentWidget(), frame.get());   // on the parent itself

    TTBXToolbar* bar = nullptr;
    EXPECT_EQ(ExCreateToolBar(bar, frame.get(), "Lost", "NoSuchDock", "Lost", 0, false), 0);
    // A toolbar without a dock gets no Qt parent that would delete it, so the test owns it. As a
    // local it is destroyed before the fixture takes the frame down.
    std::unique_ptr<TTBXToolbar> owned(bar);
    EXPECT_EQ(Reports("Dock != NULL"), 2);
    EXPECT_EQ(bar->parentWidget(), nullptr);
    EXPECT_FALSE(bar->isVisible());
    // Still found among the windows its parent owns.
    EXPECT_EQ(FindWinControl(frame.get(), QStringLiteral("Lost___TB")), bar);

    // Toolbars go into toolbar docks only.
    auto* plain = new TTBDock(frame->MainPanel());
    plain->setObjectName(QStringLiteral("PlainDock"));
    TTBXToolbar* other = nullptr;
    ExCreateToolBar(other, frame.get(), "Other", "PlainDock", "Other", 0, false);
    std::unique_ptr<TTBXToolbar> owned2(other);
    EXPECT_EQ(Reports("Dock != NULL"), 3);
}

TEST_F(DockingTest, ARegisteredToolWindowIsToggledFromTheViewMenu)
{
    TTBXToolWindow* window = ToolWindow("Markers", "DockRight", true, "Ctrl+F2");
    ShowFrame();
    EXPECT_TRUE(window->CloseButton());
    // Registration created the view menu as the first root item; without a registered window the
    // root is empty.
    TTBCustomItem* view = Root()->Item(0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Count(), 1);
    auto* toggle = dynamic_cast<TTBVisibilityToggleItem*>(view->Item(0));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->Control(), window);
    EXPECT_EQ(toggle->Caption(), QStringLiteral("Markers"));
    EXPECT_EQ(toggle->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_TRUE(toggle->Checked());

    // A baseline: only when the dock had a width does the zero after hiding prove that the room
    // was given up.
    const int dockWidth = frame->DockRight()->width();
    EXPECT_GT(dockWidth, 0);
    toggle->Click();
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(toggle->Checked());
    EXPECT_FALSE(toggle->Action()->isChecked());
    // Lets pending layout events run before the dock's size hint is read.
    QApplication::processEvents();
    EXPECT_EQ(frame->DockRight()->sizeHint().width(), 0);   // an empty dock takes no room

    // The shortcut works in the main window.
    QApplication::setActiveWindow(frame.get());
    // The frame was made active first because a window shortcut fires only in the active window.
    // The tool window is hidden at this point, so the key must bring it back.
    QTest::keyClick(frame.get(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(window->isVisible());
    // Qt ties an action's shortcut to the widgets the action has been added to; being among the
    // main menu's actions is what makes Ctrl+F2 work throughout the frame.
    EXPECT_TRUE(frame->MainMenu()->actions().contains(toggle->Action()));

    // Closing the window from its close button unchecks the item.
    window->SetDragHandleStyle(TTBDragHandleStyle::dhSingle);
    window->findChild<QToolButton*>(QStringLiteral("CloseButton"))->click();
    EXPECT_FALSE(toggle->Checked());
}

TEST_F(DockingTest, AToolbarIsNamedAfterItsNodeAndDocksInRows)
{
    TTBXToolbar* first = Toolbar("Sweep", "DockTop", 1);
    TTBXToolbar* second = Toolbar("Zoom", "DockTop", 1);
    // Both toolbars ask for row 1, so the second is moved along the row to leave room for the
    // first.
    second->SetDockPos(400);
    TTBXToolbar* third = Toolbar("Marker", "DockTop", 2);
    ShowFrame();
    EXPECT_EQ(first->objectName(), QStringLiteral("Sweep___TB"));
    EXPECT_EQ(first->CurrentDock(), frame->DockTop());
    EXPECT_TRUE(first->CloseButton());
    // Row 0 is the menu bar across the whole dock, rows 1 and 2 below it.
    const QRect menu = frame->MainMenu()->geometry();
    EXPECT_EQ(menu.top(), 0);
    EXPECT_EQ(menu.width(), frame->DockTop()->width());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: a menu bar 24
    // pixels high at 0 has bottom 23, and the next row starts at 24.
    EXPECT_EQ(first->y(), menu.bottom() + 1);
    EXPECT_EQ(second->y(), first->y());
    EXPECT_EQ(second->x(), 400);
    EXPECT_EQ(third->y(), first->geometry().bottom() + 1);
    // The dock ends exactly where its last row ends, with no spare space below.
    EXPECT_EQ(frame->DockTop()->height(), third->geometry().bottom() + 1);
    // Each toolbar shows its items as buttons.
    EXPECT_NE(first->ButtonOf(first->Items()->Item(0)), nullptr);

    // Hiding a toolbar frees its place.
    third->SetVisible(false);
    QApplication::processEvents();
    // Row 2 held only the hidden toolbar, so the whole row disappears and the dock shrinks to the
    // end of row 1.
    EXPECT_EQ(frame->DockTop()->height(), first->geometry().bottom() + 1);
}

// Items added between BeginUpdate and the matching EndUpdate get their buttons at that
// EndUpdate, built once with everything the items carry by then.
TEST_F(DockingTest, AToolbarBuildsTheButtonsOfItemsAddedDuringAnUpdateAtItsEnd)
{
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    ShowFrame();
    QPointer<QToolButton> before = bar->ButtonOf(bar->Items()->Item(0));
    ASSERT_FALSE(before.isNull());
    bar->BeginUpdate();
    // Updates nest. The second call means that the first EndUpdate below must not build anything
    // yet.
    bar->BeginUpdate();
    auto* open = new TTBXItem(QStringLiteral("&Открыть..."));
    bar->Items()->Add(open);
    bar->Items()->Add(new TTBXSeparatorItem);
    EXPECT_EQ(bar->ButtonOf(open), nullptr);
    // Set after the item was added but before the update ends. The button is built afterwards,
    // which is why it comes out as icon only and not as text.
    open->SetIcon(PictureIcon(EPicture::Open));
    bar->EndUpdate();
    EXPECT_EQ(bar->ButtonOf(open), nullptr); // still inside the outer update
    bar->EndUpdate();
    QToolButton* button = bar->ButtonOf(open);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_NE(bar->ButtonOf(bar->Items()->Item(0)), nullptr);
    // An update without changes keeps the buttons; an unmatched EndUpdate is harmless.
    button = bar->ButtonOf(open);
    bar->BeginUpdate();
    bar->EndUpdate();
    bar->EndUpdate();
    // Comparing the pointer shows that the same button survived, which matters to code that holds
    // on to a button across an empty update.
    EXPECT_EQ(bar->ButtonOf(open), button);
    // The stray EndUpdate must not upset the nesting count: an item added outside an update still
    // gets its button at once.
    bar->Items()->Add(new TTBXItem(QStringLiteral("Ещё")));
    EXPECT_NE(bar->ButtonOf(bar->Items()->Item(bar->Items()->Count() - 1)), nullptr);
}

TEST_F(DockingTest, ToolbarItemsMayGoWhileTheirButtonIsClickedAndControlsWithTheirItem)
{
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    ShowFrame();
    TTBCustomItem* item = bar->Items()->Item(0);
    // The handler destroys its own item while the button's click is still on the call stack. The
    // button therefore has to outlive the click, although the toolbar must stop reporting it at
    // once.
    item->OnClick = [](TTBCustomItem* self) { DestroyMenuItem(self); };
    QToolButton* button = bar->ButtonOf(item);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(Captions(bar->Items()), (std::vector<std::string>{"Стоп"}));
    EXPECT_EQ(bar->ButtonOf(item), nullptr);
    QApplication::processEvents();   // the old button goes now

    QPointer<QLabel> label = new QLabel(QStringLiteral("Поле"));
    // The control item takes over the label: adding the item moves the label into the toolbar, and
    // deleting the item deletes the label with it. The QPointer turns null at that moment, which
    // is how the test sees it.
    auto* control = new TTBControlItem(label);
    bar->Items()->Add(control);
    EXPECT_EQ(label->parentWidget(), bar);
    EXPECT_TRUE(label->isVisibleTo(bar));
    delete control;
    EXPECT_TRUE(label.isNull());
    // Only the second starting item is left: the first was destroyed by its own click and the
    // control item took itself out of the list when deleted.
    EXPECT_EQ(bar->Items()->Count(), 1);
}

TEST_F(DockingTest, DestroyingAToolWindowRemovesItsToggleItem)
{
    TTBXToolWindow* a = ToolWindow("A", "DockRight", true);
    ToolWindow("B", "DockRight", true);
    TTBCustomItem* view = Root()->Item(0);
    ASSERT_EQ(view->Count(), 2);
    EXPECT_EQ(DestroyToolWindow(a), 0);
    // The item that belonged to A goes with its window, while B's stays in the menu.
    EXPECT_EQ(Captions(view), (std::vector<std::string>{"B"}));
}

TEST_F(DockingTest, LockingRemovesHandlesAndBordersOfListedToolWindowsAndCallsTheirResizeHandlers)
{
    TTBXToolWindow* listed = ToolWindow("Listed", "DockRight", true);
    TTBXToolWindow* unlisted = ToolWindow("Unlisted", "DockRight", false);
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    std::vector<QObject*> senders;
    EXPECT_EQ(TWOnResize(listed, [&](QObject* sender) { senders.push_back(sender); }), 0);
    // The resize and dock handlers can be set on tool windows only; for a toolbar both calls
    // return -1.
    EXPECT_EQ(TWOnResize(bar, [](QObject*) {}), -1);
    EXPECT_EQ(TWOnDockChanged(bar, [](QObject*) {}), -1);
    EXPECT_EQ(TWOnDockChanged(listed, [](QObject*) {}), 0);
    EXPECT_EQ(TWCaption(listed), QStringLiteral("Listed"));
    // A widget that is not a tool window has no caption to give, so the result is an empty string.
    EXPECT_EQ(TWCaption(frame->MainPanel()), QString());

    // Unlocking comes first because a docked tool window starts without a handle; locking straight
    // away would leave nothing to see.
    LockToolBars(frame.get(), false);
    EXPECT_EQ(listed->DragHandleStyle(), TTBDragHandleStyle::dhSingle);
    EXPECT_EQ(listed->BorderStyle(), TTBBorderStyle::bsSingle);
    // A window that was not registered is passed over, so unlocking gives it no handle.
    EXPECT_EQ(unlisted->DragHandleStyle(), TTBDragHandleStyle::dhNone);
    ASSERT_FALSE(senders.empty());
    // The handler receives the frame, not the resized window. Only the last call is examined,
    // since layout changes may have called it earlier with another sender.
    EXPECT_EQ(senders.back(), frame.get());

    // Forgets the calls made by unlocking, so that what follows can come only from locking.
    senders.clear();
    LockToolBars(frame.get(), true);
    EXPECT_EQ(listed->DragHandleStyle(), TTBDragHandleStyle::dhNone);
    EXPECT_EQ(listed->BorderStyle(), TTBBorderStyle::bsNone);
    // Locking takes handles from tool windows only; a toolbar keeps its own.
    EXPECT_EQ(bar->DragHandleStyle(), TTBDragHandleStyle::dhSingle);
    ASSERT_FALSE(senders.empty());
    EXPECT_EQ(senders.back(), frame.get());
    // Without a border the client fills the window.
    EXPECT_EQ(listed->Client()->geometry(), listed->rect());
}

// Press on the drag handle, move to `to` (global), release.
void Drag(QWidget* window, QPoint from, QPoint to)
{
    // Fixed once before the press, because the window itself moves during the drag and may leave
    // its dock. Each later local position is worked out afresh from the global one for the same
    // reason.
    const QPoint globalFrom = window->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(globalFrom),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target. A move by
        // (200, 40) passes through (50, 10), (100, 20) and (150, 30) before it reaches (200, 40).
        const QPoint global = globalFrom + (to - globalFrom) * step / 4;
        // A move names no button as its cause but lists the left one as held; without the held
        // button it would be a plain hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(window->mapFromGlobal(global)),
                         QPointF(global), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(window->mapFromGlobal(to)),
                        QPointF(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
}

// Sends the double click event alone, without the press and release that surround it in real use,
// so no drag can start from it.
void DoubleClick(QWidget* window, QPoint at)
{
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(at), QPointF(window->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &click);
}

TEST_F(DockingTest, AToolbarIsDraggedOutToFloatIntoAnotherDockAndBackByDoubleClick)
{
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    int dockChanges = 0;
    // Counts changes between docked and floating as well as from dock to dock. Creation is not
    // counted, because the handler is set afterwards.
    bar->OnDockChanged = [&](QObject*) { ++dockChanges; };
    ShowFrame();

    // Out into the middle of the main panel: it floats there.
    const QPoint middle = frame->MainPanel()->mapToGlobal(QPoint(300, 250));
    Drag(bar, QPoint(4, 5), middle);
    EXPECT_TRUE(bar->Floating());
    EXPECT_TRUE(bar->isWindow());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->LastDock(), frame->DockTop());
    // The window stays under the pointer: the grab offset of 4 is kept across, while vertically
    // the pointer ends up in the middle of the caption bar, which the toolbar did not have while
    // docked.
    EXPECT_EQ(bar->pos(), middle - QPoint(4, TTBCustomDockableWindow::kCaptionHeight / 2));
    EXPECT_EQ(dockChanges, 1);

    // Onto the left edge: it docks there, vertically.
    Drag(bar, QPoint(10, 5), frame->MainPanel()->mapToGlobal(QPoint(2, 100)));
    EXPECT_FALSE(bar->Floating());
    EXPECT_EQ(bar->CurrentDock(), frame->DockLeft());
    EXPECT_TRUE(bar->DockedVertically());
    // In a side dock the items run downwards, so the longer dimension is now the height.
    EXPECT_GT(bar->height(), bar->width());
    EXPECT_EQ(dockChanges, 2);

    // A double click on the handle floats it, another one on the caption docks it again.
    DoubleClick(bar, QPoint(5, 3));
    EXPECT_TRUE(bar->Floating());
    DoubleClick(bar, QPoint(10, 5));
    // It returns to the dock it was in last, the left one, and not to the top dock where it was
    // created.
    EXPECT_EQ(bar->CurrentDock(), frame->DockLeft());
}

TEST_F(DockingTest, AToolWindowFixedInItsDockNeitherFloatsNorLeaves)
{
    TTBXToolWindow* window = ToolWindow("Fixed", "DockRight", false);
    window->SetDragHandleStyle(TTBDragHandleStyle::dhSingle);
    ShowFrame();
    // The handle was switched on first so that there is something to grab; it is the dock mode
    // that must hold the window back, not a missing handle.
    Drag(window, QPoint(20, 5), frame->MainPanel()->mapToGlobal(QPoint(300, 250)));
    EXPECT_FALSE(window->Floating());
    EXPECT_EQ(window->CurrentDock(), frame->DockRight());
    // The dock mode blocks a direct call as well as the mouse.
    window->SetFloating(true);
    EXPECT_FALSE(window->Floating());
}

TEST_F(DockingTest, AWindowKeptFromTopAndBottomDocksOnlyAtTheSides)
{
    TTBXToolWindow* window = ToolWindow("Sides", "DockRight", false);
    window->SetDragHandleStyle(TTBDragHandleStyle::dhSingle);
    // Floating has to be allowed first, as the default mode would keep the window in its dock
    // whatever sides are open to it.
    window->SetDockMode(TTBDockMode::dmCanFloat);
    window->SetDockableTo(TTBDockPosition::dpTop, false);
    window->SetDockableTo(TTBDockPosition::dpBottom, false);
    EXPECT_TRUE(window->DockableTo(TTBDockPosition::dpLeft));
    EXPECT_FALSE(window->DockableTo(TTBDockPosition::dpTop));
    ShowFrame();
    // Dropped on the top dock's edge it floats there instead of docking.
    Drag(window, QPoint(20, 5), frame->MainPanel()->mapToGlobal(QPoint(300, 2)));
    // The refused side does not cancel the drag: the window leaves its old dock and stays where it
    // was dropped.
    EXPECT_TRUE(window->Floating());
    // The left side still takes it.
    Drag(window, QPoint(20, 5), frame->MainPanel()->mapToGlobal(QPoint(2, 100)));
    EXPECT_FALSE(window->Floating());
    EXPECT_EQ(window->CurrentDock(), frame->DockLeft());
}

TEST_F(DockingTest, AToolWindowsClientWidthStaysWithinItsBounds)
{
    TTBXToolWindow* window = ToolWindow("Bounded", "DockRight", false);
    window->SetClientAreaWidth(300);
    // A new bound applies at once to the present width, so 300 drops to 264 without another call.
    window->SetMaxClientWidth(264);
    EXPECT_EQ(window->ClientAreaWidth(), 264);
    // With both bounds equal the width is pinned: 100 is raised to 264, 264 stays and 500 is cut
    // to 264.
    window->SetMinClientWidth(264);
    for (int width : {100, 264, 500}) {
        window->SetClientAreaWidth(width);
        EXPECT_EQ(window->ClientAreaWidth(), 264) << width;
    }
    // Zero means no bound. With both cleared, 500 is accepted as given.
    window->SetMinClientWidth(0);
    window->SetMaxClientWidth(0);
    window->SetClientAreaWidth(500);
    EXPECT_EQ(window->ClientAreaWidth(), 500);
}

// Everything the positions keep.
struct SPlace {
    bool visible;
    bool floating;
    // For a docked window this is the dock, compared by address, so equal geometry in a different
    // dock does not count as the same place.
    QWidget* parent;
    QRect geometry;
    int row;
    int pos;
    // The defaulted comparison covers each member, so a field added here is compared without
    // further changes.
    bool operator==(const SPlace&) const = default;
};

SPlace PlaceOf(TTBCustomDockableWindow* w)
{
    return {w->Visible(), w->Floating(), w->parentWidget(), w->geometry(), w->DockRow(),
            w->DockPos()};
}

TEST_F(DockingTest, PositionsSavedAndRestoredGiveTheSameGeometry)
{
    TTBXToolbar* a = Toolbar("A", "DockTop", 1);
    TTBXToolbar* b = Toolbar("B", "DockTop", 1);
    TTBXToolbar* c = Toolbar("C", "DockBottom", 0);
    TTBXToolWindow* tool = nullptr;
    // Called directly because the helper would use the name as the caption, and here the two
    // differ.
    ExCreateToolWindow(tool, frame.get(), "Props", "DockRight", "Свойства", 0, true, nullptr);
    tool->SetDockMode(TTBDockMode::dmCanFloat);
    tool->SetClientAreaHeight(150);
    ShowFrame();
    // Each window is changed in a different respect: position in the row, dock, floating state and
    // visibility. Together they cover the values that have to survive the round trip.
    b->SetDockPos(300);
    c->SetCurrentDock(frame->DockLeft());
    a->SetFloatingPosition(frame->mapToGlobal(QPoint(200, 200)));
    a->SetFloating(true);
    tool->SetVisible(false);
    // The snapshot must be taken after layout has settled, or it would hold geometry that no
    // restore could reproduce.
    QApplication::processEvents();

    // The order matters below, where saved[2] is the place of c. The main menu takes part too,
    // which makes five windows and five saved elements.
    const std::vector<TTBCustomDockableWindow*> windows{a, b, c, tool, frame->MainMenu()};
    std::vector<SPlace> saved;
    for (auto* w : windows)
        saved.push_back(PlaceOf(w));

    PLCore::CXMLDocument doc(false);
    ASSERT_EQ(doc.Open(nullptr), 0);
    PLCore::CXmlNode root = PLCore::AddElement(doc.Doc()->DocumentNode(), "toolbars");
    TBXmlSavePositions(frame.get(), root);
    EXPECT_EQ(root.ChildElements("toolbar").size(), windows.size());
    // A value is stored as a named child element with its text in an attribute: floating as "1",
    // and the dock below by its name.
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "toolbar[@name=\"A___TB\"]/value[@name=\"Floating\"]/@value"),
              "1");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "toolbar[@name=\"C___TB\"]/value[@name=\"DockedTo\"]/@value"),
              "DockLeft");

    // Move everything elsewhere, then restore.
    a->SetFloating(false);
    b->SetDockPos(0);
    b->SetDockRow(3);
    c->SetCurrentDock(frame->DockBottom());
    tool->SetVisible(true);
    tool->SetClientAreaHeight(60);
    QApplication::processEvents();
    // Shows that the windows really moved. Without it, a load that did nothing would pass the
    // comparison.
    ASSERT_NE(PlaceOf(c), saved[2]);

    TBXmlLoadPositions(frame.get(), root);
    QApplication::processEvents();
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(PlaceOf(windows[i]), saved[i]) << windows[i]->objectName().toStdString();
    // SPlace holds the outer geometry only, so the client height, changed from 150 to 60 in
    // between, is checked by itself.
    EXPECT_EQ(tool->ClientAreaHeight(), 150);
}

TEST_F(DockingTest, SavingTwiceIntoOneNodeUpdatesItInPlace)
{
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    PLCore::CXMLDocument doc(false);
    ASSERT_EQ(doc.Open(nullptr), 0);
    PLCore::CXmlNode root = PLCore::AddElement(doc.Doc()->DocumentNode(), "toolbars");
    TBXmlSavePositions(frame.get(), root);
    // Counts after the first save. The second save must find the existing elements and overwrite
    // them; one that appended would raise both numbers.
    const std::size_t toolbars = root.ChildElements("toolbar").size();
    const std::size_t values = root.SelectNodes("toolbar/value").size();

    bar->SetDockPos(123);
    TBXmlSavePositions(frame.get(), root);
    EXPECT_EQ(root.ChildElements("toolbar").size(), toolbars);
    EXPECT_EQ(root.SelectNodes("toolbar/value").size(), values);
    // The -1 is the result for a missing value, so 123 proves that the value was found as well as
    // updated.
    EXPECT_EQ(PLCore::GetNodeIntValue(root, "toolbar[@name=\"Bar___TB\"]/value[@name=\"DockPos\"]/@value", -1),
              123);
}

TEST_F(DockingTest, ValuesMissingFromTheNodeLeaveAWindowAsItIs)
{
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    // Differs from the default, so the check after loading can tell an untouched position from one
    // reset to zero.
    bar->SetDockPos(50);
    PLCore::CXMLDocument doc(false);
    ASSERT_EQ(doc.Open(nullptr), 0);
    PLCore::CXmlNode root = PLCore::AddElement(doc.Doc()->DocumentNode(), "toolbars");
    // A name with a quote, and only one value.
    PLCore::CXmlNode element = PLCore::AddElement(root, "toolbar");
    // The element is matched to the toolbar by its object name, suffix included.
    PLCore::AddAttribute(element, "name", "Bar___TB");
    PLCore::CXmlNode value = PLCore::AddElement(element, "value");
    PLCore::AddAttribute(value, "name", "DockRow");
    PLCore::AddAttribute(value, "value", "4");
    TBXmlLoadPositions(frame.get(), root);
    EXPECT_EQ(bar->DockRow(), 4);
    EXPECT_EQ(bar->DockPos(), 50);
    EXPECT_EQ(bar->CurrentDock(), frame->DockTop());
    EXPECT_TRUE(bar->Visible());

    // Names are compared as text, so a quote in a name does no harm.
    bar->setObjectName(QStringLiteral("Odd\"]|//x[\""));
    // The first save adds an element for the new name and the second must find that same element.
    // A name pasted into an XPath query would break at the quote, and the second save would then
    // add a duplicate.
    TBXmlSavePositions(frame.get(), root);
    TBXmlSavePositions(frame.get(), root);
    int named = 0;
    for (const PLCore::CXmlNode& t : root.ChildElements("toolbar"))
        named += t.GetAttribute("name").value_or("") == "Odd\"]|//x[\"";
    EXPECT_EQ(named, 1);
}

TEST_F(DockingTest, TheMainWindowHostKeepsToolbarPositionsInProfiles)
{
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    bar->SetDockPos(77);
    CMainWindowHost mainWindow(frame.get());
    PLCore::CXMLDocument doc(false);
    ASSERT_EQ(doc.Open(nullptr), 0);
    PLCore::CXmlNode profile = PLCore::AddElement(doc.Doc()->DocumentNode(), "profile");
    // The controller is given the address of a local object, so it has to be cleared again before
    // this test returns.
    Controller::SetMainWindowHost(&mainWindow);
    Controller::WriteProfileWindowState(profile, AsWinControl(frame.get()), {});
    // Moves the toolbar away from the stored 77, so that only a working read can bring it back.
    bar->SetDockPos(0);
    std::vector<std::string> mru;
    Controller::SWindowParams params;
    Controller::ReadProfileWindowState(profile, AsWinControl(frame.get()), mru, params);
    Controller::SetMainWindowHost(nullptr);
    EXPECT_EQ(bar->DockPos(), 77);
    // The window size comes back through params, separately from the toolbar positions.
    EXPECT_EQ(params.width, 800);
    EXPECT_EQ(params.height, 600);
}

TEST_F(DockingTest, NodesCreateTheirWindowsThroughTheFrameworkSeam)
{
    // Nodes deal in FlowCore handles, not in Qt widgets. AsWinControl and AsQt convert between the
    // two, so the test can examine the widget behind the handle.
    FlowCore::TWinControl* window = nullptr;
    EXPECT_EQ(FlowCore::ExCreateToolWindow(window, AsWinControl(frame.get()), "Node_Win",
                                           "DockRight", "Окно узла", 1, true, nullptr),
              0);
    auto* tool = dynamic_cast<TTBXToolWindow*>(AsQt(window));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->CurrentDock(), frame->DockRight());
    // The row passed in reaches the window: 1 here, where the helper above defaults to 0.
    EXPECT_EQ(tool->DockRow(), 1);

    FlowCore::TTBXToolbar* handle = nullptr;
    EXPECT_EQ(FlowCore::ExCreateToolBar(handle, AsWinControl(frame.get()), "Node", "DockTop",
                                        "Панель узла", 1, true),
              0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(AsQt(handle)->objectName(), QStringLiteral("Node___TB"));

    // Without the window layer (a command-line host) nothing is created.
    host.reset();
    // Starts out null and must stay so: the failing call returns -1 and leaves its output alone.
    FlowCore::TWinControl* none = nullptr;
    EXPECT_EQ(FlowCore::ExCreateToolWindow(none, AsWinControl(frame.get()), "X", "DockRight",
                                           "X", 0, false, nullptr),
              -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(FlowCore::GetEnvironment()->GetMainMenu(), nullptr);
}

TEST_F(DockingTest, TheEnvironmentFindsTheMainMenuOnlyWhenItIsAToolbar)
{
    // The same widget must come back both through the environment and through the direct call.
    EXPECT_EQ(AsQt(FlowCore::GetEnvironment()->GetMainMenu()), frame->MainMenu());
    EXPECT_EQ(MainMenu(), frame->MainMenu());

    QWidget noMenu;
    // Points the environment at another window. The menu is looked up in the current main window,
    // so the frame's menu must no longer be found.
    FlowCore::CreateEnvironment(AsWinControl(&noMenu));
    EXPECT_EQ(FlowCore::GetEnvironment()->GetMainMenu(), nullptr);
    // Has the right name but the wrong type, so a search by name alone would wrongly accept it.
    auto* impostor = new QLabel(&noMenu);
    impostor->setObjectName(QStringLiteral("MainMenu"));
    EXPECT_EQ(FlowCore::GetEnvironment()->GetMainMenu(), nullptr);
    // Besides testing a null main window, this takes the environment off noMenu before that local
    // is destroyed.
    FlowCore::CreateEnvironment(nullptr);
    EXPECT_EQ(FlowCore::GetEnvironment()->GetMainMenu(), nullptr);
}

TEST_F(DockingTest, WindowHelpers)
{
    // Depth first, in child order, exact names.
    QWidget root;
    // The tree has one X below a and another directly below the root. Depth first search meets the
    // deeper one first; a search level by level would return b.
    auto* a = new QWidget(&root);
    auto* deep = new QWidget(a);
    deep->setObjectName(QStringLiteral("X"));
    auto* b = new QWidget(&root);
    b->setObjectName(QStringLiteral("X"));
    EXPECT_EQ(FindWinControl(&root, QStringLiteral("X")), deep);
    EXPECT_EQ(FindWinControl(&root, QStringLiteral("x")), nullptr);
    EXPECT_EQ(FindWinControl(nullptr, QStringLiteral("X")), nullptr);

    // Children one level deep; toolbar items.
    EnableChildControls(&root, false);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(deep->isEnabled());   // through its parent
    EnableChildControls(&root, true);
    EXPECT_TRUE(deep->isEnabled());
    TTBXToolbar* bar = Toolbar("Bar", "DockTop", 1);
    // For a toolbar the call works on its items and their actions. The toolbar itself stays
    // enabled, so it can still be dragged.
    EnableChildControls(bar, false);
    EXPECT_FALSE(bar->Items()->Item(0)->Enabled());
    EXPECT_FALSE(bar->Items()->Item(1)->Action()->isEnabled());
    EXPECT_TRUE(bar->isEnabled());

    // The failure code is above the range of a signed int, so the cast makes it the negative
    // number the function returns.
    EXPECT_EQ(EnableThemeTabTexture(nullptr), static_cast<int>(0x80004005u));
    EXPECT_EQ(EnableThemeTabTexture(&root), 0);
}

} // namespace

// Three toolbars in one row of the top dock; a narrow window leaves the last ones shorter than
// their items: each keeps its grip and the buttons that fit, a chevron lists the others, and
// every toolbar stays inside the dock.
TEST_F(DockingTest, ARowNarrowerThanItsToolbarsShowsChevronsWithTheHiddenItems)
{
    // Each of the three toolbars ends up with four items: two short ones, a separator at index 2
    // and a long caption at index 3. The separator does not count as a shown button, so a complete
    // toolbar shows three.
    std::vector<TTBXToolbar*> bars;
    for (const char* name : {"Schemes", "Profiles", "Help"}) {
        TTBXToolbar* bar = Toolbar(name, "DockTop", 1);
        bar->Items()->Add(new TTBXSeparatorItem);
        bar->Items()->Add(new TTBXItem(QStringLiteral("Восстановить начальные параметры")));
        bars.push_back(bar);
    }
    for (const char* caption : {"&Файл", "&Профиль", "&Вид", "&Справка"})
        Root()->Add(new TTBXSubmenuItem(QString::fromUtf8(caption)));
    bars.push_back(frame->MainMenu()); // the menu bar in the row above, stretched
    ShowFrame();
    TTBDock* dock = frame->DockTop();
    // QRect::right() is the last pixel inside, so it must be strictly less than the dock's width.
    auto inside = [dock](const TTBXToolbar* bar) {
        return bar->geometry().left() >= 0 && bar->geometry().right() < dock->width();
    };
    // Counts the buttons really on screen. An item without a button is skipped, as is one whose
    // button is hidden.
    auto shownButtons = [](const TTBXToolbar* bar) {
        int count = 0;
        for (int i = 0; i < bar->Items()->Count(); ++i)
            if (QToolButton* button = bar->ButtonOf(bar->Items()->Item(i)))
                count += button->isVisible() ? 1 : 0;
        return count;
    };
    // The width at which nothing has to be hidden. The three toolbars share a row and add up,
    // while the menu bar has its own row, so the larger of the two decides: three toolbars of 300
    // and a menu of 250 give 900.
    int full = 0;
    for (std::size_t i = 0; i < 3; ++i)
        full += bars[i]->DockedSize(false).width();
    full = std::max(full, frame->MainMenu()->DockedSize(false).width());
    ASSERT_LT(full, 2000);
    frame->resize(full + 40, 400);
    QApplication::processEvents();
    for (const TTBXToolbar* bar : bars) {
        SCOPED_TRACE(bar->objectName().toStdString());
        if (bar == frame->MainMenu())
            continue;
        EXPECT_TRUE(inside(bar));
        EXPECT_FALSE(bar->Chevron()->isVisible());
        EXPECT_EQ(shownButtons(bar), 3);
    }

    // Position and height at full width, the reference for the narrow cases: a toolbar that
    // wrapped or grew would differ from it.
    const QRect first = bars[0]->geometry();
    // The first width is only 60 pixels short, so little has to go; the other two force more and
    // more out of the row.
    for (int width : {full - 60, 300, 120}) {
        SCOPED_TRACE(width);
        frame->resize(width, 400);
        QApplication::processEvents();
        // The dock must have followed the frame, or the checks below would run at some other
        // width.
        ASSERT_EQ(dock->width(), width);
        for (const TTBXToolbar* bar : bars) {
            SCOPED_TRACE(bar->objectName().toStdString());
            EXPECT_TRUE(inside(bar));
            // Buttons that show are never squeezed below their size.
            for (int i = 0; i < bar->Items()->Count(); ++i)
                if (QToolButton* button = bar->ButtonOf(bar->Items()->Item(i));
                    button && button->isVisible()) {
                    // A button is either shown whole or hidden; squeezing it to make it fit is not
                    // allowed.
                    EXPECT_GE(button->width(), button->sizeHint().width());
                }
            if (bar == frame->MainMenu())
                continue;
            EXPECT_EQ(bar->y(), first.y()); // still one row, as high as before
            EXPECT_EQ(bar->height(), first.height());
        }
        TTBXToolbar* last = bars[2];
        ASSERT_TRUE(last->Chevron()->isVisible());
        EXPECT_LT(shownButtons(last), 3);
        EXPECT_TRUE(last->rect().contains(last->Chevron()->geometry()));
        // The chevron's menu holds exactly the items whose buttons are hidden.
        QMenu* menu = last->Chevron()->menu();
        ASSERT_NE(menu, nullptr);
        // The menu is filled when it is about to show. Emitting the signal fills it without
        // opening a popup.
        emit menu->aboutToShow();
        std::vector<QString> listed;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                listed.push_back(action->text());
        // Collected in toolbar order, so the comparison checks the order of the entries as well as
        // their captions.
        std::vector<QString> hidden;
        for (int i = 0; i < last->Items()->Count(); ++i)
            if (QToolButton* button = last->ButtonOf(last->Items()->Item(i));
                button && !button->isVisible())
                hidden.push_back(last->Items()->Item(i)->Caption());
        EXPECT_EQ(listed, hidden);
        // Two empty lists would be equal too, so the match alone proves nothing.
        EXPECT_FALSE(listed.empty());
    }

    // Clicking a listed entry runs the item.
    int clicked = 0;
    // The item with the long caption. As the last item of the toolbar it is hidden at width 120,
    // where the loop left the frame, and is therefore the last entry of the menu.
    TTBCustomItem* restore = bars[2]->Items()->Item(3);
    restore->OnClick = [&clicked](TTBCustomItem*) { ++clicked; };
    QMenu* menu = bars[2]->Chevron()->menu();
    emit menu->aboutToShow();
    menu->actions().back()->trigger();
    EXPECT_EQ(clicked, 1);

    // Wide again: everything shows, no chevron.
    frame->resize(full + 40, 400);
    QApplication::processEvents();
    for (const TTBXToolbar* bar : bars) {
        EXPECT_FALSE(bar->Chevron()->isVisible());
        // The menu bar has no separator, so all of its items show; each of the others has one,
        // which leaves 4 - 1 = 3 buttons.
        EXPECT_EQ(shownButtons(bar), bar->Items()->Count() - (bar == frame->MainMenu() ? 0 : 1));
    }
}

// A window that is narrow when it shows hides what does not fit at once.
TEST_F(DockingTest, AToolbarShownInANarrowRowHidesWhatDoesNotFit)
{
    TTBXToolbar* bar = Toolbar("Profiles", "DockTop", 1);
    for (const char* caption : {"Открыть профиль", "Сохранить профиль", "Восстановить"})
        bar->Items()->Add(new TTBXItem(QString::fromUtf8(caption)));
    // Set before the frame is first shown, so the very first layout is already too narrow and no
    // later resize triggers the hiding.
    frame->resize(bar->DockedSize(false).width() / 2, 300);
    ShowFrame();
    ASSERT_LT(frame->DockTop()->width(), bar->DockedSize(false).width());
    EXPECT_TRUE(bar->Chevron()->isVisible());
    EXPECT_LE(bar->geometry().right(), frame->DockTop()->width() - 1);
    for (int i = 0; i < bar->Items()->Count(); ++i)
        if (QToolButton* button = bar->ButtonOf(bar->Items()->Item(i)); button->isVisible()) {
            // The button's right edge in toolbar coordinates. It may touch the chevron but not run
            // underneath it.
            EXPECT_LE(button->mapTo(bar, QPoint(button->width(), 0)).x(), bar->Chevron()->x());
        }
}

// Edits and combo boxes cut off with the end of a short toolbar show in the chevron's menu as
// themselves: what is typed there reaches the edit, and the edit is back in its toolbar when the
// menu closes and the toolbar widens.
TEST_F(DockingTest, ControlsBehindTheChevronShowInItsMenuAndTakeTypedKeys)
{
    TTBXToolbar* bar = Toolbar("Scale", "DockTop", 1);
    // A captioned edit as the diagram's pages make them, then a channel selector.
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Ед./дел.")));
    auto* edit = new QLineEdit;
    // A fixed width, so the layout cannot shrink the edit to make it fit and has to hide it.
    edit->setFixedWidth(120);
    row->addWidget(edit);
    auto* channels = new QComboBox;
    channels->addItems({QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});
    bar->Items()->Add(new TTBControlItem(host));
    bar->Items()->Add(new TTBControlItem(channels));
    QStringList entered;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { entered << edit->text(); });
    const int full = bar->DockedSize(false).width();
    frame->resize(full + 40, 300);
    ShowFrame();
    ASSERT_TRUE(edit->isVisible());
    ASSERT_FALSE(bar->Chevron()->isVisible());

    // Room for the two buttons only.
    frame->resize(bar->ButtonOf(bar->Items()->Item(1))->geometry().right() + 30, 300);
    QApplication::processEvents();
    ASSERT_TRUE(bar->Chevron()->isVisible());
    ASSERT_FALSE(host->isVisible());
    ASSERT_FALSE(channels->isVisible());

    QMenu* menu = bar->Chevron()->menu();
    ASSERT_NE(menu, nullptr);
    // popup returns at once, where exec would block the test until the menu closed.
    menu->popup(bar->Chevron()->mapToGlobal(QPoint(0, bar->Chevron()->height())));
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 60000));
    QWidgetAction* editEntry = nullptr;
    int controls = 0;
    for (QAction* action : menu->actions())
        if (auto* entry = qobject_cast<QWidgetAction*>(action)) {
            // Only embedded controls are widget actions; ordinary items are plain ones. The
            // container and the combo box make two.
            ++controls;
            if (entry->defaultWidget()->isAncestorOf(edit))
                editEntry = entry;
        }
    EXPECT_EQ(controls, 2);
    ASSERT_NE(editEntry, nullptr);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(channels->isVisible());
    // The menu shows the very same edit, moved over, and not a copy. That is why the text typed
    // here is still there once the edit is back in the toolbar.
    EXPECT_EQ(edit->window(), menu);
    EXPECT_TRUE(menu->rect().contains(QRect(edit->mapTo(menu, QPoint(0, 0)), edit->size())));

    // A click on the edit in the menu puts the focus there; keys typed then reach it.
    ASSERT_NE(menu->windowHandle(), nullptr);
    // Sent to the native window rather than to the edit, so the click takes Qt's normal route
    // through the popup and moves the focus as a real one would.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                      edit->mapTo(menu, edit->rect().center()));
    QApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->focusWidget(), edit);
    // While a popup is open Qt hands the keys of the active window on to it. Sending them to the
    // frame therefore tests that route, which keys sent straight to the edit would bypass.
    QWindow* window = frame->windowHandle();
    ASSERT_NE(window, nullptr);
    for (QChar c : QStringLiteral("12.5"))
        QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    // Exactly one entry: Return reached the edit once, after the whole text had been typed.
    EXPECT_EQ(entered, QStringList{QStringLiteral("12.5")});

    // Closed, the menu gives the controls back, still hidden for want of room.
    menu->hide();
    // The controls must be back in the toolbar once pending events have run, which is why their
    // parents are read only afterwards.
    QApplication::processEvents();
    EXPECT_EQ(host->parentWidget(), bar);
    EXPECT_EQ(channels->parentWidget(), bar);
    EXPECT_FALSE(host->isVisible());
    // Opened again, it lends them again.
    menu->popup(bar->Chevron()->mapToGlobal(QPoint(0, bar->Chevron()->height())));
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 60000));
    EXPECT_EQ(edit->window(), menu);
    menu->hide();
    QApplication::processEvents();

    // Wide again: they show in the toolbar, in their order, and the chevron goes.
    frame->resize(full + 40, 300);
    QApplication::processEvents();
    EXPECT_FALSE(bar->Chevron()->isVisible());
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(channels->isVisible());
    // The text typed in the menu has survived two moves into it and back.
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    const QToolButton* stop = bar->ButtonOf(bar->Items()->Item(1));
    // Coming back from the menu must not change the order: the second button, then the edit, then
    // the combo box.
    EXPECT_GT(host->x(), stop->x());
    EXPECT_GT(channels->x(), host->x());
    EXPECT_LE(channels->geometry().right(), bar->width());
}

// An item with a picture shows as the picture alone in a toolbar, with its caption as the tool
// tip; a menu shows the caption beside it. The pictures come from the icon theme by name.
TEST_F(DockingTest, ItemsWithAPictureShowItInTheirToolbarButton)
{
    TTBXToolbar* bar = Toolbar("Profiles", "DockTop", 1);
    auto* open = new TTBXItem(QStringLiteral("&Открыть профиль..."));
    open->SetHint(QStringLiteral("Открыть профиль из файла"));
    bar->Items()->Add(open);
    const QIcon picture = PictureIcon(EPicture::Open);
    // Stops here with the icon's name when the theme lacks it, since the button checks below would
    // fail without saying why.
    ASSERT_FALSE(picture.isNull()) << PictureIconName(EPicture::Open);
    open->SetIcon(picture);
    ShowFrame();
    QToolButton* button = bar->ButtonOf(open);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(button->icon().isNull());
    // The tool tip is the caption without its mnemonic mark and trailing dots: "&Открыть
    // профиль..." becomes "Открыть профиль". The longer hint set above is not used for it.
    EXPECT_EQ(button->toolTip().toStdString(), "Открыть профиль");
    // The action keeps the full caption, since a menu needs both the mnemonic and the dots.
    EXPECT_EQ(open->Action()->text().toStdString(), "&Открыть профиль...");
    EXPECT_LE(button->width(), 32); // a picture, not a word
    // Items without a picture keep their caption.
    QToolButton* start = bar->ButtonOf(bar->Items()->Item(0));
    EXPECT_EQ(start->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(start->toolTip().toStdString(), "Пуск");
}

// Every picture has a freedesktop name the fallback theme knows.
TEST(Pictures, EveryPictureHasANameInTheIconTheme)
{
    QtTestApp();
    // Relies on the values running from 0 without gaps and on Center being the last one; a picture
    // added after it would not be tested until this bound is changed.
    for (int i = 0; i <= static_cast<int>(EPicture::Center); ++i) {
        const auto picture = static_cast<EPicture>(i);
        SCOPED_TRACE(PictureIconName(picture));
        EXPECT_STRNE(PictureIconName(picture), "");
        EXPECT_FALSE(PictureIcon(picture).isNull());
        // An icon can be non-null and still have nothing to draw, so it is rendered at a small
        // size as well.
        EXPECT_FALSE(PictureIcon(picture).pixmap(16, 16).isNull());
    }
}
