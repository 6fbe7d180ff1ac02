/*
 * Supplies a scheme with nodes that cover three outcomes of asking for an automation object: an
 * object, none, and an exception. The XML built at the end names the same classes that the factory
 * makes, so a scheme manager given both can open it. The factory's list of nodes is the shared
 * state: creation adds to it, destruction takes from it, and its size tells a test whether a
 * closed scheme gave its nodes back.
 */
#pragma once
// Node classes for the scheme automation suites and a module factory of them:
// TObjectNode has an automation object (the automation suites' test root, made with the node),
// TPlainNode has none, TThrowingNode throws when asked for it.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Controller/IModulesFactory.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Plugin.h"
#include "TestObjects.h"

namespace SchemeAutomationTest {

// The lifecycle hooks return 0, which counts as success, and ignore their XML, so a scheme can
// open with these nodes without real parameters.
class TQuietNode : public FlowCore::CBasePlugin {
protected:
    int Register(PLCore::CXmlNode) override { return 0; }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }
};

class TObjectNode final : public TQuietNode {
    PL_NODE_CLASS(TObjectNode)
    TObjectNode() : m_object(Platform::MakeObject<AutomationTest::TestRoot>()) {}
    Platform::IDispatch* GetAutomationInterface() override
    {
        Platform::IDispatch* dispatch = m_object->dispatch();
        // The caller gets a reference of its own and has to release or adopt it; m_object keeps
        // the node's reference.
        dispatch->AddRef();
        return dispatch;
    }
    AutomationTest::TestRoot* Object() const { return m_object.get(); }

private:
    Platform::Ptr<AutomationTest::TestRoot> m_object;
};

class TPlainNode final : public TQuietNode {
    PL_NODE_CLASS(TPlainNode)
};

class TThrowingNode final : public TQuietNode {
    PL_NODE_CLASS(TThrowingNode)
    Platform::IDispatch* GetAutomationInterface() override
    {
        throw std::runtime_error("no access to node " + Name());
    }
};

class CNodeFactory final : public Controller::IModulesFactory {
public:
    ~CNodeFactory() override
    {
        for (FlowCore::IBasePluginInterface* node : m_nodes)
            delete node;
    }
    std::string GetInfoString() override { return "automation test nodes"; }
    int Count() override { return 3; }
    std::string GetClass(int index) override
    {
        // The index order here has to stay in step with CreateInstance and with the number given
        // by Count().
        switch (index) {
        case 0: return TObjectNode::StaticClassName();
        case 1: return TPlainNode::StaticClassName();
        case 2: return TThrowingNode::StaticClassName();
        default: return {};
        }
    }
    std::string GetFileName(int) override { return {}; }
    std::string GetVersion(int) override { return {}; }
    std::string GetDescription(int) override { return {}; }
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index, const char* name) override
    {
        // Cleared first, so an index outside 0 to 2 returns the error with a null node and nothing
        // added to the list.
        node = nullptr;
        if (index == 0)
            node = new TObjectNode();
        else if (index == 1)
            node = new TPlainNode();
        else if (index == 2)
            node = new TThrowingNode();
        else
            return FlowCore::PLT_ERROR_NO_CLASS;
        node->SetName(name);
        m_nodes.push_back(node);
        return 0;
    }
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override
    {
        // A pointer that is not in the list is refused without being dereferenced.
        const auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
        if (it == m_nodes.end())
            return FlowCore::PLT_ERROR_NO_MODULE;
        // Taken off the list before the delete, so the destructor does not delete the node a
        // second time.
        m_nodes.erase(it);
        delete node;
        return 0;
    }
    std::size_t Live() const { return m_nodes.size(); }

private:
    std::vector<FlowCore::IBasePluginInterface*> m_nodes;
};

// A scheme file of one node of each class: "Node A" (object), "Plain" (none), "Broken" (throws).
inline std::string ObjectsSchemeXml(const std::string& name, int version)
{
    // The header declares windows-1251, but the text keeps the encoding of name, so a caller
    // passing UTF-8 converts the result before writing it. name goes in unescaped and must hold no
    // quotes or markup.
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<scheme name=\"" + name +
           "\" version=\"" + std::to_string(version) +
           "\"><node name=\"Node A\" class=\"TObjectNode\"><parameters/></node>"
           "<node name=\"Plain\" class=\"TPlainNode\"><parameters/></node>"
           "<node name=\"Broken\" class=\"TThrowingNode\"><parameters/></node></scheme>";
}

} // namespace SchemeAutomationTest
