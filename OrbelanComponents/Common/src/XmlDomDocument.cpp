#include "XmlDomInternal.h"

#include <cstring>
#include <new>

#include "Platform/Text.h"

namespace PLCore {

namespace XmlDetail {

// ---------------------------------------------------------------- parsing

struct SDeclaration {
    bool present = false;
    std::string encoding;
};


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

// Set by RefuseEntityDeclaration while a large document is parsed on this thread.
thread_local bool t_entityDeclared = false;

// A large document declares no entities: without them nothing expands past the input, which
// libxml2's huge mode would otherwise allow.
void RefuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                             xmlChar*)
{
    t_entityDeclared = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

xmlDocPtr ParseRaw(std::string_view bytes, const char* encoding, int options, std::string* error,
                   bool largeText = false)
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
    if (largeText) {
        options |= XML_PARSE_HUGE;
        ctxt->sax->entityDecl = RefuseEntityDeclaration;
    }
    t_entityDeclared = false;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      encoding, options);
    if (t_entityDeclared) {
        t_entityDeclared = false;
        if (doc)
            xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        return fail("a large document may declare no entities");
    }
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

// ---------------------------------------------------------------- writing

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
std::string Serialize(xmlDocPtr doc, xmlNodePtr node, const char* encoding, bool declare)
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

} // namespace XmlDetail

using namespace XmlDetail;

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
                                             std::string* error, bool largeText)
{
    const char* encoding = SelfDescribing(bytes) ? nullptr : defaultEncoding;
    xmlDocPtr doc = ParseRaw(bytes, encoding, kParseOptions, error, largeText);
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
