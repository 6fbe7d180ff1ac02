// The marker's readings: label texts, statistics, values for others, the frame's place.
#include <algorithm>
#include <cmath>
#include <limits>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/RelationMarker.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Numbers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

// Stands for "no reading" throughout; it compares unequal to itself, so it has to be tested with
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fraction digits a pattern holds at most; a file or a script may set any count.
constexpr int kMaxFraction = 15;

// The clamp works on the 64-bit value before it is narrowed: -3 gives 0 and 40 gives 15.
int FractionDigits(std::int64_t count)
{
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, kMaxFraction));
}

// A fraction of 3 gives "0.000"; a negative one is treated as 0 and gives "0.".
std::string Pattern(std::int64_t fraction)
{
    return "0." + std::string(static_cast<std::size_t>(FractionDigits(fraction)), '0');
}

// UpdateList uses this text as its mark for a missing value and replaces it with the readable "not
// available" text before it is shown.
std::string NaNText()
{
    return Platform::FloatToStr(kNaN);
}

std::string NotAvailable()
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, "Н/Д");
}

} // namespace

std::string CMarker::GetFreqString()
{
    return m_frame->Lines().Text(kStimulusLine);
}

std::string CMarker::GetTraceValueString(int index)
{
    // The index is the trace's, 0 to 29, and its line is two higher. A line masked out gives an
    // empty text even if its label still holds one.
    if (index < 0 || index > 29 || !LineBit(m_params.uLineMask, index + 2))
        return {};
    return m_frame->Lines().Text(index + 2);
}

double CMarker::GetSeriesValue(int line, int kind, bool* interpolated)
{
    try {
        // A fixed marker answers the main reading from the value kept in its line, not from the
        // trace; the extra reading, kind 2, is still taken from the trace.
        if (kind == 1 && m_fixed)
            return m_frame->Lines().GetValue(line, interpolated);
        // The sign is tested before the cast, since a negative line would turn into a huge
        // unsigned number.
        TraceInterface* trace = line >= 0 ? LineTrace(static_cast<unsigned>(line)) : nullptr;
        if (!trace)
            return kNaN;
        // The interpolation flag is filled for the main reading alone. For kind 2, and where there
        // is no trace, the caller's variable is not written, so callers set it beforehand.
        return trace->ResponseByX(kind == 2 ? dvtExtraResponse : dvtResponse, m_current, false,
                                  kind == 2 ? nullptr : interpolated);
    } catch (...) {
        // A failure while reading a trace becomes a missing value, so callers need no handling of
        // their own.
        return kNaN;
    }
}

bool CMarker::GetSeriesValue(double& value, const char* traceName, int kind)
{
    value = kNaN;
    if (!traceName)
        return false;
    const unsigned count = m_diagram->GetTraceCount();
    for (unsigned i = 0; i < count; ++i) {
        TraceInterface* t = m_diagram->Trace(i);
        if (t && t->GetName() == traceName) {
            value = GetSeriesValue(static_cast<int>(i) + 2, kind, nullptr);
            // True means that the trace was found; the value may still be NaN. Of several traces
            // with one name the first is read.
            return true;
        }
    }
    return false;
}

