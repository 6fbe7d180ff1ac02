// The value node in a scheme with a scripted device node: each row of the analyser's value
// nodes put, read and confirmed, the frames decoded by the suite's own reader, refusals, a silent
// device, unknown indices, the object after the stop, the profile and the outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Controller/RootSchemeManager.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "Platform/Automation.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/NodeScheme.h"
#include "ValueAutomation.h"

namespace {

using devicetest::TScriptedDevice;
using FlowCore::CDevCommand;
using nodetest::NodeScheme;
using nodetest::Texts;
using namespace Platform;

// ---------------------------------------------------------------- the suite's frame reader

// A parameter frame read from its bytes: command, status, value count (flag A), format (flag B),
// parameter id and the values as fixed-point numbers.
struct SFrame {
    unsigned command = 0;
    int status = 0;
    unsigned count = 0;
    unsigned format = 0;
    unsigned parameter = 0;
    std::vector<double> values;
};

// Multi-byte fields are little-endian: command at byte 2, status at 4, value count at 8, format at
// 9, parameter id at 16, values from byte 18. Reads go through at(), so a frame shorter than its
// count and format promise throws and fails the test instead of reading past the end.
SFrame ReadFrame(const std::vector<std::uint8_t>& bytes)
{
    SFrame f;
    auto word = [&](std::size_t at) { return unsigned(bytes.at(at)) | unsigned(bytes.at(at + 1)) << 8; };
    f.command = word(2);
    // The cast through 16 bits restores the sign: a refusal travels as a negative status and would
    // otherwise read as a large positive number.
    f.status = static_cast<std::int16_t>(word(4));
    f.count = bytes.at(8);
    f.format = bytes.at(9);
    f.parameter = word(16);
    // The high half of the format byte is the element size in bytes, the low half the number of
    // those bytes that are fraction: 0x40 means four-byte whole numbers, 0x20 two-byte ones.
    const unsigned size = f.format >> 4;
    const unsigned fraction = f.format & 0x0F;
    for (unsigned i = 0; i < f.count; ++i) {
        std::uint64_t raw = 0;
        // Assembles one element from its lowest byte up and treats it as unsigned: the bytes C4 09
        // 00 00 give 0x9C4 = 2500. A negative element would come out as a large positive number.
        for (unsigned b = 0; b < size; ++b)
            raw |= std::uint64_t(bytes.at(18 + i * size + b)) << (8 * b);
        // Divides by 256 for each fraction byte: with one fraction byte, raw 384 becomes 1.5. With
        // none, as in the rows below, the raw number is the value.
        f.values.push_back(std::ldexp(static_cast<double>(raw), -8 * int(fraction)));
    }
    return f;
}

// Copies the whole command, so that a frame can still be decoded after the device callback has
// returned and the command is gone.
std::vector<std::uint8_t> Bytes(const CDevCommand& cmd)
{
    return std::vector<std::uint8_t>(cmd.Head(), cmd.Head() + cmd.Size());
}

// ---------------------------------------------------------------- the analyser's value nodes

// The parameters of the value nodes as the analyser scheme holds them.
const char* const kSyncIn = R"(<parameters>
  <value index="0" default="0" parameter="P_SYNC_IN" position="0" count="2" size="1"/>
  <value index="1" default="0" parameter="P_SYNC_IN" position="1"/>
</parameters>)";
// The three values share one record, whose count and element size stand on the first value. The
// third is held in seconds and multiplied by its scale for the device: the default 1e-6 becomes
// 1000.
const char* const kSyncOut = R"(<parameters>
  <value index="0" default="0" parameter="P_SYNC_OUT" position="0" count="3" size="4"/>
  <value index="1" default="0" parameter="P_SYNC_OUT" position="1"/>
  <value index="2" default="1e-6" parameter="P_SYNC_OUT" position="2" scale="1e9"/>
</parameters>)";
const char* const kExtRefGen = R"(<parameters>
  <value index="0" default="0" parameter="P_EXT_REF_GEN" position="0" count="2" size="4"/>
  <value index="1" default="1e7" parameter="P_EXT_REF_GEN" position="1"/>
