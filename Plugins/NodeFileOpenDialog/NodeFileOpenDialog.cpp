// The file-open node: one item of the main menu. Chosen, it either shows an open dialog and
// sends the chosen file name on "filename", or (without a filter) sends one of two strings,
// optionally toggling the item's check mark so that the item works as a menu check box. A file
// name given in the scheme is sent once at the start. "caption" renames or moves the item,
// "active" activates or deactivates the node on its window.
//
// The item belongs to a property tool window without controls (CFileOpenPropertyToolWindow);
// nodes of one group share that window and its item. Without a main window (command-line hosts)
// there is no item, but the start-up file name is still sent.
//
// Threads: Initialize, Finalize, the item's action and the input handlers run on the
// user-interface thread, Process on the processor thread. What waits to be sent (the pending
// slot and the start-up flag) is guarded by m_sendMutex; a newer choice replaces one that still
// waits for room in the output's queue.
#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <mutex>
#include <optional>
#include <string>

#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/PropertyToolWindow.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "NodeKit/NodeKit.h"
#include "Platform/Dialogs.h"

namespace {

constexpr const char* kUnit = "NodeFileOpenDialog";

// The window that owns the node's menu item; it has no controls.
class CFileOpenPropertyToolWindow : public FlowGui::CPropertyToolWindow {
public:
    QPointer<FlowGui::TTBCustomItem> StartItemMenu;

    void SetControlValue(int, double, bool, QObject*) override {}
    // The item is usable while exactly one controller is active and every active one that is a
    // file-open node has its output wired.
    void SetAllControlsEnabled(bool enable) override;
};

class TNodeFileOpenDialog : public FlowCore::CBasePlugin, public FlowGui::CToolWinController {
    PL_NODE_CLASS(TNodeFileOpenDialog)
public:
    ~TNodeFileOpenDialog() override { ReleaseWindow(); }

    void Process() override;

    // Controller operations.
    double GetControlValue(int) override { return 0.0; }
    void SetControlIncrement(int, double) override {}
    double GetControlIncrement(int) override { return -1.0; }
    bool GetControlPercent(int) override { return false; }
    void SetControlPercent(int, bool) override {}
    std::string GetGroupText() override { return GroupText; }
    std::string GetStatusString() override { return {}; }
    void Validate(QObject* sender) override { ShowDialog(sender); }

    // The item's action.
    void ShowDialog(QObject* sender);
    bool FileNameLinked() const { return m_fileNameLinked; }

protected:
    int Register(PLCore::CXmlNode) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void CreateWindow(const NodeKit::CSettings& settings, const std::string& menuItem);
    void ReleaseWindow();
    // Puts `text` into the pending slot (replacing what waits there) and offers it.
    void Send(const std::string& text);
    void ReportNoOutput(const char* function);

    void OnChangeCaption(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&);
    void ActivateEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool&);

    // Settings (written by Initialize only).
    std::string InitialDir;
    std::string FileName;
    std::string Filter;
    std::string Type;
    std::string Value1 = "false";
    std::string Value2 = "true";
    std::string GroupText;
    bool Inactive = true;
    bool m_fileNameLinked = false;
    FlowCore::IOutLinkPoint* m_output = nullptr;

    // User-interface thread only.
    CFileOpenPropertyToolWindow* ToolWindow = nullptr;
    QWidget* m_parent = nullptr;
    QPointer<FlowGui::TTBCustomItem> m_separator;

    std::mutex m_sendMutex;
    bool SendFileName = false;              // the start-up name is still to be sent
    NodeKit::CPendingSlot m_pending;        // the latest choice until the queue takes it
};

void CFileOpenPropertyToolWindow::SetAllControlsEnabled(bool enable)
{
    for (int i = 0; enable && i < FlowGui::GetControllerCount(this); ++i) {
        auto* node = dynamic_cast<TNodeFileOpenDialog*>(FlowGui::IsActiveController(this, i));
        if (node && !node->FileNameLinked())
            enable = false;
    }
    CPropertyToolWindow::SetAllControlsEnabled(enable);
}

