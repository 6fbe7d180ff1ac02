/*
 * A matrix of doubles kept as one vector per column, the column index coming first in each access;
 * an index outside the current size throws std::out_of_range.
 */
#include "DiagramKit/DiagPacketTypes.h"

#include <stdexcept>

namespace DiagramKit {

namespace {

[[noreturn]] void RangeError()
{
    throw std::out_of_range("vector");
}

} // namespace

CDoubleMatrix::~CDoubleMatrix() = default;

int CDoubleMatrix::SetSize(std::uint32_t cols, std::uint32_t rows)
{
    // An unchanged size keeps the stored values; a new size sets the whole matrix to zero.
    if (Cols() == cols && Rows() == rows)
        return 0;
    m_columns.assign(cols, std::vector<double>(rows, 0.0));
    return 0;
}

std::uint32_t CDoubleMatrix::Rows() const
{
    // Without columns there is nowhere to keep a row count, so it reads as 0.
    return m_columns.empty() ? 0 : static_cast<std::uint32_t>(m_columns.front().size());
}

std::uint32_t CDoubleMatrix::Cols() const
{
    return static_cast<std::uint32_t>(m_columns.size());
}

double CDoubleMatrix::GetValue(std::uint32_t col, std::uint32_t row) const
{
    if (col >= m_columns.size() || row >= m_columns[col].size())
        RangeError();
    return m_columns[col][row];
}

int CDoubleMatrix::SetValue(std::uint32_t col, std::uint32_t row, double value)
{
    if (col >= m_columns.size() || row >= m_columns[col].size())
        RangeError();
    m_columns[col][row] = value;
    return 0;
}

// The pointer covers the Rows() values of one column and is invalid after a SetSize that changes
// the size.
double* CDoubleMatrix::operator[](std::uint32_t col)
{
    if (col >= m_columns.size() || m_columns[col].empty())
        RangeError();
    return m_columns[col].data();
}

} // namespace DiagramKit
