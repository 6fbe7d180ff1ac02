/*
 * Holds each dispatcher made by the test parameter to the same rules: posted work waits until the
 * UI thread pumps, sent work blocks a worker until it has run, and a watched descriptor calls its
 * handler on the UI thread while it is readable. The test thread creates the dispatcher and so
 * plays the UI thread, while workers post, send or watch and report through captured locals.
 * Waiting loops end at a deadline, so a dispatcher that loses work fails a check instead of
 * pumping forever.
 */
#include "DispatcherSuite.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Platform::PumpUntil;

TEST_P(DispatcherSuite, UiThreadIsTheCreatingThread)
{
    EXPECT_TRUE(d->isUiThread());
    bool onWorker = true;
    // The immediate join puts the write before the read, so a plain bool will do. It starts as
    // true so that the check fails if the thread never stored its answer.
    std::thread([&] { onWorker = d->isUiThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST_P(DispatcherSuite, PostedWorkRunsOnUiThreadInOrder)
{
    // Both vectors are touched only on the UI thread, so they need no lock. The loop index is
    // captured by value because the loop is over when the work runs.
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
    // If send queued the work here, it would wait for a pump that only this blocked thread could
    // do.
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
        // Sampled on the worker right after send returns. A check made after the join could not
        // tell a send that returned too early, because the work would have run by then.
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
    // Sized before the workers start and filled only by work on the UI thread, so it needs no lock
    // although four threads feed it.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> workers;
    std::atomic<int> finished{0};
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Indexes 0, 50, ... 450 are sent, which mixes 10 sends with 490 posts per thread.
                // A send that overtook the queue would place 50 before some of 1 to 49 and break
                // the order check below.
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
    // Both conditions matter: a worker can finish while its last posts, 451 to 499, are still
    // queued, and all 2000 entries can be in before the last worker has counted itself.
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
        // Runs inline, so 2 lands between 1 and 3. Queued, it would wait for the very work that is
        // waiting for it.
        d->send([&] { order.push_back(2); });
        order.push_back(3);
    });
    d->pump();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

namespace {
// A connected pair of non-blocking stream sockets, closed at the end of the test.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd), 0); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    void closeEnd(int i)
    {
        ::close(fd[i]);
        // Marks the end as closed for the destructor; a second close could hit an unrelated
        // descriptor that had been given the same number.
        fd[i] = -1;
    }
};
} // namespace

TEST_P(DispatcherSuite, WatchedDescriptorRunsItsHandlerOnUiThreadWhileDataIsThere)
{
    SocketPair pair;
    std::string received;
    int calls = 0;
    bool alwaysOnUi = true;
    // Takes one byte per call: the rest must bring the handler back.
    const auto id = d->watchReadable(pair.fd[0], [&] {
        ++calls;
        alwaysOnUi = alwaysOnUi && d->isUiThread();
        char c;
        if (::recv(pair.fd[0], &c, 1, 0) == 1)
            received += c;
    });
    // Zero is not a valid watch id.
    ASSERT_NE(id, 0u);
    d->pump();
    EXPECT_EQ(calls, 0) << "nothing to read yet";
    std::thread([&] { ASSERT_EQ(::send(pair.fd[1], "abc", 3, MSG_NOSIGNAL), 3); }).join();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (received.size() < 3 && std::chrono::steady_clock::now() < deadline)
        d->pumpFor(20ms);
    EXPECT_EQ(received, "abc");
    // One write of three bytes gives exactly three calls: the handler comes back while bytes
    // remain and stops once the socket is empty.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(alwaysOnUi);
    // The handler refers to locals, and the pair closes its sockets on leaving, so the watch has
    // to end first.
    d->unwatch(id);
}

TEST_P(DispatcherSuite, DescriptorWatchedFromAWorkerEndsTheLoopsWait)
{
    SocketPair pair;
    std::atomic<bool> ran{false};
    std::atomic<bool> rescued{false};
    std::atomic<Platform::UiDispatcher::WatchId> id{0};
    std::thread worker([&] {
        // Gives the loop time to start waiting, then watches and writes.
        std::this_thread::sleep_for(50ms);
        id = d->watchReadable(pair.fd[0], [&] {
            char buf[16];
            // Empties the socket so that the handler is not called again for the same byte. The
            // socket is non-blocking, so recv returns -1 once nothing is left and the loop ends.
            while (::recv(pair.fd[0], buf, sizeof buf, 0) > 0) {
            }
            ran = true;
        });
        ::send(pair.fd[1], "x", 1, MSG_NOSIGNAL);
        // Should the ready descriptor not end the wait, posted work ends it, and the test fails.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!ran && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        if (!ran) {
            rescued = true;
            d->post([] {});
        }
    });
    // The wait of an hour is deliberate: with short waits, a dispatcher that notices a new
    // descriptor only on its next turn would pass. The worker's empty post after 30 seconds keeps
    // a failing run from hanging.
    while (!ran && !rescued)
        d->pumpFor(std::chrono::hours(1));
    worker.join();
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(rescued.load());
    d->unwatch(id);
}

TEST_P(DispatcherSuite, EndOfStreamIsReadableAndAnEndedWatchStaysQuiet)
{
    SocketPair pair;
    int calls = 0;
    bool sawEnd = false;
    // Declared before the watch because the handler needs its own id. Handlers run only when this
    // thread pumps, so the id is assigned by then.
    Platform::UiDispatcher::WatchId id = 0;
    id = d->watchReadable(pair.fd[0], [&] {
        ++calls;
        char c;
        // Zero means that the peer has closed its end; a socket that merely has no data would give
        // -1.
        if (::recv(pair.fd[0], &c, 1, 0) == 0) {
            sawEnd = true;
            d->unwatch(id);  // from its own handler
        }
    });
    pair.closeEnd(1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!sawEnd && std::chrono::steady_clock::now() < deadline)
        d->pumpFor(20ms);
    EXPECT_TRUE(sawEnd);
    // The end stays readable, but the watch is over.
    for (int i = 0; i < 3; ++i)
        d->pumpFor(5ms);
    EXPECT_EQ(calls, 1);

    // Ended on another thread, a watch does not run either.
    SocketPair other;
    int otherCalls = 0;
    const auto otherId = d->watchReadable(other.fd[0], [&] { ++otherCalls; });
    d->pump();
    // Joined before the write, so the watch has already ended when the data arrives.
    std::thread([&] { d->unwatch(otherId); }).join();
    ASSERT_EQ(::send(other.fd[1], "y", 1, MSG_NOSIGNAL), 1);
    for (int i = 0; i < 3; ++i)
        d->pumpFor(5ms);
    EXPECT_EQ(otherCalls, 0);
}
