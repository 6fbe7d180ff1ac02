/*
 * Reads version entries out of a program or shared library and answers queries for them. OpenInfo
 * loads the module, copies its version table into m_data and closes the module again, then fills
 * ready-made texts such as m_Version from the blocks it found. GetValue searches the same copy
 * later, so it needs a successful OpenInfo first and gives empty strings after Close.
 */
#include "OrbelanCommon/VersionInfo.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

#include "Platform/OwnVersionTable.h"
#include "Platform/Paths.h"
#include "Platform/Translate.h"

namespace PLCore {

namespace {

// Device and inode together identify a file, so another spelling of the path or a symbolic link
// still matches the program.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr const char* kBlockPrefix = "StringFileInfo\\";

// The block of an entry's path ("041904E3" of "StringFileInfo\041904E3\FileVersion"); empty
// when the path has another form.
std::string BlockOf(const std::string& path)
{
    const std::string prefix = kBlockPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return {};
    const std::size_t end = path.find('\\', prefix.size());
    return end == std::string::npos ? std::string() : path.substr(prefix.size(), end - prefix.size());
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

    struct stat self {};
    const bool isProgram =
        ::stat(Platform::ProgramPath().c_str(), &self) == 0 && SameFile(file, self);
    // A name without a folder is a file here, never a library looked for on the search path.
    const std::string path =
        fileName.find('/') == std::string::npos ? "./" + fileName : fileName;
    // A null name gives the handle of the running program, which is not loaded a second time.
    void* handle = isProgram ? ::dlopen(nullptr, RTLD_LAZY)
                             : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return false;

    if (const Platform::SModuleVersionEntry* table = Platform::OwnVersionTable(handle)) {
        for (const Platform::SModuleVersionEntry* e = table; e->path; ++e) {
            // The strings are copied because the table may vanish with the module at dlclose.
            const std::string value = e->value ? e->value : "";
            m_data.emplace_back(e->path, value);
            m_size += m_data.back().first.size() + value.size() + 2;
        }
    }
    ::dlclose(handle);
    // Each copied entry adds at least 2 to m_size, so zero means that the module had no table or
    // an empty one.
    if (m_size == 0) {
        Close();
        return false;
    }

    std::vector<std::string> blocks;
    for (const auto& entry : m_data) {
        const std::string block = BlockOf(entry.first);
        if (!block.empty() && std::find(blocks.begin(), blocks.end(), block) == blocks.end())
            blocks.push_back(block);
    }
    const std::string missing = Platform::Translate(ORBCOMMON_DOMAIN, "Н/Д");
    const std::pair<const char*, std::string*> fields[] = {
        {"FileDescription", &m_Description}, {"FileVersion", &m_Version},
        {"LegalCopyright", &m_Copyright},    {"ProductName", &m_ProductName},
        {"ProductVersion", &m_ProductVersion},
    };
    // Every block writes all the fields, so with several blocks the last one decides, and a name
    // it lacks reads as the missing text even if an earlier block had it.
    for (const std::string& block : blocks) {
        for (const auto& [name, text] : fields) {
            const std::string entryPath = kBlockPrefix + block + "\\" + name;
            *text = missing;
            for (const auto& [key, value] : m_data)
                if (key == entryPath) {
                    *text = value;
                    break;
                }
        }
    }
    return true;
}

std::string CProgramInfo::GetValue(const std::string& field) const
{
    if (m_size == 0)
        return {};
    const std::string path = kBlockPrefix + m_key + "\\" + field;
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

} // namespace PLCore
