/*
 * Reads and writes S-parameter tables as Touchstone text, with an optional five-column noise
 * block. Loading scans the file once into one flat array of values, checks the shape of both
 * blocks, converts the array by the option words and then copies it to the caller's matrices. The
 * option words stay in the object, where ChangeMatrix can apply the same conversion to a filled
 * matrix. Saving composes the whole text in memory, in Hz, decibels and degrees, and hands it over
 * in one write. The free functions at the end wrap a short-lived SParamMatrix around one call.
 */
#include "OrbelanCommon/Touchstone.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "TextScan.h"

namespace PLCore {

namespace {

// Files larger than this are refused as unreadable.
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

constexpr double kPi = 3.14159265358979323846;

// The first character that is not a blank; 0 for a blank line.
char FirstNonBlank(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t')
            return c;
    return 0;
}

// Drops one carriage return at most, so that lines ending in CR LF and in LF are treated alike.
std::string_view TrimCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Changes the bytes a to z alone, so the result does not depend on the locale.
std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return u;
}

// The number as the stream output of a double would write it: general notation, 13 digits.
std::string Number(double value)
{
    // Sign, 13 digits, point and exponent take about 20 characters, so the conversion cannot run
    // out of buffer and its error code is not looked at.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::general, 13);
    return std::string(buffer, r.ptr);
}

// Left-aligned in a field of `width` (filled with blanks after the number).
void AppendField(std::string& out, double value, std::size_t width)
{
    const std::string n = Number(value);
    out += n;
    // Pads but never cuts: a number that fills the field gets no blank after it, and the blanks
    // AppendSigned puts before the next value keep the two apart.
    if (n.size() < width)
        out.append(width - n.size(), ' ');
}

// "  " and a field of 15 for a value >= 0, " " and a field of 16 below 0; no field width
// (only the blank prefix) when `width` is false.
void AppendSigned(std::string& out, double value, bool width)
{
    // Prefix and field add up to 17 characters for either sign (2 + 15 or 1 + 16), so the digits
    // line up whether or not there is a minus.
    const bool negative = value < 0;
    out += negative ? " " : "  ";
    if (width)
        AppendField(out, value, negative ? 16 : 15);
    else
        out += Number(value);
}

// Splits an option line into its words, dropping the first (the one that holds "#").
void ReadOptionWords(std::string_view line, std::vector<std::string>& words)
{
    // Clearing first makes a later option line replace an earlier one. "# GHz S MA R 50" gives
    // five words with the unit at index 0 and the format at index 2, the places ReadOptions looks
    // at.
    words.clear();
    std::size_t pos = 0;
    bool firstWord = true;
    while (pos < line.size()) {
        while (pos < line.size() && scan::IsSpace(line[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !scan::IsSpace(line[pos]))
            ++pos;
        if (pos > start) {
            if (!firstWord)
                words.emplace_back(line.substr(start, pos - start));
            firstWord = false;
        }
    }
}

// UnknownUnit stops a conversion before any value has changed, while Unknown stops it after the
// frequencies and noise figures are already converted.
enum class EFormat { UnknownUnit, DB, MA, RI, Unknown };

// The frequency factor and the number format of non-empty option words.
void ReadOptions(const std::vector<std::string>& options, double& factor, EFormat& format)
{
    // Words are taken by position and compared without regard to case. The caller must have
    // checked that the list is not empty.
    const std::string unit = Upper(options[0]);
    if (unit == "HZ")
        factor = 1;
    else if (unit == "KHZ")
        factor = 1e3;
    else if (unit == "MHZ")
        factor = 1e6;
    else if (unit == "GHZ")
        factor = 1e9;
    else if (unit == "THZ")
        factor = 1e12;
    else {
        // The factor is set here too, so both outputs hold a value on every path.
        factor = 1;
        format = EFormat::UnknownUnit;
        return;
    }
    // Touchstone's default format stands in for a missing format word.
    const std::string word = options.size() >= 3 ? Upper(options[2]) : "MA";
    format = word == "DB" ? EFormat::DB
           : word == "MA" ? EFormat::MA
           : word == "RI" ? EFormat::RI
                          : EFormat::Unknown;
}

// Amplitude decibels, 20 to a decade: -20 dB gives 0.1.
inline double DbToMagnitude(double db) { return std::pow(10.0, db * 0.05); }

// Power decibels, 10 to a decade: 10 dB gives a ratio of 10, and 3 dB about 1.995.
inline double NoiseFigureRatio(double db) { return std::pow(10.0, db / 10); }

// (magnitude, angle in degrees) into (real, imaginary), in place.
inline void PolarToComplex(double& m, double& a)
{
    const double radians = a * kPi / 180;
    // The magnitude is copied because m is overwritten before the imaginary part is computed from
    // it. Magnitude 2 at 90 degrees becomes about (0, 2).
    const double magnitude = m;
    m = magnitude * std::cos(radians);
    a = magnitude * std::sin(radians);
}

// ChangeMatrix on values held row by row: `sValues` rows of `sCols`, `nValues` (may be null)
// rows of 5. False when a word is not understood; the values are then converted as far as
// ChangeMatrix converts them.
bool ConvertValues(const std::vector<std::string>& options, double* sValues, std::uint32_t sRows,
                   std::uint32_t sCols, double* nValues, std::uint32_t nRows)
{
    // Without option words the numbers stay as the file has them, and that counts as success.
    if (options.empty())
        return true;
    double factor;
    EFormat format;
    ReadOptions(options, factor, format);
    if (format == EFormat::UnknownUnit)
        return false;
    // Column 0 is the frequency; it is scaled to Hz before the number format is judged, in the
    // same order as ChangeMatrix.
    for (std::uint32_t r = 0; r < sRows; ++r)
        sValues[std::size_t(r) * sCols] *= factor;
    if (nValues)
        for (std::uint32_t r = 0; r < nRows; ++r) {
            double* row = nValues + std::size_t(r) * 5;
            // Just the first two noise columns change. With GHz, a row starting 1, 3 becomes 1e9,
            // 1.995, and the other three values keep the file's numbers.
            row[0] *= factor;
            row[1] = NoiseFigureRatio(row[1]);
        }
    if (format == EFormat::Unknown)
        return false;
    // RI pairs are already real and imaginary parts, so there is nothing left to do.
    if (format == EFormat::RI)
        return true;
    for (std::uint32_t r = 0; r < sRows; ++r) {
        double* row = sValues + std::size_t(r) * sCols;
        // Nine columns give j = 0, 2, 4, 6 and so the pairs (1,2), (3,4), (5,6), (7,8). Writing
        // the bound as j + 2 < sCols avoids an unsigned subtraction that would wrap for narrow
        // tables.
        for (std::uint32_t j = 0; j + 2 < sCols; j += 2) {
            // DB differs from MA in the first value of a pair alone; the angle is in degrees in
            // both, so they share the polar step.
            if (format == EFormat::DB)
                row[j + 1] = DbToMagnitude(row[j + 1]);
            PolarToComplex(row[j + 1], row[j + 2]);
        }
    }
    return true;
}

} // namespace

// A null matrix is accepted here and refused later: Load and Save answer -6, ChangeMatrix answers
// false.
SParamMatrix::SParamMatrix(ICustomMatrix<double>* matrix) : m_matrix(matrix) {}

SParamMatrix::~SParamMatrix() = default;

// Returns 0 on success, -6 without a matrix, -1 when the file cannot be read, -3 when a row's
// value count differs from its block's first row, and -5 for overflow, an overlong line, a wrong
// block shape or an option word not understood. A failure does not mean untouched matrices: the S
// matrix is resized before the noise block is checked, and an unknown option word is reported
// after the values are stored.
int SParamMatrix::Load(const char* fileName, std::string* comment, int* commentLength,
                       ICustomMatrix<double>* noise)
{
    // Set before the first return, so the caller reads 0 after any failure that comes before the
    // comment is stored.
    if (commentLength)
        *commentLength = 0;
    if (!m_matrix)
        return -6;
    scan::CLoadScratch scratch;
    std::string& bytes = scratch.Bytes();
    if (!fileName || !Platform::ReadWholeFile(fileName, bytes, kMaxFileBytes))
        return -1;

    // One pass: the S block, then the noise block once the frequency falls; comments and the
    // option line on the way. Comment, option and bracket lines give no value, so the values,
    // kept in file order, are exactly the rows of the two blocks.
    std::uint32_t sCols = 0, sRows = 0, nCols = 0, nRows = 0;
    bool inNoise = false;
    // Starting at minus infinity keeps the first row from looking like a fall in frequency.
    double highest = -std::numeric_limits<double>::infinity();
    std::vector<double>& values = scratch.Values();
    const bool wantComment = comment != nullptr;
    std::string commentBytes;
    std::vector<std::string> options;
    scan::LineReader lines(bytes);
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::string_view line = TrimCr(raw);
        const char first = FirstNonBlank(line);
        if (first == '!') {
            if (wantComment)
                commentBytes.append(line);
            continue;
        }
        // An option line may stand anywhere, even after data, because the conversion waits until
        // the whole file is read.
        if (first == '#') {
            ReadOptionWords(line, options);
            continue;
        }
        scan::NumberReader numbers(line, false);
        // An index, not a pointer, marks where this row begins, because push_back may move the
        // array.
        const std::size_t firstValue = values.size();
        double value;
        while (numbers.Next(value))
            values.push_back(value);
        if (numbers.Overflowed())
            return -5;
        const std::size_t count = values.size() - firstValue;
        // A line without numbers is no row, so it neither sets nor breaks a block's column count.
        if (count == 0)
            continue;
        const double frequency = values[firstValue];
        // The noise block has no marker of its own, so a drop in frequency announces it. After
        // rows at 1, 2 and 3, a row at 1.5 switches to noise, and the switch holds although later
        // noise frequencies rise again. A repeated frequency is not a drop and stays in the S
        // block.
        if (frequency < highest)
            inNoise = true;
        else if (!inNoise)
            highest = frequency;
        // Inside the noise block the highest frequency no longer matters.
        std::uint32_t& cols = inNoise ? nCols : sCols;
        std::uint32_t& rows = inNoise ? nRows : sRows;
        // The first row of a block fixes its width, and the later rows must match it.
        if (cols == 0)
            cols = std::uint32_t(count);
        else if (cols != count)
            return -3;
        ++rows;
    }
    if (lines.TooLong())
        return -5;
    // Two block widths are taken: 3 is a frequency and one pair (one port), 9 is a frequency and
    // four pairs (two ports).
    if ((sCols != 3 && sCols != 9) || sRows == 0)
        return -5;
    m_matrix->SetSize(sCols, sRows);
    // Both sides must agree: a block the caller did not ask for is skipped without checking its
    // width, and a matrix the file has no block for is left alone.
    const bool useNoise = noise && inNoise;
    if (useNoise) {
        if (nCols != 5 || nRows == 0)
            return -5;
        noise->SetSize(5, nRows);
    }
    // Stored after the shape checks, so a load that fails earlier keeps the previous option words
    // for ChangeMatrix.
    m_options = std::move(options);

    // The conversion by the option words runs on the values before they are stored; a word
    // that is not understood leaves them as far converted as ChangeMatrix would.
    double* sValues = values.data();
    // Every noise row follows every S row in the array, so the noise values begin right behind the
    // S block: 201 rows of 9 put them at index 1809.
    double* nValues = sValues + std::size_t(sRows) * sCols;
    const bool understood = ConvertValues(m_options, sValues, sRows, sCols,
                                          useNoise ? nValues : nullptr, nRows);
    // One cursor runs through both blocks in file order. The matrices are addressed by column
    // first, then row.
    const double* next = sValues;
    for (std::uint32_t r = 0; r < sRows; ++r)
        for (std::uint32_t c = 0; c < sCols; ++c)
            m_matrix->SetValue(c, r, *next++);
    if (useNoise)
        for (std::uint32_t r = 0; r < nRows; ++r)
            for (std::uint32_t c = 0; c < 5; ++c)
                noise->SetValue(c, r, *next++);

    if (wantComment) {
        *comment = Platform::Cp1251ToUtf8(commentBytes);
        if (commentLength) {
            // The length counts a closing zero, so a two-byte comment gives 3. It stays 0 when no
            // comment string was passed.
            const std::size_t length = comment->size() + 1;
            *commentLength = length > std::size_t(std::numeric_limits<int>::max())
                                 ? std::numeric_limits<int>::max()
                                 : int(length);
        }
    }
    // A noise matrix the file gave no block for keeps its contents unconverted.
    return understood ? 0 : -5;
}

// Applies the stored option words to the matrix in place. Nothing records that this was done, so
// each call scales and converts again. False can come back after a partial conversion, when the
// unit is known but the format is not.
bool SParamMatrix::ChangeMatrix(ICustomMatrix<double>* noise)
{
    if (!m_matrix)
        return false;
    if (m_options.empty())
        return true;
    double factor;
    EFormat format;
    ReadOptions(m_options, factor, format);
    if (format == EFormat::UnknownUnit)
        return false;
    const std::uint32_t rows = m_matrix->Rows();
    const std::uint32_t cols = m_matrix->Cols();
    if (cols > 0)
        for (std::uint32_t r = 0; r < rows; ++r)
            m_matrix->SetValue(0, r, m_matrix->GetValue(0, r) * factor);
    // Columns 0 and 1 are both written below, hence the need for two.
    if (noise && noise->Cols() >= 2)
        for (std::uint32_t r = 0; r < noise->Rows(); ++r) {
            noise->SetValue(0, r, noise->GetValue(0, r) * factor);
            noise->SetValue(1, r, NoiseFigureRatio(noise->GetValue(1, r)));
        }
    // Columns 1, 3, 5 and so on hold the decibels. They must become magnitudes before
    // ConvertToComplex, which expects magnitude and degrees.
    if (format == EFormat::DB) {
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 1; c < cols; c += 2)
                m_matrix->SetValue(c, r, DbToMagnitude(m_matrix->GetValue(c, r)));
        ConvertToComplex();
    } else if (format == EFormat::MA) {
        ConvertToComplex();
    } else if (format != EFormat::RI) {
        return false;
    }
    return true;
}

