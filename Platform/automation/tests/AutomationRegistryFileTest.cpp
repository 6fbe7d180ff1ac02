// The user's registration file of local servers: written whole, private, read back, records
// replaced and removed, unsafe fields refused, unreadable lines skipped; kept in the user's own
// home, and read only when it is a private regular file of the user of bounded size.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/Automation.h"
#include "TestSupport/TempHome.h"

using namespace Platform;

namespace {

constexpr Guid kFirst = Guid::fromLiteral("{11111111-2222-3333-4444-555555555555}");
constexpr Guid kSecond = Guid::fromLiteral("{AAAAAAAA-2222-3333-4444-555555555555}");

TEST(LocalServerFileTest, RecordsAreKeptReplacedAndRemoved)
{
    TempFolder home;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
    EXPECT_TRUE(LoadLocalServers().empty());
    EXPECT_EQ(RemoveLocalServer(kFirst), S_FALSE);

    ASSERT_EQ(SaveLocalServer({kFirst, "Demo.First", "/opt/first", {"/Automation", "with blank"}}), S_OK);
    ASSERT_EQ(SaveLocalServer({kSecond, "Demo.Second", "/opt/second", {}}), S_OK);
    ASSERT_EQ(SaveLocalServer({kFirst, "Demo.First", "/opt/first2", {}}), S_OK);
    std::vector<LocalServerRecord> records = LoadLocalServers();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].clsid, kSecond);
    EXPECT_EQ(records[1].program, "/opt/first2");
    EXPECT_TRUE(records[1].arguments.empty());

    struct stat info {};
    ASSERT_EQ(::stat(LocalServerFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home.path() + "/data/plotara/automation").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A field that would split the line is refused and changes nothing.
    for (const LocalServerRecord& bad :
         {LocalServerRecord{kFirst, "Demo\tFirst", "/opt/x", {}}, LocalServerRecord{kFirst, "Demo", "/opt/x\n", {}},
          LocalServerRecord{kFirst, "Demo", "/opt/x", {"a\nb"}}, LocalServerRecord{kFirst, "Demo", "", {}}})
        EXPECT_EQ(SaveLocalServer(bad), E_INVALIDARG);
    EXPECT_EQ(LoadLocalServers().size(), 2u);

    // Lines that cannot be read are skipped.
    {
        std::ofstream out(LocalServerFile(), std::ios::app);
        out << "not a class id\tX\t/opt/x\n{AAAAAAAA-2222-3333-4444-555555555556}\tY\n\n";
    }
    EXPECT_EQ(LoadLocalServers().size(), 2u);
    ClassRegistry registry;
    EXPECT_EQ(registry.loadPersistent(), 2u);
    Guid clsid;
    EXPECT_EQ(registry.clsidFromProgId("demo.second", clsid), S_OK);
    EXPECT_EQ(clsid, kSecond);

    EXPECT_EQ(RemoveLocalServer(kFirst), S_OK);
    records = LoadLocalServers();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].clsid, kSecond);
}

// Saving the record the file already ends with writes nothing (the Launcher saves its own at
// every start); a changed field, or the same record not last, is written.
TEST(LocalServerFileTest, AnUnchangedRecordIsNotWrittenAgain)
{
    TempFolder home;
    ScopedEnv env;
    env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
    const LocalServerRecord first{kFirst, "Demo.First", "/opt/first", {"/Automation"}};
    ASSERT_EQ(SaveLocalServer({kSecond, "Demo.Second", "/opt/second", {}}), S_OK);
    ASSERT_EQ(SaveLocalServer(first), S_OK);
    const auto inode = [] {
        struct stat info {};
        return ::stat(LocalServerFile().c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    EXPECT_EQ(SaveLocalServer(first), S_OK);
    EXPECT_EQ(inode(), written); // replaced files get a new inode

    LocalServerRecord changed = first;
    changed.arguments = {"/Automation", "/x"};
    EXPECT_EQ(SaveLocalServer(changed), S_OK);
    EXPECT_NE(inode(), written);
    ASSERT_EQ(LoadLocalServers().back().arguments.size(), 2u);

    // The same record again, but after another class's: written, and still one record each.
    ASSERT_EQ(SaveLocalServer({kSecond, "Demo.Second", "/opt/second", {}}), S_OK);
    const ino_t before = inode();
    EXPECT_EQ(SaveLocalServer(changed), S_OK);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(LoadLocalServers().size(), 2u);
}

} // namespace

namespace {

const std::string kRecord = "{11111111-2222-3333-4444-555555555555}\tDemo.First\t/opt/first\n";

// The registration file in a fresh data folder, for one test.
struct RegistrationFile : ::testing::Test {
    TempFolder home;
    ScopedEnv env;
    std::string file;
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
        file = LocalServerFile();
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    }
};

} // namespace

