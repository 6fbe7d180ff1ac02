#pragma once
// The UI dispatcher of GUI programs: a QObject living in the GUI thread. Work posted from any
// thread runs from the Qt event loop, and so do the handlers of watched descriptors (a
// QSocketNotifier each).

#include <QObject>

#include <unordered_map>

#include "Platform/UiDispatcher.h"

class QSocketNotifier;

namespace Platform {

class PLATFORM_API QtDispatcher : public QObject, public HeadlessDispatcher {
public:
    // Create on the GUI thread after the QCoreApplication exists.
    QtDispatcher();
    ~QtDispatcher() override;

    int pump() override;
    // Waits in Qt's event loop, so that watched descriptors end the wait as posted work does.
    int pumpFor(std::chrono::milliseconds timeout) override;
    WatchId watchReadable(int fd, Task onReadable) override;
    void unwatch(WatchId id) override;
    // Also ends the watches: their handlers do not run again.
    void shutdown() override;

protected:
    void wake() override;

private:
    struct Watch;
    // GUI thread: makes or removes the notifier of a watch.
    void startNotifier(const std::shared_ptr<Watch>& w);
    void stopNotifier(const std::shared_ptr<Watch>& w);

    std::mutex m_watchMutex;  // guards m_watches and m_nextWatch
    std::unordered_map<WatchId, std::shared_ptr<Watch>> m_watches;
    WatchId m_nextWatch = 1;
    int m_handled = 0;  // GUI thread: tasks and handlers run from Qt's loop
};

} // namespace Platform