int TNodeFileOpenDialog::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    RegisterOutLinkPoint("filename", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("caption", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("active", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    return 0;
}

int TNodeFileOpenDialog::Initialize(PLCore::CXmlNode parameters)
{
    ReleaseWindow();
    {
        std::lock_guard lock(m_sendMutex);
        SendFileName = false;
        m_pending.Clear();
    }

    // 1. Handlers, both on the user-interface thread.
    FlowCore::IInLinkPoint* caption = GetInLinkPoint("caption");
    if (caption)
        caption->SetEvent(
            FlowCore::BindInPacketEvent(this, &TNodeFileOpenDialog::OnChangeCaption), true);
    else
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::Initialize"),
                               "( lp = GetInLinkPoint(\"caption\"))!=NULL", Name());
    FlowCore::IInLinkPoint* active = GetInLinkPoint("active");
    if (active)
        active->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeFileOpenDialog::ActivateEvent),
                         true);
    else
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::Initialize"),
                               "( lp = GetInLinkPoint(\"active\"))!=NULL", Name());
    Inactive = !active || !active->IsLinked();

    // 2. Settings.
    const NodeKit::CSettings settings(parameters);
    auto translated = [](const std::string& text) {
        return text.empty() ? text : NodeKit::Tr(text.c_str());
    };
    const std::string menuItem = translated(settings.Text("menuitem", ""));
    if (menuItem.empty())
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::Initialize"),
                               "MenuItem != \"\"", Name());
    InitialDir = FlowCore::FormatPath(settings.Text("initialdir", ""));
    FileName = FlowCore::FormatPath(settings.Text("filename", ""));
    Filter = translated(settings.Text("filter", ""));
    Type = settings.Text("type", "");
    Value1 = settings.Text("value1", "false");
    Value2 = settings.Text("value2", "true");
    GroupText = settings.Text("group", "");
    if (GroupText.empty()) {
        GroupText = Name();
        const std::size_t dot = GroupText.find('.');
        if (!Inactive && dot != std::string::npos)
            GroupText = GroupText.substr(dot + 1);
    }

    // 5. The output.
    m_output = GetOutLinkPoint("filename");
    if (!m_output)
        ReportNoOutput("TNodeFileOpenDialog::Initialize");
    m_fileNameLinked = m_output && m_output->IsLinked();

    // 3. - 6. The item needs the main window of a GUI program.
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    m_parent = environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
    if (QApplication::instance() && m_parent && !menuItem.empty())
        CreateWindow(settings, menuItem);

    // 7.
    std::lock_guard lock(m_sendMutex);
    SendFileName = !FileName.empty();
    return 0;
}

void TNodeFileOpenDialog::CreateWindow(const NodeKit::CSettings& settings,
                                       const std::string& menuItem)
{
    if (FlowGui::IsRegistered(this)) {
        FlowGui::RegisterController(this, nullptr);
        ToolWindow = dynamic_cast<CFileOpenPropertyToolWindow*>(FlowGui::GetPropToolWin(this));
    } else {
        auto* window = new CFileOpenPropertyToolWindow;
        QString path = QString::fromStdString(menuItem);
        if (!path.contains(QLatin1Char('\\')))
            path = QString::fromStdString(NodeKit::Tr("Параметры\\")) + path;
        // The separator goes into the item's submenu (the path up to its last "\\").
        if (settings.Bool("menusep", false))
            FlowGui::CreateMenuItem(m_parent, path.left(path.lastIndexOf(QLatin1Char('\\')) + 1),
                                    true);
        window->SetMenuItem(0, m_parent, path, nullptr);
        window->StartItemMenu = window->GetMenuItem(0);
        if (FlowGui::TTBCustomItem* item = window->StartItemMenu) {
            // The separator made above stands right before the item.
            if (FlowGui::TTBCustomItem* menu = item->Parent(); menu && settings.Bool("menusep", false)) {
                const int at = menu->IndexOf(item);
                if (at > 0 && menu->Item(at - 1)->IsSeparator())
                    m_separator = menu->Item(at - 1);
            }
            const std::string hotkey = settings.Text("hotkey", "");
            item->SetShortCut(hotkey.empty() ? QKeySequence()
                                             : QKeySequence(QString::fromStdString(hotkey),
                                                            QKeySequence::PortableText));
            if (settings.Bool("sortmenu", false) && item->Parent())
                FlowGui::SortMenuByName(item->Parent());
        }
        FlowGui::RegisterController(this, window);
        ToolWindow = window;
    }
    if (!ToolWindow) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::Initialize"),
                               "ToolWindow", Name());
        ReleaseWindow();
        return;
    }
    if (!ToolWindow->StartItemMenu)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::Initialize"),
                               "ToolWindow->StartItemMenu", Name());
    if (!m_fileNameLinked && ToolWindow->StartItemMenu)
        ToolWindow->StartItemMenu->SetEnabled(false);
    FlowGui::ActivateController(this, Inactive);
}

