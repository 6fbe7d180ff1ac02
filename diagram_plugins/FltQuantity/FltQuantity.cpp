// The quantity conversion filter: modes, automatic units, the per-piece conversions (phase
// unwrapping, streaming group delay, the whole-sweep minimum-phase delay, Smith chart form,
// power and voltage rows), the reference level, the XML and the library's exports.
#include "FltQuantity.h"

#include <cmath>
#include <exception>
#include <numbers>
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PluginExport.h"
#include "DiagramKit/TraceStatic.h"
#include "FltQuantityAutomation.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Fourier.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"

// Converts the response values of a trace, piece by piece and in the arrays it is handed, from the
// quantity they arrive in to another one. Mode is a 1-based row of the conversion table, 0 for
// none; it is chosen from the trace's source quantity, from units read from XML or from units set
// on the trace, and every choice is settled in SetMode, which also clears the state left by
// earlier pieces. ProcessDataEx then picks the conversion by the row's id. Phase unwrapping and
// group delay carry values from one piece to the next, so pieces must come in sweep order; the
// minimum-phase delay holds points back until the sweep is complete.
DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, DiagramKit::CFltQuantity, "QUANTITY",
                         "FILTER_DYNAMIC")

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "FltQuantity";
constexpr const char* kProcessFunction = "CFltQuantity::ProcessDataEx";
constexpr int kNoPhase = 666; // no previous phase known: the next point is not compared
constexpr double kDegrees = 180.0 / std::numbers::pi;

// The conversion id of a 1-based mode.
int ModeId(int mode)
{
    return PLCore::GetModeIndex(mode - 1);
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The pointer is taken by reference and nulled, so a second call does nothing. It is also used on
// the arrays of a piece, which therefore must have been allocated with new[].
void Release(double*& array)
{
    delete[] array;
    array = nullptr;
}

} // namespace

CFltQuantity::CFltQuantity() = default;

CFltQuantity::~CFltQuantity()
{
    m_Automation.reset();
    // A SweepSize of 0 means that no buffers are held, so this call either frees both or returns
    // at once.
    ResizeBuffer(0);
}

// ---------------------------------------------------------------- modes

std::string CFltQuantity::SourceQuantity()
{
    return Trace() ? Trace()->GetSrcQuantity(dvtResponse) : std::string();
}

// Returns a 1-based mode, or 0 when no row fits. Several rows may share source and destination: if
// rows 4 and 9 (from 0) both match, the result is 5, or 10 when `last` is set.
int CFltQuantity::FindRow(const std::string& source, const std::string& destination, bool last)
{
    int found = 0;
    for (int i = 0; i < PLCore::GetModeCount(); ++i) {
        if (PLCore::GetModeSrc(i) == source && PLCore::GetModeDst(i) == destination) {
            found = i + 1;
            if (!last)
                break;
        }
    }
    return found;
}

void CFltQuantity::SetMode(int mode)
{
    // The count itself is a valid mode because modes start at 1; anything outside becomes 0, no
    // conversion.
    if (mode < 0 || mode > PLCore::GetModeCount())
        mode = 0;
    // The mode can change in the middle of a sweep. With this marker the next piece starts its
    // turn count at 0 and does not compare its first point with a phase from before the change.
    PhaseTurns = kNoPhase;
    LastPhase = 0.0;
    Mode = mode;
    ResizeBuffer(0);
    m_MissingZReported = false;
    TraceInterface* t = Trace();
    if (t) {
        if (mode != 0) {
            const std::string destination = PLCore::GetModeDst(mode - 1);
            // This has to be worked out before SetQuantity below replaces the old quantity: it
            // notes a change from units without dB to units with dB on a trace with a fixed
            // reference. TraceChanged uses it up when it restores the dB scale.
            ToDbSwitch = t->IsFixedRef() && !Contains(t->GetQuantity(dvtResponse), "dB") &&
                         Contains(destination, "dB");
            t->SetQuantity(dvtResponse, destination.c_str());
        } else {
            t->SetQuantity(dvtResponse, "");
        }
        const std::string source = SourceQuantity();
        const int id = mode != 0 ? ModeId(mode) : 0;
        ECoorSystemType system = cstLinear;
        // Rows into "Smith" (from complex data and from magnitude and phase) draw on the chart.
        if (mode != 0 && (id == 108 || id == 40))
            system = cstSmith;
        else if (mode == 0 && source == "Smith")
            system = cstSmith;
        else if (mode == 0 && source == "IQ")
            system = cstPoints;
        else if (t->GetQuantity(dvtResponse) == "dBc/Hz")
            system = cstLogarithmic;
        t->SetCoorSystemType(system);
    }
    // The enabled state follows the mode, so a filter that has been through here is on exactly
    // when it has a row.
    SetEnabled(mode != 0, false);
}

