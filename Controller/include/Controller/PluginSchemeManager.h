#pragma once
// A scheme used as one node of another scheme (node class "TPluginScheme").
//
// The nested node holds its inner scheme and shares the root's processor, plug-in catalogue
// and environment. The inner scheme's port nodes ("TPluginSchemeInput" / "TPluginSchemeOutput")
// become its inputs and outputs: one link point per port, named after the port, made when the
// node registers; each port node is bound to the link point of its name. Input 0 is "scheme":
// a file name arriving there makes the node load that file as its new inner scheme (on the
// user-interface thread) while the outer scheme runs.
//
// Inner nodes are named "<node name>.<inner name>" in the running scheme and by their plain
// inner names in files and profiles.
//
// Parameters: <parameters filename="inner.qms" reset_scheme="true"/>; a profile element may
// also hold the inner nodes' saved states ("node" children).
//
// DoProcess runs in the processor thread; everything else in the user-interface thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Controller/Export.h"
#include "Controller/SchemeManager.h"
#include "FlowCore/LinkPoints.h"
#include "FlowCore/Plugin.h"

namespace Controller {

class CONTROLLER_API CPluginSchemeManager : public CSchemeManager,
                                            public FlowCore::IBasePluginInterface {
public:
    CPluginSchemeManager(IModulesFactory* factory, FlowCore::IEnvironmentInterface* environment,
                         IProcessor* processor);
    ~CPluginSchemeManager() override;

    // Scheme side.
    int Open(const char* name) override;
    // "<node name>.<name>", or the name unchanged while the node has no name.
    std::string MangleName(const std::string& name) override;
    // Takes off exactly this node's own prefix; other names stay as they are.
    std::string UnMangleName(const std::string& name) override;
    std::string GetDescription() override;
    int InitializeNodes(FlowCore::IEnvironmentInterface* environment,
                        bool applySchemeState) override;

    // Node side. Inputs: 0 "scheme", then one per input port; outputs: one per output port.
    void DoProcess() override;
    FlowCore::IInLinkPoint* GetInLinkPoint(unsigned index) override;
    FlowCore::IOutLinkPoint* GetOutLinkPoint(unsigned index) override;
    unsigned GetInLinkPointsCount() override;
    unsigned GetOutLinkPointsCount() override;
    void SetName(const char* name) override;
    std::string Name() override;
    int DoDeserialize(PLCore::CXmlNode element, const char* name) override;
    int DoSerialize(PLCore::CXmlNode element, const char* name) override;
    int DoInitialize(FlowCore::IEnvironmentInterface* environment,
                     PLCore::CXmlNode parameters) override;
    bool Initialized() override;
    int DoFinalize() override;
    std::string GetClassNameA() override;
    int DoRegister(PLCore::CXmlNode parameters) override;
    bool GetReadyFinalize() override;
    Platform::IDispatch* GetAutomationInterface() override;

    // Replaces the inner scheme: waits for the old inner nodes' readiness, finalises them,
    // opens the new file and binds its ports by name. kGone: a handler run by the loop during
    // the wait destroyed this node; the caller must not touch it. kFinalised: a handler
    // finalised it meanwhile; nothing was opened and the node stays finalised.
    enum { kOpened = 0, kOpenFailed = 1, kPortUnbound = -1, kGone = -2, kFinalised = -3 };
    int OpenScheme(const std::string& fileName);
    // The reload through the "scheme" input (user-interface thread).
    void WindowProcLoadScheme();

    // True while a reload has been handed to the user-interface thread (inspection).
    bool ReloadPending() const { return m_reloadPending.load(); }

    // The scheme this node is a node of; the scheme manager that creates the node sets it.
    // Used to refuse a scheme that would contain itself.
    void SetOuterScheme(CSchemeManager* outer) { m_outer = outer; }
    // How deep schemes may nest: the root scheme is level 1.
    static constexpr int kMaxNestingDepth = 16;

private:
    bool SchemeInputLinked();
    // Makes this node the plug-in of its link points again, so that nothing is handed to the
    // port nodes of an inner scheme about to go.
    void ReclaimLinkPoints();
    // Returns once the processor has finished what it was doing when called.
    void WaitForProcessorStep();
    // Nothing reaches the inner nodes any more and none of them is in a processing step:
    // the link points are reclaimed, the inner queues locked, the notifications cleared.
    void QuiesceInnerNodes();
    void Assert(const char* function, const char* expression);
    // False (with a message naming the files) when `fileName` is this node's own scheme or one
    // that contains it, or when it would nest deeper than kMaxNestingDepth.
    bool NestingAllowed(const std::string& fileName);
    // True when the processor is asked to stop or no longer runs.
    bool ProcessorStopping();

    // The node's state:
    //
    //   Idle --DoInitialize / DoDeserialize--> Replacing --inner scheme usable--> Active
    //     ^                                       |  ^                              |
    //     +------- ports cannot be bound ---------+  +-- file name at "scheme" -----+
    //     +------------------------------ DoFinalize -------------------------------+
    //
    // Idle: not initialised (made, finalised, or the ports of its inner scheme could not be
    // bound); the processor skips it and the "scheme" input is ignored. Replacing: the
    // user-interface thread finalises, opens or binds an inner scheme; nothing reaches the node.
    // Active: initialised; the inner scheme (if any) runs and a file name at "scheme" reloads it.
    // Only the three transitions below change it.
    enum class EState { Idle, Replacing, Active };
    // -> Replacing.
    void BeginReplacing();
    // -> Active; the inner scheme counts as initialised.
    void Activate();
    // -> Idle.
    void Deactivate();

    // Stands for the hidden window: a posted reload finds it expired once the node is gone.
    std::shared_ptr<char> m_window;
    std::atomic<EState> m_state{EState::Idle};
    std::string m_nodeName;
    FlowCore::CInLinkPoint* pSchemeLinkPoint = nullptr;
    std::vector<FlowCore::CInLinkPoint*> inLinkPoints;
    std::vector<FlowCore::COutLinkPoint*> outLinkPoints;
    // Held for a whole reload; the processing step only tries it.
    std::mutex m_lock;
    std::atomic<bool> m_reloadPending{false};
    CSchemeManager* m_outer = nullptr;
    // The last inner scheme asked for was refused, and the user was told why (user-interface
    // thread): restoring a node without inner scheme is then no further news.
    bool m_openRefused = false;
};

} // namespace Controller
