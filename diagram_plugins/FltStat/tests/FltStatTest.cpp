// The statistics filter on real traces whose filters came from bin/diagram_plugins: the rows
// with their rounding and units, the switch, the XML and its unplaced positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "FilterFixture.h"
#include "FltStat.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

// The tests feed three-point sweeps to a real trace and compare the texts from Rows with values
// worked out by hand, then pass the switch and the box's place through XML nodes with no trace at
// all. In the row tests Switched prepares the response, the trace and the filter, and Rows is read
// again after each Feed because the statistics are those of the latest sweep. Values gives each
// response a stimulus of its own, from 1e7 in steps of 1e6.
Sweep Values(const std::vector<double>& y)
{
    Sweep s;
    for (std::size_t i = 0; i < y.size(); ++i) {
        s.x.push_back(1e7 + 1e6 * static_cast<double>(i));
        s.y.push_back(y[i]);
    }
    return s;
}

struct StatCase {
    const char* what;
    const char* quantity;
    std::vector<double> values;
    // Expected value texts; "" stands for the not-available text.
    const char* rows[5];
};

class StatRowsTest : public ::testing::Test {
protected:
    // The response is set before the trace is added. The tests then feed exactly as many values as
    // points, so one Feed is a whole sweep.
    CFltStat& Switched(const char* quantity, int points)
    {
        f.SetResponse(quantity, points);
        CTraceData& trace = f.AddDataTrace();
        // The units the trace shows, as a conversion filter would set them.
        trace.SetQuantity(dvtResponse, quantity);
        // Kept so that a test can ask the trace for its decimals; null until Switched has run.
        m_trace = &trace;
        auto* filter = FilterFixture::FilterOf<CFltStat>(trace, "STATISTICS");
        EXPECT_NE(filter, nullptr);
        // Process gathers statistics only while the filter is on, so this has to come before the
        // first Feed.
        filter->SetEnabled(true, false);
        return *filter;
    }
    FilterFixture f{"STATISTICS"};
    CTraceData* m_trace = nullptr;
};

TEST_F(StatRowsTest, RowsRoundedAndUnitsAsTheTraceShowsThem)
{
    // A unit in decibels with two decimals.
    CFltStat& filter = Switched("ENR", 3);
    // The expected texts below hold for two decimals only, so another setting of the unit stops
    // the test here.
    ASSERT_EQ(m_trace->GetFractionSize(dvtResponse), 2);
    const std::string dB = PLCore::GetUnitsString("ENR");
    ASSERT_EQ(dB, "дБ");
    ASSERT_FALSE(dB.empty());
    f.Feed(Values({1, 2, 3}));
    CFltStat::SRow rows[5];
    filter.Rows(rows);
    const char* captions[] = {"Минимум", "Максимум", "Среднее", "Дисперсия", "СКО"};
    // For 1, 2, 3 the mean is 2 and the squared deviations add up to 2; divided by n - 1 = 2 that
    // gives a variance of 1 and a deviation of 1. The variance has no unit but keeps the space
    // before it.
    const std::string values[] = {"1 " + dB, "3 " + dB, "2 " + dB, "1 ",
                                  "1 " + PLCore::TrimDecibels(dB)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].caption, captions[i]);
        EXPECT_EQ(rows[i].value, values[i]) << captions[i];
    }
    EXPECT_STREQ(filter.GetStatusLine(), "Стат");

    // Rounded to the response's two decimals, halves away from zero.
    f.Feed(Values({-1.0051, 2.0049, 2.125}));
    filter.Rows(rows);
    EXPECT_EQ(rows[0].value, "-1.01 " + dB);
    // 2.125 is exact in binary, so this is a true tie and shows the rounding away from zero.
    EXPECT_EQ(rows[1].value, "2.13 " + dB);
    EXPECT_EQ(rows[2].value,
              DoubleToStr(PLCore::round_to((-1.0051 + 2.0049 + 2.125) / 3, -2, PLCore::drmNearest),
                          TFloatFormat::General, 15) +
                  " " + dB);
}

TEST_F(StatRowsTest, SixDecimalsGiveAVarianceOfNine)
{
    CFltStat& filter = Switched("no unit", 3);
    ASSERT_EQ(m_trace->GetFractionSize(dvtResponse), 6);
    const std::vector<double> v = {0.1234567, 0.2, 0.3};
    f.Feed(Values(v));
    const double mean = (v[0] + v[1] + v[2]) / 3;
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    // The sample variance divides by n - 1, here 2, and comes to about 0.0078377356.
    const double variance = ss / 2;
    CFltStat::SRow rows[5];
    filter.Rows(rows);
    const std::string text = rows[3].value;
    ASSERT_EQ(text.back(), ' ');
    const double shown = std::stod(text.substr(0, text.size() - 1));
    EXPECT_NEAR(shown, std::round(variance * 1e9) / 1e9, 1e-15);
    // Nine and twelve decimals differ by about 4e-10 here, so the test can tell the two roundings
    // apart.
    EXPECT_GT(std::fabs(shown - std::round(variance * 1e12) / 1e12), 1e-13)
        << "rounded to 12 decimals";
    // The 2 takes off the point and the trailing space: "0.007837736 " has 12 characters with the
    // point at index 1, which leaves 9 decimals.
    EXPECT_EQ(text.size() - text.find('.') - 2, 9u) << text;
}

