/*
 * Holds a matrix in memory as one vector per column, so the column index comes first; at() throws
 * on an index out of range.
 */
#include "OrbelanCommon/Matrix.h"

namespace PLCore {

int CSimpleMatrix::SetSize(std::uint32_t cols, std::uint32_t rows)
{
    if (Cols() == cols && Rows() == rows)
        return 0;
    // A new size zeroes every cell, while asking for the current size keeps the values.
    m_data.assign(cols, std::vector<double>(rows, 0.0));
    return 0;
}

std::uint32_t CSimpleMatrix::Rows() const
{
    return m_data.empty() ? 0 : static_cast<std::uint32_t>(m_data[0].size());
}

std::uint32_t CSimpleMatrix::Cols() const
{
    return static_cast<std::uint32_t>(m_data.size());
}

double CSimpleMatrix::GetValue(std::uint32_t col, std::uint32_t row) const
{
    return m_data.at(col).at(row);
}

int CSimpleMatrix::SetValue(std::uint32_t col, std::uint32_t row, double value)
{
    m_data.at(col).at(row) = value;
    return 0;
}

} // namespace PLCore
