// Editing traces in a diagram's widgets: the in-place editors of the list, the colour dialog
// and its custom colours, the axis strips' double click, the chart's context menu.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListEditors.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;
using DiagramKitViewTest::WaitFor;

namespace {

// A diagram with one measuring trace, its row current, at reference -20, 5 per division,
// position 7.
struct EditFixture : AreaFixture {
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow. The base fixture is complete at this point, so its diagram, list and view can be
    // used.
    EditFixture()
    {
        EXPECT_TRUE(AddDataTraces(0, 1));
        Diagram(0).SelectTrace(0);
        List(0).setCurrentIndex(List(0).model()->index(0, 0));
        Trace().SetScaleRef(-20);
        Trace().SetScaleDiv(5);
        Trace().SetRefPosition(7);
    }
    CTrace& Trace() { return *Diagram(0).GetTrace(0); }
    TraceListEditors& Editors() { return *View(0).Editors(); }
    // A double click in the middle of the row's cell (-1: the glyph).
    void DoubleClickCell(int column) { DoubleClickAt(Editors().CellRect(0, column).center()); }
    // Sent to the viewport, since an item view takes its mouse input there; the point is in
    // viewport coordinates, as CellRect gives them.
    void DoubleClickAt(const QPoint& point)
    {
        QTest::mouseDClick(List(0).viewport(), Qt::LeftButton, {}, point);
    }
    // The editor pointer may be null as long as none has been opened, so it is tested before
    // isVisible().
    bool SpinShown()
    {
        return Editors().InplaceSpinEdit() && Editors().InplaceSpinEdit()->isVisible();
    }
    bool TextShown() { return Editors().InplaceEdit() && Editors().InplaceEdit()->isVisible(); }
};

} // namespace

TEST(TraceListEditing, EnterInTheReferenceEditorMovesToTheScaleCellAndEnterThereCloses)
{
    EditFixture f;
    // By the values checked here, column 3 holds the reference and column 4 the scale per
    // division.
    f.DoubleClickCell(3);
    ASSERT_TRUE(f.SpinShown());
    // The pointer is kept for the whole test: moving on to the scale cell uses the same widget
    // again with another position, value and lower limit.
    OrbComp::TOrbSpinEdit* spin = f.Editors().InplaceSpinEdit();
    EXPECT_EQ(spin->parentWidget(), &f.List(0));
    EXPECT_EQ(f.Editors().EditColumn(), 3);
    EXPECT_EQ(spin->GetValue(), -20.0);
    EXPECT_EQ(spin->GetMinValue(), -1e9);
    EXPECT_TRUE(spin->hasFocus());
    // The editor is a child of the list, while CellRect counts from the viewport. The viewport's
    // offset, which includes the header, has to be added before the two can be compared.
    const QPoint viewport = f.List(0).viewport()->pos();
    EXPECT_EQ(spin->x(), f.Editors().CellRect(0, 3).left() + viewport.x());
    // One row: the editor rises over the header and stays inside the list.
    EXPECT_LE(spin->geometry().bottom(), f.List(0).contentsRect().bottom());
    EXPECT_LT(spin->y(), f.Editors().CellRect(0, 3).top() + viewport.y());
    // The editor keeps at least 85 pixels even if the column is narrower.
    EXPECT_GE(spin->width(), 85);

    // setText only fills the field; the trace takes the value with the Enter that follows.
    spin->setText("-35");
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(f.Trace().GetScaleRef(), -35.0);
    // Still open, now on the scale of the same row.
    ASSERT_TRUE(f.SpinShown());
    EXPECT_EQ(f.Editors().EditItemIndex(), 0);
    EXPECT_EQ(f.Editors().EditColumn(), 4);
    EXPECT_EQ(spin->x(), f.Editors().CellRect(0, 4).left() + viewport.x());
    EXPECT_EQ(spin->GetValue(), 5.0);
    // The lower limit changes with the cell: a reference may be negative, a scale per division may
    // not.
    EXPECT_EQ(spin->GetMinValue(), 0.0);
    EXPECT_TRUE(spin->hasFocus());
    // Compares the first three characters only, as the cell may show more after the number.
    EXPECT_EQ(f.List(0).model()->index(0, 3).data().toString().left(3), "-35");

    spin->setText("2");
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(f.Trace().GetScaleDiv(), 2.0);
    // The second Enter writes the scale alone and leaves the reference from the first one.
    EXPECT_EQ(f.Trace().GetScaleRef(), -35.0);
    EXPECT_FALSE(f.SpinShown());
    EXPECT_TRUE(f.List(0).hasFocus());
}

