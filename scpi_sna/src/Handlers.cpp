/*
 * Holds the common and SYSTem commands of a SCPI device, helpers that other handlers share, and
 * the table that binds command keys to handler functions. A handler returns 0 or a code;
 * automation failures travel as CComError until a catch block turns them into such a code through
 * CatchComError. SelectChannel resolves a header suffix and, by way of FindChannelTrace, leaves
 * the device's m_pDiagram and m_pTrace bound to a trace of that channel. SnaTree builds the
 * command tree once with ProductHandler as its lookup, which falls back to ScpiPending for a key
 * that BuiltHandler doesn't know.
 */
#include "ScpiSna/Handlers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

#include "ScpiCore/Number.h"
#include "ScpiSna/Device.h"
#include "HandlerKit.h"

namespace ScpiSna {

using Platform::HRESULT;
using Platform::Ptr;

using kit::Device;
using kit::kChannelNames;
using kit::QueryOrThrow;
using kit::WriteText;

// ---------------------------------------------------------------- conventions

int CatchComError(const CComError& error, SScpiResult* result)
{
    // A local copy is needed because the error is const, while MapResult may replace the code with
    // the mapped one that is returned.
    std::int32_t code = error.hr;
    MapResult(code, result);
    return code;
}

// Binds m_pDiagram and m_pTrace to a trace showing the channel `index` (0..3) and returns 0, or
// -114 when none does. Diagrams are walked upwards and traces downwards, so the last matching
// trace of the first diagram that has one wins. It throws CComError on a failing call, so callers
// need a guard around it.
int FindChannelTrace(CDevice* d, int index)
{
    if (index < 0 || index > 3)
        return -114;
    // A missing display object is thrown as E_POINTER rather than answered with -114, which keeps
    // it apart from a channel that merely has no trace.
    if (!d->m_pDiagramControl)
        throw CComError{Platform::E_POINTER};
    std::int32_t diagrams = 0;
    CheckCom(d->m_pDiagramControl->get_DiagramCount(&diagrams));
    for (std::int32_t i = 0; i < diagrams; ++i) {
        Ptr<Platform::IDispatch> object;
        CheckCom(d->m_pDiagramControl->get_Diagram(i, &object));
        // The members are overwritten during the search, before a match is known. After -114 they
        // may point at the last objects visited, so check the result before using them.
        d->m_pDiagram = QueryOrThrow<IDiagram_COM>(object);
        std::int32_t traces = 0;
        CheckCom(d->m_pDiagram->get_TraceCount(&traces));
        // With no traces the loop starts at -1 and the diagram is passed over.
        for (std::int32_t n = traces - 1; n >= 0; --n) {
            Ptr<Platform::IDispatch> t;
            CheckCom(d->m_pDiagram->get_TraceByIndex(n, &t));
            d->m_pTrace = QueryOrThrow<ITrace_COM>(t);
            std::string channel;
            CheckCom(d->m_pTrace->get_Channel(&channel));
            // This compares whole strings byte by byte: index 1 matches only a channel named
            // exactly as kChannelNames[1], in the same UTF-8 spelling.
            if (channel == kChannelNames[index])
                return 0;
        }
    }
    return -114;
}

// Gives the channel index 0..3 for the leading header suffix, or -114. Suffixes 0 and 1 and a
// missing suffix mean index 0, 4 means 3, and 5 or a negative number is refused. A valid suffix
// also yields -114 when no trace shows that channel, since the trace is bound as part of the
// selection.
int SelectChannel(const std::vector<SScpiValue>& values, CDevice* device)
{
    int index = 0;
    // Just the first value is examined, so in a header with two suffixes the second has no say in
    // the channel.
    if (!values.empty() && values.front().kind == ScpiCore::kValueSuffix) {
        std::int32_t n = 0;
        if (!ToInt32(values.front().number, n))
            return -114;
        if (n == 0 || n == 1)
            index = 0;
        else if (n >= 2 && n <= 4)
            index = n - 1;
        else
            return -114;
    }
    return FindChannelTrace(device, index) == 0 ? index : -114;
}

// Answers with a keyword of the first parameter, its short form in capitals: the text "point" with
// shortLength 4 is written as "POINt". Letters after the short form stay as stored. Gives -310,
// with nothing written, when the parameter takes no keywords or the index is out of range.
int WriteKeyword(CGenericDevice* device, const ScpiCore::SScpiParam* params, int paramCount,
                 int index)
{
    if (!params || paramCount < 1)
        return -310;
    const ScpiCore::SScpiParam& first = params[0];
    if ((first.kind != ScpiCore::kParamKeyword && first.kind != ScpiCore::kParamNumberOrKeyword) ||
        !first.keywords || index < 0 || index >= first.keywordCount)
        return -310;
    const ScpiCore::SScpiKeyword& keyword = first.keywords[index];
    std::string text = keyword.text ? keyword.text : "";
    // A negative shortLength capitalises the whole word; one longer than the text is cut to its
    // size so the loop below stays inside the string.
    const std::size_t upper = keyword.shortLength < 0
                                  ? text.size()
                                  : std::min<std::size_t>(std::size_t(keyword.shortLength), text.size());
    // The cast matters because toupper is undefined for negative char values.
    for (std::size_t i = 0; i < upper; ++i)
        text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    WriteText(device, text);
    return 0;
}

// Index 0 is the start and 1 the stop, as in SetSpan. To move both ends use SetFrequencySpan,
// which validates once after both are written.
std::int32_t SetFrequencyValue(SChannel& channel, std::int32_t index, double value)
{
    return SetNodeValue(channel.m_pFrequencyRange.get(), index, value);
}

std::int32_t SetPowerValue(SChannel& channel, std::int32_t index, double value)
{
    return SetNodeValue(channel.m_pPowerRange.get(), index, value);
}

namespace {

template <class I>
std::int32_t SetSpan(I* node, double start, double stop)
{
    if (!node)
        throw CComError{Platform::E_POINTER};
    HRESULT put = node->put_Value(0, start);
    // The stop is written only if the start was accepted, so `put` keeps the first failure. If the
    // stop fails, the new start stays in the node.
    if (Platform::Succeeded(put))
        put = node->put_Value(1, stop);
    if (Platform::Failed(put))
        return put;
    // The HRESULT tells whether the check ran; what the check found comes back in `validated`.
    std::int32_t validated = 0;
    CheckCom(node->Validate(&validated));
    return validated;
}

} // namespace

std::int32_t SetFrequencySpan(SChannel& channel, double start, double stop)
{
    return SetSpan(channel.m_pFrequencyRange.get(), start, stop);
}

std::int32_t SetPowerSpan(SChannel& channel, double start, double stop)
{
    return SetSpan(channel.m_pPowerRange.get(), start, stop);
}

std::int32_t SetOffsetFactor(SChannel& channel, std::int32_t index, double value)
{
    return SetNodeValue(channel.m_pFrequencyOffset.get(), index, value);
}

// The averaging node is used as a single value, hence the fixed index 0.
std::int32_t SetAveragingCount(SChannel& channel, double count)
{
    return SetNodeValue(channel.m_pEditAvrg.get(), 0, count);
}

// ---------------------------------------------------------------- common commands

int HandleIdn(std::vector<SScpiValue>, bool query, CGenericDevice* device, SScpiResult* result)
{
    // -113 is SCPI's "Undefined header": this command exists only as a query.
    if (!query)
        return -113;
    CDevice* d = Device(device);
    // Stands as the answer when m_pPlotara is null. Both forms have four comma-separated fields,
    // here with the second and third left empty.
    std::string answer = "Orbelan,,,0.0.1";
    if (d->m_pPlotara) {
        try {
            // The answer is replaced only after the three reads succeed; if one fails, nothing is
            // written and the mapped code is returned.
            std::string type, serial, version;
            CheckCom(d->m_pPlotara->get_DeviceType(&type));
            CheckCom(d->m_pPlotara->get_DeviceSN(&serial));
            CheckCom(d->m_pPlotara->get_ProductVersion(&version));
            answer = "Orbelan, " + type + "," + serial + "," + version;
        } catch (const CComError& e) {
            return CatchComError(e, result);
        }
    }
    WriteText(device, answer);
    return 0;
}

// Derives the longest *OPC? wait from the read timeout. The product is formed in 64 bits, since in
// 32 it could wrap to a short wait, and is then held between kOpcBoundMinMs and 0xFFFFFFF0 so that
// the cast back loses nothing. A timeout of 0 gives the minimum.
std::uint32_t OpcBoundMs(std::uint32_t readTimeoutMs)
{
    const std::uint64_t scaled = std::uint64_t(readTimeoutMs) * kOpcBoundTimeouts;
    return std::uint32_t(std::clamp<std::uint64_t>(scaled, kOpcBoundMinMs, 0xFFFFFFF0u));
}

// Blocks until m_hOpcEvent is signalled and then answers "+1". Cancellation, a stop of the thread,
// a lost launcher connection or the expired bound ends it with -365 and no answer.
int HandleOpc(std::vector<SScpiValue>, bool query, CGenericDevice* device, SScpiResult*)
{
    if (!query)
        return -113;
    CDevice* d = Device(device);
    // A non-zero m_nOpcBoundMs overrides the derived bound. The timeout is read once, so changing
    // it during the wait has no effect on this command.
    const std::uint32_t bound = d->m_nOpcBoundMs ? d->m_nOpcBoundMs : OpcBoundMs(d->m_nTimeout.load());
    // A steady clock keeps changes of the system time from stretching or cutting the wait.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The launcher connection has no event among those waited for below, so it is tested on
        // each turn; the slice length limits how long a loss goes unnoticed.
        if (d->Cancelled() || !d->LauncherConnected())
            return -365;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent >= std::int64_t(bound)) {
            d->UnadviseSweeps();
            return -365;
        }
        // The wait lasts one poll interval or the time left, whichever is shorter: with a bound of
        // 1000, 950 spent and a poll of 200 it is 50. The test above guarantees that `spent` is
        // below the bound, so the subtraction can't wrap.
        const std::uint32_t slice =
            std::min<std::uint32_t>(d->m_nOpcPoll, std::uint32_t(bound - std::uint64_t(spent)));
        // The order fixes the meaning of `which`: 0 operation complete, 1 thread stop, 2 cancel.
        ScpiCore::CEvent* events[3] = {&d->m_hOpcEvent, &d->StopEventOfThread(), &d->m_hCancelEvent};
        const int which = ScpiCore::WaitForAny(events, 3, slice);
        if (which == 0)
            break;
        // Other results, such as an elapsed slice, lead back to the top, where connection and
        // bound are tested again.
        if (which == 1 || which == 2)
            return -365;
    }
    // By the time the client can read "+1", UnadviseSweeps has already run.
    d->UnadviseSweeps();
    WriteText(device, "+1");
    return 0;
}

