/*
 * Two modal dialogs for the expression of a relation marker: a small editor for one named preset,
 * and the marker's own window, which also manages a list of presets kept in a file. ShowLinkModal
 * copies the marker's parameters into a working and a saved copy and fills the widgets. The
 * toolbar handlers reopen the preset file by name and pass through RunEditor. All ways of closing
 * end in done(), which applies the widgets to the marker or puts the saved copy back. Expression
 * and display format share one line of text, divided by a bar that SplitExpression takes apart.
 */
#include "DiagramKit/RelationDialogs.h"

#include <array>
#include <optional>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>

#include "DiagramKit/RelationPresetFile.h"
#include "Platform/Dialogs.h"

#include "PresetToolBar.h"
#include "ViewText.h"

namespace DiagramKit {

namespace {

std::string Std(const QString& text)
{
    return text.toStdString();
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Control characters count as blanks along with the space. The parameter is unsigned so that bytes
// of 0x80 and above, which UTF-8 text is full of, don't compare as negative and get cut off.
bool Trimmed(unsigned char c)
{
    return c <= ' ';
}

// Narrows the half-open range [from, to) from both ends and leaves inner blanks alone: " a b "
// ends with from 1 and to 4, which gives "a b". For a text of blanks alone the first loop brings
// from up to to, the second does nothing and the result is empty.
std::string Trim(const std::string& text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && Trimmed(static_cast<unsigned char>(text[from])))
        ++from;
    while (to > from && Trimmed(static_cast<unsigned char>(text[to - 1])))
        --to;
    return text.substr(from, to - from);
}

// Both strings hold the untranslated source text, so the tables can be constexpr; translation
// happens where an entry is used.
struct SItem {
    const char* text;
    const char* hint;
};

// The operands and placeholders with their descriptions, translated once.
constexpr std::array<SItem, 10> kOperands{{
    {"^", "Возвращает результат возведения числа в степень. В выражении A^B, A - это основание, B - степень."},
    {"abs()", "Возвращает модуль (абсолютную величину) числа."},
    {"cos()", "Возвращает косинус заданного угла. Функция вычисляется от угла в градусах."},
    {"ctg()", "Возвращает котангенс заданного угла. Функция вычисляется от угла в градусах."},
    {"ln()", "Возвращает натуральный логарифм числа."},
    {"log()", "Возвращает десятичный логарифм числа."},
    {"sin()", "Возвращает синус заданного угла. Функция вычисляется от угла в градусах."},
    {"sqr()", "Возвращает квадрат числа."},
    {"sqrt()", "Возвращает квадратный корень числа."},
    {"tg()", "Возвращает тангенс заданного угла. Функция вычисляется от угла в градусах."},
}};
// The order of both tables is the order of the list rows, and the handlers find a hint by row
// number. A new entry also changes the total of 17 that Hints() is declared with.
constexpr std::array<SItem, 7> kPlaceholders{{
    {"%зн", "Текущее значение выражения"},
    {"%ср", "Среднее статистическое значение выражения"},
    {"%ско", "Среднеквадратическое отклонение (СКО)"},
    {"%мин", "Минимальное статистическое значение выражения"},
    {"%макс", "Максимальное статистическое значение выражения"},
    {"%выб", "Количество свипов"},
    {"%врм", "Длительность свипа"},
}};

// Built on the first call rather than at program start, so Tr runs only when a dialog needs the
// texts; a later change of language doesn't reach them. Operands come first and placeholders
// follow, so placeholder row 5 has its hint at 10 + 5 = 15.
const std::array<QString, 17>& Hints()
{
    static const std::array<QString, 17> hints = [] {
        std::array<QString, 17> out;
        for (std::size_t i = 0; i < kOperands.size(); ++i)
            out[i] = Tr(kOperands[i].hint);
        for (std::size_t i = 0; i < kPlaceholders.size(); ++i)
            out[kOperands.size() + i] = Tr(kPlaceholders[i].hint);
        return out;
    }();
    return hints;
}

// Replaces the selection of the edit (or inserts at the caret) by the text.
void InsertAtCaret(QLineEdit* edit, const QString& text)
{
    edit->insert(text);
    edit->setFocus();
}

} // namespace

// Cuts at the first bar only: "A+B | %зн" gives "A+B" and "%зн", while "a|b|c" gives "a" and
// "b|c". Without a bar the whole text is the expression and the format is empty.
std::pair<std::string, std::string> SplitExpression(const std::string& text)
{
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos)
        return {Trim(text), std::string()};
    return {Trim(text.substr(0, bar)), Trim(text.substr(bar + 1))};
}

