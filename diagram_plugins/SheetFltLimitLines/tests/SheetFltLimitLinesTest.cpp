// The limit-line page on a real area: the page and the filter libraries of bin/diagram_plugins,
// traces of a real channel selected in the trace list, the controls reached by their names and
// used as a user would; after each action the filters hold what the controls show.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "DiagramKit/ChartCanvas.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanComponents/OrbButtons.h"
#include "SheetFltLimitLines.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/ScriptedUi.h"

namespace {

using DiagramKit::CFltLimitLines;
using DiagramKit::CTrace;
using SheetFltLimitLines::CSheetFltLimitLines;
using SheetFltLimitLines::TFrameMatrix;

// The count fits the stimulus range used by the tests: Feed starts at 1 and steps by 2, so point
// 200, the last one, lands on 401.
constexpr int kPoints = 201;

// Runs the event loop until the condition holds or a minute passed (the suites run loaded).
bool WaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(60000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(10);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts as success.
    return condition();
}

// Fixture shared by the tests below. It holds one channel in a real area and the page found in
// that area. Tests call Traces first, which also selects the new traces, then change either the
// filters or the controls. After a direct change to a filter, Refresh or Select makes the page
// read it again.
class LimitPage : public ::testing::Test {
protected:
    // Failures are left for SetUp to report: page and frame stay null when the plugin is absent,
    // and a fatal assertion cannot be used in a constructor.
    LimitPage()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 650);
        area = new DiagramKit::TDiagramKitArea(m_window.get(), "LIMIT_LINES", {}, {}, {},
                                               DIAGRAM_PLUGINS_DIR);
        area->setGeometry(0, 0, 900, 650);
        m_window->show();
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
        channel = area->CreateMeasurement();
        DiagramKitTest::SetUpS21(*channel);
        channel->SetPointsCount(kPoints);
        // Pages are searched by name, and the dynamic_cast leaves page null if the page of that
        // name is of another type.
        for (int n = 0; n < Control().GetPropPageCount(); ++n)
            if (Control().GetPropPage(static_cast<unsigned>(n))->GetName() == "Limiting")
                page = dynamic_cast<CSheetFltLimitLines*>(
                    Control().GetPropPage(static_cast<unsigned>(n)));
        if (page)
            frame = static_cast<QScrollArea*>(page->GetFrame());
    }
    ~LimitPage() override
    {
        // The measurements go while the window and the area still exist; only then is the window
        // destroyed.
        area->DestroyMeasurements();
        m_window.reset();
    }
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so the tests may use page and
        // frame without checking them.
        ASSERT_NE(page, nullptr) << "SheetFltLimitLines.so did not load from " DIAGRAM_PLUGINS_DIR;
        ASSERT_NE(frame, nullptr);
        frame->move(20, 20);
        frame->show();
    }

    DiagramKit::CDiagramControl& Control() { return *area->GetControl(); }
    DiagramKit::CDiagram& Diagram() { return *Control().Diagram(0); }
    DiagramKit::TraceListView& List() { return *area->View(0)->TraceList(); }

    // n measuring traces, all selected.
    std::vector<CTrace*> Traces(int n)
    {
        // Blocks page updates while the traces are added one by one. The block is lifted by
        // Refresh, which Select calls at the end, so this method must not return before Select.
        Control().BlockPropPagesUpdate(true);
        std::vector<CTrace*> traces;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(Diagram().AddDataTrace());
            traces.push_back(Diagram().GetTrace(Diagram().GetTraceCount() - 1));
            // The tests dereference Filter's result without a check; this reports a new trace that
            // came without its limit-line filter.
            EXPECT_NE(Filter(traces.back()), nullptr);
        }
        Select(n);
        return traces;
    }
    // The first n rows of the trace list selected; the pages see the selection.
    void Select(int n)
    {
        Control().SetActiveDiagram(0);
        DiagramKit::TraceListView& list = List();
        list.Refresh();
        QItemSelectionModel* selection = list.selectionModel();
        // Row 0 replaces the earlier selection and the later rows add to it, so Select(1) after
        // Select(2) leaves one row. With n = 0 the loop would not run and the old selection would
        // stay.
        for (int i = 0; i < n; ++i)
            selection->select(list.model()->index(i, 0),
                              (i == 0 ? QItemSelectionModel::ClearAndSelect
                                      : QItemSelectionModel::Select) |
                                  QItemSelectionModel::Rows);
        // The diagram's own count is polled, not the list's, because the page works on the traces
        // the diagram regards as selected.
        EXPECT_TRUE(WaitFor([&] { return static_cast<int>(Diagram().GetSelectedTracesCount()) == n; }));
        Refresh();
    }
    void Refresh()
    {
        // Unblocking comes first; the explicit update then makes the page read the filters,
        // including changes made to them directly by a test.
        Control().BlockPropPagesUpdate(false);
        Control().UpdatePropPages(DiagramKit::ppuDiagram);
    }
    static CFltLimitLines* Filter(CTrace* trace)
    {
        // Counts down with an unsigned index: the test compares before it decrements, so 3 filters
        // give 2, 1, 0 and no filters give no pass. If a trace had several limit-line filters, the
        // last would be returned.
        for (unsigned i = trace->GetFilterCount(); i-- > 0;)
            if (auto* f = dynamic_cast<CFltLimitLines*>(trace->GetFilter(i)))
                return f;
        return nullptr;
    }
    template <class W = QWidget>
    W* Find(const char* name)
    {
        // Null when the frame has no child of that name and type, so a renamed control shows up as
        // a null pointer in the test.
        return frame->findChild<W*>(name);
    }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(name); }
    OrbComp::TOrbSpeedButton* Button(const char* name)
    {
        return Find<OrbComp::TOrbSpeedButton>(name);
    }
    // Clicks 8 pixels from the left edge at half height. The boxes are nearly as wide as the page,
    // and the centre of a wide check box can lie beyond its caption, where Qt ignores the click.
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }
    // The toolbar, docked in a widget of the test's.
    void MakeToolbar()
    {
        // The dock serves as both owner and parent, and it is a member so that the toolbar's
        // actions stay usable after this helper returns. A failed assertion leaves only the
        // helper, not the calling test.
        m_dock = std::make_unique<QWidget>();
        ASSERT_NE(page->ToolBar(m_dock.get(), m_dock.get()), nullptr);
    }
    std::vector<std::string> Menu(DiagramKitTest::MenuRecorder** sub = nullptr)
    {
        // The recorder writes into this vector through a pointer, so the text of the previous menu
        // is dropped before a new one is recorded.
        lines.clear();
        // Kept as a member so that a submenu handed out through sub can still be used after the
        // call. The next call replaces the recorder, so callers must fetch sub again each time.
        m_menu = std::make_unique<DiagramKitTest::MenuRecorder>(&lines);
        page->PrepareMenu(m_menu.get());
        if (sub)
            *sub = m_menu->Sub("Ограничение");
        return lines;
    }
    // One sweep at a constant response over the channel's stimuli 1 ... 401.
    void Feed(double level)
    {
        std::vector<double> x(kPoints), y(kPoints, level);
        // Point i gets stimulus 1 + 2i: point 0 is at 1, point 100 at 201 and point 200 at 401.
        // Each response equals level, which makes the expected verdict easy to work out.
        for (int i = 0; i < kPoints; ++i)
            x[static_cast<std::size_t>(i)] = 1 + 2.0 * i;
        channel->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    }
    // The user clicks into the chart: its window takes the focus.
    void ToChart()
    {
        // Moving the focus here takes it away from a limit table, as happens when a user finishes
        // typing and turns to the chart.
        QWidget* chart = area->View(0)->Chart();
        chart->activateWindow();
        chart->setFocus();
        EXPECT_TRUE(WaitFor([chart] { return chart->hasFocus(); }));
    }
    static QString Cell(TFrameMatrix* f, int row, int col)
    {
        // QTableWidget has no item for a cell that was never filled; such a cell reads as an empty
        // string.
        const QTableWidgetItem* item = f->SGTable->item(row, col);
        return item ? item->text() : QString();
    }
    // Types the cells of a row into the frame, Enter after each.
    static void TypeRow(TFrameMatrix* f, int row, const std::vector<QString>& cells)
    {
        // Goes through the cell editor instead of setting item texts, so the table's own editing
        // signals and checks take part. Cells are filled from column 0 on, and a row counts as
        // complete once its last cell is entered.
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            f->SGTable->setFocus();
            f->SGTable->setCurrentCell(row, c);
            f->SGTable->edit(f->SGTable->currentIndex());
            // The open editor is the index widget of the current cell. If none was opened, the
            // assertion ends this helper, while the calling test runs on to its own checks.
            auto* editor = qobject_cast<QLineEdit*>(f->SGTable->indexWidget(f->SGTable->currentIndex()));
            ASSERT_TRUE(editor) << row << "," << c;
            f->window()->activateWindow();
            editor->setFocus();
            // Selecting the old text makes the typed keys replace it; without this, retyping a row
            // would mix old and new digits.
            editor->selectAll();
            QTest::keyClicks(editor, cells[static_cast<std::size_t>(c)]);
            QTest::keyClick(editor, Qt::Key_Return);
        }
    }

