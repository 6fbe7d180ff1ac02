/*
 * In-place editing for the trace list: a double click on a trace's glyph opens a colour dialog,
 * and one on a cell opens a text or number editor over it. An event filter on the list's viewport
 * and on the editors drives it all: DoubleClick finds the cell through CellRect, EditActivate
 * shows the fitting editor, and Enter, Escape or loss of focus ends the editing. m_Row and
 * m_Column remember the cell being edited, and m_Hiding keeps the focus events caused by hiding an
 * editor from starting another round.
 */
#include "DiagramKit/TraceListEditors.h"

#include <algorithm>

#include <QColorDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/ViewHelpers.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace DiagramKit {

namespace {

constexpr int kMinSpinEditWidth = 85;

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Custom colours are handed back even after a cancel, since the user may have changed them before
// leaving the dialog; color changes only on OK.
bool TraceListEditors::RunColorDialog(QWidget* owner, TColor& color,
                                      std::vector<TColor>& customColors)
{
    // The dialog's custom colours are the process's: each diagram's own are put in first, and
    // the places it has none of are white, as in a dialog never used.
    const int places = QColorDialog::customCount();
    for (int i = 0; i < places; ++i)
        QColorDialog::setCustomColor(i, static_cast<std::size_t>(i) < customColors.size()
                                            ? ToQColor(customColors[static_cast<std::size_t>(i)])
                                            : QColor(Qt::white));
    QColorDialog dialog(ToQColor(color), owner);
    dialog.setObjectName("TraceColorDialog");
    const bool accepted = dialog.exec() == QDialog::Accepted;
    customColors.clear();
    for (int i = 0; i < places; ++i)
        customColors.push_back(FromQColor(QColorDialog::customColor(i)));
    if (accepted)
        color = FromQColor(dialog.selectedColor());
    return accepted;
}

TraceListEditors::TraceListEditors(TraceListView* list, QWidget* dialogOwner)
    : m_List(list), m_DialogOwner(dialogOwner)
{
    // Mouse events of an item view arrive at its viewport, not at the view itself.
    m_List->viewport()->installEventFilter(this);
}

TraceListEditors::~TraceListEditors()
{
    // The editors go first; nothing they report on their way reaches this object.
    m_Hiding = true;
    // The callbacks hold this object's pointer and could fire while the spin edit is being
    // destroyed, so they are taken off first.
    if (m_SpinEdit) {
        m_SpinEdit->OnExit = nullptr;
        m_SpinEdit->OnValidate = nullptr;
        m_SpinEdit->OnKeyFormValidate = nullptr;
    }
    delete m_Edit;
    delete m_SpinEdit;
}

// Column -1 stands for the glyph in the first cell, 0 for the rest of that cell to the right of
// the glyph, and higher numbers for whole cells. The result is in viewport coordinates, and empty
// for a row or column that doesn't exist.
QRect TraceListEditors::CellRect(int row, int column) const
{
    const QAbstractItemModel* model = m_List->model();
    if (!model)
        return {};
    if (column >= model->columnCount()) {
        PLCore::Assert("SubIndex < LV->Columns->Count", "Diagram", "ListView_GetRect");
        return {};
    }
    if (column < -1)
        return {};
    const QModelIndex first = model->index(row, 0);
    if (!first.isValid())
        return {};
    if (column > 0)
        return m_List->visualRect(model->index(row, column));
    // Where the style puts the glyph of the first cell (after the check box).
    const QRect cell = m_List->visualRect(first);
    // The option describes the first cell with check box, icon and text, so that the style
    // computes the same layout it uses for painting.
    QStyleOptionViewItem option;
    option.initFrom(m_List);
    option.rect = cell;
    option.widget = m_List;
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                      QStyleOptionViewItem::HasCheckIndicator;
    option.decorationSize = m_List->iconSize();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.icon = qvariant_cast<QIcon>(first.data(Qt::DecorationRole));
    option.text = first.data(Qt::DisplayRole).toString();
    option.checkState = static_cast<Qt::CheckState>(first.data(Qt::CheckStateRole).toInt());
    option.viewItemPosition = QStyleOptionViewItem::Beginning;
    const QRect glyph =
        m_List->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, m_List);
    // The glyph's width is taken with the full height of the cell. With a glyph from x = 20 to 35,
    // column 0 begins at 36.
    if (column == -1)
        return QRect(glyph.left(), cell.top(), glyph.width(), cell.height());
    return QRect(QPoint(glyph.right() + 1, cell.top()), cell.bottomRight());
}

