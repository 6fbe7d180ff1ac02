#pragma once
// The trace list above a diagram's chart: a QTreeView over the diagram's rows (CDiagram::
// TraceListRow): a check box that shows or hides the trace, the trace's tinted glyph and eight
// columns. Its height is the list model's (CTraceList), which the view tells the heights of rows
// and header it measures and its horizontal scroll bar. The user's selection goes to the
// diagram, and a 20 ms timer flushes it, so one user action (a shift-click over many rows) makes
// one update. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QTimer>
#include <QTreeView>

#include "DiagramKit/Export.h"
#include "DiagramKit/TraceList.h"

namespace DiagramKit {

class CDiagram;
class TraceRowsModel;

class DIAGRAMKIT_API TraceListView : public QTreeView {
public:
    static constexpr int kColumns = static_cast<int>(kTraceListColumns);
    static constexpr int kSelectionDelayMs = 20;

    explicit TraceListView(QWidget* parent = nullptr);
    ~TraceListView() override;

    // The diagram whose traces the rows show (not owned; null detaches the list).
    void SetDiagram(CDiagram* diagram);
    CDiagram* Diagram() const { return m_Diagram; }
    // Rows, texts, check boxes and glyphs again from the model, the selection too. The height
    // follows added and removed rows as AddRow and DeleteRow say.
    void Refresh();

    // Shows or hides the column headers; the height changes by the header's height (fitted
    // to whole rows) and the selected rows stay selected.
    void ShowHeader(bool show);
    void SetAutoResize(bool on);
    // The splitter asks for a height: whole rows, never less than one, not for an empty list
    // nor after the diagram was finalized. False when refused.
    bool ResizeTo(int height);
    // The height of a row as this list draws it.
    int MeasuredRowHeight() const;

    // The context-menu key over the list: the view shows the trace menu.
    std::function<void()> OnMenuKey;
    // Any other key before the item view sees it (`VirtualKey` and `ShiftBits` of
    // ViewHelpers.h); a key set to 0 is taken. Keys without a virtual-key code are not passed.
    std::function<void(int& key, unsigned shift)> OnKeyDown;
    // The height changed (the view lays its parts out again).
    std::function<void()> OnHeightChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

    void resizeEvent(QResizeEvent* event) override;
    // Dragging selected rows carries them to another diagram (TraceDrag.h).
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void Measure();
    void FollowHeight();
    void SelectFromModel();
    void Flush();

    CDiagram* m_Diagram = nullptr;
    TraceRowsModel* m_Rows;
    QTimer m_SelectionTimer;
    int m_Updating = 0;
};

} // namespace DiagramKit
