/*
 * Builds, checks and edits binary command frames: a little-endian header followed by a body, held
 * as one byte block in CDataBlock. CDevCommand covers the header, the exchange with XML attributes
 * and the reading of numbers from the body. CDevParameter puts a parameter id in the first two
 * body bytes and fixed-point elements behind it, their width taken from the header. Member
 * functions bound their access by the real block size, since the announced body length may differ
 * from it until CheckStructure has compared them. CSafeSendParameter owns one command until it is
 * replaced, destroyed or given up.
 */
#include "FlowCore/DevCommand.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FlowCore/CoreDebug.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"

// Reports name the unit, not the path the source was built from.
#define DEV_ASSERT_FRAME(expression)                                                            \
    ::FlowCore::AssertFunctionData(__DATE__, "DevCommand", __func__, __LINE__, (expression),   \
                                   Block(), Size())

namespace FlowCore {

namespace {

constexpr const char* kIndexTooLarge = "ReadComplexValue: индекс значения слишком велик";
constexpr const char* kStructureFault = "CheckStructure()==0";
constexpr const char* kBadParameterIndex = "index>=0 && index<ValuesCount()";

// Header offsets.
constexpr unsigned kOffSignature = 0;
constexpr unsigned kOffCommand = 2;
constexpr unsigned kOffStatus = 4;
constexpr unsigned kOffBodyLength = 6;
constexpr unsigned kOffFlagA = 8;
constexpr unsigned kOffFlagB = 9;
constexpr unsigned kOffReserved = 10;
constexpr unsigned kOffId = 12;

// Parameter frames: the id, then the values.
constexpr unsigned kValuesOffset = 2;
constexpr std::uint32_t kParameterFrameMin = CDevCommand::kHeaderSize + kValuesOffset;

std::uint32_t EvenLength(std::uint32_t length)
{
    return (length + 1) & ~std::uint32_t{1};
}

// The body length a constructor writes: rounded up to even where the 16-bit field allows it.
std::uint16_t PaddedBodyLength(std::uint16_t length)
{
    // Rounding 0xFFFF up would give 0x10000, which the cast would cut to 0, so this one odd length
    // is kept.
    return length == 0xFFFF ? length : static_cast<std::uint16_t>(EvenLength(length));
}

// Element `index` of `size` bytes at `offset` + index * size ends within `limit` bytes.
// Computed in 64 bits: the operands are below 2^32, so nothing overflows.
bool ElementInside(std::uint64_t offset, std::uint64_t index, std::uint64_t size,
                   std::uint64_t limit)
{
    // With offset 2 and size 2, index 2 ends at 2 + 3 * 2 = 8 and fits a limit of 8; index 3 needs
    // 10.
    return offset + (index + 1) * size <= limit;
}

// The little-endian element of `size` bytes at `at`, divided by 2^(8 * fractBytes); the top byte
// sign-extended when `signedTop`. Up to 8 bytes the integer is formed exactly and rounded once.
double ReadFixed(const std::uint8_t* at, unsigned size, unsigned fractBytes, bool signedTop)
{
    // Bytes 80 FF with one fraction byte and a signed top form 0xFF80, which is extended to -128
    // and gives -128 / 256 = -0.5.
    if (size <= 8) {
        std::uint64_t bits = 0;
        for (unsigned k = 0; k < size; ++k)
            bits |= std::uint64_t{at[k]} << (8 * k);
        double whole;
        if (signedTop && (at[size - 1] & 0x80)) {
            if (size < 8)
                bits |= ~std::uint64_t{0} << (8 * size);
            whole = static_cast<double>(static_cast<std::int64_t>(bits));
        } else {
            whole = static_cast<double>(bits);
        }
        return std::ldexp(whole, -static_cast<int>(8 * fractBytes));
    }
    // Wider elements do not fit the 64-bit integer, so the bytes are added by weight in floating
    // point. In two's complement only the top byte carries the sign; the lower ones count as
    // positive.
    double sum = 0.0;
    for (unsigned k = 0; k + 1 < size; ++k)
        sum += std::ldexp(static_cast<double>(at[k]), static_cast<int>(8 * k));
    const std::uint8_t top = at[size - 1];
    const double topValue = signedTop ? static_cast<double>(static_cast<std::int8_t>(top))
                                      : static_cast<double>(top);
    sum += std::ldexp(topValue, static_cast<int>(8 * (size - 1)));
    return std::ldexp(sum, -static_cast<int>(8 * fractBytes));
}

// `value` * 2^(8 * fractBytes), rounded half away from zero, saturated to 64 bits (NaN: 0).
std::int64_t ToFixed(double value, unsigned fractBytes)
{
    const double scaled = std::ldexp(value, static_cast<int>(8 * fractBytes));
    if (std::isnan(scaled))
        return 0;
    const double rounded = scaled >= 0 ? scaled + 0.5 : scaled - 0.5;
    // 2^63 is exact as a double but one more than INT64_MAX, so equality must saturate too;
    // casting it would be undefined.
    if (rounded >= 0x1p63)
        return INT64_MAX;
    if (rounded <= -0x1p63)
        return INT64_MIN;
    return static_cast<std::int64_t>(rounded); // truncates toward zero
}

// The low `size` bytes of `value`, least significant first; bytes above the eighth repeat the
// sign.
void WriteFixed(std::uint8_t* at, unsigned size, std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    for (unsigned k = 0; k < size; ++k)
        at[k] = k < 8 ? static_cast<std::uint8_t>(bits >> (8 * k))
                      : static_cast<std::uint8_t>(value < 0 ? 0xFF : 0x00);
}

// The low 16 bits of a number truncated toward zero (0 for infinities and NaN).
std::uint16_t LowWord(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The remainder stays within +-65535, so the cast to int32 is defined, and the last cast wraps
    // negatives: 65537 gives 1 and -1 gives 65535.
    const double wrapped = std::fmod(std::trunc(value), 65536.0);
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(wrapped));
}

} // namespace

