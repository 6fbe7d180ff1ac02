// The marker properties dialog on an area's diagram (offscreen QTest): filled from the marker,
// every change applied at once, Cancel restoring the record, the fractions question.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QTreeWidget>

#include "DiagramKit/Marker.h"
#include "DiagramKit/MarkerProperties.h"
#include "DiagramKitTestSupport/MarkerRecords.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

namespace {

// With the 1 to 21 MHz sweep set below, 201 points make 200 steps of 100 kHz, the same step the
// stimulus loop uses. Changing the count alone would make the data disagree with the channel's
// range.
constexpr int kDialogPoints = 201;

// Each test builds its own instance, so no marker or trace state passes from one test to the next.
// The starting state is two traces, S21 and T2, on one channel, with marker 0 active on trace 0 at
// 8 MHz. The manager is reached through the diagram, and this struct never deletes it.
struct PropertiesArea {
    AreaFixture f{QSize(900, 600)};
    CMarkersManager* manager = nullptr;

    PropertiesArea()
    {
        f.Channel->SetStimulusRange(1e6, 21e6, true);
        f.Channel->SetPointsCount(kDialogPoints);
        f.Channel->SetResponseQuantity("dBm");
        CDiagram& d = f.Diagram(0);
        // The checks here are EXPECT because gtest's ASSERT macros return from the function, which
        // a constructor does not allow.
        for (const char* name : {"S21", "T2"}) {
            EXPECT_TRUE(d.AddDataTrace());
            CTrace* t = d.GetTrace(d.GetTraceCount() - 1);
            t->SetMeasurement(f.Channel);
            t->SetName(name);
        }
        d.SelectTrace(0);
        std::vector<double> x(kDialogPoints), y(kDialogPoints);
        // The curve is a bell on a -30 floor with its peak of -10 at point 120, which is 1e6 + 120
        // * 1e5 = 13 MHz. The marker's 8 MHz is point 70, far down on the floor, so the marker
        // does not start on the maximum.
        for (int i = 0; i < kDialogPoints; ++i) {
            x[static_cast<std::size_t>(i)] = 1e6 + i * 1e5;
            y[static_cast<std::size_t>(i)] =
                -30.0 + 20.0 * std::exp(-std::pow((i - 120) / 15.0, 2));
        }
        f.Channel->AddData(0, kDialogPoints, x.data(), y.data(), nullptr, true);
        manager = dynamic_cast<CMarkersManager*>(d.Markers());
        CMarker* m = manager->Marker(0);
        EXPECT_EQ(m->LinkToTrace(0), 0);
        m->SetActive(true);
        m->SetOnFreq(8e6, false, true);
    }
    CMarker& M(unsigned i) { return *manager->Marker(i); }
};

// Looks a control up by object name and type together; a control of another type under that name
// also gives null. The failure is recorded with the name, and null is returned, since ASSERT
// cannot be used in a function that returns a value.
template <class T>
T* Child(QWidget* dialog, const char* name)
{
    T* child = dialog->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Opens the dialog for the marker through the manager, runs the steps while it is up, then
// presses the button (BitBtnOK or BitBtnCancel); the dialog's result.
int WithDialog(CMarkersManager& manager, CMarker& marker,
               const std::function<void(TMarkerProperties&)>& steps, const char* button)
{
    bool ran = false;
    // The timer must be queued before the dialog opens: ShowMarkerPropForm does not return until
    // the dialog closes, and the dialog's own event loop is what fires the timer. The captures by
    // reference stay valid because this function is still waiting in that call.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TMarkerProperties*>(QApplication::activeModalWidget());
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return;
        // A failed ASSERT inside the steps leaves just the steps' lambda. Control comes back here
        // and the button is still pressed, so the dialog does not stay open.
        steps(*dialog);
        ran = true;
        // If the button is not found the dialog is rejected instead, because otherwise its event
        // loop would go on and the test would hang.
        if (auto* b = dialog->findChild<QPushButton*>(button))
            b->click();
        else
            dialog->reject();
    });
    const int result = manager.ShowMarkerPropForm(&marker);
    EXPECT_TRUE(ran);
    return result;
}

