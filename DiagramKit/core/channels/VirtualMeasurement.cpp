/*
 * Computes an impedance or admittance channel, named like Z21 or Y11, from the S measurement with
 * the same two digits. The constructor looks that source up and subscribes to it; from then on the
 * source drives the channel through the callbacks. CallbackChanged copies settings, and
 * CallbackData converts each block point by point and stores it with AddData. Indicators are read
 * straight from the source while there is one.
 */
#include "DiagramKit/VirtualMeasurement.h"

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "VirtualMeasurement";
using Complex = std::complex<double>;

// An empty or non-numeric text gives the fallback; exceptions other than std::invalid_argument
// pass through to the caller.
double ParameterOr(CMeasurement* source, const char* name, double fallback)
{
    const std::string text = source->GetParameter(name);
    if (text.empty())
        return fallback;
    try {
        return StrToDouble(text.c_str());
    } catch (const std::invalid_argument&) {
        return fallback;
    }
}

// Real and imaginary parts fall back separately, so a port with neither parameter counts as 50 +
// 0j.
Complex ReferenceImpedance(CMeasurement* source, int port)
{
    const std::string re = "reference_impedance_re_port" + std::to_string(port);
    const std::string im = "reference_impedance_im_port" + std::to_string(port);
    return {ParameterOr(source, re.c_str(), 50.0), ParameterOr(source, im.c_str(), 0.0)};
}

constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// The Z or Y value of one S value. A transfer value whose formula divides by zero (Z21 at
// S21 = 0, Y21 where 2 sqrt(Z01 Z02) = S21 (Z01 + Z02)) is a null point.
Complex Convert(const std::string& name, Complex s, Complex z01, Complex z02)
{
    // Indexes the name unchecked: the constructor subscribes only under a name that
    // IsVirtualMeasurementName accepts. The single z0 serves the diagonal formulas; the transfer
    // ones use both impedances.
    const Complex z0 = name[2] == '1' ? z01 : z02;
    const bool diagonal = name[1] == name[2];
    if (name[0] == 'Z') {
        // With z0 = 50 and s = 0.5 this gives 50 x 1.5 / 0.5 = 150. Only s exactly 1 is replaced
        // by 1e6, so it is no upper limit: s = 0.999999 gives about 1e8.
        if (diagonal)
            return s == Complex(1.0, 0.0) ? Complex(1e6, 0.0) : z0 * (1.0 + s) / (1.0 - s);
        if (s == Complex(0.0, 0.0))
            return {kNull, kNull};
        // Works from this one S value, without S11 or S22. With both impedances 50 and s = 0.5:
        // 100 / 0.5 - 100 = 100.
        return 2.0 * std::sqrt(z01 * z02) / s - (z01 + z02);
    }
    // The reciprocal of the diagonal Z value: z0 = 50 and s = 0.5 give 0.5 / 75, which is 1 / 150.
    // Here the pole lies at s = -1.
    if (diagonal)
        return s == Complex(-1.0, 0.0) ? Complex(1e6, 0.0) : (1.0 - s) / (z0 * (1.0 + s));
    // With both impedances 50, s = 0.5 gives 0.5 / (100 - 50) = 0.01, while s = 1 makes the
    // denominator zero. Unlike Z21, s = 0 is an ordinary point with the value 0.
    const Complex denominator = 2.0 * std::sqrt(z01 * z02) - s * (z01 + z02);
    if (denominator == Complex(0.0, 0.0))
        return {kNull, kNull};
    return s / denominator;
}

} // namespace

IMeasurementLookup::~IMeasurementLookup() = default;

bool IsVirtualMeasurementName(const std::string& name)
{
    // The size test comes first, so the indexing stays in range for short names.
    return name.size() == 3 && (name[0] == 'Z' || name[0] == 'Y') &&
           (name[1] == '1' || name[1] == '2') && (name[2] == '1' || name[2] == '2');
}

CVirtualMeasurement::CVirtualMeasurement(const char* name, IMeasurementLookup* control)
    : m_VirtualName(name ? name : "")
{
    if (IsVirtualMeasurementName(m_VirtualName)) {
        // "Z21" and "Y21" both lead to "S21".
        const std::string sourceName = "S" + m_VirtualName.substr(1, 2);
        CMeasurement* source = control ? control->GetMeasurement(sourceName.c_str()) : nullptr;
        if (source)
            AddMeasurement(source);
        else
            PLCore::Assert("pMeasurement", kUnit, "CVirtualMeasurement::CVirtualMeasurement");
    }
    SetResponseQuantity(nullptr);
}

CVirtualMeasurement::~CVirtualMeasurement()
{
    // Detaches while the whole object still exists; the loop in the subscriber's destructor then
    // finds an empty list.
    while (GetMeasurementCount() > 0)
        RemoveMeasurement(GetMeasurement(0u));
}

CMeasurement* CVirtualMeasurement::Source() const
{
    return GetMeasurementCount() > 0 ? GetMeasurement(0u) : nullptr;
}

