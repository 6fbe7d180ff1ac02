/*
 * Checks the message path from sender to subscribers, the single environment object and the status
 * notifier, with the test's main thread acting as the UI thread. A message sent from a worker is
 * delivered on the UI thread while the sender waits, so RunOnWorker has to pump the UI loop until
 * the worker is done. Record writes each delivery and its thread into a Journal reached through
 * the user pointer. The environment and the notifier outlive a single test, so what a test sets
 * there it puts back before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FlowCore/CoreDebug.h"
#include "FlowCore/Environment.h"
#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/ScriptedUi.h"

using namespace FlowCore;
using namespace std::chrono_literals;

namespace {

// What the subscribers saw; touched only on the UI thread while a message is delivered.
struct Journal {
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
};

// The user pointer of a subscription. Its address matters as well as its content: Unsubscribe
// looks for the same function and the same pointer together.
struct Tagged {
    Journal* journal;
    const char* tag;
};

int Record(void* user, const char* name, const char* data)
{
    auto* t = static_cast<Tagged*>(user);
    t->journal->calls.push_back(std::string(t->tag) + ":" + name + ":" + data);
    t->journal->threads.push_back(std::this_thread::get_id());
    // ProcessMessage is still expected to return 0, so a subscriber's result is not passed on to
    // the sender.
    return 1;
}

int RecordSlowly(void* user, const char* name, const char* data)
{
    // The delay gives the worker time to notice a ProcessMessage that returned too early.
    std::this_thread::sleep_for(20ms);
    return Record(user, name, data);
}

// Runs `work` on a worker thread while this (the UI) thread pumps; returns when it finished.
template <class Work>
void RunOnWorker(Work work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // Joining straight away would block the UI thread, and a worker waiting for its message to be
    // delivered there would never finish.
    EXPECT_TRUE(Platform::PumpUntil([&] { return done.load(); }, 10s));
    worker.join();
}

} // namespace

TEST(CommandMessenger, WithoutSubscribersNothingHappens)
{
    ScriptedUi ui;
    CCommandMessenger messenger;
    EXPECT_EQ(messenger.ProcessMessage("cmd", "data"), 0);
}

TEST(CommandMessenger, SubscribersRunInOrderAndUnsubscribeRemovesTheLastMatch)
{
    ScriptedUi ui;
    CCommandMessenger messenger;
    Journal journal;
    Tagged a{&journal, "A"}, b{&journal, "B"};
    EXPECT_EQ(messenger.Subscribe(&Record, &a), 0);
    EXPECT_EQ(messenger.Subscribe(&Record, &b), 0);
    EXPECT_EQ(messenger.Subscribe(&Record, &a), 0);   // twice: delivered twice

    EXPECT_EQ(messenger.ProcessMessage("run", "1"), 0);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"A:run:1", "B:run:1", "A:run:1"}));

    journal.calls.clear();
    // The last match goes: A, B, A becomes A, B, whereas removing the first match would leave B,
    // A.
    EXPECT_EQ(messenger.Unsubscribe(&Record, &a), 0);
    EXPECT_EQ(messenger.Unsubscribe(&RecordSlowly, &b), -1);   // function differs
    Tagged c{&journal, "C"};
    EXPECT_EQ(messenger.Unsubscribe(&Record, &c), -1);         // user pointer differs
    messenger.ProcessMessage("stop", "");
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"A:stop:", "B:stop:"}));

    EXPECT_EQ(messenger.Unsubscribe(&Record, &a), 0);
    EXPECT_EQ(messenger.Unsubscribe(&Record, &a), -1);
}

TEST(CommandMessenger, FromAWorkerItReturnsAfterEverySubscriberRanOnTheUiThread)
{
    ScriptedUi ui;
    CCommandMessenger messenger;
    Journal journal;
    Tagged first{&journal, "1"}, second{&journal, "2"}, third{&journal, "3"};
    messenger.Subscribe(&RecordSlowly, &first);
    messenger.Subscribe(&RecordSlowly, &second);
    messenger.Subscribe(&Record, &third);

    std::vector<std::string> seenByWorker;
    int result = -2;
    RunOnWorker([&] {
        result = messenger.ProcessMessage("user_info", "text");
        // Copied on the worker right after the call, when two slow subscribers of 20 ms each must
        // already have run; a check after the join would not prove the wait.
        seenByWorker = journal.calls;   // everything must be there already
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seenByWorker,
              (std::vector<std::string>{"1:user_info:text", "2:user_info:text", "3:user_info:text"}));
    ASSERT_EQ(journal.threads.size(), 3u);
    for (const auto& id : journal.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(CommandMessenger, AfterTheUiLoopShutDownNothingIsDelivered)
{
    ScriptedUi ui;
    CCommandMessenger messenger;
    Journal journal;
    Tagged a{&journal, "A"};
    messenger.Subscribe(&Record, &a);
    ui.ui.shutdown();
    int result = 0;
    std::thread worker([&] { result = messenger.ProcessMessage("cmd", "x"); });
    // A plain join is enough here: with the loop shut down, ProcessMessage returns -1 instead of
    // waiting for the UI thread.
    worker.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(journal.calls.empty());
}

namespace {

struct SelfRemoving {
    CCommandMessenger* messenger;
    int calls = 0;
};

int RemoveMyself(void* user, const char*, const char*)
{
    auto* s = static_cast<SelfRemoving*>(user);
    ++s->calls;
    s->messenger->Unsubscribe(&RemoveMyself, s);
    return 0;
}

} // namespace

TEST(CommandMessenger, ASubscriberMayUnsubscribeWhileAMessageIsDelivered)
{
    ScriptedUi ui;
    CCommandMessenger messenger;
    Journal journal;
    SelfRemoving self{&messenger};
    Tagged after{&journal, "after"};
    // Subscribed first, so its removal shifts the entry after it; that one must still get message
    // a and not be skipped.
    messenger.Subscribe(&RemoveMyself, &self);
    messenger.Subscribe(&Record, &after);
    messenger.ProcessMessage("a", "1");
    messenger.ProcessMessage("b", "2");
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"after:a:1", "after:b:2"}));
}

// ---------------------------------------------------------------- environment

namespace {

// Made-up addresses that serve as distinct marks. They are compared and passed around, and must
// not be dereferenced.
TTBXToolbar* const kToolbar = reinterpret_cast<TTBXToolbar*>(0x1000);
TWinControl* const kWindowWithMenu = reinterpret_cast<TWinControl*>(0x2000);
TWinControl* const kWindowWithoutMenu = reinterpret_cast<TWinControl*>(0x3000);

TTBXToolbar* FakeLookup(TWinControl* parent)
{
    return parent == kWindowWithMenu ? kToolbar : nullptr;
}

} // namespace

TEST(Environment, OneObjectWhoseParentTheHostSets)
{
    IEnvironmentInterface* before = GetEnvironment();
    CCommandMessenger* messenger = before->GetMessenger();
    ASSERT_NE(messenger, nullptr);
    EXPECT_EQ(before, &_environment);

    IEnvironmentInterface* created = CreateEnvironment(kWindowWithoutMenu);
    EXPECT_EQ(created, before);
    EXPECT_EQ(GetEnvironment()->GetParent(), kWindowWithoutMenu);
    EXPECT_EQ(CreateEnvironment(kWindowWithMenu), before);   // a second call replaces the parent
    EXPECT_EQ(GetEnvironment()->GetParent(), kWindowWithMenu);
    EXPECT_EQ(GetEnvironment()->GetMessenger(), messenger);

    // Leaves both the shared object and its parent as they were, so the parent is cleared by hand
    // below.
    DestroyEnvironment(created);
    EXPECT_EQ(GetEnvironment(), before);
    EXPECT_EQ(GetEnvironment()->GetParent(), kWindowWithMenu);
    CreateEnvironment(nullptr);
}

TEST(Environment, MainMenuComesFromTheWindowLayer)
{
    // No window layer yet: no main menu.
    CreateEnvironment(kWindowWithMenu);
    EXPECT_EQ(GetEnvironment()->GetMainMenu(), nullptr);

    SetMainMenuLookup(&FakeLookup);
    EXPECT_EQ(GetEnvironment()->GetMainMenu(), kToolbar);
    // The lookup is asked again for the current parent, so a change of window shows at once and no
    // earlier toolbar is kept.
    CreateEnvironment(kWindowWithoutMenu);
    EXPECT_EQ(GetEnvironment()->GetMainMenu(), nullptr);
    CreateEnvironment(nullptr);
    EXPECT_EQ(GetEnvironment()->GetMainMenu(), nullptr);
    // Puts back the state without a window layer, on which the first check of this test depends.
    SetMainMenuLookup(nullptr);
}

// ---------------------------------------------------------------- notifier hand-off

namespace {

struct ThreadCheckingView : INotifierView {
    std::vector<std::string> shown;
    std::vector<std::thread::id> threads;
    bool ShowPanel(const std::string& text, std::chrono::milliseconds) override
    {
        shown.push_back(text);
        threads.push_back(std::this_thread::get_id());
        return true;
    }
    void DestroyPanel() override {}
};

} // namespace

TEST(StatusNotifierEvents, EventsFromAWorkerAreShownOnTheUiThreadBeforeLogEventReturns)
{
    ScriptedUi ui;
    ThreadCheckingView view;
    GetStatusNotifier().SetView(&view);
    std::vector<std::string> seenByWorker;
    RunOnWorker([&] {
        PLCore::LogEvent("Информация", 1);
        // Of the four codes sent, 1 and -1 reach the view, while 0 and 2 are dropped.
        PLCore::LogEvent("not shown", 0);
        PLCore::LogEvent("not shown either", 2);
        PLCore::LogEvent("Ошибка связи", -1);
        seenByWorker = view.shown;
    });
    // The notifier was given the address of a local view, so it must let go before the view is
    // destroyed.
    GetStatusNotifier().SetView(nullptr);
    EXPECT_EQ(seenByWorker, (std::vector<std::string>{"Информация", "Ошибка связи"}));
    for (const auto& id : view.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}
