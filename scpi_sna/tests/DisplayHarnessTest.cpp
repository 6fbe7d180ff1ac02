// Markers, the time-domain and smoothing filters, math traces and the windows against the fake
// display objects: the CALCulate<n>:MARKer, :TRANsform:TIME, :SMOothing, :MATH and DISPlay
// handlers.

#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "ScpiSna/Handlers.h"

namespace {

using Platform::MakeObject;
using Platform::Ptr;

// Runs command text through the bound device and checks the answer, the queued error codes and the
// state left in the fake display. Tests prepare k4t's diagrams and traces directly, send messages
// with Run, then read the fakes' public fields. The helpers that take a diagram or marker number
// count from 1, as the commands do, while the fakes' vectors and m_nActiveWindow count from 0, so
// window 2 is index 1.
class Display : public fake::Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on against a
        // device that did not bind.
        ASSERT_EQ(Bind(), 0);
    }
    // Diagrams up to `count`, made as needed.
    void Diagrams(int count)
    {
        // This goes through K4T::AddDiagram and not the display's own AddDiagram, so the limit of
        // 4 diagrams does not apply and the new diagrams write to k4t.log. Diagrams that already
        // exist are kept, so a later call with a smaller count changes nothing.
        while (int(k4t.diagrams->diagrams.size()) < count)
            k4t.AddDiagram({});
    }
    // Puts a trace at the end of diagram `d`, counted from 1, making the diagrams up to it first.
    // The order of the calls fixes the trace numbers: the second Add to a diagram is the one that
    // TRAC2 addresses.
    Ptr<fake::Trace> Add(int d, const std::string& name, const std::string& measurement = " B ")
    {
        Diagrams(d);
        Ptr<fake::Trace> t = MakeObject<fake::Trace>("Кнл1", measurement, name);
        k4t.diagrams->diagrams[std::size_t(d - 1)]->traces.push_back(t);
        return t;
    }
    // The trace "T1" in the first diagram, selected.
    Ptr<fake::Trace> Selected()
    {
        // Selecting by command rather than by setting the device's fields makes the driver look
        // the trace up by its name, so a later change of that name is seen by the tests.
        Ptr<fake::Trace> t = Add(1, "T1");
        EXPECT_EQ(Run("CALC:PAR:SEL 'T1'\n"), "");
        EXPECT_TRUE(Errors().empty());
        return t;
    }
    // Takes both numbers from 1 and checks neither: the diagram must already exist and the marker
    // must lie in 1..30. MarkerOf(2, 4) is markers[3] of diagrams[1].
    fake::Marker& MarkerOf(int diagram, int number)
    {
        return *k4t.diagrams->diagrams[std::size_t(diagram - 1)]->markers[std::size_t(number - 1)];
    }
    // Sums the gets, puts and searches that reached the markers of every diagram. A sum of 0 shows
    // that a command was refused before it touched a marker object.
    int MarkerCalls()
    {
        int calls = 0;
        for (const auto& d : k4t.diagrams->diagrams)
            for (const auto& m : d->markers)
                calls += m->calls;
        return calls;
    }

    // One message with the exact answer text and the error codes it must leave, in order. A
    // command without an answer expects an empty string, while a failed query still expects its
    // line end.
    struct Case {
        const char* message;
        const char* answer;
        std::vector<int> errors;
    };
    // Runs the rows in order against one device, so a row can rely on what an earlier one set.
    // Each list holds just the codes of its own message, which works because reading Errors()
    // leaves nothing behind for the next row.
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // Names the message in a failure report, since the checks below share one source line
            // for all rows.
            SCOPED_TRACE(c.message);
            EXPECT_EQ(Run(c.message), c.answer);
            EXPECT_EQ(Errors(), c.errors);
        }
    }
};

// ---------------------------------------------------------------- markers

TEST_F(Display, MarkerSuffixesAddressTheActiveWindowsMarkers)
{
    // Two diagrams are needed to show that the number after CALC does not choose the window:
    // CALC2:MARK30 must change diagram 1, which is the active one.
    Diagrams(2);
    MarkerOf(1, 1).active = 1;
    // A missing marker number and the number 0 both mean marker 1, which is the one switched on
    // above. The state can be set and asked for with or without the STAT node.
    RunCases({
        {"CALC:MARK:STAT?\n", "on\n", {}},
        {"CALC:MARK1:STAT?\n", "on\n", {}},
        {"CALC:MARK0?\n", "on\n", {}},
        {"CALC:MARK2:STAT?\n", "off\n", {}},
        {"CALC:MARK3 ON\n", "", {}},
        {"CALC:MARK3?\n", "on\n", {}},
        {"CALC2:MARK30:STAT 1\n", "", {}},
    });
    EXPECT_EQ(MarkerOf(1, 3).active, 1);
    EXPECT_EQ(MarkerOf(1, 30).active, 1);
    // Marker 3 of the second diagram stays off, so the setting went to the active window alone.
    EXPECT_EQ(MarkerOf(2, 3).active, 0);
    // Marker numbers past the diagram's 30 markers never reach the display (the fake fails the
    // test when an index outside 0..29 is asked for).
    RunCases({
        {"CALC:MARK31:STAT ON\n", "", {-114}},
        {"CALC:MARK31:X?\n", "\n", {-114}},
        {"CALC:MARK99:FUNC MAX\n", "", {-114}},
        {"CALC5:MARK1 ON\n", "", {-114}},
        {"CALC:MARK:STAT?;:CALC:MARK31?\n", "on;\n", {-114}},
    });
}