bool CVirtualMeasurement::Follows(CMeasurement* measurement) const
{
    for (unsigned i = 0; i < GetMeasurementCount(); ++i)
        if (GetMeasurement(i) == measurement)
            return true;
    return false;
}

// The argument is ignored, which is why callers pass null. An accepted name fixes the quantity by
// its first letter; another name takes the source's, and without a source the stored quantity
// stays. The calls are qualified so that they do not come back to this method.
void CVirtualMeasurement::SetResponseQuantity(const char*)
{
    if (!m_VirtualName.empty() && m_VirtualName[0] == 'Z' && IsVirtualMeasurementName(m_VirtualName))
        CMeasurement::SetResponseQuantity("Cmplx_Z");
    else if (!m_VirtualName.empty() && m_VirtualName[0] == 'Y' &&
             IsVirtualMeasurementName(m_VirtualName))
        CMeasurement::SetResponseQuantity("Cmplx_Y");
    else if (CMeasurement* source = Source())
        CMeasurement::SetResponseQuantity(source->GetResponseQuantity().c_str());
}

void CVirtualMeasurement::CallbackChanged(CMeasurement* source, EMeasureParam what)
{
    if (!source)
        return;
    switch (what) {
    case mpStimulusRange: {
        const double multiplier = static_cast<double>(GetStimulusMultiplier());
        // With a multiplier of 1000, a source range of 2000 to 5000 is passed on as 2 to 5.
        SetStimulusRange(source->GetStimulusStart() / multiplier,
                         source->GetStimulusStop() / multiplier, true);
        break;
    }
    case mpInfo:
        SetInfo(source->GetInfo().c_str());
        break;
    case mpStimulusQuantity:
        SetStimulusQuantity(source->GetStimulusQuantity().c_str());
        break;
    case mpResponseQuantity:
        SetResponseQuantity(nullptr);
        break;
    case mpPointsCount:
        SetPointsCount(source->GetPointsCount());
        break;
    default:
        break;
    }
}

void CVirtualMeasurement::CallbackData(CMeasurement* source, int offset, int count, double* x,
                                       double* y, double* z)
{
    if (!source || count <= 0 || !x || !y)
        return;
    if (!z) {
        // The conversion needs the imaginary parts: one log line for the block (a box would
        // come back with every block), and the block's points handed on as null points.
        const std::string first = std::to_string(offset);
        // The last point is inclusive: offset 100 and count 50 are reported as 100..149.
        const std::string last = std::to_string(offset + count - 1);
        const std::string text = PLCore::FillPlaceholders(
            Platform::Translate(DIAGRAMKIT_DOMAIN,
                                "Канал %0: блок без мнимых частей (z != NULL, %1), точки %2..%3 "
                                "пусты"),
            m_VirtualName.c_str(), "CVirtualMeasurement::CallbackData", first.c_str(),
            last.c_str());
        PLCore::LogEvent(text.c_str(), 0);
        // The x values are kept, so the block still covers its stimulus points. AddData works on
        // copies, and the source's arrays stay as they were.
        std::vector<double> xs(x, x + count), nulls(static_cast<std::size_t>(count), kNull);
        std::vector<double> nullsZ = nulls;
        AddData(offset, count, xs.data(), nulls.data(), nullsZ.data(), false);
        return;
    }
    // Read once per block rather than per point, so a changed reference impedance applies from the
    // next block on.
    const Complex z01 = ReferenceImpedance(source, 1);
    const Complex z02 = ReferenceImpedance(source, 2);
    std::vector<double> xs(x, x + count), ys(static_cast<std::size_t>(count)),
        zs(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Complex r = Convert(m_VirtualName, Complex(y[i], z[i]), z01, z02);
        ys[static_cast<std::size_t>(i)] = r.real();
        zs[static_cast<std::size_t>(i)] = r.imag();
    }
    AddData(offset, count, xs.data(), ys.data(), zs.data(), false);
}

// Nothing is left to do at the end, as CallbackData holds no points back.
void CVirtualMeasurement::CallbackDataDone(CMeasurement*) {}

bool CVirtualMeasurement::IsMeasurementActive(CMeasurement* measurement)
{
    // This and the next two queries answer with the channel's own state, but only to a measurement
    // it follows; others get false.
    return Follows(measurement) && GetActive();
}

bool CVirtualMeasurement::IsMeasurementUsed(CMeasurement* measurement)
{
    return Follows(measurement) && GetUsing();
}

bool CVirtualMeasurement::IsMeasurementVisible(CMeasurement* measurement)
{
    return Follows(measurement) && GetVisible();
}

const SChannelIndicator& CVirtualMeasurement::GetIndicator(EChannelIndicatorType type,
                                                           unsigned index)
{
    // GetIndicatorCount chooses between source and own data in the same way, so an index below its
    // count refers to the same set.
    if (CMeasurement* source = Source())
        return source->GetIndicator(type, index);
    return CMeasurement::GetIndicator(type, index);
}

int CVirtualMeasurement::GetIndicatorCount(EChannelIndicatorType type)
{
    if (CMeasurement* source = Source())
        return source->GetIndicatorCount(type);
    return CMeasurement::GetIndicatorCount(type);
}

} // namespace DiagramKit
