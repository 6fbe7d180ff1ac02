/*
 * Runs a modal dialog that edits one marker live. ShowPropModal copies the marker's record into
 * m_working, which the controls change, and into m_saved, which stays as the undo copy. A user's
 * change reaches OnParamsChange, or TreeViewModeChange for the mode tree; both update m_working
 * and hand it to the marker at once, so the diagram follows while the dialog is open. Closing
 * passes through done to FormClose, which either puts m_saved back or, after OK, offers the new
 * digit counts to the diagram's other markers. m_loading keeps OnParamsChange quiet while the
 * controls are being filled.
 */
#include "DiagramKit/MarkerProperties.h"

#include <algorithm>
#include <cmath>

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/MarkerLayerPainter.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Dialogs.h"

#include "ViewText.h"

namespace DiagramKit {

namespace {

// Item data of the mode tree: 0 marks a group heading, 1 the free position, 2 to 4 the level
// searches and 5 to 7 the level difference searches. TreeViewModeChange does arithmetic on these
// numbers, so they cannot be reordered freely.
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kTraceImage = 21;
// The highest extremum number the search follows.
constexpr int kMaxExtremum = 10000;
// The two columns of groups: the left one room for "С фикс. номером" in its list, the right one
// for two range edits showing ten digits and the units each (a 4 GHz bound in hertz).
constexpr int kLeftWidth = 298;
// 8 + 298 + 8 = 314, which makes the dialog 314 + 302 + 8 = 624 wide.
constexpr int kRightX = 8 + kLeftWidth + 8;
constexpr int kRightWidth = 302;
constexpr int kDialogWidth = kRightX + kRightWidth + 8;
// Edits and lists right of their labels in the left column.
constexpr int kLeftEditX = 150;
constexpr int kLeftEditWidth = kLeftWidth - kLeftEditX - 8;
// The range edits side by side with a dash between them.
constexpr int kRangeEditWidth = (kRightWidth - 30) / 2;

// Each mode's icon from the markers' image list (white on fuchsia, tinted black here).
int ModeImage(int state)
{
    // Takes the same state numbers as the tree items. A group heading has no picture and falls to
    // -1; the constructor asks for icons of the leaf items alone.
    switch (state) {
    case 1: return 7;
    case 2: return 9;
    case 3: return 10;
    case 4: return 8;
    case 5: return 16;
    case 6: return 18;
    case 7: return 14;
    default: return -1;
    }
}

// Gives a list picture in the wanted colour on a transparent ground. A missing picture yields an
// empty icon, so the entry is still usable with its text.
QIcon Tinted(int image, TColor colour)
{
    QImage picture = MarkerImage(image);
    if (picture.isNull())
        return {};
    ColorizeBitmap(picture, colour, 0xFF00FF);
    QPixmap pixmap = QPixmap::fromImage(picture);
    // White pixels become transparent. The mask is taken from the already coloured picture, so
    // this has to follow the colouring.
    pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
    return QIcon(pixmap);
}

// Common settings of the dialog's number edits. No limits are set here: CountEdit, the constructor
// or SetupStimulusEdits add them where they are needed.
OrbComp::TOrbSpinEdit* SpinEdit(QWidget* parent, const char* name, const QRect& at)
{
    auto* edit = new OrbComp::TOrbSpinEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(at);
    edit->SetPrecision(12);
    edit->SetDigits(12);
    edit->SetAccuracy(-12);
    return edit;
}

// An integer edit from low to high in steps of one.
OrbComp::TOrbSpinEdit* CountEdit(QWidget* parent, const char* name, const QRect& at, double low,
                                 double high)
{
    OrbComp::TOrbSpinEdit* edit = SpinEdit(parent, name, at);
    edit->SetMinValue(low);
    edit->SetMaxValue(high);
    edit->SetIncrement(1);
    // Replaces the -12 that SpinEdit has just set, so it must come after that call.
    edit->SetAccuracy(0);
    return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                 QPoint at)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    box->move(at);
    // There is no layout manager in this dialog, so the box has to be sized to its caption by hand
    // or part of the text could be cut off.
    box->adjustSize();
    return box;
}

QLabel* Label(QWidget* parent, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

// The units of an edit: a key's display name, none for an empty key.
void ShowUnits(OrbComp::TOrbSpinEdit* edit, const std::string& key)
{
    // Units are switched off both for an empty key and for a key whose display name is empty, so
    // the edit does not offer a blank unit.
    const std::string units = key.empty() ? std::string() : PLCore::GetUnitsString(key);
    edit->SetUnits(units);
    edit->SetEnableUnits(!units.empty());
}

} // namespace

// Builds the controls at fixed positions. The link, range and offset boxes get no geometry here
// because Relayout places them according to the mode. Signals are connected after the controls
// have their starting values, so presetting them does not run the handlers.
TMarkerProperties::TMarkerProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName("MarkerProperties");
    setWindowTitle(Tr("Свойства маркера"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kDialogWidth, 514);

    m_groupBox1 = new QGroupBox(Tr("Настройка"), this);
    m_groupBox1->setObjectName("GroupBox1");
    m_groupBox1->setGeometry(8, 8, kLeftWidth, 210);
    m_editFrequency = SpinEdit(m_groupBox1, "EditFrequency", {8, 22, kLeftWidth - 16, 22});
    m_editFrequency->setToolTip(
        Tr("Установка маркера на заданное значение задающего воздействия"));
    m_checkBoxStat = Check(m_groupBox1, "CheckBoxStat", Tr("Статистика (мин/ср/макс/СКО)"),
                           Tr("Отображение статистики в метке в следующем формате:\r"
                              "минимум/среднее значение/максимум/среднеквадратическое "
                              "отклонение (S)"),
                           {8, 52});
    m_checkBoxDiscrete = Check(
        m_groupBox1, "CheckBoxDiscrete", Tr("Дискретный маркер"),
        Tr("Использование интерполяции для расчета значений между измеренными точками (D)"),
        {8, 74});
    m_checkBoxFixed = Check(
        m_groupBox1, "CheckBoxFixed", Tr("Фиксированный маркер"),
        Tr("Зафиксировать маркер на текущей позиции с сохранением последних значений"), {8, 96});
    QLabel* fractions = Label(m_groupBox1, Tr("Кол-во дробных знаков по оси абцисс:"), {8, 122});
    fractions->setWordWrap(true);
    fractions->setFixedWidth(180);
    // The width is fixed first, so that this call works out the height of the text wrapped at 180
    // pixels.
    fractions->adjustSize();
    m_editStimFrac = CountEdit(m_groupBox1, "EditStimFrac", {kLeftWidth - 66, 128, 58, 22}, 0, 9);
    m_editStimFrac->setToolTip(Tr("Количество отображаемых знаков дробной части по оси абцисс"));
    Label(m_groupBox1, Tr("по оси ординат:"), {8, 174});
    m_editRespFrac = CountEdit(m_groupBox1, "EditRespFrac", {kLeftWidth - 66, 170, 58, 22}, 0, 6);
    m_editRespFrac->setToolTip(Tr("Количество знаков дробной части значений по оси ординат"));

    m_groupBoxAutoSearch = new QGroupBox(Tr("Автопоиск"), this);
    m_groupBoxAutoSearch->setObjectName("GroupBoxAutoSearch");
    m_groupBoxAutoSearch->setToolTip(Tr("Автоматический поиск экстремумов"));
    m_groupBoxAutoSearch->setGeometry(8, 224, kLeftWidth, 134);
    m_extremeCheckBox = Check(m_groupBoxAutoSearch, "ExtremeCheckBox", Tr("Включен"),
                              Tr("Вкл/выкл режима автопоиска (E)"), {8, 22});
    Label(m_groupBoxAutoSearch, Tr("Допуск:"), {8, 50});
    m_editExcursion =
        SpinEdit(m_groupBoxAutoSearch, "EditExcursion", {kLeftEditX, 46, kLeftEditWidth, 22});
    m_editExcursion->SetIncrement(0.1);
    m_editExcursion->SetMinValue(0);
    m_editExcursion->SetMaxValue(1000000000);
    m_editExcursion->SetUseFSM(true);
    // The fixed sub-multiplier is a power of ten, as SetupStimulusEdits shows, so 0 keeps the
    // plain unit without a prefix.
    m_editExcursion->SetFSM(0);
    m_editExcursion->SetValue(1);
    m_editExcursion->setToolTip(Tr("Минимальная разность между локальным максимумом и минимумом"));
    Label(m_groupBoxAutoSearch, Tr("Тип экстремумов:"), {8, 78});
    m_comboExtremeMode = new QComboBox(m_groupBoxAutoSearch);
    m_comboExtremeMode->setObjectName("ComboExtremeMode");
    m_comboExtremeMode->setGeometry(kLeftEditX, 74, kLeftEditWidth, 22);
    m_comboExtremeMode->addItems({Tr("Локальные"), Tr("С фикс. номером")});
    m_comboExtremeMode->setToolTip(
        Tr("Тип отслеживаемого экстремума:\n\"Локальные\" - слежение за экстремумом в диапазоне "
           "между соседними экстремумами противоположного знака\n\"С фикс.номером\" - слежение "
           "за экстремумом с фиксированным порядковым номером"));
    Label(m_groupBoxAutoSearch, Tr("Номер экстремума:"), {8, 106});
    m_editNumber = CountEdit(m_groupBoxAutoSearch, "EditNumber",
                             {kLeftEditX, 102, kLeftEditWidth, 22}, 1, kMaxExtremum);
    m_editNumber->setToolTip(Tr("Номер отслеживаемого экстремума "));

    m_groupBox2 = new QGroupBox(Tr("Поиск"), this);
    m_groupBox2->setObjectName("GroupBox2");
    m_groupBox2->setGeometry(kRightX, 8, kRightWidth, 222);
    m_checkBoxTracking = Check(m_groupBox2, "CheckBoxTracking", Tr("Слежение за экстремумом"),
                               Tr("Слежение за экстремумом в режиме поиска (T)"), {8, 20});
    m_treeViewMode = new QTreeWidget(m_groupBox2);
    m_treeViewMode->setObjectName("TreeViewMode");
    m_treeViewMode->setGeometry(8, 42, kRightWidth - 16, 172);
    m_treeViewMode->setHeaderHidden(true);
    m_treeViewMode->setRootIsDecorated(false);
    m_treeViewMode->setItemsExpandable(false);
    m_treeViewMode->setIndentation(14);
    // Rows in display order. A leaf is attached to the last group before it, so the table must
    // begin with a group. The captions repeat between groups, therefore the state and not the text
    // identifies a row; in the difference group state 6 is listed before state 5.
    const struct {
        const char* text;
        int state;
        bool group;
    } nodes[] = {
        {"Частота", 0, true},          {"Свободное положение", 1, false},
        {"Уровень", 0, true},          {"Минимум", 2, false},
        {"Максимум", 3, false},        {"Фиксированный", 4, false},
        {"Разность уровней", 0, true}, {"Максимум", 6, false},
        {"Минимум", 5, false},         {"Фиксированная", 7, false},
    };
    QTreeWidgetItem* group = nullptr;
    for (const auto& node : nodes) {
        QTreeWidgetItem* item = node.group ? new QTreeWidgetItem(m_treeViewMode)
                                           : new QTreeWidgetItem(group);
        item->setText(0, Tr(node.text));
        item->setData(0, kStateRole, node.state);
        if (node.group) {
            // Without the selectable flag a heading cannot be highlighted, though it can still
            // become the current item from the keyboard; the currentItemChanged handler below
            // deals with that.
            item->setFlags(Qt::ItemIsEnabled);
            group = item;
        } else {
            item->setIcon(0, Tinted(ModeImage(node.state), clBlack));
        }
    }
    m_treeViewMode->expandAll();

    m_groupBoxLink = new QGroupBox(Tr("Привязка"), this);
    m_groupBoxLink->setObjectName("GroupBoxLink");
    Label(m_groupBoxLink, Tr("Трасса 1"), {8, 24});
    m_comboBoxSeries1 = new QComboBox(m_groupBoxLink);
    m_comboBoxSeries1->setObjectName("ComboBoxSeries1");
    m_comboBoxSeries1->setGeometry(70, 20, kRightWidth - 78, 22);
    m_comboBoxSeries1->setToolTip(Tr("Основная трасса привязки маркера (CTRL+num)"));
    m_labelSeries2 = Label(m_groupBoxLink, Tr("Трасса 2"), {8, 50});
    m_comboBoxSeries2 = new QComboBox(m_groupBoxLink);
    m_comboBoxSeries2->setObjectName("ComboBoxSeries2");
    m_comboBoxSeries2->setGeometry(70, 46, kRightWidth - 78, 22);
    m_comboBoxSeries2->setToolTip(Tr("Дополнительная трасса маркера для разностных измерений"));

    m_groupBoxRange = new QGroupBox(Tr("Диапазон поиска"), this);
    m_groupBoxRange->setObjectName("GroupBoxRange");
    m_checkBoxUseRange =
        Check(m_groupBoxRange, "CheckBoxUseRange", Tr("Полный"),
              Tr("Поиск экстремумов/фиксированных значений по всей трассе, либо в указанном "
                 "диапазоне задающего воздействия"),
              {8, 20});
    // Each range edit is (302 - 30) / 2 = 136 wide: the first spans 8 to 144, the dash stands at
    // 148 and the second spans 158 to 294, which leaves the usual 8 pixels at the right.
    m_editMinFreq = SpinEdit(m_groupBoxRange, "EditMinFreq", {8, 42, kRangeEditWidth, 22});
    Label(m_groupBoxRange, "-", {8 + kRangeEditWidth + 4, 46});
    m_editMaxFreq = SpinEdit(m_groupBoxRange, "EditMaxFreq",
                             {8 + kRangeEditWidth + 14, 42, kRangeEditWidth, 22});

    m_groupBoxDelta = new QGroupBox(Tr("Смещение"), this);
    m_groupBoxDelta->setObjectName("GroupBoxDelta");
    // The offset and the fixed level share one place in the box. TreeViewModeChange shows one of
    // them and hides the other.
    m_editDeltaP = SpinEdit(m_groupBoxDelta, "EditDeltaP", {8, 20, kRightWidth - 16, 22});
    m_editDeltaP->setToolTip(Tr("Смещение относительно значения в точке экстремума"));
    m_editPower = SpinEdit(m_groupBoxDelta, "EditPower", {8, 20, kRightWidth - 16, 22});
    m_editPower->setToolTip(Tr("Фиксированное значение трассы"));
    for (OrbComp::TOrbSpinEdit* edit : {m_editDeltaP, m_editPower}) {
        edit->SetUseFSM(true);
        edit->SetFSM(0);
    }
    m_radioLeft = new QRadioButton(Tr("Слева"), m_groupBoxDelta);
    m_radioLeft->setObjectName("RadioButtonDeltaAlignLeft");
    m_radioLeft->move(8, 46);
    m_radioLeft->setChecked(true);
    m_radioRight = new QRadioButton(Tr("Справа"), m_groupBoxDelta);
    m_radioRight->setObjectName("RadioButtonDeltaAlignRight");
    m_radioRight->move(130, 46);

    m_ok = new QPushButton(Tr("OK"), this);
    m_ok->setObjectName("BitBtnOK");
    m_ok->setGeometry(kDialogWidth - 178, 482, 80, 25);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(Tr("Отмена"), this);
    m_cancel->setObjectName("BitBtnCancel");
    m_cancel->setGeometry(kDialogWidth - 90, 482, 82, 25);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Must be set before accept(), which runs done and so FormClose; with the flag still false
        // FormClose would undo the edits.
        m_okPressed = true;
        accept();
    });
    // The window's close button also ends in reject(), so it undoes the changes just as Cancel
    // does.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every control's change goes through OnParamsChange with the control as sender.
    for (QCheckBox* box : {m_checkBoxStat, m_checkBoxDiscrete, m_checkBoxFixed,
                           m_checkBoxTracking, m_checkBoxUseRange, m_extremeCheckBox})
        connect(box, &QCheckBox::clicked, this, [this, box] { OnParamsChange(box); });
    for (QRadioButton* radio : {m_radioLeft, m_radioRight})
        connect(radio, &QRadioButton::clicked, this, [this, radio] { OnParamsChange(radio); });
    // activated, like clicked above, is emitted for the user's actions and not for setCurrentIndex
    // or setChecked, so code can fill these controls without coming back into OnParamsChange.
    for (QComboBox* combo : {m_comboBoxSeries1, m_comboBoxSeries2, m_comboExtremeMode})
        connect(combo, &QComboBox::activated, this, [this, combo] { OnParamsChange(combo); });
    for (OrbComp::TOrbSpinEdit* edit :
         {m_editFrequency, m_editStimFrac, m_editRespFrac, m_editExcursion, m_editNumber,
          m_editMinFreq, m_editMaxFreq, m_editDeltaP, m_editPower})
        edit->OnChange = [this](QObject* sender) { OnParamsChange(sender); };
    // Group nodes cannot be chosen and nothing collapses.
    connect(m_treeViewMode, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                // A heading became current, for example by an arrow key from the last row of the
                // group above. The previous row is made current again with the tree's signals
                // blocked, so the mode is not applied a second time.
                if (now && StateOf(now) == 0) {
                    QSignalBlocker block(m_treeViewMode);
                    m_treeViewMode->setCurrentItem(before);
                    return;
                }
                if (now)
                    TreeViewModeChange(StateOf(now));
            });
    connect(m_treeViewMode, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* item) { item->setExpanded(true); });
    // Gives the right column its first positions; later calls come from TreeViewModeChange.
    Relayout();
}

