/*
 * Drives a sortable list whose rows are top-level tree items and reads the outcome back as column
 * texts. The fixture fills the rows, the tests sort them by real header clicks or by calling
 * ColClick directly, and the resulting sequence is compared with the expected one. The sort mode,
 * column and direction stay in the list between clicks, so the order of clicks within a test
 * matters. Other tests ask ListCompare about single pairs, or move and swap rows by index.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "OrbelanComponents/OrbListView.h"
#include "Platform/Numbers.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        // With the comma as decimal sign "1,5" converts to a number between -2 and 9. The format
        // is not part of the list, so TearDown has to reset it for the tests that follow.
        Platform::SetNumberFormat({",", " "});
        list = std::make_unique<TOrbListView>();
        list->setObjectName(QStringLiteral("ListView"));
        list->setHeaderLabels({"№", "Имя", "Тип"});
        list->resize(400, 300);
    }
    void TearDown() override { Platform::ResetNumberFormat(); }
    // Replaces all rows. Each inner list needs at least one text: the first becomes the item's own
    // text, the others its further columns.
    void Rows(const std::vector<std::vector<const char*>>& rows)
    {
        list->clear();
        for (const auto& row : rows) {
            QStringList sub;
            for (size_t i = 1; i < row.size(); ++i)
                sub << QString::fromUtf8(row[i]);
            list->AddItem(QString::fromUtf8(row[0]), sub);
        }
    }
    // Reads the items in their present order, so a sort or a move shows up as a changed sequence.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out.push_back(list->topLevelItem(i)->text(column).toStdString());
        return out;
    }
    // A click on the header section of the column, as the user makes it.
    void ClickHeader(int column)
    {
        QHeaderView* h = list->header();
        // The middle of the section keeps the click away from the section borders, where a press
        // would start resizing the column.
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                       h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }

    // The header's arrow points up (ascending) or down; Qt draws the up arrow for its
    // descending order.
    bool ArrowUp() const { return list->header()->sortIndicatorOrder() == Qt::DescendingOrder; }

    std::unique_ptr<TOrbListView> list;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(ListViewTest, HeaderClicksSortAndShowTheArrow)
{
    list->show();
    // ClickHeader aims at pixel positions, so the header must be on the screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    Rows({{"1", "b", "y"}, {"2", "c", "x"}, {"3", "a", "z"}});
    // -1 means that no column has been chosen yet.
    EXPECT_EQ(list->SortColumn(), -1);
    ClickHeader(1);
    EXPECT_EQ(Column(1), (Strings{"a", "b", "c"}));
    EXPECT_EQ(list->header()->sortIndicatorSection(), 1);
    EXPECT_TRUE(ArrowUp());
    EXPECT_TRUE(list->header()->isSortIndicatorShown());
    // A second click on the same column reverses the direction.
    ClickHeader(1);
    EXPECT_EQ(Column(1), (Strings{"c", "b", "a"}));
    EXPECT_EQ(list->SortDirection(), -1);
    EXPECT_FALSE(ArrowUp());
    ClickHeader(2);   // another column: ascending, the arrow moves there
    EXPECT_EQ(Column(2), (Strings{"x", "y", "z"}));
    EXPECT_EQ(list->header()->sortIndicatorSection(), 2);
    EXPECT_TRUE(ArrowUp());

    list->SetSortByHeaderClick(false);
    // Sorting by column 1 now would turn column 2 into z, y, x, so an unchanged x, y, z proves
    // that the click was ignored.
    ClickHeader(1);
    EXPECT_EQ(Column(2), (Strings{"x", "y", "z"}));
    // Qt's built-in sorting must stay off: it would sort the items by its own comparison instead
    // of ListCompare.
    EXPECT_FALSE(list->isSortingEnabled());

    // The two arrow pictures of the data module: down (7, 5, 3, 1) and up (1, 3, 5, 7).
    const auto& images = list->DataModule()->ImageList();
    ASSERT_EQ(images.size(), 2u);
    // Counts the fully opaque pixels of one picture row; their colour is not looked at.
    auto black = [](const QImage& image, int row) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, row)) == 255;
        return n;
    };
    EXPECT_EQ(images[0].size(), QSize(8, 8));
    // The four arrow rows are picture rows 2 to 5, so rows 2 and 5 are the wide end and the tip.
    EXPECT_EQ(black(images[0], 2), 7);
    EXPECT_EQ(black(images[0], 5), 1);
    EXPECT_EQ(black(images[1], 2), 1);
    EXPECT_EQ(black(images[1], 5), 7);
}

TEST_F(ListViewTest, FirstColumnAsNumbers)
{
    list->SetSortMode(TSortMode::smFirstColumnDigit);
    Rows({{"10", "a", "a"}, {"9", "b", "b"}, {"100", "c", "c"}, {"1,5", "d", "d"},
          {"-2", "e", "e"}});
    list->ColClick(0);
    EXPECT_EQ(Column(0), (Strings{"-2", "1,5", "9", "10", "100"}));
    list->ColClick(0);
    EXPECT_EQ(Column(0), (Strings{"100", "10", "9", "1,5", "-2"}));

    // As text, "10" goes before "9".
    list->SetSortMode(TSortMode::smString);
    // Going through column 1 makes the next click on column 0 a change of column, which starts
    // ascending whatever direction was left before.
    list->ColClick(1);
    list->ColClick(0);
    // Compared character by character, "-" comes before the digits, "1" before "9", and "10"
    // before the longer "100".
    EXPECT_EQ(Column(0), (Strings{"-2", "1,5", "10", "100", "9"}));
}

TEST_F(ListViewTest, PairsThatDoNotConvertCompareEqual)
{
    list->SetSortMode(TSortMode::smFirstColumnDigit);
    Rows({{"10", "", ""}, {"x", "", ""}, {"9", "", ""}, {"y", "", ""}, {"2", "", ""}});
    list->ColClick(0);
    const auto* ten = list->findItems("10", Qt::MatchExactly).front();
    const auto* x = list->findItems("x", Qt::MatchExactly).front();
    const auto* nine = list->findItems("9", Qt::MatchExactly).front();
    EXPECT_EQ(list->ListCompare(ten, x), 0);
    EXPECT_EQ(list->ListCompare(x, nine), 0);
    EXPECT_EQ(list->ListCompare(nine, ten), -1);   // not transitive: the sort must bear it
    EXPECT_EQ(list->ListCompare(ten, nine), 1);

    // Every row is kept and the numbers keep their order among themselves.
    const Strings sorted = Column(0);
    ASSERT_EQ(sorted.size(), 5u);
    // "x" and "y" equal every number and may land anywhere, so only the order of the numbers can
    // be checked.
    Strings numbers;
    for (const auto& s : sorted)
        if (s != "x" && s != "y")
            numbers.push_back(s);
    EXPECT_EQ(numbers, (Strings{"2", "9", "10"}));
    EXPECT_NE(std::find(sorted.begin(), sorted.end(), "x"), sorted.end());
    EXPECT_NE(std::find(sorted.begin(), sorted.end(), "y"), sorted.end());

    // Many rows with many such pairs: still a permutation.
    list->clear();
    // Every third row gets a word: i = 0, 3, ..., 498 makes 167 of them. The other 333 rows take
    // numbers from 0 to 100, so equal numbers occur too.
    for (int i = 0; i < 500; ++i)
        list->AddItem(i % 3 == 0 ? QStringLiteral("n%1").arg(i) : QString::number((i * 37) % 101),
                      {"", ""});
    list->ColClick(0);
    EXPECT_EQ(list->topLevelItemCount(), 500);
    int words = 0;
    for (const auto& s : Column(0))
        words += s[0] == 'n';
    EXPECT_EQ(words, 167);
}

TEST_F(ListViewTest, TextOrderIsTheCodePageOrder)
{
    struct Case { const char* a; const char* b; int expected; };
    // The signs agree with Windows-1251, where "Я" is 0xDF, "а" 0xE0 and "ё" 0xB8. Unicode order
    // would differ: there "ё" (U+0451) follows "а" (U+0430).
    const Case cases[] = {
        {"B", "a", -1},      // Latin capitals before small letters
        {"Я", "а", -1},      // Cyrillic capitals before small letters
        {"z", "А", -1},      // Latin before Cyrillic
        {"ё", "а", -1},      // the code page puts "ё" before the other small letters
        {"Ёж", "Ёж", 0},
        {"ab", "a", 1},
    };
    // The list is empty here; the click only chooses the column that ListCompare looks at.
    list->ColClick(1);   // ascending by the second column
    for (const Case& c : cases) {
        // The two items are never added to the list. Their first texts are "1" and "2" in each
        // case, so a comparison by the wrong column would give one and the same sign and fail.
        QTreeWidgetItem a({"1", QString::fromUtf8(c.a), ""});
        QTreeWidgetItem b({"2", QString::fromUtf8(c.b), ""});
        EXPECT_EQ(list->ListCompare(&a, &b), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(list->ListCompare(&b, &a), -c.expected) << c.a << " " << c.b;
    }
    // A row with fewer texts than columns compares equal to everything.
    QTreeWidgetItem shortRow({"1", "a"});
    QTreeWidgetItem full({"2", "b", "c"});
    // Column 1 is present in both rows, "a" against "b", and would give -1; the missing third text
    // alone makes the answer 0.
    EXPECT_EQ(list->ListCompare(&shortRow, &full), 0);
    EXPECT_EQ(list->ListCompare(&full, &shortRow), 0);
    EXPECT_EQ(list->ListCompare(nullptr, &full), 0);
}

TEST_F(ListViewTest, NumerateModeRenumbersAndIgnoresTheFirstColumn)
{
    list->SetSortMode(TSortMode::smFirstColumnNumerate);
    Rows({{"1", "в", "3"}, {"2", "а", "1"}, {"3", "б", "2"}});
    list->ColClick(0);
    // A click on the numbered column does not even register as a choice of column.
    EXPECT_EQ(list->SortColumn(), -1);
    EXPECT_EQ(Column(1), (Strings{"в", "а", "б"}));
    list->ColClick(1);
    EXPECT_EQ(Column(1), (Strings{"а", "б", "в"}));
    // The sort brings the rows up as 2, 3, 1, and the first column is then written anew. It shows
    // the position, not something that belongs to the row.
    EXPECT_EQ(Column(0), (Strings{"1", "2", "3"}));
    list->ColClick(2);
    list->ColClick(2);
    EXPECT_EQ(Column(2), (Strings{"3", "2", "1"}));
    EXPECT_EQ(Column(0), (Strings{"1", "2", "3"}));
    list->ColClick(0);   // still ignored
    EXPECT_EQ(list->SortColumn(), 2);
}

TEST_F(ListViewTest, MoveAndSwapRows)
{
    struct Case { const char* op; int a; int b; Strings expected; };
    // For a move, b is the index the row has afterwards: moving 0 to 2 takes "a" out and puts it
    // third, giving b, c, a, d. With four rows, an index of -1 or 4 leaves the order as it was.
    const Case cases[] = {
        {"move", 0, 2, {"b", "c", "a", "d"}},
        {"move", 3, 1, {"a", "d", "b", "c"}},
        {"move", 1, 1, {"a", "b", "c", "d"}},
        {"move", 0, 4, {"a", "b", "c", "d"}},
        {"move", -1, 2, {"a", "b", "c", "d"}},
        {"swap", 0, 3, {"d", "b", "c", "a"}},
        {"swap", 2, 1, {"a", "c", "b", "d"}},
        {"swap", 1, 4, {"a", "b", "c", "d"}},
        {"swap", 4, 4, {"a", "b", "c", "d"}},
        {"swap", -1, 0, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        // The rows are rebuilt for each case, so no case depends on the order left by the one
        // before.
        Rows({{"a", "1", "x"}, {"b", "2", "x"}, {"c", "3", "x"}, {"d", "4", "x"}});
        if (std::string(c.op) == "move")
            list->MoveRow(c.a, c.b);
        else
            list->SwapRows(c.a, c.b);
        EXPECT_EQ(Column(0), c.expected) << c.op << " " << c.a << " " << c.b;
        EXPECT_EQ(list->topLevelItemCount(), 4);
    }
    // A moved row keeps its other texts.
    Rows({{"a", "1", "x"}, {"b", "2", "y"}});
    list->MoveRow(0, 1);
    EXPECT_EQ(Column(2), (Strings{"y", "x"}));
}
