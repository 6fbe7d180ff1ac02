/*
 * Checks an XML editor widget through its text calls and through messages sent straight to the
 * Scintilla editor beneath it. Text must come back unchanged, the parts of an element must get
 * their styles and colours, and the horizontal scroll range must not outlast the text that caused
 * it. Each test builds its own memo once the application object exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "OrbelanComponents/XMLMemo.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

TEST(XMLMemo, KeepsTheTextByteForByte)
{
    QtTestApp();
    TXMLMemo memo;
    // One memo takes them in turn, so each must fully replace the last. The encoding named in the
    // XML declaration must not cause a conversion, and mixed line ends must stay.
    const std::string texts[] = {
        "",
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<узел имя=\"значение\">текст ёЁ"
        "</узел>\r\n",
        "<a>\n\t<b x='1'/>\n</a>\n\n",
        std::string(5000, 'x') + "<длинная/>",
        // Entities, the euro sign, a character of four bytes.
        "&lt;&amp;\xe2\x82\xac \xf0\x9f\x98\x80",
    };
    for (const std::string& text : texts) {
        memo.SetText(text);
        EXPECT_EQ(memo.GetText(), text);
        // The editor counts bytes, not characters: the last text is 17 long, with three for the
        // euro sign and four for the final character.
        EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_GETLENGTH),
                  static_cast<long>(text.size()));
    }
}

TEST(XMLMemo, HighlightsXml)
{
    QtTestApp();
    TXMLMemo memo;
    EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_GETLEXER), 5);
    const std::string text = "<root a=\"v\" b='w'><!-- заметка --><item/></root>";
    memo.SetText(text);
    auto styleAt = [&](const std::string& what, size_t offset = 0) {
        // Both find() and the editor count bytes, so the offset fits even after Cyrillic: "item"
        // is at 42, though only 35 characters precede it.
        const size_t pos = text.find(what);
        EXPECT_NE(pos, std::string::npos) << what;
        return memo.SendEditor(QsciScintillaBase::SCI_GETSTYLEAT, pos + offset) & 0x7f;
    };
    struct Case { const char* what; long style; };
    const Case cases[] = {
        {"root", TXMLMemo::kTag},
        {"a=", TXMLMemo::kAttribute},
        {"\"v\"", TXMLMemo::kDoubleString},
        {"'w'", TXMLMemo::kSingleString},
        {"заметка", TXMLMemo::kComment},
        {"item", TXMLMemo::kTag},
    };
    for (const Case& c : cases)
        EXPECT_EQ(styleAt(c.what), c.style) << c.what;

    // The colour scheme, as 0x00BBGGRR on white.
    struct Colour { int style; long fore; bool bold; };
    // Blue is the high byte, so 0xFF0000 is blue and 0x0000FF red. Of these only double-quoted
    // strings are bold.
    const Colour colours[] = {
        {TXMLMemo::kTag, 0xFF0000, false},          {TXMLMemo::kComment, 0x008000, false},
        {TXMLMemo::kAttribute, 0x0000FF, false},    {TXMLMemo::kDoubleString, 0xFF0080, true},
        {TXMLMemo::kSingleString, 0xFF0080, false},
    };
    for (const Colour& c : colours) {
        EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_STYLEGETFORE, c.style), c.fore) << c.style;
        EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_STYLEGETBACK, c.style), 0xFFFFFF);
        EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_STYLEGETBOLD, c.style) != 0, c.bold);
    }
}

// The range grows as wider lines are drawn but does not shrink by itself, so without the reset a
// short text would keep the long one's scroll bar.
TEST(XMLMemo, ScrollWidthStartsAgainWithEachText)
{
    QtTestApp();
    TXMLMemo memo;
    memo.resize(300, 200);
    memo.show();
    memo.SetText("<a>" + std::string(400, 'x') + "</a>");
    EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_GETSCROLLWIDTH), 1);
    // grab() paints the widget at once, without waiting for a paint event.
    memo.grab();   // drawing the line widens the range
    const long wide = memo.SendEditor(QsciScintillaBase::SCI_GETSCROLLWIDTH);
    EXPECT_GT(wide, 1000);
    memo.SetText("<a/>");
    EXPECT_EQ(memo.SendEditor(QsciScintillaBase::SCI_GETSCROLLWIDTH), 1);
    memo.grab();
    EXPECT_LT(memo.SendEditor(QsciScintillaBase::SCI_GETSCROLLWIDTH), wide);
}
