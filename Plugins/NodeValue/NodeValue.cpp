/*
 * Keeps a table of indexed numbers and carries each one either to a device, inside an OB_SET
 * record on "command", or to an output as a CDoublePacket. Register builds the table and link
 * points, Initialize restores the defaults, PutValue changes only the table, and Validate sends
 * what changed. Answers return through InputCommandEvent, which updates the rows and empties
 * m_inFlight, the set Validate waits on while it pumps the UI loop. Output values wait in
 * m_dueOutputs under m_outputLock until Process, Deserialize or Validate gets them out.
 */
#include "NodeValue.h"

#include <chrono>
#include <cmath>
#include <locale>
#include <sstream>

#include "FlowCore/DeviceNames.h"
#include "FlowCore/ErrorCodes.h"
#include "NodeKit/NodeKit.h"
#include "Platform/UiDispatcher.h"

namespace NodeValue {

using namespace FlowCore;

namespace {

constexpr const char* kUnit = "NodeValue";
// Validate gives up after this long without an answer, with this code.
constexpr auto kValidateTimeOut = std::chrono::milliseconds(10000);
constexpr int kTimeOutCode = 1460;

// Seventeen significant digits let a double survive the trip through text unchanged (0.1 becomes
// 0.10000000000000001), and the classic locale keeps the decimal point a dot whatever the user's
// settings.
std::string NumberText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    return out.str();
}

} // namespace

TNodeValue::~TNodeValue()
{
    ReleaseAutomation();
}

void TNodeValue::Report(const char* function, const std::string& condition)
{
    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), condition, Name());
}

// ---------------------------------------------------------------- life

void TNodeValue::ReadRows(PLCore::CXmlNode parameters)
{
    const char* const kFunction = "TNodeValue::Register";
    m_rows.clear();
    m_layouts.clear();
    if (!parameters)
        return;
    for (PLCore::CXmlNode child = parameters.FirstChildElement("value"); child;
         child = child.NextSiblingElement("value")) {
        const NodeKit::CSettings e(child);
        SValueRow row;
        // Without an index attribute a row takes the number of rows kept so far, so a skipped row
        // does not use up an index.
        row.index = e.Int("index", static_cast<int>(m_rows.size()));
        if (Find(row.index)) {
            Report(kFunction, "index is unique");
            continue;
        }
        row.defaultValue = e.Double("default", 0);
        row.value = row.confirmed = row.defaultValue;
        row.output = e.Text("output", "");
        const std::string parameter = e.Text("parameter", "");
        if (!parameter.empty()) {
            row.parameter = GetParameterID(parameter.c_str());
            if (row.parameter < 0) {
                Report(kFunction, NodeKit::WithMessage("(PID = GetParameterID(parameter))!=-1",
                                                       NodeKit::Tr("Неизвестный параметр")));
                continue;
            }
            // A parameter wins over an output name given in the same element, so a row is never
            // both kinds.
            row.output.clear();
            const int position = e.Int("position", 0);
            row.position = position > 0 ? static_cast<unsigned>(position) : 0;
            row.scale = e.Double("scale", 1);
            // DeviceValue multiplies by the scale and TakeAnswer divides by it, so zero or a
            // non-finite factor would ruin the value on its way back.
            if (row.scale == 0 || !std::isfinite(row.scale))
                row.scale = 1;
            row.exponent = e.Text("encode", "") == "exponent";
            row.plus = e.Int("plus", -1);
            // The first row of a parameter gives its layout; later rows may widen the count.
            auto [it, added] = m_layouts.try_emplace(row.parameter);
            SRecordLayout& layout = it->second;
            // Element size and fraction come from the first row alone; later rows of the parameter
            // cannot change them. The fraction must stay below the size: size 4 with fraction 4
            // gives fraction 0.
            if (added) {
                layout.count = 1;
                const int size = e.Int("size", 4);
                layout.size = static_cast<std::uint8_t>(size >= 1 && size <= 8 ? size : 4);
                const int fraction = e.Int("fraction", 0);
                layout.fraction = static_cast<std::uint8_t>(
                    fraction >= 0 && fraction < layout.size ? fraction : 0);
            }
            const int count = e.Int("count", 0);
            if (count > 0 && static_cast<unsigned>(count) > layout.count)
                layout.count = static_cast<unsigned>(count);
            // The record always reaches its highest position: a row at position 2 with no count
            // makes the count 3.
            if (row.position + 1 > layout.count)
                layout.count = row.position + 1;
        } else if (row.output.empty()) {
            Report(kFunction, "parameter or output");
            continue;
        }
        m_rows.push_back(row);
    }
    // Checked after all rows are read, because plus may name a later row. A base may not have a
    // base itself, which keeps DeviceValue's recursion one level deep. If rows 0 and 1 name each
    // other, row 0 loses its link first and row 1 then keeps its own.
    for (SValueRow& row : m_rows)
        if (row.plus >= 0) {
            const SValueRow* base = Find(row.plus);
            if (!base || base == &row || base->parameter != row.parameter || base->plus >= 0) {
                Report(kFunction, "plus names another row of the same record");
                row.plus = -1;
            }
        }
}