TMarkerProperties::~TMarkerProperties() = default;

// A null item and an item without the role both give 0, the value of a heading, so callers treat
// them as nothing to choose.
int TMarkerProperties::StateOf(QTreeWidgetItem* item)
{
    return item ? item->data(0, kStateRole).toInt() : 0;
}

// Loads the marker into the controls, runs the dialog and returns its result code; a null marker
// is refused as Rejected. The marker is kept by pointer and is not owned, so it has to outlive the
// dialog's run.
int TMarkerProperties::ShowPropModal(CMarker* marker)
{
    if (!marker)
        return QDialog::Rejected;
    m_marker = marker;
    // The same dialog object can be shown again. An OK left over from the last run would make a
    // later Cancel keep its changes.
    m_okPressed = m_fractionsChanged = false;
    // Silences OnParamsChange but not TreeViewModeChange, so selecting the mode below still
    // applies it to the marker and sets up the visible controls.
    m_loading = true;
    m_treeViewMode->expandAll();
    DiagramInterface* diagram = marker->GetMarkersManager()->Diagram();
    // With several traces selected the selection is cut down to the first of them. This happens
    // before the record is read, so m_saved describes the marker after the change; Cancel restores
    // the marker's record and not the selection.
    if (diagram->GetSelectedTracesCount() > 1) {
        diagram->SelectTrace(
            static_cast<unsigned>(diagram->GetTraceIndex(diagram->SelectedTrace(0))));
        marker->UpdateList();
    }
    m_working = m_saved = marker->GetParams();
    // Kept beside m_saved because the fixed state is switched through SetFixed, and FormClose has
    // to know where it started.
    m_wasFixed = marker->IsFixed();
    FillTraceLists();

    const bool autoSearch = m_working.ExtremeMode != xOff;
    m_extremeCheckBox->setChecked(autoSearch);
    m_editExcursion->setEnabled(autoSearch);
    m_comboExtremeMode->setEnabled(autoSearch);
    // The list index is the mode less one, and OnParamsChange adds the one back. With the search
    // off the disabled list shows its first entry.
    m_comboExtremeMode->setCurrentIndex(autoSearch ? m_working.ExtremeMode - 1 : 0);
    m_editNumber->setEnabled(m_working.ExtremeMode == xAdaptive);
    m_editExcursion->BlockedSetValue(m_working.dExcursion, true);
    m_editNumber->BlockedSetValue(m_working.nExtremum, true);

    UpdateCaption();
    m_editStimFrac->BlockedSetValue(m_working.nStimulusFraction, true);
    m_editRespFrac->BlockedSetValue(m_working.nValueFraction, true);
    m_radioRight->setChecked(m_working.bDivergenceRight);
    m_radioLeft->setChecked(!m_working.bDivergenceRight);

    // Units and limits of the linked trace go in before the values, so that the numbers below are
    // not entered under those of the marker shown before.
    SetupStimulusEdits();
    UpdateUnits();
    // Steps are part of the marker's record: OnParamsChange stores the increment with the number,
    // and here it comes back.
    m_editFrequency->SetIncrement(m_working.dStep);
    m_editFrequency->BlockedSetValue(m_working.dPosition, true);
    m_editDeltaP->BlockedSetValue(m_working.dDivergence, true);
    m_editPower->BlockedSetValue(m_working.dTargetLevel, true);
    m_editMinFreq->SetIncrement(m_working.dMinStep);
    m_editMinFreq->BlockedSetValue(m_working.dRangeStart, true);
    m_editMaxFreq->SetIncrement(m_working.dMaxStep);
    m_editMaxFreq->BlockedSetValue(m_working.dRangeStop, true);
    SetFullRange(m_working.bFullRange);

    // Has to precede the tree selection, since TreeViewModeChange reads this box to decide whether
    // the position can be edited.
    m_checkBoxFixed->setChecked(marker->IsFixed());
    int state = 1;
    // The inverse of the split in TreeViewModeChange. Mode 2 gives row 1 + 2 = 3 for a single
    // trace and row 4 + 2 = 6 for a difference. The free position is row 1 whatever bDeltaMeasure
    // holds.
    if (m_working.Mode != mFrequency)
        state = (m_working.bDeltaMeasure ? 4 : 1) + static_cast<int>(m_working.Mode);
    TreeViewSelectItem(state);
    m_checkBoxStat->setChecked(m_working.bShowStatInfo);
    m_checkBoxDiscrete->setChecked(m_working.bDiscrete);
    m_checkBoxTracking->setChecked(m_working.bTracking);
    // Cleared before exec(), otherwise the user's changes would be ignored.
    m_loading = false;
    return exec();
}

