// A trace's filter list: which plug-ins it loads and in which order, look-ups, the notices it
// passes to its filters, and the filters in the trace's XML.
#include <gtest/gtest.h>

#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FakePlugins.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/ScriptedUi.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// The names come out in the order of Filters(), so comparing the result with a list checks which
// filters were loaded and their order at once.
std::vector<std::string> Names(CTrace& trace)
{
    std::vector<std::string> names;
    for (const SFilterStruct& f : trace.Filters())
        names.push_back(f.name);
    return names;
}

// Fake libraries, in file order: a few table names and one off the table.
struct FilterLibraries {
    // The factory is made after the four files are added and is given their folder and the pattern
    // their names match. The diagram gets a plain pointer to it, while this struct stays the
    // owner.
    FilterLibraries()
    {
        loader.Add("Flt1.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
        loader.Add("Flt2.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "Statistics", "FILTER_STATIC"));
        loader.Add("Flt3.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "TIME_DOMAIN", "FILTER_STATIC"));
        loader.Add("Flt4.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "AVERAGING", "FILTER_STATIC"));
        factory = std::make_unique<CModulesFactory>("FILTER", loader.folder.path().c_str(),
                                                    "/Flt*.so");
        diagram.filterFactory = factory.get();
    }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // diagram that points to the factory goes before the factory, and the factory before the
    // loader. A trace declared after the struct goes before them all.
    FakePluginLoader loader;
    std::unique_ptr<CModulesFactory> factory;
    FakeDiagram diagram;
};

TEST(FilterListTest, IncludedNamesLoadInTableOrderIgnoringCase)
{
    // Rows two and three name the same filters in opposite orders and expect one result, so the
    // table's order decides and not the list's. The names returned are spelled as the plug-ins
    // spell them. In the last row SMOOTHING has no library here and the empty pieces between the
    // bars select nothing.
    const struct {
        const char* included;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"quantity|TIME_DOMAIN", {"TIME_DOMAIN", "QUANTITY"}},
        {"TIME_DOMAIN|quantity", {"TIME_DOMAIN", "QUANTITY"}},
        // "Statistics" is loaded but is not the table's "STATISTICS": it comes last.
        {"STATISTICS|QUANTITY|averaging", {"AVERAGING", "QUANTITY", "Statistics"}},
        {"|SMOOTHING||", {}},
    };
    for (const auto& c : cases) {
        FilterLibraries libraries;
        // Set before the trace is made, because the trace loads its filters while it is
        // constructed. That is also why each case gets fresh libraries and a fresh trace.
        libraries.diagram.includedFilters = c.included;
        TestTrace trace(&libraries.diagram);
        EXPECT_EQ(Names(trace), c.names) << c.included;
        for (const SFilterStruct& f : trace.Filters())
            EXPECT_EQ(f.filter->GetTrace(), &trace);
    }
}

TEST(FilterListTest, LookUpByIndexAndByNameIgnoringCase)
{
    AssertCapture asserts;
    FilterLibraries libraries;
    libraries.diagram.includedFilters = "quantity|TIME_DOMAIN";
    TestTrace trace(&libraries.diagram);
    ASSERT_EQ(trace.GetFilterCount(), 2u);
    EXPECT_EQ(trace.GetFilter("time_domain"), trace.GetFilter(0u));
    EXPECT_EQ(trace.GetFilter("Quantity"), trace.GetFilter(1u));
    EXPECT_EQ(trace.GetFilter("SMOOTHING"), nullptr);
    // With two filters, index 2 is the first one outside. This look-up both records an assertion
    // and throws, while an unknown name just gives null.
    EXPECT_THROW(trace.GetFilter(2u), std::out_of_range);
    // A single entry also shows that the failed look-up by name recorded no assertion.
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"Index<Filters.size()"});
    EXPECT_EQ(CTrace::FilterListSize(), 12u);
    EXPECT_EQ(CTrace::FilterName(11), "SWEEP_POS");
    // The table's indexes run from 0 to 11, so 12 is one past the end and gives an empty name
    // instead of an exception.
    EXPECT_EQ(CTrace::FilterName(12), "");
}

// A factory whose second creation fails.
class FailingFactory : public IModulesFactory {
public:
    int Count() override { return 3; }
    std::string GetName(int index) override { return index == 0 ? "QUANTITY" : "AVERAGING"; }
    std::string GetType(int) override { return "FILTER_STATIC"; }
    int CreateInstance(void*& instance, int) override
    {
        // The failure goes by the number of calls and not by the index, so it hits the second
        // filter whichever class is asked for first. The failed call is counted in created too,
        // but leaves instance and live alone.
        if (++created == 2)
            return -1;
        // The cast to CFilter* comes before the pointer turns into void*, because DestroyInstance
        // casts it back to CFilter*. Storing another pointer type could give a wrong address there
        // if the base did not lie at the start of the object.
        instance = static_cast<CFilter*>(new StaticTestFilter);
        ++live;
        return 0;
    }
    int DestroyInstance(void* instance) override
    {
        delete static_cast<CFilter*>(instance);
        --live;
        return 0;
    }
    int created = 0;
    // Instances made and not yet given back; zero after a failed load means that nothing leaked.
    int live = 0;
};

// A factory whose creation throws for the first class.
class ThrowingFactory : public FailingFactory {
public:
    int Count() override { return 2; }
    int CreateInstance(void*& instance, int index) override
    {
        // Thrown before the base method counts the call, so the creation of index 1 is call number
        // one and does not run into the base's failure on the second.
        if (index == 0)
            throw std::runtime_error("no memory");
        return FailingFactory::CreateInstance(instance, index);
    }
};

// An exception costs only the filter that threw it, and the user gets a message. An error code, as
// in the next test, empties the whole list.
TEST(FilterListTest, AFilterWhoseCreationThrowsIsReportedAndSkipped)
{
    ScriptedUi ui;
    ThrowingFactory factory;
    FakeDiagram diagram;
    diagram.filterFactory = &factory;
    diagram.includedFilters = "QUANTITY|AVERAGING";
    TestTrace trace(&diagram);
    ASSERT_EQ(trace.GetFilterCount(), 1u);
    EXPECT_EQ(trace.Filters()[0].name, "AVERAGING");
    const auto boxes = ui.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "DiagramKit exception");
    // The text ends with the filter's name and the exception's own what().
    EXPECT_EQ(boxes[0].text, "Возникло исключение при загрузке фильтра QUANTITY no memory");
}

