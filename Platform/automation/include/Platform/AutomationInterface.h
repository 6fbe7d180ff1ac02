#pragma once
// Interface descriptions. An automation interface is an abstract class derived from IDispatch
// with a static `iid` and a static `info()` that describes it once:
//
//   class ICounter : public Platform::IDispatch {
//   public:
//       static constexpr Platform::Guid iid = Platform::Guid::fromLiteral("{...}");
//       static const Platform::InterfaceInfo& info();
//       virtual HRESULT get_Value(std::int32_t* value) = 0;
//       virtual HRESULT put_Value(std::int32_t value) = 0;
//       virtual HRESULT Add(std::int32_t step, std::int32_t* total) = 0;
//   };
//   const Platform::InterfaceInfo& ICounter::info()
//   {
//       static const Platform::InterfaceInfo& i = Platform::InterfaceBuilder<ICounter>("ICounter")
//           .get(1, "Value", &ICounter::get_Value)
//           .put(1, "Value", &ICounter::put_Value)
//           .method(2, "Add", &ICounter::Add)
//           .proxy<CounterProxy>()
//           .build();
//       return i;
//   }
//
// The description serves calls by DISPID and by name on objects (DispatchObject) and drives
// proxies of remote objects. Parameter types: VARIANT_BOOL, std::int32_t, double, std::string,
// Ptr<IDispatch>, std::vector<double>, std::vector<Variant> and Variant (any value), taken by
// value or const reference; a pointer to one of them is an in/out (by-reference) parameter. The
// last pointer parameter of a `get`, and of a `method` unless told otherwise, is the result.
//
// A typed proxy lets a client call a remote object through the typed interface; it is one line
// per member:
//
//   class CounterProxy final : public Platform::TypedProxy<ICounter> {
//   public:
//       using TypedProxy::TypedProxy;
//       HRESULT get_Value(std::int32_t* v) override { return forward(&ICounter::get_Value, v); }
//       HRESULT put_Value(std::int32_t v) override { return forward(&ICounter::put_Value, v); }
//       HRESULT Add(std::int32_t s, std::int32_t* t) override { return forward(&ICounter::Add, s, t); }
//   };

#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <tuple>

#include "Platform/AutomationVariant.h"

namespace Platform {

// ---- C++ types <-> Variant ----

template <class T>
struct VarTraits;
template <>
struct VarTraits<VARIANT_BOOL> {
    static constexpr VarType type = VarType::Bool;
    static VARIANT_BOOL get(const Variant& v) { return v.boolValue(); }
    static Variant make(VARIANT_BOOL b) { return Variant::fromVariantBool(b); }
};
template <>
struct VarTraits<std::int32_t> {
    static constexpr VarType type = VarType::Int;
    static std::int32_t get(const Variant& v) { return v.intValue(); }
    static Variant make(std::int32_t i) { return Variant(i); }
};
template <>
struct VarTraits<double> {
    static constexpr VarType type = VarType::Double;
    static double get(const Variant& v) { return v.doubleValue(); }
    static Variant make(double d) { return Variant(d); }
};
template <>
struct VarTraits<std::string> {
    static constexpr VarType type = VarType::String;
    static std::string get(const Variant& v) { return v.stringValue(); }
    static Variant make(const std::string& s) { return Variant(s); }
};
template <>
struct VarTraits<Ptr<IDispatch>> {
    static constexpr VarType type = VarType::Object;
    static Ptr<IDispatch> get(const Variant& v) { return v.objectValue(); }
    static Variant make(const Ptr<IDispatch>& p) { return Variant(p); }
};
template <>
struct VarTraits<std::vector<double>> {
    static constexpr VarType type = VarType::DoubleArray;
    static std::vector<double> get(const Variant& v) { return v.doubles(); }
    static Variant make(const std::vector<double>& a) { return Variant(a); }
};
template <>
struct VarTraits<std::vector<Variant>> {
    static constexpr VarType type = VarType::VariantArray;
    static std::vector<Variant> get(const Variant& v) { return v.variants(); }
    static Variant make(const std::vector<Variant>& a) { return Variant(a); }
};

// `v` converted to T (by-reference values are followed); DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW.
template <class T>
HRESULT FromVariant(const Variant& v, T& out)
{
    if constexpr (std::is_same_v<T, Variant>) {
        out = v.deref();
        return S_OK;
    } else {
        Variant c;
        const HRESULT hr = v.changeType(VarTraits<T>::type, c);
        if (Succeeded(hr))
            out = VarTraits<T>::get(c);
        return hr;
    }
}
template <class T>
Variant ToVariant(const T& value)
{
    if constexpr (std::is_same_v<T, Variant>)
        return value.deref();
    else
        return VarTraits<T>::make(value);
}

// Runs `body` (returning HRESULT); an exception it throws becomes DISP_E_EXCEPTION with error
// information naming `iid`, `source` and the exception's message.
template <class F>
HRESULT GuardedCall(const Guid& iid, std::string_view source, F&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        return ReportError(DISP_E_EXCEPTION, iid, std::string(source), e.what());
    } catch (...) {
        return ReportError(DISP_E_EXCEPTION, iid, std::string(source), "Unknown exception");
    }
}

