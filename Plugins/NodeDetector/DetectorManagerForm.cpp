/*
 * Shows the detector catalogue as a sortable list in a dialog and lets the user add, delete and
 * assign its entries to three inputs. CDetectorCatalogue does the work on entries and files, while
 * this class turns clicks into calls on it and then redraws the list and labels from its state.
 * Fill must run before the list has content: it scans the folder, restores the assignments and
 * builds the rows. Each row carries its catalogue index, so handlers go from the selected row to
 * an entry whatever the sort order. Closing passes through CloseQuery, except for CloseNow, and
 * SkipCloseCheck decides whether unassigned inputs raise a question there.
 */
#include "DetectorManagerForm.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "FlowCore/CommonLib.h"
#include "FlowCoreGui/Pictures.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanComponents/OrbButtons.h"
#include "OrbelanComponents/OrbListView.h"
#include "Platform/Dialogs.h"

namespace NodeDetector {

namespace {

// QString::fromStdString decodes UTF-8, which is the encoding of the catalogue's texts, so
// Cyrillic names survive the conversion.
QString Q(const std::string& text) { return QString::fromStdString(text); }
// Looks the text up with NodeKit::Tr before converting it, so it suits visible captions but not
// object names, which must stay the same in every language.
QString T(const char* text) { return Q(NodeKit::Tr(text)); }

// The item data slot holding a row's index in m_Catalogue.Dets(). Rebuild writes it; SelectEntry
// and SelectedEntry read it.
constexpr int kEntryRole = Qt::UserRole + 1;
// The list's column widths and the narrowest each may be made; the last column fills the rest.
constexpr int kColumnWidths[] = {1, 110, 80, 100, 140};
// One minimum for each of the six columns. The width table above has five values because
// FitLastColumn computes the sixth.
constexpr int kColumnMinimums[] = {1, 70, 50, 50, 50, 50};

// Builds a button with translated caption and hint. When the picture yields no icon, the glyph
// calls are skipped and the button shows its text alone.
OrbComp::TOrbBitBtn* BitButton(QWidget* parent, const char* name, const char* caption,
                               const char* hint, FlowGui::EPicture picture)
{
    auto* button = new OrbComp::TOrbBitBtn(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(T(caption));
    button->setToolTip(T(hint));
    const QIcon icon = FlowGui::PictureIcon(picture);
    if (!icon.isNull()) {
        button->SetGlyph(OrbComp::TwoStateGlyph(icon.pixmap(16, 16)));
        button->SetNumGlyphs(2);
    }
    return button;
}

QFrame* Panel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

} // namespace

// Builds the widgets and connects them, but reads no detector files: the list stays empty and the
// action buttons disabled until Fill runs. The catalogue is tied to the detectors folder here for
// the dialog's whole life.
TDetectorManager::TDetectorManager(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_Catalogue(FlowCore::GetPLDir(FlowCore::dirDetectors))
{
    setObjectName(QStringLiteral("DetectorManager"));
    setWindowTitle(T("Детекторы и датчики КСВ"));
    setMinimumSize(620, 290);
    resize(750, 350);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* client = Panel(this, "ClientArea");
    client->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(client);
    auto* row = new QHBoxLayout(client);
    row->setContentsMargins(2, 2, 2, 2);

    QFrame* panelList = Panel(client, "PanelList");
    auto* listColumn = new QVBoxLayout(panelList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    DetList = new OrbComp::TOrbListView(panelList);
    DetList->setObjectName(QStringLiteral("DetList"));
    DetList->SetSortMode(OrbComp::TSortMode::smFirstColumnNumerate);
    DetList->setRootIsDecorated(false);
    DetList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DetList->setSelectionMode(QAbstractItemView::SingleSelection);
    DetList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DetList->setHeaderLabels({T("№"), T("Модель"), T("Серийный номер"), T("Частотный диапазон"),
                              T("Тип соединителя"), T("Контрольная сумма")});
    // The design's widths; "Контрольная сумма" (the sign of a damaged file) fills the rest.
    DetList->header()->setMinimumSectionSize(1);
    // FitLastColumn sets the last column's width itself, with a lower bound, so the header's own
    // stretching has to be off or the two would compete.
    DetList->header()->setStretchLastSection(false);
    for (int c = 0; c < 5; ++c)
        DetList->setColumnWidth(c, kColumnWidths[c]);
    // Enforces the minimums while the user drags. Pulling column 1 down to 40 calls resizeSection
    // with 70, which emits this signal again; that second pass meets the minimum and refits the
    // last column. Changes of column 5 never call FitLastColumn, so its own setColumnWidth cannot
    // start a loop.
    connect(DetList->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (column >= 0 && column < 6 && width < kColumnMinimums[column])
                    DetList->header()->resizeSection(column, kColumnMinimums[column]);
                else if (column < 5)
                    FitLastColumn();
            });
    listColumn->addWidget(DetList);
    QFrame* addDel = Panel(panelList, "AddDelPanel");
    addDel->setFixedHeight(37);
    auto* addDelRow = new QHBoxLayout(addDel);
    addDelRow->setContentsMargins(4, 4, 4, 4);
    auto* addBtn = BitButton(addDel, "AddBtn", "Добавить",
                             "Добавить новую детекторную характеристику", FlowGui::EPicture::Add);
    DelBtn = BitButton(addDel, "DelBtn", "Удалить", "Удалить выбранную детекторную характеристику",
                       FlowGui::EPicture::Delete);
    DelBtn->setEnabled(false);
    addDelRow->addWidget(addBtn);
    addDelRow->addWidget(DelBtn);
    addDelRow->addStretch();
    listColumn->addWidget(addDel);
    row->addWidget(panelList, 1);

    QFrame* inputs = Panel(client, "InputsPanel");
    inputs->setFixedWidth(228);
    const char* labelNames[] = {"DetALabel", "DetBLabel", "DetRLabel"};
    const char* buttonNames[] = {"SetAButton", "SetBButton", "SetRButton", "SetAllButton"};
    const char* captions[] = {"--> Вход А", "--> Вход B", "--> Вход R", "--> Все входы"};
    const char* hints[] = {"Назначить выбранную детекторную характеристику для входа А",
                           "Назначить выбранную детекторную характеристику для входа В",
                           "Назначить выбранную детекторную характеристику для входа R",
                           "Назначить выбранную детекторную характеристику для всех входов"};
    // The loop index is also the input number given to SetButtonClick: 0 to 2 stand for a single
    // input and 3 for all of them, which is why the fourth button gets no label.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(T(captions[i]), inputs);
        button->setObjectName(QString::fromLatin1(buttonNames[i]));
        button->setToolTip(T(hints[i]));
        button->setEnabled(false);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // trigger an assignment.
        button->setAutoDefault(false);
        // Rows are 32 pixels apart, so the tops are 16, 48, 80 and 112. A button ends at x = 104
        // and its label runs from 108 to 224, inside the panel's fixed width of 228.
        button->setGeometry(4, 16 + 32 * i, 100, 25);
        connect(button, &QPushButton::clicked, this, [this, i] { SetButtonClick(i); });
        m_SetButtons[static_cast<std::size_t>(i)] = button;
        if (i < 3) {
            auto* label = new QLabel(T("Не задано"), inputs);
            label->setObjectName(QString::fromLatin1(labelNames[i]));
            label->setGeometry(108, 20 + 32 * i, 116, 18);
            m_Labels[static_cast<std::size_t>(i)] = label;
        }
    }
    auto* close = BitButton(inputs, "CloseBitBtn", "Закрыть", "", FlowGui::EPicture::Close);
    close->setToolTip(QString());
    close->setAutoDefault(false);
    auto* inputsColumn = new QVBoxLayout(inputs);
    inputsColumn->addStretch();
    auto* closeRow = new QHBoxLayout();
    closeRow->addStretch();
    closeRow->addWidget(close);
    inputsColumn->addLayout(closeRow);
    row->addWidget(inputs);

    connect(addBtn, &QPushButton::clicked, this, [this] { AddItemActionExecute(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelItemActionExecute(); });
    connect(close, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(DetList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // Mouse and resize events of the list's content area go to its viewport, not to the list
    // widget, so the filter must sit there.
    DetList->viewport()->installEventFilter(this);

    // OnSetDetector is looked up at each call, so the owner may set or replace it after
    // construction, and leaving it empty is allowed.
    m_Catalogue.OnSetDetector = [this](const std::string& name, int input) {
        if (OnSetDetector)
            OnSetDetector(name, input);
    };
}

// The order matters: Scan drops all assignments, so ShowAssignments has to follow it, and the rows
// and labels are drawn from the result of both. The first catalogue entry is selected, which need
// not be the top row of a sorted list.
void TDetectorManager::Fill(const std::string& fileA, const std::string& fileB,
                            const std::string& fileR)
{
    SkipCloseCheck = true;
    m_Catalogue.Scan();
    m_Catalogue.ShowAssignments(fileA, fileB, fileR);
    Rebuild();
    ShowLabels();
    SelectEntry(m_Catalogue.Dets().empty() ? -1 : 0);
}

// Blocks in exec() until the dialog is closed and returns its result code, Accepted or Rejected.
int TDetectorManager::Execute(const std::string& fileA, const std::string& fileB,
                              const std::string& fileR)
{
    Fill(fileA, fileB, fileR);
    return exec();
}

// Closes without asking about unassigned inputs. It calls done() directly because reject() leads
// to OkButtonClick, which clears the flag and may ask. A dialog that is not visible just gets the
// flag set.
void TDetectorManager::CloseNow()
{
    SkipCloseCheck = true;
    if (isVisible())
        done(QDialog::Rejected);
}

// Must run after every change of the catalogue's entries, since the rows store indexes that would
// otherwise point at the wrong entry. Clearing also loses the selection, so callers follow up with
// SelectEntry.
void TDetectorManager::Rebuild()
{
    DetList->clear();
    const auto& dets = m_Catalogue.Dets();
    for (std::size_t i = 0; i < dets.size(); ++i) {
        const auto columns = ListColumns(dets[i]);
        QStringList texts;
        for (const std::string& text : columns)
            texts << Q(text);
        QTreeWidgetItem* item = DetList->AddItem(QString::number(i + 1), texts);
        // The row position is no substitute for this index: after sorting, entry 0 may stand in
        // any row.
        item->setData(0, kEntryRole, static_cast<int>(i));
    }
    // A list sorted by a header click stays sorted (and numbered) with the new rows.
    DetList->Sort();
}

// Searches by stored index rather than by row. An index of -1 matches no row, as stored ones start
// at 0; the direct SelectionChanged call then disables the buttons, because no new selection would
// trigger it.
void TDetectorManager::SelectEntry(int index)
{
    for (int row = 0; row < DetList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = DetList->topLevelItem(row);
        if (item->data(0, kEntryRole).toInt() == index) {
            DetList->setCurrentItem(item);
            item->setSelected(true);
            return;
        }
    }
    SelectionChanged();
}

// Returns the catalogue index of the selected row, or -1 when nothing is selected or the stored
// index is outside the current entries. Callers treat -1 as nothing to do.
int TDetectorManager::SelectedEntry() const
{
    const QList<QTreeWidgetItem*> selected = DetList->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int index = selected.front()->data(0, kEntryRole).toInt();
    return index >= 0 && index < static_cast<int>(m_Catalogue.Dets().size()) ? index : -1;
}

void TDetectorManager::ShowLabels()
{
    for (int input = 0; input < 3; ++input) {
        const QString text = Q(m_Catalogue.AssignedText(input));
        m_Labels[static_cast<std::size_t>(input)]->setText(text);
        // The label is 116 pixels wide, so a long model and serial or file name may be cut off;
        // the tooltip holds the full text.
        m_Labels[static_cast<std::size_t>(input)]->setToolTip(text);
    }
}

void TDetectorManager::SelectionChanged()
{
    const bool selected = !DetList->selectedItems().isEmpty();
    DelBtn->setEnabled(selected);
    for (QPushButton* button : m_SetButtons)
        button->setEnabled(selected);
}

// The buttons and icon arguments must be Platform::MsgButtons and Platform::MsgIcon values cast to
// int. The answer is a Platform::MsgResult as int, so callers cast the constant they compare with.
int TDetectorManager::Ask(const std::string& text, const std::string& caption, int buttons,
                          int icon)
{
    Platform::MessageRequest request;
    request.owner = this;
    request.text = text;
    request.caption = caption;
    request.buttons = static_cast<Platform::MsgButtons>(buttons);
    request.icon = static_cast<Platform::MsgIcon>(icon);
    return static_cast<int>(Platform::Dialogs::showMessage(request));
}

void TDetectorManager::AddItemActionExecute()
{
    Platform::FileDialogRequest request;
    request.owner = this;
    request.initialDir = FlowCore::GetPLDir(FlowCore::dirDocuments);
    request.filter = NodeKit::Tr("Детектор/Датчик КСВН(К4Т)(*.det)|*.det|Все файлы(*.*)|*.*");
    const std::optional<std::string> chosen = Platform::Dialogs::chooseFile(request);
    // A cancelled file dialog ends the action silently, with no error message.
    if (!chosen || chosen->empty())
        return;
    using EAdd = CDetectorCatalogue::EAdd;
    // The catalogue calls this function back during Add, when it finds an entry with the same
    // serial number. Any answer but Yes counts as a refusal.
    const EAdd result = m_Catalogue.Add(*chosen, [this] {
        return Ask(NodeKit::Tr("Подобная детекторная характеристика уже существует. Заменить?"),
                   NodeKit::Tr("Внимание!"), static_cast<int>(Platform::MsgButtons::YesNo),
                   static_cast<int>(Platform::MsgIcon::Warning)) ==
               static_cast<int>(Platform::MsgResult::Yes);
    });
    // Every result except Added returns here, leaving the rows and the selection as they were.
    switch (result) {
    case EAdd::BadFormat:
        Ask(NodeKit::Tr("Файл имеет неправильный формат"), NodeKit::Tr("Ошибка"),
            static_cast<int>(Platform::MsgButtons::Ok), static_cast<int>(Platform::MsgIcon::Error));
        return;
    case EAdd::AlreadyListed:
        Ask(NodeKit::Tr("Детекторная характеристика уже в списке"), NodeKit::Tr("Внимание!"),
            static_cast<int>(Platform::MsgButtons::Ok), static_cast<int>(Platform::MsgIcon::Warning));
        return;
    case EAdd::CopyFailed:
        Ask(NodeKit::Tr("Не удалось скопировать файл"), NodeKit::Tr("Ошибка"),
            static_cast<int>(Platform::MsgButtons::Ok), static_cast<int>(Platform::MsgIcon::Error));
        return;
    case EAdd::Declined:
        return;
    case EAdd::Added:
        break;
    }
    Rebuild();
    ShowLabels();
    // Picks the last catalogue entry, wherever sorting has put its row.
    SelectEntry(static_cast<int>(m_Catalogue.Dets().size()) - 1);
}

void TDetectorManager::DelItemActionExecute()
{
    const int index = SelectedEntry();
    if (index < 0)
        return;
    // The stronger warning appears when the entry is assigned to an input, since deleting it
    // affects that input too.
    const std::string text =
        m_Catalogue.IsUsed(index)
            ? NodeKit::Tr("Выбранная детекторная характеристика используется. Вы уверены что хотите ее удалить?")
            : NodeKit::Tr("Вы уверены что хотите удалить выбранную детекторную характеристику?");
    if (Ask(text, NodeKit::Tr("Подтверждение удаления"),
            static_cast<int>(Platform::MsgButtons::YesNo),
            static_cast<int>(Platform::MsgIcon::Question)) !=
        static_cast<int>(Platform::MsgResult::Yes))
        return;
    m_Catalogue.Remove(index);
    Rebuild();
    ShowLabels();
    // Keeps the selection near the deleted entry. Deleting index 4 of 5 leaves 4 entries, and
    // min(4, 3) selects 3; deleting the sole entry gives min(0, -1) = -1, which disables the
    // buttons.
    SelectEntry(std::min(index, static_cast<int>(m_Catalogue.Dets().size()) - 1));
}

// Input is 0 to 2 for one input or 3 for all three. SetInput informs the owner through
// OnSetDetector, but the labels do not follow that callback and are refreshed here.
void TDetectorManager::SetButtonClick(int input)
{
    const int index = SelectedEntry();
    if (index < 0)
        return;
    m_Catalogue.SetInput(index, input);
    ShowLabels();
}

// A null item means the double-click hit the empty area below or beside the rows, which works as a
// shortcut for adding. On a row it does nothing.
void TDetectorManager::DetListDblClick(QTreeWidgetItem* item)
{
    if (!item)
        AddItemActionExecute();
}

void TDetectorManager::FitLastColumn()
{
    // The digest column takes what the others leave of the view, at least its minimum.
    int used = 0;
    for (int c = 0; c < 5; ++c)
        used += DetList->columnWidth(c);
    // With the initial widths the first five columns use 1 + 110 + 80 + 100 + 140 = 431. A
    // viewport of 500 leaves 69 for the last one; a viewport of 470 leaves 39, so the minimum of
    // 50 applies and the columns exceed the view.
    DetList->setColumnWidth(5, std::max(kColumnMinimums[5], DetList->viewport()->width() - used));
}

bool TDetectorManager::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport already has its new width when the resize event arrives. The event is then
    // passed on, because the list still needs it.
    if (watched == DetList->viewport() && event->type() == QEvent::Resize)
        FitLastColumn();
    if (watched == DetList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        DetListDblClick(DetList->itemAt(mouse->position().toPoint()));
        // Returning true consumes the double-click, so the list's own handling of it does not run.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Turns the check on before asking. If the user cancels, the dialog stays open and the flag stays
// off, so closing by the title bar will then ask as well, until Fill or CloseNow sets it again.
void TDetectorManager::OkButtonClick()
{
    SkipCloseCheck = false;
    if (CloseQuery())
        done(QDialog::Accepted);
}

// QDialog calls this for the Escape key, so Escape behaves like the close button: it may ask, and
// it ends with Accepted.
void TDetectorManager::reject() { OkButtonClick(); }

// Handles closing by the window system. Unlike the close button it leaves SkipCloseCheck alone, so
// right after Fill it closes without a question, and the result is Rejected. Ignoring the event
// keeps the window open.
void TDetectorManager::closeEvent(QCloseEvent* event)
{
    if (CloseQuery()) {
        event->accept();
        QDialog::done(QDialog::Rejected);
    } else {
        event->ignore();
    }
}

// Returns true when the dialog may close. The question appears if the check is on and at least one
// input has no entry; OK lets the dialog close with inputs unset.
bool TDetectorManager::CloseQuery()
{
    if (SkipCloseCheck || m_Catalogue.AllAssigned())
        return true;
    return Ask(NodeKit::Tr("Не для всех входов заданы детекторные характеристики. Продолжить?"),
               NodeKit::Tr("Внимание!"), static_cast<int>(Platform::MsgButtons::OkCancel),
               static_cast<int>(Platform::MsgIcon::Warning)) ==
           static_cast<int>(Platform::MsgResult::Ok);
}

} // namespace NodeDetector
