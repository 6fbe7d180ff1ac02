// Events and the thread base: manual and auto reset, waiting for any with a time-out, a stop that
// ends the wait of a worker at once.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScpiCore/Thread.h"

using namespace ScpiCore;
using Clock = std::chrono::steady_clock;

namespace {

TEST(Events, ManualStaysSetAutoIsTakenOnce)
{
    CEventGroup group;
    CEvent manual(group, true), automatic(group, false);
    CEvent* both[2] = {&manual, &automatic};
    EXPECT_EQ(WaitForAny(both, 2, 0), kWaitTimeout);
    automatic.Set();
    EXPECT_EQ(WaitForAny(both, 2, 0), 1);
    EXPECT_EQ(WaitForAny(both, 2, 0), kWaitTimeout);
    manual.Set();
    automatic.Set();
    EXPECT_EQ(WaitForAny(both, 2, 0), 0); // the first set one in order
    EXPECT_EQ(WaitForAny(both, 2, 0), 0);
    manual.Reset();
    EXPECT_EQ(WaitForAny(both, 2, 0), 1);
}

TEST(Events, WaitEndsAtItsTimeOutOrWhenAnotherThreadSets)
{
    CEventGroup group;
    CEvent a(group, false), b(group, true);
    CEvent* both[2] = {&a, &b};
    auto start = Clock::now();
    EXPECT_EQ(WaitForAny(both, 2, 50), kWaitTimeout);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        b.Set();
    });
    start = Clock::now();
    EXPECT_EQ(WaitForAny(both, 2, kInfinite), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    setter.join();
}

class CWaiter : public CThreadObject {
public:
    CEvent m_work{m_events, false};
    int m_nCycles = 0;

protected:
    void ThreadCycle() override
    {
        CEvent* events[2] = {&m_hStopEvent, &m_work};
        while (!Stopping()) {
            if (WaitForAny(events, 2, 60000) == 1)
                ++m_nCycles;
        }
    }
};

TEST(Events, StopEndsAWorkersLongWaitAtOnce)
{
    CWaiter worker;
    worker.StartThread();
    worker.m_work.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    EXPECT_EQ(worker.StopThread(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(worker.m_nCycles, 1);
    EXPECT_EQ(worker.StopThread(), 0);
}

} // namespace
