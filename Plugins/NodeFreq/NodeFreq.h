#pragma once
// TNodeFreq: the sweep-range bar of a measurement scheme. It owns the settings of one swept
// device parameter (a frequency range, P_FREQUENCY or P_RRS_FREQUENCY, or an output power
// level, P_RF_OUT2), shows them in a docked tool window shared by the nodes of its group, turns
// them into device commands on "command" and reads the device node's answers back.
//
// Threads: the input handlers, window events and automation calls run on the user-interface
// thread; Process runs on the processor thread and, after edits, on the user-interface thread.
// The pending command, the commands in flight and the read-back index are shared between them
// and guarded by m_pending's lock; everything else belongs to the user-interface thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "FreqLogic.h"
#include "FreqToolWindow.h"

namespace NodeFreq {

class TFreq_COMImpl;

class TNodeFreq : public FlowCore::CBasePlugin, public IFreqController {
    PL_NODE_CLASS(TNodeFreq)
public:
    TNodeFreq();
    ~TNodeFreq() override;

    void Process() override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    Platform::IDispatch* GetAutomationInterface() override;

    // ------------------------------------------------------------ CToolWinController
    void Validate(QObject* sender) override;
    std::string GetGroupText() override { return m_groupText; }
    bool GetControlAutoIncrement(int index) override;
    double GetControlIncrement(int index) override;
    bool GetControlPercent(int index) override;
    double GetControlValue(int index) override;
    bool IsValidated() override { return m_answered; }
    std::string GetStatusString() override { return m_status; }
    void SetControlAutoIncrement(int index, bool on) override;
    void SetControlIncrement(int index, double increment) override;
    void SetControlPercent(int index, bool on) override;
    int GetRangeMode() override { return m_rangeMode; }
    void GetMinMaxFreq(double& lower, double& upper) override;

    // ------------------------------------------------------------ used by automation
    // An automation edit: the span keeps centre and limits consistent; clears the answered flag.
    void SetControlValue(int index, double value);
    void SetValue(int index, double value);
    int GetControlCount() const { return static_cast<int>(m_controls.size()); }
    void SweepOnList(bool on);
    // Builds the command that matches the table and makes it the pending one.
    void SendCommand();
    void UpdateValuesFromGUI();
    // The automation check: sends the values and waits for the device's answer (UI loop
    // pumped): 0, or 1460 after 10 s without one.
    int Validate();

    // For the suites: commands sent and not answered yet.
    int CommandsInFlight();
    EQuantityType Quantity() const { return m_quantity; }
    TFreqPropertyToolWindow* Window() const { return m_window; }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void InputCommandEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                           bool& taken);
    void InputActiveEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                          bool& taken);
    void InputRangeModeEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                             bool& taken);
    void InputMinMaxEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                          bool& taken);
    void InputListEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                        bool& taken);
    void InputPwrCorrEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                           bool& taken);

    // Takes the packet at the subscription as the node's own copy; a packet of another class
    // is reported as `check` and deleted (null).
    template <typename T>
    std::unique_ptr<T> TakeAs(FlowCore::ISubscriber* subscriber, bool& taken,
                              const char* function, const char* check);
    // Answers to a frequency bar and to a power bar; true when the outputs are due.
    bool FrequencyAnswer(const FlowCore::CDevParameter& answer, double& lo, double& hi,
                         double& points);
    bool PowerAnswer(const FlowCore::CDevParameter& answer, double& lo, double& hi,
                     double& points);
    void RangeAnswer(const FlowCore::CDevParameter& answer);
    void SendOutputs(double lo, double hi, double points);
    void SendDoubleValue(double value, const char* output);
    // Sends on `output` until the queue takes it, pumping the UI loop meanwhile; the packet is
    // the output's afterwards, or deleted.
    int SendPumping(FlowCore::CBasePacket* packet, FlowCore::IOutLinkPoint* output);
    void SendEmptyText(const char* output, const char* check);
    void OnFullSpan();
    void OnEditList() { SendEmptyText("editlist", "(lp= GetOutLinkPoint(\"editlist\"))!=NULL"); }
    void OnEditPwrCorr()
    {
        SendEmptyText("editpwrcorr", "(lp= GetOutLinkPoint(\"editpwrcorr\")) != NULL");
    }
    void SendCommandNow();
    void Refresh();
    void ReleaseWindow();
    void ReleaseAutomation();
    bool PowerCorrectionOn() const;
    double Value(int index) const { return ValueAt(m_controls, index); }
    void Store(int index, double value);
    void Report(const char* function, const std::string& condition);

    // Settings and state of the user-interface thread.
    TControls m_controls;
    int m_parameter = FlowCore::P_FREQUENCY;
    EQuantityType m_quantity = qtFreq;
    EDeviceType m_device = dtK4T;
    int m_rangeMode = rmSweep;
    std::string m_status;
    std::string m_groupText;
    double m_lower;
    double m_upper;
    bool m_answeredOnce = false;
    bool m_answered = true;
    bool m_listLinked = false;
    bool m_editListLinked = false;
    bool m_lockOnRun = false;
    bool m_hidePoints = false;
    bool m_automationCheck = false;
    bool m_active = false;
    std::unique_ptr<FlowCore::CDoubleVector> m_list;
    std::unique_ptr<FlowCore::CDoubleMatrix> m_powerCorrection;
    std::unique_ptr<FlowCore::CDevParameter> m_frequencyCommand;
    TFreqPropertyToolWindow* m_window = nullptr;
    TFreq_COMImpl* m_automation = nullptr;
    FlowCore::IOutLinkPoint* m_command = nullptr;

    // Shared with Process; guarded by m_pending's lock.
    FlowCore::CSafeSendParameter m_pending;
    std::vector<std::uint16_t> m_depended;
    std::size_t m_queryIndex = 0;
    int m_inFlight = 0;
};

} // namespace NodeFreq