// Offers the visible traces in both lists. The line number travels as item data, because skipped
// hidden traces make the list index differ from it.
void TMarkerProperties::FillTraceLists()
{
    m_comboBoxSeries1->clear();
    m_comboBoxSeries2->clear();
    for (int line = 0; line < kMarkerLines; ++line) {
        TraceInterface* t = m_marker->LineTrace(static_cast<unsigned>(line));
        if (!t || !t->GetVisible())
            continue;
        const QIcon icon = Tinted(kTraceImage, t->GetColor());
        const QString name = QString::fromStdString(t->GetName());
        m_comboBoxSeries1->addItem(icon, name, line);
        m_comboBoxSeries2->addItem(icon, name, line);
    }
    // Line numbers are trace numbers plus 2, so trace 0 is looked up as 2. A trace that is not
    // listed gives -1, which leaves the list without a choice.
    m_comboBoxSeries1->setCurrentIndex(m_comboBoxSeries1->findData(m_working.nTrace + 2));
    m_comboBoxSeries2->setCurrentIndex(m_comboBoxSeries2->findData(m_working.nDeltaTrace + 2));
}

// Fits the position edit and the two range edits to the linked trace. It reads m_working.nTrace,
// so a new trace number has to be stored there first.
void TMarkerProperties::SetupStimulusEdits()
{
    TraceInterface* t = m_marker->LineTrace(static_cast<unsigned>(m_working.nTrace + 2));
    // Without a linked trace the edits keep no units, no limits and no fixed sub-multiplier.
    if (m_working.nTrace < 0 || !t) {
        for (OrbComp::TOrbSpinEdit* edit : {m_editFrequency, m_editMinFreq, m_editMaxFreq}) {
            edit->SetUseFSM(false);
            ShowUnits(edit, {});
            edit->SetAccuracy(-12);
            edit->SetMinValue(0);
            edit->SetMaxValue(0);
        }
        return;
    }
    const std::string key = t->GetQuantity(dvtStimulus);
    MeasurementInterface* m = t->Measurement();
    const double multiplier = m ? static_cast<double>(m->GetStimulusMultiplier()) : 1.0;
    // The multiplier as a power of ten: 1000000 gives 6. The logarithm has no usable value for
    // zero or less, so those fall back to 0.
    const int power = multiplier > 0 ? static_cast<int>(std::log10(multiplier)) : 0;
    const bool hertz = key.find("Hz") != std::string::npos;
    for (OrbComp::TOrbSpinEdit* edit : {m_editFrequency, m_editMinFreq, m_editMaxFreq}) {
        edit->SetUseFSM(true);
        edit->SetFSM(power);
        ShowUnits(edit, key);
        // The digit count is negated: a fraction size of 3 becomes an accuracy of -3.
        edit->SetAccuracy(-PLCore::GetUnitsFractionSize(key));
        // The position has to lie on the trace's own span, while the search range may use the
        // whole span of the measurement. For units other than hertz, or without a measurement,
        // both limits are 0, the same pair that stands for no limits in the unlinked case.
        if (edit == m_editFrequency) {
            edit->SetMinValue(t->GetStimulusStart());
            edit->SetMaxValue(t->GetStimulusStop());
        } else {
            edit->SetMinValue(hertz && m ? m->GetStimulusMin() : 0);
            edit->SetMaxValue(hertz && m ? m->GetStimulusMax() : 0);
        }
    }
}

