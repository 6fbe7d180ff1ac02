/*
 * Builds a settings page for the time-domain filters of the selected traces and moves values both
 * ways between its controls and those filters. Update reads the filters into the controls,
 * blanking what the traces do not share and disabling what does not apply. A user's edit goes
 * through OnRangeChange, OnStateChanged or OnValidate, which raise change flags and, except for
 * OnRangeChange, call SetOnChange. Apply then writes just the flagged settings to each filter,
 * clears the flags and calls Update. Two members keep these paths apart: m_updating silences the
 * handlers while controls are being filled, and m_applying stops Update while filters are being
 * written. The mode controls start as a hidden child of the page frame and move to a floating
 * window when it is first opened.
 */
#include "SheetTimeDomain.h"

#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanComponents/OrbButtons.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/Dialogs.h"
#include "Platform/TrIn.h"

namespace SheetTimeDomain {

using DiagramKit::CFltTimeDomain;
using OrbComp::TOrbSpinEdit;
namespace WW = PLCore::WeightWindow;

namespace {

// Stands for "no single value": an empty edit, or a setting on which the selected traces differ.
// Since NaN never compares equal, it has to be tested with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;
static constexpr auto& QTr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;

// Returns the pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = Named(new QLabel(text, parent), name);
    // The size must follow the text before anything is placed by it: the window list takes its
    // left edge from the width of LWindow.
    label->adjustSize();
    label->move(left, top);
    return label;
}

// A spin edit of the page: 12 digits at a precision of 12, values rounded to 1e-12.
TOrbSpinEdit* Spin(QWidget* parent, const char* name, const char* hint, int left, int top,
                   int width)
{
    auto* edit = Named(new TOrbSpinEdit(parent), name);
    edit->setToolTip(QTr(hint));
    edit->SetPrecision(12);
    edit->SetDigits(12);
    edit->SetAccuracy(-12);
    edit->setGeometry(left, top, width, edit->sizeHint().height());
    return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* box = Named(new QCheckBox(QTr(caption), parent), name);
    box->adjustSize();
    box->move(left, top);
    return box;
}

// The value an edit shows; NaN for an empty edit. A text that reads as no number counts as 0
// in the edit that raised the change.
double RangeValue(TOrbSpinEdit* edit, QObject* sender)
{
    const double value = edit->GetValue();
    // The exception covers the sender alone. If MSEMin raised the change and its text gives NaN,
    // it counts as 0, while the same text in MSEMax stays NaN and blanks the centre and width.
    if (std::isnan(value) && edit == sender && !edit->text().trimmed().isEmpty())
        return 0.0;
    return value;
}

// The range rounding: to 1e-3 m in distance, to 1e-12 s in time.
double Round(double value, int power)
{
    // The power is a decimal exponent: with -3 a value of 1.23456 becomes 1.235, and -12 keeps
    // whole picoseconds.
    return PLCore::round_to(value, power, PLCore::drmNearest);
}

// A range value differs from the kept one: the kept one becomes NaN. NaN on either side
// changes nothing.
void KeepCommon(double& kept, double value)
{
    // Once NaN, the kept value stays NaN, so starts of 1, 2 and 1 end as NaN although the last
    // equals the first. The comparison is exact, with no tolerance.
    if (!std::isnan(kept) && !std::isnan(value) && kept != value)
        kept = kNaN;
}

} // namespace

// ---------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
{
    // Items are laid out from the top at a fixed step of 20, so two items sit at 18 and 38. The
    // group does not size itself; its owner must give it enough height.
    int top = 18;
    for (const QString& text : items) {
        auto* item = new QRadioButton(text, this);
        item->setObjectName(QString("%1Item%2").arg(objectName()).arg(m_items.size()));
        item->adjustSize();
        item->move(8, top);
        top += 20;
        // The clicked signal comes from the user and not from setChecked, so SetItemIndex does not
        // call OnClick. OnClick is tested at the time of the click and may therefore be assigned
        // after construction.
        QObject::connect(item, &QRadioButton::clicked, this, [this] {
            if (OnClick)
                OnClick(this);
        });
        m_items.push_back(item);
    }
}

// Gives -1 when no item is ticked, as after SetItemIndex(-1).
int TRadioGroup::ItemIndex() const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // Exclusivity would keep one item ticked; -1 clears them all.
        m_items[i]->setAutoExclusive(false);
        // An index outside the list matches no item and clears them all, just as -1 does.
        m_items[i]->setChecked(static_cast<int>(i) == index);
        m_items[i]->setAutoExclusive(true);
    }
}

QRadioButton* TRadioGroup::Item(int index) const
{
    // An index outside the list gives null, so callers have to check the result.
    return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[index] : nullptr;
}

// ---------------------------------------------------------------- TTimeDomainFrame

