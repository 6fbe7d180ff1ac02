// The "marker" element: which markers are written, the defaults of missing items, keywords,
// trace names, the counter and difference lines, and a full round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "DiagramKitTestSupport/MarkerRecords.h"
#include "MarkersManagerFixture.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::ExpectSameRecord;
using DiagramKitTest::Same;
// Checks what a marker writes into its XML element and what it makes of an element it reads.
// Settings go in through SetParams, Write serializes the marker into a new document, and Read
// parses text, hands it to a marker and returns the record that marker then holds. Several tests
// use one marker for a whole table of cases, so a case relies on Reset, or on the read itself, to
// drop what the case before it left behind.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MarkerXmlTest : public DiagramKitTest::MarkersManagerFixture {
protected:
    // The marker written into a fresh "markerList"; its "marker" element or null.
    PLCore::CXmlNode Write(CMarker& m, int id = 0)
    {
        // The document is a member so that it still exists while the caller looks into the
        // returned element. A new one for each call means the list holds nothing from an earlier
        // Write.
        dom = std::make_unique<PLCore::CXmlDom>();
        PLCore::CXmlNode list = PLCore::AddElement(dom->DocumentNode(), "markerList");
        // Zero is expected for a skipped marker too: a marker with nothing to write is no failure,
        // and only the null element returned below tells the two apart.
        EXPECT_EQ(m.Serialize(list, id), 0);
        return list.FirstChildElement("marker");
    }
    // The element parsed from text and read by marker i.
    SMarkParams Read(unsigned i, const std::string& xml)
    {
        std::unique_ptr<PLCore::CXmlDom> doc = PLCore::CXmlDom::Parse(xml);
        // An ASSERT macro can't be used in a function that returns a value, so a parse failure is
        // recorded here and the null document is caught by the test that follows.
        EXPECT_TRUE(doc) << xml;
        if (!doc)
            return {};
        // The read changes marker i itself, and the returned record is a copy taken afterwards.
        // Whatever the marker computes from the element, such as its line bits, is therefore part
        // of the result.
        EXPECT_EQ(M(i).Deserialize(doc->DocumentElement()), 0);
        return M(i).GetParams();
    }
    std::unique_ptr<PLCore::CXmlDom> dom;
};

TEST_F(MarkerXmlTest, UntouchedMarkerWritesNothing)
{
    AddTrace("S21");
    EXPECT_TRUE(Write(M(4)).IsNull());
    // The frame's height is no setting that makes a marker touched.
    M(4).SetFlagPos(20);
    EXPECT_TRUE(Write(M(4)).IsNull());
    // Each of these does.
    const auto touch = std::initializer_list<void (*)(SMarkParams&)>{
        [](SMarkParams& p) { p.bTracking = false; },
        [](SMarkParams& p) { p.bDiscrete = true; },
        [](SMarkParams& p) { p.Mode = mMinPower; },
        [](SMarkParams& p) { p.nStimulusFraction = 2; },
        [](SMarkParams& p) { p.nValueFraction = 5; },
        [](SMarkParams& p) { p.dExcursion = 1.5; },
        [](SMarkParams& p) { p.ExtremeMode = xSingle; },
        [](SMarkParams& p) { p.bDeltaMeasure = true; },
        [](SMarkParams& p) { p.bFullRange = false; },
    };
    // The changes have no names, so the failure message gives their position from zero: "change 3"
    // is the stimulus fraction set to 2.
    int k = 0;
    for (auto change : touch) {
        // Starting from a reset marker, each change has to make the marker touched by itself,
        // without help from the one before.
        M(5).Reset(false);
        SMarkParams p = M(5).GetParams();
        change(p);
        M(5).SetParams(&p);
        PLCore::CXmlNode e = Write(M(5), 5);
        ASSERT_FALSE(e.IsNull()) << "change " << k;
        EXPECT_EQ(e.GetAttribute("id"), "5") << "change " << k;
        ++k;
    }
}

