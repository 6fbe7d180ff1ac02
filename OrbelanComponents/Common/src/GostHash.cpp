/*
 * Implements the GOST R 34.11-94 hash on the GOST 28147-89 block cipher, with replaceable S-boxes.
 * A hash context owns a cipher context: init_gost_hash_ctx allocates it and builds its tables,
 * start_hash resets the running state, hash_block takes data in pieces, finish_hash delivers 32
 * bytes and done_gost_hash_ctx frees it. Full 32-byte blocks pass through Step, which mixes them
 * into H, and AddBlocks, which sums them in S, while a shorter tail waits in remainder.
 */
#include "OrbelanCommon/GostHash.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace PLCore {

const gost_subst_block Gost28147_CryptoProParamSetC = {
    {0x7, 0x4, 0x0, 0x5, 0xA, 0x2, 0xF, 0xE, 0xC, 0x6, 0x1, 0xB, 0xD, 0x9, 0x3, 0x8},
    {0xA, 0x9, 0x6, 0x8, 0xD, 0xE, 0x2, 0x0, 0xF, 0x3, 0x5, 0xB, 0x4, 0x1, 0xC, 0x7},
    {0xC, 0x9, 0xB, 0x1, 0x8, 0xE, 0x2, 0x4, 0x7, 0x3, 0x6, 0x5, 0xA, 0x0, 0xF, 0xD},
    {0x8, 0xD, 0xB, 0x0, 0x4, 0x5, 0x1, 0x2, 0x9, 0x3, 0xC, 0xE, 0x6, 0xF, 0xA, 0x7},
    {0x3, 0x6, 0x0, 0x1, 0x5, 0xD, 0xA, 0x8, 0xB, 0x2, 0x9, 0x7, 0xE, 0xF, 0xC, 0x4},
    {0x8, 0x2, 0x5, 0x0, 0x4, 0x9, 0xF, 0xA, 0x3, 0x7, 0xC, 0xD, 0x6, 0xE, 0x1, 0xB},
    {0x0, 0x1, 0x7, 0xD, 0xB, 0x4, 0x5, 0x2, 0x8, 0xE, 0xF, 0xC, 0x9, 0xA, 0x6, 0x3},
    {0x1, 0xB, 0xC, 0x2, 0x9, 0xD, 0x0, 0xF, 0x4, 0x5, 0x8, 0xE, 0xA, 0x7, 0x6, 0x3},
};

namespace {

inline std::uint32_t Rotl11(std::uint32_t x) { return (x << 11) | (x >> 21); }

inline std::uint32_t F(const gost_ctx* c, std::uint32_t x)
{
    // Each table has the two S-boxes of its byte and the rotation by 11 built in. The four results
    // occupy separate bits, so OR is enough to join them.
    return c->k87[(x >> 24) & 0xFF] | c->k65[(x >> 16) & 0xFF] | c->k43[(x >> 8) & 0xFF] |
           c->k21[x & 0xFF];
}

inline std::uint32_t Load32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void Store32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

void Encrypt(const gost_ctx* c, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t n1 = Load32(in);
    std::uint32_t n2 = Load32(in + 4);
    // 24 rounds with the keys in order, 8 in reverse order; the halves alternate.
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 8; i += 2) {
            n2 ^= F(c, n1 + c->k[i]);
            n1 ^= F(c, n2 + c->k[i + 1]);
        }
    for (int i = 7; i > 0; i -= 2) {
        n2 ^= F(c, n1 + c->k[i]);
        n1 ^= F(c, n2 + c->k[i - 1]);
    }
    // The rounds alternate between n1 and n2 instead of swapping them, so the halves are written
    // crossed, n2 first.
    Store32(out, n2);
    Store32(out + 4, n1);
}

void SetKey(gost_ctx* c, const std::uint8_t* key)
{
    for (int i = 0; i < 8; ++i)
        c->k[i] = Load32(key + 4 * i);
}

// A(Y) = (y1 ^ y2) || y4 || y3 || y2, with y1 the lowest 64 bits.
void TransformA(std::uint8_t* y)
{
    // Built in a copy, because y1 is still needed for the top 8 bytes after its place has been
    // taken by y2.
    std::uint8_t t[32];
    std::memcpy(t, y + 8, 24);
    for (int i = 0; i < 8; ++i)
        t[24 + i] = y[i] ^ y[8 + i];
    std::memcpy(y, t, 32);
}

