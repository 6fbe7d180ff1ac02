// Scheme files, nodes and wires, and the node life cycle, with the in-test node factory.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <unistd.h>

#include "Controller/SchemeManager.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/ErrorCodes.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "SchemeTestSupport.h"
#include "TestFactory.h"

using namespace schemetest;
using Controller::CPacketQueue;
using FlowCore::IBasePluginInterface;

namespace {

// Runs schemes built from XML text against test nodes, with dialogs, events and node life-cycle
// steps captured so that a test can compare them. A test writes a scheme file into the temporary
// folder, opens it through a scheme that shares this fixture's factory and environment, and then
// initialises, runs, saves, finalises or closes it. The journal records the order of node steps,
// and the factory counts nodes made and still alive, which is how leaks and reuse show up. Schemes
// are locals of the test bodies, so they are destroyed before the fixture members they point to.
class SchemeTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so env is complete here and a test
    // body starts with the parent already set.
    SchemeTest() { env.SetParent(FakeParent()); }

    // Returns the full path, ready for Open. Writing a name again replaces the file, which the
    // reopening test and the loops over "s.qms" rely on.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.path() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }

    // Gives null when the node or output is unknown, or when the output's dispatcher is not a
    // CPacketQueue. The queue belongs to the scheme, so the pointer must not be used after Close.
    CPacketQueue* QueueOf(Controller::CSchemeManager& scheme, const char* node,
                          const char* output)
    {
        FlowCore::COutLinkPoint* out = nullptr;
        if (scheme.GetOutput(out, node, output) != 0 || !out)
            return nullptr;
        return dynamic_cast<CPacketQueue*>(out->GetDispatcher());
    }

    // The lookup code can be ignored because a failed lookup leaves the pointer null, and
    // dynamic_cast turns null, or a node of another class, into null. Tests that dereference the
    // result directly depend on the node being in the scheme.
    template <typename T>
    T* Node(Controller::CSchemeManager& scheme, const char* name)
    {
        IBasePluginInterface* node = nullptr;
        scheme.GetPlugin(node, name);
        return dynamic_cast<T*>(node);
    }

    // The node-state section the scheme writes, as XML text of its `node` children.
    std::vector<std::string> SavedState(Controller::CSchemeManager& scheme, int* result = nullptr)
    {
        PLCore::CXmlDom doc;
        // The scheme appends its entries under a scratch element. The texts are copied out as
        // strings, so they stay valid after the local document is gone.
        PLCore::CXmlNode container = PLCore::AddElement(doc.DocumentNode(), "nodes");
        // The code is 0 when at least one node was saved and -1 when none was, so an empty list
        // and the code are worth checking together.
        const int r = scheme.SerializeNodes(container, nullptr);
        if (result)
            *result = r;
        std::vector<std::string> entries;
        for (const auto& node : container.ChildElements())
            entries.push_back(node.Xml());
        return entries;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    ScriptedUi ui;
    CEventRecorder events;
    TempFolder folder;
    FlowCore::CEnvironment env;
    // Must stay above factory, which is given its address: members are built in declaration order
    // and destroyed in reverse.
    CJournal journal;
    CTestFactory factory{&journal};
};

// ---------------------------------------------------------------- running a scheme

struct SFileForm {
    const char* fileName;
    // Says whether the bytes go through Pack. It is independent of the extension in fileName, so
    // the two can disagree on purpose.
    bool packed;
};

class SchemeRunTest : public SchemeTest, public ::testing::WithParamInterface<SFileForm> {};

// The two-node scheme runs the same from a plain file and from packed files, whatever the
// extension says.
TEST_P(SchemeRunTest, GeneratorFeedsCounterThroughTheLifeCycle)
{
    const std::string text = TwoNodeScheme();
    const std::string path = Write(GetParam().fileName, GetParam().packed ? Pack(text) : text);

    // Declared before the scheme that receives its address, so the scheme is destroyed first.
    Controller::CProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(scheme.GetDescription(), "Test scheme");
    EXPECT_EQ(scheme.GetVersion(), 3);
    EXPECT_EQ(scheme.GetFileName(), path);
    ASSERT_EQ(scheme.GetPluginCount(), 2u);
    // One queue is made per wired output, not per node: two nodes joined by one wire give one
    // queue.
    ASSERT_EQ(scheme.QueueCount(), 1u);
    CPacketQueue* queue = QueueOf(scheme, "gen", "out");
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetQueueSize(), 20);

