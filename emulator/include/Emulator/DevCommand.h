#pragma once
// The device command frame as the emulator reads and writes it: a 16-byte little-endian header
// followed by the body.
//
//   offset 0  signature (0x55AA)     offset 8   value count
//   offset 2  command                offset 9   element format (high nibble bytes per element,
//   offset 4  status (signed)                   low nibble fraction bytes)
//   offset 6  body length            offset 10  reserved (127 in every answer)
//                                    offset 12  identifier (32-bit)
//
// A received body holds at most kMaxBody bytes; answers are sized to what they carry, up to the
// 65535 bytes that the body length can express.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Emulator {

struct DevCommand {
    static constexpr std::size_t kHeaderSize = 16;
    // The receive buffer of a session: a longer body is read and discarded.
    static constexpr std::size_t kMaxBody = 61000;
    // The largest body the 16-bit length field can describe.
    static constexpr std::size_t kMaxAnswerBody = 65535;
    static constexpr std::uint16_t kAnswerReserved = 127;

    std::uint8_t header[kHeaderSize] = {};
    std::vector<std::uint8_t> body;

    std::uint16_t Signature() const { return U16(0); }
    std::uint16_t Command() const { return U16(2); }
    std::int16_t Status() const { return static_cast<std::int16_t>(U16(4)); }
    std::uint16_t BodyLength() const { return U16(6); }
    std::uint8_t Count() const { return header[8]; }
    std::uint8_t Format() const { return header[9]; }
    std::uint16_t Reserved() const { return U16(10); }
    std::uint32_t Id() const
    {
        return header[12] | (header[13] << 8) | (header[14] << 16) |
               (static_cast<std::uint32_t>(header[15]) << 24);
    }

    void SetCommand(std::uint16_t v) { SetU16(2, v); }
    void SetStatus(std::int16_t v) { SetU16(4, static_cast<std::uint16_t>(v)); }
    void SetBodyLength(std::uint16_t v) { SetU16(6, v); }
    void SetCount(std::uint8_t v) { header[8] = v; }
    void SetFormat(std::uint8_t v) { header[9] = v; }
    void SetReserved(std::uint16_t v) { SetU16(10, v); }

    // The body resized to `n` bytes (new bytes zero) and the length field set to match;
    // n must not exceed kMaxAnswerBody.
    void ResizeBody(std::size_t n)
    {
        body.resize(n, 0);
        SetBodyLength(static_cast<std::uint16_t>(n));
    }

    std::uint16_t U16(std::size_t at) const
    {
        return static_cast<std::uint16_t>(header[at] | (header[at + 1] << 8));
    }
    void SetU16(std::size_t at, std::uint16_t v)
    {
        header[at] = static_cast<std::uint8_t>(v & 0xFF);
        header[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
};

} // namespace Emulator
