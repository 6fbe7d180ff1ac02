/*
 * Loads property pages from a folder of test libraries, shows them in their tool window and checks
 * which calls reach them and in what order. The calls are read from a journal kept as a property
 * of the application; a test empties it before the step it watches and takes it again afterwards.
 * PagesFixture gives an area with the loaded pages, while the window tests build PropPagesWindow
 * straight from pages of their own. Those pages are declared before the window and so outlive it,
 * because the window only borrows their frames.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QLabel>

#include "DiagramKit/Marker.h"
#include "DiagramKit/PropPagesWindow.h"
#include "FlowCoreGui/Docking.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "DiagramKitTestSupport/TestPages.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitTest::TestDiagramPage;
using DiagramKitTest::TestTracePage;
using DiagramKitViewTest::AreaFixture;

namespace {

// Returns the calls noted so far and empties the journal, so two calls in a row give the second
// only what happened in between.
QStringList TakeJournal()
{
    const QStringList journal = qApp->property("pageJournal").toStringList();
    qApp->setProperty("pageJournal", QStringList());
    return journal;
}

// An area over the folder of the two test page libraries.
struct PagesFixture : AreaFixture {
    PagesFixture() : AreaFixture({800, 600}, DIAGRAMKIT_TEST_PAGE_DIR) {}
};

QWidget* FrameOf(CPropPageBase* page)
{
    // The cast is not checked at run time. A page without a frame gives null.
    return static_cast<QWidget*>(page->GetFrame());
}

// A page of a group of its own.
class GroupPage : public CPropPageView {
public:
    // The type is stored before the frame is made, and the frame is what earns the page a tab.
    // Each distinct type opens a group in the window.
    explicit GroupPage(std::string type) : m_Type(std::move(type)) { CreateFrame(); }
    std::string GetType() override { return m_Type; }

private:
    std::string m_Type;
};

} // namespace

TEST(PropPages, BothTestPagesLoadInTheirOrder)
{
    PagesFixture f;
    ASSERT_EQ(f.Area->GetPropPageCount(), 2);
    // "Main" has a place in the order table, "Report" comes after it.
    EXPECT_EQ(f.Area->GetPropPage(0)->GetName(), "Main");
    EXPECT_EQ(f.Area->GetPropPage(1)->GetName(), "Report");
    EXPECT_EQ(f.Area->GetPropPage(0)->GetType(), "Трасса");
    for (int i = 0; i < 2; ++i) {
        auto* frame = qobject_cast<QScrollArea*>(FrameOf(f.Area->GetPropPage(i)));
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_EQ(frame->width(), 215);
        EXPECT_EQ(frame->minimumHeight(), 160);
    }
}

TEST(PropPages, PropertiesShowsTheWindowWithTwoOuterTabsAndUpdatesThePagesInOrder)
{
    PagesFixture f;
    f.View(0).CreateDiagramAction()->trigger();
    ASSERT_EQ(f.Area->ViewCount(), 2u);
    EXPECT_EQ(f.Area->PagesWindow(), nullptr);
    // Making the second diagram may already have told the pages something, and the comparison
    // below is exact.
    TakeJournal();

    // The second diagram's item is used on purpose: it lets the check of GetDiagram() below show
    // that the pages follow the diagram whose item was chosen, not the first one.
    f.View(1).PropertiesAction()->trigger();
    PropPagesWindow* window = f.Area->PagesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The mask strips the hints and leaves the window type. Qt::Tool is made of several bits, so
    // it is compared as a whole and not tested as a flag.
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window->windowTitle(), "Параметры");
    ASSERT_EQ(window->OuterTabs()->count(), 2);
    EXPECT_EQ(window->OuterTabs()->tabText(0), "Трасса");
    EXPECT_EQ(window->OuterTabs()->tabText(1), "Диаграмма");
    // One page per group: no inner tabs, the frame right under the outer tab.
    for (int g = 0; g < 2; ++g)
        EXPECT_FALSE(window->InnerTabs(g)->isVisible()) << g;
    EXPECT_EQ(FrameOf(f.Area->GetPropPage(0))->parentWidget(), window->OuterTabs()->widget(0));
    EXPECT_EQ(FrameOf(f.Area->GetPropPage(1))->parentWidget(), window->OuterTabs()->widget(1));
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_TRUE(f.View(i).PropertiesAction()->isChecked()) << i;

    // Every page the diagram, then every page the selection, then every page its update.
    const QStringList expected = {"Main:DiagramUpdate", "Report:DiagramUpdate",
                                  "Main:SetSelection",  "Report:SetSelection",
                                  "Main:Update",        "Report:Update"};
    EXPECT_EQ(TakeJournal(), expected);
    // Page 0 is the trace page, which the cast relies on.
    EXPECT_EQ(static_cast<CPropPageTrace*>(f.Area->GetPropPage(0))->GetDiagram(),
              f.Diagram(1).AsDiagram());

    // Unticked again: hidden, every item unticked, the pages told nothing.
    f.View(0).PropertiesAction()->trigger();
    EXPECT_FALSE(window->isVisible());
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_FALSE(f.View(i).PropertiesAction()->isChecked()) << i;
    EXPECT_TRUE(TakeJournal().isEmpty());
    // Shown once more: the same window.
    f.View(0).PropertiesAction()->trigger();
    // Hiding must keep the window object, or the pointer taken above would no longer match.
    EXPECT_EQ(f.Area->PagesWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST(PropPages, ClosingTheWindowUnticksPropertiesInEveryDiagram)
{
    PagesFixture f;
    f.View(0).CreateDiagramAction()->trigger();
    f.View(0).CreateDiagramAction()->trigger();
    f.View(2).PropertiesAction()->trigger();
    PropPagesWindow* window = f.Area->PagesWindow();
    ASSERT_NE(window, nullptr);
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_TRUE(f.Diagram(i).PropertiesChecked()) << i;

    // Either result of close() will do as long as the window ends up hidden, which the next line
    // requires.
    EXPECT_TRUE(window->close() || !window->isVisible());
    EXPECT_FALSE(window->isVisible());
    // Closing only hides: the area still has the same window for the next time.
    EXPECT_EQ(f.Area->PagesWindow(), window);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_FALSE(f.Diagram(i).PropertiesChecked()) << i;
        EXPECT_FALSE(f.View(i).PropertiesAction()->isChecked()) << i;
    }
    // The diagram menu's item follows.
    const auto menuHas = [&](const std::string& line) {
        // A new recorder is filled on each call, so the answer follows the model's present state.
        // The item reads "caption tag [*] #image", with the star only while it is ticked.
        std::vector<std::string> lines;
        DiagramKitTest::MenuRecorder menu(&lines);
        f.Diagram(1).PrepareMenu(menu);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(menuHas("С&войства... 0 #8"));
    // The choice is made in view 0 but read from the menu of diagram 1, so the tick must have
    // reached the other diagrams.
    f.View(0).PropertiesAction()->trigger();
    EXPECT_TRUE(menuHas("С&войства... 0 * #8"));
}

TEST(PropPagesWindow, ASecondPageOfAGroupMakesTheInnerTabsAndMovesTheFirstFrame)
{
    QtTestApp();
    TestTracePage first("Main");
    TestDiagramPage report;
    TestTracePage second("Scale");
    {
        // The inner scope ends this window before the second one takes over the same frames.
        PropPagesWindow one({&first, &report});
        EXPECT_EQ(FrameOf(&first)->parentWidget(), one.OuterTabs()->widget(0));
        EXPECT_EQ(one.InnerTabs(0)->count(), 1);
        // isHidden() is used because the window is never shown: isVisible() would be false for
        // every child and prove nothing.
        EXPECT_TRUE(one.InnerTabs(0)->isHidden());
    }
    // The window died, the frames live on with their pages.
    ASSERT_NE(FrameOf(&first), nullptr);
    // Qt deletes the children of a dying widget, so the window has to detach the frames first. A
    // null parent shows that it did.
    EXPECT_EQ(FrameOf(&first)->parentWidget(), nullptr);

    // Sheets are numbered by the pages' place in this list and inner tabs by the place within the
    // group. "Scale" is therefore sheet 2 but inner tab 1, as the report page between them belongs
    // to the other group.
    PropPagesWindow window({&first, &report, &second});
    ASSERT_EQ(window.GroupCount(), 2);
    EXPECT_EQ(window.OuterTabs()->count(), 2);
    QTabWidget* inner = window.InnerTabs(0);
    EXPECT_FALSE(inner->isHidden());
    ASSERT_EQ(inner->count(), 2);
    EXPECT_EQ(inner->tabText(0), QString::fromStdString(first.GetTitle(true)));
    EXPECT_EQ(FrameOf(&first)->parentWidget(), window.PageSheet(0));
    EXPECT_EQ(FrameOf(&second)->parentWidget(), window.PageSheet(2));
    EXPECT_EQ(window.PageSheet(0), inner->widget(0));
    EXPECT_EQ(window.PageSheet(2), inner->widget(1));
    // The diagram group keeps its one page directly under its tab.
    EXPECT_TRUE(window.InnerTabs(1)->isHidden());
    EXPECT_EQ(FrameOf(&report)->parentWidget(), window.OuterTabs()->widget(1));
    EXPECT_EQ(FrameOf(&first)->minimumWidth(), 210);
}

TEST(PropPagesWindow, PagesWithoutFrameGetNoTabAndAFourthGroupIsLeftOut)
{
    QtTestApp();
    // Catches the failed assertion that the surplus group causes, so that it can be counted below.
    ScriptedUi ui;
    CPropPageTrace frameless;
    GroupPage a("A"), b("B"), c("C"), d("D");
    // Five pages go in: the first has no frame and takes no place, A, B and C fill the three
    // groups, and D raises the assertion once and keeps its frame without a parent.
    PropPagesWindow window({&frameless, &a, &b, &c, &d});
    EXPECT_EQ(window.GroupCount(), 3);
    EXPECT_EQ(window.OuterTabs()->count(), 3);
    EXPECT_EQ(window.PageSheetCount(), 3);
    EXPECT_EQ(ui.Asserts("page group fits the window"), 1);
    EXPECT_EQ(FrameOf(&d)->parentWidget(), nullptr);
}

TEST(PropPageTrace, SelectionAndKindsAreTakenOnlyWhenAsked)
{
    AreaFixture f;
    CDiagram& diagram = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    ASSERT_TRUE(diagram.AddMathTrace());
    TestTracePage page;
    // Before a diagram is set the page answers with zero and null, so it may be asked at this
    // stage.
    EXPECT_EQ(page.GetSelTracesCount(), 0u);
    EXPECT_EQ(page.GetSelTrace(0), nullptr);
    page.SetDiagram(diagram.AsDiagram());

    diagram.SelectTrace(0u);
    // The selection is taken in two steps: SetSelection copies the traces, Update works out the
    // flags such as MathSelected from them.
    page.SetSelection();
    page.Update();
    ASSERT_EQ(page.GetSelTracesCount(), diagram.GetSelectedTracesCount());
    EXPECT_EQ(page.GetSelTrace(0), diagram.AsDiagram()->SelectedTrace(0u));
    // The count is one past the last index, and such an index gives null.
    EXPECT_EQ(page.GetSelTrace(page.GetSelTracesCount()), nullptr);
    EXPECT_FALSE(page.MathSelected());

    // The diagram's selection changes; the page keeps what it took until asked again.
    const unsigned before = page.GetSelTracesCount();
    // Trace 2 is the math trace, added after the two data traces, so a flag that changed too early
    // would show.
    diagram.SelectTrace(2u);
    EXPECT_EQ(page.GetSelTracesCount(), before);
    EXPECT_FALSE(page.MathSelected());
    page.SetSelection();
    EXPECT_FALSE(page.MathSelected()); // the flags wait for Update
    page.Update();
    EXPECT_TRUE(page.MathSelected());
    EXPECT_FALSE(page.StaticSelected());
    EXPECT_FALSE(page.SmithCoorSystem());
    EXPECT_EQ(page.GetType(), "Трасса");
    EXPECT_EQ(page.GetName(), "Main");
}

TEST(PropPageView, FactoriesBuildTheirControlsOnTheToolWindow)
{
    QtTestApp();
    CPropPageTrace bare;
    EXPECT_EQ(bare.GetFrame(), nullptr);
    EXPECT_EQ(bare.GetPageWidth(), 0);

    TestDiagramPage page;
    QWidget* tools = page.ToolWindow();
    ASSERT_NE(tools, nullptr);
    FrameOf(&page)->show();
    EXPECT_EQ(page.GetPageWidth(), 215);
    QPushButton* plain = page.CreateButton("Без", 8, 100, 60, nullptr, -1);
    const std::vector<QIcon> images = {QIcon(QPixmap(16, 16))};
    QPushButton* withImage = page.CreateButton("С", 80, 100, 60, &images, 0);
    // The list holds one image, so index 3 is out of range; the button is still made, just without
    // an icon.
    QPushButton* pastImages = page.CreateButton("Вне", 150, 100, 60, &images, 3);
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_FALSE(withImage->icon().isNull());
    EXPECT_TRUE(pastImages->icon().isNull());
    // The caller gives position and width, while the height of 22 comes from the factory.
    EXPECT_EQ(plain->geometry(), QRect(8, 100, 60, 22));
    EXPECT_EQ(plain->parentWidget(), tools);

    QComboBox* combo = page.CreateComboBox(120, 130, 80);
    EXPECT_EQ(combo->currentIndex(), -1);
    // The box stands 4 to the left of the position asked for: 120 becomes 116.
    EXPECT_EQ(combo->x(), 116);
    QComboBox* colours = page.CreateColorBox(120, 160, 80);
    EXPECT_EQ(colours->height(), 20);
    EXPECT_GE(colours->count(), 18);
    // Found by its stored colour value and not by its text; it is the last entry but one.
    EXPECT_EQ(colours->findData(QVariant::fromValue<uint>(clDefault)), colours->count() - 2);
    // Anchored to the right: a wider window keeps their distance to its right edge.
    const int margin = tools->width() - combo->geometry().right();
    // The tool window grows by 50 and the box has to move along with it for the margin to stay
    // equal. right() is one less than x plus width, but that shifts both measurements alike.
    tools->resize(tools->width() + 50, tools->height());
    EXPECT_EQ(tools->width() - combo->geometry().right(), margin);
    EXPECT_EQ(page.CreateOrbSpinEdit(3.5, 120, 190, 70)->GetValue(), 3.5);

    // Without a toolbar the toolbar items are refused; with one they join it.
    EXPECT_EQ(page.CreateTBXEdit(40, "x"), nullptr);
    // Owns the toolbar as its Qt child, so the bar goes away together with it at the end of the
    // test.
    QWidget parent;
    auto* bar = static_cast<FlowGui::TTBXToolbar*>(page.ToolBar(nullptr, &parent));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &parent);
    ASSERT_EQ(bar->Items()->Count(), 4);
    // The button ticks and clears itself; it shows its own action.
    FlowGui::TTBCustomItem* button = bar->Items()->Item(0);
    EXPECT_EQ(button->Caption(), "Печать");
    // Two clicks are needed to see both directions: the first sets the tick, the second takes it
    // away.
    button->Click();
    EXPECT_TRUE(button->Checked());
    button->Click();
    EXPECT_FALSE(button->Checked());
    // The edits are control items: the caption before the editor.
    auto* spin = dynamic_cast<FlowGui::TTBControlItem*>(bar->Items()->Item(1));
    ASSERT_NE(spin, nullptr);
    // The editor is looked for inside the item's control because that control also holds the
    // caption label.
    auto* spinEdit = spin->Control()->findChild<OrbComp::TOrbSpinEdit*>();
    ASSERT_NE(spinEdit, nullptr);
    EXPECT_EQ(spinEdit->GetValue(), 2.0);
    EXPECT_EQ(spin->Control()->findChild<QLabel*>("Caption")->text(), "Копии");
    auto* comboItem = dynamic_cast<FlowGui::TTBControlItem*>(bar->Items()->Item(2));
    ASSERT_NE(comboItem, nullptr);
    EXPECT_NE(comboItem->Control()->findChild<QComboBox*>(), nullptr);
}

TEST(PropPages, AKeyTypedInTheTraceListReachesTheSelectedMarkerThenEveryPageInOrder)
{
    PagesFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(d.AddDataTrace());
    d.GetTrace(0)->SetMeasurement(f.Channel);
    auto* manager = dynamic_cast<CMarkersManager*>(d.Markers());
    ASSERT_NE(manager, nullptr);
    CMarker* marker = manager->Marker(0);
    ASSERT_EQ(marker->LinkToTrace(0), 0);
    // The marker has to be selected and activated beforehand, as the effect of the V key is seen
    // by its activation going off.
    marker->SetActive(true);
    ASSERT_TRUE(marker->IsSelected());
    ASSERT_TRUE(marker->GetActivated());
    // Linking and activating the marker may have told the pages something, so the journal is
    // emptied just before the key.
    TakeJournal();
    QTest::keyClick(f.View(0).TraceList(), Qt::Key_V, Qt::ShiftModifier);
    EXPECT_FALSE(marker->GetActivated()) << "the manager passed V to the selected marker";
    // Only the key calls are kept, since the marker's change may bring the pages other calls in
    // between. 86 is Qt::Key_V.
    QStringList keys;
    for (const QString& call : TakeJournal())
        if (call.contains("KeyDown"))
            keys << call;
    // The manager leaves the key as it came: both pages get it, in page order.
    EXPECT_EQ(keys, QStringList({"Main:KeyDown 86 1", "Report:KeyDown 86 1"}));
}
