/*
 * Builds the connection dialog and turns its fields into the address text given to
 * OnConnectAddress. A click on the connect button reads AddressText, then Connect shows the
 * attempt and calls the callback; the outcome comes back from the owner through Connected,
 * Initialized, Error or SetState, which write to the same state line through ShowState. Start-up
 * timer ticks and posted messages go through Perform to the installed procedure or, without one,
 * to DefaultWindowProc. SetInterface checks a radio button and also decides which address format
 * AddressText returns. Accepting or rejecting the dialog ends in done, which calls OnClose.
 */
#include "FormConnect.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FlowCore/Export.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanComponents/QtText.h"

namespace GuiConnect {

namespace {

constexpr auto& Tr = OrbComp::QTrIn<PLOTARA_DOMAIN>;

// The list offers COM1 to COM8; the combo box is editable, so a higher port such as COM12 can be
// typed.
constexpr int kSerialPorts = 8;

} // namespace

TFormConnect::TFormConnect(QWidget* owner, const std::string& deviceType,
                           const std::string& caption, const std::string& configFileName)
    : QDialog(owner), m_configFileName(configFileName)
{
    setObjectName(QStringLiteral("FormConnect"));
    setWindowTitle(caption.empty() ? Tr("Подключение к прибору") : QString::fromStdString(caption));

    m_deviceType = new QLabel(Tr("Прибор: ") + QString::fromStdString(deviceType).toUpper(), this);
    m_deviceType->setObjectName(QStringLiteral("LabelDeviceType"));
    // The label text carries a translated prefix, so the bare upper-case type is kept as a
    // property for DeviceType to read back.
    m_deviceType->setProperty("deviceType", QString::fromStdString(deviceType).toUpper());

    auto* group = new QGroupBox(Tr("Адрес прибора"), this);
    group->setObjectName(QStringLiteral("GroupAddress"));
    m_radioTcp = new QRadioButton(Tr("Сеть (TCP/IP)"), group);
    m_radioTcp->setObjectName(QStringLiteral("RadioTCP"));
    m_radioAsrl = new QRadioButton(Tr("Последовательный порт"), group);
    m_radioAsrl->setObjectName(QStringLiteral("RadioASRL"));
    m_hostLabel = new QLabel(Tr("Узел:"), group);
    m_host = new QLineEdit(group);
    m_host->setObjectName(QStringLiteral("EditHost"));
    m_host->setMinimumWidth(200);
    m_hostLabel->setBuddy(m_host);
    m_portLabel = new QLabel(Tr("Порт TCP:"), group);
    m_port = new QLineEdit(group);
    m_port->setObjectName(QStringLiteral("EditPort"));
    m_port->setPlaceholderText(QStringLiteral("8888"));
    m_portLabel->setBuddy(m_port);
    m_serialLabel = new QLabel(Tr("Порт:"), group);
    m_serialPort = new QComboBox(group);
    m_serialPort->setObjectName(QStringLiteral("ComboSerialPort"));
    m_serialPort->setEditable(true);
    for (int i = 1; i <= kSerialPorts; ++i)
        m_serialPort->addItem(QStringLiteral("COM%1").arg(i));
    m_serialLabel->setBuddy(m_serialPort);

    auto* grid = new QGridLayout(group);
    grid->addWidget(m_radioTcp, 0, 0, 1, 2);
    grid->addWidget(m_hostLabel, 1, 0);
    grid->addWidget(m_host, 1, 1);
    grid->addWidget(m_portLabel, 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addWidget(m_radioAsrl, 3, 0, 1, 2);
    grid->addWidget(m_serialLabel, 4, 0);
    grid->addWidget(m_serialPort, 4, 1);
    grid->setColumnStretch(1, 1);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("LabelState"));
    m_state->setWordWrap(true);
    m_state->setFrameShape(QFrame::StyledPanel);
    m_state->setMargin(4);
    m_state->setMinimumWidth(360);
    // Room for two lines keeps the fixed-size dialog from changing height when the state text
    // wraps from one line to two.
    m_state->setMinimumHeight(m_state->fontMetrics().lineSpacing() * 2 + 12);

    m_buttonConnect = new QPushButton(Tr("Подключить"), this);
    m_buttonConnect->setObjectName(QStringLiteral("ButtonConnect"));
    m_buttonConnect->setDefault(true);
    m_buttonDisconnect = new QPushButton(Tr("Отключить"), this);
    m_buttonDisconnect->setObjectName(QStringLiteral("ButtonDisconnect"));
    m_buttonCancel = new QPushButton(Tr("Закрыть"), this);
    m_buttonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_buttonConnect);
    buttons->addWidget(m_buttonDisconnect);
    buttons->addWidget(m_buttonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_deviceType);
    layout->addWidget(group);
    layout->addWidget(m_state);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_actionConnect = new QAction(Tr("Подключение к прибору"), this);
    m_actionConnect->setObjectName(QStringLiteral("ActionConnect"));
    m_actionDisconnect = new QAction(Tr("Отключиться от прибора"), this);
    m_actionDisconnect->setObjectName(QStringLiteral("ActionDisconnect"));

