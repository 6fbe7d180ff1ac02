#pragma once
// The device node: it speaks the device protocol of the analyser for its clients. Clients send
// device commands to its input "command"; the node answers some itself, keeps the sweep grid
// in its own state and forwards the rest, one command and then its reply, on its output
// "devcmd" to the VISA node, whose output comes back on the input "devcmd".
//
// Threads: Register, Initialize, Finalize, GetReadyFinalize, the input "active" and the error
// timer run on the user-interface thread; the input "com_cmd" on the processor thread; every
// exchange with the instrument on the node's worker. Flags shared between them are atomic;
// `finishState`, `finishTick` and `busy` are guarded by `stateLock`.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLogic.h"
#include "OneShotTimer.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Thread.h"

namespace NodeDevice {

class TNodeDevice : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDevice)
public:
    TNodeDevice();
    ~TNodeDevice() override;

    bool GetReadyFinalize() override;
    void ThreadCycle() override;

    // Restarts the error indicator (the sweep pass calls it when the device reports a warning).
    void RestartErrorTimer();

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    // ---------------------------------------------------------- life and inputs
    void OnCommonCommand(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                         bool& taken);
    void ActivateEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                       bool& taken);
    void OnErrorDisplayTimerEvent();
    bool Termination();
    // True when a wait of the worker must end: the worker is told to stop, or the node has been
    // finishing for kStopWaitMs (its last exchanges, the RF off, wait no longer than that).
    bool GiveUp();
    void Report(const char* function, int line, const std::string& condition);
    ReportFn Reporter(const char* function, int line);

    // ---------------------------------------------------------- exchange primitives
    int SendCommand(FlowCore::IOutLinkPoint* output, FlowCore::CBasePacket* packet);
    int ReadDevCommand(FlowCore::CDevCommand*& reply);
    int ProcessDevCommand(FlowCore::CDevCommand*& cmd);
    int ProcessDevParameter(FlowCore::CDevCommand*& prm);
    // Hands a packet on to the clients; false (the packet deleted) when the worker is to stop.
    // Any other refusal is reported with `line` and the packet deleted.
    bool HandOn(FlowCore::CDevCommand* packet, int line);
    // Exchanges a probe of the handshake with the device: null when the worker is to stop, else
    // the reply (still held by `cmd`); a reply of another parameter is reported.
    FlowCore::CDevParameter* Probe(FlowCore::CDevCommand*& cmd, int parameter, const char* condition,
                                   int line);
    // A P_FREQUENCY probe of the handshake with 6-byte `values`, as Probe; a negative status
    // shows the device error box.
    FlowCore::CDevParameter* ProbeFrequency(FlowCore::CDevCommand*& cmd,
                                            std::initializer_list<double> values, int line);
    int SetList(FlowCore::CDevCommand*& prm);
    int SetMode(int value);
    void InputCommandsToQueue();
    FlowCore::CDevCommand* CommandReadRef(bool& found);
    FlowCore::CDevCommand* CommandRead(bool& found);
    // The device error box of the handshake; Yes ends the program.
    void ShowDeviceError(int status, int line);

    // ---------------------------------------------------------- worker
    // The handshake; false when the worker must end.
    bool Handshake();
    // Serves one client command; false when the worker must end.
    bool ServeCommand(FlowCore::CDevCommand* cmd);
    // A client OB_SET/OB_GET; `toDevice` or `toClient` receives the packet. False: end.
    bool ServeParameter(FlowCore::CDevCommand*& cmd, FlowCore::CDevCommand*& toDevice,
                        FlowCore::CDevCommand*& toClient);
    bool ServeImpulse(FlowCore::CDevParameter& request);
    // One pass of the sweep after the main loop, or the wait of a run with nothing to sweep.
    void RunPass();
    // One sweep pass: sub-sweeps set up and measured until the run ends or the worker is needed.
    void Sweeping();
    // The parts of a pass (SweepPass.cpp); each false when the pass is to end at once.
    struct SPass;
    bool PassSend(SPass& pass, FlowCore::CDevCommand* cmd);
    bool PassSendGenerator(SPass& pass, FlowCore::CDevCommand* cmd);
    bool PassTakeReply(SPass& pass);
    void PassWatchGenerator();
    void PassCheckRestart();
    bool PassSubSweep(SPass& pass);
    bool PassNextPosition(SPass& pass, bool tookRf, bool& complete);
    bool PassStepSetup(SPass& pass, std::uint8_t step, ESweepMode mode, bool& setupSent);
    bool PassCommands(SPass& pass, std::uint8_t step, ESweepMode mode);
    bool PassRun(SPass& pass);
    void PassEnd(SPass& pass);
    bool GeneratorSweeps() const;
    // The measured data of one OB_RUN reply on "data", "switch" and "data_reset".
    void ParseRunCommand(const FlowCore::CDevCommand& reply, std::int32_t firstPoint,
                         std::uint32_t count, int kind, bool first);
    // Offers a packet to an output until it is taken, the output refuses it otherwise or the
    // worker is to stop; a packet not taken is deleted.
    int Offer(FlowCore::IOutLinkPoint* output, FlowCore::CBasePacket* packet);
    void UpdateRunModeFrom(const FlowCore::CDevCommand& cmd);
    int AbortSweeping(int status, const std::string& text);

    // ---------------------------------------------------------- planning with exchanges
    int EnableIFAmplify(bool on);
    int EnableRFOut(bool on);

    // ---------------------------------------------------------- links
    FlowCore::IInLinkPoint* m_inDevcmd = nullptr;
    FlowCore::IInLinkPoint* m_inComCmd = nullptr;
    FlowCore::IInLinkPoint* m_inCommand = nullptr;
    FlowCore::IInLinkPoint* m_inReset = nullptr;
    FlowCore::IInLinkPoint* m_inActive = nullptr;
    FlowCore::IInLinkPoint* m_inGenCmd = nullptr;
    FlowCore::IOutLinkPoint* m_outDevcmd = nullptr;
    FlowCore::IOutLinkPoint* m_outCommand = nullptr;
    FlowCore::IOutLinkPoint* m_outData = nullptr;
    FlowCore::IOutLinkPoint* m_outDataReset = nullptr;
    FlowCore::IOutLinkPoint* m_outSwitch = nullptr;
    FlowCore::IOutLinkPoint* m_outInfo = nullptr;
    FlowCore::IOutLinkPoint* m_outGenCmd = nullptr;

    // ---------------------------------------------------------- state
    SDeviceState m_state;   // the worker's, set up by Initialize before it starts
    bool serviceMessages = true;
    std::atomic<bool> activated{true};
    std::atomic<bool> runActive{false};
    std::atomic<bool> restartRequest{false};
    std::atomic<double> sweepTime{0.0};
    PLCore::CSafeObject stateLock;
    std::uint8_t finishState = 0;   // 0 running, 1 finish requested, 2 worker ended
    std::uint64_t finishTick = 0;   // steady milliseconds of the finish request
    bool busy = false;
    std::vector<FlowCore::CDevCommand*> commandQueue;   // the worker's
    std::int32_t modeValue = 18;
    bool generatorAttached = false;
    std::uint64_t coeffTick = 0;   // the last P_IF_COEFFICIENTS request, 0 none
    bool resetPending = false;     // the next data starting at point 0 carry the start mark
    std::unique_ptr<COneShotTimer> errorTimer;
};

} // namespace NodeDevice