void CMarker::UpdateList()
{
    if (CheckSource(1) != 0 || m_updateLocked || !m_activated)
        return;
    LineList& lines = m_frame->Lines();
    // Each label takes its new caption once, after the pass.
    struct SDeferred {
        LineList& lines;
        explicit SDeferred(LineList& l) : lines(l) { lines.DeferCaptions(true); }
        // The destructor releases the captions on every way out of the function, an exception
        // included; otherwise the labels would stay deferred. Copying is forbidden so that the
        // release happens once.
        ~SDeferred() { lines.DeferCaptions(false); }
        SDeferred(const SDeferred&) = delete;
        SDeferred& operator=(const SDeferred&) = delete;
    } deferred(lines);
    TraceInterface* source = SrcTrace(false);
    const std::string nan = NaNText();
    const bool memory = source->GetTraceType() == "Memory";
    const std::string stimulusUnits = source->GetQuantity(dvtStimulus);

    // line 0
    {
        std::string text;
        PLCore::CStatStorage* stats0 = lines.Statistics(kStimulusLine);
        const int count0 = stats0 ? static_cast<int>(stats0->GetStatInfo().dCount) : 0;
        // A memory trace with fewer than two samples shows its plain stimulus instead of
        // statistics, where another trace shows "not available" until two samples are there.
        const bool withStats = m_params.bShowStatInfo && m_params.Mode != mFrequency &&
                               (!memory || count0 >= 2);
        if (withStats) {
            // Minimum, mean, maximum and deviation are separated by slashes; a deviation needs at
            // least two samples.
            if (stats0 && count0 >= 2) {
                const PLCore::SStatInfo s = stats0->GetStatInfo();
                const std::string u = PLCore::GetUnitsString(stimulusUnits);
                text = PLCore::CalcOptimalValueString(s.dMin, u) + "/" +
                       PLCore::CalcOptimalValueString(s.dMean, u) + "/" +
                       PLCore::CalcOptimalValueString(s.dMax, u) + "/" +
                       PLCore::CalcOptimalValueString(s.dDeviation, u);
            } else {
                text = nan;
            }
            if (text != nan)
                lines.SetValueText(kStimulusLine, text);
        } else {
            // A trace with zero range has a single stimulus, which is shown in place of the
            // marker's own position.
            const double v = source->ZeroRange() ? source->ZeroValue() : m_current;
            // The stored value of a fixed marker is left alone, though the text is still
            // formatted.
            if (!m_fixed)
                lines.SetValue(kStimulusLine, false, v);
            double x = kNaN;
            int e = 0;
            PLCore::CalcOptimalValue(v, x, e, stimulusUnits);
            text = std::isnan(v) ? nan : Platform::FormatFloat(Pattern(m_params.nStimulusFraction), x);
            if (text != nan) {
                lines.SetValueText(kStimulusLine, text);
                lines.SetUnits(kStimulusLine, " " + PLCore::OrbSubMultiplyUnitByFactor(e) +
                                                  PLCore::GetUnitsString(stimulusUnits));
            }
        }
        // Both branches above mark a missing value with the same text, so it is replaced and the
        // unit cleared in one place.
        if (text == nan) {
            lines.SetValueText(kStimulusLine, NotAvailable());
            lines.SetUnits(kStimulusLine, "");
        }
    }

    // the other lines
    const std::string valuePattern = Pattern(m_params.nValueFraction);
    lines.ResetIterator();
    for (int line = lines.NextLine(); line >= 0; line = lines.NextLine()) {
        std::string suffix;
        std::string text;
        // Each line has its own guard: an exception makes this one line "not available" and the
        // loop goes on to the next.
        try {
            if (line == kDifferenceLine) {
                // Without a usable second trace there is no difference to show; the line is
                // switched off and skipped before any text is set.
                if (CheckSource(2) != 0) {
                    lines.DeactivateLine(kDifferenceLine);
                    continue;
                }
                std::string u1 = SrcTrace(false)->GetQuantity(dvtResponse);
                const std::string u2 = SrcTrace(true)->GetQuantity(dvtResponse);
                std::string unit;
                // Different quantities leave the unit blank. For equal ones, the difference of two
                // decibel values is plain dB whatever their reference, so "dBm" becomes "dB".
                if (u1 == u2) {
                    if (u1.find("dB") != std::string::npos)
                        u1 = "dB";
                    unit = PLCore::GetUnitsString(u1);
                }
                const double d = std::fabs(GetSeriesValue(m_params.nTrace + 2, 1, nullptr) -
                                           GetSeriesValue(m_params.nDeltaTrace + 2, 1, nullptr));
                // The negative argument is the number of decimals kept: a fraction of 3 gives -3
                // and rounds to thousandths. The difference is absolute, so its sign is not shown.
                text = Platform::FloatToStr(
                    PLCore::round_to(d, -FractionDigits(m_params.nValueFraction), PLCore::drmNearest));
                lines.SetPrefix(kDifferenceLine, "d:");
                lines.SetUnits(kDifferenceLine, " " + unit);
            } else if (line == kCounterLine) {
                double x = kNaN;
                int e = 0;
                PLCore::CalcOptimalValue(m_correctedFreq, x, e, stimulusUnits);
                // The accuracy is reduced to its decade, rounding down: 50 has a logarithm of
                // about 1.7 and gives 1.
                const double accuracyDecade = PLCore::round_to(
                    std::log10(m_params.dCounterAccuracy), 0, PLCore::drmDown);
                // The digits follow from the unit and the accuracy. In MHz, with e = 6, an
                // accuracy of 100 Hz gives 6 - 2 = 4 decimals, the last of which is worth 100 Hz.
                const double digits = e - accuracyDecade;
                // The clamp comes before the cast because converting a double outside the
                // integer's range is undefined. An accuracy of 0 has no finite logarithm; a result
                // that is not finite shows no decimals.
                const int shown = std::isfinite(digits)
                                      ? FractionDigits(static_cast<std::int64_t>(
                                            std::clamp(digits, -1.0, double(kMaxFraction))))
                                      : 0;
                x = PLCore::round_to(x, -shown, PLCore::drmNearest);
                text = std::isnan(x) ? nan : Platform::FormatFloat(Pattern(shown), x);
                // The asterisk marks a count still awaited. The suffix is declared outside the
                // guard, so it also stays on the line when the value is "not available".
                if (m_waitingCounter)
                    suffix = "*";
                lines.SetPrefix(kCounterLine, "c:");
                lines.SetUnits(kCounterLine, " " + PLCore::OrbSubMultiplyUnitByFactor(e) +
                                                 PLCore::GetUnitsString(stimulusUnits) + suffix);
            } else {
                TraceInterface* trace = LineTrace(static_cast<unsigned>(line));
                bool interpolated = false;
                const double v = GetSeriesValue(line, 1, &interpolated);
                if (!m_fixed)
                    lines.SetValue(line, interpolated, v);
                // The mark tells the user that the value was interpolated rather than read at a
                // point.
                const std::string mark = interpolated ? " (!)" : "";
                std::string second;
                const bool smith = trace->GetCoorSystemType() == cstSmith;
                // In a Smith chart the extra response follows the main one in the unit part of the
                // line; if it is missing, the line is shown without it.
                if (smith) {
                    const double z = GetSeriesValue(line, 2, nullptr);
                    const std::string zText = std::isnan(z) ? nan : Platform::FormatFloat(valuePattern, z);
                    if (zText != nan)
                        second = " " + zText +
                                 PLCore::GetExtraUnitsString(trace->GetQuantity(dvtResponse));
                }
                PLCore::CStatStorage* stats = lines.Statistics(line);
                const int count = stats ? static_cast<int>(stats->GetStatInfo().dCount) : 0;
                const auto format = [&](double value) {
                    return std::isnan(value) ? nan : Platform::FormatFloat(valuePattern, value);
                };
                // A missing current value takes precedence over statistics: earlier samples are
                // not shown for a marker that has no reading now.
                if (std::isnan(v) || !m_params.bShowStatInfo) {
                    text = format(v);
                } else if (count >= 2) {
                    const PLCore::SStatInfo s = stats->GetStatInfo();
                    text = format(s.dMin) + "/" + format(s.dMean) + "/" + format(s.dMax) + "/" +
                           format(s.dDeviation);
                } else {
                    // With fewer than two samples a memory trace shows its current value, while
                    // another trace shows "not available" until the second sample.
                    text = trace->GetTraceType() == "Memory" ? format(v) : nan;
                }
                const std::string units = " " +
                                          PLCore::GetUnitsString(trace->GetQuantity(dvtResponse)) +
                                          second + mark;
                lines.SetUnits(line, units);
                SubPointer* pointer = m_pointers[line - 2].get();
                // Pointers are kept for the compact view and for Smith charts, the same condition
                // under which ValidateTracesList creates them. Their index is the trace's, two
                // below the line.
                if (pointer && (m_manager->IsCompact() || smith)) {
                    TPoint point;
                    // A result of 0 means that a place was found; a pointer without one is hidden
                    // instead of staying at its old place.
                    if (lines.IsActive(line) && CalcPointerPos(trace, point, v, m_current) == 0) {
                        pointer->SetPos(point.x, point.y);
                        pointer->Show();
                    } else {
                        pointer->Hide();
                    }
                }
                if (TLabel* label = m_chartLabels[line - 2].get()) {
                    std::string caption = m_caption + ": " + lines.Text(kStimulusLine);
                    if (lines.IsActive(kCounterLine))
                        caption += " " + lines.Text(kCounterLine);
                    // A missing value drops the units as well, including the second value and the
                    // interpolation mark they carry.
                    caption += " " + (std::isnan(v) ? NotAvailable() : text + units);
                    if (lines.IsActive(kDifferenceLine))
                        caption += " " + lines.Text(kDifferenceLine);
                    label->SetCaption(caption);
                }
            }
        } catch (...) {
            text = nan;
        }
        if (text == nan) {
            text = NotAvailable();
            lines.SetUnits(line, suffix);
        }
        lines.SetValueText(line, text);
    }
}

