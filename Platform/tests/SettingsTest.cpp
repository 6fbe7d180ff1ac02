/*
 * Exercises the settings reader on real files: where they lie, which one wins, which are refused
 * and how their lines are parsed. The fixture points the XDG variables into a scratch folder;
 * user() and system() then ask the code under test for its paths, and the tests write files there
 * and read them back with ReadSetting. Called without a scope, ReadSetting asks the user's file
 * first and the system's file second; with a scope it asks that file alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/Settings.h"
#include "TestSupport/SettingsFiles.h"
#include "TestSupport/TempHome.h"

namespace fs = std::filesystem;
using Platform::ReadSetting;
using Platform::SettingsFile;
using Platform::SettingsScope;

namespace {

constexpr const char* kKey = "Software/Orbelan/Plotara";

// Gives each test its own environment and folder. SetUp must run before any path is asked for,
// because the paths are derived from the variables it sets.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path the files would land in "/user" and "/system" at the root of the
        // disk.
        ASSERT_FALSE(folder.path().empty());
        env.set("XDG_CONFIG_HOME", (folder.path() + "/user").c_str());
        env.set("XDG_CONFIG_DIRS", (folder.path() + "/system:/etc/xdg").c_str());
    }
    // Asked anew on each call, so the paths follow a variable that a test changes halfway.
    fs::path user() const { return SettingsFile(SettingsScope::User); }
    fs::path system() const { return SettingsFile(SettingsScope::System); }

    TempFolder folder;
    ScopedEnv env;
};

TEST_F(SettingsTest, FilesFollowTheXdgFolders)
{
    EXPECT_EQ(user(), fs::path(folder.path()) / "user/plotara/settings.ini");
    EXPECT_EQ(system(), fs::path(folder.path()) / "system/plotara/settings.ini");

    // Relative folders do not count; the defaults take their place.
    env.set("XDG_CONFIG_HOME", "relative/config");
    // With XDG_CONFIG_HOME unusable, the user's file falls back to .config below HOME.
    env.set("HOME", folder.path().c_str());
    // The first absolute entry is taken: "relative" is passed over, "/opt/conf" is used and
    // "/etc/xdg" is not reached.
    env.set("XDG_CONFIG_DIRS", "relative:/opt/conf:/etc/xdg");
    EXPECT_EQ(user(), fs::path(folder.path()) / ".config/plotara/settings.ini");
    EXPECT_EQ(system(), fs::path("/opt/conf/plotara/settings.ini"));
    env.set("XDG_CONFIG_DIRS", nullptr);
    EXPECT_EQ(system(), fs::path("/etc/xdg/plotara/settings.ini"));
}

TEST_F(SettingsTest, UserFileComesBeforeSystemFile)
{
    // The two files hold different values for the same name, so the answer tells which file it
    // came from: "1" the user's, "0" the system's.
    WriteSettingsFile(user(), "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n");
    WriteSettingsFile(system(), "[Software/Orbelan/Plotara]\nOrbelanTheme=0\nOnlySystem=yes\n");
    EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), "1");
    EXPECT_EQ(ReadSetting(SettingsScope::System, kKey, "OrbelanTheme"), "0");
    // The fallback works for each name, not for each file: the user's file exists and has the
    // section, yet a name it lacks is still found in the system's file.
    EXPECT_EQ(ReadSetting(kKey, "OnlySystem"), "yes");
    EXPECT_EQ(ReadSetting(SettingsScope::User, kKey, "OnlySystem"), std::nullopt);
    EXPECT_EQ(ReadSetting(kKey, "Missing"), std::nullopt);
    EXPECT_EQ(ReadSetting("Software/Orbelan/Other", "OrbelanTheme"), std::nullopt);
}

TEST_F(SettingsTest, MissingFilesGiveNothing)
{
    EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), std::nullopt);
    // Without either variable there is no folder to build the user's path from; the read must
    // still answer with no value rather than fail.
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", nullptr);
    EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), std::nullopt);
}

// A user file that is refused leaves the system's value visible; a refused system file gives
// nothing.
TEST_F(SettingsTest, UntrustedFilesAreIgnored)
{
    const std::string good = "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Each case puts something unacceptable at the given path. Wherever it has contents, they are
    // otherwise good, so only the mode, the kind of file or the size can be the reason for the
    // refusal. Mode 0664 adds the group's write bit and 0646 that of the others.
    const std::vector<Case> cases = {
        {"group may write", [&](const fs::path& p) { WriteSettingsFile(p, good, 0664); }},
        {"others may write", [&](const fs::path& p) { WriteSettingsFile(p, good, 0646); }},
        {"symbolic link to a good file",
         [&](const fs::path& p) {
             // The target is an ordinary acceptable file in the same folder, which leaves the link
             // itself as the only thing to refuse.
             const fs::path target = p.parent_path() / "real.ini";
             WriteSettingsFile(target, good);
             fs::create_symlink(target, p);
         }},
        {"over 64 KiB",
         [&](const fs::path& p) {
             // The setting stands at the start and the filler makes the file exceed the limit by
             // the length of the good text, 42 bytes. A reader that merely cut the file at the
             // limit would still find "1" and fail the test.
             WriteSettingsFile(p, good + std::string(Platform::kMaxSettingsFileBytes, '#'));
         }},
        {"a folder", [&](const fs::path& p) { fs::create_directories(p); }},
        {"a named pipe",
         [&](const fs::path& p) {
             // Opening a pipe for reading normally blocks until a writer comes, so a reader that
             // did not guard against this would hang here.
             fs::create_directories(p.parent_path());
             ::mkfifo(p.c_str(), 0600);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, which may be a link, a folder or a pipe that would
        // get in the way of the next one.
        fs::remove_all(folder.path() + "/user");
        fs::remove_all(folder.path() + "/system");
        c.make(user());
        // Proves that the case was really set up; otherwise a missing file would give the same
        // empty answer. symlink_status looks at the link itself, not at its target.
        ASSERT_TRUE(fs::exists(fs::symlink_status(user())));
        EXPECT_EQ(ReadSetting(SettingsScope::User, kKey, "OrbelanTheme"), std::nullopt);
        // "2" differs from the "1" in the refused files, so it can only come from the system's
        // file.
        WriteSettingsFile(system(), "[Software/Orbelan/Plotara]\nOrbelanTheme=2\n");
        EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), "2");
        // The path has to be free again, since a link cannot be created over an existing file.
        fs::remove_all(folder.path() + "/system");
        c.make(system());
        EXPECT_EQ(ReadSetting(SettingsScope::System, kKey, "OrbelanTheme"), std::nullopt);
    }
}

TEST_F(SettingsTest, FileOfExactlyTheLimitIsRead)
{
    std::string text = "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n";
    // The settings take 42 bytes, so the filler is the limit less 42. It forms one long comment
    // line, and the limit itself is still allowed.
    text += std::string(Platform::kMaxSettingsFileBytes - text.size(), '#');
    ASSERT_EQ(text.size(), Platform::kMaxSettingsFileBytes);
    WriteSettingsFile(user(), text);
    EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), "1");
}

TEST_F(SettingsTest, FileOfAnotherUserIsIgnored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    WriteSettingsFile(user(), "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n");
    // Contents and mode stay the same, so the owner alone decides: the value disappears now and
    // returns once the file is given back to root.
    ASSERT_EQ(::chown(user().c_str(), 65534, 65534), 0);
    EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), std::nullopt);
    ASSERT_EQ(::chown(user().c_str(), 0, 0), 0);
    EXPECT_EQ(ReadSetting(kKey, "OrbelanTheme"), "1");
}

// Each case writes one text as the user's file and asks for OrbelanTheme under its key path. Where
// a bad line is followed by a good one (results 4, 8 and 9), the case shows that only the bad line
// is dropped. A malformed header does more: it ends the section before it, so the entry below it
// belongs to none. In the malformed UTF-8 case, C3 opens a two-byte character but 28 cannot
// continue it. The NUL is added as a separate character because a plain literal would end there.
TEST_F(SettingsTest, LinesAreReadAsDocumented)
{
    struct Case {
        const char* name;
        std::string text;
        const char* keyPath;
        const char* value; // null: no value
    };
    const std::vector<Case> cases = {
        {"plain", "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n", kKey, "1"},
        {"backslashes and case in the header",
         "[SOFTWARE\\orbelan\\PLOTARA]\norbelantheme=1\n", kKey, "1"},
        {"backslashes in the asked key path", "[Software/Orbelan/Plotara]\nOrbelanTheme=1\n",
         "Software\\Orbelan\\Plotara", "1"},
        {"blanks and CR-LF", "\xEF\xBB\xBF  [ Software/Orbelan/Plotara ]\r\n  OrbelanTheme =  7 \r\n",
         kKey, "7"},
        {"no final line end", "[Software/Orbelan/Plotara]\nOrbelanTheme=3", kKey, "3"},
        {"value keeps '=' and inner blanks", "[Software/Orbelan/Plotara]\nOrbelanTheme=a = b\n",
         kKey, "a = b"},
        {"empty value", "[Software/Orbelan/Plotara]\nOrbelanTheme=\n", kKey, ""},
        {"UTF-8 value", "[Software/Orbelan/Plotara]\nOrbelanTheme=Тема\n", kKey, "Тема"},
        {"first of repeated names", "[Software/Orbelan/Plotara]\nOrbelanTheme=1\nOrbelanTheme=2\n",
         kKey, "1"},
        {"section continued later",
         "[Software/Orbelan/Plotara]\nA=1\n[Other]\nOrbelanTheme=5\n[Software/Orbelan/Plotara]\n"
         "OrbelanTheme=6\n",
         kKey, "6"},
        {"comments", "[Software/Orbelan/Plotara]\n# OrbelanTheme=1\n; OrbelanTheme=2\n", kKey,
         nullptr},
        {"before any section", "OrbelanTheme=1\n[Software/Orbelan/Plotara]\n", kKey, nullptr},
        {"after a malformed header",
         "[Software/Orbelan/Plotara]\n[Software/Orbelan/Plotara\nOrbelanTheme=1\n", kKey, nullptr},
        {"a line without '='", "[Software/Orbelan/Plotara]\nOrbelanTheme\nOrbelanTheme=4\n", kKey,
         "4"},
        {"empty name", "[Software/Orbelan/Plotara]\n=1\n", kKey, nullptr},
        {"malformed UTF-8 line skipped",
         "[Software/Orbelan/Plotara]\nOrbelanTheme=\xC3\x28\nOrbelanTheme=8\n", kKey, "8"},
        {"NUL byte line skipped",
         std::string("[Software/Orbelan/Plotara]\nOrbelanTheme=1") + '\0' + "x\nOrbelanTheme=9\n", kKey,
         "9"},
        {"other section only", "[Software/Orbelan]\nOrbelanTheme=1\n", kKey, nullptr},
        {"longer section only", "[Software/Orbelan/Plotara/Sub]\nOrbelanTheme=1\n", kKey,
         nullptr},
        {"empty key path asked", "[]\nOrbelanTheme=1\n", "", nullptr},
        {"empty file", "", kKey, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingsFile(user(), c.text);
        const auto value = ReadSetting(SettingsScope::User, c.keyPath, "OrbelanTheme");
        // An empty value counts as found and is compared as "", while a null expectation means
        // that no value at all may come back.
        if (c.value)
            EXPECT_EQ(value, std::string(c.value));
        else
            EXPECT_EQ(value, std::nullopt);
    }
}

} // namespace
