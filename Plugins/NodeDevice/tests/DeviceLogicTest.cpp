// The device node's rules without a scheme: the frequency correction, the client request and
// device reply tables, the run head, the sub-sweep sizes, the offset frequencies and the byte
// images of the frames built for a sub-sweep.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DeviceLogic.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"

namespace {

using namespace NodeDevice;
using FlowCore::CDevParameter;
using Bytes = std::vector<std::uint8_t>;

// A frequency parameter with 6-byte integer elements.
std::unique_ptr<CDevParameter> Freq(std::vector<std::int64_t> values,
                                    std::uint16_t id = FlowCore::P_FREQUENCY)
{
    // Six bytes with no fraction. The values go in through WriteFreqValue and come back through
    // ReadFreqValue, so these helpers keep them as 64-bit integers and never turn them into
    // doubles.
    auto prm = std::make_unique<CDevParameter>(id, static_cast<std::uint32_t>(values.size()), 6, 0,
                                               FlowCore::OB_SET);
    for (unsigned i = 0; i < values.size(); ++i)
        WriteFreqValue(*prm, i, values[i]);
    return prm;
}

std::vector<std::int64_t> FreqValues(const CDevParameter& prm)
{
    std::vector<std::int64_t> v;
    for (unsigned i = 0; i < prm.ValuesCount(); ++i)
        v.push_back(ReadFreqValue(prm, i));
    return v;
}

// A parameter of `size`-byte elements, `fraction` bytes of which lie below the binary point. The
// default flagA of -1 leaves the flag as the constructor set it; 0 or more overwrites it.
std::unique_ptr<CDevParameter> Param(std::uint16_t id, std::vector<double> values, std::uint8_t size,
                                     std::uint8_t fraction, int flagA = -1)
{
    auto prm = std::make_unique<CDevParameter>(id, static_cast<std::uint32_t>(values.size()), size,
                                               fraction, FlowCore::OB_SET);
    for (unsigned i = 0; i < values.size(); ++i)
        prm->SetValue(i, values[i]);
    if (flagA >= 0)
        SetFlagA(*prm, static_cast<std::uint8_t>(flagA));
    return prm;
}

struct Recorder {
    std::vector<std::string> reports;
    // The returned function captures this object by pointer, so the Recorder must outlive every
    // call made through it and must not be moved meanwhile.
    ReportFn Fn()
    {
        return [this](const std::string& c) { reports.push_back(c); };
    }
};

Bytes Image(const FlowCore::CDevCommand& cmd)
{
    // Takes the whole frame, header included, so a wrong length or flag fails a comparison just as
    // a wrong value does.
    return Bytes(cmd.Block(), cmd.Block() + cmd.Size());
}

// A little-endian integer of `size` bytes.
void Put(Bytes& out, std::int64_t value, unsigned size)
{
    // The cast to unsigned comes before the shift, so a negative value yields its two's complement
    // bytes. For example -10 * 65536 in 4 bytes gives 00 00 F6 FF.
    for (unsigned i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

// The 16-byte header of a new OB_SET parameter frame, then the parameter id.
Bytes SetHeader(unsigned bodyLength, std::uint8_t flagA, std::uint8_t flagB, std::uint16_t id)
{
    Bytes b{0xAA, 0x55, 0x03, 0x00, 0x00, 0x80};
    // The body length includes the two id bytes written last, so it is 2 + values * element size:
    // eight 6-byte values make 50.
    Put(b, bodyLength, 2);
    b.push_back(flagA);
    // Flag B packs the element size in its high four bits and the fraction bytes in its low four:
    // 0x60 for 6-byte integers, 0x42 for 4-byte values with two fraction bytes.
    b.push_back(flagB);
    Put(b, 0, 2);
    Put(b, 0, 4);
    Put(b, id, 2);
    return b;
}

// ---------------------------------------------------------------- frequency correction

struct CorrectCase {
    const char* name;
    // Start, point count, step and, in the longest form, stop. Three values leave the stop out,
    // and a single value is one frequency.
    std::vector<std::int64_t> request;
    std::int64_t largest;
    bool keepsStop;
    // 1 when a change is reported. A device that keeps the stop may have its stop or step adjusted
    // with 0 still returned, so 0 does not mean the values are untouched.
    int result;
    std::vector<std::int64_t> corrected;
};

TEST(CorrectFreqParameterValues, Table)
{
    const std::int64_t lo = 10000000, hi = 20000000000;
    // A grid of n points has n - 1 steps. Cutting 20001 points to 10001 between 1 and 20 GHz gives
    // 19 GHz / 10000 = 1.9 MHz. With three values the last point is 1 GHz + 20000 * 100 kHz = 3
    // GHz, and 2 GHz / 10000 gives 200 kHz. Where the step is shrunk to 499999999, the third of
    // four points lands at 1999999998, just below the kept stop of 2 GHz.
    const CorrectCase cases[] = {
        {"inside the range: unchanged", {1000000000, 11, 100000000, 2000000000}, 10001, false, 0,
         {1000000000, 11, 100000000, 2000000000}},
        {"below the range: start raised, step from start and stop", {1000000, 101, 1000000, 101000000},
         10001, false, 1, {10000000, 101, 1000000, 110000000}},
        {"above the range: start lowered, step cut to the range", {30000000000, 3, 1000000, 30002000000},
         10001, false, 1, {20000000000, 3, 0, 20000000000}},
        {"too many points up to the highest: cut, the step spread to it", {1000000000, 20001, 950000, 20000000000},
         10001, false, 1, {1000000000, 10001, 1900000, 20000000000}},
        {"too many points: cut, start and stop kept", {4000000000, 40001, 50000, 6000000000},
         10001, false, 1, {4000000000, 10001, 200000, 6000000000}},
        {"too many points, the device keeps the stop: start and stop kept",
         {4000000000, 40001, 50000, 6000000000}, 10001, true, 1, {4000000000, 10001, 200000, 6000000000}},
        {"too many points with three values: the last point kept", {1000000000, 20001, 100000},
         10001, false, 1, {1000000000, 10001, 200000}},
        {"the last point beyond the range", {19000000000, 11, 200000000, 21000000000}, 10001, true, 1,
         {19000000000, 11, 100000000, 20000000000}},
        {"the device keeps the stop: it is clamped, no change reported", {1000000000, 3, 5000000000, 30000000000},
         10001, true, 0, {1000000000, 3, 5000000000, 20000000000}},
        {"the device keeps the stop: a step that passes it is shrunk", {1000000000, 4, 1000000000, 2000000000},
         10001, true, 0, {1000000000, 4, 499999999, 2000000000}},
        {"two points beyond the stop: the stop follows the step", {1000000000, 2, 3000000000, 500000000},
         10001, true, 0, {1000000000, 2, 3000000000, 4000000000}},
        {"a device list of one point: no division by zero", {1000000000, 5, 1000000, 1004000000}, 1, false, 1,
         {1000000000, 1, 0, 1000000000}},
        {"a device list of no points: one point all the same", {1000000000, 5, 1000000, 1004000000},
         0, false, 1, {1000000000, 1, 0, 1000000000}},
        {"no points asked: one point", {1000000000, 0, 1000000, 2000000000}, 10001, false, 1,
         {1000000000, 1, 0, 1000000000}},
        {"no points asked of a device that keeps the stop: one point",
         {1000000000, 0, 1000000, 2000000000}, 10001, true, 1, {1000000000, 1, 0, 2000000000}},
        {"no points asked with three values: one point", {1000000000, 0, 1000000}, 10001, false, 1,
         {1000000000, 1, 0}},
        {"one value below the range", {5000000}, 10001, false, 1, {10000000}},
    };
    for (const CorrectCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto prm = Freq(c.request);
        Recorder rec;
        EXPECT_EQ(CorrectFreqParameterValues(*prm, lo, hi, c.largest, c.keepsStop, rec.Fn()), c.result);
        EXPECT_EQ(FreqValues(*prm), c.corrected);
        // The result is also written into the frame's status. Rows with result 0 must keep
        // kNewStatus, even those whose stop or step was adjusted.
        EXPECT_EQ(prm->Status(), c.result ? 1 : FlowCore::CDevCommand::kNewStatus);
        EXPECT_TRUE(rec.reports.empty());
    }
}

TEST(CorrectFreqParameterValues, NegativeStepIsReadFromBit44AndKept)
{
    auto prm = Freq({2000000000, 3, -1000000});
    EXPECT_EQ(ReadFreqValue(*prm, 2), -1000000);
    // The body starts with the two id bytes, then 6 bytes per value, so index 19 is the highest
    // byte of the third value. It must be 0xFF for the sign to survive being read back into 64
    // bits.
    EXPECT_EQ(prm->Body()[2 + 2 * 6 + 5], 0xFF);   // 6-byte two's complement
    Recorder rec;
    EXPECT_EQ(CorrectFreqParameterValues(*prm, 10000000, 20000000000, 10001, false, rec.Fn()), 0);
    EXPECT_EQ(FreqValues(*prm), (std::vector<std::int64_t>{2000000000, 3, -1000000}));
}

TEST(CorrectFreqParameterValues, OtherParameterIsReported)
{
    auto prm = Param(FlowCore::P_MODE, {2}, 2, 0);
    Recorder rec;
    EXPECT_EQ(CorrectFreqParameterValues(*prm, 0, 1, 1, false, rec.Fn()), 0);
    // The report is the text of the failed condition itself, so rewording that condition also
    // changes what is expected here.
    EXPECT_EQ(rec.reports, std::vector<std::string>{
                               "pPrm->ParameterID()==P_FREQUENCY || pPrm->ParameterID()==P_RRS_FREQUENCY"});
}

// ---------------------------------------------------------------- client requests

SDeviceState Learnt(EDeviceMode mode = K4T)
{
    SDeviceState s;
    s.deviceMode = mode;
    s.freqMin = 10000000;
    s.freqMax = 20000000000;
    // Above the 1001 points most sub-sweep tests use, so this limit does not decide their results
    // until a test lowers it.
    s.maxPoints = 5001;
    s.maxListPoints = 10001;
    // Cleared so that a test can see whether the call under test sets it.
    s.dataChanged = false;
    return s;
}

TEST(RequestTable, FrequencyGridIsAnsweredAndKept)
{
    SDeviceState s = Learnt();
    auto prm = Freq({1000000, 101, 1000000, 101000000});
    Recorder rec;
    const SRequestResult r = ApplyRequest(s, *prm, false, rec.Fn());
    EXPECT_EQ(r.action, ERequestAction::Answer);
    EXPECT_EQ(prm->Status(), 1);
    // The state takes the corrected grid, not the requested one. The start rises from 1 to 10 MHz,
    // and 100 steps of 1 MHz then put the stop at 110 MHz.
    EXPECT_EQ(s.parameters.freqStart, 10000000);
    EXPECT_EQ(s.parameters.pointCount, 101u);
    EXPECT_EQ(s.parameters.freqStep, 1000000);
    EXPECT_EQ(s.parameters.freqStop, 110000000);
    EXPECT_EQ(s.freqKind, 1);
    EXPECT_TRUE(s.dataChanged);
    EXPECT_EQ(SweepMode(s), smLinearFreq);
}

TEST(RequestTable, SingleFrequencyGoesToTheDevice)
{
    for (EDeviceMode mode : {K4T, K6T}) {
        SDeviceState s = Learnt(mode);
        // Starts as a linear grid, so the 0 expected below shows that a single frequency replaces
        // the earlier kind.
        s.freqKind = 1;
        auto prm = Freq({3000000000});
        const SRequestResult r = ApplyRequest(s, *prm, false, {});
        EXPECT_EQ(r.action, ERequestAction::ToDevice);
        EXPECT_EQ(r.rrsFrequencyFirst, mode == K6T);
        EXPECT_EQ(s.freqKind, 0);
        // A single frequency is kept as a grid without extent: the stop equals the frequency and
        // the step is 0.
        EXPECT_EQ(s.parameters.freqStop, 3000000000);
        EXPECT_EQ(s.parameters.freqStep, 0);
    }
}

struct RequestCase {
    const char* name;
    std::uint16_t id;
    std::vector<double> values;
    std::uint8_t size, fraction;
    // Passed on to Param, where -1 keeps the constructor's flag. For P_RF_OUT it decides the
    // outcome: flag 1 is accepted as a switch, while flag 2 is answered as unknown.
    int flagA;
    bool running;
    ERequestAction action;
    bool setRfOut;
    std::int16_t status;
};

TEST(RequestTable, ActionsByParameter)
{
    const std::int16_t fresh = FlowCore::CDevCommand::kNewStatus;
    // A request the device cannot take is still answered, with OB_UNKNOWN_PARAMETER as its status,
    // rather than sent on. setRfOut is expected only in the two rows that arrive during a run, the
    // RF switch and the port-2 offset.
    const RequestCase cases[] = {
        {"RF switch", FlowCore::P_RF_OUT, {0}, 1, 0, 1, false, ERequestAction::Answer, false, fresh},
        {"RF switch while running", FlowCore::P_RF_OUT, {1}, 1, 0, 1, true, ERequestAction::Answer, true, fresh},
        {"RF level form", FlowCore::P_RF_OUT, {1, -10}, 2, 1, 2, false, ERequestAction::Answer, false, FlowCore::OB_UNKNOWN_PARAMETER},
        {"RF2 switch", FlowCore::P_RF_OUT2, {0}, 4, 2, 1, false, ERequestAction::Answer, false, fresh},
        {"RF2 record", FlowCore::P_RF_OUT2, {1, 0, 0, 0, -5}, 4, 2, -1, false, ERequestAction::ToDevice, false, fresh},
        {"power list", FlowCore::P_RF_OUT_LIST2, {1, 0, 0, 0, 0, 1, -3}, 2, 1, 4, false, ERequestAction::RfOutList, false, fresh},
        {"frequency list", FlowCore::P_FREQUENCY_LIST2, {0, 2, 1e9, 2e9}, 6, 0, -1, false, ERequestAction::FrequencyList, false, fresh},
        {"LNA without the option", FlowCore::P_RRS_LOW_NOISE_AMPL, {1}, 2, 0, -1, false, ERequestAction::Answer, false, FlowCore::OB_UNKNOWN_PARAMETER},
        {"IF processing", FlowCore::P_IF_PROCESSING, {1, 2, 3}, 4, 0, -1, false, ERequestAction::ToDevice, false, fresh},
        {"port-2 offset while running", FlowCore::P_RF_PORT2_OFFSET, {2}, 4, 2, -1, true, ERequestAction::Answer, true, fresh},
        {"pulse on a K4T", FlowCore::P_IMPULSE_MEASURE_K6T, {0, 0, 0}, 4, 0, -1, false, ERequestAction::Answer, false, FlowCore::OB_UNKNOWN_PARAMETER},
        {"correction without power lists", FlowCore::P_RF_OUT_LIST_CORR, {0, 1, 1e9, 0.5}, 6, 0, 2, false, ERequestAction::Answer, false, FlowCore::OB_UNKNOWN_PARAMETER},
        {"noise bandwidth", FlowCore::P_NF_IF_FILTER_BANDWIDTH, {100}, 4, 0, -1, false, ERequestAction::Answer, false, fresh},
        {"averaging", FlowCore::P_AVERAGING, {4}, 1, 0, -1, false, ERequestAction::ToDevice, false, fresh},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each row, so nothing stored by one row reaches the next. The options
        // stay at their defaults, which is why the LNA and correction rows are refused.
        SDeviceState s = Learnt();
        auto prm = Param(c.id, c.values, c.size, c.fraction, c.flagA);
        Recorder rec;
        const SRequestResult r = ApplyRequest(s, *prm, c.running, rec.Fn());
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.setRfOut, c.setRfOut);
        EXPECT_EQ(prm->Status(), c.status);
        EXPECT_TRUE(rec.reports.empty());
    }
}

TEST(RequestTable, RfEnabledAndRequestFollowTheClients)
{
    SDeviceState s = Learnt();
    auto off = Param(FlowCore::P_RF_OUT, {0}, 1, 0, 1);
    ApplyRequest(s, *off, false, {});
    EXPECT_FALSE(s.parameters.rfEnabled);
    // A full record while running: value 0 becomes the switch the clients set.
    auto record = Param(FlowCore::P_RF_OUT2, {1, 0, 0, 0, -5}, 4, 2);
    ApplyRequest(s, *record, true, {});
    // The record asks for on and rfOnRequest is set, yet its value 0 goes out as 0, because the
    // P_RF_OUT before it switched the output off. The order of the two requests matters.
    EXPECT_TRUE(s.parameters.rfOnRequest);
    EXPECT_EQ(record->Value(0), 0);
}

TEST(RequestTable, K6tRfRecordFillsPortTwoFromPortOne)
{
    SDeviceState s = Learnt(K6T);
    s.port2Offset = 1.5;
    // Flag A of 5 splits the ten values into one group of five per port. In the second group the
    // on value, the second and the fourth are copied from the first, the third is 0, and the last
    // is the port-2 offset of 1.5 with nothing taken from port one's -10.
    auto prm = Param(FlowCore::P_RF_OUT2, {1, 2, 3, 4, -10, 0, 0, 0, 0, 0}, 4, 2, 5);
    ApplyRequest(s, *prm, false, {});
    std::vector<double> v;
    for (unsigned i = 0; i < prm->ValuesCount(); ++i)
        v.push_back(prm->Value(i));
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, -10, 1, 2, 0, 4, 1.5}));
}

