// The time-domain filter: settings and their accessors, the trace's units for a step response
// in ohms, the checks that make the filter not applicable, the request for a harmonic grid, the
// XML, and the transform of a whole sweep into the time domain.
#include "FltTimeDomain.h"

#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "FltTimeDomainAutomation.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Translate.h"

// Turns a trace's frequency sweep into a response over time or distance. ProcessDataEx collects
// the pieces of a sweep in the filter's own buffers; when the sweep is complete it fits the window
// to the frequency step, runs Transform and replaces the stimulus with an even time or distance
// axis. The window's bounds are kept as time whatever the stimulus type, and distances are worked
// out from speed and reflection when asked for. TraceChanged and MeasurementChanged keep the
// switch and modes in step with trace and channel. UpdateFilter announces changed settings and can
// lead back into ProcessDataEx, which m_Replaying guards.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFltTimeDomain, "TIME_DOMAIN",
                         "FILTER_DYNAMIC")

namespace DiagramKit {

namespace {

using PLCore::WeightWindow::ctBandPass;
using PLCore::WeightWindow::ctLowPass;
using PLCore::WeightWindow::EConversionType;
using PLCore::WeightWindow::ETypeWindow;

constexpr const char* kUnit = "FltTimeDomain";
constexpr const char* kProcessFunction = "CFltTimeDomain::ProcessDataEx";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Used on the filter's buffers and on the caller's pieces alike, so both must come from new[]. The
// pointer is nulled, which makes a second call harmless.
void Release(double*& array)
{
    delete[] array;
    array = nullptr;
}

// Permittivity goes under a square root and into a divisor; the setter and Deserialize both rely
// on this test.
bool ValidPermittivity(double p)
{
    return std::isfinite(p) && p > 0.0;
}

bool ValidConversion(int type)
{
    return type == ctLowPass || type == ctBandPass;
}

bool ValidStimulus(int type)
{
    return type == stTime || type == stDistance;
}

// The windows the automation type library names: none, Hamming, Nuttall.
bool ValidWindow(int type)
{
    return type >= PLCore::WeightWindow::twNone && type <= PLCore::WeightWindow::twNuttall;
}

} // namespace

// NaN marks a bound as not set. The first complete sweep replaces it with the widest window its
// frequency step allows.
CFltTimeDomain::CFltTimeDomain() : m_Start(kNaN), m_Stop(kNaN) {}

CFltTimeDomain::~CFltTimeDomain()
{
    // Frees a sweep that was still being collected; buffers already handed out by ProcessDataEx
    // belong to the caller.
    ResizeBuffer(0, false);
    m_Automation.reset();
}

MeasurementInterface* CFltTimeDomain::Channel() const
{
    return Trace() ? Trace()->Measurement() : nullptr;
}

std::string CFltTimeDomain::SourceResponse() const
{
    return Trace() ? Trace()->GetSrcQuantity(dvtResponse) : std::string();
}

// ---------------------------------------------------------------- accessors

void CFltTimeDomain::SetConversionType(EConversionType type)
{
    if (!ValidConversion(type))
        return;
    m_ConversionType = type;
    // The ohms display holds only for a low-pass step response, so leaving low pass can give the
    // trace its former source back.
    CheckResponseUnits();
}

// Distance is speed times time, halved for a reflection because the signal goes there and back.
// With permittivity 4 and a start of 2e-9 s the speed is half that of light, so a reflection gives
// about 0.15 m.
double CFltTimeDomain::GetStart() const
{
    if (m_StimulusType == stTime)
        return m_Start;
    return kLightSpeed / std::sqrt(m_Permittivity) * m_Start * (m_Reflection ? 0.5 : 1.0);
}

double CFltTimeDomain::GetStop() const
{
    if (m_StimulusType == stTime)
        return m_Stop;
    return kLightSpeed / std::sqrt(m_Permittivity) * m_Stop * (m_Reflection ? 0.5 : 1.0);
}

// The inverse of GetStart: a distance is turned into time with the present speed and reflection
// flag. The stimulus type and permittivity must therefore be set before the bounds.
void CFltTimeDomain::SetStart(double value)
{
    if (m_StimulusType == stTime)
        m_Start = value;
    else if (m_StimulusType == stDistance)
        m_Start = value / m_Speed * (m_Reflection ? 2.0 : 1.0);
}

void CFltTimeDomain::SetStop(double value)
{
    if (m_StimulusType == stTime)
        m_Stop = value;
    else if (m_StimulusType == stDistance)
        m_Stop = value / m_Speed * (m_Reflection ? 2.0 : 1.0);
}

void CFltTimeDomain::SetPermittivity(double permittivity)
{
    // Zero, negative or no number would make the speed infinite or NaN.
    if (!ValidPermittivity(permittivity))
        return;
    // In distance mode the times are rescaled so that the distances shown stay put. From
    // permittivity 1 to 4 the factor is 2: the times double while the speed halves. In time mode
    // the times stay.
    if (m_StimulusType == stDistance) {
        // Needs the old permittivity, so it comes before the new one is stored.
        const double factor = std::sqrt(permittivity / m_Permittivity);
        m_Start *= factor;
        m_Stop *= factor;
    }
    m_Permittivity = permittivity;
    // m_Speed has to follow each change of m_Permittivity, since SetStart, SetStop and the axis
    // use it.
    m_Speed = kLightSpeed / std::sqrt(permittivity);
}

void CFltTimeDomain::SetStimulusType(EStimulusType type)
{
    if (ValidStimulus(type))
        m_StimulusType = type;
}

void CFltTimeDomain::SetWindowType(ETypeWindow type)
{
    if (ValidWindow(type))
        m_WindowType = type;
}

bool CFltTimeDomain::IsComplexChannel()
{
    MeasurementInterface* m = Channel();
    return m && Contains(m->GetResponseQuantity(), "Cmplx");
}

// Asks the channel for a grid whose first frequency equals its step, by starting at stop / n. With
// a stop of 8 GHz and 400 points the start is 20 MHz and the step (8000 - 20) / 399 = 20 MHz. The
// conversion type is not touched here.
void CFltTimeDomain::SetLowPass()
{
    MeasurementInterface* m = Channel();
    if (!m)
        return;
    const int n = m->GetPointsCount();
    if (n <= 0)
        return;
    // ProcessDataEx takes this up when the sweeps turn harmonic, and only then changes to low
    // pass.
    m_SettingLowPass = true;
    DiagramInterface* diagram = Trace()->GetDiagram();
    DiagramControlInterface* control = diagram ? diagram->GetControl() : nullptr;
    if (!control)
        return;
    const double stop = m->GetStimulusStop();
    const std::int64_t multiplier = m->GetStimulusMultiplier();
    // A multiplier of zero or less counts as 1, which keeps the division valid.
    const double divisor = multiplier > 0 ? static_cast<double>(multiplier) : 1.0;
    control->SendDiagramParameter(m, "Stimulus", stop / n / divisor, stop / divisor);
}

// A step response is read as a real value, so going from off to on gives a complex source its
// real-part units. Any other source keeps the units it has.
void CFltTimeDomain::UseStepResponse(bool on)
{
    if (!m_StepResponse && on && Trace()) {
        const std::string source = SourceResponse();
        const char* units = source == "Cmplx"     ? "Re"
                            : source == "Cmplx_Z" ? "Re(Ohm)"
                            : source == "Cmplx_Y" ? "Re(S)"
                                                  : nullptr;
        if (units)
            Trace()->SetQuantity(dvtResponse, units);
    }
    // Stored before the check, which reads it to decide whether the ohms display may stay.
    m_StepResponse = on;
    CheckResponseUnits();
}

// The trace is changed to impedance only when the flag goes on while the step response is on;
// otherwise the flag alone is stored.
void CFltTimeDomain::ShowStepResponseInOhms(bool on)
{
    if (!m_StepInOhms && on && m_StepResponse && Trace()) {
        Trace()->SetSrcQuantity(dvtResponse, "Cmplx_Z");
        Trace()->SetQuantity(dvtResponse, "Re(Ohm)");
    }
    // The check would take the new source for a leftover and undo it if the flag were not yet set.
    m_StepInOhms = on;
    CheckResponseUnits();
}

void CFltTimeDomain::CheckResponseUnits()
{
    TraceInterface* t = Trace();
    MeasurementInterface* m = Channel();
    if (!t || !m)
        return;
    const std::string response = m->GetResponseQuantity();
    const bool lowPass = m_ConversionType == ctLowPass;
    // A plain complex channel with an impedance source on the trace is the ohms display of this
    // filter. It stays only while the filter is on, in low pass, with both step flags set.
    if (response == "Cmplx" && t->GetSrcQuantity(dvtResponse) == "Cmplx_Z") {
        if (m_StepInOhms && m_StepResponse && lowPass && GetEnabled())
            return;
        m_StepInOhms = false;
        // An empty source quantity takes the place of the impedance. The units become the real
        // part if a step response is still shown, else the magnitude in decibels.
        t->SetSrcQuantity(dvtResponse, "");
        t->SetQuantity(dvtResponse,
                       GetEnabled() && lowPass && m_StepResponse ? "Re" : "CMag(dB)");
        return;
    }
    // The channel already delivers impedance or admittance, so there is nothing to convert and the
    // trace's units are left alone.
    if (response == "Cmplx_Z" || response == "Cmplx_Y")
        m_StepInOhms = false;
}

// ---------------------------------------------------------------- notices

void CFltTimeDomain::TraceChanged()
{
    // The former state is kept so that, with the filter off, an update goes out only when the
    // blocking really changes.
    const bool wasBlocked = m_blocked;
    m_blocked = false;
    TraceInterface* t = Trace();
    if (!t)
        return;
    const std::string source = t->GetSrcQuantity(dvtResponse);
    m_ComplexMode = Contains(source, "Cmplx");
    MeasurementInterface* m = t->Measurement();
    const std::string units = t->GetQuantity(dvtResponse);
    const std::string stimulus = t->GetSrcQuantity(dvtStimulus);
    // Reasons that hold whatever the stimulus is: a complex channel whose trace shows no complex
    // source, a power quantity, or a circular chart.
    const bool otherwise = (m && Contains(m->GetResponseQuantity(), "Cmplx") && !m_ComplexMode) ||
                           source == "tms(P)" || source == "dB(P)" || source == "dBm" ||
                           units == "Smith" || units == "Polar";
    const bool notApplicable = !Contains(stimulus, "Hz") || otherwise;
    // Not applicable only for want of the stimulus units, which a channel announces with its
    // first data (a profile is read before them).
    const bool unannounced = stimulus.empty() && !otherwise;
    if (notApplicable)
        m_blocked = true;
    // The stimulus units have arrived for a filter that was waiting. The wait ends before the
    // switch goes on, so it is used once.
    if (!notApplicable && m_EnableWhenAnnounced) {
        m_EnableWhenAnnounced = false;
        SetEnabled(true, false);
        UpdateFilter();
        return;
    }
    if ((GetEnabled() && notApplicable) || m_blocked != wasBlocked) {
        // An enabled filter waits for the announcement switched off, and comes back on above.
        const bool wait = unannounced && (GetEnabled() || m_EnableWhenAnnounced);
        SetEnabled(false, false);
        // Set only after the switch is off. A profile that enables the filter before any data thus
        // ends up off but waiting, and the first notice with "Hz" units turns it on again.
        m_EnableWhenAnnounced = wait;
        UpdateFilter();
    } else if (!unannounced) {
        // The units are known by now, so a wait that did not end in switching on above is dropped.
        m_EnableWhenAnnounced = false;
    }
}

void CFltTimeDomain::MeasurementChanged(bool& reprocess, EMeasureParam what)
{
    if (what == mpAll || what == mpName) {
        MeasurementInterface* m = Channel();
        const std::string name = m ? m->GetName() : std::string();
        // S21 and S12 pass through the device once; any other name, an empty one too, counts as a
        // reflection and halves distances.
        m_Reflection = name != "S21" && name != "S12";
    }
    if (what == mpAll) {
        // Pieces gathered under the former channel settings must not be completed with new ones.
        ResizeBuffer(0, false);
        m_Reported = false;
    }
    if (!GetEnabled())
        return;
    TraceInterface* t = Trace();
    // On an enabled filter of a trace that is no memory trace, only a change of name, info or
    // parameter leaves the reprocess request as it came.
    if (t && t->GetTraceType() != "Memory" && what != mpName && what != mpInfo &&
        what != mpParameter)
        reprocess = false;
    CheckResponseUnits();
}

void CFltTimeDomain::Assign(CFilter* source)
{
    // Null or a filter of another kind gives null here and changes nothing.
    auto* other = dynamic_cast<CFltTimeDomain*>(source);
    if (!other)
        return;
    Switch(other->GetEnabled());
    // Stimulus type and permittivity go before the bounds, because SetStart and SetStop convert
    // with them, and in distance mode a later SetPermittivity would rescale the times.
    SetStimulusType(other->GetStimulusType());
    SetPermittivity(other->GetPermittivity());
    SetStart(other->GetStart());
    SetStop(other->GetStop());
    SetConversionType(other->GetConversionType());
    SetWindowType(other->GetWindowType());
    // Goes before the ohms flag, whose setter changes the trace's units only when the step
    // response is already on.
    UseStepResponse(other->IsStepResponse());
    ShowStepResponseInOhms(other->IsStepResponseInOhms());
    SetAutoZeroMode(other->IsAutoZeroMode());
    SetResponseZeroValue(other->GetResponseZeroValue());
    UpdateStatus();
}

void CFltTimeDomain::UpdateFilter()
{
    UpdateStatus();
    if (Trace())
        FilterParametersUpdated(true);
}

// An explicit switch overrides a pending wait; otherwise a later announcement could turn on a
// filter that was just switched off.
void CFltTimeDomain::Switch(bool on)
{
    m_EnableWhenAnnounced = false;
    SetEnabled(on, false);
}

// Switching on allows a fresh report of bad data. Switching off gives up the ohms display, which
// needs an enabled filter.
void CFltTimeDomain::ChangedEnabled(bool enabled)
{
    if (enabled)
        m_Reported = false;
    else
        CheckResponseUnits();
}

void CFltTimeDomain::UpdateStatus()
{
    m_StatusLine = GetEnabled() ? Platform::Translate(DIAGRAMKIT_DOMAIN, "ВО") : std::string();
}

// ---------------------------------------------------------------- XML

int CFltTimeDomain::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    PLCore::AddAttribute(element, "enabled", GetEnabled());
    // An unset bound is NaN, which the XML library writes "NaN" and reads back as NaN.
    PLCore::AddAttribute(element, "min_value", m_Start);
    // Both bounds go out as time even in distance mode, so they don't depend on the permittivity
    // written with them.
    PLCore::AddAttribute(element, "max_value", m_Stop);
    PLCore::AddAttribute(element, "stim_type", static_cast<int>(m_StimulusType));
    PLCore::AddAttribute(element, "permittivity", m_Permittivity);
    PLCore::AddAttribute(element, "conv_type", static_cast<int>(m_ConversionType));
    PLCore::AddAttribute(element, "window_type", static_cast<int>(m_WindowType));
    PLCore::AddAttribute(element, "step_resp", m_StepResponse);
    PLCore::AddAttribute(element, "step_resp_ohms", m_StepInOhms);
    PLCore::AddAttribute(element, "auto_zero", m_AutoZero);
    PLCore::AddAttribute(element, "zero_value", m_ZeroValue);
    return 0;
}