TTimeDomainFrame::TTimeDomainFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("TTimeDomainFrame");
    setMinimumSize(230, 146);
    CBState = Check(this, "CBState", "Включена", 6, 5);
    // The button's down state stands for the mode window being open: OnShowExtraForm shows or
    // hides the window by it, and Update and OnCloseExtraForm release it when the window goes
    // away.
    SBExtra = Named(new OrbComp::TOrbSpeedButton(this), "SBExtra");
    SBExtra->setText(QTr("&Режим..."));
    SBExtra->setToolTip(QTr("Настройка режима преобразования"));
    SBExtra->SetGroupIndex(1);
    SBExtra->SetAllowAllUp(true);
    SBExtra->setGeometry(148, 2, 78, 22);

    LStart = Label(this, "LStart", QTr("Старт:"), 6, 27);
    LStop = Label(this, "LStop", QTr("Стоп:"), 122, 27);
    MSEMin = Spin(this, "MSEMin", "Нижняя граница временной области", 6, 41, 102);
    // The separator: a division sign in the ordinary font.
    LSep = Label(this, "LSep", QString(QChar(0x00F7)), 111, 44);
    MSEMax = Spin(this, "MSEMax", "Верхняя граница временной области", 122, 41, 104);
    LCnt = Label(this, "LCnt", QTr("Центр:"), 6, 65);
    LBand = Label(this, "LBand", QTr("Полоса:"), 122, 65);
    MSECnt = Spin(this, "MSECnt", "Центр диапазона временной области", 6, 79, 102);
    MSEBand = Spin(this, "MSEBand", "Ширина временной области", 122, 79, 104);
    // Holds until SetLabelsStimulusType runs, which gives all four range edits limits that depend
    // on the unit.
    MSEBand->SetMaxValue(1000000000);
    for (TOrbSpinEdit* edit : {MSEMin, MSEMax, MSECnt, MSEBand}) {
        // Values are in seconds here, so one step is a nanosecond. SetLabelsStimulusType changes
        // the step when the unit changes.
        edit->SetIncrement(1e-9);
        edit->SetUseFSM(true);
    }

    CBDist = Check(this, "CBDist", "Расстояние", 6, 104);
    CBDist->setToolTip(QTr("Отображать диапазон в метрах") + "\r\n" +
                       QTr("(рассчитывается с учетом диэлектрической проницаемости линии)"));
    // The Greek epsilon in the ordinary font.
    LEpsilon = Label(this, "LEpsilon", QString(QChar(0x03B5)) + ":", 122, 106);
    MSEEpsilon = Spin(this, "MSEEpsilon", "Диэлектрическая проницаемость линии", 140, 102, 86);
    MSEEpsilon->SetIncrement(0.1);
    MSEEpsilon->SetMinValue(1);
    MSEEpsilon->SetMaxValue(100);
    MSEEpsilon->SetAllowStepChange(false);

    LWindow = Label(this, "LWindow", QTr("Взвешивание окном:"), 6, 127);
    ComboWindow = Named(new QComboBox(this), "ComboWindow");
    ComboWindow->setToolTip(QTr("Тип применяемого окна взвешивания"));
    ComboWindow->addItems({QTr("Нет"), QTr("Хэмминг"), QTr("Наттолл")});
    ComboWindow->setCurrentIndex(0);
    // The list follows its label to the frame's right edge.
    const int comboLeft = std::max(122, LWindow->x() + LWindow->width() + 4);
    // With a label 126 wide, the list starts at 6 + 126 + 4 = 136 and is 90 wide, ending at 226. A
    // label 160 wide would leave just 56, so the minimum of 80 applies and the list passes the
    // edge; the resize below then widens the frame.
    ComboWindow->setGeometry(comboLeft, 124, std::max(80, 226 - comboLeft), 20);
    // Has to come after all controls are placed, since it measures them. The page later takes this
    // size as the minimum of its tool window, so longer translations widen the page instead of
    // being cut off.
    resize(std::max(230, childrenRect().right() + 4), std::max(146, childrenRect().bottom() + 2));
}

// ---------------------------------------------------------------- TExFrame

