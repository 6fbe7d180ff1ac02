#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DiagramKit/Export.h"

namespace DiagramKit {

// The named expressions of math traces in MathPreset.xml: a "presetList" document element
// whose "preset" children carry "expression" and "description". Entries are found by their
// description (compared in code, so any text works, apostrophes too). The file is opened and
// closed around each operation; a change re-indents the changed node with tabs and saves the
// whole document (the file is replaced only once the new content is complete). Failures to
// open the file are shown by the XML document class.
class DIAGRAMKIT_API MathPresetFile {
public:
    // The file MathPreset.xml in `configDir` (the diagram string "ConfigDir").
    explicit MathPresetFile(const std::string& configDir);

    const std::string& FileName() const { return m_FileName; }

    // The list texts in document order: the description, or "Выражение n" (n from 1) when an
    // entry has none. `selected` is the index of the first entry whose expression equals
    // `expression` exactly, else -1. False when the file cannot be opened.
    bool List(const std::string& expression, std::vector<std::string>& items,
              int& selected) const;
    // The expression of the entry named `description` ("A-B" when it has none); nothing when
    // the file cannot be opened or holds no such entry.
    std::optional<std::string> ExpressionOf(const std::string& description) const;
    // Appends an entry. False when the file cannot be opened, has no "presetList" or cannot
    // be saved.
    bool Add(const std::string& expression, const std::string& description);
    // Sets expression and description of the entry named `description`. False as for Add, or
    // when there is no such entry.
    bool Edit(const std::string& description, const std::string& newExpression,
              const std::string& newDescription);
    // Removes the entry named `description`. False as for Edit.
    bool Delete(const std::string& description);

private:
    std::string m_FileName;
};

} // namespace DiagramKit
