/*
 * Checks that MessageBoxAsync only queues a box, from a worker or from the UI thread itself, and
 * that the box appears once the test thread pumps the UI queue. A nonzero result means the box was
 * accepted, zero that the UI had shut down. ScriptedUi has to exist before the first call, because
 * its dialogs object records what would have been shown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "OrbelanCommon/Utilities.h"
#include "TestSupport/ScriptedUi.h"

using namespace std::chrono_literals;
using namespace PLCore;

TEST(MessageBoxAsync, WorkerBoxesAreShownOnTheUiThreadInCallOrder)
{
    ScriptedUi ui;
    std::atomic<int> queued{0};
    std::thread worker([&] {
        // != binds tighter than +=, so each line adds 1 for a nonzero result.
        queued += MessageBoxAsync(nullptr, "первое", "Ошибка", 0x10) != 0;
        queued += MessageBoxAsync(nullptr, "второе", "Внимание", 0x30 | 0x01) != 0;
        // The flags combine by OR: 0x20 is the question icon, 0x04 Yes/No and 0x1000 system modal.
        queued += MessageBoxAsync(nullptr, "третье", "Вопрос", 0x20 | 0x04 | 0x1000) != 0;
    });
    worker.join();
    // The worker returned without anybody showing a box.
    EXPECT_EQ(queued.load(), 3);
    EXPECT_TRUE(ui.dialogs.shown().empty());

    // Pumping runs the queued boxes on this thread; five seconds is the limit, not a fixed wait.
    ASSERT_TRUE(Platform::PumpUntil([&] { return ui.dialogs.shown().size() == 3; }, 5s));
    const auto shown = ui.dialogs.shown();
    EXPECT_EQ(shown[0].text, "первое");
    EXPECT_EQ(shown[0].caption, "Ошибка");
    EXPECT_EQ(shown[0].buttons, Platform::MsgButtons::Ok);
    EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(shown[1].text, "второе");
    EXPECT_EQ(shown[1].buttons, Platform::MsgButtons::OkCancel);
    EXPECT_EQ(shown[1].icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(shown[2].text, "третье");
    EXPECT_EQ(shown[2].buttons, Platform::MsgButtons::YesNo);
    EXPECT_TRUE(shown[2].systemModal);
}

TEST(MessageBoxAsync, OnTheUiThreadItReturnsBeforeTheBoxIsShown)
{
    ScriptedUi ui;
    EXPECT_NE(MessageBoxAsync(nullptr, "позже", "", 0), 0);
    EXPECT_TRUE(ui.dialogs.shown().empty());
    ui.ui.pump();
    ASSERT_EQ(ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(ui.dialogs.shown()[0].text, "позже");
}

TEST(MessageBoxAsync, ZeroWhenTheUiTakesNoMoreWork)
{
    ScriptedUi ui;
    // Shutdown comes before the call, so the request is refused with 0 instead of waiting in a
    // queue.
    ui.ui.shutdown();
    EXPECT_EQ(MessageBoxAsync(nullptr, "никогда", "", 0), 0);
    EXPECT_TRUE(ui.dialogs.shown().empty());
}