// Makes the row with this state current and so applies its mode. A state that no row has changes
// nothing.
void TMarkerProperties::TreeViewSelectItem(int state)
{
    for (QTreeWidgetItemIterator it(m_treeViewMode); *it; ++it)
        if (StateOf(*it) == state) {
            // Making the current row current again emits no signal, so the mode is applied
            // directly. This happens when the dialog opens twice in the same mode, or when the
            // fixed box is clicked while the free position is already chosen.
            if (m_treeViewMode->currentItem() == *it)
                TreeViewModeChange(state);
            else
                m_treeViewMode->setCurrentItem(*it);
            return;
        }
}

// Applies a row of the mode tree: shows the controls that belong to it, stores the mode in
// m_working and passes the record to the marker. It runs from the tree's signal and from
// TreeViewSelectItem, also during loading.
void TMarkerProperties::TreeViewModeChange(int state)
{
    const bool difference = state >= 5;
    const bool level = state == 4 || state == 7;
    if (state == 1) {
        // In the free position the user sets the stimulus, unless the marker is fixed. In the
        // search modes below it is a result, so the edit is disabled there.
        m_editFrequency->setEnabled(!m_checkBoxFixed->isChecked());
        m_groupBoxDelta->hide();
        m_groupBoxRange->hide();
        m_working.Mode = mFrequency;
    } else {
        m_editFrequency->setEnabled(false);
        m_groupBoxRange->show();
        // States 2 and 3 need the box for the offset, 4 and 7 for the target value. States 5 and 6
        // use neither, so the box disappears.
        m_groupBoxDelta->setVisible(!difference || level);
        m_groupBoxDelta->setTitle(difference ? Tr("Разность уровней")
                                  : level    ? Tr("Уровень")
                                             : Tr("Смещение"));
        m_editPower->setVisible(level);
        m_editDeltaP->setVisible(!level);
        // A side can be chosen for the offset from a single trace's extremum alone, that is in
        // states 2 and 3.
        m_radioLeft->setVisible(!level && !difference);
        m_radioRight->setVisible(!level && !difference);
        // Both groups fold onto the same search modes: state 3 gives 3 - 1 = 2 and state 6 gives 6
        // - 4 = 2, both the maximum. bDeltaMeasure tells them apart.
        const int search = difference ? state - 4 : state - 1;
        m_working.Mode = static_cast<EMarkMode>(search);
        m_working.bDeltaMeasure = difference;
    }
    m_comboBoxSeries2->setVisible(difference);
    m_labelSeries2->setVisible(difference);
    // Reads which controls are visible, so it must follow all the show and hide calls above.
    Relayout();
    if (!m_marker)
        return;
    // The marker gets the mode before its position is read back below; read earlier, the edit
    // would show the place from the previous mode.
    m_marker->SetParams(&m_working);
    UpdateUnits();
    if (state != 1)
        m_editFrequency->BlockedSetValue(m_marker->GetFreq(), true);
}

