// The status notifier's panel in the main window.

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "FlowCoreGui/NotifierPanel.h"
#include "GuiFixture.h"
#include "OrbelanCommon/Diagnostics.h"

using namespace FlowGui;
using namespace std::chrono_literals;

namespace {

struct FakeClock : FlowCore::INotifierClock {
    std::chrono::steady_clock::time_point now{};
    std::chrono::steady_clock::time_point Now() const override { return now; }
};

// A notifier on a fake clock, listening to the event log, shown in the frame's main panel. The
// library's own notifier is taken off the screen meanwhile.
class NotifierPanelTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        FlowCore::GetStatusNotifier().SetView(nullptr);
        notifier.SetView(&panel);
        PLCore::LogEventSubscribe(&FlowCore::CStatusNotifier::EventCallback, &notifier);
        frame->MainPanel()->setGeometry(0, 0, 640, 480);
    }
    void TearDown() override
    {
        PLCore::LogEventUnsubscribe(&FlowCore::CStatusNotifier::EventCallback, &notifier);
        notifier.SetView(nullptr);
        panel.DestroyPanel();
        GuiFixture::TearDown();
    }

    // LogEvent from a worker thread; the GUI thread runs its loop until the worker is done.
    void LogFromWorker(const std::string& text, std::int16_t type)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            PLCore::LogEvent(text.c_str(), type);
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
    }

    void Tick() { QMetaObject::invokeMethod(panel.Timer(), "timeout"); }

    FakeClock clock;
    FlowCore::CStatusNotifier notifier{&clock};
    CNotifierPanel panel{notifier};
};

TEST_F(NotifierPanelTest, AnEventOfType1Or_1IsShownCentredForItsTime)
{
    struct Case {
        const char* text;
        std::int16_t type;
        int ms;
    };
    const Case cases[] = {
        {"Готово", 1, 1500},                           // 6 characters: the minimum
        {"01234567890123456789", -1, 2000},            // 20 characters
        {"Связь с прибором восстановлена", 1, 2500},   // 30 characters, more bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogFromWorker(c.text, c.type);
        QFrame* shown = panel.Panel();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->parentWidget(), frame->MainPanel());
        EXPECT_FALSE(shown->isHidden());
        EXPECT_EQ(shown->findChild<QLabel*>()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(shown->palette().color(QPalette::Window), QColor(253, 227, 138));
        EXPECT_EQ(shown->x(), 640 / 2 - shown->width() / 2);
        EXPECT_EQ(shown->y(), 480 / 2 - shown->height() / 2);
        EXPECT_EQ(panel.Timer()->interval(), c.ms);
        EXPECT_TRUE(panel.Timer()->isActive());

        // The tick removes the panel only once the time has passed.
        clock.now += std::chrono::milliseconds(c.ms - 1);
        Tick();
        EXPECT_NE(panel.Panel(), nullptr);
        clock.now += 1ms;
        Tick();
        EXPECT_EQ(panel.Panel(), nullptr);
        EXPECT_FALSE(notifier.IsShowing());
    }
}

TEST_F(NotifierPanelTest, OtherEventTypesAreNotShown)
{
    for (std::int16_t type : {0, 2, -2}) {
        LogFromWorker("Служебное", type);
        EXPECT_EQ(panel.Panel(), nullptr) << type;
    }
}

TEST_F(NotifierPanelTest, ANewTextReplacesTheShownOneAndAnEmptyTextRemovesIt)
{
    LogFromWorker("Первое", 1);
    QFrame* first = panel.Panel();
    clock.now += 1000ms;
    LogFromWorker("Второе сообщение, длиннее первого", 1);   // 33 characters
    EXPECT_EQ(panel.Panel(), first);
    EXPECT_EQ(first->findChild<QLabel*>()->text(), QStringLiteral("Второе сообщение, длиннее первого"));
    EXPECT_EQ(first->x(), 640 / 2 - first->width() / 2);
    EXPECT_EQ(panel.Timer()->interval(), 2650);
    clock.now += 1500ms;   // past the first text's time, not the second's
    Tick();
    EXPECT_NE(panel.Panel(), nullptr);

    LogFromWorker("", 1);
    EXPECT_EQ(panel.Panel(), nullptr);
    EXPECT_FALSE(panel.Timer()->isActive());
    // With nothing shown, an empty text shows an empty panel.
    LogFromWorker("", -1);
    ASSERT_NE(panel.Panel(), nullptr);
    EXPECT_EQ(panel.Timer()->interval(), 1500);
}

TEST_F(NotifierPanelTest, NothingIsShownWithoutAMainPanel)
{
    QWidget bare;
    FlowCore::CreateEnvironment(AsWinControl(&bare));
    LogFromWorker("Некуда показать", 1);
    EXPECT_EQ(panel.Panel(), nullptr);
    EXPECT_FALSE(notifier.IsShowing());
}

TEST_F(NotifierPanelTest, TheLibraryNotifierShowsInTheMainWindowOnItsOwn)
{
    notifier.SetView(nullptr);
    FlowCore::GetStatusNotifier().SetView(&host->NotifierPanel());
    LogFromWorker("Измерение закончено", 1);
    QFrame* shown = host->NotifierPanel().Panel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parentWidget(), frame->MainPanel());
    EXPECT_EQ(host->NotifierPanel().Timer()->interval(), 1950);
    // An early tick (the real clock has not reached the end) leaves it and tries again.
    QMetaObject::invokeMethod(host->NotifierPanel().Timer(), "timeout");
    EXPECT_NE(host->NotifierPanel().Panel(), nullptr);
    EXPECT_TRUE(host->NotifierPanel().Timer()->isActive());
    LogFromWorker("", 1);
    EXPECT_EQ(host->NotifierPanel().Panel(), nullptr);
    FlowCore::GetStatusNotifier().SetView(nullptr);
}

} // namespace
