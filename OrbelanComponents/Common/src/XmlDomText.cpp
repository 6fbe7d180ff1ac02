/*
 * Text helpers for an XML DOM built on libxml2: they repair incoming strings, move libxml2 strings
 * into std::string and decide whether a name, text or encoding can be used for the document. For
 * Encodable the encoding name picks the path: Unicode names accept text at once, CP1251 goes
 * through the Platform converter, other names through iconv. NameAllowed rests on Encodable, and
 * Writable and Encodable share IconvEncode and the case-blind name tests.
 */
#include "XmlDomInternal.h"

#include <iconv.h>

#include <cstring>

#include "Platform/Text.h"

namespace PLCore {

namespace XmlDetail {

// ---------------------------------------------------------------- text

bool IsXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Text as the DOM may hold it (see the header).
std::string Storable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = Platform::Utf8Next(text, pos);
        // UTF-8 spends at least two bytes on code points from 0x80 up, so a one-byte step with
        // such a value means a stray byte. It is read as CP1251 instead: 0xCF becomes П.
        if (pos - start == 1 && cp >= 0x80)
            out += Platform::Cp1251ToUtf8(text.substr(start, 1));   // not UTF-8
        else if (IsXmlChar(cp))
            out.append(text.substr(start, pos - start));
        else
            out += '?';
    }
    return out;
}

std::string Take(xmlChar* s)
{
    // The caller gives up s here; a null pointer and an empty string both come back as an empty
    // result.
    if (!s)
        return {};
    std::string out(C(s));
    xmlFree(s);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded, so the result does not depend on the locale and other
        // bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsUtf8Name(std::string_view enc) { return EqualNoCase(enc, "UTF-8") || EqualNoCase(enc, "UTF8"); }

bool IsUnicodeName(std::string_view enc)
{
    return StartsNoCase(enc, "UTF") || StartsNoCase(enc, "UCS") || StartsNoCase(enc, "ISO-10646");
}

bool IsCp1251Name(std::string_view enc)
{
    return EqualNoCase(enc, "windows-1251") || EqualNoCase(enc, "cp1251");
}

// Converts UTF-8 `text` with iconv; false when iconv lacks the encoding or a character.
bool IconvEncode(const char* encoding, std::string_view text, std::string* out)
{
    iconv_t cd = ::iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string in(text);
    // Four output bytes per input byte plus 16, so 10 bytes get 56. Should that not do, iconv
    // fails and so does the function.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    // The second call, with a null source, writes out the closing shift sequence of stateful
    // encodings; the && skips it after a failed conversion.
    const bool ok = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
                    ::iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (ok && out)
        out->assign(buffer.data(), buffer.size() - dstLeft);
    return ok;
}

// An encoding the document can be written in: known to libxml2, and ASCII text stays ASCII
// (line breaks and the declaration are written as bytes).
bool Writable(const char* encoding)
{
    if (!encoding || !*encoding)
        return false;
    if (IsUtf8Name(encoding) || IsCp1251Name(encoding))
        return true;
    // UTF-8 has already been accepted, so this refuses the rest, such as UTF-16, where an ASCII
    // character takes two bytes.
    if (IsUnicodeName(encoding))
        return false;
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (!handler)
        return false;
    xmlCharEncCloseFunc(handler);
    static const std::string probe = "<?xml version=\"1.0\"?>\r\n<a b='c'>&#9;</a>";
    std::string encoded;
    return IconvEncode(encoding, probe, &encoded) && encoded == probe;
}

// Whether `text` can be written in the document's encoding as it stands.
bool Encodable(xmlDocPtr doc, std::string_view text)
{
    if (!doc || !doc->encoding || IsUnicodeName(C(doc->encoding)))
        return true;
    bool lossless = true;
    if (IsCp1251Name(C(doc->encoding))) {
        Platform::Utf8ToCp1251(text, '?', &lossless);
        return lossless;
    }
    return IconvEncode(C(doc->encoding), text, nullptr);
}

bool NameAllowed(xmlDocPtr doc, const std::string& name)
{
    // The NUL test comes before X(name) because a C string would end there and hide the rest;
    // xmlValidateName returns 0 for a valid name.
    return !name.empty() && name.find('\0') == std::string::npos &&
           Platform::IsValidUtf8(name) && xmlValidateName(X(name), 0) == 0 &&
           Encodable(doc, name);
}

} // namespace XmlDetail

} // namespace PLCore
