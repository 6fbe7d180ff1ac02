// A channel's stimulus: frequency range, sweep type, points, lists and sweep trigger mode, the
// source power and attenuators, the power correction and the reference oscillator. The values
// are kept per channel in m_state.m_stimulus, also while the sweep type makes them inactive.

#include <cstring>
#include <string>
#include <vector>

#include "HandlerKit.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna {

using Platform::HRESULT;
using kit::AnswerKeyword;
using kit::Device;
using kit::Finish;
using kit::FirstParameter;
using kit::Guarded;
using kit::IsOn;
using kit::KeywordOf;
using kit::Node;
using kit::OnChannel;
using kit::Read;
using kit::SCall;
using kit::WriteNumber;
using kit::WriteText;

namespace {

// Bits of the questionable status. CheckLimits sets one of them in m_wQuestionable when it refuses
// a value.
constexpr std::uint16_t kFrequencyBit = 0x20;
constexpr std::uint16_t kPowerBit = 0x08;

constexpr SLimits kFrequency{1e7, 4e10, kFrequencyBit};
// The widest span is the whole of kFrequency: 4e10 - 1e7 = 3.999e10.
constexpr SLimits kFrequencySpan{0, 3.999e10, kFrequencyBit};
// A refused point count is reported in the frequency bit.
constexpr SLimits kPoints{1, 100001, kFrequencyBit};
constexpr SLimits kPower{-60, 25, kPowerBit};
// The full width of kPower, 25 - (-60) = 85.
constexpr SLimits kPowerSpan{0, 85, kPowerBit};
constexpr SLimits kReference{1000, 1e8, kFrequencyBit};
// HandlePowerAttenuation compares against this itself instead of calling CheckLimits, so a refused
// attenuation sets no status bit.
constexpr double kAttenuationMax = 70;

// Sweep types.
constexpr int kLinear = 0;
// HandleSweepType stores the keyword position unchanged in m_nSweepType, so these numbers have to
// follow the order of the command's keywords.
constexpr int kCw = 1;
constexpr int kPowerSweep = 2;

// Moves a range of `half` either side of `centre` inside [low, high]: against the upper limit
// the range is mirrored around the centre, against the lower one as well.
void CentreRange(double centre, double half, double low, double high, double& start, double& stop)
{
    // Keeps the centre and gives up width. Centre 3.9e10 with half 5e9 would reach 4.4e10, so stop
    // becomes 4e10 and start 3.8e10: the width shrinks from 1e10 to 2e9. The centre must already
    // lie within the limits. With half between 0 and (high - low) / 2 at most one limit can be
    // crossed, which is why one branch is enough.
    stop = centre + half;
    start = centre - half;
    if (stop > high) {
        stop = high;
        start = centre - (high - centre);
    } else if (start < low) {
        start = low;
        stop = centre + (centre - low);
    }
}

// A range of width `span` around `centre`, cut at the limit it crosses.
void SpanRange(double centre, double span, double low, double high, double& start, double& stop)
{
    // Keeps the width and gives up the centre, the opposite of CentreRange. Centre 3.9e10 with
    // span 1e10 would reach 4.4e10, so the range moves down to 3e10..4e10 and its centre to
    // 3.5e10. The span must not exceed high - low, or the shifted end would leave the other limit;
    // the callers check it against the span limits first.
    stop = centre + span / 2;
    start = centre - span / 2;
    if (stop > high) {
        stop = high;
        start = high - span;
    } else if (start < low) {
        start = low;
        stop = low + span;
    }
}

// Query of a limited value: a keyword answers its limit, else `read()`.
template <class F>
int AnswerLimited(const std::vector<SScpiValue>& values, const SLimits& limits,
                  CGenericDevice* device, F&& read)
{
    // For a keyword `read` is not called, so asking for a limit costs no access to the node. A
    // plain number in a query is ignored and the current value is answered.
    SLimitedValue v = ReadLimited(values, FirstParameter(values), limits);
    WriteNumber(device, v.keyword ? v.value : read());
    return 0;
}

// The numbers of a list parameter: numbers as given, and in REAL formats the values of blocks
// (FORMat's length, least significant byte first). A block in ASCii is -168, no value -109, a
// block without one whole value -128.
int ListValues(CDevice* d, const std::vector<SScpiValue>& values, std::vector<double>& out)
{
    out.clear();
    // Tells a list without parameters (-109) from one that was read.
    bool any = false;
    for (std::size_t i = FirstParameter(values); i < values.size(); ++i) {
        any = true;
        // For a block, `number` is its length in bytes and `block` points to the data.
        if (values[i].kind == ScpiCore::kValueBlock) {
            if (d->m_state.m_bFormAscii)
                return -168;
            const std::vector<double> block = ParseBlockValues(
                values[i].block, std::size_t(values[i].number), d->m_state.m_nFormLength);
            if (block.empty())
                return -128;
            // Blocks and single numbers may be mixed; their values are joined in the order given.
            // On an error `out` keeps what was read so far, so callers must look at the code
            // before using it.
            out.insert(out.end(), block.begin(), block.end());
        } else if (values[i].kind == ScpiCore::kValueNumber) {
            out.push_back(values[i].number);
        } else {
            return -224;
        }
    }
    return any ? 0 : -109;
}

} // namespace

