/*
 * Checks two marker parameter records member by member with non-fatal expectations, so one call
 * reports every field that differs instead of stopping at the first. Floating-point members go
 * through Same by way of EXPECT_PRED2, which prints both values when it fails. A member added to
 * the record later is compared only once it gets its own line here.
 */
#pragma once
// Marker parameter records compared field by field in the suites.

#include <gtest/gtest.h>

#include <cmath>

#include "DiagramKit/Markers.h"

namespace DiagramKitTest {

// Equal, or both NaN.
inline bool Same(double a, double b)
{
    // NaN never equals itself, so == alone would fail two records that both hold NaN. There is no
    // tolerance: 0.1 + 0.2 does not match 0.3.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Every stored field of two records; the synchronisation point is no setting and not stored.
inline void ExpectSameRecord(const DiagramKit::SMarkParams& a, const DiagramKit::SMarkParams& b)
{
    EXPECT_EQ(a.nTrace, b.nTrace);
    EXPECT_EQ(a.nDeltaTrace, b.nDeltaTrace);
    EXPECT_PRED2(Same, a.dTargetLevel, b.dTargetLevel);
    EXPECT_PRED2(Same, a.dDivergence, b.dDivergence);
    EXPECT_PRED2(Same, a.dPosition, b.dPosition);
    EXPECT_EQ(a.bFullRange, b.bFullRange);
    EXPECT_PRED2(Same, a.dRangeStart, b.dRangeStart);
    EXPECT_PRED2(Same, a.dRangeStop, b.dRangeStop);
    EXPECT_EQ(a.bEnabled, b.bEnabled);
    EXPECT_EQ(a.bDeltaMeasure, b.bDeltaMeasure);
    EXPECT_EQ(a.bShowStatInfo, b.bShowStatInfo);
    EXPECT_PRED2(Same, a.dFramePos, b.dFramePos);
    EXPECT_EQ(a.bDivergenceRight, b.bDivergenceRight);
    EXPECT_EQ(a.Mode, b.Mode);
    EXPECT_EQ(a.nStimulusFraction, b.nStimulusFraction);
    EXPECT_EQ(a.nValueFraction, b.nValueFraction);
    EXPECT_EQ(a.uLineMask, b.uLineMask);
    EXPECT_EQ(a.bParked, b.bParked);
    EXPECT_EQ(a.bTracking, b.bTracking);
    EXPECT_EQ(a.bDiscrete, b.bDiscrete);
    EXPECT_EQ(a.ExtremeMode, b.ExtremeMode);
    EXPECT_PRED2(Same, a.dExcursion, b.dExcursion);
    EXPECT_EQ(a.nCounterState, b.nCounterState);
    EXPECT_PRED2(Same, a.dCounterAccuracy, b.dCounterAccuracy);
    EXPECT_PRED2(Same, a.dStep, b.dStep);
    EXPECT_PRED2(Same, a.dMinStep, b.dMinStep);
    EXPECT_PRED2(Same, a.dMaxStep, b.dMaxStep);
    EXPECT_EQ(a.nExtremum, b.nExtremum);
}

} // namespace DiagramKitTest