TEST(FilterListTest, FailedLoadKeepsNoFilterAndDestroysThoseItMade)
{
    FailingFactory factory;
    FakeDiagram diagram;
    TestTrace trace(&diagram); // no factory: no filters
    EXPECT_EQ(trace.GetFilterCount(), 0u);
    diagram.filterFactory = &factory;
    diagram.includedFilters = "QUANTITY|AVERAGING";
    TestTrace failing(&diagram);
    EXPECT_EQ(failing.GetFilterCount(), 0u);
    // One creation succeeded and the second failed; the third class was not tried.
    EXPECT_EQ(factory.created, 2);
    // Checked while the trace still exists, so it was the failed load that gave the first filter
    // back and not the trace's destructor.
    EXPECT_EQ(factory.live, 0);
}

TEST(FilterListTest, NoticesReachTheFiltersInTheirOrder)
{
    std::vector<std::string> journal;
    // The filters write through this global pointer, so the journal is declared outside the block
    // that holds them and the pointer is cleared before the journal dies.
    g_filterJournal = &journal;
    {
        FilterLibraries libraries;
        CMeasurement channel; // outlives the trace (a dying channel deletes its traces)
        libraries.diagram.includedFilters = "AVERAGING|TIME_DOMAIN";
        TestTrace trace(&libraries.diagram);
        trace.SetDiagram(&libraries.diagram);
        trace.SetMeasurement(&channel);
        auto& first = static_cast<StaticTestFilter&>(*trace.GetFilter("AVERAGING"));
        first.keepData = false;
        // Drops what attaching the diagram and the measurement has written, so that the list below
        // holds the three calls alone.
        journal.clear();
        trace.FiltersTraceChanged();
        trace.FiltersDiagramChanged();
        trace.DrawFilter();
        // The entries come in pairs: both filters get one notice before the next is sent, and the
        // one with keepData off is not left out.
        EXPECT_EQ(journal, (std::vector<std::string>{"trace", "trace", "diagram", "diagram",
                                                     "draw", "draw"}));

        // Measurement notices go last filter first; "FrequencyCounter" reaches none.
        journal.clear();
        channel.SetParameter("FrequencyCounter", "1");
        EXPECT_TRUE(journal.empty());
        trace.CallbackChanged(&channel, mpStimulusRange);
        // At least two, because a range change may add more entries after the notice itself; the
        // name change below must give exactly two.
        ASSERT_GE(journal.size(), 2u);
        EXPECT_EQ(journal[0], "measurement 1");
        EXPECT_EQ(journal[1], "measurement 1");

        // A name change reaches the filters but replays nothing.
        journal.clear();
        trace.CallbackChanged(&channel, mpName);
        EXPECT_EQ(journal, (std::vector<std::string>{"measurement 2", "measurement 2"}));
        g_filterJournal = nullptr;
    }
}