// Reads the parameter at `at` without judging it: `present` stays false when there is none, and a
// number outside the limits is passed on as it is. Checking is left to CheckLimits.
SLimitedValue ReadLimited(const std::vector<SScpiValue>& values, std::size_t at,
                          const SLimits& limits)
{
    SLimitedValue v;
    if (at >= values.size())
        return v;
    v.present = true;
    if (values[at].kind == ScpiCore::kValueKeyword) {
        v.keyword = true;
        // Keyword position 0 stands for the low limit, any other position for the high one.
        v.value = values[at].number == 0 ? limits.low : limits.high;
    } else {
        v.value = values[at].number;
    }
    return v;
}

// Both limits are themselves allowed. The test asks for "inside" rather than "outside", so a NaN,
// which fails every comparison, is refused too.
int CheckLimits(CDevice* d, double value, const SLimits& limits)
{
    if (value >= limits.low && value <= limits.high)
        return 0;
    // m_bSuppress holds back only the status bit; the value is refused with -222 either way. The
    // bit is ORed in, so bits set earlier stay.
    if (!d->m_status.m_bSuppress)
        d->m_status.m_wQuestionable |= limits.bit;
    return -222;
}

// Replaces the channel's list in one call and hands back the node's own code. The index is not
// checked here, so the caller must pass a valid channel.
std::int32_t WriteFrequencyList(CDevice* d, int channel, const std::vector<double>& values)
{
    IMatrixKeeper_COM* list = Node(d->m_channels[std::size_t(channel)].m_pList);
    return list->SetArray(Platform::Variant(values));
}

// Splits a flat list of frequency and correction pairs into the two arrays that SetData takes:
// 1e9, 0.5, 2e9, 0.7 becomes {1e9, 2e9} and {0.5, 0.7}. During a power sweep nothing is written
// and the answer is -221.
std::int32_t WritePowerCorrection(CDevice* d, int channel, const std::vector<double>& values)
{
    SChannel& c = d->m_channels[std::size_t(channel)];
    if (c.m_bPowerSweep)
        return -221;
    std::vector<double> frequencies, corrections;
    // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap round for an
    // empty list.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        frequencies.push_back(values[i]);
        corrections.push_back(values[i + 1]);
    }
    return Node(c.m_pPwrCorrection)
        ->SetData(Platform::Variant(frequencies), Platform::Variant(corrections));
}

// ---------------------------------------------------------------- frequency

