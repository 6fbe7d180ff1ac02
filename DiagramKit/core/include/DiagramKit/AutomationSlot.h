#pragma once
// What an owner of an automation object needs, in the display and in its plug-ins: the object
// keeps a pointer to its target and answers E_POINTER once the owner has detached it; the owner
// keeps the object in a slot (AutomationDispatch makes it on the first request with the owner's
// own reference) and empties the slot when it goes away (ReleaseAutomation detaches the object
// and drops that reference). UI thread only.
//
// A display plug-in's objects may outlive the plug-in's library, which the filter factory
// unloads after its last filter: an object of a plug-in keeps the library loaded for the rest
// of the process from its making (Platform::KeepCodeLoaded). CPluginClassEntry enters the
// plug-in's coclass in the process's class registry while the library is loaded.

#include "Platform/Automation.h"
#include "Platform/AutomationSlot.h"

namespace DiagramKit {

// An object over one target of its owner: members run through Call, which answers E_POINTER
// once the owner has detached it and turns an exception into DISP_E_EXCEPTION.
template <class Interface, class Target>
class TTargetDispatch : public Platform::DispatchObject<Interface> {
public:
    void Detach() { m_target = nullptr; }

protected:
    explicit TTargetDispatch(Target* target) : m_target(target) {}
    ~TTargetDispatch() override = default;
    template <class F>
    Platform::HRESULT Call(F&& body)
    {
        if (!m_target)
            return Platform::E_POINTER;
        return this->guard(Interface::iid, [&] { return body(*m_target); });
    }
    // Value = what `read` gives of the target; `act` on the target, S_OK.
    template <class T, class F>
    Platform::HRESULT Get(T* Value, F read)
    {
        return Call([&](Target& t) {
            *Value = read(t);
            return Platform::S_OK;
        });
    }
    template <class F>
    Platform::HRESULT Do(F act)
    {
        return Call([&](Target& t) {
            act(t);
            return Platform::S_OK;
        });
    }

    Target* m_target;
};

using Platform::AutomationDispatch;
using Platform::ReleaseAutomation;

// A plug-in object's automation object (a TTargetDispatch of the plug-in, Impl(Target*)): made
// on the first Dispatch, which also keeps the plug-in's library loaded from then on; one
// reference held until the owner's destructor detaches it.
template <class Impl>
class CPluginAutomation {
public:
    CPluginAutomation() = default;
    CPluginAutomation(const CPluginAutomation&) = delete;
    CPluginAutomation& operator=(const CPluginAutomation&) = delete;
    ~CPluginAutomation() { ReleaseAutomation(m_object); }

    // A new reference of the caller's.
    template <class Target>
    Platform::IDispatch* Dispatch(Target* target)
    {
        return AutomationDispatch(m_object, [&] { return Make(target); });
    }
    bool Made() const { return m_object != nullptr; }

    // An object over the target (null: bound to nothing), its library kept loaded.
    template <class Target>
    static Platform::Ptr<Impl> Make(Target* target)
    {
        Platform::Ptr<Impl> object = Platform::MakeObject<Impl>(target);
        Platform::KeepCodeLoaded(object->unknown());
        return object;
    }

private:
    Impl* m_object = nullptr;
};

// The plug-in's coclass in the process's class registry while the library is loaded: a static
// object of the library enters it and takes it out again before the library can go. An object
// made by class id or ProgID is bound to no plug-in object (every member answers E_POINTER).
template <class Impl, class Target>
class CPluginClassEntry {
public:
    CPluginClassEntry(const Platform::Guid& clsid, const char* progId) : m_clsid(clsid)
    {
        Platform::ClassRegistry::instance().registerInProc(
            clsid, progId, [](Platform::Ptr<Platform::IUnknown>& object) {
                object = Platform::Ptr<Platform::IUnknown>(
                    CPluginAutomation<Impl>::Make(static_cast<Target*>(nullptr))->unknown());
                return Platform::S_OK;
            });
    }
    ~CPluginClassEntry() { Platform::ClassRegistry::instance().unregisterClass(m_clsid); }
    CPluginClassEntry(const CPluginClassEntry&) = delete;
    CPluginClassEntry& operator=(const CPluginClassEntry&) = delete;

private:
    Platform::Guid m_clsid;
};

} // namespace DiagramKit
