#pragma once
// A real scheme for node tests: the controller's root scheme, processor and queues run node
// libraries from the plug-in folder together with two test nodes built into the test program,
// so that a node's test reads "this scheme in, these packets out":
//
//     NodeScheme scheme({"NodeConst"});
//     scheme.Node("c", "TNodeConst", R"(<parameters class="CDoublePacket" value="1.5"/>)")
//           .Node("out", "TTestSink")
//           .Wire("c.value", "out.in");
//     ASSERT_EQ(scheme.Open(), 0);
//     scheme.Start();
//     ASSERT_TRUE(scheme.WaitForPackets("out", 1));
//     EXPECT_EQ(scheme.Packets("out"), Texts{"CDoublePacket 1.5"});
//
// Test nodes:
// - "TTestSource": output "out" (every packet class). Sends, at the start of each run, the
//   packets its parameters list as child elements (each element is a packet's XML form, its
//   attribute `class` naming the class), then whatever the test hands to Send(), in order, as
//   far as the queue takes them; the rest when the queue has room again.
// - "TTestSink": input "in" (every packet class). Takes and records every packet, unless the
//   test holds it (Hold / Resume), so that its queue fills and blocks the sender.
//
// Everything runs on the test's thread, which is the user-interface thread: the waits pump its
// loop. Message boxes are answered from a script (assertion reports: No, so the nodes go on)
// and recorded; the per-user folders live in a temporary home. Built into the library
// NodeTestSupport (plotara_node_test links it).

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "Platform/Dialogs.h"

namespace Controller {
class CProcessor;
class CRootSchemeManager;
class IModulesFactory;
} // namespace Controller

namespace nodetest {

using Texts = std::vector<std::string>;

// A packet as tests compare it: "CDoublePacket 1.5", "CStringPacket file_007_a",
// "CDoubleVector 1 2 3", otherwise the class name and the attributes of its XML form.
std::string Describe(const FlowCore::CBasePacket* packet);

// Every packet class, as a link point's accepted set.
FlowCore::CMetaClassSet AllPacketClasses();

class TTestSource : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TTestSource)
public:
    ~TTestSource() override;
    // Any thread. Takes the packet; it leaves in order after everything handed over before.
    void Send(FlowCore::CBasePacket* packet);
    // Packets the queue has taken, this run.
    int Sent() const { return m_sent.load(); }
    // Packets still waiting for room in the queue.
    int Waiting() const;

    void Process() override;
    bool GetReadyFinalize() override { return Waiting() == 0; }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    // Sends what waits, in order, until the queue refuses; m_mutex held.
    void Flush();

    mutable std::mutex m_mutex;
    std::deque<FlowCore::CBasePacket*> m_outbox;
    std::atomic<int> m_sent{0};
};

class TTestSink : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TTestSink)
public:
    // Describe() of every packet taken, in order.
    Texts Packets() const;
    int Count() const;
    // Copies of the packets taken so far, for checks beyond Describe().
    std::vector<std::unique_ptr<FlowCore::CBasePacket>> Copies() const;
    void Clear();
    // Stops taking packets: they stay in the queue, which fills and refuses the sender.
    void Hold();
    // Takes again, beginning with what waits (on the calling thread).
    void Resume();

    void Process() override;
    bool GetReadyFinalize() override;

protected:
    int Register(PLCore::CXmlNode) override;
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }

private:
    // Takes what waits unless held; m_takeMutex serialises readers of the input.
    void TakeWaiting();

    mutable std::mutex m_mutex;
    std::mutex m_takeMutex;
    std::vector<std::unique_ptr<FlowCore::CBasePacket>> m_packets;
    std::atomic<bool> m_held{false};
};

// A node class built into the test program: its name and how to make a node.
struct SNodeClass {
    std::string name;
    std::function<FlowCore::IBasePluginInterface*()> make;
};

class NodeScheme {
public:
    // `libraries`: node library names ("NodeConst" for libNodeConst.so) in the plug-in folder
    // `pluginFolder` (default: the build tree's bin/Plugins); `classes`: further node classes
    // of the test program, beside TTestSource and TTestSink.
    explicit NodeScheme(std::vector<std::string> libraries, std::vector<SNodeClass> classes = {},
                        std::string pluginFolder = {});
    ~NodeScheme();
    NodeScheme(const NodeScheme&) = delete;
    NodeScheme& operator=(const NodeScheme&) = delete;

    // The scheme text. `parameters`: the node's whole parameters element, or empty for none.
    NodeScheme& Node(const std::string& name, const std::string& className,
                     const std::string& parameters = {});
    // A wire "node.output" -> "node.input" with a queue of `queue` packets (at least 10); the
    // link point is the part behind the last ".", so node names may hold dots.
    NodeScheme& Wire(const std::string& from, const std::string& to, int queue = 10);
    std::string Xml() const;

    // Writes the scheme file and opens it: the scheme manager's result.
    int Open();
    // Starts the scheme with its own defaults (no default profile).
    void Start();
    // Stops it: readiness wait, processor stopped, nodes finalised.
    void Stop();
    bool Running() const { return m_running; }

    // Nodes of the open scheme, by name (null when missing or of another class).
    FlowCore::IBasePluginInterface* Find(const std::string& name);
    TTestSource& Source(const std::string& name);
    TTestSink& Sink(const std::string& name);

    // Runs the UI loop until `done`, at most `bound`; true when done.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Waits until sink `name` has taken at least `count` packets.
    bool WaitForPackets(const std::string& sinkName, int count);
    // Waits until the processor has nothing left to do (at most 10 s): every packet that can
    // move has moved. True when it got there.
    bool Settle();
    Texts Packets(const std::string& sinkName);

    // The condition texts of the assertion reports shown so far, in order.
    Texts Reports() const;
    // Every box shown so far (reports and messages).
    std::vector<Platform::MessageRequest> Boxes() const;
    // Texts published through the event log.
    Texts Events() const;
    void ClearReports();

    Controller::CRootSchemeManager& Scheme() { return *m_scheme; }
    const std::string& Home() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Controller::CRootSchemeManager* m_scheme = nullptr;
    bool m_running = false;
};

// The three exports of a node library, loaded directly (dlopen) for the export checks.
class NodeLibrary {
public:
    // `name` as for NodeScheme; loaded from the build tree's bin/Plugins.
    explicit NodeLibrary(const std::string& name);
    ~NodeLibrary();
    NodeLibrary(const NodeLibrary&) = delete;
    NodeLibrary& operator=(const NodeLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    const char* GetPluginName() const;
    FlowCore::IBasePluginInterface* CreateInstance() const;
    int DestroyInstance(FlowCore::IBasePluginInterface* node) const;

private:
    void* Symbol(const char* name) const;
    void* m_handle = nullptr;
};

// The build tree's node library folder.
std::string PluginFolder();

// Packets for sources: a number, and a vector of the values given.
FlowCore::CBasePacket* Number(double value);
FlowCore::CDoubleVector* Vector(std::initializer_list<double> values);

// Checks the exports of the node library `library`: it loads, GetPluginName answers
// `className` before any instance exists, and DestroyInstance(nullptr) answers 0.
void ExpectLibraryExports(const std::string& library, const char* className);

} // namespace nodetest
