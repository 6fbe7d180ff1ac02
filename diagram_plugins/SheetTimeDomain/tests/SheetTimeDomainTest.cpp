// The time-domain page on a real area: the page and the filter libraries of
// bin/diagram_plugins, traces of a real channel selected in the trace list, the controls
// reached by their names and used as a user would; after each action the filters hold what
// the controls show.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "DiagramKitTestSupport/MenuRecorder.h"
#include "OrbelanComponents/OrbButtons.h"
#include "TimeDomainPageFixture.h"

namespace {

using namespace TimeDomainPageTest;
using OrbComp::TOrbSpinEdit;
namespace WW = PLCore::WeightWindow;

// Every control of the page frame and of the mode frame.
const char* const kControls[] = {
    "CBState", "SBExtra", "LStart", "LStop", "MSEMin", "LSep", "MSEMax", "LCnt", "LBand",
    "MSECnt", "MSEBand", "CBDist", "LEpsilon", "MSEEpsilon", "LWindow", "ComboWindow", "RGType",
    "ButLowPass", "GBZero", "CBAutoZero", "MSEZero", "RBPulse", "RBStep", "CBOhms"};
// The edits expected to hold NaN when the selection has no single value to show. MSEZero is not
// among them.
const char* const kValueEdits[] = {"MSEMin", "MSEMax", "MSECnt", "MSEBand", "MSEEpsilon"};

// Tests change the filters directly and call Refresh to see the page follow, or work the controls
// and read the filters back. Each test gets its own area, page and trace list.
class TimeDomainPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // page and its frame without checking them again.
        ASSERT_NE(p.page, nullptr) << "SheetTimeDomain.so did not load from " DIAGRAM_PLUGINS_DIR;
        ASSERT_NE(p.frame, nullptr);
        p.frame->show();
    }
    // n traces with their filters switched on, all selected.
    std::vector<CTrace*> Traces(int n, bool enabled = true)
    {
        std::vector<CTrace*> traces = p.AddTraces(n);
        // ASSERT macros return void and cannot be used in a function with a result, hence the
        // EXPECT checks here and the null test before the filter is used.
        EXPECT_EQ(static_cast<int>(traces.size()), n);
        for (CTrace* t : traces) {
            EXPECT_NE(PageArea::Filter(t), nullptr);
            if (PageArea::Filter(t))
                PageArea::Filter(t)->SetEnabled(enabled, false);
        }
        // Selecting comes last, so the page update it brings already sees the filters switched on
        // or off. Several tests rely on this and read the controls with no Refresh of their own.
        EXPECT_TRUE(p.SelectAll());
        return traces;
    }
    // Qt also reports a widget as disabled when its parent is, so greying a whole frame counts for
    // the controls inside it. An unknown name fails the test and reads as disabled.
    bool Enabled(const char* name)
    {
        QWidget* w = p.Find(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->isEnabled();
    }
    // The names of the enabled controls.
    std::vector<std::string> EnabledControls()
    {
        // The result keeps the order of kControls, so it can be compared with a literal list.
        std::vector<std::string> out;
        for (const char* name : kControls)
            if (Enabled(name))
                out.push_back(name);
        return out;
    }
    double Value(const char* name) { return p.Edit(name)->GetValue(); }
    // One selected trace whose filter is on over start .. stop (seconds).
    CFltTimeDomain* OneTrace(double start, double stop)
    {
        // The range is written straight into the filter, past the page, so the Refresh below is
        // needed before the edits show it. The result is null if no trace was made; callers check
        // for that.
        std::vector<CTrace*> t = Traces(1);
        CFltTimeDomain* f = t.empty() ? nullptr : PageArea::Filter(t[0]);
        if (f) {
            f->SetStart(start);
            f->SetStop(stop);
        }
        p.Refresh();
        return f;
    }
    QComboBox* Combo() { return p.Find<QComboBox>("ComboWindow"); }
    SheetTimeDomain::TRadioGroup* Type() { return p.Find<SheetTimeDomain::TRadioGroup>("RGType"); }
    QRadioButton* Radio(const char* name) { return p.Find<QRadioButton>(name); }
    OrbComp::TOrbSpeedButton* Extra() { return p.Find<OrbComp::TOrbSpeedButton>("SBExtra"); }
    // Sends a mouse event rather than calling a handler, so a disabled button does not react, just
    // as for a user. The assert on null leaves only this helper; the calling test goes on.
    void Click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void ClickBox(const char* name) { Click(p.Box(name)); }
    // Builds the menu afresh. The recorder of the call before is destroyed here, so take sub again
    // after each call. The recorder stays in a member so that an item can still be chosen
    // afterwards. In the results, the first line is the submenu itself and the second its state
    // item.
    std::vector<std::string> Menu(DiagramKitTest::MenuRecorder*& sub)
    {
        lines.clear();
        recorder = std::make_unique<DiagramKitTest::MenuRecorder>(&lines);
        p.page->PrepareMenu(recorder.get());
        sub = recorder->Sub(p.page->GetTitle(false));
        return lines;
    }

    PageArea p;
    std::vector<std::string> lines;
    // Declared after lines, and so destroyed before it, because the recorder keeps a pointer to
    // that vector.
    std::unique_ptr<DiagramKitTest::MenuRecorder> recorder;
};

