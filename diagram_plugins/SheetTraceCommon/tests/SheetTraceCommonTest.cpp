// The main trace page as a user meets it: the library loaded by a real area from
// bin/diagram_plugins, channels of the area with their "channel" and "group" parameters, traces
// selected by clicks in the trace list, choices made on the page's selectors and in its menu,
// keys pressed in the trace list, boxes and file dialogs answered by the script.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "FlowCoreGui/Docking.h"
#include "PageFixture.h"
#include "TestSupport/Process.h"
#include "ViewFixture.h"

namespace {

using DiagramKit::CMeasurement;
using DiagramKit::CTrace;
using Lines = std::vector<std::string>;
using Platform::MsgResult;

// Each test gets an area of its own with the page loaded from its library. The usual order is to
// name the measurements, add the traces, then select rows: the page reads names and parameters
// when it updates, so names set after Select would not show until the next update.
class MainPage : public ::testing::Test {
protected:
    MainPage() : area({800, 600}, DIAGRAM_PLUGINS_DIR)
    {
        // A page that did not load leaves null here. The check waits for SetUp, since gtest's
        // fatal assertions return from the function and cannot be used in a constructor.
        page = DiagramPluginsTest::PageNamed(area.Control(), "Main");
        toolbarParent.resize(900, 40);
    }
    void SetUp() override
    {
        ASSERT_NE(page, nullptr) << "SheetTraceCommon.so did not load from " DIAGRAM_PLUGINS_DIR;
        // ToolBar returns void*, so the cast is unchecked and has to name the type the page really
        // made. The call comes before any selection, which is the state the load test looks at.
        bar = static_cast<FlowGui::TTBXToolbar*>(page->ToolBar(&toolbarParent, &toolbarParent));
        ASSERT_NE(bar, nullptr);
        // The object names are the ones the page's ToolBar gives its selectors; renaming them
        // there breaks this lookup.
        channels = toolbarParent.findChild<QComboBox*>("ChannelSelector");
        measurements = toolbarParent.findChild<QComboBox*>("MeasurementSelector");
        ASSERT_NE(channels, nullptr);
        ASSERT_NE(measurements, nullptr);
    }
    // Another channel of the area, named, with its "channel" and "group" parameters (empty: none).
    CMeasurement* Measure(const char* name, const char* channel = "", const char* group = "")
    {
        // The area's own Channel was there first, so it keeps index 0 and the measurements made
        // here follow as 1, 2 and so on. The menu tags expected in the tests count on this.
        CMeasurement* m = area.Area->CreateMeasurement();
        DiagramKitTest::SetUpS21(*m);
        Name(m, name, channel, group);
        return m;
    }
    static void Name(CMeasurement* m, const char* name, const char* channel, const char* group)
    {
        m->SetName(name);
        // An empty argument leaves the parameter unset instead of setting it to an empty text, so
        // the tests cover measurements that lack it.
        if (*channel)
            m->SetParameter("channel", channel);
        if (*group)
            m->SetParameter("group", group);
    }
    // A sweep of 11 points into the channel.
    void Fill(CMeasurement* m)
    {
        std::vector<double> x, y;
        for (int i = 0; i < 11; ++i) {
            // The points run from x = 1, y = -40 to x = 401, y = -10. The tests wait for the
            // trace's point count after this call before they use the data.
            x.push_back(1 + i * 40);
            y.push_back(-40 + i * 3);
        }
        m->SetPointsCount(11);
        m->AddData(0, 11, x.data(), y.data(), nullptr, true);
    }
    // Measuring traces on the first diagram fed by the given channels.
    std::vector<CTrace*> Traces(const std::vector<CMeasurement*>& sources)
    {
        DiagramKit::CDiagram& diagram = area.Diagram(0);
        std::vector<CTrace*> traces;
        for (CMeasurement* m : sources) {
            EXPECT_TRUE(area.AddDataTraces(0, 1));
            // The trace just added is the last of the diagram. It is then moved to the wanted
            // measurement, so the returned vector follows the order of sources and, on a diagram
            // that was empty, the rows of the list.
            CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
            trace->AssignMeasurement(m);
            traces.push_back(trace);
        }
        // The list has to show the new rows before Select can click them.
        area.List(0).Refresh();
        return traces;
    }
    // The rows selected in the trace list (as clicks and Ctrl+clicks select them); then the
    // pages see the selection.
    void Select(const std::vector<int>& rows) { DiagramPluginsTest::SelectRows(area, rows); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The page's shortcuts do not work window-wide: the key has to go to the trace list, which
        // passes it on to the page's KeyDown.
        area.List(0).setFocus();
        QTest::keyClick(&area.List(0), key, modifiers);
    }
    static QStringList Items(QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // The menu the page adds, as the recorder's lines.
    Lines MenuLines() { return DiagramPluginsTest::MenuLines(*page); }
    static std::string MeasurementOf(CTrace* trace)
    {
        // Gives "S12/Кнл2" for a measurement with a channel and "S12/" for one without, so one
        // comparison checks both the name and the channel.
        DiagramKit::MeasurementInterface* m = trace->Measurement();
        return m ? m->GetName() + "/" + m->GetParameter("channel") : std::string("none");
    }
    DiagramKit::CDiagramControl& Control() { return area.Control(); }

    DiagramKitViewTest::AreaFixture area;
    DiagramKit::CPropPageView* page = nullptr;
    FlowGui::TTBXToolbar* bar = nullptr;
    QComboBox* channels = nullptr;
    QComboBox* measurements = nullptr;
    // Declared after area, so it is destroyed first, together with the selectors inside it. The
    // page is still there then and holds the selectors through QPointer, which turns null.
    QWidget toolbarParent;
};

// The recorder writes the caption, the tag, the shortcut in brackets and "pic" for a picture. In
// the lines of the tests below ">" opens a submenu, two spaces mark one level of depth, "*" is a
// checked item and "(o)" a radio item. These five lines are what one selected trace gives; several
// selected traces give three.
const Lines kCommands = {"-", "&Запомнить 0 [Ctrl+R] pic", "&Сохранить... 0 [Ctrl+F] pic",
                         "&Удалить 0 [Del] pic", "-"};

Lines With(Lines head, const Lines& tail)
{
    // head is taken by value, so the shared kCommands stays unchanged.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(MainPage, LoadsAsAToolbarPageWithoutFrameOrAutomationObject)
{
    EXPECT_EQ(page->GetFrame(), nullptr);
    EXPECT_EQ(page->GetHint(), "Настройка параметров и фильтров выделенных трасс(-ы)");
    EXPECT_EQ(page->GetType(), "Трасса");
    EXPECT_EQ(bar->Caption(), "Измеряемая величина");
    EXPECT_EQ(bar->property("tag").toInt(), 1);
    EXPECT_EQ(channels->toolTip(), "Измерительный канал");
    EXPECT_EQ(measurements->toolTip(), "Измерение");
    // ToolBar ends with an Update, and with no trace selected that disables both selectors.
    EXPECT_FALSE(channels->isEnabled()); // nothing selected
    EXPECT_FALSE(measurements->isEnabled());
    auto control = Platform::Ptr<DiagramKit::IDiagramControl_COM>();
    Platform::Ptr<Platform::IDispatch> object =
        Platform::Ptr<Platform::IDispatch>::adopt(Control().GetAutomationInterface());
    ASSERT_EQ(Platform::Query(object, control), Platform::S_OK);
    Platform::Ptr<Platform::IDispatch> pageObject;
    // The call succeeds and still hands back no object: the page is known by its name but has
    // nothing to automate.
    EXPECT_EQ(control->get_PropPage("Main", &pageObject), Platform::S_OK);
    EXPECT_FALSE(pageObject);
}

// Measurements without "channel" form one unnamed channel: no channel selector, the
// measurements straight under "&Измерение".
TEST_F(MainPage, MeasurementsWithoutChannelListDirectly)
{
    CMeasurement* s11 = Measure("S11");
    Measure("S12");
    std::vector<CTrace*> t = Traces({area.Channel});
    Select({0});
    EXPECT_FALSE(page->ToolItemVisible(channels));
    EXPECT_TRUE(page->ToolItemVisible(measurements));
    EXPECT_FALSE(bar->isHidden());
    // The area's own channel comes first, then the measurements in the order they were made.
    EXPECT_EQ(Items(measurements), (QStringList{"S21", "S11", "S12"}));
    EXPECT_EQ(measurements->currentIndex(), 0);
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    EXPECT_EQ(lines,
              With(kCommands, {">&Измерение", "  S21 0 * (o)", "  S11 1 (o)", "  S12 2 (o)"}));
    // Choosing runs the item's handler with tag 1, which decodes to channel 0, measurement 1.
    ASSERT_TRUE(menu.Sub("&Измерение")->Choose("S11"));
    EXPECT_EQ(t[0]->Measurement(), s11);
    EXPECT_EQ(measurements->currentIndex(), 1); // the page follows
    // The selector: one down is S12.
    measurements->setFocus();
    // The arrow key moves the selector from index 1 to 2 and fires its signal, so this goes
    // through the selector's path, where the tag is -1, and not the menu's.
    QTest::keyClick(measurements, Qt::Key_Down);
    EXPECT_EQ(MeasurementOf(t[0]), "S12/");
}

// One measurement: no submenu, and the toolbar hides itself.
TEST_F(MainPage, OneMeasurementHidesTheToolbarAndTheSubmenu)
{
    Traces({area.Channel});
    // Still visible, because Update returns early while nothing is selected and does not reach the
    // step that hides the bar.
    EXPECT_FALSE(bar->isHidden());
    Select({0});
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(MenuLines(), kCommands);
}

// One measurement per channel: the channels as plain items, no measurement selector.
TEST_F(MainPage, OneMeasurementPerChannelListsTheChannels)
{
    Name(area.Channel, "S21", "Кнл1", "");
    CMeasurement* second = Measure("S11", "Кнл2");
    std::vector<CTrace*> t = Traces({area.Channel});
    Select({0});
    EXPECT_TRUE(page->ToolItemVisible(channels));
    EXPECT_FALSE(page->ToolItemVisible(measurements));
    EXPECT_EQ(Items(channels), (QStringList{"Кнл1", "Кнл2"}));
    EXPECT_EQ(channels->currentIndex(), 0);
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    // These are plain items without the radio mark. The second tag is 1 << 16 = 65536: channel 1,
    // measurement 0.
    EXPECT_EQ(lines, With(kCommands, {">&Измерение", "  Кнл1 0 *", "  Кнл2 65536"}));
    // The item of a channel chooses its measurement.
    ASSERT_TRUE(menu.Sub("&Измерение")->Choose("Кнл2"));
    EXPECT_EQ(t[0]->Measurement(), second);
}

// Traces of two channels: nothing shown, the measurement selector disabled; a channel chosen
// moves each trace to the measurement of its own name there, or to the first.
TEST_F(MainPage, TracesOfTwoChannelsMoveTogether)
{
    Name(area.Channel, "S11", "Кнл1", "");
    CMeasurement* s21 = Measure("S21", "Кнл1");
    Measure("S11", "Кнл2");
    Measure("S21", "Кнл2");
    CMeasurement* s12 = Measure("S12", "Кнл2");
    // Row 0 is S11 of the first channel, row 1 is S12 of the second and row 2 is S21 of the first.
    // Rows 1 and 2 therefore differ in both channel and measurement.
    std::vector<CTrace*> t = Traces({area.Channel, s12, s21});
    EXPECT_EQ(MeasurementOf(t[1]), "S12/Кнл2");
    Select({1, 2});
    EXPECT_EQ(Items(channels), (QStringList{"Кнл1", "Кнл2"}));
    EXPECT_EQ(channels->currentIndex(), -1);
    EXPECT_EQ(measurements->currentIndex(), -1);
    // The measurement selector is filled from the common channel; without one it stays empty.
    EXPECT_EQ(measurements->count(), 0);
    EXPECT_TRUE(channels->isEnabled());
    EXPECT_FALSE(measurements->isEnabled());
    // The tags count anew within each channel: the second channel starts at 65536, so its S12,
    // third in the list, is 65538. Two selected traces leave Delete as the one command.
    EXPECT_EQ(MenuLines(),
              With({"-", "&Удалить 0 [Del] pic", "-"},
                   {">&Измерение", "  >Кнл1", "    S11 0 (o)", "    S21 1 (o)", "  >Кнл2",
                    "    S11 65536 (o)", "    S21 65537 (o)", "    S12 65538 (o)"}));
    // Кнл1 chosen: S12 has no namesake there and takes the first, S21 keeps its name.
    channels->setCurrentIndex(0);
    // The traces had no common measurement, so each one looked up its own name: S12 was not found
    // and fell back to index 0, S21 was found at index 1.
    EXPECT_EQ(MeasurementOf(t[1]), "S11/Кнл1");
    EXPECT_EQ(MeasurementOf(t[2]), "S21/Кнл1");
    EXPECT_EQ(MeasurementOf(t[0]), "S11/Кнл1"); // not selected

    // One trace: its measurement index is kept where the new channel has as many, else the
    // first is taken.
    Select({2});
    EXPECT_EQ(measurements->currentIndex(), 1);
    channels->setCurrentIndex(1);
    // The second channel has three measurements, so index 1 is still valid and is kept.
    EXPECT_EQ(MeasurementOf(t[2]), "S21/Кнл2");
    QTest::keyClick(measurements, Qt::Key_Down);
    EXPECT_EQ(MeasurementOf(t[2]), "S12/Кнл2");
    channels->setCurrentIndex(0);
    // Index 2 does not exist in a channel of two, so the first measurement is taken. The name is
    // not looked up here, because a single trace has a known index.
    EXPECT_EQ(MeasurementOf(t[2]), "S11/Кнл1");
}

// Groups A, A, none, B: submenu A, a separator, the third, a separator, submenu B.
TEST_F(MainPage, GroupsMakeSubmenus)
{
    Name(area.Channel, "S21", "", "A");
    CMeasurement* s11 = Measure("S11", "", "A");
    Measure("S12");
    CMeasurement* s22 = Measure("S22", "", "B");
    // The trace starts on the second measurement of group A, so the first menu has to mark both
    // that item and its submenu.
    std::vector<CTrace*> t = Traces({s11});
    Select({0});
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    // The tags run on through the groups from 0 to 3: they count positions in the channel, not in
    // the submenu.
    EXPECT_EQ(lines, With(kCommands, {">&Измерение", "  >A *", "    S21 0 (o)", "    S11 1 * (o)",
                                      "  -", "  S12 2 (o)", "  -", "  >B", "    S22 3 (o)"}));
    ASSERT_TRUE(menu.Sub("&Измерение")->Sub("B")->Choose("S22"));
    EXPECT_EQ(t[0]->Measurement(), s22);
    // The check marks follow the choice.
    Lines again = MenuLines();
    // The first five lines are the commands in kCommands; the submenu starts after them.
    EXPECT_EQ(Lines(again.begin() + 5, again.end()),
              (Lines{">&Измерение", "  >A", "    S21 0 (o)", "    S11 1 (o)", "  -", "  S12 2 (o)",
                     "  -", "  >B *", "    S22 3 * (o)"}));
}

// A memory trace among the selection disables both selectors and the submenu.
TEST_F(MainPage, MemoryTracesDisableTheChoice)
{
    Measure("S11");
    std::vector<CTrace*> t = Traces({area.Channel});
    Fill(area.Channel);
    // The trace needs its points before it can be remembered.
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return t[0]->Count() > 0; }));
    // Remembered through the diagram directly, so that this test does not depend on the page's own
    // command.
    ASSERT_NE(area.Diagram(0).RememberTrace(t[0], ""), nullptr);
    area.List(0).Refresh();
    ASSERT_EQ(area.Diagram(0).GetTraceCount(), 2);
    Select({0, 1});
    EXPECT_FALSE(channels->isEnabled());
    EXPECT_FALSE(measurements->isEnabled());
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    // Two selected traces give three command lines, hence the offset of 3. S21 is still checked,
    // because the memory trace reports the same measurement as its source; the entries are there
    // but cannot be chosen.
    EXPECT_EQ(Lines(lines.begin() + 3, lines.end()),
              (Lines{">&Измерение disabled", "  S21 0 * (o) disabled", "  S11 1 (o) disabled"}));
    EXPECT_FALSE(menu.Sub("&Измерение")->Choose("S11"));
    EXPECT_EQ(MeasurementOf(t[0]), "S21/");
    // The measured trace alone: the choice is back.
    Select({0});
    EXPECT_TRUE(channels->isEnabled());
    EXPECT_TRUE(measurements->isEnabled());
}

