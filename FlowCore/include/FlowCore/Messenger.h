#pragma once
// String command messenger: nodes send named commands to whoever in the host subscribed.
// Every command is delivered on the UI thread, whatever thread sends it, and the sender waits
// until every subscriber has run.

#include <mutex>
#include <utility>
#include <vector>

#include "FlowCore/Export.h"
#include "Platform/UiDispatcher.h"

namespace FlowCore {

// One command: name and data, passed by address; the messenger keeps no copy.
struct SMessage {
    const char* name;
    const char* data;
};

// A subscriber's function: (user pointer, command name, command data); the result is ignored.
using CommandSubscriberFunc = int (*)(void* user, const char* name, const char* data);

// Subscribers in subscription order; the delivery to one subscriber is left to the derived class.
template <class TFunc>
class CMessenger {
public:
    // Hands one message to one subscriber.
    virtual void ForwardMessage(TFunc function, void* user, const SMessage& message) = 0;

    // Every subscriber in subscription order.
    virtual void Notify(const SMessage& message) { NotifySubscribers(message); }

    // Appends the pair (no duplicate check). 0.
    virtual int Subscribe(TFunc function, void* user)
    {
        std::lock_guard lock(m_mutex);
        m_subscribers.emplace_back(function, user);
        return 0;
    }

    // Removes the last entry with the same function and user pointer. 0, or -1 when none.
    virtual int Unsubscribe(TFunc function, void* user)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_subscribers.rbegin(); it != m_subscribers.rend(); ++it) {
            if (it->first == function && it->second == user) {
                m_subscribers.erase(std::next(it).base());
                return 0;
            }
        }
        return -1;
    }

protected:
    CMessenger() = default;
    ~CMessenger() = default;
    CMessenger(const CMessenger&) = delete;
    CMessenger& operator=(const CMessenger&) = delete;

    // The subscriber loop. It runs over the list as it was when the message arrived, so a
    // subscriber that subscribes or unsubscribes does not disturb the delivery in progress.
    void NotifySubscribers(const SMessage& message)
    {
        std::vector<std::pair<TFunc, void*>> subscribers;
        {
            std::lock_guard lock(m_mutex);
            subscribers = m_subscribers;
        }
        for (const auto& [function, user] : subscribers)
            ForwardMessage(function, user, message);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<TFunc, void*>> m_subscribers;
};

// Runs the subscriber loop on the UI thread: Notify hands the message to the UI loop and waits
// until every subscriber has run (at once when called on the UI thread).
template <class TFunc>
class CGUIMessenger : public CMessenger<TFunc> {
public:
    void Notify(const SMessage& message) override { Deliver(message); }

protected:
    // False when the UI loop no longer takes work (it was shut down); nothing was delivered.
    bool Deliver(const SMessage& message)
    {
        return Platform::UiDispatcher::current().send(
            [this, &message] { this->NotifySubscribers(message); });
    }
};

// The messenger of the environment.
class FLOWCORE_API CCommandMessenger : public CGUIMessenger<CommandSubscriberFunc> {
public:
    CCommandMessenger();
    ~CCommandMessenger();

    void ForwardMessage(CommandSubscriberFunc function, void* user,
                        const SMessage& message) override;

    // Delivers (name, data) to every subscriber on the UI thread and returns after the last one:
    // 0, or -1 when the UI loop was shut down and nothing was delivered.
    int ProcessMessage(const char* name, const char* data);
};

} // namespace FlowCore