TEST_F(TimeDomainPage, IdentityFrameAndEveryControlNamedWithItsCaptionAndHint)
{
    EXPECT_EQ(p.page->GetName(), "Time domain");
    EXPECT_EQ(p.page->FilterAttached(), "TIME_DOMAIN");
    EXPECT_EQ(p.page->GetHint(), "Отображение сигнала во временной области (ВО)");
    EXPECT_EQ(p.page->ToolBar(p.frame, p.frame), nullptr);
    // The sizes are checked as lower bounds, so a layout that grows still passes.
    EXPECT_GE(p.page->Frame()->minimumWidth(), 230);
    EXPECT_GE(p.page->Frame()->minimumHeight(), 146);
    EXPECT_GE(p.page->ModeFrame()->width(), 211);
    EXPECT_GE(p.page->ModeFrame()->height(), 152);
    for (const char* name : kControls)
        EXPECT_NE(p.Find(name), nullptr) << name;
    EXPECT_EQ(p.Box("CBState")->text(), "Включена");
    EXPECT_EQ(Extra()->text(), "&Режим...");
    EXPECT_EQ(Extra()->toolTip(), "Настройка режима преобразования");
    EXPECT_EQ(p.Find<QLabel>("LSep")->text(), "÷");
    EXPECT_EQ(p.Find<QLabel>("LEpsilon")->text(), "ε:");
    EXPECT_EQ(p.Edit("MSEMin")->toolTip(), "Нижняя граница временной области");
    EXPECT_EQ(p.Edit("MSEBand")->GetMaxValue(), 1e9);
    EXPECT_EQ(p.Box("CBDist")->toolTip(), "Отображать диапазон в метрах\r\n(рассчитывается с "
                                          "учетом диэлектрической проницаемости линии)");
    EXPECT_EQ(p.Edit("MSEEpsilon")->GetIncrement(), 0.1);
    EXPECT_EQ(p.Edit("MSEEpsilon")->GetMinValue(), 1);
    EXPECT_EQ(p.Edit("MSEEpsilon")->GetMaxValue(), 100);
    EXPECT_FALSE(p.Edit("MSEEpsilon")->GetAllowStepChange());
    // The order of the items matters: other tests expect index 1 for twHamming, and no current
    // item once one of two filters changes to twNuttall.
    ASSERT_EQ(Combo()->count(), 3);
    EXPECT_EQ(Combo()->itemText(2), "Наттолл");
    EXPECT_EQ(Type()->title(), "Режим сигнала");
    EXPECT_EQ(Type()->Item(1)->text(), "Радиосигнал");
    EXPECT_EQ(p.Find<QPushButton>("ButLowPass")->text(), "Установить");
    EXPECT_TRUE(p.Box("CBAutoZero")->isChecked());
    EXPECT_EQ(p.Box("CBOhms")->text(), "Отображать сопротивление");
    for (const char* name : {"MSEMin", "MSEZero", "MSEEpsilon"}) {
        EXPECT_EQ(p.Edit(name)->GetPrecision(), 12) << name;
        EXPECT_EQ(p.Edit(name)->GetAccuracy(), -12) << name;
    }
    // Nothing selected yet: all disabled.
    EXPECT_TRUE(EnabledControls().empty());
}

