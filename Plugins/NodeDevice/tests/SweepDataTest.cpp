// The sweep pass's rules without threads: OB_RUN reply verdicts, IF coefficients, K6T words,
// the matrix one reply gives and the list commands of a sub-sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SweepData.h"

namespace {

using namespace NodeDevice;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using FlowCore::CDoubleMatrix;
using FlowCore::CDoubleVectorPart;

void PutLE(std::uint8_t* at, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An OB_RUN reply with `body` bytes of body, flag B `flagB` and `status`.
std::unique_ptr<CDevCommand> RunReply(std::vector<std::uint8_t> body, std::uint8_t flagB,
                                      std::int16_t status = 0)
{
    auto reply = std::make_unique<CDevCommand>(
        FlowCore::OB_RUN, static_cast<std::uint16_t>(body.size()), 0, flagB, 0, 0);
    if (!body.empty())
        std::memcpy(reply->Body(), body.data(), body.size());
    reply->SetStatus(status);
    return reply;
}

// A K4T reply: three signed 4-byte values a point with one fraction byte, then the status word.
std::unique_ptr<CDevCommand> K4tReply(const std::vector<std::int32_t>& raw, std::int16_t last = 0)
{
    std::vector<std::uint8_t> body(raw.size() * 4 + 2);
    for (std::size_t i = 0; i < raw.size(); ++i)
        PutLE(&body[4 * i], static_cast<std::uint32_t>(raw[i]), 4);
    PutLE(&body[raw.size() * 4], static_cast<std::uint16_t>(last), 2);
    return RunReply(body, 0x41);
}

SDeviceState Grid(EDeviceMode mode, std::uint32_t points)
{
    SDeviceState s;
    s.deviceMode = mode;
    s.freqKind = 1;
    s.parameters.freqStart = 1'000'000'000;
    s.parameters.freqStep = 1'000'000;
    s.parameters.freqStop =
        1'000'000'000 + std::int64_t{points - 1} * 1'000'000 + 7; // a stop off the grid
    s.parameters.pointCount = s.parameters.dCount = points;
    s.parameters.vPortMap = {mstPort1};
    return s;
}

const CDoubleVectorPart& Column(const CDoubleMatrix& m, unsigned i)
{
    return dynamic_cast<const CDoubleVectorPart&>(*m[i]);
}

TEST(SweepDataWords, K6tWordsDropBitZero)
{
    struct Case {
        std::uint8_t bytes[4];
        double value;
    } cases[] = {
        {{0x01, 0x01, 0x00, 0x00}, 256.0},      {{0x01, 0x01, 0x00, 0xFF}, 128.0},
        {{0x00, 0x01, 0x00, 0x00}, 256.0},      {{0x03, 0x00, 0x00, 0x02}, 8.0}, // 2 * 2^2
        {{0x00, 0x00, 0x80, 0x00}, -8388608.0}, // the mantissa is signed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadDeviceWord(c.bytes), c.value) << int(c.bytes[0]) << " " << int(c.bytes[3]);
}

TEST(SweepDataReplies, RunReplyVerdicts)
{
    struct Case {
        EDeviceMode mode;
        std::int16_t status;
        std::vector<std::uint8_t> body;
        bool accepted;
        std::int16_t last;
    } cases[] = {
        {K4T, 0, {0, 0}, false, 0},     // an empty packet
        {J5W, 0, {0, 0}, true, 0},      // J5W sends its data without values
        {K4T, -32740, {0, 0}, true, 0}, // no PLL: accepted
        {K4T, 0, {1, 2, 3, 4, 0x1C, 0x80}, true, -32740},
        {K4T, 0, {1, 2, 3, 4, 22, 0}, true, 22}, // a warning keeps the data
        {K4T, 0, {1, 2, 3, 4, 0xFB, 0xFF}, false, -5},
        {K4T, 20000, {1, 2, 3, 4, 0, 0}, true, 0},
        {K4T, 20001, {1, 2, 3, 4, 0, 0}, false, 0},
        {K4T, FlowCore::SE_OPERATION_CANCELED, {1, 2, 3, 4, 0, 0}, false, 0},
        {K4T, -1, {1, 2, 3, 4, 0, 0}, false, 0},
        {K6T, 0, {}, false, 0}, // no body at all
        {K6T, 0, {7, 0}, false, 7},
    };
    for (const Case& c : cases) {
        const auto reply = RunReply(c.body, 0x41, c.status);
        const SRunReplyVerdict v = JudgeRunReply(*reply, c.mode);
        EXPECT_EQ(v.accepted, c.accepted)
            << "status " << c.status << ", " << c.body.size() << " bytes";
        EXPECT_EQ(v.lastWord, c.last) << "status " << c.status;
    }
}

// A P_IF_COEFFICIENTS reply whose float f is `value(f)` (integers, exponent 0).
std::unique_ptr<CDevCommand> CoefficientReply(unsigned floats,
                                              const std::function<int(unsigned)>& value)
{
    auto reply = std::make_unique<CDevParameter>(FlowCore::P_IF_COEFFICIENTS, floats, 4, 0,
                                                 FlowCore::OB_GET);
    for (unsigned f = 0; f < floats; ++f)
        PutLE(reply->Body() + 2 + 4 * f, static_cast<std::uint32_t>(value(f)) & 0xFFFFFF, 3);
    return reply;
}

TEST(SweepDataReplies, IFCoefficientsAverageSixteenRatios)
{
    // Real parts: A = C = 1, B = 2, D = 4 (c1 ratios 0.5), B' = 3 (c2 ratios 3); the first B is 6
    // (ratio 1.5). Imaginary parts 0.
    const auto reply = CoefficientReply(256, [](unsigned f) {
        if (f % 2)
            return 0;
        const unsigned k = f % 128 / 8, r = f % 8;
        const bool second = f >= 128;
        if (r == 2)
            return second ? 4 : (k == 0 ? 6 : 2);
        if (r == 6)
            return second ? 1 : 3;
        return 1;
    });
    std::complex<double> c[2];
    ASSERT_TRUE(ComputeIFCoefficients(*reply, c));
    EXPECT_DOUBLE_EQ(c[0].real(), (15 * 0.5 + 1.5) / 16);
    EXPECT_DOUBLE_EQ(c[1].real(), 3.0);
    EXPECT_EQ(c[0].imag(), 0.0);
}

TEST(SweepDataReplies, AShortCoefficientReplyKeepsTheOldCoefficients)
{
    const auto reply = CoefficientReply(255, [](unsigned) { return 1; });
    std::complex<double> c[2] = {{1, 0}, {1, 0}};
    EXPECT_FALSE(ComputeIFCoefficients(*reply, c));
    EXPECT_EQ(c[0], std::complex<double>(1, 0));
    EXPECT_EQ(c[1], std::complex<double>(1, 0));
}

TEST(SweepDataMatrix, K4tSubSweepPlacedInTheWholeSweepAndScaledInMode2)
{
    SDeviceState s = Grid(K4T, 401);
    std::vector<std::int32_t> raw;
    for (int g = 0; g < 50; ++g)
        for (int k = 0; k < 3; ++k)
            raw.push_back(-1000 * g - 10 * k - 1); // signed values
    const auto reply = K4tReply(raw);
    std::uint64_t needed = 0;
    ASSERT_TRUE(RunReplyHoldsPoints(s, *reply, 50, 0, needed));
    EXPECT_EQ(needed, 600u);

    for (std::int32_t modeValue : {2, 18}) {
        SMatrixContext context;
        context.modeValue = modeValue;
        std::unique_ptr<CDoubleMatrix> m(BuildRunMatrix(s, *reply, 100, 50, 0, context));
        ASSERT_EQ(m->Cols(), 4u);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(Column(*m, i).Size(), 50u);
            EXPECT_EQ(Column(*m, i).FullSize(), 401u);
            EXPECT_EQ(Column(*m, i).Offset(), 100u);
        }
        EXPECT_EQ(m->GetValue(0, 0), 1.1e9); // point 100, in Hz
        EXPECT_EQ(m->GetValue(0, 49), 1.149e9);
        const double scale = modeValue == 2 ? 0.2980232238769531 : 1.0;
        EXPECT_DOUBLE_EQ(m->GetValue(1, 0), -1 / 256.0 * scale);
        EXPECT_DOUBLE_EQ(m->GetValue(3, 49), (-49000 - 21) / 256.0 * scale);
    }
    // The sweep's last point is its stop frequency.
    std::unique_ptr<CDoubleMatrix> tail(BuildRunMatrix(s, *K4tReply({1, 2, 3}), 400, 1, 0, {}));
    EXPECT_EQ(tail->GetValue(0, 0), static_cast<double>(s.parameters.freqStop));
}

// A stop during the building: the columns built so far; a stop before the first measured
// column gives no matrix (a stimulus alone reached the display as a broken packet and put up an
// error box when the Launcher closed during a sweep).
TEST(SweepDataMatrix, AStopEndsTheBuildingAndAStimulusAloneIsNoMatrix)
{
    const SDeviceState s = Grid(K4T, 10);
    const auto reply = K4tReply({1, 2, 3, 4, 5, 6});
    const std::unique_ptr<CDoubleMatrix> whole(BuildRunMatrix(s, *reply, 0, 2, 0, {}));
    ASSERT_EQ(whole->Cols(), 4u);
    for (unsigned stopAt : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(stopAt);
        unsigned asked = 0;
        SMatrixContext context;
        context.stop = [&] { return ++asked >= stopAt; };
        std::unique_ptr<CDoubleMatrix> m(BuildRunMatrix(s, *reply, 0, 2, 0, context));
        if (stopAt == 1) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(m->Cols(), stopAt);
            for (unsigned i = 0; i < stopAt; ++i)
                for (unsigned g = 0; g < 2; ++g)
                    EXPECT_EQ(m->GetValue(i, g), whole->GetValue(i, g)) << i << " " << g;
        }
    }
}

TEST(SweepDataMatrix, ABodyShorterThanItsPointsIsRefused)
{
    SDeviceState s = Grid(K4T, 10);
    std::uint64_t needed = 0;
    EXPECT_FALSE(RunReplyHoldsPoints(s, *K4tReply({1, 2, 3, 4, 5, 6}), 3, 0, needed));
    EXPECT_EQ(needed, 36u);
    s.deviceMode = K6T;
    EXPECT_FALSE(
        RunReplyHoldsPoints(s, *RunReply(std::vector<std::uint8_t>(62), 0x40), 2, 0, needed));
    EXPECT_TRUE(
        RunReplyHoldsPoints(s, *RunReply(std::vector<std::uint8_t>(64 + 2), 0x40), 2, 0, needed));
    // Noise elements of 12 bytes: the last needs its whole 12.
    EXPECT_FALSE(
        RunReplyHoldsPoints(s, *RunReply(std::vector<std::uint8_t>(22), 0xC0), 2, 3, needed));
    EXPECT_TRUE(
        RunReplyHoldsPoints(s, *RunReply(std::vector<std::uint8_t>(24), 0xC0), 2, 3, needed));
    s.deviceMode = J5W;
    EXPECT_TRUE(RunReplyHoldsPoints(s, *RunReply({0, 0}, 0x41), 5, 0, needed));
}

// A K6T noise element: a (8 bytes unsigned), E (4 bytes, 2 fraction bytes).
std::vector<std::uint8_t> NoiseElement(std::uint64_t a, double exponentField)
{
    std::vector<std::uint8_t> e(12);
    PutLE(&e[0], a, 8);
    PutLE(
        &e[8],
        static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(exponentField * 65536))),
        4);
    return e;
}

