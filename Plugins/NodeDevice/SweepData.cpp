/*
 * Converts between the device's packets and the sweep held in SDeviceState: replies are judged and
 * decoded into numbers, and the settings of a sub-sweep are packed into parameters to send. A run
 * reply is meant to pass JudgeRunReply and RunReplyHoldsPoints before BuildRunMatrix, which reads
 * the body without checking its length. The matrix takes its first column from Stimulus and the
 * others from the body, laid out by device mode and measurement kind. The functions only read the
 * state, and the matrix and parameters they return are allocated here and belong to the caller.
 */
#include "SweepData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "FlowCore/Interpolation.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Units.h"

namespace NodeDevice {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using FlowCore::CDoubleMatrix;
using FlowCore::CDoubleVectorPart;

namespace {

constexpr std::int16_t kNoPll = FlowCore::OB_EXTREF_NO_PLL; // -32740
constexpr double kMode2Scale = 0.2980232238769531;          // 1e7 / 2^25

// Entry i of a list, its last entry beyond its end, `empty` for an empty list.
double Entry(const std::vector<double>& list, std::size_t i, double empty)
{
    if (list.empty())
        return empty;
    return i < list.size() ? list[i] : list.back();
}

// Tells whether Stimulus must take a frequency from GetF2Freq instead of the grid or list. Only
// K6T can convert, and its offset counts only when it is both meant for F2 and enabled.
bool Converted(const SDeviceState& s)
{
    return s.deviceMode == K6T && (s.convertSource || (s.offsetForF2 && s.offsetEnabled));
}

} // namespace

// ---------------------------------------------------------------- replies

SRunReplyVerdict JudgeRunReply(const CDevCommand& reply, EDeviceMode mode)
{
    // The last two body bytes are a second status, low byte first: 1C 80 gives 0x801C, which is
    // -32740 as a signed word. A shorter body leaves `lastWord` at its initial value.
    SRunReplyVerdict v;
    const std::uint32_t bytes = reply.BodyBytes();
    if (bytes >= 2) {
        const std::uint8_t* last = reply.Body() + bytes - 2;
        v.lastWord = static_cast<std::int16_t>(last[0] | (last[1] << 8));
    }
    const std::int16_t status = reply.Status();
    // kNoPll in either status is accepted although it is negative, so it must be tested before the
    // range. Otherwise both must be non-negative, the first at most 20000, and the body must hold
    // more than the status word. With both statuses 0 and a 2-byte body, J5W is accepted and the
    // other modes are not.
    v.accepted = status == kNoPll || v.lastWord == kNoPll ||
                 (status >= 0 && status <= 20000 && v.lastWord >= 0 && (bytes > 2 || mode == J5W));
    return v;
}

// Averages 16 double ratios for each of two coefficients. The body must hold 2 + 256 * 4 = 1026
// bytes; a shorter one returns false and leaves `out` untouched.
bool ComputeIFCoefficients(const CDevCommand& reply, std::complex<double> out[2])
{
    constexpr unsigned kFloats = 256;
    if (reply.BodyBytes() < 2 + kFloats * 4)
        return false;
    const std::uint8_t* body = reply.Body();
    // Builds a complex number from floats f and f + 1, so `f` counts floats, not pairs.
    const auto z = [body](unsigned f) {
        return std::complex<double>(CDevCommand::ReadOrbFloatValue(body, 2, f, 1, 3),
                                    CDevCommand::ReadOrbFloatValue(body, 2, f + 1, 1, 3));
    };
    std::complex<double> c1 = 0, c2 = 0;
    // Each k takes four complex values from the first 128 floats and the four at the same place in
    // the second 128. For k = 0, c1 adds (z(2)/z(0)) / (z(130)/z(128)); for k = 15 the highest
    // float read is 255, the last one checked.
    for (unsigned k = 0; k < 16; ++k) {
        c1 += (z(8 * k + 2) / z(8 * k)) / (z(130 + 8 * k) / z(128 + 8 * k));
        c2 += (z(8 * k + 6) / z(8 * k + 4)) / (z(134 + 8 * k) / z(132 + 8 * k));
    }
    // 0.0625 is 1/16, turning the sum into a mean.
    out[0] = c1 * 0.0625;
    out[1] = c2 * 0.0625;
    return true;
}

// Decodes a float whose lowest bit in byte 0 is not part of the number: BuildRunMatrix reads that
// bit of the second word as a flag. The bit is cleared in a copy, so the reply keeps it.
double ReadDeviceWord(const std::uint8_t* word)
{
    std::uint8_t w[4];
    std::memcpy(w, word, 4);
    w[0] &= 0xFE;
    return CDevCommand::ReadOrbFloatValue(w, 0, 0, 1, 3);
}

// ---------------------------------------------------------------- measured data

int MeasurementKind(const SDeviceState& s, std::uint32_t portIndex)
{
    // An index beyond the map counts as mstPort1. Noise is tested first and so wins over run mode
    // 15; the remaining steps alternate, step 1 giving kind 0 and step 2 kind 1.
    const auto& map = s.parameters.vPortMap;
    const std::uint8_t step = portIndex < map.size() ? map[portIndex] : std::uint8_t{mstPort1};
    if (step == mstNoise)
        return 3;
    if (portIndex == 2 && s.runMode == 15)
        return 2;
    return (step - 1) % 2;
}

// Gives the x value of point n, counted over the whole sweep and not the sub-sweep. On the linear
// axes the last point returns the stored stop value, so rounding in n * step cannot shift the end;
// a sweep of one point therefore yields the stop, not the start.
double Stimulus(const SDeviceState& s, std::uint32_t n, const ReportFn& report)
{
    const SSweepParameters& p = s.parameters;
    const bool last = p.dCount > 0 && n == p.dCount - 1;
    // K6T frequencies are scaled down by a million; in other modes they pass unchanged.
    const double mega = s.deviceMode == K6T ? 1e-6 : 1.0;
    switch (SweepMode(s)) {
    case smLinearPower:
        return last ? p.powerStop : p.powerStart[0] + n * p.powerStep;
    case smPowerList:
        return Entry(s.powerList[0], n, 0.0);
    case smFreqList:
    case smFreqListPowerList:
        if (Converted(s))
            return GetF2Freq(s, n, report) * 1e-6;
        return Entry(s.m_vecFrequencyList, n, 0.0) * mega;
    case smTime:
        // `n` is widened before the multiplication so that a long sweep does not wrap in 32 bits.
        // With start 0, step 1000000 and n = 3 the result is 0.003.
        return static_cast<double>(last ? p.timeStop
                                        : p.timeStart + static_cast<std::int64_t>(n) * p.timeStep) *
               1e-9;
    default: // the grid: linear, linear with a power list, nothing swept
        if (Converted(s))
            return GetF2Freq(s, n, report) * 1e-6;
        return (last ? static_cast<double>(p.freqStop)
                     : static_cast<double>(p.freqStart) + static_cast<double>(n) * p.freqStep) *
               mega;
    }
}

bool RunReplyHoldsPoints(const SDeviceState& s, const CDevCommand& reply, std::uint32_t count,
                         int kind, std::uint64_t& needed)
{
    // Set on each path, so the caller can report the size; it stays 0 where no size is worked out.
    needed = 0;
    if (count == 0)
        return true;
    switch (s.deviceMode) {
    case J5W:
        return true; // its columns are not read from the body
    case K6T:
        if (kind == 3) {
            const std::uint64_t width = reply.ElementSize();
            // The last element needs only the 12 bytes that are read, 8 and then 4, not its full
            // width: 3 points of width 16 need 2 * 16 + 12 = 44. The 64-bit width keeps the
            // product from wrapping.
            needed = (count - 1) * width + 12;
        } else {
            // Four complex values of two 4-byte words each make 32 bytes a point.
            needed = std::uint64_t{count} * 32;
        }
        break;
    default: {
        const std::uint64_t width = reply.ElementSize();
        if (width == 0)
            return false;
        // Three values a point, as the K4T branch of BuildRunMatrix reads them.
        needed = std::uint64_t{count} * 3 * width;
        break;
    }
    }
    return reply.BodyBytes() >= needed;
}

CDoubleMatrix* BuildRunMatrix(const SDeviceState& s, const CDevCommand& reply, std::uint32_t first,
                              std::uint32_t count, int kind, const SMatrixContext& context)
{
    const SSweepParameters& p = s.parameters;
    const bool noise = s.deviceMode == K6T && kind == 3;
    const bool complexValues = s.deviceMode == K6T && !noise;
    // Counts the measured values after the stimulus. Complex ones take two columns each, so a K6T
    // matrix that is not noise has 1 + 4 * 2 = 9 columns.
    const unsigned values = noise ? 2 : (s.deviceMode == K6T ? 4 : 3);
    const std::uint8_t* body = reply.Body();
    const unsigned width = reply.ElementSize();
    const unsigned fraction = reply.ElementFractSize();
    // Used by the K4T branch only.
    const double scale = context.modeValue == 2 ? kMode2Scale : 1.0;

    auto matrix = std::make_unique<CDoubleMatrix>();
    for (unsigned i = 0; i <= values; ++i) {
        // Stop is asked between columns, never inside one. Before the first value column the
        // result is null; later the matrix is returned with the columns finished so far, so a
        // caller must not assume the full number.
        if (i > 0 && context.stop && context.stop()) {
            if (i == 1)
                return nullptr;
            break;
        }
        auto column = std::make_unique<CDoubleVectorPart>(count, p.dCount, first);
        std::unique_ptr<CDoubleVectorPart> imaginary;
        if (complexValues && i >= 1)
            imaginary = std::make_unique<CDoubleVectorPart>(count, p.dCount, first);
        // An empty full size is reported, but the build goes on.
        if (column->FullSize() == 0 && context.nodeReport)
            context.nodeReport("pkt->FullSize()!=0");
        if (imaginary && imaginary->FullSize() == 0 && context.nodeReport)
            context.nodeReport("pkt2->FullSize()!=0");
        double* re = column->Data();
        double* im = imaginary ? imaginary->Data() : nullptr;

        if (i == 0) {
            for (std::uint32_t g = 0; g < count; ++g)
                re[g] = Stimulus(s, first + g, context.report);
        } else if (s.deviceMode == K4T) {
            // The three values of a point lie side by side: point 2, column 3 reads element 3 * 2
            // + 3 - 1 = 8.
            for (std::uint32_t g = 0; g < count; ++g)
                re[g] =
                    CDevCommand::ReadComplexValue(body, 0, 3 * g + i - 1, true, width, fraction) *
                    scale;
        } else if (noise) {
            // Both columns read the element; the second holds the value converted.
            bool reported = false;
            for (std::uint32_t g = 0; g < count; ++g) {
                const std::uint8_t* element = body + std::uint64_t{g} * width;
                const double a = CDevCommand::ReadComplexValue(element, 0, 0, false, 8, 0);
                // The exponent is sent in tenths: a reading of 25 gives e = 2.5, and the value is
                // a * 316.2.
                const double e = CDevCommand::ReadComplexValue(element, 8, 0, true, 4, 2) * 0.1;
                double value;
                // A double ends near 1.8e308, so larger exponents become infinity instead of being
                // computed.
                if (e > 300) {
                    // One report a column, however many points it holds.
                    if (!reported && context.report)
                        context.report(
                            NodeKit::Tr("Прибор вернул некорректное (>10e300) значение."));
                    reported = true;
                    value = std::numeric_limits<double>::infinity();
                } else {
                    value = a * std::pow(10.0, e);
                }
                re[g] = i == 1 ? value : PLCore::PlainConvert(302, value, 0);
            }
        } else if (complexValues) {
            const unsigned k = i - 1;
            // Only the second and fourth values are corrected, with entries 0 and 1 of
            // `attenuation` and of the coefficients. The attenuation is in decibels of amplitude:
            // 20 gives 10^(20 * 0.05) = 10.
            const bool attenuated = (i == 2 || i == 4) && p.attenuation[i / 2 - 1] != 0;
            const double factor =
                attenuated ? std::pow(10.0, p.attenuation[i / 2 - 1] * 0.05) : 1.0;
            const bool coefficient = (i == 2 || i == 4) && s.ifAmplify;
            const std::complex<double> c = s.ifCoefficients[i == 2 ? 0 : 1];
            for (std::uint32_t g = 0; g < count; ++g) {
                // Point 2, column 4 starts at 2 * 32 + 3 * 8 = byte 88.
                const std::uint8_t* at = body + std::uint64_t{g} * 32 + k * 8;
                std::complex<double> z(ReadDeviceWord(at), ReadDeviceWord(at + 4));
                // The flag is kept per point, so within one column the coefficient may apply to
                // some points and not to others.
                const bool flag = (at[4] & 1) != 0;
                if (attenuated)
                    z *= factor;
                if (coefficient && flag)
                    z *= c;
                re[g] = z.real();
                im[g] = z.imag();
            }
        }
        // J5W: the value columns keep the values of a new vector.
        matrix->InsertColumn(column.release(), -1);
        if (imaginary)
            matrix->InsertColumn(imaginary.release(), -1);
    }
    return matrix.release();
}

// ---------------------------------------------------------------- sub-sweep commands

double CorrectionAt(const std::vector<std::pair<double, double>>& table, double f)
{
    // Without a table the correction is zero.
    if (table.empty())
        return 0.0;
    FlowCore::CDoubleVector x(static_cast<std::uint32_t>(table.size()));
    FlowCore::CDoubleVector y(static_cast<std::uint32_t>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        x.SetValue(static_cast<std::uint32_t>(i), table[i].first);
        y.SetValue(static_cast<std::uint32_t>(i), table[i].second);
    }
    return FlowCore::GetInterpolationValue(x, y, f);
}

// Packs six leading values and then one power per point. K4T gets only the points of the
// sub-sweep, the other modes the whole sweep. A correction table takes precedence over the power
// list, which is then not read.
CDevParameter* CreatePowerListParameter(const SDeviceState& s, unsigned port,
                                        const SSubSweepParams& sub)
{
    const SSweepParameters& p = s.parameters;
    const bool k4t = s.deviceMode == K4T;
    const std::uint32_t n = k4t ? sub.numPoints : p.dCount;
    // A negative first point is taken as 0 before the cast, which would otherwise make it a huge
    // index.
    const std::uint32_t first = static_cast<std::uint32_t>(std::max(sub.firstPoint, 0));
    auto* prm = new CDevParameter(FlowCore::P_RF_OUT_LIST2, n + 6, 4, 2, FlowCore::OB_SET);
    SetFlagA(*prm, 4);
    const bool k6t = s.deviceMode == K6T;
    prm->SetValues(p.rfEnabled ? 1 : 0, p.rfValue1, p.rfValue2[port], k6t ? port + 1 : 0, 0,
                   static_cast<double>(n));
    const double base = p.powerStart[port] + (port == 1 ? s.port2Offset : 0.0);
    const auto& table = s.correction[port];
    if (!table.empty()) {
        FlowCore::CDoubleVector x(static_cast<std::uint32_t>(table.size()));
        FlowCore::CDoubleVector y(static_cast<std::uint32_t>(table.size()));
        for (std::size_t i = 0; i < table.size(); ++i) {
            x.SetValue(static_cast<std::uint32_t>(i), table[i].first);
            y.SetValue(static_cast<std::uint32_t>(i), table[i].second);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            // `j` is the index in the whole sweep: for K4T with firstPoint 10 and 5 points it runs
            // from 10 to 14.
            const std::uint32_t j = k4t ? first + i : i;
            double f;
            // The correction depends on frequency, so each point's frequency is found first: from
            // the grid, held at the stop beyond its end, from the list, or the fixed start when
            // neither is swept.
            if (s.freqKind == 1)
                f = j < p.dCount
                        ? static_cast<double>(p.freqStart) + static_cast<double>(j) * p.freqStep
                        : static_cast<double>(p.freqStop);
            else if (s.freqKind == 2)
                f = Entry(s.m_vecFrequencyList, j, static_cast<double>(p.freqStart));
            else
                f = static_cast<double>(p.freqStart);
            prm->SetValue(6 + i, base + FlowCore::GetInterpolationValue(x, y, f));
        }
    } else {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t j = k4t ? first + i : i;
            // A list shorter than the sweep repeats its last power; `base` is used only when the
            // list is empty.
            prm->SetValue(6 + i, Entry(s.powerList[port], j, base));
        }
    }
    return prm;
}

