// The display-format page on real channels and traces with the real quantity filter: the
// entries offered for each kind of source quantity, the chosen entry for a selection, the
// toolbar selector and the menu's radio items, and what a choice writes to the filters.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "FilterPagesArea.h"
#include "OrbelanCommon/Units.h"
#include "SheetFltQuant.h"

namespace {

using DiagramKit::CFltQuantity;
using FilterPagesTest::PagesArea;
using SheetFltQuant::CSheetFltQuant;

// The callers use the result without a null check, so a trace passed here must already carry a
// quantity filter.
CFltQuantity* Filter(DiagramKit::CTrace* trace)
{
    return FilterPagesTest::FilterOf<CFltQuantity>(trace);
}

// Clears the conversion as well as the enabled flag. The two are separate states: the last test
// switches a filter on again after this call and finds it enabled with mode still 0.
void Off(DiagramKit::CTrace* trace)
{
    Filter(trace)->SetMode(0);
    Filter(trace)->SetEnabled(false, false);
}

// The page lists descriptions, not unit keys, so expected texts go through the same lookup instead
// of being spelled out.
std::string Describe(const char* key)
{
    return PLCore::GetDescriptionString(key);
}

// Keeps the order of the keys, because the tests compare whole lists and use an entry's position
// as its index.
std::vector<std::string> Descriptions(const std::vector<const char*>& keys)
{
    std::vector<std::string> out;
    for (const char* key : keys)
        out.push_back(Describe(key));
    return out;
}

// The base is constructed before page is initialised, so PageAs already has a set-up area to
// search. It may give null, and Selector() dereferences page, hence the ASSERT_NE at the start of
// each test.
struct Area : PagesArea {
    Area() : PagesArea("QUANTITY", "Display format"), page(PageAs<CSheetFltQuant>()) {}
    QComboBox* Selector() { return page->Selector(); }
    // Reads the lines from the widget itself, so that comparing them with UnitList() shows that
    // the control and the page's list agree.
    std::vector<std::string> SelectorLines()
    {
        std::vector<std::string> out;
        for (int i = 0; i < Selector()->count(); ++i)
            out.push_back(Selector()->itemText(i).toStdString());
        return out;
    }
    CSheetFltQuant* page;
};

TEST(DisplayFormatPageTest, NoSelectionDisablesTheSelector)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    ASSERT_NE(a.Selector(), nullptr);
    EXPECT_EQ(a.page->Selector()->maxVisibleItems(), 10);
    EXPECT_GE(a.Selector()->width(), 155);
    a.AddTrace(a.AddChannel("A", "dBm"));
    // A trace exists but is not selected, so it is the empty selection that must disable the
    // selector.
    ASSERT_TRUE(a.Select({}));
    EXPECT_FALSE(a.Selector()->isEnabled());
    EXPECT_EQ(a.toolbar, a.basePage->ToolBar(nullptr, nullptr)) << "one toolbar, one selector";
}

