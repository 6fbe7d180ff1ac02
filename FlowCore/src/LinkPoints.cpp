/*
 * Implements the two ends of a link between nodes. An output hands each packet to its current
 * dispatcher, and an input draws packets from its list of subscriptions in turn, with m_cursor
 * marking the one that delivered last so that ReleasePacket can go back to it. A subscription list
 * is copied, changed and published whole under the input's own lock, and the reading methods here
 * take no lock. The packet handler has a separate lock, which is held while it runs.
 */
#include "FlowCore/LinkPoints.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "FlowCore/CoreDebug.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace FlowCore {

namespace {

const char* const kSourceFile = "LinkPoints";

// Adds the compile date and the unit name, so callers pass just the function, the line and the
// failed expression.
void Report(const char* function, int line, const char* expression)
{
    PLCore::AssertFunction(__DATE__, kSourceFile, function, line, expression);
}

} // namespace

IOutLinkPoint::~IOutLinkPoint() = default;
IInLinkPoint::~IInLinkPoint() = default;

// ---------------------------------------------------------------- COutLinkPoint

COutLinkPoint::COutLinkPoint(const char* name, CMetaClassSet classes, IBasePluginInterface* owner,
                             ELinkPointType type)
    : m_name(name ? name : ""), m_classes(std::move(classes)), m_type(type), m_plugin(owner)
{
}

COutLinkPoint::~COutLinkPoint() = default;

int COutLinkPoint::AddPacket(CBasePacket*& packet)
{
    // Loaded once into a local, so a SetDispatcher(nullptr) on another thread cannot slip in
    // between the test and the call. Without a dispatcher the packet is left as it was.
    IDispatcher* dispatcher = m_dispatcher.load(std::memory_order_acquire);
    if (!dispatcher)
        return PLT_ERROR_NO_LINK;
    return dispatcher->AddPacket(packet);
}

int COutLinkPoint::AddPacketSync(CBasePacket*&, unsigned long, void*)
{
    return PLT_ERROR_PROCESS_STOP;
}

bool COutLinkPoint::IsLinked()
{
    return m_dispatcher.load(std::memory_order_acquire) != nullptr;
}

const char* COutLinkPoint::GetName()
{
    return m_name.c_str();
}

// The release store pairs with the acquire loads above: a thread that sees the pointer also sees
// what was written to the dispatcher before it was set. Null unlinks the output.
void COutLinkPoint::SetDispatcher(IDispatcher* dispatcher)
{
    m_dispatcher.store(dispatcher, std::memory_order_release);
}

void COutLinkPoint::SetPlugin(IBasePluginInterface* plugin)
{
    m_plugin.store(plugin, std::memory_order_release);
}

// ---------------------------------------------------------------- CInLinkPoint

CInLinkPoint::CInLinkPoint(const char* name, CMetaClassSet classes, IBasePluginInterface* owner,
                           ELinkPointType type, TInPacketEvent handler, bool useGuiThread)
    : m_name(name ? name : ""), m_classes(std::move(classes)), m_type(type), m_plugin(owner)
{
    // An empty list goes in first, so m_subscriptions points to a list before the first read.
    Publish({});
    SetEvent(std::move(handler), useGuiThread);
}

// Makes the list the current one. Superseded lists stay in m_lists, so a reader still walking one
// keeps valid memory; growth of m_lists moves the unique_ptrs and not the lists. Outside the
// constructor the caller must hold the input's lock, because push_back and the store have to
// happen as one step.
void CInLinkPoint::Publish(SubscriptionList list)
{
    m_lists.push_back(std::make_unique<SubscriptionList>(std::move(list)));
    m_subscriptions.store(m_lists.back().get(), std::memory_order_release);
}

CInLinkPoint::~CInLinkPoint() = default;

// Waits for a running handler, because EventFire holds the same lock during the call. Once this
// returns, the previous handler is no longer running on another thread. An empty handler clears
// the event.
void CInLinkPoint::SetEvent(TInPacketEvent handler, bool useGuiThread)
{
    std::lock_guard lock(m_handlerLock);
    m_assigned.store(static_cast<bool>(handler), std::memory_order_release);
    m_handler = std::move(handler);
    m_useGuiThread.store(useGuiThread, std::memory_order_release);
}

// Runs the handler and turns whatever it throws into an error message, so no exception of the
// handler reaches the caller. The first test skips the lock for inputs without a handler; the
// second, under the lock, catches a handler cleared in between.
void CInLinkPoint::EventFire(ISubscriber* subscription, CBasePacket* packet, bool& taken)
{
    if (!EventAssigned())
        return;
    std::string failure;
    bool failed = false, hasText = false;
    {
        std::lock_guard lock(m_handlerLock);
        if (!m_handler)
            return;   // cleared meanwhile
        try {
            m_handler(subscription, packet, taken);
        } catch (const std::exception& e) {
            failed = hasText = true;
            // Copied because the exception object is gone once the catch block ends, while the
            // message is shown later.
            failure = e.what();
        } catch (...) {
            failed = true;
        }
    }
    // Shown outside the handler lock: the box waits for the user-interface thread, which may
    // want to run this input's handler meanwhile.
    if (failed) {
        IBasePluginInterface* node = GetPlugin();
        const std::string nodeName = node ? node->Name() : std::string();
        const std::string format = Platform::Translate(
            PLOTARA_DOMAIN, "Исключение в обработчике входа \"%2\" модуля \"%1\":\r\n%0");
        // The arguments fill %0, %1 and %2 in this order: exception text, node name, input name.
        // An exception not derived from std::exception has no text and passes null.
        ShowErrorMessage(format.c_str(), hasText ? failure.c_str() : nullptr, nodeName.c_str(),
                         m_name.c_str());
    }
}