TEST(RequestTable, FrequencyOffsetIsStored)
{
    SDeviceState s = Learnt();
    // In order: enabled, start, stop, shift, numerator, denominator, the two factors and the F2
    // switch. Two fraction bytes resolve 1/65536, about 0.000015, so 1.0000004 is read back as
    // 1.0.
    auto prm = Param(FlowCore::P_RRS_FREQ_OFFSET, {1, 1e9, 2e9, 5e6, 1.0000004, 3, 1, -1, 1}, 8, 2);
    ApplyRequest(s, *prm, false, {});
    EXPECT_EQ(prm->Status(), 0);
    EXPECT_TRUE(s.offsetEnabled);
    EXPECT_EQ(s.loStart, 1000000000);
    EXPECT_EQ(s.loStop, 2000000000);
    EXPECT_EQ(s.loShift, 5000000);
    EXPECT_DOUBLE_EQ(s.loNumerator, 1.0);
    EXPECT_DOUBLE_EQ(s.loDenominator, 3.0);
    EXPECT_EQ(s.rfFactor, 1);
    EXPECT_EQ(s.loFactor, -1);
    EXPECT_TRUE(s.offsetForF2);
}

TEST(RequestTable, CorrectionTable)
{
    SDeviceState s = Learnt();
    // Without this option the table is refused as an unknown parameter, and neither check below
    // would reach the rows.
    s.rfOutList2Supported = true;
    // Port 2 is no port of the table.
    auto bad = Param(FlowCore::P_RF_OUT_LIST_CORR, {2, 1, 1e9, 0.5}, 6, 0, 2);
    Recorder rec;
    ApplyRequest(s, *bad, false, rec.Fn());
    EXPECT_EQ(rec.reports, std::vector<std::string>{"port == 0 || port == 1"});
    EXPECT_TRUE(s.correction[0].empty());
    EXPECT_TRUE(s.correction[1].empty());
    // Rows announced beyond the packet are not read: two rows present, 1000 announced.
    auto prm = Param(FlowCore::P_RF_OUT_LIST_CORR, {1, 1000, 1e9, 1, 2e9, 3}, 4, 0, 2);
    ApplyRequest(s, *prm, true, rec.Fn());
    ASSERT_EQ(s.correction[1].size(), 2u);
    EXPECT_EQ(s.correction[1][1], (std::pair<double, double>{2e9, 3}));
    // Still the one report from the bad port: a row count larger than the packet is cut without a
    // report.
    EXPECT_EQ(rec.reports.size(), 1u);
}

