#pragma once
// Command handlers of the analyser's tree and the resolver that gives each node its handler.

#include <cstdint>
#include <string>
#include <vector>

#include "ScpiCore/Parser.h"
#include "ScpiSna/Device.h"
#include "ScpiSna/Tree.h"

namespace ScpiSna {

using ScpiCore::CGenericDevice;
using ScpiCore::SScpiResult;
using ScpiCore::SScpiValue;

// ---------------------------------------------------------------- conventions of the handlers

// The channel prologue of the SENSe and SOURce handlers: the first header suffix (0 or 1: channel
// 0, 2..4: channel n - 1) and a trace of that channel on some diagram. The channel index, or
// -114. A failing call throws CComError (the handler's CatchComError maps it).
int SelectChannel(const std::vector<SScpiValue>& values, CDevice* device);
// 0 when a trace of channel `index` is shown on some diagram (the diagrams from the first, each
// one's traces from the last; m_pDiagram and m_pTrace keep the last examined), else -114. Throws
// CComError for a failing call (E_POINTER for a missing object).
int FindChannelTrace(CDevice* device, int index);
// Writes keyword `index` of the node's first parameter descriptor in its long form with the short
// form in upper case ("SWEep"), no terminator: 0, or -310 when the descriptor is not a keyword
// list or the index lies outside it.
int WriteKeyword(CGenericDevice* device, const ScpiCore::SScpiParam* params, int paramCount,
                 int index);
// Value(index) = value on an IFreq_COM or IValue_COM object, then Validate: the put's failure, or
// Validate's result (0 accepted). A failing Validate call throws CComError.
template <class I>
std::int32_t SetNodeValue(I* node, std::int32_t index, double value)
{
    if (!node)
        throw CComError{Platform::E_POINTER};
    const Platform::HRESULT put = node->put_Value(index, value);
    if (Platform::Failed(put))
        return put;
    std::int32_t validated = 0;
    CheckCom(node->Validate(&validated));
    return validated;
}
std::int32_t SetFrequencyValue(SChannel& channel, std::int32_t index, double value);
std::int32_t SetPowerValue(SChannel& channel, std::int32_t index, double value);
// Start (index 0) and stop (index 1), then one Validate.
std::int32_t SetFrequencySpan(SChannel& channel, double start, double stop);
std::int32_t SetPowerSpan(SChannel& channel, double start, double stop);
// The frequency offset's multiplier (index 4) or divisor (index 5).
std::int32_t SetOffsetFactor(SChannel& channel, std::int32_t index, double value);
std::int32_t SetAveragingCount(SChannel& channel, double count);
// The handler's result of a caught COM error: MapResult of its HRESULT.
int CatchComError(const CComError& error, SScpiResult* result);

// ---------------------------------------------------------------- common commands

// *IDN?: "Orbelan, " and the Launcher's device type, serial number and product version.
int HandleIdn(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result);
// *OPC?: waits for the awaited sweeps (bounded), then "+1"; -365 when the wait is given up.
int HandleOpc(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result);
// *STB?: the status byte as eight characters, bit 0 first, clearing it.
int HandleStb(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result);
// SYSTem:SET: the handler of MMEMory:LOAD[:STATe].
int HandleSystemSet(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result);
// SYSTem:MCLass:CATalog?: the Launcher's option list and the calibration object's catalogue.
int HandleClassCatalog(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                       SScpiResult* result);
// How long *OPC? waits at most with this read time-out (VI_ATTR_TMO_VALUE).
std::uint32_t OpcBoundMs(std::uint32_t readTimeoutMs);

// *CLS: empties the error queue.
int HandleCls(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result);
// SYSTem:ERRor[:NEXT]?: the oldest queued error, or +0,"No error".
int HandleSystemError(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result);
// SYSTem:ERRor:COUNt?: the number of queued errors.
int HandleSystemErrorCount(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result);
// The two handlers that only answer -113 by design: nodes with a keyword list and the others.
int HandleUndefinedSwitch(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result);
int HandleUndefinedValue(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result);
// Placeholder of the nodes whose handlers are not built yet: -113.
int ScpiPending(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                SScpiResult* result);

// ---------------------------------------------------------------- trace data and parameters

// A trace data answer: ASCii as "%.12g" numbers joined by ",", else a definite-length block of
// `length`-byte (8 or 4) little-endian IEEE values. It is written into `storage`, which only
// grows (a long answer after another takes no new memory); the answer is its start.
std::string_view FormatTraceData(const std::vector<double>& values, bool ascii, int length,
                                 std::string& storage);
// The whole `length`-byte values of a block (a remainder of bytes is ignored), widened to double.
std::vector<double> ParseBlockValues(const char* data, std::size_t bytes, int length);
// n stimulus values from start in whole-hertz steps, the last exactly stop.
std::vector<double> StimulusGrid(double start, double stop, std::size_t n);

int HandleCalcData(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result);
int HandleCalcFormat(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result);
int HandleCalcParameterDefine(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result);
int HandleCalcParameterCatalog(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                               SScpiResult* result);
int HandleCalcParameterDelete(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result);
int HandleCalcParameterDeleteAll(std::vector<SScpiValue> values, bool query,
                                 CGenericDevice* device, SScpiResult* result);
int HandleCalcParameterSelect(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result);
// FORMat[:DATA]: ASCii, or REAL with a length of 32 or 64 bits; the query "real, 64".
int HandleFormat(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                 SScpiResult* result);

// ---------------------------------------------------------------- mass memory

// The result code of MMEMory:LOAD and :STORe for a name of no known kind (reported with an
// empty text): 0xBFFF0078.
constexpr std::int32_t kUnknownFileKind = std::int32_t(0xBFFF0078u);

// MMEMory:LOAD and :STORe: the handler of the kind found in the upper-cased name (".K4TC" or
// ".K4TDM" a calibration, ".PLP" a profile, ".DET" a detector characteristic, ".S1P" or ".S2P"
// the S-parameter page; STORe only the first two), given the name as it came.
int HandleMassLoad(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result);
int HandleMassStore(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result);
int HandleMassLoadCorrection(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result);
int HandleMassStoreCorrection(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result);
int HandleMassLoadState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result);
int HandleMassStoreState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result);
// MMEMory:LOAD:DETector name[,A|B|R|ALL]: input 0..3, all three without the keyword.
int HandleMassLoadDetector(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result);
// MMEMory:CREate name,quantity[,channel]: a memory trace; the channel number (0 or 1) is taken
// with B/R only, and B/R needs it.
int HandleMassCreate(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result);

