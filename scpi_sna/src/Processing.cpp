// A channel's processing: the calibration correction of a quantity and the guided calibration,
// averaging, the frequency offset, the pulse measurement and the noise compensation.

#include <algorithm>
#include <string>
#include <vector>

#include "HandlerKit.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna {

using Platform::HRESULT;
using Platform::Ptr;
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

// The index of a match is also the index into m_meas. The blanks around the names take part in the
// comparison, so a name without them matches nothing.
const char* const kMeasurementNames[5] = {" A ", " B ", " R ", " A/R ", " B/R "};

// ReadLimited and CheckLimits both get these limits, so a keyword's value and the check of a
// setting rest on the same numbers.
constexpr SLimits kAveraging{1, 1024, 0};
// The shortest pause between pulses, in seconds.
constexpr double kMinPulsePause = 2e-8;
// Noise compensation modes by keyword position (OFF, ONCE, SWEep, AC).
constexpr int kCompensationModes[4] = {0, 1, 2, 4};
// The keyword position whose node mode is 4. The noise compensation query needs it to get from the
// mode back to the position, because from there on the two differ.
constexpr int kCompensationAc = 3;

// The number parameter truncated toward zero; a keyword counts as its position. False when no
// parameter was given or no 32-bit integer holds it.
bool WholeParameter(const std::vector<SScpiValue>& values, std::int32_t& out)
{
    // FirstParameter gives a position at or past the end when there is no parameter, so the size
    // test has to come before the access.
    const std::size_t at = FirstParameter(values);
    return at < values.size() && ToInt32(values[at].number, out);
}

// A node value truncated to an integer, 0 when no 32-bit integer holds it.
std::int32_t Whole(double value)
{
    // A query can therefore always answer a number; a value that does not convert looks like a
    // real 0 to the caller.
    std::int32_t out = 0;
    return ToInt32(value, out) ? out : 0;
}

// The wizard of the current trace's channel and quantity, or null (-221).
IRunWizard_COM* CorrectionWizard(CDevice* d, bool& found)
{
    // Becomes true only when both the channel and the quantity match a table entry. Callers test
    // this flag instead of the pointer to tell an unknown trace from a known one.
    found = false;
    if (!d->m_pTrace)
        return nullptr;
    std::string channel, measurement;
    CheckCom(d->m_pTrace->get_Channel(&channel));
    CheckCom(d->m_pTrace->get_Measurement(&measurement));
    for (int c = 0; c < 4; ++c) {
        if (channel != kit::kChannelNames[c])
            continue;
        // The two positions select the wizard. A trace on the third channel name with " A/R " ends
        // at m_channels[2].m_meas[3].
        for (int q = 0; q < 5; ++q)
            if (measurement == kMeasurementNames[q]) {
                // Set before the node is fetched, so it reports the match of the names and says
                // nothing about the pointer.
                found = true;
                return Node(d->m_channels[std::size_t(c)].m_meas[std::size_t(q)].m_pCalWizard);
            }
    }
    return nullptr;
}

// Ends the calibration sink's advise when there is one.
void EndCalibrationAdvise(CDevice* d)
{
    // Cookie 0 stands for no advise, which makes a repeated call harmless.
    if (d->m_calAdvise.cookie == 0)
        return;
    // Asked for while the cookie is still recorded: if the query throws, the advise stays on
    // record and a later call can try again.
    Ptr<Platform::IConnectionPointContainer> points;
    if (d->m_calAdvise.source)
        points = kit::QueryOrThrow<Platform::IConnectionPointContainer>(d->m_calAdvise.source);
    // The cookie leaves the state before Unadvise is called. If that call fails and CheckCom
    // throws, the next call does not hand the same cookie in a second time.
    const std::uint32_t cookie = d->m_calAdvise.cookie;
    d->m_calAdvise.cookie = 0;
    if (points)
        CheckCom(points->Unadvise(ICalibration_COMEvents::iid, cookie));
}

