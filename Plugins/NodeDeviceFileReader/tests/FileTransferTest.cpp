// The frames of a file transfer: the request's bytes, which replies belong to a transfer, the
// progress value and the assembly of the blocks, including blocks that must not be trusted.
#include <gtest/gtest.h>

#include "FileReplies.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FileTransfer.h"
#include "FlowCore/DeviceNames.h"

namespace {

using FlowCore::CDevCommand;
using namespace FileReader;

using filetest::Reply;

// Expected bytes are written out by hand, so the field order and the low-byte-first layout are
// checked without help from the code that builds frames.
TEST(FileTransfer, RequestFrameBytes)
{
    const std::unique_ptr<CDevCommand> r = MakeFileRequest("type.txt", 64000, 1000);
    ASSERT_TRUE(r);
    // 16 header bytes and a body of 8 + 11 = 19 bytes rounded up to 20.
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        0xAA, 0x55, 4, 0, 0x00, 0x80, 20, 0, 2, 0x40, 0, 0, 0, 0, 0, 0,   // header
        10, 0,                                                           // P_FILE
        0x00, 0xFA, 0, 0,                                                // 64000
        0xE8, 0x03, 0, 0,                                                // 1000
        't', 'y', 'p', 'e', '.', 't', 'x', 't', 0, 0};
    // clang-format on
    ASSERT_EQ(r->Size(), expected.size());
    // Compares the whole frame, so the padding byte after the name's NUL must be zero too.
    EXPECT_EQ(std::vector<std::uint8_t>(r->Block(), r->Block() + r->Size()), expected);
    EXPECT_EQ(r->CheckStructure(), 0);

    // A name the 16-bit body length cannot carry gives no frame.
    EXPECT_FALSE(MakeFileRequest(std::string(0xFFFE - 10, 'a'), 0, 1));
    // The id, both values and the NUL take 11 bytes beside the name. 65523 + 11 = 65534 is the
    // largest even body length; one more character gives 65535, which rounds up to 65536 and no
    // longer fits 16 bits.
    EXPECT_TRUE(MakeFileRequest(std::string(0xFFFE - 11, 'a'), 0, 1));
}

TEST(FileTransfer, RepliesOfThisTransferOnly)
{
    EXPECT_TRUE(IsFileReplyFor(*Reply("a.txt", 0, 3, "abc"), "a.txt"));
    // The wanted name is only a prefix here, and the next line tries the reverse: the match needs
    // the NUL exactly where the wanted name ends.
    EXPECT_FALSE(IsFileReplyFor(*Reply("a.txt2", 0, 3, "abc"), "a.txt"));
    EXPECT_FALSE(IsFileReplyFor(*Reply("a.tx", 0, 3, "abc"), "a.txt"));
    EXPECT_FALSE(IsFileReplyFor(*Reply("b.txt", 0, 3, "abc"), "a.txt"));
    // Another parameter with the same bytes after its id.
    auto other = Reply("a.txt", 0, 3, "abc");
    other->Body()[0] = FlowCore::P_FREQUENCY;
    EXPECT_FALSE(IsFileReplyFor(*other, "a.txt"));
    // A body that ends before the name's NUL, and one of 10 bytes.
    auto cut = std::make_unique<CDevCommand>(FlowCore::OB_GET, 14, 2, 0x40);
    // 14 body bytes are the 10 fixed ones and the four letters, so the name matches but its NUL
    // would lie outside the body.
    cut->Body()[0] = FlowCore::P_FILE;
    std::copy_n("a.tx", 4, cut->Body() + 10);
    EXPECT_FALSE(IsFileReplyFor(*cut, "a.tx"));
    auto bare = std::make_unique<CDevCommand>(FlowCore::OB_GET, 10, 2, 0x40);
    bare->Body()[0] = FlowCore::P_FILE;
    // Even an empty name needs its NUL at body offset 10, which a 10-byte body lacks.
    EXPECT_FALSE(IsFileReplyFor(*bare, ""));
    EXPECT_FALSE(IsFileReplyFor(CDevCommand(FlowCore::OB_RESET), "a.txt"));
}

