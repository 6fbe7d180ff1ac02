/*
 * Lets a whole scheme act as one node of another scheme. DoRegister reads the scheme file for its
 * ports and makes a link point for each; OpenScheme later loads the inner nodes and binds the port
 * nodes to those link points by name. The file name comes from the node's parameters or, when the
 * "scheme" input is linked, from saved state or packets: DoProcess then posts a request to the
 * user-interface thread, where WindowProcLoadScheme replaces the inner scheme. m_state and m_lock
 * keep processing out during a replacement, and inner nodes are quiesced before they are finalised
 * and closed.
 */
#include "Controller/PluginSchemeManager.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "Controller/PluginSchemePort.h"
#include "FlowCore/Export.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"
#include "Platform/UiDispatcher.h"

namespace Controller {

using FlowCore::Tr;

namespace {
constexpr const char* kSourceFile = "ModuleSchemeManager";

// A processing step that only notes that the processor reached it.
class CProcessorMark final : public FlowCore::IBasePluginInterface {
public:
    std::atomic<bool> reached{false};

    FlowCore::IInLinkPoint* GetInLinkPoint(unsigned) override { return nullptr; }
    FlowCore::IOutLinkPoint* GetOutLinkPoint(unsigned) override { return nullptr; }
    unsigned GetInLinkPointsCount() override { return 0; }
    unsigned GetOutLinkPointsCount() override { return 0; }
    void SetName(const char*) override {}
    std::string Name() override { return std::string(); }
    // Has to be true: a node that is not initialised could be passed over, and the wait for the
    // mark would run to its time limit.
    bool Initialized() override { return true; }
    int DoInitialize(FlowCore::IEnvironmentInterface*, PLCore::CXmlNode) override { return 0; }
    int DoFinalize() override { return 0; }
    int DoDeserialize(PLCore::CXmlNode, const char*) override { return -1; }
    int DoSerialize(PLCore::CXmlNode, const char*) override { return -1; }
    void DoProcess() override { reached.store(true); }
    int DoRegister(PLCore::CXmlNode) override { return 0; }
    bool GetReadyFinalize() override { return true; }
    std::string GetClassNameA() override { return std::string(); }
    Platform::IDispatch* GetAutomationInterface() override { return nullptr; }
};
} // namespace

// m_window is a token of the manager's life: a posted reload and the wait in OpenScheme keep a
// weak copy and test it before they touch members again.
CPluginSchemeManager::CPluginSchemeManager(IModulesFactory* factory,
                                           FlowCore::IEnvironmentInterface* environment,
                                           IProcessor* processor)
    : CSchemeManager(factory, environment, processor), m_window(std::make_shared<char>(0))
{
}

CPluginSchemeManager::~CPluginSchemeManager()
{
    // Dropped first: the wait in QuiesceInnerNodes pumps the message loop, and a reload posted
    // earlier must find the token expired instead of a half-destroyed manager.
    m_window.reset();
    // The inner nodes go before the link points the ports are bound to.
    QuiesceInnerNodes();
    if (m_bInitialized)
        FinalizeNodes();
    CSchemeManager::Close();
    while (!inLinkPoints.empty()) {
        delete inLinkPoints.back();
        inLinkPoints.pop_back();
    }
    while (!outLinkPoints.empty()) {
        delete outLinkPoints.back();
        outLinkPoints.pop_back();
    }
    delete pSchemeLinkPoint;
    pSchemeLinkPoint = nullptr;
}

void CPluginSchemeManager::Assert(const char* function, const char* expression)
{
    PLCore::PAssertFunction(__DATE__, kSourceFile, function, __LINE__, expression,
                            m_nodeName.c_str());
}

int CPluginSchemeManager::Open(const char* name) { return CSchemeManager::Open(name); }

std::string CPluginSchemeManager::MangleName(const std::string& name)
{
    return m_nodeName.empty() ? name : m_nodeName + "." + name;
}

// Undoes MangleName. For a node called "Sub", "Sub.In" gives "In", while "Subway.In" and a bare
// "Sub." come back unchanged.
std::string CPluginSchemeManager::UnMangleName(const std::string& name)
{
    if (m_nodeName.empty())
        return name;
    const std::string prefix = m_nodeName + ".";
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
        return name.substr(prefix.size());
    return name;
}

std::string CPluginSchemeManager::GetDescription() { return CSchemeManager::GetDescription(); }

int CPluginSchemeManager::InitializeNodes(FlowCore::IEnvironmentInterface* environment,
                                          bool applySchemeState)
{
    return CSchemeManager::InitializeNodes(environment, applySchemeState);
}

bool CPluginSchemeManager::SchemeInputLinked()
{
    return pSchemeLinkPoint && pSchemeLinkPoint->IsLinked();
}

// Makes this manager the node of its port link points again, so that none of them still names an
// inner node that is about to go.
void CPluginSchemeManager::ReclaimLinkPoints()
{
    for (FlowCore::CInLinkPoint* input : inLinkPoints)
        input->SetPlugin(this);
    for (FlowCore::COutLinkPoint* output : outLinkPoints)
        output->SetPlugin(this);
}

// Brings the inner nodes to rest before they are finalised or deleted. The order matters: the
// wires are locked first so that no new packets bring notifications, then the pending ones are
// cleared, and last comes the wait for a step already running.
void CPluginSchemeManager::QuiesceInnerNodes()
{
    ReclaimLinkPoints();
    LockWires();
    if (m_pProcessor)
        for (FlowCore::IBasePluginInterface* node : modules)
            m_pProcessor->ClearModuleNotifications(node);
    // An inner node may be in its processing step right now; it must end before its queues are
    // emptied and before it goes.
    WaitForProcessorStep();
}

bool CPluginSchemeManager::ProcessorStopping()
{
    auto* processor = dynamic_cast<CProcessor*>(m_pProcessor);
    return processor && (processor->ThreadShouldStop() || !processor->Active());
}

// Waits until the step that the worker may be in has ended. While the processor runs, a mark is
// queued, and once the worker reaches it the earlier step is over. The wait pumps messages, so
// posted calls can run inside it, and a time limit ends it with a report.
void CPluginSchemeManager::WaitForProcessorStep()
{
    auto* processor = dynamic_cast<CProcessor*>(m_pProcessor);
    if (!processor || !processor->Active())
        return;
    if (processor->ThreadShouldStop()) {
        // The worker takes no further item but may still be inside a step: wait for its end.
        Platform::PumpUntil([&] { return !processor->Active(); },
                            std::chrono::milliseconds(kReadyFinalizeTimeoutMs));
        if (processor->Active())
            Assert("CPluginSchemeManager::WaitForProcessorStep", "!m_pProcessor->Active()");
        return;
    }
    auto mark = std::make_unique<CProcessorMark>();
    processor->AddNotification(mark.get());
    Platform::PumpUntil(
        [&] { return mark->reached.load() || !processor->Active(); },
        std::chrono::milliseconds(kReadyFinalizeTimeoutMs));
    // Also needed after a timeout: the mark is destroyed when this function ends, so the processor
    // must not keep a notification for it.
    processor->ClearModuleNotifications(mark.get());
    if (!mark->reached.load() && processor->Active())
        Assert("CPluginSchemeManager::WaitForProcessorStep", "mark->reached");
}

namespace {
// The file a scheme name stands for, for comparing.
std::string SchemeFileKey(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = FormatSchemeFileName(name);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? path : canonical).string();
}
} // namespace

