/*
 * Makes generator and counter nodes by index, gives each the shared journal and a name, and keeps
 * ownership until the node is handed back or the factory dies. The list of live nodes decides what
 * may be destroyed, while a separate running total lets tests see how many were ever made.
 */
#pragma once
// A module factory of the two test node classes, built into the test program itself.

#include <algorithm>
#include <string>
#include <vector>

#include "Controller/IModulesFactory.h"
#include "FlowCore/ErrorCodes.h"
#include "TestNodes.h"

namespace schemetest {

class CTestFactory : public Controller::IModulesFactory {
public:
    explicit CTestFactory(CJournal* journal = nullptr) : m_journal(journal) {}
    ~CTestFactory() override
    {
        // Nodes that nobody handed back are deleted here, newest first, so pointers to them end
        // with the factory.
        while (!m_instances.empty()) {
            delete m_instances.back();
            m_instances.pop_back();
        }
    }

    std::string GetInfoString() override { return "test"; }
    int Count() override { return 2; }
    std::string GetClass(int index) override
    {
        switch (index) {
        case 0: return TTestGenerator::StaticClassName();
        case 1: return TTestCounter::StaticClassName();
        default: return {};
        }
    }
    std::string GetFileName(int) override { return {}; }
    std::string GetVersion(int) override { return {}; }
    std::string GetDescription(int) override { return {}; }

    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                       const char* name) override
    {
        // Cleared first, so an unknown index leaves the caller with null beside the error code.
        node = nullptr;
        CJournalNode* made = nullptr;
        if (index == 0)
            made = new TTestGenerator();
        else if (index == 1)
            made = new TTestCounter();
        else
            return FlowCore::PLT_ERROR_NO_CLASS;
        made->SetJournal(m_journal);
        made->SetName(name);
        m_instances.push_back(made);
        ++m_made;
        node = made;
        return 0;
    }

    int DestroyInstance(FlowCore::IBasePluginInterface* node) override
    {
        // Only a node still in the list is deleted. A foreign pointer, or one already destroyed,
        // gets PLT_ERROR_NO_MODULE and is not touched.
        auto it = std::find(m_instances.begin(), m_instances.end(), node);
        if (it == m_instances.end())
            return FlowCore::PLT_ERROR_NO_MODULE;
        m_instances.erase(it);
        delete node;
        return 0;
    }

    std::size_t Live() const { return m_instances.size(); }
    // Nodes made so far.
    std::size_t Made() const { return m_made; }

private:
    // Borrowed, may be null; it must outlive the nodes, which write to it.
    CJournal* m_journal;
    std::vector<FlowCore::IBasePluginInterface*> m_instances;
    // Never goes down: after three creations and one destruction Made() is 3 and Live() is 2.
    std::size_t m_made = 0;
};

} // namespace schemetest
