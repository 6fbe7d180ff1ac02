#pragma once
// The widget through which a host puts the whole chart display into one of its windows. It owns
// one CDiagramControl and one widget per diagram, placed at the rectangles the control's
// arrangement computes; the diagrams cover it, so it never erases its background. Everything the
// display tells the host comes back through OnSendParameter and OnSendAction.
//
// Calling order expected from a host: construct the area and give it its parent; set
// OnSendParameter (and OnSendAction); set the diagram strings it knows ("ConfigDir" ...);
// create the channels and feed them; before destroying the area, DestroyMeasurements.
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "DiagramKit/DataModule.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"
#include "OrbelanCommon/XmlDom.h"

namespace DiagramKit {

class CDiagram;
class CDiagramControl;
class CMeasurement;
class CVirtualMeasurement;
class PropPagesWindow;

class DIAGRAMKIT_API TDiagramKitArea : public QWidget, private DiagramView::IHost {
public:
    using SendParameterEvent = std::function<void(MeasurementInterface* pMeasurement,
                                                  const char* szParameter, double Val1,
                                                  double Val2)>;
    using SendActionEvent = std::function<void(MeasurementInterface* pMeasurement,
                                               const char* szParameter, const char* szAction)>;

    // The four strings: the filter ids the display may use ("|" between them), the property
    // pages it must not load, the folder of marker templates, the working folder of file
    // dialogs (empty: the program's folder); the folder of the display plug-ins (empty:
    // PluginFolder()).
    explicit TDiagramKitArea(QWidget* parent = nullptr, const std::string& includedFilters = {},
                             const std::string& excludedPropPages = {},
                             const std::string& markersDir = {},
                             const std::string& workingDir = {},
                             const std::string& pluginFolder = {});
    // Destroys the control and its diagrams; the channels only go with DestroyMeasurements.
    ~TDiagramKitArea() override;

    CDiagramControl* GetControl() const { return m_Control.get(); }

    // ---- the host's surface
    CMeasurement* CreateMeasurement();
    // A channel converted from the S channel of the same indices ("Z21" follows "S21").
    CVirtualMeasurement* CreateVirtualMeasurement(const char* name);
    void DestroyMeasurements();
    void SetDiagramString(const std::string& key, const std::string& value);
    int GetPropPageCount();
    CPropPageBase* GetPropPage(int index);
    void SetPropPagesStyle(EPPStyle style);
    EPPStyle GetPropPagesStyle();
    Platform::IDispatch* GetAutomationInterface();
    // The control's layout in a profile; the name is not passed on. Always 0. Deserialize may
    // add and remove diagrams: the widgets let go of their models first and follow afterwards.
    int Serialize(PLCore::CXmlNode element, const char* name);
    int Deserialize(PLCore::CXmlNode node, const char* name);

    SendParameterEvent OnSendParameter;
    SendActionEvent OnSendAction;

    // ---- the widgets
    // The widget of diagram i (the control's order); null past the count.
    DiagramView* View(unsigned index) const;
    unsigned ViewCount() const { return static_cast<unsigned>(m_Views.size()); }
    // Brings the widgets in line with the control's diagrams: a widget for each new diagram,
    // none for a removed one, each at its rectangle and shown as the control says.
    void SyncDiagrams() override;
    const TDiagramDataModule& Images() const override { return m_Images; }
    // The property-page window, null until a diagram's "С&войства..." first showed it.
    PropPagesWindow* PagesWindow() const { return m_PagesWindow; }
    // A diagram's properties item was toggled: ticked, every diagram's item is ticked, the
    // window (built on the first call) shown and the pages given the current diagram;
    // unticked, every item unticked and the window hidden.
    void ShowPropPages(CDiagram* diagram);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CDiagramControl* Control() override { return m_Control.get(); }
    void NotifyDiagramParameter(MeasurementInterface* measurement, const char* parameter,
                                double value1, double value2);
    void NotifyDiagramAction(MeasurementInterface* measurement, const char* parameter,
                             const char* action);
    // A diagram's close and stretch requests go to the control; the widgets follow.
    void CloseDiagram(CDiagram* diagram);
    // Takes the diagram's widget away from it before it goes.
    void DropView(CDiagram* diagram);
    void StretchDiagram(CDiagram* diagram);
    // The window was closed: every properties item unticked.
    void PropPageClose();

    TDiagramDataModule m_Images;
    std::unique_ptr<CDiagramControl> m_Control;
    std::vector<DiagramView*> m_Views; // children, in the control's order
    PropPagesWindow* m_PagesWindow = nullptr; // child window
    bool m_SyncQueued = false; // a SyncDiagrams waits in the event queue
};

} // namespace DiagramKit
