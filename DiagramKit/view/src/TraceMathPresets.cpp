/*
 * A modal dialog in which the user picks a stored math expression by name or types one. The combo
 * box holds names only; the expression behind a name is read from MathPresetFile whenever it is
 * needed. Adding, editing and deleting change the file first and the combo box after the file call
 * succeeded, so the two stay in step. ShowModalEx has to open the dialog, because it sets the
 * m_ConfigDir that the other methods use. m_Updating separates text set by the code from text
 * typed by the user.
 */
#include "DiagramKit/TraceMathPresets.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include "DiagramKit/MathPresetFile.h"
#include "DiagramKit/RelationDialogs.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

#include "PresetToolBar.h"
#include "ViewText.h"

namespace DiagramKit {

namespace {

std::string Std(const QString& text)
{
    return text.toStdString();
}

} // namespace

TTraceMathPresets::TTraceMathPresets(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TraceMathPresets");
    setWindowTitle(Tr("Выбор математического выражения"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The children sit at fixed coordinates without a layout, so the window must not change size.
    setFixedSize(360, 129);

    auto* listLabel = new QLabel(Tr("Список доступных выражений:"), this);
    listLabel->move(8, 8);
    m_List = new QComboBox(this);
    m_List->setObjectName("CBPreset");
    m_List->setGeometry(8, 24, 265, 22);
    const PresetToolBar bar = MakePresetToolBar(this, QRect(276, 22, 80, 24));
    m_ToolBar = bar.bar;
    m_Add = bar.add;
    m_EditItem = bar.edit;
    m_Delete = bar.remove;
    auto* exprLabel = new QLabel(Tr("Математическое выражение:"), this);
    exprLabel->move(8, 48);
    m_Edit = new QLineEdit(this);
    m_Edit->setObjectName("EditExpression");
    m_Edit->setGeometry(8, 64, 345, 22);
    auto* ok = new QPushButton(Tr("OK"), this);
    ok->setObjectName("BOk");
    ok->setGeometry(93, 95, 75, 25);
    ok->setDefault(true);
    auto* cancel = new QPushButton(Tr("Отмена"), this);
    cancel->setObjectName("BCancel");
    cancel->setGeometry(193, 96, 75, 25);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_List);
    setTabOrder(m_List, m_Edit);

    // OK ends with 1 and Cancel with 2, which leaves 0 free for ShowModalEx to report that the
    // list could not be read.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    // activated fires for a choice by the user and not for setCurrentIndex, so the add, edit and
    // delete handlers call PresetListClick themselves.
    connect(m_List, &QComboBox::activated, this, [this] { PresetListClick(); });
    connect(m_Add, &QAction::triggered, this, [this] { AddClick(); });
    connect(m_EditItem, &QAction::triggered, this, [this] { EditClick(); });
    connect(m_Delete, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(m_Edit, &QLineEdit::textChanged, this, [this] {
        // A typed expression belongs to no entry.
        if (!m_Updating) {
            m_List->setCurrentIndex(-1);
            UpdateItems();
        }
    });
}

TTraceMathPresets::~TTraceMathPresets() = default;

// Escape and the window's close button arrive here. The base version would end with 0, so they are
// given Cancel's result instead.
void TTraceMathPresets::reject()
{
    done(2);
}

int TTraceMathPresets::ShowModalEx(const std::string& expression, const std::string& configDir)
{
    m_ConfigDir = configDir;
    std::vector<std::string> items;
    int selected = -1;
    if (!MathPresetFile(configDir).List(expression, items, selected))
        return 0;
    // addItem makes the first entry of an empty combo box current, and setText emits textChanged.
    // The flag holds off the handler that would clear the index, and the index is set last, where
    // -1 means that no entry matches.
    m_Updating = true;
    m_List->clear();
    for (const std::string& text : items)
        m_List->addItem(QString::fromStdString(text));
    m_Edit->setText(QString::fromStdString(Platform::Translate(DIAGRAMKIT_DOMAIN, expression)));
    m_List->setCurrentIndex(selected);
    m_Updating = false;
    UpdateItems();
    return exec();
}

void TTraceMathPresets::UpdateItems()
{
    const bool selected = m_List->currentIndex() >= 0;
    m_Delete->setEnabled(selected);
    m_EditItem->setEnabled(selected);
}

void TTraceMathPresets::PresetListClick()
{
    const std::optional<std::string> expression =
        MathPresetFile(m_ConfigDir).ExpressionOf(Std(m_List->currentText()));
    // A name the file does not know leaves the expression line and the buttons as they were.
    if (!expression)
        return;
    // Without the flag, setText would look like typing and drop the entry just picked.
    m_Updating = true;
    m_Edit->setText(QString::fromStdString(*expression));
    m_Updating = false;
    m_Delete->setEnabled(m_List->count() > 0);
    m_EditItem->setEnabled(m_List->currentIndex() >= 0);
}

// The name and expression are both input and output: they fill the form, and are overwritten only
// when the user accepts it.
bool TTraceMathPresets::RunEditor(const QString& caption, QString& name, QString& expression)
{
    TExpressionEditForm editor(this);
    editor.HideFormat();
    editor.setWindowTitle(caption);
    editor.EName()->setText(name);
    editor.EExpression()->setText(expression);
    if (editor.exec() != QDialog::Accepted)
        return false;
    name = editor.EName()->text();
    expression = editor.EExpression()->text();
    return true;
}

void TTraceMathPresets::AddClick()
{
    QString name;
    // The text now in the expression line becomes the starting point of the new entry.
    QString expression = m_Edit->text();
    if (!RunEditor(Tr("Новое выражение"), name, expression))
        return;
    if (!MathPresetFile(m_ConfigDir).Add(Std(expression), Std(name)))
        return;
    m_List->addItem(name);
    m_List->setCurrentIndex(m_List->count() - 1);
    PresetListClick();
}

void TTraceMathPresets::EditClick()
{
    const int index = m_List->currentIndex();
    if (index < 0)
        return;
    // The old name is the key under which the file finds the entry, so it is kept apart from the
    // name the user may change.
    const QString old = m_List->itemText(index);
    MathPresetFile file(m_ConfigDir);
    const std::optional<std::string> current = file.ExpressionOf(Std(old));
    if (!current)
        return;
    QString name = old;
    QString expression = QString::fromStdString(*current);
    if (!RunEditor(Tr("Редактирование выражения"), name, expression))
        return;
    if (!file.Edit(Std(old), Std(expression), Std(name)))
        return;
    m_List->setItemText(index, name);
    m_List->setCurrentIndex(index);
    PresetListClick();
}

void TTraceMathPresets::DeleteClick()
{
    const int index = m_List->currentIndex();
    if (m_List->count() == 0 || index < 0)
        return;
    Platform::MessageRequest ask;
    ask.caption = Platform::Translate(DIAGRAMKIT_DOMAIN, "Подтвердите удаление");
    ask.text = Platform::Translate(DIAGRAMKIT_DOMAIN, "Удалить выражение из списка?");
    ask.buttons = Platform::MsgButtons::YesNo;
    ask.icon = Platform::MsgIcon::Question;
    ask.owner = this;
    if (Platform::Dialogs::showMessage(ask) != Platform::MsgResult::Yes)
        return;
    if (!MathPresetFile(m_ConfigDir).Delete(Std(m_List->itemText(index))))
        return;
    m_List->removeItem(index);
    // The entry before the deleted one becomes current: deleting 3 selects 2, deleting 0 selects
    // the new 0, and an emptied list gets -1.
    m_List->setCurrentIndex(m_List->count() > 0 ? std::max(index - 1, 0) : -1);
    PresetListClick();
    // PresetListClick can return before it reaches the buttons, so their state is set once more
    // here.
    UpdateItems();
}

} // namespace DiagramKit
