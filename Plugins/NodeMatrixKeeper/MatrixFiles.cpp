/*
 * Loads and saves matrices of doubles, choosing the format from the options and the file
 * extension. LoadMatrix reads into the target, hands back a cleaned header as info text, and then
 * converts detector, attenuation and Touchstone data to the form the table shows. SaveMatrix
 * undoes the detector and decibel conversions on a copy, so the caller's matrix is not changed.
 * Both return 0 for success and another code for failure; loading also shows a message unless the
 * options ask for quiet. A failed load may already have altered the target.
 */
#include "MatrixFiles.h"

#include <cmath>
#include <memory>

#include "FlowCore/CommonLib.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/DetectorChar.h"
#include "OrbelanCommon/Touchstone.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Dialogs.h"

namespace MatrixKeeper {

namespace {

constexpr int kDecibelConversion = 113;   // |re + j im| in dB
constexpr const char* kOpenCaption = "Ошибка при открытии файла";

// The search resumes behind the inserted text, so a replacement that contains the searched string,
// as "\n" to "\n! " does, is not expanded again. `find` must not be empty.
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement)
{
    for (std::size_t at = text.find(find); at != std::string::npos;
         at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
}

std::string WithName(std::string text, const std::string& name)
{
    ReplaceAll(text, "%0", name);
    return text;
}

// Quiet suppresses only the message; the caller still gets the error code.
void ShowOpenError(const SFileOptions& options, const std::string& text)
{
    if (options.quiet)
        return;
    Platform::MessageRequest request;
    request.caption = kOpenCaption;
    request.text = text;
    request.buttons = Platform::MsgButtons::Ok;
    request.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(request);
}

// Changes ASCII letters only, whatever the locale; other bytes, as in UTF-8 names, pass through.
std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

double Decibels(double re, double im)
{
    return PLCore::PlainConvert(kDecibelConversion, re, im);
}

// The header of a saved detector characteristic: "#VERSION 3" first, the info's "#" parameter
// lines as they stand (the reader and the detector list read them), its other lines as "! "
// comments.
std::string DetectorHeader(const std::string& info)
{
    std::string header = "#VERSION 3";
    std::string text = info;
    ReplaceAll(text, "\r\n", "\n");
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimText(text.substr(start, end - start));
        start = end + 1;
        // Old version and digest lines are dropped, as the header starts with its own version line
        // and mfCrc asks the writer for a digest. "#VERSION 2", "note", "#A=1" become "#VERSION
        // 3", "! note", "#A=1".
        if (line.empty() || line.rfind("#VERSION", 0) == 0 || line.rfind("#CRC", 0) == 0)
            continue;
        header += "\n";
        header += line[0] == '#' ? line : "! " + line;
    }
    return header;
}

// A detector table as its reader reads it: a version 3 file with its digest line, column 0
// from row 1 on as the values whose logarithms the table holds.
int SaveDetectorTable(const std::string& fileName, const PLCore::ICustomMatrix<double>* matrix,
                      const std::string& info)
{
    if (!matrix || matrix->Cols() == 0 || matrix->Rows() == 0)
        return -4;
    // The source is const and stays in logarithms, so the powers are worked out in a copy.
    PLCore::CSimpleMatrix file;
    PLCore::CopyCustomMatrix(matrix, &file);
    for (std::uint32_t row = 1; row < file.Rows(); ++row) {
        const double value = std::pow(10.0, file.GetValue(0, row));
        // A logarithm of 2 becomes 100. One of 400 overflows to infinity and one of -400
        // underflows to zero; both are refused, since LoadMatrix accepts only values above zero
        // here.
        if (!std::isfinite(value) || !(value > 0))
            return kFormatError;
        file.SetValue(0, row, value);
    }
    return PLCore::SaveCustomMatrixToFile(&file, fileName.c_str(), DetectorHeader(info).c_str(),
                                          PLCore::mfCrc);
}

} // namespace

