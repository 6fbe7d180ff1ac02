// The frequency tool window on its own, driven by a controller of the test: the coupling of
// start, stop, centre, span and points while the user types, the single-point interlude, the
// enable table and the lock by a status text.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <cmath>
#include <limits>
#include <memory>

#include "FreqToolWindow.h"
#include "MainFrameTest.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "TestSupport/NaN.h"

namespace {

using namespace NodeFreq;
using TestSupport::kNaN;

// A scripted controller: the window takes its state from here, so a test sets the public fields
// before Make, or calls UpdateToolWin after changing them.
class TController : public IFreqController {
public:
    std::string GetGroupText() override { return "bar"; }
    double GetControlValue(int index) override
    {
        // An index past the end gives 0, so a test may supply the first five values alone.
        return index >= 0 && index < static_cast<int>(values.size()) ? values[index] : 0;
    }
    std::string GetStatusString() override { return status; }
    // Counts the request and does nothing else, so no answer follows.
    void Validate(QObject*) override { ++validations; }
    int GetRangeMode() override { return rangeMode; }
    void GetMinMaxFreq(double& lo, double& hi) override
    {
        lo = lower;
        hi = upper;
    }

    // In control order: start, stop, centre, span, points, then the rest. The first four agree
    // with each other, and the results expected after an edit are worked out from them.
    std::vector<double> values{1e9, 2e9, 1.5e9, 1e9, 501, 0, 0, 0, 0, 0, 0};
    std::string status;
    int rangeMode = rmSweep;
    // NaN stands for an unknown limit, so edits are not held to a range unless a test sets both.
    double lower = kNaN;
    double upper = kNaN;
    int validations = 0;
};

class FreqWindow : public freqtest::MainFrameTest {
protected:
    void TearDown() override
    {
        // Null when a test ended before Make.
        if (window) {
            // The controller is detached while the window still exists, and the window goes before
            // the base class tears down, because it was built on that class's frame.
            FlowGui::UnRegisterController(&controller);
            window.reset();
        }
        MainFrameTest::TearDown();
    }
    // A window of `quantity` and `device` showing the controller.
    void Make(EQuantityType quantity = qtFreq, EDeviceType device = dtK4T)
    {
        window = std::make_unique<TFreqPropertyToolWindow>(
            frame.get(), "bar", "DockRight", "Диапазон частот:", 0, false, true, true, quantity,
            device, true);
        // A failure here leaves only Make, not the test that called it.
        ASSERT_EQ(FlowGui::RegisterController(&controller, window.get()), 0);
        FlowGui::ActivateController(&controller, true);
    }
    // The user types `value` into control `index`.
    void Type(int index, double value) { window->SetValue(index, value, false); }
    double Shown(int index) { return window->GetValue(index); }
    bool Enabled(int index)
    {
        return window->GetControl(static_cast<unsigned>(index))->isEnabled();
    }

