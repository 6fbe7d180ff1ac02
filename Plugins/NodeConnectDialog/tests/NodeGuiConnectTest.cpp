// The connection dialog node in a scheme: address forms, the connection's progress, the start-up
// timer, disconnection, the wired connect input and a full address queue.
#include <QCoreApplication>
#include <QTimerEvent>
#include <regex>

#include "ConnectFixture.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"

namespace connecttest {
namespace {

using nodetest::Texts;

// Tests that need a network interface share these parameters. With them a bare host typed as H
// leaves the node as TCPIP::H::8888::SOCKET, which is the form later tests expect.
constexpr const char* kTcp = R"(<parameters schemename="" interface="tcp"/>)";

TEST(NodeGuiConnectLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodeGuiConnect", "TNodeGuiConnect");
}

// One row of the address table: the node's parameters, what is typed into the dialog, and the text
// expected on each of the two outputs. The label also becomes part of the test's name, so it must
// be unique and hold only characters that gtest accepts there.
struct AddressCase {
    const char* label;
    const char* parameters;
    bool serial;
    const char* text;   // host, or serial port
    const char* port;
    const char* address;
    const char* display;
};

// gtest finds this overload by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct. It has to stay in the namespace of AddressCase to be found.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.label;
}

// ConnectFixture derives from the plain testing::Test, so the parameter interface is mixed in here
// and the same fixture can still serve the TEST_F suites.
class AddressForms : public ConnectFixture, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressForms, AddressAndDisplayAddress)
{
    const AddressCase& c = GetParam();
    MakeScheme(c.parameters);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    // The flag picks the radio button and the fields to fill in, independently of the interface
    // named in the parameters. A serial row's port is never read.
    if (c.serial)
        ConnectToSerial(c.text);
    else
        ConnectTo(c.text, c.port);
    // Address and display address arrive at separate sinks, so the wait covers both before either
    // is compared. The counts must be exactly one: a second packet in either sink would let the
    // wait run into its time limit.
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 1 && scheme->Sink("disp").Count() == 1; }));
    EXPECT_EQ(scheme->Packets("addr"), Texts{std::string("CStringPacket ") + c.address});
    EXPECT_EQ(scheme->Packets("disp"), Texts{std::string("CStringPacket ") + c.display});
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// Serial names lose their first three characters: COM3 gives ASRL3::INSTR, while COM and the
// shorter CO both leave no number and give ASRL::INSTR. A full resource string passes unchanged,
// even where saproc would add a suffix to a plain host. The suffix needs both devicetype y6h and
// saproc. A serial port chosen under the tcp interface displays the resource string, not the COM
// name.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressForms,
    ::testing::Values(
        AddressCase{"Host", kTcp, false, "H", "", "TCPIP::H::8888::SOCKET", "H"},
        AddressCase{"HostAndPort", kTcp, false, "H", "5025", "TCPIP::H::5025::SOCKET", "H:5025"},
        AddressCase{"ResourcePassesThrough", kTcp, false, "TCPIP::10.0.0.1::5025::SOCKET", "",
                    "TCPIP::10.0.0.1::5025::SOCKET", "TCPIP::10.0.0.1::5025::SOCKET"},
        AddressCase{"ResourcePassesThroughForY6H",
                    R"(<parameters devicetype="y6h" saproc="true"/>)", false, "TCPIP::h::1::SOCKET",
                    "", "TCPIP::h::1::SOCKET", "TCPIP::h::1::SOCKET"},
        AddressCase{"SerialPort", R"(<parameters interface="asrl"/>)", true, "COM3", "",
                    "ASRL3::INSTR", "COM3"},
        AddressCase{"ThreeCharacters", R"(<parameters interface="asrl"/>)", true, "COM", "",
                    "ASRL::INSTR", "COM"},
        AddressCase{"TwoCharacters", R"(<parameters interface="asrl"/>)", true, "CO", "",
                    "ASRL::INSTR", "CO"},
        AddressCase{"Y6HWithSaproc", R"(<parameters devicetype="y6h" saproc="true"/>)", false,
                    "H", "", "TCPIP::H::8888::SOCKET::SAPROC", "H"},
        AddressCase{"Y6HWithoutSaproc", R"(<parameters devicetype="Y6H"/>)", false, "H", "",
                    "TCPIP::H::8888::SOCKET", "H"},
        AddressCase{"SaprocOnlyForY6H", R"(<parameters devicetype="k4t" saproc="true"/>)", false,
                    "H", "", "TCPIP::H::8888::SOCKET", "H"},
        AddressCase{"OtherInterfaceUnchanged", R"(<parameters interface="gpib"/>)", false, "H:7",
                    "", "H:7", "H:7"},
        AddressCase{"SerialChosenOnNetworkInterface", kTcp, true, "COM5", "", "ASRL5::INSTR",
                    "ASRL5::INSTR"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.label); });