TEST(RequestTable, ListRepliesAreClampedToTheValuesPresent)
{
    SDeviceState s = Learnt();
    s.parameters.pointCount = 2;
    // A longer list than the previous point count fills the whole list.
    auto list = Freq({0, 4, 1000000000, 1100000000, 1200000000, 1300000000}, FlowCore::P_FREQUENCY_LIST2);
    ApplyFrequencyList2Reply(s, *list);
    EXPECT_EQ(s.parameters.pointCount, 4u);
    EXPECT_EQ(s.m_vecFrequencyList, (std::vector<double>{1e9, 1.1e9, 1.2e9, 1.3e9}));
    EXPECT_EQ(s.freqKind, 2);
    // A count the reply does not hold.
    auto shortList = Freq({0, 60000, 1000000000, 1100000000}, FlowCore::P_FREQUENCY_LIST2);
    // Value 1 announces 60000 frequencies but only two follow it. The point count must become 2 as
    // well, or it would no longer match the stored list.
    ApplyFrequencyList2Reply(s, *shortList);
    EXPECT_EQ(s.parameters.pointCount, 2u);
    EXPECT_EQ(s.m_vecFrequencyList.size(), 2u);

    // Value 1 becomes rfValue1, value 5 is the announced count of 100, and the powers follow. Only
    // two are present, so two are kept, and with no second group the list for port 2 stays empty.
    auto powers = Param(FlowCore::P_RF_OUT_LIST2, {1, 3, 2, 0, 0, 100, -1, -2}, 2, 1, 4);
    ApplyRfOutList2Reply(s, *powers);
    EXPECT_EQ(s.parameters.pointCount, 2u);
    EXPECT_EQ(s.powerList[0], (std::vector<double>{-1, -2}));
    EXPECT_TRUE(s.powerList[1].empty());
    EXPECT_EQ(s.parameters.rfValue1, 3);
    EXPECT_EQ(s.powerKind, 2);
}

