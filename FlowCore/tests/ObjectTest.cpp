/*
 * Checks the runtime class system: the factory's registry, metaclass handles, sets of metaclasses,
 * and the base classes that give objects copying and a life marker. Two routes lead to a class, by
 * registered name and by C++ type, and many tests go one way and compare with the other. Lookups
 * that fail yield CObject rather than null, so the tests compare exact types instead of testing
 * for success. The registry is the static list CClassFactory::MetaClasses, which some tests extend
 * or clear; tests that depend on it hold a RegistryScope while they run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeindex>
#include <vector>

#include "TestSupport/AssertCapture.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/Object.h"
#include "FlowCore/PacketTypes.h"
#include "RegistryScope.h"

using namespace FlowCore;

namespace {

// A class of the same registered name as a framework packet, defined elsewhere.
namespace other {
// Shares the registered name "CDoublePacket" with its base but has its own type, which lets the
// tests tell lookup by name from lookup by type.
class CDoublePacket : public FlowCore::CDoublePacket {
    PL_CLASS_NAME(CDoublePacket)
public:
    other::CDoublePacket* Copy() const override { return new other::CDoublePacket(); }
};
} // namespace other

// A copyable object that is no packet.
class CPlainReplica : public CReplicableObject {
    // Satisfies the return type of CReplicableObject::Copy() without being a CBasePacket, the case
    // that CopyPacket() has to detect.
    PL_CLASS_NAME(CPlainReplica)
public:
    CPlainReplica* Copy() const override { return new CPlainReplica(); }
};

// Pairs a registered name with the exact C++ type expected for it. type_index is used because
// type_info itself cannot be copied into a table.
struct ClassCase {
    const char* name;
    std::type_index type;
};

// The order of the rows matters: the first test compares them with the registry position by
// position. A newly registered packet class needs a row at the same place here.
const std::vector<ClassCase>& RegisteredClasses()
{
    static const std::vector<ClassCase> cases = {
        {"CStringPacket", typeid(CStringPacket)},
        {"CDataBlock", typeid(CDataBlock)},
        {"CDevCommand", typeid(CDevCommand)},
        {"CDoubleVector", typeid(CDoubleVector)},
        {"CDoubleVectorPart", typeid(CDoubleVectorPart)},
        {"CDoubleMatrix", typeid(CDoubleMatrix)},
        {"CDoublePacket", typeid(CDoublePacket)},
        {"CStructure", typeid(CStructure)},
    };
    return cases;
}

} // namespace

TEST(ClassFactory, RegistersThePacketClassesInOrder)
{
    RegistryScope registry;
    const auto& cases = RegisteredClasses();
    // Stops the test on a size mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(CClassFactory::MetaClasses.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_STREQ(CClassFactory::MetaClasses[i].ClassName(), cases[i].name);
        EXPECT_EQ(std::type_index(CClassFactory::MetaClasses[i].TypeInfo()), cases[i].type);
    }
}

TEST(ClassFactory, CreatesEveryRegisteredClassByName)
{
    RegistryScope registry;
    for (const ClassCase& c : RegisteredClasses()) {
        // Create() returns an object the caller owns, hence the unique_ptr at each call.
        std::unique_ptr<CObject> object(CClassFactory::Create(c.name));
        ASSERT_NE(object, nullptr) << c.name;
        // typeid on the dereferenced pointer gives the dynamic type, so a fallback CObject would
        // fail here although the pointer is not null.
        EXPECT_EQ(std::type_index(typeid(*object)), c.type) << c.name;
        EXPECT_EQ(std::type_index(object->TypeInfo()), c.type) << c.name;
        EXPECT_STREQ(object->ClassName(), c.name);
        EXPECT_EQ(object->MetaClass(), CClassFactory::FindMetaClass(c.name)) << c.name;
        // The registry holds packet classes only, so each object made from it must also convert to
        // CBasePacket.
        EXPECT_NE(dynamic_cast<CBasePacket*>(object.get()), nullptr) << c.name;
    }
}

TEST(ClassFactory, CreatedObjectsHoldTheirDefaults)
{
    RegistryScope registry;
    auto create = [](const char* name) { return std::unique_ptr<CObject>(CClassFactory::Create(name)); };

    auto number = create("CDoublePacket");
    EXPECT_EQ(dynamic_cast<CDoublePacket&>(*number).GetValue(), 0.0);
    auto text = create("CStringPacket");
    EXPECT_STREQ(dynamic_cast<CStringPacket&>(*text).GetString(), "");
    // The size counts the terminating NUL, so an empty string still occupies one byte.
    EXPECT_EQ(dynamic_cast<CStringPacket&>(*text).Size(), 1u);
    auto block = create("CDataBlock");
    EXPECT_EQ(dynamic_cast<CDataBlock&>(*block).Size(), 0u);
    EXPECT_EQ(dynamic_cast<CDataBlock&>(*block).Block(), nullptr);
    auto vector = create("CDoubleVector");
    EXPECT_EQ(dynamic_cast<CDoubleVector&>(*vector).Size(), 0u);
    auto part = create("CDoubleVectorPart");
    auto& p = dynamic_cast<CDoubleVectorPart&>(*part);
    EXPECT_EQ(p.Size(), 0u);
    EXPECT_EQ(p.FullSize(), 0u);
    EXPECT_EQ(p.Offset(), 0u);
    auto matrix = create("CDoubleMatrix");
    EXPECT_EQ(dynamic_cast<CDoubleMatrix&>(*matrix).Cols(), 0u);
    auto structure = create("CStructure");
    EXPECT_EQ(dynamic_cast<CStructure&>(*structure).Count(), 0u);

    // A command frame with command 0: signature AA 55, status 0x8000, everything else 0.
    auto command = create("CDevCommand");
    // The reference cast throws std::bad_cast if the object has another type, so no separate null
    // check is needed. The 16-bit status 0x8000 is stored low byte first, which puts 00 at offset
    // 4 and 80 at offset 5 of the expected frame.
    auto& frame = dynamic_cast<CDevCommand&>(*command);
    const std::uint8_t expected[16] = {0xAA, 0x55, 0, 0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(frame.Size(), 16u);
    EXPECT_EQ(std::memcmp(frame.Block(), expected, 16), 0);
    EXPECT_EQ(frame.GetTimeOut(), 0xFFFFFFFFu);
}

TEST(ClassFactory, UnknownNamesGiveAPlainObject)
{
    RegistryScope registry;
    // Names must match exactly: the list includes one in lower case and one with a trailing space.
    // It also holds real classes that are not registered, which must fall back to CObject just
    // like an invented name.
    for (const char* name : {"CNoSuchPacket", "", "cdoublepacket", "CDoublePacket ", "CObject",
                             "CBasePacket", "CDevParameter"}) {
        std::unique_ptr<CObject> object(CClassFactory::Create(name));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(std::type_index(typeid(*object)), std::type_index(typeid(CObject))) << name;
        EXPECT_EQ(CClassFactory::FindMetaClass(name), MetaClassOf<CObject>()) << name;
    }
    // A null name takes the same fallback as an unknown one. The cast gives the null pointer the
    // type of a name argument.
    std::unique_ptr<CObject> fromNull(CClassFactory::Create(static_cast<const char*>(nullptr)));
    EXPECT_EQ(std::type_index(typeid(*fromNull)), std::type_index(typeid(CObject)));
}

TEST(ClassFactory, FindsByTypeIdentity)
{
    RegistryScope registry;
    for (const ClassCase& c : RegisteredClasses()) {
        // Goes from name to type and back to the name, so both lookups have to agree on the same
        // entry.
        const std::type_info& type = CClassFactory::FindMetaClass(c.name).TypeInfo();
        EXPECT_STREQ(CClassFactory::FindMetaClass(type).ClassName(), c.name);
    }
    // An unregistered framework class and a type outside the class system both give the CObject
    // metaclass, so a caller cannot tell them apart by the result.
    EXPECT_EQ(CClassFactory::FindMetaClass(typeid(CDevParameter)), MetaClassOf<CObject>());
    EXPECT_EQ(CClassFactory::FindMetaClass(typeid(int)), MetaClassOf<CObject>());
}

TEST(ClassFactory, DuplicatesAreKeptAndTheFirstWins)
{
    RegistryScope registry;
    // Registration does not filter duplicates, neither by name nor by type. With the 8 standard
    // classes present, the two calls below bring the list to 10.
    const std::size_t before = CClassFactory::MetaClasses.size();
    CClassFactory::RegisterClassA(MetaClassOf<other::CDoublePacket>());
    CClassFactory::RegisterClassA(MetaClassOf<CDoublePacket>());
    EXPECT_EQ(CClassFactory::MetaClasses.size(), before + 2);

    // Both framework's and the other class answer to the name; the first registered wins.
    EXPECT_EQ(CClassFactory::FindMetaClass("CDoublePacket"), MetaClassOf<CDoublePacket>());
    // Creation has to follow the same first-match rule as the lookup, otherwise the object's type
    // would disagree with the metaclass found for its name.
    std::unique_ptr<CObject> created(CClassFactory::Create("CDoublePacket"));
    EXPECT_EQ(std::type_index(typeid(*created)), std::type_index(typeid(CDoublePacket)));
    // The other class is still found by its type, and reports the shared name.
    other::CDoublePacket otherPacket;
    EXPECT_EQ(otherPacket.MetaClass(), MetaClassOf<other::CDoublePacket>());
    EXPECT_STREQ(otherPacket.ClassName(), "CDoublePacket");
}

TEST(ObjectModel, UnregisteredClassesReportCObjectButKeepTheirType)
{
    RegistryScope registry;
    CDevParameter parameter;
    // ClassName() and MetaClass() go through the registry and so give CObject for an unregistered
    // class, while TypeInfo() reports the real type without needing an entry.
    EXPECT_STREQ(parameter.ClassName(), "CObject");
    EXPECT_EQ(std::type_index(parameter.TypeInfo()), std::type_index(typeid(CDevParameter)));
    EXPECT_EQ(parameter.MetaClass(), MetaClassOf<CObject>());
    // Its own metaclass still carries its own name.
    EXPECT_STREQ(MetaClassOf<CDevParameter>().ClassName(), "CDevParameter");

    // Through a base pointer the most derived type counts.
    std::unique_ptr<CBasePacket> part(new CDoubleVectorPart(2));
    EXPECT_STREQ(part->ClassName(), "CDoubleVectorPart");

    // With the registry emptied, even a framework packet reports CObject. The name is thus looked
    // up in the current registry and is not a fixed property of the class.
    CClassFactory::MetaClasses.clear();
    CDoublePacket number;
    EXPECT_STREQ(number.ClassName(), "CObject");
}

TEST(MetaClass, InheritIsTheSubclassTest)
{
    struct Case {
        CMetaClass base;
        CMetaClass derived;
        bool expected;
    };
    // Read each row as "does `derived` descend from, or equal, `base`". The first two rows swap
    // the same pair: CDoubleVector accepts CDoubleVectorPart, but not the other way round.
    // Siblings such as CStringPacket and CDevCommand, which share CDataBlock as a base, must give
    // false.
    const Case cases[] = {
        {MetaClassOf<CDoubleVector>(), MetaClassOf<CDoubleVectorPart>(), true},
        {MetaClassOf<CDoubleVectorPart>(), MetaClassOf<CDoubleVector>(), false},
        {MetaClassOf<CStructure>(), MetaClassOf<CDoubleMatrix>(), true},
        {MetaClassOf<CDoubleMatrix>(), MetaClassOf<CStructure>(), false},
        {MetaClassOf<CDataBlock>(), MetaClassOf<CStringPacket>(), true},
        {MetaClassOf<CDataBlock>(), MetaClassOf<CDevCommand>(), true},
        {MetaClassOf<CDevCommand>(), MetaClassOf<CDevParameter>(), true},
        {MetaClassOf<CStringPacket>(), MetaClassOf<CDevCommand>(), false},
        {MetaClassOf<CDoublePacket>(), MetaClassOf<CDoubleVector>(), false},
        {MetaClassOf<CObject>(), MetaClassOf<CStructure>(), true},
        {MetaClassOf<CObject>(), MetaClassOf<CObject>(), true},
        {MetaClassOf<CDoublePacket>(), MetaClassOf<CObject>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.base.Inherit(c.derived), c.expected)
            << c.base.ClassName() << " / " << c.derived.ClassName();

    for (const ClassCase& c : RegisteredClasses()) {
        RegistryScope registry;
        const CMetaClass metaClass = CClassFactory::FindMetaClass(c.name);
        // Reflexive: a class counts as its own subclass, so callers need no extra equality test
        // when they check what a link accepts.
        EXPECT_TRUE(metaClass.Inherit(metaClass)) << c.name;
    }
}

TEST(MetaClass, EqualityIsByClassOnly)
{
    const CMetaClass a = MetaClassOf<CDoubleVector>();
    // Wraps a separately allocated metaclass object, so the equality below cannot come from
    // comparing addresses.
    const CMetaClass b(new CMetaClassTemplate<CDoubleVector>());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == MetaClassOf<CDoubleVectorPart>());
    // Same registered name, another class: not equal.
    EXPECT_FALSE(MetaClassOf<CDoublePacket>() == MetaClassOf<other::CDoublePacket>());
    EXPECT_STREQ(MetaClassOf<other::CDoublePacket>().ClassName(), "CDoublePacket");
}

TEST(MetaClass, CopiesOwnTheirOwnMetaClass)
{
    // Copies and assignments outlive their sources (a shared metaclass would be freed twice).
    auto source = std::make_unique<CMetaClass>(new CMetaClassTemplate<CStructure>());
    CMetaClass copied(*source);
    // Construction from a pointer to another CMetaClass has to copy, since `source` keeps its own
    // metaclass and destroys it below.
    CMetaClass fromPointer(source.get());
    CMetaClass assigned;
    assigned = *source;
    // From here on a copy that had kept the source's pointer would refer to freed memory; the loop
    // uses each copy through both its name and Create().
    source.reset();
    for (const CMetaClass* m : {&copied, &fromPointer, &assigned}) {
        EXPECT_STREQ(m->ClassName(), "CStructure");
        std::unique_ptr<CObject> object(m->Create());
        EXPECT_NE(dynamic_cast<CStructure*>(object.get()), nullptr);
    }
    assigned = assigned;   // self-assignment keeps the metaclass
    EXPECT_STREQ(assigned.ClassName(), "CStructure");

    // Assigning a raw pointer replaces the metaclass held so far, and the handle takes the new
    // object over.
    assigned = new CMetaClassTemplate<CDoublePacket>();
    EXPECT_STREQ(assigned.ClassName(), "CDoublePacket");
    // Assigning null does not leave the handle empty: it goes back to standing for CObject, the
    // same state as a default-constructed one.
    assigned = static_cast<CBaseMetaClass*>(nullptr);
    EXPECT_STREQ(assigned.ClassName(), "CObject");
}

TEST(MetaClass, NullStandsForCObject)
{
    // Both ways of having no metaclass must still answer name, type and creation, so callers can
    // use a handle without checking it first.
    const CMetaClass empty;
    const CMetaClass fromNull(static_cast<const CMetaClass*>(nullptr));
    for (const CMetaClass* m : {&empty, &fromNull}) {
        EXPECT_STREQ(m->ClassName(), "CObject");
        EXPECT_EQ(std::type_index(m->TypeInfo()), std::type_index(typeid(CObject)));
        std::unique_ptr<CObject> object(m->Create());
        EXPECT_EQ(std::type_index(typeid(*object)), std::type_index(typeid(CObject)));
    }
}

TEST(MetaClassSet, HoldsEachClassOnceInInsertionOrder)
{
    CMetaClassSet set{MetaClassOf<CDoubleVector>(), MetaClassOf<CDoublePacket>(),
                      MetaClassOf<CDoubleVector>()};
    // Three entries were given but CDoubleVector came twice, so two remain, and the repeat does
    // not move the first one from position 0.
    ASSERT_EQ(set.Count(), 2u);
    // Add() returns false for a class already held and leaves the set as it is.
    EXPECT_FALSE(set.Add(MetaClassOf<CDoublePacket>()));
    EXPECT_TRUE(set.Add(MetaClassOf<CDoubleVectorPart>()));
    ASSERT_EQ(set.Count(), 3u);
    EXPECT_STREQ(set[0].ClassName(), "CDoubleVector");
    EXPECT_STREQ(set[1].ClassName(), "CDoublePacket");
    EXPECT_STREQ(set[2].ClassName(), "CDoubleVectorPart");
    // Membership is class equality, not subclassing.
    EXPECT_TRUE(set.Contains(MetaClassOf<CDoubleVectorPart>()));
    EXPECT_FALSE(set.Contains(MetaClassOf<CDoubleMatrix>()));
    // An empty set contains nothing, not even CObject, although CObject is what an empty metaclass
    // handle stands for.
    EXPECT_FALSE(CMetaClassSet().Contains(MetaClassOf<CObject>()));
    // Passed by value: the copy is independent.
    CMetaClassSet copy = set;
    copy.Add(MetaClassOf<CStructure>());
    EXPECT_EQ(set.Count(), 3u);
    EXPECT_EQ(copy.Count(), 4u);
}

TEST(ReplicableObject, CopyWithAnArgumentCopiesThatObject)
{
    const CDoublePacket number(2.5);
    // The static overload copies through the object's virtual Copy(), so the result has the
    // dynamic type of the argument and belongs to the caller.
    std::unique_ptr<CReplicableObject> copy(CReplicableObject::Copy(&number));
    auto* packet = dynamic_cast<CDoublePacket*>(copy.get());
    ASSERT_NE(packet, nullptr);
    EXPECT_NE(packet, &number);
    EXPECT_EQ(packet->GetValue(), 2.5);
    // A null argument gives null, not a fallback object as in the factory.
    EXPECT_EQ(CReplicableObject::Copy(nullptr), nullptr);
}

TEST(ObjectModel, SharedBaseConvertsBetweenMixIns)
{
    std::unique_ptr<CBasePacket> packet(new CStringPacket("x"));
    CSerializableObject* serializable = packet.get();
    CReplicableObject* replicable = packet.get();
    CObject* fromSerializable = serializable;
    CObject* fromReplicable = replicable;
    // Both paths must end at the same address. With a separate CObject part for each mix-in, they
    // would give two different pointers to one packet.
    EXPECT_EQ(fromSerializable, fromReplicable);   // one CObject part
    // A cross-cast: the two mix-ins are not derived from each other, so dynamic_cast finds the
    // target through the complete object.
    EXPECT_EQ(dynamic_cast<CReplicableObject*>(fromSerializable), replicable);
    EXPECT_EQ(dynamic_cast<CSerializableObject*>(fromReplicable), serializable);
}

TEST(AllocationChecker, MarksLifeFromConstructionToDestruction)
{
    // The vector is built in a local buffer so that its bytes can still be read after the
    // destructor has run, which would not be possible with freed heap memory.
    alignas(CDoubleVector) unsigned char storage[sizeof(CDoubleVector)];
    auto* vector = new (storage) CDoubleVector(3);
    EXPECT_TRUE(vector->Allocated());
    const auto* checker = static_cast<const CAllocationChecker*>(vector);
    // The offset is taken while the vector lives, because its pointer must not be converted to a
    // base class after destruction.
    const std::ptrdiff_t at = reinterpret_cast<const unsigned char*>(checker) - storage;
    std::uint32_t marker = 0;
    std::memcpy(&marker, storage + at, sizeof marker);
    EXPECT_EQ(marker, 0x39ABCDEFu);

    // The destructor is called by hand since placement new has no matching delete. It also clears
    // the marker, so a destroyed object no longer passes for a live one.
    vector->~CDoubleVector();
    std::memcpy(&marker, storage + at, sizeof marker);
    EXPECT_EQ(marker, 0u);

    // Copies are alive on their own.
    CDoublePacket number(1.0);
    std::unique_ptr<CBasePacket> copy(number.CopyPacket());
    EXPECT_TRUE(copy->Allocated());
}

TEST(BasePacket, CopyPacketRefusesACopyThatIsNoPacket)
{
    // A packet class whose copy is no packet.
    class CBrokenPacket : public CBasePacket {
    public:
        // A legal override, as Copy() promises only a CReplicableObject. CopyPacket() must
        // therefore check the type at run time.
        CReplicableObject* Copy() const override { return new CPlainReplica(); }
    };
    AssertCapture asserts;
    CBrokenPacket broken;
    EXPECT_EQ(broken.CopyPacket(), nullptr);
    // Compares the whole list, so exactly one report is accepted, and a second one would fail the
    // test as well.
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"pkt"});
    EXPECT_EQ(asserts.Files(), std::vector<std::string>{"PacketTypes"});
}
