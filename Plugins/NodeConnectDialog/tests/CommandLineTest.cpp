// The connection dialog node and the program's command line. Each suite runs in a process
// started with the arguments it names (see the module's CMake file).
#include "ConnectFixture.h"

namespace connecttest {
namespace {

using nodetest::Texts;

// Arguments: /default /tmp/scheme.qms /10.1.2.3:5025 /other (an absolute path is a file name)
using CommandLineAddress = ConnectFixture;

TEST_F(CommandLineAddress, FirstSlashArgumentIsConnectedWhenTheSchemeIsNamed)
{
    MakeScheme(R"(<parameters schemename="demo"/>)");
    Start();
    ASSERT_TRUE(Pump([&] { return scheme->Sink("addr").Count() == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scheme->Packets("addr"), Texts{"CStringPacket TCPIP::10.1.2.3::5025::SOCKET"});
    EXPECT_EQ(scheme->Packets("disp"), Texts{"CStringPacket 10.1.2.3:5025"});
    EXPECT_FALSE(FormVisible());   // no dialog while the command line connects

    // A failed connection shows the dialog with the error.
    Report("Нет ответа");
    EXPECT_TRUE(FormVisible());
    EXPECT_NE(State().find("Нет ответа"), std::string::npos);
}

TEST_F(CommandLineAddress, SuccessEndsTheCommandLineConnection)
{
    MakeScheme(R"(<parameters schemename="demo"/>)");
    Start();
    Report("");
    EXPECT_EQ(AddressCommands(), std::vector<std::string>{"10.1.2.3:5025"});
    Report("Связь потеряна");
    EXPECT_FALSE(FormVisible());
}

TEST_F(CommandLineAddress, ArgumentIsNotUsedWithoutSchemeName)
{
    MakeScheme(R"(<parameters/>)");
    Start();
    EXPECT_TRUE(Pump([&] { return FormVisible(); }));
    EXPECT_EQ(scheme->Sink("addr").Count(), 0);
}

// Arguments: /control /10.1.2.3:5025
using CommandLineControl = ConnectFixture;

TEST_F(CommandLineControl, ArgumentsAfterControlAreNeverUsedAndNoDialogShows)
{
    MakeScheme(R"(<parameters schemename="demo"/>)");
    Start();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scheme->Sink("addr").Count(), 0);
    EXPECT_FALSE(FormVisible());
    ASSERT_NE(ControlMenu(), nullptr);   // the user may still connect through the menu
}

} // namespace
} // namespace connecttest