TEST(ReplyTable, Updates)
{
    // One state takes all the replies in turn, so each check also shows that a reply replaces what
    // an earlier one left.
    SDeviceState s = Learnt();
    Recorder rec;
    // The reply carries no stop, so it is worked out: 1 GHz + 10 * 1 MHz = 1.01 GHz.
    auto freq = Freq({1000000000, 11, 1000000});
    NoteReply(s, *freq, rec.Fn());
    EXPECT_EQ(s.parameters.freqStop, 1010000000);
    EXPECT_EQ(s.freqKind, 1);

    // Eight values describe a power sweep: start -10 in value 4, 11 points in value 5, stop 0 in
    // value 7. The step is (0 + 10) / 10 = 1.
    auto sweep = Param(FlowCore::P_RF_OUT2, {1, 2, 3, 4, -10, 11, 1, 0}, 4, 2);
    NoteReply(s, *sweep, rec.Fn());
    EXPECT_EQ(s.powerKind, 1);
    EXPECT_DOUBLE_EQ(s.parameters.powerStep, 1.0);
    EXPECT_EQ(s.parameters.powerStart[1], -10);
    // One point or none: no step, no division.
    for (double points : {1.0, 0.0}) {
        auto single = Param(FlowCore::P_RF_OUT2, {1, 2, 3, 4, -10, points, 1, 5}, 4, 2);
        NoteReply(s, *single, rec.Fn());
        EXPECT_EQ(s.parameters.powerStep, 0.0);
    }
    // The short form with five values has no sweep part, so powerKind must return from 1 to 0.
    auto fixed = Param(FlowCore::P_RF_OUT2, {1, 2, 3, 4, -7}, 4, 2);
    NoteReply(s, *fixed, rec.Fn());
    EXPECT_EQ(s.powerKind, 0);
    EXPECT_EQ(s.parameters.powerStart[0], -7);

    auto mode = Param(FlowCore::P_MODE, {2}, 2, 0);
    NoteReply(s, *mode, rec.Fn());
    EXPECT_EQ(s.currentModeValue, 2);
    EXPECT_TRUE(rec.reports.empty());

    auto old = Param(FlowCore::P_RF_OUT_LIST, {1}, 2, 0);
    NoteReply(s, *old, rec.Fn());
    ASSERT_EQ(rec.reports.size(), 1u);
    // rfind from position 0 succeeds only on a prefix, so the rest of the report may change
    // freely.
    EXPECT_EQ(rec.reports[0].rfind("false\r\n(", 0), 0u);
}

