#include "Emulator/SessionManager.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

#include "EmulatorText.h"
#include "Platform/Dialogs.h"

namespace Emulator {

namespace {

void ShowLoadError(const char* text)
{
    Platform::MessageRequest box;
    box.caption = TrEmu("Эмулятор");
    box.text = TrEmu(text);
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

} // namespace

int CEmulatorSessionManager::SessionLimitForDescriptors()
{
    // Descriptors kept for the window, the listener and the model files read while a session
    // is made; of the rest, each session may use two (its connection, and a file of the window
    // or of a session being made beside it).
    constexpr rlim_t kReserved = 64;
    constexpr int kMaxSessions = 1000;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxSessions;
    if (limit.rlim_cur <= kReserved + 2)
        return 1;
    return static_cast<int>(std::min<rlim_t>((limit.rlim_cur - kReserved) / 2, kMaxSessions));
}

CEmulatorSessionManager::CEmulatorSessionManager(std::uint16_t port, std::string dataDir,
                                                 int sessionLimit)
    : m_SessionLimit(sessionLimit > 0 ? sessionLimit : SessionLimitForDescriptors()),
      m_DataDir(std::move(dataDir))
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return;
    timeval tv{0, 100000};
    const int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 10) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(s);
        return;
    }
    m_Socket = s;
    m_Port = ntohs(addr.sin_port);
}

CEmulatorSessionManager::~CEmulatorSessionManager()
{
    if (m_Socket >= 0)
        ::shutdown(m_Socket, SHUT_RDWR);
    ThreadStop(2000);
    ThreadJoinAbandoned();
    DisconnectAll();
    if (m_Socket >= 0)
        ::close(m_Socket);
}

void CEmulatorSessionManager::SetDeviceType(std::string text)
{
    PLCore::CSafeLock lock(m_Lock);
    m_DeviceType = std::move(text);
}

void CEmulatorSessionManager::SetCallbacks(FlagCallback onMeasurement, FlagCallback onPower,
                                           FlagCallback onSynchro, FlagCallback onLink)
{
    PLCore::CSafeLock lock(m_Lock);
    m_OnMeasurement = std::move(onMeasurement);
    m_OnPower = std::move(onPower);
    m_OnSynchro = std::move(onSynchro);
    m_OnLink = std::move(onLink);
}

void CEmulatorSessionManager::SetDebugMode(bool on)
{
    PLCore::CSafeLock lock(m_Lock);
    m_DebugMode = on;
}

void CEmulatorSessionManager::SetNoise(bool on)
{
    PLCore::CSafeLock lock(m_Lock);
    m_AddNoise = on;
    for (auto& s : m_Sessions)
        s->SetNoise(on);
}

void CEmulatorSessionManager::SetFrequencyRange(int index)
{
    PLCore::CSafeLock lock(m_Lock);
    m_FrequencyRange = static_cast<std::uint8_t>(index);
    for (auto& s : m_Sessions)
        s->SetFrequencyRange(index);
}

void CEmulatorSessionManager::SetSyncInterval(int milliseconds)
{
    PLCore::CSafeLock lock(m_Lock);
    m_SyncTimeout = milliseconds;
    for (auto& s : m_Sessions)
        s->SetDelay(milliseconds, false);
}

void CEmulatorSessionManager::Synchronize()
{
    PLCore::CSafeLock lock(m_Lock);
    for (auto& s : m_Sessions)
        s->Synchronize();
}

void CEmulatorSessionManager::SetError(std::int16_t code)
{
    PLCore::CSafeLock lock(m_Lock);
    for (auto& s : m_Sessions)
        s->SetError(code);
}

int CEmulatorSessionManager::LoadModel(const std::string& fileName, int kind)
{
    if (kind < 0 || kind > 2)
        return -1;
    {
        // Read once on its own, so a bad file fails even without a connected session.
        CEmulatedDevice probe;
        if (const int result = probe.LoadModel(fileName, kind); result != 0)
            return result;
    }
    PLCore::CSafeLock lock(m_Lock);
    for (auto& s : m_Sessions) {
        const int result = s->LoadModel(fileName, kind);
        if (result != 0)
            return result;
    }
    m_ModelFiles[kind] = fileName;
    ++m_ModelGeneration;
    return 0;
}

