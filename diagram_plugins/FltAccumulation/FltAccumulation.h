#pragma once
// The accumulation filter (plug-in "ACCUMULATION", type "FILTER_DYNAMIC"): while switched on it
// replaces each point's response by what the common library's CAccumulation holds for it over
// the sweeps seen since the last start: the running minimum (mode 0) or maximum (1), the
// variance (3) or the standard deviation (4) of the values at the point (0 below two values).
// Mode 2, the running average, has the factor 1 here and passes the data unchanged. With a
// held minimum or maximum the extra response that came with the held value is shown with it.
//
// A start (the next full sweep is taken over unchanged): switching on, a new mode, ResetData,
// UpdateFilter, a new point count, a new measurement or stimulus range. The restart flag the
// trace sets on the first block of every sweep is no start. While it holds accumulated data the filter sets the block's
// "acc_data", so a memory trace made from its trace copies the accumulated values.
//
// The class and its methods are exported by name: the accumulation page links this library.
// No automation object. UI thread only.

#include "DiagramKit/FilterBase.h"
#include "OrbelanCommon/Accumulation.h"

#define FLTACCUMULATION_API __attribute__((visibility("default")))

namespace DiagramKit {

class FLTACCUMULATION_API CFltAccumulation : public CDynamicFilter {
public:
    CFltAccumulation();
    ~CFltAccumulation() override;

    // A new measurement (0), stimulus range (1) or point count (6): a start.
    void MeasurementChanged(bool& changed, EMeasureParam what) override;
    // Attributes "enabled" and "mode".
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    // A null element or missing attributes: off, mode 1; a mode outside 0..4 gives 1.
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;
    // Enabled state and mode of another CFltAccumulation; any other filter is ignored.
    void Assign(CFilter* source) override;
    // A start; the trace replays its stored sweep, which becomes the first one held.
    void UpdateFilter() override;
    void ChangedEnabled(bool enabled) override;
    // "Нак" and the mode's short name while switched on, else empty.
    void UpdateStatus() override;
    void ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& x,
                       double*& y, double*& z, IPropertiesList* properties) override;

    PLCore::eAccMode GetMode() const { return m_Accumulation.GetMode(); }
    // A mode outside 0..4 is ignored; a start either way.
    void SetMode(PLCore::eAccMode mode);
    // Discards what was accumulated; with `redraw` the trace replays its stored sweep, which
    // becomes the first one held, so the chart shows the start at once.
    void ResetData(bool redraw);

private:
    PLCore::CAccumulation m_Accumulation;
};

} // namespace DiagramKit
