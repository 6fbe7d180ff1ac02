// A marker's pop-up menu and its handlers: switching on, properties, the search modes, fixing,
// copying a label, the traces shown, the linked trace, the instrument's commands and removal.
#include "DiagramKit/Marker.h"

#include <cmath>
#include <string>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

// The Russian text in the source is the lookup key, so a change of wording here also changes which
// translation is found.
std::string Tr(const char* text)
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, text);
}

// Exact, case-sensitive comparison: an empty unit or another spelling counts as no frequency.
bool IsFrequencyUnit(const std::string& unit)
{
    return unit == "MHz" || unit == "kHz" || unit == "Hz";
}

} // namespace

void CMarker::PrepareMenu(IMenuBuilder& items, int senderLine)
{
    const bool parked = m_params.bParked;
    using Handler = IMenuBuilder::Handler;
    // An entry that cannot be used now keeps its place in the menu but gets an empty handler.
    const auto when = [](bool enabled, Handler handler) { return enabled ? handler : Handler(); };
    if (parked)
        items.AddItem(Tr("Включить"), 0, false, -1, [this](int) { ActiveClick(); });
    items.AddItem(Tr("Свойства..."), 0, false, -1,
                  when(!parked && SrcTrace(false), [this](int) { PropertiesClick(); }));
    items.AddSeparator();
    const char* modes[] = {"Свободное положение", "Минимальное значение", "Максимальное значение"};
    // The tag is the mode's numeric value: it is compared with m_params.Mode for the tick and
    // SetModeClick casts it back to EMarkMode, so the captions must stay in the order of the
    // enumeration.
    for (int tag = 0; tag < 3; ++tag)
        items.AddItem(Tr(modes[tag]), tag, m_params.Mode == tag, -1,
                      when(!parked, [this](int t) { SetModeClick(t); }));
    items.AddSeparator();
    items.AddItem(Tr("Фиксированный маркер"), 0, m_fixed, -1,
                  when(!parked, [this](int) { FixedClick(); }));
    if (m_fixed) {
        items.AddItem(Tr("Обновить значения"), 0, false, -1, [this](int) { UpdateFixedClick(); });
        items.SetLastItemShortcut("U");
    }
    items.AddSeparator();
    LineList& lines = m_frame->Lines();
    // The knob and the frame pass -1 here, so the copy entry appears just for a press on one of
    // the label lines. The line number travels as the tag to CopyLabelTextClick.
    if (senderLine >= 0 && senderLine < kMarkerLines) {
        std::string caption = Tr("Копировать значение");
        if (TraceInterface* t = lines.Traces[senderLine])
            caption += " \"" + t->GetName() + "\"";
        items.AddItem(caption, senderLine, false, -1, [this](int t) { CopyLabelTextClick(t); });
    }
    IMenuBuilder* shown = items.AddSubmenu(Tr("Отображаемые трассы"), -1);
    shown->SetMenuEnabled(!parked && !m_fixed);
    // Tags -1 and -2 stand for show and hide all; the entries below use line numbers, which are
    // not negative, so SetLabelVisibilityClick can tell them apart.
    shown->AddItem(Tr("Отобразить все"), -1, false, -1,
                   [this](int t) { SetLabelVisibilityClick(t); });
    shown->AddItem(Tr("Скрыть все"), -2, false, -1, [this](int t) { SetLabelVisibilityClick(t); });
    shown->AddSeparator();
    for (int i = kFirstTraceLine; i < kDifferenceLine; ++i) {
        TraceInterface* t = lines.Traces[i];
        if (!t)
            continue;
        std::string source;
        if (MeasurementInterface* m = t->Measurement()) {
            const std::string channel = m->GetParameter("channel");
            // With channel "1" and measurement "S21" the source reads "1/S21"; without a channel
            // it is the measurement's name alone.
            source = channel.empty() ? m->GetName() : channel + "/" + m->GetName();
        }
        shown->AddItem(t->GetName() + " (" + source + ")", i, LineBit(lines.Mask, i), -1,
                       when(lines.IsActive(i), [this](int tag) { SetLabelVisibilityClick(tag); }));
    }
    IMenuBuilder* link = items.AddSubmenu(Tr("Трасса привязки"), -1);
    link->SetMenuEnabled(!parked);
    int shortcut = 0;
    for (int i = kFirstTraceLine; i < kDifferenceLine; ++i) {
        TraceInterface* t = lines.Traces[i];
        if (!t || !t->GetVisible())
            continue;
        link->AddItem(t->GetName(), i, i == m_params.nTrace + 2, -1,
                      [this](int tag) { SetSeriesClick(tag); });
        if (++shortcut <= 9)
            link->SetLastItemShortcut("Ctrl+" + std::to_string(shortcut));
    }
    if (IsDeviceControlAllowed()) {
        items.AddSeparator();
        IMenuBuilder* control = items.AddSubmenu(Tr("Управление"), -1);
        TraceInterface* t = SrcTrace(false);
        const std::string response = t->GetQuantity(dvtResponse);
        if (IsFrequencyUnit(t->GetSrcQuantity(dvtStimulus)) && response != "dBc/Hz")
            control->AddItem(Tr("Установить центр диапазона сканирования"), 0, false, -1,
                             [this](int) { SetCenterClick(); });
        const ECoorSystemType system = t->GetCoorSystemType();
        if (system != cstSmith && system != 2 && response != "dBc/Hz")
            control->AddItem(Tr("Установить опорный уровень"), 0, false, -1,
                             [this](int) { SetRefLevelClick(); });
        if (m_counterAvailable && m_manager->IsFreqCounterEnabled()) {
            IMenuBuilder* counter = control->AddSubmenu(Tr("Счетчик частоты"), -1);
            // The state is captured when the menu is built, so the click asks for the opposite of
            // the tick the user saw.
            const bool automatic = m_params.nCounterState == 1;
            counter->AddItem(Tr("Автоматический"), 0, automatic, -1,
                             [this, automatic](int) { SetFreqCounterClick(!automatic); });
            counter->SetLastItemShortcut("C");
            counter->AddItem(Tr("Подсчёт"), 0, false, -1, [this](int) { FreqCountClick(); });
            counter->SetLastItemShortcut("F");
            counter->AddSeparator();
            bool ticked = false;
            int accuracy = 1;
            // Six decades: accuracy runs 1, 10, ... 100000 while the shown number starts again at
            // 1 for k = 3. For k = 4 the tag is 10000 and the caption shows 10 with the kHz unit.
            for (int k = 0; k < 6; ++k, accuracy *= 10) {
                const double shownNumber = std::pow(10.0, k % 3);
                // An exact match with a decade is needed. An accuracy of 50 ticks none of the six,
                // and the tick goes to the last entry, whose click passes 0, a value no decade
                // uses.
                const bool tick = m_params.dCounterAccuracy == accuracy;
                ticked = ticked || tick;
                counter->AddItem(Platform::FloatToStr(shownNumber) + (k < 3 ? " Гц" : " кГц"),
                                 accuracy, tick, -1,
                                 [this](int tag) { SetCounterAccuracyClick(tag); });
            }
            counter->AddItem(Tr("Другая..."), 0, !ticked, -1,
                             [this](int) { SetCounterAccuracyClick(0); });
        }
        if (t->GetSrcQuantity(dvtResponse) == "Cmplx" && t->GetSrcQuantity(dvtStimulus) == "Hz") {
            control->AddSeparator();
            control->AddItem(Tr("Точка синхронизации"), 0, m_syncPoint, -1,
                             [this](int) { SetSyncPointClick(); });
        }
        // The conditions above may all fail and leave the submenu without entries; its enabled
        // state is set only when it has not been dropped.
        if (!control->DropIfEmpty())
            control->SetMenuEnabled(!parked && !m_fixed);
    }
    items.AddSeparator();
    items.AddItem(Tr("Удалить маркер"), 0, false, -1,
                  when(!parked, [this](int) { ResetClick(); }));
}

