// A server whose UI loop is Qt's: the connections are watched with socket notifiers, and every
// call runs on the GUI thread.

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "PlatformQt/QtDispatcher.h"
#include "TestObjects.h"
#include "TestSupport/AutomationRuntime.h"

using namespace Platform;
using namespace AutomationTest;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "automation_qt_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class AutomationQtLoop : public RuntimeDirTest {};

} // namespace

TEST_F(AutomationQtLoop, CallsRunOnTheGuiThreadFromQtsLoop)
{
    App();
    QtDispatcher dispatcher;
    UiDispatcher::install(&dispatcher);
    const int before = LiveObjects();
    {
        AutomationServer server;
        ASSERT_EQ(server.registerClass(kRootClsid, RootFactory()), S_OK);
        ASSERT_EQ(server.start(), S_OK);

        // The client calls from a worker; the GUI thread only runs Qt's loop.
        std::atomic<bool> finished{false};
        HRESULT put = E_FAIL, get = E_FAIL;
        std::string name;
        Ptr<ITestRoot> root;
        std::thread client([&] {
            AutomationClient c;
            const bool connected = Succeeded(c.connect(server.socketPath(), std::chrono::seconds(20)));
            c.setCallTimeout(std::chrono::seconds(20));  // a loop that does not serve fails the test
            if (connected && Succeeded(c.createInstance(kRootClsid, root))) {
                put = root->put_Name("from the worker");
                get = root->get_Name(&name);
            }
            root.reset();
            c.disconnect();
            finished = true;
        });
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        client.join();
        EXPECT_EQ(put, S_OK);
        EXPECT_EQ(get, S_OK);
        EXPECT_EQ(name, "from the worker");
        // The connection's end and the release of its objects come from Qt's loop too.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server.connectionCount() > 0 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(server.connectionCount(), 0u);
        EXPECT_EQ(LiveObjects(), before);
        server.stop();
    }
    UiDispatcher::install(nullptr);
}
