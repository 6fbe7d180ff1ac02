#pragma once
// The top-level scheme the main program opens, runs and closes: the shared processor thread,
// the default profile applied at start and saved at stop, user profiles with their
// recently-used list, and the main window's parameters.
//
// Life: constructed -> Open -> Start (nodes initialised, default profile or scheme defaults
// applied, processor running) -> Stop (readiness wait, processor ended, default profile saved,
// nodes finalised) -> Close -> destroyed. Close and the destructor stop a running scheme first.
// Everything runs on the user-interface thread; Stop runs that thread's loop while it waits.

#include <optional>
#include <string>
#include <vector>

#include "Controller/Export.h"
#include "Controller/Processor.h"
#include "Controller/Profiles.h"
#include "Controller/SchemeManager.h"

namespace Controller {

class CONTROLLER_API CRootSchemeManager : public CSchemeManager {
public:
    // `processor` should be the program's CProcessor; the scheme starts and stops its thread.
    CRootSchemeManager(IModulesFactory* factory, FlowCore::IEnvironmentInterface* environment,
                       IProcessor* processor);
    ~CRootSchemeManager() override;

    // The scheme file as CSchemeManager::Open reads it; on success the window parameters come
    // from the scheme (size and limits, no position).
    int Open(const char* name) override;
    // Initialises the nodes, applies the matching default profile (with `useDefaultProfile`) or
    // the scheme's own defaults, and starts the processor thread. 0. A default profile of
    // another version of the scheme is not applied; the first save over it first moves it to
    // "<default profile>.<its version>" (and logs that), so that it is not lost.
    int Start(bool useDefaultProfile);
    // Waits for the nodes' readiness (a warning box after the time-out), stops the processor
    // thread, saves the default profile when the scheme was started, finalises the nodes.
    // The finalisation's result.
    int Stop();
    // Stops a running scheme first.
    int Close() override;
    // Reports a still running processor, then finalises the nodes.
    int FinalizeNodes() override;

    SWindowParams* GetWindowParams() { return &m_windowParams; }

    // Writes a profile of the running scheme: 0, or -1 when the file cannot be written (the
    // previous file is then unchanged). A failed save is shown in an error box that names the
    // file and the reason (a full disk, a folder without write access). `name` is not used.
    int SaveProfile(const char* fileName, const char* name);
    // The result of the last SaveProfile, also the one Stop makes; 0 before the first.
    int LastProfileSaveResult() const { return m_lastProfileSave; }
    // Applies a profile: the nodes' result (0 when applied), the document's code when the file
    // cannot be read, -1 for a profile of another scheme or version. `name` is not used.
    int OpenProfile(const char* fileName, const char* name);
    // Puts the scheme file's own node parameters and toolbar positions back.
    int RestoreProfile();
    // "<default-profiles folder>/<scheme base name>.plp".
    std::string DefaultProfileFileName();
    // Replaces `list` with the recently used profiles, in order.
    void GetProfilesMRUList(std::vector<std::string>& list) const;
    // Replaces the recently used profiles; their number.
    int SetProfilesMRUList(const std::vector<std::string>& list);

    // How long Stop waits for the nodes' readiness; 20000 ms unless changed (tests).
    void SetReadyFinalizeTimeout(unsigned timeoutMs) { m_readyTimeoutMs = timeoutMs; }

private:
    bool ProcessorActive();
    // Before the first save over a default profile of another scheme version, or one that
    // could not be read: moves it aside (`<profile>.<version>`, `<profile>.unreadable`).
    // False (logged) when it is still in the way.
    bool KeepSupersededDefaultProfile();

    CProcessor* m_pRootProcessor;
    std::vector<std::string> m_profilesMRU;
    SWindowParams m_windowParams;
    unsigned m_readyTimeoutMs = kReadyFinalizeTimeoutMs;
    int m_lastProfileSave = 0;
    // The version of the default profile Start found for another version of the scheme, until
    // it has been moved aside.
    std::optional<int> m_supersededProfileVersion;
    // Start found a default profile it could not read, until it has been moved aside.
    bool m_unreadableProfile = false;
};

} // namespace Controller
