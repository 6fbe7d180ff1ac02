// The model file watch: only a changed modification time of the watched file is reported.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <thread>

#include "Emulator/FileWatcher.h"
#include "TestSupport/TempFolder.h"

using Emulator::CEventFileWatcher;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int i = 0; i < ms / 10 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

} // namespace

TEST(FileWatcher, ReportsChangesOfTheWatchedFileOnly)
{
    TempFolder dir;
    const std::string model = dir.path() + "/DUT.s2p";
    const std::string other = dir.path() + "/other.txt";
    std::ofstream(model) << "first\n";
    std::ofstream(other) << "x\n";
    std::atomic<int> changes{0};
    CEventFileWatcher watcher;
    watcher.SetOnChange([&] { ++changes; });
    ASSERT_EQ(watcher.Watch(model), 0);
    EXPECT_EQ(watcher.GetFileName(), model);

    // Another file of the folder, and the watched file rewritten with its old time.
    struct stat before{};
    ASSERT_EQ(::stat(model.c_str(), &before), 0);
    std::ofstream(other, std::ios::app) << "y\n";
    // The new content gets the old time before it replaces the file, so the watcher never sees
    // a newer time in between.
    const std::string replacement = dir.path() + "/DUT.new";
    std::ofstream(replacement, std::ios::trunc) << "first\n";
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
    ASSERT_EQ(::rename(replacement.c_str(), model.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(changes.load(), 0);

    std::ofstream(model, std::ios::app) << "second\n";
    EXPECT_TRUE(WaitFor([&] { return changes.load() >= 1; }, 10000));

    watcher.Stop();
    EXPECT_EQ(watcher.GetFileName(), "");
    const int seen = changes.load();
    std::ofstream(model, std::ios::app) << "third\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(changes.load(), seen) << "stopped";
}

// A save that truncates the file and then writes it changes the time twice: one report. The
// pause between the two steps is far beyond the scheduling of the watch thread (so each step
// is seen on its own) and well inside the quiet period.
TEST(FileWatcher, OneSaveIsOneChange)
{
    TempFolder dir;
    const std::string model = dir.path() + "/DUT.s2p";
    std::ofstream(model) << "first\n";
    std::atomic<int> changes{0};
    CEventFileWatcher watcher;
    watcher.SetQuietPeriod(std::chrono::milliseconds(1500));
    watcher.SetOnChange([&] { ++changes; });
    ASSERT_EQ(watcher.Watch(model), 0);

    for (int save = 1; save <= 2; ++save) {
        {
            std::ofstream out(model, std::ios::trunc);
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            out << "saved " << save << "\n";
        }
        EXPECT_TRUE(WaitFor([&] { return changes.load() >= save; }, 10000)) << "save " << save;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(changes.load(), save) << "save " << save;
    }
}

TEST(FileWatcher, MissingFileIsAnError)
{
    CEventFileWatcher watcher;
    EXPECT_EQ(watcher.Watch("/nonexistent/folder/model.s2p"), ENOENT);
    EXPECT_EQ(watcher.Watch(""), 0);
    EXPECT_EQ(watcher.GetFileName(), "");
}
