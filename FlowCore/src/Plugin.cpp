/*
 * Supplies the common part of every plugin built on these classes: its link points, its life cycle
 * and its access to windows. The Do... methods wrap the virtual ones, so that Initialize, Process
 * and Finalize run with the right state around them: DoInitialize opens the plugin for settings,
 * and DoFinalize closes it again. The parent window and the initialized flag are atomics, so other
 * threads may query them meanwhile. Link points belong to the plugin and, in CBasePlugin, are
 * deleted only after the worker thread has been stopped.
 */
#include "FlowCore/Plugin.h"

#include <exception>
#include <stdexcept>

#include "FlowCore/CommonLib.h"
#include "FlowCore/CoreDebug.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Diagnostics.h"

namespace FlowCore {

namespace {

const char* const kSourceFile = "Plugin";

// Searches from the end, so of several points with one name the latest goes first. The point is
// deleted, which invalidates pointers obtained from GetInLinkPoint or GetOutLinkPoint. A null name
// counts as an empty one; -1 means nothing matched.
template <typename List>
int UnRegister(List& list, const char* name)
{
    const std::string wanted = name ? name : "";
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (wanted == (*it)->GetName()) {
            delete *it;
            list.erase(it);
            return 0;
        }
    }
    return -1;
}

// Searches from the front, so among equal names the oldest wins, the opposite of UnRegister. Null
// matches nothing, not even a point with an empty name.
template <typename List>
auto FindByName(const List& list, const char* name) -> typename List::value_type
{
    if (!name)
        return nullptr;
    for (auto* point : list)
        if (std::string_view(point->GetName()) == name)
            return point;
    return nullptr;
}

// Dots become "___" so that names of nested nodes are valid control names.
std::string ReplaceDots(std::string text)
{
    ReplaceString(text, ".", "___");
    return text;
}

} // namespace

IBasePluginInterface::~IBasePluginInterface() = default;

// ---------------------------------------------------------------- step timer

namespace {
// One pointer per thread, so a plugin reaches the timer of whichever thread is running it.
thread_local IStepTimer* t_stepTimer = nullptr;
} // namespace

// The timer is not owned: the thread must set null or another timer before the current one is
// destroyed.
void SetThreadStepTimer(IStepTimer* timer)
{
    t_stepTimer = timer;
}

IStepTimer* ThreadStepTimer()
{
    return t_stepTimer;
}

// ---------------------------------------------------------------- CExBasePlugin

CExBasePlugin::CExBasePlugin() = default;

CExBasePlugin::~CExBasePlugin()
{
    DeleteLinkPoints();
}

// Leaves both lists empty, so it may run twice: ~CBasePlugin calls it first, and ~CExBasePlugin
// then finds nothing to do.
void CExBasePlugin::DeleteLinkPoints()
{
    while (!m_inputs.empty()) {
        delete m_inputs.back();
        m_inputs.pop_back();
    }
    while (!m_outputs.empty()) {
        delete m_outputs.back();
        m_outputs.pop_back();
    }
}

// A bad index is reported and then thrown as out_of_range, while the lookup by name returns null
// without a report. The plugin keeps ownership of the point.
IInLinkPoint* CExBasePlugin::GetInLinkPoint(unsigned index)
{
    if (index >= m_inputs.size()) {
        PLCore::AssertFunction(__DATE__, kSourceFile, "CExBasePlugin::GetInLinkPoint", __LINE__,
                               "Index>=0 && Index<inLinkPoints.size()");
        throw std::out_of_range("vector");
    }
    return m_inputs[index];
}

IOutLinkPoint* CExBasePlugin::GetOutLinkPoint(unsigned index)
{
    if (index >= m_outputs.size()) {
        PLCore::AssertFunction(__DATE__, kSourceFile, "CExBasePlugin::GetOutLinkPoint", __LINE__,
                               "Index>=0 && Index<outLinkPoints.size()");
        throw std::out_of_range("vector");
    }
    return m_outputs[index];
}

IInLinkPoint* CExBasePlugin::GetInLinkPoint(const char* name)
{
    return FindByName(m_inputs, name);
}

IOutLinkPoint* CExBasePlugin::GetOutLinkPoint(const char* name)
{
    return FindByName(m_outputs, name);
}

unsigned CExBasePlugin::GetInLinkPointsCount()
{
    return static_cast<unsigned>(m_inputs.size());
}

unsigned CExBasePlugin::GetOutLinkPointsCount()
{
    return static_cast<unsigned>(m_outputs.size());
}

void CExBasePlugin::SetName(const char* name)
{
    m_name = name ? name : "";
}

