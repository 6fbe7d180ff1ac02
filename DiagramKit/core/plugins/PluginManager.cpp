/*
 * Finds plug-in libraries in a folder, loads them and manages the objects they create.
 * CModulesFactory filters and probes the file names, keeps one CModulesFactoryDLL per accepted
 * library and maps a running index to a library and an index inside it. CModulesFactoryDLL owns
 * the library handle and the list of live objects; the library is unloaded with its last object
 * and loaded again by the next CreateInstance. Both work through Loader(), which SetPluginLoader
 * can redirect.
 */
#include "DiagramKit/PluginManager.h"

#include <dlfcn.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Paths.h"
#include "Platform/PluginProbe.h"

namespace DiagramKit {

namespace {

using NameFunc = const char* (*)();
using CreateFunc = void* (*)();
using DestroyFunc = int (*)(void*);

class DlopenLoader : public IPluginLoader {
public:
    void* Load(const std::string& path) override
    {
        // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a
        // later call. RTLD_LOCAL keeps the equal export names of the plug-ins, such as
        // CreateInstance, apart.
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* Symbol(void* handle, const char* name) override { return dlsym(handle, name); }
    void Unload(void* handle) override { dlclose(handle); }
};

DlopenLoader g_dlopen;
// Not owned; null selects the dlopen loader.
IPluginLoader* g_loader = nullptr;

IPluginLoader& Loader()
{
    return g_loader ? *g_loader : g_dlopen;
}

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The libraries among `names` that may be loaded here: each new or changed one is first loaded
// and asked in a process of its own (Platform/PluginProbe.h), and one that crashed, hung or ended
// that process is left out and logged; the answers are cached per folder and mask, so an
// unchanged library is not probed again.
std::vector<std::string> ProbedLibraries(const std::string& folder, const std::string& pattern,
                                         const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    for (const Platform::SLibraryProbe& library : Platform::ProbeFolder(
             folder, names, Platform::AbsoluteFolder(folder) + "/" + pattern)) {
        // Only a failed probe drops a library here; name and type are judged later by LoadPackage.
        if (library.result.kind != Platform::SProbeResult::EKind::Failed) {
            kept.push_back(library.name);
            continue;
        }
        const std::string line = "\t\tLoading package FAILED: " + folder + "/" + library.name +
                                 ": " + library.result.reason +
                                 (library.cached ? " (at an earlier start; probed again when the "
                                                   "file changes)"
                                                 : "");
        PLCore::LogEvent(line.c_str(), 0);
    }
    return kept;
}

} // namespace

IPluginLoader::~IPluginLoader() = default;

// Returns the former loader so that the caller can put it back; null restores dlopen. Change it
// only while no library is loaded, since handles are released through whichever loader is current.
IPluginLoader* SetPluginLoader(IPluginLoader* loader)
{
    IPluginLoader* previous = g_loader;
    g_loader = loader;
    return previous;
}

std::string PluginFolder()
{
    return Platform::ProgramDir() + "/diagram_plugins";
}

// ---------------------------------------------------------------- CModulesFactoryDLL

CModulesFactoryDLL::CModulesFactoryDLL(const char* type, const char* path) : m_Type(type ? type : "")
{
    if (path && *path)
        SetPluginPackage(path);
}

CModulesFactoryDLL::~CModulesFactoryDLL()
{
    DestroyPluginInstances();
}

// Objects and library of the former package go first, because LoadPackage refuses to run while
// either is present. After a failure path, name and type are empty and the result is -1.
int CModulesFactoryDLL::SetPluginPackage(const char* path)
{
    DestroyPluginInstances();
    m_PackagePath = path ? path : "";
    if (LoadPackage() != 0) {
        m_PackagePath.clear();
        m_PluginName.clear();
        m_PluginType.clear();
        PLCore::LogMessage("Factory", "\t\tLoading package FAILED", false);
        return -1;
    }
    PLCore::LogMessage("Factory", "\t\tDone", false);
    return 0;
}

int CModulesFactoryDLL::LoadPackage()
{
    if (!plugins.empty() || PackageModule || m_PackagePath.empty())
        return -1;
    char handle[16];
    // The line is logged before the library is loaded, so the handle in it is always zero.
    std::snprintf(handle, sizeof handle, "%08X", 0u);
    PLCore::LogMessage("Factory", ("Loading " + FileName(m_PackagePath) + " 0x" + handle).c_str(),
                       false);
    PackageModule = Loader().Load(m_PackagePath);
    if (!PackageModule) {
        PL_ASSERT_TEXT("PackageModule!=NULL");
        return -1;
    }
    m_PluginName = GetPluginNameFromModule();
    m_PluginType = GetPluginTypeFromModule();
    // The module needs a name, and its type must begin with m_Type: for "Filter", "FilterEx"
    // passes and "MyFilter" does not. An empty m_Type accepts every type.
    if (!m_PluginName.empty() && m_PluginType.rfind(m_Type, 0) == 0)
        return 0;
    // A rejected library is released at once, so outside this method a set PackageModule means an
    // accepted one.
    Loader().Unload(PackageModule);
    PackageModule = nullptr;
    return -1;
}

int CModulesFactoryDLL::UnloadPackage()
{
    // The code of live objects lies in the library, so it must stay loaded until the last one is
    // destroyed.
    if (!plugins.empty())
        return -1;
    if (!PackageModule)
        return 0;
    PLCore::LogMessage("Factory", ("Unloading " + FileName(m_PackagePath)).c_str(), false);
    Loader().Unload(PackageModule);
    PackageModule = nullptr;
    return 0;
}

void CModulesFactoryDLL::DestroyPluginInstances()
{
    // The newest object goes first. DestroyInstance removes the entry even when the library
    // reports an error, so the list shrinks on each pass.
    while (!plugins.empty()) {
        const std::size_t before = plugins.size();
        DestroyInstance(plugins.back());
        if (plugins.size() == before) // cannot happen: the last entry is ours
            plugins.pop_back();
    }
    // Covers a library that is loaded but has no objects; otherwise the last DestroyInstance has
    // already unloaded it. The path is cleared afterwards because the unload message uses it.
    UnloadPackage();
    m_PackagePath.clear();
}

void* CModulesFactoryDLL::Export(const char* name)
{
    if (!PackageModule) {
        PL_ASSERT_TEXT("PackageModule!=NULL");
        return nullptr;
    }
    void* func = Loader().Symbol(PackageModule, name);
    if (!func)
        PL_ASSERT_TEXT("func!=NULL");
    return func;
}

std::string CModulesFactoryDLL::ExportText(const char* name)
{
    auto func = reinterpret_cast<NameFunc>(Export(name));
    const char* text = func ? func() : nullptr;
    // Copied into a string because the text may lie in the library and vanish when that is
    // unloaded. A missing export or a null text gives an empty string.
    return text ? text : "";
}

std::string CModulesFactoryDLL::GetPluginNameFromModule()
{
    return ExportText("GetPluginName");
}

std::string CModulesFactoryDLL::GetPluginTypeFromModule()
{
    return ExportText("GetPluginType");
}

void* CModulesFactoryDLL::DLLCreateInstance()
{
    auto func = reinterpret_cast<CreateFunc>(Export("CreateInstance"));
    return func ? func() : nullptr;
}

int CModulesFactoryDLL::DLLDestroyInstance(void* instance)
{
    auto func = reinterpret_cast<DestroyFunc>(Export("DestroyInstance"));
    return func ? func(instance) : -1;
}

int CModulesFactoryDLL::Count()
{
    return 1;
}

// Answers from the text stored at load time, so it also works while the library is unloaded. A
// wrong index is only asserted; the name is returned all the same.
std::string CModulesFactoryDLL::GetName(int index)
{
    if (index != 0)
        PL_ASSERT_TEXT("nIndex==0");
    return m_PluginName;
}

std::string CModulesFactoryDLL::GetType(int index)
{
    if (index != 0)
        PL_ASSERT_TEXT("nIndex==0");
    return m_PluginType;
}

// Loads the library again if its last object took it away; m_PackagePath is kept for that. The
// result is -1 only when loading fails. A library that creates nothing gives 0 with a null
// instance, so callers must test the instance.
int CModulesFactoryDLL::CreateInstance(void*& instance, int)
{
    instance = nullptr;
    if (!PackageModule && LoadPackage() != 0)
        return -1;
    void* plugin = DLLCreateInstance();
    if (!plugin) {
        PL_ASSERT_TEXT("plugin != NULL");
        // Nothing to keep: a library without objects goes again.
        if (plugins.empty())
            UnloadPackage();
        return 0;
    }
    plugins.push_back(plugin);
    instance = plugin;
    return 0;
}

int CModulesFactoryDLL::DestroyInstance(void* instance)
{
    const auto it = std::find(plugins.rbegin(), plugins.rend(), instance);
    // An object that is not ours is left untouched, which lets CModulesFactory offer the same
    // pointer to one library after another.
    if (it == plugins.rend())
        return -2;
    if (DLLDestroyInstance(instance) != 0)
        PL_ASSERT_TEXT("DLLDestroyInstance(plugins[Index])==0");
    // The base of a reverse iterator points one place behind its element. For A, B, C and a match
    // on B, it.base() is C and std::next(it).base() is B, the entry to erase.
    plugins.erase(std::next(it).base());
    // Must follow the erase, since UnloadPackage refuses while the list has entries.
    if (plugins.empty())
        UnloadPackage();
    return 0;
}

// ---------------------------------------------------------------- CModulesFactory

CModulesFactory::CModulesFactory(const char* type, const char* folder, const char* mask)
    : m_Folder(folder ? folder : ""), m_Type(type ? type : "")
{
    std::string pattern = mask ? mask : "";
    while (!pattern.empty() && (pattern.front() == '/' || pattern.front() == '\\'))
        pattern.erase(0, 1);
    // Code that others may have put there is not run as this user.
    if (const std::string refusal = Platform::PluginFolderRefusal(m_Folder); !refusal.empty()) {
        PLCore::LogEvent(refusal.c_str(), 0);
        return;
    }
    std::vector<std::string> names;
    // With an error code, a missing or unreadable folder ends the loop without an exception, and
    // the names found so far are used.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_Folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Kept apart from ec, so one entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        // FNM_PERIOD stops a wildcard from matching a leading dot: "*.so" takes "a.so" but not
        // ".a.so".
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
            names.push_back(name);
    }
    // The directory order is the file system's; the name order is the same on every run.
    std::sort(names.begin(), names.end());
    // The probe is for real libraries; a loader that was set from outside receives every matching
    // name directly.
    if (!g_loader)
        names = ProbedLibraries(m_Folder, pattern, names);
    for (const std::string& name : names) {
        // Created with an empty path, which loads nothing, because a constructor could not report
        // the failure that SetPluginPackage returns here.
        auto* library = new CModulesFactoryDLL(m_Type.c_str(), "");
        if (library->SetPluginPackage((m_Folder + "/" + name).c_str()) == 0)
            m_Factories.push_back(library);
        else
            delete library;
    }
}

// Libraries go in the reverse of their load order. Each one destroys its remaining objects, so
// pointers from CreateInstance are invalid afterwards.
CModulesFactory::~CModulesFactory()
{
    for (auto it = m_Factories.rbegin(); it != m_Factories.rend(); ++it)
        delete *it;
}

int CModulesFactory::Count()
{
    int count = 0;
    for (IModulesFactory* f : m_Factories)
        count += f->Count();
    return count;
}

// Walks the libraries while adding up their counts. With three libraries of one module each, index
// 2 passes two of them, so before is 2 and the third is chosen with inner index 0. Beyond the end
// the result is -1 and the outputs stay unchanged.
int CModulesFactory::GetModuleFactory(unsigned index, IModulesFactory** factory,
                                      int* indexInFactory)
{
    unsigned before = 0;
    for (IModulesFactory* f : m_Factories) {
        const auto count = static_cast<unsigned>(f->Count());
        if (index < before + count) {
            *factory = f;
            *indexInFactory = static_cast<int>(index - before);
            return 0;
        }
        before += count;
    }
    return -1;
}

IModulesFactory* CModulesFactory::Library(int index, int& inner)
{
    IModulesFactory* factory = nullptr;
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || GetModuleFactory(static_cast<unsigned>(index), &factory, &inner) != 0) {
        PL_ASSERT_TEXT("GetModuleFactory(dIndex, &pFactory, &nFactoryIndex)==0");
        return nullptr;
    }
    return factory;
}