TExFrame::TExFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("TExFrame");
    RGType = new TRadioGroup(QTr("Режим сигнала"), {QTr("Видеосигнал"), QTr("Радиосигнал")},
                             this);
    RGType->setObjectName("RGType");
    RGType->setToolTip(QTr("Тип преобразования частотного спектра (режим \"видеосигнал\" - "
                           "только для гармонического ряда частот)"));
    RGType->SetItemIndex(0);
    RGType->setGeometry(4, 2, 124, 60);
    ButLowPass = Named(new QPushButton(QTr("Установить"), this), "ButLowPass");
    ButLowPass->setToolTip(
        QTr("Установить гармонический ряд частот для режима \"Видеосигнал\""));
    ButLowPass->setGeometry(132, 24, std::max(76, ButLowPass->sizeHint().width()), 22);

    GBZero = Named(new QGroupBox(QTr("ЧХ [0 Гц]"), this), "GBZero");
    CBAutoZero = Check(GBZero, "CBAutoZero", "Авто", 8, 18);
    CBAutoZero->setToolTip(QTr("Автоматическое определение постоянной составляющей ЧХ"));
    CBAutoZero->setChecked(true);
    MSEZero = Spin(GBZero, "MSEZero", "Произвольное значение постоянной составляющей ЧХ", 8, 40,
                   70);
    MSEZero->SetIncrement(1);
    GBZero->setGeometry(4, 64, 86, 84);

    GBRespType = Named(new QGroupBox(QTr("Тип характеристики"), this), "GBRespType");
    GBRespType->setToolTip(
        QTr("Выбор типа временной характеристики (только для режима видеосигнал)"));
    // Both radio buttons have GBRespType as parent, which makes them exclusive with each other and
    // independent of the buttons in RGType.
    RBPulse = Named(new QRadioButton(QTr("Импульсная"), GBRespType), "RBPulse");
    RBPulse->adjustSize();
    RBPulse->move(8, 18);
    RBPulse->setChecked(true);
    RBStep = Named(new QRadioButton(QTr("Переходная"), GBRespType), "RBStep");
    RBStep->adjustSize();
    RBStep->move(8, 38);
    CBOhms = Check(GBRespType, "CBOhms", "Отображать сопротивление", 8, 58);
    CBOhms->setToolTip(QTr("Отображать амплитуду переходной характеристики в единицах "
                           "сопротивления [Ом]"));
    // The ohms box has the longest reach in this group, so its translated width decides the
    // group's width, and through the resize below that of the mode window.
    GBRespType->setGeometry(94, 64, std::max(113, CBOhms->width() + 14), 84);
    resize(std::max(211, childrenRect().right() + 4), std::max(152, childrenRect().bottom() + 4));
}

// ---------------------------------------------------------------- CPropPageFltTimeDomain

CPropPageFltTimeDomain::CPropPageFltTimeDomain()
    : m_start(kNaN), m_stop(kNaN),
      m_lookup("TIME_DOMAIN", "SheetTimeDomain.cpp", "CPropPageFltTimeDomain::FindFilter")
{
    ResetParamsFlags();
    m_PageHeight = 150;
    CreateFrame();
    m_frame = new TTimeDomainFrame(ToolWindow());
    ToolWindow()->setMinimumSize(m_frame->size());
    ToolWindow()->resize(m_frame->size());
    // The mode controls exist from the start, hidden inside the page frame, so Update and Apply
    // can use them even if the mode window is never opened.
    m_modeFrame = new TExFrame(m_frame);
    m_modeFrame->hide();

    TTimeDomainFrame& f = *m_frame;
    TExFrame& x = *m_modeFrame;
    // The clicked signal is not sent by setChecked, so filling the boxes in Update does not come
    // back as a user's change.
    QObject::connect(f.CBState, &QCheckBox::clicked, f.CBState,
                     [this] { OnStateChanged(m_frame->CBState); });
    // The range edits report twice: OnChange recalculates the other pair while the user edits, and
    // OnValidate takes the result over for Apply.
    for (TOrbSpinEdit* edit : {f.MSEMin, f.MSEMax, f.MSECnt, f.MSEBand})
        edit->OnChange = [this](QObject* sender) { OnRangeChange(sender); };
    for (TOrbSpinEdit* edit : {f.MSEMin, f.MSEMax, f.MSECnt, f.MSEBand, f.MSEEpsilon, x.MSEZero})
        edit->OnValidate = [this](QObject* sender) { OnValidate(sender); };
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             f.CBDist, x.RBPulse, x.RBStep, x.CBAutoZero, x.CBOhms})
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, button] { OnValidate(button); });
    x.RGType->OnClick = [this](QObject* sender) { OnValidate(sender); };
    // The activated signal is sent for a user's choice and not for setCurrentIndex, so Update can
    // set the list without marking the window type as changed.
    QObject::connect(f.ComboWindow, QOverload<int>::of(&QComboBox::activated), f.ComboWindow,
                     [this] { OnValidate(m_frame->ComboWindow); });
    QObject::connect(x.ButLowPass, &QPushButton::clicked, x.ButLowPass,
                     [this] { OnSetLowPass(m_modeFrame->ButLowPass); });
    QObject::connect(f.SBExtra, &QToolButton::clicked, f.SBExtra,
                     [this] { OnShowExtraForm(m_frame->SBExtra); });
    // Nothing can be operated until Update has found a selection whose filters can be read.
    SetActive(false, acAll);
}

CPropPageFltTimeDomain::~CPropPageFltTimeDomain()
{
    // Both members are QPointers, so one that Qt has already destroyed reads as null and the
    // delete does nothing. Deleting the mode frame first takes it out of the window's children
    // before the window goes.
    delete m_modeFrame.data();
    delete m_modeWindow.data();
}

