#pragma once
// The page libraries' user texts: Russian source strings translated in the display's domain
// ("OrbDiagram") when they are shown, as std::string (Tr) or QString (QTr). A page library's one
// binding of that domain: `using DiagramKit::PageText::Tr;` in its namespace.

#include "DiagramKit/Export.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/TrIn.h"

namespace DiagramKit::PageText {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;
static constexpr auto& QTr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;

} // namespace DiagramKit::PageText
