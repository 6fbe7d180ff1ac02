// The measurement bars of a diagram: pairs per channel, the layout of a lower bar with fixed
// text metrics, its hit test, the change between one and two rows, and the mouse on a bar
// (stimulus drags, the release that tells the host, double clicks).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MeasurementBar.h"
#include "DiagramKit/Seams.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// Every character `width` pixels wide, every text `height` high.
class FixedMetrics : public ITextMetrics {
public:
    // The two numbers are fixed for the life of the object, so each expected rectangle in the
    // tests can be worked out by hand from character counts.
    FixedMetrics(int width, int height) : m_width(width), m_height(height) {}
    // Counts characters rather than bytes: UTF-8 continuation bytes, whose top two bits are 10,
    // are skipped. A nine-letter Cyrillic word takes 18 bytes but measures 9 * 6 = 54 pixels in
    // the normal font. The second argument is ignored.
    int TextWidth(const std::string& text, int) const override
    {
        int chars = 0;
        for (unsigned char c : text)
            chars += (c & 0xC0) != 0x80;
        return chars * m_width;
    }
    // The text is ignored, so an empty string and one with line breaks get the same height. A
    // caller that wants the height of several lines has to multiply by itself.
    int TextHeight(const std::string&, int) const override { return m_height; }

private:
    int m_width, m_height;
};

// A chart of 600 x 340 whose plot is (40, 10, 441, 310), one pixel a hertz for the sweep 1 to
// 401 Hz; the lower bar is as wide as the chart and starts where it does.
class DiagramBarTest : public ::testing::Test {
protected:
    // Both seams are handed out by address in SetUp, so they are members that outlive the diagram,
    // and TearDown takes them out again before they are destroyed.
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    FakeControl control;
    CMeasurement channel;
    std::unique_ptr<CDiagram> diagram;
    // Declared after the diagram, so left to themselves the members would be destroyed with the
    // geometry first. TearDown resets the diagram explicitly to keep the geometry alive for as
    // long as the diagram points at it.
    std::unique_ptr<FixedPlotGeometry> geometry;
    // The normal font gives the row height (13 + 4 = 17) and the indicator widths; the bold one
    // below gives the size of the stimulus values.
    const FixedMetrics normal{6, 13};
    const FixedMetrics bold{7, 15};
    // The bar runs from 0 to 600 and the plot from 40 to 441. Start and stop values are placed
    // from the first pair, the centre value from the second.
    const SBarPlace place{0, 600, 40, 441};

