// A marker's requests to the instrument: the sweep centred on it, the reference level at its
// value, the synchronisation point and the frequency counter, all sent as named parameters
// through the diagram control; the counter's answers come back through the manager.
#include "DiagramKit/Marker.h"

#include <cmath>
#include <limits>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/InputBox.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "Marker.cpp";
constexpr std::uint32_t kCountInterval = 1000; // ms between automatic counts

std::string TrText(const char* text)
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, text);
}

// Without a diagram control the request is dropped and the caller is not told.
void Send(DiagramInterface* diagram, MeasurementInterface* measurement, const char* parameter,
          double value1, double value2)
{
    if (DiagramControlInterface* control = diagram->GetControl())
        control->SendDiagramParameter(measurement, parameter, value1, value2);
}

// The level in dBm of the display's rounding.
double RoundedDbm(double level)
{
    return PLCore::round_to(level, -PLCore::GetUnitsFractionSize("dBm"), PLCore::drmNearest);
}

} // namespace

bool CMarker::IsDeviceControlAllowed()
{
    TraceInterface* trace = SrcTrace(false);
    return m_activated && trace && trace->GetTraceType() == "Measuring" &&
           !trace->GetOwnHorizAxis();
}

// Keeps the trace's present span if there is room around the marker. Near a limit the span shrinks
// on both sides alike, so the marker stays in the centre.
void CMarker::SetCenterClick()
{
    const double c = m_current;
    if (std::isnan(c))
        return;
    TraceInterface* trace = SrcTrace(false);
    MeasurementInterface* m = trace ? trace->Measurement() : nullptr;
    if (!m)
        return;
    // With a lower limit of 0, a sweep of 40 and the marker at 10, half is 20 and would start at
    // -10; it becomes 10 and the sweep runs from 0 to 20.
    double half = (trace->GetStimulusStop() - trace->GetStimulusStart()) * 0.5;
    if (c - half < m->GetStimulusMin())
        half = c - m->GetStimulusMin();
    else if (c + half > m->GetStimulusMax())
        half = m->GetStimulusMax() - c;
    const auto multiplier = m->GetStimulusMultiplier();
    if (multiplier == 0) {
        // Start and stop cannot be computed: reported, nothing sent.
        PLCore::Assert("SrcTrace()->Measurement()->GetStimulusMultiplier() != 0", kUnit,
                       "CMarker::SetCenterClick");
        return;
    }
    // The control gets values divided by the multiplier: 2000000 with a multiplier of 1000 goes
    // out as 2000.
    const double start = (c - half) / static_cast<double>(multiplier);
    const double stop = (c + half) / static_cast<double>(multiplier);
    const unsigned n = trace->SrcSize();
    // A sweep stored from high to low is sent with its ends swapped, so it keeps its direction.
    // The test n > 1 also keeps n - 1 from wrapping on an empty trace.
    const bool falling = n > 1 && trace->SrcValue(dvtStimulus, n - 1) < trace->SrcValue(dvtStimulus, 0);
    Send(m_diagram, m, "Stimulus", falling ? stop : start, falling ? start : stop);
}

// Takes one of two routes. Without the counter the level is rounded and set on the trace's own
// scale; with it the level is read as mW, converted to dBm and sent to the instrument together
// with the marker's stimulus.
void CMarker::SetRefLevelClick()
{
    if (std::isnan(m_current))
        return;
    TraceInterface* trace = SrcTrace(false);
    if (!trace)
        return;
    double level = trace->ResponseByX(dvtResponse, m_current, m_counterAvailable, nullptr);
    if (std::isnan(level))
        return;
    if (!m_counterAvailable) {
        trace->SetScaleRef(RoundedDbm(level));
        return;
    }
    if (!(level > 0)) {
        // No dBm value exists: reported, nothing sent.
        PLCore::Assert("dLevel > 0", kUnit, "CMarker::SetRefLevelClick");
        return;
    }
    MeasurementInterface* m = trace->Measurement();
    // 50 also stands in when the measurement is absent or its impedance text is empty or
    // unreadable.
    double impedance = 50.0;
    if (m) {
        const std::string text = m->GetParameter("impedance");
        try {
            impedance = text.empty() ? 50.0 : StrToDouble(text.c_str());
        } catch (const std::exception&) {
            impedance = 50.0;
        }
    }
    level = RoundedDbm(PLCore::PlainConvert("mW", "dBm", level, impedance));
    Send(m_diagram, m, "Response", m_current, level);
}