void CMarker::UpdateStat(TraceInterface* trace)
{
    if (m_params.bShowStatInfo)
        SampleStatistics(trace);
    // Automatic counting: of the counting markers at one stimulus only the first asks.
    if (m_params.nCounterState == 1 && trace && trace == SrcTrace(false))
        for (int i = 0; i < CMarkersManager::kMarkers; ++i) {
            CMarker* other = m_manager->Marker(static_cast<unsigned>(i));
            // Markers before this one are looked at first; reaching itself without a stop means
            // that it is the one to ask.
            if (other == this) {
                CountFreq(false);
                break;
            }
            // An earlier activated marker that counts at the same stimulus ends the loop, as does
            // a stimulus that is not a number on either side. If markers 0 and 2 count at one
            // stimulus, marker 2 stops at marker 0 and only marker 0 asks.
            const double a = other->GetFreq(), b = GetFreq();
            if (other->GetActivated() && other->m_params.nCounterState == 1 &&
                (a == b || std::isnan(a) || std::isnan(b)))
                break;
        }
}

void CMarker::SampleStatistics(TraceInterface* trace)
{
    LineList& lines = m_frame->Lines();
    TraceInterface* t1 = SrcTrace(false);
    bool sample;
    if (m_params.nTrace < 0)
        sample = true;
    else if (!m_params.bDeltaMeasure)
        sample = t1 && trace == t1;
    else
        sample = t1 && SrcTrace(true) && trace == t1 && trace == SrcTrace(true);
    if (sample) {
        const double v = t1 && t1->ZeroRange() ? t1->ZeroValue() : m_current;
        // The stimulus is rounded to 12 decimals, so smaller differences between samples do not
        // show up as a deviation.
        if (PLCore::CStatStorage* s = lines.Statistics(kStimulusLine))
            s->AddValue(PLCore::round_to(v, -12, PLCore::drmNearest));
    }
    lines.ResetIterator();
    for (int line = lines.NextLine(); line >= 0; line = lines.NextLine()) {
        if (line < 2 || line > 31 || lines.Traces[line] != trace)
            continue;
        const double v = GetSeriesValue(line, 1, nullptr);
        // A single NaN would spoil the mean and the deviation until the next reset, so it is left
        // out.
        if (!std::isnan(v))
            if (PLCore::CStatStorage* s = lines.Statistics(line))
                s->AddValue(v);
    }
}

