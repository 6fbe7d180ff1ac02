#pragma once
// The display's input box: a caption, a prompt and an initial text; the text typed, or nothing
// when cancelled. A view installs the box it shows; tests install a script. Without one the box
// is answered unattended: cancelled, and the dialogs' log says so. UI thread only.

#include <functional>
#include <optional>
#include <string>

#include "DiagramKit/Export.h"

namespace DiagramKit {

using InputBoxHandler = std::function<std::optional<std::string>(
    const std::string& caption, const std::string& prompt, const std::string& initial)>;

// Installs the box (empty: unattended).
DIAGRAMKIT_API void SetInputBoxHandler(InputBoxHandler handler);
DIAGRAMKIT_API std::optional<std::string> InputBox(const std::string& caption,
                                                   const std::string& prompt,
                                                   const std::string& initial);

} // namespace DiagramKit