std::string CPropPageFltTimeDomain::GetHint()
{
    return Tr("Отображение сигнала во временной области (ВО)");
}

std::string CPropPageFltTimeDomain::GetName()
{
    return "Time domain";
}

std::string CPropPageFltTimeDomain::FilterAttached()
{
    return "TIME_DOMAIN";
}

void* CPropPageFltTimeDomain::ToolBar(void*, void*)
{
    return nullptr;
}

CFltTimeDomain* CPropPageFltTimeDomain::FindFilter(DiagramKit::TraceInterface* trace)
{
    return m_lookup.Find(trace);
}

void CPropPageFltTimeDomain::DiagramUpdate()
{
    // Set before the base class runs, so a lookup made during its update already works on the new
    // diagram.
    m_lookup.SetDiagram(m_Diagram);
    CPropPageTrace::DiagramUpdate();
}

// Each flag marks a setting the user has touched since the last Apply. Writing just the flagged
// ones lets several traces keep their differing values for everything else.
void CPropPageFltTimeDomain::ResetParamsFlags()
{
    m_stateChanged = m_rangeChanged = m_stimulusTypeChanged = m_permittivityChanged = false;
    m_conversionTypeChanged = m_windowChanged = m_responseChanged = false;
    m_autoZeroChanged = m_zeroValueChanged = false;
}

// Groups contain one another: acAll falls through to acParameters, which calls acRange and acMode,
// and acMode falls through to acZero. A call overwrites the state of every control in its group,
// so exceptions for single controls must be made after it, as Update does.
void CPropPageFltTimeDomain::SetActive(bool enable, int group)
{
    TTimeDomainFrame& f = *m_frame;
    TExFrame& x = *m_modeFrame;
    auto set = [enable](std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets)
            w->setEnabled(enable);
    };
    switch (group) {
    case acAll:
        set({f.CBState});
        [[fallthrough]];
    case acParameters:
        set({f.CBDist, f.LWindow, f.ComboWindow, f.SBExtra});
        SetActive(enable, acRange);
        SetActive(enable, acMode);
        break;
    case acRange:
        set({f.LStart, f.MSEMin, f.LSep, f.LStop, f.MSEMax, f.LCnt, f.MSECnt, f.LBand,
             f.MSEBand, f.LEpsilon, f.MSEEpsilon});
        break;
    case acState:
        set({f.CBState});
        break;
    case acMode:
        set({x.RGType, x.ButLowPass, x.CBOhms, x.RBPulse, x.RBStep});
        [[fallthrough]];
    case acZero:
        set({x.GBZero, x.CBAutoZero, x.MSEZero});
        break;
    default:
        break;
    }
}

void CPropPageFltTimeDomain::SetLabelsStimulusType(int type)
{
    // Any other type leaves the units, limits and steps as they are.
    if (type != DiagramKit::stTime && type != DiagramKit::stDistance)
        return;
    const bool distance = type == DiagramKit::stDistance;
    const std::string unit = Tr(distance ? "м" : "с");
    // A step the user set survives updates that keep the unit.
    const bool newUnit = m_frame->MSEMin->GetUnits() != unit;
    for (TOrbSpinEdit* edit :
         {m_frame->MSEMin, m_frame->MSEMax, m_frame->MSECnt, m_frame->MSEBand}) {
        // The limits are in the base unit: 100000 m or 1 s either way. The FSM value below differs
        // by unit, but the values exchanged with the edits stay in metres or seconds.
        edit->SetMinValue(distance ? -100000.0 : -1.0);
        edit->SetMaxValue(distance ? 100000.0 : 1.0);
        edit->SetFSM(distance ? 0 : -9);
        edit->SetUseFSM(true);
        edit->SetUnits(unit);
        edit->SetEnableUnits(true);
        if (newUnit)
            edit->SetIncrement(distance ? 0.01 : 1e-9);
    }
}

