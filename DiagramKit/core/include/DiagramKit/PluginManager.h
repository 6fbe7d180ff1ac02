#pragma once
// The loader of the display plug-ins: libraries in a folder (bin/diagram_plugins beside the
// program) whose names match a mask ("Flt*.so" for filters, "Sheet*.so" for property pages).
// Each library holds one plug-in class and exports four plain functions:
//
//   const char* GetPluginName()      the plug-in's name; empty makes the library unusable
//   const char* GetPluginType()      "FILTER_DYNAMIC", "FILTER_STATIC" or "PROPPAGE"
//   void* CreateInstance()           a new object (CFilter* or CPropPageBase*), or null
//   int DestroyInstance(void*)       destroys an object of this library; 0 on success
//
// A factory keeps the libraries whose type begins with its kind ("FILTER", "PROPPAGE") and
// creates and destroys objects through the library's own exports. A library is unloaded when
// its last object is destroyed and loaded again by the next CreateInstance.
//
// Libraries are reached through an IPluginLoader: dlopen (RTLD_NOW | RTLD_LOCAL) unless a test
// installs its own, which can serve in-process fake libraries. UI thread only; loading runs
// the library's initialisation on that thread.

#include <string>
#include <vector>

#include "DiagramKit/Export.h"
#include "DiagramKit/Interfaces.h"

namespace DiagramKit {

class DIAGRAMKIT_API IPluginLoader {
public:
    virtual ~IPluginLoader();
    // A handle of the loaded library; null when it cannot be loaded.
    virtual void* Load(const std::string& path) = 0;
    // The address of an export; null when the library has none of that name.
    virtual void* Symbol(void* handle, const char* name) = 0;
    virtual void Unload(void* handle) = 0;
};

// Installs the loader the factories use (null: dlopen); the caller keeps ownership. Returns
// the loader installed before (null for dlopen).
DIAGRAMKIT_API IPluginLoader* SetPluginLoader(IPluginLoader* loader);

// The folder of the display plug-ins: "diagram_plugins" in the program's folder.
DIAGRAMKIT_API std::string PluginFolder();

// One plug-in library.
class DIAGRAMKIT_API CModulesFactoryDLL : public IModulesFactory {
public:
    // Loads the library when a path is given.
    CModulesFactoryDLL(const char* type, const char* path);
    ~CModulesFactoryDLL() override;
    CModulesFactoryDLL(const CModulesFactoryDLL&) = delete;
    CModulesFactoryDLL& operator=(const CModulesFactoryDLL&) = delete;

    // 1: a library holds one class.
    int Count() override;
    std::string GetName(int index) override;
    std::string GetType(int index) override;
    // Loads the library when it is not loaded; -1 when that fails.
    int CreateInstance(void*& instance, int index) override;
    // -2 when the object is not one of this library's; unloads after the last object.
    int DestroyInstance(void* instance) override;

    // Destroys the objects of the previous library, then loads this one: 0 when it is loaded
    // and accepted, -1 otherwise.
    int SetPluginPackage(const char* path);
    int LoadPackage();
    // -1 while objects exist.
    int UnloadPackage();
    void DestroyPluginInstances();
    std::string GetPluginNameFromModule();
    std::string GetPluginTypeFromModule();
    void* DLLCreateInstance();
    int DLLDestroyInstance(void* instance);

    bool IsLoaded() const { return PackageModule != nullptr; }
    std::size_t InstanceCount() const { return plugins.size(); }

private:
    // The export's address; a missing module or export is reported and gives null.
    void* Export(const char* name);
    std::string ExportText(const char* name);

    std::string m_Type;
    std::string m_PackagePath;
    void* PackageModule = nullptr;
    std::vector<void*> plugins; // in creation order, not yet destroyed
    std::string m_PluginName;
    std::string m_PluginType;
};

// The plug-ins of one kind in a folder. A plug-in class is addressed by the index of its
// library (in the order of the folder's file names).
class DIAGRAMKIT_API CModulesFactory : public IModulesFactory {
public:
    // `mask`: a file-name pattern ("Flt*.so"); a leading separator is ignored. A folder that
    // belongs to neither root nor the user, or that its group or others may write, gives no
    // plug-ins (one log line names it). With the dlopen loader, new or changed libraries are
    // first probed in a process of their own (Platform/PluginProbe.h); one that crashed, ended
    // or hung it is left out and logged, and skipped until its file changes.
    CModulesFactory(const char* type, const char* folder, const char* mask);
    ~CModulesFactory() override;
    CModulesFactory(const CModulesFactory&) = delete;
    CModulesFactory& operator=(const CModulesFactory&) = delete;

    int Count() override;
    std::string GetName(int index) override;
    std::string GetType(int index) override;
    int CreateInstance(void*& instance, int index) override;
    // Asks the libraries from the last to the first; -2 when none created the object.
    int DestroyInstance(void* instance) override;
    // The library of a plug-in index and the index within it; -1 beyond all.
    int GetModuleFactory(unsigned index, IModulesFactory** factory, int* indexInFactory);

private:
    // The library of a plug-in index (reported and null beyond all).
    IModulesFactory* Library(int index, int& inner);

    std::vector<IModulesFactory*> m_Factories; // owned CModulesFactoryDLL objects
    std::string m_Folder;
    std::string m_Type;
};

} // namespace DiagramKit
