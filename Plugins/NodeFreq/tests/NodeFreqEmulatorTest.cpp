// The bar against the real device node and bin/emulator: the bar waits for the device node's
// first notice, its first command is corrected and answered by the device, the bar shows the
// answered grid and its outputs carry it; the automation check is answered.
#include <gtest/gtest.h>

#include "FreqTestSupport.h"
#include "TestSupport/EmulatorInstrument.h"

namespace {

using namespace freqtest;
using devicetest::EmulatorInstrument;

#ifdef EMULATOR_PROGRAM

struct FreqEmulator : EmulatorInstrument {
    FreqEmulator() : EmulatorInstrument({"NodeFreq"})
    {
        scheme.Node("freq", "TNodeFreq", R"(<parameters control="false"/>)")
            .Node("lo", "TTestSink")
            .Node("hi", "TTestSink")
            .Node("pts", "TTestSink")
            .Node("answers", "TTestSink")
            .Wire("freq.command", "dev.command")
            .Wire("dev.command", "freq.command")
            .Wire("dev.command", "answers.in")
            .Wire("freq.frequency", "lo.in")
            .Wire("freq.maxfrequency", "hi.in")
            .Wire("freq.points", "pts.in");
    }
    Texts Answers() { return devicetest::Summaries(scheme.Sink("answers").Copies()); }
};

TEST(NodeFreqEmulator, DeviceAnswersTheGrid)
{
    FreqEmulator s;
    ASSERT_TRUE(s.StartAndConnect());
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("pts").Count() >= 1; },
                                   std::chrono::seconds(60)))
        << ::testing::PrintToString(s.capture->Seen());
    ASSERT_TRUE(s.scheme.Settle());
    const Texts answers = s.Answers();
    ASSERT_FALSE(answers.empty());
    // The device node's range notice comes first; the bar's grid (0 .. 100 GHz, 501 points)
    // follows it, corrected to the device's range and answered.
    EXPECT_EQ(answers[0].rfind("OB_SET P_FREQUENCY 10000000 2 ", 0), 0u) << answers[0];
    EXPECT_NE(answers[0].find("reserved=100"), std::string::npos);
    bool answered = false;
    for (const auto& a : answers)
        answered = answered || a.rfind("OB_SET P_FREQUENCY 10000000 501 ", 0) == 0;
    EXPECT_TRUE(answered) << ::testing::PrintToString(answers);

    FreqObject bar = FreqObject::Of(s.scheme.Find("freq"));
    EXPECT_EQ(bar.Value(0), 1e7);
    EXPECT_EQ(bar.Value(1), 2e10);
    EXPECT_EQ(bar.Value(4), 501);
    EXPECT_EQ(s.scheme.Packets("lo"), Texts{"CDoublePacket 10"});
    EXPECT_EQ(s.scheme.Packets("hi"), Texts{"CDoublePacket 20000"});
    EXPECT_EQ(s.scheme.Packets("pts"), Texts{"CDoublePacket 501"});
    double lo = 0, hi = 0;
    bar.Limits(lo, hi);
    EXPECT_EQ(lo, 1e7);
    EXPECT_EQ(hi, 2e10);

    // An automation edit confirmed with the device.
    ASSERT_EQ(bar.Put(1, 3e9), S_OK);
    std::int32_t code = -1;
    ASSERT_EQ(bar.Validate(code), S_OK);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(bar.Value(1), 3e9);
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

#endif

} // namespace
