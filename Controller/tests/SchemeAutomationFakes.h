#pragma once
// A scheme as the automation object sees it, for suites that do without a scheme file.

#include <map>
#include <stdexcept>
#include <string>

#include "Controller/SchemeAutomation.h"

namespace SchemeAutomationTest {

// Nodes by name, each with its automation object or none. Asking for `throwingNode`, or for
// anything while `failing` is set, raises an exception.
class FakeScheme final : public Controller::ISchemeAutomationSource {
public:
    std::string description = "Test scheme";
    int version = 7;
    std::map<std::string, Platform::Ptr<Platform::IDispatch>> nodes;
    std::string throwingNode;
    bool failing = false;

    std::string GetDescription() override
    {
        check("description");
        return description;
    }
    int GetVersion() override
    {
        check("version");
        return version;
    }
    bool FindNodeObject(const std::string& name, Platform::Ptr<Platform::IDispatch>& object) override
    {
        check("node");
        if (!throwingNode.empty() && name == throwingNode)
            throw std::runtime_error("no access to node " + name);
        const auto it = nodes.find(name);
        if (it == nodes.end())
            return false;
        object = it->second;
        return true;
    }

private:
    void check(const std::string& what) const
    {
        if (failing)
            throw std::runtime_error("scheme broken: " + what);
    }
};

} // namespace SchemeAutomationTest
