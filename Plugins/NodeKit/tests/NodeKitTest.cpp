// The node library kit: numbered port names, settings with defaults, reports, and the pending
// slot in a real scheme.
#include <gtest/gtest.h>

#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/FakeEnvironment.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/ScriptedUi.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;

TEST(NumberedPortName, HasNoLengthLimit)
{
    struct Case {
        const char* word;
        int number;
        const char* name;
    };
    // The expected names are written out rather than computed. The last number is the largest
    // 32-bit int, so the longest possible digit run is covered too.
    const Case cases[] = {
        {"vector", 1, "vector1"},        {"vector", 999, "vector999"},
        {"vector", 1000, "vector1000"},  {"thread", 123456, "thread123456"},
        {"a_rather_long_port_word", 2147483647, "a_rather_long_port_word2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeKit::NumberedPortName(c.word, c.number), c.name);
}

// A node with `count` numbered inputs and outputs, as a node's Register and Initialize build
// them.
class TNumbered : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNumbered)
public:
    // The count is passed on unchecked, so that the kit's own handling of zero and negative counts
    // is what gets tested.
    explicit TNumbered(int count) : m_count(count) {}
    std::vector<FlowCore::IInLinkPoint*> inputs;
    std::vector<FlowCore::IOutLinkPoint*> outputs;

protected:
    int Register(PLCore::CXmlNode) override
    {
        const auto classes = NodeKit::ClassesOf<FlowCore::CDoublePacket>();
        NodeKit::RegisterNumberedInputs(*this, "vector", m_count, classes);
        NodeKit::RegisterNumberedOutputs(*this, "thread", m_count, classes);
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override
    {
        // The lookup must use the same word and count as Register, and can only work after it,
        // since it searches the link points that exist by then.
        inputs = NodeKit::FindNumberedInputs(*this, "vector", m_count);
        outputs = NodeKit::FindNumberedOutputs(*this, "thread", m_count);
        return 0;
    }
    int Finalize() override { return 0; }

private:
    int m_count;
};

TEST(NumberedPorts, AreRegisteredInOrderAndFoundAgainBeyond999)
{
    // -1 and 0 must both give no ports at all, and 1001 goes past three digits, where a
    // fixed-width name would fail.
    for (int count : {-1, 0, 1, 3, 1001}) {
        TNumbered node(count);
        node.DoRegister({});
        // Declared after the node, the environment is destroyed before it, so DoFinalize at the
        // end of the loop body runs while both still exist.
        CFakeEnvironment environment;
        node.DoInitialize(&environment, {});
        const unsigned expected = count > 0 ? static_cast<unsigned>(count) : 0u;
        ASSERT_EQ(node.GetInLinkPointsCount(), expected) << count;
        ASSERT_EQ(node.GetOutLinkPointsCount(), expected) << count;
        ASSERT_EQ(node.inputs.size(), expected);
        for (unsigned i = 0; i < expected; ++i) {
            // The node has no other link points, so the port numbered i + 1 must sit at index i;
            // this checks registration order and lookup together.
            EXPECT_EQ(node.inputs[i], node.GetInLinkPoint(i));
            EXPECT_EQ(node.outputs[i], node.GetOutLinkPoint(i));
            EXPECT_EQ(node.inputs[i]->GetName(), NodeKit::NumberedPortName("vector", i + 1));
        }
        if (count == 1001) {
            // Entry 999 is port 1000 and entry 1000 is port 1001, the first names with four
            // digits.
            EXPECT_STREQ(node.inputs[999]->GetName(), "vector1000");
            EXPECT_STREQ(node.outputs[1000]->GetName(), "thread1001");
        }
        node.DoFinalize();
    }
}

// The count setting of numbered ports: a count no scheme needs is held at the bound, with the
// range report naming the node.
TEST(NumberedPorts, CountsAboveTheBoundAreReportedAndHeldAtIt)
{
    struct Case {
        const char* parameters;
        int count;
        bool reported;
    };
    // The first two cases sit on either side of the bound. 99999999999 does not fit a 32-bit int
    // and must still end at the bound with a report, not wrap to some other count. An empty
    // attribute and a missing element both take the default of 5.
    const Case cases[] = {
        {R"(<parameters count="65535"/>)", 65535, false},
        {R"(<parameters count="65536"/>)", 65535, true},
        {R"(<parameters count="99999999999"/>)", 65535, true},
        {R"(<parameters count="-7"/>)", 0, false},
        {R"(<parameters count=""/>)", 5, false},
        {"", 5, false},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so the number of boxes below belongs to this case alone.
        ScriptedUi ui;
        // The document is declared outside the `if` so that it outlives the node taken from it.
        // For the empty text both stay null, which is how a scheme without a `parameters` element
        // looks to CSettings.
        std::unique_ptr<PLCore::CXmlDom> dom;
        PLCore::CXmlNode parameters;
        if (*c.parameters) {
            dom = PLCore::CXmlDom::Parse(c.parameters);
            parameters = dom->DocumentElement();
        }
        const int count = NodeKit::NumberedPortCount(
            NodeKit::CSettings(parameters), "count", 5,
            NODEKIT_SITE("NodeUnit", "TNodeUnit::Register"), "node1");
        EXPECT_EQ(count, c.count) << c.parameters;
        const auto boxes = ui.dialogs.shown();
        // This has to be an ASSERT, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), c.reported ? 1u : 0u) << c.parameters;
        if (c.reported) {
            // The line breaks on both sides make sure the condition fills its whole line, with
            // nothing before or after it.
            EXPECT_NE(boxes[0].text.find("\r\ncount <= 65535\r\n"), std::string::npos)
                << boxes[0].text;
            EXPECT_NE(boxes[0].text.find("\"node1\""), std::string::npos);
        }
    }
}

// Every node with numbered ports holds an excessive count at the bound, reports it once, and
// finds all its ports again when the scheme starts.
TEST(NumberedPorts, NodesHoldAnExcessiveCountAtTheBound)
{
    struct Case {
        const char* library;
        const char* className;
        const char* word;
        bool inputs;
        unsigned fixed;   // the node's other link points of that direction
    };
    // The fixed ports are counted per direction: NodeSwitcher, for example, must end up with 2 +
    // 65535 = 65537 outputs.
    const Case cases[] = {
        {"NodeFunnel", "TNodeFunnel", "thread", true, 1},
        {"NodeSubst", "TNodeSubst", "subst", true, 1},
        {"NodeSwitcher", "TNodeSwitcher", "thread", false, 2},
        {"NodeUnpack", "TNodeUnpack", "vector", false, 0},
    };
    for (const Case& c : cases) {
        NodeScheme scheme({c.library});
        scheme.Node("n", c.className, R"(<parameters count="99999999999"/>)");
        ASSERT_EQ(scheme.Open(), 0) << c.className;
        scheme.Start();
        ASSERT_TRUE(scheme.Settle()) << c.className;
        FlowCore::IBasePluginInterface* node = scheme.Find("n");
        ASSERT_NE(node, nullptr) << c.className;
        const unsigned count =
            c.inputs ? node->GetInLinkPointsCount() : node->GetOutLinkPointsCount();
        EXPECT_EQ(count, c.fixed + 65535u) << c.className;
        // The highest number is expected at the last index, so this also checks that the fixed
        // ports are registered before the numbered ones.
        const char* last = c.inputs ? node->GetInLinkPoint(count - 1)->GetName()
                                    : node->GetOutLinkPoint(count - 1)->GetName();
        EXPECT_EQ(last, NodeKit::NumberedPortName(c.word, 65535)) << c.className;
        // One report: the count. A port not found again would add its own.
        EXPECT_EQ(scheme.Reports(), Texts{"count <= 65535"}) << c.className;
        scheme.Stop();
    }
}

// Lookups by name give the first link point of a name; names that only look numbered ("vector01",
// "vector-1", "vector4" beyond the count) are none of the numbered ports.
TEST(NumberedPorts, OnlyExactNamesWithinTheCountAreFound)
{
    class TMixed : public FlowCore::CBasePlugin {
        PL_NODE_CLASS(TMixed)
    protected:
        int Register(PLCore::CXmlNode) override
        {
            const auto classes = NodeKit::ClassesOf<FlowCore::CDoublePacket>();
            // The positions matter for the checks below: "vector2" stands at index 5 and again at
            // 7, and "vector1" at 8. With a count of 3 the names at 0 to 4 and at 6 must be passed
            // over.
            for (const char* name : {"vector01", "vector-1", "vector+2", "vector4", "vector",
                                     "vector2", "xvector1", "vector2", "vector1"})
                RegisterInLinkPoint(name, classes);
            return 0;
        }
        int Initialize(PLCore::CXmlNode) override { return 0; }
        int Finalize() override { return 0; }
    } node;
    // Registration alone is enough here: the lookup reads the link points and needs no initialised
    // node.
    node.DoRegister({});
    const auto found = NodeKit::FindNumberedInputs(node, "vector", 3);
    ASSERT_EQ(found.size(), 3u);
    // Port 1 was registered last, so the result is ordered by number and not by registration.
    EXPECT_EQ(found[0], node.GetInLinkPoint(8u));
    EXPECT_EQ(found[1], node.GetInLinkPoint(5u));   // the first of the two
    // No "vector3" was registered; its entry stays null, and the result keeps its size of 3
    // instead of closing the gap.
    EXPECT_EQ(found[2], nullptr);
}

TEST(Settings, ReadAttributesWithDefaults)
{
    // The raw string puts a backslash and the letter n into `text`, two characters that Text must
    // turn into one line break.
    auto dom = PLCore::CXmlDom::Parse(
        R"(<parameters count="12x" empty="" none="abc" delay="2.5" bad="2,5" on="TRUE" off="no" )"
        R"(text="a\nb"/>)");
    const NodeKit::CSettings given(dom->DocumentElement());
    EXPECT_TRUE(given.Given());
    // Reading stops at the first character that is no digit, so "12x" gives 12.
    EXPECT_EQ(given.Int("count", 3), 12);
    EXPECT_EQ(given.Int("empty", 3), 3);
    // Text without leading digits gives 0, not the default of 3; only an empty or missing
    // attribute falls back to the default.
    EXPECT_EQ(given.Int("none", 3), 0);
    EXPECT_EQ(given.Int("missing", 3), 3);
    EXPECT_EQ(given.Double("delay", 0.0), 2.5);
    // A comma is no decimal separator in an XML number, so "2,5" is rejected as a whole rather
    // than read as 2.
    EXPECT_EQ(given.Double("bad", 7.0), 7.0);
    EXPECT_TRUE(given.Bool("on", false));
    EXPECT_TRUE(given.Bool("off", true));   // neither true nor false: the default
    EXPECT_EQ(given.Text("text"), "a\nb");
    EXPECT_EQ(given.Text("missing", "d"), "d");

    // The braces are needed: with parentheses this line would declare a function instead of an
    // object.
    const NodeKit::CSettings none{PLCore::CXmlNode()};
    EXPECT_FALSE(none.Given());
    EXPECT_EQ(none.Int("count", 3), 3);
    EXPECT_EQ(none.Double("delay", 1.5), 1.5);
    EXPECT_FALSE(none.Bool("on", false));
    EXPECT_EQ(none.Text("text", "d"), "d");
}

TEST(Reports, MessageConditionsAndNodeNames)
{
    // The message is not ASCII, which shows that its bytes are joined to the condition unchanged.
    EXPECT_EQ(NodeKit::WithMessage("x != 0", "Сообщение"), "x != 0\r\n(Сообщение)");
    // Must exist before the reports are made, since the checks read the dialogs it recorded.
    ScriptedUi ui;
    NodeKit::ReportFailure(NODEKIT_SITE("NodeUnit", "TNodeUnit::Process"), "a\r\n(b)", "node1");
    // Without a node name the other overload is chosen, which ends in AssertFunction instead of
    // PAssertFunction.
    NodeKit::ReportFailure(NODEKIT_SITE("NodeUnit", "TNodeUnit::Initialize"), "c");
    const auto boxes = ui.dialogs.shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("\"node1\""), std::string::npos);
    // The dialog text is in Russian; these checks look for the unit after the word for file, and
    // for the operation after the word for function.
    EXPECT_NE(boxes[0].text.find("Файл NodeUnit ("), std::string::npos);
    EXPECT_NE(boxes[0].text.find("функция TNodeUnit::Process строка "), std::string::npos);
    // A condition that contains a line break itself, as WithMessage produces, must arrive in one
    // piece.
    EXPECT_NE(boxes[0].text.find("\r\na\r\n(b)\r\n"), std::string::npos);
    EXPECT_NE(boxes[1].text.find("функция TNodeUnit::Initialize"), std::string::npos);
}

