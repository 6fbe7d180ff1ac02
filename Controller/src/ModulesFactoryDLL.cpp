/*
 * Makes and destroys nodes whose code lives in shared libraries, and joins those libraries with
 * the built-in factory under one run of indexes. A library is described first from a probe result
 * or cached data, without being loaded into this process; it is loaded when a first node is wanted
 * and closed when its last node goes. The catalogue turns a global index into a factory and a
 * local index and passes the call on. Destruction goes by node pointer instead: the factories are
 * asked in turn until one recognises it.
 */
#include "Controller/ModulesFactoryDLL.h"

#include <algorithm>
#include <filesystem>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include "Controller/ModulesFactoryInternal.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Plugin.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Translate.h"

namespace Controller {

using FlowCore::Tr;
using Platform::ProbeLibrary;
using Platform::SProbeResult;
using Platform::WithoutFile;

using FlowCore::IBasePluginInterface;

namespace {

const char* const kSourceFile = "ModulesFactoryDLL";

using GetPluginNameFunc = const char* (*)();
using CreateInstanceFunc = IBasePluginInterface* (*)();
using DestroyInstanceFunc = int (*)(IBasePluginInterface*);

// The node libraries of a folder: regular files named "*.so", in file-name order.
std::vector<std::string> ListLibraries(const std::string& folder)
{
    // A folder that cannot be opened gives an empty list, the same as a folder without libraries.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        // The length test comes first: it keeps the subtraction from wrapping on short names and
        // leaves out a file called just ".so". stat follows symbolic links, so a link to a regular
        // file is listed too.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 &&
            ::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the list the same from one start to the next.
    std::sort(names.begin(), names.end());
    return names;
}

// The loader's reason for its last failure, without the file name it may begin with.
std::string LoaderReason(const std::string& file)
{
    // dlerror hands out a message once and then forgets it, so it is read a single time here; null
    // becomes the empty text.
    const char* error = ::dlerror();
    return WithoutFile(error ? error : "", file);
}

// Cuts after the last slash of either kind: "/a/b.so" gives "b.so", a path without one comes back
// whole, and one that ends in a slash gives the empty text.
std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------- one library

CModulesFactoryDLL::CModulesFactoryDLL(const char* path)
{
    // The result is dropped here. After a failure the file name is empty, so a later
    // CreateInstance finds nothing to load and returns -1.
    if (path && *path)
        SetPluginPackage(path);
}

CModulesFactoryDLL::~CModulesFactoryDLL()
{
    DestroyPluginInstances();
}

int CModulesFactoryDLL::SetPluginPackage(const char* path)
{
    // Asked in a process of its own: a library that crashes or ends the process while it is
    // loaded takes only that process with it. This process has not loaded it afterwards.
    const std::string file = path ? path : "";
    // Without a path no probe is started; a ready-made Failed result takes the same reporting
    // route as a real one.
    return TakeProbe(path, file.empty() ? SProbeResult{SProbeResult::EKind::Failed, "no file", {}}
                                        : ProbeLibrary(file));
}

// Takes over a probe's answer: 0 when it holds a class name, otherwise -1 with the file name and
// info emptied and m_loadError kept as the reason.
int CModulesFactoryDLL::TakeProbe(const char* path, const SProbeResult& probe)
{
    // Must come before the assignments, because it clears m_fileName, and the old nodes have to be
    // destroyed while their own library is still loaded.
    DestroyPluginInstances();
    m_fileName = path ? path : "";
    const char* assertion = nullptr;
    m_info = probe.info;
    m_loadError = probe.reason;
    switch (probe.kind) {
    case SProbeResult::EKind::Answered:
        // The library answered, but with an empty name. `assertion` stays null, so this case is
        // only logged, while the other kinds are also reported through Assert.
        if (m_info.className.empty())
            m_loadError = "GetPluginName gave no class name";
        break;
    case SProbeResult::EKind::NoSymbol:
        assertion = "func!=NULL";
        break;
    case SProbeResult::EKind::NotLoadable:
    case SProbeResult::EKind::Failed:
        assertion = "PackageModule!=NULL";
        break;
    }
    if (!m_info.className.empty())
        return 0;
    if (assertion) {
        const std::string report =
            std::string(assertion) + "\r\n(" + m_fileName + ": " + m_loadError + ")";
        PLCore::Assert(report.c_str(), kSourceFile, "CModulesFactoryDLL::SetPluginPackage");
    }
    // The line is put together before m_fileName is cleared, or it would name no file.
    const std::string line = "\t\tLoading package FAILED: " + m_fileName + ": " + m_loadError;
    m_fileName.clear();
    m_info = {};
    PLCore::LogEvent(line.c_str(), 0);
    return -1;
}

// Accepts already known data without opening the library. Both a path and a class name are
// required; if either is missing, both members are emptied and the result is -1.
int CModulesFactoryDLL::SetCataloguedPackage(const char* path, const SPluginInfo& info)
{
    DestroyPluginInstances();
    m_fileName = path ? path : "";
    m_info = info;
    m_loadError.clear();
    if (!m_fileName.empty() && !m_info.className.empty())
        return 0;
    m_fileName.clear();
    m_info = {};
    return -1;
}

// Loads the library into this process and asks it for its class name again, replacing the one from
// the probe or the cache. It refuses with -1 when a library is already loaded or no file is set. A
// library that gives no name is closed again, so m_module is non-null only after success.
int CModulesFactoryDLL::LoadPackage()
{
    if (!m_instances.empty() || m_module || m_fileName.empty()) {
        m_loadError = m_fileName.empty() ? "no file" : "already loaded";
        return -1;
    }
    m_loadError.clear();
    // RTLD_NOW: a library whose symbols cannot all be bound is refused here, not on first use.
    m_module = ::dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
        m_loadError = LoaderReason(m_fileName);
        const std::string report =
            "PackageModule!=NULL\r\n(" + m_fileName + ": " + m_loadError + ")";
        PLCore::Assert(report.c_str(), kSourceFile, "CModulesFactoryDLL::LoadPackage");
        return -1;
    }
    m_info.className = GetClassNameA();
    if (m_info.className.empty()) {
        // Export has already stored a reason when the symbol is missing; this text covers a
        // function that ran but returned null or an empty name.
        if (m_loadError.empty())
            m_loadError = "GetPluginName gave no class name";
        ::dlclose(m_module);
        m_module = nullptr;
        return -1;
    }
    return 0;
}

// Refuses with -1 while nodes live, since their code is in the library and closing it could unmap
// that code under them. With nothing loaded it does nothing and returns 0, so callers need not
// check first.
int CModulesFactoryDLL::UnloadPackage()
{
    if (!m_instances.empty())
        return -1;
    if (m_module) {
        ::dlclose(m_module);
        m_module = nullptr;
    }
    return 0;
}

// Looks up a symbol of the loaded library, or reports and returns null. The pending loader error
// is cleared before dlsym, so the message read afterwards belongs to this look-up. A symbol can
// also exist with a null address, which leaves no loader message; then the text "<name> is null"
// is used.
void* CModulesFactoryDLL::Export(const char* name)
{
    if (!m_module) {
        PLCore::Assert("PackageModule!=NULL", kSourceFile, "CModulesFactoryDLL::Export");
        return nullptr;
    }
    ::dlerror();
    void* function = ::dlsym(m_module, name);
    if (!function) {
        m_loadError = LoaderReason(m_fileName);
        if (m_loadError.empty())
            m_loadError = std::string(name) + " is null";
        const std::string report = "func!=NULL\r\n(" + m_fileName + ": " + m_loadError + ")";
        PLCore::Assert(report.c_str(), kSourceFile, "CModulesFactoryDLL::Export");
    }
    return function;
}

std::string CModulesFactoryDLL::GetClassNameA()
{
    auto function = reinterpret_cast<GetPluginNameFunc>(Export("GetPluginName"));
    if (!function)
        return {};
    const char* name = function();
    return name ? name : "";
}

// Null has two causes: the export is missing, which Export has reported, or the library's function
// itself returned null.
IBasePluginInterface* CModulesFactoryDLL::DLLCreateInstance()
{
    auto function = reinterpret_cast<CreateInstanceFunc>(Export("CreateInstance"));
    return function ? function() : nullptr;
}

// The node goes back to the library that made it, never through delete here. A missing export
// gives -1, which DestroyInstance treats like a failure reported by the library.
int CModulesFactoryDLL::DLLDestroyInstance(IBasePluginInterface* node)
{
    auto function = reinterpret_cast<DestroyInstanceFunc>(Export("DestroyInstance"));
    return function ? function(node) : -1;
}

// Destroys the nodes last first. The loop ends because DestroyInstance drops the entry even when
// the library reports a failure. The extra UnloadPackage covers a library that is loaded without
// nodes. Clearing the file name means nothing can be loaded again until a package is set anew.
int CModulesFactoryDLL::DestroyPluginInstances()
{
    while (!m_instances.empty())
        DestroyInstance(m_instances.back());
    UnloadPackage();
    m_fileName.clear();
    return 0;
}

std::string CModulesFactoryDLL::GetInfoString()
{
    return {};
}

// One library offers one class, so 0 is the only valid index in the getters below. They report
// another index but still answer from the same stored data, without loading the library.
int CModulesFactoryDLL::Count()
{
    return 1;
}

std::string CModulesFactoryDLL::GetClass(int index)
{
    if (index != 0)
        PLCore::Assert("nIndex==0", kSourceFile, "CModulesFactoryDLL::GetClass");
    return m_info.className;
}

std::string CModulesFactoryDLL::GetFileName(int index)
{
    if (index != 0)
        PLCore::Assert("dIndex==0", kSourceFile, "CModulesFactoryDLL::GetFileName");
    return m_fileName;
}

std::string CModulesFactoryDLL::GetVersion(int index)
{
    if (index != 0)
        PLCore::Assert("dIndex==0", kSourceFile, "CModulesFactoryDLL::GetVersion");
    return m_info.version;
}

std::string CModulesFactoryDLL::GetDescription(int index)
{
    if (index != 0)
        PLCore::Assert("dIndex==0", kSourceFile, "CModulesFactoryDLL::GetDescription");
    return m_info.description;
}

// The index is ignored, there being one class. `node` is null unless the result is 0, and the
// first call loads the library.
int CModulesFactoryDLL::CreateInstance(IBasePluginInterface*& node, int, const char* name)
{
    node = nullptr;
    if (!m_module && LoadPackage() != 0)
        return -1;
    IBasePluginInterface* plugin = DLLCreateInstance();
    if (!plugin) {
        PLCore::Assert("plugin != NULL", kSourceFile, "CModulesFactoryDLL::CreateInstance");
        UnloadPackage();   // only when no other node of the library lives
        return -1;
    }
    plugin->SetName(name ? name : "");
    m_instances.push_back(plugin);
    node = plugin;
    return 0;
}

// PLT_ERROR_NO_MODULE means that this factory did not make the node; the catalogue relies on that
// to go on to the next factory.
int CModulesFactoryDLL::DestroyInstance(IBasePluginInterface* node)
{
    auto it = std::find(m_instances.rbegin(), m_instances.rend(), node);
    if (it == m_instances.rend())
        return FlowCore::PLT_ERROR_NO_MODULE;
    if (DLLDestroyInstance(node) != 0)
        PLCore::Assert("DLLDestroyInstance(plugins[Index])==0", kSourceFile,
                       "CModulesFactoryDLL::DestroyInstance");
    // A reverse iterator's base() points one element past it, so the step forward is needed to
    // erase the found node and not its neighbour. With {a, b, c} and `it` at b, it.base() is c and
    // std::next(it).base() is b.
    m_instances.erase(std::next(it).base());
    if (m_instances.empty())
        UnloadPackage();
    return 0;
}

// ---------------------------------------------------------------- the catalogue

CModulesFactory::CModulesFactory(const std::string& folder,
                                 FlowCore::IEnvironmentInterface* environment,
                                 IProcessor* processor)
    : m_folder(folder)
{
    // Comes first, so its classes take the lowest indexes, and they remain available when the
    // folder is refused below.
    m_factories.push_back(new CModulesFactoryInternal(this, environment, processor));
    // Code that others may have put there is not run as this user.
    if (const std::string refusal = Platform::PluginFolderRefusal(m_folder); !refusal.empty()) {
        PLCore::LogEvent(refusal.c_str(), 0);
        return;
    }
    // A library unchanged since it was last probed is taken from the cache, unopened; the
    // others are probed together, in one child process as long as none of them ends it.
    for (const Platform::SLibraryProbe& library :
         Platform::ProbeFolder(m_folder, ListLibraries(m_folder),
                               Platform::AbsoluteFolder(m_folder))) {
        const std::string path = m_folder + "/" + library.name;
        if (library.cached && library.result.kind == SProbeResult::EKind::Failed) {
            // Failed its probe at an earlier start: skipped until the file changes.
            const std::string line = "\t\tLoading package FAILED: " + path + ": " +
                                     library.result.reason +
                                     " (at an earlier start; probed again when the file changes)";
            PLCore::LogEvent(line.c_str(), 0);
            continue;
        }
        auto* factory = new CModulesFactoryDLL();
        if (library.cached)
            factory->SetCataloguedPackage(path.c_str(), library.result.info);
        else if (factory->TakeProbe(path.c_str(), library.result) != 0) {
            delete factory;
            continue;
        }
        // Both stay listed and a look-up by name finds the earlier one; the hidden one is told.
        const std::string className = factory->GetClass(0);
        // Runs before the push_back, so the new factory is not compared with itself.
        for (IModulesFactory* earlier : m_factories) {
            for (int j = 0; j < earlier->Count(); ++j) {
                if (earlier->GetClass(j) != className)
                    continue;
                const std::string text = PLCore::FillPlaceholders(
                    Tr("\t\tКласс \"%0\" из \"%1\" уже есть в \"%2\"; используется \"%2\""),
                    className.c_str(), path.c_str(), earlier->GetFileName(j).c_str());
                PLCore::LogEvent(text.c_str(), 0);
            }
        }
        m_factories.push_back(factory);
    }
}

// Deletes last first, so the built-in factory, which was given a pointer to this catalogue, goes
// last. Deleting a library's factory also destroys its remaining nodes and closes the library.
CModulesFactory::~CModulesFactory()
{
    while (!m_factories.empty()) {
        delete m_factories.back();
        m_factories.pop_back();
    }
}

// Walks the factories, taking off each one's count until the rest falls inside one. With counts 3,
// 1 and 1, index 4 becomes 1, then 0, and gives the third factory with local index 0; index 5 runs
// off the end and gives -1. Either output pointer may be null.
int CModulesFactory::GetModuleFactory(unsigned index, IModulesFactory** factory, int* localIndex)
{
    unsigned rest = index;
    for (IModulesFactory* candidate : m_factories) {
        // A negative count is taken as 0; cast to unsigned it would be huge and swallow every
        // remaining index.
        const unsigned count = static_cast<unsigned>(std::max(0, candidate->Count()));
        if (rest < count) {
            if (factory)
                *factory = candidate;
            if (localIndex)
                *localIndex = static_cast<int>(rest);
            return 0;
        }
        rest -= count;
    }
    return -1;
}

int CModulesFactory::Count()
{
    int count = 0;
    for (IModulesFactory* factory : m_factories)
        count += factory->Count();
    return count;
}

// Declares `factory` and `local` in the calling function and returns `fallback` from it on a bad
// index, so it needs a parameter called `index` and fits once per scope. Negative values are
// caught before the cast to unsigned.
#define CATALOGUE_LOOKUP(function, fallback)                                                       \
    IModulesFactory* factory = nullptr;                                                            \
    int local = 0;                                                                                 \
    if (index < 0 || GetModuleFactory(static_cast<unsigned>(index), &factory, &local) != 0) {      \
        PLCore::Assert("GetModuleFactory(dIndex, &pFactory, &nFactoryIndex)==0", kSourceFile,      \
                       function);                                                                  \
        return fallback;                                                                           \
    }

std::string CModulesFactory::GetClass(int index)
{
    CATALOGUE_LOOKUP("CModulesFactory::GetClass", std::string())
    return factory->GetClass(local);
}

std::string CModulesFactory::GetFileName(int index)
{
    CATALOGUE_LOOKUP("CModulesFactory::GetFileName", std::string())
    return factory->GetFileName(local);
}

std::string CModulesFactory::GetVersion(int index)
{
    CATALOGUE_LOOKUP("CModulesFactory::GetVersion", std::string())
    return factory->GetVersion(local);
}

std::string CModulesFactory::GetDescription(int index)
{
    CATALOGUE_LOOKUP("CModulesFactory::GetDescription", std::string())
    return factory->GetDescription(local);
}

int CModulesFactory::CreateInstance(IBasePluginInterface*& node, int index, const char* name)
{
    node = nullptr;
    CATALOGUE_LOOKUP("CModulesFactory::CreateInstance", FlowCore::PLT_ERROR_NO_CLASS)
    IBasePluginInterface* made = nullptr;
    // A failing factory's own code is passed on unchanged, while a factory that reports success
    // without a node gives PLT_ERROR_UNKNOWN.
    const int result = factory->CreateInstance(made, local, name);
    if (result != 0) {
        PLCore::Assert("pFactory->CreateInstance(BP, nFactoryIndex, szName)==0", kSourceFile,
                       "CModulesFactory::CreateInstance");
        return result;
    }
    if (!made) {
        PLCore::Assert("BP != NULL", kSourceFile, "CModulesFactory::CreateInstance");
        return FlowCore::PLT_ERROR_UNKNOWN;
    }
    node = made;
    return 0;
}

int CModulesFactory::DestroyInstance(IBasePluginInterface* node)
{
    // Any result but 0 counts as "not mine", and the search goes on.
    for (auto it = m_factories.rbegin(); it != m_factories.rend(); ++it)
        if ((*it)->DestroyInstance(node) == 0)
            return 0;
    return FlowCore::PLT_ERROR_NO_MODULE;
}

// One line per class, with no line break after the last: "/p/gen.so" with version "1.0" and
// description "Generator" gives "gen.so, вер. 1.0 (Generator)".
std::string CModulesFactory::GetInfoString()
{
    std::string info;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            info += '\n';
        info += FileNamePart(GetFileName(i)) + ", вер. " + GetVersion(i) + " (" +
                GetDescription(i) + ")";
    }
    return info;
}

} // namespace Controller
