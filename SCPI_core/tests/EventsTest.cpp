// Events and the thread base: manual and auto reset, waiting for any with a time-out, a stop that
// ends the wait of a worker at once.

#include <gtest/gtest.h>

#include <atomic>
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

// The wait that looks a moment before it sleeps: an event set during the look or after it ends
// the wait with its index, an auto-reset one is taken by one of two waiters only, and the
// time-out counts the look.
TEST(Events, WaitThatLooksFirstTakesEventsAsTheWaitDoes)
{
    CEventGroup group;
    CEvent a(group, false), b(group, true);
    CEvent* both[2] = {&a, &b};
    const std::chrono::microseconds look(2000);

    a.Set();
    EXPECT_EQ(WaitForAny(both, 2, 1000, look), 0);
    EXPECT_EQ(WaitForAny(both, 2, 0), kWaitTimeout); // taken

    auto start = Clock::now();
    EXPECT_EQ(WaitForAny(both, 2, 50, std::chrono::microseconds(200000)), kWaitTimeout);
    const auto spent = Clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(50));
    EXPECT_LT(spent, std::chrono::milliseconds(190)); // the look ends at the time-out

    for (const int delayMs : {0, 1, 30}) { // during the look and after it
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            b.Set();
        });
        EXPECT_EQ(WaitForAny(both, 2, 60000, look), 1) << delayMs;
        setter.join();
        b.Reset();
    }

    // Two waiters, one auto-reset event set once: one wait takes it, the other times out.
    std::atomic<int> taken{0}, timedOut{0};
    auto waiter = [&] {
        const int which = WaitForAny(both, 1, 300, std::chrono::microseconds(100000));
        (which == 0 ? taken : timedOut).fetch_add(1);
    };
    std::thread w1(waiter), w2(waiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a.Set();
    w1.join();
    w2.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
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
