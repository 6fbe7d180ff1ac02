/*
 * Supports tables of numbers in a QTableWidget: a delegate whose line editor filters keys and
 * reports edits, commits and Enter through callbacks, and free functions that act on the grid. The
 * delegate calls neither TrailingRowEdited nor EnterInCell itself; they take text of the kind that
 * its OnEdited and OnEnter hand out. On Enter the value is committed and the editor closed before
 * OnEnter runs.
 */
#include "OrbelanComponents/NumberGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>

#include "Platform/Dialogs.h"

namespace OrbComp {

namespace {
constexpr const char* kNumberKeys = "0123456789.,eE+-";

// The vertical header of a number grid; what lies past its last section is painted as the
// grid's cells are, since the style paints it as an empty header.
class TRowNumberHeader : public QHeaderView {
public:
    // Clickable and highlighting as the table's own header.
    explicit TRowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QHeaderView::paintEvent(event);
        // With 5 rows of 20 scrolled by 30 the sections end at y 70, so a viewport 200 high gets
        // its lower 130 pixels filled.
        const int end = length() - offset();
        if (end >= viewport()->height())
            return;
        QPainter painter(viewport());
        painter.fillRect(QRect(0, end, viewport()->width(), viewport()->height() - end),
                         palette().color(QPalette::Base));
    }
};

} // namespace

void UseRowNumberHeader(QTableWidget* grid)
{
    if (grid)
        grid->setVerticalHeader(new TRowNumberHeader(grid));
}

bool NumberKeyAccepted(int key, const QString& text)
{
    // Backspace carries a control character as its text, which the list below would reject.
    if (key == Qt::Key_Backspace)
        return true;
    if (text.isEmpty())
        return true; // navigation and other keys without text
    return text.size() == 1 && QString::fromLatin1(kNumberKeys).contains(text[0]);
}

TNumberCellDelegate::TNumberCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TNumberCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("CellEditor"));
    editor->setFrame(false);
    // textEdited fires for typing but not for setText, so loading the cell's value into the editor
    // does not reach OnEdited.
    QObject::connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (OnEdited)
            OnEdited(text);
    });
    return editor;
}

void TNumberCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Read before the base call, since storing the value can reload the editor and clear its
    // modified flag.
    const bool typed = line && line->isModified();
    QStyledItemDelegate::setModelData(editor, model, index);
    if (OnCommitted)
        OnCommitted(index, typed);
}

bool TNumberCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QString text = editor->text();
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (OnEnter)
                OnEnter(text);
            return true;
        }
        // KeyTest, when set, replaces the default test instead of adding to it; a refused key is
        // swallowed here.
        if (!(KeyTest ? KeyTest(key->key(), key->text()) : NumberKeyAccepted(key->key(), key->text())))
            return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Keeps a spare row at the end. With 3 rows, text typed in row 2 adds row 3; clearing row 2 again,
// its other cells being empty, removes row 3. Returns true when the row count changed.
bool TrailingRowEdited(QTableWidget* grid, int row, int col, const QString& text)
{
    const int rows = grid->rowCount();
    if (!text.isEmpty() && row == rows - 1) {
        const QSignalBlocker block(grid);
        grid->insertRow(rows);
        return true;
    }
    if (text.isEmpty() && row == rows - 2) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            // The edited cell's item may still hold its old text while the editor is open, so the
            // text argument speaks for it.
            if (c == col)
                continue;
            const QTableWidgetItem* item = grid->item(row, c);
            if (item && !item->text().isEmpty())
                return false;
        }
        const QSignalBlocker block(grid);
        grid->removeRow(rows - 1);
        return true;
    }
    return false;
}

EEnter EnterInCell(QTableWidget* grid, const QString& text, int firstCol, int lastCol,
                   const std::function<bool(const QString&)>& isNumber)
{
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < 0 || col < 0 || text.isEmpty())
        return EEnter::None;
    if (col < lastCol) {
        grid->setCurrentCell(row, col + 1);
        return EEnter::NextColumn;
    }
    // Columns before lastCol move on without this test. With columns 0 to 2, a number in (4, 2)
    // leads to (5, 0); in the bottom row the current cell stays put, yet the result is still
    // NextRow.
    if (isNumber(text)) {
        if (row + 1 < grid->rowCount())
            grid->setCurrentCell(row + 1, firstCol);
        return EEnter::NextRow;
    }
    if (QTableWidgetItem* item = grid->item(row, col))
        item->setText(QString());
    return EEnter::Bad;
}

void ShowGridError(QWidget* owner, const QString& caption, const QString& text)
{
    Platform::MessageRequest request;
    request.owner = owner ? owner->window() : nullptr;
    request.caption = caption.toStdString();
    request.text = text.toStdString();
    request.buttons = Platform::MsgButtons::Ok;
    request.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(request);
}

} // namespace OrbComp
