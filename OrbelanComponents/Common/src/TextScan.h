#pragma once
// Line splitting and number reading shared by the table file readers. Internal to the library.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

namespace PLCore::scan {

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Trims spaces, TABs, CR and LF at both ends.
inline std::string_view Trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The longest line the table readers take: no table row comes near it, and a longer line is
// refused before any of its values is read.
inline constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;

// Walks a text line by line; lines end at LF (the LF is not part of the line). A line longer
// than kMaxLineBytes ends the walk: Next returns false and TooLong() tells why.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}
    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size() || m_tooLong)
            return false;
        const std::size_t lf = m_text.find('\n', m_pos);
        const std::size_t end = lf == std::string_view::npos ? m_text.size() : lf;
        if (end - m_pos > kMaxLineBytes) {
            m_tooLong = true;
            return false;
        }
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = lf == std::string_view::npos ? m_text.size() : lf + 1;
        return true;
    }
    bool TooLong() const { return m_tooLong; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_tooLong = false;
};

// Reads doubles from the start of a line the way a stream extraction of double does in the
// classic locale: leading white space skipped, an optional sign, digits with at most one
// decimal point, an optional exponent; the first text that is not such a number ends the
// reading. With `commaSeparates` a "," counts as white space, otherwise as the decimal point.
// Unlike a stream, it also reads the "nan" and "inf" that the writers produce, and it tells
// a number beyond the range of a double (Overflowed()) from text that is no number.
class NumberReader {
public:
    NumberReader(std::string_view line, bool commaSeparates)
        : m_begin(line.data()), m_p(line.data()), m_end(line.data() + line.size()),
          m_commaSeparates(commaSeparates)
    {
    }

    bool Next(double& value)
    {
        const char* s = m_p;
        while (s < m_end && (IsSpace(*s) || (m_commaSeparates && *s == ',')))
            ++s;
        // A word stands alone: at the start of the line or after a blank or a comma.
        const bool wordMayStart = s == m_begin || IsSpace(s[-1]) || s[-1] == ',';
        bool negative = false;
        if (s < m_end && (*s == '+' || *s == '-')) {
            negative = *s == '-';
            ++s;
        }
        if (s < m_end && !IsDigit(*s) && *s != '.' && *s != ',') {
            // Not-a-number and infinity, as the writers put them ("nan", "-inf").
            if (!wordMayStart || !Special(s, value))
                return false;
            if (negative)
                value = -value;
            m_p = s;
            return true;
        }
        if (s < m_end && *s != ',') {
            // The common case in one step: a number that from_chars reads whole. A number that
            // ends at a decimal comma or at an exponent without digits takes the path below.
            double v;
            const auto r = std::from_chars(s, m_end, v, std::chars_format::general);
            if (r.ec == std::errc() &&
                (r.ptr == m_end ||
                 (*r.ptr != 'e' && *r.ptr != 'E' && (m_commaSeparates || *r.ptr != ',')))) {
                value = negative ? -v : v;
                m_p = r.ptr;
                return true;
            }
        }
        const char* number = s;
        bool digits = false, point = false, comma = false;
        while (s < m_end) {
            const char c = *s;
            if (IsDigit(c)) {
                digits = true;
            } else if (!point && (c == '.' || (c == ',' && !m_commaSeparates))) {
                point = true;
                comma = c == ',';
            } else {
                break;
            }
            ++s;
        }
        if (!digits)
            return false;
        if (s < m_end && (*s == 'e' || *s == 'E')) {
            const char* e = s + 1;
            if (e < m_end && (*e == '+' || *e == '-'))
                ++e;
            const char* exponent = e;
            while (e < m_end && IsDigit(*e))
                ++e;
            if (e == exponent)
                return false;   // "1e" or "1e+": the whole number fails
            s = e;
        }
        if (!Convert(number, s, comma, value, m_overflowed))
            return false;
        if (negative)
            value = -value;
        m_p = s;
        return true;
    }

