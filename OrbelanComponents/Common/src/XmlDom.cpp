#include "OrbelanCommon/XmlDom.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Text.h"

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

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// ---- library set-up -------------------------------------------------------------------------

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

// ---- text -----------------------------------------------------------------------------------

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
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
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
    return !name.empty() && name.find('\0') == std::string::npos &&
           Platform::IsValidUtf8(name) && xmlValidateName(X(name), 0) == 0 &&
           Encodable(doc, name);
}

// ---- nodes ----------------------------------------------------------------------------------

bool Visible(xmlNodePtr n)
{
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

bool IsDocument(xmlNodePtr n)
{
    return n && (n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE);
}

bool IsAttribute(xmlNodePtr n) { return n && n->type == XML_ATTRIBUTE_NODE; }

std::string QualifiedName(xmlNodePtr n)
{
    std::string name = n->name ? C(n->name) : "";
    if (n->ns && n->ns->prefix)
        return std::string(C(n->ns->prefix)) + ":" + name;
    return name;
}

// Text nodes of formatting whitespace are written without escaping, so that their CR LF line
// breaks reach the file as they are.
void MarkText(xmlNodePtr t)
{
    if (t && t->type == XML_TEXT_NODE)
        t->name = IsFormattingWhitespace(t->content ? C(t->content) : "") ? xmlStringTextNoenc
                                                                           : xmlStringText;
}

xmlNodePtr NextVisible(xmlNodePtr n)
{
    while (n && !Visible(n))
        n = n->next;
    return n;
}

xmlNodePtr PrevVisible(xmlNodePtr n)
{
    while (n && !Visible(n))
        n = n->prev;
    return n;
}

// Links a detached node before `ref` (null: at the end) under `parent`.
void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref)
{
    CXmlAccess::Untrack(child);
    child->parent = parent;
    child->next = ref;
    child->prev = ref ? ref->prev : parent->last;
    if (child->prev)
        child->prev->next = child;
    else
        parent->children = child;
    if (ref)
        ref->prev = child;
    else
        parent->last = child;
}

void Detach(xmlNodePtr n)
{
    xmlUnlinkNode(n);
    CXmlAccess::Track(n);
}

bool MayInsert(xmlNodePtr parent, xmlNodePtr child)
{
    if (!parent || !child || parent == child || parent->doc != child->doc)
        return false;
    if (parent->type != XML_ELEMENT_NODE && !IsDocument(parent))
        return false;
    if (!Visible(child))
        return false;
    for (xmlNodePtr p = parent; p; p = p->parent)
        if (p == child)
            return false;
    if (IsDocument(parent)) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            return false;
        if (child->type == XML_ELEMENT_NODE) {
            xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
            if (root && root != child)
                return false;
        }
    }
    return true;
}

// Every element and attribute name in the subtree can be written in `doc`'s encoding.
bool NamesEncodable(xmlDocPtr doc, xmlNodePtr n)
{
    if (!doc->encoding || IsUnicodeName(C(doc->encoding)))
        return true;
    std::vector<xmlNodePtr> stack{n};
    while (!stack.empty()) {
        xmlNodePtr cur = stack.back();
        stack.pop_back();
        if (cur->type == XML_ELEMENT_NODE || cur->type == XML_ATTRIBUTE_NODE ||
            cur->type == XML_PI_NODE) {
            if (!Encodable(doc, QualifiedName(cur)))
                return false;
        }
        if (cur->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = cur->properties; a; a = a->next)
                stack.push_back(reinterpret_cast<xmlNodePtr>(a));
            for (xmlNodePtr c = cur->children; c; c = c->next)
                stack.push_back(c);
        }
    }
    return true;
}

xmlNodePtr Copy(xmlNodePtr n, xmlDocPtr target, bool deep)
{
    if (!n || IsDocument(n))
        return nullptr;
    xmlNodePtr copy = nullptr;
    if (IsAttribute(n)) {
        xmlAttrPtr a = xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(n));
        if (a) {
            xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(a), target);
            copy = reinterpret_cast<xmlNodePtr>(a);
        }
    } else if (Visible(n)) {
        copy = xmlDocCopyNode(n, target, deep || n->type != XML_ELEMENT_NODE ? 1 : 2);
    }
    if (!copy)
        return nullptr;
    copy->parent = nullptr;
    if (n->doc != target && !NamesEncodable(target, copy)) {
        xmlFreeNode(copy);
        return nullptr;
    }
    CXmlAccess::Track(copy);
    return copy;
}

