// Measurement runs, the preset and the trigger settings against the fake scheme: *RST,
// SYSTem:PRESet, ABORt, INITiate, INITiate:CONTinuous and the TRIGger subtree, and *OPC? after a
// single sweep.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "BridgeFixture.h"
#include "ScpiSna/Handlers.h"

namespace {

using namespace ScpiSna;
using Platform::MakeObject;
using Platform::Ptr;
using Clock = std::chrono::steady_clock;

// Most checks read only the part of k4t.log.calls that lies at or above m_mark, so a test sees the
// calls of its latest commands. Count() is the exception: it looks at the whole log.
class Runs : public fake::Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        ASSERT_EQ(Bind(), 0);
        // What SetUp and Bind logged stays below the mark, so a test's first Calls() holds only
        // what its own commands caused.
        m_mark = k4t.log.calls.size();
    }
    // The calls since the last look, matching `prefix`.
    std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the string, so this is a
        // starts-with test.
        for (std::size_t i = m_mark; i < k4t.log.calls.size(); ++i)
            if (k4t.log.calls[i].rfind(prefix, 0) == 0)
                out.push_back(k4t.log.calls[i]);
        // The mark moves past the whole log, not just past the matches, so calls with another
        // prefix are dropped as well. To check the value and the Validate call of one command, ask
        // once with a prefix that covers both, such as "SyncIn.".
        m_mark = k4t.log.calls.size();
        return out;
    }
    void Skip() { m_mark = k4t.log.calls.size(); }
    std::size_t Count(const std::string& call)
    {
        // Matches whole entries and ignores the mark, so calls logged during SetUp count too.
        // Tests take a count beforehand and compare with it plus one, not with an absolute number.
        return std::size_t(std::count(k4t.log.calls.begin(), k4t.log.calls.end(), call));
    }
    std::size_t m_mark = 0;
};

// ---------------------------------------------------------------- trigger source

TEST_F(Runs, ExternalSourceWritesTheModeOfTheSweepTrigger)
{
    // Trigger mode 0 is written as 3 and mode 4 as 2, while modes 1, 2 and 3 all become 1.
    struct Case {
        int trigMode;
        const char* written;
    };
    for (const Case c : {Case{0, "SyncIn.Value(0)=3.000000"}, Case{4, "SyncIn.Value(0)=2.000000"},
                         Case{1, "SyncIn.Value(0)=1.000000"}, Case{2, "SyncIn.Value(0)=1.000000"},
                         Case{3, "SyncIn.Value(0)=1.000000"}}) {
        SCOPED_TRACE(c.trigMode);
        // The command leaves the source at 1, so it is put back to 0 for each case; otherwise the
        // later cases would start from external.
        m_pDevice->m_state.m_nTrigSource = 0;
        m_pDevice->m_state.m_nTrigMode = c.trigMode;
        Skip();
        EXPECT_EQ(Run("TRIG:SOUR EXT\n"), "");
        EXPECT_TRUE(Errors().empty());
        // Comparing the whole list also fixes the order and the number of calls: one write, then
        // one Validate.
        EXPECT_EQ(Calls("SyncIn."), (std::vector<std::string>{c.written, "SyncIn.Validate"}));
        EXPECT_EQ(m_pDevice->m_state.m_nTrigSource, 1);
    }
}

TEST_F(Runs, ImmediateAfterExternalWritesZeroTwiceAfterImmediateNothing)
{
    ASSERT_EQ(Run("TRIG:SOUR EXT\n"), "");
    Skip();
    EXPECT_EQ(Run("TRIG:SEQ:SOUR IMM\n"), "");
    EXPECT_EQ(Calls("SyncIn."), (std::vector<std::string>{"SyncIn.Value(0)=0.000000",
                                                          "SyncIn.Value(0)=0.000000",
                                                          "SyncIn.Validate"}));
    EXPECT_EQ(m_pDevice->m_state.m_nTrigSource, 0);
    EXPECT_EQ(Run("TRIG:SOUR IMM\n"), "");
    // The source is already 0 here, so the command reaches the node with neither a write nor a
    // Validate.
    EXPECT_TRUE(Calls("SyncIn.").empty());
    EXPECT_TRUE(Errors().empty());
    // A rejected value keeps the old source.
    k4t.values["SyncIn"]->validateResult = 1460;
    EXPECT_EQ(Run("TRIG:SOUR EXT\n"), "");
    // The node's Validate result, 1460, arrives in the error queue unchanged, and the source is
    // stored only when Validate accepts the value.
    EXPECT_EQ(Errors(), std::vector<int>{1460});
    EXPECT_EQ(m_pDevice->m_state.m_nTrigSource, 0);
}

