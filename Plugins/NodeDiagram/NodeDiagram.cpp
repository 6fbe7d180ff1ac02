// The diagram node: the display's host in the main window. It puts the diagram area into the
// main panel, creates the channels its parameters declare, turns the matrices, vector slices
// and setting texts arriving on its inputs into channel data and settings, and sends the
// display's requests ("Stimulus", "Using" ...) on its output "state".
//
// Without a main window (command-line hosts, the node suites) the node runs the diagram control
// model alone: channels, traces and their data work, nothing is shown.
//
// Threads: the inputs are bound to the user-interface thread, where everything but Process
// runs. Process also runs on the processor thread; the queue of state structures, which both
// threads reach, is the only data under the lock.
#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKit/PropPageBase.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/CoreDebug.h"
#include "FlowCore/Environment.h"
#include "FlowCore/LinkPoints.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanComponents/OrbAlign.h"
#include "OrbelanComponents/OrbRollPanel.h"

#include "ChannelIntake.h"

namespace {

// Failure reports carry this unit name in their SCheckSite, together with the function name and
// the text of the condition.
constexpr const char* kUnit = "NodeDiagram";
// The text is also the lookup key for NodeKit::Tr, which each use in this file passes it through
// before showing it.
constexpr const char* kCaption = "Параметры отображения";

using DiagramKit::CMeasurement;
using FlowCore::CBasePacket;
using FlowCore::CDoubleVector;
using FlowCore::CDoubleVectorPart;
using FlowCore::CStringPacket;
using FlowCore::CStructure;
using OrbComp::TOrbPageScroller;
using OrbComp::TOrbRollPanel;

// A double read from XML, truncated toward zero into an int (held within the int range).
int TruncInt(double value)
{
    // NaN has to be caught first: every comparison with it is false, so it would slip past both
    // range tests and reach the cast, whose result is undefined for NaN.
    if (std::isnan(value))
        return 0;
    // A cast from a double outside the int range is undefined, so the limits are returned without
    // casting. For example 3e9 gives INT_MAX, while 12.9 reaches the cast and gives 12, and -12.9
    // gives -12.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// The long long parameter lets callers add or multiply in the wider type first and narrow here.
// INT_MAX + 10 computed that way comes back as INT_MAX instead of overflowing an int.
int ClampInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// After Initialize the node holds either DiagramKitArea or m_headless, never both, and Control()
// hides the difference from most methods. Register must run before Initialize, because it sets
// m_nChannelCount, which Initialize uses to find the numbered inputs. Widgets are held in QPointer
// because Qt parents may delete them first; a pointer to a deleted widget then reads as null.
class TNodeDiagram : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDiagram)
public:
    ~TNodeDiagram() override;

    void Process() override;
    // Null is returned as long as there is no control, that is, before Initialize and after
    // Finalize.
    Platform::IDispatch* GetAutomationInterface() override
    {
        DiagramKit::CDiagramControl* control = Control();
        return control ? control->GetAutomationInterface() : nullptr;
    }

protected:
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;
    int Register(PLCore::CXmlNode parameters) override;

private:
    // The area's control is preferred, and the model without a view is the fallback. The result
    // may be null and belongs to the area or to m_headless, so callers test it and don't keep it
    // past Finalize.
    DiagramKit::CDiagramControl* Control() const
    {
        if (DiagramKitArea)
            return DiagramKitArea->GetControl();
        return m_headless.get();
    }
    CMeasurement* NewMeasurement();
    void SetDiagramString(const std::string& key, const std::string& value);

    void ParentResize(QObject* sender);
    void CreatePropPageWindow(const char* szDockName);
    void CreateRollPanels(PLCore::CXmlNode parameters, const char* szDockName);
    int NewToolWindow(FlowCore::TWinControl*& window, const char* szDockName);
    // The tabs of tool-window mode in TW.
    void FillPageTabs();
    void CreateToolBars();
    void CreateMenuItems();
    void FillMenu(FlowGui::TTBCustomItem* item, int which);

    void OnChannelData(FlowCore::ISubscriber* subscriber, CBasePacket* packet, bool& keep);

    void OnDiagramParameter(DiagramKit::MeasurementInterface* measurement, const char* parameter,
                            double Val1, double Val2);
    // The condition is only text for the message; nothing is evaluated here. The caller makes the
    // test, reports, and then decides itself whether to go on.
    void Report(const char* function, const std::string& condition)
    {
        NodeKit::ReportFailure(NodeKit::SCheckSite{__DATE__, kUnit, function, __LINE__}, condition,
                               Name());
    }
    void ClearStatePackets();

