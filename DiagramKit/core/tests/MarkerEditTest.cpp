// A marker asking its view for things: the pop-up menu at the cursor on a right press, the
// in-place edit of its stimulus with the edit's events, and a frame flip that takes the mouse
// cursor along. A recording view and a fake edit stand in for the widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramFixture.h"
#include "DiagramKit/ChartHotSpots.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "OrbelanCommon/Units.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::MenuRecorder;

// What the edit returns for text that is not a number. A NaN is unequal even to itself, so it
// can't be found by comparing with ==.
constexpr double kUnreadable = std::numeric_limits<double>::quiet_NaN();
constexpr int kVkEnterKey = 13;
constexpr int kVkEscapeKey = 27;

// The edit as the model sees it: what it was opened with, the value "typed", the colour.
class FakeEdit : public IChartEdit {
public:
    // Each opening starts with black text, so a red colour seen afterwards was set by the marker
    // since then.
    void Open(const SSetup& s, SEvents e) override
    {
        setup = s;
        events = std::move(e);
        open = true;
        ++opened;
        colour = clBlack;
    }
    // Events, value and colour are kept. Enter and Escape close the edit from inside its own
    // KeyDown event, so clearing the events here would destroy a handler while it runs, and the
    // tests read the colour after the closing.
    void Close() override
    {
        open = false;
        ++closed;
    }
    bool IsOpen() const override { return open; }
    // Written into the recorded setup, so a test can see the edit moved after it was opened.
    void SetLeft(int left) override { setup.Left = left; }
    double Value() const override { return value; }
    double Increment() const override { return increment; }
    void SetTextColor(TColor c) override { colour = c; }

    SSetup setup;
    SEvents events;
    bool open = false;
    int opened = 0;
    int closed = 0;
    // Unreadable until a test "types" something, so a value can't be applied by accident.
    double value = kUnreadable;
    double increment = 1000.0;
    TColor colour = clNone;
};

// The view: menus recorded item by item, the edit above, the cursor moves and focus calls.
class RecordingView : public IDiagramView {
public:
    void Repaint() override {}
    void Realign() override {}
    void SetFocus() override { ++focused; }
    void SetCursor(int) override {}
    // Fills the menu at once, in a new list of its own, so a menu without items would still count
    // as one opened. The recorder holds a pointer into menus and must be done before another list
    // is added, since growing the vector may move them.
    void PopupMenu(const std::function<void(IMenuBuilder&)>& fill) override
    {
        menus.emplace_back();
        MenuRecorder items(&menus.back());
        fill(items);
    }
    IChartEdit* ChartEdit() override { return &edit; }
    // The pair is a shift from where the cursor is, not a position.
    void MoveCursor(int dx, int dy) override { moves.push_back({dx, dy}); }

    std::vector<std::vector<std::string>> menus;
    std::vector<TPoint> moves;
    FakeEdit edit;
    int focused = 0;
};

class MarkerEditTest : public DiagramKitTest::MarkerFixture {
protected:
    // Leaves marker 0 active on a flat trace at 8 MHz, the value the tests start from and compare
    // with. The view is attached before any test asks for a menu or an edit.
    void SetUp() override
    {
        MarkerFixture::SetUp();
        diagram->AddMeasurement(&channel);
        diagram->SetView(&view);
        // 201 points from 1 to 21 MHz.
        channel.SetStimulusRange(1e6, 21e6, true);
        channel.SetPointsCount(201);
        EXPECT_TRUE(diagram->AddDataTrace());
        std::vector<double> x(201), y(201, -10.0);
        // Point i lies at 1 MHz + i * 0.1 MHz: the last, 200, falls on 21 MHz, the end of the
        // range set above, and 8 MHz is point 70.
        for (int i = 0; i < 201; ++i)
            x[static_cast<std::size_t>(i)] = 1e6 + i * 1e5;
        channel.AddData(0, 201, x.data(), y.data(), nullptr, true);
        EXPECT_EQ(M().LinkToTrace(0), 0);
        M().SetActive(true);
        M().SetOnFreq(8e6, false, true);
        // A marker's request for an edit goes through the manager; this handler sends it back to
        // the same marker with the fake edit.
        Manager().SetEditHandler([this](CMarker* m) { m->ActivateEdit(view.ChartEdit()); });
    }
    // The view belongs to this class and is destroyed before the base fixture's members, so the
    // diagram has to let go of it first. A test may have destroyed the diagram already, hence the
    // check.
    void TearDown() override
    {
        if (diagram)
            diagram->SetView(nullptr);
        MarkerFixture::TearDown();
    }
    CMarker& M() { return MarkerFixture::M(0); }