// ---- XPath ----------------------------------------------------------------------------------

std::vector<xmlNodePtr> Select(xmlNodePtr node, std::string_view xpath, bool firstOnly)
{
    std::vector<xmlNodePtr> found;
    if (!node || !node->doc || xpath.empty() || xpath.find('\0') != std::string_view::npos)
        return found;
    EnsureLibrary();
    xmlXPathContextPtr ctx = xmlXPathNewContext(node->doc);
    if (!ctx)
        return found;
    ctx->node = node;
    ctx->error = IgnoreError;
    const std::string expr(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expr), ctx);
    if (result && result->type == XPATH_NODESET && result->nodesetval &&
        result->nodesetval->nodeNr > 0) {
        xmlNodeSetPtr set = result->nodesetval;
        xmlXPathNodeSetSort(set);
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr n = set->nodeTab[i];
            if (!n || n->type == XML_NAMESPACE_DECL)
                continue;
            if (!Visible(n) && !IsAttribute(n) && !IsDocument(n))
                continue;
            found.push_back(n);
            if (firstOnly)
                break;
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return found;
}

// ---- parsing --------------------------------------------------------------------------------

struct SDeclaration {
    bool present = false;
    std::string encoding;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

SDeclaration ScanDeclaration(std::string_view text)
{
    SDeclaration d;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !IsSpace(text[5]))
        return d;
    d.present = true;
    std::string_view decl = text.substr(0, text.find("?>"));
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos)
        return d;
    pos += 8;
    while (pos < decl.size() && IsSpace(decl[pos]))
        ++pos;
    if (pos >= decl.size() || decl[pos] != '=')
        return d;
    ++pos;
    while (pos < decl.size() && IsSpace(decl[pos]))
        ++pos;
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\''))
        return d;
    const char quote = decl[pos++];
    const std::size_t end = decl.find(quote, pos);
    if (end != std::string_view::npos)
        d.encoding = std::string(decl.substr(pos, end - pos));
    return d;
}

// The bytes tell their own encoding: a byte order mark, UTF-16 or UTF-32 markup, or a
// declaration naming one.
bool SelfDescribing(std::string_view b)
{
    if (b.substr(0, 3) == "\xEF\xBB\xBF" || b.substr(0, 2) == "\xFE\xFF" ||
        b.substr(0, 2) == "\xFF\xFE")
        return true;
    if (b.size() >= 2 && (b[0] == '\0' || b[1] == '\0'))
        return true;
    return !ScanDeclaration(b).encoding.empty();
}

// Tidies a freshly parsed tree (no handles exist yet): removes the formatting whitespace, and
// turns TAB, CR and LF in namespace names into spaces, as reading them again would (libxml2
// writes namespace declarations without character references).
void TidyParsed(xmlDocPtr doc)
{
    std::vector<xmlNodePtr> stack;
    if (xmlNodePtr root = xmlDocGetRootElement(doc))
        stack.push_back(root);
    while (!stack.empty()) {
        xmlNodePtr el = stack.back();
        stack.pop_back();
        for (xmlNsPtr ns = el->nsDef; ns; ns = ns->next)
            for (xmlChar* p = const_cast<xmlChar*>(ns->href); p && *p; ++p)
                if (*p == '\t' || *p == '\r' || *p == '\n')
                    *p = ' ';
        for (xmlNodePtr c = el->children; c;) {
            xmlNodePtr next = c->next;
            if (c->type == XML_TEXT_NODE && IsFormattingWhitespace(c->content ? C(c->content) : "")) {
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            } else if (c->type == XML_ELEMENT_NODE) {
                stack.push_back(c);
            }
            c = next;
        }
    }
}

constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