    // Set from the "panels" parameter. True puts the property pages in roll panels, whose state
    // Serialize and Deserialize then handle; false puts them in the tabs of a tool window.
    bool m_bPanels = false;
    FlowCore::IOutLinkPoint* m_pOutState = nullptr;
    // Position 0 is "channels" and the numbered inputs follow. The position is what OnChannelData
    // gives the intake, so entries may be null but must not be removed or reordered.
    std::vector<FlowCore::IInLinkPoint*> m_vInChannels;
    // First in, first out. The node owns the structures waiting here; one that has been sent
    // leaves the list without being deleted. Touch the list only while holding m_Lock.
    std::list<CStructure*> m_lstStatePackets;
    // Not recursive: a method that holds it must not call Process or ClearStatePackets, which both
    // take it.
    std::mutex m_Lock;
    // The last two values are edges, not sizes: Initialize adds left to width and top to height,
    // and ParentResize subtracts them again.
    int m_rcPosition[4] = {0, 0, 100, 100}; // left, top, right, bottom in percent
    QPointer<QObject> m_OldOnResize;        // the node's resize watch on the main panel
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> WinControl;
    QPointer<QWidget> TW;
    // True only when this node created the window in TW. Finalize destroys the window on this
    // condition alone, so a page scroller found in the main window survives.
    bool m_ownTW = false;
    std::vector<QPointer<FlowGui::TTBXToolbar>> m_vToolBars;
    std::vector<QPointer<FlowGui::TTBCustomItem>> m_vMenuItems;
    QPointer<DiagramKit::TDiagramKitArea> DiagramKitArea;
    std::unique_ptr<DiagramKit::CDiagramControl> m_headless;
    int m_nChannelCount = 6;
    QPointer<QTabWidget> m_pPageControl;
    // Runs parallel to m_vGroupSheets: the same index gives a group's sheet and the inner tabs
    // inside it.
    std::vector<QPointer<QTabWidget>> m_vGroupPageControls;
    std::vector<QPointer<QWidget>> m_vGroupSheets;
    // Holds one sheet for each page that has a frame, in page order. FillPageTabs relies on this
    // to find the sheet of an earlier page by its index.
    std::vector<QPointer<QWidget>> m_vPageSheets;
    // Filled only by CreateRollPanels when a page scroller is there, so it stays empty in
    // tool-window mode and without a main window.
    std::vector<QPointer<TOrbRollPanel>> m_vRollPanels;
    // The channels fed (m_measurements), the pending settings of the per-channel inputs
    // (m_channelParams) and of "channels" (m_params) live in the intake.
    NodeDiagram::CChannelIntake m_intake{
        [this](const char* function, const std::string& condition, const char* message,
               bool plain) {
            // The message is optional; without one the bare condition is reported.
            const std::string text =
                message ? NodeKit::WithMessage(condition, NodeKit::Tr(message)) : condition;
            const NodeKit::SCheckSite site{__DATE__, kUnit, function, __LINE__};
            // A plain report leaves out the node's name, the other kind adds it.
            if (plain)
                NodeKit::ReportFailure(site, text);
            else
                NodeKit::ReportFailure(site, text, Name());
        },
        [this](const std::string& key, const std::string& value) { SetDiagramString(key, value); }};
};

TNodeDiagram::~TNodeDiagram()
{
    // Covers a node destroyed without Finalize. After Finalize the queue is empty and the area's
    // QPointer is null, so both statements do nothing; m_headless frees itself.
    ClearStatePackets();
    delete DiagramKitArea.data();
}

// ---------------------------------------------------------------- start-up and shut-down

int TNodeDiagram::Register(PLCore::CXmlNode parameters)
{
    using namespace FlowCore;
    const NodeKit::CSettings settings(parameters);
    // The count falls back to 6 when the settings give none. It is kept in the member because
    // Initialize must look up exactly the inputs registered here.
    m_nChannelCount = NodeKit::NumberedPortCount(
        settings, "count", 6, NODEKIT_SITE(kUnit, "TNodeDiagram::Register"), Name());
    RegisterOutLinkPoint("state", NodeKit::ClassesOf<CStructure>(), lptData);
    // The common input and the numbered ones accept the same two packet classes, so a matrix or a
    // setting text may arrive on each of them.
    const CMetaClassSet inputs = NodeKit::ClassesOf<CDoubleMatrix, CStringPacket>();
    RegisterInLinkPoint("channels", inputs, lptData);
    NodeKit::RegisterNumberedInputs(*this, "channel", m_nChannelCount, inputs);
    return 0;
}

