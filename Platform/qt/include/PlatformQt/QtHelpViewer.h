#pragma once
// The help viewer of GUI programs: QDesktopServices hands the file URL to the desktop's
// handler (xdg-open on a Linux desktop), with no shell in between.

#include "Platform/Help.h"

namespace Platform {

class PLATFORM_API QtHelpViewer : public IHelpViewer {
public:
    // Only well-formed "file://" URLs are opened.
    bool open(const std::string& url) override;
};

} // namespace Platform