namespace {

// A limited setting: the value checked, or the command's end.
bool TakeLimited(SCall& call, const std::vector<SScpiValue>& values, const SLimits& limits,
                 double& value, int& code)
{
    // A keyword becomes one of the limits and so passes the check below. Callers may use `value`
    // only when this returns true; on false they end the command with `code`.
    const SLimitedValue v = ReadLimited(values, FirstParameter(values), limits);
    if (!v.present) {
        code = -109;
        return false;
    }
    code = CheckLimits(call.d, v.value, limits);
    value = v.value;
    return code == 0;
}

// A value of the channel's stimulus kept in the cache and held by one of its bars (value
// `index`) only in some sweep types: there the setting writes it and the query reads the bar;
// otherwise both use the cache.
struct SStimulusField {
    // A reference, so the limits have to outlive the field; the handlers pass namespace constants.
    const SLimits& limits;
    // Pointer to member: the field is a constant description shared by all channels, and
    // StimulusValue applies it to the state of the addressed channel.
    double SStimulusState::*cached;
    bool power; // the power bar, else the frequency bar
    // On both bars 0 is the start, 1 the stop and 2 the fixed value.
    std::int32_t index;
    // Tells for a sweep type whether the bar holds the value at that moment.
    bool (*onBar)(int sweepType);
};

int StimulusValue(std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
                  SScpiResult* result, const SStimulusField& field)
{
    // Common path of the six start, stop and fixed value handlers. In a linear sweep, for example,
    // a new CW frequency goes to the cache alone, and HandleSweepType writes it to the bar when a
    // power sweep is chosen.
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        SStimulusState& st = call.state();
        double& cached = st.*field.cached;
        const bool onBar = field.onBar(st.m_nSweepType);
        const Platform::Ptr<IFreq_COM>& bar =
            field.power ? call.node().m_pPowerRange : call.node().m_pFrequencyRange;
        // The sweep type decides the source: the bar gives the value the node really holds, while
        // an inactive value exists in the cache only.
        if (query)
            return AnswerLimited(values, field.limits, device,
                                 [&] { return onBar ? Read(Node(bar), field.index) : cached; });
        double value = 0;
        int code = 0;
        if (!TakeLimited(call, values, field.limits, value, code))
            return Finish(code, result);
        // The bar is written before the cache. If the node refuses the value, the command ends
        // here and the cache still holds the previous one.
        if (onBar) {
            code = SetNodeValue(bar.get(), field.index, value);
            if (code != 0)
                return Finish(code, result);
        }
        cached = value;
        return 0;
    });
}

// Predicates for SStimulusField::onBar, plain functions so that a function pointer can refer to
// them.
bool Linear(int sweepType)
{
    return sweepType == kLinear;
}
bool NotLinear(int sweepType)
{
    return sweepType != kLinear;
}
bool PowerSweep(int sweepType)
{
    return sweepType == kPowerSweep;
}
// Not the same as Linear: with kCw both NotLinear and NotPowerSweep are true, so the fixed
// frequency and the fixed power are then both on their bars.
bool NotPowerSweep(int sweepType)
{
    return sweepType != kPowerSweep;
}

// The frequency range's start and stop: the cache outside LINear, else the node.
void FrequencyRange(SCall& call, double& start, double& stop)
{
    // The centre and span queries derive their answers from this pair, so they agree with the
    // start and stop queries in each sweep type.
    const SStimulusState& st = call.state();
    if (st.m_nSweepType != kLinear) {
        start = st.m_dFreqStart;
        stop = st.m_dFreqStop;
        return;
    }
    IFreq_COM* node = Node(call.node().m_pFrequencyRange);
    start = Read(node, 0);
    stop = Read(node, 1);
}

// A new start and stop: written (LINear only) and cached after success.
int SetFrequencyRange(SCall& call, double start, double stop, SScpiResult* result)
{
    // Outside LINear this returns 0 and leaves the node and the cache as they are, unlike
    // SetPowerRange, which still updates the cache.
    SStimulusState& st = call.state();
    if (st.m_nSweepType != kLinear)
        return 0;
    const std::int32_t code = SetFrequencySpan(call.node(), start, stop);
    if (code != 0)
        return Finish(code, result);
    st.m_dFreqStart = start;
    st.m_dFreqStop = stop;
    return 0;
}

// Counterpart of FrequencyRange on the power bar, with the opposite condition: the bar counts
// during a power sweep, the cache in the other sweep types.
void PowerRange(SCall& call, double& start, double& stop)
{
    const SStimulusState& st = call.state();
    if (st.m_nSweepType != kPowerSweep) {
        start = st.m_dPowStart;
        stop = st.m_dPowStop;
        return;
    }
    IFreq_COM* node = Node(call.node().m_pPowerRange);
    start = Read(node, 0);
    stop = Read(node, 1);
}

// A new power start and stop: written during a power sweep, cached in every sweep type.
int SetPowerRange(SCall& call, double start, double stop, SScpiResult* result)
{
    SStimulusState& st = call.state();
    if (st.m_nSweepType == kPowerSweep) {
        // A refused span returns before the cache is touched, so the cached start and stop remain
        // the last pair that was accepted.
        const std::int32_t code = SetPowerSpan(call.node(), start, stop);
        if (code != 0)
            return Finish(code, result);
    }
    st.m_dPowStart = start;
    st.m_dPowStop = stop;
    return 0;
}