// ---------------------------------------------------------------- runs and triggers

// *RST and SYSTem:PRESet: the scheme's default profile, a pause, the channels bound again.
int HandlePreset(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                 SScpiResult* result);
int HandleAbort(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                SScpiResult* result);
int HandleInitiate(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                   SScpiResult* result);
int HandleInitiateContinuous(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result);
int HandleTriggerSource(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result);
int HandleTriggerAux(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result);
int HandleTriggerAuxInterval(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result);
// TRIGger:AUXiliary:DURation in seconds both ways.
int HandleTriggerAuxDuration(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result);
int HandleTriggerAuxInputPolarity(std::vector<SScpiValue> values, bool query,
                                  CGenericDevice* device, SScpiResult* result);
int HandleTriggerAuxOutputPolarity(std::vector<SScpiValue> values, bool query,
                                   CGenericDevice* device, SScpiResult* result);

// ---------------------------------------------------------------- channel settings

// Limits of a number parameter and the questionable bit a value outside them sets.
struct SLimits {
    double low;
    double high;
    std::uint16_t bit;
};
// A number parameter or a MIN/MAX/DEF keyword: MINimum stands for the lower limit, the others
// for the upper one.
struct SLimitedValue {
    bool present = false;
    bool keyword = false;
    double value = 0;
};
SLimitedValue ReadLimited(const std::vector<SScpiValue>& values, std::size_t at,
                          const SLimits& limits);
