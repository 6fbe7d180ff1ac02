#pragma once
// Numbers of SCPI messages, read and written in the C locale whatever locale the host process set.

#include <cstddef>
#include <string>

namespace ScpiCore {

enum class ENumberRead { NotNumber, Number, TooLarge };

// Reads a decimal number ([+|-]digits[.digits][e[+|-]digits], at least one digit) at the start of
// `text`. "nan", "inf" and hexadecimal forms are not numbers. A value beyond the double range is
// TooLarge. `*used` is the count of characters read.
ENumberRead ReadNumber(const char* text, std::size_t length, double* value, std::size_t* used);

// printf's "%.12g" under the C locale.
std::string FormatNumber(double value);

// The longest text FormatNumberTo writes.
constexpr std::size_t kNumberTextMax = 24;
// FormatNumber's text written at `out` (room for kNumberTextMax characters, no terminating
// zero); returns the end. Normal numbers of magnitude 1e-20 to 1e30 are converted with exact
// integer arithmetic, every other value by std::to_chars: the bytes are the same either way.
char* FormatNumberTo(double value, char* out);

} // namespace ScpiCore
