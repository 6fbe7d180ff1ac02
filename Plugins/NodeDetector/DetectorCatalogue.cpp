/*
 * Keeps the list of detector characteristic files in one folder and records which entry serves
 * each of the three inputs. Scan fills the list through ReadDetectorInfo, which takes model and
 * serial from the file's # lines; ListColumns falls back on the file name when no model was found.
 * Add compares a chosen file with the list, copies it in under a free name and may replace an
 * entry of the same serial. Assignments are positions in m_Dets, so Scan resets them and Unassign
 * must run before an entry is erased. SetInput, Add and Remove report changes through
 * OnSetDetector; ShowAssignments does not.
 */
#include "DetectorCatalogue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/Matrix.h"
#include "Platform/Files.h"

namespace NodeDetector {

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- code points

std::u32string Decode(const std::string& text)
{
    // Works from UTF-8 to code points so that the parsers can count and compare whole characters;
    // a Cyrillic letter takes two bytes.
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte tell how many bytes follow; -1 marks a byte that cannot
        // start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A stray byte, or a sequence cut off by the end of the text, becomes U+FFFD. Only one
        // byte is skipped, so decoding resumes at the next one and never reads past the end.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask leaves the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. For Р, stored as D0 A0, 0xD0 & 0x1F is 0x10, and shifting in 0x20 gives
        // 0x420.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string Encode(const std::u32string& text)
{
    // The size of the code point decides the length: 0x420 is below 0x800 and becomes 0xC0 | 0x10
    // and 0x80 | 0x20, again D0 A0.
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

constexpr char32_t kEr = U'Р';   // Cyrillic capital Er: a socket

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The value of a run of digits, held at INT_MAX.
int Value(const std::u32string& digits)
{
    // The limit is tested after each digit, so v cannot overflow however long the run is. An empty
    // run gives 0, which is how a missing connector code reaches ConnectorName.
    long long v = 0;
    for (const char32_t c : digits) {
        v = v * 10 + (c - U'0');
        if (v > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(v);
}

std::string ConnectorName(int code)
{
    // The position in the table is the code: 1 is III, 13 is 3.5, 14 is K. Codes without a name
    // give an empty string, and ParseModelCode still accepts them.
    static const char* const names[] = {"",  "III", "IX-1", "IX-3", "2.92M", "I", "", "",
                                        "",  "",    "",     "N",    "SMA",   "3.5", "K"};
    return code >= 0 && code < 15 ? names[code] : "";
}

int Fail(SModelInfo& info)
{
    // Clears whatever an earlier parse left, because ParseFileName and ReadDetectorInfo use info
    // without looking at the result.
    info = SModelInfo{};
    return -1;
}

// Trimmed of blanks, tabs, CR and LF; Latin and Cyrillic letters in upper case.
std::string Folded(const std::string& text)
{
    std::u32string s = Decode(text);
    const auto blank = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && blank(s[first]))
        ++first;
    s.erase(0, first);
    // Both alphabets keep their capitals 32 below the small letters, except ё (U+0451), whose
    // capital is U+0401 and needs its own case.
    for (char32_t& c : s) {
        if (c >= U'a' && c <= U'z')
            c -= 32;
        else if (c >= U'а' && c <= U'я')
            c -= 32;
        else if (c == U'ё')
            c = U'Ё';
    }
    return Encode(s);
}

bool IsRegularFile(const std::string& path)
{
    // The error_code overload makes a missing or unreachable path answer false instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// What "%d" reads at the start of a part: blanks, a sign and digits, as decimal text; false
// when no digit follows. A number beyond the int range keeps its digits as written.
bool LeadingInteger(const std::string& part, std::string& text)
{
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' ||
                               part[i] == '\r' || part[i] == '\v' || part[i] == '\f'))
        ++i;
    std::string sign;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        if (part[i] == '-')
            sign = "-";
        ++i;
    }
    const std::size_t start = i;
    while (i < part.size() && part[i] >= '0' && part[i] <= '9')
        ++i;
    if (i == start)
        return false;
    const std::string digits = part.substr(start, i - start);
    // Going through a number normalises the text: "00123" becomes "123" and "+5" becomes "5".
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size() && value <= INT_MAX) {
        text = std::to_string(sign.empty() ? value : -value);
        return true;
    }
    // Too large for int: leading zeros are still dropped, but the digits stay text, so a long
    // serial number is neither cut nor wrapped.
    const std::size_t nonZero = digits.find_first_not_of('0');
    text = sign + digits.substr(nonZero == std::string::npos ? digits.size() - 1 : nonZero);
    return true;
}

void TakeModel(SDet& det, const SModelInfo& info)
{
    det.FreqGHz = std::to_string(info.FreqGHz);
    det.MeasConnector = info.MeasConnector;
    det.RfConnector = info.RfConnector;
    // A zero gender character must become an empty string, not a string holding one NUL.
    det.MeasGender = info.MeasGender ? std::string(1, info.MeasGender) : std::string();
    det.RfGender = info.RfGender ? std::string(1, info.RfGender) : std::string();
}

std::string ConnectorPart(const std::string& prefix, const std::string& name,
                          const std::string& gender)
{
    std::string text = prefix + name;
    // Only "f" is marked; "m" and an unset gender look the same in the list.
    if (gender == "f")
        text += NodeKit::Tr("(Р)");
    return text;
}

} // namespace

