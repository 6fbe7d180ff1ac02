/*
 * Converts between resource address text and ResourceName. The parser cuts the text into views at
 * "::", refuses empty parts, and then picks a branch by the keyword that starts the first part;
 * the remaining parts are checked against that keyword's form. Canonical() goes the other way, and
 * the parser also calls it to measure the full form of a socket name before accepting it. The
 * parts point into the caller's text, so that text must outlive the parse; only the host is copied
 * out.
 */
#include "ResourceName.h"

#include <vector>

namespace ObVisa {

namespace {

// Folds ASCII letters only, so keyword matching does not depend on the process locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Decimal digits only, no sign, value at most `limit`. An empty text fails.
bool ParseNumber(std::string_view digits, std::uint32_t limit, std::uint32_t& value)
{
    if (digits.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        // The limit is tested after each digit, so v never exceeds 32 bits before the next
        // multiplication and cannot wrap in 64 bits, however long the text. Leading zeros are
        // accepted: "007" gives 7.
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > limit)
            return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Splits at "::", except inside one bracketed part (an IPv6 host such as "[::1]").
bool Split(std::string_view text, std::vector<std::string_view>& parts)
{
    std::size_t start = 0;
    std::size_t i = 0;
    bool inBrackets = false;
    while (i < text.size()) {
        const char c = text[i];
        // A bracket opens only as the first character of a part. "TCPIP::[::1]::5025::SOCKET"
        // therefore yields "TCPIP", "[::1]", "5025" and "SOCKET", while in "a[b" the bracket is an
        // ordinary character that ValidHost refuses later.
        if (c == '[' && i == start && !inBrackets) {
            inBrackets = true;
        } else if (c == ']' && inBrackets) {
            inBrackets = false;
        } else if (!inBrackets && c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            parts.push_back(text.substr(start, i - start));
            i += 2;
            start = i;
            continue;
        }
        ++i;
    }
    if (inBrackets)
        return false;
    // The last part is stored even when empty, so a trailing "::" leaves an empty part for
    // ParseResourceName to reject.
    parts.push_back(text.substr(start));
    return true;
}

// Takes printable ASCII without spaces. A single colon does not split the text, so "scope:5025"
// arrives here as one part and fails.
bool ValidHost(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (unsigned char c : host)
        if (c <= ' ' || c >= 0x7F || c == '[' || c == ']' || c == ':')  // IPv6 goes in brackets
            return false;
    return true;
}

bool IsOtherInterface(std::string_view first)
{
    // Matched as prefixes, so "GPIB0" counts; the rest of the address is not examined.
    static constexpr std::string_view kOthers[] = {"GPIB", "VXI", "PXI", "USB", "RIO", "FIREWIRE"};
    for (std::string_view prefix : kOthers)
        if (StartsNoCase(first, prefix))
            return true;
    return false;
}

} // namespace

std::string ResourceName::Canonical() const
{
    if (kind == ResourceKind::Serial)
        return "ASRL" + std::to_string(board) + "::INSTR";
    // A parsed host holds a colon only if it came in brackets, so the colon is enough to tell that
    // they must be put back.
    const bool ipv6 = host.find(':') != std::string::npos;
    return "TCPIP" + std::to_string(board) + "::" + (ipv6 ? "[" + host + "]" : host) + "::" +
           std::to_string(port) + "::SOCKET";
}

ViStatus ParseResourceName(std::string_view text, ResourceName& out)
{
    std::vector<std::string_view> parts;
    if (text.empty() || !Split(text, parts))
        return VI_ERROR_INV_RSRC_NAME;
    for (std::string_view p : parts)
        if (p.empty())
            return VI_ERROR_INV_RSRC_NAME;
    const std::string_view first = parts[0];
    std::uint32_t number = 0;

    if (StartsNoCase(first, "TCPIP")) {
        // The board number may be left out and is then 0, so "tcpip::scope::5025::socket" has the
        // canonical form "TCPIP0::scope::5025::SOCKET".
        const std::string_view boardDigits = first.substr(5);
        if (!boardDigits.empty() && !ParseNumber(boardDigits, 0xFFFF, number))
            return VI_ERROR_INV_RSRC_NAME;
        const std::uint16_t board = static_cast<std::uint16_t>(number);
        if (parts.size() < 2)
            return VI_ERROR_INV_RSRC_NAME;
        std::string_view host = parts[1];
        if (host.front() == '[') {
            // Refuses "[]" and text after the closing bracket, as in "[::1]x", which Split keeps
            // as one part.
            if (host.size() < 3 || host.back() != ']')
                return VI_ERROR_INV_RSRC_NAME;
            host = host.substr(1, host.size() - 2);
            for (unsigned char c : host)
                if (!((c >= '0' && c <= '9') || (Upper(static_cast<char>(c)) >= 'A' && Upper(static_cast<char>(c)) <= 'F') ||
                      c == ':' || c == '.' || c == '%'))
                    return VI_ERROR_INV_RSRC_NAME;
        } else if (!ValidHost(host)) {
            return VI_ERROR_INV_RSRC_NAME;
        }
        if (parts.size() == 4 && EqualsNoCase(parts[3], "SOCKET")) {
            std::uint32_t port = 0;
            if (!ParseNumber(parts[2], 0xFFFF, port) || port == 0)
                return VI_ERROR_INV_RSRC_NAME;
            out.kind = ResourceKind::Socket;
            out.board = board;
            out.host = std::string(host);
            out.port = static_cast<std::uint16_t>(port);
            // Clients hold names in buffers of VI_FIND_BUFLEN characters.
            if (out.Canonical().size() >= VI_FIND_BUFLEN)
                return VI_ERROR_INV_RSRC_NAME;
            return VI_SUCCESS;
        }
        // The instrument forms (TCPIP::host[::device]::INSTR) are valid addresses but need a
        // protocol this library does not speak.
        if (parts.size() == 2 || ((parts.size() == 3 || parts.size() == 4) && EqualsNoCase(parts.back(), "INSTR")))
            return VI_ERROR_RSRC_NFOUND;
        return VI_ERROR_INV_RSRC_NAME;
    }

    if (StartsNoCase(first, "ASRL")) {
        // Unlike the TCPIP board, the number is required here: a bare "ASRL" fails on the empty
        // digits.
        if (!ParseNumber(first.substr(4), 0xFFFF, number))
            return VI_ERROR_INV_RSRC_NAME;
        if (parts.size() > 2 || (parts.size() == 2 && !EqualsNoCase(parts[1], "INSTR")))
            return VI_ERROR_INV_RSRC_NAME;
        out.kind = ResourceKind::Serial;
        out.board = static_cast<std::uint16_t>(number);
        // Clears what an earlier socket parse may have left in a reused `out`.
        out.host.clear();
        out.port = 0;
        return VI_SUCCESS;
    }

    if (IsOtherInterface(first))
        return VI_ERROR_RSRC_NFOUND;
    return VI_ERROR_INV_RSRC_NAME;
}

} // namespace ObVisa