int TNodeValue::Register(PLCore::CXmlNode parameters)
{
    ReadRows(parameters);
    RegisterInLinkPoint("command", NodeKit::ClassesOf<CDevCommand>());
    RegisterOutLinkPoint("command", NodeKit::ClassesOf<CDevCommand>());
    std::set<std::string> outputs;
    // Several rows may share one output name; the set lets only the first of them register the
    // link point.
    for (const SValueRow& row : m_rows)
        if (row.parameter < 0 && outputs.insert(row.output).second)
            RegisterOutLinkPoint(row.output.c_str(), NodeKit::ClassesOf<CDoublePacket>());
    return 0;
}

int TNodeValue::Initialize(PLCore::CXmlNode)
{
    ReleaseAutomation();
    m_command = GetOutLinkPoint("command");
    m_inFlight.clear();
    m_refusal = 0;
    {
        std::lock_guard lock(m_outputLock);
        m_dueOutputs.clear();
    }
    // Every device value goes to the device with the first Validate; every output value leaves
    // at the start.
    for (SValueRow& row : m_rows) {
        row.value = row.confirmed = row.defaultValue;
        row.changed = row.parameter >= 0;
        if (row.parameter < 0)
            QueueOutput(row);
    }
    if (IInLinkPoint* input = GetInLinkPoint("command"))
        input->SetEvent(BindInPacketEvent(this, &TNodeValue::InputCommandEvent), true);
    return 0;
}

int TNodeValue::Finalize()
{
    ReleaseAutomation();
    m_inFlight.clear();
    std::lock_guard lock(m_outputLock);
    m_dueOutputs.clear();
    return 0;
}

void TNodeValue::Process()
{
    FlushOutputs();
}

// ---------------------------------------------------------------- values

SValueRow* TNodeValue::Find(int index)
{
    // The pointer leads into m_rows, so it holds only until ReadRows rebuilds the table.
    for (SValueRow& row : m_rows)
        if (row.index == index)
            return &row;
    return nullptr;
}

const SValueRow* TNodeValue::Find(int index) const
{
    return const_cast<TNodeValue*>(this)->Find(index);
}

bool TNodeValue::GetValue(int index, double& value) const
{
    const SValueRow* row = Find(index);
    value = row ? row->value : 0.0;
    return row != nullptr;
}

bool TNodeValue::PutValue(int index, double value)
{
    SValueRow* row = Find(index);
    if (!row)
        return false;
    row->value = value;
    // Set even when the number is the same as before, so putting a value again makes Validate send
    // it again.
    row->changed = true;
    return true;
}

double TNodeValue::DeviceValue(const SValueRow& row) const
{
    // The exponent form ignores scale and rounds to a whole power: 8 gives 3, 6 also gives 3 and
    // reads back as 8 once a whole record confirms it. Values below 1 are raised to 1 and give 0,
    // which keeps log2 off zero and negatives.
    double device = row.exponent ? std::round(std::log2(std::max(row.value, 1.0)))
                                 : row.value * row.scale;
    // The record holds the sum: a base of 5 and a row of 3 send 8 at the row's position.
    // TakeAnswer subtracts the base again.
    if (row.plus >= 0)
        if (const SValueRow* base = Find(row.plus))
            device += DeviceValue(*base);
    return device;
}

