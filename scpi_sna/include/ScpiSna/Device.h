#pragma once
// CDevice: the analyser's session device. On connection it starts a private Launcher on the
// installation's analyser scheme with outside control, reaches its application object over the
// automation socket, binds the scheme's nodes by name and connects the scheme's VISA node to the
// instrument; on disconnection it releases everything and closes and reaps that Launcher.
//
// Threads: Connect, BindChannel, Disconnect and every handler run on the session's device thread,
// which owns the automation connection (viClose asks the device thread to disconnect, then joins
// it). The event sinks' callbacks run on the connection's event thread and touch only
// m_nPendingSweeps and m_hOpcEvent. CancelWaits may be called from any thread: it ends every long
// wait of the device thread (the Launcher's start, the pause after connecting, a call into the
// Launcher, *OPC?) at once. The error queue and the status record are device-thread data.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LauncherControl/LauncherControl.h"
#include "Platform/Automation.h"
#include "ScpiCore/GenericDevice.h"
#include "ScpiSna/Errors.h"
#include "ScpiSna/Interfaces.h"

namespace ScpiSna {

struct SErrorEntry {
    int code;
    std::string text;
};

// The error queue holds at most this many entries; the last is then -350 "Queue overflow".
constexpr std::size_t kErrorQueueLimit = 1000;

// How long a call into the Launcher may take: above the longest wait of a member (a node's
// Validate waits 10 s for its device), so a blocked Launcher fails the command.
constexpr std::uint32_t kLauncherCallBoundMs = 15000;
// The pause after the VISA node connected, before the session is handed out.
constexpr std::uint32_t kSettleAfterConnectMs = 2500;
// *OPC? waits at most max(kOpcBoundMinMs, kOpcBoundTimeouts x VI_ATTR_TMO_VALUE).
constexpr std::uint32_t kOpcBoundMinMs = 60000;
constexpr std::uint32_t kOpcBoundTimeouts = 10;

// A failing HRESULT of an automation call, caught by Connect, BindChannel, Disconnect and the
// handlers (CatchComError).
struct CComError {
    Platform::HRESULT hr;
};
// Throws CComError for a failing result; returns a succeeding one.
Platform::HRESULT CheckCom(Platform::HRESULT hr);

// The one conversion of a double to a 32-bit integer for the handlers: truncates toward zero;
// false (out untouched) for NaN and values no 32-bit integer holds.
bool ToInt32(double value, std::int32_t& out);

// An automation event sink: any call of DISPID 1 (ITrace_COMEvents.SweepEndedEvent, the
// calibration object's step event) runs the hooked callbacks. Callbacks run on the caller's
// thread under the sink's lock, so after Unhook none is running or will run.
class CEventSink final : public Platform::IDispatch {
public:
    CEventSink() = default;
    void Hook(std::function<void()> callback);
    void Unhook();

    Platform::HRESULT QueryInterface(const Platform::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Platform::HRESULT GetIDsOfNames(const Platform::Guid& iid, std::string_view name,
                                    Platform::DISPID* id) override;
    Platform::HRESULT Invoke(Platform::DISPID id, const Platform::Guid& iid,
                             Platform::InvokeKind kind, std::vector<Platform::Variant>& args,
                             Platform::Variant* result, Platform::ErrorInfo* error) override;

private:
    ~CEventSink() = default;
    std::atomic<std::uint32_t> m_refs{1};
    std::mutex m_lock;
    std::vector<std::function<void()>> m_callbacks;
};

struct SMeasSlot {
    std::int32_t m_nState = 0;
    Ptr<ISchemeManager> m_pScheme;
    Ptr<IMatrixKeeper_COM> m_pCalMatrix;
    Ptr<IRunWizard_COM> m_pCalWizard;
};

struct SChannel {
    std::int32_t m_bPowerSweep = 0;
    std::int32_t m_nIndex = 0;
    Ptr<ISchemeManager> m_pScheme;
    Ptr<IRunWizard_COM> m_pSweep;
    Ptr<IFreq_COM> m_pFrequencyRange;
    Ptr<IFreq_COM> m_pPowerRange;
    Ptr<IValue_COM> m_pCompensation;
    Ptr<IValue_COM> m_pAveraging;
    Ptr<IMatrixKeeper_COM> m_pList;
    Ptr<IMatrixKeeper_COM> m_pPwrCorrection;
    Ptr<IValue_COM> m_pEditAvrg;
    Ptr<IValue_COM> m_pFrequencyOffset;
    Ptr<IValue_COM> m_pChannelType;
    std::array<SMeasSlot, 5> m_meas;

