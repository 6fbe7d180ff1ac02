#pragma once
// The rules of the quantities node without threads or packets: a detector characteristic as
// a table of decimal logarithms of detector values and levels, the conversion of detector
// values into levels, a calibration table interpolated at a stimulus, and the stimulus a
// channel's frequency offset shows.

#include <vector>

#include "OrbelanCommon/Matrix.h"

namespace NodeQuantities {

// Points (x, y) sorted by x; linear between points, the edge values beyond them.
class CTable {
public:
    CTable() = default;
    CTable(std::vector<double> x, std::vector<double> y);
    bool Empty() const { return m_x.empty(); }
    double At(double x) const;

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
};

// A characteristic of the detector node's form: column 0 the decimal logarithm of the detector
// value from row 1 on, column 1 the level in dBm (row 0 holds the column's frequency). Empty
// for fewer than two columns or three rows, or a zero column 0 (the node's "not assigned").
CTable CharacteristicFromDetector(const PLCore::ICustomMatrix<double>& matrix);
// A characteristic of two columns, detector value and level in dBm, one row per point; rows
// whose value is not above 0 are left out.
CTable CharacteristicFromValues(const PLCore::ICustomMatrix<double>& matrix);
// A calibration table: column 0 the stimulus, column 1 the correction in dB. Empty for fewer
// than two columns or no row.
CTable CalibrationTable(const PLCore::ICustomMatrix<double>& matrix);

// The frequency offset of a channel: the output axis is f x multiplier / divisor + offset.
struct SFrequencyOffset {
    bool on = false;
    double offset = 0;
    double multiplier = 1;
    double divisor = 1;
    bool outputAxis = false;   // the x axis: false the input frequency, true the output one
};

// The stimulus a frequency `f` shows: the output axis while the offset is on and the x axis is
// the output one, else `f`; a power channel's stimulus (levels) and a divisor of 0 keep `f`.
double ShownStimulus(const SFrequencyOffset& o, bool powerChannel, double f);

// The level of a detector value through a characteristic (log10 of the value looked up); NaN
// for a value not above 0 or an empty characteristic.
double Level(const CTable& characteristic, double value);

} // namespace NodeQuantities
