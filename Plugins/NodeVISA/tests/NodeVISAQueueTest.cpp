// The VISA node's command queue and worker loop in a scheme of Const(address) + a client
// (source and sink) <-> VISA <-> a scripted instrument on 127.0.0.1.
#include <algorithm>

#include "QueueScheme.h"

namespace {

using namespace visatest;

// Sends eight frames tagged 1 to 8 and runs the whole exchange twice, once in each mode. Order is
// checked by tag and pairing by the mark, while the instrument's backlog count shows whether the
// node really wrote ahead of the replies.
TEST(NodeVISAQueue, RepliesComeBackInCommandOrderInBothPacketModes)
{
    for (const bool packetMode : {true, false}) {
        SCOPED_TRACE(packetMode ? "packet_mode true" : "packet_mode false");
        fake::Instrument instrument(SlowConnect([](const Bytes& r) {
            // The pause gives the node time to write its next command before this reply leaves;
            // without it the backlog expected in packet mode might not build up.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The mark is derived from the request's tag, so command 4 is answered with 12. A
            // reply paired with the wrong command shows up even where the tags look right.
            return fake::Echo(r, 0, static_cast<std::uint16_t>(Tag(r) * 3));
        }));
        QueueScheme s(instrument.Address(), packetMode ? "" : R"(packet_mode="false")");
        std::vector<FlowCore::CBasePacket*> packets;
        for (std::uint32_t i = 1; i <= 8; ++i)
            packets.push_back(Frame(i % 2 ? FlowCore::OB_TEST : FlowCore::OB_INIT, i));
        s.Start(packets);
        // The assertion ends the test when fewer than eight answers come, which keeps the indexing
        // below in range.
        ASSERT_TRUE(s.WaitForAnswers(8));
        const auto answers = s.Answers();
        for (std::uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(Tag(*answers[i]), i + 1);
            // The reply's own mark: the answer to this very command.
            EXPECT_EQ(answers[i]->Block()[10], (i + 1) * 3);
        }
        // Back to back, the instrument finds the next command waiting while it answers; one by
        // one, never.
        if (packetMode)
            EXPECT_GT(instrument.Backlog(), 0);
        else
            EXPECT_EQ(instrument.Backlog(), 0);
        s.scheme.Stop();
    }
}

// The run and the reset are queued together, so the reset is already waiting when the run's turn
// comes. The client still gets both back in queue order, the run cancelled and the reset answered.
TEST(NodeVISAQueue, RunQueuedAheadOfAResetIsCancelledUnwritten)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) { return fake::Echo(r, 0); }));
    QueueScheme s(instrument.Address());
    s.Start({Frame(FlowCore::OB_RUN, 1), Frame(FlowCore::OB_RESET, 2, FlowCore::CDevCommand::kNoTimeOut, 0)});
    ASSERT_TRUE(s.WaitForAnswers(2));
    const auto answers = s.Answers();
    EXPECT_EQ(answers[0]->Command(), FlowCore::OB_RUN);
    EXPECT_EQ(answers[0]->Status(), FlowCore::SE_OPERATION_CANCELED);
    EXPECT_EQ(answers[1]->Command(), FlowCore::OB_RESET);
    EXPECT_EQ(answers[1]->Status(), 0);
    // Each entry is command code and tag. OB_RESET is 1, so "1:2" on its own proves that the run
    // with tag 1 did not reach the instrument.
    EXPECT_EQ(Traffic(instrument), (std::vector<std::string>{"1:2"}));
    s.scheme.Stop();
}

TEST(NodeVISAQueue, RunHeldWhileAReplyIsAwaitedIsDispatchedAfterIt)
{
    // A command awaiting its reply, a run, then a reset: the awaited reply is read, and the run
    // is cancelled unwritten instead of being looked at again and again.
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        // Holds back the first reply so that the run and the reset are queued behind a command
        // still awaiting its answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    s.Start({Frame(FlowCore::OB_TEST, 1), Frame(FlowCore::OB_RUN, 2),
             Frame(FlowCore::OB_RESET, 3, FlowCore::CDevCommand::kNoTimeOut, 0)});
    ASSERT_TRUE(s.WaitForAnswers(3));
    const auto answers = s.Answers();
    EXPECT_EQ(Tag(*answers[0]), 1u);
    EXPECT_EQ(answers[0]->Status(), 0);
    EXPECT_EQ(Tag(*answers[1]), 2u);
    EXPECT_EQ(answers[1]->Status(), FlowCore::SE_OPERATION_CANCELED);
    EXPECT_EQ(Tag(*answers[2]), 3u);
    // OB_TEST is 0, so the first frame and the reset were written, and the run with tag 2 is
    // absent.
    EXPECT_EQ(Traffic(instrument), (std::vector<std::string>{"0:1", "1:3"}));
    s.scheme.Stop();
}

