#pragma once
// Watches one model file and reports when its last-write time changes. The file's folder is
// watched (inotify); every change in it compares the file's modification time with the stored
// one, so changes of other files in the folder are ignored. Changes of the file that follow each
// other within the quiet period (one save: truncate, then write) are reported once, when the
// quiet period has passed after the last of them.

#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Emulator {

class CFileWatcher {
public:
    explicit CFileWatcher(const std::string& fileName = {});
    virtual ~CFileWatcher();
    CFileWatcher(const CFileWatcher&) = delete;
    CFileWatcher& operator=(const CFileWatcher&) = delete;

    // Watches `fileName` (stopping any current watch first). 0, or the errno value of the
    // failure (the file cannot be read, the folder cannot be watched). An empty name watches
    // nothing and returns 0.
    int Watch(const std::string& fileName);
    // Ends the watch and forgets the name.
    void Stop();
    std::string GetFileName() const;
    // How long the file must stay unchanged before a change is reported (250 ms unless set).
    // Set before watching.
    void SetQuietPeriod(std::chrono::milliseconds period) { m_QuietPeriod = period; }

protected:
    // Called on the watch thread when the file's last-write time changed.
    virtual void OnChange() {}

private:
    void Run();

    mutable std::mutex m_Mutex;
    int m_Notify = -1;
    int m_StopEvent = -1;
    std::thread m_Thread;
    timespec m_LastWrite{};
    std::string m_FileName;
    std::chrono::milliseconds m_QuietPeriod{250};
};

class CEventFileWatcher : public CFileWatcher {
public:
    using Callback = std::function<void()>;
    ~CEventFileWatcher() override;
    // Set before watching.
    void SetOnChange(Callback callback) { m_OnChange = std::move(callback); }

protected:
    void OnChange() override;

private:
    Callback m_OnChange;
};

} // namespace Emulator
