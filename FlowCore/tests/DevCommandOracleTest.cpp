// Device frames against Python's struct.pack('<HHhHBBHI', ...) and int.to_bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "TestSupport/TempHome.h"

using namespace FlowCore;

namespace {

// The members stand in the order of the CDevCommand constructor, which is also the order of the
// fields on a "C" line.
struct CommandCase {
    std::uint16_t command;
    std::uint16_t bodyLength;
    std::uint8_t flagA;
    std::uint8_t flagB;
    std::uint32_t id;
    std::uint16_t reserved;
};

// Each value takes size bytes, of which fract lie behind the binary point: with size 2 and fract
// 1, 1.5 becomes 384, stored as 80 01. There may be fewer values than count; the rest of the body
// stays zero.
struct ParameterCase {
    std::uint16_t parameter;
    std::uint32_t count;
    std::uint8_t size;
    std::uint8_t fract;
    std::uint16_t command;
    std::vector<double> values;
};

// Writes two lower-case digits for each byte, the form that Python's hex() prints.
std::string Hex(const CDataBlock& block)
{
    std::string out;
    char digits[3];
    for (std::uint32_t i = 0; i < block.Size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", block.Block()[i]);
        out += digits;
    }
    return out;
}

// Seventeen significant digits restore a double exactly, so the script and the frame start from
// the same number.
std::string Exact(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One line per frame: "C command bodylen flagA flagB id reserved" or
// "P parameter count size fract command value...". Prints the frame's bytes in hex, and for a
// parameter frame the values as they read back, after a ";".
const char* kScript = R"PY(
import struct, sys
def header(command, length, a, b, reserved, ident):
    return struct.pack('<HHhHBBHI', 0x55AA, command, -32768, length, a, b, reserved, ident)
def even(n):
    return n + (n & 1)
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == 'C':
        command, length, a, b, ident, reserved = map(int, f[1:7])
        print((header(command, even(length), a, b, reserved, ident) + bytes(even(length))).hex())
        continue
    parameter, count, size, fract, command = map(int, f[1:6])
    values = [float(v) for v in f[6:]]
    length = even((2 + count * size) & 0xFFFF)
    body = bytearray(length)
    body[0:2] = struct.pack('<H', parameter)
    back = []
    for i, v in enumerate(values):
        scaled = v * 2 ** (8 * fract)
        r = int(scaled + 0.5) if scaled >= 0 else int(scaled - 0.5)
        raw = (r & ((1 << (8 * size)) - 1)).to_bytes(size, 'little')
        body[2 + i * size : 2 + (i + 1) * size] = raw
        back.append(repr(int.from_bytes(raw, 'little', signed=fract > 0) / 2 ** (8 * fract)))
    frame = header(command, length, count & 0xFF, (size * 16 + (fract & 15)) & 0xFF, 0, 0) + body
    print(frame.hex() + ';' + ','.join(back))
)PY";

} // namespace

