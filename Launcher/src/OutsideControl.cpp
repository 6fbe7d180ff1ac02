#include "OutsideControl.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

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
    // Named semaphores live in /dev/shm as "sem.<name without slash>": one planted there by
    // another user is left alone.
    struct stat info {};
    const std::string file = "/dev/shm/sem." + name.substr(1);
    if (::stat(file.c_str(), &info) == 0 && info.st_uid != ::getuid())
        return false;
    sem_t* semaphore = ::sem_open(name.c_str(), 0);
    if (semaphore == SEM_FAILED)
        return false;
    const bool posted = ::sem_post(semaphore) == 0;
    ::sem_close(semaphore);
    return posted;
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
