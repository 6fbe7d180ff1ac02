#pragma once
// The font configuration, read on a thread of its own while the main thread starts Qt: fontconfig
// parses its configuration files and maps its font caches, the greater part of Qt's font set-up.
// Without it the main thread does this where a widget first measures its text (the status bar),
// before the window can be shown.

#include <thread>

namespace Launcher {

// The main thread creates the object and calls Finish before its first use of fonts (fontconfig
// is thread-safe, so an earlier use would only load the configuration a second time). The thread
// calls fontconfig only.
class CFontWarmUp {
public:
    // Starts the thread.
    CFontWarmUp();
    // Finishes.
    ~CFontWarmUp();
    CFontWarmUp(const CFontWarmUp&) = delete;
    CFontWarmUp& operator=(const CFontWarmUp&) = delete;

    // Waits for the configuration to be loaded; may be called again.
    void Finish();

private:
    std::thread m_thread;
};

} // namespace Launcher
