/*
 * Builds and runs the dialogs for saving and loading S-parameters: trace choice with a comment,
 * settings for saving after sweeps, write progress, and the questions for a channel or a
 * reflection parameter. The constructors place the widgets by hand in pixels, partly derived from
 * the font size. The Execute methods of the two save dialogs preset the widgets from their
 * arguments, run modally and write the arguments back only after acceptance. The two query forms
 * share LayOutQuery and take their answer from the selected row, however the form was closed.
 */
#include "SParamsForms.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include "DiagramKit/Interfaces.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace SheetSParams {

std::string Tr(const char* text)
{
    return Platform::Translate("OrbDiagram", text);
}

QString QTr(const char* text)
{
    return QString::fromStdString(Tr(text));
}

namespace {

// A folder with an arrow out of it (open) or into it (save).
QIcon Picture(int index)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(1, 6, 11, 8);
    p.drawRect(1, 4, 5, 2);
    p.setPen(QPen(index == 0 ? QColor(0, 130, 0) : QColor(0, 0, 170), 2));
    // The shaft comes first, then two strokes from the arrow's tip: at (12, 2) for index 0,
    // pointing up, and at (12, 10) otherwise, pointing down.
    if (index == 0) {
        p.drawLine(12, 10, 12, 2);
        p.drawLine(12, 2, 9, 5);
        p.drawLine(12, 2, 15, 5);
    } else {
        p.drawLine(12, 2, 12, 10);
        p.drawLine(12, 10, 9, 7);
        p.drawLine(12, 10, 15, 7);
    }
    return QIcon(pixmap);
}

int FontSize(const QWidget* w)
{
    // pointSize() is -1 for a font set in pixels. Its pixel size is then taken at 96 dpi, where 16
    // pixels are 12 points, and kept at 1 or more because layouts multiply by it.
    const int points = w->font().pointSize();
    return points > 0 ? points : std::max(1, w->font().pixelSize() * 3 / 4);
}

void Italic(QLabel* label)
{
    // font() gives a copy, so the change takes effect only through setFont.
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
}

// The query forms' common layout: list at the left, the italic hint at its right, a sunken
// line and the OK button; a double click on the list closes with OK.
void LayOutQuery(QDialog* form, QListWidget*& list, const char* listName, QLabel*& label,
                 const char* hint, QPushButton*& ok)
{
    form->setWindowFlags(Qt::Tool);
    form->resize(259, 133);
    // list, label and ok are references to the calling form's own pointers, so these assignments
    // fill its members. The form is the parent of the widgets and deletes them.
    list = new QListWidget(form);
    list->setObjectName(listName);
    list->setGeometry(8, 8, 100, 85);
    label = new QLabel(QTr(hint), form);
    label->setObjectName("Label1");
    label->setWordWrap(true);
    label->setGeometry(116, 8, 135, 85);
    Italic(label);
    auto* line = new QFrame(form);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, 98, 243, 2);
    ok = new QPushButton(QStringLiteral("OK"), form);
    ok->setObjectName("ButtonOk");
    ok->setDefault(true);
    ok->setGeometry(176, 104, 75, 25);
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemDoubleClicked, form, &QDialog::accept);
}

} // namespace

TSParamsDataModule::TSParamsDataModule()
{
    // Painting into a QPixmap needs a running QGuiApplication, so the module must not be
    // constructed before it.
    ImageList[0] = Picture(0);
    ImageList[1] = Picture(1);
}

// ---------------------------------------------------------------- TSelectForm