// Proposes a mode for the present source quantity. A result of -1 means leave the mode alone, and
// Mode is then untouched; with any other result Mode has already been overwritten, but the trace
// has not been told, so the caller must still go through SetMode.
int CFltQuantity::AutoUnits()
{
    TraceInterface* t = Trace();
    if (!t)
        return -1;
    const std::string s = SourceQuantity();
    if (GetEnabled()) {
        if (Mode < 1)
            return -1;
        // A row that still starts from the trace's quantity is kept, so a choice made earlier
        // outlives an unrelated change.
        if (PLCore::GetModeSrc(Mode - 1) == s)
            return -1;
    }
    if (s == "Cmplx")
        return Mode = PLCore::GetModeByID(113);
    if (s == "Cmplx_Z")
        return Mode = PLCore::GetModeByID(114);
    if (s == "Cmplx_Y")
        return Mode = PLCore::GetModeByID(115);
    const std::string type = t->GetTraceType();
    bool memoryWithSource = false;
    if (type == "Memory")
        if (auto* memory = dynamic_cast<ITraceStatic*>(t))
            memoryWithSource = memory->GetSource() != nullptr;
    if (type == "Math" || memoryWithSource)
        return Mode = 0;
    if (s == "tms(P)")
        Mode = PLCore::GetModeByID(300);
    // Settings loaded as disabled keep these two sources unconverted; the complex sources and
    // "tms(P)" above are proposed regardless.
    if (!LoadedDisabled) {
        if (s == "mW")
            Mode = PLCore::GetModeByID(208);
        else if (s == "tms(P)/Hz")
            Mode = PLCore::GetModeByID(303);
    }
    if (Mode == 0)
        return 0;
    // Whatever was kept or proposed must read the present source. A row from "mW" left over when
    // the source has become "phase" falls back to 0 here.
    if (PLCore::GetModeSrc(Mode - 1) != s)
        Mode = 0;
    return Mode;
}

void CFltQuantity::MeasurementChanged(bool&, EMeasureParam what)
{
    if (what != mpAll && what != mpStimulusQuantity && what != mpResponseQuantity)
        return;
    // Taken before AutoUnits, which may write to Mode itself.
    int mode = Mode;
    const int proposed = AutoUnits();
    if (proposed != -1)
        mode = proposed;
    TraceInterface* t = Trace();
    // Units loaded from XML may name a row that could not be found while the source quantity was
    // still unknown. They wait here until a row fits, then win over the automatic proposal and are
    // dropped, so that later changes are free to choose again.
    if (!PendingUnits.empty() && t && t->GetTraceType() != "Memory") {
        if (const int row = FindRow(SourceQuantity(), PendingUnits, false)) {
            mode = row;
            SetMode(mode);
            PendingUnits.clear();
        }
    }
    // Runs even when the mode is the same, which restarts phase unwrapping and throws away a
    // partly buffered sweep.
    SetMode(mode);
    UpdateStatus();
}

// Nothing to do: ProcessDataEx asks for the enabled state at every piece.
void CFltQuantity::ChangedEnabled(bool) {}

void CFltQuantity::UpdateStatus()
{
    // Without a conversion the values keep their source quantity, so that is the one described.
    const std::string units = Mode >= 1 ? PLCore::GetModeDst(Mode - 1) : SourceQuantity();
    m_StatusLine = PLCore::GetDescriptionString(units);
}

void CFltQuantity::UpdateFilter()
{
    UpdateStatus();
    if (Trace())
        FilterParametersUpdated(true);
}

void CFltQuantity::Assign(CFilter* source)
{
    auto* other = dynamic_cast<CFltQuantity*>(source);
    if (!other)
        return;
    SetEnabled(other->GetEnabled(), false);
    // SetMode comes second and sets the enabled state from the mode. Phase, delay and sweep state
    // are not copied; this filter starts its own.
    SetMode(other->GetMode());
    UpdateStatus();
}