// The entries each kind of source quantity offers, with every filter off.
TEST(DisplayFormatPageTest, EntriesOfEachSourceQuantity)
{
    struct Case {
        const char* quantity;
        std::vector<std::string> entries;
    };
    // Complex data has no entry for itself, so index 0 is already a conversion and "ns", the ninth
    // entry, has index 8. For dBm the source comes first: 0 is the unconverted data and 1 is mW.
    const Case cases[] = {
        {"Cmplx", Descriptions({"CMag(tms)", "CMag(dB)", "VSWR", "phase", "Im", "Re", "exPhase",
                                "Smith", "ns"})},
        {"tms(P)/Hz", Descriptions({"dBc/Hz"})},
        {"dBm", Descriptions({"dBm", "mW"})},
        {"Hz", Descriptions({"Hz"})},
        {" ", {}},
    };
    for (const Case& c : cases) {
        // A new area for each case, so that no list or index from the previous quantity can carry
        // over.
        Area a;
        ASSERT_NE(a.page, nullptr);
        DiagramKit::CMeasurement* channel = a.AddChannel("A", c.quantity);
        Off(a.AddTrace(channel));
        Off(a.AddTrace(channel));
        ASSERT_TRUE(a.Select({0, 1})) << c.quantity;
        EXPECT_EQ(a.page->UnitList(), c.entries) << c.quantity;
        const std::vector<std::string> menu = a.Menu();
        if (c.entries.empty()) {
            EXPECT_EQ(a.SelectorLines(), std::vector<std::string>{""}) << "one empty line";
            EXPECT_FALSE(a.Selector()->isEnabled());
            EXPECT_EQ(menu, (std::vector<std::string>{">Формат disabled", "-"}))
                << "an empty submenu, disabled";
            continue;
        }
        EXPECT_EQ(a.SelectorLines(), c.entries) << c.quantity;
        EXPECT_TRUE(a.Selector()->isEnabled()) << c.quantity;
        EXPECT_EQ(a.page->UnitIndex(), 0) << c.quantity << ": all off, the first entry";
        EXPECT_EQ(a.Selector()->currentIndex(), 0) << c.quantity;
        ASSERT_EQ(menu.size(), c.entries.size() + 2) << c.quantity;
        // Entry i stands at menu[i + 1], after the submenu's title, and its tag equals its index.
        // For dBm, i = 1 must give the description of mW followed by " 1 (o)", while the star of
        // the chosen entry stands only on the line for i = 0.
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(menu[i + 1], "  " + c.entries[i] + " " + std::to_string(i) +
                                       (i == 0 ? " *" : "") + " (o)")
                << c.quantity;
    }
}

TEST(DisplayFormatPageTest, SelectionsOfMixedSourcesAndStates)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    DiagramKit::CMeasurement* power = a.AddChannel("P", "dBm");
    DiagramKit::CMeasurement* complex = a.AddChannel("S", "Cmplx");
    DiagramKit::CTrace* p1 = a.AddTrace(power);
    DiagramKit::CTrace* p2 = a.AddTrace(power);
    a.AddTrace(complex);
    Off(p1);
    // FindRow turns a source and destination pair into the mode number. No SetEnabled follows: the
    // test expects a filter given a conversion this way to count as on.
    Filter(p2)->SetMode(CFltQuantity::FindRow("dBm", "mW"));

    ASSERT_TRUE(a.Select({0, 1}));
    EXPECT_EQ(a.page->UnitIndex(), -1) << "one on and one off: none";
    EXPECT_EQ(a.Selector()->currentIndex(), -1);

    ASSERT_TRUE(a.Select({0, 2}));
    // Traces 0 and 2 have dBm and complex sources. This is kSourcesDiffer, distinct from the
    // kMixed above, where the source was common and only the states differed.
    EXPECT_EQ(a.page->UnitIndex(), -2);
    EXPECT_FALSE(a.Selector()->isEnabled());
    // Lines that begin with two spaces are the submenu's items; the title line is skipped.
    for (const std::string& line : a.Menu())
        if (line.rfind("  ", 0) == 0)
            EXPECT_NE(line.find(" disabled"), std::string::npos) << line;

    // Now both dBm traces have the same conversion, and selecting them again must bring the
    // selector back from its disabled state.
    Filter(p1)->SetMode(CFltQuantity::FindRow("dBm", "mW"));
    ASSERT_TRUE(a.Select({0, 1}));
    EXPECT_EQ(a.page->UnitIndex(), 1) << "both in mW";
    EXPECT_TRUE(a.Selector()->isEnabled());
    EXPECT_EQ(a.Selector()->currentText().toStdString(), Describe("mW"));
}