TEST_F(TimeDomainPage, NoSelectionDigitalOrSmithDisablesEveryControlAndShowsNoValue)
{
    p.Refresh();
    EXPECT_TRUE(EnabledControls().empty()) << "no trace";
    std::vector<CTrace*> t = Traces(1);
    PageArea::Filter(t[0])->SetStart(10e-9);
    PageArea::Filter(t[0])->SetStop(20e-9);
    // A single-point display stays one: it comes last.
    for (DiagramKit::ECoorSystemType system : {DiagramKit::cstSmith, DiagramKit::cstDigital}) {
        // Each pass first goes back to a linear display with the filter on, and the asserts check
        // that the range is live. Without this the second pass could succeed merely because the
        // first had already disabled the controls.
        t[0]->SetCoorSystemType(DiagramKit::cstLinear);
        PageArea::Filter(t[0])->SetEnabled(true, false);
        p.Refresh();
        ASSERT_TRUE(Enabled("MSEMin")) << system;
        ASSERT_FALSE(std::isnan(Value("MSEMin"))) << system;
        t[0]->SetCoorSystemType(system);
        p.Refresh();
        EXPECT_TRUE(EnabledControls().empty()) << system;
        for (const char* name : kValueEdits)
            EXPECT_TRUE(std::isnan(Value(name))) << system << " " << name;
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------- finding the filter

TEST_F(TimeDomainPage, FindsTheFilterOfATraceMadeAfterThePageLoaded)
{
    // The page starts with no filter in existence, so whatever it uses to recognise the class must
    // also work for a filter created later. The result is compared with the one PageArea finds by
    // itself.
    ASSERT_EQ(p.Diagram().GetTraceCount(), 0) << "the page loads before any trace";
    std::vector<CTrace*> t = Traces(1);
    ASSERT_NE(PageArea::Filter(t[0]), nullptr);
    EXPECT_EQ(p.page->FindFilter(t[0]), PageArea::Filter(t[0]));
    EXPECT_TRUE(Enabled("MSEMin"));
    EXPECT_TRUE(p.ui.Texts().empty());
}

TEST_F(TimeDomainPage, FindsTheFilterAfterTheFactoryClosedAndOpenedItsLibraryAgain)
{
    // Deleting these two traces takes their filters away, and the page is refreshed while the
    // diagram is empty. Anything it had kept from the first filters would be out of date when the
    // new trace arrives.
    Traces(2);
    p.Diagram().DeleteSelectedTraces();
    ASSERT_EQ(p.Diagram().GetTraceCount(), 0);
    p.Refresh();
    std::vector<CTrace*> t = Traces(1);
    ASSERT_NE(PageArea::Filter(t[0]), nullptr);
    EXPECT_EQ(p.page->FindFilter(t[0]), PageArea::Filter(t[0]));
    EXPECT_TRUE(Enabled("CBState"));
    EXPECT_TRUE(Enabled("MSEMin"));
    EXPECT_TRUE(p.ui.Texts().empty());
}

TEST_F(TimeDomainPage, TraceWithoutTheFilterIsReportedOnceAndDisablesThePage)
{
    std::vector<CTrace*> with = p.AddTraces(1);
    // Switched off at the start, so that the later call of OnStateChanged has a visible effect to
    // check.
    PageArea::Filter(with[0])->SetEnabled(false, false);
    // Set between the two AddTraces calls: the trace made before keeps its filter, while the one
    // made after has none, as the next assert confirms.
    p.Control().SetDiagramString("IncludedFilters", "");
    std::vector<CTrace*> without = p.AddTraces(1);
    ASSERT_EQ(PageArea::Filter(without[0]), nullptr);
    ASSERT_TRUE(p.SelectAll());
    const std::string report = "Filter\r\n(Не найден экземпляр фильтра TIME_DOMAIN)";
    EXPECT_EQ(p.ui.Asserts(report), 1);
    EXPECT_TRUE(EnabledControls().empty());
    DiagramKitTest::MenuRecorder* sub = nullptr;
    Menu(sub);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("disabled"), std::string::npos) << lines[1];

    // Updates, the state chosen and the low-pass button: no second report, no crash; the
    // trace with the filter still takes the state.
    p.Refresh();
    // The handlers are called directly, because their controls are disabled here and a click would
    // not get through. The null sender shows that neither needs the control that raised it.
    p.page->OnStateChanged(nullptr, true);
    EXPECT_TRUE(PageArea::Filter(with[0])->GetEnabled());
    p.page->OnSetLowPass(nullptr);
    EXPECT_EQ(p.ui.Asserts(report), 1);
    EXPECT_EQ(p.ui.Texts().size(), 1u);
}

} // namespace

