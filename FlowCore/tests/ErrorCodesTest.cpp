/*
 * Pins the numeric error codes and the Russian text returned for each, so changing either one
 * breaks a test. Callers see the texts through GetErrorDescription, and the numbers are compared
 * separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "FlowCore/ErrorCodes.h"

using namespace FlowCore;

TEST(ErrorCodes, EveryCodeHasItsText)
{
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // The rows from -11 on expect the same text as PLT_ERROR_UNKNOWN: an unassigned number, a
    // named code, a positive value and both ends of the int32 range.
    const Case cases[] = {
        {PLT_OK, "Нормальное завершение операции"},
        {PLT_ERROR_UNKNOWN, "Неизвестная ошибка"},
        {PLT_ERROR_QUEUE_FULL, "Очередь заполнена"},
        {PLT_ERROR_NO_LINK, "К входу/выходу ничего не подключено"},
        {PLT_ERROR_WRONG_TYPE, "Неверный тип данных на входе"},
        {PLT_ERROR_PROCESS_STOP, "Операция прервана"},
        {PLT_ERROR_NO_MODULE, "Модуля с таким именем нет"},
        {PLT_ERROR_NO_INPUT, "Входа с таким именем нет"},
        {PLT_ERROR_NO_OUTPUT, "Выхода с таким именем нет"},
        {PLT_ERROR_INCOMPATIBLE_TYPES, "Несовместимые типы данных"},
        {PLT_ERROR_NO_CLASS, "Класс модуля не определён"},
        {-11, "Неизвестная ошибка"},
        {PLT_ERROR_DUPLICATE_NAME, "Неизвестная ошибка"},
        {1, "Неизвестная ошибка"},
        {-13, "Неизвестная ошибка"},
        {-100, "Неизвестная ошибка"},
        {INT32_MIN, "Неизвестная ошибка"},
        {INT32_MAX, "Неизвестная ошибка"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(GetErrorDescription(c.code)), c.text) << c.code;
}

TEST(ErrorCodes, NumericValuesAreFixed)
{
    const std::int32_t codes[] = {PLT_OK, PLT_ERROR_UNKNOWN, PLT_ERROR_QUEUE_FULL,
                                  PLT_ERROR_NO_LINK, PLT_ERROR_WRONG_TYPE,
                                  PLT_ERROR_PROCESS_STOP, PLT_ERROR_NO_MODULE,
                                  PLT_ERROR_NO_INPUT, PLT_ERROR_NO_OUTPUT,
                                  PLT_ERROR_INCOMPATIBLE_TYPES, PLT_ERROR_NO_CLASS};
    // The array is in code order, so index i must hold -i: PLT_ERROR_NO_CLASS sits at index 10 and
    // equals -10. PLT_ERROR_DUPLICATE_NAME skips -11, so it is checked alone.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(codes[i], -i);
    EXPECT_EQ(PLT_ERROR_DUPLICATE_NAME, -12);
}
