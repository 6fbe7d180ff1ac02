// The device node's sweep pass in a scheme with a scripted instrument that measures: the
// sub-sweeps it sets up, the data it delivers with their start marks and kinds, the end of a
// single run, client commands during a pass, and the device's error answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "DeviceLogic.h"
#include "DeviceSchemeSupport.h"
#include "FlowCore/PacketTypes.h"
#include "SweepFrames.h"

namespace {

using namespace devicetest;
using FlowCore::CDoubleMatrix;
using FlowCore::CDoubleVectorPart;

// Factor the tests expect between a raw K4T reading and the delivered value when the instrument
// has refused 18. At 1000 MHz with k = 0, the raw 10000 is expected as about 2980.23.
constexpr double kMode2 = 0.2980232238769531;

// What the measuring instrument answers; the test may change it while the scheme runs.
struct SRunAnswers {
    // The script holds this for the whole of each command, so a test that reads or changes a field
    // while the scheme runs must hold it too, and only briefly.
    std::mutex mutex;
    std::int16_t status = 0;         // of OB_RUN replies
    std::int16_t lastWord = 0;       // the status word closing a data body
    // Clamped to the grid's point count when used, so a larger number gives a body without points
    // instead of wrapping around.
    std::uint32_t missingPoints = 0; // points left out of a data body
    bool emptyBody = false;          // a body of the status word alone
    bool refuseNegativeStep = false; // a negative grid step comes back with one point
    // The last sub-sweep grid (start, points, step) the instrument was given.
    double start = 0, step = 0;
    // One point until a grid arrives, so an OB_RUN sent before any grid would be answered with a
    // single point.
    std::uint32_t points = 1;
    // Counts each OB_RUN taken, including those answered with an error status or an empty body.
    int runs = 0;
};

using sweeptest::PutLE;

// The handshake instrument of the node suites that also measures: an OB_RUN is answered with
// the data of the last grid, K4T values (frequency in MHz x 10 + k) in 4 bytes with one fraction
// byte, K6T words reading 256 (real) and 128 (imaginary, flagged).
TScriptedDevice::Script Measuring(std::shared_ptr<SRunAnswers> answers,
                                  std::vector<int> refused = {18})
{
    // Commands the lambda has no answer of its own for fall through to this script, so the
    // handshake behaves as in the other node suites. The lambda keeps its own copy of it and a
    // share of the answers, so both live as long as the script.
    const TScriptedDevice::Script base = Instrument(refused);
    return [answers, base](const CDevCommand& c) -> std::vector<CDevCommand*> {
        std::lock_guard lock(answers->mutex);
        const std::uint16_t code = c.Command();
        if (code == FlowCore::OB_SET || code == FlowCore::OB_GET) {
            const CDevParameter p(&c);
            // The device form of a grid has eight values: start, points, step and stop of the
            // sub-sweep, then the same four for the whole sweep. Value 5 is therefore the whole
            // sweep's point count; a grid with 10001 there is left to the base script and does not
            // replace the remembered one.
            if (p.ParameterID() == FlowCore::P_FREQUENCY && p.ValuesCount() == 8 &&
                p.Value(5) != 10001) {
                answers->start = static_cast<double>(NodeDevice::ReadFreqValue(p, 0));
                answers->points = static_cast<std::uint32_t>(p.Value(1));
                answers->step = static_cast<double>(NodeDevice::ReadFreqValue(p, 2));
                CDevCommand* reply = Echo(c, 0);
                // Only the echoed reply is changed to one point. The remembered grid keeps the
                // requested count, so the refusal shows in the answer to the grid command alone.
                if (answers->refuseNegativeStep && answers->step < 0)
                    static_cast<CDevParameter*>(reply)->SetValue(1, 1);
                return {reply};
            }
            if (p.ParameterID() == FlowCore::P_IF_COEFFICIENTS) {
                auto* reply =
                    new CDevParameter(FlowCore::P_IF_COEFFICIENTS, 256, 4, 0, FlowCore::OB_GET);
                // Only the even elements are written, each in its low three bytes; the leading two
                // bytes of the body are skipped, and the odd elements stay as the constructor left
                // them.
                for (unsigned f = 0; f < 256; f += 2)
                    PutLE(reply->Body() + 2 + 4 * f, 1, 3); // every ratio 1
                reply->SetStatus(0);
                return {reply};
            }
            return base(c);
        }
        // From here on the command is an OB_RUN; whatever else is not a grid or coefficient
        // request goes to the handshake script.
        if (code != FlowCore::OB_RUN)
            return base(c);
        ++answers->runs;
        // The layout follows the element format in the command itself, not the scheme's mode, so
        // the node must ask for 4-byte elements without a fraction byte to get K6T data.
        const bool k6t = c.ElementSize() == 4 && c.ElementFractSize() == 0;
        // The subtraction is unsigned, hence the min: 5 points with 2 missing leave 3, and 5 with
        // 7 missing leave 0.
        const std::uint32_t points =
            answers->emptyBody
                ? 0
                : answers->points - std::min(answers->points, answers->missingPoints);
        // K6T has four pairs of 4-byte words a point, 32 bytes; K4T has three 4-byte values, 12
        // bytes.
        const std::uint32_t perPoint = k6t ? 32 : 12;
        // The body is the points plus two bytes for the closing status word, and its length is cut
        // to 16 bits. A reply therefore holds at most 5461 K4T or 2047 K6T points, so keep test
        // grids below that.
        auto* reply =
            new CDevCommand(FlowCore::OB_RUN, static_cast<std::uint16_t>(points * perPoint + 2), 0,
                            c.Head()[9], 0, 0);
        std::uint8_t* body = reply->Body();
        for (std::uint32_t g = 0; g < points; ++g) {
            if (k6t) {
                for (unsigned k = 0; k < 4; ++k) {
                    // Real word first, imaginary word second. The K6T test expects these two to
                    // arrive as 256 and 128, so a change here must be matched there.
                    PutLE(body + 32 * g + 8 * k, 0x00000101, 4);
                    PutLE(body + 32 * g + 8 * k + 4, 0xFF000101u, 4);
                }
            } else {
                // Rounding to whole MHz makes the expected values exact integers. With a grid from
                // 1 GHz in 1 MHz steps, g = 2 and k = 1 give 1002 * 10 + 1 = 10021, sent as 10021
                // * 256 because the lowest byte is the fraction.
                const double mhz = std::round((answers->start + g * answers->step) / 1e6);
                for (unsigned k = 0; k < 3; ++k)
                    PutLE(body + 12 * g + 4 * k, static_cast<std::uint32_t>((mhz * 10 + k) * 256),
                          4);
            }
        }
        // Lies right behind the last point sent, so with no points it is the whole two-byte body.
        // The cast keeps the bit pattern of a negative status.
        PutLE(body + points * perPoint, static_cast<std::uint16_t>(answers->lastWord), 2);
        // The frame's own status is separate from the closing word in the body; the error cases
        // set one or the other.
        reply->SetStatus(answers->status);
        return {reply};
    };
}

// The client's form of a grid: four 6-byte values for the whole sweep. The node cuts it into
// sub-sweeps and sends the device the eight-value form.
CDevParameter* GridCommand(double start, double points, double step, double stop)
{
    auto* grid = new CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(start, points, step, stop);
    return grid;
}

// Scheme with the measuring instrument and a sink on each of the node's data outputs. The kind and
// mark sinks get one number for each matrix, so equal indices in the three sinks belong to the
// same sub-sweep.
struct RunScheme : DeviceScheme {
    // The base class is initialised before the member, so the script takes its share of the
    // answers before they are moved into the field. Moving them in the call to Measuring would
    // leave the field empty.
    explicit RunScheme(std::shared_ptr<SRunAnswers> a = std::make_shared<SRunAnswers>(),
                       const std::string& parameters = {}, std::vector<int> refused = {18})
        : DeviceScheme(Measuring(a, refused), parameters), answers(std::move(a))
    {
        scheme.Node("data", "TTestSink")
            .Node("kind", "TTestSink")
            .Node("mark", "TTestSink")
            .Node("info", "TTestSink")
            .Node("reset", "TTestSource")
            .Wire("dev.data", "data.in")
            .Wire("dev.switch", "kind.in")
            .Wire("dev.data_reset", "mark.in")
            .Wire("dev.info", "info.in")
            .Wire("reset.out", "dev.reset");
    }
    // Started, the handshake over and the grid answered.
    bool StartWithGrid(double start, double points, double step, double stop,
                       int handshakeAnswers = 3)
    {
        // The counts given to WaitOut are totals since the start: the handshake's answers must be
        // out before the grid is sent, and the grid's answer is the next one. The run commands
        // rely on the grid being accepted first.
        Start();
        if (!WaitOut(handshakeAnswers))
            return false;
        Send(GridCommand(start, points, step, stop));
        return WaitOut(handshakeAnswers + 1);
    }
    std::vector<std::unique_ptr<CDoubleMatrix>> Matrices()
    {
        std::vector<std::unique_ptr<CDoubleMatrix>> out;
        for (auto& p : scheme.Sink("data").Copies())
            if (auto* m = dynamic_cast<CDoubleMatrix*>(p.get())) {
                // The cast has succeeded by now, so ownership passes from the packet pointer to
                // the matrix pointer. Other packets are destroyed with the temporary list.
                p.release();
                out.emplace_back(m);
            }
        return out;
    }
    // Packets that are not numbers are skipped, so indices match those of the matrices only while
    // the sink gets numbers alone.
    std::vector<double> Numbers(const std::string& sink)
    {
        std::vector<double> out;
        for (auto& p : scheme.Sink(sink).Copies())
            if (auto* d = dynamic_cast<FlowCore::CDoublePacket*>(p.get()))
                out.push_back(d->GetValue());
        return out;
    }
    // Frames the instrument took after the handshake.
    Texts SeenAfterHandshake()
    {
        // Drops as many frames as the K4T handshake has, without comparing them, so it suits K4T
        // schemes only. The min keeps the range valid while the handshake is still under way.
        const Texts seen = device->Seen();
        return Texts(seen.begin() + std::min(seen.size(), kK4tHandshake.size()), seen.end());
    }
    // The qualification is needed here and in Diagnostics: inside the class the bare name finds
    // the member, not the free function.
    bool CompletionNoticed() { return devicetest::CompletionNoticed(scheme); }
    std::string Diagnostics() { return devicetest::Diagnostics(device->Seen(), Out(), scheme.Boxes()); }

