#pragma once
// GOST R 34.11-94 message digest over the GOST 28147-89 block cipher. Keyless: an integrity
// check of data files. Words inside the 32-byte blocks are little-endian; the digest is the
// 32 bytes of H in memory order.

#include <cstdint>

#include "OrbelanCommon/Export.h"

namespace PLCore {

// Substitution block: eight rows of sixteen 4-bit entries, row k8 first.
struct gost_subst_block {
    std::uint8_t k8[16];
    std::uint8_t k7[16];
    std::uint8_t k6[16];
    std::uint8_t k5[16];
    std::uint8_t k4[16];
    std::uint8_t k3[16];
    std::uint8_t k2[16];
    std::uint8_t k1[16];
};

// The block used when none is given (id-Gost28147-89-CryptoPro-C-ParamSet).
ORBCOMMON_API extern const gost_subst_block Gost28147_CryptoProParamSetC;

// Cipher context: round keys and the lookup tables derived from a substitution block.
struct gost_ctx {
    std::uint32_t k[8];
    std::uint32_t k87[256];
    std::uint32_t k65[256];
    std::uint32_t k43[256];
    std::uint32_t k21[256];
};

// Digest context, owned by the caller.
struct gost_hash_ctx {
    std::uint64_t len;          // bytes hashed so far
    gost_ctx* cipher_ctx;       // owned; allocated by init_gost_hash_ctx
    int left;                   // bytes buffered in `remainder` (0..31)
    std::uint8_t H[32];         // running hash value
    std::uint8_t S[32];         // running sum of the message blocks modulo 2^256
    std::uint8_t remainder[32]; // incomplete block
};

// Results: 1 success, 0 failure.
ORBCOMMON_API int init_gost_hash_ctx(gost_hash_ctx* ctx, const gost_subst_block* subst_block);
ORBCOMMON_API int start_hash(gost_hash_ctx* ctx);
ORBCOMMON_API int hash_block(gost_hash_ctx* ctx, const std::uint8_t* block, unsigned int length);
// Writes the 32 digest bytes; the context is left as it was.
ORBCOMMON_API int finish_hash(gost_hash_ctx* ctx, std::uint8_t* hashval);
ORBCOMMON_API void done_gost_hash_ctx(gost_hash_ctx* ctx);

// Derives the lookup tables (the default block when null).
ORBCOMMON_API void gost_init(gost_ctx* c, const gost_subst_block* b);
// One block encryption in simple substitution mode with a 32-byte key.
ORBCOMMON_API void gost_enc_with_key(gost_ctx* c, const std::uint8_t* key,
                                     const std::uint8_t* in, std::uint8_t* out);
// Clears the round keys.
ORBCOMMON_API void gost_destroy(gost_ctx* c);

} // namespace PLCore
