// The diagram control model: diagrams and their modes, the current index, strings, themes,
// channels, the activity and use bits and the road of parameters and actions to the host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MeasurementSubscriber.h"
#include "DiagramKit/ObjectArranger.h"
#include "DiagramKit/VirtualMeasurement.h"
#include "Platform/Dialogs.h"
#include "Platform/Paths.h"
#include "TestSupport/AssertCapture.h"

namespace {

using namespace DiagramKit;

// The area of the fixture's control. Tests that resize it use other numbers, so a rectangle that
// was not recalculated stands out.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// One call of the OnParameter handler, kept in call order. The name is copied into a string
// because the handler only gets a pointer. The channel is not owned and is null when the sender
// passed none.
struct Sent {
    MeasurementInterface* measurement;
    std::string parameter;
    double value1, value2;
};

// A channel follower whose answers the test sets.
class Follower : public CMeasurementSubscriber {
public:
    // The argument is ignored, so a follower gives the same answer for whichever channel it is
    // asked about. Tests that need different answers use one follower for each channel.
    bool IsMeasurementActive(CMeasurement*) override { return active; }
    bool IsMeasurementUsed(CMeasurement*) override { return used; }
    bool active = false;
    bool used = false;
};

// A marker that counts its sync-point resets; nothing else is asked of it.
class CountingMarker : public IMarker {
public:
    Platform::IDispatch* GetAutomationInterface() override { return nullptr; }
    std::string GetCaption() override { return {}; }
    double GetFreq() override { return 0; }
    std::string GetFreqString() override { return {}; }
    double GetHorizontalPosition() override { return 0; }
    SMarkParams GetParams() override { return {}; }
    std::string GetTraceValueString(int) override { return {}; }
    bool GetSeriesValue(double&, const char*, int) override { return false; }
    std::string GetStimulus() override { return {}; }
    bool IsFixed() override { return false; }
    bool IsSelected() override { return false; }
    bool IsShowing() override { return false; }
    int LinkToTrace(const char*) override { return -1; }
    void ResetSyncPoint() override { ++resets; }
    void SetOnFreq(double, bool, bool) override {}
    void SetActive(bool) override {}
    void SetFlagPos(int) override {}
    void SetFixed(bool) override {}
    void SetMode(EMarkMode) override {}
    bool SetOnExtremum(EMarkMode, unsigned, double) override { return false; }
    void SetParams(const SMarkParams*) override {}
    void SetSeekRange(bool, double, double) override {}
    TraceInterface* SrcTrace(bool) override { return nullptr; }
    // Each diagram has its own manager and marker, so this counts the resets of one diagram,
    // starting at zero.
    int resets = 0;
};

// The stand-in manager with one marker in its first place.
class CountingMarkerManager : public CRecordingMarkersManager {
public:
    using CRecordingMarkersManager::CRecordingMarkersManager;
    // Index 0 is the only one with a marker, so resetting all markers of a diagram once raises its
    // count by exactly one. The manager owns the marker, and the pointer is good only while the
    // manager lives.
    IMarker* GetMarker(unsigned index) override { return index == 0 ? &marker : nullptr; }
    CountingMarker marker;
};

// Gives each test a control with one diagram, whose marker managers count resets. Calls to the
// host are recorded only after a test asks for it with Record().
class DiagramControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the control is built: the constructor already creates the first
        // diagram, and Resets() casts its manager to the counting type.
        SetMarkersManagerFactory([](DiagramInterface* diagram) {
            return std::make_unique<CountingMarkerManager>(diagram);
        });
        control = std::make_unique<CDiagramControl>(kWidth, kHeight);
    }
    void TearDown() override
    {
        // Finalizes the diagrams and empties their channel lists before the control itself goes.
        // Some tests have made this call already, so it also has to work when no channels are
        // left.
        control->DestroyMeasurements();
        control.reset();
        // Takes the counting factory out, so diagrams made by later tests do not get it.
        SetMarkersManagerFactory({});
    }
    // Not part of SetUp, because some behaviour depends on whether a handler is set at all. The
    // handler writes into the fixture, which is still alive when TearDown destroys the control.
    void Record()
    {
        control->OnParameter = [this](MeasurementInterface* m, const char* p, double v1,
                                      double v2) { sent.push_back({m, p, v1, v2}); };
    }
    int Resets(unsigned diagram)
    {
        // The unchecked cast holds because the factory from SetUp makes the manager of each
        // diagram in this fixture.
        const auto* manager =
            static_cast<CountingMarkerManager*>(control->Diagram(diagram)->Markers());
        return manager->marker.resets;
    }
    // The position of the arranger whose rectangle is that part of the area.
    static int PositionOf(TRect wanted)
    {
        // The wanted rectangle has to be given for an area of 100 by 100: {0, 0, 100, 50} is the
        // top half. Places the arranger refuses are passed over, and -1 means that no place
        // matches.
        CObjectArranger arranger;
        for (int p = 0; p <= 8; ++p) {
            TRect rect;
            if (arranger.GetPosition(rect, p, 100, 100) && rect == wanted)
                return p;
        }
        return -1;
    }

    std::unique_ptr<CDiagramControl> control;
    std::vector<Sent> sent;
};

