// Virtual channels: Z and Y parameters from an S channel, its reference impedances and its
// changes.
#include <gtest/gtest.h>

#include <complex>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/VirtualMeasurement.h"
#include "DiagramKitTestSupport/TraceStub.h"
#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/AssertCapture.h"

namespace DiagramKitTest {
namespace {

using Complex = std::complex<double>;

// The map holds plain pointers and owns no channel. An unknown name gives null, which is how
// MissingSourceAndMissingImaginaryPartsAreReported gets a virtual channel without a source: it
// erases "S21" before building one.
class Lookup : public IMeasurementLookup {
public:
    CMeasurement* GetMeasurement(const char* name) override
    {
        auto it = channels.find(name);
        return it == channels.end() ? nullptr : it->second;
    }
    std::map<std::string, CMeasurement*> channels;
};

// Takes the converted values a virtual channel hands on.
class Receiver : public CMeasurementSubscriber {
public:
    // Blocks are appended one after another, so `values` counts the points of all calls so far. A
    // null z is recorded as an imaginary part of 0, so a NaN imaginary part seen by a test must
    // have come from a z array the sender supplied.
    void CallbackData(CMeasurement*, int, int count, double*, double* y, double* z) override
    {
        for (int i = 0; i < count; ++i)
            values.emplace_back(y[i], z ? z[i] : 0.0);
    }
    std::vector<Complex> values;
};

class VirtualMeasurementTest : public ::testing::Test {
protected:
    // Declared before the channels and so destroyed after them: assertions raised while the
    // channels go away are still captured.
    AssertCapture asserts;
    CMeasurement s11, s21, s12, s22;
    Lookup lookup;

    void SetUp() override
    {
        lookup.channels = {{"S11", &s11}, {"S21", &s21}, {"S12", &s12}, {"S22", &s22}};
    }