TEST(NodeVISAQueue, TextBetweenFramesLeavesEachFrameItsOwnReply)
{
    // A text has no place in the frame mode and goes back unwritten; the frame written before
    // it still awaits its reply then.
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fake::Echo(r, 0, static_cast<std::uint16_t>(Tag(r) * 3));
    }));
    QueueScheme s(instrument.Address());
    // Four packets go in, but only three are frames, which is why the answers are counted to three
    // and the text is looked up separately in the sink.
    s.Start({Frame(FlowCore::OB_TEST, 1), new FlowCore::CStringPacket("text"), Frame(FlowCore::OB_TEST, 2),
             Frame(FlowCore::OB_TEST, 3)});
    ASSERT_TRUE(s.WaitForAnswers(3));
    // Lets a surplus packet arrive before the exact count is taken; the wait above is satisfied as
    // soon as three answers are there.
    ASSERT_TRUE(s.scheme.Settle());
    const auto answers = s.Answers();
    ASSERT_EQ(answers.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Tag(*answers[i]), i + 1);
        EXPECT_EQ(answers[i]->Status(), 0);
        // The marks must be 3, 6 and 9. If the returned text had used up the first frame's reply,
        // the later frames would carry a neighbour's mark.
        EXPECT_EQ(answers[i]->Block()[10], (i + 1) * 3);
    }
    const Texts out = s.scheme.Packets("replies");
    // Checks that the text comes back exactly once; its position among the frames is left open.
    EXPECT_EQ(std::count(out.begin(), out.end(), "CStringPacket text"), 1);
    EXPECT_EQ(Traffic(instrument), (std::vector<std::string>{"0:1", "0:2", "0:3"}));
    s.scheme.Stop();
}

