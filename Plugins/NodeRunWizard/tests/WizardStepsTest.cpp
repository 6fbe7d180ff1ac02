// The calibration wizard's stepping without a display: a recording form in place of the
// wizard, a fake clock, test sources for the echoes and the data and sinks on the outputs.

#include <gtest/gtest.h>

#include "FakeWizardForm.h"
#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "RunWizardScheme.h"

namespace runwizardtest {
namespace {

using FlowCore::CDoublePacket;
using RunWizard::IWizardForm;

std::string Parameters(const std::string& attributes, const std::string& steps)
{
    return "<parameters " + attributes + "><steps>" + steps + "</steps></parameters>";
}

// A wizard node with every input and output of the stepping wired; the form is the fake.
struct WizardScheme {
    explicit WizardScheme(const std::string& parameters,
                          std::vector<std::string> outputs = {"command", "index", "correction"})
        : rw(parameters, {"command", "vector", "reset", "index"}, std::move(outputs))
    {
    }

    TNodeRunWizard& Start()
    {
        TNodeRunWizard& node = rw.Start();
        form = hooks.forms.empty() ? nullptr : hooks.forms.back();
        return node;
    }
    // Opens the wizard with `script` as the user and the instrument; returns when it closes.
    void Open(std::function<void(FakeWizardForm&)> script)
    {
        ASSERT_NE(form, nullptr);
        form->script = std::move(script);
        rw.node->Start(-1);
        EXPECT_TRUE(rw.scheme.Settle());
    }
    void EchoIndex(double index) { rw.Handle("index", new CDoublePacket(index)); }
    void Data(FlowCore::CBasePacket* vector, double reset)
    {
        rw.Send("vector", vector);
        rw.Send("reset", new CDoublePacket(reset));
        EXPECT_TRUE(rw.scheme.Settle());
    }
    Texts Indexes()
    {
        EXPECT_TRUE(rw.scheme.Settle());
        return rw.scheme.Packets("out_index");
    }
    Texts Corrections()
    {
        EXPECT_TRUE(rw.scheme.Settle());
        return rw.scheme.Packets("out_correction");
    }
    Texts Sent() { return rw.Sent(); }
    int Step() const { return rw.node->CurrentStep(); }

