// A marker's requests to the instrument with a recording host and a fake clock: the sweep
// centred on the marker, the reference level, the frequency counter with its answers and the
// synchronisation output, the counter accuracy typed in the input box.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiagramFixture.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/InputBox.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Seams.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Numbers.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::DiagramFixture;
using DiagramKitTest::FakeControl;
using DiagramKitTest::FixedPlotGeometry;

// Time moves only when a test writes to now, so the intervals between counter requests are exact
// to the millisecond and no test has to wait.
class FakeClock : public IClock {
public:
    std::uint32_t TickCount() const override { return now; }
    std::uint32_t DoubleClickTime() const override { return 500; }
    std::uint32_t now = 100000;
};

// The clock is a member because the diagram keeps a pointer to it, which has to stay valid through
// the whole test body and TearDown.
class MarkerHostActionsTest : public DiagramKitTest::MarkersFixture {
protected:
    void SetUp() override
    {
        MarkersFixture::SetUp();
        diagram->SetClock(&clock);
        // As the control does: the diagram hears its channel's notices.
        diagram->AddMeasurement(&channel);
        // The first string is the decimal separator. Fixing it keeps the expected texts
        // independent of the machine's locale.
        Platform::SetNumberFormat({".", ""});
    }
    void TearDown() override
    {
        // A handler set by a test may capture that test's locals by reference. Dropping it here
        // keeps it from being called after they are gone, and the test of the unattended box needs
        // the state without a handler.
        SetInputBoxHandler({});
        Platform::ResetNumberFormat();
        MarkersFixture::TearDown();
    }
    // A sweep of n points from start to stop (falling when stop < start), values y(i).
    void Sweep(double start, double stop, unsigned n, const std::vector<double>& y = {})
    {
        // The channel gets an ordered range in both directions. That a sweep falls is seen only in
        // the order of the x values built below.
        channel.SetStimulusRange(std::min(start, stop), std::max(start, stop), true);
        channel.SetPointsCount(static_cast<int>(n));
        // A test may call this once per case. The trace is added the first time only, so trace 0
        // stays the one that the markers link to.
        if (diagram->GetTraceCount() == 0) {
            EXPECT_TRUE(diagram->AddDataTrace());
        }
        std::vector<double> x(n), v(n);
        for (unsigned i = 0; i < n; ++i) {
            // Sweep(400, 600, 201) gives steps of 1 Hz, so i = 100 is 500. At least two points are
            // needed, since n = 1 would divide zero by zero and yield NaN.
            x[i] = start + (stop - start) * i / (n - 1);
            // A y that isn't empty must hold at least n values, as it is indexed without a check.
            // An empty one gives a flat trace at -10.
            v[i] = y.empty() ? -10.0 : y[i];
        }
        channel.AddData(0, static_cast<int>(n), x.data(), v.data(), nullptr, true);
    }
    // Marker i free on trace 0 at the stimulus, in discrete mode (a sync point needs it).
    CMarker& At(unsigned i, double stimulus)
    {
        // The link comes first, then the activation, the discrete mode and last the stimulus.
        // Calling this again for the same i moves the same marker, which belongs to the manager.
        CMarker& m = M(i);
        EXPECT_EQ(m.LinkToTrace(0), 0);
        m.SetActive(true);
        SMarkParams p = m.GetParams();
        p.bDiscrete = true;
        m.SetParams(&p);
        m.SetOnFreq(stimulus, false, true);
        // The marker must stand exactly where it was asked to, even between the points: the
        // counter test puts one at 500.4 on a sweep with 1 Hz steps.
        EXPECT_EQ(m.GetFreq(), stimulus);
        return m;
    }
    std::vector<FakeControl::Sent> Sent(const std::string& parameter)
    {
        // The matching requests are copied in the order they were sent, so a result already taken
        // doesn't change when more requests follow.
        std::vector<FakeControl::Sent> out;
        for (const auto& s : control.sent)
            if (s.parameter == parameter)
                out.push_back(s);
        return out;
    }
    // The counter's measurement: the channel reports a reference level, and the instrument has
    // answered a count before.
    void CounterAvailable()
    {
        // Both calls are needed. With the reference level alone the manager still reports the
        // counter as not enabled, which the one hertz test relies on.
        channel.SetParameter("reference_level", "0");
        Manager().SetFreqCounterEnabled(true);
    }
    // The instrument's answer: a one-shot parameter, read during its notice only.
    void Answer(const char* parameter, const char* value) { channel.SetParameter(parameter, value); }

