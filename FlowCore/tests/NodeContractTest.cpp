/*
 * Checks what a node built on CBasePlugin can rely on, from registration and sending to window
 * names and destruction. CProbeNode counts which of its own steps run and lets a test preset some
 * results, which shows what the Do... entry points filter and what they pass on. The order they
 * keep is DoRegister, DoInitialize, then DoSerialize and DoDeserialize, and last DoFinalize. One
 * test loads a built node library at run time and uses it through its C functions, and the last
 * one deletes nodes while their threads are sending.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/NodeWindows.h"
#include "FlowCore/Plugin.h"
#include "NodeTestSupport.h"

using namespace FlowCore;
using namespace std::chrono_literals;

namespace {

// A node that records which of its own steps ran.
class CProbeNode : public CBasePlugin {
    PL_NODE_CLASS(CProbeNode)
public:
    int registerCalls = 0, initializeCalls = 0, finalizeCalls = 0, serializeCalls = 0,
        deserializeCalls = 0;
    int initializeResult = 0, finalizeResult = 0, serializeResult = 0;
    std::function<void()> process;

    int Serialize(PLCore::CXmlNode, const char*) override
    {
        ++serializeCalls;
        return serializeResult;
    }
    int Deserialize(PLCore::CXmlNode, const char*) override
    {
        ++deserializeCalls;
        return 0;
    }
    void Process() override
    {
        // An empty std::function would throw when called, so a test that sets no body gets a
        // Process that does nothing.
        if (process)
            process();
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        ++registerCalls;
        RegisterInLinkPoint("in", NumberClasses());
        RegisterOutLinkPoint("out", NumberClasses());
        return -1;   // not passed on
    }
    int Initialize(PLCore::CXmlNode) override
    {
        ++initializeCalls;
        return initializeResult;
    }
    int Finalize() override
    {
        ++finalizeCalls;
        return finalizeResult;
    }
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(NodeLibrary, ExportsAreUndecoratedAndTheNodeRegistersItsLinkPoints)
{
    const std::string path = TEST_NODE_LIBRARY;

    // The dynamic symbol table names the three exports as plain C functions.
    std::unique_ptr<FILE, int (*)(FILE*)> nm(
        popen(("nm -D --defined-only '" + path + "'").c_str(), "r"), pclose);
    ASSERT_TRUE(nm);
    std::string table;
    char line[512];
    while (fgets(line, sizeof line, nm.get()))
        table += line;
    // Type T marks a global function in the code section. The space before and the newline after
    // make the whole name match, so a mangled C++ name, which has extra characters around it, does
    // not count.
    for (const char* name : {"GetPluginName", "CreateInstance", "DestroyInstance"})
        EXPECT_TRUE(Contains(table, std::string(" T ") + name + "\n")) << name << "\n" << table;

    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Resolves the functions at load time, so a missing one fails here and not at its first call;
    // the library's own symbols stay out of the global scope.
    ASSERT_NE(library, nullptr) << dlerror();
    using GetNameFn = const char* (*)();
    using CreateFn = IBasePluginInterface* (*)();
    using DestroyFn = int (*)(IBasePluginInterface*);
    auto getName = reinterpret_cast<GetNameFn>(dlsym(library, "GetPluginName"));
    auto create = reinterpret_cast<CreateFn>(dlsym(library, "CreateInstance"));
    auto destroy = reinterpret_cast<DestroyFn>(dlsym(library, "DestroyInstance"));
    ASSERT_TRUE(getName && create && destroy);

    EXPECT_STREQ(getName(), "TTestNode");
    IBasePluginInterface* node = create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetClassNameA(), "TTestNode");
    node->SetName("gen");
    EXPECT_EQ(node->DoRegister({}), 0);
    ASSERT_EQ(node->GetInLinkPointsCount(), 1u);
    ASSERT_EQ(node->GetOutLinkPointsCount(), 1u);
    // The u suffix picks the overload by index, because a plain 0 would also convert to a null
    // name pointer.
    EXPECT_STREQ(node->GetInLinkPoint(0u)->GetName(), "in");
    EXPECT_STREQ(node->GetOutLinkPoint(0u)->GetName(), "out");
    auto* in = dynamic_cast<CInLinkPoint*>(node->GetInLinkPoint(0u));
    ASSERT_NE(in, nullptr) << "link points made in the library are the framework's classes";
    EXPECT_EQ(in->GetPlugin(), node);
    EXPECT_TRUE(in->GetClassSet().Contains(MetaClassOf<CDoublePacket>()));
    // Must come before dlclose, as the node's code lies in the library. A null node is accepted
    // and also gives 0.
    EXPECT_EQ(destroy(node), 0);
    EXPECT_EQ(destroy(nullptr), 0);
    dlclose(library);
}

TEST(NodeContract, TrySendAnswersEveryQueueResult)
{
    ScriptedUi ui;
    struct Case {
        const char* what;
        bool wired;
        int answer;
        int expected;
        bool packetAlive;   // still the caller's afterwards
        bool taken;         // handed to the queue
        bool reported;
    };
    // Without a wire TrySend destroys the packet and still returns PLT_OK. On success the queue
    // has it, and on the three errors listed it stays with the caller. A full queue is an ordinary
    // answer and raises no report, unlike the other two errors.
    const Case cases[] = {
        {"no wire", false, 0, PLT_OK, false, false, false},
        {"success", true, PLT_OK, PLT_OK, true, true, false},
        {"queue full", true, PLT_ERROR_QUEUE_FULL, PLT_ERROR_QUEUE_FULL, true, false, false},
        {"unknown", true, PLT_ERROR_UNKNOWN, PLT_ERROR_UNKNOWN, true, false, true},
        {"wrong type", true, PLT_ERROR_WRONG_TYPE, PLT_ERROR_WRONG_TYPE, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.dialogs.clear();
        CProbeNode node;
        node.SetName("gen");
        node.DoRegister({});
        auto* out = dynamic_cast<COutLinkPoint*>(node.GetOutLinkPoint("out"));
        ASSERT_NE(out, nullptr);
        CFakeDispatcher queue(c.answer);
        if (c.wired)
            out->SetDispatcher(&queue);

        // The counter is shared by all packets of this class, so the difference is what counts:
        // after success it is 1, as the queue holds the packet, and without a wire it is 0.
        const int before = CCountedPacket::alive;
        auto* packet = new CCountedPacket(7.0);
        EXPECT_EQ(node.TrySend(packet, out), c.expected);
        EXPECT_EQ(CCountedPacket::alive - before, c.packetAlive ? 1 : 0);
        EXPECT_EQ(queue.taken.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(queue.taken[0], packet);
        }
        // After success the queue has the packet and without a wire it is already gone, so a
        // refused packet is the one case left to delete here.
        if (c.packetAlive && !c.taken)
            delete packet;   // kept by the caller

        const auto texts = ui.Texts();
        if (c.reported) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_TRUE(Contains(texts[0], "result == PLT_ERROR_QUEUE_FULL")) << texts[0];
            EXPECT_TRUE(Contains(texts[0], "\"gen\"")) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }

    CProbeNode node;
    node.DoRegister({});
    CFakeDispatcher queue;
    dynamic_cast<COutLinkPoint*>(node.GetOutLinkPoint("out"))->SetDispatcher(&queue);
    EXPECT_EQ(node.TrySend(nullptr, node.GetOutLinkPoint("out")), PLT_OK);
    EXPECT_EQ(queue.calls, 0) << "a null packet is not sent";
}

TEST(NodeContract, RegisterOnceAndSerialiseOnlyWhileInitialised)
{
    ScriptedUi ui;
    CFakeEnvironment environment;
    CProbeNode node;
    node.SetName("n");
    EXPECT_EQ(node.DoRegister({}), 0);
    EXPECT_EQ(node.DoRegister({}), 0);
    EXPECT_EQ(node.registerCalls, 1);
    EXPECT_EQ(node.GetInLinkPointsCount(), 1u);

    // Before initialising, both calls are turned away with -1 and the node's own methods do not
    // run, as the zero sum below shows.
    EXPECT_EQ(node.DoSerialize(PLCore::CXmlNode{}, nullptr), -1);
    EXPECT_EQ(node.DoDeserialize(PLCore::CXmlNode{}, nullptr), -1);
    EXPECT_EQ(node.serializeCalls + node.deserializeCalls, 0);

    node.initializeResult = -1;
    EXPECT_EQ(node.DoInitialize(&environment, {}), -1);
    EXPECT_TRUE(node.Initialized()) << "a failed Initialize still leaves the node initialised";
    EXPECT_EQ(node.GetParent(), environment.GetParent());

    node.serializeResult = 5;
    EXPECT_EQ(node.DoSerialize(PLCore::CXmlNode{}, nullptr), 5);
    EXPECT_EQ(node.serializeCalls, 1);

    // As with a failed start, the result does not hold up the change of state: 3 is passed on, yet
    // the node is no longer initialised and drops its parent.
    node.finalizeResult = 3;
    EXPECT_EQ(node.DoFinalize(), 3);
    EXPECT_FALSE(node.Initialized());
    EXPECT_EQ(node.GetParent(), nullptr);
    EXPECT_EQ(node.DoFinalize(), -1) << "finalising twice";
    EXPECT_EQ(node.finalizeCalls, 1);

    // The null elements above were reported; nothing else was.
    for (const auto& text : ui.Texts())
        EXPECT_TRUE(Contains(text, "ANode")) << text;
}

TEST(NodeContract, InitialiseWithoutParentWindowIsReportedAndGoesOn)
{
    ScriptedUi ui;
    CFakeEnvironment noParent(false);
    CProbeNode node;
    node.SetName("meter");
    EXPECT_EQ(node.DoInitialize(&noParent, {}), 0);
    EXPECT_TRUE(node.Initialized());
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Contains(texts[0], "pEnvironment->GetParent()!=NULL"));
    EXPECT_TRUE(Contains(texts[0], "\"meter\""));
}

TEST(NodeContract, LinkPointsByNameAndIndex)
{
    ScriptedUi ui;
    CProbeNode node;
    // Called without DoRegister, so the two points named x are the only inputs. A repeated name is
    // accepted; lookup then finds the first and removal takes the last.
    node.RegisterInLinkPoint("x", NumberClasses());
    node.RegisterInLinkPoint("x", NumberClasses());
    IInLinkPoint* first = node.GetInLinkPoint(0u);
    IInLinkPoint* second = node.GetInLinkPoint(1u);
    EXPECT_EQ(node.GetInLinkPoint("x"), first);
    EXPECT_EQ(node.GetInLinkPoint("X"), nullptr) << "names compare exactly";
    EXPECT_EQ(node.UnRegisterInLinkPoint("x"), 0);
    ASSERT_EQ(node.GetInLinkPointsCount(), 1u);
    EXPECT_EQ(node.GetInLinkPoint(0u), first) << "the last of that name was removed";
    EXPECT_NE(first, second);
    EXPECT_EQ(node.UnRegisterOutLinkPoint("none"), -1);

    // A bad index throws and also raises a report quoting the checked condition, whereas an
    // unknown name just gives null or -1.
    EXPECT_THROW(node.GetInLinkPoint(1u), std::out_of_range);
    EXPECT_THROW(node.GetOutLinkPoint(0u), std::out_of_range);
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Contains(texts[0], "Index>=0 && Index<inLinkPoints.size()"));
    EXPECT_TRUE(Contains(texts[1], "Index>=0 && Index<outLinkPoints.size()"));
}

TEST(NodeContract, ExceptionFromProcessIsShownAndSwallowed)
{
    ScriptedUi ui;
    CProbeNode node;
    node.SetName("calc");
    node.process = [] { throw std::runtime_error("деление на ноль"); };
    EXPECT_NO_THROW(node.DoProcess());
    // The second call also proves that an exception in one Process does not keep the node from
    // being processed again.
    node.process = [] { throw 1; };
    EXPECT_NO_THROW(node.DoProcess());
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Исключение в методе Process модуля \"calc\":\r\nделение на ноль");
    EXPECT_EQ(texts[1], "Исключение в методе Process модуля \"calc\":\r\nНеизвестное исключение");
}

TEST(NodeContract, SubstituteTags)
{
    CProbeNode node;
    node.SetName("A.B.freq");
    struct Case {
        const char* text;
        const char* nodeName;
        const char* expected;
    };
    // The tag, whatever its letter case, stands for the node name up to its last dot, and each dot
    // in the result becomes three underscores. With A.B.freq the scheme is A.B, so [scheme].dock
    // turns into A.B.dock and then A___B___dock. A name without a dot has no scheme, and the dot
    // after the tag goes too, leaving just panel.
    const Case cases[] = {
        {"[scheme].panel", "x.y", "x___panel"},
        {"[scheme].panel", "x", "panel"},
        {"plain", "x.y", "plain"},
        {"[scheme].dock", nullptr, "A___B___dock"},
        {"[SCHEME].dock", "a.b", "a___dock"},
        {"dock.[Scheme].bar", "s.n", "dock___s___bar"},
        {"a.b.c", "n", "a___b___c"},
        {"", "x.y", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(node.SubstituteTags(c.text, c.nodeName), c.expected)
            << c.text << " / " << (c.nodeName ? c.nodeName : "(node)");
}

TEST(NodeContract, ToolWindowsGoThroughTheWindowHost)
{
    CProbeNode node;
    node.SetName("outer.freq");
    // A non-null start value shows that the failed call resets the pointer.
    TWinControl* window = reinterpret_cast<TWinControl*>(&node);
    EXPECT_EQ(node.CreateToolWindow(window, nullptr, "[scheme].dock", "Частота", 1, true, "Вид"),
              -1);
    EXPECT_EQ(window, nullptr) << "no main window: nothing is created";

    // Keeps what the node passes on after its names have been converted, and answers with the
    // address of a dummy member in place of a real window.
    struct CHost : INodeWindowHost {
        std::string name, dock, caption, shortcut;
        int row = 0;
        bool listed = false;
        int dummy = 0;
        int CreateToolWindow(TWinControl*& w, TWinControl*, const char* n, const char* d,
                             const char* c, int r, bool l, const char* s) override
        {
            name = n, dock = d, caption = c, row = r, listed = l, shortcut = s;
            w = reinterpret_cast<TWinControl*>(&dummy);
            return 0;
        }
        int CreateToolBar(TTBXToolbar*& t, TWinControl*, const char* n, const char* d,
                          const char* c, int r, bool l) override
        {
            name = n, dock = d, caption = c, row = r, listed = l;
            t = reinterpret_cast<TTBXToolbar*>(&dummy);
            return 0;
        }
    } host;
    SetNodeWindowHost(&host);
    // The call has no argument for the window name, so the node's own name is used: outer.freq
    // becomes outer___freq, and the scheme in the dock name is outer.
    EXPECT_EQ(node.CreateToolWindow(window, nullptr, "[scheme].dock", "Частота", 2, true, "Вид"),
              0);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(host.name, "outer___freq");
    EXPECT_EQ(host.dock, "outer___dock");
    EXPECT_EQ(host.caption, "Частота");
    EXPECT_EQ(host.row, 2);
    EXPECT_TRUE(host.listed);
    EXPECT_EQ(host.shortcut, "Вид");

    TTBXToolbar* bar = nullptr;
    // A tool bar gets its name from the caller, converted the same way; an empty dock name stays
    // empty.
    EXPECT_EQ(node.CreateToolBar(bar, "in.ner.bar", "", "Панель", 0, false), 0);
    EXPECT_NE(bar, nullptr);
    EXPECT_EQ(host.name, "in___ner___bar");
    EXPECT_EQ(host.dock, "");
    // The host is a local object, so it is taken out before the test returns and destroys it.
    SetNodeWindowHost(nullptr);
}

TEST(NodeContract, DestroyingANodeWhileItsWorkerSendsIsClean)
{
    // The worker sends until it is stopped; destruction must stop it before the output goes.
    class CSender : public CBasePlugin {
    public:
        // The output is registered and wired here because this test starts the thread without
        // DoRegister.
        explicit CSender(CFakeDispatcher& queue)
        {
            RegisterOutLinkPoint("out", NumberClasses());
            dynamic_cast<COutLinkPoint*>(GetOutLinkPoint("out"))->SetDispatcher(&queue);
        }
        void ThreadCycle() override
        {
            // Only the base's members: the node's own are gone when the base stops the worker.
            while (!ThreadShouldStop())
                TrySend(new CDoublePacket(1.0), GetOutLinkPoint("out"));
        }

    protected:
        int Register(PLCore::CXmlNode) override { return 0; }
        int Initialize(PLCore::CXmlNode) override { return 0; }
        int Finalize() override { return 0; }
    };

    for (int round = 0; round < 20; ++round) {
        // Declared before the node is created and destroyed after the delete, because the worker
        // sends into it until it is stopped.
        CFakeDispatcher queue;
        auto* node = new CSender(queue);
        ASSERT_EQ(node->ThreadStart(), 0);
        auto sent = [&] {
            std::lock_guard lock(queue.mutex);
            return queue.calls;
        };
        // Waiting for 50 sends makes sure the worker has been through its loop many times when the
        // node is deleted.
        while (sent() < 50)
            std::this_thread::yield();
        delete node;
        std::lock_guard lock(queue.mutex);
        // The worker may have sent more between the last count and its stop, so 50 is a lower
        // bound.
        EXPECT_GE(queue.taken.size(), 50u);
    }
}