</parameters>)";
// The two values fill positions 2 and 3 of a record of six. `plus="0"` adds the value with index 0
// before scaling: a pause of 3e-6 with the default width 2e-8 goes out as 3.02e-6 * 1e9 = 3020.
const char* const kImpulseMsr = R"(<parameters>
  <value index="0" default="2e-8" parameter="P_IMPULSE_MEASURE" position="2" count="6" size="4" scale="1e9"/>
  <value index="1" default="8e-5" parameter="P_IMPULSE_MEASURE" position="3" scale="1e9" plus="0"/>
</parameters>)";
// With the exponent encoding the record carries the power of two and not the count: 64 is sent as
// 6, and a 7 from the device reads as 128.
const char* const kAveraging = R"(<parameters>
  <value index="0" default="1" parameter="P_AVERAGING" size="1" encode="exponent"/>
</parameters>)";
const char* const kCompensation = R"(<parameters>
  <value index="0" default="0" parameter="P_COMPENSATION" size="2"/>
</parameters>)";
const char* const kEditAvrg = R"(<parameters>
  <value index="0" default="1" output="factor"/>
  <value index="1" default="0" output="reset"/>
</parameters>)";
// The values name an output instead of a parameter, so they leave as packets and not as device
// frames. The gaps in the indices (1, 2, 6, 7) are what the unknown-index test probes.
const char* const kFrequencyOffset = R"(<parameters>
  <value index="0" default="0" output="on"/>
  <value index="3" default="0" output="offset"/>
  <value index="4" default="1" output="multiplier"/>
  <value index="5" default="1" output="divisor"/>
  <value index="8" default="0" output="axis"/>
</parameters>)";
const char* const kChannelType = R"(<parameters>
  <value index="0" default="0" output="type"/>
</parameters>)";

// The automation object, called by DISPID as a client would.
class ValueObject {
public:
    explicit ValueObject(Ptr<IDispatch> object) : m_object(std::move(object)) {}
    // Returns the HRESULT of the call unchanged. A result that does not convert to a number
    // becomes NAN, which compares unequal to everything, so it cannot pass for an expected value.
    HRESULT Get(int index, double& value)
    {
        std::vector<Variant> args{Variant(std::int32_t(index))};
        Variant result;
        const HRESULT hr = m_object->Invoke(1, IDispatch::iid, InvokeKind::Get, args, &result, nullptr);
        Variant number;
        value = result.changeType(VarType::Double, number) == S_OK ? number.doubleValue() : NAN;
        return hr;
    }
    // Uses a non-fatal expectation, because a fatal one cannot be used in a function that returns
    // a value; the index is printed to tell the calls apart.
    double Value(int index)
    {
        double value = NAN;
        EXPECT_EQ(Get(index, value), S_OK) << index;
        return value;
    }
    // Shares DISPID 1 with Get, and the invoke kind tells the two apart. The index comes first and
    // the value second, as in put_Value.
    HRESULT Put(int index, double value)
    {
        std::vector<Variant> args{Variant(std::int32_t(index)), Variant(value)};
        return m_object->Invoke(1, IDispatch::iid, InvokeKind::Put, args, nullptr, nullptr);
    }
    // Two results must be kept apart: the HRESULT tells whether the call ran, `code` how the
    // device answered. The fallback -12345 differs from every code the tests expect.
    HRESULT Validate(std::int32_t& code)
    {
        std::vector<Variant> args;
        Variant result;
        const HRESULT hr = m_object->Invoke(2, IDispatch::iid, InvokeKind::Method, args, &result, nullptr);
        Variant number;
        code = result.changeType(VarType::Int, number) == S_OK ? number.intValue() : -12345;
        return hr;
    }
    IDispatch* Dispatch() { return m_object.get(); }

private:
    Ptr<IDispatch> m_object;
};

// How the scripted device answers an OB_SET: echoed with status 0, echoed with a changed value
// (the device's correction), refused, or not at all.
enum class EDevice { Echo, Corrects, Refuses, Silent };

