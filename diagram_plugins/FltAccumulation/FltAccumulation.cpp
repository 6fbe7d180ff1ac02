// The accumulation filter: CAccumulation over the response of each block, the companions of a
// held minimum or maximum, the starts, the XML and the status line.
#include "FltAccumulation.h"

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/TrIn.h"

// Registers a filter that feeds the response of each data block to m_Accumulation, which also
// holds the current mode. ProcessDataEx does the work while the filter is enabled; the other
// methods change settings, restart the accumulation or rebuild the status text. Changes to the
// enabled state, the point count or the stimulus range discard what was gathered.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFltAccumulation, "ACCUMULATION",
                         "FILTER_DYNAMIC")

namespace DiagramKit {

namespace {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

constexpr PLCore::eAccMode kDefaultMode = PLCore::amMaximum;

// Guards both the cast from a stored number and the index into kShort; it relies on the modes
// being consecutive from amMinimum to amDeviation.
bool ValidMode(int mode)
{
    return mode >= PLCore::amMinimum && mode <= PLCore::amDeviation;
}

// Minimum and maximum carry the extra response of the held value along.
bool HoldsCompanions(PLCore::eAccMode mode)
{
    return mode == PLCore::amMinimum || mode == PLCore::amMaximum;
}

} // namespace

CFltAccumulation::CFltAccumulation()
{
    m_Accumulation.SetMode(kDefaultMode);
}

CFltAccumulation::~CFltAccumulation() = default;

void CFltAccumulation::SetMode(PLCore::eAccMode mode)
{
    m_Accumulation.SetMode(mode);
    UpdateStatus();
}

// The history is dropped in every case; the update is requested only for an enabled filter that
// has a trace.
void CFltAccumulation::ResetData(bool redraw)
{
    m_Accumulation.Reset();
    if (redraw && m_Trace && GetEnabled())
        FilterParametersUpdated(true);
}

void CFltAccumulation::MeasurementChanged(bool&, EMeasureParam what)
{
    // Points gathered on another stimulus grid cannot be combined with new ones; other parameter
    // changes keep the history.
    if (what == mpAll || what == mpStimulusRange || what == mpPointsCount)
        m_Accumulation.Reset();
}

int CFltAccumulation::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    PLCore::AddAttribute(element, "enabled", GetEnabled());
    PLCore::AddAttribute(element, "mode", static_cast<int>(GetMode()));
    return 0;
}

// A null element gives a disabled filter in kDefaultMode. A missing or out-of-range mode also
// falls back to amMaximum, while the enabled attribute is still honoured.
int CFltAccumulation::Deserialize(PLCore::CXmlNode element, const char*)
{
    bool enabled = false;
    int mode = kDefaultMode;
    if (element) {
        enabled = PLCore::GetNodeBoolValue(element, "@enabled", false);
        mode = PLCore::GetNodeIntValue(element, "@mode", kDefaultMode);
        if (!ValidMode(mode))
            mode = kDefaultMode;
    }
    m_Accumulation.SetMode(static_cast<PLCore::eAccMode>(mode));
    SetEnabled(enabled, false);
    UpdateStatus();
    return 0;
}

// Copies the settings but not the accumulated data. A null source, another filter type or the
// filter itself leaves everything unchanged.
void CFltAccumulation::Assign(CFilter* source)
{
    auto* other = dynamic_cast<CFltAccumulation*>(source);
    if (!other || other == this)
        return;
    m_Accumulation.SetMode(other->GetMode());
    SetEnabled(other->GetEnabled(), false);
    UpdateStatus();
}

void CFltAccumulation::UpdateFilter()
{
    m_Accumulation.Reset();
    UpdateStatus();
    if (m_Trace)
        FilterParametersUpdated(true);
}

void CFltAccumulation::ChangedEnabled(bool)
{
    m_Accumulation.Reset();
    UpdateStatus();
}

void CFltAccumulation::UpdateStatus()
{
    // Indexed directly by the mode, so the order must follow eAccMode.
    static const char* const kShort[] = {"Мин", "Макс", "Сред", "Дисп", "СКО"};
    const int mode = GetMode();
    SetStatusLine(GetEnabled() && ValidMode(mode) ? Tr("Нак") + " " + Tr(kShort[mode])
                                                  : std::string());
}

void CFltAccumulation::ProcessDataEx(bool&, int& size, int& offset, int& count,
                                     double*&, double*& y, double*& z,
                                     IPropertiesList* properties)
{
    if (!GetEnabled() || count <= 0 || size <= 0 || !y)
        return;
    const PLCore::eAccMode mode = GetMode();
    // The extra response z goes along only for minimum and maximum; other modes pass null and
    // leave it out.
    m_Accumulation.Process(static_cast<unsigned>(size), offset, count, y,
                           HoldsCompanions(mode) ? z : nullptr);
    if (properties && mode != PLCore::amAverage)
        properties->SetDoubleProperty(kBlockAccumulatedData, 1.0);
}

} // namespace DiagramKit