void CMarker::StatReset()
{
    if (m_params.bShowStatInfo)
        m_frame->Lines().SetStatistics(true);
}

void CMarker::ValidateTracesList(bool afterRemoval)
{
    LineList& lines = m_frame->Lines();
    if (afterRemoval) {
        for (int i = 0; i < 30; ++i) {
            TraceInterface* t = lines.Traces[i + 2];
            const bool keep = t && std::find(m_lineTraceNames.begin(), m_lineTraceNames.end(),
                                             t->GetName()) != m_lineTraceNames.end();
            SetLineBit(m_params.uLineMask, i + 2, keep);
        }
        lines.Mask = m_params.uLineMask;
        for (int i = 0; i < 33; ++i)
            if (!LineBit(lines.Mask, i))
                lines.Label(i).SetVisible(false);
        TraceInterface* source = SrcTrace(false);
        // The linked trace is looked for by name too and linked again at its new index. If it is
        // gone, the marker is linked to -1, which means no trace.
        if (!m_srcTraceName.empty() && (!source || source->GetName() != m_srcTraceName)) {
            for (int line = 2; line <= 31; ++line)
                if (lines.Traces[line] && lines.Traces[line]->GetName() == m_srcTraceName) {
                    LinkToTrace(line - 2);
                    return;
                }
            LinkToTrace(-1);
        }
        return;
    }
    // The list is collected anew below from the traces with their bit set; the branch above relies
    // on it after a removal.
    m_lineTraceNames.clear();
    TraceInterface* source = SrcTrace(false);
    const bool compact = m_manager->IsCompact();
    for (int i = 2; i <= 31; ++i) {
        TraceInterface* u = lines.Traces[i];
        if (u && source) {
            MeasurementInterface* mu = u->Measurement();
            MeasurementInterface* ms = source->Measurement();
            const bool reversedU = mu && mu->HasReversedSweep();
            const bool reversedS = ms && ms->HasReversedSweep();
            // A line is usable when its trace has exactly the source's start, stop and sweep
            // direction. A hidden trace that matches is neither activated nor deactivated here.
            if (u->GetStimulusStart() != source->GetStimulusStart() ||
                u->GetStimulusStop() != source->GetStimulusStop() || reversedU != reversedS)
                lines.DeactivateLine(i);
            else if (u->GetVisible())
                lines.ActivateLine(i);
        }
        const unsigned t = static_cast<unsigned>(i - 2);
        const bool bit = LineBit(m_params.uLineMask, i);
        if (u && (compact || u->GetCoorSystemType() == cstSmith)) {
            // The pointer is brought in line with the mask: created when wanted and missing,
            // removed when no longer wanted, otherwise given the trace's current colour. A new one
            // takes over the marker's selection.
            if (!m_pointers[t]) {
                if (bit) {
                    AddPointer(t);
                    m_pointers[t]->SetSelected(IsSelected());
                }
            } else if (!bit) {
                RemovePointer(t);
            } else {
                m_pointers[t]->SetPointerColor(u->GetColor());
            }
        } else {
            RemovePointer(t);
        }
        if (u && compact) {
            // Chart labels follow the same steps as the pointers, but exist in the compact view
            // alone, whatever the coordinate system.
            if (!m_chartLabels[t]) {
                if (bit)
                    AddChartLabel(t);
            } else if (!bit) {
                m_chartLabels[t].reset();
            } else {
                m_chartLabels[t]->Edit([&](SLayerRecord& r) { r.Font.Color = u->GetColor(); });
            }
        } else {
            m_chartLabels[t].reset();
        }
        if (u && bit)
            m_lineTraceNames.push_back(u->GetName());
    }
    m_manager->UpdateMarkerChartLabels();
}

