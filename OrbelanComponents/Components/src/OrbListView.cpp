/*
 * A tree widget used as a flat table that sorts its rows when a header section is clicked.
 * ColClick picks column and direction, Sort orders a copy of the row pointers with ListCompare,
 * puts the rows back in that order, renumbers them if the mode asks for it and moves the header
 * arrow. Qt's built-in sorting stays off, because the order here depends on the sort mode and on
 * the code page of the texts. Column -1 means that no sort column has been chosen yet.
 */
#include "OrbelanComponents/OrbListView.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>
#include <string>
#include <string_view>

#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace OrbComp {

namespace {

// Byte order of the texts in the system's code page (windows-1251): Latin capitals before
// small letters, Cyrillic capitals before small ones. Texts the code page cannot tell apart
// are ordered by their own bytes.
int CompareText(const QString& a, const QString& b)
{
    const std::string ua = a.toStdString();
    const std::string ub = b.toStdString();
    const int c = Platform::Utf8ToCp1251(ua).compare(Platform::Utf8ToCp1251(ub));
    // The result is cut down to -1, 0 or 1, as ListCompare multiplies it by the sort direction.
    if (c != 0)
        return c < 0 ? -1 : 1;
    const int u = ua.compare(ub);
    return u < 0 ? -1 : u > 0 ? 1 : 0;
}

// A stable merge sort that only asks whether the right element goes before the left one and
// checks every index, so that any comparison, even one that is not a strict weak ordering
// (pairs that compare equal to both of two different rows), gives a permutation of the rows.
template <class Compare>
void MergeSort(std::vector<QTreeWidgetItem*>& items, Compare compare)
{
    std::vector<QTreeWidgetItem*> buffer(items.size());
    // Each pass merges neighbouring runs of width rows into the buffer and swaps it with items.
    // Five rows take passes of width 1, 2 and 4; in the last one lo is 0, mid 4 and hi 5, since
    // std::min cuts the short run at the end.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi)
                buffer[k++] = compare(items[i], items[j]) > 0 ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

QImage Triangle(bool up)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) {
        // The four rows are 1, 3, 5 and 7 pixels wide for an upward triangle and the reverse for a
        // downward one; first centres each row in columns 0 to 6.
        const int count = up ? 1 + 2 * row : 7 - 2 * row;
        const int first = (7 - count) / 2;
        for (int x = first; x < first + count; ++x)
            image.setPixel(x, 2 + row, qRgba(0, 0, 0, 255));
    }
    return image;
}

} // namespace

TOrbDataModule::TOrbDataModule(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("OrbDataModule"));
    m_imageList = {Triangle(false), Triangle(true)};
}

TOrbDataModule::~TOrbDataModule() = default;

TOrbListView::TOrbListView(QWidget* parent)
    : QTreeWidget(parent)
    , m_dataModule(new TOrbDataModule(this))
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    SetSortByHeaderClick(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { ColClick(column); });
}

TOrbListView::~TOrbListView()
{
    delete m_dataModule;
    m_dataModule = nullptr;
}

void TOrbListView::SetSortByHeaderClick(bool on)
{
    // Switching this off only clears the flag: the header stays clickable, and ColClick drops the
    // click.
    m_sortByHeaderClick = on;
    if (on) {
        // The built-in sorting off also makes the header unclickable: the clicks sort here.
        setSortingEnabled(false);
        header()->setSectionsClickable(true);
    }
}

QTreeWidgetItem* TOrbListView::AddItem(const QString& caption, const QStringList& subItems)
{
    // The new row goes to the end, unsorted and unnumbered until the next Sort. The tree owns the
    // returned item.
    QStringList texts = subItems;
    texts.prepend(caption);
    auto* item = new QTreeWidgetItem(texts);
    addTopLevelItem(item);
    return item;
}

void TOrbListView::ColClick(int column)
{
    if (!m_sortByHeaderClick)
        return;
    if (m_sortMode == TSortMode::smFirstColumnNumerate && column == 0)
        return;
    // A second click on the sorted column turns 1 into -1 and back; another column starts
    // ascending.
    m_sortDirection = column == m_sortColumn ? static_cast<TSortDirection>(-m_sortDirection) : 1;
    m_sortColumn = column;
    Sort();
}