// ---------------------------------------------------------------- header lines

std::string FileNamePart(const std::string& path)
{
    // Both separators count, and a path without either is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AfterKey(const std::string& line, std::size_t keyAt, std::size_t keyLength,
                     std::size_t minLength)
{
    // minLength counts characters of the whole line, while keyAt and keyLength are byte offsets
    // into it. A line too short to hold a value gives an empty string.
    const std::u32string whole = Decode(line);
    if (whole.size() < minLength)
        return {};
    // One character after the key is dropped as the separator, whatever it is: "#SERIAL 123" with
    // key length 7 leaves " 123" and then "123".
    std::u32string rest = Decode(line.substr(keyAt + keyLength));
    if (!rest.empty())
        rest.erase(0, 1);
    return Encode(rest);
}

void ForEachHashLine(const std::string& header, const std::function<void(const std::string&)>& line)
{
    // The last line needs no newline: its end is set to the header size, and from then moves past
    // the size and stops the loop. A trailing newline only adds an empty piece, which is skipped.
    std::size_t from = 0;
    while (!header.empty() && from <= header.size()) {
        std::size_t end = header.find('\n', from);
        if (end == std::string::npos)
            end = header.size();
        const std::string text = header.substr(from, end - from);
        from = end + 1;
        if (!text.empty() && text[0] == '#')
            line(text);
    }
}

// ---------------------------------------------------------------- model codes and names

