#include <cstdio>

#include "FuzzFile.h"
#include "OrbelanCommon/DetectorChar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFile(".dch", data, size);
    PLCore::CSimpleMatrix matrix;
    std::string header;
    PLCore::LoadDetectorChar(&matrix, path.c_str(), &header, true);
    // A second load into the now sized matrix takes the in-place path.
    PLCore::LoadDetectorChar(&matrix, path.c_str(), nullptr, false);
    std::remove(path.c_str());
    return 0;
}
