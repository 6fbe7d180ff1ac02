#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/RelationMarker.h"

namespace DiagramKit {

// The relation markers' presets file ("RelationPreset.xml" by default, the diagram string
// "MarkersRelFile"): a "relationList" document element whose "relation" children are the
// "relation" element's preset form (description, expression and print, each a child element
// with a "value" attribute; other children are kept and not used). Presets are named by their
// description and found as the first entry of that name (compared in code). The file is opened
// and closed around each operation; a change re-indents with tabs and saves the whole document
// (replacing the file only once the new content is complete). Failures to open the file are
// shown by the XML document class. No text is translated here.
class DIAGRAMKIT_API RelationPresetFile {
public:
    explicit RelationPresetFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    // False when the file cannot be opened (after the document's message).
    bool CanOpen() const;
    // The file opens and has its "relationList" element.
    bool HasList() const;
    // The names in file order ("Undefined" for an entry without one); false when the file
    // cannot be opened.
    bool Names(std::vector<std::string>& names) const;
    // The preset of that name as the relation element's reader gives it (missing texts
    // "Undefined"); nothing when the file cannot be opened or holds no such preset.
    std::optional<SConnParams> Find(const std::string& name) const;
    // Appends a preset of the record's three texts. False when the file cannot be opened, has
    // no "relationList" or cannot be saved.
    bool Add(const SConnParams& preset);
    // Rewrites the three texts of the preset named `name` (children made when missing). False
    // as for Add, or when there is no such preset.
    bool Edit(const std::string& name, const SConnParams& preset);
    // Removes the preset named `name`. False as for Edit.
    bool Delete(const std::string& name);

private:
    std::string m_fileName;
};

} // namespace DiagramKit
