// Math traces: sources and cycles, the real operations through the interpreter and the complex
// ones computed here, the one mismatch warning, menus and the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// A block of n points: x = 1..n, y = f(i), z = g(i), as a new sweep.
template <class F, class G>
void Feed(CTrace& trace, int n, F f, G g, bool withZ = true)
{
    // x starts at 1, but f and g receive the index from 0. Without withZ the block carries no z at
    // all, although g is still called.
    std::vector<double> x, y, z;
    for (int i = 0; i < n; ++i) {
        x.push_back(i + 1);
        y.push_back(f(i));
        z.push_back(g(i));
    }
    HandBlock(trace, true, n, 0, x, y, withZ ? &z : nullptr);
}

// Reads as many values as the trace has points, so an empty trace gives an empty vector and
// comparing with it checks the count too.
std::vector<double> Ys(CTrace& trace, EDataValueType kind = dvtResponse)
{
    std::vector<double> ys;
    for (unsigned i = 0; i < trace.Count(); ++i)
        ys.push_back(trace.Value(kind, i, false));
    return ys;
}

// The diagram and channel are fixture members while the traces are locals of each test, so the
// traces are destroyed first and their diagram pointer stays valid to the end.
class MathTraceTest : public ::testing::Test {
protected:
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    FakeDiagram diagram;
    CMeasurement channel;