TEST_F(DiagramControlTest, StartsWithOneDiagramOverTheWholeArea)
{
    ASSERT_EQ(control->GetDiagramCount(), 1);
    EXPECT_EQ(control->Diagram(0)->GetName(), "Диаграмма1");
    EXPECT_EQ(control->GetDiagramMode(), 1);
    // Place 8 is the whole area, as the rectangle below confirms.
    EXPECT_EQ(control->GetDiagramPosition(0), 8);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_EQ(control->GetDiagramBounds(0), (TRect{0, 0, kWidth, kHeight}));
    EXPECT_EQ(control->GetDiagramString("DEVICEINFO"), "Нет подключения");
}

TEST_F(DiagramControlTest, AddingDiagramsGivesModesTwoFourEightAndAFifthIsRefused)
{
    // The mode is not a count of diagrams: two diagrams get mode 2, three get mode 4 and four get
    // mode 8. Other modes for the same number, such as 3 for two diagrams, have to be set
    // explicitly.
    const int modes[] = {2, 4, 8};
    for (int i = 0; i < 3; ++i) {
        CDiagram* added = control->NewDiagram();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(control->GetDiagramMode(), modes[i]);
        // An added diagram becomes the current one, which many other tests here build on.
        EXPECT_EQ(control->GetCurrentDiagramIndex(), i + 1);
        EXPECT_EQ(added->GetName(), "Диаграмма" + std::to_string(i + 2));
    }
    // Every diagram has its own place in mode 8.
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = i + 1; j < 4; ++j)
            EXPECT_NE(control->GetDiagramPosition(i), control->GetDiagramPosition(j));
    // Four is the limit. The refusal is a null result, and the count and mode stay as they were.
    EXPECT_EQ(control->NewDiagram(), nullptr);
    EXPECT_EQ(control->GetDiagramCount(), 4);
    EXPECT_EQ(control->GetDiagramMode(), 8);
}

TEST_F(DiagramControlTest, RemovingTheTopHalfOfModeFourGivesThreeOthersTwo)
{
    // Looked up by its rectangle, so the test does not depend on the number the arranger gives to
    // the top half.
    const int topHalf = PositionOf({0, 0, 100, 50});
    ASSERT_GE(topHalf, 0);
    int seenTop = 0;
    for (unsigned removed = 0; removed < 3; ++removed) {
        // A fresh control for each turn, because a removal uses up the layout of three. It is
        // destroyed at the end of the turn, while the factory is still set.
        CDiagramControl c(kWidth, kHeight);
        c.NewDiagram();
        c.NewDiagram();
        ASSERT_EQ(c.GetDiagramMode(), 4);
        // Read before the removal, since the indices behind the removed diagram move down
        // afterwards.
        const int position = c.GetDiagramPosition(removed);
        seenTop += position == topHalf;
        c.RemoveDiagram(removed);
        EXPECT_EQ(c.GetDiagramCount(), 2);
        // Mode 3 puts the two remaining diagrams side by side, mode 2 puts them one above the
        // other. Only the loss of the top half leads to mode 3.
        EXPECT_EQ(c.GetDiagramMode(), position == topHalf ? 3 : 2) << "removed " << removed;
        // Two diagrams are left, so index 2 names none and gives -1.
        EXPECT_EQ(c.GetDiagramPosition(2), -1);
    }
    // Makes sure the special case really occurred, and only once in the three removals. Otherwise
    // the check for mode 3 might never have run.
    EXPECT_EQ(seenTop, 1);
}