    void SetUp() override
    {
        // The dispatcher and the dialog backend go in before the diagram is built, so that nothing
        // the diagram does from its constructor on meets the real ones.
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        // These are the limits the drags run into: a start cannot go below 1 and a stop cannot go
        // above 1000. The sweep itself, 1 to 401, lies on the lower limit from the beginning.
        channel.SetStimulusFullRange(1, 1000);
        channel.SetParameter("channel", "1");
        diagram = std::make_unique<CDiagram>(&control);
        // The plot is 441 - 40 = 401 pixels wide, which is what lets the drag tests read a mouse
        // offset directly as hertz.
        geometry = std::make_unique<FixedPlotGeometry>(*diagram->GetChartModel(),
                                                       TRect{40, 10, 441, 310});
        diagram->SetPlotGeometry(geometry.get());
        diagram->SetChartSize(600, 340);
        // Set before the channel is added, since the bars already report a row height of 17 and a
        // height of 25 before any layout has been run.
        diagram->SetBarTextMetrics(&normal);
        diagram->SetFirstMeasurement(&channel);
        diagram->AddMeasurement(&channel);
    }
    void TearDown() override
    {
        // The diagram goes first, while the geometry, the control, the dispatcher and the dialog
        // backend it was given still exist. Only then are the two global hooks cleared for the
        // next test.
        diagram.reset();
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    // Adds a flat trace of 401 points, one per hertz. Without a measurement of its own it counts
    // for the fixture's channel; a test that wants another one calls SetMeasurement on the result
    // and then SetActiveMeasurements again.
    TestTrace* AddTrace()
    {
        auto* trace = new TestTrace(nullptr);
        trace->SetDiagram(diagram.get());
        for (int i = 1; i <= 401; ++i)
            trace->AddSource(i, 0.0);
        // Bar visibility follows the active channels, which are worked out here. Without this call
        // the lower bar would not be shown for the new trace.
        diagram->SetActiveMeasurements();
        return trace;
    }
    // Uses at(), so a missing pair ends the test with an exception instead of reading past the end
    // of the vector.
    TExStatusBar& Lower(std::size_t pair = 0) { return *diagram->LowerBars().at(pair); }
    TExStatusBar& Upper(std::size_t pair = 0) { return *diagram->UpperBars().at(pair); }
    // Gives the bar the chart's width, keeps its present height and computes the rectangles anew.
    // Item, trace and indicator rectangles are results of Layout, so tests call this after each
    // change they want to see. The ASSERT leaves only this helper; the calling test goes on after
    // a failure.
    void LayOut()
    {
        Lower().SetSize(600, Lower().Height());
        ASSERT_TRUE(Lower().Layout(place, normal, bold));
    }
    // The centre of a stimulus item.
    std::pair<int, int> ItemCentre(int i)
    {
        // Items are 0 for the start, 1 for the centre and 2 for the stop value. The bar must have
        // been laid out, or the rectangle does not yet describe the shown text.
        const SStimulusItem& item = Lower().StimulusItems()[i];
        return {item.Left + item.Width / 2, item.Top + item.Height / 2};
    }
    // Counts the messages for one parameter and passes over others. Tests assert a count of one
    // before they read control.sent[0], which would be out of bounds on an empty list.
    int Sent(const std::string& parameter) const
    {
        int n = 0;
        for (const auto& s : control.sent)
            n += s.parameter == parameter;
        return n;
    }
};

TEST_F(DiagramBarTest, APairPerChannelShownWhileAnActiveChannelCarriesIt)
{
    // The pair exists as soon as the channel is in the diagram, before there is a trace; traces
    // decide only whether it is shown.
    ASSERT_EQ(diagram->LowerBars().size(), 1u);
    ASSERT_EQ(diagram->UpperBars().size(), 1u);
    EXPECT_EQ(Lower().Channel(), "1");
    EXPECT_EQ(Lower().Position(), citFirst);
    EXPECT_EQ(Upper().Position(), citSecond);
    EXPECT_EQ(Upper().Width(), kUpperBarWidth);
    // The row is one text line (13 + 4) plus 8 high.
    EXPECT_EQ(Lower().RowTextHeight(), 17);
    EXPECT_EQ(Lower().SingleRowHeight(), 25);
    EXPECT_EQ(Lower().Height(), 25);
    EXPECT_FALSE(Lower().Visible());

    // One visible trace is enough to make the channel active. The upper bar stays hidden because
    // it has no indicator yet, and the lower bar therefore stands alone.
    TestTrace* trace = AddTrace();
    EXPECT_TRUE(Lower().Visible());
    EXPECT_TRUE(Lower().Standalone());
    EXPECT_FALSE(Upper().Visible());

    // Column indicators show the column, and the row joins it.
    channel.SetIndicator(citSecond, 1, "Port\n1", "port", "port", 0);
    // The change of the indicator alone updates both bars; neither a layout nor
    // SetActiveMeasurements is needed in between.
    EXPECT_TRUE(Upper().Visible());
    EXPECT_FALSE(Lower().Standalone());

    // Hiding the only trace leaves the channel without an active one, so both bars disappear, the
    // upper one in spite of its indicator.
    trace->SetVisible(false);
    diagram->SetActiveMeasurements();
    EXPECT_FALSE(Lower().Visible());
    EXPECT_FALSE(Upper().Visible());

    // A second channel of another name gets its own pair; once it leaves the diagram, the
    // next change of a channel removes that pair.
    CMeasurement other;
    SetUpS21(other);
    other.SetParameter("channel", "2");
    diagram->AddMeasurement(&other);
    ASSERT_EQ(diagram->LowerBars().size(), 2u);
    EXPECT_EQ(Lower(1).Channel(), "2");
    // The removal has to come before the end of the test body, because the local channel is
    // destroyed there while the diagram lives on until TearDown.
    diagram->RemoveMeasurement(&other);
    // Any text would do: the call is here for the change notification, in which the stale pair is
    // dropped.
    channel.SetInfo("changed");
    ASSERT_EQ(diagram->LowerBars().size(), 1u);
    EXPECT_EQ(Lower().Channel(), "1");
}

TEST_F(DiagramBarTest, LayoutAndHitTestOfALowerBar)
{
    // Start, centre and stop become 100, 200 and 300 million, three values that can be told apart
    // by their leading digits whatever unit the text uses.
    channel.SetStimulusRange(100e6, 300e6, true);
    AddTrace();
    AddTrace();
    // The hidden trace has index 2, between visible ones, to show that a gap in the trace numbers
    // leaves no gap between the boxes.
    TestTrace* hidden = AddTrace();
    hidden->SetVisible(false);
    diagram->SetActiveMeasurements();
    // Indicator indices are -1, 5 and later 7, and the bar lists them in that order.
    channel.SetIndicator(citFirst, -1, "Avg 10", "Averaging", "avg", -1);
    channel.SetIndicator(citFirst, 5, "IFBW 1k", "IF bandwidth", "x", -1);
    // A second channel of the same name: its indicator of the same index loses to the first.
    CMeasurement twin;
    SetUpS21(twin);
    // The same channel name puts the twin on the existing bar, where its index 7 is added and its
    // index 5 loses.
    twin.SetParameter("channel", "1");
    twin.SetIndicator(citFirst, 5, "other", "", "twin", -1);
    twin.SetIndicator(citFirst, 7, "Pwr", "Power", "pwr", -1);
    diagram->AddMeasurement(&twin);
    // This trace gets index 3 and belongs to the twin, yet has its box on the shared bar because
    // the channel names are equal.
    AddTrace()->SetMeasurement(&twin);
    diagram->SetActiveMeasurements();
    LayOut();

    const TExStatusBar& bar = Lower();
    ASSERT_EQ(bar.Measurement(), &channel);
    // Four indicators were set across both channels; the twin's duplicate of index 5 is the one
    // missing.
    ASSERT_EQ(bar.Indicators().size(), 3u);
    EXPECT_EQ(bar.Indicators()[0].Key, "avg");
    EXPECT_EQ(bar.Indicators()[1].Key, "x");
    EXPECT_EQ(bar.Indicators()[2].Key, "pwr");
    EXPECT_FALSE(bar.TwoRows());

    // Values in the bold font (7 pixels a character, 15 high), centred in the 25-pixel row.
    const auto& items = bar.StimulusItems();
    for (const SStimulusItem& item : items) {
        EXPECT_FALSE(item.Text.empty());
        EXPECT_EQ(item.Top, 5);
        EXPECT_EQ(item.Height, 15);
        // Dividing the normal width by 6 gives the character count, and 7 is the bold width. A
        // ten-character value measures 60 in the normal font and must be 70 wide here.
        EXPECT_EQ(item.Width, normal.TextWidth(item.Text, 0) / 6 * 7);
    }
    // Only the digits are checked, which leaves the number format and the unit to other tests.
    EXPECT_NE(items[0].Text.find("100"), std::string::npos) << items[0].Text;
    EXPECT_NE(items[1].Text.find("200"), std::string::npos) << items[1].Text;
    EXPECT_NE(items[2].Text.find("300"), std::string::npos) << items[2].Text;
    EXPECT_EQ(items[0].Left, 4);
    // Centred on the plot, not on the bar: with a 70-pixel text the left edge is 40 + (401 - 70) /
    // 2 = 205, the half pixel being cut off.
    EXPECT_EQ(items[1].Left, 40 + (401 - items[1].Width) / 2);
    // Right-aligned with the same 4-pixel margin as the start value; a 70-pixel text would begin
    // at 526.
    EXPECT_EQ(items[2].Left, 600 - items[2].Width - 4);

    // Three visible traces of the channel: boxes 8 pixels after the start value, 15 apart;
    // the hidden one has none.
    const int box0 = items[0].Left + items[0].Width + 8;
    // TraceBoxes holds the drawn boxes, three here, while TraceRects is indexed by the trace's
    // number in the diagram and so has a slot for the hidden trace too.
    ASSERT_EQ(bar.TraceBoxes().size(), 3u);
    // Each box is 11 by 11, and (25 - 11) / 2 = 7 centres it in the row.
    EXPECT_EQ(bar.TraceRects()[0], (TRect{box0, 7, box0 + 11, 18}));
    EXPECT_EQ(bar.TraceRects()[1], (TRect{box0 + 15, 7, box0 + 26, 18}));
    EXPECT_EQ(bar.TraceRects()[2], TRect{});
    // Trace 3 takes the third place at 2 * 15 = 30 pixels, not the fourth, because the hidden
    // trace used up none.
    EXPECT_EQ(bar.TraceRects()[3], (TRect{box0 + 30, 7, box0 + 41, 18}));

    // Indicator boxes: text width + 10 wide, a row high; the left group between the boxes
    // and the centre value, the right group between the centre and the stop value.
    const int left = 6 * 6 + 14;
    // Each term is text plus 10 of padding plus a 4-pixel gap: 56 for the seven characters of
    // "IFBW 1k" and 32 for "Pwr", 88 together. The left group's single box comes to 50 in the same
    // way.
    const int right = (7 * 6 + 14) + (3 * 6 + 14);
    // Three boxes at a pitch of 15 end the occupied part at box0 + 45. The group is centred in the
    // room from there to the centre value, and the + 4 takes back the gap counted after its last
    // box, which nothing follows.
    const int avgX = (items[1].Left + box0 + 45 - left + 4) / 2;
    // The same centring between the right edge of the centre value and the left edge of the stop
    // value, for a group that is really 88 - 4 = 84 wide.
    const int xX = (items[1].Left + items[1].Width + items[2].Left - right + 4) / 2;
    const int pwrX = xX + 7 * 6 + 10 + 4;
    // The box is 36 + 10 = 46 wide and 17 high, the text row, which leaves 4 pixels above and
    // below in the 25-pixel row.
    EXPECT_EQ(bar.IndicatorRects()[0], (TRect{avgX, 4, avgX + 46, 21}));
    EXPECT_EQ(bar.IndicatorRects()[1], (TRect{xX, 4, xX + 52, 21}));
    EXPECT_EQ(bar.IndicatorRects()[2], (TRect{pwrX, 4, pwrX + 28, 21}));

    // An empty key stands for a miss, for which the index must be -1. A found indicator can also
    // have index -1, so the key is what tells the two apart.
    struct Case {
        int x, y;
        const char* key;
        int index;
    };
    // Points lie on the edges and one pixel beyond. Right and bottom edges count as inside: the
    // stop value is hit at Left + Width but not at Left + Width + 1, and "pwr", 28 wide, is missed
    // at 29. Trace boxes cover 0 to 11 and 15 to 26 from box0, so 13 falls between them.
    const Case cases[] = {
        {ItemCentre(0).first, ItemCentre(0).second, "freq,start", -1},
        {items[0].Left, items[0].Top, "freq,start", -1}, // edges belong to the item
        {items[0].Left - 1, 10, "", -1},
        {ItemCentre(1).first, ItemCentre(1).second, "freq,center", -1},
        {items[2].Left + items[2].Width, items[2].Top + items[2].Height, "freq,stop", -1},
        {items[2].Left + items[2].Width + 1, 10, "", -1},
        {box0, 7, "trace", 0},
        {box0 + 11, 18, "trace", 0},
        {box0 + 13, 12, "", -1}, // between two boxes
        {box0 + 20, 12, "trace", 1},
        {avgX + 1, 5, "avg", -1},
        {xX + 52, 21, "x", 5},
        {pwrX + 3, 10, "pwr", 7},
        {pwrX + 29, 10, "", -1},
        {300, 23, "", -1}, // under the boxes
    };
    for (const Case& c : cases) {
        const SChannelIndicator hit = bar.HitTest(c.x, c.y);
        EXPECT_EQ(hit.Key, c.key) << "at " << c.x << "," << c.y;
        EXPECT_EQ(hit.Index, c.index) << "at " << c.x << "," << c.y;
        // A trace hit carries the trace's index in the diagram, which is why it can be looked up
        // with GetTrace, and its name as the hint.
        if (std::string(c.key) == "trace") {
            EXPECT_EQ(hit.Hint, diagram->GetTrace(c.index)->GetName());
            EXPECT_EQ(hit.Text, "none");
        }
        if (std::string(c.key) == "freq,start") {
            EXPECT_EQ(hit.Text, items[0].Text);
        }
        // A miss must come back blank in every field checked, with no image either, so that
        // nothing of an earlier hit shows through.
        if (!*c.key) {
            EXPECT_TRUE(hit.Text.empty() && hit.Hint.empty() && hit.ImageIndex == -1);
        }
    }
    EXPECT_EQ(bar.HitTest(avgX + 1, 5).Hint, "Averaging");
}

TEST_F(DiagramBarTest, EqualStartAndStopAndNoiseResponseHideTheirValues)
{
    AddTrace();
    // One flag covers start and stop, since the two are shown or hidden together; the centre has
    // its own.
    struct Case {
        double start, stop;
        const char* response;
        bool start_shown, centre_shown;
    };
    // The four rows combine both conditions: equal limits remove start and stop, the noise
    // response removes the centre, and with both nothing is left.
    const Case cases[] = {
        {1, 401, "dB", true, true},
        {100, 100, "dB", false, true},
        {1, 401, "tms(P)/Hz", true, false},
        {100, 100, "tms(P)/Hz", false, false},
    };
    for (const Case& c : cases) {
        // Range and response are both set in each round, so no case depends on what the one before
        // it left behind.
        channel.SetStimulusRange(c.start, c.stop, true);
        channel.SetResponseQuantity(c.response);
        LayOut();
        const auto& items = Lower().StimulusItems();
        SCOPED_TRACE(std::to_string(c.start) + " " + c.response);
        EXPECT_EQ(!items[0].Text.empty(), c.start_shown);
        EXPECT_EQ(!items[2].Text.empty(), c.start_shown);
        EXPECT_EQ(!items[1].Text.empty(), c.centre_shown);
        // Zero width alone would not prevent a hit, because edges belong to an item and x == Left
        // would still match. The hit test has to pass over hidden values, which the next check
        // relies on.
        EXPECT_EQ(items[0].Width == 0, !c.start_shown);
        // A value not shown is not hit either.
        EXPECT_EQ(Lower().HitTest(items[0].Left, 10).Key == "freq,start", c.start_shown);
    }
}

TEST_F(DiagramBarTest, ReversedSweepSwapsStartAndStop)
{
    // The range is given falling, and the bar must keep the direction of the sweep: the larger
    // value belongs on the left, where the sweep begins, instead of the two being sorted.
    channel.SetStimulusRange(300e6, 100e6, true);
    AddTrace();
    LayOut();
    const auto& items = Lower().StimulusItems();
    EXPECT_NE(items[0].Text.find("300"), std::string::npos) << items[0].Text;
    EXPECT_NE(items[2].Text.find("100"), std::string::npos) << items[2].Text;
}

TEST_F(DiagramBarTest, TwoRowsWhenTheElementsDoNotFitAndOneResizeEventEachWay)
{
    AddTrace();
    int resized = 0;
    // Replaces whatever handler the bar had, so this test sees the events alone; the diagram's
    // reaction to them has its own test below.
    Lower().OnAutoResized = [&](TExStatusBar*) { ++resized; };
    LayOut();
    // The first layout leaves the height at 25, and a layout without a change of height must stay
    // silent.
    EXPECT_EQ(resized, 0);
    EXPECT_EQ(Lower().Height(), 25);

    // Sixty characters make a box of 60 * 6 + 10 = 370 pixels. The centre value sits around x =
    // 240, so neither side of it has that much room in a bar 600 wide.
    channel.SetIndicator(citFirst, 1, std::string(60, 'W').c_str(), "", "wide", -1);
    LayOut();
    EXPECT_TRUE(Lower().TwoRows());
    // Two rows share 8 pixels of spacing: 2 * 25 - 8 = 42.
    EXPECT_EQ(Lower().Height(), 2 * 25 - 8);
    EXPECT_EQ(resized, 1);
    // Laying out again with the height already at 42 must not raise a second event, or a host that
    // lays out in response would go round in a loop.
    LayOut();
    EXPECT_EQ(resized, 1);
    // Second row: the boxes under the start value, the indicators after them at the bottom.
    const int x0 = Lower().StimulusItems()[0].Left;
    // The second row begins 8 pixels higher than a full row would, so the box top is 25 + 7 - 8 =
    // 24 and its bottom 35.
    EXPECT_EQ(Lower().TraceRects()[0], (TRect{x0, 25 + 7 - 8, x0 + 11, 25 + 7 - 8 + 11}));
    // Counted from the bottom edge: 42 less the text row of 17 and the margin of 4 gives 21.
    EXPECT_EQ(Lower().IndicatorRects()[0].top, 42 - 17 - 4);

    // An empty text takes the indicator away. The bar falls back to one row and reports that
    // change of height once as well.
    channel.SetIndicator(citFirst, 1, "", "", "", -1);
    LayOut();
    EXPECT_FALSE(Lower().TwoRows());
    EXPECT_EQ(Lower().Height(), 25);
    EXPECT_EQ(resized, 2);
}

TEST_F(DiagramBarTest, AResizedBarAsksTheDiagramToRealign)
{
    AddTrace();
    // Cleared after the trace was added, so that a request seen at the end can only come from the
    // steps that follow. OnAutoResized is left untouched here.
    diagram->ClearRealignPending();
    channel.SetIndicator(citFirst, 1, std::string(60, 'W').c_str(), "", "wide", -1);
    LayOut();
    EXPECT_TRUE(diagram->RealignPending());
}

TEST_F(DiagramBarTest, UpperBarStacksItsIndicatorsWithImagesAndLines)
{
    AddTrace();
    // The blanks and the line break are deliberate: the text is split at the break and each line
    // is trimmed, so the box must hold "Port" and "1".
    channel.SetIndicator(citSecond, 2, " Port \n 1 ", "port", "port", 0);
    channel.SetIndicator(citSecond, 3, "Cal", "cal", "cal", -1);
    Upper().SetSize(kUpperBarWidth, 300);
    ASSERT_TRUE(Upper().Layout(place, normal, bold));
    const auto& boxes = Upper().IndicatorBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // 2 + two lines of 15 + the image's 34.
    EXPECT_EQ(boxes[0].Rect, (TRect{4, 4, 44, 4 + 2 + 30 + 34}));
    EXPECT_EQ(boxes[0].ImageX, 8);
    EXPECT_EQ(boxes[0].ImageY, 6);
    ASSERT_EQ(boxes[0].Lines.size(), 2u);
    EXPECT_EQ(boxes[0].Lines[0].Text, "Port");
    // The width of "Port" is 4 * 6 = 24 in the normal font, which centres it at 4 + 8 = 12 in the
    // 40-pixel box.
    EXPECT_EQ(boxes[0].Lines[0].X, 4 + (40 - 24) / 2);
    EXPECT_EQ(boxes[0].Lines[0].Y, 4 + 32 + 2);
    EXPECT_EQ(boxes[0].Lines[1].Y, 4 + 32 + 15 + 2);
    // The first box ends at 4 + 66 = 70, so the next one starts at 74 after the usual gap of 4.
    EXPECT_EQ(boxes[1].Rect.top, boxes[0].Rect.bottom + 4);
    EXPECT_EQ(Upper().HitTest(20, boxes[1].Rect.top + 1).Key, "cal");
}

// ---------------------------------------------------------------- the mouse on a bar

TEST_F(DiagramBarTest, DraggingTheStartClampsAtTheMinimumAndTheReleaseSendsOnce)
{
    AddTrace();
    LayOut();
    auto [x, y] = ItemCentre(0);
    // The press does two things: it selects the trace and starts the tracking that the following
    // moves depend on.
    diagram->OnBarMouseDown(&Lower(), x, y);
    EXPECT_TRUE(diagram->ZoomTracking());
    ASSERT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(0));
    // One pixel is one hertz: 20 to the right moves the start only.
    diagram->OnBarMouseMove(&Lower(), x + 20, y);
    EXPECT_EQ(diagram->ZoomState(), 5);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStart(), 21.0);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStop(), 401.0);
    // Far to the left: the start stops at the minimum.
    diagram->OnBarMouseMove(&Lower(), x - 200, y);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStart(), 1.0);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStop(), 401.0);
    // While the button is down the channel changes but the host hears nothing; the single message
    // is left to the release.
    EXPECT_TRUE(control.sent.empty());
    diagram->OnBarMouseUp(&Lower(), x - 200, y);
    EXPECT_FALSE(diagram->ZoomTracking());
    EXPECT_EQ(diagram->ZoomState(), 0);
    // One message for the whole drag, carrying the clamped limits and not the raw mouse position.
    ASSERT_EQ(Sent("Stimulus"), 1);
    EXPECT_EQ(control.sent[0].measurement, &channel);
    EXPECT_DOUBLE_EQ(control.sent[0].value1, 1.0);
    EXPECT_DOUBLE_EQ(control.sent[0].value2, 401.0);
    // The release also drops the grabbed value, so a later double click does not find it still
    // selected.
    EXPECT_TRUE(diagram->SelectedIndicator().Key.empty());
}

