#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "OrbelanCommon/Thread.h"
#include "TestSupport/ScriptedUi.h"

using namespace std::chrono_literals;
using PLCore::CThreadObject;

namespace {

class CPollingWorker : public CThreadObject {
public:
    ~CPollingWorker() { ThreadStop(1000); }
    void ThreadCycle() override
    {
        ++cycles;
        while (!ThreadShouldStop())
            std::this_thread::sleep_for(1ms);
    }
    std::atomic<int> cycles{0};
};

class CStubbornWorker : public CThreadObject {
public:
    explicit CStubbornWorker(std::chrono::milliseconds life) : m_life(life) {}
    ~CStubbornWorker() { ThreadStop(50); }
    void ThreadCycle() override
    {
        const auto end = std::chrono::steady_clock::now() + m_life;
        while (std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        sawStop = ThreadShouldStop();
    }
    const std::chrono::milliseconds m_life;
    std::atomic<bool> sawStop{false};
};

class CQuickWorker : public CThreadObject {
public:
    ~CQuickWorker() { ThreadStop(1000); }
    void ThreadCycle() override { ++cycles; }
    std::atomic<int> cycles{0};
};

class CThrowingWorker : public CThreadObject {
public:
    ~CThrowingWorker() { ThreadStop(1000); }
    void ThreadCycle() override { throw std::runtime_error("датчик отключён"); }
};

class CThrowingUnknown : public CThreadObject {
public:
    ~CThrowingUnknown() { ThreadStop(1000); }
    void ThreadCycle() override { throw 42; }
};

// Busy for a while without looking at the stop request, then waits only on its stop event.
class CEventWaiter : public CThreadObject {
public:
    ~CEventWaiter() { ThreadStop(50); }
    void ThreadCycle() override
    {
        PLCore::CEvent& stop = GetStopEvent();
        std::this_thread::sleep_for(300ms);
        sawEvent = stop.Wait(5000);
        sawEventAgain = GetStopEvent().IsSet();
    }
    std::atomic<bool> sawEvent{false};
    std::atomic<bool> sawEventAgain{false};
};

// Runs a little longer than the stop time-outs below allow, without looking at the request.
class CLateWorker : public CThreadObject {
public:
    ~CLateWorker() { ThreadStop(1000); }
    void ThreadCycle() override { std::this_thread::sleep_for(20ms); }
};

// The address space of the process in bytes, as the kernel reports it.
long long AddressSpaceBytes()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7)) * 1024;
    return -1;
}

// The stack size a new thread gets by default.
long long DefaultStackBytes()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<long long>(size);
}