TSelectForm::TSelectForm()
{
    // The dialog has no parent that would delete it; the destructor does.
    m_form = new QDialog(nullptr);
    QDialog* form = m_form;
    form->setObjectName("SelectForm");
    const int font = FontSize(form);

    m_commentBox = new QGroupBox(QTr("Комментарий"), form);
    m_commentBox->setObjectName("CommentBox");
    m_commentBox->setGeometry(kSpace, kSpace, 250, kCommentHeight);
    m_memo = new QTextEdit(m_commentBox);
    m_memo->setObjectName("CommentMemo");
    m_memo->setToolTip(QTr("Поле для комментария"));
    // The top leaves two font sizes for the group box title, and the height is six font sizes:
    // with 9 points the memo starts at 18 and is 54 high.
    m_memo->setGeometry(kSpace, 2 * font, 250 - 2 * kSpace, 8 * font - 2 * font);
    // QRect::bottom() is top + height - 1, hence the + 1 here and in the sums below.
    m_commentBox->resize(m_commentBox->width(), m_memo->geometry().bottom() + 1 + kSpace);

    const int boxesTop = m_commentBox->geometry().bottom() + 1 + kSpace;
    m_reflectionBox = new QGroupBox(form);
    m_reflectionBox->setObjectName("ReflectionBox");
    // Position and size are provisional: the widths are set again once the client width is known,
    // the heights by CreateTraceCombo.
    m_reflectionBox->setGeometry(kSpace, boxesTop, kListWidth, kTraceHeight);
    m_transmissionBox = new QGroupBox(form);
    m_transmissionBox->setObjectName("TransmissionBox");
    m_transmissionBox->setGeometry(2 * kSpace + kListWidth, boxesTop, kListWidth, kTraceHeight);

    m_ok = new QPushButton(QStringLiteral("OK"), form);
    m_ok->setObjectName("OK");
    m_cancel = new QPushButton(QTr("Отмена"), form);
    m_cancel->setObjectName("Cancel");
    // Both buttons share one size, taken from the OK button but at least kButtonWidth wide.
    const int buttonWidth = std::max(kButtonWidth, m_ok->sizeHint().width());
    const int buttonHeight = m_ok->sizeHint().height();
    // A handler in OnOkClick replaces the default closing. It has to call SetModalResult itself,
    // otherwise the dialog stays open, which lets it refuse a selection.
    QObject::connect(m_ok, &QPushButton::clicked, [this] {
        if (OnOkClick)
            OnOkClick();
        else
            SetModalResult(QDialog::Accepted);
    });
    QObject::connect(m_cancel, &QPushButton::clicked, form, &QDialog::reject);

    // Wide enough for two boxes with three spaces or two buttons with 15 pixels between and around
    // them, whichever needs more.
    const int clientWidth = std::max(2 * kListWidth + 3 * kSpace, 2 * buttonWidth + 15);
    form->setWindowTitle(QTr("Сохранение данных"));
    // The free width is split into three equal gaps: 300 wide with buttons of 75 gives 50, so OK
    // starts at 50 and Cancel at 175.
    const int gap = (clientWidth - 2 * buttonWidth) / 3;

    m_commentBox->resize(clientWidth - 2 * kSpace, m_commentBox->height());
    m_memo->resize(m_commentBox->width() - 2 * kSpace, m_memo->height());
    const int boxWidth = (clientWidth - 3 * kSpace) / 2;
    m_reflectionBox->resize(boxWidth, m_reflectionBox->height());
    m_transmissionBox->setGeometry(clientWidth - kSpace - boxWidth, boxesTop, boxWidth,
                                   m_transmissionBox->height());
    // Only now do the boxes have their final width, which CreateTraceCombo reads for the combo. It
    // also sets the box height that the client height below is computed from.
    m_reflection = CreateTraceCombo(m_reflectionBox);
    m_reflection->setObjectName("ReflectionCombo");
    m_transmission = CreateTraceCombo(m_transmissionBox);
    m_transmission->setObjectName("TransmissionCombo");

    const int clientHeight =
        std::max(m_reflectionBox->geometry().bottom(), m_transmissionBox->geometry().bottom()) +
        1 + buttonHeight + 10;
    m_ok->setGeometry(gap, clientHeight - buttonHeight - 5, buttonWidth, buttonHeight);
    m_cancel->setGeometry(2 * gap + buttonWidth, clientHeight - buttonHeight - 5, buttonWidth,
                          buttonHeight);
    form->setFixedSize(clientWidth, clientHeight);
}

TSelectForm::~TSelectForm()
{
    delete m_form.data();
}

// Adds the combo below the title and shrinks or grows the box to fit it, with 4 pixels left under
// the combo.
QComboBox* TSelectForm::CreateTraceCombo(QGroupBox* box)
{
    const int font = FontSize(box);
    auto* combo = new QComboBox(box);
    combo->setEditable(false);
    combo->setGeometry(4, 2 * font, box->width() - 8, combo->sizeHint().height());
    combo->setToolTip(QTr("Выбор трассы "));
    // This entry must stay at index 0: GetSelection and Execute count the traces from index 1.
    combo->addItem(QTr("(Нет)"));
    box->resize(box->width(), combo->geometry().bottom() + 1 + 4);
    return combo;
}

// Puts the "(Нет)" entry back after clearing, so that the offset of one between combo index and
// trace number holds for the following AddTrace calls.
void TSelectForm::ClearLists()
{
    for (QComboBox* combo : {m_reflection, m_transmission}) {
        combo->clear();
        combo->addItem(QTr("(Нет)"));
    }
}