TEST_F(MarkerXmlTest, HiddenLinkedTraceIsWrittenEmptyAndReadsBackUnlinked)
{
    TraceInterface* s21 = AddTrace("S21");
    TraceInterface* t2 = AddTrace("T2");
    Feed(Peaks({200}));
    CMarker& m = Placed(2, "T2");
    // Traces are numbered from zero in the order they were added: S21 is 0, T2 is 1.
    ASSERT_EQ(m.GetParams().nTrace, 1);
    EXPECT_EQ(m.GetSeriesTitle(3), "T2");
    t2->SetVisible(false);
    EXPECT_EQ(m.GetSeriesTitle(3), "");
    PLCore::CXmlNode e = Write(m, 2);
    ASSERT_FALSE(e.IsNull());
    // The fallback differs from the expected empty string, so an attribute that is absent can't
    // pass for one written empty.
    EXPECT_EQ(PLCore::GetNodeStringValue(e, "action/linkTrace/@value", "missing"), "");
    EXPECT_TRUE(e.SelectSingleNode("lineList/line[@sourceTrace='T2']").IsNull());
    ASSERT_FALSE(e.SelectSingleNode("lineList/line[@sourceTrace='']").IsNull());
    // (With a visible trace left, an unlinked marker that is switched on links itself to it.)
    s21->SetVisible(false);
    // Another marker reads the element, so nothing marker 2 still holds can influence the result.
    const SMarkParams p = Read(7, e.Xml());
    EXPECT_EQ(p.nTrace, -1);
    EXPECT_FALSE(LineBit(p.uLineMask, 3));
}

TEST_F(MarkerXmlTest, ElementWithIdAndEnabledOnlyTakesTheMissingItemsDefaults)
{
    // No trace: an unparked marker would link itself to the first one.
    const SMarkParams p = Read(3, R"(<marker id="3" enabled="false"/>)");
    // The defaults for missing items are not the values of a marker that was never touched. Here
    // the excursion becomes 0.5, while the harmonics tests find 5.0 in an untouched marker;
    // likewise a missing parked state reads as not parked, though Reset leaves a marker parked.
    EXPECT_EQ(p.dExcursion, 0.5);
    EXPECT_EQ(p.nStimulusFraction, 3);
    EXPECT_EQ(p.nValueFraction, 2);
    EXPECT_FALSE(p.bParked);
    EXPECT_FALSE(M(3).GetParked());
    EXPECT_TRUE(p.bFullRange);
    EXPECT_EQ(p.dRangeStop, 40000.0);
    EXPECT_EQ(p.uLineMask, 1u);
    EXPECT_EQ(p.nTrace, -1);
    EXPECT_EQ(p.Mode, mFrequency);
    EXPECT_EQ(p.ExtremeMode, xOff);
    EXPECT_TRUE(p.bTracking);
    EXPECT_EQ(p.dFramePos, 50.0);
    EXPECT_FALSE(p.bDivergenceRight);
    EXPECT_EQ(p.dCounterAccuracy, 1000.0);
    // NaN compares unequal even to itself, so these three can't be checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(p.dStep) && std::isnan(p.dMinStep) && std::isnan(p.dMaxStep));
}