private:
    // The comma expression calls QtTestApp() for its effect and stores true. It is the first
    // member, so the application is set up before the other members and before the constructor
    // body creates widgets.
    bool m_app = (QtTestApp(), true);
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_dock;
    std::unique_ptr<DiagramKitTest::MenuRecorder> m_menu;

protected:
    ScriptedUi ui;
    // The fixture does not delete this pointer or the three below it. The area is created with
    // m_window as its parent, and the others come from the area.
    DiagramKit::TDiagramKitArea* area = nullptr;
    DiagramKit::CMeasurement* channel = nullptr;
    CSheetFltLimitLines* page = nullptr;
    QScrollArea* frame = nullptr;
    std::vector<std::string> lines;
};

// Checks captions, hints and places before any trace exists, so the controls must also be
// disabled. Widths are given relative to the page width, so the test does not depend on a fixed
// one.
TEST_F(LimitPage, ControlsStandWhereTheConstructionPutsThem)
{
    EXPECT_EQ(page->GetName(), "Limiting");
    EXPECT_EQ(page->GetHint(), "Настройка ограничительных линий");
    EXPECT_EQ(page->FilterAttached(), "LIMIT_LINES");
    EXPECT_EQ(page->GetTitle(false), "Ограничение");
    EXPECT_EQ(frame->height(), 100);
    const int width = page->GetPageWidth();
    struct Control {
        const char* name;
        const char* caption;
        const char* hint;
        QRect geometry; // height -1: any
    };
    const Control controls[] = {
        {"m_ShowBox", "Отображение линий", "Вкл/выкл отображение ограничительных линий",
         {3, 3, width - 4, -1}},
        {"m_CheckBox", "Тестирование", "Вкл/выкл тестирование границ", {3, 23, width - 4, -1}},
        {"m_DownButton", "Нижняя огр.линия", "Окно параметров нижней ограничительной линии",
         {3, 73, width - 7, 22}},
        {"m_UpButton", "Верхняя огр.линия", "Окно параметров верхней ограничительной линии",
         {3, 48, width - 7, 22}},
    };
    for (const Control& c : controls) {
        // QAbstractButton is looked up so that one loop can serve both the check boxes and the
        // speed buttons.
        auto* w = Find<QAbstractButton>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->text().toStdString(), c.caption);
        EXPECT_EQ(w->toolTip().toStdString(), c.hint);
        EXPECT_EQ(w->pos(), c.geometry.topLeft()) << c.name;
        EXPECT_EQ(w->width(), c.geometry.width()) << c.name;
        // The two check boxes carry height -1 in the table, so their height is left unchecked; the
        // two buttons must be 22 high.
        if (c.geometry.height() >= 0) {
            EXPECT_EQ(w->height(), c.geometry.height()) << c.name;
        }
        EXPECT_FALSE(w->isEnabled()) << c.name << ": no trace selected";
    }
    // Different group indexes keep the two buttons from releasing each other, so both windows can
    // be open together. AllowAllUp, checked below, lets a pressed button be released by a second
    // click.
    EXPECT_EQ(Button("m_DownButton")->GetGroupIndex(), 1);
    EXPECT_EQ(Button("m_UpButton")->GetGroupIndex(), 2);
    for (const char* name : {"m_DownButton", "m_UpButton"})
        EXPECT_TRUE(Button(name)->GetAllowAllUp()) << name;
}