// Byte permutation P of the key schedule.
void TransformP(const std::uint8_t* w, std::uint8_t* k)
{
    // For i = 1 and j = 2 this sets k[9] = w[10]: an 8-byte row of w is spread over the key in
    // steps of 4.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            k[i + 4 * j] = w[8 * i + j];
}

// psi applied n times (n <= 64): a shift register of sixteen 16-bit little-endian words whose
// new word is the XOR of words 1, 2, 3, 4, 13 and 16.
void Psi(std::uint8_t* y, int n)
{
    // Room for the sixteen loaded words and 64 new ones, hence the limit on n. The result is the
    // window w[n] .. w[n + 15]: after n = 12, four old words stand before twelve new ones.
    std::uint16_t w[16 + 64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint16_t(y[2 * i] | y[2 * i + 1] << 8);
    for (int i = 0; i < n; ++i)
        w[i + 16] = w[i] ^ w[i + 1] ^ w[i + 2] ^ w[i + 3] ^ w[i + 12] ^ w[i + 15];
    for (int i = 0; i < 16; ++i) {
        y[2 * i] = std::uint8_t(w[n + i]);
        y[2 * i + 1] = std::uint8_t(w[n + i] >> 8);
    }
}

// The step function: H = psi^61(H ^ psi(M ^ psi^12(S))), S the encrypted parts of H.
void Step(gost_ctx* c, std::uint8_t* H, const std::uint8_t* M)
{
    static constexpr std::uint8_t C3[32] = {
        0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
        0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF};
    std::uint8_t U[32], V[32], W[32], K[32], S[32];
    std::memcpy(U, H, 32);
    std::memcpy(V, M, 32);
    // Each 8-byte part of H is encrypted under its own key. The first key comes from H ^ M
    // directly; the later ones continue from the U and V of the part before, so the order is
    // fixed.
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            TransformA(U);
            if (part == 2)
                for (int i = 0; i < 32; ++i)
                    U[i] ^= C3[i];
            TransformA(V);
            TransformA(V);
        }
        for (int i = 0; i < 32; ++i)
            W[i] = U[i] ^ V[i];
        TransformP(W, K);
        SetKey(c, K);
        Encrypt(c, H + 8 * part, S + 8 * part);
    }
    Psi(S, 12);
    for (int i = 0; i < 32; ++i)
        S[i] ^= M[i];
    Psi(S, 1);
    for (int i = 0; i < 32; ++i)
        S[i] ^= H[i];
    // H must keep its old value up to this point, since it was encrypted and then XORed in after
    // the second Psi.
    Psi(S, 61);
    std::memcpy(H, S, 32);
}

// S += block modulo 2^256, little-endian.
void AddBlocks(std::uint8_t* sum, const std::uint8_t* block)
{
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        // The low byte is stored and the rest passes on: 0xFF + 0x01 gives 0x100, so 0 is stored
        // and 1 carried. A carry out of byte 31 is dropped, which makes the sum modulo 2^256.
        carry = unsigned(sum[i]) + unsigned(block[i]) + (carry >> 8);
        sum[i] = std::uint8_t(carry);
    }
}

} // namespace

void gost_init(gost_ctx* c, const gost_subst_block* b)
{
    if (!b)
        b = &Gost28147_CryptoProParamSetC;
    for (int i = 0; i < 256; ++i) {
        const int hi = i >> 4, lo = i & 15;
        // For i = 0xA3, hi is 10 and lo is 3. The value is made unsigned before the shift, so its
        // top bit cannot overflow a signed int; the rotation then moves bits 24 .. 31 to 3 .. 10.
        c->k87[i] = Rotl11(std::uint32_t(b->k8[hi] << 4 | b->k7[lo]) << 24);
        c->k65[i] = Rotl11(std::uint32_t(b->k6[hi] << 4 | b->k5[lo]) << 16);
        c->k43[i] = Rotl11(std::uint32_t(b->k4[hi] << 4 | b->k3[lo]) << 8);
        c->k21[i] = Rotl11(std::uint32_t(b->k2[hi] << 4 | b->k1[lo]));
    }
    std::memset(c->k, 0, sizeof c->k);
}

