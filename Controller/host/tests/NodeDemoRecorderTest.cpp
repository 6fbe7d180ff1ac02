// The demo recorder in a scheme: the lines it writes for each kind of packet, numbers that read
// back exactly, published events while it runs (escaped) and a new file at each start.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"

namespace {

using nodetest::NodeScheme;
using Lines = std::vector<std::string>;

// Splits the file into its newline-terminated lines, without the newline. Text after the last
// newline is left out, so "a\nb" gives only "a", and a line still being written never shows up as
// a shortened one.
Lines FileLines(const std::string& path)
{
    Lines lines;
    const std::string text = ReadFile(path);
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}

// Exact comparisons go through this filter, because an event logged during the run would add a
// line the test did not send. rfind with position 0 matches only at the start of the line.
Lines WithoutEvents(const Lines& lines)
{
    Lines out;
    for (const std::string& l : lines)
        if (l.rfind("event\t", 0) != 0)
            out.push_back(l);
    return out;
}

// A recorder with one test source per input, so that a test picks the input by the source's name.
// The constructor only wires the scheme; each test opens and starts it itself.
struct RecorderScheme {
    RecorderScheme() : file(temp.path() + "/rec.txt"), scheme({"NodeDemoRecorder"})
    {
        scheme.Node("m", "TTestSource")
            .Node("n", "TTestSource")
            .Node("s", "TTestSource")
            .Node("r", "TTestSource")
            .Node("i", "TTestSource")
            .Node("c", "TTestSource")
            .Node("rec", "TNodeDemoRecorder", "<parameters file=\"" + file + "\"/>")
            .Wire("m.out", "rec.data")
            .Wire("n.out", "rec.notice")
            .Wire("s.out", "rec.switch")
            .Wire("r.out", "rec.data_reset")
            .Wire("i.out", "rec.index")
            .Wire("c.out", "rec.correction");
    }
    // Sends one packet and waits until the processor has handed it over.
    void Send(const std::string& source, FlowCore::CBasePacket* packet)
    {
        // Settling after each packet makes the order of the lines in the file the order of the
        // Send calls, even across different inputs. A failed assertion here leaves only this
        // helper, and the test goes on.
        scheme.Source(source).Send(packet);
        ASSERT_TRUE(scheme.Settle());
    }