// Selecting the whole text first makes the first key replace it. The keys arrive one at a time, so
// typing "12" passes through "1", and the edit has to cope with the partial values as well.
void Type(OrbComp::TOrbSpinEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The group is needed because leaf names repeat: "Минимум" stands under both "Уровень" and
// "Разность уровней". Returns null when the pair does not exist.
QTreeWidgetItem* ModeItem(QTreeWidget* tree, const QString& group, const QString& leaf)
{
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = tree->topLevelItem(g);
        if (top->text(0) != group)
            continue;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == leaf)
                return top->child(i);
    }
    return nullptr;
}

// The width an edit's text gets: its contents less the text margins (the button block) and the
// line edit's own margin of 2 pixels a side.
int TextRoom(QLineEdit* edit)
{
    // The option is filled by hand because QLineEdit::initStyleOption is protected. Frame width
    // and the sunken state are set as the line edit sets them, so the style returns the same
    // contents rectangle.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 4;
}

} // namespace

TEST(MarkerProperties, ControlsHoldTheirWholeText)
{
    PropertiesArea a;
    WithDialog(
        *a.manager, a.M(0),
        [&](TMarkerProperties& dialog) {
            auto* mode = Child<QComboBox>(&dialog, "ComboExtremeMode");
            EXPECT_LE(mode->sizeHint().width(), mode->width()) << "\"С фикс. номером\" is cut";
            // A 4 GHz bound in hertz: ten digits and the units.
            for (const char* name : {"EditMinFreq", "EditMaxFreq"}) {
                auto* edit = Child<OrbComp::TOrbSpinEdit>(&dialog, name);
                // The limit is raised before the value is set, so that 4e9 lies inside the edit's
                // range; the sweep itself ends at 21 MHz.
                edit->SetMaxValue(4e9);
                edit->BlockedSetValue(4e9, true);
                // The exact text is asserted before it is measured, since a shorter text would let
                // the width check pass without testing the long case.
                ASSERT_EQ(edit->text().toStdString(), "4000000000 Гц") << name;
                EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), TextRoom(edit))
                    << name;
                EXPECT_LE(edit->geometry().right(), edit->parentWidget()->contentsRect().right())
                    << name << " stays inside its group";
            }
            for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
                EXPECT_LE(group->geometry().right(), dialog.width())
                    << group->objectName().toStdString();
        },
        "BitBtnCancel");
}

// Opening the dialog by itself reduces the diagram's selection to one trace; no step in the lambda
// changes it.
TEST(MarkerProperties, TwoSelectedTracesLeaveOnlyTheFirstSelected)
{
    PropertiesArea a;
    CDiagram& d = a.f.Diagram(0);
    d.RequestRowSelected(0, true);
    d.RequestRowSelected(1, true);
    d.FlushSelection();
    // Without two selected traces at this point, the count of one inside the dialog would prove
    // nothing.
    ASSERT_EQ(d.GetSelectedTracesCount(), 2u);
    WithDialog(*a.manager, a.M(0), [&](TMarkerProperties& dialog) {
        EXPECT_EQ(d.GetSelectedTracesCount(), 1u);
        EXPECT_EQ(d.SelectedTrace(0), d.GetTrace(0));
        // Marker indexes start at 0 but the title counts from 1, so marker 0 is shown as 1.
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Свойства маркера 1 (S21)");
        auto* list = Child<QComboBox>(&dialog, "ComboBoxSeries1");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentText(), "S21");
        EXPECT_FALSE(list->itemIcon(0).isNull());
    }, "BitBtnCancel");
}

