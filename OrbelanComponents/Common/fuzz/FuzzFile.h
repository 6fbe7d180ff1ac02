#pragma once
// The loaders read files: each input is written to a scratch file of this process first.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline std::string FuzzFile(const char* extension, const std::uint8_t* data, std::size_t size)
{
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path = std::string(folder) + "/plotara_fuzz_" + std::to_string(::getpid()) +
                             extension;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