// Builds everything in dependency order: input bindings, then the area or the model, then pages,
// toolbars and menus, which need the area, then the channels, which need a control. The intake
// gets the channels last, and the first placement of the area closes the start-up.
int TNodeDiagram::Initialize(PLCore::CXmlNode parameters)
{
    // The page window is made anew; the dock, the panel mode and the filter and page lists.
    TW = nullptr;
    // Cleared here because CreateRollPanels doesn't write it when it finds an existing scroller; a
    // value left from an earlier run would make Finalize destroy the host's window.
    m_ownTW = false;
    const NodeKit::CSettings settings(parameters);
    const std::string dock = settings.Text("dock", "DockRight");
    m_bPanels = settings.Bool("panels", false);
    // Joins the "id" attributes of the matching elements with '|', so the ids "A" and "B" give
    // "A|B". Without parameters or matches the list is empty.
    auto idList = [&](const char* path) {
        std::string list;
        bool first = true;
        if (parameters)
            for (const PLCore::CXmlNode& node : parameters.SelectNodes(path)) {
                // A flag is used rather than a test for an empty list, so an empty first id still
                // counts as an entry: "" and "B" give "|B".
                if (!first)
                    list += '|';
                first = false;
                list += PLCore::GetNodeStringValue(node, "@id");
            }
        return list;
    };
    const std::string included = idList("included_filters/filter");
    const std::string excluded = idList("excluded_proppages/page");

    // The area fills the main panel unless the parameters place it.
    m_rcPosition[0] = 0;
    // The defaults are written on every start, so a restart without parameters doesn't keep the
    // place of the run before.
    m_rcPosition[1] = 0;
    m_rcPosition[2] = 100;
    m_rcPosition[3] = 100;

    // The output and the inputs, whose packets the intake takes on the user-interface thread.
    m_pOutState = GetOutLinkPoint("state");
    // "channels" must go in first, as the position in this vector identifies the input to the
    // intake. Inputs that were not found are stored as null, which keeps the later positions
    // unchanged.
    m_vInChannels.clear();
    m_vInChannels.push_back(GetInLinkPoint("channels"));
    for (FlowCore::IInLinkPoint* input :
         NodeKit::FindNumberedInputs(*this, "channel", m_nChannelCount))
        m_vInChannels.push_back(input);
    for (FlowCore::IInLinkPoint* input : m_vInChannels)
        if (input)
            input->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeDiagram::OnChannelData), true);

    // No channels from an earlier run.
    m_intake.Clear();

    // A main window exists only where the window layer is installed (the Launcher); without
    // one (command-line hosts, whose parent handle is no widget) the model runs alone.
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    // The parent handle is turned into a widget only after all the conditions before it hold: a
    // window host, an environment and a real QApplication. A QCoreApplication alone fails the cast
    // and leads to the run without a view.
    QWidget* mainWindow = FlowCore::GetNodeWindowHost() && environment &&
                                  qobject_cast<QApplication*>(QCoreApplication::instance())
                              ? FlowGui::AsQt(environment->GetParent())
                              : nullptr;
    m_mainWindow = mainWindow;
    WinControl =
        mainWindow ? FlowGui::FindWinControl(mainWindow, QStringLiteral("MainPanel")) : nullptr;
    // A main window without "MainPanel" is reported, but the start goes on: WinControl stays null
    // and the branch below creates the model without a view. No main window at all is a normal
    // case and gives no report.
    if (mainWindow && !WinControl)
        Report(
            "TNodeDiagram::Initialize",
            "WinControl = dynamic_cast<TWinControl*>(GetParent()->FindChildControl(\"MainPanel\"))");

    // The area in the main panel, or the control model alone; either sends the display's
    // requests to the state output.
    const std::string markersDir = FlowCore::GetPLDir(FlowCore::dirMarkers);
    if (WinControl) {
        DiagramKitArea = new DiagramKit::TDiagramKitArea(WinControl, included, excluded, markersDir,
                                                         FlowCore::GetPLDir(FlowCore::dirWork));
        QFont font = DiagramKitArea->font();
        font.setFamily(QString::fromUtf8(PLCore::GetBaseFontName()));
        DiagramKitArea->setFont(font);
        // The callback captures this, so Finalize resets it before it takes the area down.
        DiagramKitArea->OnSendParameter = [this](DiagramKit::MeasurementInterface* m, const char* p,
                                                 double v1,
                                                 double v2) { OnDiagramParameter(m, p, v1, v2); };
        DiagramKitArea->show();
    } else {
        // No view: the page plug-ins, which are widgets, are not loaded.
        m_headless = std::make_unique<DiagramKit::CDiagramControl>(
            0, 0, included, excluded, markersDir, FlowCore::GetPLDir(FlowCore::dirWork),
            std::string(), false);
        m_headless->OnParameter = [this](DiagramKit::MeasurementInterface* m, const char* p,
                                         double v1,
                                         double v2) { OnDiagramParameter(m, p, v1, v2); };
    }
    // This has to wait until the area or the model exists, as SetDiagramString silently drops the
    // value when there is no control.
    SetDiagramString("ConfigDir", FlowCore::GetPLDir(FlowCore::dirConfig));

    // The property pages (in roll panels or in the page window), toolbars and menu items.
    if (DiagramKitArea) {
        if (m_bPanels)
            CreateRollPanels(parameters, dock.c_str());
        else
            CreatePropPageWindow(dock.c_str());
        CreateToolBars();
        CreateMenuItems();
    }

    // The area's place in percent, the relation presets file and the channels the parameters
    // declare: plain ones are fed by the inputs, derived ones ("Z11" ...) only created.
    std::vector<CMeasurement*> measurements;
    if (parameters) {
        // Each value is cut to a whole percent. A missing left or top counts as 0 and a missing
        // width or height as 100, so an absent "position" element gives the full panel.
        const int left = TruncInt(PLCore::GetNodeDoubleValue(parameters, "position/@left", 0));
        const int top = TruncInt(PLCore::GetNodeDoubleValue(parameters, "position/@top", 0));
        const int width = TruncInt(PLCore::GetNodeDoubleValue(parameters, "position/@width", 100));
        const int height =
            TruncInt(PLCore::GetNodeDoubleValue(parameters, "position/@height", 100));
        m_rcPosition[0] = left;
        m_rcPosition[1] = top;
        // The sum is formed in long long, since both terms may already sit at the int limits. With
        // left 10 and width 50 the right edge becomes 60.
        m_rcPosition[2] = ClampInt(static_cast<long long>(width) + left);
        m_rcPosition[3] = ClampInt(static_cast<long long>(height) + top);
        SetDiagramString("MarkersRelFile", markersDir + "/" +
                                               PLCore::GetNodeStringValue(
                                                   parameters, "diagram_control/@markers_rel_file",
                                                   "RelationPreset.xml"));
        for (const PLCore::CXmlNode& element : parameters.SelectNodes("measurements/measurement")) {
            const NodeKit::CSettings m(element);
            const std::string type = m.Text("type", "");
            CMeasurement* measurement = nullptr;
            // An empty type means a plain channel. Only such channels get a response quantity and
            // go into the list for the intake; a typed one is created by the control from its type
            // name and gets no input data here.
            if (type.empty()) {
                measurement = NewMeasurement();
            } else if (DiagramKitArea) {
                measurement = DiagramKitArea->CreateVirtualMeasurement(type.c_str());
            } else if (m_headless) {
                measurement = m_headless->CreateVirtualMeasurement(type);
            }
            // A channel that couldn't be created is skipped and leaves no gap in the list, so the
            // plain channels after it move up one place.
            if (!measurement)
                continue;
            // Name, channel and group go through the translation, so the parameters may hold keys
            // instead of display text. The quantities are passed on as they stand.
            measurement->SetName(NodeKit::Tr(m.Text("name", "?").c_str()).c_str());
            measurement->SetParameter("channel",
                                      NodeKit::Tr(m.Text("channel", "").c_str()).c_str());
            measurement->SetParameter("group", NodeKit::Tr(m.Text("group", "").c_str()).c_str());
            measurement->SetStimulusQuantity(m.Text("quantitys", "").c_str());
            if (type.empty()) {
                measurement->SetResponseQuantity(m.Text("quantityr", "").c_str());
                measurements.push_back(measurement);
            }
        }
    }

    // Runs without parameters too, with an empty list. The list is moved from and must not be used
    // after this call.
    m_intake.Reset(std::move(measurements), m_nChannelCount);

    // The area follows the main panel's size from now on.
    if (WinControl) {
        // The returned object stands for the watch, and deleting it in Finalize ends the watching.
        // The direct call to ParentResize after it places the area at once, without waiting for
        // the panel to change size.
        m_OldOnResize =
            FlowGui::WatchResize(WinControl, [this](QObject* sender) { ParentResize(sender); });
        ParentResize(WinControl);
    }
    return 0;
}

