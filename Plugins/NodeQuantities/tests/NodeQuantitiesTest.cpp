// The quantities node in a scheme: detector values through characteristics into dBm, the
// differences, slices of a sweep, the calibration correction, the averaging companion and the
// default characteristic from a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "QuantitiesLogic.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"

namespace {

using FlowCore::CDoubleMatrix;
using FlowCore::CDoubleVector;
using FlowCore::CDoubleVectorPart;
using nodetest::NodeScheme;
using nodetest::Texts;
using Columns = std::vector<std::vector<double>>;

// A matrix of whole columns, or of slices at `offset` of a sweep of `full` points.
CDoubleMatrix* Matrix(const Columns& columns, std::uint32_t full = 0, std::uint32_t offset = 0)
{
    auto* matrix = new CDoubleMatrix();
    for (const auto& values : columns) {
        const auto n = static_cast<std::uint32_t>(values.size());
        // A nonzero `full` makes each column a part of a longer sweep: 2 values with full 4 and
        // offset 2 are its points 2 and 3, counted from 0. With full 0 the offset is ignored.
        CDoubleVector* column = full ? new CDoubleVectorPart(n, full, offset) : new CDoubleVector(n);
        std::copy(values.begin(), values.end(), column->Data());
        matrix->InsertColumn(column);
    }
    return matrix;
}

// A characteristic in the detector node's form: row 0 the column's frequency, then log10 of the
// detector value and the level.
CDoubleMatrix* Detector(const std::vector<double>& values, const std::vector<double>& levels)
{
    Columns columns(2);
    columns[0].push_back(0);
    // For kValues and kLevels, column 0 becomes 0, 0, 1, 2 and column 1 becomes 1e9, -50, -30,
    // -10. Row 0 must be there, since CharacteristicFromDetector reads from row 1 on.
    columns[1].push_back(1e9);
    for (std::size_t i = 0; i < values.size(); ++i) {
        columns[0].push_back(std::log10(values[i]));
        columns[1].push_back(levels[i]);
    }
    return Matrix(columns);
}

// The detector maps 1, 10 and 100 to -50, -30 and -10 dBm, linear in log10 of the value.
const std::vector<double> kValues = {1, 10, 100};
const std::vector<double> kLevels = {-50, -30, -10};

// The node under test with sources on its inputs and sinks on its outputs. Tests send packets
// through a named source, wait on a sink and read the result back with Last. More nodes and wires
// can be added between construction and Open, as the frequency offset test does.
struct QuantitiesScheme {
    explicit QuantitiesScheme(const std::string& parameters = {}) : scheme({"NodeQuantities"})
    {
        scheme.Node("q", "TNodeQuantities", parameters)
            .Node("data", "TTestSource")
            .Node("det", "TTestSource")
            .Node("tab", "TTestSource")
            .Node("cor", "TTestSource")
            .Node("restart", "TTestSource")
            .Node("reset", "TTestSink")
            .Node("range", "TTestSink")
            .Wire("data.out", "q.data")
            .Wire("tab.out", "q.table2")
            .Wire("cor.out", "q.correction2")
            .Wire("restart.out", "q.restart")
            .Wire("q.reset", "reset.in", 100)
            .Wire("q.range", "range.in", 100);
        // One source feeds all three detector inputs, so A, B and R share a characteristic and
        // differ by their detector values alone.
        for (const char* input : {"detectorA", "detectorB", "detectorR"})
            scheme.Wire("det.out", std::string("q.") + input);
        // Sinks q1 to q5 take the levels of A, B and R, then A - R and B - R.
        for (int k = 1; k <= 5; ++k)
            scheme.Node("q" + std::to_string(k), "TTestSink")
                .Wire("q.quantity" + std::to_string(k), "q" + std::to_string(k) + ".in", 100);
    }

    // The stimulus and values of the last matrix on "quantity<k>".
    void Last(int k, std::vector<double>& x, std::vector<double>& y)
    {
        // The local list holds the packets while `matrix` points into one of them; the values are
        // copied out before it goes.
        auto copies = scheme.Sink("q" + std::to_string(k)).Copies();
        // A failed ASSERT leaves this function only. The caller goes on with the vectors it passed
        // in, so its own checks must notice.
        ASSERT_FALSE(copies.empty()) << k;
        auto* matrix = dynamic_cast<CDoubleMatrix*>(copies.back().get());
        ASSERT_TRUE(matrix) << k;
        ASSERT_EQ(matrix->Cols(), 2u) << k;
        x.assign((*matrix)[0]->Data(), (*matrix)[0]->Data() + (*matrix)[0]->Size());
        y.assign((*matrix)[1]->Data(), (*matrix)[1]->Data() + (*matrix)[1]->Size());
    }

