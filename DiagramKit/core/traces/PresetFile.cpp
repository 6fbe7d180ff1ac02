/*
 * Opens an XML document for one operation, picks out its list element and passes that to the
 * caller's function. Read ends there, while Change saves only if the function returned true. Find
 * and Entries work on the node that function received and accept a null one.
 */
#include "PresetFile.h"

#include "OrbelanCommon/XMLDocument.h"

namespace DiagramKit {

namespace {

PLCore::CXmlNode ListOf(const PLCore::CXMLDocument& doc, const char* name)
{
    PLCore::CXmlNode root = doc.Doc() ? doc.Doc()->DocumentElement() : PLCore::CXmlNode();
    // A root element with another name also gives a null node, so callers handle it like a
    // document without a list.
    return root && root.Name() == name ? root : PLCore::CXmlNode();
}

} // namespace

bool PresetFile::Read(const std::function<void(PLCore::CXmlNode list)>& read) const
{
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_fileName) != 0)
        return false;
    read(ListOf(doc, m_list));
    return true;
}

bool PresetFile::Change(const std::function<bool(PLCore::CXmlNode list)>& change) const
{
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_fileName) != 0)
        return false;
    if (!change(ListOf(doc, m_list)))
        return false;
    return doc.Save() == 0;
}

// Compared here rather than in an XPath literal, which cannot hold every text.
PLCore::CXmlNode PresetFile::Find(PLCore::CXmlNode list, const std::string& name) const
{
    if (!list)
        return {};
    for (PLCore::CXmlNode node : list.ChildElements(m_entry))
        if (m_nameOf(node) == name)
            return node;
    return {};
}

std::vector<PLCore::CXmlNode> PresetFile::Entries(PLCore::CXmlNode list) const
{
    return list ? list.ChildElements(m_entry) : std::vector<PLCore::CXmlNode>();
}

} // namespace DiagramKit
