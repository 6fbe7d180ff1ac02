#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/wait.h>
#include <vector>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Platform/Files.h"

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("plotara_files_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
};

TEST_F(FilesTest, WritesAndReplacesWithoutLeftovers)
{
    const std::string p = (dir / "a.bin").string();
    ASSERT_EQ(Platform::AtomicWriteFile(p, std::string("one\0two", 7)), 0);
    ASSERT_EQ(Platform::AtomicWriteFile(p, "new"), 0);
    std::string bytes;
    ASSERT_TRUE(Platform::ReadWholeFile(p, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedSaveKeepsThePreviousFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // A read-only file in a read-only folder (a writable file would be rewritten in place).
    const std::string p = (dir / "keep.txt").string();
    ASSERT_EQ(Platform::AtomicWriteFile(p, "old"), 0);
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(Platform::AtomicWriteFile(p, "new"), EACCES);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    std::string bytes;
    ASSERT_TRUE(Platform::ReadWholeFile(p, bytes));
    EXPECT_EQ(bytes, "old");
}

TEST_F(FilesTest, WriteFailureMidwayKeepsThePreviousFile)
{
    // A file-size limit makes the write fail part-way, as a full disk would.
    const std::string p = (dir / "full.txt").string();
    ASSERT_EQ(Platform::AtomicWriteFile(p, "previous"), 0);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = Platform::AtomicWriteFile(p, std::string(100, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, EFBIG);
    std::string bytes;
    ASSERT_TRUE(Platform::ReadWholeFile(p, bytes));
    EXPECT_EQ(bytes, "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, SaveIntoMissingFolderFailsCleanly)
{
    EXPECT_EQ(Platform::AtomicWriteFile((dir / "no" / "x").string(), "x"), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(FilesTest, ReadRefusesMissingDirectoriesAndOversizedFiles)
{
    std::string bytes;
    int error = 0;
    EXPECT_FALSE(Platform::ReadWholeFile((dir / "none").string(), bytes, 100, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(Platform::ReadWholeFile(dir.string(), bytes, 100, &error));
    EXPECT_EQ(error, EISDIR);
    std::ofstream(dir / "big") << std::string(101, 'x');
    EXPECT_FALSE(Platform::ReadWholeFile((dir / "big").string(), bytes, 100, &error));
    EXPECT_EQ(error, EFBIG);
}

namespace {

std::string Read(const fs::path& p)
{
    std::string bytes;
    Platform::ReadWholeFile(p.string(), bytes);
    return bytes;
}

std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process, as an ordinary user when the tests run as root (root writes
// into any folder); the child's exit status, or -1 when it could not drop its rights.
int RunAsUser(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(FilesTest, SavingThroughALinkWritesTheFileItPointsTo)
{
    fs::create_directories(dir / "real");
    const fs::path file = dir / "real" / "x.plp";
    std::ofstream(file) << "old";
    fs::create_symlink("real/x.plp", dir / "rel.plp");            // relative
    fs::create_symlink(dir / "rel.plp", dir / "chain.plp");        // a link to a link
    fs::create_symlink("real/new.plp", dir / "dangling.plp");      // the file is not there yet

    ASSERT_EQ(Platform::AtomicWriteFile((dir / "chain.plp").string(), "one"), 0);
    EXPECT_EQ(Read(file), "one");
    ASSERT_EQ(Platform::AtomicWriteFile((dir / "rel.plp").string(), "two"), 0);
    EXPECT_EQ(Read(file), "two");
    ASSERT_EQ(Platform::AtomicWriteFile((dir / "dangling.plp").string(), "three"), 0);
    EXPECT_EQ(Read(dir / "real" / "new.plp"), "three");
    for (const char* link : {"rel.plp", "chain.plp", "dangling.plp"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(Entries(dir / "real"), (std::vector<std::string>{"new.plp", "x.plp"}));

    fs::create_symlink("loop.plp", dir / "loop.plp");
    EXPECT_EQ(Platform::AtomicWriteFile((dir / "loop.plp").string(), "x"), ELOOP);
}

TEST_F(FilesTest, ASaveReplacesTheFileAndKeepsItsPermissions)
{
    // The new content is a new file moved in: another name of the old file keeps the old content.
    const fs::path file = dir / "p.plp";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(file, dir / "other");
    ASSERT_EQ(Platform::AtomicWriteFile(file.string(), "new"), 0);
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Read(dir / "other"), "old");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FilesTest, AFolderThatTakesNoNewFileGetsTheFileRewrittenInPlace)
{
    // A folder nobody may write into (the saves run as an ordinary user), with one file in it
    // that all may write and one that nobody may.
    const fs::path open = dir / "open.plp";
    const fs::path closed = dir / "closed.plp";
    std::ofstream(open) << "a longer old content";
    std::ofstream(closed) << "old";
    const fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::group_write |
                                fs::perms::others_read | fs::perms::others_write;
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(open, readWrite);
    fs::permissions(closed, readOnly);
    fs::permissions(dir, readOnly | fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_exec);

    EXPECT_EQ(RunAsUser([&] { return Platform::AtomicWriteFile(open.string(), "new"); }), 0);
    EXPECT_EQ(Read(open), "new");
    EXPECT_EQ(fs::status(open).permissions(), readWrite);
    EXPECT_EQ(RunAsUser([&] { return Platform::AtomicWriteFile(closed.string(), "new"); }),
              EACCES);
    EXPECT_EQ(Read(closed), "old");
    EXPECT_EQ(RunAsUser([&] { return Platform::AtomicWriteFile((dir / "n").string(), "n"); }),
              EACCES);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"closed.plp", "open.plp"}));
}

TEST_F(FilesTest, ASaveKilledMidwayLeavesNothingBehind)
{
    const fs::path file = dir / "x.plp";
    std::ofstream(file) << "previous";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Writing past the file-size limit kills the process (SIGXFSZ) in the middle of it.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        Platform::AtomicWriteFile(file.string(), std::string(1 << 20, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Read(file), "previous");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"x.plp"});
}

TEST_F(FilesTest, TemporaryFilesOfGoneSavesAreRemoved)
{
    // A process that has ended: its id names nobody now.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = ".x.plp." + std::to_string(gone) + ".ab12cd.tmp";
    const std::string live = ".x.plp." + std::to_string(::getpid()) + ".ab12cd.tmp";
    for (const std::string& name : {stale, live, std::string("x.plp.backup"),
                                    ".y.plp." + std::to_string(gone) + ".ab12cd.tmp"})
        std::ofstream(dir / name) << "t";
    ASSERT_EQ(Platform::AtomicWriteFile((dir / "x.plp").string(), "x"), 0);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{
                                live, ".y.plp." + std::to_string(gone) + ".ab12cd.tmp",
                                "x.plp", "x.plp.backup"}));
}

TEST_F(FilesTest, OnlyRegularFilesAreRead)
{
    const fs::path fifo = dir / "pipe.qms";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes;
    int error = 0;
    EXPECT_FALSE(Platform::ReadWholeFile(fifo.string(), bytes, 100, &error));   // no wait
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(Platform::ReadWholeFile("/dev/zero", bytes, 100, &error));
    EXPECT_EQ(error, EINVAL);
}

// Fault: a save onto a named pipe or a device node replaced it with a regular file. A target
// that exists and is no regular file (directly or through a link) is refused and left alone.
TEST_F(FilesTest, OnlyRegularFilesAreReplaced)
{
    const fs::path fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir / "link.txt";
    fs::create_symlink(fifo, link);
    const fs::path folder = dir / "folder.txt";
    fs::create_directory(folder);
    struct Case {
        fs::path path;
        fs::file_type type;
        int error;
    };
    std::vector<Case> cases{{fifo, fs::file_type::fifo, EINVAL},
                            {link, fs::file_type::fifo, EINVAL},
                            {folder, fs::file_type::directory, EISDIR}};
    // A device node of its own where the user may make one (root): the null device's numbers.
    const fs::path device = dir / "null.txt";
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        cases.push_back({device, fs::file_type::character, EINVAL});
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::AtomicWriteFile(c.path.string(), "data"), c.error) << c.path;
        EXPECT_EQ(fs::status(c.path).type(), c.type) << c.path;
    }
    EXPECT_TRUE(fs::is_symlink(link));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), cases.size()) << ::testing::PrintToString(names);   // no temps
}
