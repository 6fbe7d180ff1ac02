/*
 * Turns a scheme document into running nodes: node elements become instances made by the factory,
 * and links become packet queues that join an output to inputs. Open closes the previous scheme,
 * creates the nodes and then the wires. InitializeNodes prepares the nodes and queues their first
 * notifications, and FinalizeNodes locks the wires, finalizes the nodes in reverse order and
 * empties the queues. The manager owns both nodes and queues until Close deletes them, and before
 * a node is deleted the processor has to drop what it holds for it.
 */
#include "Controller/SchemeManager.h"

#include <utility>

#include <chrono>
#include <exception>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "Controller/PluginSchemeManager.h"
#include "Controller/SchemeAutomation.h"
#include "OrbelanCommon/Diagnostics.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/CoreDebug.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/Translate.h"
#include "Platform/UiDispatcher.h"

namespace Controller {

using FlowCore::Tr;

using FlowCore::CInLinkPoint;
using FlowCore::COutLinkPoint;
using FlowCore::IBasePluginInterface;
using PLCore::CXmlNode;

namespace {

const char* const kSourceFile = "SchemeManager";

// A file (anything but a folder) of that name exists.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void ShowOpenError(const std::string& text)
{
    Platform::MessageRequest request;
    request.caption = Tr("Ошибка");
    request.text = text;
    request.buttons = Platform::MsgButtons::Ok;
    request.icon = Platform::MsgIcon::Error;
    Platform::Dialogs::showMessage(request);
}

// A missing attribute and an empty one give the same result, so callers need to test only for an
// empty string.
std::string Attribute(CXmlNode element, const char* name)
{
    return element.GetAttribute(name).value_or(std::string());
}

} // namespace

// ---------------------------------------------------------------- file names

std::string FormatSchemeFileName(const std::string& name)
{
    // The order is the priority: if demo.qms and demo.qsz both exist, demo resolves to the first.
    static const char* const kExtensions[] = {".qms", ".qmz", ".qsz"};
    std::string candidate = FlowCore::FormatPath("[schemes]\\" + name);
    // The first round looks in the [schemes] folder, the second takes the name as given. For demo
    // with only demo.qmz in the folder, demo and demo.qms fail and demo.qmz is returned in the
    // first round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FileExists(candidate))
            return candidate;
        // Whatever follows the last dot counts as an extension: plant.v2 is looked up only as it
        // stands, and nothing is appended to it.
        if (std::filesystem::path(candidate).extension().empty()) {
            for (const char* extension : kExtensions) {
                const std::string withExtension = candidate + extension;
                if (FileExists(withExtension))
                    return withExtension;
            }
        }
        // Also runs after the second round, where it restores the same path. A name found nowhere
        // therefore comes back as a plain path, which Open then fails on and can show to the user.
        candidate = FlowCore::FormatPath(name);
    }
    return candidate;
}

// ---------------------------------------------------------------- construction

CSchemeManager::CSchemeManager(IModulesFactory* factory,
                               FlowCore::IEnvironmentInterface* environment,
                               IProcessor* processor)
    : m_pFactory(factory), m_pEnvironment(environment), m_pProcessor(processor), xmlDoc(true)
{
}

CSchemeManager::~CSchemeManager()
{
    // Clients that still hold the automation object get the answers of an object without a
    // scheme from now on.
    if (TSchemeManagerImpl* automation = std::exchange(m_pAutomation, nullptr)) {
        automation->Unbind();
        automation->Release();
    }
    // The qualified name makes plain that only this class's version can run here; anything a
    // derived class has to do on closing must be done in its own destructor.
    CSchemeManager::Close();
}

Platform::IDispatch* CSchemeManager::GetAutomationInterface()
{
    if (!m_pAutomation) {
        // The manager keeps this first reference and gives it back in its destructor. The AddRef
        // below is for the caller, who has to release it.
        m_pAutomation = Platform::MakeObject<TSchemeManagerImpl>().detach();
        m_pAutomation->BindScheme(this);
    }
    Platform::IDispatch* dispatch = m_pAutomation->dispatch();
    dispatch->AddRef();
    return dispatch;
}

