/*
 * Checks the helpers that read typed values from XML nodes, write attributes and elements, indent
 * a tree, and find, copy or rename elements. Readers take a node, a path and a default, and differ
 * in when they fall back to it. Writers are checked by reading back or by the serialised text,
 * since most return codes here are 0 even for refused input. Formatting has to keep real text
 * intact and give the same result when repeated.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>

#include "OrbelanCommon/XMLLibrary.h"
#include "TestSupport/ScriptedUi.h"
#include "XmlParse.h"

using namespace PLCore;

namespace {

using xmltest::MustParse;

// Every reader case reads from this element.
const char* const kValues =
    "<r s='' sp='  ' i1=' 42' i2='-7x' i3='abc' i4='12abc' i5='0x10' i6='99999999999'"
    " i7='-99999999999' i8='+3' d1='1.5e3' d2='1,5' d3=' -0.25 ' d4='1e999' d5='.' d6='INF'"
    " d7='1.' d8='.5' d9='1e' d10='+2' d11='NaN' d12='1.5 2'"
    " b1='TRUE' b2='False' b3='1' b4='yes' b5=' true'"
    " n1='a\\nb' n2='x\\' n3='\\\\n' n4='\\n\\n' n5='\\\\nn'>"
    "<e>2.5</e><t>text</t><m>1<x/></m></r>";

} // namespace

// Parses the shared element once per test. r refers into dom, so dom is declared first and lives
// as long as r; if parsing fails, r is a null node and the readers fall back to their defaults.
class XmlReaders : public ::testing::Test {
protected:
    std::unique_ptr<CXmlDom> dom = MustParse(kValues);
    CXmlNode r = dom ? dom->DocumentElement() : CXmlNode();
};

TEST_F(XmlReaders, Int)
{
    struct Case { const char* path; int expected; };
    // Leading blanks are skipped and reading stops at the first character that does not fit:
    // '12abc' gives 12, '0x10' gives 0 and the text 2.5 gives 2. Text without digits gives 0, and
    // values out of range stop at INT_MAX or INT_MIN. The default 99 is for an empty or missing
    // value and for an element.
    const Case cases[] = {
        {"@i1", 42}, {"@i2", -7}, {"@i3", 0}, {"@i4", 12}, {"@i5", 0},
        {"@i6", INT_MAX}, {"@i7", INT_MIN}, {"@i8", 3}, {"@sp", 0},
        {"@s", 99}, {"@missing", 99}, {"e", 99}, {"e/text()", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNodeIntValue(r, c.path, 99), c.expected) << c.path;
}

TEST_F(XmlReaders, Double)
{
    struct Case { const char* path; double expected; };
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike the integer reader, the whole text must be a number, with blanks allowed around it: '
    // -0.25 ' is read, but '-7x', '1,5', '1e' and the overflowing '1e999' give the default -1. An
    // element may be named directly, so e yields 2.5.
    const Case cases[] = {
        {"@d1", 1500}, {"@d2", -1}, {"@d3", -0.25}, {"@d4", -1}, {"@d5", -1}, {"@d6", inf},
        {"@d7", 1}, {"@d8", 0.5}, {"@d9", -1}, {"@d10", 2}, {"@d12", -1}, {"@i1", 42},
        {"@i2", -1}, {"@s", -1}, {"@missing", -1}, {"e", 2.5}, {"m", -1}, {"t", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNodeDoubleValue(r, c.path, -1), c.expected) << c.path;
    // NaN is never equal to itself, so it needs a check outside the table.
    EXPECT_TRUE(std::isnan(GetNodeDoubleValue(r, "@d11", -1)));
}

TEST_F(XmlReaders, Bool)
{
    struct Case { const char* path; bool ifDefaultFalse; bool ifDefaultTrue; };
    // Reading each value with both defaults separates a parsed false from a fallback. '1', 'yes'
    // and ' true' return whichever default was passed; the words true and false are read
    // regardless of case.
    const Case cases[] = {
        {"@b1", true, true}, {"@b2", false, false}, {"@b3", false, true}, {"@b4", false, true},
        {"@b5", false, true}, {"@s", false, true}, {"@missing", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetNodeBoolValue(r, c.path, false), c.ifDefaultFalse) << c.path;
        EXPECT_EQ(GetNodeBoolValue(r, c.path, true), c.ifDefaultTrue) << c.path;
    }
}

TEST_F(XmlReaders, String)
{
    struct Case { const char* path; const char* def; std::string expected; };
    // The two characters backslash and n in a value are read as one line feed. In n3 two
    // backslashes come before the n: the second joins the n, the first stays.
    const Case cases[] = {
        {"@missing", nullptr, ""},
        {"@missing", "def", "def"},
        {"@s", "def", ""},             // present and empty is not missing
        {"t", "def", "def"},           // an element has no value
        {"t/text()", "def", "text"},
        {"@n1", nullptr, "a\nb"},
        {"@n2", nullptr, "x\\"},       // a lone backslash at the end stays
        {"@n3", nullptr, "\\\n"},
        {"@n4", nullptr, "\n\n"},
        {"@n5", nullptr, "\\\nn"},     // the inserted line feed starts no new match
        {"@i1", nullptr, " 42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNodeStringValue(r, c.path, c.def), c.expected) << c.path;
    EXPECT_EQ(GetNodeStringValue(CXmlNode(), "@s", "def"), "def");
}

TEST(XmlWriters, AttributesOfEveryType)
{
    CXmlDom dom("windows-1251");
    CXmlNode e = AddElement(dom.DocumentNode(), "e");
    ASSERT_TRUE(e);
    // The result is 0 throughout, also for the invalid name, the null node and the document node
    // further down. That these added nothing shows only in the final text.
    EXPECT_EQ(AddAttribute(e, "b1", true), 0);
    EXPECT_EQ(AddAttribute(e, "b0", false), 0);
    EXPECT_EQ(AddAttribute(e, "i", -5), 0);
    EXPECT_EQ(AddAttribute(e, "imin", INT_MIN), 0);
    EXPECT_EQ(AddAttribute(e, "d", 0.1), 0);
    EXPECT_EQ(AddAttribute(e, "big", 1e300), 0);
    EXPECT_EQ(AddAttribute(e, "neg0", -0.0), 0);
    EXPECT_EQ(AddAttribute(e, "whole", 1500.0), 0);
    EXPECT_EQ(AddAttribute(e, "inf", -std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(AddAttribute(e, "nan", std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(AddAttribute(e, "s", "Текст"), 0);
    EXPECT_EQ(AddAttribute(e, "str", std::string("std")), 0);
    EXPECT_EQ(AddAttribute(e, "null", static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(AddAttribute(e, "i", 7), 0);   // replaces, keeps the position
    EXPECT_EQ(AddAttribute(e, "bad name", 1), 0);
    EXPECT_EQ(AddAttribute(CXmlNode(), "x", 1), 0);
    EXPECT_EQ(AddAttribute(dom.DocumentNode(), "x", 1), 0);
    EXPECT_EQ(e.Xml(),
              "<e b1=\"true\" b0=\"false\" i=\"7\" imin=\"-2147483648\" d=\"0.1\" big=\"1e+300\""
              " neg0=\"-0\" whole=\"1500\" inf=\"-INF\" nan=\"NaN\" s=\"Текст\" str=\"std\""
              " null=\"\"/>");
}

TEST(XmlWriters, DoublesReadBackExactly)
{
    CXmlDom dom;
    CXmlNode e = AddElement(dom.DocumentNode(), "e");
    // The list holds the smallest subnormal and smallest normal number, the largest finite one,
    // negative zero and values written with an exponent.
    std::vector<double> values = {0.1, 1.0 / 3, 5e-324, 2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(), -0.0, 123456789012345678.0,
                                  1e21, 1e-7, -std::numeric_limits<double>::infinity()};
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(20240521);
    for (int i = 0; i < 5000; ++i) {
        // Random bit patterns spread over the whole exponent range, which random values from an
        // interval would not, and may include NaN.
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (double v : values) {
        // The attribute is replaced in each round, so the element does not grow.
        AddAttribute(e, "v", v);
        // A failed read returns 42.0 and so shows up as a difference.
        const double back = GetNodeDoubleValue(e, "@v", 42.0);
        // The text "NaN" carries no payload bits, so for NaN only the kind of value can survive,
        // not its bits.
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << *e.GetAttribute("v");
    }
}

namespace {
// A number format with a decimal comma, to be installed as the global locale.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST(XmlWriters, NumbersIgnoreTheLocale)
{
    // The locale takes ownership of the facet, so it is not deleted here. The previous global
    // locale is kept for restoring.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    CXmlDom dom;
    CXmlNode e = AddElement(dom.DocumentNode(), "e");
    AddAttribute(e, "d", 1.5);
    AddAttribute(e, "i", 1234567);
    const std::string xml = e.Xml();
    const double back = GetNodeDoubleValue(e, "@d", 0);
    // Restored before the checks, so the comma does not reach failure messages or later tests.
    std::locale::global(old);
    EXPECT_EQ(xml, "<e d=\"1.5\" i=\"1234567\"/>");
    EXPECT_EQ(back, 1.5);
}

TEST(XmlWriters, AddElement)
{
    CXmlDom dom;
    CXmlNode root = AddElement(dom.DocumentNode(), "scheme");
    ASSERT_TRUE(root);
    EXPECT_EQ(dom.DocumentElement(), root);
    // A document has one root element, so a second one is refused with a null node.
    EXPECT_FALSE(AddElement(dom.DocumentNode(), "second"));
    CXmlNode a = AddElement(root, "a", "Значение");
    CXmlNode b = AddElement(root, "b", "");
    CXmlNode c = AddElement(root, "c");
    EXPECT_FALSE(AddElement(root, "bad name", "x"));
    EXPECT_FALSE(AddElement(CXmlNode(), "x"));
    EXPECT_EQ(a.Parent(), root);
    // An empty text adds no text node, which makes b the same as c, created without a text.
    EXPECT_TRUE(b.Children().empty() && c.Children().empty());
    EXPECT_EQ(root.Xml(), "<scheme><a>Значение</a><b/><c/></scheme>");
}

class XmlFormat : public ::testing::Test {
protected:
    // Parses, formats and serialises the root element. When parsing fails it returns an empty
    // string, so the comparison in the test fails without a null dom being used.
    static std::string Formatted(std::string_view text, std::string_view prefix = "",
                                 std::string_view unit = "\t")
    {
        auto dom = MustParse(text);
        if (!dom)
            return {};
        FormatNode(dom->DocumentElement(), prefix, unit);
        return dom->DocumentElement().Xml();
    }
};

TEST_F(XmlFormat, Layouts)
{
    struct Case { const char* in; const char* prefix; const char* unit; const char* out; };
    // An empty unit means a tab. The prefix is the indentation of the element itself: with prefix
    // and unit of two blanks, children get four and the closing tag two. Breaks go only where no
    // text adjoins, so in the mixed paragraph one appears before j but none beside x or y. A blank
    // without a line break counts as text.
    const Case cases[] = {
        {"<a/>", "", "\t", "<a/>"},
        {"<a k='1'>text</a>", "", "\t", "<a k=\"1\">text</a>"},
        {"<a><b/></a>", "", "\t", "<a>\r\n\t<b/>\r\n</a>"},
        {"<a><b/></a>", "", "", "<a>\r\n\t<b/>\r\n</a>"},
        {"<a><b><c>1</c><d/></b><e/></a>", "", "\t",
         "<a>\r\n\t<b>\r\n\t\t<c>1</c>\r\n\t\t<d/>\r\n\t</b>\r\n\t<e/>\r\n</a>"},
        {"<a><b/><c/></a>", "  ", "  ", "<a>\r\n    <b/>\r\n    <c/>\r\n  </a>"},
        // text between elements is content and stays as it is
        {"<p>x<b/>y<i/><j/></p>", "", "\t", "<p>x<b/>y<i/>\r\n\t<j/>\r\n</p>"},
        {"<p><b/> <i/></p>", "", "\t", "<p>\r\n\t<b/> <i/>\r\n</p>"},
        // indentation of another tool is replaced
        {"<a>\n    <b/>\n</a>", "", "\t", "<a>\r\n\t<b/>\r\n</a>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.in, c.prefix, c.unit), c.out) << c.in;
}

TEST_F(XmlFormat, RepeatedFormattingChangesNothing)
{
    auto dom = MustParse("<a><b><c/><!--n--><d>v</d></b><e/></a>");
    ASSERT_TRUE(dom);
    FormatNode(dom->DocumentElement(), "", "\t");
    const std::string once = dom->Xml();
    FormatNode(dom->DocumentElement(), "", "\t");
    EXPECT_EQ(dom->Xml(), once);
    // After rereading, the indentation consists of ordinary text nodes, which formatting must
    // replace by the same text rather than add to.
    auto reread = MustParse(once);
    ASSERT_TRUE(reread);
    FormatNode(reread->DocumentNode(), "", "\t");   // the document node formats its element
    EXPECT_EQ(reread->Xml(), once);
}

TEST_F(XmlFormat, TextWithLineBreaksSurvives)
{
    CXmlDom dom;
    CXmlNode a = AddElement(dom.DocumentNode(), "a");
    AddElement(a, "b", "line1\r\nline2");
    a.AppendChild(dom.CreateTextNode("mixed\r\n"));
    AddElement(a, "c");
    FormatNode(a, "", "\t");
    // The second pass must not mistake the text ending in a line break for indentation of the
    // first.
    FormatNode(a, "", "\t");
    EXPECT_EQ(GetNodeStringValue(a, "b/text()"), "line1\r\nline2");
    // The first text node of a is the indentation before b, so the added text is the second.
    EXPECT_EQ(GetNodeStringValue(a, "text()[2]"), "mixed\r\n");
    // The carriage return is written as a reference because a parser reduces a raw CR LF to LF.
    // Reading &#13; followed by CR LF thus gives back exactly CR LF.
    EXPECT_EQ(a.Xml(), "<a>\r\n\t<b>line1&#13;\r\nline2</b>mixed&#13;\r\n<c/>\r\n</a>");
}

TEST_F(XmlFormat, NullAndLeafNodesAreLeftAlone)
{
    FormatNode(CXmlNode(), "", "\t");
    auto dom = MustParse("<a>x</a>");
    ASSERT_TRUE(dom);
    // A text node has no children to lay out, so nothing around it changes either.
    FormatNode(dom->DocumentElement().FirstChild(), "", "\t");
    EXPECT_EQ(dom->DocumentElement().Xml(), "<a>x</a>");
}

TEST(XmlElements, GetElement)
{
    auto dom = MustParse("<r a='1'><b/><c>t</c></r>");
    ASSERT_TRUE(dom);
    const CXmlNode r = dom->DocumentElement();
    EXPECT_EQ(GetElement(r, "c").Text(), "t");
    // A path with a leading slash starts at the document, so r finds itself.
    EXPECT_EQ(GetElement(r, "/r"), r);
    // The path matches an attribute, and the next one a text node; a match that is no element
    // counts as not found.
    EXPECT_FALSE(GetElement(r, "@a"));
    EXPECT_FALSE(GetElement(r, "c/text()"));
    EXPECT_FALSE(GetElement(r, "missing"));
    // Without a path the node itself is returned, provided that it is an element.
    EXPECT_EQ(GetElement(r), r);
    EXPECT_FALSE(GetElement(r.AttributeNode("a")));
    EXPECT_FALSE(GetElement(dom->DocumentNode()));
}

TEST(XmlElements, GetElementOrCreate)
{
    CXmlDom dom;
    const CXmlNode root = GetElementOrCreate(dom.DocumentNode(), "config");
    ASSERT_TRUE(root);
    EXPECT_EQ(dom.DocumentElement(), root);
    const CXmlNode first = GetElementOrCreate(root, "paths");
    ASSERT_TRUE(first);
    // The second request finds the element made by the first, so the serialised root holds one
    // paths element.
    EXPECT_EQ(GetElementOrCreate(root, "paths"), first);
    GetElementOrCreate(root, "other");
    EXPECT_EQ(root.Xml(), "<config><paths/><other/></config>");
}

TEST(XmlElements, CopyToName)
{
    auto dom = MustParse("<r><x a='1' b='Ж'><y>t</y><!--c--><z/></x></r>");
    ASSERT_TRUE(dom);
    CXmlNode x = dom->DocumentElement().FirstChild();
    const CXmlNode copy = copyElementToName(x, "w");
    ASSERT_TRUE(copy);
    // The copy belongs to no parent until the caller inserts it.
    EXPECT_TRUE(copy.Parent().IsNull());
    EXPECT_EQ(copy.Xml(), "<w a=\"1\" b=\"Ж\"><y>t</y><!--c--><z/></w>");
    EXPECT_EQ(x.Xml(), "<x a=\"1\" b=\"Ж\"><y>t</y><!--c--><z/></x>");
    // Children are duplicated and not moved, so changes in the copy do not reach the source.
    EXPECT_NE(copy.FirstChild(), x.FirstChild());
    EXPECT_FALSE(copyElementToName(x, "bad name"));
}

TEST(XmlElements, RenameToName)
{
    auto dom = MustParse("<r><x a='1'><y/></x><z/></r>");
    ASSERT_TRUE(dom);
    CXmlNode r = dom->DocumentElement();
    CXmlNode el = r.FirstChild();
    // Renaming replaces the node that el refers to, so the old one is kept for comparison.
    const CXmlNode old = el;
    EXPECT_EQ(renameElementToName(el, "w"), 0);
    EXPECT_NE(el, old);
    EXPECT_EQ(el.Name(), "w");
    // The renamed element is detached from the tree. The caller has to insert it again, and
    // AppendChild puts it last and not at its former place.
    EXPECT_EQ(r.Xml(), "<r><z/></r>");
    r.AppendChild(el);
    EXPECT_EQ(r.Xml(), "<r><z/><w a=\"1\"><y/></w></r>");

    CXmlNode keep = r.FirstChild();
    // An invalid name also returns 0. The caller can tell by the unchanged name, and the element
    // stays in its parent.
    EXPECT_EQ(renameElementToName(keep, "bad name"), 0);
    EXPECT_EQ(keep.Name(), "z");
    EXPECT_EQ(keep.Parent(), r);
}

TEST(XmlElements, NullElementIsReportedOnCopyAndRename)
{
    // Must exist before the calls, so that their reports are collected here.
    ScriptedUi ui;
    EXPECT_FALSE(copyElementToName(CXmlNode(), "w"));
    CXmlNode none;
    EXPECT_EQ(renameElementToName(none, "w"), 0);
    EXPECT_TRUE(none.IsNull());
    const auto shown = ui.dialogs.shown();
    // One report comes from the copy and one from the rename; both calls still return normally.
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown)
        EXPECT_NE(box.text.find("\r\nelement\r\n"), std::string::npos) << box.text;
}