void CPropPageFltTimeDomain::Update()
{
    // A refresh in the middle of Apply would overwrite controls that it still reads for the
    // remaining traces. Apply calls Update itself once it has finished.
    if (m_applying)
        return;
    // Keeps the handlers from taking the values set below for a user's edits. Each way out must
    // clear it again, or the page would stop reacting; disableAll does so for the early returns.
    m_updating = true;
    CPropPageTrace::Update();
    TTimeDomainFrame& f = *m_frame;
    TExFrame& x = *m_modeFrame;
    const unsigned count = GetSelTracesCount();
    auto disableAll = [&] {
        SetActive(false, acAll);
        // A mode window of nothing but disabled controls is closed.
        if (m_modeWindow && m_modeWindow->isVisible()) {
            m_modeWindow->hide();
            f.SBExtra->SetDown(false);
        }
        // No value is shown.
        for (TOrbSpinEdit* edit : {f.MSEMin, f.MSEMax, f.MSECnt, f.MSEBand, f.MSEEpsilon})
            edit->BlockedSetValue(kNaN, true);
        FilterPage::ShowState(f.CBState, FilterPage::fsOff);
        f.CBDist->setChecked(false);
        f.ComboWindow->setCurrentIndex(-1);
        m_updating = false;
    };
    if (count == 0 || SinglePointSelected() || SmithCoorSystem()) {
        disableAll();
        return;
    }
    // The on/off box stays usable even when the filters are off and the parameters are disabled,
    // since it is the way to switch them on.
    SetActive(true, acState);
    bool typesEqual = true;
    bool lowPassBlocked = false;
    m_filterBlocked = false;
    FilterPage::CSelectionState states;
    double permittivity = kNaN;
    int type = 0, window = 0, conversion = 0;
    bool complexMode = false, complexChannel = false, step = false, complexResponse = false;
    bool ohms = false, autoZero = false;
    double zero = kNaN;
    for (unsigned i = 0; i < count; ++i) {
        DiagramKit::TraceInterface* trace = GetSelTrace(i);
        // One trace without a "Cmplx" source quantity is enough to rule out low pass for the
        // selection. This is a substring test, unlike the exact comparison for complexResponse
        // below.
        if (trace->GetSrcQuantity(DiagramKit::dvtResponse).find("Cmplx") == std::string::npos)
            lowPassBlocked = true;
        CFltTimeDomain* filter = FindFilter(trace);
        // A trace without the filter shows the page as a blocked filter does.
        if (!filter || FilterPage::IsBlocked(filter)) {
            m_filterBlocked = true;
            disableAll();
            return;
        }
        // The first trace supplies the starting values and the later ones can only turn them into
        // "no common value". The mode settings are read from the first trace alone, because their
        // values are shown just for a single selected trace.
        if (i == 0) {
            m_start = filter->GetStart();
            m_stop = filter->GetStop();
            permittivity = filter->GetPermittivity();
            type = filter->GetStimulusType();
            complexMode = filter->IsInComplexMode();
            complexChannel = filter->IsComplexChannel();
            window = filter->GetWindowType();
            // Outside complex mode the mode settings keep the defaults set above the loop.
            if (complexMode) {
                conversion = filter->GetConversionType();
                if (filter->IsBlockedLowPass())
                    lowPassBlocked = true;
                step = filter->IsStepResponse();
                DiagramKit::MeasurementInterface* m = trace->Measurement();
                complexResponse = m && m->GetResponseQuantity() == "Cmplx";
                ohms = filter->IsStepResponseInOhms();
                autoZero = filter->IsAutoZeroMode();
                zero = filter->GetResponseZeroValue();
            }
        } else {
            KeepCommon(m_start, filter->GetStart());
            KeepCommon(m_stop, filter->GetStop());
            KeepCommon(permittivity, filter->GetPermittivity());
            if (static_cast<int>(filter->GetStimulusType()) != type)
                typesEqual = false;
            // A differing window type gives -1, which the list shows as no choice: types 1 and 2
            // together leave it blank.
            if (static_cast<int>(filter->GetWindowType()) != window)
                window = -1;
        }
        states.Add(filter->GetEnabled());
    }
    m_state = states.State();
    // The parameters are enabled only if the filters of the whole selection are on; a mixed state
    // disables them too.
    SetActive(m_state == FilterPage::fsOn, acParameters);
    if (typesEqual) {
        SetLabelsStimulusType(type);
        // The codes are 0 for time, 1 for distance and 2 for a mixed selection. They also serve as
        // the state that ShowState gives the distance box.
        m_stimulusType = type == DiagramKit::stDistance ? 1 : 0;
        const int power = m_stimulusType == 1 ? -3 : -12;
        m_start = Round(m_start, power);
        m_stop = Round(m_stop, power);
    } else {
        m_stimulusType = 2;
        // Seconds and metres have no common range, so the range and permittivity are blanked, and
        // acRange is disabled as well.
        m_start = m_stop = permittivity = kNaN;
        SetActive(false, acRange);
    }
    FilterPage::ShowState(f.CBState, m_state);
    FilterPage::ShowState(f.CBDist, m_stimulusType);
    f.MSEMin->SetValue(m_start);
    f.MSEMax->SetValue(m_stop);
    // Centre and width follow from start and stop.
    m_updating = false;
    // OnRangeChange returns at once while m_updating is set, so the flag is lifted for this call
    // and set again after it, as the handler leaves it cleared. A start of -10 ns and a stop of 30
    // ns give a centre of 10 ns and a width of 40 ns.
    OnRangeChange(f.MSEMax);
    m_updating = true;
    // The call above marked the range as edited by the user. Left set, the next change of any
    // other control would make Apply write the range to every selected trace, or warn about an
    // invalid one where the traces differ.
    m_rangeChanged = false;
    f.MSEEpsilon->SetValue(permittivity);
    f.ComboWindow->setCurrentIndex(window);
    // The permittivity can be edited only while distance is shown; a mixed selection, with the box
    // partly ticked, disables it too.
    if (f.CBDist->checkState() != Qt::Checked) {
        f.LEpsilon->setEnabled(false);
        f.MSEEpsilon->setEnabled(false);
    }
    // The mode window needs a complex channel in complex mode. Otherwise it is closed and its
    // button disabled; without a complex channel the button is hidden altogether further down.
    if (!(complexMode && complexChannel)) {
        if (m_modeWindow && m_modeWindow->isVisible()) {
            m_modeWindow->hide();
            f.SBExtra->SetDown(false);
        }
        f.SBExtra->setEnabled(false);
    }
    if (complexChannel) {
        f.SBExtra->setVisible(true);
        if (complexMode) {
            // Band pass has no use for the 0 Hz value or the response type, so these are locked
            // after SetActive has enabled them.
            if (conversion == WW::ctBandPass) {
                SetActive(false, acZero);
                for (QWidget* w : {static_cast<QWidget*>(x.RBPulse),
                                   static_cast<QWidget*>(x.RBStep),
                                   static_cast<QWidget*>(x.CBOhms)})
                    w->setEnabled(false);
            }
            if (autoZero)
                x.MSEZero->setEnabled(false);
        }
    } else {
        f.SBExtra->setVisible(false);
    }
    if (count == 1) {
        // The conversion type is used directly as the item index, and Apply casts the index back,
        // so the order of the items must match EConversionType. With low pass ruled out, the
        // second item is shown whatever the filter holds.
        x.RGType->SetItemIndex(lowPassBlocked || !complexMode ? 1 : conversion);
        if (lowPassBlocked)
            x.RGType->setEnabled(false);
        if (complexMode) {
            x.RBPulse->setChecked(!step);
            x.RBStep->setChecked(step);
            x.MSEZero->SetValue(zero);
            x.CBAutoZero->setChecked(autoZero);
            x.CBOhms->setChecked(ohms);
        }
        // Impedance only for a step response of a measurement that is exactly "Cmplx".
        if (x.CBOhms->isEnabled() && (!step || !complexResponse))
            x.CBOhms->setEnabled(false);
        // A box that cannot be used is shown unticked. Apply reads it together with the response
        // type, so a tick left behind would be written to the filter.
        if (!x.CBOhms->isEnabled())
            x.CBOhms->setChecked(false);
    } else {
        // Mode settings can be edited for one trace at a time; with several, no conversion type is
        // ticked and the 0 Hz value is blank.
        SetActive(false, acMode);
        x.RGType->SetItemIndex(-1);
        x.MSEZero->SetValue(kNaN);
    }
    m_updating = false;
}

