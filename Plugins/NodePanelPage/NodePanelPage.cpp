// The panel page node: the control-panel area of the main window. A dockable tool window holds
// the page scroller "ToolWinPageScroller"; each "page" of the node is a roll panel of that
// scroller with a named dock in it, into which other nodes put their own tool windows (they
// find the dock by its name). The panels' visibility, collapsed state and order are kept in the
// user's profile.
//
// Ownership: the scroller is shared by every panel-page node of the main window; the first one
// makes it, the others find it by name. Each user leaves it at its Finalize, taking its own
// panels and docks with it; the last user to leave destroys it (or, when panels of other kinds
// of node are still in it, hands it to the main window hidden). A tool window of another node
// docked in a page belongs to that node: Finalize moves it out, hidden, to the main window
// before it destroys the dock.
//
// Threads: everything runs on the user-interface thread.
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <string>
#include <vector>

#include "FlowCore/Environment.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCore/Plugin.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanComponents/OrbAlign.h"
#include "OrbelanComponents/OrbRollPanel.h"

namespace {

constexpr const char* kScrollerName = "ToolWinPageScroller";
// The number of panel-page nodes that use a scroller, kept on the scroller itself.
constexpr const char* kUsersProperty = "PanelPageUsers";

using OrbComp::TOrbPageScroller;
using OrbComp::TOrbRollPanel;

int Users(const QObject* scroller)
{
    return scroller->property(kUsersProperty).toInt();
}

class TNodePanelPage : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodePanelPage)
public:
    ~TNodePanelPage() override { Release(); }

    void Process() override {}

protected:
    int Register(PLCore::CXmlNode) override { return 0; }
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override
    {
        Release();
        return 0;
    }
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;

private:
    void Resize(QObject* sender);
    void DockResize(QObject* sender);
    // Gives the tool windows docked in `dock` its width.
    void FitWindows(FlowGui::TTBXDock* dock);
    void DockChanged(QObject*) {}
    void Release();
    void LeaveScroller();

    QPointer<QWidget> ToolWin;
    QPointer<TOrbPageScroller> PageScroller;
    std::vector<QPointer<FlowGui::TTBXDock>> Docks;
    std::vector<QPointer<TOrbRollPanel>> RollPanels;
    QPointer<QWidget> m_mainWindow;
    bool m_resizing = false;
};

int TNodePanelPage::Initialize(PLCore::CXmlNode parameters)
{
    Release();
    // 1.
    const NodeKit::CSettings settings(parameters);
    const int row = settings.Int("row", 0);
    const std::string dock = settings.Text("dock", "DockRight");
    const std::string hotkey = settings.Text("hotkey", "");
    const int width = static_cast<int>(settings.Double("width", 264));
    const int height = static_cast<int>(settings.Double("height", 400));
    const bool listed = settings.Bool("reg_menu", false);
    const bool canFloat = settings.Bool("canfloat", true);
    const bool single = settings.Bool("singlepanels", false);

    // The area needs the main window of a GUI program; command-line hosts have none.
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    QWidget* parent = environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
    if (!QApplication::instance() || !parent)
        return 0;
    m_mainWindow = parent;

    // 2.
    FlowCore::TWinControl* handle = nullptr;
    FlowCore::ExCreateToolWindow(handle, FlowGui::AsWinControl(parent),
                                 SubstituteTags(Name().c_str()).c_str(),
                                 SubstituteTags(dock.c_str()).c_str(),
                                 NodeKit::Tr("Область панелей управления").c_str(), row, listed,
                                 hotkey.empty() ? nullptr : hotkey.c_str());
    ToolWin = FlowGui::AsQt(handle);

    // 3.
    auto* window = dynamic_cast<FlowGui::TTBXToolWindow*>(ToolWin.data());
    if (window) {
        window->SetMinClientWidth(width);
        window->SetMaxClientWidth(width);
        window->SetClientAreaWidth(width);
        window->SetClientAreaHeight(height);
        window->SetDragHandleStyle(canFloat ? FlowGui::TTBDragHandleStyle::dhSingle
                                            : FlowGui::TTBDragHandleStyle::dhNone);
        window->SetDockMode(canFloat ? FlowGui::TTBDockMode::dmCanFloat
                                     : FlowGui::TTBDockMode::dmCannotFloatOrChangeDocks);
        window->SetStretch(true);   // the whole length of its dock
        window->SetDockableTo(FlowGui::TTBDockPosition::dpTop, false);
        window->SetDockableTo(FlowGui::TTBDockPosition::dpBottom, false);
        FlowGui::TWOnDockChanged(window, [this](QObject* sender) { DockChanged(sender); });
    }

    // 4.
    PageScroller = dynamic_cast<TOrbPageScroller*>(
        FlowGui::FindWinControl(parent, QString::fromLatin1(kScrollerName)));
    if (!PageScroller) {
        auto* scroller = new TOrbPageScroller(parent);
        if (window) {
            scroller->setParent(window->Client());
            OrbComp::SetAlign(scroller, OrbComp::TAlign::alClient);
            scroller->show();
        } else {
            scroller->hide();
        }
        scroller->setObjectName(QString::fromLatin1(kScrollerName));
        PageScroller = scroller;
    }
    PageScroller->setProperty(kUsersProperty, Users(PageScroller) + 1);

    // 5.
    int index = 0;
    for (const PLCore::CXmlNode& page :
         parameters ? parameters.ChildElements("page") : std::vector<PLCore::CXmlNode>()) {
        const NodeKit::CSettings attributes(page);
        TOrbRollPanel* panel =
            PageScroller->AddRollPanel(static_cast<int>(attributes.Double("order", 11 + index)));
        panel->SetHeaderCaption(NodeKit::Tr(attributes.Text("caption", "Параметры").c_str()));
        panel->SetSingle(single);
        if (attributes.Bool("reg_menu", true)) {
            const int tag = panel->property("tag").toInt();
            panel->setProperty("tag", attributes.Bool("visible", true) ? (tag | 1) : (tag & ~1));
            FlowGui::RegisterTool(panel, nullptr);
        }
        RollPanels.emplace_back(panel);

        auto* pageDock = new FlowGui::TTBXDock(parent, FlowGui::TTBDockPosition::dpTop);
        panel->Body()->layout()->addWidget(pageDock);
        pageDock->show();
        pageDock->setObjectName(
            QString::fromStdString(SubstituteTags(attributes.Text("name", "").c_str())));
        FlowGui::WatchResize(pageDock, [this](QObject* sender) { DockResize(sender); });
        Docks.emplace_back(pageDock);
        ++index;
    }

    // 6.
    FlowGui::TWOnResize(ToolWin, [this](QObject* sender) { Resize(sender); });
    return 0;
}

