#pragma once
// Helpers shared by the handler files (private to the library).

#include <string>

#include "ScpiCore/GenericDevice.h"
#include "ScpiSna/Device.h"
#include "ScpiSna/Handlers.h"

namespace ScpiSna::kit {

// The channels' names as traces carry them (UTF-8), by channel index.
inline const char* const kChannelNames[4] = {"Кнл1", "Кнл2", "Кнл3", "Кнл4"};

inline CDevice* Device(ScpiCore::CGenericDevice* device)
{
    return static_cast<CDevice*>(device);
}

inline void WriteText(ScpiCore::CGenericDevice* device, const std::string& text)
{
    device->Write(text.data(), text.size());
}

// The object as interface I; a failing query throws its status, a missing object E_POINTER.
template <class I>
Platform::Ptr<I> QueryOrThrow(const Platform::Ptr<Platform::IDispatch>& object)
{
    Platform::Ptr<I> typed;
    CheckCom(Platform::Query(object, typed));
    if (!typed)
        throw CComError{Platform::E_POINTER};
    return typed;
}

// A handler's end with `code`: MapResult records it and gives the mapped code.
inline int Finish(std::int32_t code, ScpiCore::SScpiResult* result)
{
    MapResult(code, result);
    return code;
}

// Runs a handler's work; a failing automation call ends it with CatchComError's code.
template <class F>
int Guarded(ScpiCore::SScpiResult* result, F&& work)
{
    try {
        return work();
    } catch (const CComError& e) {
        return CatchComError(e, result);
    }
}

} // namespace ScpiSna::kit