// A diagram that does not list one of its channels (a channel being taken away): the real
// diagram in all else.
class UnlistingFace : public DiagramKit::DiagramInterface {
public:
    // Wraps a real diagram without owning it or the hidden measurement; both have to outlive this
    // object. Apart from Measurement and MeasurementCount, the methods pass straight through.
    UnlistingFace(DiagramInterface* d, DiagramKit::MeasurementInterface* hidden)
        : d(d), hidden(hidden)
    {
    }
    bool GetActive() override { return d->GetActive(); }
    Platform::IDispatch* GetAutomationInterface() override { return d->GetAutomationInterface(); }
    std::string GetName() override { return d->GetName(); }
    DiagramKit::IChartCanvas* GetChartCanvas() override { return d->GetChartCanvas(); }
    DiagramKit::ChartModel* GetChartControl() override { return d->GetChartControl(); }
    DiagramKit::TRect GetChartWindowBounds() override { return d->GetChartWindowBounds(); }
    DiagramKit::DiagramControlInterface* GetControl() override { return d->GetControl(); }
    void LockChart(bool lock) override { d->LockChart(lock); }
    DiagramKit::TMetafile* CreateMetafile(int w, int h, bool bw, bool bg) override
    {
        return d->CreateMetafile(w, h, bw, bg);
    }
    void SetActive(bool active) override { d->SetActive(active); }
    void SetName(std::string name) override { d->SetName(name); }
    void SetVisible(bool visible) override { d->SetVisible(visible); }
    int Serialize(PLCore::CXmlNode e, const char* n) override { return d->Serialize(e, n); }
    int Deserialize(PLCore::CXmlNode e, const char* n) override { return d->Deserialize(e, n); }
    bool AddDataTrace() override { return d->AddDataTrace(); }
    bool AddMathTrace() override { return d->AddMathTrace(); }
    void DeleteSelectedTraces() override { d->DeleteSelectedTraces(); }
    unsigned GetSelectedTracesCount() override { return d->GetSelectedTracesCount(); }
    unsigned GetTraceCount() override { return d->GetTraceCount(); }
    int GetTraceIndex(DiagramKit::TraceInterface* t) override { return d->GetTraceIndex(t); }
    DiagramKit::TraceInterface* RememberTrace(DiagramKit::TraceInterface* t,
                                              std::string name) override
    {
        return d->RememberTrace(t, name);
    }
    DiagramKit::TraceInterface* Trace(const char* name) override { return d->Trace(name); }
    DiagramKit::TraceInterface* Trace(unsigned index) override { return d->Trace(index); }
    DiagramKit::TraceInterface* SelectedTrace(unsigned i) override { return d->SelectedTrace(i); }
    bool TraceIsSelected(DiagramKit::TraceInterface* t) override { return d->TraceIsSelected(t); }
    void SelectTrace(unsigned index) override { d->SelectTrace(index); }
    void UpdateAxesOnMultiSelect() override { d->UpdateAxesOnMultiSelect(); }
    std::string UniqueTraceName(std::string base) override { return d->UniqueTraceName(base); }
    unsigned GetActiveMeasurementCount() override { return d->GetActiveMeasurementCount(); }
    DiagramKit::MeasurementInterface* Measurement(unsigned index) override
    {
        // The remaining measurements close up: with the third of three hidden, indices 0 and 1 are
        // valid and 2 gives null. The list is rebuilt at each call, so it follows changes of the
        // real diagram.
        std::vector<DiagramKit::MeasurementInterface*> listed;
        for (unsigned n = 0; n < d->MeasurementCount(); ++n)
            if (d->Measurement(n) != hidden)
                listed.push_back(d->Measurement(n));
        return index < listed.size() ? listed[index] : nullptr;
    }
    // One less than the real count, which agrees with Measurement as long as the real diagram
    // lists the hidden measurement exactly once.
    unsigned MeasurementCount() override { return d->MeasurementCount() - 1; }
    DiagramKit::IMarkersManager* GetMarkers() override { return d->GetMarkers(); }
    void RepaintChart() override { d->RepaintChart(); }
    void SetFocus() override { d->SetFocus(); }
    void SetBounds(int l, int t, int w, int h) override { d->SetBounds(l, t, w, h); }
    void ClearTraceUndo(DiagramKit::TraceInterface* t) override { d->ClearTraceUndo(t); }

