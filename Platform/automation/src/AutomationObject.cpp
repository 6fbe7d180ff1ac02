/*
 * Keeps, for each events interface id, a list of sinks with their cookies, and calls those sinks
 * when an event fires. add() must create a point before advise() can attach a sink to it; the
 * cookie advise() hands out is what unadvise() later needs. All points share one mutex, which is
 * held only while the lists are read or changed and not while a sink is called.
 */
#include "Platform/AutomationObject.h"

namespace Platform {

// Takes no lock itself: the caller must hold m_mutex, and the pointer is good only until m_points
// next grows.
ConnectionPoints::Point* ConnectionPoints::find(const Guid& eventsIid)
{
    for (Point& p : m_points)
        if (p.iid == eventsIid)
            return &p;
    return nullptr;
}

const ConnectionPoints::Point* ConnectionPoints::find(const Guid& eventsIid) const
{
    return const_cast<ConnectionPoints*>(this)->find(eventsIid);
}

void ConnectionPoints::add(const Guid& eventsIid, std::size_t maxSinks)
{
    std::lock_guard lock(m_mutex);
    // Adding an interface twice only changes its limit. Sinks already attached stay, even when the
    // new limit is below their number.
    if (Point* p = find(eventsIid)) {
        p->limit = maxSinks;
        return;
    }
    Point p;
    p.iid = eventsIid;
    p.limit = maxSinks;
    m_points.push_back(std::move(p));
}

bool ConnectionPoints::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_points.empty();
}

HRESULT ConnectionPoints::advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    Point* p = find(eventsIid);
    if (!p)
        return CONNECT_E_NOCONNECTION;
    if (p->sinks.size() >= p->limit)
        return CONNECT_E_ADVISELIMIT;
    std::uint32_t c = p->nextCookie++;
    if (c == 0)  // after wrapping round; 0 is never a cookie
        c = p->nextCookie++;
    p->sinks.emplace_back(c, Ptr<IDispatch>(sink));
    *cookie = c;
    return S_OK;
}

HRESULT ConnectionPoints::unadvise(const Guid& eventsIid, std::uint32_t cookie)
{
    Ptr<IDispatch> dropped;  // released outside the lock
    {
        std::lock_guard lock(m_mutex);
        Point* p = find(eventsIid);
        if (!p)
            return CONNECT_E_NOCONNECTION;
        for (auto it = p->sinks.begin(); it != p->sinks.end(); ++it) {
            if (it->first == cookie) {
                dropped = std::move(it->second);
                p->sinks.erase(it);
                return S_OK;
            }
        }
    }
    return CONNECT_E_NOCONNECTION;
}

std::size_t ConnectionPoints::sinkCount(const Guid& eventsIid) const
{
    std::lock_guard lock(m_mutex);
    const Point* p = find(eventsIid);
    return p ? p->sinks.size() : 0;
}

void ConnectionPoints::fire(const Guid& eventsIid, DISPID id, const std::vector<Variant>& args) const
{
    // Sinks are copied out first, so one that calls advise() or unadvise() from its handler
    // neither deadlocks nor disturbs the loop.
    std::vector<Ptr<IDispatch>> sinks;
    {
        std::lock_guard lock(m_mutex);
        const Point* p = find(eventsIid);
        if (!p)
            return;
        for (const auto& s : p->sinks)
            sinks.push_back(s.second);
    }
    for (const Ptr<IDispatch>& sink : sinks) {
        // A fresh copy for each sink keeps changes made by one from reaching the next.
        std::vector<Variant> copy = args;
        sink->Invoke(id, Guid{}, InvokeKind::Method, copy, nullptr, nullptr);
    }
}

} // namespace Platform
