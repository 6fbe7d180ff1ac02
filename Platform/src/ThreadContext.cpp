/*
 * Gives each thread a borrowed stop flag to poll; nested scopes restore the previous flag, and a
 * flag must outlive its scope.
 */
#include "Platform/ThreadContext.h"

namespace Platform {

namespace {
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
}

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* flag) : m_previous(t_stopFlag)
{
    t_stopFlag = flag;
}

ScopedStopFlag::~ScopedStopFlag()
{
    t_stopFlag = m_previous;
}

bool CurrentThreadStopRequested()
{
    return t_stopFlag && t_stopFlag->load(std::memory_order_acquire);
}

} // namespace Platform