    RecordingView view;
};

} // namespace

// ---------------------------------------------------------------- the pop-up menu

TEST_F(MarkerEditTest, RightPressPopsTheMenuOfTheLinePressedUpThroughTheView)
{
    CMarker& m = M();
    for (int line : {-1, 2}) {
        view.menus.clear();
        m.OnMouseDown(SHotSpotMouse::Right, 0, 3, 3, line);
        ASSERT_EQ(view.menus.size(), 1u) << line;
        std::vector<std::string> expected;
        // The expected items come from PrepareMenu itself, so this checks that the line reaches it
        // and that the view gets the result, not the wording of the items.
        MenuRecorder direct(&expected);
        m.PrepareMenu(direct, line);
        EXPECT_EQ(view.menus[0], expected) << line;
        bool copy = false;
        for (const std::string& item : view.menus[0])
            copy = copy || item.rfind("Копировать значение", 0) == 0;
        EXPECT_EQ(copy, line == 2) << "the copy item names the label pressed";
    }
    // A left press opens nothing; without a view a right press does nothing.
    view.menus.clear();
    m.OnMouseDown(SHotSpotMouse::Left, 0, 3, 3, -1);
    EXPECT_TRUE(view.menus.empty());
    diagram->SetView(nullptr);
    m.OnMouseDown(SHotSpotMouse::Right, 0, 3, 3, -1);
    EXPECT_TRUE(view.menus.empty());
}

TEST_F(MarkerEditTest, RightPressOnTheHotSpotOfALabelNamesItsLine)
{
    CMarker& m = M();
    // Registers the hot spots; the press below finds the label by its pixel, and so the line
    // number comes from the hot spot instead of an argument.
    Manager().ProvideHotSpots();
    const SLayerRecord& label = m.GetFrame().Lines().Label(2).Record();
    ASSERT_TRUE(label.Visible);
    SHotSpotMouse mouse;
    mouse.Button = SHotSpotMouse::Right;
    mouse.Buttons = SHotSpotMouse::Right;
    ASSERT_TRUE(diagram->HotSpots().Press(label.Left + 2, label.Top + 2, mouse));
    ASSERT_EQ(view.menus.size(), 1u);
    std::vector<std::string> expected;
    MenuRecorder direct(&expected);
    m.PrepareMenu(direct, 2);
    EXPECT_EQ(view.menus[0], expected);
}

// ---------------------------------------------------------------- the in-place edit

