#include "XmlDomInternal.h"

#include <vector>

namespace PLCore {

namespace XmlDetail {

// ---------------------------------------------------------------- nodes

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

// ---------------------------------------------------------------- XPath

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

} // namespace XmlDetail

using namespace XmlDetail;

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

} // namespace PLCore