    // Empties every member and slot.
    void Release();
};

// One channel's stimulus as the handlers last set it (also while its sweep type leaves it
// inactive).
struct SStimulusState {
    std::int32_t m_nSweepType = 0; // 0 LINear, 1 CW, 2 POWer
    double m_dFreqStart = 1e7;
    double m_dFreqStop = 2e10;
    double m_dFreqCW = 1.0005e10;
    double m_dPowStart = -20;
    double m_dPowStop = 0;
    double m_dPowLevel = 0;
    std::int32_t m_nPoints = 501;
};

// The handlers' settings cache: the stimulus per channel (by channel index), the rest per
// session.
struct SDeviceState {
    std::array<SStimulusState, 4> m_stimulus;
    std::int32_t m_bContinuous = 0;
    std::int32_t m_nTimeUnit = 0;
    std::int32_t m_nTrigSource = 0;
    std::int32_t m_nTrigMode = 0;
    std::int32_t m_nAuxInterval = 0;
    std::int32_t m_bAuxOutput = 0;
    std::int32_t m_bFormAscii = 0;
    std::int32_t m_bOffsetState = 0;
    std::int32_t m_nFormLength = 8;
    double m_dPulseWidth = 2e-8;
    double m_dPulsePeriod = 8e-5;
    std::int32_t m_nGuidedStep = 0;
    std::int32_t m_nGuidedState = 0;
    std::array<std::string, 4> m_sGuided;
    std::int32_t m_nGuidedIndex = -1;
    std::int32_t m_nGuidedFlag = 0;
};

// The installation folder (with its trailing '/'): `ownFolder` when it holds an executable
// "Launcher" and "schemes/K4T.qsz"; else the settings value "InstallLocation" of the uninstall
// key, used unchanged, when it is an absolute folder ending with '/' that holds them. False when
// neither does.
bool FindInstallFolder(const std::string& ownFolder, std::string& folder);
bool CheckInstallFolder(const std::string& folder);
// The folder of the driver library's own file, links followed, with its trailing '/'.
const std::string& LibraryFolder();

class CDevice : public ScpiCore::CGenericDevice {
public:
    // Registers `levels` (the product tree unless given) as the parser's tree.
    explicit CDevice(ScpiCore::CIOBuffer* ioBuffer,
                     const std::vector<ScpiCore::SScpiLevel>* levels = nullptr);
    ~CDevice() override;

    int PushError(int code, const std::string& text) override;
    std::string GetAddress() override { return m_szAddress; }
    int Connect(const char* address, std::uint32_t timeoutMs) override;
    void Disconnect() override;
    void CancelWaits() override;
    void ProcessMessage(const char* message, std::size_t length) override;

    // Steps of Connect after the application object is there (m_pPlotara): the scheme, its
    // top-level nodes, the four channels, the VISA node's connection to m_szAddress and the pause
    // after it. The VISA status, or VI_ERROR_SYSTEM_ERROR for a failing call.
    int BindLauncher(std::uint32_t timeoutMs);
    // Binds one channel record (0..3); a failing call ends only this channel's binding (members
    // bound so far stay) and gives its HRESULT, else S_OK.
    Platform::HRESULT BindChannel(int index);
    // Ends every advise of m_sinkEvents (last first) and sets m_nPendingSweeps to 0. Failures
    // are logged; every entry is dropped.
    void UnadviseSweeps();
    void OnSweepEnded();
    void OnCalibrationEvent();
    // ---- parameters and trace data. Each returns 0, an SCPI code or an automation status (the
    // handler passes it through MapResult); a failing automation call throws CComError, a
    // missing object counts as E_POINTER.

    // Binds m_pDiagram and m_pTrace to the first diagram's trace of that name; false when no
    // diagram has one.
    bool FindSelectedTrace(const std::string& name);
    // The selected parameter's response values (-227 when it is not found).
    std::int32_t ReadTraceData(std::vector<double>& values);
    // The values into the first diagram's trace of the selected parameter, else into a memory
    // trace "Mem1" made for them, over the stimulus grid of channel `channel`'s (0..3) start and
    // stop frequencies.
    std::int32_t WriteMemoryData(const std::vector<double>& values, int channel);
    // The selected trace's response quantity: format 0..3 (MLINear, MLOGarithmic, SWR, GDELay).
    std::int32_t SetDisplayFormat(int format);
    // A measuring trace (or, with `memory`, a memory trace) in the first diagram measuring
    // quantity 0..4 (A, B, R, A/R, B/R) of channel 0..3.
    std::int32_t DefineParameter(const std::string& name, int quantity, int channel, bool memory);
    // Every trace of every diagram as "name,quantity" entries between two double quotes.
    std::int32_t CatalogParameters(std::string& text);
    // Stops the sweeps, then deletes the named trace, or with `all` every trace.
    std::int32_t DeleteParameter(const std::string& name, bool all);
    std::int32_t SelectParameter(const std::string& name);
    // The selected parameter's name, or "-" when none was selected.
    std::int32_t GetSelectedParameter(std::string& text);

