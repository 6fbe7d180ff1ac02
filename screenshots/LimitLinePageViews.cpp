// The limit-line page as a user meets it: an area whose traces carry the limit-line filter of
// bin/diagram_plugins, fed with a wavy S21, three segments in each line, the traces selected in
// the list, the property-page window open on the page, its buttons clicked.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <cmath>
#include <memory>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/PropPagesWindow.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "FlowCoreGui/Docking.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "PageViewSupport.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

// Renders the limit-line page in five states, all from one set-up: a window with an area, a
// 201-point S21 channel, and one or two traces whose filters receive their lines from PutLines as
// XML. The property window is then opened on the page, and LimitState decides what is captured.
// Toolbar and Menu return a picture of that part alone; the others compose the main window and its
// separate windows into one picture. Settle keeps the event loop turning for a given time, so that
// pending painting and timers run before a grab.
void Settle(int ms)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < ms)
        QApplication::processEvents();
}

// Two puts a second trace on the diagram, while the other states use one. Windows also opens the
// line windows by clicking the page's buttons.
enum class LimitState { One, Two, Windows, Toolbar, Menu };

// The filter's members as the page's library exports them are not linked here: the lines go in
// through the filter's profile element, as a stored scheme gives them.
void PutLines(CFilter& filter, bool test, int mode)
{
    PLCore::CXmlDom doc;
    PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "filter");
    e.SetAttribute("enabled", "true");
    e.SetAttribute("mode", std::to_string(mode));
    e.SetAttribute("check_limits", test ? "true" : "false");
    PLCore::CXmlNode up = PLCore::AddElement(e, "up_line");
    const char* names[] = {"X1", "X2", "Y1", "Y2"};
    // Entry k of the four columns makes segment k, so the second upper segment runs from (0.7, -8)
    // to (1.4, -4). The lower line has the same shape 26 lower. Keep the number of entries equal
    // in all the columns.
    const char* upColumns[] = {"0.01 0.7 1.4", "0.7 1.4 2.01", "-8 -8 -4", "-8 -4 -4"};
    const char* downColumns[] = {"0.01 0.7 1.4", "0.7 1.4 2.01", "-34 -34 -30", "-34 -30 -30"};
    for (int c = 0; c < 4; ++c)
        PLCore::AddElement(up, "column").SetAttribute(names[c], upColumns[c]);
    PLCore::CXmlNode down = PLCore::AddElement(e, "down_line");
    for (int c = 0; c < 4; ++c)
        PLCore::AddElement(down, "column").SetAttribute(names[c], downColumns[c]);
    filter.Deserialize(e, nullptr);
    filter.UpdateFilter();
}