// Refuses a scheme that contains itself or lies too deep, and shows the path. If A holds B and B's
// node asks for A, the chain is B, A; the path grows from "A" to "B -> A" to "A -> B -> A", and
// the key of the outer A matches. A chain of n schemes puts the new one at level n + 1. A cycle is
// reported in preference to depth.
bool CPluginSchemeManager::NestingAllowed(const std::string& fileName)
{
    // The files of the schemes around this node, innermost first.
    std::vector<std::string> chain;
    for (CSchemeManager* scheme = m_outer; scheme;) {
        chain.push_back(scheme->GetFileName());
        auto* nested = dynamic_cast<CPluginSchemeManager*>(scheme);
        scheme = nested ? nested->m_outer : nullptr;
    }
    const std::string key = SchemeFileKey(fileName);
    std::string path = fileName;   // outermost first
    bool cycle = false;
    for (const std::string& outer : chain) {
        path = outer + " -> " + path;
        cycle = cycle || (!outer.empty() && SchemeFileKey(outer) == key);
    }
    std::string text;
    if (cycle)
        text = PLCore::FillPlaceholders(Tr("Схема \"%0\" содержит сама себя: %1"),
                                        fileName.c_str(), path.c_str());
    else if (static_cast<int>(chain.size()) + 1 > kMaxNestingDepth)
        text = PLCore::FillPlaceholders(Tr("Вложенность схем больше %0 уровней: %1"),
                                        std::to_string(kMaxNestingDepth).c_str(), path.c_str());
    if (text.empty())
        return true;
    PLCore::LogEvent(text.c_str(), 0);
    Platform::MessageRequest box;
    box.caption = Tr("Ошибка");
    box.text = text;
    box.buttons = Platform::MsgButtons::Ok;
    box.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(box);
    return false;
}

