/*
 * Keeps named math expressions as entries of MathPreset.xml in the configuration directory. Each
 * operation builds a short-lived PresetFile and hands it a lambda: lookups go through Read,
 * modifications through Change, whose lambda returns false to leave the file unsaved. The
 * description attribute serves as the entry's key, and the expression attribute is its value.
 */
#include "DiagramKit/MathPresetFile.h"

#include "OrbelanCommon/XMLLibrary.h"
#include "PresetFile.h"

namespace DiagramKit {

namespace {

constexpr const char* kExpression = "expression";
constexpr const char* kDescription = "description";

PresetFile File(const std::string& fileName)
{
    // PresetFile stores these names as plain pointers, so they must outlive it; string literals
    // do.
    return PresetFile(fileName, "presetList", "preset",
                      [](PLCore::CXmlNode entry) { return entry.GetAttribute(kDescription); });
}

} // namespace

MathPresetFile::MathPresetFile(const std::string& configDir)
    : m_FileName(configDir + "/MathPreset.xml")
{
}

bool MathPresetFile::List(const std::string& expression, std::vector<std::string>& items,
                          int& selected) const
{
    // Reset before the file is opened, so a failed read leaves an empty list and no selection.
    items.clear();
    selected = -1;
    const PresetFile file = File(m_FileName);
    return file.Read([&](PLCore::CXmlNode list) {
        int n = 0;
        for (PLCore::CXmlNode node : file.Entries(list)) {
            ++n;
            const auto description = node.GetAttribute(kDescription);
            // A missing description is replaced by a label built from the 1-based position,
            // "Выражение 3" for the third entry. The label is not written to the file.
            items.push_back(description ? *description : "Выражение " + std::to_string(n));
            // The first match wins, and the index is 0-based: a match in the third entry gives 2.
            if (selected < 0 && node.GetAttribute(kExpression) == expression)
                selected = n - 1;
        }
    });
}

std::optional<std::string> MathPresetFile::ExpressionOf(const std::string& description) const
{
    const PresetFile file = File(m_FileName);
    std::optional<std::string> expression;
    file.Read([&](PLCore::CXmlNode list) {
        // An entry without an expression yields "A-B", while an unknown description leaves the
        // result unset.
        if (PLCore::CXmlNode node = file.Find(list, description))
            expression = node.GetAttribute(kExpression).value_or("A-B");
    });
    return expression;
}

bool MathPresetFile::Add(const std::string& expression, const std::string& description)
{
    const PresetFile file = File(m_FileName);
    return file.Change([&](PLCore::CXmlNode list) {
        // A null list stays null here, so the change is refused and nothing is saved.
        PLCore::CXmlNode node = list ? PLCore::AddElement(list, file.EntryName()) : list;
        if (!node)
            return false;
        PLCore::AddAttribute(node, kExpression, expression);
        PLCore::AddAttribute(node, kDescription, description);
        PLCore::FormatNode(list, "", "\t");
        return true;
    });
}

bool MathPresetFile::Edit(const std::string& description, const std::string& newExpression,
                          const std::string& newDescription)
{
    const PresetFile file = File(m_FileName);
    return file.Change([&](PLCore::CXmlNode list) {
        PLCore::CXmlNode node = file.Find(list, description);
        if (!node)
            return false;
        PLCore::AddAttribute(node, kExpression, newExpression);
        PLCore::AddAttribute(node, kDescription, newDescription);
        PLCore::FormatNode(node, "", "\t");
        return true;
    });
}

bool MathPresetFile::Delete(const std::string& description)
{
    const PresetFile file = File(m_FileName);
    return file.Change([&](PLCore::CXmlNode list) {
        PLCore::CXmlNode node = file.Find(list, description);
        if (!node)
            return false;
        list.RemoveChild(node);
        return true;
    });
}

} // namespace DiagramKit