// List 0 is reflection, any other number transmission. Traces are numbered by the order of these
// calls, separately for each list.
void TSelectForm::AddTrace(int list, const std::string& name)
{
    (list == 0 ? m_reflection : m_transmission)->addItem(QString::fromStdString(name));
}

void TSelectForm::GetSelection(int& r, int& t) const
{
    // Index 0, "(Нет)", becomes -1 and the first trace 0. A combo without a current item has index
    // -1 and would give -2, which the limit below turns into -1 as well.
    r = m_reflection->currentIndex() - 1;
    t = m_transmission->currentIndex() - 1;
    r = std::max(r, -1);
    t = std::max(t, -1);
}

// Ends Execute with the given result. Zero is ignored and leaves the dialog open, so closing with
// QDialog::Rejected is not possible this way.
void TSelectForm::SetModalResult(int value)
{
    if (value != 0 && m_form)
        m_form->done(value);
}

void TSelectForm::SetCaptions(const std::string& reflection, const std::string& transmission)
{
    m_reflectionBox->setTitle(QString::fromStdString(reflection));
    m_transmissionBox->setTitle(QString::fromStdString(transmission));
}

bool TSelectForm::Execute(int& r, int& t, std::string& comment,
                          const std::string& reflectionName, const std::string& transmissionName)
{
    // An empty comment does not clear the memo: text from an earlier run of the same form remains.
    if (!comment.empty())
        m_memo->setPlainText(QString::fromStdString(comment));
    const std::string none = Tr("(Нет)");
    // Both names being "(Нет)" is taken as no choice made yet, and then the first trace is
    // proposed in each list. If only one is "(Нет)", that was a choice and is kept.
    const bool neverChosen = reflectionName == none && transmissionName == none;
    // The name only tells whether there was a choice; the trace itself is found by its number.
    // With r = -1, "(Нет)" and t = 1, "S21", reflection stays at "(Нет)" and transmission shows
    // item 2, the second trace. An empty name proposes the first trace.
    auto preselect = [&](QComboBox* combo, int index, const std::string& name) {
        if (index >= 0 && index < combo->count() && name != none)
            combo->setCurrentIndex(index + 1);
        else if (neverChosen || name.empty())
            combo->setCurrentIndex(combo->count() > 1 ? 1 : 0);
        else
            combo->setCurrentIndex(0);
    };
    preselect(m_reflection, r, reflectionName);
    preselect(m_transmission, t, transmissionName);
    // On cancel r, t and comment keep the caller's values.
    if (m_form->exec() != QDialog::Accepted)
        return false;
    GetSelection(r, t);
    comment = m_memo->toPlainText().toStdString();
    return true;
}

// ---------------------------------------------------------------- TSaveAfterSweepForm

