/*
 * Drives an analyser through a Launcher child process. Connect finds the installation folder,
 * starts a Launcher on the K4T scheme, opens an automation connection to it and fills the device's
 * node pointers by name, channel by channel, before the scheme's VISA node connects to the
 * instrument. Sweep and calibration events come back through two sinks that signal one shared
 * completion event. Disconnect undoes this in reverse: advises, node pointers, connection, then
 * the process. The connection is guarded by m_clientLock, so a wait or call in progress can be
 * cancelled from elsewhere.
 */
#include "ScpiSna/Device.h"

#include <dlfcn.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Platform/Settings.h"
#include "PlatformVisa/Visa.h"
#include "ScpiCore/Parser.h"
#include "ScpiSna/Tree.h"

namespace ScpiSna {

using namespace Platform;
using ScpiCore::CEvent;
using ScpiCore::WaitForAny;

namespace {

constexpr const char* kUninstallKey =
    "SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Plotara K4T_is1";
// Longest InstallLocation that FindInstallFolder accepts; a longer value counts as no
// installation.
constexpr std::size_t kInstallLocationMax = 254;
// Reaping a Launcher: after the close request, after SIGTERM; then SIGKILL.
constexpr auto kCloseGrace = std::chrono::seconds(15);
constexpr auto kTermGrace = std::chrono::seconds(5);

// stat follows symbolic links, so a link to a regular file passes. With `executable` false the
// file only has to exist.
bool IsRegularFile(const std::string& path, bool executable)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (!executable || ::access(path.c_str(), X_OK) == 0);
}

// Asks the dynamic linker which file holds this very function, resolves links in its path and cuts
// after the last slash: "/opt/app/lib.so" gives "/opt/app/". Any failure gives an empty string,
// which CheckInstallFolder rejects.
std::string ResolveLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ResolveLibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved))
        return {};
    std::string path(resolved);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Resolved as the library is loaded.
const std::string g_libraryFolder = ResolveLibraryFolder();

// Waits up to `bound` for the child to end; true once it is reaped.
bool ReapWithin(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // ECHILD means there is no such child left to wait for, so it counts as reaped. Other
        // errors are polled again until the deadline. The check comes before the deadline test, so
        // even a zero bound looks once.
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

template <class I>
HRESULT QueryMember(const Ptr<IDispatch>& object, Ptr<I>& member)
{
    Ptr<I> bound;
    const HRESULT hr = Query(object, bound);
    if (hr == E_NOINTERFACE) {
        member.reset();
        return hr;
    }
    CheckCom(hr);
    if (!bound)
        throw CComError{E_POINTER};
    member = std::move(bound);
    return S_OK;
}

// Node `name` of `scheme` as I into `member`: E_NOINTERFACE leaves the member empty; any other
// failure throws.
template <class I>
void BindNode(const Ptr<ISchemeManager>& scheme, const char* name, Ptr<I>& member)
{
    // A parent that was left empty for lack of its interface is caught here, when the first child
    // is looked up under it.
    if (!scheme)
        throw CComError{E_POINTER};
    Ptr<IDispatch> object;
    CheckCom(scheme->get_Plugin(name, &object));
    if (!object)
        throw CComError{E_POINTER};
    QueryMember(object, member);
}

} // namespace

// Turns a failure code into CComError. Success codes are handed back unchanged, so a caller can
// still tell them apart.
HRESULT CheckCom(HRESULT hr)
{
    if (Failed(hr))
        throw CComError{hr};
    return hr;
}