int HandleStb(std::vector<SScpiValue>, bool query, CGenericDevice* device, SScpiResult*)
{
    if (!query)
        return -113;
    CDevice* d = Device(device);
    // Must come before the bits are read, or the answer would show the byte as it was last left.
    UpdateStatusByte(d->m_status);
    char bits[8];
    // Bit 0 becomes the first character, so a status byte of 4 is sent as 00100000.
    for (int i = 0; i < 8; ++i)
        bits[i] = (d->m_status.m_bStb >> i) & 1 ? '1' : '0';
    // Reading consumes the byte: it is cleared before the write, whether or not the write
    // succeeds.
    d->m_status.m_bStb = 0;
    // The array has no terminating zero, so its size is passed explicitly; a short write gives
    // 223.
    if (device->Write(bits, sizeof bits) < sizeof bits)
        return 223;
    return 0;
}

int HandleClassCatalog(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                       SScpiResult* result)
{
    if (!query)
        return -113;
    CDevice* d = Device(device);
    try {
        // Thrown inside the try, so a missing object ends the command through the same catch as a
        // failing call.
        if (!d->m_pPlotara)
            throw CComError{Platform::E_POINTER};
        std::string text;
        CheckCom(d->m_pPlotara->get_OptionList(&text));
        if (!d->m_pCalibration)
            throw CComError{Platform::E_POINTER};
        std::string catalogue;
        CheckCom(d->m_pCalibration->get_ClassCatalog(&catalogue));
        // The comma goes in only between two non-empty lists, so "A" and "B" give "A,B" while an
        // empty list leaves no stray separator.
        if (!catalogue.empty()) {
            if (!text.empty())
                text += ",";
            text += catalogue;
        }
        // Written after both lists are read, so a failure in the second leaves no partial answer.
        WriteText(device, text);
        return 0;
    } catch (const CComError& e) {
        return CatchComError(e, result);
    }
}