TEST(SweepDataMatrix, K6tNoiseValuesAndTheirLimit)
{
    SDeviceState s = Grid(K6T, 2);
    s.parameters.vPortMap = {mstNoise};
    std::vector<std::uint8_t> body = NoiseElement(1000, 10.0);
    const std::vector<std::uint8_t> huge = NoiseElement(5, 3000.5);
    body.insert(body.end(), huge.begin(), huge.end());
    std::vector<std::string> reports;
    SMatrixContext context;
    context.report = [&](const std::string& text) { reports.push_back(text); };
    std::unique_ptr<CDoubleMatrix> m(BuildRunMatrix(s, *RunReply(body, 0xC0), 0, 2, 3, context));
    ASSERT_EQ(m->Cols(), 3u);
    EXPECT_EQ(m->GetValue(0, 0), 1000.0); // MHz
    EXPECT_DOUBLE_EQ(m->GetValue(1, 0), 10000.0);
    EXPECT_DOUBLE_EQ(m->GetValue(2, 0), 10 * std::log10(9999.0));
    EXPECT_EQ(m->GetValue(1, 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(m->GetValue(2, 1), std::numeric_limits<double>::infinity());
    // One report for each of the two columns.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"Прибор вернул некорректное (>10e300) значение.",
                                        "Прибор вернул некорректное (>10e300) значение."}));
}

