/*
 * Loads arbitrary bytes as a .s2p file, writes an accepted result back over it, and loads that
 * file again without the optional outputs: the saved text after a success, else the original
 * input.
 */
#include <cstdio>

#include "FuzzFile.h"
#include "OrbelanCommon/Touchstone.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFile(".s2p", data, size);
    PLCore::CSimpleMatrix matrix, noise;
    std::string comment;
    int length = 0;
    if (PLCore::LoadTouchstone(path.c_str(), &matrix, &comment, &length, &noise) == 0)
        PLCore::SaveTouchstone(path.c_str(), &matrix, comment.c_str(), noise.Rows() ? &noise : nullptr);
    PLCore::CSimpleMatrix plain;
    PLCore::LoadTouchstone(path.c_str(), &plain, nullptr, nullptr, nullptr);
    std::remove(path.c_str());
    return 0;
}
