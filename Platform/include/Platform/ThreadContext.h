#pragma once
// The stop request of the worker the calling thread runs for, if any. Blocking services
// (message boxes, waits for the UI thread) give up when it turns true.

#include <atomic>

#include "Platform/Export.h"

namespace Platform {

// Sets the calling thread's stop flag for the lifetime of the guard (null: none).
class PLATFORM_API ScopedStopFlag {
public:
    explicit ScopedStopFlag(const std::atomic<bool>* flag);
    ~ScopedStopFlag();
    ScopedStopFlag(const ScopedStopFlag&) = delete;
    ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// True when the calling thread's worker has been asked to stop.
PLATFORM_API bool CurrentThreadStopRequested();

} // namespace Platform
