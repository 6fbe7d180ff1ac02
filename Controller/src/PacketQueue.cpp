/*
 * Holds the packets sent by one output until the subscribed inputs have passed them, and tells the
 * processor which nodes have work. Positions are running numbers: m_head belongs to the oldest
 * stored packet, and a subscription's m_next minus m_head is its index in m_packets. AddPacket
 * stores a packet with a count of its readers and announces it. PassStep moves one subscription
 * on, takes the packet out when its last reader leaves, and wakes the producer when a full queue
 * gains room. m_lock guards packets and subscriptions; the waiting counts are also read without
 * it, as a quick check.
 */
#include "Controller/PacketQueue.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Diagnostics.h"
#include "ProcessorWorker.h"

namespace Controller {

using FlowCore::CBasePacket;
using FlowCore::CInLinkPoint;

namespace {

const char* const kSourceFile = "PacketQueue";

void Report(const char* function, int line, const char* expression)
{
    PLCore::AssertFunction(__DATE__, kSourceFile, function, line, expression);
}

bool Alive(const CBasePacket* packet)
{
    return packet && packet->Allocated();
}

} // namespace

CQueueError::~CQueueError() = default;

// Slow path of the lock. It waits on plain loads and tries the exchange when the lock looks free,
// so waiting threads do not keep writing to the shared cache line. After at most a hundred counted
// rounds it yields instead of pausing, which lets a holder without a core run on.
void CQueueLock::LockContended()
{
    for (int spins = 0;; ++spins) {
        while (m_held.load(std::memory_order_relaxed)) {
            if (spins < 100) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
                ++spins;
            } else {
                std::this_thread::yield();
            }
        }
        if (!m_held.exchange(true, std::memory_order_acquire))
            return;
    }
}

// ---------------------------------------------------------------- CQueueSubscriber

CQueueSubscriber::CQueueSubscriber(CPacketQueue* queue, unsigned readPosition,
                                   CInLinkPoint* input)
    : m_next((queue ? queue->m_head : 0) + readPosition), m_queue(queue), m_input(input)
{
}

// Looks at the next packet without passing it: the queue keeps ownership and m_next stays. With
// m_head 40 and m_next 42 the packet is at index 2. Null means nothing waits. ReleasePacket ends
// the use and may delete the packet.
CBasePacket* CQueueSubscriber::GetPacketRef()
{
    // Quick exit without the lock. The capture flag is set here too, so a ReleasePacket after an
    // empty look does not report a missing capture.
    if (Waiting() == 0) {
        m_packetCapture.store(true, std::memory_order_release);
        return nullptr;
    }
    std::lock_guard lock(m_queue->m_lock);
    m_packetCapture.store(true, std::memory_order_release);
    if (m_next >= m_queue->Tail())
        return nullptr;
    CBasePacket* packet = m_queue->m_packets[m_next - m_queue->m_head].packet;
    if (!Alive(packet))
        throw CQueueError("GetPacketRef: Запрашиваемый пакет повреждён или уничтожен");
    return packet;
}

bool CQueueSubscriber::GetPacketReady()
{
    return GetPacketCount() != 0;
}

// Passes one packet for this subscription and returns it, or null when none is left. The caller
// must hold the queue's lock. If removed comes back true, the queue has let go of the packet and
// the caller owns it; otherwise it is still stored and must not be deleted.
inline CBasePacket* CQueueSubscriber::PassStep(bool& removed)
{
    removed = false;
    CPacketQueue& queue = *m_queue;
    const std::size_t count = queue.m_packets.size();
    const std::uint64_t tail = queue.m_head + count;
    if (m_next >= tail)
        return nullptr;
    const std::size_t index = static_cast<std::size_t>(m_next - queue.m_head);
    CPacketQueue::SEntry& entry = queue.m_packets[index];
    CBasePacket* packet = entry.packet;
    ++m_next;
    SetWaiting(tail - m_next);
    if (!Alive(packet))
        throw CQueueError(
            "GetPacketCopyAndRelease: Запрашиваемый пакет повреждён или уничтожен");
    m_packetCapture.store(false, std::memory_order_release);
    // Every subscription passes its packets in order, so the last one to pass a packet finds
    // it the oldest.
    if (--entry.readers == 0 && index == 0) {
        queue.m_packets.pop_front();
        ++queue.m_head;
        removed = true;
        // From full to not full: the producer may send again.
        if (count == static_cast<std::size_t>(queue.m_queueSize))
            queue.NotifyProducer();
    }
    return packet;
}

CBasePacket* CQueueSubscriber::GetPacketAndRelease(bool& removed)
{
    return PassStep(removed);
}