// ---- descriptions ----

struct ParamInfo {
    VarType type = VarType::Empty;  // Empty with `any`: a Variant parameter
    bool any = false;
    bool byRef = false;             // in/out
};

struct MemberInfo {
    DISPID id = 0;
    std::string name;
    InvokeKind kind = InvokeKind::Method;
    std::vector<ParamInfo> params;  // what a caller passes, in order
    bool hasResult = false;
    ParamInfo result;
    // Calls the member on a pointer to the described interface.
    std::function<HRESULT(void* iface, std::vector<Variant>& args, Variant* result)> stub;
    // The member function pointer, to find the member from a typed proxy.
    std::array<unsigned char, 16> key{};
    int resultIndex = -1;  // index of the result among the C++ parameters
    bool outByRef = false; // every in/out parameter must be passed by reference
};

class PLATFORM_API InterfaceInfo {
public:
    using ProxyFactory = void* (*)(IDispatch* remote);

    const std::string& name() const { return m_name; }
    const Guid& iid() const { return m_iid; }
    const std::vector<MemberInfo>& members() const { return m_members; }

    // The member with `id` that can be called as `kind`, else null.
    const MemberInfo* find(DISPID id, InvokeKind kind) const;
    // DISPID of a member name, letter case ignored; DISP_E_UNKNOWNNAME.
    HRESULT idOfName(std::string_view name, DISPID* id) const;

    // Calls a member on `iface` (a pointer to the described interface): DISP_E_MEMBERNOTFOUND,
    // DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH as the call requires; an exception that escapes
    // the member becomes DISP_E_EXCEPTION naming `source`. A failing member's error information
    // goes to `error` when given.
    HRESULT invoke(void* iface, DISPID id, InvokeKind kind, std::vector<Variant>& args,
                   Variant* result, ErrorInfo* error, std::string_view source) const;

    template <class I, class... A>
    const MemberInfo* member(HRESULT (I::*pmf)(A...)) const
    {
        static_assert(sizeof(pmf) <= 16);
        std::array<unsigned char, 16> key{};
        std::memcpy(key.data(), &pmf, sizeof(pmf));
        return findKey(key);
    }

    // Makes a typed proxy (an I* with one reference) over a generic remote object; null when the
    // description names none.
    ProxyFactory proxyFactory() const { return m_proxy; }

    // The descriptions this process has built, by interface id.
    static const InterfaceInfo* lookup(const Guid& iid);

private:
    template <class I>
    friend class InterfaceBuilder;
    InterfaceInfo() = default;
    const MemberInfo* findKey(const std::array<unsigned char, 16>& key) const;
    // Registers a finished description and returns it; it lives as long as the process.
    static const InterfaceInfo& publish(InterfaceInfo&& info);

    std::string m_name;
    Guid m_iid;
    std::vector<MemberInfo> m_members;
    ProxyFactory m_proxy = nullptr;
};