void CPropPageFltTimeDomain::OnRangeChange(QObject* sender)
{
    // Setting the other pair of edits can raise their own change events. The flag stops those from
    // recalculating the pair the user is typing in.
    if (m_updating || !sender)
        return;
    m_updating = true;
    TTimeDomainFrame& f = *m_frame;
    const int power = m_stimulusType == 1 ? -3 : -12;
    if (sender == f.MSEMin || sender == f.MSEMax) {
        const double a = RangeValue(f.MSEMin, sender);
        const double b = RangeValue(f.MSEMax, sender);
        // A missing end leaves nothing to calculate from, so the derived pair is blanked instead
        // of keeping values of an earlier range.
        if (std::isnan(a) || std::isnan(b)) {
            f.MSECnt->SetValue(kNaN);
            f.MSEBand->SetValue(kNaN);
        } else {
            // In metres, ends of 1 and 4 give a centre of 1 + 3 * 0.5 = 2.5 and a width of 3.
            f.MSECnt->SetValue(Round(a + (b - a) * 0.5, power));
            f.MSEBand->SetValue(Round(b - a, power));
        }
    } else if (sender == f.MSECnt || sender == f.MSEBand) {
        const double c = RangeValue(f.MSECnt, sender);
        const double w = RangeValue(f.MSEBand, sender);
        if (std::isnan(c) || std::isnan(w)) {
            f.MSEMin->SetValue(kNaN);
            f.MSEMax->SetValue(kNaN);
        } else {
            // The reverse: a centre of 10 and a width of 40 give -10 and 30. A zero or negative
            // width passes here and is refused in Apply, where start must be below stop.
            f.MSEMin->SetValue(Round(c - w * 0.5, power));
            f.MSEMax->SetValue(Round(c + w * 0.5, power));
        }
    }
    m_rangeChanged = true;
    m_updating = false;
}

