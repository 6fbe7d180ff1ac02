/*
 * Reads, converts, compares and prints the value held in a Variant. The typed getters do no
 * conversion: asked for a type that is not held, they return a zero, empty or null value.
 * changeType does the converting; it first follows references through deref() and then picks the
 * rule from the target and source types. On failure it returns an error code and leaves the output
 * as it was.
 */
#include "Platform/AutomationVariant.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Platform {

namespace {
// Getters that return references need something to refer to when the type does not match; these
// shared constants outlive each call, where a local would dangle.
const std::string kNoString;
const Ptr<IDispatch> kNoObject;
const std::vector<double> kNoDoubles;
const std::vector<Variant> kNoVariants;
} // namespace

VARIANT_BOOL Variant::boolValue() const
{
    const auto* b = std::get_if<BoolBox>(&m_v);
    return b ? b->value : VARIANT_FALSE;
}

std::int32_t Variant::intValue() const
{
    const auto* i = std::get_if<std::int32_t>(&m_v);
    return i ? *i : 0;
}

double Variant::doubleValue() const
{
    const auto* d = std::get_if<double>(&m_v);
    return d ? *d : 0.0;
}

const std::string& Variant::stringValue() const
{
    const auto* s = std::get_if<std::string>(&m_v);
    return s ? *s : kNoString;
}

const Ptr<IDispatch>& Variant::objectValue() const
{
    const auto* o = std::get_if<Ptr<IDispatch>>(&m_v);
    return o ? *o : kNoObject;
}

const std::vector<double>& Variant::doubles() const
{
    const auto* a = std::get_if<std::vector<double>>(&m_v);
    return a ? *a : kNoDoubles;
}

const std::vector<Variant>& Variant::variants() const
{
    const auto* a = std::get_if<std::vector<Variant>>(&m_v);
    return a ? *a : kNoVariants;
}

Variant* Variant::refTarget() const
{
    const auto* r = std::get_if<Variant*>(&m_v);
    return r ? *r : nullptr;
}

const Variant& Variant::deref() const
{
    // After 8 steps the result may still be a reference, as it is when a target is null. Callers
    // must check for ByRef, as changeType does.
    const Variant* v = this;
    // A reference to a reference is followed too (bounded, in case of a cycle).
    for (int i = 0; i < 8 && v->type() == VarType::ByRef && v->refTarget(); ++i)
        v = v->refTarget();
    return *v;
}

