// Resource address parsing, through viParseRsrc / viParseRsrcEx.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "PlatformVisa/Visa.h"

namespace {

struct ParseCase {
    const char* text;
    ViStatus status;
    ViUInt16 intfType;
    ViUInt16 intfNum;
    const char* rsrcClass;
    const char* expanded;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

const ParseCase kCases[] = {
    {"TCPIP0::127.0.0.1::5025::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, 0, "SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET"},
    {"TCPIP::127.0.0.1::5025::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, 0, "SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET"},
    {"tcpip3::Analyser.local::1::socket", VI_SUCCESS, VI_INTF_TCPIP, 3, "SOCKET", "TCPIP3::Analyser.local::1::SOCKET"},
    {"TCPIP::[::1]::5025::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, 0, "SOCKET", "TCPIP0::[::1]::5025::SOCKET"},
    {"TCPIP65535::h::65535::SOCKET", VI_SUCCESS, VI_INTF_TCPIP, 65535, "SOCKET", "TCPIP65535::h::65535::SOCKET"},
    {"ASRL1::INSTR", VI_SUCCESS, VI_INTF_ASRL, 1, "INSTR", "ASRL1::INSTR"},
    {"asrl12", VI_SUCCESS, VI_INTF_ASRL, 12, "INSTR", "ASRL12::INSTR"},
    // Valid addresses of kinds this library does not reach.
    {"TCPIP::10.0.0.1::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
    {"TCPIP0::10.0.0.1::inst0::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
    {"GPIB0::12::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
    {"USB0::0x1234::0x5678::SN::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, "", ""},
    // Malformed.
    {"", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::127.0.0.1::0::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::127.0.0.1::65536::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::127.0.0.1::+80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::127.0.0.1::80::SOCKET::", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::::80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::bad host::80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIPx::h::80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP99999::h::80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::[::1::80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP::[zz]::80::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"TCPIP0::127.0:+0.0.1::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"ASRL::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"ASRL1::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
    {"my instrument", VI_ERROR_INV_RSRC_NAME, 0, 0, "", ""},
};

class ResourceNames : public ::testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS); }
    void TearDown() override { viClose(rm); }
    ViSession rm = VI_NULL;
};

TEST_P(ResourceNames, ParseAsExpected)
{
    const ParseCase& c = GetParam();
    ViUInt16 type = 0, number = 0;
    char cls[VI_FIND_BUFLEN] = "", expanded[VI_FIND_BUFLEN] = "", alias[VI_FIND_BUFLEN] = "x";
    ASSERT_EQ(viParseRsrcEx(rm, c.text, &type, &number, cls, expanded, alias), c.status);
    EXPECT_EQ(viParseRsrc(rm, c.text, &type, &number), c.status);
    if (c.status != VI_SUCCESS)
        return;
    EXPECT_EQ(type, c.intfType);
    EXPECT_EQ(number, c.intfNum);
    EXPECT_STREQ(cls, c.rsrcClass);
    EXPECT_STREQ(expanded, c.expanded);
    EXPECT_STREQ(alias, "");
}

// Test names from the address text: letters and digits kept, everything else as "_".
std::string CaseName(const ::testing::TestParamInfo<ParseCase>& info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Table, ResourceNames, ::testing::ValuesIn(kCases), CaseName);

TEST(ResourceNameArguments, NeedAManagerSessionAndAName)
{
    ViUInt16 type = 0, number = 0;
    EXPECT_EQ(viParseRsrc(VI_NULL, "ASRL1::INSTR", &type, &number), VI_ERROR_INV_OBJECT);
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(viParseRsrc(rm, nullptr, &type, &number), VI_ERROR_INV_RSRC_NAME);
    // A host longer than the name buffer of a client is refused rather than cut.
    const std::string longName = "TCPIP::" + std::string(300, 'h') + "::80::SOCKET";
    EXPECT_EQ(viParseRsrc(rm, longName.c_str(), &type, &number), VI_ERROR_INV_RSRC_NAME);
    viClose(rm);
}

} // namespace