// Returns null when neither the area nor the model exists; Initialize then skips the channel.
CMeasurement* TNodeDiagram::NewMeasurement()
{
    if (DiagramKitArea)
        return DiagramKitArea->CreateMeasurement();
    return m_headless ? m_headless->CreateMeasurement() : nullptr;
}

// The intake also calls this for the settings it receives. Without a control the setting is
// dropped, not stored for later.
void TNodeDiagram::SetDiagramString(const std::string& key, const std::string& value)
{
    if (DiagramKit::CDiagramControl* control = Control())
        control->SetDiagramString(key, value);
}

// Turns the percentages into pixels of the panel. With a panel 800 wide, left 10 and right 60, x
// is 800 * 10 / 100 = 80 and the width is 800 * 50 / 100 = 400.
void TNodeDiagram::ParentResize(QObject* sender)
{
    auto* panel = qobject_cast<QWidget*>(sender);
    if (!panel || !DiagramKitArea)
        return;
    // The arithmetic is done in long long because the percentages may be as large as an int
    // allows. Multiplying before dividing keeps the precision; the division then cuts off the
    // fraction, so 50 percent of 333 is 166.
    const long long W = panel->width();
    const long long H = panel->height();
    const long long left = m_rcPosition[0];
    const long long top = m_rcPosition[1];
    DiagramKitArea->setGeometry(ClampInt(W * left / 100), ClampInt(H * top / 100),
                                ClampInt(W * (m_rcPosition[2] - left) / 100),
                                ClampInt(H * (m_rcPosition[3] - top) / 100));
}

// Takes things down roughly against the order of Initialize. The resize watch and the request
// callbacks go first, so nothing can call into the node about an area or model that is being
// destroyed, or queue a new state structure after the queue is cleared.
int TNodeDiagram::Finalize()
{
    // Stop watching the panel and sending the display's requests.
    delete m_OldOnResize.data();
    if (DiagramKitArea)
        DiagramKitArea->OnSendParameter = nullptr;
    if (m_headless)
        m_headless->OnParameter = nullptr;
    // Drop the state structures not sent yet.
    ClearStatePackets();
    // Take the toolbars out of the window layer.
    for (const QPointer<FlowGui::TTBXToolbar>& toolbar : m_vToolBars)
        if (toolbar)
            FlowGui::UnregisterTool(toolbar);
    // The toolbars are only unregistered here, not deleted. This happens before the area is
    // deleted, while the pointers can still be valid.
    m_vToolBars.clear();
    // The channels and the area (or the model) go.
    if (DiagramKitArea) {
        // Channels are destroyed through their owner while it still exists. Deleting the area then
        // sets the QPointer to null, so Control() no longer returns it.
        DiagramKitArea->DestroyMeasurements();
        delete DiagramKitArea.data();
    }
    if (m_headless) {
        m_headless->DestroyMeasurements();
        m_headless.reset();
    }
    // The intake was given pointers to the channels just destroyed, so it must be emptied before
    // another packet can be handled.
    m_intake.Clear();
    // The panels go with their registration: a restart makes them anew.
    for (const QPointer<TOrbRollPanel>& panel : m_vRollPanels)
        if (panel) {
            // Unregistering comes before deleting, so that the window layer gets a panel that
            // still exists.
            FlowGui::UnregisterTool(panel);
            delete panel.data();
        }
    // The page window, unless it is the page scroller found in the main window, which is the
    // host's. in the main window is the host's.
    if (TW && m_ownTW)
        FlowGui::DestroyToolWindow(TW);
    // Only the node's reference is dropped here; when m_ownTW is false the window itself lives on
    // in the main window.
    TW = nullptr;
    m_ownTW = false;
    m_pPageControl = nullptr;
    m_vGroupPageControls.clear();
    m_vGroupSheets.clear();
    m_vPageSheets.clear();
    // The menu items; the node forgets the windows it found.
    for (const QPointer<FlowGui::TTBCustomItem>& item : m_vMenuItems)
        if (item)
            FlowGui::DestroyMenuItem(item);
    m_vMenuItems.clear();
    m_vRollPanels.clear();
    WinControl = nullptr;
    m_mainWindow = nullptr;
    return 0;
}

