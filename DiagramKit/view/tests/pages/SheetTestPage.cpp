// One test page library; the build picks the page: TEST_PAGE_CLASS, TEST_PAGE_NAME.

#include "TestPages.h"

#define TEST_PAGE_EXPORT extern "C" __attribute__((visibility("default")))

TEST_PAGE_EXPORT const char* GetPluginName()
{
    return TEST_PAGE_NAME;
}

TEST_PAGE_EXPORT const char* GetPluginType()
{
    return "PROPPAGE";
}

TEST_PAGE_EXPORT void* CreateInstance()
{
    return static_cast<DiagramKit::CPropPageBase*>(new DiagramKitTest::TEST_PAGE_CLASS);
}

TEST_PAGE_EXPORT int DestroyInstance(void* instance)
{
    if (!instance)
        return -1;
    delete static_cast<DiagramKit::CPropPageBase*>(instance);
    return 0;
}
