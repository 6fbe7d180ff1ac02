// Parameter records in every element format, and the detector calibration table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Emulator/Hardware.h"
#include "Platform/Numbers.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

using Emulator::CalculateData;
using Emulator::HardWareParametr;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A record of one value in `format` parsed from the id 0x0038 and `value`.
HardWareParametr OneValue(std::uint8_t format, const Bytes& value)
{
    // The high nibble of `format` is the element size in bytes, the low nibble how many of those
    // bytes lie after the binary point: 0x42 gives 4 and 2, so the stored integer counts in steps
    // of 1/65536.
    HardWareParametr record(0, 1, format >> 4, format & 0x0F);
    // The id comes first, low byte first. The constructor above was given id 0, so reading back
    // 0x38 proves that Parse takes the id from the body.
    Bytes body = {0x38, 0x00};
    body.insert(body.end(), value.begin(), value.end());
    record.Parse(body);
    return record;
}

struct ReadCase {
    std::uint8_t format;
    Bytes bytes;
    double expected;
};

class RecordRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordRead, ValueOfBytes)
{
    const ReadCase& c = GetParam();
    const HardWareParametr record = OneValue(c.format, c.bytes);
    EXPECT_EQ(record.Id(), 0x38);
    EXPECT_EQ(record.Format(), c.format);
    EXPECT_DOUBLE_EQ(record.GetValue(0), c.expected);
}

// Value bytes are little-endian. Formats 0x10, 0x20 and 0x40 read as unsigned, so bytes of 0xFF
// give 255, 65535 and 4294967295, while 0x60 and the formats with fraction bytes are signed. For
// example, 00 00 C4 FF in 0x42 is the integer -3932160, and divided by 65536 it is -60.
INSTANTIATE_TEST_SUITE_P(
    Formats, RecordRead,
    ::testing::Values(
        ReadCase{0x10, {0xFF}, 255.0},
        ReadCase{0x20, {0xFF, 0xFF}, 65535.0},
        ReadCase{0x40, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        ReadCase{0x40, {0x10, 0x27, 0x00, 0x00}, 10000.0},
        ReadCase{0x60, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0},
        ReadCase{0x60, {0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, -140737488355328.0},
        ReadCase{0x60, {0x00, 0xF2, 0x05, 0x2A, 0x01, 0x00}, 5e9},
        ReadCase{0x21, {0x80, 0xFF}, -0.5},
        ReadCase{0x21, {0x00, 0x19}, 25.0},
        ReadCase{0x42, {0x00, 0x80, 0xFF, 0xFF}, -0.5},
        ReadCase{0x42, {0x00, 0x00, 0xC4, 0xFF}, -60.0},
        ReadCase{0x82, {0x00, 0x00, 0x00, 0xE1, 0xF5, 0x05, 0x00, 0x00}, 1e8},
        ReadCase{0x82, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0 / 65536.0}));

struct WriteCase {
    std::uint8_t format;
    double value;
    Bytes expected;
};

class RecordWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RecordWrite, BytesOfValue)
{
    const WriteCase& c = GetParam();
    HardWareParametr record(12, 1, c.format >> 4, c.format & 0x0F);
    record.SetValue(c.value, 0);
    const Bytes out = record.Serialize();
    // A wrong size must end the test here, because the lines below index `out` and build iterators
    // into it.
    ASSERT_EQ(out.size(), static_cast<std::size_t>(record.Size()));
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], 0);
    // Only the value bytes are compared, since a record may end in padding: in format 0x10 it has
    // 2 id bytes, 1 value byte and 1 pad byte.
    const Bytes value(out.begin() + 2, out.begin() + 2 + c.expected.size());
    EXPECT_EQ(value, c.expected);
}

