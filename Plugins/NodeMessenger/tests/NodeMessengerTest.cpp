// The messenger node in a scheme: strings from a test source become commands on the
// environment's messenger, seen by a subscriber of the test and by the run wizard node.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "NodeRunWizard.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;

// Records the commands the environment's messenger delivers while it lives, with the thread
// each ran on.
class Recorder {
public:
    // Subscribes with the recorder's own address as user data, and the destructor has to pass the
    // same pair to end that subscription. This is why copying is deleted: a copy would not be
    // subscribed, yet its destructor would unsubscribe.
    Recorder() { Messenger()->Subscribe(&Recorder::Receive, this); }
    ~Recorder() { Messenger()->Unsubscribe(&Recorder::Receive, this); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The result of GetEnvironment() is used unchecked, so the environment must exist both when a
    // recorder is made and when it is destroyed.
    static FlowCore::CCommandMessenger* Messenger()
    {
        return FlowCore::GetEnvironment()->GetMessenger();
    }
    // Returns a copy taken under the lock, so a test can poll and compare it while deliveries go
    // on.
    std::vector<std::pair<std::string, std::string>> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // "This thread" is the one that constructed the recorder, not the one calling here. With
    // nothing recorded the answer is true, so check Messages() as well.
    bool AllOnThisThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_allOnCaller;
    }
    // Runs inside each delivery, after it was recorded.
    std::function<void()> During;

private:
    static int Receive(void* user, const char* name, const char* data)
    {
        auto* self = static_cast<Recorder*>(user);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_messages.emplace_back(name, data);
            if (std::this_thread::get_id() != self->m_caller)
                self->m_allOnCaller = false;
        }
        // Called after the lock is released: During may run a nested event loop or read
        // Messages(), and the mutex is not recursive.
        if (self->During)
            self->During();
        return 0;
    }

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_messages;
    // Set by its initializer before the constructor body subscribes, so the first delivery already
    // has a thread to be compared with.
    std::thread::id m_caller = std::this_thread::get_id();
    bool m_allOnCaller = true;
};

using Messages = std::vector<std::pair<std::string, std::string>>;

// With `wired` false the source exists but has no link to the node, which makes the IsLinked()
// check in Initialize fail.
std::unique_ptr<NodeScheme> MessengerScheme(const std::string& parameters, bool wired = true)
{
    auto scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeMessenger"});
    scheme->Node("m", "TNodeMessenger", parameters).Node("src", "TTestSource");
    if (wired)
        scheme->Wire("src.out", "m.string");
    return scheme;
}

// A string packet whose block holds exactly `bytes` (zeros included).
FlowCore::CStringPacket* RawString(const std::string& bytes)
{
    FlowCore::CDataBlock block(static_cast<std::uint32_t>(bytes.size()));
    // The copy is skipped for empty input, so the block's address is not needed when there is
    // nothing to write.
    if (!bytes.empty())
        std::memcpy(block.Block(), bytes.data(), bytes.size());
    return new FlowCore::CStringPacket(&block);
}

TEST(NodeMessenger, Exports)
{
    nodetest::ExpectLibraryExports("NodeMessenger", "TNodeMessenger");
}

TEST(NodeMessenger, QueuedStringsArriveInOrderOnTheUiThread)
{
    // Declared before the scheme and so destroyed after it, which keeps the subscription alive for
    // as long as the node can send.
    Recorder recorder;
    // The node does not parse the type: the commas and numbers are expected back unchanged as the
    // command's name.
    auto scheme = MessengerScheme(R"(<parameters type="status_bar,2,120"/>)");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    ASSERT_TRUE(scheme->Settle());
    // Both are queued before the node's next step; each step forwards one.
    scheme->Source("src").Send(new FlowCore::CStringPacket("первый"));
    scheme->Source("src").Send(new FlowCore::CStringPacket("второй"));
    // This thread has to pump, because Process waits for subscribers that run here.
    ASSERT_TRUE(scheme->PumpUntil([&] { return recorder.Messages().size() >= 2; }));
    // Settling after the second arrival gives a surplus delivery time to show up; the exact
    // comparison below would then fail.
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(recorder.Messages(), (Messages{{"status_bar,2,120", "первый"},
                                             {"status_bar,2,120", "второй"}}));
    EXPECT_TRUE(recorder.AllOnThisThread());
    EXPECT_EQ(scheme->Reports(), Texts{});
    scheme->Stop();
}

TEST(NodeMessenger, TextsAreCutAtTheirFirstZero)
{
    struct SCase {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty string", std::string("", 1), ""},
        {"empty block", std::string(), ""},
        {"embedded zero", std::string("ab\0cd", 6), "ab"},
        {"no zero at all", std::string("xyz"), "xyz"},
    };
    Recorder recorder;
    auto scheme = MessengerScheme(R"(<parameters type="user_info"/>)");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    Messages expected;
    // For the six bytes of "ab\0cd" with its terminator, strnlen stops at 2 and "ab" is sent.
    // "xyz" has no zero, so the packet's size of 3 ends it. Both empty cases still produce a
    // command, with empty text.
    for (const SCase& c : cases) {
        scheme->Source("src").Send(RawString(c.bytes));
        expected.emplace_back("user_info", c.text);
        // Waiting for each case before sending the next ties a failure to the case named in the
        // message.
        ASSERT_TRUE(scheme->PumpUntil([&] { return recorder.Messages().size() == expected.size(); }))
            << c.name;
        EXPECT_EQ(recorder.Messages().back().second, c.text) << c.name;
    }
    EXPECT_EQ(recorder.Messages(), expected);
    EXPECT_EQ(scheme->Reports(), Texts{});
    scheme->Stop();
}

