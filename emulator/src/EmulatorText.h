#pragma once
// Texts of the emulator, translated in its own domain.

#include <string>

#include "Platform/Translate.h"

namespace Emulator {

inline std::string TrEmu(const char* text)
{
    return Platform::Translate("Emulator", text);
}

} // namespace Emulator
