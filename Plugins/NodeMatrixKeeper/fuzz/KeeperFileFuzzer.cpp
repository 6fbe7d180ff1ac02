// Loads each input as a file of the matrix keeper: the first byte picks the table type, the
// scrambling, the two-port S21 form and the file's extension, the second the number of defined
// columns; the rest is the file. What loads must hold the shape the keeper promises, and a
// plain table saved by the keeper must load again with as many rows and columns.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FlowCore/PacketTypes.h"
#include "MatrixFiles.h"
#include "TestSupport/FuzzSupport.h"

using FuzzSupport::Check;

namespace {

std::string ScratchName(const char* tag, const char* extension)
{
    return FuzzSupport::ScratchFolder() + "/plotara_keeper_" + tag + std::to_string(::getpid()) +
           extension;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    if (size < 2)
        return 0;
    static const char* const kTypes[] = {"", "touchstone", "detector", "attenuation", "calibration"};
    static const char* const kExtensions[] = {".txt", ".s1p", ".s2p", ".csv", ".dch", ".S2P", ".mtx", ""};
    MatrixKeeper::SFileOptions options;
    options.type = kTypes[(data[0] & 7) % 5];
    options.hash = (data[0] & 8) != 0;
    options.s21db = (data[0] & 16) != 0;
    options.definedColumns = data[1] & 15;
    options.quiet = true;
    const char* extension = kExtensions[data[0] >> 5];

    const std::string path = ScratchName("in", extension);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 2, 1, size - 2, f);
        std::fclose(f);
    }
    FlowCore::CDoubleMatrix matrix;
    std::string info;
    const int loaded = MatrixKeeper::LoadMatrix(path, &matrix, info, options);
    std::remove(path.c_str());
    if (loaded != 0)
        return 0;
    const std::string upper = MatrixKeeper::UpperExtension(path);
    const bool touchstone = options.type == "touchstone" || upper == ".S1P" || upper == ".S2P";
    if (touchstone && options.s21db)
        Check(matrix.Cols() == 2, "a two-port table in the S21 form has two columns");
    if (options.type == "attenuation" && upper == ".CSV")
        Check(matrix.Cols() <= options.definedColumns, "no more columns than the node defines");

    // A plain text table goes through the keeper's writer and back.
    if (touchstone || options.type == "detector" || matrix.Cols() == 0 || matrix.Rows() == 0)
        return 0;
    const std::string copy = ScratchName("out", ".txt");
    MatrixKeeper::SFileOptions plain = options;
    plain.type = "";
    plain.s21db = false;
    if (MatrixKeeper::SaveMatrix(copy, &matrix, info, plain) == 0) {
        FlowCore::CDoubleMatrix back;
        std::string backInfo;
        Check(MatrixKeeper::LoadMatrix(copy, &back, backInfo, plain) == 0,
              "a table the keeper saved loads again");
        Check(back.Cols() == matrix.Cols() && back.Rows() == matrix.Rows(),
              "the saved table has the same shape");
    }
    std::remove(copy.c_str());
    return 0;
}