TEST(TraceListEditing, AFixedReferenceTraceOpensNoReferenceEditor)
{
    EditFixture f;
    // Setting this channel parameter to "0" is what makes the trace report a fixed reference, as
    // the next line confirms.
    f.Channel->SetParameter("reference_level", "0");
    ASSERT_TRUE(f.Trace().IsFixedRef());
    // Both the reference and its position are closed to editing then.
    for (int column : {3, 5}) {
        f.DoubleClickCell(column);
        EXPECT_FALSE(f.SpinShown()) << "column " << column;
        EXPECT_FALSE(f.TextShown()) << "column " << column;
    }
    // The scale stays editable. This also shows that the double clicks do reach the list, so the
    // refusals above are real.
    f.DoubleClickCell(4);
    EXPECT_TRUE(f.SpinShown());
    EXPECT_EQ(f.Editors().EditColumn(), 4);
}

TEST(TraceListEditing, EachCellOpensItsEditorOrNone)
{
    EditFixture f;
    int chosen = 0;
    // Stands in for the modal dialog, which would block the test. It counts its calls and returns
    // false, as a cancelled dialog does, so no colour changes.
    f.Editors().ChooseColor = [&](QWidget*, TColor&, std::vector<TColor>&) {
        ++chosen;
        return false;
    };
    struct Case {
        int column;
        bool text, spin;
        int dialogs;
    };
    // Column -1 is the glyph and asks for a colour, 0 edits the name as text, 3 to 5 edit numbers,
    // and the others open nothing.
    const Case cases[] = {{-1, false, false, 1}, {0, true, false, 0},  {1, false, false, 0},
                          {2, false, false, 0},  {3, false, true, 0},  {4, false, true, 0},
                          {5, false, true, 0},   {6, false, false, 0}, {7, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column));
        // Closes the editor of the case before, so that one left visible is not taken for the
        // result of this case.
        f.Editors().EditHide();
        chosen = 0;
        f.DoubleClickCell(c.column);
        EXPECT_EQ(f.TextShown(), c.text);
        EXPECT_EQ(f.SpinShown(), c.spin);
        EXPECT_EQ(chosen, c.dialogs);
    }
    // Past the columns: no cell, and a broken assumption reported.
    f.Ui.dialogs.pushAnswer(Platform::MsgResult::No);
    // Column 8 is the first one past the cells 0 to 7 tried above.
    EXPECT_TRUE(f.Editors().CellRect(0, 8).isNull());
    EXPECT_EQ(f.Ui.Asserts("SubIndex < LV->Columns->Count"), 1);
    // The check box left of the glyph opens nothing.
    f.Editors().EditHide();
    const QRect glyph = f.Editors().CellRect(0, -1);
    // Makes sure there is room for a point four pixels left of the glyph that still lies within
    // the first cell. Otherwise the click would miss the row and prove nothing.
    ASSERT_GT(glyph.left(), f.List(0).visualRect(f.List(0).model()->index(0, 0)).left() + 4);
    f.DoubleClickAt({glyph.left() - 4, glyph.center().y()});
    EXPECT_FALSE(f.TextShown());
    EXPECT_FALSE(f.SpinShown());
    // The count was last set to zero for column 7, which opens no dialog, so a value here could
    // only come from this click.
    EXPECT_EQ(chosen, 0);
}