void CEmulatorSessionManager::DisconnectAll()
{
    std::vector<std::unique_ptr<CDeviceEmulator>> sessions;
    {
        PLCore::CSafeLock lock(m_Lock);
        sessions.swap(m_Sessions);
    }
    // Joined without the manager lock: an ending session's handler never waits for it anyway.
    sessions.clear();
}

std::size_t CEmulatorSessionManager::SessionCount() const
{
    PLCore::CSafeLock lock(m_Lock);
    return m_Sessions.size();
}

void CEmulatorSessionManager::SessionEnded(CDeviceEmulator*)
{
    const int left = m_Running.fetch_sub(1) - 1;
    FlagCallback onLink;
    {
        PLCore::CSafeLock lock(m_Lock);
        onLink = m_OnLink;
    }
    if (onLink)
        onLink(left > 0);
}

void CEmulatorSessionManager::ThreadCycle()
{
    // Read once, so that making a session opens no file: a connection that cannot be served
    // for want of descriptors or memory is refused alone.
    std::optional<CalculateData> calibration;
    std::exception_ptr calibrationFailure;
    try {
        calibration = CDeviceEmulator::ReadCalibration(m_DataDir);
    } catch (const std::exception&) {
        calibrationFailure = std::current_exception();
    }
    while (!ThreadShouldStop() && m_Socket >= 0) {
        const int client = ::accept4(m_Socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINVAL || errno == EBADF)
                break; // the listener was shut down
            // Out of descriptors or memory: the connection stays queued; try again shortly
            // instead of spinning.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                GetStopEvent().Wait(100);
            continue;
        }
        if (!calibration) {
            ::close(client);
            // Reported by the thread's error box; no connection could be served.
            std::rethrow_exception(calibrationFailure);
        }
        if (m_Running.load() >= m_SessionLimit) {
            ::close(client);
            continue;
        }
        // A RUN answer goes out as a header and, after the measure delay, its body: without
        // this the body would wait for the acknowledgement of the header.
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string deviceType;
        FlagCallback onMeasurement, onPower, onSynchro, onLink;
        {
            PLCore::CSafeLock lock(m_Lock);
            deviceType = m_DeviceType;
            onMeasurement = m_OnMeasurement;
            onPower = m_OnPower;
            onSynchro = m_OnSynchro;
            onLink = m_OnLink;
        }
        std::unique_ptr<CDeviceEmulator> session;
        try {
            session = std::make_unique<CDeviceEmulator>(client, deviceType, *calibration);
        } catch (const std::exception&) {
            ::close(client);
            continue;
        }
        session->SetCallbacks(onMeasurement, onPower, onSynchro,
                              [this](CDeviceEmulator* s) { SessionEnded(s); });
        // Models from the stored names, loaded without the manager lock (a failure shows a
        // box that waits for the user); loaded again when the window changed a name meanwhile.
        for (;;) {
            std::string files[3];
            std::uint64_t generation;
            {
                PLCore::CSafeLock lock(m_Lock);
                for (int k = 0; k < 3; ++k)
                    files[k] = m_ModelFiles[k];
                generation = m_ModelGeneration;
            }
            if (session->LoadModel(files[0], mkSParameters) != 0)
                ShowLoadError("Ошибка при открытии файла Touchstone");
            if (!files[1].empty() && session->LoadModel(files[1], mkHotTrace) != 0)
                ShowLoadError("Ошибка при открытии файла NoiseHot");
            if (!files[2].empty() && session->LoadModel(files[2], mkColdTrace) != 0)
                ShowLoadError("Ошибка при открытии файла NoiseCold");
            PLCore::CSafeLock lock(m_Lock);
            if (generation != m_ModelGeneration && !ThreadShouldStop())
                continue;
            session->SetNoise(m_AddNoise);
            session->SetDebugMode(m_DebugMode);
            session->SetFrequencyRange(m_FrequencyRange);
            session->SetDelay(m_SyncTimeout, false);
            for (std::size_t i = m_Sessions.size(); i-- > 0;)
                if (!m_Sessions[i]->Active())
                    m_Sessions.erase(m_Sessions.begin() + static_cast<std::ptrdiff_t>(i));
            ++m_Running;
            session->ThreadStart();
            m_Sessions.push_back(std::move(session));
            break;
        }
        if (onLink)
            onLink(true);
    }
}

} // namespace Emulator
