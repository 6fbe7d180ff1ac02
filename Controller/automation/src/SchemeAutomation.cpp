/*
 * Answers automation clients with a scheme's description, version and node objects. Each getter
 * rejects a null result pointer, then asks m_source, which is either a caller's own source or the
 * adapter that BindScheme builds around a CSchemeManager. Without a source, the description and
 * version still succeed with empty values, while get_Plugin fails. The interface descriptions are
 * function statics, built on first use and shared by all objects.
 */
#include "Controller/SchemeAutomation.h"

#include "Controller/SchemeManager.h"
#include "FlowCore/Plugin.h"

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

namespace {

// The answers of a scheme manager.
class SchemeManagerSource final : public ISchemeAutomationSource {
public:
    explicit SchemeManagerSource(CSchemeManager& scheme) : m_scheme(scheme) {}

    std::string GetDescription() override { return m_scheme.GetDescription(); }
    int GetVersion() override { return m_scheme.GetVersion(); }
    bool FindNodeObject(const std::string& name, Ptr<IDispatch>& object) override
    {
        FlowCore::IBasePluginInterface* node = nullptr;
        // The mangled string is a temporary that lives until the whole condition is evaluated, so
        // its c_str() stays valid during the call. A nonzero result and a null node both count as
        // not found.
        if (m_scheme.GetPlugin(node, m_scheme.MangleName(name).c_str()) != 0 || !node)
            return false;
        // adopt takes over the reference that GetAutomationInterface hands out. A null here still
        // returns true, which get_Plugin reports as E_NOTIMPL rather than E_INVALIDARG.
        object = Ptr<IDispatch>::adopt(node->GetAutomationInterface());
        return true;
    }

private:
    CSchemeManager& m_scheme;
};

} // namespace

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
    m_scheme.reset();
}

void TSchemeManagerImpl::BindScheme(CSchemeManager* scheme)
{
    std::unique_ptr<ISchemeAutomationSource> source;
    if (scheme)
        source = std::make_unique<SchemeManagerSource>(*scheme);
    // m_source moves to the new adapter before the assignment below destroys the old one, so it
    // doesn't point at a freed adapter in between.
    m_source = source.get();
    m_scheme = std::move(source);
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
    // Cleared first, so every failure below leaves the caller with null; the result is filled in
    // only on success.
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
