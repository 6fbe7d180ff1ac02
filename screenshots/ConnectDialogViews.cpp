// Views of the connection dialog of the connection dialog node, in the states the node puts it
// in.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "FormConnect.h"
#include "Views.h"

using GuiConnect::TFormConnect;

namespace {

std::unique_ptr<TFormConnect> MakeForm(const char* interfaceName = "TCP")
{
    auto form = std::make_unique<TFormConnect>(nullptr, "k4t", "Подключение к прибору К4Т", "");
    form->SetInterface(interfaceName);
    form->ActionDisconnect()->setEnabled(false);
    return form;
}

void TypeHost(TFormConnect& form, const char* host, const char* port)
{
    form.findChild<QLineEdit*>(QStringLiteral("EditHost"))->setText(QString::fromUtf8(host));
    form.findChild<QLineEdit*>(QStringLiteral("EditPort"))->setText(QString::fromUtf8(port));
}

QPixmap Grab(TFormConnect& form)
{
    form.show();
    QApplication::processEvents();
    return form.grab();
}

// Opened at the start: nothing connected, an address typed.
QPixmap NotConnected()
{
    auto form = MakeForm();
    TypeHost(*form, "192.168.1.20", "5025");
    form->SetState(GuiConnect::csNotConnected);
    return Grab(*form);
}

// The address was handed to the VISA node; its answer is awaited.
QPixmap Connecting()
{
    auto form = MakeForm();
    TypeHost(*form, "192.168.1.20", "5025");
    form->Connect("192.168.1.20:5025");
    return Grab(*form);
}

// Connected; the instrument's start-up exchange is running.
QPixmap Initializing()
{
    auto form = MakeForm();
    TypeHost(*form, "192.168.1.20", "5025");
    form->Connected();
    form->ActionDisconnect()->setEnabled(true);
    return Grab(*form);
}

// Opened again while connected and initialised.
QPixmap Connected()
{
    auto form = MakeForm();
    TypeHost(*form, "192.168.1.20", "5025");
    form->ActionDisconnect()->setEnabled(true);
    form->SetState(GuiConnect::csConnected);
    return Grab(*form);
}

// The VISA node reported an error.
QPixmap Error()
{
    auto form = MakeForm();
    TypeHost(*form, "192.168.1.99", "");
    form->Error("Не удалось открыть ресурс TCPIP::192.168.1.99::8888::SOCKET: ресурс не найден");
    return Grab(*form);
}

// After the disconnect action.
QPixmap Disconnected()
{
    auto form = MakeForm();
    TypeHost(*form, "192.168.1.20", "5025");
    form->SetState(GuiConnect::csDisconnected);
    return Grab(*form);
}

// A serial port, for a node whose interface is ASRL.
QPixmap Serial()
{
    auto form = MakeForm("ASRL");
    form->findChild<QComboBox*>(QStringLiteral("ComboSerialPort"))->setCurrentIndex(2);
    form->SetState(GuiConnect::csNotConnected);
    return Grab(*form);
}

} // namespace

void AddConnectDialogViews(std::vector<View>& views)
{
    views.push_back({"connect_dialog", NotConnected});
    views.push_back({"connect_dialog_connecting", Connecting});
    views.push_back({"connect_dialog_initializing", Initializing});
    views.push_back({"connect_dialog_connected", Connected});
    views.push_back({"connect_dialog_error", Error});
    views.push_back({"connect_dialog_disconnected", Disconnected});
    views.push_back({"connect_dialog_serial", Serial});
}
