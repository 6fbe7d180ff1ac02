// A library that makes nodes but does not say of which class (no "GetPluginName").
#include "FlowCore/Plugin.h"

PL_NODE_EXPORT FlowCore::IBasePluginInterface* CreateInstance()
{
    return nullptr;
}

PL_NODE_EXPORT int DestroyInstance(FlowCore::IBasePluginInterface* instance)
{
    delete instance;
    return 0;
}
