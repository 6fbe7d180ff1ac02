// The display-format, smoothing, statistics and accumulation pages as a user meets them: an
// area fed with two sweeps of a power trace and a complex trace, both selected, the page's
// toolbar docked below it, the page's trace-menu submenu open beside it (and the accumulation
// page's drop-down of modes).

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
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
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "FlowCoreGui/Docking.h"
#include "PageViewSupport.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

// Drives one property page at a time over an area with synthetic sweeps and puts the window and
// its open menus together in one picture. SmallFilterPage makes the area, turns on the wanted
// filter on both traces, feeds the data and only then asks the page for its toolbar and its menu
// entries. SettleFor runs the event loop for a set time between these stages, because one pass
// over the pending events may not cover work started by timers. The menus are popped up without
// blocking and have to stay open until they are painted into the result.
void SettleFor(int ms)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < ms)
        QApplication::processEvents();
}

// The page's toolbar under an area whose traces carry every small filter; `dropDown`: the
// accumulation page's modes shown open.
QPixmap SmallFilterPage(const char* pageName, const char* enable, bool dropDown = false)
{
    const int n = 201;
    auto window = std::make_unique<QWidget>();
    window->resize(900, 600);
    // The filter list is the same for every page; `enable` decides which of them is switched on.
    auto* area = new TDiagramKitArea(window.get(), "QUANTITY|SMOOTHING|STATISTICS|ACCUMULATION");
    area->setGeometry(0, 0, 900, 560);
    CMeasurement* channel = PageViews::OneChannel(*area, "B/R", "Hz", 4e9, 6e9, "dBm", n);
    window->move(0, 0);
    window->show();
    CDiagram& diagram = *area->GetControl()->Diagram(0);
    for (int i = 0; i < 2; ++i) {
        if (!diagram.AddDataTrace())
            break;
        CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
        trace->SetMeasurement(channel);
        // A null `enable` leaves the filters as they were created, and a trace without the named
        // filter is skipped.
        if (enable)
            if (CFilter* filter = trace->GetFilter(enable))
                filter->SetEnabled(true, false);
    }
    for (int sweep = 0; sweep < 3; ++sweep) {
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            // 201 points in steps of 10 MHz: 4 GHz + 200 * 10 MHz = 6 GHz, the stop frequency
            // given to OneChannel. The two must agree.
            x[i] = 4e9 + 1e7 * i;
            // A slow wave with a fast ripple on it. The ripple shifts by 2.3 rad per sweep, so
            // smoothing has something to remove and the sweeps differ for statistics and
            // accumulation.
            y[i] = -30 + 8 * std::sin(i / 15.0) + 2 * std::sin(i * 1.7 + sweep * 2.3);
        }
        channel->AddData(0, n, x.data(), y.data(), nullptr, true);
    }
    PageViews::ScaleAndSelect(*area, diagram, 2);
    CPropPageView* page = PageViews::FindPage(*area, pageName);
    if (!page)
        return {};
    auto* bar = static_cast<FlowGui::TTBXToolbar*>(page->ToolBar(window.get(), window.get()));
    area->GetControl()->UpdatePropPages(ppuDiagram);
    if (bar) {
        // The area ends at 560 in a window 600 high, so the toolbar sits in the free strip below
        // it.
        bar->move(4, 566);
        bar->resize(bar->DockedSize(false));
        bar->show();
    }
    SettleFor(100);

    // The trace menu's submenu of the page, as the list's context menu shows it.
    QMenu menu;
    CQMenuBuilder builder(&menu);
    page->PrepareMenu(&builder);
    QMenu* sub = nullptr;
    // If the page adds several submenus, the last one is taken.
    for (QAction* action : menu.actions())
        if (action->menu())
            sub = action->menu();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    menu.popup(origin + QPoint(420, 120));
    SettleFor(50);
    if (sub && sub->isEnabled()) {
        // Placed at the right edge of the first menu, level with its top. A disabled submenu is
        // not opened, as a user could not open it either.
        sub->popup(origin + QPoint(420 + menu.sizeHint().width(), 120));
        SettleFor(50);
    }
    QMenu* modes = nullptr;
    if (dropDown && bar)
        if (auto* button = bar->findChild<QToolButton*>("ModeButton"))
            if ((modes = button->menu())) {
                // Opens upwards: the menu's lower edge meets the top of the button, since there is
                // little room under the toolbar.
                modes->popup(button->mapToGlobal(QPoint(0, 0)) - QPoint(0, modes->sizeHint().height()));
                SettleFor(50);
            }

    QPixmap picture(window->size());
    picture.fill(window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, window->grab());
    // Popups are top-level windows that the window's grab does not contain. Each is painted at its
    // screen position less the window's origin, the later ones over the earlier.
    for (QMenu* shown : {&menu, sub, modes})
        if (shown && shown->isVisible())
            painter.drawPixmap(shown->geometry().topLeft() - origin, shown->grab());
    painter.end();
    // The submenus are closed before the menu that opened them, and all of them before the area's
    // data goes.
    for (QMenu* shown : {sub, modes})
        if (shown)
            shown->hide();
    menu.hide();
    area->DestroyMeasurements();
    return picture;
}

} // namespace

void AddSmallFilterPageViews(std::vector<View>& views)
{
    // The first text is the page's name and the second the filter's key in the list above; both
    // must match exactly. An unknown page name gives an empty pixmap.
    views.push_back({"sheet_display_format", [] { return SmallFilterPage("Display format", nullptr); }});
    views.push_back({"sheet_smoothing", [] { return SmallFilterPage("Smoothing", "SMOOTHING"); }});
    views.push_back({"sheet_statistics", [] { return SmallFilterPage("Statistics", "STATISTICS"); }});
    views.push_back(
        {"sheet_accumulation", [] { return SmallFilterPage("Accumulation", "ACCUMULATION", true); }});
}