// ---------------------------------------------------------------- CDevCommand

CDevCommand::CDevCommand(std::uint16_t command, std::uint16_t bodyLength, std::uint8_t flagA,
                         std::uint8_t flagB, std::uint32_t id, std::uint16_t reserved)
    : CDataBlock(kHeaderSize + PaddedBodyLength(bodyLength))
{
    std::uint8_t* head = Block();
    std::memset(head, 0, Size());
    SetHeaderWord(kOffSignature, kSignature);
    SetHeaderWord(kOffCommand, command);
    SetHeaderWord(kOffStatus, static_cast<std::uint16_t>(kNewStatus));
    // The header gets the padded length as well, so that it agrees with the block size as
    // CheckStructure demands: a body of 5 bytes is announced as 6.
    SetHeaderWord(kOffBodyLength, PaddedBodyLength(bodyLength));
    head[kOffFlagA] = flagA;
    head[kOffFlagB] = flagB;
    SetHeaderWord(kOffReserved, reserved);
    SetHeaderWord(kOffId, static_cast<std::uint16_t>(id));
    SetHeaderWord(kOffId + 2, static_cast<std::uint16_t>(id >> 16));
}

CDevCommand::CDevCommand(const CDataBlock* source) : CDataBlock(source)
{
    // m_timeOut lies outside the byte block, so it is taken over separately, and only when the
    // source is a command rather than a plain data block.
    if (const auto* command = dynamic_cast<const CDevCommand*>(source))
        m_timeOut = command->m_timeOut;
}

CDevCommand::~CDevCommand() = default;

CDevCommand* CDevCommand::Copy() const
{
    return new CDevCommand(this);
}

std::uint8_t* CDevCommand::Body()
{
    return Size() >= kHeaderSize ? Block() + kHeaderSize : nullptr;
}

const std::uint8_t* CDevCommand::Body() const
{
    return Size() >= kHeaderSize ? Block() + kHeaderSize : nullptr;
}

std::uint32_t CDevCommand::BodyBytes() const
{
    return Size() >= kHeaderSize ? Size() - kHeaderSize : 0;
}

