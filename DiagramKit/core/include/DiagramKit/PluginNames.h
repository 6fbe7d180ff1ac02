#pragma once
// The order of the display's plug-ins: the filters in a trace's processing chain and the
// property pages in the diagram control's pages window. A plug-in not named here is not placed.

namespace DiagramKit {

// Filter names in processing order (a trace runs its filters in this order).
inline constexpr const char* kFilterOrder[] = {
    "AVERAGING", "PHASE_DELAY", "GATING",     "TIME_DOMAIN", "QUANTITY",    "SMOOTHING",
    "ACCUMULATION", "LIMIT_LINES", "REF_POS", "STATISTICS",  "PHASE_NOISE", "SWEEP_POS"};

// Property page names in the order of the pages window.
inline constexpr const char* kPageOrder[] = {
    "Arrangement",  "Appearance", "Main",        "Scale",          "Averaging",
    "Phase delay",  "Gating",     "Time domain", "Display format", "Smoothing",
    "Accumulation", "Limiting",   "Statistics",  "Line",           "Static trace",
};

} // namespace DiagramKit
