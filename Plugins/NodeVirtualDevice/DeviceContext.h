#pragma once
// The parameter context of one channel of the virtual device: the settings the device has
// confirmed for that channel, kept as ready-to-send OB_SET frames in the order in which they
// were last confirmed. Touched only by the node's worker (and by Finalize after it stopped).

#include <cstdint>
#include <memory>
#include <vector>

#include "FlowCore/DevCommand.h"

namespace NodeVirtualDevice {

// The place a parameter id occupies in a context: the ids of a replace group share one place
// (frequency group, output-power group); every other id is its own place.
int ContextPlace(std::uint16_t parameterId);

// Writes `id` into the frame's 32-bit header id field (offset 12); a block shorter than a header
// is left alone.
void SetHeaderId(FlowCore::CDevCommand& cmd, std::uint32_t id);
std::uint32_t HeaderId(const FlowCore::CDevCommand& cmd);
// Writes the frame's command field (offset 2); a block shorter than a header is left alone.
void SetCommandField(FlowCore::CDevCommand& cmd, std::uint16_t code);

// True when the frame is a sound parameter frame (the parameter structure check passes); its
// parameter id then in `id`.
bool ParameterFrame(const FlowCore::CDevCommand& cmd, std::uint16_t& id);
// The parameter id of a sound parameter frame, else -1.
std::int16_t ParameterIdOf(const FlowCore::CDevCommand& cmd);

class TDeviceContext {
public:
    TDeviceContext() = default;
    TDeviceContext(const TDeviceContext&) = delete;
    TDeviceContext& operator=(const TDeviceContext&) = delete;
    TDeviceContext(TDeviceContext&&) = default;
    TDeviceContext& operator=(TDeviceContext&&) = default;

    // Learns from a reply: a sound OB_SET parameter frame with status 0 or above replaces the
    // stored command of its place and is appended as an unsent OB_SET (status 0x8000). Returns
    // -1 and stores nothing for any other frame, else 0. The reply stays the caller's.
    int Push(const FlowCore::CDevCommand& reply);
    // True when a stored command is identical to `cmd`: block size, body length, command,
    // value count, flag B and body bytes (status and header id are not compared). False for a
    // frame that is no sound parameter frame.
    bool Contains(const FlowCore::CDevCommand& cmd) const;

    const std::vector<std::unique_ptr<FlowCore::CDevParameter>>& Commands() const
    {
        return m_commands;
    }
    void Clear() { m_commands.clear(); }

private:
    std::vector<std::unique_ptr<FlowCore::CDevParameter>> m_commands;
};

} // namespace NodeVirtualDevice