// ---------------------------------------------------------------- opening and closing

int CSchemeManager::Open(const char* name)
{
    const std::string schemeName = name ? name : "";
    const std::string path = FormatSchemeFileName(schemeName);
    // Only a scheme that opened completely stands for the file; a failed one is read again.
    if (m_opened && path == GetFileName())
        return 0;

    // Also clears m_opened, so any failure below leaves the scheme marked as not open. Nodes and
    // queues made before such a failure stay in the lists until the next Close.
    Close();
    // Has to follow Close, which clears the name. This is the name as the caller gave it, not the
    // path it resolved to.
    m_fileName = schemeName;

    // Set before Open, so that it applies while the file is read.
    xmlDoc.SetCompression(true);
    const std::string cannotOpen =
        PLCore::FillPlaceholders(Tr("Невозможно открыть документ \"%0\""), path.c_str());
    if (xmlDoc.Open(path) != 0 || !xmlDoc.Doc()) {
        PLCore::LogEvent(cannotOpen.c_str(), 0);
        // Where the parser (or zlib, or the system) stopped, for whoever reads the log.
        if (!xmlDoc.GetOpenError().empty())
            PLCore::LogEvent((path + ": " + xmlDoc.GetOpenError()).c_str(), 0);
        ShowOpenError(cannotOpen);
        return -1;
    }

    const CXmlNode root = xmlDoc.Doc()->DocumentElement();
    // Any other XML document would run as an empty scheme.
    if (!root || root.Name() != "scheme") {
        const std::string text = cannotOpen + "\r\n" + Tr("В документе нет элемента scheme.");
        PLCore::LogEvent(text.c_str(), 0);
        ShowOpenError(text);
        // Closed again so that code which tests xmlDoc.IsOpen() does not take this document for a
        // scheme.
        xmlDoc.Close();
        return -1;
    }
    m_description = Tr(PLCore::GetNodeStringValue(root, "@name"));
    m_version = PLCore::GetNodeIntValue(root, "@version", 0);
    m_helpFileName = Tr(PLCore::GetNodeStringValue(root, "@help"));

    const std::vector<CXmlNode> nodes = xmlDoc.Doc()->DocumentNode().SelectNodes("/scheme/node");
    const std::string missingNameText = Tr("Не задано имя или класс узла схемы.");

    // Nodes first, so that a wire may name any node of the file.
    for (const CXmlNode& element : nodes) {
        const std::string nodeName = Attribute(element, "name");
        const std::string className = Attribute(element, "class");
        if (nodeName.empty() || className.empty()) {
            ShowOpenError(missingNameText);
            return -1;
        }
        const std::string mangled = MangleName(nodeName);
        IBasePluginInterface* node = nullptr;
        // A missing parameters element gives an empty node, which is passed on to the new instance
        // all the same.
        const int result = CreatePluginInstance(node, className.c_str(), mangled.c_str(),
                                                element.FirstChildElement("parameters"));
        if (result != 0) {
            ShowOpenError(PLCore::FillPlaceholders(
                Tr("Ошибка при создании модуля \"%0\" класса \"%1\""), mangled.c_str(),
                className.c_str()));
            return result;
        }
    }

    for (const CXmlNode& element : nodes) {
        const std::string nodeName = Attribute(element, "name");
        const std::string className = Attribute(element, "class");
        if (nodeName.empty() || className.empty()) {
            ShowOpenError(missingNameText);
            return -1;
        }
        const std::string self = MangleName(nodeName);

        // Wires are written on either side: under an output (to the inputs of other nodes) or
        // under an input (from the outputs of other nodes).
        for (const bool fromOutput : {true, false}) {
            const char* const kind = fromOutput ? "output" : "input";
            const std::string errorText =
                fromOutput ? Tr("Ошибка привязки входа \"%0\" узла \"%1\"\r\n к выходу \"%2\" узла "
                                "\"%3\":\r\n%4")
                           : Tr("Ошибка привязки выхода \"%0\" узла \"%1\"\r\n к входу \"%2\" узла "
                                "\"%3\":\r\n%4");
            for (const CXmlNode& point : element.ChildElements(kind)) {
                const std::string pointName = Attribute(point, "name");
                for (const CXmlNode& link : point.ChildElements("link")) {
                    const std::string peer = MangleName(Attribute(link, "node"));
                    const std::string linkPoint = Attribute(link, "linkpoint");
                    // A link without a queue attribute asks for a length of 1.
                    const int queue = PLCore::GetNodeIntValue(link, "@queue", 1);
                    // AddWire wants the sending side first, so the two ends change places. A link
                    // to input in of B under output out of A, and a link to output out of A under
                    // input in of B, both become AddWire(A, out, B, in).
                    const int result =
                        fromOutput ? AddWire(self.c_str(), pointName.c_str(), peer.c_str(),
                                             linkPoint.c_str(), queue)
                                   : AddWire(peer.c_str(), linkPoint.c_str(), self.c_str(),
                                             pointName.c_str(), queue);
                    if (result != 0) {
                        // Both texts number their arguments alike: %0 and %1 are the point and
                        // node at the far end of the link, %2 and %3 the point and node that hold
                        // it, %4 the reason.
                        ShowOpenError(PLCore::FillPlaceholders(
                            errorText, linkPoint.c_str(), peer.c_str(), pointName.c_str(),
                            self.c_str(), FlowCore::GetErrorDescription(result)));
                        return result;
                    }
                }
            }
        }
    }
    // Reached only when every node and wire has been made; the early returns above leave it false.
    m_opened = true;
    return 0;
}