    DiagramInterface* d;
    DiagramKit::MeasurementInterface* hidden;
};

// A selected trace whose channel the diagram does not list shows no channel and no
// measurement, alone or with others; a channel chosen reads nothing outside the lists.
TEST_F(MainPage, ATraceOfAnUnlistedChannelShowsNone)
{
    Name(area.Channel, "S21", "Кнл1", "");
    Measure("S11", "Кнл1");
    CMeasurement* s21b = Measure("S21", "Кнл2");
    std::vector<CTrace*> t = Traces({s21b, area.Channel});
    Select({0});
    // Kept so that the page can be given its real diagram back at the end.
    DiagramKit::DiagramInterface* real = page->GetDiagram();
    ASSERT_NE(real, nullptr);
    UnlistingFace face(real, s21b);
    page->SetDiagram(&face);
    // Row 0 alone has a common channel that the lists do not hold; rows 0 and 1 have no common
    // channel at all. Both cases have to end at index -1.
    for (const std::vector<int>& rows : {std::vector<int>{0}, std::vector<int>{0, 1}}) {
        Select(rows);
        // The face is set again after each Select, and the selection and the update are then run
        // by hand, so that the state checked below is built from the face.
        page->SetDiagram(&face);
        page->SetSelection();
        page->Update();
        EXPECT_EQ(Items(channels), QStringList{"Кнл1"}) << rows.size();
        EXPECT_EQ(channels->currentIndex(), -1) << rows.size();
        EXPECT_EQ(measurements->currentIndex(), -1) << rows.size();
        EXPECT_EQ(measurements->count(), 0) << rows.size();
        EXPECT_FALSE(measurements->isEnabled()) << rows.size();
        Lines lines = MenuLines();
        // The last item belongs to the channel that is still listed. A "*" in this line would mean
        // that the page had marked a measurement neither selection shares.
        EXPECT_EQ(lines.back(), "    S11 1 (o)") << rows.size(); // nothing checked
    }
    // The channel chosen for both: each to its namesake there.
    channels->setCurrentIndex(0);
    // With no common measurement each trace is matched by name. S21 is found at index 0 of the
    // channel, also for the trace that came from the unlisted one.
    EXPECT_EQ(MeasurementOf(t[0]), "S21/Кнл1");
    EXPECT_EQ(MeasurementOf(t[1]), "S21/Кнл1");
    // The face lives on this function's stack, so the page has to let go of it before the test
    // returns.
    page->SetDiagram(real);
}

