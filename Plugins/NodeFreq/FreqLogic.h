#pragma once
// The frequency bar's rules without threads or windows: the control table, its defaults, the
// device commands built from it (frequency and power ranges, lists, read-back queries), the
// attenuator codes, the range modes and the span edit. The node (NodeFreq.cpp) and the tool
// window (FreqToolWindow.cpp) share them; the suites test them directly.

#include <cstdint>
#include <memory>
#include <vector>

#include "FlowCore/DevCommand.h"

namespace FlowCore {
class CDoubleMatrix;
}

namespace NodeFreq {

// What the bar sets: a frequency range (Hz) or an output power level (dBm).
enum EQuantityType : int { qtFreq = 0, qtPower = 1 };
// The device the commands are laid out for.
enum EDeviceType : std::uint8_t { dtK4T = 0, dtK6T = 1, dtSQ4T = 2 };
// 0: sweep from start to stop; 1: the centre alone; 2: the centre repeated over the points.
enum ERangeMode : std::uint8_t { rmSweep = 0, rmSinglePoint = 1, rmZeroSpan = 2 };

// Control indices shared by the node and the window.
enum EControl : int {
    ctStart = 0,
    ctStop = 1,
    ctCenter = 2,
    ctSpan = 3,
    ctPoints = 4,
    ctSweepOnList = 5,
    ctListButton = 6,
    ctAttMode = 7,      // power bar: the attenuator combo's item; frequency bar: full span
    ctAtten = 8,        // attenuation (K4T), port 1 (K6T)
    ctPwrCorr = 9,      // power correction (K4T), attenuation of port 2 (K6T)
    ctPwrCorrButton = 10,
};

// One control: its value, step (-1: none), whether the step is a percentage, and whether the
// step is chosen automatically.
struct SControl {
    double value = 0;
    double step = -1;
    bool percent = false;
    bool autoStep = false;
};
using TControls = std::vector<SControl>;

// Records a table holds without a window: six for a frequency bar; a power bar reads and
// writes the attenuator and correction records too, so it keeps ten.
int MinimumControlCount(EQuantityType quantity);

// The default value of records 0 to 5 (0 beyond).
double DefaultValue(EQuantityType quantity, int index);
// A table of `count` records (at least MinimumControlCount) with the defaults.
TControls DefaultControls(EQuantityType quantity, int count);

// Value `index` of the table; 0 outside it.
double ValueAt(const TControls& table, int index);

// The range mode a device sweep type selects; `current` for a value that names no mode.
int RangeModeForSweepType(EQuantityType quantity, int sweepType, int current);

// Attenuator code sent for combo item `item`, and the item an answered code selects.
int AttenuatorCode(EDeviceType device, double item);
double AttenuatorItem(EDeviceType device, int code);

// Everything a command is built from.
struct SCommandSource {
    int parameter = FlowCore::P_FREQUENCY;
    EQuantityType quantity = qtFreq;
    EDeviceType device = dtK4T;
    int rangeMode = rmSweep;
    const TControls* table = nullptr;
};

// The range command of the table (sweep, zero span or single point) for the quantity and
// device; null for P_RF_OUT (reported by the caller) or another parameter.
std::unique_ptr<FlowCore::CDevParameter> BuildRangeCommand(const SCommandSource& source);
// P_FREQUENCY_LIST2 (P_RRS_FREQUENCY_LIST2 for P_RRS_FREQUENCY) with `listMHz` in Hz.
std::unique_ptr<FlowCore::CDevParameter> BuildFrequencyList(int parameter,
                                                            const std::vector<double>& listMHz);
// P_RF_OUT_LIST2 with the attenuator code and the levels in dBm.
std::unique_ptr<FlowCore::CDevParameter> BuildLevelList(int attenuatorCode,
                                                        const std::vector<double>& levels);
// OB_GET of `parameter` without values.
std::unique_ptr<FlowCore::CDevParameter> BuildQuery(int parameter);

// Levels for the power correction: the centre level less the table's correction at each
// frequency of the last frequency command `frequencies` (null: at each row of the table).
std::vector<double> CorrectedLevels(double centre, const FlowCore::CDevParameter* frequencies,
                                    const FlowCore::CDoubleMatrix& table);

// The span edit of automation: half the new span around the centre, the centre moved so that
// the range stays within known limits (NaN: unknown).
void ApplySpan(TControls& table, double span, double lower, double upper);
// Centre = (start + stop) / 2 and span = |stop - start| from the table's start and stop; nothing
// while either of them is empty (NaN).
void CenterAndSpanFromRange(TControls& table);

// Answers. The device's range from an answer with reserved word 100: value 0 and
// value 0 + (value 1 - 1) * value 2.
void RangeOfAnswer(const FlowCore::CDevParameter& answer, double& lower, double& upper);
// Blocks of a power answer: value count / count byte, one block for a count byte of 0.
unsigned PowerBlocks(unsigned valueCount, unsigned countByte);
// The count of list values to read from a list answer that announces `announced` values after
// `first` leading values: no more than the answer holds.
unsigned ListCount(double announced, unsigned valueCount, unsigned first);

// Header fields as this node reads and writes them.
std::uint8_t CountByte(const FlowCore::CDevCommand& command);
void SetCountByte(FlowCore::CDevCommand& command, std::uint8_t count);
std::uint16_t ReservedWord(const FlowCore::CDevCommand& command);

} // namespace NodeFreq
