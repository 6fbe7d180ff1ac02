#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStyle>
#include <QTest>
#include <memory>
#include <vector>

#include "OrbelanComponents/CustomWizard.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

// A shown step tree:
//   Подготовка            step 0 (a top-level step)
//   Порт 1                group 1
//     Короткое замыкание  step 1
//     Холостой ход        step 2
//     Нагрузка            step 3
//   Порт 2                group 2
//     Короткое замыкание  step 4
//     Холостой ход        step 5
//   Итог                  step 6
class StepViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        tree = std::make_unique<TStepView>();
        tree->resize(200, 300);
        EXPECT_EQ(tree->AddItem("Подготовка"), 0);
        EXPECT_EQ(tree->AddItem("Порт 1"), 1);
        EXPECT_EQ(tree->AddSubItem(1, "Короткое замыкание"), 0);
        EXPECT_EQ(tree->AddSubItem(1, "Холостой ход"), 0);
        EXPECT_EQ(tree->AddSubItem(1, "Нагрузка"), 0);
        EXPECT_EQ(tree->AddItem("Порт 2"), 2);
        EXPECT_EQ(tree->AddSubItem(2, "Короткое замыкание"), 0);
        EXPECT_EQ(tree->AddSubItem(2, "Холостой ход"), 0);
        EXPECT_EQ(tree->AddItem("Итог"), 3);
        tree->OnStepChange = [this](int step) { changes.push_back(step); };
        tree->show();
        QApplication::setActiveWindow(tree.get());
        tree->setFocus();
    }
    void TearDown() override { tree.reset(); }

    int Selected() const { return tree->GetStepIndex(tree->currentItem()); }
    void Click(QTreeWidgetItem* node)
    {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(node).center());
    }
    void Key(int key) { QTest::keyClick(tree.get(), static_cast<Qt::Key>(key)); }

    std::unique_ptr<TStepView> tree;
    std::vector<int> changes;
};

} // namespace

TEST_F(StepViewTest, StepsAreTheLeavesInDisplayOrder)
{
    EXPECT_EQ(tree->AddSubItem(7, "нет такой группы"), -1);
    EXPECT_EQ(tree->AddSubItem(-1, "нет такой группы"), -1);
    const char* texts[] = {"Подготовка",         "Короткое замыкание", "Холостой ход", "Нагрузка",
                           "Короткое замыкание", "Холостой ход",       "Итог"};
    for (int i = 0; i < 7; ++i) {
        QTreeWidgetItem* node = tree->GetStepNodeByIndex(i);
        ASSERT_NE(node, nullptr) << i;
        EXPECT_EQ(node->text(0).toStdString(), texts[i]);
        EXPECT_EQ(tree->GetStepIndex(node), i);
    }
    EXPECT_EQ(tree->GetStepNodeByIndex(7), nullptr);
    EXPECT_EQ(tree->GetStepNodeByIndex(-1), nullptr);
    EXPECT_EQ(tree->GetStepIndex(tree->topLevelItem(1)), -1);   // a group is no step
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(2)->isExpanded());
    // Steps of a group start with state image 1; marking sets 2 and back.
    EXPECT_EQ(tree->GetStepNodeByIndex(1)->data(0, TStepView::StateImageRole).toInt(), 1);
    EXPECT_EQ(tree->GetStepNodeByIndex(0)->data(0, TStepView::StateImageRole).toInt(), 0);
    tree->SetStepMarked(2, true);
    EXPECT_EQ(tree->GetStepNodeByIndex(2)->data(0, TStepView::StateImageRole).toInt(), 2);
    tree->SetStepMarked(2, false);
    EXPECT_EQ(tree->GetStepNodeByIndex(2)->data(0, TStepView::StateImageRole).toInt(), 1);
    tree->SetStepMarked(99, true);   // no such step: nothing happens
}

TEST_F(StepViewTest, TheUserSelectsNothingUntilAllowed)
{
    EXPECT_EQ(tree->focusPolicy(), Qt::ClickFocus);   // no tab stop
    Click(tree->GetStepNodeByIndex(2));
    Key(Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_TRUE(changes.empty());

    tree->AllowStepSelect(true);
    EXPECT_EQ(tree->focusPolicy(), Qt::StrongFocus);
    Click(tree->GetStepNodeByIndex(2));
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{tree->GetStepNodeByIndex(2)});
    EXPECT_EQ(changes, std::vector<int>{2});

    tree->AllowStepSelect(false);
    Click(tree->GetStepNodeByIndex(5));
    Key(Qt::Key_Up);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(changes, std::vector<int>{2});
}

