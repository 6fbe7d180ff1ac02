/*
 * Tests how CHelpManager finds HTML help and turns topics and context numbers into pages. The
 * fixture writes a small help folder, puts a fake viewer in place of the desktop's and lets
 * ScriptedUi collect the message boxes. A test sets a help file, asks for contexts or topics, and
 * then compares the addresses that reached the viewer and the texts that were shown. The static
 * path functions FindHtmlHelp and PathInFolder are checked without a manager.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/HelpManager.h"
#include "Platform/Help.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

using namespace PLCore;

namespace {

// Stands in for the desktop: records what it was asked to open.
struct FakeViewer : Platform::IHelpViewer {
    // Addresses in the order of the calls. A refused one is recorded too, since open() stores it
    // before it returns.
    std::vector<std::string> opened;
    int closed = 0;
    bool refuse = false;
    bool open(const std::string& url) override
    {
        opened.push_back(url);
        return !refuse;
    }
    void closeAll() override { ++closed; }
};

// An installation's help folder with one help of each form and a viewer in place.
class HelpManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::HelpViewer::setBackend(&viewer);
        help = tmp.path() + "/help";
        WriteFile(help + "/demo/index.html", "<html>demo</html>");
        WriteFile(help + "/demo/html/ports.htm", "<html>ports</html>");
        // The map mixes what the reader has to cope with: both comment signs, a blank line, CRLF
        // and LF ends, blanks around key and value, a leading slash, an anchor and a key that is
        // no number.
        WriteFile(help + "/demo/context.map", "# context numbers of the demo scheme\n"
                                              "1000=html/ports.htm\r\n"
                                              "\n"
                                              "; the setup page\n"
                                              " 1001 = /html/setup.htm#cable \n"
                                              "x=html/bad.htm\n");
        WriteFile(help + "/single.html", "<html>single</html>");
        // The map of a single page lies beside it under the same base name, not in a folder as
        // context.map does.
        WriteFile(help + "/single.map", "7=html/calibration.htm\n8=page.htm#start\n");
    }
    // The backend points at a member of this fixture, so it has to be taken out before the fixture
    // goes. Managers are locals of the test bodies, and their destructors run earlier, with the
    // viewer still in place.
    void TearDown() override { Platform::HelpViewer::setBackend(nullptr); }

    // Expected addresses come from Platform::FileUrl, so a test states just path and anchor and
    // does not depend on how the temporary folder's name is written in a URL.
    std::string Url(const std::string& path, const std::string& fragment = {}) const
    {
        return Platform::FileUrl(path, fragment);
    }

    TempFolder tmp;
    std::string help;
    FakeViewer viewer;
    ScriptedUi ui;
};

} // namespace

TEST_F(HelpManagerTest, NothingIsShownBeforeAHelpFileIsSet)
{
    // A null name in the constructor means that no help is set yet and shows no box: the two boxes
    // counted below come from the two Show calls.
    CHelpManager manager(nullptr);
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_EQ(manager.ShowContext(1000), -1);
    EXPECT_EQ(manager.ShowTopic("html/ports.htm"), -1);
    const auto boxes = ui.Messages();
    ASSERT_EQ(boxes.size(), 2u);
    // The number and the name in the text tell the calls apart, 3 for ShowContext and 2 for
    // ShowTopic.
    EXPECT_EQ(boxes[0].text, "Не найден файл справки\n errorcode=3 (ShowContext)");
    EXPECT_EQ(boxes[1].text, "Не найден файл справки\n errorcode=2 (ShowTopic)");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::None);
    EXPECT_TRUE(viewer.opened.empty());
}

TEST_F(HelpManagerTest, AMissingHelpFileIsReportedWithItsName)
{
    CHelpManager manager;
    const std::string missing = help + "/absent.chm";
    EXPECT_EQ(manager.SetHtmlHelpFile(missing.c_str()), -1);
    EXPECT_FALSE(manager.IsLoaded());
    // The box names the file as the caller gave it, with the .chm ending.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Не найден файл справки\n" + missing});
    // A folder without a start page is no help either.
    WriteFile(help + "/empty/readme.txt", "");
    EXPECT_EQ(manager.SetHtmlHelpFile((help + "/empty.chm").c_str()), -1);
    EXPECT_EQ(manager.SetHtmlHelpFile(nullptr), -1);
    // One box for each failed call so far: the absent file, the folder without a start page and
    // the null name, whose text ends after the line break.
    EXPECT_EQ(ui.Texts().size(), 3u);
    EXPECT_EQ(ui.Texts().back(), "Не найден файл справки\n");
    EXPECT_EQ(manager.ShowContext(1000), -1);
    EXPECT_TRUE(viewer.opened.empty());
}

TEST_F(HelpManagerTest, TheCompiledHelpNameStandsForTheHtmlHelp)
{
    // The .chm files are not created by the fixture or here. The name is a key from which the
    // folder or page of the same base name is found.
    struct Case {
        std::string given;
        std::string startPage;   // empty: none
    };
    // These two cover the short .htm ending, once for a page and once for the start page of a
    // folder.
    WriteFile(help + "/other.htm", "");
    WriteFile(help + "/plain/index.htm", "");
    const Case cases[] = {
        {help + "/demo.chm", help + "/demo/index.html"},
        {help + "/DEMO.chm", ""},   // names are case-sensitive
        {help + "/demo", help + "/demo/index.html"},
        {help + "/demo/", help + "/demo/index.html"},
        {help + "/single.chm", help + "/single.html"},
        {help + "/single.html", help + "/single.html"},
        {help + "/other.chm", help + "/other.htm"},
        {help + "/plain.chm", help + "/plain/index.htm"},
        {help + "/demo/context.map", ""},   // a file that is not a page
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHelpManager::FindHtmlHelp(c.given), c.startPage) << c.given;
}

TEST_F(HelpManagerTest, TopicsAndContextsOfAHelpFolderAreHandedToTheViewer)
{
    CHelpManager manager;
    ASSERT_EQ(manager.SetHtmlHelpFile((help + "/demo.chm").c_str()), 0);
    EXPECT_TRUE(manager.IsLoaded());
    // The name is kept as it was given; the start page that was found for it is not reported here.
    EXPECT_EQ(manager.GetHelpFileName(), help + "/demo.chm");

    EXPECT_EQ(manager.ShowContext(1000), 0);
    // The entry is " 1001 = /html/setup.htm#cable ": blanks and the leading slash fall away and
    // "cable" becomes the anchor. The page setup.htm is not created by the fixture, so a target
    // need not exist to be handed over.
    EXPECT_EQ(manager.ShowContext(1001), 0);
    EXPECT_EQ(manager.ShowContext(42), 0);   // not mapped: the start page
    EXPECT_EQ(manager.ShowTopic("html/ports.htm#speed"), 0);
    EXPECT_EQ(manager.ShowTopic("/html/ports.htm"), 0);
    // A backslash counts as a path separator, so this is the same page as in the call before.
    EXPECT_EQ(manager.ShowTopic("html\\ports.htm"), 0);
    EXPECT_EQ(manager.ShowTopic(""), 0);
    // Topics that would leave the help folder show its start page.
    EXPECT_EQ(manager.ShowTopic("../../etc/passwd"), 0);
    // The first ".." returns to the help folder and the second one leaves it. The page single.html
    // does exist there, yet the start page is shown, and the anchor x is dropped with the path.
    EXPECT_EQ(manager.ShowTopic("html/../../single.html#x"), 0);
    const std::string root = help + "/demo/";
    // Nine calls must give nine addresses in this order, so a call that opened nothing or opened
    // two pages would show.
    EXPECT_EQ(viewer.opened, (std::vector<std::string>{
                                 Url(root + "html/ports.htm"),
                                 Url(root + "html/setup.htm", "cable"),
                                 Url(root + "index.html"),
                                 Url(root + "html/ports.htm", "speed"),
                                 Url(root + "html/ports.htm"),
                                 Url(root + "html/ports.htm"),
                                 Url(root + "index.html"),
                                 Url(root + "index.html"),
                                 Url(root + "index.html"),
                             }));
    // Falling back to the start page is silent: neither the unmapped number nor the topics outside
    // the folder bring up a box.
    EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(HelpManagerTest, TopicsOfASinglePageAreAnchors)
{
    CHelpManager manager;
    ASSERT_EQ(manager.SetHtmlHelpFile((help + "/single.chm").c_str()), 0);
    // The map gives html/calibration.htm without an anchor, so the base name "calibration" serves
    // as the anchor in the single page. Number 8 has an anchor of its own, "start", which goes
    // before the page name.
    EXPECT_EQ(manager.ShowContext(7), 0);
    EXPECT_EQ(manager.ShowContext(8), 0);
    EXPECT_EQ(manager.ShowContext(9), 0);
    EXPECT_EQ(manager.ShowTopic("intro"), 0);
    // With a single page the path part is not followed at all; what remains of this topic is the
    // anchor z.
    EXPECT_EQ(manager.ShowTopic("../x/y.htm#z"), 0);
    const std::string page = help + "/single.html";
    EXPECT_EQ(viewer.opened,
              (std::vector<std::string>{Url(page, "calibration"), Url(page, "start"), Url(page),
                                        Url(page, "intro"), Url(page, "z")}));
}

TEST_F(HelpManagerTest, AfterCloseTheMissingHelpIsReportedInsteadOfCallingTheViewer)
{
    CHelpManager manager;
    ASSERT_EQ(manager.SetHtmlHelpFile((help + "/demo").c_str()), 0);
    EXPECT_TRUE(manager.CloseHtmlHelp());
    EXPECT_EQ(viewer.closed, 1);
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_EQ(manager.ShowTopic("html/ports.htm"), -1);
    EXPECT_EQ(manager.ShowContext(1000), -1);
    EXPECT_TRUE(viewer.opened.empty());
    // The two boxes belong to the two Show calls; closing shows none.
    EXPECT_EQ(ui.Texts().size(), 2u);
    EXPECT_TRUE(manager.CloseHtmlHelp());   // closing again does nothing
    // The second close still returns true but does not reach the viewer, as no help is loaded any
    // more.
    EXPECT_EQ(viewer.closed, 1);
    // Usable again with another file.
    ASSERT_EQ(manager.SetHtmlHelpFile((help + "/single.html").c_str()), 0);
    EXPECT_EQ(manager.ShowTopic("intro"), 0);
    EXPECT_EQ(viewer.opened.size(), 1u);
}

TEST_F(HelpManagerTest, WithoutAViewerTheStartFailsWithAWarning)
{
    // Takes away the viewer that SetUp installed, before the manager is made.
    Platform::HelpViewer::setBackend(nullptr);
    CHelpManager manager;
    // The help itself is there, so the result is the system error ENOSYS and not the -1 that
    // stands for a help file not found.
    EXPECT_EQ(manager.SetHtmlHelpFile((help + "/demo.chm").c_str()), ENOSYS);
    EXPECT_FALSE(manager.IsLoaded());
    const auto boxes = ui.Messages();
    // Two boxes appear for one failure: first the warning with its own caption and the name
    // "HelpViewer", then the bare error text.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Ошибка при инициализации HTML Help");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(boxes[0].text, GetErrorMessage(ENOSYS) + "\nHelpViewer");
    EXPECT_EQ(boxes[1].text, GetErrorMessage(ENOSYS));
}

TEST_F(HelpManagerTest, AViewerThatCannotOpenIsReported)
{
    CHelpManager manager;
    ASSERT_EQ(manager.SetHtmlHelpFile((help + "/demo.chm").c_str()), 0);
    // Set after the help file was accepted, so that the refusal hits the opening of a page and not
    // the start.
    viewer.refuse = true;
    EXPECT_EQ(manager.ShowContext(1000), -1);
    // The box shows the plain path of the page, not the URL that was given to the viewer.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Не удалось открыть справку\n" + help +
                                                   "/demo/html/ports.htm"});
}

TEST_F(HelpManagerTest, AnswersTheApplicationsHelpRequestsWhileItExists)
{
    {
        CHelpManager manager;
        // F1 without help is left to the default handling; quit is always taken.
        EXPECT_FALSE(Platform::ApplicationHelpCommand(Platform::HelpContext, 1000));
        EXPECT_TRUE(Platform::ApplicationHelpCommand(Platform::HelpQuit, 0));
        bool callHelp = true;
        // When no help is set, the manager returns false and leaves callHelp true, so the caller
        // goes on with its default handling.
        EXPECT_FALSE(manager.OnHelpEvent(Platform::HelpContextPopup, 1000, callHelp));
        EXPECT_TRUE(callHelp);

        ASSERT_EQ(manager.SetHtmlHelpFile((help + "/demo.chm").c_str()), 0);
        EXPECT_TRUE(manager.OnHelpEvent(Platform::HelpContext, 1000, callHelp));
        // Having shown the page itself, the manager clears the flag to stop the default handling.
        EXPECT_FALSE(callHelp);
        EXPECT_TRUE(Platform::ApplicationHelpCommand(Platform::HelpContextPopup, 1001));
        // Set back to true, because the call before cleared it; otherwise the check below could
        // not tell whether command 5 leaves the flag alone.
        callHelp = true;
        EXPECT_TRUE(manager.OnHelpEvent(5, 0, callHelp));   // other commands: taken, nothing shown
        EXPECT_TRUE(callHelp);
        EXPECT_EQ(viewer.opened,
                  (std::vector<std::string>{Url(help + "/demo/html/ports.htm"),
                                            Url(help + "/demo/html/setup.htm", "cable")}));

        // A second manager answers while it exists; the first one is in charge again after it.
        {
            // The inner manager has no help file. The false answer shows that it was asked, since
            // the outer one would have shown the page for 1000.
            CHelpManager inner;
            EXPECT_FALSE(Platform::ApplicationHelpCommand(Platform::HelpContext, 1000));
        }
        EXPECT_TRUE(Platform::ApplicationHelpCommand(Platform::HelpContext, 42));
        EXPECT_EQ(viewer.opened.size(), 3u);
    }
    // The count is 1 although two managers were destroyed: the inner one had no help loaded and
    // did not close the viewer.
    EXPECT_EQ(viewer.closed, 1);   // the destructor closes the viewer
    EXPECT_FALSE(Platform::ApplicationHelpCommand(Platform::HelpContext, 1000));
    EXPECT_TRUE(ui.Texts().empty());
}

// A context map that is no regular file of reasonable size is not read: every context shows
// the start page, and nothing waits on a pipe or reads a device without end.
TEST_F(HelpManagerTest, AMapThatIsNoRegularFileOrTooLargeIsNotRead)
{
    const std::string map = help + "/demo/context.map";
    const std::string start = Url(help + "/demo/index.html");
    // The cases are kept as functions because all three put something at the same path and must be
    // run one after the other.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"larger than 1 MiB",
         [&] { WriteFile(map, "1000=html/ports.htm\n" + std::string(1u << 20, '#')); }},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(map.c_str(), 0600), 0); }},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/zero", map); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what SetUp or the case before left there, since neither mkfifo nor create_symlink
        // replaces an existing name. For a link, the link itself is removed and not its target.
        std::filesystem::remove(map);
        c.make();
        viewer.opened.clear();
        CHelpManager manager;
        ASSERT_EQ(manager.SetHtmlHelpFile((help + "/demo.chm").c_str()), 0);
        // In the large file number 1000 is mapped to html/ports.htm, in front of 1048576 filler
        // characters. The start page therefore proves that the file was not used, not even in
        // part.
        EXPECT_EQ(manager.ShowContext(1000), 0);
        EXPECT_EQ(viewer.opened, std::vector<std::string>{start});
    }
}

TEST(HelpFolder, PathsAreConfinedToTheFolder)
{
    // A leading slash is dropped and the rest taken as relative. In "a/../b" the ".." stays inside
    // the folder, while in "a/../../x" the second one steps above it, which gives an empty result.
    // Names that mean the folder itself, such as "." or "/", give an empty result as well.
    const struct {
        const char* relative;
        const char* expected;
    } cases[] = {
        {"demo", "/h/demo"},
        {"sub/page.htm", "/h/sub/page.htm"},
        {"/abs/page", "/h/abs/page"},
        {"a/../b", "/h/b"},
        {"../../../tmp/x/page", ""},
        {"a/../../x", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHelpManager::PathInFolder("/h", c.relative), c.expected) << c.relative;
}
