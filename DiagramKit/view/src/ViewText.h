#pragma once
// The widgets' user texts: Russian source strings translated in the display's domain
// ("OrbDiagram"), as QString (Tr) or std::string (TrS). The view's one binding of that domain;
// internal to each file, since the core binds DiagramKit::Tr to the std::string form.

#include "DiagramKit/Export.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/TrIn.h"

namespace DiagramKit {

static constexpr auto& Tr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;
static constexpr auto& TrS = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

} // namespace DiagramKit
