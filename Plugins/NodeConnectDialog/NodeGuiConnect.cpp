// The connection dialog node: the user (or the command line) chooses an instrument address in
// the connection dialog; the node turns it into a VISA resource address for the VISA node,
// watches the device traffic to tell when the instrument's start-up exchange is over, and puts
// connect and disconnect items into the main menu.
//
// Threads: Initialize, Finalize, the handlers of "message" and "connect", the dialog's window
// procedure and its actions run on the user-interface thread; Process runs on the processor
// thread and reaches the dialog only by posting to the user-interface thread. The flags and the
// start tick are atomics; the address text and the two pending packets are guarded by
// m_sendMutex.
#include <QAction>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FormConnect.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/UiDispatcher.h"

namespace {

using GuiConnect::TFormConnect;

constexpr const char* kUnit = "NodeGuiConnect";
constexpr int kStartupTimer = 1;
// The instrument counts as ready once no start-up command has passed for this long; see Process
// and PostTimerRestart.
constexpr int kStartupMilliseconds = 700;

// The replacement of every "%0" in `text` by `value`.
std::string ReplacePlaceholder(std::string text, const std::string& value)
{
    // The search resumes behind the inserted value, so a value that itself contains "%0" is not
    // expanded again and the loop ends.
    for (std::size_t at = text.find("%0"); at != std::string::npos;
         at = text.find("%0", at + value.size()))
        text.replace(at, 2, value);
    return text;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The process's argument vector from the first argument on.
std::vector<std::string> ProgramArguments()
{
    // Arguments in this file are separated by zero bytes, so an empty argument shows as two zero
    // bytes in a row and is kept as an empty string. If the file cannot be opened, the text is
    // empty and so is the result.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

// A steady millisecond tick that is never 0 (0 means "no start tick").
std::uint32_t TickCount()
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeping 32 bits makes the tick wrap after about 49.7 days; unsigned subtraction of two ticks
    // still gives the right elapsed time across one wrap.
    const auto tick = static_cast<std::uint32_t>(now.count());
    return tick ? tick : 1u;
}

// The parameter id of an OB_GET frame: its first body word.
std::uint16_t ParameterID(const FlowCore::CDevCommand& command)
{
    // Too short a body gives 0xFFFF. Otherwise the low byte comes first: bytes 0x34, 0x12 give
    // 0x1234.
    if (command.BodyBytes() < 2)
        return 0xFFFF;
    const std::uint8_t* body = command.Body();
    return static_cast<std::uint16_t>(body[0] | (body[1] << 8));
}

class TNodeGuiConnect : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeGuiConnect)
public:
    // The dialog's callbacks capture this node, so the dialog must go before the node's members
    // do.
    ~TNodeGuiConnect() override { DestroyForm(); }

    void Process() override;

protected:
    int Register(PLCore::CXmlNode) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void ReadSettings(PLCore::CXmlNode parameters);
    void ScanCommandLine();
    void CreateForm();
    void DestroyForm();
    void CreateMenuItems();

    // The dialog's callbacks and window procedure (user-interface thread).
    void Connect(const std::string& text);
    void OnClose();
    void WindowProc(int message);
    void ActionConnectExecute();
    void ActionDisconnectExecute();
    // Ends a connection on the user's side: flags, start tick and start-up timer.
    void ResetConnection();

    // Input handlers (user-interface thread).
    void OnMessage(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool& taken);
    void OnConnect(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool& taken);

    // Puts the address built from `text` and the text itself into the outputs' pending slots
    // (replacing what waits there) and offers both: the result of the last hand-over made.
    int SendAddress(const std::string& text);
    // Offers the pending packets; m_sendMutex held.
    int OfferPending();
    std::string ResourceAddress(const std::string& text) const;

    // Hands `message` to the dialog's window procedure on the user-interface thread; false when
    // the user-interface loop takes no more work.
    bool PostToForm(int message);
    // Restarts the start-up timer on the user-interface thread.
    void PostTimerRestart();
    void ReportPostFailure(const char* function, const char* messageName);

    FlowCore::IOutLinkPoint* m_outAddress = nullptr;
    FlowCore::IOutLinkPoint* m_outDispAddress = nullptr;
    FlowCore::IInLinkPoint* m_inMessage = nullptr;
    FlowCore::IInLinkPoint* m_inCommand = nullptr;
    FlowCore::IInLinkPoint* m_inConnect = nullptr;

