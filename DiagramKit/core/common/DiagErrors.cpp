/*
 * Maps an error code to its Russian text and translates that text in the display's domain.
 */
#include "DiagramKit/DiagErrors.h"

#include "DiagramKit/Types.h"
#include "Platform/Translate.h"

namespace DiagramKit {

std::string GetErrorDescription(int code)
{
    // Set ahead of the switch, so a code without a case still gets a translated text.
    const char* text = "Неизвестная ошибка";
    switch (code) {
    case kErrNone:
        text = "Нет ошибок";
        break;
    case kErrPluginNotFound:
        text = "Плагина с таким именем нет";
        break;
    case kErrFilterInit:
        text = "Ошибка инициализации фильтра";
        break;
    case kErrTraceNotFound:
        text = "Трассы с таким именем нет";
        break;
    default:
        break;
    }
    return Platform::Translate(DIAGRAMKIT_DOMAIN, text);
}

} // namespace DiagramKit
