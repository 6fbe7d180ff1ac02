// The vector-scalar operation node in real schemes: the operation table on vectors and numbers,
// the transforms and the window against independent references, the expression path, the
// operation input with its echo, and the delay.
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrbelanCommon/WeightWindow.h"
#include "Platform/Interpreter.h"
#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Number;
using nodetest::Texts;
using Values = std::vector<double>;

// Reports are compared as whole strings, so these constants must match the node's text exactly:
// the failed condition as source text, a CR LF, then the message in parentheses.
const char* const kUnsupported = "0\r\n(Операция не поддерживается для данного типа)";
const char* const kSyntax = "false\r\n(Синтаксически неверное выражение)";
// The quoted condition decides which lengths pass: 6&5 is 4 and 3&2 is 2, so both are reported,
// while 8&7 and 0&anything are 0.
const char* const kNotPowerOfTwo =
    "(DAB->Size()&(DAB->Size()-1))==0\r\n(Размерность массива для БПФ не является степенью двойки)";
const char* const kNotRegistered =
    "CoCreateInstance(CLSID_Interpreter, NULL, CLSCTX_INPROC_SERVER, __uuidof(IInterpreter), "
    "(LPVOID*)&Inter)==0\r\n(Класс \"OrbelanInterpreter.Interpreter\" не зарегестрирован. "
    "Необходимо переустановить программное обеспечение.)";
// This report is the bare condition, with no line break and no message after it.
const char* const kOperationNotText = "dynamic_cast<CStringPacket*>(iOperation->GetPacketRef())!=NULL";

// Builds a packet on the heap and returns the raw pointer; the tests pass it straight to Send and
// never delete it. An empty list gives a packet of size 0.
FlowCore::CBasePacket* Vector(const Values& values)
{
    auto* packet = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k)
        packet->SetValue(static_cast<std::uint32_t>(k), values[k]);
    return packet;
}

// The node's parameters element.
std::string Parameters(const std::string& operation, double factor = 1.0)
{
    // The operation goes into a double-quoted XML attribute, so quotes, less-than signs and
    // ampersands must be escaped or the element would not parse. The factor is written by
    // std::to_string with six decimals, 2.5 as 2.500000, so anything finer is lost.
    std::string escaped;
    for (char c : operation)
        escaped += c == '"' ? std::string("&quot;") : c == '<' ? std::string("&lt;")
                 : c == '&' ? std::string("&amp;") : std::string(1, c);
    return "<parameters operation=\"" + escaped + "\" factor=\"" + std::to_string(factor) + "\"/>";
}

