#pragma once
// What the source files of the XML layer (XmlDom*.cpp) share: the document's private part,
// access to the raw nodes behind the handles, and the helpers one file defines for another.
// XmlDomSetup.cpp sets libxml2 up (no outside entities, windows-1251 through the platform's
// table), XmlDomText.cpp checks texts and encodings, XmlDomNode.cpp holds the node API and
// XPath, XmlDomDocument.cpp parses and writes documents.

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "OrbelanCommon/XmlDom.h"

namespace PLCore {

struct CXmlDom::Impl {
    xmlDocPtr doc = nullptr;
    // The roots of detached subtrees: nodes created, copied or taken out of the tree through
    // this layer and not linked in again. They are freed with the document.
    std::unordered_set<xmlNodePtr> detached;
};

struct CXmlAccess {
    static xmlNodePtr Raw(const CXmlNode& n) { return n.m_node; }
    static CXmlNode Make(xmlNodePtr n) { return CXmlNode(n); }
    static CXmlDom* Dom(xmlNodePtr n)
    {
        return n && n->doc ? static_cast<CXmlDom*>(n->doc->_private) : nullptr;
    }
    static void Track(xmlNodePtr n)
    {
        if (CXmlDom* dom = Dom(n))
            dom->m_impl->detached.insert(n);
    }
    static void Untrack(xmlNodePtr n)
    {
        if (CXmlDom* dom = Dom(n))
            dom->m_impl->detached.erase(n);
    }
    static xmlDocPtr Doc(const CXmlDom& d) { return d.m_impl->doc; }
    static std::unique_ptr<CXmlDom> Wrap(xmlDocPtr doc)
    {
        auto impl = std::make_unique<CXmlDom::Impl>();
        impl->doc = doc;
        return std::unique_ptr<CXmlDom>(new CXmlDom(std::move(impl)));
    }
};

namespace XmlDetail {

inline const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
inline const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Sets libxml2 up once per process.
void EnsureLibrary();
// An error handler that drops libxml2's structured errors.
void IgnoreError(void*, xmlErrorPtr);

// Texts and encodings (XmlDomText.cpp).
std::string Storable(std::string_view text);
std::string Take(xmlChar* s);
bool IsUnicodeName(std::string_view enc);
bool Writable(const char* encoding);
bool Encodable(xmlDocPtr doc, std::string_view text);
bool NameAllowed(xmlDocPtr doc, const std::string& name);

// Nodes (XmlDomNode.cpp).
void MarkText(xmlNodePtr t);
xmlNodePtr Copy(xmlNodePtr n, xmlDocPtr target, bool deep);

// Writing (XmlDomDocument.cpp).
std::string Serialize(xmlDocPtr doc, xmlNodePtr node, const char* encoding, bool declare = false);

} // namespace XmlDetail

} // namespace PLCore
