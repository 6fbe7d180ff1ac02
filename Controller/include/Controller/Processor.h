#pragma once
// The processor: the one worker thread that delivers packets to inputs and runs the nodes'
// processing steps, for every scheme of the program.
//
// Queues and scheme managers hand it notifications: a subscription has a packet for its input
// (delivery, then the input's node runs its processing step), or a node is to run its
// processing step. The worker takes them one at a time in arrival order. An input whose handler
// wants the user-interface thread is handed to that thread through Platform::UiDispatcher; the
// handler runs there and the node's processing step follows in the worker.
//
// A node that waits for a time asks for a timed notification (FlowCore::IStepTimer, through
// CExBasePlugin::ProcessAt): one processing step once its time has passed, so that a delay ends
// also when no packet comes. The worker looks at the earliest time between items and while it
// sleeps; a due step queues behind what has arrived from other threads.
//
// Lock order: an input's lock, then a queue's lock, then the processor's notification lock. The
// processor holds none of its locks while it calls into a queue, a subscription or a node.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "Controller/Export.h"
#include "Controller/RingBuffer.h"
#include "FlowCore/LinkPoints.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Thread.h"

namespace Controller {

// One notification: a processing step of `node`, or a delivery to the input of
// `subscription` (followed by the processing step of the input's node, which the processor
// keeps in `node`).
struct SQueueItem {
    FlowCore::ISubscriber* subscription = nullptr;
    FlowCore::IBasePluginInterface* node = nullptr;
};

// The processor as queues and schemes see it. Every operation may be called from any thread.
class CONTROLLER_API IProcessor {
public:
    // A delivery to the subscription's input, followed by the processing step of its node.
    virtual void AddNotification(FlowCore::ISubscriber* subscription) = 0;
    // One processing step of the node.
    virtual void AddNotification(FlowCore::IBasePluginInterface* node) = 0;
    // Removes the node's items and the delivery items of its inputs, and cancels its hand-offs
    // to the user-interface thread that have not started. Called before the node is finalised;
    // nothing queued before the call will touch the node afterwards.
    virtual void ClearModuleNotifications(FlowCore::IBasePluginInterface* node) = 0;
    // True while a delivery to one of the node's inputs waits for (or runs on) the
    // user-interface thread.
    virtual bool ModuleWaitsPostMessage(FlowCore::IBasePluginInterface* node) = 0;
    virtual ~IProcessor();
};

class CQueueSubscriber;

// A notification as the processor keeps it; packet queues make theirs with the two last fields,
// so that items that could only cause an empty step are left out:
// - `delivery`: the subscription of a delivery made by its queue for one packet. When the
//   worker takes the item and nothing waits there any more (the input's node passed the packet
//   in an earlier step), the item is dropped: neither delivery nor processing step.
// - `producerQueued`: the queue's flag that a processing step of its producer is queued; the
//   queue makes no second one while it is set, and the worker clears it when it comes to that
//   step (or drops it on a clear or a stop).
// - `then`: only in the worker's batch: the producer whose processing step follows a delivery
//   right away, carried by the delivery's item (its flag is `producerQueued`). The pair acts as
//   two notifications in a row; it saves a slot and a turn of the worker.
struct SQueueNotice {
    FlowCore::ISubscriber* subscription;
    FlowCore::IBasePluginInterface* node;
    CQueueSubscriber* delivery;
    std::atomic<bool>* producerQueued;
    FlowCore::IBasePluginInterface* then = nullptr;
};

class CONTROLLER_API CProcessor : public PLCore::CThreadObject,
                                  public IProcessor,
                                  public FlowCore::IStepTimer {
public:
    // Construct on the user-interface thread; the thread is not started.
    CProcessor();
    ~CProcessor() override;

    void AddNotification(FlowCore::ISubscriber* subscription) override;
    void AddNotification(FlowCore::IBasePluginInterface* node) override;
    // One per node (the earlier time is kept). The worker installs the processor as its
    // thread's step timer, so that nodes reach it from their processing steps.
    void AddTimedNotification(FlowCore::IBasePluginInterface* node,
                              std::chrono::steady_clock::time_point due) override;
    // After it returns, the worker starts no delivery and no processing step of the node that
    // was queued before the call, also none it had already taken off the queue. The node's
    // timed notification goes too.
    void ClearModuleNotifications(FlowCore::IBasePluginInterface* node) override;
    bool ModuleWaitsPostMessage(FlowCore::IBasePluginInterface* node) override;
    // The same as AddNotification for each item in order, handed over at once. A delivery names
    // its subscription and, as its node, the node of the subscription's input; a processing step
    // names only the node. A producer flag is set by the caller beforehand.
    void AddNotifications(const SQueueNotice* items, std::size_t count);

    // -1 while the worker runs, else 0.
    int ThreadStart();
    // Empties the notification queue, drops the timed notifications and asks the worker to
    // stop; returns at once. The worker ends after the item it is handling. Poll Active() while
    // pumping the user-interface loop.
    int ThreadStopAsync();
    // The same, then waits up to `timeoutMs` for the worker.
    unsigned long ThreadStop(unsigned long timeoutMs);

    // Number of notifications waiting (for inspection; items the worker has taken in hand count
    // until it looks at them again). A timed notification counts once its time has come and the
    // worker has queued it.
    std::size_t PendingNotifications() const;

    void ThreadCycle() override;

private:
    friend class CPacketQueue;
    using Item = SQueueNotice;
    struct HandOffState;
    struct HandOff;

    // For packet queues (defined in the controller's own sources): true on the worker's thread
    // while nothing from other threads waits; items then go straight to the worker's batch
    // with AddToBatch, and BatchAdded ends a run of them.
    inline bool BatchIsOpen() const;
    // The item's slot stays valid until the next item is added.
    inline Item& AddToBatch(const Item& item);
    // Makes the processing step of `producer` (flag `producerQueued`) follow the delivery in
    // `slot`, the item added last, in the same run of AddToBatch calls.
    inline void ThenStep(Item& slot, FlowCore::IBasePluginInterface* producer,
                         std::atomic<bool>* producerQueued);
    inline void BatchAdded();
    // Publishes m_batchCount in m_batchSize.
    inline void CountBatch();
    // On the worker's thread: the node whose item the worker handles (found initialised right
    // before), or null.
    inline FlowCore::IBasePluginInterface* RunningNode() const;

    void Push(const Item* items, std::size_t count);
    // Handles an item the worker took: the checks, then Run.
    void Handle(const Item& item);
    void Run(const Item& item);
    // True when `node` was cleared since the worker last looked; drops the batch's items of
    // every node cleared meanwhile. Asked right before each call into a node.
    bool Cleared(FlowCore::IBasePluginInterface* node)
    {
        return m_clears.load(std::memory_order_seq_cst) != m_seenClears && ClearedSince(node);
    }
    bool ClearedSince(FlowCore::IBasePluginInterface* node);
    // Hands the delivery to the user-interface thread; false when it could not be posted and
    // the worker must deliver itself.
    bool PostHandOff(FlowCore::ISubscriber* subscription, FlowCore::IBasePluginInterface* node);
    // Empties the notification queue and drops the timed notifications; with `release` the
    // items' producer flags are cleared.
    void ClearQueue(bool release);
    // On the worker's thread: queues the steps of the timed notifications whose time has come.
    void QueueDueSteps();
    // The time the worker sleeps until at most, from `now`; m_mutex held.
    std::chrono::steady_clock::time_point WakeTime(std::chrono::steady_clock::time_point now) const;
    // Publishes the earliest time of m_timed in m_nextDue; m_mutex held.
    void PublishNextDue();
    void WakeWorker();
    static void Release(const Item& item);

    mutable std::mutex m_mutex;   // the notification lock
    std::condition_variable m_wake;
    CRingBuffer<Item> m_queue;    // arrived from other threads, not yet taken by the worker
    bool m_sleeping = false;
    // True while m_queue holds items; the worker's own notifications then queue behind them.
    std::atomic<bool> m_foreign{false};
    // The worker takes what has arrived in one batch and handles it item by item; the
    // notifications its own steps make go straight to the end of the batch while nothing from
    // other threads waits. Clearing a node notes it in m_cleared and counts up m_clears, which
    // the worker looks at right before every call into a node.
    CRingBuffer<Item> m_batch;                    // the worker's own
    // The worker's own: while it acts on the delivery of an item with `then`, the step still
    // to come and its flag (a clear reaches them as if they were still in m_batch).
    FlowCore::IBasePluginInterface* m_stepInHand = nullptr;
    std::atomic<bool>* m_stepInHandFlag = nullptr;
    // The worker's own: the notifications in m_batch (an item with `then` holds two) and the
    // step in hand, kept up to date as they come and go; m_batchSize publishes it for
    // PendingNotifications.
    std::size_t m_batchCount = 0;
    std::atomic<std::size_t> m_batchSize{0};
    std::vector<FlowCore::IBasePluginInterface*> m_cleared;   // guarded by m_mutex
    std::atomic<std::uint64_t> m_clears{0};
    std::uint64_t m_seenClears = 0;               // the worker's own
    FlowCore::IBasePluginInterface* m_running = nullptr;   // the worker's own
    // The waiting list, shared with hand-offs still queued on the user-interface thread.
    std::shared_ptr<HandOffState> m_handOffs;
    // Timed notifications, at most one per node; guarded by m_mutex.
    struct STimed {
        FlowCore::IBasePluginInterface* node;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<STimed> m_timed;
    // The earliest time in m_timed (steady clock ticks since its epoch), or kNoTimer: the
    // worker looks at it between items without the lock.
    static constexpr std::int64_t kNoTimer = std::numeric_limits<std::int64_t>::max();
    std::atomic<std::int64_t> m_nextDue{kNoTimer};
};

} // namespace Controller