// values -> op.in, ops -> op.operation, op.out -> out, op.operation -> echo.
class VecScalOp : public ::testing::Test {
protected:
    // Builds, opens and starts the scheme. Call it once, before Send, Operation or Through,
    // because it adds the nodes to the fixture's single scheme. A failed assertion returns from
    // this method only, leaving the scheme unstarted while the test body runs on.
    void Open(const std::string& parameters, bool echo = true)
    {
        scheme.Node("values", "TTestSource")
            .Node("ops", "TTestSource")
            .Node("op", "TNodeVecScalOp", parameters)
            .Node("out", "TTestSink")
            .Wire("values.out", "op.in")
            .Wire("ops.out", "op.operation")
            .Wire("op.out", "out.in");
        // The name "operation" serves both as an input and as an output of the node. With echo
        // false that output stays unwired.
        if (echo)
            scheme.Node("echo", "TTestSink").Wire("op.operation", "echo.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Send(FlowCore::CBasePacket* packet) { scheme.Source("values").Send(packet); }
    void Operation(FlowCore::CBasePacket* packet) { scheme.Source("ops").Send(packet); }
    void Operation(const char* text) { Operation(new FlowCore::CStringPacket(text)); }

    // The values of the last packet at "out": a vector's values or a number as one value.
    Values Last()
    {
        // The copies own the packets, so the container must stay alive while the raw pointer below
        // is used; the values are copied out before it goes. An empty result is ambiguous: no
        // packet yet, a packet of another type, or a vector of size 0.
        auto copies = scheme.Sink("out").Copies();
        if (copies.empty())
            return {};
        FlowCore::CBasePacket* packet = copies.back().get();
        if (auto* number = dynamic_cast<FlowCore::CDoublePacket*>(packet))
            return {number->GetValue()};
        auto* vector = dynamic_cast<FlowCore::CDoubleVector*>(packet);
        if (!vector)
            return {};
        return Values(vector->Data(), vector->Data() + vector->Size());
    }
    // Sends `in` and returns what leaves at "out" for it.
    Values Through(const Values& in)
    {
        // The count is taken before sending, so packets that arrived earlier cannot satisfy the
        // wait. This matches input to output only if nothing else is still on its way to "out".
        // EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
        const int before = scheme.Sink("out").Count();
        Send(Vector(in));
        EXPECT_TRUE(scheme.WaitForPackets("out", before + 1));
        return Last();
    }
    // True while a packet sits unconsumed at "in", link point 0; the operation input is link point
    // 1. The answer is stable only once the scheme has settled or the output is known to be
    // blocked.
    bool InputWaits() { return scheme.Find("op")->GetInLinkPoint(0u)->GetPacketReady(); }

    NodeScheme scheme{{"NodeVecScalOp"}};
};

// Compares within 1e-9, absolute for values up to 1 in size and relative above that, so 1000 may
// be off by 1e-6. A size mismatch ends the comparison before an index could run past the shorter
// vector.
void ExpectValues(const Values& actual, const Values& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // NaN compares unequal to itself and would fail the tolerance check, so an expected NaN is
        // tested by kind.
        if (std::isnan(expected[k]))
            EXPECT_TRUE(std::isnan(actual[k])) << what << " [" << k << "]";
        else
            EXPECT_NEAR(actual[k], expected[k], 1e-9 * std::max(1.0, std::fabs(expected[k])))
                << what << " [" << k << "]";
    }
}

TEST(NodeVecScalOpLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeVecScalOp", "TNodeVecScalOp");
}

// One row of the table. An operation that yields a number has that number as the single value of
// its expected output.
struct VectorCase {
    const char* operation;
    double factor;
    Values in;
    Values out;
};

TEST(NodeVecScalOpTable, VectorOperationsChangeTheValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Power uses 10*log10 and amplitude 20*log10, both of the magnitude: -100 gives 20 dB as
    // power, -10 gives 20 dB as amplitude. Zero has no logarithm and maps to -1000 or -2000. Plain
    // log10 differs: zero and negatives both give -100. The limits compare with the factor and let
    // NaN through. For an empty vector min and max give the extreme values 1.7e308 and -1.7e308,
    // and average gives NaN.
    const VectorCase cases[] = {
        {"tms(P)_dB(P)", 1, {0, -100, 1, 1e-3}, {-1000, 20, 0, -30}},
        {"tms(U)_dB(U)", 1, {100, 0, -10}, {40, -2000, 20}},
        {"dB(P)_tms(P)", 1, {20, 0, -10}, {100, 1, 0.1}},
        {"dB(U)_tms(U)", 1, {20, 0, -20}, {10, 1, 0.1}},
        {"log10", 1, {0, -5, 1000}, {-100, -100, 3}},
        {"abs", 1, {-1.5, 2, -0.0}, {1.5, 2, 0}},
        // A true reversal, whatever the length.
        {"reverse", 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"reverse", 1, {1, 2, 3}, {3, 2, 1}},
        {"reverse", 1, {7}, {7}},
        {"reverse", 1, {}, {}},
        {"up_limit", 1, {0.5, 2}, {0.5, 1}},
        {"down_limit", 1, {0.5, 2}, {1, 2}},
        {"up_limit", -3, {-5, 0, nan}, {-5, -3, nan}},
        {"down_limit", 2.5, {1, 3}, {2.5, 3}},
        // Reductions give a number.
        {"average", 1, {1, 2, 3, 4}, {2.5}},
        {"min", 1, {3, -1, 2}, {-1}},
        {"max", 1, {3, -1, 2}, {3}},
        {"size", 1, {3, -1, 2}, {3}},
        {"size", 1, {}, {0}},
        {"min", 1, {}, {1.7e308}},
        {"max", 1, {}, {-1.7e308}},
        {"average", 1, {}, {nan}},
    };
    for (const VectorCase& c : cases) {
        const std::string what = std::string(c.operation) + " factor " + std::to_string(c.factor);
        const std::string name = c.operation;
        // These names must answer with a number packet and the others with a vector. The type is
        // checked separately because both are flattened into a list of values, where the vector
        // {7} and the number 7 would look the same.
        const bool reducing = name == "average" || name == "min" || name == "max" || name == "size";
        // Each row gets its own scheme, so the operation and factor come from the settings and
        // nothing carries over from the row before.
        NodeScheme scheme({"NodeVecScalOp"});
        scheme.Node("values", "TTestSource")
            .Node("op", "TNodeVecScalOp", Parameters(c.operation, c.factor))
            .Node("out", "TTestSink")
            .Wire("values.out", "op.in")
            .Wire("op.out", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        scheme.Source("values").Send(Vector(c.in));
        ASSERT_TRUE(scheme.WaitForPackets("out", 1)) << what;
        auto copies = scheme.Sink("out").Copies();
        Values out;
        if (auto* number = dynamic_cast<FlowCore::CDoublePacket*>(copies[0].get())) {
            out = {number->GetValue()};
            EXPECT_TRUE(reducing) << what;
        } else {
            EXPECT_FALSE(reducing) << what;
            auto* vector = dynamic_cast<FlowCore::CDoubleVector*>(copies[0].get());
            ASSERT_NE(vector, nullptr) << what;
            out.assign(vector->Data(), vector->Data() + vector->Size());
        }
        ExpectValues(out, c.out, what);
        EXPECT_EQ(scheme.Reports(), Texts{}) << what;
    }
}

TEST_F(VecScalOp, RandomFillsValuesBetweenZeroAndOneInSteps)
{
    Open(Parameters("random"));
    // The input of -5 lies outside the expected range, so values passed through unchanged would
    // fail the checks below.
    const Values out = Through(Values(200, -5.0));
    ASSERT_EQ(out.size(), 200u);
    bool differ = false;
    for (double v : out) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
        // Each value must be a multiple of 0.0001; the tolerance only absorbs binary rounding
        // after the multiplication.
        EXPECT_NEAR(v * 10000, std::round(v * 10000), 1e-6);
        // A constant output would pass the range and step checks, so at least one value must
        // differ from the first.
        differ = differ || v != out[0];
    }
    EXPECT_TRUE(differ);
}

TEST_F(VecScalOp, NumberOperations)
{
    // "invert" is a logical not on a number: 0 becomes 1, and anything else, here 3.5 and -1,
    // becomes 0.
    Open(Parameters("invert"));
    Send(Number(0));
    Send(Number(3.5));
    Send(Number(-1));
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoublePacket 1", "CDoublePacket 0", "CDoublePacket 0"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, PacketsAnOperationDoesNotFitAreReportedAndDropped)
{
    struct Case {
        const char* operation;
        // The kind of packet to send: a vector when true, a number when false. The first five rows
        // pick the kind that the operation does not take.
        bool vector;
    };
    Open(Parameters("invert"));
    const Case cases[] = {{"invert", true}, {"sleep", true}, {"abs", false},
                          {"average", false}, {"FFT", false}, {"interpreter", true}};
    for (const Case& c : cases) {
        Operation(c.operation);
        Send(c.vector ? Vector({1, 2}) : Number(2));
        ASSERT_TRUE(scheme.Settle());
        // The sink is never cleared, so a count of 0 in each round also shows that no earlier
        // packet produced a late result.
        EXPECT_EQ(scheme.Sink("out").Count(), 0) << c.operation;
        // The refused packet must be consumed as well as reported; left at the input, it would
        // keep the next one from being handled.
        EXPECT_FALSE(InputWaits()) << c.operation;
    }
    // "interpreter" named while no expression was ever accepted: nothing to call.
    EXPECT_EQ(scheme.Reports(), (Texts{kUnsupported, kUnsupported, kUnsupported, kUnsupported,
                                       kUnsupported, "Inter!=NULL"}));
    // The node goes on with an operation that fits.
    Operation("abs");
    EXPECT_EQ(Through({-2}), Values{2});
}

// The unitary transform of the Fourier library, |X[k]| = |sum x[j] exp(-/+2 pi i j k / n)| /
// sqrt(n) (numpy: abs(fft(x)) / sqrt(n), and abs(ifft(x)) * sqrt(n) for the inverse), computed
// here directly from the definition.
Values Dft(const Values& x, bool inverse)
{
    // Direct double sum, quadratic in the length but free of any power-of-two condition. For real
    // input the two directions give equal magnitudes, because one sum is the complex conjugate of
    // the other.
    const std::size_t n = x.size();
    Values out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t j = 0; j < n; ++j)
            sum += x[j] * std::polar(1.0, (inverse ? 2 : -2) * std::numbers::pi * double(j * k) / n);
        out[k] = std::abs(sum) / std::sqrt(double(n));
    }
    return out;
}