std::string CExBasePlugin::Name()
{
    return m_name;
}

// Acquire pairs with the release store in DoInitialize: a thread that reads true also sees
// everything Initialize wrote.
bool CExBasePlugin::Initialized()
{
    return m_initialized.load(std::memory_order_acquire);
}

// Names are not checked for duplicates; the lookups and UnRegister settle which of two equal ones
// they mean. The new point keeps its place in the list as its index until an earlier one is
// removed.
int CExBasePlugin::RegisterInLinkPoint(const char* name, CMetaClassSet classes,
                                       ELinkPointType type)
{
    m_inputs.push_back(new CInLinkPoint(name, std::move(classes), this, type));
    return 0;
}

int CExBasePlugin::RegisterOutLinkPoint(const char* name, CMetaClassSet classes,
                                        ELinkPointType type)
{
    m_outputs.push_back(new COutLinkPoint(name, std::move(classes), this, type));
    return 0;
}

int CExBasePlugin::UnRegisterInLinkPoint(const char* name)
{
    return UnRegister(m_inputs, name);
}

int CExBasePlugin::UnRegisterOutLinkPoint(const char* name)
{
    return UnRegister(m_outputs, name);
}

// Must be called on a thread that has a step timer. False means nothing was scheduled, and the
// caller has to arrange its next step in another way.
bool CExBasePlugin::ProcessAt(std::chrono::steady_clock::time_point due)
{
    IStepTimer* timer = t_stepTimer;
    if (!timer)
        return false;
    timer->AddTimedNotification(this, due);
    return true;
}

int CExBasePlugin::DoInitialize(IEnvironmentInterface* environment, PLCore::CXmlNode parameters)
{
    TWinControl* parent = environment ? environment->GetParent() : nullptr;
    if (!parent)
        PLCore::PAssertFunction(__DATE__, kSourceFile, "CExBasePlugin::DoInitialize", __LINE__,
                                "pEnvironment->GetParent()!=NULL", m_name.c_str());
    // Stored before Initialize, which may already create windows that need GetParent. A missing
    // parent is reported, but initialization goes on with null.
    m_parent.store(parent, std::memory_order_release);
    const int result = Initialize(parameters);
    // Set whatever Initialize returned, so that DoFinalize still calls Finalize after a failed
    // start.
    m_initialized.store(true, std::memory_order_release);
    return result;
}

int CExBasePlugin::DoFinalize()
{
    // The parent goes first, so GetParent already gives null while Finalize runs.
    m_parent.store(nullptr, std::memory_order_release);
    // The exchange lets just one caller through, even if two arrive together, so Finalize runs
    // once per DoInitialize; the others get -1.
    if (!m_initialized.exchange(false, std::memory_order_acq_rel))
        return -1;
    return Finalize();
}

// Refuses with -1 until DoInitialize has finished and again from DoFinalize on. A null element is
// reported but still passed to Deserialize, which has to cope with it.
int CExBasePlugin::DoDeserialize(PLCore::CXmlNode element, const char* name)
{
    if (!element)
        PLCore::AssertFunction(__DATE__, kSourceFile, "CExBasePlugin::DoDeserialize", __LINE__,
                               "ANode");
    if (!Initialized())
        return -1;
    return Deserialize(element, name);
}

int CExBasePlugin::DoSerialize(PLCore::CXmlNode element, const char* name)
{
    if (!element)
        PLCore::AssertFunction(__DATE__, kSourceFile, "CExBasePlugin::DoSerialize", __LINE__,
                               "ANode");
    if (!Initialized())
        return -1;
    return Serialize(element, name);
}

namespace {

// Shows the exception that escaped a processing step.
[[gnu::cold, gnu::noinline]] void ShowProcessFailure(std::exception_ptr failure,
                                                     const std::string& nodeName)
{
    std::string text;
    bool hasText = false;
    try {
        // Throwing again is the way to learn the type of a stored exception. One not derived from
        // std::exception has no text, and null is then passed instead of an empty string.
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        hasText = true;
        text = e.what();
    } catch (...) {
    }
    ShowErrorMessage("Исключение в методе Process модуля \"%1\":\r\n%0",
                     hasText ? text.c_str() : nullptr, nodeName.c_str(), "");
}

} // namespace

// No exception from Process reaches the caller: it is shown with the node's name and the step
// counts as done, so later steps can still run.
void CExBasePlugin::DoProcess()
{
    try {
        Process();
    } catch (...) {
        ShowProcessFailure(std::current_exception(), m_name);
    }
}

bool CExBasePlugin::GetReadyFinalize()
{
    return true;
}