void TraceListEditors::DoubleClick(const QPoint& point)
{
    const int row = m_List->currentIndex().row();
    CDiagram* diagram = m_List->Diagram();
    if (row < 0 || !diagram)
        return;
    const int columns = m_List->model()->columnCount();
    // Neighbouring areas overlap by one pixel because the edges count, and the lower column wins:
    // with a glyph ending at x = 35, a click at 36 still chooses the colour.
    for (int column = -1; column < columns; ++column) {
        const QRect cell = CellRect(row, column);
        // Edges included.
        if (point.x() < cell.left() || point.x() > cell.right() + 1 || point.y() < cell.top() ||
            point.y() > cell.bottom() + 1)
            continue;
        if (column == -1)
            ChooseTraceColor(row);
        else
            EditActivate(row, column);
        return;
    }
}

// Works on copies of the colour and the custom colours, because the dialog runs its own event
// loop, in which the list may be given another diagram or the trace may be removed.
void TraceListEditors::ChooseTraceColor(int row)
{
    CDiagram* diagram = m_List->Diagram();
    CTrace* trace = diagram->GetTrace(row);
    if (!trace || !ChooseColor)
        return;
    TColor color = trace->GetColor();
    std::vector<TColor> custom = diagram->CustomColors();
    const bool chosen = ChooseColor(m_DialogOwner, color, custom);
    // The dialog may have outlived the diagram's list.
    if (m_List->Diagram() != diagram)
        return;
    // Stored whether or not a colour was chosen.
    diagram->SetCustomColors(std::move(custom));
    // The trace is looked up in the diagram again, as it may have gone while the dialog was open.
    if (chosen && diagram->GetTraceIndex(trace) >= 0) {
        trace->SetColor(color);
        m_List->Refresh();
    }
}

// Created at the first use and then kept hidden between edits. The event filter brings its keys
// and its loss of focus to this object.
QLineEdit* TraceListEditors::TextEditor()
{
    if (!m_Edit) {
        m_Edit = new QLineEdit(m_List);
        m_Edit->setObjectName("InplaceEdit");
        m_Edit->hide();
        m_Edit->installEventFilter(this);
    }
    return m_Edit;
}

// Also created once and reused. The spin edit reports through callbacks: validation stores the
// value, while leaving the field or validating by key hides the editor.
OrbComp::TOrbSpinEdit* TraceListEditors::NumberEditor()
{
    if (!m_SpinEdit) {
        m_SpinEdit = new OrbComp::TOrbSpinEdit(m_List);
        m_SpinEdit->setObjectName("InplaceSpinEdit");
        m_SpinEdit->hide();
        m_SpinEdit->SetAllowStepChange(true);
        m_SpinEdit->SetEnableUnits(true);
        m_SpinEdit->SetIncrement(1);
        m_SpinEdit->SetUseFSM(true);
        m_SpinEdit->OnExit = [this](QObject*) { EditHide(); };
        m_SpinEdit->OnValidate = [this](QObject*) { EditValidate(); };
        m_SpinEdit->OnKeyFormValidate = [this](QObject*, int) { EditHide(); };
        m_SpinEdit->installEventFilter(this);
    }
    return m_SpinEdit;
}

