#pragma once
// CMessageRing: the byte ring between a session's VISA calls and its device thread, one for the
// commands and one for the responses. A message ends at a '\n' outside a definite-length block
// ('#', a digit n of 1-9, n length digits, that many data bytes); the end scan is incremental.
//
// The storage starts at kInitialSize bytes and grows (in whole doublings) up to the ring's limit.
// A ring that has reached its limit while holding no complete message holds the start of a
// message longer than the limit: Put then drops that message to its end (see Put).
// Not thread-safe: every call is made under the lock that guards the ring (CGenericDevice).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ScpiCore {

class CMessageRing {
public:
    static constexpr std::uint32_t kInitialSize = 160144;

    explicit CMessageRing(std::size_t limit);

    // Stores up to `n` bytes and returns how many it took. When the ring reaches its limit with
    // no complete message in it, the partial message and the rest of it up to its end are
    // dropped (counted as taken): `*discarded` tells that bytes of this call were dropped,
    // `*dropped` how many messages began to be dropped; the caller reports the loss.
    std::size_t Put(const void* bytes, std::size_t n, bool* discarded = nullptr,
                    int* dropped = nullptr);
    // Hands out at most `n` bytes of the first message; without a complete message only bytes
    // already scanned. `*ended` tells whether the bytes handed out finish the first message.
    std::size_t Take(void* buffer, std::size_t n, bool* ended = nullptr);

    bool Complete() const { return m_bComplete; }
    // Length of the first message (its '\n' included) when Complete().
    std::size_t FirstLength() const { return m_nScanned; }
    std::size_t Count() const { return m_nCount; }
    std::size_t Capacity() const { return m_data.size(); }
    std::size_t Limit() const { return m_nLimit; }
    bool Discarding() const { return m_bDiscard; }
    void Clear();

private:
    // One step of the end scan; returns true when `c` ends a message.
    bool Step(std::uint8_t c);
    void ScanForEnd();
    bool Grow(std::size_t needed);

    std::uint32_t m_nBlockRemain = 0;
    std::vector<std::uint8_t> m_data;
    std::size_t m_nCount = 0;
    std::size_t m_nScanned = 0;
    bool m_bComplete = false;
    int m_nScanState = 0;
    std::size_t m_nWrite = 0;
    std::size_t m_nRead = 0;
    std::size_t m_nLimit;
    bool m_bDiscard = false;
};

} // namespace ScpiCore
