#pragma once
// The node contract: the interface through which the controller drives every node, the base
// classes node classes derive from, and the exports of a node library.
//
// A node class derives from CBasePlugin, declares its name with PL_NODE_CLASS and supplies
// Register, Initialize and Finalize; its library exports it with PL_EXPORT_NODE:
//
//     class TNodeConst : public FlowCore::CBasePlugin {
//         PL_NODE_CLASS(TNodeConst)
//     protected:
//         int Register(PLCore::CXmlNode parameters) override;
//         ...
//     };
//     PL_EXPORT_NODE(TNodeConst)
//
// Life cycle of a node, as the controller drives it:
//
//   [created] --DoRegister--> [registered] --wired--> [wired] --DoInitialize--> [initialised]
//   CreateInstance,           once; the link          outputs bound       Initialized() true
//   SetName                   points exist            to queues, inputs       |       ^
//                                                     subscribed   GetReadyFinalize,  |
//                                                                  DoFinalize     DoInitialize
//                                                                         v       |
//                                                                        [finalised]
//                                                                   Initialized() false
//
//   DestroyInstance ends the node in any state; the scheme deletes its queues first.
//
// While initialised: the processor runs DoProcess and the input handlers, one notification at
// a time: a step per packet delivered to one of its inputs (none when the node already passed
// that packet in an earlier step), per packet it sent and per drop of a full output queue (none
// while a step from that queue waits already), one at initialisation, and one when a time it
// asked for with ProcessAt has passed. The profile code
// calls DoSerialize and DoDeserialize. Before DoFinalize the controller locks the node's queues
// and clears its notifications: no step starts afterwards.
// Registration happens once per object; a node may be initialised again after finalisation.
//
// Threads: the controller calls DoRegister, DoInitialize, DoFinalize, DoSerialize, DoDeserialize
// and GetReadyFinalize on the user-interface thread; the processor calls DoProcess on its own
// thread; input handlers run on either; ThreadCycle on the node's worker. The base classes hold
// no lock: a node that shares state between these threads guards it itself.

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "FlowCore/Environment.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Export.h"
#include "FlowCore/LinkPoints.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanCommon/Thread.h"

namespace Platform {
class IDispatch;
}

namespace FlowCore {

class CBasePacket;

class FLOWCORE_API IBasePluginInterface {
public:
    // By index; an index not below the count is reported and throws std::out_of_range.
    virtual IInLinkPoint* GetInLinkPoint(unsigned index) = 0;
    virtual IOutLinkPoint* GetOutLinkPoint(unsigned index) = 0;
    virtual unsigned GetInLinkPointsCount() = 0;
    virtual unsigned GetOutLinkPointsCount() = 0;
    virtual void SetName(const char* name) = 0;
    virtual std::string Name() = 0;
    virtual bool Initialized() = 0;
    virtual int DoInitialize(IEnvironmentInterface* environment, PLCore::CXmlNode parameters) = 0;
    virtual int DoFinalize() = 0;
    virtual int DoDeserialize(PLCore::CXmlNode element, const char* name) = 0;
    virtual int DoSerialize(PLCore::CXmlNode element, const char* name) = 0;
    virtual void DoProcess() = 0;
    virtual int DoRegister(PLCore::CXmlNode parameters) = 0;
    virtual bool GetReadyFinalize() = 0;
    // The node class's registered name (as the library's GetPluginName gives it).
    virtual std::string GetClassNameA() = 0;
    virtual ~IBasePluginInterface() = 0;
    // The node's automation object with a new reference for the caller, or null.
    virtual Platform::IDispatch* GetAutomationInterface() = 0;
};

// What runs the nodes' processing steps, as a node that waits for a time sees it. The processor
// installs itself for its worker thread with SetThreadStepTimer.
class FLOWCORE_API IStepTimer {
public:
    // Any thread. One processing step of `node` once `due` has passed, whether packets come or
    // not. A node has at most one such notification waiting: a second request keeps the earlier
    // of the two times.
    virtual void AddTimedNotification(IBasePluginInterface* node,
                                      std::chrono::steady_clock::time_point due) = 0;

protected:
    ~IStepTimer() = default;
};

// The step timer of the calling thread (null: none), for the processor's worker.
FLOWCORE_API void SetThreadStepTimer(IStepTimer* timer);
FLOWCORE_API IStepTimer* ThreadStepTimer();

// The bookkeeping of a node: name, link points, parent window, initialised flag, and the Do*
// wrappers around the node's own steps.
class FLOWCORE_API CExBasePlugin : public IBasePluginInterface {
public:
    CExBasePlugin();
    ~CExBasePlugin() override;
    CExBasePlugin(const CExBasePlugin&) = delete;
    CExBasePlugin& operator=(const CExBasePlugin&) = delete;

    IInLinkPoint* GetInLinkPoint(unsigned index) override;
    IOutLinkPoint* GetOutLinkPoint(unsigned index) override;
    // The first link point of that name (exact comparison), or null.
    IInLinkPoint* GetInLinkPoint(const char* name);
    IOutLinkPoint* GetOutLinkPoint(const char* name);
    unsigned GetInLinkPointsCount() override;
    unsigned GetOutLinkPointsCount() override;

    void SetName(const char* name) override;
    std::string Name() override;
    bool Initialized() override;

