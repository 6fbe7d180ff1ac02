#pragma once
// The core's message boxes: the request of the dialogs service filled in one place. Texts are
// used as given (the caller translates them).

#include <string>

#include "Platform/Dialogs.h"

namespace DiagramKit {

inline Platform::MessageRequest Box(Platform::MsgIcon icon, std::string caption, std::string text,
                                    Platform::MsgButtons buttons = Platform::MsgButtons::Ok)
{
    Platform::MessageRequest box;
    box.caption = std::move(caption);
    box.text = std::move(text);
    box.buttons = buttons;
    box.icon = icon;
    return box;
}

// Shows the box and waits for the answer.
inline Platform::MsgResult ShowBox(Platform::MsgIcon icon, std::string caption, std::string text,
                                   Platform::MsgButtons buttons = Platform::MsgButtons::Ok)
{
    return Platform::Dialogs::showMessage(Box(icon, std::move(caption), std::move(text), buttons));
}

} // namespace DiagramKit
