#pragma once
// Automation objects. An object class derives from DispatchObject<I1, I2, ...> with the described
// interfaces it implements (the first is its default interface) and implements their members:
//
//   class Counter final : public Platform::DispatchObject<ICounter> {
//   public:
//       Counter() { setErrorSource("Demo.Counter"); addConnectionPoint(ICounterEvents::iid, 5); }
//       HRESULT get_Value(std::int32_t* v) override { *v = m_value; return S_OK; }
//       ...
//   };
//   Platform::Ptr<Counter> c = Platform::MakeObject<Counter>();
//
// DispatchObject supplies the reference count, QueryInterface (IUnknown, IDispatch, each listed
// interface, IConnectionPointContainer once a connection point was added), GetIDsOfNames and
// Invoke from the descriptions, and connection points with a limit of sinks each.

#include <mutex>

#include "Platform/AutomationInterface.h"

namespace Platform {

// The connection points of one object: per events interface a list of sinks with a limit.
class PLATFORM_API ConnectionPoints {
public:
    void add(const Guid& eventsIid, std::size_t maxSinks);
    bool empty() const;
    HRESULT advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie);
    HRESULT unadvise(const Guid& eventsIid, std::uint32_t cookie);
    std::size_t sinkCount(const Guid& eventsIid) const;
    // Calls method `id` with `args` on every sink connected for `eventsIid`, in the order they
    // were connected; a failing sink does not keep the others from their call. Sinks connected
    // or disconnected meanwhile take effect with the next event.
    void fire(const Guid& eventsIid, DISPID id, const std::vector<Variant>& args) const;

private:
    struct Point {
        Guid iid;
        std::size_t limit = 0;
        std::uint32_t nextCookie = 1;
        std::vector<std::pair<std::uint32_t, Ptr<IDispatch>>> sinks;
    };
    Point* find(const Guid& eventsIid);
    const Point* find(const Guid& eventsIid) const;

    mutable std::mutex m_mutex;
    std::vector<Point> m_points;
};

template <class... Interfaces>
class DispatchObject : public Interfaces..., public IConnectionPointContainer {
    static_assert(sizeof...(Interfaces) >= 1, "an automation object implements an interface");
    using Default = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    HRESULT QueryInterface(const Guid& interfaceId, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        void* p = nullptr;
        if (interfaceId == IUnknown::iid)
            p = static_cast<IUnknown*>(static_cast<Default*>(this));
        else if (interfaceId == IDispatch::iid)
            p = static_cast<IDispatch*>(static_cast<Default*>(this));
        else if (interfaceId == IConnectionPointContainer::iid) {
            if (!m_points.empty())
                p = static_cast<IConnectionPointContainer*>(this);
        } else {
            ((p == nullptr && interfaceId == Interfaces::iid ? (p = static_cast<Interfaces*>(this))
                                                             : nullptr),
             ...);
        }
        if (!p)
            return E_NOINTERFACE;
        AddRef();
        *object = p;
        return S_OK;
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
        if (!id)
            return E_POINTER;
        void* iface = nullptr;
        const InterfaceInfo* info = select(interfaceId, iface);
        return info ? info->idOfName(name, id) : DISP_E_UNKNOWNINTERFACE;
    }
    HRESULT Invoke(DISPID id, const Guid& interfaceId, InvokeKind kind, std::vector<Variant>& args,
                   Variant* result, ErrorInfo* error) override
    {
        void* iface = nullptr;
        const InterfaceInfo* info = select(interfaceId, iface);
        if (!info)
            return DISP_E_UNKNOWNINTERFACE;
        return info->invoke(iface, id, kind, args, result, error, m_errorSource);
    }

    HRESULT Advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie) override
    {
        return m_points.advise(eventsIid, sink, cookie);
    }
    HRESULT Unadvise(const Guid& eventsIid, std::uint32_t cookie) override
    {
        return m_points.unadvise(eventsIid, cookie);
    }

    // The object as its default interface.
    IDispatch* dispatch() { return static_cast<Default*>(this); }
    IUnknown* unknown() { return static_cast<Default*>(this); }

protected:
    ~DispatchObject() override = default;

    // The source named by error information (the class's ProgID, as a rule).
    void setErrorSource(std::string source) { m_errorSource = std::move(source); }
    const std::string& errorSource() const { return m_errorSource; }

    void addConnectionPoint(const Guid& eventsIid, std::size_t maxSinks) { m_points.add(eventsIid, maxSinks); }
    void fireEvent(const Guid& eventsIid, DISPID id, const std::vector<Variant>& args = {})
    {
        m_points.fire(eventsIid, id, args);
    }
    std::size_t sinkCount(const Guid& eventsIid) const { return m_points.sinkCount(eventsIid); }

    // Runs `body`; an exception becomes DISP_E_EXCEPTION with error information naming `iid`.
    template <class F>
    HRESULT guard(const Guid& iid, F&& body)
    {
        return GuardedCall(iid, m_errorSource, std::forward<F>(body));
    }

private:
    const InterfaceInfo* select(const Guid& interfaceId, void*& iface)
    {
        if (interfaceId.isNull() || interfaceId == IDispatch::iid) {
            iface = static_cast<Default*>(this);
            return &Default::info();
        }
        const InterfaceInfo* found = nullptr;
        ((found == nullptr && interfaceId == Interfaces::iid
              ? (iface = static_cast<Interfaces*>(this), found = &Interfaces::info())
              : nullptr),
         ...);
        return found;
    }

    std::atomic<std::uint32_t> m_refs{0};
    std::string m_errorSource;
    ConnectionPoints m_points;
};

// Keeps the library that holds the object's code (that of its virtual table) in the process
// until the process ends: whoever holds the object may call and release it whenever it likes,
// also after the library's owner has let go of the library (a node library goes with its last
// node, a display plug-in with its last filter). Nothing happens for code of the program.
PLATFORM_API void KeepCodeLoaded(const IUnknown* object);

// A new object with one reference.
template <class T, class... Args>
Ptr<T> MakeObject(Args&&... args)
{
    return Ptr<T>(new T(std::forward<Args>(args)...));
}

} // namespace Platform
