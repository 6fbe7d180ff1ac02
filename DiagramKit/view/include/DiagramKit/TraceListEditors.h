#pragma once
// Editing a trace in its list: a double click on the trace's glyph opens the colour dialog, on
// the name a line edit, on the reference level, the scale per division or the reference
// position the project's spin edit, each a child of the list placed on the cell (the spin edit
// moved up over the header as far as the list's height needs). Enter takes the name, or moves
// from the reference level on to the scale; Escape and the loss of the focus close the editor
// without taking its text (the spin edit hands its value over itself: Enter, a step, the
// keypad). The diagram says which cell edits what (CDiagram::InplaceEdit) and takes the
// values. UI thread only.

#include <functional>
#include <vector>

#include <QObject>
#include <QRect>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

class QLineEdit;
class QWidget;

namespace OrbComp {
class TOrbSpinEdit;
}

namespace DiagramKit {

class TraceListView;

class DIAGRAMKIT_API TraceListEditors : public QObject {
public:
    // The colour dialog: the trace's colour and the diagram's custom colours in, the choice
    // and the custom colours as the user left them out. False when cancelled.
    using ColorDialog =
        std::function<bool(QWidget* owner, TColor& color, std::vector<TColor>& customColors)>;
    // The project's dialog: QColorDialog over the given custom colours.
    static bool RunColorDialog(QWidget* owner, TColor& color, std::vector<TColor>& customColors);

    // The editors of the list; the colour dialog opens over `dialogOwner` (the chart). The
    // caller owns the object and destroys it before the list.
    TraceListEditors(TraceListView* list, QWidget* dialogOwner);
    ~TraceListEditors() override;

    // A double click at a point of the list's viewport, on the list's current row: the glyph
    // opens the colour dialog, a cell its editor.
    void DoubleClick(const QPoint& point);
    // Opens the editor of the cell; nothing for a cell that edits nothing.
    void EditActivate(int row, int column);
    // Hides the editors; the list takes the focus when an editor had it.
    void EditHide();

    // The cell in the viewport's pixels: column -1 the glyph, column 0 from the glyph's right
    // edge, the others the column's span; the row's top and bottom.
    QRect CellRect(int row, int column) const;

    // Null until first used; they live as long as the list.
    QLineEdit* InplaceEdit() const { return m_Edit; }
    OrbComp::TOrbSpinEdit* InplaceSpinEdit() const { return m_SpinEdit; }
    int EditItemIndex() const { return m_Row; }
    int EditColumn() const { return m_Column; }

    // What the glyph's double click shows; RunColorDialog unless replaced.
    ColorDialog ChooseColor = &TraceListEditors::RunColorDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* TextEditor();
    OrbComp::TOrbSpinEdit* NumberEditor();
    void ChooseTraceColor(int row);
    void EditKeyDown(int key);
    void EditValidate();

    TraceListView* m_List;
    QWidget* m_DialogOwner;
    QLineEdit* m_Edit = nullptr;
    OrbComp::TOrbSpinEdit* m_SpinEdit = nullptr;
    int m_Row = -1;
    int m_Column = -1;
    bool m_Hiding = false;
};

} // namespace DiagramKit
