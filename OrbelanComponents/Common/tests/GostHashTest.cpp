/*
 * Drives the GOST hash in two ways: through the helper GostHex, which returns the digest as hex
 * text, and through the context calls themselves. Those calls have an order: init_gost_hash_ctx
 * ties the context to a substitution box, start_hash opens a message, hash_block feeds it piece by
 * piece, finish_hash writes 32 bytes and done_gost_hash_ctx ends the use. The context tests take a
 * GostHex digest as reference, so the published examples in the first test back the later ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "GostTestSBox.h"

using namespace PLCore;

TEST(GostHash, PublishedExamplesWithTheTestBox)
{
    struct Case { std::string message; const char* digest; };
    const Case cases[] = {
        {"", "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d"},
        {"a", "d42c539e367c66e9c88a801f6649349c21871b4344c6a573f849fdce62f314dd"},
        {"abc", "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d"},
        {"message digest", "ad4434ecb18f2c99b60cbe59ec3d2469582b65273f48de72db2fde16a4889a4d"},
        {"This is message, length=32 bytes",
         "b1c466d37519b82e8319819ff32595e047a28cb6f83eff1c6916a815a637fffa"},
        {"Suppose the original message has length = 50 bytes",
         "471aba57a60a770d3a76130635c1fbea4ef14de51f78b4ae57dd893b62f55208"},
        {"The quick brown fox jumps over the lazy dog",
         "77b7fa410c9ac58a25f49bca7d0468c9296529315eaca76bd1a10f376d1f4294"},
        {std::string(128, 'U'), "53a3a3ed25180cef0c1d85a074273e551c25660a87062a52d926a9e8fe5733a4"},
        {std::string(1000000, 'a'),
         "5c00ccc2734cdd3332d3d4749576e3c1a7dbaf0e7ea74e9fa602413c90a129fa"},
    };
    // The message is cut to 60 characters in the failure text, as one of the cases is a million
    // letters long.
    for (const Case& c : cases)
        EXPECT_EQ(GostHex(c.message, &kGostTestBox), c.digest) << c.message.substr(0, 60);
}

TEST(GostHash, AnySplitGivesTheSameDigest)
{
    // The fixed seed gives the same 100 bytes and the same cut points on each run, so a failure
    // can be repeated.
    std::mt19937 rng(7);
    std::string message(100, '\0');
    for (char& ch : message)
        ch = char(rng());
    const std::string whole = GostHex(message, nullptr);
    EXPECT_EQ(GostHex(message, nullptr, 1), whole);
    // The sizes lie below, on and above the 32-byte block; 99 leaves a last piece of a single
    // byte.
    for (std::size_t piece : {3u, 31u, 32u, 33u, 64u, 99u})
        EXPECT_EQ(GostHex(message, nullptr, piece), whole) << piece;

    // Random cut points, including empty pieces.
    for (int trial = 0; trial < 20; ++trial) {
        gost_hash_ctx ctx;
        ASSERT_EQ(init_gost_hash_ctx(&ctx, nullptr), 1);
        ASSERT_EQ(start_hash(&ctx), 1);
        std::size_t pos = 0;
        while (pos < message.size()) {
            // The draw gives 0 to 39, so a piece may be empty or run across a block boundary. The
            // cap keeps the last piece inside the message, and an empty piece just leads to
            // another draw.
            const std::size_t n = std::min<std::size_t>(rng() % 40, message.size() - pos);
            hash_block(&ctx, reinterpret_cast<const std::uint8_t*>(message.data()) + pos,
                       unsigned(n));
            pos += n;
        }
        std::uint8_t digest[32];
        ASSERT_EQ(finish_hash(&ctx, digest), 1);
        done_gost_hash_ctx(&ctx);
        EXPECT_EQ(ToHex(digest, 32), whole);
    }
}

TEST(GostHash, DefaultBoxDiffersFromTestBoxAndFinishLeavesTheContext)
{
    EXPECT_NE(GostHex("abc", nullptr), GostHex("abc", &kGostTestBox));
    EXPECT_EQ(GostHex("abc", nullptr), GostHex("abc", &Gost28147_CryptoProParamSetC));

    // Finishing twice, or finishing and then feeding more, works on the unchanged state.
    gost_hash_ctx ctx;
    ASSERT_EQ(init_gost_hash_ctx(&ctx, &kGostTestBox), 1);
    ASSERT_EQ(start_hash(&ctx), 1);
    hash_block(&ctx, reinterpret_cast<const std::uint8_t*>("ab"), 2);
    std::uint8_t first[32], second[32];
    finish_hash(&ctx, first);
    finish_hash(&ctx, second);
    EXPECT_EQ(ToHex(first, 32), ToHex(second, 32));
    // Adding "c" after two finishes must give the digest of "abc". It would not if finish_hash had
    // put its padding or length into the context.
    hash_block(&ctx, reinterpret_cast<const std::uint8_t*>("c"), 1);
    finish_hash(&ctx, second);
    EXPECT_EQ(ToHex(second, 32), GostHex("abc", &kGostTestBox));
    // start_hash begins a new message.
    ASSERT_EQ(start_hash(&ctx), 1);
    // Nothing was fed since start_hash, so any remains of "abc" would show as a digest other than
    // that of the empty message.
    finish_hash(&ctx, second);
    EXPECT_EQ(ToHex(second, 32), GostHex("", &kGostTestBox));
    done_gost_hash_ctx(&ctx);
}

TEST(GostHash, ContextWithoutCipherIsRefused)
{
    // The braces zero the context, which stands for one that was never initialised.
    gost_hash_ctx ctx{};
    EXPECT_EQ(start_hash(&ctx), 0);
    std::uint8_t digest[32];
    // Even a piece of no bytes is refused, so the missing cipher is noticed before the length
    // matters.
    EXPECT_EQ(hash_block(&ctx, digest, 0), 0);
    EXPECT_EQ(finish_hash(&ctx, digest), 0);

    ASSERT_EQ(init_gost_hash_ctx(&ctx, nullptr), 1);
    done_gost_hash_ctx(&ctx);
    // After done_gost_hash_ctx the context behaves like the zeroed one above and needs a new init
    // before use.
    EXPECT_EQ(start_hash(&ctx), 0);
}