namespace {

// ---------------------------------------------------------------- the selection shown

TEST_F(TimeDomainPage, BlockedFilterDisablesEverythingAndTheMenuItemButNotTheSubmenu)
{
    std::vector<CTrace*> t = Traces(1);
    ASSERT_TRUE(Enabled("MSEMin"));
    // The flag is a plain field of the filter and tells nobody of the change, so the page learns
    // of it from the Refresh below.
    PageArea::Filter(t[0])->m_blocked = true;
    p.Refresh();
    EXPECT_TRUE(p.page->FilterBlocked());
    EXPECT_TRUE(EnabledControls().empty());
    DiagramKitTest::MenuRecorder* sub = nullptr;
    Menu(sub);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("disabled"), std::string::npos) << lines[0];
    // The star is the tick. Blocking leaves the filter switched on, so the item keeps its tick
    // while it is disabled.
    EXPECT_EQ(lines[1], "  Включена 0 * disabled");

    // A math trace in the selection: the submenu itself is disabled and empty.
    PageArea::Filter(t[0])->m_blocked = false;
    p.Control().BlockPropPagesUpdate(true);
    ASSERT_TRUE(p.Diagram().AddMathTrace());
    ASSERT_TRUE(p.SelectAll());
    Menu(sub);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("disabled"), std::string::npos) << lines[0];
}

TEST_F(TimeDomainPage, FilterOnAndOffShowPartlyCheckedAndTickingSwitchesBothOn)
{
    std::vector<CTrace*> t = Traces(2);
    PageArea::Filter(t[1])->SetEnabled(false, false);
    p.Refresh();
    EXPECT_EQ(p.page->State(), FilterPage::fsMixed);
    EXPECT_EQ(p.Box("CBState")->checkState(), Qt::PartiallyChecked);
    // With one filter off, the range and the window stay disabled; the state box alone remains, as
    // the way to bring both filters to the same state.
    EXPECT_EQ(EnabledControls(), std::vector<std::string>{"CBState"});
    DiagramKitTest::MenuRecorder* sub = nullptr;
    Menu(sub);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  Включена 0") << "no tick for a mixed selection";

    // The click takes the box from partly checked to ticked, and the new state is written to the
    // filter of each selected trace, including the one that was already on.
    ClickBox("CBState");
    EXPECT_TRUE(PageArea::Filter(t[0])->GetEnabled());
    EXPECT_TRUE(PageArea::Filter(t[1])->GetEnabled());
    EXPECT_EQ(p.Box("CBState")->checkState(), Qt::Checked);
    EXPECT_TRUE(Enabled("CBDist"));

    // The menu item clears it for both.
    Menu(sub);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(lines[1], "  Включена 0 *");
    EXPECT_TRUE(sub->Choose("Включена"));
    EXPECT_FALSE(PageArea::Filter(t[0])->GetEnabled());
    EXPECT_FALSE(PageArea::Filter(t[1])->GetEnabled());
    EXPECT_EQ(p.Box("CBState")->checkState(), Qt::Unchecked);
}

TEST_F(TimeDomainPage, RangesThatDifferShowOnlyTheCommonBound)
{
    std::vector<CTrace*> t = Traces(2);
    for (int i = 0; i < 2; ++i) {
        PageArea::Filter(t[i])->SetStart(0);
        // The ranges are 0 to 10 ns and 0 to 20 ns. The centres are 5 and 10 ns and the widths 10
        // and 20 ns, so sharing a start is not enough for those two edits to show a value.
        PageArea::Filter(t[i])->SetStop((i + 1) * 10e-9);
        PageArea::Filter(t[i])->SetWindowType(WW::twHamming);
    }
    p.Refresh();
    EXPECT_EQ(Value("MSEMin"), 0);
    for (const char* name : {"MSEMax", "MSECnt", "MSEBand"})
        EXPECT_TRUE(std::isnan(Value(name))) << name << " shows " << p.Edit(name)->text().toStdString();
    EXPECT_EQ(Combo()->currentIndex(), 1);
    PageArea::Filter(t[1])->SetWindowType(WW::twNuttall);
    p.Refresh();
    // Index -1 is Qt's empty combo box: differing windows must not show one trace's choice as if
    // it held for both.
    EXPECT_EQ(Combo()->currentIndex(), -1);
}

