#pragma once
// The object model of packets: objects that know their class, metaclasses that create them, and
// the process-wide class factory that finds a class by its registered name.
//
// A class's name comes from its own declaration (PL_CLASS_NAME), never from the compiler's type
// names. Type identity is std::type_info: FlowCore exports the type information of its classes,
// so an object made in one library is recognised (dynamic_cast, metaclass equality) in another.

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "FlowCore/Export.h"
#include "OrbelanCommon/XmlDom.h"

// Declares the class's registered name; put it in the class body of every class that has a
// metaclass. The metaclass refuses (at compile time) a class that only inherits a name.
#define PL_CLASS_NAME(Class)                                                                     \
public:                                                                                          \
    using PlNamedClass = Class;                                                                  \
    static constexpr const char* StaticClassName() { return #Class; }

namespace FlowCore {

class CMetaClass;

// Root of the model. Shared (virtual) base of every mix-in below.
class FLOWCORE_API CObject {
    PL_CLASS_NAME(CObject)
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;

    // The registered metaclass of this object's class; the CObject metaclass when the class was
    // never registered.
    virtual CMetaClass MetaClass() const;
    // ClassName() of MetaClass(): "CObject" for an unregistered class.
    virtual const char* ClassName() const;
    // The object's own (most derived) type, registered or not.
    virtual const std::type_info& TypeInfo() const;
    virtual ~CObject();
};

// An object that can copy itself.
class FLOWCORE_API CReplicableObject : public virtual CObject {
public:
    // A new object of the same class with the same data; the caller owns it.
    virtual CReplicableObject* Copy() const = 0;
    ~CReplicableObject() override;

    // The virtual Copy() of `object`; null for a null object.
    static CReplicableObject* Copy(const CReplicableObject* object);
};

// An object that writes its data into an XML element and reads them back.
class FLOWCORE_API CSerializableObject : public virtual CObject {
public:
    // -1 here: no XML form.
    virtual int SerializeData(PLCore::CXmlNode element) const;
    virtual int DeserializeData(PLCore::CXmlNode element);
    ~CSerializableObject() override;

    // SerializeData; writes no `class` attribute.
    int Serialize(PLCore::CXmlNode element) const;
    // DeserializeData when the element's `class` attribute equals ClassName() exactly; otherwise
    // 0, and the object is left as it was.
    int Deserialize(PLCore::CXmlNode element);
};

// A marker that says whether the object is alive; checked before a packet is touched.
class FLOWCORE_API CAllocationChecker {
public:
    static constexpr std::uint32_t kAliveMarker = 0x39ABCDEF;

    CAllocationChecker();
    CAllocationChecker(const CAllocationChecker&);
    CAllocationChecker& operator=(const CAllocationChecker&) { return *this; }
    ~CAllocationChecker();

    bool Allocated() const
    {
        return *static_cast<const volatile std::uint32_t*>(&m_marker) == kAliveMarker;
    }

private:
    std::uint32_t m_marker;
};

// Metaclass of one class. Metaclass objects are owned by a CMetaClass.
class FLOWCORE_API CBaseMetaClass {
public:
    virtual const char* ClassName() const = 0;
    virtual const std::type_info& TypeInfo() const = 0;
    // A new default object of the class; the caller owns it.
    virtual CObject* Create() const = 0;
    // A new metaclass object of the same class.
    virtual CBaseMetaClass* CreateMetaClass() const = 0;
    // True when objects of `other`'s class are objects of this class (the same class included).
    virtual bool Inherit(const CBaseMetaClass* other) const = 0;
    virtual ~CBaseMetaClass();
};

// The metaclass of T. Instantiated in every library that names T; all instances agree because
// they answer with T's own name and T's type identity.
template <typename T>
class FLOWCORE_API CMetaClassTemplate final : public CBaseMetaClass {
    static_assert(std::is_base_of_v<CObject, T>, "a metaclass describes a CObject class");
    static_assert(std::is_same_v<typename T::PlNamedClass, T>,
                  "the class needs its own PL_CLASS_NAME declaration");

public:
    const char* ClassName() const override { return T::StaticClassName(); }
    const std::type_info& TypeInfo() const override { return typeid(T); }
    CObject* Create() const override { return new T(); }
    CBaseMetaClass* CreateMetaClass() const override { return new CMetaClassTemplate<T>(); }
    bool Inherit(const CBaseMetaClass* other) const override
    {
        if (!other)
            return false;
        CObject* object = other->Create();
        bool result;
        if constexpr (std::is_same_v<T, CObject>)
            result = object != nullptr;
        else
            result = dynamic_cast<T*>(object) != nullptr;
        delete object;
        return result;
    }
};

// A value that owns one metaclass object; never empty. Copies never share the metaclass.
class FLOWCORE_API CMetaClass {
public:
    // Takes ownership; null stands for the CObject metaclass.
    explicit CMetaClass(CBaseMetaClass* metaClass = nullptr);
    CMetaClass(const CMetaClass& other);
    explicit CMetaClass(const CMetaClass* other);
    ~CMetaClass();

    // Takes ownership of a metaclass object, which must not be null (null: CObject).
    CMetaClass& operator=(CBaseMetaClass* metaClass);
    CMetaClass& operator=(const CMetaClass& other);

    const char* ClassName() const;
    const std::type_info& TypeInfo() const;
    // A new default object of the class; the caller owns it.
    CObject* Create() const;
    // True when objects of `other`'s class are objects of this class.
    bool Inherit(const CMetaClass& other) const;
    // Same class: equal type identities. Names are not compared.
    bool operator==(const CMetaClass& other) const;

private:
    CBaseMetaClass* m_metaClass;
};

// The metaclass of T.
template <typename T>
CMetaClass MetaClassOf()
{
    return CMetaClass(new CMetaClassTemplate<T>());
}

// An ordered list holding each value at most once (by operator==); copied by value.
template <typename T>
class CSimpleSet {
public:
    CSimpleSet() = default;
    CSimpleSet(std::initializer_list<T> items)
    {
        for (const T& item : items)
            Add(item);
    }

    // Appends a copy unless an equal value is present; true when appended.
    bool Add(const T& item)
    {
        if (Contains(item))
            return false;
        m_items.push_back(item);
        return true;
    }
    bool Contains(const T& item) const
    {
        for (const T& mine : m_items)
            if (mine == item)
                return true;
        return false;
    }
    std::size_t Count() const { return m_items.size(); }
    const T& operator[](std::size_t index) const { return m_items.at(index); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};

using CMetaClassSet = CSimpleSet<CMetaClass>;

// The registry of metaclasses. Filled once at start-up (before the processor thread runs) and
// only read afterwards; it has no lock.
class FLOWCORE_API CClassFactory {
public:
    CClassFactory() = default;

    // Appends a copy; duplicates are kept (lookups find the first).
    static void RegisterClassA(const CMetaClass& metaClass);
    // The first registered metaclass with this type identity, else the CObject metaclass.
    static CMetaClass FindMetaClass(const std::type_info& type);
    // The first registered metaclass with exactly this name, else the CObject metaclass.
    static CMetaClass FindMetaClass(const char* name);
    // A new object of the named class; a plain CObject for an unknown name. The caller owns it.
    static CObject* Create(const char* name);
    // A new object of the class named by the element's `class` attribute, filled from the
    // element; null when the attribute is missing or names no serialisable class.
    static CSerializableObject* Create(PLCore::CXmlNode element);

    static std::vector<CMetaClass> MetaClasses;
};

} // namespace FlowCore
