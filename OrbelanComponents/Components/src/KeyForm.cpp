/*
 * Shows a popup keypad beside a spin edit and turns its keys into text, values and step settings
 * of that edit. AttachEdit comes before showing: it stores the edit and fits the unit keys, the
 * value list and the step group to it. Button clicks go to ButtonClick, which chooses its action
 * by the tag on the button; keyboard keys pass through FormKeyDown first. Setting a value or step
 * runs callbacks of the edit, which may destroy the edit or ask for the keypad to be destroyed, so
 * the main handlers hold the edit in a QPointer and a Busy counter postpones deletion.
 */
#include "OrbelanComponents/KeyForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Export.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"

namespace OrbComp {

namespace {

// The one keypad of the program, made on demand by Shared. Both DestroyShared and the destructor
// clear it, so it does not outlive the object it points to.
TKeyForm* g_shared = nullptr;

// Height of one row of the value list. AttachEdit uses it for the rows and for the list itself, so
// the two must stay equal or the list would cut a row.
constexpr int kItemHeight = 16;
constexpr int kPanelWidth = 130;
constexpr int kMargin = 4;

// The step edit: a multiplicative step ("x2") is no number to a spin edit, which would clear
// it when the attached edit takes the focus back; it keeps its text.
class TStepEdit final : public TOrbSpinEdit {
public:
    using TOrbSpinEdit::TOrbSpinEdit;

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        // Taken before the base handler runs, because that handler may clear a text starting with
        // "x".
        const QString step = text();
        TOrbSpinEdit::focusOutEvent(event);
        if (step.startsWith(QLatin1Char('x')) && text() != step)
            setText(step);
    }
};

// Layout of one unit button.
struct SButtonParams {
    bool enabled = false;
    std::string caption;
    // Holds a power while the entries are being built, then the tag ButtonClick reads: 20 for
    // plain accept, otherwise 40 plus the power.
    int tag = 0;
    int order = -1;   // -1: an empty entry
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

constexpr auto& Tr = OrbComp::QTrIn<ORBCOMMON_DOMAIN>;

int Tag(const QObject* button)
{
    return button->property("tag").toInt();
}

void SetTag(QObject* button, int tag)
{
    button->setProperty("tag", tag);
}

void SetTextColour(QWidget* w, const QColor& colour)
{
    // Only the active and inactive groups get the colour, so a disabled button keeps the greyed
    // look of the style.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, colour);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, colour);
    w->setPalette(palette);
}

void SetPixelFont(QWidget* w, int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    w->setFont(font);
}

// Unit captions ("дБм/Гц") are made smaller until they fit their button.
void FitCaption(QToolButton* button, int pixelSize)
{
    QFont font = QApplication::font();
    // Tries each size down to 9 and stops at the first that leaves 6 pixels of the width free.
    // Size 8 is the floor and is used even if the caption is still too wide.
    for (; pixelSize > 8; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).horizontalAdvance(button->text()) <= button->width() - 6)
            break;
    }
    font.setPixelSize(pixelSize);
    button->setFont(font);
}

// A number typed for the multiplicative step: either decimal mark is taken.
double ParseNumber(QString text)
{
    const QString separator = Q(Platform::CurrentNumberFormat().decimalSeparator);
    if (separator != QLatin1String("."))
        text.replace(QLatin1Char('.'), separator);
    if (separator != QLatin1String(","))
        text.replace(QLatin1Char(','), separator);
    // An empty text or a lone sign gives NaN and an unreadable one gives 0. ApplyStep refuses
    // both, so neither becomes a step.
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+"))
        return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    return Platform::TextToFloat(text.toStdString(), value) ? value : 0;
}

} // namespace

// While a handler runs, the keypad is only hidden, not deleted (see DestroyShared).
struct TKeyForm::Busy {
    // A counter and not a flag, because handlers nest: FormKeyDown can call ButtonClick, which can
    // call ApplyStep. The keypad must stay busy until the outermost one ends.
    TKeyForm& form;
    explicit Busy(TKeyForm& f) : form(f) { ++form.m_busy; }
    ~Busy() { --form.m_busy; }
};

