// The pop-up menus the diagram widget builds from the model: the same items, tags, checks and
// states as the model gives any menu builder, the keys of the actions beside their items, and
// the choices reaching the model.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

namespace {

// The menu as the recorder writes one, images aside: "caption tag [*] [disabled]", ">" for a
// submenu, "-" for a separator. The key text after a tab is left out and returned apart.
void Lines(const QMenu& menu, std::vector<std::string>& out, std::vector<std::string>& keys,
           const std::string& indent = "")
{
    // Entries come out depth first: a submenu's own line, then its entries two spaces deeper. The
    // keys go into one flat list in the same walk, so those of a submenu stand between the keys of
    // the items before and after it.
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            out.push_back(indent + "-");
            continue;
        }
        QString text = a->text();
        const int tab = text.indexOf('\t');
        // Qt draws the part of an action's text behind a tab in the shortcut column, so the key is
        // part of the text here and has to be cut off. "A\tF9" gives the key "F9" and leaves the
        // caption "A".
        if (tab >= 0) {
            keys.push_back(text.mid(tab + 1).toStdString());
            text = text.left(tab);
        }
        // Of a submenu only the caption is written, so a difference in its tick or enabled state
        // does not show in these lines.
        if (a->menu()) {
            out.push_back(indent + ">" + text.toStdString());
            Lines(*a->menu(), out, keys, indent + "  ");
            continue;
        }
        // An action without data gives 0 here, so it cannot be told from an action whose tag is 0.
        out.push_back(indent + text.toStdString() + " " + std::to_string(a->data().toInt()) +
                      (a->isChecked() ? " *" : "") + (a->isEnabled() ? "" : " disabled"));
    }
}

// The recorder's lines without image indexes and key texts (the keys are compared on their own).
std::vector<std::string> WithoutImages(std::vector<std::string> lines)
{
    // The vector is taken by value, so the caller's recorded lines stay as they were.
    for (std::string& line : lines) {
        // The image is cut first because the key test below looks at the last character. "x 0 [F9]
        // #8" becomes "x 0 [F9]" and then "x 0"; in the other order the line would end in 8 and
        // the key would stay.
        const std::size_t image = line.find(" #");
        if (image != std::string::npos)
            line.erase(image);
        const std::size_t key = line.find(" [");
        // The closing bracket at the end is required so that a caption with " [" somewhere inside
        // is not cut. back() is reached only after a match, so the line is not empty there.
        if (key != std::string::npos && line.back() == ']')
            line.erase(key);
    }
    return lines;
}

// The trace menu is shown and holds what the model gives a recorder for the row's trace.
void ExpectTraceMenu(QMenu* menu, CDiagram& diagram, unsigned row)
{
    // A failed ASSERT leaves only this helper, not the test that called it. Callers that go on to
    // use the menu therefore test the pointer themselves.
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    std::vector<std::string> shown, keys, recorded;
    Lines(*menu, shown, keys);
    DiagramKitTest::MenuRecorder recorder(&recorded);
    diagram.PrepareTraceMenu(recorder, row);
    // Two empty lists would compare equal, so an empty model menu has to fail here. The collected
    // keys are not compared.
    EXPECT_FALSE(recorded.empty());
    EXPECT_EQ(shown, WithoutImages(recorded));
}

// Searches only the direct entries of a menu, which must not be null, and compares the whole text,
// ampersands included. Deeper submenus are reached by nesting the calls; without a match the
// result is null.
QMenu* Submenu(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == caption)
            return a->menu();
    return nullptr;
}

} // namespace

