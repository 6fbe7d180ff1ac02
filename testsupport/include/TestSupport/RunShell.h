#pragma once
// Runs a shell command: what it printed on stdout and stderr, and its wait status (-1 when it
// could not be started).

#include <cstdio>
#include <string>

inline std::string RunShell(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    status = ::pclose(pipe);
    return output;
}
