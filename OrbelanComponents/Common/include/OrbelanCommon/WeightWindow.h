#pragma once
// Tables of weighting coefficients applied to samples before a transform.

#include <cstdint>
#include <vector>

#include "OrbelanCommon/Export.h"

namespace PLCore {
namespace WeightWindow {

// Window shapes. Any other value behaves as twNone.
enum ETypeWindow : std::uint8_t {
    twNone = 0,      // every coefficient 1
    twHamming = 1,   // raised cosine, Hamming shape scaled to a mean of about 1
    twNuttall = 2,   // four-term cosine, Blackman-Nuttall shape scaled by 2.75
    twKaiser = 3,    // Kaiser shape placed by its centre and half-height width; peak 1
};

// How a spectrum is taken into the time domain: low pass (harmonic grid, value at 0 Hz added)
// or band pass (any grid).
enum EConversionType : std::uint8_t {
    ctLowPass = 0,
    ctBandPass = 1,
};

class ORBCOMMON_API CWeightWindow {
public:
    CWeightWindow();
    ~CWeightWindow();

    // Builds the table of n coefficients. With `reuse` the table is kept when n, the type and,
    // for twKaiser, beta, centre and width are those it was built for. beta, centre and width
    // (in samples, fractional allowed) shape twKaiser: 1 at the centre, 0.5 at centre +- width/2,
    // 0 beyond the Kaiser support.
    void Prepare(ETypeWindow type, int n, double beta, double centre, double width, bool reuse);
    // Coefficient i of the table, 1 without a window (and for an index outside the table).
    double Window(int i) const;

private:
    ETypeWindow m_type;
    std::vector<double> m_table;
    double m_beta;
    double m_centre;
    double m_width;
};

} // namespace WeightWindow
} // namespace PLCore
