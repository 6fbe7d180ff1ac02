// The switcher node: distributes the packets of its input "thread" over the outputs "thread1" ..
// "threadN"; a bit mask names the outputs that receive each packet (bit i for output i+1). The
// mask is set at start by the setting `index` (the mask 1 shifted left by it) and while running
// by packets at the input "index" (a single output) or "mask" (the whole mask); these pass on to
// the outputs of the same names. In parametric operation the mask stands until it is changed;
// otherwise every data packet waits for a control packet of its own.
//
// Settings: `count` (default 5, read when the ports are registered), `parametric` (default
// true), `index` (default 0).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeSwitcher";
constexpr const char* kProcess = "TNodeSwitcher::Process";
constexpr const char* kInitialize = "TNodeSwitcher::Initialize";
constexpr const char* kRange = "Mask>=0 && Mask<(1<<m_PortsCount)";

FlowCore::CMetaClassSet ThreadClasses()
{
    using namespace FlowCore;
    return NodeKit::ClassesOf<CDevCommand, CDoublePacket, CDoubleVector, CDoubleMatrix,
                              CStringPacket, CStructure>();
}

// A number truncated toward zero; NaN and values beyond 64 bits give the smallest value, which
// every range check refuses.
std::int64_t Truncated(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// A text read as a decimal integer (blanks around it allowed); anything else is a conversion
// error.
std::int64_t TextToInteger(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || !end || *end != '\0' || errno == ERANGE ||
        text.find_first_not_of(" \t") == std::string::npos)
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return value;
}

