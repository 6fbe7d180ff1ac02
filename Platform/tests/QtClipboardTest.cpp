/*
 * Checks that text given to the clipboard backend arrives on Qt's own clipboard, both from the GUI
 * thread and from a worker thread. Each test creates the shared application object first, since
 * Qt's clipboard is reached through it, and then compares the clipboard's text as UTF-8.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QClipboard>
#include <QGuiApplication>

#include "PlatformQt/QtClipboardBackend.h"

namespace {

QGuiApplication& App()
{
    // Static because Qt keeps references to argc and argv for the application's whole life.
    static int argc = 1;
    static char name[] = "platform_qt_clipboard_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

} // namespace

TEST(QtClipboardBackend, PlacesUtf8TextOnTheGuiThread)
{
    App();
    Platform::QtClipboardBackend b;
    ASSERT_TRUE(b.setText("Частота 12,5 МГц"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Частота 12,5 МГц");
}

TEST(QtClipboardBackend, WorkerWaitsForTheGuiThread)
{
    App();
    Platform::QtClipboardBackend b;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = b.setText("из потока") ? 1 : 0; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The GUI thread has to process events here: a plain join would leave the worker waiting for a
    // thread that waits for it.
    while (result < 0 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (result < 0) {
        worker.detach();
        FAIL() << "the worker still waits for the GUI thread";
    }
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "из потока");
}
