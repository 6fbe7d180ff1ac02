// Where the driver finds its installation: its own folder when that holds an executable Launcher
// and schemes/K4T.qsz, else the settings value InstallLocation of the uninstall key.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "Platform/Settings.h"
#include "ScpiSna/Device.h"
#include "TestSupport/SettingsFiles.h"
#include "TestSupport/TempHome.h"

namespace {

namespace fs = std::filesystem;
using ScpiSna::CheckInstallFolder;
using ScpiSna::FindInstallFolder;

// Ends with a newline so that a test can append its key line directly. The rows that expect
// success depend on this header matching the section the lookup reads.
constexpr const char* kSection = "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Plotara K4T_is1]\n";

// Pass the folder without a trailing '/', since the file names are joined with one. Clearing one
// flag spoils just that part, so a refusal has a single cause.
void MakeInstallation(const std::string& folder, bool executable = true, bool scheme = true)
{
    WriteFile(folder + "/Launcher", "#!/bin/sh\n");
    ::chmod((folder + "/Launcher").c_str(), executable ? 0755 : 0644);
    if (scheme)
        WriteFile(folder + "/schemes/K4T.qsz", "PLZ");
}

class InstallFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both search locations point into the temporary folder, so settings on the machine
        // running the tests cannot decide a result.
        env.set("XDG_CONFIG_HOME", (root.path() + "/config").c_str());
        env.set("XDG_CONFIG_DIRS", (root.path() + "/xdg").c_str());
        MakeInstallation(own);
        MakeInstallation(other);
    }
    std::string UserSettings() const { return root.path() + "/config/plotara/settings.ini"; }

    // Members are initialised in declaration order, and own and other call root.path(), so root
    // has to stay above them.
    TempFolder root;
    ScopedEnv env;
    const std::string own = root.path() + "/own";
    const std::string other = root.path() + "/other";
};

TEST_F(InstallFolder, OwnFolderWinsAndTheSettingsAreNotNeeded)
{
    // The settings name another installation; the own folder is taken all the same.
    WriteSettingsFile(UserSettings(), std::string(kSection) + "InstallLocation=" + other + "/\n");
    std::string folder;
    ASSERT_TRUE(FindInstallFolder(own + "/", folder));
    EXPECT_EQ(folder, own + "/");
    // A settings file that may not be read changes nothing either.
    WriteSettingsFile(UserSettings(), std::string(kSection) + "InstallLocation=" + other + "/\n", 0666);
    ASSERT_TRUE(FindInstallFolder(own + "/", folder));
    EXPECT_EQ(folder, own + "/");
}

TEST_F(InstallFolder, SettingsValueTable)
{
    // This folder exists but holds no Launcher, so the own-folder check fails and the settings
    // file alone decides each row.
    const std::string elsewhere = root.path() + "/empty/";
    fs::create_directories(elsewhere);
    // With link set, content and mode apply to the file the link points to, not to the link
    // itself.
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        bool link;
        bool found;
    };
    const std::string value = std::string(kSection) + "InstallLocation=" + other + "/\n";
    // The refused rows mostly vary one thing from the accepted first row. 0646 and 0664 each add
    // one write bit to 0644. The oversized file starts with the good entry and then adds
    // kMaxSettingsFileBytes '#' characters, so it passes the limit by the length of that entry.
    // The long value has 1 + 300 + 1 = 302 characters.
    const std::vector<Case> cases = {
        {"value with '/'", value, 0644, false, true},
        {"value without '/'", std::string(kSection) + "InstallLocation=" + other + "\n", 0644, false, false},
        {"relative value", std::string(kSection) + "InstallLocation=other/\n", 0644, false, false},
        {"others may write the file", value, 0646, false, false},
        {"group may write the file", value, 0664, false, false},
        {"a link to a good file", value, 0644, true, false},
        {"over 64 KiB", value + std::string(Platform::kMaxSettingsFileBytes, '#'), 0644, false, false},
        {"no value", std::string(kSection) + "Other=1\n", 0644, false, false},
        {"over 254 characters", std::string(kSection) + "InstallLocation=/" + std::string(300, 'a') + "/\n",
         0644, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a user file. A leftover file would make create_symlink throw,
        // and a leftover link could send the next row's write into real.ini.
        fs::remove_all(root.path() + "/config");
        if (c.link) {
            WriteSettingsFile(root.path() + "/real.ini", c.content, c.mode);
            // create_symlink does not create missing parent folders, and the line above removed
            // them.
            fs::create_directories(fs::path(UserSettings()).parent_path());
            fs::create_symlink(root.path() + "/real.ini", UserSettings());
        } else {
            WriteSettingsFile(UserSettings(), c.content, c.mode);
        }
        // The marker shows that a failed lookup leaves the caller's string as it was.
        std::string folder = "untouched";
        EXPECT_EQ(FindInstallFolder(elsewhere, folder), c.found);
        EXPECT_EQ(folder, c.found ? other + "/" : std::string("untouched"));
    }
}

TEST_F(InstallFolder, SystemSettingsServeWhenTheUserHasNone)
{
    // The fixture is built anew for each test, so no user settings file exists here and the lookup
    // has to go on to XDG_CONFIG_DIRS.
    WriteSettingsFile(root.path() + "/xdg/plotara/settings.ini",
                      std::string(kSection) + "InstallLocation=" + other + "/\n");
    std::string folder;
    ASSERT_TRUE(FindInstallFolder(root.path() + "/nowhere/", folder));
    EXPECT_EQ(folder, other + "/");
}

TEST_F(InstallFolder, CheckNeedsAnExecutableLauncherAndTheScheme)
{
    EXPECT_TRUE(CheckInstallFolder(own + "/"));
    EXPECT_FALSE(CheckInstallFolder(own)); // the folder is used as it is written
    const std::string noExec = root.path() + "/noexec";
    MakeInstallation(noExec, false, true);
    EXPECT_FALSE(CheckInstallFolder(noExec + "/"));
    const std::string noScheme = root.path() + "/noscheme";
    MakeInstallation(noScheme, true, false);
    EXPECT_FALSE(CheckInstallFolder(noScheme + "/"));
    EXPECT_FALSE(CheckInstallFolder(""));
}

TEST(LibraryFolder, IsTheFolderOfTheRunningCode)
{
    // Linked statically into this test program: its own folder, with the trailing '/'.
    const std::string folder = ScpiSna::LibraryFolder();
    // Stops the test here on failure, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // On Linux /proc/self/exe links to the running program. canonical resolves it, and parent_path
    // drops the final '/', which is therefore added back before comparing.
    EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path().string() + "/", folder);
}

} // namespace
