// The trigger node: a sample-and-hold for packets. It keeps the last packet that arrived on its
// input "value"; every packet on its input "trigger" releases one copy of the kept packet on its
// output "value", `delay` seconds later.
//
// A delayed copy leaves at the first processing step at or after its release time; the node
// asks the processor for that step, so the copy leaves also when no further packet comes.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeTrigger";

// Milliseconds of a monotonic clock. It does not wrap, so a release time is never missed.
double TickCount()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The longest wait the node asks the processor for at once, in ms: a longer delay is waited
// out in several steps, and no time point overflows.
constexpr double kLongestWait = 86400000.0;

class TNodeTrigger : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeTrigger)
public:
    void Process() override
    {
        FlowCore::IInLinkPoint* src = GetInLinkPoint("value");
        FlowCore::IInLinkPoint* trigger = GetInLinkPoint("trigger");
        FlowCore::IOutLinkPoint* out = GetOutLinkPoint("value");

        // Hold: at most one new packet per step.
        if (src->GetPacketReady()) {
            InputPacket = NodeKit::TakePacket(src);
            if (!InputPacket)
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeTrigger::Process"),
                                       "(InputPacket = src->GetPacketCopyAndRelease()) != NULL");
        }
        // Trigger: one copy per step, and only while none waits.
        if (m_pending.Empty() && InputPacket && trigger->GetPacketReady()) {
            m_pending.Put(InputPacket->CopyPacket());
            m_releaseTime = TickCount() + m_delay;
            trigger->GetPacketRef();
            trigger->ReleasePacket();
        }
        // Release, or a step when the release time comes.
        if (!m_pending.Empty()) {
            const double now = TickCount();
            if (now >= m_releaseTime)
                m_pending.Offer(*this, out);
            else
                StepAfter(m_releaseTime - now);
        }
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        const FlowCore::CMetaClassSet classes =
            NodeKit::ClassesOf<FlowCore::CDevCommand, FlowCore::CDoublePacket,
                               FlowCore::CDoubleVector, FlowCore::CDoubleMatrix,
                               FlowCore::CStringPacket, FlowCore::CStructure>();
        RegisterInLinkPoint("value", classes, FlowCore::lptData);
        RegisterInLinkPoint("trigger", classes, FlowCore::lptData);
        RegisterOutLinkPoint("value", classes, FlowCore::lptData);
        return 0;
    }

    int Initialize(PLCore::CXmlNode parameters) override
    {
        InputPacket.reset();
        m_pending.Clear();
        m_delay = 0.0;
        const NodeKit::CSettings settings(parameters);
        if (settings.Given()) {
            const double delay = settings.Double("delay", 0.0);
            if (std::isnan(delay))
                NodeKit::ReportFailure(
                    NODEKIT_SITE(kUnit, "TNodeTrigger::Initialize"),
                    NodeKit::WithMessage("!std::isnan(delay)",
                                         NodeKit::Tr("Задержка не является числом, копии "
                                                     "выходят без задержки")),
                    Name());
            else
                m_delay = delay * 1000.0;
        }
        return 0;
    }

    int Finalize() override
    {
        m_pending.Clear();
        InputPacket.reset();
        return 0;
    }

private:
    // Asks for a processing step `ms` milliseconds from now (at most kLongestWait).
    void StepAfter(double ms)
    {
        using namespace std::chrono;
        const auto wait = ceil<steady_clock::duration>(
            duration<double, std::milli>(std::min(ms, kLongestWait)));
        ProcessAt(steady_clock::now() + wait);
    }

    // The last packet taken from "value".
    NodeKit::PacketPtr InputPacket;
    // A copy waiting for its release time or for room in the queue.
    NodeKit::CPendingSlot m_pending;
    double m_delay = 0.0;         // ms
    double m_releaseTime = 0.0;   // ms of TickCount()
};

} // namespace

PL_EXPORT_NODE(TNodeTrigger)