ICalibration_COM* Calibration(CDevice* d)
{
    return Node(d->m_pCalibration);
}

// The calibration object's next step, a following *OPC? waiting for its event; `done` runs when
// the object took it (S_FALSE counts as a failure).
template <class F>
int NextGuidedStep(CDevice* d, SScpiResult* result, F&& done)
{
    return Guarded(result, [&]() -> int {
        // Reset comes before the call, because a step may signal its end while NextStep is still
        // running. Resetting afterwards could wipe out that signal and leave a waiting *OPC?
        // without one.
        d->m_hOpcEvent.Reset();
        const HRESULT hr = Calibration(d)->NextStep();
        if (hr != 0)
            return Finish(hr, result);
        // The caller's counters move only here, so a refused or thrown step leaves the session at
        // the step it was on and the command can be repeated.
        done();
        return 0;
    });
}

// Value `index` of the channel's frequency offset node: the number as given, then Validate.
int OffsetValue(std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
                SScpiResult* result, std::int32_t index, bool whole)
{
    // Divisor, multiplier and fixed offset share this path and differ only in the node index and
    // in whether the number must be whole. A query reads the node directly and needs no parameter.
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        IValue_COM* node = Node(call.node().m_pFrequencyOffset);
        if (query) {
            WriteNumber(device, Read(node, index));
            return 0;
        }
        const std::size_t at = FirstParameter(values);
        if (at >= values.size())
            return Finish(-109, result);
        double value = values[at].number;
        // A whole value loses its fraction before it is written: 3.7 goes into the node as 3. A
        // number beyond 32 bits ends with -222 and the node is not touched.
        if (whole) {
            std::int32_t n = 0;
            if (!ToInt32(value, n))
                return Finish(-222, result);
            value = n;
        }
        return Finish(SetNodeValue(node, index, value), result);
    });
}

int OffsetRange(std::vector<SScpiValue>& values, bool query, CGenericDevice* device,
                SScpiResult* result, std::int32_t index)
{
    // The range follows from other settings, so these commands can only be queried.
    if (!query)
        return Finish(-113, result);
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // The session flag, not the node, chooses the source. With the offset on, both ends come
        // from the device's one offset range; with it off, they come from the addressed channel's
        // own frequency range. Index 0 is the start and 1 the stop in both.
        const double value = call.d->m_state.m_bOffsetState
                                 ? Read(Node(call.d->m_pOffsetRange), index)
                                 : Read(Node(call.node().m_pFrequencyRange), index);
        WriteNumber(device, value);
        return 0;
    });
}

// The pulse commands' suffixes: SENSe up to 5, PULSe none or 1. The parameter's position, or
// -114.
int PulseParameter(const std::vector<SScpiValue>& values)
{
    // Both suffixes must lead the list. The size and kind tests stand first in the condition, so
    // neither element is read when it is absent or of another kind.
    std::int32_t sense = 0, pulse = 0;
    if (values.size() < 2 || values[0].kind != ScpiCore::kValueSuffix ||
        values[1].kind != ScpiCore::kValueSuffix || !ToInt32(values[0].number, sense) ||
        !ToInt32(values[1].number, pulse))
        return -114;
    // Suffix 0 passes for both, so the forms without a number are accepted.
    if (sense < 0 || sense > 5 || pulse < 0 || pulse > 1)
        return -114;
    // The position just behind the two suffixes. It may equal values.size(), so a setting still
    // has to check that a parameter is there.
    return 2;
}

