/*
 * Checks the conversions between UTF-8 and code page 1251 and the helpers that count, cut,
 * validate and change the case of UTF-8 text. Malformed input is covered as well as good input.
 */
#include <gtest/gtest.h>

#include "Platform/Text.h"

using namespace Platform;

TEST(Text, Cp1251RoundTripsEveryByte)
{
    std::string all;
    // Starts at 1, which leaves out the NUL and gives 255 bytes, hence 255 characters below.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Cp1251ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8Length(utf8), 255u);
    // Starts with the opposite of the expected result, so the call has to write it.
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp1251(utf8, '?', &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(Text, KnownCyrillicMappings)
{
    struct Case { const char* utf8; const char* cp1251; };
    for (const Case c : {Case{"Ошибка", "\xCE\xF8\xE8\xE1\xEA\xE0"}, Case{"ёЁ", "\xB8\xA8"},
                         Case{"№€", "\xB9\x88"}, Case{"МГц", "\xCC\xC3\xF6"}}) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    }
}

TEST(Text, UnmappableCharactersAreReplacedAndReported)
{
    bool lossless = true;
    // The literal is split because "b" is a hex digit and would be read as part of the escape
    // "\xAD".
    EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b", '?', &lossless), "a?b");   // U+4E2D
    EXPECT_FALSE(lossless);
}

TEST(Text, CountsCodePointsNotBytes)
{
    EXPECT_EQ(Utf8Length(""), 0u);
    EXPECT_EQ(Utf8Length("МГц"), 3u);
    EXPECT_EQ(Utf8Length("12.5 кГц"), 8u);
    // Position and length are in characters: "12.5 " takes 0 to 4, so 5 is "к".
    EXPECT_EQ(Utf8Substr("12.5 кГц", 5, 2), "кГ");
    EXPECT_EQ(Utf8Substr("кГц", 1), "Гц");
    // A malformed byte counts as one character and is kept.
    EXPECT_EQ(Utf8Length("a\xFF" "b"), 3u);
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));   // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
}

TEST(Text, CaseMapping)
{
    EXPECT_EQ(Utf8ToUpper("scheme ёжик"), "SCHEME ЁЖИК");
    EXPECT_EQ(Utf8ToLower("МГц HZ"), "мгц hz");
}
