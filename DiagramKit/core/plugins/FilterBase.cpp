/*
 * Gives filters their default behaviour: hooks that do nothing, named text parameters, an enabled
 * flag and a status line. Changes of state go outwards through m_Trace, to its diagram for a
 * repaint or to the trace itself for new parameters. The dynamic variant routes ProcessDataEx to
 * ProcessData, so a derived class may override either one.
 */
#include "DiagramKit/FilterBase.h"

#include <utility>

#include "DiagramKit/Interfaces.h"
#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

CFilter::CFilter() = default;
CFilter::~CFilter() = default;

void CFilter::Process(bool, int, int, int) {}
void CFilter::TraceChanged() {}
void CFilter::MeasurementChanged(bool&, EMeasureParam) {}
void CFilter::DiagramChanged() {}

int CFilter::Serialize(PLCore::CXmlNode, const char*)
{
    return 0;
}

int CFilter::Deserialize(PLCore::CXmlNode, const char*)
{
    return 0;
}

void CFilter::DrawFilter() {}

std::string CFilter::GetParameter(const char* name)
{
    return m_Parameters[name ? name : ""];
}

void CFilter::SetParameter(const char* name, const char* value)
{
    // A null name stands for the empty name, as in GetParameter, and a null value is stored as
    // empty text.
    std::string& stored = m_Parameters[name ? name : ""];
    const char* text = value ? value : "";
    if (stored != text)
        stored = text;
}

void CFilter::Assign(CFilter*) {}
void CFilter::UpdateFilter() {}

Platform::IDispatch* CFilter::GetAutomationInterface()
{
    return nullptr;
}

void CFilter::ChangedEnabled(bool) {}
void CFilter::UpdateStatus() {}

void CFilter::SetEnabled(bool enabled, bool)
{
    if (enabled == m_Enabled)
        return;
    // The flag is set before the hook runs, so ChangedEnabled already sees the new state; it is
    // not called when nothing changes.
    m_Enabled = enabled;
    ChangedEnabled(enabled);
}

void CFilter::Reset()
{
    SetEnabled(false, false);
    // Called separately because SetEnabled returns early for a filter that is already disabled.
    UpdateStatus();
}

void CFilter::SetStatusLine(std::string status)
{
    // The same text again causes no repaint. Without a trace or diagram the new text is still
    // stored.
    if (status == m_StatusLine)
        return;
    m_StatusLine = std::move(status);
    if (m_Trace)
        if (DiagramInterface* diagram = m_Trace->GetDiagram())
            diagram->RepaintChart();
}

void CFilter::FilterParametersUpdated(bool reprocess)
{
    if (!m_Trace) {
        PL_ASSERT_TEXT("m_Trace!=NULL");
        return;
    }
    m_Trace->FilterParametersUpdated(reprocess);
}

CDynamicFilter::CDynamicFilter() = default;
CDynamicFilter::~CDynamicFilter() = default;

void CDynamicFilter::ProcessData(bool&, int&, int&, int&, double*&, double*&, double*&) {}

void CDynamicFilter::ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& x,
                                   double*& y, double*& z, IPropertiesList*)
{
    // The properties list is dropped here; a filter that needs it must override this method.
    ProcessData(restart, size, offset, count, x, y, z);
}

} // namespace DiagramKit
