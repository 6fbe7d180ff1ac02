#pragma once
// Detector characteristic files: matrix text files of two generations. Version 0 (no "VERSION"
// header parameter) lacks the first matrix column, which is generated on reading; version 3
// ("#VERSION 3") holds the whole matrix and ends with a digest line.

#include <cstdint>
#include <string>

#include "OrbelanCommon/Export.h"
#include "OrbelanCommon/Matrix.h"

namespace PLCore {

// Presents a target matrix (not owned) with its first column hidden. SetSize sizes the target
// one column wider and fills the hidden column: 0 in row 0, 5000000 / 2^24 doubling every 16
// rows from row 1 on.
class ORBCOMMON_API CNewDetectorMatrixConvertor : public ICustomMatrix<double> {
public:
    explicit CNewDetectorMatrixConvertor(ICustomMatrix<double>* target) : m_target(target) {}

    int SetSize(std::uint32_t cols, std::uint32_t rows) override;
    std::uint32_t Rows() const override;
    std::uint32_t Cols() const override;
    double GetValue(std::uint32_t col, std::uint32_t row) const override;
    int SetValue(std::uint32_t col, std::uint32_t row, double value) override;

private:
    ICustomMatrix<double>* m_target;
};

// Reads a detector characteristic of either version into `matrix`. `header` (may be null)
// receives the header text (UTF-8) of an accepted load. 0 read; -1 the file could not be
// opened; -2 the digest test of a version 3 file failed (the data are loaded all the same when
// `loadDespiteBadDigest`); -3, -4 as LoadCustomMatrixFromFile; -5 a version other than 0 and 3;
// -6 no matrix.
ORBCOMMON_API int LoadDetectorChar(ICustomMatrix<double>* matrix, const char* fileName,
                                   std::string* header, bool loadDespiteBadDigest);

} // namespace PLCore
