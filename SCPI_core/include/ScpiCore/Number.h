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

} // namespace ScpiCore