    std::shared_ptr<SRunAnswers> answers;
};

using sweeptest::Column;

// The plain case: the whole exchange with the device is compared, then each value delivered.
TEST(SweepPass, K4tSingleRunDeliversTheSweepAndEnds)
{
    RunScheme s;
    ASSERT_TRUE(s.StartWithGrid(1e9, 5, 1e6, 1.004e9)) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2)); // run mode 2: one pass over port 1
    // Completion alone does not show that the sinks have taken their packets, so the scheme is
    // also left to settle before they are read.
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.CompletionNoticed(); })) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());

    // The client's grid command caused no frame of its own; the device first sees a grid when the
    // run starts. RF goes on before the grid and off after the single run.
    EXPECT_EQ(
        s.SeenAfterHandshake(),
        (Texts{"OB_SET P_RF_OUT2 1 0 0 0 0",
               "OB_SET P_FREQUENCY 1000000000 5 1000000 1004000000 1000000000 5 1000000 1004000000",
               "OB_RUN", "OB_SET P_RF_OUT2 0 0 0 0 0"}))
        << s.Diagnostics();
    const auto matrices = s.Matrices();
    ASSERT_EQ(matrices.size(), 1u);
    const CDoubleMatrix& m = *matrices[0];
    // The frequency in Hz, then three values a point.
    ASSERT_EQ(m.Cols(), 4u);
    ASSERT_EQ(m.Rows(), 5u);
    EXPECT_EQ(Column(m, 0).FullSize(), 5u);
    EXPECT_EQ(Column(m, 0).Offset(), 0u);
    for (unsigned g = 0; g < 5; ++g) {
        EXPECT_EQ(m.GetValue(0, g), 1e9 + g * 1e6);
        // The K4T runs in P_MODE 2 here (18 was refused): values are scaled.
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(m.GetValue(k + 1, g), ((1000 + g) * 10 + k) * kMode2) << g << " " << k;
    }
    EXPECT_EQ(s.Numbers("kind"), std::vector<double>{0});
    EXPECT_EQ(s.Numbers("mark"), std::vector<double>{1});
    EXPECT_EQ(s.Out().back(), "OB_RUN");
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// A counted repeated run (run mode 3, the count in bits 10 and up) measures its count of whole
// sweeps, each cut into two sub-sweeps, and ends with the completion notice.
TEST(SweepPass, ACountedRunEndsAfterItsCountOfSweeps)
{
    // Each count gets a fresh scheme, so runs and the sinks start from zero. The command words are
    // 1027, 2051 and 5123.
    for (const std::uint32_t count : {1u, 2u, 5u}) {
        RunScheme s;
        ASSERT_TRUE(s.StartWithGrid(1e9, 50, 1e6, 1.049e9)) << count << s.Diagnostics();
        auto* averaging = new CDevParameter(FlowCore::P_AVERAGING, 1, 1, 0, FlowCore::OB_SET);
        averaging->SetValue(0, 8); // sub-sweeps of 26 and 24 points
        s.Send(averaging);
        s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3 | (count << 10)));
        ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.CompletionNoticed(); }))
            << count << s.Diagnostics();
        ASSERT_TRUE(s.scheme.Settle());
        const auto matrices = s.Matrices();
        // Two sub-sweeps a sweep: a count of 5 must give 10 matrices and 10 OB_RUNs.
        ASSERT_EQ(matrices.size(), 2 * count) << count << s.Diagnostics();
        // The last data are a second sub-sweep, so the run ended on a whole sweep and not halfway
        // through one.
        EXPECT_EQ(Column(*matrices.back(), 0).Offset(), 26u) << count;
        {
            // The inner scope releases the mutex before the scheme is stopped, because the script
            // needs it to answer any further command.
            std::lock_guard lock(s.answers->mutex);
            EXPECT_EQ(s.answers->runs, static_cast<int>(2 * count)) << count;
        }
        EXPECT_EQ(s.Out().back(), "OB_RUN") << count;
        EXPECT_EQ(s.scheme.Reports(), Texts{}) << count;
        s.scheme.Stop();
    }
}