    // With false the parameters in the file are not applied as saved state, so the counter starts
    // from 0.
    EXPECT_EQ(scheme.InitializeNodes(&env, false), 0);
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"init:gen", "init:cnt"}));
    // The flag is set by the caller, not by InitializeNodes. FinalizeNodes later checks it and
    // raises an assertion report when it is not set.
    scheme.SetInitialized(true);

    auto* counter = Node<TTestCounter>(scheme, "cnt");
    ASSERT_NE(counter, nullptr);
    // The thread starts after both nodes are initialised. The 1000 packets have to pass through a
    // queue of 20, so this also exercises a generator that has to wait for room.
    ASSERT_EQ(processor.ThreadStart(), 0);
    // Pumps this thread while waiting, and stops after 30 seconds so that a stalled scheme fails
    // the test instead of hanging it.
    EXPECT_TRUE(Platform::PumpUntil([&] { return counter->Count() == 1000; },
                                    std::chrono::seconds(30)));
    EXPECT_TRUE(scheme.WaitForModulesReadyFinalize());
    EXPECT_TRUE(events.Contains("Схема готова к завершению"));
    // The thread is stopped before the count is read again and the state is saved, so nothing
    // changes the counter meanwhile. The second check also shows that no packet beyond the 1000th
    // arrived.
    processor.ThreadStop(5000);
    EXPECT_EQ(counter->Count(), 1000);

    // Saved state: only the counter saves; its numbers are 0 ... 999.
    int saved = -1;
    // The sum proves that no number was lost or repeated: 0 + 1 + ... + 999 = 999 * 1000 / 2 =
    // 499500.
    const auto state = SavedState(scheme, &saved);
    EXPECT_EQ(saved, 0);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0],
              "<node name=\"cnt\"><parameters count=\"1000\" sum=\"499500\"/></node>");

    // Nodes are finalised in the reverse of the order they were initialised in.
    EXPECT_EQ(scheme.FinalizeNodes(), 0);
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"init:gen", "init:cnt", "final:cnt",
                                                           "final:gen"}));
    FlowCore::CBasePacket* packet = new FlowCore::CDoublePacket(1.0);
    // Finalising left the queue locked, so it answers "full" although its length is 0. The refused
    // packet stays with the caller, hence the delete below.
    EXPECT_EQ(queue->AddPacket(packet), FlowCore::PLT_ERROR_QUEUE_FULL);
    delete packet;
    EXPECT_EQ(queue->QueueLen(), 0);

    EXPECT_EQ(scheme.Close(), 0);
    EXPECT_EQ(factory.Live(), 0u);
    // Close forgets the file name, so the same path would be read afresh, but it keeps the
    // description.
    EXPECT_EQ(scheme.GetFileName(), "");
    EXPECT_EQ(scheme.GetDescription(), "Test scheme");
    EXPECT_TRUE(ui.Messages().empty());
}

// The last two forms pair an extension with the opposite content, so they fail if the reader
// trusts the name instead of the bytes.
INSTANTIATE_TEST_SUITE_P(Forms, SchemeRunTest,
                         ::testing::Values(SFileForm{"plain.qms", false},
                                           SFileForm{"packed.qmz", true},
                                           SFileForm{"packed.qsz", true},
                                           SFileForm{"packed-named-plain.qms", true},
                                           SFileForm{"plain-named-packed.qmz", false}));

// The saved section restores the counter of a freshly opened scheme and names what it lacks.
TEST_F(SchemeTest, NodeStateSectionRestoresNodesAndReportsMissingOnes)
{
    const std::string path = Write("s.qms", TwoNodeScheme());
    // No processor thread is started here: the test calls the state functions directly and needs
    // no packets to move.
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    scheme.InitializeNodes(&env, false);

    // The unknown node comes first, to show that it does not stop the entries after it. The entry
    // for gen has no parameters and must not count as an error either.
    auto profile = PLCore::CXmlDom::Parse(
        "<profile><node name=\"ghost\"><parameters count=\"5\"/></node>"
        "<node name=\"cnt\"><parameters count=\"1000\" sum=\"499500\"/></node>"
        "<node name=\"gen\"/></profile>");
    ASSERT_TRUE(profile);
    // A missing node is reported as an event and the result is still 0.
    EXPECT_EQ(scheme.DeserializeNodes(profile->DocumentElement(), nullptr), 0);
    EXPECT_EQ(Node<TTestCounter>(scheme, "cnt")->Count(), 1000);
    // Saving straight after restoring must give back the same text, so count and sum both survive
    // the round trip.
    EXPECT_EQ(SavedState(scheme),
              (std::vector<std::string>{
                  "<node name=\"cnt\"><parameters count=\"1000\" sum=\"499500\"/></node>"}));
    EXPECT_TRUE(events.Contains(
        "В профиле сохранено состояние модуля \"ghost\", отсутствующего в схеме"));
    // An empty XML node, as when a profile has no such section, gives -1.
    EXPECT_EQ(scheme.DeserializeNodes(PLCore::CXmlNode(), nullptr), -1);
}