    // Settings (written by Initialize only).
    std::string m_deviceType = "k4t";
    std::string m_searchName = " ";
    std::string m_schemeName;
    int m_schemeIcon = 0;
    std::string m_interface = "TCP";
    bool m_saproc = false;
    std::string m_caption;

    // Set when an empty text arrives on "message", cleared by ResetConnection and at the start of
    // a run. Together with m_initialized it gives three states: no connection, connected with the
    // start-up exchange running, and ready.
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_firstStep{true};
    std::atomic<bool> m_automation{false};
    // True from the moment the command line gave an address until the connection succeeds;
    // meanwhile an error brings the dialog up.
    std::atomic<bool> m_commandLineConnect{false};
    std::atomic<bool> m_connectWired{false};
    // Tick of the first start-up command after connecting, 0 while none has been seen.
    std::atomic<std::uint32_t> m_startTick{0};

    std::mutex m_sendMutex;
    // The address text last asked for through the dialog or the command line; the empty address
    // sent to disconnect does not overwrite it.
    std::string m_addressText;
    NodeKit::CPendingSlot m_pendingAddress;
    NodeKit::CPendingSlot m_pendingDispAddress;

    // The dialog lives on the user-interface thread; m_hasForm tells the processor thread
    // whether there is one to post to.
    QPointer<TFormConnect> m_form;
    std::atomic<bool> m_hasForm{false};
    TFormConnect::TWindowProc m_oldWindowProc;
    // Posted work runs only while this run's token lives.
    std::shared_ptr<int> m_alive;
    std::vector<QPointer<FlowGui::TTBCustomItem>> m_menuItems;
};

int TNodeGuiConnect::Register(PLCore::CXmlNode)
{
    using namespace FlowCore;
    RegisterOutLinkPoint("address", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterOutLinkPoint("disp_address", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("message", NodeKit::ClassesOf<CStringPacket>(), lptData);
    RegisterInLinkPoint("command", NodeKit::ClassesOf<CDevCommand, CStringPacket>(), lptData);
    RegisterInLinkPoint("connect", NodeKit::ClassesOf<CDoublePacket>(), lptData);
    RegisterInLinkPoint("desc_param", NodeKit::ClassesOf<CStringPacket>(), lptData);
    return 0;
}

// Puts the node into the state of a fresh run. The settings come before the command line, whose
// scan needs the scheme name, and before the dialog, which is built from them. With "connect"
// wired, the dialog is left to OnConnect and the command line is not scanned.
int TNodeGuiConnect::Initialize(PLCore::CXmlNode parameters)
{
    m_connected = false;
    m_initialized = false;
    m_firstStep = true;
    m_saproc = false;
    m_automation = false;
    m_commandLineConnect = false;
    m_startTick = 0;
    DestroyForm();
    m_interface = "TCP";
    m_schemeName.clear();
    {
        std::lock_guard lock(m_sendMutex);
        m_addressText.clear();
        m_pendingAddress.Clear();
        m_pendingDispAddress.Clear();
    }
    // Replacing the token expires the weak pointers held by work posted in an earlier run, which
    // then does nothing when it runs.
    m_alive = std::make_shared<int>(0);

    m_outAddress = GetOutLinkPoint("address");
    m_outDispAddress = GetOutLinkPoint("disp_address");
    m_inMessage = GetInLinkPoint("message");
    if (m_inMessage)
        m_inMessage->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeGuiConnect::OnMessage), true);
    else
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::Initialize"), "lp!=NULL");
    m_inCommand = GetInLinkPoint("command");
    if (!m_inCommand)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::Initialize"), "cmd_i!=NULL");
    m_inConnect = GetInLinkPoint("connect");
    if (m_inConnect)
        m_inConnect->SetEvent(FlowCore::BindInPacketEvent(this, &TNodeGuiConnect::OnConnect), true);

    ReadSettings(parameters);

    m_connectWired = m_inConnect && m_inConnect->IsLinked();
    if (m_connectWired)
        return 0;   // the dialog comes with the first connect request; no menu items

    ScanCommandLine();
    CreateForm();
    m_form->AllowAutoConnect(!m_automation);
    if (!m_automation && !m_commandLineConnect)
        m_form->AutoConnect();
    if (m_commandLineConnect) {
        // Copied out under the lock and used after its release: the dialog's Connect calls back
        // into this node's Connect, which locks the same non-recursive mutex.
        std::string argument;
        {
            std::lock_guard lock(m_sendMutex);
            argument = m_addressText;
        }
        m_form->Connect(argument);
    }
    CreateMenuItems();
    return 0;
}

