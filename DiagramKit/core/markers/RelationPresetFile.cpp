/*
 * Lists, finds, adds, edits and deletes relation presets stored in an XML file. Nothing from the
 * file is kept between calls: each operation builds a PresetFile from the stored name and hands a
 * lambda to its Read or Change. ReadRelationFromXMLNode and WriteRelationToXMLNode convert between
 * an entry and SConnParams. The lambdas given to Change return false when there is no entry to
 * work on, and true once the list has been altered.
 */
#include "DiagramKit/RelationPresetFile.h"

#include "../traces/PresetFile.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace DiagramKit {

namespace {

// An entry is named by its description/@value; one without that attribute gives nullopt, which
// differs from an empty name.
PresetFile File(const std::string& fileName)
{
    return PresetFile(fileName, "relationList", "relation",
                      [](PLCore::CXmlNode entry) -> std::optional<std::string> {
                          PLCore::CXmlNode value = entry.SelectSingleNode("description/@value");
                          return value ? value.Value() : std::nullopt;
                      });
}

} // namespace

RelationPresetFile::RelationPresetFile(std::string fileName) : m_fileName(std::move(fileName)) {}

bool RelationPresetFile::CanOpen() const
{
    return File(m_fileName).Read([](PLCore::CXmlNode) {});
}

bool RelationPresetFile::HasList() const
{
    bool list = false;
    // Both parts are needed: a file can be read and still hand the lambda a null node, and a
    // failed read leaves the flag false.
    return File(m_fileName).Read([&](PLCore::CXmlNode node) { list = !node.IsNull(); }) && list;
}

bool RelationPresetFile::Names(std::vector<std::string>& names) const
{
    // Cleared before the read, so a failed read leaves no names from an earlier call.
    names.clear();
    const PresetFile file = File(m_fileName);
    return file.Read([&](PLCore::CXmlNode list) {
        for (PLCore::CXmlNode node : file.Entries(list))
            names.push_back(PLCore::GetNodeStringValue(node, "description/@value", "Undefined"));
    });
}

std::optional<SConnParams> RelationPresetFile::Find(const std::string& name) const
{
    const PresetFile file = File(m_fileName);
    std::optional<SConnParams> preset;
    // The result of Read is dropped: an unreadable file and an unknown name both end as nullopt.
    file.Read([&](PLCore::CXmlNode list) {
        if (PLCore::CXmlNode node = file.Find(list, name)) {
            preset.emplace();
            // With null ids both marker indexes stay -1, as a preset carries only texts and
            // settings, not markers.
            ReadRelationFromXMLNode(node, &*preset, nullptr);
        }
    });
    return preset;
}

bool RelationPresetFile::Add(const SConnParams& preset)
{
    const PresetFile file = File(m_fileName);
    return file.Change([&](PLCore::CXmlNode list) {
        // A null list gives a null node, so the one test below covers a missing list as well as an
        // element that could not be added.
        PLCore::CXmlNode node = list ? PLCore::AddElement(list, file.EntryName()) : list;
        if (!node)
            return false;
        WriteRelationToXMLNode(node, &preset, true);
        PLCore::FormatNode(list, "", "\t");
        return true;
    });
}

bool RelationPresetFile::Edit(const std::string& name, const SConnParams& preset)
{
    const PresetFile file = File(m_fileName);
    return file.Change([&](PLCore::CXmlNode list) {
        // The entry is looked up by its old name, while the description written comes from the
        // preset, so an edit can also rename it.
        PLCore::CXmlNode node = file.Find(list, name);
        if (!node)
            return false;
        WriteRelationToXMLNode(node, &preset, true);
        PLCore::FormatNode(node, "\t", "\t");
        return true;
    });
}

bool RelationPresetFile::Delete(const std::string& name)
{
    const PresetFile file = File(m_fileName);
    return file.Change([&](PLCore::CXmlNode list) {
        PLCore::CXmlNode node = file.Find(list, name);
        if (!node)
            return false;
        list.RemoveChild(node);
        return true;
    });
}

} // namespace DiagramKit