TEST(MarkerProperties, TypedFractionsAreLimited)
{
    PropertiesArea a;
    // Each row gives both fractions expected after typing into one edit. The marker starts at 6
    // for the stimulus and 3 for the value, and the limits are 9 and 6: "12" is held at 9, "8" at
    // 6, and "4" is kept. The other fraction must keep its starting number.
    struct Case {
        const char* edit;
        const char* typed;
        int stimulus;
        int value;
    } cases[] = {{"EditStimFrac", "12", 9, 3}, {"EditRespFrac", "8", 6, 6},
                 {"EditStimFrac", "4", 4, 3}};
    for (const Case& c : cases) {
        // The dialog is opened anew for each row, and Cancel puts the fractions back, so the rows
        // do not depend on their order.
        WithDialog(*a.manager, a.M(0), [&](TMarkerProperties& dialog) {
            Type(Child<OrbComp::TOrbSpinEdit>(&dialog, c.edit), c.typed);
            EXPECT_EQ(dialog.Working().nStimulusFraction, c.stimulus) << c.edit << c.typed;
            EXPECT_EQ(dialog.Working().nValueFraction, c.value) << c.edit << c.typed;
            // The marker follows at once.
            EXPECT_EQ(a.M(0).GetParams().nStimulusFraction, c.stimulus) << c.edit << c.typed;
        }, "BitBtnCancel");
        EXPECT_EQ(a.M(0).GetParams().nStimulusFraction, 6) << "Cancel restores";
    }
}

TEST(MarkerProperties, CountsTypedPastTheirLimitsAreHeldInsideThem)
{
    PropertiesArea a;
    SMarkParams p = a.M(0).GetParams();
    // The search mode is written to the marker before any dialog opens, so it is part of the
    // record that each Cancel returns to.
    p.Mode = mMaxPower;
    p.ExtremeMode = xAdaptive;
    a.M(0).SetParams(&p);
    // The long numbers have eleven digits and do not fit a 32-bit int, whose maximum is
    // 2147483647, so the limit has to hold before any narrowing to int. The extremum number runs
    // from 1 to 10000: "0" and "-5" give 1, while "37" passes unchanged.
    struct Case {
        const char* edit;
        const char* typed;
        int stimulus;
        int value;
        int extremum;
    } cases[] = {
        {"EditStimFrac", "99999999999", 9, 3, 1},   {"EditRespFrac", "99999999999", 6, 6, 1},
        {"EditStimFrac", "-99999999999", 0, 3, 1},  {"EditNumber", "99999999999", 6, 3, 10000},
        {"EditNumber", "-5", 6, 3, 1},              {"EditNumber", "0", 6, 3, 1},
        {"EditNumber", "37", 6, 3, 37},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.edit) + " " + c.typed;
        WithDialog(*a.manager, a.M(0), [&](TMarkerProperties& dialog) {
            Type(Child<OrbComp::TOrbSpinEdit>(&dialog, c.edit), c.typed);
            const SMarkParams w = dialog.Working();
            EXPECT_EQ(w.nStimulusFraction, c.stimulus) << name;
            EXPECT_EQ(w.nValueFraction, c.value) << name;
            EXPECT_EQ(w.nExtremum, c.extremum) << name;
            EXPECT_EQ(a.M(0).GetParams().nExtremum, c.extremum) << name;
        }, "BitBtnCancel");
    }
}

