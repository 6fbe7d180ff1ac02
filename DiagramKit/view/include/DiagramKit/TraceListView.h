#pragma once
// The trace list above a diagram's chart: one row per trace of the diagram model, a check box
// that shows or hides the trace, the trace's tinted glyph and eight columns of facts. The list
// fits its height to whole rows and grows with its first four rows; the user's selection goes
// to the model, which a 20 ms timer flushes, so one user action (a shift-click over many rows)
// makes one update. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QTimer>
#include <QTreeView>

#include "DiagramKit/Export.h"

namespace DiagramKit {

class CDiagram;
class TraceRowsModel;

class DIAGRAMKIT_API TraceListView : public QTreeView {
public:
    static constexpr int kColumns = 8;
    static constexpr int kSelectionDelayMs = 20;
    // The list stops growing with its rows at this count.
    static constexpr int kAutoRows = 5;

    explicit TraceListView(QWidget* parent = nullptr);
    ~TraceListView() override;

    // The diagram whose traces the rows show (not owned; null detaches the list).
    void SetDiagram(CDiagram* diagram);
    CDiagram* Diagram() const { return m_Diagram; }
    // Rows, texts, check boxes and glyphs again from the model, the selection too. The height
    // follows added and removed rows as AddRow and DeleteRow say.
    void Refresh();

    // 17 while the list is empty, else the height of the first row.
    int RowHeight() const;
    // The header's height; 0 while it is hidden.
    int HeaderHeight() const;
    // Fits a height to whole rows (at most one row more than the list holds) and gives the
    // number of rows.
    int FitHeight(int& height) const;
    void SetFittedHeight(int height);
    bool AutoResize() const { return m_AutoResize; }
    void SetAutoResize(bool on);
    // Shows or hides the column headers; the height changes by the header's height (fitted
    // to whole rows) and the selected rows stay selected.
    void ShowHeader(bool show);

    std::string ColumnCaption(int column) const;
    static int DefaultColumnWidth(int column);

    // The context-menu key over the list: the view shows the trace menu.
    std::function<void()> OnMenuKey;
    // The height changed (the view lays its parts out again).
    std::function<void()> OnHeightChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void RowAdded();
    void RowDeleted(bool hadVerticalBar);
    void SelectFromModel();
    void Flush();

    CDiagram* m_Diagram = nullptr;
    TraceRowsModel* m_Rows;
    QTimer m_SelectionTimer;
    bool m_AutoResize = true;
    int m_Updating = 0;
};

} // namespace DiagramKit
