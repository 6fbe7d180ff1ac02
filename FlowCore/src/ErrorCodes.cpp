/*
 * Maps the PLT_ result codes to Russian descriptions through one switch; the result points to a
 * string literal, so it stays valid for the whole run and must not be freed.
 */
#include "FlowCore/ErrorCodes.h"

namespace FlowCore {

const char* GetErrorDescription(std::int32_t code)
{
    switch (code) {
    case PLT_OK:
        return "Нормальное завершение операции";
    case PLT_ERROR_QUEUE_FULL:
        return "Очередь заполнена";
    case PLT_ERROR_NO_LINK:
        return "К входу/выходу ничего не подключено";
    case PLT_ERROR_WRONG_TYPE:
        return "Неверный тип данных на входе";
    case PLT_ERROR_PROCESS_STOP:
        return "Операция прервана";
    case PLT_ERROR_NO_MODULE:
        return "Модуля с таким именем нет";
    case PLT_ERROR_NO_INPUT:
        return "Входа с таким именем нет";
    case PLT_ERROR_NO_OUTPUT:
        return "Выхода с таким именем нет";
    case PLT_ERROR_INCOMPATIBLE_TYPES:
        return "Несовместимые типы данных";
    case PLT_ERROR_NO_CLASS:
        return "Класс модуля не определён";
    // Codes not listed above still get a text, so callers can print the result without a null
    // check.
    default:
        return "Неизвестная ошибка";
    }
}

} // namespace FlowCore