// ---------------------------------------------------------------- TExpressionEditForm

TExpressionEditForm::TExpressionEditForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("ExpressionEditForm");
    setWindowTitle(Tr("Выражение"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(442, 318);

    auto* nameLabel = new QLabel(Tr("Имя:"), this);
    nameLabel->move(8, 8);
    m_Name = new QLineEdit(this);
    m_Name->setObjectName("EName");
    m_Name->setGeometry(8, 24, 426, 22);

    // Builds one column of the form. The two columns differ only in their left edge, captions and
    // names; the new widgets are handed back through the references to the member pointers and
    // belong to the group box.
    const auto group = [&](const char* name, const char* caption, int left, QLineEdit*& edit,
                           QListWidget*& list, QLabel*& hint, const char* editName,
                           const char* listName, const char* hintName) {
        auto* box = new QGroupBox(Tr(caption), this);
        box->setObjectName(name);
        box->setGeometry(left, 54, 207, 222);
        edit = new QLineEdit(box);
        edit->setObjectName(editName);
        edit->setGeometry(8, 22, 191, 22);
        list = new QListWidget(box);
        list->setObjectName(listName);
        // Clicks on the list leave the focus, and so the selection, in the edit.
        list->setFocusPolicy(Qt::NoFocus);
        list->setGeometry(8, 50, 191, 104);
        hint = new QLabel(box);
        hint->setObjectName(hintName);
        hint->setGeometry(8, 158, 191, 58);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont italic = hint->font();
        italic.setItalic(true);
        hint->setFont(italic);
        return box;
    };
    m_ExpressionGroup = group("GroupBoxExpression", "Математическая формула", 8, m_Expression,
                              m_Operands, m_HintExpression, "EExpression", "ListBoxOperand",
                              "LabelHintExpression");
    m_FormatGroup = group("GroupBoxFormat", "Формат отображения", 227, m_Format, m_Formats,
                          m_HintFormat, "EExpressionFormat", "ListBoxFormat", "LabelHintFormat");
    // Rows are added in table order, which the hint lookup by row relies on. The operand texts
    // aren't translated, as they are inserted into the expression just as listed.
    for (const SItem& item : kOperands)
        m_Operands->addItem(QString::fromUtf8(item.text));
    for (const SItem& item : kPlaceholders)
        m_Formats->addItem(Tr(item.text));

    m_Ok = new QPushButton(Tr("OK"), this);
    m_Ok->setObjectName("BOk");
    m_Ok->setGeometry(142, 286, 75, 25);
    m_Ok->setDefault(true);
    m_Cancel = new QPushButton(Tr("Отмена"), this);
    m_Cancel->setObjectName("Button2");
    m_Cancel->setGeometry(225, 286, 75, 25);

    // The signals aren't connected yet, so selecting the first rows triggers nothing and the two
    // handlers are called by hand to show the first hints.
    m_Operands->setCurrentRow(0);
    m_Formats->setCurrentRow(0);
    ListBoxOperandClick();
    ListBoxFormatClick();

    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_Operands, &QListWidget::currentRowChanged, this, [this] { ListBoxOperandClick(); });
    connect(m_Formats, &QListWidget::currentRowChanged, this, [this] { ListBoxFormatClick(); });
    connect(m_Operands, &QListWidget::itemDoubleClicked, this, [this] { ListBoxOperandDblClick(); });
    connect(m_Formats, &QListWidget::itemDoubleClicked, this, [this] { ListBoxFormatDblClick(); });
    // A preset needs a name to be found by and an expression to compute.
    const auto updateOk = [this] {
        m_Ok->setEnabled(!m_Name->text().trimmed().isEmpty() &&
                         !m_Expression->text().trimmed().isEmpty());
    };
    connect(m_Name, &QLineEdit::textChanged, this, updateOk);
    connect(m_Expression, &QLineEdit::textChanged, this, updateOk);
    // Both fields start empty, so OK is disabled until the user or RunEditor fills them. The
    // format plays no part in the check and may stay empty.
    updateOk();
}