// ---------------------------------------------------------------- the trace's scale and units

double CFltQuantity::NumberParameter(const char* name, double fallback)
{
    MeasurementInterface* m = Trace() ? Trace()->Measurement() : nullptr;
    if (!m)
        return fallback;
    // Empty text gives the fallback directly, and text that is no number makes StrToDouble throw,
    // which ends in the same fallback.
    try {
        const std::string text = m->GetParameter(name);
        return text.empty() ? fallback : StrToDouble(text.c_str());
    } catch (const std::exception&) {
        return fallback;
    }
}

// Does two things: moves a fixed reference to the measurement's reference level, and lets the mode
// follow units that were set on the trace directly. Busy keeps the scale setters called in here
// from starting the work again.
void CFltQuantity::TraceChanged()
{
    TraceInterface* t = Trace();
    if (Busy || !t)
        return;
    MeasurementInterface* m = t->Measurement();
    const std::string source = SourceQuantity();
    const std::string level = m ? m->GetParameter("reference_level") : std::string();
    if (source == "mW" && !level.empty()) {
        const double bandwidth = NumberParameter("filter_bandwidth", 1.0);
        const double impedance = NumberParameter("impedance", 50.0);
        bool parsed = true;
        double ref = 0.0;
        try {
            // The level is logarithmic and the source linear: a level of 10 gives 10 mW and a
            // level of -20 gives 0.01 mW. The conversion below then brings it to the displayed
            // units.
            ref = std::pow(10.0, 0.1 * StrToDouble(level.c_str()));
        } catch (const std::exception&) {
            // A level that is no number leaves the scale as it was.
            parsed = false;
        }
        if (parsed) {
            if (Mode > 1) {
                const int id = ModeId(Mode);
                ref = PLCore::PlainConvert(id, ref, id == 210 ? bandwidth : impedance);
                ref = PLCore::round_to(
                    ref, -PLCore::GetUnitsFractionSize(PLCore::GetModeDst(Mode - 1)),
                    PLCore::drmNearest);
            }
            Busy = true;
            const bool fixed = t->IsFixedRef();
            if (fixed && t->GetRefPosition() != 10)
                t->SetRefPosition(10);
            const bool dB = Contains(t->GetQuantity(dvtResponse), "dB");
            // The division of a dB scale is remembered while dB units are shown and no change to
            // dB is pending. During such a change the present division still belongs to the linear
            // scale and must not overwrite it.
            if (fixed && dB && !ToDbSwitch)
                SavedScaleDiv = t->GetScaleDiv();
            // Nothing is set when the reference already matches, so repeated notifications leave
            // the scale alone.
            if (fixed && t->GetScaleRef() != ref) {
                if (!dB) {
                    // A tenth of the reference per division makes ten divisions reach from the
                    // reference to zero: 0.01 gives 0.001 each.
                    t->SetScale(ref, ref * 0.1);
                } else if (ToDbSwitch) {
                    t->SetScale(ref, SavedScaleDiv);
                    ToDbSwitch = false;
                } else {
                    t->SetScaleRef(ref);
                }
            }
            Busy = false;
        }
    }
    const std::string units = t->GetQuantity(dvtResponse);
    // Reached with units that do not match the current row. Units equal to the source mean no
    // conversion; otherwise the first row joining the two is taken, and if there is none the mode
    // stays.
    if (t->GetTraceType() != "Math" && Mode >= 1 && !source.empty() && !units.empty() &&
        !(PLCore::GetModeSrc(Mode - 1) == source && PLCore::GetModeDst(Mode - 1) == units)) {
        if (units == source) {
            SetMode(0);
        } else if (const int row = FindRow(source, units, false)) {
            SetMode(row);
            UpdateFilter();
        }
    }
}

// ---------------------------------------------------------------- XML

int CFltQuantity::Serialize(PLCore::CXmlNode element, const char*)
{
    if (!element)
        return 0;
    element.SetAttribute("enabled", GetEnabled() ? "true" : "false");
    if (GetEnabled() && Mode >= 1)
        element.SetAttribute("units", PLCore::GetModeDst(Mode - 1));
    return 0;
}