    // ---- markers of the active window, filters of the selected trace, math traces and windows
    // (same conventions as above).

    // Binds m_pDiagram to the active window and m_pMarker to its marker `number` (0 and 1 are
    // the first, up to 30): -114 for another number, -221 when the active window is not one of
    // the diagrams.
    std::int32_t SelectMarker(int number);
    // Resets every marker of the active window (-221 when there is none).
    std::int32_t ResetMarkers();
    // The name of the trace that marker `number` follows.
    std::int32_t GetMarkerSourceTrace(int number, std::string& text);
    // The selected parameter's time-domain (smoothing) filter into m_pTimeDomain (m_pSmoothing):
    // -227 without a selection, 223 when its trace is not found.
    std::int32_t BindTimeDomainFilter();
    std::int32_t BindSmoothingFilter();
    // A math trace of that name in the active window (the first diagram when the active window
    // is none of them); -221 without diagrams.
    std::int32_t CreateMathTrace(const std::string& name);
    // The selected parameter's math expression and operands 1 and 2 (-221 without a selection
    // or when its trace is not found, -114 for another operand).
    std::int32_t SetMathFunction(const std::string& expression);
    std::int32_t GetMathFunction(std::string& expression);
    std::int32_t SetMathOperand(int operand, const std::string& name);
    std::int32_t GetMathOperand(int operand, std::string& name);
    // Windows are the diagrams, numbered from 1; traces of a window are numbered from 1.
    // The window numbers 1 to at most 9 between two double quotes.
    std::int32_t CatalogWindows(std::string& text);
    // The names of window n's traces between two double quotes; selects the window.
    std::int32_t CatalogWindowTraces(int window, std::string& text);
    // A new diagram, for n from 1 to one past the count (else -114); 0 also when the display
    // added none.
    std::int32_t AddWindow(int window);
    // Removes window n (-114 outside the windows; the last one is refused: -310).
    std::int32_t RemoveWindow(int window);
    // Makes window n the selected diagram and the active window of markers and math traces.
    std::int32_t ActivateWindow(int window);
    // Trace m of window n (-114 outside the windows or traces); binds m_pDiagram and m_pTrace.
    std::int32_t FindWindowTrace(int window, int trace);

    // ---- files of the scheme (same conventions as above).

    // Load or Save of the calibration keeper of the current trace's (m_pTrace) channel and
    // quantity: -221 when its channel or quantity is none of the names, or for a name holding
    // ".K4TC" on a power channel or ".K4TDM" on a frequency channel.
    std::int32_t LoadCalibration(const std::string& name);
    std::int32_t StoreCalibration(const std::string& name);
    // StopSweeps, then the Launcher's OpenProfile (a failing call's status is the result, with
    // no wait and no binding); then m_nProfileWaitMs and the four channels bound again.
    std::int32_t LoadProfile(const std::string& name);
    // StopSweeps, then the Launcher's SaveProfile.
    std::int32_t StoreProfile(const std::string& name);
    // LoadS2P of the display's page "S-parameters" (kept in m_pSParams).
    std::int32_t LoadSParameters(const std::string& name);
    // SetDetector of the detector manager: input 0 A, 1 B, 2 R, 3 all three.
    std::int32_t LoadDetector(const std::string& name, std::int32_t input);

    // ---- measurement runs and triggers.

    // Stop on every channel's sweep (a result above 0 is returned at once), then the *OPC?
    // event set and the sweep advises ended.
    std::int32_t StopSweeps();
    // One sweep on every channel, counting the SweepEndedEvent of every trace that is not a
    // memory trace for *OPC?.
    std::int32_t RunSingleSweep();
    // "SyncIn" mode for source 0 (IMMediate) or 1 (EXTernal) with the sweep trigger mode.
    std::int32_t SetTriggerInput(int source);
    // "SyncOut" mode for interval position 0..4, or off for -1.
    std::int32_t SetTriggerOutput(int interval);
    // Waits up to `ms` unless the session is closed; false when it was.
    bool Pause(std::uint32_t ms);