void TNodePanelPage::Resize(QObject*)
{
    for (const QPointer<FlowGui::TTBXDock>& dock : Docks)
        FitWindows(dock);
}

void TNodePanelPage::FitWindows(FlowGui::TTBXDock* dock)
{
    if (!dock || m_resizing)
        return;
    m_resizing = true;
    for (FlowGui::TTBCustomDockableWindow* docked : dock->Windows())
        if (auto* tool = dynamic_cast<FlowGui::TTBXToolWindow*>(docked))
            if (tool->width() != dock->width())
                tool->SetWindowWidth(dock->width());
    m_resizing = false;
}

void TNodePanelPage::DockResize(QObject* sender)
{
    for (std::size_t i = 0; i < Docks.size(); ++i) {
        FlowGui::TTBXDock* dock = Docks[i];
        if (!dock || dock != sender)
            continue;
        TOrbRollPanel* panel = i < RollPanels.size() ? RollPanels[i].data() : nullptr;
        const std::vector<FlowGui::TTBCustomDockableWindow*> windows = dock->Windows();
        if (!dock->parentWidget() || !panel || windows.empty() || !windows.back() ||
            panel->Collapsed())
            return;
        // The windows take the page's width; the page grows with them (the dock's size hint
        // is the height of its rows).
        FitWindows(dock);
        dock->updateGeometry();
        return;
    }
}

int TNodePanelPage::Deserialize(PLCore::CXmlNode element, const char* name)
{
    if (name && *name && std::string(name) != "params")
        return 0;
    if (!element)
        return 0;
    std::size_t i = 0;
    for (const PLCore::CXmlNode& page : element.ChildElements("page")) {
        if (i >= RollPanels.size())
            break;
        TOrbRollPanel* panel = RollPanels[i];
        if (!panel) {
            ++i;
            continue;
        }
        const NodeKit::CSettings attributes(page);
        panel->setVisible(attributes.Bool("visible", true));
        panel->SetCollapsed(attributes.Bool("collapsed", true));
        if (PageScroller) {
            const int order = static_cast<int>(attributes.Double("order", 11 + static_cast<double>(i)));
            const int index = PageScroller->GetRollPanelIndex(panel);
            if (index >= 0 && PageScroller->GetRollPanelOrderIndex(index) != order)
                PageScroller->SetRollPanelOrderIndex(index, order);
        }
        ++i;
    }
    return 0;
}

int TNodePanelPage::Serialize(PLCore::CXmlNode element, const char* name)
{
    if (name && *name && std::string(name) != "params")
        return 0;
    if (!element)
        return 0;
    for (const QPointer<TOrbRollPanel>& panel : RollPanels) {
        PLCore::CXmlNode page = element.AppendElement("page");
        if (!panel)
            continue;
        page.SetAttribute("collapsed", panel->Collapsed() ? "true" : "false");
        page.SetAttribute("visible", panel->isHidden() ? "false" : "true");
        if (PageScroller) {
            const int index = PageScroller->GetRollPanelIndex(panel);
            if (index >= 0)
                page.SetAttribute("order", std::to_string(PageScroller->GetRollPanelOrderIndex(index)));
        }
    }
    return 0;
}

void TNodePanelPage::Release()
{
    for (const QPointer<TOrbRollPanel>& panel : RollPanels)
        if (panel)
            FlowGui::UnregisterTool(panel);
    // Windows of other nodes docked in a page leave it before the dock goes.
    for (auto it = Docks.rbegin(); it != Docks.rend(); ++it) {
        FlowGui::TTBXDock* dock = *it;
        if (!dock)
            continue;
        for (FlowGui::TTBCustomDockableWindow* docked : dock->Windows())
            docked->setParent(m_mainWindow);   // hidden by the move, its own state kept
        delete dock;
    }
    Docks.clear();
    for (const QPointer<TOrbRollPanel>& panel : RollPanels)
        delete panel.data();
    RollPanels.clear();
    LeaveScroller();
    if (ToolWin)
        FlowGui::DestroyToolWindow(ToolWin);
    ToolWin = nullptr;
    m_mainWindow = nullptr;
}

void TNodePanelPage::LeaveScroller()
{
    TOrbPageScroller* scroller = PageScroller;
    PageScroller = nullptr;
    if (!scroller)
        return;
    const int users = Users(scroller) - 1;
    scroller->setProperty(kUsersProperty, users);
    const bool inOwnWindow = ToolWin && ToolWin->isAncestorOf(scroller);
    if (users <= 0 && scroller->GetRollPanelCount() == 0) {
        delete scroller;
        return;
    }
    // Still in use: it must not go with this node's tool window.
    if (inOwnWindow && m_mainWindow)
        scroller->setParent(m_mainWindow);
}

} // namespace

PL_EXPORT_NODE(TNodePanelPage)
