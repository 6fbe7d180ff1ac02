#pragma once
// The sweeper's "frequency" packets as texts, for its suites.

#include <memory>
#include <sstream>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "TestSupport/NodeScheme.h"

namespace sweepertest {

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
