#pragma once
// What the presets files of math traces and of relation markers share: an XML file of one list
// element holding one element per named entry, opened and closed around each operation (so
// every operation sees the file as it is now), entries found by their name compared in code,
// a change re-indented with tabs and the whole document saved (the file is replaced only once
// the new content is complete). Failures to open the file are shown by the XML document class.
// Not exported: the presets classes are built on it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrbelanCommon/XmlDom.h"

namespace DiagramKit {

class PresetFile {
public:
    // The name of an entry; an entry without one is never found by name.
    using NameOf = std::function<std::optional<std::string>(PLCore::CXmlNode entry)>;

    PresetFile(std::string fileName, const char* list, const char* entry, NameOf nameOf)
        : m_fileName(std::move(fileName)), m_list(list), m_entry(entry),
          m_nameOf(std::move(nameOf))
    {
    }
    const std::string& FileName() const { return m_fileName; }
    const char* EntryName() const { return m_entry; }

    // Opens the file and hands `read` its list element (null when the document has none).
    // False when the file cannot be opened.
    bool Read(const std::function<void(PLCore::CXmlNode list)>& read) const;
    // Opens the file and hands `change` its list element (null when the document has none);
    // when `change` returns true the document is saved. False when the file cannot be opened,
    // `change` refused or the file cannot be saved.
    bool Change(const std::function<bool(PLCore::CXmlNode list)>& change) const;
    // The first entry of the list whose name equals `name` exactly; null when none.
    PLCore::CXmlNode Find(PLCore::CXmlNode list, const std::string& name) const;
    // The list's entry elements in document order.
    std::vector<PLCore::CXmlNode> Entries(PLCore::CXmlNode list) const;

private:
    std::string m_fileName;
    const char* m_list;
    const char* m_entry;
    NameOf m_nameOf;
};

} // namespace DiagramKit