using NodeGuiConnect = ConnectFixture;

TEST_F(NodeGuiConnect, DialogShowsAtFirstStepAndMenuHoldsBothItems)
{
    MakeScheme(kTcp);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    EXPECT_TRUE(Form()->isModal() || Form()->windowModality() != Qt::NonModal);
    EXPECT_EQ(State(), "Нет подключения");
    FlowGui::TTBCustomItem* menu = ControlMenu();
    ASSERT_NE(menu, nullptr);
    // The separator counts as an item, so two commands make three entries.
    ASSERT_EQ(menu->Count(), 3);
    EXPECT_EQ(menu->Item(0)->Caption().toStdString(), "&Подключение к прибору...");
    EXPECT_TRUE(menu->Item(0)->Enabled());
    EXPECT_EQ(menu->Item(1)->Caption().toStdString(), "&Отключиться от прибора");
    EXPECT_FALSE(menu->Item(1)->Enabled());
    EXPECT_TRUE(menu->Item(2)->IsSeparator());
    EXPECT_EQ(Control<QAction>("ActionConnect")->text().toStdString(), "Подключение к прибору К4Т");

    // The menu item shows the dialog again after it was closed.
    Control<QAbstractButton>("ButtonCancel")->click();
    ASSERT_FALSE(FormVisible());
    // Clicking the menu item itself, not the action, also checks that the two are linked.
    menu->Item(0)->Click();
    EXPECT_TRUE(Pump([&] { return FormVisible(); }));

    // Stopping removes both the submenu and the dialog from the frame, so they are looked up
    // afresh below. The menu pointer taken earlier must not be used after this.
    scheme->Stop();
    EXPECT_EQ(ControlMenu(), nullptr);
    EXPECT_EQ(Form(), nullptr);
}

TEST_F(NodeGuiConnect, CaptionOfTheConnectAction)
{
    // A caption attribute is used as it stands, while a name is appended to the fixed words
    // "Подключение к прибору".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(<parameters caption="Связь с анализатором"/>)", "Связь с анализатором"},
        {R"(<parameters name="Y6H"/>)", "Подключение к прибору Y6H"},
        {"", ""},   // without parameters the caption stays empty
    };
    for (const auto& [parameters, caption] : cases) {
        SCOPED_TRACE(parameters);
        MakeScheme(parameters);
        Start();
        ASSERT_NE(Control<QAction>("ActionConnect"), nullptr);
        EXPECT_EQ(Control<QAction>("ActionConnect")->text().toStdString(), caption);
        // MakeScheme constructs the new scheme before its assignment destroys the old one.
        // Dropping the old one here keeps two schemes from existing at the same time.
        scheme.reset();
    }
}

