/*
 * Builds small packet graphs for tests and lets them observe what ran. CHookNode registers its two
 * link points when constructed, Wire joins one output to several inputs through a queue, and
 * Process reports through a hook or a CLog that nodes may share. WaitFor blocks its own thread
 * until work on others shows its result.
 */
#pragma once
// Fixtures for the queue and processor suites: nodes with hooks, a shared log, wiring.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/FakeEnvironment.h"
#include "Controller/PacketQueue.h"
#include "Controller/Processor.h"
#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/ScriptedUi.h"

namespace enginetest {

using ::ScriptedUi;

// A log written from any thread.
class CLog {
public:
    void Add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() const
    {
        // The copy lets a caller walk the entries while other threads keep adding.
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::size_t Size() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Waits (without pumping) until `done` or the bound; true when done.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the time, so one that already holds succeeds even with a zero
    // bound. It runs here without a lock, so it must read shared state safely, as CLog::Size does.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using ::CFakeEnvironment;

inline FlowCore::CMetaClassSet NumberClasses()
{
    return FlowCore::CMetaClassSet{FlowCore::MetaClassOf<FlowCore::CDoublePacket>()};
}

// A node with one input "in" and one output "out". Its processing step runs `onProcess`, or
// else logs its name.
class CHookNode : public FlowCore::CBasePlugin {
public:
    // A null log is allowed: without a hook, Process then does nothing.
    CHookNode(const char* name, CLog* log) : m_log(log)
    {
        SetName(name);
        DoRegister({});
    }
    void Initialise()
    {
        CFakeEnvironment environment;
        DoInitialize(&environment, {});
    }
    FlowCore::CInLinkPoint* In()
    {
        return dynamic_cast<FlowCore::CInLinkPoint*>(GetInLinkPoint("in"));
    }
    FlowCore::COutLinkPoint* Out()
    {
        return dynamic_cast<FlowCore::COutLinkPoint*>(GetOutLinkPoint("out"));
    }

    // Process reads this without a lock, so set it before another thread can run the node.
    std::function<void()> onProcess;

    void Process() override
    {
        if (onProcess)
            onProcess();
        else if (m_log)
            m_log->Add(Name());
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", NumberClasses());
        RegisterOutLinkPoint("out", NumberClasses());
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }

    CLog* m_log;
};

// One queue behind `from`'s output, with `to`'s inputs subscribed in order.
inline std::unique_ptr<Controller::CPacketQueue> Wire(Controller::IProcessor* processor,
                                                      CHookNode& from,
                                                      std::vector<CHookNode*> to,
                                                      int capacity = 1)
{
    // The caller owns the queue; the link points receive only its raw address, so it must not be
    // dropped while they can still use it.
    auto queue = std::make_unique<Controller::CPacketQueue>(capacity, processor, from.Out());
    from.Out()->SetDispatcher(queue.get());
    for (CHookNode* node : to)
        node->In()->AddSubscription(queue.get());
    return queue;
}

inline double ValueOf(const FlowCore::CBasePacket* packet)
{
    // The cast gives null for a null packet or another type, so -1.0 marks both and cannot be told
    // from a packet that holds -1.0.
    auto* number = dynamic_cast<const FlowCore::CDoublePacket*>(packet);
    return number ? number->GetValue() : -1.0;
}

} // namespace enginetest