std::string TrimText(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // A non-blank character is known to exist, so the backward search cannot fail. For " ab " it
    // finds 2, and 2 - 1 + 1 gives the length 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string UpperExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/file" has no extension, while
    // "a.b/x.s2p" gives ".S2P".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return UpperCase(fileName.substr(dot));
}

// Turns a file header into plain text for display. Line ends are first brought down to "\n" and
// only then widened to "\r\n", so mixed input does not get doubled breaks: "! a\r[b]" becomes
// "a\r\nb". The markers are removed wherever they occur, not just at line starts.
std::string CleanHeader(std::string header)
{
    ReplaceAll(header, "\r\n", "\n");
    ReplaceAll(header, "\r", "\n");
    ReplaceAll(header, "\n", "\r\n");
    ReplaceAll(header, "! ", "");
    ReplaceAll(header, "!\r\n", "\r\n");
    ReplaceAll(header, "!\n", "\n");
    ReplaceAll(header, "[", "");
    ReplaceAll(header, "]", "");
    ReplaceAll(header, "# ", "");
    return TrimText(header);
}

// Puts "! " before each line: "a\r\nb" becomes "! a\n! b". Empty info stays empty, so no lone
// marker is written.
std::string InfoComment(const std::string& info)
{
    std::string comment = TrimText(info);
    if (comment.empty())
        return comment;
    ReplaceAll(comment, "\r\n", "\n");
    ReplaceAll(comment, "\n", "\n! ");
    return "! " + comment;
}

int LoadMatrix(const std::string& fileName, PLCore::ICustomMatrix<double>* target,
               std::string& info, const SFileOptions& options)
{
    // Null when the target is another kind of matrix, such as the editor's grid. Only a
    // CDoubleMatrix has columns deleted in place below.
    auto* matrix = dynamic_cast<FlowCore::CDoubleMatrix*>(target);
    const std::string extension = UpperExtension(fileName);
    const bool touchstone =
        options.type == "touchstone" || extension == ".S1P" || extension == ".S2P";
    std::unique_ptr<FlowCore::CDoubleMatrix> temporary;
    std::string header;
    int result = 0;
    if (touchstone) {
        // Such a target gets two finished columns from a temporary matrix and does not have to
        // take the full Touchstone table first.
        if (options.s21db && !matrix)
            temporary = std::make_unique<FlowCore::CDoubleMatrix>();
        result = PLCore::LoadTouchstone(fileName.c_str(),
                                        temporary ? temporary.get() : target, nullptr, nullptr,
                                        nullptr);
    } else {
        result = PLCore::LoadCustomMatrixFromFile(target, fileName.c_str(), &header,
                                                  options.hash ? PLCore::mfScrambled : 0, false);
    }
    if (result != 0) {
        ShowOpenError(options, WithName("Невозможно открыть файл %0", fileName));
        return result;
    }
    // Touchstone loading leaves the header empty, so the info is cleared in that case.
    info = CleanHeader(header);

    if (options.type == "detector") {
        // The first read supplied the header; this one fills the target with the detector data.
        // Code -2 gets its own message about file integrity.
        result = PLCore::LoadDetectorChar(target, fileName.c_str(), nullptr, false);
        if (result != 0) {
            ShowOpenError(options, WithName(result == -2 ? "Нарушена целостность файла \"%0\""
                                                         : "Неверный формат файла \"%0\"",
                                            fileName));
            return result;
        }
        for (std::uint32_t row = 1; row < target->Rows(); ++row) {
            const double value = target->GetValue(0, row);
            // Written as a negation so that NaN is refused along with zero and negative numbers.
            // Row 0 is left as it is, and SaveDetectorTable skips it as well: 100 becomes 2 here
            // and 100 again there.
            if (!(value > 0)) {
                ShowOpenError(options, WithName("Неверный формат файла \"%0\"", fileName));
                return kFormatError;
            }
            target->SetValue(0, row, std::log10(value));
        }
    }

    if (options.type == "attenuation" && extension == ".CSV") {
        if (matrix) {
            // Drops surplus columns from the right; a narrower table is left alone.
            while (matrix->Cols() > options.definedColumns)
                matrix->DeleteColumn(matrix->Cols() - 1);
        } else if (target->Cols() > options.definedColumns) {
            // Relies on SetSize keeping the cells of the columns that remain, as the editor's grid
            // does.
            target->SetSize(static_cast<std::uint32_t>(options.definedColumns), target->Rows());
        }
    }

    if (touchstone && options.s21db) {
        PLCore::ICustomMatrix<double>* table = temporary ? temporary.get() : target;
        // Nine columns are the frequency and a real and imaginary part for each of four
        // parameters. A one-port file does not have them and is refused.
        if (table->Cols() != 9) {
            ShowOpenError(options, WithName("Невозможно открыть файл %0", fileName));
            return kFormatError;
        }
        if (temporary) {
            target->SetSize(2, temporary->Rows());
            for (std::uint32_t row = 0; row < temporary->Rows(); ++row) {
                target->SetValue(0, row, temporary->GetValue(0, row));
                // Columns 3 and 4 hold the parts of S21. A value of 0.1 + j0 gives -20 dB.
                target->SetValue(1, row, Decibels(temporary->GetValue(3, row),
                                                  temporary->GetValue(4, row)));
            }
        } else {
            // All rows are converted before columns go, because deleting first would remove the
            // parts still to be read.
            for (std::uint32_t row = 0; row < matrix->Rows(); ++row)
                matrix->SetValue(1, row, Decibels(matrix->GetValue(3, row), matrix->GetValue(4, row)));
            while (matrix->Cols() > 2)
                matrix->DeleteColumn(matrix->Cols() - 1);
        }
    }
    return 0;
}