void CSchemeManager::ForgetNotifications()
{
    // Nothing queued for a node may outlive it: its processing steps, the deliveries to its
    // inputs, and its hand-offs to the user-interface thread that have not started.
    if (m_pProcessor)
        for (IBasePluginInterface* node : modules)
            m_pProcessor->ClearModuleNotifications(node);
}

int CSchemeManager::Close()
{
    if (xmlDoc.IsOpen())
        xmlDoc.Close();
    m_fileName.clear();
    m_opened = false;

    // Comes before any deletion, because the processor is given the node pointers and they must
    // still be valid.
    ForgetNotifications();

    // Queues go before the nodes, while the outputs they were made for and the inputs subscribed
    // to them still exist.
    while (!queues.empty()) {
        delete queues.back();
        queues.pop_back();
    }
    while (!modules.empty()) {
        IBasePluginInterface* node = modules.back();
        // Taken out of the list before it is deleted, so that a look-up by name during the
        // deletion can't return it.
        modules.pop_back();
        if (ExDeletePluginInstance(node) != 0)
            PLCore::Assert("ExDeletePluginInstance(pPlugin)==0", kSourceFile,
                           "CSchemeManager::Close");
    }
    return 0;
}

// ---------------------------------------------------------------- nodes

int CSchemeManager::ExCreatePluginInstance(IBasePluginInterface*& node, const char* className,
                                           const char* name, CXmlNode parameters)
{
    // Stays null on every failure below and is set only once the instance has been registered.
    node = nullptr;
    if (!m_pFactory || !className)
        return FlowCore::PLT_ERROR_UNKNOWN;
    int index = -1;
    const int count = m_pFactory->Count();
    for (int i = 0; i < count; ++i) {
        // Class names must match exactly, including case. If two entries carry the same name, the
        // first one is used.
        if (m_pFactory->GetClass(i) == className) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return FlowCore::PLT_ERROR_UNKNOWN;

    IBasePluginInterface* created = nullptr;
    const int result = m_pFactory->CreateInstance(created, index, name ? name : "");
    if (result != 0)
        return result;
    if (!created)
        return FlowCore::PLT_ERROR_UNKNOWN;
    // A nested scheme has to know its outer scheme before DoRegister runs, since it is given its
    // parameters there.
    if (auto* nested = dynamic_cast<CPluginSchemeManager*>(created))
        nested->SetOuterScheme(this);
    created->DoRegister(parameters);
    node = created;
    return 0;
}

int CSchemeManager::ExDeletePluginInstance(IBasePluginInterface* node)
{
    return m_pFactory ? m_pFactory->DestroyInstance(node) : FlowCore::PLT_ERROR_NO_MODULE;
}

int CSchemeManager::CreatePluginInstance(IBasePluginInterface*& node, const char* className,
                                         const char* name, CXmlNode parameters)
{
    node = nullptr;
    IBasePluginInterface* existing = nullptr;
    // GetPlugin returns the first node with a given name, so a second one could never be reached
    // by wires or profiles. A null name counts as an empty one and may be used once.
    if (GetPlugin(existing, name ? name : "") == 0)
        return FlowCore::PLT_ERROR_DUPLICATE_NAME;
    const int result = ExCreatePluginInstance(node, className, name, parameters);
    // From here on the manager owns the node, and Close will delete it. A failed creation leaves
    // the list unchanged.
    if (result == 0 && node)
        modules.push_back(node);
    return result;
}

int CSchemeManager::DeletePluginInstance(const char* name)
{
    const std::string wanted = name ? name : "";
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        if ((*it)->Name() == wanted) {
            IBasePluginInterface* node = *it;
            // The iterator is not used after this, and the loop ends with the return below. The
            // node leaves the list and the processor's queues before it is deleted.
            modules.erase(it);
            if (m_pProcessor)
                m_pProcessor->ClearModuleNotifications(node);
            if (ExDeletePluginInstance(node) != 0)
                PLCore::Assert("ExDeletePluginInstance(pPlugin)==0", kSourceFile,
                               "CSchemeManager::DeletePluginInstance");
            return 0;
        }
    }
    return FlowCore::PLT_ERROR_NO_MODULE;
}

