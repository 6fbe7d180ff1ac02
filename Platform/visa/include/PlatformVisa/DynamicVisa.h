#pragma once
// Binds a VISA library at run time: one function pointer per VISA function, each starting as a
// stub that answers VI_ERROR_LIBRARY_NFOUND, so a caller runs (and reports a readable error)
// when no VISA library can be loaded.

#include <string>

#include "PlatformVisa/Visa.h"
#include "PlatformVisa/VisaEntries.h"

#if defined(PLATFORMVISA_BUILDING)
#define PLATFORMVISA_API __attribute__((visibility("default")))
#else
#define PLATFORMVISA_API __attribute__((visibility("default")))
#endif

namespace PlatformVisa {

// The environment variable that names the VISA library to bind.
inline constexpr const char* kLibraryVariable = "PLOTARA_VISA_LIBRARY";
// The library shipped beside the programs.
inline constexpr const char* kOwnLibraryName = "libobvisa.so";

class PLATFORMVISA_API DynamicVisa {
public:
    // Calls Load with `libraryFile` (null: the default choice).
    explicit DynamicVisa(const char* libraryFile = nullptr);
    ~DynamicVisa();
    DynamicVisa(const DynamicVisa&) = delete;
    DynamicVisa& operator=(const DynamicVisa&) = delete;

    // Unloads, then loads a VISA library: a non-empty `libraryFile` as given (a bare name by the
    // ordinary library search); otherwise the file named by PLOTARA_VISA_LIBRARY, else the one
    // set through SetConfiguredLibrary, else libobvisa.so beside the program. Each VISA function
    // found in it replaces its stub. Returns -1 when no library could be loaded (all entries
    // stay stubs), otherwise the number of functions the library lacks (0 when it has all).
    int Load(const char* libraryFile);
    // Frees the library, if any, and puts every stub back; the missing count becomes -1.
    void Unload();

    // -1 while no library is loaded, else the number of missing functions.
    int MissingCount() const { return m_missingCount; }
    bool IsLoaded() const { return m_library != nullptr; }
    // The file loaded, as it was passed to the loader; empty when none.
    const std::string& LibraryFile() const { return m_libraryFile; }

    // The VISA library a configuration names, used when PLOTARA_VISA_LIBRARY is not set (empty:
    // none). Applies to later default loads in this process.
    static void SetConfiguredLibrary(const std::string& libraryFile);
    static std::string ConfiguredLibrary();
    // The file a default load tries.
    static std::string DefaultLibraryFile();

private:
    void* m_library = nullptr;
    int m_missingCount = -1;

public:
    // The entry table, one pointer per VISA function, in table order; called directly
    // (visa.viOpen(...)).
#define PLATFORMVISA_MEMBER(name) decltype(&::name) name;
    PLATFORMVISA_ENTRIES(PLATFORMVISA_MEMBER)
#undef PLATFORMVISA_MEMBER

private:
    std::string m_libraryFile;
};

} // namespace PlatformVisa
