// The trace list's state: heights kept to whole rows, auto-resize, the headers, the horizontal
// scroll bar, the splitter, the element "trace_list", and the rows a diagram shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceList.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/AssertCapture.h"

namespace {

using namespace DiagramKit;

// Rows of 20 px under headers of 24 px.
CTraceList MakeList(int rows)
{
    // The measured heights go in before the rows, because an auto-resizing list takes its height
    // from them as rows are added. With the defaults, headers shown and auto-resize on, three rows
    // come to 3 * 20 + 24 + 2 = 86.
    CTraceList list;
    list.SetMeasuredRowHeight(20);
    list.SetMeasuredHeaderHeight(24);
    for (int i = 0; i < rows; ++i)
        list.AddRow();
    return list;
}

TEST(TraceListTest, FitHeightKeepsWholeRowsAndNoMoreThanTheListHolds)
{
    struct Case {
        int rows;
        bool header;
        bool hscroll;
        int height;
        int fittedRows;
        int fittedHeight;
    };
    // The first case: (200 - 24 - 2) / 20 is 8.7, so 8 rows and a height of 186. Without headers
    // 198 / 20 gives 9 rows.
    const Case cases[] = {
        // (height - header - 2) / row, truncated
        {10, true, false, 200, 8, 8 * 20 + 24 + 2},
        {10, true, false, 205, 8, 8 * 20 + 24 + 2},
        {10, false, false, 200, 9, 9 * 20 + 2},
        // more room than rows: the rows the list holds
        {3, true, false, 400, 3, 3 * 20 + 24 + 2},
        // and one more beside a horizontal scroll bar
        {3, true, true, 400, 4, 4 * 20 + 24 + 2},
        {3, true, true, 70, 2, 2 * 20 + 24 + 2},
        // an empty list measures rows of 17 px
        {0, true, false, 400, 0, 24 + 2},
    };
    for (const Case& c : cases) {
        CTraceList list = MakeList(c.rows);
        list.ShowHeader(c.header);
        list.SetHorizontalScrollBar(c.hscroll);
        // FitHeight returns the number of rows and overwrites its argument with the height they
        // need, hence a copy of the case's value.
        int height = c.height;
        EXPECT_EQ(list.FitHeight(height), c.fittedRows) << c.rows << " rows, " << c.height;
        EXPECT_EQ(height, c.fittedHeight) << c.rows << " rows, " << c.height;
    }
}

TEST(TraceListTest, AutoResizeGrowsWithTheFirstFourRowsOnly)
{
    // Built step by step and not with MakeList, so that the height can be noted after each row. An
    // empty list is as high as its headers and the 2 pixels of border.
    CTraceList list;
    list.SetMeasuredRowHeight(20);
    list.SetMeasuredHeaderHeight(24);
    ASSERT_EQ(list.Height(), 24 + 2);
    std::vector<int> heights;
    for (int i = 0; i < 7; ++i) {
        list.AddRow();
        heights.push_back(list.Height());
    }
    // Row 1 fits the first row's height, rows 2..4 add one each, row 5 and later none.
    const std::vector<int> expected = {1 * 20 + 26, 2 * 20 + 26, 3 * 20 + 26, 4 * 20 + 26,
                                       4 * 20 + 26, 4 * 20 + 26, 4 * 20 + 26};
    EXPECT_EQ(heights, expected);

    // Auto-resize goes off while the list is still empty, so its height stays at 26 and the new
    // row doesn't fit in it.
    CTraceList fixed = MakeList(0);
    fixed.SetAutoResize(false);
    const int before = fixed.Height();
    fixed.AddRow();
    EXPECT_EQ(fixed.Height(), before);
}

TEST(TraceListTest, DeletingARowShrinksOnlyAListWhoseRowsAllFit)
{
    CTraceList list = MakeList(4);
    ASSERT_EQ(list.Height(), 4 * 20 + 26);
    ASSERT_FALSE(list.VerticalScrollBar());
    // All four rows were in view, so the list gives up the height of the one that went: 106 to 86.
    list.DeleteRow();
    EXPECT_EQ(list.Height(), 3 * 20 + 26);

    // Seven rows in a list four rows high: the vertical scroll bar is up, no shrinking.
    CTraceList scrolled = MakeList(7);
    ASSERT_EQ(scrolled.Height(), 4 * 20 + 26);
    ASSERT_TRUE(scrolled.VerticalScrollBar());
    // Six rows remain for a height of four. Shrinking here would hide one more row, though there
    // is still enough to fill the list.
    scrolled.DeleteRow();
    EXPECT_EQ(scrolled.Height(), 4 * 20 + 26);
    EXPECT_EQ(scrolled.RowCount(), 6);
}

TEST(TraceListTest, HorizontalScrollBarAddsARowToShortListsAndTakesItBack)
{
    CTraceList shortList = MakeList(3);
    const int before = shortList.Height();
    // The bar needs room of its own, and a list of three rows gets one row height for it: 86 to
    // 106. Setting the same state again must not add a second one, and switching the bar off takes
    // back exactly what was added.
    shortList.SetHorizontalScrollBar(true);
    EXPECT_EQ(shortList.Height(), before + 20);
    shortList.SetHorizontalScrollBar(true);
    EXPECT_EQ(shortList.Height(), before + 20);
    shortList.SetHorizontalScrollBar(false);
    EXPECT_EQ(shortList.Height(), before);

    // Six rows are past the four that auto-resize grows to, so the list stays at 106 whether the
    // bar is there or not.
    CTraceList longList = MakeList(6);
    const int longBefore = longList.Height();
    longList.SetHorizontalScrollBar(true);
    EXPECT_EQ(longList.Height(), longBefore);
    longList.SetHorizontalScrollBar(false);
    EXPECT_EQ(longList.Height(), longBefore);
}

TEST(TraceListTest, SplitterSnapsToRowsAndRefusesEmptyZeroAndSingleScrolledRow)
{
    CTraceList list = MakeList(10);
    // (133 - 26) / 20 is 5 when truncated, so the size is changed to 5 * 20 + 26 = 126. CanResize
    // both answers and corrects the size it is given.
    int size = 133;
    EXPECT_TRUE(list.CanResize(size));
    EXPECT_EQ(size, 5 * 20 + 26);
    // No room for even one row, so the splitter may not go there.
    size = 0;
    EXPECT_FALSE(list.CanResize(size));

    CTraceList empty = MakeList(0);
    size = 100;
    EXPECT_FALSE(empty.CanResize(size));

    // With the bar up, a height of 46 for one row is refused and 66 for two rows is the least
    // accepted here.
    list.SetHorizontalScrollBar(true);
    size = 20 + 26;
    EXPECT_FALSE(list.CanResize(size));
    size = 2 * 20 + 26;
    EXPECT_TRUE(list.CanResize(size));
}

TEST(TraceListTest, HidingTheHeadersShrinksByTheirHeight)
{
    CTraceList list = MakeList(3);
    const int shown = list.Height();
    list.ShowHeader(false);
    EXPECT_FALSE(list.HeaderShown());
    EXPECT_EQ(list.Height(), shown - 24);
    // A repeated call with the same state changes nothing. Taking the 24 pixels off on each call
    // would bring the height down to 38.
    list.ShowHeader(false);
    EXPECT_EQ(list.Height(), shown - 24);
    list.ShowHeader(true);
    EXPECT_EQ(list.Height(), shown);
}

TEST(TraceListTest, ElementHoldsHeightHeaderAutoResizeAndWidths)
{
    CTraceList list = MakeList(2);
    // With two rows and no headers the height is 2 * 20 + 2 = 42, the value expected in the
    // element.
    list.ShowHeader(false);
    list.SetAutoResize(false);
    list.SetColumnWidth(2, 123);
    // A negative width is kept as 0, which is what the last column of the element shows.
    list.SetColumnWidth(7, -5);
    PLCore::CXmlDom dom;
    PLCore::CXmlNode root = dom.DocumentNode().AppendElement("diagram");
    // Serialize appends trace_list to the node it gets, while Deserialize is handed the trace_list
    // element itself. Columns carry no index: their order in the element is what ties a width to
    // its column, so reordering the columns changes the meaning of stored files.
    list.Serialize(root);
    EXPECT_EQ(root.Xml(),
              "<diagram><trace_list height=\"42\" display_header=\"false\" autoresize=\"false\">"
              "<columns><column width=\"90\"/><column width=\"40\"/><column width=\"123\"/>"
              "<column width=\"58\"/><column width=\"58\"/><column width=\"30\"/>"
              "<column width=\"100\"/><column width=\"0\"/></columns></trace_list></diagram>");

    CTraceList read;
    read.Deserialize(root.FirstChildElement("trace_list"));
    EXPECT_FALSE(read.AutoResize());
    for (unsigned i = 0; i < kTraceListColumns; ++i)
        EXPECT_EQ(read.ColumnWidth(i), list.ColumnWidth(i)) << i;
}

TEST(TraceListTest, ReadingTakesDefaultsAndReportsAColumnThatIsNoElement)
{
    AssertCapture asserts;
    // The processing instruction between the columns is no element. It is reported once and
    // skipped without using up a column, so the width 7 goes to column 1 and not to column 2. The
    // upper-case FALSE counts as false.
    const auto dom = PLCore::CXmlDom::Parse(
        "<trace_list autoresize=\"FALSE\"><columns><column/><?column x?><column width=\"7\"/>"
        "</columns></trace_list>");
    ASSERT_TRUE(dom);
    CTraceList list;
    list.SetColumnWidth(5, 1);
    list.Deserialize(dom->DocumentElement());
    EXPECT_FALSE(list.AutoResize());
    // A column element without a width gives 100, not the column's own default, which for this one
    // is 90.
    EXPECT_EQ(list.ColumnWidth(0), 100);
    EXPECT_EQ(list.ColumnWidth(1), 7);
    EXPECT_EQ(list.ColumnWidth(2), 90);
    // The element lists two columns, and those after them keep the width they had. That is why
    // column 5 was set to 1 before reading.
    EXPECT_EQ(list.ColumnWidth(5), 1);
    EXPECT_EQ(asserts.Expressions(),
              std::vector<std::string>{"(pColumn = GetElement(pNode))!=NULL"});

    // No element: the default widths and auto-resize.
    list.Deserialize(PLCore::CXmlNode());
    EXPECT_TRUE(list.AutoResize());
    for (unsigned i = 0; i < kTraceListColumns; ++i)
        EXPECT_EQ(list.ColumnWidth(i), CTraceList::DefaultColumnWidth(i)) << i;
    EXPECT_EQ(CTraceList::ColumnCaption(2), "Кнл/Изм.");
    // The columns are numbered 0 to 7. An index past the last gives an empty caption.
    EXPECT_EQ(CTraceList::ColumnCaption(8), "");
}

TEST(TraceListTest, DiagramRowsFollowTheTraces)
{
    AssertCapture asserts;
    // Declared before the diagram, which is given a pointer to it. Locals are destroyed in reverse
    // order, so the diagram goes first.
    CMeasurement channel;
    DiagramKitTest::SetUpS21(channel);
    CDiagram diagram;
    diagram.SetFirstMeasurement(&channel);
    diagram.TraceList().SetMeasuredRowHeight(20);
    ASSERT_TRUE(diagram.AddDataTrace());
    CTrace* trace = diagram.GetTrace(0);
    // The first number shows up in cell 3 and the second in cell 4, both with the unit. The 2.0 is
    // written without decimals.
    trace->SetScale(-12.5, 2.0);
    trace->SetRefPosition(7);
    trace->SetColor(0x00FF00);

    // A row is put together from the trace and its measurement at the time of the call. The copy
    // held here doesn't follow later changes, so the checks below ask for the row again.
    STraceListRow row = diagram.TraceListRow(0);
    EXPECT_EQ(row.Cells[0], trace->GetName());
    EXPECT_EQ(row.Cells[1], "И");
    EXPECT_EQ(row.Cells[2], "S21");
    EXPECT_EQ(row.Cells[3], "-12.5 дБ");
    EXPECT_EQ(row.Cells[4], "2 дБ");
    EXPECT_EQ(row.Cells[5], "7");
    EXPECT_EQ(row.Cells[6], trace->GetStringInfo(0));
    EXPECT_EQ(row.Cells[7], trace->GetStringInfo(1));
    EXPECT_TRUE(row.Checked);
    EXPECT_EQ(row.Color, TColor{0x00FF00});

    // The channel stands before the name with a slash between them. With an empty name the slash
    // goes too.
    channel.SetParameter("channel", "2");
    EXPECT_EQ(diagram.TraceListRow(0).Cells[2], "2/S21");
    channel.SetName("");
    EXPECT_EQ(diagram.TraceListRow(0).Cells[2], "2");
    trace->SetVisible(false);
    EXPECT_FALSE(diagram.TraceListRow(0).Checked);
    // There is one trace, so row 1 doesn't exist. It comes back empty and without a failed check.
    EXPECT_EQ(diagram.TraceListRow(1).Cells[0], "");

    // One row per trace, also when a trace goes.
    ASSERT_NE(diagram.RememberTrace(nullptr, "M"), nullptr);
    EXPECT_EQ(diagram.TraceList().RowCount(), 2);
    EXPECT_EQ(diagram.TraceListRow(1).Cells[1], "П");
    // Deleting the trace is enough to take it out of the diagram and its row out of the list, and
    // the remembered trace moves up to row 0. The pointer trace must not be used after this.
    delete diagram.GetTrace(0);
    EXPECT_EQ(diagram.TraceList().RowCount(), 1);
    EXPECT_EQ(diagram.TraceListRow(0).Cells[0], "M");
    EXPECT_TRUE(asserts.Expressions().empty());
}

} // namespace