xmlDocPtr ParseRaw(std::string_view bytes, const char* encoding, int options, std::string* error)
{
    EnsureLibrary();
    auto fail = [&](const std::string& why) -> xmlDocPtr {
        if (error)
            *error = why;
        return nullptr;
    };
    if (bytes.size() > kMaxXmlBytes)
        return fail("the XML text is larger than " + std::to_string(kMaxXmlBytes) + " bytes");
    if (bytes.empty())
        return fail("the XML text is empty");
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        throw std::bad_alloc();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      encoding, options);
    if (!doc) {
        std::string why = "not well-formed XML";
        if (xmlErrorPtr e = xmlCtxtGetLastError(ctxt); e && e->message) {
            why = e->message;
            while (!why.empty() && IsSpace(why.back()))
                why.pop_back();
            if (e->line > 0)
                why += " (line " + std::to_string(e->line) + ")";
        }
        xmlFreeParserCtxt(ctxt);
        return fail(why);
    }
    xmlFreeParserCtxt(ctxt);
    TidyParsed(doc);
    if (error)
        error->clear();
    return doc;
}

void SetDocEncoding(xmlDocPtr doc, const char* encoding)
{
    if (doc->encoding)
        xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = encoding ? xmlStrdup(reinterpret_cast<const xmlChar*>(encoding)) : nullptr;
}

// ---- writing --------------------------------------------------------------------------------

int WriteToString(void* context, const char* buffer, int len)
{
    try {
        static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
        return len;
    } catch (const std::bad_alloc&) {
        return -1;   // no exception may cross libxml2
    }
}

int CloseString(void*) { return 0; }

std::string ToCrLf(const std::string& in)
{
    std::string out;
    out.reserve(in.size() + in.size() / 16);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))
            out += '\r';
        out += in[i];
    }
    return out;
}

std::string Declaration(xmlDocPtr doc, const char* encoding)
{
    std::string d = "<?xml version=\"";
    d += doc->version ? C(doc->version) : "1.0";
    d += "\" encoding=\"";
    d += encoding;
    d += '"';
    if (doc->standalone == 1)
        d += " standalone=\"yes\"";
    else if (doc->standalone == 0)
        d += " standalone=\"no\"";
    d += "?>\n";
    return d;
}

// Serialises the whole document (node null) or one node, in `encoding`. A document gets a
// declaration when it has an encoding or `declare` is set.
std::string Serialize(xmlDocPtr doc, xmlNodePtr node, const char* encoding, bool declare = false)
{
    // libxml2 writes non-ASCII attribute text as character references when the document
    // names no encoding; the text is UTF-8 here, so say so while writing.
    const bool named = doc->encoding != nullptr;
    if (!named)
        SetDocEncoding(doc, "UTF-8");
    std::string out;
    xmlSaveCtxtPtr save = xmlSaveToIO(WriteToString, CloseString, &out, encoding,
                                      XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save) {
        if (!named)
            SetDocEncoding(doc, nullptr);
        throw std::bad_alloc();
    }
    if (node)
        xmlSaveTree(save, node);
    else
        xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    if (!named)
        SetDocEncoding(doc, nullptr);
    if (!node && named)
        out.insert(0, Declaration(doc, C(doc->encoding)));
    else if (!node && declare)
        out.insert(0, Declaration(doc, encoding));
    return ToCrLf(out);
}

} // namespace

bool IsFormattingWhitespace(std::string_view text)
{
    bool lineBreak = false;
    for (const char c : text) {
        if (!IsSpace(c))
            return false;
        lineBreak = lineBreak || c == '\n' || c == '\r';
    }
    return lineBreak;
}

// ===== CXmlNode ==============================================================================

EXmlNodeType CXmlNode::Type() const
{
    if (!m_node)
        return EXmlNodeType::Null;
    switch (m_node->type) {
    case XML_ELEMENT_NODE: return EXmlNodeType::Element;
    case XML_ATTRIBUTE_NODE: return EXmlNodeType::Attribute;
    case XML_TEXT_NODE: return EXmlNodeType::Text;
    case XML_CDATA_SECTION_NODE: return EXmlNodeType::CData;
    case XML_COMMENT_NODE: return EXmlNodeType::Comment;
    case XML_PI_NODE: return EXmlNodeType::ProcessingInstruction;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return EXmlNodeType::Document;
    default: return EXmlNodeType::Null;
    }
}

