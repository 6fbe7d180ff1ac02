// What a channel of the analyser scheme K4T measures of bin/emulator: the five quantities of
// one sweep against the emulator's model read by scikit-rf (check_k4t.py), and channels that
// keep their own grids.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <string>
#include <thread>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "K4TLauncher.h"

namespace {

using namespace k4ttest;

// Counts a trace's sweep-ended events (they arrive on the client's event thread).
class SweepCounter final : public DispatchObject<DiagramKit::ITrace_COMEvents> {
public:
    HRESULT SweepEndedEvent() override
    {
        ++count;
        return S_OK;
    }
    std::atomic<int> count{0};
};

const char* const kQuantities[] = {" A ", " B ", " R ", " A/R ", " B/R "};

class K4TQuantities : public K4TScheme {
protected:
    Variant Call(IDispatch* object, const char* name, InvokeKind kind, std::vector<Variant> args = {})
    {
        Variant result;
        EXPECT_EQ(InvokeByName(object, name, kind, std::move(args), &result), S_OK) << name;
        return result;
    }
    std::int32_t Int(const Variant& v)
    {
        Variant number;
        return v.changeType(VarType::Int, number) == S_OK ? number.intValue() : -12345;
    }

    // The channel's grid through its "FrequencyRange": start, stop (Hz) and points.
    void SetGrid(int channel, double start, double stop, int points)
    {
        // The channel's own instrument connects after the root's: its compensation is
        // confirmed once its device node has done its handshake.
        const Ptr<IDispatch> compensation =
            Node("Channel" + std::to_string(channel) + "/Channel/Compensation");
        ASSERT_TRUE(compensation);
        const auto connected = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        std::int32_t confirmed = -1;
        do {
            Call(compensation.get(), "Value", InvokeKind::Put, {Variant(std::int32_t{0}), Variant(0.0)});
            confirmed = Int(Call(compensation.get(), "Validate", InvokeKind::Method));
        } while (confirmed != 0 && std::chrono::steady_clock::now() < connected);
        ASSERT_EQ(confirmed, 0) << Diagnostics();
        Set("Channel" + std::to_string(channel) + "/Channel/FrequencyRange",
            {{0, start}, {1, stop}, {4, double(points)}});
    }

