#pragma once
// The system's alert sound. GUI programs install the Qt one at start-up; without a handler
// nothing sounds.

#include <functional>

#include "Platform/Export.h"

namespace Platform {

// Sounds the alert (the UI thread calls it; the handler runs on the calling thread).
PLATFORM_API void MessageBeep();
// Installs the handler (empty: silence).
PLATFORM_API void SetBeepHandler(std::function<void()> handler);

} // namespace Platform