// What a filter holds: its mode and its test.
struct FilterState {
    DiagramKit::EMode mode;
    bool test;
    // Needed by EXPECT_EQ, which compares whole vectors of states.
    bool operator==(const FilterState& o) const { return mode == o.mode && test == o.test; }
};
// Lets googletest print a state as readable text when a comparison fails; it must stay in the
// namespace of FilterState to be found.
std::ostream& operator<<(std::ostream& out, const FilterState& s)
{
    return out << "(mode " << int(s.mode) << ", test " << s.test << ")";
}

// Each case sets the filters directly, checks what the boxes show, may click one box, and then
// checks both filters and boxes. This covers the way from filter to page and the way back.
TEST_F(LimitPage, SwitchesSetTheFiltersAndShowTheirMergedStates)
{
    using DiagramKit::lmActive;
    using DiagramKit::lmAlways;
    using DiagramKit::lmNever;
    using DiagramKit::lmTestActive;
    struct Case {
        const char* name;
        std::vector<FilterState> before;
        Qt::CheckState showShown, checkShown; // the boxes before the click
        const char* clicked;                  // a box, or null
        std::vector<FilterState> after;
        Qt::CheckState showAfter, checkAfter;
    };
    // Display and test are linked one way. Switching display on gives lmAlways and also turns the
    // test on; switching it off gives lmNever and turns the test off. The test box alone changes
    // just the test, so lmActive stays lmActive. When the selected filters differ the box is
    // partially checked, and a click then switches all of them on.
    const Case cases[] = {
        {"display on", {{lmNever, false}}, Qt::Unchecked, Qt::Unchecked, "m_ShowBox",
         {{lmAlways, true}}, Qt::Checked, Qt::Checked},
        {"display off", {{lmAlways, true}}, Qt::Checked, Qt::Checked, "m_ShowBox",
         {{lmNever, false}}, Qt::Unchecked, Qt::Unchecked},
        {"test alone keeps the mode", {{lmActive, false}}, Qt::Checked, Qt::Unchecked,
         "m_CheckBox", {{lmActive, true}}, Qt::Checked, Qt::Checked},
        {"mixed tests, ticked", {{lmAlways, true}, {lmAlways, false}}, Qt::Checked,
         Qt::PartiallyChecked, "m_CheckBox", {{lmAlways, true}, {lmAlways, true}}, Qt::Checked,
         Qt::Checked},
        {"mixed modes", {{lmAlways, true}, {lmNever, true}}, Qt::PartiallyChecked, Qt::Checked,
         "m_ShowBox", {{lmAlways, true}, {lmAlways, true}}, Qt::Checked, Qt::Checked},
        {"mode 0 testing", {{lmTestActive, true}}, Qt::Checked, Qt::Checked, nullptr,
         {{lmTestActive, true}}, Qt::Checked, Qt::Checked},
        {"mode 0 not testing", {{lmTestActive, false}}, Qt::Unchecked, Qt::Unchecked, nullptr,
         {{lmTestActive, false}}, Qt::Unchecked, Qt::Unchecked},
    };
    // Two traces serve all the cases. A case with one state sets and selects the first trace only,
    // so what an earlier case left in the second does not matter.
    std::vector<CTrace*> traces = Traces(2);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.before.size());
        for (int i = 0; i < n; ++i) {
            Filter(traces[i])->SetMode(c.before[i].mode);
            Filter(traces[i])->SetSwitch(c.before[i].test);
        }
        // Reselecting also refreshes the page; without it the boxes would still show the state
        // before the direct changes above.
        Select(n);
        EXPECT_EQ(Box("m_ShowBox")->checkState(), c.showShown) << c.name;
        EXPECT_EQ(Box("m_CheckBox")->checkState(), c.checkShown) << c.name;
        if (c.clicked)
            Click(Box(c.clicked));
        // Read back from the filters themselves, so a box that merely looks right cannot pass the
        // case.
        std::vector<FilterState> after;
        for (int i = 0; i < n; ++i)
            after.push_back({Filter(traces[i])->GetMode(), Filter(traces[i])->GetSwitch()});
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(Box("m_ShowBox")->checkState(), c.showAfter) << c.name;
        EXPECT_EQ(Box("m_CheckBox")->checkState(), c.checkAfter) << c.name;
    }
    // None of the switching may have brought up a message for the user.
    EXPECT_TRUE(ui.Texts().empty());
}

