/*
 * Keeps the tables of sub-multipliers, units and conversion modes, and uses them to name units,
 * convert numbers and turn values into text and back. A conversion by unit names first asks
 * GetConversionID for one or two signed mode ids, a negative one meaning the mode run backwards,
 * and PlainConvert then applies them in turn. StringToValue reads typed text; CalcOptimalValue
 * picks a power of ten in steps of three and OptimalValueToString prints the result with it. The
 * tables are constant, but shown texts pass through TrOrb, so matches against them depend on the
 * translation.
 */
#include "OrbelanCommon/Units.h"

#include <array>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

namespace PLCore {

namespace {

// The answer for typed text that cannot be read as a value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- tables

struct SSubMultiplier {
    const char* display;      // translated on output
    const char* latin;
    // The power of ten, a multiple of three, which leaves -1 free as the "unknown" answer of
    // OrbFactorBySubMultiplyUnit.
    int power;
    const char* accepted[4];  // Cyrillic letter, its key on the Latin layout, Latin letter,
                              // its key on the Cyrillic layout
};

// Rows are searched from the top and the first match wins, so a spelling accepted by two rows
// would belong to the upper one. Case matters: "M" is 6 and "m" is -3.
constexpr std::array<SSubMultiplier, 9> kSubMultipliers = {{
    {"Т", "T", 12, {"Т", "N", "T", "Е"}},
    {"Г", "G", 9, {"Г", "U", "G", "П"}},
    {"М", "M", 6, {"М", "V", "M", "Ь"}},
    {"к", "k", 3, {"к", "r", "k", "л"}},
    {"", "", 0, {"а", "f", "", " "}},
    {"м", "m", -3, {"м", "v", "m", "ь"}},
    {"мк", "u", -6, {"ч", "x", "u", "г"}},
    {"н", "n", -9, {"н", "y", "n", "т"}},
    {"п", "p", -12, {"п", "g", "p", "з"}},
}};

struct SUnit {
    // The internal name, compared exactly: "KHz" is found, "kHz" is not.
    const char* key;
    const char* units;       // translated on output
    const char* exUnits;
    const char* extra;
    const char* quantity;    // translated on output
    // Decimal places kept when a value is shown in this unit.
    int fraction;
    // The power of ten that OptimalValueToString compares when no shown text matches exactly, such
    // as 6 for MHz. Rows with 0, mW among them, are never picked by that fallback.
    int fsm;
};

// Order matters: searches run from the last row up, so of several rows with the same shown text
// the lowest wins. The size is written out by hand; a number above the count of rows would leave
// null keys, which the text comparisons cannot take.
constexpr std::array<SUnit, 53> kUnits = {{
    {"GHz", "ГГц", "GHz", "", "Частота", 9, 9},
    {"MHz", "МГц", "MHz", "", "Частота", 6, 6},
    {"KHz", "КГц", "kHz", "", "Частота", 3, 3},
    {"Hz", "Гц", "Hz", "", "Частота", 0, 0},
    {"dB", "дБ", "dB", "", "", 3, 0},
    {"dB(P)", "дБ", "dB", "", "", 3, 0},
    {"tms(P)", "раз", "tms", "", "", 6, 0},
    {"K", "К", "K", "", "", 2, 0},
    {"ENR", "дБ", "dB", "", "", 2, 0},
    {"dBm", "дБм", "dBm", "", "Мощность", 3, 0},
    {"mW", "мВт", "mW", "", "Мощность", 3, 0},
    {"dBW", "дБВт", "dBW", "", "Мощность", 3, 0},
    {"dBmV", "дБмВ", "dBmV", "", "Уровень", 3, 0},
    {"dBuV", "дБмкВ", "dBuV", "", "Уровень", 3, 0},
    {"dBV", "дБВ", "dBV", "", "Уровень", 3, 0},
    {"W", "Вт", "W", "", "Мощность", 6, 0},
    {"V", "В", "V", "", "Уровень", 6, 0},
    {"mV", "мВ", "mV", "", "Уровень", 3, -3},
    {"uV", "мкВ", "uV", "", "Уровень", 3, -6},
    {"nV", "нВ", "nV", "", "Уровень", 0, -9},
    {"R(dB)", "дБ", "dB", "", "Модуль КО", 3, 0},
    {"R(tms)", "раз", "tms", "", "Модуль КО", 6, 0},
    {"VSWR", "", "", "", "КСВН", 6, 0},
    {"T(dB)", "дБ", "dB", "", "Модуль КП", 3, 0},
    {"T(tms)", "раз", "tms", "", "Модуль КП", 6, 0},
    {"Cmplx", "", "", "", "Действ/мним", 6, 0},
    {"Mag/Ph", "", "", "", "Ампл/Фаза", 6, 0},
    {"CMag(dB)", "дБ", "dB", "", "Ампл лог", 3, 0},
    {"CMag(tms)", "раз", "tms", "", "Ампл лин", 6, 0},
    {"phase", "°", "°", "", "Фаза", 2, 0},
    {"Im", "", "", "", "Мним", 6, 0},
    {"Re", "", "", "", "Действ", 6, 0},
    {"exPhase", "°", "°", "", "Развёрн. фаза", 2, 0},
    {"Smith", "раз", "tms", "°", "Смит", 6, 0},
    {"Polar", "", "", "", "Полярн.", 6, 0},
    {"dBm(noise)", "дБм/Гц", "dBm/Hz", "", "Спектр. плотн.", 6, 0},
    {"tms(P)/Hz", "раз/Гц", "tms/Hz", "", "Фазовый шум", 6, 0},
    {"dBc/Hz", "дБн/Гц", "dBc/Hz", "", "Фазовый шум", 3, 0},
    {"m", "м", "m", "", "Расстояние", 3, 0},
    {"s", "с", "s", "", "Время", 12, 0},
    {"ps", "пс", "ps", "", "Время", 0, -12},
    {"ns", "нс", "ns", "", "ГВЗ", 3, -9},
    {"us", "мкс", "us", "", "Время", 6, -6},
    {"ms", "мс", "ms", "", "Время", 9, -3},
    {"IQ", "", "", "", "IQ плоскость", 6, 0},
    {"Cmplx_Z", "", "", "", "Импеданс", 0, 0},
    {"Re(Ohm)", "Ом", "Ohm", "", "Действ", 6, 0},
    {"Im(Ohm)", "Ом", "Ohm", "", "Мним", 6, 0},
    {"CMag(Ohm)", "Ом", "Ohm", "", "Ампл лин", 6, 0},
    {"Cmplx_Y", "", "", "", "Проводимость", 6, 0},
    {"Re(S)", "См", "S", "", "Действ", 6, 0},
    {"Im(S)", "См", "S", "", "Мним", 6, 0},
    {"CMag(S)", "См", "S", "", "Ампл лин", 6, 0},
}};

struct SMode {
    const char* source;
    const char* destination;
    // False marks modes whose id has no case in PlainConvert, such as 105 or 112. GetConversionID
    // does not look at this flag, so a caller has to ask GetModePlain.
    bool plain;
    // Selects the formula, not the row. Rows with the same arithmetic share an id, as the three
    // magnitude modes with 104 do.
    int id;
};

// Order matters twice: GetConversionID takes the first matching row, also when it chooses an
// intermediate unit, and the position is the index that the GetMode functions take. A row inserted
// in the middle shifts the indices behind it.
constexpr std::array<SMode, 63> kModes = {{
    {"dB(P)", "tms(P)", true, 301},
    {"dB(P)", "K", true, 2},
    {"tms(P)", "dB(P)", true, 300},
    {"tms(P)", "K", true, 4},
    {"K", "tms(P)", true, 5},
    {"K", "dB(P)", true, 6},
    {"dBm", "mW", true, 209},
    {"mW", "dBm", true, 208},
    {"mW", "W", true, 212},
    {"mW", "dBW", true, 211},
    {"mW", "dBV", true, 205},
    {"mW", "dBmV", true, 206},
    {"mW", "dBuV", true, 207},
    {"mW", "V", true, 200},
    {"mW", "mV", true, 201},
    {"mW", "uV", true, 202},
    {"mW", "nV", true, 203},
    {"tms(P)/Hz", "dBc/Hz", true, 303},
    {"mV", "dBm", true, 15},
    {"mV", "uV", true, 16},
    {"mV", "V", true, 17},
    {"mV", "mW", true, 204},
    {"dB(U)", "tms(U)", true, 18},
    {"tms(U)", "dB(U)", true, 19},
    {"R(dB)", "R(tms)", true, 20},
    {"R(tms)", "R(dB)", true, 21},
    {"T(dB)", "T(tms)", true, 22},
    {"T(tms)", "T(dB)", true, 23},
    {"R(dB)", "VSWR", true, 24},
    {"T(dB)", "ns", false, 105},
    {"Cmplx", "CMag(tms)", true, 104},
    {"Cmplx", "CMag(dB)", true, 113},
    {"Cmplx", "VSWR", true, 26},
    {"Cmplx", "phase", true, 101},
    {"Cmplx", "Im", true, 111},
    {"Cmplx", "Re", true, 110},
    {"Cmplx", "exPhase", false, 112},
    {"Cmplx", "Smith", false, 108},
    {"Cmplx", "ns", false, 102},
    {"mW", "dBm(noise)", true, 210},
    {"Mag/Ph", "CMag(tms)", true, 110},
    {"Mag/Ph", "CMag(dB)", true, 34},
    {"Mag/Ph", "VSWR", true, 35},
    {"Mag/Ph", "phase", true, 36},
    {"Mag/Ph", "Im", true, 37},
    {"Mag/Ph", "Re", true, 38},
    {"Mag/Ph", "exPhase", true, 111},
    {"Mag/Ph", "Smith", false, 40},
    {"CMag(dB)", "CMag(tms)", true, 41},
    {"CMag(tms)", "CMag(dB)", true, 42},
    {"CMag(dB)", "VSWR", true, 43},
    {"CMag(tms)", "VSWR", true, 103},
    {"exPhase", "phase", true, 106},
    {"Cmplx_Z", "CMag(Ohm)", true, 104},
    {"Cmplx_Z", "phase", true, 101},
    {"Cmplx_Z", "Im(Ohm)", true, 111},
    {"Cmplx_Z", "Re(Ohm)", true, 114},
    {"Cmplx_Z", "exPhase", false, 112},
    {"Cmplx_Y", "CMag(S)", true, 104},
    {"Cmplx_Y", "phase", true, 101},
    {"Cmplx_Y", "Im(S)", true, 111},
    {"Cmplx_Y", "Re(S)", true, 115},
    {"Cmplx_Y", "exPhase", false, 112},
}};

// Signed counts let the loops that run downwards end at -1; an unsigned index would wrap.
constexpr int kUnitCount = static_cast<int>(kUnits.size());
constexpr int kModeCount = static_cast<int>(kModes.size());

// The last row with this key; null when none.
const SUnit* FindUnit(std::string_view key)
{
    for (int i = kUnitCount - 1; i >= 0; --i)
        if (key == kUnits[static_cast<std::size_t>(i)].key)
            return &kUnits[static_cast<std::size_t>(i)];
    return nullptr;
}

// The one range check for the index: null makes the getters below answer with an empty text, false
// or 0.
const SMode* Mode(int index)
{
    return index >= 0 && index < kModeCount ? &kModes[static_cast<std::size_t>(index)] : nullptr;
}

double Pow10(double x)
{
    return std::pow(10.0, x);
}

} // namespace

// ---------------------------------------------------------------- sub-multipliers

std::string OrbSubMultiplyUnitByFactor(int power)
{
    // The power has to match exactly. The table covers -12 to 12 in steps of three, so 4 or 15
    // gives "-".
    for (const SSubMultiplier& row : kSubMultipliers)
        if (row.power == power)
            return TrOrb(row.display);
    return "-";
}

// Each row is tried by its shown letter, its Latin letter and then the accepted spellings, which
// include letters typed on the wrong keyboard layout. Because case counts, "u" gives -6 while "U"
// gives 9. An unknown letter gives -1.
int OrbFactorBySubMultiplyUnit(std::string_view letter)
{
    for (const SSubMultiplier& row : kSubMultipliers) {
        if (letter == TrOrb(row.display) || letter == row.latin)
            return row.power;
        for (const char* accepted : row.accepted)
            if (letter == accepted)
                return row.power;
    }
    return -1;
}

int DigitCount(std::string_view text)
{
    // Counts characters, not bytes, up to the first blank, sign and point included: "12.5 MHz"
    // gives 4. Without a blank the whole text counts.
    const std::size_t blank = text.find(' ');
    return static_cast<int>(Platform::Utf8Length(text.substr(0, blank)));
}

// ---------------------------------------------------------------- unit table

std::string GetUnitsString(std::string_view key)
{
    const SUnit* u = FindUnit(key);
    // An unknown key comes back as it is, so a caller's own unit text can still be shown.
    return u ? TrOrb(u->units) : std::string(key);
}

std::string GetExUnitsString(std::string_view key)
{
    const SUnit* u = FindUnit(key);
    // Unlike GetUnitsString, an unknown key gives an empty text here.
    return u ? u->exUnits : std::string();
}

std::string GetExtraUnitsString(std::string_view key)
{
    const SUnit* u = FindUnit(key);
    if (!u)
        return {};
    // The extra unit goes before the ordinary one: "Smith" gives the degree sign instead of "tms".
    return *u->extra ? u->extra : u->exUnits;
}

int GetUnitsFractionSize(std::string_view key)
{
    const SUnit* u = FindUnit(key);
    // Six decimal places serve for a key the table does not have.
    return u ? u->fraction : 6;
}

int GetUnitsFSM(std::string_view key)
{
    const SUnit* u = FindUnit(key);
    return u ? u->fsm : 0;
}

std::string GetQuantityString(std::string_view key)
{
    const SUnit* u = FindUnit(key);
    return u ? TrOrb(u->quantity) : std::string(key);
}

std::string GetDescriptionString(std::string_view key)
{
    const std::string quantity = GetQuantityString(key);
    const std::string units = GetUnitsString(key);
    // Both parts give the form "quantity (units)". A row with one part gives that part without
    // brackets, as "dB" does with its units and "VSWR" with its quantity.
    if (!quantity.empty() && !units.empty())
        return quantity + " (" + units + ")";
    return quantity.empty() ? units : quantity;
}

// Goes from a key or a shown text back to the key, or to an empty text when nothing fits. Shown
// texts are not unique: "дБ" stands in several rows and gives the lowest one, "CMag(dB)", so pass
// a key such as "T(dB)" when the exact quantity matters.
std::string GetUnitsNotation(std::string_view text)
{
    // The text is translated as well, so a unit matches in the tables' own language and in the
    // translated form.
    const std::string translated = TrOrb(std::string(text).c_str());
    for (int i = kUnitCount - 1; i >= 0; --i) {
        const SUnit& u = kUnits[static_cast<std::size_t>(i)];
        if (text == u.key || TrOrb(u.units) == translated)
            return u.key;
    }
    return {};
}

int GetUnitsCount()
{
    return kUnitCount;
}

std::string TrimDecibels(std::string_view text)
{
    // Reduces any text that contains the translated decibel sign to the sign alone, so "дБм"
    // becomes "дБ"; other texts pass unchanged.
    const std::string decibel = TrOrb("дБ");
    if (text.find(decibel) != std::string_view::npos)
        return decibel;
    return std::string(text);
}

// ---------------------------------------------------------------- conversion modes

int GetModeCount()
{
    return kModeCount;
}

std::string GetModeSrc(int index)
{
    const SMode* m = Mode(index);
    return m ? m->source : std::string();
}

std::string GetModeDst(int index)
{
    const SMode* m = Mode(index);
    return m ? m->destination : std::string();
}

bool GetModePlain(int index)
{
    const SMode* m = Mode(index);
    return m && m->plain;
}

// Takes a position and returns the row's id, the number PlainConvert works with; 0 means a
// position outside the table.
int GetModeIndex(int index)
{
    const SMode* m = Mode(index);
    return m ? m->id : 0;
}

// Returns a position counted from 1, while the getters above count from 0. An id shared by several
// rows gives the first: 104 gives 31. An unknown id gives the table size plus one.
int GetModeByID(int id)
{
    for (int i = 0; i < kModeCount; ++i)
        if (kModes[static_cast<std::size_t>(i)].id == id)
            return i + 1;
    return kModeCount + 1;
}

// Finds the steps from one unit to another: id1 comes first, and id2 is 0 when one step is enough.
// On false, id1 may still hold a first step that led nowhere, so use the ids after true alone.
bool GetConversionID(std::string_view source, std::string_view destination, int& id1, int& id2)
{
    const std::string src = GetUnitsNotation(source);
    if (src.empty()) {
        const std::string expression =
            "sSource != \"\"\r\n(" + TrOrb("Неизвестная величина ") + std::string(source) + ")";
        PL_ASSERT_TEXT(expression.c_str());
    }
    const std::string dst = GetUnitsNotation(destination);
    if (dst.empty()) {
        const std::string expression =
            "sDest != \"\"\r\n(" + TrOrb("Неизвестная величина ") + std::string(destination) + ")";
        PL_ASSERT_TEXT(expression.c_str());
    }
    id1 = 0;
    id2 = 0;

    // A mode in the asked direction wins over the reverse of another one: "tms(P)" to "dB(P)"
    // is mode 300, not mode 301 backwards.
    for (const SMode& m : kModes) {
        if (src == m.source && dst == m.destination) {
            id1 = m.id;
            return true;
        }
    }
    for (const SMode& m : kModes) {
        if (dst == m.source && src == m.destination) {
            // The minus sign asks PlainConvert for the opposite direction of this mode.
            id1 = -m.id;
            return true;
        }
    }

    // Through one intermediate unit: the first mode leaving the source, else the first one
    // arriving at it.
    std::string mid;
    // A single intermediate unit is tried, the one of the first row found. "dBm" to "V" goes
    // through "mW" with id1 = 209 and id2 = 200.
    for (const SMode& m : kModes) {
        if (src == m.source) {
            mid = m.destination;
            id1 = m.id;
            break;
        }
    }
    // Reached when the source begins no mode. "V" is only a destination, so "V" to "dBm" starts
    // with mode 200 backwards (-200) to "mW" and ends with 208.
    if (mid.empty()) {
        for (const SMode& m : kModes) {
            if (src == m.destination) {
                mid = m.source;
                id1 = -m.id;
                break;
            }
        }
    }
    if (!mid.empty()) {
        // As with direct modes, a forward second step is preferred to a reversed one. Equal units
        // have no shortcut: "mW" to "mW" goes to "dBm" and back.
        for (const SMode& m : kModes) {
            if (mid == m.source && dst == m.destination) {
                id2 = m.id;
                return true;
            }
        }
        for (const SMode& m : kModes) {
            if (dst == m.source && mid == m.destination) {
                id2 = -m.id;
                return true;
            }
        }
    }
    return false;
}

// The meaning of p depends on the mode: resistance between power and voltage, the imaginary part
// in 101 and 104, the angle in radians in 37 and 38; other modes ignore it. The first switch
// matches the id with its sign, the second drops the sign, so a mode whose reverse needs other
// arithmetic must have its negative case in the first.
double PlainConvert(int id, double v, double p)
{
    // Ids whose sign selects the direction.
    switch (id) {
    // Milliwatts to volts as the root of power times resistance: 1 mW in 50 ohms is about 0.2236
    // V. The lower bound keeps a negative power from giving NaN.
    case 200: return std::sqrt(std::max(0.001 * v, 1e-100) * p);
    case -200: return v * v / p * 1000.0;
    case 205: return 20.0 * std::log10(PlainConvert(200, v, p));
    case -205: return PlainConvert(-200, Pow10(v / 20.0), p);
    // One volt is 1000 mV, which is 60 dB, and 1e6 uV, which is 120 dB; hence the offsets here and
    // in 207.
    case 206: return PlainConvert(205, v, p) + 60.0;
    case -206: return PlainConvert(-205, v - 60.0, p);
    case 207: return PlainConvert(205, v, p) + 120.0;
    case -207: return PlainConvert(-205, v - 120.0, p);
    case 208:
    // Zero or negative power ends at -300 instead of minus infinity or NaN, while a NaN input
    // stays NaN.
    case 303: return std::isnan(v) ? v : 10.0 * std::log10(std::max(v, 1e-30));
    case -208:
    case -303: return Pow10(v / 10.0);
    case 209: return PlainConvert(-208, v, 0);
    case -209: return PlainConvert(208, v, 0);
    // Backwards along the power and voltage modes, as conversions between units reach them.
    case -15: return PlainConvert(201, PlainConvert(-208, v, 0), p);
    case -16: return 0.001 * v;
    case -17:
    case -212: return 1000.0 * v;
    case -201: return PlainConvert(-200, 1e-3 * v, p);
    case -202: return PlainConvert(-200, 1e-6 * v, p);
    case -203: return PlainConvert(-200, 1e-9 * v, p);
    case -210: return Pow10(v / 10.0) * p;
    // Zero dBW is 30 dBm, so adding 30 leads to the milliwatt formula: 0 gives 1000 mW.
    case -211: return PlainConvert(-208, v + 30.0, 0);
    default: break;
    }

    // From here on an id and its negative give the same result.
    switch (std::abs(id)) {
    case 0:
    case 33:
    case 110:
    case 114:
    case 115: return v;
    // Noise figure to noise temperature with a 290 K reference: about 3.01 dB is a ratio of 2 and
    // gives 290 K. Modes 4, 5 and 6 use the same relation: 290 K gives a ratio of 2, and 0 K gives
    // 0 dB.
    case 2: return 290.0 * (Pow10(v / 10.0) - 1.0);
    case 4: return 290.0 * (v - 1.0);
    case 5: return v * (1.0 / 290.0) + 1.0;
    case 6: return 10.0 * std::log10(std::max(v * (1.0 / 290.0) + 1.0, 1e-100));
    // Millivolts become milliwatts in 204 and then dBm in 208; p is needed by the first step
    // alone.
    case 15: return PlainConvert(208, PlainConvert(204, v, p), 0);
    case 16: return 1000.0 * v;
    case 17:
    case 212: return 0.001 * v;
    case 18:
    case 20:
    case 22:
    case 41: return Pow10(v / 20.0);
    case 19:
    case 21:
    case 23:
    case 34:
    // The absolute value and the lower bound keep the logarithm finite, so zero gives -2000 dB.
    case 42: return std::isnan(v) ? v : 20.0 * std::log10(std::max(std::abs(v), 1e-100));
    case 24:
    case 43: return PlainConvert(103, Pow10(v / 20.0), 0);
    case 26: return PlainConvert(103, PlainConvert(104, v, p), 0);
    case 35:
    // Reflection magnitude to VSWR, limited to 10: 0.5 gives 1.5 / 0.5 = 3. Magnitudes of 1 and
    // more are caught first, since the quotient would divide by zero or turn negative.
    case 103: return v >= 1.0 ? 10.0 : std::min((1.0 + v) / (1.0 - v), 10.0);
    case 37: return v * std::sin(p);
    case 38: return v * std::cos(p);
    case 101:
        // Without this test atan2 would answer 180 degrees for a negative zero real part, though a
        // zero vector has no direction.
        if (v == 0 && p == 0)
            return 0;
        return std::atan2(p, v) * (1.0 / std::numbers::pi) * 180.0;
    // The bound under the root makes the smallest magnitude 1e-10, so mode 113 never falls below
    // -200 dB.
    case 104: return std::sqrt(std::max(v * v + p * p, 1e-20));
    case 106: {
        // Wraps an angle into the range above -180 up to 180: 190 becomes -170, -190 becomes 170,
        // and -180 becomes 180.
        double r = std::fmod(v, 360.0);
        if (r < 0)
            r = 360.0 - std::abs(r);
        if (r > 180.0)
            r -= 360.0;
        return r;
    }
    case 113: return 20.0 * std::log10(std::max(PlainConvert(104, v, p), 1e-10));
    case 201: return 1000.0 * PlainConvert(200, v, p);
    case 202: return 1e6 * PlainConvert(200, v, p);
    case 203: return 1e9 * PlainConvert(200, v, p);
    // The -200 formula takes volts, so the millivolts are scaled down first.
    case 204: return PlainConvert(-200, 0.001 * v, p);
    case 210:
        // Written as a negation so that a NaN parameter is caught as well as zero and negative
        // ones.
        if (!(p > 0))
            PL_ASSERT_TEXT("param2 > 0");
        return 10.0 * std::log10(std::max(v, 1e-30) / p);
    case 211: return PlainConvert(208, v, p) - 30.0;
    case 300: return std::isnan(v) ? v : 10.0 * std::log10(std::max(std::abs(v), 1e-100));
    case 301: return Pow10(v / 10.0);
    case 302: return std::isnan(v) ? v : 10.0 * std::log10(std::max(std::abs(v - 1.0), 1e-100));
    default: break;
    }
    const std::string expression = "false\r\n(" + TrOrb("Неизвестный тип преобразования") + ")";
    PL_ASSERT_TEXT(expression.c_str());
    return kNaN;
}

double PlainConvert(std::string_view source, std::string_view destination, double value,
                    double parameter)
{
    int id1 = 0;
    int id2 = 0;
    if (!GetConversionID(source, destination, id1, id2)) {
        const std::string expression = "GetConversionID(szSource, szDest, ID1, ID2) == true\r\n(" +
                                       TrOrb("Преобразование из ") + std::string(source) +
                                       TrOrb(" в ") + std::string(destination) +
                                       TrOrb(" невозможно") + ")";
        PL_ASSERT_TEXT(expression.c_str());
    }
    // Both steps get the same parameter. For 0 "dBm" to "V" with 50, the first step gives 1 mW and
    // the second about 0.2236 V.
    double result = PlainConvert(id1, value, parameter);
    if (id2 != 0)
        result = PlainConvert(id2, result, parameter);
    return result;
}

// ---------------------------------------------------------------- typed and shown values

double StringToValue(std::string_view text, std::string_view units, int power)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return kNaN;
    std::string s(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
    // Text without any digit, such as units alone, cannot be a value.
    if (s.find_first_of("0123456789") == std::string::npos)
        return kNaN;
    // Either decimal mark may be typed; the stream below reads the point.
    for (char& c : s)
        if (c == ',')
            c = '.';

    std::istringstream in(s);
    // The classic locale fixes the point as decimal mark, whatever locale the program has set.
    in.imbue(std::locale::classic());
    double number = 0;
    if (!(in >> number))
        return kNaN;
    // Zero is the same in any unit, so it returns before the units are examined.
    if (number == 0)
        return 0;

    // Everything that is neither part of a number nor a blank spells the units.
    std::string letters;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        const char32_t c = Platform::Utf8Next(s, pos);
        // The letters e and E count as part of the number, so the exponent in "2.5e3 kHz" does not
        // get into the units.
        const bool numeric = (c >= U'0' && c <= U'9') || c == U'+' || c == U',' || c == U'-' ||
                             c == U'.' || c == U' ' || c == U'e' || c == U'E';
        if (!numeric)
            letters.append(s, start, pos - start);
    }

