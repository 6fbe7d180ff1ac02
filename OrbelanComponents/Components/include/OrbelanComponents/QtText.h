#pragma once
// The QString form of Platform::TrIn for widget code: the translation of a text in one domain.
// A library binds its domain once (static constexpr auto& Tr = OrbComp::QTrIn<DIAGRAMKIT_DOMAIN>;).

#include <QString>

#include "Platform/TrIn.h"

namespace OrbComp {

template <Platform::TextDomain Domain> QString QTrIn(const char* text)
{
    return QString::fromStdString(Platform::TrIn<Domain>(text));
}

} // namespace OrbComp