TEST(SweepDataMatrix, K6tComplexValuesWithAttenuationAndIFCoefficient)
{
    SDeviceState s = Grid(K6T, 1);
    s.parameters.vPortMap = {mstPort1, mstPort2};
    s.parameters.attenuation[0] = 20; // x10 on value 1
    s.ifAmplify = true;
    s.ifCoefficients[0] = {0, 1}; // a quarter turn on flagged values 1
    s.ifCoefficients[1] = {2, 0};
    std::vector<std::uint8_t> body(32 + 2);
    const auto word = [&](unsigned at, std::uint32_t w) { PutLE(&body[at], w, 4); };
    word(0, 0x00000100);  // value 0: 256 + 0i
    word(8, 0x00000300);  // value 1: 768 ...
    word(12, 0x00000101); // ... + 256i, flagged
    word(24, 0x00000200); // value 3: 512 ...
    word(28, 0x00000001); // ... + 0i, flagged: x2
    std::unique_ptr<CDoubleMatrix> m(BuildRunMatrix(s, *RunReply(body, 0x40), 0, 1, 0, {}));
    ASSERT_EQ(m->Cols(), 9u);
    EXPECT_EQ(m->GetValue(1, 0), 256.0);
    EXPECT_EQ(m->GetValue(2, 0), 0.0);
    // (768 + 256i) x 10 x i
    EXPECT_NEAR(m->GetValue(3, 0), -2560.0, 1e-9);
    EXPECT_NEAR(m->GetValue(4, 0), 7680.0, 1e-9);
    EXPECT_EQ(m->GetValue(7, 0), 1024.0);
    EXPECT_EQ(m->GetValue(8, 0), 0.0);
}

