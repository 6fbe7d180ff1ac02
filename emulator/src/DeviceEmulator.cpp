/*
 * Serves one emulated instrument over one TCP connection. The session thread reads frames in
 * ThreadCycle; ProcessFrame then handles a copy of each under the device lock, turning SET and GET
 * parameters into generator calls and record answers. SET and GET are answered whole at once,
 * whereas RUN measures, sends its header under the lock and keeps the encoded body in m_Pending.
 * FinishRun sends that body after the measure delay or a synchronisation signal, with the lock
 * released. Values the generator adjusts go back to the client in the answer's record. The
 * window's thread reaches a live session through the device lock, the atomic members and
 * m_SynchoEvent.
 */
#include "Emulator/DeviceEmulator.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <thread>

#include "EmulatorText.h"
#include "Emulator/Hardware.h"
#include "FlowCore/DeviceNames.h"
#include "Platform/Text.h"

namespace Emulator {

using namespace FlowCore;

namespace {

// Time budget of one SendBytes call. SendHeader and SendAnswer run with the device lock held, so
// this also limits how long a client that stops reading can keep other callers waiting for that
// lock.
constexpr int kSendTimeoutMs = 1000;

// Truncation toward zero into T's range; NaN gives 0.
template <typename T>
T Truncate(double v)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // For 64-bit T the maximum converts to 2^63, one above the real limit. Comparing with >=
    // therefore saturates 2^63 itself, which the cast could not represent.
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Writes the low `bytes` bytes (at most 8) of v. The body must already reach to at + bytes, as
// nothing is grown here; negative numbers are passed in as their two's complement bits.
void PutLE(std::vector<std::uint8_t>& body, std::size_t at, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        body[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLE32(const std::vector<std::uint8_t>& body, std::size_t at)
{
    std::uint32_t v = 0;
    // Bytes past the end of the body count as 0, so a short request yields a smaller number
    // instead of a read out of range.
    for (std::size_t i = 0; i < 4; ++i)
        if (at + i < body.size())
            v |= static_cast<std::uint32_t>(body[at + i]) << (8 * i);
    return v;
}

std::uint16_t ParameterId(const DevCommand& frame)
{
    // A body of fewer than two bytes supplies 0 for what is missing. The bytes 34 12 give the id
    // 0x1234.
    const std::uint8_t lo = frame.body.size() > 0 ? frame.body[0] : 0;
    const std::uint8_t hi = frame.body.size() > 1 ? frame.body[1] : 0;
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

// A record of `count` values of the given layout, read from the frame's body.
HardWareParametr ReadRecord(const DevCommand& frame, int count, int size, int fraction)
{
    // The layout must satisfy the record's constructor, which throws on a bad size or fraction.
    // Callers that take it from the frame's format byte check that byte first: 0x42 gives size 4
    // and fraction 2.
    HardWareParametr record(static_cast<std::int16_t>(ParameterId(frame)), count, size, fraction);
    record.Parse(std::span<const std::uint8_t>(frame.body.data(), frame.body.size()));
    return record;
}

// The record becomes the answer body.
void WriteRecord(DevCommand& frame, const HardWareParametr& record)
{
    // Body and header length are set together so that the header announces exactly what is sent.
    // The length includes the pad byte: one 1-byte value makes 2 + 1 + 1 = 4 bytes. The count and
    // format of the request stay in the header.
    frame.body = record.Serialize();
    frame.SetBodyLength(static_cast<std::uint16_t>(frame.body.size()));
}

int ToInt(double v)
{
    return Truncate<int>(v);
}

bool OneOf(int v, std::initializer_list<int> list)
{
    for (int x : list)
        if (x == v)
            return true;
    return false;
}

// Writes value `index` and tells whether the stored value differs from the one received.
bool WriteBack(HardWareParametr& record, int index, double value)
{
    // Both sides of the comparison are values as the record stores them, so rounding to the
    // element format is not reported as a correction: if 1000 was received as an integer and the
    // generator returns 1000.4, 1000 is stored again and the result is false.
    const double before = record.GetValue(index);
    record.SetValue(value, index);
    return record.GetValue(index) != before;
}

// The device float format: 24-bit mantissa and 8-bit exponent, value = mantissa * 2^exponent.
void PutDeviceFloat(std::vector<std::uint8_t>& body, std::size_t at, double v)
{
    // Zero has no logarithm and NaN no mantissa; both are sent as four zero bytes.
    if (v == 0 || std::isnan(v)) {
        PutLE(body, at, 0, 4);
        return;
    }
    // Subtracting 22 from the binary logarithm scales the mantissa to the order of 2^22, which
    // uses most of the signed 24 bits. For v = 1 the exponent is -22 and the mantissa 4194304
    // (0x400000), sent as 00 00 40 EA.
    const int e = std::clamp(Truncate<int>(std::log2(std::fabs(v)) - 22.0), -128, 127);
    const std::int32_t m = Truncate<std::int32_t>(v / std::ldexp(1.0, e) + (v > 0 ? 0.5 : -0.5));
    PutLE(body, at, static_cast<std::uint32_t>(m), 3);
    body[at + 3] = static_cast<std::uint8_t>(static_cast<std::int8_t>(e));
}

// The noise power format: 64-bit mantissa and 32-bit decimal exponent in 1/655360 steps.
void PutNoisePower(std::vector<std::uint8_t>& body, std::size_t at, double g)
{
    // Written as a negated comparison so that NaN is caught together with zero, negative and tiny
    // values. The floor keeps the logarithm below finite.
    if (!(g >= 1e-39))
        g = 1e-39;
    const double h = g * g;
    // Picks the decimal exponent that brings the mantissa close to the top of the 64-bit range.
    // For g = 1 the logarithm is about -18.96, so t is -18, the mantissa 10^18 and the stored
    // exponent -18 * 655360 = -11796480.
    const int t = Truncate<int>(std::log10(h / 9223372036854775807.0));
    const std::int64_t mantissa = Truncate<std::int64_t>(h / std::pow(10.0, t));
    const std::int32_t exponent = Truncate<std::int32_t>(t * 655360.0);
    PutLE(body, at, static_cast<std::uint64_t>(mantissa), 8);
    PutLE(body, at + 8, static_cast<std::uint32_t>(exponent), 4);
}

} // namespace

// Loads the table through a temporary device and returns it by value. A failed load throws; in the
// delegating constructor this happens before the session exists, so its destructor does not run
// and the socket is still the caller's to close.
CalculateData CDeviceEmulator::ReadCalibration(const std::string& dataDir)
{
    CEmulatedDevice reader;
    if (reader.LoadModel(dataDir + "/Calibr.prn", mkCalibration) != 0)
        throw std::runtime_error(TrEmu("Load detector file failed"));
    return reader.Calibration();
}

CDeviceEmulator::CDeviceEmulator(int socket, std::string deviceType, const std::string& dataDir)
    : CDeviceEmulator(socket, std::move(deviceType), ReadCalibration(dataDir))
{
}

// Takes over the descriptor, which CloseSocket later closes. The device type is converted once to
// the single-byte code page here because GetFile sends its bytes unchanged and counts offsets in
// them. The thread is not started here.
CDeviceEmulator::CDeviceEmulator(int socket, std::string deviceType,
                                 const CalculateData& calibration)
    : m_Socket(socket), m_DeviceType(Platform::Utf8ToCp1251(deviceType))
{
    Calibration() = calibration;
    Generator().Seed(static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
}

CDeviceEmulator::~CDeviceEmulator()
{
    // The thread has to be finished before the descriptor is closed: the system may give a closed
    // number to a new connection, and a late recv or send would then act on that one.
    ThreadStop(1000);
    ThreadJoinAbandoned();
    // The connection ends with its session.
    CloseSocket();
}

void CDeviceEmulator::SetCallbacks(FlagCallback onMeasurement, FlagCallback onPower,
                                   FlagCallback onSynchro, SessionEndedCallback sessionEnded)
{
    // The callbacks are stored without a lock and read by the session thread, so they have to be
    // set before the thread starts.
    m_OnMeasurement = std::move(onMeasurement);
    m_OnPower = std::move(onPower);
    m_OnSynchro = std::move(onSynchro);
    m_SessionEnded = std::move(sessionEnded);
}

void CDeviceEmulator::SetFrequencyRange(int index)
{
    static constexpr double kRanges[] = {4e9, 2e10, 4e10, 1e11};
    PLCore::CSafeLock lock(DeviceLock());
    // An index outside 0..3 leaves the range as it was. The limit is handed to the generator when
    // a SET of P_MODE is processed, not here.
    if (index >= 0 && index < 4)
        m_MaxFrequency = kRanges[index];
}

double CDeviceEmulator::MaxFrequency() const
{
    PLCore::CSafeLock lock(DeviceLock());
    return m_MaxFrequency;
}

int CDeviceEmulator::RunMode() const
{
    PLCore::CSafeLock lock(DeviceLock());
    return m_RunMode;
}

void CDeviceEmulator::SetError(std::int16_t code)
{
    PLCore::CSafeLock lock(DeviceLock());
    m_Error.Arm(code);
}

void CDeviceEmulator::SetDelay(int milliseconds, bool measure)
{
    // The measure delay is only stored and serves the next wait. A new synchronisation interval
    // also sets the event, which ends a wait in progress instead of letting it run out the old
    // interval.
    if (measure) {
        m_MeasureDelay = milliseconds;
    } else {
        m_SyncTimeout = milliseconds;
        m_SynchoEvent.Set();
    }
}

void CDeviceEmulator::Synchronize()
{
    // Releases the wait in WaitForBody. FinishRun resets the event before it waits, so a signal
    // given between runs does not release the next one.
    m_SynchoEvent.Set();
}

void CDeviceEmulator::CloseSocket()
{
    // The exchange lets exactly one caller obtain the descriptor, so the close in ThreadCycle and
    // the later one in the destructor cannot close the same number twice.
    const int s = m_Socket.exchange(-1);
    if (s >= 0)
        ::close(s);
}

// Reads n bytes in as many pieces as they arrive, or drops them when dest is null. False means
// that the frame cannot be completed; the caller then has to end the connection, because the
// position in the stream is lost.
bool CDeviceEmulator::ReceiveExactly(std::uint8_t* dest, std::size_t n)
{
    std::uint8_t scratch[4096];
    std::size_t got = 0;
    while (got < n) {
        // A peer that keeps a frame trickling in must not keep the session from stopping.
        if (ThreadShouldStop())
            return false;
        std::uint8_t* into = dest ? dest + got : scratch;
        // When dropping, each read is limited to the scratch buffer, whose contents are
        // overwritten by the next piece.
        const std::size_t want = dest ? n - got : std::min(n - got, sizeof scratch);
        const ssize_t r = ::recv(m_Socket.load(), into, want, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // The peer closed, an error, or a pause of more than 100 ms inside the frame.
        return false;
    }
    return true;
}

CDeviceEmulator::ReceiveResult CDeviceEmulator::ReceiveFrame(DevCommand& frame)
{
    // The frame's first read takes whatever part of the header is there. Only when nothing at all
    // has arrived is the result Idle; after the first byte, a pause longer than the receive
    // timeout ends the connection.
    const ssize_t r = ::recv(m_Socket.load(), frame.header, DevCommand::kHeaderSize, 0);
    if (r == 0)
        return ReceiveResult::Closed;
    // An interrupted call counts as idle too, so the loop gets to check its stop flag before it
    // reads again.
    if (r < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? ReceiveResult::Idle
                                                                           : ReceiveResult::Closed;
    const std::size_t got = static_cast<std::size_t>(r);
    if (!ReceiveExactly(frame.header + got, DevCommand::kHeaderSize - got))
        return ReceiveResult::Closed;
    const std::size_t length = frame.BodyLength();
    // The body is still read to its end and discarded, so that the next read starts at a frame
    // header and the connection can go on.
    if (length > DevCommand::kMaxBody) {
        frame.body.clear();
        return ReceiveExactly(nullptr, length) ? ReceiveResult::Oversized : ReceiveResult::Closed;
    }
    frame.body.assign(length, 0);
    return ReceiveExactly(frame.body.data(), length) ? ReceiveResult::Frame
                                                     : ReceiveResult::Closed;
}

void CDeviceEmulator::ThreadCycle()
{
    // The 100 ms receive timeout returns control to the loop on a quiet connection, so a stop
    // request is noticed without any data arriving.
    timeval tv{0, 100000};
    ::setsockopt(m_Socket.load(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    DevCommand frame;
    while (!ThreadShouldStop()) {
        const ReceiveResult r = ReceiveFrame(frame);
        if (r == ReceiveResult::Idle)
            continue;
        if (r == ReceiveResult::Closed) {
            CloseSocket();
            break;
        }
        if (r == ReceiveResult::Oversized) {
            // The body did not fit the receive buffer and was dropped: refuse the frame.
            PLCore::CSafeLock lock(DeviceLock());
            // The refusal repeats the request's header, so the client can match it to its command,
            // but carries no body. The lock is needed because SendHeader uses m_Error, which
            // SetError changes under the same lock.
            DevCommand answer;
            std::copy(std::begin(frame.header), std::end(frame.header), answer.header);
            answer.SetStatus(OB_PARAMETER_INCORRECT);
            answer.SetBodyLength(0);
            answer.SetReserved(DevCommand::kAnswerReserved);
            SendHeader(answer);
            continue;
        }
        ProcessFrame(frame);
    }
    // The last thing the thread does, on a normal stop as well as on a lost connection. The
    // handler must not destroy the session, since the destructor waits for this very thread.
    if (m_SessionEnded)
        m_SessionEnded(this);
}

void CDeviceEmulator::ProcessFrame(const DevCommand& received)
{
    // Both flags are filled in under the lock and used after it is released: the wait for a RUN
    // body may be long, and the window must be able to change settings meanwhile.
    bool synchronised = false;
    bool pending = false;
    {
        PLCore::CSafeLock lock(DeviceLock());
        DevCommand frame = received;
        pending = ProcessCommand(frame, synchronised);
    }
    if (pending)
        FinishRun();
    // Called after every processed frame, and for a RUN only once its body has been sent or
    // dropped.
    if (m_OnSynchro)
        m_OnSynchro(synchronised);
}

void CDeviceEmulator::FinishRun()
{
    // The wait for the measure delay or for synchronisation happens without the device lock.
    const bool syncOn = m_SyncOn.load();
    bool send = true;
    // With synchronisation off, a measure delay of 1 means that the body follows the header at
    // once, without any wait.
    if (syncOn || m_MeasureDelay.load() != 1) {
        // Clears a signal left from before this run, which would otherwise release the body
        // immediately.
        m_SynchoEvent.Reset();
        // With synchronisation on, the timeout replaces the measure delay. A timeout of 0 becomes
        // -1, which waits without limit until Synchronize, SetDelay or a stop.
        long ms = syncOn ? m_SyncTimeout.load() : m_MeasureDelay.load();
        if (syncOn && ms == 0)
            ms = -1;
        send = WaitForBody(ms);
    }
    if (send)
        SendPendingBody();
    else {
        // The session is stopping, so the body is dropped and the pending state cleared.
        PLCore::CSafeLock lock(DeviceLock());
        m_AnswerPending = false;
        m_Pending = DevCommand();
    }
}

// True when the body is due, either because the time ran out or because the event was set; false
// only when the thread is to stop. A negative ms has no time limit.
bool CDeviceEmulator::WaitForBody(long ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        if (ThreadShouldStop() || GetStopEvent().IsSet())
            return false;
        // Waiting in slices of at most 20 ms lets the loop see a stop request soon. For ms = 50
        // the slices are about 20, 20 and 10.
        long slice = 20;
        if (ms >= 0) {
            // Rounding up keeps the wait from ending early: 0.4 ms left counts as 1, where
            // truncation would give 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return true;
            slice = std::min<long>(slice, left);
        }
        if (m_SynchoEvent.Wait(slice))
            return true;
    }
}

// Runs with the device lock held. Returns true only for a RUN whose header has gone out and whose
// body FinishRun must still deliver; other answers are complete on return.
bool CDeviceEmulator::ProcessCommand(DevCommand& frame, bool& synchronised)
{
    frame.SetStatus(OB_NO_ERROR);
    std::int16_t status = OB_NO_ERROR;
    const std::uint16_t command = frame.Command();
    switch (command) {
    case OB_RESET:
        // In output state 2 the power indication follows the runs: PrepareRun switches it on and a
        // reset switches it off.
        if (m_RfOutState == 2 && m_OnPower)
            m_OnPower(false);
        break;
    case OB_SET:
        ProcessSet(frame, status);
        break;
    case OB_GET:
        ProcessGet(frame, status);
        break;
    case OB_RUN: {
        // The callbacks around the measurement run with the device lock held, so they must not
        // wait for another thread that needs it. Measure leaves its result in Data(), which
        // PrepareRun encodes next.
        if (m_OnMeasurement)
            m_OnMeasurement(true);
        status = static_cast<std::int16_t>(Measure());
        if (m_OnMeasurement)
            m_OnMeasurement(false);
        break;
    }
    default:
        status = OB_UNKNOWN_COMMAND;
        break;
    }
    // Read after the switch, so a SET of P_SYNC_IN is already reported with its new state.
    synchronised = m_SyncOn.load();
    frame.SetStatus(status);
    frame.SetReserved(DevCommand::kAnswerReserved);
    if (command == OB_RUN)
        return PrepareRun(frame, status);
    SendAnswer(frame);
    return false;
}

// One value sets a fixed frequency; 3, 4 or 8 values describe a sweep as start, points, step, then
// stop, and for 8 a second start, points, step and stop. The generator may adjust its arguments,
// which are passed by reference; the adjusted values replace those received, and a difference in
// the stored form sets OB_PARAMETER_CORRECTED.
void CDeviceEmulator::SetFrequencyValues(DevCommand& frame, std::int16_t& status, bool rrs)
{
    const int count = frame.Count();
    const std::uint8_t format = frame.Format();
    CEmulator& gen = Generator();
    if (count == 1) {
        if (format != 0x40 && format != 0x60) {
            status = OB_PARAMETER_INCORRECT;
            return;
        }
        HardWareParametr record = ReadRecord(frame, 1, format >> 4, 0);
        double f = record.GetValue(0);
        gen.SetFrequency(f);
        if (WriteBack(record, 0, f))
            status = OB_PARAMETER_CORRECTED;
        WriteRecord(frame, record);
        return;
    }
    // Any other count is an error for P_RRS_FREQUENCY only; for P_FREQUENCY the request is
    // answered unchanged and without an error.
    if (count != 3 && count != 4 && count != 8) {
        if (rrs)
            status = OB_PARAMETER_INCORRECT;
        return;
    }
    if (!rrs) {
        if (format != 0x40 && format != 0x60) {
            status = OB_PARAMETER_INCORRECT;
            return;
        }
        HardWareParametr r = ReadRecord(frame, count, format >> 4, 0);
        double start = r.GetValue(0);
        int points = ToInt(r.GetValue(1));
        const double step = r.GetValue(2);
        // The stop follows from the step over the points - 1 intervals: start 1000, 11 points and
        // step 100 give 2000. Should the generator cut the points to 5, the step returned is 1000
        // / 4 = 250.
        double stop = start + (points - 1.0) * step;
        gen.SetFrequencySweep(start, stop, points);
        const double newStep = points <= 1 ? 1.0 : (stop - start) / (points - 1);
        bool changed = WriteBack(r, 0, start);
        // WriteBack stands before the || on purpose: in the other order, a change already found
        // would skip the write and leave the received value in the answer.
        changed = WriteBack(r, 1, points) || changed;
        changed = WriteBack(r, 2, newStep) || changed;
        // P_FREQUENCY uses only the first three values, so the rest of a longer record is reported
        // as ignored. A correction found next takes precedence over that status.
        if (count != 3)
            status = OB_PARAMETER_IGNORED;
        if (changed)
            status = OB_PARAMETER_CORRECTED;
        // The sweep determines how long a measurement lasts, and FinishRun waits for this time
        // before it sends the body.
        m_MeasureDelay = gen.MeasureTime();
        WriteRecord(frame, r);
        return;
    }
    if (format != 0x60 && format != 0x82) {
        status = OB_PARAMETER_INCORRECT;
        return;
    }
    const int size = format >> 4;
    const int fraction = format & 0x0F;
    HardWareParametr r = ReadRecord(frame, count, size, fraction);
    double start = r.GetValue(0);
    int points = ToInt(r.GetValue(1));
    const double step = r.GetValue(2);
    // With three values the stop is derived from the step. From four on, the received stop is used
    // and the received step serves no purpose except to be compared with the new one.
    double stop = count >= 4 ? r.GetValue(3) : start + (points - 1.0) * step;
    // Without a second set of values, the second sweep starts out equal to the first.
    double f3 = start;
    int count2 = points;
    double f4 = stop;
    if (count == 8) {
        f3 = r.GetValue(4);
        count2 = ToInt(r.GetValue(5));
        f4 = r.GetValue(7);
    }
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    const double newStep = points <= 1 ? 0.0 : (stop - start) / (points - 1);
    bool changed = WriteBack(r, 0, start);
    changed = WriteBack(r, 1, points) || changed;
    changed = WriteBack(r, 2, newStep) || changed;
    if (count >= 4)
        changed = WriteBack(r, 3, stop) || changed;
    // Value 6, the second step, is not read and goes back as received.
    if (count == 8) {
        changed = WriteBack(r, 4, f3) || changed;
        changed = WriteBack(r, 5, count2) || changed;
        changed = WriteBack(r, 7, f4) || changed;
    }
    if (changed)
        status = OB_PARAMETER_CORRECTED;
    m_MeasureDelay = gen.MeasureTime();
    WriteRecord(frame, r);
}

// Two values are the output state and a level; four are the state, start level, points and step,
// of which the state is not used. Other counts are answered unchanged. Adjusted levels are written
// back without a change of status, unlike in SetFrequencyValues.
void CDeviceEmulator::SetRfOut(DevCommand& frame, std::int16_t& status)
{
    const int count = frame.Count();
    if (count != 2 && count != 4)
        return;
    const std::uint8_t format = frame.Format();
    if (format != 0x21 && format != 0x42) {
        status = OB_PARAMETER_INCORRECT;
        return;
    }
    // Levels are signed fixed-point numbers. In format 0x21, -10.5 is stored as -10.5 * 256 =
    // -2688, the bytes 80 F5.
    HardWareParametr r = ReadRecord(frame, count, format >> 4, format & 0x0F);
    CEmulator& gen = Generator();
    if (count == 2) {
        double level = r.GetValue(1);
        gen.SetPower(level);
        r.SetValue(level, 1);
        // State 1 shows the power as on at once. Any other state shows it as off; in state 2
        // PrepareRun turns it on again when a run starts.
        m_RfOutState = ToInt(r.GetValue(0));
        if (m_OnPower)
            m_OnPower(m_RfOutState == 1);
    } else {
        double start = r.GetValue(1);
        int points = ToInt(r.GetValue(2));
        double stop = start + (points - 1.0) * r.GetValue(3);
        gen.SetPowerSweep(start, stop, points);
        const double step = points <= 1 ? 1.0 : (stop - start) / (points - 1);
        r.SetValue(start, 1);
        r.SetValue(points, 2);
        r.SetValue(step, 3);
    }
    WriteRecord(frame, r);
}

// Applies one parameter to the generator. The status arrives as OB_NO_ERROR, and a branch that
// does not call WriteRecord sends the request's body back as it came. An id that is neither
// handled nor listed under default is therefore acknowledged without effect.
void CDeviceEmulator::ProcessSet(DevCommand& frame, std::int16_t& status)
{
    const std::uint16_t id = ParameterId(frame);
    CEmulator& gen = Generator();
    switch (id) {
    case P_FREQUENCY:
        SetFrequencyValues(frame, status, false);
        return;
    case P_RRS_FREQUENCY:
        SetFrequencyValues(frame, status, true);
        return;
    case P_RF_OUT:
        SetRfOut(frame, status);
        return;
    case P_MODE: {
        const HardWareParametr r = ReadRecord(frame, 1, 2, 0);
        // The run mode is stored before it is checked, so a refused value still decides how
        // PrepareRun treats the next run.
        m_RunMode = ToInt(r.GetValue(0));
        switch (m_RunMode) {
        case 16: gen.SetMode(1, m_MaxFrequency); break;
        case 1:
        case 2: gen.SetMode(0, m_MaxFrequency); break;
        case 15: gen.SetMode(2, m_MaxFrequency); break;
        case 14: gen.SetMode(3, m_MaxFrequency); break;
        default: status = OB_PARAMETER_INCORRECT; break;
        }
        return;
    }
    case P_AVERAGING: {
        HardWareParametr r = ReadRecord(frame, 1, 1, 0);
        int exponent = ToInt(r.GetValue(0));
        gen.SetAveraging(exponent);
        r.SetValue(exponent, 0);
        m_MeasureDelay = gen.MeasureTime();
        WriteRecord(frame, r);
        return;
    }
    case P_SYNC_IN:
        // Outside debug mode the request is acknowledged but synchronisation stays as it is.
        if (m_DebugMode.load()) {
            const HardWareParametr r = ReadRecord(frame, 2, 1, 0);
            m_SyncOn = r.GetValue(0) != 0;
        }
        return;
    case P_COMPENSATION: {
        HardWareParametr r = ReadRecord(frame, 1, 2, 0);
        if (r.GetValue(0) == 1) {
            r.SetValue(0, 0);
            WriteRecord(frame, r);
        }
        status = OB_PARAMETER_CORRECTED;
        return;
    }
    case P_IF_FILTER_BANDWIDTH:
    case P_VIDEO_FILTER_BANDWIDTH: {
        HardWareParametr r = ReadRecord(frame, 1, 4, 0);
        // The cast is in range, as a 4-byte integer element reads as unsigned, from 0 to
        // 4294967295.
        std::uint32_t bw = static_cast<std::uint32_t>(r.GetValue(0));
        if (id == P_IF_FILTER_BANDWIDTH)
            gen.SetIfBandwidth(bw);
        else
            gen.SetVideoBandwidth(bw);
        if (WriteBack(r, 0, bw))
            status = OB_PARAMETER_CORRECTED;
        WriteRecord(frame, r);
        return;
    }
    case P_NOISE_GEN: {
        const HardWareParametr r = ReadRecord(frame, 1, 1, 0);
        gen.SetNoiseGen(ToInt(r.GetValue(0)));
        return;
    }
    case P_SWITCH: {
        const HardWareParametr r = ReadRecord(frame, 1, 1, 0);
        // Maps numbers from 1 up onto the two ports in turn: 1 and 3 select port 1, 2 and 4 select
        // port 2.
        SetPort(((ToInt(r.GetValue(0)) - 1) % 2) + 1);
        return;
    }
    default:
        if (OneOf(id, {P_FREQUENCY_LIST2, P_INTERVAL, P_TEMPERATURE, P_FILE, P_RF_OUT_LIST,
                       P_POINTS_LIST, P_IF_AMPLIFY, P_RF_OUT_LIST2, P_RF_OUT2, P_AC_DC_INPUT,
                       P_IF_PROCESSING, P_PHASE, P_MEASURE_PROPERTY}))
            status = OB_UNKNOWN_PARAMETER;
        return;
    }
}

// Answers with a record built from the generator's state or from the request. Ids that are neither
// handled nor listed under default return the request's body with no error.
void CDeviceEmulator::ProcessGet(DevCommand& frame, std::int16_t& status)
{
    const std::uint16_t id = ParameterId(frame);
    const CEmulator& gen = Generator();
    switch (id) {
    case P_FILE:
        GetFile(frame, status);
        return;
    case P_IF_FILTER_BANDWIDTH:
    case P_VIDEO_FILTER_BANDWIDTH:
    case P_SWEEP_MIN_IF_FILTER: {
        HardWareParametr r(static_cast<std::int16_t>(id), 1, 4, 0);
        r.SetValue(id == P_IF_FILTER_BANDWIDTH     ? gen.GetIfBandwidth()
                   : id == P_VIDEO_FILTER_BANDWIDTH ? gen.GetVideoBandwidth()
                                                    : 0,
                   0);
        WriteRecord(frame, r);
        return;
    }
    case P_RRS_FREQUENCY_COUNTER: {
        // The other values of the request are kept; only the last of the five is replaced, by a
        // copy of the second.
        HardWareParametr r = ReadRecord(frame, 5, 6, 0);
        r.SetValue(r.GetValue(1), 4);
        WriteRecord(frame, r);
        return;
    }
    case P_MEASURE_TIME:
    case P_OPTIMUM_POINTS: {
        // Both parameters are available only in run mode 15; in every other mode they are reported
        // as unknown.
        if (m_RunMode != 15) {
            status = OB_UNKNOWN_PARAMETER;
            return;
        }
        // The measure time needs 6 bytes because 1e10 exceeds the 4294967295 that 4 bytes can
        // hold.
        HardWareParametr r(static_cast<std::int16_t>(id), 1, id == P_MEASURE_TIME ? 6 : 4, 0);
        r.SetValue(id == P_MEASURE_TIME ? 1e10 : gen.OptimumPoints(), 0);
        WriteRecord(frame, r);
        return;
    }
    default:
        if (OneOf(id, {P_FREQUENCY, P_TEMPERATURE, P_RF_BUTTON, P_RRS_ATTENUATE, P_RF_OUT_LIST2,
                       P_RF_OUT2, P_PHASE, P_SAMPLE_RATE}))
            status = OB_UNKNOWN_PARAMETER;
        return;
    }
}

// The request holds the id, a 4-byte offset at 2, a 4-byte length at 6 and a zero-terminated name
// from 10. The answer repeats this head with the offset and length really used, followed by the
// name, its terminator and the requested part of the content.
void CDeviceEmulator::GetFile(DevCommand& frame, std::int16_t& status)
{
    const std::vector<std::uint8_t>& body = frame.body;
    std::uint32_t offset = GetLE32(body, 2);
    std::uint32_t length = GetLE32(body, 6);
    std::string name;
    bool terminated = false;
    for (std::size_t i = 10; i < body.size(); ++i) {
        if (body[i] == 0) {
            terminated = true;
            break;
        }
        name.push_back(static_cast<char>(body[i]));
    }
    // A name without its terminator is treated as empty, which matches no file below.
    if (!terminated)
        name.clear();
    // The search ignores the case of ASCII letters and accepts a path before the file name; the
    // answer repeats the name as it was received.
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string* content = nullptr;
    static const std::string kEmpty;
    if (lower.find("type.txt") != std::string::npos)
        content = &m_DeviceType;
    else if (lower.find("serial.txt") != std::string::npos)
        content = &kEmpty;
    if (!content) {
        status = OBAPI_FILE_NOTFOUND;
        return;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(content->size());
    // The offset is limited first, so that size - offset cannot wrap below zero. With size 10,
    // offset 4 and length 100, the length becomes 6 and the status OB_PARAMETER_CORRECTED.
    if (offset > size) {
        offset = size;
        status = OB_PARAMETER_CORRECTED;
    }
    if (length > size - offset) {
        length = size - offset;
        status = OB_PARAMETER_CORRECTED;
    }
    // Ten bytes of head, the name, its terminator and the data: an 8-character name with 6 bytes
    // of data makes 25.
    const std::size_t total = 10 + name.size() + 1 + length;
    if (total > DevCommand::kMaxAnswerBody) {
        // The answer would not fit the 16-bit body length.
        status = OB_PARAMETER_INCORRECT;
        return;
    }
    // The zero fill also supplies the terminator after the name, which is not written separately.
    std::vector<std::uint8_t> answer(total, 0);
    PutLE(answer, 0, ParameterId(frame), 2);
    PutLE(answer, 2, offset, 4);
    PutLE(answer, 6, length, 4);
    std::copy(name.begin(), name.end(), answer.begin() + 10);
    std::copy(content->begin() + offset, content->begin() + offset + length,
              answer.begin() + 11 + static_cast<std::ptrdiff_t>(name.size()));
    frame.body = std::move(answer);
    frame.SetBodyLength(static_cast<std::uint16_t>(total));
}

// Encodes the measured data and sends the header alone; the body stays in m_Pending for
// SendPendingBody. False means that the answer is already complete and FinishRun must not be
// called. Needs the device lock and the data of the Measure call just made.
bool CDeviceEmulator::PrepareRun(DevCommand& frame, std::int16_t status)
{
    const std::uint8_t format = frame.Format() == 0x41 ? 0x41 : 0x40;
    const GeneratedData& data = Data();
    std::size_t points = data.empty() ? 0 : data[0].size();
    std::size_t perPoint = 0;
    std::size_t length = 0;
    bool encoded = true;
    // Each mode fixes the bytes per point and the layout announced in the header; BuildAnswer must
    // write exactly this layout, so the two switches have to be changed together.
    switch (m_RunMode) {
    case 2:
    case 18: perPoint = 12; frame.SetFormat(format); break;
    case 16: perPoint = 32; frame.SetCount(8); frame.SetFormat(0x40); break;
    case 15: perPoint = 12; frame.SetCount(1); frame.SetFormat(0xC0); break;
    case 14: perPoint = 24; frame.SetCount(2); frame.SetFormat(0xC0); break;
    case 1: frame.SetCount(0); frame.SetFormat(0x40); points = 0; break;
    default:
        encoded = false;
        frame.SetFormat(format);
        status = OB_NO_PARAMETERS;
        break;
    }
    m_Pending = frame;
    m_Pending.SetStatus(status);
    if (encoded) {
        // The two extra bytes follow the points and stay 0. Mode 2 with 201 points gives 12 * 201
        // + 2 = 2414 bytes.
        length = perPoint * points + 2;
        if (length > DevCommand::kMaxAnswerBody) {
            // More points than the 16-bit body length can carry: refuse the run without data.
            m_Pending.SetStatus(OB_PARAMETER_INCORRECT);
            m_Pending.ResizeBody(0);
            SendHeader(m_Pending);
            m_Pending = DevCommand();
            return false;
        }
        m_Pending.body.assign(length, 0);
        m_Pending.SetBodyLength(static_cast<std::uint16_t>(length));
        if (!BuildAnswer(m_Pending, points)) {
            // The generated data lack a column the run mode's encoding reads.
            m_Pending.SetStatus(OB_PARAMETER_INCORRECT);
            m_Pending.ResizeBody(2);
            std::fill(m_Pending.body.begin(), m_Pending.body.end(), 0);
        }
    } else {
        // The request's body with a zero status word at its start.
        for (std::size_t i = 0; i < 2 && i < m_Pending.body.size(); ++i)
            m_Pending.body[i] = 0;
    }
    if (m_RfOutState == 2 && m_OnPower)
        m_OnPower(true);
    // Marks m_Pending as valid for SendPendingBody, which sends nothing without this flag.
    m_AnswerPending = true;
    SendHeader(m_Pending);
    m_PendingPoints = points;
    return true;
}

// Fills the zeroed body that PrepareRun has sized for the run mode. Returns false, before writing
// anything, when the generated data have fewer columns or shorter ones than the mode reads.
bool CDeviceEmulator::BuildAnswer(DevCommand& answer, std::size_t points) const
{
    const GeneratedData& c = Data();
    const auto has = [&](std::size_t columns) {
        if (c.size() < columns)
            return false;
        for (std::size_t k = 0; k < columns; ++k)
            if (c[k].size() < points)
                return false;
        return true;
    };
    std::vector<std::uint8_t>& body = answer.body;
    switch (m_RunMode) {
    case 2:
    case 18: {
        if (!has(6))
            return false;
        const bool wide = answer.Format() == 0x41;
        for (std::size_t p = 0; p < points; ++p)
            for (std::size_t k = 0; k < 3; ++k) {
                // The six columns are three complex values, real and imaginary parts side by side;
                // each becomes one detector code.
                double magnitude = std::hypot(c[2 * k][p], c[2 * k + 1][p]);
                // Catches zero and NaN, so that the level has a lower limit of 20 * log10(1e-39) =
                // -780 dB.
                if (!(magnitude >= 1e-39))
                    magnitude = 1e-39;
                double code = Calibration().Convert(20.0 * std::log10(magnitude));
                // 3.3554432 is 2^24 / 5e6, which cancels the scale in Convert and leaves 2^(g/16)
                // for mode 2.
                if (m_RunMode == 2)
                    code *= 3.3554432;
                // Format 0x41 has one fraction byte, so the integer sent is 256 times the value.
                if (wide)
                    code *= 256;
                PutLE(body, p * 12 + 4 * k,
                      static_cast<std::uint32_t>(Truncate<std::int32_t>(code)), 4);
            }
        return true;
    }
    case 16: {
        // At most eight columns fit the 32 bytes of a point; the places of absent columns stay 0.
        const std::size_t columns = std::min<std::size_t>(c.size(), 8);
        if (!has(columns))
            return false;
        for (std::size_t p = 0; p < points; ++p)
            for (std::size_t k = 0; k < columns; ++k)
                PutDeviceFloat(body, p * 32 + 4 * k, c[k][p]);
        return true;
    }
    case 15:
    case 14: {
        const std::size_t columns = m_RunMode == 15 ? 1 : 2;
        if (!has(columns))
            return false;
        for (std::size_t p = 0; p < points; ++p)
            for (std::size_t k = 0; k < columns; ++k)
                PutNoisePower(body, p * 12 * columns + 12 * k, c[k][p]);
        return true;
    }
    default:
        return true;
    }
}

// Sends all n bytes or returns false, in which case part of them may already be out. The deadline
// covers the whole call but is checked only when a send makes no progress.
bool CDeviceEmulator::SendBytes(const std::uint8_t* data, std::size_t n)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    std::size_t sent = 0;
    while (sent < n) {
        // Loaded anew on each pass, so a socket closed meanwhile ends the loop.
        const int s = m_Socket.load();
        if (s < 0)
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. MSG_DONTWAIT leaves all waiting to the poll below, where it is limited.
        const ssize_t r = ::send(s, data + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd pfd{s, POLLOUT, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
}

// Every answer's header passes through here, so an error armed by SetError can replace the status
// of whichever answer comes next. The caller must hold the device lock, which guards m_Error.
void CDeviceEmulator::SendHeader(DevCommand& frame)
{
    frame.SetStatus(m_Error.Apply(frame.Status()));
    if (!SendBytes(frame.header, DevCommand::kHeaderSize)) {
        // A frame cut short leaves the stream unreadable: end the connection.
        const int s = m_Socket.load();
        // Only shut down, not closed: the receiving loop then reads the end of the stream and
        // closes the descriptor itself.
        if (s >= 0)
            ::shutdown(s, SHUT_RDWR);
    }
}

void CDeviceEmulator::SendBody(const DevCommand& frame)
{
    // The smaller of the announced and the stored length is used, so the send cannot read past the
    // body.
    const std::size_t n = std::min<std::size_t>(frame.BodyLength(), frame.body.size());
    if (n > 0 && !SendBytes(frame.body.data(), n)) {
        const int s = m_Socket.load();
        if (s >= 0)
            ::shutdown(s, SHUT_RDWR);
    }
}

void CDeviceEmulator::SendAnswer(DevCommand& frame)
{
    // The header goes first, since it tells the client how many body bytes follow.
    SendHeader(frame);
    SendBody(frame);
}

void CDeviceEmulator::SendPendingBody()
{
    DevCommand pending;
    {
        // The body is moved out under the lock and sent after its release, so a slow client does
        // not block the device here. Clearing the flag in the same step keeps the body from being
        // sent twice.
        PLCore::CSafeLock lock(DeviceLock());
        if (!m_AnswerPending)
            return;
        pending = std::move(m_Pending);
        m_Pending = DevCommand();
        m_AnswerPending = false;
    }
    SendBody(pending);
}

} // namespace Emulator
