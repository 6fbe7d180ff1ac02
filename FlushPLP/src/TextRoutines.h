#pragma once
// Text and number routines of the profile utility: those the platform layer and the common
// library lack. The others are used where they are:
//   windows-1251 text to UTF-8 and back          Platform::Cp1251ToUtf8, Platform::Utf8ToCp1251
//   an XML value with "\n" pairs as line feeds    PLCore::GetNodeStringValue
//   a module's version texts ("Н/Д" if missing)   PLCore::CProgramInfo
// Texts are UTF-8 and of any length. The number routines use the separators in effect
// (Platform::CurrentNumberFormat) when they are called; none of them touches the process's
// locale.

#include <string>

namespace FlushPLP {

// Wide text (one code point per wchar_t) as UTF-8; a value that is no code point becomes
// U+FFFD. Null gives the empty text.
std::string AtoU(const wchar_t* text);

// The text without the thousand separators, blanks around it trimmed; a text that is blank
// (or empty) comes back unchanged.
std::string RemoveSep(const std::string& text);

// A typed number with its digits grouped: the text read with the decimal separator in effect
// and written with group separators and as many decimals as it has ("." and "," both count as
// the separator when counting them). With `trimZeros` trailing zeros of the decimals go, and
// with them the separator when nothing else follows it. A text ending in its separator keeps
// it (typing in progress). A blank text comes back unchanged. Throws std::invalid_argument for
// a text that is not a number with the separator in effect.
std::string AddSep(const std::string& text, bool trimZeros);

// The value with its digits grouped and as many decimals as its shortest form has.
std::string AddSep(double value);

// A number with "." or "," as its decimal separator. "", "-" and "+" give NaN. Throws
// std::invalid_argument for any other text that is not a number.
double StrToDouble(const std::string& text);

// Values up to 1000 (and NaN): at most twelve decimals, no trailing zeros, no grouping, the
// decimal separator in effect. Larger values: 15 significant digits with "," as the decimal
// separator whatever the separator in effect.
std::string DoubleToText(double value);

} // namespace FlushPLP
