#include "GuiThreadEvent.h"

#include <mutex>

#include "NodeKit/NodeKit.h"
#include "Platform/UiDispatcher.h"

namespace NodeVirtualDevice {

// What a queued message reaches: the object while it lives, null afterwards. The lock keeps the
// object from going while its handler runs.
struct CGuiThreadEvent::Window {
    std::mutex lock;
    CGuiThreadEvent* owner = nullptr;
};

CGuiThreadEvent::CGuiThreadEvent() : m_window(std::make_shared<Window>())
{
    m_window->owner = this;
}

CGuiThreadEvent::~CGuiThreadEvent()
{
    CloseWindow();
}

void CGuiThreadEvent::CloseWindow()
{
    std::lock_guard lock(m_window->lock);
    m_window->owner = nullptr;
}

bool CGuiThreadEvent::PostEvent(std::uintptr_t argument)
{
    std::shared_ptr<Window> window = m_window;
    return Platform::UiDispatcher::current().post([window, argument] {
        std::lock_guard lock(window->lock);
        if (window->owner)
            WindowProc(kEventMessage, argument, window->owner);
    });
}

void CGuiThreadEvent::WindowProc(unsigned message, std::uintptr_t argument, CGuiThreadEvent* target)
{
    if (message != kEventMessage)
        return;
    if (!target) {
        NodeKit::ReportFailure(NODEKIT_SITE("GuiThreadEvent", "CGuiThreadEvent::WindowProc"),
                               "pClass != NULL");
        return;
    }
    target->GuiEventHandler(argument);
}

} // namespace NodeVirtualDevice
