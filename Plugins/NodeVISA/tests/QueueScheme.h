#pragma once
// The scheme of the VISA node's queue and adaptation suites: Const(address) -> VISA; a client
// (source and sink) on its input and output "command"; the instrument a scripted peer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeInstrument.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "TestSupport/NodeScheme.h"
#include "VisaLibrary.h"

namespace visatest {

using fake::Bytes;
using nodetest::NodeScheme;
using nodetest::Texts;


using fake::Bytes;
using nodetest::NodeScheme;
using nodetest::Texts;

inline bool IsModeGet(const Bytes& r)
{
    return fake::Command(r) == FlowCore::OB_GET && fake::Id(r) == 3;
}

// The instrument answers the connection's reset after a pause, so that every packet a test
// queues at the start is in the node's queue before the first one is looked at.
inline fake::Instrument::Script SlowConnect(fake::Instrument::Script script)
{
    return [script = std::move(script), first = std::make_shared<std::atomic<bool>>(true)](const Bytes& r) {
        if (fake::Command(r) == FlowCore::OB_RESET && first->exchange(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return script(r);
    };
}

// Const(address) -> VISA; client source -> VISA.command -> client sink.
class QueueScheme {
public:
    QueueScheme(const std::string& address, const std::string& settings = {}, bool wired = true)
    {
        scheme.Node("address", "TNodeConst",
                    R"(<parameters class="CStringPacket" value=")" + address + R"("/>)")
            .Node("client", "TTestSource")
            .Node("visa", "TNodeVISA", settings.empty() ? std::string() : "<parameters " + settings + "/>")
            .Node("replies", "TTestSink")
            .Node("err", "TTestSink")
            .Wire("address.value", "visa.address")
            .Wire("client.out", "visa.command")
            .Wire("visa.error", "err.in");
        if (wired)
            scheme.Wire("visa.command", "replies.in", 50);
    }
    // Opens the scheme, queues `packets` at the client's wire, then starts: the node finds them
    // all waiting.
    void Start(std::vector<FlowCore::CBasePacket*> packets = {})
    {
        ASSERT_EQ(scheme.Open(), 0);
        for (FlowCore::CBasePacket* packet : packets)
            scheme.Source("client").Send(packet);
        scheme.Start();
    }
    std::vector<std::unique_ptr<FlowCore::CDevCommand>> Frames()
    {
        std::vector<std::unique_ptr<FlowCore::CDevCommand>> frames;
        for (auto& packet : scheme.Sink("replies").Copies())
            if (auto* frame = dynamic_cast<FlowCore::CDevCommand*>(packet.get())) {
                packet.release();
                frames.emplace_back(frame);
            }
        return frames;
    }
    // The client's frames handed on (tagged with a head id), without the unasked mode reports.
    std::vector<std::unique_ptr<FlowCore::CDevCommand>> Answers()
    {
        auto frames = Frames();
        std::vector<std::unique_ptr<FlowCore::CDevCommand>> answers;
        for (auto& f : frames)
            if (f->Size() >= 16 && (f->Block()[12] | (f->Block()[13] << 8)) != 0)
                answers.push_back(std::move(f));
        return answers;
    }
    bool WaitForAnswers(std::size_t n)
    {
        return scheme.PumpUntil([&] { return Answers().size() >= n; });
    }

    NodeScheme scheme{{"NodeVISA", "NodeConst"}};

};

// A client frame tagged with `tag` (head id).
inline FlowCore::CDevCommand* Frame(std::uint16_t command, std::uint32_t tag,
                             std::uint32_t timeout = FlowCore::CDevCommand::kNoTimeOut,
                             std::uint16_t body = 4)
{
    auto* frame = new FlowCore::CDevCommand(command, body, 0, 0, tag);
    frame->SetTimeOut(timeout);
    return frame;
}

inline std::uint32_t Tag(const FlowCore::CDevCommand& f)
{
    return f.Block()[12] | (f.Block()[13] << 8);
}
inline std::uint32_t Tag(const Bytes& r)
{
    return fake::Word(r, 12);
}

// The requests after the connection's reset, as "command:tag".
inline std::vector<std::string> Traffic(const fake::Instrument& instrument)
{
    std::vector<std::string> out;
    const auto requests = instrument.Requests();
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const Bytes& r = requests[i];
        if (IsModeGet(r) && Tag(r) == 0)
            out.push_back("mode?");
        else
            out.push_back(std::to_string(fake::Command(r)) + ":" + std::to_string(Tag(r)));
    }
    return out;
}

} // namespace visatest
