// The constant node: at each run it makes one packet from its scheme parameters and sends it
// once through its output "value".
//
// The parameters element is itself the packet's XML form: its attribute `class` names the packet
// class, the rest carries the data (<parameters class="CDoublePacket" value="1.5"/>).
#include "FlowCore/Object.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace {

constexpr const char* kUnit = "NodeConst";

class TNodeConst : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeConst)
public:
    // Offers the run's packet until the queue takes it (or the output turns out unwired).
    void Process() override { PacketToSend.Offer(*this, m_value); }

protected:
    int Register(PLCore::CXmlNode) override
    {
        using namespace FlowCore;
        RegisterOutLinkPoint("value",
                             NodeKit::ClassesOf<CStringPacket, CDoubleVector, CDoubleMatrix,
                                                CDoublePacket, CDevCommand, CStructure>(),
                             lptData);
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        PacketToSend.Clear();
        m_value = GetOutLinkPoint("value");
        if (!m_value || !m_value->IsLinked())
            return 0;   // nobody listens: no packet this run
        if (!parameters) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeConst::Initialize"), "ANode!=NULL");
            return 0;
        }
        PLCore::CXmlNode element = PLCore::GetElement(parameters);
        if (!element) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeConst::Initialize"),
                                   "(pElement = GetElement(ANode))!=NULL");
            return 0;
        }
        FlowCore::CSerializableObject* object = FlowCore::CClassFactory::Create(element);
        auto* packet = dynamic_cast<FlowCore::CBasePacket*>(object);
        if (packet)
            PacketToSend.Put(packet);
        else
            delete object;
        if (PacketToSend.Empty())
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, "TNodeConst::Initialize"),
                NodeKit::WithMessage("PacketToSend",
                                     NodeKit::Tr("Невозможно десериализировать объект")),
                Name());
        return 0;
    }

    int Finalize() override
    {
        PacketToSend.Clear();
        return 0;
    }

private:
    FlowCore::IOutLinkPoint* m_value = nullptr;
    // The run's packet until the queue takes it.
    NodeKit::CPendingSlot PacketToSend;
};

} // namespace

PL_EXPORT_NODE(TNodeConst)