    // Puts values into the node at `path` and validates them until the answer is 0 (a bar
    // answers 1460 until its channel's device node has done its handshake).
    void Set(const std::string& path, std::vector<std::pair<int, double>> values)
    {
        const Ptr<IDispatch> node = Node(path);
        ASSERT_TRUE(node) << path;
        for (const auto& [index, value] : values)
            Call(node.get(), "Value", InvokeKind::Put, {Variant(std::int32_t(index)), Variant(value)});
        std::int32_t code = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        do
            code = Int(Call(node.get(), "Validate", InvokeKind::Method));
        while (code != 0 && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(code, 0) << path << Diagnostics();
    }

    struct Traces {
        std::vector<Ptr<IDispatch>> traces;
        std::vector<Ptr<SweepCounter>> counters;
    };
    // A trace of each quantity of channel `channel` ("Кнл<n>") on the first diagram, each
    // counting its sweep ends.
    Traces AddTraces(int channel)
    {
        Traces t;
        const Ptr<IDispatch> display = Node("Diagram");
        EXPECT_TRUE(display);
        if (!display)
            return t;
        const Ptr<IDispatch> diagram =
            Call(display.get(), "Diagram", InvokeKind::Get, {Variant(std::int32_t{0})}).objectValue();
        EXPECT_TRUE(diagram);
        if (!diagram)
            return t;
        const std::string name = "Кнл" + std::to_string(channel);
        // The traces the scheme ships serve as they are; the others are added.
        std::vector<Ptr<IDispatch>> shown;
        const std::int32_t count = Int(Call(diagram.get(), "TraceCount", InvokeKind::Get));
        for (std::int32_t i = 0; i < count; ++i)
            shown.push_back(Call(diagram.get(), "TraceByIndex", InvokeKind::Get, {Variant(i)}).objectValue());
        for (const char* quantity : kQuantities) {
            Ptr<IDispatch> trace;
            for (const Ptr<IDispatch>& s : shown)
                if (s && Call(s.get(), "Measurement", InvokeKind::Get).stringValue() == quantity &&
                    Call(s.get(), "Channel", InvokeKind::Get).stringValue() == name)
                    trace = s;
            if (!trace) {
                trace = Call(diagram.get(), "AddTrace", InvokeKind::Method).objectValue();
                EXPECT_TRUE(trace) << quantity;
                if (!trace)
                    return t;
                Call(trace.get(), "SetMeasurement", InvokeKind::Method, {Variant(quantity), Variant(name)});
            }
            Ptr<IConnectionPointContainer> points;
            EXPECT_EQ(Query(trace, points), S_OK);
            Ptr<SweepCounter> counter = MakeObject<SweepCounter>();
            std::uint32_t cookie = 0;
            EXPECT_EQ(points->Advise(DiagramKit::ITrace_COMEvents::iid, counter->dispatch(), &cookie), S_OK);
            t.traces.push_back(trace);
            t.counters.push_back(counter);
        }
        return t;
    }

    // One sweep of the channel through its "Sweep"; true once every trace reported its end.
    bool SweepOnce(int channel, const Traces& t)
    {
        std::vector<int> before;
        for (const auto& c : t.counters)
            before.push_back(c->count.load());
        const Ptr<IDispatch> sweep = Node("Channel" + std::to_string(channel) + "/Channel/Sweep");
        if (!sweep)
            return false;
        Call(sweep.get(), "Sweeps", InvokeKind::Method, {Variant(std::int32_t{1})});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until && Running()) {
            bool all = true;
            for (std::size_t k = 0; k < t.counters.size(); ++k)
                all = all && t.counters[k]->count.load() > before[k];
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The source level of a frequency channel: the centre of its power bar (the fixed level it
    // sends while the channel sweeps frequency).
    double SourceLevel(int channel)
    {
        const Ptr<IDispatch> power = Node("Channel" + std::to_string(channel) + "/Channel/PowerRange");
        return power ? Call(power.get(), "Value", InvokeKind::Get, {Variant(std::int32_t{2})}).doubleValue()
                     : NAN;
    }

    // The traces' data once a reading equals the one 300 ms before (a sweep's events may reach
    // the traces before the last of its data).
    void Settled(const Traces& t, std::vector<std::vector<double>>& x, std::vector<std::vector<double>>& y)
    {
        x.assign(t.traces.size(), {});
        y.assign(t.traces.size(), {});
        std::vector<std::vector<double>> before;
        for (int attempt = 0; attempt < 100; ++attempt) {
            before = x;
            before.insert(before.end(), y.begin(), y.end());
            for (std::size_t k = 0; k < t.traces.size(); ++k)
                Data(t.traces[k].get(), x[k], y[k]);
            std::vector<std::vector<double>> now = x;
            now.insert(now.end(), y.begin(), y.end());
            if (now == before)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    void Data(IDispatch* trace, std::vector<double>& stimulus, std::vector<double>& response)
    {
        Variant stim, resp, none;
        std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
        ASSERT_EQ(trace->Invoke(2, DiagramKit::ITrace_COM::iid, InvokeKind::Method, args, &none, nullptr), S_OK);
        stimulus = stim.doubles();
        response = resp.doubles();
    }
};

// One sweep of channel 1 at 4-6 GHz in 201 points: A, B and R are the model's |S11|, |S21| and
// |S12| in dB plus the source level, in dBm, within the emulator's noise and code truncation, A/R and B/R their differences,
// the stimulus the grid (check_k4t.py, scikit-rf).
TEST_F(K4TQuantities, OneSweepOfChannel1MatchesTheModel)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(1, 4e9, 6e9, 201));
    const Traces t = AddTraces(1);
    ASSERT_EQ(t.traces.size(), 5u);
    ASSERT_TRUE(SweepOnce(1, t)) << Diagnostics();

    // The traces as they stand once the run is stopped and no further data changes them (a
    // reading equal to the one before), so that all five show the same sweep.
    Call(Node("Channel1/Channel/Sweep").get(), "Stop", InvokeKind::Method);
    std::vector<std::vector<double>> x(5), y(5), before;
    for (int attempt = 0; attempt < 100; ++attempt) {
        before = y;
        for (int k = 0; k < 5; ++k)
            Data(t.traces[k].get(), x[k], y[k]);
        if (y == before)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(x[k].size(), 201u) << kQuantities[k];
        ASSERT_EQ(y[k].size(), 201u) << kQuantities[k];
        EXPECT_EQ(x[k], x[0]) << kQuantities[k];
    }
    const std::string csv = home.path() + "/k4t_sweep.csv";
    {
        std::ofstream out(csv);
        out << std::setprecision(17) << "f,A,B,R,AR,BR\n";
        for (std::size_t i = 0; i < x[0].size(); ++i) {
            out << x[0][i];
            for (int k = 0; k < 5; ++k)
                out << ',' << y[k][i];
            out << '\n';
        }
    }
    const double level = SourceLevel(1);
    const std::string bin = std::string(PLOTARA_BINARY_DIR) + "/bin";
    const std::string report = home.path() + "/check.txt";
    const std::string command = "/usr/bin/python3 '" CHECK_SCRIPT "' '" + csv + "' '" + bin +
                                "/Data/DUT.s2p' '" + bin + "/Data/Calibr.prn' 4e9 6e9 201 " + std::to_string(level) + " > '" +
                                report + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << ReadFile(report) << Diagnostics();
    Close();
}

// Channel 1 at 4-6 GHz in 201 points and channel 2 at 1-2 GHz in 51 points, one sweep each:
// each channel's traces hold its own grid and its own values.
TEST_F(K4TQuantities, ChannelsKeepTheirOwnGrids)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(1, 4e9, 6e9, 201));
    ASSERT_NO_FATAL_FAILURE(SetGrid(2, 1e9, 2e9, 51));
    const Traces one = AddTraces(1);
    const Traces two = AddTraces(2);
    ASSERT_EQ(one.traces.size(), 5u);
    ASSERT_EQ(two.traces.size(), 5u);
    ASSERT_TRUE(SweepOnce(1, one)) << Diagnostics();
    ASSERT_TRUE(SweepOnce(2, two)) << Diagnostics();
    struct SGrid {
        const Traces* traces;
        double start, stop;
        std::size_t points;
    };
    std::vector<double> b1, b2;
    for (const SGrid& g : {SGrid{&one, 4e9, 6e9, 201}, SGrid{&two, 1e9, 2e9, 51}}) {
        for (int k = 0; k < 5; ++k) {
            std::vector<double> x, y;
            Data(g.traces->traces[k].get(), x, y);
            ASSERT_EQ(x.size(), g.points) << kQuantities[k];
            EXPECT_EQ(x.front(), g.start) << kQuantities[k];
            EXPECT_EQ(x.back(), g.stop) << kQuantities[k];
            if (k == 1)
                (g.points == 201 ? b1 : b2) = y;
        }
    }
    // B in the pass band of the model's filter (near the source level) on channel 1, far below
    // it on channel 2 (1-2 GHz lies in the stop band).
    ASSERT_EQ(b1.size(), 201u);
    ASSERT_EQ(b2.size(), 51u);
    EXPECT_GT(b1[100], SourceLevel(1) - 3.0);
    for (double b : b2)
        EXPECT_LT(b, SourceLevel(2) - 20.0);
    Close();
}

// The device's averaging: "Averaging" 64 makes the spread of B over 20 sweeps at a frequency on
// the filter's skirt, where the emulator's noise shows, at least four times smaller than at 1
// (numpy's standard deviation, check_k4t.py spread).
TEST_F(K4TQuantities, AveragingNarrowsTheSpread)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(1, 4.2e9, 4.4e9, 3));
    const Traces t = AddTraces(1);
    ASSERT_EQ(t.traces.size(), 5u);
    const Ptr<IDispatch> averaging = Node("Channel1/Channel/Averaging");
    ASSERT_TRUE(averaging);
    std::string files;
    for (double count : {1.0, 64.0}) {
        Call(averaging.get(), "Value", InvokeKind::Put, {Variant(std::int32_t{0}), Variant(count)});
        EXPECT_EQ(Int(Call(averaging.get(), "Validate", InvokeKind::Method)), 0) << count;
        // The instrument may correct the count; it takes powers of two, at least 2.
        EXPECT_GE(Call(averaging.get(), "Value", InvokeKind::Get, {Variant(std::int32_t{0})}).doubleValue(),
                  count);
        const std::string file = home.path() + "/b" + std::to_string(int(count)) + ".txt";
        std::ofstream out(file);
        out << std::setprecision(17);
        for (int sweep = 0; sweep < 20; ++sweep) {
            ASSERT_TRUE(SweepOnce(1, t)) << Diagnostics();
            std::vector<double> x, y;
            Data(t.traces[1].get(), x, y);
            ASSERT_EQ(y.size(), 3u);
            // The three stop-band points of each sweep: their spreads are pooled, so that twenty
            // sweeps estimate the ratio well enough to hold at every run.
            out << y[0] << ' ' << y[1] << ' ' << y[2] << '\n';
        }
        files += " '" + file + "'";
    }
    const std::string report = home.path() + "/spread.txt";
    const std::string command =
        "/usr/bin/python3 '" CHECK_SCRIPT "' spread" + files + " > '" + report + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(report);
    Close();
}

