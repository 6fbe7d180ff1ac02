#pragma once
// Device command packets. A frame is a 16-byte little-endian header followed by the body:
//
//   offset 0  signature 0x55AA        offset 8   flag A (parameter frames: number of values)
//   offset 2  command                 offset 9   flag B (high nibble: element size in bytes,
//   offset 4  status (signed)                    low nibble: fraction bytes)
//   offset 6  body length             offset 10  reserved word
//                                     offset 12  32-bit id
//
// A parameter frame's body is the 16-bit parameter id followed by the values, padded to an even
// length. A fixed-point element of n bytes with f fraction bytes is the little-endian integer
// divided by 2^(8f); a float element is a signed mantissa of m bytes followed by a signed
// exponent of e bytes, worth mantissa * 2^exponent.
//
// Frames arrive from instruments and files: every reader here checks offsets against the block
// and never touches a byte outside it.

#include <cstdint>
#include <type_traits>

#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Thread.h"

namespace FlowCore {

class FLOWCORE_API CDevCommand : public CDataBlock {
    PL_CLASS_NAME(CDevCommand)
public:
    static constexpr std::uint32_t kHeaderSize = 16;
    static constexpr std::uint16_t kSignature = 0x55AA;
    static constexpr std::int16_t kNewStatus = -32768; // 0x8000
    static constexpr std::uint32_t kNoTimeOut = 0xFFFFFFFF;

    // A frame of 16 + the body length rounded up to even: signature, `command`, status 0x8000,
    // the even body length, the flags, `reserved`, `id`; the body is zeroed. No reply time-out.
    // A body length of 0xFFFF has no even 16-bit form and stays 0xFFFF.
    explicit CDevCommand(std::uint16_t command = 0, std::uint16_t bodyLength = 0,
                         std::uint8_t flagA = 0, std::uint8_t flagB = 0, std::uint32_t id = 0,
                         std::uint16_t reserved = 0);
    // A copy of `source`'s bytes; its time-out when it is a device command, else none.
    explicit CDevCommand(const CDataBlock* source);
    ~CDevCommand() override;

    // Attributes `command` (the command's name, empty when it has none) and `bodylen`.
    int SerializeData(PLCore::CXmlNode element) const override;
    // The frame from the attributes `bodylen`, `signature`, `command` (a name or a number),
    // `status`, `flaga`, `flagb`, `dummy`, `id` and `body` (16-bit words); faults are reported.
    // A `bodylen` outside 0..65535 is reported as a structure fault and read as 0.
    int DeserializeData(PLCore::CXmlNode element) override;
    CDevCommand* Copy() const override;

    // The header (the block); null for an empty block.
    std::uint8_t* Head() { return Block(); }
    const std::uint8_t* Head() const { return Block(); }
    // The body (block + 16); null when the block is shorter than a header.
    std::uint8_t* Body();
    const std::uint8_t* Body() const;
    // Bytes in the block after the header (0 for a block shorter than a header).
    std::uint32_t BodyBytes() const;

    // Header fields; a field the block does not hold in full reads 0 and is not written.
    std::uint16_t Command() const;
    std::int16_t Status() const;
    void SetStatus(std::int16_t status);
    std::uint16_t BodyLength() const;
    unsigned ElementSize() const;      // flag B >> 4
    unsigned ElementFractSize() const; // flag B & 0x0F

    // Reply time-out in milliseconds, kNoTimeOut for no limit.
    std::uint32_t GetTimeOut() const { return m_timeOut; }
    void SetTimeOut(std::uint32_t timeOut) { m_timeOut = timeOut; }

    // 0 when the signature is 0x55AA and the block is exactly the header plus the body length;
    // -1 otherwise.
    int CheckStructure() const;

