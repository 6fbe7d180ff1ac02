/*
 * Supplies the neutral behaviour of a property page: empty handlers, null pointers, zero results
 * and placeholder texts. The working part is small: SetDiagram attaches a diagram and announces
 * it, and SetOnChange turns an edit into Apply.
 */
#include "DiagramKit/PropPageBase.h"

#include "DiagramKit/DiagCommonLib.h"

namespace DiagramKit {

CPropPageBase::CPropPageBase() = default;

CPropPageBase::~CPropPageBase() = default;

void CPropPageBase::Apply() {}

void* CPropPageBase::GetFrame()
{
    return nullptr;
}

std::string CPropPageBase::GetHint()
{
    return "?";
}

std::string CPropPageBase::GetName()
{
    return "?";
}

std::string CPropPageBase::GetTitle(bool shortCaption)
{
    return GetNotationString(GetName().c_str(), shortCaption);
}

std::string CPropPageBase::GetType()
{
    return "?";
}

const char* CPropPageBase::GetPluginType()
{
    return "PROPPAGE";
}

std::string CPropPageBase::FilterAttached()
{
    return {};
}

void CPropPageBase::SetSelection() {}

void CPropPageBase::Update() {}

void CPropPageBase::DiagramUpdate() {}

void CPropPageBase::PrepareMenu(IMenuBuilder*) {}

void* CPropPageBase::ToolBar(void*, void*)
{
    return nullptr;
}

void CPropPageBase::KeyDown(void*, std::uint16_t&, unsigned) {}

int CPropPageBase::Serialize(PLCore::CXmlNode, const char*)
{
    return 0;
}

int CPropPageBase::Deserialize(PLCore::CXmlNode, const char*)
{
    return 0;
}

Platform::IDispatch* CPropPageBase::GetAutomationInterface()
{
    return nullptr;
}

void CPropPageBase::SetDiagram(DiagramInterface* diagram)
{
    // Stored before the call so that DiagramUpdate already sees the new diagram; null detaches the
    // page.
    m_Diagram = diagram;
    DiagramUpdate();
}

void CPropPageBase::SetOnChange()
{
    // A change made while no diagram is attached is dropped, not kept for later.
    if (m_Diagram)
        Apply();
}

} // namespace DiagramKit
