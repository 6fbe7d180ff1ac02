// The frequency bar in a scheme without a window: parameters, inputs, profile, commands after the
// device's first notice, answers and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FlowCoreGui/ToolWinSwitcher.h"
#include "FreqAutomation.h"
#include "FreqTestSupport.h"

namespace {

using namespace freqtest;
using namespace FlowCore;
using nodetest::Number;
using nodetest::Vector;

// Opens and starts `scheme` and lets its first steps run.
void Start(NodeScheme& scheme)
{
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
}

// Hands `packet` to the source and waits until everything it causes has happened.
void Feed(NodeScheme& scheme, const char* source, CBasePacket* packet)
{
    scheme.Source(source).Send(packet);
    ASSERT_TRUE(scheme.Settle());
    ASSERT_TRUE(scheme.PumpUntil([&] { return scheme.Source(source).Waiting() == 0; }));
    ASSERT_TRUE(scheme.Settle());
}

bool Contains(const Texts& texts, const std::string& part)
{
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(NodeFreq, Exports)
{
    nodetest::ExpectLibraryExports("NodeFreq", "TNodeFreq");
}

TEST(NodeFreq, NothingIsSentBeforeTheDeviceSpeaks)
{
    auto scheme = BarScheme(R"(<parameters control="false"/>)");
    Start(*scheme);
    EXPECT_EQ(scheme->Sink("cmd").Count(), 0);
    Feed(*scheme, "ans", Notice());
    EXPECT_EQ(Commands(*scheme), Texts{"OB_SET P_FREQUENCY 0 501 200000000 100000000000"});
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST(NodeFreq, ParameterNamesChooseTheBar)
{
    {
        auto scheme = BarScheme(R"(<parameters control="false" parameter="RF_OUT2"/>)");
        Start(*scheme);
        Feed(*scheme, "ans", Notice());
        EXPECT_EQ(Commands(*scheme), Texts{"OB_SET P_RF_OUT2 0 5 0 0 -15 501 0.0200042724609 -5"});
        EXPECT_EQ(scheme->Reports(), Texts{});
    }
    {
        auto scheme = BarScheme(R"(<parameters control="false" parameter="RF_OUT"/>)");
        Start(*scheme);
        ASSERT_FALSE(scheme->Reports().empty());
        EXPECT_TRUE(Contains(scheme->Reports(),
                             "Параметр P_RF_OUT не поддерживается, используйте P_RF_OUT2"));
        // A power bar: its start is -15 dBm and a negative "minmax" start stays.
        FreqObject bar = FreqObject::Of(scheme->Find("f"));
        EXPECT_EQ(bar.Value(0), -15);
    }
    {
        auto scheme = BarScheme(R"(<parameters control="false" parameter="NO_SUCH_THING"/>)");
        Start(*scheme);
        ASSERT_EQ(scheme->Reports().size(), 1u);
        EXPECT_EQ(scheme->Reports()[0],
                  "(PID = GetParameterID(sParameter.c_str()))!=-1\r\n(Неизвестный параметр)");
    }
}

TEST(NodeFreq, MinMaxByQuantity)
{
    struct {
        const char* parameter;
        std::vector<double> vector;
        double start, stop, points;
    } const cases[] = {
        {"FREQUENCY", {-5, 2000}, 0, 2e9, 501},
        {"RF_OUT2", {-5, 2000}, -5, 2000, 501},
        {"FREQUENCY", {10, 20, 11}, 1e7, 2e7, 11},
    };
    for (const auto& c : cases) {
        auto scheme = BarScheme(std::string(R"(<parameters control="false" parameter=")") +
                                    c.parameter + R"("/>)",
                                [](NodeScheme& s) {
                                    s.Node("mm", "TTestSource").Wire("mm.out", "f.minmax");
                                });
        Start(*scheme);
        auto* v = new CDoubleVector(static_cast<std::uint32_t>(c.vector.size()));
        for (std::size_t i = 0; i < c.vector.size(); ++i)
            v->Data()[i] = c.vector[i];
        Feed(*scheme, "mm", v);
        FreqObject bar = FreqObject::Of(scheme->Find("f"));
        EXPECT_EQ(bar.Value(0), c.start) << c.parameter;
        EXPECT_EQ(bar.Value(1), c.stop) << c.parameter;
        EXPECT_EQ(bar.Value(4), c.points) << c.parameter;
    }
}

TEST(NodeFreq, RangeModeInputSelectsTheLayout)
{
    // Each case starts in another mode, so that the value changes it and a command follows.
    struct {
        const char* parameter;
        int startMode;
        double value;
        std::string command;
    } const cases[] = {
        {"FREQUENCY", 1, 0, "OB_SET P_FREQUENCY 0 501 200000000 100000000000"},
        {"FREQUENCY", 0, 1, "OB_SET P_FREQUENCY 50000000000"},
        {"FREQUENCY", 0, 2, "OB_SET P_FREQUENCY 50000000000"},
        {"FREQUENCY", 0, 3, "OB_SET P_FREQUENCY 50000000000 501 0 50000000000"},
        {"RF_OUT2", 1, 1, "OB_SET P_RF_OUT2 0 3 0 0 -15 501 0.0200042724609 -5"},   // the defaults of mode 1: "макс. соглас."
        {"RF_OUT2", 0, 0, "OB_SET P_RF_OUT2 0 5 0 0 -10"},
        {"RF_OUT2", 0, 3, "OB_SET P_RF_OUT2 0 5 0 0 -10 501 0 -10"},
    };
    for (const auto& c : cases) {
        auto scheme = BarScheme(std::string(R"(<parameters control="false" parameter=")") +
                                    c.parameter + R"(" range_mode=")" +
                                    std::to_string(c.startMode) + R"("/>)",
                                [](NodeScheme& s) {
                                    s.Node("rm", "TTestSource").Wire("rm.out", "f.rangemode");
                                });
        Start(*scheme);
        Feed(*scheme, "ans", Notice());
        scheme->Sink("cmd").Clear();
        Feed(*scheme, "rm", Number(c.value));
        EXPECT_EQ(Commands(*scheme), Texts{c.command}) << c.parameter << " " << c.value;
        // The same value again changes nothing.
        scheme->Sink("cmd").Clear();
        Feed(*scheme, "rm", Number(c.value));
        EXPECT_EQ(scheme->Sink("cmd").Count(), 0) << c.parameter << " " << c.value;
    }
}

TEST(NodeFreq, ProfileWithoutElementsRestoresTheDefaults)
{
    auto scheme = BarScheme(R"(<parameters control="false"/>)");
    Start(*scheme);
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    ASSERT_EQ(bar.Put(4, 11), S_OK);
    ASSERT_EQ(bar.Put(5, 1), S_OK);
    ASSERT_EQ(bar.Put(1, 3e9), S_OK);

    // Written and read back: the list switch always comes back off.
    auto dom = PLCore::CXmlDom::Parse("<params/>");
    PLCore::CXmlNode root = dom->DocumentElement();
    ASSERT_EQ(scheme->Find("f")->DoSerialize(root, "params"), 0);
    EXPECT_EQ(root.ChildElements("element").size(), 6u);
    EXPECT_EQ(root.GetAttribute("list"), "true");
    ASSERT_EQ(bar.Put(4, 21), S_OK);
    ASSERT_EQ(scheme->Find("f")->DoDeserialize(root, "params"), 0);
    EXPECT_EQ(bar.Value(4), 11);
    EXPECT_EQ(bar.Value(1), 3e9);
    EXPECT_EQ(bar.Value(5), 0);
    // Other sections are not the node's.
    EXPECT_EQ(scheme->Find("f")->DoDeserialize(root, "other"), -1);

    auto empty = PLCore::CXmlDom::Parse("<params/>");
    PLCore::CXmlNode params = empty->DocumentElement();
    ASSERT_EQ(bar.Put(5, 1), S_OK);
    ASSERT_EQ(scheme->Find("f")->DoDeserialize(params, "params"), 0);
    EXPECT_EQ(bar.Value(4), 501);
    EXPECT_EQ(bar.Value(5), 0);
    EXPECT_EQ(bar.Value(0), 0);
    EXPECT_EQ(bar.Value(1), 1e11);
}

TEST(NodeFreq, AnswersToOlderCommandsDoNotOverwriteNewerEdits)
{
    auto scheme = BarScheme(R"(<parameters control="false"/>)", [](NodeScheme& s) {
        s.Node("mm", "TTestSource").Wire("mm.out", "f.minmax");
    });
    Start(*scheme);
    Feed(*scheme, "ans", Notice());                      // command A in flight
    Feed(*scheme, "mm", Vector({1000, 2000, 11}));       // command B in flight
    ASSERT_EQ(scheme->Sink("cmd").Count(), 2);
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    // A's answer: B is still in flight, so the table keeps B's edit, but the outputs follow.
    Feed(*scheme, "ans", Answer(P_FREQUENCY, {0, 501, 2e8, 1e11}, 6));
    EXPECT_EQ(bar.Value(0), 1e9);
    EXPECT_EQ(bar.Value(1), 2e9);
    EXPECT_EQ(bar.Value(4), 11);
    EXPECT_EQ(scheme->Packets("hi"), Texts{"CDoublePacket 100000"});
    // B's answer, corrected by the device, is taken.
    Feed(*scheme, "ans", Answer(P_FREQUENCY, {1e9, 11, 1e8, 1.9e9}, 6));
    EXPECT_EQ(bar.Value(1), 1.9e9);
    EXPECT_EQ(scheme->Packets("pts"), (Texts{"CDoublePacket 501", "CDoublePacket 11"}));
    EXPECT_EQ(scheme->Packets("lo"), (Texts{"CDoublePacket 0", "CDoublePacket 1000"}));
}

TEST(NodeFreq, DeviceRangeSetsTheLimits)
{
    auto scheme = BarScheme(R"(<parameters control="false"/>)", [](NodeScheme& s) {
        s.Node("span", "TTestSink").Wire("f.fullspan", "span.in");
    });
    Start(*scheme);
    Feed(*scheme, "ans", Answer(P_FREQUENCY, {1e4, 2, 2e4}, 6, 0, -1, 0, 100));
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    double lo = 0, hi = 0;
    bar.Limits(lo, hi);
    EXPECT_EQ(lo, 1e4);
    EXPECT_EQ(hi, 3e4);
    EXPECT_EQ(scheme->Packets("span"), Texts{"CDoubleVector 0.01 0.03"});
    // Nothing else follows from the range answer.
    EXPECT_EQ(scheme->Sink("lo").Count(), 0);
}

TEST(NodeFreq, ReadBackQueriesOnePerStep)
{
    auto scheme = BarScheme(R"(<parameters control="false" depended="AVERAGING INTERVAL"/>)");
    Start(*scheme);
    Feed(*scheme, "ans", Notice());
    ASSERT_TRUE(scheme->PumpUntil([&] { return scheme->Sink("cmd").Count() >= 3; }));
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(Commands(*scheme), (Texts{"OB_SET P_FREQUENCY 0 501 200000000 100000000000",
                                        "OB_GET P_AVERAGING", "OB_GET 5"}));
    // Reserved word 101 reads them again.
    scheme->Sink("cmd").Clear();
    Feed(*scheme, "ans", Answer(P_FREQUENCY, {0, 501, 2e8, 1e11}, 6, 0, -1, 0, 101));
    ASSERT_TRUE(scheme->PumpUntil([&] { return scheme->Sink("cmd").Count() >= 2; }));
    EXPECT_EQ(Commands(*scheme), (Texts{"OB_GET P_AVERAGING", "OB_GET 5"}));
}

TEST(NodeFreq, ListAnswerCountIsBoundedByItsValues)
{
    auto scheme = BarScheme(R"(<parameters control="false"/>)");
    Start(*scheme);
    // A frame without a parameter id is no answer.
    Feed(*scheme, "ans", new CDevCommand(OB_SET));
    EXPECT_EQ(scheme->Sink("pts").Count(), 0);
    // The device announces 1000 values and holds three.
    Feed(*scheme, "ans", Answer(P_FREQUENCY_LIST2, {0, 1000, 3e7, 1e7, 2e7}, 6));
    EXPECT_EQ(scheme->Packets("pts"), Texts{"CDoublePacket 3"});
    EXPECT_EQ(scheme->Packets("lo"), Texts{"CDoublePacket 10"});
    EXPECT_EQ(scheme->Packets("hi"), Texts{"CDoublePacket 30"});
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST(NodeFreq, PowerBarWithoutWindowKeepsItsAttenuatorRecords)
{
    auto scheme = BarScheme(R"(<parameters control="false" parameter="RF_OUT2"/>)");
    Start(*scheme);
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    double v = 0;
    EXPECT_EQ(bar.Get(9, v), S_OK);
    EXPECT_EQ(bar.Get(10, v), E_INVALIDARG);
    // A sweep answer with attenuator code 3 ("макс. соглас.") and 12.5 dB.
    Feed(*scheme, "ans", Answer(P_RF_OUT2, {0, 3, 12.5, 0, -20, 11, 1, -10}, 4, 2));
    EXPECT_EQ(bar.Value(7), 1);
    EXPECT_EQ(bar.Value(8), 12.5);
    EXPECT_EQ(bar.Value(0), -20);
    EXPECT_EQ(bar.Value(1), -10);
    EXPECT_EQ(bar.Value(4), 11);
    EXPECT_EQ(scheme->Packets("hi"), Texts{"CDoublePacket -10"});
}

// Centre and span are (start + stop) / 2 and |stop - start| whatever stored start or stop: a
// device answer, a "minmax" vector, an automation edit and a profile whose centre and span
// disagree with its start and stop; both bars.
TEST(NodeFreq, CentreAndSpanFollowStartAndStop)
{
    struct {
        const char* parameter;
        std::function<CBasePacket*()> answer;   // a sweep from `lo` to `hi`
        double lo, hi;
        std::vector<double> minmax;             // MHz for a frequency bar
        double minmaxLo, minmaxHi;
        double span;                            // put through automation afterwards
    } const cases[] = {
        {"FREQUENCY", [] { return Answer(P_FREQUENCY, {4e9, 201, 1e7, 6e9}, 6); }, 4e9, 6e9,
         {1000, 3000}, 1e9, 3e9, 2e8},
        {"RF_OUT2", [] { return Answer(P_RF_OUT2, {0, 3, 0, 0, -20, 11, 1, -10}, 4, 2); }, -20,
         -10, {-8, -2}, -8, -2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        auto scheme = BarScheme(std::string(R"(<parameters control="false" parameter=")") +
                                    c.parameter + R"("/>)",
                                [](NodeScheme& s) {
                                    s.Node("mm", "TTestSource").Wire("mm.out", "f.minmax");
                                });
        Start(*scheme);
        FreqObject bar = FreqObject::Of(scheme->Find("f"));
        Feed(*scheme, "ans", c.answer());
        ASSERT_EQ(bar.Value(0), c.lo);
        ASSERT_EQ(bar.Value(1), c.hi);
        EXPECT_EQ(bar.Value(2), (c.lo + c.hi) / 2);
        EXPECT_EQ(bar.Value(3), c.hi - c.lo);

        // The span put around the answered centre, not around a stale one.
        ASSERT_EQ(bar.Put(3, c.span), S_OK);
        EXPECT_EQ(bar.Value(0), (c.lo + c.hi) / 2 - c.span / 2);
        EXPECT_EQ(bar.Value(1), (c.lo + c.hi) / 2 + c.span / 2);

        auto* v = new CDoubleVector(static_cast<std::uint32_t>(c.minmax.size()));
        std::copy(c.minmax.begin(), c.minmax.end(), v->Data());
        Feed(*scheme, "mm", v);
        EXPECT_EQ(bar.Value(2), (c.minmaxLo + c.minmaxHi) / 2);
        EXPECT_EQ(bar.Value(3), c.minmaxHi - c.minmaxLo);

        // A stop put below the start: the span is the distance.
        ASSERT_EQ(bar.Put(1, c.minmaxLo - 2 * (c.minmaxHi - c.minmaxLo)), S_OK);
        EXPECT_EQ(bar.Value(2), (c.minmaxLo + bar.Value(1)) / 2);
        EXPECT_EQ(bar.Value(3), 2 * (c.minmaxHi - c.minmaxLo));

        // A profile holding a stale centre and span is read as its start and stop.
        auto dom = PLCore::CXmlDom::Parse("<params/>");
        PLCore::CXmlNode root = dom->DocumentElement();
        ASSERT_EQ(scheme->Find("f")->DoSerialize(root, "params"), 0);
        for (PLCore::CXmlNode e : root.ChildElements("element")) {
            const std::string id = e.GetAttribute("id").value_or("");
            if (id == "0")
                e.SetAttribute("value", std::to_string(c.lo));
            else if (id == "1")
                e.SetAttribute("value", std::to_string(c.hi));
            else if (id == "2")
                e.SetAttribute("value", "5e10");
            else if (id == "3")
                e.SetAttribute("value", "1e11");
        }
        ASSERT_EQ(scheme->Find("f")->DoDeserialize(root, "params"), 0);
        EXPECT_EQ(bar.Value(2), (c.lo + c.hi) / 2);
        EXPECT_EQ(bar.Value(3), c.hi - c.lo);
        EXPECT_EQ(scheme->Reports(), Texts{});
    }
}

TEST(NodeFreq, PowerAnswerWithCountByteZero)
{
    auto scheme = BarScheme(R"(<parameters control="false" parameter="RF_OUT2" mode="K6T"/>)");
    Start(*scheme);
    Feed(*scheme, "ans", Answer(P_RF_OUT2, {0, 1, 7, 1, -12, 0, 0, 9, 0, -12}, 4, 2, 0));
    Feed(*scheme, "ans", Answer(P_RF_OUT_LIST2, {0, 1, 7, 1, 0, 2, -3, -4}, 4, 2, 0));
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    EXPECT_EQ(bar.Value(7), 0);
    EXPECT_EQ(bar.Value(8), 7);
    EXPECT_EQ(bar.Value(9), 7);   // one block: port 2 as port 1
    EXPECT_EQ(bar.Value(2), -12);
    EXPECT_EQ(scheme->Packets("lo"), Texts{"CDoublePacket -4"});
}

TEST(NodeFreq, PowerBarCommandsInFlightUnderLoad)
{
    // Answers counted down on the user-interface thread while the processor thread counts the
    // commands up: the last answer, to the last command, is the one the table takes.
    auto scheme = BarScheme(R"(<parameters control="false" parameter="RF_OUT2"/>)",
                            [](NodeScheme& s) {
                                s.Node("mm", "TTestSource").Wire("mm.out", "f.minmax", 100);
                            },
                            10);
    Start(*scheme);
    Feed(*scheme, "ans", Notice());
    // A held command queue keeps edits pending, so that the processor thread sends them when
    // the queue has room again, while the answers arrive on the user-interface thread.
    scheme->Sink("cmd").Hold();
    for (int i = 0; i < 40; ++i) {
        scheme->Source("mm").Send(Vector({-20.0 + i % 20, 0, 11}));
        scheme->Source("ans").Send(Answer(P_RF_OUT2, {0, 5, 0, 0, -30, 11, 1, -20}, 4, 2));
        if (i % 4 == 3) {
            scheme->Sink("cmd").Resume();
            scheme->PumpUntil([] { return false; }, std::chrono::milliseconds(2));
            scheme->Sink("cmd").Hold();
        }
    }
    scheme->Sink("cmd").Resume();
    ASSERT_TRUE(scheme->Settle());
    ASSERT_TRUE(scheme->PumpUntil([&] {
        return scheme->Source("mm").Waiting() == 0 && scheme->Source("ans").Waiting() == 0;
    }));
    ASSERT_TRUE(scheme->Settle());
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    // Every command is answered once more: now none is in flight and the answer is taken.
    const int sent = scheme->Sink("cmd").Count();
    for (int i = 0; i < sent; ++i)
        scheme->Source("ans").Send(Answer(P_RF_OUT2, {0, 5, 0, 0, -1, 11, 1, 2}, 4, 2));
    ASSERT_TRUE(scheme->PumpUntil([&] { return scheme->Source("ans").Waiting() == 0; }));
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(bar.Value(0), -1);
    EXPECT_EQ(bar.Value(1), 2);
}

TEST(NodeFreq, LockOnRunWhileTheDeviceMeasures)
{
    auto scheme = BarScheme(R"(<parameters control="false" lockonrun="true"/>)");
    Start(*scheme);
    auto* controller = dynamic_cast<FlowGui::CToolWinController*>(scheme->Find("f"));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetStatusString(), "не осуществлено подключение к прибору");
    Feed(*scheme, "ans", Notice());
    EXPECT_EQ(controller->GetStatusString(), "");
    Feed(*scheme, "ans", new CDevCommand(OB_RUN));
    EXPECT_EQ(controller->GetStatusString(), "производится измерение");
    Feed(*scheme, "ans", new CDevCommand(OB_RESET));
    EXPECT_EQ(controller->GetStatusString(), "");
}

TEST(NodeFreq, PowerCorrectionTable)
{
    auto scheme = BarScheme(R"(<parameters control="false" parameter="RF_OUT2"/>)",
                            [](NodeScheme& s) {
                                s.Node("pc", "TTestSource").Wire("pc.out", "f.pwrcorr");
                            });
    Start(*scheme);
    Feed(*scheme, "ans", Notice());
    // The frequency bar's grid as answered on the shared wire: 1, 2, 3 GHz.
    Feed(*scheme, "ans", Answer(P_FREQUENCY, {1e9, 3, 1e9, 3e9}, 6));
    FreqObject bar = FreqObject::Of(scheme->Find("f"));
    ASSERT_EQ(bar.Put(9, 1), S_OK);   // power correction on

    // A table of three columns is refused with a box; the node keeps none.
    auto* wrong = new CDoubleMatrix();
    wrong->SetSize(3, 2);
    Feed(*scheme, "pc", wrong);
    ASSERT_EQ(scheme->Boxes().size(), 1u);
    EXPECT_EQ(scheme->Boxes()[0].text,
              "Несовместимый формат файла характеристики коэффициента передачи");
    EXPECT_EQ(scheme->Boxes()[0].caption, "Ошибка при открытии файла");

    scheme->Sink("cmd").Clear();
    auto* table = new CDoubleMatrix();
    table->SetSize(2, 2);
    table->SetValue(0, 0, 1e9);
    table->SetValue(1, 0, 1);
    table->SetValue(0, 1, 3e9);
    table->SetValue(1, 1, 3);
    Feed(*scheme, "pc", table);
    // Centre -10 dBm less 1, 2 and 3 dB; attenuator code 5 of the default item.
    EXPECT_EQ(Commands(*scheme), Texts{"OB_SET P_RF_OUT_LIST2 0 5 0 0 0 3 -11 -12 -13"});
}

} // namespace
