#pragma once
// The relation markers' dialogs: the properties dialog ("Свойства связного маркера": the
// expression and its format as one text "expression | format", the presets of the relation
// presets file with add, edit and delete, the number of decimals) and the expression editor
// ("Выражение": name, expression and format with lists of functions and placeholders to insert),
// which the math traces' presets dialog uses too, without its format part.
//
// UI thread only.

#include <memory>
#include <string>
#include <utility>

#include <QDialog>

#include "DiagramKit/Export.h"
#include "DiagramKit/RelationMarker.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolBar;

namespace DiagramKit {

// The expression before the first "|" and the format after it, each without leading and
// trailing blanks and control characters; without "|" the format is empty.
DIAGRAMKIT_API std::pair<std::string, std::string> SplitExpression(const std::string& text);

class DIAGRAMKIT_API TExpressionEditForm : public QDialog {
public:
    explicit TExpressionEditForm(QWidget* owner = nullptr);

    QLineEdit* EName() const { return m_Name; }
    QLineEdit* EExpression() const { return m_Expression; }
    QLineEdit* EExpressionFormat() const { return m_Format; }
    QListWidget* ListBoxOperand() const { return m_Operands; }
    QListWidget* ListBoxFormat() const { return m_Formats; }
    QLabel* LabelHintExpression() const { return m_HintExpression; }
    QLabel* LabelHintFormat() const { return m_HintFormat; }
    QGroupBox* GroupBoxFormat() const { return m_FormatGroup; }
    // Enabled while the name and the expression hold more than blanks.
    QPushButton* BOk() const { return m_Ok; }

    // The math traces' form: the format group hidden, 223 wide, the buttons at 23 and 123.
    void HideFormat();
    // The hint follows the selected item.
    void ListBoxOperandClick();
    void ListBoxFormatClick();
    // Insert the selected item at the caret (or over the selection).
    void ListBoxOperandDblClick();
    void ListBoxFormatDblClick();
    // Shown centred on its owner.
    int exec() override;

private:
    QLineEdit* m_Name;
    QGroupBox* m_ExpressionGroup;
    QLineEdit* m_Expression;
    QListWidget* m_Operands;
    QLabel* m_HintExpression;
    QGroupBox* m_FormatGroup;
    QLineEdit* m_Format;
    QListWidget* m_Formats;
    QLabel* m_HintFormat;
    QPushButton* m_Ok;
    QPushButton* m_Cancel;
};

class DIAGRAMKIT_API TRelationMarkerProperties : public QDialog {
public:
    explicit TRelationMarkerProperties(QWidget* owner = nullptr);
    ~TRelationMarkerProperties() override;

    // Fills the dialog from the relation and the presets file and shows it modally: the modal
    // result (1 OK, 0 Cancel), or 0 without showing anything when the file cannot be opened.
    int ShowLinkModal(CRelationMarker* relation, const std::string& fileName);

    void PresetListClick();
    void AddClick();
    void EditClick();
    void DeleteClick();
    // Typing in EditExpression leaves every preset.
    void OnExpressionChange();
    // OK commits the expression (the dialog stays open when the interpreter refuses it), any
    // other close puts the relation back as it was.
    void done(int result) override;

    QComboBox* CBPreset() const { return m_Presets; }
    QAction* TBXItemAdd() const { return m_Add; }
    QAction* TBXItemEdit() const { return m_Edit; }
    QAction* TBXItemDel() const { return m_Delete; }
    QLineEdit* EditExpression() const { return m_Expression; }
    QSpinBox* MSETrunc() const { return m_Trunc; }
    TExpressionEditForm& Editor() { return *m_Editor; }

private:
    // Runs the editor on the two parts of EditExpression; false when cancelled.
    bool RunEditor(const QString& caption, const QString& name, SConnParams& result);
    void Load(const SConnParams& preset);

    QComboBox* m_Presets;
    QToolBar* m_ToolBar;
    QAction* m_Add;
    QAction* m_Edit;
    QAction* m_Delete;
    QLineEdit* m_Expression;
    QSpinBox* m_Trunc;
    QPushButton* m_Ok;
    std::unique_ptr<TExpressionEditForm> m_Editor;
    std::string m_FileName;
    CRelationMarker* m_Relation = nullptr;
    SConnParams m_Working;
    SConnParams m_Saved;
    bool m_OkPressed = false;
    bool m_Loading = false;
};

} // namespace DiagramKit