TEST_F(MarkerEditTest, LabelDoubleClickOpensTheEditOverTheFrameWithTheTracesUnits)
{
    channel.SetStimulusQuantity("MHz");
    CMarker& m = M();
    SMarkParams p = m.GetParams();
    p.dStep = 250.0;
    m.SetParams(&p);
    // Setting up may already have moved the focus, so only a rise from here counts.
    const int focused = view.focused;
    m.OnLabelClick();
    ASSERT_TRUE(view.edit.open);
    Frame& frame = m.GetFrame();
    const IChartEdit::SSetup& s = view.edit.setup;
    // The edit lies over the frame, two pixels in from its left side and ten pixels wider.
    EXPECT_EQ(s.Left, frame.GetLeft() + 2);
    EXPECT_EQ(s.Top, frame.GetTop());
    EXPECT_EQ(s.Width, frame.GetWidth() + 10);
    TraceInterface* t = m.SrcTrace(false);
    EXPECT_EQ(s.Units, PLCore::GetUnitsString(t->GetQuantity(dvtStimulus)));
    EXPECT_EQ(s.Accuracy, -PLCore::GetUnitsFractionSize(t->GetQuantity(dvtStimulus)));
    EXPECT_TRUE(s.AllowStepChange);
    EXPECT_EQ(s.MinValue, t->GetStimulusStart());
    EXPECT_EQ(s.MaxValue, t->GetStimulusStop());
    // The step stored in the marker's parameters is the one the edit opens with.
    EXPECT_EQ(s.Increment, 250.0);
    // The power of ten of the prefix: 6 for mega.
    EXPECT_EQ(s.FixedSubMultiplier, 6) << "a stimulus in MHz";
    EXPECT_EQ(s.Value, m.GetFreq());
    EXPECT_GT(view.focused, focused) << "the diagram takes the focus";
    EXPECT_TRUE(m.IsEditOpen());

    // While the edit is open a drag moves nothing.
    const int x = m.GetLine().GetLeft();
    m.OnMouseDown(SHotSpotMouse::Left, 0, 5, 5);
    // Without the edit this would drag the line by 40 pixels, from 5 to 45.
    m.OnMouseMove(SHotSpotMouse::Left, 0, 45, 5, true);
    EXPECT_EQ(m.GetLine().GetLeft(), x);
}

TEST_F(MarkerEditTest, StatisticsOfASearchingMarkerKeepTheEditClosed)
{
    CMarker& m = M();
    SMarkParams p = m.GetParams();
    p.bShowStatInfo = true;
    p.Mode = mMaxPower;
    m.SetParams(&p);
    m.OnLabelClick();
    EXPECT_EQ(view.edit.opened, 0);
    p = m.GetParams();
    // The statistics flag stays on, so the mode alone makes the difference: a marker that does not
    // search may be edited.
    p.Mode = mFrequency;
    m.SetParams(&p);
    m.OnLabelClick();
    EXPECT_EQ(view.edit.opened, 1);
}

TEST_F(MarkerEditTest, EventsOfTheEditTakeTheValueOrLeaveTheMarkerAsItWas)
{
    // The ways an edit can end or report a value. Enter, Validate and Exit take a readable value;
    // Escape and KeyForm leave the stimulus at 8 MHz even though 9 MHz was typed.
    enum class Event { Enter, Escape, Validate, KeyForm, Exit };
    const struct Case {
        const char* name;
        double typed;
        Event event;
        bool openAfter;
        double stimulus; // the marker's afterwards
        TColor colour;   // the edit's text afterwards
    } cases[] = {
        {"Enter applies and closes", 9e6, Event::Enter, false, 9e6, clBlack},
        {"Escape leaves", 9e6, Event::Escape, false, 8e6, clBlack},
        {"Enter on an unreadable value stays red", kUnreadable, Event::Enter, true, 8e6, clRed},
        {"a step applies and stays", 9.5e6, Event::Validate, true, 9.5e6, clBlack},
        {"an unreadable step turns red", kUnreadable, Event::Validate, true, 8e6, clRed},
        {"the keypad's validation closes", 9e6, Event::KeyForm, false, 8e6, clBlack},
        {"the loss of focus applies and closes", 9e6, Event::Exit, false, 9e6, clBlack},
        {"the loss of focus on an unreadable value", kUnreadable, Event::Exit, false, 8e6, clRed},
    };
    for (const Case& c : cases) {
        CMarker& m = M();
        // Earlier cases may have moved the marker, so each starts again from 8 MHz.
        m.SetOnFreq(8e6, false, true);
        m.OnLabelClick();
        ASSERT_TRUE(view.edit.open) << c.name;
        view.edit.value = c.typed;
        // Differs from the step the edit was opened with, so finding it in dStep later shows that
        // it was taken from the edit.
        view.edit.increment = 5e4;
        const IChartEdit::SEvents& e = view.edit.events;
        switch (c.event) {
        case Event::Enter:
            e.KeyDown(kVkEnterKey);
            break;
        case Event::Escape:
            e.KeyDown(kVkEscapeKey);
            break;
        case Event::Validate:
            // A false position, to show that a step places the edit at the frame again: the frame
            // goes along with the marker, and the edit has to follow.
            view.edit.setup.Left = -100;
            e.Validate();
            EXPECT_EQ(view.edit.setup.Left, m.GetFrame().GetLeft() + 2) << c.name;
            break;
        case Event::KeyForm:
            e.KeyFormValidate();
            break;
        case Event::Exit:
            e.Exit();
            break;
        }
        EXPECT_EQ(view.edit.open, c.openAfter) << c.name;
        EXPECT_EQ(m.IsEditOpen(), c.openAfter) << c.name;
        EXPECT_NEAR(m.GetFreq(), c.stimulus, 1e-6) << c.name;
        EXPECT_EQ(view.edit.colour, c.colour) << c.name;
        // The step is checked in the cases that took the value, which are those whose stimulus
        // left 8 MHz.
        if (c.stimulus != 8e6)
            EXPECT_EQ(m.GetParams().dStep, 5e4) << c.name << ": the step kept";
        if (c.openAfter) {
            // The next key turns the text black again; Escape then closes.
            e.KeyDown(0);
            EXPECT_EQ(view.edit.colour, clBlack) << c.name;
            e.KeyDown(kVkEscapeKey);
            EXPECT_FALSE(view.edit.open) << c.name;
        }
        // Closed, the marker drags again.
        const int x = m.GetLine().GetLeft();
        m.OnMouseDown(SHotSpotMouse::Left, 0, 9, 5);
        // From 9 to 19 is ten pixels, and the line must move by the same ten. A marker that still
        // believed its edit open would stay put.
        m.OnMouseMove(SHotSpotMouse::Left, 0, 19, 5, true);
        EXPECT_EQ(m.GetLine().GetLeft(), x + 10) << c.name;
    }
}

