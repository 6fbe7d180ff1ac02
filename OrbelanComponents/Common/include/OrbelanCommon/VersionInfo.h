#pragma once
// The text fields of a module's version data (see Platform/ModuleVersion.h): file description
// and version, copyright, product name and version.

#include <string>
#include <utility>
#include <vector>

#include "OrbelanCommon/Export.h"

namespace PLCore {

class ORBCOMMON_API CProgramInfo {
public:
    CProgramInfo();
    ~CProgramInfo();
    CProgramInfo(const CProgramInfo&) = delete;
    CProgramInfo& operator=(const CProgramInfo&) = delete;

    // Reads the version data of a module file (a program or a shared library; the running
    // program is recognised and read in place). Data read before are dropped first. For every
    // language and code-page block of the data, in their order, the five texts below take the
    // block's fields, "Н/Д" for a field the block lacks; a later block overwrites an earlier
    // one. False when the file cannot be read as a module or carries no version data; the five
    // texts then stay as they were.
    bool OpenInfo(const std::string& fileName);
    // The value of a field of the block "041904E3" of the data read, or the empty text (nothing
    // read, no such field).
    std::string GetValue(const std::string& field) const;
    // Drops the data read (not the five texts).
    void Close();

    // The texts the last OpenInfo that found data stored; empty before.
    const std::string& GetDescription() const { return m_Description; }
    const std::string& GetVersion() const { return m_Version; }
    const std::string& GetCopyright() const { return m_Copyright; }
    const std::string& GetProductName() const { return m_ProductName; }
    const std::string& GetProductVersion() const { return m_ProductVersion; }

private:
    std::size_t m_size = 0;
    std::vector<std::pair<std::string, std::string>> m_data;
    std::string m_key = "041904E3";
    std::string m_Description;
    std::string m_Version;
    std::string m_Copyright;
    std::string m_ProductName;
    std::string m_ProductVersion;
};

} // namespace PLCore
