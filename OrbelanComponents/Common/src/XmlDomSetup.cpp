#include "XmlDomInternal.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Platform/Text.h"

namespace PLCore {

namespace XmlDetail {

// ---------------------------------------------------------------- library set-up

// Nothing is ever loaded from outside the text being parsed.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void IgnoreError(void*, xmlErrorPtr) {}
void IgnoreMessage(void*, const char*, ...) {}

// windows-1251 through the platform's table, so that every byte reads as it does elsewhere in
// the system (0x98, which the C library's converter refuses, as U+0098).
struct SCp1251 {
    std::array<std::string, 256> toUtf8;
    std::unordered_map<char32_t, unsigned char> fromCodePoint;
    SCp1251()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            toUtf8[b] = Platform::Cp1251ToUtf8(std::string_view(&byte, 1));
            std::size_t pos = 0;
            fromCodePoint[Platform::Utf8Next(toUtf8[b], pos)] = static_cast<unsigned char>(b);
        }
    }
};

const SCp1251& Cp1251()
{
    static const SCp1251 table;
    return table;
}

int Cp1251ToUtf8Chunk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    const SCp1251& table = Cp1251();
    int produced = 0;
    int consumed = 0;
    while (in && consumed < *inlen) {
        const std::string& u = table.toUtf8[in[consumed]];
        if (produced + static_cast<int>(u.size()) > *outlen)
            break;   // the rest goes with the next call
        std::memcpy(out + produced, u.data(), u.size());
        produced += static_cast<int>(u.size());
        ++consumed;
    }
    *outlen = produced;
    *inlen = consumed;
    return produced;
}

// Stops before a character the code page lacks with -2; libxml2 then writes a reference.
int Utf8ToCp1251Chunk(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    const SCp1251& table = Cp1251();
    int produced = 0;
    int consumed = 0;
    int result = 0;
    while (in && consumed < *inlen && produced < *outlen) {
        const unsigned char b = in[consumed];
        if (b < 0x80) {
            out[produced++] = b;
            ++consumed;
            continue;
        }
        const int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        if (consumed + len > *inlen)
            break;   // an incomplete sequence: the rest comes with the next call
        const std::string_view sequence(reinterpret_cast<const char*>(in) + consumed,
                                        static_cast<std::size_t>(len));
        std::size_t pos = 0;
        const char32_t cp = Platform::Utf8Next(sequence, pos);
        const auto it = table.fromCodePoint.find(cp);
        if (pos != sequence.size() || it == table.fromCodePoint.end()) {
            result = -2;
            break;
        }
        out[produced++] = it->second;
        consumed += len;
    }
    *outlen = produced;
    *inlen = consumed;
    return result < 0 ? result : produced;
}

void EnsureLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternal);
        // Errors reach callers as results; libxml2 prints nothing.
        xmlThrDefSetGenericErrorFunc(nullptr, IgnoreMessage);
        xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
        xmlNewCharEncodingHandler("WINDOWS-1251", Cp1251ToUtf8Chunk, Utf8ToCp1251Chunk);
        xmlAddEncodingAlias("WINDOWS-1251", "CP1251");
    });
}

} // namespace XmlDetail

} // namespace PLCore
