// A node library for the tests: one node class with one input and one output.
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"

namespace {

class TTestNode : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TTestNode)
protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        RegisterOutLinkPoint("out", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }
};

} // namespace

PL_EXPORT_NODE(TTestNode)
