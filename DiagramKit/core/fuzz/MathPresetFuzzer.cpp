// Takes each input as the math presets file (MathPreset.xml) and runs the presets dialog's
// operations on it: the list, a look-up, and an entry added, edited and deleted again, each
// checked against the list read back from the file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DiagramKit/MathPresetFile.h"
#include "TestSupport/FuzzSupport.h"

using namespace DiagramKit;
using FuzzSupport::Check;

namespace {

// A folder of this process for the file.
const std::string& Folder()
{
    // The lambda runs on the first call only, so the folder is made once and every later input
    // reuses it; the process id in the name keeps fuzzers running in parallel off each other's
    // file.
    static const std::string folder = [] {
        const std::string path =
            FuzzSupport::ScratchFolder() + "/plotara_presets_" + std::to_string(::getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    MathPresetFile presets(Folder());
    // The temporary stream is flushed and closed at the end of this statement, before List reads
    // the file; trunc drops what the previous input left.
    std::ofstream(presets.FileName(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::vector<std::string> items;
    // Starts below the accepted range (-1 up to the last index), so a List that succeeds without
    // setting it fails the check.
    int selected = -2;
    if (!presets.List("A-B", items, selected))
        return 0;
    Check(selected >= -1 && selected < static_cast<int>(items.size()), "selected index");
    for (const std::string& item : items)
        presets.ExpressionOf(item);

    const std::string added = "fuzz: added";
    const std::string edited = "fuzz: edited";
    // Entries are looked up by description, so an input already holding either text would make the
    // later checks ambiguous.
    if (std::find(items.begin(), items.end(), added) != items.end() ||
        std::find(items.begin(), items.end(), edited) != items.end())
        return 0;
    // A refused add ends the run quietly; once it succeeds, every later step must too.
    if (!presets.Add("X*Y", added))
        return 0;
    std::vector<std::string> after;
    int none = 0;
    Check(presets.List("X*Y", after, none), "the list after an add");
    Check(after.size() == items.size() + 1, "one more entry after an add");
    Check(after.back() == added, "the added entry is last");
    // Not compared with the last index: the input may already hold an earlier entry with X*Y.
    Check(none >= 0, "an entry with the added expression is selected");
    Check(presets.ExpressionOf(added) == std::optional<std::string>("X*Y"), "the added expression");
    Check(presets.Edit(added, "A+B", edited), "the edit of the added entry");
    Check(presets.ExpressionOf(edited) == std::optional<std::string>("A+B"), "the edited expression");
    Check(!presets.ExpressionOf(added).has_value(), "the old description is gone");
    Check(presets.Delete(edited), "the delete of the edited entry");
    std::vector<std::string> back;
    Check(presets.List("A-B", back, none), "the list after the delete");
    // Compares order and duplicates too: three entries go to four, stay four through the edit, and
    // return to the same three.
    Check(back == items, "the list as it was after add, edit and delete");
    return 0;
}
