// The Launcher started the way a controlling program starts it: the start-up semaphore made for
// the child before it runs, waited for, then close requests over the Launcher's automation
// socket, one for another process (ignored) and one for the Launcher (it closes without asking).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/LauncherProcess.h"

using namespace LauncherControl;

namespace {

class LauncherProcessTest : public ::testing::Test, protected LauncherProcess {
protected:
    // Starts `program` with `arguments` in `folder`, its standard error going to `errors`, as a
    // shell would; `beforeRun` runs here with the child's process id before the child may run.
    void Spawn(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& folder, const std::string& errors,
               const std::function<void(pid_t)>& beforeRun = {})
    {
        std::vector<std::string> args = {program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        launcher.pid = ::fork();
        ASSERT_GE(launcher.pid, 0);
        if (launcher.pid == 0) {
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1 || ::chdir(folder.c_str()) != 0)
                ::_exit(126);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        reaped = false;
        ::close(go[0]);
        if (beforeRun)
            beforeRun(launcher.pid);
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
    }

    // Waits until the Launcher serves close requests (its loop runs), then asks it to close.
    // S_OK when it took the request; an error when it ended first or never served.
    Platform::HRESULT CloseOnceServing()
    {
        std::string socket;
        if (Platform::Failed(LauncherSocketPath(launcher.pid, socket)))
            return Platform::E_FAIL;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Platform::HRESULT hr = Platform::E_FAIL;
        while (std::chrono::steady_clock::now() < deadline && Running()) {
            if (std::filesystem::exists(socket) &&
                Platform::Succeeded(hr = RequestLauncherClose(launcher.pid, launcher.pid)))
                return hr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return hr;
    }

    std::string DefaultProfile() const
    {
        return home.path() + "/config/Orbelan/Plotara/defprofiles/demo.plp";
    }
};

TEST_F(LauncherProcessTest, StartedUnderControlSignalsAndClosesOnItsOwnCloseRequestOnly)
{
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    launcher = StartLauncher(PLOTARA_LAUNCHER, {scheme, "/control"});
    ASSERT_GT(launcher.pid, 0);
    ASSERT_TRUE(launcher.semaphoreCreated);
    ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted);
    // The semaphore's name is gone again.
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem." + StartupSemaphoreName(launcher.pid).substr(1)));

    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid + 1), Platform::S_FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running());

    // The scheme is open: the close button would ask, the close request does not.
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(), 0);
    // It ran the demo scheme: stopping saved its default profile.
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/config/Orbelan/Plotara/defprofiles/demo.plp"));
    // Its socket went with it.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/run/plotara/server-" + std::to_string(launcher.pid)));
}

// An events sink of the client's own.
class PlotaraSink final : public Platform::DispatchObject<IPlotaraEvents> {};

