// The filter bases: their defaults and the enabled state.
#include <gtest/gtest.h>

#include <string>

#include "DiagramKit/FilterBase.h"
#include "DiagramKit/PropertiesList.h"

namespace {

using namespace DiagramKit;

// Overrides ProcessData but not ProcessDataEx, and counts its notifications. The 7 written to
// count is a mark that shows the override was reached.
class CountingFilter : public CDynamicFilter {
public:
    void ChangedEnabled(bool) override { ++changed; }
    void UpdateStatus() override { ++statusUpdates; }
    void ProcessData(bool&, int&, int&, int& count, double*&, double*&, double*&) override
    {
        count = 7;
    }
    int changed = 0;
    int statusUpdates = 0;
};

TEST(FilterBaseTest, EnabledChangesAreReportedOnceAndResetUpdatesTheStatus)
{
    CountingFilter filter;
    EXPECT_FALSE(filter.GetEnabled());
    filter.SetEnabled(true, false);
    // Enabling an enabled filter is no change, so the count stays at 1 even though the second
    // argument differs.
    filter.SetEnabled(true, true);
    EXPECT_EQ(filter.changed, 1);
    // Reset disables the filter, which is the second reported change, and also refreshes the
    // status.
    filter.Reset();
    EXPECT_FALSE(filter.GetEnabled());
    EXPECT_EQ(filter.changed, 2);
    EXPECT_EQ(filter.statusUpdates, 1);
    filter.Reset(); // already disabled: only the status
    EXPECT_EQ(filter.changed, 2);
    EXPECT_EQ(filter.statusUpdates, 2);
}

TEST(FilterBaseTest, ParametersAreEnteredOnFirstRead)
{
    CFilter filter;
    // Reading an unknown parameter gives an empty text and not an error.
    EXPECT_EQ(filter.GetParameter("span"), "");
    filter.SetParameter("span", "3");
    EXPECT_EQ(filter.GetParameter("span"), "3");
    EXPECT_STREQ(filter.GetStatusLine(), "");
    EXPECT_EQ(filter.GetTrace(), nullptr);
    EXPECT_EQ(filter.GetAutomationInterface(), nullptr);
    EXPECT_FALSE(filter.m_blocked);
}

TEST(FilterBaseTest, ProcessDataExReachesAFilterThatOverridesOnlyProcessData)
{
    CountingFilter filter;
    CFilter* base = &filter;
    // The filter has to be recognisable as dynamic through a plain CFilter pointer.
    ASSERT_NE(dynamic_cast<CDynamicFilter*>(base), nullptr);
    bool restart = false;
    int size = 10, offset = 0, count = 1;
    double *x = nullptr, *y = nullptr, *z = nullptr;
    CPropertiesList properties;
    // The base version forwards to ProcessData and passes count by reference, so the override's 7
    // replaces the 1 here. The null arrays do no harm because the override leaves them alone.
    filter.ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
    EXPECT_EQ(count, 7);
}

TEST(FilterBaseTest, PropertiesListEntersAbsentNames)
{
    CPropertiesList list;
    EXPECT_FALSE(list.HasProperty("acc_data"));
    // Reading is not free of side effects: the getter returns 0.0 and enters the name, so
    // HasProperty turns from false to true with no setter called.
    EXPECT_EQ(list.GetDoubleProperty("acc_data"), 0.0);
    EXPECT_TRUE(list.HasProperty("acc_data"));
    EXPECT_STREQ(list.GetStringProperty("stimulus_quantity"), "");
    list.SetStringProperty("stimulus_quantity", "Hz");
    EXPECT_STREQ(list.GetStringProperty("stimulus_quantity"), "Hz");
    // Names are case-sensitive.
    EXPECT_FALSE(list.HasProperty("Stimulus_quantity"));
}

// A list used for block after block: cleared, it holds nothing, enters names afresh, and a
// text it handed out stays in place while other names are entered.
TEST(FilterBaseTest, PropertiesListClearedForTheNextBlock)
{
    CPropertiesList list;
    list.SetStringProperty("ex_response_quantity", "phase");
    list.SetDoubleProperty("ex_response_fraction", 2.0);
    list.Clear();
    // Asked before the getters below, since those would enter the names again and hide an entry
    // that Clear had merely blanked.
    for (const char* name : {"ex_response_quantity", "ex_response_fraction"})
        EXPECT_FALSE(list.HasProperty(name)) << name;
    EXPECT_STREQ(list.GetStringProperty("ex_response_quantity"), "");
    EXPECT_EQ(list.GetDoubleProperty("ex_response_fraction"), 0.0);

    list.SetStringProperty("stimulus_quantity", "Hz");
    // Holds the pointer while 100 more names go in. A container that moved its strings as it grew
    // would leave it dangling.
    const char* text = list.GetStringProperty("stimulus_quantity");
    for (int i = 0; i < 100; ++i) {
        const std::string name = "name_" + std::to_string(i);
        list.SetStringProperty(name.c_str(), name.c_str());
        // A name holds a text and a number side by side: name_42 keeps "name_42" after 42.0 is
        // set.
        list.SetDoubleProperty(name.c_str(), i);
    }
    // Compares the addresses, not the characters; the next line checks the text.
    EXPECT_EQ(text, list.GetStringProperty("stimulus_quantity"));
    EXPECT_STREQ(text, "Hz");
    EXPECT_STREQ(list.GetStringProperty("name_42"), "name_42");
    EXPECT_EQ(list.GetDoubleProperty("name_42"), 42.0);
    // A name and a longer one that starts with it are two names.
    list.SetDoubleProperty("acc", 1.0);
    list.SetDoubleProperty("acc_data", 2.0);
    EXPECT_EQ(list.GetDoubleProperty("acc"), 1.0);
    EXPECT_EQ(list.GetDoubleProperty("acc_data"), 2.0);
}

} // namespace
