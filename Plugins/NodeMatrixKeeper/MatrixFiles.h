#pragma once
// The matrix keeper's files: which of the common library's readers and writers a table goes
// through, and what the keeper does to the data and the header text before and after. No Qt:
// the targets are any ICustomMatrix<double> (the node's CDoubleMatrix or the editor's grid),
// and the messages go through the dialogs service.

#include <cstddef>
#include <string>

#include "OrbelanCommon/Matrix.h"

namespace MatrixKeeper {

// The node's settings that shape loading and saving.
struct SFileOptions {
    std::string type;                // "touchstone", "detector", "attenuation", ...
    bool hash = false;               // scrambled matrix text files
    bool s21db = false;              // two-port Touchstone files as frequency and S21 in dB
    std::size_t definedColumns = 0;  // the node's "column" elements
    bool quiet = false;              // no message boxes (an automation client holds the node)
};

// The result of the keeper's own checks (a non-positive detector value, a two-port check).
inline constexpr int kFormatError = -5;

// The header text as the keeper keeps it: CR LF line ends, without "! ", "[", "]" and "# ",
// trimmed.
std::string CleanHeader(std::string header);
// The info text as header lines: each line begins with "! "; an info of blanks gives none.
std::string InfoComment(const std::string& info);
// Trims spaces, tabs, CR and LF at both ends.
std::string TrimText(const std::string& text);
// The file name's extension with its dot, in upper case ("" when there is none).
std::string UpperExtension(const std::string& fileName);

// Reads `fileName` into `target` and, once the reader accepted it, its cleaned header into
// `info`. 0, the common library's code, or kFormatError. The file name is used as given.
int LoadMatrix(const std::string& fileName, PLCore::ICustomMatrix<double>* target,
               std::string& info, const SFileOptions& options);

// Writes `matrix` with `info` as its header lines. -1 for an empty name (nothing written),
// kFormatError for a two-port table of fewer than 2 columns, else the writer's code. A
// detector table is written as the detector reader reads it (version 3 with its digest line,
// column 0 from row 1 on as 10^value; kFormatError when such a value is out of range).
int SaveMatrix(const std::string& fileName, const PLCore::ICustomMatrix<double>* matrix,
               const std::string& info, const SFileOptions& options);

} // namespace MatrixKeeper
