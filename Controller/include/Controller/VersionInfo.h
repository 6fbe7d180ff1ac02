#pragma once
// The text fields of a module's version data (see Platform/ModuleVersion.h): file description
// and version, copyright, product name and version. Only the block "041904E3" is read; texts
// are taken as the module stores them.

#include <string>
#include <utility>
#include <vector>

#include "Controller/Export.h"

namespace Controller {

class CONTROLLER_API CProgramInfo {
public:
    CProgramInfo();
    ~CProgramInfo();
    CProgramInfo(const CProgramInfo&) = delete;
    CProgramInfo& operator=(const CProgramInfo&) = delete;

    // Reads the version data of a module file (a program or a shared library; the running
    // program is recognised and read in place). Data read before are dropped first. False when
    // the file cannot be read as a module or carries no version data.
    bool OpenInfo(const std::string& fileName);
    // The value of a field of the block, or the empty text (nothing read, no such field).
    std::string GetValue(const std::string& field) const;
    // Drops the data read.
    void Close();

    std::string GetDescription() const { return GetValue("FileDescription"); }
    std::string GetVersion() const { return GetValue("FileVersion"); }
    std::string GetCopyright() const { return GetValue("LegalCopyright"); }
    std::string GetProductName() const { return GetValue("ProductName"); }
    std::string GetProductVersion() const { return GetValue("ProductVersion"); }

private:
    std::size_t m_size = 0;
    std::vector<std::pair<std::string, std::string>> m_data;
    std::string m_key = "041904E3";
};

} // namespace Controller
