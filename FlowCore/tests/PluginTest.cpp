/*
 * Checks that packets and metaclasses keep their identity across a library loaded with dlopen:
 * objects made there are examined here, and objects made here are passed to functions there. The
 * library is loaded once for the suite, and the tests fetch its entry points by name through
 * Symbol. Objects and registry entries that depend on the library's code have to be gone before it
 * is closed.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "FlowCore/Object.h"
#include "FlowCore/PacketTypes.h"
#include "RegistryScope.h"

using namespace FlowCore;

namespace {

class PacketPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
        // and not in the middle of a test. RTLD_LOCAL keeps its symbols out of later global
        // lookups.
        s_handle = dlopen(PACKET_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_handle, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        // The suite teardown also runs after a failed load, when there is nothing to close.
        if (s_handle) {
            EXPECT_EQ(dlclose(s_handle), 0);
        }
        s_handle = nullptr;
    }

    // F is the plain function type, such as CBasePacket*(). dlsym knows no types, so F must match
    // the library's definition exactly.
    template <typename F>
    static F* Symbol(const char* name)
    {
        void* symbol = dlsym(s_handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F*>(symbol);
    }

    static void* s_handle;
    // Built and destroyed with each test object, hence always before the suite teardown closes the
    // library.
    RegistryScope m_registry;
};

void* PacketPlugin::s_handle = nullptr;

} // namespace

TEST_F(PacketPlugin, PacketsMadeThereAreRecognisedHere)
{
    std::unique_ptr<CBasePacket> packet(Symbol<CBasePacket*()>("PluginMakeVectorPart")());
    ASSERT_NE(packet, nullptr);
    auto* part = dynamic_cast<CDoubleVectorPart*>(packet.get());
    ASSERT_NE(part, nullptr);
    // The part also passes as its base class, so only the typeid comparison below pins down the
    // exact class.
    EXPECT_NE(dynamic_cast<CDoubleVector*>(packet.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CStructure*>(packet.get()), nullptr);
    EXPECT_EQ(typeid(*packet), typeid(CDoubleVectorPart));
    EXPECT_EQ(part->Size(), 3u);
    EXPECT_EQ(part->GetValue(2), 2.5);
    EXPECT_EQ(part->FullSize(), 10u);
    EXPECT_EQ(part->Offset(), 2u);
    EXPECT_STREQ(packet->ClassName(), "CDoubleVectorPart");
    EXPECT_EQ(packet->MetaClass(), MetaClassOf<CDoubleVectorPart>());

    std::unique_ptr<CBasePacket> structure(Symbol<CBasePacket*()>("PluginMakeStructure")());
    auto* s = dynamic_cast<CStructure*>(structure.get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Count(), 2u);
    EXPECT_STREQ(dynamic_cast<CStringPacket&>(*s->Element(0)).GetString(), "plug-in");
    auto* matrix = dynamic_cast<CDoubleMatrix*>(s->Element(1));
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->GetValue(1, 1), 3.0);
    // A copy made here of a packet made there is a packet of the same class.
    std::unique_ptr<CBasePacket> copy(structure->CopyPacket());
    EXPECT_EQ(typeid(*copy), typeid(CStructure));
}

TEST_F(PacketPlugin, ItsMetaClassEqualsOurs)
{
    std::unique_ptr<CMetaClass> theirs(Symbol<CMetaClass*()>("PluginMetaClassOfVector")());
    const CMetaClass ours = CClassFactory::FindMetaClass("CDoubleVector");
    EXPECT_TRUE(*theirs == ours);
    EXPECT_TRUE(*theirs == MetaClassOf<CDoubleVector>());
    EXPECT_FALSE(*theirs == MetaClassOf<CDoubleVectorPart>());
    EXPECT_STREQ(theirs->ClassName(), "CDoubleVector");
    // The argument is the descendant: a vector's metaclass accepts that of the part, and the
    // reverse is false.
    EXPECT_TRUE(theirs->Inherit(MetaClassOf<CDoubleVectorPart>()));
    EXPECT_FALSE(MetaClassOf<CDoubleVectorPart>().Inherit(*theirs));
    // One type information object for the class in the whole process.
    EXPECT_EQ(Symbol<const std::type_info*()>("PluginTypeOfVector")(), &typeid(CDoubleVector));
    // A set built here contains their metaclass.
    const CMetaClassSet set{MetaClassOf<CDoublePacket>(), MetaClassOf<CDoubleVector>()};
    EXPECT_TRUE(set.Contains(*theirs));
}

TEST_F(PacketPlugin, PacketsMadeHereAreRecognisedThere)
{
    auto vectorSize = Symbol<long(const CBasePacket*)>("PluginVectorSize");
    auto isVector = Symbol<bool(const CBasePacket*)>("PluginIsRegisteredVector");
    CDoubleVector vector(4);
    CDoubleVectorPart part(2);
    CDoublePacket number(1.0);
    EXPECT_EQ(vectorSize(&vector), 4);
    // The size function accepts derived classes and returns -1 for other packets, whereas the
    // check below it wants the vector class itself and refuses the part.
    EXPECT_EQ(vectorSize(&part), 2);
    EXPECT_EQ(vectorSize(&number), -1);
    EXPECT_TRUE(isVector(&vector));
    EXPECT_FALSE(isVector(&part));
}

TEST_F(PacketPlugin, ItsOwnClassIsCreatedHereByName)
{
    // Registration has to come first, as Create finds the class only through the registry.
    Symbol<void()>("PluginRegisterOwnClass")();
    std::unique_ptr<CObject> object(CClassFactory::Create("CPluginPacket"));
    auto* number = dynamic_cast<CDoublePacket*>(object.get());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetValue(), 42.0);
    EXPECT_STREQ(object->ClassName(), "CPluginPacket");
    EXPECT_TRUE(MetaClassOf<CDoublePacket>().Inherit(CClassFactory::FindMetaClass("CPluginPacket")));
    EXPECT_FALSE(CClassFactory::FindMetaClass("CPluginPacket") == MetaClassOf<CDoublePacket>());
    // Copying through the base class must keep the library's own class and not fall back to
    // CDoublePacket.
    std::unique_ptr<CBasePacket> copy(dynamic_cast<CBasePacket&>(*object).CopyPacket());
    EXPECT_STREQ(copy->ClassName(), "CPluginPacket");
    // The registry scope drops the class again before the library is unloaded.
}
