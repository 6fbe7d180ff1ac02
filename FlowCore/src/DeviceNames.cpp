/*
 * Translates device command, parameter and status codes to text, and command and parameter names
 * back to codes. Three constant tables hold the data, and the public functions hand one of them to
 * a shared linear search by value, by name or by position. A lookup by name first tries to read
 * the text as a number and then compares it with each entry, with and without a leading prefix.
 * Nothing is modified at run time, and the returned strings are literals, so callers neither free
 * them nor depend on call order.
 */
#include "FlowCore/DeviceNames.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>

namespace FlowCore {

namespace {

// One row of the command and parameter tables. The macros below fill it by position, so the field
// order must stay value, then text. The text may carry a " = number" tail after the name, which
// EntryName cuts off for comparisons.
struct SNameEntry {
    std::int32_t value;
    const char* text;
};

// Repeats the value and text fields of SNameEntry under the same names, because the search
// templates reach into either row type through them, and adds the sentence shown to people.
struct SStatusEntry {
    std::int32_t value;
    const char* text;
    const char* description;
};

// Takes both the code and its spelling from one token, so the two can't drift apart when a
// constant is renamed.
#define NAMED(name) {name, #name}
// The number must be given as a string literal, since adjacent literals are joined:
// NUMBERED(P_CLK, "50") stores "P_CLK = 50". The compiler doesn't compare that text with the
// constant's real value, so a change to the constant needs the same change here.
#define NUMBERED(name, number) {name, #name " = " number}
#define STATUS(name, description) {name, #name, description}
// As with NUMBERED, the quoted number becomes part of the displayed name and plays no role in the
// search by value, which uses the constant itself.
#define STATUS_NUMBERED(name, number, description) {name, #name " = " number, description}

// Row order matters where two rows could match the same code or shortened name, because the
// searches stop at the first hit.
const SNameEntry kCommands[] = {
    NAMED(OB_TEST),
    NAMED(OB_RESET),
    NAMED(OB_INIT),
    NAMED(OB_SET),
    NAMED(OB_GET),
    NAMED(OB_GET_LIST),
    NAMED(OB_RUN),
    NAMED(OB_EXEC),
};

// Positions in this table are visible to callers through GetParameterIDByIndex, so inserting or
// moving a row shifts the index of the rows behind it. A new name whose part after "P_" starts
// with a digit could not be found by that short form, as such text is read as a number.
const SNameEntry kParameters[] = {
    NAMED(P_FREQUENCY),
    NAMED(P_AUTO_GAIN),
    NAMED(P_FREQUENCY_LIST2),
    NAMED(P_MODE),
    NAMED(P_AVERAGING),
    NAMED(P_INTERVAL),
    NAMED(P_TEMPERATURE),
    NAMED(P_SYNC_IN),
    NAMED(P_SYNC_OUT),
    NAMED(P_SYNC_OUT2),
    NAMED(P_FILE),
    NAMED(P_COMPENSATION),
    NAMED(P_RF_OUT),
    NAMED(P_ETHERNET),
    NAMED(P_SER_NUM),
    NAMED(P_DATES),
    NAMED(P_RUN_TIME),
    NAMED(P_EXT_REF_GEN),
    NAMED(P_BOOTROM),
    NAMED(P_SYNTH04),
    NAMED(P_ADC_PARAM),
    NAMED(P_SYNTH04_GET_DAC),
    NAMED(P_SYNTH04_EPROM),
    NAMED(P_CONFIG),
    NAMED(P_RAM),
    NAMED(P_EPROM),
    NAMED(P_RF_OUT_LIST),
    NAMED(P_SEARCH_POWER),
    NAMED(P_INT_COMMAND),
    NAMED(P_CALIBR),
    NAMED(P_REGUL_CURVE),
    NAMED(P_MODULATION),
    NAMED(P_BLOCKINFRAM),
    NAMED(P_BOOTROM2),
    NAMED(P_RF_BUTTON),
    NAMED(P_CALIBR_FREQ),
    NAMED(P_POINTS_LIST),
    NAMED(P_GEN_SYNC),
    NAMED(P_REGUL_CURVE_2),
    NAMED(P_AVTOZERO),
    NAMED(P_K4T_MAX_NUMBER),
    NUMBERED(P_CLK, "50"),
    NAMED(P_AUX),
    NAMED(P_AGC),
    NAMED(P_DECIMATION),
    NAMED(P_FACTOR),
    NAMED(P_CHANNEL_MASK),
    NAMED(P_RRS_FREQUENCY),
    NAMED(P_RRS_ATTENUATE),
    NAMED(P_RRS_BASE_ATTENUATE),
    NAMED(P_RRS_REL_ATTENUATE),
    NAMED(P_RRS_RF_IN),
    NAMED(P_RRS_TEMPERATURE),
    NAMED(P_GEN_REL_FREQUENCY),
    NAMED(P_GEN_ATTENUATE),
    NAMED(P_GEN_RF_OUT),
    NAMED(P_LVDS_STATUS),
    NAMED(P_IF_FILTER_BANDWIDTH),
    NAMED(P_NOISE_GEN),
    NAMED(P_TABLE_NKPP),
    NAMED(P_VIDEO_FILTER_BANDWIDTH),
    NAMED(P_SWITCH),
    NAMED(P_DISPLAY_DETECTOR),
    NAMED(P_RRS_LOW_NOISE_AMPL),
    NAMED(P_ECAL_STATE),
    NAMED(P_IF_AMPLIFY),
    NAMED(P_IF_COEFFICIENTS),
    NAMED(P_RF_OUT_LIST2),
    NAMED(P_SYNTH_MODE),
    NAMED(P_EXT_REF_GEN2),
    NAMED(P_RF_OUT2),
    NAMED(P_PHASE_GEN),
    NAMED(P_AC_DC_INPUT),
    NAMED(P_CORR_FR),
    NAMED(P_SID),
    NAMED(P_PRESELECTOR_OFFSET),
    NAMED(P_LO1_MODE),
    NAMED(P_IF_PROCESSING),
    NAMED(P_RRS_FREQUENCY_COUNTER),
    NAMED(P_RRS_REFERENCE_LEVEL),
    NAMED(P_MEASURE_TIME),
    NAMED(P_OPTIMUM_POINTS),
    NAMED(P_TIME),
    NAMED(P_PHASE),
    NAMED(P_SYNC_PARAM),
    NAMED(P_LOG_KOEF),
    NAMED(P_SWEEP_TIME),
    NAMED(P_MAX_MIXER_LEVEL),
    NAMED(P_INPUT_TYPE),
    NAMED(P_INSTRUMENT_INPUT),
    NAMED(P_ADC_DITHERING),
    NAMED(P_STREAM_MODE),
    NAMED(P_SAMPLE_RATE),
    NAMED(P_INPUT_IMPEDANCE),
    NAMED(P_STREAM_POINTS),
    NAMED(P_SWEEP_MIN_IF_FILTER),
    NAMED(P_RESPONSE_FREQUENCY),
    NAMED(P_RESPONSE_AMPLITUDE),
    NAMED(P_RESPONSE_PHASE),
    NAMED(P_SYNC_POINT),
    NAMED(P_DEMODULATION),
    NAMED(P_INT_COMMAND_LIST),
    NAMED(P_MEASURE_PROPERTY),
    NAMED(P_RRS_FREQUENCY_LIST2),
    NAMED(P_SPECIFICATION),
    NAMED(P_GEN_MODE),
    NAMED(P_IF),
    NAMED(P_PREFILTERS_CALIBRATION),
    NAMED(P_NOISE_REC_GAIN),
    NAMED(P_SYNC_POINT_LIST),
    NAMED(P_IF_FILTER_NOISE_BANDWIDTH),
    NAMED(P_DIVIDER),
    NAMED(P_IF_MODE),
    NAMED(P_CALIBR_IF_FILTER_BANDWIDTH),
    NAMED(P_DEBUG),
    NAMED(P_IF_GAIN),
    NAMED(P_PHASE_NOISE_FREQ_OFFSETS),
    NAMED(P_PHASE_NOISE_FREQ_LIST),
    NAMED(P_POINTS),
    NAMED(P_DC_BIAS),
    NAMED(P_IF_FILTER_TYPE),
    NUMBERED(P_W3P_UNITS, "200"),
    NAMED(P_W3P_DIGIT),
    NAMED(P_W3P_LIGHT),
    NAMED(P_W3P_ZEROING),
    NAMED(P_POWER_OFFSET),
    NAMED(P_DATE_TIME),
    NAMED(P_PROFILE),
    NAMED(P_LIMITS),
    NAMED(P_MEMORY),
    NAMED(P_CURRENT_POW),
    NAMED(P_MAX_NUMBER),
    NAMED(P_IF_FILTER),
    NAMED(P_POINTS_MODE),
    NAMED(P_FREQ_OFFSET),
    NAMED(P_RRS_ATTENUATE1),
    NAMED(P_RRS_FREQ_OFFSET),
    NAMED(P_RF_PORT2_OFFSET),
    NAMED(P_K6T_ATTENUATE),
    NAMED(P_VIDEO_FILTER),
    NAMED(P_IMPULSE_MEASURE),
    NAMED(P_IMPULSE_MEASURE_K6T),
    NAMED(P_RF_OUT_LIST_CORR),
    NAMED(P_NF_IF_FILTER_BANDWIDTH),
    NAMED(P_AUTOTUNE),
    NAMED(P_DC_BIAS_EX),
    NAMED(P_PHASE_NOISE_RANGE),
    NAMED(P_PHASE_NOISE_POWER),
    NAMED(P_PHASE_NOISE_TRACKING),
};

// Positions are visible through GetErrorIDByIndex, so reordering changes what an index means. The
// descriptions are plain char literals, so their bytes follow the compiler's execution character
// set and the code that displays them must expect the same encoding.
const SStatusEntry kStatuses[] = {
    STATUS(OB_NO_ERROR, "Команда успешно выполнена"),
    STATUS(OB_PARAMETER_CORRECTED, "Значение параметра скорректировано"),
    STATUS(OB_PARAMETER_IGNORED, "Часть параметров неизвестна и поэтому проигнорирована"),
    STATUS(OB_TIMEOUT, "Вышло время измерения"),
    STATUS(OB_ETHERNET, "Внутренняя ошибка разрыва соединения"),
    STATUS(OB_FINISH, "Операция завершена"),
    STATUS(OB_UNLEVEL, "Мощность не стабилизирована"),
    STATUS(OB_BREAK_FLOW, "Разрыв потока данных"),
    STATUS(OB_RF_OVERLOAD, "Перегрузка по входу"),
    STATUS(OB_ADC_OVERLOAD, "Перегрузка АЦП"),
    STATUS(OB_IF_OVERLOAD, "Перегрузка на промежуточной частоте"),
    STATUS(OB_IF1_OVERLOAD, "Перегрузка на 1-ой промежуточной частоте"),
    STATUS(OB_IF2_OVERLOAD, "Перегрузка на 2-ой промежуточной частоте"),
    STATUS(OB_IF3_OVERLOAD, "Перегрузка на 3-ей промежуточной частоте"),
    STATUS(OB_IF4_OVERLOAD, "Перегрузка на 4-ой промежуточной частоте"),
    STATUS(OB_IF5_OVERLOAD, "Перегрузка на 5-ой промежуточной частоте"),
    STATUS(OBAPI_XML_EMPTY_VALUE, "Ошибка преобразования XML-поля в число"),
    STATUS(OB_UNREACH_POWER, "Не обеспечена заданная мощность"),
    STATUS(OB_BREAK_FLOW_LOGICAL, "Логический разрыв потока данных"),
    STATUS(OB_NOT_CORRECT_MEASUREMENT, "Не обеспечивается корректность измерений"),
    STATUS(OB_NOT_ENOUGH_RESOLUTION, "Не достаточно разрешения по частоте"),
    STATUS(OB_NOT_FINISH, "Операция не завершена"),
    STATUS(OB_EXTREF_NO_PLL_WARNING, "Нет захвата от внешнего опорного генератора"),
    STATUS(OB_EXTREF_NO_POWER_WARNING, "Нет сигнала внешнего опорного генератора"),
    STATUS(OB_NO_SIGNAL_WARNING, "Сигнал не обнаружен"),
    STATUS_NUMBERED(SE_READ_TIMEOUT, "20486", "Вышло время ожидания ответа от прибора"),
    STATUS(SE_WRITE_TIMEOUT, "Вышло время ожидания записи данных"),
    STATUS_NUMBERED(SE_CANT_EXTRACT_MEMORY, "20491", "Ошибка выделения памяти"),
    STATUS_NUMBERED(SE_UNKNOWN_ERROR, "20503", "Неизвестная программная ошибка"),
    STATUS_NUMBERED(SE_OPERATION_CANCELED, "20505", "Выполнение операции прервано"),
    STATUS(SE_CONNECTION_LOST, "Отсутствует соединение с прибором"),
    STATUS_NUMBERED(OB_CRITICAL_ERROR, "-32768", "Прибор находится в состоянии критической ошибки"),
    STATUS(OB_UNKNOWN_COMMAND, "Команда не поддерживается прибором"),
    STATUS(OB_UNKNOWN_PARAMETER, "Параметр не поддерживается прибором"),
    STATUS(OB_PARAMETER_INCORRECT, "Некорректный параметр (значение параметра не поддерживается прибором)"),
    STATUS(OB_NO_PARAMETERS, "Не заданы параметры измерения предыдущими командами"),
    STATUS(OB_SMALL_SIZE, "Недостаточный размер команды"),
    STATUS(OB_PLD_ERROR, "Нет ответа от ПЛИС"),
    STATUS(OB_LO1_NO_PLL, "Нет захвата 1-го гетеродина"),
    STATUS(OB_LO2_NO_PLL, "Нет захвата 2-го гетеродина"),
    STATUS(OB_LO3_NO_PLL, "Нет захвата 3-го гетеродина"),
    STATUS(OB_SYNC_TIMEOUT, "Вышло время ожидания синхросигнала"),
    STATUS(OB_SYNTH_TIMEOUT, "Вышло время ожидания ответа от синтезатора"),
    STATUS(OB_ADC_ERROR, "Ошибка АЦП"),
    STATUS(OB_SIZE_ERROR, "Неверный размер команды"),
    STATUS(OB_SIGNATURE_ERROR, "Неверная сигнатура - сбой потока команд"),
    STATUS(OB_EPROM_ERROR, "Ошибка EPROM"),
    STATUS(OB_EPROM_MISMATCH, "Ошибка проверки после записи в EPROM"),
    STATUS(OB_CALIBR_T2_ERROR, "Ошибка в индексной таблице регулировочных характеристик АРМ"),
    STATUS(OB_CALIBR_T2_SIZE_ERROR, "Ошибка в размере регулировочной характеристики АРМ"),
    STATUS(OB_LVDS_TIMEOUT, "Вышло время ожидания LVDS-пакета"),
    STATUS(OB_LVDS_DEVICE_ERROR, "Нет такого LVDS устройства"),
    STATUS(OB_LVDS_REGISTER_ERROR, "Нет такого регистра в LVDS устройстве"),
    STATUS(OB_ASYNC_TIMEOUT, "Вышло время ожидания оцифровки ГПН"),
    STATUS(OB_LOCAL_CONTROL, "Управление заблокировано"),
    STATUS(OB_FILE_FORMAT_ERROR, "Неверный формат файла"),
    STATUS(OB_LVDS_DOUBLE_READ, "Дублируются пакеты LVDS"),
    STATUS(OB_ERROR_SYNT_MODE, "Ошибка установки режима синтезатора"),
    STATUS(OB_SATA_ERROR, "Ошибка шины SATA"),
    STATUS(OB_EXTREF_NO_PLL, "Нет захвата от внешнего опорного генератора"),
    STATUS(OB_SYNTH_NO_PLL, "Нет захвата синтезатора"),
    STATUS(OB_LO4_NO_PLL, "Нет захвата 4-го гетеродина"),
    STATUS(OB_LO5_NO_PLL, "Нет захвата 5-го гетеродина"),
    STATUS(OB_EXTREF_NO_PLL_MEASURE, "Нет захвата от внешнего опорного генератора во время измерения"),
    STATUS(OB_EXTREF_NO_POWER, "Нет сигнала внешнего опорного генератора"),
    STATUS(OB_EXTREF_NO_POWER_MEASURE, "Нет сигнала внешнего опорного генератора во время измерения"),
    STATUS(OB_REF_GEN_FAULT, "Устройство БОЧ неисправно"),
    STATUS(OB_CALIBRATION_POWER_ERROR, "Неправильная мощность калибровочного сигнала"),
    STATUS_NUMBERED(OBAPI_REQUEST_FAIL, "-32512", "Ошибка при выполнении запроса в приборе"),
    STATUS(OBAPI_FILE_SYSTEM_ERROR, "Ошибка в файловой системе прибора"),
    STATUS(OBAPI_PATH_NOTFOUND, "Не найден каталог в приборе"),
    STATUS(OBAPI_FILE_NOTFOUND, "Не найден файл в приборе"),
    STATUS(OBAPI_READ_ERROR, "Ошибка чтения в приборе"),
    STATUS(OBAPI_WRITE_ERROR, "Ошибка записи в приборе"),
    STATUS(OBAPI_ACCESS_DENIED, "Недостаточно привилегий"),
    STATUS(OBAPI_CRC_ERROR, "Несовпадение контрольной суммы"),
    STATUS(OBAPI_ILLEGAL_BOOTFILE, "Попытка записи недопустимого файла загрузки"),
    STATUS(OBAPI_NOT_ENOUGH_SPACE, "Недостаточно места"),
    STATUS(OBAPI_NOT_ENOUGH_FILESIZE, "Размер файла меньше ожидаемого"),
    STATUS(OBAPI_FTP_TIMEOUT, "Вышло время ожидания FTP"),
    STATUS(OBAPI_XML_NODE_NOTFOUND, "XML-узел не найден"),
    STATUS(OBAPI_ERROR2, "Неизвестная ошибка 2"),
    STATUS(OBAPI_ERROR3, "Неизвестная ошибка 3"),
    STATUS(OBAPI_ERROR4, "Неизвестная ошибка 4"),
    STATUS(OBAPI_ERROR5, "Неизвестная ошибка 5"),
    STATUS(OB_CTRL_NOT_ENOUGH_MEMORY, "Недостаточно памяти"),
    STATUS(OB_CTRL_WRONG_CALC_DATA, "Неверные расчитанные данные"),
    STATUS(OB_CTRL_RESET_LOAD_DEVICE, "Сброс прогрузки устройства"),
    STATUS(OB_CTRL_WRONG_FREQ_DIVIDER, "Неправильный делитель частоты"),
    STATUS(OB_CTRL_REQUEST_TIMEOUT, "Вышло время ожидания выполнения запроса"),
    STATUS(OB_CTRL_TIME_NOT_OUT, "Время еще не вышло"),
    STATUS(OB_CTRL_WRONG_FREQ, "Неправильное значение частоты"),
    STATUS(OB_CTRL_WRONG_SOURCE_DATA, "Неправильные исходные данные для расчета"),
    STATUS(OB_CTRL_CLASS_USING_ERROR, "Ошибка инициализации класса"),
    STATUS(OB_CTRL_WRONG_STAGE, "Неправильный номер этапа"),
    STATUS(OB_CTRL_WRONG_ARGUMENT, "Неправильный аргумент при вызове метода"),
    STATUS(OB_CTRL_ERROR2, "Неизвестная ошибка 2"),
    STATUS(OB_CTRL_ERROR3, "Неизвестная ошибка 3"),
    STATUS(OB_CTRL_ERROR4, "Неизвестная ошибка 4"),
    STATUS(OB_CTRL_ERROR5, "Неизвестная ошибка 5"),
    STATUS(OB_CTRL_ERROR6, "Неизвестная ошибка 6"),
    STATUS(OB_CTRL_ERROR7, "Неизвестная ошибка 7"),
    STATUS(OB_CTRL_ERROR8, "Неизвестная ошибка 8"),
    STATUS(OB_CTRL_ERROR9, "Неизвестная ошибка 9"),
    STATUS(OB_CTRL_ERROR10, "Неизвестная ошибка 10"),
    STATUS(OB_W3P_USER_CHANGES, "Пользователем изменены параметры измерителя"),
};

#undef NAMED
#undef NUMBERED
#undef STATUS
#undef STATUS_NUMBERED

// Returned in place of null when a status isn't in the table, so callers of the two status text
// functions can use the result directly.
constexpr const char* kUnknownStatusText = "Неизвестная ошибка";
constexpr const char* kUnknownStatusName = "NO_ERROR";

// The entry's name: its stored text up to the first space or "=".
std::string_view EntryName(const char* text)
{
    // With no space or "=" present, find_first_of gives npos and substr keeps the whole text;
    // "P_CLK = 50" becomes "P_CLK". The view points into the stored literal, so nothing is copied.
    const std::string_view stored(text);
    return stored.substr(0, stored.find_first_of(" ="));
}

// The number a text that begins with a digit spells (0 for "0x" with lower-case digits);
// saturates instead of overflowing.
std::int32_t ParseNumber(const char* text)
{
    // The running value is 64-bit so that one more multiply and add on an already clamped value
    // still fits before it is clamped again.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    // Reading text[1] is within bounds even for "0", where it is the terminator. The prefix must
    // have a small x: "0X10" goes to the decimal branch, which stops at the X and gives 0.
    if (text[0] == '0' && text[1] == 'x') {
        for (const char* p = text + 2;; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else if (*p >= 'a' && *p <= 'f')
                return 0; // lower-case digits: not a hexadecimal number
            else
                break;
            // For "0x1F" the value goes from 1 to 1 * 16 + 15 = 31. Clamping at each step keeps a
            // long digit string at 2147483647.
            value = std::min<std::int64_t>(value * 16 + digit, kMax);
        }
    } else {
        // Stops at the first character that isn't a digit and ignores the rest, so "123abc" gives
        // 123.
        for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
            value = std::min<std::int64_t>(value * 10 + (*p - '0'), kMax);
    }
    // The value lies between 0 and 2147483647 here, so the narrowing loses nothing.
    return static_cast<std::int32_t>(value);
}

// Resolves a null-terminated text to a code, with -1 for null or no match. The comparison is
// case-sensitive and covers the whole text, so "P_CLK" and "CLK" match the row stored as "P_CLK =
// 50", but the full stored text does not.
template <class Entry>
std::int32_t FindByName(std::span<const Entry> table, const char* text)
{
    if (!text)
        return -1;
    // Numeric text bypasses the table, so the result may be a code that no row has. A leading
    // minus sign isn't a digit, so "-5" is searched as a name instead.
    if (*text >= '0' && *text <= '9')
        return ParseNumber(text);
    const std::string_view wanted(text);
    for (const Entry& entry : table) {
        const std::string_view name = EntryName(entry.text);
        // Dropping two characters serves the "P_" names and dropping three the "OB_" names: "GET"
        // matches "OB_GET" but not "OB_GET_LIST". The dropped characters aren't checked, so
        // "REQUENCY" also finds P_FREQUENCY. The size tests are needed because substr throws when
        // its start lies past the end.
        if (wanted == name || (name.size() >= 2 && wanted == name.substr(2)) ||
            (name.size() >= 3 && wanted == name.substr(3)))
            return entry.value;
    }
    return -1;
}

// Returns the first row with the given value, or null. The pointer refers to the table itself and
// not to the span, so it stays valid after the span is gone.
template <class Entry>
const Entry* FindByValue(std::span<const Entry> table, std::int32_t value)
{
    for (const Entry& entry : table)
        if (entry.value == value)
            return &entry;
    return nullptr;
}

// Gives the code stored at a zero-based position, or -1 when the index is negative or at or beyond
// the table size.
template <class Entry>
std::int32_t ValueAt(std::span<const Entry> table, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return -1;
    return table[static_cast<std::size_t>(index)].value;
}

} // namespace

const char* GetCommandName(std::int32_t code)
{
    // The row type is spelled out because the compiler can't deduce it from a plain array passed
    // where a span is expected.
    const SNameEntry* entry = FindByValue<SNameEntry>(kCommands, code);
    return entry ? entry->text : nullptr;
}

std::int32_t GetCommandID(const char* name)
{
    return FindByName<SNameEntry>(kCommands, name);
}

// Returns null for an unlisted id, so check before use. The stored text comes back whole, number
// tail included, as in "P_W3P_UNITS = 200".
const char* GetParameterName(std::int32_t id)
{
    const SNameEntry* entry = FindByValue<SNameEntry>(kParameters, id);
    return entry ? entry->text : nullptr;
}

std::int32_t GetParameterID(const char* name)
{
    return FindByName<SNameEntry>(kParameters, name);
}

// Upper bound for GetParameterIDByIndex: valid indexes run from 0 to this count minus one. It
// follows the table automatically when rows are added.
std::int32_t GetParametersCount()
{
    return static_cast<std::int32_t>(std::size(kParameters));
}

std::int32_t GetParameterIDByIndex(std::int32_t index)
{
    return ValueAt<SNameEntry>(kParameters, index);
}

// Gives the readable sentence for a status, while GetErrorName gives its symbolic name; both
// search the same table, so a listed status gets both from one row.
const char* GetErrorString(std::int32_t status)
{
    const SStatusEntry* entry = FindByValue<SStatusEntry>(kStatuses, status);
    return entry ? entry->description : kUnknownStatusText;
}

const char* GetErrorName(std::int32_t status)
{
    const SStatusEntry* entry = FindByValue<SStatusEntry>(kStatuses, status);
    return entry ? entry->text : kUnknownStatusName;
}

// Status codes can themselves be negative, as the text for -32768 shows, so a result below zero
// doesn't by itself mean that the index was out of range.
std::int32_t GetErrorIDByIndex(std::int32_t index)
{
    return ValueAt<SStatusEntry>(kStatuses, index);
}

} // namespace FlowCore
