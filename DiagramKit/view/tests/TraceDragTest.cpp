// Trace rows dragged from one diagram's list onto another diagram's list or chart, driven by
// synthetic drag events on the data a drag carries.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceDrag.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;
using DiagramKitViewTest::WaitFor;

namespace {

constexpr const char* kMoveCaption = "Ошибка перемещения трасс(-ы)";

// The names in the diagram's own order, so that a comparison checks the position of the traces as
// well as their presence.
std::vector<std::string> Names(CDiagram& diagram)
{
    std::vector<std::string> names;
    for (int i = 0; i < diagram.GetTraceCount(); ++i)
        names.push_back(diagram.GetTrace(i)->GetName());
    return names;
}

// Asks the diagram, not the list on screen. The two can differ for a while, because the list
// passes its selection on by a timer.
std::vector<std::string> SelectedNames(CDiagram& diagram)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < diagram.GetSelectedTracesCount(); ++i)
        names.push_back(diagram.SelectedTrace(i)->GetName());
    return names;
}

// The rows marked in the view itself. They are sorted because the selection model may give them in
// another order, such as the order of selecting.
std::vector<int> ListSelection(TraceListView& list)
{
    std::vector<int> rows;
    for (const QModelIndex& index : list.selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::unique_ptr<QMimeData> MimeOf(const QByteArray& bytes)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(kTraceRowsMimeType, bytes);
    return mime;
}

// What a drop target answered.
struct Answer {
    // Whether the target accepted the enter event. When it did not, no move or drop is sent and
    // `dropped` stays false too.
    bool entered = false;
    bool dropped = false;
};

// A drag enters `target` at `at` and moves there with `offered`; when the target takes it, the
// drop follows with `dropped` (the same data unless a test damages it on the way). A refused
// drag leaves.
Answer Drop(QWidget* target, QPoint at, const QMimeData& offered,
            const QMimeData* dropped = nullptr)
{
    Answer answer;
    // Events are sent straight to the widget with sendEvent, so the answer is there when the call
    // returns and no real drag loop runs.
    QDragEnterEvent enter(at, Qt::MoveAction, &offered, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    answer.entered = enter.isAccepted();
    if (!answer.entered)
        return answer;
    QDragMoveEvent move(at, Qt::MoveAction, &offered, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    // A target that let the drag in must also accept the move over the same point with the same
    // data.
    EXPECT_TRUE(move.isAccepted());
    // Different data may arrive here than were offered on entering, which makes the target judge
    // the drop by itself and not rely on its earlier answer.
    QDropEvent drop(QPointF(at), Qt::MoveAction, dropped ? dropped : &offered, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    answer.dropped = drop.isAccepted();
    if (answer.dropped) {
        EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    }
    return answer;
}

// Two diagrams: A (0) with the memory traces a1..a4, B (1) with b1 and b2.
class TwoDiagrams {
public:
    TwoDiagrams()
    {
        // The area starts with one diagram; its menu action makes the second.
        f.View(0).CreateDiagramAction()->trigger();
        EXPECT_EQ(f.Control().GetDiagramCount(), 2);
        for (unsigned d = 0; d < 2; ++d)
            while (f.Diagram(d).GetTraceCount() > 0) {
                // Deletes from the front until the diagram is empty, so that a1 and b1 become row
                // 0 and the row numbers in the tests can be read from the names.
                f.Diagram(d).SelectTrace(0);
                f.Diagram(d).DeleteSelectedTraces();
            }
        for (const char* name : {"a1", "a2", "a3", "a4"})
            f.Diagram(0).RememberTrace(nullptr, name);
        for (const char* name : {"b1", "b2"})
            f.Diagram(1).RememberTrace(nullptr, name);
        // The lists have to show the new traces before a test asks for a row's rectangle, so both
        // are refreshed after the diagrams are in step.
        f.Area->SyncDiagrams();
        for (unsigned d = 0; d < 2; ++d)
            f.List(d).Refresh();
    }

    // The user selects rows first..last of the list of diagram d (a click, then Shift+Down) and
    // starts to drag them: the data the drag carries (null when there is nothing to drag).
    std::unique_ptr<QMimeData> DragRows(unsigned d, int first, int last)
    {
        TraceListView& list = f.List(d);
        list.setFocus();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(list.model()->index(first, 1)).center());
        // The click gives the first row and each Shift+Down adds one. Rows 1 to 3 take two key
        // presses and give a count of 3. `last` must not be less than `first`.
        for (int r = first; r < last; ++r)
            QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
        const unsigned count = static_cast<unsigned>(last - first + 1);
        // The list hands its selection to the diagram after a delay, and the drag data are built
        // from the diagram, so this wait has to come first.
        EXPECT_TRUE(WaitFor([&] { return f.Diagram(d).GetSelectedTracesCount() == count; }));
        // The caller owns the data; the pointer is null when the diagram has no selected trace.
        return std::unique_ptr<QMimeData>(TraceDragMimeData(f.Diagram(d)));
    }

    QPoint RowPoint(unsigned d, int row)
    {
        TraceListView& list = f.List(d);
        return list.visualRect(list.model()->index(row, 1)).center();
    }

    // Where a drop onto diagram d lands: its chart's centre or its list's first row.
    QWidget* Target(unsigned d, bool onChart)
    {
        // Drops on a list go to its viewport, and visualRect gives points in the viewport's
        // coordinates.
        return onChart ? static_cast<QWidget*>(f.View(d).Chart()) : f.List(d).viewport();
    }
    QPoint TargetPoint(unsigned d, bool onChart)
    {
        return onChart ? f.View(d).Chart()->rect().center() : RowPoint(d, 0);
    }

    AreaFixture f;
};

} // namespace

TEST(TraceDrag, TheDataReadBackAndEveryDamageIsRefused)
{
    STraceDrag good;
    good.Process = 4711;
    good.Control = 0x7f12ab34cd00;
    // The line break in the name is deliberate. The name is the last part of the data, so a break
    // in it must come back as text and not end the field.
    good.Diagram = "Диаграмма 2\nwith a line";
    good.Rows = {0, 3, 29};
    const QByteArray bytes = EncodeTraceDrag(good);
    const auto back = DecodeTraceDrag(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Process, good.Process);
    EXPECT_EQ(back->Control, good.Control);
    EXPECT_EQ(back->Diagram, good.Diagram);
    EXPECT_EQ(back->Rows, good.Rows);

    // Every row of a full diagram.
    STraceDrag full = good;
    // The longest valid list of rows: a bound on the length of the data must not be so tight that
    // it refuses this one.
    full.Rows.clear();
    for (unsigned row = 0; row < CDiagram::kMaxTraces; ++row)
        full.Rows.push_back(row);
    const auto fullBack = DecodeTraceDrag(EncodeTraceDrag(full));
    ASSERT_TRUE(fullBack.has_value());
    EXPECT_EQ(fullBack->Rows, full.Rows);

    // The data are four parts divided by line breaks: a decimal process number, a control in
    // lower-case hex, ascending rows with one space between them, and the name. Most entries spoil
    // one part of "4711\n7f\n1\nD". Row 30 is refused here while 29 is accepted above. The binary
    // entry gives its size because a leading zero byte would otherwise end the text.
    const struct {
        const char* what;
        QByteArray bytes;
    } damaged[] = {
        {"empty", ""},
        {"no name", "4711\n7f\n1\n"},
        {"two lines", "4711\n7f\n"},
        {"process not a number", "47x1\n7f\n1\nD"},
        {"signed process", "+4711\n7f\n1\nD"},
        {"negative process", "-4711\n7f\n1\nD"},
        {"process 0", "0\n7f\n1\nD"},
        {"process with a space", " 4711\n7f\n1\nD"},
        {"process too long", "1234567890123456789\n7f\n1\nD"},
        {"control not hex", "4711\n7g\n1\nD"},
        {"control upper case", "4711\n7F\n1\nD"},
        {"control too long", "4711\n1234567890abcdef0\n1\nD"},
        {"no rows", "4711\n7f\n\nD"},
        {"row past the limit", "4711\n7f\n30\nD"},
        {"rows descending", "4711\n7f\n3 1\nD"},
        {"row twice", "4711\n7f\n1 1\nD"},
        {"trailing space", "4711\n7f\n1 \nD"},
        {"two spaces", "4711\n7f\n1  2\nD"},
        {"negative row", "4711\n7f\n-1\nD"},
        {"binary", QByteArray("\0\xff\n\n\n", 5)},
        {"a long rows line", "4711\n7f\n" + QByteArray(100000, '1') + "\nD"},
    };
    for (const auto& c : damaged)
        EXPECT_FALSE(DecodeTraceDrag(c.bytes).has_value()) << c.what;
    // Cut anywhere before the name, the good data are refused too.
    qsizetype nameStart = 0;
    // Steps past three line breaks, so nameStart is the index of the name's first byte.
    for (int line = 0; line < 3; ++line)
        nameStart = bytes.indexOf('\n', nameStart) + 1;
    // The end of the range is included: cut exactly at nameStart, the data have three whole lines
    // and an empty name, which is refused as well.
    for (qsizetype n = 0; n <= nameStart; ++n)
        EXPECT_FALSE(DecodeTraceDrag(bytes.left(n)).has_value()) << "cut at " << n;
}

TEST(TraceDrag, TheDragOfAListNamesThisProcessItsControlItsDiagramAndTheSelectedRows)
{
    TwoDiagrams t;
    std::unique_ptr<QMimeData> mime = t.DragRows(0, 1, 3);
    ASSERT_NE(mime, nullptr);
    const auto drag = DecodeTraceDrag(mime->data(kTraceRowsMimeType));
    ASSERT_TRUE(drag.has_value());
    EXPECT_EQ(drag->Process, QCoreApplication::applicationPid());
    // The control is identified by its address as a number, which means something only within one
    // process. That is why the process id travels with it.
    EXPECT_EQ(drag->Control, reinterpret_cast<std::uintptr_t>(t.f.Diagram(0).GetControl()));
    EXPECT_EQ(drag->Diagram, t.f.Diagram(0).GetName());
    EXPECT_EQ(drag->Rows, (std::vector<unsigned>{1, 2, 3}));
    // Rows can be dragged out; the list and the chart take drops.
    TraceListView& list = t.f.List(0);
    EXPECT_TRUE(list.dragEnabled());
    EXPECT_TRUE(list.model()->flags(list.model()->index(2, 3)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(list.viewport()->acceptDrops());
    EXPECT_TRUE(t.f.View(1).Chart()->acceptDrops());
    // Nothing selected: nothing to drag.
    CDiagram& b = t.f.Diagram(1);
    // Clears both rows by request and then flushes, so the diagram's selection is empty now and
    // not after the timer's delay.
    for (unsigned row = 0; row < 2; ++row)
        b.RequestRowSelected(row, false);
    b.FlushSelection();
    ASSERT_EQ(b.GetSelectedTracesCount(), 0u);
    // The unique_ptr frees the data should the call return some after all.
    EXPECT_EQ(std::unique_ptr<QMimeData>(TraceDragMimeData(t.f.Diagram(1))), nullptr);
}

TEST(TraceDrag, ThreeTracesDroppedFromAOntoBsListOrChartMoveAndAreExactlyBsSelection)
{
    for (const bool onChart : {false, true}) {
        SCOPED_TRACE(onChart ? "on the chart" : "on the list");
        // A new pair of diagrams for each target, since the first round's move has changed both.
        TwoDiagrams t;
        CDiagram& a = t.f.Diagram(0);
        CDiagram& b = t.f.Diagram(1);
        std::unique_ptr<QMimeData> mime = t.DragRows(0, 1, 3);
        ASSERT_NE(mime, nullptr);
        const Answer answer = Drop(t.Target(1, onChart), t.TargetPoint(1, onChart), *mime);
        EXPECT_TRUE(answer.entered);
        EXPECT_TRUE(answer.dropped);
        // The traces go to the end of B in their old order, although the drop on the list landed
        // on its first row.
        EXPECT_EQ(Names(b), (std::vector<std::string>{"b1", "b2", "a2", "a3", "a4"}));
        EXPECT_EQ(SelectedNames(b), (std::vector<std::string>{"a2", "a3", "a4"}));
        EXPECT_EQ(Names(a), (std::vector<std::string>{"a1"}));
        // a1 was not part of the drag, yet it ends up selected: A is not left without a selection
        // after its selected traces have gone.
        EXPECT_EQ(SelectedNames(a), (std::vector<std::string>{"a1"}));
        // The receiving diagram becomes the current one.
        EXPECT_EQ(t.f.Control().GetCurrentDiagramIndex(), 1);
        // The lists show it at once.
        EXPECT_EQ(t.f.List(1).model()->rowCount(), 5);
        EXPECT_EQ(ListSelection(t.f.List(1)), (std::vector<int>{2, 3, 4}));
        EXPECT_EQ(t.f.List(0).model()->rowCount(), 1);
        EXPECT_EQ(ListSelection(t.f.List(0)), (std::vector<int>{0}));
        EXPECT_TRUE(t.f.Ui.dialogs.shown().empty());
        // The selection the list's timer flushes later is still the dropped rows.
        QTest::qWait(3 * TraceListView::kSelectionDelayMs);
        EXPECT_EQ(SelectedNames(b), (std::vector<std::string>{"a2", "a3", "a4"}));
    }
}

TEST(TraceDrag, ADropBeyondTheLimitsShowsTheBoxAndMovesNothing)
{
    TwoDiagrams t;
    CDiagram& a = t.f.Diagram(0);
    CDiagram& b = t.f.Diagram(1);
    // B now has 2 + 10 = 12 traces and A has 4 + 3 = 7. The three added to A are the ones dragged.
    ASSERT_TRUE(t.f.AddDataTraces(1, 10));
    ASSERT_TRUE(t.f.AddDataTraces(0, 3));
    // The measuring traces are rows 4 to 6, below what the list shows.
    a.SelectTrace(4);
    a.RequestRowSelected(5, true);
    a.RequestRowSelected(6, true);
    a.FlushSelection();
    t.f.List(0).Refresh();
    ASSERT_EQ(SelectedNames(a).size(), 3u);
    const std::vector<std::string> aBefore = Names(a), bBefore = Names(b);
    const std::vector<std::string> aSelected = SelectedNames(a), bSelected = SelectedNames(b);
    // Built from the diagram's selection directly, without DragRows, because a click needs a row
    // that is in view.
    std::unique_ptr<QMimeData> mime(TraceDragMimeData(a));
    ASSERT_NE(mime, nullptr);

    const Answer answer = Drop(t.f.List(1).viewport(), t.RowPoint(1, 0), *mime);
    // The drag is let in and the move fails at the drop, so the user gets a message box instead of
    // a refusing cursor.
    EXPECT_TRUE(answer.entered);
    EXPECT_FALSE(answer.dropped);
    ASSERT_EQ(t.f.Ui.Messages().size(), 1u);
    EXPECT_EQ(t.f.Ui.Messages()[0].caption, kMoveCaption);
    EXPECT_EQ(t.f.Ui.Messages()[0].icon, Platform::MsgIcon::Warning);
    // The move is all or nothing: not one of the three traces has changed sides, and both
    // selections are as they were.
    EXPECT_EQ(Names(a), aBefore);
    EXPECT_EQ(Names(b), bBefore);
    EXPECT_EQ(SelectedNames(a), aSelected);
    EXPECT_EQ(SelectedNames(b), bSelected);
    EXPECT_EQ(t.f.List(0).model()->rowCount(), static_cast<int>(aBefore.size()));
}

TEST(TraceDrag, DataOfAnotherProcessOrControlStaleOrDamagedAreRefusedAndChangeNothing)
{
    TwoDiagrams t;
    CDiagram& a = t.f.Diagram(0);
    CDiagram& b = t.f.Diagram(1);
    std::unique_ptr<QMimeData> good = t.DragRows(0, 1, 3);
    ASSERT_NE(good, nullptr);
    const QByteArray goodBytes = good->data(kTraceRowsMimeType);
    const STraceDrag drag = *DecodeTraceDrag(goodBytes);
    // Copies the valid drag, changes it in one respect and encodes it again, so each such case is
    // well formed and can be refused for that one difference alone.
    auto changed = [&](const std::function<void(STraceDrag&)>& change) {
        STraceDrag d = drag;
        change(d);
        return MimeOf(EncodeTraceDrag(d));
    };
    // The same valid bytes, offered as plain text. The type they come under decides, not what they
    // contain.
    auto plainText = std::make_unique<QMimeData>();
    plainText->setText(QString::fromUtf8(goodBytes));

    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> mime;
    };
    // The first five cases decode well but do not fit the present state. The selection is rows 1,
    // 2 and 3, so {0, 1, 2} is refused despite its equal length, and {1, 2} although both rows are
    // selected. The cut case keeps the first line and two characters of the second.
    Case cases[] = {
        {"another process", changed([](STraceDrag& d) { d.Process += 1; })},
        {"another control", changed([](STraceDrag& d) { d.Control += 8; })},
        {"no such diagram", changed([](STraceDrag& d) { d.Diagram += "x"; })},
        {"rows not the selection", changed([](STraceDrag& d) {
             d.Rows = {0, 1, 2};
         })},
        {"fewer rows than the selection", changed([](STraceDrag& d) {
             d.Rows = {1, 2};
         })},
        {"cut", MimeOf(goodBytes.left(goodBytes.indexOf('\n') + 3))},
        {"garbage", MimeOf(QByteArray("\x01\x02\n\xfe\n\n\n\n", 8))},
        {"another type", std::move(plainText)},
    };
    const std::vector<std::string> aBefore = Names(a), bBefore = Names(b);
    for (const Case& c : cases) {
        for (const bool onChart : {false, true}) {
            QWidget* target = t.Target(1, onChart);
            const QPoint at = t.TargetPoint(1, onChart);
            // Offered as it is: the cursor shows the refusal.
            const Answer offered = Drop(target, at, *c.mime);
            EXPECT_FALSE(offered.entered) << c.what << (onChart ? " on the chart" : "");
            // Changed after a good drag entered: the drop itself refuses it.
            const Answer swapped = Drop(target, at, *good, c.mime.get());
            EXPECT_TRUE(swapped.entered) << c.what;
            EXPECT_FALSE(swapped.dropped) << c.what << (onChart ? " on the chart" : "");
            // Checked after every attempt, because one wrong move would also make the good data
            // stale for the cases that follow.
            EXPECT_EQ(Names(a), aBefore) << c.what;
            EXPECT_EQ(Names(b), bBefore) << c.what;
            EXPECT_EQ(SelectedNames(a), (std::vector<std::string>{"a2", "a3", "a4"})) << c.what;
        }
    }
    // These refusals are silent, unlike a drop beyond the limits, which shows a message box.
    EXPECT_TRUE(t.f.Ui.dialogs.shown().empty());
}

TEST(TraceDrag, OwnRowsAreTakenOnlyByTheOwnListAndOnlyOneAtATime)
{
    TwoDiagrams t;
    CDiagram& a = t.f.Diagram(0);
    std::unique_ptr<QMimeData> two = t.DragRows(0, 1, 2);
    ASSERT_NE(two, nullptr);
    // Two rows of A are refused by A's own list and by its own chart, already on entering.
    EXPECT_FALSE(Drop(t.f.List(0).viewport(), t.RowPoint(0, 3), *two).entered);
    EXPECT_FALSE(Drop(t.f.View(0).Chart(), t.f.View(0).Chart()->rect().center(), *two).entered);

    std::unique_ptr<QMimeData> one = t.DragRows(0, 1, 1);
    ASSERT_NE(one, nullptr);
    // A single row is no better off on its own chart: reordering is left to the list.
    EXPECT_FALSE(Drop(t.f.View(0).Chart(), t.f.View(0).Chart()->rect().center(), *one).entered);
    // Onto its own row: taken, nothing moves.
    const Answer own = Drop(t.f.List(0).viewport(), t.RowPoint(0, 1), *one);
    EXPECT_TRUE(own.entered);
    EXPECT_FALSE(own.dropped);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a1", "a2", "a3", "a4"}));

    // The same data serve again, since the drop onto its own row moved nothing and row 1 is still
    // a2. Dropped on row 3, a2 ends at index 3, and a3 and a4 each move up by one.
    const Answer moved = Drop(t.f.List(0).viewport(), t.RowPoint(0, 3), *one);
    EXPECT_TRUE(moved.dropped);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a1", "a3", "a4", "a2"}));
    EXPECT_EQ(SelectedNames(a), (std::vector<std::string>{"a2"}));
    EXPECT_EQ(ListSelection(t.f.List(0)), (std::vector<int>{3}));
    // Read through the list's model, to show that the view has followed the new order too.
    EXPECT_EQ(t.f.List(0).model()->index(3, 0).data().toString().toStdString(), "a2");
}

TEST(TraceDrag, PullingSelectedRowsStartsTheDragWithTheSelectionTheTimerHasNotFlushed)
{
    TwoDiagrams t;
    TraceListView& list = t.f.List(0);
    list.setFocus();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, t.RowPoint(0, 1));
    // Lets the click's own selection reach the diagram first, so that the count of 1 below is a
    // settled state and not a leftover.
    ASSERT_TRUE(WaitFor([&] { return t.f.Diagram(0).GetSelectedTracesCount() == 1; }));
    QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
    // The list already shows three rows selected while the diagram still has one. The test depends
    // on this gap, so no wait may come between the keys and the press.
    ASSERT_EQ(t.f.Diagram(0).GetSelectedTracesCount(), 1u);
    // A press on a selected row and a pull past the drag distance.
    const QPoint from = t.RowPoint(0, 2);
    // Row 2 lies inside the selected rows 1 to 3, so the press can begin a drag of all of them
    // instead of selecting a single row.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
    // Along the row: the first move arms the drag, the second starts it.
    const QPoint to = from + QPoint(3 * QApplication::startDragDistance(), 0);
    for (int i = 0; i < 2; ++i) {
        // A move event has no button of its own, hence NoButton. The held left button is given in
        // the buttons state, which the view needs to see the move as a pull.
        QMouseEvent move(QEvent::MouseMove, to, list.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &move);
    }
    // The drag has flushed the selection: the model has the three rows at once.
    EXPECT_EQ(SelectedNames(t.f.Diagram(0)), (std::vector<std::string>{"a2", "a3", "a4"}));
    // Ends the press, so that the list is not destroyed with the button still held.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, to);
}