TEST(MarkerProperties, ModeTreeSetsTheModeAndShowsItsControls)
{
    PropertiesArea a;
    // The two groups share the same Mode values and differ in bDeltaMeasure: mLevelPower appears
    // once with delta false and once with delta true. deltaBox is whether GroupBoxDelta shows,
    // caption is its title, checked even when the box is hidden, and power is whether EditPower
    // shows in it.
    struct Case {
        const char* group;
        const char* leaf;
        EMarkMode mode;
        bool delta;
        bool deltaBox;
        const char* caption;
        bool power;
    } cases[] = {
        {"Уровень", "Максимум", mMaxPower, false, true, "Смещение", false},
        {"Уровень", "Фиксированный", mLevelPower, false, true, "Уровень", true},
        {"Разность уровней", "Минимум", mMinPower, true, false, "Разность уровней", false},
        {"Разность уровней", "Фиксированная", mLevelPower, true, true, "Разность уровней",
         true},
    };
    // A second trace for the differences (without one the marker drops the difference).
    SMarkParams p = a.M(0).GetParams();
    p.nDeltaTrace = 1;
    a.M(0).SetParams(&p);
    for (const Case& c : cases) {
        const std::string name = std::string(c.group) + "/" + c.leaf;
        WithDialog(*a.manager, a.M(0), [&](TMarkerProperties& dialog) {
            auto* tree = Child<QTreeWidget>(&dialog, "TreeViewMode");
            QTreeWidgetItem* item = ModeItem(tree, c.group, c.leaf);
            ASSERT_NE(item, nullptr) << name;
            // Setting the current item emits the tree's change signal, so the dialog reacts as it
            // would to a user's choice.
            tree->setCurrentItem(item);
            EXPECT_EQ(dialog.Working().Mode, c.mode) << name;
            EXPECT_EQ(dialog.Working().bDeltaMeasure, c.delta) << name;
            EXPECT_EQ(a.M(0).GetParams().Mode, c.mode) << name;
            auto* box = Child<QGroupBox>(&dialog, "GroupBoxDelta");
            // isVisibleTo asks whether the control would show if the dialog did, so the result
            // depends on the dialog's own hiding of controls and not on the state of the window.
            EXPECT_EQ(box->isVisibleTo(&dialog), c.deltaBox) << name;
            EXPECT_EQ(box->title().toStdString(), c.caption) << name;
            EXPECT_EQ(Child<QWidget>(&dialog, "EditPower")->isVisibleTo(&dialog),
                      c.deltaBox && c.power)
                << name;
            EXPECT_EQ(Child<QWidget>(&dialog, "ComboBoxSeries2")->isVisibleTo(&dialog), c.delta)
                << name;
            EXPECT_TRUE(Child<QWidget>(&dialog, "GroupBoxRange")->isVisibleTo(&dialog)) << name;
            EXPECT_FALSE(Child<QWidget>(&dialog, "EditFrequency")->isEnabled()) << name;
            // A group cannot be chosen; the choice stays.
            tree->setCurrentItem(tree->topLevelItem(0));
            EXPECT_EQ(tree->currentItem(), item) << name;
            // The groups are kept open: a collapsed one is expanded again before the call returns.
            tree->collapseItem(tree->topLevelItem(2));
            EXPECT_TRUE(tree->topLevelItem(2)->isExpanded()) << name;
        }, "BitBtnCancel");
        EXPECT_EQ(a.M(0).GetParams().Mode, mFrequency) << name << ": Cancel restores";
    }
}

TEST(MarkerProperties, ChoosingTraceOneAddsItsLineToTheSavedMaskAndSearchesTheFullRange)
{
    PropertiesArea a;
    CMarker& m = a.M(0);
    SMarkParams p = m.GetParams();
    // The marker starts with a limited range of 5 to 9 MHz, so that the return to the full range
    // after the trace change can be seen.
    p.bFullRange = false;
    p.dRangeStart = 5e6;
    p.dRangeStop = 9e6;
    m.SetParams(&p);
    const std::uint64_t saved = m.GetParams().uLineMask;
    WithDialog(*a.manager, m, [&](TMarkerProperties& dialog) {
        auto* list = Child<QComboBox>(&dialog, "ComboBoxSeries1");
        // Despite its name, the box is checked when the full range is searched and clear when the
        // two bounds apply.
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "CheckBoxUseRange")->isChecked());
        list->setFocus();
        // A key press counts as a user's choice, for which QComboBox also emits activated();
        // setCurrentIndex() would not emit it.
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentText(), "T2");
        EXPECT_EQ(dialog.Working().nTrace, 1);
        // Choosing trace 1 sets bit 3, worth 8, and keeps the bits already there: a saved mask of
        // 1 would become 9. The 1 is 64 bits wide to match the mask.
        EXPECT_EQ(dialog.Working().uLineMask, saved | (std::uint64_t{1} << 3));
        EXPECT_TRUE(dialog.Working().bFullRange);
        EXPECT_TRUE(Child<QCheckBox>(&dialog, "CheckBoxUseRange")->isChecked());
        EXPECT_FALSE(Child<QWidget>(&dialog, "EditMinFreq")->isEnabled());
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Свойства маркера 1 (T2)");
        EXPECT_EQ(m.GetParams().nTrace, 1);
    }, "BitBtnOK");
    EXPECT_EQ(m.GetParams().nTrace, 1);
    EXPECT_TRUE(m.GetParams().bFullRange);
}

