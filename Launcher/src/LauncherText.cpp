/*
 * Holds the Launcher's decisions as functions without a window: they take plain values and return
 * plain results for the caller to apply. Command-line arguments are sorted into flags and a scheme
 * name, which can then be resolved against the start folder. For window records,
 * ConstraintsFromRecord gives the limits that BorderIconsFor needs, while PlacementFor and
 * DefaultWindowSize work out position and size.
 */
#include "LauncherText.h"

#include <algorithm>
#include <filesystem>

#include "Controller/SchemeManager.h"
#include "Controller/VersionInfo.h"
#include "FlowCore/Export.h"
#include "Platform/Paths.h"
#include "Platform/Translate.h"

namespace Launcher {

std::string FormatText(const std::string& format, const std::vector<std::string>& args)
{
    std::string text = format;
    // Passes run in ascending order over the whole text: "%0 %1" with the arguments "%1" and "x"
    // becomes "%1 %1", then "x x".
    for (std::size_t k = 0; k < 5 && k < args.size(); ++k) {
        const std::string placeholder = "%" + std::to_string(k);
        std::size_t pos = 0;
        while ((pos = text.find(placeholder, pos)) != std::string::npos) {
            text.replace(pos, placeholder.size(), args[k]);
            // Skipping the inserted text keeps an argument that holds its own placeholder from
            // being replaced endlessly.
            pos += args[k].size();
        }
    }
    return text;
}

bool IsSwitch(const std::string& argument)
{
    if (argument.empty())
        return false;
    if (argument[0] == '-')
        return true;
    // An absolute path begins with "/" too: a switch has no further "/".
    return argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

std::string SchemeFileFromCommandLine(const std::string& name, const std::string& startFolder)
{
    namespace fs = std::filesystem;
    if (name.empty() || startFolder.empty() || fs::path(name).is_absolute())
        return name;
    // The error_code overloads make a path that cannot be examined count as not found instead of
    // throwing.
    const auto isFile = [](const fs::path& path) {
        std::error_code ec;
        return fs::exists(path, ec) && !fs::is_directory(path, ec);
    };
    const fs::path there = fs::path(startFolder) / name;
    bool found = isFile(there);
    // "plant" is also tried as "plant.qms", "plant.qmz" and "plant.qsz". A hit only sets the flag;
    // the path returned below still lacks the extension.
    if (!found && there.extension().empty())
        for (const char* extension : {".qms", ".qmz", ".qsz"})
            found = found || isFile(fs::path(there.string() + extension));
    if (!found && isFile(Controller::FormatSchemeFileName(name)))
        return name;
    // Reached when the start folder has the file or when no place has it. The clean-up is purely
    // textual: "/home/u/work" with "../a.qms" gives "/home/u/a.qms".
    return there.lexically_normal().string();
}

SCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    SCommandLine line;
    for (const std::string& a : arguments) {
        // The exact names are tested before IsSwitch, which would otherwise skip them as unknown
        // switches.
        if (a == "/control" || a == "/Automation")
            line.automation = true;
        else if (a == "/default")
            line.noDefaultProfile = true;
        else if (IsSwitch(a))
            continue;
        else if (!line.schemeFile)
            line.schemeFile = a;
    }
    return line;
}

// Unlike ParseCommandLine this matches part of an argument: "/control2" counts here but does not
// set automation, while "/Automation" does the reverse.
bool WantsPerProcessClassId(const std::vector<std::string>& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a.find("/control") != std::string::npos;
    });
}

std::string OneLinePerLibrary(const std::string& classLines)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The start may equal the size, so a trailing line break yields one last empty line. Empty
    // input is excluded and gives empty text.
    while (start <= classLines.size() && !classLines.empty()) {
        const std::size_t end = std::min(classLines.find('\n', start), classLines.size());
        std::string line = classLines.substr(start, end - start);
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

std::string GetProductVersion()
{
    Controller::CProgramInfo info;
    info.OpenInfo(Platform::ProgramPath());
    return info.GetProductVersion();
}

// With a minimum of 300, a maximum of 200 lowers the minimum to 200; a maximum of 0 leaves it
// alone, being no limit.
void SSizeConstraints::SetMaxHeight(int value)
{
    maxHeight = std::max(value, 0);
    if (maxHeight != 0 && maxHeight < minHeight)
        minHeight = maxHeight;
}

void SSizeConstraints::SetMaxWidth(int value)
{
    maxWidth = std::max(value, 0);
    if (maxWidth != 0 && maxWidth < minWidth)
        minWidth = maxWidth;
}

void SSizeConstraints::SetMinHeight(int value)
{
    minHeight = std::max(value, 0);
    if (maxHeight != 0 && minHeight > maxHeight)
        maxHeight = minHeight;
}

void SSizeConstraints::SetMinWidth(int value)
{
    minWidth = std::max(value, 0);
    if (maxWidth != 0 && minWidth > maxWidth)
        maxWidth = minWidth;
}

// Setting the minima last lets them win a conflict: from no limits, maximum 200 and minimum 300
// end as 300 and 300, where the reverse order would give 200 and 200.
SSizeConstraints ConstraintsFromRecord(SSizeConstraints current, const Controller::SWindowParams& record)
{
    current.SetMaxHeight(record.maxHeight);
    current.SetMaxWidth(record.maxWidth);
    current.SetMinHeight(record.minHeight);
    current.SetMinWidth(record.minWidth);
    return current;
}

SBorderIcons BorderIconsFor(SBorderIcons current, const Controller::SWindowParams& record,
                            const SSizeConstraints& constraints)
{
    SBorderIcons icons = current;
    icons.help = false;
    if (record.maxHeight == 0 && record.maxWidth == 0) {
        icons.maximize = true;
        return icons;
    }
    if (constraints.maxHeight == 0 || constraints.maxWidth == 0) {
        icons.maximize = false;
        return icons;
    }
    // Returns the untouched input rather than the copy, whose help icon is already cleared.
    return current;
}

SPlacement PlacementFor(const Controller::SWindowParams& record, bool schemeOpen, bool maximized)
{
    SPlacement p;
    if (!schemeOpen || record.width <= 0 || record.height <= 0 || maximized)
        return p;
    p.apply = true;
    if (record.left != Controller::kNoWindowPosition)
        p.left = record.left;
    if (record.top != Controller::kNoWindowPosition)
        p.top = record.top;
    p.width = record.width;
    p.height = record.height;
    return p;
}

SWindowSize DefaultWindowSize(int availableWidth, int availableHeight)
{
    const auto bound = [](int wanted, int available, int frame) {
        if (available <= 0)
            return wanted;
        // An available area of 1366 x 768 gives 1280 x 720, as 768 - 48 is below 800. The lower
        // bound of 1 covers areas smaller than the frame.
        return std::max(1, std::min(wanted, available - frame));
    };
    return {bound(kDefaultWindowWidth, availableWidth, kFrameAllowanceWidth),
            bound(kDefaultWindowHeight, availableHeight, kFrameAllowanceHeight)};
}

} // namespace Launcher
