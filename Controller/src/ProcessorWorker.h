#pragma once
// The part of the processor that packet queues use on the processor thread without a call: a
// step that the worker runs adds its notifications straight to the worker's batch.

#include <atomic>

#include "Controller/Processor.h"

namespace Controller {

namespace detail {
// The processor whose worker runs on the calling thread. The initial-exec model keeps the
// look-up a plain load: the library is linked, never loaded later.
extern thread_local constinit CProcessor* t_worker
    __attribute__((tls_model("initial-exec"), visibility("hidden")));
} // namespace detail

inline bool CProcessor::BatchIsOpen() const
{
    // Made by a step the worker runs, with nothing from other threads waiting: nothing can come
    // between, so the items may go straight to the end of the worker's batch.
    return detail::t_worker == this && !m_foreign.load(std::memory_order_acquire);
}

// The worker reads an item a few notifications after it was written, often while the writes
// are still on their way to the cache; a read is served from a write in flight only when both
// cover the same bytes, so items in the batch are written and read field by field.
inline void StoreNotice(SQueueNotice& slot, const SQueueNotice& item)
{
    std::atomic_ref(slot.subscription).store(item.subscription, std::memory_order_relaxed);
    std::atomic_ref(slot.node).store(item.node, std::memory_order_relaxed);
    std::atomic_ref(slot.delivery).store(item.delivery, std::memory_order_relaxed);
    std::atomic_ref(slot.producerQueued).store(item.producerQueued, std::memory_order_relaxed);
    std::atomic_ref(slot.then).store(item.then, std::memory_order_relaxed);
}

inline SQueueNotice LoadNotice(SQueueNotice& slot)
{
    return {std::atomic_ref(slot.subscription).load(std::memory_order_relaxed),
            std::atomic_ref(slot.node).load(std::memory_order_relaxed),
            std::atomic_ref(slot.delivery).load(std::memory_order_relaxed),
            std::atomic_ref(slot.producerQueued).load(std::memory_order_relaxed),
            std::atomic_ref(slot.then).load(std::memory_order_relaxed)};
}

inline SQueueNotice& CProcessor::AddToBatch(const Item& item)
{
    SQueueNotice& slot = m_batch.push_slot();
    StoreNotice(slot, item);
    ++m_batchCount;
    return slot;
}

inline void CProcessor::ThenStep(SQueueNotice& slot, FlowCore::IBasePluginInterface* producer,
                                 std::atomic<bool>* producerQueued)
{
    std::atomic_ref(slot.producerQueued).store(producerQueued, std::memory_order_relaxed);
    std::atomic_ref(slot.then).store(producer, std::memory_order_relaxed);
    ++m_batchCount;
}

inline FlowCore::IBasePluginInterface* CProcessor::RunningNode() const
{
    return m_running;
}

inline void CProcessor::CountBatch()
{
    m_batchSize.store(m_batchCount, std::memory_order_relaxed);
}

inline void CProcessor::BatchAdded()
{
    CountBatch();
}

} // namespace Controller