TEST(SweepDataMatrix, ListStimuliTakeTheLastEntryBeyondTheEnd)
{
    SDeviceState s = Grid(K4T, 5);
    s.freqKind = 0;
    s.powerKind = 2;
    s.powerList[0] = {-10, -5, 0};
    EXPECT_EQ(Stimulus(s, 1, {}), -5.0);
    EXPECT_EQ(Stimulus(s, 4, {}), 0.0);
    s.powerKind = 0;
    s.freqKind = 2;
    s.m_vecFrequencyList = {1e9, 2e9};
    EXPECT_EQ(Stimulus(s, 0, {}), 1e9);
    EXPECT_EQ(Stimulus(s, 3, {}), 2e9);
    s.m_vecFrequencyList.clear();
    EXPECT_EQ(Stimulus(s, 3, {}), 0.0);
}

TEST(SweepDataCommands, PowerListsOfASubSweep)
{
    SDeviceState s = Grid(K4T, 5);
    s.powerKind = 2;
    s.parameters.powerStart[0] = -3;
    s.powerList[0] = {-10, -9, -8};
    SSubSweepParams sub;
    sub.firstPoint = 2;
    sub.numPoints = 3;
    std::unique_ptr<CDevParameter> list(CreatePowerListParameter(s, 0, sub));
    EXPECT_EQ(list->Head()[8], 4); // flag A
    ASSERT_EQ(list->ValuesCount(), 9u);
    EXPECT_EQ(list->Value(0), 1.0);
    EXPECT_EQ(list->Value(5), 3.0);
    // Points 2, 3 and 4: the list's third entry, then its last beyond its end.
    EXPECT_EQ(list->Value(6), -8.0);
    EXPECT_EQ(list->Value(7), -8.0);
    EXPECT_EQ(list->Value(8), -8.0);

    // A correction table: the start power plus the correction at each point's frequency.
    s.powerList[0].clear();
    s.correction[0] = {{1.0e9, 1.0}, {1.004e9, 3.0}};
    list.reset(CreatePowerListParameter(s, 0, sub));
    EXPECT_NEAR(list->Value(6), -3 + 2.0, 1e-4);
    EXPECT_NEAR(list->Value(7), -3 + 2.5, 1e-4);
    // No list and no table: the start power.
    s.correction[0].clear();
    list.reset(CreatePowerListParameter(s, 0, sub));
    EXPECT_EQ(list->Value(8), -3.0);
}

TEST(SweepDataCommands, FrequencyListOfASubSweep)
{
    SDeviceState s = Grid(K4T, 4);
    s.freqKind = 2;
    s.m_vecFrequencyList = {1e9, 2e9, 3e9};
    SSubSweepParams sub;
    sub.firstPoint = 2;
    sub.numPoints = 2;
    std::unique_ptr<CDevParameter> list(
        CreateFrequencyListParameter(s, FlowCore::P_FREQUENCY_LIST2, sub));
    EXPECT_EQ(list->Head()[8], 0);
    EXPECT_EQ(list->ParameterID(), FlowCore::P_FREQUENCY_LIST2);
    ASSERT_EQ(list->ValuesCount(), 4u);
    EXPECT_EQ(list->Value(1), 2.0);
    EXPECT_EQ(list->Value(2), 3e9);
    EXPECT_EQ(list->Value(3), 3e9);
}

} // namespace