void gost_enc_with_key(gost_ctx* c, const std::uint8_t* key, const std::uint8_t* in,
                       std::uint8_t* out)
{
    SetKey(c, key);
    Encrypt(c, in, out);
}

void gost_destroy(gost_ctx* c)
{
    std::memset(c->k, 0, sizeof c->k);
}

int init_gost_hash_ctx(gost_hash_ctx* ctx, const gost_subst_block* subst_block)
{
    // This wipes the pointer as well, so a context already in use must go through
    // done_gost_hash_ctx first or its cipher context is leaked. After a failed allocation the
    // pointer is null and the hash functions return 0.
    std::memset(ctx, 0, sizeof *ctx);
    ctx->cipher_ctx = new (std::nothrow) gost_ctx;
    if (!ctx->cipher_ctx)
        return 0;
    gost_init(ctx->cipher_ctx, subst_block);
    return 1;
}

void done_gost_hash_ctx(gost_hash_ctx* ctx)
{
    if (ctx->cipher_ctx)
        gost_destroy(ctx->cipher_ctx);
    delete ctx->cipher_ctx;
    ctx->cipher_ctx = nullptr;
}

int start_hash(gost_hash_ctx* ctx)
{
    if (!ctx->cipher_ctx)
        return 0;
    // A new message starts from an all-zero H and S; the cipher tables stay, so one context can
    // hash many messages.
    std::memset(ctx->H, 0, sizeof ctx->H);
    std::memset(ctx->S, 0, sizeof ctx->S);
    std::memset(ctx->remainder, 0, sizeof ctx->remainder);
    ctx->len = 0;
    ctx->left = 0;
    return 1;
}

int hash_block(gost_hash_ctx* ctx, const std::uint8_t* block, unsigned int length)
{
    if (!ctx->cipher_ctx)
        return 0;
    const std::uint8_t* p = block;
    const std::uint8_t* end = block + length;
    // Between calls left is 0 .. 31. With left = 20 and length = 50, 12 bytes complete the waiting
    // block, the loop takes 32 and 6 are kept, while len grows by 64.
    if (ctx->left) {
        const unsigned take = std::min<unsigned>(32 - ctx->left, length);
        std::memcpy(ctx->remainder + ctx->left, p, take);
        ctx->left += int(take);
        p += take;
        if (ctx->left < 32)
            return 1;
        Step(ctx->cipher_ctx, ctx->H, ctx->remainder);
        AddBlocks(ctx->S, ctx->remainder);
        ctx->len += 32;
        ctx->left = 0;
    }
    while (end - p >= 32) {
        Step(ctx->cipher_ctx, ctx->H, p);
        AddBlocks(ctx->S, p);
        ctx->len += 32;
        p += 32;
    }
    if (p < end) {
        ctx->left = int(end - p);
        std::memcpy(ctx->remainder, p, std::size_t(ctx->left));
    }
    return 1;
}

int finish_hash(gost_hash_ctx* ctx, std::uint8_t* hashval)
{
    if (!ctx->cipher_ctx)
        return 0;
    // Works on copies, so the context keeps its state and more data can follow after a digest has
    // been taken.
    std::uint8_t H[32], S[32], block[32];
    std::memcpy(H, ctx->H, 32);
    std::memcpy(S, ctx->S, 32);
    std::uint64_t bytes = ctx->len;
    // The tail is padded with zeros, but the length counts the real bytes: a 3-byte message gives
    // 24 in block[0] below.
    if (ctx->left) {
        std::memset(block, 0, 32);
        std::memcpy(block, ctx->remainder, std::size_t(ctx->left));
        Step(ctx->cipher_ctx, H, block);
        AddBlocks(S, block);
        bytes += std::uint64_t(ctx->left);
    }
    // Length in bits as a 256-bit little-endian number (the byte count needs up to 67 bits).
    std::memset(block, 0, 32);
    const std::uint64_t bitsLow = bytes << 3;
    for (int i = 0; i < 8; ++i)
        block[i] = std::uint8_t(bitsLow >> (8 * i));
    block[8] = std::uint8_t(bytes >> 61);
    // The length goes in before the checksum. An empty message passes through these two steps
    // alone, both with zero blocks.
    Step(ctx->cipher_ctx, H, block);
    Step(ctx->cipher_ctx, H, S);
    std::memcpy(hashval, H, 32);
    return 1;
}

} // namespace PLCore
