// The string substitution node in real schemes: templates, complete sets of values, the
// placeholder passes and their order, and the ports.
#include <gtest/gtest.h>

#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeLibrary;
using nodetest::NodeScheme;
using nodetest::Number;
using nodetest::Texts;

// Sends templates and values into a string substitution node from test sources and compares what
// reaches a sink, written as class name plus content. The fixture wires one source per chosen
// input; a test opens the scheme, sends packets, then settles or waits for a packet count before
// it reads the result. Waiting matters because templates and values travel over separate wires.
// The port tests build their own schemes, since they vary the number of inputs.
FlowCore::CBasePacket* Text(const char* text)
{
    return new FlowCore::CStringPacket(text);
}

// A template source, one source per wired substitution input, and a sink.
class Subst : public ::testing::Test {
protected:
    // Has to run before the other helpers, which look up the names given here: with `wired` = {1,
    // 2}, source "v2" feeds "s.subst2". An input left out of `wired` exists on the node but has no
    // wire. A failed ASSERT returns from this helper only, not from the calling test.
    void Open(std::vector<int> wired, const std::string& parameters = {}, bool wireOut = true)
    {
        scheme.Node("templates", "TTestSource").Node("s", "TNodeSubst", parameters);
        scheme.Wire("templates.out", "s.string");
        for (int i : wired) {
            const std::string source = "v" + std::to_string(i);
            scheme.Node(source, "TTestSource")
                .Wire(source + ".out", "s.subst" + std::to_string(i));
        }
        scheme.Node("out", "TTestSink");
        if (wireOut)
            scheme.Wire("s.string", "out.in");
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
    }
    void Template(const char* text) { scheme.Source("templates").Send(Text(text)); }
    void Value(int input, FlowCore::CBasePacket* packet)
    {
        scheme.Source("v" + std::to_string(input)).Send(packet);
    }
    // The texts that came out once everything moved.
    Texts Out()
    {
        // EXPECT, because the fatal assertions cannot be used in a function that returns a value.
        EXPECT_TRUE(scheme.Settle());
        return scheme.Packets("out");
    }
    // True while a value is still queued at a substitution input. The input's number serves as its
    // port index because "string" takes index 0, so "subst1" is port 1.
    bool Waits(int input)
    {
        auto* node = scheme.Find("s");
        return node->GetInLinkPoint(static_cast<unsigned>(input))->GetPacketReady();
    }

    // The test framework builds a new fixture for each test, so no template or queued value
    // carries over to the next one.
    NodeScheme scheme{{"NodeSubst"}};
};

TEST(NodeSubstLibrary, ExportsNameAndAcceptsNullDestruction)
{
    nodetest::ExpectLibraryExports("NodeSubst", "TNodeSubst");
}