TEST(TraceListEditing, TheNameIsTakenByEnterOnlyAndEscapeCancelsAnyEditor)
{
    EditFixture f;
    const std::string name = f.Trace().GetName();
    enum class End { Enter, Escape, FocusLoss };
    struct Case {
        End end;
        std::string expected;
    };
    // Enter comes last because it changes the name; the two cases before it expect the original
    // one.
    const Case cases[] = {{End::Escape, name}, {End::FocusLoss, name}, {End::Enter, "Новое"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        f.DoubleClickCell(0);
        QLineEdit* edit = f.Editors().InplaceEdit();
        ASSERT_TRUE(f.TextShown());
        EXPECT_EQ(edit->text().toStdString(), f.Trace().GetName());
        // The whole name is selected on opening, so that typing replaces it.
        EXPECT_EQ(edit->selectedText(), edit->text());
        edit->setText(QString::fromUtf8("Новое"));
        switch (c.end) {
        case End::Enter:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case End::Escape:
            QTest::keyClick(edit, Qt::Key_Escape);
            break;
        case End::FocusLoss:
            // Gives the chart a policy that accepts the focus and then hands it over, which takes
            // the focus from the editor.
            f.View(0).Chart()->setFocusPolicy(Qt::StrongFocus);
            f.View(0).Chart()->setFocus();
            // The focus change may need the event loop, so the test waits for it before it checks
            // the editor.
            ASSERT_TRUE(WaitFor([&] { return !edit->hasFocus(); }));
            break;
        }
        EXPECT_FALSE(f.TextShown());
        EXPECT_EQ(f.Trace().GetName(), c.expected);
        // The row in the list must agree with the trace, whether the new name was taken or
        // dropped.
        EXPECT_EQ(f.List(0).model()->index(0, 0).data().toString().toStdString(), c.expected);
    }
    // Escape in the numeric editor takes nothing.
    f.DoubleClickCell(4);
    OrbComp::TOrbSpinEdit* spin = f.Editors().InplaceSpinEdit();
    spin->setText("9");
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_FALSE(f.SpinShown());
    // The 9 is dropped and the 5 set by the fixture stays.
    EXPECT_EQ(f.Trace().GetScaleDiv(), 5.0);
    EXPECT_TRUE(f.List(0).hasFocus());
}

TEST(TraceListEditing, TheChosenColourReachesTheTraceAndCustomColoursStayWithTheirDiagram)
{
    EditFixture f;
    ASSERT_NE(f.Control().NewDiagram(), nullptr);
    // Brings the area in line with the new diagram before its view and list are used by index 1.
    f.Area->SyncDiagrams();
    ASSERT_TRUE(f.AddDataTraces(1, 1));
    f.Diagram(1).SelectTrace(0);
    f.List(1).setCurrentIndex(f.List(1).model()->index(0, 0));

    // Holds copies of what the dialog was given, since the answer changes both colour and custom
    // right after noting them.
    struct Opening {
        QWidget* owner;
        TColor colour;
        std::vector<TColor> custom;
    };
    std::vector<Opening> openings;
    // The user picks blue-ish, and leaves one more custom colour each time.
    auto answer = [&](QWidget* owner, TColor& colour, std::vector<TColor>& custom) {
        openings.push_back({owner, colour, custom});
        // The size is read after the push, so the openings add 0x102031, 0x102032 and 0x102033 in
        // turn. The last digit tells later which opening a colour came from.
        custom.push_back(0x102030 + static_cast<TColor>(openings.size()));
        colour = 0xC08040;
        return true;
    };
    // Both views get the same answer, which refers to the one openings list, so calls from either
    // diagram land there in order.
    f.View(0).Editors()->ChooseColor = answer;
    f.View(1).Editors()->ChooseColor = answer;

    const TColor before = f.Trace().GetColor();
    f.DoubleClickCell(-1);
    ASSERT_EQ(openings.size(), 1u);
    // The dialog belongs to the chart of the diagram whose row was clicked.
    EXPECT_EQ(openings[0].owner, f.View(0).Chart());
    EXPECT_EQ(openings[0].colour, before);
    EXPECT_TRUE(openings[0].custom.empty());
    EXPECT_EQ(f.Trace().GetColor(), 0xC08040u);
    EXPECT_EQ(f.List(0).model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull(),
              false);

    // The second diagram starts with none of the first one's.
    QTest::mouseDClick(f.List(1).viewport(), Qt::LeftButton, {},
                       f.View(1).Editors()->CellRect(0, -1).center());
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_TRUE(openings[1].custom.empty());

    // The first one gets its own back.
    f.DoubleClickCell(-1);
    ASSERT_EQ(openings.size(), 3u);
    // Only the colour of opening 1. 0x102032, added by the second diagram in between, must not
    // appear here.
    EXPECT_EQ(openings[2].custom, (std::vector<TColor>{0x102031}));
    EXPECT_EQ(f.Diagram(0).CustomColors(), (std::vector<TColor>{0x102031, 0x102033}));
    EXPECT_EQ(f.Diagram(1).CustomColors(), (std::vector<TColor>{0x102032}));

    // A cancelled dialog changes no colour but keeps the custom colours.
    f.View(0).Editors()->ChooseColor = [](QWidget*, TColor& colour, std::vector<TColor>& custom) {
        // Writes to both outputs and then returns false: the trace must ignore the colour, while
        // the diagram still takes over the custom list.
        colour = 0x000001;
        custom = {0x0000FF};
        return false;
    };
    f.DoubleClickCell(-1);
    EXPECT_EQ(f.Trace().GetColor(), 0xC08040u);
    EXPECT_EQ(f.Diagram(0).CustomColors(), (std::vector<TColor>{0x0000FF}));
}

TEST(TraceListEditing, TheColourDialogShowsOnlyTheCustomColoursItIsGiven)
{
    // QColorDialog needs a running application, and this test builds no fixture that could bring
    // one.
    QtTestApp();
    struct Seen {
        QColor custom0, custom1;
    };
    std::vector<Seen> seen;
    // Answers the dialog once it shows: notes the custom colours, sets one, picks green.
    auto answerNext = [&](bool accept) {
        QTimer::singleShot(0, [&seen, accept] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            // With no colour dialog active nothing is noted, and the count of seen fails later.
            if (!dialog)
                return;
            // Qt keeps the custom colours once for the whole application, not per dialog. Without
            // a reset, one diagram's colours would turn up in another's dialog.
            seen.push_back({QColorDialog::customColor(0), QColorDialog::customColor(1)});
            QColorDialog::setCustomColor(1, QColor(1, 2, 3));
            dialog->setCurrentColor(QColor(0, 255, 0));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    std::vector<TColor> first{0x0000FF};
    TColor colour = 0xFF0000;
    answerNext(true);
    EXPECT_TRUE(TraceListEditors::RunColorDialog(nullptr, colour, first));
    EXPECT_EQ(colour, 0x00FF00u);
    // At least the two slots used here. The dialog may have more, and the list may bring them all
    // back.
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], 0x0000FFu);
    // QColor(1, 2, 3) in TColor order: red 1 is in the low byte and blue 3 in the high one.
    EXPECT_EQ(first[1], 0x030201u);

    std::vector<TColor> second;
    answerNext(false);
    EXPECT_FALSE(TraceListEditors::RunColorDialog(nullptr, colour, second));
    EXPECT_EQ(colour, 0x00FF00u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].custom0, QColor(255, 0, 0));
    // None of the first diagram's colours show in the second one's dialog.
    EXPECT_EQ(seen[1].custom0, QColor(Qt::white));
    // Slot 1 was set to (1, 2, 3) during the first dialog; white shows it was cleared for the
    // second.
    EXPECT_EQ(seen[1].custom1, QColor(Qt::white));
    // A cancelled dialog hands back its custom slots as well, as many as an accepted one.
    EXPECT_EQ(second.size(), first.size());
}

