// The markers manager's "Маркеры" submenu of the diagram menu, its Ctrl keys and the harmonics
// search, on a real diagram with the real markers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DiagramKit/PropPageBase.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "MarkersManagerFixture.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::MenuRecorder;

// Drives the markers manager from the outside, through the diagram's menu and the trace list's key
// handler, and checks the effect on the markers. MarkersMenu turns the submenu into lines, Choose
// runs one of its items, and Press sends a key with Ctrl unless told otherwise. Input boxes and
// dialogs are scripted or recorded by the fixture, so a test prepares the answer before the key
// that asks for it. Most tests need a trace and fed data first, because markers are placed on a
// trace.
class MarkersManagerActionsTest : public DiagramKitTest::MarkersManagerFixture {
protected:
    // The diagram menu's "Маркеры" submenu as lines.
    std::vector<std::string> MarkersMenu()
    {
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        diagram->PrepareMenu(menu);
        std::vector<std::string> sub;
        bool in = false;
        for (const std::string& line : lines) {
            // The submenu's own items follow its header, indented by two spaces. The first line
            // without that indent ends it, and the indent is cut off, so "  -" is returned as "-".
            // Without the header the result is empty.
            if (line == ">Маркеры #13") {
                in = true;
                // The header itself has no indent, so going on to the test below would end the
                // loop at once.
                continue;
            }
            // A search backwards from position 0 can match only at the start, which makes this a
            // test for the prefix.
            if (in && line.rfind("  ", 0) != 0)
                break;
            if (in)
                sub.push_back(line.substr(2));
        }
        return sub;
    }
    // Chooses an item of the "Маркеры" submenu.
    bool Choose(const std::string& caption)
    {
        // The menu is built anew for each choice, so its items reflect the present state. A
        // missing submenu gives false, which the callers assert on.
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        diagram->PrepareMenu(menu);
        MenuRecorder* sub = menu.Sub("Маркеры");
        return sub && sub->Choose(caption);
    }
    // A key pressed in the trace list; the key as the list leaves it.
    int Press(int key, unsigned shift = kShiftCtrl)
    {
        diagram->TraceListKeyDown(nullptr, key, shift);
        return key;
    }
    // What a key could change of a marker, as text.
    static std::string State(CMarker& m)
    {
        // As text, a NaN equals itself, which it would not as a number. Numbers carry six decimals
        // here, so a smaller change of position goes unseen.
        const SMarkParams p = m.GetParams();
        return std::to_string(m.GetActivated()) + std::to_string(m.IsSelected()) +
               std::to_string(p.bParked) + " " + std::to_string(p.Mode) + " " +
               std::to_string(p.nTrace) + " " + std::to_string(m.GetFreq()) + " " +
               std::to_string(p.dFramePos) + " " + std::to_string(p.uLineMask) + " " +
               std::to_string(p.bDiscrete) + std::to_string(p.bShowStatInfo) +
               std::to_string(p.ExtremeMode);
    }
    void SelectBoth()
    {
        diagram->RequestRowSelected(0, true);
        diagram->RequestRowSelected(1, true);
        // Both rows are requested first and the selection is then flushed, before the count is
        // read.
        diagram->FlushSelection();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(diagram->GetSelectedTracesCount(), 2u);
    }
};

// ---------------------------------------------------------------- the submenu

TEST_F(MarkersManagerActionsTest, SubmenuRowsShortcutsImagesAndStates)
{
    AddTrace("S21");
    AddTrace("T2");
    const std::vector<std::string> head = {
        "Загрузить... 0 #6 [Ctrl+L]",
        "Сохранить... 0 #7 [Ctrl+S]",
        "-",
    };
    // The closing separator is expected in all cases, so without the harmonics item the submenu
    // ends with "-".
    const std::vector<std::string> tail = {
        "Активировать/деактивировать все 0 [Ctrl+V]",
        "Сбросить все 0 [Ctrl+X]",
        "-",
    };
    const std::string harmonics = "Поиск гармоник... 0 [Ctrl+H]";
    // The harmonics item needs a reference level and exactly one selected trace; the compact mode
    // has no influence on it.
    struct Case {
        const char* name;
        bool referenceLevel;
        bool twoSelected;
        bool compact;
        bool harmonics;
    } cases[] = {
        {"one trace, no reference level", false, false, false, false},
        {"one trace with a reference level", true, false, false, true},
        {"two traces with a reference level", true, true, false, false},
        {"compact mode", true, false, true, true},
    };
    for (const Case& c : cases) {
        channel.SetParameter("reference_level", c.referenceLevel ? "-10" : "");
        // The third row leaves two traces selected. SelectTrace has to undo that, or the fourth
        // row would not get its harmonics item.
        if (c.twoSelected)
            SelectBoth();
        else
            diagram->SelectTrace(0);
        Manager().SetCompact(c.compact);
        std::vector<std::string> expected = head;
        expected.push_back(std::string("Компактный режим отображения 0") +
                           (c.compact ? " *" : "") + " [Ctrl+C]");
        expected.insert(expected.end(), tail.begin(), tail.end());
        if (c.harmonics)
            expected.push_back(harmonics);
        EXPECT_EQ(MarkersMenu(), expected) << c.name;
    }
}