// FREQ:MODE and SWE:TYPE keyword positions.
constexpr int kModeSweep = 2;
constexpr int kModeList = 3;
// Trigger mode positions that HandleSweepTriggerMode needs by name when it translates the sync
// input's value.
constexpr int kTrigPoint = 0;
constexpr int kTrigSweep = 1;
constexpr int kTrigNpoint = 4;

} // namespace

int HandleFrequencyCw(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    // Held by the frequency bar when the sweep is not linear. The field can be static because it
    // holds nothing that belongs to a channel or a call.
    static const SStimulusField field{kFrequency, &SStimulusState::m_dFreqCW, false, 2, &NotLinear};
    return StimulusValue(values, query, device, result, field);
}

int HandleFrequencyStart(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    // During a power sweep a new start frequency is only cached, as the frequency bar then holds
    // the fixed frequency.
    static const SStimulusField field{kFrequency, &SStimulusState::m_dFreqStart, false, 0, &Linear};
    return StimulusValue(values, query, device, result, field);
}

int HandleFrequencyStop(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    static const SStimulusField field{kFrequency, &SStimulusState::m_dFreqStop, false, 1, &Linear};
    return StimulusValue(values, query, device, result, field);
}

int HandleFrequencyCenter(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query)
            return AnswerLimited(values, kFrequency, device, [&] {
                // Computed from start and stop at each query, as no centre is stored.
                double start = 0, stop = 0;
                FrequencyRange(call, start, stop);
                return (start + stop) / 2;
            });
        double centre = 0;
        int code = 0;
        if (!TakeLimited(call, values, kFrequency, centre, code))
            return Finish(code, result);
        // The width to keep comes from the cached start and stop. With 1e9..3e9 cached, centre 5e9
        // gives half = 1e9 and the new range 4e9..6e9.
        const SStimulusState& st = call.state();
        double start = 0, stop = 0;
        CentreRange(centre, (st.m_dFreqStop - st.m_dFreqStart) / 2, kFrequency.low, kFrequency.high,
                    start, stop);
        return SetFrequencyRange(call, start, stop, result);
    });
}

int HandleFrequencySpan(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query)
            return AnswerLimited(values, kFrequencySpan, device, [&] {
                double start = 0, stop = 0;
                FrequencyRange(call, start, stop);
                return stop - start;
            });
        double span = 0;
        int code = 0;
        if (!TakeLimited(call, values, kFrequencySpan, span, code))
            return Finish(code, result);
        // The centre to keep comes from the cache. With 1e9..3e9 cached, span 4e9 around 2e9 would
        // start at 0, below 1e7, so SpanRange moves it to 1e7..4.01e9.
        const SStimulusState& st = call.state();
        double start = 0, stop = 0;
        SpanRange((st.m_dFreqStart + st.m_dFreqStop) / 2, span, kFrequency.low, kFrequency.high,
                  start, stop);
        return SetFrequencyRange(call, start, stop, result);
    });
}

int HandleFrequencyMode(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // Value 5 of the frequency bar is the list switch: 0 for a sweep, anything else is
        // answered as list mode.
        IFreq_COM* node = Node(call.node().m_pFrequencyRange);
        if (query)
            return Finish(AnswerKeyword(device, "SENSe<n>:FREQuency:MODE",
                                        Read(node, 5) == 0 ? kModeSweep : kModeList),
                          result);
        const int mode = KeywordOf(values);
        if (mode < 0)
            return Finish(-109, result);
        // Every keyword other than kModeSweep asks for the list.
        const std::int32_t code = SetFrequencyValue(call.node(), 5, mode == kModeSweep ? 0 : 1);
        if (code != 0)
            return Finish(code, result);
        // The write can return 0 although the node stays in sweep mode. Reading the switch back
        // finds this and reports -108 instead of success.
        if (mode == kModeList && Read(node, 5) == 0)
            return Finish(-108, result);
        return 0;
    });
}

int HandleListFrequency(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    // The list can only be set. The query is refused before the channel is looked at.
    if (query)
        return Finish(-113, result);
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        std::vector<double> list;
        // The whole list is read before the node is touched, so a bad parameter anywhere in it
        // leaves the old list in place.
        const int code = ListValues(call.d, values, list);
        if (code != 0)
            return Finish(code, result);
        return Finish(WriteFrequencyList(call.d, call.channel, list), result);
    });
}