// Passes packets from "in" to "out" through one pending slot, logging what TrySend answered.
class TRelay : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TRelay)
public:
    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
        // While the slot is occupied the input is left alone. Taking a packet first would leave it
        // with no place to go, because Put refuses it.
        if (m_slot.Empty() && in->GetPacketReady())
            m_slot.Put(NodeKit::TakePacket(in));
        // Noted before the offer, because a successful Offer empties the slot.
        const bool had = !m_slot.Empty();
        const int result = m_slot.Offer(*this, GetOutLinkPoint("out"));
        if (had && result != 0)
            refused.fetch_add(1);
    }
    // Atomic because the test reads it from its own thread while the scheme may still be running
    // the node.
    std::atomic<int> refused{0};

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", nodetest::AllPacketClasses());
        RegisterOutLinkPoint("out", nodetest::AllPacketClasses());
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override
    {
        // A packet still held when the node stops is dropped here, so a later start would not
        // begin by sending it.
        m_slot.Clear();
        return 0;
    }

private:
    NodeKit::CPendingSlot m_slot;
};

TEST(PendingSlot, RefusedPacketsWaitInTheSlotAndInputStaysQueued)
{
    // The relay is supplied by a factory under its class name, so no node library has to be loaded
    // for it.
    NodeScheme scheme({}, {{"TRelay", [] { return new TRelay(); }}});
    scheme.Node("src", "TTestSource")
        .Node("r", "TRelay")
        .Node("out", "TTestSink")
        .Wire("src.out", "r.in")
        .Wire("r.out", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // The sink is held before the first packet is sent; otherwise it could drain its queue and the
    // relay might never be refused.
    scheme.Sink("out").Hold();
    for (int i = 1; i <= 15; ++i)
        scheme.Source("src").Send(new FlowCore::CDoublePacket(i));
    ASSERT_TRUE(scheme.Settle());
    auto* relay = dynamic_cast<TRelay*>(scheme.Find("r"));
    ASSERT_NE(relay, nullptr);
    // At least one refusal is all that is certain, as the number of times Process runs against the
    // full queue depends on timing.
    EXPECT_GT(relay->refused.load(), 0);
    // 10 in the sink's queue, 1 in the slot, the rest at the relay's input.
    EXPECT_TRUE(relay->GetInLinkPoint(0u)->GetPacketReady());
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 15));
    ASSERT_TRUE(scheme.Settle());
    const Texts texts = scheme.Packets("out");
    ASSERT_EQ(texts.size(), 15u);
    // The order shows that the packet refused earlier left the slot before the newer ones, and
    // that none was lost or sent twice.
    for (int i = 1; i <= 15; ++i)
        EXPECT_EQ(texts[i - 1], "CDoublePacket " + std::to_string(i));
}

