#pragma once
// The system clipboard. Text goes to the installed backend (the GUI programs install the Qt
// one); without a backend there is no clipboard: nothing happens and setText() says so.

#include <string>

#include "Platform/Export.h"

namespace Platform {

class PLATFORM_API IClipboardBackend {
public:
    virtual ~IClipboardBackend();
    // Replaces the clipboard's content with the UTF-8 text; false when it was not placed.
    virtual bool setText(const std::string& text) = 0;
};

class PLATFORM_API Clipboard {
public:
    // False when no clipboard is available or the backend refused the text.
    static bool setText(const std::string& text);

    // Installs the backend (null: none). The caller keeps ownership.
    static void setBackend(IClipboardBackend* backend);
    static IClipboardBackend* backend();
};

} // namespace Platform
