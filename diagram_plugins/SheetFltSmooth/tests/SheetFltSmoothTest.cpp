// The smoothing page on real channels and traces with the real smoothing filter: the toolbar's
// button and width edit and the menu's "Включено" and width item over selections of differing
// widths and states, a blocked filter, and what typing writes to the filters.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QAbstractItemModel>
#include <QApplication>
#include <QSignalSpy>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "FilterPagesArea.h"
#include "FlowCoreGui/Docking.h"
#include "FltQuantity.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "SheetFltSmooth.h"

namespace {

using DiagramKit::CFltSmoothing;
using DiagramKit::CTrace;
using FilterPagesTest::FilterOf;
using FilterPagesTest::PagesArea;
using SheetFltSmooth::CSheetFltSmooth;

CFltSmoothing* Smooth(CTrace* trace)
{
    return FilterOf<CFltSmoothing>(trace);
}

struct Area : PagesArea {
    Area() : PagesArea("QUANTITY|SMOOTHING", "Smoothing"), page(PageAs<CSheetFltSmooth>())
    {
        channel = AddChannel("A", "dBm");
    }
    // Two traces of the channel with these filter states and widths.
    void Two(bool on1, int width1, bool on2, int width2)
    {
        for (auto [on, width] : {std::pair{on1, width1}, std::pair{on2, width2}}) {
            CTrace* t = AddTrace(channel);
            Smooth(t)->SetBandWidth(width);
            Smooth(t)->SetEnabled(on, false);
            traces.push_back(t);
        }
        ASSERT_TRUE(Select({0, 1}));
    }
    // Clicks the toolbar's state button as the user does.
    void ClickState() { EXPECT_TRUE(ClickButton("Сгл")) << "no state button"; }
    // Types the text into the toolbar's width edit.
    void TypeWidth(const QString& text)
    {
        OrbComp::TOrbSpinEdit* edit = page->BandEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    std::string WidthField() { return page->BandEdit()->text().toStdString(); }
    CSheetFltSmooth* page;
    DiagramKit::CMeasurement* channel;
    std::vector<CTrace*> traces;
};

TEST(SmoothingPageTest, NoSelectionDisablesBothItems)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.AddTrace(a.channel);
    ASSERT_TRUE(a.Select({}));
    EXPECT_FALSE(a.page->StateButton()->isEnabled());
    EXPECT_FALSE(a.page->BandEdit()->isEnabled());
    EXPECT_FALSE(a.page->BandEdit()->Button()->isVisible()) << "no step buttons";
    EXPECT_EQ(a.page->BandEdit()->width(), 40);
}

TEST(SmoothingPageTest, SmithTraceBlocksThePage)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    DiagramKit::CMeasurement* complex = a.AddChannel("S", "Cmplx");
    CTrace* t = a.AddTrace(complex);
    a.AddTrace(a.channel);
    FilterOf<DiagramKit::CFltQuantity>(t)->SetMode(
        DiagramKit::CFltQuantity::FindRow("Cmplx", "Smith"));
    FilterOf<DiagramKit::CFltQuantity>(t)->UpdateFilter();
    ASSERT_TRUE(Smooth(t)->m_blocked) << "the filter blocks itself on a Smith chart";
    ASSERT_TRUE(a.Select({0, 1}));
    EXPECT_TRUE(a.page->FilterBlocked());
    EXPECT_FALSE(a.page->StateButton()->isEnabled());
    EXPECT_FALSE(a.page->BandEdit()->isEnabled());
    EXPECT_EQ(a.Menu(), std::vector<std::string>{">Сглаживание disabled"});
}

// Widths 5 and 10: no common width; switching on keeps each width of a filter that was on,
// and every filter that was off gets 5.
TEST(SmoothingPageTest, DifferingWidthsStayWhenSwitchedOn)
{
    struct Case {
        bool on1;
        int width1;
        bool on2;
        int width2;
        int want1, want2;
    };
    for (const Case c : {Case{true, 10, false, 5, 10, 5}, Case{false, 10, true, 5, 5, 5},
                         Case{false, 5, false, 10, 5, 5}}) {
        Area a;
        ASSERT_NE(a.page, nullptr);
        a.Two(c.on1, c.width1, c.on2, c.width2);
        EXPECT_TRUE(std::isnan(a.page->BandWidth()));
        EXPECT_EQ(a.WidthField(), "");
        EXPECT_EQ(a.Menu().back(), "  [Окно, %=]");
        EXPECT_FALSE(a.page->StateButton()->isChecked());
        a.ClickState();
        EXPECT_TRUE(Smooth(a.traces[0])->GetEnabled());
        EXPECT_TRUE(Smooth(a.traces[1])->GetEnabled());
        EXPECT_EQ(Smooth(a.traces[0])->GetBandWidth(), c.want1) << c.on1 << c.on2;
        EXPECT_EQ(Smooth(a.traces[1])->GetBandWidth(), c.want2) << c.on1 << c.on2;
        EXPECT_EQ(a.page->State(), 1);
        EXPECT_TRUE(a.page->StateButton()->isChecked());
    }
}

TEST(SmoothingPageTest, OffDisablesTheWidthAndAWidthTypedInTheMenuSwitchesOn)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(false, 5, false, 5);
    EXPECT_FALSE(a.page->BandEdit()->isEnabled());
    EXPECT_TRUE(a.page->StateButton()->isEnabled());
    EXPECT_EQ(a.Menu(), (std::vector<std::string>{">Сглаживание", "  Включено 0", "  -",
                                                  "  [Окно, %=5]"}));
    ASSERT_TRUE(a.menu->Sub("Сглаживание")->Accept("Окно, %", "12,7"));
    for (CTrace* t : a.traces) {
        EXPECT_TRUE(Smooth(t)->GetEnabled());
        EXPECT_EQ(Smooth(t)->GetBandWidth(), 12) << "12.7 written as 12";
    }
    EXPECT_TRUE(a.page->BandEdit()->isEnabled());
    EXPECT_EQ(a.WidthField(), "12");
    EXPECT_EQ(a.Menu()[1], "  Включено 0 *");
}