    FakeClock clock;
};

// ---------------------------------------------------------------- centre and reference

TEST_F(MarkerHostActionsTest, CentreKeepsTheSpanWithinTheInstrumentsLimits)
{
    // With limits of 0.1 to 20 MHz, a 10 MHz span round 5 MHz would begin at 0. The half span
    // therefore shrinks from 5 to 4.9 MHz, which gives 0.1 to 9.9 MHz. Round 19 MHz only 1 MHz is
    // left above, which gives 18 to 20 MHz. A falling sweep sends the same two ends swapped.
    struct Case {
        double start, stop, marker, value1, value2;
    } cases[] = {
        {1e6, 11e6, 5e6, 0.1e6, 9.9e6},   // below the minimum: half = c - min
        {11e6, 1e6, 5e6, 9.9e6, 0.1e6},   // the same on a falling sweep
        {14e6, 24e6, 19e6, 18e6, 20e6},   // above the maximum: half = max - c
        {2e6, 6e6, 4e6, 2e6, 6e6},        // within: the span stays
    };
    for (const Case& c : cases) {
        // The list is cleared before the sweep and not just before the click, so a count of one
        // also proves that neither feeding data nor placing the marker sends a "Stimulus".
        control.sent.clear();
        Sweep(c.start, c.stop, 101);
        channel.SetStimulusFullRange(0.1e6, 20e6);
        CMarker& m = At(0, c.marker);
        m.SetCenterClick();
        const auto sent = Sent("Stimulus");
        ASSERT_EQ(sent.size(), 1u) << c.marker;
        EXPECT_NEAR(sent[0].value1, c.value1, 1e-6) << c.start << " " << c.marker;
        EXPECT_NEAR(sent[0].value2, c.value2, 1e-6) << c.start << " " << c.marker;
        // The request must name the channel whose data the marker stands on, as that is the
        // measurement whose sweep is to change.
        EXPECT_EQ(sent[0].measurement, &channel);
    }
}

TEST_F(MarkerHostActionsTest, CentreOfAMarkerWithoutStimulusSendsNothing)
{
    Sweep(1e6, 11e6, 101);
    CMarker& m = M(0);
    // NaN stands for having no stimulus. Without a check it would spread through the arithmetic
    // into both ends of the requested range.
    m.SetOnFreq(std::nan(""), false, false);
    control.sent.clear();
    m.SetCenterClick();
    EXPECT_TRUE(Sent("Stimulus").empty());
}

TEST_F(MarkerHostActionsTest, ReferenceLevelWithoutTheCounterSetsTheTracesReference)
{
    // Each point gets the same value, since the term with i is multiplied by zero. The result
    // can't depend on which point the marker reads, and the five decimals leave something to round
    // off.
    std::vector<double> y(101);
    for (unsigned i = 0; i < y.size(); ++i)
        y[i] = -12.34567 + i * 0.0;
    Sweep(1e6, 11e6, 101, y);
    CMarker& m = At(0, 5e6);
    ASSERT_FALSE(m.IsCounterAvailable());
    control.sent.clear();
    m.SetRefLevelClick();
    // No request of any kind may go out: without the counter the click changes only the scale of
    // the marker's own trace.
    EXPECT_TRUE(control.sent.empty());
    const double expected = PLCore::round_to(-12.34567, -PLCore::GetUnitsFractionSize("dBm"),
                                             PLCore::drmNearest);
    EXPECT_DOUBLE_EQ(diagram->GetTrace(0)->GetScaleRef(), expected);
    // Guards the test itself. If dBm were shown with five or more decimals, the comparison above
    // would pass even without any rounding.
    EXPECT_NE(expected, -12.34567) << "the rounding is seen";
}

