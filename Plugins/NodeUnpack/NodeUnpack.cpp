// The unpack node: spreads one packet at a time from its input "matrix" over the outputs
// "vector1" .. "vectorN": the columns of a matrix or the elements of a structure, the values of
// a vector, the bits of a number or the bytes of a data block, one packet per output. In mode
// "size" it sends the packet's element count instead, in mode "indexed" the element picked by
// a number at the input "index".
//
// Settings (read when the ports are registered): `operation` ("size", "indexed", anything else
// the default mode), `count` (default 4; 1 in mode "size").
//
// The packets made from one input packet leave from the highest output down to "vector1"; the
// next input packet is looked at only when all of them have left.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeUnpack";
constexpr const char* kProcess = "TNodeUnpack::Process";
constexpr const char* kInitialize = "TNodeUnpack::Initialize";

enum class EMode { Default, Size, Indexed };

// A number truncated toward zero to a 32-bit integer; values beyond that range are held at its
// ends, NaN gives 0.
std::int32_t TruncatedInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

class TNodeUnpack : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeUnpack)
public:
    ~TNodeUnpack() override { ClearPending(); }

    void Process() override
    {
        if (m_pending.empty() && value_i && value_i->GetPacketReady())
            Unpack();
        Send();
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        using namespace FlowCore;
        const NodeKit::CSettings settings(parameters);
        const std::string operation = settings.Text("operation", "default");
        m_mode = operation == "size" ? EMode::Size
               : operation == "indexed" ? EMode::Indexed
                                        : EMode::Default;
        m_count = m_mode == EMode::Size
                      ? 1
                      : NodeKit::NumberedPortCount(settings, "count", 4,
                                                   NODEKIT_SITE(kUnit, "TNodeUnpack::Register"),
                                                   Name());
        RegisterInLinkPoint("matrix",
                            NodeKit::ClassesOf<CDataBlock, CDoublePacket, CStructure, CDoubleVector,
                                               CDoubleMatrix>(),
                            lptData);
        NodeKit::RegisterNumberedOutputs(*this, "vector", m_count,
                                         NodeKit::ClassesOf<CDoubleVector, CDoubleMatrix, CDoublePacket>());
        if (m_mode == EMode::Indexed)
            RegisterInLinkPoint("index", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        return 0;
    }

    int Initialize(PLCore::CXmlNode) override
    {
        ClearPending();
        vec_o = NodeKit::FindNumberedOutputs(*this, "vector", m_count);
        for (FlowCore::IOutLinkPoint* point : vec_o)
            if (!point)
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize),
                                       "( vec_o = GetOutLinkPoint(sOutName) )!=NULL");
        if (!(value_i = GetInLinkPoint("matrix")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize),
                                   "(value_i = GetInLinkPoint(\"matrix\" ))!=NULL");
        iIndex = nullptr;
        if (m_mode == EMode::Indexed && !(iIndex = GetInLinkPoint("index")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize),
                                   "(iIndex = GetInLinkPoint(\"index\" ))!=NULL");
        return 0;
    }

    int Finalize() override
    {
        ClearPending();
        return 0;
    }

