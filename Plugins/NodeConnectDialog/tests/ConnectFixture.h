#pragma once
// A connection dialog node in a scheme under a main-window frame: the dialog is found by its
// name below the frame, the main menu is the frame's, and the host commands the node sends are
// recorded. The waits run the scheme's loop and Qt's events in turn.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/QtTestApp.h"

namespace connecttest {

using nodetest::NodeScheme;
using nodetest::Texts;

class ConnectFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        QtTestApp();
        frame = std::make_unique<FlowGui::TMainFrame>();
        frame->setObjectName(QStringLiteral("MainForm"));
        frame->resize(800, 600);
        host = std::make_unique<FlowGui::CGuiHost>();
        FlowCore::CreateEnvironment(FlowGui::AsWinControl(frame.get()));
        FlowCore::GetEnvironment()->GetMessenger()->Subscribe(&RecordCommand, this);
    }
    void TearDown() override
    {
        scheme.reset();
        FlowCore::GetEnvironment()->GetMessenger()->Unsubscribe(&RecordCommand, this);
        host.reset();
        frame.reset();
        FlowCore::CreateEnvironment(nullptr);
    }

    // The scheme: the node "dlg" with `parameters`, its outputs to the sinks "addr" and
    // "disp", the sources "msg" (-> message) and "cmd" (-> command), and with `wireConnect`
    // the source "conn" (-> connect).
    NodeScheme& MakeScheme(const std::string& parameters, bool wireConnect = false)
    {
        scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeGuiConnect"});
        scheme->Node("dlg", "TNodeGuiConnect", parameters)
            .Node("addr", "TTestSink")
            .Node("disp", "TTestSink")
            .Node("msg", "TTestSource")
            .Node("cmd", "TTestSource")
            .Wire("dlg.address", "addr.in")
            .Wire("dlg.disp_address", "disp.in")
            .Wire("msg.out", "dlg.message")
            .Wire("cmd.out", "dlg.command");
        if (wireConnect)
            scheme->Node("conn", "TTestSource").Wire("conn.out", "dlg.connect");
        return *scheme;
    }

    // Opens and starts the scheme and lets its first step run.
    void Start()
    {
        ASSERT_EQ(scheme->Open(), 0);
        scheme->Start();
        ASSERT_TRUE(Settle());
    }

    // Runs the scheme's loop and Qt's events until `done`, at most 10 s.
    bool Pump(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            scheme->PumpUntil(done, std::chrono::milliseconds(5));
            QApplication::processEvents();
        }
        return true;
    }
    // Until nothing is left to do in the scheme or in Qt's queue.
    bool Settle()
    {
        for (int i = 0; i < 3; ++i) {
            if (!scheme->Settle())
                return false;
            QApplication::processEvents();
        }
        return true;
    }

    QDialog* Form() const { return frame->findChild<QDialog*>(QStringLiteral("FormConnect")); }
    template <typename T>
    T* Control(const char* name) const
    {
        QDialog* form = Form();
        return form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool FormVisible() const { return Form() && Form()->isVisible(); }
    std::string State() const
    {
        auto* label = Control<QLabel>("LabelState");
        return label ? label->text().toStdString() : std::string();
    }
    QTimer* StartupTimer() const { return Control<QTimer>("StartupTimer"); }

    // Types `host` (and `port`) into the network fields and presses the connect button.
    void ConnectTo(const std::string& hostText, const std::string& port = {})
    {
        Control<QRadioButton>("RadioTCP")->setChecked(true);
        Control<QLineEdit>("EditHost")->setText(QString::fromStdString(hostText));
        Control<QLineEdit>("EditPort")->setText(QString::fromStdString(port));
        Control<QAbstractButton>("ButtonConnect")->click();
    }
    void ConnectToSerial(const std::string& port)
    {
        Control<QRadioButton>("RadioASRL")->setChecked(true);
        Control<QComboBox>("ComboSerialPort")->setEditText(QString::fromStdString(port));
        Control<QAbstractButton>("ButtonConnect")->click();
    }

    // Sends a connection result into "message" and waits until the node has handled it.
    void Report(const std::string& text)
    {
        scheme->Source("msg").Send(new FlowCore::CStringPacket(text.c_str()));
        ASSERT_TRUE(Settle());
    }

    // The "&Управление" submenu of the main menu, or null.
    FlowGui::TTBCustomItem* ControlMenu() const
    {
        FlowGui::TTBCustomItem* root = frame->MainMenu()->Items();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Item(i)->Caption() == QStringLiteral("&Управление"))
                return root->Item(i);
        return nullptr;
    }

    std::vector<std::string> AddressCommands()
    {
        std::lock_guard lock(m_mutex);
        return m_addressCommands;
    }

    std::unique_ptr<FlowGui::TMainFrame> frame;
    std::unique_ptr<FlowGui::CGuiHost> host;
    std::unique_ptr<NodeScheme> scheme;

private:
    static int RecordCommand(void* user, const char* name, const char* data)
    {
        auto* self = static_cast<ConnectFixture*>(user);
        if (std::string(name) == "address") {
            std::lock_guard lock(self->m_mutex);
            self->m_addressCommands.emplace_back(data ? data : "");
        }
        return 0;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_addressCommands;
};

} // namespace connecttest
