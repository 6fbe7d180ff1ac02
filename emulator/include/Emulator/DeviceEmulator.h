#pragma once
// One emulated instrument serving one TCP connection: its thread reads device command frames
// from the socket, carries each out on the instrument's state and generator, and writes the
// answer back on the same socket.
//
// Threads: the session thread runs Serve(); the window's thread (through the session manager)
// calls the setters. The device lock is held while one command is processed; a RUN's wait for
// its measure delay or for synchronisation happens without it, so setters apply at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Emulator/DevCommand.h"
#include "Emulator/EmulatedDevice.h"
#include "OrbelanCommon/Thread.h"

namespace Emulator {

// An error code armed for the next answer header.
class CErrorInfo {
public:
    void Arm(std::int16_t code)
    {
        m_Code = code;
        m_Armed = true;
    }
    // The armed code (disarming it), else `status`.
    std::int16_t Apply(std::int16_t status)
    {
        if (!m_Armed)
            return status;
        m_Armed = false;
        return m_Code;
    }

private:
    bool m_Armed = false;
    std::int16_t m_Code = 0;
};

class CDeviceEmulator;
using FlagCallback = std::function<void(bool)>;
using SessionEndedCallback = std::function<void(CDeviceEmulator*)>;

class CDeviceEmulator : public CEmulatedDevice, public PLCore::CThreadObject {
public:
    // Takes over `socket` (closed by the session). `deviceType` (UTF-8) is the content of the
    // virtual file "type.txt", served in windows-1251. Loads the detector calibration table from
    // `dataDir` + "/Calibr.prn"; throws std::runtime_error ("Load detector file failed",
    // translated) when that fails.
    CDeviceEmulator(int socket, std::string deviceType, const std::string& dataDir);
    // The same with a calibration table read before (ReadCalibration); reads no file.
    CDeviceEmulator(int socket, std::string deviceType, const CalculateData& calibration);
    ~CDeviceEmulator() override;

    // The detector calibration table of `dataDir` + "/Calibr.prn"; throws std::runtime_error
    // ("Load detector file failed", translated) when it cannot be read.
    static CalculateData ReadCalibration(const std::string& dataDir);

    // Set before the thread starts.
    void SetCallbacks(FlagCallback onMeasurement, FlagCallback onPower, FlagCallback onSynchro,
                      SessionEndedCallback sessionEnded);
    void SetDebugMode(bool on) { m_DebugMode = on; }

    // Under the device lock.
    void SetFrequencyRange(int index);
    void SetError(std::int16_t code);

    // Without the lock. measure true: the measure delay; false: the synchronisation time-out
    // (0: no limit), which also ends a RUN's wait.
    void SetDelay(int milliseconds, bool measure);
    // Ends a RUN's wait for synchronisation.
    void Synchronize();

    // The receive loop; the session thread runs it. Returns when the peer closed, on a socket
    // error, on an incomplete frame or when a stop was requested; then calls the session-ended
    // callback.
    void ThreadCycle() override;

    // Processes one received frame as the session thread does (command, answer, RUN body).
    void ProcessFrame(const DevCommand& frame);

    int Socket() const { return m_Socket.load(); }
    double MaxFrequency() const;
    int RunMode() const;
    bool SynchronisationOn() const { return m_SyncOn.load(); }

protected:
    // Sends all `n` bytes, giving up 1000 ms after the first attempt. False when not all went.
    virtual bool SendBytes(const std::uint8_t* data, std::size_t n);
    // Waits up to `ms` (negative: without limit) for synchronisation or a stop request. True
    // when the pending body is to be sent (not stopped).
    virtual bool WaitForBody(long ms);

private:
    enum class ReceiveResult { Frame, Oversized, Idle, Closed };
    ReceiveResult ReceiveFrame(DevCommand& frame);
    // Receives exactly n bytes (dest null: discards them). False on close, error or a gap of
    // more than 100 ms, or when a stop was requested.
    bool ReceiveExactly(std::uint8_t* dest, std::size_t n);
    void CloseSocket();

    // Under the device lock. Returns true when a RUN answer is pending.
    bool ProcessCommand(DevCommand& frame, bool& synchronised);
    void ProcessSet(DevCommand& frame, std::int16_t& status);
    void ProcessGet(DevCommand& frame, std::int16_t& status);
    bool PrepareRun(DevCommand& frame, std::int16_t status);
    void SetFrequencyValues(DevCommand& frame, std::int16_t& status, bool rrs);
    void SetRfOut(DevCommand& frame, std::int16_t& status);
    void GetFile(DevCommand& frame, std::int16_t& status);
    // The RUN body from the generated data; false when the data lack what the encoding reads.
    bool BuildAnswer(DevCommand& answer, std::size_t points) const;
    void SendHeader(DevCommand& frame);
    void SendBody(const DevCommand& frame);
    void SendAnswer(DevCommand& frame);
    void SendPendingBody();
    // The RUN's second step, without the device lock: the wait, then the body.
    void FinishRun();

    std::atomic<int> m_Socket;
    std::string m_DeviceType;
    FlagCallback m_OnMeasurement;
    FlagCallback m_OnPower;
    FlagCallback m_OnSynchro;
    SessionEndedCallback m_SessionEnded;

    std::atomic<bool> m_SyncOn{false};
    bool m_AnswerPending = false;
    std::atomic<bool> m_DebugMode{false};
    int m_RunMode = 0;
    int m_RfOutState = 0;
    std::atomic<int> m_MeasureDelay{1000};
    std::atomic<int> m_SyncTimeout{1000};
    double m_MaxFrequency = 2e10;
    DevCommand m_Pending;
    std::size_t m_PendingPoints = 0;
    CErrorInfo m_Error;
    PLCore::CEvent m_SynchoEvent;
};

} // namespace Emulator
