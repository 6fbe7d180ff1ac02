#pragma once
// The scheme's automation object: ISchemeManager (Description, Plugin, Version) and its events
// interface, the SchemeManager class (ProgID "Controller.SchemeManager") and its typed proxy.
//
// A scheme manager makes one object on the first request for its automation interface, binds it
// to itself and keeps one reference. When the scheme manager goes away it unbinds the object; a
// client that still holds it then gets the answers of an object without a scheme: an empty
// description, version 0, and Plugin failing with E_POINTER.
//
// Members run on the UI thread, as every other scheme operation; other threads and processes
// reach the object through the automation layer, which calls it there.

#include <cstdint>
#include <memory>
#include <string>

#include "Controller/Export.h"
#include "Platform/Automation.h"

namespace Controller {

class CSchemeManager;

class CONTROLLER_API ISchemeManager : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{55BA95E9-27BF-4E53-9BFE-3E716674D148}");
    static const Platform::InterfaceInfo& info();

    // 1: the scheme's description.
    virtual Platform::HRESULT get_Description(std::string* Value) = 0;
    // 2: the automation object of the node `Name`.
    virtual Platform::HRESULT get_Plugin(const std::string& Name, Platform::Ptr<Platform::IDispatch>* Value) = 0;
    // 3: the scheme's version.
    virtual Platform::HRESULT get_Version(std::int32_t* Value) = 0;
};

// The source interface of the class; it has no members and no event is fired.
class CONTROLLER_API ISchemeManagerEvents : public Platform::IDispatch {
public:
    static constexpr Platform::Guid iid =
        Platform::Guid::fromLiteral("{9B2A5F2E-75C1-4E35-8054-AEA71A36AF25}");
    static const Platform::InterfaceInfo& info();
};

inline constexpr Platform::Guid CLSID_SchemeManager =
    Platform::Guid::fromLiteral("{66377A82-8B66-4441-ABAE-8D42F5C2EAB4}");
inline constexpr const char* kSchemeManagerProgId = "Controller.SchemeManager";
// Sinks one object accepts on its events connection point.
inline constexpr std::size_t kSchemeManagerMaxSinks = 64;

// What the object asks of the scheme it is bound to.
class ISchemeAutomationSource {
public:
    virtual std::string GetDescription() = 0;
    virtual int GetVersion() = 0;
    // The node a client names: false when the scheme has no such node; otherwise true, with the
    // node's automation object in `object` (null when the node has none).
    virtual bool FindNodeObject(const std::string& name, Platform::Ptr<Platform::IDispatch>& object) = 0;
    virtual ~ISchemeAutomationSource() = default;
};

class CONTROLLER_API TSchemeManagerImpl final : public Platform::DispatchObject<ISchemeManager> {
public:
    TSchemeManagerImpl();

    // Binds the object to a scheme (null: no scheme). The source must outlive the binding; its
    // owner unbinds the object before it goes away.
    void Bind(ISchemeAutomationSource* source);
    // Binds the object to a scheme manager (null: no scheme), which unbinds it before it goes
    // away. Node names are turned into the scheme's internal names (MangleName) for lookup.
    void BindScheme(CSchemeManager* scheme);
    void Unbind() { Bind(nullptr); }
    bool IsBound() const { return m_source != nullptr; }

    Platform::HRESULT get_Description(std::string* Value) override;
    Platform::HRESULT get_Plugin(const std::string& Name, Platform::Ptr<Platform::IDispatch>* Value) override;
    Platform::HRESULT get_Version(std::int32_t* Value) override;

private:
    ~TSchemeManagerImpl() override;

    ISchemeAutomationSource* m_source = nullptr;
    // The binding to a scheme manager, when bound to one.
    std::unique_ptr<ISchemeAutomationSource> m_scheme;
};

// Registers the SchemeManager class (an object without a scheme per request) under its class id
// and ProgID.
CONTROLLER_API void RegisterSchemeManagerClass(Platform::ClassRegistry& registry);

// Typed proxy of a remote ISchemeManager.
class SchemeManagerProxy final : public Platform::TypedProxy<ISchemeManager> {
public:
    using TypedProxy::TypedProxy;
    Platform::HRESULT get_Description(std::string* v) override
    {
        return forward(&ISchemeManager::get_Description, v);
    }
    Platform::HRESULT get_Plugin(const std::string& n, Platform::Ptr<Platform::IDispatch>* v) override
    {
        return forward(&ISchemeManager::get_Plugin, n, v);
    }
    Platform::HRESULT get_Version(std::int32_t* v) override { return forward(&ISchemeManager::get_Version, v); }
};

} // namespace Controller
