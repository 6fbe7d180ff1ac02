// The frequency bar's commands as bytes: every layout built from a control table is decoded by
// a reader of the frame layout written here from the layout alone (head, id, little-endian
// fixed-point elements), not by the frame class's own accessors.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "FreqLogic.h"
#include "TestSupport/NaN.h"

using namespace NodeFreq;

namespace {

using TestSupport::kNaN;

// A frame read byte by byte.
struct SFrame {
    unsigned signature = 0;
    unsigned command = 0;
    int status = 0;
    // Counts the bytes after the 16-byte head, including the id and any padding.
    unsigned bodyLength = 0;
    unsigned countByte = 0;
    unsigned elementSize = 0;
    unsigned fractionBytes = 0;
    unsigned reserved = 0;
    unsigned id = 0;
    // Elements after the id, already scaled by the fraction bytes. They are copies, so a result of
    // Read may outlive the command it was read from.
    std::vector<double> values;
};

// Joins two bytes with the low one first, whatever the host's byte order: 0xAA, 0x55 gives 0x55AA.
unsigned Word(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// Decodes the 16-byte head, then the body: a two-byte id followed by equal-sized elements. The
// check inside is an EXPECT because an ASSERT can't be used in a function that returns a value.
SFrame Read(const FlowCore::CDevCommand& frame)
{
    const std::uint8_t* b = frame.Block();
    SFrame f;
    f.signature = Word(b);
    f.command = Word(b + 2);
    // The status is signed: the word 0x8000 has to come out as -32768, the value the range
    // commands are checked for, not as 32768.
    f.status = static_cast<std::int16_t>(Word(b + 4));
    f.bodyLength = Word(b + 6);
    f.countByte = b[8];
    // One byte holds both sizes: the high nibble is the bytes per element, the low nibble how many
    // of those are fraction. 0x42 means four bytes, two of them fraction.
    f.elementSize = b[9] >> 4;
    f.fractionBytes = b[9] & 0x0F;
    f.reserved = Word(b + 10);
    EXPECT_EQ(frame.Size(), 16 + f.bodyLength);
    const std::uint8_t* body = b + 16;
    f.id = Word(body);
    // With a size of 0 there is nothing to read after the id, and the division below would be by
    // zero.
    if (f.elementSize == 0)
        return f;
    // The id takes 2 bytes of the body, so 26 bytes with 6-byte elements give (26 - 2) / 6 = 4.
    // The integer division also drops a padding byte.
    const unsigned count = (f.bodyLength - 2) / f.elementSize;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* e = body + 2 + i * f.elementSize;
        std::uint64_t raw = 0;
        // Widening to 64 bits before the shift matters: the fifth and sixth bytes of a frequency
        // move up by 32 and 40 bits.
        for (unsigned k = 0; k < f.elementSize; ++k)
            raw |= std::uint64_t{e[k]} << (8 * k);
        std::int64_t value = static_cast<std::int64_t>(raw);
        // Sign extension applies to elements with a fraction; whole-number elements are read as
        // unsigned. -20 in four bytes with two of fraction is 0xFFEC0000: bit 31 is set, so 2^32
        // is taken off, leaving -1310720. Eight-byte elements already fill the integer, and a
        // shift by 64 would be undefined.
        if (f.fractionBytes > 0 && f.elementSize < 8 && (raw >> (8 * f.elementSize - 1)) & 1)
            value -= std::int64_t{1} << (8 * f.elementSize);
        // Two fraction bytes mean units of 1/65536, so -1310720 becomes -20.
        f.values.push_back(static_cast<double>(value) / std::ldexp(1.0, 8 * f.fractionBytes));
    }
    return f;
}

// Starts from the default table and overwrites its leading values, so a row can stop at the last
// value it cares about. There is no bounds check: a row must not hold more values than the table
// has records.
TControls Table(EQuantityType q, std::vector<double> values)
{
    TControls t = DefaultControls(q, 11);
    for (std::size_t i = 0; i < values.size(); ++i)
        t[i].value = values[i];
    return t;
}

// One row: the inputs of BuildRangeCommand first, then, from the id on, the frame fields expected
// back.
struct SCase {
    // Also the source of the generated test's name, so rows must still differ once punctuation and
    // spaces have become underscores.
    const char* name;
    int parameter;
    EQuantityType quantity;
    EDeviceType device;
    int rangeMode;
    std::vector<double> table;   // values 0, 1, 2 ... of the control table
    unsigned id;
    // Kept apart from the number of values because the two can differ: the K6T sweep has a count
    // byte of 8 but 16 values, which makes two blocks.
    unsigned countByte;
    unsigned elementSize;
    unsigned fractionBytes;
    std::vector<double> values;
};

// Frequency sweeps expect start, points, step, stop. The step is the span over the intervals: 1e9
// / (11 - 1) = 1e8, while 3 / 2 = 1.5 is rounded to 2. One point has no interval, so its step is
// 0. Power sweeps derive their level step the same way, 20 / (5 - 1) = 5, and carry a code instead
// of the attenuator item: item 2 on a K4T goes out as 4.
const SCase kCases[] = {
    {"sweep 1e9..2e9, 11 points", FlowCore::P_FREQUENCY, qtFreq, dtK4T, rmSweep,
     {1e9, 2e9, 0, 0, 11}, FlowCore::P_FREQUENCY, 4, 6, 0, {1e9, 11, 1e8, 2e9}},
    {"a 1.5 Hz step goes out as 2", FlowCore::P_FREQUENCY, qtFreq, dtK4T, rmSweep,
     {0, 3, 0, 0, 3}, FlowCore::P_FREQUENCY, 4, 6, 0, {0, 3, 2, 3}},
    {"falling P_RRS_FREQUENCY is reversed", FlowCore::P_RRS_FREQUENCY, qtFreq, dtK4T, rmSweep,
     {2e9, 1e9, 0, 0, 3}, FlowCore::P_RRS_FREQUENCY, 4, 6, 0, {1e9, 3, 5e8, 2e9}},
    {"one point in sweep mode: step 0", FlowCore::P_FREQUENCY, qtFreq, dtK4T, rmSweep,
     {1e9, 2e9, 0, 0, 1}, FlowCore::P_FREQUENCY, 4, 6, 0, {1e9, 1, 0, 2e9}},
    {"zero span: the centre over the points", FlowCore::P_FREQUENCY, qtFreq, dtK4T, rmZeroSpan,
     {1e9, 2e9, 3e9, 0, 7}, FlowCore::P_FREQUENCY, 4, 6, 0, {3e9, 7, 0, 3e9}},
    {"single point: the centre", FlowCore::P_FREQUENCY, qtFreq, dtK4T, rmSinglePoint,
     {1e9, 2e9, 3e9, 0, 7}, FlowCore::P_FREQUENCY, 1, 6, 0, {3e9}},
    {"K4T sweep, attenuator optimal", FlowCore::P_RF_OUT2, qtPower, dtK4T, rmSweep,
     {-20, 0, -10, 20, 5, 0, 0, 2}, FlowCore::P_RF_OUT2, 8, 4, 2,
     {0, 4, 0, 0, -20, 5, 5, 0}},
    {"K6T sweep with both attenuations", FlowCore::P_RF_OUT2, qtPower, dtK6T, rmSweep,
     {-20, 0, -10, 20, 3, 0, 0, 0, 15, 25}, FlowCore::P_RF_OUT2, 8, 4, 2,
     {0, 1, 15, 1, -20, 3, 10, 0, 0, 0, 25, 0, 0, 0, 0, 0}},
    {"SQ4T sweep", FlowCore::P_RF_OUT2, qtPower, dtSQ4T, rmSweep,
     {-20, 0, -10, 20, 3, 0, 0, 1}, FlowCore::P_RF_OUT2, 16, 4, 2,
     {0, 0, 0, 0, -20, 3, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"K4T single point, attenuator saving", FlowCore::P_RF_OUT2, qtPower, dtK4T, rmSinglePoint,
     {-20, 0, -7.5, 20, 3, 0, 0, 0}, FlowCore::P_RF_OUT2, 5, 4, 2, {0, 5, 0, 0, -7.5}},
    {"K6T single point", FlowCore::P_RF_OUT2, qtPower, dtK6T, rmSinglePoint,
     {-20, 0, -7.5, 20, 3, 0, 0, 0, 15, 25}, FlowCore::P_RF_OUT2, 5, 4, 2,
     {0, 1, 15, 1, -7.5, 0, 0, 25, 0, -7.5}},
    {"SQ4T single point", FlowCore::P_RF_OUT2, qtPower, dtSQ4T, rmSinglePoint,
     {-20, 0, -7.5, 20, 3}, FlowCore::P_RF_OUT2, 10, 4, 2, {0, 0, 0, 0, -7.5, 0, 0, 0, 0, 0}},
};

class RangeCommand : public ::testing::TestWithParam<SCase> {};

} // namespace

TEST_P(RangeCommand, Bytes)
{
    const SCase& c = GetParam();
    const TControls table = Table(c.quantity, c.table);
    // The request holds a pointer to the table, so the table is a named local that lives through
    // the call.
    const auto command = BuildRangeCommand({c.parameter, c.quantity, c.device, c.rangeMode, &table});
    // Fatal, because the result is dereferenced next.
    ASSERT_TRUE(command) << c.name;
    const SFrame f = Read(*command);
    EXPECT_EQ(f.signature, 0x55AAu) << c.name;
    EXPECT_EQ(f.command, unsigned{FlowCore::OB_SET}) << c.name;
    EXPECT_EQ(f.status, -32768) << c.name;
    EXPECT_EQ(f.reserved, 0u) << c.name;
    EXPECT_EQ(f.id, c.id) << c.name;
    EXPECT_EQ(f.countByte, c.countByte) << c.name;
    EXPECT_EQ(f.elementSize, c.elementSize) << c.name;
    EXPECT_EQ(f.fractionBytes, c.fractionBytes) << c.name;
    // The id and the elements are rounded up to an even length: four 6-byte elements give (26 + 1)
    // / 2 * 2 = 26.
    EXPECT_EQ(f.bodyLength, (2 + c.values.size() * c.elementSize + 1) / 2 * 2) << c.name;
    // Exact comparison of doubles works here because the rows use whole numbers and halves, which
    // survive the fixed-point form without rounding.
    EXPECT_EQ(f.values, c.values) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RangeCommand, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info) {
                             // googletest accepts letters, digits and underscores in a parameter
                             // name, so "SQ4T sweep" becomes SQ4T_sweep.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(FreqLogic, AttenuatorCodesBothWays)
{
    // Indexed by item. The codes don't follow item order, so reordering the items means changing
    // the mapping in both directions.
    const int sent[] = {5, 3, 4, 2};
    for (int item = 0; item < 4; ++item) {
        EXPECT_EQ(AttenuatorCode(dtK4T, item), sent[item]) << item;
        EXPECT_EQ(AttenuatorItem(dtK4T, sent[item]), item) << item;
    }
    EXPECT_EQ(AttenuatorCode(dtK4T, -1), 0);
    EXPECT_EQ(AttenuatorCode(dtK4T, 4), 0);
    // A control's value is a double and may be NaN; converting that to an index would be
    // undefined, so it has to be caught and give 0.
    EXPECT_EQ(AttenuatorCode(dtK4T, kNaN), 0);
    EXPECT_EQ(AttenuatorItem(dtK4T, 1), -1);
    EXPECT_EQ(AttenuatorCode(dtK6T, 0), 1);
    EXPECT_EQ(AttenuatorCode(dtK6T, 1), 0);
    EXPECT_EQ(AttenuatorItem(dtK6T, 1), 0);
    EXPECT_EQ(AttenuatorItem(dtK6T, 5), -1);
    EXPECT_EQ(AttenuatorCode(dtSQ4T, 0), 0);
}

TEST(FreqLogic, ListsGoOutInHertzAndDecibelMilliwatts)
{
    // Frequencies enter in megahertz: 10 becomes 1e7. Two elements come before them, the second
    // being the number of frequencies.
    SFrame f = Read(*BuildFrequencyList(FlowCore::P_FREQUENCY, {10, 20, 30}));
    EXPECT_EQ(f.id, unsigned{FlowCore::P_FREQUENCY_LIST2});
    EXPECT_EQ(f.countByte, 0u);
    EXPECT_EQ(f.elementSize, 6u);
    EXPECT_EQ(f.values, (std::vector<double>{0, 3, 1e7, 2e7, 3e7}));
    EXPECT_EQ(Read(*BuildFrequencyList(FlowCore::P_RRS_FREQUENCY, {1})).id,
              unsigned{FlowCore::P_RRS_FREQUENCY_LIST2});

    // Levels are not scaled. Six elements come before them, the sixth being the number of levels,
    // here 2.
    f = Read(*BuildLevelList(4, {-10, -5.5}));
    EXPECT_EQ(f.id, unsigned{FlowCore::P_RF_OUT_LIST2});
    EXPECT_EQ(f.countByte, 4u);
    EXPECT_EQ(f.elementSize, 4u);
    EXPECT_EQ(f.fractionBytes, 2u);
    EXPECT_EQ(f.values, (std::vector<double>{0, 4, 0, 0, 0, 2, -10, -5.5}));

    f = Read(*BuildQuery(FlowCore::P_AVERAGING));
    EXPECT_EQ(f.command, unsigned{FlowCore::OB_GET});
    EXPECT_EQ(f.id, unsigned{FlowCore::P_AVERAGING});
    EXPECT_EQ(f.bodyLength, 2u);
    EXPECT_TRUE(f.values.empty());
}

TEST(FreqLogic, CorrectedLevelsFollowTheFrequencyCommand)
{
    FlowCore::CDoubleMatrix table;
    table.SetSize(2, 2);
    // The first index picks the column, 0 for frequency and 1 for correction; the second picks the
    // row.
    table.SetValue(0, 0, 1e9);
    table.SetValue(1, 0, 1);
    table.SetValue(0, 1, 3e9);
    table.SetValue(1, 1, 3);
    // 1, 2, 3 GHz: corrections 1, 2, 3 dB below a centre of -10 dBm.
    FlowCore::CDevParameter grid(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid.SetValues(1e9, 3, 1e9, 3e9);
    EXPECT_EQ(CorrectedLevels(-10, &grid, table), (std::vector<double>{-11, -12, -13}));
    // Without a frequency command there is one level for each table row, taken at that row's own
    // frequency.
    EXPECT_EQ(CorrectedLevels(-10, nullptr, table), (std::vector<double>{-11, -13}));
    // A list that announces more values than it holds gives only those it holds.
    FlowCore::CDevParameter list(FlowCore::P_FREQUENCY_LIST2, 3, 6, 0, FlowCore::OB_SET);
    list.SetValues(0, 50, 2e9);
    // 2 GHz lies midway between the rows, so the correction is 2 and the level is -10 - 2 = -12.
    EXPECT_EQ(CorrectedLevels(-10, &list, table), (std::vector<double>{-12}));
}

TEST(FreqLogic, TablesAndModes)
{
    // A power bar keeps the attenuator and correction records also without a window.
    EXPECT_EQ(DefaultControls(qtPower, 0).size(), 10u);
    EXPECT_EQ(DefaultControls(qtFreq, 0).size(), 6u);
    EXPECT_EQ(DefaultControls(qtPower, 11).size(), 11u);
    const TControls power = DefaultControls(qtPower, 0);
    EXPECT_EQ(ValueAt(power, ctStart), -15);
    EXPECT_EQ(ValueAt(power, ctPoints), 501);
    EXPECT_EQ(ValueAt(power, ctPwrCorr), 0);
    // An index outside the table reads as 0, so a caller may ask a short table for a record it
    // lacks.
    EXPECT_EQ(ValueAt(power, 42), 0);
    EXPECT_EQ(ValueAt(power, -1), 0);
    EXPECT_EQ(ValueAt(DefaultControls(qtFreq, 0), ctStop), 1e11);

    // Sweep types 0 and 1 give opposite modes on the two bars, and 2 gives mode 1 on both. For 3
    // and 7 the result is 2, the number passed as the third argument.
    struct {
        int value, freq, power;
    } const modes[] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 1}, {3, 2, 2}, {7, 2, 2}};
    for (const auto& m : modes) {
        EXPECT_EQ(RangeModeForSweepType(qtFreq, m.value, 2), m.freq) << m.value;
        EXPECT_EQ(RangeModeForSweepType(qtPower, m.value, 2), m.power) << m.value;
    }
}

TEST(FreqLogic, SpanKeepsTheRangeInsideTheLimits)
{
    TControls t = DefaultControls(qtFreq, 0);
    t[ctCenter].value = 5e7;
    // Half the span below 5e7 is 0, under the limit of 1e7, so the whole range moves up by 1e7 and
    // keeps its width.
    ApplySpan(t, 1e8, 1e7, 1e11);
    EXPECT_EQ(t[ctStart].value, 1e7);
    EXPECT_EQ(t[ctStop].value, 1.1e8);
    EXPECT_EQ(t[ctCenter].value, 6e7);
    EXPECT_EQ(t[ctSpan].value, 1e8);
    // Unknown limits leave the centre.
    t[ctCenter].value = 5e7;
    ApplySpan(t, 1e8, kNaN, kNaN);
    EXPECT_EQ(t[ctStart].value, 0);
    EXPECT_EQ(t[ctCenter].value, 5e7);
    // Above the upper limit.
    t[ctCenter].value = 9.9e10;
    // 9.9e10 plus half the span is 1.04e11, so the range moves down by 4e9.
    ApplySpan(t, 1e10, 1e7, 1e11);
    EXPECT_EQ(t[ctStop].value, 1e11);
    EXPECT_EQ(t[ctCenter].value, 9.5e10);
}

TEST(FreqLogic, AnswerCountsAreBounded)
{
    EXPECT_EQ(PowerBlocks(16, 8), 2u);
    EXPECT_EQ(PowerBlocks(10, 0), 1u);   // no division by a count byte of 0
    // The arguments are the announced count, the values held and the elements in front of the
    // list: 5 - 2 leaves room for 3.
    EXPECT_EQ(ListCount(3, 5, 2), 3u);
    EXPECT_EQ(ListCount(1000, 5, 2), 3u);   // no more than the answer holds
    // An answer shorter than its leading elements must give 0; an unsigned 1 - 2 would wrap to a
    // huge count.
    EXPECT_EQ(ListCount(2, 1, 2), 0u);
    EXPECT_EQ(ListCount(-4, 10, 2), 0u);
    EXPECT_EQ(ListCount(kNaN, 10, 2), 0u);
    FlowCore::CDevParameter range(FlowCore::P_FREQUENCY, 3, 6, 0, FlowCore::OB_SET);
    // In this three-value form the last number is the width, not the upper end, hence 1e4 + 2e4 =
    // 3e4 below.
    range.SetValues(1e4, 2, 2e4);
    double lo = 0, hi = 0;
    RangeOfAnswer(range, lo, hi);
    EXPECT_EQ(lo, 1e4);
    EXPECT_EQ(hi, 3e4);
}
