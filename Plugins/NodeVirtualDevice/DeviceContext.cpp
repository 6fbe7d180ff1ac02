// The channel contexts of the virtual device and the frame helpers they share with the node.
#include "DeviceContext.h"

#include <cstring>

namespace NodeVirtualDevice {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

namespace {

// Patches and reads raw header bytes and keeps at most one stored frame per place, so that a newly
// confirmed setting supersedes the one before it. Push turns a confirmed reply into an unsent
// frame, and Contains later compares a candidate with those frames. Both go through AsParameter,
// which gives a plain command frame the parameter interface, and both check the structure before
// they use parameter fields. The two group places are negative so that no 16-bit parameter id can
// collide with them.
constexpr int kFrequencyPlace = -1;
constexpr int kOutputPowerPlace = -2;
constexpr unsigned kIdOffset = 12;
constexpr unsigned kCommandOffset = 2;
constexpr unsigned kFlagBOffset = 9;

// The frame as a parameter frame: itself when it is one, else a copy held by `holder`.
const CDevParameter& AsParameter(const CDevCommand& cmd, std::unique_ptr<CDevParameter>& holder)
{
    if (auto* prm = dynamic_cast<const CDevParameter*>(&cmd))
        return *prm;
    // The copy belongs to the caller's holder, so the returned reference is valid only while both
    // the holder and cmd live.
    holder = std::make_unique<CDevParameter>(&cmd);
    return *holder;
}

} // namespace

int ContextPlace(std::uint16_t parameterId)
{
    switch (parameterId) {
    case FlowCore::P_FREQUENCY:
    case FlowCore::P_FREQUENCY_LIST2:
        return kFrequencyPlace;
    case FlowCore::P_RF_OUT:
    case FlowCore::P_RF_OUT_LIST:
    case FlowCore::P_RF_OUT_LIST2:
    case FlowCore::P_RF_OUT2:
        return kOutputPowerPlace;
    default:
        return parameterId;
    }
}

void SetHeaderId(CDevCommand& cmd, std::uint32_t id)
{
    if (cmd.Size() < CDevCommand::kHeaderSize)
        return;
    std::uint8_t* head = cmd.Head();
    // Least significant byte first, whatever the host's byte order: id 0x0102 gives the bytes 02
    // 01 00 00 at offsets 12 to 15.
    for (unsigned i = 0; i < 4; ++i)
        head[kIdOffset + i] = static_cast<std::uint8_t>(id >> (8 * i));
}

std::uint32_t HeaderId(const CDevCommand& cmd)
{
    if (cmd.Size() < CDevCommand::kHeaderSize)
        return 0;
    std::uint32_t id = 0;
    for (unsigned i = 0; i < 4; ++i)
        id |= std::uint32_t{cmd.Head()[kIdOffset + i]} << (8 * i);
    return id;
}

void SetCommandField(CDevCommand& cmd, std::uint16_t code)
{
    if (cmd.Size() < CDevCommand::kHeaderSize)
        return;
    cmd.Head()[kCommandOffset] = static_cast<std::uint8_t>(code);
    cmd.Head()[kCommandOffset + 1] = static_cast<std::uint8_t>(code >> 8);
}

bool ParameterFrame(const CDevCommand& cmd, std::uint16_t& id)
{
    std::unique_ptr<CDevParameter> holder;
    const CDevParameter& prm = AsParameter(cmd, holder);
    if (prm.CheckStructure() != 0)
        return false;
    id = prm.ParameterID();
    return true;
}

std::int16_t ParameterIdOf(const CDevCommand& cmd)
{
    std::uint16_t id = 0;
    return ParameterFrame(cmd, id) ? static_cast<std::int16_t>(id) : std::int16_t{-1};
}

int TDeviceContext::Push(const CDevCommand& reply)
{
    if (reply.Command() != FlowCore::OB_SET)
        return -1;
    std::unique_ptr<CDevParameter> holder;
    const CDevParameter& prm = AsParameter(reply, holder);
    if (prm.CheckStructure() != 0 || prm.Status() < 0)
        return -1;

    // The group counts, not the id: a confirmed P_FREQUENCY_LIST2 has place -1 and so removes a
    // stored P_FREQUENCY.
    const int place = ContextPlace(prm.ParameterID());
    // One erase is enough, because each Push clears the place before it appends. The break is
    // needed, since erase invalidates the iterator.
    for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
        if (ContextPlace((*it)->ParameterID()) == place) {
            m_commands.erase(it);
            break;
        }
    }
    auto stored = std::make_unique<CDevParameter>(&prm);
    SetCommandField(*stored, FlowCore::OB_SET);
    stored->SetStatus(CDevCommand::kNewStatus);
    m_commands.push_back(std::move(stored));
    return 0;
}

bool TDeviceContext::Contains(const CDevCommand& cmd) const
{
    std::unique_ptr<CDevParameter> holder;
    const CDevParameter& prm = AsParameter(cmd, holder);
    if (prm.CheckStructure() != 0)
        return false;
    for (const auto& stored : m_commands) {
        // The lengths must agree before memcmp, which takes its length from prm alone.
        if (stored->Size() != prm.Size() || stored->BodyLength() != prm.BodyLength() ||
            stored->Command() != prm.Command() || stored->ValuesCount() != prm.ValuesCount() ||
            stored->Head()[kFlagBOffset] != prm.Head()[kFlagBOffset])
            continue;
        // Both frames passed the structure check: the body length lies inside each block.
        if (std::memcmp(stored->Body(), prm.Body(), prm.BodyLength()) == 0)
            return true;
    }
    return false;
}

} // namespace NodeVirtualDevice
