#pragma once
// Device command packets: a data block whose bytes are one command frame (a 16-byte header,
// then the body).

#include <cstdint>

#include "FlowCore/PacketTypes.h"

namespace FlowCore {

class FLOWCORE_API CDevCommand : public CDataBlock {
    PL_CLASS_NAME(CDevCommand)
public:
    static constexpr std::uint32_t kHeaderSize = 16;
    static constexpr std::uint16_t kSignature = 0x55AA;
    static constexpr std::uint32_t kNoTimeOut = 0xFFFFFFFF;

    // A frame of 16 + the body length rounded up to even bytes: signature, command, status
    // 0x8000, body length, flags, reserved word, id; the body is zero. No reply time-out.
    explicit CDevCommand(std::uint16_t command = 0, std::uint16_t bodyLength = 0,
                         std::uint8_t flagA = 0, std::uint8_t flagB = 0, std::uint32_t id = 0,
                         std::uint16_t reserved = 0);
    // A copy of `source`'s bytes, with its time-out when it is a device command.
    explicit CDevCommand(const CDataBlock* source);
    ~CDevCommand() override;

    CDevCommand* Copy() const override;

    // Reply time-out in milliseconds; kNoTimeOut for no limit.
    std::uint32_t GetTimeOut() const { return m_timeOut; }
    void SetTimeOut(std::uint32_t timeOut) { m_timeOut = timeOut; }

private:
    std::uint32_t m_timeOut = kNoTimeOut;
};

// A device command that sets, reads or executes one instrument parameter. Not registered in
// the class factory.
class FLOWCORE_API CDevParameter : public CDevCommand {
    PL_CLASS_NAME(CDevParameter)
public:
    CDevParameter();
    explicit CDevParameter(const CDataBlock* source);
    ~CDevParameter() override;

    CDevParameter* Copy() const override;
};

} // namespace FlowCore