int CFltQuantity::Deserialize(PLCore::CXmlNode element, const char*)
{
    Mode = 0;
    if (element) {
        const bool enabled = element.GetAttribute("enabled").value_or("") == "true";
        LoadedDisabled = !enabled;
        if (enabled) {
            // The row is looked up with the source known now. If none fits, Mode becomes 0 and the
            // units stay pending for MeasurementChanged, which tries again when the quantity
            // changes.
            PendingUnits = element.GetAttribute("units").value_or("");
            Mode = FindRow(SourceQuantity(), PendingUnits, true);
        }
    }
    // Automatic units are asked for only when no units were loaded; otherwise they would replace
    // the user's setting.
    if (PendingUnits.empty()) {
        const int proposed = AutoUnits();
        if (proposed != -1)
            Mode = proposed;
    }
    SetMode(Mode);
    UpdateStatus();
    return 0;
}

// ---------------------------------------------------------------- processing

void CFltQuantity::ResizeBuffer(int n)
{
    // An unchanged size keeps the arrays with their contents. A real change discards the contents,
    // and the new arrays are not initialised.
    if (n == SweepSize)
        return;
    Release(SweepX);
    Release(SweepY);
    if (n > 0) {
        SweepX = new double[static_cast<std::size_t>(n)];
        SweepY = new double[static_cast<std::size_t>(n)];
    }
    SweepSize = n > 0 ? n : 0;
}

bool CFltQuantity::HasExtraResponse(const double* Z)
{
    if (Z)
        return true;
    // Reported once per mode: a live trace would otherwise report every piece.
    if (!m_MissingZReported) {
        m_MissingZReported = true;
        PLCore::Assert("Z!=NULL", kUnit, kProcessFunction);
    }
    return false;
}

// The arrays are passed by reference because some conversions free, swap or replace them; after
// the call the caller must use the pointers, offset and count as they stand then. An unusable
// piece, with no points or no X or Y, is left as it is.
void CFltQuantity::ProcessDataEx(bool& restart, int& size, int& offset, int& count, double*& X,
                                 double*& Y, double*& Z, IPropertiesList* properties)
{
    if (count <= 0 || !X || !Y)
        return;
    // Stands before the check of the enabled state, so phase data is converted with the filter off
    // too, and any later conversion works on the converted values.
    if (SourceQuantity() == "phase")
        for (int i = 0; i < count; ++i)
            Y[i] = PLCore::PlainConvert(106, Y[i], 0.0);
    if (!GetEnabled() || Mode < 1)
        return;
    const int id = ModeId(Mode);
    switch (id) {
    case 111:
        if (!HasExtraResponse(Z))
            return;
        // The extra response becomes the response: Y's own array is freed first and Z is nulled
        // afterwards, so the array has one owner.
        delete[] Y;
        Y = Z;
        Z = nullptr;
        return;
    case 110:
    case 114:
    case 115:
        Release(Z);
        return;
    case 102:
    case 112:
        if (!HasExtraResponse(Z))
            return;
        // Both ids need the unwrapped phase; 102 goes on to the delay, since a jump of 360 degrees
        // between two points would show up there as a spike.
        UnwrapPhase(offset, count, Y, Z);
        if (id == 102)
            ProcessDataGroupDelay(restart, size, offset, count, X, Y);
        return;
    case 105:
        MinimumPhaseDelay(restart, size, offset, count, X, Y, Z);
        return;
    case 108:
    case 40:
        if (!HasExtraResponse(Z))
            return;
        for (int i = 0; i < count; ++i) {
            if (id == 108) {
                // The magnitude is held in a local because the conversion on the next line still
                // needs the original Y. For 3 and 4 the magnitude stored is 5.
                const double m = std::hypot(Y[i], Z[i]);
                Z[i] = PLCore::PlainConvert(101, Y[i], Z[i]);
                Y[i] = m;
            } else {
                // Magnitude and phase in radians: the magnitude stays, the phase in degrees.
                Z[i] *= kDegrees;
            }
        }
        if (properties)
            properties->SetDoubleProperty("ex_response_fraction", 2.0);
        return;
    case 36:
        // Magnitude and phase in radians (as the neighbouring rows read them) to the phase.
        if (!HasExtraResponse(Z))
            return;
        for (int i = 0; i < count; ++i)
            Y[i] = Z[i] * kDegrees;
        Release(Z);
        return;
    default:
        break;
    }
    // The impedance is read once per piece, not per point, and is 50 when the measurement gives no
    // usable value.
    if (id >= 200 && id <= 207) {
        const double impedance = NumberParameter("impedance", 50.0);
        for (int i = 0; i < count; ++i)
            Y[i] = PLCore::PlainConvert(id, Y[i], impedance);
        return;
    }
    if (id == 210) {
        const double bandwidth = NumberParameter("filter_bandwidth", 1.0);
        for (int i = 0; i < count; ++i)
            Y[i] = PLCore::PlainConvert(210, Y[i], bandwidth);
        return;
    }
    // The rows left over must convert point by point. One that does not is reported and the data
    // stays unconverted.
    if (!(PLCore::GetModePlain(Mode - 1) && id != 0)) {
        PLCore::Assert("GetModePlain(Mode - 1) == true && ID != 0", kUnit, kProcessFunction);
        return;
    }
    // The second value of a point, if there is one, goes in as the parameter. The result is a
    // single value, so Z is freed afterwards.
    for (int i = 0; i < count; ++i)
        Y[i] = PLCore::PlainConvert(id, Y[i], Z ? Z[i] : 0.0);
    Release(Z);
}

