/*
 * Hosts the diagrams of a CDiagramControl as child widgets and passes the host's calls on to the
 * control. The control owns the diagrams and decides their number, bounds and visibility;
 * SyncDiagrams brings the widgets into line with it. Changes arrive either through calls made
 * here, followed by a sync, or through the control's callbacks, which queue one. A widget has to
 * be detached from its diagram while the diagram still exists, and that rule sets the order in
 * removal, loading and destruction.
 */
#include "DiagramKit/DiagramKitArea.h"

#include <algorithm>

#include <QResizeEvent>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/PropPagesWindow.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace DiagramKit {

TDiagramKitArea::TDiagramKitArea(QWidget* parent, const std::string& includedFilters,
                                 const std::string& excludedPropPages,
                                 const std::string& markersDir, const std::string& workingDir,
                                 const std::string& pluginFolder)
    : QWidget(parent)
{
    setObjectName("DiagramKitArea");
    // The diagrams cover the area: its background is never erased.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_Control = std::make_unique<CDiagramControl>(width(), height(), includedFilters,
                                                  excludedPropPages, markersDir, workingDir,
                                                  pluginFolder);
    m_Control->OnParameter = [this](MeasurementInterface* m, const char* p, double v1,
                                    double v2) { NotifyDiagramParameter(m, p, v1, v2); };
    m_Control->OnAction = [this](MeasurementInterface* m, const char* p, const char* a) {
        NotifyDiagramAction(m, p, a);
    };
    // A diagram removed on any road (a script too) first takes its widget away from the model;
    // the layout follows once the control is done.
    m_Control->OnDiagramRemoving = [this](CDiagram* diagram) { DropView(diagram); };
    // One queued pass however many diagrams changed at once.
    m_Control->OnDiagramsChanged = [this] {
        if (m_SyncQueued)
            return;
        m_SyncQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the pass, so a change made during it can queue another one.
                m_SyncQueued = false;
                SyncDiagrams();
            },
            Qt::QueuedConnection);
    };
    // The callbacks are in place before the first sync creates views.
    SyncDiagrams();
}

// Takes the view of a diagram that is about to go out of the list and unhooks it. Detach still
// calls into the model, so it has to come before Forget. The view is deleted later because the
// removal may have started in one of its own buttons or actions, whose handler is still running.
void TDiagramKitArea::DropView(CDiagram* diagram)
{
    auto found = std::find_if(m_Views.begin(), m_Views.end(),
                              [&](DiagramView* v) { return v->Diagram() == diagram; });
    if (found == m_Views.end())
        return;
    DiagramView* view = *found;
    m_Views.erase(found);
    view->Detach();
    view->Forget();
    view->hide();
    view->deleteLater();
}

TDiagramKitArea::~TDiagramKitArea()
{
    // The views go first, while their diagrams are alive for Detach to work on.
    for (DiagramView* view : m_Views) {
        view->Detach();
        delete view;
    }
    m_Views.clear();
    // The pages (and their frames) go with the control; the window holds none of them then.
    m_Control.reset();
    delete m_PagesWindow;
}

// ---------------------------------------------------------------- the host's surface

CMeasurement* TDiagramKitArea::CreateMeasurement()
{
    if (!m_Control)
        return nullptr;
    CMeasurement* created = m_Control->CreateMeasurement();
    SyncDiagrams();
    return created;
}

CVirtualMeasurement* TDiagramKitArea::CreateVirtualMeasurement(const char* name)
{
    if (!m_Control || !name)
        return nullptr;
    CVirtualMeasurement* created = m_Control->CreateVirtualMeasurement(name);
    SyncDiagrams();
    return created;
}

void TDiagramKitArea::DestroyMeasurements()
{
    if (m_Control)
        m_Control->DestroyMeasurements();
}

void TDiagramKitArea::SetDiagramString(const std::string& key, const std::string& value)
{
    if (m_Control)
        m_Control->SetDiagramString(key, value);
}

int TDiagramKitArea::GetPropPageCount()
{
    return m_Control ? m_Control->GetPropPageCount() : 0;
}

CPropPageBase* TDiagramKitArea::GetPropPage(int index)
{
    // Refused before the cast: -1 as an unsigned would become a huge index.
    if (!m_Control || index < 0)
        return nullptr;
    return m_Control->GetPropPage(static_cast<unsigned>(index));
}

void TDiagramKitArea::SetPropPagesStyle(EPPStyle style)
{
    if (m_Control)
        m_Control->SetPropPagesStyle(style);
}

EPPStyle TDiagramKitArea::GetPropPagesStyle()
{
    return m_Control ? m_Control->GetPropPagesStyle() : ppsForm;
}

Platform::IDispatch* TDiagramKitArea::GetAutomationInterface()
{
    return m_Control ? m_Control->GetAutomationInterface() : nullptr;
}

int TDiagramKitArea::Serialize(PLCore::CXmlNode element, const char*)
{
    if (m_Control)
        m_Control->Serialize(element, nullptr);
    // The string argument is not used, and the result is 0 with or without a control.
    return 0;
}

int TDiagramKitArea::Deserialize(PLCore::CXmlNode node, const char*)
{
    if (!m_Control)
        return 0;
    // Loading may replace diagrams, so every view lets go of its own first. Afterwards a view
    // whose diagram the control still knows is attached again. The others forget theirs, match
    // nothing in the sync that follows and are deleted there.
    for (DiagramView* view : m_Views)
        view->Detach();
    m_Control->Deserialize(node, nullptr);
    for (DiagramView* view : m_Views) {
        if (m_Control->GetDiagramIndex(view->Diagram()) >= 0)
            view->Attach();
        else
            view->Forget();
    }
    SyncDiagrams();
    return 0;
}

