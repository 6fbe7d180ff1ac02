#pragma once
// Parameter records of SET and GET frames, and the detector calibration table.
//
// A parameter record on the wire is the parameter id (unsigned 16-bit, little-endian) followed
// by `count` values of the element size each, padded with one byte to an even length. A value
// is a little-endian fixed-point number: the element's bytes form an integer that is divided by
// 2^(8 * fraction bytes). The frame's element format byte is element size * 16 + fraction bytes.
//
//   format  bytes  fraction  read as    format  bytes  fraction  read as
//   0x10    1      0         unsigned   0x21    2      1         signed
//   0x20    2      0         unsigned   0x42    4      2         signed
//   0x40    4      0         unsigned   0x82    8      2         signed
//   0x60    6      0         signed
//
// Elements with fraction bytes and 6-byte integers read signed, every other integer unsigned.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Emulator {

class HardWareParametr {
public:
    // A record of up to `maxCount` values (0..255) of `elementSize` bytes (1..8), of which
    // `fractionBytes` (below the size) are fraction; the count starts at the maximum. Other
    // arguments throw std::invalid_argument.
    HardWareParametr(std::int16_t id, int maxCount, int elementSize, int fractionBytes);
    virtual ~HardWareParametr();

    // Bytes of the record: 2 + count * element size, rounded up to even.
    int Size() const;

    // Reads the id and `Count()` values from the start of `body`. Bytes the span does not hold
    // read as 0.
    void Parse(std::span<const std::uint8_t> body);

    // Value `index` (below the maximum count, else std::out_of_range).
    double GetValue(int index) const;
    // Stores value * 2^(8 * fraction bytes), rounded down, in two's complement; the integer is
    // saturated to the 64-bit range first and NaN stores 0.
    void SetValue(double value, int index);

    // Takes effect only when n is below the maximum count (and not negative).
    void SetCount(int n);

    // The record as `Size()` bytes; the pad byte is 0.
    std::vector<std::uint8_t> Serialize() const;

    std::int16_t Id() const { return m_Id; }
    int Count() const { return m_Count; }
    int MaxCount() const { return m_MaxCount; }
    std::uint8_t Format() const { return m_Format; }
    int ElementSize() const { return m_IntBytes + m_FractBytes; }
    int FractionBytes() const { return m_FractBytes; }

private:
    int m_IntBytes;
    int m_FractBytes;
    std::uint8_t m_Count;
    std::uint8_t m_Format;
    std::int16_t m_Id;
    int m_MaxCount;
    std::vector<std::vector<std::uint8_t>> m_Values;
};

// The detector calibration table: pairs (code, level in dB) read from a text file, levels
// ascending. Convert turns a level into the detector code of scalar measurements.
class CalculateData {
public:
    // Reads the file (".prn" is appended to a name without '.'). Each pair is two numbers
    // separated by white space; a number's decimal mark may be '.' or ','. Text after the last
    // line feed is not read. 0 when at least one pair was read; -1 otherwise. Failures to open
    // or read the file and numbers that cannot be converted are reported in a message box;
    // the table keeps the pairs read before the failure.
    int Load(const std::string& fileName);

    // 2^(g/16) * 5e6 / 2^24, g the code at `level` interpolated linearly between the pairs
    // around it (the first code below the table, the last above it). 0 for an empty table.
    double Convert(double level) const;

    const std::vector<double>& Codes() const { return m_Codes; }
    const std::vector<double>& Levels() const { return m_Levels; }

private:
    std::vector<double> m_Codes;
    std::vector<double> m_Levels;
};

} // namespace Emulator
