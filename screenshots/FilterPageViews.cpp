// The filter pages as a user meets them: an area whose traces carry the filters of
// bin/diagram_plugins, fed with a 2.5 ns line (S21), the traces selected in the list, the
// property-page window open on the page, the page's controls clicked.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <complex>
#include <memory>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/PropPagesWindow.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "Platform/Automation.h"
#include "PageViewSupport.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

void Settle(int ms)
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < ms)
        QApplication::processEvents();
}

// A put of the trace's time-domain filter through its automation object (3 Enabled,
// 5 StimulusType), as a client sets it.
void PutTimeDomain(CTrace& trace, Platform::DISPID id, Platform::Variant value)
{
    CFilter* filter = trace.GetFilter("TIME_DOMAIN");
    if (!filter)
        return;
    auto object = Platform::Ptr<Platform::IDispatch>::adopt(filter->GetAutomationInterface());
    std::vector<Platform::Variant> args{value};
    Platform::Variant result;
    Platform::ErrorInfo error;
    if (object)
        object->Invoke(id, Platform::Guid(), Platform::InvokeKind::Put, args, &result, &error);
}

// Brings the widget's tab to the front in every tab widget above it.
void ShowTab(QWidget* widget)
{
    for (QWidget* child = widget; child && child->parentWidget(); child = child->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget()))
            tabs->setCurrentWidget(child);
}

enum class PageState { Time, Distance, Mixed, Mode };

// The time-domain page over an area with the line's impulse. Mixed: a second trace whose filter
// is off and shows distance.
QPixmap TimeDomainPage(PageState state)
{
    const int n = 201;
    std::vector<double> x, re, im;
    for (int i = 1; i <= n; ++i) {
        const double f = 1e7 * i;
        const std::complex<double> line = std::polar(1.0, -2 * M_PI * f * 2.5e-9);
        x.push_back(f);
        re.push_back(line.real());
        im.push_back(line.imag());
    }
    auto window = std::make_unique<QWidget>();
    window->resize(900, 560);
    auto* area = new TDiagramKitArea(window.get(), "TIME_DOMAIN|QUANTITY");
    area->setGeometry(window->rect());
    CMeasurement* s21 = PageViews::OneChannel(*area, "S21", "Hz", x.front(), x.back(), "Cmplx", n);
    window->move(0, 0);
    window->show();
    CDiagram& diagram = *area->GetControl()->Diagram(0);
    const int count = state == PageState::Mixed ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        if (!diagram.AddDataTrace())
            break;
        CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
        trace->SetMeasurement(s21);
        PutTimeDomain(*trace, 3, Platform::Variant(i == 0));
        if (i == 1)
            PutTimeDomain(*trace, 5, Platform::Variant(std::int32_t(1)));
    }
    for (int offset = 0; offset < n; offset += 50) {
        const int c = std::min(50, n - offset);
        s21->AddData(offset, c, x.data() + offset, re.data() + offset, im.data() + offset,
                     offset == 0);
    }
    PageViews::ScaleAndSelect(*area, diagram, count);
    CPropPageView* page = PageViews::FindPage(*area, "Time domain");
    if (!page)
        return {};
    area->ShowPropPages(&diagram);
    QWidget* pages = area->PagesWindow();
    auto* frame = static_cast<QWidget*>(page->GetFrame());
    ShowTab(frame);
    pages->resize(290, 300);
    pages->move(window->width() - 300, 150);
    pages->show();
    Settle(100);
    area->GetControl()->UpdatePropPages(ppuDiagram);
    QApplication::processEvents();
    // A mouse click as the user gives it (the speed button keeps its state on the mouse).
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
    if (state == PageState::Distance)
        click("CBDist");
    QWidget* mode = nullptr;
    if (state == PageState::Mode) {
        click("SBExtra");
        mode = frame->findChild<QWidget*>("TExFrame");
        mode = mode ? mode->window() : nullptr;
    }
    Settle(50);
    QPixmap picture(window->size());
    picture.fill(window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    painter.drawPixmap(0, 0, window->grab());
    painter.drawPixmap(pages->frameGeometry().topLeft() - origin, pages->grab());
    if (mode && mode->isVisible())
        painter.drawPixmap(mode->frameGeometry().topLeft() - origin, mode->grab());
    painter.end();
    area->DestroyMeasurements();
    return picture;
}

} // namespace

void AddFilterPageViews(std::vector<View>& views)
{
    views.push_back({"sheet_time_domain_time", [] { return TimeDomainPage(PageState::Time); }});
    views.push_back(
        {"sheet_time_domain_distance", [] { return TimeDomainPage(PageState::Distance); }});
    views.push_back({"sheet_time_domain_mixed", [] { return TimeDomainPage(PageState::Mixed); }});
    views.push_back({"sheet_time_domain_mode", [] { return TimeDomainPage(PageState::Mode); }});
}
