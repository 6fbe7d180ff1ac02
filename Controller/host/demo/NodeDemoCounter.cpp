// Demo node: counts the numbers arriving at its input "in" and adds them up.
//
// Saved state: <parameters count="N" sum="S"/>, restored from a profile, so a counter goes on
// from where the last run stopped.
#include <atomic>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace {

class TNodeDemoCounter : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDemoCounter)
public:
    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint(0u);
        while (in->GetPacketReady()) {
            if (auto* number = dynamic_cast<FlowCore::CDoublePacket*>(in->GetPacketRef())) {
                m_count.fetch_add(1);
                m_sum.store(m_sum.load() + number->GetValue());
            }
            in->ReleasePacket();
        }
    }

    // Ready once everything that arrived was counted.
    bool GetReadyFinalize() override { return !GetInLinkPoint(0u)->GetPacketReady(); }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }
    int Serialize(PLCore::CXmlNode element, const char*) override
    {
        PLCore::AddAttribute(element, "count", static_cast<int>(m_count.load()));
        PLCore::AddAttribute(element, "sum", m_sum.load());
        return 0;
    }
    int Deserialize(PLCore::CXmlNode element, const char*) override
    {
        m_count.store(PLCore::GetNodeIntValue(element, "@count", 0));
        m_sum.store(PLCore::GetNodeDoubleValue(element, "@sum", 0.0));
        return 0;
    }

private:
    std::atomic<int> m_count{0};
    std::atomic<double> m_sum{0.0};
};

} // namespace

PL_EXPORT_NODE(TNodeDemoCounter)
