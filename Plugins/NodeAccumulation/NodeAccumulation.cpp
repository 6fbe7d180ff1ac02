// The accumulation node: averages measured matrices over successive sweeps. Each column of a
// matrix on "matrix" (one trace) goes through its own running-average accumulator and the matrix
// leaves on "accmatrix" with the averaged values. Every matrix needs its companion on "reset":
// 0 goes on averaging, any other value starts anew. A number on "factor" sets the number of
// sweeps averaged and is passed on through "newfactor"; "cycles" tells the progress as a text
// ("3/10").
//
// The node has no settings.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Accumulation.h"

namespace {

constexpr const char* kUnit = "NodeAccumulation";

// The factor packet's value truncated toward zero. Values beyond the integer range saturate,
// so that they reach the accumulators as the largest factor; NaN counts as 0.
std::int32_t TruncatedFactor(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

class TNodeAccumulation : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeAccumulation)
public:
    void Process() override
    {
        TakeFactor();
        if (AverageMatrix())
            MakeCyclesText();
        m_pendingMatrix.Offer(*this, out);
        m_pendingCycles.Offer(*this, cycles);
        m_pendingFactor.Offer(*this, newfactor);
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        using namespace FlowCore;
        RegisterOutLinkPoint("accmatrix", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
        RegisterOutLinkPoint("cycles", NodeKit::ClassesOf<CStringPacket>(), lptData);
        RegisterOutLinkPoint("newfactor", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterInLinkPoint("matrix", NodeKit::ClassesOf<CDoubleMatrix>(), lptData);
        RegisterInLinkPoint("reset", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterInLinkPoint("factor", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        return 0;
    }

    // The accumulators stay as they are: Finalize has emptied them.
    int Initialize(PLCore::CXmlNode) override
    {
        m_pendingMatrix.Clear();
        m_pendingCycles.Clear();
        m_pendingFactor.Clear();
        m_factor = 1;
        const char* site = "TNodeAccumulation::Initialize";
        if (!(in = GetInLinkPoint("matrix")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "in!=NULL");
        if (!(reset = GetInLinkPoint("reset")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "reset!=NULL");
        if (!(factor = GetInLinkPoint("factor")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "factor!=NULL");
        if (!(out = GetOutLinkPoint("accmatrix")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "out!=NULL");
        if (!(cycles = GetOutLinkPoint("cycles")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "cycles!=NULL");
        if (!(newfactor = GetOutLinkPoint("newfactor")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "newfactor!=NULL");
        return 0;
    }

    int Finalize() override
    {
        m_pendingMatrix.Clear();
        m_pendingCycles.Clear();
        m_pendingFactor.Clear();
        while (!m_accumulators.empty())
            m_accumulators.pop_back();
        return 0;
    }

private:
    // A new factor, taken while no earlier one waits to be passed on.
    void TakeFactor()
    {
        if (!factor || !m_pendingFactor.Empty() || !factor->GetPacketReady())
            return;
        NodeKit::PacketPtr packet = NodeKit::TakePacket(factor);
        auto* number = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet.get());
        if (!number) {
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, "TNodeAccumulation::Process"),
                "(pFactor = dynamic_cast<CDoublePacket*>(factor->GetPacketCopyAndRelease())) "
                "!= NULL",
                Name());
            return;
        }
        m_factor = TruncatedFactor(number->GetValue());
        // The accumulators take the factor as an unsigned count: a negative one becomes large
        // and is clamped to the largest factor.
        for (const auto& accumulator : m_accumulators)
            accumulator->SetFactor(static_cast<unsigned>(m_factor));
        m_pendingFactor.Put(std::move(packet));
    }

    // One matrix and its reset packet; true when both were taken, the matrix being one.
    bool AverageMatrix()
    {
        if (!in || !reset || !m_pendingMatrix.Empty() || !in->GetPacketReady() ||
            !reset->GetPacketReady())
            return false;
        const char* site = "TNodeAccumulation::Process";

        bool restart = false;
        bool resetTaken = false;
        if (auto* value = NodeKit::PacketAs<FlowCore::CDoublePacket>(reset->GetPacketRef())) {
            const double v = value->GetValue();
            restart = !std::isnan(v) && v != 0.0;
            reset->ReleasePacket();
            resetTaken = true;
        } else {
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, site),
                "(pReset = dynamic_cast<CDoublePacket*>(reset->GetPacketRef())) != NULL", Name());
        }

        NodeKit::PacketPtr packet = NodeKit::TakePacket(in);
        auto* matrix = NodeKit::PacketAs<FlowCore::CDoubleMatrix>(packet.get());
        if (!matrix) {
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, site),
                "(pMatrix = dynamic_cast<CDoubleMatrix*>(in->GetPacketCopyAndRelease())) != NULL",
                Name());
            return false;
        }

        for (std::uint32_t c = 0; c < matrix->Cols(); ++c) {
            if (c == m_accumulators.size()) {
                auto accumulator = std::make_unique<PLCore::CAccumulation>();
                accumulator->SetFactor(static_cast<unsigned>(m_factor));
                accumulator->SetMode(PLCore::amAverage);
                m_accumulators.push_back(std::move(accumulator));
            }
            FlowCore::CDoubleVector* column = (*matrix)[c];
            if (!column)
                continue;
            const std::uint32_t size = column->Size();
            std::uint32_t fullSize = size;
            std::uint32_t offset = 0;
            if (auto* part = dynamic_cast<FlowCore::CDoubleVectorPart*>(column)) {
                fullSize = part->FullSize();
                offset = part->Offset();
                // A block that does not lie inside its sweep is left as it came, and the
                // column's accumulator keeps what it holds.
                if (offset >= fullSize) {
                    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "offset>=0 && offset<size",
                                           Name());
                    continue;
                }
                if (std::uint64_t(offset) + size > fullSize) {
                    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, site), "offset+count<=size",
                                           Name());
                    continue;
                }
            }
            PLCore::CAccumulation& accumulator = *m_accumulators[c];
            if (restart)
                accumulator.Reset();
            int first = static_cast<int>(offset);
            int count = static_cast<int>(size);
            accumulator.Process(fullSize, first, count, column->Data(), nullptr);
        }
        m_pendingMatrix.Put(std::move(packet));
        return resetTaken;
    }

    // The progress of the first accumulator, when "cycles" listens and no text still waits.
    void MakeCyclesText()
    {
        if (!cycles || !cycles->IsLinked() || m_accumulators.empty() || !m_pendingCycles.Empty())
            return;
        const PLCore::CAccumulation& first = *m_accumulators.front();
        const std::string text = std::to_string(static_cast<int>(first.GetCyclesNumber())) + "/" +
                                 std::to_string(static_cast<int>(first.GetFactor()));
        m_pendingCycles.Put(new FlowCore::CStringPacket(text.c_str()));
    }

    FlowCore::IOutLinkPoint* out = nullptr;
    FlowCore::IOutLinkPoint* cycles = nullptr;
    FlowCore::IOutLinkPoint* newfactor = nullptr;
    FlowCore::IInLinkPoint* in = nullptr;
    FlowCore::IInLinkPoint* reset = nullptr;
    FlowCore::IInLinkPoint* factor = nullptr;
    NodeKit::CPendingSlot m_pendingMatrix;
    NodeKit::CPendingSlot m_pendingCycles;
    NodeKit::CPendingSlot m_pendingFactor;
    // One per matrix column, in column order.
    std::vector<std::unique_ptr<PLCore::CAccumulation>> m_accumulators;
    std::int32_t m_factor = 1;
};

} // namespace

PL_EXPORT_NODE(TNodeAccumulation)