// A word that does not fit in the block reads as 0. Joining single bytes keeps the result
// independent of the host's byte order and of alignment.
std::uint16_t CDevCommand::HeaderWord(unsigned offset) const
{
    if (Size() < offset + 2)
        return 0;
    const std::uint8_t* at = Block() + offset;
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// A word that does not fit is dropped silently, so the block must have its size before header
// fields are set.
void CDevCommand::SetHeaderWord(unsigned offset, std::uint16_t value)
{
    if (Size() < offset + 2)
        return;
    std::uint8_t* at = Block() + offset;
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t CDevCommand::Command() const
{
    return HeaderWord(kOffCommand);
}

std::int16_t CDevCommand::Status() const
{
    return static_cast<std::int16_t>(HeaderWord(kOffStatus));
}

void CDevCommand::SetStatus(std::int16_t status)
{
    SetHeaderWord(kOffStatus, static_cast<std::uint16_t>(status));
}

std::uint16_t CDevCommand::BodyLength() const
{
    return HeaderWord(kOffBodyLength);
}

// The high four bits of this flag byte hold the element width, the low four the fraction bytes:
// 0x42 means 4-byte elements with 2 fraction bytes.
unsigned CDevCommand::ElementSize() const
{
    return Size() > kOffFlagB ? Block()[kOffFlagB] >> 4 : 0;
}

unsigned CDevCommand::ElementFractSize() const
{
    return Size() > kOffFlagB ? Block()[kOffFlagB] & 0x0F : 0;
}

// Returns 0 for a consistent frame and -1 otherwise. The block must end exactly where the
// announced body ends; extra bytes fail just like missing ones.
int CDevCommand::CheckStructure() const
{
    if (Size() < kHeaderSize || HeaderWord(kOffSignature) != kSignature)
        return -1;
    return Size() == kHeaderSize + std::uint32_t{BodyLength()} ? 0 : -1;
}

double CDevCommand::ReadComplexValue(const std::uint8_t* data, unsigned offset, unsigned index,
                                     bool isSigned, unsigned size, unsigned fractBytes)
{
    if (size == 0) {
        PLCore::Assert("Bytes\r\n(ReadComplexValue: Invalid bytes count (0))", "DevCommand");
        return 0.0;
    }
    if (!data)
        return 0.0;
    const std::uint8_t* at = data + offset + std::uint64_t{index} * size;
    // Fraction bytes force a signed reading even when isSigned is false: byte 80 with one fraction
    // byte gives -0.5, not 0.5. The caller must keep the element within data.
    return ReadFixed(at, size, fractBytes, isSigned || fractBytes != 0);
}

double CDevCommand::ReadComplexValue(unsigned offset, unsigned index, bool isSigned,
                                     unsigned size, unsigned fractBytes) const
{
    if (size == 0) {
        size = ElementSize();
        fractBytes = ElementFractSize();
    }
    if (!ElementInside(offset, index, size, BodyBytes())) {
        PLCore::Assert(kIndexTooLarge, "DevCommand");
        return 0.0;
    }
    return ReadComplexValue(Body(), offset, index, isSigned, size, fractBytes);
}

// Unlike ReadComplexValue, this follows isSigned strictly: an unsigned byte 80 with one fraction
// byte gives 0.5 here. Size 0 takes width and fraction from the header, ignoring the fractBytes
// passed in.
double CDevCommand::ReadComplexValue1(unsigned offset, unsigned index, bool isSigned,
                                      unsigned size, unsigned fractBytes) const
{
    if (size == 0) {
        size = ElementSize();
        fractBytes = ElementFractSize();
    }
    if (size == 0) {
        DEV_ASSERT_FRAME("Bytes");
        return 0.0;
    }
    if (!ElementInside(offset, index, size, BodyBytes())) {
        PLCore::Assert(kIndexTooLarge, "DevCommand");
        return 0.0;
    }
    return ReadFixed(Body() + offset + std::uint64_t{index} * size, size, fractBytes, isSigned);
}

// Each element is a signed mantissa followed by a signed exponent of 2. With two mantissa bytes
// and one exponent byte, 03 00 FE gives 3 * 2^-2 = 0.75. Bounds are up to the caller.
double CDevCommand::ReadOrbFloatValue(const std::uint8_t* data, unsigned offset, unsigned index,
                                      unsigned exponentBytes, unsigned mantissaBytes)
{
    if (!data)
        return 0.0;
    const std::uint8_t* at =
        data + offset + std::uint64_t{index} * (std::uint64_t{exponentBytes} + mantissaBytes);
    const double mantissa = ReadComplexValue(at, 0, 0, true, mantissaBytes, 0);
    const double exponent = ReadComplexValue(at, mantissaBytes, 0, true, exponentBytes, 0);
    // Beyond +-2^16 the result is 0 or infinite anyway; the bound keeps the cast defined.
    const double bounded = std::fmax(-65536.0, std::fmin(65536.0, exponent));
    return std::ldexp(mantissa, static_cast<int>(bounded));
}

int CDevCommand::SerializeData(PLCore::CXmlNode element) const
{
    if (!element) {
        PLCore::Assert("ANode", "DevCommand");
        return -1;
    }
    const char* name = GetCommandName(Command());
    PLCore::AddAttribute(element, "command", name ? name : "");
    PLCore::AddAttribute(element, "bodylen", static_cast<int>(BodyLength()));
    return 0;
}

// Returns -1 only for a missing element. Other faults are reported, but the frame is still filled
// and 0 is returned.
int CDevCommand::DeserializeData(PLCore::CXmlNode element)
{
    if (!element) {
        PLCore::Assert("ANode", "DevCommand");
        return -1;
    }
    // The block size comes from outside: only what the 16-bit field can hold is accepted.
    int bodyLength = PLCore::GetNodeIntValue(element, "@bodylen", 0);
    const bool badLength = bodyLength < 0 || bodyLength > 0xFFFF;
    if (badLength)
        bodyLength = 0;
    const auto length = static_cast<std::uint32_t>(bodyLength);
    // Sizing comes first because SetHeaderWord skips fields outside the block. An odd length is
    // kept here, unlike in the constructor.
    SetBlockSize(kHeaderSize + length);
    std::memset(Block(), 0, Size());
    SetHeaderWord(kOffBodyLength, static_cast<std::uint16_t>(length));

    SetHeaderWord(kOffSignature,
                  static_cast<std::uint16_t>(PLCore::GetNodeIntValue(element, "@signature", kSignature)));

    const std::string name = PLCore::GetNodeStringValue(element, "@command");
    const int cid = GetCommandID(name.c_str());
    if (cid == -1) {
        DEV_ASSERT_FRAME("cid!=-1");
        SetHeaderWord(kOffCommand, 0xFFFF);
    } else {
        SetHeaderWord(kOffCommand, static_cast<std::uint16_t>(cid));
    }

    SetHeaderWord(kOffStatus,
                  static_cast<std::uint16_t>(PLCore::GetNodeIntValue(element, "@status", kNewStatus)));
    Block()[kOffFlagA] = static_cast<std::uint8_t>(PLCore::GetNodeIntValue(element, "@flaga", 0));
    Block()[kOffFlagB] = static_cast<std::uint8_t>(PLCore::GetNodeIntValue(element, "@flagb", 0));
    SetHeaderWord(kOffReserved,
                  static_cast<std::uint16_t>(PLCore::GetNodeIntValue(element, "@dummy", 0)));
    const auto id = static_cast<std::uint32_t>(PLCore::GetNodeIntValue(element, "@id", 0));
    SetHeaderWord(kOffId, static_cast<std::uint16_t>(id));
    SetHeaderWord(kOffId + 2, static_cast<std::uint16_t>(id >> 16));

    // Whole words inside the body only; further numbers are dropped.
    const std::vector<double> words =
        CDoubleVector::TextToVector(PLCore::GetNodeStringValue(element, "@body"));
    std::uint8_t* body = Body();
    // With a length of 5 only words 0 and 1 are stored; the last byte keeps the zero from memset.
    for (std::size_t i = 0; i < words.size() && 2 * i + 2 <= length; ++i) {
        const std::uint16_t word = LowWord(words[i]);
        body[2 * i] = static_cast<std::uint8_t>(word);
        body[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }

    // A bad length was replaced by 0 and now matches the block, so it needs its own flag to be
    // reported. Reporting last lets the dump show the filled frame.
    if (badLength || CheckStructure() != 0)
        DEV_ASSERT_FRAME(kStructureFault);
    return 0;
}

// ---------------------------------------------------------------- CDevParameter

CDevParameter::CDevParameter(std::uint16_t parameterId, std::uint32_t count,
                             std::uint8_t elementSize, std::uint8_t fractBytes,
                             std::uint16_t command)
    : CDevCommand(command, static_cast<std::uint16_t>(kValuesOffset + count * elementSize),
                  static_cast<std::uint8_t>(count),
                  static_cast<std::uint8_t>(elementSize * 16 + (fractBytes & 0x0F)), 0, 0)
{
    if (command != OB_SET && command != OB_GET && command != OB_EXEC)
        DEV_ASSERT_FRAME("nCommand == OB_SET || nCommand == OB_GET || nCommand == OB_EXEC");
    if (std::uint8_t* body = Body())
        std::memset(body, 0, BodyBytes());
    // A body length that wrapped below the id leaves no room for it.
    if (Size() >= kParameterFrameMin) {
        Body()[0] = static_cast<std::uint8_t>(parameterId);
        Body()[1] = static_cast<std::uint8_t>(parameterId >> 8);
    }
}

CDevParameter::CDevParameter() : CDevParameter(0, 0, 0, 0, OB_GET) {}

CDevParameter::CDevParameter(const CDataBlock* source) : CDevCommand(source) {}

CDevParameter::~CDevParameter() = default;

CDevParameter* CDevParameter::Copy() const
{
    return new CDevParameter(this);
}

int CDevParameter::SerializeData(PLCore::CXmlNode element) const
{
    if (!element) {
        PLCore::Assert("ANode", "DevCommand");
        return -1;
    }
    const char* name = GetParameterName(ParameterID());
    PLCore::AddAttribute(element, "parameter", name ? name : "");
    return CDevCommand::SerializeData(element);
}

std::uint16_t CDevParameter::ParameterID() const
{
    if (Size() < kParameterFrameMin)
        return kNoParameterID;
    const std::uint8_t* body = Body();
    return static_cast<std::uint16_t>(body[0] | (body[1] << 8));
}

void CDevParameter::SetParameterID(std::uint16_t id)
{
    if (Size() < kParameterFrameMin) {
        DEV_ASSERT_FRAME("Size()>=18");
        return;
    }
    Body()[0] = static_cast<std::uint8_t>(id);
    Body()[1] = static_cast<std::uint8_t>(id >> 8);
}

unsigned CDevParameter::ValuesCount() const
{
    const unsigned size = ElementSize();
    const unsigned length = BodyLength();
    const unsigned flagA = Size() > kOffFlagA ? Block()[kOffFlagA] : 0;
    // The count byte is believed when it explains the body length, padding included: three 1-byte
    // values give 2 + 3 = 5, padded to 6, where division would count 4.
    if (EvenLength(kValuesOffset + flagA * size) == length)
        return flagA;
    if (size == 0 || length < kValuesOffset)
        return 0;
    // The count byte holds only the low 8 bits. For 300 two-byte values it is 44, which does not
    // match the length of 602, so (602 - 2) / 2 = 300 is used.
    return (length - kValuesOffset) / size;
}

// An index past the count is reported, yet still read when its bytes lie in the body, as the pad
// byte may.
double CDevParameter::Value(unsigned index) const
{
    if (index >= ValuesCount()) {
        DEV_ASSERT_FRAME(kBadParameterIndex);
        if (!ElementInside(kValuesOffset, index, ElementSize(), BodyBytes()))
            return 0.0;
    }
    // Passing false makes elements without fraction bytes unsigned, so FF reads as 255; those with
    // fraction bytes are signed.
    return ReadComplexValue(kValuesOffset, index, false, 0, 0);
}

void CDevParameter::SetValue(unsigned index, double value)
{
    const unsigned size = ElementSize();
    if (index >= ValuesCount())
        DEV_ASSERT_FRAME(kBadParameterIndex);
    // The two reports exclude each other: one is for an index past the count, the other for a
    // counted value the block does not hold. Nothing is written outside the body.
    if (!ElementInside(kValuesOffset, index, size, BodyBytes())) {
        // The header announces more than the block holds.
        if (index < ValuesCount())
            DEV_ASSERT_FRAME(kStructureFault);
        return;
    }
    WriteFixed(Body() + kValuesOffset + std::uint64_t{index} * size, size,
               ToFixed(value, ElementFractSize()));
}

int CDevParameter::CheckStructure() const
{
    if (CDevCommand::CheckStructure() != 0)
        return -1;
    const unsigned size = ElementSize();
    const std::uint16_t command = Command();
    if (size == 0 && command != OB_GET)
        return -1;
    if (BodyLength() < kValuesOffset)
        return -1;
    if (command != OB_SET && command != OB_GET && command != OB_EXEC)
        return -1;
    // Only OB_SET must carry the values its count byte announces: three 1-byte values need 16 + 6
    // = 22 bytes. A larger block passes, since the byte may hold just the low part of a bigger
    // count.
    const unsigned flagA = Block()[kOffFlagA];
    if (command == OB_SET && flagA != 0 &&
        Size() < kHeaderSize + EvenLength(kValuesOffset + flagA * size))
        return -1;
    return 0;
}

// ---------------------------------------------------------------- CSafeSendParameter

CSafeSendParameter::CSafeSendParameter() = default;

CSafeSendParameter::~CSafeSendParameter()
{
    delete m_command;
}

// Takes ownership and deletes the former command; null just empties the holder. Without the
// comparison, setting the held pointer again would delete it and leave it dangling.
void CSafeSendParameter::Set(CDevCommand* command)
{
    if (command == m_command)
        return;
    delete m_command;
    m_command = command;
}

// Gives up ownership without deleting. Whoever takes over the command must fetch it with Get()
// first and delete it later.
void CSafeSendParameter::Null()
{
    m_command = nullptr;
}

CDevCommand* CSafeSendParameter::Get() const
{
    return m_command;
}

} // namespace FlowCore
