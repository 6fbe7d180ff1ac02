#pragma once
// Units and quantities: the unit keys ("GHz", "dBm", "CMag(dB)", "VSWR" ...), the
// sub-multiplier letters, typed and shown values, and the conversions between units.
//
// Texts are UTF-8; lengths are counted in characters. Texts marked translated are returned as
// the "OrbComp" catalogue gives them. Every function may be called from any thread.

#include <string>
#include <string_view>

#include "OrbelanCommon/Export.h"

namespace PLCore {

// ---------------------------------------------------------------- sub-multipliers

// The translated letter of the sub-multiplier 10^power ("" for 0, "к" for 3, "мк" for -6);
// "-" when there is none.
ORBCOMMON_API std::string OrbSubMultiplyUnitByFactor(int power);
// The power of ten of a sub-multiplier letter as shown or typed on either keyboard layout
// ("М", "M", "V" and "Ь" all give 6); 0 for the empty text, -1 for an unknown letter.
ORBCOMMON_API int OrbFactorBySubMultiplyUnit(std::string_view letter);
// Characters before the first blank (the whole length when there is none).
ORBCOMMON_API int DigitCount(std::string_view text);

// ---------------------------------------------------------------- unit table

// Translated units text; the key itself for an unknown key.
ORBCOMMON_API std::string GetUnitsString(std::string_view key);
// International units text; "" for an unknown key.
ORBCOMMON_API std::string GetExUnitsString(std::string_view key);
// Units text of a point's second (z) value: the key's extra text where its row has one ("°" for
// "Smith", whose z is the angle), else its international units text; "" for an unknown key.
ORBCOMMON_API std::string GetExtraUnitsString(std::string_view key);
// Digits after the point when shown in these units; 6 for an unknown key.
ORBCOMMON_API int GetUnitsFractionSize(std::string_view key);
// Power of ten of the unit itself (9 for "GHz"); 0 for an unknown key.
ORBCOMMON_API int GetUnitsFSM(std::string_view key);
// Translated quantity name; the key itself for an unknown key.
ORBCOMMON_API std::string GetQuantityString(std::string_view key);
// "quantity (units)", or whichever of the two is not empty.
ORBCOMMON_API std::string GetDescriptionString(std::string_view key);
// The key whose key or translated units text matches (later rows win); "" when none.
ORBCOMMON_API std::string GetUnitsNotation(std::string_view text);
ORBCOMMON_API int GetUnitsCount();
// The translated decibel text when the text contains it, else the text unchanged.
ORBCOMMON_API std::string TrimDecibels(std::string_view text);

// ---------------------------------------------------------------- conversion modes

// Modes are addressed by a zero-based index; an index outside the table gives "", false, 0.
ORBCOMMON_API int GetModeCount();
ORBCOMMON_API std::string GetModeSrc(int index);
ORBCOMMON_API std::string GetModeDst(int index);
ORBCOMMON_API bool GetModePlain(int index);
ORBCOMMON_API int GetModeIndex(int index);
// One-based number of the first mode with the conversion id; GetModeCount() + 1 when none.
ORBCOMMON_API int GetModeByID(int id);

// One or two conversion ids from source to destination units (keys or units texts): id1, and
// id2 through one intermediate unit (0 when not needed). False when there is no way; id1 may
// then hold the first step. Unknown units are reported.
ORBCOMMON_API bool GetConversionID(std::string_view source, std::string_view destination,
                                   int& id1, int& id2);
// One conversion step; a negative id converts backwards where the formula has an inverse.
// `parameter` is the reference impedance, bandwidth, imaginary part or phase the id needs.
// An id without formula is reported and gives NaN.
ORBCOMMON_API double PlainConvert(int id, double value, double parameter);
// Converts by units; when no conversion exists it is reported and the steps found still apply.
ORBCOMMON_API double PlainConvert(std::string_view source, std::string_view destination,
                                  double value, double parameter);

// ---------------------------------------------------------------- typed and shown values

// A typed value ("12,5 k", "12.5 MHz") in these units; a number without sub-multiplier is
// taken as 10^power units. NaN when the text is not a value in these units.
ORBCOMMON_API double StringToValue(std::string_view text, std::string_view units, int power);
// The value scaled to the sub-multiplier it is best shown with, and that power of ten
// (-12 ... 12 in steps of 3; always 0 for decibel units).
ORBCOMMON_API void CalcOptimalValue(double value, double& scaled, int& power,
                                    std::string_view units);
// "12.345679 МГц": the value, rounded to the digits of its units, a blank and the units with
// their sub-multiplier letter. An empty format gives the shortest general form.
ORBCOMMON_API std::string OptimalValueToString(double value, int power, std::string_view units,
                                               std::string_view format);
// CalcOptimalValue, then OptimalValueToString without format; `unused` is ignored.
ORBCOMMON_API std::string CalcOptimalValueString(double value, std::string_view units,
                                                 std::string_view unused = {});

} // namespace PLCore
