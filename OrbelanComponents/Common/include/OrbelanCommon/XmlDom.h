#pragma once
// The XML DOM every module uses: a thin layer over libxml2. No code outside this layer's
// implementation calls libxml2.
//
// Documents and nodes
//   CXmlDom owns one document. It can be neither copied nor moved; keep it by value or in a
//   std::unique_ptr.
//   CXmlNode is a small, non-owning handle to one node of a document: an element, an
//   attribute, a text node, a CDATA section, a comment, a processing instruction, or the
//   document node itself. It works like a pointer: const applies to the handle, not to the
//   node, so a const handle still edits its node. A default-constructed handle is null.
//   Every operation on a null handle is harmless: it changes nothing and gives a null
//   handle, an empty text, nullopt or false.
//   A handle stays valid for the whole life of its document, also after its node was taken
//   out of the tree: removed and replaced nodes stay in memory, detached, until the document
//   is destroyed. A node belongs to the document that created it; CXmlDom::ImportNode copies
//   a node of another document.
//   Navigation shows elements, text, CDATA sections, comments and processing instructions;
//   an element's attributes are reached through the attribute functions (an attribute has no
//   parent, siblings or children here; OwnerElement() leads back).
//
// Text
//   All text is UTF-8, in and out. Text given to the DOM is made storable first: bytes that
//   are not UTF-8 are taken as windows-1251 characters, and characters XML cannot hold
//   (control characters other than TAB, LF and CR) become '?'.
//   Element and attribute names must be XML names, and in a document whose encoding is not
//   Unicode they must be writable in that encoding; a refused name creates nothing.
//
// Parsing
//   Never loads a DTD, an external entity or anything from the network. Internal entities are
//   replaced by their text, within libxml2's limits on entity expansion and nesting depth.
//   Input larger than kMaxXmlBytes is refused. Formatting whitespace (text nodes of white
//   space only that hold a line break, as indentation produces) is dropped, so an element's
//   children are what its markup holds apart from the indentation.
//
// Writing
//   Xml() gives UTF-8 text, CXmlDom::EncodedXml() the bytes in the document's encoding
//   (windows-1251 through the system's own table, where 0x98 is U+0098). Line breaks are
//   CR LF. Characters the encoding lacks become character references. Text
//   nodes of formatting whitespace are written as they stand; in other text a CR is written as
//   a character reference, so it reads back unchanged.
//
// Threads: a document and its nodes are used by one thread at a time; different documents
// may be used in parallel.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrbelanCommon/Export.h"

struct _xmlNode;

namespace PLCore {

class CXmlDom;

// The largest XML text (or file) that is parsed.
inline constexpr std::size_t kMaxXmlBytes = std::size_t(64) << 20;

enum class EXmlNodeType {
    Null,
    Element,
    Attribute,
    Text,
    CData,
    Comment,
    ProcessingInstruction,
    Document,
};

// True for formatting whitespace: text of white space only (space, TAB, CR, LF) that holds a
// line break.
ORBCOMMON_API bool IsFormattingWhitespace(std::string_view text);

class ORBCOMMON_API CXmlNode {
public:
    CXmlNode() = default;

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    // Same node.
    bool operator==(const CXmlNode&) const = default;

    EXmlNodeType Type() const;
    bool IsElement() const { return Type() == EXmlNodeType::Element; }

    // The DOM node name: the tag or attribute name (with its prefix, if any), the target of a
    // processing instruction, "#text", "#cdata-section", "#comment" or "#document".
    std::string Name() const;

    // The value of an attribute, or the content of a text node, CDATA section, comment or
    // processing instruction; nullopt for elements, the document and null.
    std::optional<std::string> Value() const;
    // Sets the value of an attribute or text node; false (nothing changed) for other nodes.
    bool SetValue(std::string_view value) const;

    // The text of the node: for an element or the document all text and CDATA below it, in
    // document order; otherwise Value() (empty when there is none).
    std::string Text() const;
    // An element's content becomes `text` (no child at all for empty text); the former
    // children are removed. Other nodes: SetValue.
    bool SetText(std::string_view text) const;

    // Navigation (see the header comment).
    CXmlNode Parent() const;         // element or document; null for the document and attributes
    CXmlNode OwnerElement() const;   // the element an attribute is set on
    CXmlNode FirstChild() const;
    CXmlNode LastChild() const;
    CXmlNode NextSibling() const;
    CXmlNode PreviousSibling() const;
    // Element children only; a non-empty `name` keeps the elements of that name.
    CXmlNode FirstChildElement(std::string_view name = {}) const;
    CXmlNode NextSiblingElement(std::string_view name = {}) const;
    std::vector<CXmlNode> Children() const;
    std::vector<CXmlNode> ChildElements(std::string_view name = {}) const;

