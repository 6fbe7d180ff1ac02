#pragma once
// TXMLMemo: a multi-line editor for XML with syntax colouring, a Scintilla editor (QScintilla)
// with the XML lexer and a fixed colour scheme on white: tags blue, comments green, attribute
// names red, strings violet (double-quoted ones bold). The text is UTF-8 and is read and
// written through the editor's messages, byte for byte.

#include <Qsci/qsciscintillabase.h>
#include <string>

#include "OrbelanComponents/Export.h"

namespace OrbComp {

class ORBCOMP_API TXMLMemo : public QsciScintillaBase {
public:
    // Lexer styles of the colour scheme.
    enum Style { kTag = 1, kAttribute = 3, kDoubleString = 6, kSingleString = 7, kComment = 9 };

    explicit TXMLMemo(QWidget* parent = nullptr);
    ~TXMLMemo() override;

    long SendEditor(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    // Colours are 0x00BBGGRR values; a size of 0 or an empty face leaves them unchanged.
    void SetAStyle(int style, unsigned long foreground, unsigned long background = 0xFFFFFF,
                   int size = 0, const char* face = nullptr);

    std::string GetText() const;
    // Replaces the text and colours it at once; the horizontal scroll range starts again from
    // the width of the text's longest line.
    void SetText(const std::string& text);
};

} // namespace OrbComp
