/*
 * Converts between UTF-8 and windows-1251, and steps through, checks, counts, cuts and changes the
 * case of UTF-8 text. SequenceLength is the one decoder behind all the reading functions, so they
 * agree on what is malformed. Except in IsValidUtf8, a malformed byte is no error: it counts as
 * one unit and the scan moves on by one byte, so the loops still reach the end. Indexes and counts
 * are in code points, while positions and offsets are in bytes.
 */
#include "Platform/Text.h"

#include <array>

namespace Platform {

namespace {

// Code points of the windows-1251 bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,};

// Gives the byte as 0 to 255, or -1 when windows-1251 has no such character.
int Cp1251FromCodePoint(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    // These 64 letters lie in one run in both sets, so no search is needed: U+0416 gives 0x416 -
    // 0x410 + 0xC0 = 0xC6. The run must stay in step with the last 64 entries of kHigh.
    if (cp >= 0x410 && cp <= 0x44F)
        return static_cast<int>(cp - 0x410 + 0xC0);
    // The index in the table is the byte less 0x80: U+20AC stands at index 8 and gives 0x88. The
    // table has no repeated entries, so a byte turned into a code point comes back as the same
    // byte.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Length of a well-formed sequence starting at text[pos], 0 when malformed.
std::size_t SequenceLength(std::string_view text, std::size_t pos, char32_t* out)
{
    // pos must be below text.size(), as the first byte is read unchecked. *out is written only on
    // success.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    // The top bits of the first byte give the length, and the bits left over start the value. A
    // continuation byte (0x80 to 0xBF) or 0xF8 and above matches no case and is malformed.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is malformed; this also keeps the loop below
    // inside the view.
    if (pos + len > text.size())
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: for D0 96, 0x10 shifted by six, with 0x16 added, gives
        // 0x416.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length. C0 80 decodes to 0, below the 0x80 a two-byte form must reach,
    // and is refused.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *out = cp;
    return len;
}

} // namespace

// The caller must pass a value up to U+10FFFF that is no surrogate; the range is not checked here.
void Utf8Append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+044F gives 0xC0 | 0x11 = D1, then 0x80 | 0x0F = 8F.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// pos must be below text.size(); it moves on by at least one byte.
char32_t Utf8Next(std::string_view text, std::size_t& pos)
{
    char32_t cp = 0;
    const std::size_t len = SequenceLength(text, pos, &cp);
    if (len == 0) {
        // A malformed byte is returned as its own value, so the result 0xE9 may be a stray byte or
        // a real U+00E9.
        cp = static_cast<unsigned char>(text[pos]);
        ++pos;
        return cp;
    }
    pos += len;
    return cp;
}

std::string Cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    // Two bytes per input byte is an estimate; characters such as U+2116 take three and the string
    // then grows.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            Utf8Append(out, kHigh[b - 0x80]);
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text, char replacement, bool* lossless)
{
    std::string out;
    out.reserve(text.size());
    bool ok = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t len = SequenceLength(text, pos, &cp);
        // Malformed bytes are copied as they are and do not clear ok; only a well-formed character
        // without a windows-1251 byte does.
        if (len == 0) {
            out += text[pos];
            ++pos;
            continue;
        }
        pos += len;
        const int b = Cp1251FromCodePoint(cp);
        if (b < 0) {
            out += replacement;
            ok = false;
        } else {
            out += static_cast<char>(b);
        }
    }
    if (lossless)
        *lossless = ok;
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        const std::size_t len = SequenceLength(text, pos, &cp);
        if (len == 0)
            return false;
        pos += len;
    }
    return true;
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Utf8Next(text, pos);
        ++n;
    }
    return n;
}

// Turns a code point index into a byte offset; an index past the end gives text.size().
std::size_t Utf8Offset(std::string_view text, std::size_t index)
{
    std::size_t pos = 0;
    while (index > 0 && pos < text.size()) {
        Utf8Next(text, pos);
        --index;
    }
    return pos;
}

std::string Utf8Substr(std::string_view text, std::size_t first, std::size_t count)
{
    const std::size_t begin = Utf8Offset(text, first);
    if (count == std::string::npos)
        return std::string(text.substr(begin));
    // The second offset is counted from begin, so begin is added back. For three two-byte letters
    // with first 1 and count 1, begin is 2 and end is 2 + 2 = 4.
    const std::size_t end = begin + Utf8Offset(text.substr(begin), count);
    return std::string(text.substr(begin, end - begin));
}

namespace {

// Covers ASCII, the Cyrillic range U+0400 to U+045F and the pair U+0490/U+0491; other code points
// come back unchanged. The distance differs by block: U+0430 goes down 0x20 to U+0410, but U+0451
// goes down 0x50 to U+0401.
char32_t MapCase(char32_t cp, bool upper)
{
    if (upper) {
        if (cp >= 'a' && cp <= 'z') return cp - 32;
        if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
        if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
        if (cp == 0x491) return 0x490;
    } else {
        if (cp >= 'A' && cp <= 'Z') return cp + 32;
        if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
        if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
        if (cp == 0x490) return 0x491;
    }
    return cp;
}

// Both cases of each mapped letter take the same number of bytes, so the output is as long as the
// input.
std::string MapText(std::string_view text, bool upper)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        char32_t cp = 0;
        const std::size_t len = SequenceLength(text, pos, &cp);
        if (len == 0) {
            // The raw byte is copied; passing its value to Utf8Append would turn it into two
            // bytes.
            out += text[pos++];
            continue;
        }
        pos += len;
        const char32_t mapped = MapCase(cp, upper);
        if (mapped == cp)
            out.append(text.substr(start, len));
        else
            Utf8Append(out, mapped);
    }
    return out;
}

} // namespace

std::string Utf8ToUpper(std::string_view text) { return MapText(text, true); }
std::string Utf8ToLower(std::string_view text) { return MapText(text, false); }

} // namespace Platform
