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
const char* const kValueEdits[] = {"MSEMin", "MSEMax", "MSECnt", "MSEBand", "MSEEpsilon"};

class TimeDomainPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(p.page, nullptr) << "SheetTimeDomain.so did not load from " DIAGRAM_PLUGINS_DIR;
        ASSERT_NE(p.frame, nullptr);
        p.frame->show();
    }
    // n traces with their filters switched on, all selected.
    std::vector<CTrace*> Traces(int n, bool enabled = true)
    {
        std::vector<CTrace*> traces = p.AddTraces(n);
        EXPECT_EQ(static_cast<int>(traces.size()), n);
        for (CTrace* t : traces) {
            EXPECT_NE(PageArea::Filter(t), nullptr);
            if (PageArea::Filter(t))
                PageArea::Filter(t)->SetEnabled(enabled, false);
        }
        EXPECT_TRUE(p.SelectAll());
        return traces;
    }
    bool Enabled(const char* name)
    {
        QWidget* w = p.Find(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->isEnabled();
    }
    // The names of the enabled controls.
    std::vector<std::string> EnabledControls()
    {
        std::vector<std::string> out;
        for (const char* name : kControls)
            if (Enabled(name))
                out.push_back(name);
        return out;
    }
    double Value(const char* name) { return p.Edit(name)->GetValue(); }
    QComboBox* Combo() { return p.Find<QComboBox>("ComboWindow"); }
    SheetTimeDomain::TRadioGroup* Type() { return p.Find<SheetTimeDomain::TRadioGroup>("RGType"); }
    QRadioButton* Radio(const char* name) { return p.Find<QRadioButton>(name); }
    OrbComp::TOrbSpeedButton* Extra() { return p.Find<OrbComp::TOrbSpeedButton>("SBExtra"); }
    void Click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void ClickBox(const char* name) { Click(p.Box(name)); }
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
    std::unique_ptr<DiagramKitTest::MenuRecorder> recorder;
};

TEST_F(TimeDomainPage, IdentityFrameAndEveryControlNamedWithItsCaptionAndHint)
{
    EXPECT_EQ(p.page->GetName(), "Time domain");
    EXPECT_EQ(p.page->FilterAttached(), "TIME_DOMAIN");
    EXPECT_EQ(p.page->GetHint(), "Отображение сигнала во временной области (ВО)");
    EXPECT_EQ(p.page->ToolBar(p.frame, p.frame), nullptr);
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
    ASSERT_EQ(p.Diagram().GetTraceCount(), 0) << "the page loads before any trace";
    std::vector<CTrace*> t = Traces(1);
    ASSERT_NE(PageArea::Filter(t[0]), nullptr);
    EXPECT_EQ(p.page->FindFilter(t[0]), PageArea::Filter(t[0]));
    EXPECT_TRUE(Enabled("MSEMin"));
    EXPECT_TRUE(p.ui.Texts().empty());
}

TEST_F(TimeDomainPage, FindsTheFilterAfterTheFactoryClosedAndOpenedItsLibraryAgain)
{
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
    PageArea::Filter(with[0])->SetEnabled(false, false);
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
    p.page->OnStateChanged(nullptr, true);
    EXPECT_TRUE(PageArea::Filter(with[0])->GetEnabled());
    p.page->OnSetLowPass(nullptr);
    EXPECT_EQ(p.ui.Asserts(report), 1);
    EXPECT_EQ(p.ui.Texts().size(), 1u);
}

} // namespace
