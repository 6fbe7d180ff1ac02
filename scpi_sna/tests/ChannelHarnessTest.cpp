// The channel settings against the fake scheme: frequency, sweep and list; source power and
// reference; correction and guided calibration; averaging, offset, pulse and noise compensation.
// Each case checks the node writes (index, value, Validate), the answers and the cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <sstream>
#include <thread>

#include "BridgeFixture.h"
#include "ScpiSna/Handlers.h"

namespace {

using namespace ScpiSna;
using Platform::MakeObject;
using Platform::Ptr;
using Strings = std::vector<std::string>;
using Codes = std::vector<int>;

// Fixture for the channel commands: a bound device with one trace for each of the four channels.
// The traces are needed because a command whose channel has no trace answers -114. The helpers
// compare the node calls logged since the last look with the expected puts, and read or preset the
// cache in m_state.
class Channels : public fake::Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        ASSERT_EQ(Bind(), 0);
        fake::Diagram& d = *k4t.AddDiagram({"Кнл1", "Кнл2", "Кнл3", "Кнл4"});
        for (std::size_t i = 0; i < d.traces.size(); ++i)
            d.traces[i]->name = "Tr" + std::to_string(i + 1);
        // Binding logs many calls of its own. Moving the mark past them lets a test's first
        // Calls() see only what its commands caused.
        Skip();
    }
    // The calls since the last look that start with `prefix`.
    Strings Calls(const std::string& prefix)
    {
        Strings out;
        // rfind with position 0 matches at the start of the text alone, so it works as a "starts
        // with" test.
        for (std::size_t i = m_mark; i < k4t.log.calls.size(); ++i)
            if (k4t.log.calls[i].rfind(prefix, 0) == 0)
                out.push_back(k4t.log.calls[i]);
        // The mark moves past the calls that did not match as well. A second Calls() with another
        // prefix will not find them, so a test that needs both must ask with a common prefix.
        m_mark = k4t.log.calls.size();
        return out;
    }
    void Skip() { m_mark = k4t.log.calls.size(); }
    // A put as the fakes log it.
    static std::string Put(const std::string& node, int index, double value)
    {
        // std::to_string writes six decimals, so a put of 1e9 reads "1000000000.000000".
        // Differences below 0.000001 are lost in this text, and tests of such small values compare
        // the fake's values instead.
        return node + ".Value(" + std::to_string(index) + ")=" + std::to_string(value);
    }
    static std::string Validate(const std::string& node) { return node + ".Validate"; }
    // at() throws on a misspelt path, where operator[] would quietly add an empty entry.
    fake::Freq& Freq(const std::string& path) { return *k4t.freqs.at(path); }
    fake::Value& Value(const std::string& path) { return *k4t.values.at(path); }
    fake::MatrixKeeper& Keeper(const std::string& path) { return *k4t.keepers.at(path); }
    // This is a reference into the live cache: assigning through it presets the state the next
    // command starts from. Channels count from 0.
    SStimulusState& Stimulus(int channel) { return m_pDevice->m_state.m_stimulus[std::size_t(channel)]; }
    // Channel `index` (0..3) bound as a power channel.
    void MakePowerChannel(int index)
    {
        // The type alone changes nothing in the device. Only binding again swaps the frequency
        // nodes for the power nodes, and Skip() then hides the calls this caused.
        Value("Channel" + std::to_string(index + 1) + "/ChannelType").values[0] = 1;
        ASSERT_EQ(m_pDevice->BindChannel(index), Platform::S_OK);
        Skip();
    }
    // Every cached field, for comparing the cache before and after a command.
    std::string StateText()
    {
        const SDeviceState& s = m_pDevice->m_state;
        // The stream keeps its default of six significant digits, so a change further down in a
        // number does not show in the comparison.
        std::ostringstream out;
        for (const SStimulusState& c : s.m_stimulus)
            out << c.m_nSweepType << ' ' << c.m_dFreqStart << ' ' << c.m_dFreqStop << ' '
                << c.m_dFreqCW << ' ' << c.m_dPowStart << ' ' << c.m_dPowStop << ' '
                << c.m_dPowLevel << ' ' << c.m_nPoints << '|';
        out << s.m_bContinuous << s.m_nTimeUnit << s.m_nTrigSource << s.m_nTrigMode
            << s.m_nAuxInterval << s.m_bAuxOutput << s.m_bFormAscii << s.m_bOffsetState
            << s.m_nFormLength << ' ' << s.m_dPulseWidth << ' ' << s.m_dPulsePeriod << ' '
            << s.m_nGuidedStep << ' ' << s.m_nGuidedState;
        return out.str();
    }
    static std::string Block(const std::vector<double>& values)
    {
        // The header has the form "#2" plus a length of two digits, so it is valid for 10 to 99
        // bytes, that is 2 to 12 doubles. Two values give "#216" and 16 bytes in the machine's own
        // byte order.
        const std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * 8);
        return "#2" + std::to_string(bytes.size()) + bytes;
    }
    // Index of the first logged call that no look has covered yet.
    std::size_t m_mark = 0;
};

// Log names of channel 1's two bars. Both bars use index 0 for start, 1 for stop, 2 for the fixed
// value and 4 for the points.
const std::string kFreq1 = "Channel1/FrequencyRange";
const std::string kPower1 = "Channel1/PowerRange";

// ---------------------------------------------------------------- frequency, sweep and list

TEST_F(Channels, FrequencyLimitsAndTheirAnswers)
{
    struct Case {
        const char* message;
        const char* answer;
        Codes errors;
    };
    // The limits behind these cases are 1e7 to 4e10 Hz and 1 to 100001 points. The largest span is
    // their difference, 39990000000. 9 MHZ is scaled to 9e6 before the check and falls just below
    // the range.
    const Case cases[] = {
        {"SENS:FREQ:STAR 5e6\n", "", {-222}},
        {"SENS:FREQ:STOP 4.0001e10\n", "", {-222}},
        {"SENS:FREQ 9 MHZ\n", "", {-222}},
        {"SENS:FREQ:CENT 41 GHZ\n", "", {-222}},
        {"SENS:FREQ:SPAN 4e10\n", "", {-222}},
        {"SENS:FREQ:SPAN -1\n", "", {-222}},
        {"SENS:SWE:POIN 100002\n", "", {-222}},
        {"SENS:SWE:POIN 0.5\n", "", {-222}},
        {"SENS:FREQ:STAR? MAX\n", "40000000000\n", {}},
        {"SENS:FREQ:STOP? MIN\n", "10000000\n", {}},
        {"SENS:FREQ:CENT? DEF\n", "40000000000\n", {}},
        {"SENS:FREQ? MIN\n", "10000000\n", {}},
        {"SENS:FREQ:SPAN? MIN\n", "0\n", {}},
        {"SENS:FREQ:SPAN? MAX\n", "39990000000\n", {}},
    };
    // The snapshot covers refusals and limit queries alike: neither may change the cache.
    const std::string before = StateText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), c.answer);
        EXPECT_EQ(Errors(), c.errors);
        // The limit is checked before the put, so a refused value does not reach the node at all.
        EXPECT_TRUE(Calls(kFreq1 + ".Value(").empty());
    }
    EXPECT_EQ(StateText(), before);
    // The questionable register keeps its value while the status record suppresses the bits.
    EXPECT_EQ(m_pDevice->m_status.m_wQuestionable, 0);
    // With suppression lifted, the same refusal also raises 0x20, the bit for frequency values.
    // The queued error is the same either way.
    m_pDevice->m_status.m_bSuppress = 0;
    EXPECT_EQ(Run("SENS:FREQ:STAR 5e6\n"), "");
    EXPECT_EQ(m_pDevice->m_status.m_wQuestionable, 0x20);
    EXPECT_EQ(Errors(), Codes{-222});
}

TEST_F(Channels, LimitsAreInclusive)
{
    for (const char* message : {"SENS:FREQ:STAR 1e7\n", "SENS:FREQ:STOP 4e10\n",
                                "SENS:SWE:POIN 100001\n", "SENS:SWE:POIN 1\n",
                                "SENS:FREQ:STAR MIN\n", "SENS:FREQ:STOP MAX\n"}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(Run(message), "");
        EXPECT_TRUE(Errors().empty());
    }
    // The cache must hold the limit values themselves, so MIN and MAX are resolved to numbers
    // before they are stored. The last of the two point commands leaves 1.
    EXPECT_EQ(Stimulus(0).m_dFreqStart, 1e7);
    EXPECT_EQ(Stimulus(0).m_dFreqStop, 4e10);
    EXPECT_EQ(Stimulus(0).m_nPoints, 1);
}

