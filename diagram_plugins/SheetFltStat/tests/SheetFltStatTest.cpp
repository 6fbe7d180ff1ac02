// The statistics page on real channels and traces with the real statistics filter: the
// toolbar button and the menu item over a mixed selection, the box's right-click menu, and a
// box whose page is gone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "DiagramKit/ChartHotSpots.h"
#include "DiagramKit/ChartWidget.h"
#include "FilterPagesArea.h"
#include "FlowCoreGui/Docking.h"
#include "SheetFltStat.h"

namespace {

using DiagramKit::CFltStat;
using DiagramKit::CTrace;
using FilterPagesTest::PagesArea;
using FilterPagesTest::WaitFor;
using SheetFltStat::CSheetFltStat;

CFltStat* Stat(CTrace* trace)
{
    return FilterPagesTest::FilterOf<CFltStat>(trace);
}

struct Area : PagesArea {
    Area() : PagesArea("STATISTICS", "Statistics"), page(PageAs<CSheetFltStat>())
    {
        channel = AddChannel("A", "dBm");
    }
    void Two(bool on1, bool on2)
    {
        for (bool on : {on1, on2}) {
            CTrace* t = AddTrace(channel);
            Stat(t)->SetEnabled(on, false);
            traces.push_back(t);
        }
        ASSERT_TRUE(Select({0, 1}));
    }
    void Feed()
    {
        std::vector<double> x(201), y(201);
        for (int i = 0; i < 201; ++i) {
            x[i] = 1e7 + 1e7 * i;
            y[i] = -20.0 + (i % 7);
        }
        channel->AddData(0, 201, x.data(), y.data(), nullptr, true);
    }
    void ClickState() { EXPECT_TRUE(ClickButton("Стат")) << "no state button"; }
    // The chart widget showing the first diagram.
    QWidget* Chart() { return area->View(0)->Chart(); }
    // A right click in the middle of the trace's statistics box, once the chart drew it.
    bool RightClickBox(CTrace* trace)
    {
        if (!WaitFor([&] { return Stat(trace)->GetBoxRect().Width() > 0; }))
            return false;
        const DiagramKit::TRect box = Stat(trace)->GetBoxRect();
        QTest::mouseClick(Chart(), Qt::RightButton, Qt::NoModifier,
                          QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
        return true;
    }
    // A right press and release on the chart with the context-menu request a desktop sends
    // after the press (on the press itself on X11).
    void RightPressWithMenuRequest(QPoint at)
    {
        QTest::mousePress(Chart(), Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, Chart()->mapToGlobal(at));
        QApplication::sendEvent(Chart(), &request);
        QTest::mouseRelease(Chart(), Qt::RightButton, Qt::NoModifier, at);
    }
    CSheetFltStat* page;
    DiagramKit::CMeasurement* channel;
    std::vector<CTrace*> traces;
};

TEST(StatisticsPageTest, NoSelectionDisablesTheButton)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.AddTrace(a.channel);
    ASSERT_TRUE(a.Select({}));
    EXPECT_FALSE(a.page->StateButton()->isEnabled());
}

// One on and one off: no tick anywhere; the button or the menu item switches both on, and the
// menu item off again.
TEST(StatisticsPageTest, MixedSelectionThroughTheButtonAndTheMenu)
{
    for (bool byMenu : {false, true}) {
        Area a;
        ASSERT_NE(a.page, nullptr);
        a.Two(true, false);
        EXPECT_EQ(a.page->State(), 2);
        EXPECT_FALSE(a.page->StateButton()->isChecked());
        EXPECT_EQ(a.Menu(), (std::vector<std::string>{">Статистика", "  Отображение 0"}));
        if (byMenu)
            ASSERT_TRUE(a.Choose("Статистика", "Отображение"));
        else
            a.ClickState();
        for (CTrace* t : a.traces)
            EXPECT_TRUE(Stat(t)->GetEnabled()) << (byMenu ? "menu" : "button");
        EXPECT_TRUE(a.page->StateButton()->isChecked());
        EXPECT_EQ(a.Menu()[1], "  Отображение 0 *");
        ASSERT_TRUE(a.Choose("Статистика", "Отображение"));
        for (CTrace* t : a.traces)
            EXPECT_FALSE(Stat(t)->GetEnabled());
    }
}

TEST(StatisticsPageTest, RightClickOnABoxHidesTheStatistics)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(true, true);
    a.Feed();
    ASSERT_TRUE(a.RightClickBox(a.traces[1]));
    ASSERT_NE(a.page->PopupMenu(), nullptr);
    QMenu* menu = a.page->PopupMenu()->Menu();
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(a.page->PopupMenu()->parent(), a.Chart()) << "owned by the chart's window";
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* hide = menu->actions()[0];
    EXPECT_EQ(hide->text().toStdString(), "Скрыть статистику");
    EXPECT_FALSE(hide->isChecked());
    menu->hide();
    hide->trigger();
    ASSERT_GT(a.Diagram().GetSelectedTracesCount(), 0u);
    for (CTrace* t : a.traces)
        if (a.Diagram().TraceIsSelected(t))
            EXPECT_FALSE(Stat(t)->GetEnabled());
    EXPECT_FALSE(Stat(a.traces[1])->GetEnabled()) << "the clicked box's trace";
}

