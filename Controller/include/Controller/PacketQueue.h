#pragma once
// The packet queue behind one wired output, and the place of one input in it.
//
// The queue holds each packet until every subscribed input has passed it; the last input to
// pass a packet receives the stored packet itself, every other input a copy. Each packet counts
// the subscriptions that have still to pass it, so a pass costs the same for any number of
// inputs. The queue notifies the processor for every initialised receiver and for the sender
// when a packet is added, and the producer once more when a full queue drops to one below its
// capacity.
//
// Any thread may send and read. The queue's lock guards everything; it is taken after an
// input's lock and before the processor's lock.
//
// With the engine's own processor no notification is kept that could only cause an empty step:
// the queue makes no processing step of the producer while one it made waits, and the processor
// drops a delivery whose packet the input's node already passed in an earlier step. Every packet
// still gets a delivery and a step of its receiver after it arrived. A packet sent on the
// processor thread puts its notifications straight into the worker's batch, and there the
// receivers are asked whether they are initialised when the worker comes to their delivery
// (it asks there in any case), not when the packet is added.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Controller/Export.h"
#include "Controller/Processor.h"
#include "Controller/RingBuffer.h"
#include "FlowCore/LinkPoints.h"
#include "OrbelanCommon/Thread.h"

namespace FlowCore {
class CBasePacket;
}

namespace Controller {

class CPacketQueue;

// The queue's lock: held for a few instructions at a time, so a waiter spins briefly and then
// yields. Not recursive.
class CQueueLock {
public:
    void lock()
    {
        if (!m_held.exchange(true, std::memory_order_acquire))
            return;
        LockContended();
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    void LockContended();
    std::atomic<bool> m_held{false};
};

class CONTROLLER_API CQueueSubscriber final : public FlowCore::ISubscriber {
public:
    CQueueSubscriber(CPacketQueue* queue, unsigned readPosition, FlowCore::CInLinkPoint* input);
    ~CQueueSubscriber() = default;
    CQueueSubscriber(const CQueueSubscriber&) = delete;
    CQueueSubscriber& operator=(const CQueueSubscriber&) = delete;

    // The packet at the read position (it stays the queue's), or null. Marks the packet as
    // handed out. Throws CQueueError for a destroyed packet.
    FlowCore::CBasePacket* GetPacketRef() override;
    // Packets this subscription has not passed yet.
    unsigned GetPacketCount() { return Waiting(); }
    bool GetPacketReady() override;
    // Passes the packet at the read position for this input; the caller owns the result (the
    // stored packet when it left the queue, else a copy). Null when nothing waits.
    FlowCore::CBasePacket* GetPacketCopyAndRelease() override;
    // Passes the packet handed out by GetPacketRef; deletes it when it left the queue. 0.
    int ReleasePacket() override;
    // 0: the input has no handler; 2: its handler wants the user-interface thread; else 1.
    std::uint8_t GetNotificationType();
    // Fires the input's handler with the packet at the read position (if both exist); a packet
    // the handler did not take is passed for this input afterwards.
    void NotifySubscriber() override { Deliver(); }
    // NotifySubscriber; true when the input's handler was called.
    bool Deliver()
    {
        if (m_input && !m_input->EventAssigned()) {
            // Without a handler the packet waits for the node's processing step, which reads
            // it (and checks it) itself; only the hand-out is noted.
            m_packetCapture.store(true, std::memory_order_release);
            return false;
        }
        return DeliverToHandler();
    }
    FlowCore::CInLinkPoint* GetInLinkPoint() override { return m_input; }

    // The pass step; the caller holds the queue lock. `removed` tells whether the packet left
    // the queue (then the caller owns it).
    FlowCore::CBasePacket* GetPacketAndRelease(bool& removed);

private:
    friend class CPacketQueue;
    inline FlowCore::CBasePacket* PassStep(bool& removed);
    bool DeliverToHandler();
    // Changed with the queue lock held; m_waiting (the packets not passed yet) is also read
    // without it, so that asking an empty subscription costs no lock.
    void SetWaiting(std::size_t count)
    {
        m_waiting.store(static_cast<unsigned>(count), std::memory_order_release);
    }
    unsigned Waiting() const { return m_waiting.load(std::memory_order_acquire); }