TEST_F(MarkerXmlTest, KeywordsReadAndWritten)
{
    // The keywords are case-sensitive, and an unknown one reads as off or as the free mode.
    // "fixed" has two meanings: the adaptive search under extremeMode, the level search under
    // action.
    struct Case {
        const char* xml;
        EExtremeMode extreme;
        int index;
        EMarkMode mode;
    } cases[] = {
        {R"(<marker id="1"><extremeMode value="true"/></marker>)", xSingle, 0, mFrequency},
        {R"(<marker id="1"><extremeMode value="inband"/></marker>)", xSingle, 0, mFrequency},
        {R"(<marker id="1"><extremeMode value="fixed" index="2"/></marker>)", xAdaptive, 2,
         mFrequency},
        {R"(<marker id="1"><extremeMode value="TRUE"/></marker>)", xOff, 0, mFrequency},
        {R"(<marker id="1"><extremeMode value="other"/><action value="maximum"/></marker>)", xOff,
         0, mMaxPower},
        {R"(<marker id="1"><action value="fixed"/></marker>)", xOff, 0, mLevelPower},
        {R"(<marker id="1"><action value="minimum"/></marker>)", xOff, 0, mMinPower},
        {R"(<marker id="1"><action value="upward"/></marker>)", xOff, 0, mFrequency},
    };
    for (const Case& c : cases) {
        // Marker 1 reads every row, so a missing item has to fall back to its default. The third
        // row leaves the adaptive mode with index 2, and the fourth must still give xOff and 0.
        const SMarkParams p = Read(1, c.xml);
        EXPECT_EQ(p.ExtremeMode, c.extreme) << c.xml;
        EXPECT_EQ(p.nExtremum, c.index) << c.xml;
        EXPECT_EQ(p.Mode, c.mode) << c.xml;
    }
    // Written: the keyword of each value; @index only for the adaptive mode.
    const char* extremeWords[] = {"off", "inband", "fixed"};
    // The loop number is cast to the enumeration and also picks the word, so both arrays depend on
    // the order of the enumerators. Reordering those means reordering the words.
    for (int x = 0; x < 3; ++x) {
        SMarkParams p = M(2).GetParams();
        p.ExtremeMode = static_cast<EExtremeMode>(x);
        // A nonzero index in all three modes shows that the mode, not a zero value, decides
        // whether @index is written.
        p.nExtremum = 4;
        // With the mode off nothing else would make this marker touched, and no element would be
        // written. The setting stays in marker 2 and serves the "free" mode of the next loop as
        // well.
        p.bFullRange = false;
        M(2).SetParams(&p);
        PLCore::CXmlNode e = Write(M(2), 2);
        EXPECT_EQ(PLCore::GetNodeStringValue(e, "extremeMode/@value"), extremeWords[x]) << x;
        EXPECT_EQ(e.SelectSingleNode("extremeMode/@index").IsNull(), x != 2) << x;
    }
    const char* modeWords[] = {"free", "minimum", "maximum", "fixed"};
    for (int mode = 0; mode < 4; ++mode) {
        SMarkParams p = M(2).GetParams();
        p.Mode = static_cast<EMarkMode>(mode);
        M(2).SetParams(&p);
        EXPECT_EQ(PLCore::GetNodeStringValue(Write(M(2), 2), "action/@value"), modeWords[mode])
            << mode;
    }
}