// "%z1" pads 7 with zeros to three characters, while "%2" inserts its text as it is.
TEST_F(Subst, NumberZeroFilledAndTextMakeTheFileName)
{
    Open({1, 2});
    Template("file_%z1_%2");
    Value(1, Number(7));
    Value(2, Text("a"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CStringPacket file_007_a"});
    EXPECT_EQ(scheme.Reports(), Texts{});
}

TEST_F(Subst, PlaceholderPasses)
{
    struct Case {
        const char* name;
        const char* templ;
        // Functions instead of ready packets, so that a packet is created only when its case is
        // sent. Lambdas without captures convert to these pointers.
        FlowCore::CBasePacket* (*first)();
        FlowCore::CBasePacket* (*second)();
        const char* result;
    };
    // Zero fill pads to three characters: -5 already has two, so a single zero goes in front of
    // the sign, and 1234 is longer and stays whole. The passes run by input number: "%1" becomes
    // "%2 and %1" in the first, then "two and %1" in the second, and the inserted "%1" is not
    // looked at again.
    const Case cases[] = {
        {"a string leaves %z1 alone", "%z1/%1", [] { return Text("x"); },
         [] { return Text("y"); }, "CStringPacket %z1/x"},
        {"every occurrence", "%1-%1-%2", [] { return Number(1.5); }, [] { return Number(-5); },
         "CStringPacket 1.5-1.5--5"},
        {"zero fill counts sign and separator", "%z1|%z2", [] { return Number(-5); },
         [] { return Number(1234); }, "CStringPacket 0-5|1234"},
        {"an empty text removes its placeholders", "<%1><%2>", [] { return Text(""); },
         [] { return Number(12); }, "CStringPacket <><12>"},
        {"later passes see earlier insertions", "%1", [] { return Text("%2 and %1"); },
         [] { return Text("two"); }, "CStringPacket two and %1"},
        {"earlier passes do not see later insertions", "%2", [] { return Text("one"); },
         [] { return Text("%1"); }, "CStringPacket %1"},
        {"no placeholder at all", "plain", [] { return Text("x"); }, [] { return Text("y"); },
         "CStringPacket plain"},
    };
    Open({1, 2});
    int sent = 0;
    // One scheme serves the whole table, so each case also replaces the template before it. The
    // sink keeps earlier texts, which is why the expected count grows and only the last text is
    // compared.
    for (const Case& c : cases) {
        Template(c.templ);
        Value(1, c.first());
        Value(2, c.second());
        ASSERT_TRUE(scheme.WaitForPackets("out", ++sent)) << c.name;
        EXPECT_EQ(Out().back(), c.result) << c.name;
    }
}

// The value is itself "%DATE", so a result without any '%' shows that the date is filled in after
// the values.
TEST_F(Subst, TheDateAndTimeAreFilledIn)
{
    Open({1});
    Template("%DATE %TIME %1");
    Value(1, Text("%DATE"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    const std::string text = Out().at(0);
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    // The real date and time change from run to run, so only the length is checked. If all three
    // placeholders had become empty, exactly the class name and three blanks would remain.
    EXPECT_GT(text.size(), std::string("CStringPacket   ").size()) << text;
}

// Values pair up by their position in each queue: 1 with 10, 2 with 20. The 3 has no partner and
// is still queued at the end.
TEST_F(Subst, EveryCompleteSetMakesOneTextFromTheSameTemplate)
{
    Open({1, 2});
    Template("%1+%2");
    Value(1, Number(1));
    Value(1, Number(2));
    Value(1, Number(3));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);   // input 2 has nothing yet: nothing is taken
    EXPECT_TRUE(Waits(1));
    Value(2, Number(10));
    Value(2, Number(20));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CStringPacket 1+10", "CStringPacket 2+20"}));
    EXPECT_TRUE(Waits(1));
}

// A complete set alone is not enough: both values stay queued, then the one template serves them
// in order.
TEST_F(Subst, ValuesBeforeTheTemplateWaitForIt)
{
    Open({1});
    Value(1, Number(1));
    Value(1, Number(2));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_TRUE(Waits(1));
    Template("n%1");
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CStringPacket n1", "CStringPacket n2"}));
}

TEST_F(Subst, ANewTemplateReplacesTheOldOne)
{
    Open({1});
    Template("old %1");
    Value(1, Number(1));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    Template("new %1");
    // The new template must have arrived before the next value is sent, or that value could still
    // be combined with the old one.
    ASSERT_TRUE(scheme.Settle());
    Value(1, Number(2));
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CStringPacket old 1", "CStringPacket new 2"}));
}

// Input 2 alone completes the set. The placeholders of the unwired inputs stay in the text as
// written.
TEST_F(Subst, AnUnwiredInputIsNotWaitedFor)
{
    Open({2});   // inputs 1 and 3 have no wire
    Template("%1 %2 %3");
    Value(2, Text("b"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CStringPacket %1 b %3"});
}

// Values trigger the output, not the template, so even a template that needs no value produces
// nothing here.
TEST_F(Subst, WithoutAnyWiredInputNothingIsSent)
{
    Open({});
    Template("%DATE");
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(scheme.Sink("out").Count(), 0);
}

TEST_F(Subst, AnUnwiredOutputStillTakesTheValues)
{
    Open({1}, {}, false);
    Template("%1");
    for (int i = 0; i < 25; ++i)   // more than the queue holds
        Value(1, Number(i));
    ASSERT_TRUE(scheme.Settle());
    // Nothing left at the input or in the source means that the values were consumed, although
    // their texts had nowhere to go.
    EXPECT_FALSE(Waits(1));
    EXPECT_EQ(scheme.Source("v1").Waiting(), 0);
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// The value only triggers the output, as "2.5" holds no placeholder for it.
TEST_F(Subst, ANumberTemplateIsItsText)
{
    Open({1});
    scheme.Source("templates").Send(Number(2.5));
    Value(1, Text("x"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CStringPacket 2.5"});
}

// One report comes from the vector sent as a template, the other from the vector sent as a value.
// The rejected value still counts towards its set, so "ok" goes out with "%1" left standing.
TEST_F(Subst, OtherPacketClassesAreReportedAndLeavePlaceholders)
{
    Open({1, 2});
    scheme.Source("templates").Send(new FlowCore::CDoubleVector(2));
    Template("%1 %2");
    Value(1, new FlowCore::CDoubleVector(3));
    Value(2, Text("ok"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(Out(), Texts{"CStringPacket %1 ok"});
    EXPECT_EQ(scheme.Reports(), (Texts{"pDbl!=NULL || pStr!=NULL", "pDbl!=NULL || pStr!=NULL"}));
}

// While a text waits for room in the output's queue, no values are taken.
TEST_F(Subst, AFullOutputLeavesValuesQueued)
{
    Open({1});
    scheme.Sink("out").Hold();
    Template("%1");
    for (int i = 1; i <= 13; ++i)
        Value(1, Number(i));   // 10 texts fill the queue, 1 waits in the node
    ASSERT_TRUE(scheme.Settle());
    // Of 13 values, 10 are in the output's queue and 1 is in the node, so 12 and 13 are still at
    // the input.
    EXPECT_TRUE(Waits(1));
    scheme.Sink("out").Resume();
    ASSERT_TRUE(scheme.WaitForPackets("out", 13));
    const Texts texts = Out();
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts.front(), "CStringPacket 1");
    EXPECT_EQ(texts.back(), "CStringPacket 13");
}

// Each run needs a template of its own.
TEST_F(Subst, ARestartForgetsTheTemplate)
{
    Open({1});
    Template("t%1");
    Value(1, Number(1));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    scheme.Start();
    Value(1, Number(2));
    ASSERT_TRUE(scheme.Settle());
    // The value 2 waits without a template. The sink keeps its packets over the restart, so an
    // unchanged count of 1 shows that "t%1" was not used again.
    EXPECT_EQ(scheme.Sink("out").Count(), 1);
    Template("u%1");
    ASSERT_TRUE(scheme.WaitForPackets("out", 2));
    EXPECT_EQ(Out(), (Texts{"CStringPacket t1", "CStringPacket u2"}));
}

TEST(NodeSubstPorts, CountShapesTheInputs)
{
    struct Case {
        const char* parameters;
        unsigned inputs;   // "string" and the substitution inputs
        const char* last;
    };
    // A missing count gives three substitution inputs. Zero, a negative number or a text that is
    // no number gives none and leaves "string" as the only input.
    const Case cases[] = {
        {"", 4, "subst3"},
        {R"(<parameters/>)", 4, "subst3"},
        {R"(<parameters count="1"/>)", 2, "subst1"},
        {R"(<parameters count="0"/>)", 1, "string"},
        {R"(<parameters count="-4"/>)", 1, "string"},
        {R"(<parameters count="x"/>)", 1, "string"},
        // More than three digits: the port names have no length limit.
        {R"(<parameters count="1200"/>)", 1201, "subst1200"},
    };
    for (const Case& c : cases) {
        NodeScheme scheme({"NodeSubst"});
        scheme.Node("s", "TNodeSubst", c.parameters);
        ASSERT_EQ(scheme.Open(), 0) << c.parameters;
        FlowCore::IBasePluginInterface* node = scheme.Find("s");
        ASSERT_EQ(node->GetInLinkPointsCount(), c.inputs) << c.parameters;
        EXPECT_STREQ(node->GetInLinkPoint(c.inputs - 1)->GetName(), c.last) << c.parameters;
        EXPECT_EQ(node->GetOutLinkPointsCount(), 1u);
        // Running the node without a single wire must not cause a report either.
        scheme.Start();
        ASSERT_TRUE(scheme.Settle());
        scheme.Stop();
        EXPECT_EQ(scheme.Reports(), Texts{}) << c.parameters;
    }
}

// Input 1000 is a port like any other.
TEST(NodeSubstPorts, AFourDigitPortCarriesItsValue)
{
    NodeScheme scheme({"NodeSubst"});
    scheme.Node("templates", "TTestSource")
        .Node("s", "TNodeSubst", R"(<parameters count="1000"/>)")
        .Node("v", "TTestSource")
        .Node("out", "TTestSink")
        .Wire("templates.out", "s.string")
        .Wire("v.out", "s.subst1000")
        .Wire("s.string", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // Inputs 1, 10 and 100 have no wires, so nothing replaces the shorter placeholders that
    // "%1000" begins with.
    scheme.Source("templates").Send(Text("[%1000]"));
    scheme.Source("v").Send(Text("k"));
    ASSERT_TRUE(scheme.WaitForPackets("out", 1));
    EXPECT_EQ(scheme.Packets("out"), Texts{"CStringPacket [k]"});
}

} // namespace
