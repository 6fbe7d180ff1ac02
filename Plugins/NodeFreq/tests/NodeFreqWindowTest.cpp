// Bars with their tool window in a main frame: nodes of one group share a window and "active"
// chooses what it shows; the window is locked until the device speaks; the device's range in
// kilohertz switches the edits to kilohertz.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "FlowCoreGui/PropertyToolWindow.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "FreqTestSupport.h"
#include "MainFrameTest.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace {

using namespace freqtest;
using namespace FlowCore;

class FreqNodeWindow : public MainFrameTest {
protected:
    void TearDown() override
    {
        scheme.reset();
        MainFrameTest::TearDown();
    }
    bool Settle()
    {
        for (int i = 0; i < 3; ++i) {
            if (!scheme->Settle())
                return false;
            QApplication::processEvents();
        }
        return true;
    }
    static FlowGui::CToolWinController* Controller(IBasePluginInterface* node)
    {
        return dynamic_cast<FlowGui::CToolWinController*>(node);
    }

    std::unique_ptr<NodeScheme> scheme;
};

TEST_F(FreqNodeWindow, GroupSharesOneWindowAndActiveChoosesTheNode)
{
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeFreq"});
    // With "active" wired, the group is the part of the name behind its first ".".
    scheme->Node("a.freq", "TNodeFreq", "<parameters/>")
        .Node("b.freq", "TNodeFreq", "<parameters/>")
        .Node("acta", "TTestSource")
        .Node("actb", "TTestSource")
        .Node("sink", "TTestSink")
        .Wire("acta.out", "a.freq.active")
        .Wire("actb.out", "b.freq.active")
        .Wire("a.freq.command", "sink.in")
        .Wire("b.freq.command", "sink.in");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    ASSERT_TRUE(Settle());
    IBasePluginInterface* a = scheme->Find("a.freq");
    IBasePluginInterface* b = scheme->Find("b.freq");
    ASSERT_TRUE(Controller(a) && Controller(b));
    EXPECT_EQ(scheme->Reports(), Texts{});
    EXPECT_EQ(Controller(a)->GetGroupText(), "freq");
    EXPECT_EQ(Controller(b)->GetGroupText(), "freq");
    FlowGui::CPropertyToolWindow* window = FlowGui::GetPropToolWin(Controller(a));
    ASSERT_TRUE(window);
    EXPECT_EQ(FlowGui::GetPropToolWin(Controller(b)), window);
    EXPECT_EQ(FlowGui::GetControllerCount(window), 2);
    EXPECT_EQ(window->GetToolWin()->objectName(), QStringLiteral("a___freq"));

    FreqObject::Of(b).Put(0, 5e9);
    FreqObject::Of(a).Put(0, 2e9);
    scheme->Source("actb").Send(nodetest::Number(1));
    ASSERT_TRUE(scheme->PumpUntil([&] { return FlowGui::IsActive(window, Controller(b)); }));
    EXPECT_EQ(window->GetValue(0), 5e9);
    scheme->Source("actb").Send(nodetest::Number(0));
    scheme->Source("acta").Send(nodetest::Number(1));
    ASSERT_TRUE(scheme->PumpUntil([&] {
        return FlowGui::IsActive(window, Controller(a)) &&
               !FlowGui::IsActive(window, Controller(b));
    }));
    EXPECT_EQ(window->GetValue(0), 2e9);
    scheme->Stop();
}

TEST_F(FreqNodeWindow, LockedUntilTheDeviceSpeaksThenKilohertz)
{
    scheme = BarScheme("<parameters/>");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    ASSERT_TRUE(Settle());
    FlowGui::CPropertyToolWindow* window = FlowGui::GetPropToolWin(Controller(scheme->Find("f")));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetStatus(), "не осуществлено подключение к прибору");
    EXPECT_FALSE(window->GetControl(0)->isEnabled());
    scheme->Source("ans").Send(Answer(P_FREQUENCY, {1e4, 2, 2e4}, 6, 0, -1, 0, 100));
    ASSERT_TRUE(scheme->PumpUntil([&] { return window->GetStatus().empty(); }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(window->GetControl(0)->isEnabled());
    for (unsigned i = 0; i < 4; ++i) {
        auto* edit = dynamic_cast<OrbComp::TOrbSpinEdit*>(window->GetControl(i));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->GetFixedSubMultiplier(), 3) << i;
    }
    // An edit confirmed in the window becomes a command; so does the full-span button.
    scheme->Sink("cmd").Clear();
    window->SetValue(0, 1e4 + 100, false);
    window->InternalOnValidate(window->GetControl(0));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Commands(*scheme), Texts{"OB_SET P_FREQUENCY 10100 501 199999980 100000000000"});
    scheme->Sink("cmd").Clear();
    dynamic_cast<QPushButton*>(window->GetControl(7))->click();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Commands(*scheme), Texts{"OB_SET P_FREQUENCY 0 501 200000000 100000000000"});
    EXPECT_EQ(window->GetValue(0), 0);
    // The window's count of records is the node's.
    double v = 0;
    EXPECT_EQ(FreqObject::Of(scheme->Find("f")).Get(7, v), S_OK);
    EXPECT_EQ(FreqObject::Of(scheme->Find("f")).Get(8, v), E_INVALIDARG);
    scheme->Stop();
}

