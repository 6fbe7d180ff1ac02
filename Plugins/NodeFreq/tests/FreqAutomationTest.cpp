// The bar's automation object reached as clients reach it: through the scheme object's Plugin
// property. Values by index, the span edit within the device's limits, index checks, and the
// object cut off from its node when the scheme stops.
#include <gtest/gtest.h>

#include "Controller/RootSchemeManager.h"
#include "FreqAutomation.h"
#include "FreqTestSupport.h"

namespace {

using namespace freqtest;
using namespace FlowCore;

// The node `name` through the scheme object's Plugin property (DISPID 2).
FreqObject Plugin(NodeScheme& scheme, const std::string& name)
{
    Ptr<IDispatch> schemeObject = Ptr<IDispatch>::adopt(scheme.Scheme().GetAutomationInterface());
    std::vector<Variant> args{Variant(name)};
    Variant result;
    EXPECT_EQ(schemeObject->Invoke(2, Guid(), InvokeKind::Get | InvokeKind::Method, args, &result,
                                   nullptr),
              S_OK);
    return FreqObject(result.objectValue());
}

std::unique_ptr<NodeScheme> FreqScheme()
{
    auto scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeFreq"});
    scheme->Node("freq", "TNodeFreq", R"(<parameters control="false"/>)")
        .Node("ans", "TTestSource")
        .Node("cmd", "TTestSink")
        .Wire("ans.out", "freq.command")
        .Wire("freq.command", "cmd.in", 100);
    return scheme;
}

TEST(FreqAutomation, SpanStaysWithinTheDeviceLimits)
{
    auto scheme = FreqScheme();
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    // The device's range 1e7 .. 1e11 (reserved word 100).
    scheme->Source("ans").Send(Answer(P_FREQUENCY, {1e7, 2, 1e11 - 1e7}, 6, 0, -1, 0, 100));
    ASSERT_TRUE(scheme->PumpUntil([&] { return scheme->Source("ans").Sent() == 1; }));
    ASSERT_TRUE(scheme->Settle());
    FreqObject bar = Plugin(*scheme, "freq");
    double lo = 0, hi = 0;
    bar.Limits(lo, hi);
    EXPECT_EQ(lo, 1e7);
    EXPECT_EQ(hi, 1e11);

    ASSERT_EQ(bar.Put(2, 5e7), S_OK);
    ASSERT_EQ(bar.Put(3, 1e8), S_OK);
    EXPECT_EQ(bar.Value(0), 1e7);
    EXPECT_EQ(bar.Value(1), 1.1e8);
    EXPECT_EQ(bar.Value(2), 6e7);
    EXPECT_EQ(bar.Value(3), 1e8);
    scheme->Stop();
}

TEST(FreqAutomation, IndexOutsideTheTable)
{
    auto scheme = FreqScheme();
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    FreqObject bar = Plugin(*scheme, "freq");
    // The typed interface, as an in-process client sees it.
    Ptr<NodeFreq::IFreq_COM> typed;
    ASSERT_EQ(Query(bar.Dispatch(), typed), S_OK);
    const int count = 6;   // a frequency bar without a window
    for (int index : {-1, count}) {
        double value = 7;
        EXPECT_EQ(typed->get_Value(index, &value), E_INVALIDARG) << index;
        EXPECT_EQ(value, 0.0) << index;
        EXPECT_EQ(bar.Put(index, 1), E_INVALIDARG) << index;
    }
    double value = 7;
    EXPECT_EQ(typed->get_Value(count - 1, &value), S_OK);
    scheme->Stop();
}

TEST(FreqAutomation, ValidateWithoutAnAnswerGivesUp)
{
    auto scheme = FreqScheme();
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    scheme->Source("ans").Send(Notice());
    ASSERT_TRUE(scheme->PumpUntil([&] { return scheme->Sink("cmd").Count() == 1; }));
    FreqObject bar = Plugin(*scheme, "freq");
    ASSERT_EQ(bar.Put(1, 3e9), S_OK);
    // The command goes out; nobody answers it (this waits out the check's ten seconds).
    std::int32_t code = 0;
    ASSERT_EQ(bar.Validate(code), S_OK);
    EXPECT_EQ(code, 1460);
    EXPECT_EQ(Commands(*scheme).back(), "OB_SET P_FREQUENCY 0 501 6000000 3000000000");
    scheme->Stop();
}

TEST(FreqAutomation, ObjectLetGoWhenTheSchemeStops)
{
    auto scheme = FreqScheme();
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    FreqObject bar = Plugin(*scheme, "freq");
    EXPECT_EQ(bar.Value(4), 501);
    scheme->Stop();
    double value = 0;
    EXPECT_EQ(bar.Get(0, value), E_POINTER);
    EXPECT_EQ(bar.Put(0, 1), E_POINTER);
    std::int32_t code = 0;
    EXPECT_EQ(bar.Validate(code), E_POINTER);
    EXPECT_EQ(bar.Limit(3, value), E_POINTER);
}

} // namespace