// A value node "v" wired to a scripted device "dev" (commands and answers) and a sink for each
// output name given.
struct ValueScheme {
    // The device factory and its answer callback capture `this`, so the object has to stay where
    // it was built for as long as the scheme may call back.
    ValueScheme(const std::string& parameters, EDevice behaviour,
                const std::vector<std::string>& outputs = {})
        : scheme({"NodeValue"}, {{"TScriptedDevice", [this] {
                                      return new TScriptedDevice(
                                          [this](const CDevCommand& cmd) { return Answer(cmd); });
                                  }}}),
          m_behaviour(behaviour)
    {
        // "v.command" is named on both sides: commands leave through the link point of that name,
        // and the device's answers come back to the link point of the same name.
        scheme.Node("v", "TNodeValue", parameters)
            .Node("dev", "TScriptedDevice")
            .Wire("v.command", "dev.in")
            .Wire("dev.out", "v.command");
        // The sinks are called "o_" plus the output name; the output tests look up their packets
        // by that name.
        for (const std::string& output : outputs)
            scheme.Node("o_" + output, "TTestSink").Wire("v." + output, "o_" + output + ".in", 100);
    }

    std::vector<CDevCommand*> Answer(const CDevCommand& cmd)
    {
        {
            // Records the frame before choosing an answer, so refused and unanswered commands are
            // counted by Frames() too. The lock covers only the list and is released before the
            // reply is built.
            std::lock_guard lock(m_mutex);
            m_frames.push_back(Bytes(cmd));
        }
        switch (m_behaviour) {
        case EDevice::Silent:
            return {};
        case EDevice::Refuses:
            return {devicetest::Echo(cmd, FlowCore::OB_PARAMETER_INCORRECT)};
        case EDevice::Corrects: {
            auto* reply = new FlowCore::CDevParameter(&cmd);
            reply->SetStatus(FlowCore::OB_PARAMETER_CORRECTED);
            // Raises the first element by one in the device's form, not in the client's: an
            // exponent of 6 becomes 7, which the client sees as a step from 64 to 128.
            reply->SetValue(0, reply->Value(0) + 1);
            return {reply};
        }
        case EDevice::Echo:
        default:
            return {devicetest::Echo(cmd, FlowCore::OB_NO_ERROR)};
        }
    }

    // Decodes under the lock and returns its own list, so the caller can examine it while the
    // device goes on recording. The list covers the whole life of the scheme, across stops and
    // restarts.
    std::vector<SFrame> Frames()
    {
        std::lock_guard lock(m_mutex);
        std::vector<SFrame> frames;
        for (const auto& bytes : m_frames)
            frames.push_back(ReadFrame(bytes));
        return frames;
    }

    ValueObject Object()
    {
        Ptr<IDispatch> schemeObject = Ptr<IDispatch>::adopt(scheme.Scheme().GetAutomationInterface());
        // The node is looked up by its name in the scheme. Get and Method are passed together, as
        // automation clients do for a property that takes arguments.
        std::vector<Variant> args{Variant(std::string("v"))};
        Variant result;
        EXPECT_EQ(schemeObject->Invoke(2, Guid(), InvokeKind::Get | InvokeKind::Method, args,
                                       &result, nullptr),
                  S_OK);
        return ValueObject(result.objectValue());
    }

    NodeScheme scheme;

private:
    EDevice m_behaviour;
    std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_frames;
};

// ---------------------------------------------------------------- every row of the device values

struct SDeviceRow {
    const char* node;
    const char* parameters;
    int index;
    double put;           // the value a client writes
    unsigned parameter;   // the frame's parameter id
    unsigned count;       // its value count
    unsigned format;      // its element size and fraction bytes
    unsigned position;    // where the value lies in the record
    double device;        // the value in the device's form
};