void TNodeGuiConnect::ReadSettings(PLCore::CXmlNode parameters)
{
    const NodeKit::CSettings settings(parameters);
    m_deviceType = settings.Text("devicetype", "k4t");
    m_searchName = settings.Text("searchname", " ");
    m_caption.clear();
    // Without given settings the interface stays "TCP", the scheme name stays empty and the
    // caption is empty, which makes the dialog use its default title.
    if (!settings.Given())
        return;
    m_schemeName = settings.Text("schemename", "");
    m_schemeIcon = settings.Int("schemeicon", 0);
    m_interface = UpperCase(settings.Text("interface", "tcp"));
    m_saproc = settings.Bool("saproc", false);
    m_caption = NodeKit::Tr(settings.Text("caption", "").c_str());
    if (m_caption.empty())
        m_caption = NodeKit::Tr("Подключение к прибору ") +
                    NodeKit::Tr(settings.Text("name", "К4Т").c_str());
}

// Takes the first argument of the form "/text" as an address: "/lab:5025" gives "lab:5025", while
// "/home/lab" counts as a file name. This needs a scheme name from the settings. An automation
// switch ends the scan, but an address found before it stays in force.
void TNodeGuiConnect::ScanCommandLine()
{
    bool taken = false;
    for (const std::string& argument : ProgramArguments()) {
        if (argument == "/Automation" || argument == "/control") {
            m_automation = true;
            break;
        }
        if (argument == "/default")
            continue;
        // An argument with a further '/' is a file name (an absolute path), as the program
        // reads its own command line, never an address.
        const bool fileName = argument.find('/', 1) != std::string::npos;
        if (!taken && !argument.empty() && argument[0] == '/' && !fileName && !m_schemeName.empty()) {
            taken = true;
            m_commandLineConnect = true;
            std::lock_guard lock(m_sendMutex);
            m_addressText = argument.substr(1);
        }
    }
}

void TNodeGuiConnect::CreateForm()
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    QWidget* owner = environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
    // m_form is a guarded pointer and turns null if the owner deletes the dialog first.
    m_form = new TFormConnect(owner, m_deviceType, m_caption, FlowCore::GetConfigFileName());
    m_form->OnConnectAddress = [this](const std::string& text) { Connect(text); };
    m_form->OnClose = [this] { OnClose(); };
    m_oldWindowProc = m_form->SetWindowProc([this](int message) { WindowProc(message); });
    m_form->SetInterface(m_interface);
    m_form->SetSearchName(m_searchName);
    m_form->SetSchemeName(m_schemeName);
    m_form->SetSchemeIcon(m_schemeIcon);

    QAction* disconnect = m_form->ActionDisconnect();
    disconnect->setEnabled(false);
    QObject::connect(disconnect, &QAction::triggered, m_form, [this] { ActionDisconnectExecute(); });
    QAction* connect = m_form->ActionConnect();
    connect->setText(QString::fromStdString(m_caption));
    connect->setEnabled(true);
    QObject::connect(connect, &QAction::triggered, m_form, [this] { ActionConnectExecute(); });
    // Set last, so that the processor thread posts only after the dialog is complete.
    m_hasForm = true;
}

void TNodeGuiConnect::DestroyForm()
{
    // Cleared first so that the processor thread stops posting; work already posted finds m_form
    // null and does nothing.
    m_hasForm = false;
    if (!m_form)
        return;
    TFormConnect* form = m_form;
    m_form = nullptr;
    // The callbacks capture this node; dropping them keeps the dialog from calling back into it
    // while it is being deleted.
    form->OnClose = nullptr;
    form->OnConnectAddress = nullptr;
    form->SetWindowProc(std::move(m_oldWindowProc));
    m_oldWindowProc = nullptr;
    delete form;
}