// Builds all children at fixed positions and wires them up. The list and the step group are hidden
// before the layout, so the panel first fits the keys alone: the lowest row ends at 79 + 25 = 104,
// and with the margin the height is 108.
TKeyForm::TKeyForm(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("KeyForm"));
    setWindowOpacity(240.0 / 255.0);
    SetPixelFont(this, 11);

    BasePanel = new QWidget(this);
    BasePanel->setObjectName(QStringLiteral("BasePanel"));
    BasePanel->setGeometry(0, 0, kPanelWidth, 171);
    BasePanel->setAutoFillBackground(true);
    {
        const PLCore::TColor c = PLCore::ColorToRGB(static_cast<PLCore::TColor>(0x80000003));
        QPalette palette = BasePanel->palette();
        // The colour number keeps red in its lowest byte, then green, then blue.
        palette.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        BasePanel->setPalette(palette);
    }

    const QColor blue(0, 0, 255);
    // The number after the width is the tag that ButtonClick acts on. Digit keys carry their own
    // digit; 11 is the sign, 12 the decimal mark, 13 the back key, and values from 20 accept the
    // entry.
    Key7Button = AddButton("Key7Button", 4, 4, 25, 7, QStringLiteral("7"), blue, 13);
    Key8Button = AddButton("Key8Button", 29, 4, 25, 8, QStringLiteral("8"), blue, 13);
    Key9Button = AddButton("Key9Button", 54, 4, 25, 9, QStringLiteral("9"), blue, 13);
    Key6Button = AddButton("Key6Button", 54, 29, 25, 6, QStringLiteral("6"), blue, 13);
    Key5Button = AddButton("Key5Button", 29, 29, 25, 5, QStringLiteral("5"), blue, 13);
    Key4Button = AddButton("Key4Button", 4, 29, 25, 4, QStringLiteral("4"), blue, 13);
    Key3Button = AddButton("Key3Button", 54, 54, 25, 3, QStringLiteral("3"), blue, 13);
    Key2Button = AddButton("Key2Button", 29, 54, 25, 2, QStringLiteral("2"), blue, 13);
    Key1Button = AddButton("Key1Button", 4, 54, 25, 1, QStringLiteral("1"), blue, 13);
    KeyBackButton = AddButton("KeyBackButton", 79, 4, 47, 13, QString::fromUtf8("←"),
                              QColor(255, 0, 0), 19);
    const QColor fuchsia(255, 0, 255);
    // ArrangeUnitButtons finds the three unit keys by these object names and uses the result
    // unchecked, so the names must stay KeyUnit0Button to KeyUnit2Button and the keys must stay
    // direct children of BasePanel.
    KeyUnit2Button = AddButton("KeyUnit2Button", 79, 29, 47, 0, QString(), fuchsia, 13);
    KeyUnit1Button = AddButton("KeyUnit1Button", 79, 54, 47, 0, QString(), fuchsia, 13);
    Key0Button = AddButton("Key0Button", 4, 79, 25, 0, QStringLiteral("0"), blue, 13);
    KeyUnit0Button = AddButton("KeyUnit0Button", 79, 79, 47, 20, QString::fromUtf8("↵"),
                               fuchsia, 19);
    KeyPointButton = AddButton("KeyPointButton", 54, 79, 25, 12, QStringLiteral(","), blue, 19);
    KeyPlusButton = AddButton("KeyPlusButton", 29, 79, 25, 11, QString::fromUtf8("±"), blue, 13);
    KeyUnit2Button->setEnabled(false);
    KeyUnit1Button->setEnabled(false);

    StepGroupBox = new QGroupBox(BasePanel);
    StepGroupBox->setObjectName(QStringLiteral("StepGroupBox"));
    StepGroupBox->setGeometry(4, 104, 121, 63);
    StepEdit1 = new TStepEdit(StepGroupBox);
    StepEdit1->setObjectName(QStringLiteral("StepEdit1"));
    StepEdit1->setMinimumHeight(0);
    StepEdit1->setGeometry(5, 16, 112, 22);
    StepEdit1->SetIncrement(1);
    StepEdit1->SetPrecision(12);
    StepEdit1->SetDigits(12);
    StepEdit1->SetAccuracy(-12);
    StepEdit1->SetAllowStepChange(false);
    StepEdit1->SetBlockStep(true);
    StepEdit1->OnClick = [this](QObject*) { StepEditClick(); };
    StepEdit1->OnValidate = [this](QObject*) { ApplyStep(); };
    CheckBoxAuto = new QCheckBox(StepGroupBox);
    CheckBoxAuto->setObjectName(QStringLiteral("CheckBoxAuto"));
    CheckBoxAuto->setGeometry(5, 40, 108, 17);
    // The signal also fires when AttachEdit sets the box from code; CheckBoxAutoClick ignores that
    // through m_updating.
    connect(CheckBoxAuto, &QCheckBox::toggled, this, [this] { CheckBoxAutoClick(); });

    ValueList = new QListWidget(BasePanel);
    ValueList->setObjectName(QStringLiteral("ValueList"));
    ValueList->setGeometry(4, 104, 122, 52);
    SetPixelFont(ValueList, 13);
    ValueList->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueList->setUniformItemSizes(true);
    ValueList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A pick by mouse or arrow key takes the value; a click on the line already chosen too.
    connect(ValueList, &QListWidget::currentRowChanged, this, [this] {
        // AttachEdit clears and refills the list, which moves the current row. Without this test
        // that would write a value back into the edit being attached.
        if (!m_updating)
            ValueListSelect();
    });
    connect(ValueList, &QListWidget::itemClicked, this, [this] {
        // A click on a new row has already changed the current row, so if that pick closed the
        // keypad, the click signal that follows must do nothing.
        if (!m_updating && isVisible())
            ValueListSelect();
    });

    // While one of these children has the focus, its key presses reach it before the keypad, so
    // the filter lets FormKeyDown see them first.
    for (QWidget* w : {static_cast<QWidget*>(StepEdit1), static_cast<QWidget*>(CheckBoxAuto),
                       static_cast<QWidget*>(ValueList)})
        w->installEventFilter(this);

    // The keypad closes when the program loses the activation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive && isVisible())
            Deactivated();
    });

    FormCreate();
    ValueList->hide();
    StepGroupBox->hide();
    LayOutPanel();
}