TEST(DiagramMenus, TheDiagramMenuIsWhatTheModelGivesAnyBuilder)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    // The step of times four visits 1 and 4 and stops at 16, so the test sees just the two ends at
    // which an item is disabled.
    for (unsigned diagrams = 1; diagrams <= 4; diagrams *= 4) {
        // The fixture starts with one diagram: the first pass adds none, the second adds three.
        while (f.Control().GetDiagramCount() < static_cast<int>(diagrams))
            f.View(0).CreateDiagram();
        // The menu is built after the diagrams are added, since its enabled states follow their
        // number.
        QMenu* menu = f.View(0).BuildDiagramMenu();
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> shown, keys, recorded;
        Lines(*menu, shown, keys);
        DiagramKitTest::MenuRecorder recorder(&recorded);
        d.PrepareMenu(recorder);
        EXPECT_EQ(shown, WithoutImages(recorded)) << diagrams << " diagrams";
        // The markers' submenu between them (no harmonics search: no reference level).
        EXPECT_EQ(keys, (std::vector<std::string>{"Ctrl+N", "Ctrl+M", "Ctrl+L", "Ctrl+S", "Ctrl+C",
                                                  "Ctrl+V", "Ctrl+X", "F9", "F11", "F12"}));
        // Creating a diagram only below four, closing one only above one.
        const auto has = [&](const std::string& line) {
            // The whole line has to match, so the text with " disabled" is not found while the
            // item is enabled.
            return std::find(shown.begin(), shown.end(), line) != shown.end();
        };
        // A missing item would also give false, but each of the two lines is expected to be
        // present in one of the two passes, so a lost or renamed item still fails.
        EXPECT_EQ(has("Создать &диаграмму 0 disabled"), diagrams == 4) << diagrams;
        EXPECT_EQ(has("&Закрыть диаграмму 0 disabled"), diagrams == 1) << diagrams;
    }
}

TEST(DiagramMenus, TheAxisSubmenusCarryTheirTagsAndBindTheTraces)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    QMenu* view = Submenu(f.View(0).BuildDiagramMenu(), "Вид");
    ASSERT_NE(view, nullptr);
    QMenu* left = Submenu(view, "Левая ось");
    QMenu* right = Submenu(view, "Правая ось");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // A null caption stands for the name of the trace that the tag selects.
    struct Item {
        QMenu* menu;
        int index;
        const char* caption;
        int tag;
        bool checked;
    };
    // Despite its number this is the name of trace 0, the one bound to the right axis below.
    const std::string tr1 = d.GetTrace(0)->GetName();
    // Traces start at index 2 of each submenu: trace i has tag i on the left axis and 30 + i on
    // the right. The fixed first entries have negative tags, which cannot meet a trace's tag.
    const Item items[] = {{left, 0, "Выделенная трасса", -1, true},
                          {left, 2, nullptr, 0, false},
                          {left, 3, nullptr, 1, false},
                          {right, 0, "Выключена", -2, true},
                          {right, 2, nullptr, 30, false},
                          {right, 3, nullptr, 31, false}};
    for (const Item& item : items) {
        ASSERT_LT(item.index, item.menu->actions().size());
        QAction* a = item.menu->actions()[item.index];
        EXPECT_EQ(a->data().toInt(), item.tag) << item.tag;
        EXPECT_EQ(a->isChecked(), item.checked) << item.tag;
        // The remainder by 30 turns either axis's tag back into the trace index: 1 and 31 both
        // give trace 1, 0 and 30 both give trace 0.
        const std::string caption =
            item.caption ? item.caption
                         : d.GetTrace(item.tag % 30)->GetName();
        EXPECT_EQ(a->text().toStdString(), caption) << item.tag;
    }
    EXPECT_TRUE(left->actions()[1]->isSeparator());
    // Trace 0 onto the right axis: tag 30.
    right->actions()[2]->trigger();
    EXPECT_EQ(d.BoundStripTrace(baRight), d.GetTrace(0));
    // The menu is built again so that the ticks read are those the model gives after the binding,
    // not what the click left in the old actions.
    QMenu* again = Submenu(Submenu(f.View(0).BuildDiagramMenu(), "Вид"), "Правая ось");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->actions()[0]->isChecked());
    EXPECT_TRUE(again->actions()[2]->isChecked());
    EXPECT_EQ(again->actions()[2]->text().toStdString(), tr1);
}

