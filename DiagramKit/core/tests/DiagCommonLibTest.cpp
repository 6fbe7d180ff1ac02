// The shared display functions, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKitTestSupport/TraceStub.h"
#include "Platform/Numbers.h"
#include "TestSupport/AssertCapture.h"

namespace DiagramKitTest {
namespace {

using Lines = std::vector<std::string>;

// The reference is the middle of the range and the division is 0.104 of its width, raised to a
// round step: 0..100 gives 10.4 and so 20. Leading digits 1 to 5 are used, and anything above 5
// goes to 10, as 0.052 does to 0.1. The middle is rounded to the decade of the division: 0..9 has
// the middle 4.5 and the division 1, which gives 5.
TEST(AutoScaleTest, Cases)
{
    struct Case {
        double min, max, minDiv;
        double divBefore;
        double ref, div;
    };
    // When both ends are equal there is no width to divide. The value becomes the reference, and
    // below 1 the division comes from the value's own decade, 0.003 giving 0.001. A value of 5
    // leaves the caller's 7.
    const Case cases[] = {
        {0, 0, 0, 7, 0, 1}, // both zero
        {0.003, 0.003, 0, 7, 0.003, 0.001},
        {5, 5, 0, 7, 5, 7}, // one value of 1 or more keeps the division
        {-0.5, -0.5, 0, 7, -0.5, 0.1},
        {0, 100, 0, 7, 50, 20},           // 10.4 rounds up to 20
        {0, 1, 0, 7, 0.5, 0.2},           // 0.104: m = 2
        {-50, 50, 20, 7, 0, 20},          // not below the smallest division
        {0, 30, 0, 7, 15, 4},             // 3.12 rounds up to 4
        {0, 200, 0, 7, 100, 30},          // 20.8 rounds up to 30
        {0, 4, 0, 7, 2, 0.5},             // 0.416: m = 5
        {0, 9, 0, 7, 5, 1},               // 0.936: m = 10
        {1, 1.5, 0, 7, 1.3, 0.1},         // 0.052: n = -2, m = 6; 1.25 rounds away from 0
        {0, 1e-9, 0, 7, 5e-10, 1.04e-10}, // below the smallest decade: m = 1 keeps it
    };
    for (const Case& c : cases) {
        double ref = -99;
        // The division is read as well as written, so it starts from the table's value. The
        // reference starts at -99, which no case expects, to show a result that was not written.
        double div = c.divBefore;
        DiagramKit::AutoScale(c.min, c.max, ref, div, c.minDiv);
        SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max));
        // The tolerance is relative, so an expected reference of 0 has to be met exactly.
        EXPECT_NEAR(ref, c.ref, 1e-12 * std::fabs(c.ref));
        EXPECT_NEAR(div, c.div, 1e-12 * std::fabs(c.div));
    }
}

TEST(AutoScaleTest, BothNaNChangesNothing)
{
    double ref = 3;
    double div = 4;
    DiagramKit::AutoScale(NAN, NAN, ref, div, 0);
    EXPECT_EQ(ref, 3);
    EXPECT_EQ(div, 4);
    // Both ends are finite, but their difference of 2e308 is beyond a double and becomes infinite.
    // The division must stay as it was instead of turning infinite too.
    DiagramKit::AutoScale(-1e308, 1e308, ref, div, 0); // no finite width
    EXPECT_EQ(div, 4);
}

