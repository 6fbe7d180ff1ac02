/*
 * Sets up a Scintilla editor for coloured XML and moves its text in and out as UTF-8 strings. The
 * constructor chooses the code page and lexer, resets the styles and then colours the XML ones;
 * afterwards GetText() and SetText() talk to the control through messages.
 */
#include "OrbelanComponents/XMLMemo.h"

#include <vector>

namespace OrbComp {

namespace {

constexpr int kLexerXml = 5;   // SCLEX_XML

} // namespace

TXMLMemo::TXMLMemo(QWidget* parent)
    : QsciScintillaBase(parent)
{
    SendEditor(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendEditor(SCI_SETLEXER, kLexerXml);
    // Copies the default style over all others, so it has to come before the SetAStyle() calls or
    // it would wipe their colours.
    SendEditor(SCI_STYLECLEARALL);
    SendEditor(SCI_SETSCROLLWIDTH, 1);
    // The horizontal scroll range grows with the longest line seen.
    SendEditor(SCI_SETSCROLLWIDTHTRACKING, 1);
    // Scintilla colours are 0xBBGGRR: tags are blue, comments green, attributes red and quoted
    // strings purple.
    SetAStyle(kTag, 0xFF0000);
    SetAStyle(kComment, 0x008000);
    SetAStyle(kAttribute, 0x0000FF);
    SetAStyle(kDoubleString, 0xFF0080);
    SetAStyle(kSingleString, 0xFF0080);
    SendEditor(SCI_STYLESETBOLD, kDoubleString, 1);
}

TXMLMemo::~TXMLMemo() = default;

long TXMLMemo::SendEditor(unsigned int message, unsigned long wParam, long lParam) const
{
    return SendScintilla(message, wParam, lParam);
}

void TXMLMemo::SetAStyle(int style, unsigned long foreground, unsigned long background, int size,
                         const char* face)
{
    SendEditor(SCI_STYLESETFORE, style, static_cast<long>(foreground));
    SendEditor(SCI_STYLESETBACK, style, static_cast<long>(background));
    // A size of zero or less and a null or empty face leave the style's current font settings
    // alone.
    if (size > 0)
        SendEditor(SCI_STYLESETSIZE, style, size);
    if (face && *face)
        SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(style), face);
}

std::string TXMLMemo::GetText() const
{
    // The length counts UTF-8 bytes, not characters. The buffer has one more for the terminating
    // zero, which the returned string leaves out; an empty document gives a buffer of 1 and an
    // empty string.
    const long length = SendEditor(SCI_GETLENGTH);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                  static_cast<void*>(buffer.data()));
    return std::string(buffer.data(), static_cast<size_t>(length));
}

void TXMLMemo::SetText(const std::string& text)
{
    // Width tracking only widens the range, so it starts again from 1 or the longest line of the
    // previous text would still set it.
    SendEditor(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETTEXT, text.c_str());
    // An end of -1 styles the whole document at once.
    SendEditor(SCI_COLOURISE, 0, -1);
}

} // namespace OrbComp