// Takes the changed control into m_working and applies the record. Check boxes and digit counts
// are read on every call, while position, range, offset, level and excursion are taken from their
// own edit alone, so that a rounded display of one does not overwrite its stored value when
// another control changes.
void TMarkerProperties::OnParamsChange(QObject* sender)
{
    if (m_loading || !m_marker)
        return;
    SMarkParams& w = m_working;
    w.bShowStatInfo = m_checkBoxStat->isChecked();
    w.bDiscrete = m_checkBoxDiscrete->isChecked();
    w.bTracking = m_checkBoxTracking->isChecked();
    // Held inside the limits before the conversion: a typed number may exceed any integer.
    const auto whole = [](double v, int low, int high) {
        // NaN stands for no number and becomes the low limit, since converting it to an integer is
        // undefined. A typed 12 for the range 0 to 9 gives 9, and 7.9 is cut to 7.
        return std::isnan(v) ? low
                             : static_cast<int>(std::clamp(v, static_cast<double>(low),
                                                           static_cast<double>(high)));
    };
    w.nStimulusFraction = whole(m_editStimFrac->GetValue(), 0, 9);
    w.nValueFraction = whole(m_editRespFrac->GetValue(), 0, 6);
    const double number = m_editNumber->GetValue();
    // Unlike the digit counts, an empty number keeps the previous extremum instead of jumping to
    // the first.
    if (!std::isnan(number))
        w.nExtremum = whole(number, 1, kMaxExtremum);
    w.bFullRange = m_checkBoxUseRange->isChecked();
    const bool autoSearch = m_extremeCheckBox->isChecked();
    m_editExcursion->setEnabled(autoSearch);
    m_comboExtremeMode->setEnabled(autoSearch);
    w.ExtremeMode = autoSearch ? static_cast<EExtremeMode>(m_comboExtremeMode->currentIndex() + 1)
                               : xOff;
    if (sender == m_editExcursion) {
        const double v = m_editExcursion->GetValue();
        // Leaves before SetParams, so an unfinished entry does not disturb the marker.
        if (std::isnan(v))
            return;
        w.dExcursion = v;
    }
    if (sender == m_extremeCheckBox || sender == m_comboExtremeMode) {
        // A changed search type starts again from the first extremum. The edit is reset as well,
        // because the next call would read the old number from it.
        w.nExtremum = 1;
        m_editNumber->BlockedSetValue(1, true);
        m_editNumber->setEnabled(w.ExtremeMode == xAdaptive);
    }
    if (sender == m_checkBoxFixed) {
        m_marker->SetFixed(m_checkBoxFixed->isChecked());
        // Fixing and unfixing both return to the free position. The call passes through
        // TreeViewModeChange, which enables or disables the position edit by the box.
        TreeViewSelectItem(1);
    }
    if (sender == m_editFrequency) {
        const double v = m_editFrequency->GetValue();
        if (!std::isnan(v)) {
            w.dPosition = v;
            w.dStep = m_editFrequency->GetIncrement();
        }
    }
    // With the full range chosen the stored bounds stay untouched, so they are still there when
    // the user turns it off.
    if (sender == m_editMinFreq && !w.bFullRange) {
        const double v = m_editMinFreq->GetValue();
        if (!std::isnan(v)) {
            w.dRangeStart = v;
            w.dMinStep = m_editMinFreq->GetIncrement();
        }
    }
    if (sender == m_editMaxFreq && !w.bFullRange) {
        const double v = m_editMaxFreq->GetValue();
        if (!std::isnan(v)) {
            w.dRangeStop = v;
            w.dMaxStep = m_editMaxFreq->GetIncrement();
        }
    }
    m_editMinFreq->setEnabled(!m_checkBoxUseRange->isChecked());
    m_editMaxFreq->setEnabled(!m_checkBoxUseRange->isChecked());
    if (sender == m_editDeltaP) {
        const double v = m_editDeltaP->GetValue();
        if (std::isnan(v))
            return;
        // The offset is kept as a size, its side being held in bDivergenceRight: a typed -3 is
        // stored as 3.
        w.dDivergence = std::fabs(v);
    }
    if (sender == m_editPower) {
        const double v = m_editPower->GetValue();
        if (std::isnan(v))
            return;
        w.dTargetLevel = v;
    }
    w.bDivergenceRight = m_radioRight->isChecked();
    if (sender == m_comboBoxSeries1 && m_comboBoxSeries1->currentIndex() >= 0) {
        w.nTrace = m_comboBoxSeries1->currentData().toInt() - 2;
        w.uLineMask = m_saved.uLineMask;
        SetLineBit(w.uLineMask, w.nTrace + 2, true);
        UpdateCaption();
        SetFullRange(true);
        // bFullRange was read from the box further up, before SetFullRange ticked it, so it has to
        // be set here too. The old bounds need not fit the new trace.
        w.bFullRange = true;
    }
    if (sender == m_comboBoxSeries2 && m_comboBoxSeries2->currentIndex() >= 0) {
        w.nDeltaTrace = m_comboBoxSeries2->currentData().toInt() - 2;
        // A second trace has a meaning in difference measurements alone, so choosing one also
        // turns them on.
        w.bDeltaMeasure = true;
    }
    if (sender == m_editStimFrac || sender == m_editRespFrac)
        m_fractionsChanged = true;
    m_marker->SetParams(&w);
    // Another trace may have another unit, multiplier and span, so the edits are fitted again.
    if (sender == m_comboBoxSeries1 || sender == m_comboBoxSeries2) {
        SetupStimulusEdits();
        UpdateUnits();
    }
    // These controls affect where a search lands, so the position is read back from the marker
    // after SetParams.
    if (sender == m_extremeCheckBox || sender == m_comboExtremeMode || sender == m_editNumber ||
        sender == m_editDeltaP || sender == m_editPower || sender == m_radioLeft ||
        sender == m_radioRight)
        m_editFrequency->BlockedSetValue(m_marker->GetFreq(), true);
}