// The fields are set directly, not through the setters, so that no half-read state rescales the
// bounds or changes the trace's units. An empty element keeps the settings and only switches the
// filter off.
int CFltTimeDomain::Deserialize(PLCore::CXmlNode element, const char*)
{
    bool enabled = false;
    if (element) {
        enabled = PLCore::GetNodeBoolValue(element, "@enabled", false);
        // A bound that is no finite number reads as not set.
        const auto bound = [&](const char* path) {
            const double v = PLCore::GetNodeDoubleValue(element, path, kNaN);
            return std::isfinite(v) ? v : kNaN;
        };
        m_Start = bound("@min_value");
        m_Stop = bound("@max_value");
        // A pair that is equal or reversed, such as 5e-9 and 1e-9, is dropped as a whole. A single
        // set bound is kept.
        if (!std::isnan(m_Start) && !std::isnan(m_Stop) && m_Start >= m_Stop)
            m_Start = m_Stop = kNaN;
        // Values outside an enumeration read as its default.
        const int stimulus = PLCore::GetNodeIntValue(element, "@stim_type", stTime);
        m_StimulusType = ValidStimulus(stimulus) ? static_cast<EStimulusType>(stimulus) : stTime;
        const double permittivity = PLCore::GetNodeDoubleValue(element, "@permittivity", 1.0);
        m_Permittivity = ValidPermittivity(permittivity) ? permittivity : 1.0;
        m_Speed = kLightSpeed / std::sqrt(m_Permittivity);
        const int conversion = PLCore::GetNodeIntValue(element, "@conv_type", ctLowPass);
        m_ConversionType =
            ValidConversion(conversion) ? static_cast<EConversionType>(conversion) : ctLowPass;
        const int window =
            PLCore::GetNodeIntValue(element, "@window_type", PLCore::WeightWindow::twNone);
        m_WindowType =
            ValidWindow(window) ? static_cast<ETypeWindow>(window) : PLCore::WeightWindow::twNone;
        m_StepResponse = PLCore::GetNodeBoolValue(element, "@step_resp", false);
        m_StepInOhms = PLCore::GetNodeBoolValue(element, "@step_resp_ohms", false);
        m_AutoZero = PLCore::GetNodeBoolValue(element, "@auto_zero", true);
        const double zero = PLCore::GetNodeDoubleValue(element, "@zero_value", 0.0);
        m_ZeroValue = std::isfinite(zero) ? zero : 0.0;
    }
    // Comes after the fields, so that the status and the new run see the settings just read.
    Switch(enabled);
    UpdateFilter();
    return 0;
}