namespace {

// Round half to even, as automation conversions do.
HRESULT DoubleToInt(double d, std::int32_t& out)
{
    // NaN would pass both range comparisons below, since each comparison with it is false, and the
    // cast would then be undefined.
    if (!std::isfinite(d))
        return DISP_E_OVERFLOW;
    const double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
    // The range is checked after rounding: 2147483647.4 becomes 2147483647 and fits, while
    // 2147483647.5 goes to the even 2147483648 and overflows. At the low end -2147483648.5 rounds
    // to -2147483648 and still fits.
    if (r < double(std::numeric_limits<std::int32_t>::min()) ||
        r > double(std::numeric_limits<std::int32_t>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<std::int32_t>(r);
    return S_OK;
}

} // namespace

HRESULT Variant::changeType(VarType to, Variant& out) const
{
    const Variant& v = deref();
    const VarType from = v.type();
    // Still a reference after deref(): the target is null or the chain is too long, so there is no
    // value to convert.
    if (from == VarType::ByRef)
        return DISP_E_TYPEMISMATCH;
    // This comes before the switch, so each case below handles only a source of another type.
    // Empty to Empty also succeeds here.
    if (from == to) {
        out = v;
        return S_OK;
    }
    switch (to) {
    case VarType::Empty:
    case VarType::ByRef:
        return DISP_E_TYPEMISMATCH;
    case VarType::Bool:
        switch (from) {
        case VarType::Empty: out = Variant(false); return S_OK;
        case VarType::Int: out = Variant(v.intValue() != 0); return S_OK;
        case VarType::Double: out = Variant(v.doubleValue() != 0.0); return S_OK;
        default: return DISP_E_TYPEMISMATCH;
        }
    case VarType::Int:
        switch (from) {
        case VarType::Empty: out = Variant(std::int32_t(0)); return S_OK;
        // The stored VARIANT_BOOL number is passed on as it is, not reduced to 0 or 1; the Double
        // case does the same.
        case VarType::Bool: out = Variant(std::int32_t(v.boolValue())); return S_OK;
        case VarType::Double: {
            std::int32_t i = 0;
            const HRESULT hr = DoubleToInt(v.doubleValue(), i);
            if (Succeeded(hr))
                out = Variant(i);
            return hr;
        }
        default: return DISP_E_TYPEMISMATCH;
        }
    case VarType::Double:
        switch (from) {
        case VarType::Empty: out = Variant(0.0); return S_OK;
        case VarType::Bool: out = Variant(double(v.boolValue())); return S_OK;
        case VarType::Int: out = Variant(double(v.intValue())); return S_OK;
        default: return DISP_E_TYPEMISMATCH;
        }
    case VarType::String:
        // Only Empty turns into a string. Numbers are not formatted here, and the Object case
        // below is just as strict, giving a null object for Empty.
        if (from != VarType::Empty)
            return DISP_E_TYPEMISMATCH;
        out = Variant(std::string());
        return S_OK;
    case VarType::Object:
        if (from != VarType::Empty)
            return DISP_E_TYPEMISMATCH;
        out = Variant(Ptr<IDispatch>());
        return S_OK;
    case VarType::DoubleArray: {
        if (from == VarType::Empty) {
            out = Variant(std::vector<double>());
            return S_OK;
        }
        if (from != VarType::VariantArray)
            return DISP_E_TYPEMISMATCH;
        std::vector<double> values;
        values.reserve(v.variants().size());
        // Each element goes through changeType itself, so references and Empty elements are
        // accepted: Int 2, Empty and Double 0.5 give 2.0, 0.0 and 0.5. The first element that
        // can't be converted, such as a string, fails the whole array, and `out` is set only after
        // the loop.
        for (const Variant& e : v.variants()) {
            Variant d;
            const HRESULT hr = e.changeType(VarType::Double, d);
            if (Failed(hr))
                return hr;
            values.push_back(d.doubleValue());
        }
        out = Variant(std::move(values));
        return S_OK;
    }
    case VarType::VariantArray: {
        if (from == VarType::Empty) {
            out = Variant(std::vector<Variant>());
            return S_OK;
        }
        if (from != VarType::DoubleArray)
            return DISP_E_TYPEMISMATCH;
        // The range constructor makes one Variant from each double, so this direction can't meet a
        // type mismatch.
        std::vector<Variant> values(v.doubles().begin(), v.doubles().end());
        out = Variant(std::move(values));
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

bool operator==(const Variant& a, const Variant& b)
{
    // Values are equal only when they hold the same type: Int 1 and Double 1.0 differ. References
    // compare by the address they point to, not by the value there.
    return a.m_v == b.m_v;
}

const char* VarTypeName(VarType t)
{
    switch (t) {
    case VarType::Empty: return "Empty";
    case VarType::Bool: return "Bool";
    case VarType::Int: return "Int";
    case VarType::Double: return "Double";
    case VarType::String: return "String";
    case VarType::Object: return "Object";
    case VarType::DoubleArray: return "DoubleArray";
    case VarType::VariantArray: return "VariantArray";
    case VarType::ByRef: return "ByRef";
    }
    // Reached only for a number outside the enumeration.
    return "?";
}

std::string DescribeVariant(const Variant& v)
{
    std::string s = VarTypeName(v.type());
    auto number = [&s](double d) {
        char buf[64];
        // to_chars ignores the locale and writes the shortest text that reads back as the same
        // double, such as 0.1; 64 bytes are more than that form needs. It adds no ending null, so
        // the length comes from r.ptr.
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        s.append(buf, r.ptr);
    };
    switch (v.type()) {
    case VarType::Empty:
        break;
    case VarType::Bool:
    case VarType::Int:
        s += '(';
        s += std::to_string(v.type() == VarType::Bool ? int(v.boolValue()) : int(v.intValue()));
        s += ')';
        break;
    case VarType::Double:
        s += '(';
        number(v.doubleValue());
        s += ')';
        break;
    case VarType::String:
        s += "(\"";
        s += v.stringValue();
        s += "\")";
        break;
    case VarType::Object:
        s += v.objectValue() ? "(object)" : "(null)";
        break;
    case VarType::DoubleArray:
        s += '[';
        for (std::size_t i = 0; i < v.doubles().size(); ++i) {
            if (i)
                s += ',';
            number(v.doubles()[i]);
        }
        s += ']';
        break;
    case VarType::VariantArray:
        s += '[';
        for (std::size_t i = 0; i < v.variants().size(); ++i) {
            if (i)
                s += ',';
            // Elements carry their own type name: an array of Int 1 and String a prints as
            // VariantArray[Int(1),String("a")].
            s += DescribeVariant(v.variants()[i]);
        }
        s += ']';
        break;
    case VarType::ByRef:
        if (v.refTarget()) {
            s += "->";
            s += DescribeVariant(*v.refTarget());
        } else {
            s += "(null)";
        }
        break;
    }
    return s;
}

} // namespace Platform