// Every format here is the element size shifted into the high half with no fraction bytes: size 1
// gives 0x10, size 2 0x20, size 4 0x40. Parameters without a count, such as the averaging one, are
// expected as records of a single value.
const SDeviceRow kDeviceRows[] = {
    {"SyncIn mode", kSyncIn, 0, 2, 7, 2, 0x10, 0, 2},
    {"SyncIn polarity", kSyncIn, 1, 1, 7, 2, 0x10, 1, 1},
    {"SyncOut mode", kSyncOut, 0, 5, 8, 3, 0x40, 0, 5},
    {"SyncOut polarity", kSyncOut, 1, 1, 8, 3, 0x40, 1, 1},
    {"SyncOut duration in seconds", kSyncOut, 2, 2.5e-6, 8, 3, 0x40, 2, 2500},
    {"ExtRefGen source", kExtRefGen, 0, 1, 17, 2, 0x40, 0, 1},
    {"ExtRefGen frequency", kExtRefGen, 1, 1e8, 17, 2, 0x40, 1, 1e8},
    {"ImpulseMsr width", kImpulseMsr, 0, 1e-6, 220, 6, 0x40, 2, 1000},
    // The pause lies in the record as the period: the width (default 20 ns) plus the pause.
    {"ImpulseMsr pause", kImpulseMsr, 1, 3e-6, 220, 6, 0x40, 3, 3020},
    {"Averaging count as exponent", kAveraging, 0, 64, 4, 1, 0x10, 0, 6},
    {"Compensation mode", kCompensation, 0, 4, 11, 1, 0x20, 0, 4},
};

TEST(NodeValueDevice, EachRowPutReadAndConfirmed)
{
    for (const SDeviceRow& row : kDeviceRows) {
        SCOPED_TRACE(row.node);
        // Each row gets a scheme of its own, so the frame counts start at zero and the other
        // values of the record hold their defaults.
        ValueScheme s(row.parameters, EDevice::Echo);
        ASSERT_EQ(s.scheme.Open(), 0);
        s.scheme.Start();
        ValueObject value = s.Object();
        ASSERT_EQ(value.Put(row.index, row.put), S_OK);
        // Before Validate the stored number is read back untouched, so the comparison is exact.
        // After the answer the value has been through the device's form and back, and the later
        // check therefore allows for rounding in the last bits.
        EXPECT_EQ(value.Value(row.index), row.put);
        EXPECT_TRUE(s.Frames().empty()) << "a put only stores";
        std::int32_t code = -1;
        ASSERT_EQ(value.Validate(code), S_OK);
        EXPECT_EQ(code, 0);
        const std::vector<SFrame> frames = s.Frames();
        ASSERT_EQ(frames.size(), 1u);
        const SFrame& f = frames[0];
        EXPECT_EQ(f.command, unsigned(FlowCore::OB_SET));
        EXPECT_EQ(f.parameter, row.parameter);
        EXPECT_EQ(f.count, row.count);
        EXPECT_EQ(f.format, row.format);
        ASSERT_EQ(f.values.size(), row.count);
        EXPECT_EQ(f.values[row.position], row.device);
        // The answer confirmed the value as written.
        EXPECT_DOUBLE_EQ(value.Value(row.index), row.put);
        // Nothing changed since: a second Validate sends nothing.
        ASSERT_EQ(value.Validate(code), S_OK);
        EXPECT_EQ(code, 0);
        // Still one frame in total, counted over both Validate calls.
        EXPECT_EQ(s.Frames().size(), 1u);
        EXPECT_EQ(s.scheme.Reports(), Texts{});
        s.scheme.Stop();
    }
}

// Value 1 is never put, yet it must be in the frame with its default 0, because a record goes out
// whole. The duration 4e-3 s appears as 4e6.
TEST(NodeValueDevice, RecordCarriesEveryValueOfTheParameter)
{
    ValueScheme s(kSyncOut, EDevice::Echo);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    ValueObject value = s.Object();
    ASSERT_EQ(value.Put(0, 1), S_OK);
    ASSERT_EQ(value.Put(2, 4e-3), S_OK);
    std::int32_t code = -1;
    ASSERT_EQ(value.Validate(code), S_OK);
    EXPECT_EQ(code, 0);
    const std::vector<SFrame> frames = s.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].values, (std::vector<double>{1, 0, 4e6}));
    s.scheme.Stop();
}

TEST(NodeValueDevice, CorrectedValueIsTakenBack)
{
    // The averaging count goes as an exponent: 50 is sent as 6 (64), the device corrects it to 7.
    ValueScheme s(kAveraging, EDevice::Corrects);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    ValueObject value = s.Object();
    ASSERT_EQ(value.Put(0, 50), S_OK);
    std::int32_t code = -1;
    ASSERT_EQ(value.Validate(code), S_OK);
    // A correction counts as success: the code is 0, and the client learns of the change only by
    // reading the value again.
    EXPECT_EQ(code, 0);
    ASSERT_EQ(s.Frames().size(), 1u);
    EXPECT_EQ(s.Frames()[0].values, std::vector<double>{6});
    EXPECT_EQ(value.Value(0), 128);
    s.scheme.Stop();
}

