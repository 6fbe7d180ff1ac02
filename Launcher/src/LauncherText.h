#pragma once
// The Launcher's small rules that need no window: message texts with placeholders, the command
// line, the product version and the window's size constraints.

#include <optional>
#include <string>
#include <vector>

#include "Controller/Profiles.h"
#include "FlowCore/Translate.h"

namespace Launcher {

// For k from 0 to 4 in turn, replaces every "%k" in the text by argument k. The search for one
// placeholder goes on behind each inserted text (an argument holding "%k" is not expanded again
// for the same k), while the passes for the later placeholders search the whole text. A
// placeholder whose argument is not given (beyond `args`) stays as it is.
std::string FormatText(const std::string& format, const std::vector<std::string>& args);

// The translated text of the domain "Plotara".
using FlowCore::Tr;

// What the main window takes from its command line (the arguments after the program name;
// every test is case-sensitive).
struct SCommandLine {
    // "/control" or "/Automation" given exactly: no splash, no scheme open dialog.
    bool automation = false;
    // "/default" given exactly: the scheme starts without its saved default profile.
    bool noDefaultProfile = false;
    // The first argument that is no switch (IsSwitch); later ones are ignored.
    std::optional<std::string> schemeFile;
};
// Other arguments beginning with "-" are switches, and so are those beginning with "/" that hold
// no further "/" ("/q"); "/home/user/a.qms" is a file name.
bool IsSwitch(const std::string& argument);
SCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The scheme file named on the command line, for opening once the program folder is current:
// a relative name is read against `startFolder` (the folder the program was started in) when a
// file of that name is there (also with one of the scheme extensions), and when the name finds
// no scheme the usual way either (the schemes folder, then the program folder), so that a
// failure names the file the user meant. A name that finds a scheme the usual way and none in
// the start folder, and every absolute name, is returned as given.
std::string SchemeFileFromCommandLine(const std::string& name, const std::string& startFolder);

// True when any argument contains "/control" anywhere: the application object is then served
// under the per-process class id.
bool WantsPerProcessClassId(const std::vector<std::string>& arguments);

// The factory's information lines (one per node class) as the About box lists them: one line
// per library, in the order of first appearance. A library of several classes gives the same
// line for each.
std::string OneLinePerLibrary(const std::string& classLines);

// The "ProductVersion" of the program file's version data.
std::string GetProductVersion();

// The window's size constraints, 0 meaning no limit, kept with the rule of the window class
// library: a maximum below the current minimum lowers the minimum, and a minimum above a
// non-zero maximum raises the maximum. Negative values count as 0.
struct SSizeConstraints {
    int maxHeight = 0;
    int maxWidth = 0;
    int minHeight = 0;
    int minWidth = 0;

    void SetMaxHeight(int value);
    void SetMaxWidth(int value);
    void SetMinHeight(int value);
    void SetMinWidth(int value);
    friend bool operator==(const SSizeConstraints&, const SSizeConstraints&) = default;
};

// The constraints a window record sets, in the order maximum height, maximum width, minimum
// height, minimum width, starting from `current`.
SSizeConstraints ConstraintsFromRecord(SSizeConstraints current, const Controller::SWindowParams& record);

struct SBorderIcons {
    bool systemMenu = true;
    bool minimize = true;
    bool maximize = true;
    bool help = true;
    friend bool operator==(const SBorderIcons&, const SBorderIcons&) = default;
};

// The border icons after a window record was applied: without both maxima the maximise button
// is added, with one of them missing from the window's constraints it is removed (the help button
// goes in both cases); with both the icons stay as they were.
SBorderIcons BorderIconsFor(SBorderIcons current, const Controller::SWindowParams& record,
                            const SSizeConstraints& constraints);

// Where the window goes for a record: nothing unless a scheme is open, the record's width and
// height are above 0 and the window is not maximised; the left and top edges stay where
// the record holds kNoWindowPosition.
struct SPlacement {
    bool apply = false;
    std::optional<int> left;
    std::optional<int> top;
    int width = 0;
    int height = 0;
};
SPlacement PlacementFor(const Controller::SWindowParams& record, bool schemeOpen, bool maximized);

// The window's size before a scheme or its profile gives one: kDefaultWindowWidth by
// kDefaultWindowHeight, room for the toolbars the display's pages add to the top dock in one
// row, within the screen's available area less the window frame (kFrameAllowanceWidth and
// kFrameAllowanceHeight); never below 1 pixel. An available area of 0 or less is unknown and
// bounds nothing.
inline constexpr int kDefaultWindowWidth = 1280;
inline constexpr int kDefaultWindowHeight = 800;
inline constexpr int kFrameAllowanceWidth = 16;
inline constexpr int kFrameAllowanceHeight = 48;
struct SWindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const SWindowSize&, const SWindowSize&) = default;
};
SWindowSize DefaultWindowSize(int availableWidth, int availableHeight);

} // namespace Launcher