TEST_F(MarkerXmlTest, CounterAndDifferenceLinesComeFromTheirSettings)
{
    AddTrace("S21");
    AddTrace("T2");
    // The switch stays on for all rows, so a counter bit that is clear is due to the row's own
    // text.
    Manager().SetFreqCounterEnabled(true);
    struct Case {
        const char* xml;
        bool counter;
        bool difference;
    } cases[] = {
        {R"(<marker id="0"><frequencyCounter state="1"/></marker>)", true, false},
        {R"(<marker id="0"><frequencyCounter state="2"/></marker>)", true, false},
        {R"(<marker id="0"><action><deltaMeasure enabled="true" linkTrace="T2"/></action></marker>)",
         false, true},
        {R"(<marker id="0"><frequencyCounter state="0"/></marker>)", false, false},
    };
    for (const Case& c : cases) {
        // Marker 0 keeps its state between rows, so the last two rows also show that a counter or
        // difference bit is cleared when its setting is gone.
        const SMarkParams p = Read(0, c.xml);
        EXPECT_EQ(LineBit(p.uLineMask, kCounterLine), c.counter) << c.xml;
        EXPECT_EQ(LineBit(p.uLineMask, kDifferenceLine), c.difference) << c.xml;
        EXPECT_TRUE(LineBit(p.uLineMask, kStimulusLine)) << c.xml;
        if (c.difference) {
            EXPECT_EQ(p.nDeltaTrace, 1) << c.xml;
        }
    }
    // Neither line is written as a "line" element.
    SMarkParams p = M(0).GetParams();
    // Four bits are set but two lines are expected: bit 0, written with an empty source, and bit
    // 2, the line of trace 0.
    p.uLineMask = 1 | (std::uint64_t{1} << kCounterLine) | (std::uint64_t{1} << kDifferenceLine) |
                  (std::uint64_t{1} << 2);
    p.nCounterState = 1;
    p.bDeltaMeasure = true;
    p.nTrace = 0;
    p.nDeltaTrace = 1;
    M(0).SetParams(&p);
    PLCore::CXmlNode e = Write(M(0), 0);
    ASSERT_FALSE(e.IsNull());
    const auto lines = e.SelectNodes("lineList/line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].GetAttribute("sourceTrace"), "");
    EXPECT_EQ(lines[1].GetAttribute("sourceTrace"), "S21");
}

TEST_F(MarkerXmlTest, CounterAccuracyThatIsNoPositiveNumberReadsAsTheDefault)
{
    AddTrace("S21");
    // Infinity is refused although it is above zero, and 0.5 is kept: the limit is zero, not one.
    struct Case {
        const char* accuracy;
        double expected;
    } cases[] = {{"0", 1000}, {"-5", 1000}, {"NaN", 1000}, {"INF", 1000}, {"-INF", 1000},
                 {"abc", 1000}, {"250", 250}, {"0.5", 0.5}};
    for (const Case& c : cases) {
        // The counter state is 0 in each row, so the accuracy is read whether or not the counter
        // runs.
        const SMarkParams p =
            Read(0, std::string(R"(<marker id="0"><frequencyCounter state="0" accuracy=")") +
                        c.accuracy + R"("/></marker>)");
        EXPECT_EQ(p.dCounterAccuracy, c.expected) << c.accuracy;
    }
}

TEST_F(MarkerXmlTest, FullySetMarkerReadsBackEqual)
{
    AddTrace("S21");
    AddTrace("T2");
    AddTrace("T3");
    Feed(Peaks({100, 200, 300}));
    Manager().SetFreqCounterEnabled(true);
    channel.SetParameter("reference_level", "-10");
    // A searching difference marker, or a free one that does not track (a free marker has no
    // difference); the steps stay NaN only while parked (a placed marker takes the stimulus
    // multiplier for them).
    struct Case {
        const char* name;
        EMarkMode mode;
        bool tracking;
        double step;
        double minStep;
        double maxStep;
        bool parked;
    } cases[] = {
        {"maximum of a difference", mMaxPower, true, 0.25, 10.0, 1e6, false},
        {"free, parked, steps NaN", mFrequency, false, kNaN, kNaN, kNaN, true},
        {"free, parked, some steps NaN", mFrequency, false, 1.0, kNaN, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool delta = c.mode != mFrequency;
        CMarker& from = Placed(6, "T2");
        SMarkParams p = from.GetParams();
        p.nTrace = 1;
        p.nDeltaTrace = 2;
        p.dTargetLevel = -12.5;
        p.dDivergence = 3.25;
        p.dPosition = 150.0;
        p.bFullRange = false;
        p.dRangeStart = 50.0;
        p.dRangeStop = 350.0;
        p.bEnabled = !c.parked;
        p.bDeltaMeasure = delta;
        p.bShowStatInfo = true;
        p.dFramePos = 37.5;
        p.bDivergenceRight = true;
        p.Mode = c.mode;
        p.nStimulusFraction = 4;
        p.nValueFraction = 5;
        // Bits 3 and 4 are the lines of T2 and T3. Bit 2, that of S21, stays clear, so the trip
        // has to keep a gap as well as the set bits.
        p.uLineMask = 1 | (std::uint64_t{1} << 1) | (std::uint64_t{1} << 3) |
                      (std::uint64_t{1} << 4);
        if (delta)
            SetLineBit(p.uLineMask, kDifferenceLine, true);
        p.bParked = c.parked;
        p.bTracking = c.tracking;
        p.bDiscrete = true;
        p.ExtremeMode = xAdaptive;
        p.dExcursion = 0.75;
        p.nCounterState = 1;
        p.dCounterAccuracy = 100.0;
        p.dStep = c.step;
        p.dMinStep = c.minStep;
        p.dMaxStep = c.maxStep;
        p.nExtremum = 3;
        from.SetParams(&p);
        if (c.parked)
            from.Park();
        // The reference is the record the marker holds, not p, since SetParams may adjust what it
        // is given and such a change is no loss of the round trip.
        const SMarkParams before = from.GetParams();
        const bool activated = from.GetActivated();
        const double stands = from.GetFreq();
        PLCore::CXmlNode e = Write(from, 6);
        ASSERT_FALSE(e.IsNull());
        // The element is already written, so the reset can't touch it. It blanks the marker that
        // reads next, and equality can then come only from the XML.
        from.Reset(false);
        ASSERT_TRUE(from.GetParked());
        const SMarkParams back = Read(6, e.Xml());
        // The parked rows carry NaN steps, so this comparison has to count two NaNs as equal.
        ExpectSameRecord(back, before);
        EXPECT_EQ(from.GetParked(), c.parked);
        EXPECT_EQ(from.GetActivated(), activated);
        EXPECT_PRED2(Same, from.GetFreq(), stands);
        from.Reset(false);
    }
}

} // namespace
