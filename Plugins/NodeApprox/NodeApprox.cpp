// The approximation node: a table lookup with linear interpolation. A table arrives as two
// vectors, abscissas on "vecx" and ordinates on "vecy"; each packet on "appx" (a number or a
// vector) leaves on "appy" with every abscissa replaced by the interpolated ordinate, and "inter"
// tells with 1.0 or 0.0 whether any value fell strictly between two table points.
//
// Setting: `parametric` (default true): the table serves every later packet on "appx" until a
// new one arrives; false: a table serves one packet and is then dropped.
#include <cstdint>
#include <memory>

#include "FlowCore/Interpolation.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeApprox";

class TNodeApprox : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeApprox)
public:
    void Process() override
    {
        TakeTable();
        LookUp();
        m_pendingAppY.Offer(*this, oAppY);
        if (oInter && oInter->IsLinked())
            m_pendingInter.Offer(*this, oInter);
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        using namespace FlowCore;
        const CMetaClassSet vectors = NodeKit::ClassesOf<CDoubleVector, CDoubleVectorPart>();
        const CMetaClassSet values =
            NodeKit::ClassesOf<CDoubleVector, CDoubleVectorPart, CDoublePacket>();
        RegisterInLinkPoint("vecx", vectors, lptData);
        RegisterInLinkPoint("vecy", vectors, lptData);
        RegisterInLinkPoint("appx", values, lptData);
        RegisterOutLinkPoint("appy", values, lptData);
        RegisterOutLinkPoint("inter", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        m_pendingAppY.Clear();
        m_pendingInter.Clear();
        DropTable();
        parametric = true;
        const NodeKit::CSettings settings(parameters);
        if (settings.Given())
            parametric = settings.Bool("parametric", true);
        const char* site = "TNodeApprox::Initialize";
        if (!(iVecX = GetInLinkPoint("vecx")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(iVecX = GetInLinkPoint(\"vecx\"))!=NULL");
        if (!(iVecY = GetInLinkPoint("vecy")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(iVecY = GetInLinkPoint(\"vecy\"))!=NULL");
        if (!(iAppX = GetInLinkPoint("appx")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(iAppX = GetInLinkPoint(\"appx\"))!=NULL");
        if (!(oAppY = GetOutLinkPoint("appy")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(oAppY = GetOutLinkPoint(\"appy\"))!=NULL");
        if (!(oInter = GetOutLinkPoint("inter")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(oInter = GetOutLinkPoint(\"inter\"))!=NULL");
        return 0;
    }

    int Finalize() override
    {
        m_pendingAppY.Clear();
        m_pendingInter.Clear();
        DropTable();
        return 0;
    }

private:
    void DropTable()
    {
        VectorX.reset();
        VectorY.reset();
    }

    bool HaveTable() const { return VectorX && VectorY; }

    // A new pair of table vectors, taken while neither output has a packet waiting.
    void TakeTable()
    {
        if (!iVecX || !iVecY || !m_pendingAppY.Empty() || !m_pendingInter.Empty() ||
            !iVecX->GetPacketReady() || !iVecY->GetPacketReady())
            return;
        DropTable();
        const char* site = "TNodeApprox::Process";
        NodeKit::PacketPtr x = NodeKit::TakePacket(iVecX);
        if (NodeKit::PacketAs<FlowCore::CDoubleVector>(x.get()))
            VectorX.reset(static_cast<FlowCore::CDoubleVector*>(x.release()));
        else
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(VectorX = dynamic_cast<CDoubleVector *>"
                                   "(iVecX->GetPacketCopyAndRelease())) != NULL",
                                   Name());
        NodeKit::PacketPtr y = NodeKit::TakePacket(iVecY);
        if (NodeKit::PacketAs<FlowCore::CDoubleVector>(y.get()))
            VectorY.reset(static_cast<FlowCore::CDoubleVector*>(y.release()));
        else
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(VectorY = dynamic_cast<CDoubleVector *>"
                                   "(iVecY->GetPacketCopyAndRelease())) != NULL",
                                   Name());
        // The lookup reads an ordinate for every abscissa: a table without abscissas, or with
        // fewer ordinates than abscissas, cannot serve and is dropped.
        if (HaveTable() && (VectorX->Size() == 0 || VectorY->Size() < VectorX->Size())) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "VectorX->Size()>0 && VectorY->Size()>=VectorX->Size()",
                                   Name());
            DropTable();
        }
    }

    // One packet of abscissas through the table.
    void LookUp()
    {
        if (!iAppX || !m_pendingAppY.Empty() || !iAppX->GetPacketReady() || !HaveTable())
            return;
        NodeKit::PacketPtr packet = NodeKit::TakePacket(iAppX);
        if (!packet)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeApprox::Process"),
                                   "(pPacket = iAppX->GetPacketCopyAndRelease())!=NULL", Name());
        auto* pVector = NodeKit::PacketAs<FlowCore::CDoubleVector>(packet.get());
        auto* pScalar = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet.get());
        bool interpolated = false;
        if (pVector) {
            double* values = pVector->Data();
            for (std::uint32_t i = 0; i < pVector->Size(); ++i) {
                bool flag = false;
                values[i] = FlowCore::GetInterpolationValue(*VectorX, *VectorY, values[i], &flag);
                interpolated = interpolated || flag;
            }
        } else if (pScalar) {
            pScalar->SetValue(FlowCore::GetInterpolationValue(*VectorX, *VectorY,
                                                              pScalar->GetValue(), &interpolated));
        }
        if (pVector || pScalar) {
            m_pendingAppY.Put(std::move(packet));
            if (oInter && oInter->IsLinked()) {
                m_pendingInter.Clear();
                m_pendingInter.Put(new FlowCore::CDoublePacket(interpolated ? 1.0 : 0.0));
            }
        } else if (packet) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeApprox::Process"),
                                   "!(pVector==NULL && pScalar==NULL)", Name());
        }
        if (!parametric)
            DropTable();
    }

    FlowCore::IInLinkPoint* iAppX = nullptr;
    FlowCore::IInLinkPoint* iVecX = nullptr;
    FlowCore::IInLinkPoint* iVecY = nullptr;
    FlowCore::IOutLinkPoint* oAppY = nullptr;
    FlowCore::IOutLinkPoint* oInter = nullptr;
    // The table: abscissas and ordinates.
    std::unique_ptr<FlowCore::CDoubleVector> VectorX;
    std::unique_ptr<FlowCore::CDoubleVector> VectorY;
    NodeKit::CPendingSlot m_pendingAppY;
    NodeKit::CPendingSlot m_pendingInter;
    bool parametric = true;
};

} // namespace

PL_EXPORT_NODE(TNodeApprox)