TEST(MarkerProperties, FixingAppliesAtOnceAndCancelUnfixesAndRestoresTheRecord)
{
    PropertiesArea a;
    CMarker& m = a.M(0);
    SMarkParams p = m.GetParams();
    p.Mode = mMaxPower;
    m.SetParams(&p);
    // Taken after the search mode is set, so Cancel must bring back mMaxPower and not the
    // fixture's mode.
    const SMarkParams before = m.GetParams();
    WithDialog(*a.manager, m, [&](TMarkerProperties& dialog) {
        Child<QCheckBox>(&dialog, "CheckBoxDiscrete")->click();
        Child<QCheckBox>(&dialog, "CheckBoxStat")->click();
        EXPECT_TRUE(m.GetParams().bDiscrete);
        // Fixing changes more than a flag: the mode goes from mMaxPower to mFrequency and the tree
        // moves to the matching item. The frequency edit stays disabled even so, because a fixed
        // marker is not moved.
        Child<QCheckBox>(&dialog, "CheckBoxFixed")->click();
        EXPECT_TRUE(m.IsFixed());
        auto* tree = Child<QTreeWidget>(&dialog, "TreeViewMode");
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Свободное положение");
        EXPECT_EQ(m.GetParams().Mode, mFrequency);
        EXPECT_FALSE(Child<QWidget>(&dialog, "EditFrequency")->isEnabled());
    }, "BitBtnCancel");
    EXPECT_FALSE(m.IsFixed());
    DiagramKitTest::ExpectSameRecord(m.GetParams(), before);
}

TEST(MarkerProperties, YesToTheFractionsQuestionChangesOnlyFractionsOfAllMarkers)
{
    PropertiesArea a;
    std::vector<SMarkParams> before;
    for (unsigned i = 0; i < 30; ++i)
        before.push_back(a.M(i).GetParams());
    // The answer has to be queued before the dialog opens, since the question comes up while OK is
    // being handled, inside WithDialog.
    a.f.Ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
    const int result = WithDialog(*a.manager, a.M(0), [&](TMarkerProperties& dialog) {
        Type(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditRespFrac"), "5");
    }, "BitBtnOK");
    EXPECT_EQ(result, QDialog::Accepted);
    const auto shown = a.f.Ui.dialogs.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Применить настройку количества дробных знаков для всех маркеров диаграммы?");
    EXPECT_EQ(shown[0].caption, "Свойства маркера 1 (S21)");
    EXPECT_EQ(shown[0].buttons, Platform::MsgButtons::YesNo);
    EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Question);
    // The loop covers marker 0 and the 29 inactive ones. Each takes the new value fraction of 5
    // but keeps its own stimulus fraction, mode, trace and mask, and writing to a parked or
    // inactive marker must not bring it to life.
    for (unsigned i = 0; i < 30; ++i) {
        const SMarkParams p = a.M(i).GetParams();
        EXPECT_EQ(p.nValueFraction, 5) << i;
        EXPECT_EQ(p.nStimulusFraction, before[i].nStimulusFraction) << i;
        EXPECT_EQ(p.Mode, before[i].Mode) << i;
        EXPECT_EQ(p.bParked, before[i].bParked) << i;
        EXPECT_EQ(p.nTrace, before[i].nTrace) << i;
        EXPECT_EQ(p.uLineMask, before[i].uLineMask) << i;
        EXPECT_EQ(a.M(i).GetActivated(), i == 0) << i;
    }
}

