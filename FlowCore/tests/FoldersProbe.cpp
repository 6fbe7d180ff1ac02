// Runs folder operations in a process of its own, so a test can place the program inside a
// made-up installation: "allocate" exits with AllocateUserProfiles' result; "dir N" prints
// GetPLDir(N).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlowCore/CommonLib.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "allocate") == 0)
        return FlowCore::AllocateUserProfiles();
    if (argc == 3 && std::strcmp(argv[1], "dir") == 0) {
        const auto dir = static_cast<FlowCore::EPlotaraDirectories>(std::atoi(argv[2]));
        std::fputs(FlowCore::GetPLDir(dir).c_str(), stdout);
        return 0;
    }
    return 100;
}
