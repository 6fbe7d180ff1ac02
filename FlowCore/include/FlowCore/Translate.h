#pragma once
// User texts of the framework, the controller, the main program and the nodes: Russian source
// strings translated through the "Plotara" catalogue.

#include <string>

#include "FlowCore/Export.h"
#include "Platform/Translate.h"

namespace FlowCore {

inline std::string Tr(const char* text)
{
    return Platform::Translate(PLOTARA_DOMAIN, text);
}
inline std::string Tr(const std::string& text)
{
    return Platform::Translate(PLOTARA_DOMAIN, text);
}

} // namespace FlowCore
