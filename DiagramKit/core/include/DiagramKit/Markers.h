#pragma once
// The markers of a diagram as the diagrams, traces, the control and the automation objects call
// them. Each diagram has one markers manager, made by the factory set here (CMarkersManager
// unless a suite sets the recording stand-in), and deletes it with itself. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/XmlDom.h"

namespace Platform {
class IDispatch;
}

namespace DiagramKit {

class CMeasurement;
class DiagramInterface;
class IMenuBuilder;
class TraceInterface;

// The search mode of a marker.
enum EMarkMode : std::int8_t {
    mFrequency = 0, // free position, no search
    mMinPower = 1,
    mMaxPower = 2,
    mLevelPower = 3,
};

// How a drag snaps to extrema and how the n-th extremum is followed.
enum EExtremeMode : std::int8_t {
    xOff = 0,
    xSingle = 1,   // the dropped-on extremum, searched in the band between its neighbours
    xAdaptive = 2, // the n-th extremum of the whole trace
};

// A marker's parameter record, copied whole. The defaults are those of GetDefaultParams but
// for the three steps, which the default record holds as NaN.
struct SMarkParams {
    std::int32_t nTrace = -1;      // linked trace's index in the trace list; -1 none
    std::int32_t nDeltaTrace = -1; // second trace of the difference measurement; -1 none
    double dTargetLevel = 0.0;     // target of the level search
    double dDivergence = 0.0;      // offset below a maximum (above a minimum); 0: off
    double dPosition = 0.0;        // stimulus position
    bool bFullRange = true;        // search the whole trace, else dRangeStart..dRangeStop only
    double dRangeStart = 0.0;
    double dRangeStop = 40000.0;
    bool bEnabled = false;         // the marker is activated
    bool bDeltaMeasure = false;    // difference against nDeltaTrace
    bool bShowStatInfo = false;    // statistics of the label values
    double dFramePos = 50.0;       // label frame's top in percent of the free chart height
    bool bDivergenceRight = false; // the divergence walk goes to higher point indices
    EMarkMode Mode = mFrequency;
    std::int32_t nStimulusFraction = 6; // digits after the point of line 0
    std::int32_t nValueFraction = 3;    // digits after the point of the value lines
    std::uint64_t uLineMask = 1;        // bit n: label line n shown
    bool bParked = true;                // knob left of the chart, not placed
    bool bTracking = true;  // the search is repeated on every update
    bool bDiscrete = false; // the position snaps to measured points
    EExtremeMode ExtremeMode = xOff;
    double dExcursion = 5.0;     // hysteresis of the extremum walk
    std::int8_t nCounterState = 0; // frequency counter: 0 off, 1 automatic, 2 suspended
    double dCounterAccuracy = 1000.0; // Hz
    double dStep = 0.0;          // step of the in-place stimulus edit
    double dMinStep = 0.0;       // step of the range-start edit
    double dMaxStep = 0.0;       // step of the range-stop edit
    std::int32_t nExtremum = 0;  // 1-based extremum followed in xAdaptive; 0: the nearest
    std::int32_t nSyncPoint = -1; // point index of the synchronisation point; -1 none
};

// The label lines of a marker: 0 stimulus, 1 counter, 2..31 traces 0..29, 32 difference.
inline constexpr int kMarkerLines = 33;
inline constexpr int kStimulusLine = 0;
inline constexpr int kCounterLine = 1;
inline constexpr int kFirstTraceLine = 2;
inline constexpr int kDifferenceLine = 32;

// Bit n of a line mask; a bit outside 0..63 is never set or tested (the line counts as off).
inline bool LineBit(std::uint64_t mask, int bit)
{
    return bit >= 0 && bit < 64 && ((mask >> bit) & 1u);
}
inline void SetLineBit(std::uint64_t& mask, int bit, bool on)
{
    if (bit < 0 || bit >= 64)
        return;
    if (on)
        mask |= std::uint64_t{1} << bit;
    else
        mask &= ~(std::uint64_t{1} << bit);
}

// One marker. Not deleted through this interface.
class DIAGRAMKIT_API IMarker {
public:
    // A new reference the caller owns.
    virtual Platform::IDispatch* GetAutomationInterface() = 0;
    virtual std::string GetCaption() = 0;
    // The stimulus position.
    virtual double GetFreq() = 0;
    virtual std::string GetFreqString() = 0;
    // (marker left - plot left) / plot width x 100, in the plot the line was placed in (a
    // picture drawn at another size maps it into its own plot).
    virtual double GetHorizontalPosition() = 0;
    virtual SMarkParams GetParams() = 0;
    virtual std::string GetTraceValueString(int line) = 0;
    // False when the diagram has no trace of that name; value is NaN then.
    virtual bool GetSeriesValue(double& value, const char* traceName, int kind) = 0;
    // The unit text of the linked trace's stimulus.
    virtual std::string GetStimulus() = 0;
    virtual bool IsFixed() = 0;
    virtual bool IsSelected() = 0;
    virtual bool IsShowing() = 0;
    // 0, or -1 when there is no trace of that name or it cannot be linked.
    virtual int LinkToTrace(const char* name) = 0;
    virtual void ResetSyncPoint() = 0;
    virtual void SetOnFreq(double position, bool clamp, bool repaint) = 0;
    virtual void SetActive(bool active) = 0;
    virtual void SetFlagPos(int percent) = 0;
    virtual void SetFixed(bool fixed) = 0;
    virtual void SetMode(EMarkMode mode) = 0;
    virtual bool SetOnExtremum(EMarkMode mode, unsigned extremum, double excursion) = 0;
    virtual void SetParams(const SMarkParams* params) = 0;
    virtual void SetSeekRange(bool fullRange, double start, double stop) = 0;
    virtual TraceInterface* SrcTrace(bool second) = 0;

protected:
    ~IMarker() = default;
};

// A relation marker between two markers.
class IRelation;

// The markers manager as the rest of the display sees it.
class DIAGRAMKIT_API IMarkersManager {
public:
    // A marker place (always 30 places); an index not below the count must not be passed.
    virtual IMarker* GetMarker(unsigned index) = 0;
    virtual int GetMarkerCount() = 0;
    // Null for an empty place.
    virtual IRelation* GetRelation(unsigned index) = 0;
    virtual int GetRelationCount() = 0;
    // Resets every marker, last place first; the first becomes the active one.
    virtual void Reset() = 0;
    // The markers re-read the trace's new data.
    virtual void Update(TraceInterface* trace) = 0;
    // The markers' statistics at the end of a sweep.
    virtual void UpdateStat(TraceInterface* trace, bool restart) = 0;

protected:
    ~IMarkersManager() = default;
};

// The markers manager as its diagram holds it: the operations only the owning diagram, its
// trace list and its control call, after the interface's own slots.
class DIAGRAMKIT_API IOwnedMarkersManager : public IMarkersManager {
public:
    virtual ~IOwnedMarkersManager();
    virtual void BlockUpdate(bool block) = 0;
    virtual void BlockRepaint(bool block) = 0;
    virtual bool IsUpdateBlocked() = 0;
    // Nothing while repaint or update is blocked.
    virtual void Repaint() = 0;
    virtual void ShowTrace(int traceIndex) = 0;
    // Which trace (or none) now holds list position traceIndex (0..29).
    virtual void UpdateSeries(unsigned traceIndex, TraceInterface* trace) = 0;
    virtual void DeleteSeries() = 0;
    virtual void SwapTraces(int from, int to) = 0;
    virtual void UpdateMarkerChartLabels() = 0;
    virtual void CallbackChanged(CMeasurement* measurement, EMeasureParam what) = 0;
    // Fills the markers' submenu of the diagram menu.
    virtual void PrepareMenu(IMenuBuilder* menu) = 0;
    // Keyboard handling; a handled key is set to 0.
    virtual void KeyDown(int& key, unsigned shift) = 0;
    virtual void WriteMarksToXMLNode(PLCore::CXmlNode element, const char* name) = 0;
    // May throw; the diagram reports it.
    virtual void ReadMarksFromXMLNode(PLCore::CXmlNode element, const char* name) = 0;
};

// Makes the markers manager of a diagram.
using MarkersManagerFactory =
    std::function<std::unique_ptr<IOwnedMarkersManager>(DiagramInterface* diagram)>;

// Replaces the factory; an empty one restores the default, CMarkersManager (Marker.h).
DIAGRAMKIT_API void SetMarkersManagerFactory(MarkersManagerFactory factory);
DIAGRAMKIT_API std::unique_ptr<IOwnedMarkersManager>
CreateMarkersManager(DiagramInterface* diagram);

// A factory of the recording stand-in below, for suites that watch what a diagram asks.
DIAGRAMKIT_API MarkersManagerFactory RecordingMarkersFactory();

// The stand-in manager: 30 marker places and 10 relation places, all empty (GetMarker and
// GetRelation give null); every call is recorded. It moves to the display's test support
// (DiagramKitTestSupport) once the markers manager replaces it as the factory's default.
class DIAGRAMKIT_API CRecordingMarkersManager : public IOwnedMarkersManager {
public:
    struct SCall {
        std::string name;
        std::string arguments; // the arguments as text, ", " between them
        bool operator==(const SCall&) const = default;
    };

