// The device node's sweep-state rules (see DeviceLogic.h).
#include "DeviceLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Utilities.h"

namespace NodeDevice {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

namespace {

// Keeps a device node's sweep state in step with the frames that pass through it and plans runs
// from that state. ApplyRequest takes in a client parameter, corrects it in place and tells the
// caller whether to answer it or send it on; NoteReply and the two list-reply functions copy what
// came back into the same SDeviceState. UpdateRunMode then turns a run id into an ordered list of
// port steps, and SubSweepSize cuts the sweep into parts. CreateFreqParameter and
// CreateRFOutParameter build the set frames for those parts, so the state must already hold the
// frequency, power and point count the run uses.
constexpr std::int16_t kUnknownParameter = FlowCore::OB_UNKNOWN_PARAMETER;

// Value `index` when the parameter holds it, else 0 (no report).
double V(const CDevParameter& prm, unsigned index)
{
    return index < prm.ValuesCount() ? prm.Value(index) : 0.0;
}

// Writes past the parameter's last value are dropped, the counterpart of V reading 0 there, so
// callers can handle short packets without checking the count first.
void SetV(CDevParameter& prm, unsigned index, double value)
{
    if (index < prm.ValuesCount())
        prm.SetValue(index, value);
}

bool IsFrequencyList(ESweepMode mode)
{
    return mode == smFreqList || mode == smFreqListPowerList;
}

// A step value of a frequency parameter: integer elements follow the bit-44 sign rule,
// fixed-point ones are rounded.
std::int64_t StepValue(const CDevParameter& prm, unsigned index)
{
    // No fractional bits means an integer element, which is read from its raw bytes so that a
    // negative step keeps its sign.
    if (prm.ElementFractSize() == 0)
        return ReadFreqValue(prm, index);
    return RoundHalfUp(V(prm, index));
}

} // namespace

// Only the fields named here go back to their defaults; the power lists, correction tables and
// port map keep their contents.
void SDeviceState::ResetForWorker()
{
    maxPoints = 5001;
    maxListPoints = 10001;
    // With both limits at 0, CorrectFreqParameterValues would pull any start to 0, so real limits
    // have to be in place before ApplyRequest handles P_FREQUENCY.
    freqMin = freqMax = 0;
    deviceKeepsStop = false;
    rfOutList2Supported = false;
    parameters.singleRun = false;
    parameters.passesLeft = 0;
    parameters.averaging = 3;
    parameters.rfOnRequest = false;
    parameters.rfEnabled = true;
    ifCoefficients[0] = ifCoefficients[1] = 1.0;
    ifAmplify = false;
    // Kind 0 for both frequency and power, with timeSweep off, makes SweepMode return smNothing
    // until a request or reply sets a kind.
    freqKind = 0;
    powerKind = 0;
    timeSweep = false;
    nfIfBandwidth = 0;
    ifFrequency = 0;
}

// ---------------------------------------------------------------- frame helpers

void SetCommandCode(CDevCommand& cmd, std::uint16_t code)
{
    // The code is stored low byte first in bytes 2 and 3; a frame shorter than 4 bytes is left as
    // it is.
    if (cmd.Size() >= 4) {
        cmd.Head()[2] = static_cast<std::uint8_t>(code);
        cmd.Head()[3] = static_cast<std::uint8_t>(code >> 8);
    }
}

// Stores the id low byte first in bytes 12 to 15, the layout HeaderId reads back. A frame under 16
// bytes stays unchanged.
void SetHeaderId(CDevCommand& cmd, std::uint32_t id)
{
    if (cmd.Size() >= 16)
        for (int i = 0; i < 4; ++i)
            cmd.Head()[12 + i] = static_cast<std::uint8_t>(id >> (8 * i));
}

// Turns a count carried as a double into 32 bits. Zero, negatives and NaN fail the comparison and
// give 0; large values are capped before the cast, because converting an out-of-range double to an
// integer is undefined.
std::uint32_t CountOf(double value)
{
    return value > 0 ? static_cast<std::uint32_t>(std::min(value, 4294967295.0)) : 0;
}

std::uint32_t HeaderId(const CDevCommand& cmd)
{
    if (cmd.Size() < 16)
        return 0;
    std::uint32_t id = 0;
    for (int i = 0; i < 4; ++i)
        id |= std::uint32_t{cmd.Head()[12 + i]} << (8 * i);
    return id;
}

// The parameter id is the first two body bytes, low byte first. It exists only for set, get and
// exec commands; other codes, or a body under two bytes, give kNoParameterID.
std::uint16_t ParameterOf(const CDevCommand& cmd)
{
    const std::uint16_t code = cmd.Command();
    if ((code != FlowCore::OB_SET && code != FlowCore::OB_GET && code != FlowCore::OB_EXEC) ||
        cmd.BodyBytes() < 2)
        return CDevParameter::kNoParameterID;
    const std::uint8_t* body = cmd.Body();
    return static_cast<std::uint16_t>(body[0] | (body[1] << 8));
}

void SetReservedWord(CDevCommand& cmd, std::uint16_t word)
{
    if (cmd.Size() >= 12) {
        cmd.Head()[10] = static_cast<std::uint8_t>(word);
        cmd.Head()[11] = static_cast<std::uint8_t>(word >> 8);
    }
}

// A frame too short to hold bytes 10 and 11 reads as 0, which a caller cannot tell from a stored
// 0.
std::uint16_t ReservedWord(const CDevCommand& cmd)
{
    if (cmd.Size() < 12)
        return 0;
    return static_cast<std::uint16_t>(cmd.Head()[10] | (cmd.Head()[11] << 8));
}

void SetFlagA(CDevCommand& cmd, std::uint8_t flagA)
{
    if (cmd.Size() >= 9)
        cmd.Head()[8] = flagA;
}

// In the RF output parameters this byte is the length of the first value block, and so also the
// index where the second block starts.
std::uint8_t FlagA(const CDevCommand& cmd)
{
    return cmd.Size() >= 9 ? cmd.Head()[8] : 0;
}

// Assembles a little-endian integer straight from the body, where values start after the two-byte
// parameter id. Value 3 of 6-byte elements, for example, starts at byte 2 + 3 * 6 = 20. Unusable
// sizes, indexes past the count and truncated bodies give 0.
std::int64_t ReadFreqValue(const CDevParameter& prm, unsigned index)
{
    const unsigned size = prm.ElementSize();
    if (size == 0 || size > 8 || index >= prm.ValuesCount())
        return 0;
    // The 64-bit offset keeps index times size from wrapping, so the bounds check below compares
    // the true position.
    const std::uint64_t offset = 2 + std::uint64_t{index} * size;
    if (offset + size > prm.BodyBytes())
        return 0;
    const std::uint8_t* p = prm.Body() + offset;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= std::uint64_t{p[i]} << (8 * i);
    // Bit 44 serves as the sign for elements of 6 bytes or more: when it is set, the top 16 bits
    // are filled with ones. Six bytes of 0xFF thus read as -1. Values from -2^44 up to just below
    // 2^44 survive a write and a read.
    if (size >= 6 && (v & (std::uint64_t{1} << 44)))
        v |= 0xFFFF000000000000ull;
    return static_cast<std::int64_t>(v);
}

// Stores the low bytes of the two's complement value, so a negative number in a 6-byte element
// comes back through the sign rule of ReadFreqValue. The same size and bounds checks apply, and a
// value that does not fit the body is silently not written.
void WriteFreqValue(CDevParameter& prm, unsigned index, std::int64_t value)
{
    const unsigned size = prm.ElementSize();
    if (size == 0 || size > 8 || index >= prm.ValuesCount())
        return;
    const std::uint64_t offset = 2 + std::uint64_t{index} * size;
    if (offset + size > prm.BodyBytes())
        return;
    std::uint8_t* p = prm.Body() + offset;
    const auto u = static_cast<std::uint64_t>(value);
    for (unsigned i = 0; i < size; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int64_t RoundHalfUp(double value)
{
    const double r = std::trunc(value + 0.5);
    // The negated comparison also catches NaN, and the limits stay inside the 64-bit range so that
    // the cast below is defined. Such input gives 0; 2.5 gives 3.
    if (!(r > -9.2e18 && r < 9.2e18))
        return 0;
    return static_cast<std::int64_t>(r);
}

// ---------------------------------------------------------------- frequency correction

int CorrectFreqParameterValues(CDevParameter& prm, std::int64_t lowest, std::int64_t highest,
                               std::int64_t largest, bool deviceKeepsStop, const ReportFn& report)
{
    const std::uint16_t id = prm.ParameterID();
    if (id != FlowCore::P_FREQUENCY && id != FlowCore::P_RRS_FREQUENCY) {
        if (report)
            report("pPrm->ParameterID()==P_FREQUENCY || pPrm->ParameterID()==P_RRS_FREQUENCY");
        return 0;
    }
    const unsigned n = prm.ValuesCount();
    if (n == 0)
        return 0;
    bool changed = false;
    std::int64_t start = RoundHalfUp(prm.Value(0));
    std::int64_t points = n >= 2 ? RoundHalfUp(prm.Value(1)) : 0;
    std::int64_t step = n >= 3 ? StepValue(prm, 2) : 0;
    std::int64_t stop = n >= 4 ? RoundHalfUp(prm.Value(3)) : 0;
    // The requested step keeps the sweep direction, which the later checks need even after step
    // itself has been recalculated.
    const std::int64_t firstStep = step;

    // 1. The step follows from start and stop when the device does not keep the stop.
    if (n >= 4 && !deviceKeepsStop && points > 1)
        step = static_cast<std::int64_t>(
            std::floor(static_cast<double>(stop - start) / static_cast<double>(points - 1)));
    // The last point asked for: a clamp of the points keeps it (and the start), not the step.
    // (In doubles: the points of a frame may be any 48-bit number.)
    const double last = n >= 4 ? static_cast<double>(stop)
                               : static_cast<double>(start) +
                                     static_cast<double>(points - 1) * static_cast<double>(step);
    // 2. The start inside the range.
    if (start < lowest) {
        changed = true;
        start = lowest;
    } else if (start > highest) {
        changed = true;
        start = highest;
    }
    // Without a step there is no grid to fit, so with one or two values the points pass through
    // unclamped.
    if (n >= 3) {
        // 3. No more points than the device takes, and at least one: a grid of no points
        // would measure nothing. One point needs no step.
        if (points > largest || points < 1) {
            changed = true;
            // Thinning the grid keeps its span. From 0 with 1001 points of step 10 the last point
            // is 10000; if the device takes 101, the step becomes 10000 / 100 = 100.
            points = std::max<std::int64_t>(std::min(points, largest), 1);
            const double kept = std::clamp(last, static_cast<double>(lowest),
                                           static_cast<double>(highest));
            step = points > 1 ? static_cast<std::int64_t>(
                                    std::floor((kept - static_cast<double>(start)) /
                                               static_cast<double>(points - 1)))
                              : 0;
        }
        // 4. The last point inside the range.
        if (start + (points - 1) * step > highest) {
            // Shrinks the step and keeps the point count. Integer division rounds down, so the
            // last point cannot pass the limit: start 100, 4 points and highest 1000 give (1000 -
            // 100) / 3 = 300.
            changed = true;
            step = points > 1 ? (highest - start) / (points - 1) : 0;
        }
    }
    if (n >= 4) {
        if (!deviceKeepsStop) {
            // The stop is moved onto the grid. A request of 0 to 1000 with 4 points has step 333,
            // so the stop becomes 999; this rounding alone does not count as a correction.
            stop = start + (points - 1) * step;
        } else {
            stop = std::clamp(stop, lowest, highest);
            // A device that keeps the stop measures its last point there, so the point before it
            // must still lie short of the stop in the sweep direction.
            const std::int64_t beforeLast = start + (points - 2) * step;
            if ((firstStep >= 0 && beforeLast >= stop) || (firstStep < 0 && beforeLast <= stop)) {
                if (step == 0 || points <= 1) {
                    stop = start;
                } else if (points == 2) {
                    stop = start + step;
                } else {
                    const double span = static_cast<double>(points - 2);
                    // Picks the largest whole step that leaves the last but one point short of the
                    // stop. From 0 to 10 with 5 points and step 4 that point would be 12; floor(9
                    // / 3) = 3 puts it at 9. A downward sweep mirrors this with ceil.
                    step = firstStep >= 0
                               ? static_cast<std::int64_t>(std::floor((stop - start - 1) / span))
                               : static_cast<std::int64_t>(std::ceil((stop - start + 1) / span));
                    // The span is too small for whole steps, so the sweep collapses to its
                    // midpoint. From 0 to 3 with 5 points, start and stop both become 2.
                    if (step == 0) {
                        start = RoundHalfUp(start + (stop - start) * 0.5);
                        stop = start;
                    }
                }
            }
        }
    }

    // Results are written back into the parameter itself, so the caller reads the corrected grid
    // from the same frame.
    WriteFreqValue(prm, 0, start);
    if (n >= 2)
        WriteFreqValue(prm, 1, points);
    if (n >= 3)
        WriteFreqValue(prm, 2, step);
    if (n >= 4)
        WriteFreqValue(prm, 3, stop);
    if (changed)
        prm.SetStatus(FlowCore::OB_PARAMETER_CORRECTED);
    return changed ? 1 : 0;
}

// ---------------------------------------------------------------- client requests

SRequestResult ApplyRequest(SDeviceState& s, CDevParameter& prm, bool runActive,
                            const ReportFn& report)
{
    SRequestResult r;
    SSweepParameters& p = s.parameters;
    const unsigned n = prm.ValuesCount();
    const unsigned flagA = FlagA(prm);
    switch (prm.ParameterID()) {
    case FlowCore::P_FREQUENCY:
        if (n == 0)
            return r;   // nothing to note: the device answers
        s.dataChanged = true;
        // Correction comes before the state is filled, so the state and the parameter describe the
        // same grid. The list limit maxListPoints bounds the points here.
        CorrectFreqParameterValues(prm, s.freqMin, s.freqMax, s.maxListPoints, s.deviceKeepsStop,
                                   report);
        p.freqStart = RoundHalfUp(prm.Value(0));
        if (n >= 3) {
            const double count = prm.Value(1);
            p.pointCount = CountOf(count);
            p.freqStep = StepValue(prm, 2);
            if (n >= 4)
                p.freqStop = RoundHalfUp(prm.Value(3));
            else
                p.freqStop = p.pointCount > 0
                                 ? p.freqStart + p.freqStep * (std::int64_t{p.pointCount} - 1)
                                 : p.freqStart;
            s.freqKind = 1;
            r.action = ERequestAction::Answer;
        } else {
            // One or two values set a single frequency: the step goes to 0, the stop equals the
            // start, and the request goes on to the device.
            r.rrsFrequencyFirst = s.deviceMode == K6T;
            p.freqStep = 0;
            p.freqStop = p.freqStart;
            s.freqKind = 0;
            r.action = ERequestAction::ToDevice;
        }
        return r;
    case FlowCore::P_FREQUENCY_LIST2:
        // The state is left alone here; ApplyFrequencyList2Reply fills it from the reply.
        r.action = ERequestAction::FrequencyList;
        return r;
    case FlowCore::P_RF_OUT:
        if (flagA == 1) {
            p.rfEnabled = V(prm, 0) != 0;
            r.action = ERequestAction::Answer;
            r.setRfOut = runActive;
        } else {
            // The level form is not served here; it is answered as unknown, so that every
            // client command has its answer.
            prm.SetStatus(kUnknownParameter);
            r.action = ERequestAction::Answer;
        }
        return r;
    case FlowCore::P_RF_OUT2:
        if (flagA == 1) {
            p.rfEnabled = V(prm, 0) != 0;
            r.action = ERequestAction::Answer;
            return r;
        }
        // The client's wish is saved before the value is overwritten. During a run the outgoing
        // value follows rfEnabled instead, so a request cannot switch the output against the run.
        p.rfOnRequest = V(prm, 0) != 0;
        if (runActive)
            SetV(prm, 0, p.rfEnabled ? 1 : 0);
        // The frame holds two blocks of flagA values, the second for port 2. With flagA 5, values
        // 0, 1 and 3 are copied to 5, 6 and 8, value 7 stays as the client sent it, and value 9
        // gets port2Offset added. The second bound stops at the end of a short packet.
        if (s.deviceMode == K6T) {
            for (unsigned j = 0; j < flagA && flagA + j < n; ++j) {
                if (j == 4)
                    prm.SetValue(flagA + 4, prm.Value(flagA + 4) + s.port2Offset);
                else if (j != 2)
                    prm.SetValue(flagA + j, prm.Value(j));
            }
        }
        r.action = ERequestAction::ToDevice;
        return r;
    case FlowCore::P_RF_OUT_LIST2:
        p.rfOnRequest = V(prm, 0) != 0;
        if (runActive)
            SetV(prm, 0, p.rfEnabled ? 1 : 0);
        r.action = ERequestAction::RfOutList;
        return r;
    case FlowCore::P_RRS_LOW_NOISE_AMPL:
        // The wish is stored even when the amplifier is unsupported; the status tells the client
        // which case applies.
        s.lnaRequested = V(prm, 0) == 1.0;
        prm.SetStatus(s.m_bSupportLNA ? 0 : kUnknownParameter);
        r.action = ERequestAction::Answer;
        return r;
    case FlowCore::P_IF_PROCESSING:
        r.action = ERequestAction::ToDevice;
        return r;
    case FlowCore::P_RRS_FREQ_OFFSET:
        // Values absent from a short packet read as 0, so this request replaces the whole offset
        // setup rather than merging into it.
        s.offsetEnabled = V(prm, 0) != 0;
        s.loStart = static_cast<std::int64_t>(V(prm, 1));
        s.loStop = static_cast<std::int64_t>(V(prm, 2));
        s.loShift = static_cast<std::int64_t>(V(prm, 3));
        s.loNumerator = PLCore::round_to(V(prm, 4), -6, PLCore::drmNearest);
        s.loDenominator = PLCore::round_to(V(prm, 5), -6, PLCore::drmNearest);
        s.rfFactor = static_cast<std::int32_t>(V(prm, 6));
        s.loFactor = static_cast<std::int32_t>(V(prm, 7));
        s.offsetForF2 = V(prm, 8) != 0;
        prm.SetStatus(0);
        r.action = ERequestAction::Answer;
        return r;
    case FlowCore::P_RF_PORT2_OFFSET:
        s.port2Offset = V(prm, 0);
        r.action = ERequestAction::Answer;
        r.setRfOut = runActive;
        return r;
    case FlowCore::P_IMPULSE_MEASURE_K6T:
        if (s.deviceMode != K6T) {
            prm.SetStatus(kUnknownParameter);
            r.action = ERequestAction::Answer;
        } else {
            r.action = ERequestAction::Impulse;
        }
        return r;
    case FlowCore::P_RF_OUT_LIST_CORR: {
        r.action = ERequestAction::Answer;
        if (!s.rfOutList2Supported) {
            prm.SetStatus(kUnknownParameter);
            return r;
        }
        const int port = static_cast<int>(V(prm, 0));
        if (port != 0 && port != 1) {
            if (report)
                report("port == 0 || port == 1");
        } else {
            // The rows the packet holds, whatever count it announces.
            const double announced = V(prm, 1);
            // Rows are value pairs starting at index flagA, and the comparison guards the unsigned
            // subtraction. With 8 values, flagA 2 and 10 rows announced, 3 rows are taken.
            const unsigned present = n > flagA ? (n - flagA) / 2 : 0;
            const unsigned rows = announced > 0 ? static_cast<unsigned>(
                                                      std::min<double>(announced, present))
                                                : 0;
            auto& table = s.correction[port];
            // The new table replaces the old one, so announcing 0 rows clears the port's
            // correction.
            table.clear();
            for (unsigned j = 0; j < rows; ++j)
                table.emplace_back(prm.Value(flagA + 2 * j), prm.Value(flagA + 2 * j + 1));
            r.setRfOut = runActive;
        }
        // Reached for a wrong port number too, although that port's table was not touched.
        s.dataChanged = true;
        return r;
    }
    case FlowCore::P_NF_IF_FILTER_BANDWIDTH:
        s.dataChanged = true;
        s.nfIfBandwidth = static_cast<std::int32_t>(V(prm, 0));
        r.action = ERequestAction::Answer;
        return r;
    default:
        r.action = ERequestAction::ToDevice;
        return r;
    }
}

// Takes a frequency list from the reply: value 1 is the announced count and frequencies start at
// value 2. The count is cut to what the packet holds, so 7 values announcing 10 points give 5.
void ApplyFrequencyList2Reply(SDeviceState& s, const CDevParameter& reply)
{
    const unsigned n = reply.ValuesCount();
    const double announced = V(reply, 1);
    const unsigned present = n > 2 ? n - 2 : 0;
    const unsigned count =
        announced > 0 ? static_cast<unsigned>(std::min<double>(announced, present)) : 0;
    s.parameters.freqStart = RoundHalfUp(V(reply, 2));
    s.parameters.pointCount = count;
    s.m_vecFrequencyList.clear();
    for (unsigned i = 0; i < count; ++i)
        s.m_vecFrequencyList.push_back(reply.Value(2 + i));
    // Kind 2 makes SweepMode choose a list mode, and with it PointFrequency reads
    // m_vecFrequencyList instead of the linear grid.
    s.freqKind = 2;
}

// Takes a power list from the reply. The header block is flagA values long, followed by one
// further value, the count, and then the levels. Both the count and the levels are therefore found
// relative to flagA.
void ApplyRfOutList2Reply(SDeviceState& s, const CDevParameter& reply)
{
    SSweepParameters& p = s.parameters;
    const unsigned n = reply.ValuesCount();
    const unsigned a = FlagA(reply);
    p.rfValue1 = static_cast<std::int8_t>(V(reply, 1));
    const double target = V(reply, 3);
    const bool k6t = s.deviceMode == K6T;
    // Outside K6T the first port is used whatever the target says. On K6T, target 0 fills both
    // ports, 2 the second alone, and other values the first alone.
    const bool ports[2] = {!(k6t && target == 2), k6t && (target == 0 || target == 2)};
    const double announced = V(reply, a + 1);
    const unsigned present = n > a + 2 ? n - (a + 2) : 0;
    const unsigned count =
        announced > 0 ? static_cast<unsigned>(std::min<double>(announced, present)) : 0;
    for (int port = 0; port < 2; ++port) {
        if (!ports[port])
            continue;
        p.rfValue2[port] = V(reply, 2);
        p.powerStart[port] = V(reply, a + 2);
        p.pointCount = count;
        s.powerList[port].clear();
        for (unsigned i = 0; i < count; ++i)
            s.powerList[port].push_back(reply.Value(a + 2 + i));
    }
    s.powerKind = 2;
}

// Copies a reply into the state so that later planning uses what the device reported. Parameters
// without a case here leave the state untouched.
void NoteReply(SDeviceState& s, const CDevParameter& reply, const ReportFn& report)
{
    SSweepParameters& p = s.parameters;
    const unsigned n = reply.ValuesCount();
    switch (reply.ParameterID()) {
    case FlowCore::P_FREQUENCY:
        if (n == 0)
            return;
        p.freqStart = RoundHalfUp(reply.Value(0));
        // The element size is remembered because CreateFreqParameter builds its frames with it.
        s.elementSize = reply.ElementSize();
        // Just the three-value form describes a linear grid; other lengths update the start and
        // leave freqKind as it was.
        if (n == 3) {
            const double count = reply.Value(1);
            p.pointCount = CountOf(count);
            p.freqStep = StepValue(reply, 2);
            p.freqStop = p.pointCount > 0
                             ? p.freqStep * (std::int64_t{p.pointCount} - 1) + p.freqStart
                             : p.freqStart;
            s.freqKind = 1;
        }
        return;
    case FlowCore::P_MODE:
        s.currentModeValue = static_cast<std::int32_t>(V(reply, 0));
        return;
    case FlowCore::P_AVERAGING:
        s.dataChanged = true;
        p.averaging = static_cast<std::int32_t>(V(reply, 0));
        return;
    case FlowCore::P_RF_OUT_LIST:
        s.dataChanged = true;
        if (report)
            report(NodeKit::WithMessage("false",
                                        NodeKit::Tr("NodeDevice не поддерживает команду P_RF_OUT_LIST")));
        return;
    case FlowCore::P_RRS_ATTENUATE:
        // A device that does not know the parameter has sent no usable levels, so the earlier
        // attenuation stays.
        if (reply.Status() != kUnknownParameter) {
            p.attenuation[0] = V(reply, 0);
            p.attenuation[1] = V(reply, 1);
        }
        return;
    case FlowCore::P_IF_FILTER_BANDWIDTH:
        s.dataChanged = true;
        s.ifBandwidth = static_cast<std::int32_t>(V(reply, 0));
        return;
    case FlowCore::P_RF_OUT2: {
        s.dataChanged = true;
        const unsigned a = FlagA(reply);
        // A block of at least 5 values carries the levels, and port 2 repeats the layout from
        // index a. When the second block is missing, its start power falls back to that of port 1.
        if (a >= 5) {
            p.rfValue1 = static_cast<std::int8_t>(V(reply, 1));
            p.rfValue2[0] = V(reply, 2);
            if (a + 2 < n)
                p.rfValue2[1] = reply.Value(a + 2);
            p.rfValue3 = static_cast<std::int32_t>(V(reply, 3));
            p.powerStart[0] = V(reply, 4);
            p.powerStart[1] = a + 4 < n ? reply.Value(a + 4) : p.powerStart[0];
        }
        // Eight values per block mean a linear power sweep, which replaces any stored lists. From
        // -20 to 0 with 11 points the step is 20 / 10 = 2.
        if (a == 8) {
            const double count = V(reply, 5);
            p.pointCount = CountOf(count);
            p.powerStop = V(reply, 7);
            p.powerStep = p.pointCount > 1 ? (p.powerStop - p.powerStart[0]) / (p.pointCount - 1.0) : 0;
            s.powerList[0].clear();
            s.powerList[1].clear();
            s.powerKind = 1;
        } else {
            s.powerKind = 0;
        }
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------- run planning

SRunHead DecodeRunHead(std::uint32_t id)
{
    SRunHead h;
    h.runMode = static_cast<std::int16_t>(id & 0x8F);
    // A mode with no port bits and no other bits set would measure nothing, so 0 and 1 become 7,
    // which selects both ports.
    if (h.runMode == 0 || h.runMode == 1)
        h.runMode = 7;
    h.convertSource = (id >> 4) & 1;
    h.convertReceiver = (id >> 5) & 1;
    h.alternateSteps = (id >> 6) & 1;
    h.noiseFigure = (id >> 7) & 1;
    h.passCount = std::min<std::uint32_t>(id >> 10, 0x200000);
    // A clear bit 0 means one run whatever the pass count. This is tested after the replacement
    // above, so an id with mode 0 counts as mode 7.
    h.singleRun = !(h.runMode & 1) || h.passCount == 1;
    return h;
}

// Applies a run id to the state and rebuilds the port steps in measuring order. Returns true when
// a noise step was asked for but the device has no amplifier for it; the map then holds just the
// port steps.
bool UpdateRunMode(SDeviceState& s, std::uint32_t id)
{
    const SRunHead h = DecodeRunHead(id);
    s.runMode = h.runMode;
    // The comparison must come before the two assignments below, or a change of conversion would
    // go unnoticed.
    if (h.convertSource != s.convertSource || h.convertReceiver != s.convertReceiver)
        s.dataChanged = true;
    s.convertSource = h.convertSource;
    s.convertReceiver = h.convertReceiver;
    s.alternateSteps = h.alternateSteps;
    s.noiseFigure = h.noiseFigure;
    s.parameters.singleRun = h.singleRun;
    s.parameters.passesLeft = h.singleRun ? 0 : h.passCount;

    auto& map = s.parameters.vPortMap;
    map.clear();
    const std::uint8_t first = s.alternateSteps ? mstPort1Alt : mstPort1;
    const std::uint8_t second = s.alternateSteps ? mstPort2Alt : mstPort2;
    const int mode = s.runMode;
    if ((mode & 1) && s.useSwitch) {
        // Mode 15 with a switch has its own fixed three-step order; other modes add the first port
        // for bit 1 and the second for bit 2.
        if (mode == 15) {
            map = {mstPort1Alt, mstPort2Alt, mstPort1};
        } else {
            if (mode & 2)
                map.push_back(first);
            if (mode & 4)
                map.push_back(second);
        }
    } else {
        if ((mode & 2) || (!s.useSwitch && (mode == 6 || mode == 7 || mode == 15)))
            map.push_back(first);
        if (mode & 4)
            map.push_back(second);
    }
    if (s.noiseFigure) {
        if (s.m_bSupportLNA) {
            map.push_back(mstNoise);
            return false;
        }
        return true;
    }
    return false;
}

// Frequency settings outrank power ones: a linear frequency grid with linear power is still
// smLinearFreq, and just a power list changes the result. Time sweep outranks both.
ESweepMode SweepMode(const SDeviceState& s)
{
    if (s.timeSweep)
        return smTime;
    if (s.freqKind == 1)
        return s.powerKind == 2 ? smLinearFreqPowerList : smLinearFreq;
    if (s.freqKind == 2)
        return s.powerKind == 2 ? smFreqListPowerList : smFreqList;
    if (s.powerKind == 1)
        return smLinearPower;
    if (s.powerKind == 2)
        return smPowerList;
    return smNothing;
}

// Returns how many points the next part of a sweep takes, starting at firstPoint. The size is
// worked out from the full point count, so parts stay equal until the final one, which takes what
// is left.
std::uint32_t SubSweepSize(const SDeviceState& s, std::uint32_t points, std::uint32_t firstPoint,
                           double sweepTime, std::uint8_t step)
{
    if (points == 0 || firstPoint >= points)
        return 0;   // a pass of no points sweeps nothing
    const std::uint32_t left = points - firstPoint;
    std::uint64_t k;
    if (s.deviceMode == K6T) {
        const std::int32_t b =
            (step == mstNoise && s.nfIfBandwidth != 0) ? s.nfIfBandwidth : s.ifBandwidth;
        // Without a usable bandwidth the sweep goes point by point.
        if (b <= 0) {
            k = 1;
        } else {
            // The number of parts falls as the bandwidth grows. For 1001 points and bandwidth 100
            // this is 19 parts, so k is 1001 / 19 rounded, or 53. Zero parts means one sweep of up
            // to 1023 points.
            const auto f = static_cast<std::uint64_t>(points * (1000.0 / 501.0) / b);
            k = f != 0 ? static_cast<std::uint64_t>(points / static_cast<double>(f) + 0.5) : points;
            k = std::min<std::uint64_t>(k, 1023);
            k = std::max<std::uint64_t>(k, 1);
        }
    } else {
        // The clamp keeps the shift below within the width of a 32-bit number.
        const int a = std::clamp(s.parameters.averaging, 0, 31);
        const std::uint32_t product = points * (std::uint32_t{1} << a);   // 32-bit, as the device
        double d = std::ceil(points * sweepTime + product / 12024.0);
        if (!(d >= 1))
            d = 1;   // no time and a product that wrapped to 0: one division
        // Adding 1 before truncating avoids a small leftover part. With 1001 points, sweepTime
        // 0.001 and averaging 3, d is ceil(1.001 + 0.666) = 2, so the parts are 501 and 500
        // points.
        k = static_cast<std::uint64_t>(points / d + 1);
        k = std::min<std::uint64_t>(k, points);
        if (s.maxPoints > 0)
            k = std::min<std::uint64_t>(k, s.maxPoints);
        k = std::max<std::uint64_t>(k, 1);
        const ESweepMode mode = SweepMode(s);
        // A list that fits in one part is not cut; the limit of 160 applies once it has to be
        // split.
        if (k != points && IsFrequencyList(mode))
            k = std::min<std::uint64_t>(k, 160);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(k, left));
}

// Picks a whole step whose last but one point stays short of loStop, while GetLOFreq puts the last
// point exactly on it. From 0 to 10 with 4 points the step is 4, giving 0, 4, 8, 10.
double SweptOffsetStep(std::int64_t loStart, std::int64_t loStop, std::uint32_t n)
{
    const double span = static_cast<double>(loStop - loStart);
    if (n <= 2)
        return span;
    const double x = span / (n - 1.0);
    if (x >= 0) {
        // Adding slightly less than 1 rounds fractions up but keeps a whole step: 3 stays 3. If
        // the larger step reaches the stop too early, the truncated one is used: 0 to 5 with 5
        // points gives 0, 1, 2, 3, 5.
        const double h = std::trunc(x + 0.999999);
        if (loStart + h * (n - 2.0) < loStop)
            return h;
    } else {
        const double h = std::trunc(x - 0.999999);
        if (loStart + h * (n - 2.0) > loStop)
            return h;
    }
    return std::trunc(x);
}

namespace {

double PointFrequency(const SDeviceState& s, std::uint32_t index, const ReportFn& report)
{
    const SSweepParameters& p = s.parameters;
    if (IsFrequencyList(SweepMode(s))) {
        if (index >= s.m_vecFrequencyList.size()) {
            if (report)
                report("index < m_vecFrequencyList.size()");
            return 0;
        }
        return s.m_vecFrequencyList[index];
    }
    // The last point is taken from freqStop, since a device that keeps the stop may end off the
    // regular grid. This relies on dCount being set for the current sweep.
    if (p.dCount > 0 && index == p.dCount - 1)
        return static_cast<double>(p.freqStop);
    return static_cast<double>(p.freqStart) + static_cast<double>(index) * p.freqStep;
}

} // namespace

// Gives the LO frequency for a point, and its step when stepOut is given. An index past dCount is
// reported, but the calculation still goes on.
double GetLOFreq(const SDeviceState& s, std::uint32_t index, double* stepOut,
                 const ReportFn& report)
{
    const SSweepParameters& p = s.parameters;
    if (index >= p.dCount && report)
        report("index < parameters.dCount");
    // The LO follows the point frequency by a ratio and a shift. If either ratio part is NaN, or
    // the frequency stands still with the offset off, it runs from loStart to loStop instead.
    const bool linear = (p.freqStep != 0 || s.offsetEnabled) && !std::isnan(s.loNumerator) &&
                        !std::isnan(s.loDenominator);
    if (linear) {
        // The shift is left out of the step because it is the same at both neighbouring points.
        if (stepOut)
            *stepOut = p.freqStep * s.loNumerator / s.loDenominator;
        const double f = PointFrequency(s, index, report);
        return f * s.loNumerator / s.loDenominator + static_cast<double>(s.loShift);
    }
    const double step = SweptOffsetStep(s.loStart, s.loStop, p.dCount);
    if (stepOut)
        *stepOut = step;
    if (p.dCount > 0 && index == p.dCount - 1)
        return static_cast<double>(s.loStop);
    return static_cast<double>(s.loStart) + index * step;
}

// Combines both frequencies by their factors: with rfFactor 1, loFactor -1, a point at 3000 and LO
// at 2900, the result is 100.
double GetF2Freq(const SDeviceState& s, std::uint32_t index, const ReportFn& report)
{
    const double f = PointFrequency(s, index, report);
    return s.rfFactor * f + s.loFactor * GetLOFreq(s, index, nullptr, report);
}

// Builds a frequency frame of eight values: start, count, step and stop of this part, then the
// same four for the whole sweep. The caller owns the returned object.
CDevParameter* CreateFreqParameter(const SDeviceState& s, std::uint16_t id, bool useOffset,
                                   bool subtractIF, const SSubSweepParams& sub,
                                   const ReportFn& report)
{
    const SSweepParameters& p = s.parameters;
    auto* prm = new CDevParameter(id, 8, static_cast<std::uint8_t>(s.elementSize), 0,
                                  FlowCore::OB_SET);
    const std::int64_t n = p.dCount;
    const std::int64_t first = std::max(sub.firstPoint, 0);
    const std::int64_t count = sub.numPoints;
    // An empty part has no last index, so its first one is used rather than the point before it.
    const std::int64_t last = count > 0 ? first + count - 1 : first;
    const double fs = static_cast<double>(p.freqStart) + static_cast<double>(first) * p.freqStep;
    // The part that closes the sweep ends on the stored stop. With start 1000, step 10 and 20
    // points, a part of 4 points from index 5 runs from 1050 to 1080.
    const double fe = first + count == n
                          ? static_cast<double>(p.freqStop)
                          : static_cast<double>(p.freqStart) + static_cast<double>(last) * p.freqStep;
    double values[8];
    if (useOffset) {
        double loStep = 0;
        const double lo = GetLOFreq(s, static_cast<std::uint32_t>(first), &loStep, report);
        const std::int64_t lastIndex = first + count == n ? n - 1 : last;
        const double rf = s.rfFactor, lf = s.loFactor;
        values[0] = lo * lf + rf * fs;
        values[1] = static_cast<double>(count);
        // Both steps are weighted by the same factors as the frequencies, so the frame's step
        // matches the combined grid.
        values[2] = p.freqStep * rf + lf * loStep;
        values[3] = GetLOFreq(s, static_cast<std::uint32_t>(std::max<std::int64_t>(lastIndex, 0)),
                              nullptr, report) * lf + rf * fe;
        values[4] = GetLOFreq(s, 0, nullptr, report) * lf + p.freqStart * rf;
        values[5] = static_cast<double>(n);
        values[6] = values[2];
        values[7] = GetLOFreq(s, static_cast<std::uint32_t>(std::max<std::int64_t>(n - 1, 0)),
                              nullptr, report) * lf + p.freqStop * rf;
    } else {
        const double o = subtractIF ? s.ifFrequency : 0.0;
        values[0] = fs - o;
        values[1] = static_cast<double>(count);
        values[2] = static_cast<double>(p.freqStep);
        values[3] = fe - o;
        values[4] = p.freqStart - o;
        values[5] = static_cast<double>(n);
        values[6] = static_cast<double>(p.freqStep);
        values[7] = p.freqStop - o;
    }
    // Rounding is left to this point so that the offset and ratio sums above keep their fractions;
    // llround also rounds negative values to the nearest.
    for (unsigned i = 0; i < 8; ++i)
        WriteFreqValue(*prm, i, std::llround(values[i]));
    return prm;
}

// Builds an RF output frame that the caller then owns. A negative count gives the 5-value form
// with a fixed power; otherwise 8 values describe a power sweep. On K6T the block is doubled, one
// per port.
CDevParameter* CreateRFOutParameter(const SDeviceState& s, bool on, double power, int count,
                                     double step, double stop)
{
    const SSweepParameters& p = s.parameters;
    const unsigned n = count < 0 ? 5 : 8;
    const bool k6t = s.deviceMode == K6T;
    auto* prm = new CDevParameter(FlowCore::P_RF_OUT2, k6t ? 2 * n : n, 4, 2, FlowCore::OB_SET);
    // The flag carries the block length, which is how NoteReply finds the second block and tells a
    // sweep from a fixed level.
    SetFlagA(*prm, static_cast<std::uint8_t>(n));
    // The client's RF switch wins: with rfEnabled off, the output stays off even when the run asks
    // for it.
    const double v0 = on && p.rfEnabled ? 1 : 0;
    const double v3 = k6t ? p.rfValue3 : 0;
    prm->SetValue(0, v0);
    prm->SetValue(1, p.rfValue1);
    prm->SetValue(2, p.rfValue2[0]);
    prm->SetValue(3, v3);
    prm->SetValue(4, power);
    if (count >= 0) {
        prm->SetValue(5, count);
        prm->SetValue(6, step);
        prm->SetValue(7, stop);
    }
    // The second block starts at index n and takes its own rfValue2, with port2Offset added to the
    // power.
    if (k6t) {
        prm->SetValue(n + 0, v0);
        prm->SetValue(n + 1, p.rfValue1);
        prm->SetValue(n + 2, p.rfValue2[1]);
        prm->SetValue(n + 3, v3);
        prm->SetValue(n + 4, power + s.port2Offset);
        if (count >= 0) {
            prm->SetValue(n + 5, count);
            prm->SetValue(n + 6, step);
            prm->SetValue(n + 7, stop);
        }
    }
    return prm;
}

} // namespace NodeDevice
