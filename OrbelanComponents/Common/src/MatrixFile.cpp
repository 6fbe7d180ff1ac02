// Matrix text files: header lines, one line of values per matrix row, an optional digest line
// and an optional byte scrambling of the whole file.

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/GostHash.h"
#include "OrbelanCommon/Matrix.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "TextScan.h"

namespace PLCore {

namespace {

// Files larger than this are refused as unreadable.
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

constexpr unsigned char kScramble[30] = {
    0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x61, 0xB0, 0x3D, 0x96, 0x0B, 0xE7, 0x72, 0x48, 0xD5,
    0x1F, 0xA9, 0x36, 0xCC, 0x84, 0x6B, 0x13, 0xFE, 0x50, 0x9A, 0x27, 0xE1, 0x7C, 0x05, 0xB8};

void Scramble(std::string& bytes)
{
    // XOR with a repeating key undoes itself, so the same call scrambles on save and restores on
    // load. The key index restarts every 30 bytes: byte 31 meets the same key byte as byte 1.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(static_cast<unsigned char>(bytes[i]) ^ kScramble[i % sizeof kScramble]);
}

std::string UpperExtension(const char* fileName)
{
    // The result keeps its dot, so "scan.csv" gives ".CSV" and a name without an extension gives
    // an empty string. Only ASCII letters are raised.
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return ext;
}

// The digest of the lines of a file, computed only when asked for.
class CLineDigest {
public:
    explicit CLineDigest(bool active) : m_active(active)
    {
        if (m_active && (!init_gost_hash_ctx(&m_ctx, nullptr) || !start_hash(&m_ctx)))
            m_active = false;   // out of memory: no digest, the test below then fails
    }
    ~CLineDigest()
    {
        if (m_active)
            done_gost_hash_ctx(&m_ctx);
    }
    CLineDigest(const CLineDigest&) = delete;
    CLineDigest& operator=(const CLineDigest&) = delete;

    // Callers pass lines without their line ends and skip blank ones, so the digest does not
    // depend on CRLF against LF or on empty lines.
    void Feed(std::string_view bytes)
    {
        if (!m_active)
            return;
        // hash_block takes an unsigned int count.
        while (!bytes.empty()) {
            const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
            hash_block(&m_ctx, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<unsigned>(n));
            bytes.remove_prefix(n);
        }
    }

    // 64 upper-case hexadecimal digits; empty when no digest could be made.
    std::string Hex()
    {
        // Closes the hash, so it comes after the last Feed.
        std::uint8_t digest[32];
        if (!m_active || !finish_hash(&m_ctx, digest))
            return {};
        static const char digits[] = "0123456789ABCDEF";
        std::string hex(64, '0');
        for (int i = 0; i < 32; ++i) {
            // High half of the byte first: 0xA7 becomes "A7".
            hex[2 * i] = digits[digest[i] >> 4];
            hex[2 * i + 1] = digits[digest[i] & 15];
        }
        return hex;
    }

private:
    // False when no digest was asked for or its setup failed; Feed then does nothing and Hex gives
    // an empty string.
    bool m_active;
    gost_hash_ctx m_ctx{};
};

void AppendValue(std::string& out, double value)
{
    // Thirteen significant digits with sign, point and exponent stay far below 64 characters. One
    // third is written as 0.3333333333333, so digits beyond the thirteenth are lost on a save.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::general, 13);
    out.append(buffer, r.ptr);
}

bool IsHeaderStart(char c) { return c == '!' || c == '#' || c == '['; }

bool StartsWith(std::string_view s, std::string_view prefix)
{
    // substr clamps to the length of s, so a text shorter than the prefix compares unequal instead
    // of throwing.
    return s.substr(0, prefix.size()) == prefix;
}

// Noise-source table rules, switched on by the file's own header lines.
struct SEnrState {
    explicit SEnrState(bool enabledByOptions) : enabled(enabledByOptions) {}

    bool enabled;            // the file is read with the table rules (mfEnr)
    bool on = false;         // "[Filetype ENR]" seen
    std::string version;