// ---------------------------------------------------------------- handlers

void CMarker::ActiveClick()
{
    // Also reached from a double click on the knob and from the V key, so the three ways of
    // switching share this one toggle.
    if (m_activated)
        Deactivate(true);
    else
        Activate(true);
}

void CMarker::PropertiesClick()
{
    m_manager->ShowMarkerPropForm(this);
}

void CMarker::SetModeClick(int tag)
{
    // The fixed state is lifted before the mode changes, and remembered, because a marker that was
    // fixed may stand outside the stimulus range.
    const bool wasFixed = m_fixed;
    m_fixed = false;
    SetMode(static_cast<EMarkMode>(tag));
    // Such a marker, once free, takes the stimulus under the place where its line stands. If that
    // place gives no number, the stored position is used instead.
    if (wasFixed && !m_onRange && m_params.Mode == mFrequency) {
        const double f = ConvertPosToFreq();
        SetOnFreq(std::isnan(f) ? m_params.dPosition : f, true, true);
    }
}

void CMarker::FixedClick()
{
    SetFixed(!m_fixed);
}

void CMarker::UpdateFixedClick()
{
    // While m_fixed is set, GetSeriesValue returns the kept reading and UpdateList stores no new
    // values. The flag is therefore down for the one Update and goes up again after it.
    m_fixed = false;
    Update();
    m_fixed = true;
}