// ---------------------------------------------------------------- pages, toolbars, menus

void TNodeDiagram::CreatePropPageWindow(const char* szDockName)
{
    DiagramKitArea->SetPropPagesStyle(DiagramKit::EPPStyle(1));
    FlowCore::TWinControl* window = nullptr;
    // A non-zero result is only reported. Whether the pages can be built is decided by the window
    // pointer itself, which starts as null.
    if (NewToolWindow(window, szDockName) != 0)
        Report("TNodeDiagram::CreatePropPageWindow", "CreateToolWindow(...) == 0");
    TW = FlowGui::AsQt(window);
    m_ownTW = TW != nullptr;
    if (!TW)
        return;
    TW->setToolTip(QString::fromStdString(NodeKit::Tr(kCaption)));
    TW->show();
    FillPageTabs();
}

// The page window: named after the node, registered in the view menu, docked in row 0.
int TNodeDiagram::NewToolWindow(FlowCore::TWinControl*& window, const char* szDockName)
{
    // The window comes back through the reference parameter, and the return value is the error
    // code, 0 for success. The caption is translated, and the name has its tags substituted first.
    return FlowCore::ExCreateToolWindow(window, FlowGui::AsWinControl(m_mainWindow),
                                        SubstituteTags(Name().c_str()).c_str(), szDockName,
                                        NodeKit::Tr(kCaption).c_str(), 0, true, nullptr);
}

void TNodeDiagram::FillPageTabs()
{
    // TW may also be a plain widget without a separate client area; the tabs then go straight into
    // it.
    auto* tool = dynamic_cast<FlowGui::TTBXToolWindow*>(TW.data());
    QWidget* client = tool ? tool->Client() : TW.data();
    // One tab per page group (the pages' type), filling the window.
    m_pPageControl = new QTabWidget(client);
    m_pPageControl->setObjectName(QStringLiteral("PageControl"));
    OrbComp::SetAlign(m_pPageControl, OrbComp::TAlign::alClient);
    m_pPageControl->show();
    // The groups' and pages' sheets are made anew.
    m_vGroupSheets.clear();
    m_vGroupPageControls.clear();
    m_vPageSheets.clear();
    // Counts the pages of each group, with the same index as m_vGroupSheets. The count decides
    // between the single-page form and the inner tabs.
    std::vector<int> groupCounts;
    std::vector<DiagramKit::CPropPageBase*> framed;
    // Each page with a frame goes into its group's sheet: alone, the frame fills the sheet; from
    // the group's second page on, each page has an inner tab and the first page moves into its
    // own.
    for (int index = 0; index < DiagramKitArea->GetPropPageCount(); ++index) {
        DiagramKit::CPropPageBase* page = DiagramKitArea->GetPropPage(index);
        auto* frame = page ? static_cast<QWidget*>(page->GetFrame()) : nullptr;
        if (!frame)
            continue;
        // The page's index among those with a frame, taken before the push. It differs from the
        // loop's index once a page without a frame was skipped, and it is also the page's index in
        // m_vPageSheets.
        const std::size_t i = framed.size();
        framed.push_back(page);
        const QString type = QString::fromStdString(page->GetType());
        std::size_t g = 0;
        // The tab's text serves as the group's key, so pages share a group exactly when their type
        // texts are equal. Ending at the vector's size means the type is new.
        while (g < m_vGroupSheets.size() &&
               m_pPageControl->tabText(m_pPageControl->indexOf(m_vGroupSheets[g])) != type)
            ++g;
        if (g == m_vGroupSheets.size()) {
            auto* sheet = new QWidget();
            auto* layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            m_pPageControl->addTab(sheet, type);
            m_vGroupSheets.emplace_back(sheet);
            auto* inner = new QTabWidget(sheet);
            layout->addWidget(inner);
            m_vGroupPageControls.emplace_back(inner);
            groupCounts.push_back(0);
        }
        QWidget* groupSheet = m_vGroupSheets[g];
        QTabWidget* inner = m_vGroupPageControls[g];
        // With pages of types A, B, A the first two each open a group with count 1 and fill its
        // sheet. The third finds group 0, raises its count to 2 and switches that group to inner
        // tabs.
        const bool multi = ++groupCounts[g] > 1;
        // Even a group's first page gets its sheet and inner tab now, although the frame doesn't
        // go in yet. This keeps m_vPageSheets in step with the framed pages and has the tab ready
        // when a second page arrives.
        auto* pageSheet = new QWidget();
        auto* pageLayout = new QVBoxLayout(pageSheet);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageSheet->setToolTip(QString::fromStdString(page->GetHint()));
        m_vPageSheets.emplace_back(pageSheet);
        const int tab = inner->addTab(pageSheet, QString::fromStdString(page->GetTitle(true)));
        inner->setTabToolTip(tab, pageSheet->toolTip());
        inner->setVisible(multi);
        if (multi) {
            pageLayout->addWidget(frame);
        } else {
            groupSheet->layout()->addWidget(frame);
        }
        // Adding a widget to a layout may give it a new parent, and Qt hides a widget whose parent
        // changes, so it has to be shown explicitly.
        frame->show();
        // Done once per group, when its second page arrives. Just one earlier page of this type
        // exists then, and its frame moves from the group sheet to its own page sheet. From the
        // third page on, the earlier frames are already in place.
        if (groupCounts[g] == 2)
            for (std::size_t j = 0; j < i; ++j)
                if (QString::fromStdString(framed[j]->GetType()) == type) {
                    auto* earlier = static_cast<QWidget*>(framed[j]->GetFrame());
                    if (earlier && m_vPageSheets[j]) {
                        m_vPageSheets[j]->layout()->addWidget(earlier);
                        earlier->show();
                    }
                }
    }
    // The window's client area starts at 230 x 240.
    if (auto* window = dynamic_cast<FlowGui::TTBXToolWindow*>(TW.data())) {
        window->SetClientAreaHeight(240);
        window->SetClientAreaWidth(230);
    }
}