TKeyForm::~TKeyForm()
{
    // Before the children go: the step edit must not find this keypad while it is destroyed.
    if (g_shared == this)
        g_shared = nullptr;
}

// With create false the result may be null. The keypad has no parent widget, so it lives until
// DestroyShared deletes it.
TKeyForm* TKeyForm::Shared(bool create)
{
    if (!g_shared && create)
        g_shared = new TKeyForm(nullptr);
    return g_shared;
}

void TKeyForm::DestroyShared()
{
    TKeyForm* form = g_shared;
    if (!form)
        return;
    // Cleared before hiding or deleting, so code that runs meanwhile finds no shared keypad, and a
    // new one can be made while the old one waits for deletion.
    g_shared = nullptr;
    // The rest of a running handler, and later events, then stop at their tests for an attached
    // edit.
    form->m_edit = nullptr;
    if (form->m_busy > 0) {
        form->hide();
        form->deleteLater();   // a handler of the keypad is still running
    } else {
        delete form;
    }
}

QToolButton* TKeyForm::AddButton(const char* name, int x, int y, int w, int tag,
                                 const QString& text, const QColor& colour, int pixelSize)
{
    auto* b = new QToolButton(BasePanel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 25);
    b->setText(text);
    // A click must not take the focus: ButtonClick tests whether the step edit has it to decide
    // which edit receives the key.
    b->setFocusPolicy(Qt::NoFocus);
    SetTag(b, tag);
    SetTextColour(b, colour);
    SetPixelFont(b, pixelSize);
    connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
    return b;
}

void TKeyForm::FormCreate()
{
    KeyBackButton->setToolTip(Tr("Удалить значение"));
    KeyUnit0Button->setToolTip(Tr("Принять значение"));
    StepGroupBox->setTitle(Tr("Величина шага:"));
    CheckBoxAuto->setText(Tr("Авто"));
}

// ---------------------------------------------------------------- layout