    m_startupTimer = new QTimer(this);
    m_startupTimer->setObjectName(QStringLiteral("StartupTimer"));
    // Ticks go through Perform so that an installed procedure sees them first. The timer repeats
    // until it is stopped.
    connect(m_startupTimer, &QTimer::timeout, this, [this] { Perform(kWmTimer); });

    connect(m_radioTcp, &QRadioButton::toggled, this, [this] { UpdateKind(); });
    connect(m_radioAsrl, &QRadioButton::toggled, this, [this] { UpdateKind(); });
    connect(m_buttonConnect, &QPushButton::clicked, this, [this] {
        const std::string text = AddressText();
        if (text.empty()) {
            ShowState(Tr("Введите адрес прибора"), true);
            return;
        }
        Connect(text);
    });
    connect(m_buttonDisconnect, &QPushButton::clicked, m_actionDisconnect, &QAction::trigger);
    auto followDisconnect = [this] { m_buttonDisconnect->setEnabled(m_actionDisconnect->isEnabled()); };
    connect(m_actionDisconnect, &QAction::changed, this, followDisconnect);
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);

    SetInterface(m_interface);
    // QAction::changed reports later changes only, so the starting state is copied once by hand.
    followDisconnect();
    SetState(csNotConnected);
}

TFormConnect::~TFormConnect() = default;

TFormConnect::TWindowProc TFormConnect::WindowProc() const
{
    if (m_windowProc)
        return m_windowProc;
    // With nothing installed the result wraps DefaultWindowProc, so the caller gets a callable
    // function rather than an empty one. It holds a bare pointer to the form and must not be
    // called after the form is gone.
    return [form = const_cast<TFormConnect*>(this)](int message) { form->DefaultWindowProc(message); };
}

TFormConnect::TWindowProc TFormConnect::SetWindowProc(TWindowProc procedure)
{
    TWindowProc previous = WindowProc();
    m_windowProc = std::move(procedure);
    return previous;
}

void TFormConnect::DefaultWindowProc(int message)
{
    if (message == kWmTimer)
        m_startupTimer->stop();
}

void TFormConnect::Perform(int message)
{
    if (m_windowProc)
        m_windowProc(message);
    else
        DefaultWindowProc(message);
}

void TFormConnect::SetInterface(const std::string& interfaceName)
{
    m_interface = interfaceName;
    if (interfaceName == "ASRL")
        m_radioAsrl->setChecked(true);
    else
        m_radioTcp->setChecked(true);
    // setChecked emits toggled only on a change, so the fields are refreshed here in case the
    // button was already checked.
    UpdateKind();
}