TEST(NodeMessenger, MissingTypeAndUnwiredInputAreReportedAtStart)
{
    // Without the attribute, and without any parameters.
    for (const char* parameters : {"<parameters/>", ""}) {
        auto scheme = MessengerScheme(parameters);
        ASSERT_EQ(scheme->Open(), 0);
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
        // Initialize returns 0 even after reporting, so the scheme still opens and starts. The
        // expected text is the failed condition followed by the translated message in parentheses
        // on a new line.
        EXPECT_EQ(scheme->Reports(),
                  Texts{"m_sMessageType != \"\"\r\n(Не указан тип сообщения)"})
            << parameters;
        scheme->Stop();
    }
    {
        Recorder recorder;
        // The type is valid here, so the unlinked input is the single cause of a report.
        auto scheme = MessengerScheme(R"(<parameters type="status_bar"/>)", false);
        ASSERT_EQ(scheme->Open(), 0);
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
        EXPECT_EQ(scheme->Reports(), Texts{"(inString = GetInLinkPoint(\"string\"))!=NULL && "
                                           "inString->IsLinked()"});
        EXPECT_EQ(recorder.Messages(), Messages{});
        scheme->Stop();
    }
}

TEST(NodeMessenger, PacketsOfAnotherClassAreReportedAndLetGo)
{
    Recorder recorder;
    auto scheme = MessengerScheme(R"(<parameters type="status_bar"/>)");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    // The number goes first on purpose: the node must report it and release it from the input
    // before the string behind it can be delivered.
    scheme->Source("src").Send(nodetest::Number(2));
    scheme->Source("src").Send(new FlowCore::CStringPacket("после"));
    ASSERT_TRUE(scheme->PumpUntil([&] { return recorder.Messages().size() == 1; }));
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(recorder.Messages(), (Messages{{"status_bar", "после"}}));
    EXPECT_EQ(scheme->Reports(), Texts{"pStrPkt != NULL"});
    scheme->Stop();
}

TEST(NodeMessenger, RunWizardTakesTheRfButtonStateFromIt)
{
    NodeScheme scheme({"NodeMessenger"}, {{"TNodeRunWizard", [] {
                                               return new RunWizard::TNodeRunWizard();
                                           }}});
    // No wire joins "m" to "rw", so the button state can reach the wizard only through the
    // environment's messenger.
    scheme.Node("m", "TNodeMessenger", R"(<parameters type="status_bar,3,100"/>)")
        .Node("src", "TTestSource")
        .Node("rw", "TNodeRunWizard", "<parameters/>")
        .Node("cmd", "TTestSink")
        .Wire("src.out", "m.string")
        .Wire("rw.command", "cmd.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
    auto* wizard = dynamic_cast<RunWizard::TNodeRunWizard*>(scheme.Find("rw"));
    ASSERT_TRUE(wizard);
    EXPECT_FALSE(wizard->RFButtonOff());
    scheme.Source("src").Send(new FlowCore::CStringPacket("Кнопка СВЧ: ВЫКЛ"));
    // Waiting for the off state first matters: the flag starts false, so a wait for false alone
    // would succeed before any command had arrived.
    ASSERT_TRUE(scheme.PumpUntil([&] { return wizard->RFButtonOff(); }));
    scheme.Source("src").Send(new FlowCore::CStringPacket("Кнопка СВЧ: ВКЛ"));
    ASSERT_TRUE(scheme.PumpUntil([&] { return !wizard->RFButtonOff(); }));
    EXPECT_EQ(scheme.Reports(), Texts{});
    scheme.Stop();
}

TEST(NodeMessenger, StopEndsWhileTheProcessorWaitsForASlowSubscriber)
{
    Recorder recorder;
    auto scheme = MessengerScheme(R"(<parameters type="status_bar"/>)");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    // Lets start-up work drain first, so that a pending entry seen later can be taken for the
    // delivery.
    ASSERT_TRUE(scheme->Settle());
    auto* ui = dynamic_cast<Platform::HeadlessDispatcher*>(&Platform::UiDispatcher::current());
    ASSERT_TRUE(ui);
    // The subscriber keeps the user-interface thread busy with its own loop for a while; the
    // processor waits for it all that time.
    int loops = 0;
    recorder.During = [&] {
        // The condition counts its own evaluations and turns true on the 51st, leaving `loops` at
        // 51; the ten seconds are an upper limit.
        Platform::PumpUntil([&] { return ++loops > 50; }, std::chrono::seconds(10));
    };
    scheme->Source("src").Send(new FlowCore::CStringPacket("медленно"));
    // Without pumping: wait until the processor has handed the delivery to this thread.
    for (int i = 0; i < 100000 && ui->pending() == 0; ++i)
        std::this_thread::yield();
    // The loop above also ends when its tries run out, so this confirms that a delivery is really
    // queued before Stop is called.
    ASSERT_GT(ui->pending(), 0u);
    // Called on the very thread the processor is waiting for. Stop must therefore let the queued
    // delivery run, nested loop included, or neither side could continue.
    scheme->Stop();
    EXPECT_FALSE(scheme->Running());
    // Nothing pumped between Send and Stop, so this record and the loop count show that the
    // delivery was completed during Stop rather than dropped.
    EXPECT_EQ(recorder.Messages(), (Messages{{"status_bar", "медленно"}}));
    EXPECT_GT(loops, 50);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

} // namespace
