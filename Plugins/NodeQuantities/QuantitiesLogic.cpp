/*
 * Turns matrices of points into sorted tables and looks values up in them. The three builder
 * functions copy two columns into vectors for the CTable constructor, or answer an empty table
 * when the matrix is too small. Level takes the logarithm of a detector value before the lookup,
 * so its table needs logarithms as x. ShownStimulus stands apart and uses no table.
 */
#include "QuantitiesLogic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace NodeQuantities {

CTable::CTable(std::vector<double> x, std::vector<double> y)
{
    std::vector<std::size_t> order(std::min(x.size(), y.size()));
    std::iota(order.begin(), order.end(), 0);
    // Equal x keep their input order. With x 1, 2, 2, 3 and y 10, 20, 25, 30, At(2) finds 3 as the
    // next x and starts from the second 2, giving 25.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    for (std::size_t i : order) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            continue;
        m_x.push_back(x[i]);
        m_y.push_back(y[i]);
    }
}

double CTable::At(double x) const
{
    if (m_x.empty() || std::isnan(x))
        return std::numeric_limits<double>::quiet_NaN();
    if (x <= m_x.front())
        return m_y.front();
    if (x >= m_x.back())
        return m_y.back();
    const auto above = std::upper_bound(m_x.begin(), m_x.end(), x);
    // The edge returns above keep i between 1 and the last index, so i - 1 is valid.
    const std::size_t i = static_cast<std::size_t>(above - m_x.begin());
    const double x0 = m_x[i - 1], x1 = m_x[i];
    if (x1 == x0)
        return m_y[i];
    return m_y[i - 1] + (m_y[i] - m_y[i - 1]) * (x - x0) / (x1 - x0);
}

CTable CharacteristicFromDetector(const PLCore::ICustomMatrix<double>& matrix)
{
    if (matrix.Cols() < 2 || matrix.Rows() < 3)
        return {};
    std::vector<double> x, y;
    bool zero = true;
    for (std::uint32_t row = 1; row < matrix.Rows(); ++row) {
        x.push_back(matrix.GetValue(0, row));
        y.push_back(matrix.GetValue(1, row));
        zero = zero && x.back() == 0;
    }
    return zero ? CTable() : CTable(std::move(x), std::move(y));
}

CTable CharacteristicFromValues(const PLCore::ICustomMatrix<double>& matrix)
{
    if (matrix.Cols() < 2)
        return {};
    std::vector<double> x, y;
    for (std::uint32_t row = 0; row < matrix.Rows(); ++row) {
        const double value = matrix.GetValue(0, row);
        if (!(value > 0))
            continue;
        x.push_back(std::log10(value));
        y.push_back(matrix.GetValue(1, row));
    }
    return CTable(std::move(x), std::move(y));
}

CTable CalibrationTable(const PLCore::ICustomMatrix<double>& matrix)
{
    if (matrix.Cols() < 2 || matrix.Rows() == 0)
        return {};
    std::vector<double> x, y;
    for (std::uint32_t row = 0; row < matrix.Rows(); ++row) {
        x.push_back(matrix.GetValue(0, row));
        y.push_back(matrix.GetValue(1, row));
    }
    return CTable(std::move(x), std::move(y));
}

double Level(const CTable& characteristic, double value)
{
    // The negated test also catches NaN. Without it a 0 would become minus infinity and take the
    // table's first level.
    if (!(value > 0) || characteristic.Empty())
        return std::numeric_limits<double>::quiet_NaN();
    return characteristic.At(std::log10(value));
}

double ShownStimulus(const SFrequencyOffset& o, bool powerChannel, double f)
{
    if (powerChannel || !o.on || !o.outputAxis || o.divisor == 0)
        return f;
    return f * o.multiplier / o.divisor + o.offset;
}

} // namespace NodeQuantities