    NodeScheme scheme;
};

TEST(NodeQuantities, LevelsAndDifferencesOfAWholeSweep)
{
    QuantitiesScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    s.scheme.Source("det").Send(Detector(kValues, kLevels));
    // A, B and R at the characteristic's points and between them (log10 0.5 lies half way).
    s.scheme.Source("data").Send(Matrix({{1e9, 2e9}, {10, 100}, {std::sqrt(10.0), 1}, {100, 10}}));
    // Waiting on one sink says nothing of the other four, so the scheme settles before all five
    // are read.
    ASSERT_TRUE(s.scheme.WaitForPackets("q5", 1));
    ASSERT_TRUE(s.scheme.Settle());
    // B's first value is sqrt(10), whose logarithm 0.5 gives -50 + 20 x 0.5 = -40. The second
    // value of A - R is -10 - (-30) = 20, that of B - R is -50 - (-30) = -20.
    const std::vector<double> expected[] = {
        {-30, -10}, {-40, -50}, {-10, -30}, {-20, 20}, {-30, -20}};
    for (int k = 1; k <= 5; ++k) {
        std::vector<double> x, y;
        s.Last(k, x, y);
        EXPECT_EQ(x, (std::vector<double>{1e9, 2e9})) << k;
        ASSERT_EQ(y.size(), 2u) << k;
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(y[i], expected[k - 1][i], 1e-9) << k << " " << i;
    }
    EXPECT_EQ(s.scheme.Packets("reset"), Texts{"CDoublePacket 1"});
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeQuantities, SlicesMakeOneSweep)
{
    QuantitiesScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    s.scheme.Source("det").Send(Detector(kValues, kLevels));
    // The second half first: nothing leaves until every point arrived.
    s.scheme.Source("data").Send(Matrix({{3, 4}, {1, 1}, {1, 1}, {1, 1}}, 4, 2));
    // With no packet to wait for, a count of 0 means something only once the scheme has settled.
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Sink("q1").Count(), 0);
    s.scheme.Source("data").Send(Matrix({{1, 2}, {10, 10}, {1, 1}, {1, 1}}, 4, 0));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Sink("q1").Count(), 0) << "a new sweep begins at offset 0";
    // Value 100 gives -10, where the early slice with value 1 would have given -50, so the last
    // two levels show which slice was used.
    s.scheme.Source("data").Send(Matrix({{3, 4}, {100, 100}, {1, 1}, {1, 1}}, 4, 2));
    ASSERT_TRUE(s.scheme.WaitForPackets("q1", 1));
    std::vector<double> x, y;
    s.Last(1, x, y);
    EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(y, (std::vector<double>{-30, -30, -10, -10}));
    s.scheme.Stop();
}

TEST(NodeQuantities, CorrectionSubtractsTheTableAtTheStimulus)
{
    QuantitiesScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    s.scheme.Source("det").Send(Detector(kValues, kLevels));
    // B's table: 1 dB at 1 GHz, 3 dB at 3 GHz, linear between, the edges beyond.
    s.scheme.Source("tab").Send(Matrix({{1e9, 3e9}, {1, 3}}));
    // The stimuli lie below, inside and beyond the table's 1 to 3 GHz: corrections of 1, 2 and 3
    // dB turn B's -30 into -31, -32 and -33.
    const Columns sweep = {{0.5e9, 2e9, 4e9}, {10, 10, 10}, {10, 10, 10}, {10, 10, 10}};
    struct SCase {
        const char* what;
        double correction;
        std::vector<double> b;
    };
    // A correction of -1 sends nothing and so tests the state after the start; 1 and 0 go to the
    // switch.
    const SCase cases[] = {{"off at the start", -1, {-30, -30, -30}},
                           {"on", 1, {-31, -32, -33}},
                           {"off again", 0, {-30, -30, -30}}};
    int sweeps = 0;
    for (const SCase& c : cases) {
        if (c.correction >= 0)
            s.scheme.Source("cor").Send(new FlowCore::CDoublePacket(c.correction));
        // Switch and data come from different sources, so the switch has to take effect before the
        // sweep is sent.
        ASSERT_TRUE(s.scheme.Settle());
        s.scheme.Source("data").Send(Matrix(sweep));
        ASSERT_TRUE(s.scheme.WaitForPackets("q2", ++sweeps)) << c.what;
        std::vector<double> x, y;
        s.Last(2, x, y);
        EXPECT_EQ(y, c.b) << c.what;
        s.Last(1, x, y);
        EXPECT_EQ(y, (std::vector<double>{-30, -30, -30})) << c.what << ": A has no table";
    }
    s.scheme.Stop();
}

