#pragma once
// Node classes from plug-in libraries.
//
// CModulesFactoryDLL serves the one node class of one library. Probing asks the library for its
// class name ("GetPluginName") in a child process; afterwards the library is loaded
// exactly while at least one of its nodes lives: the first creation loads it, the destruction
// of the last node unloads it. Nodes are made and destroyed by the library's own exports
// "CreateInstance" and "DestroyInstance".
//
// CModulesFactory is the catalogue a program builds once over its plug-in folder (the folder
// "Plugins" beside the program): the built-in classes first (indices 0 to 2), then one class
// per library that answered with a name, in file-name order. A file that is not a loadable
// library, a library without a class name and one whose probe crashed or ended early are
// skipped and logged. A library unchanged since its last probe takes its class name from the
// user's cache (Platform/PluginProbe.h) and is not opened at all until a node is made; one whose
// probe failed through the library itself is skipped with one log line until its file changes.
// A folder that belongs to neither root nor the user, or that its group or others may write, is
// not loaded from at all (one log line names it).
//
// All operations run on the user-interface thread.

#include <string>
#include <vector>

#include "Controller/Export.h"
#include "Controller/IModulesFactory.h"
#include "Controller/Processor.h"
#include "FlowCore/Environment.h"
#include "Platform/PluginProbe.h"

namespace Controller {

// What a library's probe found out: its class name and its version data.
using SPluginInfo = Platform::SPluginInfo;

class CONTROLLER_API CModulesFactoryDLL : public IModulesFactory {
public:
    // A non-empty path is probed at once (SetPluginPackage).
    explicit CModulesFactoryDLL(const char* path = nullptr);
    ~CModulesFactoryDLL() override;
    CModulesFactoryDLL(const CModulesFactoryDLL&) = delete;
    CModulesFactoryDLL& operator=(const CModulesFactoryDLL&) = delete;

    // Destroys the live nodes, then probes the library at `path`: 0 with its file and class
    // name kept (and the library unloaded again), or -1 with both emptied and the failure
    // logged.
    // The library is asked in a child process, so that one that crashes or ends the process
    // while it is loaded is reported (with the signal or exit status) instead of ending this one.
    int SetPluginPackage(const char* path);
    // Destroys the live nodes and takes the library at `path` with what an earlier probe found,
    // without opening it: 0, or -1 (file and name emptied) for an empty path or class name.
    int SetCataloguedPackage(const char* path, const SPluginInfo& info);
    // What the probe found (or the catalogue gave).
    const SPluginInfo& PluginInfo() const { return m_info; }
    // Loads the library and reads its class name: 0, or -1 (nodes alive, already loaded, no
    // file, not loadable, no class name).
    int LoadPackage();
    // -1 while nodes live; otherwise unloads the library. 0.
    int UnloadPackage();
    // The class name the loaded library gives ("GetPluginName"); empty when it gives none.
    std::string GetClassNameA();
    // A new node from the loaded library, or null.
    FlowCore::IBasePluginInterface* DLLCreateInstance();
    // Destroys a node through the loaded library: its answer, or -1 without the export.
    int DLLDestroyInstance(FlowCore::IBasePluginInterface* node);
    // Destroys the nodes (last first), unloads the library and forgets the file. 0.
    int DestroyPluginInstances();

    // The empty text.
    std::string GetInfoString() override;
    // 1.
    int Count() override;
    // The class name, the library file, and its version and description (the file's version
    // data as the probe read them). Only index 0 exists.
    std::string GetClass(int index) override;
    std::string GetFileName(int index) override;
    std::string GetVersion(int index) override;
    std::string GetDescription(int index) override;
    // Loads the library when needed and makes a named node: 0, or -1 and no node.
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                       const char* name) override;
    // Destroys a node made here, unloading the library with its last node: 0, or
    // PLT_ERROR_NO_MODULE (nothing changes) for a node made elsewhere.
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override;

private:
    friend class CModulesFactory;

    void* Export(const char* name);
    // SetPluginPackage with the probe's result at hand.
    int TakeProbe(const char* path, const Platform::SProbeResult& probe);

    std::string m_fileName;
    void* m_module = nullptr;
    std::vector<FlowCore::IBasePluginInterface*> m_instances;
    SPluginInfo m_info;
    std::string m_loadError;   // why the last load or look-up failed
};

class CONTROLLER_API CModulesFactory : public IModulesFactory {
public:
    // Builds the catalogue over `folder` (its "*.so" files). None of the pointers is owned.
    CModulesFactory(const std::string& folder, FlowCore::IEnvironmentInterface* environment,
                    IProcessor* processor);
    // Deletes the factories last to first; each destroys its live nodes first.
    ~CModulesFactory() override;
    CModulesFactory(const CModulesFactory&) = delete;
    CModulesFactory& operator=(const CModulesFactory&) = delete;

    // The factory that holds catalogue class `index`, and the class's index inside it: 0, or -1
    // for an index not below Count().
    int GetModuleFactory(unsigned index, IModulesFactory** factory, int* localIndex);

    // One line per class: "<file>, вер. <version> (<description>)", the file without folder.
    std::string GetInfoString() override;
    int Count() override;
    std::string GetClass(int index) override;
    std::string GetFileName(int index) override;
    std::string GetVersion(int index) override;
    std::string GetDescription(int index) override;
    // 0 with a node; on failure (reported) a failure code and no node.
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                       const char* name) override;
    // Offers the node to the factories, last first: 0, or PLT_ERROR_NO_MODULE when none made it.
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override;

private:
    std::string m_folder;
    std::vector<IModulesFactory*> m_factories;
};

} // namespace Controller