bool WaitInactive(CThreadObject& t)
{
    for (int i = 0; i < 500; ++i) {
        if (!t.Active())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

} // namespace

TEST(ThreadObject, StopOfNeverStartedObjectReturnsAtOnce)
{
    ScriptedUi ui;
    CPollingWorker w;
    EXPECT_EQ(w.ThreadStop(1000), 0u);
    EXPECT_FALSE(w.Active());
    EXPECT_TRUE(ui.dialogs.shown().empty());
}

TEST(ThreadObject, StartWhileRunningGivesMinusOneAndStopEndsTheWorker)
{
    ScriptedUi ui;
    CPollingWorker w;
    ASSERT_EQ(w.ThreadStart(), 0);
    EXPECT_TRUE(w.Active());
    EXPECT_EQ(w.ThreadStart(), -1);
    EXPECT_EQ(w.ThreadStop(5000), 0u);
    EXPECT_FALSE(w.Active());
    EXPECT_EQ(w.cycles.load(), 1);
    EXPECT_FALSE(w.GetStopEvent().IsSet()) << "collection resets the stop event";
    // Collected: it can be started again.
    EXPECT_EQ(w.ThreadStart(), 0);
    EXPECT_EQ(w.ThreadStop(5000), 0u);
    EXPECT_EQ(w.cycles.load(), 2);
    EXPECT_TRUE(ui.dialogs.shown().empty());
}

TEST(ThreadObject, FinishedWorkerIsCollectedByActiveAndCanRestart)
{
    ScriptedUi ui;
    CQuickWorker w;
    ASSERT_EQ(w.ThreadStart(), 0);
    ASSERT_TRUE(WaitInactive(w));
    EXPECT_EQ(w.ThreadStart(), 0);
    ASSERT_TRUE(WaitInactive(w));
    EXPECT_EQ(w.cycles.load(), 2);
}

TEST(ThreadObject, AsyncStopSignalsTheEventAndActiveCollects)
{
    ScriptedUi ui;
    CPollingWorker w;
    ASSERT_EQ(w.ThreadStart(), 0);
    EXPECT_EQ(w.ThreadStopAsync(), 0);
    EXPECT_TRUE(w.GetStopEvent().IsSet());
    ASSERT_TRUE(WaitInactive(w));
    EXPECT_FALSE(w.GetStopEvent().IsSet());
}

TEST(ThreadObject, StopTimeOutReportsTheClassAndAbandonsTheWorker)
{
#if defined(__SANITIZE_THREAD__)
    // Destroying an object whose worker was abandoned rewrites the object's vtable pointer while
    // that worker still runs its ThreadCycle: inherent to abandoning, reported by ThreadSanitizer
    // as a vptr race. The storage guarantee is checked under AddressSanitizer.
    GTEST_SKIP();
#endif
    ScriptedUi ui;
    ui.dialogs.pushAnswer(Platform::MsgResult::No);
    auto* w = new CStubbornWorker(600ms);
    ASSERT_EQ(w->ThreadStart(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(w->ThreadStop(200), 0u);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 195ms);
    EXPECT_LT(waited, 550ms);
    EXPECT_FALSE(w->Active()) << "the object no longer refers to the worker";
    const auto shown = ui.dialogs.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("Вышло время ожидания завершения потока \"CStubbornWorker\""),
              std::string::npos)
        << shown[0].text;
    EXPECT_NE(shown[0].text.find("CThreadObject::ThreadStop"), std::string::npos);
    // Destroying the object must wait for the abandoned worker instead of freeing it under it;
    // the worker still sees its stop request.
    delete w;   // AddressSanitizer would flag a use after free in the worker otherwise
}

TEST(ThreadObject, AbandonedWorkerKeepsItsStopRequest)
{
    ScriptedUi ui;
    CStubbornWorker w(300ms);
    ASSERT_EQ(w.ThreadStart(), 0);
    w.ThreadStop(50);
    // The object is idle again and its own request cleared; the old worker still stops.
    EXPECT_FALSE(w.ThreadShouldStop());
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(w.sawStop.load());
}

TEST(ThreadObject, WorkerGivenUpAfterATimeOutStillSeesItsStopEvent)
{
    ScriptedUi ui;
    CEventWaiter w;
    ASSERT_EQ(w.ThreadStart(), 0);
    EXPECT_EQ(w.ThreadStop(50), 0u);   // times out: the worker is still busy
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(w.GetStopEvent().IsSet()) << "the object is idle again";
    w.ThreadJoinAbandoned();
    EXPECT_TRUE(w.sawEvent.load()) << "the stop event was reset under the abandoned worker";
    EXPECT_TRUE(w.sawEventAgain.load());
}

TEST(ThreadObject, JoinAbandonedWaitsForTheOverrunningWorker)
{
    ScriptedUi ui;
    CStubbornWorker w(300ms);
    ASSERT_EQ(w.ThreadStart(), 0);
    w.ThreadStop(50);
    EXPECT_FALSE(w.sawStop.load()) << "the worker still runs after the time-out";
    w.ThreadJoinAbandoned();
    EXPECT_TRUE(w.sawStop.load()) << "returned before the abandoned worker ended";
    w.ThreadJoinAbandoned();   // nothing left to wait for
}

TEST(ThreadObject, WorkersGivenUpAndEndedSinceDoNotPileUp)
{
    // Each time-out gives a worker up; once it has ended, its thread (and stack) must be
    // released at the next start rather than kept until the object is destroyed.
    ScriptedUi ui;
    const long long stack = DefaultStackBytes();
    ASSERT_GT(stack, 0);
    // More workers than the C library keeps stacks of ended threads for (40 MB).
    const int rounds = static_cast<int>((40ll << 20) / stack) + 16;
    CLateWorker w;
    const long long before = AddressSpaceBytes();
    ASSERT_GT(before, 0);
    for (int i = 0; i < rounds; ++i) {
        ui.dialogs.pushAnswer(Platform::MsgResult::No);
        ASSERT_EQ(w.ThreadStart(), 0);
        EXPECT_EQ(w.ThreadStop(1), 0u);
        std::this_thread::sleep_for(60ms);   // the given-up worker ends meanwhile
    }
    const long long grown = AddressSpaceBytes() - before;
    EXPECT_LT(grown, (40ll << 20) + 8 * stack)
        << rounds << " workers given up, " << grown / stack << " stacks kept";
    w.ThreadJoinAbandoned();   // the last one, before the object goes away
}

TEST(ThreadObject, EscapingExceptionIsReportedWithClassNameAndThreadEnds)
{
    ScriptedUi ui;
    CThrowingWorker w;
    ASSERT_EQ(w.ThreadStart(), 0);
    ASSERT_TRUE(Platform::PumpUntil([&] { return !ui.dialogs.shown().empty(); }, 5s));
    ASSERT_TRUE(WaitInactive(w));
    const auto box = ui.dialogs.shown().at(0);
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.text, "Исключение в потоке модуля \"CThrowingWorker\":\r\nдатчик отключён");
    EXPECT_EQ(box.icon, Platform::MsgIcon::Error);
    EXPECT_EQ(box.buttons, Platform::MsgButtons::Ok);
}

TEST(ThreadObject, UnknownExceptionIsReported)
{
    ScriptedUi ui;
    CThrowingUnknown w;
    ASSERT_EQ(w.ThreadStart(), 0);
    ASSERT_TRUE(Platform::PumpUntil([&] { return !ui.dialogs.shown().empty(); }, 5s));
    EXPECT_EQ(ui.dialogs.shown().at(0).text,
              "Неизвестное исключение потоке модуля \"CThrowingUnknown\"");
}

TEST(ThreadObject, DestroyingARunningObjectStopsIt)
{
    ScriptedUi ui;
    auto w = std::make_unique<CPollingWorker>();
    ASSERT_EQ(w->ThreadStart(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    w.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
}

TEST(SafeObject, IsRecursiveAndExcludesOtherThreads)
{
    PLCore::CSafeObject lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());   // same thread again
    bool otherGot = true;
    std::thread([&] { otherGot = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
    lock.Unlock();
    lock.Unlock();
    std::thread([&] {
        otherGot = lock.TryLock();
        if (otherGot)
            lock.Unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(SafeObject, GuardsACounterAcrossThreads)
{
    PLCore::CSafeObject lock;
    long counter = 0;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                PLCore::CSafeLock g(lock);
                ++counter;
            }
        });
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(counter, 40000);
}
