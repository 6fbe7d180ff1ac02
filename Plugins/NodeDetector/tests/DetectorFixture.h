#pragma once
// Characteristic files for the detector suites, written in windows-1251 as the instruments'
// software writes them.

#include <iconv.h>

#include <string>

#include "TestSupport/TempFolder.h"

namespace DetectorFixture {

inline std::string ToCp1251(const std::string& utf8)
{
    iconv_t cd = ::iconv_open("CP1251", "UTF-8");
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// A version-0 characteristic: header lines, an empty line, then the file's columns.
inline void WriteVersion0(const std::string& path, const std::string& headerUtf8,
                          const std::string& rows = "10\t1\r\n20\t2\r\n30\t3\r\n")
{
    WriteFile(path, ToCp1251(headerUtf8) + "\r\n" + rows);
}

// A version-3 characteristic with its digest line, copied from tests/data (made by
// tests/oracle/make_fixtures.py; the oracle test checks their digest lines).
inline void CopyVersion3(const std::string& name, const std::string& path)
{
    WriteFile(path, ReadFile(std::string(PLOTARA_SOURCE_DIR) + "/Plugins/NodeDetector/tests/data/" +
                                 name));
}

} // namespace DetectorFixture