void TFormConnect::UpdateKind()
{
    const bool tcp = m_radioTcp->isChecked();
    m_hostLabel->setEnabled(tcp);
    m_host->setEnabled(tcp);
    m_portLabel->setEnabled(tcp);
    m_port->setEnabled(tcp);
    m_serialLabel->setEnabled(!tcp);
    m_serialPort->setEnabled(!tcp);
}

// Combines the chosen radio button with the interface given to SetInterface. Where both name the
// same kind the short form is enough, as the node expands it: host "lab" with port "5025" gives
// "lab:5025". Where they differ, the full address is built here: "COM3" under "TCP" gives
// "ASRL3::INSTR", and "lab" with no port under "ASRL" gives "TCPIP::lab::8888::SOCKET". An empty
// host or port name gives an empty string, which the connect button refuses.
std::string TFormConnect::AddressText() const
{
    if (m_radioAsrl->isChecked()) {
        const std::string port = m_serialPort->currentText().trimmed().toStdString();
        if (port.empty() || m_interface == "ASRL")
            return port;
        // The node would read a port name as a host: hand it the whole resource address.
        return "ASRL" + (port.size() > 3 ? port.substr(3) : std::string()) + "::INSTR";
    }
    const std::string host = m_host->text().trimmed().toStdString();
    const std::string port = m_port->text().trimmed().toStdString();
    // Text with "::" is taken as a complete resource address, and the port field is then ignored.
    if (host.empty() || host.find("::") != std::string::npos)
        return host;
    if (m_interface == "ASRL")
        return "TCPIP::" + host + "::" + (port.empty() ? std::string("8888") : port) + "::SOCKET";
    return port.empty() ? host : host + ":" + port;
}

void TFormConnect::AutoConnect() {}

// The address appears in the state line; the input fields stay as they are, even for an address
// that did not come from them.
void TFormConnect::Connect(const std::string& address)
{
    ShowState(Tr("Подключение к %0...").replace(QStringLiteral("%0"), QString::fromStdString(address)));
    if (OnConnectAddress)
        OnConnectAddress(address);
}

void TFormConnect::Connected()
{
    ShowState(Tr("Подключено, идёт инициализация прибора..."));
}

void TFormConnect::Initialized()
{
    ShowState(Tr("Прибор подключён"));
    // accept leads through done to OnClose, so the owner must have marked the connection as
    // initialized before this call. A hidden dialog is not accepted, and OnClose is then not
    // called.
    if (isVisible())
        accept();
}

void TFormConnect::Error(const std::string& text)
{
    ShowState(Tr("Ошибка подключения: ") + QString::fromStdString(text), true);
}

void TFormConnect::SetState(EConnectionState state)
{
    switch (state) {
    case csConnected:
        ShowState(Tr("Прибор подключён"));
        break;
    case csDisconnected:
        ShowState(Tr("Прибор отключён пользователем"));
        break;
    default:
        ShowState(Tr("Нет подключения"));
        break;
    }
}

void TFormConnect::ShowState(const QString& text, bool error)
{
    m_state->setText(text);
    // An empty style sheet removes the red left by an earlier error.
    m_state->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
}

std::string TFormConnect::DeviceType() const
{
    return m_deviceType->property("deviceType").toString().toStdString();
}

void TFormConnect::ShowModal()
{
    // show returns at once, unlike exec, so the caller goes on while the modality blocks input to
    // the application's other windows.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void TFormConnect::SetTimer(int id, int milliseconds)
{
    if (id == 1)
        m_startupTimer->start(milliseconds);
}

void TFormConnect::KillTimer(int id)
{
    if (id == 1)
        m_startupTimer->stop();
}

void TFormConnect::done(int result)
{
    // The base class hides the dialog and stores the result first, so OnClose runs with the dialog
    // already closed.
    QDialog::done(result);
    if (OnClose)
        OnClose();
}

} // namespace GuiConnect
