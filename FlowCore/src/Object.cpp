/*
 * Gives objects run-time class information and creates them by name or from XML. CClassFactory
 * keeps a list of CMetaClass values, each the sole owner of a CBaseMetaClass that knows the name,
 * type and creation of one class. An object finds its metaclass through its type_info, and XML
 * finds it through the "class" attribute. Classes must be registered before they are looked up; an
 * unknown one yields a default CMetaClass, not an error.
 */
#include "FlowCore/Object.h"

#include <cstring>
#include <string>

#include "OrbelanCommon/XMLLibrary.h"

namespace FlowCore {

// ---- CObject ---------------------------------------------------------------------------------

CMetaClass CObject::MetaClass() const
{
    return CClassFactory::FindMetaClass(TypeInfo());
}

const char* CObject::ClassName() const
{
    return MetaClass().ClassName();
}

const std::type_info& CObject::TypeInfo() const
{
    // Gives the most derived type, because CObject is polymorphic. Inside a constructor or
    // destructor it is the class being built or torn down at that moment.
    return typeid(*this);
}

CObject::~CObject() = default;

// ---- CReplicableObject -----------------------------------------------------------------------

CReplicableObject::~CReplicableObject() = default;

CReplicableObject* CReplicableObject::Copy(const CReplicableObject* object)
{
    return object ? object->Copy() : nullptr;
}

// ---- CSerializableObject ---------------------------------------------------------------------

int CSerializableObject::SerializeData(PLCore::CXmlNode) const
{
    return -1;
}

int CSerializableObject::DeserializeData(PLCore::CXmlNode)
{
    return -1;
}

CSerializableObject::~CSerializableObject() = default;

int CSerializableObject::Serialize(PLCore::CXmlNode element) const
{
    return SerializeData(element);
}

int CSerializableObject::Deserialize(PLCore::CXmlNode element)
{
    const std::string className = PLCore::GetNodeStringValue(element, "@class", "");
    // An element written for another class is skipped: the result is 0 and the object keeps its
    // state.
    if (className != ClassName())
        return 0;
    return DeserializeData(element);
}

// ---- CAllocationChecker ----------------------------------------------------------------------

CAllocationChecker::CAllocationChecker() : m_marker(kAliveMarker) {}

// The marker is set afresh and not copied, as it tells about this object's own life.
CAllocationChecker::CAllocationChecker(const CAllocationChecker&) : m_marker(kAliveMarker) {}

CAllocationChecker::~CAllocationChecker()
{
    // The store must survive although the object's life ends here: others read the marker of a
    // destroyed packet to detect it.
    *static_cast<volatile std::uint32_t*>(&m_marker) = 0;
}

// ---- CBaseMetaClass, CMetaClass --------------------------------------------------------------

CBaseMetaClass::~CBaseMetaClass() = default;

namespace {

CBaseMetaClass* ObjectMetaClass()
{
    return new CMetaClassTemplate<CObject>();
}

} // namespace

// Takes ownership of the pointer and deletes it in the destructor, so it must come from new and
// have no other owner. Null is replaced by the metaclass of CObject, which lets the other methods
// use m_metaClass without a null test.
CMetaClass::CMetaClass(CBaseMetaClass* metaClass)
    : m_metaClass(metaClass ? metaClass : ObjectMetaClass())
{
}

// CreateMetaClass supplies a separate instance, since two owners of one pointer would delete it
// twice.
CMetaClass::CMetaClass(const CMetaClass& other) : m_metaClass(other.m_metaClass->CreateMetaClass())
{
}

CMetaClass::CMetaClass(const CMetaClass* other)
    : m_metaClass(other ? other->m_metaClass->CreateMetaClass() : ObjectMetaClass())
{
}

CMetaClass::~CMetaClass()
{
    delete m_metaClass;
}

CMetaClass& CMetaClass::operator=(CBaseMetaClass* metaClass)
{
    // Assigning the pointer already held must not delete it.
    if (metaClass == m_metaClass)
        return *this;
    CBaseMetaClass* replacement = metaClass ? metaClass : ObjectMetaClass();
    delete m_metaClass;
    m_metaClass = replacement;
    return *this;
}

CMetaClass& CMetaClass::operator=(const CMetaClass& other)
{
    if (&other == this)
        return *this;
    // The copy is made before the old metaclass is deleted, so an exception here leaves this
    // object unchanged.
    CBaseMetaClass* copy = other.m_metaClass->CreateMetaClass();
    delete m_metaClass;
    m_metaClass = copy;
    return *this;
}

const char* CMetaClass::ClassName() const
{
    return m_metaClass->ClassName();
}

const std::type_info& CMetaClass::TypeInfo() const
{
    return m_metaClass->TypeInfo();
}

CObject* CMetaClass::Create() const
{
    return m_metaClass->Create();
}

bool CMetaClass::Inherit(const CMetaClass& other) const
{
    return m_metaClass->Inherit(other.m_metaClass);
}

bool CMetaClass::operator==(const CMetaClass& other) const
{
    // Compares the described types, not the pointers, because copies hold different metaclass
    // instances.
    return TypeInfo() == other.TypeInfo();
}

// ---- CClassFactory ---------------------------------------------------------------------------

std::vector<CMetaClass> CClassFactory::MetaClasses;

void CClassFactory::RegisterClassA(const CMetaClass& metaClass)
{
    // Stores a copy and does not look for duplicates; the searches below return the first match,
    // so the earliest registration wins.
    MetaClasses.push_back(metaClass);
}

CMetaClass CClassFactory::FindMetaClass(const std::type_info& type)
{
    for (const CMetaClass& entry : MetaClasses)
        if (entry.TypeInfo() == type)
            return entry;
    return CMetaClass();
}

CMetaClass CClassFactory::FindMetaClass(const char* name)
{
    // Null is searched as an empty name, since strcmp must not get a null pointer.
    const char* wanted = name ? name : "";
    for (const CMetaClass& entry : MetaClasses)
        if (std::strcmp(entry.ClassName(), wanted) == 0)
            return entry;
    return CMetaClass();
}

CObject* CClassFactory::Create(const char* name)
{
    return FindMetaClass(name).Create();
}

CSerializableObject* CClassFactory::Create(PLCore::CXmlNode element)
{
    const std::string className = PLCore::GetNodeStringValue(element, "@class", "");
    CObject* object = FindMetaClass(className.c_str()).Create();
    // The factory can also create classes that are not serializable; such an object is deleted and
    // the caller gets null. Otherwise the caller owns the result.
    auto* serializable = dynamic_cast<CSerializableObject*>(object);
    if (!serializable) {
        delete object;
        return nullptr;
    }
    serializable->Deserialize(element);
    return serializable;
}

} // namespace FlowCore