// The first failing put, then Validate: 0 or the failure.
std::int32_t PutPulse(IValue_COM* node, double width, double pause, bool& written)
{
    // Tells the caller whether both values reached the node, which the return code alone cannot: a
    // failing put leaves it false, while a refusal by Validate comes back with it true.
    written = false;
    HRESULT hr = node->put_Value(0, width);
    // The pause is put only after the width succeeded, so the code returned below belongs to the
    // first put that failed.
    if (Platform::Succeeded(hr))
        hr = node->put_Value(1, pause);
    if (Platform::Failed(hr))
        return hr;
    written = true;
    std::int32_t validated = 0;
    // Two results are kept apart here: a failing call throws, while the node's verdict on the
    // values arrives in `validated` and is returned.
    CheckCom(node->Validate(&validated));
    return validated;
}

} // namespace

// Returns -221 and leaves `on` alone when the current trace has no matching wizard; otherwise it
// returns the wizard's own code. A caller should use `on` only after a return of 0.
std::int32_t GetCorrectionState(CDevice* d, bool& on)
{
    bool found = false;
    IRunWizard_COM* wizard = CorrectionWizard(d, found);
    if (!found)
        return -221;
    Platform::VARIANT_BOOL value = 0;
    const HRESULT hr = wizard->get_Correction(&value);
    // On is exactly 1 here, not COM's usual VARIANT_TRUE of -1. SetCorrectionState writes the same
    // 1, so the two must stay in step.
    on = value == 1;
    return hr;
}

std::int32_t SetCorrectionState(CDevice* d, bool on)
{
    bool found = false;
    IRunWizard_COM* wizard = CorrectionWizard(d, found);
    if (!found)
        return -221;
    return wizard->put_Correction(on ? 1 : 0);
}

// ---------------------------------------------------------------- correction

int HandleCorrectionState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query) {
            bool on = false;
            // The comparison with 0 also catches positive success codes, so the state is answered
            // only on a plain S_OK.
            const std::int32_t code = GetCorrectionState(call.d, on);
            if (code != 0)
                return Finish(code, result);
            WriteText(device, on ? "1" : "0");
            return 0;
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        return Finish(SetCorrectionState(call.d, IsOn(position)), result);
    });
}

// Starts a guided calibration in four stages: the setup is checked, the calibration initiated, the
// event sink attached and the step count stored. That count is the last thing written, so an
// earlier exit leaves the session as not running.
int HandleGuidedInitiate(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                         SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    CDevice* d = Device(device);
    SDeviceState& st = d->m_state;
    // m_nGuidedState is the number of steps of the running calibration and 0 when none runs. A
    // second start is therefore refused until save or abort has cleared it.
    if (st.m_nGuidedState != 0)
        return Finish(-213, result);
    // The setup is complete only when every guided string is filled and both the index and the
    // flag are no longer negative.
    if (std::any_of(st.m_sGuided.begin(), st.m_sGuided.end(),
                    [](const std::string& s) { return s.empty(); }) ||
        st.m_nGuidedIndex < 0 || st.m_nGuidedFlag < 0)
        return Finish(-221, result);
    return Guarded(result, [&]() -> int {
        // m_calAdvise has room for one advise. The previous one must go before the new cookie is
        // stored, or it could no longer be ended.
        EndCalibrationAdvise(d);
        ICalibration_COM* calibration = Calibration(d);
        // Failures throw at once, but a positive code such as S_FALSE is kept and reported only
        // after the sink is attached and recorded.
        const HRESULT initiated = CheckCom(calibration->Initiate(0));
        Ptr<Platform::IConnectionPointContainer> points =
            kit::QueryOrThrow<Platform::IConnectionPointContainer>(d->m_pCalibration);
        std::uint32_t cookie = 0;
        CheckCom(points->Advise(ICalibration_COMEvents::iid, d->m_pCalSink, &cookie));
        // Stored together right after Advise and before the returns below, so that the next start
        // or an abort can end this advise even if the calibration did not get going.
        d->m_calAdvise.cookie = cookie;
        d->m_calAdvise.source = d->m_pCalibration;
        if (initiated != 0)
            return Finish(initiated, result);
        std::int32_t steps = 0;
        const HRESULT counted = calibration->get_StepCount(&steps);
        if (counted != 0)
            return Finish(counted, result);
        // From here the acquire and save commands are open. With 3 steps, acquire is accepted at
        // step 0, 1 and 2, and save once the step counter has reached 3.
        st.m_nGuidedState = steps;
        return 0;
    });
}

