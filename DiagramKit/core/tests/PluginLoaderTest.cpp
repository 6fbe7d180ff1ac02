// The display's plug-in loader: which libraries a factory keeps, objects through the libraries'
// exports, unloading after the last object, and real libraries through dlopen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "DiagramKit/DiagErrors.h"
#include "DiagramKit/PluginManager.h"
#include "DiagramKitTestSupport/FakePlugins.h"
#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/TempHome.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// The constructor loads each file that fits the mask, asks it for its type and keeps it only if
// that begins with the given kind. One kind thus covers both FILTER_DYNAMIC and FILTER_STATIC.
TEST(PluginLoaderTest, KeepsLibrariesWhoseTypeBeginsWithTheKind)
{
    AssertCapture asserts;
    FakePluginLoader loader;
    loader.Add("FltA.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
    loader.Add("FltB.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "STATISTICS", "FILTER_STATIC"));
    loader.Add("FltC.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "Scale", "PROPPAGE"));
    loader.Add("FltD.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "", "FILTER_STATIC"));
    // The comparison is case-sensitive: filter_static does not begin with FILTER.
    loader.Add("FltE.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "X", "filter_static"));
    loader.Add("SheetA.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "Main", "PROPPAGE"));
    loader.Add("FltF.txt", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "TXT", "FILTER_STATIC"));

    CModulesFactory filters("FILTER", loader.folder.path().c_str(), "/Flt*.so");
    // The indexes used below count kept libraries only, so a wrong count must stop the test here.
    ASSERT_EQ(filters.Count(), 2);
    EXPECT_EQ(filters.GetName(0), "QUANTITY");
    EXPECT_EQ(filters.GetType(0), "FILTER_DYNAMIC");
    EXPECT_EQ(filters.GetName(1), "STATISTICS");
    EXPECT_EQ(filters.GetType(1), "FILTER_STATIC");
    // The refused libraries were loaded, asked and unloaded again; files outside the mask
    // were never loaded.
    EXPECT_EQ(loader.loads["FltC.so"], 1);
    EXPECT_EQ(loader.unloads["FltC.so"], 1);
    EXPECT_EQ(loader.unloads["FltD.so"], 1);
    EXPECT_EQ(loader.unloads["FltE.so"], 1);
    EXPECT_EQ(loader.loads["SheetA.so"], 0);
    EXPECT_EQ(loader.loads["FltF.txt"], 0);

    // A second factory over the same folder picks its own libraries by mask and kind, independent
    // of the first.
    CModulesFactory pages("PROPPAGE", loader.folder.path().c_str(), "/Sheet*.so");
    ASSERT_EQ(pages.Count(), 1);
    EXPECT_EQ(pages.GetName(0), "Main");
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST(PluginLoaderTest, MissingOrEmptyFolderGivesNoPlugins)
{
    FakePluginLoader loader;
    CModulesFactory empty("FILTER", loader.folder.path().c_str(), "/Flt*.so");
    EXPECT_EQ(empty.Count(), 0);
    // A folder that does not exist is treated like an empty one: the factory is still usable and
    // holds nothing.
    CModulesFactory missing("FILTER", (loader.folder.path() + "/none").c_str(), "/Flt*.so");
    EXPECT_EQ(missing.Count(), 0);
}

// A library stays loaded while at least one of its objects lives. The load and unload counters are
// followed through two objects, their destruction and a third object made later.
TEST(PluginLoaderTest, UnloadsAfterTheLastObjectAndLoadsAgainOnDemand)
{
    AssertCapture asserts;
    FakePluginLoader loader;
    loader.Add("FltA.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
    loader.Add("FltB.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "STATISTICS", "FILTER_STATIC"));
    CModulesFactory factory("FILTER", loader.folder.path().c_str(), "/Flt*.so");
    ASSERT_EQ(factory.Count(), 2);

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(factory.CreateInstance(first, 0), 0);
    ASSERT_EQ(factory.CreateInstance(second, 0), 0);
    ASSERT_NE(first, nullptr);
    // The object travels as void*, so it must first be cast back to CFilter*; dynamic_cast needs a
    // polymorphic type to start from.
    EXPECT_NE(dynamic_cast<CDynamicFilter*>(static_cast<CFilter*>(first)), nullptr);
    // Still one load: the one made while scanning the folder serves both objects.
    EXPECT_EQ(loader.loads["FltA.so"], 1);

    // A foreign pointer is refused by every library.
    int foreign = 0;
    EXPECT_EQ(factory.DestroyInstance(&foreign), -2);

    EXPECT_EQ(factory.DestroyInstance(first), 0);
    // The second object still runs code from this library, so unloading now would leave it without
    // its code and virtual table.
    EXPECT_EQ(loader.unloads["FltA.so"], 0);
    EXPECT_EQ(factory.DestroyInstance(second), 0);
    EXPECT_EQ(loader.unloads["FltA.so"], 1);
    // The factory no longer knows this pointer, so a second destroy gets the same -2 as a foreign
    // pointer.
    EXPECT_EQ(factory.DestroyInstance(second), -2);

    void* again = nullptr;
    ASSERT_EQ(factory.CreateInstance(again, 0), 0);
    EXPECT_NE(again, nullptr);
    // The name and type stay known without the library in memory; creating an object brings it
    // back with a second load.
    EXPECT_EQ(loader.loads["FltA.so"], 2);
    EXPECT_EQ(factory.DestroyInstance(again), 0);
    EXPECT_EQ(loader.unloads["FltA.so"], 2);
    EXPECT_TRUE(asserts.Expressions().empty());
}

// The object is deliberately left undestroyed. The factory's destructor has to destroy it first
// and unload the library after that, since the object's destructor is code inside the library.
TEST(PluginLoaderTest, DestroyingTheFactoryDestroysItsObjects)
{
    FakePluginLoader loader;
    loader.Add("FltA.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
    {
        CModulesFactory factory("FILTER", loader.folder.path().c_str(), "/Flt*.so");
        void* object = nullptr;
        ASSERT_EQ(factory.CreateInstance(object, 0), 0);
    } // under AddressSanitizer a kept object would be reported as leaked
    EXPECT_EQ(loader.unloads["FltA.so"], 1);
}

// GetModuleFactory translates an index over all kept plug-ins into a library and an index within
// that library. Here there is one library with one plug-in, so 0 maps to 0 and 1 is out of range.
TEST(PluginLoaderTest, LibraryIndexesAndTheirChecks)
{
    AssertCapture asserts;
    FakePluginLoader loader;
    loader.Add("FltA.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
    CModulesFactory factory("FILTER", loader.folder.path().c_str(), "/Flt*.so");
    IModulesFactory* library = nullptr;
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int inner = -1;
    EXPECT_EQ(factory.GetModuleFactory(0, &library, &inner), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(factory.GetModuleFactory(1, &library, &inner), -1);
    EXPECT_EQ(factory.GetName(1), "");
    // The failed call above left library pointing at FltA.so. Its own GetName reports the bad
    // index through an assertion, yet still answers with its one name.
    EXPECT_EQ(library->GetName(1), "QUANTITY");
    // The first expression comes from the factory's GetName, the second from the library's. They
    // are compared as source text, so renaming a variable in those assertions changes this test
    // too.
    EXPECT_EQ(asserts.Expressions(),
              (std::vector<std::string>{"GetModuleFactory(dIndex, &pFactory, &nFactoryIndex)==0",
                                        "nIndex==0"}));
}

TEST(PluginLoaderTest, ErrorTexts)
{
    // Codes without a text of their own, such as -3 and the positive 1, share the last one.
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, "Нет ошибок"},
                 {-2, "Плагина с таким именем нет"},
                 {-4, "Ошибка инициализации фильтра"},
                 {-10, "Трассы с таким именем нет"},
                 {-3, "Неизвестная ошибка"},
                 {1, "Неизвестная ошибка"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetErrorDescription(c.code), c.text) << c.code;
}

// Real libraries through dlopen: the test plug-ins built beside the suite.
TEST(PluginLoaderTest, RealLibrariesLoadThroughDlopen)
{
    AssertCapture asserts;
    // A missing folder would only show up as a count of 0, so it is ruled out first.
    ASSERT_TRUE(std::filesystem::is_directory(DIAGRAMKIT_TEST_PLUGIN_DIR));
    CModulesFactory factory("FILTER", DIAGRAMKIT_TEST_PLUGIN_DIR, "/Flt*.so");
    // FltTestPage.so declares a page and is refused by the filter factory.
    ASSERT_EQ(factory.Count(), 4);
    int doubling = -1;
    // The plug-in is looked up by name, so the test does not depend on the order in which the
    // folder is read.
    for (int i = 0; i < factory.Count(); ++i) {
        EXPECT_NE(factory.GetName(i), "Scale");
        if (factory.GetName(i) == "QUANTITY")
            doubling = i;
    }
    ASSERT_GE(doubling, 0);
    EXPECT_EQ(factory.GetType(doubling), "FILTER_DYNAMIC");
    void* object = nullptr;
    ASSERT_EQ(factory.CreateInstance(object, doubling), 0);
    // The plug-in's class passes dynamic_cast in this library's type information.
    auto* dynamic = dynamic_cast<CDynamicFilter*>(static_cast<CFilter*>(object));
    ASSERT_NE(dynamic, nullptr);
    bool restart = false;
    int size = 2, offset = 0, count = 2;
    // Allocated with new[] because a filter may replace the arrays passed by reference; whoever
    // holds the pointers afterwards releases them with delete[].
    double* x = new double[2]{1, 2};
    double* y = new double[2]{3, 4};
    double* z = nullptr;
    const double* before = y;
    dynamic->ProcessDataEx(restart, size, offset, count, x, y, z, nullptr);
    // The filter puts an array of its own into y. Only the old address is compared; before must
    // not be read through after the call.
    EXPECT_NE(y, before);
    EXPECT_EQ(y[0], 6.0);
    EXPECT_EQ(y[1], 8.0);
    delete[] x;
    delete[] y;
    EXPECT_EQ(factory.DestroyInstance(object), 0);
    // Destroying the only object closed the library, so this goes through dlopen again, and the
    // type check has to hold for the new load as well.
    void* again = nullptr;
    ASSERT_EQ(factory.CreateInstance(again, doubling), 0);
    EXPECT_NE(dynamic_cast<CDynamicFilter*>(static_cast<CFilter*>(again)), nullptr);
    EXPECT_EQ(factory.DestroyInstance(again), 0);
    EXPECT_TRUE(asserts.Expressions().empty());
}

// The texts published through the event log while it lives.
class EventCapture {
public:
    // The pair of function and this is what identifies the subscription, so the destructor passes
    // the same pair.
    EventCapture() { PLCore::LogEventSubscribe(&Record, this); }
    ~EventCapture() { PLCore::LogEventUnsubscribe(&Record, this); }
    // A copy would have an address that was never subscribed, and its destructor would try to
    // unsubscribe it.
    EventCapture(const EventCapture&) = delete;
    EventCapture& operator=(const EventCapture&) = delete;
    // Hands over the texts and leaves the list empty, so each check sees only the events since the
    // previous Take.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_texts, {});
    }

private:
    // Static because the log takes a plain function pointer; the object comes back through
    // context. The lock covers events logged from another thread during a Take.
    static int Record(const char* text, void* context, std::int16_t)
    {
        auto* self = static_cast<EventCapture*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_texts.push_back(text ? text : "");
        return 0;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A folder of real filter libraries: one crashes while it is loaded, one notes its loads, one
// behaves. The crashing one is probed in a process of its own and left out (this process goes
// on); the answers are cached, so the next factory probes nothing and skips the crashing one
// with one line until its file changes.
class PluginProbeTest : public ::testing::Test {
protected:
    PluginProbeTest()
    {
        plugins = folder.path() + "/diagram_plugins";
        std::filesystem::create_directories(plugins);
        // The factory refuses a folder that its group or others may write, and what
        // create_directories sets depends on the umask, so the mode is set explicitly.
        std::filesystem::permissions(plugins, std::filesystem::perms::owner_all);
        // A cache inside the temporary folder makes each test start without stored answers and
        // keeps the user's own cache out of it.
        env.set("XDG_CACHE_HOME", (folder.path() + "/cache").c_str());
        // The path goes through the environment because a probe process inherits that, so its
        // loads land in the same log.
        env.set("PLOTARA_TEST_PLUGIN_LOG", (folder.path() + "/loads.log").c_str());
        for (const char* name : {"FltTestCrash.so", "FltTestWitness.so"})
            std::filesystem::copy_file(std::string(DIAGRAMKIT_FAULTY_PLUGIN_DIR) + "/" + name,
                                       plugins + "/" + name);
        std::filesystem::copy_file(std::string(DIAGRAMKIT_TEST_PLUGIN_DIR) + "/FltTestDoubling.so",
                                   plugins + "/FltTestDoubling.so");
    }
    // How many times the witness library has been loaded, in any process.
    int Loads() { return LineCount(folder.path() + "/loads.log"); }
    std::vector<std::string> Names(CModulesFactory& factory)
    {
        std::vector<std::string> names;
        for (int i = 0; i < factory.Count(); ++i)
            names.push_back(factory.GetName(i));
        return names;
    }

    // Declared first and so destroyed last, after the members that refer to paths inside it.
    TempFolder folder;
    ScopedEnv env;
    std::string plugins;
    EventCapture events;
};

TEST_F(PluginProbeTest, CrashingLibraryIsProbedOutsideAndLeftOut)
{
    AssertCapture asserts;
    const std::vector<std::string> kept{"QUANTITY", "SMOOTHING"};
    const std::string failed = "\t\tLoading package FAILED: " + plugins +
                               "/FltTestCrash.so: the probe ended by signal SIGILL "
                               "(Illegal instruction) while loading the library";
    {
        // The block ends the factory before the next one starts. With the library still open,
        // dlopen would return the same handle and no new load would be noted.
        CModulesFactory factory("FILTER", plugins.c_str(), "/Flt*.so");
        EXPECT_EQ(Names(factory), kept);
        EXPECT_EQ(events.Take(), std::vector<std::string>{failed});
        // Probed in another process, then loaded here.
        EXPECT_EQ(Loads(), 2);
    }
    {
        CModulesFactory factory("FILTER", plugins.c_str(), "/Flt*.so");
        EXPECT_EQ(Names(factory), kept);
        EXPECT_EQ(events.Take(),
                  std::vector<std::string>{
                      failed + " (at an earlier start; probed again when the file changes)"});
        // The total goes from 2 to 3: the cached answer spares the probe, but the kept library
        // still has to be loaded into this process.
        EXPECT_EQ(Loads(), 3);   // only loaded here
    }
    // A page factory over the same folder keeps a cache of its own.
    CModulesFactory pages("PROPPAGE", plugins.c_str(), "/Sheet*.so");
    EXPECT_EQ(pages.Count(), 0);
    // One more load makes 4. Had the page factory replaced the filter factory's cached answers, a
    // new probe would have made it 5.
    CModulesFactory factory("FILTER", plugins.c_str(), "/Flt*.so");
    EXPECT_EQ(Loads(), 4);
    EXPECT_TRUE(asserts.Expressions().empty());
}

// The folder is checked before any library in it is touched. Each refusal gives an empty factory
// and one event naming the reason.
TEST_F(PluginProbeTest, FolderThatOthersMayChangeIsRefused)
{
    AssertCapture asserts;
    const std::string prefix =
        "\t\tPlug-in folder refused, nothing loaded from it: " + plugins + ": ";
    const struct {
        std::filesystem::perms mode;
        std::string event;
    } cases[] = {
        {std::filesystem::perms::all, prefix + "others may write it"},
        {std::filesystem::perms::owner_all | std::filesystem::perms::group_all,
         prefix + "its group may write it"},
    };
    // With mode 0777 both group and others may write, and only the others are reported. Mode 0770
    // then reaches the group's message.
    for (const auto& c : cases) {
        std::filesystem::permissions(plugins, c.mode);
        CModulesFactory factory("FILTER", plugins.c_str(), "/Flt*.so");
        EXPECT_EQ(factory.Count(), 0) << c.event;
        EXPECT_EQ(events.Take(), std::vector<std::string>{c.event});
        // Zero loads in any process: the refusal comes before probing too.
        EXPECT_EQ(Loads(), 0) << c.event;
    }
    // Giving a folder to another owner needs root, so an ordinary user's run skips this case.
    if (::geteuid() == 0) {
        // The loop left the folder writable by its group; without this reset that could be the
        // reason reported instead of the owner.
        std::filesystem::permissions(plugins, std::filesystem::perms::owner_all);
        // A group of -1 tells chown to leave the group as it is.
        ASSERT_EQ(::chown(plugins.c_str(), 4242, static_cast<gid_t>(-1)), 0);
        CModulesFactory factory("FILTER", plugins.c_str(), "/Flt*.so");
        EXPECT_EQ(factory.Count(), 0);
        EXPECT_EQ(events.Take(),
                  std::vector<std::string>{prefix +
                                           "its owner (uid 4242) is neither root nor this user"});
        // Hands the folder back to the running user before the fixture is torn down.
        ASSERT_EQ(::chown(plugins.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    }
    // The folder of the test plug-ins the build made passes.
    CModulesFactory built("FILTER", DIAGRAMKIT_TEST_PLUGIN_DIR, "/Flt*.so");
    // The counterpart to the refusals: a folder with proper owner and mode still yields its four
    // filters.
    EXPECT_EQ(built.Count(), 4);
    EXPECT_TRUE(asserts.Expressions().empty());
}

} // namespace
