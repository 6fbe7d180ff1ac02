#include "Emulator/FileWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
        thread = std::move(m_Thread);
    }
    if (thread.joinable())
        thread.join();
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
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{stopEvent, POLLIN, 0}, {notify, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents == 0)
            continue;
        // Drain the events: each batch costs one comparison.
        while (::read(notify, buffer, sizeof buffer) > 0) {
        }
        timespec now{};
        if (LastWrite(fileName, now) != 0)
            continue;
        bool changed;
        {
            std::lock_guard lock(m_Mutex);
            changed = now.tv_sec != m_LastWrite.tv_sec || now.tv_nsec != m_LastWrite.tv_nsec;
            if (changed)
                m_LastWrite = now;
        }
        if (changed)
            OnChange();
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