// Shrinks the form to the expression column: 8 + 207 + 8 = 223 pixels wide. The format field is
// only hidden, so its text can still be set and read.
void TExpressionEditForm::HideFormat()
{
    m_FormatGroup->hide();
    setFixedSize(223, 318);
    m_Name->setFixedWidth(207);
    m_ExpressionGroup->setFixedWidth(m_Name->width());
    m_Ok->move(23, m_Ok->y());
    m_Cancel->move(123, m_Cancel->y());
}

void TExpressionEditForm::ListBoxOperandClick()
{
    const int row = m_Operands->currentRow();
    // The current row is -1 when nothing is selected; the last hint then stays on show.
    if (row >= 0 && row < static_cast<int>(kOperands.size()))
        m_HintExpression->setText(Hints()[static_cast<std::size_t>(row)]);
}

void TExpressionEditForm::ListBoxFormatClick()
{
    const int row = m_Formats->currentRow();
    if (row >= 0 && row < static_cast<int>(kPlaceholders.size()))
        m_HintFormat->setText(Hints()[kOperands.size() + static_cast<std::size_t>(row)]);
}

// A function wraps the selected text, while the operator goes behind it. With "x+1" selected,
// "sin()" turns it into "sin(x+1)" and "^" into "x+1^". With no selection a function is inserted
// with empty parentheses.
void TExpressionEditForm::ListBoxOperandDblClick()
{
    const QListWidgetItem* item = m_Operands->currentItem();
    if (!item)
        return;
    const QString text = item->text();
    if (!text.endsWith(')')) {
        // The operator itself, after the selection when there is one.
        const int end = m_Expression->hasSelectedText()
                            ? m_Expression->selectionStart() + m_Expression->selectedText().size()
                            : m_Expression->cursorPosition();
        // Inserting replaces a selection, so the selection is dropped and the caret put at its end
        // first; the operand the user marked must survive.
        m_Expression->deselect();
        m_Expression->setCursorPosition(end);
        InsertAtCaret(m_Expression, text);
        return;
    }
    // The selected text is read while the argument is being built, before the insertion overwrites
    // it.
    InsertAtCaret(m_Expression, text.left(text.size() - 1) + m_Expression->selectedText() + ")");
}

void TExpressionEditForm::ListBoxFormatDblClick()
{
    const QListWidgetItem* item = m_Formats->currentItem();
    if (!item)
        return;
    // The space parts the new placeholder from text already there: "%зн" followed by "%ср" gives
    // "%зн %ср". An empty field gets no leading space.
    InsertAtCaret(m_Format, (m_Format->text().isEmpty() ? QString() : QString(" ")) + item->text());
}

// Centres the form on its owner just before it is shown. Without an owner it stays where the
// caller has moved it, as RunEditor does.
int TExpressionEditForm::exec()
{
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    return QDialog::exec();
}

// ---------------------------------------------------------------- TRelationMarkerProperties