void TNodeFileOpenDialog::ReleaseWindow()
{
    if (m_separator)
        FlowGui::DestroyMenuItem(m_separator.data());
    m_separator = nullptr;
    if (!FlowGui::IsRegistered(this) || !ToolWindow) {
        ToolWindow = nullptr;
        return;
    }
    ToolWindow = nullptr;
    delete FlowGui::UnRegisterController(this);
}

int TNodeFileOpenDialog::Finalize()
{
    ReleaseWindow();
    std::lock_guard lock(m_sendMutex);
    SendFileName = false;
    m_pending.Clear();
    return 0;
}

void TNodeFileOpenDialog::ReportNoOutput(const char* function)
{
    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function),
                           "(outLP = GetOutLinkPoint(\"filename\"))!=NULL", Name());
}

void TNodeFileOpenDialog::Process()
{
    std::lock_guard lock(m_sendMutex);
    if (SendFileName) {
        SendFileName = false;
        if (!m_output)
            ReportNoOutput("TNodeFileOpenDialog::Process");
        // A choice of the user that waits already is newer than the start-up name.
        else if (m_fileNameLinked && m_pending.Empty())
            m_pending.Put(new FlowCore::CStringPacket(FileName.c_str()));
    }
    if (m_output)
        m_pending.Offer(*this, m_output);
}

void TNodeFileOpenDialog::Send(const std::string& text)
{
    std::lock_guard lock(m_sendMutex);
    m_pending.Clear();
    m_pending.Put(new FlowCore::CStringPacket(text.c_str()));
    m_pending.Offer(*this, m_output);
}

void TNodeFileOpenDialog::ShowDialog(QObject*)
{
    FlowGui::TTBCustomItem* item = ToolWindow ? ToolWindow->StartItemMenu.data() : nullptr;
    if (!item)
        return;
    if (Type == "checkbox")
        item->SetChecked(!item->Checked());
    if (!m_output) {
        ReportNoOutput("TNodeFileOpenDialog::ShowDialog");
        return;
    }
    if (Filter.empty()) {
        if (m_output->IsLinked())
            Send(item->Checked() ? Value2 : Value1);
        return;
    }
    Platform::FileDialogRequest request;
    request.owner = m_parent;
    request.initialDir = InitialDir;
    request.filter = Filter;
    const std::optional<std::string> chosen = Platform::Dialogs::chooseFile(request);
    if (chosen && m_output->IsLinked())
        Send(*chosen);
}

void TNodeFileOpenDialog::OnChangeCaption(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet,
                                          bool&)
{
    auto* pSP = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!pSP) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::OnChangeCaption"),
                               "pSP!=NULL", Name());
        return;
    }
    FlowGui::TTBCustomItem* item = ToolWindow ? ToolWindow->StartItemMenu.data() : nullptr;
    if (!item)
        return;
    const QString text = QString::fromUtf8(pSP->GetString());
    if (text.contains(QLatin1Char('\\')))
        FlowGui::SetMenuPath(m_parent, item, text);
    else
        item->SetCaption(text);
}

void TNodeFileOpenDialog::ActivateEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet,
                                        bool&)
{
    auto* pkt = dynamic_cast<FlowCore::CDoublePacket*>(packet);
    if (!pkt) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeFileOpenDialog::ActivateEvent"),
                               "(pkt = dynamic_cast<CDoublePacket*>(Packet))!=NULL", Name());
        return;
    }
    if (ToolWindow)
        FlowGui::ActivateController(this, pkt->GetValue() != 0);
}

} // namespace

PL_EXPORT_NODE(TNodeFileOpenDialog)
