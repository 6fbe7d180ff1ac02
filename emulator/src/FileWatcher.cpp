/*
 * Watches one file from a background thread and reports when its modification time has changed.
 * Watch records the current time, sets up inotify on the file's folder and an eventfd for
 * stopping, and starts Run. Run sleeps in poll, waits until the writes have been quiet for
 * m_QuietPeriod and calls OnChange on its own thread. Stop signals the eventfd, joins the thread
 * and only then closes the descriptors; m_Mutex guards the members that both sides use.
 */
#include "Emulator/FileWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Emulator {

namespace {

int LastWrite(const std::string& fileName, timespec& t)
{
    struct stat st{};
    if (::stat(fileName.c_str(), &st) != 0)
        return errno;
    t = st.st_mtim;
    return 0;
}

// The folder is watched because a watch on the file itself follows the inode and would miss a new
// file renamed over the old one. "a.txt" gives "." and "/a.txt" gives "/".
std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

} // namespace

CFileWatcher::CFileWatcher(const std::string& fileName)
{
    if (!fileName.empty())
        Watch(fileName);
}

// By now a derived part is already destroyed, so a class that overrides OnChange has to call Stop
// in its own destructor.
CFileWatcher::~CFileWatcher()
{
    Stop();
}

std::string CFileWatcher::GetFileName() const
{
    std::lock_guard lock(m_Mutex);
    return m_FileName;
}

int CFileWatcher::Watch(const std::string& fileName)
{
    // The previous watch ends first, so an empty name simply means stop watching.
    Stop();
    if (fileName.empty())
        return 0;
    timespec lastWrite{};
    if (const int error = LastWrite(fileName, lastWrite))
        return error;
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0)
        return errno;
    if (::inotify_add_watch(notify, FolderOf(fileName).c_str(),
                            IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_CREATE) < 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(notify);
        return error;
    }
    const int stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (stopEvent < 0) {
        const int error = errno;
        ::close(notify);
        return error;
    }
    // Run begins by taking this mutex, so the new thread cannot read the members before all of
    // them are set.
    std::lock_guard lock(m_Mutex);
    m_Notify = notify;
    m_StopEvent = stopEvent;
    m_LastWrite = lastWrite;
    m_FileName = fileName;
    m_Thread = std::thread([this] { Run(); });
    return 0;
}

void CFileWatcher::Stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_Mutex);
        if (m_StopEvent >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t w = ::write(m_StopEvent, &one, sizeof one);
        }
        // The thread is moved out so that it can be joined without the mutex. Run takes that mutex
        // too, and joining while holding it could deadlock.
        thread = std::move(m_Thread);
    }
    if (thread.joinable())
        thread.join();
    // The descriptors are closed after the join, so Run never polls a closed or reused number.
    std::lock_guard lock(m_Mutex);
    if (m_Notify >= 0)
        ::close(m_Notify);
    if (m_StopEvent >= 0)
        ::close(m_StopEvent);
    m_Notify = m_StopEvent = -1;
    m_FileName.clear();
}

void CFileWatcher::Run()
{
    int notify, stopEvent;
    std::string fileName;
    {
        std::lock_guard lock(m_Mutex);
        notify = m_Notify;
        stopEvent = m_StopEvent;
        fileName = m_FileName;
    }
    using Clock = std::chrono::steady_clock;
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    alignas(inotify_event) char buffer[4096];
    // A change seen and not yet reported: the file's time then, and when the quiet period after
    // it ends.
    bool pending = false;
    timespec pendingWrite{};
    Clock::time_point quietUntil;
    for (;;) {
        int timeout = -1;
        if (pending) {
            // Rounded up to whole milliseconds; rounding down would wake poll early and spin with
            // a zero timeout until the period ends.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(quietUntil - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd fds[2] = {{stopEvent, POLLIN, 0}, {notify, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked first, so a stop wins over a change that is still waiting to be reported.
        if (fds[0].revents != 0)
            return;
        if (ready == 0) {
            // Quiet for the whole period: one report for the changes seen, unless the file is
            // back at the time already known.
            pending = false;
            timespec now{};
            // The file is gone for now. Nothing is reported, and its return will be compared with
            // m_LastWrite.
            if (LastWrite(fileName, now) != 0)
                continue;
            bool changed;
            {
                std::lock_guard lock(m_Mutex);
                changed = !same(now, m_LastWrite);
                if (changed)
                    m_LastWrite = now;
            }
            // Called without the mutex, so the handler can use GetFileName.
            if (changed)
                OnChange();
            continue;
        }
        if (fds[1].revents == 0)
            continue;
        // Drain the events: each batch costs one comparison.
        while (::read(notify, buffer, sizeof buffer) > 0) {
        }
        timespec now{};
        if (LastWrite(fileName, now) != 0)
            continue;
        // While a change is pending, the comparison is with the time last seen. Only a newer write
        // restarts the quiet period; activity of other files in the folder does not postpone the
        // report.
        timespec known = pendingWrite;
        if (!pending) {
            std::lock_guard lock(m_Mutex);
            known = m_LastWrite;
        }
        if (same(now, known))
            continue; // another file of the folder, or no new write
        pending = true;
        pendingWrite = now;
        quietUntil = Clock::now() + m_QuietPeriod;
    }
}

CEventFileWatcher::~CEventFileWatcher()
{
    // The callback belongs to this class: end the thread before it goes.
    Stop();
}

void CEventFileWatcher::OnChange()
{
    if (m_OnChange)
        m_OnChange();
}

} // namespace Emulator
