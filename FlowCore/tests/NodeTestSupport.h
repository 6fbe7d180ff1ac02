/*
 * Stands in for the packet queue and the subscription side of a link, so that suites can drive
 * link points and nodes without real ones. One fake answers with a preset code and takes over
 * accepted packets, the other serves packets that a test pushed into it beforehand. Both delete
 * what they still hold when they are destroyed, so a test that takes a packet pointer out of
 * either must also remove it from the container.
 */
#pragma once
// Fixtures for the link point and node contract suites.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/FakeEnvironment.h"
#include "FlowCore/Environment.h"
#include "FlowCore/LinkPoints.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/ScriptedUi.h"


// A number packet that counts the live instances.
class CCountedPacket : public FlowCore::CDoublePacket {
public:
    explicit CCountedPacket(double value = 0.0) : CDoublePacket(value) { ++alive; }
    ~CCountedPacket() override { --alive; }
    static inline std::atomic<int> alive{0};
};


// A queue stand-in that answers AddPacket with a chosen code and keeps what it takes.
class CFakeDispatcher : public FlowCore::IDispatcher {
public:
    explicit CFakeDispatcher(int answer = 0) : answer(answer) {}
    ~CFakeDispatcher()
    {
        for (auto* p : taken)
            delete p;
    }
    int Reset() override { return 0; }
    // Follows the ownership rule of the reference parameter: answer 0 takes the packet and nulls
    // the caller's pointer, any other answer leaves both with the caller. The call is counted
    // either way.
    int AddPacket(FlowCore::CBasePacket*& packet) override
    {
        std::lock_guard lock(mutex);
        ++calls;
        if (answer == 0) {
            taken.push_back(packet);
            packet = nullptr;
        }
        return answer;
    }
    bool QueueFull() override { return false; }

    std::mutex mutex;
    int answer;
    int calls = 0;
    std::vector<FlowCore::CBasePacket*> taken;
};

// A subscription with its own list of packets; owns them.
class CFakeSubscription : public FlowCore::ISubscriber, public FlowCore::ISubscribersManager {
public:
    explicit CFakeSubscription(std::string tag) : tag(std::move(tag)) {}
    ~CFakeSubscription()
    {
        for (auto* p : packets)
            delete p;
    }
    void Push(double value) { packets.push_back(new FlowCore::CDoublePacket(value)); }

    FlowCore::CBasePacket* GetPacketRef() override
    {
        return packets.empty() ? nullptr : packets.front();
    }
    bool GetPacketReady() override { return !packets.empty(); }
    // Hands over the front packet itself, not a copy, so the caller must delete it. `released`
    // does not change here; it counts calls to ReleasePacket(), including those on an empty list.
    FlowCore::CBasePacket* GetPacketCopyAndRelease() override
    {
        if (packets.empty())
            return nullptr;
        auto* p = packets.front();
        packets.pop_front();
        return p;
    }
    int ReleasePacket() override
    {
        ++released;
        if (!packets.empty()) {
            delete packets.front();
            packets.pop_front();
        }
        return 0;
    }
    void NotifySubscriber() override {}
    FlowCore::CInLinkPoint* GetInLinkPoint() override { return input; }

    // Matches only the input registered last, as a single one is remembered. Before registration
    // `input` is null, so a null argument would match too.
    FlowCore::ISubscriber* Subscriber(FlowCore::CInLinkPoint* in) override
    {
        return in == input ? this : nullptr;
    }
    FlowCore::ISubscriber* RegisterSubscriber(FlowCore::CInLinkPoint* in) override
    {
        input = in;
        return this;
    }
    int UnregisterSubscriber(FlowCore::CInLinkPoint*) override
    {
        input = nullptr;
        return 0;
    }

    std::string tag;
    std::deque<FlowCore::CBasePacket*> packets;
    FlowCore::CInLinkPoint* input = nullptr;
    int released = 0;
};

inline FlowCore::CMetaClassSet NumberClasses()
{
    return FlowCore::CMetaClassSet{FlowCore::MetaClassOf<FlowCore::CDoublePacket>()};
}
