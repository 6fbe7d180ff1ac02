#include "FlowCore/DevCommand.h"

namespace FlowCore {

namespace {

void PutWord(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLong(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t EvenLength(std::uint16_t length)
{
    return (static_cast<std::uint32_t>(length) + 1) & ~1u;
}

} // namespace

CDevCommand::CDevCommand(std::uint16_t command, std::uint16_t bodyLength, std::uint8_t flagA,
                         std::uint8_t flagB, std::uint32_t id, std::uint16_t reserved)
    : CDataBlock(kHeaderSize + EvenLength(bodyLength))
{
    std::uint8_t* head = Block();
    PutWord(head + 0, kSignature);
    PutWord(head + 2, command);
    PutWord(head + 4, 0x8000);
    PutWord(head + 6, static_cast<std::uint16_t>(EvenLength(bodyLength)));
    head[8] = flagA;
    head[9] = flagB;
    PutWord(head + 10, reserved);
    PutLong(head + 12, id);
}

CDevCommand::CDevCommand(const CDataBlock* source) : CDataBlock(source)
{
    if (const auto* command = dynamic_cast<const CDevCommand*>(source))
        m_timeOut = command->m_timeOut;
}

CDevCommand::~CDevCommand() = default;

CDevCommand* CDevCommand::Copy() const
{
    return new CDevCommand(this);
}

CDevParameter::CDevParameter() = default;

CDevParameter::CDevParameter(const CDataBlock* source) : CDevCommand(source) {}

CDevParameter::~CDevParameter() = default;

CDevParameter* CDevParameter::Copy() const
{
    return new CDevParameter(this);
}

} // namespace FlowCore
