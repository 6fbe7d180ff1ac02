/*
 * Lets real schemes run inside one test process, without a display and without touching the user's
 * own profiles. A scheme gets its nodes from CTestCatalogue by class index, the processor runs
 * their Process steps, and the test pumps the UI loop while it polls the nodes' counters. State
 * read across threads is therefore atomic or kept under a mutex. The data behind TSink::Hold is
 * static and outlives a test, so a test that uses it has to call ResetHold first.
 */
#pragma once
// Fixtures for the root and nested scheme suites: node classes built into the test program, a
// catalogue that serves them after the built-in nested-scheme classes, a temporary per-user
// tree, scripted message boxes and a recorded event log.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/FakeEnvironment.h"
#include "Controller/IModulesFactory.h"
#include "Controller/ModulesFactoryInternal.h"
#include "Controller/Processor.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/TempHome.h"

namespace roottest {

// Sends 1, 2, 3 ... through "out", up to `count`; sends a text through "text" on request.
class TSource : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TSource)
public:
    ~TSource() override { delete m_pending; }
    // Sends until the output refuses or the count is reached. A refused packet stays in m_pending
    // and is offered again in the next step, so no number is skipped or sent twice.
    void Process() override
    {
        FlowCore::IOutLinkPoint* out = GetOutLinkPoint("out");
        while (out->IsLinked() && (m_pending || m_sent.load() < m_count)) {
            if (!m_pending)
                m_pending = new FlowCore::CDoublePacket(m_sent.load() + 1);
            if (TrySend(m_pending, out) != 0)
                return;
            // The packet has been handed over; clearing the pointer keeps Finalize and the
            // destructor from deleting it.
            m_pending = nullptr;
            m_sent.fetch_add(1);
        }
    }
    // Any thread.
    int SendText(const std::string& text)
    {
        FlowCore::CBasePacket* packet = new FlowCore::CStringPacket(text.c_str());
        const int result = GetOutLinkPoint("text")->AddPacket(packet);
        delete packet;   // still ours unless taken
        return result;
    }
    // Makes a stopping scheme wait until everything is sent. A count of 0 is ready at once, but
    // with a count above 0 and "out" not linked it never becomes ready.
    bool GetReadyFinalize() override { return m_sent.load() >= m_count; }
    int Sent() const { return m_sent.load(); }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        RegisterOutLinkPoint("out", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        RegisterOutLinkPoint("text", {FlowCore::MetaClassOf<FlowCore::CStringPacket>()});
        m_count = PLCore::GetNodeIntValue(parameters, "@count", 0);
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    // Drops a packet that was refused but leaves m_sent alone, so a later run creates the same
    // number again and goes on from there.
    int Finalize() override
    {
        delete m_pending;
        m_pending = nullptr;
        return 0;
    }
    // The failure result keeps this node out of saved profiles.
    int Serialize(PLCore::CXmlNode, const char*) override { return -1; }
    int Deserialize(PLCore::CXmlNode, const char*) override { return 0; }

private:
    int m_count = 0;
    std::atomic<int> m_sent{0};
    FlowCore::CBasePacket* m_pending = nullptr;
};

