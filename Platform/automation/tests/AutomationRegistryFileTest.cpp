// The user's registration file of local servers: written whole, private, read back, records
// replaced and removed, unsafe fields refused, unreadable lines skipped.

#include <gtest/gtest.h>
#include <sys/stat.h>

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

} // namespace