// The diagram decides through InplaceEdit whether a cell can be edited, with which kind of editor,
// and with what start value and limits.
void TraceListEditors::EditActivate(int row, int column)
{
    CDiagram* diagram = m_List->Diagram();
    if (!diagram || row < 0 || column < 0 || column >= m_List->model()->columnCount())
        return;
    const CDiagram::SInplaceEdit edit = diagram->InplaceEdit(static_cast<unsigned>(row), column);
    if (edit.Kind == CDiagram::SInplaceEdit::EKind::None)
        return;
    const bool text = edit.Kind == CDiagram::SInplaceEdit::EKind::Text;
    // Only one editor at a time; the one that goes takes nothing with it.
    QWidget* other = text ? static_cast<QWidget*>(m_SpinEdit) : static_cast<QWidget*>(m_Edit);
    if (other && other->isVisible()) {
        // Hiding takes the focus away, which would call EditHide; the flag makes that call return
        // at once.
        m_Hiding = true;
        other->hide();
        m_Hiding = false;
    }
    // Set only when the other editor is gone; from here on Enter and validation act on this cell.
    m_Row = row;
    m_Column = column;
    // The editors are the list's children, so they may cover its header: a short list still
    // shows the whole spin edit.
    const QRect cell = CellRect(row, column).translated(m_List->viewport()->pos());
    if (text) {
        QLineEdit* editor = TextEditor();
        editor->setGeometry(cell);
        editor->setText(QString::fromStdString(edit.Text));
        editor->selectAll();
        editor->show();
        editor->raise();
        editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    OrbComp::TOrbSpinEdit* editor = NumberEditor();
    const int height = std::max(editor->sizeHint().height(), editor->minimumHeight());
    // Inside the list: moved up as far as its height needs, never above the list.
    const QRect inside = m_List->contentsRect();
    // In a list whose inside runs from 0 to 99, an editor 24 high for a cell at 90 moves up to 76,
    // so that its last row is 99.
    int top = cell.top();
    while (top > inside.top() && top + height > inside.bottom() + 1)
        --top;
    editor->setGeometry(cell.left(), top, std::max(cell.width(), kMinSpinEditWidth), height);
    // Limits and units go in before the value, so the value isn't set under those of the cell
    // edited before.
    editor->SetMinValue(edit.MinValue);
    editor->SetMaxValue(edit.MaxValue);
    editor->SetUnits(edit.Units);
    editor->SetValue(edit.Value);
    editor->show();
    editor->raise();
    editor->SetFocus();
}

// Hides the visible editor without storing anything, so a new name is lost unless Enter has
// applied it. The flag stops the nested call that the loss of focus sets off.
void TraceListEditors::EditHide()
{
    if (m_Hiding)
        return;
    m_Hiding = true;
    bool hadFocus = false;
    for (QWidget* editor : {static_cast<QWidget*>(m_Edit), static_cast<QWidget*>(m_SpinEdit)}) {
        if (editor && editor->isVisible()) {
            // Asked before hiding, because a hidden widget no longer has the focus.
            hadFocus = hadFocus || editor->hasFocus();
            editor->hide();
        }
    }
    // A focus that went elsewhere stays there.
    if (hadFocus)
        m_List->setFocus(Qt::OtherFocusReason);
    m_Hiding = false;
}

// Escape only hides the editor. Enter stores the name in column 0, moves on from column 3 to 4,
// and closes the editor elsewhere; numbers are stored by EditValidate, not here.
void TraceListEditors::EditKeyDown(int key)
{
    if (key == Qt::Key_Escape) {
        EditHide();
        return;
    }
    if (!IsEnter(key))
        return;
    CDiagram* diagram = m_List->Diagram();
    switch (m_Column) {
    case 0:
        if (CTrace* trace = diagram ? diagram->GetTrace(m_Row) : nullptr) {
            trace->SetName(m_Edit->text().toStdString());
            m_List->Refresh();
        }
        EditHide();
        break;
    case 3:
        // On to the scale of the same trace.
        EditActivate(m_Row, 4);
        break;
    default:
        EditHide();
        break;
    }
}

// Applies the spin edit's value to the remembered cell and leaves the editor open; hiding it is
// left to the other callbacks.
void TraceListEditors::EditValidate()
{
    CDiagram* diagram = m_List->Diagram();
    if (!diagram || m_Row < 0 || !m_SpinEdit)
        return;
    diagram->ApplyInplaceValue(static_cast<unsigned>(m_Row), m_Column, m_SpinEdit->GetValue());
    m_List->Refresh();
}

// Events of the viewport are only watched and still reach the list. Of the editors' keys, Enter
// and Escape are consumed here. Enter goes to the spin edit by a direct call of event(), which
// bypasses the event filters and so doesn't come back to this method.
bool TraceListEditors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_List->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            DoubleClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }
    if (watched != m_Edit && watched != m_SpinEdit)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (!IsEnter(key) && key != Qt::Key_Escape)
            return false;
        // The spin edit hands its value over first (Enter validates it).
        if (watched == m_SpinEdit && IsEnter(key))
            static_cast<QObject*>(m_SpinEdit)->event(event);
        EditKeyDown(key);
        event->accept();
        return true; // not on to the list
    }
    if (watched == m_Edit && event->type() == QEvent::FocusOut) {
        // Switching to another window or opening a popup such as the context menu leaves the text
        // editor open; any other loss of focus closes it. The spin edit reports its own exit
        // through OnExit.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EditHide();
    }
    return false;
}

} // namespace DiagramKit
