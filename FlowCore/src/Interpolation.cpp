/*
 * Adapts vector packets and matrices to the read-only views that the interpolation kernels take,
 * then passes the call on. A table carries its own axes: column abscissae in row 0, row abscissae
 * in column 0 and the values from cell (1, 1) on. The index-based overload checks its indexes
 * here, while the others leave the size checks to the kernels, which answer NaN.
 */
#include "FlowCore/Interpolation.h"

#include <cstdint>

#include "FlowCore/PacketTypes.h"
#include "InterpolationKernels.h"
#include "OrbelanCommon/Diagnostics.h"

namespace FlowCore {

namespace {

// Read-only view of a vector packet for the kernels.
class CDoubleVectorWrapper {
public:
    // Holds a reference, so the vector must outlive the wrapper. The size is read once, and the
    // kernels rely on it as their bound.
    explicit CDoubleVectorWrapper(const CDoubleVector& vector)
        : m_vector(vector), m_size(vector.Size())
    {
    }
    std::size_t size() const { return m_size; }
    double operator[](std::size_t i) const
    {
        return m_vector.GetValue(static_cast<std::uint32_t>(i));
    }

private:
    const CDoubleVector& m_vector;
    std::size_t m_size;
};

// Column abscissae of a table: element k is M(k + 1, 0).
struct SColumnAxis {
    const PLCore::ICustomMatrix<double>& m;
    // The corner cell (0, 0) belongs to neither axis: 4 columns give 3 abscissae. The test keeps a
    // matrix without columns from wrapping the unsigned size.
    std::size_t size() const { return m.Cols() > 0 ? m.Cols() - 1 : 0; }
    double operator[](std::size_t k) const
    {
        return m.GetValue(static_cast<std::uint32_t>(k + 1), 0);
    }
};

// Row abscissae of a table: element k is M(0, k + 1).
struct SRowAxis {
    const PLCore::ICustomMatrix<double>& m;
    std::size_t size() const { return m.Rows() > 0 ? m.Rows() - 1 : 0; }
    double operator[](std::size_t k) const
    {
        return m.GetValue(0, static_cast<std::uint32_t>(k + 1));
    }
};

} // namespace

// With X = {0, 10}, Y = {0, 100} and x = 2.5 the first point weighs 0.75, so the result is 25.
double GetInterpolationValue(const CDoubleVector& X, const CDoubleVector& Y, double x,
                             bool* interpolated)
{
    return Interp::LinearValue(CDoubleVectorWrapper(X), CDoubleVectorWrapper(Y), x, interpolated);
}

std::complex<double> GetInterpolationValue(const CDoubleVector& X, const CDoubleVector& Re,
                                           const CDoubleVector& Im, double x)
{
    return Interp::ComplexValue(CDoubleVectorWrapper(X), CDoubleVectorWrapper(Re),
                                CDoubleVectorWrapper(Im), x);
}

double GetInterpolationValue(const PLCore::ICustomMatrix<double>& M, double u, double v)
{
    const auto cell = [&M](std::size_t c, std::size_t r) {
        return M.GetValue(static_cast<std::uint32_t>(c + 1), static_cast<std::uint32_t>(r + 1));
    };
    return Interp::BilinearValue(SColumnAxis{M}, SRowAxis{M}, cell, u, v);
}

std::complex<double> GetInterpolationValue(const CDoubleVector& Re, const CDoubleVector& Im,
                                           int index1, int index2, double w)
{
    const CDoubleVectorWrapper re(Re);
    const CDoubleVectorWrapper im(Im);
    const auto inside = [&re](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < re.size();
    };
    if (!inside(index1) || !inside(index2)) {
        PLCore::AssertFunction(__DATE__, "Interpolation", "GetInterpolationValue", __LINE__,
                               "index1 < (int)re.Size() && index2 < (int)re.Size()");
        return {Interp::kNaN, Interp::kNaN};
    }
    const auto i1 = static_cast<std::size_t>(index1);
    const auto i2 = static_cast<std::size_t>(index2);
    // The test above looks at Re alone; a shorter Im gives NaN without a report.
    if (i1 >= im.size() || i2 >= im.size())
        return {Interp::kNaN, Interp::kNaN};
    return Interp::IndexValue(re, im, i1, i2, w);
}

double GetCubeInterpolationValue(const CDoubleVector& X, const CDoubleVector& Y, double x)
{
    return Interp::CubicValue(CDoubleVectorWrapper(X), CDoubleVectorWrapper(Y), x);
}

} // namespace FlowCore