TEST(DiagramStrips, ADoubleClickOnAStripTogglesTheBinding)
{
    EditFixture f;
    CDiagram& d = f.Diagram(0);
    ChartWidget* chart = f.View(0).Chart();
    const TRect plot = f.View(0).GetPlotRect();
    const int middle = (plot.top + plot.bottom) / 2;
    struct Case {
        EBindedAxis side;
        QPoint point;
    };
    // Eight pixels outside the plot on each side, halfway up, which is within the strip beside the
    // axis.
    const Case cases[] = {{baRight, QPoint(plot.right + 8, middle)},
                          {baLeft, QPoint(plot.left - 8, middle)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side == baLeft ? "left" : "right");
        // The axis of the side wears the bound trace's colour, else the bottom axis' one.
        const AxisModel& axis = *d.GetChartModel()->Axis(c.side == baLeft ? kLeftAxis : kRightAxis);
        const TColor unbound = d.GetChartModel()->Axis(kBottomAxis)->AxisPen.Color;
        // If the two colours were equal, the checks of the axis pen below could not tell bound
        // from unbound.
        ASSERT_NE(d.GetTrace(0)->GetColor(), unbound);
        QTest::mouseDClick(chart, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(d.BoundStripTrace(c.side), d.GetTrace(0));
        EXPECT_EQ(axis.AxisPen.Color, d.GetTrace(0)->GetColor());
        QTest::qWait(QApplication::doubleClickInterval() + 50); // two double clicks, not one
        QTest::mouseDClick(chart, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(d.BoundStripTrace(c.side), nullptr);
        // Unbinding one side must not move the trace over to the other.
        EXPECT_EQ(d.BoundStripTrace(c.side == baLeft ? baRight : baLeft), nullptr);
        EXPECT_EQ(axis.AxisPen.Color, unbound);
    }
}

namespace {

// The first diagram's view and its button panel, shown once the area holds a second diagram.
std::pair<DiagramView*, QWidget*> ViewWithButtons(AreaFixture& f)
{
    // Both failures end with a null panel. Callers therefore assert the panel before they use the
    // view pointer, which is null only together with it.
    if (!f.Control().NewDiagram())
        return {nullptr, nullptr};
    f.Area->SyncDiagrams();
    DiagramView& view = f.View(0);
    return {&view, view.ButtonPanel()->isVisible() ? view.ButtonPanel() : nullptr};
}

} // namespace

TEST(DiagramMenus, TheButtonPanelHidesTheChartUnderIt)
{
    AreaFixture f;
    const auto [shown, buttons] = ViewWithButtons(f);
    ASSERT_NE(buttons, nullptr);
    DiagramView& view = *shown;
    // A chart colour no widget uses: under a see-through panel it would show.
    ChartModel& chart = *f.Diagram(0).GetChartModel();
    // Magenta reads the same in both byte orders, so a swap of red and blue could not hide it.
    constexpr TColor kChartBack = 0xFF00FF;
    chart.BackColor = kChartBack;
    chart.PlotColor = kChartBack;
    chart.Changed();
    const QImage image = view.Chart()->grab().toImage();
    const QRect panel = buttons->geometry();
    // The panel's rectangle is used as image coordinates below, so it has to lie fully inside the
    // grabbed chart.
    ASSERT_TRUE(image.rect().contains(panel));
    int chartPixels = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x)
            chartPixels += QColor(image.pixel(x, y)) == ToQColor(kChartBack);
    // Not a single pixel may show through, edges and the gaps between the buttons included.
    EXPECT_EQ(chartPixels, 0) << "of " << panel.width() * panel.height();
    // Outside the panel the chart shows its colour.
    EXPECT_EQ(QColor(image.pixel(panel.left() - 2, panel.top() + 1)), ToQColor(kChartBack));
}

TEST(DiagramMenus, TheChartsContextMenuOpensOverTheChartButNotOverItsButtons)
{
    AreaFixture f;
    const auto [shown, buttons] = ViewWithButtons(f);
    ASSERT_NE(buttons, nullptr);
    DiagramView& view = *shown;
    // Found by its object name; renaming the button in the panel breaks this lookup.
    auto* button = buttons->findChild<QToolButton*>("CloseItem");
    ASSERT_NE(button, nullptr);

    const QPoint inButton = button->rect().center();
    QContextMenuEvent overButton(QContextMenuEvent::Mouse, inButton, button->mapToGlobal(inButton));
    // Qt passes a context menu event on to the parent widgets until one accepts it. Sent to the
    // button, it could therefore climb to the chart below and open the menu there.
    QApplication::sendEvent(button, &overButton);
    // Null, not merely hidden: no menu has been made so far.
    EXPECT_EQ(view.DiagramMenu(), nullptr);

    const QPoint inChart = view.Chart()->rect().center();
    QContextMenuEvent overChart(QContextMenuEvent::Mouse, inChart,
                                view.Chart()->mapToGlobal(inChart));
    // The same kind of event sent to the chart itself does open the menu, so the null above is not
    // due to the event.
    QApplication::sendEvent(view.Chart(), &overChart);
    ASSERT_NE(view.DiagramMenu(), nullptr);
    EXPECT_TRUE(view.DiagramMenu()->isVisible());
    // An open popup holds the mouse and keyboard, so it is closed before the fixture goes.
    view.DiagramMenu()->close();
}
