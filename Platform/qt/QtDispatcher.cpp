/*
 * Runs posted tasks and the handlers of watched descriptors from Qt's event loop. Queued tasks are
 * run by runQueued(), called directly by pump() and pumpFor() or through the queued call that
 * wake() makes. A watch sits in a table guarded by a mutex, while its notifier is made and stopped
 * on the GUI thread, by a posted task if need be. The atomic active flag links the two: it is
 * cleared before the notifier is stopped, so a late signal finds the watch ended.
 */
#include "PlatformQt/QtDispatcher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace Platform {

struct QtDispatcher::Watch {
    WatchId id = 0;
    int fd = -1;
    Task handler;
    std::atomic<bool> active{true};
    QSocketNotifier* notifier = nullptr;  // GUI thread
};

QtDispatcher::QtDispatcher() : HeadlessDispatcher(std::this_thread::get_id()) {}

QtDispatcher::~QtDispatcher()
{
    // Notifiers are children of this object, so those that a shutdown() on another thread left in
    // place are deleted by QObject's destructor.
    shutdown();
    std::unordered_map<WatchId, std::shared_ptr<Watch>> watches;
    {
        std::lock_guard lock(m_watchMutex);
        watches.swap(m_watches);
    }
    for (auto& w : watches) {
        w.second->active.store(false, std::memory_order_release);
        delete w.second->notifier;
        w.second->notifier = nullptr;
    }
}

void QtDispatcher::wake()
{
    QMetaObject::invokeMethod(this, [this] { m_handled += runQueued(); }, Qt::QueuedConnection);
}

int QtDispatcher::pump()
{
    // Work run directly is counted in n, work run from inside Qt's loop in m_handled, so the
    // difference must be added: two queued tasks and one handler fired by processEvents() return 2
    // + 1 = 3.
    const int before = m_handled;
    int n = runQueued();
    QCoreApplication::processEvents();
    n += runQueued();
    return n + (m_handled - before);
}

int QtDispatcher::pumpFor(std::chrono::milliseconds timeout)
{
    const int before = m_handled;
    int n = runQueued();
    QCoreApplication::processEvents();
    n += runQueued();
    // Only an idle first pass waits. The timer's timeout is itself an event, so it ends the wait
    // when nothing else comes.
    if (n + (m_handled - before) == 0 && timeout.count() > 0) {
        // Qt's loop sleeps until an event comes: posted work, a ready descriptor or the timer.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(timeout);
        if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
            events->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        n += runQueued();
    }
    return n + (m_handled - before);
}

UiDispatcher::WatchId QtDispatcher::watchReadable(int fd, Task onReadable)
{
    if (closed())
        return 0;
    auto w = std::make_shared<Watch>();
    w->fd = fd;
    w->handler = std::move(onReadable);
    {
        std::lock_guard lock(m_watchMutex);
        // Ids start at 1, which leaves 0 free to report a refused watch.
        w->id = m_nextWatch++;
        m_watches.emplace(w->id, w);
    }
    if (isUiThread()) {
        startNotifier(w);
    } else if (!post([this, w] { startNotifier(w); })) {
        std::lock_guard lock(m_watchMutex);
        m_watches.erase(w->id);
        return 0;
    }
    return w->id;
}

void QtDispatcher::unwatch(WatchId id)
{
    std::shared_ptr<Watch> w;
    {
        std::lock_guard lock(m_watchMutex);
        const auto it = m_watches.find(id);
        if (it == m_watches.end())
            return;
        w = std::move(it->second);
        m_watches.erase(it);
    }
    // Cleared before the stop is posted: a start task still in the queue then makes no notifier,
    // and a signal that comes before the stop runs no handler.
    w->active.store(false, std::memory_order_release);
    if (isUiThread())
        stopNotifier(w);
    else
        post([this, w] { stopNotifier(w); });
}

void QtDispatcher::shutdown()
{
    HeadlessDispatcher::shutdown();
    std::unordered_map<WatchId, std::shared_ptr<Watch>> watches;
    {
        std::lock_guard lock(m_watchMutex);
        watches.swap(m_watches);
    }
    for (auto& w : watches) {
        w.second->active.store(false, std::memory_order_release);
        // Notifiers belong to the GUI thread; elsewhere they stay, silent, until the
        // dispatcher goes.
        if (isUiThread())
            stopNotifier(w.second);
    }
}

void QtDispatcher::startNotifier(const std::shared_ptr<Watch>& w)
{
    if (!w->active.load(std::memory_order_acquire) || w->notifier)
        return;
    w->notifier = new QSocketNotifier(w->fd, QSocketNotifier::Read, this);
    // The notifier holds the watch weakly: the dispatcher's table owns it.
    QObject::connect(w->notifier, &QSocketNotifier::activated, this,
                     [this, weak = std::weak_ptr<Watch>(w)] {
                         // The strong reference keeps the handler alive while it runs, even if it
                         // unwatches itself and the table lets go of the watch.
                         const auto watch = weak.lock();
                         if (!watch || !watch->active.load(std::memory_order_acquire))
                             return;
                         ++m_handled;
                         watch->handler();
                     });
}

void QtDispatcher::stopNotifier(const std::shared_ptr<Watch>& w)
{
    if (!w->notifier)
        return;
    // Disabled at once, so the descriptor may be closed; deleted once its signal returned.
    w->notifier->setEnabled(false);
    w->notifier->deleteLater();
    w->notifier = nullptr;
}

} // namespace Platform
