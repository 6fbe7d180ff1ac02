#pragma once
// The device node's sweep state and the rules that need no thread and no link point: the
// correction of a frequency grid to the device's limits, what a client's parameter does to the
// sweep state, what a device reply does to it, the run head of an OB_RUN, the sweep mode, the
// sub-sweep sizes, the offset frequencies and the frames built for each sub-sweep.
//
// Everything here works on one SDeviceState, which the node's worker owns.

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"

namespace NodeDevice {

enum EDeviceMode : std::uint8_t { K4T = 0, K6T = 1, J5W = 3 };

// Measurement steps of a run: 1 and 3 drive port 1, 2 and 4 port 2, 5 is the noise step.
enum EMeasureStepType : std::uint8_t { mstPort1 = 1, mstPort2 = 2, mstPort1Alt = 3, mstPort2Alt = 4, mstNoise = 5 };

enum ESweepMode : std::uint8_t {
    smLinearFreq = 0,
    smLinearPower = 1,
    smPowerList = 2,
    smFreqList = 3,
    smTime = 4,
    smLinearFreqPowerList = 5,
    smFreqListPowerList = 6,
    smNothing = 7,
};

struct SSweepParameters {
    std::int64_t freqStart = 0;
    std::int64_t freqStep = 0;
    std::int64_t freqStop = 0;
    double powerStart[2] = {0, 0};
    double powerStep = 0;
    double powerStop = 0;
    std::int64_t timeStart = 0, timeStep = 0, timeStop = 0;
    std::int8_t rfValue1 = 0;
    std::int32_t rfValue3 = 0;
    double rfValue2[2] = {0, 0};
    double attenuation[2] = {0, 0};
    std::uint32_t dCount = 0;
    std::uint32_t pointCount = 0;
    bool singleRun = false;
    // Passes a counted repeated run still measures, the current one included (0: no count).
    std::uint32_t passesLeft = 0;
    std::int32_t averaging = 3;
    bool rfOnRequest = false;
    bool rfEnabled = true;
    std::vector<std::uint8_t> vPortMap;
};

// One sub-sweep of a pass.
struct SSubSweepParams {
    std::uint32_t portIndex = 0;
    std::int32_t previousPortIndex = -1;
    std::int32_t firstPoint = -1;
    std::uint32_t numPoints = 0;
    bool firstCycle = true;
};

struct SDeviceState {
    EDeviceMode deviceMode = K4T;
    bool useSwitch = false;

    // Learnt by the handshake.
    std::int64_t freqMin = 0;
    std::int64_t freqMax = 0;
    std::uint32_t maxPoints = 5001;
    std::uint32_t maxListPoints = 10001;
    unsigned elementSize = 6;
    bool deviceKeepsStop = false;
    bool m_bSupportLNA = false;
    bool rfOutList2Supported = false;
    double ifFrequency = 0;

    SSweepParameters parameters;
    std::vector<double> powerList[2];
    std::vector<double> m_vecFrequencyList;
    // Frequency (Hz) and correction (dB) rows, one table a port.
    std::vector<std::pair<double, double>> correction[2];
    std::int32_t ifBandwidth = 0;
    std::int32_t nfIfBandwidth = 0;
    double port2Offset = 0;

    bool offsetEnabled = false;
    std::int64_t loStart = 0, loStop = 0, loShift = 0;
    double loNumerator = 1, loDenominator = 1;
    std::int32_t rfFactor = 1, loFactor = 0;
    bool offsetForF2 = false;

    std::uint8_t freqKind = 0;    // 0 single, 1 linear grid, 2 list
    std::uint8_t powerKind = 0;   // 0 fixed, 1 linear sweep, 2 list
    bool timeSweep = false;
    bool dataChanged = true;
    bool lnaRequested = false;

    std::int32_t currentModeValue = 0;
    bool ifAmplify = false;
    std::complex<double> ifCoefficients[2] = {{1, 0}, {1, 0}};   // c1, c2 of the IF amplifier

    // Run head.
    std::int16_t runMode = 7;
    bool convertSource = false;
    bool convertReceiver = false;
    bool alternateSteps = false;
    bool noiseFigure = false;