    void Header(std::string_view line)
    {
        if (!enabled)
            return;
        // The match is exact, and a version line counts only after this one; the order of the
        // header lines matters.
        if (line == "[Filetype ENR]")
            on = true;
        else if (on && line.size() >= 13 && StartsWith(line, "[Version"))
            version.assign(line.substr(9, 3));
    }
};

// Reads the text in up to two passes, so the matrix is not touched before the whole text has
// passed its tests. Returns 0, or -2 for a bad digest, -3 for rows of unequal length, -4 for no
// values, -5 for a line too long or a number out of range. Either matrix or header may be null.
// The values buffer must arrive empty.
int LoadMatrix(ICustomMatrix<double>* matrix, std::string_view text, std::string* header,
               int options, bool loadDespiteBadDigest, std::vector<double>& values)
{
    const bool crc = options & mfCrc;
    const bool csv = options & mfCsv;
    std::string work;   // a data line after unit removal, reused

    // First pass: count, test and digest. Without the table rules every data line reads the
    // same in both passes, so its values are kept and stored from here.
    const bool keepValues = matrix && !(options & mfEnr);
    std::uint32_t cols = 0, rows = 0;
    bool crcFound = false;
    std::string storedDigest;
    CLineDigest digest(crc);
    {
        SEnrState enr((options & mfEnr) != 0);
        scan::LineReader reader(text);
        std::string_view raw;
        while (reader.Next(raw)) {
            const std::string_view line = scan::Trim(raw);
            if (line.empty())
                continue;
            if (crc && StartsWith(line, "#CRC")) {
                crcFound = true;
                // Skips "#CRC" and the one character after it. Reading stops here, so text below
                // the digest line is ignored.
                storedDigest.assign(scan::Trim(line.size() > 5 ? line.substr(5) : std::string_view()));
                break;
            }
            // The digest takes the line as stored in the file, before units are removed, header
            // lines included; the save feeds the same bytes.
            digest.Feed(line);
            if (IsHeaderStart(line[0])) {
                enr.Header(line);
                continue;
            }
            std::string_view data = line;
            // NumberReader stops at the first text that is no number, so a unit left in place
            // would hide the columns after it: "1.5 GHz 20" must become "1.5 20" to count as two.
            if (enr.on && enr.version == "1.0") {
                work.assign(line);
                scan::ReplaceAll(work, " Hz");
                scan::ReplaceAll(work, " kHz");
                scan::ReplaceAll(work, " MHz");
                scan::ReplaceAll(work, " GHz");
                data = work;
            }
            scan::NumberReader numbers(data, csv);
            std::uint32_t count = 0;
            double value;
            while (numbers.Next(value)) {
                if (keepValues)
                    values.push_back(value);
                ++count;
            }
            if (numbers.Overflowed())
                return -5;
            // A line that does not begin with a number is no row and is passed over without an
            // error.
            if (count == 0)
                continue;
            // The first data line fixes the width that later ones must match.
            if (cols == 0)
                cols = count;
            else if (count != cols)
                return -3;
            ++rows;
        }
        // An overlong line ends the loop just like the end of the text, so it has to be told apart
        // here.
        if (reader.TooLong())
            return -5;
    }
    if (cols == 0 || rows == 0)
        return -4;

    int result = 0;
    if (crc && (!crcFound || storedDigest != digest.Hex())) {
        // With loadDespiteBadDigest the data is still loaded, but the caller gets -2 rather than
        // 0.
        if (!loadDespiteBadDigest)
            return -2;
        result = -2;
    }

    if (matrix && (matrix->Cols() != cols || matrix->Rows() != rows))
        matrix->SetSize(cols, rows);
    if (keepValues) {
        // Values were collected line by line, so they are row after row, and the equal-length test
        // guarantees exactly rows * cols of them.
        const double* next = values.data();
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < cols; ++c)
                matrix->SetValue(c, r, *next++);
        if (!header)
            return result;
    }

