#pragma once
// The clipboard of GUI programs: QGuiApplication's clipboard, used on the GUI thread.

#include "Platform/Clipboard.h"

namespace Platform {

class PLATFORM_API QtClipboardBackend : public IClipboardBackend {
public:
    // Called off the GUI thread, waits until the GUI thread has placed the text. False
    // without a QGuiApplication.
    bool setText(const std::string& text) override;
};

} // namespace Platform
