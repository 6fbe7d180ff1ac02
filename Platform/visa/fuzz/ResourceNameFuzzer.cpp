// Feeds arbitrary texts to the resource address parser, directly and through viParseRsrcEx.
// An address that parses must give a full form that fits a client's name buffer and parses
// again to the same resource.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PlatformVisa/Visa.h"
#include "ResourceName.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

ViSession Manager()
{
    static ViSession rm = [] {
        ViSession s = VI_NULL;
        viOpenDefaultRM(&s);
        return s;
    }();
    return rm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObVisa::ResourceName name;
    const ViStatus status = ObVisa::ParseResourceName(text, name);
    Check(status == VI_SUCCESS || status == VI_ERROR_INV_RSRC_NAME || status == VI_ERROR_RSRC_NFOUND);
    if (status == VI_SUCCESS) {
        const std::string full = name.Canonical();
        Check(full.size() < VI_FIND_BUFLEN);
        ObVisa::ResourceName again;
        Check(ObVisa::ParseResourceName(full, again) == VI_SUCCESS);
        Check(again.kind == name.kind && again.board == name.board && again.host == name.host && again.port == name.port);
        Check(again.Canonical() == full);
    }

    // The C interface sees the text up to its first zero byte.
    const std::string cText = text.substr(0, std::strlen(text.c_str()));
    ViUInt16 type = 0, number = 0;
    char cls[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN];
    const ViStatus cStatus = viParseRsrcEx(Manager(), cText.c_str(), &type, &number, cls, expanded, alias);
    if (cText.size() == text.size())
        Check(cStatus == status);
    if (cStatus == VI_SUCCESS)
        Check(std::strlen(expanded) < VI_FIND_BUFLEN && alias[0] == '\0');
    return 0;
}