TEST(NodeValueDevice, RefusalGivesTheDeviceStatusAndKeepsTheConfirmedValue)
{
    ValueScheme s(kCompensation, EDevice::Refuses);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    ValueObject value = s.Object();
    ASSERT_EQ(value.Put(0, 2), S_OK);
    std::int32_t code = 0;
    // The call itself succeeds; the refusal arrives only in `code`. The value then falls back from
    // the 2 that was put to the default 0, since nothing else had been confirmed.
    ASSERT_EQ(value.Validate(code), S_OK);
    EXPECT_EQ(code, FlowCore::OB_PARAMETER_INCORRECT);
    EXPECT_EQ(value.Value(0), 0);
    s.scheme.Stop();
}

// One Validate sends one frame and does not repeat it while waiting. Unlike after a refusal, the
// value that was put stays in place. The test lasts as long as the timeout, about ten seconds.
TEST(NodeValueDevice, SilentDeviceTimesOutAndTheValueIsSentAgain)
{
    ValueScheme s(kSyncIn, EDevice::Silent);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    ValueObject value = s.Object();
    ASSERT_EQ(value.Put(0, 1), S_OK);
    std::int32_t code = 0;
    ASSERT_EQ(value.Validate(code), S_OK);
    EXPECT_EQ(code, 1460);
    EXPECT_EQ(value.Value(0), 1);
    EXPECT_EQ(s.Frames().size(), 1u);
    s.scheme.Stop();
}

TEST(NodeValueDevice, UnknownIndexAndTheObjectAfterTheStop)
{
    ValueScheme s(kFrequencyOffset, EDevice::Echo);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    ValueObject value = s.Object();
    // The typed interface is needed here to see what get_Value itself writes to its output.
    Ptr<NodeValue::IValue_COM> typed;
    ASSERT_EQ(Query(value.Dispatch(), typed), S_OK);
    for (int index : {-1, 1, 2, 6, 7, 9}) {
        // Starts at 7, so that the 0.0 checked below must have been written by the failing call.
        // The indices cover both ends of the range and the gaps within it.
        double got = 7;
        EXPECT_EQ(typed->get_Value(index, &got), E_INVALIDARG) << index;
        EXPECT_EQ(got, 0.0) << index;
        EXPECT_EQ(value.Put(index, 1), E_INVALIDARG) << index;
    }
    double got = 0;
    EXPECT_EQ(typed->get_Value(4, &got), S_OK);
    EXPECT_EQ(got, 1);
    // The client still holds the object after the stop; every call on it must then fail with
    // E_POINTER and not reach for the stopped node.
    s.scheme.Stop();
    EXPECT_EQ(typed->get_Value(4, &got), E_POINTER);
    EXPECT_EQ(value.Put(4, 2), E_POINTER);
    std::int32_t code = 0;
    EXPECT_EQ(value.Validate(code), E_POINTER);
}

TEST(NodeValueProfile, ValuesComeBackFromTheDefaultProfile)
{
    ValueScheme s(kSyncOut, EDevice::Echo);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    {
        // The inner scope lets go of the object before the stop. The values are only put, not
        // validated, so the profile has to keep unconfirmed values too.
        ValueObject value = s.Object();
        ASSERT_EQ(value.Put(0, 3), S_OK);
        ASSERT_EQ(value.Put(2, 0.25), S_OK);
    }
    s.scheme.Stop();
    s.scheme.Start(true);
    ValueObject value = s.Object();
    EXPECT_EQ(value.Value(0), 3);
    EXPECT_EQ(value.Value(1), 0);
    EXPECT_EQ(value.Value(2), 0.25);
    // Restored values reach the device with the next Validate.
    std::int32_t code = -1;
    ASSERT_EQ(value.Validate(code), S_OK);
    EXPECT_EQ(code, 0);
    // The first run never called Validate, so this is the only frame so far. It carries all three
    // restored values, the duration 0.25 s as 2.5e8.
    ASSERT_EQ(s.Frames().size(), 1u);
    EXPECT_EQ(s.Frames()[0].values, (std::vector<double>{3, 0, 2.5e8}));
    s.scheme.Stop();
    // Without the profile the defaults hold.
    s.scheme.Start();
    EXPECT_EQ(s.Object().Value(2), 1e-6);
    s.scheme.Stop();
}