// ---------------------------------------------------------------- run planning

struct RunCase {
    std::uint32_t id;
    bool useSwitch;
    bool lna;
    std::int16_t runMode;
    bool singleRun;
    // The measuring steps expected in vPortMap, in the order they are run. Empty when the run has
    // nothing the device can measure.
    std::vector<std::uint8_t> steps;
    bool noiseUnsupported;
};

TEST(RunHead, Decoding)
{
    // The run mode keeps the low four bits and bit 7 of the id: 0x45 gives 5, 0x807 gives 7, and
    // 0x87 stays. Ids 0 and 1 both become 7. Mode 15 needs the switch for its own steps and
    // otherwise runs {1, 2}. Without the LNA, 0x80 leaves no step at all, while 0x87 still
    // measures the ports; both return true to tell the caller that noise is unsupported.
    const RunCase cases[] = {
        {0, false, false, 7, false, {1, 2}, false},
        {0, true, false, 7, false, {1, 2}, false},
        {1, false, false, 7, false, {1, 2}, false},
        {1, true, false, 7, false, {1, 2}, false},
        {15, true, false, 15, false, {3, 4, 1}, false},
        {15, false, false, 15, false, {1, 2}, false},
        {0x402, false, false, 2, true, {1}, false},
        {0x402, true, false, 2, true, {1}, false},
        {0x45, true, false, 5, false, {4}, false},
        {0x80, false, false, 0x80, true, {}, true},
        {0x80, false, true, 0x80, true, {5}, false},
        {0x87, false, false, 0x87, false, {1, 2}, true},
        {0x407, false, false, 7, true, {1, 2}, false},
        {0x807, false, false, 7, false, {1, 2}, false},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.id);
        SDeviceState s = Learnt();
        s.useSwitch = c.useSwitch;
        s.m_bSupportLNA = c.lna;
        EXPECT_EQ(UpdateRunMode(s, c.id), c.noiseUnsupported);
        EXPECT_EQ(s.runMode, c.runMode);
        EXPECT_EQ(s.parameters.singleRun, c.singleRun);
        EXPECT_EQ(s.parameters.vPortMap, c.steps);
    }
    // With every bit set the pass count must still come out positive, not wrapped to 0 or
    // negative.
    EXPECT_EQ(DecodeRunHead(0xFFFFFFFF).passCount, 0x200000u);
    // 0x70 sets bits 4 to 6, one for each of the three flags, and leaves the noise bit 0x80 clear.
    const SRunHead h = DecodeRunHead(0x70);
    EXPECT_TRUE(h.convertSource && h.convertReceiver && h.alternateSteps && !h.noiseFigure);
}

