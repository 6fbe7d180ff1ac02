// The digest against other implementations: rhash (test parameter set) and GnuTLS's
// GOST 28147-89 cipher with the default substitution block.
#include <gtest/gtest.h>

#include <random>

#include "FileTestSupport.h"
#include "GostTestSBox.h"

using namespace PLCore;

class GostOracle : public ScratchDir {};

TEST_F(GostOracle, RandomMessagesMatchRhash)
{
    std::mt19937 rng(20240611);
    // The lengths surround one and two 32-byte blocks, where padding changes, and end one byte
    // past 65536.
    const std::size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 100, 255, 1000, 4096, 65537};
    for (std::size_t length : lengths) {
        std::string message(length, '\0');
        for (char& ch : message)
            ch = char(rng());
        // The message goes through a file because random bytes, zeros among them, cannot be passed
        // on a command line.
        const std::string file = Write("m" + std::to_string(length), message);
        int status = 0;
        const std::string out =
            RunCommand("/usr/bin/rhash --gost94 --printf='%{gost94}' " + ShellQuote(file), &status);
        // Checked before the digests, so that a tool that is absent or fails shows its own output
        // instead of a puzzling mismatch.
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(GostHex(message, &kGostTestBox), out) << length;
        // Pieces of 7 bytes do not divide 32: four of them make 28, and the fifth runs across the
        // block boundary.
        EXPECT_EQ(GostHex(message, &kGostTestBox, 7), out) << length;
    }
}

// Encrypts 16 random blocks here and has the script encrypt the same ones. Requests and expected
// results are gathered in the same order, so the two outputs can be compared as whole texts.
TEST_F(GostOracle, DefaultBoxCipherMatchesGnuTls)
{
    // CFB mode with an all-zero plain block yields the encryption of the IV.
    const std::string script = Write("cfb.py", R"(import ctypes, sys
g = ctypes.CDLL("libgnutls.so.30")
class Datum(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_uint)]
GOST28147_CPC_CFB = 27
for line in sys.stdin:
    key, iv = (bytes.fromhex(x) for x in line.split())
    kb = ctypes.create_string_buffer(key, 32)
    ivb = ctypes.create_string_buffer(iv, 8)
    h = ctypes.c_void_p()
    assert g.gnutls_cipher_init(ctypes.byref(h), GOST28147_CPC_CFB,
        ctypes.byref(Datum(ctypes.cast(kb, ctypes.c_void_p), 32)),
        ctypes.byref(Datum(ctypes.cast(ivb, ctypes.c_void_p), 8))) == 0
    buf = ctypes.create_string_buffer(8)
    assert g.gnutls_cipher_encrypt(h, buf, 8) == 0
    g.gnutls_cipher_deinit(h)
    print(buf.raw.hex())
)");
    std::mt19937 rng(5831);
    std::string requests;
    std::vector<std::string> expected;
    gost_ctx cipher;
    gost_init(&cipher, nullptr);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t key[32], in[8], out[8];
        for (auto& b : key)
            b = std::uint8_t(rng());
        for (auto& b : in)
            b = std::uint8_t(rng());
        // The key comes with each call, so one cipher context serves all 16 keys.
        gost_enc_with_key(&cipher, key, in, out);
        // One request is 64 hex digits, a space and 16 hex digits; the script splits the line at
        // the space.
        requests += ToHex(key, 32) + " " + ToHex(in, 8) + "\n";
        expected.push_back(ToHex(out, 8));
    }
    gost_destroy(&cipher);
    const std::string input = Write("requests", requests);
    int status = 0;
    const std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(script) + " < " +
                                           ShellQuote(input),
                                       &status);
    ASSERT_EQ(status, 0) << out;
    std::string joined;
    for (const auto& e : expected)
        joined += e + "\n";
    // Comparing the whole text also catches a line too few or too many.
    EXPECT_EQ(out, joined);
}
