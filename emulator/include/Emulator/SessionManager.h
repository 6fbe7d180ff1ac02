#pragma once
// The emulator's TCP server: listens on the port, creates one emulated instrument for every
// accepted connection, hands it the current models and settings, destroys ended sessions and
// forwards every change of the window to all live sessions.
//
// The detector calibration table is read once when the accept loop starts; every session gets
// a copy. At most SessionLimit() sessions run at once (each holds a thread and a descriptor):
// a connection beyond them, or one whose session cannot be made, is closed at once and the loop
// goes on. Only a table that could not be read ends the loop, at the first connection.
//
// Lock order: the manager lock before a session's device lock. The manager lock is never held
// while a message box waits; sessions report their end without taking it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Emulator/DeviceEmulator.h"
#include "OrbelanCommon/Thread.h"

namespace Emulator {

class CEmulatorSessionManager : public PLCore::CThreadObject {
public:
    // Opens the listener on every local address and `port` (0: one the system picks). The
    // calibration table is read from `dataDir`. `sessionLimit` caps the sessions running at
    // once; 0 takes as many as the process's descriptor limit leaves room for
    // (SessionLimitForDescriptors). Check Listening() afterwards.
    CEmulatorSessionManager(std::uint16_t port, std::string dataDir, int sessionLimit = 0);
    ~CEmulatorSessionManager() override;

    bool Listening() const { return m_Socket >= 0; }
    // The port listened on; 0 when not listening.
    std::uint16_t Port() const { return m_Port; }

    // For sessions created later.
    void SetDeviceType(std::string text);
    void SetCallbacks(FlagCallback onMeasurement, FlagCallback onPower, FlagCallback onSynchro,
                      FlagCallback onLink);
    void SetDebugMode(bool on);

    // Stored and applied to every live session.
    void SetNoise(bool on);
    void SetFrequencyRange(int index);
    void SetSyncInterval(int milliseconds);
    void Synchronize();
    // Arms the error in every live session (not stored).
    void SetError(std::int16_t code);
    // Loads the file into every live session (kind: 0 S-parameter model, 1 hot trace, 2 cold
    // trace), after reading it once on its own. The first failure's code is returned and the
    // name is not stored; 0 when the file read and every live session loaded it.
    int LoadModel(const std::string& fileName, int kind);
    // Destroys every session; their connections are closed.
    void DisconnectAll();

    // Sessions whose thread still runs.
    int RunningSessions() const { return m_Running.load(); }
    int SessionLimit() const { return m_SessionLimit; }
    // The sessions the soft descriptor limit (RLIMIT_NOFILE) leaves room for, beside a reserve
    // for the rest of the program and the files sessions read; at least 1, at most 1000.
    static int SessionLimitForDescriptors();
    std::size_t SessionCount() const;

    // The accept loop.
    void ThreadCycle() override;

private:
    void SessionEnded(CDeviceEmulator* session);

    mutable PLCore::CSafeObject m_Lock;
    int m_Socket = -1;
    std::uint16_t m_Port = 0;
    int m_SessionLimit = 1;
    std::string m_DataDir;
    std::string m_DeviceType;
    std::string m_ModelFiles[3];
    // Counts changes of the stored model names, so an accept that loaded older ones reloads.
    std::uint64_t m_ModelGeneration = 0;
    bool m_AddNoise = true;
    int m_SyncTimeout = 1000;
    bool m_DebugMode = true;
    std::uint8_t m_FrequencyRange = 1;
    FlagCallback m_OnMeasurement;
    FlagCallback m_OnPower;
    FlagCallback m_OnSynchro;
    FlagCallback m_OnLink;
    std::vector<std::unique_ptr<CDeviceEmulator>> m_Sessions;
    // Sessions started and not yet ended; the session-ended handler reads only this.
    std::atomic<int> m_Running{0};
};

} // namespace Emulator
