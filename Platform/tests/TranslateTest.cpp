/*
 * Checks the look-up of translated texts and the program's own path. The translation tests compile
 * small catalogues with msgfmt into a folder named after the process id, point the library there
 * with SetLocaleDir and choose the language through LANGUAGE and the C locale. These settings
 * belong to the whole process, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/Paths.h"
#include "Platform/Translate.h"

namespace fs = std::filesystem;

TEST(Translate, MissingCatalogueGivesTheSourceText)
{
    EXPECT_EQ(Platform::Translate("NoSuchDomain", "Ошибка"), "Ошибка");
    EXPECT_EQ(Platform::Translate("OrbComp", ""), "");
}

TEST(Translate, CatalogueBesideTheProgramIsUsed)
{
    // Build a catalogue with msgfmt in a scratch locale folder.
    const fs::path dir = fs::temp_directory_path() / ("plotara_locale_" + std::to_string(::getpid()));
    fs::create_directories(dir / "en" / "LC_MESSAGES");
    {
        // The surrounding block closes the stream, so the whole text is written out before msgfmt
        // reads the file.
        std::ofstream po(dir / "test.po");
        // The entry with the empty msgid is the catalogue's header; its charset tells gettext how
        // the texts are encoded.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"Ошибка\"\nmsgstr \"Error\"\n";
    }
    const std::string cmd = "msgfmt -o " + (dir / "en/LC_MESSAGES/PlatformTest.mo").string() + " " +
                            (dir / "test.po").string();
    // Needs msgfmt on the PATH; the test stops here without it.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ::setenv("LANGUAGE", "en", 1);
    // A program starts in the "C" locale, where LANGUAGE has no effect, so another one must be set
    // first.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Platform::SetLocaleDir(dir.string());
    EXPECT_EQ(Platform::Translate("PlatformTest", "Ошибка"), "Error");
    // The catalogue is found but lacks this text, so the source text comes back.
    EXPECT_EQ(Platform::Translate("PlatformTest", "Другое"), "Другое");
    ::unsetenv("LANGUAGE");
    fs::remove_all(dir);
}

// Texts already looked up follow a change of LANGUAGE, of the locale and of the catalogues'
// folder: the look-ups are kept per thread and must not outlive what chose them.
TEST(Translate, RepeatedLookUpsFollowTheLanguageLocaleAndFolder)
{
    const fs::path dir =
        fs::temp_directory_path() / ("plotara_locale_again_" + std::to_string(::getpid()));
    const fs::path empty = dir / "empty";
    fs::create_directories(dir / "en" / "LC_MESSAGES");
    fs::create_directories(empty);
    {
        std::ofstream po(dir / "again.po");
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"Ошибка\"\nmsgstr \"Error\"\n";
    }
    const std::string cmd = "msgfmt -o " + (dir / "en/LC_MESSAGES/PlatformAgain.mo").string() +
                            " " + (dir / "again.po").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Kept so that the folder can be put back at the end for the tests that follow.
    const std::string previousDir = Platform::LocaleDir();
    ::unsetenv("LANGUAGE");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Platform::SetLocaleDir(dir.string());
    // Looks the text up twice at each step: the first call must notice the change just made, and
    // the second, which may be served from the kept look-ups, must agree with it.
    const auto twice = [](const char* step) {
        const std::string first = Platform::Translate("PlatformAgain", "Ошибка");
        EXPECT_EQ(Platform::Translate("PlatformAgain", "Ошибка"), first) << step;
        return first;
    };
    // C.UTF-8 names no language of its own, so no catalogue is chosen yet.
    EXPECT_EQ(twice("no LANGUAGE"), "Ошибка");
    ::setenv("LANGUAGE", "en", 1);
    EXPECT_EQ(twice("LANGUAGE set"), "Error");
    // The "C" locale ignores LANGUAGE.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(twice("C locale"), "Ошибка");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(twice("C.UTF-8 again"), "Error");
    Platform::SetLocaleDir(empty.string());
    EXPECT_EQ(twice("a folder without the catalogue"), "Ошибка");
    Platform::SetLocaleDir(dir.string());
    EXPECT_EQ(twice("the catalogue's folder again"), "Error");
    ::unsetenv("LANGUAGE");
    Platform::SetLocaleDir(previousDir);
    fs::remove_all(dir);
}

TEST(Paths, ProgramDirIsTheFolderOfThisTest)
{
    // Ties the test to the name of its executable; renaming the program means changing this text.
    EXPECT_EQ(fs::path(Platform::ProgramPath()).filename(), "platform_tests");
    EXPECT_EQ(fs::path(Platform::ProgramDir()), fs::path(Platform::ProgramPath()).parent_path());
}