TEST_F(DiagramControlTest, CurrentIndexFollowsARemoval)
{
    control->NewDiagram();
    CDiagram* third = control->NewDiagram();
    ASSERT_EQ(control->GetCurrentDiagramIndex(), 2);
    // A diagram before the current one goes, so the index has to drop from 2 to 1 to keep naming
    // the same object.
    control->RemoveDiagram(0);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 1);
    EXPECT_EQ(control->Diagram(1), third);
    // Removing the current last one makes the one before it current.
    control->RemoveDiagram(1);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_EQ(control->GetDiagramMode(), 1);
    control->RemoveDiagram(5); // ignored
    EXPECT_EQ(control->GetDiagramCount(), 1);
}

TEST_F(DiagramControlTest, SelectingADiagramMakesItCurrent)
{
    CDiagram* second = control->NewDiagram();
    // The added diagram is already current, so the first one is activated to let the selection
    // below change something.
    control->SetActiveDiagram(0);
    ASSERT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_TRUE(control->Diagram(0)->GetActive());
    EXPECT_FALSE(second->GetActive());
    // The call is made on the diagram, which passes the selection on to its control; the index and
    // both active flags change together.
    second->OnSelected(second);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 1);
    EXPECT_FALSE(control->Diagram(0)->GetActive());
    EXPECT_TRUE(second->GetActive());
    // An index without a diagram is ignored, and the current one stays.
    control->SetActiveDiagram(7);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 1);
}

TEST_F(DiagramControlTest, ArrangementFollowsTheAreaSize)
{
    control->NewDiagram();
    const TRect a = control->GetDiagramBounds(0);
    const TRect b = control->GetDiagramBounds(1);
    EXPECT_EQ(a.Width(), kWidth);
    EXPECT_EQ(b.Width(), kWidth);
    // The sum is compared, not each half, so the test does not fix how an odd height would be
    // split.
    EXPECT_EQ(a.Height() + b.Height(), kHeight);
    EXPECT_NE(a.top, b.top);
    // No call to ArrangeDiagrams follows: a resize places the diagrams by itself.
    control->OnResize(400, 200);
    EXPECT_EQ(control->GetDiagramBounds(0).Width(), 400);
    EXPECT_EQ(control->GetDiagramBounds(0).Height() + control->GetDiagramBounds(1).Height(), 200);
}

TEST_F(DiagramControlTest, UniqueDiagramNameSkipsEveryPrefixOfAName)
{
    control->Diagram(0)->SetName("D1");
    control->NewDiagram()->SetName("D3");
    // D1 and D3 are taken, so the first free number is 2.
    EXPECT_EQ(control->UniqueDiagramName("D"), "D2");
    control->Diagram(1)->SetName("D12");
    control->Diagram(0)->SetName("X");
    // No diagram is called D1 now, but D1 is the beginning of D12 and counts as taken, so the
    // answer is D2 again.
    EXPECT_EQ(control->UniqueDiagramName("D"), "D2");
}

TEST_F(DiagramControlTest, StringKeysIgnoreCase)
{
    control->SetDiagramString("workingdir", "/tmp/w");
    EXPECT_EQ(control->GetDiagramString("WorkingDir"), "/tmp/w");
    EXPECT_EQ(control->GetDiagramString("WORKINGDIR"), "/tmp/w");
    control->SetDiagramString("ConfigDir", "MiXeD");
    EXPECT_EQ(control->GetDiagramString("configdir"), "MiXeD"); // values keep their case
    // A key that was never set gives an empty string, so callers cannot tell it from a key set to
    // one.
    EXPECT_EQ(control->GetDiagramString("never set"), "");
}

TEST_F(DiagramControlTest, ConstructorStringsAndTheWorkingFolderDefault)
{
    // The fixture passes no strings, and the working folder then falls back to the folder of the
    // program.
    EXPECT_EQ(control->GetDiagramString("WorkingDir"), Platform::ProgramDir());
    EXPECT_FALSE(Platform::ProgramDir().empty());
    // The strings are passed in the order filters, excluded pages, markers folder, working folder.
    // Swapping two of them still compiles, which is why each one is checked under its key.
    CDiagramControl c(kWidth, kHeight, "FltA;FltB", "Sheet", "/m", "/w");
    EXPECT_EQ(c.GetDiagramString("IncludedFilters"), "FltA;FltB");
    EXPECT_EQ(c.GetDiagramString("ExcludedPropPages"), "Sheet");
    EXPECT_EQ(c.GetDiagramString("MarkersDir"), "/m");
    EXPECT_EQ(c.GetDiagramString("WorkingDir"), "/w");
    // Starts empty, unlike DEVICEINFO, which has a text from the beginning.
    EXPECT_EQ(c.GetDiagramString("DETINFO"), "");
}