TEST_F(NodeGuiConnect, EmptyMessageConnectsOnceAndSendsTheHostCommand)
{
    MakeScheme(kTcp);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    ConnectTo("10.0.0.7", "5025");
    Report("");
    EXPECT_EQ(AddressCommands(), std::vector<std::string>{"10.0.0.7:5025"});
    EXPECT_EQ(State(), "Подключено, идёт инициализация прибора...");
    EXPECT_TRUE(Control<QAction>("ActionDisconnect")->isEnabled());

    Report("");   // connected already: nothing changes
    EXPECT_EQ(AddressCommands().size(), 1u);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(NodeGuiConnect, ErrorTextGoesToTheDialog)
{
    MakeScheme(kTcp);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    ConnectTo("nowhere");
    Report("Прибор не найден");
    // Only a part of the label is matched, so the dialog may put other words around the error
    // text.
    EXPECT_NE(State().find("Прибор не найден"), std::string::npos);
    EXPECT_TRUE(AddressCommands().empty());
    EXPECT_FALSE(Control<QAction>("ActionDisconnect")->isEnabled());
}

FlowCore::CDevCommand* Get(std::uint16_t parameter)
{
    // Builds a new packet on each call. Callers hand it to a source's Send and do not delete it,
    // so one packet must not be sent twice.
    return new FlowCore::CDevParameter(parameter, 0, 0, 0, FlowCore::OB_GET);
}

// Connected, not yet initialised.
void Connect(ConnectFixture& f)
{
    // Leaves one address in the "addr" sink and one host command, "H", on record, which is why the
    // tests built on this count from one and expect two after a disconnection. A failed ASSERT
    // here leaves only this function, not the calling test.
    f.MakeScheme(kTcp);
    f.Start();
    ASSERT_TRUE(f.Pump([&] { return f.FormVisible(); }));
    f.ConnectTo("H");
    f.Report("");
}

bool HasStartupLine(const Texts& events)
{
    // The measured time differs from run to run, so any number of milliseconds is accepted. The
    // search also matches when the event has other text around the phrase.
    static const std::regex line("Время инициализации [0-9]+ мс");
    for (const auto& e : events)
        if (std::regex_search(e, line))
            return true;
    return false;
}

TEST_F(NodeGuiConnect, StartupCommandsStartTheTimerAndItsTickEndsTheStartup)
{
    Connect(*this);
    QTimer* timer = StartupTimer();
    ASSERT_NE(timer, nullptr);
    // The connection report alone does not start the timer; it takes a start-up command, sent
    // below.
    EXPECT_FALSE(timer->isActive());

    // Reads of other parameters are no start-up traffic.
    scheme->Source("cmd").Send(Get(FlowCore::P_MODE));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(timer->isActive());

    scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 700);
    EXPECT_FALSE(HasStartupLine(scheme->Events()));

    // The timer's tick.
    QTimerEvent tick(timer->timerId());
    // Delivers the timeout by hand, so the test need not wait out the 700 ms. QTimer reacts only
    // to an event with its own id, and it has a valid id only while it runs, so the tick has to be
    // built after the check that the timer is active.
    QCoreApplication::sendEvent(timer, &tick);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(HasStartupLine(scheme->Events()));
    EXPECT_EQ(State(), "Прибор подключён");
    EXPECT_FALSE(FormVisible());

    // Initialised: further commands do not start the timer again.
    scheme->Source("cmd").Send(new FlowCore::CStringPacket("*IDN?"));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(timer->isActive());
    // Every command was passed.
    EXPECT_FALSE(scheme->Find("dlg")->GetInLinkPoint(1u)->GetPacketReady());
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(NodeGuiConnect, EveryKindOfStartupTrafficStartsTheTimer)
{
    // Holds a factory, not a packet, because each case runs in its own scheme and needs its own
    // packet.
    struct Case {
        const char* label;
        std::function<FlowCore::CBasePacket*()> make;
    };
    // Setting P_MODE counts as start-up traffic although reading it does not, as the previous test
    // shows. Among the reads tried, only P_FILE counts.
    const std::vector<Case> cases = {
        {"text", [] { return new FlowCore::CStringPacket(":SENS:FREQ?"); }},
        {"OB_SET", [] { return new FlowCore::CDevParameter(FlowCore::P_MODE, 1, 2, 0, FlowCore::OB_SET); }},
        {"OB_GET P_FILE", [] { return Get(FlowCore::P_FILE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case needs a new connection: the timer must be idle beforehand, or the check after
        // Send would prove nothing about this packet.
        Connect(*this);
        ASSERT_FALSE(StartupTimer()->isActive());
        scheme->Source("cmd").Send(c.make());
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(StartupTimer()->isActive());
        scheme.reset();
    }
}

TEST_F(NodeGuiConnect, StartupEndsByItselfWhenTrafficStops)
{
    Connect(*this);
    scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    scheme->Source("cmd").Send(new FlowCore::CStringPacket("*RST"));
    // No tick is sent by hand here. The wait keeps Qt's events running until the real 700 ms timer
    // fires, well within Pump's limit of 10 s.
    ASSERT_TRUE(Pump([&] { return HasStartupLine(scheme->Events()); }));
    EXPECT_EQ(State(), "Прибор подключён");
    EXPECT_FALSE(StartupTimer()->isActive());
}

TEST_F(NodeGuiConnect, TrafficBeforeTheConnectionStartsNothing)
{
    MakeScheme(kTcp);
    Start();
    scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(StartupTimer()->isActive());
    // The early command must still be passed on: nothing may be left waiting at the node's command
    // input.
    EXPECT_FALSE(scheme->Find("dlg")->GetInLinkPoint(1u)->GetPacketReady());
}

// Start-up traffic arrives on the processor thread while the user-interface thread handles the
// connection report: the flags and the start tick are shared by both (checked under TSan).
TEST_F(NodeGuiConnect, StartupTrafficDuringTheConnectionReport)
{
    MakeScheme(kTcp);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    ConnectTo("H");
    // Sent directly and not through Report, which would settle the scheme first. The report has to
    // be still under way while the 200 reads arrive.
    scheme->Source("msg").Send(new FlowCore::CStringPacket(""));
    for (int i = 0; i < 200; ++i)
        scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    // The recorded host command is the sign that the report has been handled. The reads sent so
    // far may all have gone through before that and started nothing, so one more follows.
    ASSERT_TRUE(Pump([&] { return !AddressCommands().empty(); }));
    // Connected now: the next command starts the timer.
    scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    // Waits for the source's backlog to empty, so that the last read has really left it before the
    // scheme is settled and checked.
    ASSERT_TRUE(Pump([&] { return scheme->Source("cmd").Waiting() == 0; }));
    ASSERT_TRUE(Settle());
    // Both outcomes are right: on a slow run the timer may already have fired and written its line
    // before this check.
    EXPECT_TRUE(StartupTimer()->isActive() || HasStartupLine(scheme->Events()));
    EXPECT_FALSE(scheme->Find("dlg")->GetInLinkPoint(1u)->GetPacketReady());
    EXPECT_EQ(AddressCommands(), std::vector<std::string>{"H"});
}

// Connected and initialised.
void ConnectAndInitialise(ConnectFixture& f)
{
    // Runs the whole start-up: connection, one P_FILE read to start the timer, then a tick by hand
    // to end it. The Settle between them matters, since the timer has no valid id until the read
    // has reached the node.
    Connect(f);
    f.scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    ASSERT_TRUE(f.Settle());
    QTimerEvent tick(f.StartupTimer()->timerId());
    QCoreApplication::sendEvent(f.StartupTimer(), &tick);
    ASSERT_EQ(f.State(), "Прибор подключён");
}

TEST_F(NodeGuiConnect, DisconnectActionSendsEmptyAddressAndShowsState2)
{
    ConnectAndInitialise(*this);
    FlowGui::TTBCustomItem* menu = ControlMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->Item(1)->Enabled());
    menu->Item(1)->Click();
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 2; }));
    // A disconnection is an empty address on both outputs. It shows up as the packet type followed
    // by a space and no text.
    EXPECT_EQ(scheme->Packets("addr"), (Texts{"CStringPacket TCPIP::H::8888::SOCKET", "CStringPacket "}));
    EXPECT_EQ(scheme->Packets("disp"), (Texts{"CStringPacket H", "CStringPacket "}));
    EXPECT_EQ(State(), "Прибор отключён пользователем");
    EXPECT_TRUE(FormVisible());
    EXPECT_FALSE(Control<QAction>("ActionDisconnect")->isEnabled());
    EXPECT_FALSE(menu->Item(1)->Enabled());

    // A new connection after the disconnection sends the host command again.
    ConnectTo("H2");
    Report("");
    // The record is never cleared, so the command from the first connection stays in front of the
    // new one.
    EXPECT_EQ(AddressCommands(), (std::vector<std::string>{"H", "H2"}));
}