TEST(FilterListTest, MeasurementUsedWhileTheTraceIsInItsDiagram)
{
    FakeDiagram diagram;
    CMeasurement channel, other;
    diagram.firstMeasurement = &channel;
    TestTrace trace(&diagram);
    // Being constructed with the diagram is not enough: the trace counts as using the channel
    // after SetDiagram.
    EXPECT_FALSE(trace.IsMeasurementUsed(&channel));
    trace.SetDiagram(&diagram);
    EXPECT_TRUE(trace.IsMeasurementUsed(&channel));
    EXPECT_FALSE(trace.IsMeasurementUsed(&other));
    EXPECT_TRUE(trace.IsMeasurementVisible(&channel));
    trace.SetVisible(false);
    EXPECT_FALSE(trace.IsMeasurementVisible(&channel));
}

TEST(FilterListTest, FiltersInTheTraceXml)
{
    std::vector<std::string> journal;
    g_filterJournal = &journal;
    {
        FilterLibraries libraries;
        libraries.diagram.includedFilters = "AVERAGING|TIME_DOMAIN|QUANTITY";
        TestTrace trace(&libraries.diagram);
        // Switched on so that the check after Deserialize can see the state change.
        trace.GetFilter("AVERAGING")->SetEnabled(true, false);

        PLCore::CXmlDom doc;
        PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "trace");
        ASSERT_EQ(trace.Serialize(root, nullptr), 0);
        const std::vector<PLCore::CXmlNode> written =
            root.FirstChildElement("filters").ChildElements("filter");
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[0].GetAttribute("type").value_or(""), "AVERAGING");
        EXPECT_EQ(written[0].GetAttribute("level").value_or(""), "3");
        EXPECT_EQ(written[2].GetAttribute("type").value_or(""), "QUANTITY");

        // AVERAGING twice (the last wins), "time_domain" in another case: defaults.
        written[1].SetAttribute("type", "time_domain");
        written[2].SetAttribute("type", "AVERAGING");
        written[2].SetAttribute("level", "9");
        journal.clear();
        trace.Deserialize(root, nullptr);
        // The last element naming AVERAGING was written for QUANTITY, which this test never
        // enabled, so reading it switches the filter off again.
        EXPECT_FALSE(trace.GetFilter("AVERAGING")->GetEnabled());
        const std::vector<std::string> expected{"read 3", "read 9", "defaults"};
        std::vector<std::string> reads;
        // Keeps the lines that begin with "read" or equal "defaults"; other notices sent during
        // the reading are no concern of this test.
        for (const std::string& line : journal)
            if (line.rfind("read", 0) == 0 || line == "defaults")
                reads.push_back(line);
        EXPECT_EQ(reads, expected);
    }
    g_filterJournal = nullptr;
}

} // namespace
