#pragma once
// The UI dispatcher of GUI programs: a QObject living in the GUI thread. Work posted from any
// thread runs from the Qt event loop.

#include <QObject>

#include "Platform/UiDispatcher.h"

namespace Platform {

class PLATFORM_API QtDispatcher : public QObject, public HeadlessDispatcher {
public:
    // Create on the GUI thread after the QCoreApplication exists.
    QtDispatcher();
    ~QtDispatcher() override;

    int pump() override;
    int pumpFor(std::chrono::milliseconds timeout) override;

protected:
    void wake() override;
};

} // namespace Platform