void CPropPageFltTimeDomain::OnStateChanged(QObject* sender, bool menuTicked)
{
    if (m_updating)
        return;
    m_stateChanged = true;
    // For the menu, which passes no sender, menuTicked is taken as the state to set: true switches
    // the filters on.
    m_state = sender == m_frame->CBState ? FilterPage::StateOfBox(m_frame->CBState)
                                         : (menuTicked ? FilterPage::fsOn : FilterPage::fsOff);
    SetOnChange();
}

void CPropPageFltTimeDomain::OnValidate(QObject* sender)
{
    if (m_updating || !sender)
        return;
    TTimeDomainFrame& f = *m_frame;
    TExFrame& x = *m_modeFrame;
    if (sender == f.CBDist) {
        m_stimulusTypeChanged = true;
        m_stimulusType = f.CBDist->isChecked() ? 1 : 0;
    }
    // Runs for every sender, since an edit of the centre or width also moves both ends.
    // OnRangeChange has already brought MSEMin and MSEMax up to date, so reading these two is
    // enough.
    if (m_rangeChanged) {
        m_start = f.MSEMin->GetValue();
        m_stop = f.MSEMax->GetValue();
    }
    // The range edits have no branch here because OnRangeChange has already raised their flag.
    if (sender == f.MSEEpsilon)
        m_permittivityChanged = true;
    else if (sender == x.RGType)
        m_conversionTypeChanged = true;
    else if (sender == f.ComboWindow)
        m_windowChanged = true;
    else if (sender == x.RBPulse || sender == x.RBStep || sender == x.CBOhms)
        m_responseChanged = true;
    else if (sender == x.CBAutoZero)
        m_autoZeroChanged = true;
    else if (sender == x.MSEZero)
        m_zeroValueChanged = true;
    SetOnChange();
}

void CPropPageFltTimeDomain::OnSetLowPass(QObject*)
{
    // Acts on the filter straight away, without change flags or Apply, and only for a single
    // selected trace.
    if (GetSelTracesCount() != 1)
        return;
    if (CFltTimeDomain* filter = FindFilter(GetSelTrace(0)))
        filter->SetLowPass();
}

void CPropPageFltTimeDomain::Apply()
{
    if (m_updating)
        return;
    // Holds back Update while the filters change, so the controls and members read below stay the
    // same for each trace in the loop.
    m_applying = true;
    TTimeDomainFrame& f = *m_frame;
    TExFrame& x = *m_modeFrame;
    for (unsigned i = 0; i < GetSelTracesCount(); ++i) {
        CFltTimeDomain* filter = FindFilter(GetSelTrace(i));
        if (!filter)
            continue; // reported once; the other traces still take the change
        if (m_stateChanged)
            filter->Switch(m_state == FilterPage::fsOn);
        if (m_stimulusTypeChanged)
            filter->SetStimulusType(m_stimulusType == 1 ? DiagramKit::stDistance
                                                        : DiagramKit::stTime);
        if (m_rangeChanged) {
            // NaN needs its own tests because m_start >= m_stop is false when either is NaN. Equal
            // ends are refused too, so 5 to 5 gives the warning. The filter then keeps its old
            // range, other flagged changes still go in, and the final Update shows the old range
            // again.
            if (std::isnan(m_start) || std::isnan(m_stop) || m_start >= m_stop) {
                Platform::MessageRequest box;
                box.caption = Tr("Некорректный диапазон");
                box.text = Tr("Верхняя граница диапазона должна превышать нижнюю границу "
                              "диапазона");
                box.icon = Platform::MsgIcon::Warning;
                box.buttons = Platform::MsgButtons::Ok;
                box.owner = m_Frame ? m_Frame->window() : nullptr;
                Platform::Dialogs::showMessage(box);
            } else {
                filter->SetStart(m_start);
                filter->SetStop(m_stop);
            }
        }
        if (m_permittivityChanged) {
            const double permittivity = f.MSEEpsilon->GetValue();
            // An empty edit, as shown when the traces differ, leaves each filter's own
            // permittivity.
            if (!std::isnan(permittivity))
                filter->SetPermittivity(permittivity);
        }
        if (m_windowChanged)
            filter->SetWindowType(static_cast<WW::ETypeWindow>(f.ComboWindow->currentIndex()));
        if (m_conversionTypeChanged)
            filter->SetConversionType(static_cast<WW::EConversionType>(x.RGType->ItemIndex()));
        if (m_autoZeroChanged)
            filter->SetAutoZeroMode(x.CBAutoZero->isChecked());
        // One flag covers three controls, so the response type and the ohms setting are always
        // written as a pair.
        if (m_responseChanged) {
            filter->UseStepResponse(x.RBStep->isChecked());
            filter->ShowStepResponseInOhms(x.CBOhms->isChecked());
        }
        // A value for 0 Hz is written only in manual mode. The automatic mode is set earlier in
        // the loop, so the filter already has the matching mode when the value arrives.
        if (m_zeroValueChanged && !x.CBAutoZero->isChecked())
            filter->SetResponseZeroValue(x.MSEZero->GetValue());
        // Called once per filter, after all its setters.
        filter->UpdateFilter();
    }
    // Must be cleared before the call to Update, which would otherwise return at once and leave
    // the page showing unconfirmed input.
    m_applying = false;
    ResetParamsFlags();
    Update();
}

