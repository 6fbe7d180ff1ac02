#pragma once
// The run wizard node "rw" in a scheme of test nodes: sources on its inputs ("echo" -> command,
// "vec" -> vector, "rst" -> reset, "idx" -> index, "ctl" -> mask / caption / err_msg by need)
// and sinks on its outputs ("cmd" <- command, "index" <- index, "corr" <- correction). The
// node class is the one built into the suite, so the tests reach its operations.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "NodeRunWizard.h"
#include "RunLogic.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/NodeScheme.h"

namespace runwizardtest {

using nodetest::NodeScheme;
using nodetest::Texts;
using RunWizard::TNodeRunWizard;

inline nodetest::SNodeClass NodeClass()
{
    return {"TNodeRunWizard", [] { return new TNodeRunWizard(); }};
}

// "OB_TEST", "OB_RUN 0x1407", "OB_RESET", "OB_SET P_RF_OUT 1".
inline std::string Describe(const FlowCore::CDevCommand& frame)
{
    if (frame.Command() == FlowCore::OB_RUN) {
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id |= std::uint32_t{frame.Head()[12 + i]} << (8 * i);
        char text[32];
        std::snprintf(text, sizeof text, "OB_RUN 0x%X", id);
        return text;
    }
    return devicetest::Summary(frame);
}

// A data part of `size` points at `offset` of a sweep of `fullSize`.
inline FlowCore::CDoubleVectorPart* Part(int offset, int size, int fullSize)
{
    return new FlowCore::CDoubleVectorPart(static_cast<std::uint32_t>(size),
                                           static_cast<std::uint32_t>(fullSize),
                                           static_cast<std::uint32_t>(offset));
}

inline Texts Frames(NodeScheme& scheme, const std::string& sink)
{
    Texts frames;
    for (const auto& packet : scheme.Sink(sink).Copies())
        if (auto* frame = dynamic_cast<FlowCore::CDevCommand*>(packet.get()))
            frames.push_back(Describe(*frame));
    return frames;
}

// The scheme with the given wires; `inputs` and `outputs` name the node's wired ports.
struct RunWizardScheme {
    explicit RunWizardScheme(const std::string& parameters, std::vector<std::string> inputs,
                             std::vector<std::string> outputs = {"command"},
                             std::vector<nodetest::SNodeClass> more = {})
        : scheme(std::vector<std::string>{}, WithNode(std::move(more)))
    {
        scheme.Node("rw", "TNodeRunWizard", parameters);
        for (const std::string& input : inputs)
            scheme.Node("in_" + input, "TTestSource").Wire("in_" + input + ".out", "rw." + input);
        for (const std::string& output : outputs)
            scheme.Node("out_" + output, "TTestSink").Wire("rw." + output, "out_" + output + ".in");
    }

    static std::vector<nodetest::SNodeClass> WithNode(std::vector<nodetest::SNodeClass> more)
    {
        more.push_back(NodeClass());
        return more;
    }

    // Opens and starts the scheme and lets the first step send the start's OB_TEST frame.
    TNodeRunWizard& Start()
    {
        EXPECT_EQ(scheme.Open(), 0);
        scheme.Start();
        EXPECT_TRUE(scheme.Settle());
        node = dynamic_cast<TNodeRunWizard*>(scheme.Find("rw"));
        EXPECT_NE(node, nullptr);
        return *node;
    }

    void Send(const std::string& input, FlowCore::CBasePacket* packet)
    {
        scheme.Source("in_" + input).Send(packet);
    }
    // An echo on "command", processed.
    void Echo(FlowCore::CDevCommand* frame)
    {
        Send("command", frame);
        EXPECT_TRUE(scheme.Settle());
    }
    // A packet for a handler input, handled on the user-interface thread.
    void Handle(const std::string& input, FlowCore::CBasePacket* packet)
    {
        Send(input, packet);
        EXPECT_TRUE(scheme.Settle()); // serves the UI loop, where the handler runs
    }
    // The frames on "command" after the start's OB_TEST frame.
    Texts Sent()
    {
        EXPECT_TRUE(scheme.Settle());
        Texts frames = Frames(scheme, "out_command");
        if (!frames.empty() && frames.front() == "OB_TEST")
            frames.erase(frames.begin());
        return frames;
    }

    TNodeRunWizard& Node() { return *node; }

    NodeScheme scheme;
    TNodeRunWizard* node = nullptr;
};

} // namespace runwizardtest