int CSchemeManager::GetPlugin(IBasePluginInterface*& node, const char* name)
{
    const std::string wanted = name ? name : "";
    for (IBasePluginInterface* candidate : modules) {
        if (candidate->Name() == wanted) {
            node = candidate;
            return 0;
        }
    }
    node = nullptr;
    return FlowCore::PLT_ERROR_NO_MODULE;
}

int CSchemeManager::GetPlugin(IBasePluginInterface*& node, unsigned index)
{
    // A bad index is treated as a programming error and asserts, while an unknown name in the
    // other overload is an ordinary result.
    if (index >= modules.size()) {
        PLCore::Assert("Index < modules.size()", kSourceFile, "CSchemeManager::GetPlugin");
        node = nullptr;
        return FlowCore::PLT_ERROR_NO_MODULE;
    }
    node = modules[index];
    return 0;
}

unsigned CSchemeManager::GetPluginCount() const
{
    return static_cast<unsigned>(modules.size());
}

namespace {

// The last link point of `plugin` named `name` (outputs or inputs, by the two accessors).
template <typename Concrete, typename Count, typename At>
int FindLinkPoint(Concrete*& found, IBasePluginInterface* plugin, const char* name, Count count,
                  At at, int missing)
{
    const std::string wanted = name ? name : "";
    // Counts down without going below zero: a count of 3 visits 2, 1 and 0, and a count of 0 ends
    // at once.
    for (unsigned i = (plugin->*count)(); i-- > 0;) {
        auto* candidate = (plugin->*at)(i);
        if (candidate && wanted == candidate->GetName()) {
            // The first name match from the end decides. If that point is of another concrete type
            // the result is missing, and earlier points of the same name are not tried.
            found = dynamic_cast<Concrete*>(candidate);
            return found ? 0 : missing;
        }
    }
    return missing;
}

} // namespace

// The look-up step shared by GetOutput and GetInput; function is only the caller's name for the
// assertion text.
int CSchemeManager::FindPluginOf(IBasePluginInterface*& plugin, const char* node,
                                 const char* function)
{
    plugin = nullptr;
    const int result = GetPlugin(plugin, node);
    if (result != 0)
        return result;
    if (!plugin) {
        PLCore::Assert("Plugin != NULL", kSourceFile, function);
        return FlowCore::PLT_ERROR_NO_MODULE;
    }
    return 0;
}