TEST(SweepPass, K4tInMode18PassesValuesUnscaled)
{
    // An empty refusal list lets the instrument accept 18. Point 1 at 1001 MHz with k = 0 must
    // then arrive as 10010, without kMode2.
    RunScheme s(std::make_shared<SRunAnswers>(), {}, {});
    ASSERT_TRUE(s.StartWithGrid(1e9, 2, 1e6, 1.001e9)) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.CompletionNoticed(); })) << s.Diagnostics();
    const auto matrices = s.Matrices();
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0]->GetValue(1, 1), 10010.0);
    s.scheme.Stop();
}

TEST(SweepPass, SubSweepsCarryTheirPlaceInTheSweepAndOneStartMark)
{
    RunScheme s;
    ASSERT_TRUE(s.StartWithGrid(1e9, 50, 1e6, 1.049e9)) << s.Diagnostics();
    // Averaging 2^8 makes the node cut 50 points into sub-sweeps of 26 and 24.
    auto* averaging = new CDevParameter(FlowCore::P_AVERAGING, 1, 1, 0, FlowCore::OB_SET);
    averaging->SetValue(0, 8);
    s.Send(averaging);
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.CompletionNoticed(); })) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());

    const auto matrices = s.Matrices();
    ASSERT_EQ(matrices.size(), 2u) << s.Diagnostics();
    EXPECT_EQ(Column(*matrices[0], 0).Size(), 26u);
    EXPECT_EQ(Column(*matrices[0], 3).Offset(), 0u);
    EXPECT_EQ(Column(*matrices[1], 0).Size(), 24u);
    EXPECT_EQ(Column(*matrices[1], 3).Offset(), 26u);
    EXPECT_EQ(Column(*matrices[1], 3).FullSize(), 50u);
    // Row 0 of the second matrix is point 26 of the sweep and row 23 is point 49. There, column 2
    // holds k = 1, so the raw value is 10491.
    EXPECT_EQ(matrices[1]->GetValue(0, 0), 1.026e9);
    EXPECT_EQ(matrices[1]->GetValue(0, 23), 1.049e9);
    EXPECT_DOUBLE_EQ(matrices[1]->GetValue(2, 23), (1049 * 10 + 1) * kMode2);
    EXPECT_EQ(s.Numbers("mark"), (std::vector<double>{1, 0}));
    const Texts seen = s.SeenAfterHandshake();
    EXPECT_NE(
        std::find(
            seen.begin(), seen.end(),
            "OB_SET P_FREQUENCY 1026000000 24 1000000 1049000000 1000000000 50 1000000 1049000000"),
        seen.end())
        << s.Diagnostics();
    s.scheme.Stop();
}