TEST_F(DiagramBarTest, DraggingTheCentreKeepsTheSpan)
{
    AddTrace();
    LayOut();
    auto [x, y] = ItemCentre(1);
    diagram->OnBarMouseDown(&Lower(), x, y);
    // Both limits move by the same 30 hertz, to 31 and 431, well inside the range of 1 to 1000.
    diagram->OnBarMouseMove(&Lower(), x + 30, y);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStart(), 31.0);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStop(), 431.0);
    // Against the minimum: the shift is cut so that the span stays 400.
    diagram->OnBarMouseMove(&Lower(), x - 300, y);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStart(), 1.0);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStop(), 401.0);
    diagram->OnBarMouseUp(&Lower(), x - 300, y);
    // Two moves still make a single message, and its two values lie 400 apart like the original
    // sweep.
    ASSERT_EQ(Sent("Stimulus"), 1);
    EXPECT_DOUBLE_EQ(control.sent[0].value2 - control.sent[0].value1, 400.0);
}

TEST_F(DiagramBarTest, DraggingTheStopClampsAtTheMaximum)
{
    AddTrace();
    LayOut();
    auto [x, y] = ItemCentre(2);
    diagram->OnBarMouseDown(&Lower(), x, y);
    // The move asks for a stop near 5401. It is held at 1000, and the start must not be pulled
    // along. The test ends with the button still down, so nothing about a message is checked.
    diagram->OnBarMouseMove(&Lower(), x + 5000, y);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStart(), 1.0);
    EXPECT_DOUBLE_EQ(channel.GetDisplayStimStop(), 1000.0);
}

