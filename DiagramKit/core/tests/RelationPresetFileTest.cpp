// The relation markers' presets file: names, look-ups, adding, editing and deleting presets,
// the file's encoding and form, a missing file, and the file the installation ships.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DiagramKit/RelationPresetFile.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/RunShell.h"

namespace RelationPresetFileTests {

using namespace DiagramKit;
using Names = std::vector<std::string>;


// Whatever else SConnParams holds keeps its default. An empty print is a real value here and not
// the same as a preset without one.
SConnParams Preset(const std::string& name, const std::string& expression,
                   const std::string& print)
{
    SConnParams p;
    p.szDescription = name;
    p.szExpression = expression;
    p.szPrint = print;
    return p;
}

// The process id and the test's name go into the folder's name, so tests running at the same time
// don't write over one another's file. SetUp names the file but doesn't create it: a test that
// needs one calls WriteFile or writes its own.
class RelationPresetFileTest : public ::testing::Test {
protected:
    AssertCapture asserts;
    std::filesystem::path folder;
    std::string path;

    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("dk_relpresets_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        path = (folder / "RelationPreset.xml").string();
    }
    // Takes the scripts a test put beside the presets file as well.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // windows-1251, one preset without print, one with an extra child.
    void WriteFile()
    {
        // Binary, so the \r\n pairs and the single-byte letters reach the disk unchanged.
        std::ofstream out(path, std::ios::binary);
        // The letters are given as windows-1251 bytes, since a literal typed in would carry the
        // source's own encoding. A hex escape runs on over any hex digits behind it, so the
        // character after each letter must not be one: here it is a dot, a dash, a quote or the
        // next backslash.
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<relationList>\r\n"
               "\t<relation>\r\n\t\t<description value=\"\xcf\xee\xeb\xee\xf1\xe0\"/>\r\n"
               "\t\t<expression value=\"abs(\xe0.\xe0\xf0\xe3-\xe1.\xe0\xf0\xe3)\"/>\r\n"
               "\t</relation>\r\n"
               "\t<relation>\r\n\t\t<description value=\"b\"/>\r\n"
               "\t\t<expression value=\"2\"/>\r\n\t\t<print value=\"%\xe7\xed\"/>\r\n"
               "\t\t<framePos value=\"10\"/>\r\n\t</relation>\r\n</relationList>\r\n";
    }
    // Reads through a new object, so the names come from the disk and not from anything the object
    // under test might hold.
    Names NamesNow()
    {
        Names names;
        // EXPECT and not ASSERT, because gtest's ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(RelationPresetFile(path).Names(names));
        return names;
    }
    // The bytes without any decoding, for checks on the encoding and on a file that must stay as
    // it was.
    std::string Raw()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream raw;
        raw << in.rdbuf();
        return raw.str();
    }
};