    // Feeds one S value at 1 GHz through a new virtual channel and returns the result. `name + 1`
    // drops the leading letter, so "Z21" reads "S21"; that channel must be in the lookup, as
    // `source` is used unchecked. The virtual channel and receiver die on return, so repeated
    // calls on one source each see a single value.
    Complex Convert(const char* name, Complex s)
    {
        CVirtualMeasurement v(name, &lookup);
        Receiver r;
        r.AddMeasurement(&v);
        CMeasurement* source = lookup.GetMeasurement(("S" + std::string(name + 1)).c_str());
        double x = 1e9, y = s.real(), z = s.imag();
        source->AddData(0, 1, &x, &y, &z, false);
        // The conversion has to arrive during AddData itself. The size check matters most where
        // NaN is the expected result, because the fallback below is NaN too and would otherwise
        // pass for a null point.
        EXPECT_EQ(r.values.size(), 1u);
        return r.values.empty() ? Complex(NAN, NAN) : r.values[0];
    }
};

TEST_F(VirtualMeasurementTest, ConvertsTheTableOfCases)
{
    struct Case {
        const char* name;
        Complex s;
        Complex expected;
    };
    // With 50 ohm at both ports the reflection cases fit Z = 50 (1 + S) / (1 - S), and Y is its
    // inverse: S = 0 gives 50 and 0.02. At the poles, S = 1 for Z11 and S = -1 for Y11, 1e6 is
    // expected instead of infinity. The transfer cases fit Z = 100 (1 - S) / S: S = 0.5 gives 100,
    // and Y21 gives 0.01.
    const Case cases[] = {
        {"Z11", {0, 0}, {50, 0}},    {"Z11", {-1, 0}, {0, 0}},  {"Z11", {1, 0}, {1e6, 0}},
        {"Z21", {1, 0}, {0, 0}},     {"Z21", {0.5, 0}, {100, 0}}, {"Y11", {0, 0}, {0.02, 0}},
        {"Y11", {-1, 0}, {1e6, 0}},  {"Y21", {0.5, 0}, {0.01, 0}}, {"Z12", {0.5, 0}, {100, 0}},
        {"Y22", {0, 0}, {0.02, 0}},
    };
    for (const Case& c : cases) {
        const Complex r = Convert(c.name, c.s);
        EXPECT_NEAR(r.real(), c.expected.real(), 1e-9) << c.name << " s=" << c.s;
        EXPECT_NEAR(r.imag(), c.expected.imag(), 1e-9) << c.name << " s=" << c.s;
    }
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST_F(VirtualMeasurementTest, Z22UsesThePort2ImpedanceAndBadTextsTheDefaults)
{
    // At S = 0 the result is the reference impedance itself, so Z22 must return 25 + 5i. Port 1
    // gets a different value to show up a mix-up of the ports.
    s22.SetParameter("reference_impedance_re_port1", "75");
    s22.SetParameter("reference_impedance_re_port2", "25");
    s22.SetParameter("reference_impedance_im_port2", "5");
    EXPECT_NEAR(std::abs(Convert("Z22", {0, 0}) - Complex(25, 5)), 0.0, 1e-12);
    // A text that is no number falls back to 50 ohm, while the decimal comma in "60,5" below is
    // accepted as 60.5. Convert builds its virtual channel after the parameter is set, so this
    // does not test changes made later.
    s11.SetParameter("reference_impedance_re_port1", "abc");
    EXPECT_NEAR(std::abs(Convert("Z11", {0, 0}) - Complex(50, 0)), 0.0, 1e-12);
    s11.SetParameter("reference_impedance_re_port1", "60,5");
    EXPECT_NEAR(std::abs(Convert("Z11", {0, 0}) - Complex(60.5, 0)), 0.0, 1e-12);
}

TEST_F(VirtualMeasurementTest, FollowsItsSourceAndSetsItsQuantity)
{
    s21.SetResponseQuantity("Cmplx");
    CVirtualMeasurement z("Z21", &lookup);
    // S12 is given no response quantity here, yet "Cmplx_Y" is expected: the suffix follows the
    // first letter of the virtual channel's name.
    CVirtualMeasurement y("Y12", &lookup);
    EXPECT_EQ(z.GetResponseQuantity(), "Cmplx_Z");
    EXPECT_EQ(y.GetResponseQuantity(), "Cmplx_Y");
    ASSERT_EQ(z.GetMeasurementCount(), 1u);
    EXPECT_EQ(z.GetMeasurement(0u), &s21);
    s21.SetPointsCount(201);
    EXPECT_EQ(z.GetPointsCount(), 201);
    s21.SetInfo("port 1");
    EXPECT_EQ(z.GetInfo(), "port 1");
    // The range is given in the source's GHz, but the virtual channel reports base units: 1..2 GHz
    // becomes 1e9..2e9 Hz.
    s21.SetStimulusQuantity("GHz");
    s21.SetStimulusRange(1, 2, true);
    EXPECT_EQ(z.GetStimulusQuantity(), "Hz");
    EXPECT_DOUBLE_EQ(z.GetStimulusStart(), 1e9);
    EXPECT_DOUBLE_EQ(z.GetStimulusStop(), 2e9);
    s21.SetName("other");
    EXPECT_EQ(z.GetName(), ""); // the name is not passed on
}

TEST_F(VirtualMeasurementTest, ActiveWhileOneOfItsFollowersIs)
{
    Journal journal;
    CVirtualMeasurement z("Z11", &lookup);
    RecordingSubscriber trace("T", &journal);
    trace.AddMeasurement(&z);
    EXPECT_FALSE(s11.GetActive());
    // Only fields are set and nobody is notified, so S11 must ask when queried: S11 asks the
    // virtual channel, which asks its trace. The flags are passed separately, hence GetUsing stays
    // false.
    trace.active = true;
    trace.visible = true;
    EXPECT_TRUE(s11.GetActive());
    EXPECT_TRUE(s11.GetVisible());
    EXPECT_FALSE(s11.GetUsing());
    // A channel that is not the source gets false even while the trace is active.
    CMeasurement other;
    EXPECT_FALSE(z.IsMeasurementActive(&other));
}

TEST_F(VirtualMeasurementTest, MissingSourceAndMissingImaginaryPartsAreReported)
{
    lookup.channels.erase("S21");
    {
        CVirtualMeasurement z("Z21", &lookup);
        EXPECT_EQ(z.GetMeasurementCount(), 0u);
    }
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"pMeasurement"});
    EXPECT_EQ(asserts.Files(), std::vector<std::string>{"VirtualMeasurement"});