// Both commands are written before the instrument falls silent, so both are unanswered when the
// first one times out. The order of the traffic then shows which of them the node writes again
// after the clear.
TEST(NodeVISAQueue, TimeOutWritesTheUnansweredCommandsAgainExceptRuns)
{
    const struct {
        std::uint16_t command;
        bool rewritten;
    } cases[] = {{FlowCore::OB_INIT, true}, {FlowCore::OB_RUN, false}, {FlowCore::OB_EXEC, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The first command hangs the instrument until the clear's mode query.
        std::atomic<int> state{0};   // 0 before, 1 hung, 2 recovered
        fake::Instrument instrument(SlowConnect([&](const Bytes& r) -> Bytes {
            // Traffic with tag 0 passes through to the echo, so the connection can be made first.
            // The state test matters too: a rewritten command 1 arrives in state 2 and is
            // answered.
            if (state == 0 && Tag(r) == 1) {
                state = 1;
                return Bytes();
            }
            // While hung, command 2 is swallowed as well. The mode query moves the state on and
            // falls through to the echo, so it is the first request answered again.
            if (state == 1) {
                if (!IsModeGet(r))
                    return Bytes();
                state = 2;
            }
            return fake::Echo(r, 0);
        }));
        QueueScheme s(instrument.Address());
        s.Start({Frame(c.command, 1, 300), Frame(FlowCore::OB_TEST, 2, 300)});
        ASSERT_TRUE(s.WaitForAnswers(2));
        const auto answers = s.Answers();
        EXPECT_EQ(Tag(*answers[0]), 1u);
        EXPECT_EQ(answers[0]->Status(), c.rewritten ? 0 : FlowCore::SE_READ_TIMEOUT);
        EXPECT_EQ(Tag(*answers[1]), 2u);
        // OB_INIT is 2, so its entry reads "2:1". After the time-out it is written again together
        // with "0:2"; for a run or an exec the second "mode?" belongs to the time-out of command
        // 2.
        const std::string first = std::to_string(c.command) + ":1";
        if (c.rewritten)
            EXPECT_EQ(Traffic(instrument), (std::vector<std::string>{first, "0:2", "mode?", first, "0:2"}));
        else   // the run is handed on timed out; the command behind it times out on its own
            EXPECT_EQ(Traffic(instrument),
                      (std::vector<std::string>{first, "0:2", "mode?", "mode?", "0:2"}));
        s.scheme.Stop();
    }
}

// All three commands are written before the first error is handled. The replies to the second and
// third are discarded, and those two are written again after the reset, so the client sees one
// failure and two successes.
TEST(NodeVISAQueue, DeviceErrorDropsLaterRepliesAndResetsTheDevice)
{
    std::atomic<bool> failed{false};
    fake::Instrument instrument(SlowConnect([&](const Bytes& r) {
        // The exchange makes the error a one-time event, and the tag test comes first so that
        // other requests leave the flag untouched.
        if (Tag(r) == 1 && !failed.exchange(true))
            return fake::Echo(r, FlowCore::OB_PLD_ERROR);
        return fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    s.Start({Frame(FlowCore::OB_INIT, 1), Frame(FlowCore::OB_INIT, 2), Frame(FlowCore::OB_INIT, 3)});
    ASSERT_TRUE(s.WaitForAnswers(3));
    const auto answers = s.Answers();
    EXPECT_EQ(answers[0]->Status(), FlowCore::OB_PLD_ERROR);
    EXPECT_EQ(answers[1]->Status(), 0);
    EXPECT_EQ(answers[2]->Status(), 0);
    // "1:0" is the node's own reset, with tag 0. Command 1 is missing after it because it was
    // handed back with its error status and not retried.
    EXPECT_EQ(Traffic(instrument), (std::vector<std::string>{"2:1", "2:2", "2:3", "1:0", "2:2", "2:3"}));
    s.scheme.Stop();
}

// The connection breaks on the first command while two more are outstanding. Once the retry is
// declined, all three must carry the same status, whether or not they had been answered.
TEST(NodeVISAQueue, DecliningTheRetryReturnsEveryPacketWithConnectionLost)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Tag(r) == 1 ? fake::kClose : fake::Echo(r, 0);
    }));
    QueueScheme s(instrument.Address());
    s.Start({Frame(FlowCore::OB_INIT, 1), Frame(FlowCore::OB_INIT, 2), Frame(FlowCore::OB_INIT, 3)});
    ASSERT_TRUE(s.WaitForAnswers(3));
    for (const auto& f : s.Answers())
        EXPECT_EQ(f->Status(), FlowCore::SE_CONNECTION_LOST);
    bool asked = false;
    // The text looked for asks whether to repeat the connection attempt. Every box is searched
    // because others may be shown around it.
    for (const auto& box : s.scheme.Boxes())
        asked = asked || box.text.find("Повторить попытку подключения?") != std::string::npos;
    // The scripted user answers the retry box with Cancel.
    EXPECT_TRUE(asked);
    s.scheme.Stop();
}

TEST(NodeVISAQueue, StoppingReturnsEveryPacketCancelled)
{
    // An instrument that hangs at the first command.
    fake::Instrument instrument(SlowConnect([](const Bytes& r) { return Tag(r) == 0 ? fake::Echo(r, 0) : Bytes(); }));
    QueueScheme s(instrument.Address());
    s.Start({Frame(FlowCore::OB_RUN, 1, 0), Frame(FlowCore::OB_RUN, 2, 0), Frame(FlowCore::OB_RUN, 3, 0),
             Frame(FlowCore::OB_RUN, 4, 0)});
    // Five requests are the connection's reset and the four runs, so every run has been written
    // and is awaiting a reply when the stop comes.
    ASSERT_TRUE(instrument.WaitFor([](const std::vector<Bytes>& r) { return r.size() >= 5; }));
    s.scheme.Stop();
    // The answers are read without another wait, so the cancelled packets must already be in the
    // sink when Stop returns.
    const auto answers = s.Answers();
    ASSERT_EQ(answers.size(), 4u);
    for (const auto& f : answers)
        EXPECT_EQ(f->Status(), FlowCore::SE_OPERATION_CANCELED);
    // The text is the beginning of a time-out message; the stop must not have had to wait for
    // something until its limit ran out.
    for (const auto& box : s.scheme.Boxes())
        EXPECT_EQ(box.text.find("Вышло время ожидания"), std::string::npos) << box.text;
}

