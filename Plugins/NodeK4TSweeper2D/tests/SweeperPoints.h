#pragma once
// The sweeper's "frequency" packets as texts and the clients' settings, for its suites.

#include <memory>
#include <sstream>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/NodeScheme.h"

namespace sweepertest {

// A client's OB_SET of `id`.
inline FlowCore::CDevParameter* Parameter(std::uint16_t id, std::vector<double> values,
                                          std::uint8_t size, std::uint8_t fraction = 0)
{
    return devicetest::NewParameter(FlowCore::OB_SET, id, values, size, fraction);
}

// "value@offset/full" of every point.
inline nodetest::Texts
PointTexts(const std::vector<std::unique_ptr<FlowCore::CBasePacket>>& packets)
{
    nodetest::Texts texts;
    for (const auto& p : packets) {
        auto* part = dynamic_cast<FlowCore::CDoubleVectorPart*>(p.get());
        if (!part || part->Size() != 1) {
            texts.push_back("not a one-value part: " + nodetest::Describe(p.get()));
            continue;
        }
        std::ostringstream text;
        text.precision(12);
        text << part->GetValue(0) << '@' << part->Offset() << '/' << part->FullSize();
        texts.push_back(text.str());
    }
    return texts;
}

} // namespace sweepertest
