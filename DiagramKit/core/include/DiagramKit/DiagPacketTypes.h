#pragma once
// The display's own matrix of doubles: the in-memory form of a trace file (one column per
// value kind, one row per point). Not the framework's matrix packet of the same name.

#include <cstdint>
#include <vector>

#include "DiagramKit/Export.h"
#include "OrbelanCommon/Matrix.h"

namespace DiagramKit {

// Columns of doubles, stored one after the other; the first index is the column. A column,
// row or (for operator[]) empty column out of range throws std::out_of_range("vector") and
// reads or writes nothing.
class DIAGRAMKIT_API CDoubleMatrix : public PLCore::ICustomMatrix<double> {
public:
    CDoubleMatrix() = default;
    virtual ~CDoubleMatrix();

    // Keeps the values when both sizes are unchanged; otherwise cols columns of rows zeros.
    // Always 0.
    int SetSize(std::uint32_t cols, std::uint32_t rows) override;
    // The length of column 0; 0 without columns.
    std::uint32_t Rows() const override;
    std::uint32_t Cols() const override;
    double GetValue(std::uint32_t col, std::uint32_t row) const override;
    // Always 0.
    int SetValue(std::uint32_t col, std::uint32_t row, double value) override;
    // The first value of the column; its Rows() values follow in order.
    double* operator[](std::uint32_t col);

private:
    std::vector<std::vector<double>> m_columns;
};

} // namespace DiagramKit