TEST_F(NodeGuiConnect, DisconnectDoesNothingBeforeTheStartupEnds)
{
    Connect(*this);
    // The action is already enabled once the connection is reported, but triggering it before the
    // start-up ends sends nothing. The count of one below is the address from Connect.
    Control<QAction>("ActionDisconnect")->trigger();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scheme->Sink("addr").Count(), 1);
}

TEST_F(NodeGuiConnect, ClosingTheDialogDuringStartupEndsTheAttempt)
{
    Connect(*this);
    scheme->Source("cmd").Send(Get(FlowCore::P_FILE));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(StartupTimer()->isActive());
    Control<QAbstractButton>("ButtonCancel")->click();
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 2; }));
    EXPECT_EQ(scheme->Packets("addr").back(), "CStringPacket ");
    EXPECT_FALSE(StartupTimer()->isActive());
    // The attempt is over: an empty message counts as a new connection.
    Report("");
    // While connected, an empty message would have been ignored and the count would have stayed at
    // one. The second command proves that closing the dialog reset the connection.
    EXPECT_EQ(AddressCommands().size(), 2u);
}

TEST_F(NodeGuiConnect, WiredConnectInputMakesNoMenuItemsAndNoDialogUntilAsked)
{
    MakeScheme(kTcp, true);
    Start();
    // With the connect input wired, the node leaves the main menu alone and does not even create
    // the dialog until a number arrives.
    EXPECT_EQ(ControlMenu(), nullptr);
    EXPECT_EQ(Form(), nullptr);

    scheme->Source("conn").Send(nodetest::Number(1));
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    EXPECT_EQ(ControlMenu(), nullptr);
    ConnectTo("H");
    Report("");
    EXPECT_EQ(AddressCommands(), std::vector<std::string>{"H"});

    // Zero disconnects. The start-up has not ended at this point, yet the empty address is sent,
    // unlike with the disconnect action.
    scheme->Source("conn").Send(nodetest::Number(0));
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 2; }));
    EXPECT_EQ(scheme->Packets("addr").back(), "CStringPacket ");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// A full address queue of the VISA node refuses the address while the display address is
