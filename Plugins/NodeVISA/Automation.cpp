// The node's automation object.
#include "NodeVISA.h"

namespace NodeVISA {

Platform::IDispatch* TNodeVISA::GetAutomationInterface()
{
    return nullptr;
}

void TNodeVISA::DetachAutomation() {}

} // namespace NodeVISA
