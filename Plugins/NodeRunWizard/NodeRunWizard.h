#pragma once
// TNodeRunWizard: the start button of a measurement. In run mode it starts and stops sweeps
// (OB_RUN, OB_RESET), in power mode it switches the RF output (OB_SET of P_RF_OUT), in wizard
// mode (steps in its parameters) its start opens the calibration wizard. Whether the instrument
// runs is learnt only from the device commands echoed on the input "command".
//
// Threads: Register, Initialize, Finalize, the input handlers, the tool-window operations, the
// start and stop operations and the messenger callback run on the user-interface thread;
// Process on the processor thread. The run flags and counters both sides use are atomic; the
// texts and the commands waiting for the output "command" are guarded by their own mutexes
// (m_textMutex, m_sendMutex; never both at once).
//
// Sending never waits: a frame the output's queue refuses as full joins the pending commands,
// in order, and leaves with the next processing step, which the queue gives the node when it
// has room again.
//
// Without a window host (no main window) the node makes no window and no wizard form; inputs,
// echoes and starts work the same.

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/Plugin.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "RunLogic.h"
#include "WizardForm.h"

class QObject;
class QWidget;

namespace Platform {
class IDispatch;
}

namespace OrbComp {
class TCustomWizard;
}

namespace RunWizard {

class CCalibrationPropertyToolWindow;
class TNodeRunWizard;
class TRunWizard_COMImpl;

// The wizard side of the node: it receives the progress notices that the processing step posts
// to the user-interface thread and hands them to the node's stepping (HaveDataNotify).
class CWizardController {
public:
    explicit CWizardController(TNodeRunWizard& node) : m_node(node) {}
    virtual ~CWizardController() = default;

    // One counted data part of step `step`: `finished` when the step's data are complete,
    // `percent` the progress (0..100).
    void OnDataNotify(bool finished, int percent, int step);

    int Notices() const { return m_notices; }
    bool LastFinished() const { return m_lastFinished; }
    int LastPercent() const { return m_lastPercent; }

protected:
    TNodeRunWizard& m_node;

private:
    int m_notices = 0;
    bool m_lastFinished = false;
    int m_lastPercent = 0;
};

class TNodeRunWizard : public FlowCore::CBasePlugin, public FlowGui::CToolWinController {
    PL_NODE_CLASS(TNodeRunWizard)
public:
    TNodeRunWizard();
    ~TNodeRunWizard() override;

    void Process() override;
    // While the wizard is open it is ended as a cancel here, before the wires are locked.
    bool GetReadyFinalize() override;
    // The automation object RunWizard_COM, with a new reference for the caller.
    Platform::IDispatch* GetAutomationInterface() override;

    // ------------------------------------------------------------ run operations (UI thread)
    // One OB_RUN with the run word of `mode` under the mask; the output's answer (a frame the
    // full queue refused waits with the pending commands: 0).
    int Run(ERunMode mode);
    // One OB_RESET.
    int CancelRun();
    // OB_SET of P_RF_OUT, 1 when `on`.
    int RFOut(bool on);
    // The start action: -1 an ordinary start, else a sweep count.
    int Start(short sweeps);
    // 1 when nothing ran (nothing sent), else 0.
    int Stop();
    // 1 when the output "index" has no wire (nothing sent), else 0.
    int SendIndex(int index);
    void SetCorrection(bool on);
    void OnCorrection(QObject* sender);
    void OnStart(QObject* sender);

    bool IsCalibrationWizard() const { return !m_Steps.empty(); }
    // Run and power mode: the echoed state; wizard mode: a step that is not final is current.
    bool IsSweeping() const;
    bool IsPowerMode() const { return m_PowerMode; }
    // Whether the user may not change the correction switch: with `disablecheckbox`, or while
    // it is off and the input "correction" has not allowed it (one that is on can be switched
    // off).
    bool GetCorrectionDisallowing() const;

    std::string GetCaption() const;
    std::string GetCorrectionCaption() const;
    std::string GetChannelName() const;
    std::string GetErrorMessage() const;

