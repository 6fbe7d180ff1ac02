#pragma once
// Encoding and decoding of the automation messages (format: Platform/AutomationWire.h).

#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AutomationWire.h"

namespace Platform::wire {

// Builds one frame: the length is filled in by finish(). The bytes go into the calling thread's
// frame buffer, kept from frame to frame so that a message of a size sent before needs no new
// memory (a frame built while another is under way on the same thread gets a buffer of its own).
class Out {
public:
    explicit Out(Msg type);
    ~Out();
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    // Room for `bytes` more bytes of body, so that the frame grows at most once.
    void reserve(std::size_t bytes) { m_b->reserve(m_b->size() + bytes); }
    void u8(std::uint8_t v) { m_b->push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v) { le(v); }
    void u32(std::uint32_t v) { le(v); }
    void u64(std::uint64_t v) { le(v); }
    void i16(std::int16_t v) { le(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v)); }
    void f64(double v) { le(std::bit_cast<std::uint64_t>(v)); }
    // `n` doubles one after another, as one copy on a little-endian machine.
    void f64s(const double* v, std::size_t n)
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (n > 0)
                m_b->append(reinterpret_cast<const char*>(v), 8 * n);
        } else {
            char* p = grow(8 * n);
            for (std::size_t i = 0; i < n; ++i)
                StoreLe(p + 8 * i, std::bit_cast<std::uint64_t>(v[i]));
        }
    }
    void guid(const Guid& g)
    {
        u32(g.data1);
        u16(g.data2);
        u16(g.data3);
        char* p = grow(8);
        std::memcpy(p, g.data4.data(), 8);
    }
    void str(std::string_view s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        m_b->append(s);
    }
    std::size_t bodySize() const { return m_b->size() - 4; }
    bool fits() const { return bodySize() <= kMaxFrameSize; }
    // The whole frame; valid while this Out lives.
    const std::string& finish()
    {
        StoreLe(m_b->data(), static_cast<std::uint32_t>(bodySize()));
        return *m_b;
    }

private:
    template <class T>
    static void StoreLe(char* p, T v)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &v, sizeof v);
        } else {
            for (std::size_t i = 0; i < sizeof v; ++i)
                p[i] = static_cast<char>((std::uint64_t(v) >> (8 * i)) & 0xFF);
        }
    }
    template <class T>
    void le(T v)
    {
        StoreLe(grow(sizeof v), v);
    }
    char* grow(std::size_t n)
    {
        const std::size_t at = m_b->size();
        m_b->resize(at + n);
        return m_b->data() + at;
    }
    std::string* m_b;
    std::string m_own;  // when the thread's buffer is in use
    bool m_shared = false;
};

// Little-endian doubles in a byte buffer, read as a sequence (for one-pass copies into a vector).
struct LeDoubles {
    using iterator_category = std::forward_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;
    const std::uint8_t* p = nullptr;
    double operator*() const
    {
        std::uint64_t bits;
        std::memcpy(&bits, p, 8);
        if constexpr (std::endian::native != std::endian::little) {
            std::uint64_t swapped = 0;
            for (int i = 0; i < 8; ++i)
                swapped = (swapped << 8) | ((bits >> (8 * i)) & 0xFF);
            bits = swapped;
        }
        return std::bit_cast<double>(bits);
    }
    LeDoubles& operator++()
    {
        p += 8;
        return *this;
    }
    LeDoubles operator++(int)
    {
        LeDoubles was = *this;
        p += 8;
        return was;
    }
    difference_type operator-(const LeDoubles& o) const { return (p - o.p) / 8; }
    bool operator==(const LeDoubles&) const = default;
};

// Reads fields of one frame body; every read fails once the body is exhausted.
class In {
public:
    explicit In(std::string_view body) : m_p(reinterpret_cast<const std::uint8_t*>(body.data())), m_n(body.size()) {}
    bool u8(std::uint8_t& v)
    {
        if (m_n - m_pos < 1)
            return false;
        v = m_p[m_pos++];
        return true;
    }
    bool u16(std::uint16_t& v) { return le(v, 2); }
    bool u32(std::uint32_t& v) { return le(v, 4); }
    bool u64(std::uint64_t& v) { return le(v, 8); }
    bool i16(std::int16_t& v)
    {
        std::uint16_t u;
        if (!le(u, 2))
            return false;
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool i32(std::int32_t& v)
    {
        std::uint32_t u;
        if (!le(u, 4))
            return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool f64(double& v)
    {
        std::uint64_t bits;
        if (!le(bits, 8))
            return false;
        v = std::bit_cast<double>(bits);
        return true;
    }
    // `n` doubles one after another into `v`, sized once and filled in one pass.
    bool f64s(std::vector<double>& v, std::size_t n)
    {
        if (n > remaining() / 8)
            return false;
        const LeDoubles first{m_p + m_pos};
        v.assign(first, LeDoubles{m_p + m_pos + 8 * n});
        m_pos += 8 * n;
        return true;
    }
    bool guid(Guid& g)
    {
        if (!u32(g.data1) || !u16(g.data2) || !u16(g.data3))
            return false;
        for (std::uint8_t& b : g.data4)
            if (!u8(b))
                return false;
        return true;
    }
    bool str(std::string& s)
    {
        std::uint32_t n;
        if (!u32(n) || n > remaining())
            return false;
        s.assign(reinterpret_cast<const char*>(m_p + m_pos), n);
        m_pos += n;
        return true;
    }
    std::size_t remaining() const { return m_n - m_pos; }
    bool atEnd() const { return m_pos == m_n; }
    // Counts one more value against the message's bound.
    bool takeValue() { return m_values++ < kMaxValues; }

private:
    template <class T>
    bool le(T& v, int bytes)
    {
        if (m_n - m_pos < std::size_t(bytes))
            return false;
        std::uint64_t r = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&r, m_p + m_pos, std::size_t(bytes));
        } else {
            for (int i = 0; i < bytes; ++i)
                r |= std::uint64_t(m_p[m_pos + i]) << (8 * i);
        }
        m_pos += bytes;
        v = static_cast<T>(r);
        return true;
    }
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_pos = 0;
    std::uint32_t m_values = 0;
};

// How object references become handles and back; supplied by the connection.
class ObjectCodec {
public:
    virtual ~ObjectCodec() = default;
    // owner: 1 an object of ours (counted for the peer), 2 the peer's own object.
    virtual void put(const Ptr<IDispatch>& object, std::uint8_t& owner, std::uint64_t& handle) = 0;
    // false: an unknown handle of ours, or handle 0.
    virtual bool get(std::uint8_t owner, std::uint64_t handle, Ptr<IDispatch>& object) = 0;
};

// Whether a value can travel: no by-reference value inside, nesting within bounds.
bool Sendable(const Variant& v, int depth = 0);
// The bytes WriteValue writes for `v` (a reference counted at its largest).
std::size_t EncodedSize(const Variant& v);
// Values must be Sendable.
void WriteRef(Out& out, const Ptr<IDispatch>& object, ObjectCodec& codec);
void WriteValue(Out& out, const Variant& v, ObjectCodec& codec);
// Arguments: a by-reference argument travels as its target's value with the flag set.
// false when an argument is not sendable (nothing is written then).
bool WriteArgs(Out& out, const std::vector<Variant>& args, ObjectCodec& codec);

bool ReadRef(In& in, Ptr<IDispatch>& object, ObjectCodec& codec);
bool ReadValue(In& in, Variant& v, ObjectCodec& codec, int depth = 0);
bool ReadArgs(In& in, std::vector<Variant>& values, std::vector<bool>& byRef, ObjectCodec& codec);

} // namespace Platform::wire