// A save step that fails or throws leaves its node out; a throw is shown naming the node.
TEST_F(SchemeTest, FailingSaveStepsLeaveTheirNodesOut)
{
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    // Node a throws, b saves normally and c returns a failure, so the good node stands between the
    // two bad ones and must survive both.
    const std::string path = Write(
        "s.qms", SchemeXml("<node name=\"a\" class=\"TTestCounter\"><parameters save=\"throw\"/>"
                           "</node><node name=\"b\" class=\"TTestCounter\"/>"
                           "<node name=\"c\" class=\"TTestCounter\"><parameters save=\"fail\"/>"
                           "</node>"));
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    scheme.InitializeNodes(&env, false);

    // Starts at a value that is neither of the two expected results, so a result that was not
    // written would be noticed.
    int result = -2;
    EXPECT_EQ(SavedState(scheme, &result),
              (std::vector<std::string>{
                  "<node name=\"b\"><parameters count=\"0\" sum=\"0\"/></node>"}));
    // One saved node out of three is enough for success.
    EXPECT_EQ(result, 0);
    // One box for two failures: the step that throws is shown, the one that returns a failure is
    // left out without a box.
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text,
              "Исключение при сериализации модуля \"a\":\r\ncounter cannot save");

    // Without the one node that saves, nothing is saved at all.
    EXPECT_EQ(scheme.DeletePluginInstance("b"), 0);
    EXPECT_EQ(SavedState(scheme, &result), std::vector<std::string>{});
    EXPECT_EQ(result, -1);
    // The name is gone after the first deletion, so repeating it gives the "no module" code.
    EXPECT_EQ(scheme.DeletePluginInstance("b"), FlowCore::PLT_ERROR_NO_MODULE);
}

// Initialising queues each node's first step in document order, followed by one delivery per
// packet already waiting for it; a node initialised earlier is notified when the packet is sent.
TEST_F(SchemeTest, InitialisationQueuesStepsAndWaitingDeliveriesInDocumentOrder)
{
    // The generator sends three packets while it is being initialised. One of its receivers
    // precedes it in the document and the other follows it, so both kinds of delivery occur.
    const std::string path = Write(
        "s.qms",
        SchemeXml("<node name=\"early\" class=\"TTestCounter\"/>"
                  "<node name=\"gen\" class=\"TTestGenerator\"><parameters initial=\"3\"/>"
                  "<output name=\"out\"><link node=\"early\" linkpoint=\"in\"/>"
                  "<link node=\"late\" linkpoint=\"in\"/></output></node>"
                  "<node name=\"late\" class=\"TTestCounter\"/>"));
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    EXPECT_TRUE(processor.Log().empty());

    scheme.InitializeNodes(&env, false);
    // The deliveries to early stand before step:gen because the packets are sent inside gen's
    // initialisation, ahead of its first step being queued. For late the order is reversed: its
    // own step first, then the three packets that were waiting.
    EXPECT_EQ(processor.Log(),
              (std::vector<std::string>{"step:early", "deliver:early", "deliver:early",
                                        "deliver:early", "step:gen", "step:late",
                                        "deliver:late", "deliver:late", "deliver:late"}));
    CPacketQueue* queue = QueueOf(scheme, "gen", "out");
    ASSERT_NE(queue, nullptr);
    // The links name no queue size, so the capacity is the minimum of 10.
    EXPECT_EQ(queue->GetQueueSize(), 10);
    // Three packets for two receivers make six deliveries but take three places, as a packet is
    // held once for all its subscribers. Nothing has been consumed, because the steps were
    // recorded and not run.
    EXPECT_EQ(queue->QueueLen(), 3);

    // Finalising locks and empties the wires and goes from the last node to the first.
    processor.Reset();
    // Needed before FinalizeNodes, which otherwise reports the unset m_bInitialized, as the second
    // call below does.
    scheme.SetInitialized(true);
    EXPECT_EQ(scheme.FinalizeNodes(), 0);
    // Pending work is cleared for each node, last to first, in the same order as the final steps
    // in the journal.
    EXPECT_EQ(processor.Log(),
              (std::vector<std::string>{"clear:late", "clear:gen", "clear:early"}));
    EXPECT_EQ(journal.Entries(),
              (std::vector<std::string>{"init:early", "init:gen", "init:late", "final:late",
                                        "final:gen", "final:early"}));
    EXPECT_EQ(queue->QueueLen(), 0);
    EXPECT_TRUE(queue->GetLocked());
    EXPECT_EQ(ui.Asserts("m_bInitialized"), 0);

    // Finalising again reports it and finalises nobody.
    EXPECT_EQ(scheme.FinalizeNodes(), 0);
    // The first call reset the flag. The second still returns 0, so the assertion report is the
    // only sign of the mistake, and the journal keeps its six entries.
    EXPECT_EQ(ui.Asserts("m_bInitialized"), 1);
    EXPECT_EQ(journal.Entries().size(), 6u);
}

// With the scheme's own state applied, nodes restore from their parameters.
TEST_F(SchemeTest, ApplyingTheSchemeStateRestoresFromParameters)
{
    // The first argument goes to the generator and the second to the counter, whose stored count
    // of 7 with sum 21 matches the numbers 0 to 6.
    const std::string path =
        Write("s.qms", TwoNodeScheme("count=\"1\"", "count=\"7\" sum=\"21\""));
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    scheme.InitializeNodes(&env, true);
    EXPECT_EQ(Node<TTestCounter>(scheme, "cnt")->Count(), 7);

    // A second scheme on the same file shows that the flag decides: the file still says 7, but
    // without applying the state the counter stays at 0.
    CTestScheme other(&factory, &env, &processor);
    ASSERT_EQ(other.Open(path.c_str()), 0);
    other.InitializeNodes(&env, false);
    EXPECT_EQ(Node<TTestCounter>(other, "cnt")->Count(), 0);
}