int ParseModelCode(const std::string& codeText, SModelInfo& info)
{
    // Reads the code from left to right: prefix, number, frequency, then one or two connectors.
    // For example, ДК22-20-13Р-14 gives prefix ДК, number 2, variant 2, 20 GHz, a female 3.5
    // measuring connector and a male K connector on the RF side. The fields are filled only after
    // the last check, so a refused code leaves no partial result.
    info = SModelInfo{};
    const std::u32string code = Decode(codeText);
    std::size_t pos = 0;
    while (pos < code.size() && !IsDigit(code[pos]))
        ++pos;
    const std::u32string prefix = code.substr(0, pos);
    if (pos == code.size() || (prefix != U"Д" && prefix != U"ДК"))
        return Fail(info);

    std::size_t end = pos;
    while (end < code.size() && IsDigit(code[end]))
        ++end;
    if (end == code.size() || code[end] != U'-')
        return Fail(info);
    const std::u32string numberDigits = code.substr(pos, end - pos);
    int number = Value(numberDigits);
    int variant = 1;
    // Above 10, the last digit must be 2 and marks variant 2: 22 becomes number 2, variant 2. 10
    // passes by here unchanged and fails the range check below, as does 122, which becomes 12.
    if (number > 10) {
        if (numberDigits.back() != U'2')
            return Fail(info);
        variant = 2;
        number /= 10;
    }
    if (number < 1 || number > 9)
        return Fail(info);

    const std::u32string rest = code.substr(end + 1);
    std::size_t t = 0;
    while (t < rest.size() && IsDigit(rest[t]))
        ++t;
    std::u32string connectors;
    int freq = 0;
    // With a second hyphen the digits before it are the frequency and the rest describes the
    // connectors. Without one, at most two characters are accepted.
    if (t < rest.size() && rest[t] == U'-') {
        freq = Value(rest.substr(0, t));
        connectors = rest.substr(t + 1);
    } else if (rest.size() <= 2) {
        freq = Value(rest.substr(0, t));
        connectors = rest;
    } else {
        return Fail(info);
    }
    // Any other frequency refuses the whole code, including the 0 that an empty digit run gives.
    if (freq != 4 && freq != 18 && freq != 20 && freq != 40 && freq != 50)
        return Fail(info);

    std::size_t c = 0;
    while (c < connectors.size() && IsDigit(connectors[c]))
        ++c;
    const int code1 = Value(connectors.substr(0, c));
    char measGender = 'm';
    bool second = false;
    // Nothing after the digits: a male connector and no second one. Testing the end here, and Р as
    // the last character next, keeps the later look at connectors[c + 1] inside the text.
    if (c == connectors.size()) {
    } else if (connectors[c] == kEr && c + 1 == connectors.size()) {
        measGender = 'f';
    } else if (connectors[c] == kEr && connectors[c + 1] == U'-') {
        measGender = 'f';
        second = true;
        c += 2;
    } else if (connectors[c] == U'-') {
        second = true;
        c += 1;
    } else {
        return Fail(info);
    }
    int code2 = 0;
    char rfGender = 'm';
    // The second connector follows the same pattern, digits and an optional Р, but nothing may
    // come after it.
    if (second) {
        const std::size_t start = c;
        while (c < connectors.size() && IsDigit(connectors[c]))
            ++c;
        code2 = Value(connectors.substr(start, c - start));
        if (c == connectors.size()) {
        } else if (connectors[c] == kEr && c + 1 == connectors.size()) {
            rfGender = 'f';
        } else {
            return Fail(info);
        }
    }

    info.Prefix = Encode(prefix);
    info.Number = number;
    info.FreqGHz = freq;
    info.MeasConnector = ConnectorName(code1);
    info.RfConnector = second ? ConnectorName(code2) : std::string();
    info.MeasGender = measGender;
    info.RfGender = rfGender;
    info.Variant = variant;
    // The limits depend on the variant alone, not on the number or the frequency.
    info.LowLimit = variant == 1 ? -55 : -60;
    info.HighLimit = variant == 1 ? 16 : 20;
    return 0;
}

void ClearDet(SDet& det) { det = SDet{}; }

void ParseFileName(SDet& det)
{
    std::string name = det.FileName;
    // Cuts the first dot and up to three characters after it, so a three-letter extension does not
    // end up in the last part.
    if (const std::size_t dot = name.find('.'); dot != std::string::npos)
        name.erase(dot, 4);

    // At most four parts: the first three "_" split, the fourth part keeps the rest.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (parts.size() < 3) {
        const std::size_t bar = name.find('_', from);
        if (bar == std::string::npos)
            break;
        parts.push_back(name.substr(from, bar - from));
        from = bar + 1;
    }
    parts.push_back(name.substr(from));

    // A part with a hyphen is taken as the model code, one without that starts with a number as
    // the serial; a later match replaces an earlier one. ДК22-20-13_00123.dat gives model
    // ДК22-20-13 and serial 123.
    int serialAt = -1;
    std::string serial;
    std::string model;
    SModelInfo modelInfo;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string number;
        if (part.find('-') == std::string::npos) {
            if (LeadingInteger(part, number)) {
                serialAt = static_cast<int>(i);
                serial = number;
            }
        } else {
            ParseModelCode(part, modelInfo);
            model = part;
        }
    }
    // A number in the first part is not taken as a serial, so det.Serial then keeps what it had.
    if (serialAt > 0)
        det.Serial = serial;
    // Without a model part the full file name, extension included, stands in for the model, so the
    // list never shows a nameless row.
    if (model.empty()) {
        det.Model = det.FileName;
    } else {
        det.Model = model;
        TakeModel(det, modelInfo);
    }
}