TEST_F(TimeDomainPage, TimeAndDistanceTogetherDisableTheRangeAndPermittivity)
{
    std::vector<CTrace*> t = Traces(2);
    PageArea::Filter(t[0])->SetStart(1e-9);
    PageArea::Filter(t[0])->SetStop(2e-9);
    // One filter now counts in metres and the other in seconds, so no number in a shared edit
    // could be right for both. The window type has no unit and stays editable.
    PageArea::Filter(t[1])->SetStimulusType(DiagramKit::stDistance);
    p.Refresh();
    // The value 2 stands for a selection holding both kinds; the distance box shows it as partly
    // checked.
    EXPECT_EQ(p.page->StimulusType(), 2);
    EXPECT_EQ(p.Box("CBDist")->checkState(), Qt::PartiallyChecked);
    for (const char* name : kValueEdits) {
        EXPECT_FALSE(Enabled(name)) << name;
        EXPECT_TRUE(std::isnan(Value(name))) << name;
    }
    EXPECT_TRUE(Enabled("CBDist"));
    EXPECT_TRUE(Enabled("ComboWindow"));
}

// ---------------------------------------------------------------- editing the range

TEST_F(TimeDomainPage, StartAndStopGiveCentreAndWidthAndBack)
{
    CFltTimeDomain* f = OneTrace(0, 50e-9);
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(Value("MSECnt"), 25e-9);
    // The typed number is read in the nanoseconds the edit shows, so 10 arrives as 10e-9. Start
    // goes first and the range passes through 10 to 50 ns before 10 to 30 ns, never reversed,
    // which is why no warning may appear.
    p.Enter("MSEMin", "10");
    p.Enter("MSEMax", "30");
    EXPECT_DOUBLE_EQ(f->GetStart(), 10e-9);
    EXPECT_DOUBLE_EQ(f->GetStop(), 30e-9);
    EXPECT_DOUBLE_EQ(Value("MSECnt"), 20e-9);
    EXPECT_DOUBLE_EQ(Value("MSEBand"), 20e-9);
    EXPECT_EQ(p.Edit("MSECnt")->GetUnits(), "с");

    // Centre and width are turned back into bounds: 5 - 4/2 = 3 ns and 5 + 4/2 = 7 ns.
    p.Enter("MSECnt", "5");
    p.Enter("MSEBand", "4");
    EXPECT_DOUBLE_EQ(f->GetStart(), 3e-9);
    EXPECT_DOUBLE_EQ(f->GetStop(), 7e-9);
    EXPECT_DOUBLE_EQ(Value("MSEMin"), 3e-9);
    EXPECT_DOUBLE_EQ(Value("MSEMax"), 7e-9);
    EXPECT_TRUE(p.ui.Messages().empty());
}

// The shown centre comes from the rounded bounds and is then rounded itself. For the distance
// case, (1.235 + 2.000) / 2 = 1.6175 shows as 1.618, while the raw bounds would give 1.61748 and
// show 1.617.
TEST_F(TimeDomainPage, RangeIsRoundedToPicosecondsOrMillimetresWithTheUnitsLimits)
{
    struct Case {
        const char* name;
        DiagramKit::EStimulusType type;
        double start, stop;       // given to the filter in its unit
        double shownStart, shownStop, shownCentre;
        const char* unit;
        double limit, step;
    };
    const Case cases[] = {
        {"time", DiagramKit::stTime, 10.0004e-9, 29.9996e-9, 10e-9, 30e-9, 20e-9, "с", 1.0, 1e-9},
        {"distance", DiagramKit::stDistance, 1.23456, 2.0004, 1.235, 2.0, 1.618, "м", 100000, 0.01},
    };
    std::vector<CTrace*> t = Traces(1);
    CFltTimeDomain* f = PageArea::Filter(t[0]);
    for (const Case& c : cases) {
        // The type must be set before the bounds, since the filter takes them in its current unit.
        f->SetStimulusType(c.type);
        f->SetStart(c.start);
        f->SetStop(c.stop);
        p.Refresh();
        EXPECT_EQ(p.Box("CBDist")->isChecked(), c.type == DiagramKit::stDistance) << c.name;
        // The tolerance is relative and far below the rounding step, so an unrounded 10.0004 ns in
        // the edit would fail.
        EXPECT_NEAR(Value("MSEMin"), c.shownStart, c.shownStart * 1e-12) << c.name;
        EXPECT_NEAR(Value("MSEMax"), c.shownStop, c.shownStop * 1e-12) << c.name;
        EXPECT_NEAR(Value("MSECnt"), c.shownCentre, c.shownStop * 1e-12)
            << c.name;
        for (const char* name : {"MSEMin", "MSEMax", "MSECnt", "MSEBand"}) {
            TOrbSpinEdit* e = p.Edit(name);
            EXPECT_EQ(e->GetUnits(), c.unit) << c.name << " " << name;
            EXPECT_EQ(e->GetMaxValue(), c.limit) << c.name << " " << name;
            EXPECT_EQ(e->GetMinValue(), -c.limit) << c.name << " " << name;
            EXPECT_EQ(e->GetIncrement(), c.step) << c.name << " " << name;
        }
        EXPECT_EQ(Enabled("MSEEpsilon"), c.type == DiagramKit::stDistance) << c.name;
    }
    // A step the user set survives an update that keeps the unit.
    p.Edit("MSEMin")->SetIncrement(0.5);
    p.Refresh();
    EXPECT_EQ(p.Edit("MSEMin")->GetIncrement(), 0.5);
}

