// CMessageRing: the incremental message-end scan (blocks hide '\n'), pieces, growth and the drop
// of a message longer than the limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScpiCore/MessageRing.h"

using ScpiCore::CMessageRing;

namespace {

// Takes only the first message: FirstLength sizes the string, Take fills it in reads of at most
// `piece` bytes, and the string is then cut to what really came. A ring that announces more than
// it hands out thus shows up as a text mismatch, not as trailing zero bytes.
std::string TakeAll(CMessageRing& ring, std::size_t piece = 1 << 20)
{
    std::string out(ring.FirstLength(), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        const std::size_t n = ring.Take(out.data() + got, std::min(piece, out.size() - got));
        // A read of nothing must end the loop, or a wrong FirstLength would hang the test.
        if (n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return out;
}

// The complete messages of `bytes` put in two writes (the first `split` bytes, then the rest),
// each taken in reads of `piece` bytes.
std::vector<std::string> MessagesOf(const std::string& bytes, std::size_t split, std::size_t piece)
{
    // The limit is far above the longest case, so no message is dropped here.
    CMessageRing ring(1 << 20);
    ring.Put(bytes.data(), split);
    ring.Put(bytes.data() + split, bytes.size() - split);
    std::vector<std::string> got;
    // An unfinished tail stays in the ring and is not reported, which is why the "incomplete" case
    // expects an empty list.
    while (ring.Complete())
        got.push_back(TakeAll(ring, piece));
    return got;
}

struct SScanCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages; // complete messages, in order
};

TEST(MessageRing, ScanFindsMessageEndsWhateverThePieces)
{
    // In "#15ab\ncd" the 1 says that one length digit follows and the 5 that five data bytes do,
    // so the newline inside is data and the one after "cd" ends the message. "#15ab\n" holds only
    // three of its five bytes and never ends. "#0", "#2a" and "#\n" start no block, so the next
    // newline counts.
    const std::vector<SScanCase> cases = {
        {"plain", "*IDN?\n", {"*IDN?\n"}},
        {"two", "A\nB\n", {"A\n", "B\n"}},
        {"block hides newline", "D #15ab\ncd\n", {"D #15ab\ncd\n"}},
        {"two-digit length", "D #210\n\n\n\n\n\n\n\n\n\nX\n", {"D #210\n\n\n\n\n\n\n\n\n\nX\n"}},
        {"hash zero is text", "D #0\nE\n", {"D #0\n", "E\n"}},
        {"length digit not a digit", "D #2a\nE\n", {"D #2a\n", "E\n"}},
        {"hash then newline", "D #\nE\n", {"D #\n", "E\n"}},
        {"block then text", "#13\n\n\n\n", {"#13\n\n\n\n"}},
        {"incomplete", "D #15ab\n", {}},
    };
    for (const SScanCase& c : cases) {
        // Every cut is tried, both ends included, so the scan must resume between '#' and its
        // digits, inside the length and inside the data. At the two ends one of the Puts is empty.
        for (std::size_t split = 0; split <= c.bytes.size(); ++split)
            EXPECT_EQ(MessagesOf(c.bytes, split, 3), c.messages) << c.name << " split " << split;
    }
}

// Long text, where the search for a mark goes piece by piece: marks just before, at and after
// the pieces' edges, a block whose data holds newlines and hashes, a newline before a hash.
TEST(MessageRing, ScanFindsMessageEndsInLongText)
{
    // After 4095 letters the next byte is the last of the first 4096, so one more letter moves a
    // mark to the start of the next 4096.
    const std::string text(4095, 'a');
    // Six data bytes, "\n#\n#\n#": none of these newlines may end a message and none of these
    // hashes may start a block.
    const std::string block = "#16\n#\n#\n#";
    const std::vector<SScanCase> cases = {
        {"newline at the first edge", text + "\n", {text + "\n"}},
        {"newline after the first edge", text + "bb\nC\n", {text + "bb\n", "C\n"}},
        {"newline far on", text + text + text + "\n", {text + text + text + "\n"}},
        {"block after a piece", text + "b" + block + "x\nY\n", {text + "b" + block + "x\n", "Y\n"}},
        {"block at the edge", text + block + "\n", {text + block + "\n"}},
        {"newline before a hash", text + "\n#15abcde\n", {text + "\n", "#15abcde\n"}},
        {"no end", text + text + "#", {}},
    };
    for (const SScanCase& c : cases) {
        for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(4094), std::size_t(4096),
                                  std::size_t(4100), c.bytes.size() - 1, c.bytes.size()}) {
            // The shortest case has 4096 bytes, so the split at 4100 does not fit it; the unsigned
            // subtraction in MessagesOf would wrap around.
            if (split <= c.bytes.size())
                EXPECT_EQ(MessagesOf(c.bytes, split, 1000), c.messages) << c.name << " split " << split;
        }
    }
}

