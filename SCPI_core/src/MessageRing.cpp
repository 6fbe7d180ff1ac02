/*
 * Stores incoming bytes in a growing circular buffer and finds where each newline-terminated
 * message ends. Put copies bytes in and runs ScanForEnd, which stops at the first message end;
 * Take hands out only scanned bytes and resumes the scan once that message is gone. A '\n' inside
 * a '#' length-prefixed block is data, so the scan state is kept between calls. A message that
 * outgrows the limit is dropped through the same state machine. Nothing here locks, so callers
 * must serialise access.
 */
#include "ScpiCore/MessageRing.h"

#include <algorithm>
#include <cstring>

namespace ScpiCore {

CMessageRing::CMessageRing(std::size_t limit)
    : m_data(std::min<std::size_t>(kInitialSize, limit)), m_nLimit(std::max<std::size_t>(limit, 1))
{
}

void CMessageRing::Clear()
{
    m_nBlockRemain = 0;
    m_nCount = m_nScanned = m_nWrite = m_nRead = 0;
    m_bComplete = false;
    m_nScanState = 0;
    m_bDiscard = false;
}

namespace {

// The position of the first '#' or '\n' in p[i, end), else end; searched a piece at a time so
// that a mark near the start is found without scanning far beyond it.
std::size_t NextMark(const std::uint8_t* p, std::size_t i, std::size_t end)
{
    constexpr std::size_t kPiece = 4096;
    while (i < end) {
        std::size_t stop = std::min(end, i + kPiece);
        // A newline narrows the search for '#' to the bytes before it, so the earlier mark wins:
        // in "ab\n#" stop becomes 3 and the '#' is not looked at.
        if (const void* nl = std::memchr(p + i, '\n', stop - i))
            stop = std::size_t(static_cast<const std::uint8_t*>(nl) - p) + 1;
        if (const void* hash = std::memchr(p + i, '#', stop - i))
            return std::size_t(static_cast<const std::uint8_t*>(hash) - p);
        if (p[stop - 1] == '\n')
            return stop - 1;
        i = stop;
    }
    return end;
}

} // namespace

// Returns true only for a '\n' in plain text. State 0 is text, 11 follows '#', 10 down to 2 await
// length digits, and 1 is block data. In "#15hello" the '1' gives state 2, the '5' sets five bytes
// remaining and state 1, and the byte after "hello" is judged as text again.
bool CMessageRing::Step(std::uint8_t c)
{
    for (;;) {
        switch (m_nScanState) {
        case 0:
            if (c == '#') {
                m_nScanState = 11;
                return false;
            }
            return c == '\n';
        case 11:
            if (c >= '1' && c <= '9') {
                m_nBlockRemain = 0;
                m_nScanState = (c - '0') + 1;
                return false;
            }
            m_nScanState = 0;
            continue; // judged again as text
        case 1:
            if (m_nBlockRemain > 0) {
                --m_nBlockRemain;
                return false;
            }
            m_nScanState = 0;
            continue;
        default: // 10..2: length digits
            if (c >= '0' && c <= '9') {
                m_nBlockRemain = m_nBlockRemain * 10 + std::uint32_t(c - '0');
                --m_nScanState;
                return false;
            }
            m_nScanState = 0;
            continue;
        }
    }
}

void CMessageRing::ScanForEnd()
{
    const std::size_t size = m_data.size();
    while (!m_bComplete && m_nScanned < m_nCount) {
        // One contiguous stretch of the storage at a time.
        const std::size_t at = (m_nRead + m_nScanned) % size;
        const std::size_t stretch = std::min(m_nCount - m_nScanned, size - at);
        const std::uint8_t* p = m_data.data() + at;
        std::size_t i = 0;
        while (i < stretch && !m_bComplete) {
            if (m_nScanState == 1 && m_nBlockRemain > 0) {
                // Block data: skipped whole.
                const std::size_t skip = std::min<std::size_t>(m_nBlockRemain, stretch - i);
                m_nBlockRemain -= std::uint32_t(skip);
                i += skip;
                continue;
            }
            if (m_nScanState == 0) {
                // Text: only '#' and '\n' change anything.
                i = NextMark(p, i, stretch);
                if (i == stretch)
                    break;
            }
            if (Step(p[i++]))
                m_bComplete = true;
        }
        // Counted from m_nRead; after a message end it stands just past the '\n', and later bytes
        // stay unscanned.
        m_nScanned += i;
    }
}

bool CMessageRing::Grow(std::size_t needed)
{
    std::size_t size = m_data.size();
    if (needed <= size)
        return true;
    if (size >= m_nLimit)
        return false;
    while (size < needed && size < m_nLimit)
        size = std::min(size * 2, m_nLimit);
    std::vector<std::uint8_t> grown(size);
    const std::size_t old = m_data.size();
    // The stored bytes may wrap, so two copies lay them out in order from 0. m_nScanned is
    // relative to the read position and stays valid.
    const std::size_t first = std::min(m_nCount, old - m_nRead);
    std::memcpy(grown.data(), m_data.data() + m_nRead, first);
    std::memcpy(grown.data() + first, m_data.data(), m_nCount - first);
    m_data.swap(grown);
    m_nRead = 0;
    m_nWrite = m_nCount % m_data.size();
    return true;
}

// Returns the number of bytes consumed. Fewer than n means the store is full and holds a complete
// message, so the caller must Take before offering the rest.
std::size_t CMessageRing::Put(const void* bytes, std::size_t n, bool* discarded, int* dropped)
{
    const std::uint8_t* in = static_cast<const std::uint8_t*>(bytes);
    std::size_t used = 0;
    if (discarded)
        *discarded = false;
    if (dropped)
        *dropped = 0;
    while (used < n) {
        if (m_bDiscard) {
            // Drop the rest of an over-long message, up to and including its end.
            if (discarded)
                *discarded = true;
            while (used < n) {
                if (Step(in[used++])) {
                    m_bDiscard = false;
                    m_nScanState = 0;
                    m_nBlockRemain = 0;
                    break;
                }
            }
            continue;
        }
        Grow(m_nCount + (n - used));
        const std::size_t size = m_data.size();
        const std::size_t room = size - m_nCount;
        if (room == 0) {
            if (m_bComplete || m_nCount < m_nLimit)
                break; // full of whole messages: the reader makes room
            // The first message is longer than the limit: drop what is stored of it.
            m_nCount = m_nScanned = m_nRead = m_nWrite = 0;
            // The scan state is not reset here: dropping may start inside a block, whose remaining
            // data can hold a '\n' that does not end the message.
            m_bDiscard = true;
            if (discarded)
                *discarded = true;
            if (dropped)
                ++*dropped;
            continue;
        }
        const std::size_t take = std::min(room, n - used);
        const std::size_t first = std::min(take, size - m_nWrite);
        std::memcpy(m_data.data() + m_nWrite, in + used, first);
        std::memcpy(m_data.data(), in + used + first, take - first);
        m_nWrite = (m_nWrite + take) % size;
        m_nCount += take;
        used += take;
        if (!m_bComplete)
            ScanForEnd();
    }
    return used;
}

// Copies out at most n scanned bytes and sets ended when they reach the message's '\n'. An
// unfinished message can be taken in parts too.
std::size_t CMessageRing::Take(void* buffer, std::size_t n, bool* ended)
{
    const std::size_t c = std::min(n, m_nScanned);
    const bool whole = m_bComplete && c == m_nScanned;
    if (ended)
        *ended = whole;
    if (whole)
        m_bComplete = false;
    const std::size_t size = m_data.size();
    const std::size_t first = std::min(c, size - m_nRead);
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    if (c > 0) {
        std::memcpy(out, m_data.data() + m_nRead, first);
        std::memcpy(out + first, m_data.data(), c - first);
    }
    m_nCount -= c;
    m_nScanned -= c;
    m_nRead = (m_nRead + c) % size;
    // Bytes stored behind a finished message have not been scanned yet; this finds the next end if
    // it is already there.
    if (!m_bComplete)
        ScanForEnd();
    return c;
}

} // namespace ScpiCore