int ReadDetectorInfo(const std::string& path, SDet& det)
{
    if (!IsRegularFile(path))
        return -1;
    det.Status = NodeKit::Tr("ОК");
    PLCore::CSimpleMatrix scratch;
    std::string header;
    const int result =
        PLCore::LoadCustomMatrixFromFile(&scratch, path.c_str(), &header, PLCore::mfCrc, true);
    // These results mean no entry at all. Other non-zero results still list the file, with the
    // trouble shown in its status.
    if (result == -1 || result == -3 || result == -4)
        return -1;
    if (result == -2)
        det.Status = NodeKit::Tr("ОШИБКА");
    else if (result != 0)
        det.Status = NodeKit::Tr("НЕТ");
    det.FileName = FileNamePart(path);

    // The minimum lengths 8 and 9 are the key, a separator and at least one character of value. If
    // a key occurs twice, the later line wins.
    ForEachHashLine(header, [&det](const std::string& line) {
        if (const std::size_t at = line.find("#MODEL"); at != std::string::npos) {
            det.Model = AfterKey(line, at, 6, 8);
            SModelInfo info;
            ParseModelCode(det.Model, info);
            TakeModel(det, info);
        } else if (const std::size_t at = line.find("#SERIAL"); at != std::string::npos) {
            det.Serial = AfterKey(line, at, 7, 9);
        }
    });
    return 0;
}

std::array<std::string, 5> ListColumns(const SDet& entry)
{
    // Works on a copy, so values guessed from the file name are shown but never stored in the
    // catalogue entry.
    SDet det = entry;
    const bool fromName = det.Model.empty();
    if (fromName)
        ParseFileName(det);
    std::array<std::string, 5> columns;
    columns[0] = det.Model;
    columns[1] = det.Serial;
    if (!det.FreqGHz.empty())
        columns[2] = NodeKit::Tr("10 МГц - ") + det.FreqGHz + NodeKit::Tr(" ГГц");
    std::string connectors;
    if (!det.MeasConnector.empty())
        connectors = ConnectorPart(NodeKit::Tr("Изм."), det.MeasConnector, det.MeasGender);
    // For values guessed from the name, the second connector is shown only together with the
    // first; header values may show it alone.
    if (!det.RfConnector.empty() && (!fromName || !det.MeasConnector.empty()))
        connectors += ConnectorPart(NodeKit::Tr("/СВЧ "), det.RfConnector, det.RfGender);
    columns[3] = connectors;
    columns[4] = det.Status;
    return columns;
}

int CompareDets(const std::string& detectorsDir, const std::string& path, const SDet& existing,
                const SDet& incoming)
{
    // The checks run from strongest to weakest and the first hit decides: 1 is the same file, 2
    // the same serial, 3 the same file name, 0 no conflict. Add acts differently on each.
    const std::string stored = detectorsDir + "/" + existing.FileName;
    std::error_code ec;
    // The folded comparison catches paths differing in letter case; equivalent catches other
    // spellings and links to one file. Its error counts as not the same.
    if (Folded(stored) == Folded(path) || fs::equivalent(stored, path, ec))
        return 1;
    // An empty serial or "-" identifies no detector, so entries carrying it do not clash.
    if (!existing.Serial.empty() && existing.Serial == incoming.Serial && existing.Serial != "-")
        return 2;
    if (!existing.FileName.empty() && Folded(existing.FileName) == Folded(incoming.FileName))
        return 3;
    return 0;
}

std::string MakeUniqueName(const std::string& path, std::int32_t tick,
                           const std::function<bool(const std::string&)>& taken)
{
    // Puts the tick between stem and extension, then a counter while the name is taken: det.dat
    // with tick -500 gives det_500.dat, then det_500_1.dat. Without a taken function the first
    // name is used.
    std::string name = FileNamePart(path);
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (!ext.empty())
        name = name.substr(0, name.find(ext));
    // Widening before taking the absolute value matters: the smallest int32 has no positive
    // counterpart in 32 bits.
    const std::string stem = name + "_" + std::to_string(std::llabs(static_cast<long long>(tick)));
    std::string unique = stem + ext;
    for (unsigned counter = 1; taken && taken(unique); ++counter)
        unique = stem + "_" + std::to_string(counter) + ext;
    return unique;
}