// ---------------------------------------------------------------- scheme values

TEST(NodeValueOutputs, StartSendsEveryValueAndValidateTheChangedOnes)
{
    ValueScheme s(kFrequencyOffset, EDevice::Echo, {"on", "offset", "multiplier", "divisor", "axis"});
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    // Start alone sends each value once, so every sink has to receive its default before the puts
    // begin; otherwise the packet counts below would be uncertain.
    for (const char* sink : {"o_on", "o_offset", "o_multiplier", "o_divisor", "o_axis"})
        ASSERT_TRUE(s.scheme.WaitForPackets(sink, 1)) << sink;
    EXPECT_EQ(s.scheme.Packets("o_multiplier"), Texts{"CDoublePacket 1"});
    EXPECT_EQ(s.scheme.Packets("o_offset"), Texts{"CDoublePacket 0"});

    ValueObject value = s.Object();
    ASSERT_EQ(value.Put(3, 1.5e6), S_OK);
    ASSERT_EQ(value.Put(5, 4), S_OK);
    // The absence of a packet can only be checked once the scheme has come to rest; without this
    // wait the check could pass merely by being early.
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Packets("o_offset"), Texts{"CDoublePacket 0"}) << "a put only stores";
    std::int32_t code = -1;
    ASSERT_EQ(value.Validate(code), S_OK);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Packets("o_offset"), (Texts{"CDoublePacket 0", "CDoublePacket 1500000"}));
    EXPECT_EQ(s.scheme.Packets("o_divisor"), (Texts{"CDoublePacket 1", "CDoublePacket 4"}));
    // Outputs whose values were not put still show only the packet from the start.
    EXPECT_EQ(s.scheme.Packets("o_multiplier"), Texts{"CDoublePacket 1"});
    EXPECT_EQ(s.scheme.Packets("o_on"), Texts{"CDoublePacket 0"});
    EXPECT_TRUE(s.Frames().empty()) << "scheme values never reach the device";
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeValueOutputs, EachSchemeValueLeavesOnItsOutput)
{
    struct SCase {
        const char* node;
        const char* parameters;
        int index;
        const char* output;
    };
    const SCase cases[] = {
        {"EditAvrg count", kEditAvrg, 0, "factor"},
        {"EditAvrg restart", kEditAvrg, 1, "reset"},
        {"FrequencyOffset on", kFrequencyOffset, 0, "on"},
        {"FrequencyOffset offset", kFrequencyOffset, 3, "offset"},
        {"FrequencyOffset multiplier", kFrequencyOffset, 4, "multiplier"},
        {"FrequencyOffset divisor", kFrequencyOffset, 5, "divisor"},
        {"FrequencyOffset axis", kFrequencyOffset, 8, "axis"},
        {"ChannelType", kChannelType, 0, "type"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.node);
        ValueScheme s(c.parameters, EDevice::Echo, {c.output});
        ASSERT_EQ(s.scheme.Open(), 0);
        s.scheme.Start();
        const std::string sink = std::string("o_") + c.output;
        // Waits for the packet sent at the start, so that the second one can only come from
        // Validate and the last packet is the 7 that was put.
        ASSERT_TRUE(s.scheme.WaitForPackets(sink, 1));
        ValueObject value = s.Object();
        ASSERT_EQ(value.Put(c.index, 7), S_OK);
        std::int32_t code = -1;
        ASSERT_EQ(value.Validate(code), S_OK);
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(s.scheme.WaitForPackets(sink, 2));
        EXPECT_EQ(s.scheme.Packets(sink).back(), "CDoublePacket 7");
        EXPECT_EQ(value.Value(c.index), 7);
        s.scheme.Stop();
    }
}

TEST(NodeValueLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodeValue", "TNodeValue");
}

} // namespace
