// The presets file of math traces: listing, adding, editing and deleting entries, any text
// as a description, the file's encoding and form.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DiagramKit/MathPresetFile.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/RunShell.h"

namespace DiagramKitTest {
namespace {

using namespace DiagramKit;
using Items = std::vector<std::string>;


// Gives each test its own folder on disk and collects the asserts raised while it runs. Tests
// start with no presets file, and those that need one call WriteFile first.
class MathPresetFileTest : public ::testing::Test {
protected:
    AssertCapture asserts;
    std::filesystem::path folder;

    void SetUp() override
    {
        // The process id and the test's name keep test programs running side by side out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("dk_presets_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A file as a user's installation has it: windows-1251, one entry without description.
    void WriteFile()
    {
        // Binary mode keeps the \r\n pairs exactly as written on every platform.
        std::ofstream out(folder / "MathPreset.xml", std::ios::binary);
        // The escaped bytes put the description into the file in windows-1251, whatever the
        // encoding of this source. The tests expect it back as UTF-8.
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<presetList>\r\n"
               "\t<preset expression=\"A-B\" description=\"\xd0\xe0\xe7\xed\xee\xf1\xf2\xfc\"/>\r\n"
               "\t<preset expression=\"A/B\"/>\r\n"
               "\t<preset expression=\"A+B\" description=\"sum\"/>\r\n</presetList>\r\n";
    }

    // Lists through a new MathPresetFile, not the object a test has been editing, so changes must
    // have reached the file to be seen here.
    Items List(const std::string& expression = "", int* selected = nullptr)
    {
        Items items;
        // List reports a match from 0 up and no match as -1, so a leftover -2 shows that it never
        // set the index.
        int index = -2;
        EXPECT_TRUE(MathPresetFile(folder.string()).List(expression, items, index));
        if (selected)
            *selected = index;
        return items;
    }
};

TEST_F(MathPresetFileTest, ListsDescriptionsNumbersAndTheMatchingEntry)
{
    WriteFile();
    int selected = -2;
    // The second entry has no description and is listed under its position counted from one,
    // "Выражение 2". The selected index counts from zero, so the same entry is 1.
    EXPECT_EQ(List("A/B", &selected), (Items{"Разность", "Выражение 2", "sum"}));
    EXPECT_EQ(selected, 1);
    // An expression that matches no entry still lists successfully; only the index tells, with -1.
    List("A*B", &selected);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(MathPresetFile(folder.string()).ExpressionOf("sum"), "A+B");
    EXPECT_EQ(MathPresetFile(folder.string()).ExpressionOf("nothing"), std::nullopt);
}

TEST_F(MathPresetFileTest, ApostropheInADescriptionCanBeEditedAndDeleted)
{
    WriteFile();
    MathPresetFile file(folder.string());
    ASSERT_TRUE(file.Add("A*2", "A's double"));
    EXPECT_EQ(List(), (Items{"Разность", "Выражение 2", "sum", "A's double"}));
    EXPECT_EQ(file.ExpressionOf("A's double"), "A*2");
    // Edit finds the entry by its old description and replaces both texts. The new one holds both
    // kinds of quote, so code that merely wraps the text in one kind would break.
    ASSERT_TRUE(file.Edit("A's double", "A*3", "B's \"triple\""));
    EXPECT_EQ(file.ExpressionOf("B's \"triple\""), "A*3");
    EXPECT_EQ(file.ExpressionOf("A's double"), std::nullopt);
    ASSERT_TRUE(file.Edit("Разность", "B-A", "Обратная разность"));
    // Edited entries keep their places in the list.
    EXPECT_EQ(List(), (Items{"Обратная разность", "Выражение 2", "sum", "B's \"triple\""}));
    ASSERT_TRUE(file.Delete("B's \"triple\""));
    ASSERT_TRUE(file.Delete("Обратная разность"));
    // With the first entry gone, the one without description moves up and turns from "Выражение 2"
    // into "Выражение 1". The name follows the current position and is not stored.
    EXPECT_EQ(List(), (Items{"Выражение 1", "sum"}));
    // The whole description must match: "sum'" does not find "sum". Unknown entries give false
    // without an assert, as the last check confirms.
    EXPECT_FALSE(file.Delete("sum'"));
    EXPECT_FALSE(file.Edit("none", "A", "B"));
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST_F(MathPresetFileTest, TheSavedFileIsWellFormedWindows1251WithTabs)
{
    WriteFile();
    MathPresetFile file(folder.string());
    ASSERT_TRUE(file.Add("A-B*2", "Новое 'выражение'"));
    ASSERT_TRUE(file.Edit("sum", "A+B+1", "сумма"));
    const std::string path = (folder / "MathPreset.xml").string();
    int status = -1;
    // With --noout xmllint prints no document, so empty output together with status 0 means the
    // file parsed.
    EXPECT_EQ(RunShell("xmllint --noout '" + path + "'", status), "");
    EXPECT_EQ(status, 0);
    const std::string utf8 = RunShell("iconv -f cp1251 -t utf-8 '" + path + "'", status);
    EXPECT_EQ(status, 0) << utf8;
    EXPECT_NE(utf8.find("description=\"Новое 'выражение'\""), std::string::npos) << utf8;
    // The leading \r\n\t checks that the edited entry still sits on its own line behind a tab.
    EXPECT_NE(utf8.find("\r\n\t<preset expression=\"A+B+1\" description=\"сумма\"/>"),
              std::string::npos)
        << utf8;
    std::ifstream in(path, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    // The searched text is UTF-8 here, so finding it in the raw bytes would mean the file was
    // saved as UTF-8 despite its declaration.
    EXPECT_EQ(raw.str().find("Новое"), std::string::npos) << "not windows-1251";
}

TEST_F(MathPresetFileTest, MissingFileOrListChangesNothing)
{
    MathPresetFile missing(folder.string());
    Items items;
    int selected = 0;
    EXPECT_FALSE(missing.List("A-B", items, selected));
    EXPECT_FALSE(missing.Add("A", "a"));
    // A failed Add must not leave a new file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "MathPreset.xml"));
    asserts.Clear();
    {
        std::ofstream out(folder / "MathPreset.xml");
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?><other/>";
    }
    // A readable file without a presetList counts as an empty list, whereas a missing file makes
    // List fail. Add refuses both.
    EXPECT_TRUE(missing.List("A-B", items, selected));
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(missing.Add("A", "a"));
    // The separator is added even to an empty folder name.
    EXPECT_EQ(MathPresetFile("").FileName(), "/MathPreset.xml");
}

} // namespace
} // namespace DiagramKitTest