TEST_F(MarkerEditTest, ATypedValueFreesASearchingOrFixedMarker)
{
    CMarker& m = M();
    // The first pass starts from a maximum search, the second from a fixed marker in the free
    // mode.
    for (bool fixed : {false, true}) {
        SMarkParams p = m.GetParams();
        p.Mode = fixed ? mFrequency : mMaxPower;
        m.SetParams(&p);
        // Set after the mode, so that the marker is fixed, or not, at the moment the edit opens.
        m.SetFixed(fixed);
        m.OnLabelClick();
        view.edit.value = 12e6;
        view.edit.events.KeyDown(kVkEnterKey);
        EXPECT_EQ(m.GetParams().Mode, mFrequency) << fixed;
        EXPECT_FALSE(m.IsFixed()) << fixed;
        EXPECT_NEAR(m.GetFreq(), 12e6, 1e-6) << fixed;
    }
}

TEST_F(MarkerEditTest, SwitchingTheMarkerOffOrLosingItClosesTheEdit)
{
    CMarker& m = M();
    m.OnLabelClick();
    ASSERT_TRUE(view.edit.open);
    m.SetActive(false);
    EXPECT_FALSE(view.edit.open);
    EXPECT_FALSE(m.IsEditOpen());
    m.SetActive(true);
    m.SetOnFreq(8e6, false, true);
    m.OnLabelClick();
    ASSERT_TRUE(view.edit.open);
    // Destroys the marker too, so m must not be used from here on; the edit belongs to the view,
    // which is still there.
    diagram.reset();
    EXPECT_FALSE(view.edit.open) << "a marker destroyed lets go of the edit";
}

// ---------------------------------------------------------------- the frame's flip