TEST(NodeQuantities, ResetCompanionStartsTheAveragingAnew)
{
    QuantitiesScheme s;
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    s.scheme.Source("det").Send(Detector(kValues, kLevels));
    const Columns grid1 = {{1, 2}, {10, 10}, {10, 10}, {10, 10}};
    const Columns grid2 = {{1, 3}, {10, 10}, {10, 10}, {10, 10}};
    int n = 0;
    // Each sweep is waited for through its own reset packet, with `n` as the running total, so the
    // flags compared below stay in the order of the sweeps.
    auto sweep = [&](const Columns& columns) {
        s.scheme.Source("data").Send(Matrix(columns));
        ASSERT_TRUE(s.scheme.WaitForPackets("reset", ++n));
    };
    sweep(grid1);
    sweep(grid1);
    s.scheme.Source("restart").Send(new FlowCore::CDoublePacket(1));
    ASSERT_TRUE(s.scheme.Settle());
    sweep(grid1);
    sweep(grid1);
    // Only the second stimulus differs, 3 instead of 2, and that is enough for a new start.
    sweep(grid2);
    // In order: 1 for the first sweep, 0 for the same grid, 1 after the restart, 0 for the same
    // grid again, 1 for the new grid. The restart brings no range packet, as the stimuli are
    // unchanged.
    EXPECT_EQ(s.scheme.Packets("reset"),
              (Texts{"CDoublePacket 1", "CDoublePacket 0", "CDoublePacket 1", "CDoublePacket 0",
                     "CDoublePacket 1"}));
    // The display's range follows each new stimulus only.
    EXPECT_EQ(s.scheme.Packets("range"),
              (Texts{"CStringPacket stimulus_range=1;2", "CStringPacket stimulus_range=1;3"}));
    s.scheme.Stop();
}