// Takes the next measurement step. The counter goes up when the calibration object accepts the
// step, not when the step has finished.
int HandleGuidedAcquire(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    CDevice* d = Device(device);
    SDeviceState& st = d->m_state;
    // Refused both when no calibration runs and when all steps are taken; the call after the last
    // one is left to the save command.
    if (st.m_nGuidedState == 0 || st.m_nGuidedStep >= st.m_nGuidedState)
        return Finish(-211, result);
    return NextGuidedStep(d, result, [&] { ++st.m_nGuidedStep; });
}

// Saving is one more NextStep after the last acquisition, so a calibration of 3 steps makes 4 such
// calls in all.
int HandleGuidedSave(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    CDevice* d = Device(device);
    SDeviceState& st = d->m_state;
    // The step counter must equal the step count exactly, which keeps a half-measured calibration
    // from being saved.
    if (st.m_nGuidedState == 0 || st.m_nGuidedStep != st.m_nGuidedState)
        return Finish(-221, result);
    return NextGuidedStep(d, result, [&] {
        // Clearing both counters allows a new start. The sink's advise stays in place, so events
        // of this last step can still arrive; the next start or an abort ends it.
        st.m_nGuidedStep = 0;
        st.m_nGuidedState = 0;
    });
}

// Needs no running calibration: the session state is not checked, and the call goes to the
// calibration object in either case.
int HandleGuidedAbort(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        const HRESULT hr = CheckCom(Calibration(d)->Abort());
        // The sink is detached first, then the event is set by hand, because an aborted step may
        // never report its end and a waiting *OPC? would otherwise stay blocked.
        EndCalibrationAdvise(d);
        d->m_hOpcEvent.Set();
        // On a positive code the counters stay as they are, so the session still counts the
        // calibration as running.
        if (hr != 0)
            return Finish(hr, result);
        d->m_state.m_nGuidedStep = 0;
        d->m_state.m_nGuidedState = 0;
        return 0;
    });
}

int HandleGuidedDescription(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                            SScpiResult* result)
{
    if (!query)
        return Finish(-113, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        std::string text;
        // The text comes from the calibration object at each query, so it describes the step that
        // object is on, not one taken from the session's counter.
        CheckCom(Calibration(d)->get_StepDescription(&text));
        WriteText(device, text);
        return 0;
    });
}

int HandleGuidedSteps(std::vector<SScpiValue>, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    if (!query)
        return Finish(-113, result);
    // Answered from the session without a call to the calibration object; 0 means that no guided
    // calibration is running.
    WriteNumber(device, Device(device)->m_state.m_nGuidedState);
    return 0;
}

// ---------------------------------------------------------------- averaging

int HandleAverageCount(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                       SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // Read before the branch because a query may carry a keyword too. The query then answers
        // the value that keyword stands for and leaves the node unread.
        const SLimitedValue v = ReadLimited(values, FirstParameter(values), kAveraging);
        if (query) {
            WriteNumber(device, v.keyword ? v.value
                                          : Whole(Read(Node(call.node().m_pEditAvrg), 0)));
            return 0;
        }
        if (!v.present)
            return Finish(-109, result);
        // The limits are checked before anything is written, so a refused count leaves the
        // averaging unchanged.
        const int code = CheckLimits(call.d, v.value, kAveraging);
        if (code != 0)
            return Finish(code, result);
        return Finish(SetAveragingCount(call.node(), v.value), result);
    });
}

int HandleAverageClear(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                       SScpiResult* result)
{
    if (query)
        return Finish(-113, result);
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // Index 1 of the averaging node works as a trigger for clearing; the count at index 0 is
        // not written.
        return Finish(SetNodeValue(Node(call.node().m_pEditAvrg), 1, 1.0), result);
    });
}

