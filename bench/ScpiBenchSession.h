#pragma once
// What the driver benchmarks share: a private home for the session's Launcher, a session of
// bin/libObScpiSNA64.so read to the end of each answer, and the Launcher it started.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformVisa/Visa.h"

namespace bench {

// A driver session: commands written with viWrite, answers read with viRead to their end.
struct SDriver {
    ViSession vi = 0;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(1 << 20);
    std::string answer;

    bool Send(const std::string& command)
    {
        ViUInt32 n = 0;
        return viWrite(vi, reinterpret_cast<ViConstBuf>(command.data()), ViUInt32(command.size()),
                       &n) == VI_SUCCESS &&
               n == command.size();
    }
    // The whole answer of a query, its terminator included; false on a failed read.
    bool Query(const std::string& command)
    {
        answer.clear();
        if (!Send(command))
            return false;
        for (;;) {
            ViUInt32 n = 0;
            const ViStatus st = viRead(vi, buffer.data(), ViUInt32(buffer.size()), &n);
            answer.append(reinterpret_cast<const char*>(buffer.data()), n);
            if (st != VI_SUCCESS_MAX_CNT)
                return st == VI_SUCCESS_TERM_CHAR || st == VI_SUCCESS;
        }
    }
};

// The process this one started whose program is the Launcher, or -1.
inline pid_t StartedLauncher()
{
    const std::string me = std::to_string(::getpid());
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (dirent* entry = proc ? ::readdir(proc.get()) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(Launcher)") == std::string::npos)
            continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state, parent;
        if (fields >> state >> parent && parent == me)
            return std::atoi(entry->d_name);
    }
    return -1;
}

// A home of its own in a new folder named after `pattern` (ending in XXXXXX): the Launcher's
// settings, profiles and automation socket; offscreen Qt, boxes answered unattended. The
// folder, or empty when it could not be made.
inline std::string PrivateHome(std::string pattern, const char* visaLibrary)
{
    if (!::mkdtemp(pattern.data()))
        return {};
    const std::string home = pattern;
    for (const char* sub : {"/config", "/data", "/cache", "/run"})
        std::filesystem::create_directories(home + sub);
    ::chmod((home + "/run").c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PLOTARA_UNATTENDED", "1", 1);
    ::setenv("PLOTARA_VISA_LIBRARY", visaLibrary, 1);
    return home;
}

} // namespace bench