// Gives the caller a packet it owns. With two subscriptions, the first to pass gets a copy and the
// second the stored packet itself. The copy is made under the lock, as the other reader could
// delete the original meanwhile.
CBasePacket* CQueueSubscriber::GetPacketCopyAndRelease()
{
    if (Waiting() == 0)
        return nullptr;
    CBasePacket* result = nullptr;
    {
        std::lock_guard lock(m_queue->m_lock);
        bool removed = false;
        CBasePacket* packet = PassStep(removed);
        if (!packet)
            return nullptr;
        // Others still read the stored packet: this input gets its own copy.
        result = removed ? packet : packet->CopyPacket();
    }
    if (!result)
        Report("CQueueSubscriber::GetPacketCopyAndRelease", __LINE__, "pPacket");
    return result;
}

int CQueueSubscriber::ReleasePacket()
{
    if (!m_queue) {
        Report("CQueueSubscriber::ReleasePacket", __LINE__, "PacketQueue");
        return 0;
    }
    bool captured, empty, removed = false;
    CBasePacket* packet = nullptr;
    {
        std::lock_guard lock(m_queue->m_lock);
        // Both conditions are noted before PassStep, which clears the capture flag and may empty
        // the queue.
        captured = m_packetCapture.load(std::memory_order_acquire);
        empty = m_queue->m_packets.empty();
        packet = PassStep(removed);
    }
    // Reported outside the lock: the report may wait for the user-interface thread.
    if (!captured)
        Report("CQueueSubscriber::ReleasePacket", __LINE__, "PacketCapture == true");
    if (empty)
        Report("CQueueSubscriber::ReleasePacket", __LINE__, "!PacketQueue->Packets.empty()");
    if (removed)
        delete packet;
    return 0;
}

std::uint8_t CQueueSubscriber::GetNotificationType()
{
    if (!m_input || !m_input->EventAssigned())
        return 0;
    return m_input->EventUseGuiThread() ? 2 : 1;
}

// Hands the next packet to the input's event; false means no event was fired. A handler that sets
// taken has dealt with the packet itself, otherwise it is released here.
bool CQueueSubscriber::DeliverToHandler()
{
    if (!m_input) {
        Report("CQueueSubscriber::NotifySubscriber", __LINE__, "LinkPoint!=NULL");
        return false;
    }
    CBasePacket* packet = GetPacketRef();
    if (!packet)
        return false;
    m_packetCapture.store(true, std::memory_order_release);
    bool taken = false;
    m_input->EventFire(this, packet, taken);
    if (!taken)
        ReleasePacket();
    return true;
}

// ---------------------------------------------------------------- CPacketQueue

CPacketQueue::CPacketQueue(int queueSize, IProcessor* processor, FlowCore::IOutLinkPoint* output)
    : m_processor(processor),
      m_engine(dynamic_cast<CProcessor*>(processor)),
      m_output(output),
      m_producerPoint(dynamic_cast<FlowCore::COutLinkPoint*>(output))
{
    SetQueueSize(queueSize);
}

CPacketQueue::~CPacketQueue()
{
    std::lock_guard lock(m_lock);
    while (!m_subscribers.empty()) {
        delete m_subscribers.back();
        m_subscribers.pop_back();
    }
    m_packets.for_each([](const SEntry& entry) { delete entry.packet; });
    m_packets.clear();
}

// The limit is at least 10: a request for 3 gives 10, one for 50 gives 50. Lowering it drops no
// stored packets; AddPacket refuses new ones until enough have left.
void CPacketQueue::SetQueueSize(int queueSize)
{
    std::lock_guard lock(m_lock);
    m_queueSize = std::max(queueSize, 10);
}

int CPacketQueue::GetQueueSize() const
{
    std::lock_guard lock(m_lock);
    return m_queueSize;
}

// Deletes the stored packets, read or not. m_head moves past them instead of going back: head 7
// with 3 packets becomes 10, and the subscriptions are set to 10 with nothing waiting.
int CPacketQueue::Reset()
{
    std::lock_guard lock(m_lock);
    m_packets.for_each([](const SEntry& entry) { delete entry.packet; });
    m_head += m_packets.size();
    m_packets.clear();
    for (CQueueSubscriber* s : m_subscribers)
        s->m_next = m_head;
    RecountWaiting();
    return 0;
}

FlowCore::IBasePluginInterface* CPacketQueue::ReadyProducer() const
{
    if (!m_producerPoint)
        return nullptr;
    FlowCore::IBasePluginInterface* producer = m_producerPoint->GetPlugin();
    return producer && producer->Initialized() ? producer : nullptr;
}