// Replaces the inner scheme and binds its ports, but leaves the initialising of the new nodes to
// the caller. kOpened means ready for that; after kOpenFailed there are no inner nodes, yet the
// node may be activated to take another name; after kPortUnbound or kFinalised it stays inactive.
// After kGone the object no longer exists and no member may be touched.
int CPluginSchemeManager::OpenScheme(const std::string& fileName)
{
    if (m_bInitialized) {
        // The wait runs the message loop, in which this node can be finalised or even deleted, so
        // both are checked before going on. A timeout is no refusal: the user is warned and the
        // replacement continues.
        const std::weak_ptr<char> alive = m_window;
        const bool ready = WaitForModulesReadyFinalize();
        if (alive.expired())
            return kGone;
        if (!m_bInitialized)
            return kFinalised;   // the scheme stopped while the loop ran
        if (!ready) {
            Platform::MessageRequest box;
            box.caption = Tr("Завершения работы схемы");
            box.text = Tr("Вышло время ожидания готовности завершения работы");
            box.icon = Platform::MsgIcon::Warning;
            Platform::Dialogs::showMessage(box);
        }
    }

    // The state changes before the lock is taken. A reload call that runs while the wait below
    // pumps messages sees it and returns before it could come here again.
    BeginReplacing();
    std::lock_guard lock(m_lock);
    QuiesceInnerNodes();
    if (m_bInitialized)
        FinalizeNodes();
    // Both refusals report themselves (a box naming the files or the document).
    m_openRefused = !NestingAllowed(fileName) || Open(fileName.c_str()) != 0 || !xmlDoc.IsOpen();
    if (m_openRefused) {
        // Nothing usable was read: no inner nodes run, further names are still taken.
        Close();
        return kOpenFailed;
    }

    for (unsigned i = 0; i < GetPluginCount(); ++i) {
        FlowCore::IBasePluginInterface* node = nullptr;
        if (GetPlugin(node, i) != 0 || !node)
            continue;
        auto* port = dynamic_cast<IPluginSchemePort*>(node);
        if (!port)
            continue;
        // Inner nodes carry the node's name as a prefix, the link points do not: in node "Sub" the
        // port "Sub.In" is looked up as "In". The search runs from the back, so the last of
        // several equal names is taken.
        const std::string plain = UnMangleName(node->Name());
        bool bound = false;
        if (node->GetClassNameA() == "TPluginSchemeOutput") {
            for (auto it = outLinkPoints.rbegin(); it != outLinkPoints.rend() && !bound; ++it)
                if (plain == (*it)->GetName()) {
                    port->SetOutput(*it);
                    bound = true;
                }
        } else {
            for (auto it = inLinkPoints.rbegin(); it != inLinkPoints.rend() && !bound; ++it)
                if (plain == (*it)->GetName()) {
                    port->SetInput(*it);
                    bound = true;
                }
        }
        // Happens when the opened scheme has a port that was not among those read by DoRegister,
        // for example after a switch to a different file.
        if (!bound) {
            Assert("CPluginSchemeManager::OpenScheme", "j>=0");
            Deactivate();   // inactive until initialised again
            return kPortUnbound;
        }
    }
    return kOpened;
}

