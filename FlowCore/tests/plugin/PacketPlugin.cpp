// A library loaded at run time, as node plug-ins are: it makes packets and metaclasses of its
// own and looks at packets made elsewhere.

#include "FlowCore/Object.h"
#include "FlowCore/PacketTypes.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace FlowCore;

namespace {

// A packet class defined in the library itself.
class __attribute__((visibility("default"))) CPluginPacket : public CDoublePacket {
    PL_CLASS_NAME(CPluginPacket)
public:
    CPluginPacket() : CDoublePacket(42.0) {}
    CPluginPacket* Copy() const override { return new CPluginPacket(); }
};

} // namespace

PLUGIN_EXPORT CBasePacket* PluginMakeVectorPart()
{
    auto* part = new CDoubleVectorPart(3, 10, 2);
    for (std::uint32_t i = 0; i < 3; ++i)
        part->SetValue(i, i + 0.5);
    return part;
}

PLUGIN_EXPORT CBasePacket* PluginMakeStructure()
{
    auto* structure = new CStructure;
    structure->InsertElement(new CStringPacket("plug-in"));
    auto* matrix = new CDoubleMatrix;
    matrix->SetSize(2, 2);
    matrix->SetValue(1, 1, 3.0);
    structure->InsertElement(matrix);
    return structure;
}

// The library's own metaclass of a framework class; the caller deletes it.
PLUGIN_EXPORT CMetaClass* PluginMetaClassOfVector()
{
    return new CMetaClass(new CMetaClassTemplate<CDoubleVector>());
}

PLUGIN_EXPORT const std::type_info* PluginTypeOfVector()
{
    return &typeid(CDoubleVector);
}

// The size of a vector made elsewhere; -1 when the packet is no vector.
PLUGIN_EXPORT long PluginVectorSize(const CBasePacket* packet)
{
    const auto* vector = dynamic_cast<const CDoubleVector*>(packet);
    return vector ? static_cast<long>(vector->Size()) : -1;
}

PLUGIN_EXPORT bool PluginIsRegisteredVector(const CBasePacket* packet)
{
    return packet->MetaClass() == MetaClassOf<CDoubleVector>();
}

PLUGIN_EXPORT void PluginRegisterOwnClass()
{
    CClassFactory::RegisterClassA(MetaClassOf<CPluginPacket>());
}