TEST_F(MainPage, TwoSelectedOfferOnlyDelete)
{
    Measure("S11");
    std::vector<CTrace*> t = Traces({area.Channel, area.Channel});
    // Filled so that Ctrl+R below fails for the number of selected traces and not for a lack of
    // data.
    Fill(area.Channel);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return t[0]->Count() > 0; }));
    Select({0, 1});
    Lines lines = MenuLines();
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"-", "&Удалить 0 [Del] pic", "-"}));
    Key(Qt::Key_R, Qt::ControlModifier);
    Key(Qt::Key_F, Qt::ControlModifier);
    // The disabled actions leave no mark: no new trace, no file dialog and no message box.
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 2);
    EXPECT_TRUE(area.Ui.dialogs.fileDialogs().empty());
    EXPECT_TRUE(area.Ui.dialogs.shown().empty());
    // Alone, Ctrl+R remembers it; with Alt it does not.
    Select({0});
    Key(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 2);
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 3);
    // The new trace is added at the end, so it has index 2 after the two measuring ones.
    EXPECT_EQ(area.Diagram(0).GetTrace(2)->GetTraceType(), "Memory");
}

TEST_F(MainPage, RememberWarnsOfEmptyTracesAndOfAFullDiagram)
{
    std::vector<CTrace*> t = Traces({area.Channel});
    Select({0});
    // Nothing has been fed to the channel yet, so the page warns instead of making a trace.
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    Platform::MessageRequest box = area.Ui.dialogs.shown()[0];
    EXPECT_EQ(box.caption, "Ошибка создания трассы памяти");
    EXPECT_EQ(box.text, "Трасса \"" + t[0]->GetName() + "\" не заполнена данными");
    EXPECT_EQ(box.icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(box.owner, static_cast<QWidget*>(area.View(0).Chart()));
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 1);

    Fill(area.Channel);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return t[0]->Count() > 0; }));
    // One trace exists, so the loop adds M1 to M29 and stops at 30. Naming each one after the
    // current count keeps the names distinct.
    while (area.Diagram(0).GetTraceCount() < 30)
        ASSERT_NE(area.Diagram(0).RememberTrace(
                      nullptr, "M" + std::to_string(area.Diagram(0).GetTraceCount())),
                  nullptr);
    area.List(0).Refresh();
    Select({0});
    // Drops the first warning, so that the count of 1 below refers to the second one.
    area.Ui.dialogs.clear();
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    box = area.Ui.dialogs.shown()[0];
    EXPECT_EQ(box.caption, "Ошибка создания трассы памяти");
    EXPECT_EQ(box.text, "Достигнуто максимальное количество трасс на диаграмме. Удалите "
                        "неиспользуемые трассы.");
    // The trace holds data now, so the refusal comes from the limit, and the number of traces has
    // not moved.
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 30);
}