TEST(RunHead, ConversionChangeMarksTheData)
{
    SDeviceState s = Learnt();
    UpdateRunMode(s, 7);
    EXPECT_FALSE(s.dataChanged);
    // 0x17 is 7 with bit 4 added. The ports stay the same, so the conversion alone must mark the
    // data.
    UpdateRunMode(s, 0x17);
    EXPECT_TRUE(s.dataChanged);
}

TEST(SubSweep, Sizes)
{
    SDeviceState s = Learnt();
    s.freqKind = 2;   // a frequency list
    s.parameters.averaging = 3;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 1001u);
    // More averages split the sweep: 3 left it whole, while 10 gives pieces of 12. Then 1001
    // points make 83 full pieces and a last one of 5, which is why the size also depends on the
    // first point.
    s.parameters.averaging = 10;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 12u);
    // Cut to the points left.
    EXPECT_EQ(SubSweepSize(s, 1001, 995, 0.0, 1), 6u);
    // A point time of 1 ms: d = ceil(1.001 + 85.25) = 87.
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.001, 1), 12u);
    // No points: nothing to sweep, no division by zero.
    EXPECT_EQ(SubSweepSize(s, 0, 0, 0.0, 1), 0u);
    // The largest count of the device and the list limit of 160.
    s.parameters.averaging = 0;
    // Now the sweep no longer fits the device. A list is cut to 160 and a linear grid to 500,
    // though the same list went out whole above with room for 5001 points and 3 averages.
    s.maxPoints = 500;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 160u);
    s.freqKind = 1;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 500u);
}