std::unique_ptr<CDevParameter> TNodeValue::BuildSet(int parameter) const
{
    const SRecordLayout& layout = m_layouts.at(parameter);
    auto frame = std::make_unique<CDevParameter>(static_cast<std::uint16_t>(parameter),
                                                 layout.count, layout.size, layout.fraction,
                                                 OB_SET);
    // Unchanged rows are filled in too, since the record travels whole and one changed row sends
    // all its neighbours.
    for (const SValueRow& row : m_rows)
        if (row.parameter == parameter)
            frame->SetValue(row.position, DeviceValue(row));
    return frame;
}

// ---------------------------------------------------------------- answers

void TNodeValue::TakeAnswer(const CDevParameter& answer, bool refused)
{
    const int parameter = answer.ParameterID();
    const auto layout = m_layouts.find(parameter);
    // An answer shorter than the layout may lack some positions, so its values are not read; it
    // then only confirms what the rows already hold.
    const bool whole = layout != m_layouts.end() && answer.ValuesCount() >= layout->second.count;
    auto device = [&](const SValueRow& row) { return answer.Value(row.position); };
    for (SValueRow& row : m_rows) {
        if (row.parameter != parameter)
            continue;
        if (refused) {
            // A refusal takes the client's value back to the last confirmed one.
            row.value = row.confirmed;
        } else if (whole) {
            // The base is taken from the same answer and not from its row, so the order in which
            // rows are updated does not matter. With 8 here and 5 at the base the row gets 3,
            // before scaling.
            double device_value = device(row);
            if (row.plus >= 0)
                if (const SValueRow* base = Find(row.plus))
                    device_value -= device(*base);
            row.value = row.exponent ? std::exp2(device_value) : device_value / row.scale;
            row.confirmed = row.value;
        } else {
            row.confirmed = row.value;
        }
        row.changed = false;
    }
}

void TNodeValue::InputCommandEvent(ISubscriber*, CBasePacket* packet, bool&)
{
    auto* command = dynamic_cast<CDevCommand*>(packet);
    if (!command) {
        Report("TNodeValue::InputCommandEvent", "pkt");
        return;
    }
    if (command->Command() != OB_SET && command->Command() != OB_GET)
        return;
    if (command->CheckStructure() != 0 || command->BodyBytes() < 2)
        return;
    const CDevParameter answer(command);
    const int parameter = answer.ParameterID();
    if (!m_layouts.count(parameter))
        return;
    // True only for a parameter Validate has sent and still waits for; erasing the last one ends
    // that wait.
    const bool mine = m_inFlight.erase(parameter) > 0;
    const bool refused = answer.Status() < 0;
    // Answers to other clients' commands carry the device's values too; refusals of them are
    // not this node's.
    if (refused && !mine)
        return;
    // Later refusals in the same Validate do not replace the first.
    if (refused && m_refusal == 0)
        m_refusal = answer.Status();
    TakeAnswer(answer, refused);
}

// ---------------------------------------------------------------- outputs

void TNodeValue::QueueOutput(const SValueRow& row)
{
    std::lock_guard lock(m_outputLock);
    // A newer value replaces one still waiting for the same output, so only the latest is sent.
    m_dueOutputs[row.output] = row.value;
}

bool TNodeValue::FlushOutputs()
{
    std::lock_guard lock(m_outputLock);
    for (auto it = m_dueOutputs.begin(); it != m_dueOutputs.end();) {
        IOutLinkPoint* output = GetOutLinkPoint(it->first.c_str());
        auto* packet = new CDoublePacket(it->second);
        const int result = TrySend(packet, output);
        // A full queue keeps the value for the next call and does not hold up the other outputs.
        // The packet is still ours after a failed send, so it is deleted and built anew next time.
        if (result == PLT_ERROR_QUEUE_FULL) {
            delete packet;
            ++it;
            continue;
        }
        // Any other failure drops the value; kept, it would be retried for ever and hold Validate
        // until its deadline.
        if (result != 0)
            delete packet;
        it = m_dueOutputs.erase(it);
    }
    return m_dueOutputs.empty();
}

