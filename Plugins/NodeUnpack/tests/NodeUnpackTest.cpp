// The unpack node in real schemes: the three modes over every packet kind, outputs without
// wires, the index input, and the order in which the packets of one input leave.
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Texts;
using Values = std::vector<double>;

// The exact condition text the node passes on when a packet's class is unusable in its mode; the
// tests compare whole report strings, so the two must change together.
const char* const kWrongClass = "DM!=NULL || DV!=NULL || DP!=NULL";

// An empty list gives a vector of size 0, which the tables use as an edge case.
FlowCore::CBasePacket* Vector(const Values& values)
{
    auto* packet = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k)
        packet->SetValue(static_cast<std::uint32_t>(k), values[k]);
    return packet;
}

// Columns 1..cols, column c holding c*10 and c*10+1.
FlowCore::CBasePacket* Matrix(int cols)
{
    auto* matrix = new FlowCore::CDoubleMatrix();
    for (int c = 1; c <= cols; ++c) {
        auto* column = new FlowCore::CDoubleVector(2);
        column->SetValue(0, c * 10);
        column->SetValue(1, c * 10 + 1);
        // Columns count in the order they are inserted, so column 1 is element 0 and belongs on
        // "vector1". With `cols` 0 the loop does not run and the matrix stays empty.
        matrix->InsertColumn(column);
    }
    return matrix;
}

FlowCore::CBasePacket* Block(const std::vector<std::uint8_t>& bytes)
{
    auto* block = new FlowCore::CDataBlock(static_cast<std::uint32_t>(bytes.size()));
    for (std::size_t k = 0; k < bytes.size(); ++k)
        block->Block()[k] = bytes[k];
    return block;
}

// The text expected for column `c` of Matrix(): Column(2) is "CDoubleVector 20 21". It repeats the
// formula used there, so both must change together.
std::string Column(int c)
{
    return "CDoubleVector " + std::to_string(c * 10) + " " + std::to_string(c * 10 + 1);
}

// "%.15g" writes whole numbers without a decimal point, so Num(1) is "CDoublePacket 1" and
// Num(1.5) is "CDoublePacket 1.5".
std::string Num(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "CDoublePacket %.15g", v);
    return text;
}

