/*
 * Exercises number formatting and parsing, then conversion between UTF-8, Windows-1251 and wide
 * text, and lastly reading XML attributes. The two number tests first construct a Separators
 * object, because the expected strings hold only for the number format it installs process-wide.
 * The conversion test switches the process locale instead, compares it at the end and returns it
 * to "C". Both settings are shared state, so each has to be undone before another test runs.
 */
#include <clocale>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"
#include "TextRoutines.h"

using namespace FlushPLP;

namespace {

// The separators of one case, put back afterwards.
class Separators {
public:
    Separators(const char* decimal, const char* thousand)
    {
        Platform::SetNumberFormat({decimal, thousand});
    }
    // Runs even when an exception leaves the test body, so the pair does not leak into the next
    // test.
    ~Separators() { Platform::ResetNumberFormat(); }
};

struct SNumberCase {
    const char* text;
    // When set, zeros ending the fraction go, and the separator too if no fraction is left:
    // "12,000" gives "12".
    bool trimZeros;
    const char* expected;
};

TEST(FlushNumbers, CommaAndBlankSeparators)
{
    Separators separators(",", " ");
    const SNumberCase addSep[] = {
        {"1234567,5", false, "1 234 567,5"},
        {"12,500", true, "12,5"},
        {"12,500", false, "12,500"},
        {"12,000", true, "12"},
        {"12,", false, "12,"},          // typing in progress keeps its separator
        {"12,", true, "12"},
        {"-9876543", false, "-9 876 543"},
        {" 1000 ", false, "1 000"},
        {"", false, ""},
        {"   ", true, "   "},
    };
    for (const SNumberCase& c : addSep)
        EXPECT_EQ(AddSep(c.text, c.trimZeros), c.expected) << c.text << " " << c.trimZeros;
    // The value is read with the separator in effect only.
    EXPECT_THROW(AddSep("12.25", false), std::invalid_argument);
    EXPECT_THROW(AddSep("abc", false), std::invalid_argument);
    // Grouped text is refused, so AddSep cannot be applied to its own grouped output; RemoveSep
    // has to come first.
    EXPECT_THROW(AddSep("1 234,5", false), std::invalid_argument);

    EXPECT_EQ(AddSep(1234567.5), "1 234 567,5");
    EXPECT_EQ(AddSep(12.0), "12");
    EXPECT_EQ(AddSep(-0.125), "-0,125");

    EXPECT_EQ(RemoveSep("1 234 567,5"), "1234567,5");
    EXPECT_EQ(RemoveSep("  1 234  "), "1234");
    EXPECT_EQ(RemoveSep("   "), "   ");
    EXPECT_EQ(RemoveSep(""), "");
    EXPECT_EQ(RemoveSep(AddSep("98765432,25", false)), "98765432,25");

    EXPECT_DOUBLE_EQ(StrToDouble("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(StrToDouble("3,25"), 3.25);
    EXPECT_DOUBLE_EQ(StrToDouble("-1e3"), -1000);
    // Empty text or a lone sign gives NaN, not an exception, so callers must test for it.
    for (const char* text : {"", "-", "+"})
        EXPECT_TRUE(std::isnan(StrToDouble(text))) << '"' << text << '"';
    for (const char* text : {"x", "1,2,3", "1.234,5", ",", "1 234"})
        EXPECT_THROW(StrToDouble(text), std::invalid_argument) << text;

    EXPECT_EQ(DoubleToText(0.5), "0,5");
    EXPECT_EQ(DoubleToText(1500.25), "1500,25");
    EXPECT_EQ(DoubleToText(1000), "1000");
    EXPECT_EQ(DoubleToText(-2500.5), "-2500,5");
    // The number of decimals depends on the magnitude: twelve here, but six for
    // 123456789.123456789, whose last digit rounds up to 7.
    EXPECT_EQ(DoubleToText(1.0 / 3), "0,333333333333");
    EXPECT_EQ(DoubleToText(123456789.123456789), "123456789,123457");
}

TEST(FlushNumbers, PointAndNoGrouping)
{
    Separators separators(".", "");
    const SNumberCase addSep[] = {
        {"1234567.5", false, "1234567.5"},
        {"12.500", true, "12.5"},
        {"12.000", true, "12"},
        {"12.", false, "12."},
        {"", false, ""},
    };
    for (const SNumberCase& c : addSep)
        EXPECT_EQ(AddSep(c.text, c.trimZeros), c.expected) << c.text << " " << c.trimZeros;
    EXPECT_EQ(AddSep(1234567.5), "1234567.5");
    EXPECT_EQ(RemoveSep(" 1234567.5 "), "1234567.5");
    EXPECT_DOUBLE_EQ(StrToDouble("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(StrToDouble("3,25"), 3.25);
    EXPECT_TRUE(std::isnan(StrToDouble("-")));
    EXPECT_EQ(DoubleToText(0.5), "0.5");
    // Above 1000 the comma stands whatever the separator in effect.
    EXPECT_EQ(DoubleToText(1500.25), "1500,25");
}

// ---------------------------------------------------------------- text

TEST(FlushText, CyrillicRoundTripsThroughWindows1251WithoutTouchingTheLocale)
{
    // A locale other than "C", to see that nothing sets it back to "C".
    const char* before = std::setlocale(LC_ALL, "C.UTF-8");
    ASSERT_NE(before, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string locale = std::setlocale(LC_ALL, nullptr);

    const std::string text = "Профиль прибора Ёё №1";
    const std::string bytes = Platform::Utf8ToCp1251(text);
    // Windows-1251 uses one byte per character, so the size equals the character count, not the
    // UTF-8 byte count.
    EXPECT_EQ(bytes.size(), Platform::Utf8Length(text));
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xCF);   // П
    EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 0xA8);  // Ё
    EXPECT_EQ(Platform::Cp1251ToUtf8(bytes), text);

    // Far beyond a buffer of 1024 characters, nothing is cut.
    std::string longText;
    // Two-byte and one-byte characters alternate, so the 3000 characters take 5000 bytes in UTF-8.
    for (int i = 0; i < 3000; ++i)
        longText += (i % 3 == 0) ? "ж" : (i % 3 == 1 ? "Z" : "ё");
    const std::string longBytes = Platform::Utf8ToCp1251(longText);
    EXPECT_EQ(longBytes.size(), 3000u);
    EXPECT_EQ(Platform::Cp1251ToUtf8(longBytes), longText);

    // A character the code page lacks.
    EXPECT_EQ(Platform::Utf8ToCp1251("a€b✓"), std::string("a\x88") + "b?");

    std::wstring wide;
    for (int i = 0; i < 2000; ++i)
        wide += (i % 2) ? L'щ' : L'7';
    const std::string utf8 = AtoU(wide.c_str());
    EXPECT_EQ(Platform::Utf8Length(utf8), 2000u);
    // The position counts characters, not bytes: 1998 is even, hence "7", and 1999 is the final
    // "щ".
    EXPECT_EQ(Platform::Utf8Substr(utf8, 1998), "7щ");
    EXPECT_EQ(AtoU(L"Привет, мир"), "Привет, мир");
    EXPECT_EQ(AtoU(L"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(AtoU(nullptr), "");

    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), locale);
    std::setlocale(LC_ALL, "C");
}

TEST(FlushText, XmlAttributeWithLineBreaks)
{
    std::string error;
    // The doubled backslash puts a backslash and an "n" into the XML; a real line break in an
    // attribute would be normalised to a space by the parser.
    auto dom = PLCore::CXmlDom::Parse("<a text='one\\ntwo\\n' empty=''/>", &error);
    ASSERT_TRUE(dom) << error;
    const PLCore::CXmlNode a = dom->DocumentElement();
    EXPECT_EQ(PLCore::GetNodeStringValue(a, "@text", "def"), "one\ntwo\n");
    // The default replaces only a missing attribute; one that is present but empty stays empty.
    EXPECT_EQ(PLCore::GetNodeStringValue(a, "@empty", "def"), "");
    EXPECT_EQ(PLCore::GetNodeStringValue(a, "@missing", "def"), "def");
    EXPECT_EQ(PLCore::GetNodeStringValue(a, "@missing"), "");
}

} // namespace
