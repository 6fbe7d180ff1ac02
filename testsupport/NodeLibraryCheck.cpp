// The exports check of node libraries, for node suites (GoogleTest assertions).
#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace nodetest {

void ExpectLibraryExports(const std::string& library, const char* className)
{
    NodeLibrary node(library);
    ASSERT_TRUE(node.Loaded()) << library;
    const char* name = node.GetPluginName();
    ASSERT_NE(name, nullptr) << library;
    EXPECT_STREQ(name, className);
    EXPECT_EQ(node.DestroyInstance(nullptr), 0) << library;
}

} // namespace nodetest