// in -> u.matrix, [index -> u.index], u.vectorK -> oK for every wired K.
struct UnpackScheme {
    // Opens and starts the scheme, so a test only has to send. `count` does not reach the node,
    // which reads its own from `parameters`; it only sets how many outputs Outputs() lists, so the
    // two have to agree.
    UnpackScheme(const std::string& parameters, int count, std::set<int> wired, bool indexed = false)
        : count(count)
    {
        scheme.Node("in", "TTestSource").Node("u", "TNodeUnpack", parameters).Wire("in.out", "u.matrix");
        if (indexed)
            scheme.Node("index", "TTestSource").Wire("index.out", "u.index");
        // An output left out of `wired` gets no sink and stays unlinked, and the node then makes
        // no packet for it.
        for (int k : wired)
            scheme.Node("o" + std::to_string(k), "TTestSink")
                .Wire("u.vector" + std::to_string(k), "o" + std::to_string(k) + ".in");
        // The parameter hides the member of the same name, hence `this->`; Outputs() reads the
        // member later.
        this->wired = wired;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    // What each output received, "-" for an unwired one.
    std::vector<Texts> Outputs()
    {
        std::vector<Texts> out;
        // Ports are numbered from 1 but the result from 0: out[0] is "vector1". An empty entry
        // means wired but nothing received, which differs from "-".
        for (int k = 1; k <= count; ++k)
            out.push_back(wired.count(k) ? scheme.Packets("o" + std::to_string(k)) : Texts{"-"});
        return out;
    }
    // Port 0 is "matrix" because the node registers it first; "index", where it exists, is port 1.
    bool MatrixWaits() { return scheme.Find("u")->GetInLinkPoint(0u)->GetPacketReady(); }

    NodeScheme scheme{{"NodeUnpack"}};
    int count;
    std::set<int> wired;
};

TEST(NodeUnpackLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeUnpack", "TNodeUnpack");
}

// One table row. `packet` is a factory, so a packet comes into being only when its row runs.
// `expected` is compared as a whole and needs exactly one entry per output of the scheme.
struct Case {
    const char* what;
    std::function<FlowCore::CBasePacket*()> packet;
    std::set<int> wired;
    std::vector<Texts> expected;   // per output 1..4
    Texts reports;
};

TEST(NodeUnpackDefault, SpreadsEachKindOverTheOutputs)
{
    const Texts none;
    const Texts dash{"-"};
    // Numbers are truncated before their bits are spread, lowest bit first: 5.9 becomes 5, binary
    // 0101, giving 1, 0, 1, 0. -1.9 becomes -1, with every bit set. 1e300 is held at 2147483647,
    // whose low four bits are all 1, and NaN counts as 0.
    const Case cases[] = {
        {"matrix of 6 columns", [] { return Matrix(6); }, {1, 2, 3, 4},
         {{Column(1)}, {Column(2)}, {Column(3)}, {Column(4)}}, {}},
        {"matrix of 2 columns", [] { return Matrix(2); }, {1, 2, 3, 4},
         {{Column(1)}, {Column(2)}, none, none}, {}},
        {"matrix without columns", [] { return Matrix(0); }, {1, 2, 3, 4}, {none, none, none, none}, {}},
        {"matrix, outputs 1 and 3 wired", [] { return Matrix(4); }, {1, 3},
         {{Column(1)}, dash, {Column(3)}, dash}, {}},
        {"vector", [] { return Vector({1.5, -2, 3, 4, 5, 6}); }, {1, 2, 3, 4},
         {{Num(1.5)}, {Num(-2)}, {Num(3)}, {Num(4)}}, {}},
        {"short vector", [] { return Vector({7}); }, {1, 2, 3, 4}, {{Num(7)}, none, none, none}, {}},
        {"empty vector", [] { return Vector({}); }, {1, 2, 3, 4}, {none, none, none, none}, {}},
        {"number 5.9", [] { return new FlowCore::CDoublePacket(5.9); }, {1, 2, 3, 4},
         {{Num(1)}, {Num(0)}, {Num(1)}, {Num(0)}}, {}},
        {"number -1", [] { return new FlowCore::CDoublePacket(-1); }, {1, 2, 3, 4},
         {{Num(1)}, {Num(1)}, {Num(1)}, {Num(1)}}, {}},
        {"number -1.9, output 2 unwired", [] { return new FlowCore::CDoublePacket(-1.9); }, {1, 3, 4},
         {{Num(1)}, dash, {Num(1)}, {Num(1)}}, {}},
        {"number 1e300", [] { return new FlowCore::CDoublePacket(1e300); }, {1, 2, 3, 4},
         {{Num(1)}, {Num(1)}, {Num(1)}, {Num(1)}}, {}},
        {"number NaN", [] { return new FlowCore::CDoublePacket(std::nan("")); }, {1, 2, 3, 4},
         {{Num(0)}, {Num(0)}, {Num(0)}, {Num(0)}}, {}},
        {"block 65 255", [] { return Block({65, 255}); }, {1, 2, 3, 4},
         {{Num(65)}, {Num(255)}, none, none}, {}},
        {"empty block", [] { return Block({}); }, {1, 2, 3, 4}, {none, none, none, none}, {}},
        // A text is a block of its bytes and its terminating zero.
        {"text AB", [] { return new FlowCore::CStringPacket("AB"); }, {1, 2, 3, 4},
         {{Num(65)}, {Num(66)}, {Num(0)}, none}, {}},
    };
    for (const Case& c : cases) {
        // A fresh scheme per row keeps packets and reports of one row out of the next.
        UnpackScheme u(R"(<parameters count="4"/>)", 4, c.wired);
        u.scheme.Source("in").Send(c.packet());
        // Several rows expect nothing on an output, which can be checked only after the scheme has
        // come to rest.
        ASSERT_TRUE(u.scheme.Settle()) << c.what;
        EXPECT_EQ(u.Outputs(), c.expected) << c.what;
        EXPECT_EQ(u.scheme.Reports(), c.reports) << c.what;
        // The input packet has to be released even when it yields no output packet, or it would
        // block the ones behind it.
        EXPECT_FALSE(u.MatrixWaits()) << c.what;
    }
}

// -2 is binary ...1110 and 2 is ...0010, so bits 0 and 1 are the same for both and only the sign
// tells them apart. Bit 31, on "vector32", is the sign bit itself; for later outputs the node
// repeats the sign, since shifting a 32-bit value by 32 or more is undefined.
TEST(NodeUnpackDefault, BitsBeyondTheThirtySecondCarryTheSign)
{
    for (double value : {-2.0, 2.0}) {
        UnpackScheme u(R"(<parameters count="34"/>)", 34, {1, 2, 32, 33, 34});
        u.scheme.Source("in").Send(new FlowCore::CDoublePacket(value));
        ASSERT_TRUE(u.scheme.Settle());
        const std::vector<Texts> out = u.Outputs();
        const std::string sign = value < 0 ? Num(1) : Num(0);
        EXPECT_EQ(out[0], Texts{Num(0)});
        EXPECT_EQ(out[1], Texts{Num(1)});
        EXPECT_EQ(out[31], Texts{sign});
        EXPECT_EQ(out[32], Texts{sign});
        EXPECT_EQ(out[33], Texts{sign});
    }
}

TEST(NodeUnpackDefault, ConstantMinusOneGivesOneOnEveryOutput)
{
    NodeScheme scheme({"NodeUnpack", "NodeConst"});
    scheme.Node("c", "TNodeConst", R"(<parameters class="CDoublePacket" value="-1"/>)")
        .Node("u", "TNodeUnpack", R"(<parameters count="3"/>)")
        .Node("o1", "TTestSink").Node("o2", "TTestSink").Node("o3", "TTestSink")
        .Wire("c.value", "u.matrix")
        .Wire("u.vector1", "o1.in").Wire("u.vector2", "o2.in").Wire("u.vector3", "o3.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // "vector1" is served last, so its packet shows that the other two outputs have had theirs.
    ASSERT_TRUE(scheme.WaitForPackets("o1", 1));
    ASSERT_TRUE(scheme.Settle());
    for (const char* sink : {"o1", "o2", "o3"})
        EXPECT_EQ(scheme.Packets(sink), Texts{Num(1)}) << sink;
}

// Unpack() queues the entries from output 1 upward and Send() takes them from the back, which
// gives the descending order. A refused entry stays at the back and so blocks the lower outputs.
TEST(NodeUnpackDefault, PacketsLeaveFromTheHighestOutputAndARefusalHoldsTheLowerOnes)
{
    UnpackScheme u(R"(<parameters count="4"/>)", 4, {1, 2, 3, 4});
    // The sink is held before anything is sent, so that the queue of "vector3" fills at a known
    // packet.
    u.scheme.Sink("o3").Hold();
    // Ten fill the queue of "vector3"; the eleventh is refused there.
    for (int k = 0; k < 12; ++k)
        u.scheme.Source("in").Send(Vector({double(k), 100.0 + k, 200.0 + k, 300.0 + k}));
    ASSERT_TRUE(u.scheme.Settle());
    EXPECT_EQ(u.scheme.Sink("o4").Count(), 11);   // "vector4" left before the refusal
    EXPECT_EQ(u.scheme.Sink("o2").Count(), 10);   // the eleventh's waits behind "vector3"
    EXPECT_EQ(u.scheme.Sink("o1").Count(), 10);
    EXPECT_TRUE(u.MatrixWaits());                 // the twelfth is not looked at yet
    u.scheme.Sink("o3").Resume();
    // The twelfth packet on "vector1" is the very last to leave, so waiting for it covers all
    // outputs.
    ASSERT_TRUE(u.scheme.WaitForPackets("o1", 12));
    ASSERT_TRUE(u.scheme.Settle());
    const Texts o1 = u.scheme.Packets("o1");
    const Texts o3 = u.scheme.Packets("o3");
    // Fatal, because the loop below indexes `o3` up to 11.
    ASSERT_EQ(o3.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(o1[k], Num(k));
        // The refused packet is number 210; it must arrive once and in its place, neither lost nor
        // sent twice.
        EXPECT_EQ(o3[k], Num(200 + k));
    }
    EXPECT_EQ(u.scheme.Reports(), Texts{});
}

// A plain number passes the class check but has no element count, so it is consumed without output
// or report, while a block is reported. An empty vector does send a packet, with the value 0.
TEST(NodeUnpackSize, SendsTheElementCount)
{
    const Texts none;
    const Case cases[] = {
        {"matrix of 3 columns", [] { return Matrix(3); }, {1}, {{Num(3)}}, {}},
        {"vector of 100", [] { return Vector(Values(100, 1.0)); }, {1}, {{Num(100)}}, {}},
        {"empty vector", [] { return Vector({}); }, {1}, {{Num(0)}}, {}},
        {"number", [] { return new FlowCore::CDoublePacket(5); }, {1}, {none}, {}},
        {"block", [] { return Block({1, 2}); }, {1}, {none}, {kWrongClass}},
        {"unwired", [] { return Matrix(3); }, {}, {{"-"}}, {}},
    };
    for (const Case& c : cases) {
        // The count is 1 whatever the setting says.
        UnpackScheme u(R"(<parameters operation="size" count="4"/>)", 1, c.wired);
        u.scheme.Source("in").Send(c.packet());
        ASSERT_TRUE(u.scheme.Settle()) << c.what;
        EXPECT_EQ(u.Outputs(), c.expected) << c.what;
        EXPECT_EQ(u.scheme.Reports(), c.reports) << c.what;
        EXPECT_FALSE(u.MatrixWaits()) << c.what;
        EXPECT_EQ(u.scheme.Find("u")->GetOutLinkPointsCount(), 1u);
    }
}

TEST(NodeUnpackIndexed, AMatrixWaitsForItsIndex)
{
    // Without a `count` setting the node makes four outputs, but in this mode it sends on
    // "vector1" alone.
    UnpackScheme u(R"(<parameters operation="indexed"/>)", 4, {1}, true);
    EXPECT_EQ(u.scheme.Find("u")->GetInLinkPointsCount(), 2u);
    u.scheme.Source("in").Send(Matrix(3));
    ASSERT_TRUE(u.scheme.Settle());
    EXPECT_TRUE(u.MatrixWaits());
    EXPECT_EQ(u.scheme.Sink("o1").Count(), 0);
    // The index is truncated and counts from 0: 1.7 becomes 1, which picks the second column.
    u.scheme.Source("index").Send(new FlowCore::CDoublePacket(1.7));
    ASSERT_TRUE(u.scheme.WaitForPackets("o1", 1));
    EXPECT_EQ(u.scheme.Packets("o1"), Texts{Column(2)});
    // No Settle() is needed: the node releases the matrix before it sends the picked column.
    EXPECT_FALSE(u.MatrixWaits());
}

TEST(NodeUnpackIndexed, IndexTable)
{
    struct IndexCase {
        const char* what;
        std::function<FlowCore::CBasePacket*()> packet;
        std::function<FlowCore::CBasePacket*()> index;
        bool wired;
        Texts out;
        Texts reports;
        // True only where the index itself is unusable: the node then drops the index and keeps
        // the matrix for the next one.
        bool matrixWaits;
    };
    // This text comes from the structure, whose Element() is asked for the column; for vectors the
    // node checks the range and reports by itself.
    const char* const kOutside = "index < elements.size()";
    // A negative index is held at -1, so -1e300 fails the vector's range check like -1 would. For
    // a structure it is turned into the largest 32-bit index, which lies outside too. A plain
    // number as input uses up its index and yields neither packet nor report.
    const IndexCase cases[] = {
        {"column 0", [] { return Matrix(3); }, [] { return new FlowCore::CDoublePacket(0); },
         true, {Column(1)}, {}, false},
        {"vector value 2", [] { return Vector({5, 6, 7}); },
         [] { return new FlowCore::CDoublePacket(2.9); }, true, {Num(7)}, {}, false},
        {"column 3 of 3", [] { return Matrix(3); },
         [] { return new FlowCore::CDoublePacket(3); }, true, {}, {kOutside}, false},
        {"column -1", [] { return Matrix(3); },
         [] { return new FlowCore::CDoublePacket(-1); }, true, {}, {kOutside}, false},
        {"vector value 3 of 3", [] { return Vector({5, 6, 7}); },
         [] { return new FlowCore::CDoublePacket(3); }, true, {},
         {"index < DV->Size()"}, false},
        {"vector value -1e300", [] { return Vector({5, 6, 7}); },
         [] { return new FlowCore::CDoublePacket(-1e300); }, true, {},
         {"index < DV->Size()"}, false},
        {"number", [] { return new FlowCore::CDoublePacket(3); },
         [] { return new FlowCore::CDoublePacket(0); }, true, {}, {}, false},
        {"block", [] { return Block({1}); },
         [] { return new FlowCore::CDoublePacket(0); }, true, {}, {kWrongClass}, false},
        {"unwired", [] { return Matrix(3); },
         [] { return new FlowCore::CDoublePacket(0); }, false, {"-"}, {}, false},
        {"text index", [] { return Matrix(3); },
         [] { return new FlowCore::CStringPacket("1"); }, true, {},
         {"DPIndex!=NULL"}, true},
    };
    for (const IndexCase& c : cases) {
        UnpackScheme u(R"(<parameters operation="indexed" count="1"/>)", 1,
                       c.wired ? std::set<int>{1} : std::set<int>{}, true);
        u.scheme.Source("in").Send(c.packet());
        u.scheme.Source("index").Send(c.index());
        ASSERT_TRUE(u.scheme.Settle()) << c.what;
        EXPECT_EQ(u.Outputs(), std::vector<Texts>{c.out}) << c.what;
        EXPECT_EQ(u.scheme.Reports(), c.reports) << c.what;
        EXPECT_EQ(u.MatrixWaits(), c.matrixWaits) << c.what;
        // The index is used up in each row, also when it is of the wrong class or picks nothing.
        EXPECT_FALSE(u.scheme.Find("u")->GetInLinkPoint(1u)->GetPacketReady()) << c.what;
    }
}

// With "vector2" held, ten columns fill its queue; both columns of the eleventh matrix wait in the
// node and the twelfth matrix waits at the input.
TEST(NodeUnpackDefault, StoppingWithPacketsWaitingDeletesThemAndARestartGoesOn)
{
    UnpackScheme u(R"(<parameters count="2"/>)", 2, {1, 2});
    u.scheme.Sink("o2").Hold();
    for (int k = 0; k < 12; ++k)
        u.scheme.Source("in").Send(Matrix(2));
    ASSERT_TRUE(u.scheme.Settle());
    u.scheme.Sink("o2").Resume();
    u.scheme.Stop();
    // Emptied between the runs, so that the wait below counts only packets of the second run.
    u.scheme.Sink("o1").Clear();
    u.scheme.Start();
    u.scheme.Source("in").Send(Vector({4, 5}));
    ASSERT_TRUE(u.scheme.WaitForPackets("o1", 1));
    // A column left over from the first run would show here as "CDoubleVector 10 11".
    EXPECT_EQ(u.scheme.Packets("o1"), Texts{Num(4)});
    EXPECT_EQ(u.scheme.Reports(), Texts{});
}

} // namespace