TEST_F(RelationPresetFileTest, NamesAndPresetsAsTheFileHoldsThem)
{
    WriteFile();
    RelationPresetFile file(path);
    EXPECT_EQ(NamesNow(), (Names{"Полоса", "b"}));
    const auto band = file.Find("Полоса");
    ASSERT_TRUE(band);
    EXPECT_EQ(band->szExpression, "abs(а.арг-б.арг)");
    // The preset has no print element, and that reads as "Undefined". A print element with an
    // empty value reads as an empty string, as the next test shows.
    EXPECT_EQ(band->szPrint, "Undefined");
    const auto b = file.Find("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->szPrint, "%зн");
    // Names match by case, so "B" doesn't find "b". A name that isn't there is an ordinary answer:
    // the last line of the test sees no failed check.
    EXPECT_FALSE(file.Find("B"));
    EXPECT_FALSE(file.Find(""));
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST_F(RelationPresetFileTest, AddEditDeleteKeepTheFileValidInWindows1251WithTabs)
{
    WriteFile();
    RelationPresetFile file(path);
    // New presets go to the end of the list, and a name already in use is accepted.
    ASSERT_TRUE(file.Add(Preset("Затухание, дБ", "а.S21-б.S21", "%зн дБ")));
    ASSERT_TRUE(file.Add(Preset("b", "3", "%зн x")));  // a second of that name
    EXPECT_EQ(NamesNow(), (Names{"Полоса", "b", "Затухание, дБ", "b"}));
    EXPECT_EQ(file.Find("b")->szExpression, "2");     // the first of that name
    // The first argument says which preset to edit, the second carries its new name too. The
    // preset keeps its place in the list, and the quotes, < and & in the name must survive being
    // written as XML and read back.
    ASSERT_TRUE(file.Edit("Полоса", Preset("Полоса \"1\" <&>", "1+1", "")));
    EXPECT_EQ(NamesNow(), (Names{"Полоса \"1\" <&>", "b", "Затухание, дБ", "b"}));
    EXPECT_EQ(file.Find("Полоса \"1\" <&>")->szPrint, "");
    // Another child of a preset stays where it was.
    EXPECT_NE(Raw().find("<framePos value=\"10\"/>"), std::string::npos);
    // Takes away the first "b" alone. The second, with expression 3, is then the one that Find
    // gives.
    ASSERT_TRUE(file.Delete("b"));
    EXPECT_EQ(NamesNow(), (Names{"Полоса \"1\" <&>", "Затухание, дБ", "b"}));
    EXPECT_EQ(file.Find("b")->szExpression, "3");
    EXPECT_FALSE(file.Edit("nope", Preset("x", "1", "")));
    EXPECT_FALSE(file.Delete("nope"));

    // Starts at -1, so a run that never sets the status can't pass for a success.
    int status = -1;
    EXPECT_EQ(RunShell("xmllint --noout '" + path + "'", status), "");
    EXPECT_EQ(status, 0);
    // Debian's lxml reads it with the declared encoding; every element sits on its own line, a tab
    // deeper than its parent.
    const std::string script =
        "import sys\nfrom lxml import etree\nt = etree.parse(sys.argv[1])\n"
        "assert t.docinfo.encoding.lower() == 'windows-1251', t.docinfo.encoding\n"
        "for e in t.getroot().iter():\n"
        "    d = len(list(e.iterancestors()))\n"
        "    if e.getparent() is not None:\n"
        "        prev = e.getprevious()\n"
        "        ws = (prev.tail if prev is not None else e.getparent().text) or ''\n"
        "        assert ws.replace('\\r', '') == '\\n' + '\\t' * d, (e.tag, repr(ws))\n"
        "print('|'.join(r.find('description').get('value') for r in t.getroot()))\n";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // interpreter opens the script.
    std::ofstream(folder / "check.py") << script;
    const std::string out =
        RunShell("/usr/bin/python3 '" + (folder / "check.py").string() + "' '" + path + "'", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "Полоса \"1\" <&>|Затухание, дБ|b\n");
    // The literal is in the source's encoding, so finding these bytes in the file would mean the
    // name was written without conversion.
    EXPECT_EQ(Raw().find("Затухание"), std::string::npos) << "not windows-1251";
}

TEST_F(RelationPresetFileTest, MissingOrBrokenFileIsReportedAndChangesNothing)
{
    // One object goes through the missing, the broken and the replaced file, so a failed opening
    // must not stick to it.
    RelationPresetFile file(path);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(file.CanOpen());
        // Filled beforehand to show that a failed read empties the list and doesn't leave old
        // names in it.
        Names names{"x"};
        EXPECT_FALSE(file.Names(names));
        EXPECT_TRUE(names.empty());
        EXPECT_FALSE(file.Find("b"));
        EXPECT_FALSE(file.Add(Preset("a", "1", "")));
        EXPECT_FALSE(file.Delete("b"));
        std::ofstream(path) << "<relationList><relation>"; // broken for the second round
    }
    EXPECT_EQ(Raw(), "<relationList><relation>");
    // No list element: nothing is added.
    std::ofstream(path, std::ios::trunc) << "<presetList/>";
    // Opening asks for well-formed XML, not for the list element. Add does need the list, and
    // without it leaves the file's bytes alone.
    EXPECT_TRUE(file.CanOpen());
    EXPECT_FALSE(file.Add(Preset("a", "1", "")));
    EXPECT_EQ(Raw(), "<presetList/>");
}

TEST(RelationPresetShippedTest, TheInstallationsFileHoldsTheDefaultPreset)
{
    AssertCapture asserts;
    RelationPresetFile file(std::string(PLOTARA_CONFIG_DIR_FOR_TESTS) +
                            "/markers/RelationPreset.xml");
    Names names;
    ASSERT_TRUE(file.Names(names));
    EXPECT_EQ(names, (Names{"Полоса, МГц"}));
    const auto preset = file.Find("Полоса, МГц");
    ASSERT_TRUE(preset);
    // A default-constructed SConnParams is the measure, so the defaults in the code and the
    // shipped file have to be changed together.
    const SConnParams defaults;
    EXPECT_EQ(preset->szExpression, defaults.szExpression);
    EXPECT_EQ(preset->szPrint, defaults.szPrint);
    EXPECT_EQ(preset->szDescription, defaults.szDescription);
}

} // namespace RelationPresetFileTests