    // The order of the members matters: the file path is built from the folder, and the scheme
    // from the path. Destruction runs the other way, so the scheme is gone before its folder.
    TempFolder temp;
    std::string file;
    NodeScheme scheme;
};

// Each inner list becomes one column and must not exceed three values, the size the columns are
// made with. With `parts`, the 401 and 100 given here come back in the header line as "100\t401".
FlowCore::CDoubleMatrix* Matrix(const std::vector<std::vector<double>>& columns, bool parts)
{
    auto* m = new FlowCore::CDoubleMatrix();
    for (const auto& values : columns) {
        FlowCore::CDoubleVector* c = parts ? new FlowCore::CDoubleVectorPart(3, 401, 100)
                                           : new FlowCore::CDoubleVector(3);
        for (std::uint32_t i = 0; i < values.size(); ++i)
            c->SetValue(i, values[i]);
        m->InsertColumn(c);
    }
    return m;
}

TEST(NodeDemoRecorder, WritesEachKindOfPacketAsLines)
{
    RecorderScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    // Columns go in, rows come out: the first line after the header pairs 4e9 with 0.1.
    s.Send("m", Matrix({{4e9, 4.01e9, 6e9}, {0.1, -2.5, 1.0 / 3.0}}, true));
    s.Send("m", Matrix({{1, 2, 3}}, false));
    // The second constructor argument (0 here, 2 below) does not appear in the line. 0x80 is
    // written as 128 and 0x12345678 as 305419896; -32768 is the status of a command on which none
    // was set.
    s.Send("n", new FlowCore::CDevCommand(FlowCore::OB_RUN, 0, 2, 0x80, 0x12345678));
    auto* refused = new FlowCore::CDevCommand(FlowCore::OB_SET, 2, 1, 0x20, 7);
    refused->SetStatus(-32765);
    s.Send("n", refused);
    s.Send("s", new FlowCore::CDoublePacket(1));
    s.Send("r", new FlowCore::CDoublePacket(0.5));
    s.Send("i", new FlowCore::CDoublePacket(3));
    s.Send("c", new FlowCore::CDoublePacket(1));
    s.Send("i", new FlowCore::CDoublePacket(0));
    // Read before the stop, so the lines must reach the file while the scheme still runs.
    EXPECT_EQ(WithoutEvents(FileLines(s.file)),
              (Lines{"data\t2\t3\t100\t401", "4e+09\t0.1", "4.01e+09\t-2.5",
                     "6e+09\t0.3333333333333333", "data\t1\t3", "1", "2", "3",
                     "notice\t6\t2\t128\t-32768\t305419896", "notice\t3\t1\t32\t-32765\t7",
                     "switch\t1", "data_reset\t0.5", "index\t3", "correction\t1", "index\t0"}));
    s.scheme.Stop();
    EXPECT_EQ(s.scheme.Reports(), nodetest::Texts{});
}

TEST(NodeDemoRecorder, NumbersReadBackExactly)
{
    // The sum needs 17 significant digits (0.30000000000000004); the others test the ends of the
    // range and the sign of zero.
    const std::vector<double> values = {0.1 + 0.2, 1e-300, -std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::denorm_min(), 39100.596914067864,
                                        -0.0};
    RecorderScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    auto* m = new FlowCore::CDoubleMatrix();
    auto* c = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t i = 0; i < values.size(); ++i)
        c->SetValue(i, values[i]);
    m->InsertColumn(c);
    s.Send("m", m);
    s.scheme.Stop();
    const Lines lines = WithoutEvents(FileLines(s.file));
    // One header line, then one line per value; this also guards the index i + 1 below.
    ASSERT_EQ(lines.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        double back = 0;
        const std::string& t = lines[i + 1];
        const auto r = std::from_chars(t.data(), t.data() + t.size(), back);
        // Parsing must use up the whole line, since from_chars would otherwise accept a number
        // followed by other text.
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == t.data() + t.size()) << t;
        EXPECT_EQ(back, values[i]) << t;
        // -0.0 equals 0.0, so the comparison above cannot notice a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(values[i])) << t;
    }
}

TEST(NodeDemoRecorder, EventsWhileRunningAndANewFileAtEachStart)
{
    RecorderScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    // Return, newline, tab and backslash must come out escaped, which keeps the event on one line
    // with a single separating tab.
    PLCore::LogEvent("[Ошибка] a\r\nb\tc\\d -> No");
    s.Send("s", new FlowCore::CDoublePacket(2));
    s.scheme.Stop();
    PLCore::LogEvent("after the stop");
    Lines lines = FileLines(s.file);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "event\t[Ошибка] a\\r\\nb\\tc\\\\d -> No"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "event\tafter the stop"), lines.end());
    EXPECT_EQ(WithoutEvents(lines), Lines{"switch\t2"});

    // The next run starts a new file.
    s.scheme.Start();
    s.Send("s", new FlowCore::CDoublePacket(3));
    s.scheme.Stop();
    // "switch\t2" from the first run must be gone, which appending would not achieve.
    EXPECT_EQ(WithoutEvents(FileLines(s.file)), Lines{"switch\t3"});
}

TEST(NodeDemoRecorder, FileThatCannotBeCreatedIsReportedAndPacketsAreStillTaken)
{
    TempFolder temp;
    NodeScheme scheme({"NodeDemoRecorder"});
    scheme.Node("s", "TTestSource")
        .Node("rec", "TNodeDemoRecorder", "<parameters file=\"" + temp.path() + "/missing/rec.txt\"/>")
        .Wire("s.out", "rec.switch");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // Twenty packets are more than a queue of the minimum capacity, 10, can hold, so there the
    // source empties only if the recorder keeps taking them.
    for (int i = 0; i < 20; ++i)
        scheme.Source("s").Send(new FlowCore::CDoublePacket(i));
    ASSERT_TRUE(scheme.PumpUntil([&] { return scheme.Source("s").Waiting() == 0; }));
    scheme.Stop();
    const auto boxes = scheme.Boxes();
    // One box for all twenty packets: the failure is not reported again for each.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("missing/rec.txt"), std::string::npos) << boxes[0].text;
}

} // namespace