TEST_F(MarkerHostActionsTest, ReferenceLevelWithTheCounterSendsDbmAndRefusesNoPower)
{
    // The level is turned into dBm by 10 * log10(mW), so 1 mW is 0 dBm and 10 mW is 10 dBm. Zero
    // and negative powers have no logarithm and must be refused.
    struct Case {
        double level; // the trace's value at the marker (mW)
        bool sent;
        double dbm;
    } cases[] = {{1.0, true, 0.0}, {10.0, true, 10.0}, {0.0, false, 0.0}, {-2.0, false, 0.0}};
    for (const Case& c : cases) {
        Sweep(1e6, 11e6, 101, std::vector<double>(101, c.level));
        CounterAvailable();
        CMarker& m = At(0, 5e6);
        ASSERT_TRUE(m.IsCounterAvailable());
        control.sent.clear();
        dialogs.clear();
        m.SetRefLevelClick();
        const auto sent = Sent("Response");
        // A refused level sends nothing at all and is reported in a box, so an infinite or NaN
        // level doesn't reach the instrument.
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.level;
        if (c.sent) {
            // The request carries the marker's stimulus first and the level in dBm second.
            EXPECT_EQ(sent[0].value1, 5e6);
            EXPECT_NEAR(sent[0].value2, c.dbm, 1e-9) << c.level;
        } else {
            EXPECT_FALSE(dialogs.shown().empty()) << "the level is reported " << c.level;
        }
    }
}

// ---------------------------------------------------------------- frequency counter

TEST_F(MarkerHostActionsTest, AutomaticCountingAsksOnceASecondAndNeverWhileWaiting)
{
    Sweep(1e6, 11e6, 101);
    CounterAvailable();
    CMarker& m = At(0, 5e6);
    control.sent.clear();
    m.SetFreqCounterClick(true);
    // Switching the counter on asks at once, at tick 100000, without waiting for the first second
    // to pass.
    ASSERT_EQ(Sent("FrequencyCounter").size(), 1u);
    EXPECT_EQ(Sent("FrequencyCounter")[0].value1, 5e6);
    // The second value is the marker's counter accuracy, still at its default of 1000 Hz.
    EXPECT_EQ(Sent("FrequencyCounter")[0].value2, 1000.0);
    EXPECT_TRUE(m.IsWaitingCounter());
    clock.now += 5000;
    // Five seconds are far beyond the interval, so only the outstanding answer can be what holds
    // this request back.
    m.CountFreq(false);
    EXPECT_EQ(Sent("FrequencyCounter").size(), 1u) << "an answer is outstanding";
    // The answer holds two numbers split by a blank: the stimulus that was asked for, which finds
    // the marker, and the frequency counted there.
    Answer("FrequencyCounter", "5000000 5000012.5");
    EXPECT_FALSE(m.IsWaitingCounter());
    EXPECT_EQ(m.GetCorrectedFreq(), 5000012.5);
    // The answer came 5 s after the request; the next request 1 s after the first.
    clock.now -= 4001;
    // The clock now reads 100000 + 5000 - 4001 = 100999. An interval taken from the answer at
    // 105000 would be negative, or huge in unsigned arithmetic, so this step also shows that the
    // time runs from the request.
    m.CountFreq(false);
    EXPECT_EQ(Sent("FrequencyCounter").size(), 1u) << "999 ms after the request";
    clock.now += 1;
    m.CountFreq(false);
    EXPECT_EQ(Sent("FrequencyCounter").size(), 2u) << "1000 ms after the request";
}

