/*
 * Checks a device command frame: a 16-byte little-endian header followed by a body, built by
 * CDevCommand, or by CDevParameter when the body holds a parameter id and fixed-point values. Most
 * tests build a frame from constructor arguments or hand-written bytes, run a few operations and
 * compare the raw bytes, so a change of layout shows up as a byte difference. Bad input should
 * give a neutral result plus a report, and AssertCapture collects the reports so their text and
 * order can be compared. The later tests carry the same frames through XML attributes in both
 * directions and through the class factory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/AssertCapture.h"
#include "FlowCore/DevCommand.h"
#include "RegistryScope.h"
#include "OrbelanCommon/XmlDom.h"

using namespace FlowCore;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Header and body are copied together, so two frames can be compared by value and a stray write
// anywhere in the block is noticed.
Bytes BytesOf(const CDataBlock& block)
{
    return Bytes(block.Block(), block.Block() + block.Size());
}

Bytes BodyOf(const CDevCommand& frame)
{
    return Bytes(frame.Body(), frame.Body() + frame.BodyBytes());
}

// A data block holding exactly `bytes`, as a frame read from a wire or a file would be.
std::unique_ptr<CDataBlock> RawBlock(const Bytes& bytes)
{
    auto block = std::make_unique<CDataBlock>(static_cast<std::uint32_t>(bytes.size()));
    // An empty vector may return a null data(), and memcpy must not be given a null pointer even
    // for zero bytes.
    if (!bytes.empty())
        std::memcpy(block->Block(), bytes.data(), bytes.size());
    return block;
}

// A 16-byte header followed by `body`.
Bytes Frame(std::uint16_t command, std::uint16_t bodyLength, std::uint8_t flagA,
            std::uint8_t flagB, const Bytes& body, std::uint16_t signature = 0x55AA)
{
    // Multi-byte fields go low byte first, so signature 0x55AA is stored as AA 55. Bytes 4-5 hold
    // status 0x8000, which reads as -32768, the status of a new frame. `bodyLength` is written as
    // given and not derived from `body`, which lets tests build headers that disagree with the
    // block.
    Bytes out = {static_cast<std::uint8_t>(signature), static_cast<std::uint8_t>(signature >> 8),
                 static_cast<std::uint8_t>(command),   static_cast<std::uint8_t>(command >> 8),
                 0x00, 0x80,
                 static_cast<std::uint8_t>(bodyLength), static_cast<std::uint8_t>(bodyLength >> 8),
                 flagA, flagB, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so it yields false without a length check.
    // Reports are matched by prefix where text may follow the checked expression.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---------------------------------------------------------------- layout

TEST(DevCommand, NewFrameHasAnEvenZeroedBodyAndNoTimeOut)
{
    // The requested 5 body bytes are rounded up to 6, giving 16 + 6 = 22 bytes in the block. The
    // last two arguments land in reverse order: 0xBEEF at bytes 10-11, then 0xA1B2C3D4 at bytes
    // 12-15.
    CDevCommand frame(OB_SET, 5, 0x12, 0x34, 0xA1B2C3D4, 0xBEEF);
    EXPECT_EQ(frame.BodyLength(), 6);
    ASSERT_EQ(frame.Size(), 22u);
    EXPECT_EQ(BytesOf(frame),
              (Bytes{0xAA, 0x55, 0x03, 0x00, 0x00, 0x80, 0x06, 0x00, 0x12, 0x34, 0xEF, 0xBE, 0xD4,
                     0xC3, 0xB2, 0xA1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(frame.Command(), OB_SET);
    EXPECT_EQ(frame.Status(), -32768);
    // Flag B packs two sizes: 0x34 means 3-byte elements (high nibble) with 4 fraction bytes (low
    // nibble).
    EXPECT_EQ(frame.ElementSize(), 3u);
    EXPECT_EQ(frame.ElementFractSize(), 4u);
    EXPECT_EQ(frame.GetTimeOut(), 0xFFFFFFFFu);
    EXPECT_EQ(frame.Head(), frame.Block());
    EXPECT_EQ(frame.Body(), frame.Block() + 16);
    EXPECT_EQ(frame.CheckStructure(), 0);

    frame.SetStatus(OB_SIZE_ERROR);
    EXPECT_EQ(frame.Status(), OB_SIZE_ERROR);
    // Flipping one bit turns the signature byte AA into AB, which alone is enough to fail the
    // structure check.
    frame.Block()[0] ^= 1;
    EXPECT_EQ(frame.CheckStructure(), -1);
}

TEST(DevCommand, DefaultFrameIsAHeaderOfCommandZero)
{
    CDevCommand frame;
    EXPECT_EQ(BytesOf(frame), Frame(0, 0, 0, 0, {}));
    EXPECT_EQ(frame.BodyBytes(), 0u);
    EXPECT_EQ(frame.CheckStructure(), 0);
}

TEST(DevCommand, LongestBodyKeepsTheHeaderTrue)
{
    // 0xFFFF has no even 16-bit form: the frame keeps the odd length rather than claim 0.
    CDevCommand frame(OB_SET, 0xFFFF);
    // Rounding up would give 0x10000, whose low 16 bits are 0, while the block would still hold
    // the whole body. Keeping 0xFFFF leaves header and block size in agreement, as
    // CheckStructure() requires.
    EXPECT_EQ(frame.BodyLength(), 0xFFFF);
    EXPECT_EQ(frame.Size(), 16u + 0xFFFF);
    EXPECT_EQ(frame.CheckStructure(), 0);
}

TEST(DevCommand, CopiesKeepBytesAndTimeOut)
{
    // The time-out is kept in the object and not in the frame's bytes. Copy() therefore carries it
    // over, while a frame built from a plain block starts with kNoTimeOut even though its bytes
    // are identical.
    CDevCommand frame(OB_GET, 4);
    frame.Body()[3] = 0x5A;
    frame.SetTimeOut(2500);
    std::unique_ptr<CDevCommand> copy(frame.Copy());
    EXPECT_EQ(BytesOf(*copy), BytesOf(frame));
    EXPECT_EQ(copy->GetTimeOut(), 2500u);
    EXPECT_NE(copy->Block(), frame.Block());

    auto block = RawBlock(BytesOf(frame));
    CDevCommand fromBlock(block.get());
    EXPECT_EQ(BytesOf(fromBlock), BytesOf(frame));
    EXPECT_EQ(fromBlock.GetTimeOut(), CDevCommand::kNoTimeOut);

    CDevParameter parameter(P_MODE, 1, 2, 0, OB_SET);
    parameter.SetTimeOut(7);
    // Copy() has to keep the dynamic type: a copy held as CDevCommand must still be a
    // CDevParameter. The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<CDevCommand> parameterCopy(parameter.Copy());
    ASSERT_NE(dynamic_cast<CDevParameter*>(parameterCopy.get()), nullptr);
    EXPECT_EQ(BytesOf(*parameterCopy), BytesOf(parameter));
    EXPECT_EQ(parameterCopy->GetTimeOut(), 7u);
}

// ---------------------------------------------------------------- parameter frames

TEST(DevParameter, NewFrameHoldsOnlyTheId)
{
    // The body is a 2-byte id plus count * size bytes, here 2 + 2 * 4 = 10. Flag A holds the
    // count, and flag B is 0x40 for 4-byte elements without fraction bytes.
    CDevParameter frame(P_MODE, 2, 4, 0, OB_SET);
    EXPECT_EQ(frame.BodyLength(), 10);
    EXPECT_EQ(frame.Block()[8], 2);    // flag A
    EXPECT_EQ(frame.Block()[9], 0x40); // flag B
    EXPECT_EQ(BodyOf(frame), (Bytes{P_MODE, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(frame.ParameterID(), P_MODE);
    EXPECT_EQ(frame.ValuesCount(), 2u);
    EXPECT_EQ(frame.CheckStructure(), 0);

    frame.SetParameterID(0x1234);
    EXPECT_EQ(BodyOf(frame)[0], 0x34);
    EXPECT_EQ(BodyOf(frame)[1], 0x12);
}

TEST(DevParameter, DefaultFrameAsksForParameterZero)
{
    // With element size 0 a count cannot be found by dividing the body length. ValuesCount() must
    // answer 0 here without raising a report, since a request that holds nothing but an id is a
    // valid frame.
    AssertCapture reports;
    CDevParameter frame;
    EXPECT_EQ(BytesOf(frame), Frame(OB_GET, 2, 0, 0, {0, 0}));
    EXPECT_EQ(frame.CheckStructure(), 0);
    EXPECT_EQ(frame.ValuesCount(), 0u);
    EXPECT_TRUE(reports.Expressions().empty());
}

TEST(DevParameter, ValuesCountComesFromTheBodyWhenFlagAOverflows)
{
    // Flag A is one byte, so 300 is stored as 300 - 256 = 44. The true count is recovered from the
    // body: (602 - 2) / 2 = 300. Value 299 then starts at body offset 2 + 299 * 2 = 600.
    CDevParameter frame(P_POINTS_LIST, 300, 2, 0, OB_SET);
    EXPECT_EQ(frame.Block()[8], 44);
    EXPECT_EQ(frame.BodyLength(), 602);
    EXPECT_EQ(frame.ValuesCount(), 300u);
    frame.SetValue(299, 7);
    EXPECT_EQ(frame.Value(299), 7.0);
    EXPECT_EQ(frame.Body()[2 + 299 * 2], 7);
}

TEST(DevParameter, OtherCommandsAreReportedButBuilt)
{
    AssertCapture reports;
    // The constructor reports a command outside the three accepted ones but still fills in the
    // frame. The caller can detect the problem later, because the parameter's CheckStructure()
    // returns -1.
    CDevParameter frame(P_MODE, 1, 2, 0, OB_RUN);
    ASSERT_EQ(reports.Expressions().size(), 1u);
    EXPECT_TRUE(StartsWith(reports.Expressions()[0],
                           "nCommand == OB_SET || nCommand == OB_GET || nCommand == OB_EXEC"));
    EXPECT_EQ(frame.Command(), OB_RUN);
    EXPECT_EQ(frame.ParameterID(), P_MODE);
    EXPECT_EQ(frame.CheckStructure(), -1);
}

TEST(DevParameter, ReportsNameTheSourceFileWithoutItsFolder)
{
    AssertCapture reports;
    CDevParameter frame(P_MODE, 1, 2, 0, OB_RUN);           // a report with the frame's bytes
    frame.ReadComplexValue(100, 0, false, 2, 0);            // a plain report
    // Both kinds of report must give the bare name, without folder or extension, so the result
    // does not depend on where the sources are built.
    EXPECT_EQ(reports.Files(), (std::vector<std::string>{"DevCommand", "DevCommand"}));
}

TEST(DevParameter, ValuesEncodeAsFixedPoint)
{
    // `stored` is the element's bytes and `back` is what Value() returns for them. The two are
    // listed separately because encoding can lose information: -2.5 is stored as -3, and without
    // fraction bytes it is read unsigned, as 65536 - 3 = 65533.
    struct Case { std::uint8_t size; std::uint8_t fract; double value; Bytes stored; double back; };
    const double inf = std::numeric_limits<double>::infinity();
    // A value is multiplied by 256 for each fraction byte, rounded, and cut to the element's low
    // bytes: -0.5 with 2 fraction bytes is -32768, stored in 3 bytes as 00 80 FF. Numbers beyond
    // 64 bits stop at the largest or smallest 64-bit integer, and NaN becomes 0.
    const Case cases[] = {
        {4, 1, 1.5, {0x80, 0x01, 0x00, 0x00}, 1.5},            // 384
        {4, 1, -1.5, {0x80, 0xFE, 0xFF, 0xFF}, -1.5},          // -384
        {2, 0, 2.5, {0x03, 0x00}, 3},                          // half away from zero
        {2, 0, -2.5, {0xFD, 0xFF}, 65533},                     // -3, read back unsigned
        {2, 0, 2.49, {0x02, 0x00}, 2},
        {2, 1, -1.0 / 256, {0xFF, 0xFF}, -1.0 / 256},
        {1, 0, 255, {0xFF}, 255},
        {1, 0, 256, {0x00}, 0},                                // low byte only
        {3, 2, -0.5, {0x00, 0x80, 0xFF}, -0.5},
        {8, 0, 1e300, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 9223372036854775807.0},
        {8, 3, -inf, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, -0x1p63 / 0x1p24},
        {2, 0, std::nan(""), {0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        // Two elements are allocated and only the second is set, so the slice starts at 2 + size,
        // just after the id and element 0. Element 0 must still read 0, which shows that the write
        // stayed within its own element.
        CDevParameter frame(P_MODE, 2, c.size, c.fract, OB_SET);
        frame.SetValue(1, c.value);
        const Bytes body = BodyOf(frame);
        const Bytes element(body.begin() + 2 + c.size, body.begin() + 2 + 2 * c.size);
        EXPECT_EQ(element, c.stored) << c.value << " in " << int{c.size} << "/" << int{c.fract};
        EXPECT_EQ(frame.Value(1), c.back) << c.value;
        EXPECT_EQ(frame.Value(0), 0.0);
    }
}

TEST(DevParameter, SetValuesFillsInOrder)
{
    CDevParameter frame(P_MODE, 6, 1, 0, OB_SET);
    // Arguments of mixed numeric types are accepted and stored from element 0 on. The shorter call
    // that follows overwrites the first element and leaves the other five as they were.
    frame.SetValues(1, 2.0, 3u, 4, 5, 6);
    EXPECT_EQ(BodyOf(frame), (Bytes{P_MODE, 0, 1, 2, 3, 4, 5, 6}));
    frame.SetValues(9);
    EXPECT_EQ(BodyOf(frame), (Bytes{P_MODE, 0, 9, 2, 3, 4, 5, 6}));
}

// ---------------------------------------------------------------- value readers

TEST(DevCommand, ReadComplexValueForms)
{
    // Body: FF FF | 00 01 | 80 FE
    CDevCommand frame(OB_GET, 6, 0, 0x21);
    const Bytes body = {0xFF, 0xFF, 0x00, 0x01, 0x80, 0xFE};
    std::memcpy(frame.Body(), body.data(), body.size());

    struct Case { unsigned offset, index; bool isSigned; unsigned size, fract; double value; };
    // An element starts at offset + index * size: offset 2, index 1, size 2 gives byte 4, where 80
    // FE is 0xFE80, or -384 when signed. The `isSigned` argument matters only with no fraction
    // bytes, since fixed-point values are read as signed regardless.
    const Case cases[] = {
        {0, 0, false, 2, 0, 65535},        // integer, unsigned
        {0, 0, true, 2, 0, -1},            // integer, signed
        {0, 0, false, 2, 1, -1.0 / 256},   // fixed point is always signed
        {0, 1, false, 2, 0, 256},
        {2, 1, true, 2, 0, -384},          // offset 2, index 1
        {0, 0, false, 0, 0, -1.0 / 256},   // size 0: the header's 2 bytes, 1 fraction byte
        {0, 1, false, 0, 3, 1.0},          // ... the given fraction count is replaced too
        {0, 0, false, 6, 0, 0xFE8001000000 + 0xFFFF},
        {1, 0, true, 1, 0, -1},
        {2, 0, false, 4, 2, (0xFE800100 - 0x100000000) / 65536.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame.ReadComplexValue(c.offset, c.index, c.isSigned, c.size, c.fract), c.value)
            << c.offset << "/" << c.index << "/" << c.size;
        // The static overload sees only a body pointer and has no header to take defaults from, so
        // the test passes 2 and 1 explicitly wherever the case has size 0.
        EXPECT_EQ(CDevCommand::ReadComplexValue(frame.Body(), c.offset, c.index, c.isSigned,
                                                c.size ? c.size : 2, c.size ? c.fract : 1),
                  c.value);
    }
}

TEST(DevCommand, ReadComplexValue1SignExtendsOnlyWhenAsked)
{
    CDevCommand frame(OB_GET, 2, 0, 0x21);
    frame.Body()[0] = 0xFF;
    frame.Body()[1] = 0xFF;
    // Unlike ReadComplexValue, this reader treats fixed point as unsigned unless the third
    // argument is true. The same bytes FF FF therefore give 65535 / 256 here and -1 / 256 in the
    // next two calls.
    EXPECT_EQ(frame.ReadComplexValue1(0, 0), 65535.0 / 256);
    EXPECT_EQ(frame.ReadComplexValue1(0, 0, true), -1.0 / 256);
    EXPECT_EQ(frame.ReadComplexValue(0, 0), -1.0 / 256);

    AssertCapture reports;
    EXPECT_EQ(frame.ReadComplexValue1(0, 1), 0.0); // outside the body: reported, not read
    // The default flag B is 0, so the header offers no element size to use. The result is 0 with a
    // report of its own, different from the one for an index that is too large.
    CDevCommand noSize(OB_GET, 2);
    EXPECT_EQ(noSize.ReadComplexValue1(0, 0), 0.0);
    const auto expressions = reports.Expressions();
    ASSERT_EQ(expressions.size(), 2u);
    EXPECT_EQ(expressions[0], "ReadComplexValue: индекс значения слишком велик");
    EXPECT_TRUE(StartsWith(expressions[1], "Bytes"));
}

TEST(DevCommand, ReadOrbFloatValue)
{
    // Each 4-byte element is a signed 3-byte mantissa, low byte first, followed by a signed
    // exponent byte, and the value is mantissa * 2^exponent. The first is 256 * 2^2 = 1024, the
    // second 256 * 2^-2 = 64, and FF FF FF 01 is -1 * 2 = -2.
    const Bytes data = {0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01,
                        0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(CDevCommand::ReadOrbFloatValue(data.data(), 0, 0, 1, 3), 1024.0);
    EXPECT_EQ(CDevCommand::ReadOrbFloatValue(data.data(), 0, 1, 1, 3), 64.0);
    EXPECT_EQ(CDevCommand::ReadOrbFloatValue(data.data(), 8, 0, 1, 3), -2.0);
    EXPECT_EQ(CDevCommand::ReadOrbFloatValue(data.data(), 4, 0, 1, 3), 256.0 / 4);
    EXPECT_EQ(CDevCommand::ReadOrbFloatValue(data.data(), 12, 0, 1, 3), 1.0 * std::ldexp(1, -128));
}

TEST(DevCommand, ReadersStayInsideTheBlock)
{
    // The header claims a 100-byte body; the block holds 4 bytes of it.
    auto block = RawBlock(Frame(OB_SET, 100, 40, 0x20, {0x07, 0x00, 0x11, 0x22}));
    // ValuesCount() trusts the claimed length, (100 - 2) / 2 = 49, whereas reading a value is
    // limited by the bytes present. Value(0) takes body bytes 2-3, and Value(1) would need bytes
    // 4-5, which the block lacks.
    CDevParameter frame(block.get());
    AssertCapture reports;
    EXPECT_EQ(frame.CheckStructure(), -1);
    EXPECT_EQ(frame.ParameterID(), 7);
    EXPECT_EQ(frame.ValuesCount(), 49u);
    EXPECT_EQ(frame.Value(0), 0x2211);
    EXPECT_EQ(frame.Value(1), 0.0);
    // Index 1 is below the count of 49, so the index check passes. It is the structure check that
    // stops this write, because the block is shorter than its header says.
    frame.SetValue(1, 5);
    EXPECT_EQ(frame.ReadComplexValue(0, 2, false, 2), 0.0);
    EXPECT_EQ(frame.ReadComplexValue(4, 0, false, 1), 0.0);
    // In 32-bit arithmetic offset + index * size would wrap round to 0 here and look like a start
    // inside the body, so the range check has to survive overflow.
    EXPECT_EQ(frame.ReadComplexValue(0xFFFFFFFF, 0xFFFFFFFF, false, 0xFFFFFFFF), 0.0);
    EXPECT_EQ(frame.Value(60), 0.0);
    frame.SetValue(60, 5);
    EXPECT_EQ(BytesOf(frame), BytesOf(*block));

    const std::vector<std::string> expected = {
        "ReadComplexValue: индекс значения слишком велик", // Value(1)
        "CheckStructure()==0",                             // SetValue(1)
        "ReadComplexValue: индекс значения слишком велик",
        "ReadComplexValue: индекс значения слишком велик",
        "ReadComplexValue: индекс значения слишком велик",
        "index>=0 && index<ValuesCount()",                 // Value(60)
        "index>=0 && index<ValuesCount()",                 // SetValue(60)
    };
    // The order of the reports matters: each entry is matched to the call that raised it. Value(0)
    // reads normally and adds none.
    const auto expressions = reports.Expressions();
    ASSERT_EQ(expressions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(StartsWith(expressions[i], expected[i])) << i << ": " << expressions[i];
}

TEST(DevCommand, BlocksShorterThanAHeaderAreHarmless)
{
    // The sizes cut the frame at different places: nothing at all, inside the signature, the
    // status, between the flags, one byte short of a header, and at 17 a full header with only
    // half of the parameter id. Body() is null just for the sizes below 16.
    for (std::size_t size : {0u, 1u, 5u, 9u, 15u, 17u}) {
        Bytes bytes = Frame(OB_SET, 2, 1, 0x10, {0x05, 0x00});
        bytes.resize(size);
        auto block = RawBlock(bytes);
        CDevParameter frame(block.get());
        AssertCapture reports;
        EXPECT_EQ(frame.CheckStructure(), -1) << size;
        EXPECT_EQ(frame.ParameterID(), CDevParameter::kNoParameterID) << size;
        EXPECT_EQ(frame.Body() == nullptr, size < 16) << size;
        EXPECT_EQ(frame.Value(0), 0.0) << size;
        frame.SetValue(0, 1);
        // At size 17 the status field exists and may be written. The bytes then still compare
        // equal only if kNewStatus is the 0x8000 that Frame() already put there.
        frame.SetStatus(CDevCommand::kNewStatus);
        frame.SetParameterID(9);
        EXPECT_EQ(BytesOf(frame), bytes) << size;
        EXPECT_FALSE(reports.Expressions().empty());
    }
}

// ---------------------------------------------------------------- structure checks

TEST(DevParameter, StructureCheck)
{
    struct Case { const char* what; Bytes bytes; int command; int parameter; };
    // `command` is the result of the base check (signature, and block size against header length),
    // `parameter` that of the stricter parameter check. The latter also wants an id, an accepted
    // command and, for OB_SET, room for the values: 3 values of 2 bytes need 2 + 6 = 8 body bytes,
    // so a body of 4 fails. OB_GET passes, as it need not carry values.
    const Case cases[] = {
        {"sound OB_SET", Frame(OB_SET, 6, 2, 0x20, {1, 0, 0, 0, 0, 0}), 0, 0},
        {"sound OB_EXEC", Frame(OB_EXEC, 4, 1, 0x20, {1, 0, 0, 0}), 0, 0},
        {"OB_GET, element size 0", Frame(OB_GET, 2, 0, 0x00, {1, 0}), 0, 0},
        {"OB_SET, element size 0", Frame(OB_SET, 2, 0, 0x00, {1, 0}), 0, -1},
        {"OB_RUN", Frame(OB_RUN, 4, 1, 0x20, {1, 0, 0, 0}), 0, -1},
        {"no id", Frame(OB_GET, 0, 0, 0x10, {}), 0, -1},
        {"OB_SET, values beyond the block", Frame(OB_SET, 4, 3, 0x20, {1, 0, 0, 0}), 0, -1},
        {"OB_GET, values beyond the block", Frame(OB_GET, 4, 3, 0x20, {1, 0, 0, 0}), 0, 0},
        {"OB_SET, flag A 0", Frame(OB_SET, 4, 0, 0x20, {1, 0, 0, 0}), 0, 0},
        {"bad signature", Frame(OB_SET, 4, 1, 0x20, {1, 0, 0, 0}, 0x55AB), -1, -1},
        {"byte-swapped signature", Frame(OB_SET, 4, 1, 0x20, {1, 0, 0, 0}, 0xAA55), -1, -1},
        {"block longer than the header says", Frame(OB_SET, 2, 1, 0x20, {1, 0, 0, 0}), -1, -1},
        {"block shorter than the header says", Frame(OB_SET, 6, 1, 0x20, {1, 0, 0, 0}), -1, -1},
        {"odd body length", Frame(OB_GET, 3, 1, 0x10, {1, 0, 0}), 0, 0},
    };
    for (const Case& c : cases) {
        auto block = RawBlock(c.bytes);
        CDevParameter frame(block.get());
        // The cast selects the base version of CheckStructure(). The rows expecting 0 and -1 for
        // one frame hold only because the call is resolved by static type; making the method
        // virtual would break them.
        EXPECT_EQ(static_cast<const CDevCommand&>(frame).CheckStructure(), c.command) << c.what;
        EXPECT_EQ(frame.CheckStructure(), c.parameter) << c.what;
    }
}

// ---------------------------------------------------------------- XML form

namespace {

// Member order matters: `element` is initialised from `dom`, so `dom` has to be declared first.
struct XmlFixture {
    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.DocumentNode().AppendElement("packet");

    // Attributes are returned in the order they are listed on the element, so the tests below
    // check writing order as well as content.
    std::vector<std::pair<std::string, std::string>> Attributes() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const PLCore::CXmlNode& a : element.Attributes())
            out.emplace_back(a.Name(), a.Value().value_or("?"));
        return out;
    }
};

using Attrs = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(DevCommandXml, WritesOnlyCommandAndBodyLength)
{
    struct Case { std::uint16_t command; std::uint16_t length; Attrs attributes; };
    // The flags, id and dummy passed to the constructor must not appear in the output. A command
    // without a name, such as 99, is written as an empty string, so its number is lost.
    const Case cases[] = {
        {OB_SET, 5, {{"command", "OB_SET"}, {"bodylen", "6"}}},
        {OB_TEST, 0, {{"command", "OB_TEST"}, {"bodylen", "0"}}},
        {99, 2, {{"command", ""}, {"bodylen", "2"}}},
    };
    for (const Case& c : cases) {
        XmlFixture xml;
        CDevCommand frame(c.command, c.length, 1, 2, 3, 4);
        EXPECT_EQ(frame.SerializeData(xml.element), 0);
        EXPECT_EQ(xml.Attributes(), c.attributes);
    }

    XmlFixture xml;
    // The parameter attribute comes before the ones shared with CDevCommand. It holds the stored
    // name text, which for P_CLK includes the number.
    CDevParameter parameter(P_CLK, 1, 4, 0, OB_GET);
    EXPECT_EQ(parameter.SerializeData(xml.element), 0);
    EXPECT_EQ(xml.Attributes(),
              (Attrs{{"parameter", "P_CLK = 50"}, {"command", "OB_GET"}, {"bodylen", "6"}}));

    XmlFixture unnamed;
    // 45 lies in a gap of the parameter table, so there is no name and the attribute is left
    // empty.
    CDevParameter(45, 0, 1, 0, OB_GET).SerializeData(unnamed.element);
    EXPECT_EQ(unnamed.Attributes().front(), (std::pair<std::string, std::string>{"parameter", ""}));
}

TEST(DevCommandXml, RoundTripKeepsCommandAndLength)
{
    for (std::uint16_t command = OB_TEST; command <= OB_EXEC; ++command) {
        XmlFixture xml;
        CDevCommand(command, 7).SerializeData(xml.element);
        AssertCapture reports;
        // The target begins with another command and a larger body, so anything left over from it
        // would show. Length 7 is already rounded to 8 when written, giving 16 + 8 = 24 bytes
        // after reading.
        CDevCommand back(OB_RESET, 40);
        EXPECT_EQ(back.DeserializeData(xml.element), 0);
        EXPECT_EQ(back.Command(), command);
        EXPECT_EQ(back.BodyLength(), 8);
        EXPECT_EQ(back.Size(), 24u);
        EXPECT_EQ(back.Status(), -32768);
        EXPECT_EQ(back.CheckStructure(), 0);
        EXPECT_EQ(BodyOf(back), Bytes(8, 0));
        EXPECT_TRUE(reports.Expressions().empty());
    }
    // A parameter is read as a command: its name is not read back.
    XmlFixture xml;
    CDevParameter(P_CLK, 2, 4, 0, OB_SET).SerializeData(xml.element);
    CDevParameter back(P_MODE, 0, 1, 0, OB_GET);
    EXPECT_EQ(back.DeserializeData(xml.element), 0);
    EXPECT_EQ(back.Command(), OB_SET);
    EXPECT_EQ(back.BodyLength(), 10);
    // The body contents are not written to XML either, so the id is read from a zeroed body and
    // becomes 0 instead of P_CLK.
    EXPECT_EQ(back.ParameterID(), 0);
}

TEST(DevCommandXml, ReadsEveryAttribute)
{
    struct Case { const char* what; Attrs attributes; Bytes bytes; std::vector<std::string> reports; };
    // Body text is read as 16-bit words, and words that do not fit are dropped: with length 4, "1
    // 2 3" stores 1 and 2. With odd length 5 the last byte stays 0. Fractions are cut toward zero,
    // so -2.9 becomes -2 (FE FF), and 65537 keeps its low 16 bits, 1. An unknown command is
    // reported and stored as 0xFFFF.
    const Case cases[] = {
        {"all fields",
         {{"bodylen", "4"}, {"command", "GET"}, {"status", "0"}, {"flaga", "1"}, {"flagb", "33"},
          {"dummy", "7"}, {"id", "305419896"}, {"body", "1 2 3"}},
         {0xAA, 0x55, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x21, 0x07, 0x00, 0x78, 0x56, 0x34,
          0x12, 0x01, 0x00, 0x02, 0x00},
         {}},
        {"defaults", {{"command", "OB_TEST"}}, Frame(0, 0, 0, 0, {}), {}},
        {"command as a number", {{"command", "0x7"}, {"bodylen", "2"}}, Frame(7, 2, 0, 0, {0, 0}), {}},
        {"odd length kept as given", {{"command", "EXEC"}, {"bodylen", "5"}, {"body", "1 2 3"}},
         Frame(7, 5, 0, 0, {1, 0, 2, 0, 0}), {}},
        {"words truncated to 16 bits",
         {{"command", "SET"}, {"bodylen", "10"}, {"body", " -1\t2.9\n-2.9 65537 x 5"}},
         Frame(3, 10, 0, 0, {0xFF, 0xFF, 2, 0, 0xFE, 0xFF, 1, 0, 0, 0}), {}},
        {"low bytes of flags and words",
         {{"command", "RUN"}, {"flaga", "257"}, {"flagb", "-1"}, {"dummy", "65536"},
          {"status", "-1"}, {"id", "-1"}},
         {0xAA, 0x55, 6, 0, 0xFF, 0xFF, 0, 0, 0x01, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"huge numbers in the body", {{"command", "SET"}, {"bodylen", "4"}, {"body", "1e300 inf"}},
         Frame(3, 4, 0, 0, {0, 0, 0, 0}), {}},
        {"unknown command", {{"command", "FOO"}}, Frame(0xFFFF, 0, 0, 0, {}), {"cid!=-1"}},
        {"missing command", {}, Frame(0xFFFF, 0, 0, 0, {}), {"cid!=-1"}},
        {"wrong signature", {{"command", "SET"}, {"signature", "1"}},
         Frame(3, 0, 0, 0, {}, 1), {"CheckStructure()==0"}},
        {"bodylen 65535", {{"command", "SET"}, {"bodylen", "65535"}},
         [] { Bytes b = Frame(3, 0xFFFF, 0, 0, {}); b.resize(16 + 0xFFFF); return b; }(), {}},
    };
    for (const Case& c : cases) {
        XmlFixture xml;
        for (const auto& [name, value] : c.attributes)
            xml.element.SetAttribute(name, value);
        AssertCapture reports;
        CDevCommand frame(OB_INIT, 30);
        // The old body is filled with 0x77 so that any byte DeserializeData() fails to replace or
        // clear is visible in the comparison.
        std::memset(frame.Body(), 0x77, frame.BodyBytes());
        EXPECT_EQ(frame.DeserializeData(xml.element), 0) << c.what;
        EXPECT_EQ(BytesOf(frame), c.bytes) << c.what;
        const auto expressions = reports.Expressions();
        ASSERT_EQ(expressions.size(), c.reports.size()) << c.what;
        for (std::size_t i = 0; i < c.reports.size(); ++i)
            EXPECT_TRUE(StartsWith(expressions[i], c.reports[i])) << c.what << ": " << expressions[i];
    }
}

TEST(DevCommandXml, HostileBodyLengthIsReportedAndReadAsZero)
{
    // The list covers the first value above 16 bits, negative numbers, and numbers above 32 bits.
    // 4294967312 is 2^32 + 16, which would pass as a plausible 16 if it were cut to 32 bits.
    for (const char* length : {"65536", "70000", "-1", "-2147483648", "99999999999", "4294967312"}) {
        XmlFixture xml;
        xml.element.SetAttribute("command", "OB_SET");
        xml.element.SetAttribute("bodylen", length);
        xml.element.SetAttribute("body", "1 2 3 4");
        AssertCapture reports;
        CDevCommand frame(OB_GET, 8);
        EXPECT_EQ(frame.DeserializeData(xml.element), 0) << length;
        // The length becomes 0, so none of the four body words is stored. The call still returns
        // 0, and the single report is the only sign of the bad length.
        EXPECT_EQ(BytesOf(frame), Frame(OB_SET, 0, 0, 0, {})) << length;
        const auto expressions = reports.Expressions();
        ASSERT_EQ(expressions.size(), 1u) << length;
        EXPECT_TRUE(StartsWith(expressions[0], "CheckStructure()==0")) << length;
    }
}

TEST(DevCommandXml, NullElementIsReported)
{
    AssertCapture reports;
    CDevParameter frame(P_MODE, 1, 1, 0, OB_SET);
    // The bytes are saved first because a failed read must leave the existing frame untouched, not
    // half reset.
    const Bytes before = BytesOf(frame);
    EXPECT_EQ(frame.SerializeData(PLCore::CXmlNode()), -1);
    EXPECT_EQ(frame.DeserializeData(PLCore::CXmlNode()), -1);
    EXPECT_EQ(BytesOf(frame), before);
    EXPECT_EQ(reports.Expressions(), (std::vector<std::string>{"ANode", "ANode"}));
}

TEST(DevCommandXml, SchemeConstantBecomesAFrameThroughTheClassFactory)
{
    RegistryScope registry;
    auto dom = PLCore::CXmlDom::Parse(
        R"(<node><packet class="CDevCommand" command="GET" bodylen="2" body="50" status="0"/></node>)");
    ASSERT_NE(dom, nullptr);
    AssertCapture reports;
    std::unique_ptr<CSerializableObject> object(
        CClassFactory::Create(dom->DocumentElement().FirstChildElement("packet")));
    auto* frame = dynamic_cast<CDevCommand*>(object.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->ClassName(), "CDevCommand");
    EXPECT_EQ(BytesOf(*frame), (Bytes{0xAA, 0x55, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0}));
    // The body word 50 occupies the two bytes where a parameter frame keeps its id, so the plain
    // command can be reinterpreted as a request for P_CLK.
    EXPECT_EQ(CDevParameter(frame).ParameterID(), P_CLK);
    EXPECT_TRUE(reports.Expressions().empty());
}
