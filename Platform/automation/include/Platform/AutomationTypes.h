#pragma once
// Automation basics: result codes, identifiers, counted references and the two interfaces every
// automation object has, IUnknown and IDispatch.
//
// Objects are reference counted (AddRef/Release); Ptr<T> holds one reference. An object answers
// QueryInterface for the identifiers of the interfaces it implements. Results are HRESULT-style:
// negative means failure. A failing member may leave error information (source, description,
// interface) for the calling thread; IDispatch::Invoke hands it to its caller.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Export.h"

namespace Platform {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
// The automation boolean: VARIANT_TRUE is -1, VARIANT_FALSE 0; other values travel unchanged.
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = HRESULT(0x80040201u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT CO_E_SERVER_STOPPING = HRESULT(0x80004008u);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = HRESULT(0x80080005u);
inline constexpr HRESULT RPC_E_DISCONNECTED = HRESULT(0x80010108u);
inline constexpr HRESULT RPC_E_TIMEOUT = HRESULT(0x8001011Fu);

// A 128-bit identifier of an interface or a class, written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Parses the braced form (letter case ignored); nothing on malformed text.
    static constexpr std::optional<Guid> parse(std::string_view text);
    // The braced form of a literal, checked when compiling.
    static consteval Guid fromLiteral(std::string_view text)
    {
        const std::optional<Guid> g = parse(text);
        if (!g)
            throw "malformed identifier literal";
        return *g;
    }
    // Upper-case braced form.
    PLATFORM_API std::string toString() const;
    constexpr bool isNull() const { return *this == Guid{}; }
    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

struct GuidHash {
    std::size_t operator()(const Guid& g) const noexcept
    {
        std::uint64_t h = (std::uint64_t(g.data1) << 32) ^ (std::uint64_t(g.data2) << 16) ^ g.data3;
        for (std::uint8_t b : g.data4)
            h = h * 1099511628211ull ^ b;
        return static_cast<std::size_t>(h);
    }
};

constexpr std::optional<Guid> Guid::parse(std::string_view text)
{
    // {01234567-0123-0123-0123-0123456789AB}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::uint8_t bytes[16]{};
    int n = 0;
    for (std::size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hex(text[i]);
        const int lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
              (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

// One counted reference to an interface. Constructing from a raw pointer takes a new reference;
// adopt() takes over one the caller already owns.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    explicit Ptr(T* raw) : m_p(raw)
    {
        if (m_p)
            m_p->AddRef();
    }
    static Ptr adopt(T* raw)
    {
        Ptr p;
        p.m_p = raw;
        return p;
    }
    Ptr(const Ptr& other) : Ptr(other.m_p) {}
    Ptr(Ptr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ptr(const Ptr<U>& other) : Ptr(static_cast<T*>(other.get()))
    {
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ptr(Ptr<U>&& other) noexcept : m_p(static_cast<T*>(other.detach()))
    {
    }
    ~Ptr() { reset(); }

    Ptr& operator=(Ptr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(m_p, nullptr); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    friend bool operator==(const Ptr& a, const Ptr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const Ptr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

class IUnknown {
public:
    static constexpr Guid iid = Guid::fromLiteral("{00000000-0000-0000-C000-000000000046}");

    // Stores the interface `interfaceId` of this object, with a new reference, in *object.
    virtual HRESULT QueryInterface(const Guid& interfaceId, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The interface I of `object` (I::iid), or E_NOINTERFACE.
template <class I, class U>
HRESULT Query(U* object, Ptr<I>& out)
{
    out.reset();
    if (!object)
        return E_POINTER;
    // A described interface registers its description (and typed proxy) on first use.
    if constexpr (requires { I::info(); })
        (void)I::info();
    void* p = nullptr;
    const HRESULT hr = object->QueryInterface(I::iid, &p);
    if (Succeeded(hr))
        out = Ptr<I>::adopt(static_cast<I*>(p));
    return hr;
}
template <class I, class U>
HRESULT Query(const Ptr<U>& object, Ptr<I>& out)
{
    return Query(object.get(), out);
}

// Which use of a member a call makes; a caller may combine kinds (Method | Get, as scripting
// clients do for `obj.Name`), the first member that matches is taken.
enum class InvokeKind : std::uint8_t { Method = 1, Get = 2, Put = 4 };
constexpr InvokeKind operator|(InvokeKind a, InvokeKind b)
{
    return InvokeKind(std::uint8_t(a) | std::uint8_t(b));
}
constexpr bool HasKind(InvokeKind set, InvokeKind k) { return (std::uint8_t(set) & std::uint8_t(k)) != 0; }

// What a failing member left for its caller.
struct ErrorInfo {
    Guid iid;                 // the interface whose member failed
    std::string source;       // the object's ProgID, as a rule
    std::string description;  // the message
    friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

// The calling thread's error information. A member sets it before it fails; GetErrorInfo takes
// it out (false when none is set).
PLATFORM_API void SetErrorInfo(ErrorInfo info);
PLATFORM_API bool GetErrorInfo(ErrorInfo& info);
PLATFORM_API void ClearErrorInfo();
// Sets the thread's error information and returns `hr` (as a rule DISP_E_EXCEPTION).
PLATFORM_API HRESULT ReportError(HRESULT hr, const Guid& iid, std::string source,
                                 std::string description);

class Variant;

class IDispatch : public IUnknown {
public:
    static constexpr Guid iid = Guid::fromLiteral("{00020400-0000-0000-C000-000000000046}");

    // The DISPID of the member `name` of interface `interfaceId` (null: the object's default
    // interface). Letter case is ignored. DISP_E_UNKNOWNNAME when there is none.
    virtual HRESULT GetIDsOfNames(const Guid& interfaceId, std::string_view name, DISPID* id) = 0;

    // Calls member `id` of interface `interfaceId` (null: the default interface) as `kind`.
    // `args` are in declaration order; a by-reference argument (Variant::byRef) receives the
    // member's new value. `result` (may be null) receives the result, `error` (may be null) the
    // error information a failing member left.
    virtual HRESULT Invoke(DISPID id, const Guid& interfaceId, InvokeKind kind,
                           std::vector<Variant>& args, Variant* result, ErrorInfo* error) = 0;
};

// Event connections of an object: one connection point per events interface.
class IConnectionPointContainer : public IUnknown {
public:
    static constexpr Guid iid = Guid::fromLiteral("{B196B284-BAB4-101A-B69C-00AA00341D07}");

    // Connects `sink` to the events `eventsIid`; *cookie identifies the connection.
    // CONNECT_E_NOCONNECTION when there is no such connection point, CONNECT_E_ADVISELIMIT when
    // it holds as many sinks as it accepts.
    virtual HRESULT Advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(const Guid& eventsIid, std::uint32_t cookie) = 0;
};

} // namespace Platform
