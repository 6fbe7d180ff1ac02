/*
 * Builds the panel's controls and keeps their values in step with one another and with the active
 * node. The order in which the constructor adds controls fixes their indices, and m_table copies
 * the values under the same indices. A user's change enters at InternalOnChange, which picks a
 * coupling method by index; that method recomputes the related edits and writes them silently, so
 * the writes start no further round. OnUpdate runs the other way: it takes range mode, limits,
 * values and steps from the node and renews m_start, m_stop, m_center and m_span, on which
 * CenterSpanChanged relies.
 */
#include "FreqToolWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "FlowCore/Export.h"
#include "FlowCoreGui/Docking.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "OrbelanComponents/QtText.h"

namespace NodeFreq {

namespace {

// Stands for "no value" in an edit, a limit or a remembered number. NaN is unequal even to itself,
// so a test for it needs std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kEditWidth = 110;
constexpr int kGap = 2;

constexpr auto& Tr = OrbComp::QTrIn<PLOTARA_DOMAIN>;

// The list button's glyph: three lines of a list.
QPixmap ListGlyph()
{
    QPixmap glyph(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setPen(QColor(30, 60, 140));
    for (int y : {4, 8, 12}) {
        // With a one-pixel outline, a rectangle of width and height 1 covers 2 by 2 pixels: the
        // bullet in front of the line.
        painter.drawRect(2, y - 1, 1, 1);
        painter.drawLine(6, y, 13, y);
    }
    return glyph;
}

} // namespace

TFreqDataModule::TFreqDataModule() : ImageList{ListGlyph()} {}

// Each Add call takes the next index: edits 0 to 4, list check box 5, list button 6, and from 7 on
// the full-span button or the attenuator controls. The node keeps its values under the same
// indices, so a control added in between would shift every later one.
TFreqPropertyToolWindow::TFreqPropertyToolWindow(QWidget* parent, const char* name,
                                                 const char* dockName, const char* caption,
                                                 int dockRow, bool hidePoints,
                                                 bool editListLinked, bool showList,
                                                 EQuantityType quantity, EDeviceType device,
                                                 bool showPowerCorrection)
    : m_quantity(quantity),
      m_device(device),
      m_hidePoints(hidePoints),
      m_editListLinked(editListLinked),
      m_showList(showList),
      m_showPowerCorrection(showPowerCorrection),
      m_lower(kNaN),
      m_upper(kNaN),
      m_start(kNaN),
      m_stop(kNaN),
      m_center(kNaN),
      m_span(kNaN),
      m_savedStop(kNaN)
{
    CreateToolWin(parent, name, dockName, caption, dockRow);
    // Leaves room for two edits and their labels: at least 2 * 110 + 150 = 370 pixels.
    if (auto* tool = dynamic_cast<FlowGui::TTBXToolWindow*>(GetToolWin()))
        tool->SetClientAreaWidth(std::max(tool->ClientAreaWidth(), 2 * kEditWidth + 150));
    m_dataModule = std::make_unique<TFreqDataModule>();

    const bool freq = quantity == qtFreq;
    // Five edits, the list check box and the list button; the branches below enlarge the table for
    // what they add.
    m_table.resize(7);
    for (int i = 0; i <= ctPoints; ++i) {
        m_table[i].value = DefaultValue(quantity, i);
        m_table[i].step = freq ? 1e7 : 1;
    }
    // Replaces the step the loop has just set, which suits frequencies or levels but not a count.
    m_table[ctPoints].step = 100;

    struct SEdit {
        const char* name;
        const char* label;
        const char* caption;
        const char* hintFreq;
        const char* hintPower;
    };
    // Must stay in index order, because the loop below pairs entry i with control i.
    const SEdit edits[] = {
        {"edtStart", "lblRange", caption, "Начальная частота сканирования",
         "Начальный уровень мощности сканирования"},
        {"edtStop", "lblSeparator", " - ", "Конечная частота сканирования",
         "Конечный уровень мощности сканирования"},
        {"edtCenter", "lblSpan", "Центр:", "Центральная частота сканирования",
         "Центральный уровень мощности сканирования"},
        {"edtSpan", "lblCenter", freq ? "Полоса:" : "Ширина:", "Полоса обзора",
         "Ширина диапазона сканирования"},
        {"edtPoints", "lblPoints", "Количество точек:", "Количество точек", "Количество точек"},
    };
    for (int i = 0; i <= ctPoints; ++i) {
        const SEdit& e = edits[i];
        // The first caption is the caller's and arrives already translated; the others are
        // translated here.
        OrbComp::TOrbSpinEdit* edit =
            AddEdit(QString::fromLatin1(e.name), m_table[i].value, QString::fromLatin1(e.label),
                    i == 0 ? QString::fromUtf8(e.caption) : Tr(e.caption),
                    Tr(freq ? e.hintFreq : e.hintPower));
        edit->SetAllowStepChange(true);
        // The number of points is a plain count from 1 to 65536, so it is finished here and skips
        // the unit setup below.
        if (i == ctPoints) {
            edit->SetMinValue(1);
            edit->SetMaxValue(65536);
            edit->SetIncrement(100);
            edit->SetAccuracy(0);
            edit->SetValuesList(freq ? "2 11 101 201 401 501 1001 2001 4001 5001"
                                     : "2 11 101 201 401 501");
            edit->setVisible(!hidePoints);
            if (QLabel* label = Entry(ctPoints).label)
                label->setVisible(!hidePoints);
            continue;
        }
        edit->SetEnableUnits(true);
        edit->SetUnits(NodeKit::Tr(freq ? "Гц" : (i == ctSpan ? "дБ" : "дБм")));
        edit->SetUseFSM(true);
        edit->SetFSM(freq ? 6 : 0);
        edit->SetAccuracy(freq ? 0 : -2);
        // A span is a difference and has its own limits: levels run from -130 to 25 dBm, so the
        // widest span is 25 - (-130) = 155 dB.
        edit->SetMinValue(i == ctSpan ? 0 : (freq ? 0 : -130));
        edit->SetMaxValue(freq ? 1e11 : (i == ctSpan ? 155 : 25));
        edit->SetIncrement(m_table[i].step);
        edit->resize(kEditWidth, edit->height());
        edit->SetValue(m_table[i].value);
        if (i == ctCenter && freq && device == dtSQ4T) {
            edit->SetAutoIncrementEnabled(true);
            edit->SetAutoIncrementHint(NodeKit::Tr(
                "Автоматический выбор шага центральной частоты в зависимости от текущей полосы "
                "обзора"));
        }
    }

    m_listBox = AddTBCheckBox(QStringLiteral("chbList"), Tr("Сканиров. по списку"), false);
    // The button is given image 0 and a pointer to the list in m_dataModule, so the data module
    // has to be created before this call.
    m_listButton =
        AddButton(QStringLiteral("btnList"), Tr("Список"), 0, &m_dataModule->ImageList);
    // The two are created even when they are not shown; leaving them out would move the controls
    // after them to other indices.
    for (QWidget* w : {static_cast<QWidget*>(m_listBox), static_cast<QWidget*>(m_listButton)}) {
        w->setVisible(showList);
        w->setEnabled(editListLinked);
    }

    // On a frequency bar index 7 is the full-span button, on a power bar the attenuator mode,
    // which is why its hint is set through ctAttMode.
    if (freq) {
        m_fullSpanButton = AddButton(QStringLiteral("btnFullSpan"), Tr("Весь диапазон"), -1,
                                     nullptr);
        m_fullSpanButton->resize(kEditWidth, m_fullSpanButton->height());
        SetHint(ctAttMode, Tr("Установка полного диапазона сканирования"));
        m_table.resize(8);
    } else if (device == dtSQ4T) {
        // No attenuator on this device: empty places keep the node's indices 7 to 9.
        AddEmptyControl();
        AddEmptyControl();
        AddEmptyControl();
        m_table.resize(10);
        // -1 means that there is no attenuator mode; SetAllControlsEnabled tests for it.
        m_table[ctAttMode].value = -1;
    } else {
        const bool k4t = device == dtK4T;
        m_attenuator = AddComboBox(QStringLiteral("cbAttenuate"),
                                   k4t ? Tr("сберегающий") : Tr("ручн. управл."),
                                   QStringLiteral("lblAttenuate"), Tr("Управление атт.:"),
                                   Tr("Режим управления аттенюатором"));
        // The value of this control is the position of the chosen item, so the order of the items
        // matters. Other devices that get this box keep the single manual item.
        if (k4t)
            for (const char* item : {"макс. соглас.", "оптимальный", "мин. гармоник"})
                m_attenuator->addItem(Tr(item));
        m_attenuator->setCurrentIndex(0);
        m_attenuator->resize(std::max(kEditWidth, m_attenuator->sizeHint().width()),
                             m_attenuator->height());
        auto atten = [this](const char* name, const char* label, const char* caption,
                            const char* hint, bool readOnly) {
            OrbComp::TOrbSpinEdit* edit = AddEdit(QString::fromLatin1(name), 0,
                                                  QString::fromLatin1(label), Tr(caption),
                                                  Tr(hint));
            edit->SetEnableUnits(true);
            edit->SetUnits(NodeKit::Tr("дБ"));
            edit->SetUseFSM(true);
            edit->SetFSM(0);
            edit->SetAccuracy(-2);
            edit->SetIncrement(0);
            edit->resize(kEditWidth, edit->height());
            // SetAllControlsEnabled may enable this edit again later; the read-only flag still
            // keeps the user from typing in it.
            if (readOnly) {
                edit->SetReadOnly(true);
                edit->SetAllowStepChange(false);
                edit->setEnabled(false);
            }
        };
        // Index 9 has two meanings: on K4T it is the power correction check box, with its button
        // at 10, and on K6T the attenuation of the second port. Code that uses ctPwrCorr has to
        // look at the device.
        if (k4t) {
            atten("edtAtten", "lblAtten", "Ослабление атт.", "Ослабление аттенюатора", true);
            m_powerCorrectionBox =
                AddTBCheckBox(QStringLiteral("chbPwrCorr"), Tr("Коррекция мощности"), false);
            m_powerCorrectionButton = AddButton(QStringLiteral("btnPwrCorr"), Tr("КП"), -1,
                                                nullptr);
            SetHint(ctPwrCorrButton, Tr("Редактирование характеристики коэффициента передачи "
                                        "для коррекции выходной мощности"));
            m_powerCorrectionBox->setVisible(showPowerCorrection);
            m_powerCorrectionButton->setVisible(showPowerCorrection);
        } else {
            atten("edtAtten1", "lblAtten1", "Аттен.ген.1",
                  "Ослабление аттенюатора на выходе порта 1", false);
            atten("edtAtten2", "lblAtten2", "Аттен.ген.2",
                  "Ослабление аттенюатора на выходе порта 2", false);
        }
        m_table.resize(k4t ? 11 : 10);
        m_table[ctAttMode].value = m_attenuator->currentIndex();
    }
    // Layout waits until all controls exist, since Arrange addresses them by index.
    Arrange();
}

TFreqPropertyToolWindow::~TFreqPropertyToolWindow()
{
    m_table.clear();
    m_dataModule.reset();
}

// Finds the index by comparing pointers, and gives -1 for null or a foreign object. Null is turned
// away first because a place without a control could otherwise match it.
int TFreqPropertyToolWindow::IndexOf(QObject* sender) const
{
    if (!sender)
        return -1;
    for (unsigned i = 0; i < GetControlCount(); ++i)
        if (GetControl(i) == sender)
            return static_cast<int>(i);
    return -1;
}

bool TFreqPropertyToolWindow::HasStep(unsigned index) const
{
    return index <= ctPoints || index == ctAtten || index == ctPwrCorr;
}

void TFreqPropertyToolWindow::SetIncrement(unsigned index, double increment)
{
    if (!HasStep(index) || index >= m_table.size())
        return;
    m_table[index].step = increment;
    CPropertyToolWindow::SetIncrement(index, increment);
}

void TFreqPropertyToolWindow::SetPercent(unsigned index, bool on)
{
    if (!HasStep(index) || index >= m_table.size())
        return;
    m_table[index].percent = on;
    CPropertyToolWindow::SetPercent(index, on);
}

bool TFreqPropertyToolWindow::SweepOnList() const
{
    return m_listBox && m_listBox->isChecked();
}

void TFreqPropertyToolWindow::SetControlValue(int index, double value, bool silent,
                                              QObject* sender)
{
    if (index < 0 || index >= static_cast<int>(GetControlCount()))
        return;
    // The table may be shorter than the list of controls; it grows here so that the copy below has
    // a place.
    if (index >= static_cast<int>(m_table.size()))
        m_table.resize(static_cast<std::size_t>(index) + 1);
    // The copy is updated even when the control itself is skipped below, so m_table can be ahead
    // of the text on screen.
    m_table[static_cast<std::size_t>(index)].value = value;
    // The control the user is typing in keeps its text: written back, a partly typed number
    // would be replaced and its digits selected, so the next key would overwrite them.
    QWidget* control = GetControl(static_cast<unsigned>(index));
    if (control && !(control == sender && control->hasFocus()))
        SetValue(index, value, silent);
}

// ---------------------------------------------------------------- coupling of the edits

void TFreqPropertyToolWindow::InternalOnChange(QObject* sender)
{
    CPropertyToolWindow::InternalOnChange(sender);
    // Outside a sweep start, stop and span hold NaN, so there is nothing to couple.
    if (m_rangeMode != rmSweep)
        return;
    const int index = IndexOf(sender);
    if (index == ctStart || index == ctStop)
        StartStopChanged(index, sender);
    else if (index == ctCenter || index == ctSpan)
        CenterSpanChanged(index, sender);
    else if (index == ctPoints)
        PointsChanged(sender);
}

// Derives centre and span from the two ends: 100 and 300 MHz give a centre of 200 and a span of
// 200 MHz. The ends may be reversed; 300 to 100 MHz gives the same centre and span. If either end
// is NaN, nothing is changed.
void TFreqPropertyToolWindow::StartStopChanged(int edited, QObject* sender)
{
    const double start = GetValue(ctStart);
    const double stop = GetValue(ctStop);
    if (std::isnan(start) || std::isnan(stop))
        return;
    (edited == ctStart ? m_start : m_stop) = edited == ctStart ? start : stop;
    Write(ctStart, start, sender);
    Write(ctStop, stop, sender);
    Write(ctCenter, (start + stop) / 2, sender);
    Write(ctSpan, std::fabs(stop - start), sender);
    // PointsChanged writes this stop back when the user leaves a single point.
    m_savedStop = stop;
}

// Derives start and stop from centre and span and fits them to the device's limits. The edit being
// changed is kept as far as it can be, and the other one gives way. It starts from the remembered
// m_center and m_span, not from the adjusted values on screen, so a squeeze caused by a half-typed
// number is undone by the next keys.
void TFreqPropertyToolWindow::CenterSpanChanged(int edited, QObject* sender)
{
    double c = GetValue(ctCenter);
    double s = GetValue(ctSpan);
    if (std::isnan(c) || std::isnan(s))
        return;
    const double lo = m_lower;
    const double hi = m_upper;
    // One known limit is enough: a comparison with NaN is false, so an unknown limit never clips.
    if (!std::isnan(lo) || !std::isnan(hi)) {
        if (edited == ctCenter) {
            // Works from the span before the edit. With limits 0 to 1000, a span of 400 and a
            // centre typed as 900, the span shrinks to 2 * (1000 - 900) = 200; m_span stays 400,
            // so a centre of 700 brings 400 back. A centre beyond a limit is put on it with span
            // 0.
            const double S = m_span;
            if (c < lo) {
                c = lo;
                s = 0;
            } else if (c > hi) {
                c = hi;
                s = 0;
            } else if (c < lo + S / 2) {
                s = 2 * (c - lo);
            } else if (c > hi - S / 2) {
                s = 2 * (hi - c);
            } else {
                s = S;
            }
            m_center = c;
        } else {
            // Here the centre moves instead: with limits 0 to 1000, a centre of 900 and a span
            // typed as 400, the upper end would be 1100, so the centre becomes 1000 - 200 = 800.
            // m_center keeps 900 for the next key.
            const double C = m_center;
            if (C - s / 2 < lo)
                c = lo + s / 2;
            else if (C + s / 2 > hi)
                c = hi - s / 2;
            else
                c = C;
            m_span = s;
        }
    }
    // Keeps the direction of the sweep: a centre of 200 and a span of 100 give 150 to 250, or 250
    // to 150 if the start was above the stop.
    const bool reversed = m_start > m_stop;
    Write(ctStart, reversed ? c + s / 2 : c - s / 2, sender);
    Write(ctStop, reversed ? c - s / 2 : c + s / 2, sender);
    Write(ctCenter, c, sender);
    Write(ctSpan, s, sender);
    m_savedStop = c + s / 2;
}

// One point collapses the sweep onto its start; any other count after that brings the remembered
// stop back. Typing 101 passes through 1, so this can happen in the middle of an entry.
void TFreqPropertyToolWindow::PointsChanged(QObject* sender)
{
    double points = GetValue(ctPoints);
    if (std::isnan(points))
        return;
    // A fraction is cut off, not rounded: 10.9 becomes 10.
    points = std::trunc(points);
    Write(ctPoints, points, sender);
    if (points == 1) {
        m_singlePoint = true;
        // Only the first change to one point saves the stop. On a repeat the stop edit already
        // equals the start, and saving it would lose the real one.
        if (++m_singlePointCount == 1)
            m_savedStop = GetValue(ctStop);
        const double start = GetValue(ctStart);
        Write(ctStop, start);
        Write(ctCenter, start);
        Write(ctSpan, 0);
    } else if (m_singlePoint) {
        m_singlePoint = false;
        m_singlePointCount = 0;
        // Not silent: centre and span follow the stop brought back.
        SetControlValue(ctStop, m_savedStop, false, nullptr);
    }
}

// With one point the four range edits must agree, so they are made equal before the base
// validates.
void TFreqPropertyToolWindow::InternalOnValidate(QObject* sender)
{
    const int index = IndexOf(sender);
    if (index >= ctStart && index <= ctPoints && GetValue(ctPoints) == 1) {
        // The edit just finished decides the common value when it is stop or centre; after an edit
        // of start, span or points it is the start.
        const int source = index == ctStop ? ctStop : (index == ctCenter ? ctCenter : ctStart);
        const double v = GetValue(source);
        Write(ctStart, v);
        Write(ctStop, v);
        Write(ctCenter, v);
        Write(ctSpan, 0);
    }
    CPropertyToolWindow::InternalOnValidate(sender);
}

// Turning on the automatic step of the centre sets the step to a tenth of the span, at least 1: a
// span of 50 MHz gives 5 MHz, a span of 5 Hz gives 1 Hz. The base handler runs in all cases.
void TFreqPropertyToolWindow::InternalOnSetAutoIncrement(QObject* sender)
{
    if (m_device == dtSQ4T && IndexOf(sender) == ctCenter) {
        const double span = GetValue(ctSpan);
        if (span > 0 && GetAutoIncrement(ctCenter)) {
            // The computed step is an absolute frequency, so percent has to be off before it is
            // stored.
            if (GetPercent(ctCenter)) {
                SetPercent(ctCenter, false);
                CPropertyToolWindow::InternalOnSetPercent(sender);
            }
            SetIncrement(ctCenter, std::max(span * 0.1, 1.0));
            CPropertyToolWindow::InternalOnSetIncrement(sender);
        }
    }
    CPropertyToolWindow::InternalOnSetAutoIncrement(sender);
}

// ---------------------------------------------------------------- showing a node

void TFreqPropertyToolWindow::OnUpdate(FlowGui::CToolWinController* controller)
{
    auto* node = dynamic_cast<IFreqController*>(controller);
    // The window is shared by a group, so an update from a node that is not active must not
    // replace the values shown.
    if (node && FlowGui::IsActive(this, controller)) {
        // Range mode and limits come first: the branches below and the coupling methods depend on
        // them.
        m_rangeMode = node->GetRangeMode();
        node->GetMinMaxFreq(m_lower, m_upper);
        if (m_listBox)
            SetControlValue(ctSweepOnList,
                            node->GetControlValue(ctSweepOnList) != 0 && m_rangeMode == rmSweep,
                            true, nullptr);
        // Outside a sweep the node's centre is the value in use. Start, stop and span are emptied,
        // and points is kept only for zero span.
        if (m_rangeMode != rmSweep) {
            Write(ctStart, kNaN);
            Write(ctStop, kNaN);
            Write(ctSpan, kNaN);
            Write(ctCenter, node->GetControlValue(ctCenter));
            Write(ctPoints, m_rangeMode == rmZeroSpan ? node->GetControlValue(ctPoints) : kNaN);
        } else {
            Write(ctStart, node->GetControlValue(ctStart));
            Write(ctStop, node->GetControlValue(ctStop));
            const double points = node->GetControlValue(ctPoints);
            // The node has left the single point by itself. The memory of it is dropped, or the
            // user's next change of points would write an old stop over the node's.
            if (points != 1 && GetValue(ctPoints) == 1) {
                m_singlePoint = false;
                m_singlePointCount = 0;
            }
            Write(ctPoints, points);
            // Centre and span are computed from the node's start and stop, not read from it, so
            // the four edits always fit together after a refresh.
            StartStopChanged(ctStop, nullptr);
            // From here on CenterSpanChanged works from these values, so they are taken after the
            // edits have been written.
            m_start = GetValue(ctStart);
            m_stop = GetValue(ctStop);
            m_center = GetValue(ctCenter);
            m_span = GetValue(ctSpan);
        }
        for (unsigned i = 0; i < GetControlCount(); ++i) {
            if (!dynamic_cast<OrbComp::TOrbSpinEdit*>(GetControl(i)))
                continue;
            const int index = static_cast<int>(i);
            SetAutoIncrement(i, node->GetControlAutoIncrement(index));
            // A negative step means that the node has none for this index; the present one stays.
            const double step = node->GetControlIncrement(index);
            if (step >= 0)
                SetIncrement(i, step);
            SetPercent(i, node->GetControlPercent(index));
        }
        // On a frequency bar index 7 is a push button and nothing follows it, so the loop writes
        // nothing there. A place without a control gets its value in the table only.
        const int last = m_quantity == qtPower ? ctPwrCorr : ctAtten;
        for (int i = ctAttMode; i <= last; ++i)
            if (i < static_cast<int>(GetControlCount()) &&
                !dynamic_cast<QPushButton*>(GetControl(static_cast<unsigned>(i))))
                Write(i, node->GetControlValue(i));
    }
    // The base shows the status text and validity and applies the enable table through
    // SetAllControlsEnabled: usable only while exactly one controller is active.
    CPropertyToolWindow::OnUpdate(controller);
}

// Decides control by control from range mode, list switch and device. In zero span without a list,
// for example, centre and points are usable while start, stop and span are not.
void TFreqPropertyToolWindow::SetAllControlsEnabled(bool enable)
{
    // Any status text, such as the one for a running measurement, disables everything.
    const bool e = enable && GetStatus().empty();
    const bool list = SweepOnList();
    const bool sweep = m_rangeMode == rmSweep;
    for (unsigned i = 0; i < GetControlCount(); ++i) {
        const FlowGui::CPropertyToolWindow::SCtrl& entry = Entry(i);
        if (!entry.control && !entry.item && !entry.menuItem)
            continue;
        bool on;
        // The order of the tests counts: ctPwrCorr on K6T is an attenuation edit and has to be
        // caught before the test that treats it as the correction check box. The full-span button
        // shares ctAttMode but is no power control, so it falls through to the last case.
        if (i == ctSweepOnList || i == ctListButton)
            on = e && sweep && m_editListLinked;
        else if (i == ctCenter)
            on = e && !list;
        else if (m_quantity == qtPower &&
                 (i == ctAttMode || i == ctAtten || (i == ctPwrCorr && m_device == dtK6T)))
            on = e && m_table.size() > ctAttMode && m_table[ctAttMode].value != -1;
        else if (m_quantity == qtPower && (i == ctPwrCorr || i == ctPwrCorrButton))
            on = e && !list && m_rangeMode == rmSinglePoint;
        else if (i == ctPoints)
            on = e && !list && m_rangeMode != rmSinglePoint;
        else
            on = e && !list && sweep;
        EnableControl(i, on);
    }
}

// ---------------------------------------------------------------- layout

void TFreqPropertyToolWindow::Arrange()
{
    const bool freq = m_quantity == qtFreq;
    // Arrange may be called while the constructor is still adding controls. A frequency bar with a
    // list needs 5 + 2 + 1 = 8 of them before it can be laid out.
    const unsigned needed = ctPoints + 1 + (m_showList && m_rangeMode == rmSweep ? 2 : 0) +
                            (freq ? 1 : 0);
    auto* tool = dynamic_cast<FlowGui::TTBXToolWindow*>(GetToolWin());
    if (m_arranging || !tool || GetControlCount() < needed)
        return;
    // Resizing the tool window below may call Arrange again; the flag ends such a nested call at
    // once.
    m_arranging = true;
    const int width = tool->Client()->width();
    int top = kGap;
    auto rowBottom = [this](std::initializer_list<int> indices) {
        int bottom = 0;
        for (int i : indices)
            bottom = std::max(bottom, GetControlPos(i).Bottom);
        return bottom;
    };
    if (freq && m_fullSpanButton) {
        m_fullSpanButton->move(width - m_fullSpanButton->width() - 4, kGap);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first
        // free one; 5 is the gap.
        top = m_fullSpanButton->geometry().bottom() + 1 + 5;
    }
    // Row 1: range label, start, separator, stop; beside the information button when no
    // full-span button leaves room above.
    int left = 4;
    if (!m_fullSpanButton && GetCoolButton())
        left = GetCoolButton()->geometry().right() + 3;
    SetControlPos(ctStart, top, left, FlowGui::lpLeft, false, false);
    SetControlPos(ctStop, top, GetControlPos(ctStart).Right, FlowGui::lpLeft, false, false);
    // The first row sets the least width of the window.
    if (GetControlPos(ctStop).Right + 4 > width) {
        tool->SetClientAreaWidth(GetControlPos(ctStop).Right + 4);
        // Starts again with the new width only if the window did grow. If it did not, the layout
        // goes on with the old width, which keeps this from recursing for ever.
        if (tool->Client()->width() > width) {
            m_arranging = false;
            Arrange();
            return;
        }
    }
    top = rowBottom({ctStart, ctStop}) + kGap;
    // Row 2: centre at the left, span flush right.
    SetControlPos(ctCenter, top, 4, FlowGui::lpLeft, false, false);
    SetControlPos(ctSpan, top, GetControlPos(ctCenter).Right + 8, FlowGui::lpLeft, false, true);
    top = rowBottom({ctCenter, ctSpan}) + kGap;
    // From here bottom marks the end of the last row that takes up space and top the place for the
    // next one.
    int bottom = top - kGap;
    if (!m_hidePoints) {
        SetControlPos(ctPoints, top, 4, FlowGui::lpLeft, false, false);
        bottom = GetControlPos(ctPoints).Bottom;
        top = bottom + kGap;
    }
    if (m_listBox && m_listButton) {
        m_listButton->move(width - m_listButton->width() - 4, top);
        // The 12 pixels are the two margins of 4 and a gap of 4: at a width of 300 with a button
        // of 60, the box ends at 232 and the button starts at 236.
        m_listBox->setGeometry(4, top, std::max(0, width - m_listButton->width() - 12), 20);
        if (m_showList) {
            bottom = std::max(m_listBox->geometry().bottom(), m_listButton->geometry().bottom()) + 1;
            top = bottom + kGap;
        }
    }
    if (!freq && m_device != dtSQ4T) {
        // K6T has an attenuation edit for each of its two ports. On K4T index 9 is the check box,
        // placed further down.
        const std::vector<int> edits = m_device == dtK6T ? std::vector<int>{ctAtten, ctPwrCorr}
                                                         : std::vector<int>{ctAtten};
        for (int i : edits) {
            SetControlPos(i, top, 4, FlowGui::lpLeft, true, false);
            bottom = GetControlPos(i).Bottom;
            top = bottom + kGap;
        }
        SetControlPos(ctAttMode, top, 4, FlowGui::lpLeft, true, false);
        bottom = GetControlPos(ctAttMode).Bottom;
        top = bottom + kGap;
        if (m_device == dtK4T && m_powerCorrectionBox && m_powerCorrectionButton) {
            m_powerCorrectionButton->move(width - m_powerCorrectionButton->width() - 4, top);
            m_powerCorrectionBox->setGeometry(
                4, top, std::max(0, width - m_powerCorrectionButton->width() - 12), 20);
            bottom = std::max(m_powerCorrectionBox->geometry().bottom(),
                              m_powerCorrectionButton->geometry().bottom()) + 1;
        }
    }
    // The height follows the last row counted, so hidden points or a hidden list leave no empty
    // strip.
    tool->SetClientAreaHeight(bottom + 4);
    m_arranging = false;
}

} // namespace NodeFreq