std::string CModulesFactory::GetName(int index)
{
    int inner = 0;
    IModulesFactory* factory = Library(index, inner);
    return factory ? factory->GetName(inner) : std::string();
}

std::string CModulesFactory::GetType(int index)
{
    int inner = 0;
    IModulesFactory* factory = Library(index, inner);
    return factory ? factory->GetType(inner) : std::string();
}

// Returns 0 even for a bad index or a failed creation; a null instance is the only sign of
// failure.
int CModulesFactory::CreateInstance(void*& instance, int index)
{
    instance = nullptr;
    int inner = 0;
    IModulesFactory* factory = Library(index, inner);
    if (!factory)
        return 0;
    if (factory->CreateInstance(instance, inner) != 0)
        PL_ASSERT_TEXT("pFactory->CreateInstance(PB, nFactoryIndex)==0");
    if (!instance)
        PL_ASSERT_TEXT("PB != NULL");
    return 0;
}

int CModulesFactory::DestroyInstance(void* instance)
{
    // Each library recognises only its own objects and answers -2 for others, so asking them in
    // turn finds the owner. If none owns the pointer, the result is -2.
    for (auto it = m_Factories.rbegin(); it != m_Factories.rend(); ++it)
        if ((*it)->DestroyInstance(instance) == 0)
            return 0;
    return -2;
}

} // namespace DiagramKit
