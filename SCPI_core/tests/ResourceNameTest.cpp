// The address a resource name stands for: "::SNA" cut out as a whole element where there is one.

#include <gtest/gtest.h>

#include <string>

#include "ScpiCore/Sessions.h"

namespace {

// Checks ResourceAddress by its return value and by the string it writes, first over a table of
// names and then at the length limit. A null expectation means the call returns false and leaves
// the output as it was.
TEST(ResourceName, CutsTheSnaElement)
{
    // Only one element is cut from a doubled "::SNA". With no whole element, the match inside
    // "::SNAKE" is cut, leaving "TCPIP0KE".
    const std::pair<std::string, const char*> cases[] = {
        {"GPIB0::9::SNA::INSTR", "GPIB0::9::INSTR"},
        {"TCPIP0::SNAKE::8888::SNA::SOCKET", "TCPIP0::SNAKE::8888::SOCKET"},
        {"TCPIP0::host::8888::SOCKET::SNA", "TCPIP0::host::8888::SOCKET"},
        {"GPIB0::9::SNA::SNA::INSTR", "GPIB0::9::SNA::INSTR"},
        {"TCPIP0::SNAKE::SOCKET", "TCPIP0KE::SOCKET"},
        {"::SNA", ""},
        {"GPIB0::9::INSTR", nullptr},
        {"::SN", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string address = "untouched";
        const bool ok = ScpiCore::ResourceAddress(c.first.c_str(), &address);
        EXPECT_EQ(ok, c.second != nullptr) << c.first;
        EXPECT_EQ(address, c.second ? c.second : "untouched") << c.first;
    }
    std::string address;
    // 3 + 252 + 5 characters; the cut leaves 255, which is accepted, and one more is refused.
    const std::string fits = "A::" + std::string(252, 'h') + "::SNA";
    ASSERT_TRUE(ScpiCore::ResourceAddress(fits.c_str(), &address));
    EXPECT_EQ(address.size(), 255u);
    EXPECT_FALSE(ScpiCore::ResourceAddress(("A" + fits).c_str(), &address));
}

} // namespace
