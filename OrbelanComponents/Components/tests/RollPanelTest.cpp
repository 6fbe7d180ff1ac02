// Roll panels and the page scroller: order numbers, single mode, captions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <vector>

#include "OrbelanComponents/OrbRollPanel.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

class PageScrollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        scroller = std::make_unique<TOrbPageScroller>();
        scroller->resize(260, 600);
        scroller->show();
    }
    TOrbRollPanel* Panel(int order, const char* caption)
    {
        TOrbRollPanel* panel = scroller->AddRollPanel(order);
        panel->SetHeaderCaption(caption);
        auto* label = new QLabel(QStringLiteral("содержимое"), panel->Body());
        label->setMinimumHeight(40);
        panel->Body()->layout()->addWidget(label);
        return panel;
    }
    // The captions from the top of the area down, of the panels shown.
    std::vector<std::string> TopDown()
    {
        QApplication::processEvents();
        std::vector<TOrbRollPanel*> shown;
        for (int i = 0; i < scroller->GetRollPanelCount(); ++i)
            if (!scroller->GetRollPanel(i)->isHidden())
                shown.push_back(scroller->GetRollPanel(i));
        std::sort(shown.begin(), shown.end(),
                  [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        std::vector<std::string> captions;
        for (TOrbRollPanel* panel : shown)
            captions.push_back(panel->GetCaption());
        return captions;
    }

    std::unique_ptr<TOrbPageScroller> scroller;
};

using Captions = std::vector<std::string>;

TEST_F(PageScrollerTest, PanelsStandInTheOrderOfTheirNumbers)
{
    TOrbRollPanel* c = Panel(13, "C");
    TOrbRollPanel* a = Panel(11, "A");
    TOrbRollPanel* b = Panel(12, "B");
    EXPECT_EQ(TopDown(), (Captions{"A", "B", "C"}));
    // Indexes are those of adding, order numbers what was given.
    EXPECT_EQ(scroller->GetRollPanelIndex(c), 0);
    EXPECT_EQ(scroller->GetRollPanelIndex(a), 1);
    EXPECT_EQ(scroller->GetRollPanelIndex(b), 2);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(0), 13);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(1), 11);
    // A new number moves the panel.
    scroller->SetRollPanelOrderIndex(0, 5);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(0), 5);
    EXPECT_EQ(TopDown(), (Captions{"C", "A", "B"}));
    // Equal numbers keep the order of adding.
    scroller->SetRollPanelOrderIndex(2, 11);
    EXPECT_EQ(TopDown(), (Captions{"C", "A", "B"}));
    // A hidden panel takes no place; the others close up.
    a->hide();
    EXPECT_EQ(TopDown(), (Captions{"C", "B"}));
    QApplication::processEvents();
    EXPECT_LT(b->y(), c->y() + c->height() + 10);
}

TEST_F(PageScrollerTest, UnknownPanelsAndIndexesAreAnsweredWithoutEffect)
{
    TOrbRollPanel* a = Panel(11, "A");
    TOrbRollPanel stranger;
    EXPECT_EQ(scroller->GetRollPanelIndex(&stranger), -1);
    EXPECT_EQ(scroller->GetRollPanelIndex(nullptr), -1);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(1), -1);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(-1), -1);
    EXPECT_EQ(scroller->GetRollPanel(3), nullptr);
    scroller->SetRollPanelOrderIndex(7, 1);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(0), 11);
    // A panel deleted by someone else leaves the list.
    delete a;
    EXPECT_EQ(scroller->GetRollPanelCount(), 0);
    scroller->ArrangePanels();
}

TEST_F(PageScrollerTest, CollapsingShowsOnlyTheHeader)
{
    TOrbRollPanel* a = Panel(1, "A");
    QApplication::processEvents();
    const int open = a->sizeHint().height();
    a->findChild<QToolButton*>(QStringLiteral("HeaderButton"))->click();
    EXPECT_TRUE(a->Collapsed());
    QApplication::processEvents();
    EXPECT_LT(a->sizeHint().height(), open - 30);
    a->SetCollapsed(false);
    EXPECT_FALSE(a->Collapsed());
}

TEST_F(PageScrollerTest, InSingleModeOpeningOnePanelClosesTheOthers)
{
    TOrbRollPanel* a = Panel(1, "A");
    TOrbRollPanel* b = Panel(2, "B");
    TOrbRollPanel* c = Panel(3, "C");
    TOrbRollPanel* free = Panel(4, "D");
    for (TOrbRollPanel* panel : {a, b, c})
        panel->SetSingle(true);
    EXPECT_TRUE(a->Single());
    EXPECT_FALSE(free->Single());
    // All four open to begin with; opening A (by its header: close, open) closes B and C.
    QToolButton* header = a->findChild<QToolButton*>(QStringLiteral("HeaderButton"));
    header->click();
    header->click();
    EXPECT_FALSE(a->Collapsed());
    EXPECT_TRUE(b->Collapsed());
    EXPECT_TRUE(c->Collapsed());
    EXPECT_FALSE(free->Collapsed());   // not in single mode: left alone
    // Opening C by call closes A.
    c->SetCollapsed(false);
    EXPECT_TRUE(a->Collapsed());
    EXPECT_TRUE(b->Collapsed());
    EXPECT_FALSE(c->Collapsed());
    // A panel outside single mode opens without closing anything.
    free->SetCollapsed(true);
    free->SetCollapsed(false);
    EXPECT_FALSE(c->Collapsed());
    // Closing never opens another one.
    c->SetCollapsed(true);
    EXPECT_TRUE(a->Collapsed() && b->Collapsed() && c->Collapsed());
}

TEST_F(PageScrollerTest, TheHeaderCaptionIsTheCaption)
{
    TOrbRollPanel* a = Panel(1, "Параметры");
    EXPECT_EQ(a->GetCaption(), "Параметры");
    EXPECT_EQ(a->findChild<QToolButton*>(QStringLiteral("HeaderButton"))->text(),
              QStringLiteral("Параметры"));
    a->SetHeaderCaption("Развёртка");
    EXPECT_EQ(a->GetCaption(), "Развёртка");
}

TEST_F(PageScrollerTest, DestroyingTheScrollerTakesItsPanels)
{
    QPointer<TOrbRollPanel> a = Panel(1, "A");
    scroller.reset();
    EXPECT_TRUE(a.isNull());
}

} // namespace