TEST_F(StepViewTest, AGroupIsNeverSelected)
{
    tree->AllowStepSelect(true);
    tree->SelectStep(3);
    Click(tree->topLevelItem(2));   // a group by mouse: no change
    EXPECT_EQ(Selected(), 3);
    Key(Qt::Key_Home);   // the first node is a step
    EXPECT_EQ(Selected(), 0);
    Key(Qt::Key_End);
    EXPECT_EQ(Selected(), 6);
    EXPECT_EQ(changes, (std::vector<int>{0, 6}));
    tree->collapseItem(tree->topLevelItem(1));   // collapsing is never allowed
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{tree->GetStepNodeByIndex(6)});
}

TEST_F(StepViewTest, UpAndDownStepOverGroups)
{
    tree->AllowStepSelect(true);
    struct Move {
        int from;
        int key;
        int to;
    };
    // Down into a group goes to its first child; Up out of a group's first child goes to the
    // node before the group.
    const Move moves[] = {
        {0, Qt::Key_Down, 1}, {1, Qt::Key_Up, 0},   {3, Qt::Key_Down, 4}, {4, Qt::Key_Up, 3},
        {1, Qt::Key_Down, 2}, {5, Qt::Key_Down, 6}, {6, Qt::Key_Up, 5},   {2, Qt::Key_Up, 1},
    };
    for (const Move& m : moves) {
        ASSERT_EQ(tree->SelectStep(m.from), 0);
        changes.clear();
        Key(m.key);
        EXPECT_EQ(Selected(), m.to) << m.from << " " << m.key;
        EXPECT_EQ(changes, std::vector<int>{m.to}) << m.from << " " << m.key;
    }
    // Down from the last step and Up from the first change nothing.
    tree->SelectStep(6);
    changes.clear();
    Key(Qt::Key_Down);
    tree->SelectStep(0);
    Key(Qt::Key_Up);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(StepViewTest, UpFromTheFirstChildOfTheFirstGroupStays)
{
    tree->Clear();
    tree->AddItem("Порт 1");
    tree->AddSubItem(0, "Короткое замыкание");
    tree->AddSubItem(0, "Холостой ход");
    tree->AllowStepSelect(true);
    tree->SelectStep(0);
    Key(Qt::Key_Up);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(changes.empty());
    // After the key, a mouse click on the group is no key navigation.
    Click(tree->topLevelItem(0));
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(StepViewTest, ClearAndSelectStepFireNoCallback)
{
    tree->AllowStepSelect(true);
    EXPECT_EQ(tree->SelectStep(4), 0);
    EXPECT_EQ(Selected(), 4);
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{tree->GetStepNodeByIndex(4)});
    EXPECT_TRUE(tree->GetStepNodeByIndex(4)->isSelected());
    EXPECT_EQ(tree->SelectStep(-1), -1);
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_EQ(tree->SelectStep(2), 0);
    EXPECT_EQ(tree->SelectStep(50), -1);   // no such step: nothing selected
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    // Selection is not allowed: the program still selects.
    tree->AllowStepSelect(false);
    EXPECT_EQ(tree->SelectStep(6), 0);
    EXPECT_EQ(Selected(), 6);
    tree->Clear();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->GetStepNodeByIndex(0), nullptr);
    EXPECT_EQ(tree->SelectStep(0), -1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(StepViewTest, CalculatedWidthShowsTheWidestText)
{
    const QFontMetrics metrics(tree->font());
    const int plain = tree->CalculateWidth();
    // The widest text is a step's, indented.
    const int widest = metrics.horizontalAdvance(QStringLiteral("Короткое замыкание"));
    EXPECT_GE(plain, tree->indentation() + widest + 23);
    EXPECT_LT(plain, tree->indentation() + widest + 23 + 20);
    // With state images the steps' texts move right by the image.
    QPixmap image(16, 16);
    image.fill(Qt::green);
    tree->SetImageList({QIcon(), QIcon(image), QIcon(image)});
    const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree.get());
    const int width = tree->CalculateWidth();
    EXPECT_GE(width, plain + icon);
    // Wide enough that the whole text shows in the tree's rows.
    tree->resize(width, 300);
    QApplication::processEvents();
    EXPECT_GE(tree->viewport()->width(),
              tree->visualItemRect(tree->GetStepNodeByIndex(1)).left() + icon + widest + 23);
    const QString longer = QStringLiteral("Калибровка по эталону согласованной нагрузки");
    tree->AddItem(longer.toUtf8().constData());
    EXPECT_GE(tree->CalculateWidth(), metrics.horizontalAdvance(longer) + 23);
    EXPECT_GT(tree->CalculateWidth(), width);
}
