// The keeper's file part without a display: header cleaning and the info's header lines.
#include <gtest/gtest.h>

#include "MatrixFiles.h"

namespace {

using MatrixKeeper::CleanHeader;
using MatrixKeeper::InfoComment;

// Checks both directions of the header text: CleanHeader makes plain info of raw file lines,
// InfoComment makes "!" lines of info.
TEST(MatrixFilesHeader, CleaningTable)
{
    // "#VERSION 3" keeps its mark while "# comment" loses it, which leaves the version line
    // recognisable in the cleaned info.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  \r\n\t", ""},
        {"! Калибровка\n! 2 порта", "Калибровка\r\n2 порта"},
        {"a\rb\r\nc\nd", "a\r\nb\r\nc\r\nd"},
        {"!\n[ENR]\n# comment\n#VERSION 3", "ENR\r\ncomment\r\n#VERSION 3"},
        {"line!\r\nnext!", "line\r\nnext!"},
        {"[A] [B]", "A B"},
    };
    for (const auto& [raw, clean] : cases)
        EXPECT_EQ(CleanHeader(raw), clean) << raw;
}

TEST(MatrixFilesHeader, InfoBecomesCommentLines)
{
    EXPECT_EQ(InfoComment("first\r\nsecond"), "! first\n! second");
    EXPECT_EQ(InfoComment("   \r\n "), "");
    EXPECT_EQ(InfoComment(" one "), "! one");
}

} // namespace