    // Second pass: store values and collect the header.
    std::string headerText;
    bool firstHeaderLine = true;
    // The table state starts afresh, because the header lines must switch the rules on at the same
    // places as in the first pass.
    SEnrState enr((options & mfEnr) != 0);
    scan::LineReader reader(text);
    std::string_view raw;
    std::uint32_t row = 0;
    while (reader.Next(raw)) {
        const std::string_view line = scan::Trim(raw);
        if (line.empty())
            continue;
        const bool crcLine = crc && StartsWith(line, "#CRC");
        if (crcLine || IsHeaderStart(line[0])) {
            enr.Header(line);
            if (header) {
                // Under the table rules only bracketed lines other than type and version reach the
                // header. Without them every header line is kept, the digest line too.
                const bool skip = enr.on && (line.find("[Version") != std::string_view::npos ||
                                             line.find("[Filetype") != std::string_view::npos ||
                                             line[0] == '!' || line[0] == '#');
                if (!skip) {
                    // Keywords are replaced after the conversion, since the translated names are
                    // put into UTF-8 text.
                    std::string u = Platform::Cp1251ToUtf8(line);
                    if (enr.on) {
                        static const char* const keywords[][2] = {
                            {"Serialnumber", "Серийный номер"}, {"Model", "Модель"},
                            {"Caldate", "Дата калибровки"}, {"Calduedate", "Дата след.поверки"},
                            {"Temperature", "Температура"}, {"Humidity", "Влажность"}};
                        for (const auto& k : keywords)
                            scan::ReplaceAll(u, k[0], TrOrb(k[1]));
                    }
                    if (!firstHeaderLine)
                        headerText += '\n';
                    headerText += u;
                    firstHeaderLine = false;
                }
            }
            if (crcLine)
                break;
            continue;
        }
        // Without a matrix, or with the values already stored, this pass only collects the header.
        if (!matrix || keepValues)
            continue;
        // Brings the first column to MHz: 1.5 GHz gives 1500, 250 kHz gives 0.25, and 2000000 with
        // Hz or no unit gives 2. One unit is chosen for the whole line.
        double multiplier = 1;
        std::string_view data = line;
        if (enr.on && enr.version == "1.0") {
            work.assign(line);
            if (work.find(" GHz") != std::string::npos) {
                multiplier = 1000;
                scan::ReplaceAll(work, " GHz");
            } else if (work.find(" MHz") != std::string::npos) {
                scan::ReplaceAll(work, " MHz");
            } else if (work.find(" kHz") != std::string::npos) {
                multiplier = 0.001;
                scan::ReplaceAll(work, " kHz");
            } else {
                multiplier = 0.000001;
                scan::ReplaceAll(work, " Hz");
            }
            data = work;
        } else if (enr.on && enr.version == "1.1") {
            multiplier = 0.000001;
        }
        scan::NumberReader numbers(data, csv);
        std::uint32_t col = 0;
        double value;
        while (numbers.Next(value)) {
            // The bounds test keeps the indices within the size set above. The multiplier applies
            // to column 0 alone; other columns are stored as read.
            if (col < cols && row < rows)
                matrix->SetValue(col, row, col == 0 ? value * multiplier : value);
            ++col;
        }
        // Lines without numbers do not advance the row, matching the count of the first pass.
        if (col > 0)
            ++row;
    }
    // Assigned only here, so a load that returns early leaves the caller's string as it was.
    if (header)
        *header = std::move(headerText);
    return result;
}

} // namespace