void TNodeDiagram::CreateRollPanels(PLCore::CXmlNode parameters, const char* szDockName)
{
    DiagramKitArea->SetPropPagesStyle(DiagramKit::EPPStyle(1));
    // A scroller found here belongs to the main window, so m_ownTW stays false. Only when there is
    // none does the node create a window of its own.
    TW = FlowGui::FindWinControl(m_mainWindow, QStringLiteral("ToolWinPageScroller"));
    if (!TW) {
        FlowCore::TWinControl* window = nullptr;
        if (NewToolWindow(window, szDockName) != 0)
            Report("TNodeDiagram::CreateRollPanels", "CreateToolWindow(...) == 0");
        TW = FlowGui::AsQt(window);
        m_ownTW = TW != nullptr;
        if (TW) {
            TW->setToolTip(QString::fromStdString(NodeKit::Tr(kCaption)));
            TW->show();
        }
    }
    // The type is checked for a found and a newly created window alike. If it is no scroller, the
    // failure is reported and the pages go into tabs; m_vRollPanels then stays empty.
    auto* pPageScroller = dynamic_cast<TOrbPageScroller*>(TW.data());
    if (!pPageScroller) {
        Report("TNodeDiagram::CreateRollPanels",
               "(pPageScroller = dynamic_cast<TOrbPageScroller *>(TW)) != NULL");
        // Without a scroller the frames go into the tool window's tabs.
        if (TW)
            FillPageTabs();
        return;
    }
    // Counts only pages with a frame, so skipped pages leave no gaps and the first panel gets
    // position 1.
    int position = 0;
    for (int index = 0; index < DiagramKitArea->GetPropPageCount(); ++index) {
        DiagramKit::CPropPageBase* page = DiagramKitArea->GetPropPage(index);
        auto* frame = page ? static_cast<QWidget*>(page->GetFrame()) : nullptr;
        if (!frame)
            continue;
        TOrbRollPanel* panel = pPageScroller->AddRollPanel(++position);
        m_vRollPanels.emplace_back(panel);
        QFont font = panel->font();
        font.setFamily(QString::fromUtf8(PLCore::GetBaseFontName()));
        panel->setFont(font);
        panel->SetHeaderCaption(page->GetTitle(false));
        if (parameters)
            for (const PLCore::CXmlNode& element : parameters.ChildElements("page")) {
                const NodeKit::CSettings attributes(element);
                // Both sides of the comparison are display texts: the caption from the parameters
                // is translated first. A matching "page" element without a "visible" attribute
                // counts as visible, and bit 0 is added without disturbing the tag's other bits.
                if (NodeKit::Tr(attributes.Text("caption", "").c_str()) == panel->GetCaption() &&
                    attributes.Bool("visible", true))
                    panel->setProperty("tag", panel->property("tag").toInt() | 1);
            }
        panel->setToolTip(QString::fromStdString(page->GetHint()));
        FlowGui::RegisterTool(panel, nullptr);
        panel->Body()->layout()->addWidget(frame);
        // Aligned to the top, the frame keeps its own height instead of being stretched over the
        // whole body.
        panel->Body()->layout()->setAlignment(frame, Qt::AlignTop);
        frame->show();
    }
    pPageScroller->ArrangePanels();
}

