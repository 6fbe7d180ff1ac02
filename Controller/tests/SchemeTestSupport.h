#pragma once
// Fixtures of the scheme suites: a headless UI loop with scripted message boxes, a temporary
// folder, scheme texts, packing, an event-log recorder and a processor that only records.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "Controller/PacketQueue.h"
#include "Controller/Processor.h"
#include "Controller/SchemeManager.h"
#include "FlowCore/Environment.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

namespace schemetest {

using ::ScriptedUi;

// Every event logged while it lives.
class CEventRecorder {
public:
    CEventRecorder() { PLCore::LogEventSubscribe(&CEventRecorder::Callback, this); }
    ~CEventRecorder() { PLCore::LogEventUnsubscribe(&CEventRecorder::Callback, this); }
    CEventRecorder(const CEventRecorder&) = delete;
    CEventRecorder& operator=(const CEventRecorder&) = delete;

    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_texts.clear();
    }
    bool Contains(const std::string& text) const
    {
        for (const auto& t : Texts())
            if (t == text)
                return true;
        return false;
    }

private:
    static int Callback(const char* text, void* context, std::int16_t)
    {
        auto* self = static_cast<CEventRecorder*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_texts.emplace_back(text ? text : "");
        return 0;
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

using ::TempFolder;

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    WriteFile(path, bytes);
}

// The packed form: "PLZ" 0x01, then one zlib stream of the text.
inline std::string Pack(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    out.resize(size);
    return std::string("PLZ\x01", 4) + out;
}

// <?xml?> and <scheme> around `body`.
inline std::string SchemeXml(const std::string& body, const std::string& attributes =
                                                          "name=\"Test scheme\" version=\"3\"")
{
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<scheme " + attributes + ">" +
           body + "</scheme>";
}

// Generator "gen" wired to counter "cnt" through a queue of 20.
inline std::string TwoNodeScheme(const std::string& generatorParameters = "count=\"1000\"",
                                 const std::string& counterParameters = "")
{
    return SchemeXml("<node name=\"gen\" class=\"TTestGenerator\"><parameters " +
                     generatorParameters +
                     "/><output name=\"out\"><link node=\"cnt\" linkpoint=\"in\" queue=\"20\"/>"
                     "</output></node>"
                     "<node name=\"cnt\" class=\"TTestCounter\"><parameters " +
                     counterParameters + "/></node>");
}

// A processor that records what it is told and runs nothing.
class CRecordingProcessor : public Controller::IProcessor {
public:
    void AddNotification(FlowCore::ISubscriber* subscription) override
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back("deliver:" + subscription->GetInLinkPoint()->GetPlugin()->Name());
    }
    void AddNotification(FlowCore::IBasePluginInterface* node) override
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back("step:" + node->Name());
    }
    void ClearModuleNotifications(FlowCore::IBasePluginInterface* node) override
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back("clear:" + node->Name());
    }
    bool ModuleWaitsPostMessage(FlowCore::IBasePluginInterface*) override { return false; }

    std::vector<std::string> Log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_log.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
};

// A scheme whose running flag the test sets, as the root scheme does when it starts.
class CTestScheme : public Controller::CSchemeManager {
public:
    using CSchemeManager::CSchemeManager;
    void SetInitialized(bool initialized) { m_bInitialized = initialized; }
    std::size_t QueueCount() const { return queues.size(); }
};

// A window stand-in: the nodes only keep the pointer.
inline FlowCore::TWinControl* FakeParent()
{
    static int window;
    return reinterpret_cast<FlowCore::TWinControl*>(&window);
}

} // namespace schemetest