// With no sink there are no answers to inspect, so the proof is indirect: no time-out box during
// the stop and no leak entry in the event log.
TEST(NodeVISAQueue, UnwiredOutputTakesCancelledPacketsAsDelivered)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) { return Tag(r) == 0 ? fake::Echo(r, 0) : Bytes(); }));
    QueueScheme s(instrument.Address(), {}, false);
    s.Start({Frame(FlowCore::OB_RUN, 1, 0), Frame(FlowCore::OB_RUN, 2, 0), Frame(FlowCore::OB_RUN, 3, 0)});
    // The connection's reset and three runs make four requests.
    ASSERT_TRUE(instrument.WaitFor([](const std::vector<Bytes>& r) { return r.size() >= 4; }));
    s.scheme.Stop();
    for (const auto& box : s.scheme.Boxes())
        EXPECT_EQ(box.text.find("Вышло время ожидания"), std::string::npos) << box.text;
    // The word searched for means "leak".
    for (const std::string& e : s.scheme.Events())
        EXPECT_EQ(e.find("утечка"), std::string::npos) << e;
}

// The instrument refuses all six runs in the same way, so the change of status after the fourth
// comes from the node: the first four are turned into cancelled, and the fifth and sixth keep
// OB_NO_PARAMETERS.
TEST(NodeVISAQueue, FourNoParameterRunsAreCancelledThenTheStatusPasses)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) {
        return fake::Echo(r, fake::Command(r) == FlowCore::OB_RUN ? FlowCore::OB_NO_PARAMETERS : 0);
    }));
    // Without packet mode each run is answered before the next is written, so the refusals are met
    // one at a time.
    QueueScheme s(instrument.Address(), R"(packet_mode="false")");
    std::vector<FlowCore::CBasePacket*> packets;
    for (std::uint32_t i = 1; i <= 6; ++i)
        packets.push_back(Frame(FlowCore::OB_RUN, i));
    s.Start(packets);
    ASSERT_TRUE(s.WaitForAnswers(6));
    std::vector<int> statuses;
    for (const auto& f : s.Answers())
        statuses.push_back(f->Status());
    const int c = FlowCore::SE_OPERATION_CANCELED, n = FlowCore::OB_NO_PARAMETERS;
    EXPECT_EQ(statuses, (std::vector<int>{c, c, c, c, n, n}));
    s.scheme.Stop();
}

// Five texts give three replies. The SET lines get no answer, so a node that waited for one after
// them would stall or hand a query's reply to the wrong command.
TEST(NodeVISAQueue, ScpiQueriesTakeTheirRepliesInOrder)
{
    fake::Instrument instrument(
        [](const Bytes& line) { return line.find('?') != Bytes::npos ? "re " + line + "\n" : Bytes(); },
        true);
    QueueScheme s(instrument.Address(), R"(system="SCPI")");
    std::vector<FlowCore::CBasePacket*> packets;
    for (const char* text : {"A?\n", "SET 1\n", "B?\n", "SET 2\n", "C?\n"})
        packets.push_back(new FlowCore::CStringPacket(text));
    s.Start(packets);
    ASSERT_TRUE(s.scheme.WaitForPackets("replies", 3));
    // Gives a stray fourth packet the chance to appear before the exact comparison.
    ASSERT_TRUE(s.scheme.Settle());
    // The instrument ends each reply with a line feed, and the expected texts show that the node
    // strips it: "re A?\n" arrives as "re A?".
    EXPECT_EQ(s.scheme.Packets("replies"),
              (Texts{"CStringPacket re A?", "CStringPacket re B?", "CStringPacket re C?"}));
    s.scheme.Stop();
}

} // namespace

namespace {

// One scheme object is stopped and started again, to show that no state left from the first run
// keeps the queue from serving a second.
TEST(NodeVISAQueue, RunsAgainAfterARestart)
{
    fake::Instrument instrument(SlowConnect([](const Bytes& r) { return fake::Echo(r, 0); }));
    QueueScheme s(instrument.Address());
    s.Start({Frame(FlowCore::OB_INIT, 1)});
    ASSERT_TRUE(s.WaitForAnswers(1));
    s.scheme.Stop();
    // The old connection must be seen closed before the restart, so that the second one accepted
    // is clearly a new one.
    ASSERT_TRUE(instrument.WaitForClosed(1));
    // The constant sends the address again; the node connects anew and serves the client.
    s.scheme.Start();
    s.scheme.Source("client").Send(Frame(FlowCore::OB_INIT, 2));
    // The sink keeps the answer of the first run, so the total to wait for is two and the new
    // answer is at index 1.
    ASSERT_TRUE(s.WaitForAnswers(2));
    const auto answers = s.Answers();
    EXPECT_EQ(Tag(*answers[1]), 2u);
    EXPECT_EQ(answers[1]->Status(), 0);
    EXPECT_EQ(instrument.Accepted(), 2);
    s.scheme.Stop();
}

} // namespace