TRelationMarkerProperties::TRelationMarkerProperties(QWidget* owner)
    : QDialog(owner), m_Editor(std::make_unique<TExpressionEditForm>())
{
    // The preset editor is made once with this dialog and reused; RunEditor overwrites its fields
    // before each showing, so nothing is left over from the previous one.
    setObjectName("RelationMarkerProperties");
    setWindowTitle(Tr("Свойства связного маркера"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(375, 203);
    resize(375, 203);

    auto* values = new QGroupBox(Tr("Отображаемое значение"), this);
    values->setObjectName("GroupBox1");
    values->setGeometry(8, 4, 359, 100);
    m_Presets = new QComboBox(values);
    m_Presets->setObjectName("CBPreset");
    m_Presets->setGeometry(8, 22, 262, 22);
    const PresetToolBar bar = MakePresetToolBar(values, QRect(274, 20, 80, 24));
    m_ToolBar = bar.bar;
    m_Add = bar.add;
    m_Edit = bar.edit;
    m_Delete = bar.remove;
    auto* label = new QLabel(Tr("Математическое выражение:"), values);
    label->setObjectName("LExpression");
    label->move(8, 50);
    m_Expression = new QLineEdit(values);
    m_Expression->setObjectName("EditExpression");
    m_Expression->setGeometry(8, 68, 343, 22);

    auto* format = new QGroupBox(Tr("Формат отображения"), this);
    format->setObjectName("GroupBox2");
    format->setGeometry(8, 108, 359, 52);
    auto* truncLabel = new QLabel(Tr("Количество дробных знаков:"), format);
    truncLabel->move(8, 24);
    m_Trunc = new QSpinBox(format);
    m_Trunc->setObjectName("MSETrunc");
    // The upper limit of 9 is also the one ShowLinkModal clamps the stored value to; change both
    // together.
    m_Trunc->setRange(0, 9);
    m_Trunc->setSingleStep(1);
    m_Trunc->setGeometry(200, 20, 60, 22);
    m_Trunc->setToolTip(
        Tr("Количество отображаемых знаков дробной части в значениях связного маркера"));

    m_Ok = new QPushButton(Tr("OK"), this);
    m_Ok->setObjectName("BOk");
    m_Ok->setGeometry(106, 170, 75, 25);
    m_Ok->setDefault(true);
    auto* cancel = new QPushButton(Tr("Отмена"), this);
    cancel->setObjectName("BCancel");
    cancel->setGeometry(194, 170, 75, 25);

    // done() tells OK from the other ways out by this flag and not by the result code, so it must
    // be set before the call.
    connect(m_Ok, &QPushButton::clicked, this, [this] {
        m_OkPressed = true;
        done(QDialog::Accepted);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The activated signal comes only from a choice by the user. Code that calls setCurrentIndex
    // must call PresetListClick itself, as the add, edit and delete handlers do.
    connect(m_Presets, &QComboBox::activated, this, [this] { PresetListClick(); });
    connect(m_Add, &QAction::triggered, this, [this] { AddClick(); });
    connect(m_Edit, &QAction::triggered, this, [this] { EditClick(); });
    connect(m_Delete, &QAction::triggered, this, [this] { DeleteClick(); });
    // textChanged is also sent when the program sets the text, so loading code has to raise
    // m_Loading around setText.
    connect(m_Expression, &QLineEdit::textChanged, this, [this] { OnExpressionChange(); });
}

TRelationMarkerProperties::~TRelationMarkerProperties() = default;

// Returns 0, the same value as a cancelled dialog, when there is no marker or the preset names
// can't be read; the marker is untouched then. The marker must outlive the modal loop, because
// done() writes to it.
int TRelationMarkerProperties::ShowLinkModal(CRelationMarker* relation,
                                             const std::string& fileName)
{
    // Kept because the handlers open the file again for each operation.
    m_FileName = fileName;
    RelationPresetFile file(fileName);
    std::vector<std::string> names;
    if (!relation || !file.Names(names))
        return 0;
    m_Relation = relation;
    m_OkPressed = false;
    m_Loading = true;
    // m_Saved stays as it is until the dialog closes and is what a cancel restores; m_Working is
    // the copy the handlers change.
    m_Working = m_Saved = relation->GetParams();
    // Joins the two parts in the form SplitExpression takes apart again. The bar is left out when
    // there is no format.
    std::string text = m_Working.szExpression;
    if (!m_Working.szPrint.empty())
        text += " | " + m_Working.szPrint;
    m_Expression->setText(Q(TrS(text.c_str())));
    m_Presets->clear();
    int selected = -1;
    // The count before the insertion is the index the name is about to get. With duplicate names
    // the first match is selected; with no match the index stays -1, and Edit and Delete are
    // disabled.
    for (const std::string& name : names) {
        if (selected < 0 && name == m_Working.szDescription)
            selected = m_Presets->count();
        m_Presets->addItem(Q(name));
    }
    m_Presets->setCurrentIndex(selected);
    // Clamped while still unsigned, so a huge stored value can't turn negative in the cast: 12
    // shows as 9.
    m_Trunc->setValue(static_cast<int>(std::min(m_Working.nTruncSize, 9u)));
    m_Delete->setEnabled(selected >= 0);
    m_Edit->setEnabled(selected >= 0);
    m_Loading = false;
    // This dialog isn't visible yet, so the active window is the one it was opened from. If the
    // application has none, the position is left alone.
    if (QWidget* main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    return exec();
}

// Text changed by hand no longer stands for the selected preset, so the selection is dropped. As a
// result done() keeps the description the marker already has instead of taking a preset's name.
void TRelationMarkerProperties::OnExpressionChange()
{
    if (m_Loading)
        return;
    m_Presets->setCurrentIndex(-1);
    m_Edit->setEnabled(false);
}

// Shows a preset in the expression line. The flag keeps OnExpressionChange from clearing the combo
// box selection that led here. The number of decimals isn't touched.
void TRelationMarkerProperties::Load(const SConnParams& preset)
{
    m_Loading = true;
    m_Expression->setText(Q(preset.szExpression + " | " + preset.szPrint));
    m_Loading = false;
}

// Reads the preset from the file rather than from memory, so it shows what was really stored. If
// the name isn't found, the text and the buttons stay as they were.
void TRelationMarkerProperties::PresetListClick()
{
    const std::string name =
        m_Presets->currentIndex() >= 0 ? Std(m_Presets->currentText()) : std::string();
    const std::optional<SConnParams> preset = RelationPresetFile(m_FileName).Find(name);
    if (!preset)
        return;
    Load(*preset);
    m_Delete->setEnabled(m_Presets->count() > 0);
    m_Edit->setEnabled(m_Presets->currentIndex() >= 0);
}

// Starts the editor with the expression now in the dialog, for a new preset too. The result is
// written only after OK, and only its expression, format and description change; its other fields
// keep their values.
bool TRelationMarkerProperties::RunEditor(const QString& caption, const QString& name,
                                          SConnParams& result)
{
    const auto parts = SplitExpression(Std(m_Expression->text()));
    m_Editor->EName()->setText(name);
    m_Editor->EExpression()->setText(Q(parts.first));
    m_Editor->EExpressionFormat()->setText(Q(parts.second));
    m_Editor->setWindowTitle(caption);
    // The editor is created without an owner argument, so it is placed over this dialog here.
    m_Editor->move(geometry().center() - m_Editor->rect().center());
    if (m_Editor->exec() != QDialog::Accepted)
        return false;
    // Joining and splitting again gives a bar typed into the expression field its usual meaning:
    // "a|b" with the format "%зн" becomes the expression "a" and the format "b|%зн".
    const auto edited = SplitExpression(Std(m_Editor->EExpression()->text() + "|" +
                                            m_Editor->EExpressionFormat()->text()));
    result.szExpression = edited.first;
    result.szPrint = edited.second;
    result.szDescription = Std(m_Editor->EName()->text());
    return true;
}

// The file is checked before the editor opens, so the user doesn't fill in a preset that has
// nowhere to go. The combo box gets the new name only after the file has accepted it, which keeps
// the two in step.
void TRelationMarkerProperties::AddClick()
{
    RelationPresetFile file(m_FileName);
    if (!file.HasList())
        return;
    if (!RunEditor(Tr("Новое выражение"), QString(), m_Working))
        return;
    if (!file.Add(m_Working))
        return;
    m_Presets->addItem(Q(m_Working.szDescription));
    m_Presets->setCurrentIndex(m_Presets->count() - 1);
    PresetListClick();
}

void TRelationMarkerProperties::EditClick()
{
    const int index = m_Presets->currentIndex();
    RelationPresetFile file(m_FileName);
    // The old name is taken before the editor runs, because the user may rename the preset and the
    // file entry is looked up by the old name.
    const std::string old = index >= 0 ? Std(m_Presets->itemText(index)) : std::string();
    if (index < 0 || !file.HasList() || !file.Find(old))
        return;
    if (!RunEditor(Tr("Редактирование выражения"), Q(old), m_Working))
        return;
    if (!file.Edit(old, m_Working))
        return;
    // The entry keeps its place in the list under its possibly new name; PresetListClick then
    // reloads it from the file.
    m_Presets->setItemText(index, Q(m_Working.szDescription));
    m_Presets->setCurrentIndex(index);
    PresetListClick();
}

// Asks first, then removes the preset from the file and only after that from the combo box, so a
// failed deletion leaves the list unchanged.
void TRelationMarkerProperties::DeleteClick()
{
    RelationPresetFile file(m_FileName);
    if (m_Presets->count() == 0 || !file.CanOpen())
        return;
    Platform::MessageRequest ask;
    ask.caption = TrS("Подтвердите удаление");
    ask.text = TrS("Удалить выражение из списка?");
    ask.buttons = Platform::MsgButtons::YesNo;
    ask.icon = Platform::MsgIcon::Question;
    ask.owner = nullptr; // task-modal, no owner window
    if (Platform::Dialogs::showMessage(ask) == Platform::MsgResult::No)
        return;
    const int index = m_Presets->currentIndex();
    const std::string name = index >= 0 ? Std(m_Presets->itemText(index)) : std::string();
    if (!file.Delete(name))
        return;
    m_Presets->removeItem(index);
    // Moves to the entry above the removed one: after deleting index 2, index 1 is selected.
    // Deleting index 0 selects the entry that moved up into its place, and an empty list gives -1.
    m_Presets->setCurrentIndex(m_Presets->count() > 0 ? std::max(index - 1, 0) : -1);
    PresetListClick();
    // PresetListClick returns before it reaches the buttons when it finds no preset, so an empty
    // list is dealt with here.
    if (m_Presets->count() == 0) {
        m_Delete->setEnabled(false);
        m_Edit->setEnabled(false);
    }
}

// Runs for OK, Cancel, Escape and the close button alike. When the marker refuses the expression
// the dialog stays open for a correction.
void TRelationMarkerProperties::done(int result)
{
    if (m_Relation && m_OkPressed) {
        const auto parts = SplitExpression(Std(m_Expression->text()));
        // Starts again from the marker's present parameters, because adding or editing presets has
        // changed m_Working along the way. Only the fields this dialog shows are then laid over
        // them.
        m_Working = m_Relation->GetParams();
        m_Working.szExpression = parts.first;
        m_Working.szPrint = parts.second;
        if (m_Presets->currentIndex() >= 0)
            m_Working.szDescription = Std(m_Presets->currentText());
        m_Working.nTruncSize = static_cast<std::uint32_t>(m_Trunc->value());
        // A result other than zero means that the expression was refused.
        if (m_Relation->SetParams(&m_Working) != 0) {
            // Cleared so that a Cancel after the error takes the other branch and restores the
            // saved parameters. The early return also keeps m_Relation set for the next attempt.
            m_OkPressed = false;
            Platform::MessageRequest box;
            box.caption = TrS("Ошибка");
            box.text = TrS("Ошибка при синтаксическом разборе выражения");
            box.icon = Platform::MsgIcon::Warning;
            box.owner = this;
            Platform::Dialogs::showMessage(box);
            return;
        }
    } else if (m_Relation) {
        m_Relation->SetParams(&m_Saved);
    }
    // The marker is let go before the dialog closes, so a further call of done() can't write to
    // it.
    m_Relation = nullptr;
    QDialog::done(result);
}

} // namespace DiagramKit
