#pragma once
// The limit-line editor frame: a table of numbers under a toolbar of seven commands (open,
// save, insert row, delete row, move row up, move row down, clear). It keeps a matrix of
// doubles (columns x rows) in step with the grid at fixed moments, checks what the user types
// with the number grids' shared rules, reads and writes ".lim" files and tells its owner about
// changes through OnChange.
//
// The grid's header row holds the column titles, its header column the row numbers; grid row r
// (from 0) shows matrix row r, and below the data there is always one blank row for typing a
// new one (the trailing row). While the user edits, the grid may hold rows the matrix does not
// have yet; the matrix takes the grid only when every data cell converts (a cell that is no
// number leaves the last whole table in place).
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "OrbelanCommon/Matrix.h"

#define MATRIXFRAME_API __attribute__((visibility("default")))

class QAction;
class QLabel;
class QTableWidget;
class QToolBar;

namespace SheetFltLimitLines {

class MATRIXFRAME_API TFrameMatrix : public QWidget {
public:
    // The frame, with `owner` as parent.
    explicit TFrameMatrix(QWidget* owner);
    ~TFrameMatrix() override;

    // Four columns and `rows` rows copied from the source; the grid rewritten; no OnChange.
    void SetMatrix(PLCore::CSimpleMatrix* source, int rows);
    // The grid into the matrix (when it converts whole), then the matrix into the target.
    void GetMatrix(PLCore::CSimpleMatrix* target, int& cols, int& rows);
    // An empty table of four columns; the grid rewritten; OnChange.
    void ClearMatrix();
    // 0 read; -1 the file cannot be opened; -6 no limit-line table (the frame unchanged);
    // other codes of the file reader passed on.
    int LoadFromFileToMatrix(const std::string& fileName);
    // The matrix as a file of four tab-separated columns; the file writer's result.
    int SaveToFileFromMatrix(const std::string& fileName);
    // True hides the move commands.
    void SetSorting(bool sorting);
    // Sorts the matrix's rows by the column, ascending, equal keys in their order. 0.
    int SortMatrix(int column);
    void SetRowNumbers();
    // Ignored for n <= 0.
    void SetColumnCount(int n);
    // Column 0 is the row-number column, 1 ... the matrix columns.
    void SetTitles(int column, const std::string& text);
    std::string Title(int column) const;
    void Changed();
    void InsertBlankRow();
    // Every cell of the grid row (from 0) is filled.
    bool RowIsCompleted(int row) const;
    int WriteToStringGridFromMatrix();
    // 0; -1 a cell holds no number (the matrix is left as it was).
    int WriteToMatrixFromStringGrid();

    int ColCount() const { return m_ColCount; }
    int RowCount() const { return m_RowCount; }
    const PLCore::CSimpleMatrix& Matrix() const { return *m_Matrix; }

    void ActionOpenExecute();
    void ActionSaveExecute();
    void ActionInsertExecute();
    void ActionDeleteExecute();
    void ActionMoveUpExecute();
    void ActionMoveDownExecute();
    void ActionClearExecute();
    // The typing rules, as the cell editor calls them.
    bool SGTableKeyPress(int key, const QString& text);
    void SGTableEnter(const QString& text);
    void SGTableSetEditText(const QString& text);
    // The current cell moved to (row, col) (grid rows and matrix columns from 0).
    void SGTableSelectCell(int row, int col);
    void SGTableExit();

    std::string m_InitialDir;
    std::string m_Filter;
    std::string m_DefaultExt;
    std::function<void(QObject* sender)> OnChange;

    QWidget* DockTop = nullptr;
    QToolBar* TBXToolbar1 = nullptr;
    QTableWidget* SGTable = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionMoveUp = nullptr;
    QAction* ActionMoveDown = nullptr;
    QAction* ActionClear = nullptr;

private:
    // Grid rows a and b change places; the row numbers are renewed.
    void SwapRows(int a, int b);
    QString CellText(int row, int col) const;
    void SetCellText(int row, int col, const QString& text);
    // The cell as a number: false for a text that is no number; an empty cell is 0.
    bool CellValue(int row, int col, double& value) const;
    void ShowError(const char* text);

    int m_ColCount = 2;
    int m_RowCount = 0;
    int m_PrevCol = 0;
    int m_PrevRow = 0;
    double m_PrevValue = 0.0;
    double m_EnterValue = 0.0;
    std::unique_ptr<PLCore::CSimpleMatrix> m_Matrix;
    std::vector<std::string> m_Titles;
    QLabel* m_Corner = nullptr;
};

} // namespace SheetFltLimitLines
