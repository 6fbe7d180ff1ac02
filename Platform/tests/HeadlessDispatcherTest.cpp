/*
 * Runs the shared dispatcher suite against the headless dispatcher and adds cases for shutdown,
 * throwing tasks, the installed current dispatcher and the order of work. The test thread plays
 * the UI thread and pumps by hand, while a worker thread calls send or post. Cases that install a
 * local dispatcher put nullptr back before it goes out of scope, since current() would otherwise
 * refer to a dead object.
 */
#include "DispatcherSuite.h"

#include <atomic>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

INSTANTIATE_TEST_SUITE_P(Headless, DispatcherSuite,
                         ::testing::Values(DispatcherParam{
                             "Headless", [] { return std::make_unique<Platform::HeadlessDispatcher>(); }}),
                         DispatcherName);

TEST(HeadlessDispatcher, ShutdownReleasesAWaitingSender)
{
    Platform::HeadlessDispatcher d;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = d.send([] {}) ? 1 : 0; });
    // Waits until the send is queued, so shutdown meets a sender already blocked. Nothing pumps
    // here, so result can become 0 only through shutdown.
    while (d.pending() == 0)
        std::this_thread::sleep_for(1ms);
    d.shutdown();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(d.post([] {}));
    EXPECT_EQ(d.watchReadable(0, [] {}), 0u);
}

TEST(HeadlessDispatcher, ThrowingTaskDoesNotStrandItsSender)
{
    Platform::HeadlessDispatcher d;
    std::atomic<bool> back{false};
    std::thread worker([&] {
        d.send([] { throw std::runtime_error("boom"); });
        back = true;
    });
    while (d.pending() == 0)
        std::this_thread::sleep_for(1ms);
    // The exception leaves through pump on this thread; were it to leave send on the worker,
    // std::terminate would end the process.
    EXPECT_THROW(d.pump(), std::runtime_error);
    worker.join();
    EXPECT_TRUE(back.load());
}

TEST(HeadlessDispatcher, DefaultDispatcherBelongsToTheMainThread)
{
    // gtest runs the tests on the main thread.
    EXPECT_TRUE(Platform::UiDispatcher::current().isUiThread());
    Platform::HeadlessDispatcher mine;
    Platform::UiDispatcher::install(&mine);
    EXPECT_EQ(&Platform::UiDispatcher::current(), &mine);
    Platform::UiDispatcher::install(nullptr);
    EXPECT_NE(&Platform::UiDispatcher::current(), &mine);
}

TEST(PumpUntil, PumpsOnUiThreadUntilDone)
{
    Platform::HeadlessDispatcher d;
    Platform::UiDispatcher::install(&d);
    std::atomic<bool> flag{false};
    // flag is set by a task queued on d, so PumpUntil can succeed only by pumping d.
    std::thread worker([&] { d.send([&] { flag = true; }); });
    EXPECT_TRUE(Platform::PumpUntil([&] { return flag.load(); }, 5s));
    worker.join();
    EXPECT_FALSE(Platform::PumpUntil([] { return false; }, 30ms));
    Platform::UiDispatcher::install(nullptr);
}

TEST(HeadlessDispatcher, WorkPostedBeforeADescriptorIsReadyRunsFirst)
{
    Platform::HeadlessDispatcher d;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    std::vector<std::string> order;
    const auto id = d.watchReadable(fds[0], [&] {
        char c;
        // Taking the byte stops the socket from being readable, so the handler records itself
        // once.
        if (::recv(fds[0], &c, 1, 0) == 1)
            order.push_back("handler");
    });
    // Both from a worker while the loop waits, the post first.
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        d.post([&] { order.push_back("task"); });
        ASSERT_EQ(::send(fds[1], "r", 1, MSG_NOSIGNAL), 1);
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (order.size() < 2 && std::chrono::steady_clock::now() < deadline)
        d.pumpFor(1000ms);
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string>{"task", "handler"}));
    d.unwatch(id);
    ::close(fds[0]);
    ::close(fds[1]);
}
