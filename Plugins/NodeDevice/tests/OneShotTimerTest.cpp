// The error indicator's one-shot timer: its handler runs once per enabling, on the
// user-interface thread, and never after Disable or destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "OneShotTimer.h"
#include "Platform/UiDispatcher.h"

namespace {

using NodeDevice::COneShotTimer;
using namespace std::chrono_literals;

TEST(OneShotTimer, FiresOnceOnTheUserInterfaceThread)
{
    int shots = 0;
    std::thread::id where;
    COneShotTimer timer(20, [&] {
        ++shots;
        where = std::this_thread::get_id();
    });
    EXPECT_FALSE(timer.Enabled());
    timer.Enable();
    ASSERT_TRUE(Platform::PumpUntil([&] { return shots == 1; }, 10s));
    EXPECT_EQ(where, std::this_thread::get_id());
    // A restart gives one more shot.
    timer.Disable();
    timer.Enable();
    ASSERT_TRUE(Platform::PumpUntil([&] { return shots == 2; }, 10s));
}

TEST(OneShotTimer, DisabledTimerDoesNotFire)
{
    int disabledShots = 0;
    int laterShots = 0;
    COneShotTimer disabled(20, [&] { ++disabledShots; });
    COneShotTimer later(20, [&] { ++laterShots; });
    disabled.Enable();
    disabled.Disable();
    // The second timer was enabled after the first: had the first fired, it would have come
    // first.
    later.Enable();
    ASSERT_TRUE(Platform::PumpUntil([&] { return laterShots == 1; }, 10s));
    Platform::UiDispatcher::current().pump();
    EXPECT_EQ(disabledShots, 0);
    EXPECT_FALSE(disabled.Enabled());
}

TEST(OneShotTimer, DestroyedWithAPendingShot)
{
    std::atomic<int> shots{0};
    {
        COneShotTimer timer(1, [&] { ++shots; });
        timer.Enable();
        std::this_thread::sleep_for(20ms);   // the shot is posted, not yet run
    }
    int marker = 0;
    Platform::UiDispatcher::current().post([&] { marker = 1; });
    ASSERT_TRUE(Platform::PumpUntil([&] { return marker == 1; }, 10s));
    EXPECT_EQ(shots.load(), 0);
}

} // namespace