// Counts the numbers at "in"; its count is its saved state. Optionally never ready to finish.
// With hold="true" its first step that finds a packet waits until Release(), touching nothing
// of the node afterwards when it was finalised meanwhile.
class TSink : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TSink)
public:
    // The held step, shared by all sinks of a test.
    struct SHold {
        // The sink sets held when it begins to wait, the test sets released to let it go on, and
        // Finalize sets the last flag if it comes in between.
        std::atomic<bool> held{false}, released{false}, finalisedWhileHeld{false};
    };
    static SHold& Hold()
    {
        static SHold hold;
        return hold;
    }
    // Call it only when no step is waiting: a step that has not yet noticed its release would see
    // the flag cleared and wait on.
    static void ResetHold()
    {
        Hold().held = false;
        Hold().released = false;
        Hold().finalisedWhileHeld = false;
    }

    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
        // The packet check comes before the exchange, so an empty step does not use up the hold.
        // The exchange lets exactly one step in; later ones find true and go on normally.
        if (m_hold && in->GetPacketReady() && !Hold().held.exchange(true)) {
            // There is no time limit here; the thread stays until a test sets released.
            while (!Hold().released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (Hold().finalisedWhileHeld)
                return;
        }
        while (in->GetPacketReady()) {
            if (auto* n = dynamic_cast<FlowCore::CDoublePacket*>(in->GetPacketRef())) {
                // Counted before the value is stored, so for a moment Count() can be ahead of
                // Values().
                m_count.fetch_add(1);
                std::lock_guard lock(m_mutex);
                m_values.push_back(n->GetValue());
            }
            // Released only after the value is read, because n points to the packet still held by
            // the input.
            in->ReleasePacket();
        }
    }
    bool GetReadyFinalize() override
    {
        // never_ready wins over always_ready. With neither set, the node is ready once its input
        // is empty.
        return !m_neverReady && (m_alwaysReady || !GetInLinkPoint("in")->GetPacketReady());
    }
    int Count() const { return m_count.load(); }
    std::vector<double> Values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    // These are plain integers without a lock, so read them when no start or stop is in progress.
    int initializations = 0;
    int finalizations = 0;

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        RegisterInLinkPoint("in", {FlowCore::MetaClassOf<FlowCore::CDoublePacket>()});
        m_neverReady = PLCore::GetNodeBoolValue(parameters, "@never_ready", false);
        m_alwaysReady = PLCore::GetNodeBoolValue(parameters, "@always_ready", false);
        m_hold = PLCore::GetNodeBoolValue(parameters, "@hold", false);
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override
    {
        ++initializations;
        return 0;
    }
    int Finalize() override
    {
        ++finalizations;
        // Tells the waiting step that the node must not be touched any more. After a release there
        // is nothing to tell, as the step is already moving on.
        if (m_hold && Hold().held && !Hold().released)
            Hold().finalisedWhileHeld = true;
        return 0;
    }
    int Serialize(PLCore::CXmlNode element, const char*) override
    {
        PLCore::AddAttribute(element, "count", m_count.load());
        return 0;
    }
    int Deserialize(PLCore::CXmlNode element, const char*) override
    {
        // Replaces the counter, with 0 when the attribute is missing. The stored values stay as
        // they are, so Count() and the size of Values() can differ.
        m_count.store(PLCore::GetNodeIntValue(element, "@count", 0));
        return 0;
    }

private:
    bool m_neverReady = false;
    bool m_alwaysReady = false;
    bool m_hold = false;
    std::atomic<int> m_count{0};
    mutable std::mutex m_mutex;
    std::vector<double> m_values;
};

// The built-in classes first, then TSource and TSink; remembers every node it made by name.
class CTestCatalogue : public Controller::IModulesFactory {
public:
    CTestCatalogue(FlowCore::IEnvironmentInterface* environment, Controller::IProcessor* processor)
        : m_internal(this, environment, processor)
    {
    }
    // Deletes the nodes that were not given back through DestroyInstance, newest first.
    ~CTestCatalogue() override
    {
        while (!m_made.empty()) {
            delete m_made.back();
            m_made.pop_back();
        }
    }
    std::string GetInfoString() override { return "test"; }
    int Count() override { return m_internal.Count() + 2; }
    std::string GetClass(int index) override
    {
        if (index < m_internal.Count())
            return m_internal.GetClass(index);
        // The two test classes follow the built-in ones: with three built-in classes, index 3
        // becomes 0 for TSource and 4 becomes 1 for TSink. Count and CreateInstance depend on the
        // same order.
        index -= m_internal.Count();
        return index == 0 ? "TSource" : index == 1 ? "TSink" : "";
    }
    std::string GetFileName(int) override { return {}; }
    std::string GetVersion(int) override { return {}; }
    std::string GetDescription(int) override { return {}; }
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index, const char* name) override
    {
        // Nodes made here by the built-in factory are not entered in m_made, so Find does not see
        // them.
        if (index < m_internal.Count())
            return m_internal.CreateInstance(node, index, name);
        index -= m_internal.Count();
        node = nullptr;
        if (index == 0)
            node = new TSource();
        else if (index == 1)
            node = new TSink();
        else
            return FlowCore::PLT_ERROR_NO_CLASS;
        node->SetName(name);
        m_made.push_back(node);
        return 0;
    }
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override
    {
        // The built-in factory is asked first; any result but 0 passes the node on to the list
        // below.
        if (m_internal.DestroyInstance(node) == 0)
            return 0;
        for (auto it = m_made.begin(); it != m_made.end(); ++it)
            if (*it == node) {
                m_made.erase(it);
                delete node;
                return 0;
            }
        return FlowCore::PLT_ERROR_NO_MODULE;
    }
    // The live node of that name made here, or null.
    template <typename T>
    T* Find(const std::string& name)
    {
        // Stops at the first node with that name, so a node of another type gives null even if a
        // later one would match.
        for (FlowCore::IBasePluginInterface* node : m_made)
            if (node->Name() == name)
                return dynamic_cast<T*>(node);
        return nullptr;
    }