bool CInLinkPoint::IsLinked()
{
    return !Subscriptions().empty();
}

unsigned CInLinkPoint::GetSubscriptionCount() const
{
    return static_cast<unsigned>(Subscriptions().size());
}

ISubscriber* CInLinkPoint::GetSubscription(unsigned index) const
{
    // One reference serves both the test and the access, so a list published meanwhile cannot make
    // the index invalid.
    const SubscriptionList& list = Subscriptions();
    if (index >= list.size())
        throw std::out_of_range("vector");
    return list[index];
}

int CInLinkPoint::AddSubscription(ISubscribersManager* manager)
{
    // Registration happens before the lock is taken. A null manager and a refused registration end
    // in the same report, so null never enters the list.
    ISubscriber* subscriber = manager ? manager->RegisterSubscriber(this) : nullptr;
    if (!subscriber) {
        Report("CInLinkPoint::AddSubscription", __LINE__, "subscriber != NULL");
        return 0;
    }
    std::lock_guard lock(*this);
    // Works on a copy: readers may be walking the published list, which must not change under
    // them.
    SubscriptionList list = Subscriptions();
    list.push_back(subscriber);
    Publish(std::move(list));
    return 0;
}

int CInLinkPoint::RemoveSubscription(ISubscribersManager* manager)
{
    bool noSubscriber = false, notListed = false, unregisterFailed = false;
    {
        std::lock_guard lock(*this);
        ISubscriber* subscriber = manager ? manager->Subscriber(this) : nullptr;
        if (!subscriber) {
            noSubscriber = true;
        } else {
            SubscriptionList list = Subscriptions();
            // The search runs from the end, so the latest of several equal entries goes: {A, B, A}
            // becomes {A, B}.
            auto it = std::find(list.rbegin(), list.rend(), subscriber);
            if (it == list.rend()) {
                notListed = true;
            } else {
                // base() of a reverse iterator points one element past the one it denotes, hence
                // the step with std::next before converting.
                list.erase(std::next(it).base());
                Publish(std::move(list));
                // Unregistered after the shorter list is published, so a read that starts from now
                // on no longer finds this subscriber.
                unregisterFailed = manager->UnregisterSubscriber(this) != 0;
            }
        }
    }
    // Reported outside the lock: the report may wait for the user-interface thread.
    if (noSubscriber)
        Report("CInLinkPoint::RemoveSubscription", __LINE__, "subscriber!=NULL");
    if (notListed)
        Report("CInLinkPoint::RemoveSubscription", __LINE__, "Index>=0");
    if (unregisterFailed)
        Report("CInLinkPoint::RemoveSubscription", __LINE__, "PS->UnregisterSubscriber(this)==0");
    return 0;
}

bool CInLinkPoint::GetPacketReady()
{
    for (ISubscriber* s : Subscriptions())
        if (s->GetPacketReady())
            return true;
    return false;
}

// Calls ask on the subscriptions in turn until one returns a packet; null means that none had one.
// The short path can leave m_cursor alone, since it is already 0.
template <typename Ask>
CBasePacket* CInLinkPoint::ReadRoundRobin(Ask ask)
{
    const SubscriptionList& list = Subscriptions();
    // One subscription (the usual case) that delivered last: the only one to ask.
    if (list.size() == 1 && m_cursor.load(std::memory_order_relaxed) == 0)
        return ask(list[0]);
    return ReadRoundRobinFrom(list, ask);
}

template <typename Ask>
CBasePacket* CInLinkPoint::ReadRoundRobinFrom(const SubscriptionList& list, Ask ask)
{
    const std::size_t count = list.size();
    if (count == 0)
        return nullptr;
    unsigned cursor = m_cursor.load(std::memory_order_relaxed);
    // The list may have shrunk since the last read, leaving the cursor past its end.
    if (cursor >= count) {
        cursor = 0;
        m_cursor.store(0, std::memory_order_relaxed);
    }
    // The subscription that delivered last is asked last.
    std::size_t index = cursor;
    // With 3 subscriptions and cursor 1 the order is 2, 0, 1. The cursor moves just when a packet
    // is found, so a fruitless round does not change whose turn is next.
    for (std::size_t step = 1; step <= count; ++step) {
        if (++index == count)
            index = 0;
        if (CBasePacket* packet = ask(list[index])) {
            m_cursor.store(static_cast<unsigned>(index), std::memory_order_relaxed);
            return packet;
        }
    }
    return nullptr;
}

CBasePacket* CInLinkPoint::GetPacketRef()
{
    return ReadRoundRobin([](ISubscriber* s) { return s->GetPacketRef(); });
}

CBasePacket* CInLinkPoint::ReadCopyRoundRobin()
{
    // Uses the same m_cursor as GetPacketRef, so mixing both kinds of read keeps one rotation.
    return ReadRoundRobinFrom(Subscriptions(),
                              [](ISubscriber* s) { return s->GetPacketCopyAndRelease(); });
}

// Goes to the subscription under the cursor, so it has to follow the read it belongs to, before
// another read moves the cursor. The range test covers an empty or shortened list.
int CInLinkPoint::ReleasePacket()
{
    const SubscriptionList& list = Subscriptions();
    const unsigned cursor = m_cursor.load(std::memory_order_relaxed);
    if (cursor < list.size())
        list[cursor]->ReleasePacket();
    return 0;
}

const char* CInLinkPoint::GetName()
{
    return m_name.c_str();
}

void CInLinkPoint::SetPlugin(IBasePluginInterface* plugin)
{
    m_plugin.store(plugin, std::memory_order_release);
}

} // namespace FlowCore