int HandleAverageState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                       SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query) {
            // There is no separate on/off state: averaging is on when the count exceeds 1. A count
            // of 16 answers 1, and a count of 1 answers 0.
            WriteText(device, Whole(Read(Node(call.node().m_pEditAvrg), 0)) > 1 ? "1" : "0");
            return 0;
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        // Switching on writes nothing, since it names no count; the count command is what turns
        // averaging on. Switching off sets the count to 1, and the earlier count is not
        // remembered.
        if (IsOn(position))
            return 0;
        return Finish(SetAveragingCount(call.node(), 1), result);
    });
}

int HandleAverageInstrumentCount(std::vector<SScpiValue> values, bool query,
                                 CGenericDevice* device, SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        // This is a different node from the one behind the average count, so the two counts are
        // set and queried independently.
        IValue_COM* node = Node(call.node().m_pAveraging);
        if (query) {
            WriteNumber(device, Whole(Read(node, 0)));
            return 0;
        }
        std::int32_t count = 0;
        // WholeParameter returns false both for a missing number and for one that is too large.
        // Testing for the missing one first keeps -109 and -222 apart.
        if (FirstParameter(values) >= values.size())
            return Finish(-109, result);
        if (!WholeParameter(values, count))
            return Finish(-222, result);
        return Finish(SetNodeValue(node, 0, double(count)), result);
    });
}

// ---------------------------------------------------------------- frequency offset

int HandleOffsetState(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        if (query) {
            // The answer comes from the node, while the start and stop queries follow the session
            // flag that the setting below writes.
            WriteText(device,
                      Whole(Read(Node(call.node().m_pFrequencyOffset), 0)) == 1 ? "on" : "off");
            return 0;
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        const bool on = IsOn(position);
        // The session takes the new state whatever the node answers.
        call.d->m_state.m_bOffsetState = on ? 1 : 0;
        return Finish(SetNodeValue(Node(call.node().m_pFrequencyOffset), 0, on ? 1.0 : 0.0),
                      result);
    });
}

int HandleOffsetDivisor(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                        SScpiResult* result)
{
    // Index 5 of the offset node, whole numbers only.
    return OffsetValue(values, query, device, result, 5, true);
}

int HandleOffsetMultiplier(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                           SScpiResult* result)
{
    // Index 4 of the offset node, whole numbers only.
    return OffsetValue(values, query, device, result, 4, true);
}

int HandleOffsetFrequency(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                          SScpiResult* result)
{
    // Index 3 of the offset node. The fraction is kept here, unlike with the multiplier and the
    // divisor.
    return OffsetValue(values, query, device, result, 3, false);
}

int HandleOffsetStart(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    return OffsetRange(values, query, device, result, 0);
}

int HandleOffsetStop(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    return OffsetRange(values, query, device, result, 1);
}

int HandleOffsetAxis(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        IValue_COM* node = Node(call.node().m_pFrequencyOffset);
        if (query) {
            std::int32_t axis = -1;
            // Anything other than 0 or 1 after truncation is answered with -310, so an unexpected
            // node value is not passed off as one of the two axes.
            if (!ToInt32(Read(node, 8), axis) || axis < 0 || axis > 1)
                return Finish(-310, result);
            WriteText(device, axis == 0 ? "input" : "output");
            return 0;
        }
        const int position = KeywordOf(values);
        if (position < 0)
            return Finish(-109, result);
        // The keyword position is the node value, so the order of the command's keywords has to
        // stay input, then output.
        return Finish(SetNodeValue(node, 8, double(position)), result);
    });
}

// ---------------------------------------------------------------- pulse measurement

