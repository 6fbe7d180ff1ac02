// The limit-line filter: the relation of a step to a segment, the test of pieces and sweeps on
// real traces whose filters came from bin/diagram_plugins, the verdict and its flags, the XML.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterFixture.h"
#include "FltLimitLines.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

// Drives the limit-line filter from outside and compares relations, pass flags, verdicts, reports
// and XML texts with expected values. Segment lists become four-column tables and point lists
// become sweeps; the sweep tests switch the filter on, set its lines and only then feed points, so
// that the points meet finished lines. The XML and copy tests use filters that stand alone,
// without a trace, and go through Serialize, Deserialize and Assign. Where expected reports are
// given as a list, the whole list is compared, so an extra report fails a test as much as a
// missing one.
struct Seg {
    double X1, X2, Y1, Y2;
};

// SetSize and SetValue take the column first and the row second, so a first segment {100, 200,
// -10, -10} fills row 0 of columns 0 to 3. An empty list gives a table without rows, which the
// callers pass together with a count of 0 to leave a line empty.
PLCore::CSimpleMatrix Table(const std::vector<Seg>& segments)
{
    PLCore::CSimpleMatrix t;
    t.SetSize(4, static_cast<std::uint32_t>(segments.size()));
    for (std::uint32_t r = 0; r < segments.size(); ++r) {
        t.SetValue(0, r, segments[r].X1);
        t.SetValue(1, r, segments[r].X2);
        t.SetValue(2, r, segments[r].Y1);
        t.SetValue(3, r, segments[r].Y2);
    }
    return t;
}

// Index i of both vectors is point i, in the order of the list. Nothing is sorted, so a list with
// falling x stays a falling sweep.
Sweep Points(const std::vector<std::pair<double, double>>& points)
{
    Sweep s;
    for (const auto& [x, y] : points) {
        s.x.push_back(x);
        s.y.push_back(y);
    }
    return s;
}

// ---------------------------------------------------------------- relations

