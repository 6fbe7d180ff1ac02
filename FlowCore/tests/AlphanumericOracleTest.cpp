// conv_to_alphanumeric against Python's base-32 "extended hex" encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "TestSupport/TempHome.h"

// Both sides get the same inputs: Python reads them as lines of hex digits and prints one encoded
// line for each, which is then compared in order.
TEST(ConvToAlphanumericOracle, MatchesBase32HexOnRandomInputs)
{
    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    // The fixed seed makes a failing input come up again on the next run.
    std::mt19937 random(20240607);
    // Lengths 0 to 40 cover every remainder of 5, the number of bytes that fills whole digits.
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);

    std::vector<std::vector<unsigned char>> inputs;
    std::ostringstream hex;
    for (int i = 0; i < 400; ++i) {
        std::vector<unsigned char> data(static_cast<std::size_t>(length(random)));
        for (auto& b : data)
            b = static_cast<unsigned char>(byte(random));
        char digits[3];
        for (unsigned char b : data) {
            std::snprintf(digits, sizeof digits, "%02x", b);
            hex << digits;
        }
        // An empty input still gets its line, which keeps line and input numbers in step.
        hex << "\n";
        inputs.push_back(std::move(data));
    }
    const std::string inputFile = tmp.path() + "/inputs.txt";
    WriteFile(inputFile, hex.str());
    const std::string script =
        "import base64, sys\n"
        "for line in open(sys.argv[1]):\n"
        "    data = bytes.fromhex(line.strip())\n"
        "    print(base64.b32hexencode(data).decode().lower().rstrip('='))\n";
    const RunResult python = RunProgram({"/usr/bin/python3", "-c", script, inputFile});
    ASSERT_EQ(python.exitCode, 0);

    std::istringstream expected(python.out);
    for (const auto& data : inputs) {
        std::string want;
        std::getline(expected, want);
        // Digits rounded up plus the NUL: 3 bytes are 24 bits, so (24 + 4) / 5 + 1 = 6. The '#'
        // filling exposes digits left unwritten.
        std::vector<char> out((data.size() * 8 + 4) / 5 + 1, '#');
        EXPECT_EQ(FlowCore::conv_to_alphanumeric(data.data(), static_cast<int>(data.size()),
                                                 out.data()),
                  0);
        EXPECT_EQ(std::string(out.data()), want) << "bytes: " << data.size();
    }
    std::string extra;
    EXPECT_FALSE(std::getline(expected, extra));
}
