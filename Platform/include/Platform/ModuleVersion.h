#pragma once
// Version data compiled into a module (program or shared library), standing in for a version
// resource. Each module that carries it exports the C function named by
// kModuleVersionExport, which returns its string table: entries whose path is "StringFileInfo",
// a backslash, the language and code-page block (for example "041904E3"), a backslash and the
// field name ("FileDescription", "FileVersion", "LegalCopyright", "ProductName",
// "ProductVersion"), ended by an entry with a null path. Texts are UTF-8.
//
// The build adds the data with plotara_version_info() (cmake/PlotaraHelpers.cmake).

namespace Platform {

struct SModuleVersionEntry {
    const char* path;
    const char* value;
};

using ModuleVersionFunc = const SModuleVersionEntry* (*)();

inline constexpr const char* kModuleVersionExport = "PlotaraModuleVersionInfo";

} // namespace Platform