// Packs a zero, the number of points and then the frequencies rounded to whole numbers. Points
// past the end of the list repeat its last entry, and an empty list sends zeros.
CDevParameter* CreateFrequencyListParameter(const SDeviceState& s, std::uint16_t id,
                                            const SSubSweepParams& sub)
{
    const std::uint32_t first = static_cast<std::uint32_t>(std::max(sub.firstPoint, 0));
    auto* prm = new CDevParameter(id, sub.numPoints + 2, 6, 0, FlowCore::OB_SET);
    SetFlagA(*prm, 0);
    prm->SetValue(0, 0);
    prm->SetValue(1, sub.numPoints);
    for (std::uint32_t i = 0; i < sub.numPoints; ++i)
        WriteFreqValue(*prm, 2 + i, std::llround(Entry(s.m_vecFrequencyList, first + i, 0.0)));
    return prm;
}

CDevParameter* CreateSingleFrequency(const SDeviceState& s, std::uint16_t id, double frequency)
{
    // The element width follows the state here, whereas the frequency list is fixed at 6 bytes.
    auto* prm =
        new CDevParameter(id, 1, static_cast<std::uint8_t>(s.elementSize), 0, FlowCore::OB_SET);
    WriteFreqValue(*prm, 0, std::llround(frequency));
    return prm;
}

} // namespace NodeDevice
