// The start-up's font thread: the font configuration is loaded when Finish returns, before Qt
// exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "FontWarmUp.h"

using Launcher::CFontWarmUp;

namespace {

// The font caches fontconfig has mapped into this process (it maps them as it loads its
// configuration).
int MappedFontCaches()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("fontconfig") != std::string::npos &&
            line.find(".cache-") != std::string::npos)
            ++count;
    return count;
}

} // namespace

// In a child process of its own, where nothing has loaded fonts yet and no Qt application
// exists: none of the caches before, some once Finish has returned. Finish may be called again,
// as the destructor does, and an object let go waits for its thread. Exit codes: 0 as wanted, 1
// when caches were there before, 2 when none after.
TEST(FontWarmUpTest, TheConfigurationIsLoadedWhenFinishReturns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto inChild = [] {
        ::alarm(120);
        if (MappedFontCaches() != 0)
            ::_exit(1);
        {
            CFontWarmUp fonts;
            fonts.Finish();
            if (MappedFontCaches() == 0)
                ::_exit(2);
            fonts.Finish();
        }
        {
            CFontWarmUp dropped;
        }
        ::_exit(0);
    };
    EXPECT_EXIT(inChild(), ::testing::ExitedWithCode(0), "");
}
