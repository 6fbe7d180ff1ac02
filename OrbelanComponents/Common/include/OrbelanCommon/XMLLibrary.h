#pragma once
// Typed reading and writing of settings in XML nodes, and the pretty-printer applied before a
// plain XML file is written. None of these functions throws.
//
// Paths are XPath expressions evaluated relative to the given node; the first match in
// document order counts ("@name", "profile/@scheme", "/scheme/@version"). Text is UTF-8.
// Numbers are written and read in the classic "C" form whatever the locale: "." as decimal
// point, a double with as many digits as it takes to read back the same value. Booleans are
// written "true" / "false" and read without regard to case. A stored text may carry line
// breaks as the two characters backslash and n; the text reader turns each pair into a line
// feed.

#include <string>
#include <string_view>

#include "OrbelanCommon/Export.h"
#include "OrbelanCommon/XmlDom.h"

namespace PLCore {

// The value of the selected attribute or text node; `defaultValue` (null: the empty text) when
// nothing is selected or the selected node has no value (an element).
ORBCOMMON_API std::string GetNodeStringValue(CXmlNode node, std::string_view xpath,
                                             const char* defaultValue = nullptr);
// The selected value read as the C library's strtol reads decimal text (leading white space,
// sign, digits up to the first other character; a text without digits gives 0), limited to
// the int range. An empty or missing value gives `defaultValue`.
ORBCOMMON_API int GetNodeIntValue(CXmlNode node, std::string_view xpath, int defaultValue);
// The text of the selected node (also of an element without element children) when it is an
// XML number in full ("1.5e3", "-0.25", "INF", "-INF", "NaN"; white space around it is allowed), else
// `defaultValue`.
ORBCOMMON_API double GetNodeDoubleValue(CXmlNode node, std::string_view xpath,
                                        double defaultValue);
// "true" / "false" in any case; any other value, or none, gives `defaultValue`.
ORBCOMMON_API bool GetNodeBoolValue(CXmlNode node, std::string_view xpath, bool defaultValue);

// Set an attribute on an element, replacing one of the same name. Always 0; a node that is
// not an element or a name that is not an XML name leaves the element as it was.
ORBCOMMON_API int AddAttribute(CXmlNode element, std::string_view name, bool value);
ORBCOMMON_API int AddAttribute(CXmlNode element, std::string_view name, const char* value);
ORBCOMMON_API int AddAttribute(CXmlNode element, std::string_view name, int value);
ORBCOMMON_API int AddAttribute(CXmlNode element, std::string_view name, double value);
inline int AddAttribute(CXmlNode element, std::string_view name, const std::string& value)
{
    return AddAttribute(element, name, value.c_str());
}

// Appends a new element, with `text` as its content when that is neither null nor empty.
// On the document node it creates the document element. Null when the element cannot be
// made there.
ORBCOMMON_API CXmlNode AddElement(CXmlNode parent, std::string_view name,
                                  const char* text = nullptr);

// Indents the subtree in place: every element whose children include elements gets each
// element child on a line of its own, one `indentUnit` (empty: TAB) deeper than itself, and
// its closing tag on a line of its own. Line breaks are CR LF. The formatting whitespace from
// an earlier pass (or from the parsed file) is replaced; other text stays as it is.
// Formatting a formatted tree changes nothing. On the document node it formats the document
// element.
ORBCOMMON_API void FormatNode(CXmlNode node, std::string_view prefix, std::string_view indentUnit);

// The first selected node when it is an element, else null.
ORBCOMMON_API CXmlNode GetElement(CXmlNode node, std::string_view xpath);
// The node itself when it is an element, else null.
ORBCOMMON_API CXmlNode GetElement(CXmlNode node);
// The child element `name` (a plain element name), appended to `node` first when missing.
ORBCOMMON_API CXmlNode GetElementOrCreate(CXmlNode node, std::string_view name);

// A new, detached element named `name` with copies of the element's attributes and children.
// A null element is reported as a broken assumption; the result is then null.
ORBCOMMON_API CXmlNode copyElementToName(CXmlNode element, std::string_view name);
// Replaces `element` by such a copy: the old element is taken out of its parent and `element`
// designates the copy, which is in no tree yet (append it where it belongs). When no copy can
// be made, nothing changes. Always 0.
ORBCOMMON_API int renameElementToName(CXmlNode& element, std::string_view name);

} // namespace PLCore
