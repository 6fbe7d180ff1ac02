#pragma once
// Pure helpers of the VISA node: texts for transport and device errors, the display form of an
// address, the effective status of a reply and the end of a text reply. They touch no session,
// so the node's suite checks them directly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FlowCore/DevCommand.h"
#include "PlatformVisa/Visa.h"

namespace NodeVISA {

// Transport statuses written into frames and the device statuses the node steers by.
inline constexpr std::int16_t kPending = -32768;   // 0x8000, set before a (re)send

// Parameter ids the node handles itself.
enum : std::uint16_t {
    kP_FREQUENCY = 0,
    kP_FREQUENCY_LIST2 = 2,
    kP_MODE = 3,
    kP_SYNC_IN = 7,
    kP_SYNC_OUT = 8,
    kP_RF_OUT = 12,
    kP_EXT_REF_GEN = 17,
    kP_RF_OUT_LIST = 26,
    kP_GEN_SYNC = 37,
    kP_RRS_FREQUENCY = 56,
    kP_RF_OUT_LIST2 = 76,
    kP_RF_OUT2 = 79,
    kP_RRS_FREQUENCY_LIST2 = 112,
    kP_AUTO_LEVEL = 116,
    kP_IMPULSE_MEASURE = 220,
};

// The reply's effective status: the head status, or for an OB_RUN reply with status 0 and a
// body of at least 2 bytes the body's last 16-bit word; always signed.
std::int16_t ReplyStatus(const FlowCore::CDevCommand& packet);

// The first 16-bit word of the body (the parameter id of parameter frames); 0xFFFF when the
// body is shorter.
std::uint16_t FirstBodyWord(const FlowCore::CDevCommand& packet);

// The text shown for a transport status; `unreachable` gives a time-out the text of an
// unreachable device.
std::string GetDeviceErrorMessage(ViStatus status, bool unreachable = false);

// "При установке параметра P_MODE" and the like.
std::string CommandParameterName(const FlowCore::CDevCommand& packet);
std::string CommandErrorContext(const FlowCore::CDevCommand& packet);

// The display form of a resource address: cut two characters after the first ':' (skipping
// "::"), then keep what stands before the next ':'. The cut never passes the end: an address
// whose first ':' is its last character gives an empty text.
std::string DisplayAddress(const std::string& address);

// The text of a reply read into `buffer` (`count` bytes, never more than the buffer's size
// minus one): a reply ended by its terminator loses it; a reply cut by the buffer size keeps
// every byte. The result always ends inside the buffer; an empty read gives an empty text.
std::string TextReply(const char* buffer, std::size_t count, bool endedByTerminator);

// Status texts in the report form: effective status in decimal and its 16 bits in lower-case
// hexadecimal.
std::string StatusHex(std::int16_t status);

} // namespace NodeVISA