TEST_F(DiagramBarTest, AFallingSweepIsSetAndReportedStopFirst)
{
    // Given as 401 down to 1, so the channel is reversed, while its display start and stop still
    // come out in rising order.
    channel.SetStimulusRange(401, 1, true);
    AddTrace();
    LayOut();
    auto [x, y] = ItemCentre(1);
    diagram->OnBarMouseDown(&Lower(), x, y);
    diagram->OnBarMouseMove(&Lower(), x - 10, y);
    EXPECT_TRUE(channel.HasReversedSweep());
    const double start = channel.GetDisplayStimStart();
    const double stop = channel.GetDisplayStimStop();
    EXPECT_DOUBLE_EQ(stop - start, 400.0);
    // The start already lies on the minimum, and a shift downwards would be cut to nothing. A
    // value other than 1 therefore shows that dragging left raised both limits, as it should on a
    // falling axis.
    EXPECT_NE(start, 1.0);
    diagram->OnBarMouseUp(&Lower(), x - 10, y);
    ASSERT_EQ(Sent("Stimulus"), 1);
    // The host receives the limits in sweep order, the larger one first, although the display
    // values are rising.
    EXPECT_DOUBLE_EQ(control.sent[0].value1, stop);
    EXPECT_DOUBLE_EQ(control.sent[0].value2, start);
}