// A restore step that throws while the scheme's own state is applied is shown naming the node,
// as in a profile, and the other nodes are still initialised and restored.
TEST_F(SchemeTest, RestoreStepThatThrowsWhileApplyingTheSchemeStateIsShown)
{
    // The faulty node comes first, so b is restored only if the loop goes on after the exception.
    const std::string path = Write(
        "s.qms",
        SchemeXml("<node name=\"a\" class=\"TTestCounter\"><parameters restore=\"throw\"/></node>"
                  "<node name=\"b\" class=\"TTestCounter\"><parameters count=\"5\"/></node>"));
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    // The exception has to be caught inside the scheme and turned into a box; it must not reach
    // the caller.
    EXPECT_NO_THROW(scheme.InitializeNodes(&env, true));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text,
              "Исключение при десериализации модуля \"a\":\r\ncounter cannot restore");
    EXPECT_EQ(Node<TTestCounter>(scheme, "b")->Count(), 5);
    // Node a is in the journal too: its restore step failed after its initialisation had already
    // run.
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"init:a", "init:b"}));
}

// Covers a scheme that never becomes ready: the wait returns false and logs both that it waited
// and that it gave up.
TEST_F(SchemeTest, ReadinessWaitGivesUpAfterItsTime)
{
    // The generator is told to report itself not ready, so the wait can end only by its limit.
    const std::string path = Write("s.qms", TwoNodeScheme("count=\"0\" ready=\"false\""));
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    scheme.InitializeNodes(&env, false);
    EXPECT_FALSE(scheme.GetModulesReadyFinalize());
    EXPECT_FALSE(scheme.WaitForModulesReadyFinalize(50));
    EXPECT_TRUE(events.Contains("Ожидание готовности схемы к завершению..."));
    EXPECT_TRUE(events.Contains("Схема не готова к завершению!"));
}

// ---------------------------------------------------------------- wires

// The first wire made from an output sets its queue's capacity (at least 10); a connection
// written on both sides subscribes the input twice.
TEST_F(SchemeTest, QueuesFollowTheFirstWireOfEachOutput)
{
    struct SCase {
        // The link elements placed inside the generator's output, in the order in which they are
        // wired.
        const char* links;
        // Expected capacity, the larger of 10 and the first link's queue value: 20 then 3 gives
        // 20, 3 then 20 gives 10. With no value on the first link it is 10, and the "x" on the
        // second has no effect.
        int capacity;
        unsigned subscriptions;
    } cases[] = {
        {"<link node=\"a\" linkpoint=\"in\" queue=\"20\"/><link node=\"b\" linkpoint=\"in\" "
         "queue=\"3\"/>",
         20, 1},
        {"<link node=\"a\" linkpoint=\"in\" queue=\"3\"/><link node=\"b\" linkpoint=\"in\" "
         "queue=\"20\"/>",
         10, 1},
        {"<link node=\"a\" linkpoint=\"in\"/><link node=\"b\" linkpoint=\"in\" queue=\"x\"/>", 10,
         1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.links);
        // A fresh processor and scheme for each case, so no queue is carried over from the
        // previous one; the file itself is overwritten.
        CRecordingProcessor processor;
        CTestScheme scheme(&factory, &env, &processor);
        const std::string path = Write(
            "s.qms", SchemeXml(std::string("<node name=\"gen\" class=\"TTestGenerator\">"
                                           "<output name=\"out\">") +
                               c.links +
                               "</output></node><node name=\"a\" class=\"TTestCounter\"/>"
                               "<node name=\"b\" class=\"TTestCounter\"/>"));
        ASSERT_EQ(scheme.Open(path.c_str()), 0);
        EXPECT_EQ(scheme.QueueCount(), 1u);
        CPacketQueue* queue = QueueOf(scheme, "gen", "out");
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->GetQueueSize(), c.capacity);
        // Both links share the one queue made for the output, so the second wire adds a subscriber
        // and not a queue.
        EXPECT_EQ(queue->SubscribersCount(), 2);
    }

    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    // The same connection is written twice, under gen's output and under cnt's input. The output
    // side comes first in the document and has no queue value.
    const std::string path = Write(
        "s.qms",
        SchemeXml("<node name=\"gen\" class=\"TTestGenerator\"><output name=\"out\">"
                  "<link node=\"cnt\" linkpoint=\"in\"/></output></node>"
                  "<node name=\"cnt\" class=\"TTestCounter\"><input name=\"in\">"
                  "<link node=\"gen\" linkpoint=\"out\" queue=\"50\"/></input></node>"));
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    FlowCore::CInLinkPoint* in = nullptr;
    ASSERT_EQ(scheme.GetInput(in, "cnt", "in"), 0);
    // Duplicates are not merged: the two links give two subscriptions on a single input.
    ASSERT_EQ(in->GetSubscriptionCount(), 2u);
    CPacketQueue* queue = QueueOf(scheme, "gen", "out");
    EXPECT_EQ(queue->SubscribersCount(), 2);
    // The capacity comes from the first wire, so the 50 on the second is ignored.
    EXPECT_EQ(queue->GetQueueSize(), 10);
}