int CSchemeManager::GetOutput(COutLinkPoint*& output, const char* node, const char* outputName)
{
    output = nullptr;
    IBasePluginInterface* plugin = nullptr;
    if (const int result = FindPluginOf(plugin, node, "CSchemeManager::GetOutput"))
        return result;
    // The cast spells out the accessor's exact signature, because a template parameter can't be
    // deduced from the name of an overloaded method.
    return FindLinkPoint(output, plugin, outputName, &IBasePluginInterface::GetOutLinkPointsCount,
                         static_cast<FlowCore::IOutLinkPoint* (IBasePluginInterface::*)(unsigned)>(
                             &IBasePluginInterface::GetOutLinkPoint),
                         FlowCore::PLT_ERROR_NO_OUTPUT);
}

int CSchemeManager::GetInput(CInLinkPoint*& input, const char* node, const char* inputName)
{
    input = nullptr;
    IBasePluginInterface* plugin = nullptr;
    if (const int result = FindPluginOf(plugin, node, "CSchemeManager::GetInput"))
        return result;
    return FindLinkPoint(input, plugin, inputName, &IBasePluginInterface::GetInLinkPointsCount,
                         static_cast<FlowCore::IInLinkPoint* (IBasePluginInterface::*)(unsigned)>(
                             &IBasePluginInterface::GetInLinkPoint),
                         FlowCore::PLT_ERROR_NO_INPUT);
}

int CSchemeManager::AddWire(const char* fromNode, const char* output, const char* toNode,
                            const char* input, int queueLength)
{
    COutLinkPoint* outLP = nullptr;
    int result = GetOutput(outLP, fromNode, output);
    if (result != 0)
        return result;
    if (!outLP) {
        PLCore::Assert("outLP != NULL", kSourceFile, "CSchemeManager::AddWire");
        return FlowCore::PLT_ERROR_NO_OUTPUT;
    }
    CInLinkPoint* inLP = nullptr;
    result = GetInput(inLP, toNode, input);
    if (result != 0)
        return result;
    if (!inLP) {
        PLCore::Assert("inLP != NULL", kSourceFile, "CSchemeManager::AddWire");
        return FlowCore::PLT_ERROR_NO_INPUT;
    }

    // One common class is enough: an output that sends A and B fits an input that takes B and C.
    bool compatible = false;
    for (const FlowCore::CMetaClass& sent : outLP->GetClassSet()) {
        if (inLP->GetClassSet().Contains(sent)) {
            compatible = true;
            break;
        }
    }
    if (!compatible)
        return FlowCore::PLT_ERROR_INCOMPATIBLE_TYPES;
    // A node can't feed itself. The test goes by name and shares its error code with the type
    // check above.
    if (std::string(fromNode ? fromNode : "") == (toNode ? toNode : ""))
        return FlowCore::PLT_ERROR_INCOMPATIBLE_TYPES;

    CPacketQueue* queue = nullptr;
    // An output has one queue for all its wires: the first wire creates it and later ones add
    // subscriptions to it. The first wire therefore sets the length: with 4 on the first and 10 on
    // the second, it stays 4.
    if (outLP->IsLinked()) {
        queue = dynamic_cast<CPacketQueue*>(outLP->GetDispatcher());
        if (!queue) {
            PLCore::Assert("PS", kSourceFile, "CSchemeManager::AddWire");
            return FlowCore::PLT_ERROR_UNKNOWN;
        }
    } else {
        queue = new CPacketQueue(queueLength, m_pProcessor, outLP);
        // Keeps ownership here: Close deletes the queue, and the output only refers to it.
        queues.push_back(queue);
        outLP->SetDispatcher(queue);
    }
    inLP->AddSubscription(queue);
    return 0;
}

// ---------------------------------------------------------------- properties

std::string CSchemeManager::MangleName(const std::string& name)
{
    // Names pass through here on their way from a document to a node, and through UnMangleName
    // when a profile is written. The two have to undo each other, or a saved profile would not
    // find its nodes again.
    return name;
}