TSaveAfterSweepForm::TSaveAfterSweepForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SaveAfterSweepForm");
    setWindowFlags(Qt::Tool);
    setWindowTitle(QTr("Параметры сохранения"));
    // The count edit stands below the long second item, where its whole text shows.
    resize(357, 232);
    auto* group = new QGroupBox(QTr("Расположение файлов"), this);
    group->setObjectName("GroupBox1");
    group->setToolTip(QTr("Расположение и имена файлов"));
    group->setGeometry(0, 0, 357, 100);
    auto* label1 = new QLabel(QTr("Путь для сохранения:"), group);
    label1->setObjectName("Label1");
    label1->setGeometry(8, 18, 340, 16);
    PathEdit = new QLineEdit(group);
    PathEdit->setObjectName("PathEdit");
    PathEdit->setToolTip(QTr("Директория сохранения файлов"));
    PathEdit->setGeometry(8, 36, 305, 22);
    OpenDirButton = new QPushButton(QStringLiteral("..."), group);
    OpenDirButton->setObjectName("OpenDirButton");
    OpenDirButton->setGeometry(318, 36, 30, 22);
    auto* label2 = new QLabel(QTr("Префикс имени файла:"), group);
    label2->setObjectName("Label2");
    label2->setGeometry(8, 62, 150, 16);
    BaseNameEdit = new QLineEdit(group);
    BaseNameEdit->setObjectName("BaseNameEdit");
    BaseNameEdit->setToolTip(QTr("Префикс имени файлов"));
    BaseNameEdit->setGeometry(160, 60, 188, 22);

    auto* modes = new QGroupBox(QTr("Режим сохранения"), this);
    modes->setObjectName("RGData");
    modes->setToolTip(QTr("Выбор режима сохранения данных"));
    modes->setGeometry(0, 102, 357, 92);
    RGData[0] = new QRadioButton(QTr("Каждый свип в один файл"), modes);
    RGData[0]->setObjectName("RGData0");
    RGData[0]->setGeometry(8, 18, 280, 20);
    RGData[1] = new QRadioButton(QTr("Каждый свип в отдельный файл, кол-во свипов"), modes);
    RGData[1]->setObjectName("RGData1");
    RGData[1]->setGeometry(8, 42, 340, 20);
    SweepCountEdit = new OrbComp::TOrbSpinEdit(modes);
    SweepCountEdit->setObjectName("SweepCountEdit");
    SweepCountEdit->setGeometry(268, 64, 80, 22);
    SweepCountEdit->SetMinValue(1);
    SweepCountEdit->SetMaxValue(10000);
    SweepCountEdit->SetIncrement(1);
    SweepCountEdit->SetAllowStepChange(false);
    SweepCountEdit->SetValue(64);

    OkButton = new QPushButton(QTr("ОК"), this);
    OkButton->setObjectName("OkButton");
    OkButton->setGeometry(190, 200, 75, 25);
    CancelButton = new QPushButton(QTr("Отмена"), this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(272, 200, 75, 25);

    // Clicking must also switch the count edit, which SetSaveMode does. clicked is not emitted by
    // setChecked, so the handler does not call itself.
    for (int i = 0; i < 2; ++i)
        connect(RGData[i], &QRadioButton::clicked, this, [this] { SetSaveMode(GetSaveMode()); });
    connect(OpenDirButton, &QPushButton::clicked, this, [this] { OpenDirButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetSaveMode(0);
}

int TSaveAfterSweepForm::GetSaveMode() const
{
    return RGData[1]->isChecked() ? 1 : 0;
}

// Any mode other than 1 counts as 0. The two buttons share a parent and are exclusive, so checking
// one clears the other; the count can be edited only in mode 1.
void TSaveAfterSweepForm::SetSaveMode(int mode)
{
    RGData[mode == 1 ? 1 : 0]->setChecked(true);
    SweepCountEdit->setEnabled(mode == 1);
}

bool TSaveAfterSweepForm::Execute(std::string& path, std::string& prefix, int& mode, int& count)
{
    // The count passes through the edit with its limits of 1 and 10000, also in mode 0, where the
    // edit is disabled.
    SweepCountEdit->SetValue(count);
    BaseNameEdit->setText(QString::fromStdString(prefix));
    PathEdit->setText(QString::fromStdString(path));
    SetSaveMode(mode);
    if (exec() != QDialog::Accepted)
        return false;
    mode = GetSaveMode();
    path = PathEdit->text().toStdString();
    prefix = BaseNameEdit->text().toStdString();
    const double value = SweepCountEdit->GetValue();
    // Mode 0 gives 1 whatever the edit shows. In mode 1 a fraction is cut off, 12.7 to 12, and a
    // value that is not finite becomes 0, since converting it to int would be undefined.
    count = mode == 1 ? (std::isfinite(value) ? static_cast<int>(value) : 0) : 1;
    return true;
}

void TSaveAfterSweepForm::OpenDirButtonClick()
{
    Platform::FolderDialogRequest request;
    request.owner = this;
    request.caption = Tr("Выбор пути для сохранения");
    request.initialDir = PathEdit->text().toStdString();
    // A cancelled folder choice leaves the typed path alone.
    if (const std::optional<std::string> folder = Platform::Dialogs::chooseFolder(request))
        PathEdit->setText(QString::fromStdString(*folder));
}

// Accepts the dialog only when the folder exists or could be created after a question; on the
// other paths it returns with the dialog still open for a correction.
void TSaveAfterSweepForm::OkButtonClick()
{
    namespace fs = std::filesystem;
    // toStdString gives UTF-8, and u8path reads it as such, so Cyrillic folder names do not depend
    // on the system code page.
    const fs::path folder = fs::u8path(PathEdit->text().toStdString());
    std::error_code error;
    // The error code overloads keep file system errors from throwing through the Qt slot; a path
    // that cannot be examined counts as missing.
    if (!fs::is_directory(folder, error)) {
        Platform::MessageRequest ask;
        ask.owner = this;
        ask.caption = Tr("Внимание");
        ask.text = Tr("Выбранная папка для сохранения файлов не существует. \nХотите ли вы "
                      "создать её?");
        ask.buttons = Platform::MsgButtons::YesNo;
        ask.icon = Platform::MsgIcon::Warning;
        if (Platform::Dialogs::showMessage(ask) != Platform::MsgResult::Yes)
            return; // the dialog stays open: files into a missing folder would all fail
        fs::create_directories(folder, error);
        // Success is judged by looking at the folder again, not by the return value of
        // create_directories, which is also false when the folder already exists, for instance
        // made meanwhile by another program. An empty path ends here too.
        if (folder.empty() || !fs::is_directory(folder, error)) {
            Platform::MessageRequest failed;
            failed.owner = this;
            failed.caption = Tr("Ошибка");
            failed.text = Tr("Не удалось создать папку.");
            failed.icon = Platform::MsgIcon::Error;
            Platform::Dialogs::showMessage(failed);
            return;
        }
    }
    accept();
}

// ---------------------------------------------------------------- TProgressMessageForm

TProgressMessageForm::TProgressMessageForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName("ProgressMessageForm");
    setWindowTitle(QTr("Запись файлов..."));
    resize(315, 86);
    setWindowOpacity(200.0 / 255.0);
    LabelHint = new QLabel(QTr("Записано файлов S-параметров:"), this);
    LabelHint->setObjectName("LabelHint");
    LabelHint->setAlignment(Qt::AlignCenter);
    LabelHint->setGeometry(0, 6, 315, 20);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(8, 32, 299, 46);
    ProgressBar->setMinimum(0);
    // Keeps the translated text without a number; Step builds each label from it, so numbers do
    // not pile up.
    m_hint = LabelHint->text();
}

// Sets the number of steps and goes back to zero; call it before the first Step. With n = 0 Qt
// shows a busy indicator, as minimum and maximum are then equal.
void TProgressMessageForm::Start(int n)
{
    ProgressBar->setMaximum(n);
    ProgressBar->setValue(0);
}

// n appears only in the text. The bar moves by one per call whatever n is and stops at the
// maximum: after Start(3) a fourth call leaves it at 3.
void TProgressMessageForm::Step(int n)
{
    LabelHint->setText(m_hint + " " + QString::number(n));
    ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum()));
}

