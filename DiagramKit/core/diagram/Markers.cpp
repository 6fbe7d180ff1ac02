/*
 * Picks the markers manager for a diagram and supplies one that creates no markers and logs the
 * calls made to it as text. CreateMarkersManager asks the installed factory first and builds a
 * CMarkersManager when none is set, so a replacement has to be installed before the diagram asks
 * for its manager. In the recording manager the commands and the two indexed getters go through
 * Record, which keeps a bounded log. The counts and IsUpdateBlocked answer without leaving an
 * entry.
 */
#include "DiagramKit/Markers.h"

#include <utility>

#include "DiagramKit/Marker.h"
#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

namespace {

// These are both the counts the recording manager reports and the bounds its getters check: valid
// indexes are 0 to 29 for markers and 0 to 9 for relations.
constexpr int kMarkerPlaces = 30;
constexpr int kRelationPlaces = 10;

// A function-local static is built on first use, so the setter also works during the static
// initialisation of another source file.
MarkersManagerFactory& Factory()
{
    static MarkersManagerFactory factory;
    return factory;
}

// Writes presence rather than the address, so the logged text is the same from run to run.
std::string PointerText(const void* p)
{
    return p ? "object" : "null";
}

std::string BoolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

IOwnedMarkersManager::~IOwnedMarkersManager() = default;

void SetMarkersManagerFactory(MarkersManagerFactory factory)
{
    // Passing an empty factory brings the default manager back.
    Factory() = std::move(factory);
}

std::unique_ptr<IOwnedMarkersManager> CreateMarkersManager(DiagramInterface* diagram)
{
    if (Factory())
        return Factory()(diagram);
    return std::make_unique<CMarkersManager>(diagram);
}

MarkersManagerFactory RecordingMarkersFactory()
{
    return [](DiagramInterface* diagram) {
        return std::make_unique<CRecordingMarkersManager>(diagram);
    };
}

// ---------------------------------------------------------------- CRecordingMarkersManager
// The stand-in until the markers manager is the default; then it moves to DiagramKitTestSupport.

CRecordingMarkersManager::CRecordingMarkersManager(DiagramInterface* diagram) : m_diagram(diagram)
{
}

CRecordingMarkersManager::~CRecordingMarkersManager() = default;

void CRecordingMarkersManager::Record(const char* name, std::string arguments)
{
    // Trims in bulk instead of on each call. If kKeptCalls were 100, a log of 200 would lose its
    // oldest 101 entries, keep 99, and the push below would make it 100. The newest kKeptCalls
    // entries therefore survive a trim.
    if (m_calls.size() >= 2 * kKeptCalls)
        m_calls.erase(m_calls.begin(), m_calls.end() - (kKeptCalls - 1));
    m_calls.push_back({name, std::move(arguments)});
}

void CRecordingMarkersManager::RecordPlace(const char* name, unsigned index, int count,
                                           const char* check)
{
    // Recorded before the check, so a call with a bad index still shows in the log.
    Record(name, std::to_string(index));
    if (index >= static_cast<unsigned>(count))
        PL_ASSERT_TEXT(check);
}

IMarker* CRecordingMarkersManager::GetMarker(unsigned index)
{
    RecordPlace("GetMarker", index, GetMarkerCount(), "uIndex < GetMarkerCount()");
    return nullptr;
}

int CRecordingMarkersManager::GetMarkerCount()
{
    return kMarkerPlaces;
}

IRelation* CRecordingMarkersManager::GetRelation(unsigned index)
{
    RecordPlace("GetRelation", index, GetRelationCount(), "uIndex < GetRelationCount()");
    return nullptr;
}

int CRecordingMarkersManager::GetRelationCount()
{
    return kRelationPlaces;
}

void CRecordingMarkersManager::Reset()
{
    Record("Reset");
}

void CRecordingMarkersManager::Update(TraceInterface* trace)
{
    Record("Update", PointerText(trace));
}

void CRecordingMarkersManager::UpdateStat(TraceInterface* trace, bool restart)
{
    Record("UpdateStat", PointerText(trace) + ", " + BoolText(restart));
}

void CRecordingMarkersManager::BlockUpdate(bool block)
{
    // A plain flag, not a counter: after two blocking calls a single BlockUpdate(false) unblocks.
    m_updateBlocked = block;
    Record("BlockUpdate", BoolText(block));
}

void CRecordingMarkersManager::BlockRepaint(bool block)
{
    m_repaintBlocked = block;
    Record("BlockRepaint", BoolText(block));
}

bool CRecordingMarkersManager::IsUpdateBlocked()
{
    return m_updateBlocked;
}

void CRecordingMarkersManager::Repaint()
{
    Record("Repaint");
}

void CRecordingMarkersManager::ShowTrace(int traceIndex)
{
    Record("ShowTrace", std::to_string(traceIndex));
}

void CRecordingMarkersManager::UpdateSeries(unsigned traceIndex, TraceInterface* trace)
{
    Record("UpdateSeries", std::to_string(traceIndex) + ", " + PointerText(trace));
}

void CRecordingMarkersManager::DeleteSeries()
{
    Record("DeleteSeries");
}

void CRecordingMarkersManager::SwapTraces(int from, int to)
{
    Record("SwapTraces", std::to_string(from) + ", " + std::to_string(to));
}

void CRecordingMarkersManager::UpdateMarkerChartLabels()
{
    Record("UpdateMarkerChartLabels");
}

void CRecordingMarkersManager::CallbackChanged(CMeasurement* measurement, EMeasureParam what)
{
    Record("CallbackChanged", PointerText(measurement) + ", " + std::to_string(what));
}

void CRecordingMarkersManager::PrepareMenu(IMenuBuilder* menu)
{
    Record("PrepareMenu", PointerText(menu));
}

void CRecordingMarkersManager::KeyDown(int& key, unsigned shift)
{
    // The key comes by reference but is only read here, so the caller gets it back unchanged.
    Record("KeyDown", std::to_string(key) + ", " + std::to_string(shift));
}

void CRecordingMarkersManager::WriteMarksToXMLNode(PLCore::CXmlNode, const char* name)
{
    // A std::string must not be built from a null pointer, so a null name is logged as empty text.
    // The node itself is not touched.
    Record("WriteMarksToXMLNode", name ? name : "");
}

void CRecordingMarkersManager::ReadMarksFromXMLNode(PLCore::CXmlNode, const char* name)
{
    Record("ReadMarksFromXMLNode", name ? name : "");
}

} // namespace DiagramKit