std::string CSchemeManager::UnMangleName(const std::string& name)
{
    return name;
}

std::string CSchemeManager::GetDescription()
{
    return m_description;
}

int CSchemeManager::GetVersion()
{
    return m_version;
}

std::string CSchemeManager::GetHelpFileName() const
{
    return m_helpFileName;
}

std::string CSchemeManager::GetFileName() const
{
    return m_fileName;
}

void CSchemeManager::SetFileName(const std::string& name)
{
    m_fileName = name;
}

FlowCore::IEnvironmentInterface* CSchemeManager::GetEnvironment() const
{
    return m_pEnvironment;
}

FlowCore::TWinControl* CSchemeManager::GetParent() const
{
    // Asserts without an environment, so code that may run without one has to test
    // GetEnvironment() first.
    if (!m_pEnvironment) {
        PLCore::Assert("m_pEnvironment!=NULL", kSourceFile, "CSchemeManager::GetParent");
        return nullptr;
    }
    return m_pEnvironment->GetParent();
}

// ---------------------------------------------------------------- life cycle

namespace {

// Runs a node's save or restore step; an exception it throws is shown, naming the node.
template <typename Step>
void GuardNodeStep(const char* pattern, const std::string& nodeName, Step step)
{
    const std::string format = Tr(pattern);
    // The exception ends here, so one failing node does not keep the others from being saved or
    // restored. Variables the step was to set keep their earlier values.
    try {
        step();
    } catch (const std::exception& e) {
        FlowCore::ShowErrorMessage(format.c_str(), e.what(), nodeName.c_str());
    } catch (...) {
        FlowCore::ShowErrorMessage(format.c_str(), nullptr, nodeName.c_str());
    }
}

} // namespace

int CSchemeManager::InitializeNodes(FlowCore::IEnvironmentInterface* environment,
                                    bool applySchemeState)
{
    (void)environment;   // every node gets the scheme's own environment
    if (!GetParent())
        PLCore::Assert("GetParent()", kSourceFile, "CSchemeManager::InitializeNodes");
    // The nodes already exist, but their parameters are read from the document again, so it has to
    // stay open after Open.
    if (!xmlDoc.IsOpen() || !xmlDoc.Doc()) {
        PLCore::Assert("xmlDoc.IsOpen()", kSourceFile, "CSchemeManager::InitializeNodes");
        return 0;
    }
    // The wires were locked when the scheme last stopped; a new run sends through them again.
    for (CPacketQueue* queue : queues)
        queue->SetLocked(false);

    // Follows the document and not the modules list, since each node needs its own parameters
    // element. A node whose name is not in the document is not initialized here.
    for (const CXmlNode& element : xmlDoc.Doc()->DocumentNode().SelectNodes("/scheme/node")) {
        const std::string name = MangleName(Attribute(element, "name"));
        if (name.empty())
            PLCore::Assert("!LPName.empty()", kSourceFile, "CSchemeManager::InitializeNodes");
        IBasePluginInterface* node = nullptr;
        if (GetPlugin(node, name.c_str()) != 0 || !node) {
            PLCore::Assert("GetPlugin( Plugin, LPName.c_str() ) == 0", kSourceFile,
                           "CSchemeManager::InitializeNodes");
            continue;
        }
        const CXmlNode parameters = element.FirstChildElement("parameters");
        // Comes before the restore and before the first notification, as both count on an
        // initialized node.
        node->DoInitialize(m_pEnvironment, parameters);
        // When this is off, the caller restores the state afterwards, for example from a profile.
        if (applySchemeState && parameters)
            GuardNodeStep("Исключение при десериализации модуля \"%1\":\r\n%0", name,
                          [&] { node->DoDeserialize(parameters, nullptr); });
        if (!m_pProcessor)
            continue;
        // Gives the node a first step of its own, even if no packet is waiting for it.
        m_pProcessor->AddNotification(node);

        // Packets sent to the node before it was initialised notified nobody.
        for (unsigned i = 0; i < node->GetInLinkPointsCount(); ++i) {
            auto* input = dynamic_cast<CInLinkPoint*>(node->GetInLinkPoint(i));
            if (!input)
                continue;
            for (unsigned s = 0; s < input->GetSubscriptionCount(); ++s) {
                auto* subscription = dynamic_cast<CQueueSubscriber*>(input->GetSubscription(s));
                if (!subscription)
                    continue;
                // Adds one notification per waiting packet: three queued packets lead to three
                // deliveries. A single one would leave two of them without a notice.
                for (unsigned n = subscription->GetPacketCount(); n > 0; --n)
                    m_pProcessor->AddNotification(subscription);
            }
        }
    }
    return 0;
}