// Labels the edits with the units of the response. The offset and the excursion are differences of
// levels, and the target is a level or, in difference mode, a difference too.
void TMarkerProperties::UpdateUnits()
{
    if (!m_marker || m_working.nTrace < 0) {
        for (OrbComp::TOrbSpinEdit* edit : {m_editDeltaP, m_editPower, m_editExcursion})
            ShowUnits(edit, {});
        return;
    }
    TraceInterface* t = m_marker->LineTrace(static_cast<unsigned>(m_working.nTrace + 2));
    const std::string u = t ? t->GetQuantity(dvtResponse) : std::string();
    // The difference of two logarithmic levels is in plain decibels: for a trace in dBm the target
    // level shows dBm, but the offset and excursion show dB. Other units serve for both.
    const std::string d = u.find("dB") != std::string::npos ? "dB" : u;
    if (m_working.bDeltaMeasure && m_working.nDeltaTrace >= 0) {
        TraceInterface* second =
            m_marker->LineTrace(static_cast<unsigned>(m_working.nDeltaTrace + 2));
        // Values in unlike units have no common unit for their difference, so the edits then show
        // none.
        const bool same = second && second->GetQuantity(dvtResponse) == u;
        ShowUnits(m_editDeltaP, same ? d : std::string());
        ShowUnits(m_editPower, same ? d : std::string());
        return;
    }
    ShowUnits(m_editDeltaP, d);
    ShowUnits(m_editPower, m_working.bDeltaMeasure ? d : u);
    ShowUnits(m_editExcursion, d);
}