TEST_F(TimeDomainPage, DistanceBoxAndPermittivityReachTheFilter)
{
    CFltTimeDomain* f = OneTrace(0, 10e-9);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(Enabled("MSEEpsilon"));
    ClickBox("CBDist");
    EXPECT_EQ(f->GetStimulusType(), DiagramKit::stDistance);
    EXPECT_TRUE(Enabled("MSEEpsilon"));
    EXPECT_EQ(p.Edit("MSEMax")->GetUnits(), "м");
    // The filter now gives its stop in metres while the edit rounds to millimetres, hence the
    // tolerance. Comparing with the filter keeps the test free of the conversion formula.
    EXPECT_NEAR(Value("MSEMax"), f->GetStop(), 1e-3);
    p.Enter("MSEEpsilon", "4");
    EXPECT_EQ(f->GetPermittivity(), 4);
    EXPECT_EQ(Value("MSEEpsilon"), 4);
    EXPECT_NEAR(Value("MSEMax"), f->GetStop(), 1e-3);
}

// A refused range must not hold back the rest of the apply: 30 ns as the start lies above the stop
// of 2 ns, so both bounds stay as they were, yet the new window type is stored.
TEST_F(TimeDomainPage, ReversedRangeWarnsOncePerTraceAndWritesTheOtherChanges)
{
    std::vector<CTrace*> t = Traces(2);
    for (CTrace* trace : t) {
        PageArea::Filter(trace)->SetStart(1e-9);
        PageArea::Filter(trace)->SetStop(2e-9);
    }
    p.Refresh();
    // Start typed (not yet taken), then the window chosen: both go in one apply.
    TOrbSpinEdit* start = p.Edit("MSEMin");
    // Typing without Enter leaves the value pending when the focus moves on. Were the range also
    // applied on leaving the edit, two traces would give four warnings instead of two.
    start->setFocus();
    start->selectAll();
    QTest::keyClicks(start, "30");
    Combo()->setFocus();
    // Moves the window from index 0 to index 1, which is twHamming.
    QTest::keyClick(Combo(), Qt::Key_Down);
    const std::vector<Platform::MessageRequest> boxes = p.ui.Messages();
    ASSERT_EQ(boxes.size(), 2u) << "one warning per selected trace";
    EXPECT_EQ(boxes[0].caption, "Некорректный диапазон");
    EXPECT_EQ(boxes[0].text,
              "Верхняя граница диапазона должна превышать нижнюю границу диапазона");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Warning);
    for (CTrace* trace : t) {
        EXPECT_DOUBLE_EQ(PageArea::Filter(trace)->GetStart(), 1e-9);
        EXPECT_DOUBLE_EQ(PageArea::Filter(trace)->GetStop(), 2e-9);
        EXPECT_EQ(PageArea::Filter(trace)->GetWindowType(), WW::twHamming);
    }
    // The page shows the filters' real range again.
    EXPECT_DOUBLE_EQ(Value("MSEMin"), 1e-9);
    EXPECT_EQ(Combo()->currentIndex(), 1);
}

} // namespace