// A table written by numpy, loaded into channel 1's B "calib_matrix", lowers B by the table at
// each stimulus while the slot's correction is on; off restores it.
TEST_F(K4TQuantities, CorrectionLowersBByTheTable)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(1, 4e9, 6e9, 21));
    const Traces t = AddTraces(1);
    ASSERT_EQ(t.traces.size(), 5u);
    const std::string table = home.path() + "/table.txt";
    const std::string make = "/usr/bin/python3 '" CHECK_SCRIPT "' table '" + table + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const Ptr<IDispatch> matrix = Node("Channel1/Channel/meas_2/Measurement/calib_matrix");
    const Ptr<IDispatch> wizard = Node("Channel1/Channel/meas_2/Measurement/calibration_wizard");
    ASSERT_TRUE(matrix);
    ASSERT_TRUE(wizard);
    Call(matrix.get(), "Load", InvokeKind::Method, {Variant(table)});
    // The table's points (Hz, dB), as the script wrote them.
    const std::vector<double> tf = {4e9, 4.5e9, 5e9, 5.5e9, 6e9}, tk = {1, 2, 3, 2, 1};
    const auto at = [&](double f) {
        for (std::size_t i = 1; i < tf.size(); ++i)
            if (f <= tf[i])
                return tk[i - 1] + (tk[i] - tk[i - 1]) * (f - tf[i - 1]) / (tf[i] - tf[i - 1]);
        return tk.back();
    };
    const auto sweepB = [&](std::vector<double>& x, std::vector<double>& b) {
        ASSERT_TRUE(SweepOnce(1, t)) << Diagnostics();
        Data(t.traces[1].get(), x, b);
        ASSERT_EQ(b.size(), 21u);
    };
    std::vector<double> x, plain, corrected, restored;
    ASSERT_NO_FATAL_FAILURE(sweepB(x, plain));
    Call(wizard.get(), "Correction", InvokeKind::Put, {Variant(std::int32_t{1})});
    EXPECT_EQ(Int(Call(wizard.get(), "Correction", InvokeKind::Get)), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(sweepB(x, corrected));
    Call(wizard.get(), "Correction", InvokeKind::Put, {Variant(std::int32_t{0})});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(sweepB(x, restored));
    // Compared in the pass band (B within 6 dB of the source level), where the emulator's
    // noise (at most 2.2e-3 in amplitude beside at least 0.09) moves each sweep's B by less
    // than 0.11 dB; on the skirts it would move B by decibels.
    const double level = SourceLevel(1);
    int compared = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (plain[i] < level - 6)
            continue;
        ++compared;
        EXPECT_NEAR(plain[i] - corrected[i], at(x[i]), 0.25) << x[i];
        EXPECT_NEAR(restored[i], plain[i], 0.25) << x[i];
    }
    EXPECT_GE(compared, 7);
    Close();
}