void CMarker::SetSeriesClick(int tag)
{
    // Linking ends the fixed state. A marker out of range first gets a stimulus from its place on
    // the chart, as in SetModeClick, so that the new link starts from a valid position.
    if (m_fixed) {
        m_fixed = false;
        if (!m_onRange) {
            const double f = ConvertPosToFreq();
            SetOnFreq(std::isnan(f) ? m_params.dPosition : f, true, true);
        }
    }
    LinkToTrace(tag - 2);
}

void CMarker::SetLabelVisibilityClick(int tag)
{
    // The mask is changed in a copy of the parameters and takes effect through SetParams. Lines
    // without a trace keep their bits, even for show all and hide all.
    SMarkParams p = GetParams();
    LineList& lines = m_frame->Lines();
    for (int i = kFirstTraceLine; i < kDifferenceLine; ++i) {
        if (!lines.Traces[i])
            continue;
        if (tag == -1)
            SetLineBit(p.uLineMask, i, true);
        else if (tag == -2)
            SetLineBit(p.uLineMask, i, false);
        else if (tag == i)
            SetLineBit(p.uLineMask, i, !LineBit(p.uLineMask, i));
    }
    RepaintFrame();
    SetParams(&p);
}

void CMarker::CopyLabelTextClick(int tag)
{
    if (tag >= 0 && tag < kMarkerLines)
        PLCore::CopyTextToClipboard(m_frame->Lines().Text(tag));
}

void CMarker::SetSyncPointClick()
{
    // A synchronisation point is a measured point, so before it is switched on the marker is made
    // free and discrete. Switching it off leaves both settings as they are.
    if (!m_syncPoint && (m_params.Mode != mFrequency || !m_params.bDiscrete)) {
        SMarkParams p = GetParams();
        p.Mode = mFrequency;
        p.bDiscrete = true;
        SetParams(&p);
    }
    SendSyncPoint(!m_syncPoint, m_params.nSyncPoint);
}

void CMarker::ResetClick()
{
    // The reset comes first, so the search for the next selected marker sees this one in its reset
    // state. If no marker is showing, the selection falls to this one.
    Reset(false);
    m_manager->SelectFirstShowing(this);
}

} // namespace DiagramKit
