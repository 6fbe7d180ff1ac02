#pragma once
// The matrix keeper's editor: a grid of numbers with numbered rows and titled value columns, a
// side toolbar (open, save, row actions, clear, the centre action), an optional info text at
// the left, and OK and Cancel. The frame is also a matrix (Matrix()): readers write into the
// grid and copies read from it, values shown scaled and rounded per column. It knows nothing
// of nodes: OK, Cancel, the centre action and the file requests leave through its callbacks.
//
// The grid's heading row and row-number column are the table's headers; the last row is always
// an empty row for typing a new line, so Rows() is the table's row count - 1.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrbelanCommon/Matrix.h"

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolBar;

namespace MatrixKeeper {

// The kinds OnMatrixEvent reports.
enum EMatrixEvent { meOK = 0, meCancel = 1, meCenter = 3 };

// Bits of SetViewFlags.
enum EViewFlags { vfEditable = 1, vfCenter = 2, vfInfo = 4 };

class TFrameEditMatrix : public QWidget {
public:
    explicit TFrameEditMatrix(QWidget* owner);
    ~TFrameEditMatrix() override;

    // The frame as a matrix: the grid's cells.
    PLCore::ICustomMatrix<double>* Matrix();
    const PLCore::ICustomMatrix<double>* Matrix() const;

    virtual int SetSize(std::uint32_t cols, std::uint32_t rows);
    // The cell as a number divided by the column's display factor; throws
    // std::invalid_argument when the cell holds no number.
    virtual double GetValue(std::uint32_t col, std::uint32_t row) const;
    // Value x display factor, rounded to the column's precision, 12 significant digits.
    virtual int SetValue(std::uint32_t col, std::uint32_t row, double value);
    virtual std::uint32_t Rows() const;
    virtual std::uint32_t Cols() const;

    // The grid's size with its heading row and row-number column.
    int GridRowCount() const;
    int GridColCount() const;

    void SetInitialDir(const std::string& folder) { m_InitialDir = folder; }
    void SetDefaultExt(const std::string& extension) { m_DefaultExt = extension; }
    // An empty save filter takes the open filter.
    void SetFilters(const std::string& open, const std::string& save);
    // Titles separated by CR, each trimmed.
    void SetColumnTitles(const std::string& titles);
    void SetPrecisions(const std::vector<int>& precisions);
    void SetDispMults(const std::vector<double>& factors);
    void SetViewFlags(int flags);
    void SetInfo(const std::string& info);
    std::string GetInfo() const;
    void SetFileName(const std::string& fileName);
    std::string GetFileName() const { return m_FileName; }
    // The current data row (-1 without one).
    int SelectedRow() const;
    // Puts the focus on the cell when it lies inside the data, its window to the front.
    void FocusCell(std::uint32_t col, std::uint32_t row);

    // The first data cell that holds no number, as (column, row).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> FirstBadCell() const;
    // True when every data cell holds a number; otherwise reports the first bad cell and
    // focuses it.
    bool CheckCells();

    std::function<void(TFrameEditMatrix* sender, int kind)> OnMatrixEvent;
    std::function<void(const std::string& fileName, std::string& info, bool& ok)> OnOpenFile;
    std::function<void(const std::string& fileName, bool& ok)> OnSaveFile;
    // The width the frame would like its window's client to have.
    std::function<void(int width)> OnWantWidth;

    QTableWidget* StringGrid = nullptr;
    QLabel* LabelInfo = nullptr;
    QToolBar* TBXToolbar1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionMoveUp = nullptr;
    QAction* ActionMoveDown = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionClear = nullptr;
    QAction* ActionFrequency = nullptr;

    void ActionSaveExecute();
    void ActionOpenExecute();
    void ActionMoveUpExecute();
    void ActionMoveDownExecute();
    void ActionInsertExecute();
    void ActionDeleteExecute();
    void ActionClearExecute();
    void ActionFrequencyExecute();
    void ButtonOKClick();
    void ButtonCancelClick();

    // The grid's typing rules, called by the cell editor.
    // False when the key must not reach the cell.
    bool KeyAccepted(int key, const QString& text);
    // Enter in the cell being edited with `text`.
    void EnterPressed(const QString& text);
    // The text of the cell being edited changed.
    void EditTextChanged(const QString& text);

private:
    class CMatrixView;
    void RefreshHeadings();
    void FitWidth();
    void UpdateCenterAction();
    void SwapRows(int a, int b);
    void EmptyRow(int row);
    bool IsNumber(const QString& text) const;
    // The translated text, and the file's name on a line of its own when one is given.
    void ShowError(const char* text, const std::string& fileName = {});
    double Factor(std::uint32_t col) const;

    std::string m_FileName;
    std::string m_InitialDir, m_OpenFilter, m_SaveFilter, m_DefaultExt;
    std::vector<std::string> m_Titles;
    std::vector<int> m_Precisions;
    std::vector<double> m_DispMults;
    bool m_editable = true;
    std::unique_ptr<CMatrixView> m_view;
};

} // namespace MatrixKeeper