// Finds a node by comparing full paths exactly; short forms and other letter case don't match. The
// node belongs to the static tree, so callers must not free it. Null when no path fits.
const ScpiCore::SScpiNode* TreeNode(const std::string& path)
{
    const CCommandTree& tree = SnaTree();
    const auto& levels = tree.Levels();
    for (int level = 0; level < int(levels.size()); ++level)
        for (int i = 0; i < levels[std::size_t(level)].count; ++i)
            if (tree.Path(level, i) == path)
                return &levels[std::size_t(level)].nodes[i];
    return nullptr;
}


// Does its work by handing the values unchanged to the MMEMory:LOAD:STATe handler, so a change
// there alters this command too.
int HandleSystemSet(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    if (query)
        return -113;
    return HandleMassLoadState(std::move(values), query, device, result);
}

int HandleCls(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
              SScpiResult* result)
{
    // Empties the queue that SYSTem:ERRor reads, after which that query answers +0.
    if (!query)
        static_cast<CDevice*>(device)->m_errors.clear();
    return 0;
}

// Reading removes the entry. With -113 and then -109 queued, three queries answer -113, -109 and
// +0.
int HandleSystemError(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    if (!query)
        return -113;
    CDevice* d = static_cast<CDevice*>(device);
    std::string answer;
    if (d->m_errors.empty()) {
        answer = "+0,\"No error\"";
    } else {
        // The code is copied first because pop_front destroys the entry it came from.
        const int code = d->m_errors.front().code;
        d->m_errors.pop_front();
        answer = std::to_string(code) + ",\"" + ErrorText(code) + "\"";
    }
    device->Write(answer.data(), answer.size());
    return 0;
}