// 0 inside the limits; else -222, with the limits' bit ORed into the questionable register
// unless the status record suppresses it.
int CheckLimits(CDevice* device, double value, const SLimits& limits);
// The values as the one-column matrix of the channel's list node (SetArray's status).
std::int32_t WriteFrequencyList(CDevice* device, int channel, const std::vector<double>& values);
// The values as (frequency, correction) pairs (an odd last one ignored) into the channel's
// power-correction table (SetData's status); -221 on a power channel.
std::int32_t WritePowerCorrection(CDevice* device, int channel, const std::vector<double>& values);
// The calibration correction of the current trace's channel and quantity: -221 when there is
// no current trace or its channel or quantity is not one of the names; else the wizard's status.
std::int32_t GetCorrectionState(CDevice* device, bool& on);
std::int32_t SetCorrectionState(CDevice* device, bool on);

#define PLOTARA_SCPI_HANDLER(name)                                                              \
    int name(std::vector<SScpiValue> values, bool query, CGenericDevice* device,                 \
             SScpiResult* result)
PLOTARA_SCPI_HANDLER(HandleFrequencyCw);
PLOTARA_SCPI_HANDLER(HandleFrequencyStart);
PLOTARA_SCPI_HANDLER(HandleFrequencyStop);
PLOTARA_SCPI_HANDLER(HandleFrequencyCenter);
PLOTARA_SCPI_HANDLER(HandleFrequencySpan);
PLOTARA_SCPI_HANDLER(HandleFrequencyMode);
PLOTARA_SCPI_HANDLER(HandleListFrequency);
PLOTARA_SCPI_HANDLER(HandleListFrequencyPoints);
PLOTARA_SCPI_HANDLER(HandleSweepPoints);
PLOTARA_SCPI_HANDLER(HandleSweepType);
PLOTARA_SCPI_HANDLER(HandleSweepTriggerMode);
PLOTARA_SCPI_HANDLER(HandleSweepPulse);
PLOTARA_SCPI_HANDLER(HandlePowerLevel);
PLOTARA_SCPI_HANDLER(HandlePowerStart);
PLOTARA_SCPI_HANDLER(HandlePowerStop);
PLOTARA_SCPI_HANDLER(HandlePowerCenter);
PLOTARA_SCPI_HANDLER(HandlePowerSpan);
PLOTARA_SCPI_HANDLER(HandlePowerAttenuation);
PLOTARA_SCPI_HANDLER(HandlePowerCorrectionData);
PLOTARA_SCPI_HANDLER(HandlePowerCorrectionState);
PLOTARA_SCPI_HANDLER(HandleReferenceSource);
PLOTARA_SCPI_HANDLER(HandleReferenceFrequency);
PLOTARA_SCPI_HANDLER(HandleCorrectionState);
PLOTARA_SCPI_HANDLER(HandleGuidedInitiate);
PLOTARA_SCPI_HANDLER(HandleGuidedAcquire);
PLOTARA_SCPI_HANDLER(HandleGuidedSave);
PLOTARA_SCPI_HANDLER(HandleGuidedAbort);
PLOTARA_SCPI_HANDLER(HandleGuidedDescription);
PLOTARA_SCPI_HANDLER(HandleGuidedSteps);
PLOTARA_SCPI_HANDLER(HandleAverageCount);
PLOTARA_SCPI_HANDLER(HandleAverageClear);
PLOTARA_SCPI_HANDLER(HandleAverageState);
PLOTARA_SCPI_HANDLER(HandleAverageInstrumentCount);
PLOTARA_SCPI_HANDLER(HandleOffsetState);
PLOTARA_SCPI_HANDLER(HandleOffsetDivisor);
PLOTARA_SCPI_HANDLER(HandleOffsetMultiplier);
PLOTARA_SCPI_HANDLER(HandleOffsetFrequency);
PLOTARA_SCPI_HANDLER(HandleOffsetStart);
PLOTARA_SCPI_HANDLER(HandleOffsetStop);
PLOTARA_SCPI_HANDLER(HandleOffsetAxis);
PLOTARA_SCPI_HANDLER(HandlePulsePeriod);
PLOTARA_SCPI_HANDLER(HandlePulseWidth);
PLOTARA_SCPI_HANDLER(HandleNoiseCompensation);

