// The filter of docs/writing-a-display-plugin.md, built from the note's own text by
// plugins/DocPluginCheck.cmake (the test diagramkit_display_plugin_doc), which runs this suite
// with DIAGRAMKIT_DOC_PLUGIN_DIR naming the folder it built into. Loaded through the real
// plug-in loader, as a diagram control loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/PluginManager.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "TestSupport/AssertCapture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

std::string PluginFolderOfTheNote()
{
    const char* folder = std::getenv("DIAGRAMKIT_DOC_PLUGIN_DIR");
    return folder ? folder : "";
}

std::vector<double> Ys(const CTrace& trace)
{
    const SeriesData& s = trace.GetSeries();
    return std::vector<double>(s.Y.begin(), s.Y.begin() + static_cast<long>(s.Count()));
}

TEST(DisplayPluginDocTest, TheNotesFilterIsOneDynamicFilterNamedOffset)
{
    AssertCapture asserts;
    const std::string folder = PluginFolderOfTheNote();
    ASSERT_FALSE(folder.empty()) << "run by the test diagramkit_display_plugin_doc";
    CModulesFactory factory("FILTER", folder.c_str(), "/Flt*.so");
    ASSERT_EQ(factory.Count(), 1);
    EXPECT_EQ(factory.GetName(0), "OFFSET");
    EXPECT_EQ(factory.GetType(0), "FILTER_DYNAMIC");
    void* object = nullptr;
    ASSERT_EQ(factory.CreateInstance(object, 0), 0);
    EXPECT_NE(dynamic_cast<CDynamicFilter*>(static_cast<CFilter*>(object)), nullptr);
    EXPECT_EQ(factory.DestroyInstance(object), 0);
    EXPECT_TRUE(asserts.Expressions().empty());
}

// The trace takes the filter only when the diagram's included filters name it; enabled, it
// raises each response point by 10, disabled it leaves the block alone.
TEST(DisplayPluginDocTest, TraceLoadsTheFilterOnlyWhenIncludedAndItRaisesTheResponse)
{
    AssertCapture asserts;
    const std::string folder = PluginFolderOfTheNote();
    ASSERT_FALSE(folder.empty()) << "run by the test diagramkit_display_plugin_doc";
    CModulesFactory factory("FILTER", folder.c_str(), "/Flt*.so");
    const std::vector<double> x{1.0, 2.0, 3.0};
    const std::vector<double> y{0.5, -1.0, 2.0};
    const std::vector<double> raised{10.5, 9.0, 12.0};
    const struct {
        const char* included;
        bool enabled;
        bool loaded;
        std::vector<double> ys;
    } cases[] = {
        {"OFFSET", true, true, raised}, {"SMOOTHING|offset", true, true, raised},
        {"OFFSET", false, true, y},     {"", true, false, y},
        {"SMOOTHING", true, false, y},
    };
    for (const auto& c : cases) {
        CRecordingMarkersManager markers(nullptr);
        FakeDiagram diagram;
        diagram.filterFactory = &factory;
        diagram.includedFilters = c.included;
        diagram.markers = &markers;
        TestTrace trace(&diagram);
        trace.SetDiagram(&diagram);
        CFilter* filter = trace.GetFilter("OFFSET");
        ASSERT_EQ(filter != nullptr, c.loaded) << c.included;
        EXPECT_EQ(trace.GetFilterCount(), c.loaded ? 1u : 0u) << c.included;
        if (filter)
            filter->SetEnabled(c.enabled, false);
        HandBlock(trace, false, 3, 0, x, y);
        EXPECT_EQ(Ys(trace), c.ys) << c.included << (c.enabled ? " enabled" : " disabled");
    }
    EXPECT_TRUE(asserts.Expressions().empty());
}

} // namespace