TEST(SubSweep, K6tBandwidthRule)
{
    SDeviceState s = Learnt(K6T);
    s.ifBandwidth = 1000;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 1001u);   // f = 1
    s.ifBandwidth = 100;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 53u);     // f = 19, k = 52.7 + 0.5
    // Only the noise bandwidth is widened; ifBandwidth stays at 100. Step 5 then takes the whole
    // sweep while step 2 remains at 53 points.
    s.nfIfBandwidth = 1000;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 5), 1001u);   // the noise step's own bandwidth
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 2), 53u);
    // A zero bandwidth must neither divide by zero nor give an empty sub-sweep, so one point is
    // expected.
    s.ifBandwidth = 0;
    EXPECT_EQ(SubSweepSize(s, 1001, 0, 0.0, 1), 1u);
    s.ifBandwidth = 100000;
    EXPECT_EQ(SubSweepSize(s, 5000, 0, 0.0, 1), 1023u);   // f = 0: all points, cut to 1023
}

TEST(Offset, SweptStep)
{
    EXPECT_EQ(SweptOffsetStep(1000000000, 2000000000, 3), 500000000.0);
    // 1 GHz over three steps is 333333333.3, and the expected step is the next whole number up.
    // The falling sweep gives the same size with a minus sign.
    EXPECT_EQ(SweptOffsetStep(1000000000, 2000000000, 4), 333333334.0);
    EXPECT_EQ(SweptOffsetStep(1000000000, 2000000000, 2), 1000000000.0);
    EXPECT_EQ(SweptOffsetStep(2000000000, 1000000000, 4), -333333334.0);

    SDeviceState s = Learnt();
    s.loStart = 1000000000;
    s.loStop = 2000000000;
    s.parameters.dCount = 4;
    Recorder rec;
    double step = 0;
    EXPECT_EQ(GetLOFreq(s, 2, &step, rec.Fn()), 1666666668.0);
    EXPECT_EQ(step, 333333334.0);
    // Three steps of 333333334 from 1 GHz would reach 2000000002, so the last point has to be the
    // stop itself. The step output is optional and may be null.
    EXPECT_EQ(GetLOFreq(s, 3, nullptr, rec.Fn()), 2000000000.0);
    EXPECT_TRUE(rec.reports.empty());
    // Index 4 is one past the last of four points. Only the report is checked, not the returned
    // frequency.
    GetLOFreq(s, 4, nullptr, rec.Fn());
    EXPECT_EQ(rec.reports, std::vector<std::string>{"index < parameters.dCount"});
}

TEST(Offset, LinearModelAndF2)
{
    SDeviceState s = Learnt();
    s.parameters.freqStart = 1000000000;
    s.parameters.freqStep = 1000000;
    s.parameters.freqStop = 1100000000;
    s.parameters.dCount = 101;
    s.freqKind = 1;
    s.loNumerator = 1;
    s.loDenominator = 2;
    s.loShift = 100000000;
    s.rfFactor = 1;
    s.loFactor = -1;
    double step = 0;
    // The offset follows the main frequency: 1.01 GHz * 1/2 + 100 MHz = 605 MHz. The shift is
    // constant, so the step is just 1 MHz * 1/2.
    EXPECT_EQ(GetLOFreq(s, 10, &step, {}), 1010000000.0 / 2 + 100000000);
    EXPECT_EQ(step, 500000.0);
    // F2 adds both frequencies weighted by their factors. At the last point that is 1100 MHz - 650
    // MHz = 450 MHz, the minus coming from loFactor.
    EXPECT_EQ(GetF2Freq(s, 100, {}), 1100000000.0 - (550000000.0 + 100000000));
}

// ---------------------------------------------------------------- frames of a sub-sweep

