#pragma once
// Synthetic sweeps of a two-port for the demo program and the screenshot views: a band-pass
// S21 (transmission) and its S11 (reflection) over 1601 points from 1 to 3 GHz, with a little
// ripple that moves from sweep to sweep.

#include <cmath>
#include <vector>

#include "DiagramKit/Measurement.h"

namespace DiagramKitDemo {

inline constexpr int kSweepPoints = 1601;

inline void SetUpSweepChannel(DiagramKit::CMeasurement& channel, const char* name,
                              const char* number)
{
    channel.SetName(name);
    channel.SetParameter("channel", number);
    channel.SetStimulusQuantity("GHz");
    channel.SetStimulusRange(1, 3, true);
    channel.SetResponseQuantity("dB");
    channel.SetPointsCount(kSweepPoints);
}

// One whole sweep; `transmission` picks S21, else S11. `phase` moves the ripple.
inline void FeedSweep(DiagramKit::CMeasurement& channel, bool transmission, double phase)
{
    std::vector<double> x(kSweepPoints), y(kSweepPoints);
    for (int i = 0; i < kSweepPoints; ++i) {
        const double f = 1.0 + 2.0 * i / (kSweepPoints - 1); // GHz
        const double detune = (f - 2.0) / 0.35;              // a band around 2 GHz
        const double s21 = -10.0 * std::log10(1.0 + std::pow(detune, 6.0));
        const double ripple = 0.4 * std::sin(40.0 * f + phase);
        const double s11 = 10.0 * std::log10(1.0 - std::pow(10.0, s21 / 10.0) * 0.98 + 1e-4);
        x[static_cast<std::size_t>(i)] = f;
        y[static_cast<std::size_t>(i)] = (transmission ? s21 : s11) + ripple;
    }
    channel.AddData(0, kSweepPoints, x.data(), y.data(), nullptr, true);
}

} // namespace DiagramKitDemo