TEST(SweepPass, ContinuousRunsGoOutAtLeast30msApartAndAClientCommandStartsANewPass)
{
    RunScheme s;
    ASSERT_TRUE(s.StartWithGrid(1e9, 5, 1e6, 1.004e9)) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3)); // run mode 3: continuous
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        std::lock_guard lock(s.answers->mutex);
        return s.answers->runs >= 21;
    })) << s.Diagnostics();

    // The grid was set once; the whole sweep is then measured by OB_RUN alone.
    Texts seen = s.SeenAfterHandshake();
    // Five points fit one sub-sweep, so repeated sweeps use the same grid and it need not be sent
    // again. The rfind from position 0 tests for a prefix.
    EXPECT_EQ(
        std::count_if(seen.begin(), seen.end(),
                      [](const std::string& t) { return t.rfind("OB_SET P_FREQUENCY", 0) == 0; }),
        1);
    // Twenty intervals between OB_RUNs, each at least 30 ms when sent: 600 ms, less what a late
    // delivery of the first takes off (back to back they would take a few ms each).
    const Texts all = s.device->Seen();
    // Read after the frames on purpose: the device is still receiving, and times fetched first
    // could be shorter than the list that indexes them.
    const auto times = s.device->Times();
    std::vector<std::chrono::steady_clock::time_point> runs;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind("OB_RUN", 0) == 0)
            runs.push_back(times[i]);
    ASSERT_GE(runs.size(), 21u);
    EXPECT_GE(runs[20] - runs[0], std::chrono::milliseconds(500));

    // A client command ends the pass: the device is reset, the command answered, and a new pass
    // sets the grid up again and starts its data with the start mark.
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    // A second grid frame proves that the new pass has begun, so the reset before it is already in
    // the list.
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        const Texts now = s.SeenAfterHandshake();
        return std::count_if(now.begin(), now.end(), [](const std::string& t) {
                   return t.rfind("OB_SET P_FREQUENCY", 0) == 0;
               }) == 2;
    })) << s.Diagnostics();
    // The new pass's first data carry the mark again (the sink may still be taking the old
    // pass's last data when the command goes out).
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        const std::vector<double> marks = s.Numbers("mark");
        return std::count(marks.begin(), marks.end(), 1.0) >= 2;
    })) << s.Diagnostics();
    // Fetched anew, since the earlier copy ends before the client command.
    seen = s.SeenAfterHandshake();
    const auto reset = std::find(seen.begin(), seen.end(), "OB_RESET");
    ASSERT_NE(reset, seen.end()) << s.Diagnostics();
    EXPECT_EQ(*(reset + 1),
              "OB_SET P_FREQUENCY 1000000000 5 1000000 1004000000 1000000000 5 1000000 1004000000");
    const Texts out = s.Out();
    EXPECT_NE(std::find(out.begin(), out.end(), "OB_RUN id=3"), out.end()); // OB_TEST while running
    const std::vector<double> marks = s.Numbers("mark");
    EXPECT_EQ(marks[0], 1.0);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 1.0), 2) << "one start mark a pass";
    s.scheme.Stop();
    // Stopping the scheme in the middle of a continuous run still switches RF off, as the last
    // frame the device gets.
    EXPECT_EQ(s.device->Seen().back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(SweepPass, AnRfSwitchDuringAPassIsAnsweredWithoutEndingIt)
{
    RunScheme s;
    ASSERT_TRUE(s.StartWithGrid(1e9, 5, 1e6, 1.004e9)) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3));
    // Two matrices show that the pass is well under way before the switch is sent.
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.Matrices().size() >= 2; }));
    auto* rf = new CDevParameter(FlowCore::P_RF_OUT, 1, 1, 0, FlowCore::OB_SET);
    rf->SetValue(0, 0);
    s.Send(rf);
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        const Texts seen = s.SeenAfterHandshake();
        const auto off = std::find(seen.begin(), seen.end(), "OB_SET P_RF_OUT2 0 0 0 0 0");
        // Waiting for an OB_RUN behind the RF frame proves that the pass continued, and guarantees
        // that the frame read at off + 1 exists.
        return off != seen.end() && std::find_if(off, seen.end(), [](const std::string& t) {
                                        return t.rfind("OB_RUN", 0) == 0;
                                    }) != seen.end();
    })) << s.Diagnostics();
    const Texts seen = s.SeenAfterHandshake();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "OB_RESET"), seen.end()) << "the pass went on";
    // The next sub-sweep is set up again.
    const auto off = std::find(seen.begin(), seen.end(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    // The unchanged grid is sent again after the RF command, whereas an undisturbed continuous run
    // sends it once.
    EXPECT_EQ(*(off + 1),
              "OB_SET P_FREQUENCY 1000000000 5 1000000 1004000000 1000000000 5 1000000 1004000000");
    const Texts out = s.Out();
    EXPECT_NE(std::find(out.begin(), out.end(), "OB_SET P_RF_OUT 0"), out.end());
    s.scheme.Stop();
}

TEST(SweepPass, APacketOnResetRestartsThePointsWithTheStartMark)
{
    RunScheme s;
    ASSERT_TRUE(s.StartWithGrid(1e9, 50, 1e6, 1.049e9)) << s.Diagnostics();
    auto* averaging = new CDevParameter(FlowCore::P_AVERAGING, 1, 1, 0, FlowCore::OB_SET);
    averaging->SetValue(0, 8);
    s.Send(averaging);
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3));
    // Two whole sweeps: the second begins without the mark.
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.Numbers("mark").size() >= 4; }));
    std::vector<double> marks = s.Numbers("mark");
    // The third mark belongs to the second sweep's first sub-sweep and is 0: a new sweep within
    // the same pass is not a new start.
    EXPECT_EQ((std::vector<double>(marks.begin(), marks.begin() + 4)),
              (std::vector<double>{1, 0, 0, 0}));
    s.scheme.Source("reset").Send(nodetest::Number(1));
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        const std::vector<double> now = s.Numbers("mark");
        return std::count(now.begin(), now.end(), 1.0) == 2;
    })) << s.Diagnostics();
    // The marked data start at point 0.
    const auto matrices = s.Matrices();
    marks = s.Numbers("mark");
    // The search skips the first mark at index 0. The marks are read after the matrices and may be
    // the longer list, hence the bounds check that follows.
    const std::size_t second = std::find(marks.begin() + 1, marks.end(), 1.0) - marks.begin();
    ASSERT_LT(second, matrices.size());
    EXPECT_EQ(Column(*matrices[second], 1).Offset(), 0u);
    s.scheme.Stop();
}