// The selector's first entry (typed: Home) is the data unconverted: every filter off.
TEST(DisplayFormatPageTest, ChoicesThroughTheSelectorAndTheMenu)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    DiagramKit::CMeasurement* power = a.AddChannel("P", "dBm");
    DiagramKit::CTrace* p1 = a.AddTrace(power);
    DiagramKit::CTrace* p2 = a.AddTrace(power);
    Filter(p1)->SetMode(CFltQuantity::FindRow("dBm", "mW"));
    Filter(p2)->SetMode(CFltQuantity::FindRow("dBm", "mW"));
    ASSERT_TRUE(a.Select({0, 1}));
    a.Selector()->setFocus();
    // Both filters are in mW, so the selector stands at 1 and Home is a real change to 0. From
    // entry 0 the key would change nothing and the checks below would prove nothing.
    QTest::keyClick(a.Selector(), Qt::Key_Home);
    for (DiagramKit::CTrace* t : {p1, p2}) {
        EXPECT_FALSE(Filter(t)->GetEnabled());
        EXPECT_EQ(Filter(t)->GetMode(), 0);
        EXPECT_EQ(t->GetQuantity(DiagramKit::dvtResponse), "dBm");
    }
    EXPECT_EQ(a.page->UnitIndex(), 0);

    // Starts from the off state left by the Home key, so the menu has to set the mode and switch
    // both filters on.
    ASSERT_TRUE(a.Choose("Формат", Describe("mW")));
    for (DiagramKit::CTrace* t : {p1, p2}) {
        EXPECT_TRUE(Filter(t)->GetEnabled());
        EXPECT_EQ(Filter(t)->GetMode(), CFltQuantity::FindRow("dBm", "mW"));
    }
    EXPECT_EQ(a.page->UnitIndex(), 1);
    EXPECT_EQ(a.Selector()->currentIndex(), 1);
    // Neither way of choosing may reach the page's check with a negative mode.
    EXPECT_EQ(a.ui.Asserts("Mode>=0"), 0);
}

// A common destination that no entry of the new list shows: no entry is chosen (the index of
// an earlier, longer list is not kept), and applying then writes nothing.
TEST(DisplayFormatPageTest, DestinationWithoutEntryChoosesNone)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    DiagramKit::CMeasurement* complex = a.AddChannel("S", "Cmplx");
    DiagramKit::CMeasurement* power = a.AddChannel("P", "dBm");
    DiagramKit::CTrace* s = a.AddTrace(complex);
    DiagramKit::CTrace* p = a.AddTrace(power);
    Filter(s)->SetMode(CFltQuantity::FindRow("Cmplx", "ns"));
    ASSERT_TRUE(a.Select({0}));
    // Leaves the page at index 8, which lies beyond the two entries of dBm selected next.
    EXPECT_EQ(a.page->UnitIndex(), 8);
    // A mode of another source: its destination is none of dBm's entries.
    Filter(p)->SetMode(CFltQuantity::FindRow("dB(P)", "K"));
    ASSERT_TRUE(a.Select({1}));
    EXPECT_EQ(a.page->UnitIndex(), -1);
    EXPECT_EQ(a.Selector()->currentIndex(), -1);
    const int mode = Filter(p)->GetMode();
    // Called directly, since with index -1 there is no entry to choose. The check must report
    // once, and the mode saved above must survive.
    a.page->Apply();
    EXPECT_EQ(a.ui.Asserts("Mode>=0"), 1);
    EXPECT_EQ(Filter(p)->GetMode(), mode) << "nothing written";
    EXPECT_TRUE(Filter(p)->GetEnabled());
}

// An enabled filter without a conversion is reported and shown as off.
TEST(DisplayFormatPageTest, EnabledFilterInModeZeroShowsAsOff)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    DiagramKit::CMeasurement* power = a.AddChannel("P", "dBm");
    DiagramKit::CTrace* p1 = a.AddTrace(power);
    DiagramKit::CTrace* p2 = a.AddTrace(power);
    Off(p1);
    Off(p2);
    // Enabled but still in mode 0. Counted as on, it would differ from p1 and give -1; the
    // expected 0 shows that it counts as off.
    Filter(p2)->SetEnabled(true, false);
    ASSERT_TRUE(a.Select({0, 1}));
    EXPECT_GE(a.ui.Asserts("mode!=0"), 1);
    EXPECT_EQ(a.page->UnitIndex(), 0) << "both shown as off: the first entry";
}

} // namespace
