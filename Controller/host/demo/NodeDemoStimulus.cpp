// Demo node: turns the display's "Stimulus" requests into the frequency bar's "minmax" vector,
// so that a drag on the diagram's measurement bar or a zoom of its stimulus axis sets the sweep
// the instrument measures. The input "state" takes the diagram node's state structures
// (source, request name, Val1, Val2); a "Stimulus" request (start and stop in hertz, as the
// demo schemes' channels carry the stimulus) leaves on "minmax" as the vector
// (Val1 × 1e-6, Val2 × 1e-6), in megahertz, start first. Every other structure ("Using" ...)
// is dropped.
//
// Process runs on the processor thread only; the node has no settings and saves nothing.
#include <memory>
#include <string>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"

namespace {

constexpr double kHertzToMegahertz = 1e-6;

class TNodeDemoStimulus : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDemoStimulus)
public:
    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("state");
        FlowCore::IOutLinkPoint* out = GetOutLinkPoint("minmax");
        for (;;) {
            if (m_pending) {
                if (TrySend(m_pending.get(), out) == FlowCore::PLT_ERROR_QUEUE_FULL)
                    return;   // the queue's room brings the next step
                m_pending.release();   // the queue's now, or deleted
            }
            if (!in->GetPacketReady())
                return;
            m_pending = RangeOf(in->GetPacketRef());
            in->ReleasePacket();
        }
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("state", {FlowCore::MetaClassOf<FlowCore::CStructure>()});
        RegisterOutLinkPoint("minmax", {FlowCore::MetaClassOf<FlowCore::CDoubleVector>()});
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override
    {
        m_pending.reset();
        return 0;
    }
    int Finalize() override
    {
        m_pending.reset();
        return 0;
    }
    int Serialize(PLCore::CXmlNode, const char*) override { return 0; }
    int Deserialize(PLCore::CXmlNode, const char*) override { return 0; }

private:
    // The range of a "Stimulus" request in megahertz; null for any other packet.
    static std::unique_ptr<FlowCore::CDoubleVector> RangeOf(FlowCore::CBasePacket* packet)
    {
        auto* state = dynamic_cast<FlowCore::CStructure*>(packet);
        if (!state || state->Count() != 4)
            return nullptr;
        auto* name = dynamic_cast<FlowCore::CStringPacket*>(state->Element(1));
        auto* start = dynamic_cast<FlowCore::CDoublePacket*>(state->Element(2));
        auto* stop = dynamic_cast<FlowCore::CDoublePacket*>(state->Element(3));
        if (!name || !start || !stop || std::string(name->GetString()) != "Stimulus")
            return nullptr;
        auto range = std::make_unique<FlowCore::CDoubleVector>(2);
        range->Data()[0] = start->GetValue() * kHertzToMegahertz;
        range->Data()[1] = stop->GetValue() * kHertzToMegahertz;
        return range;
    }

    std::unique_ptr<FlowCore::CDoubleVector> m_pending;   // refused by a full queue
};

} // namespace

PL_EXPORT_NODE(TNodeDemoStimulus)
