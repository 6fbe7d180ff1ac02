#pragma once
// Numbers as the user reads them: the class library's float-to-text conversions.
//
// Displayed numbers use the user's separators: those of the process's LC_NUMERIC locale (GUI
// programs take the user's locale at start-up) unless a program sets its own. Stored numbers
// never go through here; they use the classic locale.

#include <string>
#include <string_view>

#include "Platform/Export.h"

namespace Platform {

struct NumberFormat {
    std::string decimalSeparator;    // never empty
    std::string thousandSeparator;   // may be empty (no grouping)
};

// The separators in effect.
PLATFORM_API NumberFormat CurrentNumberFormat();
// Fixes the separators for the whole process (an empty decimal separator becomes ".").
PLATFORM_API void SetNumberFormat(const NumberFormat& format);
// Returns to the separators of the locale.
PLATFORM_API void ResetNumberFormat();

// Shortest general form with up to 15 significant digits: fixed notation when the value
// rounded to 15 digits lies in [1e-4, 1e15), else scientific with the shortest exponent
// ("1.5E20", "1E-5"). Not-a-number gives "NAN", infinities "INF" and "-INF".
PLATFORM_API std::string FloatToStr(double value);

// The class library's pattern formatting. Up to three sections separated by ";": positive,
// negative (written without a minus sign) and zero values; an empty or missing section falls
// back to the first. In a section: "0" a digit always written, "#" a digit written only when
// significant, the first "." the decimal separator (written only when fraction digits follow),
// "," anywhere groups the integer digits by thousands, "E+" "E-" "e+" "e-" followed by up to
// four "0" switch to scientific notation ("+" always writes the exponent's sign, "-" only a
// minus), text in single or double quotes and every other character is copied. Integer digits
// beyond the placeholders are all written. An empty pattern, or a fixed-notation value of 1e18
// or more, gives FloatToStr.
PLATFORM_API std::string FormatFloat(std::string_view format, double value);

// Kinds of the class library's float-to-text conversion.
enum class FloatFormat { General, Exponent, Fixed, Number, Currency };

// The class library's float-to-text conversion of one kind, with the separators in effect.
// The value is first rounded to `precision` significant digits (1 to 15).
//   General:  the shortest form, trailing zeros dropped; fixed notation when |v| >= 0.00001 and
//             the integer digits fit into `precision`, else scientific ("1.5E20", "1E-0006")
//             with at least `digits` exponent digits (0 to 4).
//   Exponent: "-d.ddddE+dd": `precision` digits in all, an exponent with its sign and at least
//             `digits` digits (0 to 4).
//   Fixed:    `digits` decimals (0 to 18); Exponent form when the integer digits exceed
//             `precision`.
//   Number:   as Fixed, the integer digits grouped by the thousand separator.
//   Currency: as Number (no currency symbol is written).
// Not-a-number and infinities are written as by FloatToStr.
PLATFORM_API std::string FloatToStrF(double value, FloatFormat format, int precision,
                                     int digits);

// The class library's text-to-float conversion: [blanks] [sign] digits, the decimal separator
// in effect and digits, [e or E [sign] digits] [blanks], with at least one mantissa digit.
// False, with `value` untouched, for any other text.
PLATFORM_API bool TextToFloat(std::string_view text, double& value);

// True when the whole of `text` is [sign] digits ["." digits] [e [sign] digits] with at least
// one mantissa digit (the plain decimal form stored numbers use).
PLATFORM_API bool IsDecimalNumberText(std::string_view text);

} // namespace Platform