QPixmap LimitLinePage(LimitState state)
{
    const int n = 201;
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        const double f = 0.01 + 0.01 * i;
        x.push_back(f);
        // The wave swings between -29 and -7. Its first peak, near 0.31, passes the upper line's
        // -8, while the second, near 1.57, stays under -4, so the picture has both a crossing and
        // a stretch within limits.
        y.push_back(-18 + 11 * std::sin(f * 5.0));
    }
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 620);
    auto* area = new TDiagramKitArea(window.get(), "LIMIT_LINES");
    area->setGeometry(window->rect());
    CMeasurement* s21 = PageViews::OneChannel(*area, "S21", "GHz", x.front(), x.back(), "dB", n);
    window->move(0, 0);
    window->show();
    CDiagram& diagram = *area->GetControl()->Diagram(0);
    const int count = state == LimitState::Two ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        if (!diagram.AddDataTrace())
            break;
        // A trace just added is the last in the list.
        CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
        trace->SetMeasurement(s21);
        // A trace without this filter stays on the diagram with no lines. The first trace has its
        // limit test on, the second has it off and another mode.
        if (CFilter* filter = trace->GetFilter("LIMIT_LINES"))
            PutLines(*filter, i == 0, i == 0 ? 2 : 1);
    }
    // Both traces are linked to this one channel, so a single AddData feeds them, and by then
    // their lines are set.
    s21->AddData(0, n, x.data(), y.data(), nullptr, true);
    PageViews::ScaleAndSelect(*area, diagram, count);
    CPropPageView* page = PageViews::FindPage(*area, "Limiting");
    if (!page)
        return {};
    area->ShowPropPages(&diagram);
    QWidget* pages = area->PagesWindow();
    auto* frame = static_cast<QWidget*>(page->GetFrame());
    // QTabWidget keeps its pages in an inner stack, so a page's grandparent is the tab widget. The
    // climb looks for that relation at each level and passes the page itself to setCurrentWidget;
    // going on to the top also opens the outer tabs of nested ones.
    for (QWidget* child = frame; child && child->parentWidget(); child = child->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget()))
            tabs->setCurrentWidget(child);
    pages->resize(240, 300);
    // With the window 1000 wide the pages start at x = 750 and, being 240 wide, end 10 pixels
    // short of its right edge.
    pages->move(window->width() - 250, 150);
    pages->show();
    Settle(100);
    area->GetControl()->UpdatePropPages(ppuDiagram);
    QApplication::processEvents();

    if (state == LimitState::Toolbar) {
        // The toolbar docked as a host docks it, its display and test switched on.
        FlowGui::TTBXDock dock;
        dock.resize(320, 30);
        page->ToolBar(&dock, &dock);
        dock.show();
        // The toolbar did not exist at the earlier update, so the pages are updated again before
        // it is grabbed.
        area->GetControl()->UpdatePropPages(ppuDiagram);
        Settle(50);
        QPixmap picture = dock.grab();
        area->DestroyMeasurements();
        return picture;
    }
    if (state == LimitState::Menu) {
        QMenu menu;
        CQMenuBuilder builder(&menu);
        page->PrepareMenu(&builder);
        QMenu* sub = nullptr;
        // The last entry with a submenu wins; with none, the picture stays null.
        for (QAction* a : menu.actions())
            if (a->menu())
                sub = a->menu();
        QPixmap picture;
        if (sub) {
            // The submenu is never popped up, so it is given the size of its contents here.
            sub->adjustSize();
            picture = sub->grab();
        }
        area->DestroyMeasurements();
        return picture;
    }

    // Sends a press and a release to the centre of the button with this object name, as a real
    // click would; an unknown name does nothing.
    auto click = [frame](const char* name) {
        auto* button = frame->findChild<QAbstractButton*>(name);
        if (!button)
            return;
        const QPointF at = button->rect().center();
        const QPointF global = button->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
        QApplication::processEvents();
    };
    std::vector<QWidget*> lineWindows;
    if (state == LimitState::Windows) {
        click("m_UpButton");
        click("m_DownButton");
        // The line windows are top-level, so they are looked up by name among the application's
        // windows. The upper one is listed first and the lower one is painted over it where they
        // overlap.
        for (const char* name : {"m_UpWindow", "m_DownWindow"})
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name && w->isVisible())
                    lineWindows.push_back(w);
    }
    Settle(80);
    QPixmap picture(window->size());
    picture.fill(window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    // Grabbing the window leaves out other top-level windows, so each is painted at its screen
    // position less this origin. The picture keeps the main window's size, and parts beyond it are
    // cut off.
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    painter.drawPixmap(0, 0, window->grab());
    painter.drawPixmap(pages->frameGeometry().topLeft() - origin, pages->grab());
    for (QWidget* w : lineWindows)
        painter.drawPixmap(w->frameGeometry().topLeft() - origin, w->grab());
    painter.end();
    // The measurements go while the window that owns the area is still alive.
    area->DestroyMeasurements();
    return picture;
}

} // namespace

void AddLimitLinePageViews(std::vector<View>& views)
{
    views.push_back({"sheet_limit_lines_one", [] { return LimitLinePage(LimitState::One); }});
    views.push_back({"sheet_limit_lines_two", [] { return LimitLinePage(LimitState::Two); }});
    views.push_back(
        {"sheet_limit_lines_windows", [] { return LimitLinePage(LimitState::Windows); }});
    views.push_back(
        {"sheet_limit_lines_toolbar", [] { return LimitLinePage(LimitState::Toolbar); }});
    views.push_back({"sheet_limit_lines_menu", [] { return LimitLinePage(LimitState::Menu); }});
}
