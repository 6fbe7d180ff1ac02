#pragma once
// The version data a loaded module carries itself (Platform/ModuleVersion.h), as the version
// reader and the node-library probe program read it.

#include <dlfcn.h>
#include <link.h>

#include <string>

#include "Platform/Export.h"
#include "Platform/ModuleVersion.h"

namespace Platform {

// The one language and code-page block that is read.
inline constexpr const char* kVersionBlock = "041904E3";

// The module's table, when the exported function found belongs to the module itself (and not
// to a library it depends on); null otherwise.
inline const Platform::SModuleVersionEntry* OwnVersionTable(void* handle)
{
    void* symbol = ::dlsym(handle, Platform::kModuleVersionExport);
    if (!symbol)
        return nullptr;
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 ||
        own != holder)
        return nullptr;
    return reinterpret_cast<Platform::ModuleVersionFunc>(symbol)();
}

// A field of the block in a table (may be null); the empty text when it has none.
inline std::string VersionField(const Platform::SModuleVersionEntry* table, const char* field)
{
    const std::string path = std::string("StringFileInfo\\") + kVersionBlock + "\\" + field;
    for (const Platform::SModuleVersionEntry* e = table; e && e->path; ++e)
        if (path == e->path)
            return e->value ? e->value : "";
    return {};
}

} // namespace Platform