TEST_F(Channels, StartStopAndCwFollowTheSweepType)
{
    struct Case {
        int sweepType;
        const char* message;
        Strings written;
    };
    // Start and stop are written in sweep type 0 and the CW frequency in the other two types. A
    // value the present type does not use succeeds without a node call.
    const Case cases[] = {
        {0, "SENS:FREQ:STAR 1e9\n", {Put(kFreq1, 0, 1e9), Validate(kFreq1)}},
        {0, "SENS:FREQ:STOP 2 GHZ\n", {Put(kFreq1, 1, 2e9), Validate(kFreq1)}},
        {0, "SENS:FREQ:CW 3e9\n", {}},
        {1, "SENS:FREQ:STAR 1e9\n", {}},
        {2, "SENS:FREQ:STOP 2e9\n", {}},
        {1, "SENS:FREQ:FIX 3e9\n", {Put(kFreq1, 2, 3e9), Validate(kFreq1)}},
        {2, "SENS:FREQ 3e9\n", {Put(kFreq1, 2, 3e9), Validate(kFreq1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh record keeps the values of one case from leaking into the next. The sweep type
        // has to be set after it, since the record starts at type 0.
        Stimulus(0) = SStimulusState();
        Stimulus(0).m_nSweepType = c.sweepType;
        EXPECT_EQ(Run(c.message), "");
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(Calls(kFreq1 + "."), c.written);
    }
    EXPECT_EQ(Stimulus(0).m_dFreqCW, 3e9);
    // The queries read the node in LINear (start, stop) or outside it (CW), else the cache.
    Freq(kFreq1).values = {{0, 1.5e9}, {1, 2.5e9}, {2, 4.5e9}};
    Stimulus(0) = SStimulusState();
    // In type 0 the first four answers come from the node: centre (1.5e9 + 2.5e9) / 2 = 2e9 and
    // span 1e9. CW comes from the cache, whose default 10005000000 is the middle of 1e7 and 2e10.
    EXPECT_EQ(Run("SENS:FREQ:STAR?;STOP?;CENT?;SPAN?;:SENS:FREQ?\n"),
              "1500000000;2500000000;2000000000;1000000000;10005000000\n");
    Stimulus(0).m_nSweepType = 1;
    // In type 1 the sources change places: start, stop, centre and span follow the cached
    // defaults, while CW is the node's 4.5e9.
    EXPECT_EQ(Run("SENS:FREQ:STAR?;STOP?;CENT?;SPAN?;:SENS:FREQ?\n"),
              "10000000;20000000000;10005000000;19990000000;4500000000\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Channels, CentreAndSpanKeepTheRangeInsideTheLimits)
{
    struct Case {
        double start, stop;
        const char* message;
        double newStart, newStop;
    };
    // The two commands meet a limit differently. A centre is kept and the span shrinks: 3.9e10 is
    // 1e9 below the top, so the range becomes 3.8e10 to 4e10. A span is kept and the range moves:
    // 1e9 around 1e8 would start below 1e7, so it becomes 1e7 to 1.01e9.
    const Case cases[] = {
        {1e7, 2e10, "SENS:FREQ:CENT 3.9e10\n", 3.8e10, 4e10},
        {1e7, 2e10, "SENS:FREQ:CENT 1e8\n", 1e7, 1.9e8},
        {1e9, 3e9, "SENS:FREQ:CENT 5e9\n", 4e9, 6e9},
        {5e7, 1.5e8, "SENS:FREQ:SPAN 1e9\n", 1e7, 1.01e9},
        {3.9e10, 4e10, "SENS:FREQ:SPAN 2e9\n", 3.8e10, 4e10},
        {1e9, 3e9, "SENS:FREQ:SPAN 1e9\n", 1.5e9, 2.5e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Only the cache is preset, not the node, so the new range must be worked out from the
        // cached start and stop.
        Stimulus(0).m_dFreqStart = c.start;
        Stimulus(0).m_dFreqStop = c.stop;
        EXPECT_EQ(Run(c.message), "");
        EXPECT_TRUE(Errors().empty());
        // Both ends are put before the single Validate, so the node judges the finished range and
        // not a half-changed one.
        EXPECT_EQ(Calls(kFreq1 + "."),
                  (Strings{Put(kFreq1, 0, c.newStart), Put(kFreq1, 1, c.newStop), Validate(kFreq1)}));
        // The ends are results of floating-point arithmetic, so they are compared with a small
        // tolerance.
        EXPECT_DOUBLE_EQ(Stimulus(0).m_dFreqStart, c.newStart);
        EXPECT_DOUBLE_EQ(Stimulus(0).m_dFreqStop, c.newStop);
    }
    // Outside LINear the command succeeds and changes nothing.
    Stimulus(0).m_nSweepType = 1;
    const std::string before = StateText();
    EXPECT_EQ(Run("SENS:FREQ:CENT 1e9;SPAN 1e6\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Calls(kFreq1).empty());
    // Start and stop are cached outside a linear sweep, but centre and span are dropped altogether
    // there, so the whole state must be equal.
    EXPECT_EQ(StateText(), before);
}

TEST_F(Channels, ModeSwitchesTheListAndAListTheNodeRefusesIsNotAllowed)
{
    EXPECT_EQ(Run("SENS:FREQ:MODE CW\n"), "");
    // Index 5 of the bar is the list switch. CW sets it to 1, just as LIST does, which is why the
    // query answers LIST.
    EXPECT_EQ(Calls(kFreq1 + "."), (Strings{Put(kFreq1, 5, 1), Validate(kFreq1)}));
    EXPECT_EQ(Run("SENS:FREQ:MODE?\n"), "LIST\n");
    EXPECT_EQ(Run("SENS:FREQ:MODE SWE;MODE?\n"), "SWEep\n");
    EXPECT_EQ(Calls(kFreq1 + "."), (Strings{Put(kFreq1, 5, 0), Validate(kFreq1)}));
    // The list switch is separate from the sweep type: changing the mode leaves the cached type at
    // 0.
    EXPECT_EQ(Stimulus(0).m_nSweepType, 0);
    EXPECT_TRUE(Errors().empty());
    // The fake now keeps index 5 as it is whatever is put. The command notices that the list did
    // not become active and answers -108, although the put itself succeeded.
    Freq(kFreq1).kept = {5};
    EXPECT_EQ(Run("SENS:FREQ:MODE LIST\n"), "");
    EXPECT_EQ(Errors(), Codes{-108});
    EXPECT_EQ(Run("SENS:FREQ:MODE FIX\n"), "");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Channels, ListFrequenciesFromNumbersAndBlocks)
{
    // Units are applied number by number, so one list may mix plain hertz, GHZ and MHZ.
    EXPECT_EQ(Run("SENS:LIST:FREQ 1e9,2 GHZ,3000 MHZ\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Keeper("Channel1/FrequencyList").column1, (std::vector<double>{1e9, 2e9, 3e9}));
    EXPECT_EQ(Run("SENS:LIST:FREQ:POIN?\n"), "3\n");
    // REAL,64 blocks: the values, not the block's length.
    const std::vector<double> grid{1.5e9, 2.5e9};
    // The block carries 16 bytes. The count of 2 below shows that they were read as doubles and
    // not counted as bytes.
    EXPECT_EQ(Run("SENS2:LIST:FREQ " + Block(grid) + "\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Keeper("Channel2/FrequencyList").column1, grid);
    EXPECT_EQ(Run("SENS2:LIST:FREQ:POIN?\n"), "2\n");
    // REAL,32: four bytes a value.
    EXPECT_EQ(Run("FORM REAL,32\n"), "");
    // Both numbers are exact in single precision, so they can be compared with doubles after
    // widening without a tolerance.
    const float floats[2] = {4e9f, 5e9f};
    EXPECT_EQ(Run("SENS:LIST:FREQ #18" + std::string(reinterpret_cast<const char*>(floats), 8) + "\n"), "");
    EXPECT_EQ(Keeper("Channel1/FrequencyList").column1, (std::vector<double>{4e9, 5e9}));
    // ASCii refuses a block; nothing is written.
    EXPECT_EQ(Run("FORM ASC\n"), "");
    // The write counter tells an untouched list from one that was written again with the same
    // values.
    const int writes = Keeper("Channel1/FrequencyList").writes;
    EXPECT_EQ(Run("SENS:LIST:FREQ " + Block(grid) + "\n"), "");
    EXPECT_EQ(Errors(), Codes{-168});
    EXPECT_EQ(Keeper("Channel1/FrequencyList").writes, writes);
    // A power channel's list node.
    MakePowerChannel(2);
    // On a power channel the same header fills the power list and takes plain numbers as levels.
    // The frequency list has to stay empty.
    EXPECT_EQ(Run("SENS3:LIST:FREQ -10,-5\n"), "");
    EXPECT_EQ(Keeper("Channel3/PowerList").column1, (std::vector<double>{-10, -5}));
    EXPECT_TRUE(Keeper("Channel3/FrequencyList").column1.empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Channels, PointsGoToTheBarOfTheSweepType)
{
    // The fraction is cut off, not rounded: 201.7 is put and cached as 201.
    EXPECT_EQ(Run("SENS:SWE:POIN 201.7\n"), "");
    EXPECT_EQ(Calls("Channel1/"), (Strings{Put(kFreq1, 4, 201), Validate(kFreq1)}));
    EXPECT_EQ(Stimulus(0).m_nPoints, 201);
    // Type 2 sends the points to the power bar, and the same cached field takes them.
    Stimulus(0).m_nSweepType = 2;
    EXPECT_EQ(Run("SENS:SWE:POIN 21\n"), "");
    EXPECT_EQ(Calls("Channel1/"), (Strings{Put(kPower1, 4, 21), Validate(kPower1)}));
    EXPECT_EQ(Stimulus(0).m_nPoints, 21);
    // The query reads the frequency bar in every sweep type; its keywords mean nothing.
    Freq(kFreq1).values[4] = 301;
    EXPECT_EQ(Run("SENS:SWE:POIN?;POIN? MAX\n"), "301;301\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Channels, SweepTypeRebindsTheChannelAndSendsTheInactiveValues)
{
    const std::string type = "Channel1/ChannelType";
    // These cached values are the ones that must reach the nodes when the type changes: 5e9 as the
    // fixed frequency of the power sweep, -7 as the level on the way back and 21 as the points
    // both times.
    Stimulus(0).m_dFreqCW = 5e9;
    Stimulus(0).m_dPowLevel = -7;
    Stimulus(0).m_nPoints = 21;
    EXPECT_EQ(Run("SENS:SWE:TYPE POW\n"), "");
    EXPECT_TRUE(Errors().empty());
    // The type, the channel bound again (its power names), then the values the type makes active.
    const Strings calls = Calls("Channel1");
    // Seven covers the three calls compared at the start and the four at the end. The guard keeps
    // the iterator arithmetic below inside the vector.
    ASSERT_GE(calls.size(), 7u);
    // The order matters: the type must be accepted before the channel is bound again, since
    // binding reads it back from the same node.
    EXPECT_EQ(Strings(calls.begin(), calls.begin() + 3),
              (Strings{Put(type, 0, 1), Validate(type), "Channel1.Plugin(ChannelType)"}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Channel1/Channel.Plugin(EditAvrgDyn)"), calls.end());
    // The bars are written last, after the rebinding. A power sweep needs one fixed frequency at
    // index 2 of the frequency bar and its points in the power bar.
    EXPECT_EQ(Strings(calls.end() - 4, calls.end()),
              (Strings{Put(kFreq1, 2, 5e9), Validate(kFreq1), Put(kPower1, 4, 21), Validate(kPower1)}));
    EXPECT_EQ(m_pDevice->m_channels[0].m_pList.get(), k4t.keepers["Channel1/PowerList"].get());
    EXPECT_EQ(Stimulus(0).m_nSweepType, 2);
    EXPECT_EQ(Run("SENS:SWE:TYPE?\n"), "POWer\n");

    EXPECT_EQ(Run("SENS:SWE:TYPE LIN\n"), "");
    EXPECT_TRUE(Errors().empty());
    // The slash leaves out the lookups logged as "Channel1.", so two calls for the type and four
    // for the bars are the least to expect.
    const Strings back = Calls("Channel1/");
    ASSERT_GE(back.size(), 6u);
    EXPECT_EQ(Strings(back.begin(), back.begin() + 2), (Strings{Put(type, 0, 0), Validate(type)}));
    // Going back mirrors the first change: the level goes to index 2 of the power bar and the
    // points go to the frequency bar.
    EXPECT_EQ(Strings(back.end() - 4, back.end()),
              (Strings{Put(kPower1, 2, -7), Validate(kPower1), Put(kFreq1, 4, 21), Validate(kFreq1)}));
    EXPECT_EQ(m_pDevice->m_channels[0].m_pList.get(), k4t.keepers["Channel1/FrequencyList"].get());

    // CW: a frequency channel, the type kept as CW, the command not allowed.
    EXPECT_EQ(Run("SENS:SWE:TYPE CW\n"), "");
    EXPECT_EQ(Errors(), Codes{-108});
    // Unlike a refusal by the node, this error leaves the new type in the cache. The query still
    // answers LINear, since it does not report type 1 as CW.
    EXPECT_EQ(Stimulus(0).m_nSweepType, 1);
    EXPECT_EQ(Run("SENS:SWE:TYPE?\n"), "LINear\n");
    EXPECT_TRUE(Calls(kFreq1).empty());
}

TEST_F(Channels, SweepTypeTheChannelTypeRefusesKeepsTheType)
{
    Value("Channel2/ChannelType").validateResult = 1460;
    EXPECT_EQ(Run("SENS2:SWE:TYPE POW\n"), "");
    // The node's own answer is queued unchanged, and the cached sweep type stays at 0.
    EXPECT_EQ(Errors(), Codes{1460});
    EXPECT_EQ(Stimulus(1).m_nSweepType, 0);
    // Not bound again; the record takes the type all the same.
    EXPECT_TRUE(Calls("Channel2.Plugin").empty());
    EXPECT_EQ(m_pDevice->m_channels[1].m_bPowerSweep, 1);
    // The put now fails before Validate is asked, so the error is the mapped -224 although
    // Validate would still answer 1460.
    Value("Channel2/ChannelType").putResult = Platform::E_INVALIDARG;
    EXPECT_EQ(Run("SENS2:SWE:TYPE LIN\n"), "");
    EXPECT_EQ(Errors(), Codes{-224});
    EXPECT_EQ(m_pDevice->m_channels[1].m_bPowerSweep, 0);
    EXPECT_EQ(Stimulus(1).m_nSweepType, 0);
}

TEST_F(Channels, TriggerModeWithAndWithoutTheExternalSource)
{
    // With the trigger source at 0 the mode is merely cached. The synchronisation node is written
    // once the source is external, as set below.
    EXPECT_EQ(Run("SENS:SWE:TRIG:MODE NPOI\n"), "");
    EXPECT_TRUE(Calls("SyncIn").empty());
    EXPECT_EQ(Run("SENS:SWE:TRIG:MODE?\n"), "NPOInt\n");
    m_pDevice->m_state.m_nTrigSource = 1;
    struct Case {
        const char* keyword;
        double written;
        int stored;
    };
    // The node knows three modes and the command five. SWEep, CHANnel and TRACe all write 1 but
    // are stored as 1, 2 and 3, so the cache keeps a difference the node cannot.
    for (const Case c : {Case{"POIN", 3, 0}, Case{"SWE", 1, 1}, Case{"CHAN", 1, 2},
                         Case{"TRAC", 1, 3}, Case{"NPOI", 2, 4}}) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(Run(std::string("SENS:SWE:TRIG:MODE ") + c.keyword + "\n"), "");
        EXPECT_EQ(Calls("SyncIn"), (Strings{Put("SyncIn", 0, c.written), Validate("SyncIn")}));
        EXPECT_EQ(m_pDevice->m_state.m_nTrigMode, c.stored);
    }
    // The query reads the node's mode; another value answers the stored one.
    for (const auto& [input, answer] : std::vector<std::pair<double, std::string>>{
             {1, "SWEep\n"}, {2, "NPOInt\n"}, {3, "POINt\n"}, {0, "NPOInt\n"}, {7, "NPOInt\n"}}) {
        Value("SyncIn").values[0] = input;
        EXPECT_EQ(Run("SENS:SWE:TRIG:MODE?\n"), answer) << input;
    }
    Value("SyncIn").validateResult = 1460;
    EXPECT_EQ(Run("SENS:SWE:TRIG:MODE POIN\n"), "");
    EXPECT_EQ(Errors(), Codes{1460});
    // The refused POINt would have been stored as 0. The cached mode is still 4.
    EXPECT_EQ(m_pDevice->m_state.m_nTrigMode, 4);
}

TEST_F(Channels, PulseModeNeedsItsNode)
{
    EXPECT_EQ(Run("SENS:SWE:PULS STD\n"), "");
    EXPECT_EQ(Run("SENS:SWE:PULS:MODE?\n"), "\n");
    // Opening does not bind this node, so both the command and its query fail with -310 until an
    // object is assigned below.
    EXPECT_EQ(Errors(), (Codes{-310, -310}));
    Ptr<fake::Value> pulse = MakeObject<fake::Value>("Pulse", &k4t.log);
    // The command works as soon as the member is filled, without binding again. PROFile is written
    // as 2 at index 0.
    m_pDevice->m_pPulse = pulse;
    EXPECT_EQ(Run("SENS:SWE:PULS PROF;PULS?\n"), "PROFile\n");
    EXPECT_EQ(Calls("Pulse"), (Strings{Put("Pulse", 0, 2), Validate("Pulse")}));
    EXPECT_TRUE(Errors().empty());
}

// The stimulus is kept per channel: a power sweep on channel 2 leaves channel 1's frequency
// commands writing channel 1's bar, and FMEM takes its CALCulate channel's grid.
TEST_F(Channels, EachChannelKeepsItsOwnSweepTypeAndStimulus)
{
    EXPECT_EQ(Run("SENS2:SWE:TYPE POW\n"), "");
    // Changing the type bound channel 2 again, and those calls would spoil the comparisons that
    // follow.
    Skip();
    EXPECT_EQ(Run("SENS1:FREQ:STAR 2e9\n"), "");
    EXPECT_EQ(Calls(kFreq1 + "."), (Strings{Put(kFreq1, 0, 2e9), Validate(kFreq1)}));
    EXPECT_EQ(Run("SENS2:FREQ:STAR 3e9;STOP 4e9\n"), "");
    // Channel 2 sweeps power, so its start and stop stay in the cache, and the query below reads
    // 3e9 back from there.
    EXPECT_TRUE(Calls("Channel2/FrequencyRange.").empty());
    EXPECT_EQ(Run("SENS1:FREQ:STAR?;:SENS2:FREQ:STAR?\n"), "2000000000;3000000000\n");
    EXPECT_EQ(Stimulus(0).m_dFreqStart, 2e9);
    EXPECT_EQ(Stimulus(0).m_nSweepType, 0);
    EXPECT_EQ(Stimulus(1).m_nSweepType, 2);
    // SOUR2 levels are cached, SOUR1 levels written.
    EXPECT_EQ(Run("SOUR2:POW -5;:SOUR1:POW -6\n"), "");
    // The prefix has no channel number. Finding just channel 1's put therefore also proves that
    // channel 2's node was left alone.
    EXPECT_EQ(Calls("Channel"), (Strings{Put(kPower1, 2, -6), Validate(kPower1)}));
    EXPECT_EQ(Stimulus(1).m_dPowLevel, -5);
    EXPECT_TRUE(Errors().empty());

    EXPECT_EQ(Run("FORM ASC\n"), "");
    EXPECT_EQ(Run("CALC2:DATA FMEM,1,2,3\n"), "");
    EXPECT_TRUE(Errors().empty());
    const Ptr<fake::Trace> memory = k4t.diagrams->diagrams[0]->traces.back();
    // The three values get a grid of three points over the stimulus of the CALCulate suffix's
    // channel: 3e9, 3.5e9 and 4e9 for channel 2.
    EXPECT_EQ(memory->stimulus, StimulusGrid(3e9, 4e9, 3));
    EXPECT_EQ(Run("CALC:DATA FMEM,1,2,3\n"), "");
    // The same memory trace is filled again, now with channel 1's grid. Its start was set to 2e9
    // above, and its stop is still the default 2e10.
    EXPECT_EQ(memory->stimulus, StimulusGrid(2e9, 2e10, 3));
}

// ---------------------------------------------------------------- source power and reference

TEST_F(Channels, PowerLimitsLevelsAndTheirAnswers)
{
    // Levels run from -60 to 25, which makes 85 the largest span. The three refused values each
    // lie just 1 outside.
    EXPECT_EQ(Run("SOUR:POW -61\n"), "");
    EXPECT_EQ(Errors(), Codes{-222});
    EXPECT_EQ(m_pDevice->m_status.m_wQuestionable, 0);
    m_pDevice->m_status.m_bSuppress = 0;
    EXPECT_EQ(Run("SOUR:POW:STAR 26\n"), "");
    EXPECT_EQ(Run("SOUR:POW:SPAN 86\n"), "");
    EXPECT_EQ(Errors(), (Codes{-222, -222}));
    // Power values raise 0x08, where frequency values raise 0x20. Two refusals leave the one bit
    // set.
    EXPECT_EQ(m_pDevice->m_status.m_wQuestionable, 0x08);
    EXPECT_TRUE(Calls("Channel1/").empty());
    EXPECT_EQ(Run("SOUR:POW? MIN;:SOUR:POW:STOP? MAX;:SOUR:POW:SPAN? MAX\n"), "-60;25;85\n");

    // A level is written outside a power sweep; start and stop only during one.
    EXPECT_EQ(Run("SOUR:POW:LEV:IMM:AMPL -10 DBM\n"), "");
    // The full header with LEVel, IMMediate and AMPLitude means the same as the short one: the
    // level goes to index 2 of the power bar.
    EXPECT_EQ(Calls("Channel1/"), (Strings{Put(kPower1, 2, -10), Validate(kPower1)}));
    EXPECT_EQ(Run("SOUR:POW:STAR -30\n"), "");
    EXPECT_TRUE(Calls("Channel1/").empty());
    EXPECT_EQ(Run("SOUR:POW:STAR?\n"), "-30\n");
    Stimulus(0).m_nSweepType = 2;
    EXPECT_EQ(Run("SOUR:POW -3;:SOUR:POW:STOP 5\n"), "");
    // In a power sweep the roles change places: the level is just cached, and stop now reaches the
    // node.
    EXPECT_EQ(Calls("Channel1/"), (Strings{Put(kPower1, 1, 5), Validate(kPower1)}));
    EXPECT_EQ(Stimulus(0).m_dPowLevel, -3);
    EXPECT_EQ(Run("SOUR:POW?;:SOUR:POW:STOP?\n"), "-3;5\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Channels, PowerCentreAndSpanInAPowerSweep)
{
    struct Case {
        double start, stop;
        const char* message;
        double newStart, newStop;
    };
    // The rules are those of the frequency range. A centre of 20 is 5 below the top, so the range
    // shrinks to 15 to 25. A span of 40 around 15 would reach 35, so it moves down to -15 to 25.
    const Case cases[] = {
        {-20, 0, "SOUR:POW:CENT 20\n", 15, 25},
        {-20, 0, "SOUR:POW:CENT -55\n", -60, -50},
        {-20, 0, "SOUR:POW:CENT 0\n", -10, 10},
        {-20, 0, "SOUR:POW:SPAN 85\n", -60, 25},
        {10, 20, "SOUR:POW:SPAN 40\n", -15, 25},
        {-50, -40, "SOUR:POW:SPAN 30\n", -60, -30},
    };
    // The same cases run with and without a power sweep, because the cached result must be the
    // same while the node calls differ.
    for (int sweepType : {2, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.message) + std::to_string(sweepType));
            Stimulus(0).m_nSweepType = sweepType;
            Stimulus(0).m_dPowStart = c.start;
            Stimulus(0).m_dPowStop = c.stop;
            EXPECT_EQ(Run(c.message), "");
            EXPECT_TRUE(Errors().empty());
            // Written during a power sweep only, cached in every sweep type.
            const Strings written = sweepType == 2 ? Strings{Put(kPower1, 0, c.newStart),
                                                             Put(kPower1, 1, c.newStop),
                                                             Validate(kPower1)}
                                                   : Strings();
            EXPECT_EQ(Calls("Channel1/"), written);
            // Here the command differs from the frequency centre and span, which are dropped when
            // their sweep type is not active.
            EXPECT_EQ(Stimulus(0).m_dPowStart, c.newStart);
            EXPECT_EQ(Stimulus(0).m_dPowStop, c.newStop);
        }
    }
    // The queries: from the bar during a power sweep, else from the cache.
    Freq(kPower1).values = {{0, -40}, {1, -20}};
    // The sweep type is 0 again and the cache holds -60 to -30 from the last case, hence -45 and
    // 30 in spite of the node's values.
    EXPECT_EQ(Run("SOUR:POW:CENT?;SPAN?\n"), "-45;30\n");
    Stimulus(0).m_nSweepType = 2;
    EXPECT_EQ(Run("SOUR:POW:CENT?;SPAN?\n"), "-30;20\n");
}

TEST_F(Channels, AttenuatorsByOutput)
{
    struct Case {
        const char* message;
        Strings written;
        Codes errors;
    };
    // The suffix of POWer picks the output: none or 1 writes index 8, 2 writes index 9, and 3 is
    // refused with -222. The value is cut to an integer before the check, so 70.5 passes as 70
    // while 71 is refused.
    const Case cases[] = {
        {"SOUR:POW:ATT 10\n", {Put(kPower1, 8, 10), Validate(kPower1)}, {}},
        {"SOUR:POW1:ATT 20\n", {Put(kPower1, 8, 20), Validate(kPower1)}, {}},
        {"SOUR:POW2:ATT 10\n", {Put(kPower1, 9, 10), Validate(kPower1)}, {}},
        {"SOUR:POW3:ATT 10\n", {}, {-222}},
        {"SOUR:POW:ATT 70.5\n", {Put(kPower1, 8, 70), Validate(kPower1)}, {}},
        {"SOUR:POW:ATT 71\n", {}, {-222}},
        {"SOUR:POW:ATT -1\n", {}, {-222}},
        {"SOUR:POW:ATT MAX\n", {Put(kPower1, 8, 70), Validate(kPower1)}, {}},
        {"SOUR:POW2:ATT MIN\n", {Put(kPower1, 9, 0), Validate(kPower1)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), "");
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Calls("Channel1/"), c.written);
    }
    // While index 7 of the bar is unset, MAX answers 0. Once it holds 1, the answer below is 70.
    EXPECT_EQ(Run("SOUR:POW:ATT? MIN;:SOUR:POW:ATT? MAX\n"), "0;0\n");
    Freq(kPower1).values[7] = 1;
    Freq(kPower1).values[8] = 30.9;
    // A NaN has no integer value, so the query answers 0 instead of failing.
    Freq(kPower1).values[9] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Run("SOUR:POW:ATT? MAX;:SOUR:POW:ATT?;:SOUR:POW2:ATT?\n"), "70;30;0\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Channels, PowerCorrectionTableAndSwitch)
{
    // The numbers are taken in pairs of frequency and correction. The fifth has no partner and is
    // dropped without an error.
    EXPECT_EQ(Run("SOUR:POW:CORR:DATA 1e9,0.5,2e9,0.7,3e9\n"), "");
    EXPECT_TRUE(Errors().empty());
    fake::MatrixKeeper& table = Keeper("Channel1/PwrCorrection");
    EXPECT_EQ(table.column1, (std::vector<double>{1e9, 2e9}));
    EXPECT_EQ(table.column2, (std::vector<double>{0.5, 0.7}));
    // A block is split into pairs in the same way: four doubles make two rows.
    EXPECT_EQ(Run("SOUR2:POW:CORR:DATA " + Block({4e9, 1.5, 5e9, 2.5}) + "\n"), "");
    EXPECT_EQ(Keeper("Channel2/PwrCorrection").column1, (std::vector<double>{4e9, 5e9}));
    EXPECT_EQ(Keeper("Channel2/PwrCorrection").column2, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(Run("SOUR:POW:CORR:DATA?\n"), "\n");
    EXPECT_EQ(Errors(), Codes{-113});

    // The switch: index 9 whatever the suffix of POWer, no Validate.
    EXPECT_EQ(Run("SOUR:POW2:CORR OFF\n"), "");
    EXPECT_EQ(Run("SOUR:POW:CORR:STAT ON\n"), "");
    EXPECT_EQ(Calls("Channel1/"), (Strings{Put(kPower1, 9, 0), Put(kPower1, 9, 1)}));
    EXPECT_EQ(Run("SOUR:POW:CORR?\n"), "1\n");
    // The switch counts as on for exactly 1; another value such as 2 answers 0.
    Freq(kPower1).values[9] = 2;
    EXPECT_EQ(Run("SOUR:POW:CORR?\n"), "0\n");
    EXPECT_TRUE(Errors().empty());

    // A power channel refuses both.
    MakePowerChannel(0);
    // MakePowerChannel has moved the mark, so the check of the calls at the end covers just the
    // three refused commands. The counter covers the table, to which the test still holds a
    // reference.
    const int writes = table.writes;
    EXPECT_EQ(Run("SOUR:POW:CORR:DATA 1e9,0.5\n"), "");
    EXPECT_EQ(Run("SOUR:POW:CORR ON\n"), "");
    EXPECT_EQ(Run("SOUR:POW:CORR?\n"), "\n");
    EXPECT_EQ(Errors(), (Codes{-221, -221, -221}));
    EXPECT_EQ(table.writes, writes);
    EXPECT_TRUE(Calls("Channel1/").empty());
}

TEST_F(Channels, ReferenceOscillator)
{
    // Index 0 of the reference node is the source, with 1 for external. Index 1 is the frequency
    // in hertz.
    EXPECT_EQ(Run("SOUR:ROSC:SOUR EXT\n"), "");
    EXPECT_EQ(Calls("ExtRefGen"), (Strings{Put("ExtRefGen", 0, 1), Validate("ExtRefGen")}));
    EXPECT_EQ(Run("SOUR:ROSC:SOUR?\n"), "EXTernal\n");
    EXPECT_EQ(Run("SOUR:ROSC:EXT:FREQ 10.7 MHZ\n"), "");
    EXPECT_EQ(Value("ExtRefGen").values[1], 1.07e7);
    EXPECT_EQ(Run("SOUR:ROSC:EXT:FREQ?\n"), "10700000\n");
    // The frequency is cut to a whole number of hertz: 1000.9 is written as 1000, which is also
    // the lower limit.
    EXPECT_EQ(Run("SOUR:ROSC:EXT:FREQ 1000.9\n"), "");
    EXPECT_EQ(Value("ExtRefGen").values[1], 1000);
    EXPECT_TRUE(Errors().empty());
    Skip();
    m_pDevice->m_status.m_bSuppress = 0;
    // 999.9 misses the lower limit by a fraction and must not be rounded up into the range. 1e12
    // would not even fit a 32-bit integer and is refused in the same way.
    EXPECT_EQ(Run("SOUR:ROSC:EXT:FREQ 999.9\n"), "");
    EXPECT_EQ(Run("SOUR:ROSC:EXT:FREQ 1e12\n"), "");
    EXPECT_EQ(Errors(), (Codes{-222, -222}));
    EXPECT_EQ(m_pDevice->m_status.m_wQuestionable, 0x20);
    // Neither refused frequency reached the node.
    EXPECT_TRUE(Calls("ExtRefGen").empty());
    EXPECT_EQ(Run("SOUR:ROSC:EXT:FREQ? MIN;FREQ? MAX\n"), "1000;100000000\n");
    EXPECT_EQ(Run("SOUR:ROSC:SOUR INT;SOUR?\n"), "INTernal\n");
    EXPECT_TRUE(Errors().empty());
}

// ---------------------------------------------------------------- correction

TEST_F(Channels, CorrectionOfTheCurrentTracesQuantity)
{
    // The quantity of the channel's trace picks the measurement slot, and " B/R " is slot 5. Index
    // 1 is the trace of channel 2.
    k4t.diagrams->diagrams[0]->traces[1]->measurement = " B/R ";
    fake::RunWizard& wizard = *k4t.wizards["Channel2/meas_5/calibration_wizard"];
    EXPECT_EQ(Run("SENS2:CORR ON\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Calls("Channel2/meas_"), Strings{"Channel2/meas_5/calibration_wizard.Correction=1"});
    EXPECT_EQ(Run("SENS2:CORR?\n"), "1\n");
    EXPECT_EQ(Run("SENS2:CORR:STAT 0;STAT?\n"), "0\n");
    EXPECT_EQ(wizard.correction, 0);
    // The quantity without its blanks names no slot.
    k4t.diagrams->diagrams[0]->traces[1]->measurement = "B/R";
    EXPECT_EQ(Run("SENS2:CORR ON\n"), "");
    EXPECT_EQ(Run("SENS2:CORR?\n"), "\n");
    EXPECT_EQ(Errors(), (Codes{-221, -221}));
    // A power channel's slots.
    MakePowerChannel(3);
    k4t.diagrams->diagrams[0]->traces[3]->measurement = " R ";
    EXPECT_EQ(Run("SENS4:CORR 1\n"), "");
    EXPECT_EQ(k4t.wizards["Channel4/measurement3dyn/calibration_wizard"]->correction, 1);
    // The frequency slot of the same number still exists in the scheme. Its switch stays at 0, so
    // the command used the wizard bound for the power layout.
    EXPECT_EQ(k4t.wizards["Channel4/meas_3/calibration_wizard"]->correction, 0);
    // The wizard's failure is the command's.
    k4t.wizards["Channel4/measurement3dyn/calibration_wizard"]->correctionResult = Platform::E_FAIL;
    EXPECT_EQ(Run("SENS4:CORR 0\n"), "");
    EXPECT_EQ(Errors(), Codes{-109});
}

// Fixture for guided calibration: it adds what opening the device leaves out, that is the settings
// INITiate checks and a fake calibration object. Tests steer the fake through its result fields
// and read its call list and its number of sinks.
class Guided : public Channels {
protected:
    void SetUp() override
    {
        Channels::SetUp();
        SDeviceState& st = m_pDevice->m_state;
        st.m_sGuided = {"kit", "port", "standard", "file"};
        st.m_nGuidedIndex = 0;
        calibration->description = "Подключите нагрузку к порту 1";
        // The test and the device share the object, so a test can fire its events or change its
        // results while the device uses it.
        m_pDevice->m_pCalibration = calibration;
    }
    int Step() const { return m_pDevice->m_state.m_nGuidedStep; }
    int State() const { return m_pDevice->m_state.m_nGuidedState; }
    Ptr<fake::Calibration> calibration = MakeObject<fake::Calibration>();
};

TEST_F(Channels, GuidedCalibrationWithoutACalibrationObject)
{
    // The errors show what is checked first. STEP? needs no object. ACQuire and SAVE stop because
    // nothing was initiated, INITiate because its settings are missing, while ABORt and
    // DESCription? go straight to the object and answer -310.
    const struct {
        const char* message;
        const char* answer;
        Codes errors;
    } cases[] = {
        {"SENS:CORR:COLL:GUID:STEP?\n", "0\n", {}},
        {"SENS:CORR:COLL:GUID:ACQ\n", "", {-211}},
        {"SENS:CORR:COLL:GUID\n", "", {-211}},
        {"SENS:CORR:COLL:GUID:SAVE\n", "", {-221}},
        {"SENS:CORR:COLL:GUID:INIT\n", "", {-221}},
        {"SENS:CORR:COLL:GUID:ABOR\n", "", {-310}},
        {"SENS:CORR:COLL:GUID:DESC?\n", "\n", {-310}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), c.answer);
        EXPECT_EQ(Errors(), c.errors);
    }
    // With the settings INITiate reaches the missing object.
    m_pDevice->m_state.m_sGuided = {"a", "b", "c", "d"};
    m_pDevice->m_state.m_nGuidedIndex = 0;
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT:IMM\n"), "");
    EXPECT_EQ(Errors(), Codes{-310});
    // The failed start must leave the state idle, or a later INITiate would be refused as already
    // running.
    EXPECT_EQ(m_pDevice->m_state.m_nGuidedState, 0);
}

TEST_F(Guided, InitiateNeedsEverySetting)
{
    // Passes 0 to 3 clear one of the four strings, pass 4 the index and pass 5 the flag. The
    // settings are filled in anew each time, so exactly one is missing.
    for (int field = 0; field < 6; ++field) {
        SCOPED_TRACE(field);
        SDeviceState& st = m_pDevice->m_state;
        st.m_sGuided = {"kit", "port", "standard", "file"};
        st.m_nGuidedIndex = 0;
        st.m_nGuidedFlag = 0;
        if (field < 4)
            st.m_sGuided[std::size_t(field)].clear();
        else if (field == 4)
            st.m_nGuidedIndex = -1;
        else
            st.m_nGuidedFlag = -1;
        EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
        EXPECT_EQ(Errors(), Codes{-221});
    }
    // The settings are checked before the object is used, so six refused starts leave no call
    // behind.
    EXPECT_TRUE(calibration->calls.empty());
}

TEST_F(Guided, AcquireEveryStepThenSave)
{
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(calibration->calls, Strings{"Initiate(0)"});
    // Starting also registers the device's sink, through which the step events arrive.
    EXPECT_EQ(calibration->Sinks(), 1u);
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:STEP?;DESC?\n"), "3;Подключите нагрузку к порту 1\n");
    // A calibration in progress is not restarted: the second INITiate answers -213 and makes no
    // call to the object.
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
    EXPECT_EQ(Errors(), Codes{-213});
    // The fake has three steps. SAVE is tried before each of them and must be refused with -221
    // until the third has been acquired.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Run("SENS:CORR:COLL:GUID:SAVE\n"), "");
        EXPECT_EQ(Errors(), Codes{-221});
        EXPECT_EQ(Run("SENS:CORR:COLL:GUID:ACQ\n"), "");
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(Step(), n);
    }
    // The bare GUIDed header acquires as well. With three steps done, a fourth is refused with
    // -211.
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID\n"), "");
    EXPECT_EQ(Errors(), Codes{-211});
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:SAVE:IMM\n"), "");
    EXPECT_TRUE(Errors().empty());
    // SAVE itself is the fourth NextStep, so three steps make four calls. The refused commands
    // left no trace in the list.
    EXPECT_EQ(calibration->calls, (Strings{"Initiate(0)", "NextStep", "NextStep", "NextStep", "NextStep"}));
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(State(), 0);
    // Idle again: a new calibration may start, its old advise ended first.
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
    EXPECT_TRUE(Errors().empty());
    // One sink and not two: the advise of the finished calibration was ended before the new one
    // was made.
    EXPECT_EQ(calibration->Sinks(), 1u);
}

TEST_F(Guided, TheStepEventReleasesOpc)
{
    // The bound is far above the 300 ms delay, so a slow machine does not turn the wait into a
    // time-out.
    m_pDevice->m_nOpcBoundMs = 120000;
    ASSERT_EQ(Run("SENS:CORR:COLL:GUID:INIT;ACQ\n"), "");
    ASSERT_TRUE(Errors().empty());
    std::atomic<bool> fired{false};
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The flag is set just before the event fires. Seeing it true after *OPC? proves that the
        // wait did not end before the event.
        fired = true;
        calibration->Fire();
    });
    EXPECT_EQ(Run("*OPC?\n"), "+1\n");
    EXPECT_TRUE(fired.load());
    later.join();
    // SAVE waits the same way.
    ASSERT_EQ(Run("SENS:CORR:COLL:GUID:ACQ;ACQ\n"), "");
    // The event of the last step is delivered here, so that the wait tested next belongs to SAVE.
    calibration->Fire();
    ASSERT_EQ(Run("SENS:CORR:COLL:GUID:SAVE\n"), "");
    fired = false;
    std::thread again([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fired = true;
        calibration->Fire();
    });
    EXPECT_EQ(Run("*OPC?\n"), "+1\n");
    EXPECT_TRUE(fired.load());
    again.join();
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Guided, AbortFromEveryState)
{
    // Idle, initiated, part acquired, every step acquired.
    for (int acquired : {-1, 0, 2, 3}) {
        SCOPED_TRACE(acquired);
        calibration->calls.clear();
        if (acquired >= 0) {
            ASSERT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
        }
        for (int n = 0; n < acquired; ++n)
            ASSERT_EQ(Run("SENS:CORR:COLL:GUID:ACQ\n"), "");
        ASSERT_TRUE(Errors().empty());
        EXPECT_EQ(Run("SENS:CORR:COLL:GUID:ABOR\n"), "");
        EXPECT_TRUE(Errors().empty());
        // The object is told to abort even when nothing was started.
        EXPECT_EQ(calibration->calls.back(), "Abort");
        EXPECT_EQ(calibration->Sinks(), 0u);
        // The cookie goes back to 0 along with the sink, so a later start does not try to end an
        // advise that is gone.
        EXPECT_EQ(m_pDevice->m_calAdvise.cookie, 0u);
        EXPECT_EQ(Step(), 0);
        EXPECT_EQ(State(), 0);
        // A waiting *OPC? completes.
        EXPECT_EQ(Run("*OPC?\n"), "+1\n");
    }
}

TEST_F(Guided, FailuresLeaveTheCountersAlone)
{
    // S_FALSE is a success code in COM, but here it means that the calibration did not start. It
    // is turned into -310.
    calibration->initiateResult = Platform::S_FALSE;
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
    EXPECT_EQ(Errors(), Codes{-310});
    EXPECT_EQ(State(), 0);
    calibration->initiateResult = Platform::S_OK;
    // Initiate succeeds this time and reading the number of steps fails. The state must stay 0 all
    // the same, so that INITiate can be tried again.
    calibration->countResult = Platform::E_FAIL;
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
    EXPECT_EQ(Errors(), Codes{-109});
    EXPECT_EQ(State(), 0);
    calibration->countResult = Platform::S_OK;
    ASSERT_EQ(Run("SENS:CORR:COLL:GUID:INIT\n"), "");
    calibration->nextResult = Platform::S_FALSE;
    const std::string before = StateText();
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:ACQ\n"), "");
    EXPECT_EQ(Errors(), Codes{-310});
    // The step is counted after the object has accepted it, so a refused step leaves the whole
    // state unchanged.
    EXPECT_EQ(StateText(), before);
    calibration->abortResult = Platform::E_FAIL;
    EXPECT_EQ(Run("SENS:CORR:COLL:GUID:ABOR\n"), "");
    EXPECT_EQ(Errors(), Codes{-109});
    // A failed abort does not pretend to be idle: the state keeps its value and the client can
    // send ABORt again.
    EXPECT_EQ(State(), 3);
}

// ---------------------------------------------------------------- averaging, offset, pulse, noise

TEST_F(Channels, AveragingCountStateAndClear)
{
    const std::string avrg = "Channel1/EditAvrg";
    struct Case {
        const char* message;
        const char* answer;
        Strings written;
        Codes errors;
    };
    // The cases build on one another. Averaging has no switch of its own in the node: it counts as
    // on when the count is above 1. ON therefore writes nothing, OFF writes a count of 1, and
    // STATe? then answers 0. CLEar puts 1 at index 1, and the INSTrument count goes to a separate
    // node.
    const Case cases[] = {
        {"SENS:AVER:COUN 1025\n", "", {}, {-222}},
        {"SENS:AVER:COUN 0\n", "", {}, {-222}},
        {"SENS:AVER:COUN? MAX\n", "1024\n", {}, {}},
        {"SENS:AVER:COUN? MIN\n", "1\n", {}, {}},
        {"SENS:AVER:COUN 16\n", "", {Put(avrg, 0, 16), Validate(avrg)}, {}},
        {"SENS:AVER:COUN?;:SENS:AVER?\n", "16;1\n", {}, {}},
        {"SENS:AVER ON\n", "", {}, {}},
        {"SENS:AVER OFF\n", "", {Put(avrg, 0, 1), Validate(avrg)}, {}},
        {"SENS:AVER:STAT?\n", "0\n", {}, {}},
        {"SENS:AVER:COUN MAX\n", "", {Put(avrg, 0, 1024), Validate(avrg)}, {}},
        {"SENS:AVER:CLE\n", "", {Put(avrg, 1, 1), Validate(avrg)}, {}},
        {"SENS:AVER:INST:COUN 64.7\n", "", {Put("Channel1/Averaging", 0, 64), Validate("Channel1/Averaging")}, {}},
        {"SENS:AVER:INST:COUN?\n", "64\n", {}, {}},
    };
    EXPECT_EQ(m_pDevice->m_status.m_bSuppress, 1);
    // Suppression must be lifted, or the check of the register after the loop would pass whatever
    // the refused counts did.
    m_pDevice->m_status.m_bSuppress = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), c.answer);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Calls("Channel1/"), c.written);
    }
    // The averaging count sets no questionable bit.
    EXPECT_EQ(m_pDevice->m_status.m_wQuestionable, 0);
    // A power channel averages in its own editor.
    MakePowerChannel(0);
    // The header is the same, but the channel was bound again and its averaging member now points
    // to the other editor.
    EXPECT_EQ(Run("SENS:AVER:COUN 4\n"), "");
    EXPECT_EQ(Calls("Channel1/"), (Strings{Put("Channel1/EditAvrgDyn", 0, 4), Validate("Channel1/EditAvrgDyn")}));
}

TEST_F(Channels, FrequencyOffset)
{
    const std::string offset = "Channel1/FrequencyOffset";
    struct Case {
        const char* message;
        const char* answer;
        Strings written;
        Codes errors;
    };
    // The node keeps the switch at index 0, the offset at 3, the multiplier at 4, the divisor at 5
    // and the axis at 8. Factors are cut to integers, so 2.9 is put as 2. The cases run in order:
    // STARt? fails with -310 because the offset was switched on just before.
    const Case cases[] = {
        {"SENS:OFFS:DIV 2.9\n", "", {Put(offset, 5, 2), Validate(offset)}, {}},
        {"SENS:OFFS:DIV MAX\n", "", {Put(offset, 5, 1), Validate(offset)}, {}},
        {"SENS:OFFS:DIV?\n", "1\n", {}, {}},
        {"SENS:OFFS:MULT 3\n", "", {Put(offset, 4, 3), Validate(offset)}, {}},
        {"SENS:OFFS:MULT DEF;MULT?\n", "2\n", {Put(offset, 4, 2), Validate(offset)}, {}},
        {"SENS:OFFS:OFFS 1.5 GHZ\n", "", {Put(offset, 3, 1.5e9), Validate(offset)}, {}},
        {"SENS:OFFS:OFFS?\n", "1500000000\n", {}, {}},
        {"SENS:OFFS ON\n", "", {Put(offset, 0, 1), Validate(offset)}, {}},
        {"SENS:OFFS?\n", "on\n", {}, {}},
        {"SENS:OFFS:STAR?\n", "\n", {}, {-310}},
        {"SENS:OFFS:STAT 0;STAT?\n", "off\n", {Put(offset, 0, 0), Validate(offset)}, {}},
        {"SENS:OFFS:XAX OUTPUT;XAX?\n", "output\n", {Put(offset, 8, 1), Validate(offset)}, {}},
        {"SENS:OFFS:XAX INPUT;XAX?\n", "input\n", {Put(offset, 8, 0), Validate(offset)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), c.answer);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Calls(offset), c.written);
    }
    // Offset off: the frequency bar's range.
    Freq(kFreq1).values = {{0, 1e9}, {1, 3e9}};
    // The last state command switched the offset off, so these queries now answer from the
    // frequency bar instead of failing.
    EXPECT_EQ(Run("SENS:OFFS:STAR?;STOP?\n"), "1000000000;3000000000\n");
    // An axis the node reports outside 0 and 1.
    Value(offset).values[8] = 2;
    EXPECT_EQ(Run("SENS:OFFS:XAX?\n"), "\n");
    EXPECT_EQ(Errors(), Codes{-310});
    // The state follows the command also when the node refuses it.
    Value(offset).validateResult = 1460;
    EXPECT_EQ(Run("SENS:OFFS ON\n"), "");
    EXPECT_EQ(Errors(), Codes{1460});
    // This differs from the other settings, whose cache keeps the old value when the node refuses
    // the new one.
    EXPECT_EQ(m_pDevice->m_state.m_bOffsetState, 1);
    // A power channel has no offset node.
    MakePowerChannel(0);
    // Binding as a power channel left the offset member empty, so command and query both end in
    // the -310 of a missing object.
    EXPECT_EQ(Run("SENS:OFFS:DIV 2\n"), "");
    EXPECT_EQ(Run("SENS:OFFS:XAX?\n"), "\n");
    EXPECT_EQ(Errors(), (Codes{-310, -310}));
}

TEST_F(Channels, PulsePeriodAndWidth)
{
    fake::Value& pulse = Value("ImpulseMsr");
    EXPECT_EQ(Run("SENS:PULS:WIDT 1e-6\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(pulse.values[0], 1e-6);
    // The node takes the width at index 0 and the rest of the period at index 1. With the period
    // of 8e-5 that is 8e-5 - 1e-6 = 7.9e-5.
    EXPECT_DOUBLE_EQ(pulse.values[1], 7.9e-5);
    EXPECT_EQ(m_pDevice->m_state.m_dPulseWidth, 1e-6);
    EXPECT_DOUBLE_EQ(m_pDevice->m_state.m_dPulsePeriod, 8e-5);
    EXPECT_EQ(Run("SENS:PULS1:PER 1e-6\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(pulse.values[0], 1e-6);
    // A period equal to the width would leave no pause. The pause is held at 2e-8 and the period
    // grows to 1e-6 + 2e-8 = 1.02e-6.
    EXPECT_DOUBLE_EQ(pulse.values[1], 2e-8);
    EXPECT_DOUBLE_EQ(m_pDevice->m_state.m_dPulsePeriod, 1.02e-6);
    EXPECT_EQ(Run("SENS:PULS:PER?;WIDT?\n"), "1.02e-06;1e-06\n");
    // Channel 2 changes the same node, as the pulse settings are shared by the channels: 5e-6 -
    // 1e-6 leaves 4e-6.
    EXPECT_EQ(Run("SENS2:PULS:PER 5 US\n"), "");
    EXPECT_DOUBLE_EQ(pulse.values[1], 4e-6);
    EXPECT_TRUE(Errors().empty());
    const std::string before = StateText();
    for (const char* message : {"SENS:PULS2:PER 1e-3\n", "SENS6:PULS:PER 1e-3\n",
                                "SENS:PULS2:WIDT 1e-6\n", "SENS:PULS2:WIDT?\n"})
        Run(message);
    // The pulse suffix 2 and the channel suffix 6 are both refused with -114, in commands and in
    // the query alike.
    EXPECT_EQ(Errors(), (Codes{-114, -114, -114, -114}));
    EXPECT_EQ(StateText(), before);
    // A refused width keeps the width; the node took the pair, so the period is theirs.
    pulse.validateResult = 1460;
    EXPECT_EQ(Run("SENS:PULS:WIDT 6e-6\n"), "");
    EXPECT_EQ(Errors(), Codes{1460});
    EXPECT_EQ(m_pDevice->m_state.m_dPulseWidth, 1e-6);
    // The asked width of 6e-6 exceeds the period of 5e-6, so the pair put was 6e-6 and 2e-8. Their
    // sum, 6.02e-6, becomes the period although the width was refused.
    EXPECT_DOUBLE_EQ(m_pDevice->m_state.m_dPulsePeriod, 6.02e-6);
    // A put that fails keeps both.
    pulse.putResult = Platform::E_INVALIDARG;
    EXPECT_EQ(Run("SENS:PULS:WIDT 3e-6\n"), "");
    EXPECT_EQ(Errors(), Codes{-224});
    EXPECT_EQ(m_pDevice->m_state.m_dPulseWidth, 1e-6);
    EXPECT_DOUBLE_EQ(m_pDevice->m_state.m_dPulsePeriod, 6.02e-6);
}

TEST_F(Channels, NoiseCompensationModes)
{
    // Mode 3 has no keyword that writes it: AC is put as 4. The query below still accepts 3 and
    // answers AC for it too.
    const std::string node = "Channel1/Compensation";
    for (const auto& [keyword, mode] : std::vector<std::pair<std::string, double>>{
             {"OFF", 0}, {"ONCE", 1}, {"SWE", 2}, {"AC", 4}}) {
        SCOPED_TRACE(keyword);
        EXPECT_EQ(Run("SENS:NOIS:COMP " + keyword + "\n"), "");
        EXPECT_EQ(Calls(node), (Strings{Put(node, 0, mode), Validate(node)}));
    }
    EXPECT_EQ(Run("SENS:NOIS:COMP?\n"), "AC\n");
    for (const auto& [value, answer] : std::vector<std::pair<double, std::string>>{
             {0, "OFF\n"}, {1, "ONCE\n"}, {2, "SWEep\n"}, {3, "AC\n"}, {4, "AC\n"}}) {
        Value(node).values[0] = value;
        EXPECT_EQ(Run("SENS:NOIS:COMP?\n"), answer) << value;
    }
    EXPECT_TRUE(Errors().empty());
    // A number outside 0 to 4 has no keyword, so the answer is the bare line end and -310 is
    // queued.
    for (double value : {5.0, -1.0}) {
        Value(node).values[0] = value;
        EXPECT_EQ(Run("SENS:NOIS:COMP?\n"), "\n");
        EXPECT_EQ(Errors(), Codes{-310}) << value;
    }
}

// ---------------------------------------------------------------- every kind

// A write the node refuses (its Validate answers 1460) leaves the cache as it was.
TEST_F(Channels, RefusedWritesLeaveTheCache)
{
    struct Case {
        const char* message;
        std::string node;
        int sweepType;
    };
    // The sweep type of a case is the one in which its command writes to the node. In another type
    // the value would merely be cached and the refusal would not be seen.
    const Case cases[] = {
        {"SENS:FREQ:STAR 1e9\n", kFreq1, 0},
        {"SENS:FREQ:STOP 1e9\n", kFreq1, 0},
        {"SENS:FREQ:CENT 1e9\n", kFreq1, 0},
        {"SENS:FREQ:SPAN 1e9\n", kFreq1, 0},
        {"SENS:FREQ 1e9\n", kFreq1, 1},
        {"SENS:SWE:POIN 11\n", kFreq1, 0},
        {"SENS:SWE:POIN 11\n", kPower1, 2},
        {"SENS:SWE:TYPE POW\n", "Channel1/ChannelType", 0},
        {"SOUR:POW -5\n", kPower1, 0},
        {"SOUR:POW:STAR -5\n", kPower1, 2},
        {"SOUR:POW:STOP -5\n", kPower1, 2},
        {"SOUR:POW:CENT -5\n", kPower1, 2},
        {"SOUR:POW:SPAN 5\n", kPower1, 2},
        {"SENS:SWE:TRIG:MODE NPOI\n", "SyncIn", 0},
        {"SENS:PULS:PER 1e-3\n", "ImpulseMsr", 0},
        {"SENS:AVER:COUN 8\n", "Channel1/EditAvrg", 0},
    };
    // With the source at 0 the trigger mode would not reach the node, and its case could not be
    // refused.
    m_pDevice->m_state.m_nTrigSource = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Stimulus(0).m_nSweepType = c.sweepType;
        if (k4t.freqs.count(c.node))
            Freq(c.node).validateResult = 1460;
        else
            Value(c.node).validateResult = 1460;
        // The snapshot is taken after the sweep type is preset, so that the test's own change does
        // not count as a difference.
        const std::string before = StateText();
        EXPECT_EQ(Run(c.message), "");
        EXPECT_EQ(Errors(), Codes{1460});
        EXPECT_EQ(StateText(), before);
        // The refusal is taken back because later cases use the same nodes and should fail by
        // their own setting.
        if (k4t.freqs.count(c.node))
            Freq(c.node).validateResult = 0;
        else
            Value(c.node).validateResult = 0;
    }
}

TEST_F(Channels, SuffixOutOfRangeOrNoTraceOfTheChannel)
{
    const std::string before = StateText();
    for (const char* message : {"SENS5:FREQ:STAR 1e9\n", "SOUR7:POW -10\n", "SENS0:FREQ:STAR?\n",
                                "SENS5:AVER:COUN 4\n", "SENS9:CORR ON\n", "SOUR5:ROSC:SOUR EXT\n"}) {
        SCOPED_TRACE(message);
        Run(message);
        // SENS0 is the exception: suffix 0 means channel 1, so its query succeeds. The other
        // suffixes exceed the four channels.
        EXPECT_EQ(Errors(), message == std::string("SENS0:FREQ:STAR?\n") ? Codes{} : Codes{-114});
    }
    // The last trace is the one of channel 4. Without it a valid suffix answers -114 like an
    // impossible one, for commands and queries alike.
    k4t.diagrams->diagrams[0]->traces.pop_back();
    EXPECT_EQ(Run("SENS4:FREQ:STAR 1e9\n"), "");
    EXPECT_EQ(Run("SENS4:SWE:POIN?\n"), "\n");
    EXPECT_EQ(Errors(), (Codes{-114, -114}));
    // The channel is checked before any node is used, so not one of these messages left a call on
    // a channel's nodes.
    EXPECT_TRUE(Calls("Channel").empty());
    EXPECT_EQ(StateText(), before);
}

} // namespace
