#pragma once
// Gives one test a registry holding exactly the packet classes, and restores the old one after.

#include <vector>

#include "FlowCore/Object.h"
#include "FlowCore/PacketTypes.h"

class RegistryScope {
public:
    RegistryScope() : m_saved(FlowCore::CClassFactory::MetaClasses)
    {
        FlowCore::CClassFactory::MetaClasses.clear();
        FlowCore::RegisterPacketTypes();
    }
    ~RegistryScope() { FlowCore::CClassFactory::MetaClasses = m_saved; }
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

private:
    std::vector<FlowCore::CMetaClass> m_saved;
};
