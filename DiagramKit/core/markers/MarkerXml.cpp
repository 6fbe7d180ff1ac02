// The "marker" element of the marker block: a marker's parameters written and read by name,
// traces referred to by their names.
#include "DiagramKit/Marker.h"

#include <cmath>
#include <limits>
#include <string>

#include "DiagramKit/Interfaces.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Scans the rows from the top and returns the first match. A value the table lacks gets the first
// row's keyword, so the order of a table's rows matters: row 0 is also the fallback.
template <std::size_t N>
const char* KeywordOf(const SMarkerKeyword (&table)[N], int value)
{
    for (const SMarkerKeyword& row : table)
        if (row.value == value)
            return row.keyword;
    return table[0].keyword;
}

// The reverse of KeywordOf, by exact, case-sensitive comparison. An unknown keyword yields the
// first row's value and no error, so reading carries on with it.
template <std::size_t N>
int ValueOf(const SMarkerKeyword (&table)[N], const std::string& keyword)
{
    for (const SMarkerKeyword& row : table)
        if (keyword == row.keyword)
            return row.value;
    return table[0].value;
}

// An element under parent (the first of that name, appended when missing).
PLCore::CXmlNode Child(PLCore::CXmlNode parent, const char* name)
{
    return PLCore::GetElementOrCreate(parent, name);
}

} // namespace

