#pragma once
// The typing rules every number table shares: a QTableWidget whose horizontal header is the
// title row and whose vertical header numbers the rows, the last row always blank for typing a
// new line (the trailing row). The matrix keeper's editor and the limit-line editor both use
// them; where they differ, the caller says so (its last column, its number test).
//
// UI thread only.

#include <functional>

#include <QStyledItemDelegate>
#include <QString>

#include "OrbelanComponents/Export.h"

class QTableWidget;
class QWidget;

namespace OrbComp {

// Gives the grid a row-number header that, below its last row, shows the cells' ground (the
// grid's Base colour) as the cell area beside it does, instead of the style's empty header
// face: a grid taller than its rows ends in white, not in a grey strip under the numbers. Call
// it before setting up the vertical header.
ORBCOMP_API void UseRowNumberHeader(QTableWidget* grid);

// The characters a number cell takes: digits, "+", "-", ",", ".", "E", "e", and backspace;
// keys that type nothing (arrows, Tab) pass as well.
ORBCOMP_API bool NumberKeyAccepted(int key, const QString& text);

// The cell editor of a number grid: a line edit (objectName "CellEditor") whose typed keys pass
// NumberKeyAccepted (or the key test given), Enter commits the cell and calls OnEnter with its
// text, each edit calls OnEdited with the text.
class ORBCOMP_API TNumberCellDelegate : public QStyledItemDelegate {
public:
    explicit TNumberCellDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // False keeps the key from the cell; unset: NumberKeyAccepted.
    std::function<bool(int key, const QString& text)> KeyTest;
    std::function<void(const QString& text)> OnEnter;
    std::function<void(const QString& text)> OnEdited;
    // After a commit; `typed`: the user changed the text in the editor.
    std::function<void(const QModelIndex& index, bool typed)> OnCommitted;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

// The text of the edited cell (row, col) became `text`: typing into the trailing row appends a
// new blank trailing row; emptying the last cell of the last data row removes the trailing
// row. True when the row count changed (the caller renews the row numbers).
ORBCOMP_API bool TrailingRowEdited(QTableWidget* grid, int row, int col, const QString& text);

// What Enter did in a cell.
enum class EEnter { None, NextColumn, NextRow, Bad };

// Enter in (current row, current col) with `text`: an empty text does nothing; before
// `lastCol` it moves one column on; in `lastCol` a number moves to `firstCol` of the next row
// (when there is one) and anything else empties the cell and gives Bad (the caller reports it).
ORBCOMP_API EEnter EnterInCell(QTableWidget* grid, const QString& text, int firstCol,
                               int lastCol, const std::function<bool(const QString&)>& isNumber);

// An error box with one OK button, owned by `owner`'s window; texts already translated.
ORBCOMP_API void ShowGridError(QWidget* owner, const QString& caption, const QString& text);

} // namespace OrbComp
