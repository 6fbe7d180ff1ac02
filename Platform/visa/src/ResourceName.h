#pragma once
// Resource address texts this library understands.

#include <cstdint>
#include <string>
#include <string_view>

#include "PlatformVisa/Visa.h"

namespace ObVisa {

enum class ResourceKind { Socket, Serial };

struct ResourceName {
    ResourceKind kind = ResourceKind::Socket;
    std::uint16_t board = 0;   // TCPIP board or serial port number
    std::string host;          // as written, without brackets around an IPv6 address
    std::uint16_t port = 0;

    std::uint16_t InterfaceType() const { return kind == ResourceKind::Socket ? VI_INTF_TCPIP : VI_INTF_ASRL; }
    const char* ClassName() const { return kind == ResourceKind::Socket ? "SOCKET" : "INSTR"; }
    // The full form: "TCPIP<board>::<host>::<port>::SOCKET" or "ASRL<n>::INSTR".
    std::string Canonical() const;
};

// Parses `TCPIP[board]::host::port::SOCKET` and `ASRL<n>[::INSTR]` (keywords in any letter case).
// VI_SUCCESS with `out` filled; VI_ERROR_RSRC_NFOUND for a well-formed address of a kind this
// library does not reach (other TCPIP forms, GPIB, USB, VXI, PXI); VI_ERROR_INV_RSRC_NAME for
// anything else.
ViStatus ParseResourceName(std::string_view text, ResourceName& out);

} // namespace ObVisa