// The same four commands can be given by boxes and buttons, by toolbar items and by the submenu.
// The test gives a command in one place and checks the filter and the other places.
TEST_F(LimitPage, ToolbarItemsAndSubmenuActAsTheBoxesAndButtons)
{
    std::vector<CTrace*> t = Traces(1);
    // Starts with display off, so that the first trigger of the show item has a change to make.
    Filter(t[0])->SetMode(DiagramKit::lmNever);
    Refresh();
    MakeToolbar();
    struct Item {
        QAction* action;
        const char* caption;
        const char* hint;
        bool picture;
        int tag;
    };
    const Item items[] = {
        {page->ShowItem(), "Показать", "Вкл/выкл отображение ограничительных линий", true, 0},
        {page->CheckItem(), "ТЕСТ", "Вкл/выкл тестирование границ", false, 0},
        {page->UpItem(), "ВЛ", "Окно параметров верхней ограничительной линии", true, 1},
        {page->DownItem(), "НЛ", "Окно параметров нижней ограничительной линии", true, 2},
    };
    for (const Item& i : items) {
        ASSERT_NE(i.action, nullptr) << i.caption;
        EXPECT_EQ(i.action->text().toStdString(), i.caption);
        EXPECT_EQ(i.action->toolTip().toStdString(), i.hint);
        // Compares the presence of an icon with the table: the test item has text only, the other
        // three have a picture.
        EXPECT_EQ(!i.action->icon().isNull(), i.picture) << i.caption;
        EXPECT_EQ(i.action->property("tag").toInt(), i.tag) << i.caption;
        EXPECT_TRUE(i.action->isCheckable()) << i.caption;
        EXPECT_TRUE(i.action->isEnabled()) << i.caption;
    }
    page->ShowItem()->trigger();
    EXPECT_EQ(Filter(t[0])->GetMode(), DiagramKit::lmAlways);
    EXPECT_TRUE(Filter(t[0])->GetSwitch());
    EXPECT_TRUE(page->CheckItem()->isChecked());
    EXPECT_EQ(Box("m_ShowBox")->checkState(), Qt::Checked);
    // Only the test goes off; the mode must stay lmAlways, as it does with the check box.
    page->CheckItem()->trigger();
    EXPECT_FALSE(Filter(t[0])->GetSwitch());
    EXPECT_EQ(Filter(t[0])->GetMode(), DiagramKit::lmAlways);
    EXPECT_EQ(Box("m_CheckBox")->checkState(), Qt::Unchecked);
    page->UpItem()->trigger();
    ASSERT_NE(page->UpWindow(), nullptr);
    EXPECT_TRUE(page->UpWindow()->isVisible());
    EXPECT_TRUE(Button("m_UpButton")->GetDown());

    DiagramKitTest::MenuRecorder* sub = nullptr;
    // In a recorded line the number is the item's tag, a star marks a ticked item and "pic" one
    // with a picture. At this point display is on, the test is off and the upper window is open,
    // so the first and the fourth entries carry a star.
    EXPECT_EQ(Menu(&sub), (std::vector<std::string>{">Ограничение pic", "  Отображение линий 0 *",
                                                     "  Тестирование 0", "  -",
                                                     "  Верхняя огр.линия... 1 * pic",
                                                     "  Нижняя огр.линия... 2 pic"}));
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->Choose("Тестирование"));
    EXPECT_TRUE(Filter(t[0])->GetSwitch());
    EXPECT_TRUE(page->CheckItem()->isChecked());
    // The menu is recorded anew before each choice, so its ticks and handlers belong to the
    // present state.
    Menu(&sub);
    ASSERT_TRUE(sub->Choose("Отображение линий"));
    EXPECT_EQ(Filter(t[0])->GetMode(), DiagramKit::lmNever);
    EXPECT_FALSE(Filter(t[0])->GetSwitch());
    Menu(&sub);
    ASSERT_TRUE(sub->Choose("Нижняя огр.линия..."));
    ASSERT_NE(page->DownWindow(), nullptr);
    EXPECT_TRUE(page->DownWindow()->isVisible());
    EXPECT_TRUE(page->DownItem()->isChecked());
    EXPECT_TRUE(Button("m_DownButton")->GetDown());
    Menu(&sub);
    // The upper window has been open since the toolbar item was triggered, so choosing its entry
    // now closes it and releases both the button and the item.
    ASSERT_TRUE(sub->Choose("Верхняя огр.линия..."));
    EXPECT_FALSE(page->UpWindow()->isVisible());
    EXPECT_FALSE(Button("m_UpButton")->GetDown());
    EXPECT_FALSE(page->UpItem()->isChecked());
}

