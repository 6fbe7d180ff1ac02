#pragma once
// The detector manager's rules without a display: decoding model codes and file names, reading
// a characteristic's header, the list's columns, and the catalogue of the detectors folder
// (add, replace, delete, assign). Texts are UTF-8.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NodeDetector {

// One list entry.
struct SDet {
    std::string FileName;       // inside the detectors folder
    std::string Model;
    std::string Serial;
    std::string FreqGHz;        // "0" when the model code does not decode
    std::string MeasConnector;
    std::string RfConnector;
    std::string MeasGender;     // "f" socket, "m" plug, or empty
    std::string RfGender;
    std::string Status;         // "ОК", "ОШИБКА" or "НЕТ"
};

// A decoded model code.
struct SModelInfo {
    std::string Prefix;         // "Д" or "ДК"
    int Number = 0;             // 1 to 9
    int FreqGHz = 0;            // 4, 18, 20, 40 or 50
    std::string MeasConnector;  // name of connector code 1 (empty for a code without a name)
    std::string RfConnector;    // name of connector code 2
    char MeasGender = 0;        // 'f' socket, 'm' plug
    char RfGender = 0;
    int Variant = 0;            // 1, or 2 for a two-digit number ending in 2
    int LowLimit = 0;           // -55 for variant 1, -60 for variant 2
    int HighLimit = 0;          // 16 for variant 1, 20 for variant 2
};

// The file name part of a path (after the last "/" or "\\").
std::string FileNamePart(const std::string& path);
// The text after `key` (found at `keyAt` of the line) and one separator character; empty when
// the line has fewer than `minLength` characters.
std::string AfterKey(const std::string& line, std::size_t keyAt, std::size_t keyLength,
                     std::size_t minLength);
// Calls `line` for each line of a header text that begins with "#".
void ForEachHashLine(const std::string& header, const std::function<void(const std::string&)>& line);

// 0 understood, -1 not (connectors empty, frequency 0).
int ParseModelCode(const std::string& code, SModelInfo& info);

void ClearDet(SDet& det);

// Fills model, serial, frequency and connectors from the entry's file name.
void ParseFileName(SDet& det);

// Reads one file's header into det. -1 when it is not a characteristic (also anything but a
// regular file); 0 otherwise, with Status "ОК", "ОШИБКА" (bad or missing digest line) or "НЕТ".
int ReadDetectorInfo(const std::string& path, SDet& det);

// The list's columns after "№": model, serial, frequency range, connectors, digest state.
std::array<std::string, 5> ListColumns(const SDet& det);

// 0 no conflict, 1 the same stored file, 2 the same serial number, 3 the same file name.
int CompareDets(const std::string& detectorsDir, const std::string& path, const SDet& existing,
                const SDet& incoming);

// The file name of `path` with "_", the tick count and the extension: x.det at tick 123456 is
// x_123456.det. While `taken` says a name is in use, "_1", "_2" ... follow the tick count.
std::string MakeUniqueName(const std::string& path, std::int32_t tick,
                           const std::function<bool(const std::string&)>& taken);

// The milliseconds since the system started, as a signed 32-bit number.
std::int32_t TickCount();

// Copies a regular file onto `target` through a temporary file beside it; 0 or an errno.
int CopyDetectorFile(const std::string& source, const std::string& target);

// The entries of the detectors folder and the inputs assigned to them.
class CDetectorCatalogue {
public:
    enum class EAdd { Added, BadFormat, AlreadyListed, Declined, CopyFailed };

    explicit CDetectorCatalogue(std::string folder);

    // Rebuilds the entries from the folder; no input is assigned afterwards.
    void Scan();
    const std::vector<SDet>& Dets() const { return m_Dets; }
    const std::string& Folder() const { return m_Folder; }

    // The first entry stored as fileName, else -1.
    int Find(const std::string& fileName) const;
    // Shows the assignments of the three names (one lookup for all when they are equal).
    void ShowAssignments(const std::string& fileA, const std::string& fileB,
                         const std::string& fileR);

    // Records entry index (-1 or out of range: none) for input 0..2, or all three (3).
    void AssignInput(int index, int input);
    int Assigned(int input) const { return m_Assigned[static_cast<std::size_t>(input)]; }
    bool AllAssigned() const;
    bool IsUsed(int index) const;
    // "Не задано", "<model> <serial>" or the file name of the entry assigned to input 0..2.
    std::string AssignedText(int input) const;
    // Assigns entry index to input (0..3) and tells the owner; false when index is not an entry.
    bool SetInput(int index, int input);

    // Copies `chosen` into the folder as a new entry. `confirmReplace` is asked when an entry has
    // the same serial; that entry is replaced only after the copy succeeded.
    EAdd Add(const std::string& chosen, const std::function<bool()>& confirmReplace);
    // Deletes entry index and its file; false when index is not an entry.
    bool Remove(int index);

    // Told (file name, input) when an input changes; empty name: not set.
    std::function<void(const std::string&, int)> OnSetDetector;
    // The tick count of new unique names.
    std::function<std::int32_t()> Clock = TickCount;
    // Copies a chosen file into the folder; 0 or an errno.
    std::function<int(const std::string&, const std::string&)> Copy = CopyDetectorFile;

private:
    std::string PathOf(const std::string& fileName) const;
    void Unassign(int index);

    std::string m_Folder;
    std::vector<SDet> m_Dets;
    std::array<int, 3> m_Assigned{-1, -1, -1};
};

} // namespace NodeDetector