    TController controller;
    std::unique_ptr<TFreqPropertyToolWindow> window;
};

TEST_F(FreqWindow, ControlsByIndex)
{
    Make();
    // The position in this array is the control index. Index 7 is the full-span button here, but
    // the attenuator combo on a power bar.
    const char* names[] = {"edtStart", "edtStop", "edtCenter", "edtSpan", "edtPoints",
                           "chbList", "btnList", "btnFullSpan"};
    ASSERT_EQ(window->GetControlCount(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window->GetControl(i)->objectName().toStdString(), names[i]) << i;
    EXPECT_EQ(window->Entry(ctSpan).label->objectName(), QStringLiteral("lblCenter"));
    auto* start = dynamic_cast<OrbComp::TOrbSpinEdit*>(window->GetControl(ctStart));
    EXPECT_EQ(start->GetMaxValue(), 1e11);
    EXPECT_EQ(start->GetFixedSubMultiplier(), 6);
    EXPECT_EQ(window->GetIncrement(ctStart), 1e7);
}

TEST_F(FreqWindow, PowerBarControls)
{
    Make(qtPower, dtK4T);
    ASSERT_EQ(window->GetControlCount(), 11u);
    auto* combo = dynamic_cast<QComboBox*>(window->GetControl(ctAttMode));
    // A failed cast must end the test before the combo is used.
    ASSERT_TRUE(combo);
    // One entry for each of the four items that AttenuatorCode maps on a K4T.
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("оптимальный"));
    EXPECT_EQ(window->GetControl(ctAtten)->objectName(), QStringLiteral("edtAtten"));
    EXPECT_EQ(window->GetControl(ctPwrCorrButton)->objectName(), QStringLiteral("btnPwrCorr"));
    auto* span = dynamic_cast<OrbComp::TOrbSpinEdit*>(window->GetControl(ctSpan));
    EXPECT_EQ(span->GetMaxValue(), 155);
    EXPECT_EQ(span->GetUnits(), "дБ");
}

TEST_F(FreqWindow, StopBelowStartKeepsBoth)
{
    controller.values = {2e9, 3e9, 2.5e9, 1e9, 501};
    Make();
    // Start is not pushed down to meet the new stop. The span becomes the distance without its
    // sign, 2e9 - 1e9, and the centre the mean of the two.
    Type(ctStop, 1e9);
    EXPECT_EQ(Shown(ctStart), 2e9);
    EXPECT_EQ(Shown(ctStop), 1e9);
    EXPECT_EQ(Shown(ctSpan), 1e9);
    EXPECT_EQ(Shown(ctCenter), 1.5e9);
    // A later centre edit writes start above stop again.
    Type(ctCenter, 1.6e9);
    // The reversed order is kept: 1.6e9 + 5e8 for start and 1.6e9 - 5e8 for stop.
    EXPECT_EQ(Shown(ctStart), 2.1e9);
    EXPECT_EQ(Shown(ctStop), 1.1e9);
}

TEST_F(FreqWindow, CentreBelowTheLowerLimit)
{
    controller.lower = 1e8;
    controller.upper = 1e10;
    Make();
    // The centre is raised to the limit, where no room is left below it, so the span shrinks to 0
    // and start and stop meet there.
    Type(ctCenter, 5e7);
    EXPECT_EQ(Shown(ctCenter), 1e8);
    EXPECT_EQ(Shown(ctSpan), 0);
    EXPECT_EQ(Shown(ctStart), 1e8);
    EXPECT_EQ(Shown(ctStop), 1e8);
}

TEST_F(FreqWindow, WideSpanMovesTheCentre)
{
    controller.values = {2.6e9, 3e9, 2.8e9, 4e8, 501};
    controller.lower = 1e9;
    controller.upper = 3e9;
    Make();
    // Around 2.8e9 the range would end at 3.3e9, so it slides down by 3e8 and keeps the typed
    // span. A centre edit at a limit does the opposite and gives up span.
    Type(ctSpan, 1e9);
    EXPECT_EQ(Shown(ctCenter), 2.5e9);
    EXPECT_EQ(Shown(ctStart), 2e9);
    EXPECT_EQ(Shown(ctStop), 3e9);
}

TEST_F(FreqWindow, SinglePointInterlude)
{
    Make();
    // One point folds the range onto start. The controller's values stay as they were throughout
    // the test.
    Type(ctPoints, 1);
    EXPECT_EQ(Shown(ctStop), 1e9);
    EXPECT_EQ(Shown(ctCenter), 1e9);
    EXPECT_EQ(Shown(ctSpan), 0);
    // Leaving the single point brings back the earlier range instead of a zero span at start.
    Type(ctPoints, 501);
    EXPECT_EQ(Shown(ctStop), 2e9);
    EXPECT_EQ(Shown(ctCenter), 1.5e9);
    EXPECT_EQ(Shown(ctSpan), 1e9);
}

TEST_F(FreqWindow, EnableTable)
{
    Make(qtPower, dtK4T);
    struct {
        const char* name;
        int rangeMode;
        double list;
        double attMode;
        // Indices that must be enabled; the others compared in the loop must be disabled.
        std::vector<int> enabled;
    } const cases[] = {
        {"sweep", rmSweep, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"sweep on list", rmSweep, 1, 0, {5, 6, 7, 8}},
        {"single point", rmSinglePoint, 0, 0, {2, 7, 8, 9, 10}},
        {"zero span", rmZeroSpan, 0, 0, {2, 4, 7, 8}},
        {"no attenuator item", rmSweep, 0, -1, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        // All three inputs are set on each pass, so no case depends on the one before it.
        controller.rangeMode = c.rangeMode;
        controller.values[ctSweepOnList] = c.list;
        controller.values[ctAttMode] = c.attMode;
        FlowGui::UpdateToolWin(&controller);
        for (int i = 0; i <= ctPwrCorrButton; ++i) {
            const bool expected =
                std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
            // The attenuation edit is read-only on a K4T and stays disabled.
            if (i == ctAtten)
                continue;
            EXPECT_EQ(Enabled(i), expected) << c.name << ": control " << i;
        }
    }
}

TEST_F(FreqWindow, StatusTextDisablesEverything)
{
    controller.status = "не осуществлено подключение к прибору";
    Make();
    for (int i = 0; i < static_cast<int>(window->GetControlCount()); ++i)
        EXPECT_FALSE(Enabled(i)) << i;
    // isVisibleTo asks whether the button would show if that parent did, so the check doesn't need
    // the frame to be on screen.
    EXPECT_TRUE(window->GetCoolButton()->isVisibleTo(window->GetControl(0)->parentWidget()));
    // The lock follows the text: once it is empty, the next update enables the controls again.
    controller.status.clear();
    FlowGui::UpdateToolWin(&controller);
    EXPECT_TRUE(Enabled(ctStart));
}

TEST_F(FreqWindow, RangeModesShowTheCentreAlone)
{
    controller.rangeMode = rmZeroSpan;
    Make();
    // A control with nothing to show reads back as NaN, which compares unequal even to itself,
    // hence isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Shown(ctStart)));
    EXPECT_TRUE(std::isnan(Shown(ctSpan)));
    EXPECT_EQ(Shown(ctCenter), 1.5e9);
    EXPECT_EQ(Shown(ctPoints), 501);
    controller.rangeMode = rmSinglePoint;
    FlowGui::UpdateToolWin(&controller);
    // Single point blanks the points as well, which zero span left at 501.
    EXPECT_TRUE(std::isnan(Shown(ctPoints)));
}

TEST_F(FreqWindow, ConfirmingOnePointTakesTheEditedValue)
{
    controller.values[ctPoints] = 1;
    Make();
    // The last argument marks the value as confirmed, where Type passes false.
    window->SetValue(ctCenter, 1.7e9, true);
    // The edited control is passed along, and its value wins: start moves from 1e9 to 1.7e9,
    // whereas typing one point folds the range onto start. The controller is asked to validate
    // exactly once.
    window->InternalOnValidate(window->GetControl(ctCenter));
    EXPECT_EQ(Shown(ctStart), 1.7e9);
    EXPECT_EQ(Shown(ctStop), 1.7e9);
    EXPECT_EQ(Shown(ctSpan), 0);
    EXPECT_EQ(controller.validations, 1);
}

} // namespace