void TNodeGuiConnect::CreateMenuItems()
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    QWidget* parent = environment ? FlowGui::AsQt(environment->GetParent()) : nullptr;
    auto bind = [this, parent](const char* path, QAction* action) {
        FlowGui::TTBCustomItem* item =
            FlowGui::CreateMenuItem(parent, QString::fromStdString(NodeKit::Tr(path)), false);
        if (!item)
            return;
        // The item keeps a bare pointer to the dialog's action, so the items must be destroyed
        // before the dialog, as Finalize does.
        item->OnClick = [action](FlowGui::TTBCustomItem*) { action->trigger(); };
        item->SetEnabled(action->isEnabled());
        QObject::connect(action, &QAction::changed, item,
                         [item, action] { item->SetEnabled(action->isEnabled()); });
        m_menuItems.emplace_back(item);
    };
    bind("&Управление\\&Подключение к прибору...", m_form->ActionConnect());
    bind("&Управление\\&Отключиться от прибора", m_form->ActionDisconnect());
    FlowGui::CreateMenuItem(parent, QString::fromStdString(NodeKit::Tr("&Управление\\---")), true);
}

int TNodeGuiConnect::Finalize()
{
    // Removed in reverse order of creation, and before DestroyForm deletes the actions they
    // trigger.
    for (auto it = m_menuItems.rbegin(); it != m_menuItems.rend(); ++it)
        if (*it)
            FlowGui::DestroyMenuItem(it->data());
    m_menuItems.clear();
    DestroyForm();
    m_alive.reset();
    std::lock_guard lock(m_sendMutex);
    m_pendingAddress.Clear();
    m_pendingDispAddress.Clear();
    return 0;
}

void TNodeGuiConnect::Connect(const std::string& text)
{
    {
        // Remembered for OnMessage, which announces it once the connection is made. The lock ends
        // with this block because SendAddress takes it again.
        std::lock_guard lock(m_sendMutex);
        m_addressText = text;
    }
    SendAddress(text);
}

// Expands the short text from the dialog or the command line. With interface "TCP", "lab" gives
// "TCPIP::lab::8888::SOCKET" and "lab:5025" gives "TCPIP::lab::5025::SOCKET"; with "ASRL", "COM3"
// gives "ASRL3::INSTR". With another interface the text itself is used.
std::string TNodeGuiConnect::ResourceAddress(const std::string& text) const
{
    // An empty text is the request to disconnect, and a text with "::" is already a resource
    // address; both go out as they are, without the suffix added below.
    if (text.empty() || text.find("::") != std::string::npos)
        return text;
    std::string host = text;
    std::string port = "8888";
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    std::string address;
    if (m_interface == "TCP") {
        address = "TCPIP::" + host + "::" + port + "::SOCKET";
    } else if (m_interface == "ASRL") {
        address = ReplacePlaceholder("ASRL%0::INSTR", text.size() > 3 ? text.substr(3) : "");
    } else {
        address = text;
    }
    // The device type is read from the dialog, so the suffix is added only while one exists.
    if (m_saproc && m_form && UpperCase(m_form->DeviceType()) == "Y6H")
        address += "::SAPROC";
    return address;
}

// The two outputs get different forms of the same request: "address" the resource address,
// "disp_address" the text as given. An output that is not linked is passed over, and what is not
// handed over now stays pending for Process. Returns -1 if an output point is missing.
int TNodeGuiConnect::SendAddress(const std::string& text)
{
    std::lock_guard lock(m_sendMutex);
    if (!m_outAddress || !m_outDispAddress) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::SendAddress"),
                               "outAddress != NULL && outDispAddr != NULL");
        return -1;
    }
    // A newer address replaces one still waiting for its queue.
    if (m_outAddress->IsLinked()) {
        m_pendingAddress.Clear();
        m_pendingAddress.Put(new FlowCore::CStringPacket(ResourceAddress(text).c_str()));
    }
    if (m_outDispAddress->IsLinked()) {
        m_pendingDispAddress.Clear();
        m_pendingDispAddress.Put(new FlowCore::CStringPacket(text.c_str()));
    }
    return OfferPending();
}