TEST_F(VecScalOp, FourierTransformsMatchTheDefinition)
{
    Open(Parameters("FFT"));
    const Values x = {1, 2, -0.5, 3, 0, -1, 4.25, 0.5};
    ExpectValues(Through(x), Dft(x, false), "FFT");
    // Worked by hand for n = 4: an impulse sums to 1 in each bin, and 1/sqrt(4) is 0.5. For the
    // constant below, bin 0 sums to 4, giving 4/2 = 2, and the other bins cancel to 0.
    ExpectValues(Through({1, 0, 0, 0}), {0.5, 0.5, 0.5, 0.5}, "FFT impulse");
    ExpectValues(Through({1, 1, 1, 1}), {2, 0, 0, 0}, "FFT constant");
    ExpectValues(Through({5}), {5}, "FFT of one value");
    Operation("RFFT");
    ExpectValues(Through(x), Dft(x, true), "RFFT");
    // Five whole sine periods over 64 points put a peak in bin 5 and its mirror, and the ramp
    // spreads content over the remaining bins, so the comparison does not rest on zeros.
    Values wave(64);
    for (std::size_t k = 0; k < wave.size(); ++k)
        wave[k] = std::sin(2 * std::numbers::pi * 5 * k / 64.0) + 0.25 * k;
    ExpectValues(Through(wave), Dft(wave, true), "RFFT 64");
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, FourierWithALengthNotAPowerOfTwoSendsTheValuesUnchanged)
{
    Open(Parameters("FFT"));
    ExpectValues(Through({1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5, 6}, "FFT 6");
    Operation("RFFT");
    ExpectValues(Through({1, 2, 3}), {1, 2, 3}, "RFFT 3");
    // An empty vector meets the condition, since 0 ANDed with anything is 0. That is why three
    // sends lead to only two reports.
    ExpectValues(Through({}), {}, "RFFT 0");
    EXPECT_EQ(scheme.Reports(), (Texts{kNotPowerOfTwo, kNotPowerOfTwo}));
    // The node goes on transforming.
    ExpectValues(Through({1, 1}), Dft({1, 1}, true), "RFFT 2");
}

TEST_F(VecScalOp, NuttallWeightsWithTheLibraryWindow)
{
    Open(Parameters("nuttall"));
    // The length goes down to 5 and back to 16, so weights kept from a previous length would show
    // up as wrong values. 5 and 1601 also show that no power of two is needed.
    for (int n : {16, 5, 16, 1601}) {
        Values x(n);
        for (int k = 0; k < n; ++k)
            x[k] = 1.0 + 0.01 * k;
        // The reference window is built anew for each length, independent of whatever state the
        // node holds between packets.
        PLCore::WeightWindow::CWeightWindow window;
        window.Prepare(PLCore::WeightWindow::twNuttall, n, 6.0, 6.0, 6.0, false);
        Values expected(n);
        for (int k = 0; k < n; ++k)
            expected[k] = x[k] * window.Window(k);
        ExpectValues(Through(x), expected, "nuttall " + std::to_string(n));
    }
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, ExpressionSeesValueIndexAndIndexInTheWholeVector)
{
    // The factors keep the three variables apart in the result. The second value of the part has x
    // = 2, i = 1, j = 101, which gives 2000 + 10 + 1.01 = 2011.01.
    Open(Parameters("x*1000 + i*10 + j/100"));
    // Three values at offset 100 of a full vector of 200, as the getters checked below confirm.
    // Here j is the offset plus i, and the result must remain a part with the same offset and full
    // size.
    auto* part = new FlowCore::CDoubleVectorPart(3, 200, 100);
    part->SetValue(0, 1);
    part->SetValue(1, 2);
    part->SetValue(2, 3);
    Send(part);
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ExpectValues(Last(), {1000 + 0 + 1.00, 2000 + 10 + 1.01, 3000 + 20 + 1.02}, "part");
    auto copies = scheme.Sink("out").Copies();
    auto* sent = dynamic_cast<FlowCore::CDoubleVectorPart*>(copies.back().get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->Offset(), 100u);
    EXPECT_EQ(sent->FullSize(), 200u);
    // A whole vector: j = i.
    ExpectValues(Through({1, 2}), {1000, 2010.01}, "whole");
    // A number: i = j = 0.
    Send(Number(4));
    // The wait counts packets since the start: the part, the whole vector and this number make
    // three.
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(scheme.Packets("out").back(), "CDoublePacket 4000");
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, LongExpressionsArePassedWhole)
{
    std::string expression = "x";
    // Gives 1 + 2*60 = 121 characters. If the text were cut short, it would either add fewer ones
    // or fail to parse, so the results 61 and 62 prove the full length arrived.
    for (int k = 0; k < 60; ++k)
        expression += "+1";
    ASSERT_GT(expression.size(), 99u);
    Open(Parameters(expression));
    EXPECT_EQ(Through({1, 2}), (Values{61, 62}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, HostileExpressionsAreRefusedAndTheNodeGoesOn)
{
    Open(Parameters("abs"));
    // Five thousand nested parentheses around a valid name: the nesting depth alone must lead to a
    // refusal, not to exhausted recursion. The next text does the same for sheer length, with a
    // literal of 1048576 digits.
    const std::string deep = std::string(5000, '(') + "x" + std::string(5000, ')');
    const std::string huge = "x+" + std::string(1 << 20, '1');
    const std::string texts[] = {deep, huge, "x+", "sin(", "x ? 1 : 2", "system(1)", "x $ 2"};
    for (const std::string& text : texts) {
        scheme.ClearReports();
        Operation(text.c_str());
        // 3 from -3 shows that "abs" is still selected. Waiting for this result also ensures that
        // the text sent before it has been handled when the reports are read.
        EXPECT_EQ(Through({-3}), Values{3}) << text.substr(0, 20);
        EXPECT_EQ(scheme.Reports(), Texts{kSyntax}) << text.substr(0, 20);
    }
    // A good expression after them is taken, and a bad one keeps it selected.
    Operation("x*2");
    EXPECT_EQ(Through({-3}), Values{-6});
    Operation("x*");
    EXPECT_EQ(Through({-3}), Values{-6});
    // Seven refused texts plus "x*2" and "x*" make nine: a text is echoed whether or not it is
    // accepted.
    EXPECT_EQ(scheme.Packets("echo").size(), 9u);
}

// A misspelt operation or a name that is none of "x", "i" and "j" is no variable that is always
// NaN: it is refused with the syntax report, and the operation selected before stays.
TEST_F(VecScalOp, MisspeltOperationsAndUnknownNamesAreSyntaxErrors)
{
    Open(Parameters("abs"));
    // Names match exactly, so a capital letter or a trailing space is enough to miss. A text that
    // names no operation is then tried as an expression, where "sin" without an argument fails
    // too.
    for (const char* text : {"Abs", "fft", "average ", "X*2", "x*y", "sin", "x+I"}) {
        scheme.ClearReports();
        Operation(text);
        EXPECT_EQ(Through({-3}), Values{3}) << text;
        EXPECT_EQ(scheme.Reports(), Texts{kSyntax}) << text;
    }
    // The node's own names stay usable.
    Operation("x*2+i+j");
    // For a whole vector i equals j, so the values give -3*2+0+0 = -6 and 1*2+1+1 = 4.
    EXPECT_EQ(Through({-3, 1}), (Values{-6, 4}));
}

TEST_F(VecScalOp, AMisspeltOperationSettingIsASyntaxError)
{
    Open(Parameters("Reverse"));
    ASSERT_TRUE(scheme.Settle());
    // The report comes from the setting itself, before a packet has been sent.
    EXPECT_EQ(scheme.Reports(), Texts{kSyntax});
    Send(Number(1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0) << "no operation is selected";
}

TEST_F(VecScalOp, TheDefaultStarIsRefusedAsAnExpression)
{
    // The braces make an empty parameters string, so the node runs on its default operation.
    Open({});
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Reports(), Texts{kSyntax});
    Send(Number(1));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
    // The first report dates from the start, the second from the number that found no operation to
    // apply.
    EXPECT_EQ(scheme.Reports(), (Texts{kSyntax, kUnsupported}));
}

TEST_F(VecScalOp, OperationTextsSelectAndAreEchoed)
{
    Open(Parameters("abs"));
    EXPECT_EQ(Through({-1, 2}), (Values{1, 2}));
    Operation("reverse");
    EXPECT_EQ(Through({-1, 2}), (Values{2, -1}));
    Operation("x+100");
    EXPECT_EQ(Through({-1, 2}), (Values{99, 102}));
    // Through waits for "out" only, so the echo needs its own settling before it is read.
    ASSERT_TRUE(scheme.Settle());
    // Only texts that arrive as packets are echoed; the "abs" from the settings is not.
    EXPECT_EQ(scheme.Packets("echo"), (Texts{"CStringPacket reverse", "CStringPacket x+100"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, NumbersAtOperationAreReleasedAndReported)
{
    Open(Parameters("abs"));
    Operation(Number(5));
    Operation(Number(6));
    // Packets at one input are handled in order, so the echo of this text proves that the two
    // numbers before it have been dealt with.
    Operation("reverse");
    ASSERT_TRUE(scheme.WaitForPackets("echo", 1));
    EXPECT_FALSE(scheme.Find("op")->GetInLinkPoint(1u)->GetPacketReady());
    EXPECT_EQ(Through({1, 2}), (Values{2, 1}));
    EXPECT_EQ(scheme.Packets("echo"), Texts{"CStringPacket reverse"});
    EXPECT_EQ(scheme.Reports(), (Texts{kOperationNotText, kOperationNotText}));
}

TEST_F(VecScalOp, OperationTextsWithoutEchoWireAreReleased)
{
    Open(Parameters("abs"), false);
    // Fifteen texts are more than the ten packets a queue holds, so echoes kept for the unwired
    // output would block the input. The last index, 14, is even, which leaves "reverse" selected.
    for (int k = 0; k < 15; ++k)
        Operation(k % 2 ? "abs" : "reverse");
    ASSERT_TRUE(scheme.Settle());
    EXPECT_FALSE(scheme.Find("op")->GetInLinkPoint(1u)->GetPacketReady());
    EXPECT_EQ(Through({-1, 2}), (Values{2, -1}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, AnOperationArrivingWhileTheOutputIsBlockedTakesEffectAtOnce)
{
    Open(Parameters("reverse"));
    scheme.Sink("out").Hold();
    // Ten fill the queue, one waits in the node's slot, one at its input.
    for (int k = 0; k < 12; ++k)
        Send(Vector({-1, double(k)}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(InputWaits());
    // The operation input must be served although the node cannot send its result; otherwise the
    // echo below would not arrive while the sink is held.
    Operation("abs");
    ASSERT_TRUE(scheme.WaitForPackets("echo", 1));
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 12));
    const Texts out = scheme.Packets("out");
    // The eleventh packet was already reversed and waiting in the slot, so it keeps the old
    // operation: {-1, 10} leaves as 10, -1. The twelfth was still at the input and gets "abs":
    // {-1, 11} leaves as 1, 11.
    EXPECT_EQ(out[10], "CDoubleVector 10 -1");
    EXPECT_EQ(out[11], "CDoubleVector 1 11");
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, SleepHoldsTheNextInputUntilTheDelayEnds)
{
    Open(Parameters("sleep"));
    // A number passes on at once and then sets the delay, so it reaches the sink while the next
    // packet has to wait.
    Send(Number(1000));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    Send(Number(0));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    EXPECT_TRUE(InputWaits());
    // Any operation text ends a running delay.
    Operation("sleep");
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    // Zero, negative and non-number delays hold nothing.
    Send(Number(-5));
    Send(Number(std::nan("")));
    Send(Number(8));
    ASSERT_TRUE(scheme.WaitForPackets("out", 5));
    EXPECT_EQ(scheme.Packets("out"), (Texts{"CDoublePacket 1000", "CDoublePacket 0",
                                            "CDoublePacket -5", "CDoublePacket nan",
                                            "CDoublePacket 8"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// The end of a delay gives the node its step: the packets that wait leave without any further
// packet arriving.
TEST_F(VecScalOp, ADelayEndsWithoutAnotherPacket)
{
    Open(Parameters("sleep"));
    // Each number delays the one after it, and the final 3 must come out without another send or
    // operation text to wake the node.
    Send(Number(0.2));
    Send(Number(0.1));
    Send(Number(3));
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    EXPECT_EQ(scheme.Packets("out"),
              (Texts{"CDoublePacket 0.2", "CDoublePacket 0.1", "CDoublePacket 3"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, MissingInterpreterClassIsReportedAndTheNodeGoesOn)
{
    auto& registry = Platform::ClassRegistry::instance();
    // This must precede Open, because the expression in the settings asks for the class when the
    // node starts.
    registry.unregisterClass(Platform::CLSID_Interpreter);
    Open(Parameters("x*2"));
    // Registered again right after Open, since the registry is shared by the whole process and
    // later tests need the class. A failed assertion inside Open does not skip this line.
    Platform::RegisterInterpreterClass(registry);
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Reports(), Texts{kNotRegistered});
    Operation("abs");
    EXPECT_EQ(Through({-4}), Values{4});
    // Registered now: the next expression creates it.
    Operation("x*2");
    // The earlier failure must not be remembered: creation is tried again, and -4*2 gives -8.
    EXPECT_EQ(Through({-4}), Values{-8});
}

TEST_F(VecScalOp, RestartStartsFromTheSettings)
{
    Open(Parameters("abs"));
    EXPECT_EQ(Through({-1}), Values{1});
    Operation("x*3");
    EXPECT_EQ(Through({-1}), Values{-3});
    // Stopping discards the operation chosen by packet. After the restart -1 gives 1 from the
    // "abs" setting, not -3 from "x*3".
    scheme.Stop();
    scheme.Start();
    EXPECT_EQ(Through({-1}), Values{1});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(VecScalOp, UnwiredOutputDropsResults)
{
    // Built by hand because Open always wires the output.
    scheme.Node("values", "TTestSource").Node("op", "TNodeVecScalOp", Parameters("abs"))
        .Wire("values.out", "op.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // Thirty packets exceed the ten that fill a queue, so results held for a missing receiver
    // would leave the input waiting.
    for (int k = 0; k < 30; ++k)
        Send(Vector({-1, 2}));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_FALSE(InputWaits());
    EXPECT_EQ(scheme.Reports(), Texts{});
}

} // namespace
