// Node classes from plug-in libraries: probing a plug-in folder, loading a library exactly while
// one of its nodes lives, the catalogue, and the version data of modules. The node classes of
// these tests come only from the libraries built for them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "Controller/ModulesFactoryDLL.h"
#include "Controller/ModulesFactoryInternal.h"
#include "Controller/SchemeManager.h"
#include "Controller/VersionInfo.h"
#include "FlowCore/ErrorCodes.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Paths.h"
#include "SchemeTestSupport.h"
#include "TestSupport/TempHome.h"

using namespace schemetest;
using Controller::CModulesFactory;
using Controller::CModulesFactoryDLL;
using Controller::CModulesFactoryInternal;
using Controller::CProgramInfo;
using FlowCore::IBasePluginInterface;

namespace {

namespace fs = std::filesystem;

// Whether a library file is in the process: mapped (/proc/self/maps) or known to the loader.
bool Mapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string canonical = fs::canonical(path).string();
    while (std::getline(maps, line))
        if (line.size() >= canonical.size() &&
            line.compare(line.size() - canonical.size(), canonical.size(), canonical) == 0)
            return true;
    return false;
}

bool Loaded(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

bool InProcess(const std::string& path)
{
    const bool mapped = Mapped(path);
    EXPECT_EQ(mapped, Loaded(path)) << path;
    return mapped;
}

int IndexOf(Controller::IModulesFactory& factory, const std::string& className)
{
    for (int i = 0; i < factory.Count(); ++i)
        if (factory.GetClass(i) == className)
            return i;
    return -1;
}

class PluginTest : public ::testing::Test {
protected:
    PluginTest()
    {
        env.SetParent(FakeParent());
        plugins = folder.path() + "/Plugins";
        fs::create_directories(plugins);
        // The catalogue's cache goes to this test's own folder.
        cacheEnv.set("XDG_CACHE_HOME", (folder.path() + "/cache").c_str());
        cacheEnv.set("PLOTARA_TEST_PROBE_LOG", (folder.path() + "/probes.log").c_str());
    }

    // How many times the witness library has been loaded in any process.
    int Probes() { return LineCount(folder.path() + "/probes.log"); }

    // The one cache file there is (empty when there is none).
    std::string CacheFile()
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry :
             fs::directory_iterator(folder.path() + "/cache/plotara/plugins", ec))
            files.push_back(entry.path().string());
        EXPECT_LE(files.size(), 1u);
        return files.empty() ? std::string() : files.front();
    }

    // The class and file of every catalogue index.
    static std::vector<std::string> Listing(CModulesFactory& catalogue)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < catalogue.Count(); ++i)
            lines.push_back(catalogue.GetClass(i) + " " + catalogue.GetFileName(i));
        return lines;
    }

    // What a catalogue built now lists (with the module lines of the About box), logs and
    // reports, and how many times the witness library was loaded meanwhile.
    struct SBuilt {
        std::vector<std::string> listing;
        std::string info;
        std::vector<std::string> events;
        std::vector<std::string> reports;
        int probes = 0;
    };
    SBuilt Build()
    {
        events.Clear();
        ui.dialogs.clear();
        const int before = Probes();
        CModulesFactory catalogue(plugins, &env, &recorder);
        const std::string info = catalogue.GetInfoString();
        return {Listing(catalogue), info, events.Texts(), ui.Texts(), Probes() - before};
    }

    // Copies a library into the plug-in folder; its path there.
    std::string Install(const char* library, const std::string& as = {})
    {
        const std::string target =
            plugins + "/" + (as.empty() ? fs::path(library).filename().string() : as);
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // The counter's saved count in a scheme, read through the node-state section.
    int SavedCount(Controller::CSchemeManager& scheme)
    {
        PLCore::CXmlDom doc;
        PLCore::CXmlNode container = PLCore::AddElement(doc.DocumentNode(), "nodes");
        scheme.SerializeNodes(container, nullptr);
        return PLCore::GetNodeIntValue(container, "node[@name='cnt']/parameters/@count", -1);
    }

    ScriptedUi ui;
    CEventRecorder events;
    TempFolder folder;
    std::string plugins;
    FlowCore::CEnvironment env;
    CRecordingProcessor recorder;
    ScopedEnv cacheEnv;
};

const char* const kFailed = "\t\tLoading package FAILED";

// ---------------------------------------------------------------- the catalogue