int TNodeGuiConnect::OfferPending()
{
    // Stays 0 when nothing waits. When both slots are offered, the result for "disp_address"
    // overwrites the one for "address".
    int result = 0;
    if (!m_pendingAddress.Empty())
        result = m_pendingAddress.Offer(*this, m_outAddress);
    if (!m_pendingDispAddress.Empty())
        result = m_pendingDispAddress.Offer(*this, m_outDispAddress);
    return result;
}

// One pass requests the dialog if it is the first, looks at no more than one packet from "command"
// and offers the pending addresses again.
void TNodeGuiConnect::Process()
{
    // The exchange clears the flag before the outcome of the post is known, so a failed post is
    // reported but not repeated.
    if (!m_connectWired && m_firstStep.exchange(false) && !m_automation && !m_commandLineConnect &&
        !PostToForm(GuiConnect::kWmShowModal))
        ReportPostFailure("TNodeGuiConnect::Process", "WM_SHOW_MODAL");

    if (m_inCommand) {
        if (FlowCore::CBasePacket* packet = m_inCommand->GetPacketRef()) {
            auto* command = dynamic_cast<FlowCore::CDevCommand*>(packet);
            auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet);
            if (command || text) {
                // A text, a command other than OB_GET, and an OB_GET of P_FILE count as start-up
                // traffic. Other OB_GET requests do not, so they cannot prolong the start-up
                // phase.
                const bool startup =
                    text || command->Command() != FlowCore::OB_GET ||
                    ParameterID(*command) == FlowCore::P_FILE;
                if (m_connected && !m_initialized && startup) {
                    // The exchange succeeds only while the tick is 0, so the first such command
                    // fixes the start, while later ones just restart the timer. With commands at
                    // 0, 300 and 900 ms, the timer runs out at about 1600 ms, and the logged time
                    // includes the last 700 ms of silence.
                    std::uint32_t none = 0;
                    m_startTick.compare_exchange_strong(none, TickCount());
                    PostTimerRestart();
                }
                m_inCommand->ReleasePacket();
            }
        }
    }

    std::lock_guard lock(m_sendMutex);
    OfferPending();
}

bool TNodeGuiConnect::PostToForm(int message)
{
    if (!m_hasForm)
        return true;   // nothing to post to, as a message to no window is dropped
    // The token is captured weakly and tested before m_form, because this node may be finalized or
    // gone by the time the work runs.
    std::weak_ptr<int> alive = m_alive;
    return Platform::UiDispatcher::current().post([this, alive, message] {
        if (alive.lock() && m_form)
            m_form->Perform(message);
    });
}

void TNodeGuiConnect::PostTimerRestart()
{
    std::weak_ptr<int> alive = m_alive;
    Platform::UiDispatcher::current().post([this, alive] {
        // The connection may have ended or become ready between posting and running; a timer
        // started then would signal the end of a start-up that is already over.
        if (!alive.lock() || !m_form || !m_connected || m_initialized)
            return;
        m_form->KillTimer(kStartupTimer);
        m_form->SetTimer(kStartupTimer, kStartupMilliseconds);
    });
}

void TNodeGuiConnect::ReportPostFailure(const char* function, const char* messageName)
{
    const std::string condition = std::string("PostMessage(FormConnect->Handle, ") + messageName +
                                  ", (WPARAM)this, (LPARAM)this)!=0\r\n(" +
                                  PLCore::GetLastErrorMessage() + ")";
    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), condition);
}

void TNodeGuiConnect::WindowProc(int message)
{
    switch (message) {
    case GuiConnect::kWmShowModal:
        // While connected but not yet initialized neither branch applies, so the state line keeps
        // the text it shows.
        if (m_initialized && m_connected)
            m_form->SetState(GuiConnect::csConnected);
        else if (!m_initialized && !m_connected)
            m_form->SetState(GuiConnect::csNotConnected);
        m_form->ShowModal();
        return;
    case GuiConnect::kWmInitialized:
    case GuiConnect::kWmTimer: {
        // The timer repeats, so it is stopped before anything else.
        m_form->KillTimer(kStartupTimer);
        if (!m_connected)
            return;   // a tick left over from a connection that has ended
        const std::uint32_t elapsed = TickCount() - m_startTick.load();
        PLCore::LogEvent(
            ReplacePlaceholder(NodeKit::Tr("Время инициализации %0 мс"), std::to_string(elapsed))
                .c_str(),
            0);
        // Must come before Initialized: that call closes a visible dialog, which leads to OnClose,
        // and there a connected but not initialized state means the user gave up and sends a
        // disconnect.
        m_initialized = true;
        m_form->Initialized();
        return;
    }
    case GuiConnect::kWmConnected:
        m_form->Connected();
        // The dialog's button and the menu item follow the action through its changed signal.
        m_form->ActionDisconnect()->setEnabled(true);
        return;
    default:
        if (m_oldWindowProc)
            m_oldWindowProc(message);
        else
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::WindowProc"),
                                   "OldWindowProc != NULL");
        return;
    }
}