TEST(DiagramMenus, ChoosingCreateDiagramFromTheMenuAddsTheWidget)
{
    AreaFixture f;
    QMenu* menu = f.View(0).BuildDiagramMenu();
    QAction* create = nullptr;
    // The text is compared whole, so the item is found only while no tab and key follow its
    // caption.
    for (QAction* a : menu->actions())
        if (a->text() == "Создать &диаграмму")
            create = a;
    ASSERT_NE(create, nullptr);
    // No event loop runs between the choice and the checks, so the diagram and its view must both
    // exist when trigger() returns.
    create->trigger();
    EXPECT_EQ(f.Control().GetDiagramCount(), 2);
    ASSERT_EQ(f.Area->ViewCount(), 2u);
    // A view and its diagram must have the same index, because the tests address both by it.
    EXPECT_EQ(f.View(1).Diagram(), &f.Diagram(1));
    EXPECT_TRUE(f.View(0).ButtonPanel()->isVisible());
}

TEST(DiagramMenus, ARightPressOnARowOpensThatTracesMenu)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 1));
    ASSERT_TRUE(d.AddMathTrace());
    TraceListView& list = f.List(0);
    // Row 0 is the data trace and row 1 the math trace, so opening the menu of the wrong row would
    // not go unnoticed if their items differ.
    const QRect row = list.visualRect(list.model()->index(1, 1));
    // Only a press is sent, without a release. Control comes back with the menu still visible, so
    // it must be shown without a blocking loop.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, row.center());
    ExpectTraceMenu(f.View(0).TraceMenu(), d, 1);
    // The helper may have failed on a null menu without ending this test, hence the second check.
    // The open pop-up is closed so that it does not hold the input of later tests.
    if (QMenu* menu = f.View(0).TraceMenu())
        menu->close();
}

TEST(DiagramMenus, TheMenuKeyOpensTheCurrentRowsMenuUnderIt)
{
    AreaFixture f;
    CDiagram& d = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 1));
    ASSERT_TRUE(d.AddMathTrace());
    TraceListView& list = f.List(0);
    list.setFocus();
    // A key press has no position, so the current index is what decides whose menu opens.
    list.setCurrentIndex(list.model()->index(1, 0));
    SendKey(&list, Qt::Key_Menu);
    ExpectTraceMenu(f.View(0).TraceMenu(), d, 1);
    QMenu* menu = f.View(0).TraceMenu();
    ASSERT_NE(menu, nullptr);
    // Under the row: (0, (row + 1) * row height + header height) of the list.
    const CTraceList& model = d.TraceList();
    // For row 1 the factor is 2. The point is in the list's coordinates and is mapped to the
    // screen because a pop-up is a window and its pos() is in screen coordinates. Only the height
    // is compared.
    EXPECT_EQ(menu->pos().y(),
              list.mapToGlobal(QPoint(0, 2 * model.RowHeight() + model.HeaderHeight())).y());
    menu->close();
}

// ---------------------------------------------------------------- the pages' items