int CSchemeManager::FinalizeNodes()
{
    // Finalizing twice asserts and skips the nodes, but the wires are still emptied below.
    if (!m_bInitialized) {
        const std::string expression =
            "m_bInitialized\r\n(" + Tr("Схема уже финализирована") + ")";
        PLCore::Assert(expression.c_str(), kSourceFile, "CSchemeManager::FinalizeNodes");
    } else {
        // Has to come before the first DoFinalize, so that a node still at work does not send to
        // one that is already finalized.
        LockWires();
        for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
            IBasePluginInterface* node = *it;
            // Drops the steps still queued for the node, so that none of them runs on it once it
            // is finalized.
            if (m_pProcessor)
                m_pProcessor->ClearModuleNotifications(node);
            node->DoFinalize();
            // The node may have work handed over to the user-interface thread, which is served
            // only if this loop pumps it. There is no time limit, and the short sleep keeps the
            // loop from using a whole core.
            while (m_pProcessor && m_pProcessor->ModuleWaitsPostMessage(node)) {
                Platform::UiDispatcher::current().pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Cleared only after the last node is done; a new start sets it again.
        m_bInitialized = false;
    }
    // Done last, so that packets left in the queues while the nodes were finalized are dropped as
    // well.
    PurgeWires();
    return 0;
}

int CSchemeManager::LockWires()
{
    for (auto it = queues.rbegin(); it != queues.rend(); ++it)
        (*it)->SetLocked(true);
    return 0;
}

int CSchemeManager::PurgeWires()
{
    for (auto it = queues.rbegin(); it != queues.rend(); ++it)
        (*it)->Reset();
    return 0;
}

bool CSchemeManager::GetModulesReadyFinalize()
{
    // A node asked late in a pass may hand its last packets to one already found ready, so
    // a pass in which all were ready is confirmed by a second one.
    for (int pass = 0; pass < 2; ++pass) {
        bool ready = true;
        // Take A and B, created in that order. B is asked first and is ready; A then answers ready
        // and hands B a last packet. The first pass finds both ready, and only the second sees B
        // at work again.
        for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
            // The loop does not stop at the first refusal: being asked can make a node pass on its
            // last packets, so every node gets its turn in each pass.
            if (!(*it)->GetReadyFinalize())
                ready = false;
        }
        if (!ready)
            return false;
    }
    return true;
}

bool CSchemeManager::WaitForModulesReadyFinalize(unsigned timeoutMs)
{
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs);
    PLCore::LogEvent(Tr("Ожидание готовности схемы к завершению...").c_str(), 0);
    bool ready = GetModulesReadyFinalize();
    // Pumping runs other code, which may destroy this manager. The local weak pointer still tells
    // so afterwards, when no member may be touched.
    const std::weak_ptr<char> alive = m_alive;
    // With a timeout of 0 the loop body does not run, and the single check above decides.
    while (!ready && std::chrono::steady_clock::now() - start < limit) {
        // Nodes that finish their work on the user-interface thread need its loop.
        Platform::UiDispatcher::current().pumpFor(std::chrono::milliseconds(1));
        // Leaves at once, without the log lines below, because they go through the modules list of
        // an object that is gone.
        if (alive.expired())
            return false;
        ready = GetModulesReadyFinalize();
    }
    PLCore::LogEvent(ready ? Tr("Схема готова к завершению").c_str()
                           : Tr("Схема не готова к завершению!").c_str(),
                     0);
    // The nodes are asked once more here, so one that has become ready in the meantime is not
    // named.
    if (!ready) {
        // Name the nodes that held the stop up, so the scheme can be mended.
        for (IBasePluginInterface* node : modules)
            if (!node->GetReadyFinalize())
                PLCore::LogEvent(PLCore::FillPlaceholders(Tr("Узел \"%0\" не готов к завершению"),
                                                          node->Name().c_str())
                                     .c_str(),
                                 0);
    }
    return ready;
}

