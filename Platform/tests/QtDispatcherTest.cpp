/*
 * Runs the shared dispatcher suite against the Qt dispatcher and adds tests for what only Qt can
 * show: that posted work and socket watches are served by Qt's own event loop, and that nothing
 * runs after shutdown. The application object must exist before a dispatcher is made, so each test
 * and the suite's factory call App() first.
 */
#include "DispatcherSuite.h"

#include <QApplication>

#include <sys/socket.h>
#include <unistd.h>

#include "PlatformQt/QtDispatcher.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "platform_qt_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Qt, DispatcherSuite,
                         ::testing::Values(DispatcherParam{"Qt",
                                                           [] {
                                                               App();
                                                               return std::unique_ptr<Platform::UiDispatcher>(
                                                                   new Platform::QtDispatcher);
                                                           }}),
                         DispatcherName);

TEST(QtDispatcher, RunsPostedWorkFromTheQtEventLoop)
{
    App();
    Platform::QtDispatcher d;
    bool ran = false;
    // The worker is joined before any event is processed, so post() has to return without waiting
    // for the work to run.
    std::thread([&] { d.post([&] { ran = true; }); }).join();
    // Qt's own event processing (not our pump) delivers it.
    for (int i = 0; i < 100 && !ran; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ran);
}

TEST(QtDispatcher, RunsWatchHandlersFromTheQtEventLoop)
{
    App();
    Platform::QtDispatcher d;
    int fds[2];
    // Non-blocking, so a recv on an empty socket returns -1 at once instead of hanging the test.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    bool ran = false;
    const auto id = d.watchReadable(fds[0], [&] {
        char c;
        ran = ::recv(fds[0], &c, 1, 0) == 1;
    });
    ASSERT_EQ(::send(fds[1], "q", 1, MSG_NOSIGNAL), 1);
    for (int i = 0; i < 100 && !ran; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ran);
    // The watch goes before its descriptor is closed, so it never refers to a closed or reused
    // number.
    d.unwatch(id);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(QtDispatcher, RunsNoWatchHandlerAfterShutdown)
{
    App();
    Platform::QtDispatcher d;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    int calls = 0;
    const auto id = d.watchReadable(fds[0], [&] {
        char c;
        if (::recv(fds[0], &c, 1, 0) == 1)
            ++calls;
    });
    // Zero is the answer for a refused watch, so a real one must differ from it.
    ASSERT_NE(id, 0u);
    d.shutdown();
    // A watch asked for afterwards is refused, as posted work is.
    EXPECT_EQ(d.watchReadable(fds[1], [&] { ++calls; }), 0u);
    // A byte sent into one end makes the other readable: this one would wake the watch on fds[0],
    // the next the refused watch on fds[1].
    ASSERT_EQ(::send(fds[1], "q", 1, MSG_NOSIGNAL), 1);
    ASSERT_EQ(::send(fds[0], "r", 1, MSG_NOSIGNAL), 1);
    // Both ways of delivery get their chance, Qt's loop and the dispatcher's own pump, before the
    // count is checked.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        d.pumpFor(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(calls, 0);
    d.unwatch(id);
    ::close(fds[0]);
    ::close(fds[1]);
}