// ---------------------------------------------------------------- Validate

int TNodeValue::Validate()
{
    const char* const kFunction = "TNodeValue::Validate";
    m_refusal = 0;
    // A set, so that several changed rows of one parameter cause a single frame.
    std::set<int> due;
    for (SValueRow& row : m_rows) {
        if (!row.changed)
            continue;
        if (row.parameter >= 0) {
            due.insert(row.parameter);
        } else {
            QueueOutput(row);
            row.changed = false;
        }
    }
    bool sent = true;
    // Matters only when device rows are due: a node that changes outputs alone can be validated
    // with "command" unwired.
    if (!due.empty() && (!m_command || !m_command->IsLinked())) {
        Report(kFunction, NodeKit::WithMessage("outLP->IsLinked()",
                                               NodeKit::Tr("Не подключен обязательный выход \"command\"")));
        sent = false;
    }
    // One deadline covers sending, outputs and answers together, so the three waits do not add up.
    const auto end = std::chrono::steady_clock::now() + kValidateTimeOut;
    for (int parameter : sent ? due : std::set<int>{}) {
        CBasePacket* frame = BuildSet(parameter).release();
        int result = TrySend(frame, m_command);
        while (result == PLT_ERROR_QUEUE_FULL && std::chrono::steady_clock::now() < end) {
            // Pumping for a millisecond between attempts keeps the user interface and incoming
            // answers alive while the queue is full.
            Platform::PumpUntil([] { return false; }, std::chrono::milliseconds(1));
            result = TrySend(frame, m_command);
        }
        if (result != 0) {
            delete frame;
            sent = false;
            break;
        }
        // Added after the send succeeds. The answer cannot be missed, because it is handled on
        // this same thread, which pumps again only later.
        m_inFlight.insert(parameter);
    }
    const bool outputs = Platform::PumpUntil([this] { return FlushOutputs(); },
                                             std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 end - std::chrono::steady_clock::now()));
    const bool answered = sent && Platform::PumpUntil(
                                      [this] { return m_inFlight.empty(); },
                                      std::chrono::duration_cast<std::chrono::milliseconds>(
                                          end - std::chrono::steady_clock::now()));
    if (!answered) {
        // Forgetting the parameters means a late refusal is no longer taken as ours, while a late
        // good answer still updates the rows. Rows left unanswered stay changed, so the next
        // Validate sends them again.
        m_inFlight.clear();
        return kTimeOutCode;
    }
    // A refusal outranks outputs that could not be delivered in time.
    if (m_refusal < 0)
        return m_refusal;
    return outputs ? 0 : kTimeOutCode;
}

// ---------------------------------------------------------------- profile

int TNodeValue::Serialize(PLCore::CXmlNode element, const char* name)
{
    if (!element || (name && std::string(name) != "params" && *name))
        return -1;
    for (const SValueRow& row : m_rows) {
        PLCore::CXmlNode child = element.AppendElement("value");
        child.SetAttribute("index", std::to_string(row.index));
        child.SetAttribute("value", NumberText(row.value));
    }
    return 0;
}

int TNodeValue::Deserialize(PLCore::CXmlNode element, const char* name)
{
    if (!element || (name && std::string(name) != "params" && *name))
        return -1;
    for (PLCore::CXmlNode child = element.FirstChildElement("value"); child;
         child = child.NextSiblingElement("value")) {
        const NodeKit::CSettings e(child);
        // Rows are matched by index, not by place, so a profile still loads after the parameters
        // were reordered; entries with no row are skipped.
        SValueRow* row = Find(e.Int("index", -1));
        if (!row)
            continue;
        // Restored device values wait for the next Validate, whereas output values are offered at
        // once below, and again by Process if a queue is full.
        row->value = e.Double("value", row->defaultValue);
        if (row->parameter >= 0)
            row->changed = true;
        else
            QueueOutput(*row);
    }
    FlushOutputs();
    return 0;
}

} // namespace NodeValue

PL_EXPORT_NODE(NodeValue::TNodeValue)