void SParamMatrix::ConvertToComplex()
{
    if (!m_matrix)
        return;
    const std::uint32_t rows = m_matrix->Rows();
    const std::uint32_t cols = m_matrix->Cols();
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t j = 0; j + 2 < cols; j += 2) {
            // Both values are read before either is written, since each result depends on the
            // pair.
            double m = m_matrix->GetValue(j + 1, r);
            double a = m_matrix->GetValue(j + 2, r);
            PolarToComplex(m, a);
            m_matrix->SetValue(j + 1, r, m);
            m_matrix->SetValue(j + 2, r, a);
        }
}

// Writes column 0 unscaled, so the matrix must hold its frequencies in Hz, as the option line
// declares. With `decibels` the pairs are taken as dB and degrees and written as they are; without
// it they are real and imaginary parts. Returns 0, -1 for a missing name or failed write, or -6
// for no matrix or fewer than two columns.
int SParamMatrix::Save(const char* fileName, const char* comment,
                       const ICustomMatrix<double>* noise, bool decibels)
{
    if (!m_matrix || m_matrix->Cols() < 2)
        return -6;
    if (!fileName || !*fileName)
        return -1;
    const std::uint64_t cols = m_matrix->Cols();
    // The port count is rounded up to fit every column. Nine columns give sqrt(4) = 2 ports; four
    // columns give sqrt(1.5), also 2 ports, and the pairs that are missing get placeholders.
    const std::uint64_t ports =
        std::uint64_t(std::ceil(std::sqrt(double(cols - 1) * 0.5)));
    const std::uint64_t valueCols = 2 * ports * ports;
    // A name without a dot gets its suffix from the port count: "data" with two ports becomes
    // "data.s2p".
    std::string name = fileName;
    if (name.find('.') == std::string::npos)
        name += ".s" + std::to_string(ports) + "p";

    std::string text;
    // An estimate from about 18 characters a value, to avoid repeated growth; a longer text still
    // fits.
    text.reserve(std::size_t(m_matrix->Rows()) * std::size_t(valueCols + 1) * 18 + 256);
    const auto endLine = [&text] { text += "\r\n"; };

    text += "! Orbelan";
    endLine();
    {
        char date[64];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "! Date: %Y-%m-%d %H:%M:%S", &local);
        text += date;
        endLine();
    }
    if (comment) {
        std::string c = Platform::Utf8ToCp1251(scan::Trim(comment));
        if (!c.empty()) {
            // Line ends are first reduced to LF so that the second replacement does not double a
            // carriage return. Each further line needs its own "! ", or Load would take it for
            // data.
            scan::ReplaceAll(c, "\r\n", "\n");
            scan::ReplaceAll(c, "\n", "\r\n! ");
            text += "! ";
            text += c;
            endLine();
        }
    }
    text += "# Hz S dB R 50";
    endLine();

    const auto placeholder = [&text] { text += " -200 0"; };
    const std::uint32_t rows = m_matrix->Rows();
    for (std::uint32_t r = 0; r < rows; ++r) {
        AppendField(text, m_matrix->GetValue(0, r), 11);
        for (std::uint64_t i = 1; i < valueCols; i += 2) {
            // A pair is written when both of its columns exist; otherwise the placeholder keeps
            // the row at full width.
            if (i + 1 >= cols) {
                placeholder();
                continue;
            }
            const double a = m_matrix->GetValue(std::uint32_t(i), r);
            const double b = m_matrix->GetValue(std::uint32_t(i + 1), r);
            if (decibels) {
                // Zero magnitude in decibels is minus infinity, which has no plain number in the
                // text, so -200 dB at 0 degrees stands for it.
                if (a == -std::numeric_limits<double>::infinity()) {
                    placeholder();
                    continue;
                }
                AppendSigned(text, a, true);
                // The last value of a row gets no padding: with 8 value columns, i = 7 makes i + 2
                // = 9 and the test false.
                AppendSigned(text, b, i + 2 < valueCols);
                continue;
            }
            const double magnitude = std::sqrt(a * a + b * b);
            // Caught before the logarithm, which would give minus infinity. Otherwise 3 + 4i has
            // magnitude 5 and is written as about 13.98 dB and 53.13 degrees.
            if (magnitude == 0) {
                placeholder();
                continue;
            }
            AppendSigned(text, 20 * std::log10(magnitude), true);
            AppendSigned(text, std::atan2(b, a) * 180 / kPi, i + 2 < valueCols);
        }
        endLine();
    }

    if (noise) {
        // These heading lines are ordinary comments to Load, which finds the block by its first
        // frequency lying below the highest S frequency.
        text += "! NOISE PARAMETERS";
        endLine();
        text += "! Frequency NF(dB) REFL PHASE ENR";
        endLine();
        const std::uint32_t noiseCols = noise->Cols();
        for (std::uint32_t r = 0; r < noise->Rows(); ++r) {
            AppendField(text, noiseCols > 0 ? noise->GetValue(0, r) : 0, 11);
            for (std::uint32_t i = 1; i <= 4; ++i) {
                if (i >= noiseCols) {
                    placeholder();
                    continue;
                }
                double v = noise->GetValue(i, r);
                // Column 1 holds a ratio, as Load leaves it, and goes back to decibels. The lower
                // bound turns a zero into -1000 dB instead of minus infinity.
                if (i == 1)
                    v = 10 * std::log10(std::max(std::fabs(v), 1e-100));
                if (i < 4) {
                    AppendSigned(text, v, true);
                } else {
                    // The last value follows its field directly; keep it apart from a third
                    // value that filled the whole field.
                    if (text.back() != ' ')
                        text += ' ';
                    text += Number(v);
                }
            }
            endLine();
        }
    }
    return Platform::AtomicWriteFile(name, text) == 0 ? 0 : -1;
}

int LoadTouchstone(const char* fileName, ICustomMatrix<double>* matrix, std::string* comment,
                   int* commentLength, ICustomMatrix<double>* noise)
{
    // The option words go away with this object, so ChangeMatrix cannot be applied after loading
    // this way.
    SParamMatrix reader(matrix);
    return reader.Load(fileName, comment, commentLength, noise);
}

int SaveTouchstone(const char* fileName, ICustomMatrix<double>* matrix, const char* comment,
                   ICustomMatrix<double>* noise)
{
    SParamMatrix writer(matrix);
    return writer.Save(fileName, comment, noise);
}

// For a matrix whose pairs already hold decibels and degrees; they are written without conversion.
int SaveTouchstoneDb(const char* fileName, ICustomMatrix<double>* matrix, const char* comment,
                     ICustomMatrix<double>* noise)
{
    SParamMatrix writer(matrix);
    return writer.Save(fileName, comment, noise, true);
}

} // namespace PLCore
