#pragma once
// Link points: the named inputs and outputs of a node.
//
// An output talks to the queue behind it through IDispatcher; an input subscribes to queues
// through ISubscribersManager and reads through one ISubscriber per queue. The controller's
// packet queue implements these interfaces; the link points never see its class.
//
// Lock order across the scheme machinery: an input's lock, then a queue's lock, then the
// processor's notification lock. An input's handler lock is taken before a queue's lock too
// (a handler may take its packet from the subscription it received). An input's lock guards
// changes of its subscriptions; reading goes without it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/Export.h"
#include "FlowCore/Object.h"
#include "OrbelanCommon/Thread.h"

namespace FlowCore {

class CBasePacket;
class CInLinkPoint;
class IBasePluginInterface;

// Tag a node gives its link points at registration; stored and never interpreted.
enum ELinkPointType { lptUndefined = 0, lptData = 1 };

// The output side of a packet queue.
class FLOWCORE_API IDispatcher {
public:
    // Empties the queue; 0.
    virtual int Reset() = 0;
    // 0: the queue took the packet and cleared `packet`. PLT_ERROR_QUEUE_FULL: refused (full or
    // locked); the packet stays with the caller.
    virtual int AddPacket(CBasePacket*& packet) = 0;
    virtual bool QueueFull() = 0;

protected:
    ~IDispatcher() = default;
};

// One input's place in one queue.
class FLOWCORE_API ISubscriber {
public:
    // The current packet, which stays the queue's; null when none waits.
    virtual CBasePacket* GetPacketRef() = 0;
    virtual bool GetPacketReady() = 0;
    // The current packet, now owned by the caller; null when none waits.
    virtual CBasePacket* GetPacketCopyAndRelease() = 0;
    // Passes the current packet without taking it; 0.
    virtual int ReleasePacket() = 0;
    // Delivers the current packet to the input's handler, if any.
    virtual void NotifySubscriber() = 0;
    virtual CInLinkPoint* GetInLinkPoint() = 0;

protected:
    ~ISubscriber() = default;
};

// The input side of a packet queue.
class FLOWCORE_API ISubscribersManager {
public:
    // The subscription of `input`, or null.
    virtual ISubscriber* Subscriber(CInLinkPoint* input) = 0;
    // A new subscription of `input`.
    virtual ISubscriber* RegisterSubscriber(CInLinkPoint* input) = 0;
    // Removes the subscription of `input`; 0.
    virtual int UnregisterSubscriber(CInLinkPoint* input) = 0;

protected:
    ~ISubscribersManager() = default;
};

// A packet handler of an input: (subscription, packet, taken). A handler that keeps the packet
// takes it with GetPacketCopyAndRelease() on the subscription and sets `taken`; otherwise the
// packet is passed for this input after the handler returns.
using TInPacketEvent = std::function<void(ISubscriber*, CBasePacket*, bool&)>;

// Binds a member function of a node as an input's packet handler.
template <typename T>
TInPacketEvent BindInPacketEvent(T* object, void (T::*method)(ISubscriber*, CBasePacket*, bool&))
{
    return [object, method](ISubscriber* s, CBasePacket* p, bool& taken) {
        (object->*method)(s, p, taken);
    };
}

class FLOWCORE_API IOutLinkPoint {
public:
    virtual int AddPacket(CBasePacket*& packet) = 0;
    virtual int AddPacketSync(CBasePacket*& packet, unsigned long timeoutMs, void* reserved) = 0;
    virtual bool IsLinked() = 0;
    virtual const char* GetName() = 0;
    virtual ~IOutLinkPoint();
};

class FLOWCORE_API IInLinkPoint {
public:
    virtual void SetEvent(TInPacketEvent handler, bool useGuiThread) = 0;
    virtual bool IsLinked() = 0;
    virtual bool GetPacketReady() = 0;
    virtual CBasePacket* GetPacketRef() = 0;
    virtual CBasePacket* GetPacketCopyAndRelease() = 0;
    virtual int ReleasePacket() = 0;
    virtual const char* GetName() = 0;
    virtual ~IInLinkPoint();
};

class FLOWCORE_API COutLinkPoint : public IOutLinkPoint {
public:
    COutLinkPoint(const char* name, CMetaClassSet classes, IBasePluginInterface* owner,
                  ELinkPointType type);
    ~COutLinkPoint() override;
    COutLinkPoint(const COutLinkPoint&) = delete;
    COutLinkPoint& operator=(const COutLinkPoint&) = delete;