void TNodeDiagram::CreateToolBars()
{
    auto* dock = dynamic_cast<FlowGui::TTBXDock*>(
        FlowGui::FindWinControl(m_mainWindow, QStringLiteral("DockTop")));
    const std::string prefix = NodeDiagram::ToolBarPrefix(Name());
    // Goes from the last page to the first. Pages without a toolbar are skipped.
    for (int n = DiagramKitArea->GetPropPageCount() - 1; n >= 0; --n) {
        DiagramKit::CPropPageBase* page = DiagramKitArea->GetPropPage(n);
        auto* tb =
            page ? static_cast<FlowGui::TTBXToolbar*>(page->ToolBar(m_mainWindow, dock)) : nullptr;
        if (!tb)
            continue;
        m_vToolBars.emplace_back(tb);
        // The number is the page's index, not a running count of toolbars. With three pages of
        // which page 1 has no toolbar, the names end in 2 and 0, so a name stays tied to its page.
        tb->setObjectName(QString::fromStdString(prefix + std::to_string(n)));
        tb->SetDockRow(1);
        tb->SetDockPos(10000);
        tb->SetVisible(tb->property("tag").toInt() != 0);
    }
    FlowGui::TTBVisibilityToggleItem* toggle = nullptr;
    // The toolbars were collected from the last page down, so the reverse walk registers them in
    // page order. Only the item from the last registration is kept, and its parent menu is sorted
    // once after the loop.
    for (auto it = m_vToolBars.rbegin(); it != m_vToolBars.rend(); ++it)
        if (*it)
            toggle = FlowGui::RegisterTool(*it, nullptr);
    if (toggle && toggle->Parent())
        FlowGui::SortMenuByName(toggle->Parent());
    if (dock)
        dock->ArrangeToolbars();
}

void TNodeDiagram::CreateMenuItems()
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    FlowGui::TTBXToolbar* menu = environment ? FlowGui::AsQt(environment->GetMainMenu()) : nullptr;
    if (!menu)
        return;
    // The index is computed once, before the first insertion changes the item count, and all three
    // submenus are inserted at it.
    const int index = NodeDiagram::MenuInsertIndex(menu->Items()->Count());
    const char* captions[3] = {"&Маркер", "&Трасса", "&Диаграмма"};
    for (int which = 0; which < 3; ++which) {
        auto* item =
            new FlowGui::TTBXSubmenuItem(QString::fromStdString(NodeKit::Tr(captions[which])));
        item->setParent(menu);
        menu->Items()->Insert(index, item);
        item->OnClick = [this, which](FlowGui::TTBCustomItem* sender) { FillMenu(sender, which); };
        // The item is clicked each time its menu is about to open, so that OnClick can refill the
        // commands for the current selection. Passing the item as context makes Qt drop the
        // connection when the item is destroyed.
        QObject::connect(item->Menu(), &QMenu::aboutToShow, item, [item] { item->Click(); });
        m_vMenuItems.emplace_back(item);
    }
}

// Fills a main-menu submenu anew with the commands of the selected marker (0), the selected
// trace (1) or the current diagram (2).
void TNodeDiagram::FillMenu(FlowGui::TTBCustomItem* item, int which)
{
    DiagramKit::CDiagramControl* control = Control();
    QMenu* menu = item ? item->Menu() : nullptr;
    if (!control || !menu)
        return;
    // Without clearing, each opening would add the commands to those from the time before.
    menu->clear();
    DiagramKit::CQMenuBuilder builder(menu);
    // The handler checks the area when it runs, not when the menu is built, as the area may be
    // gone by then.
    builder.SetAfterHandler([this] {
        if (DiagramKitArea)
            DiagramKitArea->SyncDiagrams();
    });
    if (which == 0)
        control->OnMarkerMenuActivate(&builder);
    else if (which == 1)
        control->OnTraceMenuActivate(&builder);
    else if (which == 2)
        control->OnDiagramMenuActivate(&builder);
}

// ---------------------------------------------------------------- data intake

void TNodeDiagram::OnChannelData(FlowCore::ISubscriber* subscriber, CBasePacket* packet, bool&)
{
    // Finds which input the packet came from and passes its position to the intake. The last
    // parameter is unnamed and left as the caller set it.
    FlowCore::IInLinkPoint* input = subscriber ? subscriber->GetInLinkPoint() : nullptr;
    const auto found = std::find(m_vInChannels.begin(), m_vInChannels.end(), input);
    // The null test is needed besides the search: the vector may hold null for an input that was
    // not found, and a null input would match that entry.
    if (!input || found == m_vInChannels.end()) {
        Report("TNodeDiagram::OnChannelData", "i<m_vInChannels.size()");
        return;
    }
    // Exceptions from the intake end here and are shown to the user, so one bad packet doesn't
    // carry an exception into the caller. Packets that follow are handled as usual.
    try {
        m_intake.Handle(static_cast<std::size_t>(found - m_vInChannels.begin()), packet);
    } catch (const std::exception& error) {
        FlowCore::ShowErrorMessage(NodeKit::Tr("Исключение при добавлении данных").c_str(),
                                   error.what(), "NodeDiagram", "");
    } catch (...) {
        FlowCore::ShowErrorMessage(NodeKit::Tr("Исключение при добавлении данных").c_str(), nullptr,
                                   "NodeDiagram", "");
    }
}

// ---------------------------------------------------------------- state output

void TNodeDiagram::OnDiagramParameter(DiagramKit::MeasurementInterface* measurement,
                                      const char* parameter, double Val1, double Val2)
{
    {
        // The inner block ends before Process is called. Process takes the same non-recursive
        // mutex, so calling it with the lock still held would block the thread on itself.
        std::lock_guard<std::mutex> lock(m_Lock);
        std::string source = measurement ? measurement->GetName() : std::string();
        const std::string channel =
            measurement ? measurement->GetParameter("channel") : std::string();
        // The source is the name with its channel in front: channel "A" and name "x" give "A/x",
        // an empty channel gives just "x". Without a measurement the source is an empty string.
        if (!channel.empty())
            source = channel + "/" + source;
        // The element order is fixed: source, parameter name, then the two values. A null
        // parameter name is sent as an empty text, so the structure has four elements in either
        // case.
        auto* state = new CStructure();
        state->InsertElement(new CStringPacket(source.c_str()), 0);
        state->InsertElement(new CStringPacket(parameter ? parameter : ""), 1);
        state->InsertElement(new FlowCore::CDoublePacket(Val1), 2);
        state->InsertElement(new FlowCore::CDoublePacket(Val2), 3);
        m_lstStatePackets.push_back(state);
    }
    Process();
}

