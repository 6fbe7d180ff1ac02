#pragma once
// The detector node's automation interface IDetector_COM, as its object serves it and clients describe it.

#include <cstdint>
#include <string>

#include "Platform/Automation.h"

namespace NodeDetector {

using namespace Platform;

class IDetector_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{722EA8F9-140C-49EB-AD38-ED931D6BFCA7}");
    static const InterfaceInfo& info();

    // 1: copies the file into the detectors folder and assigns it (3: all inputs).
    virtual HRESULT SetDetector(const std::string& sFileName, std::int32_t nInput) = 0;
};

inline const InterfaceInfo& IDetector_COM::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IDetector_COM>("IDetector_COM")
                                        .method(1, "SetDetector", &IDetector_COM::SetDetector)
                                        .build();
    return i;
}

} // namespace NodeDetector
