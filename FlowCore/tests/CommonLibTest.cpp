/*
 * Checks the helpers that find folders, expand and fold path tokens, replace text, read numbers
 * and split file names, and then the copying of default files into a fresh account. The folder
 * tests work through the environment: a fixture points HOME and the XDG variables into a temporary
 * folder, and the expected paths are built from that folder's name. The string helpers run in this
 * process over tables of cases. The copying is tested by starting a copied probe program as a
 * child, since the program folder follows from where the executable runs, and by looking at the
 * files left on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "TestSupport/AssertCapture.h"
#include "FlowCore/CommonLib.h"
#include "Platform/Paths.h"
#include "TestSupport/TempHome.h"

namespace fs = std::filesystem;
using namespace FlowCore;

namespace {

// HOME and every XDG variable pointed into a temporary folder.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path the variables below would name folders at the root of the file
        // system, such as "/home" and "/cfg". A fatal failure here also keeps the test body from
        // running.
        ASSERT_FALSE(tmp.path().empty());
        home = tmp.path() + "/home";
        env.set("HOME", home.c_str());
        env.set("XDG_CONFIG_HOME", (tmp.path() + "/cfg").c_str());
        env.set("XDG_DATA_HOME", (tmp.path() + "/data").c_str());
        env.set("XDG_DOCUMENTS_DIR", (tmp.path() + "/docs").c_str());
    }

    // Declared before env and so destroyed after it: the folder outlives the object that holds the
    // variables pointing into it.
    TempFolder tmp;
    ScopedEnv env;
    std::string home;
};

} // namespace

TEST_F(FoldersTest, EveryFolderFollowsTheXdgVariables)
{
    const std::string t = tmp.path();
    const std::string app = Platform::ProgramDir();
    // The index is the numeric value of the enumerator, so the order of the rows is bound to the
    // enum. Rows 3 and 11 name the same folder, which means that a path cannot be mapped back to
    // one enumerator.
    const std::string expected[16] = {
        app,
        t + "/cfg/Orbelan",
        t + "/cfg/Orbelan/Plotara",
        t + "/docs/orbelan plotara",
        t + "/data/orbelan shared",
        t + "/cfg/Orbelan/Plotara/detectors",
        t + "/cfg/Orbelan/Plotara/markers",
        app + "/schemes",
        app + "/schemes/resources",
        app + "/Plugins",   // where the module factory looks, one folder for both
        app + "/help",
        t + "/docs/orbelan plotara",
        t + "/cfg/Orbelan/Plotara/profiles",
        t + "/cfg/Orbelan/Plotara/defprofiles",
        t + "/cfg/Orbelan/Plotara/calkits",
        t + "/docs",
    };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(GetPLDir(static_cast<EPlotaraDirectories>(i)), expected[i]) << i;
    // Values just outside 0 to 15 give an empty string instead of a path.
    EXPECT_EQ(GetPLDir(static_cast<EPlotaraDirectories>(16)), "");
    EXPECT_EQ(GetPLDir(static_cast<EPlotaraDirectories>(-1)), "");
    EXPECT_EQ(GetConfigFileName(), t + "/cfg/Orbelan/Plotara/config.xml");
}

TEST_F(FoldersTest, WithoutXdgVariablesTheFoldersLieBelowHome)
{
    env.set("XDG_CONFIG_HOME", nullptr);
    // The XDG rules accept absolute paths only, so a relative value has to lead to the same
    // default below HOME as a missing variable does.
    env.set("XDG_DATA_HOME", "relative/ignored");
    env.set("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(GetPLDir(dirConfig), home + "/.config/Orbelan/Plotara");
    EXPECT_EQ(GetPLDir(dirShared), home + "/.local/share/orbelan shared");
    EXPECT_EQ(GetPLDir(dirDocuments), home + "/Documents");

    // The documents folder named in user-dirs.dirs wins over the default.
    WriteFile(home + "/.config/user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Мои документы/\"\n");
    // Three steps lie behind this result: the line of the other folder is passed over, $HOME is
    // replaced by the variable's value, and the closing slash is dropped. The file is rewritten
    // twice more below without any reset between, so a result remembered from an earlier lookup
    // would fail there.
    EXPECT_EQ(GetPLDir(dirDocuments), home + "/Мои документы");
    EXPECT_EQ(GetPLDir(dirUser), home + "/Мои документы/orbelan plotara");
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(GetPLDir(dirDocuments), "/srv/docs");
    WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative\"\n");
    // A value that neither is absolute nor starts with $HOME counts as if it were not there, and
    // the default comes back.
    EXPECT_EQ(GetPLDir(dirDocuments), home + "/Documents");
}

TEST_F(FoldersTest, FormatAndUnformatPath)
{
    const std::string app = GetPLDir(dirApplication);
    const std::string cfg = GetPLDir(dirConfig);
    const std::string user = GetPLDir(dirUser);
    // FormatPath turns stored into full, and UnformatPath turns full into folded. The last column
    // differs from the first where a token was written in other letter case or with a backslash:
    // "[SCHEMES]\a.qms" comes back as "[schemes]/a.qms".
    struct Case { std::string stored; std::string full; std::string folded; };
    // Some known folders lie inside others, and the deepest one has to win when folding: a file in
    // schemes/resources becomes "[resources]/r.bmp", not "[schemes]/resources/r.bmp". One string
    // can also hold several paths, parted by ";" or "|", and each of them is converted. Text
    // without a known token or folder passes through unchanged.
    const Case cases[] = {
        {"[SCHEMES]\\a.qms", app + "/schemes/a.qms", "[schemes]/a.qms"},
        {"[Config]/x.xml", cfg + "/x.xml", "[config]/x.xml"},
        {"[calkits]\\k.ckt", cfg + "/calkits/k.ckt", "[calkits]/k.ckt"},
        {"[resources]/r.bmp", app + "/schemes/resources/r.bmp", "[resources]/r.bmp"},
        {"[detectors]/d.det", cfg + "/detectors/d.det", "[detectors]/d.det"},
        {"[defprofiles]/p.plp", cfg + "/defprofiles/p.plp", "[defprofiles]/p.plp"},
        {"[profiles]/p.plp", cfg + "/profiles/p.plp", "[profiles]/p.plp"},
        {"[work]\\w.qms", user + "/w.qms", "[user]/w.qms"},   // "[work]" is never produced
        {"[user]/w.qms", user + "/w.qms", "[user]/w.qms"},
        {"[shared]/s", GetPLDir(dirShared) + "/s", "[shared]/s"},
        {"[plugins]/p.so;[help]/h", app + "/Plugins/p.so;" + app + "/help/h",
         "[plugins]/p.so;[help]/h"},
        {"[markers]/m|[MARKERS]/n", cfg + "/markers/m|" + cfg + "/markers/n",
         "[markers]/m|[markers]/n"},
        {"[application]/bin", app + "/bin", "[application]/bin"},
        {"", "", ""},
        {"/opt/other/file.qms", "/opt/other/file.qms", "/opt/other/file.qms"},
        {"[unknown]/x", "[unknown]/x", "[unknown]/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPath(c.stored), c.full) << c.stored;
        // Folding starts from the expected full path, not from what FormatPath returned, so a
        // failure in one direction does not hide or cause one in the other.
        EXPECT_EQ(UnformatPath(c.full), c.folded) << c.full;
    }
}

TEST_F(FoldersTest, UnformatPathMatchesFoldersAsTheFileSystemDoes)
{
    // Folder names differ in letter case on this file system: a folder that is only spelled
    // like a known one is another folder and keeps its own name.
    const std::string docs = GetPLDir(dirDocuments);
    const std::string cfg = GetPLDir(dirConfig);
    const std::string app = GetPLDir(dirApplication);
    const std::string other = docs + "/Orbelan Plotara/x.qms";
    EXPECT_EQ(UnformatPath(other), other);
    // The round trip matters because a path folded to the wrong token would later open a file in
    // another folder.
    EXPECT_EQ(FormatPath(UnformatPath(other)), other);
    EXPECT_EQ(UnformatPath(docs + "/orbelan plotara/x.qms"), "[user]/x.qms");
    // The misspelled part alone drops out of the match. Its parent is still a known folder, so the
    // result is the parent's token followed by the name as it was spelled.
    EXPECT_EQ(UnformatPath(cfg + "/Calkits/k"), "[config]/Calkits/k");
    EXPECT_EQ(UnformatPath(app + "/plugins/p.so"), "[application]/plugins/p.so");
    EXPECT_EQ(UnformatPath(app + "/Plugins/p.so"), "[plugins]/p.so");
    std::string upper = cfg;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of non-ASCII text have where char is signed.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A comparison that ignored letter case would give "[calkits]/k" here.
    EXPECT_EQ(UnformatPath(upper + "/calkits/k"), upper + "/calkits/k");
    // Tokens still expand in any letter case.
    EXPECT_EQ(FormatPath("[PLUGINS]/p.so"), app + "/Plugins/p.so");
}

TEST(ReplaceString, Table)
{
    struct Case { const char* text; const char* find; const char* with; const char* expected; };
    // A replacement can join with its neighbours to form the searched text again, and that is
    // replaced too: "abb" becomes "ab" and then "a". In "aaaabbbb" each of the four b's moves past
    // four a's, one swap at a time, which makes 16 replacements before "bbbbaaaa" is reached. An
    // empty search text changes nothing.
    const Case cases[] = {
        {"abb", "ab", "a", "a"},                       // a new occurrence is replaced again
        {"aaaabbbb", "ab", "ba", "bbbbaaaa"},          // ... as often as it forms
        {"Hello World", "WORLD", "there", "Hello there"},
        {"AbAB-ab", "ab", "x", "xx-x"},
        {"aXa", "x", "Yy", "aYya"},                    // the replacement keeps its case
        {"ПРИВЕТ мир", "привет", "hi", "hi мир"},      // Cyrillic letters ignore case too
        {"Ёлка", "ёЛ", "E", "Eка"},
        {"abc", "", "z", "abc"},
        {"", "a", "b", ""},
        {"abc", "abc", "", ""},
        {"[scheme].dock", "[SCHEME].", "A___B___", "A___B___dock"},
        // The replacement holds the searched text: the search goes on behind it.
        {"a.b", "a", "[a]", "[a].b"},
        {"xx", "x", "xX", "xXxX"},
        {"freq", "FREQ", "my freq", "my freq"},
        {"ab-ab", "AB", "zab", "zab-zab"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The text is edited in place, so each case works on its own copy. The result is 0 even
        // when nothing was found.
        EXPECT_EQ(ReplaceString(text, c.find, c.with), 0);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.find << " / " << c.with;
    }
}

TEST(ReplaceString, LongChainsOfNewOccurrencesGiveTheFullResult)
{
    // Every step forms the next occurrence with the text before it: 20000 steps in a row.
    std::string text = std::string(20000, 'a') + "B";
    EXPECT_EQ(ReplaceString(text, "Ab", "ba"), 0);
    // Each step moves the b one place to the left and keeps the length at 20001. At the end it
    // stands in front of all 20000 a's, the first of which is written here as part of "ba".
    EXPECT_EQ(text, "ba" + std::string(19999, 'a'));

    // The same with a longer replacement and text around it.
    text = "x" + std::string(15000, 'A') + "b-ab";
    EXPECT_EQ(ReplaceString(text, "ab", "bc"), 0);
    // Each step turns an A and the b behind it into "bc", so the b moves left and leaves one c for
    // each A. The chain stops at the x, because "xb" is no match, and the search still has to
    // reach the separate "ab" after the dash.
    EXPECT_EQ(text, "xb" + std::string(15000, 'c') + "-bc");
}

TEST(ReplaceString, AChainBeyondTheBoundIsReportedAndEnds)
{
    // "ab" -> "bbaa" doubles the a's at every b they pass: the chain for 40 a's would outgrow
    // any memory. It is cut off with a report; the call ends.
    AssertCapture asserts;
    std::string text = std::string(40, 'a') + "b";
    EXPECT_EQ(ReplaceString(text, "ab", "bbaa"), 0);
    // The chain is reported once for the whole call, not once per replacement, and the report
    // names the searched and the new text so that the pair can be traced to its caller.
    ASSERT_EQ(asserts.Expressions().size(), 1u);
    EXPECT_NE(asserts.Expressions()[0].find("\"ab\" -> \"bbaa\""), std::string::npos)
        << asserts.Expressions()[0];
    // The bound is 33554432 bytes: the text left by the cut chain has to stay below it.
    EXPECT_LT(text.size(), std::size_t(1) << 25);
}

TEST(ReplaceString, EndsWhenTheReplacementKeepsFormingTheSearchedText)
{
    // "aab" with "ab" -> "bbaa" rebuilds an "ab" across the inserted text at every step.
    std::string text = "aab";
    EXPECT_EQ(ReplaceString(text, "ab", "bbaa"), 0);
    EXPECT_GT(text.size(), 3u);
    // Worked by hand, the first four replacements give "abbaa", "bbaabaa", "bbabbaaaa" and
    // "bbbbaabaaaa". Letters in front of the first a can take no part in a later match, so these
    // four stay fixed however far the chain runs on. That is why the front is compared exactly and
    // the size just roughly.
    EXPECT_EQ(text.substr(0, 4), "bbbb");
}

TEST(StrToDouble, AcceptsPointOrCommaAndRejectsTheRest)
{
    struct Good { const char* text; double value; };
    // Blanks around the number are allowed, and a comma serves as the decimal point also before an
    // exponent: " -3,25e2 " is -3.25 times 100.
    const Good good[] = {
        {"2,5", 2.5}, {"2.5", 2.5}, {" -3,25e2 ", -325.0}, {"+4", 4.0},
        {".5", 0.5},  {"5.", 5.0},  {"1E-3", 0.001},      {"0", 0.0},
    };
    for (const Good& g : good)
        EXPECT_DOUBLE_EQ(StrToDouble(g.text), g.value) << g.text;
    // The whole text has to be one plain decimal number. The C function strtod would accept "inf",
    // "nan" and "0x10", and would read the front of "1 2", so its result alone does not decide.
    // "1,234.5" fails because a comma is no thousands mark, and "1e999" because it lies beyond the
    // range of double.
    for (const char* bad : {"1,234.5", "1.2.3", "", " ", "abc", "1e", "inf", "nan", "0x10",
                            "1 2", "--1", "1e999"})
        EXPECT_THROW(StrToDouble(bad), std::invalid_argument) << bad;
}

TEST(ConvToAlphanumeric, KnownValues)
{
    char out[32];
    const unsigned char ff[] = {0xFF};
    EXPECT_EQ(conv_to_alphanumeric(ff, 1, out), 0);
    // Bits are taken five at a time from the highest one down, with the digits 0 to 9 and then a
    // to v, and the last group is filled up with zero bits. 0xFF splits into 11111 and 11100, that
    // is 31 and 28, or "v" and "s".
    EXPECT_STREQ(out, "vs");
    const unsigned char eight[] = {0, 1, 2, 3, 4, 5, 6, 0xFF};
    conv_to_alphanumeric(eight, 8, out);
    EXPECT_STREQ(out, "000g40o40k3fu");
    // Eight bytes are 64 bits: twelve full groups of five and one group for the last four bits.
    EXPECT_EQ(std::string(out).size(), 13u);
    // The mark in the first place shows that a length of 0 still writes the terminating zero, so
    // the caller never sees old text.
    out[0] = 'x';
    conv_to_alphanumeric(ff, 0, out);
    EXPECT_STREQ(out, "");
}

TEST(FileNameParts, Table)
{
    struct Case { const char* path; const char* name; const char* ext; const char* full; };
    // The extension starts at the last dot of the name itself, so the dot in "dir.d/file" does not
    // count. A slash, a backslash or a drive colon ends the folder part. The full name is put
    // together as name, dot and extension, which leaves a dot even where the extension or the
    // whole path is empty.
    const Case cases[] = {
        {"c:\\dir\\readme", "readme", "", "readme."},
        {"a.tar.gz", "a.tar", "gz", "a.tar.gz"},
        {"/home/u/x.qms", "x", "qms", "x.qms"},
        {".\\sub\\Example.src", "Example", "src", "Example.src"},
        {"dir.d/file", "file", "", "file."},
        {"c:name.txt", "name", "txt", "name.txt"},
        {"схемы/Схема.qms", "Схема", "qms", "Схема.qms"},
        {"", "", "", "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(ExExtractFullFileName(c.path), c.full) << c.path;
    }
}

// ---------------------------------------------------------------- AllocateUserProfiles

namespace {

// A made-up installation (the probe program with a "config" folder beside it) and a fresh
// account without any of its folders.
class AllocateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp.path().empty());
        install = tmp.path() + "/install";
        fs::create_directories(install);
        probe = install + "/probe";
        // The probe is copied because its program folder is wherever it runs; started from the
        // copy, it looks for the defaults in the "config" folder written below.
        fs::copy_file(FOLDERS_PROBE, probe);
        const std::string cfg = install + "/config";
        WriteFile(cfg + "/config.xml", "<config/>");
        WriteFile(cfg + "/MathPreset.xml", "<presets/>");
        WriteFile(cfg + "/markers/a.mrk", "marker a");
        // This file and the one in "sub" are there to be left out: the copy takes neither hidden
        // files nor subfolders.
        WriteFile(cfg + "/markers/.hidden", "hidden");
        WriteFile(cfg + "/markers/sub/inner.mrk", "inner");
        WriteFile(cfg + "/work/demo.qms", "<scheme/>");
        WriteFile(cfg + "/detectors/d1.det", "det 1");

        // The home folder is named but not created, so the call has to build the whole chain of
        // folders itself.
        const std::string h = tmp.path() + "/home";
        env.set("HOME", h.c_str());
        env.set("XDG_CONFIG_HOME", (h + "/.cfg").c_str());
        env.set("XDG_DATA_HOME", (h + "/.data").c_str());
        env.set("XDG_DOCUMENTS_DIR", (h + "/Docs").c_str());
        // The dynamic loader searches this folder for shared libraries, which the probe needs when
        // it runs away from where it was built.
        env.set("LD_LIBRARY_PATH", PLOTARA_BINARY_DIR "/bin");
        config = h + "/.cfg/Orbelan/Plotara";
        user = h + "/Docs/orbelan plotara";
    }

    // The child inherits the variables set in SetUp. Just its exit code comes back, 0 for success
    // and 1 for a failed step, so the tests read the outcome from the disk.
    int Allocate() { return RunProgram({probe, "allocate"}).exitCode; }

    // Lists one level, with hidden files and folders included. The iterator throws when the folder
    // does not exist, so an empty set also proves that the folder is there.
    static std::set<std::string> Names(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    TempFolder tmp;
    ScopedEnv env;
    std::string install, probe, config, user;
};

} // namespace

TEST_F(AllocateTest, TheProgramFolderIsWhereTheProgramRuns)
{
    // The numbers are the rows of the folder table in EveryFolderFollowsTheXdgVariables: 0 is the
    // program folder and 8 the resources.
    EXPECT_EQ(RunProgram({probe, "dir", "0"}).out, install);
    EXPECT_EQ(RunProgram({probe, "dir", "8"}).out, install + "/schemes/resources");
}

TEST_F(AllocateTest, BuildsTheTreeAndCopiesTheDefaults)
{
    ASSERT_EQ(Allocate(), 0);
    EXPECT_EQ(Names(config), (std::set<std::string>{"MathPreset.xml", "calkits", "config.xml",
                                                     "defprofiles", "detectors", "markers",
                                                     "profiles"}));
    EXPECT_EQ(ReadFile(config + "/config.xml"), "<config/>");
    EXPECT_EQ(ReadFile(config + "/MathPreset.xml"), "<presets/>");
    EXPECT_EQ(Names(config + "/markers"), std::set<std::string>{"a.mrk"});
    EXPECT_EQ(ReadFile(config + "/markers/a.mrk"), "marker a");
    EXPECT_EQ(Names(config + "/detectors"), std::set<std::string>{"d1.det"});
    // The defaults from "work" go to the user's documents, unlike the other folders, which go
    // below the configuration folder.
    EXPECT_EQ(Names(user), std::set<std::string>{"demo.qms"});
    EXPECT_TRUE(Names(config + "/calkits").empty());
    EXPECT_TRUE(Names(config + "/profiles").empty());
    EXPECT_TRUE(Names(config + "/defprofiles").empty());
    // The XDG configuration folder of a fresh account is private.
    EXPECT_EQ(fs::status(tmp.path() + "/home/.cfg").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(AllocateTest, ASecondCallCopiesNothingAndKeepsTheUsersFiles)
{
    ASSERT_EQ(Allocate(), 0);
    WriteFile(config + "/markers/a.mrk", "edited by the user");
    WriteFile(config + "/config.xml", "<config edited=\"true\"/>");
    // A default file that the user deleted comes back with the next call, because presence in the
    // target alone decides whether a file is copied.
    fs::remove(config + "/detectors/d1.det");
    // The installation changes meanwhile.
    WriteFile(install + "/config/markers/a.mrk", "marker a, version 2");
    WriteFile(install + "/config/config.xml", "<config version=\"2\"/>");
    WriteFile(install + "/config/markers/b.mrk", "marker b");

    ASSERT_EQ(Allocate(), 0);
    EXPECT_EQ(ReadFile(config + "/markers/a.mrk"), "edited by the user");
    EXPECT_EQ(ReadFile(config + "/config.xml"), "<config edited=\"true\"/>");
    // Files the user lacks are copied.
    EXPECT_EQ(ReadFile(config + "/markers/b.mrk"), "marker b");
    EXPECT_EQ(ReadFile(config + "/detectors/d1.det"), "det 1");
    EXPECT_EQ(Names(config + "/markers"), (std::set<std::string>{"a.mrk", "b.mrk"}));
}

TEST_F(AllocateTest, ACopyKilledMidwayLeavesNothingBehind)
{
    const std::string big(1 << 20, 'c');
    WriteFile(install + "/config/config.xml", big);
    // A file-size limit of 512 bytes kills the copy (SIGXFSZ) in the middle of it.
    const RunResult killed = RunProgram({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" allocate", probe});
    EXPECT_NE(killed.exitCode, 0);
    // Neither a shortened config.xml nor a partial copy under another name may stay. A shortened
    // one would count as present, and the next call would keep it.
    EXPECT_EQ(Names(config), std::set<std::string>{});
    EXPECT_EQ(Allocate(), 0);
    EXPECT_EQ(ReadFile(config + "/config.xml"), big);
    EXPECT_EQ(Names(config).count("config.xml"), 1u);
    for (const std::string& name : Names(config))
        EXPECT_EQ(name.find("config.xml."), std::string::npos) << name;
}

TEST_F(AllocateTest, AMissingDefaultFileFailsAndStopsThere)
{
    fs::remove(install + "/config/config.xml");
    EXPECT_EQ(Allocate(), 1);
    EXPECT_TRUE(fs::is_directory(config));
    // The configuration folder is made first and config.xml is the first thing put into it, so the
    // failure leaves the folder empty.
    EXPECT_EQ(Names(config), std::set<std::string>{});   // nothing after the failed step

    WriteFile(install + "/config/config.xml", "<config/>");
    fs::remove(install + "/config/MathPreset.xml");
    EXPECT_EQ(Allocate(), 1);
    // A later failure does not undo earlier steps: the file copied before it stays.
    EXPECT_EQ(Names(config), std::set<std::string>{"config.xml"});
}

TEST_F(AllocateTest, AFolderThatCannotBeCreatedFails)
{
    WriteFile(tmp.path() + "/home/.cfg/Orbelan/Plotara", "a file in the way");
    EXPECT_EQ(Allocate(), 1);

    // The first obstacle has to go, or the second call would fail for the same reason and never
    // reach the user folder.
    fs::remove(tmp.path() + "/home/.cfg/Orbelan/Plotara");
    WriteFile(tmp.path() + "/home/Docs/orbelan plotara", "a file in the way");
    EXPECT_EQ(Allocate(), 1);
    EXPECT_TRUE(fs::is_directory(config + "/profiles"));   // created before the user folder
}

TEST_F(AllocateTest, MissingSourceFoldersCopyNothing)
{
    fs::remove_all(install + "/config/markers");
    fs::remove_all(install + "/config/work");
    fs::remove_all(install + "/config/detectors");
    // A missing source folder is no error, unlike a missing default file. The target folders are
    // still created and stay empty.
    EXPECT_EQ(Allocate(), 0);
    EXPECT_TRUE(Names(config + "/markers").empty());
    EXPECT_TRUE(Names(user).empty());
}