    int DoInitialize(IEnvironmentInterface* environment, PLCore::CXmlNode parameters) override;
    int DoFinalize() override;
    int DoDeserialize(PLCore::CXmlNode element, const char* name) override;
    int DoSerialize(PLCore::CXmlNode element, const char* name) override;
    void DoProcess() override;
    bool GetReadyFinalize() override;
    // Empty here; PL_NODE_CLASS supplies the registered name.
    std::string GetClassNameA() override;
    Platform::IDispatch* GetAutomationInterface() override;

    TWinControl* GetParent() const;

    // Makes `text` usable as a window or control name unique per nested scheme: "[scheme]" is
    // replaced by the scheme part of the node name (the part before its last "."), or
    // "[scheme]." removed for a top-level node; then every "." becomes "___". `nodeName` null:
    // this node's name.
    std::string SubstituteTags(const char* text, const char* nodeName = nullptr);
    int CreateToolWindow(TWinControl*& window, const char* windowName, const char* dockName,
                         const char* caption, int dockRow, bool listInViewMenu,
                         const char* menuPath);
    int CreateToolBar(TTBXToolbar*& toolbar, const char* toolbarName, const char* dockName,
                      const char* caption, int dockRow, bool listInViewMenu);

    // Sends `packet` through `output`. 0: sent (the queue owns it) or the output has no wire (the
    // packet was deleted). PLT_ERROR_QUEUE_FULL: the caller still owns the packet and sends it
    // again on a later processing step. Any other result is reported. The caller's pointer is
    // never changed: after 0 it must not use the packet again.
    int TrySend(CBasePacket* packet, IOutLinkPoint* output)
    {
        if (!packet || !output)
            return SendWithoutOutput(packet);
        CBasePacket* local = packet;
        const int result = output->AddPacket(local);
        if (result == PLT_OK || result == PLT_ERROR_QUEUE_FULL)
            return result;
        return SendRefused(local, result);
    }

    // For a node that waits for a time (a delay): asks for one more processing step once `due`
    // has passed, also when no packet comes. Call it from the node's processing step; false,
    // and no step promised, on a thread that runs no processor.
    bool ProcessAt(std::chrono::steady_clock::time_point due);

    virtual void Process() = 0;
    virtual int Deserialize(PLCore::CXmlNode element, const char* name) = 0;
    virtual int Serialize(PLCore::CXmlNode element, const char* name) = 0;
    virtual int Initialize(PLCore::CXmlNode parameters) = 0;
    virtual int Finalize() = 0;

    // Registration of link points; no check for duplicate names. 0.
    int RegisterInLinkPoint(const char* name, CMetaClassSet classes,
                            ELinkPointType type = lptData);
    int RegisterOutLinkPoint(const char* name, CMetaClassSet classes,
                             ELinkPointType type = lptData);
    // Deletes the last link point of that name; 0, or -1 when there is none.
    int UnRegisterInLinkPoint(const char* name);
    int UnRegisterOutLinkPoint(const char* name);

protected:
    // Deletes every link point (inputs last first, then outputs last first).
    void DeleteLinkPoints();

private:
    // TrySend without a packet or without an output, and with an answer other than 0 or
    // PLT_ERROR_QUEUE_FULL.
    int SendWithoutOutput(CBasePacket* packet);
    int SendRefused(CBasePacket* packet, int result);

    std::string m_name;
    std::vector<IInLinkPoint*> m_inputs;
    std::vector<IOutLinkPoint*> m_outputs;
    std::atomic<TWinControl*> m_parent{nullptr};
    std::atomic<bool> m_initialized{false};
};

// The base of every node class: a worker thread of its own (started only by the node) and the
// once-only registration step.
//
// Destruction stops the worker (at most 1000 ms, then it waits for a worker that overran)
// before the link points go, so a worker may send until it is stopped. A node whose worker uses
// the node's own members stops it in its own destructor.
class FLOWCORE_API CBasePlugin : public PLCore::CThreadObject, public CExBasePlugin {
public:
    CBasePlugin();
    ~CBasePlugin() override;

    // Calls Register once; later calls do nothing. 0.
    int DoRegister(PLCore::CXmlNode parameters) override;

    void Process() override;
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;

protected:
    // Registers the node's link points and reads its parameters.
    virtual int Register(PLCore::CXmlNode parameters) = 0;

private:
    bool m_registered = false;
};

} // namespace FlowCore

// Declares the registered name of a node class; put it first in the class body. Leaves the
// following members public.
#define PL_NODE_CLASS(Class)                                                                     \
public:                                                                                          \
    static constexpr const char* StaticClassName() { return #Class; }                            \
    std::string GetClassNameA() override { return StaticClassName(); }

// The three exports of a node library, for its one node class (declared with PL_NODE_CLASS).
#define PL_NODE_EXPORT extern "C" __attribute__((visibility("default")))
#define PL_EXPORT_NODE(Class)                                                                    \
    PL_NODE_EXPORT const char* GetPluginName()                                                   \
    {                                                                                            \
        return Class::StaticClassName();                                                         \
    }                                                                                            \
    PL_NODE_EXPORT ::FlowCore::IBasePluginInterface* CreateInstance()                            \
    {                                                                                            \
        try {                                                                                    \
            return new Class();                                                                  \
        } catch (...) {                                                                          \
            return nullptr;                                                                      \
        }                                                                                        \
    }                                                                                            \
    PL_NODE_EXPORT int DestroyInstance(::FlowCore::IBasePluginInterface* instance)               \
    {                                                                                            \
        delete instance;                                                                         \
        return 0;                                                                                \
    }
