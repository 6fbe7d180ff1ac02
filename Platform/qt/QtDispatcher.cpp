#include "PlatformQt/QtDispatcher.h"

#include <QCoreApplication>
#include <QThread>

namespace Platform {

QtDispatcher::QtDispatcher() : HeadlessDispatcher(std::this_thread::get_id()) {}

QtDispatcher::~QtDispatcher()
{
    shutdown();
}

void QtDispatcher::wake()
{
    QMetaObject::invokeMethod(this, [this] { HeadlessDispatcher::pump(); }, Qt::QueuedConnection);
}

int QtDispatcher::pump()
{
    const int n = HeadlessDispatcher::pump();
    QCoreApplication::processEvents();
    return n + HeadlessDispatcher::pump();
}

int QtDispatcher::pumpFor(std::chrono::milliseconds timeout)
{
    QCoreApplication::processEvents();
    return HeadlessDispatcher::pumpFor(timeout) + pump();
}

} // namespace Platform
