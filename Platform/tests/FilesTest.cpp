#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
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
    const std::string p = (dir / "keep.txt").string();
    ASSERT_EQ(Platform::AtomicWriteFile(p, "old"), 0);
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
