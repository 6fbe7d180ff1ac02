/*
 * Keeps one global environment object that holds a parent window and a command messenger.
 * CreateEnvironment stores the parent in it and returns its address, and GetEnvironment returns
 * the same object whether or not that call came first. GetMainMenu runs the registered lookup on
 * the current parent each time, so a changed parent or lookup takes effect at the next call.
 */
#include "FlowCore/Environment.h"

namespace FlowCore {

namespace {
std::atomic<MainMenuLookup> g_mainMenuLookup{nullptr};
} // namespace

// ---------------------------------------------------------------- CCommandMessenger

CCommandMessenger::CCommandMessenger() = default;
CCommandMessenger::~CCommandMessenger() = default;

void CCommandMessenger::ForwardMessage(CommandSubscriberFunc function, void* user,
                                       const SMessage& message)
{
    if (function)
        function(user, message.name, message.data);
}

int CCommandMessenger::ProcessMessage(const char* name, const char* data)
{
    const SMessage message{name, data};
    return Deliver(message) ? 0 : -1;
}

// ---------------------------------------------------------------- environment

IEnvironmentInterface::~IEnvironmentInterface() = default;

void SetMainMenuLookup(MainMenuLookup lookup)
{
    g_mainMenuLookup.store(lookup);
}

CEnvironment::CEnvironment() = default;
CEnvironment::~CEnvironment() = default;

CCommandMessenger* CEnvironment::GetMessenger()
{
    return &m_messenger;
}

TTBXToolbar* CEnvironment::GetMainMenu()
{
    TWinControl* parent = GetParent();
    const MainMenuLookup lookup = g_mainMenuLookup.load();
    // Null as long as either the parent or the lookup is not set.
    return parent && lookup ? lookup(parent) : nullptr;
}

TWinControl* CEnvironment::GetParent()
{
    return m_parent.load();
}

void CEnvironment::SetParent(TWinControl* parent)
{
    m_parent.store(parent);
}

CEnvironment _environment;

IEnvironmentInterface* CreateEnvironment(TWinControl* parent)
{
    // A later call replaces the parent for earlier holders of the pointer too, since they share
    // this object.
    _environment.SetParent(parent);
    return &_environment;
}

void DestroyEnvironment(IEnvironmentInterface*) {}

IEnvironmentInterface* GetEnvironment()
{
    return &_environment;
}

} // namespace FlowCore