void TKeyForm::ArrangeUnitButtons()
{
    // Has three outcomes: a lone accept key when there is no unit to choose, up to three keys with
    // sub-multiplied units, or one key with the plain unit. It reads m_edit without a test, so
    // AttachEdit sets that first.
    SetPixelFont(KeyUnit0Button, 13);
    KeyUnit0Button->setToolTip(QString());
    std::array<SButtonParams, 3> entries;

    const std::string unit = m_edit->GetUnits();
    const bool units = m_edit->GetEnableUnits();
    auto contains = [&unit](const char* text) {
        return unit.find(PLCore::TrOrb(text)) != std::string::npos;
    };
    bool acceptOnly = false;
    if (unit.empty() || contains("раз") || !units) {
        acceptOnly = true;
        entries[0] = {true, "↵", 20, 0};
        KeyUnit0Button->setToolTip(Tr("Принять значение"));
    } else if (!contains("дБ") && unit != PLCore::TrOrb("K") && unit != PLCore::TrOrb("°") &&
               m_edit->GetUseFixedSubMultiplier()) {
        // A limit of zero is not passed to CalcOptimalValue, so its side keeps this default.
        int lo = -12;
        int hi = 12;
        double scaled = 0;
        const double minValue = m_edit->GetMinValue();
        const double maxValue = m_edit->GetMaxValue();
        if (minValue != 0)
            PLCore::CalcOptimalValue(minValue, scaled, lo, unit);
        if (maxValue != 0)
            PLCore::CalcOptimalValue(maxValue, scaled, hi, unit);
        // A negative minimum can be larger in size than the maximum, as in -5000000 to 1000, which
        // may give the powers in reverse order.
        if (lo > hi)
            std::swap(lo, hi);
        // A range across zero holds values far smaller than its limits, so equal powers at both
        // ends must not leave just one key.
        if (minValue < 0 && 0 < maxValue && lo == hi)
            lo = -12;
        const int fixed = m_edit->GetFixedSubMultiplier();
        // Slides a window of three powers, 3 apart, from lo to hi. With lo -12, hi 12 and a fixed
        // power of 0 it stops at p = -3, giving -3, 0 and 3. With a fixed power of 12 nothing
        // centres on it, and the window ends at 6, 9 and 12. If lo equals hi, just one entry is
        // filled.
        for (int p = lo; p <= hi; p += 3) {
            entries[0] = {false, {}, p, 0};
            if (p + 3 <= hi)
                entries[1] = {false, {}, p + 3, 1};
            if (p + 6 <= hi) {
                entries[2] = {false, {}, p + 6, 2};
                if (p + 3 == fixed)
                    break;   // the window is centred on the fixed sub-multiplier
            }
            if (p + 6 >= hi)
                break;
        }
        for (SButtonParams& e : entries) {
            if (e.order == -1)
                continue;
            // The caption needs the bare power, so it is made before 40 is added. The offset keeps
            // tags apart from the digits and from 20: power -12 becomes 28, power 3 becomes 43.
            e.caption = PLCore::OrbSubMultiplyUnitByFactor(e.tag) + unit;
            e.tag += 40;
            e.enabled = true;
        }
    } else {
        entries[0] = {true, unit, 40, 0};
    }

    // Empty entries count as 3 and sink behind orders 0 to 2. The first entry goes to
    // KeyUnit0Button, the lowest of the three keys, and the others stack upwards.
    std::stable_sort(entries.begin(), entries.end(), [](const SButtonParams& a, const SButtonParams& b) {
        const int oa = a.order == -1 ? 3 : a.order;
        const int ob = b.order == -1 ? 3 : b.order;
        return oa < ob;
    });
    for (int i = 0; i < 3; ++i) {
        auto* button = BasePanel->findChild<QToolButton*>(
            QStringLiteral("KeyUnit%1Button").arg(i), Qt::FindDirectChildrenOnly);
        const SButtonParams& e = entries[static_cast<std::size_t>(i)];
        button->setEnabled(e.enabled);
        button->setText(Q(e.caption));
        SetTag(button, e.tag);
        if (i == 0 && acceptOnly)
            SetPixelFont(button, 19);
        else
            FitCaption(button, 13);
    }
}