// A forced count passes over the counter state, the pending answer and the interval, but still
// needs a marker that has a stimulus and is not fixed.
void CMarker::CountFreq(bool force)
{
    const IClock* clock = nullptr;
    if (CDiagram* d = CDiagram::FromInterface(m_diagram))
        clock = d->GetClock();
    const std::uint32_t now = clock ? clock->TickCount() : 0;
    if (!force) {
        if (m_params.nCounterState != 1 || m_waitingCounter)
            return;
        // Unsigned: a tick counter that wrapped still gives the time passed.
        if (static_cast<std::uint32_t>(now - m_countTick) < kCountInterval)
            return;
    }
    // Tested before the waiting flag goes up; otherwise the flag would stay set with no request
    // sent, and automatic counts would stop.
    if (std::isnan(m_current) || m_fixed)
        return;
    // Raised before Send, so an answer that arrives during the call is accepted by
    // SetCorrectedFreq.
    m_waitingCounter = true;
    m_countTick = now;
    UpdateList();
    TraceInterface* trace = SrcTrace(false);
    Send(m_diagram, trace ? trace->Measurement() : nullptr, "FrequencyCounter", m_current,
         m_params.dCounterAccuracy);
}

// Takes one answer for each wait: a second answer, or one nobody asked for, is dropped.
void CMarker::SetCorrectedFreq(double frequency)
{
    if (!m_waitingCounter)
        return;
    m_correctedFreq = frequency;
    m_waitingCounter = false;
    UpdateList();
}

// A tag other than 0 is itself the accuracy in hertz; 0 asks the user. False means the question
// was cancelled or the value refused, and the stored accuracy is then unchanged.
bool CMarker::SetCounterAccuracyClick(int tag)
{
    double accuracy = tag;
    if (tag == 0) {
        const std::optional<std::string> answer =
            InputBox(TrText("Маркеры"),
                     TrText("Введите значение точности определения частоты, [Гц]"),
                     Platform::FloatToStr(m_params.dCounterAccuracy));
        if (!answer)
            return false;
        try {
            accuracy = StrToDouble(answer->c_str());
        } catch (const std::exception&) {
            // Unreadable text becomes NaN, so that it meets the same refusal as a bad number
            // below.
            accuracy = std::numeric_limits<double>::quiet_NaN();
        }
    }
    // A counter resolution is a positive number of hertz: zero, a negative or a value that is
    // not finite would make the readout's digit count meaningless.
    if (!std::isfinite(accuracy) || accuracy <= 0) {
        Platform::MessageRequest box;
        box.caption = TrText("Ошибка");
        box.text = TrText("Некорректное значение");
        box.icon = Platform::MsgIcon::Error;
        Platform::Dialogs::showMessage(box);
        return false;
    }
    m_params.dCounterAccuracy = accuracy;
    // Not forced: while an answer is pending or the interval is running, the new accuracy waits
    // for a later count.
    if (m_params.nCounterState == 1)
        CountFreq(false);
    return true;
}

void CMarker::FreqCountClick()
{
    if (!m_manager->IsFreqCounterEnabled())
        return;
    ActivateLabel(kCounterLine);
    // The bit goes into both masks: the marker's parameters keep the choice, and the frame's list
    // is what gets drawn.
    SetLineBit(m_params.uLineMask, kCounterLine, true);
    SetLineBit(m_frame->Lines().Mask, kCounterLine, true);
    Repaint();
    CountFreq(true);
}

void CMarker::SetFreqCounterClick(bool ticked)
{
    SMarkParams p = GetParams();
    p.nCounterState = ticked ? 1 : 0;
    SetParams(&p);
    // Comes after SetParams, because an unforced count goes ahead only with the counter state at
    // 1.
    if (ticked)
        CountFreq(false);
}

} // namespace DiagramKit
