/*
 * Reads typed values out of XML nodes, writes them as attributes and elements, and lays out and
 * copies elements. The GetNode functions select a node by XPath and fall back to the caller's
 * default; the int and bool ones go through GetNodeStringValue, while the double one parses the
 * node's text itself. Numbers and booleans are written in a form these functions read back. Layout
 * is done in the tree: FormatNode finds the starting element and FormatElement works down from it,
 * replacing old whitespace nodes.
 */
#include "OrbelanCommon/XMLLibrary.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "OrbelanCommon/Diagnostics.h"

namespace PLCore {

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An XML number (decimal point ".", optional exponent) filling the whole text.
std::optional<double> ParseXmlNumber(std::string_view s)
{
    while (!s.empty() && IsXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back()))
        s.remove_suffix(1);
    if (s == "INF")
        return std::numeric_limits<double>::infinity();
    if (s == "-INF")
        return -std::numeric_limits<double>::infinity();
    if (s == "NaN")
        return std::numeric_limits<double>::quiet_NaN();

    // The syntax is checked by hand first because from_chars stops at the first character it
    // cannot use and would also accept spellings such as "inf". ".5" and "5." pass, "." and "1e"
    // do not.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    if (s.front() == '+')
        s.remove_prefix(1);   // from_chars takes no plus sign
    double value = 0;
    // A number out of range, such as 1e999, counts as no number.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Decimal text as strtol reads it, limited to the int range.
int ParseLikeStrtol(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long value = 0;
    // One more than INT_MAX, so that INT_MIN can still be formed. Capping after each digit
    // prevents overflow: "-3000000000" reaches 300000000, is capped at 2147483648 on the last
    // digit and returns -2147483648, while the positive form ends at 2147483647.
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        value = std::min(value * 10 + (s[i] - '0'), kLimit);
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

std::string FormatDouble(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buffer[64];
    // Gives the shortest text that reads back as the same double, whatever the locale; 64
    // characters are ample for it.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// Only a is folded to lower case, so b must already be lower case. Letters outside ASCII are
// compared as they are.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (x != b[i])
            return false;
    }
    return true;
}

// Takes a removed whitespace node before creating a new one. Which one is taken does not matter,
// as its value is overwritten.
CXmlNode FormattingText(CXmlNode parent, std::vector<CXmlNode>& spare, const std::string& text)
{
    if (!spare.empty()) {
        CXmlNode t = spare.back();
        spare.pop_back();
        t.SetValue(text);
        return t;
    }
    return parent.Document()->CreateTextNode(text);
}

void FormatElement(CXmlNode element, const std::string& prefix, const std::string& unit)
{
    // Earlier formatting comes out first; its nodes are used again below.
    std::vector<CXmlNode> spare;
    for (CXmlNode c = element.FirstChild(); c;) {
        const CXmlNode next = c.NextSibling();
        if (c.Type() == EXmlNodeType::Text && IsFormattingWhitespace(c.Value().value_or("")))
            spare.push_back(element.RemoveChild(c));
        c = next;
    }
    // A snapshot without the old whitespace, so the insertions below do not shift the indexes.
    const std::vector<CXmlNode> children = element.Children();
    if (children.empty())
        return;
    // With an empty prefix and a tab as unit, an element holding two child elements gets a line
    // break and tab before each child and a bare line break before its end tag. No whitespace is
    // put next to text, so mixed content keeps its wording.
    const std::string inner = "\r\n" + prefix + unit;
    if (children.front().IsElement())
        element.InsertBefore(FormattingText(element, spare, inner), children.front());
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].IsElement())
            FormatElement(children[i], prefix + unit, unit);
        if (i + 1 < children.size() && children[i].IsElement() && children[i + 1].IsElement())
            element.InsertBefore(FormattingText(element, spare, inner), children[i + 1]);
    }
    if (children.back().IsElement())
        element.AppendChild(FormattingText(element, spare, "\r\n" + prefix));
}

} // namespace

// A missing node or value gives the default, and a null default gives an empty string. A value
// that exists but is empty stays empty.
std::string GetNodeStringValue(CXmlNode node, std::string_view xpath, const char* defaultValue)
{
    const std::optional<std::string> value = node.SelectSingleNode(xpath).Value();
    if (!value)
        return defaultValue ? defaultValue : "";
    std::string text = *value;
    // A backslash followed by the letter n becomes one line break; pos then moves past it.
    for (std::size_t pos = 0; (pos = text.find("\\n", pos)) != std::string::npos;)
        text.replace(pos, 2, 1, '\n'), ++pos;
    return text;
}