// The display comes with the scheme: the first start (no default profile) shows one trace of
// each quantity of "Кнл1" on the first diagram, and the starts after it, restored from the
// profile the last stop saved, show the same five, never a second set.
TEST_F(K4TQuantities, ShippedDisplayShowsChannel1AtEveryStart)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(Open());
        const Ptr<IDispatch> display = Node("Diagram");
        ASSERT_TRUE(display);
        const Ptr<IDispatch> diagram =
            Call(display.get(), "Diagram", InvokeKind::Get, {Variant(std::int32_t{0})}).objectValue();
        ASSERT_TRUE(diagram);
        std::vector<std::string> shown;
        const std::int32_t count = Int(Call(diagram.get(), "TraceCount", InvokeKind::Get));
        for (std::int32_t i = 0; i < count; ++i) {
            const Ptr<IDispatch> trace =
                Call(diagram.get(), "TraceByIndex", InvokeKind::Get, {Variant(i)}).objectValue();
            ASSERT_TRUE(trace) << i;
            shown.push_back(Call(trace.get(), "Measurement", InvokeKind::Get).stringValue() + "@" +
                            Call(trace.get(), "Channel", InvokeKind::Get).stringValue());
        }
        std::vector<std::string> expected;
        for (const char* quantity : kQuantities)
            expected.push_back(std::string(quantity) + "@Кнл1");
        EXPECT_EQ(shown, expected);
        Close();
    }
}