TEST_F(MarkerHostActionsTest, ATickCounterThatWrapsStillCountsTheTimePassed)
{
    Sweep(1e6, 11e6, 101);
    CounterAvailable();
    CMarker& m = At(0, 5e6);
    // This is 512 ticks before the 32-bit counter returns to zero. A reading of 480 after the wrap
    // is therefore 512 + 480 = 992 ms later, and 496 is 1008 ms later. Unsigned subtraction gives
    // this directly, while comparing the two readings would not.
    clock.now = 0xFFFFFE00u;
    m.SetFreqCounterClick(true);
    // The answer has to come first. A marker still waiting would stay silent in any case, and the
    // check at 992 ms would prove nothing about the time.
    Answer("FrequencyCounter", "5000000 5000001");
    control.sent.clear();
    clock.now = 0x000001E0u; // 992 ms later
    m.CountFreq(false);
    EXPECT_TRUE(Sent("FrequencyCounter").empty());
    clock.now = 0x000001F0u; // 1008 ms later
    m.CountFreq(false);
    EXPECT_EQ(Sent("FrequencyCounter").size(), 1u);
}

TEST_F(MarkerHostActionsTest, CorrectedFrequencyIsTakenOnlyWhileWaiting)
{
    Sweep(1e6, 11e6, 101);
    CounterAvailable();
    CMarker& m = At(0, 5e6);
    ASSERT_FALSE(m.IsWaitingCounter());
    // Nobody has asked yet, so the value is dropped and the corrected frequency stays NaN. The
    // same call is accepted below, once a count is under way.
    m.SetCorrectedFreq(123.0);
    EXPECT_TRUE(std::isnan(m.GetCorrectedFreq()));
    m.CountFreq(true);
    ASSERT_TRUE(m.IsWaitingCounter());
    m.SetCorrectedFreq(123.0);
    EXPECT_EQ(m.GetCorrectedFreq(), 123.0);
    // A fixed marker or one without a stimulus never counts, even when forced.
    control.sent.clear();
    m.SetFixed(true);
    m.CountFreq(true);
    EXPECT_TRUE(Sent("FrequencyCounter").empty());
}

TEST_F(MarkerHostActionsTest, CounterAnswerReachesTheWaitingMarkersWithinOneHertz)
{
    // The answer names 500 Hz. The marker at 500.4 is 0.4 Hz away and takes it, while the one at
    // 501 is exactly 1 Hz away and doesn't, so the limit itself is excluded.
    Sweep(400, 600, 201);
    channel.SetParameter("reference_level", "0"); // the counter not yet heard of
    CMarker& near = At(0, 500.4);
    CMarker& far = At(1, 501);
    // The counts are forced because the manager doesn't know of a counter yet.
    near.CountFreq(true);
    far.CountFreq(true);
    ASSERT_FALSE(Manager().IsFreqCounterEnabled());
    // This first answer does two things in one notice: it tells the manager that a counter exists,
    // and it is already delivered to the marker that waits for it.
    Answer("FrequencyCounter", "500 512.5");
    EXPECT_TRUE(Manager().IsFreqCounterEnabled());
    EXPECT_EQ(near.GetCorrectedFreq(), 512.5);
    EXPECT_FALSE(near.IsWaitingCounter());
    EXPECT_TRUE(std::isnan(far.GetCorrectedFreq()));
    EXPECT_TRUE(far.IsWaitingCounter());
}

TEST_F(MarkerHostActionsTest, SyncOutOtherThanElevenClearsEverySyncPoint)
{
    Sweep(400, 600, 201);
    CMarker& m = At(0, 500);
    struct Case {
        const char* value;
        bool kept;
    } cases[] = {{"11", true}, {"", true}, {"10", false}};
    for (const Case& c : cases) {
        // The sync point is set anew for each case, so that no case depends on what the one before
        // it left.
        m.SendSyncPoint(true, 100);
        ASSERT_TRUE(m.IsSyncPoint());
        Answer("SyncOut", c.value);
        EXPECT_EQ(m.IsSyncPoint(), c.kept) << '"' << c.value << '"';
    }
}

