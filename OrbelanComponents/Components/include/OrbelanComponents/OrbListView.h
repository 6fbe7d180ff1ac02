#pragma once
// TOrbListView: a report-style list that sorts itself when the user clicks a column header and
// shows the direction with the header's sort arrow. The first column is compared as text or as
// numbers, or holds row numbers (1, 2, 3 ...) that are rewritten after each sort. Rows can be
// moved and swapped. Each list owns a TOrbDataModule with the two sort-arrow pictures.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <vector>

#include "OrbelanComponents/Export.h"

namespace OrbComp {

enum class TSortMode {
    smString,               // the first column compared as text
    smFirstColumnDigit,     // the first column compared as numbers
    smFirstColumnNumerate,  // the first column holds row numbers and is no sort key
};

// 1 = ascending, -1 = descending.
using TSortDirection = signed char;

// The sort-arrow pictures: 0 a triangle pointing down, 1 one pointing up, 8 by 8 pixels,
// black on transparent.
class ORBCOMP_API TOrbDataModule : public QObject {
public:
    explicit TOrbDataModule(QObject* owner);
    ~TOrbDataModule() override;

    const std::vector<QImage>& ImageList() const { return m_imageList; }

private:
    std::vector<QImage> m_imageList;
};

class ORBCOMP_API TOrbListView : public QTreeWidget {
public:
    explicit TOrbListView(QWidget* parent = nullptr);
    ~TOrbListView() override;

    bool GetSortByHeaderClick() const { return m_sortByHeaderClick; }
    // Setting it also switches the list's built-in sorting off.
    void SetSortByHeaderClick(bool on);
    TSortMode GetSortMode() const { return m_sortMode; }
    void SetSortMode(TSortMode mode) { m_sortMode = mode; }
    // -1 while the list was never sorted.
    int SortColumn() const { return m_sortColumn; }
    TSortDirection SortDirection() const { return m_sortDirection; }
    TOrbDataModule* DataModule() const { return m_dataModule; }

    // Appends a row: the caption and the texts of the following columns.
    QTreeWidgetItem* AddItem(const QString& caption, const QStringList& subItems = {});

    // A header click: sorts by the column, reversing the direction on a second click.
    void ColClick(int column);
    // Sorts by the sort column in its direction (stable), renumbers, sets the arrows.
    void Sort();
    // -1, 0 or 1 times the direction; rows with fewer texts than columns compare equal.
    int ListCompare(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2) const;
    void SetColumnImage(int column, TSortDirection direction, bool isSortColumn);
    // In numerate mode, writes the row numbers into the first column.
    void Enumerate();
    // Moves a row so that it ends at index `to`; indices outside the list do nothing.
    void MoveRow(int from, int to);
    // Exchanges two rows; indices outside the list do nothing.
    void SwapRows(int a, int b);

private:
    TOrbDataModule* m_dataModule;
    int m_sortColumn = -1;
    TSortDirection m_sortDirection = 1;
    bool m_sortByHeaderClick = true;
    TSortMode m_sortMode = TSortMode::smString;
};

} // namespace OrbComp
