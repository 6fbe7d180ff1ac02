#include "DiagramKit/DiagramKitArea.h"

#include <algorithm>

#include <QResizeEvent>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace DiagramKit {

TDiagramKitArea::TDiagramKitArea(QWidget* parent, const std::string& includedFilters,
                                 const std::string& excludedPropPages,
                                 const std::string& markersDir, const std::string& workingDir)
    : QWidget(parent)
{
    setObjectName("DiagramKitArea");
    // The diagrams cover the area: its background is never erased.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_Control = std::make_unique<CDiagramControl>(width(), height(), includedFilters,
                                                  excludedPropPages, markersDir, workingDir);
    m_Control->OnParameter = [this](MeasurementInterface* m, const char* p, double v1,
                                    double v2) { NotifyDiagramParameter(m, p, v1, v2); };
    m_Control->OnAction = [this](MeasurementInterface* m, const char* p, const char* a) {
        NotifyDiagramAction(m, p, a);
    };
    SyncDiagrams();
}

TDiagramKitArea::~TDiagramKitArea()
{
    for (DiagramView* view : m_Views) {
        view->Detach();
        delete view;
    }
    m_Views.clear();
    m_Control.reset();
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
    return 0;
}

int TDiagramKitArea::Deserialize(PLCore::CXmlNode node, const char*)
{
    if (!m_Control)
        return 0;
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
        diagram->OnDestroy = [this](CDiagram* d) { CloseDiagram(d); };
        diagram->OnStretch = [this](CDiagram* d) { StretchDiagram(d); };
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
        view->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        view->setVisible(m_Control->IsDiagramVisible(i));
        view->UpdateActions();
    }
}

void TDiagramKitArea::CloseDiagram(CDiagram* diagram)
{
    if (!m_Control)
        return;
    auto found = std::find_if(m_Views.begin(), m_Views.end(),
                              [&](DiagramView* v) { return v->Diagram() == diagram; });
    // The widget lets go of the model while it lives; it takes it back when the user keeps it.
    if (found != m_Views.end())
        (*found)->Detach();
    const bool removed = m_Control->OnDiagramDestroy(diagram);
    if (found != m_Views.end()) {
        if (removed)
            (*found)->Forget();
        else
            (*found)->Attach();
    }
    SyncDiagrams();
}

void TDiagramKitArea::StretchDiagram(CDiagram* diagram)
{
    if (!m_Control)
        return;
    m_Control->OnDiagramStretch(diagram);
    SyncDiagrams();
}

void TDiagramKitArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_Control)
        m_Control->OnResize(width(), height());
    SyncDiagrams();
}

void TDiagramKitArea::paintEvent(QPaintEvent*)
{
    // Nothing: the diagrams cover the whole area.
}

} // namespace DiagramKit
