// The Launcher's rules without a window: command line, message texts, window records.

#include <gtest/gtest.h>

#include <filesystem>

#include "LauncherControl/LauncherControl.h"
#include "LauncherText.h"
#include "TestSupport/TempHome.h"

using namespace Launcher;

namespace {

struct LineCase {
    std::vector<std::string> arguments;
    bool automation;
    bool noDefault;
    std::optional<std::string> scheme;
    bool perProcess;
};

TEST(LauncherCommandLine, Table)
{
    const std::vector<LineCase> cases = {
        {{}, false, false, std::nullopt, false},
        {{"a.qms"}, false, false, "a.qms", false},
        // Two file names: only the first is taken.
        {{"a.qms", "b.qms"}, false, false, "a.qms", false},
        {{"/control", "a.qms"}, true, false, "a.qms", true},
        {{"a.qms", "/Automation"}, true, false, "a.qms", false},
        {{"/default", "a.qms"}, false, true, "a.qms", false},
        // Switches are exact and case-sensitive.
        {{"/CONTROL", "/automation", "/Default", "a.qms"}, false, false, "a.qms", false},
        {{"/control2"}, false, false, std::nullopt, true},
        // An argument that only contains the switch is no switch: the first such is the scheme.
        {{"x/control", "a.qms"}, false, false, "x/control", true},
        {{"-x/control", "a.qms"}, false, false, "a.qms", true},
        // Other switches are ignored, both kinds.
        {{"-v", "/q", "", "a.qms"}, false, false, "", false},
        // An absolute path is a file name, not a switch.
        {{"/control", "/tmp/a.qms", "b.qms"}, true, false, "/tmp/a.qms", true},
        {{"/home/u/control/a.qms"}, false, false, "/home/u/control/a.qms", true},
    };
    for (const LineCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += "[" + a + "]";
        const SCommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.automation, c.automation) << shown;
        EXPECT_EQ(line.noDefaultProfile, c.noDefault) << shown;
        EXPECT_EQ(line.schemeFile, c.scheme) << shown;
        EXPECT_EQ(WantsPerProcessClassId(c.arguments), c.perProcess) << shown;
    }
}

// A relative scheme name on the command line is the start folder's; the main window makes the
// program folder current before it opens the scheme.
TEST(LauncherCommandLine, RelativeSchemeNamesAreReadInTheStartFolder)
{
    namespace fs = std::filesystem;
    TempFolder start, program;
    WriteFile(start.path() + "/bin/schemes/demo.qms", "<scheme/>");
    WriteFile(start.path() + "/bare.qmz", "PLZ");
    WriteFile(program.path() + "/usual.qms", "<scheme/>");
    const fs::path before = fs::current_path();
    fs::current_path(program.path());
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        // Found in the start folder (also with a scheme extension added): there.
        {"bin/schemes/demo.qms", start.path() + "/bin/schemes/demo.qms"},
        {"./bin/../bin/schemes/demo.qms", start.path() + "/bin/schemes/demo.qms"},
        {"bare", start.path() + "/bare"},
        // Not there, but found the usual way (here the program folder): as given.
        {"usual.qms", "usual.qms"},
        // Found nowhere: the start folder's, so that the failure names it.
        {"bin/missing.qms", start.path() + "/bin/missing.qms"},
        // Absolute names and the empty name stay.
        {"/x/y.qms", "/x/y.qms"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SchemeFileFromCommandLine(c.name, start.path()), c.expected) << c.name;
    // Without a start folder, nothing is changed.
    EXPECT_EQ(SchemeFileFromCommandLine("bin/missing.qms", ""), "bin/missing.qms");
    fs::current_path(before);
}