private:
    bool Wired(int output) const
    {
        return output >= 0 && output < static_cast<int>(vec_o.size()) && vec_o[output] &&
               vec_o[output]->IsLinked();
    }

    void Append(FlowCore::CBasePacket* packet, int output)
    {
        if (packet)
            m_pending.emplace_back(packet, output);
    }

    void Unpack()
    {
        FlowCore::CBasePacket* packet = value_i->GetPacketRef();
        auto* DM = NodeKit::PacketAs<FlowCore::CStructure>(packet);
        auto* DV = NodeKit::PacketAs<FlowCore::CDoubleVector>(packet);
        auto* DP = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet);
        auto* block = NodeKit::PacketAs<FlowCore::CDataBlock>(packet);
        // A block is unpacked into its bytes in the default mode; the other modes have no use
        // for it, and no mode for any other class.
        if (m_mode != EMode::Indexed && !DM && !DV && !DP && (!block || m_mode != EMode::Default))
            ReportWrongClass();
        switch (m_mode) {
        case EMode::Size:
            if (Wired(0)) {
                if (DM)
                    Append(new FlowCore::CDoublePacket(DM->Count()), 0);
                else if (DV)
                    Append(new FlowCore::CDoublePacket(DV->Size()), 0);
            }
            value_i->ReleasePacket();
            return;
        case EMode::Indexed:
            Indexed(DM, DV, DP);
            return;
        case EMode::Default:
            break;
        }
        if (DM) {
            NodeKit::PacketPtr taken = NodeKit::TakePacket(value_i);
            auto* structure = NodeKit::PacketAs<FlowCore::CStructure>(taken.get());
            for (int i = 0; structure && i < m_count && structure->Count() > 0; ++i) {
                NodeKit::PacketPtr element(structure->ExtractElement(0));
                if (Wired(i))
                    Append(element.release(), i);
            }
            return;   // the structure goes with any elements beyond the count
        }
        if (DV) {
            const std::uint32_t n = DV->Size();
            for (int i = 0; i < m_count && static_cast<std::uint32_t>(i) < n; ++i)
                if (Wired(i))
                    Append(new FlowCore::CDoublePacket(DV->GetValue(i)), i);
        } else if (DP) {
            const std::int32_t bits = TruncatedInt32(DP->GetValue());
            for (int i = 0; i < m_count; ++i) {
                // Beyond bit 31 the sign goes on, as in a wider two's complement number.
                const int bit = i < 32 ? (static_cast<std::uint32_t>(bits) >> i) & 1u : bits < 0;
                if (Wired(i))
                    Append(new FlowCore::CDoublePacket(bit), i);
            }
        } else if (block) {
            const std::uint32_t n = block->Size();
            const std::uint8_t* bytes = block->Block();
            for (int i = 0; i < m_count && static_cast<std::uint32_t>(i) < n; ++i)
                if (Wired(i))
                    Append(new FlowCore::CDoublePacket(bytes[i]), i);
        }
        value_i->ReleasePacket();
    }

    void ReportWrongClass()
    {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "DM!=NULL || DV!=NULL || DP!=NULL",
                               Name());
    }

    // The element picked by the next index; the matrix waits at its input until one arrives.
    void Indexed(FlowCore::CStructure* DM, FlowCore::CDoubleVector* DV, FlowCore::CDoublePacket* DP)
    {
        if (!iIndex || !iIndex->GetPacketReady())
            return;
        auto* DPIndex = NodeKit::PacketAs<FlowCore::CDoublePacket>(iIndex->GetPacketRef());
        if (!DPIndex) {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "DPIndex!=NULL", Name());
            iIndex->ReleasePacket();   // the matrix waits for a usable index
            return;
        }
        const double value = DPIndex->GetValue();
        iIndex->ReleasePacket();
        if (!DM && !DV && !DP)
            ReportWrongClass();
        const std::int64_t index = std::isnan(value) ? -1 : static_cast<std::int64_t>(
                                       std::max(-1.0, std::min(value, 4294967295.0)));
        if (Wired(0)) {
            if (DM) {
                // An index outside the structure is reported by the structure; nothing is sent.
                FlowCore::CBasePacket* element =
                    DM->Element(index < 0 ? std::numeric_limits<std::uint32_t>::max()
                                          : static_cast<std::uint32_t>(index));
                if (element)
                    Append(element->CopyPacket(), 0);
            } else if (DV) {
                if (index >= 0 && index < DV->Size())
                    Append(new FlowCore::CDoublePacket(DV->GetValue(static_cast<std::uint32_t>(index))), 0);
                else
                    NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess), "index < DV->Size()", Name());
            }
        }
        value_i->ReleasePacket();
    }

    // Sends from the last entry down; a refusal keeps it, and everything before it, for the
    // next step.
    void Send()
    {
        while (!m_pending.empty()) {
            auto& [packet, output] = m_pending.back();
            FlowCore::IOutLinkPoint* point = output < static_cast<int>(vec_o.size()) ? vec_o[output] : nullptr;
            if (!point || !point->IsLinked()) {
                delete packet;
                m_pending.pop_back();
                continue;
            }
            if (TrySend(packet, point) != FlowCore::PLT_OK)
                return;   // the queue is full (or refused, reported): later
            m_pending.pop_back();
        }
    }

    void ClearPending()
    {
        for (auto& entry : m_pending)
            delete entry.first;
        m_pending.clear();
    }

    EMode m_mode = EMode::Default;
    int m_count = 4;
    FlowCore::IInLinkPoint* value_i = nullptr;
    FlowCore::IInLinkPoint* iIndex = nullptr;
    std::vector<FlowCore::IOutLinkPoint*> vec_o;
    std::vector<std::pair<FlowCore::CBasePacket*, int>> m_pending;   // owned packets
};

} // namespace

PL_EXPORT_NODE(TNodeUnpack)