bool ToInt32(double value, std::int32_t& out)
{
    // The limits are exclusive because the cast drops the fraction: -2147483648.9 still becomes
    // -2147483648, while 2147483648.0 does not fit. NaN fails both comparisons, and the negated
    // test rejects it. `out` is untouched on failure.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

void LogDriver(const std::string& text)
{
    std::fprintf(stderr, "libObScpiSNA64: %s\n", text.c_str());
}

// ---------------------------------------------------------------- CEventSink

void CEventSink::Hook(std::function<void()> callback)
{
    std::lock_guard lock(m_lock);
    m_callbacks.push_back(std::move(callback));
}

// Invoke runs the callbacks under the same lock, so once this returns none is still running on
// another thread and none will start. The device's destructor depends on that, as its callbacks
// capture `this`.
void CEventSink::Unhook()
{
    std::lock_guard lock(m_lock);
    m_callbacks.clear();
}

HRESULT CEventSink::QueryInterface(const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The event interfaces are answered with the plain IDispatch pointer: events arrive through
    // Invoke by id, not through methods of their own.
    if (iid == IUnknown::iid || iid == IDispatch::iid || iid == ITrace_COMEvents::iid ||
        iid == ICalibration_COMEvents::iid) {
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

std::uint32_t CEventSink::AddRef()
{
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t CEventSink::Release()
{
    // The release/acquire ordering makes what other holders wrote before dropping their references
    // visible to the thread that deletes the sink.
    const std::uint32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CEventSink::GetIDsOfNames(const Guid&, std::string_view name, DISPID* id)
{
    if (!id)
        return E_POINTER;
    // Names are matched without regard to case, and the one known name maps to id 1, the id Invoke
    // accepts.
    std::string lower(name);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "sweependedevent")
        return DISP_E_UNKNOWNNAME;
    *id = 1;
    return S_OK;
}

HRESULT CEventSink::Invoke(DISPID id, const Guid&, InvokeKind kind, std::vector<Variant>&,
                           Variant*, ErrorInfo*)
{
    if (id != 1 || !HasKind(kind, InvokeKind::Method))
        return DISP_E_MEMBERNOTFOUND;
    // The callbacks run on the thread that delivers the event, with the lock held, so they should
    // stay short. The device's own callbacks only count and set an event.
    std::lock_guard lock(m_lock);
    for (const auto& callback : m_callbacks)
        callback();
    return S_OK;
}

// ---------------------------------------------------------------- installation

const std::string& LibraryFolder()
{
    return g_libraryFolder;
}

// The folder must end in a slash, since the file names are appended directly.
bool CheckInstallFolder(const std::string& folder)
{
    return !folder.empty() && IsRegularFile(folder + "Launcher", true) &&
           IsRegularFile(folder + "schemes/K4T.qsz", false);
}

// The library's own folder wins over the registered one. `folder` is written only on success.
bool FindInstallFolder(const std::string& ownFolder, std::string& folder)
{
    if (CheckInstallFolder(ownFolder)) {
        folder = ownFolder;
        return true;
    }
    const std::optional<std::string> value = ReadSetting(kUninstallKey, "InstallLocation");
    // The registered path must be absolute and end in a slash: "/opt/app/" can pass, "/opt/app"
    // cannot. It must also hold the Launcher and the scheme.
    if (!value || value->empty() || value->size() > kInstallLocationMax ||
        value->front() != '/' || value->back() != '/' || !CheckInstallFolder(*value))
        return false;
    folder = *value;
    return true;
}

// ---------------------------------------------------------------- SChannel

void SChannel::Release()
{
    // Drops the node pointers only; the channel's index and sweep type stay until BindChannel sets
    // them again.
    m_pScheme.reset();
    m_pEditAvrg.reset();
    m_pCompensation.reset();
    m_pFrequencyOffset.reset();
    m_pFrequencyRange.reset();
    m_pAveraging.reset();
    m_pList.reset();
    m_pPowerRange.reset();
    m_pSweep.reset();
    m_pChannelType.reset();
    m_pPwrCorrection.reset();
    for (SMeasSlot& slot : m_meas) {
        slot.m_pScheme.reset();
        slot.m_pCalMatrix.reset();
        slot.m_pCalWizard.reset();
    }
}

// ---------------------------------------------------------------- CDevice

CDevice::CDevice(ScpiCore::CIOBuffer* ioBuffer, const std::vector<ScpiCore::SScpiLevel>* levels)
    : CGenericDevice(ioBuffer)
{
    m_pSweepSink = new CEventSink;
    m_pCalSink = new CEventSink;
    // Both callbacks capture the bare `this`, so they must be unhooked before the device goes
    // away.
    m_pSweepSink->Hook([this] { OnSweepEnded(); });
    m_pCalSink->Hook([this] { OnCalibrationEvent(); });
    ScpiCore::RegisterLevels(levels ? levels : &SnaTree().Levels());
}

CDevice::~CDevice()
{
    StopThread();
    // A sink can outlive the device if someone else still holds a reference; unhooked, it then has
    // nothing left to call.
    m_pSweepSink->Unhook();
    m_pCalSink->Unhook();
    // An open abandoned before the device thread could disconnect leaves its Launcher here.
    if (m_bLauncher || m_process.pid > 0)
        Disconnect();
    m_calAdvise = {};
    m_errors.clear();
    m_sinkEvents.clear();
    ReleaseAll();
    m_pDiagram.reset();
    m_pMarker.reset();
    m_pQuantity.reset();
    m_pTimeDomain.reset();
    m_pSmoothing.reset();
    m_pSParams.reset();
    m_pTrace.reset();
    {
        std::lock_guard lock(m_clientLock);
        m_client.disconnect();
    }
    m_pSweepSink->Release();
    m_pCalSink->Release();
}

int CDevice::PushError(int code, const std::string& text)
{
    // When the queue is full, the newest entry gives way to the overflow error and the incoming
    // one is dropped, so the oldest errors survive. The result is 0 either way.
    if (m_errors.size() >= kErrorQueueLimit) {
        m_errors.back() = {-350, "Queue overflow"};
        return 0;
    }
    m_errors.push_back({code, text});
    return 0;
}

void CDevice::CancelWaits()
{
    // The flag is set before the lock is taken. StartOwnLauncher publishes its client under that
    // lock and tests for cancellation there, so whichever side comes second disconnects it.
    m_bCancel.store(true, std::memory_order_release);
    m_hCancelEvent.Set();
    std::lock_guard lock(m_clientLock);
    if (m_bOwnClient)
        m_client.disconnect();
}

bool CDevice::LauncherConnected()
{
    std::lock_guard lock(m_clientLock);
    // Without a client of its own the device reports true; false means that its own connection was
    // lost.
    return !m_bOwnClient || m_client.isConnected();
}

void CDevice::SetCallTimeout(std::uint32_t ms)
{
    std::lock_guard lock(m_clientLock);
    if (m_bOwnClient)
        m_client.setCallTimeout(std::chrono::milliseconds(ms));
}

// A failure returns at once without cleaning up. m_process keeps the pid of a Launcher already
// started, and Disconnect or the destructor closes it later.
int CDevice::Connect(const char* address, std::uint32_t timeoutMs)
{
    m_sinkEvents.clear();
    m_hOpcEvent.Set();
    std::string folder;
    if (!FindInstallFolder(LibraryFolder(), folder))
        return VI_ERROR_LIBRARY_NFOUND;
    const int started = StartOwnLauncher(folder, timeoutMs);
    if (started != VI_SUCCESS)
        return started;
    m_szAddress = address ? address : "";
    return BindLauncher(timeoutMs);
}

int CDevice::StartOwnLauncher(const std::string& folder, std::uint32_t timeoutMs)
{
    // The scheme by its full path: a relative name would be looked up in the host program's
    // working folder first.
    m_process = LauncherControl::StartLauncher(folder + "Launcher",
                                               {folder + "schemes/K4T.qsz", "/control"});
    if (m_process.pid <= 0 || !m_process.semaphoreCreated)
        return VI_ERROR_LIBRARY_NFOUND;
    // Cancelling or stopping ends this wait early and is reported as a time-out too.
    const LauncherControl::EStartWait wait = LauncherControl::WaitForLauncherStart(
        m_process, std::chrono::milliseconds(timeoutMs), [this] { return Cancelled() || Stopping(); });
    if (wait != LauncherControl::EStartWait::Posted)
        return VI_ERROR_TMO;

    std::string path;
    if (Failed(LauncherControl::LauncherSocketPath(m_process.pid, path)))
        return VI_ERROR_LIBRARY_NFOUND;
    // Until it is moved into m_client this connection is out of CancelWaits' reach, so the call
    // time-out is what bounds createInstance.
    AutomationClient client;
    if (Failed(client.connect(path)))
        return VI_ERROR_LIBRARY_NFOUND;
    client.setCallTimeout(std::chrono::milliseconds(kLauncherCallBoundMs));
    Ptr<LauncherControl::IPlotara> application;
    // The class id is derived from the child's pid, which ties the request to this Launcher and
    // not to another one running at the same time.
    const HRESULT hr = client.createInstance(
        LauncherControl::PerProcessClassId(LauncherControl::CLSID_Plotara,
                                           static_cast<std::uint32_t>(m_process.pid)),
        application);
    {
        // From here on CancelWaits ends the connection (and with it a call in progress).
        std::lock_guard lock(m_clientLock);
        m_client = std::move(client);
        m_bOwnClient = true;
        if (Cancelled())
            m_client.disconnect();
    }
    m_pPlotara = std::move(application);
    // `hr` is tested only after the client has been stored, so Disconnect also finds the
    // connection of a failed start.
    if (Failed(hr) || !m_pPlotara || Cancelled())
        return VI_ERROR_LIBRARY_NFOUND;
    return VI_SUCCESS;
}

// Returns the VISA node's status, or VI_ERROR_SYSTEM_ERROR when an automation call throws. Only
// the scheme and the VISA node are required here; other nodes may stay empty if they lack the
// interface.
int CDevice::BindLauncher(std::uint32_t timeoutMs)
{
    try {
        if (!m_pPlotara)
            throw CComError{E_POINTER};
        Ptr<IDispatch> scheme;
        CheckCom(m_pPlotara->get_Scheme(&scheme));
        if (!scheme)
            throw CComError{E_POINTER};
        QueryMember(scheme, m_pScheme);
        if (!m_pScheme)
            throw CComError{E_NOINTERFACE};
        BindNode(m_pScheme, "EthernetInterface", m_pVisa);
        BindNode(m_pScheme, "Diagram", m_pDiagramControl);
        BindNode(m_pScheme, "SyncIn", m_pSyncIn);
        BindNode(m_pScheme, "SyncOut", m_pSyncOut);
        BindNode(m_pScheme, "ImpulseMsr", m_pImpulseMsr);
        BindNode(m_pScheme, "ExtRefGen", m_pExtRefGen);
        BindNode(m_pScheme, "DetectorManager", m_pDetectorManager);
        // BindChannel reports failure by its result instead of throwing, so one channel that
        // cannot be bound does not stop the open.
        for (int index = 0; index < 4; ++index)
            BindChannel(index);
        if (!m_pVisa)
            throw CComError{E_POINTER};
        // Preset to an error, so a call that leaves the status unwritten does not read as
        // connected.
        std::int32_t status = std::int32_t(VI_ERROR_RSRC_NFOUND);
        // The VISA node waits up to the open time-out itself.
        SetCallTimeout(std::uint32_t(std::min<std::uint64_t>(std::uint64_t(timeoutMs) + kLauncherCallBoundMs, 0xFFFFFFF0u)));
        const HRESULT hr = m_pVisa->Connect(m_szAddress, &status,
                                            std::int32_t(std::min<std::uint32_t>(timeoutMs, INT32_MAX)));
        // Restored before CheckCom can throw; otherwise a failed connect would leave the long
        // limit in force for later calls.
        SetCallTimeout(kLauncherCallBoundMs);
        CheckCom(hr);
        m_nVisaStatus = status;
        if (status == 0) {
            CEvent* events[2] = {&m_hCancelEvent, &m_hStopEvent};
            // Running into the time-out is the good case: the settling time passed undisturbed. A
            // cancel or stop event cuts it short, and m_bLauncher is then not set.
            if (WaitForAny(events, 2, m_nSettleMs) != ScpiCore::kWaitTimeout)
                return VI_ERROR_TMO;
        }
        m_sSelectedParameter.clear();
        m_bLauncher = status == 0;
        return status;
    } catch (const CComError& e) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", unsigned(e.hr));
        LogDriver(std::string("connecting the analyser scheme failed: 0x") + code);
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// Binds Channel1 to Channel4 for index 0 to 3. A failure returns its code and leaves the members
// bound so far in place.
HRESULT CDevice::BindChannel(int index)
{
    if (index < 0 || index > 3)
        return E_INVALIDARG;
    SChannel& channel = m_channels[std::size_t(index)];
    try {
        channel.m_nIndex = index;
        BindNode(m_pScheme, ("Channel" + std::to_string(index + 1)).c_str(), channel.m_pScheme);
        BindNode(channel.m_pScheme, "ChannelType", channel.m_pChannelType);
        if (channel.m_pChannelType) {
            double type = 0;
            CheckCom(channel.m_pChannelType->get_Value(0, &type));
            std::int32_t whole = 0;
            // The type is cut to a whole number first, so 1.0 selects the power sweep while 0.4
            // counts as 0, the frequency sweep. A value outside the 32-bit range also gives 0.
            channel.m_bPowerSweep = ToInt32(type, whole) && whole != 0 ? 1 : 0;
        }
        Ptr<ISchemeManager> inner;
        BindNode(channel.m_pScheme, "Channel", inner);
        BindNode(inner, "Sweep", channel.m_pSweep);
        BindNode(inner, "FrequencyRange", channel.m_pFrequencyRange);
        BindNode(inner, "PowerRange", channel.m_pPowerRange);
        BindNode(inner, "Compensation", channel.m_pCompensation);
        BindNode(inner, "Averaging", channel.m_pAveraging);
        // Both branches fill the same members from differently named nodes, so code using m_pList
        // or m_pEditAvrg need not ask for the sweep type.
        if (!channel.m_bPowerSweep) {
            BindNode(inner, "FrequencyList", channel.m_pList);
            BindNode(inner, "EditAvrg", channel.m_pEditAvrg);
            BindNode(inner, "FrequencyOffset", channel.m_pFrequencyOffset);
            BindNode(inner, "PwrCorrection", channel.m_pPwrCorrection);
            for (int k = 1; k <= 5; ++k) {
                SMeasSlot& slot = channel.m_meas[std::size_t(k - 1)];
                BindNode(inner, ("meas_" + std::to_string(k)).c_str(), slot.m_pScheme);
                Ptr<ISchemeManager> measurement;
                // For a frequency sweep the calibration nodes sit one level deeper, under
                // "Measurement"; for a power sweep they hang directly on the slot's scheme.
                BindNode(slot.m_pScheme, "Measurement", measurement);
                BindNode(measurement, "calib_matrix", slot.m_pCalMatrix);
                BindNode(measurement, "calibration_wizard", slot.m_pCalWizard);
            }
        } else {
            BindNode(inner, "PowerList", channel.m_pList);
            BindNode(inner, "EditAvrgDyn", channel.m_pEditAvrg);
            // No such nodes are bound for a power sweep, so pointers from an earlier frequency
            // sweep must go.
            channel.m_pFrequencyOffset.reset();
            channel.m_pPwrCorrection.reset();
            for (int k = 1; k <= 5; ++k) {
                SMeasSlot& slot = channel.m_meas[std::size_t(k - 1)];
                BindNode(inner, ("measurement" + std::to_string(k) + "dyn").c_str(), slot.m_pScheme);
                BindNode(slot.m_pScheme, "calibration_matrix_keeper", slot.m_pCalMatrix);
                BindNode(slot.m_pScheme, "calibration_wizard", slot.m_pCalWizard);
            }
        }
        return S_OK;
    } catch (const CComError& e) {
        return e.hr;
    }
}

void CDevice::UnadviseSweeps()
{
    while (!m_sinkEvents.empty()) {
        // The entry leaves the list before the calls are made, so a failing unadvise is logged
        // once and the loop still ends.
        SSinkEntry entry = std::move(m_sinkEvents.back());
        m_sinkEvents.pop_back();
        Ptr<IConnectionPointContainer> points;
        HRESULT hr = Query(entry.trace, points);
        if (Succeeded(hr) && points)
            hr = points->Unadvise(ITrace_COMEvents::iid, entry.cookie);
        if (Failed(hr))
            LogDriver("ending a sweep advise failed");
    }
    m_nPendingSweeps.store(0);
}

void CDevice::OnSweepEnded()
{
    // fetch_sub returns the old count, hence the extra -1. With two sweeps pending, the first
    // event leaves 1 and signals nothing; the second leaves 0 and sets the event.
    if (m_nPendingSweeps.fetch_sub(1) - 1 <= 0)
        m_hOpcEvent.Set();
}

void CDevice::OnCalibrationEvent()
{
    m_hOpcEvent.Set();
}

void CDevice::ReleaseAll()
{
    m_pCalibration.reset();
    m_pPulse.reset();
    m_pOffsetRange.reset();
    m_pScheme.reset();
    m_pImpulseMsr.reset();
    m_pDetectorManager.reset();
    m_pExtRefGen.reset();
    m_pSyncOut.reset();
    m_pSyncIn.reset();
    m_pDiagramControl.reset();
    m_pVisa.reset();
    for (SChannel& channel : m_channels)
        channel.Release();
    m_pPlotara.reset();
}

// The order matters: advises are ended while the node pointers and the connection still exist,
// pointers are released before the connection closes, and the process is closed last.
void CDevice::Disconnect()
{
    m_bLauncher = false;
    m_hOpcEvent.Reset();
    // Every step goes on after a failure: the Launcher is always closed and reaped.
    UnadviseSweeps();
    // A zero cookie means no advise is active. This must precede ReleaseAll, which drops
    // m_pCalibration.
    if (m_calAdvise.cookie != 0) {
        Ptr<IConnectionPointContainer> points;
        HRESULT hr = Query(m_pCalibration, points);
        if (Succeeded(hr) && points)
            hr = points->Unadvise(ICalibration_COMEvents::iid, m_calAdvise.cookie);
        if (Failed(hr))
            LogDriver("ending the calibration advise failed");
        m_calAdvise = {};
    }
    ReleaseAll();
    {
        std::lock_guard lock(m_clientLock);
        m_client.disconnect();
        m_bOwnClient = false;
    }
    CloseOwnLauncher();
    m_nVisaStatus = 0;
}

void CDevice::CloseOwnLauncher()
{
    const pid_t pid = m_process.pid;
    if (pid <= 0)
        return;
    // Cleared first, so a second call finds no pid and does nothing.
    m_process = {};
    // Zero means the child is still running. One that has already ended is reaped by this call and
    // skips the close request.
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        const HRESULT hr = LauncherControl::RequestLauncherClose(pid, pid);
        // If the close request fails, the 15 s wait is skipped and SIGTERM follows at once, with 5
        // s before SIGKILL. After that the wait has no time limit.
        if (Failed(hr) || !ReapWithin(pid, kCloseGrace)) {
            ::kill(pid, SIGTERM);
            if (!ReapWithin(pid, kTermGrace)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    // What a Launcher that was killed could not remove: its start-up semaphore and its socket.
    ::sem_unlink(LauncherControl::StartupSemaphoreName(pid).c_str());
    std::string socket;
    struct stat st {};
    // lstat does not follow links, so the path is removed only if it is itself a socket.
    if (Succeeded(LauncherControl::LauncherSocketPath(pid, socket)) &&
        ::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(socket.c_str());
}

void CDevice::ProcessMessage(const char* message, std::size_t length)
{
    ScpiCore::ProcessMessage(message, length, this, this);
}

} // namespace ScpiSna
