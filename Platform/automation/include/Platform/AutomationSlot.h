#pragma once
// An owner's one automation object, kept in a slot: made on the first request with the owner's
// own reference and handed to each caller as IDispatch with a reference of the caller's; when the
// owner lets it go, the slot is emptied, the object detached (its class has Detach()) and the
// owner's reference dropped. The caller keeps whatever lock guards the slot.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Platform/AutomationObject.h"

namespace Platform {

// The slot's object, made by `make` (a Ptr<T>) when the slot is empty, as IDispatch. Throws
// std::runtime_error when the object does not give IDispatch.
template <class T, class Make>
IDispatch* AutomationDispatch(T*& slot, Make make)
{
    if (!slot) {
        Ptr<T> object = make();
        object->AddRef(); // the owner's own reference
        slot = object.get();
    }
    IDispatch* dispatch = nullptr;
    const HRESULT hr = slot->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch));
    if (Failed(hr))
        throw std::runtime_error("The automation object gives no IDispatch (" +
                                 std::to_string(static_cast<std::uint32_t>(hr)) + ")");
    return dispatch;
}

// Empties the slot, detaches its object and drops the owner's reference.
template <class T>
void ReleaseAutomation(T*& slot)
{
    T* object = slot;
    slot = nullptr;
    if (object) {
        object->Detach();
        object->Release();
    }
}

} // namespace Platform
