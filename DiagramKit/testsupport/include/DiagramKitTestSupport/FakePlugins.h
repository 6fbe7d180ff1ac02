#pragma once
// In-process plug-in libraries for the core suites: a loader that serves libraries by path
// from a table (and counts loads and unloads), and a folder of empty files whose names the
// factories find.

#include <map>
#include <string>

#include "DiagramKit/PluginManager.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "TestSupport/TempFolder.h"

namespace DiagramKitTest {

// The four exports of one fake library.
struct FakeLibrary {
    const char* (*name)();
    const char* (*type)();
    void* (*create)();
    int (*destroy)(void*);
};

template <class Filter> void* CreateFilter()
{
    return static_cast<DiagramKit::CFilter*>(new Filter);
}

inline int DestroyFilter(void* instance)
{
    delete static_cast<DiagramKit::CFilter*>(instance);
    return 0;
}

#define DIAGRAMKIT_FAKE_LIBRARY(Filter, NAME, TYPE)                                                \
    DiagramKitTest::FakeLibrary                                                                    \
    {                                                                                              \
        [] { return NAME; }, [] { return TYPE; }, &DiagramKitTest::CreateFilter<Filter>,           \
            &DiagramKitTest::DestroyFilter                                                         \
    }

class FakePluginLoader : public DiagramKit::IPluginLoader {
public:
    FakePluginLoader() { m_previous = DiagramKit::SetPluginLoader(this); }
    ~FakePluginLoader() override { DiagramKit::SetPluginLoader(m_previous); }

    // A library file of that name in the folder, served by `library`.
    void Add(const std::string& fileName, FakeLibrary library)
    {
        const std::string path = folder.path() + "/" + fileName;
        WriteFile(path, "");
        m_libraries[path] = library;
    }

    void* Load(const std::string& path) override
    {
        const auto it = m_libraries.find(path);
        if (it == m_libraries.end())
            return nullptr;
        ++loads[path.substr(path.rfind('/') + 1)];
        return &it->second;
    }
    void* Symbol(void* handle, const char* name) override
    {
        auto* library = static_cast<FakeLibrary*>(handle);
        const std::string export_ = name;
        if (export_ == "GetPluginName")
            return reinterpret_cast<void*>(library->name);
        if (export_ == "GetPluginType")
            return reinterpret_cast<void*>(library->type);
        if (export_ == "CreateInstance")
            return reinterpret_cast<void*>(library->create);
        if (export_ == "DestroyInstance")
            return reinterpret_cast<void*>(library->destroy);
        return nullptr;
    }
    void Unload(void* handle) override
    {
        for (auto& [path, library] : m_libraries)
            if (&library == handle)
                ++unloads[path.substr(path.rfind('/') + 1)];
    }

    TempFolder folder;
    std::map<std::string, int> loads;   // by file name
    std::map<std::string, int> unloads; // by file name

private:
    std::map<std::string, FakeLibrary> m_libraries;
    DiagramKit::IPluginLoader* m_previous = nullptr;
};

} // namespace DiagramKitTest