TEST_F(MarkersManagerActionsTest, SubmenuItemsRunTheirActions)
{
    AddTrace("S21");
    Feed(Peaks({200}));
    CMarker& m = Placed(4, "S21");
    ASSERT_TRUE(m.GetActivated());
    ASSERT_TRUE(Choose("Компактный режим отображения"));
    EXPECT_TRUE(Manager().IsCompact());
    // One marker is activated, so this item takes its switching-off branch.
    ASSERT_TRUE(Choose("Активировать/деактивировать все"));
    EXPECT_FALSE(m.GetActivated());
    // The marker is already deactivated by now, so the reset is checked by its parked state
    // instead.
    ASSERT_TRUE(Choose("Сбросить все"));
    EXPECT_TRUE(m.GetParked());
    // The file items ask for a file (cancelled here) and show nothing else.
    ASSERT_TRUE(Choose("Загрузить..."));
    ASSERT_TRUE(Choose("Сохранить..."));
    ASSERT_EQ(dialogs.fileDialogs().size(), 2u);
    EXPECT_FALSE(dialogs.fileDialogs()[0].save);
    EXPECT_TRUE(dialogs.fileDialogs()[1].save);
    EXPECT_TRUE(dialogs.shown().empty());
}

// ---------------------------------------------------------------- the keys

TEST_F(MarkersManagerActionsTest, CtrlCSwitchesCompactModeAndStacksTheLabels)
{
    AddTrace("S21");
    Feed(Peaks({200}));
    diagram->SelectTrace(0);
    Placed(0, "S21");
    Placed(1, "S21");
    Placed(2, "S21");
    // A key the manager handles still comes back unchanged.
    EXPECT_EQ(Press('C'), 'C');
    ASSERT_TRUE(Manager().IsCompact());
    const TRect r = diagram->GetChartWindowBounds();
    // Labels are stacked from the chart's top left corner with a gap of 5 between them. With a
    // height of 20, for instance, the tops lie 5, 30 and 55 below the edge.
    int row = 0;
    for (unsigned i = 0; i < 3; ++i) {
        TLabel* label = M(i).GetChartLabel(0);
        ASSERT_NE(label, nullptr) << i;
        ASSERT_TRUE(label->Visible()) << i;
        const SLayerRecord& rec = label->Record();
        EXPECT_EQ(rec.Left, r.left + 5) << i;
        EXPECT_EQ(rec.Top, r.top + 5 + row * (rec.Height + 5)) << i;
        EXPECT_EQ(rec.Font.Bold, i == 0) << i;
        ++row;
    }
    Press('C');
    EXPECT_FALSE(Manager().IsCompact());
    // Without Ctrl the key is the selected marker's (its counter), not the mode's.
    Press('C', 0);
    EXPECT_FALSE(Manager().IsCompact());
}