    // Without imaginary parts: one log line per block, no box, and the block's points null.
    std::vector<std::string> log;
    // The lambda captures nothing so that it can serve as a plain callback; the list travels in
    // `context`. The same pair is needed to unsubscribe, which must happen before the local `log`
    // goes away.
    const auto record = [](const char* text, void* context, std::int16_t) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
        return 0;
    };
    PLCore::LogEventSubscribe(record, &log);
    CVirtualMeasurement z("Z11", &lookup);
    Receiver r;
    r.AddMeasurement(&z);
    double x[] = {1, 2, 3}, y[] = {0, 0, 0};
    s11.AddData(0, 3, x, y, nullptr, false);
    // The second block starts at index 3 with two points, so its log line must name points 3..4,
    // counted within the trace and not within the block.
    s11.AddData(3, 2, x, y, nullptr, false);
    PLCore::LogEventUnsubscribe(record, &log);
    ASSERT_EQ(r.values.size(), 5u);
    for (const Complex& v : r.values)
        EXPECT_TRUE(std::isnan(v.real()) && std::isnan(v.imag())) << v;
    // Still the one entry from the missing source: blocks without imaginary parts add no
    // assertion.
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"pMeasurement"});
    const std::vector<std::string> expected = {
        "Канал Z11: блок без мнимых частей (z != NULL, CVirtualMeasurement::CallbackData), "
        "точки 0..2 пусты",
        "Канал Z11: блок без мнимых частей (z != NULL, CVirtualMeasurement::CallbackData), "
        "точки 3..4 пусты"};
    EXPECT_EQ(log, expected);
}

// Z21 at S21 = 0 and Y21 where its denominator vanishes divide by zero: null points, no box.
TEST_F(VirtualMeasurementTest, TransferValuesThatDivideByZeroAreNullPoints)
{
    struct Case {
        const char* name;
        Complex s;
    };
    // At S = 0 the Z transfer formula divides by S. At S = 1 with equal 50 ohm references the Y21
    // denominator is 100 - 1 * 100 = 0. Unlike the reflection poles, which give 1e6, these give
    // NaN.
    for (const Case& c : {Case{"Z21", {0, 0}}, Case{"Z12", {0, 0}}, Case{"Y21", {1, 0}},
                          Case{"Y12", {1, 0}}}) {
        const Complex r = Convert(c.name, c.s);
        EXPECT_TRUE(std::isnan(r.real()) && std::isnan(r.imag())) << c.name << " gave " << r;
    }
    // Unequal references move the Y21 pole: 2 sqrt(50 * 200) / 250 = 0.8.
    s21.SetParameter("reference_impedance_re_port2", "200");
    const Complex pole = Convert("Y21", {0.8, 0});
    EXPECT_TRUE(std::isnan(pole.real())) << pole;
    // Away from the pole the value is finite again: 2 sqrt(50 * 200) = 200, less 0.5 * (50 + 200)
    // = 125, leaves 75, so the result is 0.5 / 75.
    const Complex near = Convert("Y21", {0.5, 0});
    EXPECT_NEAR(near.real(), 0.5 / (200 - 125), 1e-12);
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST_F(VirtualMeasurementTest, SourceDeathDetachesAndOwnDeathUnsubscribes)
{
    auto source = std::make_unique<CMeasurement>();
    // Replaces the fixture's S11 with a channel that can be destroyed while its virtual channel
    // lives. After `source.reset()` the map entry dangles, so "S11" must not be looked up again in
    // this test.
    lookup.channels["S11"] = source.get();
    CVirtualMeasurement z("Z11", &lookup);
    source.reset();
    EXPECT_EQ(z.GetMeasurementCount(), 0u);

    {
        CVirtualMeasurement y("Y21", &lookup);
    }
    double x = 1, re = 0.5, im = 0;
    s21.AddData(0, 1, &x, &re, &im, false); // no dangling subscriber left behind
}

} // namespace
} // namespace DiagramKitTest