// Sweeps(1) measures one sweep and the run ends: no trace gets a second sweep, and the run
// node no longer reports sweeping.
TEST_F(K4TQuantities, SweepsOneEndsAfterOneSweep)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(1, 4e9, 6e9, 21));
    const Traces t = AddTraces(1);
    ASSERT_EQ(t.traces.size(), 5u);
    std::vector<int> before;
    for (const auto& c : t.counters)
        before.push_back(c->count.load());
    ASSERT_TRUE(SweepOnce(1, t)) << Diagnostics();
    // A sweep of 21 points takes well under a second; three seconds would show several more.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (std::size_t k = 0; k < t.counters.size(); ++k)
        EXPECT_LE(t.counters[k]->count.load(), before[k] + 2) << kQuantities[k];
    const Ptr<IDispatch> sweep = Node("Channel1/Channel/Sweep");
    ASSERT_TRUE(sweep);
    EXPECT_EQ(Int(Call(sweep.get(), "Sweeping", InvokeKind::Get)), 0);
    Close();
}

// "ChannelType" 1 on channel 2 selects the power path: the frequency bar holds one frequency (in
// the filter's pass band) and the power bar's sweep from -20 to 0 dBm in 21 points reaches the
// traces with the levels as stimulus, B rising with the level (B - level constant within the
// emulator's noise); "ChannelType" 0 restores the frequency sweep of the channel's grid.
TEST_F(K4TQuantities, ChannelTypeOneSweepsThePower)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(2, 1e9, 2e9, 51));
    const Traces t = AddTraces(2);
    ASSERT_EQ(t.traces.size(), 5u);
    // The single frequency of a power sweep is the bar's centre; in a frequency sweep the centre
    // follows start and stop, so it is set once the channel sweeps the power. The type reaches
    // the two bars and then the quantities node as queued events: once a sweep shows levels as
    // its stimulus, both bars have taken their range modes.
    ASSERT_NO_FATAL_FAILURE(Set("Channel2/ChannelType", {{0, 1}}));
    std::vector<std::vector<double>> xs, ys;
    bool levels = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!levels && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(SweepOnce(2, t)) << Diagnostics();
        Settled(t, xs, ys);
        levels = !xs[1].empty() && std::abs(xs[1].front()) < 1e3;
    }
    ASSERT_TRUE(levels) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(Set("Channel2/Channel/FrequencyRange", {{2, 5e9}}));
    ASSERT_NO_FATAL_FAILURE(Set("Channel2/Channel/PowerRange", {{0, -20}, {1, 0}, {4, 21}}));
    ASSERT_TRUE(SweepOnce(2, t)) << Diagnostics();
    Settled(t, xs, ys);
    std::vector<double> x = xs[1], b = ys[1];
    ASSERT_EQ(x.size(), 21u);
    ASSERT_EQ(b.size(), 21u);
    for (int k = 0; k < 5; ++k) {
        const std::vector<double>& xk = xs[k];
        ASSERT_EQ(xk.size(), 21u) << kQuantities[k];
        for (std::size_t i = 0; i < xk.size(); ++i)
            EXPECT_NEAR(xk[i], -20.0 + double(i), 1e-9) << kQuantities[k] << " " << i;
    }
    // |S21| at 5 GHz is near 1: the noise moves B by less than 0.25 dB even at -20 dBm.
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR(b[i] - x[i], b[20] - x[20], 0.5) << i;
    EXPECT_GT(b[20] - x[20], -3.0);
    EXPECT_NEAR(b[20] - b[0], 20.0, 0.5);

    ASSERT_NO_FATAL_FAILURE(Set("Channel2/ChannelType", {{0, 0}}));
    ASSERT_TRUE(SweepOnce(2, t)) << Diagnostics();
    Settled(t, xs, ys);
    x = xs[1];
    ASSERT_EQ(x.size(), 51u);
    EXPECT_EQ(x.front(), 1e9);
    EXPECT_EQ(x.back(), 2e9);
    Close();
}