void CPropPageFltTimeDomain::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    const bool enabled = !MathSelected() && !SinglePointSelected();
    // The submenu is added even when it cannot be used, in which case it is disabled and stays
    // empty.
    DiagramKit::IMenuBuilder* sub = menu->AddSubmenuEx(GetTitle(false), false, enabled, nullptr);
    if (!enabled || !sub)
        return;
    DiagramKit::IMenuBuilder::SMenuItem item;
    item.caption = Tr("Включена");
    item.enabled = !SmithCoorSystem() && !m_filterBlocked;
    item.checked = FilterPage::MenuTicked(m_state);
    const bool ticked = item.checked;
    // The tick is captured when the menu is built and its opposite is passed on: an unticked item
    // passes true, which OnStateChanged turns into "on".
    item.handler = [this, ticked](int) { OnStateChanged(nullptr, !ticked); };
    sub->AddItemEx(item);
}

// ---------------------------------------------------------------- the mode window

void CPropPageFltTimeDomain::OnShowExtraForm(QObject*)
{
    ShowExtraForm(m_frame->SBExtra->GetDown());
}

void CPropPageFltTimeDomain::ShowExtraForm(bool show)
{
    if (!show) {
        // The window is only hidden, so it keeps its place and its controls for the next opening.
        if (m_modeWindow)
            m_modeWindow->hide();
        return;
    }
    if (!m_modeWindow) {
        // Owned by the page's frame, so it dies with the page at the latest.
        m_modeWindow = CreateToolWindow(m_frame, Tr("Режим преобразования"));
        m_modeWindow->installEventFilter(new FilterPage::CloseWatcher(
            m_modeWindow, [this] { OnCloseExtraForm(m_modeWindow); }));
        m_modeFrame->setParent(m_modeWindow);
        m_modeFrame->move(0, 0);
        // In Qt, setParent hides a widget, and this one was hidden from the start, so it needs an
        // explicit show.
        m_modeFrame->show();
        // Not resizable: the client area is the mode frame's size.
        m_modeWindow->setFixedSize(m_modeFrame->size());
        // Fills the controls before the window appears. It is not visible yet, so Update does not
        // try to close it.
        Update();
        // Shown first: the window's frame is known once it shows.
        m_modeWindow->show();
        PlaceExtraForm();
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = m_modeWindow->frameGeometry();
    // A window that reaches past the screen area is placed beside the page again. On a screen 1920
    // wide, a window 240 wide at 1700 ends at 1940 and is moved; at 1600 it stays where the user
    // left it.
    if (frame.left() < 0 || frame.top() < 0 || frame.left() + frame.width() >= screen.width() ||
        frame.top() + frame.height() >= screen.height())
        PlaceExtraForm();
    m_modeWindow->show();
    m_modeWindow->raise();
    m_modeWindow->activateWindow();
    m_modeWindow->setFocus();
}

void CPropPageFltTimeDomain::PlaceExtraForm()
{
    if (!m_modeWindow)
        return;
    const QWidget* page = m_Frame ? static_cast<QWidget*>(m_Frame.data()) : m_frame;
    const QPoint origin = page->mapToGlobal(QPoint(0, 0));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = m_modeWindow->frameGeometry().width();
    const int height = m_modeWindow->frameGeometry().height();
    // The window goes to the side with more room. On a screen 1920 wide, a page at x = 1200 puts a
    // window 240 wide at 1200 - 260 = 940; a page at 300 that is 230 wide puts it at 300 + 230 +
    // 15 = 545.
    const int x = origin.x() > screen.width() / 2 ? origin.x() - (width + 20)
                                                   : origin.x() + page->width() + 15;
    // Centres the window on the page's top edge: with the page at 400 and a window 180 high, it
    // starts at 310.
    const int y = origin.y() - height / 2;
    m_modeWindow->move(x, y);
}

void CPropPageFltTimeDomain::OnCloseExtraForm(QObject*)
{
    // Releases the button when the user closes the window itself, so that the next click opens it
    // again instead of asking to hide it.
    m_frame->SBExtra->SetDown(false);
}

} // namespace SheetTimeDomain

// Gives the page the same "TIME_DOMAIN" string that FilterAttached returns and the filter lookup
// uses.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetTimeDomain::CPropPageFltTimeDomain,
                         "TIME_DOMAIN", "PROPPAGE")