TEST_F(LauncherProcessTest, ApplicationObjectOfALauncherUnderControl)
{
    using namespace Platform;
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    launcher = StartLauncher(PLOTARA_LAUNCHER, {scheme, "/control"});
    ASSERT_GT(launcher.pid, 0);
    ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted);
    std::string path;
    ASSERT_EQ(LauncherSocketPath(launcher.pid, path), S_OK);
    AutomationClient client;
    ASSERT_EQ(client.connect(path), S_OK);
    client.setCallTimeout(std::chrono::seconds(60));
    Ptr<IPlotara> app;
    // Under control only the per-process class id reaches this Launcher.
    EXPECT_TRUE(Failed(client.createInstance(CLSID_Plotara, app)));
    ASSERT_EQ(client.createInstance(PerProcessClassId(CLSID_Plotara, static_cast<std::uint32_t>(launcher.pid)), app),
              S_OK);
    ASSERT_TRUE(app);

    Ptr<IDispatch> schemeObject;
    ASSERT_EQ(app->get_Scheme(&schemeObject), S_OK);
    ASSERT_TRUE(schemeObject);
    Variant description;
    ASSERT_EQ(InvokeByName(schemeObject.get(), "Description", InvokeKind::Get, {}, &description), S_OK);
    EXPECT_EQ(description.stringValue(), "Demo");
    // The same scheme again: S_OK, and the scheme object is still the running scheme's.
    EXPECT_EQ(app->Open(scheme, -1), S_OK);
    description = Variant();
    ASSERT_EQ(InvokeByName(schemeObject.get(), "Description", InvokeKind::Get, {}, &description), S_OK);
    EXPECT_EQ(description.stringValue(), "Demo");

    std::string text;
    EXPECT_EQ(app->get_ProductVersion(&text), S_OK);
    EXPECT_EQ(text, "1.0.0");
    EXPECT_EQ(app->get_OptionList(&text), S_OK);
    EXPECT_EQ(text, "Swept IMD,Gain Compression,Time Domain,Pulse");
    // Without a scheme the profile members do nothing and succeed. (A scheme that fails to
    // open would show the scheme manager's message in the Launcher's window, as from the menu.)
    EXPECT_EQ(app->CloseScheme(), S_OK);
    Ptr<IDispatch> none;
    EXPECT_EQ(app->get_Scheme(&none), S_OK);
    EXPECT_FALSE(none);
    const std::string profile = home.path() + "/p.plp";
    EXPECT_EQ(app->SaveProfile(profile), S_OK);
    EXPECT_EQ(app->OpenProfile(profile), S_OK);
    EXPECT_EQ(app->DefaultProfile(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_EQ(app->get_DeviceSN(&text), S_OK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(app->get_DeviceType(&text), S_OK);
    EXPECT_EQ(text, "");

    // With a scheme: profiles go through the main window.
    ASSERT_EQ(app->Open(scheme, 0), S_OK);
    EXPECT_EQ(app->SaveProfile(profile), S_OK);
    EXPECT_TRUE(std::filesystem::exists(profile));
    EXPECT_EQ(app->OpenProfile(profile), S_OK);
    EXPECT_EQ(app->DefaultProfile(), S_OK);
    EXPECT_EQ(app->CloseScheme(), S_OK);
    EXPECT_EQ(app->get_Scheme(&none), S_OK);
    EXPECT_FALSE(none);

    VARIANT_BOOL visible = 0;
    EXPECT_EQ(app->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(app->put_Visible(0), S_OK);
    EXPECT_EQ(app->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(app->put_Visible(-1), S_OK);
    EXPECT_EQ(app->get_Visible(&visible), S_OK);
    EXPECT_EQ(visible, 1);

    // Calls by name as a script makes them.
    Variant options;
    EXPECT_EQ(InvokeByName(app.get(), "optionlist", InvokeKind::Get, {}, &options), S_OK);
    EXPECT_EQ(options.stringValue(), "Swept IMD,Gain Compression,Time Domain,Pulse");

    // Five event sinks, not six.
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(app, points), S_OK);
    for (int i = 0; i < 5; ++i) {
        std::uint32_t cookie = 0;
        EXPECT_EQ(points->Advise(IPlotaraEvents::iid, MakeObject<PlotaraSink>().get(), &cookie), S_OK) << i;
    }
    std::uint32_t cookie = 0;
    EXPECT_EQ(points->Advise(IPlotaraEvents::iid, MakeObject<PlotaraSink>().get(), &cookie), CONNECT_E_ADVISELIMIT);

    // Releasing the object does not end a Launcher started by a controlling program.
    points.reset();
    app.reset();
    client.disconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running());
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), S_OK);
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(LauncherProcessTest, StartedForAClientItEndsWithTheLastObject)
{
    using namespace Platform;
    launcher = StartLauncher(PLOTARA_LAUNCHER, {"/Automation"});
    ASSERT_GT(launcher.pid, 0);
    ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted);
    std::string path;
    ASSERT_EQ(LauncherSocketPath(launcher.pid, path), S_OK);
    AutomationClient client;
    ASSERT_EQ(client.connect(path), S_OK);
    Ptr<IPlotara> first, second;
    ASSERT_EQ(client.createInstance(CLSID_Plotara, first), S_OK);
    ASSERT_EQ(client.createInstance(CLSID_Plotara, second), S_OK);
    first.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running());
    std::string version;
    EXPECT_EQ(second->get_ProductVersion(&version), S_OK);
    second.reset();
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(LauncherProcessTest, RegisteredServerIsStartedForItsProgIdAndUnregistered)
{
    using namespace Platform;
    auto run = [&](const char* serverSwitch) {
        std::vector<std::string> args = {PLOTARA_LAUNCHER, serverSwitch};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        launcher.pid = ::fork();
        if (launcher.pid == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        reaped = false;
        return WaitExit();
    };
    ASSERT_EQ(run("/regserver"), 0);
    const std::vector<LocalServerRecord> records = LoadLocalServers();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].clsid, CLSID_Plotara);
    EXPECT_EQ(records[0].progId, "Launcher.Plotara");
    EXPECT_EQ(std::filesystem::canonical(records[0].program), std::filesystem::canonical(PLOTARA_LAUNCHER));
    EXPECT_EQ(records[0].arguments, std::vector<std::string>{"/Automation"});
    EXPECT_EQ(LocalServerFile(), home.path() + "/data/plotara/automation/classes");

    // A client creates the object by its ProgID: the Launcher is started for it.
    ClassRegistry registry;
    registry.setStartTimeout(std::chrono::seconds(60));
    EXPECT_EQ(registry.loadPersistent(), 1u);
    Ptr<IPlotara> app;
    ASSERT_EQ(registry.createInstance(kPlotaraProgId, app), S_OK);
    std::string version;
    EXPECT_EQ(app->get_ProductVersion(&version), S_OK);
    EXPECT_EQ(version, "1.0.0");
    app.reset();

    ASSERT_EQ(run("-UnRegServer"), 0);
    EXPECT_TRUE(LoadLocalServers().empty());
}

