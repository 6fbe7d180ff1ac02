// The funnel node: joins the inputs "thread1" .. "threadN" into the output "thread". An index
// selects the input whose packets pass; the node keeps the latest packet of every input, so that
// selecting an input sends its latest packet at once. The index comes from the setting `index`
// and from packets at the input "index" (numbers, or the texts "true" and "1" for 1 and any
// other text for 0), which go on to the output "index" as numbers.
//
// Settings: `count` (default 5, read when the ports are registered), `index` (default -1: no
// input selected).
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeFunnel";
constexpr const char* kProcess = "TNodeFunnel::Process";
constexpr const char* kInitialize = "TNodeFunnel::Initialize";

FlowCore::CMetaClassSet ThreadClasses()
{
    using namespace FlowCore;
    return NodeKit::ClassesOf<CDevCommand, CDoubleVector, CDoubleVectorPart, CDoubleMatrix,
                              CDoublePacket, CStringPacket, CStructure>();
}

class TNodeFunnel : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeFunnel)
public:
    void Process() override
    {
        if (IndexToSend.Empty() && PacketToSend.Empty())
            TakeIndex();
        if (m_index != -1)
            TakeThreads();
        IndexToSend.Offer(*this, oIndex);
        PacketToSend.Offer(*this, oThread);
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        using namespace FlowCore;
        m_count = NodeKit::NumberedPortCount(NodeKit::CSettings(parameters), "count", 5,
                                             NODEKIT_SITE(kUnit, "TNodeFunnel::Register"), Name());
        RegisterInLinkPoint("index", NodeKit::ClassesOf<CStringPacket, CDoublePacket>(), lptData);
        RegisterOutLinkPoint("index", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterOutLinkPoint("thread", ThreadClasses(), lptData);
        NodeKit::RegisterNumberedInputs(*this, "thread", m_count, ThreadClasses());
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        PacketToSend.Clear();
        IndexToSend.Clear();
        if (!(iIndex = GetInLinkPoint("index")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize),
                                   "( iIndex = GetInLinkPoint(\"index\") )!=NULL");
        if (!(oIndex = GetOutLinkPoint("index")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize),
                                   "( oIndex = GetOutLinkPoint(\"index\") )!=NULL");
        m_index = parameters ? NodeKit::CSettings(parameters).Int("index", -1) : -1;
        iThread = NodeKit::FindNumberedInputs(*this, "thread", m_count);
        for (FlowCore::IInLinkPoint* point : iThread)
            if (!point)
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize), "iThread.back()");
        m_stored.clear();
        m_stored.resize(iThread.size());
        if (!(oThread = GetOutLinkPoint("thread")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize),
                                   "( oThread = GetOutLinkPoint(\"thread\") )!=NULL");
        return 0;
    }

    int Finalize() override
    {
        m_stored.clear();
        PacketToSend.Clear();
        IndexToSend.Clear();
        iThread.clear();
        return 0;
    }

private:
    bool Selectable(long long index) const
    {
        return index >= 0 && index < static_cast<long long>(iThread.size());
    }

    void TakeIndex()
    {
        if (!iIndex || !iIndex->GetPacketReady())
            return;
        NodeKit::PacketPtr packet = NodeKit::TakePacket(iIndex);
        long long idx = 0;
        if (auto* text = NodeKit::PacketAs<FlowCore::CStringPacket>(packet.get())) {
            const std::string value = text->GetString();
            idx = value == "true" || value == "1" ? 1 : 0;
            packet = std::make_unique<FlowCore::CDoublePacket>(double(idx));
        } else if (auto* number = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet.get())) {
            const double value = number->GetValue();
            // NaN and values beyond any input count as outside.
            idx = std::isfinite(value) && std::fabs(value) < 1e15
                      ? static_cast<long long>(value)
                      : std::numeric_limits<long long>::min();
        } else {
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, kProcess),
                NodeKit::WithMessage("1==0", NodeKit::Tr("Неверное значение на входе index")), Name());
            return;   // neither text nor number: dropped, the selection stays
        }
        IndexToSend.Put(std::move(packet));
        if (!Selectable(idx)) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "idx>=0 && idx<iThread.size()");
            return;
        }
        m_index = static_cast<int>(idx);
        if (m_stored[m_index])
            SendCopy(*m_stored[m_index]);
    }

    // Stores the next packet of each input in turn, until the selected one has yielded one.
    void TakeThreads()
    {
        for (std::size_t i = 0; i < iThread.size() && PacketToSend.Empty(); ++i) {
            if (!iThread[i] || !iThread[i]->GetPacketReady())
                continue;
            NodeKit::PacketPtr packet = NodeKit::TakePacket(iThread[i]);
            if (!packet)
                continue;
            m_stored[i] = std::move(packet);
            if (static_cast<int>(i) == m_index)
                SendCopy(*m_stored[i]);
        }
    }

    void SendCopy(const FlowCore::CBasePacket& stored)
    {
        PacketToSend.Put(stored.CopyPacket());
        if (PacketToSend.Empty())
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "PacketToSend", Name());
    }

    int m_count = 5;
    int m_index = -1;
    FlowCore::IInLinkPoint* iIndex = nullptr;
    FlowCore::IOutLinkPoint* oIndex = nullptr;
    FlowCore::IOutLinkPoint* oThread = nullptr;
    std::vector<FlowCore::IInLinkPoint*> iThread;
    std::vector<NodeKit::PacketPtr> m_stored;   // the latest packet of each input
    NodeKit::CPendingSlot PacketToSend;         // a copy for "thread"
    NodeKit::CPendingSlot IndexToSend;          // the index for "index"
};

} // namespace

PL_EXPORT_NODE(TNodeFunnel)
