// The two-dimensional approximation node: a lookup with bilinear interpolation in a table. The
// table arrives as a matrix on "matrix" (row 0 of columns 1 .. C-1: the grid of first
// coordinates; column 0 of rows 1 .. R-1: the grid of second coordinates; the rest: the values).
// Each vector of second coordinates on "y", with the first coordinate on "x" (a number or a
// one-element vector for every point, or one value per point), leaves on "approx" with every
// second coordinate replaced by the table's value.
//
// Setting: `parametricx` (default false): true: the last packet on "x" is held and serves every
// later "y" vector; false: each "y" vector is paired with its own packet on "x".
#include <cstdint>
#include <memory>

#include "FlowCore/Interpolation.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeApprox2D";
constexpr const char* kProcess = "TNodeApprox2D::Process";

// Releases the packet waiting at `input` unread.
void Release(FlowCore::IInLinkPoint* input)
{
    input->GetPacketRef();
    input->ReleasePacket();
}

// The lookup reads row 0 and column 0 as grids and every column as long as column 0: a table
// needs at least one grid value on each axis and no column shorter or longer than the first.
bool TableServes(const FlowCore::CDoubleMatrix& table)
{
    if (table.Cols() < 2 || table.Rows() < 2)
        return false;
    for (std::uint32_t c = 0; c < table.Cols(); ++c) {
        const FlowCore::CDoubleVector* column = table[c];
        if (!column || column->Size() != table.Rows())
            return false;
    }
    return true;
}

class TNodeApprox2D : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeApprox2D)
public:
    void Process() override
    {
        if (vector && !vector->IsLinked()) {
            for (FlowCore::IInLinkPoint* input : {matrix, inx, iny})
                if (input && input->GetPacketReady())
                    Release(input);
        }
        TakeTable();
        TakeKeptX();
        LookUp();
        m_pending.Offer(*this, vector);
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        using namespace FlowCore;
        RegisterInLinkPoint("matrix", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
        RegisterInLinkPoint("x",
                            NodeKit::ClassesOf<CDoublePacket, CDoubleVector, CDoubleVectorPart>(),
                            lptData);
        RegisterInLinkPoint("y", NodeKit::ClassesOf<CDoubleVector, CDoubleVectorPart>(), lptData);
        RegisterOutLinkPoint("approx", NodeKit::ClassesOf<CDoubleVector>(), lptData);
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        m_heldX.reset();
        m_table.reset();
        m_pending.Clear();
        parametricx = false;
        const NodeKit::CSettings settings(parameters);
        if (settings.Given())
            parametricx = settings.Bool("parametricx", false);
        const char* site = "TNodeApprox2D::Initialize";
        if (!(matrix = GetInLinkPoint("matrix")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(matrix = GetInLinkPoint(\"matrix\"))!=NULL");
        if (!(inx = GetInLinkPoint("x")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "(inx = GetInLinkPoint(\"x\"))!=NULL");
        if (!(iny = GetInLinkPoint("y")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "(iny = GetInLinkPoint(\"y\"))!=NULL");
        if (!(vector = GetOutLinkPoint("approx")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site),
                                   "(vector = GetOutLinkPoint(\"approx\"))!=NULL");
        return 0;
    }

    int Finalize() override
    {
        m_heldX.reset();
        m_pending.Clear();
        m_table.reset();
        return 0;
    }

private:
    // A new table replaces the held one; a packet of another class is dropped.
    void TakeTable()
    {
        if (!matrix || !matrix->GetPacketReady())
            return;
        NodeKit::PacketPtr packet = NodeKit::TakePacket(matrix);
        if (NodeKit::PacketAs<FlowCore::CDoubleMatrix>(packet.get()))
            m_table.reset(static_cast<FlowCore::CDoubleMatrix*>(packet.release()));
    }

    // With `parametricx`, a new packet on "x" replaces the held one.
    void TakeKeptX()
    {
        if (!parametricx || !inx || !inx->GetPacketReady())
            return;
        NodeKit::PacketPtr packet = NodeKit::TakePacket(inx);
        if (!packet) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "(BPX = inx->GetPacketCopyAndRelease()) != NULL", Name());
            return;
        }
        m_heldX = std::move(packet);
    }

    // One "y" vector with its first coordinate, into the pending slot.
    void LookUp()
    {
        if (!m_pending.Empty() || !m_table || !iny || !iny->GetPacketReady())
            return;
        if (parametricx ? !m_heldX : !(inx && inx->GetPacketReady()))
            return;

        FlowCore::CBasePacket* BPX = parametricx ? m_heldX.get() : inx->GetPacketRef();
        if (!BPX)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "(BPX = inx->GetPacketRef()) != NULL", Name());
        auto* DVX = NodeKit::PacketAs<FlowCore::CDoubleVector>(BPX);
        auto* DPX = NodeKit::PacketAs<FlowCore::CDoublePacket>(BPX);
        if (!DVX && !DPX)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "((DVX = dynamic_cast<CDoubleVector*>(BPX)) != NULL) || "
                                   "((DPX = dynamic_cast<CDoublePacket*>(BPX)) != NULL)",
                                   Name());

        NodeKit::PacketPtr packet = NodeKit::TakePacket(iny);
        auto* DVY = NodeKit::PacketAs<FlowCore::CDoubleVector>(packet.get());
        bool serves = DVY != nullptr && (DVX || DPX);
        if (!DVY)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "(DVY = dynamic_cast<CDoubleVector*>"
                                   "(iny->GetPacketCopyAndRelease())) != NULL",
                                   Name());
        if (DVY && DVX && DVX->Size() != 1 && DVX->Size() != DVY->Size()) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "DVX->Size()==1 || (DVX->Size() == DVY->Size())", Name());
            // A longer "x" vector still has a value for every point; a shorter one has not.
            if (DVX->Size() < DVY->Size())
                serves = false;
        }
        if (serves && !TableServes(*m_table)) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "M->Cols()>=2 && M->Rows()>=2 && M[c]->Size()==M->Rows()",
                                   Name());
            serves = false;
        }

        if (serves) {
            double* values = DVY->Data();
            for (std::uint32_t i = 0; i < DVY->Size(); ++i) {
                double x = 0.0;
                if (DVX)
                    x = DVX->GetValue(DVX->Size() > 1 ? i : 0);
                else
                    x = DPX->GetValue();
                values[i] = FlowCore::GetInterpolationValue(*m_table, x, values[i]);
            }
        }
        if (!parametricx)
            inx->ReleasePacket();
        if (serves)
            m_pending.Put(std::move(packet));
    }

    // The last packet taken from "x" while `parametricx` is true.
    NodeKit::PacketPtr m_heldX;
    bool parametricx = false;
    std::unique_ptr<FlowCore::CDoubleMatrix> m_table;
    NodeKit::CPendingSlot m_pending;
    FlowCore::IInLinkPoint* matrix = nullptr;
    FlowCore::IInLinkPoint* inx = nullptr;
    FlowCore::IInLinkPoint* iny = nullptr;
    FlowCore::IOutLinkPoint* vector = nullptr;
};

} // namespace

PL_EXPORT_NODE(TNodeApprox2D)
