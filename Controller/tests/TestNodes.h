#pragma once
// Two node classes for the scheme suites, the fuzz target and the test plug-in libraries.
//
// TTestGenerator: output "out" (numbers), input "text" (strings, never read). Parameters
// (attributes of <parameters>): count (default 1000) numbers 0, 1, 2 ... to send, one per
// processing step, of which `initial` (default 0, at most 1000) already from its initialise
// step; ready="false" makes it never ready to be finalised. It saves nothing.
//
// TTestCounter: input "in" (numbers), output "out" (numbers, never written). Counts and sums
// the numbers it receives: in its processing step, or with gui="true" in a packet handler on
// the user-interface thread. Saves and restores count="..." and sum="..."; save="fail" makes
// its save step fail, save="throw" throw; a restore from an element with restore="throw" throws.
//
// Both write "init:<name>" and "final:<name>" to a journal when one is attached.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"

namespace schemetest {

class CJournal {
public:
    void Add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class CJournalNode : public FlowCore::CBasePlugin {
public:
    void SetJournal(CJournal* journal) { m_journal = journal; }

protected:
    void Note(const char* what)
    {
        if (m_journal)
            m_journal->Add(std::string(what) + ":" + Name());
    }

private:
    CJournal* m_journal = nullptr;
};

class TTestGenerator : public CJournalNode {
    PL_NODE_CLASS(TTestGenerator)

    bool GetReadyFinalize() override;
    int Sent() const { return m_sent.load(); }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;
    void Process() override;

private:
    // Sends the next number; false when the queue refused it (it is kept for the next step).
    bool SendNext();

    FlowCore::IOutLinkPoint* m_out = nullptr;
    FlowCore::CBasePacket* m_pending = nullptr;
    int m_count = 1000;
    int m_initial = 0;
    bool m_neverReady = false;
    std::atomic<int> m_sent{0};
};

class TTestCounter : public CJournalNode {
    PL_NODE_CLASS(TTestCounter)

    int Count() const { return m_count.load(); }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;
    void Process() override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;
    int Deserialize(PLCore::CXmlNode element, const char* name) override;

private:
    void OnPacket(FlowCore::ISubscriber* subscription, FlowCore::CBasePacket* packet,
                  bool& taken);
    void Take(const FlowCore::CBasePacket* packet);

    FlowCore::IInLinkPoint* m_in = nullptr;
    bool m_gui = false;
    std::string m_save = "ok";
    std::atomic<int> m_count{0};
    std::atomic<long long> m_sum{0};
};

} // namespace schemetest
