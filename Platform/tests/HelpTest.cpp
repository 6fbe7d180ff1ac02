/*
 * Checks how help paths become file URLs, how the viewer backend is swapped, and which installed
 * handler answers a help command. The backend and the handlers are process-wide state, so the
 * tests take back what they install: the viewer and the captured calls vector live on the test's
 * stack. The checks for an empty start rely on that clean-up too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Help.h"

using namespace Platform;

TEST(FileUrl, EncodesEverythingThatWouldChangeTheUrl)
{
    struct Case {
        const char* path;
        const char* fragment;
        const char* url;
    };
    // Bytes that are escaped become %XX of the UTF-8 text, so the two-byte letter с turns into
    // %D1%81. The # before a fragment is added by FileUrl, while one inside the fragment becomes
    // %23.
    const Case cases[] = {
        {"/opt/plotara/bin/help/demo/index.html", "",
         "file:///opt/plotara/bin/help/demo/index.html"},
        {"/help/a b/index.html", "", "file:///help/a%20b/index.html"},
        // "#" and "?" in a name are part of the path, not a fragment or a query.
        {"/help/x#1?y=2/p.htm", "", "file:///help/x%231%3Fy%3D2/p.htm"},
        {"/help/справка.html", "", "file:///help/%D1%81%D0%BF%D1%80%D0%B0%D0%B2%D0%BA%D0%B0.html"},
        {"/help/p.htm", "intro", "file:///help/p.htm#intro"},
        {"/help/p.htm", "a b#c", "file:///help/p.htm#a%20b%23c"},
        {"/help/$(rm -rf ~);`x`.htm", "", "file:///help/%24%28rm%20-rf%20~%29%3B%60x%60.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUrl(c.path, c.fragment), c.url) << c.path;
}

TEST(HelpViewer, BackendIsInstalledAndRemoved)
{
    struct Viewer : IHelpViewer {
        bool open(const std::string&) override { return true; }
    } viewer;
    EXPECT_EQ(HelpViewer::backend(), nullptr);
    HelpViewer::setBackend(&viewer);
    EXPECT_EQ(HelpViewer::backend(), &viewer);
    HelpViewer::setBackend(nullptr);
    EXPECT_EQ(HelpViewer::backend(), nullptr);
}

TEST(ApplicationHelp, TheLastInstalledHandlerAnswersAndRemovalUncoversTheOneBefore)
{
    EXPECT_FALSE(ApplicationHelpCommand(HelpContext, 5));   // nobody listens

    std::vector<std::string> calls;
    const int first = InstallHelpHandler([&](std::uint16_t command, int data, bool&) {
        calls.push_back("first " + std::to_string(command) + " " + std::to_string(data));
        return true;
    });
    const int second = InstallHelpHandler([&](std::uint16_t command, int data, bool& callHelp) {
        calls.push_back("second " + std::to_string(command) + " " + std::to_string(data));
        callHelp = false;
        // Returning false for HelpQuit becomes the command's result; first is not asked instead,
        // as calls holds no entry from it.
        return command != HelpQuit;
    });
    EXPECT_TRUE(ApplicationHelpCommand(HelpContext, 7));
    EXPECT_FALSE(ApplicationHelpCommand(HelpQuit, 0));
    // Removed out of order: the second stays in charge.
    RemoveHelpHandler(first);
    EXPECT_TRUE(ApplicationHelpCommand(HelpContextPopup, 8));
    RemoveHelpHandler(second);
    RemoveHelpHandler(second);   // unknown by now: nothing happens
    EXPECT_FALSE(ApplicationHelpCommand(HelpContext, 9));
    // The middle numbers are the command values: HelpContext 1, HelpQuit 2, HelpContextPopup 8.
    EXPECT_EQ(calls, (std::vector<std::string>{"second 1 7", "second 2 0", "second 8 8"}));

    const int third = InstallHelpHandler([&](std::uint16_t, int data, bool&) {
        calls.push_back("third " + std::to_string(data));
        return true;
    });
    const int fourth = InstallHelpHandler([&](std::uint16_t, int data, bool&) {
        calls.push_back("fourth " + std::to_string(data));
        return true;
    });
    // Removing the newest handler hands commands back to third, so 10 is recorded by it.
    RemoveHelpHandler(fourth);
    EXPECT_TRUE(ApplicationHelpCommand(HelpContext, 10));
    RemoveHelpHandler(third);
    EXPECT_EQ(calls.back(), "third 10");
}