int CSchemeManager::SerializeNodes(CXmlNode container, const char* name)
{
    (void)name;
    PLCore::CXmlDom* doc = container.Document();
    if (!doc) {
        PLCore::Assert("pDoc != NULL", kSourceFile, "CSchemeManager::SerializeNodes");
        return -1;
    }
    // The result is 0 as soon as one node has been saved. With no nodes, or none that saved
    // anything, it is -1.
    bool saved = false;
    for (IBasePluginInterface* node : modules) {
        // Created on its own and attached only after the node has saved successfully, so a failed
        // save leaves no half-filled entry in the profile.
        CXmlNode parameters = doc->CreateElement("parameters");
        if (!parameters) {
            PLCore::Assert("pNode != NULL", kSourceFile, "CSchemeManager::SerializeNodes");
            continue;
        }
        const std::string nodeName = node->Name();
        // Starts as a failure, so a node whose save throws is left out just like one that returns
        // an error.
        int result = -1;
        GuardNodeStep("Исключение при сериализации модуля \"%1\":\r\n%0", nodeName,
                      [&] { result = node->DoSerialize(parameters, nullptr); });
        if (result != 0)
            continue;
        CXmlNode entry = doc->CreateElement("node");
        if (!entry) {
            PLCore::Assert("pNodeMain != NULL", kSourceFile, "CSchemeManager::SerializeNodes");
            continue;
        }
        // Written in its document form; DeserializeNodes turns it back with MangleName before
        // looking for the node.
        entry.SetAttribute("name", UnMangleName(nodeName));
        entry.AppendChild(parameters);
        container.AppendChild(entry);
        saved = true;
    }
    return saved ? 0 : -1;
}

int CSchemeManager::DeserializeNodes(CXmlNode container, const char* name)
{
    (void)name;
    if (!container) {
        PLCore::Assert("ANode!=NULL", kSourceFile, "CSchemeManager::DeserializeNodes");
        return -1;
    }
    // Takes an element, such as scheme or profile, or a whole document. Only direct children named
    // node are read.
    if (!container.IsElement() && container.Type() != PLCore::EXmlNodeType::Document)
        return -1;
    for (const CXmlNode& element : container.ChildElements("node")) {
        const std::string nodeName = MangleName(Attribute(element, "name"));
        if (nodeName.empty()) {
            const std::string expression =
                "!sNodeName.empty()\r\n(" + Tr("Не определено имя модуля в профиле") + ")";
            PLCore::Assert(expression.c_str(), kSourceFile, "CSchemeManager::DeserializeNodes");
        }
        const CXmlNode parameters = element.FirstChildElement("parameters");
        // An entry without parameters holds no state, so the node keeps what it has.
        if (!parameters)
            continue;
        IBasePluginInterface* node = nullptr;
        // A profile may name a node that the scheme does not have. That is logged and the
        // remaining entries are still applied.
        if (GetPlugin(node, nodeName.c_str()) != 0 || !node) {
            const std::string text = PLCore::FillPlaceholders(
                Tr("В профиле сохранено состояние модуля \"%0\", отсутствующего в схеме"),
                nodeName.c_str());
            PLCore::LogEvent(text.c_str(), 0);
            continue;
        }
        GuardNodeStep("Исключение при десериализации модуля \"%1\":\r\n%0", nodeName,
                      [&] { node->DoDeserialize(parameters, nullptr); });
    }
    // Also returned when entries were skipped or a node threw. Only an unusable container gives
    // -1, so a profile that was applied in part counts as opened.
    return 0;
}

} // namespace Controller
