/*
 * Recycles small memory blocks through free lists kept per thread, so the usual allocation needs
 * neither a lock nor the heap. Sizes are rounded up to multiples of 16 bytes, with one list for
 * each of 16 classes; larger requests go straight to operator new. Free puts a block into the
 * cache of the calling thread, whichever thread allocated it, and hands it to the heap when that
 * list is full or the cache is gone.
 */
#include "PacketPool.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define POOL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define POOL_POISON(block, size) ((void)0)
#define POOL_UNPOISON(block, size) ((void)0)
#endif

namespace FlowCore::PacketPool {

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 16;          // blocks of 16 .. 256 bytes
constexpr std::size_t kKeptPerClass = 256;    // per thread

struct SFreeBlock {
    // The link lies in the first bytes of the free block itself, so the lists need no memory of
    // their own.
    SFreeBlock* next;
};

struct SCache {
    SFreeBlock* heads[kClasses] = {};
    std::size_t counts[kClasses] = {};

    ~SCache()
    {
        for (std::size_t c = 0; c < kClasses; ++c) {
            [[maybe_unused]] const std::size_t size = (c + 1) * kGranule;
            while (SFreeBlock* block = heads[c]) {
                POOL_UNPOISON(block, size);
                heads[c] = block->next;
                ::operator delete(block);
            }
            counts[c] = 0;
        }
    }
};

// The calling thread's cache; null before its first use and after the thread's cache went.
// The initial-exec model keeps the look-up a plain load: the library is linked, never loaded
// later.
thread_local SCache* t_cache __attribute__((tls_model("initial-exec"))) = nullptr;
// Tells a destroyed cache from one not yet created, as t_cache is null in both cases. Without it a
// late call would reach the destroyed owner in Cache.
thread_local bool t_gone __attribute__((tls_model("initial-exec"))) = false;

// Owns the thread's cache and gives its blocks back to the heap when the thread ends.
struct SCacheOwner {
    SCache cache;
    SCacheOwner() { t_cache = &cache; }
    ~SCacheOwner()
    {
        // Runs before the member cache is destroyed, so later calls on this thread already go to
        // the heap.
        t_cache = nullptr;
        t_gone = true;
    }
};

SCache* Cache()
{
    if (t_cache || t_gone)
        return t_cache;
    thread_local SCacheOwner owner;
    return t_cache;
}

std::size_t ClassOf(std::size_t size)
{
    // 40 bytes give class 2, blocks of 48; 256 gives the last class, 15, and 257 gives 16, which
    // is too large for the pool.
    return size == 0 ? 0 : (size - 1) / kGranule;
}

} // namespace

void* Allocate(std::size_t size)
{
    const std::size_t c = ClassOf(size);
    if (c >= kClasses)
        return ::operator new(size);
    const std::size_t rounded = (c + 1) * kGranule;
    if (SCache* cache = Cache()) {
        if (SFreeBlock* block = cache->heads[c]) {
            POOL_UNPOISON(block, rounded);
            cache->heads[c] = block->next;
            --cache->counts[c];
            return block;
        }
    }
    return ::operator new(rounded);
}

// The size must fall into the same class as the one given to Allocate, or the block would be
// handed out again for requests it cannot hold.
void Free(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) {
        ::operator delete(block);
        return;
    }
    [[maybe_unused]] const std::size_t rounded = (c + 1) * kGranule;
    SCache* cache = t_cache ? t_cache : (t_gone ? nullptr : Cache());
    if (!cache || cache->counts[c] >= kKeptPerClass) {
        ::operator delete(block);
        return;
    }
    auto* free = static_cast<SFreeBlock*>(block);
    free->next = cache->heads[c];
    cache->heads[c] = free;
    ++cache->counts[c];
    // Comes after the link is written, because the link lies inside the poisoned range; Allocate
    // lifts the poison before reading it.
    POOL_POISON(block, rounded);
}

std::size_t KeptBlocks() noexcept
{
    std::size_t total = 0;
    // Reads t_cache directly, so counting does not create a cache.
    if (SCache* cache = t_cache)
        for (std::size_t count : cache->counts)
            total += count;
    return total;
}

} // namespace FlowCore::PacketPool
