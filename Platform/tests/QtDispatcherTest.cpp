#include "DispatcherSuite.h"

#include <QApplication>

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
    std::thread([&] { d.post([&] { ran = true; }); }).join();
    // Qt's own event processing (not our pump) delivers it.
    for (int i = 0; i < 100 && !ran; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ran);
}