std::string CXmlNode::Name() const
{
    switch (Type()) {
    case EXmlNodeType::Null: return {};
    case EXmlNodeType::Element:
    case EXmlNodeType::Attribute: return QualifiedName(m_node);
    case EXmlNodeType::ProcessingInstruction: return m_node->name ? C(m_node->name) : "";
    case EXmlNodeType::Text: return "#text";
    case EXmlNodeType::CData: return "#cdata-section";
    case EXmlNodeType::Comment: return "#comment";
    case EXmlNodeType::Document: return "#document";
    }
    return {};
}

std::optional<std::string> CXmlNode::Value() const
{
    switch (Type()) {
    case EXmlNodeType::Attribute: return Take(xmlNodeGetContent(m_node));
    case EXmlNodeType::Text:
    case EXmlNodeType::CData:
    case EXmlNodeType::Comment:
    case EXmlNodeType::ProcessingInstruction:
        return std::string(m_node->content ? C(m_node->content) : "");
    default: return std::nullopt;
    }
}

bool CXmlNode::SetValue(std::string_view value) const
{
    const std::string clean = Storable(value);
    switch (Type()) {
    case EXmlNodeType::Text:
        xmlNodeSetContent(m_node, X(clean));
        MarkText(m_node);
        return true;
    case EXmlNodeType::Attribute: {
        auto* attr = reinterpret_cast<xmlAttrPtr>(m_node);
        if (attr->parent)
            return xmlSetNsProp(attr->parent, attr->ns, attr->name, X(clean)) != nullptr;
        if (attr->children)
            xmlFreeNodeList(attr->children);
        attr->children = attr->last = nullptr;
        if (xmlNodePtr t = xmlNewDocText(attr->doc, X(clean))) {
            t->parent = m_node;
            attr->children = attr->last = t;
        }
        return true;
    }
    default: return false;
    }
}

std::string CXmlNode::Text() const
{
    switch (Type()) {
    case EXmlNodeType::Element:
    case EXmlNodeType::Document: return Take(xmlNodeGetContent(m_node));
    default: return Value().value_or(std::string());
    }
}

bool CXmlNode::SetText(std::string_view text) const
{
    if (Type() != EXmlNodeType::Element)
        return SetValue(text);
    const std::string clean = Storable(text);
    xmlNodePtr only = m_node->children;
    if (only && only == m_node->last && only->type == XML_TEXT_NODE && !clean.empty()) {
        xmlNodeSetContent(only, X(clean));
        MarkText(only);
        return true;
    }
    while (xmlNodePtr c = m_node->children)
        Detach(c);
    if (!clean.empty()) {
        xmlNodePtr t = xmlNewDocText(m_node->doc, X(clean));
        if (!t)
            throw std::bad_alloc();
        MarkText(t);
        Link(m_node, t, nullptr);
    }
    return true;
}

CXmlNode CXmlNode::Parent() const
{
    if (!m_node || IsAttribute(m_node) || IsDocument(m_node))
        return {};
    return CXmlNode(m_node->parent);
}

CXmlNode CXmlNode::OwnerElement() const
{
    return IsAttribute(m_node) ? CXmlNode(m_node->parent) : CXmlNode();
}

CXmlNode CXmlNode::FirstChild() const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && !IsDocument(m_node)))
        return {};
    return CXmlNode(NextVisible(m_node->children));
}

CXmlNode CXmlNode::LastChild() const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && !IsDocument(m_node)))
        return {};
    return CXmlNode(PrevVisible(m_node->last));
}

CXmlNode CXmlNode::NextSibling() const
{
    if (!m_node || IsAttribute(m_node) || IsDocument(m_node))
        return {};
    return CXmlNode(NextVisible(m_node->next));
}

CXmlNode CXmlNode::PreviousSibling() const
{
    if (!m_node || IsAttribute(m_node) || IsDocument(m_node))
        return {};
    return CXmlNode(PrevVisible(m_node->prev));
}

namespace {

xmlNodePtr NextElement(xmlNodePtr n, std::string_view name)
{
    for (; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && (name.empty() || QualifiedName(n) == name))
            return n;
    return nullptr;
}

} // namespace

