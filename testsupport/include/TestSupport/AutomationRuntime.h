#pragma once
// Helpers of the automation suites: a private runtime folder per test and a UI thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "Platform/UiDispatcher.h"

namespace AutomationTest {

// Points XDG_RUNTIME_DIR at a fresh folder for the test, so servers of parallel tests never meet.
class RuntimeDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/plotara-automation-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    const std::string& folder() const { return m_root; }

private:
    std::string m_root;
    std::string m_old;
    bool m_hadOld = false;
};

// A thread that plays the UI thread: installs its dispatcher and runs its loop until destroyed.
class UiThread {
public:
    UiThread()
    {
        std::promise<Platform::HeadlessDispatcher*> ready;
        auto f = ready.get_future();
        m_thread = std::thread([this, &ready] {
            Platform::HeadlessDispatcher d;
            Platform::UiDispatcher::install(&d);
            ready.set_value(&d);
            while (!m_stop.load())
                d.pumpFor(std::chrono::milliseconds(5));
            d.pump();
            Platform::UiDispatcher::install(nullptr);
        });
        m_dispatcher = f.get();
    }
    ~UiThread()
    {
        m_stop = true;
        m_thread.join();
    }
    // Runs `fn` on the UI thread and waits for it.
    void run(const std::function<void()>& fn) { m_dispatcher->send(fn); }
    // Queues `fn` for the UI thread.
    void post(std::function<void()> fn) { m_dispatcher->post(std::move(fn)); }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    Platform::HeadlessDispatcher* m_dispatcher = nullptr;
};

// Waits until `done()` holds (20 s at most).
inline bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace AutomationTest