// Creates the link points that outer wires connect to. The "scheme" input is made once and needs
// no parameters; the ports follow the order of the nodes in the file, which fixes their indexes.
// An unreadable file leaves the node without ports and still returns 0.
int CPluginSchemeManager::DoRegister(PLCore::CXmlNode parameters)
{
    if (!pSchemeLinkPoint)
        pSchemeLinkPoint = new FlowCore::CInLinkPoint(
            "scheme", FlowCore::CMetaClassSet{FlowCore::MetaClassOf<FlowCore::CStringPacket>()},
            this, FlowCore::lptData);
    if (!parameters)
        return 0;

    const std::string fileName =
        FormatSchemeFileName(PLCore::GetNodeStringValue(parameters, "@filename"));
    // Only the ports are read here; a file that cannot be read is reported where the inner
    // scheme is opened (or, when names come through "scheme", by the wires to missing ports).
    PLCore::CXMLDocument doc(false);
    doc.SetCompression(true);
    if (doc.Open(fileName) != 0)
        return 0;
    PLCore::CXmlNode scheme = doc.Doc()->DocumentNode().SelectSingleNode("scheme");
    if (!inLinkPoints.empty())
        Assert("CPluginSchemeManager::DoRegister", "inLinkPoints.empty()");
    if (!outLinkPoints.empty())
        Assert("CPluginSchemeManager::DoRegister", "outLinkPoints.empty()");

    const struct {
        const char* className;
        bool output;
    } kinds[] = {{"TPluginSchemeInput", false}, {"TPluginSchemeOutput", true}};
    for (const auto& kind : kinds) {
        for (const PLCore::CXmlNode& node : scheme.ChildElements("node")) {
            if (PLCore::GetNodeStringValue(node, "@class") != kind.className)
                continue;
            const std::string name = PLCore::GetNodeStringValue(node, "@name");
            if (name.empty())
                Assert("CPluginSchemeManager::DoRegister", "!sName.empty()");
            if (kind.output)
                outLinkPoints.push_back(new FlowCore::COutLinkPoint(
                    name.c_str(), SchemePortClasses(), this, FlowCore::lptData));
            else
                inLinkPoints.push_back(new FlowCore::CInLinkPoint(
                    name.c_str(), SchemePortClasses(), this, FlowCore::lptData));
        }
    }
    doc.Close();
    return 0;
}

// Opens the scheme named in the parameters, unless the "scheme" input is linked; then the name is
// left to DoDeserialize or a packet. A failed opening still activates the node. Initialising goes
// without the scheme's own state, which DoDeserialize can apply later.
int CPluginSchemeManager::DoInitialize(FlowCore::IEnvironmentInterface* environment,
                                       PLCore::CXmlNode parameters)
{
    m_reloadPending.store(false);
    m_openRefused = false;
    if (parameters && !SchemeInputLinked()) {
        const std::string fileName = PLCore::GetNodeStringValue(parameters, "@filename");
        const int opened = fileName.empty() ? kOpenFailed : OpenScheme(fileName);
        if (opened == kPortUnbound || opened == kGone || opened == kFinalised)
            return 0;   // the inner nodes were never initialised: the node stays inactive
        if (opened == kOpened)
            InitializeNodes(GetEnvironment(), false);
    }
    Activate();
    return 0;
}