// One scripted OB_RUN reply and what the node must make of it. The first four fields after the
// name go into SRunAnswers, the last three are expectations.
struct SErrorCase {
    const char* name;
    std::int16_t status;
    std::int16_t lastWord;
    bool emptyBody;
    std::uint32_t missingPoints;
    bool box; // the sweep error box
    bool dataSent;
    bool runGoesOn; // a single run still completes
};

TEST(SweepPass, RunRepliesTheDeviceSends)
{
    // A non-zero status does not by itself end the run: the missing PLL still delivers data, while
    // the device error and the lost connection stop it. The short body has 3 * 12 + 2 = 38 bytes
    // where 5 points need 62; its data are withheld, yet the run completes.
    const SErrorCase cases[] = {
        {"empty packet", 0, 0, true, 0, true, false, false},
        {"no PLL", FlowCore::OB_EXTREF_NO_PLL, 0, false, 0, false, true, true},
        {"warning", 0, FlowCore::OB_EXTREF_NO_PLL_WARNING, false, 0, false, true, true},
        {"device error", -32765, 0, false, 0, true, false, false},
        {"connection lost", FlowCore::SE_CONNECTION_LOST, 0, false, 0, false, false, false},
        {"short body", 0, 0, false, 2, false, false, true},
    };
    for (const SErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled before the scheme exists, so no lock is needed.
        auto answers = std::make_shared<SRunAnswers>();
        answers->status = c.status;
        answers->lastWord = c.lastWord;
        answers->emptyBody = c.emptyBody;
        answers->missingPoints = c.missingPoints;
        RunScheme s(answers);
        ASSERT_TRUE(s.StartWithGrid(1e9, 5, 1e6, 1.004e9)) << s.Diagnostics();
        s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2));
        // A run ends in one of two ways, with the completion notice or with OB_RESET as the latest
        // answer. The grid's answer is already out, so the list is not empty.
        ASSERT_TRUE(s.scheme.PumpUntil([&] {
            return s.CompletionNoticed() || s.Out().back() == "OB_RESET";
        })) << s.Diagnostics();
        ASSERT_TRUE(s.scheme.Settle());
        EXPECT_EQ(s.CompletionNoticed(), c.runGoesOn) << s.Diagnostics();
        EXPECT_EQ(s.Matrices().size(), c.dataSent ? 1u : 0u);
        std::vector<Platform::MessageRequest> boxes;
        // Other boxes may appear as well, so only those with the sweep error caption are counted.
        for (const auto& b : s.scheme.Boxes()) {
            if (b.caption == "Ошибка при сканировании")
                boxes.push_back(b);
        }
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << s.Diagnostics();
        // The count check above returns from the test on a mismatch, so boxes[0] exists for this
        // case, which expects a box.
        if (c.emptyBody) {
            EXPECT_EQ(
                boxes[0].text,
                "Прибор вернул пустой пакет без информации об ошибке на команду OB_RUN.\nВозможно "
                "прибор использовался другой программой, был перезапущен,\nили используется "
                "эмулятор прибора, некорректно работающий при повторном подключении."
                "\n\nСканирование будет остановлено.");
        }
        if (c.lastWord == FlowCore::OB_EXTREF_NO_PLL_WARNING) {
            const std::string text = FlowCore::GetErrorString(c.lastWord);
            EXPECT_EQ(s.scheme.Packets("info"),
                      Texts{"CStringPacket indicator=left;30;;" + text + ";dev_error;0"});
            const Texts events = s.scheme.Events();
            EXPECT_NE(std::find(events.begin(), events.end(), text), events.end());
        }
        if (c.missingPoints) {
            ASSERT_EQ(s.scheme.Reports().size(), 1u);
        } else {
            EXPECT_EQ(s.scheme.Reports(), Texts{});
        }
        s.scheme.Stop();
    }
}

