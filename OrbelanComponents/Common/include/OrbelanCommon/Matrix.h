#pragma once
// The system's abstract matrix of doubles and its plain implementation. The first index is
// always the column.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrbelanCommon/Export.h"

namespace PLCore {

template <typename T>
class ICustomMatrix {
public:
    virtual int SetSize(std::uint32_t cols, std::uint32_t rows) = 0;
    virtual std::uint32_t Rows() const = 0;
    virtual std::uint32_t Cols() const = 0;
    virtual T GetValue(std::uint32_t col, std::uint32_t row) const = 0;
    virtual int SetValue(std::uint32_t col, std::uint32_t row, T value) = 0;

protected:
    ~ICustomMatrix() = default;   // destroyed through the implementing class
};

// A list of columns, each a list of doubles. Indices out of range throw std::out_of_range.
class ORBCOMMON_API CSimpleMatrix : public ICustomMatrix<double> {
public:
    CSimpleMatrix() = default;
    virtual ~CSimpleMatrix() = default;

    // Keeps the values when the size is unchanged; otherwise every value becomes 0.
    int SetSize(std::uint32_t cols, std::uint32_t rows) override;
    std::uint32_t Rows() const override;
    std::uint32_t Cols() const override;
    double GetValue(std::uint32_t col, std::uint32_t row) const override;
    int SetValue(std::uint32_t col, std::uint32_t row, double value) override;

private:
    std::vector<std::vector<double>> m_data;
};

// Options of the matrix text files, combined into one integer.
enum EMatrixFlags {
    mfCrc = 1,        // writing: a digest line is appended; reading: it is required and tested
    mfScrambled = 2,  // the whole file is scrambled byte by byte
    mfCsv = 4,        // values separated by "," instead of TAB (also chosen by a ".csv" name)
    mfEnr = 8,        // noise-source table rules (also chosen by an ".enr" name)
};

// Saves a matrix as a matrix text file (windows-1251; `header` is UTF-8, one line per LF).
// 0 written; -1 the file could not be created; -4 the matrix has no row or no column (nothing
// is written: an existing file keeps its contents). The old file is replaced only by a
// complete new one.
ORBCOMMON_API int SaveCustomMatrixToFile(const ICustomMatrix<double>* matrix,
                                         const char* fileName, const char* header,
                                         int options);

// Reads a matrix text file into `matrix` (may be null: the file is only tested). `header`
// (may be null) receives the header lines in UTF-8, joined by LF. 0 read; -1 the file could
// not be opened; -2 the digest test failed (with mfCrc; the data are still loaded when
// `loadDespiteBadDigest`); -3 a data line holds another number of values than the first;
// -4 no data; -5 a line longer than 1 MiB, or a value beyond the range of a double. On -1
// and -3 to -5 (and -2 without the flag) matrix and header are untouched.
ORBCOMMON_API int LoadCustomMatrixFromFile(ICustomMatrix<double>* matrix, const char* fileName,
                                           std::string* header, int options,
                                           bool loadDespiteBadDigest);

// Copies every value, resizing the target first when its size differs. Always 0.
ORBCOMMON_API int CopyCustomMatrix(const ICustomMatrix<double>* source,
                                   ICustomMatrix<double>* target);

// The value of the first header line made of "#", `name` and the value (trimmed), else
// `defaultValue`.
ORBCOMMON_API std::string GetParameter(const char* header, const char* name,
                                       const char* defaultValue);

} // namespace PLCore