TEST_F(Runs, SourceQueryAnswersExternalWhenTheNodeReportsAMode)
{
    EXPECT_EQ(Run("TRIG:SOUR?\n"), "IMMediate\n");
    // Index 0 is the element logged as Value(0). A mode of 2 there makes the query answer external
    // although no TRIG:SOUR EXT was sent.
    k4t.values["SyncIn"]->values[0] = 2;
    EXPECT_EQ(Run("TRIG:SOUR?\n"), "EXTernal\n");
    // Remembered from then on, also when the node reports no mode.
    k4t.values["SyncIn"]->values[0] = 0;
    EXPECT_EQ(Run("TRIG:SOUR?\n"), "EXTernal\n");
    // The query itself changed the stored source from 0 to 1, which is why the previous query
    // could still answer EXTernal with the node at 0.
    EXPECT_EQ(m_pDevice->m_state.m_nTrigSource, 1);
    EXPECT_TRUE(Errors().empty());
}

// ---------------------------------------------------------------- auxiliary trigger

TEST_F(Runs, AuxiliaryIntervalWhileOnAndOff)
{
    EXPECT_EQ(Run("TRIG:AUX?\n"), "0\n");
    EXPECT_EQ(Run("TRIG:AUX ON\n"), "");
    // With the interval at POINt, switching on writes 2. Later steps show 3 for LOCK, 4 for
    // AUXiliary and 0 for off, so a single node value carries both the switch and the interval.
    EXPECT_EQ(Calls("SyncOut.Value"), std::vector<std::string>{"SyncOut.Value(0)=2.000000"});
    EXPECT_EQ(Run("TRIG:AUX:OUTP:ENAB?\n"), "1\n");
    // AUXiliary while on: -113, nothing changes.
    EXPECT_EQ(Run("TRIG:AUX:INT AUX\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-113});
    EXPECT_TRUE(Calls("SyncOut.Value").empty());
    EXPECT_EQ(Run("TRIG:AUX:INT?\n"), "POINt\n");
    EXPECT_EQ(Run("TRIG:AUX:INT LOCK\n"), "");
    EXPECT_EQ(Calls("SyncOut.Value"), std::vector<std::string>{"SyncOut.Value(0)=3.000000"});
    // Off: the node stays off; the interval is taken when the output is switched on.
    EXPECT_EQ(Run("TRIG:AUX 0\n"), "");
    EXPECT_EQ(Calls("SyncOut.Value"), std::vector<std::string>{"SyncOut.Value(0)=0.000000"});
    EXPECT_EQ(Run("TRIG:AUX:INT AUX\n"), "");
    EXPECT_TRUE(Errors().empty());
    // While the output is off, a new interval still causes a write, but of 0; the 4 for AUXiliary
    // follows only with TRIG:AUX 1.
    EXPECT_EQ(Calls("SyncOut.Value"), std::vector<std::string>{"SyncOut.Value(0)=0.000000"});
    EXPECT_EQ(Run("TRIG:AUX:INT?\n"), "AUXiliary\n");
    EXPECT_EQ(Run("TRIG:AUX 1\n"), "");
    EXPECT_EQ(Calls("SyncOut.Value"), std::vector<std::string>{"SyncOut.Value(0)=4.000000"});
    EXPECT_EQ(Run("TRIG:AUX?\n"), "1\n");
    // A rejected value keeps the state.
    k4t.values["SyncOut"]->validateResult = 7;
    EXPECT_EQ(Run("TRIG:AUX OFF\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{7});
    EXPECT_EQ(Run("TRIG:AUX?\n"), "1\n");
}

TEST_F(Runs, DurationRoundTripsInSeconds)
{
    // A number without a unit is taken as seconds, and a unit may follow with or without a space:
    // "5 MS" is stored as 0.005 and "20NS" as 2e-8.
    struct Case {
        const char* setting;
        double stored;
        const char* answer;
    };
    for (const Case c : {Case{"5 MS", 0.005, "0.005"}, Case{"2e-6", 2e-6, "2e-06"},
                         Case{"20NS", 2e-8, "2e-08"}, Case{"1", 1.0, "1"}}) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(Run(std::string("TRIG:AUX:DUR ") + c.setting + "\n"), "");
        // The duration is element 2 of SyncOut; element 0 holds the on and interval value, and
        // element 1 the output polarity.
        EXPECT_DOUBLE_EQ(k4t.values["SyncOut"]->values[2], c.stored);
        EXPECT_EQ(Run("TRIG:AUX:DUR?\n"), std::string(c.answer) + "\n");
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Runs, Polarities)
{
    EXPECT_EQ(Run("TRIG:AUX:IPOL NEG\n"), "");
    // The input polarity is element 1 of SyncIn, next to the trigger mode in element 0, and
    // NEGative is stored as 1.
    EXPECT_EQ(k4t.values["SyncIn"]->values[1], 1.0);
    EXPECT_EQ(Run("TRIG:AUX:IPOL?\n"), "NEGative\n");
    EXPECT_EQ(Run("TRIG:AUX:OPOL POS\n"), "");
    EXPECT_EQ(Run("TRIG:AUX:OPOL?\n"), "POSitive\n");
    EXPECT_TRUE(Errors().empty());
    // The query has no keyword for 2, so it answers an empty line and queues -310.
    k4t.values["SyncOut"]->values[1] = 2;
    EXPECT_EQ(Run("TRIG:AUX:OPOL?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
}

// ---------------------------------------------------------------- preset and abort

TEST_F(Runs, PresetWaitsAndRebindsTheChannels)
{
    for (const char* message : {"*RST\n", "SYST:PRES\n"}) {
        SCOPED_TRACE(message);
        Skip();
        // One binding logs this call once for the channel, so a rise of exactly one shows that the
        // preset bound the channels again, and did so once.
        const std::size_t before = Count("Channel3.Plugin(ChannelType)");
        const auto start = Clock::now();
        EXPECT_EQ(Run(message), "");
        // Run returns only after the preset's wait, which this test leaves at its default. Each of
        // the two messages therefore costs at least a second.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(Calls("Plotara."), std::vector<std::string>{"Plotara.DefaultProfile"});
        EXPECT_EQ(Count("Channel3.Plugin(ChannelType)"), before + 1);
    }
}

TEST_F(Runs, PresetFailureAnswersAtOnceWithoutRebinding)
{
    k4t.plotara->defaultProfileResult = Platform::E_FAIL;
    const std::size_t before = Count("Channel1.Plugin(ChannelType)");
    const auto start = Clock::now();
    EXPECT_EQ(Run("*RST\n"), "");
    // A failure code skips the wait: the limit of 500 ms lies well below the second that a
    // successful preset takes.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(Errors(), std::vector<int>{-109});
    EXPECT_EQ(Count("Channel1.Plugin(ChannelType)"), before);
    // S_FALSE: -310 after the wait and the rebinding.
    m_pDevice->m_nPresetWaitMs = 10;
    // S_FALSE is a success code that is not S_OK, so the preset runs on to its end and only then
    // reports. The wait was cut to 10 ms because this path goes through it.
    k4t.plotara->defaultProfileResult = Platform::S_FALSE;
    EXPECT_EQ(Run("*RST\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    // The count is still measured from before the failed preset, so plus one belongs to the second
    // *RST alone.
    EXPECT_EQ(Count("Channel1.Plugin(ChannelType)"), before + 1);
}

TEST_F(Runs, QueriesOfSettingsOnlyAndAbort)
{
    EXPECT_EQ(Run("ABOR?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-113});
    // The tree takes no query of INITiate (-113); its handler answers one with -108.
    EXPECT_EQ(Run("INIT?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-113});
    ScpiCore::SScpiResult result;
    // Calling the handlers directly bypasses the tree and its own check for queries, so the code
    // is the return value here and not an entry in the error queue.
    EXPECT_EQ(HandleInitiate({}, true, m_pDevice, &result), -108);
    EXPECT_EQ(HandleAbort({}, true, m_pDevice, &result), -113);
    EXPECT_EQ(HandlePreset({}, true, m_pDevice, &result), -113);
    // None of the refused queries, whether sent through the tree or straight to a handler, may
    // have touched a channel.
    EXPECT_TRUE(Calls("Channel").empty());
    EXPECT_EQ(Run("ABOR\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Calls("Channel"), (std::vector<std::string>{"Channel1/Sweep.Stop", "Channel2/Sweep.Stop",
                                                           "Channel3/Sweep.Stop", "Channel4/Sweep.Stop"}));
    // S_FALSE from a channel ends the loop there: -310.
    k4t.wizards["Channel2/Sweep"]->stopResult = Platform::S_FALSE;
    EXPECT_EQ(Run("ABOR\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    EXPECT_EQ(Calls("Channel"), (std::vector<std::string>{"Channel1/Sweep.Stop", "Channel2/Sweep.Stop"}));
}

// ---------------------------------------------------------------- runs

TEST_F(Runs, ContinuousMode)
{
    EXPECT_EQ(Run("INIT:CONT?\n"), "off\n");
    EXPECT_EQ(Run("INIT:CONT ON\n"), "");
    EXPECT_TRUE(Errors().empty());
    // One call for each of the four channels; switching off further down costs four again.
    EXPECT_EQ(Calls("Channel").size(), 4u);
    EXPECT_EQ(Run("INIT:CONT?\n"), "on\n");
    // INIT while continuous: -213 and nothing started.
    EXPECT_EQ(Run("INIT\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-213});
    EXPECT_TRUE(Calls("Channel").empty());
    // ON while on restarts every channel, then -213.
    EXPECT_EQ(Run("INIT:CONT 1\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-213});
    EXPECT_EQ(Calls("Channel"), (std::vector<std::string>{"Channel1/Sweep.Start", "Channel2/Sweep.Start",
                                                           "Channel3/Sweep.Start", "Channel4/Sweep.Start"}));
    EXPECT_EQ(Run("INIT:CONT OFF\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Calls("Channel").size(), 4u);
    EXPECT_EQ(Run("INIT:CONT?\n"), "off\n");
}

TEST_F(Runs, ContinuousWithAnExternalSourceLeavesAndRestoresTheTriggerMode)
{
    ASSERT_EQ(Run("TRIG:SOUR EXT\n"), "");
    Skip();
    EXPECT_EQ(Run("INIT:CONT ON\n"), "");
    // Going continuous writes the same pair of zeros as TRIG:SOUR IMM does after an external
    // source.
    EXPECT_EQ(Calls("SyncIn.Value"), (std::vector<std::string>{"SyncIn.Value(0)=0.000000",
                                                                "SyncIn.Value(0)=0.000000"}));
    EXPECT_EQ(Run("INIT:CONT OFF\n"), "");
    // The way back also begins with a 0 and then writes 3, the value that trigger mode 0 stands
    // for in the first test.
    EXPECT_EQ(Calls("SyncIn.Value"), (std::vector<std::string>{"SyncIn.Value(0)=0.000000",
                                                                "SyncIn.Value(0)=3.000000"}));
    EXPECT_TRUE(Errors().empty());
}

// *OPC? blocks until the sweeps are done, so it runs on a thread of its own while the test fires
// the traces. A test that calls StartOpc must also call JoinOpc, since destroying a joinable
// std::thread ends the process.
class SingleSweep : public Runs {
protected:
    void SetUp() override
    {
        Runs::SetUp();
        // The 200 ms pause and the 500 ms limit in the tests below must stay well under this
        // value, or an expired wait could pass for a proper answer.
        m_pDevice->m_nOpcBoundMs = 2000;
    }
    // *OPC? from another thread; the answer, once it came.
    void StartOpc()
    {
        // The answer is stored before the flag is set. m_answer is a plain string, so the test may
        // read it only after the join, whereas m_done can be polled at any time.
        m_opc = std::thread([this] { m_answer = Run("*OPC?\n"); m_done = true; });
    }
    std::string JoinOpc()
    {
        m_opc.join();
        return m_answer;
    }
    std::thread m_opc;
    std::string m_answer;
    std::atomic<bool> m_done{false};
};

TEST_F(SingleSweep, OpcAnswersAfterEveryMeasuringTraceSwept)
{
    Ptr<fake::Diagram> d1 = k4t.AddDiagram({"Кнл1"});
    Ptr<fake::Diagram> d2 = k4t.AddDiagram({"Кнл2"});
    // The last argument is the trace type: 1 makes a memory trace, 0 a measuring one.
    Ptr<fake::Trace> memory = MakeObject<fake::Trace>("Кнл1", " R ", "Mem1", 1);
    d1->traces.push_back(memory);
    EXPECT_EQ(Run("INIT\n"), "");
    EXPECT_TRUE(Errors().empty());
    // Of three traces on four channels, only the two measuring ones are waited for, and each of
    // them has one event sink.
    EXPECT_EQ(m_pDevice->m_nPendingSweeps.load(), 2);
    EXPECT_EQ(m_pDevice->m_sinkEvents.size(), 2u);
    // Every channel is stopped before the first one is started, which gives eight calls in two
    // rounds of four.
    EXPECT_EQ(Calls("Channel"), (std::vector<std::string>{
                                    "Channel1/Sweep.Stop", "Channel2/Sweep.Stop", "Channel3/Sweep.Stop",
                                    "Channel4/Sweep.Stop", "Channel1/Sweep.Sweeps(1)", "Channel2/Sweep.Sweeps(1)",
                                    "Channel3/Sweep.Sweeps(1)", "Channel4/Sweep.Sweeps(1)"}));
    StartOpc();
    memory->Fire(); // a memory trace does not count
    d1->traces[0]->Fire();
    // One of the two sweeps is still outstanding. The pause gives a wrong early answer time to
    // show up in m_done.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(m_done.load());
    d2->traces[0]->Fire();
    EXPECT_EQ(JoinOpc(), "+1\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SingleSweep, OpcAnswersAtOnceWithoutAMeasuringTrace)
{
    Ptr<fake::Diagram> d1 = k4t.AddDiagram({});
    d1->traces.push_back(MakeObject<fake::Trace>("Кнл1", " R ", "Mem1", 1));
    // Clears any signal left from earlier, so the quick *OPC? answer can only come from what
    // INIT:IMM does when it finds nothing to wait for.
    m_pDevice->m_hOpcEvent.Reset();
    EXPECT_EQ(Run("INIT:IMM\n"), "");
    EXPECT_EQ(m_pDevice->m_nPendingSweeps.load(), 0);
    // Four stops and four sweep starts: the channels run even though no trace is waited for.
    EXPECT_EQ(Calls("Channel").size(), 8u);
    const auto start = Clock::now();
    EXPECT_EQ(Run("*OPC?\n"), "+1\n");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(SingleSweep, AFailingSweepStartEndsTheLoop)
{
    k4t.wizards["Channel3/Sweep"]->sweepsResult = Platform::S_FALSE;
    EXPECT_EQ(Run("INIT\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    // Kept in a variable because a second Calls() would start after these entries and return
    // nothing.
    const auto calls = Calls("Channel");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel4/Sweep.Sweeps(1)"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel3/Sweep.Sweeps(1)"), 1);
}

} // namespace