void TKeyForm::LayOutPanel()
{
    // The panel and the keypad fit the children shown, with the margin of the keys.
    int bottom = 0;
    // Tests isHidden and not isVisible, because the layout also runs before the keypad is shown,
    // when no child is visible yet. QRect::bottom is the last row inside the rectangle, hence the
    // + 1.
    for (QWidget* w : BasePanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            bottom = std::max(bottom, w->geometry().bottom() + 1);
    BasePanel->resize(kPanelWidth, bottom + kMargin);
    resize(kPanelWidth, BasePanel->height());
}

// Loads the keypad from the edit: unit keys, then either the value list or the step group, then
// the sign key. The list and the group share the same place on the panel, so they are not shown
// together. A null edit leaves everything as it was.
void TKeyForm::AttachEdit(TOrbSpinEdit* edit)
{
    if (!edit)
        return;
    m_edit = edit;
    ArrangeUnitButtons();
    // The next digit key replaces the old number instead of adding to it.
    m_freshEntry = true;
    // Stays set until the end, since filling the controls below sends the same signals as a user's
    // action.
    m_updating = true;

    const std::vector<double>& list = edit->ValuesListEntries();
    ValueList->setVisible(!list.empty());
    if (!list.empty()) {
        ValueList->clear();
        const std::string unit = edit->GetUnits();
        const bool units = edit->GetEnableUnits() && !unit.empty();
        const double current = edit->GetValue();
        int selected = -1;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string line = units ? PLCore::CalcOptimalValueString(list[i], unit)
                                           : Platform::FloatToStr(list[i]);
            auto* item = new QListWidgetItem(Q(line), ValueList);
            item->setSizeHint(QSize(0, kItemHeight));
            // An exact comparison: a value that is not in the list leaves -1, meaning no current
            // row, and among duplicates the last one is chosen.
            if (list[i] == current)
                selected = static_cast<int>(i);
        }
        ValueList->setCurrentRow(selected);
        // At most seven rows are shown, 7 * 16 + 4 = 116 pixels high; a longer list scrolls.
        ValueList->resize(ValueList->width(),
                          std::min(static_cast<int>(list.size()), 7) * kItemHeight + 4);
    }

    const bool groupVisible = list.empty() && edit->GetAllowStepChange();
    StepGroupBox->setVisible(groupVisible);
    StepEdit1->setVisible(list.empty());
    const bool autoOffered = edit->GetAutoIncrementEnabled();
    if (groupVisible) {
        StepEdit1->SetEnableUnits(edit->GetEnableUnits());
        StepEdit1->SetUseFSM(edit->GetUseFixedSubMultiplier());
        StepEdit1->SetUnits(PLCore::TrimDecibels(edit->GetUnits()));
        StepEdit1->SetFSM(edit->GetFixedSubMultiplier());
        StepEdit1->SetPercent(edit->GetPercent());
        // A multiplicative step is shown as text such as "x2", the form ApplyStep reads back; a
        // plain step is set as a number.
        if (edit->GetPercent())
            StepEdit1->setText(QLatin1Char('x') + Q(Platform::FloatToStr(edit->GetIncrement())));
        else
            StepEdit1->SetValue(edit->GetIncrement());
        if (autoOffered) {
            CheckBoxAuto->show();
            CheckBoxAuto->setChecked(edit->GetAutoIncrement());
            CheckBoxAuto->setToolTip(Q(edit->GetAutoIncrementHint()));
            // The group ends 5 pixels below its last control: with the check box at 40 and 17
            // high, that makes 62.
            StepGroupBox->resize(StepGroupBox->width(), CheckBoxAuto->geometry().bottom() + 1 + 5);
            StepEdit1->setEnabled(!edit->GetAutoIncrement());
        } else {
            StepGroupBox->resize(StepGroupBox->width(), StepEdit1->geometry().bottom() + 1 + 5);
            StepEdit1->setEnabled(true);
        }
        StepGroupBox->setTitle(Tr("Величина шага:"));
    }
    if (StepEdit1->isHidden() || !autoOffered)
        CheckBoxAuto->hide();

    // StepEditClick may have turned this key into the "x" toggle for an earlier edit, so caption,
    // hint and tag are all put back.
    KeyPlusButton->setText(QString::fromUtf8("±"));
    KeyPlusButton->setToolTip(QString());
    SetTag(KeyPlusButton, 11);
    // A sign is of use only if the range goes below zero; equal limits also leave the key enabled,
    // whatever their sign.
    KeyPlusButton->setEnabled(edit->GetMinValue() == edit->GetMaxValue() || edit->GetMinValue() < 0);

    LayOutPanel();
    m_stepMode = false;
    m_updating = false;
}

