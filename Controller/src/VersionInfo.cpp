/*
 * Reads the version strings that a program or shared library carries in its own table. OpenInfo
 * opens the module, copies the entries into m_data and closes the handle, so GetValue afterwards
 * searches only the copies. A zero m_size means that nothing is loaded.
 */
#include "Controller/VersionInfo.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "Platform/OwnVersionTable.h"
#include "Platform/Paths.h"

namespace Controller {

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

CProgramInfo::CProgramInfo() = default;

CProgramInfo::~CProgramInfo() = default;

bool CProgramInfo::OpenInfo(const std::string& fileName)
{
    Close();
    struct stat file {};
    if (fileName.empty() || ::stat(fileName.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;

    // Device and inode identify the program even through a link or another spelling of its path;
    // it is then opened as the running image, since an executable cannot generally be loaded by
    // path.
    struct stat self {};
    const bool isProgram =
        ::stat(Platform::ProgramPath().c_str(), &self) == 0 && SameFile(file, self);
    // A name without a folder is a file here, never a library looked for on the search path.
    const std::string path =
        fileName.find('/') == std::string::npos ? "./" + fileName : fileName;
    void* handle = isProgram ? ::dlopen(nullptr, RTLD_LAZY)
                             : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return false;

    if (const Platform::SModuleVersionEntry* table = Platform::OwnVersionTable(handle)) {
        for (const Platform::SModuleVersionEntry* e = table; e->path; ++e) {
            const std::string value = e->value ? e->value : "";
            m_data.emplace_back(e->path, value);
            // The added 2 keeps m_size above zero even when path and value are both empty.
            m_size += m_data.back().first.size() + value.size() + 2;
        }
    }
    ::dlclose(handle);
    if (m_size == 0) {
        Close();
        return false;
    }
    return true;
}

std::string CProgramInfo::GetValue(const std::string& field) const
{
    if (m_size == 0)
        return {};
    const std::string path = "StringFileInfo\\" + m_key + "\\" + field;
    for (const auto& [key, value] : m_data)
        if (key == path)
            return value;
    return {};
}

void CProgramInfo::Close()
{
    m_data.clear();
    m_size = 0;
}

} // namespace Controller