TEST_F(DiagramBarTest, NoDragForPowerSweepsHiddenStimulusOrSweepsOnAList)
{
    AddTrace();
    // Each case changes one property of an otherwise usual channel, through a plain function
    // pointer that a lambda without captures converts to.
    struct Case {
        const char* name;
        void (*prepare)(CMeasurement&);
    };
    const Case cases[] = {
        {"dBm", [](CMeasurement& m) { m.SetStimulusQuantity("dBm"); }},
        {"hidden", [](CMeasurement& m) { m.HideStimulus(true); }},
        {"sweeponlist", [](CMeasurement& m) { m.SetParameter("sweeponlist", "1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel for each round keeps the setting of one case out of the next. It lives
        // only to the end of the round, which is why it is swapped out again below.
        CMeasurement fresh;
        SetUpS21(fresh);
        fresh.SetParameter("channel", "1");
        c.prepare(fresh);
        diagram->GetTrace(0)->SetMeasurement(&fresh);
        diagram->RemoveMeasurement(&channel);
        diagram->AddMeasurement(&fresh);
        diagram->SetActiveMeasurements();
        LayOut();
        auto [x, y] = ItemCentre(1);
        diagram->OnBarMouseDown(&Lower(), x, y);
        // The press still selects the trace; it is the tracking alone that must not start.
        EXPECT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(0));
        EXPECT_FALSE(diagram->ZoomTracking());
        diagram->OnBarMouseMove(&Lower(), x + 30, y);
        diagram->OnBarMouseUp(&Lower(), x + 30, y);
        // The list is not cleared between rounds, so one stray message would fail this case and
        // those after it.
        EXPECT_TRUE(control.sent.empty());
        // The trace and the diagram go back to the fixture's channel before the local one is
        // destroyed.
        diagram->GetTrace(0)->SetMeasurement(&channel);
        diagram->RemoveMeasurement(&fresh);
        diagram->AddMeasurement(&channel);
    }
}

TEST_F(DiagramBarTest, DoubleClicksSendTheActionOrStretch)
{
    AddTrace();
    channel.SetIndicator(citFirst, 5, "IFBW", "IF bandwidth", "x", -1);
    LayOut();
    int stretched = 0;
    diagram->OnStretch = [&](CDiagram*) { ++stretched; };

    const TRect x = Lower().IndicatorRects()[0];
    // OnBarDblClick takes no position: it acts on what the preceding press picked, so each double
    // click here is led by a press at the place meant.
    diagram->OnBarMouseDown(&Lower(), x.left + 2, x.top + 2);
    diagram->OnBarMouseUp(&Lower(), x.left + 2, x.top + 2);
    // The picked indicator survives the release, unlike a dragged stimulus value, and its key is
    // sent as the parameter.
    diagram->OnBarDblClick(&Lower());
    ASSERT_EQ(control.actions.size(), 1u);
    EXPECT_EQ(control.actions[0].measurement, &channel);
    EXPECT_EQ(control.actions[0].parameter, "x");
    EXPECT_EQ(control.actions[0].action, "focus");
    EXPECT_EQ(stretched, 0);

    // A trace box or empty room of a lower bar stretches; an upper bar does nothing.
    const TRect box = Lower().TraceRects()[0];
    diagram->OnBarMouseDown(&Lower(), box.left + 1, box.top + 1);
    diagram->OnBarDblClick(&Lower());
    // The point lies below the boxes in the 25-pixel row. This press must also replace the earlier
    // choice, or the double click would send "x" a second time.
    diagram->OnBarMouseDown(&Lower(), 300, 23);
    diagram->OnBarDblClick(&Lower());
    EXPECT_EQ(stretched, 2);
    diagram->OnBarMouseDown(&Upper(), 20, 200);
    diagram->OnBarDblClick(&Upper());
    EXPECT_EQ(stretched, 2);
    // Still the one action from the indicator; neither the stretches nor the upper bar added
    // another.
    EXPECT_EQ(control.actions.size(), 1u);
}

TEST_F(DiagramBarTest, APressOnATraceBoxSelectsThatTrace)
{
    AddTrace();
    AddTrace();
    // Starts from trace 0, so that a press without effect would be noticed.
    diagram->SelectTrace(0);
    LayOut();
    const TRect second = Lower().TraceRects()[1];
    diagram->OnBarMouseDown(&Lower(), second.left + 1, second.top + 1);
    // The press replaces the selection instead of adding to it, and it starts no drag, which is
    // kept for the stimulus values.
    ASSERT_EQ(diagram->GetSelectedTracesCount(), 1u);
    EXPECT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(1));
    EXPECT_FALSE(diagram->ZoomTracking());
}

} // namespace