    // The worker's start values of the learnt and sweep state.
    void ResetForWorker();
};

// Reports a broken assumption (the condition text).
using ReportFn = std::function<void(const std::string& condition)>;

// ---------------------------------------------------------------- frame helpers

void SetCommandCode(FlowCore::CDevCommand& cmd, std::uint16_t code);
void SetHeaderId(FlowCore::CDevCommand& cmd, std::uint32_t id);
std::uint32_t HeaderId(const FlowCore::CDevCommand& cmd);
// The parameter id of an OB_SET, OB_GET or OB_EXEC frame (its first body word), else
// CDevParameter::kNoParameterID.
std::uint16_t ParameterOf(const FlowCore::CDevCommand& cmd);
// A count the device sends as a number: 0 for none, negative or NaN, at most the 32-bit range.
std::uint32_t CountOf(double value);
void SetReservedWord(FlowCore::CDevCommand& cmd, std::uint16_t word);
std::uint16_t ReservedWord(const FlowCore::CDevCommand& cmd);
void SetFlagA(FlowCore::CDevCommand& cmd, std::uint8_t flagA);
std::uint8_t FlagA(const FlowCore::CDevCommand& cmd);

// A frequency value of a parameter with integer elements: unsigned, negative when bit 44 is set.
std::int64_t ReadFreqValue(const FlowCore::CDevParameter& prm, unsigned index);
// Writes the value's two's complement in the element's width; nothing outside the body.
void WriteFreqValue(FlowCore::CDevParameter& prm, unsigned index, std::int64_t value);
// Add 0.5, truncate toward zero.
std::int64_t RoundHalfUp(double value);

// ---------------------------------------------------------------- frequency correction

// Corrects a P_FREQUENCY or P_RRS_FREQUENCY parameter (start, points, step, stop) to the limits;
// 1 when a value was changed (the status is then 1), else 0.
int CorrectFreqParameterValues(FlowCore::CDevParameter& prm, std::int64_t lowest,
                               std::int64_t highest, std::int64_t largest, bool deviceKeepsStop,
                               const ReportFn& report);

// ---------------------------------------------------------------- client requests

enum class ERequestAction {
    Answer,           // back to the clients without reaching the device
    ToDevice,         // forwarded; the device's reply is the answer
    FrequencyList,    // exchanged with SetList, then ApplyFrequencyList2Reply
    RfOutList,        // exchanged with SetList, then ApplyRfOutList2Reply
    Impulse,          // the pulse measurement exchanges
};

struct SRequestResult {
    ERequestAction action = ERequestAction::ToDevice;
    bool rrsFrequencyFirst = false;   // K6T: a P_RRS_FREQUENCY copy is exchanged first
    bool setRfOut = false;            // during a run the RF output is set again
};

// What a client's OB_SET or OB_GET does to the sweep state, by parameter id.
SRequestResult ApplyRequest(SDeviceState& s, FlowCore::CDevParameter& prm, bool runActive,
                            const ReportFn& report);
// The sweep state after the device answered a P_FREQUENCY_LIST2 (status not negative).
void ApplyFrequencyList2Reply(SDeviceState& s, const FlowCore::CDevParameter& reply);
// The sweep state after the device answered a P_RF_OUT_LIST2 (status not negative).
void ApplyRfOutList2Reply(SDeviceState& s, const FlowCore::CDevParameter& reply);
// A reply to a forwarded command (status not negative, valid parameter body).
void NoteReply(SDeviceState& s, const FlowCore::CDevParameter& reply, const ReportFn& report);

// ---------------------------------------------------------------- run planning

struct SRunHead {
    std::int16_t runMode = 7;
    bool convertSource = false, convertReceiver = false, alternateSteps = false,
         noiseFigure = false;
    std::uint32_t passCount = 0;
    bool singleRun = false;
};
SRunHead DecodeRunHead(std::uint32_t id);

// UpdateRunMode's state change; true when the noise step was asked for without the LNA.
bool UpdateRunMode(SDeviceState& s, std::uint32_t id);

ESweepMode SweepMode(const SDeviceState& s);

// Points of the next sub-sweep starting at `firstPoint` of `points`; `step` is the measurement
// step (the noise step uses its own bandwidth on a K6T).
std::uint32_t SubSweepSize(const SDeviceState& s, std::uint32_t points, std::uint32_t firstPoint,
                           double sweepTime, std::uint8_t step);

// Step of a swept offset from `loStart` to `loStop` over `n` points.
double SweptOffsetStep(std::int64_t loStart, std::int64_t loStop, std::uint32_t n);

double GetLOFreq(const SDeviceState& s, std::uint32_t index, double* stepOut,
                 const ReportFn& report);
double GetF2Freq(const SDeviceState& s, std::uint32_t index, const ReportFn& report);

FlowCore::CDevParameter* CreateFreqParameter(const SDeviceState& s, std::uint16_t id,
                                             bool useOffset, bool subtractIF,
                                             const SSubSweepParams& sub, const ReportFn& report);
FlowCore::CDevParameter* CreateRFOutParameter(const SDeviceState& s, bool on, double power,
                                              int count, double step, double stop);

} // namespace NodeDevice