// The difference of two dBm levels is a ratio in dB: -10 dBm less -30 dBm is 20 dB. So the offset
// and the excursion are edited in dB, while EditPower holds an absolute level and stays in dBm.
TEST(MarkerProperties, DecibelMilliwattTraceEditsOffsetsInDecibels)
{
    PropertiesArea a;
    CMarker& m = a.M(0);
    SMarkParams p = m.GetParams();
    p.Mode = mMaxPower;
    m.SetParams(&p);
    WithDialog(*a.manager, m, [&](TMarkerProperties& dialog) {
        const std::string dB = PLCore::GetUnitsString("dB");
        const std::string dBm = PLCore::GetUnitsString("dBm");
        // If both unit strings were equal, the checks below could not tell the two units apart.
        ASSERT_NE(dB, dBm);
        EXPECT_EQ(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditDeltaP")->GetUnits(), dB);
        EXPECT_EQ(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditExcursion")->GetUnits(), dB);
        EXPECT_EQ(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditPower")->GetUnits(), dBm);
        EXPECT_EQ(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditFrequency")->GetUnits(),
                  PLCore::GetUnitsString("Hz"));
    }, "BitBtnCancel");
}

TEST(MarkerProperties, CancelRestoresTheWholeRecord)
{
    PropertiesArea a;
    CMarker& m = a.M(0);
    const SMarkParams before = m.GetParams();
    WithDialog(*a.manager, m, [&](TMarkerProperties& dialog) {
        auto* tree = Child<QTreeWidget>(&dialog, "TreeViewMode");
        tree->setCurrentItem(ModeItem(tree, "Уровень", "Минимум"));
        // The click clears the box and so enables EditMinFreq. It must come before the typing,
        // because a disabled edit takes no keys.
        Child<QCheckBox>(&dialog, "CheckBoxUseRange")->click();
        Type(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditMinFreq"), "3");
        Child<QCheckBox>(&dialog, "CheckBoxTracking")->click();
        Child<QCheckBox>(&dialog, "ExtremeCheckBox")->click();
        // The sign is not kept in the record: "-2" is stored as a dDivergence of 2.0, and the side
        // is held apart in bDivergenceRight, set by the radio button.
        Type(Child<OrbComp::TOrbSpinEdit>(&dialog, "EditDeltaP"), "-2");
        Child<QRadioButton>(&dialog, "RadioButtonDeltaAlignRight")->click();
        const SMarkParams w = dialog.Working();
        EXPECT_EQ(w.Mode, mMinPower);
        EXPECT_FALSE(w.bFullRange);
        EXPECT_FALSE(w.bTracking);
        EXPECT_EQ(w.ExtremeMode, xSingle);
        EXPECT_EQ(w.dDivergence, 2.0);
        EXPECT_TRUE(w.bDivergenceRight);
        // The marker itself already holds the new value while the dialog is open, so Cancel has to
        // write the old record back and not merely drop the working copy.
        EXPECT_EQ(m.GetParams().dDivergence, 2.0);
    }, "BitBtnCancel");
    DiagramKitTest::ExpectSameRecord(m.GetParams(), before);
}

// The manager's Ctrl keys typed in the trace list.
TEST(MarkersManagerKeys, CtrlKeysTypedInTheTraceList)
{
    PropertiesArea a;
    // The keys go to the trace list's widget and not to the manager, so the test also covers their
    // way from the list to the manager.
    QWidget* list = a.f.View(0).TraceList();
    CMarker& second = a.M(1);
    ASSERT_EQ(second.LinkToTrace(1), 0);
    // Two markers on different traces are active, so that the Ctrl+V checks cover more than one
    // marker.
    second.SetActive(true);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(a.manager->IsCompact());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(a.manager->IsCompact());
    // The first Ctrl+V turns both active markers off and the second brings the same two back.
    // Marker 2, which was not active before, stays inactive, as the check after Ctrl+H shows.
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(a.M(0).GetActivated());
    EXPECT_FALSE(second.GetActivated());
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(a.M(0).GetActivated());
    EXPECT_TRUE(second.GetActivated());
    // Ctrl+H without a reference level: no box, nothing placed.
    QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(a.f.Ui.dialogs.shown().empty());
    EXPECT_FALSE(a.M(2).GetActivated());
    // Ctrl+S and Ctrl+L ask for a file (cancelled: unattended script).
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
    // The requests are listed in key order: the first, from Ctrl+S, is for saving, and the second,
    // from Ctrl+L, is for opening.
    ASSERT_EQ(a.f.Ui.dialogs.fileDialogs().size(), 2u);
    EXPECT_TRUE(a.f.Ui.dialogs.fileDialogs()[0].save);
    EXPECT_FALSE(a.f.Ui.dialogs.fileDialogs()[1].save);
    // Ctrl+X parks all 30 markers, including those never used here. It comes last because the
    // earlier checks need active markers.
    QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_TRUE(a.M(i).GetParked()) << i;
}
