// One test plug-in library; the build picks its filter, name and type:
// TEST_PLUGIN_CLASS, TEST_PLUGIN_NAME, TEST_PLUGIN_TYPE.

#include "../TestFilters.h"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

TEST_PLUGIN_EXPORT const char* GetPluginName()
{
    return TEST_PLUGIN_NAME;
}

TEST_PLUGIN_EXPORT const char* GetPluginType()
{
    return TEST_PLUGIN_TYPE;
}

TEST_PLUGIN_EXPORT void* CreateInstance()
{
    return static_cast<DiagramKit::CFilter*>(new DiagramKitTest::TEST_PLUGIN_CLASS);
}

TEST_PLUGIN_EXPORT int DestroyInstance(void* instance)
{
    if (!instance)
        return -1;
    delete static_cast<DiagramKit::CFilter*>(instance);
    return 0;
}