int HandleListFrequencyPoints(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    if (!query)
        return Finish(-113, result);
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        std::int32_t rows = 0;
        // The count comes from the list node itself; no copy of the list is kept in the channel's
        // state.
        CheckCom(Node(call.node().m_pList)->get_RowCount(&rows));
        WriteText(device, std::to_string(rows));
        return 0;
    });
}

int HandleSweepPoints(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query) {
            WriteNumber(device, Read(Node(call.node().m_pFrequencyRange), 4));
            return 0;
        }
        // The limits are checked on the number as given and the fraction is cut off afterwards:
        // 201.7 becomes 201. After the check the value is at most 100001, so the conversion to 32
        // bits cannot overflow.
        double value = 0;
        int code = 0;
        if (!TakeLimited(call, values, kPoints, value, code))
            return Finish(code, result);
        // The node takes the whole count the cache keeps.
        const std::int32_t points = std::int32_t(value);
        SStimulusState& st = call.state();
        // The point count belongs to the bar that is swept: the power bar in a power sweep, else
        // the frequency bar.
        code = st.m_nSweepType == kPowerSweep ? SetPowerValue(call.node(), 4, points)
                                              : SetFrequencyValue(call.node(), 4, points);
        if (code != 0)
            return Finish(code, result);
        // Cached after success, because HandleSweepType hands this count to the other bar when the
        // sweep type changes.
        st.m_nPoints = points;
        return 0;
    });
}

int HandleSweepType(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query) {
            // The node knows two types only: any value but 0 is answered as a power sweep, so CW
            // is not among the answers.
            const double type = Read(Node(call.node().m_pChannelType), 0);
            return Finish(AnswerKeyword(device, "SENSe<n>:SWEep:TYPE",
                                        type != 0 ? kPowerSweep : kLinear),
                          result);
        }
        const int type = KeywordOf(values);
        if (type < 0)
            return Finish(-109, result);
        // LINear and CW both write 0.
        const int power = type == kPowerSweep ? 1 : 0;
        IValue_COM* channelType = call.node().m_pChannelType.get();
        // A missing node is turned into E_POINTER, which ends the command at the test below. The
        // call to Validate can therefore rely on the pointer.
        const HRESULT put =
            channelType ? channelType->put_Value(0, double(power)) : HRESULT(Platform::E_POINTER);
        call.node().m_bPowerSweep = power;
        if (Platform::Failed(put))
            return Finish(put, result);
        // Validate reports in two ways: its return value goes through CheckCom, and `validated`
        // carries a code of its own. Anything but 0 there ends the command before the cached sweep
        // type changes.
        std::int32_t validated = 0;
        CheckCom(channelType->Validate(&validated));
        if (validated != 0)
            return Finish(validated, result);
        call.d->BindChannel(call.channel);
        SStimulusState& st = call.state();
        // Has to be set before the return for CW below: kCw is kept as the sweep type, and the
        // predicates above act on it from then on.
        st.m_nSweepType = type;
        if (type == kCw)
            return Finish(-108, result);
        std::int32_t code = 0;
        // Brings the bars up to date with values set while they were inactive. For a power sweep
        // the frequency bar gets the cached fixed frequency and the power bar the point count; if
        // 201 points were set in a linear sweep, the power bar now receives 201.
        if (type == kPowerSweep) {
            code = SetFrequencyValue(call.node(), 2, st.m_dFreqCW);
            if (code == 0)
                code = SetPowerValue(call.node(), 4, st.m_nPoints);
        } else {
            // The mirror case: the power bar gets the fixed level and the frequency bar the point
            // count. The second write is skipped if the first one fails.
            code = SetPowerValue(call.node(), 2, st.m_dPowLevel);
            if (code == 0)
                code = SetFrequencyValue(call.node(), 4, st.m_nPoints);
        }
        return Finish(code, result);
    });
}