void TKeyForm::DetachEdit(TOrbSpinEdit* edit)
{
    // An edit that is no longer the attached one must not close the keypad another edit is using.
    if (!edit || m_edit != edit)
        return;
    m_edit = nullptr;
    Deactivated();
}

// ---------------------------------------------------------------- showing and closing

void TKeyForm::FormShow()
{
    if (!m_edit)
        return;
    // Puts the keypad below the edit with their right edges in line. A 100 pixel wide edit puts
    // the 130 pixel wide keypad 30 pixels to the left of the edit's own left edge.
    QPoint at = m_edit->mapToGlobal(QPoint(m_edit->width() - width(), m_edit->height()));
    const QScreen* screen = m_edit->screen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    // With a 108 pixel keypad at 1000 and a 22 pixel edit, the top moves to 870 and the bottom to
    // 978, exactly the top of the edit.
    if (screen && desktop.y() + desktop.height() < at.y() + height())
        at.ry() -= height() + m_edit->height();   // above the edit near the bottom
    // Moves right by one width only if the left screen edge cuts through the keypad: -30 becomes
    // 100. Positions further left can belong to another screen and stay as they are.
    if (at.x() < 0 && -at.x() < width())
        at.rx() += width();
    move(at);
    resize(kPanelWidth, BasePanel->height());
}

void TKeyForm::FormActivate()
{
    if (ValueList->isHidden()) {
        // No control is active: the keys go to the keypad's own handler.
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        setFocus(Qt::PopupFocusReason);
    } else {
        ValueList->setFocus(Qt::PopupFocusReason);
    }
}

void TKeyForm::showEvent(QShowEvent* event)
{
    // Placed anew on each showing, since the edit may have moved or changed. The focus is set
    // last, after the base handler.
    FormShow();
    QWidget::showEvent(event);
    FormActivate();
}

void TKeyForm::hideEvent(QHideEvent* event)
{
    // A popup can also be closed by Qt, as on a click outside it, without passing through
    // Deactivated, so step mode has to end here too.
    m_stepMode = false;
    QWidget::hideEvent(event);
}

void TKeyForm::Deactivated()
{
    m_stepMode = false;
    hide();
}

// Returns true when the key is used up. Enter applies the step and closes; Escape and Tab close
// without applying it.
bool TKeyForm::FormKeyDown(int key)
{
    Busy busy(*this);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    bool consumed = false;
    // An exception from a handler is dropped here, so it does not travel into the event dispatch
    // of Qt and Enter still closes the keypad.
    try {
        if (enter) {
            ApplyStep();
        } else if (key == Qt::Key_X && m_stepMode) {
            ButtonClick(KeyPlusButton);   // the "x" toggle; the letter is not typed as well
            consumed = true;
        }
    } catch (...) {
    }
    if (enter || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        hide();
        return true;
    }
    return consumed;
}