// ---------------------------------------------------------------- queries

TFormChQuery::TFormChQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormChQuery");
    setWindowTitle(QTr("Выбор канала"));
    LayOutQuery(this, ListBoxCh, "ListBoxCh", Label1,
                "Выберите канал для привязки загруженных данных", ButtonOk);
}

// Gives the chosen channel's name, or an empty string without showing the form when there is no
// diagram or fewer than two different channels, as there is nothing to choose.
std::string QueryChannel(TFormChQuery* form, DiagramKit::DiagramInterface* diagram)
{
    form->ListBoxCh->clear();
    if (!diagram)
        return {};
    QStringList channels;
    for (unsigned i = 0; i < diagram->MeasurementCount(); ++i) {
        DiagramKit::MeasurementInterface* m = diagram->Measurement(i);
        const QString channel = m ? QString::fromStdString(m->GetParameter("channel")) : QString();
        // Measurements without a channel are skipped and repeats dropped, in order of first
        // appearance: "1", "1", "2" lists 1 and 2.
        if (!channel.isEmpty() && !channels.contains(channel))
            channels << channel;
    }
    form->ListBoxCh->addItems(channels);
    if (channels.size() < 2)
        return {};
    // The first row is preselected, so closing the form without touching the list answers with the
    // first channel.
    form->ListBoxCh->setCurrentRow(0);
    form->exec();
    const QListWidgetItem* item = form->ListBoxCh->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

TFormSQuery::TFormSQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormSQuery");
    setWindowTitle(QTr("Сохранение S1P"));
    LayOutQuery(this, ListBoxS, "ListBoxS", Label1, "Выберите сохраняемый параметр отражения",
                ButtonOk);
    // The order matters: Execute returns the row plus one, so S11 is 1 and S22 is 2.
    ListBoxS->addItems({QStringLiteral("S11"), QStringLiteral("S22")});
}

int TFormSQuery::Execute()
{
    // Clears the choice of an earlier run; without it a reused form closed at once would answer
    // with the old parameter instead of 0.
    ListBoxS->setCurrentRow(-1);
    exec();
    const QListWidgetItem* item = ListBoxS->currentItem();
    return item && item->isSelected() ? ListBoxS->row(item) + 1 : 0;
}

} // namespace SheetSParams