// ---------------------------------------------------------------- the transform

void CFltTimeDomain::ResizeBuffer(int n, bool complex)
{
    // The same size keeps the arrays and their contents, and the complex flag is then not looked
    // at. That is why ProcessDataEx checks m_z before it copies an imaginary part.
    if (n == m_BufSize)
        return;
    Release(m_x);
    Release(m_y);
    Release(m_z);
    if (n > 0) {
        const auto size = static_cast<std::size_t>(n);
        m_x = new double[size]();
        m_y = new double[size]();
        if (complex)
            m_z = new double[size]();
    }
    m_BufSize = n > 0 ? n : 0;
}

// The bounds in the units of the axis; an unset bound passes through as NaN, which WriteAxis deals
// with.
void CFltTimeDomain::GetHAxisValues(double& start, double& stop) const
{
    if (m_StimulusType == stDistance) {
        const double k = m_Speed * (m_Reflection ? 0.5 : 1.0);
        start = m_Start * k;
        stop = m_Stop * k;
    } else {
        start = m_Start;
        stop = m_Stop;
    }
}

// The resistance of port 1 for S11 and S21, of port 2 for any other name. Without a channel, or
// with a parameter that is empty or throws, it is 50 ohms.
double CFltTimeDomain::ReferenceImpedance() const
{
    MeasurementInterface* m = Channel();
    if (!m)
        return 50.0;
    const std::string name = m->GetName();
    const char* key = name == "S11" || name == "S21" ? "reference_impedance_re_port1"
                                                     : "reference_impedance_re_port2";
    try {
        const std::string text = m->GetParameter(key);
        return text.empty() ? 50.0 : StrToDouble(text.c_str());
    } catch (const std::exception&) {
        return 50.0;
    }
}