TEST(SweepPass, ANegativeStepTheDeviceRefusesStopsTheRun)
{
    auto answers = std::make_shared<SRunAnswers>();
    answers->refuseNegativeStep = true;
    RunScheme s(answers);
    // The node answers this descending grid itself; the refusal comes only when the run sends it
    // to the device, whose reply then holds 1 point instead of 5.
    ASSERT_TRUE(s.StartWithGrid(1.004e9, 5, -1e6, 1e9)) << s.Diagnostics();
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 2));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.Out().back() == "OB_RESET"; }))
        << s.Diagnostics();
    const auto boxes = s.scheme.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(
        boxes.back().text,
        "Прибор не поддерживает установку отрицательного шага по частоте.\n\nСканирование будет "
        "остановлено.");
    s.scheme.Stop();
}

TEST(SweepPass, K6tSingleRunOverBothPortsWithTheSwitch)
{
    RunScheme s(std::make_shared<SRunAnswers>(), R"(<parameters mode="K6T" switch="true"/>)", {});
    s.Start();
    ASSERT_TRUE(s.WaitOut(3)) << s.Diagnostics();
    s.Send(GridCommand(1e9, 3, 1e6, 1.002e9));
    ASSERT_TRUE(s.WaitOut(4));
    // Run mode 7 over ports 1 and 2, one pass (pass count 1).
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 7 | (1 << 10)));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.CompletionNoticed(); })) << s.Diagnostics();
    ASSERT_TRUE(s.scheme.Settle());

    // Without an IF bandwidth each point is a sub-sweep: three for each port.
    const auto matrices = s.Matrices();
    // Three points on each of two ports; a start mark opens each port's pass, and the kind changes
    // from 0 to 1 with the port.
    ASSERT_EQ(matrices.size(), 6u) << s.Diagnostics();
    EXPECT_EQ(s.Numbers("kind"), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(s.Numbers("mark"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    // Index 4 is the second port's middle point, so its offset is 1 and its frequency 1001 MHz.
    // The nine columns are the frequency and four real and imaginary pairs.
    const CDoubleMatrix& m = *matrices[4];
    ASSERT_EQ(m.Cols(), 9u);
    EXPECT_EQ(Column(m, 0).Offset(), 1u);
    EXPECT_EQ(m.GetValue(0, 0), 1001.0); // MHz
    EXPECT_EQ(m.GetValue(1, 0), 256.0);
    EXPECT_EQ(m.GetValue(2, 0), 128.0);
    // The full list is used because SeenAfterHandshake counts off the K4T handshake.
    const Texts seen = s.device->Seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "OB_GET P_IF_COEFFICIENTS"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "OB_SET P_SWITCH 1"), seen.end())
        << s.Diagnostics();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "OB_SET P_SWITCH 2"), seen.end());
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

} // namespace
