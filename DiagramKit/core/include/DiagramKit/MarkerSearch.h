#pragma once
// The numbers behind a searching marker: what a search reads of its trace (CSearchView), the
// minimum, maximum, level, divergence and n-th extremum searches, the extremum walk with its
// hysteresis, the extrema lists and the choice of a drag's auto search, and the placement that
// turns a search result into the marker's new stimulus. Plain functions of one or two traces
// and the parameter record; the marker objects call them after every block of data.
// UI thread only (traces are read as they stand); no locks.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Markers.h"

namespace DiagramKit {

// The bound of the minimum and maximum scans (not the largest double).
inline constexpr double kSearchMaxDouble = 1.7e308;
// How far outside its trace's stimulus range a placed marker still counts as on range.
inline constexpr double kOnRangeTolerance = 1e-5;

// ---------------------------------------------------------------- CSearchView

// A read-only view of the points a search reads: the stimulus X(i) of the first trace (its own
// stimulus, as Value with the raw flag gives it), the signed value d(i) (the first trace's
// response, minus the second trace's with a difference measurement) and the compared value
// m(i) (|d(i)| with the second trace, else the first trace's response). A point the series
// holds as empty reads NaN. Count is the smaller point count of the two traces.
//
// A CTrace in linear or logarithmic coordinates is read straight from its series arrays, so a
// search makes a fixed number of virtual calls however many points it reads; any other trace is
// read through TraceInterface::Value. Both give the same numbers. The view holds pointers into
// the traces: it is valid until their points change.
class DIAGRAMKIT_API CSearchView {
public:
    CSearchView() = default;
    // The fast view where the trace allows it; second may be null.
    static CSearchView Of(TraceInterface* first, TraceInterface* second = nullptr);
    // Every point read through TraceInterface::Value.
    static CSearchView ThroughValue(TraceInterface* first, TraceInterface* second = nullptr);

    unsigned Count() const { return m_count; }
    bool HasSecond() const { return m_second.trace != nullptr; }
    TraceInterface* First() const { return m_first.trace; }
    // Whether the first (0) or second (1) trace is read from its arrays.
    bool ReadsArrays(int which) const
    {
        return (which == 0 ? m_first : m_second).series != nullptr;
    }

    // i must be below Count.
    double X(unsigned i) const { return m_first.Stimulus(i); }
    double D(unsigned i) const
    {
        return m_second.trace ? m_first.Response(i) - m_second.Response(i) : m_first.Response(i);
    }
    double M(unsigned i) const { return m_second.trace ? std::fabs(D(i)) : m_first.Response(i); }

    // The compared value interpolated at stimulus x (ResponseByX of the displayed points; the
    // absolute difference of both traces' with a second trace).
    double MAt(double x) const;
    // The first trace's stimulus range.
    double StimulusStart() const;
    double StimulusStop() const;

    // The two points around stimulus x and the weight of i1, as FindNeighbourPoints gives them
    // on the first trace, within Count: beyond the first or last point both indices are that
    // point; on a falling sweep i1 is the point of the lower stimulus. Points without a
    // stimulus are passed over, so a trace with gaps is searched without a report. Without any
    // stimulus (or for a NaN x) both indices are -1 and the weight NaN.
    void Neighbours(double x, int& i1, int& i2, double& w) const;

private:
    struct SSource {
        TraceInterface* trace = nullptr;
        const SeriesData* series = nullptr; // read directly when set
        double Stimulus(unsigned i) const
        {
            if (series)
                return series->Null[i] ? std::numeric_limits<double>::quiet_NaN() : series->X[i];
            return trace->Value(dvtStimulus, i, true);
        }
        double Response(unsigned i) const
        {
            if (series)
                return series->Null[i] ? std::numeric_limits<double>::quiet_NaN() : series->Y[i];
            return trace->Value(dvtResponse, i, false);
        }
    };
    static CSearchView Make(TraceInterface* first, TraceInterface* second, bool arrays);