void CPacketQueue::NotifyProducer()
{
    if (!m_processor)
        return;
    FlowCore::IBasePluginInterface* producer = ReadyProducer();
    if (!producer)
        return;
    if (!m_engine) {
        m_processor->AddNotification(producer);
        return;
    }
    // A processing step of the producer that waits already sees the room as well.
    if (m_producerQueued.load(std::memory_order_acquire))
        return;
    // Set before the hand-over, because the step may run and clear the flag at once.
    m_producerQueued.store(true, std::memory_order_relaxed);
    const SQueueNotice step{nullptr, producer, nullptr, &m_producerQueued};
    if (m_engine->BatchIsOpen()) {
        m_engine->AddToBatch(step);
        m_engine->BatchAdded();
        return;
    }
    m_engine->AddNotifications(&step, 1);
}

namespace {
// The node of the subscription's input when it is initialised, else null.
FlowCore::IBasePluginInterface* ReadyReceiver(CQueueSubscriber* s)
{
    FlowCore::CInLinkPoint* input = s->GetInLinkPoint();
    FlowCore::IBasePluginInterface* receiver = input ? input->GetPlugin() : nullptr;
    return receiver && receiver->Initialized() ? receiver : nullptr;
}
} // namespace

void CPacketQueue::NotifyAdded()
{
    if (!m_processor)
        return;
    if (!m_engine) {
        FlowCore::IBasePluginInterface* producer = ReadyProducer();
        for (CQueueSubscriber* s : m_subscribers)
            if (ReadyReceiver(s))
                m_processor->AddNotification(s);
        if (producer)
            m_processor->AddNotification(producer);
        return;
    }
    // No second step of the producer while one made by this queue waits. (The flag is only
    // cleared while such a step exists, so it cannot change under the lock now.)
    FlowCore::IBasePluginInterface* producer = nullptr;
    if (!m_producerQueued.load(std::memory_order_acquire)) {
        producer = ReadyProducer();
        if (producer)
            m_producerQueued.store(true, std::memory_order_relaxed);
    }
    // One hand-over to the processor for the whole packet.
    SQueueNotice items[5];
    std::size_t count = 0;
    // A hand-over happens at four entries, so a place stays free for the producer's step. Six
    // ready receivers give one hand-over of four, then one with two receivers and the producer, if
    // it needs a step.
    for (CQueueSubscriber* s : m_subscribers) {
        FlowCore::IBasePluginInterface* receiver = ReadyReceiver(s);
        if (!receiver)
            continue;
        items[count++] = {s, receiver, s, nullptr};
        if (count == std::size(items) - 1) {
            m_engine->AddNotifications(items, count);
            count = 0;
        }
    }
    if (producer)
        items[count++] = {nullptr, producer, nullptr, &m_producerQueued};
    if (count > 0)
        m_engine->AddNotifications(items, count);
}

// Takes ownership on success and sets the caller's pointer to null. On PLT_ERROR_QUEUE_FULL, which
// a locked queue also returns, the caller still owns the packet. A null or unallocated packet
// throws CQueueError.
int CPacketQueue::AddPacket(CBasePacket*& packet)
{
    if (!Alive(packet))
        throw CQueueError("AddPacket: Добавляемый в очередь пакет повреждён");
    std::lock_guard lock(m_lock);
    if (m_locked.load(std::memory_order_relaxed) ||
        m_packets.size() >= static_cast<std::size_t>(m_queueSize))
        return FlowCore::PLT_ERROR_QUEUE_FULL;
    // The reader count is the number of subscriptions at this moment; one that registers later
    // starts behind this packet and is not counted.
    m_packets.push_back({packet, m_subscribers.size()});
    packet = nullptr;
    // Every initialised receiver, then the sender, which gets one more processing step.
    if (!m_engine || !m_engine->BatchIsOpen()) {
        for (CQueueSubscriber* s : m_subscribers)
            s->SetWaiting(s->Waiting() + 1);
        NotifyAdded();
        return FlowCore::PLT_OK;
    }
    // Sent on the processor thread with nothing from other threads waiting: straight into the
    // worker's batch. Whether a receiver is initialised is asked when the worker comes to its
    // delivery (it asks there in any case); one that is not then gets neither delivery nor
    // step, as if no notification had been made.
    SQueueNotice* lastDelivery = nullptr;
    for (CQueueSubscriber* s : m_subscribers) {
        s->SetWaiting(s->Waiting() + 1);
        FlowCore::CInLinkPoint* input = s->m_input;
        if (FlowCore::IBasePluginInterface* receiver = input ? input->GetPlugin() : nullptr)
            lastDelivery = &m_engine->AddToBatch({s, receiver, s, nullptr});
    }
    // No second step of the producer while one made by this queue waits.
    if (!m_producerQueued.load(std::memory_order_acquire) && m_producerPoint) {
        FlowCore::IBasePluginInterface* producer = m_producerPoint->GetPlugin();
        // The node whose item the worker handles was found initialised right before.
        if (producer && (producer == m_engine->RunningNode() || producer->Initialized())) {
            m_producerQueued.store(true, std::memory_order_relaxed);
            // The step follows the last delivery at once: it rides on that item.
            if (lastDelivery)
                m_engine->ThenStep(*lastDelivery, producer, &m_producerQueued);
            else
                m_engine->AddToBatch({nullptr, producer, nullptr, &m_producerQueued});
        }
    }
    m_engine->BatchAdded();
    return FlowCore::PLT_OK;
}