int HandleSweepTriggerMode(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // The trigger mode belongs to the device, not to the channel, so setting it through one
        // channel changes the answer for all.
        SDeviceState& state = call.d->m_state;
        if (query) {
            int mode = state.m_nTrigMode;
            // With trigger source 1 the sync input decides. Its numbers differ from the keyword
            // positions: 1 is answered as position 1, 2 as position 4 and 3 as position 0. Any
            // other reading leaves the stored mode as the answer.
            if (state.m_nTrigSource == 1) {
                const double input = Read(Node(call.d->m_pSyncIn), 0);
                if (input == 1)
                    mode = kTrigSweep;
                else if (input == 2)
                    mode = kTrigNpoint;
                else if (input == 3)
                    mode = kTrigPoint;
            }
            return Finish(AnswerKeyword(device, "SENSe<n>:SWEep:TRIGger:MODE", mode), result);
        }
        const int mode = KeywordOf(values);
        if (mode < 0)
            return Finish(-109, result);
        // With any other source the mode is just stored and no node is written.
        if (state.m_nTrigSource == 1) {
            const std::int32_t code =
                SetNodeValue(Node(call.d->m_pSyncIn), 0, double(kit::ExternalTriggerMode(mode)));
            if (code != 0)
                return Finish(code, result);
        }
        // Reached only if the sync input took the mode, so a failed write keeps the previous one.
        state.m_nTrigMode = mode;
        return 0;
    });
}

int HandleSweepPulse(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        IValue_COM* pulse = Node(call.d->m_pPulse);
        if (query) {
            // The node's number is used directly as keyword position; a reading that does not
            // convert to an integer is answered with -310.
            std::int32_t position = -1;
            if (!ToInt32(Read(pulse, 0), position))
                return Finish(-310, result);
            return Finish(AnswerKeyword(device, "SENSe<n>:SWEep:PULSe", position), result);
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        // Written unchanged, so the node's values follow the keyword order just as in the query
        // above.
        return Finish(SetNodeValue(pulse, 0, double(position)), result);
    });
}

// ---------------------------------------------------------------- source power

int HandlePowerLevel(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    // On the power bar in linear and CW sweeps. During a power sweep it is cached, and
    // HandleSweepType writes it when the sweep type changes back.
    static const SStimulusField field{kPower, &SStimulusState::m_dPowLevel, true, 2, &NotPowerSweep};
    return StimulusValue(values, query, device, result, field);
}

int HandlePowerStart(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    // The reverse of the level: on the bar during a power sweep, otherwise in the cache alone.
    static const SStimulusField field{kPower, &SStimulusState::m_dPowStart, true, 0, &PowerSweep};
    return StimulusValue(values, query, device, result, field);
}

int HandlePowerStop(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    static const SStimulusField field{kPower, &SStimulusState::m_dPowStop, true, 1, &PowerSweep};
    return StimulusValue(values, query, device, result, field);
}

int HandlePowerCenter(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query)
            return AnswerLimited(values, kPower, device, [&] {
                double start = 0, stop = 0;
                PowerRange(call, start, stop);
                return (start + stop) / 2;
            });
        double centre = 0;
        int code = 0;
        if (!TakeLimited(call, values, kPower, centre, code))
            return Finish(code, result);
        // As for the frequency, the width to keep is the cached one. With -20..0 cached, centre 20
        // gives half = 10; 30 exceeds 25, so the range becomes 15..25.
        const SStimulusState& st = call.state();
        double start = 0, stop = 0;
        CentreRange(centre, (st.m_dPowStop - st.m_dPowStart) / 2, kPower.low, kPower.high, start,
                    stop);
        return SetPowerRange(call, start, stop, result);
    });
}

int HandlePowerSpan(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                    SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query)
            return AnswerLimited(values, kPowerSpan, device, [&] {
                double start = 0, stop = 0;
                PowerRange(call, start, stop);
                return stop - start;
            });
        double span = 0;
        int code = 0;
        if (!TakeLimited(call, values, kPowerSpan, span, code))
            return Finish(code, result);
        // With -20..0 cached, span 85 around -10 would end at 32.5, so SpanRange moves it to
        // -60..25, which is exactly the full range.
        const SStimulusState& st = call.state();
        double start = 0, stop = 0;
        SpanRange((st.m_dPowStart + st.m_dPowStop) / 2, span, kPower.low, kPower.high, start, stop);
        return SetPowerRange(call, start, stop, result);
    });
}

