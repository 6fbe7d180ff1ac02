// Demo node: sends the numbers 1, 2, 3 ... through its output "out", as many as the queue takes
// on each processing step, up to `count` packets (0: without end).
//
// Parameters: <parameters count="1000"/>. Saved state: <parameters sent="N"/>, a report only.
#include <atomic>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace {

class TNodeDemoGenerator : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDemoGenerator)
public:
    ~TNodeDemoGenerator() override { delete m_pending; }

    void Process() override
    {
        FlowCore::IOutLinkPoint* out = GetOutLinkPoint(0u);
        if (!out->IsLinked())
            return;
        while (m_pending || m_count == 0 || m_sent.load() < m_count) {
            if (!m_pending)
                m_pending = new FlowCore::CDoublePacket(static_cast<double>(m_sent.load() + 1));
            if (TrySend(m_pending, out) != 0)
                return;   // queue full: sent again when it has room
            m_pending = nullptr;
            m_sent.fetch_add(1);
        }
    }

    // Ready once it sent its packets, or at once when its output goes nowhere (it never sends).
    bool GetReadyFinalize() override
    {
        return m_count == 0 || m_sent.load() >= m_count || !GetOutLinkPoint(0u)->IsLinked();
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        RegisterOutLinkPoint("out", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        m_count = PLCore::GetNodeIntValue(parameters, "@count", 0);
        if (m_count < 0)
            m_count = 0;
        return 0;
    }
    int Initialize(PLCore::CXmlNode parameters) override
    {
        m_sent.store(0);
        return 0;
    }
    int Finalize() override
    {
        delete m_pending;
        m_pending = nullptr;
        return 0;
    }
    int Serialize(PLCore::CXmlNode element, const char*) override
    {
        PLCore::AddAttribute(element, "sent", static_cast<int>(m_sent.load()));
        return 0;
    }
    int Deserialize(PLCore::CXmlNode, const char*) override { return 0; }

private:
    int m_count = 0;
    std::atomic<int> m_sent{0};
    FlowCore::CBasePacket* m_pending = nullptr;   // processor thread only
};

} // namespace

PL_EXPORT_NODE(TNodeDemoGenerator)