    // Lengths are in characters because a Cyrillic letter takes two bytes in UTF-8.
    const std::size_t letterCount = Platform::Utf8Length(letters);
    const std::size_t unitCount = Platform::Utf8Length(units);
    // Fewer letters than the units have means that at most a sub-multiplier was typed: "5 M" with
    // units "Hz" gives 5e6. Where the lookup gives power 0, the caller's default `power` is used
    // instead.
    if (letterCount < unitCount) {
        const int f = OrbFactorBySubMultiplyUnit(letters);
        if (f == -1)
            return kNaN;
        return number * Pow10(f == 0 ? power : f);
    }
    // The last characters must spell the units and what stands before them is the sub-multiplier:
    // "15 MHz" with "Hz" splits into "M" and "Hz" and gives 15e6.
    const std::string prefix = Platform::Utf8Substr(letters, 0, letterCount - unitCount);
    const std::string suffix = Platform::Utf8Substr(letters, letterCount - unitCount);
    // An exact comparison, so "hz" does not pass for "Hz".
    if (suffix != units)
        return kNaN;
    const int f = OrbFactorBySubMultiplyUnit(prefix);
    return f == -1 ? kNaN : number * Pow10(f);
}

// Brings the value into the range from 1 to below 1000 and reports the power of ten taken out, a
// multiple of three. Decibel values are returned unscaled with power 0, since a prefix means
// nothing on a logarithm.
void CalcOptimalValue(double value, double& scaled, int& power, std::string_view units)
{
    power = 0;
    if (units.find("dB") != std::string_view::npos ||
        units.find(TrOrb("дБ")) != std::string_view::npos) {
        scaled = value;
        return;
    }
    // The limits match the prefixes from -12 to 12 and the five passes of the loop. Larger or
    // smaller magnitudes, infinity included, are moved to the limit with their sign kept.
    constexpr double kMax = 999e12;
    constexpr double kMin = 1e-12;
    if (std::abs(value) > kMax)
        value = std::copysign(kMax, value);
    else if (value != 0 && std::abs(value) < kMin)
        value = std::copysign(kMin, value);

    // Zero and NaN cannot be scaled into the range and keep power 0.
    if (value != 0 && !std::isnan(value)) {
        bool scaledUp = false;
        for (int i = 0; i < 5; ++i) {
            const double a = std::abs(value);
            if (a >= 1 && a < 1000) {
                // The pass number tells how many thousands were taken out. 1500000 becomes 1500,
                // then 1.5, and stops at i = 2 with power 6; 0.0047 becomes 4.7 and stops at i = 1
                // with power -3.
                power = scaledUp ? -3 * i : 3 * i;
                break;
            }
            if (a < 1) {
                value /= 1e-3;
                scaledUp = true;
            } else {
                value /= 1e3;
            }
        }
    }
    scaled = value;
}