TEST(Frames, FreqParameterK4t)
{
    SDeviceState s = Learnt();
    s.parameters.freqStart = 1000000000;
    s.parameters.freqStep = 1000000;
    s.parameters.freqStop = 1100000000;
    s.parameters.dCount = 101;
    s.ifFrequency = 1000;
    SSubSweepParams sub;
    sub.firstPoint = 50;
    sub.numPoints = 51;   // the last sub-sweep
    // The caller owns the returned frame, hence the unique_ptr. The frame holds start, count, step
    // and stop twice, first for the sub-sweep and then for the whole sweep. The fourth argument
    // lowers starts and stops by ifFrequency: 1050 MHz - 1000 Hz = 1049999000, with the steps
    // unchanged.
    std::unique_ptr<CDevParameter> prm(CreateFreqParameter(s, FlowCore::P_FREQUENCY, false, true, sub, {}));
    Bytes expected = SetHeader(50, 8, 0x60, FlowCore::P_FREQUENCY);
    for (std::int64_t v : {1049999000LL, 51LL, 1000000LL, 1099999000LL, 999999000LL, 101LL, 1000000LL,
                           1099999000LL})
        Put(expected, v, 6);
    EXPECT_EQ(Image(*prm), expected);

    sub.firstPoint = 0;
    sub.numPoints = 50;
    // With that argument false nothing is shifted. Fifty points from the first end at 1 GHz + 49 *
    // 1 MHz = 1049 MHz.
    prm.reset(CreateFreqParameter(s, FlowCore::P_FREQUENCY, false, false, sub, {}));
    expected = SetHeader(50, 8, 0x60, FlowCore::P_FREQUENCY);
    for (std::int64_t v : {1000000000LL, 50LL, 1000000LL, 1049000000LL, 1000000000LL, 101LL, 1000000LL,
                           1100000000LL})
        Put(expected, v, 6);
    EXPECT_EQ(Image(*prm), expected);
}

TEST(Frames, FreqParameterK6tWithOffset)
{
    SDeviceState s = Learnt(K6T);
    // Eight-byte elements make the body 2 + 8 * 8 = 66 bytes and flag B 0x80.
    s.elementSize = 8;
    s.parameters.freqStart = 1000000000;
    s.parameters.freqStep = 1000000;
    s.parameters.freqStop = 1010000000;
    s.parameters.dCount = 11;
    s.loNumerator = 1;
    s.loDenominator = 2;
    s.rfFactor = 1;
    s.loFactor = 1;
    SSubSweepParams sub;
    sub.firstPoint = 0;
    sub.numPoints = 6;
    std::unique_ptr<CDevParameter> prm(
        CreateFreqParameter(s, FlowCore::P_RRS_FREQUENCY, true, false, sub, {}));
    Bytes expected = SetHeader(66, 8, 0x80, FlowCore::P_RRS_FREQUENCY);
    // f + f/2 at the points, the step 1.5 MHz, then the whole sweep.
    for (std::int64_t v : {1500000000LL, 6LL, 1500000LL, 1507500000LL, 1500000000LL, 11LL, 1500000LL,
                           1515000000LL})
        Put(expected, v, 8);
    EXPECT_EQ(Image(*prm), expected);
}

TEST(Frames, RfOutParameterK4tFixedPower)
{
    SDeviceState s = Learnt();
    s.parameters.rfValue1 = 2;
    s.parameters.rfValue2[0] = 0.5;
    // A point count of -1 means no power sweep, so the frame has only five values: flag A is 5 and
    // the body length 2 + 5 * 4 = 22 (0x16).
    std::unique_ptr<CDevParameter> prm(CreateRFOutParameter(s, true, -10, -1, 0, 0));
    const Bytes expected = {0xAA, 0x55, 0x03, 0x00, 0x00, 0x80, 0x16, 0x00, 0x05, 0x42, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, FlowCore::P_RF_OUT2, 0x00,
                            0x00, 0x00, 0x01, 0x00,    // on
                            0x00, 0x00, 0x02, 0x00,    // value 1
                            0x00, 0x80, 0x00, 0x00,    // value 2: 0.5
                            0x00, 0x00, 0x00, 0x00,    // 0
                            0x00, 0x00, 0xF6, 0xFF};   // -10 dBm
    EXPECT_EQ(Image(*prm), expected);
    s.parameters.rfEnabled = false;
    prm.reset(CreateRFOutParameter(s, true, -10, -1, 0, 0));
    // The call still passes true, but rfEnabled being false overrides it and the frame says off.
    EXPECT_EQ(prm->Value(0), 0);
}

TEST(Frames, RfOutParameterK6tPowerSweep)
{
    SDeviceState s = Learnt(K6T);
    s.parameters.rfValue1 = 1;
    s.parameters.rfValue2[0] = 2;
    s.parameters.rfValue2[1] = 3;
    s.parameters.rfValue3 = 4;
    s.port2Offset = 1.5;
    std::unique_ptr<CDevParameter> prm(CreateRFOutParameter(s, true, -10, 11, 1, 0));
    Bytes expected = SetHeader(66, 8, 0x42, FlowCore::P_RF_OUT2);
    // One group of eight per port, so flag A is 8. Port 2 takes its own rfValue2 entry, 3, and its
    // level is -10 + 1.5 = -8.5. Each value times 65536 is a whole number, so the cast loses
    // nothing.
    for (double v : {1.0, 1.0, 2.0, 4.0, -10.0, 11.0, 1.0, 0.0, 1.0, 1.0, 3.0, 4.0, -8.5, 11.0, 1.0, 0.0})
        Put(expected, static_cast<std::int64_t>(v * 65536), 4);
    EXPECT_EQ(Image(*prm), expected);
}

} // namespace