namespace {

// The pulse commands' prologue: the suffixes checked, then `work(device, node, parameter
// position)` on the pulse measurement node.
template <class F>
int OnPulse(const std::vector<SScpiValue>& values, CGenericDevice* device, SScpiResult* result,
            F&& work)
{
    // One number carries two meanings: negative is the error code, otherwise it is the parameter's
    // position.
    const int at = PulseParameter(values);
    if (at < 0)
        return Finish(at, result);
    CDevice* d = Device(device);
    return Guarded(result, [&]() -> int {
        IValue_COM* node = Node(d->m_pImpulseMsr);
        return work(d, node, std::size_t(at));
    });
}

} // namespace

// The node knows only width and pause, so a period is translated: the width stays and the pause
// takes the rest. With a width of 1e-4, a period of 1e-3 gives a pause of 9e-4.
int HandlePulsePeriod(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                      SScpiResult* result)
{
    return OnPulse(values, device, result, [&](CDevice* d, IValue_COM* node, std::size_t at) -> int {
        if (query) {
            // The pause is read from the node, the width from the session, where HandlePulseWidth
            // stores it.
            WriteNumber(device, Read(node, 1) + d->m_state.m_dPulseWidth);
            return 0;
        }
        if (at >= values.size())
            return Finish(-109, result);
        const double width = Read(node, 0);
        // A period too short for the width is stretched instead of refused. With a width of 1e-4,
        // a period of 5e-5 gives the shortest pause, 2e-8.
        const double pause = std::max(values[at].number - width, kMinPulsePause);
        bool written = false;
        const std::int32_t code = PutPulse(node, width, pause, written);
        if (code != 0)
            return Finish(code, result);
        // The period really in effect is stored, not the one asked for; in the stretched case that
        // is 1.0002e-4. HandlePulseWidth later works from this number.
        d->m_state.m_dPulsePeriod = width + pause;
        return 0;
    });
}

// The counterpart of the period command: the session's period is kept and the pause is worked out
// again. With a period of 1e-3, a width of 2e-4 gives a pause of 8e-4.
int HandlePulseWidth(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                     SScpiResult* result)
{
    return OnPulse(values, device, result, [&](CDevice* d, IValue_COM* node, std::size_t at) -> int {
        if (query) {
            WriteNumber(device, Read(node, 0));
            return 0;
        }
        if (at >= values.size())
            return Finish(-109, result);
        const double width = values[at].number;
        // A width at or above the period makes the period grow. With a period of 1e-3, a width of
        // 2e-3 gives a pause of 2e-8 and a new period of 2.00002e-3.
        const double pause = std::max(d->m_state.m_dPulsePeriod - width, kMinPulsePause);
        bool written = false;
        const std::int32_t code = PutPulse(node, width, pause, written);
        // Both values went into the node: its period is theirs, validated or not.
        if (written)
            d->m_state.m_dPulsePeriod = width + pause;
        if (code != 0)
            return Finish(code, result);
        // The width enters the session only once the node has validated it, unlike the period
        // above.
        d->m_state.m_dPulseWidth = width;
        return 0;
    });
}

// ---------------------------------------------------------------- noise compensation

int HandleNoiseCompensation(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                            SScpiResult* result)
{
    return OnChannel(values, device, result, [&](SCall& call) -> int {
        IValue_COM* node = Node(call.node().m_pCompensation);
        if (query) {
            std::int32_t mode = -1;
            if (!ToInt32(Read(node, 0), mode) || mode < 0 || mode > 4)
                return Finish(-310, result);
            // Modes 0 to 2 equal their keyword positions; mode 4 has to be turned back into
            // position 3 before the keyword is looked up.
            return Finish(AnswerKeyword(device, "SENSe<n>:NOISe:COMPensation",
                                        mode == 4 ? kCompensationAc : mode),
                          result);
        }
        const int position = KeywordOf(values);
        // The upper bound protects the table of four modes, which is indexed with this position
        // below.
        if (position < 0 || position > 3)
            return Finish(-109, result);
        return Finish(SetNodeValue(node, 0, double(kCompensationModes[position])), result);
    });
}

} // namespace ScpiSna
