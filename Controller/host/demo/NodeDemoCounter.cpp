// Demo node: counts the numbers arriving at its input "in" and adds them up, and keeps the last
// text arriving at its input "text" with the number of texts.
//
// Parameters: `expect`, the packets a run waits for on each wired input before the node is
// ready to finish (0: none). Saved state: <parameters count="N" sum="S" texts="T" last="..."/>,
// restored from a profile, so a counter goes on from where the last run stopped.
#include <atomic>
#include <mutex>
#include <string>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace {

class TNodeDemoCounter : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDemoCounter)
public:
    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
        while (in->GetPacketReady()) {
            if (auto* number = dynamic_cast<FlowCore::CDoublePacket*>(in->GetPacketRef())) {
                m_count.fetch_add(1);
                m_sum.store(m_sum.load() + number->GetValue());
                m_runNumbers.fetch_add(1);
            }
            in->ReleasePacket();
        }
        FlowCore::IInLinkPoint* text = GetInLinkPoint("text");
        while (text->GetPacketReady()) {
            if (auto* packet = dynamic_cast<FlowCore::CStringPacket*>(text->GetPacketRef())) {
                std::lock_guard lock(m_mutex);
                m_last = packet->GetString();
                ++m_texts;
                m_runTexts.fetch_add(1);
            }
            text->ReleasePacket();
        }
    }

    // Ready once the expected packets were counted and nothing waits at the inputs.
    bool GetReadyFinalize() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
        FlowCore::IInLinkPoint* text = GetInLinkPoint("text");
        if (in->GetPacketReady() || text->GetPacketReady())
            return false;
        return (!in->IsLinked() || m_runNumbers.load() >= m_expect) &&
               (!text->IsLinked() || m_runTexts.load() >= m_expect);
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        RegisterInLinkPoint("in", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        RegisterInLinkPoint("text", {FlowCore::MetaClassOf<FlowCore::CStringPacket>()});
        m_expect = PLCore::GetNodeIntValue(parameters, "@expect", 0);
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override
    {
        m_runNumbers.store(0);
        m_runTexts.store(0);
        return 0;
    }
    int Finalize() override { return 0; }
    int Serialize(PLCore::CXmlNode element, const char*) override
    {
        PLCore::AddAttribute(element, "count", static_cast<int>(m_count.load()));
        PLCore::AddAttribute(element, "sum", m_sum.load());
        std::lock_guard lock(m_mutex);
        PLCore::AddAttribute(element, "texts", m_texts);
        PLCore::AddAttribute(element, "last", m_last);
        return 0;
    }
    int Deserialize(PLCore::CXmlNode element, const char*) override
    {
        m_count.store(PLCore::GetNodeIntValue(element, "@count", 0));
        m_sum.store(PLCore::GetNodeDoubleValue(element, "@sum", 0.0));
        std::lock_guard lock(m_mutex);
        m_texts = PLCore::GetNodeIntValue(element, "@texts", 0);
        m_last = PLCore::GetNodeStringValue(element, "@last");
        return 0;
    }

private:
    int m_expect = 0;
    std::atomic<int> m_count{0};
    std::atomic<double> m_sum{0.0};
    std::atomic<int> m_runNumbers{0};
    std::atomic<int> m_runTexts{0};
    std::mutex m_mutex;   // guards the text state
    int m_texts = 0;
    std::string m_last;
};

} // namespace

PL_EXPORT_NODE(TNodeDemoCounter)
