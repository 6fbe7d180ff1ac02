#pragma once
// A filter plug-in in five steps (docs/writing-a-display-plugin.md has the whole recipe):
//   1. diagram_plugins/Flt<Name>/ with the source and plotara_display_plugin(Flt<Name> SOURCES
//      ... TYPE FILTER) in its CMakeLists.txt; diagram_plugins/CMakeLists.txt adds the folder.
//   2. A class derived from CFilter (static) or CDynamicFilter (dynamic), in an unnamed namespace.
//   3. DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, CLASS, "NAME", "FILTER_DYNAMIC") once
//      (DiagramKit/PluginExport.h); the name's place in kFilterOrder (DiagramKit/PluginNames.h).
//   4. A dynamic filter reads and writes the block's properties under the kBlock... keys below.
//   5. A scheme loads it only when its diagram node's <included_filters> names it.
//
// The bases of the trace filters, which are display plug-ins in libraries of their own
// (diagram_plugins/Flt*.so). A static filter (plug-in type "FILTER_STATIC") derives from
// CFilter: it judges, draws or summarises a trace without changing its data. A dynamic filter
// ("FILTER_DYNAMIC") derives from CDynamicFilter and rewrites each block on its way to the
// chart. The library exports both classes with their type information (the destructors are
// their key functions), so the trace finds a plug-in's dynamic filters with dynamic_cast.
//
// The virtual operations are in slot order; a plug-in built against this header works with
// the library, so nothing may be inserted, removed or reordered.
//
// Array contract of ProcessData / ProcessDataEx: x, y and z hold count doubles each, allocated
// with new[]; z may be null. A filter that replaces an array releases the old one with
// delete[] and stores a new[] array (or null for z) in the reference; the trace releases what
// the references hold afterwards. A filter may change restart, size, offset and count; count 0
// holds the block back.
//
// UI thread only.

#include <map>
#include <string>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"
#include "OrbelanCommon/XmlDom.h"

namespace Platform {
class IDispatch;
}

namespace DiagramKit {

class IPropertiesList;
class TraceInterface;

// ---------------------------------------------------------------- block property keys
// The names in the properties list a trace hands to every dynamic filter's ProcessDataEx with
// one block. The trace (CTrace::ProcessDynFilters) writes all eight before the first filter;
// each filter may read them and overwrite them for the filters after it; after the last filter
// the trace reads back those said so below. A filter may add names of its own; the trace
// ignores them.

// Text: the trace's source stimulus quantity ("Hz"). Writers: the trace; a filter that changes
// the stimulus (the time-domain transform: "s" or "m"). Readers: the filters; the trace after
// the last filter (its shown stimulus quantity, and an own stimulus axis when it differs from
// the channel's).
inline constexpr const char* kBlockStimulusQuantity = "stimulus_quantity";
// Text: the trace's source response quantity. Writer: the trace. Readers: the filters (the
// trace does not read it back).
inline constexpr const char* kBlockResponseQuantity = "response_quantity";
// Text: the trace's source extra-response quantity. Writer: the trace. Readers: the filters
// (the trace does not read it back).
inline constexpr const char* kBlockExtraResponseQuantity = "ex_response_quantity";
// Double: the start of the trace's stimulus range. Writers: the trace; a filter that changes
// the stimulus (the time-domain transform). Readers: the filters; the trace after the last
// filter, when it has or takes an own stimulus axis.
inline constexpr const char* kBlockStimulusStart = "stimulus_start";
// Double: the stop of the trace's stimulus range. Writers, readers: as kBlockStimulusStart.
inline constexpr const char* kBlockStimulusStop = "stimulus_stop";
// Double: digits after the point of the response, 6. Writer: the trace. Readers: the filters
// (the trace does not read it back).
inline constexpr const char* kBlockResponseFraction = "response_fraction";
// Double: digits after the point of the extra response, 6. Writers: the trace; a filter that
// puts a new quantity into the extra response (the quantity conversion filter: 2 for the phase
// in degrees). Readers: the filters; the trace after the last filter (truncated, its
// extra-response fraction size).
inline constexpr const char* kBlockExtraResponseFraction = "ex_response_fraction";
// Double: above 0 when a filter shows accumulated data rather than the last sweep, 0.
// Writers: the trace; a filter that accumulates sweeps. Readers: the trace after the last filter
// (HasAccumulatedData).
inline constexpr const char* kBlockAccumulatedData = "acc_data";

class DIAGRAMKIT_API CFilter {
public:
    // No trace, disabled, empty status line and parameters.
    CFilter();
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    virtual ~CFilter();
    // After the block reached the chart (every block and every replay).
    virtual void Process(bool restart, int size, int offset, int count);
    virtual void TraceChanged();
    // Clear `changed` when the stored data no longer fit the filter.
    virtual void MeasurementChanged(bool& changed, EMeasureParam what);
    virtual void DiagramChanged();
    // The filter's settings in its "filter" element; Deserialize with a null element asks for
    // the defaults. The base writes and reads nothing and returns 0.
    virtual int Serialize(PLCore::CXmlNode element, const char* unused);
    virtual int Deserialize(PLCore::CXmlNode element, const char* unused);
    // Before each drawing of the chart (the canvas is the diagram's GetChartCanvas).
    virtual void DrawFilter();
    // The value stored under the name; a new name is entered with an empty value.
    virtual std::string GetParameter(const char* name);
    // Stores the value (no notification).
    virtual void SetParameter(const char* name, const char* value);
    // Takes over the settings of the source filter.
    virtual void Assign(CFilter* source);
    virtual void UpdateFilter();
    // Null: no automation object.
    virtual Platform::IDispatch* GetAutomationInterface();
    virtual void ChangedEnabled(bool enabled);
    virtual void UpdateStatus();

    void SetTrace(TraceInterface* trace) { m_Trace = trace; }
    TraceInterface* GetTrace() const { return m_Trace; }
    // Valid until the status line changes.
    const char* GetStatusLine() const { return m_StatusLine.c_str(); }
    bool GetEnabled() const { return m_Enabled; }
    // ChangedEnabled follows only a change of state; the second argument has no effect.
    void SetEnabled(bool enabled, bool unused);
    // Disables the filter, then UpdateStatus.
    void Reset();
    // The trace replays its stored points through its filters (reprocess) or discards them.
    // The filter must have a trace.
    void FilterParametersUpdated(bool reprocess);

protected:
    // Sets the status line; a change repaints the trace's diagram, whose trace list shows the
    // filters' status lines.
    void SetStatusLine(std::string status);

    TraceInterface* m_Trace = nullptr;
    bool m_Enabled = false;

public:
    // Never read by the base: for the filters' and their users' own purposes.
    bool m_blocked = false;

protected:
    std::string m_StatusLine;
    std::map<std::string, std::string> m_Parameters;
};

class DIAGRAMKIT_API CDynamicFilter : public CFilter {
public:
    CDynamicFilter();
    ~CDynamicFilter() override;
    // Transforms one block (see the array contract above). The base does nothing.
    virtual void ProcessData(bool& restart, int& size, int& offset, int& count, double*& x,
                             double*& y, double*& z);
    // Calls ProcessData; the properties of the block are read and set through `properties`.
    virtual void ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& x,
                               double*& y, double*& z, IPropertiesList* properties);
};

} // namespace DiagramKit
