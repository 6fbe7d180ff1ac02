#include "Controller/SchemeAutomation.h"

namespace Controller {

using namespace Platform;

const InterfaceInfo& ISchemeManager::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<ISchemeManager>("ISchemeManager")
                                        .get(1, "Description", &ISchemeManager::get_Description)
                                        .get(2, "Plugin", &ISchemeManager::get_Plugin)
                                        .get(3, "Version", &ISchemeManager::get_Version)
                                        .proxy<SchemeManagerProxy>()
                                        .build();
    return i;
}

const InterfaceInfo& ISchemeManagerEvents::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<ISchemeManagerEvents>("ISchemeManagerEvents").build();
    return i;
}

TSchemeManagerImpl::TSchemeManagerImpl()
{
    (void)ISchemeManagerEvents::info();
    setErrorSource(kSchemeManagerProgId);
    addConnectionPoint(ISchemeManagerEvents::iid, kSchemeManagerMaxSinks);
}

TSchemeManagerImpl::~TSchemeManagerImpl() = default;

void TSchemeManagerImpl::Bind(ISchemeAutomationSource* source)
{
    m_source = source;
}

HRESULT TSchemeManagerImpl::get_Description(std::string* Value)
{
    if (!Value)
        return E_POINTER;
    return guard(ISchemeManager::iid, [&] {
        *Value = m_source ? m_source->GetDescription() : std::string();
        return S_OK;
    });
}

HRESULT TSchemeManagerImpl::get_Plugin(const std::string& Name, Ptr<IDispatch>* Value)
{
    if (!Value)
        return E_POINTER;
    Value->reset();
    return guard(ISchemeManager::iid, [&] {
        if (!m_source)
            return E_POINTER;
        Ptr<IDispatch> object;
        if (!m_source->FindNodeObject(Name, object))
            return E_INVALIDARG;
        if (!object)
            return E_NOTIMPL;
        *Value = std::move(object);
        return S_OK;
    });
}

HRESULT TSchemeManagerImpl::get_Version(std::int32_t* Value)
{
    if (!Value)
        return E_POINTER;
    return guard(ISchemeManager::iid, [&] {
        *Value = m_source ? m_source->GetVersion() : 0;
        return S_OK;
    });
}

void RegisterSchemeManagerClass(ClassRegistry& registry)
{
    registry.registerInProc(CLSID_SchemeManager, kSchemeManagerProgId, [](Ptr<IUnknown>& object) {
        object = Ptr<IUnknown>(MakeObject<TSchemeManagerImpl>()->unknown());
        return S_OK;
    });
}

} // namespace Controller