// A width that is no number: a box with the error, width and state as they were.
TEST(SmoothingPageTest, TextThatIsNoNumberShowsABoxAndChangesNothing)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(false, 7, false, 7);
    a.Menu();
    ASSERT_TRUE(a.menu->Sub("Сглаживание")->Accept("Окно, %", "abc"));
    EXPECT_EQ(a.ui.Messages().size(), 1u);
    for (CTrace* t : a.traces) {
        EXPECT_FALSE(Smooth(t)->GetEnabled());
        EXPECT_EQ(Smooth(t)->GetBandWidth(), 7);
    }
    EXPECT_EQ(a.page->State(), 0);
    EXPECT_EQ(a.page->BandWidth(), 7.0);
    // The next switch-on writes no width: none was taken.
    a.ClickState();
    for (CTrace* t : a.traces)
        EXPECT_EQ(Smooth(t)->GetBandWidth(), 7);
}

// Typed into the toolbar's edit while on; the button switches off and on again.
TEST(SmoothingPageTest, ToolbarWidthAndButton)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(true, 5, true, 10);
    a.TypeWidth("12.7");
    for (CTrace* t : a.traces)
        EXPECT_EQ(Smooth(t)->GetBandWidth(), 12);
    a.ClickState();
    for (CTrace* t : a.traces)
        EXPECT_FALSE(Smooth(t)->GetEnabled());
    EXPECT_FALSE(a.page->BandEdit()->isEnabled());
    a.ClickState();
    for (CTrace* t : a.traces) {
        EXPECT_TRUE(Smooth(t)->GetEnabled());
        EXPECT_EQ(Smooth(t)->GetBandWidth(), 12);
    }
}

// The button and the width edit are whole, filters on or off: on a toolbar sized by its own
// docked size (as a host without a dock sizes it) and docked in a dock across the window.
TEST(SmoothingPageTest, EveryToolbarControlIsWhole)
{
    for (bool docked : {false, true})
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(docked ? "docked" : "sized by its docked size") +
                         (on ? ", on" : ", off"));
            Area a;
            ASSERT_NE(a.page, nullptr);
            a.Two(on, 5, on, 5);
            QWidget* window = a.toolbar->parentWidget();
            ASSERT_NE(window, nullptr);
            if (docked) {
                auto* dock = new FlowGui::TTBXDock(window, FlowGui::TTBDockPosition::dpBottom);
                a.toolbar->SetCurrentDock(dock);
                dock->setGeometry(0, 562, window->width(), dock->sizeHint().height());
                dock->show();
                ASSERT_EQ(a.toolbar->CurrentDock(), dock);
            } else {
                a.toolbar->resize(a.toolbar->DockedSize(false));
            }
            ASSERT_TRUE(FilterPagesTest::WaitFor([&] { return a.toolbar->isVisible(); }));
            QApplication::processEvents();
            EXPECT_EQ(a.WidthField(), "5");
            EXPECT_EQ(FilterPagesTest::CutToolbarControl(a.toolbar), "");
        }
}

// Switched on by the button, the trace list's "Функции" column shows the smoothing and its
// width: the list is told its rows changed, so that it paints them anew.
TEST(SmoothingPageTest, TheTraceListShowsTheSmoothingSwitchedOn)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(false, 5, false, 5);
    QAbstractItemModel* rows = a.List().model();
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    a.ClickState();
    QApplication::processEvents();
    EXPECT_GT(changed.count(), 0) << "the list is not repainted";
    for (int row = 0; row < 2; ++row) {
        const std::string functions = rows->index(row, 7).data().toString().toStdString();
        EXPECT_NE(functions.find("Сгл5"), std::string::npos) << row << ": " << functions;
    }
}

// Differing widths leave the field empty; an edit that then holds no number writes no width.
TEST(SmoothingPageTest, EmptyWidthIsNeverWritten)
{
    Area a;
    ASSERT_NE(a.page, nullptr);
    a.Two(true, 5, true, 10);
    a.page->BandEdit()->setFocus();
    a.page->BandEdit()->setText("-");
    EXPECT_TRUE(std::isnan(a.page->BandWidth()));
    EXPECT_EQ(Smooth(a.traces[0])->GetBandWidth(), 5);
    EXPECT_EQ(Smooth(a.traces[1])->GetBandWidth(), 10);
}

// The width typed into the edit item of the real menu, key by key, then Enter.
TEST(SmoothingPageTest, WidthTypedIntoTheMenuEdit)
{
    struct Case {
        const char* typed;
        bool on;
        int width;
        std::size_t boxes;
    };
    for (const Case c : {Case{"12,7", true, 12, 0}, Case{"abc", false, 7, 1}}) {
        Area a;
        ASSERT_NE(a.page, nullptr);
        a.Two(false, 7, false, 7);
        QMenu* sub = a.QtSubmenu();
        ASSERT_NE(sub, nullptr);
        auto* edit = sub->findChild<QLineEdit*>("MenuEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), "7");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        for (CTrace* t : a.traces) {
            EXPECT_EQ(Smooth(t)->GetEnabled(), c.on) << c.typed;
            EXPECT_EQ(Smooth(t)->GetBandWidth(), c.width) << c.typed;
        }
        EXPECT_EQ(a.ui.Messages().size(), c.boxes) << c.typed;
    }
}

} // namespace