TEST_F(MainPage, DeleteAsksFirst)
{
    std::vector<CTrace*> t = Traces({area.Channel, area.Channel, area.Channel});
    Select({1});
    // Copied now, because the trace behind t[1] no longer exists once the deletion is confirmed.
    const std::string name = t[1]->GetName();
    // The answer has to be queued before the key: the box opens and is answered while the key
    // press is being handled.
    area.Ui.dialogs.pushAnswer(MsgResult::No);
    Key(Qt::Key_Delete);
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    Platform::MessageRequest box = area.Ui.dialogs.shown()[0];
    EXPECT_EQ(box.caption, "Подтвердите удаление");
    EXPECT_EQ(box.text, "Удалить трассу " + name + " ?");
    EXPECT_EQ(box.buttons, Platform::MsgButtons::YesNo);
    EXPECT_EQ(box.icon, Platform::MsgIcon::Question);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 3);
    // Shift+Del is not the page's.
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    // Still the one box from before, so Shift+Del did not reach the action.
    EXPECT_EQ(area.Ui.dialogs.shown().size(), 1u);
    area.Ui.dialogs.pushAnswer(MsgResult::Yes);
    Key(Qt::Key_Delete);
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 2);
    // Looked up by name, which shows that the selected trace went and not one of its neighbours.
    EXPECT_EQ(area.Diagram(0).Trace(name.c_str()), nullptr);

    area.List(0).Refresh();
    Select({0, 1});
    area.Ui.dialogs.clear();
    area.Ui.dialogs.pushAnswer(MsgResult::No);
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    // The menu item runs the same action as the key. With two traces selected the question names
    // none of them.
    ASSERT_TRUE(menu.Choose("&Удалить"));
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.shown()[0].text, "Удалить выделенные трассы ?");
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 2);
    area.Ui.dialogs.pushAnswer(MsgResult::Yes);
    // The same menu can be used again, since the answer No left the selection and the traces as
    // they were.
    ASSERT_TRUE(menu.Choose("&Удалить"));
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 0);
    // Nothing selected now: the key does nothing, and nothing stale is read.
    Key(Qt::Key_Delete);
    // Two boxes since the clear above, one per menu choice. With nothing selected the action is
    // disabled, so this key opens no third.
    EXPECT_EQ(area.Ui.dialogs.shown().size(), 2u);
}