// Restores the inner nodes. With the "scheme" input linked, a saved file name that is not empty
// and differs from the open one is loaded first, provided reset_scheme is true (the default) or no
// scheme is open. State then comes from the element if it has "node" children, otherwise from the
// scheme document itself.
int CPluginSchemeManager::DoDeserialize(PLCore::CXmlNode element, const char*)
{
    bool reloaded = false;
    if (element && SchemeInputLinked()) {
        if (PLCore::GetNodeBoolValue(element, "@reset_scheme", true) || GetFileName().empty()) {
            const std::string fileName = PLCore::GetNodeStringValue(element, "@filename");
            // An empty name loads nothing, so nothing counts as reloaded.
            reloaded = !fileName.empty() && fileName != GetFileName();
            if (reloaded) {
                const int opened = OpenScheme(fileName);
                if (opened == kPortUnbound || opened == kGone || opened == kFinalised)
                    return 0;
                if (opened == kOpenFailed) {
                    // Nothing to restore; further names at "scheme" are still taken.
                    Activate();
                    return 0;
                }
            }
        }
    }
    if (GetFileName().empty()) {
        // A refused inner scheme was reported when it was refused: one report is enough.
        if (!m_openRefused)
            Assert("CPluginSchemeManager::DoDeserialize", "!GetFileName().empty()");
        return 0;
    }
    if (element && element.FirstChildElement("node")) {
        // After a reload the inner nodes are new and must be initialised before they can take the
        // saved state; the scheme's own state is left out because the element replaces it.
        if (reloaded)
            InitializeNodes(GetEnvironment(), false);
        DeserializeNodes(element, nullptr);
    } else {
        PLCore::CXmlNode scheme =
            xmlDoc.IsOpen() ? PLCore::GetElement(xmlDoc.Doc()->DocumentNode().SelectSingleNode(
                                  "scheme"))
                            : PLCore::CXmlNode();
        if (reloaded)
            InitializeNodes(GetEnvironment(), true);
        else if (scheme)
            DeserializeNodes(scheme, nullptr);
    }
    Activate();
    return 0;
}

int CPluginSchemeManager::DoSerialize(PLCore::CXmlNode element, const char* name)
{
    if (!element) {
        Assert("CPluginSchemeManager::DoSerialize", "ANode!=NULL");
        return -1;
    }
    // The name arrived as a packet or from saved state, not from the parameters, so it is saved
    // for DoDeserialize to find.
    if (SchemeInputLinked())
        PLCore::AddAttribute(element, "filename", GetFileName());
    return SerializeNodes(element, name);
}

void CPluginSchemeManager::DoProcess()
{
    // The lock is tried, not awaited: its holder may be waiting for the worker to finish a step,
    // and blocking here would keep both waiting until the time limit.
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return;   // a reload runs; the packet waits for the next step
    if (m_state.load() != EState::Active)
        return;
    if (!pSchemeLinkPoint) {
        Assert("CPluginSchemeManager::DoProcess", "pSchemeLinkPoint!=NULL");
        return;
    }
    if (!pSchemeLinkPoint->GetPacketReady() || m_reloadPending.load())
        return;
    // Set before posting, because the posted call may run and clear the flag at once; set
    // afterwards, it could stay true and block later reloads. While it is set, further packets
    // cause no second post.
    m_reloadPending.store(true);
    std::weak_ptr<char> window = m_window;
    const bool posted = Platform::UiDispatcher::current().post([this, window] {
        if (window.lock())
            WindowProcLoadScheme();
    });
    if (!posted) {
        Assert("CPluginSchemeManager::DoProcess", PLCore::GetLastErrorMessage().c_str());
        m_reloadPending.store(false);
    }
}

// Takes one name from the "scheme" input and loads it if it differs from the open file. The packet
// is released in any case, and the name is copied out first because the release may delete the
// packet.
void CPluginSchemeManager::WindowProcLoadScheme()
{
    // Posted while active; since then the node is being finalised or replaces its inner scheme
    // further up this thread's stack (which holds the lock). The name waits for a later step.
    if (m_state.load() != EState::Active) {
        m_reloadPending.store(false);
        return;
    }
    // A reload that arrives while the scheme stops is dropped: the worker may still be inside a
    // step of an inner node, and the nodes are about to be finalised anyway.
    if (ProcessorStopping()) {
        m_reloadPending.store(false);
        return;
    }
    std::string fileName;
    bool haveName = false;
    if (pSchemeLinkPoint) {
        if (auto* text = dynamic_cast<FlowCore::CStringPacket*>(pSchemeLinkPoint->GetPacketRef())) {
            fileName = text->GetString();
            haveName = true;
        }
        pSchemeLinkPoint->ReleasePacket();
    }
    bool usable = true;
    // An empty name loads nothing: the running inner nodes stay as they are.
    if (haveName && !fileName.empty() && fileName != GetFileName()) {
        const int opened = OpenScheme(fileName);
        if (opened == kGone)
            return;
        if (opened == kFinalised) {
            m_reloadPending.store(false);
            return;
        }
        // A failed opening keeps the node usable, so that it can take another name; a port without
        // a link point does not.
        usable = opened != kPortUnbound;
        if (opened == kOpened)
            InitializeNodes(GetEnvironment(), true);
    }
    if (usable)
        Activate();
    // Cleared before the new step is requested, since DoProcess returns without doing anything
    // while the flag is set.
    m_reloadPending.store(false);
    // A name that arrived during the reload gets its own processing step.
    if (usable && pSchemeLinkPoint && pSchemeLinkPoint->GetPacketReady() && m_pProcessor)
        m_pProcessor->AddNotification(static_cast<FlowCore::IBasePluginInterface*>(this));
}

