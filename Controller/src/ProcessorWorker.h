#pragma once
// The part of the processor that packet queues use on the processor thread without a call: a
// step that the worker runs adds its notifications straight to the worker's batch.

#include "Controller/Processor.h"

namespace Controller {

namespace detail {
// The processor whose worker runs on the calling thread. The initial-exec model keeps the
// look-up a plain load: the library is linked, never loaded later.
extern thread_local CProcessor* t_worker
    __attribute__((tls_model("initial-exec"), visibility("hidden")));
} // namespace detail

inline bool CProcessor::BatchIsOpen() const
{
    // Made by a step the worker runs, with nothing from other threads waiting: nothing can come
    // between, so the items may go straight to the end of the worker's batch.
    return detail::t_worker == this && !m_foreign.load(std::memory_order_acquire);
}

inline void CProcessor::AddToBatch(const Item& item)
{
    m_batch.push_back(item);
}

inline void CProcessor::BatchAdded()
{
    m_batchSize.store(m_batch.size(), std::memory_order_relaxed);
}

} // namespace Controller
