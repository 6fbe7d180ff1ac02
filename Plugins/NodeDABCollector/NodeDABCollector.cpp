// The block collector node: gathers blocks of a sweep into one vector of a target size and
// sends that vector on "out" when it is complete. The blocks arrive on "in" as vectors or as
// vector parts, which carry their offset and the full size of the sweep. The target size comes
// from a companion number on "size" when that input is wired; otherwise it is a part's full size
// (the part then lands at its own offset), or a whole vector's own length. When "reset" is wired
// every block needs a companion number there too: non-zero restarts the collection with that
// block.
//
// Setting: `cyclic` (default false): false: the vector is complete when the write position
// reaches its end; true: when as many values as its size have been gathered since the last
// output, wherever the collection began.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeDABCollector";
constexpr const char* kProcess = "TNodeDABCollector::Process";

// The packet waiting at `input`, read in place, when it is a number.
FlowCore::CDoublePacket* NumberAt(FlowCore::IInLinkPoint* input)
{
    return NodeKit::PacketAs<FlowCore::CDoublePacket>(input->GetPacketRef());
}

class TNodeDABCollector : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDABCollector)
public:
    // Goes on while blocks wait and the output takes what they make. Steps come only with
    // arrivals and with room at the output, so blocks that piled up while the output was
    // blocked, or behind a block that fills several targets, would otherwise wait for later
    // arrivals.
    void Process() override
    {
        for (;;) {
            if (!m_pending.Empty()) {
                m_pending.Offer(*this, out);
                if (!m_pending.Empty())
                    return;   // the queue's room brings the next step
            }
            if (!Collect())
                return;
        }
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        using namespace FlowCore;
        RegisterInLinkPoint("in", NodeKit::ClassesOf<CDoubleVector, CDoubleVectorPart>(),
                            lptData);
        RegisterInLinkPoint("size", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterInLinkPoint("reset", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterOutLinkPoint("out", NodeKit::ClassesOf<CDoubleVector>(), lptData);
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        m_blockPos = 0;
        m_writePos = 0;
        m_collected = 0;
        m_target.reset();
        m_pending.Clear();
        cyclic = false;
        const NodeKit::CSettings settings(parameters);
        if (settings.Given())
            cyclic = settings.Bool("cyclic", false);
        in = GetInLinkPoint("in");
        size = GetInLinkPoint("size");
        reset = GetInLinkPoint("reset");
        out = GetOutLinkPoint("out");
        if (!in || !size || !reset || !out)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeDABCollector::Initialize"),
                                   "in!=NULL && size!=NULL && reset!=NULL && out!=NULL");
        return 0;
    }

    int Finalize() override
    {
        m_target.reset();
        m_pending.Clear();
        return 0;
    }

private:
    // The block and its companions leave their inputs.
    void ReleaseBlock(bool sizeWired, bool resetWired)
    {
        in->ReleasePacket();
        if (sizeWired)
            size->ReleasePacket();
        if (resetWired)
            reset->ReleasePacket();
    }

    // `count` values of the block from the block position into the target from the write
    // position; the caller keeps both ranges inside their vectors.
    void CopyValues(const FlowCore::CDoubleVector& block, std::uint32_t count)
    {
        if (count > 0)
            std::copy_n(block.Data() + m_blockPos, count, m_target->Data() + m_writePos);
    }

    // One round of the collection: at most one block, or the rest of one. False when nothing
    // was there to use.
    bool Collect()
    {
        if (!in || !size || !reset || !out || !in->GetPacketReady())
            return false;
        const bool sizeWired = size->IsLinked();
        const bool resetWired = reset->IsLinked();
        if ((sizeWired && !size->GetPacketReady()) || (resetWired && !reset->GetPacketReady()))
            return false;

        auto* block = NodeKit::PacketAs<FlowCore::CDoubleVector>(in->GetPacketRef());
        FlowCore::CDoublePacket* sizePacket = sizeWired ? NumberAt(size) : nullptr;
        FlowCore::CDoublePacket* resetPacket = resetWired ? NumberAt(reset) : nullptr;
        if (!out->IsLinked()) {
            ReleaseBlock(sizeWired, resetWired);
            return true;
        }
        if (!block) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "(pBlock = dynamic_cast<CDoubleVector*>(in->GetPacketRef())) "
                                   "!= NULL",
                                   Name());
            ReleaseBlock(sizeWired, resetWired);
            return true;
        }
        auto* part = dynamic_cast<FlowCore::CDoubleVectorPart*>(block);
        std::uint32_t n = block->Size();

        // Reset: only with a new block.
        if (resetPacket && m_blockPos == 0) {
            const double value = resetPacket->GetValue();
            if (!std::isnan(value) && value != 0.0) {
                m_writePos = 0;
                m_collected = 0;
            }
        }

        // Target size. A size packet that gives no positive size is reported and ignored.
        bool haveSize = false;
        std::uint32_t S = 0;
        if (sizePacket) {
            const double value = std::trunc(sizePacket->GetValue());
            if (value >= 1.0 && value <= 4294967295.0) {
                S = static_cast<std::uint32_t>(value);
                haveSize = true;
            } else {
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "S > 0 && S <= UINT32_MAX",
                                       Name());
            }
        }
        // A part placed by its own offset: the values beyond its full size have no place in the
        // target and are left out.
        const bool placedByOffset = !haveSize && part;
        if (placedByOffset) {
            S = part->FullSize();
            m_writePos = part->Offset();
            m_blockPos = 0;
            const std::uint32_t room = m_writePos < S ? S - m_writePos : 0;
            if (n > room) {
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "Offset+VecSize<=FullSize",
                                       Name());
                n = room;
            }
        } else if (!haveSize) {
            S = n;   // a whole vector is a whole target
        }
        if (S == 0) {   // nothing to collect into
            ReleaseBlock(sizeWired, resetWired);
            return true;
        }

        // Pass-through: the block already is the whole target.
        if (S == block->Size() && m_blockPos == m_writePos) {
            m_pending.Put(NodeKit::TakePacket(in));
            if (sizeWired)
                size->ReleasePacket();
            if (resetWired)
                reset->ReleasePacket();
            return true;
        }

        try {
            if (!m_target) {
                m_target = std::make_unique<FlowCore::CDoubleVector>(S);
            } else if (m_target->Size() != S) {
                m_collected = 0;
                m_writePos = part && (cyclic || placedByOffset) ? part->Offset() : 0;
                m_blockPos = 0;
                m_target->resize(S);
            }
        } catch (const std::bad_alloc&) {
            // A target the memory does not hold: like a size that cannot be collected into,
            // reported, and the block goes with its companions; the next block starts anew.
            NodeKit::ReportFailure(
                NODEKIT_SITE(kUnit, kProcess),
                NodeKit::WithMessage("m_target != NULL",
                                     NodeKit::Tr("Недостаточно памяти для вектора размером") +
                                         " " + std::to_string(S)),
                Name());
            m_target.reset();
            m_writePos = 0;
            m_collected = 0;
            m_blockPos = 0;
            ReleaseBlock(sizeWired, resetWired);
            return true;
        }

        // Copy, never past the end of the target.
        const std::uint32_t room = m_writePos < S ? S - m_writePos : 0;
        const std::uint32_t left = n > m_blockPos ? n - m_blockPos : 0;
        std::uint32_t copied = 0;
        if (!cyclic) {
            const std::uint32_t count = std::min(left, room);
            CopyValues(*block, count);
            m_writePos += count;
            m_blockPos += count;
            copied = count;
            if (count == 0)
                m_blockPos = n;   // no room at all: the rest cannot be placed
        } else {
            const std::uint32_t cycleLeft = m_collected < S ? S - m_collected : 0;
            const std::uint32_t count = std::min(left, cycleLeft);
            const std::uint32_t count1 = std::min(count, room);
            if (count != count1)
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "count == count1", Name());
            CopyValues(*block, count1);
            m_writePos += count1;
            m_collected += count;
            m_blockPos += count;
            copied = count;
            if (count == 0)
                m_blockPos = n;
        }

        if (m_blockPos >= n) {
            m_blockPos = 0;
            ReleaseBlock(sizeWired, resetWired);
        }

        const bool complete = cyclic ? m_collected == m_target->Size()
                                     : copied > 0 && m_writePos == m_target->Size();
        if (complete) {
            m_writePos = 0;
            m_collected = 0;
            m_pending.Put(m_target.release());
        }
        return true;
    }

    FlowCore::IInLinkPoint* in = nullptr;
    FlowCore::IInLinkPoint* size = nullptr;
    FlowCore::IInLinkPoint* reset = nullptr;
    FlowCore::IOutLinkPoint* out = nullptr;
    // Values of the current block already used; 0 for a new block.
    std::uint32_t m_blockPos = 0;
    // Index in the target where the next value goes.
    std::uint32_t m_writePos = 0;
    // Values gathered in the current cycle (cyclic mode).
    std::uint32_t m_collected = 0;
    bool cyclic = false;
    // The vector being filled; none between outputs.
    std::unique_ptr<FlowCore::CDoubleVector> m_target;
    NodeKit::CPendingSlot m_pending;
};

} // namespace

PL_EXPORT_NODE(TNodeDABCollector)