// Expects a value already scaled for `power`, as CalcOptimalValue delivers it. The number of
// decimals comes from the table row whose translated text equals prefix plus units: power 6 with
// "Гц" makes "МГц", which has 6.
std::string OptimalValueToString(double value, int power, std::string_view units,
                                 std::string_view format)
{
    const std::string full = OrbSubMultiplyUnitByFactor(power) + std::string(units);
    int digits = 0;
    bool found = false;
    for (int i = kUnitCount - 1; i >= 0 && !found; --i) {
        const SUnit& u = kUnits[static_cast<std::size_t>(i)];
        if (TrOrb(u.units) == full) {
            digits = u.fraction;
            found = true;
        }
    }
    // The kilohertz row writes its letter in upper case ("КГц") while the sub-multiplier letter
    // is "к": units that no row shows exactly take the digits of the row of this power whose
    // units text ends with these units after a prefix.
    for (int i = kUnitCount - 1; i >= 0 && !found && power != 0 && !units.empty(); --i) {
        const SUnit& u = kUnits[static_cast<std::size_t>(i)];
        const std::string text = TrOrb(u.units);
        // The longer text ensures that a prefix really stands before the units. Power 3 with "Гц"
        // ends at the "КГц" row and takes its 3 decimals.
        if (u.fsm == power && text.size() > units.size() && text.ends_with(units)) {
            digits = u.fraction;
            found = true;
        }
    }
    // The digit count is negated because round_to is given the power of ten to round at: 3
    // decimals become -3.
    const double v = round_to(value, -digits, drmNearest);
    const std::string text = format.empty() ? Platform::FloatToStr(v)
                                            : Platform::FormatFloat(format, v);
    return text + " " + full;
}

std::string CalcOptimalValueString(double value, std::string_view units, std::string_view)
{
    double scaled = 0;
    int power = 0;
    // The scaled value and its power belong together and must both be passed on: 2500000 with "Гц"
    // becomes 2.5 with power 6.
    CalcOptimalValue(value, scaled, power, units);
    return OptimalValueToString(scaled, power, units, {});
}

} // namespace PLCore
