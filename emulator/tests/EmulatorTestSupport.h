#pragma once
// Small matrices and the data folder for the emulator suites.

#include <cstdint>
#include <string>
#include <vector>

#include "OrbelanCommon/Matrix.h"

// The models the build installs (bin/Data).
inline const std::string kDataDir = PLOTARA_BINARY_DIR "/bin/Data";

// A matrix from its rows.
inline PLCore::CSimpleMatrix MatrixOfRows(const std::vector<std::vector<double>>& rows)
{
    PLCore::CSimpleMatrix m;
    const auto cols = rows.empty() ? 0u : static_cast<std::uint32_t>(rows.front().size());
    m.SetSize(cols, static_cast<std::uint32_t>(rows.size()));
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t c = 0; c < cols; ++c)
            m.SetValue(c, r, rows[r][c]);
    return m;
}

// `count` rows of `cols` columns: column 0 the grid start + r * step, column c (c >= 1) the
// value c * 100 + r.
inline PLCore::CSimpleMatrix GridMatrix(std::uint32_t cols, std::uint32_t count, double start,
                                        double step)
{
    PLCore::CSimpleMatrix m;
    m.SetSize(cols, count);
    for (std::uint32_t r = 0; r < count; ++r) {
        m.SetValue(0, r, start + r * step);
        for (std::uint32_t c = 1; c < cols; ++c)
            m.SetValue(c, r, c * 100.0 + r);
    }
    return m;
}