namespace {

// True when sqrt(y * y + z * z) is surely not above `limit`, decided without std::hypot: the
// squares carry a few units of rounding, far inside the margin; outside the range where the
// squares stay normal numbers nothing is decided here.
bool SurelyNotAbove(double y, double z, double limit)
{
    // Written with a negation so that a NaN limit is refused as well as 0; the caller then
    // computes the exact magnitude.
    if (!(limit > 1e-150 && limit < 1e150))
        return false;
    return y * y + z * z < limit * limit * (1.0 - 1e-9);
}

} // namespace

// Turns pairs of real and imaginary parts into a continuous phase in degrees. Neighbours of 170
// and -170 differ by 340, more than 180, so a turn is added and the second becomes 190; from -170
// to 170 a turn is taken away and the result is -190. A difference of exactly 180 either way adds
// none. The count must be at least 1, which ProcessDataEx ensures.
void CFltQuantity::UnwrapPhase(int offset, int count, double* Y, double*& Z)
{
    if (offset == 0) {
        PhaseTurns = 0;
        LastPhase = 0.0;
    }
    // Members in locals: the stores to Y cannot alias them, so the loop keeps them in registers.
    int turns = PhaseTurns;
    double last = LastPhase;
    const bool first = offset == 0;
    // A later piece already knows the offset and subtracts it in the same pass; the first piece
    // finds its reference point only at its end and subtracts it afterwards.
    const double shift = first ? 0.0 : PhaseOffset;
    double best = 0.0;
    int reference = 0;
    double referencePhase = 0.0;
    if (first) {
        best = std::hypot(Y[0], Z[0]);
        if (std::isnan(best))
            best = 0.0;
    }
    for (int i = 0; i < count; ++i) {
        const double y = Y[i], z = Z[i];
        // The origin has no direction. It is written as phase 0 before the shift, and neither the
        // turn count nor the last phase moves, so the next point is compared with the last real
        // one.
        if (y == 0.0 && z == 0.0) {
            Y[i] = 0.0 - shift;
            continue;
        }
        const double p = std::atan2(z, y) * kDegrees;
        if (std::isnan(p)) {
            // A null point: no turn is counted and the last phase stays.
            Y[i] = p - shift;
            continue;
        }
        if (i > 0 || !first) {
            // No earlier phase is known after a change of mode in mid-sweep, so counting starts
            // here without a comparison.
            if (turns == kNoPhase) {
                turns = 0;
            } else {
                const double d = last - p;
                if (d > 180.0)
                    ++turns;
                if (!(d >= -180.0))
                    --turns;
            }
        } else {
            referencePhase = p;
        }
        last = p;
        Y[i] = (turns * 360.0 + p) - shift;
        // Only the first piece looks for the reference point (the largest magnitude).
        if (first && !SurelyNotAbove(y, z, 1.1 * best)) {
            const double m = std::hypot(y, z);
            // A new reference must be more than a tenth larger than the old one. With magnitudes
            // 1, 1.05 and 1.2 the second does not replace the first, but the third does.
            if (m > 1.1 * best) {
                best = m;
                reference = i;
                referencePhase = p;
            }
        }
    }
    PhaseTurns = turns;
    LastPhase = last;
    if (first) {
        // This is the number of whole turns, in degrees, counted up to the reference point.
        // Subtracting it gives that point its own phase back: 190 with a plain phase of -170
        // yields 360, and the whole trace moves down by 360. Later pieces subtract the same amount
        // and so join on without a step.
        PhaseOffset = Y[reference] - referencePhase;
        if (std::isnan(PhaseOffset))
            PhaseOffset = 0.0;
        for (int i = 0; i < count; ++i)
            Y[i] -= PhaseOffset;
    }
    Release(Z);
}

