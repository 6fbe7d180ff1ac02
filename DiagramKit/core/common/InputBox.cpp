/*
 * Asks the user for a text through an installed handler; with none installed the request is logged
 * and answered as cancelled, so an unattended run does not wait.
 */
#include "DiagramKit/InputBox.h"

#include "Platform/Dialogs.h"

namespace DiagramKit {

namespace {

InputBoxHandler& Handler()
{
    static InputBoxHandler handler;
    return handler;
}

} // namespace

void SetInputBoxHandler(InputBoxHandler handler)
{
    // An empty handler brings the unattended answer back.
    Handler() = std::move(handler);
}

std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                    const std::string& initial)
{
    if (Handler())
        return Handler()(caption, prompt, initial);
    Platform::Dialogs::log("input box \"" + caption + "\": \"" + prompt + "\" (\"" + initial +
                           "\"): cancelled (unattended)");
    return std::nullopt;
}

} // namespace DiagramKit