TEST_F(MarkerHostActionsTest, MalformedCounterValueIsLoggedAndIgnoredWithoutABox)
{
    Sweep(400, 600, 201);
    CounterAvailable();
    CMarker& m = At(0, 500);
    // The values lack the second number, lack the first one, or have text in place of either. None
    // of them may be taken in part, for example as 500 with a correction of zero.
    for (const char* value : {"500", "500 ", " 512", "abc 512", "500 x"}) {
        // Drops the 512.5 taken at the end of the previous pass. Without this the NaN check below
        // would meet the old result.
        m.ResetCounter();
        m.CountFreq(true);
        dialogs.clear();
        Answer("FrequencyCounter", value);
        // The marker keeps waiting after a bad value, which is why the well-formed answer at the
        // end of the pass is still accepted without a new request.
        EXPECT_TRUE(m.IsWaitingCounter()) << value;
        EXPECT_TRUE(std::isnan(m.GetCorrectedFreq())) << value;
        EXPECT_TRUE(dialogs.shown().empty()) << "logged, no box: " << value;
        // The manager goes on: the next notices are heard.
        m.SendSyncPoint(true, 100);
        Answer("SyncOut", "10");
        EXPECT_FALSE(m.IsSyncPoint()) << value;
        Answer("FrequencyCounter", "500 512.5");
        EXPECT_EQ(m.GetCorrectedFreq(), 512.5) << value;
    }
}

TEST_F(MarkerHostActionsTest, OfMarkersCountingAtOneStimulusOnlyTheFirstAsks)
{
    Sweep(400, 600, 201);
    CounterAvailable();
    CMarker& first = At(0, 500);
    CMarker& second = At(1, 500);
    CMarker& elsewhere = At(2, 550);
    for (CMarker* m : {&first, &second, &elsewhere}) {
        SMarkParams p = m->GetParams();
        p.nCounterState = 1;
        m->SetParams(&p);
    }
    // SetParams reset their counters; the statistics' update of a sweep asks the instrument.
    for (CMarker* m : {&first, &second, &elsewhere})
        m->ResetCounter();
    // Leaves only what UpdateStat sends, without any requests made while the markers were set up.
    control.sent.clear();
    Manager().UpdateStat(diagram->GetTrace(0), false);
    const auto sent = Sent("FrequencyCounter");
    // Three markers count but they stand at two stimuli, so one request for 500 and one for 550
    // are enough. The second marker at 500 has sent nothing and therefore isn't waiting.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value1, 500.0);
    EXPECT_EQ(sent[1].value1, 550.0);
    EXPECT_TRUE(first.IsWaitingCounter());
    EXPECT_FALSE(second.IsWaitingCounter());
}

