/*
 * Checks that taking a picture of a diagram changes its look only while the drawing runs. A fake
 * view runs a test function in place of the drawing; that function records the trace colours,
 * background and marker-lines flag in force at that moment. Each test compares the look before,
 * during and after CreateMetafile, for a drawing that succeeds and, in black and white, for one
 * that throws. The fixture attaches the view before each test and has to detach it before the view
 * is destroyed.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagramFixture.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Trace.h"

using namespace DiagramKit;

namespace {

// A view whose picture is taken by a function: it sees the diagram while it is drawn.
class SnapshotView : public IDiagramView {
public:
    // Has to be set before a picture is taken, since calling an empty std::function throws.
    std::function<TMetafile*(int, int)> Draw;
    int Realigns = 0;
    void Repaint() override {}
    void Realign() override { ++Realigns; }
    void SetFocus() override {}
    void SetCursor(int) override {}
    TMetafile* SnapShot(int width, int height) override { return Draw(width, height); }
};

// What the diagram shows: its trace colours, its background and its marker-lines flag.
struct Look {
    std::vector<TColor> colors;
    TColor background = 0;
    bool markerLines = false;
    // Compares all three fields, so one expectation covers the whole look.
    bool operator==(const Look&) const = default;
};

class DiagramSnapshot : public DiagramKitTest::DiagramFixture {
protected:
    SnapshotView view;

    void SetUp() override
    {
        DiagramFixture::SetUp();
        diagram->SetView(&view);
        diagram->SetColorTheme(*GetColorTheme(1));
        ASSERT_TRUE(diagram->AddDataTrace());
        ASSERT_TRUE(diagram->AddDataTrace());
        diagram->GetTrace(0)->SetColor(0x0000FF);
        diagram->GetTrace(1)->SetColor(0x00C000);
    }
    void TearDown() override
    {
        // The view belongs to this derived class and is destroyed before the base fixture's
        // members, so the diagram must let go of it here.
        diagram->SetView(nullptr);
        DiagramFixture::TearDown();
    }
    Look Now() const
    {
        Look look;
        for (unsigned i = 0; i < diagram->GetTraceCount(); ++i)
            look.colors.push_back(diagram->GetTrace(static_cast<int>(i))->GetColor());
        look.background = diagram->GetChartModel()->BackColor;
        look.markerLines = diagram->MetafileMarkerLines();
        return look;
    }
};

} // namespace

TEST_F(DiagramSnapshot, BlackAndWhiteDrawsGreyTracesAndRestoresTheLookOnEveryExit)
{
    const Look before = Now();
    const Look grey{{ColorToGreyscale(0x0000FF), ColorToGreyscale(0x00C000)},
                    GetBWTheme()->Background,
                    true};
    // If the two backgrounds were equal, the test could not tell whether the background is changed
    // and put back.
    ASSERT_NE(before.background, grey.background);
    struct Case {
        const char* name;
        bool throws;
    };
    for (const Case c : {Case{"drawn", false}, Case{"drawing throws", true}}) {
        SCOPED_TRACE(c.name);
        Look seen;
        // Both cases share the view, so the count starts again for each.
        view.Realigns = 0;
        view.Draw = [&](int width, int height) -> TMetafile* {
            EXPECT_EQ(width, 800);
            EXPECT_EQ(height, 600);
            // Runs inside CreateMetafile, the only moment at which the temporary look can be seen.
            seen = Now();
            if (c.throws)
                throw std::runtime_error("drawing failed");
            return nullptr;
        };
        if (c.throws)
            EXPECT_THROW(diagram->CreateMetafile(800, 600, true, true), std::runtime_error);
        else
            EXPECT_EQ(diagram->CreateMetafile(800, 600, true, true), nullptr);
        EXPECT_EQ(seen, grey);
        EXPECT_EQ(Now(), before);
        // The look holds only the chart's background, so the theme kept by the diagram is checked
        // on its own.
        ASSERT_TRUE(diagram->ColorTheme().has_value());
        EXPECT_EQ(diagram->ColorTheme()->Background, GetColorTheme(1)->Background);
        EXPECT_EQ(view.Realigns, 1);
    }
}

TEST_F(DiagramSnapshot, InColourNothingChangesButTheMarkerLinesWhileDrawing)
{
    const Look before = Now();
    Look seen;
    view.Draw = [&](int, int) -> TMetafile* {
        seen = Now();
        return nullptr;
    };
    diagram->CreateMetafile(320, 200, false, true);
    Look expected = before;
    expected.markerLines = true;
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Now(), before);
    // Without a view there is no picture and nothing changes.
    diagram->SetView(nullptr);
    // Asks for black and white, which would change the colours if a view were there.
    EXPECT_EQ(diagram->CreateMetafile(320, 200, true, false), nullptr);
    EXPECT_EQ(Now(), before);
}