    // Attributes of an element, in document order.
    std::vector<CXmlNode> Attributes() const;
    CXmlNode AttributeNode(std::string_view name) const;
    bool HasAttribute(std::string_view name) const { return !AttributeNode(name).IsNull(); }
    std::optional<std::string> GetAttribute(std::string_view name) const;
    // Adds the attribute or replaces the value of the existing one (its handle stays valid).
    // False for a node that is not an element or a refused name.
    bool SetAttribute(std::string_view name, std::string_view value) const;
    // Takes the attribute off the element; false when there is none.
    bool RemoveAttribute(std::string_view name) const;

    // Tree edits. The child is first taken from where it is. Refused (null result, nothing
    // changed): a null child; a child of another document; an attribute or document as
    // child; this node or one of its ancestors as child; a parent that is neither an element
    // nor the document; a second element or any text directly under the document node.
    CXmlNode AppendChild(CXmlNode child) const;
    // Inserts before `reference`, a child of this node (a null reference appends).
    CXmlNode InsertBefore(CXmlNode child, CXmlNode reference) const;
    // Takes `child` out of this node; the child, or null when it is not a child of this node.
    CXmlNode RemoveChild(CXmlNode child) const;
    // Creates an element of that name and appends it; null when refused.
    CXmlNode AppendElement(std::string_view name) const;
    // A detached copy in the same document. An element's copy has its attributes, and with
    // `deep` its whole subtree. The document node cannot be cloned.
    CXmlNode Clone(bool deep = true) const;

    // XPath 1.0 with this node as context node. The first selected node in document order;
    // null when nothing is selected, the expression is not valid or gives no nodes.
    CXmlNode SelectSingleNode(std::string_view xpath) const;
    std::vector<CXmlNode> SelectNodes(std::string_view xpath) const;

    // The document the node belongs to.
    CXmlDom* Document() const;

    // The markup of the node and its subtree as UTF-8 text, without a declaration; for an
    // attribute name="value"; for the document node CXmlDom::Xml().
    std::string Xml() const;

private:
    friend class CXmlDom;
    friend struct CXmlAccess;
    explicit CXmlNode(_xmlNode* node) : m_node(node) {}
    _xmlNode* m_node = nullptr;
};

class ORBCOMMON_API CXmlDom {
public:
    // An empty document. With an encoding it has a declaration naming it and is written in
    // it (an encoding that cannot be written becomes "UTF-8"); without, it has no declaration
    // and is written in UTF-8.
    explicit CXmlDom(std::string_view encoding = {});
    ~CXmlDom();
    CXmlDom(const CXmlDom&) = delete;
    CXmlDom& operator=(const CXmlDom&) = delete;

    // Parses XML text held in memory (UTF-8). An encoding named in its declaration becomes the
    // document's encoding but is not applied to the text. Null on failure, with the reason in
    // `error`.
    static std::unique_ptr<CXmlDom> Parse(std::string_view text, std::string* error = nullptr);
    // Parses the bytes of a file: a byte order mark or the declared encoding tells how they
    // are encoded; without either, `defaultEncoding` (null: UTF-8, as XML defines). With
    // `largeText` (documents the program wrote itself, such as profiles), one text or
    // attribute value may be as long as the input bound allows, beyond libxml2's usual 10 MB;
    // such a document may then declare no entities.
    static std::unique_ptr<CXmlDom> ParseBytes(std::string_view bytes,
                                               const char* defaultEncoding = nullptr,
                                               std::string* error = nullptr,
                                               bool largeText = false);

    CXmlNode DocumentNode() const;
    CXmlNode DocumentElement() const;

    // New nodes are detached; append them where they belong. Null for a refused name.
    CXmlNode CreateElement(std::string_view name);
    CXmlNode CreateTextNode(std::string_view text);
    // A detached copy, owned by this document, of a node of any document (see Clone).
    CXmlNode ImportNode(CXmlNode node, bool deep = true);

    // The declared encoding; empty when the document has no declaration.
    std::string Encoding() const;

    // The document as UTF-8 text; the declaration, if any, names the declared encoding.
    std::string Xml() const;
    // The document as the bytes of a file, in the declared encoding, always with a
    // declaration (naming UTF-8 when the document declares no encoding).
    std::string EncodedXml() const;

private:
    friend struct CXmlAccess;
    struct Impl;
    explicit CXmlDom(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace PLCore