TEST_F(MarkerHostActionsTest, AccuracyTypedMustBeAFiniteValueAboveZero)
{
    Sweep(400, 600, 201);
    CMarker& m = At(0, 500);
    std::vector<std::string> prompts;
    // The handler captures this by reference and reads it when the box opens, so each case decides
    // the reply just before its click. An empty optional is a cancelled box.
    std::optional<std::string> typed;
    SetInputBoxHandler([&](const std::string& caption, const std::string& prompt,
                           const std::string& initial) {
        prompts.push_back(caption + "|" + prompt + "|" + initial);
        return typed;
    });
    // The comma in "2,5" is accepted although the fixture has set a point as the separator. Texts
    // such as "inf" and "nan" can be read as numbers, so being a number isn't enough: the value
    // must be finite and above zero.
    struct Case {
        std::optional<std::string> typed;
        bool taken;
        double accuracy;
    } cases[] = {
        {"0", false, 1000}, {"-5", false, 1000}, {"inf", false, 1000}, {"nan", false, 1000},
        {"abc", false, 1000}, {std::nullopt, false, 1000}, {"250", true, 250},
        {"2,5", true, 2.5},
    };
    for (const Case& c : cases) {
        SMarkParams p = m.GetParams();
        // Goes back to 1000 before each case, so a refused entry is seen to leave the old accuracy
        // in place.
        p.dCounterAccuracy = 1000;
        m.SetParams(&p);
        typed = c.typed;
        dialogs.clear();
        EXPECT_EQ(m.SetCounterAccuracyClick(0), c.taken) << c.typed.value_or("(cancel)");
        EXPECT_EQ(m.GetParams().dCounterAccuracy, c.accuracy) << c.typed.value_or("(cancel)");
        // Cancelling changes nothing either, but it isn't an error and must not bring up a
        // message.
        const bool box = !c.taken && c.typed.has_value();
        ASSERT_EQ(dialogs.shown().size(), box ? 1u : 0u) << c.typed.value_or("(cancel)");
        if (box)
            EXPECT_EQ(dialogs.shown()[0].text, "Некорректное значение");
    }
    ASSERT_FALSE(prompts.empty());
    // The box opens with the accuracy in force, so confirming it unchanged keeps the value.
    EXPECT_EQ(prompts[0], "Маркеры|Введите значение точности определения частоты, [Гц]|1000");
    // A menu item's tag is taken as it is.
    EXPECT_TRUE(m.SetCounterAccuracyClick(100000));
    EXPECT_EQ(m.GetParams().dCounterAccuracy, 100000.0);
}

TEST_F(MarkerHostActionsTest, UnattendedInputBoxIsCancelled)
{
    Sweep(400, 600, 201);
    CMarker& m = At(0, 500);
    // No handler is set here. The call has to return as if cancelled, without blocking a test run
    // that has nobody to answer.
    EXPECT_FALSE(m.SetCounterAccuracyClick(0));
    EXPECT_EQ(m.GetParams().dCounterAccuracy, 1000.0);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MarkerHostActionsTest, CounterLineOfAnAccuracyNotAboveZeroHasABoundedDigitCount)
{
    // An accuracy from a file is kept as it is; the counter line still shows at most 15
    // digits after the point and never a pattern of unbounded zeros.
    Sweep(400, 600, 201);
    CounterAvailable();
    CMarker& m = At(0, 500);
    // A digit count derived from the accuracy's size has no usable result for zero, negative, NaN
    // or infinite values, and 1e-300 would ask for some 300 decimals.
    for (double accuracy : {0.0, -1.0, std::nan(""), HUGE_VAL, 1e-300}) {
        SMarkParams p = m.GetParams();
        p.dCounterAccuracy = accuracy;
        p.uLineMask |= 2;
        m.SetParams(&p);
        // The forced count puts the marker into waiting, as a corrected frequency is ignored
        // otherwise.
        m.CountFreq(true);
        m.SetCorrectedFreq(500.123456789);
        const std::string text = m.GetFrame().Lines().ValueText(kCounterLine);
        const auto point = text.find('.');
        // Counts the characters after the point: "500.123" has 7 characters with the point at 3,
        // so 7 - 3 - 1 = 3. A text without a point has no decimals.
        const std::size_t digits = point == std::string::npos ? 0 : text.size() - point - 1;
        EXPECT_LE(digits, 15u) << accuracy << ": " << text;
        EXPECT_FALSE(text.empty()) << accuracy;
    }
}

} // namespace

// ---------------------------------------------------------------- the pop-up menu

namespace {

using DiagramKitTest::MenuRecorder;
using MarkerMenuTest = MarkerHostActionsTest;

// Each menu item becomes one text line: its caption, its tag, then "*" when checked, "disabled"
// and the shortcut in brackets. A leading ">" opens a submenu, whose items are indented by two
// blanks. A senderLine of -1 means that the menu wasn't opened from a line of the label.
std::vector<std::string> MenuOf(CMarker& m, int senderLine = -1)
{
    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    m.PrepareMenu(menu, senderLine);
    return lines;
}

} // namespace