    explicit CRecordingMarkersManager(DiagramInterface* diagram);
    ~CRecordingMarkersManager() override;

    DiagramInterface* Diagram() const { return m_diagram; }
    // The newest calls: every diagram of a running program has this manager, so the record is
    // bounded (between kKeptCalls and twice that many are kept, the oldest dropped first).
    static constexpr std::size_t kKeptCalls = 1000;
    const std::vector<SCall>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

    IMarker* GetMarker(unsigned index) override;
    int GetMarkerCount() override;
    IRelation* GetRelation(unsigned index) override;
    int GetRelationCount() override;
    void Reset() override;
    void Update(TraceInterface* trace) override;
    void UpdateStat(TraceInterface* trace, bool restart) override;

    void BlockUpdate(bool block) override;
    void BlockRepaint(bool block) override;
    bool IsUpdateBlocked() override;
    void Repaint() override;
    void ShowTrace(int traceIndex) override;
    void UpdateSeries(unsigned traceIndex, TraceInterface* trace) override;
    void DeleteSeries() override;
    void SwapTraces(int from, int to) override;
    void UpdateMarkerChartLabels() override;
    void CallbackChanged(CMeasurement* measurement, EMeasureParam what) override;
    void PrepareMenu(IMenuBuilder* menu) override;
    void KeyDown(int& key, unsigned shift) override;
    void WriteMarksToXMLNode(PLCore::CXmlNode element, const char* name) override;
    void ReadMarksFromXMLNode(PLCore::CXmlNode element, const char* name) override;

private:
    void Record(const char* name, std::string arguments = {});
    // Records a look-up of an (empty) place; an index not below the count is reported.
    void RecordPlace(const char* name, unsigned index, int count, const char* check);

    DiagramInterface* m_diagram; // not owned
    bool m_updateBlocked = false;
    bool m_repaintBlocked = false;
    std::vector<SCall> m_calls;
};

} // namespace DiagramKit