void TOrbListView::Sort()
{
    if (m_sortColumn == -1)
        return;
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < topLevelItemCount(); ++i)
        items.push_back(topLevelItem(i));
    MergeSort(items, [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return ListCompare(a, b);
    });
    // Taking the rows out of the tree loses the current row and the selection, so both are noted
    // first and restored afterwards. The tree's signals are blocked meanwhile, so listeners don't
    // see the selection vanish and return.
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    {
        const QSignalBlocker block(this);
        setUpdatesEnabled(false);
        invisibleRootItem()->takeChildren();
        for (QTreeWidgetItem* item : items)
            addTopLevelItem(item);
        // NoUpdate moves the current row without changing what is selected.
        if (current)
            setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        for (QTreeWidgetItem* item : selected)
            item->setSelected(true);
        setUpdatesEnabled(true);
    }
    // The numbers follow the final positions, so this has to run after the rows are back in the
    // tree.
    Enumerate();
    for (int c = 0; c < columnCount() && m_dataModule->ImageList().size() >= 2; ++c)
        SetColumnImage(c, m_sortDirection, c == m_sortColumn);
}

int TOrbListView::ListCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const
{
    if (!item1 || !item2)
        return 0;
    // A row whose column count differs from the view's compares equal to every other row. Such
    // ties are why Sort uses MergeSort and not std::sort, which needs a strict weak ordering.
    if (columnCount() != item1->columnCount() || columnCount() != item2->columnCount())
        return 0;
    int result = 0;
    if (m_sortColumn >= 1) {
        result = CompareText(item1->text(m_sortColumn), item2->text(m_sortColumn));
    } else {
        switch (m_sortMode) {
        case TSortMode::smString:
            result = CompareText(item1->text(0), item2->text(0));
            break;
        case TSortMode::smFirstColumnDigit: {
            double v1 = 0;
            double v2 = 0;
            // If either text is not a number the pair counts as equal: "abc" ties with both "1"
            // and "5", although 1 sorts before 5.
            if (!Platform::TextToFloat(item1->text(0).toStdString(), v1) ||
                !Platform::TextToFloat(item2->text(0).toStdString(), v2))
                v1 = v2 = 0;
            result = v1 < v2 ? -1 : v1 > v2 ? 1 : 0;
            break;
        }
        case TSortMode::smFirstColumnNumerate:
            break;
        }
    }
    return m_sortDirection * result;
}

void TOrbListView::SetColumnImage(int column, TSortDirection direction, bool isSortColumn)
{
    QHeaderView* h = header();
    if (isSortColumn) {
        // Ascending shows the arrow pointing up; Qt's header draws that one for its descending
        // order.
        h->setSortIndicatorShown(true);
        h->setSortIndicator(column, direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    } else if (h->sortIndicatorSection() == column) {
        // The arrow is removed only if it still marks this column, so an arrow already set on the
        // sort column survives the rest of Sort's loop.
        h->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

void TOrbListView::Enumerate()
{
    if (m_sortMode != TSortMode::smFirstColumnNumerate)
        return;
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setText(0, QString::number(i + 1));
}

void TOrbListView::MoveRow(int from, int to)
{
    const int count = topLevelItemCount();
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    setUpdatesEnabled(false);
    // The target index counts after the removal: with rows A B C D, moving 0 to 2 gives B C A D.
    QTreeWidgetItem* item = takeTopLevelItem(from);
    insertTopLevelItem(to, item);
    setUpdatesEnabled(true);
}

void TOrbListView::SwapRows(int a, int b)
{
    const int count = topLevelItemCount();
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return;
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    setUpdatesEnabled(false);
    // The higher row is taken first so that lo stays valid, and the lower place is filled first so
    // that hi is valid again. Swapping 1 and 3 in A B C D goes through A C and A D C to A D C B.
    QTreeWidgetItem* high = takeTopLevelItem(hi);
    QTreeWidgetItem* low = takeTopLevelItem(lo);
    insertTopLevelItem(lo, high);
    insertTopLevelItem(hi, low);
    setUpdatesEnabled(true);
}

} // namespace OrbComp
