// Debian's pyvisa (low-level IVIVisaLibrary) and ctypes drive both driver libraries: the product
// library's exports and open checks, and the test copy's parser, tree, rings and error queue.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <filesystem>

#include "TestSupport/Process.h"
#include "TestSupport/TempHome.h"

namespace {

RunResult RunScript(const char* mode, const char* library)
{
    if (std::string(SCPI_PRELOAD).size() > 0) {
        ::setenv("LD_PRELOAD", SCPI_PRELOAD, 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    RunResult result = RunProgram({"/usr/bin/python3", PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_scpi.py",
                                   mode, library});
    ::unsetenv("LD_PRELOAD");
    return result;
}

TEST(PyVisaScpi, ProductExportsAndOpen)
{
    // A copy of the library in a folder that is no installation, with no settings naming one:
    // an SNA resource finds no Launcher to start.
    TempFolder folder;
    ScopedEnv env;
    const std::filesystem::path product(SCPI_PRODUCT_LIBRARY);
    const std::string copy = folder.path() + "/" + product.filename().string();
    std::filesystem::copy_file(product, copy);
    env.set("LD_LIBRARY_PATH", product.parent_path().c_str());
    env.set("XDG_CONFIG_HOME", (folder.path() + "/config").c_str());
    env.set("XDG_CONFIG_DIRS", (folder.path() + "/xdg").c_str());
    const RunResult result = RunScript("product", copy.c_str());
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

TEST(PyVisaScpi, SyntaxBuffersAndQueueThroughTheTestCopy)
{
    const RunResult result = RunScript("recorder", SCPI_TEST_LIBRARY);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

} // namespace
