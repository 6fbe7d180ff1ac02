#pragma once
// The four exports of a display plug-in library (a filter or a property page): its name, its
// type, and the creation and destruction of its one object. One line per library:
//
//     DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CFilter, CMyFilter, "SMOOTHING", "FILTER_DYNAMIC")
//     DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, CMyPage, "Scale", "PROPPAGE")
//
// BASE is the class the loader casts the instance to (CFilter for filters, CPropPageBase for
// pages); CLASS derives from it. DestroyInstance answers -1 for a null instance, 0 otherwise.

#define DIAGRAMKIT_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

#define DIAGRAMKIT_EXPORT_PLUGIN(BASE, CLASS, NAME, TYPE)                                      \
    DIAGRAMKIT_PLUGIN_EXPORT const char* GetPluginName()                                       \
    {                                                                                          \
        return NAME;                                                                           \
    }                                                                                          \
    DIAGRAMKIT_PLUGIN_EXPORT const char* GetPluginType()                                       \
    {                                                                                          \
        return TYPE;                                                                           \
    }                                                                                          \
    DIAGRAMKIT_PLUGIN_EXPORT void* CreateInstance()                                            \
    {                                                                                          \
        return static_cast<BASE*>(new CLASS);                                                  \
    }                                                                                          \
    DIAGRAMKIT_PLUGIN_EXPORT int DestroyInstance(void* instance)                               \
    {                                                                                          \
        if (!instance)                                                                         \
            return -1;                                                                         \
        delete static_cast<BASE*>(instance);                                                   \
        return 0;                                                                              \
    }
