#include "ScpiCore/Sessions.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "PlatformVisa/Visa.h"

namespace ScpiCore {

namespace {

using Session = std::shared_ptr<CIOBuffer>;

struct SessionList {
    std::mutex m_lock;
    std::map<std::uint32_t, Session> m_sessions;
    std::uint32_t m_nLast = 0;
};

SessionList& List()
{
    static SessionList* list = new SessionList; // never destroyed: exports may run at exit
    return *list;
}

Session Find(std::uint32_t handle)
{
    SessionList& list = List();
    std::lock_guard<std::mutex> lock(list.m_lock);
    auto it = list.m_sessions.find(handle);
    return it == list.m_sessions.end() ? Session() : it->second;
}

// Handles count up, skipping 0 and handles in use.
std::uint32_t Add(Session session)
{
    SessionList& list = List();
    std::lock_guard<std::mutex> lock(list.m_lock);
    std::uint32_t handle = list.m_nLast;
    do {
        ++handle;
    } while (handle == 0 || list.m_sessions.count(handle) != 0);
    list.m_nLast = handle;
    list.m_sessions.emplace(handle, std::move(session));
    return handle;
}

// How long viClose waits for the device thread to disconnect (closing the device's own
// programs included) before it stops the thread.
constexpr std::uint32_t kCloseWaitMs = 60000;

std::uint32_t Remaining(std::chrono::steady_clock::time_point start, std::uint32_t timeoutMs)
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    return spent >= std::int64_t(timeoutMs) ? 0 : std::uint32_t(timeoutMs - spent);
}

} // namespace

bool ResourceAddress(const char* name, std::string* address)
{
    if (!name)
        return false;
    const std::string text(name);
    if (text.size() < 5)
        return false;
    std::size_t cut = std::string::npos;
    for (std::size_t at = text.find("::SNA"); at != std::string::npos;
         at = text.find("::SNA", at + 1)) {
        const std::size_t after = at + 5;
        if (after == text.size() || text.compare(after, 2, "::") == 0) {
            cut = at;
            break;
        }
    }
    if (cut == std::string::npos)
        cut = text.find("::SNA");
    if (cut == std::string::npos)
        return false;
    std::string rest = text.substr(0, cut) + text.substr(cut + 5);
    if (rest.size() > 255)
        return false;
    *address = std::move(rest);
    return true;
}

std::int32_t OpenResource(const char* name, std::uint32_t openTimeout, std::uint32_t* session,
                          DeviceFactory factory)
{
    std::string address;
    if (!ResourceAddress(name, &address))
        return VI_ERROR_INV_RSRC_NAME;
    return OpenSession(address.c_str(), openTimeout, session, factory);
}

std::int32_t OpenSession(const char* address, std::uint32_t openTimeout, std::uint32_t* session,
                         DeviceFactory factory)
{
    auto buffer = std::make_shared<CIOBuffer>();
    CGenericDevice* device = factory(buffer.get());
    buffer->m_pDevice = device;
    device->m_nOpenTimeout = openTimeout;
    std::strncpy(device->m_szResource, address, sizeof device->m_szResource - 1);
    device->StartThread();
    // An immediate open time-out still lets the device thread answer (as libobvisa.so does,
    // 0 stands for 2000 ms).
    const std::uint32_t wait = openTimeout == 0 ? 2000 : openTimeout;
    device->m_hConnectDoneEvent.Reset();
    device->m_hConnectEvent.Set();
    CEvent* done[1] = {&device->m_hConnectDoneEvent};
    std::int32_t status;
    if (WaitForAny(done, 1, wait) == 0) {
        status = device->m_nConnectStatus;
        if (status == 0) {
            const std::uint32_t handle = Add(std::move(buffer));
            if (session)
                *session = handle;
            return VI_SUCCESS;
        }
    } else {
        status = VI_ERROR_TMO;
        device->CancelWaits();
    }
    device->m_hDisconnectDoneEvent.Reset();
    device->m_hDisconnectEvent.Set();
    CEvent* disconnected[1] = {&device->m_hDisconnectDoneEvent};
    WaitForAny(disconnected, 1, wait);
    buffer.reset(); // stops the device thread, then frees the device
    if (session)
        *session = 0;
    return status;
}

std::int32_t CloseSession(std::uint32_t handle)
{
    Session session;
    {
        SessionList& list = List();
        std::lock_guard<std::mutex> lock(list.m_lock);
        auto it = list.m_sessions.find(handle);
        if (it == list.m_sessions.end())
            return VI_ERROR_INV_OBJECT;
        session = std::move(it->second);
        list.m_sessions.erase(it);
    }
    // The device thread disconnects (it owns the device's connection), its long waits cut
    // short; then every call still waiting on the session wakes and the thread is joined. The
    // last call to let go of the session frees it.
    CGenericDevice& device = *session->m_pDevice;
    device.CancelWaits();
    device.m_hDisconnectDoneEvent.Reset();
    device.m_hDisconnectEvent.Set();
    CEvent* done[1] = {&device.m_hDisconnectDoneEvent};
    WaitForAny(done, 1, kCloseWaitMs);
    device.StopThread();
    return VI_SUCCESS;
}