// Leaves m_locked out of the test, so AddPacket can refuse a packet while this returns false.
bool CPacketQueue::QueueFull()
{
    std::lock_guard lock(m_lock);
    return m_packets.size() >= static_cast<std::size_t>(m_queueSize);
}

CQueueSubscriber* CPacketQueue::Subscriber(CInLinkPoint* input)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_subscribers.rbegin(); it != m_subscribers.rend(); ++it)
        if ((*it)->m_input == input)
            return *it;
    return nullptr;
}

// A new subscription starts at the tail: with m_head 5 and 3 stored packets it starts at 8 and
// nothing waits. The stored packets do not count it as a reader, so it must not start earlier.
CQueueSubscriber* CPacketQueue::RegisterSubscriber(CInLinkPoint* input)
{
    std::lock_guard lock(m_lock);
    auto* subscriber =
        new CQueueSubscriber(this, static_cast<unsigned>(m_packets.size()), input);
    m_subscribers.push_back(subscriber);
    RecountWaiting();
    return subscriber;
}

// Ends one subscription of the input, the newest if there are several. Its unread packets lose one
// reader: with m_head 10, m_next 12 and tail 15 these are indexes 2 to 4. An unknown input is
// reported.
int CPacketQueue::UnregisterSubscriber(CInLinkPoint* input)
{
    std::vector<CBasePacket*> passed;
    bool found = false;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_subscribers.rbegin(); it != m_subscribers.rend(); ++it) {
            CQueueSubscriber* removed = *it;
            if (removed->m_input != input)
                continue;
            // The packets it has not passed count it no longer; those only it still had to
            // pass leave the queue.
            for (std::uint64_t next = std::max(removed->m_next, m_head); next < Tail(); ++next)
                --m_packets[static_cast<std::size_t>(next - m_head)].readers;
            delete removed;
            m_subscribers.erase(std::next(it).base());
            found = true;
            break;
        }
        if (found) {
            // Stops at the first packet that still has readers. The others are collected here and
            // deleted after the lock is released.
            while (!m_packets.empty() && m_packets.front().readers == 0) {
                passed.push_back(m_packets.take_front().packet);
                ++m_head;
            }
            RecountWaiting();
        }
    }
    if (!found)
        Report("CPacketQueue::UnregisterSubscriber", __LINE__, "Index>=0");
    for (CBasePacket* packet : passed)
        delete packet;
    return 0;
}

// Removes a packet from any place, read or not. It takes no lock, so the caller must hold it. With
// m_head 10 and index 2 the erased position is 12: a subscription at 15 goes to 14, one at 12
// stays and next reads the packet that was at 13.
void CPacketQueue::ErasePacket(std::size_t index)
{
    if (index >= m_packets.size()) {
        Report("CPacketQueue::ErasePacket", __LINE__, "Packet != NULL");
        return;
    }
    delete m_packets[index].packet;
    m_packets.erase(index);
    // Later packets move up by one; the subscriptions that had passed it stay behind them.
    const std::uint64_t erased = m_head + index;
    for (CQueueSubscriber* s : m_subscribers)
        if (s->m_next > erased)
            --s->m_next;
    RecountWaiting();
}

// Derives the waiting counts from the positions again. The caller holds the lock. A position
// beyond the tail gives 0 instead of an unsigned wrap.
void CPacketQueue::RecountWaiting()
{
    const std::uint64_t tail = Tail();
    for (CQueueSubscriber* s : m_subscribers)
        s->SetWaiting(tail > s->m_next ? static_cast<std::size_t>(tail - s->m_next) : 0);
}

bool CPacketQueue::GetLocked() const
{
    return m_locked.load(std::memory_order_acquire);
}

// A locked queue refuses new packets while reading goes on. The change is made under the lock, so
// an AddPacket under way ends first and later ones see it.
void CPacketQueue::SetLocked(bool locked)
{
    std::lock_guard lock(m_lock);
    m_locked.store(locked, std::memory_order_release);
}

int CPacketQueue::QueueLen() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_packets.size());
}

CBasePacket* CPacketQueue::GetPacket(int index) const
{
    std::lock_guard lock(m_lock);
    return m_packets.at(static_cast<std::size_t>(index)).packet;
}

int CPacketQueue::SubscribersCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_subscribers.size());
}

CQueueSubscriber* CPacketQueue::Subscriber(int index) const
{
    std::lock_guard lock(m_lock);
    return m_subscribers.at(static_cast<std::size_t>(index));
}

} // namespace Controller
