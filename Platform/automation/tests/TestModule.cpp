// A library of its own with one automation object, for the suite that unloads the library while
// a client still holds the object.
#include "Platform/Automation.h"

namespace {

using namespace Platform;

class IModuleObject : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{5B0E2C61-8F4A-4D3E-9C7B-1A2D3E4F5A6B}");
    static const InterfaceInfo& info();

    // 1: 42.
    virtual HRESULT get_Answer(std::int32_t* value) = 0;
};

const InterfaceInfo& IModuleObject::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IModuleObject>("IModuleObject")
                                        .get(1, "Answer", &IModuleObject::get_Answer)
                                        .build();
    return i;
}

class ModuleObject final : public DispatchObject<IModuleObject> {
public:
    HRESULT get_Answer(std::int32_t* value) override
    {
        *value = 42;
        return S_OK;
    }
};

} // namespace

// A new object; the caller owns its one reference.
extern "C" __attribute__((visibility("default"))) Platform::IDispatch* MakeModuleObject()
{
    return Platform::MakeObject<ModuleObject>().detach();
}