bool TKeyForm::event(QEvent* event)
{
    // Before the focus chain sees Tab: the keypad's own keys come first.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool TKeyForm::eventFilter(QObject* watched, QEvent* event)
{
    // True stops the key before the child sees it; other keys go on to the child, so typing in the
    // step edit and moving through the list still work.
    if (event->type() == QEvent::KeyPress)
        return FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- handlers

void TKeyForm::ButtonClick(QAbstractButton* sender)
{
    Busy busy(*this);
    const int tag = Tag(sender);
    // Keys go to the step edit only while it is visible, focused and in step mode, otherwise to
    // the attached edit. The QPointer turns null if a callback destroys the target.
    QPointer<TOrbSpinEdit> target =
        StepEdit1->isVisible() && StepEdit1->hasFocus() && m_stepMode ? StepEdit1 : m_edit;
    if (!target) {
        m_freshEntry = false;
        return;
    }
    const QString text = target->text();
    const int caret = target->hasSelectedText() ? target->selectionStart() : target->cursorPosition();
    const int selection = target->hasSelectedText() ? static_cast<int>(target->selectedText().size()) : 0;
    // Splits the text into number and unit. DigitCount counts in a std::string while the text is
    // indexed as a QString, so the count is capped by the text's length.
    const int count = std::min(PLCore::DigitCount(text.toStdString()), static_cast<int>(text.size()));
    QString tail = text.mid(count).trimmed();
    if (m_stepMode)
        tail = Q(PLCore::TrimDecibels(tail.toStdString()));
    // The unit was trimmed, so exactly one blank separates it from the number, however the text
    // was spaced before.
    tail.prepend(QLatin1Char(' '));
    QString number = m_freshEntry ? QString() : text.left(count);

    auto write = [&target](const QString& newText, int newCaret) {
        target->setText(newText);
        target->setCursorPosition(std::clamp(newCaret, 0, static_cast<int>(newText.size())));
    };

    if (tag >= 0 && tag <= 9) {
        // Replaces the selection or inserts at the caret: "125" with the "2" selected and key 7
        // gives "1" + "7" + "5", and the caret moves to 2. A caret standing in the unit adds the
        // digit to the end of the number.
        write(number.left(caret) + QString::number(tag) + number.mid(caret + selection) + tail,
              caret + 1);
    } else if (tag == 11) {
        // On a fresh entry the old number is dropped and the text begins with the minus alone.
        // Otherwise the sign is toggled, and the caret shifts by one to stay at the same
        // character.
        QString changed = m_freshEntry ? tail : text;
        if (!changed.startsWith(QLatin1Char('-')))
            write(QLatin1Char('-') + changed, caret + 1);
        else
            write(changed.mid(1), caret - 1);
    } else if (tag == 12) {
        // Accepts one mark per text and puts it at the end of the number, wherever the caret is.
        // The comma does not depend on the number format, because accepting replaces either mark
        // by the current separator.
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(',')))
            write(number + QLatin1Char(',') + tail, caret + 1);
    } else if (tag == 13) {
        if (selection > 0) {
            number.remove(caret, selection);
            write(number + tail, caret);
        } else {
            // Removes the character before the caret: "125" with the caret at 2 becomes "15" with
            // the caret at 1. At 0 nothing is removed, and write raises the -1 to 0.
            QString changed = number + tail;
            if (caret > 0 && caret <= changed.size())
                changed.remove(caret - 1, 1);
            write(changed, caret - 1);
        }
    } else if (tag == 14) {
        if (m_stepMode) {
            if (text.startsWith(QLatin1Char('x')))
                target->setText(text.mid(1));
            else
                target->setText(QLatin1Char('x') + text);
            // The toggle takes effect at once: "2" becomes "x2" or the reverse, and ApplyStep
            // passes the new kind of step to the attached edit.
            ApplyStep();
        }
    } else if (tag >= 20) {
        // A leading "x" would keep the digits from being read as a number.
        if (m_stepMode && text.startsWith(QLatin1Char('x')))
            target->setText(text.mid(1));
        target->SelectDigits();
        QString digits = target->selectedText().trimmed();
        if (!digits.isEmpty()) {
            const QString separator = Q(Platform::CurrentNumberFormat().decimalSeparator);
            digits.replace(QLatin1Char('.'), separator);
            digits.replace(QLatin1Char(','), separator);
            double value = 0;
            if (!Platform::TextToFloat(digits.toStdString(), value)) {
                Platform::MessageRequest box;
                box.caption = QCoreApplication::applicationName().toStdString();
                box.text = "'" + digits.toStdString() + "' is not a valid floating point value";
                box.icon = Platform::MsgIcon::Error;
                Platform::Dialogs::showMessageAsync(box);
            } else {
                // Turns the key's tag back into a power: tag 43 gives 3, so an entry of 2.5 is
                // multiplied by GetIncrementMult(3). Both 20 and 40 mean power 0.
                const int power = tag == 20 ? 0 : tag - 40;
                target->SetValue(value * TOrbSpinEdit::GetIncrementMult(power));
                target->InternalOnValidateEdit(target);
                // The validation just called may have destroyed the edit, so the pointer is tested
                // again.
                if (target)
                    target->InternalOnKeyFormValidate(target, power);
            }
        }
    }
    m_freshEntry = false;
}