// Shows the choice without storing it: setChecked emits no clicked signal, so a caller that
// changes the range must set bFullRange itself.
void TMarkerProperties::SetFullRange(bool full)
{
    m_checkBoxUseRange->setChecked(full);
    m_editMinFreq->setEnabled(!full);
    m_editMaxFreq->setEnabled(!full);
}

// Without a trace the brackets stay empty. The title also serves as the caption of the question in
// FormClose.
void TMarkerProperties::UpdateCaption()
{
    if (!m_marker)
        return;
    TraceInterface* t = m_marker->LineTrace(static_cast<unsigned>(m_working.nTrace + 2));
    const std::string trace = t ? t->GetName() : std::string();
    setWindowTitle(Tr("Свойства маркера ") + QString::fromStdString(m_marker->GetCaption()) +
                   " (" + QString::fromStdString(trace) + ")");
}

void TMarkerProperties::Relayout()
{
    // isVisibleTo ignores that the dialog itself may still be hidden, as it is in the constructor
    // and during loading. The height is 46 + 22 + 5 = 73 with the second list and 20 + 22 + 5 = 47
    // without it.
    const int linkHeight = (m_comboBoxSeries2->isVisibleTo(this) ? m_comboBoxSeries2->y() +
                                                                       m_comboBoxSeries2->height()
                                                                 : m_comboBoxSeries1->y() +
                                                                       m_comboBoxSeries1->height()) +
                           5;
    // The search box above ends at 8 + 222 = 230, plus a gap of 6. With both lists shown the range
    // box starts at 236 + 73 + 6 = 315 and the offset box at 393, ending at 465 above the buttons
    // at 482.
    int y = 236;
    m_groupBoxLink->setGeometry(kRightX, y, kRightWidth, linkHeight);
    y += linkHeight + 6;
    m_groupBoxRange->setGeometry(kRightX, y, kRightWidth, 72);
    if (m_groupBoxRange->isVisibleTo(this))
        y += 78;
    m_groupBoxDelta->setGeometry(kRightX, y, kRightWidth, 72);
}

