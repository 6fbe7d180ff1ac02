#pragma once
// Text is UTF-8 in memory. Byte-defined files are windows-1251 at the file boundary.

#include <cstddef>
#include <string>
#include <string_view>

#include "Platform/Export.h"

namespace Platform {

// windows-1251 bytes to UTF-8. Every byte maps to one character (0x98, unassigned, to U+0098).
PLATFORM_API std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 to windows-1251. Characters the code page lacks become `replacement`; malformed UTF-8
// bytes are taken as windows-1251 bytes themselves. `lossless` (if given) tells whether
// nothing was replaced.
PLATFORM_API std::string Utf8ToCp1251(std::string_view text, char replacement = '?',
                                      bool* lossless = nullptr);

// True when `text` is well-formed UTF-8.
PLATFORM_API bool IsValidUtf8(std::string_view text);

// Number of code points (a malformed byte counts as one).
PLATFORM_API std::size_t Utf8Length(std::string_view text);

// Byte offset of code point `index` (text.size() when past the end).
PLATFORM_API std::size_t Utf8Offset(std::string_view text, std::size_t index);

// Code points [first, first + count) of `text`.
PLATFORM_API std::string Utf8Substr(std::string_view text, std::size_t first,
                                    std::size_t count = std::string::npos);

// Decodes the code point at `pos` and advances `pos`; a malformed byte yields itself.
PLATFORM_API char32_t Utf8Next(std::string_view text, std::size_t& pos);
PLATFORM_API void Utf8Append(std::string& out, char32_t cp);

// Case mapping of ASCII, Cyrillic and the other letters of windows-1251.
PLATFORM_API std::string Utf8ToUpper(std::string_view text);
PLATFORM_API std::string Utf8ToLower(std::string_view text);

} // namespace Platform
