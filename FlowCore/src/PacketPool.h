#pragma once
// Memory for packet objects: small blocks are kept in a free list per thread and size, so that a
// packet made where another was deleted (the copies of a fan-out, a generator's next packet)
// costs no heap allocation. Larger blocks, and blocks beyond the kept number, go to the heap.

#include <cstddef>

namespace FlowCore::PacketPool {

// A block of at least `size` bytes, aligned as operator new aligns.
void* Allocate(std::size_t size);
// Gives back a block from Allocate with the same `size`.
void Free(void* block, std::size_t size) noexcept;
// Blocks kept by the calling thread (inspection).
std::size_t KeptBlocks() noexcept;

} // namespace FlowCore::PacketPool
