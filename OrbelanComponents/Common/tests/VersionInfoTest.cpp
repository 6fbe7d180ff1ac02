/*
 * Checks the version texts read from program files: what a missing field shows, which block wins
 * when there are several, and what a failed open or a close leaves behind. Two views of one object
 * are compared throughout. The getters return texts kept inside the object, which outlive the file
 * data, while GetValue looks a field up in the data currently open and gives an empty string when
 * there is none.
 */
#include <gtest/gtest.h>

#include <string>

#include "OrbelanCommon/VersionInfo.h"
#include "Platform/Paths.h"

using PLCore::CProgramInfo;

namespace {

void ExpectTexts(const CProgramInfo& info, const char* description, const char* version,
                 const char* copyright, const char* product, const char* productVersion)
{
    EXPECT_EQ(info.GetDescription(), description);
    EXPECT_EQ(info.GetVersion(), version);
    EXPECT_EQ(info.GetCopyright(), copyright);
    EXPECT_EQ(info.GetProductName(), product);
    EXPECT_EQ(info.GetProductVersion(), productVersion);
}

TEST(ProgramInfoTexts, AMissingValueReadsNotAvailable)
{
    CProgramInfo info;
    // Before the first OpenInfo the texts are empty; the "Н/Д" placeholder appears only after a
    // successful open.
    ExpectTexts(info, "", "", "", "", "");
    ASSERT_TRUE(info.OpenInfo(NO_COPYRIGHT_LIBRARY));
    ExpectTexts(info, "Без авторских прав", "3.1", "Н/Д", "Plotara", "3");
    // The raw value of a missing field is empty.
    EXPECT_EQ(info.GetValue("LegalCopyright"), "");
    EXPECT_EQ(info.GetValue("FileVersion"), "3.1");
}

TEST(ProgramInfoTexts, ALaterBlockOverwritesAnEarlierOne)
{
    CProgramInfo info;
    ASSERT_TRUE(info.OpenInfo(TWO_BLOCKS_LIBRARY));
    ExpectTexts(info, "Образец", "2.0", "(c) Образец", "Н/Д", "2");
    // GetValue reads the Russian block only.
    EXPECT_EQ(info.GetValue("ProductName"), "");
    EXPECT_EQ(info.GetValue("FileDescription"), "Образец");
}

TEST(ProgramInfoTexts, AFileWithoutDataKeepsTheTexts)
{
    CProgramInfo info;
    ASSERT_TRUE(info.OpenInfo(Platform::ProgramPath()));
    // The two versions are passed back as their own expectation, so this call really tests the
    // other three texts.
    ExpectTexts(info, "Version reader tests", info.GetVersion().c_str(), "(c) Тест", "Plotara",
                info.GetProductVersion().c_str());
    EXPECT_FALSE(info.GetVersion().empty());
    // A file without version data, a missing file and an empty path must fail alike, and the texts
    // of the last good open must stay.
    for (const char* path : {"/etc/hostname", "/nonexistent/file.so", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(info.OpenInfo(path));
        EXPECT_EQ(info.GetDescription(), "Version reader tests");
        EXPECT_EQ(info.GetCopyright(), "(c) Тест");
        EXPECT_EQ(info.GetValue("FileDescription"), "");
    }
    // Close drops the data, not the texts.
    ASSERT_TRUE(info.OpenInfo(NO_COPYRIGHT_LIBRARY));
    EXPECT_EQ(info.GetCopyright(), "Н/Д");
    info.Close();
    EXPECT_EQ(info.GetValue("FileDescription"), "");
    EXPECT_EQ(info.GetDescription(), "Без авторских прав");
}

} // namespace