class TNodeSwitcher : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeSwitcher)
public:
    // True when every numbered output's slot is empty.
    bool NoPacketsToSend() const
    {
        for (const auto& slot : PacketToSend)
            if (!slot->Empty())
                return false;
        return true;
    }

    void Process() override
    {
        const bool data = vec_i && vec_i->GetPacketReady();
        const bool index = idx_i && idx_i->GetPacketReady() && IndexToSend.Empty();
        const bool mask = msk_i && msk_i->GetPacketReady() && MaskToSend.Empty();
        const bool free = NoPacketsToSend();
        const bool go = m_parametric ? (data && free) || index || mask
                                     : data && free && (index || mask);
        if (go) {
            if (!TakeIndex())
                TakeMask();
            Distribute();
        }
        IndexToSend.Offer(*this, idx_o);
        MaskToSend.Offer(*this, msk_o);
        for (std::size_t i = 0; i < PacketToSend.size(); ++i)
            PacketToSend[i]->Offer(*this, vec_o[i]);
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        using namespace FlowCore;
        m_PortsCount = NodeKit::NumberedPortCount(NodeKit::CSettings(parameters), "count", 5,
                                                  NODEKIT_SITE(kUnit, "TNodeSwitcher::Register"),
                                                  Name());
        RegisterInLinkPoint("mask", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterOutLinkPoint("mask", NodeKit::ClassesOf<CDoublePacket>(), lptData);
        RegisterInLinkPoint("index", NodeKit::ClassesOf<CDoublePacket, CStringPacket>(), lptData);
        RegisterOutLinkPoint("index", NodeKit::ClassesOf<CDoublePacket, CStringPacket>(), lptData);
        RegisterInLinkPoint("thread", ThreadClasses(), lptData);
        NodeKit::RegisterNumberedOutputs(*this, "thread", m_PortsCount, ThreadClasses());
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        m_parametric = true;
        Mask = 1;
        IndexToSend.Clear();
        MaskToSend.Clear();
        if (!(idx_i = GetInLinkPoint("index")))
            Missing("( idx_i = GetInLinkPoint(\"index\") )!=NULL");
        if (!(idx_o = GetOutLinkPoint("index")))
            Missing("( idx_o = GetOutLinkPoint(\"index\") )!=NULL");
        if (!(msk_i = GetInLinkPoint("mask")))
            Missing("( msk_i = GetInLinkPoint(\"mask\") )!=NULL");
        if (!(msk_o = GetOutLinkPoint("mask")))
            Missing("( msk_o = GetOutLinkPoint(\"mask\") )!=NULL");
        if (!(vec_i = GetInLinkPoint("thread")))
            Missing("( vec_i = GetInLinkPoint(\"thread\") )!=NULL");
        vec_o = NodeKit::FindNumberedOutputs(*this, "thread", m_PortsCount);
        PacketToSend.clear();
        for (FlowCore::IOutLinkPoint* point : vec_o) {
            if (!point)
                Missing("( vec_o = GetOutLinkPoint(sOutName) )!=NULL");
            PacketToSend.push_back(std::make_unique<NodeKit::CPendingSlot>());
        }
        if (parameters) {
            const NodeKit::CSettings settings(parameters);
            m_parametric = settings.Bool("parametric", true);
            SetMask(ShiftedOne(settings.Int("index", 0)), kInitialize);
        }
        return 0;
    }

    int Finalize() override
    {
        IndexToSend.Clear();
        MaskToSend.Clear();
        PacketToSend.clear();
        vec_o.clear();
        return 0;
    }

private:
    void Missing(const char* condition)
    {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kInitialize), condition);
    }

    // 1 shifted left by `shift`. A shift below 0 or beyond the 32 bits of the mask gives a value
    // that no mask can hold: it selects no output, and the range check reports it.
    static std::int64_t ShiftedOne(std::int64_t shift)
    {
        if (shift < 0 || shift > 31)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t{1} << shift;
    }

    // Takes `value` as the mask. A value outside 0 .. 2^count - 1 is reported (the check is made
    // in 64 bits, at most over the mask's 32 bits, so that any count works). A value the 32-bit
    // mask cannot hold selects no output; any other stays in force as its 32-bit pattern (a
    // negative one in two's complement).
    void SetMask(std::int64_t value, const char* function)
    {
        const int bits = std::clamp(m_PortsCount, 0, 32);
        const bool inRange = value >= 0 && value < (std::int64_t{1} << bits);
        if (!inRange)
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, function), kRange, Name());
        const bool fits = value >= std::numeric_limits<std::int32_t>::min() &&
                          value <= std::int64_t{std::numeric_limits<std::uint32_t>::max()};
        Mask = fits ? static_cast<std::uint32_t>(value) : 0u;
    }

    // A control packet's value: a number truncated, a text read as an integer.
    static std::int64_t ControlValue(FlowCore::CBasePacket* packet)
    {
        if (auto* number = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet))
            return Truncated(number->GetValue());
        if (auto* text = NodeKit::PacketAs<FlowCore::CStringPacket>(packet))
            return TextToInteger(text->GetString());
        return std::numeric_limits<std::int64_t>::min();
    }

    // True when an index packet was taken.
    bool TakeIndex()
    {
        if (!IndexToSend.Empty() || !idx_i || !idx_i->GetPacketReady())
            return false;
        IndexToSend.Put(NodeKit::TakePacket(idx_i));
        if (IndexToSend.Empty())
            return false;
        SetMask(ShiftedOne(ControlValue(IndexToSend.Get())), kProcess);
        if (!idx_o || !idx_o->IsLinked())
            IndexToSend.Clear();
        return true;
    }

    void TakeMask()
    {
        if (!MaskToSend.Empty() || !msk_i || !msk_i->GetPacketReady())
            return;
        MaskToSend.Put(NodeKit::TakePacket(msk_i));
        if (MaskToSend.Empty())
            return;
        SetMask(ControlValue(MaskToSend.Get()), kProcess);
        if (!msk_o || !msk_o->IsLinked())
            MaskToSend.Clear();
    }

    void Distribute()
    {
        if (!NoPacketsToSend() || !vec_i || !vec_i->GetPacketReady())
            return;
        std::vector<std::size_t> selected;
        for (std::size_t i = 0; i < vec_o.size() && i < 32; ++i)
            if (((Mask >> i) & 1u) && vec_o[i] && vec_o[i]->IsLinked())
                selected.push_back(i);
        if (selected.empty()) {
            vec_i->GetPacketRef();
            vec_i->ReleasePacket();
            return;
        }
        for (std::size_t k = 0; k + 1 < selected.size(); ++k) {
            const std::size_t i = selected[k];
            FlowCore::CBasePacket* seen = vec_i->GetPacketRef();
            PacketToSend[i]->Put(seen ? seen->CopyPacket() : nullptr);
            if (PacketToSend[i]->Empty())
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                       "(PacketToSend[i] = vec_i->GetPacketRef()->CopyPacket()) != NULL",
                                       Name());
        }
        const std::size_t last = selected.back();
        PacketToSend[last]->Put(NodeKit::TakePacket(vec_i));
        if (PacketToSend[last]->Empty())
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, kProcess),
                                   "(PacketToSend[i] = vec_i->GetPacketCopyAndRelease()) != NULL",
                                   Name());
    }

    int m_PortsCount = 5;
    bool m_parametric = true;
    std::uint32_t Mask = 1;   // bit i selects output i
    FlowCore::IInLinkPoint* idx_i = nullptr;
    FlowCore::IInLinkPoint* msk_i = nullptr;
    FlowCore::IInLinkPoint* vec_i = nullptr;
    FlowCore::IOutLinkPoint* idx_o = nullptr;
    FlowCore::IOutLinkPoint* msk_o = nullptr;
    std::vector<FlowCore::IOutLinkPoint*> vec_o;
    std::vector<std::unique_ptr<NodeKit::CPendingSlot>> PacketToSend;   // one per output
    NodeKit::CPendingSlot IndexToSend;
    NodeKit::CPendingSlot MaskToSend;
};

} // namespace

PL_EXPORT_NODE(TNodeSwitcher)
