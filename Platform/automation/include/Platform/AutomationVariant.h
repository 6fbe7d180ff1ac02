#pragma once
// The automation value: empty, boolean, 32-bit integer, double, text (UTF-8), object reference,
// one-dimensional arrays of double and of Variant, and a by-reference argument that points at
// the caller's Variant (valid during one call only).

#include <string>
#include <variant>
#include <vector>

#include "Platform/AutomationTypes.h"

namespace Platform {

enum class VarType : std::uint8_t {
    Empty,
    Bool,
    Int,
    Double,
    String,
    Object,
    DoubleArray,
    VariantArray,
    ByRef,
};

class PLATFORM_API Variant {
public:
    Variant() = default;
    Variant(bool value) : m_v(BoolBox{value ? VARIANT_TRUE : VARIANT_FALSE}) {}
    Variant(std::int32_t value) : m_v(value) {}
    Variant(double value) : m_v(value) {}
    Variant(std::string value) : m_v(std::move(value)) {}
    Variant(const char* value) : m_v(std::string(value)) {}
    Variant(Ptr<IDispatch> object) : m_v(std::move(object)) {}
    Variant(std::vector<double> values) : m_v(std::move(values)) {}
    Variant(std::vector<Variant> values) : m_v(std::move(values)) {}
    // A VARIANT_BOOL is not an integer: use fromVariantBool. A raw pointer is no boolean.
    Variant(std::int16_t) = delete;
    template <class T>
    Variant(T*) = delete;

    // A boolean with its raw automation value (VARIANT_TRUE, VARIANT_FALSE or any other).
    static Variant fromVariantBool(VARIANT_BOOL value)
    {
        Variant v;
        v.m_v = BoolBox{value};
        return v;
    }
    // An argument passed by reference: the callee reads and writes `target`.
    static Variant byRef(Variant& target)
    {
        Variant v;
        v.m_v = &target;
        return v;
    }

    VarType type() const { return static_cast<VarType>(m_v.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }

    // The value when the Variant holds that type, else the type's default.
    VARIANT_BOOL boolValue() const;
    std::int32_t intValue() const;
    double doubleValue() const;
    const std::string& stringValue() const;
    const Ptr<IDispatch>& objectValue() const;
    const std::vector<double>& doubles() const;
    const std::vector<Variant>& variants() const;
    // The referenced Variant of a by-reference argument, else null.
    Variant* refTarget() const;
    // The Variant itself, or the one a by-reference argument points at.
    const Variant& deref() const;

    // The value converted to `to` (by-reference arguments are followed): numbers and booleans
    // convert among each other (true is VARIANT_TRUE, any non-zero number is true; doubles round
    // half to even), Empty becomes the target's default, arrays of double and of Variant convert
    // element by element. DISP_E_OVERFLOW when a number does not fit, DISP_E_TYPEMISMATCH for
    // every other pair.
    HRESULT changeType(VarType to, Variant& out) const;

    friend PLATFORM_API bool operator==(const Variant& a, const Variant& b);

private:
    struct BoolBox {
        VARIANT_BOOL value;
        friend bool operator==(const BoolBox&, const BoolBox&) = default;
    };
    // Alternatives in the order of VarType.
    std::variant<std::monostate, BoolBox, std::int32_t, double, std::string, Ptr<IDispatch>,
                 std::vector<double>, std::vector<Variant>, Variant*>
        m_v;
};

// Readable form for test output and logs.
PLATFORM_API std::string DescribeVariant(const Variant& v);
PLATFORM_API const char* VarTypeName(VarType t);

} // namespace Platform