TEST(PendingSlot, AnUnwiredOutputEmptiesTheSlot)
{
    NodeScheme scheme({}, {{"TRelay", [] { return new TRelay(); }}});
    scheme.Node("src", "TTestSource").Node("r", "TRelay").Wire("src.out", "r.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // 25 packets are well over the 10 that filled the sink's queue in the test above, so a slot
    // that kept its packet would show up as a backlog.
    for (int i = 0; i < 25; ++i)
        scheme.Source("src").Send(new FlowCore::CDoublePacket(i));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Source("src").Waiting(), 0);
    // An output without a wire counts as success, so the relay must not have recorded a single
    // refusal.
    EXPECT_EQ(dynamic_cast<TRelay*>(scheme.Find("r"))->refused.load(), 0);
}

TEST(PendingSlot, PutOnlyIntoAnEmptySlot)
{
    NodeKit::CPendingSlot slot;
    EXPECT_TRUE(slot.Empty());
    EXPECT_FALSE(slot.Put(static_cast<FlowCore::CBasePacket*>(nullptr)));
    // The raw pointer is kept for the comparison below; once Put succeeds the slot owns the
    // packet, and the test must not delete it.
    auto* first = new FlowCore::CDoublePacket(1);
    EXPECT_TRUE(slot.Put(first));
    NodeKit::PacketPtr second(new FlowCore::CDoublePacket(2));
    // std::move only permits the transfer. A refusing Put never calls release(), so `second` still
    // holds its packet and deletes it at the end of the test.
    EXPECT_FALSE(slot.Put(std::move(second)));
    EXPECT_NE(second, nullptr);   // still the caller's
    EXPECT_EQ(slot.Get(), first);
    // Deletes the first packet, so `first` must not be used after this.
    slot.Clear();
    EXPECT_TRUE(slot.Empty());
}