// One report until the filter is switched on again or the whole channel changes, since bad data
// may come with each piece.
void CFltTimeDomain::ReportOnce(const char* expression)
{
    if (m_Reported)
        return;
    m_Reported = true;
    PLCore::Assert(expression, kUnit, kProcessFunction);
}

// Frees the caller's arrays and leaves an empty piece, so nothing of it is passed on.
void CFltTimeDomain::DropPiece(int& offset, int& count, double*& X, double*& Y, double*& Z)
{
    Release(X);
    Release(Y);
    Release(Z);
    offset = 0;
    count = 0;
}

void CFltTimeDomain::WriteAxis(IPropertiesList* properties, double start, double stop) const
{
    if (!properties)
        return;
    // A window not yet set shows 0 .. 1 rather than a range of NaN.
    if (std::isnan(start) || std::isnan(stop)) {
        start = 0.0;
        stop = 1.0;
    }
    properties->SetDoubleProperty(kBlockStimulusStart, start);
    properties->SetDoubleProperty(kBlockStimulusStop, stop);
}

// Takes over the arrays it gets: an accepted piece is copied and freed, and a complete sweep goes
// back in the filter's own arrays, which are the caller's from then on. Until the sweep is
// complete the piece comes back empty.
void CFltTimeDomain::ProcessDataEx(bool& restart, int& size, int& offset, int& count,
                                   double*& X, double*& Y, double*& Z,
                                   IPropertiesList* properties)
{
    if (!GetEnabled())
        return;
    bool changed = false;
    double start = 0.0, stop = 0.0;
    int n = 0; // the points of a complete sweep, 0 while the sweep is incomplete
    // A transform needs a frequency step and so at least two points. With no data on the trace
    // yet, the axis is still given its window.
    if (count < 1 || size < 2) {
        if (Trace() && Trace()->Count() == 0) {
            GetHAxisValues(start, stop);
            WriteAxis(properties, start, stop);
        }
    } else {
        // Compared as size - offset, because offset + count could overflow.
        const bool valid = X && Y && offset >= 0 && offset < size && count <= size - offset;
        if (!valid) {
            // A piece outside the sweep cannot be buffered: it is held back.
            DropPiece(offset, count, X, Y, Z);
        } else {
            if (size != m_BufSize || restart) {
                ResizeBuffer(size, Z != nullptr);
                // A sweep may begin in the middle; the place of its first piece is where it has to
                // come round to.
                m_BufStart = offset;
            }
            if (Z && !m_z) {
                ReportOnce("m_z != NULL");
                // The sweep in progress cannot be completed with this piece: both go.
                DropPiece(offset, count, X, Y, Z);
                ResizeBuffer(0, false);
            } else {
                std::copy(X, X + count, m_x + offset);
                std::copy(Y, Y + count, m_y + offset);
                if (Z)
                    std::copy(Z, Z + count, m_z + offset);
                Release(X);
                Release(Y);
                Release(Z);
                // The sweep is complete when the next place to write is the one it began at. With
                // 401 points begun at 0, a last piece at 300 of 101 points gives 401 % 401 = 0;
                // begun at 200, it ends with the piece that reaches 200.
                if ((offset + count) % size != m_BufStart) {
                    offset = 0;
                    count = 0;
                } else {
                    n = m_BufSize;
                    X = m_x;
                    Y = m_y;
                    Z = m_z;
                    // The arrays have moved to the caller. Without this, the next ResizeBuffer or
                    // the destructor would free them a second time.
                    m_x = m_y = m_z = nullptr;
                    count = n;
                    offset = 0;
                    // Size 0 makes the next piece allocate new buffers.
                    m_BufSize = 0;
                    m_BufStart = 0;
                }
            }
        }
        if (n > 0 && m_ComplexMode) {
            if (!Z) {
                ReportOnce("z!=NULL");
                DropPiece(offset, count, X, Y, Z);
                n = 0;
            } else {
                // Harmonic means that the first frequency equals the step, as in 20, 40, 60 MHz,
                // so that the grid can be carried on down to zero. The comparison is exact: 10,
                // 30, 50 MHz does not qualify.
                const bool notHarmonic = !(X[1] - X[0] == X[0]);
                if (notHarmonic != m_BlockedLowPass) {
                    m_BlockedLowPass = notHarmonic;
                    changed = true;
                    // The grid asked for by SetLowPass has arrived, so the change to low pass can
                    // now be made.
                    if (!notHarmonic && m_SettingLowPass) {
                        m_ConversionType = ctLowPass;
                        m_SettingLowPass = false;
                    }
                }
            }
        }
        if (n > 0) {
            const double span = X[n - 1] - X[0];
            // Written as a negation to catch NaN too. Without a rising frequency there is no step
            // to divide by, so the filter drops the sweep and switches itself off.
            if (!(span > 0.0)) {
                DropPiece(offset, count, X, Y, Z);
                restart = true;
                SetEnabled(false, false);
                UpdateFilter();
                return;
            }
            // A frequency step df repeats the response every 1 / df, so the window is kept within
            // half of that on either side of zero. For 401 points over 8 GHz the limit is 400 /
            // 8e9 * 0.5 = 25 ns.
            const double limit = (n - 1) / span * 0.5;
            if (!std::isfinite(m_Stop) || m_Stop > limit) {
                m_Stop = limit;
                // If the lowered stop no longer lies above the start, the start moves to 1 ns
                // below it, or to 0 when the stop is 1 ns or less.
                if (!(m_Stop > m_Start || std::isnan(m_Start)))
                    m_Start = m_Stop > 1e-9 ? m_Stop - 1e-9 : 0.0;
                changed = true;
            }
            // The negated test is true for NaN as well, so an unset start becomes the lower limit.
            if (!(std::abs(m_Start) <= limit)) {
                m_Start = -limit;
                changed = true;
            }
            Transform(n, X, Y, Z, changed);
            GetHAxisValues(start, stop);
            // The frequencies may be overwritten only now, because Transform takes the step from
            // X. At least two points are certain here, so n - 1 is not zero.
            const double step = (stop - start) / (n - 1);
            for (int k = 0; k < n; ++k)
                X[k] = start + k * step;
        } else {
            GetHAxisValues(start, stop);
        }
        WriteAxis(properties, start, stop);
        // The replay runs this filter again on the stored sweep; it finds the settings
        // adjusted and changes nothing more. The arrays handed out above are the caller's.
        if (changed && !m_Replaying) {
            m_Replaying = true;
            try {
                UpdateFilter();
            } catch (...) {
                // A flag left set would keep every later change of settings from being announced.
                m_Replaying = false;
                throw;
            }
            m_Replaying = false;
        }
    }
    if (properties)
        properties->SetStringProperty(kBlockStimulusQuantity,
                                      m_StimulusType == stDistance ? "m" : "s");
}