TEST_F(DiagramControlTest, ANewDiagramTakesTheBarAndHeaderOfTheCurrentOne)
{
    CDiagram* first = control->Diagram(0);
    // Both are shown by default, so switching them off is what makes the copying visible.
    ASSERT_TRUE(first->GetMeasurementBarVisibility());
    ASSERT_TRUE(first->TraceList().HeaderShown());
    first->SetMeasurementBarVisibility(false);
    first->TraceList().ShowHeader(false);
    CDiagram* second = control->NewDiagram();
    EXPECT_FALSE(second->GetMeasurementBarVisibility());
    EXPECT_FALSE(second->TraceList().HeaderShown());
    // Only the header is switched back on, so the second diagram now differs from the first. The
    // third would have no header if it copied the first diagram instead of the current one.
    second->TraceList().ShowHeader(true);
    CDiagram* third = control->NewDiagram(); // from the current one, the second
    EXPECT_FALSE(third->GetMeasurementBarVisibility());
    EXPECT_TRUE(third->TraceList().HeaderShown());
}

TEST_F(DiagramControlTest, ThemeIndexOutsideTheThemesIsReportedAndNotStored)
{
    control->NewDiagram();
    control->SetThemeIndex(2);
    ASSERT_EQ(control->GetThemeIndex(), 2u);
    const TColor background = GetColorTheme(2)->Background;
    EXPECT_EQ(control->Diagram(1)->GetChartModel()->BackColor, background);

    // Gathers failed assertions while it is in scope, so that the bad indices can be counted here
    // instead of ending the test.
    AssertCapture asserts;
    // Indices start at zero, so the count itself is the first one outside the range.
    control->SetThemeIndex(GetColorThemeCount());
    control->SetThemeIndex(9);
    EXPECT_EQ(asserts.Expressions().size(), 2u);
    EXPECT_EQ(control->GetThemeIndex(), 2u);
    EXPECT_EQ(control->GetTheme(), GetColorTheme(2));
    // The rejected indices must leave the colours alone too, not just the stored number.
    EXPECT_EQ(control->Diagram(0)->GetChartModel()->BackColor, background);
    // A diagram added afterwards gets the kept theme.
    EXPECT_EQ(control->NewDiagram()->GetChartModel()->BackColor, background);
}

TEST_F(DiagramControlTest, EveryDiagramFollowsEveryChannel)
{
    // One channel is made before the second diagram and one after it. This covers both ways a
    // diagram gets its channels: on its own creation and on that of a channel.
    CMeasurement* first = control->CreateMeasurement();
    control->NewDiagram();
    CMeasurement* second = control->CreateMeasurement();
    for (unsigned d = 0; d < 2; ++d) {
        ASSERT_EQ(control->Diagram(d)->GetMeasurementCount(), 2u);
        EXPECT_EQ(control->Diagram(d)->GetMeasurement(0u), first);
        EXPECT_EQ(control->Diagram(d)->GetMeasurement(1u), second);
    }
    second->SetName("S21");
    EXPECT_EQ(control->GetMeasurement("S21"), second);
    // Channel names compare with case, unlike the string keys of the control.
    EXPECT_EQ(control->GetMeasurement("s21"), nullptr);

    // The diagrams themselves stay, but finalized and without channels.
    control->DestroyMeasurements();
    EXPECT_EQ(control->GetMeasurementCount(), 0u);
    for (unsigned d = 0; d < 2; ++d) {
        EXPECT_TRUE(control->Diagram(d)->IsFinalized());
        EXPECT_EQ(control->Diagram(d)->GetMeasurementCount(), 0u);
    }
}

