#include "DispatcherSuite.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Platform::PumpUntil;

TEST_P(DispatcherSuite, UiThreadIsTheCreatingThread)
{
    EXPECT_TRUE(d->isUiThread());
    bool onWorker = true;
    std::thread([&] { onWorker = d->isUiThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST_P(DispatcherSuite, PostedWorkRunsOnUiThreadInOrder)
{
    std::vector<int> order;
    std::vector<bool> onUi;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            d->post([&, i] {
                order.push_back(i);
                onUi.push_back(d->isUiThread());
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "posts run only when the UI loop pumps";
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (order.size() < 5 && std::chrono::steady_clock::now() < deadline)
        d->pumpFor(20ms);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onUi, std::vector<bool>(5, true));
}

TEST_P(DispatcherSuite, SendOnUiThreadRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(d->send([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_P(DispatcherSuite, SendFromWorkerReturnsOnlyAfterUiLoopRanIt)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> sawRan{false};
    std::thread worker([&] {
        d->send([&] { ran = true; });
        sawRan = ran.load();
        returned = true;
    });
    // Without pumping, the worker stays blocked.
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(returned.load());
    EXPECT_FALSE(ran.load());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!returned && std::chrono::steady_clock::now() < deadline)
        d->pumpFor(10ms);
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(sawRan.load());
}

TEST_P(DispatcherSuite, ManyThreadsKeepTheirOwnOrder)
{
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> workers;
    std::atomic<int> finished{0};
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 50 == 0)
                    d->send([&, t, i] { seen[t].push_back(i); });
                else
                    d->post([&, t, i] { seen[t].push_back(i); });
            }
            ++finished;
        });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto total = [&] {
        std::size_t n = 0;
        for (auto& s : seen) n += s.size();
        return n;
    };
    while ((finished < kThreads || total() < kThreads * kEach) &&
           std::chrono::steady_clock::now() < deadline)
        d->pumpFor(5ms);
    for (auto& w : workers)
        w.join();
    d->pump();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST_P(DispatcherSuite, SendFromInsidePostedWorkRunsImmediately)
{
    std::vector<int> order;
    d->post([&] {
        order.push_back(1);
        d->send([&] { order.push_back(2); });
        order.push_back(3);
    });
    d->pump();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
