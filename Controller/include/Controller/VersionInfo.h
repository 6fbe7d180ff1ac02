#pragma once
// The About box's reader of a module's version data: the common library's reader, with each
// field taken as the module stores it in the block "041904E3" (the empty text when the module
// has no such field or nothing was read).

#include <string>

#include "OrbelanCommon/VersionInfo.h"

namespace Controller {

class CProgramInfo : public PLCore::CProgramInfo {
public:
    std::string GetDescription() const { return GetValue("FileDescription"); }
    std::string GetVersion() const { return GetValue("FileVersion"); }
    std::string GetCopyright() const { return GetValue("LegalCopyright"); }
    std::string GetProductName() const { return GetValue("ProductName"); }
    std::string GetProductVersion() const { return GetValue("ProductVersion"); }
};

} // namespace Controller