TEST_F(DiagramControlTest, ActivityAndUsingAreSentOncePerChange)
{
    // Set before the channels are made, so the empty list checked below also shows that creating
    // them sends nothing.
    Record();
    CMeasurement* a = control->CreateMeasurement();
    CMeasurement* b = control->CreateMeasurement();
    // Locals of the test body, so both followers are gone before TearDown destroys the channels
    // they follow.
    Follower fa, fb;
    fa.AddMeasurement(a);
    fb.AddMeasurement(b);

    control->SetActiveMeasurements();
    // Nobody is active yet and the bits start cleared, so there is no change to send.
    EXPECT_TRUE(sent.empty());
    fb.active = true;
    control->SetActiveMeasurements();
    // The second call finds the bit already set and sends nothing, which leaves one entry in the
    // list.
    control->SetActiveMeasurements();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].measurement, b);
    EXPECT_EQ(sent[0].parameter, "Activity");
    EXPECT_EQ(sent[0].value1, 1.0);
    EXPECT_EQ(sent[0].value2, 0.0);

    sent.clear();
    fb.active = false;
    fa.used = true;
    control->SetActiveMeasurements();
    control->SetUsedMeasurements();
    control->SetUsedMeasurements();
    // One entry for channel b losing its activity and one for channel a coming into use. The
    // repeated call for the used bits adds no third.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].parameter, "Activity");
    EXPECT_EQ(sent[0].value1, 0.0);
    EXPECT_EQ(sent[1].measurement, a);
    EXPECT_EQ(sent[1].parameter, "Using");
    EXPECT_EQ(sent[1].value1, 1.0);

    // A diagram's change of what it shows asks the control.
    sent.clear();
    fa.active = true;
    // The request starts at a diagram this time, and the control works out the bits from the
    // followers. Only the activity of channel a has changed, so only that is sent.
    control->Diagram(0)->SetActiveMeasurements();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].measurement, a);
}

TEST_F(DiagramControlTest, SyncPointResetsMarkersOnlyWithAHandler)
{
    control->NewDiagram();
    // Without a handler the control does not reset the markers either, so a sync point nobody
    // receives has no effect.
    control->SendDiagramParameter(nullptr, "SyncPoint", 11, 3);
    EXPECT_EQ(Resets(0) + Resets(1), 0);

    Record();
    // With a handler set, a parameter of another name goes to the host and leaves the markers
    // alone.
    control->SendDiagramParameter(nullptr, "Stimulus", 1, 2);
    EXPECT_EQ(Resets(0) + Resets(1), 0);
    control->SendDiagramParameter(nullptr, "SyncPoint", 11, 3);
    EXPECT_EQ(Resets(0), 1);
    EXPECT_EQ(Resets(1), 1);
    // The sync point is also passed on after the reset was triggered, so the list holds Stimulus
    // and then SyncPoint.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].parameter, "SyncPoint");
    EXPECT_EQ(sent[1].value1, 11.0);
    EXPECT_EQ(sent[1].value2, 3.0);
}

TEST_F(DiagramControlTest, ActionsReachTheHostWhenItListens)
{
    control->SendDiagramAction(nullptr, "bar", "focus"); // no handler: nothing
    std::vector<std::string> actions;
    control->OnAction = [&](MeasurementInterface*, const char* p, const char* a) {
        actions.push_back(std::string(p) + ":" + a);
    };
    control->SendDiagramAction(nullptr, "bar", "focus");
    EXPECT_EQ(actions, (std::vector<std::string>{"bar:focus"}));
}

TEST_F(DiagramControlTest, StretchingShowsOneDiagramOverTheAreaUntilPressedAgain)
{
    control->NewDiagram();
    const TRect whole{0, 0, kWidth, kHeight};
    const TRect first = control->GetDiagramBounds(0);
    const TRect second = control->GetDiagramBounds(1);
    // The stored places are remembered separately from the rectangles, because a stretch changes
    // the rectangles and not the places.
    const int positions[] = {control->GetDiagramPosition(0), control->GetDiagramPosition(1)};
    ASSERT_EQ(control->GetCurrentDiagramIndex(), 1);

    control->Diagram(1)->StretchWindow(); // its button
    EXPECT_TRUE(control->IsStretched());
    EXPECT_TRUE(control->Diagram(1)->IsStretched());
    EXPECT_FALSE(control->Diagram(0)->IsStretched());
    EXPECT_EQ(control->GetStretchedDiagram(), 1);
    EXPECT_EQ(control->GetDiagramBounds(1), whole);
    EXPECT_FALSE(control->IsDiagramVisible(0));
    EXPECT_TRUE(control->IsDiagramVisible(1));
    EXPECT_EQ(control->GetDiagramPosition(1), positions[1]); // the stored place stays

    // A resize keeps the stretch.
    control->OnResize(400, 300);
    // The stretched diagram follows the new size, while the stored place of the hidden one is
    // unchanged.
    EXPECT_EQ(control->GetDiagramBounds(1), (TRect{0, 0, 400, 300}));
    EXPECT_EQ(control->GetDiagramPosition(0), positions[0]);
    // Back to the first size, so that the rectangles taken at the start can be compared again
    // after the stretch.
    control->OnResize(kWidth, kHeight);

    // Pressed again: back to the arrangement.
    control->OnDiagramStretch(control->Diagram(1));
    EXPECT_FALSE(control->IsStretched());
    EXPECT_FALSE(control->Diagram(1)->IsStretched());
    // -1 stands for no stretched diagram, since 0 is a valid index.
    EXPECT_EQ(control->GetStretchedDiagram(), -1);
    EXPECT_TRUE(control->IsDiagramVisible(0));
    EXPECT_EQ(control->GetDiagramBounds(0), first);
    EXPECT_EQ(control->GetDiagramBounds(1), second);
}

