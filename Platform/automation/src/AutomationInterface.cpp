/*
 * Keeps a process-wide registry of interface descriptions and uses them to turn a member's id or
 * name into a call. Descriptions enter through publish and are found again by interface id; invoke
 * then picks the member, checks the arguments and runs its stub on the given interface pointer.
 * InvokeByName goes through IDispatch instead, asking the object for the id first.
 */
#include "Platform/AutomationInterface.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace Platform {

namespace {

struct Registry {
    // Guards both containers. Pointers handed out stay usable after unlocking because no entry is
    // ever removed.
    std::mutex mutex;
    std::deque<InterfaceInfo> infos;  // stable addresses
    std::unordered_map<Guid, const InterfaceInfo*, GuidHash> byIid;
};

Registry& TheRegistry()
{
    // Descriptions live as long as the process: function-local statics refer to them.
    static Registry* r = new Registry;
    return *r;
}

// Folds ASCII letters only, so the result does not depend on the locale; UTF-8 bytes above 127
// pass unchanged.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

} // namespace

const InterfaceInfo& InterfaceInfo::publish(InterfaceInfo&& info)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Stored before indexing, since the map keeps a pointer into the deque. A second description
    // of the same id is still stored and returned to its publisher, but lookup keeps giving the
    // first.
    r.infos.push_back(std::move(info));
    const InterfaceInfo& stored = r.infos.back();
    // The first description of an interface id is the one proxies use.
    r.byIid.emplace(stored.m_iid, &stored);
    return stored;
}

const InterfaceInfo* InterfaceInfo::lookup(const Guid& iid)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.byIid.find(iid);
    return it == r.byIid.end() ? nullptr : it->second;
}

const MemberInfo* InterfaceInfo::find(DISPID id, InvokeKind kind) const
{
    // Declaration order decides when `kind` is combined: Method | Get is 3, which matches a Get
    // member (3 & 2 = 2) as well as a Method.
    for (const MemberInfo& m : m_members)
        if (m.id == id && HasKind(kind, m.kind))
            return &m;
    return nullptr;
}

const MemberInfo* InterfaceInfo::findKey(const std::array<unsigned char, 16>& key) const
{
    for (const MemberInfo& m : m_members)
        if (m.key == key)
            return &m;
    return nullptr;
}

HRESULT InterfaceInfo::idOfName(std::string_view name, DISPID* id) const
{
    if (!id)
        return E_POINTER;
    for (const MemberInfo& m : m_members) {
        if (SameName(m.name, name)) {
            *id = m.id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT InterfaceInfo::invoke(void* iface, DISPID id, InvokeKind kind, std::vector<Variant>& args,
                              Variant* result, ErrorInfo* error, std::string_view source) const
{
    const MemberInfo* m = find(id, kind);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    if (args.size() != m->params.size())
        return DISP_E_BADPARAMCOUNT;
    // Drops leftovers of an earlier call, which a member failing without error information would
    // otherwise seem to report.
    ClearErrorInfo();
    HRESULT hr = S_OK;
    for (std::size_t i = 0; m->outByRef && i < args.size() && hr == S_OK; ++i)
        if (m->params[i].byRef && !args[i].refTarget())
            hr = ReportError(DISP_E_TYPEMISMATCH, m_iid, std::string(source),
                             m->name + ": argument " + std::to_string(i + 1) +
                                 " receives a result and must be passed by reference");
    if (hr == S_OK)
        hr = GuardedCall(m_iid, source, [&] { return m->stub(iface, args, result); });
    // With a null `error` the information stays on the thread; with none set, `*error` keeps its
    // old content.
    if (Failed(hr) && error) {
        ErrorInfo info;
        if (GetErrorInfo(info))
            *error = std::move(info);
    }
    return hr;
}

HRESULT InvokeByName(IDispatch* object, std::string_view name, InvokeKind kind,
                     std::vector<Variant> args, Variant* result, ErrorInfo* error)
{
    if (!object)
        return E_POINTER;
    DISPID id = 0;
    const HRESULT hr = object->GetIDsOfNames(Guid{}, name, &id);
    if (Failed(hr))
        return hr;
    return object->Invoke(id, Guid{}, kind, args, result, error);
}

} // namespace Platform
