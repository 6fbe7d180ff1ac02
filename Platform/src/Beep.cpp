/*
 * Forwards a beep to a replaceable handler, copied under the mutex but called unlocked so it may
 * replace itself; without one nothing happens.
 */
#include "Platform/Beep.h"

#include <mutex>

namespace Platform {

namespace {
std::mutex g_mutex;
std::function<void()> g_handler;
} // namespace

void MessageBeep()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        handler();
}

void SetBeepHandler(std::function<void()> handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

} // namespace Platform