void CFltTimeDomain::Transform(int n, const double* X, double* Y, double* Z, bool& changed)
{
    const double df = (X[n - 1] - X[0]) / (n - 1);
    // Start and step of the window, as turns of phase per frequency step. For the widest window,
    // from -1 / (2 df) to 1 / (2 df), a is -0.5 and w is 1 / (n - 1).
    const double a = m_Start * df;
    const double w = (m_Stop - m_Start) * df / (n - 1);
    const auto N = static_cast<std::size_t>(n);
    // Data without an imaginary part is weighted and transformed in place; the conversion type and
    // step response play no part.
    if (!Z) {
        m_Window.Prepare(m_WindowType, n, 6.0, 6.0, 6.0, true);
        for (int i = 0; i < n; ++i)
            Y[i] *= m_Window.Window(i);
        m_Czt.Transform(a, w, static_cast<unsigned>(n), Y, static_cast<unsigned>(n), Y, true);
        return;
    }
    // Low pass needs the samples to continue evenly down to zero frequency. On any other grid band
    // pass takes over, and the caller announces the change.
    if (m_ConversionType == ctLowPass && m_BlockedLowPass) {
        m_ConversionType = ctBandPass;
        changed = true;
    }
    const bool lowPass = m_ConversionType != ctBandPass;
    if (m_AutoZero && m_ConversionType == ctLowPass) {
        // A straight line through the first two samples, carried on to zero frequency and rounded
        // to two decimals: 0.98 and 0.95 give 2 * 0.98 - 0.95 = 1.01.
        const double v = PLCore::round_to(2.0 * Y[0] - Y[1], -2, PLCore::drmNearest);
        if (v != m_ZeroValue)
            m_ZeroValue = v;
    }
    int M = 1;
    if (!lowPass) {
        m_Window.Prepare(m_WindowType, n, 6.0, 6.0, 6.0, true);
        if (m_Input.size() != N)
            m_Input.resize(N);
        for (int i = 0; i < n; ++i)
            m_Input[static_cast<std::size_t>(i)] =
                std::complex<double>(Y[i], Z[i]) * m_Window.Window(i);
    } else {
        // The window spans frequencies -n to n with its middle, index n, at zero. Only the upper
        // half is used: sample i gets weight n + i, up to the last index 2n.
        m_Window.Prepare(m_WindowType, 2 * n + 1, 6.0, 6.0, 6.0, true);
        if (m_Input.size() != N + 1)
            m_Input.resize(N + 1);
        // Index 0 holds the value at zero frequency, which the sweep can't measure; the sweep's
        // samples follow at 1 to n.
        m_Input[0] = std::complex<double>(m_ZeroValue, 0.0);
        // M becomes the smallest power of two that is at least 2n, for example 1024 for 401
        // points.
        while (2 * n > M)
            M *= 2;
        double gain = 1.0;
        if (m_StepResponse) {
            if (m_WindowType == PLCore::WeightWindow::twNuttall)
                gain = 4.0 / 11.0;
            else if (m_WindowType == PLCore::WeightWindow::twHamming)
                gain = 0.54;
        }
        for (int i = 1; i <= n; ++i)
            m_Input[static_cast<std::size_t>(i)] =
                std::complex<double>(Y[i - 1], Z[i - 1]) * (m_Window.Window(n + i) * gain);
        if (m_StepResponse) {
            // M depends on n alone, so the table stays valid as long as the number of points does.
            if (m_StepTable.size() != N) {
                m_StepTable.assign(N, std::complex<double>(0.0, 0.0));
                // Multiplying by the transform of a step of M / 2 ones turns an impulse response
                // into a step response. That transform is 1 - i cot(pi k / M) for odd harmonics k
                // and zero for even ones; with k = t + 1, only even t are filled.
                for (std::size_t t = 0; t < N; t += 2)
                    m_StepTable[t] = std::complex<double>(
                        1.0, -1.0 / std::tan(std::numbers::pi * static_cast<double>(t + 1) / M));
            }
            // With n at least 2, M is at least 4, so the integer division does not give zero.
            m_Input[0] *= static_cast<double>(M / 4);
            for (std::size_t i = 1; i <= N; ++i)
                m_Input[i] *= m_StepTable[i - 1];
        }
    }
    // The result overwrites Y and Z, which is possible because their samples are already in
    // m_Input.
    m_Czt.Transform(a, w, m_Input, static_cast<unsigned>(n), Y, Z, true);
    if (lowPass && m_StepResponse) {
        // Depends only on the number of points: for 401 it is 2 * 402 / 1024, about 0.785. It has
        // to be applied before the change to ohms, which is not linear.
        const double s = 2.0 * (n + 1) / M;
        for (int k = 0; k < n; ++k) {
            Y[k] *= s;
            Z[k] *= s;
        }
        // Turns a reflection coefficient into an impedance: 0.2 at 50 ohms gives 1.2 * 50 / 0.8 =
        // 75 ohms. Only the real part is converted.
        if (m_StepInOhms) {
            const double z0 = ReferenceImpedance();
            for (int k = 0; k < n; ++k)
                Y[k] = (1.0 + Y[k]) * z0 / (1.0 - Y[k]);
        }
    }
}

// ---------------------------------------------------------------- automation

Platform::IDispatch* CFltTimeDomain::GetAutomationInterface()
{
    // Made on the first request and kept, so later requests use the same object.
    if (!m_Automation)
        m_Automation = std::make_unique<CPluginAutomation<TFltTimeDomain_COMImpl>>();
    return m_Automation->Dispatch(this);
}

} // namespace DiagramKit