// Takes a label line number, so callers that hold a trace index add 2 first. The result is empty
// for a number outside 0..kMarkerLines-1, a line with no trace, a hidden trace, or a lookup that
// throws.
std::string CMarker::GetSeriesTitle(int line)
{
    if (line < 0 || line >= kMarkerLines)
        return {};
    try {
        TraceInterface* t = LineTrace(static_cast<unsigned>(line));
        return t && t->GetVisible() ? t->GetName() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// Goes through the traces in index order, so the lowest index wins when two share a name. Hidden
// traces are found too, unlike in GetSeriesTitle; -1 means that no trace has the name.
int CMarker::SeriesIdByName(const std::string& name)
{
    const unsigned count = m_diagram->GetTraceCount();
    for (unsigned i = 0; i < count; ++i) {
        TraceInterface* t = m_diagram->Trace(i);
        if (t && t->GetName() == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Adds one "marker" element to parent, or nothing when the marker is parked and still at its
// defaults. Both cases return 0.
int CMarker::Serialize(PLCore::CXmlNode parent, int id)
{
    using PLCore::AddAttribute;
    // As GetParams gives them: switched on and the label lines as the marker stands now.
    const SMarkParams p = GetParams();
    const SMarkParams& d = GetDefaultParams();
    // Just the fields compared here count as a change: a parked marker that differs from the
    // defaults in dFramePos or dStep alone gets no element.
    const bool untouched = p.bParked && p.bFullRange && p.bTracking == d.bTracking &&
                           p.bDiscrete == d.bDiscrete && p.Mode == d.Mode &&
                           p.nStimulusFraction == d.nStimulusFraction &&
                           p.nValueFraction == d.nValueFraction && p.uLineMask == d.uLineMask &&
                           p.nTrace == d.nTrace && p.dExcursion == d.dExcursion &&
                           p.ExtremeMode == d.ExtremeMode && p.bDeltaMeasure == d.bDeltaMeasure;
    if (untouched)
        return 0;
    // AddElement and not Child, because Child would return a "marker" already under parent and the
    // markers would then share one element.
    PLCore::CXmlNode e = PLCore::AddElement(parent, "marker");
    AddAttribute(e, "id", id);
    AddAttribute(e, "enabled", p.bEnabled);
    AddAttribute(Child(e, "parked"), "value", p.bParked);
    AddAttribute(Child(e, "discreteMode"), "value", p.bDiscrete);
    PLCore::CXmlNode extreme = Child(e, "extremeMode");
    AddAttribute(extreme, "value", KeywordOf(kExtremeModeKeywords, p.ExtremeMode));
    // The index is stored for xAdaptive alone; for other modes Deserialize finds no index and
    // takes 0.
    if (p.ExtremeMode == xAdaptive)
        AddAttribute(extreme, "index", static_cast<int>(p.nExtremum));
    AddAttribute(Child(e, "excursion"), "value", p.dExcursion);
    AddAttribute(Child(e, "tracking"), "value", p.bTracking);
    AddAttribute(Child(e, "showStatInfo"), "value", p.bShowStatInfo);
    AddAttribute(Child(e, "framePos"), "value", p.dFramePos);
    AddAttribute(Child(e, "position"), "value", p.dPosition);
    PLCore::CXmlNode counter = Child(e, "frequencyCounter");
    AddAttribute(counter, "state", static_cast<int>(p.nCounterState));
    AddAttribute(counter, "accuracy", p.dCounterAccuracy);
    PLCore::CXmlNode action = Child(e, "action");
    AddAttribute(action, "value", KeywordOf(kMarkModeKeywords, p.Mode));
    PLCore::CXmlNode limits = Child(action, "posLimits");
    // The file holds the inverse of bFullRange and Deserialize inverts it again. A missing
    // attribute reads as false there, which gives the full range.
    AddAttribute(limits, "enabled", !p.bFullRange);
    AddAttribute(limits, "min", p.dRangeStart);
    AddAttribute(limits, "minStep", p.dMinStep);
    AddAttribute(limits, "max", p.dRangeStop);
    AddAttribute(limits, "maxStep", p.dMaxStep);
    PLCore::CXmlNode divergence = Child(action, "divergence");
    AddAttribute(divergence, "value", p.dDivergence);
    AddAttribute(divergence, "direction", p.bDivergenceRight ? "right" : "left");
    AddAttribute(Child(action, "fix_power"), "value", p.dTargetLevel);
    // The link is stored as a name because trace indexes can differ when the file is read. A
    // hidden trace is written as an empty name.
    AddAttribute(Child(action, "linkTrace"), "value", GetSeriesTitle(p.nTrace + 2));
    PLCore::CXmlNode delta = Child(action, "deltaMeasure");
    AddAttribute(delta, "enabled", p.bDeltaMeasure);
    AddAttribute(delta, "linkTrace", GetSeriesTitle(p.nDeltaTrace + 2));
    PLCore::CXmlNode lines = Child(e, "lineList");
    for (int i = 0; i < kMarkerLines; ++i) {
        if (!LineBit(p.uLineMask, i))
            continue;
        // An empty sourceTrace is the mark of the stimulus line. Another line without a title has
        // to be skipped, or Deserialize would take it for that line.
        const std::string title = i == 0 ? std::string() : GetSeriesTitle(i);
        if (i != 0 && title.empty())
            continue;
        PLCore::CXmlNode line = PLCore::AddElement(lines, "line");
        AddAttribute(line, "sourceTrace", title);
        AddAttribute(line, "fraction", i == 0 ? p.nStimulusFraction : p.nValueFraction);
        if (i == 0)
            AddAttribute(line, "step", p.dStep);
    }
    return 0;
}

// Starts from the default parameters, overlays what the element holds and hands the result to
// SetParams in one go. The diagram's traces must exist by then, since links and label lines are
// resolved by trace name; an unknown name becomes -1.
int CMarker::Deserialize(PLCore::CXmlNode node)
{
    using PLCore::GetNodeBoolValue;
    using PLCore::GetNodeDoubleValue;
    using PLCore::GetNodeIntValue;
    using PLCore::GetNodeStringValue;
    SMarkParams p = GetDefaultParams();
    m_fixed = false;
    // Bit 0 keeps its default. The bits from 1 up to kDifferenceLine are cleared, so that default
    // lines do not add to those set from the element below.
    for (int bit = 1; bit <= kDifferenceLine; ++bit)
        SetLineBit(p.uLineMask, bit, false);

    p.nTrace = SeriesIdByName(GetNodeStringValue(node, "action/linkTrace/@value", ""));
    p.nDeltaTrace = SeriesIdByName(GetNodeStringValue(node, "action/deltaMeasure/@linkTrace", ""));
    p.dDivergence = GetNodeDoubleValue(node, "action/divergence/@value", 0.0);
    p.dTargetLevel = GetNodeDoubleValue(node, "action/fix_power/@value", 0.0);
    p.dPosition = GetNodeDoubleValue(node, "position/@value", 0.0);
    p.dRangeStart = GetNodeDoubleValue(node, "action/posLimits/@min", 0.0);
    p.dRangeStop = GetNodeDoubleValue(node, "action/posLimits/@max", 40000.0);
    p.dStep = GetNodeDoubleValue(node, "lineList/line[@sourceTrace='']/@step", kNaN);
    p.dMinStep = GetNodeDoubleValue(node, "action/posLimits/@minStep", kNaN);
    p.dMaxStep = GetNodeDoubleValue(node, "action/posLimits/@maxStep", kNaN);
    p.bFullRange = !GetNodeBoolValue(node, "action/posLimits/@enabled", false);
    p.bEnabled = GetNodeBoolValue(node, "@enabled", false);
    p.bDeltaMeasure = GetNodeBoolValue(node, "action/deltaMeasure/@enabled", false);
    p.bShowStatInfo = GetNodeBoolValue(node, "showStatInfo/@value", false);
    p.bParked = GetNodeBoolValue(node, "parked/@value", false);
    p.bDiscrete = GetNodeBoolValue(node, "discreteMode/@value", false);
    const std::string extreme = GetNodeStringValue(node, "extremeMode/@value", "off");
    // "true" is accepted as another spelling of xSingle; other texts go through the keyword table.
    p.ExtremeMode = static_cast<EExtremeMode>(
        extreme == "true" ? xSingle : ValueOf(kExtremeModeKeywords, extreme));
    p.nExtremum = GetNodeIntValue(node, "extremeMode/@index", 0);
    p.dExcursion = GetNodeDoubleValue(node, "excursion/@value", 0.5);
    p.bTracking = GetNodeBoolValue(node, "tracking/@value", true);
    p.dFramePos = GetNodeDoubleValue(node, "framePos/@value", 50.0);
    p.bDivergenceRight = GetNodeStringValue(node, "action/divergence/@direction", "left") == "right";
    p.Mode = static_cast<EMarkMode>(
        ValueOf(kMarkModeKeywords, GetNodeStringValue(node, "action/@value", "free")));
    p.nStimulusFraction = GetNodeIntValue(node, "lineList/line[@sourceTrace='']/@fraction", 3);
    p.nValueFraction = GetNodeIntValue(node, "lineList/line[@sourceTrace!='']/@fraction", 2);
    // A counter resolution is a positive number of hertz; anything else would make the counter
    // line's digit count meaningless.
    p.dCounterAccuracy = GetNodeDoubleValue(node, "frequencyCounter/@accuracy", 1000.0);
    // The isfinite test is needed beside the comparison because NaN <= 0 is false.
    if (!std::isfinite(p.dCounterAccuracy) || p.dCounterAccuracy <= 0)
        p.dCounterAccuracy = 1000.0;
    // 0 off, 1 automatic, 2 suspended; any other number is off.
    const int counterState = GetNodeIntValue(node, "frequencyCounter/@state", 0);
    // The range is checked on the int, before narrowing: 258 cast straight to eight bits would
    // turn into 2, a valid state.
    p.nCounterState = static_cast<std::int8_t>(counterState >= 0 && counterState <= 2 ? counterState
                                                                                        : 0);

    if (p.bDeltaMeasure)
        SetLineBit(p.uLineMask, kDifferenceLine, true);
    if (p.nCounterState != 0)
        SetLineBit(p.uLineMask, kCounterLine, true);
    for (PLCore::CXmlNode line : node.SelectNodes("lineList/line")) {
        // A line with no sourceTrace attribute reads as "undefined" and not as empty, so it does
        // not switch the stimulus line on.
        const std::string source = GetNodeStringValue(line, "@sourceTrace", "undefined");
        if (source.empty()) {
            SetLineBit(p.uLineMask, kStimulusLine, true);
            continue;
        }
        const int i = SeriesIdByName(source);
        // Trace 0 sets bit kFirstTraceLine and trace 29 the last one allowed. A line naming an
        // unknown trace is dropped.
        if (i >= 0 && i < 30)
            SetLineBit(p.uLineMask, i + kFirstTraceLine, true);
    }

    SetParams(&p);
    // The knob's look and the range line follow the parking read.
    m_params.bParked = !p.bParked;
    // The flag now holds the opposite of the wanted state, so Park or UnPark meets a real change
    // and not a state already reached.
    if (p.bParked)
        Park();
    else
        UnPark();
    return 0;
}

} // namespace DiagramKit