TEST(DevCommandOracle, FramesMatchStructPack)
{
    // Odd body lengths are rounded up to even ones: 5 gives 6 bytes and 255 gives 256. 65534 is
    // the largest even length that fits the 16-bit field.
    const CommandCase commands[] = {
        {OB_TEST, 0, 0, 0, 0, 0},
        {OB_RESET, 1, 0, 0, 0, 0},
        {OB_INIT, 2, 1, 2, 3, 4},
        {OB_SET, 5, 0xFF, 0x40, 0xDEADBEEF, 0xBEEF},
        {OB_GET, 6, 7, 0x21, 0x12345678, 0},
        {OB_GET_LIST, 255, 0x80, 0x81, 0x80000000, 0x8000},
        {OB_RUN, 1000, 0, 0, 1, 1},
        {OB_EXEC, 65534, 0, 0, 0xFFFFFFFF, 0xFFFF},
        {0xFFFF, 3, 0, 0, 0, 0},
    };
    // Halves round away from zero, and values without a fraction part read back unsigned: -2.5
    // becomes -3, is stored as FD FF and returns as 65533. With a fraction the sign is kept. The
    // row with 300 values does not fit the header's count byte, which holds 44, yet ValuesCount
    // still has to give 300.
    const ParameterCase parameters[] = {
        {P_FREQUENCY, 2, 4, 0, OB_SET, {1e9, 4e9}},
        {P_CLK, 3, 2, 1, OB_SET, {1.5, -1.5, 127.99609375}},
        {P_RF_OUT, 1, 8, 3, OB_EXEC, {-123456.789}},
        {P_MODE, 0, 0, 0, OB_GET, {}},
        {P_AVERAGING, 5, 1, 0, OB_GET, {1, 2, 3, 4, 255}},
        {P_PHASE_NOISE_TRACKING, 3, 3, 2, OB_SET, {-0.5, 0.25, 100.001}},
        {P_INTERVAL, 4, 2, 0, OB_SET, {2.5, -2.5, 0.49, 65535}},
        {P_TIME, 2, 4, 1, OB_SET, {-0.001953125, 0.005859375}},
        {P_POINTS, 300, 2, 0, OB_SET, {0, 1, 2, 299}},
        {0xFFFF, 1, 5, 3, OB_SET, {-7.25}},
    };

    std::ostringstream input;
    // Frames and input lines are added in the same order, and the script prints one line for each,
    // so the row number alone pairs them up.
    std::vector<std::unique_ptr<CDevCommand>> frames;
    for (const CommandCase& c : commands) {
        // The int conversions matter because a uint8_t would be written to the stream as a
        // character instead of a number.
        input << "C " << c.command << ' ' << c.bodyLength << ' ' << int{c.flagA} << ' '
              << int{c.flagB} << ' ' << c.id << ' ' << c.reserved << '\n';
        frames.push_back(std::make_unique<CDevCommand>(c.command, c.bodyLength, c.flagA, c.flagB,
                                                       c.id, c.reserved));
    }
    for (const ParameterCase& p : parameters) {
        input << "P " << p.parameter << ' ' << p.count << ' ' << int{p.size} << ' ' << int{p.fract}
              << ' ' << p.command;
        // Kept under its own type until the values are set, then moved into the list of base
        // pointers.
        auto frame =
            std::make_unique<CDevParameter>(p.parameter, p.count, p.size, p.fract, p.command);
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            input << ' ' << Exact(p.values[i]);
            frame->SetValue(static_cast<unsigned>(i), p.values[i]);
        }
        input << '\n';
        frames.push_back(std::move(frame));
    }

    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string inputFile = tmp.path() + "/frames.txt";
    WriteFile(inputFile, input.str());
    const RunResult python = RunProgram({"/usr/bin/python3", "-c", kScript, inputFile});
    ASSERT_EQ(python.exitCode, 0);

    std::istringstream expected(python.out);
    std::size_t row = 0;
    for (const auto& frame : frames) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line)) << "row " << row;
        const std::size_t semicolon = line.find(';');
        // A command line has no semicolon, so the position is npos and substr takes the whole
        // line.
        EXPECT_EQ(Hex(*frame), line.substr(0, semicolon)) << "row " << row;
        EXPECT_EQ(frame->CheckStructure(), 0) << "row " << row;
        // Parameter rows alone carry a semicolon, which makes the cast below valid. They follow
        // the nine command rows, so row 9 is parameter case 0.
        if (semicolon != std::string::npos) {
            const auto* parameter = static_cast<const CDevParameter*>(frame.get());
            const ParameterCase& p = parameters[row - std::size(commands)];
            EXPECT_EQ(parameter->ParameterID(), p.parameter);
            EXPECT_EQ(parameter->ValuesCount(), p.count);
            std::istringstream back(line.substr(semicolon + 1));
            // For the case without values the text after the semicolon is empty and the loop
            // compares nothing.
            std::string item;
            for (unsigned i = 0; std::getline(back, item, ','); ++i)
                EXPECT_EQ(parameter->Value(i), std::stod(item)) << "row " << row << " value " << i;
        }
        ++row;
    }
    // A line left over would mean that the script saw more frames than were built here.
    std::string extra;
    EXPECT_FALSE(std::getline(expected, extra));
}