private:
    Controller::CModulesFactoryInternal m_internal;
    std::vector<FlowCore::IBasePluginInterface*> m_made;
};

using ::CFakeEnvironment;

// Events logged while it lives (any thread).
class CEventLog {
public:
    // Subscribed with this object's address; the destructor has to pass the same pair to end it
    // before the members go.
    CEventLog() { PLCore::LogEventSubscribe(&CEventLog::Add, this); }
    ~CEventLog() { PLCore::LogEventUnsubscribe(&CEventLog::Add, this); }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    int CountOf(const std::string& text) const
    {
        int n = 0;
        for (const std::string& t : Texts())
            n += t == text;
        return n;
    }

private:
    // Runs on the thread that logs, hence the lock. A null text is stored as an empty one, so the
    // event still counts.
    static int Add(const char* text, void* self, std::int16_t)
    {
        auto* log = static_cast<CEventLog*>(self);
        std::lock_guard lock(log->m_mutex);
        log->m_texts.push_back(text ? text : "");
        return 0;
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A per-user tree in a temporary home, a headless UI loop on this thread, scripted boxes, the
// processor and the catalogue.
class SchemeFixture : public ::testing::Test {
protected:
    SchemeFixture()
    {
        env.set("HOME", home.path().c_str());
        env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
        env.set("XDG_DOCUMENTS_DIR", (home.path() + "/docs").c_str());
        std::filesystem::create_directories(home.path() + "/config/Orbelan/Plotara/defprofiles");
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
    }
    ~SchemeFixture() override
    {
        // A test that ended early may leave the processor running; it is stopped before the
        // members it works with are destroyed.
        if (processor.Active())
            processor.ThreadStop(5000);
        // The destructor body runs before the members go, so the global pointers are cleared while
        // dialogs and ui still exist.
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }

    // The header declares windows-1251, so text beyond ASCII in xml has to be passed in that
    // encoding.
    std::string Write(const std::string& name, const std::string& xml)
    {
        const std::string path = home.path() + "/" + name;
        WriteFile(path, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + xml);
        return path;
    }

    std::string DefaultProfile(const std::string& baseName) const
    {
        return home.path() + "/config/Orbelan/Plotara/defprofiles/" + baseName + ".plp";
    }

    // Runs the UI loop until `done` (at most 60 s); true when done.
    static bool PumpFor(const std::function<bool()>& done)
    {
        return Platform::PumpUntil(done, std::chrono::seconds(60));
    }

    std::vector<std::string> BoxCaptions() const
    {
        std::vector<std::string> captions;
        for (const auto& box : dialogs.shown())
            captions.push_back(box.caption);
        return captions;
    }

    // The order matters: members are destroyed from the last to the first. The catalogue holds the
    // addresses of environment and processor and deletes leftover nodes, so it is declared after
    // both.
    TempFolder home;
    ScopedEnv env;
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    CFakeEnvironment environment;
    Controller::CProcessor processor;
    CTestCatalogue catalogue{&environment, &processor};
};

} // namespace roottest