    // Whether a cancel was asked for (viClose, an abandoned open).
    bool Cancelled() const { return m_bCancel.load(std::memory_order_acquire); }
    // Whether the Launcher's connection still stands (true without one of our own: a test's
    // objects).
    bool LauncherConnected();

    std::deque<SErrorEntry> m_errors;
    SStatus m_status;

    Ptr<LauncherControl::IPlotara> m_pPlotara;
    Ptr<IDiagramControl_COM> m_pDiagramControl;
    Ptr<IDiagram_COM> m_pDiagram;
    Ptr<IMarker_COM> m_pMarker;
    Ptr<IFltQuantity_COM> m_pQuantity;
    Ptr<IFltTimeDomain_COM> m_pTimeDomain;
    Ptr<IFltSmoothing_COM> m_pSmoothing;
    Ptr<ISParams_COM> m_pSParams;
    Ptr<ISchemeManager> m_pScheme;
    Ptr<ITrace_COM> m_pTrace;
    Ptr<ICalibration_COM> m_pCalibration;
    Ptr<IDetector_COM> m_pDetectorManager;
    Ptr<IValue_COM> m_pSyncIn;
    Ptr<IValue_COM> m_pSyncOut;
    Ptr<IValue_COM> m_pPulse;
    Ptr<IValue_COM> m_pImpulseMsr;
    Ptr<IValue_COM> m_pExtRefGen;
    Ptr<IFreq_COM> m_pOffsetRange;
    Ptr<IVISA_COM> m_pVisa;
    std::array<SChannel, 4> m_channels;
    std::string m_sSelectedParameter;
    // The storage of the trace data answers, kept from one to the next (device thread).
    std::string m_sAnswer;
    struct SSinkEntry {
        std::uint32_t cookie;
        Ptr<ITrace_COM> trace;
    };
    std::vector<SSinkEntry> m_sinkEvents;
    std::atomic<std::int32_t> m_nPendingSweeps{0};
    ScpiCore::CEvent m_hOpcEvent{m_events, true};
    std::uint32_t m_nOpcPoll = 500;
    std::int32_t m_nActiveWindow = 0;
    double m_dTarget = 0;
    CEventSink* m_pSweepSink = nullptr;  // owned (one reference)
    CEventSink* m_pCalSink = nullptr;    // owned (one reference)
    struct SCalAdvise {
        std::uint32_t cookie = 0;
        Ptr<IDispatch> source;
    } m_calAdvise;
    bool m_bLauncher = false;
    LauncherControl::SStartedLauncher m_process;
    std::string m_szAddress;
    std::int32_t m_nVisaStatus = std::int32_t(0xBFFF0011u); // VI_ERROR_RSRC_NFOUND
    SDeviceState m_state;
    // The pause after the VISA node connected, and *OPC?'s bound (0: OpcBoundMs of the read
    // time-out).
    std::uint32_t m_nSettleMs = kSettleAfterConnectMs;
    std::uint32_t m_nOpcBoundMs = 0;
    // The pause of *RST after the default profile.
    std::uint32_t m_nPresetWaitMs = 1000;
    // The pause after a profile was opened, before the channels are bound again.
    std::uint32_t m_nProfileWaitMs = 1000;
    // Ends every wait of Connect and *OPC?; set by CancelWaits.
    ScpiCore::CEvent m_hCancelEvent{m_events, true};
    ScpiCore::CEvent& StopEventOfThread() { return m_hStopEvent; }

private:
    std::int32_t CalibrationFile(const std::string& name, bool store);
    int StartOwnLauncher(const std::string& folder, std::uint32_t timeoutMs);
    void CloseOwnLauncher();
    void ReleaseAll();

    // The call time-out of the Launcher connection, when there is one.
    void SetCallTimeout(std::uint32_t ms);

    std::atomic<bool> m_bCancel{false};
    // Guards m_client and m_bOwnClient: the device thread makes and uses the connection,
    // CancelWaits ends it from another thread. Never held during a call.
    std::mutex m_clientLock;
    Platform::AutomationClient m_client;
    bool m_bOwnClient = false;
};

// Makes the device of a new session; defined once per export library (SessionFactory.cpp for the
// product).
ScpiCore::CGenericDevice* CreateSessionDevice(ScpiCore::CIOBuffer* ioBuffer);

// Writes a line about the driver's own failures to the standard error of the host program.
void LogDriver(const std::string& text);

} // namespace ScpiSna
