#include "OutsideControl.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MainUnit.h"

namespace Launcher {

using namespace Platform;

namespace {

QPointer<TMainForm> g_target;
// A close request that arrived before the main window existed (user-interface thread only).
bool g_closePending = false;

void DeliverCloseRequest()
{
    if (g_target)
        g_target->CloseRequest(static_cast<std::int32_t>(::getpid()));
    else
        g_closePending = true;
}

} // namespace

bool PostStartupSignal()
{
    const std::string name = LauncherControl::StartupSemaphoreName(::getpid());
    // Named semaphores live in /dev/shm as "sem.<name without slash>". sem_open maps the object
    // as it finds it: one planted there by another user is left alone, and one too small to
    // hold a semaphore would end this process (SIGBUS) when it is posted.
    const std::string file = "/dev/shm/sem." + name.substr(1);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            std::fprintf(stderr, "Launcher: the start-up semaphore %s is refused: %s\n",
                         file.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    const char* refusal = !statted                    ? "it cannot be examined"
                          : !S_ISREG(info.st_mode)    ? "it is no regular object"
                          : info.st_uid != ::getuid() ? "it belongs to another user"
                          : static_cast<std::size_t>(info.st_size) < sizeof(sem_t)
                              ? "it is too small to be a semaphore"
                              : nullptr;
    if (refusal) {
        std::fprintf(stderr, "Launcher: the start-up semaphore %s is refused: %s (%lld bytes)\n",
                     file.c_str(), refusal, static_cast<long long>(info.st_size));
        return false;
    }
    sem_t* semaphore = ::sem_open(name.c_str(), 0);
    if (semaphore == SEM_FAILED)
        return false;
    const bool posted = ::sem_post(semaphore) == 0;
    ::sem_close(semaphore);
    return posted;
}

namespace {

int g_signalPipe[2] = {-1, -1};
std::atomic<int> g_terminationSignals{0};

void OnTerminationSignal(int signalNumber)
{
    if (g_terminationSignals.fetch_add(1) > 0) {
        // The second: the signal's own action, once this handler has returned.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

int InstallTerminationHandlers()
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT})
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return -1;
    return g_signalPipe[0];
}

bool WatchTerminationSignals()
{
    const int fd = InstallTerminationHandlers();
    if (fd < 0)
        return false;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, notifier] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {}
        notifier->setEnabled(false);   // one close; a further signal ends the program
        DeliverCloseRequest();
    });
    return true;
}

TLauncherControlImpl::TLauncherControlImpl()
{
    setErrorSource("Launcher.Control");
}

HRESULT TLauncherControlImpl::Close(std::int32_t processId)
{
    if (processId != static_cast<std::int32_t>(::getpid()))
        return S_FALSE;
    // Closing ends the loop; it is done after this call has been answered.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &DeliverCloseRequest,
                              Qt::QueuedConnection);
    return S_OK;
}

HRESULT RegisterLauncherControl(AutomationServer& server)
{
    const Guid clsid = LauncherControl::PerProcessClassId(LauncherControl::CLSID_LauncherControl,
                                                          static_cast<std::uint32_t>(::getpid()));
    return server.registerClass(clsid, [](Ptr<IUnknown>& object) {
        object = Ptr<IUnknown>(MakeObject<TLauncherControlImpl>()->unknown());
        return S_OK;
    });
}

void SetCloseRequestTarget(TMainForm* form)
{
    g_target = form;
    if (form && g_closePending) {
        g_closePending = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &DeliverCloseRequest,
                                  Qt::QueuedConnection);
    }
}

} // namespace Launcher