TEST(MessageRing, TakesInPiecesAndReportsTheEnd)
{
    CMessageRing ring(1 << 20);
    ring.Put("ABCDEF\nGH\n", 10);
    char buffer[8];
    bool ended = true;
    // Four of the seven bytes of "ABCDEF\n" leave the message begun but still complete in the
    // ring.
    EXPECT_EQ(ring.Take(buffer, 4, &ended), 4u);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(ring.Complete());
    // There is room for eight bytes, yet Take stops after "EF\n": one read never runs on into the
    // next message.
    EXPECT_EQ(ring.Take(buffer, 8, &ended), 3u);
    EXPECT_TRUE(ended);
    EXPECT_EQ(std::string(buffer, 3), "EF\n");
    EXPECT_TRUE(ring.Complete());
    EXPECT_EQ(ring.FirstLength(), 3u);
}

TEST(MessageRing, GrowsPastItsFirstSizeAndKeepsTheOrderAcrossTheWrap)
{
    CMessageRing ring(std::size_t(64) << 20);
    // Put the read position near the end of the first storage.
    const std::string filler(CMessageRing::kInitialSize - 10, 'f');
    ring.Put((filler + "\n").data(), filler.size() + 1);
    TakeAll(ring);
    // The header announces 800008 data bytes, all newlines, so a scan that lost its place in the
    // block while the storage grew would end the message too early.
    const std::string big = "#6800008" + std::string(800008, '\n') + "\n";
    EXPECT_EQ(ring.Put(big.data(), big.size()), big.size());
    EXPECT_GE(ring.Capacity(), big.size());
    ASSERT_TRUE(ring.Complete());
    EXPECT_EQ(TakeAll(ring, 20480), big);
}

TEST(MessageRing, DropsAMessageLongerThanTheLimitToItsEnd)
{
    CMessageRing ring(1000);
    const std::string head(999, 'a');
    bool discarded = true;
    int dropped = -1;
    EXPECT_EQ(ring.Put(head.data(), head.size(), &discarded, &dropped), head.size());
    EXPECT_FALSE(discarded);
    EXPECT_EQ(dropped, 0);
    // The 500 letters push the message past the limit of 1000. Its rest is still scanned as a
    // message: the block "#12\n\n" hides two newlines, and only the one after 'c' ends the drop,
    // so "NEXT" survives.
    const std::string rest = std::string(500, 'b') + "#12\n\nc\nNEXT\n";
    // Dropped bytes count as accepted. WriteSession advances by this result and would otherwise
    // offer them again.
    EXPECT_EQ(ring.Put(rest.data(), rest.size(), &discarded, &dropped), rest.size());
    EXPECT_TRUE(discarded);
    EXPECT_EQ(dropped, 1);
    ASSERT_TRUE(ring.Complete());
    EXPECT_EQ(TakeAll(ring), "NEXT\n");
}

TEST(MessageRing, AFullRingOfWholeMessagesTakesNoMoreAndDropsNothing)
{
    CMessageRing ring(100);
    const std::string m(49, 'm');
    ring.Put((m + "\n" + m + "\n").data(), 100);
    bool discarded = true;
    // Two messages of 50 bytes fill the limit exactly. Zero accepted with nothing discarded is the
    // state in which WriteSession waits for space.
    EXPECT_EQ(ring.Put("x\n", 2, &discarded), 0u);
    EXPECT_FALSE(discarded);
    TakeAll(ring);
    EXPECT_EQ(ring.Put("x\n", 2), 2u);
}

} // namespace
