#pragma once
// Message catalogues. Each family of modules has its text domain: "OrbComp", "Plotara",
// "OrbDiagram", "Emulator", "FlushPLP". Catalogues live in <locale dir>/<lang>/LC_MESSAGES/
// <domain>.mo; the locale dir is "locale" beside the program unless set otherwise. A text
// without translation (or without a catalogue) is returned as it stands.

#include <string>

#include "Platform/Export.h"

namespace Platform {

PLATFORM_API std::string Translate(const char* domain, const char* text);
inline std::string Translate(const char* domain, const std::string& text)
{
    return Translate(domain, text.c_str());
}

// Folder holding the catalogues; takes effect for domains bound afterwards and rebinds the
// domains already in use.
PLATFORM_API void SetLocaleDir(const std::string& dir);
PLATFORM_API std::string LocaleDir();

} // namespace Platform