void TNodeGuiConnect::ActionConnectExecute()
{
    if (!PostToForm(GuiConnect::kWmShowModal))
        ReportPostFailure("TNodeGuiConnect::ActionConnectExecute", "WM_SHOW_MODAL");
}

void TNodeGuiConnect::ResetConnection()
{
    m_connected = false;
    m_initialized = false;
    m_startTick = 0;
    // Stopped so that its next tick cannot mark a later connection as ready.
    if (m_form)
        m_form->KillTimer(kStartupTimer);
}

void TNodeGuiConnect::ActionDisconnectExecute()
{
    // A connection still starting up is ended by closing the dialog instead; see OnClose.
    if (!m_connected || !m_initialized)
        return;
    ResetConnection();
    m_form->SetState(GuiConnect::csDisconnected);
    m_form->ActionDisconnect()->setEnabled(false);
    SendAddress("");
    // Called directly, not posted as kWmShowModal: with both flags cleared, that message would
    // replace the text about the user's disconnect by the plain "not connected" one.
    m_form->ShowModal();
}

void TNodeGuiConnect::OnClose()
{
    // Closing the dialog during start-up gives up the connection, and an empty address is sent.
    // With no connection yet, or with the instrument ready, closing just hides the dialog.
    if (m_connected && !m_initialized) {
        SendAddress("");
        ResetConnection();
    }
}

// An empty text on "message" means the connection is made; other text is an error to show. A null
// packet also fails the cast, so it is reported twice before the return.
void TNodeGuiConnect::OnMessage(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                                bool&)
{
    if (!packet)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::OnMessage"), "Packet != NULL");
    if (!subscriber)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::OnMessage"),
                               "Subscriber != NULL");
    auto* text = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!text) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::OnMessage"), "pkt != NULL");
        return;
    }
    const std::string message = text->GetString();
    if (!message.empty()) {
        if (m_form) {
            m_form->Error(message);
            // A connection from the command line starts without an open dialog, so the dialog is
            // brought up to show the error.
            if (m_commandLineConnect)
                m_form->setVisible(true);
        }
        return;
    }
    // A further empty text while connected is ignored, so the address is announced once per
    // connection.
    if (m_connected)
        return;
    std::string address;
    {
        std::lock_guard lock(m_sendMutex);
        address = m_addressText;
    }
    if (FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment())
        environment->GetMessenger()->ProcessMessage("address", address.c_str());
    if (!PostToForm(GuiConnect::kWmConnected))
        ReportPostFailure("TNodeGuiConnect::OnMessage", "WM_CONNECTED");
    m_connected = true;
    // From here on an error no longer opens the dialog by itself.
    m_commandLineConnect = false;
}

// A value of 0 ends the connection; another number, including a negative one, opens the dialog,
// which is created on the first such request and reused afterwards.
void TNodeGuiConnect::OnConnect(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                                bool&)
{
    if (!packet)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::OnConnect"), "Packet != NULL");
    if (!subscriber)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::OnConnect"),
                               "Subscriber != NULL");
    auto* value = dynamic_cast<FlowCore::CDoublePacket*>(packet);
    if (!value) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeGuiConnect::OnConnect"), "pkt != NULL");
        return;
    }
    if (value->GetValue() == 0) {
        // Works without a dialog too, as a 0 may arrive before a request has created one.
        ResetConnection();
        SendAddress("");
        return;
    }
    if (!m_form)
        CreateForm();
    m_form->AllowAutoConnect(false);
    if (!PostToForm(GuiConnect::kWmShowModal))
        ReportPostFailure("TNodeGuiConnect::OnConnect", "WM_SHOW_MODAL");
}

} // namespace

PL_EXPORT_NODE(TNodeGuiConnect)
