/*
 * These tests drive the list of a diagram's traces from both sides and check that list and diagram
 * agree. Changes made through CDiagram, such as adding or deleting traces, are read back from the
 * list's height, model and selection; clicks, keys and check marks given to the list are read back
 * from the diagram. A check mark acts at once, but a selection made in the list reaches the
 * diagram only after a timer, so that test has to run the event loop. Each test builds its own
 * AreaFixture, and row i of the model stands for trace i.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Trace.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;
using DiagramKitViewTest::WaitFor;

TEST(TraceListView, TheFirstFourTracesGrowTheListByARowEachAndTheFifthDoesNot)
{
    AreaFixture f;
    TraceListView& list = f.List(0);
    // The index is the number of traces: heights[0] is taken before any is added, heights[6] after
    // the last.
    std::vector<int> heights{list.height()};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(f.Diagram(0).AddDataTrace());
        heights.push_back(list.height());
    }
    const int row = list.MeasuredRowHeight();
    // With a row height of zero, the comparisons below would also pass for a list that never grew.
    ASSERT_GT(row, 0);
    // The empty list shows the header and no row; the first four rows each add one.
    EXPECT_EQ(heights[0], list.header()->sizeHint().height() + 2);
    // With an empty height of 26 and rows of 20, four traces give 26 + 4 * 20 = 106, and the fifth
    // and sixth leave it at 106.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(heights[static_cast<std::size_t>(i)], heights[0] + i * row) << "trace " << i;
    EXPECT_EQ(heights[5], heights[4]);
    EXPECT_EQ(heights[6], heights[4]);
    // The rows the list shows are the model's.
    EXPECT_EQ(list.model()->rowCount(), 6);
    EXPECT_EQ(list.model()->index(2, 0).data().toString().toStdString(),
              f.Diagram(0).GetTrace(2)->GetName());
    // The chart sits right under the list and the splitter.
    EXPECT_EQ(f.View(0).Chart()->y(), list.geometry().bottom() + 1 + 7 + 1);
}

// Deleting the selected traces leaves the list showing the rows that remain, also when none does.
TEST(TraceListView, DeletingSelectedTracesLeavesTheRowsThatRemain)
{
    // Deleting one of three leaves two rows, one of them selected although the deleted trace held
    // the whole selection; deleting all three leaves no row and no selection.
    for (const int selected : {1, 3}) {
        AreaFixture f;
        CDiagram& d = f.Diagram(0);
        ASSERT_TRUE(f.AddDataTraces(0, 3));
        TraceListView& list = f.List(0);
        for (unsigned i = 0; i < 3; ++i)
            d.RequestRowSelected(i, i < static_cast<unsigned>(selected));
        // The requests are flushed first, so that the count and the deletion below work on the
        // finished selection.
        d.FlushSelection();
        ASSERT_EQ(d.GetSelectedTracesCount(), static_cast<unsigned>(selected));
        d.DeleteSelectedTraces();
        EXPECT_EQ(list.model()->rowCount(), 3 - selected) << selected << " deleted";
        EXPECT_EQ(list.selectionModel()->selectedRows().size(), selected == 3 ? 0 : 1)
            << selected << " deleted";
    }
}

TEST(TraceListView, AShiftSelectionOfTenRowsMakesOneUpdate)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 10));
    TraceListView& list = f.List(0);
    int updates = 0;
    d.OnTraceReselect = [&](CDiagram*) { ++updates; };
    list.setFocus();
    // Column 1 is clicked because column 0 carries the check box, which a click could toggle.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.model()->index(0, 1)).center());
    // Nine steps down from row 0 extend the selection to rows 0 to 9, ten in all.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
    // Nothing has reached the model's selection yet: the timer has not run.
    EXPECT_EQ(updates, 0);
    // The view's own selection is already complete; only its transfer to the diagram is pending.
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 10);
    EXPECT_TRUE(WaitFor([&] { return updates > 0; }));
    // WaitFor returns at the first update, so three more delays give a surplus second one time to
    // arrive and be counted.
    QTest::qWait(3 * TraceListView::kSelectionDelayMs);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(d.GetSelectedTracesCount(), 10u);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_TRUE(d.TraceIsSelected(d.GetTrace(static_cast<int>(i)))) << i;
}

TEST(TraceListView, UntickingARowHidesItsTraceAndTickingShowsIt)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    TraceListView& list = f.List(0);
    // Despite its name this is row 1, the second trace, so a handler that always took trace 0
    // would be noticed.
    const QModelIndex first = list.model()->index(1, 0);
    ASSERT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(list.model()->setData(first, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(d.GetTrace(1)->GetVisible());
    EXPECT_TRUE(d.GetTrace(0)->GetVisible());
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_TRUE(list.model()->setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(d.GetTrace(1)->GetVisible());
}

TEST(TraceListView, RowsShowTheTraceGlyphInTheTraceColour)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    TraceListView& list = f.List(0);
    for (int row = 0; row < 2; ++row) {
        const QIcon icon = list.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << row;
        // ARGB32 is not premultiplied, so colour bytes and alpha can be read independently.
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const TColor colour = d.GetTrace(row)->GetColor();
        // The white inside of the glyph carries the colour (each byte * tint / 256).
        const QRgb inside = image.pixel(4, 5);
        // TColor keeps red in its lowest byte. A red of 0x80 gives 255 * 128 / 256 = 127, and a
        // full 255 gives 254.
        EXPECT_EQ(qRed(inside), static_cast<int>(255 * (colour & 0xFF) / 256)) << row;
        EXPECT_EQ(qGreen(inside), static_cast<int>(255 * ((colour >> 8) & 0xFF) / 256)) << row;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << row;
    }
}

TEST(TraceListView, TypingLettersSelectsNothing)
{
    AreaFixture f;
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    TraceListView& list = f.List(0);
    list.setFocus();
    // The current row is not the one whose name is typed, so a keyboard search that found the name
    // would move the index and fail the test.
    list.setCurrentIndex(list.model()->index(1, 0));
    const QModelIndex before = list.currentIndex();
    ASSERT_EQ(before.row(), 1);
    // The name of the other row, as a search would take it.
    for (QChar c : QString::fromStdString(f.Diagram(0).GetTrace(0)->GetName()))
        SendKey(&list, Qt::Key_unknown, QString(c));
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.currentIndex(), before);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 1);
}