TEST(FileTransfer, BlocksHoldWhatTheyAnnounce)
{
    EXPECT_TRUE(HoldsAnnouncedBytes(*Reply("a", 0, 3, "abc"), 1));
    EXPECT_TRUE(HoldsAnnouncedBytes(*Reply("a", 0, 2, "abc"), 1));
    // 10 + 1 + 1 + 2 = 14 is already even, so no padding byte can stand in for the third one.
    EXPECT_FALSE(HoldsAnnouncedBytes(*Reply("a", 0, 3, "ab"), 1));
    // The frame's padding to an even body belongs to the body.
    EXPECT_TRUE(HoldsAnnouncedBytes(*Reply("a", 0, 4, "abc"), 1));
    EXPECT_FALSE(HoldsAnnouncedBytes(*Reply("a", 0, 5, "abc"), 1));
    // Added to the 12 bytes before the data in 32 bits, this count would wrap to 11 and seem to
    // fit the 16-byte body.
    EXPECT_FALSE(HoldsAnnouncedBytes(*Reply("a", 0, 0xFFFFFFFF, "abc"), 1));
    EXPECT_EQ(FileValue(*Reply("a", 7, 3, "abc"), 0), 7u);
    EXPECT_EQ(FileValue(*Reply("a", 7, 3, "abc"), 1), 3u);
}

TEST(FileTransfer, ProgressValues)
{
    struct Case {
        std::int64_t position, size;
        double value;
    };
    // A size of 0 means unknown: 128000 then leaves 28000 in its cycle of 100000, giving 0.28.
    const Case cases[] = {
        {64000, 128000, 0.5}, {128000, 128000, 1.0}, {64000, 0, 0.64}, {128000, 0, 0.28},
        {192000, 0, 0.92},    {99999, 0, 0.99999},   {100000, 0, 0.0}, {0, 0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ProgressValue(c.position, c.size), c.value, 1e-12)
            << c.position << " of " << c.size;
}

std::string Content(const FlowCore::CStringPacket& p)
{
    // Takes the length from the packet, so NULs are compared instead of ending the text.
    return std::string(reinterpret_cast<const char*>(p.Block()), p.Size());
}

TEST(FileTransfer, AssemblyPlacesEachBlockAtItsOffset)
{
    std::vector<std::unique_ptr<CDevCommand>> blocks;
    // Blocks come out of order: the sum 4 + 3 + 0 gives 7 bytes, and the empty block at offset 7
    // just touches the end.
    blocks.push_back(Reply("f", 3, 4, "defg"));
    blocks.push_back(Reply("f", 0, 3, "abc"));
    blocks.push_back(Reply("f", 7, 0, "")); // the end: nothing
    auto content = AssembleBlocks(blocks, 1);
    ASSERT_TRUE(content);
    EXPECT_EQ(Content(*content), std::string("abcdefg", 8)); // with its NUL
    EXPECT_STREQ(content->GetString(), "abcdefg");

    std::vector<std::unique_ptr<CDevCommand>> none;
    // No blocks is a valid empty content, not a failure.
    content = AssembleBlocks(none, 1);
    ASSERT_TRUE(content);
    EXPECT_EQ(Content(*content), std::string("", 1));
}

TEST(FileTransfer, BlocksOutsideTheContentFailTheAssembly)
{
    struct Case {
        const char* name;
        std::vector<std::unique_ptr<CDevCommand>> blocks;
    };
    // Blocks are held by unique_ptr, so a case can't be copied out of an initializer list and is
    // filled in place.
    std::vector<Case> cases;
    cases.push_back({"offset past the total", {}});
    cases.back().blocks.push_back(Reply("f", 0, 3, "abc"));
    // The sum is 6, but this block would end at 8.
    cases.back().blocks.push_back(Reply("f", 5, 3, "def"));
    cases.push_back({"first block beyond the total", {}});
    cases.back().blocks.push_back(Reply("f", 64000, 3, "abc"));
    cases.push_back({"more announced than held", {}});
    cases.back().blocks.push_back(Reply("f", 0, 3, "abc"));
    // The range 3 to 12 fits the sum of 12, so only the check of the held bytes can reject it.
    cases.back().blocks.push_back(Reply("f", 3, 9, "def"));
    cases.push_back({"the same block twice", {}});
    cases.back().blocks.push_back(Reply("f", 0, 3, "abc"));
    cases.back().blocks.push_back(Reply("f", 0, 3, "abc"));
    // All blocks end within the sum of 9, yet bytes 0 to 2 are covered twice and 6 to 8 not at
    // all; a bounds check alone would miss this.
    cases.back().blocks.push_back(Reply("f", 3, 3, "def"));
    for (const Case& c : cases)
        EXPECT_FALSE(AssembleBlocks(c.blocks, 1)) << c.name;
}

} // namespace