// numpy's reading of a trace file: "rows cols" then the values, one per line.
std::string ReadWithNumpy(const std::string& file, const char* delimiter)
{
    // An empty delimiter becomes None, which makes numpy split at white space. ndmin=2 keeps the
    // result a table even for a single row, so the shape has two numbers to print, and repr writes
    // the values without losing digits.
    const RunResult r =
        RunProgram({"/usr/bin/python3", "-c",
                    "import sys, numpy\n"
                    "a = numpy.loadtxt(sys.argv[1], delimiter=(sys.argv[2] or None), ndmin=2)\n"
                    "print(a.shape[0], a.shape[1])\n"
                    "for v in a.flatten(): print(repr(float(v)))\n",
                    file, delimiter});
    // Not fatal: the output is printed with the failure and returned, and the caller's row and
    // column checks then stop the test.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

TEST_F(MainPage, SaveWritesTheFileAndKeepsTheFolder)
{
    // The process number keeps runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sheettracecommon_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "out");
    Measure("S11");
    std::vector<CTrace*> t = Traces({area.Channel});
    Fill(area.Channel);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return t[0]->Count() == 11; }));
    Select({0});
    // Set to the parent folder, so that the later change to "out" can be seen.
    Control().SetDiagramString("WorkingDir", dir.string() + "/");

    // Cancelled: nothing written, the folder kept.
    area.Ui.dialogs.pushFileAnswer(std::nullopt);
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
    const Platform::FileDialogRequest request = area.Ui.dialogs.fileDialogs()[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.caption, "Сохранить трассу");
    EXPECT_EQ(request.initialDir, dir.string() + "/");
    EXPECT_EQ(request.filter, "Файлы трасс (*.tr)|*.tr|CSV (разделители - запятые) (*.csv)|*.csv");
    EXPECT_EQ(request.defaultExt, "tr");
    EXPECT_TRUE(request.confirmOverwrite);
    EXPECT_EQ(request.owner, static_cast<QWidget*>(area.View(0).Chart()));
    // A cancelled dialog gives no name, and the page returns before it stores a folder.
    EXPECT_EQ(Control().GetDiagramString("WorkingDir"), dir.string() + "/");

    struct Case {
        const char* name;
        const char* delimiter;
    };
    // The same trace is saved twice under different extensions: the .tr file is read back with
    // white space between the columns, the .csv file with commas.
    for (const Case& c : {Case{"t.tr", ""}, Case{"t.csv", ","}}) {
        const std::string file = (dir / "out" / c.name).string();
        area.Ui.dialogs.pushFileAnswer(file);
        Lines lines;
        DiagramKitTest::MenuRecorder menu(&lines);
        page->PrepareMenu(&menu);
        ASSERT_TRUE(menu.Choose("&Сохранить...")) << c.name;
        // The folder now follows the chosen file and keeps its closing slash.
        EXPECT_EQ(Control().GetDiagramString("WorkingDir"), (dir / "out").string() + "/");
        std::istringstream read(ReadWithNumpy(file, c.delimiter));
        int rows = 0, cols = 0;
        read >> rows >> cols;
        ASSERT_EQ(rows, 11) << c.name;
        ASSERT_EQ(cols, 2) << c.name;
        for (unsigned i = 0; i < 11; ++i) {
            // The values were flattened row by row, so stimulus and response alternate and can be
            // read in pairs.
            double x = 0, y = 0;
            read >> x >> y;
            // Compared with what the trace holds, not with the numbers fed in, so the check is
            // about the file alone.
            EXPECT_NEAR(x, t[0]->Value(DiagramKit::dvtStimulus, i, false), 1e-9) << c.name << i;
            EXPECT_NEAR(y, t[0]->Value(DiagramKit::dvtResponse, i, false), 1e-9) << c.name << i;
        }
    }
    EXPECT_TRUE(area.Ui.dialogs.shown().empty());

    // A file that cannot be written is reported.
    area.Ui.dialogs.pushFileAnswer((dir / "missing" / "t.tr").string());
    // The folder "missing" was not created, so the file cannot be opened and the page has to show
    // its warning.
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.shown()[0].caption, "Сохранить трассу");
    // Only the end of the path is looked for, so the test does not depend on the wording around
    // it.
    EXPECT_NE(area.Ui.dialogs.shown()[0].text.find("missing/t.tr"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
