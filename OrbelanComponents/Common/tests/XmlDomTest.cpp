/*
 * Exercises CXmlDom and its CXmlNode handles by building, parsing, editing and writing small
 * documents, mostly compared as exact strings. Input goes in through MustParse, Parse (text
 * already in UTF-8) or ParseBytes (raw bytes still to be decoded); nodes are read or changed
 * through handles; Xml() gives UTF-8 text and EncodedXml() the bytes in the document's encoding.
 * Many cases parse the output again, so the writer's escapes are checked against the parser. The
 * cases share no documents; those on XmlDomHostile get a temporary directory for files that a
 * document tries to pull in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "OrbelanCommon/XmlDom.h"
#include "Platform/Text.h"
#include "XmlParse.h"

namespace fs = std::filesystem;
using namespace PLCore;

namespace {

using xmltest::MustParse;

// Reduces a node list to its names in order, so one comparison checks both structure and sequence.
// Text nodes appear as "#text" and processing instructions under their target.
std::vector<std::string> Names(const std::vector<CXmlNode>& nodes)
{
    std::vector<std::string> out;
    for (const CXmlNode& n : nodes)
        out.push_back(n.Name());
    return out;
}

} // namespace

TEST(XmlDom, BuildsEscapesAndWritesCrLf)
{
    CXmlDom dom("windows-1251");
    CXmlNode root = dom.DocumentNode().AppendElement("scheme");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.SetAttribute("name", "Схема <1> & \"2\"\n"));
    root.AppendElement("node").SetText("a\nb<c>");
    // A newline is written differently by place. In an attribute it must be &#10;, because a
    // parser turns a raw line break there into a space. In text it becomes CR LF, which a parser
    // reads back as a single LF, so "a\nb" survives the round trip below.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<scheme name=\"Схема &lt;1&gt; &amp; &quot;2&quot;&#10;\"><node>a\r\nb&lt;c&gt;</node>"
        "</scheme>\r\n";
    EXPECT_EQ(dom.Xml(), expected);
    // Plain transcoding gives the same bytes only because each character here exists in
    // windows-1251; others would need references.
    EXPECT_EQ(dom.EncodedXml(), Platform::Utf8ToCp1251(expected));

    auto back = MustParse(dom.Xml());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DocumentElement().GetAttribute("name"), "Схема <1> & \"2\"\n");
    EXPECT_EQ(back->DocumentElement().FirstChild().Text(), "a\nb<c>");
}

TEST(XmlDom, WithoutEncodingHasNoDeclarationAndWritesUtf8)
{
    CXmlDom dom;
    dom.DocumentNode().AppendElement("a").SetAttribute("v", "Ж漢");
    EXPECT_EQ(dom.Encoding(), "");
    EXPECT_EQ(dom.Xml(), "<a v=\"Ж漢\"/>\r\n");
    // Without an encoding the text form has no declaration, but the byte form still gains one
    // naming UTF-8.
    EXPECT_EQ(dom.EncodedXml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + dom.Xml());
    // The constructor falls back to UTF-8 for a name it does not know, whereas Parse refuses a
    // document declaring one.
    CXmlDom unknown("no-such-encoding");
    EXPECT_EQ(unknown.Encoding(), "UTF-8");
}

TEST(XmlDom, CharactersOutsideTheEncodingBecomeReferencesAndReadBack)
{
    CXmlDom dom("windows-1251");
    CXmlNode root = dom.DocumentNode().AppendElement("r");
    root.SetAttribute("a", "Ж漢");
    root.SetText("€漢\r\n");
    const std::string bytes = dom.EncodedXml();
    // Ж has the windows-1251 byte 0xC6 and is written directly. 漢 is U+6F22, which the encoding
    // lacks, so it becomes the decimal reference 28450.
    EXPECT_NE(bytes.find("a=\"\xC6&#28450;\""), std::string::npos) << bytes;
    // € is byte 0x88. The CR in the text is written as &#13; and the LF as a raw CR LF; on
    // reading, the reference gives CR and the raw pair collapses to LF, which restores "\r\n".
    EXPECT_NE(bytes.find(">\x88&#28450;&#13;\r\n</r>"), std::string::npos) << bytes;
    auto back = CXmlDom::ParseBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DocumentElement().GetAttribute("a"), "Ж漢");
    EXPECT_EQ(back->DocumentElement().Text(), "€漢\r\n");
}

TEST(XmlDom, ParseTakesTextAsUtf8AndKeepsTheDeclaredEncoding)
{
    // The text is UTF-8 whatever its declaration says, so Жж must not be decoded as windows-1251.
    // The declared name is still kept, and decides the bytes that EncodedXml() writes.
    auto dom = MustParse("<?xml version='1.0' encoding='windows-1251'?><a v='Жж'/>");
    ASSERT_TRUE(dom);
    EXPECT_EQ(dom->Encoding(), "windows-1251");
    EXPECT_EQ(dom->DocumentElement().GetAttribute("v"), "Жж");
    EXPECT_EQ(dom->EncodedXml(),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<a v=\"\xC6\xE6\"/>\r\n");

    std::string error;
    EXPECT_FALSE(CXmlDom::Parse("<?xml version='1.0' encoding='bogus'?><a/>", &error));
    EXPECT_FALSE(error.empty());
}

TEST(XmlDom, ParseBytesHonoursDeclarationThenDefault)
{
    // "Привет" in windows-1251. These bytes cannot pass for UTF-8: 0xCF starts a two-byte sequence
    // there, and 0xF0 is not a valid second byte.
    const std::string cp = "<a v=\"\xCF\xF0\xE8\xE2\xE5\xF2\"/>";
    auto declared = CXmlDom::ParseBytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + cp);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->DocumentElement().GetAttribute("v"), "Привет");

    // With no declaration the default decides the decoding, and also becomes the encoding the
    // document reports.
    auto byDefault = CXmlDom::ParseBytes(cp, "windows-1251");
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->DocumentElement().GetAttribute("v"), "Привет");
    EXPECT_EQ(byDefault->Encoding(), "windows-1251");

    std::string error;
    // With neither a declaration nor a default the bytes must be UTF-8, and the parse fails
    // instead of guessing.
    EXPECT_FALSE(CXmlDom::ParseBytes(cp, nullptr, &error)) << "not UTF-8";
    EXPECT_FALSE(error.empty());

    // A declaration wins over the default.
    auto utf8 = CXmlDom::ParseBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"Ж\"/>",
                                    "windows-1251");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->DocumentElement().GetAttribute("v"), "Ж");
}

TEST(XmlDom, EveryWindows1251ByteReadsAndWritesBack)
{
    std::string bytes;
    // Covers 0x20 to 0xFF, which leaves out the control characters below space. The three markup
    // characters are skipped because the writer escapes them, and the output could then not equal
    // the input file byte for byte.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != '<' && b != '&' && b != '>')
            bytes += static_cast<char>(b);
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r>" + bytes + "</r>\r\n";
    auto dom = CXmlDom::ParseBytes(file);
    ASSERT_TRUE(dom);
    EXPECT_EQ(dom->DocumentElement().Text(), Platform::Cp1251ToUtf8(bytes));
    EXPECT_EQ(dom->EncodedXml(), file);
    // The CP1251 alias is accepted as well. Byte 0x98 has no assigned character in windows-1251
    // and is carried as U+0098, so that it too can be written back.
    auto alias = CXmlDom::ParseBytes("<?xml version='1.0' encoding='CP1251'?><r>\x98\xC6</r>");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->DocumentElement().Text(), "\u0098Ж");
}

TEST(XmlDom, ParseDropsFormattingWhitespaceOnly)
{
    // Whitespace between elements is dropped, but the single space that is the whole content of c
    // is kept. In p, "x " and " y" stay because they hold other characters, while the line break
    // after j goes, leaving four children.
    auto dom = MustParse("<a>\n\t<b/>\r\n\t<c> </c>\n\t<p>x <i/> y<j/>\n</p>\n</a>");
    ASSERT_TRUE(dom);
    const CXmlNode a = dom->DocumentElement();
    EXPECT_EQ(Names(a.Children()), (std::vector<std::string>{"b", "c", "p"}));
    EXPECT_EQ(a.FirstChildElement("c").Text(), " ");
    EXPECT_EQ(Names(a.FirstChildElement("p").Children()),
              (std::vector<std::string>{"#text", "i", "#text", "j"}));
}

TEST(XmlDom, WhatIsWrittenReadsBackTheSame)
{
    // These collect what a careless writer would lose: CR, LF and tab given as references in an
    // attribute or a namespace URI, line breaks inside CDATA, comments and processing
    // instructions, an internal entity, a lone space, and the standalone flag.
    const char* const docs[] = {
        "<r a='x&#13;&#10;&#9;y'>t&#13;\n<![CDATA[c\n]]><!--m\nn--><?p d\ne?></r>",
        "<r xmlns:p='urn:p&#13;&#9;'><p:x p:a='1'/></r>",
        "<!DOCTYPE r [<!ENTITY e 'ent&amp;ity'>]><r>&e;<s> </s></r>",
        "<?xml version='1.0' standalone='yes'?><r/>",
    };
    for (const char* text : docs) {
        auto first = MustParse(text);
        ASSERT_TRUE(first);
        const std::string written = first->EncodedXml();
        auto second = CXmlDom::ParseBytes(written);
        ASSERT_TRUE(second) << written;
        // The second writing is compared with the first, not with the source text, since the first
        // may change the quotes, line ends or declaration without changing the content.
        EXPECT_EQ(second->EncodedXml(), written) << text;
    }
}

TEST(XmlDom, ParseReportsErrorsWithTheLine)
{
    std::string error;
    EXPECT_FALSE(CXmlDom::Parse("<a>\n<b></a>", &error));
    // The unclosed b is on the second line, where its missing end tag is noticed.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(CXmlDom::Parse("", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CXmlDom::Parse("<a/><b/>", &error));
}

TEST(XmlDom, HandlesOfRemovedAndReplacedNodesStayUsable)
{
    auto dom = MustParse("<a><b k='1'><c/></b><d/></a>");
    ASSERT_TRUE(dom);
    CXmlNode a = dom->DocumentElement();
    CXmlNode b = a.FirstChildElement("b");
    // Handles to b and its attribute are taken before any edit, to show that they follow the nodes
    // through removal and reinsertion.
    CXmlNode k = b.AttributeNode("k");

    EXPECT_EQ(a.RemoveChild(b), b);
    EXPECT_FALSE(a.FirstChildElement("b"));
    EXPECT_TRUE(b.Parent().IsNull());
    // Removal detaches b with its whole subtree, so c is still reachable from it.
    EXPECT_EQ(b.FirstChildElement().Name(), "c");

    EXPECT_TRUE(b.SetAttribute("k", "2"));
    // Setting an existing attribute changes the same attribute node, so the handle taken earlier
    // sees the new value.
    EXPECT_EQ(k.Value(), "2");
    EXPECT_EQ(k.OwnerElement(), b);
    EXPECT_TRUE(b.RemoveAttribute("k"));
    EXPECT_FALSE(b.HasAttribute("k"));
    // A removed attribute keeps its last value for whoever still holds a handle; a second removal
    // reports false.
    EXPECT_EQ(k.Value(), "2");
    EXPECT_FALSE(b.RemoveAttribute("k"));

    CXmlNode c = b.FirstChild();
    // SetText replaces the children of b. The old child c is detached, not destroyed, and is
    // appended elsewhere below.
    b.SetText("t");
    EXPECT_EQ(c.Name(), "c");
    EXPECT_TRUE(c.Parent().IsNull());
    EXPECT_EQ(b.Text(), "t");

    EXPECT_EQ(a.InsertBefore(b, a.FirstChild()), b);
    EXPECT_EQ(a.Xml(), "<a><b>t</b><d/></a>");
    EXPECT_TRUE(a.AppendChild(c));   // a detached node can come back
    EXPECT_EQ(a.Xml(), "<a><b>t</b><d/><c/></a>");
}

TEST(XmlDom, RefusesEditsThatBreakTheTree)
{
    auto dom = MustParse("<a><b><c/></b></a>");
    auto other = MustParse("<x/>");
    ASSERT_TRUE(dom && other);
    CXmlNode a = dom->DocumentElement();
    CXmlNode b = a.FirstChild();
    CXmlNode c = b.FirstChild();
    // Snapshot compared after all the refused edits, so an edit that returns null but has already
    // changed the tree is caught too.
    const std::string before = dom->Xml();

    // The document node takes one root element and no text.
    EXPECT_FALSE(dom->DocumentNode().AppendElement("second"));
    EXPECT_FALSE(dom->DocumentNode().AppendChild(dom->CreateTextNode("t")));
    EXPECT_FALSE(c.AppendChild(a)) << "an ancestor";
    EXPECT_FALSE(b.AppendChild(b)) << "itself";
    EXPECT_FALSE(a.AppendChild(other->DocumentElement())) << "another document";
    EXPECT_FALSE(a.AppendChild(dom->DocumentNode()));
    // This attribute exists only to try it as a child and as a parent. It is removed again before
    // the snapshot is compared.
    a.SetAttribute("k", "v");
    EXPECT_FALSE(b.AppendChild(a.AttributeNode("k")));
    EXPECT_FALSE(a.RemoveChild(c)) << "not a child";
    EXPECT_FALSE(a.InsertBefore(dom->CreateElement("n"), c)) << "reference not a child";
    EXPECT_FALSE(a.AttributeNode("k").AppendElement("n")) << "attribute as parent";
    a.RemoveAttribute("k");
    EXPECT_EQ(dom->Xml(), before);

    // ImportNode is the way across documents: it yields a node belonging to dom, which AppendChild
    // then accepts although it refused the foreign element itself.
    CXmlNode imported = dom->ImportNode(other->DocumentElement());
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported.Document(), dom.get());
    EXPECT_TRUE(a.AppendChild(imported));
    EXPECT_EQ(a.Xml(), "<a><b><c/></b><x/></a>");
}

TEST(XmlDom, RefusesNamesThatCannotBeWritten)
{
    CXmlDom cp("windows-1251");
    CXmlDom utf;
    for (const char* bad : {"", "1a", "a b", "a<b", "-x"}) {
        EXPECT_FALSE(cp.CreateElement(bad)) << bad;
        // The first pass creates the root and later passes reuse it, since a second root would be
        // refused.
        CXmlNode root = cp.DocumentElement() ? cp.DocumentElement()
                                             : cp.DocumentNode().AppendElement("r");
        EXPECT_FALSE(root.SetAttribute(bad, "v")) << bad;
        EXPECT_TRUE(root.Attributes().empty());
    }
    EXPECT_TRUE(cp.CreateElement("Узел_1.x-y"));
    // A name cannot contain character references, so one with characters outside the encoding
    // could not be written at all. In text or an attribute value the same kind of character would
    // be accepted.
    EXPECT_FALSE(cp.CreateElement("名")) << "not in windows-1251";
    EXPECT_TRUE(utf.CreateElement("名"));
}

TEST(XmlDom, TextIsMadeStorable)
{
    CXmlDom dom("windows-1251");
    CXmlNode r = dom.DocumentNode().AppendElement("r");
    // The literal is split after \x01 because the b would otherwise be read as another hex digit.
    // The length of 7 is needed to carry the embedded NUL. Both control characters become "?",
    // while the tab is legal in XML and stays.
    r.SetText(std::string("a\x01" "b\0c\tZ", 7));
    EXPECT_EQ(r.Text(), "a?b?c\tZ");
    // Input that is not valid UTF-8 is taken as windows-1251 here, so 0xCF 0xF0 becomes "Пр".
    r.SetAttribute("v", "\xCF\xF0 ok");   // windows-1251 bytes, not UTF-8
    EXPECT_EQ(r.GetAttribute("v"), "Пр ok");
    EXPECT_TRUE(CXmlDom::ParseBytes(dom.EncodedXml()));
}

TEST(XmlDom, FormattingWhitespaceIsWrittenAsItStands)
{
    CXmlDom dom;
    CXmlNode r = dom.DocumentNode().AppendElement("r");
    // A text node of whitespace alone is written raw, without &#13;, so indentation added by hand
    // looks as intended in the file.
    r.AppendChild(dom.CreateTextNode("\r\n\t"));
    r.AppendElement("x");
    CXmlNode tail = r.AppendChild(dom.CreateTextNode("y"));
    EXPECT_EQ(r.Xml(), "<r>\r\n\t<x/>y</r>");
    tail.SetValue("\r\n");
    EXPECT_EQ(r.Xml(), "<r>\r\n\t<x/>\r\n</r>");
    // Once the node holds another character its CR is content and is written as a reference, so
    // "z\r\n" reads back unchanged.
    tail.SetValue("z\r\n");
    EXPECT_EQ(r.Xml(), "<r>\r\n\t<x/>z&#13;\r\n</r>");
    auto back = MustParse(dom.Xml());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DocumentElement().LastChild().Value(), "z\r\n");
}

TEST(XmlDom, XPathIsRelativeAndTakesTheFirstInDocumentOrder)
{
    auto dom = MustParse("<r n='0'><a n='1'/><b><a n='2'/></b><a n='3'/><!--c--></r>");
    ASSERT_TRUE(dom);
    const CXmlNode r = dom->DocumentElement();
    const CXmlNode b = r.FirstChildElement("b");
    struct Case { CXmlNode context; const char* path; std::optional<std::string> value; };
    const Case cases[] = {
        {r, "a/@n", "1"},
        {r, ".//a[@n > 1]/@n", "2"},
        {r, "//a[@n=3]/@n", "3"},
        {b, "a/@n", "2"},
        {b, "/r/a[last()]/@n", "3"},
        {b, "../@n", "0"},
        {b, "@n", std::nullopt},
        {r, "comment()", "c"},
        {r, "count(a)", std::nullopt},
        {r, "a[", std::nullopt},
        {r, "", std::nullopt},
        {CXmlNode(), "a", std::nullopt},
    };
    // No match, a malformed path, a result that is not a node and a null context all give a null
    // handle, whose Value() is nullopt, so one comparison covers success and failure.
    for (const Case& c : cases)
        EXPECT_EQ(c.context.SelectSingleNode(c.path).Value(), c.value) << c.path;

    EXPECT_EQ(r.SelectSingleNode("b").Name(), "b");
    EXPECT_EQ(r.SelectSingleNode("a/@n").OwnerElement(), r.FirstChildElement("a"));
    EXPECT_FALSE(r.SelectSingleNode("a/@n/node()")) << "attributes have no children";
    EXPECT_EQ(r.SelectSingleNode("/").Type(), EXmlNodeType::Document);
    std::vector<std::string> ns;
    for (const CXmlNode& n : r.SelectNodes("//a/@n"))
        ns.push_back(*n.Value());
    EXPECT_EQ(ns, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(XmlDom, NavigationAndCopies)
{
    auto dom = MustParse("<r><a x='1'><k/></a>text<b/><a x='2'/><?pi data?></r>");
    ASSERT_TRUE(dom);
    const CXmlNode r = dom->DocumentElement();
    EXPECT_EQ(Names(r.Children()), (std::vector<std::string>{"a", "#text", "b", "a", "pi"}));
    EXPECT_EQ(Names(r.ChildElements("a")), (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(r.LastChild().Value(), "data");
    EXPECT_EQ(r.LastChild().PreviousSibling().GetAttribute("x"), "2");
    EXPECT_EQ(r.FirstChildElement("b").NextSiblingElement("a").GetAttribute("x"), "2");
    EXPECT_EQ(r.Parent(), dom->DocumentNode());
    EXPECT_TRUE(dom->DocumentNode().Parent().IsNull());
    EXPECT_EQ(r.Text(), "text");
    EXPECT_EQ(r.FirstChild().AttributeNode("x").Xml(), "x=\"1\"");

    const CXmlNode a = r.FirstChild();
    // Clones start detached, and attributes are copied even by a shallow clone. The child count
    // checked at the end stays 5 because neither clone enters the tree.
    const CXmlNode deep = a.Clone(true);
    const CXmlNode shallow = a.Clone(false);
    EXPECT_TRUE(deep.Parent().IsNull());
    EXPECT_EQ(deep.Xml(), "<a x=\"1\"><k/></a>");
    EXPECT_EQ(shallow.Xml(), "<a x=\"1\"/>");
    EXPECT_FALSE(dom->DocumentNode().Clone());
    EXPECT_EQ(r.Children().size(), 5u);
}

TEST(XmlDom, NullHandleIsHarmless)
{
    // A default handle refers to no node. Reads give empty results and edits report failure, so a
    // chain such as FirstChild().Text() needs no check in between.
    CXmlNode n;
    EXPECT_EQ(n.Type(), EXmlNodeType::Null);
    EXPECT_EQ(n.Name(), "");
    EXPECT_EQ(n.Value(), std::nullopt);
    EXPECT_EQ(n.Text(), "");
    EXPECT_FALSE(n.SetValue("x"));
    EXPECT_FALSE(n.SetAttribute("a", "b"));
    EXPECT_FALSE(n.AppendElement("a"));
    EXPECT_FALSE(n.FirstChild() || n.Parent() || n.NextSibling() || n.Clone());
    EXPECT_EQ(n.Document(), nullptr);
    EXPECT_EQ(n.Xml(), "");
}

class XmlDomHostile : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("plotara_xmldom_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const char* name, const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its URL is used in a document.
        std::ofstream(dir / name, std::ios::binary) << text;
        return "file://" + (dir / name).string();
    }
};

TEST_F(XmlDomHostile, NothingIsLoadedFromOutside)
{
    const std::string secret = Write("secret.txt", "SECRET-CONTENT");
    const std::string dtd = Write("defaults.dtd", "<!ATTLIST r x CDATA 'FROM-DTD'>");
    // Tries an external entity in text and in an attribute, an external DTD named directly and
    // through a parameter entity, and a DTD over the network. If defaults.dtd were read, r would
    // gain an attribute x with the value FROM-DTD.
    const std::string docs[] = {
        "<!DOCTYPE r [<!ENTITY s SYSTEM '" + secret + "'>]><r>&s;</r>",
        "<!DOCTYPE r [<!ENTITY s SYSTEM '" + secret + "'>]><r a='&s;'/>",
        "<!DOCTYPE r SYSTEM '" + dtd + "'><r/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd + "'> %p;]><r/>",
        "<!DOCTYPE r SYSTEM 'http://127.0.0.1:9/x.dtd'><r/>",
    };
    for (const std::string& text : docs) {
        auto dom = CXmlDom::Parse(text);
        if (!dom)
            continue;   // refusing the document is fine too
        const std::string xml = dom->DocumentElement().Xml();
        EXPECT_EQ(xml.find("SECRET"), std::string::npos) << text;
        EXPECT_EQ(xml.find("FROM-DTD"), std::string::npos) << text;
    }
}

TEST_F(XmlDomHostile, InternalEntitiesAreReplacedWithinLimits)
{
    auto dom = MustParse("<!DOCTYPE r [<!ENTITY e 'Ж&amp;'>]><r a='&e;'>&e;</r>");
    ASSERT_TRUE(dom);
    EXPECT_EQ(dom->DocumentElement().GetAttribute("a"), "Ж&");
    EXPECT_EQ(dom->DocumentElement().Text(), "Ж&");

    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 'lol'>";
    // Each level refers to the previous one ten times, so l10 would expand to 3 * 10^10 characters
    // from a very short document. The parser must stop with an error instead of expanding it.
    for (int i = 1; i <= 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><r a='&l10;'>&l10;</r>";
    std::string error;
    EXPECT_FALSE(CXmlDom::Parse(laughs, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(XmlDomHostile, OversizedInputIsRefused)
{
    std::string big = "<r>";
    // The tags bring the input to 7 bytes above the limit. Looking for "larger" in the error shows
    // that the size was the reason for refusal.
    big.append(kMaxXmlBytes, 'x');
    big += "</r>";
    std::string error;
    EXPECT_FALSE(CXmlDom::Parse(big, &error));
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
    EXPECT_FALSE(CXmlDom::ParseBytes(big));
}

TEST_F(XmlDomHostile, LargeTextReadsOnlyWhenAskedForAndWithoutEntities)
{
    // One attribute of 12 MB, past libxml2's usual limit of 10 MB for one value.
    std::string value(12u << 20, '7');
    const std::string big = "<r a='" + value + "'/>";
    std::string error;
    EXPECT_FALSE(CXmlDom::ParseBytes(big, nullptr, &error));
    // The last argument asks for large values to be accepted; the same bytes were refused without
    // it.
    auto dom = CXmlDom::ParseBytes(big, nullptr, &error, true);
    ASSERT_TRUE(dom) << error;
    EXPECT_EQ(dom->DocumentElement().GetAttribute("a"), value);

    // The same modes on a document declaring entities: read normally, refused when large.
    const std::string declared = "<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>";
    auto small = CXmlDom::ParseBytes(declared, nullptr, &error);
    ASSERT_TRUE(small) << error;
    EXPECT_EQ(small->DocumentElement().Text(), "x");
    // In the large mode a declared entity is reason enough to refuse, however small the document
    // is.
    EXPECT_FALSE(CXmlDom::ParseBytes(declared, nullptr, &error, true));
    EXPECT_NE(error.find("entities"), std::string::npos) << error;
    // A parameter entity counts as well, even when nothing refers to it.
    const std::string parameter = "<!DOCTYPE r [<!ENTITY % p 'x'>]><r/>";
    EXPECT_FALSE(CXmlDom::ParseBytes(parameter, nullptr, &error, true));
    EXPECT_NE(error.find("entities"), std::string::npos) << error;
}