// Keys typed into the real window: every edit keeps the text being typed (the control the user
// edits, with the focus, is not written back), Enter sends the range, and the other edits and
// the node's centre and span follow.
TEST_F(FreqNodeWindow, TypedValuesAreKeptSentAndCoupled)
{
    scheme = BarScheme("<parameters/>");
    ASSERT_EQ(scheme->Open(), 0);
    scheme->Start();
    ASSERT_TRUE(Settle());
    IBasePluginInterface* node = scheme->Find("f");
    FlowGui::CPropertyToolWindow* window = FlowGui::GetPropToolWin(Controller(node));
    ASSERT_TRUE(window);
    // The device's range 10 MHz .. 20 GHz, then its answer 4000 .. 6000 MHz in 201 points.
    scheme->Source("ans").Send(Answer(P_FREQUENCY, {1e7, 2, 2e10 - 1e7}, 6, 0, -1, 0, 100));
    scheme->Source("ans").Send(Answer(P_FREQUENCY, {4e9, 201, 1e7, 6e9}, 6));
    ASSERT_TRUE(scheme->PumpUntil([&] { return window->GetValue(1) == 6e9; }));
    ASSERT_TRUE(Settle());
    FreqObject bar = FreqObject::Of(node);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));

    struct {
        int index;
        const char* keys;
        const char* command;   // the one command Enter sends
        double start, stop, center, span;
    } const cases[] = {
        {0, "4500", "OB_SET P_FREQUENCY 4500000000 201 7500000 6000000000", 4.5e9, 6e9, 5.25e9,
         1.5e9},
        {1, "5500", "OB_SET P_FREQUENCY 4500000000 201 5000000 5500000000", 4.5e9, 5.5e9, 5e9,
         1e9},
        {3, "200", "OB_SET P_FREQUENCY 4900000000 201 1000000 5100000000", 4.9e9, 5.1e9, 5e9,
         2e8},
        {2, "7000", "OB_SET P_FREQUENCY 6900000000 201 1000000 7100000000", 6.9e9, 7.1e9, 7e9,
         2e8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        auto* edit = dynamic_cast<OrbComp::TOrbSpinEdit*>(
            window->GetControl(static_cast<unsigned>(c.index)));
        ASSERT_TRUE(edit);
        scheme->Sink("cmd").Clear();
        edit->setFocus();
        ASSERT_TRUE(scheme->PumpUntil([&] { return edit->hasFocus(); }));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        std::string typed;
        for (const char* k = c.keys; *k; ++k) {
            QTest::keyClicks(edit, QString(QLatin1Char(*k)));
            typed += *k;
            QApplication::processEvents();
            // The digits typed so far, whatever suffix of units the edit keeps.
            ASSERT_EQ(edit->text().toStdString().substr(0, typed.size()), typed);
            ASSERT_EQ(edit->GetValue(), std::stod(typed) * 1e6);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Commands(*scheme), Texts{c.command});
        EXPECT_EQ(window->GetValue(0), c.start);
        EXPECT_EQ(window->GetValue(1), c.stop);
        EXPECT_EQ(window->GetValue(2), c.center);
        EXPECT_EQ(window->GetValue(3), c.span);
        EXPECT_EQ(bar.Value(2), c.center);
        EXPECT_EQ(bar.Value(3), c.span);
    }
    EXPECT_EQ(scheme->Reports(), Texts{});
    scheme->Stop();
}

} // namespace