int SaveCustomMatrixToFile(const ICustomMatrix<double>* matrix, const char* fileName,
                           const char* header, int options)
{
    if (!fileName || !*fileName)
        return -1;
    // Scrambled files ignore the extension; the load follows the same rule, so both sides agree on
    // the separator.
    if (!(options & mfScrambled) && UpperExtension(fileName) == ".CSV")
        options |= mfCsv;
    const std::uint32_t cols = matrix ? matrix->Cols() : 0;
    const std::uint32_t rows = matrix ? matrix->Rows() : 0;
    if (cols == 0 || rows == 0)
        return -4;   // nothing to save: an existing file keeps its contents

    const bool crc = options & mfCrc;
    const char separator = (options & mfCsv) ? ',' : '\t';
    CLineDigest digest(crc);
    std::string text;
    // An estimate of 14 bytes per value to avoid repeated growth; longer output still fits, as the
    // string can grow.
    text.reserve(std::size_t(rows) * cols * 14 + 256);

    if (header && *header) {
        // Converted before the digest is fed, because the load computes it over the bytes of the
        // file.
        const std::string bytes = Platform::Utf8ToCp1251(header);
        scan::LineReader pieces(bytes);
        std::string_view piece;
        while (pieces.Next(piece)) {
            const std::string_view line = scan::Trim(piece);
            // A digest line from an earlier load is dropped; kept, it would end the reading before
            // the first row.
            if (line.empty() || (crc && StartsWith(line, "#CRC")))
                continue;
            digest.Feed(line);
            text.append(line);
            text += "\r\n";
        }
        text += "\r\n";
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        // An offset, not a pointer, since appending may move the buffer.
        const std::size_t start = text.size();
        for (std::uint32_t c = 0; c < cols; ++c) {
            if (c)
                text += separator;
            AppendValue(text, matrix->GetValue(c, r));
        }
        // Fed before the line end is added, so it equals the trimmed line seen by the load.
        digest.Feed(std::string_view(text).substr(start));
        text += "\r\n";
    }
    if (crc) {
        text += "\r\n#CRC ";
        text += digest.Hex();
    }
    // Comes last, so the digest covers the plain text and the digest line is scrambled as well.
    if (options & mfScrambled)
        Scramble(text);
    return Platform::AtomicWriteFile(fileName, text) == 0 ? 0 : -1;
}

int LoadCustomMatrixFromFile(ICustomMatrix<double>* matrix, const char* fileName,
                             std::string* header, int options, bool loadDespiteBadDigest)
{
    if (!fileName || !*fileName)
        return -1;
    // Must outlive the LoadMatrix call, which works on views into these bytes.
    scan::CLoadScratch scratch;
    std::string& bytes = scratch.Bytes();
    if (!Platform::ReadWholeFile(fileName, bytes, kMaxFileBytes))
        return -1;
    if (options & mfScrambled) {
        Scramble(bytes);
    } else {
        // The extension can only add options; it does not clear those the caller passed.
        const std::string ext = UpperExtension(fileName);
        if (ext == ".CSV")
            options |= mfCsv;
        else if (ext == ".ENR")
            options |= mfEnr;
    }
    return LoadMatrix(matrix, bytes, header, options, loadDespiteBadDigest, scratch.Values());
}

int CopyCustomMatrix(const ICustomMatrix<double>* source, ICustomMatrix<double>* target)
{
    // A null pointer on either side copies nothing and still returns 0.
    if (!source || !target)
        return 0;
    const std::uint32_t cols = source->Cols(), rows = source->Rows();
    if (target->Cols() != cols || target->Rows() != rows)
        target->SetSize(cols, rows);
    for (std::uint32_t c = 0; c < cols; ++c)
        for (std::uint32_t r = 0; r < rows; ++r)
            target->SetValue(c, r, source->GetValue(c, r));
    return 0;
}

// Finds the first line of the form "#name value" and returns the trimmed rest: with "#Model X7"
// and the name "Model" the result is "X7". The "#" must be the very first character of the line. A
// null default counts as an empty string.
std::string GetParameter(const char* header, const char* name, const char* defaultValue)
{
    if (header && name) {
        scan::LineReader lines(header);
        std::string_view line;
        while (lines.Next(line)) {
            if (line.empty() || line[0] != '#' || line.find(name) != 1)
                continue;
            return std::string(scan::Trim(line.substr(1 + std::strlen(name))));
        }
    }
    return defaultValue ? defaultValue : "";
}

} // namespace PLCore