TEST_F(Display, MarkerSettingsAndTheirAnswers)
{
    Add(1, "T1");
    // Fixed and the value are set on the fake directly, so the first TYPE? and the Y? below must
    // read them from the marker rather than from something the driver remembered.
    fake::Marker& m = MarkerOf(1, 1);
    m.fixed = 1;
    m.value = -12.5;
    // The stimulus limits are inclusive: 10 MHZ and 40 GHZ are taken, while 9999999 and
    // 40000000001, one below and one above, give -222. After a semicolon the next header continues
    // at the level of the previous one, so DISC ON;DISC? asks for the same node. Range 0 means the
    // full range and 2 a user range, which reads back as 1.
    RunCases({
        {"CALC:MARK:TYPE?\n", "FIXed\n", {}},
        {"CALC:MARK:TYPE NORM\n", "", {}},
        {"CALC:MARK:TYPE?\n", "NORMal\n", {}},
        {"CALC:MARK:DISC ON;DISC?\n", "on\n", {}},
        {"CALC:MARK:FUNC:TRAC 1;TRAC?\n", "on\n", {}},
        {"CALC:MARK:X 9999999\n", "", {-222}},
        {"CALC:MARK:X MAX\n", "", {-222}},
        {"CALC:MARK:X 40000000001\n", "", {-222}},
        {"CALC:MARK:X 10 MHZ\n", "", {}},
        {"CALC:MARK:X?\n", "10000000\n", {}},
        {"CALC:MARK:X 40 GHZ\n", "", {}},
        {"CALC:MARK:X?\n", "40000000000\n", {}},
        {"CALC:MARK:Y? 'T1'\n", "-12.5\n", {}},
        {"CALC:MARK:Y?\n", "\n", {-109}},
        {"CALC:MARK:Y 'T1'\n", "", {-113}},
        {"CALC:MARK:FUNC:DOM:USER 0\n", "", {}},
        {"CALC:MARK:FUNC:DOM:USER?\n", "0\n", {}},
        {"CALC:MARK:FUNC:DOM:USER 2\n", "", {}},
        {"CALC:MARK:FUNC:DOM:USER:RANG?\n", "1\n", {}},
        {"CALC:MARK:FUNC:DOM:USER:STAR 4 GHZ;STOP 6 GHZ\n", "", {}},
        {"CALC:MARK:FUNC:DOM:USER:STAR?\n", "4000000000\n", {}},
        {"CALC:MARK:FUNC:DOM:USER:STOP?\n", "6000000000\n", {}},
        {"CALC:MARK:TARG -3\n", "", {}},
        {"CALC:MARK:TARG:VAL?\n", "-3\n", {}},
        {"CALC:MARK:FUNC:TRAC:SOUR 'T1'\n", "", {}},
        {"CALC:MARK:FUNC:TRAC:SOUR?\n", "T1\n", {}},
        {"CALC:MARK:FUNC:TRAC:SOUR\n", "", {-109}},
    });
    // Shows that the trace name given to Y? was handed on to the marker.
    EXPECT_EQ(m.valueAsked, "T1");
    EXPECT_EQ(m.stimulus, 4e10);
    EXPECT_EQ(m.rangeStart, 4e9);
    EXPECT_EQ(m.rangeStop, 6e9);
    // Selecting user range 2 must have cleared the flag, which is 1 in a new marker and was put to
    // 1 again by range 0.
    EXPECT_EQ(m.fullRange, 0);
    // A name in Cyrillic letters comes back as it was written.
    EXPECT_EQ(Run("CALC:MARK:FUNC:TRAC:SOUR 'Тр1'\n"), "");
    EXPECT_EQ(m.srcTrace, "Тр1");
    EXPECT_EQ(Run("CALC:MARK:FUNC:TRAC:SOUR?\n"), "Тр1\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Display, MarkerFunctionsSelectTheSearchAndAnswerItsMode)
{
    Diagrams(1);
    struct Row {
        const char* keyword;
        std::int32_t mode;
        const char* answer;
    };
    // The mode numbers are those the fake stores in its four search calls: 0 for free, 1 for
    // minimum, 2 for maximum and 3 for level. The long keyword MAXIMUM must give the same mode and
    // the same mixed-case answer as MAX.
    const Row rows[] = {{"MAX", 2, "MAXimum"}, {"MIN", 1, "MINimum"}, {"TARG", 3, "TARGet"},
                        {"OFF", 0, "OFF"}, {"MAXIMUM", 2, "MAXimum"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keyword);
        EXPECT_EQ(Run(std::string("CALC:MARK2:FUNC ") + r.keyword + "\n"), "");
        // Checks marker 2 rather than marker 1, so a handler that dropped the number would fail
        // here.
        EXPECT_EQ(MarkerOf(1, 2).mode, r.mode);
        EXPECT_EQ(Run("CALC:MARK2:FUNC?\n"), std::string(r.answer) + "\n");
        EXPECT_EQ(Run("CALC:MARK2:FUNC:SEL?\n"), std::string(r.answer) + "\n");
        EXPECT_TRUE(Errors().empty());
    }
}

// A marker that refuses a setting fails the command with the mapped status; its queries keep
// their stated answers when it gives none.
TEST_F(Display, RefusedMarkerSettingsFailAndSilentMarkersAnswerTheirDefaults)
{
    Diagrams(1);
    fake::Marker& m = MarkerOf(1, 1);
    // The marker keeps its values while it refuses, so each command meets the same starting state.
    // E_INVALIDARG must come out as -224, and E_FAIL further down as -109.
    m.refuse = Platform::E_INVALIDARG;
    const char* settings[] = {
        "CALC:MARK ON\n",           "CALC:MARK:DISC ON\n",          "CALC:MARK:TYPE FIX\n",
        "CALC:MARK:X 1 GHZ\n",      "CALC:MARK:FUNC MAX\n",         "CALC:MARK:FUNC:TRAC ON\n",
        "CALC:MARK:FUNC:TRAC:SOUR 'T1'\n", "CALC:MARK:FUNC:DOM:USER 1\n",
        "CALC:MARK:FUNC:DOM:USER:STAR 1e9\n", "CALC:MARK:FUNC:DOM:USER:STOP 2e9\n",
        "CALC:MARK:TARG -3\n",
    };
    for (const char* s : settings) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Run(s), "");
        EXPECT_EQ(Errors(), std::vector<int>{-224});
    }
    m.refuse = Platform::E_FAIL;
    EXPECT_EQ(Run("CALC:MARK:FUNC MIN\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-109});
    // Still off and without a search after the refused commands, since a refused put or search
    // leaves the fake's fields alone.
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(m.mode, 0);

    // The fake writes its value and then returns E_FAIL. The stimulus held here is 1e9, so the
    // answer 10000000 to X? proves that the handler drops what came with a failed call and uses
    // its own default.
    m.mute = true;
    RunCases({
        {"CALC:MARK:X?\n", "10000000\n", {}},
        {"CALC:MARK:Y? 'T1'\n", "0\n", {}},
        {"CALC:MARK:FUNC:DOM:USER:STAR?\n", "0\n", {}},
        {"CALC:MARK:FUNC:DOM:USER:STOP?\n", "0\n", {}},
        {"CALC:MARK:TARG?\n", "0\n", {}},
        {"CALC:MARK?\n", "off\n", {}},
        {"CALC:MARK:TYPE?\n", "NORMal\n", {}},
        {"CALC:MARK:FUNC?\n", "OFF\n", {}},
        // The source trace's status is the query's result.
        {"CALC:MARK:FUNC:TRAC:SOUR?\n", "\n", {-109}},
    });
}

TEST_F(Display, MarkerCommandsNeedTheActiveWindowAmongTheDiagrams)
{
    Diagrams(2);
    // With two diagrams the valid indices are 0 and 1, so 3 names no window. Settings and queries
    // alike must then give -221.
    m_pDevice->m_nActiveWindow = 3;
    const char* commands[] = {
        "CALC:MARK ON\n", "CALC:MARK?\n", "CALC:MARK:DISC?\n", "CALC:MARK:TYPE FIX\n",
        "CALC:MARK:X 1e9\n", "CALC:MARK:X?\n", "CALC:MARK:Y? 'T1'\n", "CALC:MARK:FUNC MAX\n",
        "CALC:MARK:FUNC?\n", "CALC:MARK:FUNC:TRAC ON\n", "CALC:MARK:FUNC:TRAC:SOUR 'T1'\n",
        "CALC:MARK:FUNC:TRAC:SOUR?\n", "CALC:MARK:FUNC:DOM:USER 0\n",
        "CALC:MARK:FUNC:DOM:USER:STAR?\n", "CALC:MARK:FUNC:DOM:USER:STOP 1e9\n",
        "CALC:MARK:TARG?\n", "CALC:MARK:AOFF\n",
    };
    for (const char* c : commands) {
        SCOPED_TRACE(c);
        Run(c);
        EXPECT_EQ(Errors(), std::vector<int>{-221});
    }
    // A negative index has to be refused as well, not just one past the end.
    m_pDevice->m_nActiveWindow = -1;
    Run("CALC:MARK ON\n");
    EXPECT_EQ(Errors(), std::vector<int>{-221});
    // No marker was read or written on the way to the errors, in either diagram.
    EXPECT_EQ(MarkerCalls(), 0);
}

TEST_F(Display, MarkersOffResetsTheActiveWindowInEitherForm)
{
    Diagrams(2);
    // Index 1 is the second diagram, whose log entries begin with "Diagram2".
    m_pDevice->m_nActiveWindow = 1;
    // Neither suffix is checked.
    RunCases({
        {"CALC:MARK:AOFF\n", "", {}},
        {"CALC5:MARK40:AOFF\n", "", {}},
        {"CALC:MARK:AOFF?\n", "\n", {-113}},
    });
    // The reset is seen in the shared log, because MarkersReset changes no field of the fake.
    // Checking that Diagram1 is missing shows that neither suffix picked a window.
    EXPECT_TRUE(k4t.log.Has("Diagram2.MarkersReset"));
    EXPECT_FALSE(k4t.log.Has("Diagram1.MarkersReset"));
    // A failed reset must reach the error queue: E_POINTER comes out as -310.
    k4t.diagrams->diagrams[1]->resetResult = Platform::E_POINTER;
    Run("CALC:MARK:AOFF\n");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
}

// ---------------------------------------------------------------- time domain and smoothing

TEST_F(Display, TimeRangeWithinTheLimitOfTheUnit)
{
    Ptr<fake::Trace> t = Selected();
    fake::TimeDomain& f = *t->timeDomain;
    // In the unit TIME the ends may reach 1 s either way, the limit itself included, so 1 S passes
    // while 1.5 S and -1.000001 give -222. After UNIT DIST the limit is smaller: 20 US is refused
    // and 5 US is taken.
    RunCases({
        {"CALC:TRAN:TIME:STAR 1 S\n", "", {}},
        {"CALC:TRAN:TIME:STAR 1.5 S\n", "", {-222}},
        {"CALC:TRAN:TIME:STAR?\n", "1\n", {}},
        {"CALC:TRAN:TIME:STAR -200 NS\n", "", {}},
        {"CALC:TRAN:TIME:STAR?\n", "-2e-07\n", {}},
        {"CALC:TRAN:TIME:STOP -1.000001\n", "", {-222}},
        {"CALC:TRAN:TIME:UNIT DIST\n", "", {}},
        {"CALC:TRAN:TIME:UNIT?\n", "DISTance\n", {}},
        {"CALC:TRAN:TIME:STAR 20 US\n", "", {-222}},
        {"CALC:TRAN:TIME:STOP 5 US\n", "", {}},
        {"CALC:TRAN:TIME:STOP?\n", "5e-06\n", {}},
    });
    EXPECT_EQ(f.stimulusType, 1);
    // Start still holds the -200 NS put before the unit changed. The refused 20 US did not
    // overwrite it, and the change of unit did not rescale it.
    EXPECT_DOUBLE_EQ(f.start, -2e-7);
    // The unit is remembered, not read back: a change in the Launcher's page keeps the limit.
    f.stimulusType = 0;
    // UNIT? reads the filter and so answers TIME, yet 0.5 is still checked against the distance
    // limit. The second 0.5 passes because the UNIT command has updated the remembered unit.
    RunCases({
        {"CALC:TRAN:TIME:UNIT?\n", "TIME\n", {}},
        {"CALC:TRAN:TIME:STAR 0.5\n", "", {-222}},
        {"CALC:TRAN:TIME:UNIT TIME\n", "", {}},
        {"CALC:TRAN:TIME:STAR 0.5\n", "", {}},
    });
}

// Covers the two ways a range is fitted into the limit, 10 us for DIST and 1 s for TIME. A new
// centre is kept and the span shrinks around it; a new span is kept and the centre moves.
TEST_F(Display, CentreAndSpanKeepTheRangeInsideTheLimit)
{
    Ptr<fake::Trace> t = Selected();
    fake::TimeDomain& f = *t->timeDomain;
    struct Row {
        const char* unit;
        double start, stop;
        const char* command;
        double newStart, newStop;
    };
    // CENT 9 US on a span of 4 us would give 7..11 us; the end stops at 10 and the start follows
    // to 8, so the centre stays 9. SPAN 10 US on 4..8 us would give 1..11 us and is moved to 0..10
    // us. SPAN 0.2 S around 0.925 would end at 1.025 and is moved to 0.8..1.
    const Row rows[] = {
        {"DIST", 0, 4e-6, "CENT 9 US", 8e-6, 1e-5},
        {"DIST", 0, 4e-6, "CENT -9 US", -1e-5, -8e-6},
        {"DIST", 0, 4e-6, "CENT 1 US", -1e-6, 3e-6},
        {"DIST", 4e-6, 8e-6, "SPAN 10 US", 0, 1e-5},
        {"DIST", -8e-6, -4e-6, "SPAN 10 US", -1e-5, 0},
        {"TIME", 0.9, 0.95, "SPAN 0.2 S", 0.8, 1},
        {"TIME", 0.1, 0.3, "SPAN 0.1", 0.15, 0.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        // The unit goes first because it decides the limit for the row. The start and stop are
        // then written straight into the filter, so that no range check touches the starting
        // state.
        EXPECT_EQ(Run(std::string("CALC:TRAN:TIME:UNIT ") + r.unit + "\n"), "");
        f.start = r.start;
        f.stop = r.stop;
        EXPECT_EQ(Run(std::string("CALC:TRAN:TIME:") + r.command + "\n"), "");
        EXPECT_TRUE(Errors().empty());
        EXPECT_NEAR(f.start, r.newStart, 1e-15);
        EXPECT_NEAR(f.stop, r.newStop, 1e-15);
    }
    f.start = 0.2;
    f.stop = 0.6;
    // The centre is (0.2 + 0.6) / 2 and the span 0.6 - 0.2, both 0.4. A span of 2.2 is wider than
    // the whole range of -1..1 and a centre of 1.1 lies outside it, so these are refused rather
    // than fitted.
    RunCases({
        {"CALC:TRAN:TIME:CENT?\n", "0.4\n", {}},
        {"CALC:TRAN:TIME:SPAN?\n", "0.4\n", {}},
        {"CALC:TRAN:TIME:SPAN 2.2\n", "", {-222}},
        {"CALC:TRAN:TIME:CENT 1.1\n", "", {-222}},
    });
    // The two refused commands must leave both ends exactly as they were.
    EXPECT_EQ(f.start, 0.2);
    EXPECT_EQ(f.stop, 0.6);
}

TEST_F(Display, TimeDomainSwitchWindowAndFailures)
{
    Ptr<fake::Trace> t = Selected();
    fake::TimeDomain& f = *t->timeDomain;
    // Set on the filter itself, so the first answer shows that the window type is read back from
    // the trace.
    f.windowType = 2;
    RunCases({
        {"CALC:TRAN:TIME:WIND?\n", "NUTTall\n", {}},
        {"CALC:TRAN:TIME:WIND HAMM\n", "", {}},
        {"CALC:TRAN:TIME:WIND?\n", "HAMMing\n", {}},
        {"CALC:TRAN:TIME:WIND RECT\n", "", {}},
        {"CALC:TRAN:TIME:WIND?\n", "RECT\n", {}},
        {"CALC:TRAN:TIME:STAT ON\n", "", {}},
        {"CALC:TRAN:TIME:STAT?\n", "on\n", {}},
        {"CALC:TRAN:TIME:STAT 0\n", "", {}},
        {"CALC:TRAN:TIME:STAT?\n", "off\n", {}},
        // Settings check the channel suffix, queries do not.
        {"CALC5:TRAN:TIME:STAT ON\n", "", {-114}},
        {"CALC5:TRAN:TIME:STAT?\n", "off\n", {}},
    });
    // A window type outside the known ones is answered as RECT, without an error.
    f.windowType = 7;
    EXPECT_EQ(Run("CALC:TRAN:TIME:WIND?\n"), "RECT\n");
    // A refused put ends the command.
    f.putResult = Platform::E_FAIL;
    RunCases({
        {"CALC:TRAN:TIME:STAT ON\n", "", {-109}},
        {"CALC:TRAN:TIME:UNIT DIST\n", "", {-109}},
    });
    // The remembered unit must stay TIME when the filter refuses DIST; otherwise later range
    // checks would use the limit of a unit that the filter never took.
    EXPECT_EQ(m_pDevice->m_state.m_nTimeUnit, 0);
    f.putResult = Platform::S_OK;
    // From here the filter fails to be found in three ways. A trace without it answers
    // E_INVALIDARG (-224), and one whose filter has no automation object answers E_NOTIMPL (-310).
    // A trace that no longer carries the selected name gives 223, for smoothing too.
    t->hasTimeDomain = false;
    RunCases({{"CALC:TRAN:TIME:STAT ON\n", "", {-224}}});
    t->hasTimeDomain = true;
    // `f` is a plain reference into the object this pointer held, so nothing below may use it.
    t->timeDomain = nullptr;
    RunCases({{"CALC:TRAN:TIME:STAT?\n", "\n", {-310}}});
    t->name = "T9";
    RunCases({{"CALC:TRAN:TIME:STAR 0\n", "", {223}}, {"CALC:SMO?\n", "\n", {223}}});
}

TEST_F(Display, FiltersNeedASelectedParameter)
{
    // The trace exists but has not been selected. The -227 therefore comes from the missing
    // selection, not from an empty diagram.
    Add(1, "T1");
    RunCases({
        {"CALC:TRAN:TIME:STAT ON\n", "", {-227}},
        {"CALC:TRAN:TIME:SPAN?\n", "\n", {-227}},
        {"CALC:SMO ON\n", "", {-227}},
        {"CALC:SMO:APER?\n", "\n", {-227}},
    });
}

TEST_F(Display, SmoothingSwitchAndAperture)
{
    Ptr<fake::Trace> t = Selected();
    fake::Smoothing& f = *t->smoothing;
    // The aperture is checked before it is cut to a whole number: 0.5 and 31 give -222, while 30.9
    // passes and is stored as 30. As with the time domain, a wrong channel number stops a setting
    // but not a query.
    RunCases({
        {"CALC:SMO ON\n", "", {}},
        {"CALC:SMO:STAT?\n", "on\n", {}},
        {"CALC:SMO:APER 0.5\n", "", {-222}},
        {"CALC:SMO:APER 31\n", "", {-222}},
        {"CALC:SMO:APER 30.9\n", "", {}},
        {"CALC:SMO:APER?\n", "30\n", {}},
        {"CALC:SMO:APER MAX\n", "", {}},
        {"CALC:SMO:APER?\n", "1\n", {}},
        {"CALC5:SMO:APER 3\n", "", {-114}},
        {"CALC5:SMO:APER?\n", "1\n", {}},
    });
    // The two puts come from 30.9 and MAX. The refused values and the CALC5 setting did not reach
    // the filter.
    EXPECT_EQ(f.bandwidthPuts, 2);
    t->hasSmoothing = false;
    RunCases({{"CALC:SMO OFF\n", "", {-224}}});
}

// ---------------------------------------------------------------- math traces

TEST_F(Display, MathTraceCreatedInTheActiveWindowOrTheFirst)
{
    Diagrams(2);
    // Index 5 names no diagram. Unlike the marker commands, which fail with -221 in that case,
    // creating a math trace falls back to the first diagram.
    m_pDevice->m_nActiveWindow = 5;
    RunCases({
        {"CALC:MATH:CRE 'M'\n", "", {}},
        {"CALC:MATH:CRE?\n", "\n", {-113}},
        {"CALC:MATH:CRE\n", "", {-109}},
        {"CALC5:MATH:CRE 'X'\n", "", {-114}},
    });
    ASSERT_EQ(k4t.diagrams->diagrams[0]->traces.size(), 1u);
    // The fake first calls a new trace "Math1", so the name M shows that the driver renamed it.
    // Type 2 is what the fake gives to math traces.
    EXPECT_EQ(k4t.diagrams->diagrams[0]->traces[0]->name, "M");
    EXPECT_EQ(k4t.diagrams->diagrams[0]->traces[0]->type, 2);
    m_pDevice->m_nActiveWindow = 1;
    EXPECT_EQ(Run("CALC:MATH:CRE 'M2'\n"), "");
    ASSERT_EQ(k4t.diagrams->diagrams[1]->traces.size(), 1u);
    EXPECT_EQ(k4t.diagrams->diagrams[1]->traces[0]->name, "M2");
    // With no diagram left even the fallback has nowhere to put the trace, so the command gives
    // -221.
    k4t.diagrams->diagrams.clear();
    Run("CALC:MATH:CRE 'M3'\n");
    EXPECT_EQ(Errors(), std::vector<int>{-221});
}

TEST_F(Display, MathExpressionAndOperandsOfTheSelectedTrace)
{
    Add(1, "T1");
    Add(1, "T2");
    // With nothing selected, SOUR3 gives -114 and SOUR gives -221, so the operand number is
    // checked before the selection. Operand n goes to sources[n - 1], and SOUR without a number
    // means operand 1.
    RunCases({
        {"CALC:MATH:FUNC?\n", "\n", {-221}},
        {"CALC:MATH:FUNC 'T1-T2'\n", "", {-221}},
        {"CALC:MATH:SOUR 'T1'\n", "", {-221}},
        {"CALC:MATH:SOUR3 'T1'\n", "", {-114}},
        {"CALC:MATH:CRE 'M'\n", "", {}},
        {"CALC:PAR:SEL 'T2'\n", "", {}},
        // The new trace is not selected: the expression goes to the previous selection.
        {"CALC:MATH:FUNC 'A-B'\n", "", {}},
        {"CALC:PAR:SEL 'M'\n", "", {}},
        {"CALC:MATH:FUNC 'T1-T2'\n", "", {}},
        {"CALC:MATH:FUNC?\n", "T1-T2\n", {}},
        {"CALC5:MATH:FUNC?\n", "T1-T2\n", {}},
        {"CALC:MATH:SOUR 'T1'\n", "", {}},
        {"CALC:MATH:SOUR2 'T2'\n", "", {}},
        {"CALC:MATH:SOUR?\n", "T1\n", {}},
        {"CALC:MATH:SOUR1?\n", "T1\n", {}},
        {"CALC:MATH:SOUR2?\n", "T2\n", {}},
        {"CALC:MATH:SOUR1 'Тр2'\n", "", {}},
        {"CALC:MATH:SOUR1?\n", "Тр2\n", {}},
        {"CALC:MATH:SOUR3?\n", "\n", {-114}},
        {"CALC:MATH:SOUR2\n", "", {-109}},
        {"CALC:MATH:FUNC\n", "", {-109}},
        {"CALC5:MATH:SOUR 'T1'\n", "", {-114}},
    });
    // The traces stand in the order they were made: T1, T2, then M. The expression A-B is on T2,
    // which was selected when the command ran.
    const auto& traces = k4t.diagrams->diagrams[0]->traces;
    EXPECT_EQ(traces[1]->mathOperation, "A-B");
    EXPECT_EQ(traces[2]->mathOperation, "T1-T2");
    EXPECT_EQ(traces[2]->sources[0], "Тр2");
    EXPECT_EQ(traces[2]->sources[1], "T2");
    // A refused expression ends the command with its status.
    traces[2]->mathResult = Platform::E_INVALIDARG;
    RunCases({{"CALC:MATH:FUNC 'T1-'\n", "", {-224}}});
}

// ---------------------------------------------------------------- windows

TEST_F(Display, WindowCatalogueAndVisibility)
{
    RunCases({{"DISP:CAT?\n", "\"\"\n", {}}});
    // More diagrams than the catalogue lists: it stops at 9 although 12 exist. DISP:VIS? answers
    // in capitals, unlike the marker queries with their "on" and "off".
    Diagrams(12);
    RunCases({
        {"DISP:CAT?\n", "\"1,2,3,4,5,6,7,8,9\"\n", {}},
        {"DISP:CAT\n", "", {-113}},
        {"DISP:VIS 1\n", "", {}},
        {"DISP:VIS?\n", "ON\n", {}},
        {"DISP:VIS OFF\n", "", {}},
        {"DISP:VIS?\n", "OFF\n", {}},
        {"DISP:VIS ON\n", "", {}},
    });
    EXPECT_EQ(k4t.plotara->visible, 1);
    EXPECT_EQ(Run("DISP:VIS 0\n"), "");
    EXPECT_EQ(k4t.plotara->visible, 0);
}

TEST_F(Display, WindowsAddedRemovedAndActivated)
{
    Diagrams(2);
    // ON accepts an existing window or the next free number: with two windows 3 is taken and 4
    // gives -114. A further WIND3 ON, when window 3 already exists, adds a fourth window.
    RunCases({
        {"DISP:WIND4 ON\n", "", {-114}},
        {"DISP:WIND3 ON\n", "", {}},
        {"DISP:WIND3?\n", "1\n", {}},
        {"DISP:WIND4:STAT?\n", "0\n", {}},
        {"DISP:WIND3 ON\n", "", {}},
        {"DISP:WIND4?\n", "1\n", {}},
    });
    EXPECT_EQ(k4t.diagrams->diagrams.size(), 4u);
    // The display adds nothing beyond its limit: the command still succeeds.
    RunCases({{"DISP:WIND5 ON\n", "", {}}});
    EXPECT_EQ(k4t.diagrams->diagrams.size(), 4u);
    // Removal needs an existing window. The display keeps its last diagram and answers S_FALSE,
    // which the driver reports as -310.
    RunCases({
        {"DISP:WIND5 OFF\n", "", {-114}},
        {"DISP:WIND4 OFF\n", "", {}},
        {"DISP:WIND3:STAT OFF\n", "", {}},
        {"DISP:WIND2 OFF\n", "", {}},
        {"DISP:WIND1 OFF\n", "", {-310}},
        {"DISP:WIND?\n", "1\n", {}},
    });
    EXPECT_EQ(k4t.diagrams->diagrams.size(), 1u);
    // Gives the index a known value, so the check after the refused WIND2:ACT can show that it was
    // left alone.
    m_pDevice->m_nActiveWindow = 0;
    RunCases({
        {"DISP:WIND2:ACT\n", "", {-114}},
        {"DISP:WIND:ACT?\n", "\n", {-113}},
    });
    EXPECT_EQ(m_pDevice->m_nActiveWindow, 0);
    Diagrams(2);
    RunCases({{"DISP:WIND2:ACT\n", "", {}}});
    EXPECT_EQ(m_pDevice->m_nActiveWindow, 1);
    // Activation has to reach both sides: the device's own index and the display's selected
    // diagram.
    EXPECT_EQ(k4t.diagrams->selected, 1);
    // Markers and math traces now address the second diagram.
    RunCases({{"CALC:MARK4 ON\n", "", {}}, {"CALC:MATH:CRE 'M'\n", "", {}}});
    EXPECT_EQ(MarkerOf(2, 4).active, 1);
    EXPECT_EQ(MarkerOf(1, 4).active, 0);
    EXPECT_EQ(k4t.diagrams->diagrams[1]->traces.back()->name, "M");
}

TEST_F(Display, WindowTraceCatalogueListsThatWindowsNames)
{
    Add(1, "S11");
    Add(2, "T1");
    Add(2, "Тр2");
    RunCases({
        {"CALC:PAR:SEL 'S11'\n", "", {}},
        {"DISP:WIND2:CAT?\n", "\"T1,Тр2\"\n", {}},
        {"DISP:WIND:CAT?\n", "\"S11\"\n", {}},
        {"DISP:WIND3:CAT?\n", "\n", {-114}},
        {"DISP:WIND2:CAT\n", "", {-113}},
    });
    // Asked once more because the rows above listed window 1 after window 2. The checks below look
    // at what the latest listing leaves behind.
    EXPECT_EQ(Run("DISP:WIND2:CAT?\n"), "\"T1,Тр2\"\n");
    // Listing walks through the traces and leaves the device's current trace on the last one
    // listed, replacing the S11 selected before. The cast compares the interface pointers, since
    // the address of the whole object may differ from that of its interface.
    EXPECT_EQ(m_pDevice->m_pTrace.get(),
              static_cast<ScpiSna::ITrace_COM*>(k4t.diagrams->diagrams[1]->traces[1].get()));
    EXPECT_EQ(k4t.diagrams->selected, 1);
    // Listing does not activate the window.
    EXPECT_EQ(m_pDevice->m_nActiveWindow, 0);
}

TEST_F(Display, TraceVisibilityAndScales)
{
    Ptr<fake::Trace> a = Add(1, "T1");
    Ptr<fake::Trace> b = Add(1, "T2");
    // The reference position must lie in 1..10 and is cut to a whole number after the check, so
    // 10.9 is stored as 10 while 0.5 and 11 are refused. A division of 0 is refused as well. A
    // missing window or trace gives -114.
    RunCases({
        {"DISP:WIND:TRAC2 OFF\n", "", {}},
        {"DISP:WIND:TRAC2?\n", "0\n", {}},
        {"DISP:WIND1:TRAC1:STAT?\n", "1\n", {}},
        {"DISP:WIND:TRAC3?\n", "\n", {-114}},
        {"DISP:WIND2:TRAC?\n", "\n", {-114}},
        {"DISP:WIND:TRAC2:Y:AUTO\n", "", {}},
        {"DISP:WIND:TRAC2:Y:SCAL:AUTO?\n", "\n", {-113}},
        {"DISP:WIND:TRAC2:Y:PDIV 2.5\n", "", {}},
        {"DISP:WIND:TRAC2:Y:PDIV?\n", "2.5\n", {}},
        {"DISP:WIND:TRAC2:Y:PDIV 0\n", "", {-222}},
        {"DISP:WIND:TRAC2:Y:PDIV MIN\n", "", {-222}},
        {"DISP:WIND:TRAC2:Y:PDIV MAX\n", "", {}},
        {"DISP:WIND:TRAC2:Y:RLEV -35.5\n", "", {}},
        {"DISP:WIND:TRAC2:Y:SCAL:RLEV?\n", "-35.5\n", {}},
        {"DISP:WIND:TRAC2:Y:RPOS 10.9\n", "", {}},
        {"DISP:WIND:TRAC2:Y:RPOS?\n", "10\n", {}},
        {"DISP:WIND:TRAC2:Y:RPOS 0.5\n", "", {-222}},
        {"DISP:WIND:TRAC2:Y:RPOS 11\n", "", {-222}},
        {"DISP:WIND:TRAC2:Y:RPOS MIN\n", "", {-222}},
        {"DISP:WIND:TRAC3:Y:RPOS 3\n", "", {-114}},
    });
    EXPECT_EQ(a->visible, 1);
    EXPECT_EQ(b->visible, 0);
    EXPECT_EQ(b->autoScaled, 1);
    EXPECT_EQ(b->scaleDiv, 1);
    EXPECT_EQ(b->scaleRef, -35.5);
    EXPECT_EQ(b->refPos, 10);
    // The first trace keeps its initial scale, so the TRAC2 settings did not spill over to it.
    EXPECT_EQ(a->scaleDiv, 10);
    EXPECT_EQ(a->refPos, 5);
}

// The parser asks for the number before a handler runs (-109); a scale setting that reaches its
// handler without one is -131 and changes nothing.
TEST_F(Display, ScaleSettingsWithoutTheirNumber)
{
    Ptr<fake::Trace> t = Add(1, "T1");
    RunCases({{"DISP:WIND:TRAC:Y:PDIV\n", "", {-109}}});
    // Just the two suffixes, window and trace, as the handlers would receive them when the number
    // is missing. Calling the handlers directly goes round the parser, which would stop such a
    // message with -109.
    std::vector<ScpiCore::SScpiValue> suffixes(2);
    for (ScpiCore::SScpiValue& v : suffixes)
        v.kind = ScpiCore::kValueSuffix;
    for (auto handler : {&ScpiSna::HandleWindowTraceDivision, &ScpiSna::HandleWindowTraceReference,
                         &ScpiSna::HandleWindowTracePosition}) {
        ScpiCore::SScpiResult result;
        // The code is returned and also stored in the result, and the two must agree.
        EXPECT_EQ(handler(suffixes, false, m_pDevice, &result), -131);
        EXPECT_EQ(result.code, -131);
    }
    EXPECT_EQ(t->scaleDiv, 10);
    EXPECT_EQ(t->scaleRef, 0);
    EXPECT_EQ(t->refPos, 5);
}

} // namespace