TEST_F(DiagramControlTest, AStretchedDiagramBecomesCurrent)
{
    control->NewDiagram();
    ASSERT_EQ(control->GetCurrentDiagramIndex(), 1);
    // The diagram that is not current is stretched on purpose: the current index has to move along
    // with it, from 1 to 0.
    control->OnDiagramStretch(control->Diagram(0));
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_EQ(control->GetDiagramBounds(0), (TRect{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(control->IsDiagramVisible(0));
    EXPECT_FALSE(control->IsDiagramVisible(1));
    // Selecting it (a click on it) keeps the stretch.
    control->Diagram(0)->OnSelected(control->Diagram(0));
    EXPECT_TRUE(control->IsStretched());
}

TEST_F(DiagramControlTest, AStretchEndsWithActivationModeOrRestore)
{
    control->NewDiagram();
    const TRect second = control->GetDiagramBounds(1);
    control->OnDiagramStretch(control->Diagram(1));
    // Activating another diagram ends the stretch and arranges again. The other one was hidden and
    // would otherwise be current without being visible.
    control->SetActiveDiagram(0);
    EXPECT_FALSE(control->IsStretched());
    EXPECT_EQ(control->GetDiagramBounds(1), second); // arranged again
    EXPECT_TRUE(control->IsDiagramVisible(0));

    control->OnDiagramStretch(control->Diagram(1));
    // Changing the mode ends the stretch and shows both diagrams, but the rectangles stay until
    // ArrangeDiagrams is called. Code that sets a mode has to make that call itself.
    control->SetDiagramMode(3);
    EXPECT_FALSE(control->IsStretched());
    EXPECT_TRUE(control->IsDiagramVisible(0));
    EXPECT_EQ(control->GetDiagramBounds(1), (TRect{0, 0, kWidth, kHeight})); // not arranged
}

TEST_F(DiagramControlTest, StretchingTheOnlyDiagramOrOneOverTheWholeAreaDoesNothing)
{
    // A single diagram already fills the area, so there is nothing to stretch.
    control->OnDiagramStretch(control->Diagram(0));
    EXPECT_FALSE(control->IsStretched());

    control->NewDiagram();
    // With place 8 the first of two diagrams covers the whole area, so its stretch is refused as
    // well and the second stays visible.
    control->SetDiagramPosition(0, 8);
    control->OnDiagramStretch(control->Diagram(0));
    EXPECT_FALSE(control->IsStretched());
    EXPECT_TRUE(control->IsDiagramVisible(1));
    // A diagram that does not belong to the control is ignored.
    CDiagram stranger;
    control->OnDiagramStretch(&stranger);
    EXPECT_FALSE(control->IsStretched());
}

TEST_F(DiagramControlTest, ClosingADiagramWithTracesAsksFirst)
{
    Platform::ScriptedBackend dialogs;
    Platform::Dialogs::setBackend(&dialogs);
    control->NewDiagram();
    control->NewDiagram();

    // Without traces nothing is asked.
    EXPECT_TRUE(control->OnDiagramDestroy(control->Diagram(2)));
    EXPECT_TRUE(dialogs.shown().empty());
    ASSERT_EQ(control->GetDiagramCount(), 2);

    CDiagram* kept = control->Diagram(0);
    // A remembered trace is enough to make the diagram ask before it closes; no channel is needed.
    ASSERT_NE(kept->RememberTrace(nullptr, "M1"), nullptr);
    for (const Platform::MsgResult answer :
         {Platform::MsgResult::No, Platform::MsgResult::Cancel}) {
        // One answer is queued for each box. No and Cancel both keep the diagram, so only Yes may
        // close it.
        dialogs.pushAnswer(answer);
        EXPECT_FALSE(control->OnDiagramDestroy(kept));
        EXPECT_EQ(control->Diagram(0), kept);
    }
    const auto boxes = dialogs.shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Подтверждение закрытия диаграммы");
    EXPECT_EQ(boxes[0].text, "Трассы текущего окна будут утеряны.\nЗакрыть диаграмму ?");
    EXPECT_EQ(boxes[0].buttons, Platform::MsgButtons::YesNo);
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Question);

    // The diagram's own close action asks the same; the diagram goes while it fires.
    dialogs.pushAnswer(Platform::MsgResult::Yes);
    kept->Destroy();
    EXPECT_EQ(control->GetDiagramCount(), 1);
    // The diagram is destroyed by now, so the old pointer serves only for comparing addresses and
    // must not be followed.
    EXPECT_NE(control->Diagram(0), kept);

    CDiagram stranger;
    EXPECT_FALSE(control->OnDiagramDestroy(&stranger));
    // The three boxes are those answered No, Cancel and Yes. A foreign diagram is turned down
    // without a question.
    EXPECT_EQ(dialogs.shown().size(), 3u);
    Platform::Dialogs::setBackend(nullptr);
}

// Takes the values a channel hands on.
class Receiver : public CMeasurementSubscriber {
public:
    // Appends the count values at y and ignores x and z, so values holds what arrived over all
    // calls, in order.
    void CallbackData(CMeasurement*, int, int count, double*, double* y, double*) override
    {
        values.insert(values.end(), y, y + count);
    }
    std::vector<double> values;
};

TEST_F(DiagramControlTest, VirtualChannelsFollowTheirSChannelAndEveryDiagramFollowsThem)
{
    CMeasurement* s21 = control->CreateMeasurement();
    // The source gets its name before the virtual channel is made, since Z21 takes its data from
    // S21.
    s21->SetName("S21");
    CVirtualMeasurement* z21 = control->CreateVirtualMeasurement("Z21");
    ASSERT_NE(z21, nullptr);
    EXPECT_EQ(control->GetVirtualMeasurementCount(), 1u);
    // A later real channel comes before the virtual one in a new diagram.
    CMeasurement* s11 = control->CreateMeasurement();
    control->NewDiagram();
    // The first diagram lists the channels in the order they were created. A diagram added later
    // gets the real ones first and then the virtual one, so the same channel can have different
    // indices in two diagrams.
    const std::vector<CMeasurement*> first = {s21, z21, s11};
    const std::vector<CMeasurement*> added = {s21, s11, z21};
    for (unsigned d = 0; d < 2; ++d) {
        const auto& expected = d == 0 ? first : added;
        ASSERT_EQ(control->Diagram(d)->GetMeasurementCount(), 3u);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(control->Diagram(d)->GetMeasurement(i), expected[i]) << d << " " << i;
    }
    // No activity bits for virtual channels, and a name look-up finds only real ones.
    z21->SetName("Z21");
    EXPECT_EQ(control->GetMeasurement("Z21"), nullptr);
    EXPECT_EQ(control->GetMeasurement(std::string("S21")), s21);

    Receiver receiver;
    receiver.AddMeasurement(z21);
    double x = 1e9, y = 0.5, z = 0.0;
    // A single point goes into the real channel only; whatever the receiver gets has come through
    // the virtual one.
    s21->AddData(0, 1, &x, &y, &z, false);
    ASSERT_EQ(receiver.values.size(), 1u);
    // The 0.5 given to S21 arrives as 100 on Z21, so the value is converted and not merely handed
    // on. The tolerance allows for rounding in the calculation.
    EXPECT_NEAR(receiver.values[0], 100.0, 1e-9);
    // Stops following while the channel still exists, because the next call destroys it.
    receiver.RemoveMeasurement(z21);

    control->DestroyMeasurements();
    // The one call destroys the virtual channels along with the real ones, and the diagrams drop
    // both kinds.
    EXPECT_EQ(control->GetVirtualMeasurementCount(), 0u);
    EXPECT_EQ(control->Diagram(1)->GetMeasurementCount(), 0u);
}

} // namespace
