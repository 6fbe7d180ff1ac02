// The device node's sweep pass and its measured data. The pass runs on the worker: it keeps one
// OB_RUN in flight, sends the set-up commands of a sub-sweep back to back and consumes their
// replies as they come, in later turns.
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <thread>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "NodeDevice.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"
#include "SweepData.h"

namespace NodeDevice {

using FlowCore::CBasePacket;
using FlowCore::CDevCommand;
using FlowCore::CDevParameter;

namespace {

// The one send result that ends the pass; PassSend and PassSendGenerator drop a command that fails
// with another result and go on.
constexpr int kStop = FlowCore::PLT_ERROR_PROCESS_STOP;
constexpr const char* kWarningIndicator = "indicator=left;30;;%0;dev_error;0";
constexpr std::uint64_t kRunSpacingMs = 30;
constexpr std::uint64_t kCoefficientPeriodMs = 60000;

void SleepMs(std::uint64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Milliseconds of a steady clock; never 0, which stands for "none".
std::uint64_t NowMs()
{
    using namespace std::chrono;
    // The added 1 cancels out in differences, so intervals stay exact while 0 remains free to mean
    // that no tick was taken yet.
    return static_cast<std::uint64_t>(
               duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
           1;
}

// Accepts null, so callers can pass on what CommandReadRef returns. A P_RF_OUT with more than one
// value is no mere on/off switch: PassCheckRestart answers it with a restart.
bool IsRfSwitchRequest(const CDevCommand* cmd)
{
    if (!cmd || cmd->Command() != FlowCore::OB_SET || ParameterOf(*cmd) != FlowCore::P_RF_OUT)
        return false;
    const CDevParameter prm(cmd);
    return prm.CheckStructure() == 0 && prm.ValuesCount() == 1;
}

// An OB_RUN of the run in progress: bit 8 clear, run mode, conversions as they are.
bool IsRunOfCurrentRun(const CDevCommand& cmd, const SDeviceState& s)
{
    if (cmd.Command() != FlowCore::OB_RUN)
        return false;
    // The id packs the run mode in bits 0 to 3, the source conversion in bit 4 and the receiver
    // conversion in bit 5. Id 0x13 thus matches run mode 3 with convertSource set and
    // convertReceiver clear. A run mode outside 0 to 15 matches no id.
    const std::uint32_t id = HeaderId(cmd);
    return !(id & 0x100) && static_cast<std::int16_t>(id & 0x0F) == s.runMode &&
           bool((id >> 4) & 1) == s.convertSource && bool((id >> 5) & 1) == s.convertReceiver;
}

// An OB_RUN whose id is the bare run mode: the one that moves the run on to its next step.
bool IsNextStepRun(const CDevCommand& cmd, const SDeviceState& s)
{
    // The cast through 16 bits without sign keeps a negative run mode from spreading its sign over
    // the upper half: -1 is compared as 0xFFFF, not 0xFFFFFFFF.
    return cmd.Command() == FlowCore::OB_RUN &&
           HeaderId(cmd) == static_cast<std::uint32_t>(static_cast<std::uint16_t>(s.runMode));
}

// Whether the pass ends the run by itself: a single or counted run whose last step it reaches,
// alone or through the port switch.
bool RunEndsByItself(const SDeviceState& s)
{
    // PassNextPosition ends a run only at the last entry of vPortMap. With several entries and no
    // switch, the port index moves only on a client's OB_RUN, so such a run cannot be counted on
    // to finish alone.
    const SSweepParameters& p = s.parameters;
    return (p.singleRun || p.passesLeft > 0) && (s.useSwitch || p.vPortMap.size() <= 1);
}

// A client OB_RUN that waits while the pass goes on: one of the current run that the pass takes
// at the end of its points (the bare run mode), or any of the current run while the run ends by
// itself. Another would wait for good and hold back every command behind it, a stop among them.
bool WaitsForThePass(const CDevCommand& cmd, const SDeviceState& s)
{
    return IsRunOfCurrentRun(cmd, s) && (IsNextStepRun(cmd, s) || RunEndsByItself(s));
}

CDevParameter* ShortParameter(std::uint16_t id, std::uint8_t elementSize, double value)
{
    // The caller gets ownership; here each result goes straight into PassSend, which hands it to
    // the link or deletes it.
    auto* prm = new CDevParameter(id, 1, elementSize, 0, FlowCore::OB_SET);
    prm->SetValue(0, value);
    return prm;
}

} // namespace

int TNodeDevice::Offer(FlowCore::IOutLinkPoint* output, CBasePacket* packet)
{
    // Takes over the packet in every case: the receiver has it when the result is 0, otherwise it
    // is deleted here. Callers must not touch it afterwards. The wait for a slow receiver is cut
    // short by Termination.
    const int result = NodeKit::OfferUntilTaken(output, packet, [this] { return Termination(); });
    if (result != 0)
        delete packet;
    return result;
}

// ---------------------------------------------------------------- the pass

// The state of one pass, made at its start.
struct TNodeDevice::SPass {
    std::uint32_t deviceRunId = 0, generatorRunId = 0;
    // Raised by PassRun, lowered when an accepted reply is matched to its record. Sweeping
    // prepares the next sub-sweep only at 0.
    int runsInFlight = 0;
    int outstanding = 0; // commands sent on "devcmd" whose replies are still to consume
    // The value last sent, 0 or 1. The starting -1 equals neither, so the first step set-up of a
    // pass finds a difference.
    int lastRf = -1, lastLna = -1;
    double lastBandwidth = 0;
    std::uint64_t lastRunTick = 0;
    SSubSweepParams sub;
    std::deque<SSubSweepParams> sentRuns; // the OB_RUNs sent and not yet answered
    bool stopping = false;                // a send found the worker stopping
};

// An oscillator with equal start and stop frequencies stays put, so the generator then gets
// neither a grid nor runs.
bool TNodeDevice::GeneratorSweeps() const
{
    return generatorAttached && m_state.loStart != m_state.loStop;
}

// Takes over cmd. Only a sent command counts as outstanding, because only that one brings a reply
// for PassTakeReply or PassEnd to consume. False means the worker is stopping; after another
// failure the command is dropped and the pass continues.
bool TNodeDevice::PassSend(SPass& pass, CDevCommand* cmd)
{
    const int result = SendCommand(m_outDevcmd, cmd);
    if (result == 0) {
        ++pass.outstanding;
        return true;
    }
    delete cmd;
    if (result == kStop)
        pass.stopping = true;
    return !pass.stopping;
}

// Like PassSend, but without counting: PassWatchGenerator releases the generator's replies as they
// come, and PassEnd does not wait for them.
bool TNodeDevice::PassSendGenerator(SPass& pass, CDevCommand* cmd)
{
    const int result = SendCommand(m_outGenCmd, cmd);
    if (result != 0)
        delete cmd;
    if (result == kStop)
        pass.stopping = true;
    return !pass.stopping;
}

void TNodeDevice::Sweeping()
{
    SDeviceState& s = m_state;
    const std::uint8_t savedFreqKind = s.freqKind;
    const std::uint8_t savedPowerKind = s.powerKind;
    s.parameters.dCount = s.parameters.pointCount;
    // Forces PassCommands to send the full set of commands for the first sub-sweep of the pass.
    s.dataChanged = true;
    SPass pass;

    // Each turn takes at most one reply, then looks at the generator and the client queue, and
    // only then may start a sub-sweep. Every way out of the loop leads through PassEnd, so due
    // replies are drained before the saved kinds are put back.
    while (runActive && !Termination() && !restartRequest && !pass.stopping) {
        if (!PassTakeReply(pass))
            break;
        PassWatchGenerator();
        PassCheckRestart();
        // The conditions are tested again because the calls above can change them:
        // PassCheckRestart, for one, may just have set restartRequest.
        if (runActive && pass.runsInFlight == 0 && !Termination() && !restartRequest &&
            !PassSubSweep(pass))
            break;
        SleepMs(1);
    }
    PassEnd(pass);
    s.freqKind = savedFreqKind;
    s.powerKind = savedPowerKind;
}

// Returns false only for a run the device cancelled. That reply then stays unreleased and still
// counted in outstanding, so that PassEnd can consume it. With nothing to read the result is true.
bool TNodeDevice::PassTakeReply(SPass& pass)
{
    if (Termination() || !m_inDevcmd || !m_inDevcmd->GetPacketReady())
        return true;
    SDeviceState& s = m_state;
    CBasePacket* packet = m_inDevcmd->GetPacketRef();
    if (!packet)
        return true;
    auto* reply = dynamic_cast<CDevCommand*>(packet);
    if (!reply) {
        // outstanding stays as it is, since this packet answers no command of the pass.
        m_inDevcmd->ReleasePacket();   // no device frame, no reply of the pass
        return true;
    }
    const std::int16_t status = reply->Status();
    const std::uint16_t parameter = ParameterOf(*reply);
    if (parameter == FlowCore::P_IF_COEFFICIENTS && CDevParameter(reply).CheckStructure() == 0) {
        if (status < 0)
            Report("TNodeDevice::Sweeping", __LINE__, "prm->Status()>=0");
        else if (!ComputeIFCoefficients(*reply, s.ifCoefficients))
            Report("TNodeDevice::Sweeping", __LINE__,
                   "prm->BodyLength() >= 2 + 256 * 4\r\n(" + std::to_string(reply->BodyBytes()) +
                       ")");
    } else if (reply->Command() == FlowCore::OB_RUN) {
        const SRunReplyVerdict verdict = JudgeRunReply(*reply, s.deviceMode);
        if (verdict.accepted) {
            // An accepted run can still carry a warning in its last word. The warning is logged
            // and shown, and the data of the reply is used all the same.
            const std::int16_t b = verdict.lastWord;
            if (b == FlowCore::OB_UNLEVEL || b == FlowCore::OB_EXTREF_NO_PLL_WARNING ||
                b == FlowCore::OB_EXTREF_NO_POWER_WARNING) {
                const std::string t = NodeKit::Tr(FlowCore::GetErrorString(b));
                PLCore::LogEvent(t.c_str(), 0);
                if (m_outInfo && m_outInfo->IsLinked()) {
                    RestartErrorTimer();
                    Offer(m_outInfo,
                          new FlowCore::CStringPacket(
                              PLCore::FillPlaceholders(kWarningIndicator, t.c_str()).c_str()));
                }
            }
            if (pass.sentRuns.empty()) {
                Report("TNodeDevice::Sweeping", __LINE__, "!runs.empty()");
            } else {
                // Replies are matched to runs by order, oldest first. The record is copied because
                // pop_front destroys the element, and its values are needed for the position, port
                // and start mark of the data.
                const SSubSweepParams record = pass.sentRuns.front();
                pass.sentRuns.pop_front();
                ParseRunCommand(*reply, record.firstPoint, record.numPoints,
                                MeasurementKind(s, record.portIndex),
                                record.firstPoint == 0 && record.firstCycle);
                --pass.runsInFlight;
            }
        } else if (status != FlowCore::SE_OPERATION_CANCELED) {
            // A refusal may come with status 0 and its code only in the body, so the last word
            // stands in for the status then.
            AbortSweeping(status != 0 ? status : verdict.lastWord, "");
        } else if (!restartRequest) {
            // The device cancelled the run: the pass ends, the drain consumes the reply and the
            // run goes on with a new pass.
            return false;
        }
    } else {
        // Replies to set-up commands: a status from 0 to 20000 lets the pass go on, anything else
        // aborts it. A refused P_SWITCH with OB_PARAMETER_INCORRECT gets a message of its own.
        if (status < 0 || status > 20000) {
            if (parameter == FlowCore::P_SWITCH && status == FlowCore::OB_PARAMETER_INCORRECT)
                AbortSweeping(0, "Прибор не поддерживает опцию СПА.");
            else
                AbortSweeping(status, "");
        }
        const SSweepParameters& p = s.parameters;
        // With a negative frequency step the reply's second value is compared with the point count
        // of the oldest unanswered run. If 201 points were asked for and the reply says 1, or has
        // no second value, the sweep is aborted. The set-up replies are read after PassRun has
        // queued its record, which is why sentRuns can serve here.
        if (parameter == FlowCore::P_FREQUENCY && reply->Command() == FlowCore::OB_SET &&
            p.freqStep < 0 && p.dCount > 1 && !pass.sentRuns.empty()) {
            const CDevParameter prm(reply);
            const double points = prm.ValuesCount() > 1 ? prm.Value(1) : 0.0;
            if (points != pass.sentRuns.front().numPoints)
                AbortSweeping(status, NodeKit::Tr("Прибор не поддерживает установку "
                                                  "отрицательного шага по частоте."));
        }
    }
    // Comes after the last use of reply, which refers to the packet still held by the link point.
    // The count falls with it, so the two lines belong together.
    m_inDevcmd->ReleasePacket();
    --pass.outstanding;
    return true;
}

void TNodeDevice::PassWatchGenerator()
{
    while (generatorAttached && m_inGenCmd) {
        auto* g = dynamic_cast<CDevCommand*>(m_inGenCmd->GetPacketRef());
        if (!g)
            break;
        // This reset id marks the generator as gone. Clearing the flag also ends the loop, after
        // the packet has been released, and makes GeneratorSweeps false from then on.
        if (g->Command() == FlowCore::OB_RESET && HeaderId(*g) == 0xFFFFFFFFu)
            generatorAttached = false;
        m_inGenCmd->ReleasePacket();
    }
}

// Only looks at the first queued command and leaves it there. A command that neither waits for the
// pass nor switches the RF output ends the pass, and so does Termination; restartRequest then
// makes PassEnd reset the device.
void TNodeDevice::PassCheckRestart()
{
    bool found = false;
    CDevCommand* first = CommandReadRef(found);
    if (found && first && !WaitsForThePass(*first, m_state) && !IsRfSwitchRequest(first))
        restartRequest = true;
    if (Termination())
        restartRequest = true;
}

// Prepares and starts one sub-sweep: RF switch, position, size, step set-up, commands,
// coefficients, run. The size needs the new position, and the commands need both. False ends the
// pass; true is also returned when the run is complete and nothing was sent.
bool TNodeDevice::PassSubSweep(SPass& pass)
{
    SDeviceState& s = m_state;
    SSweepParameters& p = s.parameters;
    SSubSweepParams& sub = pass.sub;

    // An RF switch asked for during the pass.
    bool tookRf = false;
    bool found = false;
    if (IsRfSwitchRequest(CommandReadRef(found))) {
        CDevCommand* cmd = CommandRead(found);
        tookRf = true;
        // The value is read before HandOn gets the pointer; cmd is not used after that call.
        p.rfEnabled = CDevParameter(cmd).Value(0) != 0;
        if (!HandOn(cmd, __LINE__)) {
            pass.stopping = true;
            return false;
        }
        if (!PassSend(pass, CreateRFOutParameter(s, p.rfEnabled, p.powerStart[0], -1, 0, 0)))
            return false;
        // The power commands carry the RF state too, so they must be built again with the new one.
        s.dataChanged = true;
    }

    bool complete = false;
    if (!PassNextPosition(pass, tookRf, complete))
        return false;
    // The run has ended and runActive is already false, so no further OB_RUN may go out.
    if (complete)
        return true;

    // An empty or shorter port map falls back to port 1 instead of reading past its end.
    const std::uint8_t step =
        sub.portIndex < p.vPortMap.size() ? p.vPortMap[sub.portIndex] : std::uint8_t{mstPort1};
    sub.numPoints =
        SubSweepSize(s, p.dCount, static_cast<std::uint32_t>(sub.firstPoint), sweepTime, step);
    const ESweepMode mode = SweepMode(s);

    bool setupSent = false;
    if (s.deviceMode == K6T && !PassStepSetup(pass, step, mode, setupSent))
        return false;

    // What makes the sub-sweep's commands be built again.
    if (s.runMode == 15 || (s.runMode & 0x80))
        s.dataChanged = true;
    // In a power sweep the correction and the port-2 offset are added according to the step, so a
    // new step set-up makes the previous power command wrong for the port now in use.
    const bool corrections = !s.correction[0].empty() || !s.correction[1].empty();
    if ((corrections || s.port2Offset != 0) && mode == smLinearPower && p.rfValue3 < 2 && setupSent)
        s.dataChanged = true;
    // A sweep that fits into one sub-sweep and has not changed goes straight to its run. A part of
    // a sweep always gets new commands, since its first point and size are its own.
    if ((s.dataChanged || sub.numPoints != p.dCount) && !PassCommands(pass, step, mode))
        return false;

    // IF coefficients, at most once a minute.
    if (s.deviceMode == K6T && s.ifAmplify) {
        const std::uint64_t now = NowMs();
        // coeffTick belongs to the node, not to SPass, so the period runs on across restarts of
        // the pass. After a request at tick 5000 the next one goes out once the clock passes
        // 65000.
        if (coeffTick == 0 || now - coeffTick > kCoefficientPeriodMs) {
            if (!PassSend(pass, new CDevParameter(FlowCore::P_IF_COEFFICIENTS, 0, 4, 0,
                                                  FlowCore::OB_GET)))
                return false;
            coeffTick = now;
        }
    }
    return PassRun(pass);
}

// Moves pass.sub on to the next part. With 1000 points and parts of 400, 400 and 200, firstPoint
// runs 0, 400, 800; the following 1000 reaches dCount and wraps to 0, on the next port if the
// switch is used. firstPoint -1 means that no part was done yet.
bool TNodeDevice::PassNextPosition(SPass& pass, bool tookRf, bool& complete)
{
    SDeviceState& s = m_state;
    SSweepParameters& p = s.parameters;
    SSubSweepParams& sub = pass.sub;

    // The end of the points: a queued OB_RUN of this run starts the next step; a single run
    // ends, and so does a counted run at the end of its last pass.
    if (sub.firstPoint >= 0 && std::uint64_t(sub.firstPoint) + sub.numPoints >= p.dCount) {
        bool found = false;
        CDevCommand* first = CommandReadRef(found);
        if (!tookRf && found && IsNextStepRun(*first, s)) {
            if (!HandOn(CommandRead(found), __LINE__)) {
                pass.stopping = true;
                return false;
            }
            // From -1 the code below goes to point 0 without reaching the wrap, which would
            // otherwise advance the port a second time. firstCycle makes the new step's data begin
            // with a start mark.
            sub.firstPoint = -1;
            sub.firstCycle = true;
            if (p.vPortMap.size() > 1)
                sub.portIndex = (sub.portIndex + 1) % p.vPortMap.size();
            // The client asked for another step, so the test below must not end the run as a
            // single one.
            p.singleRun = false;
        }
        const bool lastStep = sub.portIndex + 1 == p.vPortMap.size();
        bool ends = p.singleRun;
        // A pass counts only when its last step is done. passesLeft 3 goes to 2, 1 and 0 at the
        // ends of three passes and the run ends at the third; 0 from the start means no counting.
        if (!ends && lastStep && p.passesLeft > 0)
            ends = --p.passesLeft == 0;
        if (ends && lastStep) {
            complete = true;
            runActive = false;
            // Unless rfOnRequest is set, the output is switched off before the OB_RUN that
            // announces the end is offered.
            if (!p.rfOnRequest && EnableRFOut(false) == kStop) {
                pass.stopping = true;
                return false;
            }
            Offer(m_outCommand, new CDevCommand(FlowCore::OB_RUN, 0, 2, 0x80, 0, 0));
            return true;
        }
    }

    if (m_inReset && m_inReset->GetPacketReady()) {
        // All queued resets are taken at once, so several of them cause one return to point 0. The
        // early return keeps the position from being advanced on top of that.
        while (m_inReset->GetPacketReady())
            delete m_inReset->GetPacketCopyAndRelease();
        sub.firstPoint = 0;
        sub.firstCycle = true;
        if (s.deviceMode == K6T && s.useSwitch)
            sub.portIndex = 0;
        return true;
    }
    sub.firstPoint =
        sub.firstPoint == -1 ? 0 : sub.firstPoint + static_cast<std::int32_t>(sub.numPoints);
    // Must stand before the wrap, which also sets firstPoint to 0 but begins a repeated cycle, not
    // a first one.
    if (sub.firstPoint == 0)
        sub.firstCycle = true;
    if (std::uint64_t(sub.firstPoint) >= p.dCount) {
        if (s.useSwitch && p.vPortMap.size() > 1) {
            sub.previousPortIndex = static_cast<std::int32_t>(sub.portIndex);
            sub.portIndex = (sub.portIndex + 1) % p.vPortMap.size();
        }
        sub.firstPoint = 0;
        // firstCycle falls only on the return to port 0. With two ports the first sweep of port 1
        // therefore still counts as first cycle, and both ports lose the mark together.
        if (sub.portIndex == 0)
            sub.firstCycle = false;
    }
    return true;
}

// Brings a K6T to the state a step needs and sends only what differs from the last values sent.
// setupSent becomes true only when the whole step set-up went out, P_SWITCH included.
bool TNodeDevice::PassStepSetup(SPass& pass, std::uint8_t step, ESweepMode mode, bool& setupSent)
{
    SDeviceState& s = m_state;
    const SSweepParameters& p = s.parameters;
    SSubSweepParams& sub = pass.sub;

    std::int32_t v = modeValue;
    if (p.vPortMap.size() <= 1 || s.runMode == 15 || mode == smTime ||
        (p.rfValue3 < 2 && s.port2Offset != 0))
        v = 16;
    // Tested last, so the noise step's mode wins over both values chosen above.
    if (step == mstNoise)
        v = 15;
    if (v != s.currentModeValue) {
        if (!PassSend(pass, ShortParameter(FlowCore::P_MODE, 2, v)))
            return false;
        // Kept in the device state rather than in SPass, so a new pass does not repeat a mode
        // already sent.
        s.currentModeValue = v;
    }

    // The step's own set-up, only when the step kind changes.
    if (sub.previousPortIndex != -1 && std::size_t(sub.previousPortIndex) < p.vPortMap.size() &&
        p.vPortMap[sub.previousPortIndex] == step)
        return true;
    sub.previousPortIndex = static_cast<std::int32_t>(sub.portIndex);
    if (s.powerKind == 0) {
        const int r = step != mstNoise && p.rfEnabled ? 1 : 0;
        // With a port-2 offset the command goes out even if the on/off state is the same, because
        // the power differs between ports: a start of -10 with an offset of 3 gives -7 on port 2.
        if (r != pass.lastRf || (p.rfValue3 < 2 && s.port2Offset != 0)) {
            double power = p.powerStart[0];
            if (p.rfValue3 < 2 && (step == mstPort2 || step == mstPort2Alt))
                power += s.port2Offset;
            CDevParameter* rf = CreateRFOutParameter(s, r != 0, power, -1, 0, 0);
            if (rf->ValuesCount() > 9)
                rf->SetValue(9, power); // the port-2 power
            if (!PassSend(pass, rf))
                return false;
            pass.lastRf = r;
        }
    }
    // A noise bandwidth of 0 means none was given, and the normal IF bandwidth serves the noise
    // step too.
    const double w = step == mstNoise && s.nfIfBandwidth != 0 ? s.nfIfBandwidth : s.ifBandwidth;
    if (w != pass.lastBandwidth) {
        if (!PassSend(pass, ShortParameter(FlowCore::P_IF_FILTER_BANDWIDTH, 4, w)))
            return false;
        pass.lastBandwidth = w;
    }
    // The noise step needs the amplifier whether or not it was requested; the other steps follow
    // the request.
    const int need = step == mstNoise || s.lnaRequested ? 1 : 0;
    if (s.m_bSupportLNA && need != pass.lastLna) {
        if (!PassSend(pass, ShortParameter(FlowCore::P_RRS_LOW_NOISE_AMPL, 2, need)))
            return false;
        pass.lastLna = need;
    }
    if (!PassSend(pass, ShortParameter(FlowCore::P_SWITCH, 2, step == mstNoise ? 2 : step)))
        return false;
    setupSent = true;
    return true;
}

// Fills up to five slots and sends them at the end. Later sections may replace what earlier ones
// put in a slot: frequency lists replace the grid, and a power sweep replaces the power list. The
// order of the sections therefore matters.
bool TNodeDevice::PassCommands(SPass& pass, std::uint8_t step, ESweepMode mode)
{
    SDeviceState& s = m_state;
    const SSweepParameters& p = s.parameters;
    const SSubSweepParams& sub = pass.sub;
    const ReportFn report = Reporter("TNodeDevice::Sweeping", __LINE__);
    const bool k6t = s.deviceMode == K6T;
    std::unique_ptr<CDevCommand> timeCmd, firstFreq, secondFreq, power1, power2;
    // The offset frequency of a one-value command: the local oscillator's and the source's.
    const auto offsetFrequency = [&] {
        // For example, an oscillator at 2000 with loFactor 1 and a start of 500 with rfFactor -1
        // give 1500.
        return GetLOFreq(s, 0, nullptr, report) * s.loFactor +
               static_cast<double>(p.freqStart) * s.rfFactor;
    };

    // The grid.
    if (s.freqKind == 1 || (k6t && s.freqKind == 0 && mode != smTime)) {
        if (k6t && s.runMode == 15) {
            // In run mode 15 the source is offset in step 1 only and the receiver in steps 0 and
            // 1; step 2 runs without offset. The one-value commands of the power sweep below
            // follow the same rule.
            firstFreq.reset(CreateFreqParameter(s, FlowCore::P_FREQUENCY, sub.portIndex == 1, false,
                                                sub, report));
            secondFreq.reset(CreateFreqParameter(s, FlowCore::P_RRS_FREQUENCY, sub.portIndex < 2,
                                                 false, sub, report));
        } else {
            const bool offset =
                k6t && (s.runMode == 3 || s.runMode == 5 || s.runMode == 7) && s.convertSource;
            firstFreq.reset(
                CreateFreqParameter(s, FlowCore::P_FREQUENCY, offset, false, sub, report));
            if (k6t)
                secondFreq.reset(CreateFreqParameter(s, FlowCore::P_RRS_FREQUENCY,
                                                     s.convertReceiver || s.offsetEnabled,
                                                     step == mstNoise, sub, report));
        }
        if (GeneratorSweeps()) {
            double loStep = 0;
            const auto from = static_cast<std::uint32_t>(sub.firstPoint);
            const double lo = GetLOFreq(s, from, &loStep, report);
            // The test for 0 points keeps the unsigned subtraction from wrapping: 0 + 0 - 1 would
            // ask for point 4294967295.
            const double loLast =
                GetLOFreq(s, sub.numPoints > 0 ? from + sub.numPoints - 1 : from, nullptr, report);
            auto* gen = new CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
            WriteFreqValue(*gen, 0, std::llround(lo));
            WriteFreqValue(*gen, 1, sub.numPoints);
            WriteFreqValue(*gen, 2, std::llround(loStep));
            WriteFreqValue(*gen, 3, std::llround(loLast));
            if (!PassSendGenerator(pass, gen))
                return false;
        }
    }

    // Power lists.
    const bool corrections = !s.correction[0].empty() || !s.correction[1].empty();
    // Corrections vary with frequency, so they need a power per point. A linear power sweep stays
    // at one frequency and adds its single correction to start and stop instead. A K4T gets its
    // list for each sub-sweep that reaches this code, changed or not.
    if ((s.dataChanged || s.deviceMode == K4T) &&
        (s.powerKind == 2 || (corrections && mode != smLinearPower))) {
        power1.reset(CreatePowerListParameter(s, 0, sub));
        if (k6t)
            power2.reset(CreatePowerListParameter(s, 1, sub));
    }

    // Frequency lists.
    if (mode == smFreqList || mode == smFreqListPowerList) {
        firstFreq.reset(CreateFrequencyListParameter(s, FlowCore::P_FREQUENCY_LIST2, sub));
        // The reset to null drops any command the grid section left in the slot.
        secondFreq.reset(k6t ? CreateFrequencyListParameter(s, FlowCore::P_RRS_FREQUENCY_LIST2, sub)
                             : nullptr);
    }

    // Power sweep.
    if (mode == smLinearPower &&
        (s.dataChanged || (sub.numPoints != p.dCount && s.deviceMode == K4T))) {
        const double k1 = CorrectionAt(s.correction[0], static_cast<double>(p.freqStart));
        const double k2 = CorrectionAt(s.correction[1], static_cast<double>(p.freqStart));
        // The limit is the largest int, so a huge point count cannot turn negative in the cast.
        const int count = static_cast<int>(std::min<std::uint32_t>(p.dCount, 0x7FFFFFFF));
        CDevParameter* prm = nullptr;
        if (k6t && p.rfValue3 < 2) {
            // Odd steps take the first correction, even ones the second plus the port-2 offset:
            // step 3 gives (3 - 1) % 2 = 0 and so k1, step 2 gives 1 and so k2 + port2Offset.
            const double o = (step - 1) % 2 == 0 ? k1 : k2 + s.port2Offset;
            prm = CreateRFOutParameter(s, p.rfEnabled, p.powerStart[0] + o, count, p.powerStep,
                                       p.powerStop + o);
            if (prm->ValuesCount() > 15) {
                // Repeats the start and stop already computed for this step in the second pair of
                // values. Index 15 needs at least 16 values, hence the length test.
                prm->SetValue(12, prm->Value(4));
                prm->SetValue(15, prm->Value(7));
            }
        } else if (k6t) {
            prm = CreateRFOutParameter(s, p.rfEnabled, p.powerStart[0] + k1, count, p.powerStep,
                                       p.powerStop + k1);
            if (prm->ValuesCount() > 15) {
                // Here one command serves both ports, so the second pair gets its own offset and
                // correction.
                prm->SetValue(12, p.powerStart[0] + s.port2Offset + k2);
                prm->SetValue(15, p.powerStop + s.port2Offset + k2);
            }
        } else {
            const bool last = std::uint64_t(sub.firstPoint) + sub.numPoints >= p.dCount;
            // A K4T gets only the piece of this sub-sweep. From -20 in steps of 0.5, first point
            // 10 and 5 points give start -15 and stop -13. The last piece uses powerStop itself,
            // so rounding of the step cannot shift the end.
            const double start = p.powerStart[0] + sub.firstPoint * p.powerStep;
            const double stop =
                last ? p.powerStop
                     : p.powerStart[0] + (sub.firstPoint + double(sub.numPoints) - 1) * p.powerStep;
            prm = CreateRFOutParameter(s, true, start, static_cast<int>(sub.numPoints), p.powerStep,
                                       stop);
        }
        power1.reset(prm);
        // This command sets the RF state as well, so the record must follow it, or PassStepSetup
        // would compare with an outdated value.
        pass.lastRf = prm->Value(0) != 0 ? 1 : 0;
        if (k6t && s.runMode == 15) {
            const double start = static_cast<double>(p.freqStart);
            firstFreq.reset(CreateSingleFrequency(s, FlowCore::P_FREQUENCY,
                                                  sub.portIndex == 1 ? offsetFrequency() : start));
            secondFreq.reset(CreateSingleFrequency(s, FlowCore::P_RRS_FREQUENCY,
                                                   sub.portIndex < 2 ? offsetFrequency() : start));
        }
    }

    // Time sweep.
    if (mode == smTime) {
        auto* prm = new CDevParameter(FlowCore::P_TIME, 3, 4, 0, FlowCore::OB_SET);
        // Start, count and step of this part only: with timeStart 0 and a step of 0.1, first point
        // 20 begins at 2.0.
        prm->SetValues(static_cast<double>(p.timeStart + sub.firstPoint * p.timeStep),
                       sub.numPoints, static_cast<double>(p.timeStep));
        timeCmd.reset(prm);
        if (k6t && p.rfValue3 < 2) {
            const double start = static_cast<double>(p.freqStart);
            firstFreq.reset(CreateSingleFrequency(s, FlowCore::P_FREQUENCY,
                                                  s.convertSource ? offsetFrequency() : start));
            secondFreq.reset(CreateSingleFrequency(
                s, FlowCore::P_RRS_FREQUENCY,
                s.convertReceiver || s.offsetEnabled ? offsetFrequency() : start));
        }
    }

    // The order sent is time, frequencies, powers. release() passes ownership to PassSend; if the
    // worker is stopping, the unique_ptrs free the commands not yet sent.
    for (auto* slot : {&timeCmd, &firstFreq, &secondFreq, &power1, &power2})
        if (*slot && !PassSend(pass, slot->release()))
            return false;
    // Reached only when no send found the worker stopping; until then the change stays pending.
    s.dataChanged = false;
    return true;
}

bool TNodeDevice::PassRun(SPass& pass)
{
    SDeviceState& s = m_state;
    // True without a run is enough here: the loop in Sweeping tests the same flags and ends.
    if (!runActive || restartRequest)
        return true;
    if (GeneratorSweeps()) {
        if (!PassSendGenerator(
                pass, new CDevCommand(FlowCore::OB_RUN, 0, 0, 0x41, pass.generatorRunId++)))
            return false;
        // The generator's run goes out first and gets this head start before the device measures.
        SleepMs(100);
    }
    // Runs over the whole sweep go out at least 30 ms apart: the wait comes before the send.
    if (pass.sub.numPoints == s.parameters.dCount && pass.lastRunTick != 0) {
        // Parts of a longer sweep are not held back. The wait also watches Termination and
        // restartRequest, so a stop need not sit out the 30 ms.
        while (NowMs() - pass.lastRunTick < kRunSpacingMs && !Termination() && !restartRequest)
            SleepMs(1);
        if (Termination() || restartRequest)
            return true;
    }
    const std::uint8_t flagB = s.deviceMode == K6T ? (s.noiseFigure ? 0xC2 : 0x40) : 0x41;
    if (!PassSend(pass, new CDevCommand(FlowCore::OB_RUN, 0, 0, flagB, pass.deviceRunId++)))
        return false;
    pass.lastRunTick = NowMs();
    // A copy, taken as the run goes out, since pass.sub moves on with PassNextPosition while the
    // reply needs the position it was asked for.
    pass.sentRuns.push_back(pass.sub);
    ++pass.runsInFlight;
    return true;
}

void TNodeDevice::PassEnd(SPass& pass)
{
    if (!pass.stopping && restartRequest) {
        // Sent through PassSend, so its reply is counted and drained below with the others.
        PassSend(pass, new CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0, 0));
        if (!pass.stopping && GeneratorSweeps())
            PassSendGenerator(pass, new CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0, 0));
    }
    // The replies still due, also when the node is finishing (for a limited time): the exchange
    // that switches the output off then reads its own reply.
    while (pass.outstanding > 0 && !GiveUp()) {
        if (m_inGenCmd) {
            if (auto* g = dynamic_cast<CDevCommand*>(m_inGenCmd->GetPacketRef())) {
                if (g->Command() == FlowCore::OB_RESET && HeaderId(*g) == 0xFFFFFFFFu)
                    generatorAttached = false;
                m_inGenCmd->ReleasePacket();
            }
        }
        if (m_inDevcmd && m_inDevcmd->GetPacketRef()) {
            // Replies are released unread: measured data arriving after the end of the pass is
            // dropped.
            m_inDevcmd->ReleasePacket();
            --pass.outstanding;
        }
        SleepMs(1);
    }
}

// ---------------------------------------------------------------- measured data

void TNodeDevice::ParseRunCommand(const CDevCommand& reply, std::int32_t firstPoint,
                                  std::uint32_t count, int kind, bool first)
{
    // The mark lives in the node rather than in this call, so it outlasts a reply that is rejected
    // below and goes out with a later one.
    if (first)
        resetPending = true;
    if (count == 0)
        return;
    const std::uint32_t p = static_cast<std::uint32_t>(std::max(firstPoint, 0));
    std::uint64_t needed = 0;
    if (!RunReplyHoldsPoints(m_state, reply, count, kind, needed)) {
        // Nothing goes out for a reply that does not hold its points; the start mark stays due.
        Report("TNodeDevice::ParseRunCommand", __LINE__,
               "BodyLength() >= " + std::to_string(needed) + "\r\n(" +
                   std::to_string(reply.BodyBytes()) + ", " + std::to_string(count) + " points)");
        return;
    }
    if (m_outData && m_outData->IsLinked()) {
        SMatrixContext context;
        context.modeValue = modeValue;
        // Lets a long build end early when the node finishes; the matrix may then have fewer
        // columns, or be null.
        context.stop = [this] { return Termination(); };
        context.report = [](const std::string& condition) {
            NodeKit::ReportFailure(NODEKIT_SITE("NodeDevice", "TNodeDevice::ParseRunCommand"),
                                   condition);
        };
        context.nodeReport = Reporter("TNodeDevice::ParseRunCommand", __LINE__);
        // Offer takes over the matrix. A null result sends nothing here, but the switch and reset
        // outputs below still get their packets.
        if (FlowCore::CDoubleMatrix* matrix = BuildRunMatrix(m_state, reply, p, count, kind, context))
            Offer(m_outData, matrix);
    }
    if (m_outSwitch && m_outSwitch->IsLinked())
        Offer(m_outSwitch, new FlowCore::CDoublePacket(kind));
    // Goes out after data and switch, once per reply: 1 only when a start is due and the reply
    // begins at point 0, else 0.
    if (m_outDataReset && m_outDataReset->IsLinked())
        Offer(m_outDataReset, new FlowCore::CDoublePacket(resetPending && p == 0 ? 1.0 : 0.0));
    resetPending = false;
}

} // namespace NodeDevice