// The alias gives the menu tests a suite name of their own while they run on the same fixture,
// with the same clock, channel and helpers.
TEST_F(MarkerMenuTest, ParkedPlacedAndFixedMarkersItemByItem)
{
    Sweep(400, 600, 201);
    diagram->GetTrace(0)->SetName("A");
    CMarker& m = M(1);
    ASSERT_TRUE(m.GetParked());
    // A parked marker offers only its switching on. A disabled submenu carries the mark on its
    // heading, and the items inside are listed without it. The tag of a trace's line is its index
    // plus 2, so trace A has 2.
    EXPECT_EQ(MenuOf(m), (std::vector<std::string>{
                             "Включить 0",
                             "Свойства... 0 disabled",
                             "-",
                             "Свободное положение 0 * disabled",
                             "Минимальное значение 1 disabled",
                             "Максимальное значение 2 disabled",
                             "-",
                             "Фиксированный маркер 0 disabled",
                             "-",
                             ">Отображаемые трассы disabled",
                             "  Отобразить все -1",
                             "  Скрыть все -2",
                             "  -",
                             "  A (S21) 2",
                             ">Трасса привязки disabled",
                             "  A 2 [Ctrl+1]",
                             "-",
                             "Удалить маркер 0 disabled",
                         }));
    At(1, 500);
    const std::vector<std::string> placed = {
        "Свойства... 0",
        "-",
        "Свободное положение 0 *",
        "Минимальное значение 1",
        "Максимальное значение 2",
        "-",
        "Фиксированный маркер 0",
        "-",
        "Копировать значение \"A\" 2",
        ">Отображаемые трассы",
        "  Отобразить все -1",
        "  Скрыть все -2",
        "  -",
        "  A (S21) 2 *",
        ">Трасса привязки",
        "  A 2 * [Ctrl+1]",
        "-",
        ">Управление",
        "  Установить центр диапазона сканирования 0",
        "  Установить опорный уровень 0",
        "-",
        "Удалить маркер 0",
    };
    EXPECT_EQ(MenuOf(m, 2), placed);
    m.SetFixed(true);
    std::vector<std::string> fixed = MenuOf(m);
    EXPECT_EQ(fixed[6], "Фиксированный маркер 0 *");
    EXPECT_EQ(fixed[7], "Обновить значения 0 [U]");
    // The positions also prove that the copy item is gone when no line is given, as it would push
    // this heading further down.
    EXPECT_EQ(fixed[9], ">Отображаемые трассы disabled");
    EXPECT_EQ(fixed[17], ">Управление disabled");
}

TEST_F(MarkerMenuTest, ControlSubmenuFollowsTheTraceAndTheCounter)
{
    Sweep(400, 600, 201);
    CMarker& m = At(0, 500);
    // Builds the menu afresh on each call and keeps the control heading with the indented lines
    // below it. The first line without an indent ends the block. An empty result means that the
    // submenu isn't there.
    const auto controlLines = [&] {
        std::vector<std::string> out;
        bool in = false;
        for (const std::string& line : MenuOf(m)) {
            if (line.rfind(">Управление", 0) == 0) {
                in = true;
                out.push_back(line);
            } else if (in && line.rfind("  ", 0) == 0) {
                out.push_back(line);
            } else {
                in = false;
            }
        }
        return out;
    };
    // dBc/Hz responses offer neither centre nor reference: the empty submenu is dropped.
    channel.SetResponseQuantity("dBc/Hz");
    EXPECT_TRUE(controlLines().empty());
    channel.SetResponseQuantity("dB");
    // The heading, the centre item and the reference level item.
    EXPECT_EQ(controlLines().size(), 3u);
    // With the counter: its submenu with the accuracies; 1000 Hz is "1 кГц".
    CounterAvailable();
    m.LinkToTrace(0);
    std::vector<std::string> lines = controlLines();
    const std::vector<std::string> counter = {
        "  >Счетчик частоты",
        "    Автоматический 0 [C]",
        "    Подсчёт 0 [F]",
        "    -",
        "    1 Гц 1",
        "    10 Гц 10",
        "    100 Гц 100",
        "    1 кГц 1000 *",
        "    10 кГц 10000",
        "    100 кГц 100000",
        "    Другая... 0",
    };
    ASSERT_EQ(lines.size(), 3u + counter.size());
    // The first three lines are those checked before the counter was there, so the counter's
    // submenu must come after them.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), counter);
    SMarkParams p = m.GetParams();
    // 500 Hz isn't among the listed accuracies, so none of those may be checked and the mark moves
    // to the item for another value.
    p.dCounterAccuracy = 500;
    m.SetParams(&p);
    lines = controlLines();
    for (const std::string& line : lines)
        if (line.find("Гц") != std::string::npos)
            EXPECT_EQ(line.find('*'), std::string::npos) << line;
    EXPECT_EQ(lines.back(), "    Другая... 0 *");
    // A deactivated marker has no device control.
    m.SetActive(false);
    EXPECT_TRUE(controlLines().empty());
}

