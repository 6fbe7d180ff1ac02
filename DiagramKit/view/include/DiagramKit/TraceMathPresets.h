#pragma once
// The presets dialog of math traces ("Выбор математического выражения"): a list of the named
// expressions of MathPreset.xml, the expression edit, and the add, edit and delete items,
// which open the expression editor without its format part (TExpressionEditForm). What the user picks
// or types is the text of EditExpression() after OK. The file is opened around each action
// (MathPresetFile); only the list's texts stay in the dialog.
//
// UI thread only.

#include <string>

#include <QDialog>

#include "DiagramKit/Export.h"

class QAction;
class QComboBox;
class QLineEdit;
class QToolBar;

namespace DiagramKit {

class DIAGRAMKIT_API TTraceMathPresets : public QDialog {
public:
    explicit TTraceMathPresets(QWidget* parent = nullptr);
    ~TTraceMathPresets() override;

    // Fills the dialog from MathPreset.xml in the folder and shows it modally: 1 OK, 2 Cancel,
    // 0 when the file cannot be opened (the dialog is not shown then).
    int ShowModalEx(const std::string& expression, const std::string& configDir);
    // The expression chosen or typed.
    QLineEdit* EditExpression() const { return m_Edit; }
    // Escape and the close button answer 2, as "Отмена".
    void reject() override;
    QComboBox* PresetList() const { return m_List; }
    QAction* AddItem() const { return m_Add; }
    QAction* EditItem() const { return m_EditItem; }
    QAction* DeleteItem() const { return m_Delete; }

    // The list's choice: its expression into the edit.
    void PresetListClick();
    void AddClick();
    void EditClick();
    void DeleteClick();

private:
    // The name and expression editor; false when cancelled.
    bool RunEditor(const QString& caption, QString& name, QString& expression);
    void UpdateItems();

    QComboBox* m_List;
    QToolBar* m_ToolBar;
    QAction* m_Add;
    QAction* m_EditItem;
    QAction* m_Delete;
    QLineEdit* m_Edit;
    std::string m_ConfigDir;
    bool m_Updating = false;
};

} // namespace DiagramKit