// A value is multiplied by 256 for each fraction byte before it is stored: 1.5 in 0x21 becomes
// 384, or 0x0180, written as 80 01. Without fraction bytes 12.7 is stored as 12. NaN has no
// integer form and is stored as zeros.
INSTANTIATE_TEST_SUITE_P(
    Formats, RecordWrite,
    ::testing::Values(
        // Rounded down: -0.3 * 256 = -76.8 stores -77.
        WriteCase{0x21, -0.3, {0xB3, 0xFF}},
        WriteCase{0x21, 1.5, {0x80, 0x01}},
        WriteCase{0x42, -60.25, {0x00, 0xC0, 0xC3, 0xFF}},
        WriteCase{0x40, 5e6, {0x40, 0x4B, 0x4C, 0x00}},
        WriteCase{0x40, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}},
        WriteCase{0x60, -1.0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        WriteCase{0x60, 5e9, {0x00, 0xF2, 0x05, 0x2A, 0x01, 0x00}},
        WriteCase{0x10, 12.7, {0x0C}},
        WriteCase{0x20, 16.0, {0x10, 0x00}},
        WriteCase{0x82, 1e8, {0x00, 0x00, 0x00, 0xE1, 0xF5, 0x05, 0x00, 0x00}},
        WriteCase{0x82, std::nan(""), {0, 0, 0, 0, 0, 0, 0, 0}}));

TEST(Record, SizeIsPaddedToEven)
{
    EXPECT_EQ(HardWareParametr(4, 1, 1, 0).Size(), 4);    // 2 + 1, padded
    EXPECT_EQ(HardWareParametr(7, 2, 1, 0).Size(), 4);
    EXPECT_EQ(HardWareParametr(0, 8, 4, 0).Size(), 34);
    EXPECT_EQ(HardWareParametr(87, 5, 6, 0).Size(), 32);
    // The low nibble adds nothing to the size, as fraction bytes are part of the element: 2 + 3 *
    // 8 = 26.
    EXPECT_EQ(HardWareParametr(56, 3, 8, 2).Size(), 26);
    const Bytes padded = HardWareParametr(4, 1, 1, 0).Serialize();
    ASSERT_EQ(padded.size(), 4u);
    EXPECT_EQ(padded[3], 0);
}

TEST(Record, SetCountOnlyBelowTheMaximum)
{
    HardWareParametr record(0, 8, 4, 0);
    EXPECT_EQ(record.Count(), 8);
    record.SetCount(3);
    EXPECT_EQ(record.Count(), 3);
    // The size follows the reduced count: 2 + 3 * 4 = 14 instead of 34.
    EXPECT_EQ(record.Size(), 14);
    record.SetCount(8);   // not below the maximum: no effect
    EXPECT_EQ(record.Count(), 3);
    record.SetCount(9);
    EXPECT_EQ(record.Count(), 3);
}

TEST(Record, ParseSerializeRoundTrip)
{
    // After the id come 0x00989680, 0x000000C9 and 0x000F4240. The record takes 2 + 3 * 4 = 14
    // bytes, so the two 0x99 bytes are surplus: Parse has to ignore them and Serialize does not
    // return them.
    const Bytes body = {0x00, 0x00, 0x80, 0x96, 0x98, 0x00, 0xC9, 0x00, 0x00, 0x00,
                        0x40, 0x42, 0x0F, 0x00, 0x99, 0x99};
    HardWareParametr record(99, 3, 4, 0);
    record.Parse(body);
    EXPECT_EQ(record.Id(), 0);
    EXPECT_DOUBLE_EQ(record.GetValue(0), 1e7);
    EXPECT_DOUBLE_EQ(record.GetValue(1), 201.0);
    EXPECT_DOUBLE_EQ(record.GetValue(2), 1e6);
    EXPECT_EQ(record.Serialize(), Bytes(body.begin(), body.begin() + 14));
}

