#pragma once
// Interpolation of tabulated data held in packets.
//
// Abscissae X are monotonic (non-decreasing or non-increasing) from their first usable element
// on; leading NaNs are skipped when X holds more than two elements. Outside the range of X the
// value at the nearer end is given (a NaN x takes the value at the end of the larger abscissa).
// Ordinate vectors are at least as long as X; a shorter one, or an empty X, gives NaN.
//
// Tables (ICustomMatrix, addressed as (column, row)): row 0, columns 1 .. Cols-1 holds the column
// abscissae; column 0, rows 1 .. Rows-1 the row abscissae; cell (c, r) with c, r >= 1 the value
// at (column abscissa c, row abscissa r). Cell (0, 0) is not used.
//
// Complex values are (real part, imaginary part); magnitude and phase are interpolated
// separately, the phase along the shorter way round.

#include <complex>

#include "FlowCore/Export.h"
#include "OrbelanCommon/Matrix.h"

namespace FlowCore {

class CDoubleVector;

// Linear y(x). `interpolated`, when given, is set true exactly when x lies strictly between two
// distinct grid points and is not their midpoint.
FLOWCORE_API double GetInterpolationValue(const CDoubleVector& X, const CDoubleVector& Y, double x,
                                          bool* interpolated = nullptr);

// Complex value at x from real and imaginary parts.
FLOWCORE_API std::complex<double> GetInterpolationValue(const CDoubleVector& X,
                                                        const CDoubleVector& Re,
                                                        const CDoubleVector& Im, double x);

// Bilinear value of a table at column abscissa u and row abscissa v; NaN when the table has no
// abscissae on an axis (fewer than two columns or rows).
FLOWCORE_API double GetInterpolationValue(const PLCore::ICustomMatrix<double>& M, double u,
                                          double v);

// Complex value between the elements index1 (weight w) and index2 (weight 1 - w). (NaN, NaN) when
// a part is NaN. An index outside Re is reported as a broken assumption and gives (NaN, NaN).
FLOWCORE_API std::complex<double> GetInterpolationValue(const CDoubleVector& Re,
                                                        const CDoubleVector& Im, int index1,
                                                        int index2, double w);

// Cubic convolution (Catmull-Rom) over equally spaced abscissae, step X[1] - X[0]. From one step
// beyond the last abscissa on the value is the last ordinate; more than one step below the first
// abscissa it is the first ordinate. An infinite sample among the four around x is returned as
// it is.
FLOWCORE_API double GetCubeInterpolationValue(const CDoubleVector& X, const CDoubleVector& Y,
                                              double x);

} // namespace FlowCore
