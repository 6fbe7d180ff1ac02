#pragma once
// One loaded scheme: its file, its nodes, the wires between them, and the life cycle of the
// nodes (initialise, readiness to finish, finalise, saved state).
//
// A scheme file is XML (plain ".qms", or packed ".qmz" / ".qsz": the signature "PLZ" 0x01
// followed by one zlib stream; a file is recognised by its first four bytes):
//
//   <scheme name="..." version="1" help="...">
//     <node name="gen" class="TNodeX">
//       <parameters>...</parameters>
//       <output name="out"><link node="cnt" linkpoint="in" queue="20"/></output>
//       <input name="in"><link node="..." linkpoint="..."/></input>
//     </node>
//   </scheme>
//
// Opening creates the nodes in document order through the module factory and then makes the
// wires: each wired output gets one packet queue, whose capacity is the `queue` of the first
// wire made from that output (at least 10); every wired input subscribes to it. The file is
// untrusted input: every fault gives a result code and a message box, never a crash.
//
// Node names, class names and link point names are compared exactly (case-sensitive).
// Every operation runs on the user-interface thread.

#include <memory>
#include <string>
#include <vector>

#include "Controller/Export.h"
#include "Controller/IModulesFactory.h"
#include "Controller/PacketQueue.h"
#include "Controller/Processor.h"
#include "FlowCore/Environment.h"
#include "FlowCore/LinkPoints.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/XMLDocument.h"

namespace Platform {
class IDispatch;
}

namespace Controller {

class TSchemeManagerImpl;

// How long WaitForModulesReadyFinalize waits for the nodes, in milliseconds.
inline constexpr unsigned kReadyFinalizeTimeoutMs = 20000;

// The full path of a scheme: the name is looked for in the schemes folder ("[schemes]"), with
// and without the extensions ".qms", ".qmz", ".qsz" when it has none, and then as given (with
// its folder tokens expanded). The last candidate is returned when no file exists.
CONTROLLER_API std::string FormatSchemeFileName(const std::string& name);

class CONTROLLER_API CSchemeManager {
public:
    // None of the three is owned; the factory and the processor must outlive the scheme.
    CSchemeManager(IModulesFactory* factory, FlowCore::IEnvironmentInterface* environment,
                   IProcessor* processor);
    CSchemeManager(const CSchemeManager&) = delete;
    CSchemeManager& operator=(const CSchemeManager&) = delete;

    // Creates one node through the module factory and registers it with its parameters.
    // -1 for a class the factory does not list; the factory's result when it fails.
    virtual int ExCreatePluginInstance(FlowCore::IBasePluginInterface*& node,
                                       const char* className, const char* name,
                                       PLCore::CXmlNode parameters);
    // The module factory's DestroyInstance.
    virtual int ExDeletePluginInstance(FlowCore::IBasePluginInterface* node);
    // Closes the scheme.
    virtual ~CSchemeManager();
    // Connects an output to an input: 0, PLT_ERROR_NO_MODULE, PLT_ERROR_NO_OUTPUT,
    // PLT_ERROR_NO_INPUT, or PLT_ERROR_INCOMPATIBLE_TYPES (no common packet class, or a wire
    // from a node to itself).
    virtual int AddWire(const char* fromNode, const char* output, const char* toNode,
                        const char* input, int queueLength);
    // Reads a scheme file and builds nodes and wires; 0 on success. A name whose path equals
    // GetFileName() of a scheme that opened completely changes nothing. After a failure the
    // nodes and wires made so far stay until Close() or the next Open().
    virtual int Open(const char* name);
    // Closes the document and destroys the queues, then the nodes (last first). 0.
    virtual int Close();
    // Maps a name read from a file to the node's name (unchanged here) and back.
    virtual std::string MangleName(const std::string& name);
    virtual std::string UnMangleName(const std::string& name);
    // The scheme's translated `name`, and its `version` (0 when absent).
    virtual std::string GetDescription();
    virtual int GetVersion();
    // Locks every queue, finalises the nodes last to first and empties the queues. 0.
    virtual int FinalizeNodes();
    // Initialises the nodes in document order, each followed by its first processing step and
    // one delivery per packet already waiting at its inputs. With `applySchemeState` every node
    // also restores its state from its `parameters` in the file. 0.
    virtual int InitializeNodes(FlowCore::IEnvironmentInterface* environment,
                                bool applySchemeState);