TEST(LimitRelationTest, StepsAgainstSegments)
{
    // All three segments are compared around x = 150: there the flat one and the slope both stand
    // at -10, while the vertical one covers -20 to -10.
    const Seg flat{100, 200, -10, -10};
    const Seg vertical{150, 150, -20, -10};
    const Seg slope{100, 200, -20, 0}; // -10 at 150
    // A step reaching past the segment is judged where the two still overlap. From (196, -12) to
    // (212, -8) the step is at -11 when x = 200, under the line, so 2; from (196, -9) to (212,
    // -12) it is at -9.75 there, over the line, so 3. Ending on the line, or running along it,
    // gives 0, but a lone point on the line gives 1. A lone point is passed as a step whose two
    // ends are equal.
    struct {
        const char* what;
        Seg s;
        double ax, ay, bx, by;
        int relation;
    } const cases[] = {
        {"flat step below", flat, 140, -12, 150, -12, 2},
        {"flat step on the line", flat, 140, -10, 150, -10, 0},
        {"flat step above", flat, 140, -8, 150, -8, 3},
        {"crossing at 145", flat, 140, -12, 150, -8, 1},
        {"touching at the step's end", flat, 144, -12, 152, -10, 0},
        {"reaching past X2, below at X2", flat, 196, -12, 212, -8, 2},
        {"reaching past X2, above at X2", flat, 196, -9, 212, -12, 3},
        {"starting before X1", flat, 90, -8, 110, -12, 2},
        {"first point alone below", flat, 150, -12, 150, -12, 2},
        {"first point alone on the line", flat, 150, -10, 150, -10, 1},
        {"first point alone above", flat, 150, -8, 150, -8, 3},
        {"both ends left of X1", flat, 20, -5, 50, -5, 0},
        {"both ends right of X2", flat, 250, -5, 300, -5, 0},
        {"falling step crossing", flat, 150, -12, 140, -8, 1},
        {"falling step above", flat, 160, -8, 150, -8, 3},
        {"falling step below", flat, 160, -12, 150, -12, 2},
        {"vertical segment, step across it", vertical, 140, -12, 160, -12, 1},
        {"vertical segment above the step", vertical, 140, -25, 160, -25, 2},
        {"vertical segment below the step", vertical, 140, -5, 160, -5, 3},
        {"vertical segment beside the step", vertical, 160, -5, 170, -5, 0},
        {"vertical segment, falling step across", vertical, 160, -12, 140, -12, 1},
        {"both vertical, same x", vertical, 150, -12, 150, -12, 1},
        {"both vertical, other x", vertical, 151, -12, 151, -12, 0},
        {"vertical step below a slope", slope, 150, -12, 150, -11, 2},
        {"vertical step above a slope", slope, 150, -8, 150, -5, 3},
        {"vertical step across a slope", slope, 150, -12, 150, -8, 1},
        {"vertical step outside", slope, 90, -12, 90, -8, 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's text
    // names the one that failed.
    for (const auto& c : cases)
        EXPECT_EQ(CFltLimitLines::GetSegmentRelation(c.s.X1, c.s.X2, c.s.Y1, c.s.Y2, c.ax, c.ay,
                                                     c.bx, c.by),
                  c.relation)
            << c.what;
    EXPECT_DOUBLE_EQ(CFltLimitLines::GetCrossPoint(100, 200, -20, 0, 150), -10);
    // The x may lie outside the two given points: at 250 the line rises 0.2 per unit for 150 units
    // from -20, which gives 10. The result is not clamped to the segment.
    EXPECT_DOUBLE_EQ(CFltLimitLines::GetCrossPoint(100, 200, -20, 0, 250), 10);
}

// ---------------------------------------------------------------- the test on traces

class LimitTraceTest : public ::testing::Test {
protected:
    CFltLimitLines& Filter(CTraceData& trace)
    {
        CFltLimitLines* filter = FilterFixture::FilterOf<CFltLimitLines>(trace, "LIMIT_LINES");
        EXPECT_NE(filter, nullptr);
        return *filter;
    }
    // A trace of `points` points with its test on and the lines given.
    CFltLimitLines& Tested(int points, const std::vector<Seg>& up, const std::vector<Seg>& down)
    {
        // The response and the point count are set before the trace is added, and the filter is
        // then taken from that trace.
        f.SetResponse("dB", points);
        m_trace = &f.AddDataTrace();
        CFltLimitLines& filter = Filter(*m_trace);
        // The switch goes on before the lines are set, because setting a line runs UpdateFilter
        // and a filter that is off would judge nothing.
        filter.SetSwitch(true);
        PLCore::CSimpleMatrix u = Table(up), d = Table(down);
        filter.SetUpLine(static_cast<int>(up.size()), &u);
        filter.SetDownLine(static_cast<int>(down.size()), &d);
        // SetSwitch only stores the flag, so the status text has to be refreshed separately before
        // a test can read it.
        filter.UpdateStatus();
        return filter;
    }

    // The fixture holds the channel and the trace that m_trace points to; the pointer is set by
    // Tested and stays null in tests that add their trace themselves.
    FilterFixture f{"LIMIT_LINES"};
    CTraceData* m_trace = nullptr;
};

TEST_F(LimitTraceTest, SweepsJudgedPointByPointInOneOrSeveralPieces)
{
    const Seg upper{100, 200, -10, -10};
    const Seg lower{100, 200, -20, -20};
    // A flag belongs to the step that ends at its point. In the crossing case the step from -12 to
    // -8 passes -10 and fails the second point, and the step back down to -12 passes it again, so
    // the third point fails although it lies below the line itself. A step from x = 20 to 250 at y
    // = 5 covers the whole segment from above, so its end fails although neither point lies
    // between 100 and 200.
    struct {
        const char* what;
        std::vector<Seg> up, down;
        std::vector<std::pair<double, double>> points;
        std::vector<bool> pass;
    } const cases[] = {
        {"below the upper line", {upper}, {}, {{120, -12}, {150, -12}, {180, -11}}, {1, 1, 1}},
        {"touching, then above", {upper}, {}, {{120, -12}, {150, -10}, {180, -9}}, {1, 1, 0}},
        {"a crossing fails its later point", {upper}, {}, {{140, -12}, {150, -8}, {160, -12}},
         {1, 0, 0}},
        {"beyond X2 passes", {upper}, {}, {{180, -12}, {196, -12}, {212, -8}, {230, -8}},
         {1, 1, 1, 1}},
        {"falling sweep with a point above", {upper}, {}, {{170, -12}, {160, -12}, {150, -8},
                                                          {140, -12}},
         {1, 1, 0, 0}},
        {"outside the X range", {upper}, {}, {{10, 5}, {20, 5}, {30, 5}}, {1, 1, 1}},
        {"a step over the whole segment", {upper}, {}, {{20, 5}, {250, 5}}, {1, 0}},
        {"first point alone on the line", {upper}, {}, {{150, -10}, {160, -12}}, {0, 1}},
        {"lower line", {}, {lower}, {{120, -15}, {150, -25}, {180, -15}}, {1, 0, 0}},
        {"between both lines", {upper}, {lower}, {{120, -15}, {150, -14}, {180, -11}},
         {1, 1, 1}},
        // The first segment lies below the first three points; the second does not concern
        // the first two and lies above the third: the first one still fails them.
        {"two segments", {{100, 150, -10, -10}, {150, 200, -5, -5}}, {},
         {{110, -8}, {120, -8}, {160, -7}, {170, -7}}, {0, 0, 0, 1}},
        {"two segments, crossing", {{100, 150, -10, -10}, {150, 200, -5, -5}}, {},
         {{110, -12}, {130, -12}, {140, -8}, {145, -12}, {180, -7}, {190, -4}},
         {1, 1, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        // The same points must give the same flags however the sweep is cut. With pieces of 2, the
        // step from the second to the third point joins two pieces, so the filter has to remember
        // the last point of the piece before.
        for (int piece : {0, 2}) {
            // A new fixture for every case and piece size keeps flags, lines and the remembered
            // point of one run out of the next.
            FilterFixture fixture{"LIMIT_LINES"};
            const int n = static_cast<int>(c.points.size());
            fixture.SetResponse("dB", n);
            CTraceData& trace = fixture.AddDataTrace();
            auto* filter = FilterFixture::FilterOf<CFltLimitLines>(trace, "LIMIT_LINES");
            ASSERT_NE(filter, nullptr);
            filter->SetSwitch(true);
            PLCore::CSimpleMatrix u = Table(c.up), d = Table(c.down);
            filter->SetUpLine(static_cast<int>(c.up.size()), &u);
            filter->SetDownLine(static_cast<int>(c.down.size()), &d);
            fixture.Feed(Points(c.points), piece);
            const std::string label = std::string(c.what) + ", pieces of " +
                                      std::to_string(piece);
            // The sizes are asserted first because the loop below indexes the flag list with the
            // expected list's positions.
            ASSERT_EQ(filter->GetPassFlags().size(), c.pass.size()) << label;
            for (std::size_t i = 0; i < c.pass.size(); ++i)
                EXPECT_EQ(filter->GetPassFlags()[i], c.pass[i]) << label << " point " << i;
            // The verdict is derived from the expected flags: one failed point is enough for
            // "НЕУД.".
            const bool all = std::all_of(c.pass.begin(), c.pass.end(), [](bool b) { return b; });
            EXPECT_EQ(filter->GetVerdict(), all ? "УД." : "НЕУД.") << label;
        }
    }
}

TEST_F(LimitTraceTest, StimulusMultiplierScalesTheSegments)
{
    f.channel.SetStimulusQuantity("MHz");
    // The segment stands for 1e8 to 2e8 Hz. Were its X values compared unscaled, the points near
    // 1.3e8 Hz would lie far outside it and all three would pass, so the false at the third point
    // is what shows the multiplier at work.
    CFltLimitLines& filter = Tested(3, {{100, 200, -10, -10}}, {});
    // Stimuli arrive in MHz and the trace keeps them in Hz; the segments' X are in MHz.
    f.Feed(Points({{120, -12}, {130, -12}, {150, -8}}));
    EXPECT_DOUBLE_EQ(m_trace->Value(dvtStimulus, 2, false), 1.5e8);
    EXPECT_EQ(filter.GetPassFlags(), (std::vector<bool>{true, true, false}));
}

TEST_F(LimitTraceTest, FlagsFollowThePointCountAndARestartClearsThem)
{
    CFltLimitLines& filter = Tested(4, {{100, 200, -10, -10}}, {});
    // The second point is above the line and fails; the third is below it again but its step
    // crosses -10 on the way down, so it fails too. The fourth step stays below and passes.
    f.Feed(Points({{110, -12}, {120, -8}, {130, -12}, {140, -12}}));
    EXPECT_EQ(filter.GetPassFlags(), (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(filter.GetVerdict(), "НЕУД.");
    // A piece of a longer sweep: the list grows with passing flags.
    filter.BetweenLimitLines(6, 0, 0);
    EXPECT_EQ(filter.GetPassFlags(), (std::vector<bool>{true, false, false, true, true, true}));
    // A shorter size cuts the list at its end and keeps the flags in front, here one true and one
    // false. A count of 0 means no point is judged in this call or the one before.
    filter.BetweenLimitLines(2, 0, 0);
    EXPECT_EQ(filter.GetPassFlags(), (std::vector<bool>{true, false}));
    // A new sweep that passes: the restart sets every flag first.
    f.Feed(Points({{110, -12}, {120, -12}, {130, -12}, {140, -12}}));
    EXPECT_EQ(filter.GetPassFlags(), (std::vector<bool>(4, true)));
    EXPECT_EQ(filter.GetVerdict(), "УД.");
    EXPECT_STREQ(filter.GetStatusLine(), "Огр");
    // Switched off: nothing changes any more.
    filter.SetSwitch(false);
    // All four points lie at 0, above the line at -10, so a filter still testing would turn the
    // verdict to "НЕУД.".
    f.Feed(Points({{110, 0}, {120, 0}, {130, 0}, {140, 0}}));
    EXPECT_EQ(filter.GetVerdict(), "УД.");
}

TEST_F(LimitTraceTest, SmithChartWithTheTestOnTurnsToModeZeroAndOff)
{
    f.SetResponse("Cmplx", 3);
    CTraceData& trace = f.AddDataTrace();
    CFltLimitLines& filter = Filter(trace);
    filter.SetSwitch(true);
    // A mode other than 0 is needed here: TraceChanged acts on a Smith chart only when the mode is
    // not 0, as the last lines of the test show.
    filter.SetMode(lmAlways);
    ASSERT_TRUE(trace.SetCoorSystemType(cstSmith));
    filter.TraceChanged();
    EXPECT_EQ(filter.GetMode(), lmTestActive);
    EXPECT_FALSE(filter.GetSwitch());
    EXPECT_STREQ(filter.GetStatusLine(), "");
    // With the test on in mode 0 nothing changes.
    filter.SetSwitch(true);
    filter.TraceChanged();
    EXPECT_TRUE(filter.GetSwitch());
}

TEST_F(LimitTraceTest, ModeFourIsReportedAndStored)
{
    CFltLimitLines& filter = Tested(3, {{100, 200, -10, -10}}, {});
    filter.SetMode(static_cast<EMode>(4));
    EXPECT_EQ(filter.GetMode(), 4);
    EXPECT_EQ(f.asserts.Expressions(), (std::vector<std::string>{"mode<4"}));
    // Coordinate 1 is X2. A row beyond the line's length and a line without segments give 0
    // without a report, while an unknown type and a coordinate of 4 give 0 with one; the list
    // compared at the end therefore grows by two entries only.
    EXPECT_DOUBLE_EQ(filter.GetLineElement("ltUp", 1, 0), 200);
    EXPECT_DOUBLE_EQ(filter.GetLineElement("ltUp", 1, 1), 0);
    EXPECT_DOUBLE_EQ(filter.GetLineElement("ltDown", 1, 0), 0);
    EXPECT_DOUBLE_EQ(filter.GetLineElement("ltSide", 1, 0), 0);
    EXPECT_DOUBLE_EQ(filter.GetLineElement("ltUp", 4, 0), 0);
    EXPECT_EQ(f.asserts.Expressions(),
              (std::vector<std::string>{"mode<4", "type==\"ltUp\" || type==\"ltDown\"",
                                        "Coord>=0 && Coord<4"}));
}

// ---------------------------------------------------------------- XML and copies

PLCore::CXmlNode Column(PLCore::CXmlNode line, const char* name, const char* text)
{
    PLCore::CXmlNode c = PLCore::AddElement(line, "column");
    c.SetAttribute(name, text);
    return c;
}

TEST(LimitXmlTest, LinesWrittenColumnByColumnAndReadBack)
{
    AssertCapture asserts;
    CFltLimitLines filter;
    // A table row is a segment but an XML column is a coordinate, so the two rows are written
    // across: X1 becomes "1 2", X2 "2 5", Y1 "3 4" and Y2 "4 6".
    PLCore::CSimpleMatrix up = Table({{1, 2, 3, 4}, {2, 5, 4, 6}});
    // The values show that fractions, a negative number and an exponent survive the way to text
    // and back.
    PLCore::CSimpleMatrix down = Table({{1.5, 2.25, -3.125, 1e-7}});
    filter.SetUpLine(2, &up);
    filter.SetDownLine(1, &down);
    filter.SetMode(lmActive);
    filter.SetSwitch(true);

    PLCore::CXmlDom doc;
    PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "filter");
    filter.Serialize(e, nullptr);
    EXPECT_EQ(e.GetAttribute("enabled").value_or(""), "true");
    EXPECT_EQ(e.GetAttribute("mode").value_or(""), "3");
    EXPECT_EQ(e.GetAttribute("check_limits").value_or(""), "true");
    const char* names[] = {"X1", "X2", "Y1", "Y2"};
    const char* upTexts[] = {"1 2", "2 5", "3 4", "4 6"};
    const char* downTexts[] = {"1.5", "2.25", "-3.125", "1e-07"};
    const auto upColumns = e.FirstChildElement("up_line").ChildElements("column");
    const auto downColumns = e.FirstChildElement("down_line").ChildElements("column");
    ASSERT_EQ(upColumns.size(), 4u);
    ASSERT_EQ(downColumns.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(upColumns[c].Attributes().size(), 1u);
        EXPECT_EQ(upColumns[c].GetAttribute(names[c]).value_or("?"), upTexts[c]) << names[c];
        EXPECT_EQ(downColumns[c].GetAttribute(names[c]).value_or("?"), downTexts[c]) << names[c];
    }

    CFltLimitLines back;
    back.Deserialize(e, nullptr);
    EXPECT_EQ(back.GetMode(), lmActive);
    EXPECT_TRUE(back.GetSwitch());
    ASSERT_EQ(back.GetUpLineLength(), 2);
    ASSERT_EQ(back.GetDownLineLength(), 1);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 2; ++r)
            EXPECT_DOUBLE_EQ(back.GetLineElement("ltUp", c, r), filter.GetLineElement("ltUp", c, r));
        EXPECT_DOUBLE_EQ(back.GetLineElement("ltDown", c, 0),
                         filter.GetLineElement("ltDown", c, 0));
    }
    EXPECT_TRUE(asserts.Expressions().empty());

    // Without lines: enabled "false", no line elements; a missing element empties the lines.
    CFltLimitLines empty;
    // The second filter element is placed inside the first one; the result of the first has been
    // checked by then.
    PLCore::CXmlNode e2 = PLCore::AddElement(e, "filter");
    empty.Serialize(e2, nullptr);
    EXPECT_EQ(e2.GetAttribute("enabled").value_or(""), "false");
    EXPECT_TRUE(e2.ChildElements().empty());
    // A null node acts as an element with nothing in it: the two up segments, the one down segment
    // and the switch read before must all be gone.
    back.Deserialize(PLCore::CXmlNode(), nullptr);
    EXPECT_EQ(back.GetUpLineLength(), 0);
    EXPECT_EQ(back.GetDownLineLength(), 0);
    EXPECT_FALSE(back.GetSwitch());
}

TEST(LimitXmlTest, UnevenColumnsGiveTheShortestAndCommasAreRead)
{
    // The shortest column so far sets the number of segments, and a column whose word count
    // differs from it is reported. With 3, 3, 3 and 2 words only the fourth differs, so one
    // report; with an empty first column the count is 0 at once and each of the three following
    // columns of 2 words differs, so three. The commas case reads "2,5 3,25" as 2.5 and 3.25, not
    // as four numbers.
    struct {
        const char* what;
        const char* texts[4];
        int segments;
        std::vector<std::string> reports;
        double x2Row1; // X2 of the second segment when there is one
    } const cases[] = {
        {"3 3 3 2", {"1 2 3", "2 3 4", "0 0 0", "1 1"}, 2, {"size == (int)Line->Rows()"}, 3},
        {"2 2 2 3", {"1 2", "2 3", "0 0", "1 1 1"}, 2, {"size == (int)Line->Rows()"}, 3},
        {"commas", {"1,5 2", "2,5 3,25", "0 0", "1 1"}, 2, {}, 3.25},
        {"empty first column", {"", "2 3", "0 0", "1 1"}, 0,
         {"size == (int)Line->Rows()", "size == (int)Line->Rows()",
          "size == (int)Line->Rows()"}, 0},
    };
    for (const auto& c : cases) {
        AssertCapture asserts;
        CFltLimitLines filter;
        // A line read before: its rows must not leak into the next one.
        PLCore::CSimpleMatrix before = Table({{7, 8, 9, 9}, {8, 9, 9, 9}, {9, 10, 9, 9}});
        filter.SetDownLine(3, &before);
        PLCore::CXmlDom doc;
        PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "filter");
        e.SetAttribute("check_limits", "true");
        // The up line has five segments, more than any down line here, so rows left over from it
        // in the shared scratch table would show in the down line's length or reports.
        PLCore::CXmlNode warm = PLCore::AddElement(e, "up_line");
        for (int k = 0; k < 4; ++k)
            Column(warm, k < 2 ? (k == 0 ? "X1" : "X2") : (k == 2 ? "Y1" : "Y2"), "1 2 3 4 5");
        PLCore::CXmlNode line = PLCore::AddElement(e, "down_line");
        const char* names[] = {"X1", "X2", "Y1", "Y2"};
        for (int k = 0; k < 4; ++k)
            Column(line, names[k], c.texts[k]);
        filter.Deserialize(e, nullptr);
        EXPECT_EQ(filter.GetDownLineLength(), c.segments) << c.what;
        EXPECT_EQ(filter.GetUpLineLength(), 5) << c.what;
        EXPECT_EQ(asserts.Expressions(), c.reports) << c.what;
        // Only these cases have a second segment; its Y2 is 1 in all of them.
        if (c.segments == 2) {
            EXPECT_DOUBLE_EQ(filter.GetLineElement("ltDown", 1, 1), c.x2Row1) << c.what;
            EXPECT_DOUBLE_EQ(filter.GetLineElement("ltDown", 3, 1), 1) << c.what;
        }
    }
}

TEST(LimitXmlTest, AWordThatIsNoNumberLeavesTheLineAndAFifthColumnIsIgnored)
{
    AssertCapture asserts;
    CFltLimitLines filter;
    PLCore::CSimpleMatrix before = Table({{7, 8, 9, 9}});
    filter.SetUpLine(1, &before);
    PLCore::CXmlDom doc;
    PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "filter");
    PLCore::CXmlNode up = PLCore::AddElement(e, "up_line");
    // The first word is a valid number and the second is not. The old X1 of 7 must remain, so the
    // 1 that could be read may not reach the line.
    Column(up, "X1", "1 x");
    Column(up, "X2", "2 3");
    Column(up, "Y1", "0 0");
    Column(up, "Y2", "0 0");
    filter.Deserialize(e, nullptr);
    EXPECT_EQ(filter.GetUpLineLength(), 1);
    EXPECT_DOUBLE_EQ(filter.GetLineElement("ltUp", 0, 0), 7);
    // The bad word gives one report even though three good columns follow; rfind at position 0
    // checks only how the report's text begins.
    ASSERT_EQ(asserts.Expressions().size(), 1u);
    EXPECT_EQ(asserts.Expressions()[0].rfind("StrToDouble", 0), 0u);

    asserts.Clear();
    PLCore::CXmlNode down = PLCore::AddElement(e, "down_line");
    for (const char* n : {"X1", "X2", "Y1", "Y2", "Z9"})
        Column(down, n, "1");
    // Without its up_line element the bad word is not read again, and the missing element empties
    // the up line, which held one segment until now.
    up.Parent().RemoveChild(up);
    filter.Deserialize(e, nullptr);
    EXPECT_EQ(filter.GetDownLineLength(), 1);
    EXPECT_EQ(filter.GetUpLineLength(), 0);
    EXPECT_EQ(asserts.Expressions(), (std::vector<std::string>{"CoorType < (int)Line->Cols()"}));
}

TEST(LimitXmlTest, AssignKeepsALineTheOtherFilterHasNot)
{
    CFltLimitLines source, target;
    PLCore::CSimpleMatrix up = Table({{1, 2, 3, 4}});
    PLCore::CSimpleMatrix down = Table({{5, 6, 7, 8}, {6, 7, 8, 9}});
    source.SetUpLine(1, &up);
    source.SetMode(lmAlways);
    source.SetSwitch(true);
    target.SetDownLine(2, &down);
    // The source has no lower line, so the target keeps its own two segments, while mode, switch
    // and upper line are taken over.
    target.Assign(&source);
    EXPECT_EQ(target.GetMode(), lmAlways);
    EXPECT_TRUE(target.GetSwitch());
    EXPECT_EQ(target.GetUpLineLength(), 1);
    EXPECT_DOUBLE_EQ(target.GetLineElement("ltUp", 3, 0), 4);
    EXPECT_EQ(target.GetDownLineLength(), 2);
    EXPECT_DOUBLE_EQ(target.GetLineElement("ltDown", 3, 1), 9);
}

} // namespace
