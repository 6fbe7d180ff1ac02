// The keeper's automation object from another process: a Launcher started under control with a
// scheme holding a keeper, its object reached through the scheme object's Plugin property.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/LauncherProcess.h"

namespace {

using namespace LauncherControl;
using namespace Platform;

// Runs one Launcher process through the whole life of a keeper's object, with the calls crossing
// the process boundary by name. The scheme is written to the home folder first, then the Launcher
// is started and waited for, and a client connects and asks for the application, the scheme object
// and the keeper in turn. The table is read, replaced and saved, the scheme is closed under the
// held object, and a second opening gives a fresh one. Object references go before the client
// disconnects, and the Launcher is asked to close last.
class KeeperProcess : public ::testing::Test, protected LauncherProcess {};

TEST_F(KeeperProcess, KeeperObjectThroughTheLauncher)
{
    const std::string scheme = home.path() + "/keeper.qms";
    // The stream is a temporary, closed at the end of this statement, so the whole scheme is on
    // disk before the Launcher reads it.
    std::ofstream(scheme) << R"(<?xml version="1.0" encoding="windows-1251"?>
<scheme name="Keeper" version="1">
	<node name="k" class="TNodeMatrixKeeper">
		<parameters><column title="F" vector="1 2"/><column title="K" vector="3 4"/></parameters>
	</node>
</scheme>
)";
    launcher = StartLauncher(PLOTARA_LAUNCHER, {scheme, "/control"});
    ASSERT_GT(launcher.pid, 0);
    ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted);
    AutomationClient client;
    Ptr<IPlotara> app;
    ASSERT_EQ(ConnectToApplication(client, app), S_OK);
    Ptr<IDispatch> schemeObject;
    ASSERT_EQ(app->get_Scheme(&schemeObject), S_OK);
    ASSERT_TRUE(schemeObject);
    Variant keeper;
    ASSERT_EQ(InvokeByName(schemeObject.get(), "Plugin", InvokeKind::Get, {Variant(std::string("k"))}, &keeper),
              S_OK);
    ASSERT_EQ(keeper.type(), VarType::Object);
    IDispatch* object = keeper.objectValue().get();

    Variant rows;
    ASSERT_EQ(InvokeByName(object, "RowCount", InvokeKind::Get, {}, &rows), S_OK);
    EXPECT_EQ(rows.intValue(), 2);   // the scheme's table
    EXPECT_EQ(InvokeByName(object, "SetData", InvokeKind::Method,
                           {Variant(std::vector<double>{1, 2, 3}), Variant(std::vector<double>{4, 5, 6})},
                           nullptr),
              S_OK);
    ASSERT_EQ(InvokeByName(object, "RowCount", InvokeKind::Get, {}, &rows), S_OK);
    EXPECT_EQ(rows.intValue(), 3);
    // The second column is a plain number instead of an array, so the arguments are refused before
    // any table is made of them.
    EXPECT_EQ(InvokeByName(object, "SetData", InvokeKind::Method,
                           {Variant(std::vector<double>{1, 2, 3}), Variant(1.0)}, nullptr),
              E_INVALIDARG);
    // A well-formed name that leads to no file is a failure of the work; the empty name below is a
    // bad argument and has another code.
    EXPECT_EQ(InvokeByName(object, "Load", InvokeKind::Method, {Variant(home.path() + "/missing.txt")},
                           nullptr),
              E_FAIL);
    EXPECT_EQ(InvokeByName(object, "Save", InvokeKind::Method, {Variant(std::string())}, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(InvokeByName(object, "Save", InvokeKind::Method, {Variant(home.path() + "/t.txt")}, nullptr),
              S_OK);
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/t.txt"));

    // The client keeps the object over the closing of the scheme, which unloads the node
    // library: the object has lost its node and says so, and the Launcher lives on.
    EXPECT_EQ(app->CloseScheme(), S_OK);
    EXPECT_EQ(InvokeByName(object, "RowCount", InvokeKind::Get, {}, &rows), E_POINTER);
    EXPECT_EQ(InvokeByName(object, "SetArray", InvokeKind::Method, {Variant(std::vector<double>{1})},
                           nullptr),
              E_POINTER);
    // `object` is a bare pointer borrowed from `keeper` and may not be used after this; later
    // calls take the pointer from `keeper` afresh.
    keeper = Variant();
    Variant none;
    EXPECT_EQ(InvokeByName(schemeObject.get(), "Plugin", InvokeKind::Get, {Variant(std::string("k"))}, &none),
              E_POINTER);
    // The scheme opens again with a keeper of its own.
    ASSERT_EQ(app->Open(scheme, 0), S_OK);
    ASSERT_EQ(app->get_Scheme(&schemeObject), S_OK);
    ASSERT_TRUE(schemeObject);
    ASSERT_EQ(InvokeByName(schemeObject.get(), "Plugin", InvokeKind::Get, {Variant(std::string("k"))}, &keeper),
              S_OK);
    ASSERT_EQ(keeper.type(), VarType::Object);
    ASSERT_EQ(InvokeByName(keeper.objectValue().get(), "RowCount", InvokeKind::Get, {}, &rows), S_OK);
    // Two rows again, from the scheme's file: the three set by SetData went with the closed
    // scheme.
    EXPECT_EQ(rows.intValue(), 2);
    keeper = Variant();
    EXPECT_EQ(app->CloseScheme(), S_OK);
    schemeObject.reset();
    app.reset();
    client.disconnect();
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
    EXPECT_EQ(WaitExit(), 0);
}

} // namespace