// accept() and reject() both arrive here, so one place handles every result. FormClose runs first,
// while the dialog is still open to own the question it may ask.
void TMarkerProperties::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Settles the edits that were already applied live: Cancel has to undo them, while OK has nothing
// left to store for this marker.
void TMarkerProperties::FormClose()
{
    if (!m_marker)
        return;
    if (!m_okPressed) {
        // Unfixed first: unfixing takes the stimulus under the marker's line, which the saved
        // record then puts back exactly.
        if (!m_wasFixed && m_marker->IsFixed())
            m_marker->SetFixed(false);
        m_marker->SetParams(&m_saved);
        return;
    }
    if (!m_fractionsChanged)
        return;
    Platform::MessageRequest ask;
    ask.caption = windowTitle().toStdString();
    ask.text = TrS("Применить настройку количества дробных знаков для всех маркеров диаграммы?");
    ask.buttons = Platform::MsgButtons::YesNo;
    ask.icon = Platform::MsgIcon::Question;
    ask.owner = this;
    // Refusing keeps the new digits on the edited marker, which already has them, and leaves the
    // others alone.
    if (Platform::Dialogs::showMessage(ask) != Platform::MsgResult::Yes)
        return;
    IMarkersManager* manager = m_marker->GetMarkersManager();
    for (int i = 0; i < manager->GetMarkerCount(); ++i) {
        IMarker* marker = manager->GetMarker(static_cast<unsigned>(i));
        // Works on each marker's own record and replaces the two digit counts, so its mode, trace
        // and position are passed back as they were.
        SMarkParams p = marker->GetParams();
        p.nStimulusFraction = m_working.nStimulusFraction;
        p.nValueFraction = m_working.nValueFraction;
        marker->SetParams(&p);
    }
}

} // namespace DiagramKit
