#pragma once
// TNodeValue: indexed values of a scheme, each described by a <value> element of the node's
// parameters: its index, its default, and where it goes: a value of a device parameter's record
// (sent to the device node as OB_SET on "command" and confirmed by its answer) or an output of
// the node (a CDoublePacket). Clients reach the values through the automation object Value_COM.
//
//   <value index="0" default="0" parameter="P_SYNC_OUT" position="0" count="3" size="4"/>
//   <value index="2" default="1e-6" parameter="P_SYNC_OUT" position="2" scale="1e9"/>
//   <value index="0" default="1" parameter="P_AVERAGING" size="1" encode="exponent"/>
//   <value index="1" default="0" output="restart"/>
//
// Threads: the input "command", the automation calls, Serialize and Deserialize run on the
// user-interface thread and own the table; Process (processor thread) only offers the output
// values that wait, which m_outputLock guards together with the user-interface thread's sends.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"

namespace NodeValue {

class TValue_COMImpl;

// One indexed value and where it goes.
struct SValueRow {
    int index = 0;
    double defaultValue = 0;
    double value = 0;      // what clients read and write
    double confirmed = 0;  // what the device last answered (device rows)
    bool changed = false;  // put since the device last confirmed it
    // A device row: the parameter id (-1 for an output row), the position in its record, the
    // factor to the device's unit, the exponent form (device value log2 of the value), and the
    // index of the row whose device value is added to this one (-1: none).
    int parameter = -1;
    unsigned position = 0;
    double scale = 1;
    bool exponent = false;
    int plus = -1;
    // An output row: the output's name.
    std::string output;
};

// The record a device parameter is sent with: number of values, element size and fraction bytes.
struct SRecordLayout {
    unsigned count = 1;
    std::uint8_t size = 4;
    std::uint8_t fraction = 0;
};

class TNodeValue : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeValue)
public:
    TNodeValue() = default;
    ~TNodeValue() override;

    void Process() override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    Platform::IDispatch* GetAutomationInterface() override;

    // ------------------------------------------------------------ used by automation
    // False for an index the node does not hold.
    bool GetValue(int index, double& value) const;
    bool PutValue(int index, double value);
    // Sends the changed device values and output values, then waits for the device's answers
    // pumping the UI loop: 0, the device's first negative status, or 1460 after 10 s.
    int Validate();

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void ReadRows(PLCore::CXmlNode parameters);
    SValueRow* Find(int index);
    const SValueRow* Find(int index) const;
    double DeviceValue(const SValueRow& row) const;
    std::unique_ptr<FlowCore::CDevParameter> BuildSet(int parameter) const;
    void TakeAnswer(const FlowCore::CDevParameter& answer, bool refused);
    void InputCommandEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet,
                           bool& taken);
    // Marks the value of an output row as due; FlushOutputs offers what is due.
    void QueueOutput(const SValueRow& row);
    bool FlushOutputs();
    void ReleaseAutomation();
    void Report(const char* function, const std::string& condition);

    std::vector<SValueRow> m_rows;                 // in the order of the parameters
    std::map<int, SRecordLayout> m_layouts;        // by parameter id
    std::set<int> m_inFlight;                      // parameters sent by Validate, not answered
    std::int16_t m_refusal = 0;                    // the first refusal seen by Validate
    FlowCore::IOutLinkPoint* m_command = nullptr;
    TValue_COMImpl* m_automation = nullptr;

    // Output values due, by output name; guarded by m_outputLock.
    std::mutex m_outputLock;
    std::map<std::string, double> m_dueOutputs;
};

} // namespace NodeValue
