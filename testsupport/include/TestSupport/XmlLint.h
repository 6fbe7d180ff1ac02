#pragma once
// xmllint --noout (libxml2-utils, installed by scripts/setup.sh) on an XML text written to a
// scratch file: what it printed (empty for a well-formed document) and its exit status.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport/RunShell.h"

struct XmlLintResult {
    int status = -1;
    std::string output;
};

inline XmlLintResult XmlLint(const std::string& xml)
{
    static int serial = 0;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("plotara_xmllint_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".xml");
    {
        std::ofstream out(file, std::ios::binary);
        out << xml;
    }
    XmlLintResult result;
    result.output = RunShell("xmllint --noout '" + file.string() + "'", result.status);
    std::filesystem::remove(file);
    return result;
}
