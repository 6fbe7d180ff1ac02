/*
 * Support for tests that need real files: a fixture derived from ScratchDir gets its own folder
 * before the test and loses it afterwards, and Write returns the full path of the file it made
 * there, ready to pass on. The free functions run shell commands and build matrices with
 * predictable contents.
 */
#pragma once
// A scratch folder per test, whole-file helpers and a way to run an outside program.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "OrbelanCommon/Matrix.h"

class ScratchDir : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("plotara_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = Path(name);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // its path is returned; binary mode keeps \r\n as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Runs a shell command line and returns its standard output; `status` gets the exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    // This is the wait status from pclose: 0 means success, and an exit code has to be taken out
    // with WEXITSTATUS.
    if (status)
        *status = rc;
    return out;
}

// Single-quoted for the shell.
inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        // A quote cannot be escaped inside single quotes, so the string is closed, an escaped
        // quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline PLCore::CSimpleMatrix MakeMatrix(std::uint32_t cols, std::uint32_t rows, double seed)
{
    PLCore::CSimpleMatrix m;
    m.SetSize(cols, rows);
    // Column and row both enter the value, so a swapped or shifted cell shows: seed 2, column 3,
    // row 4 gives 2 + 3.75 + 0.004 = 5.754.
    for (std::uint32_t c = 0; c < cols; ++c)
        for (std::uint32_t r = 0; r < rows; ++r)
            m.SetValue(c, r, seed + c * 1.25 + r * 0.001);
    return m;
}
