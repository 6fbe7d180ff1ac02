// Feeds arbitrary bytes to the server's message reader, as a client connection would, with an
// object class to create, call, advise and release.

#include <cstdint>
#include <string>

#include "Platform/AutomationObject.h"
#include "Platform/AutomationWire.h"

using namespace Platform;

namespace {

// The one class the session's factory creates; an input has to carry this id to get an object.
constexpr Guid kClsid = Guid::fromLiteral("{11111111-2222-3333-4444-555555555555}");

// The trailing numbers are the member ids given to the builder in info(); the getter and setter of
// Text share id 1. Together the signatures cover strings, numbers, variants, arrays, objects and
// flags.
class IFuzzTarget : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{66666666-7777-8888-9999-AAAAAAAAAAAA}");
    static const InterfaceInfo& info();
    virtual HRESULT get_Text(std::string* value) = 0;                                 // 1
    virtual HRESULT put_Text(const std::string& value) = 0;                           // 1
    virtual HRESULT Mix(std::int32_t i, double d, const Variant& any, Variant* out) = 0;  // 2
    // Both pointers carry values in as well as out, so info() registers the method with
    // ResultParam::None and neither is taken for a return value.
    virtual HRESULT Adjust(std::int32_t* value, std::vector<double>* values) = 0;     // 3
    virtual HRESULT get_Item(std::int32_t index, Ptr<IDispatch>* item) = 0;           // 4
    virtual HRESULT Fire(VARIANT_BOOL flag) = 0;                                      // 5
};

// Built on the first call and kept for the life of the process; later calls return the same
// description.
const InterfaceInfo& IFuzzTarget::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IFuzzTarget>("IFuzzTarget")
                                        .get(1, "Text", &IFuzzTarget::get_Text)
                                        .put(1, "Text", &IFuzzTarget::put_Text)
                                        .method(2, "Mix", &IFuzzTarget::Mix)
                                        .method(3, "Adjust", &IFuzzTarget::Adjust, ResultParam::None)
                                        .get(4, "Item", &IFuzzTarget::get_Item)
                                        .method(5, "Fire", &IFuzzTarget::Fire)
                                        .build();
    return i;
}

class FuzzTarget final : public DispatchObject<IFuzzTarget> {
public:
    FuzzTarget()
    {
        setErrorSource("Fuzz.Target");
        // Fire() sends its event under this same interface id, so the two must stay in step.
        addConnectionPoint(IFuzzTarget::iid, 2);
    }
    HRESULT get_Text(std::string* value) override
    {
        *value = m_text;
        return S_OK;
    }
    // The text is kept and comes back through get_Text and as an argument of Fire's event.
    HRESULT put_Text(const std::string& value) override
    {
        m_text = value;
        return S_OK;
    }
    // Returns i, d and `any` as an array of three. As `any` may be such an array itself, repeated
    // calls can nest results ever deeper.
    HRESULT Mix(std::int32_t i, double d, const Variant& any, Variant* out) override
    {
        *out = Variant(std::vector<Variant>{Variant(i), Variant(d), any});
        return S_OK;
    }
    HRESULT Adjust(std::int32_t* value, std::vector<double>* values) override
    {
        *value += 1;
        values->push_back(0.5);
        return S_OK;
    }
    HRESULT get_Item(std::int32_t index, Ptr<IDispatch>* item) override
    {
        // Index 0 hands out this very object again, 1 to 3 a new one per call, and anything else
        // fails with `item` left as it was.
        if (index < 0 || index > 3)
            return E_INVALIDARG;
        *item = index == 0 ? Ptr<IDispatch>(dispatch()) : Ptr<IDispatch>(new FuzzTarget);
        return S_OK;
    }
    HRESULT Fire(VARIANT_BOOL flag) override
    {
        fireEvent(IFuzzTarget::iid, 2, {Variant::fromVariantBool(flag), Variant(m_text)});
        return S_OK;
    }

private:
    std::string m_text;
};

} // namespace

// Each input gets a session of its own, so no object or text carries over and a failing input can
// be replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ServerSession session(
        [](const Guid& clsid, Ptr<IDispatch>& object) -> HRESULT {
            // Other class ids get the usual "class not registered" error, and `object` is not set.
            if (clsid != kClsid)
                return REGDB_E_CLASSNOTREG;
            object = Ptr<IDispatch>(new FuzzTarget);
            return S_OK;
        },
        [](std::string_view) { return true; });
    // The whole input arrives in a single call and may end in the middle of a message; close()
    // must cope with whatever state that leaves.
    session.receive(data, size);
    session.close();
    return 0;
}