int SaveMatrix(const std::string& fileName, const PLCore::ICustomMatrix<double>* matrix,
               const std::string& info, const SFileOptions& options)
{
    if (fileName.empty())
        return -1;
    // Other extensions go on to the formats below even with s21db set.
    if (options.s21db && UpperExtension(fileName) == ".S2P") {
        // Column 0 frequency, column 1 S21 in dB; a table without that column is no two-port.
        if (!matrix || matrix->Cols() < 2)
            return kFormatError;
        // The Touchstone writer puts "! " before each comment line itself.
        std::string comment = TrimText(info);
        if (!comment.empty())
            comment += "\n";
        comment += "Frequency\tS11\tS21\tS12\tS22\n";
        FlowCore::CDoubleMatrix twoPort;
        const std::uint32_t rows = matrix->Rows();
        twoPort.SetSize(9, rows);
        for (std::uint32_t row = 0; row < rows; ++row) {
            twoPort.SetValue(0, row, matrix->GetValue(0, row));
            // Reverses the decibels: -20 gives 10^-1 = 0.1. The table holds no phase, so the
            // magnitude goes into the real parts of S21 and S12.
            const double magnitude = std::pow(10.0, 0.05 * matrix->GetValue(1, row));
            twoPort.SetValue(3, row, magnitude);
            twoPort.SetValue(5, row, magnitude);
        }
        return PLCore::SaveTouchstone(fileName.c_str(), &twoPort, comment.c_str(), nullptr);
    }
    // Must come before the general case, as detector files need their own header and values turned
    // back from logarithms.
    if (options.type == "detector")
        return SaveDetectorTable(fileName, matrix, info);
    const std::string comment = InfoComment(info);
    // LoadMatrix passes the same flag for `hash`, so a file has to be loaded with the setting it
    // was saved with.
    return PLCore::SaveCustomMatrixToFile(matrix, fileName.c_str(), comment.c_str(),
                                          options.hash ? PLCore::mfScrambled : 0);
}

} // namespace MatrixKeeper
