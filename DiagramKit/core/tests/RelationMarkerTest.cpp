// Relation markers on a real diagram: the value and its text, the names the expression sees,
// statistics, the line's placement, the drag, the indicator drop, the menu and the "relation"
// element.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PluginManager.h"
#include "DiagramKit/RelationMarker.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FakePlugins.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"
#include "Platform/UiDispatcher.h"

namespace RelationMarkerTests {

using namespace DiagramKit;
using namespace DiagramKitTest;

constexpr unsigned kPoints = 401; // 50 .. 250 MHz in steps of 0.5 MHz
constexpr double kStart = 50e6;
constexpr double kStep = 0.5e6;
// The plot is 400 pixels wide for 200 MHz and 300 pixels high for 100 percent of the frame
// position. So 2 pixels are 1 MHz and 3 pixels are 1 percent: 100 MHz lies at x = 40 + 50 x 2 =
// 140 and 120 MHz at x = 180. The expected pixels in the placement, drag and drop tests rest on
// these numbers.
const TRect kPlot{40, 10, 440, 310};

// A channel whose stimulus multiplier a test may force to 0.
class TestChannel : public CMeasurement {
public:
    bool zeroMultiplier = false;
    std::int64_t GetStimulusMultiplier() override
    {
        return zeroMultiplier ? 0 : CMeasurement::GetStimulusMultiplier();
    }
};

// A diagram whose traces load the filters of the given factory.
class FilterDiagram : public CDiagram {
public:
    // The factory is borrowed, not owned: whoever builds the diagram has to keep it alive as long
    // as the diagram.
    FilterDiagram(DiagramControlInterface* control, IModulesFactory* factory)
        : CDiagram(control), m_factory(factory)
    {
    }
    IModulesFactory* GetFilterFactory() override { return m_factory; }

private:
    IModulesFactory* m_factory;
};

// Each test gets one diagram with a fake host, one channel of 401 points and a folder holding one
// fake filter library. The helpers are meant to run in the order AddTrace, Feed, Placed, Joined,
// because a marker is linked to a trace by its name and reads its value from the data; Band does
// all of it for the common pair.
class RelationMarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        // The expected texts, such as "20.000", need a point as decimal separator and no digit
        // grouping. TearDown takes this process-wide format back.
        Platform::SetNumberFormat({".", ""});
        // The file name has to match the mask "/Flt*.so" handed to the factory below. The trend
        // tests ask the trace for this filter as "TREND".
        loader.Add("FltTrend.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "TREND", "FILTER_STATIC"));
        factory = std::make_unique<CModulesFactory>("FILTER", loader.folder.path().c_str(),
                                                    "/Flt*.so");
        control.strings["IncludedFilters"] = "TREND";
        channel.SetName("S21");
        channel.SetStimulusQuantity("Hz");
        // 401 points make 400 intervals, so the last stimulus is 50 MHz + 400 x 0.5 MHz = 250 MHz.
        channel.SetStimulusRange(kStart, kStart + kStep * (kPoints - 1), true);
        channel.SetResponseQuantity("dB");
        channel.SetPointsCount(kPoints);
        MakeDiagram();
    }
    void MakeDiagram()
    {
        // The old diagram goes before the new one is built, so that two diagrams never share the
        // control and the channel. It also goes before the geometry it points to is replaced
        // below. Markers, relations and traces taken from the old diagram are invalid after this
        // call.
        diagram.reset();
        diagram = std::make_unique<FilterDiagram>(&control, factory.get());
        diagram->SetName("D1");
        diagram->SetFirstMeasurement(&channel);
        geometry = std::make_unique<FixedPlotGeometry>(*diagram->GetChartModel(), kPlot);
        diagram->SetPlotGeometry(geometry.get());
        diagram->SetChartSize(480, 340);
    }
    // The host's stimulus unit; the range stays 50 .. 250 MHz.
    void SetUnit(const char* unit)
    {
        channel.SetStimulusQuantity(unit);
        const std::string u = unit;
        // An unlisted unit counts as Hz with a divisor of 1. With "MHz" the channel is told 50 ..
        // 250.
        const double m = u == "kHz" ? 1e3 : u == "MHz" ? 1e6 : u == "GHz" ? 1e9 : 1.0;
        channel.SetStimulusRange(kStart / m, (kStart + kStep * (kPoints - 1)) / m, true);
    }
    void TearDown() override
    {
        // The diagram goes first, while the geometry it points to, the dialog backend and the
        // dispatcher are still in place.
        diagram.reset();
        geometry.reset();
        Platform::ResetNumberFormat();
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    CMarkersManager& Manager() { return *dynamic_cast<CMarkersManager*>(diagram->Markers()); }
    // Indices count from 0, but expressions and captions count from 1: M(0) is "м1" and M(11) is
    // "м12".
    CMarker& M(unsigned i) { return *Manager().Marker(i); }
    CRelationMarker& R(unsigned k) { return *Manager().Relation(k); }
    TraceInterface* AddTrace(const std::string& name)
    {
        EXPECT_TRUE(diagram->AddDataTrace());
        // The new trace is taken from the end of the list, which is why the count is read after
        // adding.
        TraceInterface* t = diagram->GetTrace(static_cast<int>(diagram->GetTraceCount()) - 1);
        t->SetName(name);
        // The manager learns the name as the diagram's list gives it.
        Manager().UpdateSeries(diagram->GetTraceCount() - 1, t);
        return t;
    }
    // y(i) = i / 10 over the whole sweep.
    void Feed()
    {
        std::vector<double> x, y;
        // Data blocks carry the stimulus in the host's unit.
        const double unit = double(channel.CMeasurement::GetStimulusMultiplier());
        for (unsigned i = 0; i < kPoints; ++i) {
            x.push_back((kStart + kStep * i) / unit);
            // The value at a stimulus of f MHz is (f - 50) / 5: 10.0 at 100 MHz (point 100), 14.0
            // at 120 MHz (point 140), 2.0 at 60 MHz (point 20). Each trace fed here gets the same
            // curve.
            y.push_back(i / 10.0);
        }
        channel.AddData(0, static_cast<int>(kPoints), x.data(), y.data(), nullptr, true);
    }
    // The trace must already carry this name, or the link is refused and the expectation fails.
    // The stimulus is given in Hz even when the host's unit is another one.
    CMarker& Placed(unsigned i, const char* trace, double stimulus)
    {
        CMarker& m = M(i);
        EXPECT_EQ(m.LinkToTrace(trace), 0);
        m.SetActive(true);
        m.SetOnFreq(stimulus, true, true);
        return m;
    }
    // Relation k between markers a and b with the given record changes, as a drop makes it.
    CRelationMarker& Joined(unsigned k, unsigned a, unsigned b, SConnParams p = {})
    {
        CRelationMarker& r = R(k);
        // The link is made on both sides: the relation gets its two markers, and each marker gets
        // the relation with its number.
        r.Connect(&M(a), &M(b));
        M(a).Connect(&r, static_cast<int>(k));
        M(b).Connect(&r, static_cast<int>(k));
        // The indices and the active flag are overwritten after the caller's changes, so values
        // set for them in p have no effect. SetParams comes last, when the markers are connected,
        // and gives 0 only for an accepted record.
        p.nMarkerA = static_cast<std::int32_t>(a);
        p.nMarkerB = static_cast<std::int32_t>(b);
        p.bActive = true;
        EXPECT_EQ(r.SetParams(&p), 0);
        return r;
    }
    // Two markers at 100 and 120 MHz on trace "A" and relation 0 between them.
    CRelationMarker& Band(SConnParams p = {})
    {
        AddTrace("A");
        Feed();
        // The default expression gives |100 - 120| = 20 MHz here, and the two marker lines stand
        // at x = 140 and x = 180.
        Placed(0, "A", 100e6);
        Placed(1, "A", 120e6);
        return Joined(0, 0, 1, std::move(p));
    }

    // Members are destroyed in reverse order, so the order here matters: the diagram is last and
    // goes first, before the geometry, channel, control and factory it uses, and the factory goes
    // before the loader that holds its library.
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    FakePluginLoader loader;
    std::unique_ptr<CModulesFactory> factory;
    FakeControl control;
    TestChannel channel;
    std::unique_ptr<FixedPlotGeometry> geometry;
    std::unique_ptr<CDiagram> diagram;
};

// ---------------------------------------------------------------- defaults and value

TEST_F(RelationMarkerTest, NewRelationsAreInvisibleInactiveAndJoinMarkerTwoToMarkerOne)
{
    // All ten relations exist from the start. Joining markers activates one of them rather than
    // creating a new one.
    ASSERT_EQ(Manager().GetRelationCount(), 10);
    for (unsigned k = 0; k < 10; ++k) {
        CRelationMarker& r = R(k);
        EXPECT_EQ(Manager().GetRelation(k), static_cast<IRelation*>(&r));
        const SConnParams p = r.GetParams();
        EXPECT_FALSE(p.bActive);
        EXPECT_EQ(p.dFramePos, 50.0);
        // The letters а and б are Cyrillic and stand for the relation's two markers; "арг" is a
        // marker's stimulus. Dividing by 10^6 turns Hz into the MHz of the default print text.
        EXPECT_EQ(p.szExpression, "abs(а.арг-б.арг)/10^6");
        EXPECT_EQ(p.szPrint, "%зн МГц");
        EXPECT_EQ(p.szDescription, "Полоса, МГц");
        EXPECT_EQ(p.nTruncSize, 3u);
        EXPECT_FALSE(r.IsShowing());
        EXPECT_FALSE(r.LineControl().Visible());
        EXPECT_FALSE(r.LabelControl().Visible());
        // Slot 0 holds the second marker and slot 1 the first. An index past the two slots gives
        // null.
        EXPECT_EQ(r.GetMarker(0), &M(1));
        EXPECT_EQ(r.GetMarker(1), &M(0));
        EXPECT_EQ(r.GetMarker(2), nullptr);
    }
}

TEST_F(RelationMarkerTest, BandBetweenMarkersReadsTwentyMegahertzInBothOrders)
{
    CRelationMarker& r = Band();
    EXPECT_TRUE(r.IsShowing());
    EXPECT_EQ(r.GetText(), "20.000 МГц");
    // Only the order of the pair changes. The difference turns from -20 to +20 MHz, and abs in the
    // expression hides that.
    r.Connect(&M(1), &M(0));
    EXPECT_EQ(r.GetText(), "20.000 МГц");
    // The markers move: the text follows.
    M(1).SetOnFreq(150e6, true, true);
    // The relation's text is compared only after the manager has updated: |100 - 150| = 50 MHz.
    Manager().Update(nullptr);
    EXPECT_EQ(r.GetText(), "50.000 МГц");
}

TEST_F(RelationMarkerTest, FormatsAndPlaceholders)
{
    const struct {
        const char* expression;
        const char* print;
        unsigned decimals;
        const char* text;
    } cases[] = {
        {"abs(а.арг-б.арг)/10^6", "", 3, "20.000"},
        {"abs(а.арг-б.арг)/10^6", "", 0, "20"},
        {"10", "%20log10 дБ", 1, "20.0 дБ"},
        {"0", "%20log10 дБ", 1, "NAN дБ"},          // NAN stays without statistics
        {"100", "%10log10 / %20log10", 2, "20.00 / 40.00"},
        {"10", "%20LOG10", 1, "%20LOG10"},          // the log test is case-sensitive
        {"10", "%ЗН и %зН", 1, "10.0 и 10.0"},      // the replacement is not
        {"10", "%ср / %ско", 2, "Н/Д / Н/Д"},
        {"10", "%выб", 2, "0"},
        {"10", "%МИН", 2, "%МИН"},                  // no statistics: capitals are no placeholder
        {"0/0", "%зн %мин", 1, "Н/Д Н/Д"},          // with statistics every NAN is replaced
        {"1/3", "%зн", 5, "0.33333"},
    };
    CRelationMarker& r = Band();
    // The log placeholders work on the expression's value: 10 gives 20 x log10(10) = 20.0, and 100
    // gives 20.00 with the factor 10 and 40.00 with the factor 20. An empty print text leaves the
    // bare number with the chosen decimals. A value that is not a number reads "NAN" in a print
    // text without statistics and "Н/Д" in one with them.
    for (const auto& c : cases) {
        // Starting from the current record keeps the marker indices and the active flag, so only
        // the three fields under test change.
        SConnParams p = r.GetParams();
        p.szExpression = c.expression;
        p.szPrint = c.print;
        p.nTruncSize = c.decimals;
        // An accepted record rewrites the text at once; no manager update is needed before the
        // comparison.
        ASSERT_EQ(r.SetParams(&p), 0) << c.expression;
        EXPECT_EQ(r.GetText(), c.text) << c.expression << " | " << c.print;
    }
}

TEST_F(RelationMarkerTest, StatisticsCountTheLinkedTracesUpdatesAndRestart)
{
    SConnParams p;
    // The placeholders stand for the number of samples, their mean, the minimum and the maximum.
    p.szPrint = "%выб %ср %мин %макс";
    p.nTruncSize = 1;
    CRelationMarker& r = Band(p);
    EXPECT_TRUE(r.GetParams().bHasStatistics);
    TraceInterface* a = diagram->GetTrace(0);
    r.UpdateStat(a);
    M(1).SetOnFreq(130e6, true, false);
    r.UpdateStat(a);
    r.UpdateStat(a);
    r.UpdateValues();
    // The three samples are 20, 30 and 30 MHz: the first was taken before the marker moved to 130
    // MHz, the other two after. The mean is 80 / 3 = 26.7.
    EXPECT_EQ(r.GetText(), "3 26.7 20.0 30.0");
    r.UpdateStat(nullptr); // another trace adds nothing
    AddTrace("B");
    // Neither marker is linked to trace B, so its updates are no samples of this relation.
    r.UpdateStat(diagram->GetTrace(1));
    r.UpdateValues();
    EXPECT_EQ(r.GetText(), "3 26.7 20.0 30.0");
    r.StatReset();
    // The reset rewrites the text itself. With no samples the count is 0 and the other figures
    // have no value.
    EXPECT_EQ(r.GetText(), "0 Н/Д Н/Д Н/Д");
    // The flag is computed whatever the caller says.
    p = r.GetParams();
    p.szPrint = "%зн";
    p.bHasStatistics = true;
    r.SetParams(&p);
    EXPECT_FALSE(r.GetParams().bHasStatistics);
}

TEST_F(RelationMarkerTest, CompactModeShowsBothCaptionsAndHidesTheLine)
{
    CRelationMarker& r = Band();
    Manager().SetCompact(true);
    r.UpdateValues();
    r.Repaint();
    // With the line hidden, the text itself has to name the pair, by the markers' numbers counted
    // from 1.
    EXPECT_EQ(r.GetText(), "1<->2: 20.000 МГц");
    EXPECT_FALSE(r.LineControl().Visible());
    EXPECT_FALSE(r.IsDraggable());
    EXPECT_TRUE(r.LabelControl().Visible());
    // In compact mode the label's place comes from the manager, not from the frame position: here
    // 5 pixels in from the top left corner of the chart window.
    Manager().AllocateChartLabels();
    const TRect w = diagram->GetChartWindowBounds();
    EXPECT_EQ(r.LabelControl().Left(), w.left + 5);
    EXPECT_EQ(r.LabelControl().Top(), w.top + 5);
}

// The menu's compact switch takes the activated relations along, both ways.
TEST_F(RelationMarkerTest, CompactSwitchOfTheMenuRewritesTheRelationTexts)
{
    CRelationMarker& r = Band();
    ASSERT_FALSE(Manager().IsCompact());
    // Each call flips the mode. The text is expected to follow without UpdateValues or Repaint
    // being called here.
    Manager().SetMarkersMode();
    EXPECT_EQ(r.GetText(), "1<->2: 20.000 МГц");
    Manager().SetMarkersMode();
    EXPECT_EQ(r.GetText(), "20.000 МГц");
}

TEST_F(RelationMarkerTest, RefusedExpressionKeepsEverything)
{
    CRelationMarker& r = Band();
    const SConnParams before = r.GetParams();
    // A blank expression has no value to show: refused as well.
    for (const char* bad : {"abs(", "1,5", "а.арг+*2", "", " \t "}) {
        // The bad expressions are an unclosed bracket, a decimal comma, two operators in a row and
        // two blanks. The other changed fields would be acceptable by themselves, so a record
        // stored only in part would show up in the print text or the active flag.
        SConnParams p = before;
        p.szExpression = bad;
        p.szPrint = "%зн x";
        p.bActive = false;
        EXPECT_EQ(r.SetParams(&p), -1) << bad;
        const SConnParams now = r.GetParams();
        EXPECT_EQ(now.szExpression, before.szExpression);
        EXPECT_EQ(now.szPrint, before.szPrint);
        EXPECT_TRUE(now.bActive);
        EXPECT_EQ(r.GetText(), "20.000 МГц");
    }
}

// ---------------------------------------------------------------- names

TEST_F(RelationMarkerTest, TraceNamesAreDeclaredForEveryRelation)
{
    // The empty trace name leads to names that end right after the point, such as "б." and "м1.".
    // The bare "а." is the exception and is not declared.
    AddTrace("");
    AddTrace("Trace 1 (S21)");
    for (unsigned k = 0; k < 10; ++k) {
        CRelationMarker& r = R(k);
        EXPECT_FALSE(r.IsDeclared("а.")) << k;
        EXPECT_TRUE(r.IsDeclared("б.")) << k;
        // The numbered names cover м1 to м30 in every relation, whether or not the marker belongs
        // to its pair or is active at all.
        for (int n = 1; n <= 30; ++n) {
            EXPECT_TRUE(r.IsDeclared("м" + std::to_string(n) + ".")) << n;
            EXPECT_TRUE(r.IsDeclared("м" + std::to_string(n) + ".Trace 1 (S21)")) << n;
            EXPECT_TRUE(r.IsDeclared("м" + std::to_string(n) + ".арг")) << n;
        }
        EXPECT_TRUE(r.IsDeclared("а.Trace 1 (S21)"));
        EXPECT_TRUE(r.IsDeclared("а.арг"));
        EXPECT_TRUE(r.IsDeclared("б.арг"));
    }
}

TEST_F(RelationMarkerTest, ExpressionsOverTraceValuesWithAnyNameAndLength)
{
    const std::string longName = "Trace " + std::string(150, 'x') + " (S21)";
    for (const char* name : {"A", "Trace 1 (S21)", "S-21", "ток [мА]"}) {
        // A fresh diagram for each name keeps the traces of the pass before out of the declared
        // names.
        MakeDiagram();
        AddTrace(name);
        AddTrace(longName);
        Feed();
        Placed(0, name, 100e6); // point 100: 10.0
        Placed(1, name, 120e6); // point 140: 14.0
        Placed(2, name, 60e6);  // point 20: 2.0
        SConnParams p;
        const std::string n = name;
        // The names contain spaces, brackets, a minus sign and Cyrillic letters. They have to be
        // read as part of the name: "S-21" must not turn into a subtraction.
        p.szExpression = "б." + n + "-а." + n + "+м3." + n + "*(м3.арг/10^6)";
        p.szPrint = "%зн";
        p.nTruncSize = 2;
        // Relation 3 joins markers 0 and 1: a relation's number says nothing about which markers
        // it joins.
        CRelationMarker& r = Joined(3, 0, 1, p);
        EXPECT_EQ(r.GetText(), "124.00") << name; // 14 - 10 + 2 x 60
        EXPECT_DOUBLE_EQ(r.CalcCurValue(), 124.0) << name;
        // A 500-character expression over a 160-character name is kept whole.
        std::string longExpression = "а." + longName;
        // The long name has 162 characters, so in UTF-8 the text grows from 165 to 333 to 501
        // bytes. The added terms are multiplied by 0, so the result stays at the 10.0 of the first
        // term.
        while (longExpression.size() < 500)
            longExpression += "+0*б." + longName;
        p.szExpression = longExpression;
        ASSERT_EQ(r.SetParams(&p), 0);
        EXPECT_EQ(r.GetParams().szExpression, longExpression);
        // The marker is linked to the other trace, yet the name selects the long-named trace: its
        // value is read at the marker's stimulus.
        EXPECT_EQ(r.GetText(), "10.00") << name;
    }
}

TEST_F(RelationMarkerTest, EachMarkerNamedInTheExpressionGivesItsValue)
{
    AddTrace("A");
    Feed();
    Placed(0, "A", 100e6);  // 10.0
    Placed(1, "A", 120e6);  // 14.0
    // Index 11 is м12 and index 20 is м21. With м1 and м2 also in use, a name matched only by its
    // beginning would read the wrong marker and give a different number.
    Placed(11, "A", 80e6);  // 6.0
    Placed(20, "A", 60e6);  // 2.0
    SConnParams p;
    p.szPrint = "%зн";
    p.nTruncSize = 1;
    p.szExpression = "а.A";
    CRelationMarker& r = Joined(0, 0, 1, p);
    // Marker numbers that share their first digits, and the pair's own prefixes.
    const std::pair<const char*, const char*> cases[] = {
        {"м12.A", "6.0"},
        {"м1.A", "10.0"},
        {"м2.A-м12.A", "8.0"},
        {"м21.A*10+м12.A", "26.0"},
        {"а.A-б.A", "-4.0"},
        {"б.A+м12.арг/10^6", "94.0"},
        {"м1.A+а.A+б.A+м2.A+м12.A+м21.A", "56.0"},
    };
    // The last case adds up all of them: 10 + 10 + 14 + 14 + 6 + 2 = 56. In the case before it,
    // 14.0 is added to the stimulus of м12 in MHz, 14 + 80 = 94.
    for (const auto& [expression, text] : cases) {
        p.szExpression = expression;
        ASSERT_EQ(r.SetParams(&p), 0) << expression;
        EXPECT_EQ(r.GetText(), text) << expression;
    }
}

TEST_F(RelationMarkerTest, ANameNotYetKnownReadsNanUntilItsTraceComes)
{
    AddTrace("A");
    Feed();
    Placed(0, "A", 100e6);
    Placed(1, "A", 120e6);
    SConnParams p;
    // No trace is called B yet. The record is still accepted, unlike one with a syntax error, and
    // only the value is missing.
    p.szExpression = "а.B";
    p.szPrint = "%зн";
    CRelationMarker& r = Joined(0, 0, 1, p);
    EXPECT_EQ(r.GetText(), "NAN");
    AddTrace("B");
    Feed();
    // After the update the name is found. Marker а is linked to trace A but reads trace B at its
    // own 100 MHz, which is point 100 and gives 10.
    Manager().Update(nullptr);
    EXPECT_EQ(r.GetText(), "10.000");
}

TEST_F(RelationMarkerTest, MarkersNotActivatedKeepTheirLastValues)
{
    AddTrace("A");
    Feed();
    Placed(0, "A", 100e6);
    Placed(1, "A", 120e6);
    // Index 4 is м5. It is outside the pair, so the relation uses it only through the expression.
    Placed(4, "A", 70e6);
    SConnParams p;
    p.szExpression = "м5.арг/10^6";
    p.szPrint = "%зн";
    p.nTruncSize = 0;
    CRelationMarker& r = Joined(0, 0, 1, p);
    EXPECT_EQ(r.GetText(), "70");
    M(4).SetActive(false);
    // Moving a marker of the pair and updating gives the relation cause to compute again. It must
    // still find 70 for the marker that is off, not a missing value.
    M(0).SetOnFreq(101e6, true, true);
    Manager().Update(nullptr);
    EXPECT_EQ(r.GetText(), "70");
}

// ---------------------------------------------------------------- placement

TEST_F(RelationMarkerTest, LineRunsBetweenTheMarkersWithTheLabelCentredAbove)
{
    SConnParams p;
    p.dFramePos = 50.0;
    CRelationMarker& r = Band(p);
    const int xA = M(0).GetLeft(), xB = M(1).GetLeft();
    ASSERT_LT(xA, xB);
    EXPECT_EQ(r.LineControl().Left(), xA);
    EXPECT_EQ(r.LineControl().Width(), xB - xA);
    EXPECT_EQ(r.LineControl().Top(), 160); // 10 + 300 x 0.5
    EXPECT_EQ(r.LineControl().Height(), 1);
    const TLabel& l = r.LabelControl();
    EXPECT_EQ(l.Top(), 160 - 2 - l.Height());
    // The label is centred on the middle of the line: with markers at x = 140 and 180, that is x =
    // 160 less half the label's width.
    EXPECT_EQ(l.Left(), xA + (xB - xA) / 2 - l.Width() / 2);
    // The height counts the line (1 pixel), the label and the gap of 2 pixels between them. It is
    // also the least distance between the plot's top and the line.
    EXPECT_EQ(r.GetHeight(), 1 + l.Height() + 2);
    // The theme's background (white) gives black text and line.
    EXPECT_EQ(l.Record().Font.Color, clBlack);
    EXPECT_EQ(r.LineControl().Record().Pen.Color, clBlack);
}

TEST_F(RelationMarkerTest, FramePositionsOutsideThePlotAreKeptInside)
{
    const struct {
        double pos;
        int top; // the line's top
        // The position the record gives back is the one really used. At 0 percent the line is held
        // at 26, so that the label fits below the plot's top, and (26 - 10) x 100 / 300 = 5.33 is
        // read back. Finite values that are too large stop at the bottom, while NaN and infinity
        // fall back to 50.
        double reread;
    } cases[] = {
        {0.0, 10 + 1 + 13 + 2, 16 * 100.0 / 300},
        {100.0, 310, 100.0},
        {250.0, 310, 100.0},
        {std::numeric_limits<double>::quiet_NaN(), 160, 50.0},
        {std::numeric_limits<double>::infinity(), 160, 50.0},
        {1e300, 310, 100.0},
    };
    CRelationMarker& r = Band();
    for (const auto& c : cases) {
        SConnParams p = r.GetParams();
        p.dFramePos = c.pos;
        ASSERT_EQ(r.SetParams(&p), 0);
        EXPECT_EQ(r.LineControl().Top(), c.top) << c.pos;
        EXPECT_NEAR(r.GetParams().dFramePos, c.reread, 1e-9) << c.pos;
    }
}

TEST_F(RelationMarkerTest, HiddenWhileAMarkerIsOffAndShownAgainWithIt)
{
    CRelationMarker& r = Band();
    // Switching a marker off hides the relation but does not deactivate it, so switching the
    // marker on again is enough to bring it back. The controls are checked after a repaint.
    M(1).SetActive(false);
    r.Repaint();
    EXPECT_FALSE(r.IsShowing());
    EXPECT_FALSE(r.LineControl().Visible());
    EXPECT_FALSE(r.LabelControl().Visible());
    M(1).SetActive(true);
    r.Repaint();
    EXPECT_TRUE(r.IsShowing());
    EXPECT_TRUE(r.LabelControl().Visible());
    // The manager's reset reaches the relations: the default record, the line's old height
    // forgotten.
    SConnParams p = r.GetParams();
    // 20 percent differs from the default, so the 50 expected below can come only from the reset.
    p.dFramePos = 20;
    ASSERT_EQ(r.SetParams(&p), 0);
    Manager().Reset();
    EXPECT_FALSE(r.GetActivated());
    EXPECT_EQ(r.GetParams().szPrint, "%зн МГц");
    EXPECT_EQ(r.GetParams().dFramePos, 50.0);
}

// ---------------------------------------------------------------- drag

TEST_F(RelationMarkerTest, DragMovesTheLineAndSidewaysBothMarkers)
{
    CRelationMarker& r = Band();
    const int top = r.LineControl().Top();
    const double fA = M(0).GetFreq(), fB = M(1).GetFreq();
    // Shift held: only the height.
    r.ConOnMouseDown(SHotSpotMouse::Left, SHotSpotMouse::Shift, 10, 0, {});
    r.ConOnMouseMove(SHotSpotMouse::Left, SHotSpotMouse::Shift, 40, 30);
    r.ConOnMouseUp();
    EXPECT_EQ(r.LineControl().Top(), top + 30);
    // The line goes from 160 to 190, and (190 - 10) x 100 / 300 = 60 percent is stored in the
    // record. The sideways part of the movement, 30 pixels, is ignored while Shift is held.
    EXPECT_NEAR(r.GetParams().dFramePos, (top + 30 - 10) * 100.0 / 300, 1e-9);
    EXPECT_EQ(M(0).GetFreq(), fA);
    EXPECT_EQ(M(1).GetFreq(), fB);
    // Sideways: both markers by the same amount.
    const int xA = M(0).GetLeft(), xB = M(1).GetLeft();
    r.ConOnMouseDown(SHotSpotMouse::Left, 0, 10, 0, {});
    r.ConOnMouseMove(SHotSpotMouse::Left, 0, 30, 0);
    // Pressed at 10 and moved to 30 makes 20 pixels, or 10 MHz for each marker. Their distance
    // stays the same, and so does the text.
    EXPECT_EQ(M(0).GetLeft(), xA + 20);
    EXPECT_EQ(M(1).GetLeft(), xB + 20);
    EXPECT_EQ(r.LineControl().Left(), xA + 20);
    EXPECT_EQ(r.GetText(), "20.000 МГц");
    r.ConOnMouseUp();
    // Far to the right: the right marker stops at the plot's edge, the other keeps the gap.
    r.ConOnMouseDown(SHotSpotMouse::Left, 0, 10, 0, {});
    r.ConOnMouseMove(SHotSpotMouse::Left, 0, 1000, 0);
    // The markers stood at 160 and 200. The right one can go only to 440, so the left one ends at
    // 400 and the gap of 40 pixels is kept.
    EXPECT_EQ(M(1).GetLeft(), kPlot.right);
    EXPECT_EQ(M(0).GetLeft(), kPlot.right - (xB - xA));
    const int stopped = M(0).GetLeft();
    // Moving on against the edge must not push the left marker after the right one and close the
    // gap.
    r.ConOnMouseMove(SHotSpotMouse::Left, 0, 1000, 0);
    EXPECT_EQ(M(0).GetLeft(), stopped);
    r.ConOnMouseUp();
    // Far to the left.
    r.ConOnMouseDown(SHotSpotMouse::Left, 0, 500, 0, {});
    r.ConOnMouseMove(SHotSpotMouse::Left, 0, -1000, 0);
    EXPECT_EQ(M(0).GetLeft(), kPlot.left);
    EXPECT_EQ(M(1).GetLeft(), kPlot.left + (xB - xA));
    r.ConOnMouseUp();
    EXPECT_FALSE(r.IsDragging());
}

TEST_F(RelationMarkerTest, NoSidewaysDragWithAFixedOrSearchingMarker)
{
    for (int kind = 0; kind < 3; ++kind) {
        // Each kind starts from a new diagram, so a fixed or searching marker from the pass before
        // cannot affect the next one.
        MakeDiagram();
        CRelationMarker& r = Band();
        if (kind == 0)
            M(0).SetFixed(true);
        else if (kind == 1)
            M(1).SetMode(mMaxPower);
        else
            M(0).SetMode(mMinPower);
        // The positions are read after the mode is set, because changing the mode may itself move
        // a marker.
        const int xA = M(0).GetLeft(), xB = M(1).GetLeft();
        const int top = r.LineControl().Top();
        r.ConOnMouseDown(SHotSpotMouse::Left, 0, 10, 0, {});
        r.ConOnMouseMove(SHotSpotMouse::Left, 0, 60, -20);
        r.ConOnMouseUp();
        EXPECT_EQ(M(0).GetLeft(), xA) << kind;
        EXPECT_EQ(M(1).GetLeft(), xB) << kind;
        // Only the sideways part is blocked; the line still follows the mouse up by 20 pixels.
        EXPECT_EQ(r.LineControl().Top(), top - 20) << kind;
    }
}

TEST_F(RelationMarkerTest, LineStopsBelowThePlotTopByItsHeightAndAtTheBottom)
{
    CRelationMarker& r = Band();
    r.ConOnMouseDown(SHotSpotMouse::Left, SHotSpotMouse::Shift, 0, 0, {});
    r.ConOnMouseMove(SHotSpotMouse::Left, SHotSpotMouse::Shift, 0, -1000);
    // The label sits above the line, so the upper limit leaves room for the line, the gap and the
    // label. Both limits are reached within one drag, without releasing the button.
    EXPECT_EQ(r.LineControl().Top(), kPlot.top + r.GetHeight());
    r.ConOnMouseMove(SHotSpotMouse::Left, SHotSpotMouse::Shift, 0, 5000);
    EXPECT_EQ(r.LineControl().Top(), kPlot.bottom);
    r.ConOnMouseUp();
}

TEST_F(RelationMarkerTest, PressRestartsStatisticsUnlessShiftAndNotWhileDragging)
{
    SConnParams p;
    p.szPrint = "%выб";
    CRelationMarker& r = Band(p);
    TraceInterface* a = diagram->GetTrace(0);
    r.UpdateStat(a);
    r.UpdateStat(a);
    r.ConOnMouseDown(SHotSpotMouse::Left, SHotSpotMouse::Shift, 0, 0, {});
    r.ConOnMouseUp();
    r.UpdateValues();
    // A press with Shift has kept both samples.
    EXPECT_EQ(r.GetText(), "2");
    r.ConOnMouseDown(SHotSpotMouse::Left, 0, 0, 0, {});
    // The plain press restarts the count and rewrites the text at once, before the button is
    // released.
    EXPECT_EQ(r.GetText(), "0");
    r.UpdateStat(a);
    r.StatReset(); // while dragging: kept
    r.UpdateValues();
    // The one sample taken after the press is still counted, because the reset had no effect
    // during the drag.
    EXPECT_EQ(r.GetText(), "1");
    r.ConOnMouseUp();
}

// ---------------------------------------------------------------- drop from the indicator

TEST_F(RelationMarkerTest, DropFromTheIndicatorOntoAnotherMarkerJoinsThem)
{
    AddTrace("A");
    Feed();
    CMarker& a = Placed(0, "A", 100e6);
    CMarker& b = Placed(1, "A", 120e6);
    // Mouse positions are relative to the indicator image, so the image's own left and top are
    // subtracted from the chart pixels wanted.
    const TImage& image = a.GetFrame().Indicator();
    ASSERT_TRUE(image.Visible());
    // Dropping at b's line, 200 pixels down the chart.
    const int x = b.GetLeft() - image.Left(), y = 200 - image.Top();
    a.IndOnMouseDown(SHotSpotMouse::Left, 0, 1, 1);
    EXPECT_TRUE(a.GetLinkLine().IsVisible());
    a.IndOnMouseMove(SHotSpotMouse::Left, 0, x, y);
    const SLayerRecord& band = a.GetLinkLine().Control().Record();
    // A solid line in this colour shows that a marker was found under the mouse. Without a target
    // the line is dotted and black, as the next test checks.
    EXPECT_EQ(band.Pen.Color, 0xFF00FFu);
    EXPECT_EQ(band.Pen.Style, psSolid);
    EXPECT_EQ(band.Left, a.GetLeft());
    EXPECT_EQ(band.Width, b.GetLeft() - a.GetLeft());
    EXPECT_EQ(band.Top, 200);
    a.IndOnMouseUp(SHotSpotMouse::Left, 0, x, y);
    EXPECT_FALSE(a.GetLinkLine().IsVisible());
    // The first relation not yet in use is taken. The dragged marker becomes A and the one it is
    // dropped on becomes B.
    CRelationMarker& r = R(0);
    ASSERT_TRUE(r.GetActivated());
    const SConnParams p = r.GetParams();
    EXPECT_EQ(p.nMarkerA, 0);
    EXPECT_EQ(p.nMarkerB, 1);
    // The height of the drop becomes the frame position: 190 of 300 pixels, or 63.33 percent,
    // which puts the line back at exactly 200.
    EXPECT_NEAR(p.dFramePos, (200 - 10) * 100.0 / 300, 1e-9);
    EXPECT_EQ(r.LineControl().Top(), 200);
    EXPECT_EQ(r.GetText(), "20.000 МГц");
    for (unsigned k = 1; k < 10; ++k)
        EXPECT_FALSE(R(k).GetActivated()) << k;
    // Dragging a joined marker updates the relation.
    ASSERT_EQ(b.GetLeft(), 180);
    b.Move(20, 0, false);
    ASSERT_GT(b.GetFreq(), 125e6);
    // The expected text is built from the marker's real stimulus, so the test does not depend on
    // where exactly a move of 20 pixels lands.
    EXPECT_EQ(r.GetText(), Platform::FloatToStrF((b.GetFreq() - a.GetFreq()) / 1e6,
                                                 Platform::FloatFormat::Fixed, 15, 3) +
                               " МГц");
}

TEST_F(RelationMarkerTest, DropOntoNothingItselfOrWithTenInUseJoinsNothing)
{
    AddTrace("A");
    Feed();
    CMarker& a = Placed(0, "A", 100e6);
    CMarker& b = Placed(1, "A", 120e6);
    const TImage& image = a.GetFrame().Indicator();
    const struct {
        int x, y; // in chart pixels
        const char* what;
    } targets[] = {
        {300, 250, "empty chart"},
        {a.GetLeft(), 250, "its own line"},
    };
    for (const auto& t : targets) {
        a.IndOnMouseDown(SHotSpotMouse::Left, 0, 1, 1);
        a.IndOnMouseMove(SHotSpotMouse::Left, 0, t.x - image.Left(), t.y - image.Top());
        EXPECT_EQ(a.GetLinkLine().Control().Record().Pen.Style, psDot) << t.what;
        EXPECT_EQ(a.GetLinkLine().Control().Record().Pen.Color, clBlack) << t.what;
        a.IndOnMouseUp(SHotSpotMouse::Left, 0, t.x - image.Left(), t.y - image.Top());
        EXPECT_FALSE(a.GetLinkLine().IsVisible()) << t.what;
        for (unsigned k = 0; k < 10; ++k)
            EXPECT_FALSE(R(k).GetActivated()) << t.what << " " << k;
    }
    // All ten join the pair in the order 1, 0. A drop from marker 0 would store 0 as A, so a
    // relation that was overwritten would be noticed.
    for (unsigned k = 0; k < 10; ++k)
        Joined(k, 1, 0);
    const SConnParams before = R(0).GetParams();
    const int x = b.GetLeft() - image.Left(), y = 100 - image.Top();
    a.IndOnMouseDown(SHotSpotMouse::Left, 0, 1, 1);
    a.IndOnMouseUp(SHotSpotMouse::Left, 0, x, y);
    for (unsigned k = 0; k < 10; ++k)
        EXPECT_EQ(R(k).GetParams().nMarkerA, 1) << k;
    // A drop at y = 100 would have stored 30 percent instead of the default 50.
    EXPECT_EQ(R(0).GetParams().dFramePos, before.dFramePos);
}

// ---------------------------------------------------------------- menu

std::vector<std::string> MenuOf(CRelationMarker& r, MenuRecorder** control = nullptr,
                                std::unique_ptr<MenuRecorder>* keep = nullptr)
{
    std::vector<std::string> lines;
    auto menu = std::make_unique<MenuRecorder>(&lines);
    r.PrepareMenu(*menu);
    // The submenu pointer comes from the recorder, which is destroyed on return unless the caller
    // takes it over through keep. A caller asking for control therefore passes keep as well.
    if (control)
        *control = menu->Sub("Управление");
    if (keep)
        *keep = std::move(menu);
    return lines;
}

TEST_F(RelationMarkerTest, MenuItemsAndTheControlSubmenu)
{
    CRelationMarker& r = Band();
    // The recorder marks a submenu with ">", indents its items by two spaces and puts the item's
    // tag after the text. The trend refresh is disabled as long as the filter is off.
    EXPECT_EQ(MenuOf(r), (std::vector<std::string>{
                             "Свойства... 1", "-", "Копировать значение 2", ">Управление",
                             "  Установить диапазон сканирования 3", "  -",
                             "  Компенсация тренда (вкл/выкл) 4",
                             "  Обновить данные тренда 5 disabled", "-",
                             "Удалить связной маркер 0"}));
    // Markers on two traces, or a stimulus in GHz: the submenu stays empty.
    AddTrace("B");
    Feed();
    // The submenu needs both markers on the same trace; its four lines go and six of the ten
    // remain.
    ASSERT_EQ(M(1).LinkToTrace("B"), 0);
    EXPECT_EQ(MenuOf(r), (std::vector<std::string>{"Свойства... 1", "-", "Копировать значение 2",
                                                   ">Управление", "-",
                                                   "Удалить связной маркер 0"}));
}

TEST_F(RelationMarkerTest, StimulusUnitsThatAllowTheControlSubmenu)
{
    const struct {
        const char* unit;
        bool allowed;
    } cases[] = {{"Hz", true}, {"kHz", true}, {"MHz", true}, {"GHz", false}, {"hz", false},
                 {"s", false}, {"MHz ", false}};
    CRelationMarker& r = Band();
    for (const auto& c : cases) {
        // The unit must match exactly: lower case "hz" and "MHz " with a trailing space are
        // refused just like "s".
        diagram->GetTrace(0)->SetSrcQuantity(dvtStimulus, c.unit);
        EXPECT_EQ(MenuOf(r).size(), c.allowed ? 10u : 6u) << c.unit;
    }
}

TEST_F(RelationMarkerTest, SweepRangeIsSentLowerBoundFirstInTheHostsUnit)
{
    // The unit is set before the diagram is made and the data is fed, because Feed scales the
    // stimuli by the channel's multiplier.
    SetUnit("MHz");
    MakeDiagram();
    AddTrace("A");
    Feed();
    // The first marker is deliberately the higher one, so bounds sent in marker order would come
    // out reversed. The markers are placed in Hz, and the host gets 100e6 / 1e6 = 100 and 120.
    Placed(0, "A", 120e6);
    Placed(1, "A", 100e6);
    CRelationMarker& r = Joined(0, 0, 1);
    r.MenuClick(CRelationMarker::kTagSweep);
    ASSERT_EQ(control.sent.size(), 1u);
    EXPECT_EQ(control.sent[0].parameter, "Stimulus");
    EXPECT_EQ(control.sent[0].measurement, &channel);
    EXPECT_DOUBLE_EQ(control.sent[0].value1, 100.0);
    EXPECT_DOUBLE_EQ(control.sent[0].value2, 120.0);
    // A multiplier of 0 is reported and nothing is sent.
    channel.zeroMultiplier = true;
    r.MenuClick(CRelationMarker::kTagSweep);
    // The count is still the one from the first click. The multiplier is needed to convert the
    // bounds, so with 0 there is nothing meaningful to send.
    EXPECT_EQ(control.sent.size(), 1u);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_NE(dialogs.shown()[0].text.find("GetStimulusMultiplier() != 0"), std::string::npos);
}

TEST_F(RelationMarkerTest, TrendCompensationSwitchesTheTracesTrendFilter)
{
    CRelationMarker& r = Band();
    CFilter* trend = diagram->GetTrace(0)->GetFilter("TREND");
    ASSERT_NE(trend, nullptr);
    ASSERT_FALSE(trend->GetEnabled());
    // Switching on hands the filter the pair's stimuli in Hz as its limits and sets its update
    // flag.
    r.MenuClick(CRelationMarker::kTagTrend);
    EXPECT_TRUE(trend->GetEnabled());
    EXPECT_EQ(trend->GetParameter("x0"), "100000000");
    EXPECT_EQ(trend->GetParameter("x1"), "120000000");
    EXPECT_EQ(trend->GetParameter("update"), "1");
    // The relation remembers the trace by name, and through that name it finds the filter again to
    // refresh it or switch it off.
    EXPECT_EQ(r.TrendTraceName(), "A");
    EXPECT_EQ(r.GetTrendFilter(), trend);
    MenuRecorder* sub = nullptr;
    std::unique_ptr<MenuRecorder> keep;
    const std::vector<std::string> lines = MenuOf(r, &sub, &keep);
    EXPECT_EQ(lines[6], "  Компенсация тренда (вкл/выкл) 4 *");
    EXPECT_EQ(lines[7], "  Обновить данные тренда 5");
    // Refresh: new stimuli, the filter stays on.
    M(1).SetOnFreq(130.25e6, true, true);
    // The flag is cleared by hand, so the "1" expected below can come only from the refresh.
    trend->SetParameter("update", "0");
    r.MenuClick(CRelationMarker::kTagTrendUpdate);
    EXPECT_TRUE(trend->GetEnabled());
    // The limit is written out with every digit, neither rounded to whole MHz nor given an
    // exponent.
    EXPECT_EQ(trend->GetParameter("x1"), "130250000");
    EXPECT_EQ(trend->GetParameter("update"), "1");
    // Again: off.
    r.MenuClick(CRelationMarker::kTagTrend);
    EXPECT_FALSE(trend->GetEnabled());
    // A refresh only renews the limits of a filter that is on; it must not switch it on again.
    r.MenuClick(CRelationMarker::kTagTrendUpdate);
    EXPECT_FALSE(trend->GetEnabled());
    // On, then the relation is deleted: off with it.
    r.MenuClick(CRelationMarker::kTagTrend);
    ASSERT_TRUE(trend->GetEnabled());
    r.MenuClick(CRelationMarker::kTagDelete);
    EXPECT_FALSE(r.GetActivated());
    EXPECT_FALSE(trend->GetEnabled());
    EXPECT_EQ(r.TrendTraceName(), "");
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(RelationMarkerTest, TrendAtZeroBandShowsTheMessageOnly)
{
    CRelationMarker& r = Band();
    // Both markers stand at 100 MHz, so the band has no width.
    M(1).SetOnFreq(100e6, true, true);
    CFilter* trend = diagram->GetTrace(0)->GetFilter("TREND");
    for (int tag : {CRelationMarker::kTagTrend, CRelationMarker::kTagTrendUpdate}) {
        r.MenuClick(tag);
        EXPECT_FALSE(trend->GetEnabled());
        // The check comes before anything is written to the filter. It also comes before the
        // question whether the filter is on: the refresh shows the message here, although with a
        // normal band and the filter off it does nothing.
        EXPECT_EQ(trend->GetParameter("x0"), "");
    }
    ASSERT_EQ(dialogs.shown().size(), 2u);
    for (const auto& box : dialogs.shown()) {
        EXPECT_EQ(box.text, "Функция недоступна в нулевой полосе связного маркера");
        EXPECT_EQ(box.caption, "Компенсация тренда");
        EXPECT_EQ(box.icon, Platform::MsgIcon::Error);
    }
}

TEST_F(RelationMarkerTest, PropertiesAskTheManagersDialogWithThePresetsFile)
{
    CRelationMarker& r = Band();
    control.strings["MarkersRelFile"] = "/tmp/presets.xml";
    CRelationMarker* asked = nullptr;
    std::string file;
    // The callback stands in for the properties dialog and records what it is given. It captures
    // locals by reference, so it may be called only within this test.
    Manager().SetLinkPropForm([&](CRelationMarker* relation, const std::string& name) {
        asked = relation;
        file = name;
        return 1;
    });
    r.MenuClick(CRelationMarker::kTagProperties);
    EXPECT_EQ(asked, &r);
    EXPECT_EQ(file, "/tmp/presets.xml");
}

// ---------------------------------------------------------------- XML

TEST(RelationXmlTest, RoundTripAndPresetForm)
{
    SConnParams p;
    p.nMarkerA = 4;
    p.nMarkerB = 7;
    p.dFramePos = 12.5;
    p.nTruncSize = 6;
    p.szExpression = "м5.арг-м8.арг";
    // Quotes, an ampersand and angle brackets have to survive the escaping in the XML.
    p.szPrint = "%зн Гц <\"&'>";
    p.szDescription = std::string(400, 'd');
    PLCore::CXmlDom doc;
    PLCore::CXmlNode full = PLCore::AddElement(doc.DocumentNode(), "relation");
    WriteRelationToXMLNode(full, &p, false);
    // The table is searched by value: the index whose entry equals the stored id becomes the
    // marker index. Here each entry equals its index, so 4 and 7 come back unchanged.
    int ids[30];
    for (int i = 0; i < 30; ++i)
        ids[i] = i;
    SConnParams back;
    ReadRelationFromXMLNode(full, &back, ids);
    EXPECT_EQ(back.nMarkerA, 4);
    EXPECT_EQ(back.nMarkerB, 7);
    EXPECT_EQ(back.dFramePos, 12.5);
    EXPECT_EQ(back.nTruncSize, 6u);
    // The expression contains no м0, so the reader leaves its marker numbers alone.
    EXPECT_EQ(back.szExpression, p.szExpression);
    EXPECT_EQ(back.szPrint, p.szPrint);
    EXPECT_EQ(back.szDescription, p.szDescription);
    EXPECT_TRUE(back.bActive);
    // Ids of a block that skipped markers; without ids nothing is found.
    ids[4] = -1;
    // Id 4 now stands at index 9, so a stored 4 is read as marker 9.
    ids[9] = 4;
    ReadRelationFromXMLNode(full, &back, ids);
    EXPECT_EQ(back.nMarkerA, 9);
    ReadRelationFromXMLNode(full, &back, nullptr);
    EXPECT_EQ(back.nMarkerA, -1);
    EXPECT_EQ(back.nMarkerB, -1);

    PLCore::CXmlNode preset = PLCore::AddElement(full, "preset");
    // The preset form holds only the texts. The marker pair, the position and the number of
    // decimals are left out, so a preset can be applied to any relation.
    WriteRelationToXMLNode(preset, &p, true);
    EXPECT_FALSE(preset.GetAttribute("markerA"));
    EXPECT_FALSE(preset.GetAttribute("markerB"));
    EXPECT_FALSE(PLCore::GetElement(preset, "framePos"));
    EXPECT_FALSE(PLCore::GetElement(preset, "truncSize"));
    EXPECT_EQ(PLCore::GetNodeStringValue(preset, "description/@value"), p.szDescription);
    ReadRelationFromXMLNode(preset, &back, ids);
    // The record still held 12.5 and 6 from the reads before, so the reader sets absent values
    // back to their defaults instead of leaving them.
    EXPECT_EQ(back.dFramePos, 50.0);
    EXPECT_EQ(back.nTruncSize, 3u);
    EXPECT_EQ(back.nMarkerA, -1);
}

TEST(RelationXmlTest, ReaderDefaultsAndBadNumbers)
{
    const struct {
        const char* xml;
        double framePos;
        unsigned trunc;
    } cases[] = {
        {"<relation/>", 50.0, 3},
        {"<relation><framePos value=\"NaN\"/><truncSize value=\"-4\"/></relation>", 50.0, 0},
        {"<relation><framePos value=\"INF\"/><truncSize value=\"x\"/></relation>", 50.0, 0},
        {"<relation><framePos value=\"75\"/><truncSize value=\"9\"/></relation>", 75.0, 9},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<PLCore::CXmlDom> doc = PLCore::CXmlDom::Parse(c.xml);
        ASSERT_TRUE(doc) << c.xml;
        SConnParams out;
        // Starting with false shows that the reader itself switches the relation on.
        out.bActive = false;
        ReadRelationFromXMLNode(doc->DocumentElement(), &out, nullptr);
        EXPECT_EQ(out.szExpression, "Undefined");
        EXPECT_EQ(out.szPrint, "Undefined");
        EXPECT_EQ(out.szDescription, "Undefined");
        EXPECT_EQ(out.dFramePos, c.framePos) << c.xml;
        // Only an absent element gives the default of 3 decimals. One that is present but negative
        // or not a number gives 0.
        EXPECT_EQ(out.nTruncSize, c.trunc) << c.xml;
        EXPECT_TRUE(out.bActive);
    }
}

TEST(RelationXmlTest, MarkerNumbersRaisedOnlyWhenTheExpressionCountsFromZero)
{
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"м0-м1", "м1-м2"},
        {"м1-м2", "м1-м2"},
        {"м9-м0", "м10-м1"},
        {"м0+м10+м19+м99", "м1+м11+м20+м100"},
        {"abs(м0.арг-м1.арг)", "abs(м1.арг-м2.арг)"},
        {"м0.S21 (м1)", "м1.S21 (м2)"},
        {"м+м0", "м+м1"},
    };
    // Finding м0 means the text counts from 0, and then every marker number goes up by one, even
    // inside a trace name such as "S21 (м1)". Numbers are taken whole, so м19 becomes м20 and м99
    // becomes м100. An м without digits stays as it is, and "м1-м2" has no м0 and is left
    // unchanged.
    for (const auto& c : cases) {
        PLCore::CXmlDom doc;
        PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "relation");
        SConnParams p;
        p.szExpression = c.stored;
        WriteRelationToXMLNode(e, &p, true);
        SConnParams out;
        ReadRelationFromXMLNode(e, &out, nullptr);
        EXPECT_EQ(out.szExpression, c.read) << c.stored;
    }
}

} // namespace RelationMarkerTests