// Two node libraries, a file that is no library and a library without a class name: the two
// failures are logged and skipped, the catalogue holds the built-in classes and the two.
TEST_F(PluginTest, CatalogueListsBuiltInClassesAndTheLibrariesThatAnswer)
{
    const std::string generator = Install(TEST_GENERATOR_LIBRARY);
    const std::string counter = Install(TEST_COUNTER_LIBRARY);
    Install(NO_PLUGIN_NAME_LIBRARY);
    std::ofstream(plugins + "/notalibrary.so") << "this is text, not ELF";
    fs::create_directories(plugins + "/folder.so");
    std::ofstream(plugins + "/readme.txt") << "ignored";

    CModulesFactory catalogue(plugins, &env, &recorder);
    ASSERT_EQ(catalogue.Count(), 5);
    const char* expected[] = {"TPluginScheme", "TPluginSchemeInput", "TPluginSchemeOutput",
                              "TTestCounter", "TTestGenerator"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(catalogue.GetClass(i), expected[i]) << i;
    EXPECT_EQ(catalogue.GetFileName(3), counter);
    EXPECT_EQ(catalogue.GetFileName(4), generator);

    // Each failure is logged and reported with the file and the loader's reason.
    std::vector<std::string> failures;
    for (const std::string& text : events.Texts())
        if (text.rfind(kFailed, 0) == 0)
            failures.push_back(text);
    const std::string noName =
        plugins + "/libNoPluginName.so: undefined symbol: GetPluginName";
    const std::string notElf = plugins + "/notalibrary.so: file too short";
    EXPECT_EQ(failures, (std::vector<std::string>{std::string(kFailed) + ": " + noName,
                                                  std::string(kFailed) + ": " + notElf}));
    EXPECT_EQ(ui.Asserts("func!=NULL"), 1);
    EXPECT_EQ(ui.Asserts("PackageModule!=NULL"), 1);
    EXPECT_EQ(ui.Asserts("func!=NULL\r\n(" + noName + ")"), 1);
    EXPECT_EQ(ui.Asserts("PackageModule!=NULL\r\n(" + notElf + ")"), 1);

    // Probing left nothing loaded.
    EXPECT_FALSE(InProcess(generator));
    EXPECT_FALSE(InProcess(counter));

    Controller::IModulesFactory* factory = nullptr;
    int local = -1;
    EXPECT_EQ(catalogue.GetModuleFactory(3, &factory, &local), 0);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(factory->GetFileName(0), counter);
    EXPECT_EQ(catalogue.GetModuleFactory(1, &factory, &local), 0);
    EXPECT_EQ(local, 1);
    EXPECT_EQ(factory->GetClass(local), "TPluginSchemeInput");
    EXPECT_EQ(catalogue.GetModuleFactory(5, &factory, &local), -1);

    EXPECT_EQ(catalogue.GetInfoString(),
              "libController.so, вер. 1.0 (Internal module)\n"
              "libController.so, вер. 1.0 (Internal module)\n"
              "libController.so, вер. 1.0 (Internal module)\n"
              "libTestCounter.so, вер. 1.0.0 (Test Counter node)\n"
              "libTestGenerator.so, вер. 1.0.0 (Test Generator node)");
    EXPECT_FALSE(InProcess(generator));
}

TEST_F(PluginTest, AClassNameThatIsAlreadyListedIsLoggedWithBothFiles)
{
    const std::string first = Install(TEST_COUNTER_LIBRARY, "libA.so");
    const std::string second = Install(TEST_COUNTER_LIBRARY, "libB.so");
    Install(TEST_GENERATOR_LIBRARY);

    CModulesFactory catalogue(plugins, &env, &recorder);
    // Both stay listed; a look-up by name finds the first.
    ASSERT_EQ(catalogue.Count(), 6);
    EXPECT_EQ(catalogue.GetClass(3), "TTestCounter");
    EXPECT_EQ(catalogue.GetClass(4), "TTestCounter");
    EXPECT_EQ(IndexOf(catalogue, "TTestCounter"), 3);
    EXPECT_EQ(catalogue.GetFileName(3), first);
    EXPECT_EQ(events.Texts(),
              std::vector<std::string>{"\t\tКласс \"TTestCounter\" из \"" + second +
                                       "\" уже есть в \"" + first + "\"; используется \"" +
                                       first + "\""});
    EXPECT_TRUE(ui.dialogs.shown().empty());
}

TEST_F(PluginTest, EmptyOrMissingFolderGivesTheBuiltInClasses)
{
    for (const std::string& path : {plugins, folder.path() + "/none"}) {
        CModulesFactory catalogue(path, &env, &recorder);
        EXPECT_EQ(catalogue.Count(), 3);
        EXPECT_EQ(catalogue.GetInfoString(),
                  "libController.so, вер. 1.0 (Internal module)\n"
                  "libController.so, вер. 1.0 (Internal module)\n"
                  "libController.so, вер. 1.0 (Internal module)");
        EXPECT_EQ(catalogue.GetClass(3), "");
        EXPECT_EQ(ui.Asserts("GetModuleFactory(dIndex, &pFactory, &nFactoryIndex)==0"), 1);
        ui.dialogs.clear();
    }
    EXPECT_TRUE(events.Texts().empty());
}

// ---------------------------------------------------------------- the cache and the probe

// A second catalogue over an unchanged folder lists the same classes, files and version data,
// logs and reports the same (the failures, the duplicate with both files), and opens none of
// the libraries that answered, not even for their version data. A cache that is gone is
// written again.
TEST_F(PluginTest, CachedCatalogueIsTheSameAndOpensNoLibrary)
{
    const std::string first = Install(TEST_COUNTER_LIBRARY, "libA.so");
    const std::string second = Install(TEST_COUNTER_LIBRARY, "libB.so");
    const std::string witness = Install(PROBE_WITNESS_LIBRARY);
    Install(TEST_GENERATOR_LIBRARY);
    Install(NO_PLUGIN_NAME_LIBRARY);
    std::ofstream(plugins + "/notalibrary.so") << "this is text, not ELF";

    const SBuilt probed = Build();
    EXPECT_EQ(probed.probes, 1);
    ASSERT_EQ(probed.listing.size(), 7u);
    EXPECT_EQ(probed.listing[5], "TWitness " + witness);
    const std::string duplicate = "\t\tКласс \"TTestCounter\" из \"" + second +
                                  "\" уже есть в \"" + first + "\"; используется \"" + first + "\"";
    const std::vector<std::string> expectedEvents{
        duplicate,
        std::string(kFailed) + ": " + plugins + "/libNoPluginName.so: undefined symbol: GetPluginName",
        std::string(kFailed) + ": " + plugins + "/notalibrary.so: file too short"};
    EXPECT_EQ(probed.events, expectedEvents);
    EXPECT_EQ(probed.reports.size(), 2u);
    EXPECT_NE(probed.info.find("libProbeWitness.so, вер. 1.0.0 (Probe test library)\n"),
              std::string::npos)
        << probed.info;
    ASSERT_NE(CacheFile(), "");
    EXPECT_EQ(fs::status(CacheFile()).permissions() & fs::perms::all, fs::perms::owner_read |
                                                                          fs::perms::owner_write);

    const SBuilt cached = Build();
    EXPECT_EQ(cached.probes, 0);
    EXPECT_EQ(cached.listing, probed.listing);
    EXPECT_EQ(cached.info, probed.info);
    EXPECT_EQ(cached.events, probed.events);
    EXPECT_EQ(cached.reports, probed.reports);
    EXPECT_FALSE(InProcess(witness));

    fs::remove_all(folder.path() + "/cache");
    EXPECT_EQ(Build().probes, 1);
    EXPECT_EQ(Build().probes, 0);
    // No file besides the cache was left behind by its writing.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() + "/cache/plotara/plugins"),
                            fs::directory_iterator()),
              1);
}

