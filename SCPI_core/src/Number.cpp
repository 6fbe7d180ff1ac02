#include "ScpiCore/Number.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ScpiCore {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

} // namespace

ENumberRead ReadNumber(const char* text, std::size_t length, double* value, std::size_t* used)
{
    std::size_t i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        return ENumberRead::NotNumber;
    std::size_t digits = 0;
    while (i < length && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return ENumberRead::NotNumber;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < length && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < length && IsDigit(text[j])) {
            while (j < length && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string copy(text, i);
    char* end = nullptr;
    const double v = strtod_l(copy.c_str(), &end, CLocale());
    *used = i;
    if (!std::isfinite(v))
        return ENumberRead::TooLarge;
    *value = v;
    return ENumberRead::Number;
}

namespace {

using U128 = unsigned __int128;

constexpr int kPrecision = 12;
constexpr std::uint64_t kTen11 = 100000000000ull;
constexpr std::uint64_t kTen12 = 1000000000000ull;
// The decimal exponents the exact path takes; the scale 10^(11 - e) stays within kFives.
constexpr int kExponentMin = -20;
constexpr int kExponentMax = 30;

struct SFives {
    U128 v[kPrecision - 1 - kExponentMin + 1];
    constexpr SFives() : v()
    {
        U128 p = 1;
        for (U128& x : v) {
            x = p;
            p *= 5;
        }
    }
};
constexpr SFives kFives;

char* GeneralByLibrary(double value, char* out)
{
    return std::to_chars(out, out + kNumberTextMax, value, std::chars_format::general, kPrecision).ptr;
}

// floor(log10(2^n)) for |n| < 1700.
int FloorLog10Pow2(int n)
{
    return (n * 78913) >> 18;
}

// |value| = m * 2^q times 10^k, exactly: the whole part and how the rest compares with one
// half (-1 below, 0 equal, 1 above). False when the numbers do not fit 128 bits.
[[gnu::always_inline]] inline bool Scaled(std::uint64_t m, int q, int k, std::uint64_t& whole, int& half)
{
    if (k >= 0) {
        // m * 5^k * 2^(q + k); 5^27 is the last power of five below 2^64.
        const U128 n = k <= 27 ? U128(m) * std::uint64_t(kFives.v[k]) : U128(m) * kFives.v[k];
        const int s = q + k;
        if (s >= 0) {
            if (s >= 64 || (n >> (64 - s)) != 0)
                return false;
            whole = std::uint64_t(n << s);
            half = -1;
            return true;
        }
        const int r = -s;
        if (r >= 127)
            return false;
        const U128 w = n >> r;
        if ((w >> 64) != 0)
            return false;
        const U128 rest = n & ((U128(1) << r) - 1);
        const U128 mid = U128(1) << (r - 1);
        whole = std::uint64_t(w);
        half = rest < mid ? -1 : rest == mid ? 0 : 1;
        return true;
    }
    // m * 2^(q - j) / 5^j with j = -k
    const int j = -k;
    U128 num = m, den = kFives.v[j];
    if (q - j >= 0) {
        if (q - j > 64)
            return false;
        num <<= (q - j);
    } else {
        if (j - q > 40)
            return false;
        den <<= (j - q);
    }
    const U128 w = num / den;
    if ((w >> 64) != 0)
        return false;
    const U128 rest = num - w * den;
    whole = std::uint64_t(w);
    half = rest * 2 < den ? -1 : rest * 2 == den ? 0 : 1;
    return true;
}

// The eight ASCII digits of v (< 10^8), the first in the lowest byte: both halves at once in the
// halves of one register, then their pairs, then their digits.
std::uint64_t EightDigits(std::uint64_t v)
{
    const std::uint64_t x = (v / 10000) | ((v % 10000) << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
    const std::uint64_t pairs = hundreds | ((x - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    return tens | ((pairs - tens * 10) << 8) | 0x3030303030303030ull;
}

// The four ASCII digits of v (< 10^4), the first in the lowest byte.
std::uint32_t FourDigits(std::uint32_t v)
{
    const std::uint32_t hundreds = (v * 10486) >> 20;
    const std::uint32_t pairs = hundreds | ((v - hundreds * 100) << 16);
    const std::uint32_t tens = ((pairs * 103) >> 10) & 0x000F000Fu;
    return tens | ((pairs - tens * 10) << 8) | 0x30303030u;
}

// The twelve ASCII digits of d (10^11 <= d < 10^12) in the low twelve bytes, the first lowest.
U128 TwelveDigits(std::uint64_t d)
{
    return U128(EightDigits(d / 10000)) | (U128(FourDigits(std::uint32_t(d % 10000))) << 64);
}

// Sixteen bytes at `at`: the text's characters and what follows them, overwritten later.
void Store16(char* at, U128 bytes)
{
    std::memcpy(at, &bytes, sizeof bytes);
}

U128 LowBytes(U128 v, int count)
{
    return v & ((U128(1) << (8 * count)) - 1);
}

// v with '.' put in after its first `at` bytes (at < 16).
U128 WithPoint(U128 v, int at)
{
    return LowBytes(v, at) | (U128('.') << (8 * at)) | ((v >> (8 * at)) << (8 * (at + 1)));
}

} // namespace

char* FormatNumberTo(double value, char* out)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = int((bits >> 52) & 0x7FF);
    // Zeros, subnormals, infinities and NaN: the library's text.
    if (biased == 0 || biased == 0x7FF)
        return GeneralByLibrary(value, out);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int q = biased - 1075;
    // |value| lies in [2^(q+52), 2^(q+53)): its decimal exponent is this or one more.
    int e = FloorLog10Pow2(q + 52);
    if (e < kExponentMin || e >= kExponentMax)
        return GeneralByLibrary(value, out);
    std::uint64_t whole = 0;
    int half = 0;
    if (!Scaled(m, q, kPrecision - 1 - e, whole, half))
        return GeneralByLibrary(value, out);
    if (whole >= kTen12) {
        ++e;
        if (!Scaled(m, q, kPrecision - 1 - e, whole, half))
            return GeneralByLibrary(value, out);
    }
    // Rounded to nearest, ties to even.
    std::uint64_t d = whole + ((half > 0 || (half == 0 && (whole & 1))) ? 1 : 0);
    if (d == kTen12) {
        d = kTen11;
        ++e;
    }
    // The digits stay in a register: the text is put together with shifts and stored whole.
    const U128 digits = TwelveDigits(d);
    // The significant digits without trailing zeros (most numbers have none).
    int n = kPrecision;
    for (std::uint64_t rest = d; rest % 10 == 0; rest /= 10)
        --n;
    char* p = out;
    if (bits >> 63)
        *p++ = '-';
    if (e >= -4 && e < kPrecision) {
        if (e >= 0) {
            // The trailing digits past n are zeros, which a whole number keeps.
            const int integral = e + 1;
            if (n <= integral) {
                Store16(p, digits);
                return p + integral;
            }
            Store16(p, WithPoint(digits, integral));
            return p + n + 1;
        }
        // "0." and up to three zeros, then the digits.
        const std::uint64_t zeros = 0x303030302E30ull;
        std::memcpy(p, &zeros, sizeof zeros);
        p += 1 - e;
        Store16(p, digits);
        return p + n;
    }
    Store16(p, n > 1 ? WithPoint(digits, 1) : digits);
    p += n > 1 ? n + 1 : 1;
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    const int x = e < 0 ? -e : e;
    *p++ = char('0' + x / 10);
    *p++ = char('0' + x % 10);
    return p;
}

std::string FormatNumber(double value)
{
    char buffer[kNumberTextMax];
    return std::string(buffer, FormatNumberTo(value, buffer));
}

} // namespace ScpiCore