TEST_F(MarkerEditTest, AFlipWithTheCursorMovesItByTheFramesShift)
{
    CMarkerLayer& layer = Manager().Layer();
    // The layer moves the cursor through this function, so the recorded moves show what the frame
    // asked of it.
    layer.SetCursorMover([this](int dx, int dy) { view.MoveCursor(dx, dy); });
    Frame& frame = M().GetFrame();
    const int width = frame.GetWidth();
    const int left = frame.GetLeft();
    EXPECT_EQ(frame.Flip(false), 0);
    EXPECT_TRUE(view.moves.empty()) << "no cursor move without asking";
    // The frame jumps by its width less one, so both positions share one pixel column. A frame 80
    // wide at 200 covers 200 to 279 and then, from 121, 121 to 200; the next flip brings it back
    // to 200.
    EXPECT_EQ(frame.GetLeft(), left - (width - 1));
    // The result is the shift in pixels, positive to the right, and equals the cursor's move.
    // Without a cursor move the result is 0 although the frame has jumped.
    EXPECT_EQ(frame.Flip(true), width - 1);
    ASSERT_EQ(view.moves.size(), 1u);
    EXPECT_EQ(view.moves[0].x, width - 1);
    EXPECT_EQ(view.moves[0].y, 0);
    EXPECT_EQ(frame.GetLeft(), left);
    EXPECT_EQ(frame.Flip(true), -(width - 1));
    ASSERT_EQ(view.moves.size(), 2u);
    EXPECT_EQ(view.moves[1].x, -(width - 1));
    // With an empty function the flip still runs, but no move is recorded.
    layer.SetCursorMover({});
    frame.Flip(true);
    EXPECT_EQ(view.moves.size(), 2u);
}

// ---------------------------------------------------------------- "Управление"

TEST_F(MarkerEditTest, ControlSubmenuItemByItemForEachCondition)
{
    // The units of the two axes and the coordinate system choose the items: the centre needs a
    // frequency axis, the reference level is missing for dBc/Hz and on the Smith chart, and
    // complex data adds the synchronisation point after a separator.
    const struct Case {
        const char* name;
        const char* stimulus;
        const char* response;
        ECoorSystemType system;
        std::vector<std::string> control; // the submenu's lines; empty: no submenu
    } cases[] = {
        {"a frequency sweep in dB", "Hz", "dB", cstLinear,
         {">Управление", "  Установить центр диапазона сканирования 0",
          "  Установить опорный уровень 0"}},
        {"a time axis: no centre", "s", "dB", cstLinear,
         {">Управление", "  Установить опорный уровень 0"}},
        {"dBc/Hz: neither, the submenu dropped", "Hz", "dBc/Hz", cstLinear, {}},
        {"complex on a frequency axis: the synchronisation point", "Hz", "Cmplx", cstLinear,
         {">Управление", "  Установить центр диапазона сканирования 0",
          "  Установить опорный уровень 0", "  -", "  Точка синхронизации 0"}},
        {"the Smith chart: no reference level", "Hz", "Cmplx", cstSmith,
         {">Управление", "  Установить центр диапазона сканирования 0", "  -",
          "  Точка синхронизации 0"}},
    };
    for (const Case& c : cases) {
        channel.SetStimulusQuantity(c.stimulus);
        channel.SetResponseQuantity(c.response);
        CTrace* trace = diagram->GetTrace(0);
        ASSERT_TRUE(trace->SetCoorSystemType(c.system)) << c.name;
        // Made sure of first, so that an empty submenu can be put down to the units and not to
        // device control being off.
        ASSERT_TRUE(M().IsDeviceControlAllowed()) << c.name;
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        M().PrepareMenu(menu, -1);
        std::vector<std::string> control;
        bool in = false;
        // Cuts the submenu out of the whole menu: it starts at its heading, goes on while the
        // lines are indented by two spaces, and ends at the next line of the top level.
        for (const std::string& line : lines) {
            if (line.rfind(">Управление", 0) == 0)
                in = true;
            else if (line.rfind("  ", 0) != 0)
                in = false;
            if (in)
                control.push_back(line);
        }
        EXPECT_EQ(control, c.control) << c.name;
        // The trace is shared by the cases, so the Smith chart must not stay on when the next one
        // changes the units.
        ASSERT_TRUE(trace->SetCoorSystemType(cstLinear)) << c.name;
    }
}