TEST_F(MarkerMenuTest, HandlersChangeTheMarker)
{
    Sweep(400, 600, 201, std::vector<double>(201, -3.0));
    CMarker& m = At(0, 500);
    {
        // The recorder writes into this vector through a pointer, so the vector is declared first
        // and outlives it.
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        m.PrepareMenu(menu, -1);
        ASSERT_TRUE(menu.Choose("Максимальное значение"));
        EXPECT_EQ(m.GetParams().Mode, mMaxPower);
        ASSERT_TRUE(menu.Choose("Фиксированный маркер"));
        EXPECT_TRUE(m.IsFixed());
    }
    {
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        m.PrepareMenu(menu, -1);
        // The first submenu is the list of displayed traces. Hiding them all clears their line
        // bits, of which bit 2 belongs to trace 0.
        ASSERT_TRUE(menu.m_subs[0]->Choose("Скрыть все"));
        EXPECT_FALSE(LineBit(m.GetParams().uLineMask, 2));
        ASSERT_TRUE(menu.Choose("Удалить маркер"));
        // Deleting only parks the marker. The object stays with the manager, so the reference m
        // remains valid.
        EXPECT_TRUE(m.GetParked());
    }
}

TEST_F(MarkerMenuTest, MarkerMenuOfTheHostHoldsTheSelectedMarkersMenu)
{
    CDiagramControl host(800, 600, "", "", "", "", "");
    std::vector<std::string> lines;
    MenuRecorder none(&lines);
    host.OnMarkerMenuActivate(&none);
    ASSERT_GT(host.GetDiagramCount(), 0);
    auto& markers = *dynamic_cast<CMarkersManager*>(host.Diagram(0)->Markers());
    std::vector<std::string> expected;
    MenuRecorder first(&expected);
    markers.Marker(0)->PrepareMenu(first, -1);
    // The host adds nothing of its own: its menu must match, line by line, the one that the
    // selected marker builds for itself.
    EXPECT_EQ(lines, expected) << "marker 1 is selected at the start";
    // Another marker selected: its menu; none selected: nothing.
    markers.SetActiveMarker(markers.Marker(3));
    lines.clear();
    MenuRecorder again(&lines);
    host.OnMarkerMenuActivate(&again);
    expected.clear();
    MenuRecorder fourth(&expected);
    markers.Marker(3)->PrepareMenu(fourth, -1);
    EXPECT_EQ(lines, expected);
    // With this marker deselected no other one takes its place, and the host must then leave the
    // menu empty.
    markers.Marker(3)->SetSelected(false);
    lines.clear();
    MenuRecorder empty(&lines);
    host.OnMarkerMenuActivate(&empty);
    EXPECT_TRUE(lines.empty());
}