// Only the second of the two selected traces gets the unsuitable coordinate system, which shows
// that one such trace is enough to disable everything.
TEST_F(LimitPage, SmithOrSinglePointDisablesTheControlsAndTheSubmenu)
{
    std::vector<CTrace*> t = Traces(2);
    MakeToolbar();
    for (DiagramKit::ECoorSystemType system : {DiagramKit::cstSmith, DiagramKit::cstDigital}) {
        // Each pass goes back to linear first and requires enabled controls; otherwise the second
        // system could pass on the disabled state left by the first.
        t[1]->SetCoorSystemType(DiagramKit::cstLinear);
        Refresh();
        ASSERT_TRUE(Box("m_ShowBox")->isEnabled()) << system;
        t[1]->SetCoorSystemType(system);
        Refresh();
        for (const char* name : {"m_ShowBox", "m_CheckBox", "m_DownButton", "m_UpButton"})
            EXPECT_FALSE(Find(name)->isEnabled()) << system << " " << name;
        for (QAction* item : {page->ShowItem(), page->CheckItem(), page->UpItem(), page->DownItem()})
            EXPECT_FALSE(item->isEnabled()) << system << " " << item->text().toStdString();
        // The submenu still appears, but as a disabled heading without entries.
        EXPECT_EQ(Menu(), std::vector<std::string>{">Ограничение disabled pic"}) << system;
    }
}

