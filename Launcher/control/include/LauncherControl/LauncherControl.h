#pragma once
// Outside control of the Launcher: what a controlling program and the Launcher share.
//
// A controlling program starts one Launcher with a scheme file and "/control" (StartLauncher).
// Before the child runs the Launcher, the controller creates the start-up semaphore named
// after the child's process id ("/OrbelanPlotaraLauncher<pid>"); the Launcher posts it once its
// main window is built and the scheme has been opened (or has failed to open). From then on the
// controller reaches the Launcher's objects on its automation socket ("server-<pid>" in the
// user's automation folder, see Platform/AutomationRemote.h), and ends it with a close request
// carrying that Launcher's process id (RequestLauncherClose). A close request with another
// process id is ignored; the automation layer refuses peers of another user id.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Automation.h"

namespace LauncherControl {

// The close request. Close(processId) closes the Launcher without asking the user when
// `processId` is its own process id: S_OK; any other id is ignored: S_FALSE.
class ILauncherControl : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{3C8F6A4E-1D52-4B7B-9E0A-6B2F4D91C7E3}");
    static const Platform::InterfaceInfo& info();

    // 1: asks the Launcher of process `processId` to close.
    virtual Platform::HRESULT Close(std::int32_t processId) = 0;
};

// The application object: schemes, profiles, the main window's visibility, the product version
// and the device information of the Launcher that serves it. Every member returns S_OK or E_FAIL
// (DISP_E_EXCEPTION with error information when a member fails unexpectedly).
class IPlotara : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{F541A355-8237-40D9-B1E2-AAAAE059B144}");
    static const Platform::InterfaceInfo& info();

    // 1: opens a scheme (S_OK also when it is open already).
    virtual Platform::HRESULT Open(const std::string& szFileName, Platform::VARIANT_BOOL bRestoreProfile) = 0;
    // 2: the open scheme's object; null without one.
    virtual Platform::HRESULT get_Scheme(Platform::Ptr<Platform::IDispatch>* Value) = 0;
    // 3: applies a profile (S_OK also without an open scheme).
    virtual Platform::HRESULT OpenProfile(const std::string& szProfileName) = 0;
    // 4: closes the open scheme.
    virtual Platform::HRESULT CloseScheme() = 0;
    // 5: 1 while the main window is shown, 0 otherwise; any non-zero value shows it.
    virtual Platform::HRESULT get_Visible(Platform::VARIANT_BOOL* Value) = 0;
    virtual Platform::HRESULT put_Visible(Platform::VARIANT_BOOL Value) = 0;
    // 6: puts the scheme's own parameters back, without asking.
    virtual Platform::HRESULT DefaultProfile() = 0;
    // 7: "1.0.0".
    virtual Platform::HRESULT get_ProductVersion(std::string* Value) = 0;
    // 8, 9: the second and the first blank-separated word of the device information.
    virtual Platform::HRESULT get_DeviceType(std::string* Value) = 0;
    virtual Platform::HRESULT get_DeviceSN(std::string* Value) = 0;
    // 10: saves a profile (S_OK also without an open scheme).
    virtual Platform::HRESULT SaveProfile(const std::string& szProfileName) = 0;
    // 11: "Swept IMD,Gain Compression,Time Domain,Pulse".
    virtual Platform::HRESULT get_OptionList(std::string* Value) = 0;
};

// The application object's events: none is ever fired; at most 5 sinks.
class IPlotaraEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{17AA68CD-F5E4-40E2-A025-BA2825417A79}");
    static const Platform::InterfaceInfo& info();
};

inline constexpr const char* kPlotaraProgId = "Launcher.Plotara";
inline constexpr std::size_t kPlotaraMaxSinks = 5;

// The class of the close-request object; each Launcher serves it under its per-process id.
inline constexpr Platform::Guid CLSID_LauncherControl =
    Platform::Guid::fromLiteral("{E2B7C4D1-58A3-4F0E-8C6D-1A9B3E7F5D20}");
// The class id of the application object.
inline constexpr Platform::Guid CLSID_Plotara =
    Platform::Guid::fromLiteral("{7B41201C-7D38-45A0-A736-D528833A4B38}");

