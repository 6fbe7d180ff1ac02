// The measurement channel: who is told what, in which order, and the channel's own rules
// (quantities and multipliers, power sweeps, hidden stimulus, indicators, parameters, death).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/TraceStub.h"
#include "TestSupport/AssertCapture.h"

namespace DiagramKitTest {
namespace {

using Lines = std::vector<std::string>;

// Both recording subscribers write into one shared journal, so comparing it with a list of lines
// checks the order between A and B as well as the content. A test does its setup, calls Follow,
// drives the channel and compares. The declaration order matters: a and b are destroyed before the
// channel and leave it as they die, and the journal they write to outlives all three.
class MeasurementTest : public ::testing::Test {
protected:
    AssertCapture asserts;
    Journal journal;
    CMeasurement channel;
    RecordingSubscriber a{"A", &journal};
    RecordingSubscriber b{"B", &journal};

    // Subscribes A before B, which fixes the order the tests expect, and then drops the "changed
    // 0" line each of them gets on entering. Setup done before this call leaves no trace in the
    // journal; setup done after it does.
    void Follow()
    {
        a.AddMeasurement(&channel);
        b.AddMeasurement(&channel);
        journal.clear();
    }
};

// Code 0 stands for "everything changed". The second subscription adds a line for B and no second
// one for A, so entering the channel does not disturb those already there.
TEST_F(MeasurementTest, NewSubscriberIsToldEverythingChangedAndOnlyIt)
{
    a.AddMeasurement(&channel);
    EXPECT_EQ(journal, (Lines{"A changed 0"}));
    b.AddMeasurement(&channel);
    EXPECT_EQ(journal, (Lines{"A changed 0", "B changed 0"}));
    EXPECT_EQ(a.GetMeasurementCount(), 1u);
    EXPECT_EQ(a.GetMeasurement(0u), &channel);
}

// The two kinds of notification walk the subscriber list in opposite directions: with A entered
// before B, a change reaches B first, while data reaches A first.
TEST_F(MeasurementTest, ChangesGoLastToFirstAndDataFirstToLast)
{
    Follow();
    channel.SetName("S21");
    EXPECT_EQ(journal, (Lines{"B changed 2", "A changed 2"}));
    journal.clear();
    double x[] = {1, 2};
    double y[] = {0, 0};
    channel.AddData(0, 2, x, y, nullptr, false);
    // A data line holds the offset, the count and then the stimulus values. Both subscribers have
    // the block before either is told it is done, so "done" is a second walk over the list and not
    // part of the first.
    EXPECT_EQ(journal, (Lines{"A data 0 2 1 2", "B data 0 2 1 2", "A done", "B done"}));
}

// A setter given the value the channel already holds sends nothing. A fresh channel has an empty
// name, no points, an empty response quantity and empty info, so the first four calls change
// nothing. The later two send codes 6 and 5 in the order of the calls.
TEST_F(MeasurementTest, UnchangedValuesAreSilent)
{
    Follow();
    channel.SetName("");
    channel.SetPointsCount(0);
    channel.SetResponseQuantity("");
    channel.SetInfo("");
    EXPECT_TRUE(journal.empty());
    channel.SetPointsCount(201);
    channel.SetResponseQuantity("dB");
    EXPECT_EQ(journal, (Lines{"B changed 6", "A changed 6", "B changed 5", "A changed 5"}));
}

// A range given as 5 to 1 is stored as 1 to 5 plus a reversed flag, so start stays below stop.
// Repeating the same reversed call sends code 1 again, unlike the other setters, which stay silent
// on a repeated value.
TEST_F(MeasurementTest, ReversedRangeIsSwappedAndNotifiedOnEveryCall)
{
    Follow();
    channel.SetStimulusRange(5, 1, true);
    EXPECT_EQ(channel.GetStimulusStart(), 1);
    EXPECT_EQ(channel.GetStimulusStop(), 5);
    EXPECT_TRUE(channel.HasReversedSweep());
    channel.SetStimulusRange(5, 1, true);
    EXPECT_EQ(journal, (Lines{"B changed 1", "A changed 1", "B changed 1", "A changed 1"}));
    journal.clear();
    channel.SetStimulusRange(1, 5, true); // forward with the same numbers: silent
    EXPECT_FALSE(channel.HasReversedSweep());
    EXPECT_TRUE(journal.empty());
}

// With false as the third argument the call moves the displayed range and leaves the full one:
// start remains 1 while the display start becomes 2. It sends code 8 instead of code 1, and
// nothing on a repeat.
TEST_F(MeasurementTest, DisplayRangeAloneNotifiesDisplayRange)
{
    // Set before Follow, so that its own notifications stay out of the journal.
    channel.SetStimulusRange(1, 5, true);
    Follow();
    channel.SetStimulusRange(2, 3, false);
    EXPECT_EQ(journal, (Lines{"B changed 8", "A changed 8"}));
    EXPECT_EQ(channel.GetDisplayStimStart(), 2);
    EXPECT_EQ(channel.GetDisplayStimStop(), 3);
    EXPECT_EQ(channel.GetStimulusStart(), 1);
    journal.clear();
    channel.SetStimulusRange(2, 3, false);
    EXPECT_TRUE(journal.empty());
}

// THz, GHz, MHz and kHz are shown as Hz with a multiplier; any other unit in the table is shown as
// given with multiplier 1. The match is case-sensitive: "mHz" is not taken for "MHz" and keeps its
// own name.
TEST_F(MeasurementTest, StimulusQuantityMultipliers)
{
    struct Case {
        const char* quantity;
        std::int64_t multiplier;
        const char* shown;
    };
    // The range (1 .. 2 as the host gave it) keeps its numbers in each new unit.
    const Case cases[] = {
        {"GHz", 1000000000LL, "Hz"}, {"MHz", 1000000LL, "Hz"},    {"THz", 1000000000000LL, "Hz"},
        {"kHz", 1000LL, "Hz"},       {"Hz", 1LL, "Hz"},           {"dBm", 1LL, "dBm"},
        {"mHz", 1LL, "mHz"},         {"GHz", 1000000000LL, "Hz"},
    };
    channel.SetStimulusRange(1, 2, true);
    for (const Case& c : cases) {
        channel.SetStimulusQuantity(c.quantity);
        SCOPED_TRACE(c.quantity);
        EXPECT_EQ(channel.GetStimulusMultiplier(), c.multiplier);
        EXPECT_EQ(channel.GetStimulusQuantity(), c.shown);
        EXPECT_EQ(channel.GetStimulusStart(), 1.0 * static_cast<double>(c.multiplier));
        EXPECT_EQ(channel.GetStimulusStop(), 2.0 * static_cast<double>(c.multiplier));
    }
}

// Changing the unit rescales the stored range, here from 1..2 to 1e9..2e9, so code 1 goes out
// before code 4. Each code reaches both subscribers before the next one starts.
TEST_F(MeasurementTest, QuantityChangeNotifiesRangeThenQuantity)
{
    channel.SetStimulusRange(1, 2, true);
    Follow();
    channel.SetStimulusQuantity("GHz");
    EXPECT_EQ(journal, (Lines{"B changed 1", "A changed 1", "B changed 4", "A changed 4"}));
    journal.clear();
    channel.SetStimulusQuantity("GHz");
    EXPECT_TRUE(journal.empty());
}

// The limits are stored multiplied by the unit's multiplier. 0.3 and 20 in GHz become 0.3e9 and
// 20e9, but 1.7e308 times 1e9 does not fit a double, and the limits then become -1e11 and 1e11
// instead of infinities.
TEST_F(MeasurementTest, FullRangeLimits)
{
    EXPECT_EQ(channel.GetStimulusMax(), 1.7e308);
    channel.SetStimulusQuantity("GHz");
    channel.SetStimulusFullRange(-1.7e308, 1.7e308); // beyond a double once multiplied
    EXPECT_EQ(channel.GetStimulusMin(), -1e11);
    EXPECT_EQ(channel.GetStimulusMax(), 1e11);
    channel.SetStimulusFullRange(0.3, 20);
    EXPECT_EQ(channel.GetStimulusMin(), 0.3e9);
    EXPECT_EQ(channel.GetStimulusMax(), 20e9);
}

// Each value comes back as a number and a power of ten: 1.5 with power 9 is 1.5e9 Hz. The stop is
// 1.5 and not 2, so the displayed range is used and not the full one, and the centre is its
// middle, (1 + 1.5) / 2 = 1.25.
TEST_F(MeasurementTest, OptimalRangeInTheUnitsOfTheQuantity)
{
    channel.SetStimulusQuantity("GHz");
    channel.SetStimulusRange(1, 2, true);
    channel.SetStimulusRange(1, 1.5, false);
    double start = 0, stop = 0, centre = 0;
    int startPower = 0, stopPower = 0, centrePower = 0;
    channel.GetOptimalRange(start, stop, centre, startPower, stopPower, centrePower);
    EXPECT_DOUBLE_EQ(start, 1);
    EXPECT_EQ(startPower, 9);
    EXPECT_DOUBLE_EQ(stop, 1.5);
    EXPECT_EQ(stopPower, 9);
    EXPECT_DOUBLE_EQ(centre, 1.25);
    EXPECT_EQ(centrePower, 9);

    // Eleven points are numbered 1 to 11, which puts the centre at (1 + 11) / 2 = 6.
    channel.SetPointsCount(11);
    channel.HideStimulus(true); // point numbers: plain values
    channel.GetOptimalRange(start, stop, centre, startPower, stopPower, centrePower);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(stop, 11);
    EXPECT_EQ(centre, 6);
    EXPECT_EQ(startPower + stopPower + centrePower, 0);
}

// Changing the range arms a flag, and the next block starting at the first point then announces a
// new sweep with code 9 ahead of its data. The flag works once: the same block sent again brings
// data alone, unless the last argument of AddData is true, which makes the announcement by itself.
TEST_F(MeasurementTest, NewSweepIsFoundAtTheFirstPointAfterTheStopChanged)
{
    channel.SetStimulusQuantity("GHz");
    channel.SetPointsCount(3);
    Follow();
    channel.SetStimulusRange(1, 3, true);
    // Drops the notifications of the range change itself, so that the front of the journal shows
    // what the block caused.
    journal.clear();
    double x[] = {1, 2, 3};
    double y[] = {0, 0, 0};
    channel.AddData(0, 3, x, y, nullptr, false);
    EXPECT_EQ(journal.front(), "B changed 9");
    EXPECT_EQ(journal[1], "A changed 9");
    journal.clear();
    channel.AddData(0, 3, x, y, nullptr, false); // the flag was used up
    EXPECT_EQ(journal.front(), "A data 0 3 1 2 3");
    journal.clear();
    channel.AddData(0, 3, x, y, nullptr, true); // the host's announcement
    EXPECT_EQ(journal.front(), "B changed 9");
}

// "Done" closes a block, not a sweep: the first two of four points already bring it, and the last
// two bring it again.
TEST_F(MeasurementTest, EveryBlockEndsWithDataDone)
{
    channel.SetPointsCount(4);
    Follow();
    double x[] = {1, 2, 3, 4};
    double y[] = {0, 0, 0, 0};
    channel.AddData(0, 2, x, y, nullptr, false);
    // The arrays start at the block's own first point, while the offset gives its place in the
    // sweep. That is why the pointers move along with the offset.
    channel.AddData(2, 2, x + 2, y + 2, nullptr, false);
    EXPECT_EQ(journal, (Lines{"A data 0 2 1 2", "B data 0 2 1 2", "A done", "B done",
                              "A data 2 2 3 4", "B data 2 2 3 4", "A done", "B done"}));
}

// In dBm the stimulus range is taken from the data once a sweep is complete. The ends are rounded
// to 0.01 and put in ascending order, with the direction kept in the reversed flag.
TEST_F(MeasurementTest, PowerSweepRangeFollowsTheSweep)
{
    channel.SetStimulusQuantity("dBm");
    channel.SetPointsCount(4);
    struct Case {
        double x[4];
        double start, stop;
        bool reversed;
    };
    // The rows run in order on one channel and each depends on the range left by the one before.
    // After -20..10, a sweep of -19..9.5 covers 28.5 of 30 and changes nothing. Then -21..9 pushes
    // the start out to -21 and leaves the stop at 10. The next, -5..5, covers 10 of 31, less than
    // nine tenths, so the range shrinks to it.
    const Case cases[] = {
        {{-20.004, -10, 0, 10.002}, -20, 10, false}, // rounded to 0.01
        {{-19, -10, 0, 9.5}, -20, 10, false},        // covers nine tenths: unchanged
        {{-21, -10, 0, 9}, -21, 10, false},          // grows only
        {{-5, -1, 0, 5}, -5, 5, false},              // shrank by more than a tenth
        {{5, 0, -1, -5}, -5, 5, true},               // the same, descending
    };
    for (const Case& c : cases) {
        double x[4] = {c.x[0], c.x[1], c.x[2], c.x[3]};
        double y[4] = {};
        channel.AddData(0, 4, x, y, nullptr, false);
        SCOPED_TRACE(c.x[0]);
        EXPECT_DOUBLE_EQ(channel.GetStimulusStart(), c.start);
        EXPECT_DOUBLE_EQ(channel.GetStimulusStop(), c.stop);
        EXPECT_EQ(channel.HasReversedSweep(), c.reversed);
    }
}

// The sweep ends when offset plus count reaches the number of points, here 2 + 2 = 4. The second
// block begins at -10, yet the range starts at -30, so the channel has to remember the first point
// from the earlier block.
TEST_F(MeasurementTest, PowerSweepEndedInALaterBlockStartsFromTheSweepsFirstPoint)
{
    channel.SetStimulusQuantity("dBm");
    channel.SetPointsCount(4);
    double x[] = {-30, -20, -10, 0};
    double y[4] = {};
    channel.AddData(0, 2, x, y, nullptr, false);
    EXPECT_EQ(channel.GetStimulusStart(), 10); // the sweep has not ended yet
    channel.AddData(2, 2, x + 2, y + 2, nullptr, false);
    EXPECT_EQ(channel.GetStimulusStart(), -30);
    EXPECT_EQ(channel.GetStimulusStop(), 0);
}

// Either condition alone is enough to keep the range. First auto scale is off; then it is on
// again, but the displayed range 3..4 is narrower than the full one. Both times a complete sweep
// of -20..0 arrives and the start stays at 10.
TEST_F(MeasurementTest, PowerSweepLeftAloneWhileZoomedOrWithoutAutoScale)
{
    channel.SetStimulusQuantity("dBm");
    channel.SetPointsCount(2);
    double x[] = {-20, 0};
    double y[2] = {};
    channel.SetStimulusAutoScale(false);
    channel.AddData(0, 2, x, y, nullptr, false);
    EXPECT_EQ(channel.GetStimulusStart(), 10);
    channel.SetStimulusAutoScale(true);
    channel.SetStimulusRange(3, 4, false);
    channel.AddData(0, 2, x, y, nullptr, false);
    EXPECT_EQ(channel.GetStimulusStart(), 10);
}

// A final block without points (offset = points) used to read the point before the block.
TEST_F(MeasurementTest, EmptyFinalBlockReadsNoStimulus)
{
    channel.SetStimulusQuantity("dBm");
    channel.SetPointsCount(2);
    Follow();
    double x[] = {-20, 0};
    double y[2] = {};
    // A complete sweep first, which sets the range to -20..0. The empty blocks below must leave it
    // so.
    channel.AddData(0, 2, x, y, nullptr, false);
    journal.clear();
    channel.AddData(2, 0, x, y, nullptr, false);
    // Null arrays are accepted when the count is 0: no assertion is recorded, and the subscribers
    // still get a data line without values and "done".
    channel.AddData(2, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(journal, (Lines{"A data 2 0", "B data 2 0", "A done", "B done", "A data 2 0",
                              "B data 2 0", "A done", "B done"}));
    EXPECT_EQ(channel.GetStimulusStart(), -20);
    EXPECT_TRUE(asserts.Expressions().empty());
}

// A refused block reaches no subscriber, not even as "done". The second call passes y in place of
// x so that the null check lets it through and the negative offset is what gets reported.
TEST_F(MeasurementTest, BadBlocksAreReportedAndSkipped)
{
    Follow();
    double y[1] = {};
    channel.AddData(0, 1, nullptr, y, nullptr, false);
    channel.AddData(-1, 1, y, y, nullptr, false);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(asserts.Expressions(),
              (Lines{"x != NULL && y != NULL", "offset >= 0 && count >= 0"}));
}

// Hiding replaces the stimulus by point numbers, 1 to the number of points, with an empty quantity
// and multiplier 1. The real range is kept aside and comes back with its multiplier when the
// stimulus is shown again.
TEST_F(MeasurementTest, HiddenStimulusNumbersThePoints)
{
    channel.SetStimulusQuantity("GHz");
    channel.SetStimulusRange(1, 2, true);
    // Of these three, the ones keyed freq_start and freq_stop disappear while the stimulus is
    // hidden, since their texts would reveal it. The one keyed bw stays, and the count returns to
    // 3 afterwards.
    channel.SetIndicator(citFirst, 1, "1 GHz", "", "freq_start", -1);
    channel.SetIndicator(citFirst, 2, "IFBW", "", "bw", -1);
    channel.SetIndicator(citFirst, 3, "2 GHz", "", "freq_stop", -1);
    Follow();
    channel.HideStimulus(true);
    EXPECT_EQ(journal, (Lines{"B changed 9", "A changed 9", "B changed 1", "A changed 1",
                              "B changed 8", "A changed 8", "B changed 4", "A changed 4"}));
    EXPECT_EQ(channel.GetStimulusStart(), 1);
    EXPECT_EQ(channel.GetStimulusStop(), 1); // fewer than two points
    channel.SetPointsCount(5);
    EXPECT_EQ(channel.GetStimulusStop(), 5);
    EXPECT_EQ(channel.GetDisplayStimStop(), 5);
    EXPECT_EQ(channel.GetStimulusMultiplier(), 1);
    EXPECT_EQ(channel.GetStimulusQuantity(), "");
    EXPECT_EQ(channel.GetIndicatorCount(citFirst), 1);
    EXPECT_EQ(channel.GetIndicator(citFirst, 0).Text, "IFBW");

    journal.clear();
    double x[] = {1.5e9, 1.6e9};
    double y[2] = {};
    // Offset 3 makes these the fourth and fifth points, so subscribers receive 4 and 5 in place of
    // the frequencies.
    channel.AddData(3, 2, x, y, nullptr, false);
    EXPECT_EQ(journal.front(), "A data 3 2 4 5");
    EXPECT_EQ(x[0], 1.5e9); // the host's array is left alone

    channel.HideStimulus(false);
    EXPECT_EQ(channel.GetIndicatorCount(citFirst), 3);
    EXPECT_EQ(channel.GetStimulusStart(), 1e9);
    EXPECT_EQ(channel.GetStimulusMultiplier(), 1000000000);
}

// Indicators are kept in ascending order of their index whatever the order of the calls: 5, 1, 3
// is stored as 1, 3, 5. The two lists are separate, so the first one stays empty here.
TEST_F(MeasurementTest, IndicatorsStaySortedAndAreRemovedByAnEmptyText)
{
    Follow();
    EXPECT_EQ(channel.SetIndicator(citSecond, 5, "five", "", "", -1), 0);
    channel.SetIndicator(citSecond, 1, "one", "", "", -1);
    channel.SetIndicator(citSecond, 3, "", "", "", 2); // an image alone is an indicator
    ASSERT_EQ(channel.GetIndicatorCount(citSecond), 3);
    EXPECT_EQ(channel.GetIndicator(citSecond, 0).Text, "one");
    EXPECT_EQ(channel.GetIndicator(citSecond, 1).ImageIndex, 2);
    EXPECT_EQ(channel.GetIndicator(citSecond, 2).Text, "five");
    EXPECT_EQ(journal.size(), 6u);

    journal.clear();
    // Text and image decide whether an indicator has changed. A different hint or key does not by
    // itself notify anybody.
    channel.SetIndicator(citSecond, 5, "five", "other hint", "k", -1); // same text and image
    channel.SetIndicator(citSecond, 7, "", "", "", -1);                // absent and empty
    EXPECT_TRUE(journal.empty());
    channel.SetIndicator(citSecond, 5, "FIVE", "h", "k", -1);
    EXPECT_EQ(channel.GetIndicator(citSecond, 2).Hint, "h");
    // An empty text with image -1 removes the entry. The one with index 3 has an empty text too,
    // but its image keeps it in the list, now in first place.
    channel.SetIndicator(citSecond, 1, "", "", "", -1);
    EXPECT_EQ(channel.GetIndicatorCount(citSecond), 2);
    EXPECT_EQ(channel.GetIndicator(citSecond, 0).Index, 3);
    EXPECT_EQ(journal, (Lines{"B changed 3", "A changed 3", "B changed 3", "A changed 3"}));
    EXPECT_EQ(channel.GetIndicatorCount(citFirst), 0);

    EXPECT_EQ(channel.SetIndicator(static_cast<EChannelIndicatorType>(2), 1, "x", "", "", -1), -1);
}

// A list type or position out of range is reported and answered with a count of 0 or an indicator
// with empty text, so the caller needs no null check. With one indicator stored, position 1 is
// already past the end.
TEST_F(MeasurementTest, BadIndicatorAccessIsReportedAndGivesAnEmptyIndicator)
{
    channel.SetIndicator(citFirst, 1, "one", "", "", -1);
    EXPECT_EQ(channel.GetIndicatorCount(static_cast<EChannelIndicatorType>(2)), 0);
    EXPECT_EQ(channel.GetIndicator(static_cast<EChannelIndicatorType>(2), 0).Text, "");
    EXPECT_EQ(channel.GetIndicator(citFirst, 1).Text, "");
    EXPECT_EQ(channel.GetIndicator(citFirst, 0).Text, "one");
    EXPECT_EQ(asserts.Expressions(), (Lines{"vecIndex < 2", "vecIndex < 2", "index < indCount"}));
    EXPECT_EQ(asserts.Files(), (Lines{"Measurement", "Measurement", "Measurement"}));
}

// The info text is an ordinary indicator with index 100, so it sorts ahead of 150, and clearing
// the text removes it again. One SetInfo call sends code 3 twice to each subscriber.
TEST_F(MeasurementTest, InfoIsIndicatorHundredOfTheFirstList)
{
    channel.SetIndicator(citFirst, 150, "after", "", "", -1);
    Follow();
    channel.SetInfo("Port 1");
    EXPECT_EQ(channel.GetInfo(), "Port 1");
    EXPECT_EQ(journal, (Lines{"B changed 3", "A changed 3", "B changed 3", "A changed 3"}));
    const SChannelIndicator& info = channel.GetIndicator(citFirst, 0);
    EXPECT_EQ(info.Index, 100);
    EXPECT_EQ(info.Text, "Port 1");
    EXPECT_EQ(info.Hint, "Параметры измерительного канала");
    EXPECT_EQ(info.ImageIndex, -1);
    channel.SetInfo("");
    EXPECT_EQ(channel.GetIndicatorCount(citFirst), 1);
    EXPECT_EQ(channel.GetIndicator(citFirst, 0).Text, "after");
}

// These two names notify even when the same value is set twice, so a repeated "1" counts as a new
// event. Afterwards GetParameter gives an empty string, while GetLastParameter still tells which
// name was set.
TEST_F(MeasurementTest, OneShotParametersAreReadOnce)
{
    for (const char* name : {"SyncOut", "FrequencyCounter"}) {
        Follow();
        channel.SetParameter(name, "1");
        channel.SetParameter(name, "1");
        SCOPED_TRACE(name);
        EXPECT_EQ(journal, (Lines{"B changed 7", "A changed 7", "B changed 7", "A changed 7"}));
        EXPECT_EQ(channel.GetLastParameter(), name);
        EXPECT_EQ(channel.GetParameter(name), "");
        // Follow runs again for the second name. Without leaving here, each subscriber would hold
        // the channel twice.
        a.RemoveMeasurement(&channel);
        b.RemoveMeasurement(&channel);
    }
}

// Unlike the one-shot names, these parameters keep their value after a read and stay silent when
// set to it again: two calls with "-10" give one round of code 7.
TEST_F(MeasurementTest, OtherParametersKeepTheirValue)
{
    Follow();
    EXPECT_EQ(channel.GetParameter("reference_level"), "");
    channel.SetParameter("reference_level", ""); // entered empty by the read: no change
    EXPECT_TRUE(journal.empty());
    channel.SetParameter("reference_level", "-10");
    channel.SetParameter("reference_level", "-10");
    EXPECT_EQ(journal, (Lines{"B changed 7", "A changed 7"}));
    EXPECT_EQ(channel.GetParameter("reference_level"), "-10");
    EXPECT_EQ(channel.GetParameter("Reference_Level"), ""); // keys are case-sensitive
}

// The question goes down the list until a subscriber says yes, so once A is visible B is not
// asked. A channel without subscribers answers no. The three questions are independent: B being
// used makes GetUsing true and leaves GetActive false.
TEST_F(MeasurementTest, ActiveUsedVisibleAskFirstToLastUntilOneSaysYes)
{
    EXPECT_FALSE(channel.GetActive());
    EXPECT_FALSE(channel.GetVisible());
    Follow();
    EXPECT_FALSE(channel.GetVisible());
    EXPECT_EQ(journal, (Lines{"A visible?", "B visible?"}));
    journal.clear();
    a.visible = true;
    b.used = true;
    EXPECT_TRUE(channel.GetVisible());
    EXPECT_EQ(journal, (Lines{"A visible?"}));
    EXPECT_TRUE(channel.GetUsing());
    EXPECT_FALSE(channel.GetActive());
}

// The inner scope destroys c while both channels live on. Renaming them afterwards must reach
// nobody, even though c had entered one channel twice.
TEST_F(MeasurementTest, SubscriberLeavesEveryChannelAsItDies)
{
    CMeasurement other;
    other.SetName("other");
    {
        RecordingSubscriber c("C", &journal);
        c.AddMeasurement(&channel);
        c.AddMeasurement(&other);
        c.AddMeasurement(&channel); // followed twice
        EXPECT_EQ(c.GetMeasurement(std::string("other")), &other);
        // An unknown name gives null without an assertion, whereas a position past the end gives
        // null and is reported. The single recorded expression comes from position 3 of a list of
        // three.
        EXPECT_EQ(c.GetMeasurement(std::string("none")), nullptr);
        EXPECT_EQ(c.GetMeasurement(2u), &channel);
        EXPECT_EQ(c.GetMeasurement(3u), nullptr);
        EXPECT_EQ(asserts.Expressions(), (Lines{"index < GetMeasurementCount()"}));
    }
    journal.clear();
    channel.SetName("x");
    other.SetName("y");
    EXPECT_TRUE(journal.empty());
}

// Destroying a channel deletes the traces it feeds and detaches the other subscribers.
TEST(MeasurementLifetimeTest, DyingChannelDeletesItsTracesAndDetachesTheRest)
{
    AssertCapture asserts;
    Journal journal;
    int destroyed = 0;
    RecordingSubscriber diagram("D", &journal);
    RecordingSubscriber stray("S", &journal);
    auto channel = std::make_unique<CMeasurement>();
    // The traces are created with plain new because the dying channel deletes them; an owner in
    // the test would delete them a second time. The two other subscribers live on the stack and
    // have to be detached, not deleted.
    auto* t1 = new TraceStub("T1", &journal, &destroyed);
    auto* t2 = new TraceStub("T2", &journal, &destroyed);
    t1->AddMeasurement(channel.get());
    diagram.AddMeasurement(channel.get());
    t2->AddMeasurement(channel.get());
    // The channel lists this subscriber, but the subscriber itself does not list the channel, so
    // the two sides disagree when the channel dies.
    channel->AddSubscriber(&stray); // entered without following
    channel.reset();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(diagram.GetMeasurementCount(), 0u);
    EXPECT_TRUE(asserts.Expressions().empty());
}

} // namespace
} // namespace DiagramKitTest