TEST_F(MarkersManagerActionsTest, CtrlHWithTwoTracesSelectedDoesNothingAtAll)
{
    AddTrace("S21");
    AddTrace("T2");
    // With the reference level set, the double selection is the one condition that keeps the
    // search from running.
    channel.SetParameter("reference_level", "-10");
    Feed(Peaks({100, 200, 300}));
    Placed(0, "S21");
    SelectBoth();
    // The answer is ready although no question is expected: if the box did appear, the search
    // would run and change the markers compared below.
    ScriptInputBox({"1"});
    std::vector<std::string> before;
    for (unsigned i = 0; i < 30; ++i)
        before.push_back(State(M(i)));
    EXPECT_EQ(Press('H'), 'H');
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(diagram->GetSelectedTracesCount(), 2u);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_EQ(State(M(i)), before[i]) << i;
    // With one trace selected the same key runs the search.
    diagram->SelectTrace(0);
    // The scripted answer was not used up by the first press, so this one gets it.
    Press('H');
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(MarkersManagerActionsTest, OtherCtrlKeysReachTheSelectedMarker)
{
    AddTrace("S21");
    AddTrace("T2");
    Feed(Peaks({200}));
    CMarker& m = Placed(3, "S21");
    // Keys the manager doesn't take go to the active marker, so marker 3 is made active first.
    // Marker 0 is checked later to show that it got nothing.
    Manager().SetActiveMarker(&m);
    ASSERT_EQ(m.GetParams().nTrace, 0);
    // Ctrl+2: the marker links to the second trace.
    EXPECT_EQ(Press('2'), '2');
    // The digit counts traces from one and the record from zero, so 2 gives trace 1.
    EXPECT_EQ(m.GetParams().nTrace, 1);
    EXPECT_EQ(M(0).GetParams().nTrace, -1);
    // Ctrl+Q is no key of the manager's table either: it goes to the marker and is left as it
    // came; the markers' state stays.
    EXPECT_EQ(Press('Q'), 'Q');
    EXPECT_FALSE(Manager().IsCompact());
    EXPECT_TRUE(m.GetActivated());
}

TEST_F(MarkersManagerActionsTest, CtrlVSwitchesOffAllOrOnTheOnesSwitchedOff)
{
    AddTrace("S21");
    Feed(Peaks({200}));
    for (unsigned i : {0u, 1u, 2u, 4u})
        Placed(i, "S21");
    // Marker 5 was switched off by the program, not by the user: it is not hidden.
    CMarker& five = Placed(5, "S21");
    five.Deactivate(false);
    ASSERT_FALSE(five.GetActivated());
    ASSERT_FALSE(five.GetHided());

    // Switching off by the key also marks the markers as hidden, and that mark decides which of
    // them the next press brings back.
    Press('V');
    for (unsigned i : {0u, 1u, 2u, 4u}) {
        EXPECT_FALSE(M(i).GetActivated()) << i;
        EXPECT_TRUE(M(i).GetHided()) << i;
    }
    // Marker 4 is parked while off: it stays off.
    M(4).Park();
    Press('V');
    // Markers 0 to 2 return. Marker 4 was parked meanwhile, 5 was off without being hidden, and 6
    // was never placed.
    struct Case {
        unsigned marker;
        bool on;
    } cases[] = {{0, true}, {1, true}, {2, true}, {4, false}, {5, false}, {6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(M(c.marker).GetActivated(), c.on) << c.marker;
    // One activated: all go off.
    M(1).SetActive(false);
    M(2).SetActive(false);
    ASSERT_TRUE(M(0).GetActivated());
    Press('V');
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_FALSE(M(i).GetActivated()) << i;
}

TEST_F(MarkersManagerActionsTest, CtrlXResetsAllMarkers)
{
    AddTrace("S21");
    Feed(Peaks({200}));
    // The first, a middle and the last of the thirty markers get settings that differ from the
    // defaults, so the reset has something to undo.
    for (unsigned i : {0u, 7u, 29u}) {
        CMarker& m = Placed(i, "S21");
        SMarkParams p = m.GetParams();
        p.Mode = mMaxPower;
        p.bDiscrete = true;
        m.SetParams(&p);
    }
    // The selection is moved away from marker 0, so finding it there afterwards is the work of the
    // reset.
    Manager().SetActiveMarker(&M(7));
    Press('X');
    const SMarkParams& d = CMarker::GetDefaultParams();
    for (unsigned i = 0; i < 30; ++i) {
        const SMarkParams p = M(i).GetParams();
        EXPECT_TRUE(p.bParked) << i;
        EXPECT_FALSE(M(i).GetActivated()) << i;
        EXPECT_EQ(p.Mode, d.Mode) << i;
        EXPECT_EQ(p.bDiscrete, d.bDiscrete) << i;
        EXPECT_EQ(p.nTrace, -1) << i;
        EXPECT_EQ(M(i).IsSelected(), i == 0) << i;
    }
}

// ---------------------------------------------------------------- the harmonics search

TEST_F(MarkersManagerActionsTest, HarmonicsOnThreeMaximaPlaceThreeMarkersAndResetTheRest)
{
    AddTrace("S21");
    channel.SetParameter("reference_level", "-10");
    Feed(Peaks({100, 200, 300}));
    diagram->SelectTrace(0);
    // Three maxima use markers 0 to 2. Marker 12 lies beyond them and has to be reset along with
    // the rest.
    Placed(12, "S21");
    ScriptInputBox({"1"});
    Press('H');
    ASSERT_EQ(asked.size(), 1u);
    // The box's caption, its prompt and the offered value, joined by bars. The offered 5 equals
    // the excursion of an untouched marker.
    EXPECT_EQ(asked[0],
              "Маркеры|Введите значение допуска амплитуды для поиска максимумов|5");
    // Peaks are given as point indices and the stimulus is one higher, so index 100 is found at
    // 101.
    const double at[] = {101, 201, 301};
    const double frame[] = {0.0, 10.0, 0.0};
    for (unsigned i = 0; i < 3; ++i) {
        const SMarkParams p = M(i).GetParams();
        EXPECT_TRUE(M(i).GetActivated()) << i;
        EXPECT_EQ(p.Mode, mMaxPower) << i;
        EXPECT_EQ(p.nExtremum, static_cast<int>(i + 1)) << i;
        // The typed tolerance becomes the excursion of each marker placed.
        EXPECT_EQ(p.dExcursion, 1.0) << i;
        EXPECT_DOUBLE_EQ(M(i).GetFreq(), at[i]) << i;
        EXPECT_EQ(p.dFramePos, frame[i]) << i;
        // Bit 0 and bit 2, the latter being the line of the first trace.
        EXPECT_EQ(p.uLineMask, 0b101u) << i;
    }
    for (unsigned i = 3; i < 30; ++i) {
        EXPECT_TRUE(M(i).GetParked()) << i;
        EXPECT_FALSE(M(i).GetActivated()) << i;
        EXPECT_EQ(M(i).GetParams().Mode, mFrequency) << i;
    }
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MarkersManagerActionsTest, HarmonicsWithThirtyMaximaResetNone)
{
    AddTrace("S21");
    channel.SetParameter("reference_level", "-10");
    std::vector<unsigned> peaks;
    // Peaks at 5, 15 and so on up to 385 are more than the thirty markers can take.
    for (unsigned k = 0; k < 39; ++k)
        peaks.push_back(5 + 10 * k);
    Feed(Peaks(peaks));
    diagram->SelectTrace(0);
    ScriptInputBox({"2"});
    ASSERT_TRUE(Choose("Поиск гармоник..."));
    for (unsigned i = 0; i < 30; ++i) {
        EXPECT_TRUE(M(i).GetActivated()) << i;
        // The markers take the maxima from the lowest stimulus up: marker 0 stands at 6 and marker
        // 29 at 296, and the nine higher peaks get none.
        EXPECT_DOUBLE_EQ(M(i).GetFreq(), 6.0 + 10 * i) << i;
        EXPECT_EQ(M(i).GetParams().dFramePos, i % 2 ? 10.0 : 0.0) << i;
    }
}

TEST_F(MarkersManagerActionsTest, HarmonicsCancelledOrNotANumberChangeNothing)
{
    AddTrace("S21");
    channel.SetParameter("reference_level", "-10");
    Feed(Peaks({100, 200, 300}));
    diagram->SelectTrace(0);
    CMarker& placed = Placed(12, "S21");
    const double stands = placed.GetFreq();
    // No value means Cancel, which stays silent. Text that is no number, the empty answer
    // included, brings up the error box.
    struct Case {
        std::optional<std::string> answer;
        bool box;
    } cases[] = {{std::nullopt, false}, {"abc", true}, {"", true}};
    for (const Case& c : cases) {
        const std::string name = c.answer ? "\"" + *c.answer + "\"" : "Cancel";
        // Dialogs recorded for the row before would otherwise count in this one.
        dialogs.clear();
        ScriptInputBox({c.answer});
        Press('H');
        // Marker 12 alone stays on: a refused answer must neither place markers nor reset the one
        // already there.
        for (unsigned i = 0; i < 30; ++i)
            EXPECT_EQ(M(i).GetActivated(), i == 12) << name << " " << i;
        EXPECT_EQ(placed.GetFreq(), stands) << name;
        // The excursion is still the untouched 5, so nothing of the answer was stored.
        EXPECT_EQ(M(0).GetParams().dExcursion, 5.0) << name;
        const auto shown = dialogs.shown();
        ASSERT_EQ(shown.size(), c.box ? 1u : 0u) << name;
        if (c.box) {
            EXPECT_EQ(shown[0].text, "Некорректное значение") << name;
            EXPECT_EQ(shown[0].caption, "Ошибка") << name;
            EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Error) << name;
        }
    }
}

} // namespace