// Without HOME and XDG_DATA_HOME (a service, `env -i`) the file is in the home folder of the
// password database, never in a folder other users may write.
TEST(LocalServerFileTest, WithoutHomeTheFileIsInTheUsersOwnHome)
{
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    const std::string expected = std::string(pw->pw_dir) + "/.local/share/plotara/automation/classes";
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedEnv env;
        env.set("XDG_DATA_HOME", nullptr);
        env.set("HOME", home);
        EXPECT_EQ(LocalServerFile(), expected) << "HOME=" << (home ? home : "(unset)");
    }
}

// A file that another user owns or may write could name any program to run as this user: it
// is neither read nor replaced.
TEST_F(RegistrationFile, FileOthersMayWriteOrOwnIsRefused)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool loaded;
    };
    const Case cases[] = {
        {"private", 0600, false, true},
        {"readable by others", 0644, false, true},
        {"group may write", 0620, false, false},
        {"others may write", 0602, false, false},
        {"another user's", 0600, true, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        std::ofstream(file) << kRecord;
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0) << c.name;
        if (c.otherOwner) {
            if (::geteuid() != 0)
                continue; // only root can give a file away
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << c.name;
        }
        EXPECT_EQ(LoadLocalServers().size(), c.loaded ? 1u : 0u) << c.name;
        ClassRegistry registry;
        EXPECT_EQ(registry.loadPersistent(), c.loaded ? 1u : 0u) << c.name;
        if (c.loaded)
            continue;
        EXPECT_EQ(SaveLocalServer({kSecond, "Demo.Second", "/opt/second", {}}), E_ACCESSDENIED)
            << c.name;
        EXPECT_EQ(RemoveLocalServer(kFirst), E_ACCESSDENIED) << c.name;
        EXPECT_EQ(ReadFile(file), kRecord) << c.name << ": left as it was";
    }
}

// A named pipe, a device or a huge file in the file's place: nothing is read, and the read
// returns at once. Each case runs in a child process that is ended after 20 s, so a read that
// never ends fails the case instead of hanging the suite; the child's exit code is the number
// of records read.
TEST_F(RegistrationFile, OnlyABoundedRegularFileIsRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto loadInChild = [this] {
        ::alarm(20);
        const std::size_t n = LoadLocalServers().size();
        std::error_code ec;
        std::filesystem::remove_all(home.path(), ec);
        ::_exit(static_cast<int>(n));
    };

    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EXIT(loadInChild(), ::testing::ExitedWithCode(0), "") << "named pipe";

    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/zero", file);
    EXPECT_EXIT(loadInChild(), ::testing::ExitedWithCode(0), "") << "link to /dev/zero";

    // A valid record, then more than a registration file ever holds.
    std::filesystem::remove(file);
    std::ofstream(file) << kRecord;
    ::chmod(file.c_str(), 0600);
    std::filesystem::resize_file(file, std::size_t(4) << 20);
    EXPECT_EXIT(loadInChild(), ::testing::ExitedWithCode(0), "") << "4 MiB file";

    std::filesystem::resize_file(file, kRecord.size());
    EXPECT_EXIT(loadInChild(), ::testing::ExitedWithCode(1), "") << "the same file, small";
}
