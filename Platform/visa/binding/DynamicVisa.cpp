/*
 * Loads a VISA library at run time and binds its functions to the object's members of the same
 * names. Every entry points either to the library's function or to a stub that reports the library
 * as not found, so callers need no null check. Unload sets all entries to stubs, and Load then
 * replaces those it finds.
 */
#include "PlatformVisa/DynamicVisa.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "Platform/Paths.h"

namespace PlatformVisa {

namespace {

// A stub for a VISA function of type F: takes its arguments, ignores them and answers
// VI_ERROR_LIBRARY_NFOUND; the functions that return nothing do nothing.
template <typename F>
struct Stub;

// Takes the signature apart to build a matching stub. For a void function the cast simply discards
// the code.
template <typename R, typename... A>
struct Stub<R (*)(A...)> {
    static R Call(A...) { return static_cast<R>(VI_ERROR_LIBRARY_NFOUND); }
};

// Variadic functions have a different type and need their own form.
template <typename R, typename... A>
struct Stub<R (*)(A..., ...)> {
    static R Call(A..., ...) { return static_cast<R>(VI_ERROR_LIBRARY_NFOUND); }
};

std::mutex& ConfigLock()
{
    static std::mutex lock;
    return lock;
}

// Shared by all objects; touch it only while holding ConfigLock().
std::string& ConfiguredName()
{
    static std::string name;
    return name;
}

} // namespace

DynamicVisa::DynamicVisa(const char* libraryFile)
{
    Unload();
    Load(libraryFile);
}

DynamicVisa::~DynamicVisa()
{
    Unload();
}

void DynamicVisa::SetConfiguredLibrary(const std::string& libraryFile)
{
    std::lock_guard guard(ConfigLock());
    ConfiguredName() = libraryFile;
}

// Returns a copy, so the caller can use the name after the lock is released.
std::string DynamicVisa::ConfiguredLibrary()
{
    std::lock_guard guard(ConfigLock());
    return ConfiguredName();
}

// The environment variable wins, then the configured name, then the library beside the program. An
// empty value counts as not set.
std::string DynamicVisa::DefaultLibraryFile()
{
    const char* variable = std::getenv(kLibraryVariable);
    if (variable && *variable)
        return variable;
    std::string configured = ConfiguredLibrary();
    if (!configured.empty())
        return configured;
    return Platform::ProgramDir() + "/" + kOwnLibraryName;
}

// Resets the entries too, since pointers into a closed library must not be called.
void DynamicVisa::Unload()
{
    if (m_library)
        ::dlclose(m_library);
    m_library = nullptr;
    m_missingCount = -1;
    m_libraryFile.clear();
#define PLATFORMVISA_STUB(name) name = &Stub<decltype(&::name)>::Call;
    PLATFORMVISA_ENTRIES(PLATFORMVISA_STUB)
#undef PLATFORMVISA_STUB
}

// Returns -1 if the library cannot be opened, otherwise the number of entries it lacks, 0 for a
// complete one.
int DynamicVisa::Load(const char* libraryFile)
{
    Unload();
    const std::string file = (libraryFile && *libraryFile) ? std::string(libraryFile) : DefaultLibraryFile();
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return -1;
    m_library = library;
    m_libraryFile = file;
    m_missingCount = 0;
// An entry that is not found keeps its stub and is only counted.
#define PLATFORMVISA_BIND(name)                                                  \
    if (void* address = ::dlsym(library, #name))                                \
        name = reinterpret_cast<decltype(&::name)>(address);                     \
    else                                                                         \
        ++m_missingCount;
    PLATFORMVISA_ENTRIES(PLATFORMVISA_BIND)
#undef PLATFORMVISA_BIND
    return m_missingCount;
}

} // namespace PlatformVisa
