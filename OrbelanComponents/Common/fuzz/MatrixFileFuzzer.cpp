// The first byte picks the options and the file name's extension; the rest is the file.
#include <cstdio>

#include "FuzzFile.h"
#include "OrbelanCommon/Matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int options = data[0] & 15;
    static const char* const extensions[] = {".txt", ".csv", ".enr", ".CsV"};
    const std::string path = FuzzFile(extensions[(data[0] >> 4) & 3], data + 1, size - 1);
    PLCore::CSimpleMatrix matrix;
    std::string header;
    const int result = PLCore::LoadCustomMatrixFromFile(&matrix, path.c_str(), &header, options,
                                                        (data[0] & 0x40) != 0);
    if (result == 0) {
        // What was read can be written and read again.
        PLCore::SaveCustomMatrixToFile(&matrix, path.c_str(), header.c_str(), options & ~PLCore::mfEnr);
        PLCore::CSimpleMatrix again;
        PLCore::LoadCustomMatrixFromFile(&again, path.c_str(), nullptr, options & ~PLCore::mfEnr, false);
    }
    PLCore::LoadCustomMatrixFromFile(nullptr, path.c_str(), nullptr, options, false);
    std::remove(path.c_str());
    return 0;
}