// Checks the lookup functions together with nodes and wires added by hand to an open scheme.
TEST_F(SchemeTest, LookupsByNameAndIndex)
{
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(Write("s.qms", TwoNodeScheme()).c_str()), 0);
    IBasePluginInterface* node = nullptr;
    // Indexes count from 0 in document order, so 1 is the second node. The unsigned suffix selects
    // the overload that takes an index.
    EXPECT_EQ(scheme.GetPlugin(node, 1u), 0);
    EXPECT_EQ(node->Name(), "cnt");
    EXPECT_EQ(scheme.GetPlugin(node, "gen"), 0);
    EXPECT_EQ(node->Name(), "gen");
    // Names are case-sensitive. The failed lookup also clears the pointer, which still held gen
    // from the call before.
    EXPECT_EQ(scheme.GetPlugin(node, "Gen"), FlowCore::PLT_ERROR_NO_MODULE);
    EXPECT_EQ(node, nullptr);
    // With two nodes, index 2 is the first one out of range. It gives the same code as an unknown
    // name, plus an assertion report.
    EXPECT_EQ(scheme.GetPlugin(node, 2u), FlowCore::PLT_ERROR_NO_MODULE);
    EXPECT_EQ(ui.Asserts("Index < modules.size()"), 1);

    FlowCore::COutLinkPoint* out = nullptr;
    FlowCore::CInLinkPoint* in = nullptr;
    EXPECT_EQ(scheme.GetOutput(out, "cnt", "out"), 0);
    EXPECT_STREQ(out->GetName(), "out");
    // Inputs and outputs are looked up separately: "in" exists on cnt but is not found among its
    // outputs.
    EXPECT_EQ(scheme.GetOutput(out, "cnt", "in"), FlowCore::PLT_ERROR_NO_OUTPUT);
    EXPECT_EQ(scheme.GetInput(in, "cnt", "out"), FlowCore::PLT_ERROR_NO_INPUT);
    EXPECT_EQ(scheme.GetInput(in, "nobody", "in"), FlowCore::PLT_ERROR_NO_MODULE);

    // Nodes made by hand join the scheme under unique names only.
    EXPECT_EQ(scheme.CreatePluginInstance(node, "TTestCounter", "cnt", {}),
              FlowCore::PLT_ERROR_DUPLICATE_NAME);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(scheme.CreatePluginInstance(node, "TTestCounter", "cnt2", {}), 0);
    EXPECT_EQ(scheme.GetPluginCount(), 3u);
    EXPECT_EQ(scheme.AddWire("gen", "out", "cnt2", "in", 1), 0);
    // The new wire joins the queue that gen's output already has, so the number of queues does not
    // grow.
    EXPECT_EQ(scheme.QueueCount(), 1u);
}

// ---------------------------------------------------------------- faults of a scheme file

struct SFault {
    // Becomes the test's name through the generator at the end of the table, so it must be unique
    // and made of letters and digits.
    const char* label;
    // The nodes to be wrapped by SchemeXml, not a whole document.
    const char* body;
    int result;
    const char* message;
    // Nodes still in the scheme after the failed Open, before Close removes them.
    unsigned nodesLeft;
};

class SchemeFaultTest : public SchemeTest, public ::testing::WithParamInterface<SFault> {};

// A failing Open must show exactly one error box, keep the nodes already made together with the
// file name, and leave the cleaning up to Close.
TEST_P(SchemeFaultTest, GivesItsCodeAndMessage)
{
    const SFault& fault = GetParam();
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    const std::string path = Write("s.qms", SchemeXml(fault.body));
    EXPECT_EQ(scheme.Open(path.c_str()), fault.result);
    const auto boxes = ui.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, fault.message);
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(scheme.GetPluginCount(), fault.nodesLeft);
    EXPECT_EQ(scheme.GetFileName(), path);
    scheme.Close();
    // Nodes left by the failed load are still owned by the scheme, so Close has to free them too.
    EXPECT_EQ(factory.Live(), 0u);
}

// Both macros give only the opening tag, and the table entry writes the closing one. The name must
// be a string literal, because the parts are joined by literal concatenation.
#define GEN(name) "<node name=\"" name "\" class=\"TTestGenerator\">"
#define CNT(name) "<node name=\"" name "\" class=\"TTestCounter\">"