namespace {

// Every kind of item the pages' menus use, the same calls for any builder; chosen tags and
// accepted texts go into the journal.
void FillPageItems(IMenuBuilder& menu, const QIcon& picture, std::vector<std::string>& journal)
{
    // The handlers hold the journal by reference and are kept with the items, so the journal has
    // to outlive the menu or recorder; the tests declare it first.
    auto note = [&journal](int tag) { journal.push_back("chose " + std::to_string(tag)); };
    IMenuBuilder::SMenuItem item;
    item.caption = "&Удалить";
    item.tag = 1;
    item.shortcut = "Del";
    // The item carries a pointer to the icon, not a copy, so the icon must still exist when the
    // builder reads it.
    item.picture = &picture;
    item.handler = note;
    menu.AddItemEx(item);
    // The same variable is reused, and without the reset the second item would inherit the key and
    // the picture of the first.
    item = {};
    item.caption = "&Запомнить";
    item.tag = 2;
    item.enabled = false;
    item.handler = note;
    menu.AddItemEx(item);
    // The two flags cover the tick and the enabled state. This submenu has both set and the next
    // has neither, which shows as ">Кнл1 *" against ">&Измерение disabled pic".
    IMenuBuilder* channel = menu.AddSubmenuEx("Кнл1", true, true, nullptr);
    for (int j = 0; j < 2; ++j) {
        IMenuBuilder::SMenuItem radio;
        radio.caption = j == 0 ? "S11" : "S21";
        // The tags are 65536 and 65537, so they pass the handlers intact only if nothing narrows
        // them to 16 bits.
        radio.tag = (1 << 16) | j;
        radio.radio = true;
        radio.checked = j == 1;
        radio.handler = note;
        channel->AddItemEx(radio);
    }
    IMenuBuilder* off = menu.AddSubmenuEx("&Измерение", false, false, &picture);
    // The item itself is left enabled, so only its submenu keeps it from being chosen.
    IMenuBuilder::SMenuItem inside;
    inside.caption = "S12";
    inside.tag = 7;
    inside.handler = note;
    off->AddItemEx(inside);
    menu.AddEditItem("Ширина", "5", [&journal](const std::string& text) {
        journal.push_back("accepted " + text);
    });
}

// The Qt menu as the recorder would write it.
void PageLines(const QMenu& menu, std::vector<std::string>& out, const std::string& indent = "")
{
    for (QAction* a : menu.actions()) {
        // The edit item is tested first because it has a line format of its own. Separators have
        // no branch here, as FillPageItems adds none.
        if (auto* edit = qobject_cast<QWidgetAction*>(a)) {
            // The result of findChild is used at once, so every widget action in the menu must
            // hold a line edit named "MenuEdit".
            out.push_back(indent + "[" + a->text().toStdString() + "=" +
                          edit->defaultWidget()->findChild<QLineEdit*>("MenuEdit")
                              ->text()
                              .toStdString() +
                          "]");
            continue;
        }
        QString text = a->text();
        QString key;
        if (const int tab = text.indexOf('\t'); tab >= 0) {
            key = text.mid(tab + 1);
            text = text.left(tab);
        }
        if (a->menu()) {
            // Unlike Lines above, this also writes the submenu's tick, state and picture.
            out.push_back(indent + ">" + text.toStdString() + (a->isChecked() ? " *" : "") +
                          (a->isEnabled() ? "" : " disabled") + (a->icon().isNull() ? "" : " pic"));
            PageLines(*a->menu(), out, indent + "  ");
            continue;
        }
        // Qt has no radio flag on an action; membership in an exclusive group is what makes it
        // one. The suffixes must keep the recorder's order: tick, (o), disabled, key, pic.
        const bool radio = a->actionGroup() && a->actionGroup()->isExclusive();
        out.push_back(indent + text.toStdString() + " " + std::to_string(a->data().toInt()) +
                      (a->isChecked() ? " *" : "") + (radio ? " (o)" : "") +
                      (a->isEnabled() ? "" : " disabled") +
                      (key.isEmpty() ? "" : " [" + key.toStdString() + "]") +
                      (a->icon().isNull() ? "" : " pic"));
    }
}

// A pixmap needs a running GUI application, so callers start QtTestApp() first. The filled pixmap
// makes the icon non-null, which is what " pic" reports.
QIcon RedPicture()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

TEST(PageMenus, TheRecorderAndTheQtMenuShowTheSameItems)
{
    QtTestApp();
    const QIcon picture = RedPicture();
    std::vector<std::string> recorded, journal;
    DiagramKitTest::MenuRecorder recorder(&recorded);
    FillPageItems(recorder, picture, journal);
    const std::vector<std::string> expected{
        "&Удалить 1 [Del] pic",   "&Запомнить 2 disabled", ">Кнл1 *",
        "  S11 65536 (o)",        "  S21 65537 * (o)",     ">&Измерение disabled pic",
        "  S12 7 disabled",       "[Ширина=5]"};
    EXPECT_EQ(recorded, expected);
    QMenu menu;
    CQMenuBuilder builder(&menu);
    FillPageItems(builder, picture, journal);
    std::vector<std::string> shown;
    PageLines(menu, shown);
    // Inside a disabled submenu the item is enabled but cannot be reached.
    std::vector<std::string> reachable = expected;
    // Entry 6 is the S12 line. The recorder hands the submenu's disabled state down to its items,
    // while Qt keeps it on the submenu's own action, checked below at index 3.
    reachable[6] = "  S12 7";
    EXPECT_EQ(shown, reachable);
    EXPECT_FALSE(menu.actions()[3]->isEnabled());
}

TEST(PageMenus, RadioItemsAreExclusiveAndChoicesReachTheHandlers)
{
    QtTestApp();
    const QIcon picture = RedPicture();
    std::vector<std::string> journal;
    QMenu menu;
    CQMenuBuilder builder(&menu);
    int after = 0;
    // The counter shows that the hook runs once for each choice that is carried out, and not for
    // the disabled item.
    builder.SetAfterHandler([&after] { ++after; });
    FillPageItems(builder, picture, journal);
    QMenu* channel = menu.actions()[2]->menu();
    ASSERT_NE(channel, nullptr);
    // S21 was filled in as the checked one, so choosing S11 must both set its own tick and take
    // the other away.
    channel->actions()[0]->trigger();
    EXPECT_TRUE(channel->actions()[0]->isChecked());
    EXPECT_FALSE(channel->actions()[1]->isChecked());
    menu.actions()[1]->trigger(); // disabled: nothing
    menu.actions()[0]->trigger();
    EXPECT_EQ(journal, (std::vector<std::string>{"chose 65536", "chose 1"}));
    EXPECT_EQ(after, 2);

    // The recorder refuses what the user could not choose.
    std::vector<std::string> lines;
    // The recorder's items write into the same journal, so the Qt menu's choices are dropped
    // first.
    journal.clear();
    DiagramKitTest::MenuRecorder recorder(&lines);
    FillPageItems(recorder, picture, journal);
    EXPECT_FALSE(recorder.Choose("&Запомнить"));
    EXPECT_FALSE(recorder.Sub("&Измерение")->Choose("S12"));
    // S21 is already checked, yet choosing it again still has to run its handler.
    EXPECT_TRUE(recorder.Sub("Кнл1")->Choose("S21"));
    EXPECT_TRUE(recorder.Accept("Ширина", "7"));
    EXPECT_EQ(journal, (std::vector<std::string>{"chose 65537", "accepted 7"}));
}

TEST(PageMenus, EnterInTheEditItemAcceptsItsTextAndClosesTheMenus)
{
    QtTestApp();
    const QIcon picture = RedPicture();
    std::vector<std::string> journal;
    QMenu menu;
    CQMenuBuilder builder(&menu);
    FillPageItems(builder, picture, journal);
    // popup() returns at once, unlike exec(), so the test can go on to type into the open menu.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    auto* item = qobject_cast<QWidgetAction*>(menu.actions().back());
    ASSERT_NE(item, nullptr);
    auto* edit = item->defaultWidget()->findChild<QLineEdit*>("MenuEdit");
    ASSERT_NE(edit, nullptr);
    // The field starts with "5"; selecting it makes the typed "12" replace the old text instead of
    // joining it.
    edit->selectAll();
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(journal, (std::vector<std::string>{"accepted 12"}));
    EXPECT_FALSE(menu.isVisible());
}

TEST(PageMenus, AnActionItemTakesTheActionsCaptionKeyPictureAndState)
{
    QtTestApp();
    QAction action("&Сохранить...");
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    action.setIcon(RedPicture());
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    std::vector<std::string> lines;
    DiagramKitTest::MenuRecorder recorder(&lines);
    CPropPageView::AddActionItem(&recorder, &action, 3);
    // The state is read when the item is added: the line recorded before this call stays enabled,
    // the one after it says disabled.
    action.setEnabled(false);
    CPropPageView::AddActionItem(&recorder, &action, 4);
    EXPECT_EQ(lines, (std::vector<std::string>{"&Сохранить... 3 [Ctrl+F] pic",
                                               "&Сохранить... 4 disabled [Ctrl+F] pic"}));
    // A disabled action ignores trigger(), so the action is enabled again before its Qt item is
    // made and chosen.
    action.setEnabled(true);
    QMenu menu;
    CQMenuBuilder builder(&menu);
    CPropPageView::AddActionItem(&builder, &action, 5);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "&Сохранить...\tCtrl+F");
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    // Choosing the menu's entry has to fire the source action, and exactly once.
    menu.actions()[0]->trigger();
    EXPECT_EQ(triggered, 1);
}