void CMarker::RepaintFrame()
{
    if (!m_shown)
        return;
    LineList& lines = m_frame->Lines();
    const TRect r = ChartBounds();
    const int w = m_frame->GetWidth();
    const int need = lines.GetMaxWidth() + 25;
    int width = w;
    if (!m_params.bShowStatInfo) {
        // Without statistics, a change of fewer than 7 pixels is ignored, so the frame does not
        // twitch with each new digit: at a width of 120, a need of 125 changes nothing and 127
        // does.
        if (std::abs(need - w) >= 7)
            width = need;
    } else if (need >= w) {
        width = need;
    } else {
        PLCore::CStatStorage* s = lines.Statistics(kStimulusLine);
        // With statistics the frame grows at once but shrinks only when two samples are there, so
        // it does not collapse during the short "not available" text after a reset.
        if (s && s->GetStatInfo().dCount >= 2)
            width = need;
    }
    m_frame->SetWidth(width);
    int left = m_frame->GetLeft();
    if (left < r.left)
        left = r.left;
    const int lineLeft = m_line->GetLeft();
    // A flipped frame ends on the line's own column: with the line at 300 and a width of 100 it
    // starts at 201 and covers 201 to 300.
    left = m_frame->IsFlipped() ? lineLeft - (width - 1) : lineLeft;
    m_frame->SetPos(left, m_frame->GetTop());
    if (m_activated && m_onRange) {
        if ((!m_frame->IsFlipped() && left + width > r.right) ||
            (m_frame->IsFlipped() && left < r.left))
            m_frame->Flip(false);
    }
    left = m_frame->GetLeft();
    const int height = lines.GetHeight();
    // A position that is not a number (a file or a script may set one) stands in the middle.
    const double pos = std::isfinite(m_params.dFramePos) ? m_params.dFramePos : 50.0;
    const double free = double(r.bottom - r.top - height);
    // The reverse of the percentage stored by Move. The wide clamp keeps an extreme stored place
    // within the range of int, outside of which the cast would be undefined.
    const double topValue = std::clamp(free * 0.01 * pos + r.top, -1e9, 1e9);
    int top = static_cast<int>(topValue);
    top = std::max(top, r.top);
    // The lower limit is applied last, so a frame taller than the plot is aligned with the bottom
    // edge, as in Move.
    top = std::min(top, r.bottom - height);
    left = std::min(left, r.right - width);
    m_frame->SetPos(left, top);
    const SColorTheme* theme =
        m_diagram->GetControl() ? m_diagram->GetControl()->GetTheme() : nullptr;
    const TColor color = theme ? theme->Background : clWhite;
    if (m_frame->GetLabelsColor() != color)
        m_frame->SetLabelsColor(color);
    m_frame->Arrange();
}

