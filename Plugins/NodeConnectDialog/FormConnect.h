#pragma once
// The connection dialog of the connection dialog node: the user picks how the instrument is
// reached (network host and port, or a serial port), connects or closes, and sees the state of
// the connection. The node drives it through the calls below and receives the chosen address
// text through the connect callback.
//
// The dialog stands in for a window with a replaceable window procedure: messages given to
// Perform (posted by the node, or the start-up timer's ticks as kWmTimer) go to the installed
// procedure, which passes what it does not handle to DefaultWindowProc.
//
// Controls carry their names as objectName: "FormConnect", "LabelDeviceType", "RadioTCP",
// "RadioASRL", "EditHost", "EditPort", "ComboSerialPort", "LabelState", "ButtonConnect",
// "ButtonDisconnect", "ButtonCancel"; the actions "ActionConnect" and "ActionDisconnect"; the
// start-up timer "StartupTimer".

#include <QDialog>
#include <functional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace GuiConnect {

// Messages of the form's window procedure.
constexpr int kWmUser = 0x0400;
constexpr int kWmTimer = 0x0113;
constexpr int kWmShowModal = kWmUser + 557;
constexpr int kWmConnected = kWmUser + 558;
constexpr int kWmInitialized = kWmUser + 559;

// The state shown when the dialog opens.
enum EConnectionState { csNotConnected = 0, csConnected = 1, csDisconnected = 2 };

class TFormConnect : public QDialog {
public:
    using TWindowProc = std::function<void(int message)>;

    // `owner` may be null (a top-level dialog). `caption` is the window title (empty: a default).
    TFormConnect(QWidget* owner, const std::string& deviceType, const std::string& caption,
                 const std::string& configFileName);
    ~TFormConnect() override;

    // Called with the address text whenever a connection is to be made.
    std::function<void(const std::string& address)> OnConnectAddress;
    // Called when the dialog closes (its buttons, the close box, or Initialized).
    std::function<void()> OnClose;

    // The procedure that handles Perform's messages; the form's own one when none is set.
    TWindowProc WindowProc() const;
    // Installs `procedure` and returns the one it replaces (empty: none was installed).
    TWindowProc SetWindowProc(TWindowProc procedure);
    // The form's own handling: start-up timer ticks stop the timer; the rest is ignored.
    void DefaultWindowProc(int message);
    // Gives `message` to the installed procedure.
    void Perform(int message);

    // "TCP" shows host and port, "ASRL" the serial port; the text the form hands back is then
    // what the node turns into a resource address. Anything else shows host and port.
    void SetInterface(const std::string& interfaceName);
    std::string Interface() const { return m_interface; }
    void SetSearchName(const std::string& name) { m_searchName = name; }
    void SetSchemeName(const std::string& name) { m_schemeName = name; }
    void SetSchemeIcon(int icon) { m_schemeIcon = icon; }
    std::string ConfigFileName() const { return m_configFileName; }

    QAction* ActionConnect() const { return m_actionConnect; }
    QAction* ActionDisconnect() const { return m_actionDisconnect; }

    // Whether AutoConnect may connect on its own.
    void AllowAutoConnect(bool allow) { m_allowAutoConnect = allow; }
    bool AutoConnectAllowed() const { return m_allowAutoConnect; }
    // The form keeps no list of known instruments, so there is nothing to connect to on its
    // own: the node shows the dialog instead.
    void AutoConnect();
    // Shows `address` in the fields and hands it to the connect callback.
    void Connect(const std::string& address);

    // Progress of the connection, shown in the state line.
    void Connected();
    // The instrument is ready: the state line says so and the dialog closes.
    void Initialized();
    void Error(const std::string& text);
    void SetState(EConnectionState state);

    // The device type the form shows ("K4T").
    std::string DeviceType() const;

    // Shows the dialog modal to the application without blocking the caller.
    void ShowModal();

    // Window timers: only timer 1 (the start-up timer) exists; its ticks arrive as kWmTimer.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);

    // The text the address fields give: "host", "host:port", "COM3", or a whole resource
    // address when the chosen kind is not the node's interface.
    std::string AddressText() const;

protected:
    void done(int result) override;

private:
    void UpdateKind();
    void ShowState(const QString& text, bool error = false);

    std::string m_interface = "TCP";
    std::string m_searchName;
    std::string m_schemeName;
    int m_schemeIcon = 0;
    std::string m_configFileName;
    bool m_allowAutoConnect = true;
    TWindowProc m_windowProc;

    QLabel* m_deviceType = nullptr;
    QRadioButton* m_radioTcp = nullptr;
    QRadioButton* m_radioAsrl = nullptr;
    QLabel* m_hostLabel = nullptr;
    QLineEdit* m_host = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_serialLabel = nullptr;
    QComboBox* m_serialPort = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_buttonConnect = nullptr;
    QPushButton* m_buttonDisconnect = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    QAction* m_actionConnect = nullptr;
    QAction* m_actionDisconnect = nullptr;
    QTimer* m_startupTimer = nullptr;
};

} // namespace GuiConnect