double CFltQuantity::DelaySlope(double x, double y) const
{
    const SDelayPoint& before = DelayHistory[0];
    return DelaySlope(before, x, y);
}

// Group delay is the negative slope of phase over frequency; with degrees and hertz the factor
// gives nanoseconds. A phase falling 36 degrees over 1e6 Hz gives 100. Two points at the same x
// give 0 instead of a division by zero.
double CFltQuantity::DelaySlope(const SDelayPoint& before, double x, double y)
{
    if (x == before.x)
        return 0.0;
    return (y - before.y) / (x - before.x) * (-1e9 / 360.0);
}

// Each inner point gets the slope between its two neighbours, so output runs one point behind
// input. A sweep of 5 in pieces of 3 and 2 first gives points 0 and 1; the second piece then gives
// 2 and 3 and, as it ends the sweep, point 4 as well, with its offset moved from 3 to 2.
void CFltQuantity::ProcessDataGroupDelay(bool&, int& size, int& offset, int& count, double*& X,
                                         double*& Y)
{
    const bool endsSweep = static_cast<long long>(offset) + count == size;
    const int newCount = count - (offset == 0 ? 1 : 0) + (endsSweep ? 1 : 0);
    const int newOffset = offset - (offset > 0 ? 1 : 0);
    // Only a last piece that does not also start the sweep grows, by one point, and needs new
    // arrays. In other cases the result fits into the arrays that came in.
    const bool allocate = newCount > count;
    double* outX = allocate ? new double[static_cast<std::size_t>(newCount)] : X;
    double* outY = allocate ? new double[static_cast<std::size_t>(newCount)] : Y;
    // The history in locals: in place, the stores to the arrays cannot alias it.
    SDelayPoint before = DelayHistory[0];
    SDelayPoint last = DelayHistory[1];
    int written = 0;
    int i = 0;
    // Points before the sweep's start only move the history.
    for (; i < count && static_cast<long long>(offset) + i < 0; ++i) {
        before = last;
        last = {X[i], Y[i]};
    }
    // The sweep's first point starts the history and gives no value yet.
    if (i < count && static_cast<long long>(offset) + i == 0) {
        before = last = {X[i], Y[i]};
        ++i;
    }
    // Each later point gives the slope at the point before it. The point is read before its
    // slot is written: in place, written never passes i.
    for (; i < count; ++i) {
        const double x = X[i], y = Y[i];
        outX[written] = last.x;
        outY[written] = DelaySlope(before, x, y);
        ++written;
        before = last;
        last = {x, y};
    }
    DelayHistory[0] = before;
    DelayHistory[1] = last;
    // The sweep's last point has no right neighbour, so its slope is taken from the point before
    // it to itself.
    if (static_cast<long long>(newOffset) + written == static_cast<long long>(size) - 1 &&
        written < newCount) {
        outX[written] = DelayHistory[1].x;
        outY[written] = DelaySlope(DelayHistory[1].x, DelayHistory[1].y);
        ++written;
    }
    if (allocate) {
        delete[] X;
        delete[] Y;
        X = outX;
        Y = outY;
    }
    offset = newOffset;
    count = written;
}