void CMarker::Connect(CRelationMarker* relation, int index)
{
    if (index < 0 || index >= static_cast<int>(m_relations.size()))
        return;
    // The counter goes up only for an empty slot; replacing a relation in a used one must not
    // count it twice.
    if (!m_relations[index])
        ++m_connectors;
    m_relations[index] = relation;
    m_connected = true;
}

void CMarker::Disconnect(int index)
{
    // An empty slot is left alone, so a repeated call cannot lower the counter again. The marker
    // counts as connected until its last relation is gone.
    if (index < 0 || index >= static_cast<int>(m_relations.size()) || !m_relations[index])
        return;
    m_relations[index] = nullptr;
    if (--m_connectors == 0)
        m_connected = false;
}

void CMarker::UpdateConnectors()
{
    if (!m_connected)
        return;
    for (CRelationMarker* relation : m_relations)
        if (relation) {
            // The samples a relation has collected belong to the marker's old place, so they are
            // dropped before its values are worked out again.
            relation->StatReset();
            relation->Update();
        }
}

void CMarker::RepaintConnectors()
{
    if (!m_connected)
        return;
    for (CRelationMarker* relation : m_relations)
        if (relation)
            relation->Repaint();
}

void CMarker::BringToFront()
{
    // The order matters: the frame is raised last and lies over the line and the knob. The hot
    // spots take their order from the same layer, so it also decides which control the mouse hits.
    m_line->BringToFront();
    m_knob->BringToFront();
    m_frame->BringToFront();
}

} // namespace DiagramKit
