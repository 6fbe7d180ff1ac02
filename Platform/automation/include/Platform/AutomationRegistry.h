#pragma once
// The classes this process can create, by class id and ProgID: in-process classes made by a
// factory, and local servers, programs that serve the class on their automation socket and are
// started when none answers yet.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/AutomationRemote.h"

namespace Platform {

inline constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3u);

class PLATFORM_API ClassRegistry {
public:
    ClassRegistry() = default;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // The process's registry.
    static ClassRegistry& instance();

    // Registers (or replaces) a class; the ProgID is compared without regard to letter case.
    void registerInProc(const Guid& clsid, std::string progId, ClassFactory factory);
    // `program` is started with `arguments` (no shell) when no server answers on the class's
    // socket; the server must then register the class within the start time-out.
    void registerLocalServer(const Guid& clsid, std::string progId, std::string program,
                             std::vector<std::string> arguments = {});
    void unregisterClass(const Guid& clsid);

    // CO_E_CLASSSTRING for an unknown ProgID; REGDB_E_CLASSNOTREG for an unknown class id.
    HRESULT clsidFromProgId(std::string_view progId, Guid& clsid) const;
    HRESULT progIdFromClsid(const Guid& clsid, std::string& progId) const;

    // A new object of the class, asked for `iid`. REGDB_E_CLASSNOTREG for an unknown class,
    // CO_E_SERVER_EXEC_FAILURE when a local server cannot be started or does not come up in time.
    HRESULT createInstance(const Guid& clsid, const Guid& iid, void** object);
    template <class I>
    HRESULT createInstance(const Guid& clsid, Ptr<I>& object)
    {
        if constexpr (requires { I::info(); })
            (void)I::info();
        object.reset();
        void* p = nullptr;
        const HRESULT hr = createInstance(clsid, I::iid, &p);
        if (Succeeded(hr))
            object = Ptr<I>::adopt(static_cast<I*>(p));
        return hr;
    }
    template <class I>
    HRESULT createInstance(std::string_view progId, Ptr<I>& object)
    {
        Guid clsid;
        const HRESULT hr = clsidFromProgId(progId, clsid);
        return Failed(hr) ? hr : createInstance(clsid, object);
    }

    // How long createInstance waits for a started local server (10 s unless set).
    void setStartTimeout(std::chrono::milliseconds timeout);

    // Registers every local server of the user's registration file (instance() does so when it
    // is first used). The number registered.
    std::size_t loadPersistent();

private:
    struct Entry {
        std::string progId;
        ClassFactory factory;            // in-process
        std::string program;             // local server
        std::vector<std::string> arguments;
    };
    HRESULT createLocal(const Guid& clsid, const Entry& entry, const Guid& iid, void** object);

    mutable std::mutex m_mutex;
    std::unordered_map<Guid, Entry, GuidHash> m_classes;
    std::chrono::milliseconds m_startTimeout{10000};
};

// The user's registered local servers, kept in the registration file
// ($XDG_DATA_HOME/plotara/automation/classes, else .local/share/... in the user's home folder,
// Platform::HomeFolder; folder 0700, file 0600). One line per class: class id, ProgID, program
// and its arguments, separated by tabs. The file is read only when it is a regular file of this
// user that neither group nor others may write, of at most 1 MiB.
struct LocalServerRecord {
    Guid clsid;
    std::string progId;
    std::string program;
    std::vector<std::string> arguments;
};
// The file's path; empty when neither XDG_DATA_HOME nor a home folder is known.
PLATFORM_API std::string LocalServerFile();
// Adds or replaces the class's record (the file is replaced as a whole, never left half
// written); a record that is already the file's last, unchanged, leaves the file untouched. E_INVALIDARG for a field holding a tab or a line break; E_ACCESSDENIED when the
// present file is refused as above (it is left as it is); E_FAIL when the file cannot be read
// or written. On a failure `reason`, when given, says what failed and on which file.
PLATFORM_API HRESULT SaveLocalServer(const LocalServerRecord& record, std::string* reason = nullptr);
// Removes the class's record; S_FALSE when there was none. Fails as SaveLocalServer does.
PLATFORM_API HRESULT RemoveLocalServer(const Guid& clsid, std::string* reason = nullptr);
// The records of the file (none when it is missing or refused); lines that cannot be read are
// skipped.
PLATFORM_API std::vector<LocalServerRecord> LoadLocalServers();

} // namespace Platform