    FakeWizardHooks hooks;
    RunWizardScheme rw;
    FakeWizardForm* form = nullptr;
};

// The pages: Back, Next, Cancel, the finishing button, progress panel and skip choice of each
// kind of step.
TEST(RunWizardSteps, PagesOfTheSteps)
{
    WizardScheme w(Parameters("", R"(
        <step caption="Начало" text="Подготовьте\nприбор" picture="intro.png"/>
        <step caption="Инфо"/>
        <step caption="КЗ" index="1"/>
        <step caption="Выбор" index="2" runmode="-1" allowskip="1" msg_skip="Пропустить" msg_next="Далее"/>
        <step caption="Готово" done="true"/>
        <step caption="Итог" final="true"/>
        <step caption="Конец"/>)"));
    w.Start();
    struct SCase {
        int step;
        bool back, forward, cancel, last, progress, choice;
    } cases[] = {
        {0, false, true, true, false, false, false}, {1, true, true, true, false, false, false},
        {2, false, false, true, false, true, false}, {3, false, false, true, false, false, true},
        {4, true, true, true, true, false, false},   {5, true, true, false, true, false, false},
        {6, true, true, false, true, false, false},
    };
    w.Open([&](FakeWizardForm& form) {
        EXPECT_FALSE(form.page.back); // Back disabled at the opening
        EXPECT_EQ(form.page.text, "Подготовьте\nприбор");
        EXPECT_EQ(form.page.picture, "intro.png");
        EXPECT_EQ(form.page.fraction, -1.0); // the progress restarted
        for (const SCase& c : cases) {
            w.rw.node->SetStep(c.step);
            const auto& p = form.page;
            EXPECT_EQ(p.back, c.back) << c.step;
            EXPECT_EQ(p.forward, c.forward) << c.step;
            EXPECT_EQ(p.cancel, c.cancel) << c.step;
            EXPECT_EQ(p.last, c.last) << c.step;
            EXPECT_EQ(p.progress, c.progress) << c.step;
            EXPECT_EQ(p.choice, c.choice) << c.step;
        }
        EXPECT_EQ(form.page.caption, "Конец");
        w.rw.node->SetStep(3);
        EXPECT_EQ(form.page.skip, "Пропустить");
        EXPECT_EQ(form.page.next, "Далее");
        form.Cancel();
    });
}

// Data the processing step counts while the information step after a measuring one is being
// set up belong to no step: they give no notice, so that step waits for the user's Next.
TEST(RunWizardSteps, DataWhileTheNextStepIsSetUpDoNotAdvanceIt)
{
    WizardScheme w(Parameters("", R"(
        <step caption="Начало"/><step caption="КЗ" index="1"/>
        <step caption="ХХ"/><step caption="Итог"/>)"));
    TNodeRunWizard& node = w.Start();
    w.Open([&](FakeWizardForm& form) {
        ASSERT_TRUE(form.Next());
        w.EchoIndex(1);
        ASSERT_EQ(w.Sent(), Texts{"OB_RUN 0x6"});
        bool fed = false;
        form.onCaption = [&](const std::string& caption) {
            if (caption == "ХХ" && !fed) {
                fed = true;
                w.Data(Part(0, 100, 100), 0); // the instrument's next sweep
            }
        };
        w.Data(Part(0, 100, 100), 1); // the step's sweep: on to "ХХ"
        form.onCaption = nullptr;
        EXPECT_TRUE(fed);
        EXPECT_TRUE(w.rw.scheme.Settle());
        EXPECT_EQ(w.Step(), 2);
        EXPECT_EQ(form.page.caption, "ХХ");
        EXPECT_EQ(node.WizardController()->Notices(), 1);
        form.Cancel();
    });
}

// A measuring step sends its index, runs on the echo with word 6 (run mode 2 under mask 3) and
// advances only on a finished notice of at least 1 %.
TEST(RunWizardSteps, MeasuringStepRunsOnTheEchoAndAdvancesOnCompleteData)
{
    WizardScheme w(Parameters("", R"(
        <step caption="Начало"/><step caption="КЗ" index="1"/>
        <step caption="После"/><step caption="Итог"/>)"));
    TNodeRunWizard& node = w.Start();
    w.Open([&](FakeWizardForm& form) {
        ASSERT_TRUE(form.Next());
        EXPECT_EQ(w.Step(), 1);
        EXPECT_EQ(w.Indexes(), Texts{"CDoublePacket 1"});
        EXPECT_EQ(w.Sent(), Texts{}); // the run waits for the echo
        EXPECT_FALSE(form.Next());    // no Next on a measuring step
        EXPECT_TRUE(node.IsSweeping());
        w.Data(Part(0, 100, 100), 1); // before the run: no progress
        EXPECT_EQ(node.WizardController()->Notices(), 0);
        w.EchoIndex(1);
        EXPECT_EQ(w.Sent(), Texts{"OB_RUN 0x6"});
        w.Data(Part(0, 50, 100), 1);
        EXPECT_EQ(form.page.fraction, 0.5);
        EXPECT_EQ(w.Step(), 1);
        node.WizardController()->OnDataNotify(true, 0, 1); // finished below 1 %: stays
        EXPECT_EQ(w.Step(), 1);
        w.Data(Part(50, 50, 100), 0);
        EXPECT_EQ(w.Step(), 2);
        EXPECT_TRUE(form.page.forward);
        // A second notice of the measuring step, posted before it ended, arrives late.
        node.WizardController()->OnDataNotify(true, 100, 1);
        EXPECT_EQ(w.Step(), 2);
        w.Data(Part(0, 100, 100), 1); // an information step counts nothing
        EXPECT_EQ(w.Step(), 2);
        form.Cancel();
    });
    EXPECT_EQ(w.rw.scheme.Reports(), Texts{});
}

TEST(RunWizardSteps, RunModeMinusOneAdvancesOnTheEcho)
{
    WizardScheme w(Parameters("", R"(<step caption="Индекс" index="4" runmode="-1"/>
        <step caption="Дальше"/><step caption="Итог"/>)"));
    w.Start();
    w.Open([&](FakeWizardForm& form) {
        EXPECT_EQ(w.Indexes(), Texts{"CDoublePacket 4"});
        EXPECT_FALSE(form.page.progress);
        w.EchoIndex(4);
        EXPECT_EQ(w.Step(), 1);
        form.Cancel();
    });
    EXPECT_EQ(w.Sent(), Texts{"OB_RESET"}); // only the cancel's stop: no run
}

// `heating` 5000: the step runs with word 3 (0x7 under the mask) for 5 s of the clock with
// time-based progress, then with its own word once, and counts again after a non-zero reset.
TEST(RunWizardSteps, WarmUpRunsWordThreeThenTheStepsWordOnce)
{
    WizardScheme w(Parameters(R"(heating="5000")", R"(<step caption="КЗ" index="1"/>
        <step caption="Итог"/>)"));
    TNodeRunWizard& node = w.Start();
    w.hooks.now = 10000;
    w.Open([&](FakeWizardForm& form) {
        EXPECT_EQ(node.HeatingState(), 1);
        w.EchoIndex(1);
        EXPECT_EQ(w.Sent(), Texts{"OB_RUN 0x7"});
        w.hooks.now = 11000;
        w.Data(Part(0, 10, 100), 1);
        // 1000 / (100 * (1000 / 10) + 5000)
        EXPECT_EQ(node.WizardController()->LastPercent(), 6);
        EXPECT_FALSE(node.WizardController()->LastFinished());
        w.Data(Part(10, 90, 100), 0); // complete, but still warming up
        EXPECT_FALSE(node.WizardController()->LastFinished());
        EXPECT_EQ(w.Step(), 0);
        w.hooks.now = 15000;
        w.Data(Part(0, 10, 100), 0); // the warm-up ends: the step's own run
        EXPECT_EQ(node.HeatingState(), 2);
        EXPECT_EQ(w.Sent(), (Texts{"OB_RUN 0x7", "OB_RUN 0x6"}));
        const int notices = node.WizardController()->Notices();
        w.Data(Part(0, 100, 100), 0); // ignored until a non-zero reset
        EXPECT_EQ(node.WizardController()->Notices(), notices);
        w.hooks.now = 16000;
        w.Data(Part(0, 100, 100), 1);
        EXPECT_EQ(w.Step(), 1);
        EXPECT_EQ(w.Sent(), (Texts{"OB_RUN 0x7", "OB_RUN 0x6"})); // once
        form.Cancel();
    });
}

// Back passes over measuring steps, and over a final step only to one that allows skipping.
TEST(RunWizardSteps, BackPassesOverMeasuringAndFinalSteps)
{
    struct SCase {
        const char* steps;
        int from;
        int to;
    } cases[] = {
        {R"(<step/><step/><step index="1"/><step/><step/>)", 3, 1},
        {R"(<step/><step allowskip="1"/><step final="true"/><step/><step/>)", 3, 1},
        {R"(<step/><step/><step final="true"/><step/><step/>)", 3, 3},
        {R"(<step allowskip="1"/><step/><step final="true"/><step index="2"/><step/><step/>)", 4, 0},
        {R"(<step index="1"/><step/><step/>)", 1, 1},
    };
    for (const SCase& c : cases) {
        WizardScheme w(Parameters("", c.steps));
        TNodeRunWizard& node = w.Start();
        w.Open([&](FakeWizardForm& form) {
            node.SetStep(c.from);
            node.OnBack();
            EXPECT_EQ(w.Step(), c.to) << c.steps << " from " << c.from;
            form.Cancel();
        });
    }
}

// The skip choice on `allowskip` 2 jumps three steps and is shown taken on return.
TEST(RunWizardSteps, SkipChoiceJumpsAndIsShownTakenOnReturn)
{
    WizardScheme w(Parameters("", R"(<step caption="Выбор" allowskip="2" msg_skip="Без нагрузки"/>
        <step index="1"/><step index="2"/><step caption="После"/><step caption="Итог"/>)"));
    w.Start();
    w.Open([&](FakeWizardForm& form) {
        EXPECT_TRUE(form.page.choice);
        EXPECT_EQ(form.page.skip, "Без нагрузки");
        EXPECT_FALSE(form.checked);
        form.checked = true; // the user takes the choice
        ASSERT_TRUE(form.Next());
        EXPECT_EQ(w.Step(), 3);
        EXPECT_EQ(w.Indexes(), Texts{}); // no measuring step was shown
        form.checked = false;
        ASSERT_TRUE(form.Back());
        EXPECT_EQ(w.Step(), 0);
        EXPECT_TRUE(form.checked);
        form.Cancel();
    });
}

// Next on a step marked final closes the wizard with steps left; the final step switches the
// correction on and sends index 0; the close stops the instrument that was idle at the opening.
TEST(RunWizardSteps, FinalStepSwitchesTheCorrectionOnAndNextCloses)
{
    WizardScheme w(Parameters("", R"(<step caption="Начало"/><step caption="Итог" final="true"/>
        <step caption="Лишний"/>)"));
    TNodeRunWizard& node = w.Start();
    int result = -1;
    w.Open([&](FakeWizardForm& form) {
        ASSERT_TRUE(form.Next());
        EXPECT_TRUE(node.Correction());
        EXPECT_EQ(w.Indexes(), Texts{"CDoublePacket 0"});
        EXPECT_FALSE(form.page.cancel);
        EXPECT_TRUE(form.page.last);
        EXPECT_FALSE(node.IsSweeping());
        ASSERT_TRUE(form.Next());
        EXPECT_FALSE(form.open);
        result = form.result;
    });
    EXPECT_EQ(result, IWizardForm::mrOk);
    EXPECT_EQ(w.Step(), -1);
    EXPECT_EQ(w.Corrections(), (Texts{"CDoublePacket 0", "CDoublePacket 1"}));
    EXPECT_TRUE(node.Correction());
    EXPECT_EQ(w.Sent(), Texts{"OB_RESET"});
    EXPECT_EQ(w.form->log.back(), "close");
}

// Cancel switches the correction off, sends index 0 and stops the instrument only when it was
// idle at the opening.
TEST(RunWizardSteps, CancelSwitchesOffSendsIndexZeroAndStopsAnIdleInstrument)
{
    for (bool runningBefore : {false, true}) {
        WizardScheme w(Parameters("", R"(<step/><step caption="Итог"/>)"));
        TNodeRunWizard& node = w.Start();
        if (runningBefore)
            w.rw.Echo(RunWizard::MakeRunFrame(7));
        node.SetCorrection(true);
        w.Open([&](FakeWizardForm& form) {
            form.Cancel();
            EXPECT_EQ(w.Step(), -1);
        });
        EXPECT_FALSE(node.Correction());
        EXPECT_EQ(w.Corrections().back(), "CDoublePacket 0");
        EXPECT_EQ(w.Indexes(), Texts{"CDoublePacket 0"});
        EXPECT_EQ(w.Sent(), runningBefore ? Texts{} : Texts{"OB_RESET"}) << runningBefore;
        EXPECT_FALSE(w.rw.node->WizardOpen());
    }
}

// `no_reset` with the instrument running: the index is sent, its echo starts no run, the
// progress counts points against the full size, and the close does not stop the instrument.
TEST(RunWizardSteps, NoResetWhileRunningKeepsTheInstrumentsRun)
{
    WizardScheme w(Parameters(R"(no_reset="true")", R"(<step caption="КЗ" index="1"/>
        <step caption="Итог"/>)"));
    TNodeRunWizard& node = w.Start();
    w.rw.Echo(RunWizard::MakeRunFrame(7));
    w.Open([&](FakeWizardForm& form) {
        EXPECT_EQ(w.Indexes(), Texts{"CDoublePacket 1"});
        w.EchoIndex(1);
        EXPECT_EQ(w.Sent(), Texts{});
        w.Data(Part(40, 30, 100), 0);
        EXPECT_EQ(node.WizardController()->LastPercent(), 30);
        w.Data(Part(70, 30, 100), 0); // the sweep's end, but only 60 points
        EXPECT_EQ(node.WizardController()->LastPercent(), 60);
        EXPECT_EQ(w.Step(), 0);
        w.Data(Part(0, 40, 100), 0);
        EXPECT_EQ(w.Step(), 1);
        EXPECT_EQ(w.Indexes(), (Texts{"CDoublePacket 1", "CDoublePacket 0"}));
        ASSERT_TRUE(form.Next());
    });
    EXPECT_EQ(w.Step(), -1);
    EXPECT_EQ(w.Sent(), Texts{});
}

// With the RF button reported off, Next into a measuring step warns first.
TEST(RunWizardSteps, RFButtonOffWarnsBeforeAMeasuringStep)
{
    WizardScheme w(Parameters("", R"(<step/><step/><step index="1"/><step/>)"));
    w.Start();
    FlowCore::GetEnvironment()->GetMessenger()->ProcessMessage("status_bar", "Кнопка СВЧ: ВЫКЛ");
    w.Open([&](FakeWizardForm& form) {
        ASSERT_TRUE(form.Next()); // into an information step: no warning
        EXPECT_TRUE(w.rw.scheme.Boxes().empty());
        ASSERT_TRUE(form.Next());
        const auto boxes = w.rw.scheme.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Калибровка");
        EXPECT_EQ(boxes[0].text, "ВНИМАНИЕ!\nПроверьте состояние кнопки СВЧ и нажмите \"ОК\" для "
                                 "продолжения калибровки.");
        EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Warning);
        EXPECT_EQ(w.Step(), 2);
        form.Cancel();
    });
}

// A finished notice that arrives after the wizard was cancelled finds no step: dropped.
TEST(RunWizardSteps, LateNoticeAfterTheCancelIsDropped)
{
    WizardScheme w(Parameters("", R"(<step caption="КЗ" index="1"/><step caption="Итог"/>)"));
    TNodeRunWizard& node = w.Start();
    w.Open([&](FakeWizardForm& form) {
        w.EchoIndex(1);
        form.Cancel();
    });
    const std::size_t pages = w.form->log.size();
    const Texts indexes = w.Indexes();
    node.WizardController()->OnDataNotify(true, 100, 0); // posted before the cancel
    EXPECT_EQ(w.Step(), -1);
    EXPECT_EQ(w.form->log.size(), pages);
    EXPECT_TRUE(w.rw.scheme.Settle());
    EXPECT_EQ(w.Indexes(), indexes);
}

// The scheme stops while the wizard is open: it ends as a cancel first, its sends still
// leave, and the opening returns without touching what the stop took down.
TEST(RunWizardSteps, SchemeStopWhileOpenEndsTheWizardAsACancel)
{
    WizardScheme w(Parameters("", R"(<step caption="КЗ" index="1"/><step caption="Итог"/>)"));
    TNodeRunWizard& node = w.Start();
    node.SetCorrection(true);
    bool stopped = false;
    w.Open([&](FakeWizardForm& form) {
        w.EchoIndex(1);
        w.rw.scheme.Stop();
        stopped = true;
        EXPECT_FALSE(form.open);
        EXPECT_EQ(form.log.back(), "cancel");
    });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(w.Step(), -1);
    EXPECT_EQ(w.Indexes(), (Texts{"CDoublePacket 1", "CDoublePacket 0"}));
    EXPECT_EQ(w.Corrections().back(), "CDoublePacket 0");
    EXPECT_EQ(w.Sent(), (Texts{"OB_RUN 0x6", "OB_RESET"}));
}

} // namespace
} // namespace runwizardtest