// The frequency offset and the channel type decide the stimulus that leaves (f x multiplier /
// divisor + offset on the output axis); the calibration table is read at the measured
// frequency whatever is shown.
TEST(NodeQuantities, FrequencyOffsetMapsTheStimulusShown)
{
    QuantitiesScheme s;
    const char* const inputs[] = {"type", "offset_on", "offset", "multiplier", "divisor", "axis"};
    // QuantitiesScheme leaves these inputs unwired, so the other tests run on the node's own
    // settings. The sources are added before Open.
    for (const char* input : inputs)
        s.scheme.Node(std::string("o_") + input, "TTestSource")
            .Wire(std::string("o_") + input + ".out", std::string("q.") + input);
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    s.scheme.Source("det").Send(Detector(kValues, kLevels));
    s.scheme.Source("tab").Send(Matrix({{1e9, 3e9}, {1, 3}}));
    s.scheme.Source("cor").Send(new FlowCore::CDoublePacket(1));
    const Columns sweep = {{1e9, 2e9}, {10, 10}, {10, 10}, {10, 10}};
    struct SCase {
        const char* what;
        std::vector<std::pair<const char*, double>> set;
        std::vector<double> x;
    };
    // Settings stay from one case to the next, so each case lists only what changes. With
    // multiplier 3, divisor 2 and offset 1e8, 1e9 shows as 1.5e9 + 0.1e9 = 1.6e9; divisor 4 gives
    // 0.75e9 + 0.1e9 = 0.85e9.
    const SCase cases[] = {
        {"off at the start", {}, {1e9, 2e9}},
        {"on, output axis", {{"offset_on", 1}, {"offset", 1e8}, {"multiplier", 3}, {"divisor", 2}, {"axis", 1}},
         {1.6e9, 3.1e9}},
        {"input axis", {{"axis", 0}}, {1e9, 2e9}},
        {"power channel", {{"axis", 1}, {"type", 1}}, {1e9, 2e9}},
        {"frequency channel again", {{"type", 0}}, {1.6e9, 3.1e9}},
        {"divisor 0", {{"divisor", 0}}, {1e9, 2e9}},
        {"divisor 4", {{"divisor", 4}}, {0.85e9, 1.6e9}},
        {"off", {{"offset_on", 0}}, {1e9, 2e9}},
    };
    int sweeps = 0;
    for (const SCase& c : cases) {
        for (const auto& [input, value] : c.set)
            s.scheme.Source(std::string("o_") + input).Send(new FlowCore::CDoublePacket(value));
        ASSERT_TRUE(s.scheme.Settle()) << c.what;
        s.scheme.Source("data").Send(Matrix(sweep));
        ASSERT_TRUE(s.scheme.WaitForPackets("q5", ++sweeps)) << c.what;
        for (int k = 1; k <= 5; ++k) {
            std::vector<double> x, y;
            s.Last(k, x, y);
            ASSERT_EQ(x.size(), 2u) << c.what;
            for (std::size_t i = 0; i < 2; ++i)
                EXPECT_NEAR(x[i], c.x[i], 1e-3) << c.what << " " << k;
            // At the shown 1.6e9 the table would give 1.6 dB and a level of -31.6; -31 proves the
            // lookup at 1e9.
            if (k == 2)
                EXPECT_EQ(y, (std::vector<double>{-31, -32})) << c.what << ": the table at the measured frequency";
        }
    }
    // The display's range follows the stimulus shown.
    const Texts ranges = s.scheme.Packets("range");
    // Searched for, not compared as a whole list, because the other cases show other stimuli. The
    // numbers are expected in full, without an exponent.
    EXPECT_NE(std::find(ranges.begin(), ranges.end(), "CStringPacket stimulus_range=1600000000;3100000000"),
              ranges.end());
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeQuantities, DefaultCharacteristicServesInputsWithoutAssignment)
{
    TempFolder folder;
    const std::string file = folder.path() + "/detector.txt";
    {
        // The block closes the stream, so the text is written before the scheme opens.
        std::ofstream out(file);
        // Plain detector values and levels, not logarithms, in the column order of
        // CharacteristicFromValues.
        out << "1\t-50\n10\t-30\n100\t-10\n";
    }
    QuantitiesScheme s("<parameters characteristic=\"" + file + "\"/>");
    ASSERT_EQ(s.scheme.Open(), 0);
    s.scheme.Start();
    // The detector node's matrix of an input without assignment.
    s.scheme.Source("det").Send(Matrix({{0, 0}}));
    // A is 10, B 100 and R 1. The one-column matrix above makes an empty table in
    // CharacteristicFromDetector, so the levels come from the file: A - R is -30 - (-50) = 20 dB.
    s.scheme.Source("data").Send(Matrix({{1}, {10}, {100}, {1}}));
    ASSERT_TRUE(s.scheme.WaitForPackets("q5", 1));
    std::vector<double> x, y;
    s.Last(1, x, y);
    EXPECT_EQ(y, std::vector<double>{-30});
    s.Last(4, x, y);
    EXPECT_EQ(y, std::vector<double>{-30 - -50});
    // An assignment replaces it: this detector reads 20 dB higher.
    s.scheme.Source("det").Send(Detector(kValues, {-30, -10, 10}));
    ASSERT_TRUE(s.scheme.Settle());
    s.scheme.Source("data").Send(Matrix({{1}, {10}, {100}, {1}}));
    ASSERT_TRUE(s.scheme.WaitForPackets("q5", 2));
    s.Last(1, x, y);
    EXPECT_EQ(y, std::vector<double>{-10});
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(QuantitiesLogic, TableEdgesAndInvalidValues)
{
    // Given out of order to test the constructor's sort: 1.5 lies between (1, 10) and (2, 20),
    // which gives 10 + 10 x 0.5 = 15.
    const NodeQuantities::CTable table({3, 1, 2}, {30, 10, 20});
    EXPECT_EQ(table.At(0), 10);
    EXPECT_EQ(table.At(1.5), 15);
    EXPECT_EQ(table.At(5), 30);
    EXPECT_TRUE(std::isnan(NodeQuantities::Level(table, 0)));
    EXPECT_TRUE(std::isnan(NodeQuantities::Level(table, -1)));
    EXPECT_TRUE(std::isnan(NodeQuantities::Level(NodeQuantities::CTable(), 10)));
}

TEST(NodeQuantitiesLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodeQuantities", "TNodeQuantities");
}

} // namespace