namespace detail {

template <class A>
using Stored = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<A>>>;
template <class A>
constexpr bool IsOut = std::is_pointer_v<std::remove_cvref_t<A>>;

template <class T>
constexpr bool IsAutomationType =
    std::is_same_v<T, VARIANT_BOOL> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, double> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, Ptr<IDispatch>> ||
    std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<Variant>> ||
    std::is_same_v<T, Variant>;

template <class A>
ParamInfo ParamOf()
{
    using T = Stored<A>;
    static_assert(IsAutomationType<T>, "not an automation parameter type");
    ParamInfo p;
    if constexpr (std::is_same_v<T, Variant>)
        p.any = true;
    else
        p.type = VarTraits<T>::type;
    p.byRef = IsOut<A>;
    return p;
}

template <class A>
decltype(auto) Pass(Stored<A>& value)
{
    if constexpr (IsOut<A>)
        return &value;
    else if constexpr (std::is_lvalue_reference_v<A>)
        return static_cast<const Stored<A>&>(value);
    else
        return Stored<A>(std::move(value));
}

template <class I, class... A, std::size_t... N>
HRESULT CallMember(I* obj, HRESULT (I::*pmf)(A...), std::vector<Variant>& args, Variant* result,
                   int resultIndex, std::index_sequence<N...>)
{
    std::tuple<Stored<A>...> values;
    HRESULT hr = S_OK;
    [[maybe_unused]] auto load = [&](auto& value, std::size_t n) {
        if (Succeeded(hr) && int(n) != resultIndex)
            hr = FromVariant(args[n], value);
    };
    (load(std::get<N>(values), N), ...);
    if (Failed(hr))
        return hr;
    hr = (obj->*pmf)(Pass<A>(std::get<N>(values))...);
    if (Failed(hr))
        return hr;
    [[maybe_unused]] auto store = [&](auto& value, std::size_t n) {
        if (int(n) == resultIndex) {
            if (result)
                *result = ToVariant(value);
        } else if (Variant* target = args[n].refTarget()) {
            *target = ToVariant(value);
        }
    };
    ((IsOut<A> ? store(std::get<N>(values), N) : void()), ...);
    return hr;
}

template <class... A, std::size_t... N>
HRESULT ForwardCall(IDispatch* remote, const Guid& iid, const MemberInfo& m,
                    std::index_sequence<N...>, A... a)
{
    constexpr std::size_t count = sizeof...(A);
    std::array<Variant, count + 1> values;  // values of the in/out parameters
    std::vector<Variant> args;
    args.reserve(count);
    bool nullOut = false;
    [[maybe_unused]] auto put = [&](auto&& value, std::size_t n) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) {
                nullOut = true;
                return;
            }
            if (int(n) == m.resultIndex)
                return;
            values[n] = ToVariant(*value);
            args.push_back(Variant::byRef(values[n]));
        } else {
            args.push_back(ToVariant(value));
        }
    };
    (put(a, N), ...);
    if (nullOut)
        return E_POINTER;
    Variant result;
    ErrorInfo error;
    HRESULT hr = remote->Invoke(m.id, iid, m.kind, args, m.hasResult ? &result : nullptr, &error);
    if (Failed(hr)) {
        if (!error.iid.isNull() || !error.source.empty() || !error.description.empty())
            SetErrorInfo(std::move(error));
        return hr;
    }
    [[maybe_unused]] auto take = [&](auto&& value, std::size_t n) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_pointer_v<T>) {
            const Variant& from = int(n) == m.resultIndex ? result : values[n];
            const HRESULT h = FromVariant(from, *value);
            if (Failed(h) && Succeeded(hr))
                hr = h;
        }
    };
    (take(a, N), ...);
    return hr;
}

} // namespace detail

// Last: a method's last pointer parameter is its result. None: it has no result. OutByRef: no
// result, and its in/out parameters are what it answers, so a call must pass each of them by
// reference (a by-value argument fails with DISP_E_TYPEMISMATCH and error information).
enum class ResultParam { Last, None, OutByRef };

template <class I>
class InterfaceBuilder {
public:
    explicit InterfaceBuilder(std::string name, const Guid& iid = I::iid)
    {
        m_info.m_name = std::move(name);
        m_info.m_iid = iid;
    }