// The class id with its first 32-bit field XOR-ed with the process id; the other twelve bytes
// unchanged.
Platform::Guid PerProcessClassId(const Platform::Guid& clsid, std::uint32_t processId);

// "/OrbelanPlotaraLauncher" followed by the process id in decimal digits.
std::string StartupSemaphoreName(pid_t processId);

// The automation socket of the Launcher of that process.
Platform::HRESULT LauncherSocketPath(pid_t processId, std::string& path);

// A Launcher started by a controlling program.
struct SStartedLauncher {
    pid_t pid = -1;
    // The start-up semaphore was created for it (and is unlinked by WaitForLauncherStart).
    bool semaphoreCreated = false;
};

// Starts `program` with `arguments` (no shell, the caller's environment), creating the start-up
// semaphore for the child before it runs the program. pid -1 when the child could not be made;
// semaphoreCreated false (the child still runs) when the semaphore could not be created.
// The child keeps only the descriptors 0, 1 and 2, starts with no signal blocked and every signal
// at its default action, and gets SIGTERM (which the Launcher takes as a close request) when the
// thread that started it ends, so a controlling program that dies leaves no Launcher behind.
SStartedLauncher StartLauncher(const std::string& program, const std::vector<std::string>& arguments);

enum class EStartWait { Posted, Exited, TimedOut, NoSemaphore, Stopped };
// Waits until the Launcher posts its start-up semaphore, the child ends, or `timeout` passes;
// the semaphore's name is removed in every case.
EStartWait WaitForLauncherStart(const SStartedLauncher& launcher, std::chrono::milliseconds timeout);
// As above; also ends (Stopped) as soon as `stopRequested` answers true (asked every few ms).
EStartWait WaitForLauncherStart(const SStartedLauncher& launcher, std::chrono::milliseconds timeout,
                                const std::function<bool()>& stopRequested);

// Sends a close request with `processId` to the Launcher of process `launcherPid`. The result of
// the request (S_OK closing, S_FALSE ignored), or the automation layer's error when the Launcher
// cannot be reached.
Platform::HRESULT RequestLauncherClose(pid_t launcherPid, std::int32_t processId);

// Typed proxy of a remote ILauncherControl.
class LauncherControlProxy final : public Platform::TypedProxy<ILauncherControl> {
public:
    using TypedProxy::TypedProxy;
    Platform::HRESULT Close(std::int32_t processId) override
    {
        return forward(&ILauncherControl::Close, processId);
    }
};

// Typed proxy of a remote IPlotara.
class PlotaraProxy final : public Platform::TypedProxy<IPlotara> {
public:
    using TypedProxy::TypedProxy;
    Platform::HRESULT Open(const std::string& f, Platform::VARIANT_BOOL r) override { return forward(&IPlotara::Open, f, r); }
    Platform::HRESULT get_Scheme(Platform::Ptr<Platform::IDispatch>* v) override { return forward(&IPlotara::get_Scheme, v); }
    Platform::HRESULT OpenProfile(const std::string& f) override { return forward(&IPlotara::OpenProfile, f); }
    Platform::HRESULT CloseScheme() override { return forward(&IPlotara::CloseScheme); }
    Platform::HRESULT get_Visible(Platform::VARIANT_BOOL* v) override { return forward(&IPlotara::get_Visible, v); }
    Platform::HRESULT put_Visible(Platform::VARIANT_BOOL v) override { return forward(&IPlotara::put_Visible, v); }
    Platform::HRESULT DefaultProfile() override { return forward(&IPlotara::DefaultProfile); }
    Platform::HRESULT get_ProductVersion(std::string* v) override { return forward(&IPlotara::get_ProductVersion, v); }
    Platform::HRESULT get_DeviceType(std::string* v) override { return forward(&IPlotara::get_DeviceType, v); }
    Platform::HRESULT get_DeviceSN(std::string* v) override { return forward(&IPlotara::get_DeviceSN, v); }
    Platform::HRESULT SaveProfile(const std::string& f) override { return forward(&IPlotara::SaveProfile, f); }
    Platform::HRESULT get_OptionList(std::string* v) override { return forward(&IPlotara::get_OptionList, v); }
};

} // namespace LauncherControl
