// A VISA library with three functions only, for the binding's missing-entry count.

#include "PlatformVisa/Visa.h"

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi)
{
    *vi = 42;
    return VI_SUCCESS;
}

ViStatus viClose(ViObject) { return VI_WARN_NULL_OBJECT; }

void viPoke8(ViSession, ViAddr address, ViUInt8 value) { *static_cast<ViUInt8*>(address) = value; }

}