    // True once a number too large for a double ended the reading.
    bool Overflowed() const { return m_overflowed; }

private:
    // "nan", "inf" or "infinity" in any case, as a word of its own (followed by the end of the
    // line, a blank or a separating comma); `s` is moved past it.
    bool Special(const char*& s, double& v) const
    {
        auto word = [this, s](std::string_view w) {
            if (std::size_t(m_end - s) < w.size())
                return false;
            for (std::size_t i = 0; i < w.size(); ++i)
                if ((s[i] | 0x20) != w[i])
                    return false;
            const char* after = s + w.size();
            return after == m_end || IsSpace(*after) || (m_commaSeparates && *after == ',');
        };
        if (word("nan")) {
            v = std::numeric_limits<double>::quiet_NaN();
            s += 3;
        } else if (word("inf")) {
            v = std::numeric_limits<double>::infinity();
            s += 3;
        } else if (word("infinity")) {
            v = std::numeric_limits<double>::infinity();
            s += 8;
        } else {
            return false;
        }
        return true;
    }

    static bool Convert(const char* first, const char* last, bool comma, double& value,
                        bool& overflowed)
    {
        if (!comma) {
            const auto r = std::from_chars(first, last, value, std::chars_format::general);
            if (r.ec == std::errc() && r.ptr == last)
                return true;
        }
        // Decimal comma, or a value out of range: the slow path.
        std::string copy(first, last);
        for (char& c : copy)
            if (c == ',')
                c = '.';
        // Overflow gives no value; underflow gives the tiny (or zero) result.
        static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        char* endp = nullptr;
        const double v = ::strtod_l(copy.c_str(), &endp, classic);
        if (endp != copy.c_str() + copy.size())
            return false;
        if (std::isinf(v)) {
            overflowed = true;
            return false;
        }
        value = v;
        return true;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    bool m_commaSeparates;
    bool m_overflowed = false;
};

// Buffers that the loads of one thread keep from call to call: the file's bytes and the values
// read from it. Loading a file like the last one then neither allocates nor touches fresh
// memory. A load that runs while another on the same thread holds them (a matrix whose
// SetValue loads a file) gets buffers of its own.
class CLoadScratch {
public:
    CLoadScratch()
    {
        SShared& shared = Shared();
        if (!shared.busy) {
            shared.busy = true;
            m_bytes = &shared.bytes;
            m_values = &shared.values;
            m_shared = true;
        } else {
            m_bytes = &m_ownBytes;
            m_values = &m_ownValues;
        }
        m_values->clear();
    }
    ~CLoadScratch()
    {
        if (!m_shared)
            return;
        SShared& shared = Shared();
        // Buffers grown by an unusually large file are given back.
        if (shared.bytes.capacity() > kKeepBytes)
            std::string().swap(shared.bytes);
        if (shared.values.capacity() * sizeof(double) > kKeepBytes)
            std::vector<double>().swap(shared.values);
        shared.busy = false;
    }
    CLoadScratch(const CLoadScratch&) = delete;
    CLoadScratch& operator=(const CLoadScratch&) = delete;

    std::string& Bytes() { return *m_bytes; }
    std::vector<double>& Values() { return *m_values; }

private:
    static constexpr std::size_t kKeepBytes = std::size_t(8) << 20;

    struct SShared {
        std::string bytes;
        std::vector<double> values;
        bool busy = false;
    };
    static SShared& Shared()
    {
        static thread_local SShared shared;
        return shared;
    }

    std::string* m_bytes;
    std::vector<double>* m_values;
    bool m_shared = false;
    std::string m_ownBytes;
    std::vector<double> m_ownValues;
};

// Replaces every occurrence of `what` in `s` by `with`, in one pass; true when there was one.
inline bool ReplaceAll(std::string& s, std::string_view what, std::string_view with = {})
{
    if (what.empty())
        return false;
    std::size_t pos = s.find(what);
    if (pos == std::string::npos)
        return false;
    std::string out;
    out.reserve(s.size());
    std::size_t from = 0;
    while (pos != std::string::npos) {
        out.append(s, from, pos - from);
        out.append(with);
        from = pos + what.size();
        pos = s.find(what, from);
    }
    out.append(s, from, std::string::npos);
    s.swap(out);
    return true;
}

} // namespace PLCore::scan
