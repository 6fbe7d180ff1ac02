/*
 * Checks how typed text becomes a number, how a number gets its sub-multiplier and unit text, and
 * how values convert between units. Most tests walk a table of literal cases, and many numeric
 * results go through ExpectSame, which also handles NaN and infinity. The conversion tests build
 * on one another: the mode table gives formula ids, PlainConvert applies an id, and
 * GetConversionID turns a pair of unit keys into one or two signed ids for the overload that takes
 * unit names. Failed checks inside the library show up as dialogs, which a ScriptedUi alive during
 * the call records. The tests before the TranslatedUnits fixture expect the Russian source texts,
 * so they depend on no catalogue being active; the fixture installs one and puts the previous
 * locale directory back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

#include "OrbelanCommon/Units.h"
#include "Platform/Translate.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/NaN.h"

namespace fs = std::filesystem;
using namespace PLCore;

namespace {

using TestSupport::kNaN;

// Compares with a tolerance of 1e-9, absolute up to magnitude 1 and relative above it: an expected
// 12.5e6 allows a difference of 0.0125, an expected 0.003 allows 1e-9. The label is printed on
// failure, which is how a row of a table is found again.
void ExpectSame(double actual, double expected, const std::string& what)
{
    // NaN equals nothing, itself included, so it needs its own test. Infinity needs one too: the
    // tolerance would become infinite with it, and a finite result could then pass.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    else if (std::isinf(expected))
        EXPECT_EQ(actual, expected) << what;
    else
        EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

} // namespace

// ---------------------------------------------------------------- typed values

TEST(StringToValue, Table)
{
    // The power is the exponent of ten the caller assumes when the text names no sub-multiplier. A
    // prefix in the text wins over it: "12,5 k" with power 6 gives 12.5 × 10^3 = 12500, not 12.5 ×
    // 10^6.
    struct Case { const char* text; const char* units; int power; double expected; };
    // A comma and a point both work as the decimal separator, and surrounding white space is
    // dropped. Text that can't be read gives NaN rather than 0, so a typed zero stays distinct
    // from an error; "0 xyz" is still 0 although its letters mean nothing.
    const Case cases[] = {
        {"12,5 k", "Hz", 6, 12500},
        {"12.5", "Hz", 6, 12.5e6},          // no sub-multiplier: the caller's power
        {"12.5 Hz", "Hz", 6, 12.5},         // units without prefix: the base unit
        {"12.5 MHz", "Hz", 0, 12.5e6},
        {"3 m", "", 0, 0.003},              // empty units: all letters are the prefix
        {" \t12.5 k\r\n", "Hz", 0, 12500},
        {"-2,5 мВ", "В", 0, -0.0025},
        {"1e3 k", "Hz", 0, 1e6},            // e and E belong to the number
        {"+4 G", "Hz", 0, 4e9},
        {"12.5 а", "Hz", 6, 12.5e6},        // letters of "no prefix" keep the caller's power
        {"5 мкГц", "Гц", 0, 5e-6},
        {"7 Г", "Гц", 0, 7e9},
        // Characters, not bytes: "к" and "м" are one letter, shorter than "Hz".
        {"12,5 к", "Hz", 0, 12500},
        {"3 м", "Hz", 0, 0.003},
        // Mega typed on either layout.
        {"2 М", "Hz", 0, 2e6},
        {"2 V", "Hz", 0, 2e6},
        {"2 M", "Hz", 0, 2e6},
        {"2 Ь", "Hz", 0, 2e6},
        {"2 VHz", "Hz", 0, 2e6},
        {"2 r", "Hz", 0, 2e3},              // kilo on the Latin layout
        {"2 г", "Hz", 0, 2e-6},             // micro on the Cyrillic layout
        {"0 xyz", "Hz", 3, 0},
        {"", "Hz", 0, kNaN},
        {" \t ", "Hz", 0, kNaN},
        {"abc", "Hz", 0, kNaN},
        {"k5", "Hz", 0, kNaN},              // no number at the start
        {"5 q", "Hz", 0, kNaN},             // a letter no row has
        {"5 kW", "Hz", 0, kNaN},            // the suffix is not the units
        {"5 MHz", "dBm", 0, kNaN},          // a value in other units
        {"5 K", "Hz", 0, kNaN},             // letters are case-sensitive
    };
    for (const Case& c : cases)
        ExpectSame(StringToValue(c.text, c.units, c.power), c.expected,
                   std::string("\"") + c.text + "\" in \"" + c.units + "\"");
}

TEST(SubMultipliers, LettersAndPowers)
{
    // Every text a user may type for each power, in row order.
    const std::pair<int, std::vector<const char*>> rows[] = {
        {12, {"Т", "T", "N", "Е"}},  {9, {"Г", "G", "U", "П"}},    {6, {"М", "M", "V", "Ь"}},
        {3, {"к", "k", "r", "л"}},   {0, {"", "а", "f", " "}},     {-3, {"м", "m", "v", "ь"}},
        {-6, {"мк", "u", "ч", "x", "г"}}, {-9, {"н", "n", "y", "т"}}, {-12, {"п", "p", "g", "з"}},
    };
    // Several spellings share one power, so this direction is many-to-one. Case matters: "М" is 6
    // while "м" is -3.
    for (const auto& [power, letters] : rows)
        for (const char* letter : letters)
            EXPECT_EQ(OrbFactorBySubMultiplyUnit(letter), power) << "\"" << letter << "\"";
    // The result -1 for unknown letters can't be mistaken for a row, since the powers of the rows
    // are multiples of three.
    for (const char* unknown : {"K", "q", "кк", "MM"})
        EXPECT_EQ(OrbFactorBySubMultiplyUnit(unknown), -1) << unknown;

    // The way back yields a single letter per power, the first of its row above. Power 0 gives an
    // empty text, whereas a power without a row, such as 4, gives "-".
    EXPECT_EQ(OrbSubMultiplyUnitByFactor(6), "М");
    EXPECT_EQ(OrbSubMultiplyUnitByFactor(-6), "мк");
    EXPECT_EQ(OrbSubMultiplyUnitByFactor(0), "");
    EXPECT_EQ(OrbSubMultiplyUnitByFactor(4), "-");

    // The count covers characters and includes the decimal point: "12.5" before the space makes 4,
    // and the unit after it adds nothing. "абв" is 3 although it takes six bytes in UTF-8.
    EXPECT_EQ(DigitCount("12.5 МГц"), 4);
    EXPECT_EQ(DigitCount("абв"), 3);
    EXPECT_EQ(DigitCount(""), 0);
}

// ---------------------------------------------------------------- shown values

TEST(CalcOptimalValue, Limits)
{
    // The scaled number times 10^power gives the value back, except where the range of powers
    // ends: 0.0125 becomes 12.5 and -3, while 2.5e15 is held at 999 and 12.
    struct Case { double value; const char* units; double scaled; int power; };
    const Case cases[] = {
        {0.0125, "Гц", 12.5, -3},
        {2.5e15, "Гц", 999, 12},        // capped to 999 × 10^12
        {-2.5e15, "Гц", -999, 12},
        {3e-7, "В", 300, -9},
        {-35, "дБм", -35, 0},           // decibels never get a sub-multiplier
        {12345, "dBm", 12345, 0},
        {1e-15, "Гц", 1, -12},          // raised to 10^-12
        {1e3, "Гц", 1, 3},
        {999.5, "Гц", 999.5, 0},
        {12.3456789e6, "Гц", 12.3456789, 6},
        {0, "Гц", 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1, which is no valid power, so a call that leaves the power unset
        // fails the check.
        double scaled = -1;
        int power = -1;
        CalcOptimalValue(c.value, scaled, power, c.units);
        // The tolerance is purely relative here, so the row with value 0 demands exactly 0.
        EXPECT_NEAR(scaled, c.scaled, 1e-9 * std::abs(c.scaled)) << c.value;
        EXPECT_EQ(power, c.power) << c.value;
    }
    double scaled = 0;
    int power = -1;
    // NaN has no magnitude to choose a power from; it passes through with power 0 and is tested
    // apart because EXPECT_NEAR can't match it.
    CalcOptimalValue(kNaN, scaled, power, "Гц");
    EXPECT_TRUE(std::isnan(scaled));
    EXPECT_EQ(power, 0);
}

TEST(OptimalValueToString, RoundsToTheDigitsOfTheUnitsShown)
{
    // The digits belong to the combined unit, not to the base unit: the same 12.3456789 keeps six
    // decimals as МГц and none as Гц. A format that isn't empty replaces the table's digits, so
    // "0.00" gives 12.35.
    EXPECT_EQ(OptimalValueToString(12.3456789, 6, "Гц", ""), "12.345679 МГц");
    EXPECT_EQ(OptimalValueToString(12.3456789, 0, "Гц", ""), "12 Гц");       // 0 digits for Гц
    EXPECT_EQ(OptimalValueToString(1.23456, 0, "xyz", ""), "1 xyz");         // unknown: 0 digits
    EXPECT_EQ(OptimalValueToString(12.3456789, 6, "Гц", "0.00"), "12.35 МГц");
    EXPECT_EQ(OptimalValueToString(-3.14159, 0, "°", ""), "-3.14 °");
    // The text passed third has no influence on the result. The value is first scaled to
    // 12.3456789 with power 6, then rounded to the six digits of МГц.
    EXPECT_EQ(CalcOptimalValueString(12345678.9, "Гц", "ignored"), "12.345679 МГц");
    EXPECT_EQ(CalcOptimalValueString(-35.12345, "дБм"), "-35.123 дБм");
}

TEST(OptimalValueToString, KilohertzKeepTheDigitsOfTheirRow)
{
    // The kilohertz row writes its letter in upper case ("КГц") while the sub-multiplier is "к";
    // its three digits still apply, so 1500 Hz is not shown as 2 kHz.
    EXPECT_EQ(OptimalValueToString(12.3456789, 3, "Гц", ""), "12.346 кГц");
    // Three digits are the most that is shown, not a fixed width: 1.5 is not padded to 1.500.
    EXPECT_EQ(CalcOptimalValueString(1500, "Гц"), "1.5 кГц");
    EXPECT_EQ(CalcOptimalValueString(12345.6, "Гц"), "12.346 кГц");
    // Units that no row shows with this sub-multiplier keep 0 digits.
    EXPECT_EQ(OptimalValueToString(1.5, 3, "В", ""), "2 кВ");
    // With empty units only the sub-multiplier follows the number, and 1.5 rounds to 2 at 0
    // digits.
    EXPECT_EQ(OptimalValueToString(1.5, 3, "", ""), "2 к");
}

// ---------------------------------------------------------------- unit table

TEST(UnitTable, LookupsAndDefaults)
{
    // The count changes whenever a row is added to or removed from the unit table, so this number
    // has to move with it.
    EXPECT_EQ(GetUnitsCount(), 53);
    EXPECT_EQ(GetUnitsString("GHz"), "ГГц");
    // A known key may have an empty text, as VSWR does, while an unknown key comes back unchanged.
    // An empty result therefore doesn't mean that the key is missing.
    EXPECT_EQ(GetUnitsString("VSWR"), "");
    EXPECT_EQ(GetUnitsString("xyz"), "xyz");
    EXPECT_EQ(GetExUnitsString("KHz"), "kHz");
    EXPECT_EQ(GetExUnitsString("Smith"), "tms");
    EXPECT_EQ(GetExUnitsString("xyz"), "");
    // A point's second value: the Smith chart's is its angle; other rows keep their own text.
    const std::pair<const char*, const char*> extra[] = {
        {"Smith", "°"}, {"dB", "dB"}, {"KHz", "kHz"}, {"VSWR", ""}, {"xyz", ""}};
    for (const auto& [key, text] : extra)
        EXPECT_EQ(GetExtraUnitsString(key), text) << key;
    EXPECT_EQ(GetUnitsFractionSize("s"), 12);
    EXPECT_EQ(GetUnitsFractionSize("Cmplx_Z"), 0);
    // An unknown key gets 6 digits here, although OptimalValueToString rounds an unknown unit to 0
    // digits. The two defaults are separate and must not be merged.
    EXPECT_EQ(GetUnitsFractionSize("xyz"), 6);
    EXPECT_EQ(GetUnitsFSM("GHz"), 9);
    EXPECT_EQ(GetUnitsFSM("mV"), -3);
    EXPECT_EQ(GetUnitsFSM("ps"), -12);
    EXPECT_EQ(GetUnitsFSM("xyz"), 0);
    EXPECT_EQ(GetQuantityString("ns"), "ГВЗ");
    EXPECT_EQ(GetQuantityString("exPhase"), "Развёрн. фаза");
    EXPECT_EQ(GetQuantityString("xyz"), "xyz");

    // The description is the quantity followed by the unit text in brackets, and the brackets
    // disappear when the unit text is empty, as for VSWR. An unknown key falls back to itself in
    // both places, which gives "xyz (xyz)".
    EXPECT_EQ(GetDescriptionString("GHz"), "Частота (ГГц)");
    EXPECT_EQ(GetDescriptionString("VSWR"), "КСВН");
    EXPECT_EQ(GetDescriptionString("dB"), "дБ");
    EXPECT_EQ(GetDescriptionString("xyz"), "xyz (xyz)");

    // Whatever follows the decibel sign is cut off, so дБм and дБмкВ both become дБ; other units
    // are returned whole.
    EXPECT_EQ(TrimDecibels("дБм"), "дБ");
    EXPECT_EQ(TrimDecibels("дБмкВ"), "дБ");
    EXPECT_EQ(TrimDecibels("Гц"), "Гц");
}

// Several keys share one text, and the scan direction decides which of them wins. A key therefore
// need not survive a round trip: "dB" has the text "дБ", and "дБ" leads back to "CMag(dB)".
// Reordering the rows changes these answers.
TEST(UnitTable, NotationScansFromTheLastRow)
{
    struct Case { const char* text; const char* key; };
    const Case cases[] = {
        {"дБ", "CMag(dB)"}, {"раз", "Smith"},   {"°", "exPhase"},   {"Ом", "CMag(Ohm)"},
        {"См", "CMag(S)"},  {"ГГц", "GHz"},     {"мВ", "mV"},       {"dBm", "dBm"},
        {"dB", "dB"},       {"КСВН", ""},       {"xyz", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUnitsNotation(c.text), c.key) << c.text;
}

// ---------------------------------------------------------------- conversion modes

TEST(ConversionModes, RowsAndIds)
{
    // Rows count from 0 to 62. GetModeIndex returns the formula id stored in a row, not the row's
    // position: row 39 holds id 210, the number PlainConvert takes.
    EXPECT_EQ(GetModeCount(), 63);
    EXPECT_EQ(GetModeSrc(31), "Cmplx");
    EXPECT_EQ(GetModeDst(31), "CMag(dB)");
    EXPECT_EQ(GetModeIndex(39), 210);
    EXPECT_TRUE(GetModePlain(0));
    EXPECT_FALSE(GetModePlain(36));
    EXPECT_EQ(GetModeSrc(62), "Cmplx_Y");
    EXPECT_EQ(GetModeDst(62), "exPhase");

    // The result is a row number counted from 1, so one must be subtracted before it goes to the
    // other getters: id 113 gives 32, which is row 31, Cmplx to CMag(dB).
    EXPECT_EQ(GetModeByID(113), 32);
    EXPECT_EQ(GetModeByID(110), 36);   // the first of its two rows
    EXPECT_EQ(GetModeByID(301), 1);
    // An unknown id gives the count plus one, 63 + 1 = 64.
    EXPECT_EQ(GetModeByID(999), 64);

    // The number of an unknown id, minus one, is past the table.
    EXPECT_EQ(GetModeSrc(GetModeByID(999) - 1), "");
    EXPECT_EQ(GetModeDst(-1), "");
    EXPECT_FALSE(GetModePlain(63));
    // Outside the table the id reads as 0, and PlainConvert treats 0 as "return the value
    // unchanged", so this result alone doesn't reveal a bad row.
    EXPECT_EQ(GetModeIndex(63), 0);
}

TEST(PlainConvert, FormulaGroups)
{
    const double pi = std::numbers::pi;
    // What p means depends on the id: an impedance for voltages, the imaginary part of a complex
    // value, an angle in radians or a bandwidth. Ids that don't use it get 0.
    struct Case { int id; double v; double p; double expected; };
    // Ids 4 and 5 work around 290: 290 × (3 − 1) = 580 and back. Id 26 takes the magnitude of 0.3
    // + 0.4i, 0.5, and gives (1 + 0.5) / (1 − 0.5) = 3; ids 35 and 103 use the same ratio but stop
    // at 10. Id 106 wraps degrees so that 180 is kept and -180 becomes 180: both 540 and -540 end
    // at 180. Zero magnitudes are floored before the logarithm, hence -200 for id 113 and -300 for
    // id 208.
    const Case cases[] = {
        {0, 5, 0, 5},
        {2, 10, 0, 2610},                 // excess noise ratio to noise temperature
        {4, 3, 0, 580},
        {5, 580, 0, 3},
        {6, 2610, 0, 10},
        {15, 1000, 50, 10 * std::log10(20.0)},   // 1 V on 50 Ω is 20 mW
        {16, 2, 0, 2000},
        {17, 2000, 0, 2},
        {212, 2000, 0, 2},
        {18, 20, 0, 10},
        {20, 20, 0, 10},
        {22, -20, 0, 0.1},
        {41, 40, 0, 100},
        {19, 10, 0, 20},
        {21, 0.1, 0, -20},
        {23, -0.1, 0, -20},
        {34, 0, 0, -2000},
        {42, kNaN, 0, kNaN},
        {24, 20 * std::log10(1.0 / 3), 0, 2},
        {43, 20 * std::log10(1.0 / 3), 0, 2},
        {26, 0.3, 0.4, 3},
        {33, 7, 1, 7},
        {110, 7, 1, 7},
        {114, 7, 1, 7},
        {115, 7, 1, 7},
        {103, 0.5, 0, 3},
        {103, 1, 0, 10},
        {35, 0.95, 0, 10},                // capped
        {103, 0.8, 0, 9},
        {37, 2, pi / 6, 1},
        {38, 2, pi / 3, 1},
        {101, 0, 0, 0},
        {101, 0, 1, 90},
        {101, -1, 0, 180},
        {101, 1, -1, -45},
        {104, 3, 4, 5},
        {104, 0, 0, 1e-10},
        {106, 540, 0, 180},
        {106, -190, 0, 170},
        {106, 190, 0, -170},
        {106, -540, 0, 180},
        {113, 0.3, 0.4, 20 * std::log10(0.5)},
        {113, 0, 0, -200},
        {200, 20, 50, 1},                 // 20 mW on 50 Ω is 1 V
        {201, 20, 50, 1000},
        {202, 20, 50, 1e6},
        {203, 20, 50, 1e9},
        {204, 1000, 50, 20},
        {205, 20, 50, 0},
        {206, 20, 50, 60},
        {207, 20, 50, 120},
        {208, 1, 0, 0},
        {208, 0, 0, -300},
        {208, kNaN, 0, kNaN},
        {303, 100, 0, 20},
        {209, 0, 0, 1},
        {210, 1, 1000, -30},
        {211, 1000, 0, 0},
        {300, 100, 0, 20},
        {300, -100, 0, 20},
        {300, kNaN, 0, kNaN},
        {301, 20, 0, 100},
        {302, 11, 0, 10},
        {302, kNaN, 0, kNaN},
    };
    for (const Case& c : cases)
        ExpectSame(PlainConvert(c.id, c.v, c.p), c.expected, "id " + std::to_string(c.id));
}

// For these ids a minus sign selects the inverse formula. With 50 Ω, id 200 turns 20 mW into 1 V
// and id -200 turns 1 V into 20 mW. The round trip passes the same 75 both ways, because the
// voltage formulas give the input back only with an unchanged impedance.
TEST(PlainConvert, TwoWayIdsConvertBack)
{
    struct Case { int id; double v; double p; double expected; };
    const Case cases[] = {
        {-200, 1, 50, 20},
        {-205, 0, 50, 20},
        {-206, 60, 50, 20},
        {-207, 120, 50, 20},
        {-208, 30, 0, 1000},
        {-303, 20, 0, 100},
        {-209, 0, 0, -300},               // 0 mW floored to 1e-30
        {-209, 1000, 0, 30},
    };
    for (const Case& c : cases)
        ExpectSame(PlainConvert(c.id, c.v, c.p), c.expected, "id " + std::to_string(c.id));
    // And back again.
    for (int id : {200, 205, 206, 207, 208, 303, 209})
        ExpectSame(PlainConvert(-id, PlainConvert(id, 12.5, 75), 75), 12.5,
                   "round trip " + std::to_string(id));
}

// A negated id of this group runs the forward formula without any report. A caller that wants the
// opposite direction must use the id of the opposite row, such as 300 against 301.
TEST(PlainConvert, OtherIdsIgnoreTheSign)
{
    for (int id : {2, 4, 5, 6, 18, 19, 24, 26, 35, 37, 38, 101, 103, 104, 106, 113, 300, 301, 302})
        ExpectSame(PlainConvert(-id, 0.7, 0.3), PlainConvert(id, 0.7, 0.3),
                   "id " + std::to_string(id));
}

// Id 212, for example, divides by 1000, so 12.5 becomes 0.0125 and id -212 brings it back to 12.5.
TEST(PlainConvert, PowerAndVoltageIdsConvertBack)
{
    // Conversions between units reach these ids backwards; each undoes its forward formula.
    for (int id : {15, 16, 17, 201, 202, 203, 210, 211, 212})
        ExpectSame(PlainConvert(-id, PlainConvert(id, 12.5, 75), 75), 12.5,
                   "round trip " + std::to_string(id));
}

TEST(PlainConvert, IdWithoutFormulaIsReportedAndGivesNaN)
{
    for (int id : {36, 111, 40, 999}) {
        // A new ScriptedUi for each id starts with an empty list of dialogs, which lets the count
        // of one be checked per id.
        ScriptedUi ui;
        EXPECT_TRUE(std::isnan(PlainConvert(id, 1, 0))) << id;
        ASSERT_EQ(ui.dialogs.shown().size(), 1u) << id;
        EXPECT_NE(ui.dialogs.shown()[0].text.find("false\r\n(Неизвестный тип преобразования)"),
                  std::string::npos);
        EXPECT_NE(ui.dialogs.shown()[0].text.find("PlainConvert"), std::string::npos);
    }
}

TEST(PlainConvert, BandwidthMustBePositive)
{
    ScriptedUi ui;
    // The check only reports; the formula still runs, and dividing by a bandwidth of 0 makes the
    // logarithm infinite.
    EXPECT_EQ(PlainConvert(210, 1, 0), std::numeric_limits<double>::infinity());
    ASSERT_EQ(ui.dialogs.shown().size(), 1u);
    EXPECT_NE(ui.dialogs.shown()[0].text.find("\r\nparam2 > 0\r\n"), std::string::npos);
    ExpectSame(PlainConvert(210, 10, 10), 0, "positive bandwidth");
    // The count is still 1, which proves that the call with a positive bandwidth added no report.
    EXPECT_EQ(ui.dialogs.shown().size(), 1u);
}

TEST(GetConversionID, DirectReverseAndThroughOneUnit)
{
    // A negative id means that the table row is applied backwards, and an id of 0 means that the
    // step isn't needed. When found is false, id1 may still hold a first step, as in the row from
    // mV to dBW.
    struct Case { const char* source; const char* destination; bool found; int id1; int id2; };
    const Case cases[] = {
        {"mW", "dBm", true, 208, 0},
        {"dBm", "mW", true, 209, 0},
        {"tms(P)", "dB(P)", true, 300, 0},   // its own row, not row 0 backwards
        {"K", "dB(P)", true, 6, 0},
        {"mV", "mW", true, 204, 0},
        {"dBW", "mW", true, -211, 0},        // only the reverse row exists
        {"V", "mW", true, -200, 0},
        {"dBm", "W", true, 209, 212},        // dBm → mW → W
        {"W", "dBm", true, -212, 208},       // W ← mW (reverse), mW → dBm
        {"ГГц", "МГц", false, 0, 0},         // units texts are taken as their keys
        {"mV", "dBW", false, 15, 0},         // only the first way out of mV is tried
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that both ids are written even when nothing is found; the expected
        // value is then 0, not what the caller had there.
        int id1 = -1;
        int id2 = -1;
        EXPECT_EQ(GetConversionID(c.source, c.destination, id1, id2), c.found)
            << c.source << " -> " << c.destination;
        EXPECT_EQ(id1, c.id1) << c.source << " -> " << c.destination;
        EXPECT_EQ(id2, c.id2) << c.source << " -> " << c.destination;
    }
}

// The source and the destination are checked independently, so two unknown names give two reports,
// source first, and both ids are reset to 0.
TEST(GetConversionID, UnknownUnitsAreReported)
{
    ScriptedUi ui;
    int id1 = -1;
    int id2 = -1;
    EXPECT_FALSE(GetConversionID("foo", "bar", id1, id2));
    EXPECT_EQ(id1, 0);
    EXPECT_EQ(id2, 0);
    const auto shown = ui.dialogs.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].text.find("sSource != \"\"\r\n(Неизвестная величина foo)"), std::string::npos);
    EXPECT_NE(shown[1].text.find("sDest != \"\"\r\n(Неизвестная величина bar)"), std::string::npos);
}

// The result of the first id is the input of the second. From dBm to W, 30 becomes 1000 mW by id
// 209 and then 1 W by id 212. The last argument matters where a voltage meets a power: 1 V on 50 Ω
// is 20 mW, about 13.01 dBm.
TEST(PlainConvertByUnits, ConvertsInOneOrTwoSteps)
{
    ExpectSame(PlainConvert("mW", "dBm", 1, 0), 0, "mW -> dBm");
    ExpectSame(PlainConvert("dBm", "mW", 0, 0), 1, "dBm -> mW");
    ExpectSame(PlainConvert("dBm", "W", 30, 0), 1, "dBm -> W");
    ExpectSame(PlainConvert("W", "dBm", 1, 0), 30, "W -> dBm");
    ExpectSame(PlainConvert("dBW", "dBm", 0, 0), 30, "dBW -> dBm");
    ExpectSame(PlainConvert("V", "dBm", 1, 50), 10 * std::log10(20.0), "V -> dBm");
    ExpectSame(PlainConvert("uV", "dBm", 1e6, 50), 10 * std::log10(20.0), "uV -> dBm");
    ExpectSame(PlainConvert("dBm", "mV", 10 * std::log10(20.0), 50), 1000, "dBm -> mV");
    ExpectSame(PlainConvert("tms(P)", "dB(P)", 100, 0), 20, "tms(P) -> dB(P)");
    ExpectSame(PlainConvert("CMag(tms)", "CMag(dB)", 0.1, 0), -20, "CMag(tms) -> CMag(dB)");
}

// A failed lookup doesn't stop the conversion: whatever first step was found is still applied. The
// number returned for mV to dBW is therefore the 13.01 of 1000 mV on 50 Ω in dBm, not a value in
// dBW.
TEST(PlainConvertByUnits, WithoutConversionReportsAndAppliesTheFirstStep)
{
    ScriptedUi ui;
    // mV leads to dBm first; nothing joins dBm and dBW.
    ExpectSame(PlainConvert("mV", "dBW", 1000, 50), 10 * std::log10(20.0), "mV -> dBW");
    ASSERT_EQ(ui.dialogs.shown().size(), 1u);
    EXPECT_NE(ui.dialogs.shown()[0].text.find(
                  "GetConversionID(szSource, szDest, ID1, ID2) == true\r\n"
                  "(Преобразование из mV в dBW невозможно)"),
              std::string::npos);
    // No step at all: the value comes back unchanged, after all three reports.
    ui.dialogs.clear();
    EXPECT_EQ(PlainConvert("foo", "bar", 42, 0), 42);
    // Two of the reports name the unknown units and the third says that the conversion is
    // impossible. Both ids are 0, which is why 42 comes back as it was.
    EXPECT_EQ(ui.dialogs.shown().size(), 3u);
}

// ---------------------------------------------------------------- translated tables

class TranslatedUnits : public ::testing::Test {
protected:
    fs::path dir;
    // The locale directory outlives the fixture, so the old one is kept here for TearDown to
    // restore.
    std::string previousDir;

    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() / ("plotara_units_" + std::to_string(::getpid()));
        // gettext looks for <directory>/<language>/LC_MESSAGES/<domain>.mo, so these folder names
        // and the file name OrbComp.mo are fixed.
        fs::create_directories(dir / "en" / "LC_MESSAGES");
        {
            // The stream lives in its own block so that it is flushed and closed before msgfmt
            // reads the file.
            std::ofstream po(dir / "OrbComp.po");
            // The entry with an empty msgid is the catalogue's header; its charset tells gettext
            // that the Cyrillic texts are UTF-8.
            po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
            const std::pair<const char*, const char*> texts[] = {
                {"М", "M"}, {"к", "k"}, {"Гц", "Hz"}, {"МГц", "MHz"}, {"дБ", "dB"},
                {"Частота", "Frequency"}, {"раз", "times"},
            };
            for (const auto& [ru, en] : texts)
                po << "msgid \"" << ru << "\"\nmsgstr \"" << en << "\"\n\n";
        }
        const std::string cmd = "msgfmt -o " + (dir / "en/LC_MESSAGES/OrbComp.mo").string() +
                                " " + (dir / "OrbComp.po").string();
        // The test needs msgfmt on the machine. A fatal failure in SetUp keeps the test body from
        // running without a catalogue.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ::setenv("LANGUAGE", "en", 1);
        // gettext ignores LANGUAGE while the locale is plain "C", so a differently named locale
        // has to be set as well.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        previousDir = Platform::LocaleDir();
        Platform::SetLocaleDir(dir.string());
    }
    void TearDown() override
    {
        ::unsetenv("LANGUAGE");
        // The directory is switched back before the tree is deleted, so the active setting doesn't
        // point at removed files.
        Platform::SetLocaleDir(previousDir);
        fs::remove_all(dir);
    }
};

TEST_F(TranslatedUnits, TranslatedColumnsAreMatchedAndShownTranslated)
{
    // The same power gave the Cyrillic "М" without the catalogue; the table's texts are translated
    // when they are asked for.
    EXPECT_EQ(OrbSubMultiplyUnitByFactor(6), "M");
    EXPECT_EQ(OrbFactorBySubMultiplyUnit("M"), 6);
    EXPECT_EQ(OrbFactorBySubMultiplyUnit("М"), 6);   // the source letter is still accepted
    EXPECT_EQ(GetUnitsString("Hz"), "Hz");
    EXPECT_EQ(GetDescriptionString("MHz"), "Frequency (MHz)");
    // The text is translated before it is compared with the translated units.
    EXPECT_EQ(GetUnitsNotation("раз"), "Smith");
    EXPECT_EQ(GetUnitsNotation("times"), "Smith");
    EXPECT_EQ(GetUnitsNotation("dB"), "CMag(dB)");
    EXPECT_EQ(TrimDecibels("dBm"), "dB");
    // The digits are still found by the combined text, now "MHz" instead of "МГц", so the six
    // decimals survive translation.
    EXPECT_EQ(OptimalValueToString(12.3456789, 6, "Hz", ""), "12.345679 MHz");
    double scaled = 0;
    int power = -1;
    CalcOptimalValue(-35, scaled, power, "dB");
    // The translated "dB" is still recognised as decibels, so -35 gets no sub-multiplier.
    EXPECT_EQ(power, 0);
}