void TDiagramKitArea::NotifyDiagramParameter(MeasurementInterface* measurement,
                                             const char* parameter, double value1,
                                             double value2)
{
    if (OnSendParameter)
        OnSendParameter(measurement, parameter, value1, value2);
}

void TDiagramKitArea::NotifyDiagramAction(MeasurementInterface* measurement,
                                          const char* parameter, const char* action)
{
    if (OnSendAction)
        OnSendAction(measurement, parameter, action);
}

// ---------------------------------------------------------------- the widgets

DiagramView* TDiagramKitArea::View(unsigned index) const
{
    return index < m_Views.size() ? m_Views[index] : nullptr;
}

// Rebuilds the widget list in the control's order. Views that match a diagram are moved from
// m_Views to the new list, so whatever stays behind has lost its diagram. With views A, B, C and a
// control that now holds C, A, D, the new list is C, A and a new view for D, and B is deleted.
// Bounds, visibility and actions are then set for every view, the kept ones included.
void TDiagramKitArea::SyncDiagrams()
{
    if (!m_Control)
        return;
    const unsigned count = static_cast<unsigned>(m_Control->GetDiagramCount());
    std::vector<DiagramView*> views;
    for (unsigned i = 0; i < count; ++i) {
        CDiagram* diagram = m_Control->Diagram(i);
        auto found = std::find_if(m_Views.begin(), m_Views.end(),
                                  [&](DiagramView* v) { return v->Diagram() == diagram; });
        if (found != m_Views.end()) {
            views.push_back(*found);
            m_Views.erase(found);
            continue;
        }
        // Set once, when the diagram gets its view; a diagram whose view is kept already has them.
        diagram->OnDestroy = [this](CDiagram* d) { CloseDiagram(d); };
        diagram->OnStretch = [this](CDiagram* d) { StretchDiagram(d); };
        diagram->OnShowPropPages = [this](CDiagram* d) { ShowPropPages(d); };
        views.push_back(new DiagramView(diagram, this, this));
    }
    // Widgets whose diagram is gone: their model went with it.
    for (DiagramView* view : m_Views) {
        view->Forget();
        view->hide();
        view->deleteLater();
    }
    m_Views = std::move(views);
    for (unsigned i = 0; i < count; ++i) {
        // New traces follow the first channel the diagram has.
        CDiagram* diagram = m_Control->Diagram(i);
        if (!diagram->FirstMeasurement() && diagram->GetMeasurementCount() > 0)
            diagram->SetFirstMeasurement(diagram->GetMeasurement(0u));
        DiagramView* view = m_Views[i];
        const TRect r = m_Control->GetDiagramBounds(i);
        // The right and bottom of the bounds lie just outside, so the plain differences are the
        // width and height.
        view->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        view->setVisible(m_Control->IsDiagramVisible(i));
        view->UpdateActions();
    }
}

void TDiagramKitArea::CloseDiagram(CDiagram* diagram)
{
    if (!m_Control)
        return;
    // The widget keeps showing its diagram while the user is asked; a removal lets go of the
    // model before it goes (DropView, through the control's OnDiagramRemoving).
    m_Control->OnDiagramDestroy(diagram);
    // Needed after a refusal as well as a removal: it lays out whatever the control holds now.
    SyncDiagrams();
}

void TDiagramKitArea::StretchDiagram(CDiagram* diagram)
{
    if (!m_Control)
        return;
    m_Control->OnDiagramStretch(diagram);
    SyncDiagrams();
}

void TDiagramKitArea::ShowPropPages(CDiagram* diagram)
{
    if (!m_Control || !diagram)
        return;
    // The window is made on first use and takes the control's pages as they are then; later calls
    // show or hide the same window.
    if (!m_PagesWindow) {
        std::vector<CPropPageBase*> pages;
        for (int i = 0; i < m_Control->GetPropPageCount(); ++i)
            pages.push_back(m_Control->GetPropPage(static_cast<unsigned>(i)));
        m_PagesWindow = new PropPagesWindow(pages, this);
        m_PagesWindow->OnClosed = [this] { PropPageClose(); };
    }
    // The diagram's own check state decides whether the window opens or closes, and the control's
    // menu item is set to match it.
    const bool checked = diagram->PropertiesChecked();
    m_Control->CheckPropItemMenu(checked);
    if (checked) {
        m_PagesWindow->show();
        m_Control->UpdatePropPages(ppuDiagram);
    } else {
        m_PagesWindow->hide();
    }
    for (DiagramView* view : m_Views)
        view->UpdateActions();
}

// Runs when the user closes the window itself: the check is cleared in the control, and the views
// then show it.
void TDiagramKitArea::PropPageClose()
{
    if (!m_Control)
        return;
    m_Control->CheckPropItemMenu(false);
    for (DiagramView* view : m_Views)
        view->UpdateActions();
}

void TDiagramKitArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The control computes the diagrams' bounds from this size, so it has to know it before the
    // sync reads them.
    if (m_Control)
        m_Control->OnResize(width(), height());
    SyncDiagrams();
}

void TDiagramKitArea::paintEvent(QPaintEvent*)
{
    // Nothing: the diagrams cover the whole area.
}

} // namespace DiagramKit
