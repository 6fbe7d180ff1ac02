#pragma once
// A one-shot timer for the user-interface thread.

#include <functional>
#include <memory>
#include <thread>

namespace NodeDevice {

// A one-shot timer whose handler runs on the user-interface thread. Enable starts the delay
// again; Disable cancels a pending shot. The handler never runs after Disable returned on the
// user-interface thread, nor after the timer is destroyed.
class COneShotTimer {
public:
    COneShotTimer(unsigned intervalMs, std::function<void()> handler);
    ~COneShotTimer();
    COneShotTimer(const COneShotTimer&) = delete;
    COneShotTimer& operator=(const COneShotTimer&) = delete;

    void Enable();
    void Disable();
    bool Enabled() const;

private:
    struct Shared;
    void Run();

    unsigned m_interval;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace NodeDevice