// Sends at most one structure per call, the oldest. If two are still waiting when a third is
// queued, the call that follows sends the first, so requests leave in the order they were made.
void TNodeDiagram::Process()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_lstStatePackets.empty())
        return;
    // A result other than 0 leaves the structure at the front for the next call to try again.
    // After success only the pointer is dropped; the node must not delete or use the structure any
    // more.
    if (TrySend(m_lstStatePackets.front(), m_pOutState) == 0)
        m_lstStatePackets.pop_front();
}

// Deletes only structures that were never sent, as the sent ones have already left the list. It
// takes the lock itself, so the caller must not hold it.
void TNodeDiagram::ClearStatePackets()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (CStructure* state : m_lstStatePackets)
        delete state;
    m_lstStatePackets.clear();
}

// ---------------------------------------------------------------- profile

int TNodeDiagram::Serialize(PLCore::CXmlNode element, const char* name)
{
    if (DiagramKitArea)
        DiagramKitArea->Serialize(element, nullptr);
    else if (m_headless)
        m_headless->Serialize(element, nullptr);
    // The area or the model is saved whatever the name is. The panel states are added only for no
    // name or "params", and only in roll-panel mode.
    if ((name && std::string(name) != "params") || !m_bPanels)
        return 0;
    auto* scroller = dynamic_cast<TOrbPageScroller*>(TW.data());
    for (const QPointer<TOrbRollPanel>& panel : m_vRollPanels) {
        if (!panel)
            continue;
        PLCore::CXmlNode page = PLCore::AddElement(element, "page");
        PLCore::AddAttribute(page, "caption", panel->GetCaption());
        PLCore::AddAttribute(page, "collapsed", panel->Collapsed() ? "true" : "false");
        // isHidden tells whether the panel itself was hidden. isVisible would also be false when
        // just a parent window is hidden, and the panel would then be saved as invisible.
        PLCore::AddAttribute(page, "visible", panel->isHidden() ? "false" : "true");
        // Without a scroller the index is -1 and "order" is left out; Deserialize then falls back
        // to the order of the elements.
        const int index = scroller ? scroller->GetRollPanelIndex(panel) : -1;
        if (index >= 0)
            PLCore::AddAttribute(page, "order", scroller->GetRollPanelOrderIndex(index));
    }
    return 0;
}

int TNodeDiagram::Deserialize(PLCore::CXmlNode element, const char* name)
{
    // Stays 0 if the area or the model throws, since the assignment is then never reached. The
    // exception is shown, and the roll panels are still restored below.
    int result = 0;
    auto report = [](const char* format, const char* details) {
        FlowCore::ShowErrorMessage(NodeKit::Tr(format).c_str(), details, "", "");
    };
    try {
        // The area's widgets let go of their diagrams while the layout is rebuilt.
        if (DiagramKitArea)
            result = DiagramKitArea->Deserialize(element, nullptr);
        else if (m_headless)
            result = m_headless->Deserialize(element, nullptr);
    } catch (const std::exception& error) {
        report("Возникло исключение при десериализации DiagramKitArea", error.what());
    } catch (...) {
        report("Возникло исключение при десериализации DiagramKitArea", nullptr);
    }
    if (!element || (name && std::string(name) != "params") || !m_bPanels)
        return result;
    auto* scroller = dynamic_cast<TOrbPageScroller*>(TW.data());
    int n = 0;
    for (const PLCore::CXmlNode& page : element.ChildElements("page")) {
        const NodeKit::CSettings attributes(page);
        const std::string caption = NodeKit::Tr(attributes.Text("caption", "").c_str());
        // There is no break after a match, so each panel with this caption gets the settings. A
        // "page" element that matches no panel changes nothing.
        for (const QPointer<TOrbRollPanel>& panel : m_vRollPanels) {
            // The try block is inside the loop over the panels, so a failure on one is shown and
            // the rest are still restored.
            try {
                if (!panel || panel->GetCaption() != caption)
                    continue;
                panel->setVisible(attributes.Bool("visible", true));
                panel->SetCollapsed(attributes.Bool("collapsed", true));
                if (scroller) {
                    // Without an "order" attribute the element's own place counts from 1: the
                    // third "page" element gives 3. The counter n also advances for elements that
                    // match no panel.
                    const int order = TruncInt(attributes.Double("order", n + 1));
                    const int idx = scroller->GetRollPanelIndex(panel);
                    if (idx >= 0 && scroller->GetRollPanelOrderIndex(idx) != order)
                        scroller->SetRollPanelOrderIndex(idx, order);
                }
            } catch (const std::exception& error) {
                report("Возникло исключение при десериализации NodeDiagram", error.what());
            } catch (...) {
                report("Возникло исключение при десериализации NodeDiagram", nullptr);
            }
        }
        ++n;
    }
    // The panels are arranged once, after all visibility, collapse and order changes have been
    // made.
    if (scroller)
        scroller->ArrangePanels();
    return result;
}

} // namespace

PL_EXPORT_NODE(TNodeDiagram)