// "FrequencyOffset" on with the output axis shows channel 1's stimulus as f x 3 / 2 + 100 MHz;
// the input axis and off show the grid again, with the same values.
TEST_F(K4TQuantities, FrequencyOffsetMapsTheStimulus)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connect(), 0) << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(SetGrid(1, 4e9, 6e9, 21));
    const Traces t = AddTraces(1);
    ASSERT_EQ(t.traces.size(), 5u);
    struct SCase {
        const char* what;
        std::vector<std::pair<int, double>> set;
        double multiplier, divisor, offset;
    };
    const SCase cases[] = {
        {"on, output axis", {{0, 1}, {3, 1e8}, {4, 3}, {5, 2}, {8, 1}}, 3, 2, 1e8},
        {"input axis", {{8, 0}}, 1, 1, 0},
        {"output axis, divisor 4", {{8, 1}, {5, 4}}, 3, 4, 1e8},
        {"off", {{0, 0}}, 1, 1, 0},
    };
    for (const SCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Set("Channel1/Channel/FrequencyOffset", c.set)) << c.what;
        ASSERT_TRUE(SweepOnce(1, t)) << c.what << Diagnostics();
        std::vector<std::vector<double>> xs, ys;
        Settled(t, xs, ys);
        for (int k = 0; k < 5; ++k) {
            const std::vector<double>& x = xs[k];
            ASSERT_EQ(x.size(), 21u) << c.what << kQuantities[k];
            for (std::size_t i = 0; i < x.size(); ++i)
                EXPECT_NEAR(x[i], (4e9 + 1e8 * double(i)) * c.multiplier / c.divisor + c.offset, 1)
                    << c.what << kQuantities[k] << " " << i;
        }
    }
    Close();
}

} // namespace