// Keys are compared with their case, so "time domain" finds nothing. An unknown, empty or null key
// gives an empty caption and no error. Some keys have separate long and short captions, which is
// why the same key appears twice.
TEST(NotationTest, CaptionsLongAndShort)
{
    struct Case {
        const char* key;
        bool shortCaption;
        const char* text;
    };
    const Case cases[] = {
        {"Time domain", true, "Врем.область"},
        {"Time domain", false, "Временная область"},
        {"Diagram", true, "Диаграмма"},
        {"Appearance", true, "Оформление"},
        {"Appearance", false, "Оформление диаграммы"},
        {"Limiting", true, "Ограничение"},
        {"Measuring", false, "И"},
        {"Math", true, "М"},
        {"time domain", false, ""},
        {"Unknown", false, ""},
        {"", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagramKit::GetNotationString(c.key, c.shortCaption), c.text)
            << c.key << (c.shortCaption ? " (short)" : "");
    EXPECT_EQ(DiagramKit::GetNotationString(nullptr, false), "");
}

class NumberTextTest : public ::testing::Test {
protected:
    // The reset is in the destructor because it also runs after an assertion has ended a test
    // early. Otherwise the separator would stay set for the tests that follow.
    ~NumberTextTest() override { Platform::ResetNumberFormat(); }
};

// Writing uses the separator that is set, while reading takes a comma or a point whichever is set.
// Text saved under one setting can therefore be read under the other.
TEST_F(NumberTextTest, WrittenWithTheUsersSeparatorAndReadBackWithEither)
{
    const double values[] = {1.5, -0.125, 12345.75, 1e-7, 2.5e20};
    for (const char* separator : {",", "."}) {
        Platform::SetNumberFormat({separator, ""});
        for (double v : values) {
            const std::string text =
                DiagramKit::DoubleToStr(v, DiagramKit::TFloatFormat::General, 15);
            SCOPED_TRACE(std::string(separator) + " " + text);
            // Only numbers with a fraction and not too small must show the separator. 1e-7 and
            // 2.5e20 are left out, and for them only the way back is checked.
            if (std::fabs(v) >= 1e-4 && v != std::trunc(v)) {
                EXPECT_NE(text.find(separator), std::string::npos);
            }
            EXPECT_DOUBLE_EQ(DiagramKit::StrToDouble(text.c_str()), v);
            std::string other = text;
            // Swapping the two signs gives the text as it would look under the other setting,
            // which must read back as the same number.
            for (char& ch : other)
                if (ch == ',' || ch == '.')
                    ch = ch == ',' ? '.' : ',';
            EXPECT_DOUBLE_EQ(DiagramKit::StrToDouble(other.c_str()), v);
        }
    }
}

// The precision counts significant digits and the digits argument shapes the rest. In the fixed
// form 2/3 is first rounded to 0,667 and then filled with zeros to 12 decimals. In the general
// form 1234.5 has more whole digits than the precision of 3, so it is written with an exponent.
TEST_F(NumberTextTest, DoubleToStrFollowsTheFormat)
{
    Platform::SetNumberFormat({",", ""});
    EXPECT_EQ(DiagramKit::DoubleToStr(1.5, DiagramKit::TFloatFormat::General, 15), "1,5");
    // 12 is the digits argument: decimals of the fixed form, exponent digits (at most 4) of
    // the scientific one.
    EXPECT_EQ(DiagramKit::DoubleToStr(2.0 / 3, DiagramKit::TFloatFormat::Fixed, 3),
              "0,667000000000");
    EXPECT_EQ(DiagramKit::DoubleToStr(1234.5, DiagramKit::TFloatFormat::General, 3), "1,23E0003");
}

TEST_F(NumberTextTest, TextThatIsNoNumberThrows)
{
    // The whole text has to be a number: a second separator or a letter after the digits makes it
    // fail, and the part before them is not returned. The empty text and null throw the same
    // exception rather than giving 0.
    for (const char* text : {"", "abc", "1,2,3", "1.5x"})
        EXPECT_THROW(DiagramKit::StrToDouble(text), std::invalid_argument) << text;
    EXPECT_THROW(DiagramKit::StrToDouble(nullptr), std::invalid_argument);
}

// The search ignores case, in Cyrillic as well, and the text is changed in place. Inserted text is
// not searched by itself, so "a" to "aa" turns "aaa" into "aaaaaa" and stops. An occurrence that
// joins inserted text with its surroundings does count: "abb" becomes "ab" and then "a".
TEST(ReplaceStringTest, Cases)
{
    struct Case {
        const char* text;
        const char* what;
        const char* with;
        const char* result;
    };
    const Case cases[] = {
        {"Привет МИР, мир и Мир", "мир", "земля", "Привет земля, земля и земля"},
        {"ФАЗА фаза", "Фаза", "фаза (2)", "фаза (2) фаза (2)"}, // with contains what
        {"abc", "B", "xbx", "axbxc"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abb", "ab", "a", "a"}, // an occurrence formed with the text before it
        {"%1 из %1", "%1", "5", "5 из 5"},
        {"none here", "xyz", "q", "none here"},
        {"text", "", "q", "text"},
        {"Ёлка ёЛКА", "ёлка", "-", "- -"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(DiagramKit::ReplaceString(text, c.what, c.with), 0);
        EXPECT_EQ(text, c.result) << c.text << " / " << c.what << " -> " << c.with;
    }
}

TEST(ReplaceStringTest, EndlessChainIsReportedAndCutOff)
{
    // The capture has to exist before the call so that it collects the report.
    AssertCapture asserts;
    std::string text = "aab";
    // "aab" becomes "abbaa" and then "bbaabaa", which contains "aab" again, so the chain would
    // never end by itself. Only a limit inside the function stops it, and the size checked below
    // shows that the text stopped growing.
    DiagramKit::ReplaceString(text, "ab", "bbaa"); // each replacement forms "ab" again before it
    ASSERT_EQ(asserts.Expressions().size(), 1u);
    EXPECT_NE(asserts.Expressions()[0].find("chain of replacements too long"), std::string::npos);
    EXPECT_EQ(asserts.Files(), (Lines{"DiagCommonLib"}));
    EXPECT_LT(text.size(), 100000u);
}

// Both kinds of slash end the directory, and only the last dot after it starts the extension: the
// dot in "/a.b/c" belongs to a directory and does not count. The full name is always put together
// as name, dot and extension, so "readme" comes back as "readme." and an empty path as a single
// dot.
TEST(FileNameTest, Pieces)
{
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* full;
    };
    const Case cases[] = {
        {"C:\\traces\\S21.trc", "S21", "trc", "S21.trc"},
        {"/home/user/readme", "readme", "", "readme."},
        {"/a.b/c", "c", "", "c."},
        {"archive.tar.gz", "archive.tar", "gz", "archive.tar.gz"},
        {"dir/.hidden", "", "hidden", ".hidden"},
        {"", "", "", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DiagramKit::ExExtractFileName(c.path), c.name);
        EXPECT_EQ(DiagramKit::ExExtractFileExt(c.path), c.ext);
        EXPECT_EQ(DiagramKit::ExExtractFullFileName(c.path), c.full);
    }
}

// Placeholders are matched by number, not by order, so arguments that the text does not mention
// are ignored. A placeholder without an argument stays in the text as it is.
TEST(PlaceholdersTest, ZeroToFour)
{
    EXPECT_EQ(DiagramKit::FormatPlaceholders("%0 из %1 (%4)", "1", "2", "3", "4", "5"),
              "1 из 2 (5)");
    EXPECT_EQ(DiagramKit::FormatPlaceholders("%0 %1", "a"), "a %1");
}

// Grey is the plain mean of the three bytes, repeated in each: 0x10, 0x20 and 0x30 add up to 0x60
// and give 0x20. All bytes weigh the same, so their order does not matter. Among greys, 0x80 is
// still dark and 0x81 is the first bright one.
TEST(ColorTest, GreyscaleAndBrightness)
{
    struct Case {
        DiagramKit::TColor color;
        DiagramKit::TColor grey;
        bool bright;
    };
    const Case cases[] = {
        {0x0000FF, 0x555555, false}, {0xFFFFFF, 0xFFFFFF, true},  {0x808080, 0x808080, false},
        {0x818181, 0x818181, true},  {0x102030, 0x202020, false}, {0x000000, 0x000000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiagramKit::ColorToGreyscale(c.color), c.grey) << std::hex << c.color;
        EXPECT_EQ(DiagramKit::IsBrightColor(c.color), c.bright) << std::hex << c.color;
    }
    EXPECT_EQ(DiagramKit::sqr(-3), 9);
}

TEST(ColorThemeTest, Themes)
{
    struct Case {
        const char* name;
        DiagramKit::TColor background, grid, bar1, bar2, first, last;
    };
    const Case cases[] = {
        {"Стандартная", 0xFFFFFF, 0xDDDDDD, 0xF0CAA6, 0xD8B595, 0x0000FF, 0xFF99CC},
        {"Черная", 0x000000, 0x3F3F3F, 0x959595, 0x737373, 0x00FFFF, 0x808000},
        {"Ретро", 0xF0F0F0, 0xC3C3C3, 0xC0C0C0, 0xACACAC, 0x0000FF, 0xFF99CC},
        {"Зелёная", 0xC0DCC0, 0x9DBF95, 0x99994D, 0x808040, 0x0000FF, 0x008080},
        {"Синяя", 0x732927, 0x3F3F3F, 0xFF8080, 0xD86C6C, 0x00FFFF, 0x808000},
    };
    // The count must be checked first, because the loop uses the same index for the themes and for
    // the table.
    ASSERT_EQ(DiagramKit::GetColorThemeCount(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        const DiagramKit::SColorTheme* t = DiagramKit::GetColorTheme(i);
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(t->Name, c.name);
        EXPECT_EQ(t->Background, c.background);
        EXPECT_EQ(t->Grid, c.grid);
        EXPECT_EQ(t->BarColor1, c.bar1);
        EXPECT_EQ(t->BarColor2, c.bar2);
        EXPECT_EQ(t->TraceColors[0], c.first);
        EXPECT_EQ(t->TraceColors[11], c.last);
    }
    // The table covers only the first and last of the twelve trace colours; these two look inside
    // the list.
    EXPECT_EQ(DiagramKit::GetColorTheme(2)->TraceColors[7], 0xFFFF00u);
    EXPECT_EQ(DiagramKit::GetColorTheme(3)->TraceColors[8], 0x00FFFFu);

    // The black and white theme is reached by its own function and is not among the five. Its
    // traces have clNone in place of a colour.
    const DiagramKit::SColorTheme* bw = DiagramKit::GetBWTheme();
    EXPECT_EQ(bw->Background, 0xFFFFFFu);
    EXPECT_EQ(bw->Grid, 0xDDDDDDu);
    EXPECT_EQ(bw->BarColor1, 0xCFCFCFu);
    EXPECT_EQ(bw->BarColor2, 0xCFCFCFu);
    for (DiagramKit::TColor c : bw->TraceColors)
        EXPECT_EQ(c, DiagramKit::clNone);
    EXPECT_STREQ(bw->Name, "");
}

// 5 is the first index past the end. The caller still gets a usable theme, not null, and the
// mistake is reported as a failed condition.
TEST(ColorThemeTest, BadIndexIsReportedAndGivesTheFirstTheme)
{
    AssertCapture asserts;
    EXPECT_EQ(DiagramKit::GetColorTheme(5), DiagramKit::GetColorTheme(0));
    EXPECT_EQ(asserts.Expressions(), (Lines{"index < GetColorThemeCount()"}));
}

// The weight is the share of point i1, and i2 has the rest: 1.25 between 1 and 2 gives 0.75 for
// the point at 1. i1 is the neighbour with the smaller stimulus, so on a descending trace it has
// the larger index. Outside the range both indexes name the end point and the weight is 0.5, which
// also avoids dividing by a distance of zero.
TEST(FindNeighbourPointsTest, Cases)
{
    struct Case {
        std::vector<double> stimuli;
        double x;
        int i1, i2;
        double w;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 1.5, 1, 2, 0.5},
        {{0, 1, 2, 3}, 1.25, 1, 2, 0.75},
        {{0, 1, 2, 3}, 2, 2, 3, 1},                  // on a point
        {{0, 1, 2, 3}, 0, 0, 1, 1},                  // on the first point
        {{0, 1, 2, 3}, 3, 2, 3, 0},                  // on the last point
        {{0, 1, 2, 3}, -1, 0, 0, 0.5},               // before the first point
        {{0, 1, 2, 3}, 4, 3, 3, 0.5},                // after the last point
        {{0, 10, 11, 12, 13, 100}, 12.5, 3, 4, 0.5}, // far from the proportional guess
        {{3, 2, 1, 0}, 1.5, 2, 1, 0.5},              // descending
        {{3, 2, 1, 0}, 2.25, 1, 0, 0.75},
        {{3, 2, 1, 0}, 4, 0, 0, 0.5},
        {{3, 2, 1, 0}, -1, 3, 3, 0.5},
        {{NAN, NAN, 1, 2, 3}, 1, 2, 3, 1}, // leading points without stimulus
        {{NAN, NAN, 1, 2, 3}, 2.5, 3, 4, 0.5},
        {{5}, 7, 0, 0, 0.5},
        {{1, 1, 1}, 1, 0, 1, 0.5}, // equal stimuli
    };
    for (const Case& c : cases) {
        TraceStub trace("T", nullptr);
        trace.stimuli = c.stimuli;
        // No case expects -7, so an output that was not written is noticed.
        int i1 = -7, i2 = -7;
        double w = -7;
        DiagramKit::FindNeighbourPoints(&trace, c.x, &i1, &i2, &w);
        SCOPED_TRACE("x = " + std::to_string(c.x) + " over " + std::to_string(c.stimuli.size()) +
                     " points starting " + std::to_string(c.stimuli[0]));
        EXPECT_EQ(i1, c.i1);
        EXPECT_EQ(i2, c.i2);
        EXPECT_DOUBLE_EQ(w, c.w);
    }
}

TEST(FindNeighbourPointsTest, EmptyUnorderedAndNullOutputsStaySafe)
{
    // The trace has no stimuli yet: both indexes become -1 and the weight NaN, which a caller must
    // check before reading a point.
    TraceStub trace("T", nullptr);
    int i1 = 0, i2 = 0;
    double w = 0;
    DiagramKit::FindNeighbourPoints(&trace, 1, &i1, &i2, &w);
    EXPECT_EQ(i1, -1);
    EXPECT_EQ(i2, -1);
    EXPECT_TRUE(std::isnan(w));

    // The search relies on ordered stimuli. For these no particular neighbours are expected, only
    // that the search ends and its indexes stay within the five points.
    const std::vector<std::vector<double>> unordered = {
        {0, 5, 1, 2, 3}, {0, 1, NAN, 2, 3}, {0, 9, 8, 7, 1}, {3, -5, 4, 1, 0}};
    for (const auto& stimuli : unordered) {
        trace.stimuli = stimuli;
        for (double x : {0.5, 1.5, 2.5}) {
            DiagramKit::FindNeighbourPoints(&trace, x, &i1, &i2, nullptr);
            // Either index can be the smaller one, depending on the direction of the trace, so
            // both limits are checked through min and max.
            EXPECT_GE(std::min(i1, i2), 0);
            EXPECT_LT(std::max(i1, i2), 5);
        }
    }
    // Each output may be null on its own. The last call has no trace at all and must set i1 to -1
    // again, since the loop above left a valid index in it.
    DiagramKit::FindNeighbourPoints(&trace, 1, nullptr, nullptr, nullptr);
    DiagramKit::FindNeighbourPoints(nullptr, 1, &i1, &i2, &w);
    EXPECT_EQ(i1, -1);
}

// A trailing point without stimulus turned the search to the first point; a missing stimulus
// where the walk stops gave a weight with no word said.
TEST(FindNeighbourPointsTest, MissingStimuliAreReportedWithoutWeight)
{
    // In the first set 1.5 has proper neighbours, 1 and 2, yet no weight is given, because the NaN
    // stands at the end of the trace. In the others a point needed around 1.5 is itself missing.
    const std::vector<std::vector<double>> stimuli = {
        {0, 1, 2, 3, NAN}, {0, 1, NAN, 2, 3}, {NAN, 1}};
    for (const auto& xs : stimuli) {
        // A new capture for each set lets the check below demand exactly one report per search.
        AssertCapture asserts;
        TraceStub trace("T", nullptr);
        trace.stimuli = xs;
        int i1 = -7, i2 = -7;
        double w = 0;
        DiagramKit::FindNeighbourPoints(&trace, 1.5, &i1, &i2, &w);
        // The order of these tests matters: the set with two points has its NaN at 0, so index 2
        // is not read for it.
        SCOPED_TRACE(std::to_string(xs.size()) + " points, NaN at " +
                     std::to_string(std::isnan(xs[0]) ? 0 : std::isnan(xs[2]) ? 2 : 4));
        EXPECT_TRUE(std::isnan(w)) << w;
        EXPECT_GE(std::min(i1, i2), 0);
        EXPECT_LT(std::max(i1, i2), static_cast<int>(xs.size()));
        EXPECT_EQ(asserts.Expressions(), (Lines{"stimulus values ordered around x"}));
    }
}

// Asked for a stimulus that is NaN (a marker without a position, read by a script), the search
// gives no weight and reports nothing: the report put up an error box in the Launcher.
TEST(FindNeighbourPointsTest, ANaNStimulusHasNoWeightAndNoReport)
{
    // One trace runs upwards, one downwards and one has a single point. The single point would
    // give any ordinary x the weight 0.5, but a NaN x must not get it.
    const std::vector<std::vector<double>> stimuli = {{0, 1, 2, 3}, {3, 2, 1, 0}, {5}};
    for (const auto& xs : stimuli) {
        SCOPED_TRACE(std::to_string(xs.size()) + " points from " + std::to_string(xs[0]));
        AssertCapture asserts;
        TraceStub trace("T", nullptr);
        trace.stimuli = xs;
        int i1 = -7, i2 = -7;
        double w = 0;
        DiagramKit::FindNeighbourPoints(&trace, NAN, &i1, &i2, &w);
        EXPECT_TRUE(std::isnan(w)) << w;
        // The indexes still name existing points, so a caller that reads them gets a value, and
        // the NaN weight then carries over into whatever is computed with it.
        EXPECT_GE(std::min(i1, i2), 0);
        EXPECT_LT(std::max(i1, i2), static_cast<int>(xs.size()));
        EXPECT_EQ(asserts.Expressions(), Lines{});
    }
}

} // namespace
} // namespace DiagramKitTest
