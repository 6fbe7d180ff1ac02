// The end-of-sweep filter on real traces whose filters came from bin/diagram_plugins: one event
// per sweep whatever the pieces, none for a replay or an empty block, the hook cleared and the
// owner told of the filter's end.
#include <gtest/gtest.h>

#include <vector>

#include "FilterFixture.h"
#include "FltSParams.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

Sweep Ramp(int points, double base)
{
    Sweep s;
    for (int i = 0; i < points; ++i) {
        s.x.push_back(1e7 + 1e6 * i);
        s.y.push_back(base + 0.01 * i);
    }
    return s;
}

// Counts the events and remembers the senders.
struct Owner {
    int ends = 0;
    int destroyed = 0;
    std::vector<CFilterSParams*> senders;
    static void OnEnd(void* owner, CFilterSParams* sender)
    {
        auto* o = static_cast<Owner*>(owner);
        ++o->ends;
        o->senders.push_back(sender);
    }
    static void OnDestroyed(void* owner, CFilterSParams*)
    {
        ++static_cast<Owner*>(owner)->destroyed;
    }
};

class FltSParamsTest : public ::testing::Test {
protected:
    CFilterSParams& Hooked(CTraceData& trace)
    {
        auto* filter = FilterFixture::FilterOf<CFilterSParams>(trace, "SPARAMS");
        EXPECT_NE(filter, nullptr);
        filter->SetEndSweepEvent(&Owner::OnEnd, &owner, &Owner::OnDestroyed);
        return *filter;
    }
    FilterFixture f{"SMOOTHING|SPARAMS"};
    Owner owner;
};

struct PieceCase {
    int piece; // 0: the whole sweep at once
    int points;
};

class FltSParamsPieces : public FltSParamsTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(FltSParamsPieces, OneEventPerSweep)
{
    const PieceCase c = GetParam();
    f.SetResponse("dB", c.points);
    CTraceData& trace = f.AddDataTrace();
    CFilterSParams& filter = Hooked(trace);
    for (int sweep = 1; sweep <= 3; ++sweep) {
        f.Feed(Ramp(c.points, sweep), c.piece);
        EXPECT_EQ(owner.ends, sweep) << "piece " << c.piece;
        // Raised after the block reached the chart: the whole sweep is shown.
        ASSERT_EQ(trace.Count(), static_cast<unsigned>(c.points));
        EXPECT_DOUBLE_EQ(trace.Value(dvtResponse, c.points - 1, true),
                         sweep + 0.01 * (c.points - 1));
    }
    for (CFilterSParams* sender : owner.senders)
        EXPECT_EQ(sender, &filter);
}

INSTANTIATE_TEST_SUITE_P(Pieces, FltSParamsPieces,
                         ::testing::Values(PieceCase{1, 201}, PieceCase{50, 201},
                                           PieceCase{0, 201}, PieceCase{1000, 10001}));

TEST_F(FltSParamsTest, ReplayAndEmptyBlockRaiseNothing)
{
    f.SetResponse("dB", 101);
    CTraceData& trace = f.AddDataTrace();
    Hooked(trace);
    f.Feed(Ramp(101, 1.0), 25);
    ASSERT_EQ(owner.ends, 1);

    // Smoothing switched on mid-run replays the stored sweep through the filters.
    CFilter* smoothing = trace.GetFilter("SMOOTHING");
    ASSERT_NE(smoothing, nullptr);
    smoothing->SetEnabled(true, false);
    smoothing->UpdateFilter();
    trace.FilterParametersUpdated(true);
    EXPECT_EQ(owner.ends, 1) << "a replay was taken for a sweep";
    EXPECT_FALSE(trace.IsReplaying());

    // A block of count 0 at the sweep's end.
    std::vector<double> none(1, 0.0);
    f.channel.AddData(101, 0, none.data(), none.data(), nullptr, false);
    EXPECT_EQ(owner.ends, 1);

    // New data still count.
    f.Feed(Ramp(101, 2.0), 25);
    EXPECT_EQ(owner.ends, 2);
}

TEST_F(FltSParamsTest, ClearedHookRaisesNothing)
{
    f.SetResponse("dB", 11);
    CTraceData& trace = f.AddDataTrace();
    CFilterSParams& filter = Hooked(trace);
    EXPECT_TRUE(filter.IsHooked());
    EXPECT_EQ(filter.HookOwner(), &owner);
    filter.ClearEndSweepEvent();
    EXPECT_FALSE(filter.IsHooked());
    f.Feed(Ramp(11, 1.0));
    EXPECT_EQ(owner.ends, 0);
    // An owner without handlers, or handlers without an owner, is no hook.
    filter.SetEndSweepEvent(nullptr, &owner);
    EXPECT_EQ(filter.HookOwner(), nullptr);
    filter.SetEndSweepEvent(&Owner::OnEnd, nullptr, &Owner::OnDestroyed);
    EXPECT_EQ(filter.HookOwner(), nullptr);
    f.Feed(Ramp(11, 1.0));
    EXPECT_EQ(owner.ends, 0);
    // Watching only: no sweep ends, but the end of the filter.
    filter.SetEndSweepEvent(nullptr, &owner, &Owner::OnDestroyed);
    EXPECT_FALSE(filter.IsHooked());
    f.Feed(Ramp(11, 1.0));
    EXPECT_EQ(owner.ends, 0);
    f.RemoveTrace(&trace);
    EXPECT_EQ(owner.destroyed, 1);
}

TEST_F(FltSParamsTest, OwnerToldWhenTheTraceGoesNotAfterClearing)
{
    f.SetResponse("dB", 11);
    CTraceData& first = f.AddDataTrace();
    CTraceData& second = f.AddDataTrace();
    Hooked(first);
    Hooked(second).ClearEndSweepEvent();
    f.RemoveTrace(&second);
    EXPECT_EQ(owner.destroyed, 0);
    f.RemoveTrace(&first);
    EXPECT_EQ(owner.destroyed, 1);
}

} // namespace