void CFltQuantity::MinimumPhaseDelay(bool& restart, int& size, int& offset, int& count,
                                     double*& X, double*& Y, double*& Z)
{
    if (size < 2)
        return;
    if (offset < 0 || static_cast<long long>(offset) + count > size) {
        // A piece outside the sweep cannot be buffered: it is held back.
        Release(X);
        Release(Y);
        Release(Z);
        offset = 0;
        count = 0;
        return;
    }
    // The offset of the first piece is kept because a sweep may begin in the middle and wrap
    // round.
    if (size != SweepSize || restart) {
        ResizeBuffer(size);
        SweepStart = offset;
    }
    for (int i = 0; i < count; ++i) {
        SweepX[offset + i] = X[i];
        SweepY[offset + i] = Y[i];
    }
    Release(X);
    Release(Y);
    // The output has other points than the piece: an extra response would not fit them.
    Release(Z);
    // Of 10 points starting at 4, the piece ending at 10 gives 0 and is held back; the piece
    // ending at 4 matches the start and completes the sweep. A held piece leaves as an empty one.
    if ((offset + count) % size != SweepStart) {
        offset = 0;
        count = 0;
        return;
    }
    const int n = SweepSize;
    // The buffers themselves become the output. Nulling the members hands them over, and a
    // SweepSize of 0 makes the next piece allocate new ones.
    X = SweepX;
    Y = SweepY;
    SweepX = SweepY = nullptr;
    SweepSize = 0;
    SweepStart = 0;
    count = n;
    offset = 0;
    const double span = X[n - 1] - X[0];
    // The comparison also catches a NaN span. The filter then turns itself off and sends out an
    // empty piece with a restart.
    if (!(span > 0.0)) {
        offset = 0;
        count = 0;
        restart = true;
        SetEnabled(false, false);
        UpdateFilter();
        return;
    }
    // The next power of two strictly above n: 201 points give 256, and 256 give 512. The sweep
    // sits in the middle, from index 27 for 201 points, with zeros on both sides.
    const int m = 1 << (static_cast<int>(std::floor(std::log2(static_cast<double>(n)))) + 1);
    const int start = (m - n) / 2;
    m_Re.assign(static_cast<std::size_t>(m), 0.0);
    m_Im.assign(static_cast<std::size_t>(m), 0.0);
    // Decibels to nepers, about 0.1151 per dB: 20 dB become 2.303, the natural logarithm of 10.
    const double toNepers = 1.0 / (20.0 * std::log10(std::numbers::e));
    for (int i = 0; i < n; ++i)
        m_Re[static_cast<std::size_t>(start + i)] = Y[i] * toNepers;
    if (!FourierTransform)
        FourierTransform = std::make_unique<PLCore::Fourier::CFourierTransform>();
    FourierTransform->Transform(m, m_Re.data(), m_Im.data(), m_Re.data(), m_Im.data(), true);
    // Doubling the lower half and clearing the upper half, with bins 0 and m/2 left alone, makes
    // the signal analytic. After the transform back, its imaginary part is the Hilbert transform
    // of the log magnitude, from which the minimum phase is read.
    for (int i = 1; i < m; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (i < m / 2) {
            m_Re[k] *= 2.0;
            m_Im[k] *= 2.0;
        } else if (i > m / 2) {
            m_Re[k] = 0.0;
            m_Im[k] = 0.0;
        }
    }
    FourierTransform->Transform(m, m_Re.data(), m_Im.data(), m_Re.data(), m_Im.data(), false);
    for (int i = 0; i < n; ++i)
        Y[i] = m_Im[static_cast<std::size_t>(start + i)] * kDegrees;
    // Local copies, because the delay routine changes its offset and count. With the whole sweep
    // in one piece it returns n points in the same arrays.
    int wholeSize = n, wholeOffset = 0, wholeCount = n;
    bool unused = false;
    ProcessDataGroupDelay(unused, wholeSize, wholeOffset, wholeCount, X, Y);
    const double scale = 350.0 / span + 1.0;
    for (int i = 0; i < n; ++i)
        Y[i] = scale * Y[i] + 1.0;
}

// ---------------------------------------------------------------- automation

Platform::IDispatch* CFltQuantity::GetAutomationInterface()
{
    // Created at the first request and then kept, so later requests use the same object until the
    // filter is destroyed.
    if (!m_Automation)
        m_Automation = std::make_unique<CPluginAutomation<TFltQuantity_COMImpl>>();
    return m_Automation->Dispatch(this);
}

} // namespace DiagramKit