// taken: the address waits in its slot and follows once the queue has room.
TEST_F(NodeGuiConnect, AddressRefusedByFullQueueIsSentLater)
{
    MakeScheme(kTcp);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    scheme->Sink("addr").Hold();
    // Eleven addresses are one more than the held queue takes: h1 to h10 fill it and h11 stays in
    // the node's slot. The display output is not held, so it receives all eleven at once.
    for (int i = 1; i <= 11; ++i)
        ConnectTo("h" + std::to_string(i));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scheme->Sink("disp").Count(), 11);
    EXPECT_EQ(scheme->Sink("addr").Count(), 0);

    scheme->Sink("addr").Resume();
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 11; }));
    EXPECT_EQ(scheme->Packets("addr").back(), "CStringPacket TCPIP::h11::8888::SOCKET");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// While the queue stays full, a newer address replaces the one waiting: the newest is sent.
TEST_F(NodeGuiConnect, NewerAddressReplacesOneStillWaiting)
{
    MakeScheme(kTcp);
    Start();
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    scheme->Sink("addr").Hold();
    // h1 to h10 fill the queue, h11 waits in the slot and h12 takes its place. Eleven packets
    // therefore arrive from twelve requests, and the last is h12.
    for (int i = 1; i <= 12; ++i)
        ConnectTo("h" + std::to_string(i));
    scheme->Sink("addr").Resume();
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 11; }));
    // The count is checked again after settling, because a replaced address that was still sent
    // would arrive as a twelfth packet after the wait had ended.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scheme->Sink("addr").Count(), 11);
    EXPECT_EQ(scheme->Packets("addr").back(), "CStringPacket TCPIP::h12::8888::SOCKET");
}

TEST_F(NodeGuiConnect, RestartStartsFromNotConnected)
{
    ConnectAndInitialise(*this);
    // The same scheme is started again without being reopened. The stop removed the dialog and the
    // submenu, so the checks below look up new ones.
    scheme->Stop();
    scheme->Start();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Pump([&] { return FormVisible(); }));
    EXPECT_EQ(State(), "Нет подключения");
    EXPECT_FALSE(Control<QAction>("ActionDisconnect")->isEnabled());
    ASSERT_NE(ControlMenu(), nullptr);
    // Three entries again, not six: the restart must not add a second set of items.
    EXPECT_EQ(ControlMenu()->Count(), 3);
}

} // namespace
} // namespace connecttest