int HandlePowerAttenuation(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // The suffix of POWer<n>: outputs 1 (none, 0 or 1) and 2.
        std::int32_t output = 0;
        // The suffix of POWer is the second value, after the channel's. If it is absent, `output`
        // stays 0 and means output 1. The number is converted first, so the range test works on a
        // valid integer.
        if (values.size() > 1 && values[1].kind == ScpiCore::kValueSuffix &&
            (!ToInt32(values[1].number, output) || output > 2 || output < 0))
            return Finish(-222, result);
        const std::int32_t index = output == 2 ? 9 : 8;
        IFreq_COM* node = Node(call.node().m_pPowerRange);
        const std::size_t at = FirstParameter(values);
        const bool keyword = at < values.size() && values[at].kind == ScpiCore::kValueKeyword;
        if (query) {
            std::int32_t answer = 0;
            // A limit query for the high keyword answers 70 only if value 7 of the power bar is
            // not 0. In all other cases, also for the low keyword, the answer stays 0.
            if (keyword) {
                if (values[at].number != 0 && Read(node, 7) != 0)
                    answer = std::int32_t(kAttenuationMax);
            } else if (!ToInt32(Read(node, index), answer)) {
                // A reading that cannot be converted is answered as 0 dB, not as an error.
                answer = 0;
            }
            WriteText(device, std::to_string(answer));
            return 0;
        }
        if (at >= values.size())
            return Finish(-109, result);
        std::int32_t decibels = 0;
        // The keywords give 0 or 70 directly. A number has to convert to an integer and lie within
        // 0..70, both ends included.
        if (keyword)
            decibels = values[at].number == 0 ? 0 : std::int32_t(kAttenuationMax);
        else if (!ToInt32(values[at].number, decibels) || decibels < 0 || decibels > kAttenuationMax)
            return Finish(-222, result);
        return Finish(SetPowerValue(call.node(), index, decibels), result);
    });
}

int HandlePowerCorrectionData(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                              SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // Tested before the list is read, so during a power sweep -221 takes precedence over
        // errors in the parameters.
        if (call.node().m_bPowerSweep)
            return Finish(-221, result);
        std::vector<double> numbers;
        const int code = ListValues(call.d, values, numbers);
        if (code != 0)
            return Finish(code, result);
        // One frequency and one correction are the least that make a pair.
        if (numbers.size() < 2)
            return Finish(-109, result);
        return Finish(WritePowerCorrection(call.d, call.channel, numbers), result);
    });
}

int HandlePowerCorrectionState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                               SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (call.node().m_bPowerSweep)
            return Finish(-221, result);
        IFreq_COM* node = Node(call.node().m_pPowerRange);
        if (query) {
            WriteText(device, Read(node, 9) == 1 ? "1" : "0");
            return 0;
        }
        // KeywordOf gives a negative position when there is no usable keyword. IsOn then reduces
        // the position to on or off.
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        const HRESULT put = node->put_Value(9, IsOn(position) ? 1.0 : 0.0);
        return Platform::Failed(put) ? Finish(put, result) : 0;
    });
}

// ---------------------------------------------------------------- reference oscillator

int HandleReferenceSource(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        IValue_COM* node = Node(call.d->m_pExtRefGen);
        if (query) {
            // One reference generator serves the whole device, so the channel in the command does
            // not select a different one. Its value 0 is the source and value 1 the frequency.
            std::int32_t position = -1;
            if (!ToInt32(Read(node, 0), position))
                return Finish(-310, result);
            return Finish(AnswerKeyword(device, "SOURce<n>:ROSCillator:SOURce", position), result);
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        return Finish(SetNodeValue(node, 0, double(position)), result);
    });
}

int HandleReferenceFrequency(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                             SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        IValue_COM* node = Node(call.d->m_pExtRefGen);
        if (query)
            return AnswerLimited(values, kReference, device, [&] { return Read(node, 1); });
        // TakeLimited is not used here, because the conversion to whole hertz has to come between
        // reading the parameter and checking it.
        const SLimitedValue v = ReadLimited(values, FirstParameter(values), kReference);
        if (!v.present)
            return Finish(-109, result);
        std::int32_t hertz = 0;
        // The upper limit 1e8 lies well below 2147483647. A number too large for 32 bits, such as
        // 5e9, is therefore also outside the limits, and CheckLimits answers -222 and sets the
        // status bit.
        if (!ToInt32(v.value, hertz))
            return Finish(CheckLimits(call.d, v.value, kReference), result);
        // Checks the whole number that is written, not the number as it was given.
        const int code = CheckLimits(call.d, double(hertz), kReference);
        if (code != 0)
            return Finish(code, result);
        return Finish(SetNodeValue(node, 1, double(hertz)), result);
    });
}

} // namespace ScpiSna