// Tells how many entries SYSTem:ERRor can still deliver, without removing one.
int HandleSystemErrorCount(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    if (!query)
        return -113;
    const std::string answer =
        ScpiCore::FormatNumber(double(static_cast<CDevice*>(device)->m_errors.size()));
    device->Write(answer.data(), answer.size());
    return 0;
}

// Bound by BuiltHandler to entries marked answersUndefined that take a keyword; query and setting
// get the same code.
int HandleUndefinedSwitch(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*)
{
    return -113;
}

int HandleUndefinedValue(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*)
{
    return -113;
}

// The fallback that ProductHandler gives to keys without a handler, so the tree can hold a command
// that has none yet.
int ScpiPending(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*)
{
    return -113;
}

// Chooses the function for a tree entry, or null when the key is unknown. The answersUndefined
// mark is tested first and so wins over a key that also has a handler.
ScpiCore::ScpiHandler BuiltHandler(const SHandlerInfo& info)
{
    if (info.answersUndefined)
        return info.keywordParameter ? &HandleUndefinedSwitch : &HandleUndefinedValue;
    if (info.key == "*CLS")
        return &HandleCls;
    if (info.key == "SYSTem:ERRor")
        return &HandleSystemError;
    if (info.key == "SYSTem:ERRor:COUNt")
        return &HandleSystemErrorCount;
    if (info.key == "*IDN")
        return &HandleIdn;
    if (info.key == "*OPC")
        return &HandleOpc;
    if (info.key == "*STB")
        return &HandleStb;
    if (info.key == "SYSTem:SET")
        return &HandleSystemSet;
    if (info.key == "SYSTem:MCLass:CATalog")
        return &HandleClassCatalog;
    // Keys must be spelt exactly as in the tree, with capitals and <n> marks. A misspelt key
    // raises no error here; its command simply ends up at ScpiPending.
    static const std::pair<const char*, ScpiCore::ScpiHandler> kBuilt[] = {
        {"CALCulate<n>:DATA", &HandleCalcData},
        {"CALCulate<n>:FORMat", &HandleCalcFormat},
        {"CALCulate<n>:PARameter", &HandleCalcParameterDefine},
        {"CALCulate<n>:PARameter:CATalog", &HandleCalcParameterCatalog},
        {"CALCulate<n>:PARameter:DELete", &HandleCalcParameterDelete},
        {"CALCulate<n>:PARameter:DELete:ALL", &HandleCalcParameterDeleteAll},
        {"CALCulate<n>:PARameter:SELect", &HandleCalcParameterSelect},
        {"FORMat", &HandleFormat},
        {"MMEMory:LOAD", &HandleMassLoad},
        {"MMEMory:LOAD:STATe", &HandleMassLoadState},
        {"MMEMory:LOAD:CORRection", &HandleMassLoadCorrection},
        {"MMEMory:LOAD:DETector", &HandleMassLoadDetector},
        {"MMEMory:STORe", &HandleMassStore},
        {"MMEMory:STORe:CORRection", &HandleMassStoreCorrection},
        {"MMEMory:STORe:STATe", &HandleMassStoreState},
        {"MMEMory:CREate", &HandleMassCreate},
        {"*RST", &HandlePreset},
        {"ABORt", &HandleAbort},
        {"INITiate", &HandleInitiate},
        {"INITiate:CONTinuous", &HandleInitiateContinuous},
        {"TRIGger:SEQuence:SOURce", &HandleTriggerSource},
        {"TRIGger:AUXiliary", &HandleTriggerAux},
        {"TRIGger:AUXiliary:INTerval", &HandleTriggerAuxInterval},
        {"TRIGger:AUXiliary:DURation", &HandleTriggerAuxDuration},
        {"TRIGger:AUXiliary:IPOLarity", &HandleTriggerAuxInputPolarity},
        {"TRIGger:AUXiliary:OPOLarity", &HandleTriggerAuxOutputPolarity},
        {"SENSe<n>:FREQuency", &HandleFrequencyCw},
        {"SENSe<n>:FREQuency:STARt", &HandleFrequencyStart},
        {"SENSe<n>:FREQuency:STOP", &HandleFrequencyStop},
        {"SENSe<n>:FREQuency:CENTer", &HandleFrequencyCenter},
        {"SENSe<n>:FREQuency:SPAN", &HandleFrequencySpan},
        {"SENSe<n>:FREQuency:MODE", &HandleFrequencyMode},
        {"SENSe<n>:LIST:FREQuency", &HandleListFrequency},
        {"SENSe<n>:LIST:FREQuency:POINts", &HandleListFrequencyPoints},
        {"SENSe<n>:SWEep:POINts", &HandleSweepPoints},
        {"SENSe<n>:SWEep:TYPE", &HandleSweepType},
        {"SENSe<n>:SWEep:TRIGger:MODE", &HandleSweepTriggerMode},
        {"SENSe<n>:SWEep:PULSe", &HandleSweepPulse},
        {"SOURce<n>:POWer<n>", &HandlePowerLevel},
        {"SOURce<n>:POWer<n>:STARt", &HandlePowerStart},
        {"SOURce<n>:POWer<n>:STOP", &HandlePowerStop},
        {"SOURce<n>:POWer<n>:CENTer", &HandlePowerCenter},
        {"SOURce<n>:POWer<n>:SPAN", &HandlePowerSpan},
        {"SOURce<n>:POWer<n>:ATTenuation", &HandlePowerAttenuation},
        {"SOURce<n>:POWer<n>:CORRection:DATA", &HandlePowerCorrectionData},
        {"SOURce<n>:POWer<n>:CORRection", &HandlePowerCorrectionState},
        {"SOURce<n>:ROSCillator:SOURce", &HandleReferenceSource},
        {"SOURce<n>:ROSCillator:EXTernal:FREQuency", &HandleReferenceFrequency},
        {"SENSe<n>:CORRection", &HandleCorrectionState},
        {"SENSe<n>:CORRection:COLLect:GUIDed:INITiate", &HandleGuidedInitiate},
        {"SENSe<n>:CORRection:COLLect:GUIDed", &HandleGuidedAcquire},
        {"SENSe<n>:CORRection:COLLect:GUIDed:SAVE", &HandleGuidedSave},
        {"SENSe<n>:CORRection:COLLect:GUIDed:ABORt", &HandleGuidedAbort},
        {"SENSe<n>:CORRection:COLLect:GUIDed:DESCription", &HandleGuidedDescription},
        {"SENSe<n>:CORRection:COLLect:GUIDed:STEPs", &HandleGuidedSteps},
        {"SENSe<n>:AVERage:COUNt", &HandleAverageCount},
        {"SENSe<n>:AVERage:CLEar", &HandleAverageClear},
        {"SENSe<n>:AVERage", &HandleAverageState},
        {"SENSe<n>:AVERage:INSTrument:COUNt", &HandleAverageInstrumentCount},
        {"SENSe<n>:OFFSet", &HandleOffsetState},
        {"SENSe<n>:OFFSet:DIVisor", &HandleOffsetDivisor},
        {"SENSe<n>:OFFSet:MULTiplier", &HandleOffsetMultiplier},
        {"SENSe<n>:OFFSet:OFFSet", &HandleOffsetFrequency},
        {"SENSe<n>:OFFSet:STARt", &HandleOffsetStart},
        {"SENSe<n>:OFFSet:STOP", &HandleOffsetStop},
        {"SENSe<n>:OFFSet:XAXis", &HandleOffsetAxis},
        {"SENSe<n>:PULSe<n>:PERiod", &HandlePulsePeriod},
        {"SENSe<n>:PULSe<n>:WIDTh", &HandlePulseWidth},
        {"SENSe<n>:NOISe:COMPensation", &HandleNoiseCompensation},
        {"CALCulate<n>:MARKer<n>", &HandleMarkerState},
        {"CALCulate<n>:MARKer<n>:AOFF", &HandleMarkersOff},
        {"CALCulate<n>:MARKer<n>:DISCrete", &HandleMarkerDiscrete},
        {"CALCulate<n>:MARKer<n>:TYPE", &HandleMarkerType},
        {"CALCulate<n>:MARKer<n>:X", &HandleMarkerX},
        {"CALCulate<n>:MARKer<n>:Y", &HandleMarkerY},
        {"CALCulate<n>:MARKer<n>:FUNCtion", &HandleMarkerFunction},
        {"CALCulate<n>:MARKer<n>:FUNCtion:TRACking", &HandleMarkerTracking},
        {"CALCulate<n>:MARKer<n>:FUNCtion:TRACking:SOURce", &HandleMarkerTrackingSource},
        {"CALCulate<n>:MARKer<n>:FUNCtion:DOMain:USER", &HandleMarkerUserRange},
        {"CALCulate<n>:MARKer<n>:FUNCtion:DOMain:USER:STARt", &HandleMarkerUserStart},
        {"CALCulate<n>:MARKer<n>:FUNCtion:DOMain:USER:STOP", &HandleMarkerUserStop},
        {"CALCulate<n>:MARKer<n>:TARGet", &HandleMarkerTarget},
        {"CALCulate<n>:TRANsform:TIME:STATe", &HandleTimeState},
        {"CALCulate<n>:TRANsform:TIME:STARt", &HandleTimeStart},
        {"CALCulate<n>:TRANsform:TIME:STOP", &HandleTimeStop},
        {"CALCulate<n>:TRANsform:TIME:CENTer", &HandleTimeCenter},
        {"CALCulate<n>:TRANsform:TIME:SPAN", &HandleTimeSpan},
        {"CALCulate<n>:TRANsform:TIME:UNIT", &HandleTimeUnit},
        {"CALCulate<n>:TRANsform:TIME:WINDow", &HandleTimeWindow},
        {"CALCulate<n>:SMOothing", &HandleSmoothingState},
        {"CALCulate<n>:SMOothing:APERture", &HandleSmoothingAperture},
        {"CALCulate<n>:MATH:CREate", &HandleMathCreate},
        {"CALCulate<n>:MATH:FUNCtion", &HandleMathFunction},
        {"CALCulate<n>:MATH:SOURce<n>", &HandleMathSource},
        {"DISPlay:CATalog", &HandleDisplayCatalog},
        {"DISPlay:VISible", &HandleDisplayVisible},
        {"DISPlay:WINDow<n>", &HandleWindowState},
        {"DISPlay:WINDow<n>:ACTivate", &HandleWindowActivate},
        {"DISPlay:WINDow<n>:CATalog", &HandleWindowCatalog},
        {"DISPlay:WINDow<n>:TRACe<n>", &HandleWindowTraceState},
        {"DISPlay:WINDow<n>:TRACe<n>:Y:SCALe:AUTO", &HandleWindowTraceAutoScale},
        {"DISPlay:WINDow<n>:TRACe<n>:Y:SCALe:PDIVision", &HandleWindowTraceDivision},
        {"DISPlay:WINDow<n>:TRACe<n>:Y:SCALe:RLEVel", &HandleWindowTraceReference},
        {"DISPlay:WINDow<n>:TRACe<n>:Y:SCALe:RPOSition", &HandleWindowTracePosition},
    };
    for (const auto& [key, handler] : kBuilt)
        if (info.key == key)
            return handler;
    return nullptr;
}

// Never returns null, so a caller can use the result without a test.
ScpiCore::ScpiHandler ProductHandler(const SHandlerInfo& info)
{
    ScpiCore::ScpiHandler handler = BuiltHandler(info);
    return handler ? handler : &ScpiPending;
}

const CCommandTree& SnaTree()
{
    // Built on the first call and kept to the program's end. ProductHandler runs as part of this
    // set-up if the constructor calls it, so it must not call SnaTree or TreeNode: re-entering the
    // initialisation of a static is undefined.
    static const CCommandTree tree(&ProductHandler);
    return tree;
}

} // namespace ScpiSna