// A desktop follows a right press with a context-menu request (on the press itself on X11):
// the box's menu the press popped up stays, the diagram's menu does not replace it.
TEST(StatisticsPageTest, TheBoxMenuIsNotReplacedByTheDiagramMenu)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(true, true);
    a.Feed();
    ASSERT_TRUE(WaitFor([&] { return Stat(a.traces[1])->GetBoxRect().Width() > 0; }));
    const DiagramKit::TRect box = Stat(a.traces[1])->GetBoxRect();
    const QPoint at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    a.RightPressWithMenuRequest(at);
    ASSERT_NE(a.page->PopupMenu(), nullptr);
    QMenu* menu = a.page->PopupMenu()->Menu();
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w) && w != menu)
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    menu->hide();
}

// A right press on the chart away from any box still opens the diagram's menu.
TEST(StatisticsPageTest, ARightPressBesideTheBoxOpensTheDiagramMenu)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(true, true);
    a.Feed();
    ASSERT_TRUE(WaitFor([&] { return Stat(a.traces[1])->GetBoxRect().Width() > 0; }));
    const QPoint at(a.Chart()->width() / 4, a.Chart()->height() / 4);
    for (CTrace* t : a.traces) {
        const DiagramKit::TRect box = Stat(t)->GetBoxRect();
        ASSERT_FALSE(at.x() >= box.left && at.x() < box.right && at.y() >= box.top &&
                     at.y() < box.bottom);
    }
    a.RightPressWithMenuRequest(at);
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget* shown = QApplication::activePopupWidget();
    EXPECT_TRUE(qobject_cast<QMenu*>(shown));
    EXPECT_TRUE(!a.page->PopupMenu() || shown != a.page->PopupMenu()->Menu());
    shown->hide();
}

// A page that registered with filters and is gone: a right click on a box reaches nothing.
TEST(StatisticsPageTest, RightClickAfterThePageIsGoneCallsNothing)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(true, true);
    auto* gone = new CSheetFltStat;
    gone->SetDiagram(a.Control().GetDiagram(0));
    gone->SetSelection();
    gone->Update();
    delete gone;
    // The press selects the box's trace; the area's own page would register again then.
    a.Control().BlockPropPagesUpdate(true);
    for (CTrace* t : a.traces)
        Stat(t)->OnMouseDown(DiagramKit::SHotSpotMouse::Right, 0, 1, 1, 10, 10);
    EXPECT_EQ(a.page->PopupMenu(), nullptr);
}

} // namespace
