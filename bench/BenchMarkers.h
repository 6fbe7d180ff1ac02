#pragma once
// The ten activated markers of the display benchmarks: a maximum, a minimum, a level, the third
// maximum (adaptive), a restricted maximum (the middle fifth of the range), a difference minimum
// and four free markers, statistics on for the maximum and the first free marker; and two
// relation markers between them.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DiagramKit/Marker.h"
#include "DiagramKit/RelationMarker.h"

namespace bench {

// traces: the diagram's trace indexes the markers use (trace[0] .. trace[3]; one may repeat);
// lo .. hi: the traces' stimulus range; level: the level marker's target.
inline void PlaceBenchMarkers(DiagramKit::CMarkersManager& markers, const int (&trace)[4],
                              double lo, double hi, double level)
{
    using namespace DiagramKit;
    const auto linked = [&](unsigned index, int t, EMarkMode mode, double stimulus) -> CMarker& {
        CMarker& m = *markers.Marker(index);
        m.LinkToTrace(t);
        m.SetActive(true);
        SMarkParams p = m.GetParams();
        p.Mode = mode;
        p.dPosition = stimulus;
        m.SetParams(&p);
        return m;
    };
    const double mid = 0.5 * (lo + hi);
    SMarkParams p;
    CMarker& maximum = linked(0, trace[0], mMaxPower, mid);
    p = maximum.GetParams();
    p.bShowStatInfo = true;
    maximum.SetParams(&p);
    linked(1, trace[1], mMinPower, mid);
    CMarker& levelled = linked(2, trace[0], mLevelPower, mid);
    p = levelled.GetParams();
    p.dTargetLevel = level;
    levelled.SetParams(&p);
    CMarker& third = linked(3, trace[2], mMaxPower, mid);
    p = third.GetParams();
    p.ExtremeMode = xAdaptive;
    p.nExtremum = 3;
    p.dExcursion = 0.3;
    third.SetParams(&p);
    CMarker& restricted = linked(4, trace[3], mMaxPower, mid);
    restricted.SetSeekRange(false, lo + 0.4 * (hi - lo), lo + 0.6 * (hi - lo));
    CMarker& difference = linked(5, trace[1], mMinPower, mid);
    p = difference.GetParams();
    p.nDeltaTrace = trace[3];
    p.bDeltaMeasure = true;
    p.uLineMask |= 1ull << kDifferenceLine;
    difference.SetParams(&p);
    for (unsigned i = 0; i < 4; ++i) {
        CMarker& free = linked(6 + i, trace[i], mFrequency, lo + (hi - lo) * (0.1 + 0.2 * i));
        if (i == 0) {
            p = free.GetParams();
            p.bShowStatInfo = true;
            free.SetParams(&p);
        }
    }
}

// Two relation markers over the markers PlaceBenchMarkers placed: the band between the maximum
// and the minimum in megahertz (the default expression) and the difference of two traces'
// values, traceA's at the maximum and traceB's at the first free marker, in dB.
inline void PlaceBenchRelations(DiagramKit::CMarkersManager& markers, const std::string& traceA,
                                const std::string& traceB)
{
    using namespace DiagramKit;
    const auto join = [&](unsigned place, int a, int b, SConnParams p) {
        CRelationMarker& relation = *markers.Relation(place);
        CMarker& first = *markers.Marker(static_cast<unsigned>(a));
        CMarker& second = *markers.Marker(static_cast<unsigned>(b));
        relation.Connect(&first, &second);
        first.Connect(&relation, static_cast<int>(place));
        second.Connect(&relation, static_cast<int>(place));
        p.nMarkerA = a;
        p.nMarkerB = b;
        p.bActive = true;
        if (relation.SetParams(&p) != 0) {
            std::fprintf(stderr, "bench: the relation \"%s\" was refused\n",
                         p.szExpression.c_str());
            std::exit(2);
        }
        relation.StatReset();
    };
    join(0, 0, 1, SConnParams{});
    SConnParams values;
    values.szExpression = "а." + traceA + "-б." + traceB;
    values.szPrint = "%зн дБ";
    values.szDescription = "Разность, дБ";
    values.dFramePos = 30;
    join(1, 0, 6, values);
}

} // namespace bench