CXmlNode CXmlNode::FirstChildElement(std::string_view name) const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && !IsDocument(m_node)))
        return {};
    return CXmlNode(NextElement(m_node->children, name));
}

CXmlNode CXmlNode::NextSiblingElement(std::string_view name) const
{
    if (!m_node || IsAttribute(m_node) || IsDocument(m_node))
        return {};
    return CXmlNode(NextElement(m_node->next, name));
}

std::vector<CXmlNode> CXmlNode::Children() const
{
    std::vector<CXmlNode> out;
    for (CXmlNode c = FirstChild(); c; c = c.NextSibling())
        out.push_back(c);
    return out;
}

std::vector<CXmlNode> CXmlNode::ChildElements(std::string_view name) const
{
    std::vector<CXmlNode> out;
    for (CXmlNode c = FirstChildElement(name); c; c = c.NextSiblingElement(name))
        out.push_back(c);
    return out;
}

std::vector<CXmlNode> CXmlNode::Attributes() const
{
    std::vector<CXmlNode> out;
    if (IsElement())
        for (xmlAttrPtr a = m_node->properties; a; a = a->next)
            out.push_back(CXmlNode(reinterpret_cast<xmlNodePtr>(a)));
    return out;
}

CXmlNode CXmlNode::AttributeNode(std::string_view name) const
{
    if (!IsElement())
        return {};
    for (xmlAttrPtr a = m_node->properties; a; a = a->next) {
        auto* n = reinterpret_cast<xmlNodePtr>(a);
        if (QualifiedName(n) == name)
            return CXmlNode(n);
    }
    return {};
}

std::optional<std::string> CXmlNode::GetAttribute(std::string_view name) const
{
    const CXmlNode a = AttributeNode(name);
    if (!a)
        return std::nullopt;
    return a.Value();
}

bool CXmlNode::SetAttribute(std::string_view name, std::string_view value) const
{
    const std::string n(name);
    if (!IsElement() || !NameAllowed(m_node->doc, n))
        return false;
    if (CXmlNode existing = AttributeNode(name))
        return existing.SetValue(value);
    return xmlSetProp(m_node, X(n), X(Storable(value))) != nullptr;
}

bool CXmlNode::RemoveAttribute(std::string_view name) const
{
    const CXmlNode a = AttributeNode(name);
    if (!a)
        return false;
    Detach(a.m_node);
    return true;
}

CXmlNode CXmlNode::AppendChild(CXmlNode child) const
{
    return InsertBefore(child, CXmlNode());
}

CXmlNode CXmlNode::InsertBefore(CXmlNode child, CXmlNode reference) const
{
    if (!MayInsert(m_node, child.m_node))
        return {};
    if (reference.m_node && (reference.m_node->parent != m_node || IsAttribute(reference.m_node)))
        return {};
    if (reference.m_node == child.m_node)
        return child;
    if (child.m_node->parent)
        xmlUnlinkNode(child.m_node);
    Link(m_node, child.m_node, reference.m_node);
    return child;
}

CXmlNode CXmlNode::RemoveChild(CXmlNode child) const
{
    if (!m_node || !child.m_node || child.m_node->parent != m_node || !Visible(child.m_node))
        return {};
    Detach(child.m_node);
    return child;
}

CXmlNode CXmlNode::AppendElement(std::string_view name) const
{
    CXmlDom* dom = Document();
    if (!dom)
        return {};
    const CXmlNode el = dom->CreateElement(name);
    return AppendChild(el);
}

CXmlNode CXmlNode::Clone(bool deep) const
{
    return m_node ? CXmlNode(Copy(m_node, m_node->doc, deep)) : CXmlNode();
}

CXmlNode CXmlNode::SelectSingleNode(std::string_view xpath) const
{
    const auto found = Select(m_node, xpath, true);
    return found.empty() ? CXmlNode() : CXmlNode(found.front());
}

std::vector<CXmlNode> CXmlNode::SelectNodes(std::string_view xpath) const
{
    std::vector<CXmlNode> out;
    for (xmlNodePtr n : Select(m_node, xpath, false))
        out.push_back(CXmlNode(n));
    return out;
}

CXmlDom* CXmlNode::Document() const
{
    return CXmlAccess::Dom(m_node);
}