    // PLT_ERROR_NO_LINK without a queue (the packet stays with the caller); otherwise the
    // queue's answer.
    int AddPacket(CBasePacket*& packet) override;
    // Synchronous sending is not offered: always PLT_ERROR_PROCESS_STOP, nothing is sent.
    int AddPacketSync(CBasePacket*& packet, unsigned long timeoutMs, void* reserved) override;
    bool IsLinked() override;
    const char* GetName() override;

    const CMetaClassSet& GetClassSet() const { return m_classes; }
    ELinkPointType GetType() const { return m_type; }
    IDispatcher* GetDispatcher() const { return m_dispatcher.load(std::memory_order_acquire); }
    void SetDispatcher(IDispatcher* dispatcher);
    IBasePluginInterface* GetPlugin() const { return m_plugin.load(std::memory_order_acquire); }
    void SetPlugin(IBasePluginInterface* plugin);

private:
    std::string m_name;
    CMetaClassSet m_classes;
    ELinkPointType m_type;
    std::atomic<IDispatcher*> m_dispatcher{nullptr};
    std::atomic<IBasePluginInterface*> m_plugin;
};

class FLOWCORE_API CInLinkPoint final : public IInLinkPoint, public PLCore::CSafeObject {
public:
    CInLinkPoint(const char* name, CMetaClassSet classes, IBasePluginInterface* owner,
                 ELinkPointType type, TInPacketEvent handler = {}, bool useGuiThread = false);
    ~CInLinkPoint() override;

    // Sets (or clears, with an empty handler) the packet handler and where it runs.
    void SetEvent(TInPacketEvent handler, bool useGuiThread) override;
    bool EventAssigned() const { return m_assigned.load(std::memory_order_acquire); }
    bool EventUseGuiThread() const { return m_useGuiThread.load(std::memory_order_acquire); }
    // Runs the handler under the handler lock; an exception it throws is shown, naming the node
    // and the input, and goes no further. Without a handler nothing happens.
    void EventFire(ISubscriber* subscription, CBasePacket* packet, bool& taken);

    // True once the input is subscribed to at least one queue.
    bool IsLinked() override;
    unsigned GetSubscriptionCount() const;
    // Throws std::out_of_range for an index not below the count.
    ISubscriber* GetSubscription(unsigned index) const;
    int AddSubscription(ISubscribersManager* manager);
    int RemoveSubscription(ISubscribersManager* manager);

    bool GetPacketReady() override;
    // The next waiting packet, read in turn from the subscriptions (the one that delivered last
    // is asked last). It stays its queue's until ReleasePacket().
    CBasePacket* GetPacketRef() override;
    // As GetPacketRef(), but passed for this input and owned by the caller.
    CBasePacket* GetPacketCopyAndRelease() override
    {
        const SubscriptionList& list = Subscriptions();
        // One subscription (the usual case) that delivered last: the only one to ask.
        if (list.size() == 1 && m_cursor.load(std::memory_order_relaxed) == 0)
            return list[0]->GetPacketCopyAndRelease();
        return ReadCopyRoundRobin();
    }
    // Passes the packet of the subscription that delivered last.
    int ReleasePacket() override;
    const char* GetName() override;

    const CMetaClassSet& GetClassSet() const { return m_classes; }
    ELinkPointType GetType() const { return m_type; }
    IBasePluginInterface* GetPlugin() const { return m_plugin.load(std::memory_order_acquire); }
    void SetPlugin(IBasePluginInterface* plugin);

private:
    using SubscriptionList = std::vector<ISubscriber*>;
    CBasePacket* ReadCopyRoundRobin();
    template <typename Ask>
    CBasePacket* ReadRoundRobin(Ask ask);
    template <typename Ask>
    [[gnu::noinline]] CBasePacket* ReadRoundRobinFrom(const SubscriptionList& list, Ask ask);

    const SubscriptionList& Subscriptions() const
    {
        return *m_subscriptions.load(std::memory_order_acquire);
    }
    // Makes `list` the current list; the input's lock is held.
    void Publish(SubscriptionList list);

    // Guarded by the handler lock.
    TInPacketEvent m_handler;
    std::atomic<bool> m_assigned{false};
    std::atomic<bool> m_useGuiThread{false};
    // The index of the subscription that delivered last.
    std::atomic<unsigned> m_cursor{0};
    std::string m_name;
    CMetaClassSet m_classes;
    ELinkPointType m_type;
    // The subscriptions are changed under the input's lock and read without it: every change
    // publishes a new list, and the lists made stay until the input goes.
    std::atomic<const SubscriptionList*> m_subscriptions{nullptr};
    std::vector<std::unique_ptr<SubscriptionList>> m_lists;
    std::atomic<IBasePluginInterface*> m_plugin;
    // Makes handler calls of this input mutually exclusive between threads.
    PLCore::CSafeObject m_handlerLock;
};

} // namespace FlowCore