    // Fixed-point element `index` of `size` bytes at body offset offset + index * size. A size
    // of 0 takes the header's element size and fraction bytes. Integer elements (no fraction
    // bytes) read unsigned unless `isSigned`; fixed-point elements always read signed. An
    // element that does not lie inside the body is reported and reads 0.
    double ReadComplexValue(unsigned offset, unsigned index, bool isSigned = false,
                            unsigned size = 0, unsigned fractBytes = 0) const;
    // The same reading over body bytes at `data`; the caller guarantees the element lies
    // there. A size of 0 is reported and reads 0.
    static double ReadComplexValue(const std::uint8_t* data, unsigned offset, unsigned index,
                                   bool isSigned, unsigned size, unsigned fractBytes);
    // As the member ReadComplexValue, but the top byte is sign-extended only when `isSigned`.
    double ReadComplexValue1(unsigned offset, unsigned index, bool isSigned = false,
                             unsigned size = 0, unsigned fractBytes = 0) const;
    // Float element `index` at offset + index * (e + m): a signed mantissa of `mantissaBytes`
    // followed by a signed exponent of `exponentBytes`; mantissa * 2^exponent. The caller
    // guarantees the element lies in `data`.
    static double ReadOrbFloatValue(const std::uint8_t* data, unsigned offset, unsigned index,
                                    unsigned exponentBytes, unsigned mantissaBytes);

private:
    std::uint16_t HeaderWord(unsigned offset) const;
    void SetHeaderWord(unsigned offset, std::uint16_t value);

    std::uint32_t m_timeOut = kNoTimeOut;
};

// A command frame (OB_SET, OB_GET or OB_EXEC) that sets, reads or executes one instrument
// parameter with a list of fixed-point values. Not registered in the class factory.
class FLOWCORE_API CDevParameter : public CDevCommand {
    PL_CLASS_NAME(CDevParameter)
public:
    static constexpr std::uint16_t kNoParameterID = 0xFFFF;

    // Body length 2 + count * elementSize (16-bit, then even), flag A = the count's low byte,
    // flag B = elementSize * 16 + fraction bytes; the body is zero but the parameter id. A
    // command other than OB_SET, OB_GET or OB_EXEC is reported.
    CDevParameter(std::uint16_t parameterId, std::uint32_t count, std::uint8_t elementSize,
                  std::uint8_t fractBytes, std::uint16_t command);
    // OB_GET of parameter 0 without values.
    CDevParameter();
    explicit CDevParameter(const CDataBlock* source);
    ~CDevParameter() override;

    // Attribute `parameter` (the parameter's name, empty when it has none), then those of the
    // command. Read as a command: the id is the first body word.
    int SerializeData(PLCore::CXmlNode element) const override;
    CDevParameter* Copy() const override;

    // The id at body offset 0; kNoParameterID when the block is shorter than 18 bytes.
    std::uint16_t ParameterID() const;
    // Writes the id; a block shorter than 18 bytes is reported and left alone.
    void SetParameterID(std::uint16_t id);

    // Flag A when the body length is exactly 2 + flag A * element size (even); otherwise as many
    // whole elements as the body length holds after the id (0 for an element size of 0).
    unsigned ValuesCount() const;
    // Value `index` in the header's element form. An index not below ValuesCount() is reported;
    // an element outside the block reads 0.
    double Value(unsigned index) const;
    // Writes the value rounded half away from zero to the element form; out-of-range values are
    // saturated. An index not below ValuesCount() is reported; an element outside the block is
    // not written.
    void SetValue(unsigned index, double value);
    // SetValue of index 0, 1, ... with the values in order (1 to 6 values).
    template <typename... Values>
    void SetValues(Values... values)
    {
        static_assert(sizeof...(values) >= 1 && sizeof...(values) <= 6, "1 to 6 values");
        static_assert((std::is_convertible_v<Values, double> && ...), "numeric values");
        unsigned index = 0;
        (SetValue(index++, static_cast<double>(values)), ...);
    }

    // 0 for a sound parameter frame: a sound command frame with a body of at least the id, an
    // element size (not needed for OB_GET), an OB_SET, OB_GET or OB_EXEC command, and for
    // OB_SET a block that holds every value flag A announces. -1 otherwise.
    int CheckStructure() const;
};

// Holder of one pending device command, or none; it owns the command it holds. The operations do
// not lock: callers lock the holder around them. Used as a latest-wins mailbox: one side Sets a
// new command (deleting one not yet sent), the other Gets it, hands it on and, once the receiver
// took it, calls Null.
class FLOWCORE_API CSafeSendParameter : public PLCore::CSafeObject {
public:
    CSafeSendParameter();
    ~CSafeSendParameter() override;

    // Deletes the held command and holds `command` (may be null).
    void Set(CDevCommand* command);
    // Forgets the held command without deleting it: its new owner has it.
    void Null();
    CDevCommand* Get() const;

private:
    CDevCommand* m_command = nullptr;
};

} // namespace FlowCore