std::int32_t TickCount()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds cut to 32 bits: the value wraps after about 49.7 days and can be negative, so
    // it suits making names, not measuring long spans.
    const long long ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

int CopyDetectorFile(const std::string& source, const std::string& target)
{
    std::string bytes;
    int error = 0;
    // Callers take 0 as success, so a failed read that reports no code is returned as EIO.
    if (!Platform::ReadWholeFile(source, bytes, std::size_t(1) << 31, &error))
        return error ? error : EIO;
    return Platform::AtomicWriteFile(target, bytes);
}

// ---------------------------------------------------------------- the catalogue

CDetectorCatalogue::CDetectorCatalogue(std::string folder) : m_Folder(std::move(folder)) {}

std::string CDetectorCatalogue::PathOf(const std::string& fileName) const
{
    return m_Folder + "/" + fileName;
}

void CDetectorCatalogue::Scan()
{
    // Old assignments would point into the discarded list, so both are reset together; the owner
    // is not told and has to call ShowAssignments again.
    m_Dets.clear();
    m_Assigned = {-1, -1, -1};
    std::error_code ec;
    // With the error_code forms, a missing or unreadable folder ends the loop quietly and leaves
    // the list empty or short. Entries that ReadDetectorInfo refuses, such as subfolders, are
    // passed over.
    for (fs::directory_iterator it(m_Folder, ec), end; !ec && it != end; it.increment(ec)) {
        SDet det;
        if (ReadDetectorInfo(PathOf(it->path().filename().string()), det) == 0)
            m_Dets.push_back(det);
    }
}

int CDetectorCatalogue::Find(const std::string& fileName) const
{
    // Matches exactly, letter case included, unlike the folded comparison in CompareDets.
    for (std::size_t i = 0; i < m_Dets.size(); ++i)
        if (m_Dets[i].FileName == fileName)
            return static_cast<int>(i);
    return -1;
}

void CDetectorCatalogue::ShowAssignments(const std::string& fileA, const std::string& fileB,
                                         const std::string& fileR)
{
    // A name not in the list gives -1 from Find, which AssignInput stores as not set.
    if (fileA == fileB && fileB == fileR) {
        AssignInput(Find(fileA), 3);
        return;
    }
    AssignInput(Find(fileA), 0);
    AssignInput(Find(fileB), 1);
    AssignInput(Find(fileR), 2);
}

void CDetectorCatalogue::AssignInput(int index, int input)
{
    // Whatever is out of range becomes -1, so m_Assigned holds only valid positions or -1. Input 3
    // stands for all three inputs.
    if (index < 0 || index >= static_cast<int>(m_Dets.size()))
        index = -1;
    if (input == 3)
        m_Assigned = {index, index, index};
    else if (input >= 0 && input < 3)
        m_Assigned[static_cast<std::size_t>(input)] = index;
}

bool CDetectorCatalogue::AllAssigned() const
{
    return std::all_of(m_Assigned.begin(), m_Assigned.end(), [](int i) { return i >= 0; });
}

bool CDetectorCatalogue::IsUsed(int index) const
{
    // Expects a list position: -1 would match an input that is not set.
    return std::find(m_Assigned.begin(), m_Assigned.end(), index) != m_Assigned.end();
}

std::string CDetectorCatalogue::AssignedText(int input) const
{
    // input must be 0 to 2 here; 3 is not accepted as it is in AssignInput.
    const int index = m_Assigned[static_cast<std::size_t>(input)];
    if (index < 0 || index >= static_cast<int>(m_Dets.size()))
        return NodeKit::Tr("Не задано");
    const SDet& det = m_Dets[static_cast<std::size_t>(index)];
    return det.Model.empty() ? det.FileName : det.Model + " " + det.Serial;
}