TEST(LauncherModuleList, OneLinePerLibrary)
{
    const struct {
        const char* classes;
        const char* libraries;
    } cases[] = {
        {"", ""},
        {"a.so, вер. 1 (A)", "a.so, вер. 1 (A)"},
        {"libController.so, вер. 1.0 (Internal module)\nlibController.so, вер. 1.0 (Internal module)\n"
         "libController.so, вер. 1.0 (Internal module)\nb.so, вер. 2 (B)\nc.so, вер. 3 (C)",
         "libController.so, вер. 1.0 (Internal module)\nb.so, вер. 2 (B)\nc.so, вер. 3 (C)"},
        {"b.so, вер. 2 (B)\na.so, вер. 1 (A)\nb.so, вер. 2 (B)",
         "b.so, вер. 2 (B)\na.so, вер. 1 (A)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneLinePerLibrary(c.classes), c.libraries) << c.classes;
}

TEST(LauncherFormatText, Table)
{
    struct Case {
        std::string format;
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"%0 %1- Plotara %2", {"Demo", "", "1.0.0"}, "Demo - Plotara 1.0.0"},
        {"%0 %1- Plotara %2", {"Demo", "[K4T 12] ", "1.0.0"}, "Demo [K4T 12] - Plotara 1.0.0"},
        {"Plotara %2", {"", "", "1.0.0"}, "Plotara 1.0.0"},
        // Every occurrence.
        {"%0-%0", {"a"}, "a-a"},
        // An inserted text is not searched again for the same placeholder ...
        {"%0|%0", {"%0%0"}, "%0%0|%0%0"},
        // ... but the later placeholders search everything, inserted texts included.
        {"%0 %1", {"%1", "x"}, "x x"},
        {"%1", {"%0", "%0"}, "%0"},
        // A placeholder without its argument stays.
        {"%2 %0", {"a"}, "%2 a"},
        {"100% %", {"a"}, "100% %"},
        // Only %0 to %4 are placeholders.
        {"%4%5", {"a", "b", "c", "d", "e", "f"}, "e%5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
}

Controller::SWindowParams Record(int maxH, int maxW, int minH, int minW, int left = Controller::kNoWindowPosition,
                                 int top = Controller::kNoWindowPosition, int width = 0, int height = 0)
{
    return {maxH, maxW, minH, minW, left, top, width, height};
}

TEST(LauncherWindowRecord, SizeConstraintsTable)
{
    struct Case {
        SSizeConstraints start;
        Controller::SWindowParams record;
        SSizeConstraints expected;
    };
    const std::vector<Case> cases = {
        {{}, Record(0, 0, 0, 0), {0, 0, 0, 0}},
        {{}, Record(600, 800, 300, 400), {600, 800, 300, 400}},
        // A minimum above a non-zero maximum raises the maximum.
        {{}, Record(100, 200, 300, 400), {300, 400, 300, 400}},
        // A maximum below the current minimum lowers it (then the record's minimum is set).
        {{0, 0, 500, 500}, Record(300, 0, 0, 0), {300, 0, 0, 0}},
        {{0, 0, 500, 500}, Record(300, 200, 100, 100), {300, 200, 100, 100}},
        // No scheme: every limit goes.
        {{600, 800, 300, 400}, Record(0, 0, 0, 0), {0, 0, 0, 0}},
        // 0x7FFFFFFF is a limit like any other; negative values count as none.
        {{}, Record(0x7FFFFFFF, 0, -5, -1), {0x7FFFFFFF, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ConstraintsFromRecord(cases[i].start, cases[i].record), cases[i].expected) << i;
}

TEST(LauncherWindowRecord, BorderIconsTable)
{
    const SBorderIcons all{true, true, true, true};
    const SBorderIcons noMaximize{true, true, false, true};
    struct Case {
        SBorderIcons start;
        Controller::SWindowParams record;
        SBorderIcons expected;
    };
    const std::vector<Case> cases = {
        // Neither maximum: the maximise button comes back, the help button goes.
        {noMaximize, Record(0, 0, 0, 0), {true, true, true, false}},
        // One maximum without the other: no maximise button.
        {all, Record(600, 0, 0, 0), {true, true, false, false}},
        {all, Record(0, 800, 0, 0), {true, true, false, false}},
        // Both: the icons stay as they were, help and maximise included.
        {all, Record(600, 800, 0, 0), all},
        {noMaximize, Record(600, 800, 0, 0), noMaximize},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SSizeConstraints limits = ConstraintsFromRecord({}, cases[i].record);
        EXPECT_EQ(BorderIconsFor(cases[i].start, cases[i].record, limits), cases[i].expected) << i;
    }
}

TEST(LauncherWindowRecord, PlacementTable)
{
    const int none = Controller::kNoWindowPosition;
    struct Case {
        Controller::SWindowParams record;
        bool schemeOpen;
        bool maximized;
        bool apply;
        std::optional<int> left;
        std::optional<int> top;
    };
    const std::vector<Case> cases = {
        {Record(0, 0, 0, 0, 10, 20, 700, 500), true, false, true, 10, 20},
        {Record(0, 0, 0, 0, 10, 20, 700, 500), false, false, false, {}, {}},
        {Record(0, 0, 0, 0, 10, 20, 0, 500), true, false, false, {}, {}},
        {Record(0, 0, 0, 0, 10, 20, 700, 0), true, false, false, {}, {}},
        {Record(0, 0, 0, 0, 10, 20, -1, 500), true, false, false, {}, {}},
        {Record(0, 0, 0, 0, 10, 20, 700, 500), true, true, false, {}, {}},
        // A left edge of 0x7FFFFFFF stays where it is; top and size are still set.
        {Record(0, 0, 0, 0, none, 20, 700, 500), true, false, true, std::nullopt, 20},
        {Record(0, 0, 0, 0, none, none, 700, 500), true, false, true, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const SPlacement p = PlacementFor(c.record, c.schemeOpen, c.maximized);
        EXPECT_EQ(p.apply, c.apply) << i;
        if (!p.apply)
            continue;
        EXPECT_EQ(p.left, c.left) << i;
        EXPECT_EQ(p.top, c.top) << i;
        EXPECT_EQ(p.width, c.record.width) << i;
        EXPECT_EQ(p.height, c.record.height) << i;
    }
}

// The size before a scheme gives one: the whole toolbar row where the screen has room, the
// screen's available area less the frame where it has not.
TEST(LauncherWindowRecord, DefaultWindowSizeTable)
{
    struct Case {
        int availableWidth;
        int availableHeight;
        SWindowSize size;
    };
    const Case cases[] = {
        {1600, 1000, {1280, 800}},
        {1920, 1080, {1280, 800}},
        {1296, 848, {1280, 800}},  // exactly the size and its frame
        {1366, 738, {1280, 690}},  // a laptop screen less its panel: the height gives way
        {1024, 768, {1008, 720}},
        {800, 600, {784, 552}},
        {10, 20, {1, 1}},          // never below a pixel
        {0, 0, {1280, 800}},       // no screen known
        {-5, 900, {1280, 800}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultWindowSize(c.availableWidth, c.availableHeight), c.size)
            << c.availableWidth << " x " << c.availableHeight;
}

TEST(LauncherOutsideControl, Names)
{
    EXPECT_EQ(LauncherControl::StartupSemaphoreName(1234), "/OrbelanPlotaraLauncher1234");
    const Platform::Guid id = LauncherControl::PerProcessClassId(LauncherControl::CLSID_Plotara, 0x00010203);
    EXPECT_EQ(id.toString(), "{7B40221F-7D38-45A0-A736-D528833A4B38}");
    EXPECT_EQ(LauncherControl::PerProcessClassId(id, 0x00010203), LauncherControl::CLSID_Plotara);
}

} // namespace