// ---------------------------------------------------------------- markers, filters, math traces, windows

PLOTARA_SCPI_HANDLER(HandleMarkerState);
PLOTARA_SCPI_HANDLER(HandleMarkerDiscrete);
PLOTARA_SCPI_HANDLER(HandleMarkerTracking);
PLOTARA_SCPI_HANDLER(HandleMarkerType);
PLOTARA_SCPI_HANDLER(HandleMarkerX);
PLOTARA_SCPI_HANDLER(HandleMarkerY);
PLOTARA_SCPI_HANDLER(HandleMarkerFunction);
PLOTARA_SCPI_HANDLER(HandleMarkerTrackingSource);
PLOTARA_SCPI_HANDLER(HandleMarkerUserRange);
PLOTARA_SCPI_HANDLER(HandleMarkerUserStart);
PLOTARA_SCPI_HANDLER(HandleMarkerUserStop);
PLOTARA_SCPI_HANDLER(HandleMarkerTarget);
PLOTARA_SCPI_HANDLER(HandleMarkersOff);
PLOTARA_SCPI_HANDLER(HandleTimeState);
PLOTARA_SCPI_HANDLER(HandleTimeStart);
PLOTARA_SCPI_HANDLER(HandleTimeStop);
PLOTARA_SCPI_HANDLER(HandleTimeCenter);
PLOTARA_SCPI_HANDLER(HandleTimeSpan);
PLOTARA_SCPI_HANDLER(HandleTimeUnit);
PLOTARA_SCPI_HANDLER(HandleTimeWindow);
PLOTARA_SCPI_HANDLER(HandleSmoothingState);
PLOTARA_SCPI_HANDLER(HandleSmoothingAperture);
PLOTARA_SCPI_HANDLER(HandleMathCreate);
PLOTARA_SCPI_HANDLER(HandleMathFunction);
PLOTARA_SCPI_HANDLER(HandleMathSource);
PLOTARA_SCPI_HANDLER(HandleDisplayCatalog);
PLOTARA_SCPI_HANDLER(HandleDisplayVisible);
PLOTARA_SCPI_HANDLER(HandleWindowActivate);
PLOTARA_SCPI_HANDLER(HandleWindowCatalog);
PLOTARA_SCPI_HANDLER(HandleWindowState);
PLOTARA_SCPI_HANDLER(HandleWindowTraceState);
PLOTARA_SCPI_HANDLER(HandleWindowTraceAutoScale);
PLOTARA_SCPI_HANDLER(HandleWindowTraceDivision);
PLOTARA_SCPI_HANDLER(HandleWindowTraceReference);
PLOTARA_SCPI_HANDLER(HandleWindowTracePosition);
#undef PLOTARA_SCPI_HANDLER

// The parameter descriptors of the product tree's node at `path` (outline notation), or null.
const ScpiCore::SScpiNode* TreeNode(const std::string& path);

// The handlers built in this library (by handler key), or null.
ScpiCore::ScpiHandler BuiltHandler(const SHandlerInfo& info);
// BuiltHandler, else ScpiPending.
ScpiCore::ScpiHandler ProductHandler(const SHandlerInfo& info);

} // namespace ScpiSna