// A library that is new, or whose file changed in any way the file system records, is probed
// again; the others are not.
TEST_F(PluginTest, NewOrChangedLibraryIsProbedAgain)
{
    struct SCase {
        const char* what;
        std::function<void(const std::string& witness)> change;
        int probes;
        const char* className;
        std::size_t listed;
    };
    const auto setTimes = [](const std::string& path, const timespec& modified) {
        const timespec times[2] = {modified, modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    const std::vector<SCase> cases{
        {"a new library",
         [&](const std::string&) { Install(PROBE_WITNESS_LIBRARY, "libWitness2.so"); }, 1,
         "TWitness", 6},
        {"the modification time",
         [&](const std::string& w) { setTimes(w, timespec{1000000000, 5}); }, 1, "TWitness", 5},
        {"rewritten with the same size and modification time",
         [&](const std::string& w) {
             struct stat st {};
             ASSERT_EQ(::stat(w.c_str(), &st), 0);
             fs::copy_file(PROBE_WITNESS_LIBRARY, w, fs::copy_options::overwrite_existing);
             setTimes(w, st.st_mtim);
         },
         1, "TWitness", 5},
        {"replaced by another library",
         [&](const std::string& w) {
             fs::remove(w);
             fs::copy_file(TEST_GENERATOR_LIBRARY, w);
         },
         0, "TTestGenerator", 5},
    };
    for (const SCase& c : cases) {
        fs::remove_all(plugins);
        fs::create_directories(plugins);
        const std::string witness = Install(PROBE_WITNESS_LIBRARY);
        Install(TEST_COUNTER_LIBRARY);
        Build();
        ASSERT_EQ(Build().probes, 0) << c.what;

        c.change(witness);
        const SBuilt after = Build();
        EXPECT_EQ(after.probes, c.probes) << c.what;
        EXPECT_EQ(after.listing.size(), c.listed) << c.what;
        EXPECT_EQ(after.listing[3], std::string(c.className) + " " + witness) << c.what;
        // Probed once per version: the next catalogue takes it from the cache.
        const SBuilt again = Build();
        EXPECT_EQ(again.probes, 0) << c.what;
        EXPECT_EQ(again.listing, after.listing) << c.what;
    }
}

// A cache file that is not exactly what was written, or that someone else could have written,
// is not trusted: the libraries are probed again and the cache is written anew.
TEST_F(PluginTest, CorruptOrUntrustedCacheIsRebuilt)
{
    const std::string witness = Install(PROBE_WITNESS_LIBRARY);
    Install(TEST_COUNTER_LIBRARY);
    const SBuilt reference = Build();
    const std::string cache = CacheFile();
    ASSERT_NE(cache, "");
    const std::string good = ReadFile(cache);
    ASSERT_NE(good, "");
    const auto replace = [&](const std::string& bytes) {
        fs::remove_all(cache);
        std::ofstream(cache, std::ios::binary) << bytes;
        fs::permissions(cache, fs::perms::owner_read | fs::perms::owner_write);
    };
    auto renamed = good;
    renamed.replace(renamed.find("TWitness"), 8, "TWitnesz");
    // Files a refused cache may point to; they must stay as they are.
    const std::string elsewhere = folder.path() + "/elsewhere";
    std::ofstream(elsewhere) << "not the cache's";
    const std::string copy = folder.path() + "/copy";
    std::ofstream(copy, std::ios::binary) << good;
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    struct SCase {
        const char* what;
        std::function<void()> spoil;
        bool rewritable;
    };
    std::vector<SCase> cases{
        {"empty", [&] { replace(""); }, true},
        {"cut after a line", [&] { replace(good.substr(0, good.rfind("end "))); }, true},
        {"cut inside a line", [&] { replace(good.substr(0, good.size() - 3)); }, true},
        {"a class name changed", [&] { replace(renamed); }, true},
        {"text", [&] { replace("TWitness\n"); }, true},
        {"another folder's cache",
         [&] {
             auto other = good;
             other.replace(other.find(plugins), plugins.size(), plugins + "x");
             replace(other);
         },
         true},
        {"writable by the group",
         [&] {
             replace(good);
             fs::permissions(cache, fs::perms::group_write, fs::perm_options::add);
         },
         true},
        {"a named pipe",
         [&] {
             fs::remove_all(cache);
             ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);
         },
         true},
        {"a link to another file",
         [&] {
             fs::remove_all(cache);
             fs::create_symlink(elsewhere, cache);
         },
         true},
        {"a link to a good cache",
         [&] {
             fs::remove_all(cache);
             fs::create_symlink(copy, cache);
         },
         true},

        {"a folder",
         [&] {
             fs::remove_all(cache);
             fs::create_directories(cache);
         },
         false},
    };
    if (::geteuid() == 0)   // only root can give a file away
        cases.push_back({"another owner's",
                         [&] {
                             replace(good);
                             ASSERT_EQ(::chown(cache.c_str(), 4242, static_cast<gid_t>(-1)), 0);
                         },
                         true});
    for (const SCase& c : cases) {
        ASSERT_EQ(Build().probes, 0) << c.what;
        c.spoil();
        const SBuilt rebuilt = Build();
        EXPECT_EQ(rebuilt.probes, 1) << c.what;
        EXPECT_EQ(rebuilt.listing, reference.listing) << c.what;
        EXPECT_EQ(rebuilt.events, reference.events) << c.what;
        if (c.rewritable) {
            EXPECT_EQ(ReadFile(cache), good) << c.what;
            // Repaired: a regular file of this user's own, 0600, that the next start trusts.
            struct stat st {};
            ASSERT_EQ(::lstat(cache.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
            EXPECT_EQ(st.st_uid, ::geteuid()) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
            EXPECT_EQ(Build().probes, 0) << c.what;
            EXPECT_EQ(ReadFile(elsewhere), "not the cache's") << c.what;
            EXPECT_EQ(ReadFile(copy), good) << c.what;
        } else {
            fs::remove_all(cache);
            Build();
        }
    }
}

// A library that crashes, aborts or ends the process while it is probed, or throws from
// GetPluginName, is reported with its file and what happened, and skipped; this process goes
// on and the libraries after it are probed (once each). The failure is remembered: the next
// catalogue skips the library with one log line, without probing it or reporting it again,
// until its file changes.
TEST_F(PluginTest, LibraryThatFailsItsProbeIsReportedAndSkipped)
{
    const std::string counter = Install(TEST_COUNTER_LIBRARY);
    const std::string witness = Install(PROBE_WITNESS_LIBRARY);   // after the trap
    const std::vector<std::pair<std::string, std::string>> cases{
        {Install(PROBE_TRAP_LIBRARY),
         "the probe ended by signal SIGILL (Illegal instruction) while loading the library"},
        {Install(PROBE_ABORT_LIBRARY),
         "the probe ended by signal SIGABRT (Aborted) while loading the library"},
        {Install(PROBE_EXIT_LIBRARY), "the probe ended with exit status 0 while loading the library"},
        {Install(PROBE_THROW_LIBRARY), "GetPluginName threw: no name today"},
    };
    const std::string remembered = " (at an earlier start; probed again when the file changes)";
    for (int round = 0; round < 3; ++round) {
        if (round == 2)   // every failing library's file changes: all are probed again
            for (const auto& [library, reason] : cases)
                fs::last_write_time(library, fs::last_write_time(library) - std::chrono::hours(1));
        const SBuilt built = Build();
        ASSERT_EQ(built.listing.size(), 5u) << round;
        EXPECT_EQ(built.listing[3], "TWitness " + witness) << round;
        EXPECT_EQ(built.listing[4], "TTestCounter " + counter) << round;
        EXPECT_EQ(built.probes, round == 0 ? 1 : 0) << round;
        EXPECT_EQ(built.events.size(), cases.size()) << round;
        EXPECT_EQ(built.reports.size(), round == 1 ? 0u : cases.size()) << round;
        for (const auto& [library, reason] : cases) {
            const std::string line = std::string(kFailed) + ": " + library + ": " + reason;
            EXPECT_TRUE(events.Contains(round == 1 ? line + remembered : line))
                << library << " " << round;
            EXPECT_EQ(ui.Asserts("PackageModule!=NULL\r\n(" + library + ": " + reason + ")"),
                      round == 1 ? 0 : 1)
                << library << " " << round;
            EXPECT_FALSE(InProcess(library)) << library;
        }
    }
}

// Zombie children of this process (ended, not reaped).
int UnreapedChildren()
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        int parent = 0;
        if (rest >> state >> parent && parent == ::getpid() && state == 'Z')
            ++count;
    }
    return count;
}

// A library whose static constructor never returns: its probe is killed at the time-out and
// reaped, the library is reported ("no answer within") and the libraries after it are probed
// by a new process. The next catalogue skips it without waiting, until its file changes.
TEST_F(PluginTest, LibraryThatNeverAnswersIsKilledAtTheTimeOutAndRemembered)
{
    struct SRestore {
        std::chrono::seconds before = Platform::SetPluginProbeTimeout(std::chrono::seconds(1));
        ~SRestore() { Platform::SetPluginProbeTimeout(before); }
    } restore;
    EXPECT_EQ(Platform::SetPluginProbeTimeout(std::chrono::seconds(1)), std::chrono::seconds(1));
    const std::string counter = Install(TEST_COUNTER_LIBRARY);
    const std::string hang = Install(PROBE_HANG_LIBRARY);
    const std::string witness = Install(PROBE_WITNESS_LIBRARY);   // after the hanging one
    const std::string reason = "the probe gave no answer within 1 s while loading the library";
    const std::string line = std::string(kFailed) + ": " + hang + ": " + reason;
    const std::string remembered =
        line + " (at an earlier start; probed again when the file changes)";

    const SBuilt first = Build();
    ASSERT_EQ(first.listing.size(), 5u);
    EXPECT_EQ(first.listing[3], "TWitness " + witness);
    EXPECT_EQ(first.listing[4], "TTestCounter " + counter);
    EXPECT_EQ(first.probes, 1);
    EXPECT_EQ(first.events, std::vector<std::string>{line});
    EXPECT_EQ(ui.Asserts("PackageModule!=NULL\r\n(" + hang + ": " + reason + ")"), 1);
    EXPECT_EQ(UnreapedChildren(), 0);
    EXPECT_FALSE(InProcess(hang));

    const SBuilt second = Build();
    EXPECT_EQ(second.listing, first.listing);
    EXPECT_EQ(second.probes, 0);
    EXPECT_EQ(second.events, std::vector<std::string>{remembered});
    EXPECT_TRUE(second.reports.empty());

    // Changed: probed (and killed) again.
    fs::last_write_time(hang, fs::last_write_time(hang) - std::chrono::hours(1));
    const SBuilt changed = Build();
    EXPECT_EQ(changed.listing, first.listing);
    EXPECT_EQ(changed.events, std::vector<std::string>{line});
    EXPECT_EQ(changed.reports.size(), 1u);
    EXPECT_EQ(UnreapedChildren(), 0);
}

// A plug-in folder that others may write, or that belongs to another user, is not loaded from:
// one log line names it, and the catalogue holds only the built-in classes.
TEST_F(PluginTest, PluginFolderThatOthersMayChangeIsRefused)
{
    Install(TEST_COUNTER_LIBRARY);
    Install(PROBE_WITNESS_LIBRARY);
    const std::string prefix = "\t\tPlug-in folder refused, nothing loaded from it: " + plugins + ": ";
    struct SCase {
        const char* what;
        fs::perms mode;
        uid_t owner;
        std::string event;   // empty: the folder is used
    };
    const std::vector<SCase> cases{
        {"0777", fs::perms::all, ::geteuid(), prefix + "others may write it"},
        {"0775", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                     fs::perms::others_exec, ::geteuid(), prefix + "its group may write it"},
        {"another owner", fs::perms::owner_all, 4242,
         prefix + "its owner (uid 4242) is neither root nor this user"},
        {"0755 of this user",
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         ::geteuid(), ""},
    };
    for (const SCase& c : cases) {
        fs::permissions(plugins, c.mode);
        if (c.owner != ::geteuid() && ::chown(plugins.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
            std::cout << "[ skipped case ] " << c.what << ": cannot give the folder away\n";
            continue;
        }
        const SBuilt built = Build();
        ASSERT_EQ(::chown(plugins.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        if (c.event.empty()) {
            EXPECT_EQ(built.listing.size(), 5u) << c.what;
            EXPECT_TRUE(built.events.empty()) << c.what;
        } else {
            EXPECT_EQ(built.listing.size(), 3u) << c.what;
            EXPECT_EQ(built.probes, 0) << c.what;
            EXPECT_EQ(built.events, std::vector<std::string>{c.event}) << c.what;
        }
    }
}

// ---------------------------------------------------------------- loading with the nodes

TEST_F(PluginTest, LibraryStaysLoadedExactlyWhileOneOfItsNodesLives)
{
    const std::string generator = Install(TEST_GENERATOR_LIBRARY);
    auto catalogue = std::make_unique<CModulesFactory>(plugins, &env, &recorder);
    const int index = IndexOf(*catalogue, "TTestGenerator");
    ASSERT_EQ(index, 3);
    EXPECT_FALSE(InProcess(generator));

    IBasePluginInterface* first = nullptr;
    IBasePluginInterface* second = nullptr;
    ASSERT_EQ(catalogue->CreateInstance(first, index, "g1"), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "g1");
    EXPECT_EQ(first->GetClassNameA(), "TTestGenerator");
    EXPECT_TRUE(InProcess(generator));
    ASSERT_EQ(catalogue->CreateInstance(second, index, "g2"), 0);

    // Version data are read while the library is loaded, and after, without keeping it.
    EXPECT_EQ(catalogue->GetDescription(index), "Test Generator node");

    EXPECT_EQ(catalogue->DestroyInstance(first), 0);
    EXPECT_TRUE(InProcess(generator));
    EXPECT_EQ(catalogue->DestroyInstance(second), 0);
    EXPECT_FALSE(InProcess(generator));
    EXPECT_EQ(catalogue->DestroyInstance(second), FlowCore::PLT_ERROR_NO_MODULE);
    EXPECT_EQ(catalogue->GetVersion(index), "1.0.0");
    EXPECT_FALSE(InProcess(generator));

    // A node is destroyed only by the catalogue that made it; the catalogue destroys what is
    // left when it goes, and the library with it.
    ASSERT_EQ(catalogue->CreateInstance(first, index, "g3"), 0);
    {
        CModulesFactory other(plugins, &env, &recorder);
        EXPECT_EQ(other.DestroyInstance(first), FlowCore::PLT_ERROR_NO_MODULE);
    }
    EXPECT_TRUE(InProcess(generator));
    catalogue.reset();
    EXPECT_FALSE(InProcess(generator));
}

// A node library that gives no node: the creation fails with a code and no node.
TEST_F(PluginTest, FailedCreationGivesAFailureAndNoNode)
{
    const std::string library = Install(NULL_NODE_LIBRARY);
    const std::string counter = Install(TEST_COUNTER_LIBRARY);
    CModulesFactory catalogue(plugins, &env, &recorder);
    const int nullIndex = IndexOf(catalogue, "TNullNode");
    ASSERT_GE(nullIndex, 3);

    IBasePluginInterface* node = reinterpret_cast<IBasePluginInterface*>(&catalogue);
    EXPECT_NE(catalogue.CreateInstance(node, nullIndex, "n"), 0);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(ui.Asserts("plugin != NULL"), 1);
    EXPECT_FALSE(InProcess(library));

    // A library removed after probing cannot be loaded any more.
    fs::remove(counter);
    node = reinterpret_cast<IBasePluginInterface*>(&catalogue);
    EXPECT_NE(catalogue.CreateInstance(node, IndexOf(catalogue, "TTestCounter"), "c"), 0);
    EXPECT_EQ(node, nullptr);

    // Indices outside the catalogue; the built-in classes come from the controller itself.
    EXPECT_EQ(catalogue.CreateInstance(node, catalogue.Count(), "x"), FlowCore::PLT_ERROR_NO_CLASS);
    EXPECT_EQ(catalogue.CreateInstance(node, -1, "x"), FlowCore::PLT_ERROR_NO_CLASS);
    EXPECT_EQ(node, nullptr);
    ASSERT_EQ(catalogue.CreateInstance(node, 0, "x"), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassNameA(), "TPluginScheme");
    EXPECT_EQ(catalogue.DestroyInstance(node), 0);

    // A scheme using the class reports the failed creation.
    CTestScheme scheme(&catalogue, &env, &recorder);
    const std::string path = folder.path() + "/null.qms";
    WriteBytes(path, SchemeXml("<node name=\"n\" class=\"TNullNode\"/>"));
    EXPECT_EQ(scheme.Open(path.c_str()), -1);
    EXPECT_EQ(scheme.GetPluginCount(), 0u);
    EXPECT_EQ(ui.Messages().back().text, "Ошибка при создании модуля \"n\" класса \"TNullNode\"");
}

TEST_F(PluginTest, LibraryFactoryOnItsOwn)
{
    CModulesFactoryDLL empty;
    EXPECT_EQ(empty.LoadPackage(), -1);
    EXPECT_EQ(empty.GetFileName(0), "");
    EXPECT_EQ(empty.Count(), 1);
    EXPECT_EQ(empty.GetInfoString(), "");

    const std::string counter = Install(TEST_COUNTER_LIBRARY);
    CModulesFactoryDLL factory(counter.c_str());
    EXPECT_EQ(factory.GetClass(0), "TTestCounter");
    EXPECT_EQ(factory.GetFileName(0), counter);
    EXPECT_FALSE(InProcess(counter));
    EXPECT_EQ(factory.LoadPackage(), 0);
    EXPECT_EQ(factory.LoadPackage(), -1);   // already loaded
    EXPECT_TRUE(InProcess(counter));

    IBasePluginInterface* node = nullptr;
    ASSERT_EQ(factory.CreateInstance(node, 0, "c"), 0);
    EXPECT_EQ(factory.UnloadPackage(), -1);   // a node lives
    EXPECT_TRUE(InProcess(counter));

    // A new package destroys the nodes of the old one first.
    EXPECT_EQ(factory.SetPluginPackage(folder.path().c_str()), -1);
    EXPECT_FALSE(InProcess(counter));
    EXPECT_EQ(factory.GetClass(0), "");
    EXPECT_EQ(factory.GetFileName(0), "");
    bool logged = false;
    for (const std::string& text : events.Texts())
        logged |= text.rfind(std::string(kFailed) + ": " + folder.path() + ": ", 0) == 0 &&
                  text.size() > std::string(kFailed).size() + folder.path().size() + 4;
    EXPECT_TRUE(logged);
    EXPECT_EQ(factory.GetVersion(1), "");
    EXPECT_EQ(ui.Asserts("dIndex==0"), 1);
}

// ---------------------------------------------------------------- the built-in classes

FlowCore::IBasePluginInterface* MakePort(int index, Controller::IModulesFactory*,
                                         FlowCore::IEnvironmentInterface*, Controller::IProcessor*)
{
    struct TPort : FlowCore::CBasePlugin {
        std::string GetClassNameA() override { return "TPort"; }
        int Register(PLCore::CXmlNode) override { return 0; }
        int Initialize(PLCore::CXmlNode) override { return 0; }
        int Finalize() override { return 0; }
    };
    return index == 1 ? new TPort() : nullptr;
}

TEST_F(PluginTest, InternalFactoryMakesOnlyItsThreeClasses)
{
    CModulesFactoryInternal internal(nullptr, &env, &recorder);
    EXPECT_EQ(internal.Count(), 3);
    EXPECT_EQ(internal.GetInfoString(), "info");
    EXPECT_EQ(internal.GetClass(3), "");
    EXPECT_EQ(internal.GetFileName(2), internal.GetFileName(0));

    IBasePluginInterface* node = nullptr;
    EXPECT_EQ(internal.CreateInstance(node, 3, "x"), FlowCore::PLT_ERROR_NO_CLASS);
    EXPECT_EQ(node, nullptr);
    // The controller's own maker of the built-in nodes.
    ASSERT_EQ(internal.CreateInstance(node, 2, "out"), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassNameA(), "TPluginSchemeOutput");
    EXPECT_EQ(node->Name(), "out");
    EXPECT_EQ(internal.DestroyInstance(node), 0);
    node = nullptr;

    CModulesFactoryInternal::SetNodeMaker(&MakePort);
    EXPECT_NE(internal.CreateInstance(node, 0, "scheme"), 0);
    ASSERT_EQ(internal.CreateInstance(node, 1, "port"), 0);
    CModulesFactoryInternal::SetNodeMaker(nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Name(), "port");
    EXPECT_EQ(internal.DestroyInstance(node), 0);
    EXPECT_EQ(internal.DestroyInstance(node), FlowCore::PLT_ERROR_NO_MODULE);
}

// ---------------------------------------------------------------- schemes of plug-in nodes

// The two-node scheme runs with its nodes from the libraries, which leave with the nodes.
TEST_F(PluginTest, TwoNodeSchemeRunsWithPlugInNodes)
{
    const std::string generator = Install(TEST_GENERATOR_LIBRARY);
    const std::string counter = Install(TEST_COUNTER_LIBRARY);
    Controller::CProcessor processor;
    CModulesFactory catalogue(plugins, &env, &processor);
    const std::string path = folder.path() + "/two.qmz";
    WriteBytes(path, Pack(TwoNodeScheme()));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CTestScheme scheme(&catalogue, &env, &processor);
        ASSERT_EQ(scheme.Open(path.c_str()), 0) << ::testing::PrintToString(ui.Texts());
        EXPECT_TRUE(InProcess(generator));
        EXPECT_TRUE(InProcess(counter));
        scheme.InitializeNodes(&env, false);
        scheme.SetInitialized(true);
        ASSERT_EQ(processor.ThreadStart(), 0);
        EXPECT_TRUE(Platform::PumpUntil([&] { return SavedCount(scheme) == 1000; },
                                        std::chrono::seconds(30)));
        EXPECT_TRUE(scheme.WaitForModulesReadyFinalize());
        processor.ThreadStop(5000);
        scheme.FinalizeNodes();
        scheme.Close();
        EXPECT_FALSE(InProcess(generator));
        EXPECT_FALSE(InProcess(counter));
    }
    EXPECT_TRUE(ui.Messages().empty());
}

// ---------------------------------------------------------------- version data

TEST(ProgramInfo, ReadsTheVersionDataOfModules)
{
    CProgramInfo info;
    EXPECT_EQ(info.GetDescription(), "");

    // The running program.
    ASSERT_TRUE(info.OpenInfo(Platform::ProgramPath()));
    EXPECT_EQ(info.GetDescription(), "Plug-in library tests");
    EXPECT_EQ(info.GetVersion(), "2.5.1");
    EXPECT_EQ(info.GetCopyright(), "(c) Тест");
    EXPECT_EQ(info.GetProductName(), "Plotara tests");
    EXPECT_EQ(info.GetProductVersion(), "2.5");
    EXPECT_EQ(info.GetValue("Comments"), "");

    // A library the program links, and one it does not (opening again drops the first data).
    ASSERT_TRUE(info.OpenInfo(CONTROLLER_LIBRARY));
    EXPECT_EQ(info.GetDescription(), "Scheme controller");
    ASSERT_TRUE(info.OpenInfo(TEST_COUNTER_LIBRARY));
    EXPECT_EQ(info.GetDescription(), "Test Counter node");
    EXPECT_EQ(info.GetProductName(), "Plotara");
    EXPECT_FALSE(Loaded(TEST_COUNTER_LIBRARY));

    // No data: a library without them (whose dependencies have theirs), another language
    // only, no library at all, no file.
    for (const char* path : {NO_PLUGIN_NAME_LIBRARY, OTHER_LANGUAGE_LIBRARY, "/etc/hostname",
                             "/nonexistent/file.so", ""}) {
        SCOPED_TRACE(path);
        const bool opened = info.OpenInfo(path);
        EXPECT_EQ(opened, std::string(path) == OTHER_LANGUAGE_LIBRARY);
        EXPECT_EQ(info.GetDescription(), "");
        EXPECT_EQ(info.GetVersion(), "");
    }
    info.OpenInfo(CONTROLLER_LIBRARY);
    info.Close();
    EXPECT_EQ(info.GetDescription(), "");
}

} // namespace
