/*
 * Turns a text, a caption and a numeric style into a message request, gives six of the answers
 * translated button texts and returns the dialog's result as an int. The owner argument is
 * ignored: the request has no owner and asks to stay on top instead.
 */
#include "OrbelanComponents/OrbMessageBox.h"

#include "Platform/Dialogs.h"
#include "Platform/Translate.h"

namespace OrbComp {

int OrbMessageBox(void* /*owner*/, const std::string& text, const std::string& caption,
                  unsigned type)
{
    using Platform::MsgResult;
    Platform::MessageRequest request = Platform::MessageRequestFromStyle(caption, text, type);
    request.owner = nullptr;
    request.stayOnTop = true;
    static const struct {
        MsgResult answer;
        const char* text;
    } kCaptions[] = {
        {MsgResult::Cancel, "Отмена"},   {MsgResult::Retry, "Повторить"},
        {MsgResult::Abort, "Прервать"},  {MsgResult::Ignore, "Пропустить"},
        {MsgResult::Yes, "Да"},          {MsgResult::No, "Нет"},
    };
    for (const auto& c : kCaptions)
        request.buttonTexts.emplace_back(c.answer, Platform::Translate("OrbComp", c.text));
    return static_cast<int>(Platform::Dialogs::showMessage(request));
}

} // namespace OrbComp