    void SetUp() override
    {
        // The dispatcher and the dialog backend are installed globally as pointers to members.
        // TearDown takes both out before the members are destroyed.
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        diagram.firstMeasurement = &channel;
    }
    void TearDown() override
    {
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    // Messages wait in the dispatcher until pump runs them. The result holds every box shown since
    // the test began, so a later call includes the earlier ones.
    std::vector<Platform::MessageRequest> Boxes()
    {
        ui.pump();
        return dialogs.shown();
    }
};

TEST_F(MathTraceTest, NewMathTraceTakesTheFirstMemoryTracesChannel)
{
    CMeasurement other;
    other.SetName("S11");
    TestTrace data(&diagram);
    data.SetDiagram(&diagram);
    // The first channel is switched to S11 just while the memory trace is made, then back to S21.
    // The math trace can therefore get S11 only from the memory trace, not from the diagram or
    // from the data trace made earlier.
    diagram.firstMeasurement = &other;
    CTraceStatic memory(&diagram);
    diagram.firstMeasurement = &channel;
    CTraceMath math(&diagram);
    EXPECT_EQ(math.Measurement(), &other);
    EXPECT_EQ(math.GetTraceType(), "Math");
    EXPECT_EQ(math.Count(), 0u);
    EXPECT_EQ(math.GetSource(0), "");
    EXPECT_EQ(math.GetOperation(), "A-B");
    EXPECT_EQ(math.GetSrcQuantity(dvtResponse), " "); // no sources: a blank quantity
}

TEST_F(MathTraceTest, SameSourceTwiceGivesZeroAndRealOperationsUseTheInterpreter)
{
    CTraceStatic a(&diagram);
    a.SetName("M1");
    // The five values are -3, -1.5, 0, 1.5 and 3. The zero in the middle serves the division
    // further down.
    Feed(a, 5, [](int i) { return 1.5 * i - 3; }, [](int) { return 0.0; }, false);
    CTraceMath math(&diagram);
    ASSERT_TRUE(math.SetSource(0, "M1"));
    ASSERT_TRUE(math.SetSource(1, "M1"));
    EXPECT_EQ(Ys(math), (std::vector<double>(5, 0.0)));
    EXPECT_EQ(math.GetDisplayExpression(), "M1-M1");
    EXPECT_EQ(math.GetSrcQuantity(dvtResponse), a.GetQuantity(dvtResponse));
    // rfind from position 0 can match only at the start, so this tests the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(math.GetStringInfo(1).rfind(" M1-M1", 0), 0u);
    ASSERT_TRUE(math.SetOperation("A*B+1"));
    // -1 marks a free expression as opposed to a numbered operation of the menu.
    EXPECT_EQ(math.GetMode(), -1);
    // Each value is squared and raised by one: -3 gives 9 + 1 = 10, -1.5 gives 2.25 + 1 = 3.25 and
    // 0 gives 1.
    EXPECT_EQ(Ys(math), (std::vector<double>{10, 3.25, 1, 3.25, 10}));
    // 0/0 is no number: a null point, no exception
    ASSERT_TRUE(math.SetOperation("A/B"));
    // The null point keeps its place: the count stays 5 and index 2, where M1 is 0, is flagged.
    ASSERT_EQ(math.Count(), 5u);
    EXPECT_TRUE(math.GetSeries().Null[2]);
    EXPECT_FALSE(math.GetSeries().Null[1]);
    EXPECT_EQ(math.Value(dvtResponse, 1, false), 1.0);
}

TEST_F(MathTraceTest, SourcesThatDependOnTheTraceAreRefused)
{
    CTraceStatic memory(&diagram);
    memory.SetName("M1");
    CTraceMath m1(&diagram);
    CTraceMath m2(&diagram);
    CTraceMath m3(&diagram);
    EXPECT_FALSE(m1.SetSource(0, m1.GetName().c_str())); // itself
    EXPECT_FALSE(m1.SetSource(0, "nothing"));
    // Builds the chain m3 reads m2 reads m1. From here on m1 may take neither of them, as either
    // would close a loop.
    ASSERT_TRUE(m2.SetSource(0, m1.GetName().c_str()));
    ASSERT_TRUE(m3.SetSource(1, m2.GetName().c_str()));
    EXPECT_FALSE(m1.SetSource(0, m2.GetName().c_str())); // direct cycle
    EXPECT_FALSE(m1.SetSource(1, m3.GetName().c_str())); // through m2
    EXPECT_TRUE(m1.SetSource(0, "M1"));
    // The direction matters: the call asks whether the argument depends on this trace. m3 reaches
    // m1 through m2, while m1 reads just the memory trace.
    EXPECT_TRUE(m1.IsDependency(&m3));
    EXPECT_FALSE(m3.IsDependency(&m1));

    std::vector<std::string> lines;
    // In the recorded lines ">" opens a submenu, the number is the item's tag and "*" marks the
    // current choice. Source B of m1 is unset, so no item there is marked.
    MenuRecorder menu(&lines);
    m1.PrepareMenu(menu);
    // Neither m2 nor m3 is offered to m1; B's tags are the index plus 1000.
    const std::vector<std::string> expected = {
        "-", ">Трасса &A", "  M1 0 *", ">Трасса &B", "  M1 1000",
        ">Операция", "  A-B 0 *", "  A+B 1", "  (A+B)/2 2", "  A/B 3", "  A*B 4", "  abs(A-B) 5",
        "  -", "  Задать выражение... -1"};
    EXPECT_EQ(lines, expected);

    // A dying source leaves the math traces that use it.
    m2.SetSource(1, "M1");
    {
        // The inner block ends the life of this trace while m3 still names it as source A.
        CTraceStatic gone(&diagram);
        gone.SetName("G");
        ASSERT_TRUE(m3.SetSource(0, "G"));
    }
    // Only the slot of the destroyed trace is emptied; m3 keeps m2 as its other source.
    EXPECT_EQ(m3.GetSource(0), "");
    EXPECT_EQ(m3.GetSource(1), m2.GetName());
}

TEST_F(MathTraceTest, ComplexChannelOperationsAndTheirTexts)
{
    // The complex quantity is set before the math trace is made, and its starting operation then
    // works on magnitudes: "|A|-|B|" where a real channel gives "A-B".
    channel.SetResponseQuantity("Cmplx");
    CTraceStatic a(&diagram);
    a.SetName("A1");
    a.SetSrcQuantity(dvtResponse, "Cmplx");
    // Point i of A is (1 + i) + 2i·j, with y as the real and z as the imaginary part. B below is
    // 0.5 - j at every point.
    Feed(a, 3, [](int i) { return 1.0 + i; }, [](int i) { return 2.0 * i; });
    CTraceStatic b(&diagram);
    b.SetName("B1");
    b.SetSrcQuantity(dvtResponse, "Cmplx");
    Feed(b, 3, [](int) { return 0.5; }, [](int) { return -1.0; });
    CTraceMath math(&diagram);
    EXPECT_EQ(math.GetOperation(), "|A|-|B|");
    ASSERT_TRUE(math.SetSource(0, "A1"));
    ASSERT_TRUE(math.SetSource(1, "B1"));
    EXPECT_EQ(math.GetDisplayExpression(), "|A1|-|B1|");
    // On a complex channel the operations on magnitudes have modes 0 to 5 and those on the complex
    // values 6 to 10, so "|A|-|B|" is 0 and "A-B" is 6.
    ASSERT_TRUE(math.SetOperation("|A|-|B|"));
    EXPECT_EQ(math.GetMode(), 0);
    ASSERT_TRUE(math.SetOperation("A-B"));
    EXPECT_EQ(math.GetMode(), 6);
    EXPECT_EQ(math.GetOperation(), "A-B");
    ASSERT_TRUE(math.SetOperation("A*B"));
    EXPECT_EQ(math.GetMode(), 10);
    // (1+i*2k)(0.5-i) computed natively: real 0.5(1+k) + 2k, imaginary k - (1+k)
    ASSERT_EQ(math.SrcSize(), 3u);
    for (unsigned k = 0; k < 3; ++k) {
        // For k = 1 this is (2 + 2j)(0.5 - j) = 3 - j, so the response must be 3 and the extra
        // response -1.
        const std::complex<double> want =
            std::complex<double>(1.0 + k, 2.0 * k) * std::complex<double>(0.5, -1.0);
        EXPECT_DOUBLE_EQ(math.SrcValue(dvtResponse, k), want.real());
        EXPECT_DOUBLE_EQ(math.SrcValue(dvtExtraResponse, k), want.imag());
    }

    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    math.PrepareMenu(menu);
    const std::vector<std::string> expected = {
        "-", ">Трасса &A", "  A1 0 *", "  B1 1", ">Трасса &B", "  A1 1000", "  B1 1001 *",
        ">Операция", "  |A|-|B| 0", "  |A|+|B| 1", "  (|A|+|B|)/2 2", "  |A|/|B| 3",
        "  |A|*|B| 4", "  abs(|A|-|B|) 5", "  -", "  A-B 6", "  A+B 7", "  (A+B)/2 8",
        "  A/B 9", "  A*B 10 *"};
    EXPECT_EQ(lines, expected);
    // The third submenu holds the operations. Calling the handler with tag 6 acts as a click and
    // moves the mode from 10 to 6.
    menu.m_subs[2]->handlers["A-B"](6);
    EXPECT_EQ(math.GetMode(), 6);
}

TEST_F(MathTraceTest, RealChannelTakesEveryTextAsAnExpression)
{
    CTraceMath math(&diagram);
    // On a real channel even a text that stands in the menu is taken as an expression, so setting
    // "A-B" gives mode -1, not 0.
    ASSERT_TRUE(math.SetOperation("A-B"));
    EXPECT_EQ(math.GetMode(), -1);
    EXPECT_EQ(math.GetExpression(), "A-B");
    ASSERT_TRUE(math.SetOperation("sqrt(A)"));
    // a refused text changes nothing (unknown names are refused too)
    EXPECT_FALSE(math.SetOperation("A+"));
    EXPECT_FALSE(math.SetOperation("A+C"));
    EXPECT_EQ(math.GetExpression(), "sqrt(A)");
    EXPECT_EQ(math.GetMode(), -1);
}

TEST_F(MathTraceTest, MismatchedSourcesClearTheResultAndWarnOnce)
{
    channel.SetPointsCount(401);
    CTraceData measuring(&diagram);
    measuring.SetName("Data");
    CTraceStatic memory(&diagram);
    memory.SetName("Mem");
    // The memory trace has 201 points against the channel's 401, which is the mismatch under test.
    Feed(memory, 201, [](int) { return 1.0; }, [](int) { return 0.0; }, false);
    CTraceMath math(&diagram);
    ASSERT_TRUE(math.SetSource(0, "Mem"));
    ASSERT_TRUE(math.SetSource(1, "Mem"));
    // Both sources are the same trace here, so the lengths agree and there is a result to be
    // cleared later.
    ASSERT_EQ(math.Count(), 201u);
    ASSERT_TRUE(math.SetSource(1, "Data"));
    // The tag is that of the menu for source B, the trace index plus 1000. Choosing by menu arms
    // the warning.
    math.SelectSource(diagram.GetTraceIndex(&measuring) + 1000); // arms the warning
    std::vector<double> x(401), y(401, 2.0);
    for (int i = 0; i < 401; ++i)
        x[static_cast<std::size_t>(i)] = i + 1;
    channel.AddData(0, 401, x.data(), y.data(), nullptr, false);
    EXPECT_EQ(math.Count(), 0u);
    // A second sweep with the same mismatch must stay silent, since the first one used up the
    // warning. Without that, a running measurement would open a box per sweep.
    channel.AddData(0, 401, x.data(), y.data(), nullptr, false);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Математическая трасса «" + math.GetName() + "»");
    EXPECT_EQ(boxes[0].text, "Математическая трасса «" + math.GetName() +
                                 "» не будет отображать данные,\r\nт.к. количество точек в "
                                 "трассах-источниках не совпадает");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Information);
    math.SelectMode(1); // arms it again
    channel.AddData(0, 401, x.data(), y.data(), nullptr, false);
    // Two in total, the first box included: the renewed warning adds exactly one.
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(MathTraceTest, ProfileRoundTripAndModeLimits)
{
    channel.SetResponseQuantity("Cmplx");
    CTraceStatic a(&diagram);
    a.SetName("A1");
    CTraceMath math(&diagram);
    // Source A stays unset, so the saved element must lack source_1. The attributes count from
    // one: index 1 is written as source_2.
    ASSERT_TRUE(math.SetSource(1, "A1"));
    ASSERT_TRUE(math.SetOperation("A/B"));
    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.DocumentNode().AppendElement("trace");
    math.Serialize(element, nullptr);
    // "A/B" is mode 9 on a complex channel. A numbered operation is saved by its mode alone,
    // without an expression.
    EXPECT_EQ(element.GetAttribute("mode"), "9");
    EXPECT_FALSE(element.HasAttribute("expression"));
    EXPECT_FALSE(element.HasAttribute("source_1"));
    EXPECT_EQ(element.GetAttribute("source_2"), "A1");

    CTraceMath copy(&diagram);
    copy.Deserialize(element, nullptr);
    EXPECT_EQ(copy.GetMode(), 9);
    EXPECT_EQ(copy.GetSource(1), "A1");
    EXPECT_EQ(copy.GetSource(0), "");

    struct Case {
        const char* xml;
        int mode;
        const char* expression;
    };
    // Modes outside 0 to 10 go to the nearest limit: 15 becomes 10 and -3 becomes 0. A known text
    // yields its mode, an unknown but valid one yields -1, and a refused one falls back to the
    // mode attribute, so "A+" with 7 gives "A+B".
    const Case cases[] = {
        {"<trace mode=\"15\"/>", 10, "A*B"},
        {"<trace mode=\"-3\"/>", 0, "A-B"},
        {"<trace expression=\"abs(A-B)\"/>", 5, "abs(A-B)"},
        {"<trace expression=\"A^2\"/>", -1, "A^2"},
        {"<trace expression=\"A+\" mode=\"7\"/>", 7, "A+B"},
    };
    for (const Case& c : cases) {
        auto doc = PLCore::CXmlDom::Parse(c.xml);
        ASSERT_TRUE(doc);
        // The same trace reads all the cases in turn, so each profile must fully replace the mode
        // and expression left by the one before.
        copy.Deserialize(doc->DocumentElement(), nullptr);
        EXPECT_EQ(copy.GetMode(), c.mode) << c.xml;
        EXPECT_EQ(copy.GetExpression(), c.expression) << c.xml;
    }
    // the refused expression was shown once
    const auto boxes = Boxes();
    // Of the five cases just the refused expression shows a box; modes out of range are corrected
    // silently.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ошибка при установке математического выражения");
}

} // namespace