    SSource m_first;
    SSource m_second;
    unsigned m_count = 0;
};

// ---------------------------------------------------------------- searches

// What a search found. x is NaN when it found nothing. first..n - 1 are the points the search
// considered (the whole view, or the points around the restricted range lo..hi); n never
// exceeds the view's count.
struct SSearchResult {
    double x = std::numeric_limits<double>::quiet_NaN();
    unsigned first = 0;
    unsigned n = 0;
    bool restricted = false; // a search mode without bFullRange: lo and hi apply
    double lo = std::numeric_limits<double>::quiet_NaN();
    double hi = std::numeric_limits<double>::quiet_NaN();
};

// The search of params.Mode over the view (build it with the second trace only for a
// difference measurement): the first crossing of dTargetLevel (mLevelPower), the first zero
// crossing of the difference and else its smallest magnitude (mMinPower with a second trace),
// the minimum or maximum (earlier points win ties; a range end only when strictly better), the
// n-th extremum in xAdaptive, then the divergence walk when dDivergence is set. mFrequency
// searches nothing (x NaN) and only fixes first and n. Values the view holds as NaN are passed
// over; non-finite range bounds, level, divergence or excursion give nothing.
DIAGRAMKIT_API SSearchResult MarkerSearch(const CSearchView& view, const SMarkParams& params);

// The next confirmed extremum after start over the view's d(i). kind: 0 any (set to 1 or 2 by
// what was found), 1 maximum, 2 minimum. An extremum is confirmed when a later value lies
// strictly more than excursion beyond it; one at start itself is never returned, and NaN
// values neither become nor confirm an extremum. True with found set; false when there is none
// (or the excursion is not finite).
DIAGRAMKIT_API bool FindNextExtremum(const CSearchView& view, unsigned& found, char& kind,
                                     double excursion, unsigned start);

// ---------------------------------------------------------------- auto search

// A listed extremum: its point, stimulus and response.
struct SExtremum {
    unsigned index = 0;
    double x = 0.0;
    double y = 0.0;
    bool operator==(const SExtremum&) const = default;
};

// The dips and peaks a drag shows, in point order.
struct SExtremaLists {
    std::vector<SExtremum> minima;
    std::vector<SExtremum> maxima;
};

// Every confirmed dip and peak of the trace (the trace alone, never a difference) with that
// excursion; none for a trace of 3 points or fewer.
DIAGRAMKIT_API SExtremaLists AutoSearchExtrema(TraceInterface* trace, double excursion);

// The choice at the end of a drag: the listed extremum nearest to current (minima first, the
// first one on a tie) becomes the target; params gets the search range (xSingle: the band
// between the neighbouring extremes of the other kind, the trace ends start and stop where
// there is none, bFullRange false; else the whole trace), the mode of the target's kind and, in
// xAdaptive, its place (or nExtremum lowered to what is listed; this also without a target,
// for a marker stepped past the last extremum that lost its stimulus). False, params
// untouched, when ExtremeMode is xOff or there is nothing to choose.
DIAGRAMKIT_API bool AutoSearchChoose(const SExtremaLists& lists, double current, double start,
                                     double stop, SMarkParams& params);

// ---------------------------------------------------------------- placement

// The outcome of one placement of a marker on its trace.
struct SMarkerPlacement {
    bool placed = false; // the traces had points and the marker was placed
    // The new current stimulus (NaN: no position); a number is also the new dPosition.
    double current = std::numeric_limits<double>::quiet_NaN();
    bool onRange = false;      // within the first trace's range, 1e-5 tolerance at both ends
    bool resetCounter = false; // a searching marker moved or lost its target
    bool frameOnly = false;    // a free marker that stays put repaints its frame only
    int syncIndex = -1;        // the point index to report as synchronisation point; -1 none
    bool endSearch = false;    // a one-shot search ends: mFrequency, no difference measurement
};

// Places a marker whose parameters are params and whose current stimulus is current on its
// traces: first is the linked trace, second the trace of nDeltaTrace (null for none; it takes
// part in the search only with bDeltaMeasure). The target is dPosition in mFrequency, else
// the search's result; in discrete mode it snaps to the nearer measured point (half-way: the
// point of the higher stimulus), a level only when met at a point, and a restricted search
// keeps to its range. syncPoint: the marker is the synchronisation point, so its point index
// is reported while nSyncPoint is -1. Without points on either trace nothing is placed.
// The point index at stimulus x of the trace: the point x is at (the first of two with one
// stimulus), -1 between points or without points.
DIAGRAMKIT_API int PointIndexAt(TraceInterface* trace, double x);

// A marker's last search with what it was made of: the searched parameters and the state of
// the traces' points (series, revision, count, stimulus range). A placement whose search would
// read the same takes the kept result instead of searching again; a marker is placed after
// every block of every trace it shows, most of them blocks of other traces. Only traces read
// from their arrays (CTrace in linear or logarithmic coordinates) are kept.
struct SSearchMemo {
    struct SPoints {
        const void* series = nullptr;
        std::uint64_t revision = 0;
        unsigned count = 0;
        double start = 0.0;
        double stop = 0.0;
        bool zeroRange = false;
        bool operator==(const SPoints&) const = default;
    };
    bool valid = false;
    SMarkParams params;
    SPoints first;
    SPoints second; // series null without a difference measurement
    SSearchResult found;
};

// memo: null searches every time.
DIAGRAMKIT_API SMarkerPlacement PlaceMarker(const SMarkParams& params, double current,
                                            bool syncPoint, TraceInterface* first,
                                            TraceInterface* second, SSearchMemo* memo = nullptr);

} // namespace DiagramKit