std::string CExBasePlugin::GetClassNameA()
{
    return std::string();
}

Platform::IDispatch* CExBasePlugin::GetAutomationInterface()
{
    return nullptr;
}

// Null before DoInitialize and again once DoFinalize has begun.
TWinControl* CExBasePlugin::GetParent() const
{
    return m_parent.load(std::memory_order_acquire);
}

// Puts the path of the enclosing scheme in place of the tag. For node "Main.Sub.Osc",
// "[scheme].Panel" becomes "Main.Sub.Panel" and finally "Main___Sub___Panel". A node without a dot
// has no scheme, so the tag goes together with its dot and "Panel" remains.
std::string CExBasePlugin::SubstituteTags(const char* text, const char* nodeName)
{
    std::string result = text ? text : "";
    const std::string node = nodeName ? nodeName : m_name;
    const std::size_t dot = node.rfind('.');
    if (dot != std::string::npos)
        ReplaceString(result, "[scheme]", node.substr(0, dot));
    else
        ReplaceString(result, "[scheme].", "");
    return ReplaceDots(std::move(result));
}

// A null window name means the plugin's own. Window and dock names get the same dot replacement
// and so can match: from "Main.Osc", the dock "[scheme].Panel" resolves to "Main___Panel", the
// name the window of node "Main.Panel" gets.
int CExBasePlugin::CreateToolWindow(TWinControl*& window, const char* windowName,
                                    const char* dockName, const char* caption, int dockRow,
                                    bool listInViewMenu, const char* menuPath)
{
    const std::string ownName = windowName ? windowName : m_name;
    const std::string dock = (dockName && *dockName)
                                 ? SubstituteTags(dockName, windowName)
                                 : std::string(dockName ? dockName : "");
    return ExCreateToolWindow(window, GetParent(), ReplaceDots(ownName).c_str(), dock.c_str(),
                              caption, dockRow, listInViewMenu, menuPath);
}

// Names follow the same rules as in CreateToolWindow, with the toolbar's name deciding the scheme.
int CExBasePlugin::CreateToolBar(TTBXToolbar*& toolbar, const char* toolbarName,
                                 const char* dockName, const char* caption, int dockRow,
                                 bool listInViewMenu)
{
    const std::string ownName = toolbarName ? toolbarName : m_name;
    const std::string dock = (dockName && *dockName)
                                 ? SubstituteTags(dockName, toolbarName)
                                 : std::string(dockName ? dockName : "");
    return ExCreateToolBar(toolbar, GetParent(), ReplaceDots(ownName).c_str(), dock.c_str(),
                           caption, dockRow, listInViewMenu);
}

// A null packet is no error. Any other is reported and not deleted, so after PLT_ERROR_NO_LINK it
// still belongs to the caller.
int CExBasePlugin::SendWithoutOutput(CBasePacket* packet)
{
    if (!packet)
        return PLT_OK;
    PLCore::PAssertFunction(__DATE__, kSourceFile, "CExBasePlugin::TrySend", __LINE__,
                            "pLinkPoint != NULL", m_name.c_str());
    return PLT_ERROR_NO_LINK;
}

// Decides who owns a packet that was not taken. Without a link it is deleted and the send counts
// as successful; with any other result it is left to the caller, who must delete it or try again.
int CExBasePlugin::SendRefused(CBasePacket* packet, int result)
{
    if (result == PLT_ERROR_NO_LINK) {
        delete packet;
        return PLT_OK;
    }
    PLCore::PAssertFunction(__DATE__, kSourceFile, "CExBasePlugin::TrySend", __LINE__,
                            "result == PLT_ERROR_QUEUE_FULL", m_name.c_str());
    return result;
}

// ---------------------------------------------------------------- CBasePlugin

CBasePlugin::CBasePlugin() = default;

CBasePlugin::~CBasePlugin()
{
    // The worker may still send through the link points: stop it before they go.
    ThreadStop(1000);
    ThreadJoinAbandoned();
    DeleteLinkPoints();
}

// Register runs once however often this is called. The flag is set afterwards, so a Register that
// throws is run again by the next call.
int CBasePlugin::DoRegister(PLCore::CXmlNode parameters)
{
    if (!m_registered) {
        Register(parameters);
        m_registered = true;
    }
    return 0;
}

void CBasePlugin::Process() {}

// By default a plugin has no settings to read or write, which -1 reports.
int CBasePlugin::Deserialize(PLCore::CXmlNode, const char*)
{
    return -1;
}

int CBasePlugin::Serialize(PLCore::CXmlNode, const char*)
{
    return -1;
}

} // namespace FlowCore