// Index 0 is the "scheme" input and the ports follow from 1. With two ports, 0 to 2 are valid and
// 3 is reported and throws. The zero case must go first, or index - 1 would wrap.
FlowCore::IInLinkPoint* CPluginSchemeManager::GetInLinkPoint(unsigned index)
{
    if (index == 0)
        return pSchemeLinkPoint;
    if (index - 1 < inLinkPoints.size())
        return inLinkPoints[index - 1];
    Assert("CPluginSchemeManager::GetInLinkPoint", "index>=0 && index<inLinkPoints.size()+1");
    throw std::out_of_range("input link point index");
}

FlowCore::IOutLinkPoint* CPluginSchemeManager::GetOutLinkPoint(unsigned index)
{
    if (index < outLinkPoints.size())
        return outLinkPoints[index];
    Assert("CPluginSchemeManager::GetOutLinkPoint", "index>=0 && index<outLinkPoints.size()");
    throw std::out_of_range("output link point index");
}

unsigned CPluginSchemeManager::GetInLinkPointsCount()
{
    return static_cast<unsigned>(inLinkPoints.size()) + 1;
}

unsigned CPluginSchemeManager::GetOutLinkPointsCount()
{
    return static_cast<unsigned>(outLinkPoints.size());
}

void CPluginSchemeManager::SetName(const char* name)
{
    if (!name || !name[0]) {
        Assert("CPluginSchemeManager::SetName", "szName!=NULL && szName[0]!='\\0'");
        m_nodeName.clear();
        return;
    }
    m_nodeName = name;
}

std::string CPluginSchemeManager::Name() { return m_nodeName; }

bool CPluginSchemeManager::Initialized() { return m_state.load() == EState::Active; }

// From here until Activate, Initialized() is false: the packet queues make no notifications for
// this node, and DoProcess and a posted reload return early.
void CPluginSchemeManager::BeginReplacing()
{
    m_state.store(EState::Replacing);
}

// m_bInitialized tells later calls to finalise the inner nodes; Deactivate does not clear it. The
// state is set last, as it lets processing in.
void CPluginSchemeManager::Activate()
{
    m_bInitialized = true;
    m_state.store(EState::Active);
}

void CPluginSchemeManager::Deactivate()
{
    m_state.store(EState::Idle);
}

// Follows the same order as a replacement: close the gate, take the lock, bring the inner nodes to
// rest, finalise, close. Closing earlier would take away nodes whose step may still be running.
int CPluginSchemeManager::DoFinalize()
{
    BeginReplacing();
    std::lock_guard lock(m_lock);
    QuiesceInnerNodes();
    if (m_bInitialized)
        FinalizeNodes();
    Close();
    Deactivate();
    return 0;
}

std::string CPluginSchemeManager::GetClassNameA() { return "TPluginScheme"; }

bool CPluginSchemeManager::GetReadyFinalize() { return GetModulesReadyFinalize(); }

// The node's automation object is its inner scheme's (a new reference for the caller).
Platform::IDispatch* CPluginSchemeManager::GetAutomationInterface()
{
    return CSchemeManager::GetAutomationInterface();
}

} // namespace Controller
