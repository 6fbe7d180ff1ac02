// The residence of the libraries whose objects are handed out.
#include <dlfcn.h>

#include "Platform/AutomationObject.h"

namespace Platform {

void KeepCodeLoaded(const IUnknown* object)
{
    if (!object)
        return;
    Dl_info info{};
    const void* table = *reinterpret_cast<const void* const*>(object);
    if (::dladdr(table, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return;
    if (void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
        ::dlclose(library);
}

} // namespace Platform
