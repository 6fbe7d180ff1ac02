#pragma once
// The parts of a sweep pass that need no thread and no link point: the verdict on an OB_RUN
// reply, the IF coefficients, the device words of a K6T reply, the matrix of measured data one
// reply gives, and the list commands of a sub-sweep.

#include <complex>
#include <cstdint>
#include <functional>

#include "DeviceLogic.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"

namespace NodeDevice {

// ---------------------------------------------------------------- replies

struct SRunReplyVerdict {
    bool accepted = false;
    std::int16_t lastWord = 0; // the body's last 16-bit word, signed; 0 for a shorter body
};
SRunReplyVerdict JudgeRunReply(const FlowCore::CDevCommand& reply, EDeviceMode mode);

// The two IF coefficients from a P_IF_COEFFICIENTS reply. False, and `out` unchanged, when the
// body holds fewer than the 256 device floats after the parameter id.
bool ComputeIFCoefficients(const FlowCore::CDevCommand& reply, std::complex<double> out[2]);

// A K6T data word (4 bytes): bit 0 is no part of the number; bytes 0 to 2 are the signed
// mantissa, byte 3 the signed exponent.
double ReadDeviceWord(const std::uint8_t* word);

// ---------------------------------------------------------------- measured data

// Kind of a sub-sweep's data on "switch": 0 port 1, 1 port 2, 2 the third step of run mode 15,
// 3 the noise step.
int MeasurementKind(const SDeviceState& s, std::uint32_t portIndex);

// The stimulus of point n (Hz, MHz on a K6T, dBm or seconds, by sweep mode).
double Stimulus(const SDeviceState& s, std::uint32_t n, const ReportFn& report);

// Whether the reply's body holds `count` points of data of its layout; `needed` gets the
// bytes the points take.
bool RunReplyHoldsPoints(const SDeviceState& s, const FlowCore::CDevCommand& reply,
                         std::uint32_t count, int kind, std::uint64_t& needed);

struct SMatrixContext {
    std::int32_t modeValue = 18;
    std::function<bool()> stop; // asked before each column after the first
    ReportFn report;            // reports without the node's name
    ReportFn nodeReport;        // reports naming the node
};

// The matrix of one OB_RUN reply (stimulus, then the measured columns) for points
// first .. first + count - 1 of the sweep; the caller checked the body with RunReplyHoldsPoints.
// A stop asked for before a column ends the building there: the columns built so far make the
// matrix, and none (null) when no measured column was built, since a stimulus alone measures
// nothing.
FlowCore::CDoubleMatrix* BuildRunMatrix(const SDeviceState& s, const FlowCore::CDevCommand& reply,
                                        std::uint32_t first, std::uint32_t count, int kind,
                                        const SMatrixContext& context);

// ---------------------------------------------------------------- sub-sweep commands

// The correction (dB) of a table of (frequency, correction) rows at frequency f; 0 for an
// empty table.
double CorrectionAt(const std::vector<std::pair<double, double>>& table, double f);

// OB_SET P_RF_OUT_LIST2 for `port` (0 or 1) over the sub-sweep.
FlowCore::CDevParameter* CreatePowerListParameter(const SDeviceState& s, unsigned port,
                                                  const SSubSweepParams& sub);

// OB_SET P_FREQUENCY_LIST2 (or `id`) over the sub-sweep's part of the frequency list.
FlowCore::CDevParameter* CreateFrequencyListParameter(const SDeviceState& s, std::uint16_t id,
                                                      const SSubSweepParams& sub);

// A one-value frequency command in the device's element size.
FlowCore::CDevParameter* CreateSingleFrequency(const SDeviceState& s, std::uint16_t id,
                                               double frequency);

} // namespace NodeDevice