// Passes the step edit's content to the attached edit, then returns the focus to that edit even if
// nothing changed. The text decides the kind of step: "x2" multiplies, a plain number adds.
void TKeyForm::ApplyStep()
{
    // The step is read only while the step group shows it: a hidden step edit still holds
    // the step of an earlier edit.
    if (!m_edit || StepGroupBox->isHidden())
        return;
    Busy busy(*this);
    const QString s = StepEdit1->text();
    const bool multiplicative = s.startsWith(QLatin1Char('x'));
    double number = 0;
    if (multiplicative) {
        QString rest = s.mid(1);
        // Cuts off a unit after the number, so "x2 Hz" leaves "2".
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            rest.truncate(blank);
        number = ParseNumber(rest);
    } else if (!s.isEmpty()) {
        number = StepEdit1->GetValue();
    }
    QPointer<TOrbSpinEdit> edit = m_edit;
    // Writes only on a change, and the same number with a new kind counts as one: "2" to "x2" is
    // passed on. An empty text leaves 0, which is refused like NaN.
    if ((number != edit->GetIncrement() || multiplicative != edit->GetPercent()) && number != 0 &&
        !std::isnan(number)) {
        edit->SetPercent(multiplicative);
        edit->SetIncrement(number);
        // The setters and the first callback can destroy the edit, so it is tested before each use
        // from here on.
        if (edit && edit->OnSetIncrement)
            edit->OnSetIncrement(edit);
        if (edit && edit->OnSetPercent)
            edit->OnSetPercent(edit);
    }
    if (edit)
        edit->SetFocus();
}

void TKeyForm::StepEditClick()
{
    // From here ButtonClick may write into the step edit. The sign key becomes the "x" toggle and
    // is enabled even where the range of the attached edit had disabled it; AttachEdit restores
    // it.
    m_stepMode = true;
    KeyPlusButton->setEnabled(true);
    KeyPlusButton->setText(QStringLiteral("x"));
    KeyPlusButton->setToolTip(Tr("Задание мультипликативного шага"));
    SetTag(KeyPlusButton, 14);
}

void TKeyForm::ValueListSelect()
{
    if (!m_edit || !ValueList->currentItem())
        return;
    Busy busy(*this);
    QPointer<TOrbSpinEdit> edit = m_edit;
    // Read as the edit reads its text: unit and fixed sub-multiplier only while units show.
    const bool units = edit->GetEnableUnits();
    const int power =
        units && edit->GetUseFixedSubMultiplier() ? edit->GetFixedSubMultiplier() : 0;
    // The value is read from the row's text and not from the list of the edit, so it has the
    // precision the user saw.
    const double value = PLCore::StringToValue(ValueList->currentItem()->text().toStdString(),
                                               units ? edit->GetUnits() : std::string(), power);
    edit->SetValue(value);
    edit->InternalOnValidateEdit(ValueList);
    // The validation above may have destroyed the edit.
    if (edit)
        edit->SetFocus();
}

void TKeyForm::CheckBoxAutoClick()
{
    // Ignores the change AttachEdit makes while loading, which would otherwise be reported to the
    // edit as a user's choice.
    if (m_updating || !m_edit)
        return;
    Busy busy(*this);
    const bool on = CheckBoxAuto->isChecked();
    m_edit->SetAutoIncrement(on);
    // The step is typed by hand only while the automatic step is off, the same rule AttachEdit
    // applies on loading.
    StepEdit1->setEnabled(!on);
    if (m_edit->OnSetAutoIncrement)
        m_edit->OnSetAutoIncrement(m_edit);
}

} // namespace OrbComp