// The default applies to missing or empty text only: "abc" gives 0 and "12abc" gives 12, where
// GetNodeDoubleValue would return its default for both.
int GetNodeIntValue(CXmlNode node, std::string_view xpath, int defaultValue)
{
    const std::string text = GetNodeStringValue(node, xpath, "");
    return text.empty() ? defaultValue : ParseLikeStrtol(text);
}

double GetNodeDoubleValue(CXmlNode node, std::string_view xpath, double defaultValue)
{
    const CXmlNode selected = node.SelectSingleNode(xpath);
    if (!selected || selected.FirstChildElement())   // no number in an element of elements
        return defaultValue;
    return ParseXmlNumber(selected.Text()).value_or(defaultValue);
}

// Spaces are not trimmed, so " true" gives the default, as does "1".
bool GetNodeBoolValue(CXmlNode node, std::string_view xpath, bool defaultValue)
{
    const std::string text = GetNodeStringValue(node, xpath, "");
    if (EqualsNoCase(text, "true"))
        return true;
    if (EqualsNoCase(text, "false"))
        return false;
    return defaultValue;
}

int AddAttribute(CXmlNode element, std::string_view name, bool value)
{
    element.SetAttribute(name, value ? "true" : "false");
    return 0;
}

// Without this overload a string literal would convert to bool and be stored as "true".
int AddAttribute(CXmlNode element, std::string_view name, const char* value)
{
    element.SetAttribute(name, value ? value : "");
    return 0;
}

int AddAttribute(CXmlNode element, std::string_view name, int value)
{
    element.SetAttribute(name, std::to_string(value));
    return 0;
}

int AddAttribute(CXmlNode element, std::string_view name, double value)
{
    element.SetAttribute(name, FormatDouble(value));
    return 0;
}

CXmlNode AddElement(CXmlNode parent, std::string_view name, const char* text)
{
    CXmlDom* dom = parent.Document();
    if (!dom)
        return {};
    CXmlNode element = dom->CreateElement(name);
    if (!element)
        return {};
    if (text && *text)
        element.SetText(text);
    return parent.AppendChild(element);
}

void FormatNode(CXmlNode node, std::string_view prefix, std::string_view indentUnit)
{
    // A document node stands for its root element; other nodes that are not elements are left
    // alone.
    if (node.Type() == EXmlNodeType::Document)
        node = node.Document()->DocumentElement();
    if (!node.IsElement())
        return;
    FormatElement(node, std::string(prefix), indentUnit.empty() ? "\t" : std::string(indentUnit));
}

CXmlNode GetElement(CXmlNode node, std::string_view xpath)
{
    return GetElement(node.SelectSingleNode(xpath));
}

CXmlNode GetElement(CXmlNode node)
{
    return node.IsElement() ? node : CXmlNode();
}

// The name serves both as the XPath and as the name of the new element, so it has to be a plain
// element name.
CXmlNode GetElementOrCreate(CXmlNode node, std::string_view name)
{
    if (CXmlNode found = GetElement(node, name))
        return found;
    return node.AppendElement(name);
}

// The copy is made by the same document but is not attached to a parent here, and the source
// element keeps its own attributes and children.
CXmlNode copyElementToName(CXmlNode element, std::string_view name)
{
    if (element.IsNull()) {
        PL_ASSERT_TEXT("element");
        return {};
    }
    if (!element.IsElement())
        return {};
    CXmlNode copy = element.Document()->CreateElement(name);
    if (!copy)
        return {};
    for (const CXmlNode& attribute : element.Attributes())
        copy.SetAttribute(attribute.Name(), attribute.Value().value_or(""));
    for (const CXmlNode& child : element.Children())
        copy.AppendChild(child.Clone(true));
    return copy;
}

int renameElementToName(CXmlNode& element, std::string_view name)
{
    const CXmlNode copy = copyElementToName(element, name);
    if (!copy)
        return 0;
    if (CXmlNode parent = element.Parent())
        parent.RemoveChild(element);
    element = copy;
    return 0;
}

} // namespace PLCore
