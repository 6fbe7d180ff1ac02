// Dispatch of frames other than OB_RUN.
#include "Helpers.h"
#include "NodeVISA.h"

namespace NodeVISA {

ViStatus TNodeVISA::DispatchParameter(FlowCore::CDevCommand*, bool&)
{
    m_queue.Prepare();
    return VI_SUCCESS;
}

void TNodeVISA::HandOnAdapt(FlowCore::CBasePacket*) {}

} // namespace NodeVISA