    // Nodes.
    // PLT_ERROR_DUPLICATE_NAME for a name in use, else ExCreatePluginInstance; a new node is
    // appended to the scheme.
    int CreatePluginInstance(FlowCore::IBasePluginInterface*& node, const char* className,
                             const char* name, PLCore::CXmlNode parameters);
    // Destroys the node of that name: 0, or PLT_ERROR_NO_MODULE.
    int DeletePluginInstance(const char* name);
    // The first node of that name: 0, or PLT_ERROR_NO_MODULE and null.
    int GetPlugin(FlowCore::IBasePluginInterface*& node, const char* name);
    // The node at `index` (document order): 0, or PLT_ERROR_NO_MODULE and null.
    int GetPlugin(FlowCore::IBasePluginInterface*& node, unsigned index);
    unsigned GetPluginCount() const;
    // A node's output (searched from the last registered): 0, PLT_ERROR_NO_MODULE or
    // PLT_ERROR_NO_OUTPUT.
    int GetOutput(FlowCore::COutLinkPoint*& output, const char* node, const char* outputName);
    // A node's input: 0, PLT_ERROR_NO_MODULE or PLT_ERROR_NO_INPUT.
    int GetInput(FlowCore::CInLinkPoint*& input, const char* node, const char* inputName);

    // Properties.
    std::string GetHelpFileName() const;
    // The name exactly as given to Open(); empty while closed.
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    // The scheme's automation object (made on the first call and kept until the scheme manager
    // goes away), with a new reference for the caller.
    Platform::IDispatch* GetAutomationInterface();
    FlowCore::IEnvironmentInterface* GetEnvironment() const;
    // The window that hosts the nodes' windows.
    FlowCore::TWinControl* GetParent() const;

    // Life cycle.
    // Every queue refuses packets from now on (last created first). 0.
    int LockWires();
    // Deletes the waiting packets of every queue (last created first). 0.
    int PurgeWires();
    // True when every node (asked last to first, all of them) is ready to be finalised.
    bool GetModulesReadyFinalize();
    // Waits until every node is ready, running the user-interface loop meanwhile, at most
    // `timeoutMs`; logs the outcome and returns the readiness. False at once, touching nothing,
    // when a handler run by the loop destroyed the scheme manager.
    bool WaitForModulesReadyFinalize(unsigned timeoutMs = kReadyFinalizeTimeoutMs);
    // Writes one `node` element (attribute `name`, child `parameters`) per node that saved its
    // state into `container`: 0 when at least one node was saved, else -1. `name` is not used.
    int SerializeNodes(PLCore::CXmlNode container, const char* name);
    // Restores the nodes named in such a section; nodes it does not name keep their state, a
    // name the scheme lacks is logged. 0, or -1 without a container. `name` is not used.
    int DeserializeNodes(PLCore::CXmlNode container, const char* name);

protected:
    std::string m_description;
    std::string m_helpFileName;
    int m_version = 0;
    IModulesFactory* m_pFactory;
    FlowCore::IEnvironmentInterface* m_pEnvironment;
    std::string m_fileName;
    IProcessor* m_pProcessor;
    bool m_bInitialized = false;
    // In creation order, which is document order; made and destroyed by the factory.
    std::vector<FlowCore::IBasePluginInterface*> modules;
    // In creation order; owned.
    std::vector<CPacketQueue*> queues;
    PLCore::CXMLDocument xmlDoc;

private:
    // The node named `node`, for the link-point look-ups; reports a null node from `function`.
    int FindPluginOf(FlowCore::IBasePluginInterface*& plugin, const char* node,
                     const char* function);
    // Made on the first request; one reference held.
    TSchemeManagerImpl* m_pAutomation = nullptr;
    // The last Open() succeeded and nothing closed the scheme since.
    bool m_opened = false;
    // Expires when the scheme manager goes; a wait that runs the user-interface loop notes
    // with it that a handler destroyed the scheme meanwhile.
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);

    // Takes every notification and pending hand-off of the nodes off the processor.
    void ForgetNotifications();
};

} // namespace Controller
