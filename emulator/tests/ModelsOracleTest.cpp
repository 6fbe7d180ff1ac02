// The shipped models read back by outside readers (scikit-rf for the Touchstone model, numpy
// for the text files) and compared with their formulas.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport/Process.h"

namespace {

TEST(ShippedModels, ReadBackByScikitRfMatchTheFormulas)
{
    const RunResult r = RunProgram(
        {"/usr/bin/python3",
         std::string(PLOTARA_SOURCE_DIR) + "/emulator/tests/oracle/check_models.py",
         std::string(PLOTARA_BINARY_DIR) + "/bin/Data"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // One line per file, each passed.
    for (const char* name : {"DUT.s2p:", "DUT.s2p band:", "hot.trc:", "cold.trc:", "Calibr.prn:"})
        EXPECT_NE(r.out.find(std::string("OK   ") + name), std::string::npos) << name << "\n"
                                                                            << r.out;
}

} // namespace