namespace {

// ---------------------------------------------------------------- the mode window

TEST_F(TimeDomainPage, ModeWindowOpensFromTheButtonAndItsControlsReachTheFilter)
{
    std::vector<CTrace*> t = Traces(1);
    CFltTimeDomain* f = PageArea::Filter(t[0]);
    p.Refresh();
    ASSERT_TRUE(Extra()->isVisible());
    ASSERT_TRUE(Enabled("SBExtra"));
    EXPECT_EQ(p.page->ModeWindow(), nullptr) << "made on first showing";
    Click(Extra());
    ASSERT_NE(p.page->ModeWindow(), nullptr);
    EXPECT_TRUE(p.page->ModeWindow()->isVisible());
    EXPECT_TRUE(Extra()->GetDown());
    EXPECT_EQ(p.page->ModeWindow()->windowTitle(), "Режим преобразования");
    EXPECT_EQ(p.page->ModeWindow()->minimumSize(), p.page->ModeWindow()->maximumSize())
        << "not resizable";
    EXPECT_EQ(Type()->ItemIndex(), 0);
    EXPECT_TRUE(Radio("RBPulse")->isChecked());
    EXPECT_FALSE(Enabled("CBOhms")) << "impulse: no impedance";

    // A step response makes the impedance box available, so the order here matters: before this
    // click the next one would have no effect.
    Click(Radio("RBStep"));
    EXPECT_TRUE(f->IsStepResponse());
    ASSERT_TRUE(Enabled("CBOhms"));
    ClickBox("CBOhms");
    EXPECT_TRUE(f->IsStepResponseInOhms());
    EXPECT_TRUE(p.Box("CBOhms")->isChecked());

    EXPECT_FALSE(Enabled("MSEZero")) << "automatic 0 Hz value";
    // The box starts ticked, so this click clears it and releases the edit for the value at 0 Hz.
    ClickBox("CBAutoZero");
    EXPECT_FALSE(f->IsAutoZeroMode());
    ASSERT_TRUE(Enabled("MSEZero"));
    p.Enter("MSEZero", "0.25");
    EXPECT_EQ(f->GetResponseZeroValue(), 0.25);

    Click(Type()->Item(1));
    EXPECT_EQ(f->GetConversionType(), WW::ctBandPass);
    for (const char* name : {"GBZero", "CBAutoZero", "MSEZero", "RBPulse", "RBStep", "CBOhms"})
        EXPECT_FALSE(Enabled(name)) << "band pass: " << name;
    // The group box itself stays enabled, so the two response buttons in it have to be disabled
    // one by one.
    EXPECT_TRUE(p.Find("GBRespType")->isEnabled());
    EXPECT_TRUE(Enabled("RGType"));

    // Closing only hides it and raises the button.
    p.page->ModeWindow()->close();
    EXPECT_FALSE(Extra()->GetDown());
    ASSERT_NE(p.page->ModeWindow(), nullptr);
    Click(Extra());
    EXPECT_TRUE(p.page->ModeWindow()->isVisible());
}

TEST_F(TimeDomainPage, ImpedanceOnlyForAStepOfAPlainComplexMeasurement)
{
    struct Case {
        const char* name;
        const char* quantity;
        bool step;
        bool offered;
    };
    const Case cases[] = {{"Cmplx step", "Cmplx", true, true},
                          {"Cmplx impulse", "Cmplx", false, false},
                          {"Cmplx_Z step", "Cmplx_Z", true, false}};
    for (const Case& c : cases) {
        // Each case has its own area because the quantity is set on the channel before any trace
        // is made from it. The filter is set up before SelectAll, so no Refresh is needed.
        PageArea area;
        area.channel->SetResponseQuantity(c.quantity);
        std::vector<CTrace*> t = area.AddTraces(1);
        ASSERT_EQ(t.size(), 1u) << c.name;
        CFltTimeDomain* f = PageArea::Filter(t[0]);
        f->SetEnabled(true, false);
        f->UseStepResponse(c.step);
        // Switched on in all three cases, so a clear box shows that the page also checks whether
        // impedance applies and does not simply copy the filter's flag.
        f->ShowStepResponseInOhms(true);
        ASSERT_TRUE(area.SelectAll());
        QCheckBox* ohms = area.Box("CBOhms");
        EXPECT_EQ(ohms->isEnabled(), c.offered) << c.name;
        EXPECT_EQ(ohms->isChecked(), c.offered) << c.name;
        EXPECT_TRUE(area.ui.Texts().empty()) << c.name;
    }
}

TEST_F(TimeDomainPage, ScalarTraceShowsBandPassThatCannotChangeAndNoModeButton)
{
    // Set before the traces are made, so they start on a channel that is not complex. The filter
    // still works there, which is why the range stays editable, but the signal type is fixed at
    // index 1.
    p.channel->SetResponseQuantity("dB");
    std::vector<CTrace*> t = Traces(1);
    ASSERT_FALSE(PageArea::Filter(t[0])->m_blocked);
    p.Refresh();
    EXPECT_TRUE(Enabled("MSEMin"));
    EXPECT_EQ(Type()->ItemIndex(), 1);
    EXPECT_EQ(Type()->Item(1)->text(), "Радиосигнал");
    EXPECT_FALSE(Enabled("RGType"));
    // Qt's isHidden tells that the button itself was hidden; a test of visibility could also pass
    // because a parent is not shown.
    EXPECT_TRUE(Extra()->isHidden()) << "not a complex channel";
}

TEST_F(TimeDomainPage, ModeWindowClosesAndItsButtonDisablesWhenTheFilterLeavesComplexMode)
{
    std::vector<CTrace*> t = Traces(1);
    // The window has to be open first, or its closing below would prove nothing.
    Click(Extra());
    ASSERT_TRUE(p.page->ModeWindow() && p.page->ModeWindow()->isVisible());
    // The trace's source no longer complex on a complex channel: the filter cannot work.
    t[0]->SetSrcQuantity(DiagramKit::dvtResponse, "dB");
    t[0]->FiltersTraceChanged();
    ASSERT_FALSE(PageArea::Filter(t[0])->IsInComplexMode());
    p.Refresh();
    EXPECT_FALSE(p.page->ModeWindow()->isVisible());
    EXPECT_FALSE(Extra()->GetDown());
    EXPECT_FALSE(Enabled("SBExtra"));
}

TEST_F(TimeDomainPage, LowPassButtonSendsTheHarmonicGridForOneTraceOnly)
{
    std::vector<std::string> sent;
    p.Control().OnParameter = [&sent](DiagramKit::MeasurementInterface*, const char* name,
                                      double a, double b) {
        // Other parameters may pass through the same hook, so just this one is recorded.
        if (std::string(name) == "Stimulus")
            sent.push_back(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
    };
    std::vector<CTrace*> t = Traces(2);
    // Two selected traces must send nothing by either way: the click goes through the button and
    // its enabled state, the direct call tests the handler's own check.
    Click(p.Find<QPushButton>("ButLowPass"));
    p.page->OnSetLowPass(p.Find("ButLowPass"));
    EXPECT_TRUE(sent.empty()) << "two traces";
    p.Control().BlockPropPagesUpdate(true);
    p.Diagram().SelectTrace(0);
    p.Refresh();
    ASSERT_EQ(p.page->GetSelTracesCount(), 1u);
    Click(Extra());
    Click(p.Find<QPushButton>("ButLowPass"));
    ASSERT_EQ(sent.size(), 1u);
    // 201 points up to 2.01 GHz: a grid from 10 MHz.
    EXPECT_EQ(sent[0], "Stimulus 10000000.000000 2010000000.000000");
}

TEST_F(TimeDomainPage, ModeWindowSitsBesideThePageAndIsPutBackWhenOffTheScreen)
{
    Traces(1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Three quarters across puts the page in the right half, where the window has to open on its
    // left. A window system may carry out a move later, so the test waits for the new position
    // before reading it.
    p.frame->move(screen.width() * 3 / 4, 200);
    ASSERT_TRUE(WaitFor([&] { return p.frame->mapToGlobal(QPoint(0, 0)).x() > screen.width() / 2; }));
    Click(Extra());
    QWidget* w = p.page->ModeWindow();
    ASSERT_NE(w, nullptr);
    const QPoint right = p.frame->mapToGlobal(QPoint(0, 0));
    // The gap is 20 pixels, measured with the window's borders: a window 300 wide beside a page at
    // x = 1440 starts at 1440 - 320 = 1120. Its top lies half its height above the top of the
    // page.
    EXPECT_EQ(w->frameGeometry().left(), right.x() - (w->frameGeometry().width() + 20));
    EXPECT_EQ(w->frameGeometry().top(), right.y() - w->frameGeometry().height() / 2);

    // Off the screen, closed and shown again: back beside the page, now in the left half.
    Click(Extra());
    EXPECT_FALSE(w->isVisible());
    p.frame->move(40, 300);
    ASSERT_TRUE(WaitFor([&] { return p.frame->mapToGlobal(QPoint(0, 0)).x() < screen.width() / 2; }));
    // Moved while hidden, so the next showing has to notice the position and correct it.
    w->move(-500, 100);
    Click(Extra());
    EXPECT_TRUE(w->isVisible());
    const QPoint left = p.frame->mapToGlobal(QPoint(0, 0));
    // In the left half the window goes to the other side, 15 pixels past the right edge of the
    // page.
    EXPECT_EQ(w->frameGeometry().left(), left.x() + p.frame->width() + 15);
    EXPECT_EQ(w->frameGeometry().top(), left.y() - w->frameGeometry().height() / 2);
    // On the screen it stays where the user left it.
    Click(Extra());
    // This position is on the screen but not beside the page, so it tells keeping the place apart
    // from placing the window anew on each showing.
    w->move(100, 100);
    Click(Extra());
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(100, 100));
}

} // namespace
