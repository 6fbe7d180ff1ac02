/*
 * Checks the lookups between numbers and names for device commands, parameters and statuses. The
 * tests first pin down the rules by hand: id ranges and their order, accepted short forms, numeric
 * text, and the answers for unknown input. The last test then compares the lookups row by row with
 * a tab-separated table in the test data, so a change to a name table has to be made there too.
 * Names may be stored as "NAME = number", and the helpers split that form and check its number.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FlowCore/DeviceNames.h"

using namespace FlowCore;

namespace {

std::string Text(const char* text)
{
    // Building a std::string from a null pointer is undefined, so a missing name is turned into
    // visible text that a comparison can report.
    return text ? text : "<null>";
}

// The name part of a stored text: up to the first space or "=".
std::string NameOf(const std::string& stored)
{
    // With no space or "=" the search returns npos and substr keeps the whole text, so plain names
    // pass through unchanged.
    return stored.substr(0, stored.find_first_of(" ="));
}

// Values [from, to] appended to `out`.
void AppendRange(std::vector<int>& out, int from, int to)
{
    for (int v = from; v <= to; ++v)
        out.push_back(v);
}

// A stored text "NAME = number" must carry the entry's own value.
void ExpectNumberMatches(const std::string& stored, int value)
{
    // Entries without a number are accepted silently, as many names are stored that way.
    const std::size_t eq = stored.find(" = ");
    if (eq == std::string::npos)
        return;
    int number = 0;
    const char* first = stored.data() + eq + 3;
    // from_chars accepts a leading minus, needed for texts such as "OB_CRITICAL_ERROR = -32768".
    // Requiring `end` to reach the end of the text rejects trailing characters after the number.
    const auto [end, ec] = std::from_chars(first, stored.data() + stored.size(), number);
    EXPECT_TRUE(ec == std::errc() && end == stored.data() + stored.size()) << stored;
    EXPECT_EQ(number, value) << stored;
}

} // namespace

TEST(DeviceCommandNames, EveryCommandRoundTripsByNameAndPrefixlessName)
{
    // The array position is the command code, so the order here must follow the codes 0 to 7.
    const char* names[] = {"OB_TEST", "OB_RESET", "OB_INIT", "OB_SET",
                           "OB_GET",  "OB_GET_LIST", "OB_RUN", "OB_EXEC"};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(Text(GetCommandName(code)), names[code]);
        EXPECT_EQ(GetCommandID(names[code]), code);
        // Skipping 3 characters drops "OB_", and skipping 2 leaves the underscore in place. Both
        // short forms must lead back to the same code.
        EXPECT_EQ(GetCommandID(names[code] + 3), code) << names[code] + 3; // "SET"
        EXPECT_EQ(GetCommandID(names[code] + 2), code) << names[code] + 2; // "_SET"
    }
    EXPECT_EQ(OB_EXEC, 7);
    EXPECT_EQ(GetCommandName(8), nullptr);
    EXPECT_EQ(GetCommandName(-1), nullptr);
}

TEST(DeviceCommandNames, NameLookupRules)
{
    struct Case { const char* text; int id; };
    // Names are case-sensitive and must match in full, trailing space included. Text starting with
    // a digit is read as a number without checking that such a command exists, so "42" gives 42.
    // Characters after the number are ignored ("7z" is 7), hexadecimal needs a small x and capital
    // digits, so "0x1a" gives 0, and a number that is too large stops at 2147483647.
    const Case cases[] = {
        {"OB_GET_LIST", 5}, {"GET_LIST", 5}, {"get", -1}, {"OB_SET ", -1}, {"OB_SE", -1},
        {"", -1},           {"B_SET", -1},   {"6", 6},    {"42", 42},      {"0x1A", 26},
        {"0x1a", 0},        {"0x1aB", 0},    {"0x1Az", 26}, {"7z", 7},       {"0X10", 0}, {"99999999999999", 2147483647},
        {"-1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCommandID(c.text), c.id) << '"' << c.text << '"';
    EXPECT_EQ(GetCommandID(nullptr), -1);
}

TEST(DeviceParameterNames, IdsFollowTheTableInOrder)
{
    std::vector<int> expected;
    // The ranges add up to 41 + 80 + 15 + 13 = 149 ids. Because of the gaps at 41-49, 130-199 and
    // 215, an index equals its id only up to 40.
    AppendRange(expected, 0, 40);
    AppendRange(expected, 50, 129);
    AppendRange(expected, 200, 214);
    AppendRange(expected, 216, 228);
    ASSERT_EQ(GetParametersCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < GetParametersCount(); ++i)
        EXPECT_EQ(GetParameterIDByIndex(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(GetParameterIDByIndex(-1), -1);
    EXPECT_EQ(GetParameterIDByIndex(GetParametersCount()), -1);
}

TEST(DeviceParameterNames, EveryParameterRoundTripsInEachNameForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < GetParametersCount(); ++i) {
        const int id = GetParameterIDByIndex(i);
        const char* stored = GetParameterName(id);
        ASSERT_NE(stored, nullptr) << id;
        const std::string name = NameOf(stored);
        EXPECT_EQ(name.rfind("P_", 0), 0u) << stored;
        // Uniqueness is checked on the name without its number, since two stored texts could
        // differ in the number alone.
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
        ExpectNumberMatches(stored, id);
        EXPECT_EQ(GetParameterID(name.c_str()), id) << name;
        // A shortened form that begins with a digit ("4T_MAX_NUMBER") reads as a number.
        for (std::size_t cut : {2u, 3u}) {
            if (!std::isdigit(static_cast<unsigned char>(name[cut]))) {
                EXPECT_EQ(GetParameterID(name.c_str() + cut), id) << name << " - " << cut;
            }
        }
        EXPECT_EQ(GetParameterID(std::to_string(id).c_str()), id);
    }
}

TEST(DeviceParameterNames, ExamplesAndGaps)
{
    EXPECT_EQ(Text(GetParameterName(50)), "P_CLK = 50");
    EXPECT_EQ(Text(GetParameterName(200)), "P_W3P_UNITS = 200");
    EXPECT_EQ(Text(GetParameterName(3)), "P_MODE");
    EXPECT_EQ(Text(GetParameterName(40)), "P_K4T_MAX_NUMBER");
    EXPECT_EQ(Text(GetParameterName(129)), "P_IF_FILTER_TYPE");
    EXPECT_EQ(Text(GetParameterName(214)), "P_RRS_ATTENUATE1");
    EXPECT_EQ(Text(GetParameterName(216)), "P_RRS_FREQ_OFFSET");
    EXPECT_EQ(Text(GetParameterName(228)), "P_PHASE_NOISE_TRACKING");
    // These are the ids just outside each range, plus -1; a parameter lookup answers them with
    // null.
    for (int gap : {41, 49, 130, 199, 215, 229, -1})
        EXPECT_EQ(GetParameterName(gap), nullptr) << gap;

    struct Case { const char* text; int id; };
    // Digits win over short names: "3P_UNITS" is the tail of P_W3P_UNITS but reads as 3. The full
    // stored text "P_CLK = 50" is not accepted as a name, so it must be cut at the space before a
    // lookup.
    const Case cases[] = {
        {"P_CLK", 50}, {"CLK", 50},  {"FREQUENCY", 0},     {"7", 7},  {"0x1F", 31},
        {"4T_MAX_NUMBER", 4}, {"W3P_UNITS", 200}, {"3P_UNITS", 3},
        {"0x1f", 0},   {"clk", -1},  {"P_CLK = 50", -1},   {"", -1},  {"P_NOTHING", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParameterID(c.text), c.id) << '"' << c.text << '"';
    EXPECT_EQ(P_CLK, 50);
    EXPECT_EQ(P_PHASE_NOISE_TRACKING, 228);
}

TEST(DeviceStatusNames, EveryStatusHasItsOwnNameAndText)
{
    // The table order is part of the check: 25 small codes, 6 separate ones, then two negative
    // ranges of 37 and 38, together 106. The negative ranges run upward from their lowest value.
    std::vector<int> expected;
    AppendRange(expected, 0, 24);
    for (int v : {20486, 20487, 20491, 20503, 20505, 20506})
        expected.push_back(v);
    AppendRange(expected, -32768, -32732);
    AppendRange(expected, -32512, -32475);
    ASSERT_EQ(expected.size(), 106u);

    std::set<std::string> names;
    for (int i = 0; i < 106; ++i) {
        const int id = GetErrorIDByIndex(i);
        EXPECT_EQ(id, expected[static_cast<std::size_t>(i)]) << i;
        const std::string stored = GetErrorName(id);
        EXPECT_TRUE(names.insert(NameOf(stored)).second) << "duplicate " << stored;
        // "NO_ERROR" is the answer for an unlisted status, so seeing it here would mean that the
        // entry is missing. Status 0 is listed under its own name, OB_NO_ERROR.
        EXPECT_NE(stored, "NO_ERROR");
        ExpectNumberMatches(stored, id);
        const std::string text = GetErrorString(id);
        EXPECT_FALSE(text.empty()) << stored;
        EXPECT_NE(text, "Неизвестная ошибка") << stored;
    }
    // -1 is not a listed status, so it can mark an index outside the table without being confused
    // with an entry.
    EXPECT_EQ(GetErrorIDByIndex(106), -1);
    EXPECT_EQ(GetErrorIDByIndex(-1), -1);
}

TEST(DeviceStatusNames, StoredTextsAndDescriptions)
{
    struct Case { int status; const char* name; const char* text; };
    // Texts are compared exactly, spelling included. The last two rows show that an unlisted
    // status gives fallback strings, not the null that command and parameter lookups return.
    const Case cases[] = {
        {0, "OB_NO_ERROR", "Команда успешно выполнена"},
        {16, "OBAPI_XML_EMPTY_VALUE", "Ошибка преобразования XML-поля в число"},
        {24, "OB_NO_SIGNAL_WARNING", "Сигнал не обнаружен"},
        {20486, "SE_READ_TIMEOUT = 20486", "Вышло время ожидания ответа от прибора"},
        {20487, "SE_WRITE_TIMEOUT", "Вышло время ожидания записи данных"},
        {20491, "SE_CANT_EXTRACT_MEMORY = 20491", "Ошибка выделения памяти"},
        {20503, "SE_UNKNOWN_ERROR = 20503", "Неизвестная программная ошибка"},
        {20505, "SE_OPERATION_CANCELED = 20505", "Выполнение операции прервано"},
        {20506, "SE_CONNECTION_LOST", "Отсутствует соединение с прибором"},
        {-32768, "OB_CRITICAL_ERROR = -32768", "Прибор находится в состоянии критической ошибки"},
        {-32765, "OB_PARAMETER_INCORRECT",
         "Некорректный параметр (значение параметра не поддерживается прибором)"},
        {-32732, "OB_CALIBRATION_POWER_ERROR", "Неправильная мощность калибровочного сигнала"},
        {-32512, "OBAPI_REQUEST_FAIL = -32512", "Ошибка при выполнении запроса в приборе"},
        {-32494, "OB_CTRL_WRONG_CALC_DATA", "Неверные расчитанные данные"},
        {-32475, "OB_W3P_USER_CHANGES", "Пользователем изменены параметры измерителя"},
        {5000, "NO_ERROR", "Неизвестная ошибка"},
        {-1, "NO_ERROR", "Неизвестная ошибка"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(GetErrorName(c.status)), c.name) << c.status;
        EXPECT_EQ(Text(GetErrorString(c.status)), c.text) << c.status;
    }
    // Index 25 is the first entry after the codes 0 to 24, and 105 is the last of the table.
    EXPECT_EQ(GetErrorIDByIndex(25), 20486);
    EXPECT_EQ(GetErrorIDByIndex(105), -32475);
    EXPECT_EQ(SE_READ_TIMEOUT, 20486);
    EXPECT_EQ(OB_CRITICAL_ERROR, -32768);
    EXPECT_EQ(OB_W3P_USER_CHANGES, -32475);
}

namespace {

// One line of the table file. `description` stays empty when the line has fewer than four fields.
struct SRow {
    std::string table;
    int value = 0;
    std::string stored;
    std::string description;
};

// The tables as kept in the test data, in table order.
std::vector<SRow> ReadTableFile()
{
    std::vector<SRow> rows;
    // If the file cannot be opened, the loop ends at once and no rows are returned; the size
    // checks in the test then fail.
    std::ifstream in(std::string(PLOTARA_SOURCE_DIR) + "/FlowCore/tests/data/device_names.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Each pass adds the text before a tab, and the remainder is added after the loop. An
        // empty last field is therefore kept.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        SRow row;
        row.table = fields[0];
        // at() throws on a line with too few fields, and stoi on a value that is not a number, so
        // a malformed row fails the test and is not skipped.
        row.value = std::stoi(fields.at(1));
        row.stored = fields.at(2);
        if (fields.size() > 3)
            row.description = fields[3];
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(DeviceNameTables, EveryRowMatchesTheTableInTheTestData)
{
    const std::vector<SRow> rows = ReadTableFile();
    // Rows marked neither "command" nor "parameter" count as statuses. A misspelt table name would
    // therefore shift the totals, which the size checks below catch before any row is compared.
    std::vector<SRow> commands, parameters, statuses;
    for (const SRow& row : rows)
        (row.table == "command" ? commands : row.table == "parameter" ? parameters : statuses)
            .push_back(row);
    ASSERT_EQ(commands.size(), 8u);
    ASSERT_EQ(parameters.size(), 149u);
    ASSERT_EQ(statuses.size(), 106u);

    for (const SRow& row : commands) {
        EXPECT_EQ(Text(GetCommandName(row.value)), row.stored) << row.value;
        EXPECT_EQ(GetCommandID(NameOf(row.stored).c_str()), row.value) << row.stored;
    }
    ASSERT_EQ(GetParametersCount(), static_cast<int>(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const SRow& row = parameters[i];
        // The position of a row among the parameters is taken as its index, so the file must keep
        // the rows in the order of the table. The statuses are checked the same way.
        EXPECT_EQ(GetParameterIDByIndex(static_cast<int>(i)), row.value) << i;
        EXPECT_EQ(Text(GetParameterName(row.value)), row.stored) << row.value;
        EXPECT_EQ(GetParameterID(NameOf(row.stored).c_str()), row.value) << row.stored;
    }
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const SRow& row = statuses[i];
        EXPECT_EQ(GetErrorIDByIndex(static_cast<int>(i)), row.value) << i;
        EXPECT_EQ(Text(GetErrorName(row.value)), row.stored) << row.value;
        EXPECT_EQ(Text(GetErrorString(row.value)), row.description) << row.stored;
    }
    // One index past the last row must give -1; otherwise the code would hold statuses that the
    // file does not list.
    EXPECT_EQ(GetErrorIDByIndex(static_cast<int>(statuses.size())), -1);
}
