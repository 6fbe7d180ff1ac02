#pragma once
// The VISA node's automation interface IVISA_COM, as its object serves it and clients describe it.

#include <cstdint>
#include <string>

#include "Platform/Automation.h"

namespace NodeVISA {

using namespace Platform;

class IVISA_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{A7CD66FC-043C-4222-921F-07134AF2640B}");
    static const InterfaceInfo& info();

    // 1: connects the node to `Address`; the attempt's VISA status (0 on success) in
    // `ConnectionStatus`, or VI_ERROR_TMO when it did not end within `ConnectionTimeout` ms.
    virtual HRESULT Connect(const std::string& Address, std::int32_t* ConnectionStatus,
                            std::int32_t ConnectionTimeout) = 0;
    // 2: 1 while a session is open and no read time-out is being reported, else 0.
    virtual HRESULT GetConnected(VARIANT_BOOL* Status) = 0;
};

inline const InterfaceInfo& IVISA_COM::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IVISA_COM>("IVISA_COM")
                                        .method(1, "Connect", &IVISA_COM::Connect, ResultParam::None)
                                        .method(2, "GetConnected", &IVISA_COM::GetConnected)
                                        .build();
    return i;
}

} // namespace NodeVISA
