#include "DiagramKit/MathPresetFile.h"

#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace DiagramKit {

namespace {

constexpr const char* kList = "presetList";
constexpr const char* kPreset = "preset";
constexpr const char* kExpression = "expression";
constexpr const char* kDescription = "description";

PLCore::CXmlNode PresetList(const PLCore::CXMLDocument& doc)
{
    PLCore::CXmlNode root = doc.Doc() ? doc.Doc()->DocumentElement() : PLCore::CXmlNode();
    return root && root.Name() == kList ? root : PLCore::CXmlNode();
}

// The first entry whose description equals `description`; compared here rather than in an
// XPath literal, which cannot hold every text.
PLCore::CXmlNode FindPreset(PLCore::CXmlNode list, const std::string& description)
{
    if (!list)
        return {};
    for (PLCore::CXmlNode node : list.ChildElements(kPreset))
        if (node.GetAttribute(kDescription) == description)
            return node;
    return {};
}

} // namespace

MathPresetFile::MathPresetFile(const std::string& configDir)
    : m_FileName(configDir + "/MathPreset.xml")
{
}

bool MathPresetFile::List(const std::string& expression, std::vector<std::string>& items,
                          int& selected) const
{
    items.clear();
    selected = -1;
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_FileName) != 0)
        return false;
    PLCore::CXmlNode list = PresetList(doc);
    if (!list)
        return true;
    int n = 0;
    for (PLCore::CXmlNode node : list.ChildElements(kPreset)) {
        ++n;
        const auto description = node.GetAttribute(kDescription);
        items.push_back(description ? *description : "Выражение " + std::to_string(n));
        if (selected < 0 && node.GetAttribute(kExpression) == expression)
            selected = n - 1;
    }
    return true;
}

std::optional<std::string> MathPresetFile::ExpressionOf(const std::string& description) const
{
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_FileName) != 0)
        return std::nullopt;
    PLCore::CXmlNode node = FindPreset(PresetList(doc), description);
    if (!node)
        return std::nullopt;
    return node.GetAttribute(kExpression).value_or("A-B");
}

bool MathPresetFile::Add(const std::string& expression, const std::string& description)
{
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_FileName) != 0)
        return false;
    PLCore::CXmlNode list = PresetList(doc);
    if (!list)
        return false;
    PLCore::CXmlNode node = PLCore::AddElement(list, kPreset);
    if (!node)
        return false;
    PLCore::AddAttribute(node, kExpression, expression);
    PLCore::AddAttribute(node, kDescription, description);
    PLCore::FormatNode(list, "", "\t");
    return doc.Save() == 0;
}

bool MathPresetFile::Edit(const std::string& description, const std::string& newExpression,
                          const std::string& newDescription)
{
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_FileName) != 0)
        return false;
    PLCore::CXmlNode node = FindPreset(PresetList(doc), description);
    if (!node)
        return false;
    PLCore::AddAttribute(node, kExpression, newExpression);
    PLCore::AddAttribute(node, kDescription, newDescription);
    PLCore::FormatNode(node, "", "\t");
    return doc.Save() == 0;
}

bool MathPresetFile::Delete(const std::string& description)
{
    PLCore::CXMLDocument doc(true);
    if (doc.Open(m_FileName) != 0)
        return false;
    PLCore::CXmlNode list = PresetList(doc);
    PLCore::CXmlNode node = FindPreset(list, description);
    if (!node)
        return false;
    list.RemoveChild(node);
    return doc.Save() == 0;
}

} // namespace DiagramKit