// Nodes are all made before any wire: in UnknownInput the faulty link stands before cnt, yet two
// nodes remain. A fault in making a node stops there, which leaves the earlier nodes. The message
// names first the point that the link refers to, so a link under an output speaks of binding an
// input, and a link under an input speaks of binding an output.
INSTANTIATE_TEST_SUITE_P(
    Table, SchemeFaultTest,
    ::testing::Values(
        SFault{"DuplicateName", CNT("a") "</node>" GEN("a") "</node>",
               FlowCore::PLT_ERROR_DUPLICATE_NAME,
               "Ошибка при создании модуля \"a\" класса \"TTestGenerator\"", 1},
        SFault{"MissingClass", CNT("a") "</node><node name=\"b\"/>", -1,
               "Не задано имя или класс узла схемы.", 1},
        SFault{"MissingName", "<node class=\"TTestCounter\"/>", -1,
               "Не задано имя или класс узла схемы.", 0},
        SFault{"UnknownClass", CNT("a") "</node><node name=\"b\" class=\"TTestcounter\"/>", -1,
               "Ошибка при создании модуля \"b\" класса \"TTestcounter\"", 1},
        SFault{"UnknownInput",
               GEN("gen") "<output name=\"out\"><link node=\"cnt\" linkpoint=\"nope\"/>"
                          "</output></node>" CNT("cnt") "</node>",
               FlowCore::PLT_ERROR_NO_INPUT,
               "Ошибка привязки входа \"nope\" узла \"cnt\"\r\n к выходу \"out\" узла "
               "\"gen\":\r\nВхода с таким именем нет",
               2},
        SFault{"UnknownOutputOfOwnNode",
               GEN("gen") "<output name=\"nope\"><link node=\"cnt\" linkpoint=\"in\"/>"
                          "</output></node>" CNT("cnt") "</node>",
               FlowCore::PLT_ERROR_NO_OUTPUT,
               "Ошибка привязки входа \"in\" узла \"cnt\"\r\n к выходу \"nope\" узла "
               "\"gen\":\r\nВыхода с таким именем нет",
               2},
        SFault{"UnknownOutput",
               GEN("gen") "</node>" CNT("cnt") "<input name=\"in\"><link node=\"gen\" "
                                               "linkpoint=\"nope\"/></input></node>",
               FlowCore::PLT_ERROR_NO_OUTPUT,
               "Ошибка привязки выхода \"nope\" узла \"gen\"\r\n к входу \"in\" узла "
               "\"cnt\":\r\nВыхода с таким именем нет",
               2},
        SFault{"UnknownNode",
               GEN("gen") "<output name=\"out\"><link node=\"ghost\" linkpoint=\"in\"/>"
                          "</output></node>",
               FlowCore::PLT_ERROR_NO_MODULE,
               "Ошибка привязки входа \"in\" узла \"ghost\"\r\n к выходу \"out\" узла "
               "\"gen\":\r\nМодуля с таким именем нет",
               1},
        SFault{"IncompatibleClasses",
               GEN("g1") "<output name=\"out\"><link node=\"g2\" linkpoint=\"text\"/>"
                         "</output></node>" GEN("g2") "</node>",
               FlowCore::PLT_ERROR_INCOMPATIBLE_TYPES,
               "Ошибка привязки входа \"text\" узла \"g2\"\r\n к выходу \"out\" узла "
               "\"g1\":\r\nНесовместимые типы данных",
               2},
        SFault{"SelfWire",
               CNT("cnt") "<output name=\"out\"><link node=\"cnt\" linkpoint=\"in\"/>"
                          "</output></node>",
               FlowCore::PLT_ERROR_INCOMPATIBLE_TYPES,
               "Ошибка привязки входа \"in\" узла \"cnt\"\r\n к выходу \"out\" узла "
               "\"cnt\":\r\nНесовместимые типы данных",
               1}),
    [](const ::testing::TestParamInfo<SFault>& info) { return info.param.label; });

// A scheme that failed to open is read again when it is opened again: the second attempt is
// never taken for the scheme already open.
TEST_F(SchemeTest, OpeningAgainAfterAFailureReadsTheFileAgain)
{
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    // The second node's class is unknown: the first node is made, then the file fails.
    const std::string path =
        Write("s.qms", SchemeXml(CNT("a") "</node><node name=\"b\" class=\"TTestcounter\"/>"));
    EXPECT_EQ(scheme.Open(path.c_str()), -1);
    // Had the path been remembered as open, this call would have returned 0 without reading
    // anything. The two boxes counted below prove that both attempts read the file.
    EXPECT_EQ(scheme.Open(path.c_str()), -1);
    EXPECT_EQ(ui.Messages().size(), 2u);

    // Same path, now with a good scheme, so the change is seen only if the file is really read.
    Write("s.qms", TwoNodeScheme());
    EXPECT_EQ(scheme.Open(path.c_str()), 0);
    EXPECT_EQ(scheme.GetPluginCount(), 2u);
    EXPECT_NE(QueueOf(scheme, "gen", "out"), nullptr);
    // Two live nodes, not three: node a left by the failed attempts was freed on reopening.
    EXPECT_EQ(factory.Live(), 2u);
    scheme.Close();
    EXPECT_EQ(factory.Live(), 0u);
}

// A file that cannot be read or parsed is logged and reported, after the document's own box.
TEST_F(SchemeTest, UnreadableFilesAreReported)
{
    const std::string broken = Write("broken.qms", "<scheme><node name=\"a\"");
    // The length counts three letters, the byte 1 and seven letters, 11 in all. The \x01 escape
    // ends before the g, which is not a hexadecimal digit.
    const std::string badPack = Write("bad.qmz", std::string("PLZ\x01garbage", 11));
    const std::string missing = folder.path() + "/missing.qms";
    for (const std::string& path : {broken, badPack, missing}) {
        SCOPED_TRACE(path);
        // Drops the boxes of the previous path, so the checks below see those of this one alone.
        ui.dialogs.clear();
        // A null processor is enough, since opening fails before any node is made.
        CTestScheme scheme(&factory, &env, nullptr);
        EXPECT_EQ(scheme.Open(path.c_str()), -1);
        const std::string text = "Невозможно открыть документ \"" + path + "\"";
        ASSERT_FALSE(ui.Messages().empty());
        // The scheme's own box is the last one; others may come before it.
        EXPECT_EQ(ui.Messages().back().text, text);
        EXPECT_TRUE(events.Contains(text));
        EXPECT_EQ(scheme.GetPluginCount(), 0u);
    }
}

