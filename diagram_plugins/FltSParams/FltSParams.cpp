// The end-of-sweep filter: the event, raised for new data only, and the library's export.
#include "FltSParams.h"

#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Trace.h"

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFilterSParams, "SPARAMS",
                         "FILTER_STATIC")

namespace DiagramKit {

CFilterSParams::CFilterSParams() = default;

CFilterSParams::~CFilterSParams()
{
    const THandler destroyed = m_Destroyed;
    void* owner = m_Owner;
    m_EndSweep = nullptr;
    m_Destroyed = nullptr;
    m_Owner = nullptr;
    if (destroyed && owner)
        destroyed(owner, this);
}

void CFilterSParams::Process(bool, int size, int offset, int count)
{
    if (!m_EndSweep || count <= 0)
        return;
    if (static_cast<long long>(offset) + count != size)
        return;
    // A trace replaying its stored points is not ending a sweep.
    if (auto* trace = dynamic_cast<CTrace*>(m_Trace); trace && trace->IsReplaying())
        return;
    m_EndSweep(m_Owner, this);
}

void CFilterSParams::SetEndSweepEvent(THandler endSweep, void* owner, THandler destroyed)
{
    if (!owner || (!endSweep && !destroyed)) {
        m_EndSweep = nullptr;
        m_Destroyed = nullptr;
        m_Owner = nullptr;
        return;
    }
    m_EndSweep = endSweep;
    m_Destroyed = destroyed;
    m_Owner = owner;
}

} // namespace DiagramKit
