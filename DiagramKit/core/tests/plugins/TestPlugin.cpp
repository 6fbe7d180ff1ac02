// One test plug-in library; the build picks its filter, name and type:
// TEST_PLUGIN_CLASS, TEST_PLUGIN_NAME, TEST_PLUGIN_TYPE, and optionally TEST_PLUGIN_FAULT:
// 1 crashes (an illegal instruction) while the library is loaded, 2 notes each load of the
// library in the file named by PLOTARA_TEST_PLUGIN_LOG (when set).

#include <cstdio>
#include <cstdlib>

#include "DiagramKit/PluginExport.h"
#include "DiagramKitTestSupport/TestFilters.h"

#if defined(TEST_PLUGIN_FAULT)
namespace {

struct SOnLoad {
    SOnLoad()
    {
#if TEST_PLUGIN_FAULT == 1
        __builtin_trap();
#elif TEST_PLUGIN_FAULT == 2
        if (const char* log = std::getenv("PLOTARA_TEST_PLUGIN_LOG"))
            if (std::FILE* file = std::fopen(log, "a")) {
                std::fputs("loaded\n", file);
                std::fclose(file);
            }
#endif
    }
} g_onLoad;

} // namespace
#endif

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKitTest::TEST_PLUGIN_CLASS, TEST_PLUGIN_NAME,
                         TEST_PLUGIN_TYPE)