// The log says where the parser (or zlib) stopped; the boxes stay the document's and ours.
TEST_F(SchemeTest, UnreadableFilesLogTheReason)
{
    struct Case {
        const char* name;
        std::string bytes;
        // Compared word for word as the end of the log line, after the path and a colon, so a
        // library that changes its wording breaks the test.
        const char* reason;
    };
    // Covers a cut-off document, text that is not XML, an empty file and a packed file whose data
    // cannot be unpacked. The last fails in decompression, before any XML is parsed.
    const Case cases[] = {
        {"broken.qms", "<scheme>\n<node name=\"a\"",
         "Premature end of data in tag scheme line 1 (line 2)"},
        {"text.qms", "this is no XML", "Start tag expected, '<' not found (line 1)"},
        {"empty.qms", "", "the XML text is empty"},
        {"bad.qmz", std::string("PLZ\x01garbage", 11), "incorrect header check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        ui.dialogs.clear();
        CTestScheme scheme(&factory, &env, nullptr);
        EXPECT_EQ(scheme.Open(path.c_str()), -1);
        EXPECT_TRUE(events.Contains(path + ": " + c.reason))
            << ::testing::PrintToString(events.Texts());
        // Two boxes: the document's, then "cannot open"; no assertion report among them.
        const auto shown = ui.dialogs.shown();
        ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(ui.Texts());
        EXPECT_EQ(shown[1].text, "Невозможно открыть документ \"" + path + "\"");
        // The text "result == 0" would mean that a failed check had surfaced as an assertion box
        // of its own.
        for (const auto& box : shown)
            EXPECT_EQ(box.text.find("result == 0"), std::string::npos) << box.text;
    }
}

// An XML document of another kind is refused, not run as an empty scheme.
TEST_F(SchemeTest, ADocumentWithoutSchemeElementIsRefused)
{
    // A valid node under the wrong root: a reader that ignored the root's name would make it, and
    // the node counts below would catch that.
    const std::string generator =
        "<node name=\"gen\" class=\"TTestGenerator\"><parameters/></node>";
    // "Scheme" is in the list because element names are case-sensitive, so it is not the same as
    // "scheme".
    for (const std::string& root :
         {std::string("profile"), std::string("Scheme"), std::string("html")}) {
        SCOPED_TRACE(root);
        for (bool packed : {false, true}) {
            const std::string text = "<?xml version=\"1.0\"?>\n<" + root + " name=\"x\">" +
                                     generator + "</" + root + ">";
            const std::string path =
                Write(root + (packed ? ".qmz" : ".qms"), packed ? Pack(text) : text);
            ui.dialogs.clear();
            Controller::CProcessor processor;
            CTestScheme scheme(&factory, &env, &processor);
            EXPECT_EQ(scheme.Open(path.c_str()), -1);
            const std::string message =
                "Невозможно открыть документ \"" + path + "\"\r\nВ документе нет элемента scheme.";
            const auto shown = ui.dialogs.shown();
            // One box here, against two for an unreadable file: the XML itself parses, so the
            // document has nothing to report.
            ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(ui.Texts());
            EXPECT_EQ(shown[0].text, message);
            EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Error);
            EXPECT_TRUE(events.Contains(message));
            EXPECT_EQ(scheme.GetPluginCount(), 0u);
            EXPECT_EQ(factory.Live(), 0u);
        }
    }
}

// ---------------------------------------------------------------- file names

