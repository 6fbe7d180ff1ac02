#pragma once
// Touchstone S-parameter files. In memory the data are an ICustomMatrix<double>: column 0 the
// frequency in Hz, then the real and imaginary part of each S-parameter in file order. The
// optional noise matrix has 5 columns: frequency in Hz, minimum noise figure as a linear ratio,
// reflection magnitude, reflection phase in degrees, the fifth value of the file unchanged.

#include <string>
#include <vector>

#include "OrbelanCommon/Export.h"
#include "OrbelanCommon/Matrix.h"

namespace PLCore {

// One reader or writer bound to one matrix (not owned).
class ORBCOMMON_API SParamMatrix {
public:
    explicit SParamMatrix(ICustomMatrix<double>* matrix);
    ~SParamMatrix();

    // See LoadTouchstone / SaveTouchstone; `decibels`: see SaveTouchstoneDb.
    int Load(const char* fileName, std::string* comment, int* commentLength,
             ICustomMatrix<double>* noise);
    int Save(const char* fileName, const char* comment, const ICustomMatrix<double>* noise,
             bool decibels = false);

    // Converts the values as read to the matrix layout by the option words; false when a word
    // is not understood.
    bool ChangeMatrix(ICustomMatrix<double>* noise);
    // Turns every (magnitude, angle in degrees) pair of the matrix into (real, imaginary).
    void ConvertToComplex();

private:
    std::vector<std::string> m_options;
    ICustomMatrix<double>* m_matrix;
};

// Reads a one- or two-port Touchstone file (windows-1251). `comment` (may be null) receives
// the "!" lines in UTF-8, joined without separator; `commentLength` (may be null) receives its
// size in bytes plus one for the terminating zero (0 when nothing was read). `noise` (may be
// null) receives a noise block.
// 0 read; -1 the file could not be opened; -3 the data lines of a block do not all hold the
// same number of values; -5 unsupported layout or option line, a line longer than 1 MiB or a
// value beyond the range of a double; -6 no matrix.
ORBCOMMON_API int LoadTouchstone(const char* fileName, ICustomMatrix<double>* matrix,
                                 std::string* comment, int* commentLength,
                                 ICustomMatrix<double>* noise);

// Writes the matrix (and the noise matrix, may be null) as a Touchstone file in dB/angle form,
// one line per frequency; a name without "." gets ".s1p" .. ".s4p" (".s<n>p" beyond) by the
// port count. The old file is replaced only by a complete new one.
// 0 written; -1 the file could not be created; -6 no matrix or fewer than 2 columns.
ORBCOMMON_API int SaveTouchstone(const char* fileName, ICustomMatrix<double>* matrix,
                                 const char* comment, ICustomMatrix<double>* noise);

// As SaveTouchstone, the matrix holding each S-parameter as the pair the file writes, dB and
// angle in degrees, so that a level beyond the range of a linear magnitude (above about 3000 dB
// its square overflows) is written as it stands. A pair of -infinity dB is written as a zero
// magnitude is ("-200 0").
ORBCOMMON_API int SaveTouchstoneDb(const char* fileName, ICustomMatrix<double>* matrix,
                                   const char* comment, ICustomMatrix<double>* noise);

} // namespace PLCore
