/*
 * Converts values to and from byte records, and levels to results through a calibration table.
 * HardWareParametr holds an id and little-endian elements of one fixed size; Parse and Serialize
 * move the record bytes, while GetValue and SetValue translate single elements as integers or
 * fixed-point numbers. CalculateData::Load reads code and level pairs from a text file into two
 * parallel vectors and shows a message when opening, reading or parsing fails. Convert looks a
 * level up in them, interpolates the code and scales it exponentially.
 */
#include "Emulator/Hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "EmulatorText.h"
#include "Platform/Dialogs.h"

namespace Emulator {

// ---------------------------------------------------------------------------------------------
// HardWareParametr

HardWareParametr::HardWareParametr(std::int16_t id, int maxCount, int elementSize,
                                   int fractionBytes)
{
    // Eight bytes is the most a 64-bit raw value can hold, the count has to fit one byte, and at
    // least one integer byte has to remain beside the fraction.
    if (maxCount < 0 || maxCount > 255 || elementSize < 1 || elementSize > 8 ||
        fractionBytes < 0 || fractionBytes >= elementSize)
        throw std::invalid_argument("HardWareParametr: unsupported record layout");
    m_IntBytes = elementSize - fractionBytes;
    m_FractBytes = fractionBytes;
    m_Count = static_cast<std::uint8_t>(maxCount);
    // The element size sits in the high four bits and the fraction bytes in the low four: size 4
    // with 2 fraction bytes gives 0x42.
    m_Format = static_cast<std::uint8_t>(elementSize * 16 + fractionBytes);
    m_Id = id;
    m_MaxCount = maxCount;
    m_Values.assign(static_cast<std::size_t>(maxCount),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(elementSize), 0));
}

HardWareParametr::~HardWareParametr() = default;

int HardWareParametr::Size() const
{
    // Two id bytes and the values, padded to an even length: three one-byte values make 5, so 6.
    const int size = 2 + m_Count * ElementSize();
    return size + (size & 1);
}

void HardWareParametr::Parse(std::span<const std::uint8_t> body)
{
    // Bytes past the end of the body read as 0, so a short record is accepted and its remaining
    // values become 0.
    const auto byteAt = [&body](std::size_t offset) -> std::uint8_t {
        return offset < body.size() ? body[offset] : 0;
    };
    m_Id = static_cast<std::int16_t>(byteAt(0) | (byteAt(1) << 8));
    const std::size_t size = static_cast<std::size_t>(ElementSize());
    // The number of values comes from m_Count, not from the body; elements beyond it keep their
    // old bytes.
    for (std::size_t i = 0; i < m_Count; ++i)
        for (std::size_t b = 0; b < size; ++b)
            m_Values[i][b] = byteAt(2 + i * size + b);
}

double HardWareParametr::GetValue(int index) const
{
    // Checked against the capacity, not m_Count, so an element that is currently not serialized
    // can still be read.
    if (index < 0 || index >= m_MaxCount)
        throw std::out_of_range("HardWareParametr: value index out of range");
    const std::vector<std::uint8_t>& bytes = m_Values[static_cast<std::size_t>(index)];
    const unsigned size = static_cast<unsigned>(bytes.size());
    std::uint64_t raw = 0;
    for (unsigned b = 0; b < size; ++b)
        raw |= std::uint64_t(bytes[b]) << (8 * b);
    // Elements with a fraction are signed, and so are six-byte integers; other integers are
    // unsigned. With size 2 and one fraction byte, the bytes 80 FF are 0xFF80, or -128, and give
    // -0.5.
    const bool isSigned = m_FractBytes > 0 || size == 6;
    double value;
    if (isSigned) {
        if (size < 8 && (raw >> (8 * size - 1)) & 1)
            raw |= ~std::uint64_t(0) << (8 * size);   // sign extension
        value = static_cast<double>(static_cast<std::int64_t>(raw));
    } else {
        value = static_cast<double>(raw);
    }
    return std::ldexp(value, -8 * m_FractBytes);
}

void HardWareParametr::SetValue(double value, int index)
{
    if (index < 0 || index >= m_MaxCount)
        throw std::out_of_range("HardWareParametr: value index out of range");
    // Rounds down, also below zero: with one fraction byte -0.3 becomes -76.8, then -77, and reads
    // back as -0.30078125.
    const double scaled = std::floor(std::ldexp(value, 8 * m_FractBytes));
    std::uint64_t raw;
    // NaN is stored as 0 and values outside 64 bits are held at the limits, because converting
    // such a double to an integer is undefined.
    if (std::isnan(scaled))
        raw = 0;
    else if (scaled < 0)
        raw = scaled <= -0x1p63 ? std::uint64_t(1) << 63
                                : static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    else
        raw = scaled >= 0x1p64 ? ~std::uint64_t(0) : static_cast<std::uint64_t>(scaled);
    std::vector<std::uint8_t>& bytes = m_Values[static_cast<std::size_t>(index)];
    // Only the low bytes that fit the element are kept: 300 in a one-byte element is stored as 44.
    for (std::size_t b = 0; b < bytes.size(); ++b)
        bytes[b] = static_cast<std::uint8_t>(raw >> (8 * b));
}