class SchemeFileNameTest : public SchemeTest {
protected:
    // The schemes folder is shared and is not the temporary one, so the process id and test name
    // keep parallel runs from touching each other's files.
    SchemeFileNameTest()
        : base("scheme-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          schemes(FlowCore::GetPLDir(FlowCore::dirSchemes))
    {
    }
    // Removes the three forms a test may have written; removing a file that does not exist is not
    // an error. A test that writes another extension there has to delete it itself.
    ~SchemeFileNameTest() override
    {
        for (const char* ext : {".qms", ".qmz", ".qsz"})
            std::filesystem::remove(schemes + "/" + base + ext);
    }
    // Writes into the real schemes folder, where bare names are looked up, unlike Write, which
    // uses the temporary folder.
    std::string InSchemes(const char* ext, const std::string& bytes)
    {
        const std::string path = schemes + "/" + base + ext;
        WriteBytes(path, bytes);
        return path;
    }
    const std::string base;
    // Without a trailing slash; the users of this path add it.
    const std::string schemes;
};

TEST_F(SchemeFileNameTest, BareNamesAreLookedForInTheSchemesFolder)
{
    // Nothing with this name exists yet, so the name comes back unchanged.
    EXPECT_EQ(Controller::FormatSchemeFileName(base), base);
    const std::string packed = InSchemes(".qmz", Pack(TwoNodeScheme()));
    EXPECT_EQ(Controller::FormatSchemeFileName(base), packed);
    EXPECT_EQ(Controller::FormatSchemeFileName(base + ".qmz"), packed);
    const std::string plain = InSchemes(".qms", TwoNodeScheme());
    // Both files exist now, and the plain .qms is preferred to the .qmz.
    EXPECT_EQ(Controller::FormatSchemeFileName(base), plain);
    // A given extension is not swapped for another: there is no .qsz, so the name is returned as
    // it was although the other two exist.
    EXPECT_EQ(Controller::FormatSchemeFileName(base + ".qsz"), base + ".qsz");
    // The folder prefix is expanded without looking for the file, which does not exist here, and
    // its backslash becomes a slash.
    EXPECT_EQ(Controller::FormatSchemeFileName("[schemes]\\" + base + ".xyz"),
              schemes + "/" + base + ".xyz");
    const std::string elsewhere = Write("other.qms", TwoNodeScheme());
    EXPECT_EQ(Controller::FormatSchemeFileName(elsewhere), elsewhere);
}

// The same full path opens once; a bare name reopens every time.
TEST_F(SchemeFileNameTest, OpeningTheSameSchemeAgain)
{
    InSchemes(".qms", TwoNodeScheme());
    const std::string full = schemes + "/" + base + ".qms";
    CRecordingProcessor processor;
    CTestScheme scheme(&factory, &env, &processor);
    ASSERT_EQ(scheme.Open(full.c_str()), 0);
    ASSERT_EQ(scheme.Open(full.c_str()), 0);
    // Two nodes made after two calls: the second Open succeeded without building anything.
    EXPECT_EQ(factory.Made(), 2u);

    CTestScheme bare(&factory, &env, &processor);
    ASSERT_EQ(bare.Open(base.c_str()), 0);
    // The scheme keeps the name as it was given, not the path it was resolved to.
    EXPECT_EQ(bare.GetFileName(), base);
    EXPECT_EQ(factory.Made(), 4u);
    ASSERT_EQ(bare.Open(base.c_str()), 0);
    EXPECT_EQ(factory.Made(), 6u);
    EXPECT_EQ(bare.GetPluginCount(), 2u);
    // Six nodes were made and four live: two in each scheme. The first pair of the bare scheme was
    // freed when it was reopened.
    EXPECT_EQ(factory.Live(), 4u);
}

// ---------------------------------------------------------------- closing

// Deliveries handed to the user-interface thread and notifications still queued never reach a
// node after the scheme was closed (AddressSanitizer watches the freed nodes).
TEST_F(SchemeTest, NothingQueuedOutlivesTheClosedScheme)
{
    // The gui flag makes the counter take its packets on the user-interface thread, which is this
    // test's thread and is pumped only when the test asks.
    const std::string path = Write("s.qms", TwoNodeScheme("count=\"1000\"", "gui=\"true\""));
    // Outlives both schemes below, so anything it still held for their nodes would point to freed
    // memory.
    Controller::CProcessor processor;
    {
        CTestScheme scheme(&factory, &env, &processor);
        ASSERT_EQ(scheme.Open(path.c_str()), 0);
        scheme.InitializeNodes(&env, false);
        scheme.SetInitialized(true);
        IBasePluginInterface* counter = nullptr;
        scheme.GetPlugin(counter, "cnt");
        ASSERT_EQ(processor.ThreadStart(), 0);
        // The queue fills up with deliveries waiting for the user-interface thread.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Ends when the queue reaches its capacity of 20, or after 30 seconds. No pumping happens
        // here, so the packets cannot be consumed.
        while (QueueOf(scheme, "gen", "out")->QueueLen() < 20 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(processor.ModuleWaitsPostMessage(counter));
        // The thread is stopped first, so no new delivery can be posted while the nodes are being
        // finalised.
        processor.ThreadStop(5000);
        EXPECT_EQ(scheme.FinalizeNodes(), 0);
        EXPECT_FALSE(processor.ModuleWaitsPostMessage(counter));
        // No delivery reached the counter, since nothing was pumped before the finalising.
        EXPECT_EQ(Node<TTestCounter>(scheme, "cnt")->Count(), 0);
    }
    // The posted calls are still waiting although their scheme is gone. Running them now has to do
    // nothing.
    EXPECT_GT(ui.ui.pending(), 0u);
    ui.ui.pump();

    // Closed while initialised, without finalising: the notifications go with the nodes.
    {
        CTestScheme scheme(&factory, &env, &processor);
        ASSERT_EQ(scheme.Open(path.c_str()), 0);
        scheme.InitializeNodes(&env, false);
        // Initialising queues the first steps even though the thread is not running, so there is
        // something for Close to drop.
        EXPECT_GT(processor.PendingNotifications(), 0u);
        scheme.Close();
        EXPECT_EQ(processor.PendingNotifications(), 0u);
    }
    // Runs the processor once more after the nodes are freed: a notification left behind would be
    // carried out here and touch one of them.
    ASSERT_EQ(processor.ThreadStart(), 0);
    processor.ThreadStop(5000);
    EXPECT_EQ(factory.Live(), 0u);
}

} // namespace