// The window edits the line of a single trace. With two selected it stays open, but loses the
// trace name from its title and its frame is disabled; going back to one trace enables the frame
// again.
TEST_F(LimitPage, TwoTracesLeaveTheWindowOpenWithoutANameAndItsFrameDisabled)
{
    std::vector<CTrace*> t = Traces(2);
    // Traces(2) has selected both rows, so the selection is narrowed before the window is opened.
    Select(1);
    Click(Button("m_DownButton"));
    QWidget* window = page->DownWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Нижняя огр.линия - " + t[0]->GetName());
    EXPECT_TRUE(page->DownFrame()->isEnabled());
    Select(2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Нижняя огр.линия");
    EXPECT_FALSE(page->DownFrame()->isEnabled());
    Select(1);
    EXPECT_TRUE(page->DownFrame()->isEnabled());
}

TEST_F(LimitPage, ClosingAWindowRaisesItsButtonAndUnticksItsItem)
{
    Traces(1);
    MakeToolbar();
    // The window and the item are fetched by functions at each check, so the table can be written
    // before the clicks that open the windows.
    struct Case {
        const char* button;
        std::function<QWidget*()> window;
        std::function<QAction*()> item;
    };
    const Case cases[] = {
        {"m_UpButton", [this] { return page->UpWindow(); }, [this] { return page->UpItem(); }},
        {"m_DownButton", [this] { return page->DownWindow(); },
         [this] { return page->DownItem(); }},
    };
    for (const Case& c : cases) {
        Click(Button(c.button));
        ASSERT_NE(c.window(), nullptr) << c.button;
        EXPECT_TRUE(c.window()->isVisible()) << c.button;
        EXPECT_TRUE(c.item()->isChecked()) << c.button;
        EXPECT_TRUE(Button(c.button)->GetDown()) << c.button;
    }
    for (const Case& c : cases) {
        // Closes the window directly, as its title bar would, without touching the page; the
        // button and the toolbar item must follow by themselves.
        c.window()->close();
        EXPECT_FALSE(c.window()->isVisible()) << c.button;
        EXPECT_FALSE(Button(c.button)->GetDown()) << c.button;
        EXPECT_FALSE(c.item()->isChecked()) << c.button;
    }
    // Shown again: the same window.
    QWidget* up = page->UpWindow();
    // Closing only hid the window: the button brings back the same object, so pointers to it stay
    // valid.
    Click(Button("m_UpButton"));
    EXPECT_EQ(page->UpWindow(), up);
    EXPECT_TRUE(up->isVisible());
}

TEST_F(LimitPage, ColumnTitlesCarryTheStimulusUnit)
{
    struct Case {
        const char* quantity;
        const char* x1;
        const char* x2;
    };
    const Case cases[] = {{"MHz", "  X1 [МГц]", "  X2 [МГц]"},
                          {"GHz", "  X1 [ГГц]", "  X2 [ГГц]"},
                          {"Hz", "  X1 [Гц]", "  X2 [Гц]"}};
    Traces(1);
    for (const Case& c : cases) {
        // The unit is changed first and the window shown afterwards, since the titles are read
        // after ShowUpLine has had the chance to rebuild them.
        channel->SetStimulusQuantity(c.quantity);
        page->ShowUpLine(true);
        ASSERT_NE(page->UpFrame(), nullptr);
        EXPECT_EQ(page->UpFrame()->Title(1), c.x1) << c.quantity;
        EXPECT_EQ(page->UpFrame()->Title(2), c.x2) << c.quantity;
        // Title numbers are one ahead of the table's columns: Title(0) heads the row numbers, so
        // Title(1), the X1 title, is the header of column 0.
        EXPECT_EQ(page->UpFrame()->SGTable->horizontalHeaderItem(0)->text().toStdString(), c.x1);
        EXPECT_EQ(page->UpFrame()->Title(3), "        Y1");
        EXPECT_EQ(page->UpFrame()->Title(0), "  №");
    }
    // The last case set Hz, and its multiplier is 1.
    EXPECT_EQ(channel->GetStimulusMultiplier(), 1);
    EXPECT_FALSE(page->UpFrame()->ActionMoveUp->isVisible());
    EXPECT_EQ(page->UpFrame()->m_DefaultExt, "lim");
    EXPECT_EQ(page->UpFrame()->m_Filter, "Файлы ограничительных линий (*lim) | *.lim");
}

// Puts the page near each corner of the screen in turn and checks on which side the two windows
// open.
TEST_F(LimitPage, WindowsStandBesideThePageOnTheSideWithMoreRoom)
{
    Traces(1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint framePos;
        bool right, bottom;
    };
    const Case cases[] = {
        {"left top", {20, 20}, false, false},
        {"right top", {screen.width() - 230, 20}, true, false},
        {"left bottom", {20, screen.height() - 110}, false, true},
        {"right bottom", {screen.width() - 230, screen.height() - 110}, true, true},
    };
    for (const Case& c : cases) {
        frame->move(c.framePos);
        // Lets the event loop handle the move before the page's position is used.
        QTest::qWait(1);
        page->ShowUpLine(true);
        page->ShowDownLine(true);
        QWidget* up = page->UpWindow();
        QWidget* down = page->DownWindow();
        ASSERT_TRUE(up && down);
        // From the second case on the windows are already open from the case before, so placing
        // them is requested explicitly.
        page->PlaceMatrixKeeper(up);
        page->PlaceMatrixKeeper(down);
        const QPoint o = frame->viewport()->mapToGlobal(QPoint(0, 0));
        // frameGeometry includes the window borders, which is what must not overlap; the size
        // check below is on the content alone.
        const QRect u = up->frameGeometry(), d = down->frameGeometry();
        EXPECT_EQ(up->size(), QSize(290, 205)) << c.name;
        if (c.right) {
            // QRect::right() is the last pixel inside, hence the + 1. A window at x 100 that is
            // 290 wide has right() 389, and 389 + 1 + 10 puts the page at 400.
            EXPECT_EQ(u.right() + 1 + 10, o.x()) << c.name;
            EXPECT_EQ(d.right() + 1 + 10, o.x()) << c.name;
        } else {
            EXPECT_EQ(u.left(), o.x() + frame->width() + 10) << c.name;
            EXPECT_EQ(d.left(), o.x() + frame->width() + 10) << c.name;
        }
        // The upper window 10 px above the lower one.
        EXPECT_EQ(u.bottom() + 1 + 10, d.top()) << c.name;
        // Near the bottom the pair is stacked upwards and the lower window ends 10 pixels above
        // the page's top; otherwise the upper window starts level with the page.
        if (c.bottom)
            EXPECT_EQ(d.bottom() + 1 + 10, o.y()) << c.name;
        else
            EXPECT_EQ(u.top(), o.y()) << c.name;
    }
    // Dragged partly off the screen, it comes back when shown again.
    page->ShowUpLine(false);
    // Moved while hidden, so it is the next ShowUpLine(true) that has to bring it back.
    page->UpWindow()->move(-100, 40);
    page->ShowUpLine(true);
    EXPECT_GE(page->UpWindow()->frameGeometry().left(), 0);
    page->ShowDownLine(false);
    // Starting 50 pixels above the screen's end, a window 205 high would reach 155 pixels past it.
    page->DownWindow()->move(40, screen.height() - 50);
    page->ShowDownLine(true);
    EXPECT_LT(page->DownWindow()->frameGeometry().bottom(), screen.height());
}

TEST_F(LimitPage, ARowTypedIntoTheUpperWindowIsTheFiltersLineDrawnAndTested)
{
    std::vector<CTrace*> t = Traces(1);
    CFltLimitLines* filter = Filter(t[0]);
    // The trace lies at -20 throughout the test; the verdicts below follow from comparing the
    // typed limits with this level.
    Feed(-20);
    Click(Box("m_ShowBox"));
    ASSERT_TRUE(filter->GetSwitch());
    ASSERT_EQ(filter->GetMode(), DiagramKit::lmAlways);
    Click(Button("m_UpButton"));
    TFrameMatrix* up = page->UpFrame();
    ASSERT_NE(up, nullptr);
    // The cells are X1, X2, Y1 and Y2: a flat upper limit of -25 from 100 to 300.
    TypeRow(up, 0, {"100", "300", "-25", "-25"});
    // The row typed complete is the filter's line at once.
    ASSERT_EQ(filter->GetUpLineLength(), 1);
    DiagramKit::ChartWidget* chart = area->View(0)->Chart();
    ToChart();
    const double expected[] = {100, 300, -25, -25};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(filter->GetLineElement("ltUp", c, 0), expected[c]) << c;
    // The response of -20 lies above the upper limit of -25, so the test fails.
    EXPECT_EQ(filter->GetVerdict(), "НЕУД.");
    // The dashed line in the trace's colour along the row the axes give -25.
    chart->repaint();
    const QImage image = chart->grab().toImage();
    // The pixel positions come from the trace's own axes, so the check holds for whatever scale
    // the chart has chosen.
    const int x0 = t[0]->CalcPosValue(DiagramKit::dvtStimulus, 100);
    const int x1 = t[0]->CalcPosValue(DiagramKit::dvtStimulus, 300);
    const int y = t[0]->CalcPosValue(DiagramKit::dvtResponse, -25);
    const QColor colour = DiagramKit::ToQColor(t[0]->GetColor());
    // Counts the pixels of exactly the trace's colour in one row, leaving out 2 at each end of the
    // line where its edges may be uneven.
    auto onRow = [&](int row) {
        int n = 0;
        for (int x = x0 + 2; x <= x1 - 2; ++x)
            n += QColor(image.pixel(x, row)) == colour;
        return n;
    };
    ASSERT_GT(x1 - x0, 100);
    const int drawn = onRow(y);
    // For x0 = 100 and x1 = 300, 197 pixels are examined and the count must lie above 50 and below
    // 196. A solid line would give 197 and fail the second check.
    EXPECT_GT(drawn, (x1 - x0) / 4) << "the line at y " << y;
    EXPECT_LT(drawn, x1 - x0 - 4) << "a dashed line has gaps";
    // Six pixels higher nothing has this colour, so the pixels counted above belong to a thin line
    // and not to a larger shape.
    EXPECT_EQ(onRow(y - 6), 0);
    // A second row: the line follows; the trace lies below it now.
    TypeRow(up, 1, {"300", "401", "-10", "-10"});
    up->SGTable->setCurrentCell(0, 0); // into a complete row
    ASSERT_TRUE(WaitFor([&] { return filter->GetUpLineLength() == 2; }));
    // Retyping row 0 raises its limit from -25 to -15 while row 1 stays as it was.
    TypeRow(up, 0, {"100", "300", "-15", "-15"});
    ToChart();
    ASSERT_TRUE(WaitFor([&] { return filter->GetLineElement("ltUp", 2, 0) == -15; }));
    // The limits are now -15 and -10, and -20 is below both, so the verdict turns to a pass.
    EXPECT_EQ(filter->GetVerdict(), "УД.");

    // Stored with the profile and read back into a fresh filter.
    PLCore::CXmlDom doc;
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "diagram");
    Control().Serialize(root, nullptr);
    // The line is emptied after saving, so the values found later can only come from the stored
    // data.
    filter->SetUpLine(0, nullptr);
    ASSERT_EQ(filter->GetUpLineLength(), 0);
    Control().Deserialize(root, nullptr);
    // The filter is looked up again from the diagram, because reading a profile may replace the
    // traces; the earlier pointers are not used after this.
    CFltLimitLines* back = Filter(Diagram().GetTrace(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetUpLineLength(), 2);
    EXPECT_EQ(back->GetLineElement("ltUp", 1, 1), 401);
    EXPECT_EQ(back->GetLineElement("ltUp", 2, 0), -15);
    EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(LimitPage, TheFilterFillsTheWindowAndAFileRoundTrip)
{
    std::vector<CTrace*> t = Traces(1);
    PLCore::CSimpleMatrix table;
    // The matrix takes columns before rows, 4 by 3 here, and SetValue follows the same order,
    // while the array below is indexed by row first.
    table.SetSize(4, 3);
    const double rows[3][4] = {{1, 100, -3, -3}, {100, 200, -3, -10}, {200, 401, -10, -10}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            table.SetValue(c, r, rows[r][c]);
    Filter(t[0])->SetDownLine(3, &table);
    Refresh();
    Click(Button("m_DownButton"));
    TFrameMatrix* down = page->DownFrame();
    ASSERT_NE(down, nullptr);
    // Three lines give four table rows: one more than the filter holds.
    EXPECT_EQ(down->SGTable->rowCount(), 4);
    // Row 1, column 3 is Y2 of the second line, rows[1][3], shown as "-10" without decimals.
    EXPECT_EQ(Cell(down, 1, 3), "-10");
    EXPECT_EQ(Cell(down, 2, 1), "401");
    Control().SetDiagramString("WorkingDir", "/tmp/limit-files");
    // The window is still open, so the new directory must reach it through the page update and not
    // through reopening.
    Refresh();
    EXPECT_EQ(down->m_InitialDir, "/tmp/limit-files");
}

} // namespace
