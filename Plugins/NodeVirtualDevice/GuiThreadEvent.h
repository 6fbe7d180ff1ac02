#pragma once
// A hand-off from any thread to the user-interface thread: PostEvent queues message 1040 with
// an argument for the UI loop, where WindowProc runs the object's handler with it. The object
// may be destroyed with messages still queued: they are then dropped.

#include <cstdint>
#include <memory>

namespace NodeVirtualDevice {

class CGuiThreadEvent {
public:
    static constexpr unsigned kEventMessage = 1040;   // user message 16

    CGuiThreadEvent();
    virtual ~CGuiThreadEvent();
    CGuiThreadEvent(const CGuiThreadEvent&) = delete;
    CGuiThreadEvent& operator=(const CGuiThreadEvent&) = delete;

    // Any thread; returns at once. False when the UI loop takes no more work.
    bool PostEvent(std::uintptr_t argument);

    // Runs on the user-interface thread for every message posted.
    virtual void GuiEventHandler(std::uintptr_t argument) = 0;

protected:
    // Drops every message still queued and every later one; a derived class calls it first in
    // its destructor, before the members its handler uses go.
    void CloseWindow();

    // The message handler: message 1040 runs `target`'s handler with `argument`; a null target
    // is reported; every other message is ignored.
    static void WindowProc(unsigned message, std::uintptr_t argument, CGuiThreadEvent* target);

private:
    struct Window;
    std::shared_ptr<Window> m_window;
};

} // namespace NodeVirtualDevice