TEST_F(StatRowsTest, OneValueAndNoValue)
{
    const std::string na = "Н/Д";
    CFltStat& filter = Switched("ENR", 3);
    const std::string dB = PLCore::GetUnitsString("ENR");
    // NaN points don't count, so this sweep has a single value: it is minimum, maximum and mean at
    // once.
    f.Feed(Values({-4.25, std::nan(""), std::nan("")}));
    CFltStat::SRow rows[5];
    filter.Rows(rows);
    EXPECT_EQ(rows[0].value, "-4.25 " + dB);
    EXPECT_EQ(rows[1].value, "-4.25 " + dB);
    EXPECT_EQ(rows[2].value, "-4.25 " + dB);
    // One value gives a variance of 0, while the standard deviation is shown as not available.
    EXPECT_EQ(rows[3].value, "0 ");
    EXPECT_EQ(rows[4].value, na);

    f.Feed(Values({std::nan(""), std::nan(""), std::nan("")}));
    filter.Rows(rows);
    for (const auto& row : rows)
        EXPECT_EQ(row.value, na) << row.caption;

    // Off: no statistics; on again: the next run fills them.
    filter.SetEnabled(false, false);
    EXPECT_FALSE(filter.HasStatistics());
    EXPECT_STREQ(filter.GetStatusLine(), "");
    filter.SetEnabled(true, false);
    // The statistics object exists as soon as the filter is on, before any sweep has reached it.
    EXPECT_TRUE(filter.HasStatistics());
    f.Feed(Values({1, 2, 3}));
    filter.Rows(rows);
    EXPECT_EQ(rows[1].value, "3 " + dB);
}

TEST(StatXmlTest, SwitchAndPlaceWrittenAndReadUnplacedWhenNotFinite)
{
    // A place that is missing, no number, infinite or too large for a double (1e400) reads as -1,
    // each axis by itself. A missing switch reads as off, and "TRUE" counts as on.
    struct {
        const char* enabled; // null: no attribute
        const char* posX;
        const char* posY;
        bool on;
        double x, y;
    } const cases[] = {
        {"true", "0.25", "0.5", true, 0.25, 0.5},
        {nullptr, "0.25", "0.5", false, 0.25, 0.5},
        {"TRUE", nullptr, "0.5", true, -1, 0.5},
        {"true", "NaN", "INF", true, -1, -1},
        {"true", "-INF", "1e400", true, -1, -1},
        {"false", "abc", "0.75", false, -1, 0.75},
    };
    for (const auto& c : cases) {
        PLCore::CXmlDom doc;
        PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "filter");
        if (c.enabled)
            e.SetAttribute("enabled", c.enabled);
        if (c.posX)
            e.SetAttribute("posX", c.posX);
        if (c.posY)
            e.SetAttribute("posY", c.posY);
        CFltStat filter;
        filter.Deserialize(e, nullptr);
        const std::string label = std::string(c.posX ? c.posX : "-") + "/" +
                                  (c.posY ? c.posY : "-");
        EXPECT_EQ(filter.GetEnabled(), c.on) << label;
        // Exact comparison is fine, since 0.25, 0.5, 0.75 and -1 have exact binary forms.
        EXPECT_EQ(filter.GetPosX(), c.x) << label;
        EXPECT_EQ(filter.GetPosY(), c.y) << label;

        // What was written must read back the same, including the -1 of an unplaced axis.
        PLCore::CXmlNode out = PLCore::AddElement(e, "filter");
        filter.Serialize(out, nullptr);
        CFltStat back;
        back.Deserialize(out, nullptr);
        EXPECT_EQ(back.GetEnabled(), c.on) << label;
        EXPECT_EQ(back.GetPosX(), c.x) << label;
        EXPECT_EQ(back.GetPosY(), c.y) << label;

        CFltStat copy;
        copy.Assign(&filter);
        EXPECT_EQ(copy.GetEnabled(), c.on) << label;
        // Assign takes over the switch alone, so the copy stays unplaced even where the source has
        // a place.
        EXPECT_EQ(copy.GetPosX(), -1) << label;
    }
    CFltStat filter;
    filter.SetEnabled(true, false);
    // An empty node must switch off a filter that was on, not leave it as it was.
    filter.Deserialize(PLCore::CXmlNode(), nullptr);
    EXPECT_FALSE(filter.GetEnabled());
}

} // namespace