TEST(Record, ShortBodyReadsZeroAndIndexIsChecked)
{
    HardWareParametr record(0, 3, 4, 0);
    // The body holds the id 0x0046 and just the lowest byte of the first value. The bytes that are
    // not there count as zero, so value 0 reads 1 and value 2 reads 0.
    record.Parse(Bytes{0x46, 0x00, 0x01});
    EXPECT_EQ(record.Id(), 70);
    EXPECT_DOUBLE_EQ(record.GetValue(0), 1.0);
    EXPECT_DOUBLE_EQ(record.GetValue(2), 0.0);
    EXPECT_THROW(record.GetValue(3), std::out_of_range);
    EXPECT_THROW(record.SetValue(1.0, -1), std::out_of_range);
    EXPECT_THROW(HardWareParametr(0, 1, 9, 0), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Calibration table

class Calibration : public ::testing::TestWithParam<const char*> {
protected:
    // The separator is set through a free function and would outlast the fixture, which is why
    // TearDown restores the default for the tests that follow.
    void SetUp() override { Platform::SetNumberFormat({GetParam(), ""}); }
    void TearDown() override { Platform::ResetNumberFormat(); }

    // Stands in for the message boxes, so that the tests can count and read what Load reports.
    ScriptedUi ui;
    TempFolder folder;
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.path() + "/" + name;
        WriteFile(path, text);
        return path;
    }
};

TEST_P(Calibration, CommaAndPointDecimalsReadAlike)
{
    CalculateData table;
    // One file mixes both decimal signs, tabs and spaces, leading blanks and both line endings.
    // The repeated pair stays in the table twice, so duplicate codes are not merged.
    ASSERT_EQ(table.Load(Write("Calibr.prn", "10,5\t-20,25\r\n  10.5 -20.25\n20 -10\n")), 0);
    EXPECT_EQ(table.Codes(), (std::vector<double>{10.5, 10.5, 20.0}));
    EXPECT_EQ(table.Levels(), (std::vector<double>{-20.25, -20.25, -10.0}));
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_P(Calibration, NameWithoutExtensionGetsPrn)
{
    Write("Calibr.prn", "0 -100\n160 0\n");
    CalculateData table;
    EXPECT_EQ(table.Load(folder.path() + "/Calibr"), 0);
    EXPECT_EQ(table.Codes().size(), 2u);
}

TEST_P(Calibration, LastLineWithoutLineFeedIsIgnored)
{
    CalculateData table;
    ASSERT_EQ(table.Load(Write("c.prn", "0 -100\n160 0\n320 20")), 0);
    EXPECT_EQ(table.Levels(), (std::vector<double>{-100.0, 0.0}));
}

TEST_P(Calibration, ConvertInterpolatesTheCode)
{
    CalculateData table;
    ASSERT_EQ(table.Load(Write("c.prn", "0 -100\n160 0\n160 10\n320 20\n")), 0);
    const auto code = [](double g) { return std::exp2(g / 16.0) * 5e6 / 16777216.0; };
    struct {
        // Levels between two rows are interpolated: -50 lies halfway from -100 to 0 and gives half
        // of 160. Levels outside the table take the code of the nearest end, so -200 gives 0 and
        // 100 gives 320. Level 5 lies between two rows of equal code and stays at 160.
        double level, g;
    } cases[] = {{-50, 80}, {-100, 0}, {-200, 0}, {5, 160}, {15, 240}, {20, 320}, {100, 320}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(table.Convert(c.level), code(c.g)) << c.level;
        // The scalar RUN answer's factor 2^24 / 5e6 gives 2^(g/16) exactly.
        EXPECT_NEAR(table.Convert(c.level) * 3.3554432, std::exp2(c.g / 16.0),
                    std::exp2(c.g / 16.0) * 1e-12);
    }
}

TEST_P(Calibration, FailuresAreReported)
{
    CalculateData table;
    EXPECT_EQ(table.Load(folder.path() + "/missing.prn"), -1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Не удалось открыть файл с калибровочными данными");

    EXPECT_EQ(table.Load(Write("bad.prn", "0 -100\nabc 0\n")), -1);
    // Messages add up within a test, so the second failure is found at index 1.
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_NE(ui.Messages()[1].text.find("abc"), std::string::npos);
    EXPECT_EQ(table.Codes(), std::vector<double>{0.0});   // the pair read before the fault
}

// A file without a single pair used to load "successfully" and leave Convert nothing to index.
TEST_P(Calibration, FileWithoutPairFails)
{
    // The last text is a valid pair, but it has no line feed and is dropped, which leaves the
    // table as empty as the other two do.
    for (const char* text : {"", "\r\n\r\n", "10.5 -20.25"}) {
        CalculateData table;
        EXPECT_EQ(table.Load(Write("empty.prn", text)), -1) << '"' << text << '"';
        EXPECT_TRUE(table.Codes().empty());
        EXPECT_EQ(table.Convert(0.0), 0.0);
    }
}

// Runs each Calibration test twice, once per system decimal separator, since reading a table must
// not depend on that setting.
INSTANTIATE_TEST_SUITE_P(DecimalSeparators, Calibration, ::testing::Values(".", ","));

} // namespace
