#pragma once
// A matrix's values as columns, for comparing tables in tests.

#include <cstdint>
#include <vector>

#include "OrbelanCommon/Matrix.h"

namespace TestSupport {

using Columns = std::vector<std::vector<double>>;

// The matrix's columns; none for a null matrix.
inline Columns ColumnsOf(const PLCore::ICustomMatrix<double>* matrix)
{
    Columns columns;
    if (!matrix)
        return columns;
    for (std::uint32_t c = 0; c < matrix->Cols(); ++c) {
        columns.emplace_back();
        for (std::uint32_t r = 0; r < matrix->Rows(); ++r)
            columns.back().push_back(matrix->GetValue(c, r));
    }
    return columns;
}

} // namespace TestSupport