void HardWareParametr::SetCount(int n)
{
    if (n >= 0 && n < m_MaxCount)
        m_Count = static_cast<std::uint8_t>(n);
}

std::vector<std::uint8_t> HardWareParametr::Serialize() const
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(Size()), 0);
    const auto id = static_cast<std::uint16_t>(m_Id);
    out[0] = static_cast<std::uint8_t>(id);
    out[1] = static_cast<std::uint8_t>(id >> 8);
    std::size_t offset = 2;
    for (std::size_t i = 0; i < m_Count; ++i)
        for (std::uint8_t b : m_Values[i])
            out[offset++] = b;
    return out;
}

// ---------------------------------------------------------------------------------------------
// CalculateData

namespace {

void ShowLoadError(const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = TrEmu("Ошибка");
    box.text = text;
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
}

bool IsBlank(char c)
{
    // The cast matters where char is signed: bytes of non-ASCII text would be negative and pass as
    // blanks.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// Reads one number at `pos`: the longest run of digits, signs, exponent letters and one
// decimal mark ('.' or ','). False (with the message) when it is not a number.
bool ReadNumber(const std::string& text, std::size_t& pos, double& value, std::string& error)
{
    std::string token;
    bool mark = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (IsNumberChar(c)) {
            token += c;
        } else if ((c == '.' || c == ',') && !mark) {
            // A comma is stored as a point, the only mark std::from_chars knows, so "1,5" reads as
            // 1.5. A second mark ends the number.
            mark = true;
            token += '.';
        } else {
            break;
        }
        ++pos;
    }
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    if (token.empty() || result.ec != std::errc() || result.ptr != last) {
        // The offending text as the user sees it: up to the next blank.
        std::size_t end = pos;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        // Each character taken added exactly one to the token, so its length leads back to where
        // the number began.
        const std::size_t begin = pos - std::min(pos, token.size());
        error.assign(1, '\'');
        error.append(text, begin, end - begin);
        error += "' is not a valid floating point value";
        return false;
    }
    return true;
}

} // namespace

int CalculateData::Load(const std::string& fileName)
{
    std::string name = fileName;
    // The default extension is added only when the whole path has no dot, folders included.
    if (name.find('.') == std::string::npos)
        name += ".prn";

    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ShowLoadError(TrEmu("Не удалось открыть файл с калибровочными данными"));
        return -1;
    }
    std::string text;
    char block[1024];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal is repeated and not treated as a failure.
            if (errno == EINTR)
                continue;
            ::close(fd);
            ShowLoadError(TrEmu("Не удалось прочитать из файла с калибровочными данными"));
            return -1;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);

    bool any = false;
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
    };
    for (;;) {
        skipBlanks();
        // A pair is read only while a line feed still follows: "1 10\n2 20" without a final line
        // feed gives just the first pair. This also ends the loop on trailing blanks.
        if (text.find('\n', pos) == std::string::npos)
            break;   // the rest is after the last line feed
        double code = 0, level = 0;
        std::string error;
        if (!ReadNumber(text, pos, code, error)) {
            ShowLoadError(error);
            return -1;
        }
        // A line feed counts as a blank, so the two numbers of a pair may stand on different
        // lines.
        skipBlanks();
        if (!ReadNumber(text, pos, level, error)) {
            ShowLoadError(error);
            return -1;
        }
        m_Codes.push_back(code);
        m_Levels.push_back(level);
        any = true;
    }
    // A table without a pair has no code to give.
    return any ? 0 : -1;
}

double CalculateData::Convert(double level) const
{
    if (m_Codes.empty())
        return 0.0;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(m_Levels.size()) - 1;
    // Binary search for levels[e] <= level < levels[e + 1]; it stays inside the table even
    // when the file's levels do not ascend.
    std::size_t lo = 0, hi = m_Levels.size();
    // Finds the first level above the given one; e is the row before it. For levels 0, 10, 20 and
    // level 10, lo ends at 2 and e is 1, so the code of row 1 is returned exactly.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (level < m_Levels[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    const std::ptrdiff_t e = static_cast<std::ptrdiff_t>(lo) - 1;
    double g;
    // Outside the table the nearest end code is used; nothing is extrapolated.
    if (e < 0) {
        g = m_Codes.front();
    } else if (e >= last) {
        g = m_Codes.back();
    } else {
        const double c0 = m_Codes[static_cast<std::size_t>(e)];
        const double c1 = m_Codes[static_cast<std::size_t>(e + 1)];
        const double l0 = m_Levels[static_cast<std::size_t>(e)];
        const double l1 = m_Levels[static_cast<std::size_t>(e + 1)];
        // Equal levels would divide by zero, and equal codes need no interpolation.
        if (c0 == c1 || l0 == l1)
            g = c0;
        else
            g = c0 + (c1 - c0) * (level - l0) / (l1 - l0);
    }
    // Each 16 added to the code doubles the result. 16777216 is 2^24, so code 384 gives exactly
    // 5000000.
    return std::exp2(g / 16.0) * 5000000.0 / 16777216.0;
}

} // namespace Emulator