    // ------------------------------------------------------------ controller (UI thread)
    std::string GetGroupText() override;
    double GetControlValue(int index) override;
    std::string GetStatusString() override;
    void Validate(QObject* sender) override;

    // ------------------------------------------------------------ input handlers (UI thread)
    void ActivateEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);
    void UsingEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);
    void OnMask(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);
    void OnIndex(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);
    void OnCaption(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);
    void OnChannelName(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);
    void OnCorrectionEnabled(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                             bool&);
    void OnErrorMessage(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool&);

    // The host messenger's subscriber (`user` is the node). Always 0.
    static int MessengerCallback(void* user, const char* name, const char* data);

    // ------------------------------------------------------------ wizard steps (UI thread)
    // Makes step `n` current; the step count closes the wizard.
    void SetStep(int n);
    void OnNext();
    void OnBack();
    void OnCancel();
    // A progress notice of the processing step for step `step`: the progress, and the next
    // step when the step's data are complete (`percent` at least 1). Dropped unless `step` is
    // still the current step (one posted just before a step change or a cancel).
    void HaveDataNotify(bool finished, int percent, int step);
    bool IsFinalStep(int step) const;
    // Fires WizardStopEvent on the automation object's sinks.
    void NotifyWizardEnded();
    // The wizard form (null without a window host and without a headless form maker).
    IWizardForm* Form() const { return m_Form.get(); }
    bool WizardOpen() const { return m_ModalRun != nullptr; }

    // ------------------------------------------------------------ state, for the window and
    // the wizard's stepping
    const std::vector<SStepInfo>& Steps() const { return m_Steps; }
    CCalibrationPropertyToolWindow* ToolWindow() const { return m_ToolWindow; }
    OrbComp::TCustomWizard* Wizard() const;
    CWizardController* WizardController() const { return m_WizardController.get(); }
    const std::string& MenuItemPath() const { return m_MenuItem; }
    const std::string& DockName() const { return m_DockName; }
    bool RFButtonOff() const { return m_RFButtonOff.load(); }
    bool Using() const { return m_Using.load(); }
    int Mask() const { return m_Mask.load(); }
    bool Correction() const { return m_Correction.load(); }
    int PendingCommands() const;

    // The run state of a wizard step, set by its stepping.
    void SetCurrentStep(int step) { m_CurrentStep = step; }
    int CurrentStep() const { return m_CurrentStep.load(); }
    int HeatingState() const { return m_HeatingState.load(); }
    // Set by the processing step's OB_RESET echo and cleared by the first part counted.
    bool WaitingForStart() const { return m_WaitForStart.load(); }
    void SetStepRunStarted(bool on) { m_StepRunStarted = on; }
    void SetSweepingAtStart(bool on) { m_SweepingAtStart = on; }
    void SetIgnoreData(bool on) { m_IgnoreData = on; }
    void StartHeating();

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    // The wizard's loop, on the stack of the opening while the wizard is shown. A scheme that
    // stops meanwhile ends the wizard as a cancel (`ended`) and, when the node is finalised,
    // leaves the form to the opening (`form`), which deletes it once the loop has returned.
    struct SModalRun {
        bool closedOk = false; // stepped past the last step
        bool ended = false;
        bool finalized = false;
        std::unique_ptr<IWizardForm> form;
    };

    // Opens the wizard at step 0 and shows it modally.
    void OpenWizard();
    // Ends an open wizard as a cancel, with what the opening does after a cancel.
    void EndOpenWizard();
    // The measuring part of SetStep for step `n`.
    void StartMeasuringStep(int n);
    // The index echo `value` while the wizard is open.
    void WizardIndexEcho(double value);
    QWidget* StepDock(int step) const;
    // The main window (the step docks' home), or null.
    static QWidget* HostWindow();
    void ReleaseAutomation();

    // Hands `frame` to the output "command" behind the commands still pending (see above).
    int SendCommand(FlowCore::CDevCommand* frame, const char* function);
    // Deletes the commands and the index packet still waiting.
    void DropPending();
    // Offers the pending commands and index packet in order until the queue refuses one; the
    // first answer other than 0 (0 when all left). Caller holds m_sendMutex.
    int OfferPending();
    // Refreshes the tool window on the user-interface thread (posted from the processor).
    void PostToolWinUpdate();
    void PostDataNotify(bool finished, int percent, int step);
    void UpdateWindow();
    void CreateToolWindow(PLCore::CXmlNode parameters);
    void ShowWarning(const std::string& text);
    // A copy of one of the texts, taken under m_textMutex.
    std::string Locked(const std::string& text) const;
    bool CheckPacket(const char* function, FlowCore::ISubscriber* subscriber,
                     FlowCore::CBasePacket* packet);

    FlowCore::IInLinkPoint* m_iVector = nullptr;
    FlowCore::IInLinkPoint* m_iReset = nullptr;
    FlowCore::IInLinkPoint* m_iCmd = nullptr;
    FlowCore::IInLinkPoint* m_iIndex = nullptr;
    FlowCore::IInLinkPoint* m_iErrMsg = nullptr;
    FlowCore::IOutLinkPoint* m_oCommand = nullptr;
    FlowCore::IOutLinkPoint* m_oIndex = nullptr;
    FlowCore::IOutLinkPoint* m_oCorrection = nullptr;

    // Settings (fixed from Initialize to Finalize).
    std::vector<SStepInfo> m_Steps;
    int m_Index = -1;
    ERunMode m_RunMode = 1;
    bool m_PowerMode = false;
    bool m_ActiveLinked = false;
    bool m_SweepAll = false;
    bool m_DisableCheckBox = false;
    bool m_NoReset = false;
    int m_Heating = 0;
    int m_Row = 1;
    std::string m_DockName;
    std::string m_WindowCaption;
    std::string m_Hint;
    std::string m_MenuItem;
    std::string m_HotKey;
    std::string m_ButtonCaption;
    std::string m_ControlName;

    // Run state shared with the processing step.
    std::atomic<bool> m_Sweeping{false};
    std::atomic<bool> m_Using{true};
    std::atomic<bool> m_SweepingAtStart{false};
    std::atomic<bool> m_WaitForStart{false};
    std::atomic<bool> m_IgnoreData{false};
    std::atomic<bool> m_StepRunStarted{false};
    std::atomic<bool> m_IndexSent{false};
    std::atomic<bool> m_RFButtonOff{false};
    std::atomic<bool> m_CorrectionAllowed{false};
    std::atomic<bool> m_Correction{false};
    std::atomic<bool> m_FirstCommandSeen{false};
    std::atomic<int> m_Mask{3};
    std::atomic<int> m_CurrentStep{-1};
    std::atomic<int> m_PointsCounted{0};
    std::atomic<int> m_HeatingState{0};
    std::atomic<std::int64_t> m_HeatingStart{0};

    // Texts read by the window, written by the handlers and (the status) the processing step.
    mutable std::mutex m_textMutex;
    std::string m_ChannelName;
    std::string m_Caption;
    std::string m_CorrectionCaption;
    std::string m_GroupText;
    std::string m_StatusString;
    std::string m_ErrorMessage;

    // Frames waiting for the output "command", oldest first (the first one is the OB_TEST frame
    // of the start), and an index packet waiting for the output "index"; owned by the node.
    mutable std::mutex m_sendMutex;
    std::deque<FlowCore::CDevCommand*> m_PendingCommands;
    FlowCore::CBasePacket* m_PendingIndex = nullptr;

    // Windows (UI thread only).
    CCalibrationPropertyToolWindow* m_ToolWindow = nullptr;
    QPointer<QObject> m_Wizard;
    std::unique_ptr<CWizardController> m_WizardController;
    std::vector<QPointer<QObject>> m_StepDocks;
    std::unique_ptr<IWizardForm> m_Form;
    SModalRun* m_ModalRun = nullptr;
    TRunWizard_COMImpl* m_Automation = nullptr;

    // Reset by Finalize: posted calls that find it gone do nothing.
    std::shared_ptr<int> m_alive;
};

} // namespace RunWizard