// An output whose queue answers from a script, then takes everything.
class CScriptedOutput : public FlowCore::IOutLinkPoint {
public:
    // Answers are used up from the front, one for each offer.
    explicit CScriptedOutput(std::vector<int> answers) : m_answers(std::move(answers)) {}
    // Neither keeps nor deletes the packet, even when it answers 0. That is what lets the test
    // offer a packet that lives on the stack.
    int AddPacket(FlowCore::CBasePacket*&) override
    {
        ++offers;
        if (m_answers.empty())
            return 0;
        const int answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return answer;
    }
    // Present because the interface requires it; OfferUntilTaken calls AddPacket alone.
    int AddPacketSync(FlowCore::CBasePacket*&, unsigned long, void*) override { return -1; }
    bool IsLinked() override { return true; }
    const char* GetName() override { return "out"; }
    int offers = 0;

private:
    std::vector<int> m_answers;
};

TEST(OfferUntilTaken, WaitsOutAFullQueueUntilTakenRefusedOrStopped)
{
    FlowCore::CDoublePacket packet(1.0);
    const auto never = [] { return false; };
    const int full = FlowCore::PLT_ERROR_QUEUE_FULL;

    // Two full answers and then the empty script's 0 make three offers, with a 1 ms wait after
    // each of the first two.
    CScriptedOutput taken({full, full});
    EXPECT_EQ(NodeKit::OfferUntilTaken(&taken, &packet, never), 0);
    EXPECT_EQ(taken.offers, 3);

    // An answer other than a full queue ends the loop at once, although `never` would let it go
    // on.
    CScriptedOutput refused({full, FlowCore::PLT_ERROR_NO_LINK});
    EXPECT_EQ(NodeKit::OfferUntilTaken(&refused, &packet, never), FlowCore::PLT_ERROR_NO_LINK);
    EXPECT_EQ(refused.offers, 2);

    // The first full answer asks `stop` and gets false, the second gets true. So the loop ends
    // after two offers with two scripted answers unused, and returns the full-queue code.
    int asked = 0;
    CScriptedOutput stopped({full, full, full, full});
    EXPECT_EQ(NodeKit::OfferUntilTaken(&stopped, &packet, [&] { return ++asked == 2; }), full);
    EXPECT_EQ(stopped.offers, 2);

    EXPECT_EQ(NodeKit::OfferUntilTaken(nullptr, &packet, never), FlowCore::PLT_ERROR_NO_LINK);
}

} // namespace