    template <class... A>
    InterfaceBuilder& get(DISPID id, std::string name, HRESULT (I::*pmf)(A...))
    {
        static_assert(sizeof...(A) >= 1 && detail::IsOut<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>,
                      "a property get returns its value through its last parameter");
        return add(id, std::move(name), InvokeKind::Get, pmf, int(sizeof...(A)) - 1);
    }
    template <class... A>
    InterfaceBuilder& put(DISPID id, std::string name, HRESULT (I::*pmf)(A...))
    {
        static_assert(sizeof...(A) >= 1 && !(detail::IsOut<A> || ...),
                      "a property put takes its value as its last parameter");
        return add(id, std::move(name), InvokeKind::Put, pmf, -1);
    }
    template <class... A>
    InterfaceBuilder& method(DISPID id, std::string name, HRESULT (I::*pmf)(A...),
                             ResultParam result = ResultParam::Last)
    {
        int index = -1;
        if constexpr (sizeof...(A) > 0) {
            if (result == ResultParam::Last &&
                detail::IsOut<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>)
                index = int(sizeof...(A)) - 1;
        }
        add(id, std::move(name), InvokeKind::Method, pmf, index);
        m_info.m_members.back().outByRef = result == ResultParam::OutByRef;
        return *this;
    }
    // The typed proxy class for remote objects (derived from TypedProxy<I>).
    template <class P>
    InterfaceBuilder& proxy()
    {
        m_info.m_proxy = [](IDispatch* remote) -> void* {
            P* p = new P(remote);
            p->AddRef();
            return static_cast<I*>(p);
        };
        return *this;
    }
    const InterfaceInfo& build() { return InterfaceInfo::publish(std::move(m_info)); }

private:
    template <class... A>
    InterfaceBuilder& add(DISPID id, std::string name, InvokeKind kind, HRESULT (I::*pmf)(A...),
                          int resultIndex)
    {
        MemberInfo m;
        m.id = id;
        m.name = std::move(name);
        m.kind = kind;
        m.resultIndex = resultIndex;
        const ParamInfo params[] = {detail::ParamOf<A>()..., ParamInfo{}};
        for (int i = 0; i < int(sizeof...(A)); ++i) {
            if (i == resultIndex) {
                m.hasResult = true;
                m.result = params[i];
                m.result.byRef = false;
            } else {
                m.params.push_back(params[i]);
            }
        }
        static_assert(sizeof(pmf) <= 16);
        std::memcpy(m.key.data(), &pmf, sizeof(pmf));
        m.stub = [pmf, resultIndex](void* iface, std::vector<Variant>& args, Variant* result) {
            return detail::CallMember(static_cast<I*>(iface), pmf, args, result, resultIndex,
                                      std::index_sequence_for<A...>{});
        };
        m_info.m_members.push_back(std::move(m));
        return *this;
    }

    InterfaceInfo m_info;
};

// Client side of a described interface: forwards typed calls to a remote object through the
// description. Derive per interface and forward each member (see the top of this file).
template <class I>
class TypedProxy : public I {
public:
    explicit TypedProxy(IDispatch* remote) : m_remote(remote) {}

    HRESULT QueryInterface(const Guid& interfaceId, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (interfaceId == I::iid || interfaceId == IDispatch::iid) {
            AddRef();
            *object = static_cast<I*>(this);
            return S_OK;
        }
        return m_remote->QueryInterface(interfaceId, object);
    }
    std::uint32_t AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t Release() override
    {
        const std::uint32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT GetIDsOfNames(const Guid& interfaceId, std::string_view name, DISPID* id) override
    {
        return m_remote->GetIDsOfNames(interfaceId.isNull() ? I::iid : interfaceId, name, id);
    }
    HRESULT Invoke(DISPID id, const Guid& interfaceId, InvokeKind kind, std::vector<Variant>& args,
                   Variant* result, ErrorInfo* error) override
    {
        return m_remote->Invoke(id, interfaceId.isNull() ? I::iid : interfaceId, kind, args,
                                result, error);
    }

protected:
    ~TypedProxy() override = default;

    template <class... A>
    HRESULT forward(HRESULT (I::*pmf)(A...), std::type_identity_t<A>... args)
    {
        const MemberInfo* m = I::info().member(pmf);
        if (!m)
            return E_NOTIMPL;
        return detail::ForwardCall<A...>(m_remote.get(), I::iid, *m,
                                         std::index_sequence_for<A...>{}, args...);
    }

private:
    std::atomic<std::uint32_t> m_refs{0};
    Ptr<IDispatch> m_remote;
};

// Calls a member by name: GetIDsOfNames, then Invoke with the default interface.
PLATFORM_API HRESULT InvokeByName(IDispatch* object, std::string_view name, InvokeKind kind,
                                  std::vector<Variant> args = {}, Variant* result = nullptr,
                                  ErrorInfo* error = nullptr);

} // namespace Platform