std::int32_t WriteSession(std::uint32_t handle, const unsigned char* bytes, std::uint32_t count,
                          std::uint32_t* returned)
{
    Session session = Find(handle);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    CGenericDevice& device = *session->m_pDevice;
    const std::uint32_t timeout = device.m_nTimeout.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t done = 0;
    bool lost = false;
    if (returned)
        *returned = 0;
    for (;;) {
        // Try the lock without blocking; yield between tries.
        while (!device.m_csInput.try_lock()) {
            if (device.Stopping())
                return VI_ERROR_INV_OBJECT;
            if (Remaining(start, timeout) == 0)
                return VI_ERROR_TMO;
            std::this_thread::yield();
        }
        bool discarded = false;
        int dropped = 0;
        const std::size_t n = session->m_input.Put(bytes + done, count - done, &discarded, &dropped);
        done += std::uint32_t(n);
        if (session->m_input.Complete()) {
            // Older responses no longer count as ready; the device thread picks the message up.
            device.m_hOutputEvent.Reset();
            device.m_hInputEvent.Set();
        }
        if (dropped > 0) {
            // The device thread queues -360 for each dropped message.
            device.m_nInputDropped.fetch_add(dropped);
            device.m_hInputEvent.Set();
        }
        device.m_csInput.unlock();
        if (returned)
            *returned = done;
        if (discarded)
            lost = true;
        if (done == count)
            return lost ? VI_ERROR_IO : VI_SUCCESS;
        // The ring is full of whole messages: wait until the device thread takes one.
        CEvent* events[2] = {&device.m_hSpaceEvent, &device.StopEvent()};
        const std::uint32_t left = Remaining(start, timeout);
        device.m_nSpaceWaiters.fetch_add(1);
        // Room may have come between the Put and the count above.
        const int which = left == 0 ? kWaitTimeout : WaitForAny(events, 2, std::min<std::uint32_t>(left, 50));
        device.m_nSpaceWaiters.fetch_sub(1);
        if (which == kWaitTimeout && Remaining(start, timeout) > 0)
            continue;
        if (which == 1)
            return VI_ERROR_INV_OBJECT;
        if (which == kWaitTimeout)
            return VI_ERROR_TMO;
    }
}

std::int32_t ReadSession(std::uint32_t handle, unsigned char* buffer, std::uint32_t count,
                         std::uint32_t* returned)
{
    Session session = Find(handle);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    CGenericDevice& device = *session->m_pDevice;
    if (returned)
        *returned = 0;
    CEvent* events[2] = {&device.m_hOutputEvent, &device.StopEvent()};
    const std::uint32_t timeout = device.m_nTimeout.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    std::size_t n = 0;
    bool ended = false;
    bool held = false;
    unsigned char last = 0;
    for (;;) {
        const int which = WaitForAny(events, 2, Remaining(start, timeout), kResponseSpin);
        if (which == 1)
            return VI_ERROR_INV_OBJECT;
        if (which == kWaitTimeout)
            return VI_ERROR_TMO;
        std::lock_guard<std::mutex> lock(device.m_csOutput);
        if (session->m_output.Complete()) {
            held = session->m_output.Count() >= kOutputBound;
            n = session->m_output.Take(buffer, count, &ended);
            break;
        }
        // The event outlived the responses it announced (they were read): wait for the next
        // one. The device thread puts a response under this lock before it sets the event.
        device.m_hOutputEvent.Reset();
    }
    // A device thread held at the bound looks again.
    if (held)
        device.m_hDrainEvent.Set();
    if (returned)
        *returned = std::uint32_t(n);
    if (n == 0)
        return VI_ERROR_TMO;
    last = buffer[n - 1];
    const bool term = ended && last == device.m_cTermChar.load(std::memory_order_relaxed);
    if (n == count)
        return term ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS_MAX_CNT;
    return term ? VI_SUCCESS_TERM_CHAR : VI_ERROR_IO;
}

std::int32_t GetSessionAttribute(std::uint32_t handle, std::uint32_t attribute, void* state)
{
    Session session = Find(handle);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    if (!state)
        return VI_ERROR_NSUP_ATTR_STATE;
    CGenericDevice& device = *session->m_pDevice;
    if (attribute == VI_ATTR_TERMCHAR) {
        const ViUInt8 c = device.m_cTermChar.load();
        std::memcpy(state, &c, sizeof c);
        return VI_SUCCESS;
    }
    if (attribute == VI_ATTR_TMO_VALUE) {
        const ViUInt32 t = device.m_nTimeout.load();
        std::memcpy(state, &t, sizeof t);
        return VI_SUCCESS;
    }
    return VI_ERROR_NSUP_ATTR;
}

std::int32_t SetSessionAttribute(std::uint32_t handle, std::uint32_t attribute, std::uint64_t state)
{
    Session session = Find(handle);
    if (!session)
        return VI_ERROR_INV_OBJECT;
    CGenericDevice& device = *session->m_pDevice;
    if (attribute == VI_ATTR_TERMCHAR) {
        device.m_cTermChar.store(std::uint8_t(state & 0xFF));
        return VI_SUCCESS;
    }
    if (attribute == VI_ATTR_TMO_VALUE) {
        device.m_nTimeout.store(std::uint32_t(state & 0xFFFFFFFFu));
        return VI_SUCCESS;
    }
    return VI_ERROR_NSUP_ATTR;
}

std::size_t SessionCount()
{
    SessionList& list = List();
    std::lock_guard<std::mutex> lock(list.m_lock);
    return list.m_sessions.size();
}

} // namespace ScpiCore