std::string CXmlNode::Xml() const
{
    if (!m_node)
        return {};
    if (IsDocument(m_node))
        return Document() ? Document()->Xml() : std::string();
    std::string text = Serialize(m_node->doc, m_node, "UTF-8");
    if (IsAttribute(m_node) && !text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

// ===== CXmlDom ===============================================================================

CXmlDom::CXmlDom(std::string_view encoding) : m_impl(std::make_unique<Impl>())
{
    EnsureLibrary();
    m_impl->doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!m_impl->doc)
        throw std::bad_alloc();
    m_impl->doc->_private = this;
    if (!encoding.empty()) {
        const std::string enc(encoding);
        SetDocEncoding(m_impl->doc, Writable(enc.c_str()) ? enc.c_str() : "UTF-8");
    }
}

CXmlDom::CXmlDom(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
    m_impl->doc->_private = this;
}

CXmlDom::~CXmlDom()
{
    // Detached subtrees first (their nodes may use the document's dictionary), then the
    // document with its tree.
    for (xmlNodePtr n : m_impl->detached)
        if (!n->parent)
            xmlFreeNode(n);
    xmlFreeDoc(m_impl->doc);
}

std::unique_ptr<CXmlDom> CXmlDom::Parse(std::string_view text, std::string* error)
{
    const SDeclaration decl = ScanDeclaration(text);
    xmlDocPtr doc = ParseRaw(text, "UTF-8", kParseOptions | XML_PARSE_IGNORE_ENC, error);
    if (!doc)
        return nullptr;
    if (!decl.encoding.empty() && !Writable(decl.encoding.c_str())) {
        xmlFreeDoc(doc);
        if (error)
            *error = "unsupported encoding " + decl.encoding;
        return nullptr;
    }
    SetDocEncoding(doc, decl.encoding.empty() ? nullptr : decl.encoding.c_str());
    return CXmlAccess::Wrap(doc);
}

std::unique_ptr<CXmlDom> CXmlDom::ParseBytes(std::string_view bytes, const char* defaultEncoding,
                                             std::string* error)
{
    const char* encoding = SelfDescribing(bytes) ? nullptr : defaultEncoding;
    xmlDocPtr doc = ParseRaw(bytes, encoding, kParseOptions, error);
    if (!doc)
        return nullptr;
    if (doc->encoding && !Writable(C(doc->encoding)))
        SetDocEncoding(doc, "UTF-8");   // written as UTF-8 from now on
    return CXmlAccess::Wrap(doc);
}

CXmlNode CXmlDom::DocumentNode() const
{
    return CXmlNode(reinterpret_cast<xmlNodePtr>(m_impl->doc));
}

CXmlNode CXmlDom::DocumentElement() const
{
    return CXmlNode(xmlDocGetRootElement(m_impl->doc));
}

CXmlNode CXmlDom::CreateElement(std::string_view name)
{
    const std::string n(name);
    if (!NameAllowed(m_impl->doc, n))
        return {};
    xmlNodePtr el = xmlNewDocNode(m_impl->doc, nullptr, X(n), nullptr);
    if (!el)
        throw std::bad_alloc();
    m_impl->detached.insert(el);
    return CXmlNode(el);
}

CXmlNode CXmlDom::CreateTextNode(std::string_view text)
{
    xmlNodePtr t = xmlNewDocText(m_impl->doc, X(Storable(text)));
    if (!t)
        throw std::bad_alloc();
    MarkText(t);
    m_impl->detached.insert(t);
    return CXmlNode(t);
}

CXmlNode CXmlDom::ImportNode(CXmlNode node, bool deep)
{
    return CXmlNode(Copy(node.m_node, m_impl->doc, deep));
}

std::string CXmlDom::Encoding() const
{
    return m_impl->doc->encoding ? C(m_impl->doc->encoding) : "";
}

std::string CXmlDom::Xml() const
{
    return Serialize(m_impl->doc, nullptr, "UTF-8");
}

std::string CXmlDom::EncodedXml() const
{
    const std::string enc = Encoding();
    return Serialize(m_impl->doc, nullptr, enc.empty() ? "UTF-8" : enc.c_str(), true);
}

} // namespace PLCore