    // The sequence number of the first packet this subscription has not passed; its read
    // position is this less the queue's sequence number of its oldest packet.
    std::uint64_t m_next;
    CPacketQueue* m_queue;
    FlowCore::CInLinkPoint* m_input;
    std::atomic<bool> m_packetCapture{false};
    std::atomic<unsigned> m_waiting{0};
};

// Thrown for a missing or destroyed packet.
class CONTROLLER_API CQueueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~CQueueError() override;
};

class CONTROLLER_API CPacketQueue : public FlowCore::IDispatcher,
                                   public PLCore::CSafeObject,
                                   public FlowCore::ISubscribersManager {
public:
    // Capacity: `queueSize`, never below 10.
    CPacketQueue(int queueSize, IProcessor* processor, FlowCore::IOutLinkPoint* output);
    ~CPacketQueue() override;

    void SetQueueSize(int queueSize);
    int GetQueueSize() const;

    // Empties the queue (every read position back to 0); nobody is notified. 0.
    int Reset() override;
    // 0: taken (the caller's pointer is cleared); PLT_ERROR_QUEUE_FULL when full or locked.
    // Throws CQueueError for a null or destroyed packet.
    int AddPacket(FlowCore::CBasePacket*& packet) override;
    bool QueueFull() override;

    CQueueSubscriber* Subscriber(FlowCore::CInLinkPoint* input) override;
    // A late subscriber does not see the packets already waiting.
    CQueueSubscriber* RegisterSubscriber(FlowCore::CInLinkPoint* input) override;
    int UnregisterSubscriber(FlowCore::CInLinkPoint* input) override;

    // Deletes the packet at `index` (oldest first) and removes the entry, as passed for every
    // subscription; the caller holds the lock.
    void ErasePacket(std::size_t index);

    bool GetLocked() const;
    // A locked queue refuses every packet.
    void SetLocked(bool locked);

    // Inspection.
    int QueueLen() const;
    FlowCore::CBasePacket* GetPacket(int index) const;
    int SubscribersCount() const;
    CQueueSubscriber* Subscriber(int index) const;

private:
    friend class CQueueSubscriber;
    // A packet and the number of subscriptions that have still to pass it.
    struct SEntry {
        FlowCore::CBasePacket* packet;
        std::size_t readers;
    };

    // Brings every subscription's count of waiting packets up to date.
    void RecountWaiting();
    std::uint64_t Tail() const { return m_head + m_packets.size(); }
    // The producer's node when it is initialised, else null.
    FlowCore::IBasePluginInterface* ReadyProducer() const;
    // Notifies the processor of a new packet: every initialised receiver, then the producer.
    void NotifyAdded();
    void NotifyProducer();

    std::vector<CQueueSubscriber*> m_subscribers;
    CRingBuffer<SEntry> m_packets;   // oldest first
    std::uint64_t m_head = 0;        // the sequence number of the oldest packet
    int m_queueSize = 10;
    IProcessor* m_processor;
    CProcessor* m_engine;   // m_processor as the engine's own processor (batches), or null
    FlowCore::IOutLinkPoint* m_output;
    FlowCore::COutLinkPoint* m_producerPoint;   // m_output as the framework's output, or null
    std::atomic<bool> m_locked{false};
    // A processing step of the producer made by this queue waits in the processor.
    std::atomic<bool> m_producerQueued{false};
    // Guards the lists, the read positions and the flags. Nothing is called while it is held
    // that could come back into the queue (the processor never does), so it need not be
    // recursive.
    mutable CQueueLock m_lock;
};

} // namespace Controller