// A registration file that is refused (others may write it) fails both switches with status 1,
// and the error output says which file and why; the file is left as it is.
TEST_F(LauncherProcessTest, RegistrationOverARefusedFileSaysWhy)
{
    const std::string file = Platform::LocalServerFile();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "kept\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_write);
    for (const char* serverSwitch : {"/regserver", "-UnRegServer"}) {
        const std::string errors = home.path() + "/errors";
        Spawn(PLOTARA_LAUNCHER, {serverSwitch}, home.path(), errors);
        EXPECT_EQ(WaitExit(), 1) << serverSwitch;
        EXPECT_NE(ReadFile(errors).find(
                      file + ": refused: not a file of this user's own that only this user may write"),
                  std::string::npos)
            << serverSwitch << ": " << ReadFile(errors);
        EXPECT_EQ(ReadFile(file), "kept\n") << serverSwitch;
    }
}

TEST_F(LauncherProcessTest, CloseRequestToALauncherThatIsNotThereFails)
{
    EXPECT_TRUE(Platform::Failed(RequestLauncherClose(::getpid(), ::getpid())));
}

TEST_F(LauncherProcessTest, WithoutASemaphoreTheLauncherStartsNormally)
{
    // Started without the controller's semaphore (an ordinary start with the splash).
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    Spawn(PLOTARA_LAUNCHER, {scheme}, home.path(), home.path() + "/errors");
    EXPECT_EQ(CloseOnceServing(), Platform::S_OK);
    EXPECT_EQ(WaitExit(), 0);
}

// scripts/run.sh runs "build/<preset>/bin/Launcher build/<preset>/bin/schemes/demo.qms" from
// the source folder: the relative scheme name is the start folder's, though the Launcher makes
// its own folder current.
TEST_F(LauncherProcessTest, TheRunScriptsRelativeInvocationOpensTheDemo)
{
    env.set("PLOTARA_UNATTENDED", "1");   // a refused scheme ends the program instead of waiting
    const std::string bin =
        std::filesystem::relative(std::string(PLOTARA_BINARY_DIR) + "/bin", PLOTARA_SOURCE_DIR)
            .string();
    Spawn(bin + "/Launcher", {bin + "/schemes/demo.qms"}, PLOTARA_SOURCE_DIR,
          home.path() + "/errors");
    EXPECT_EQ(CloseOnceServing(), Platform::S_OK) << ReadFile(home.path() + "/errors");
    EXPECT_EQ(WaitExit(), 0);
    // The demo ran: stopping it saved its default profile.
    EXPECT_TRUE(std::filesystem::exists(DefaultProfile()));
}

// Ctrl+C in the terminal, or SIGTERM from the session: closed as by a close request.
TEST_F(LauncherProcessTest, TerminationSignalsCloseAsACloseRequestDoes)
{
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        std::filesystem::remove(DefaultProfile());
        launcher = StartLauncher(PLOTARA_LAUNCHER, {scheme, "/control"});
        reaped = false;
        ASSERT_GT(launcher.pid, 0);
        ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted);
        ASSERT_EQ(::kill(launcher.pid, signalNumber), 0);
        EXPECT_EQ(WaitExit(), 0);
        // The scheme was stopped and saved its default profile; the socket went.
        EXPECT_TRUE(std::filesystem::exists(DefaultProfile()));
        EXPECT_FALSE(std::filesystem::exists(home.path() + "/run/plotara/server-" +
                                             std::to_string(launcher.pid)));
    }
}

// A start-up semaphore of this user that is too small to be one (an empty file in /dev/shm) is
// refused with a message; the Launcher runs on.
TEST_F(LauncherProcessTest, ASemaphoreTooSmallToBeOneIsRefused)
{
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    for (const std::size_t size : {std::size_t(0), sizeof(sem_t) - 1}) {
        SCOPED_TRACE(size);
        std::string object;
        Spawn(PLOTARA_LAUNCHER, {scheme, "/control"}, home.path(), home.path() + "/errors",
              [&](pid_t pid) {
                  object = "/dev/shm/sem." + StartupSemaphoreName(pid).substr(1);
                  const int fd = ::open(object.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                  ASSERT_GE(fd, 0);
                  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
                  ::close(fd);
              });
        EXPECT_EQ(CloseOnceServing(), Platform::S_OK);
        EXPECT_EQ(WaitExit(), 0);
        const std::string errors = ReadFile(home.path() + "/errors");
        EXPECT_NE(errors.find("the start-up semaphore " + object + " is refused: it is too small"),
                  std::string::npos)
            << errors;
        std::filesystem::remove(object);
    }
}

} // namespace
