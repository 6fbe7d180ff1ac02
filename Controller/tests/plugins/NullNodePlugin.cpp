// A library that names its class but never makes a node.
#include "FlowCore/Plugin.h"

PL_NODE_EXPORT const char* GetPluginName()
{
    return "TNullNode";
}

PL_NODE_EXPORT FlowCore::IBasePluginInterface* CreateInstance()
{
    return nullptr;
}

PL_NODE_EXPORT int DestroyInstance(FlowCore::IBasePluginInterface* instance)
{
    delete instance;
    return 0;
}