bool CDetectorCatalogue::SetInput(int index, int input)
{
    if (index < 0 || index >= static_cast<int>(m_Dets.size()) || input < 0 || input > 3)
        return false;
    // The assignment is stored before the owner is called, so the callback already sees the new
    // state. For input 3 it is called once, with 3.
    AssignInput(index, input);
    if (OnSetDetector)
        OnSetDetector(m_Dets[static_cast<std::size_t>(index)].FileName, input);
    return true;
}

// Inputs assigned to index become not set (the owner is told); later entries move down.
void CDetectorCatalogue::Unassign(int index)
{
    for (int input = 0; input < 3; ++input) {
        int& assigned = m_Assigned[static_cast<std::size_t>(input)];
        if (assigned == index) {
            assigned = -1;
            if (OnSetDetector)
                OnSetDetector(std::string(), input);
        } else if (assigned > index) {
            // The caller erases the entry next, which moves later ones down by one. With
            // assignments {2, 0, 1}, Unassign(1) leaves {1, 0, -1} and reports an empty name for
            // input 2.
            --assigned;
        }
    }
}

CDetectorCatalogue::EAdd CDetectorCatalogue::Add(const std::string& chosen,
                                                 const std::function<bool()>& confirmReplace)
{
    SDet incoming;
    if (ReadDetectorInfo(chosen, incoming) != 0)
        return EAdd::BadFormat;

    int result = 0;
    int conflict = -1;
    for (std::size_t i = 0; i < m_Dets.size() && result == 0; ++i) {
        result = CompareDets(m_Folder, chosen, m_Dets[i], incoming);
        // Holds the last entry compared, so it names the conflicting one only when result is not
        // 0.
        conflict = static_cast<int>(i);
    }
    if (result == 1)
        return EAdd::AlreadyListed;

    // symlink_status does not follow links, so a dangling link also occupies its name. The list is
    // asked too, since a listed file may be gone from the disk.
    const auto taken = [this](const std::string& name) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(PathOf(name), ec)) || Find(name) >= 0;
    };
    std::string stored = FileNamePart(chosen);
    // The names may differ only in letter case, which the check for an existing file can miss, so
    // a new name is made at once.
    if (result == 3)
        stored = MakeUniqueName(chosen, Clock ? Clock() : TickCount(), taken);

    const std::string replaced =
        result == 2 ? m_Dets[static_cast<std::size_t>(conflict)].FileName : std::string();
    // The question comes before anything is copied or removed, and a missing callback counts as a
    // refusal.
    if (result == 2 && !(confirmReplace && confirmReplace()))
        return EAdd::Declined;
    // Never overwrite a file that is not the one being replaced.
    if (stored != replaced && taken(stored))
        stored = MakeUniqueName(chosen, Clock ? Clock() : TickCount(), taken);

    // The copy comes before the old entry is touched: if it fails, the list and the assignments
    // stay as they were.
    if ((Copy ? Copy : CopyDetectorFile)(chosen, PathOf(stored)) != 0)
        return EAdd::CopyFailed;

    // From here on the entry must carry the name inside the folder, because PathOf and Find work
    // with it.
    incoming.FileName = stored;
    if (result == 2) {
        Unassign(conflict);
        // When the copy took over the old name, removing that file would delete the new one. The
        // replacement joins the end of the list unassigned, even if the old entry served an input.
        if (replaced != stored) {
            std::error_code ec;
            fs::remove(PathOf(replaced), ec);
        }
        m_Dets.erase(m_Dets.begin() + conflict);
    }
    m_Dets.push_back(incoming);
    return EAdd::Added;
}

bool CDetectorCatalogue::Remove(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Dets.size()))
        return false;
    // Runs while index still fits the list. The file is then deleted from disk as well; a failure
    // there is ignored and the entry still leaves the list.
    Unassign(index);
    std::error_code ec;
    fs::remove(PathOf(m_Dets[static_cast<std::size_t>(index)].FileName), ec);
    m_Dets.erase(m_Dets.begin() + index);
    return true;
}

} // namespace NodeDetector
