// The driver's client declarations beside the descriptions of the servers built in this tree:
// interface id, name, and each member's DISPID, name, kind, parameters and result.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "Controller/SchemeAutomation.h"
#include "DetectorAutomation.h"
#include "DiagramKit/DiagramAutomation.h"
#include "FltTimeDomainAutomation.h"
#include "FreqAutomation.h"
#include "MatrixKeeperAutomation.h"
#include "RunWizardAutomation.h"
#include "ScpiSna/Interfaces.h"
#include "ValueAutomation.h"
#include "VisaAutomation.h"

namespace {

using Platform::InterfaceInfo;
using Platform::MemberInfo;
using Platform::ParamInfo;

// Gives the type's integer code, or "any" in place of the code, with "&" added when the parameter
// is passed by reference. The type code of an "any" parameter is left out, so two such parameters
// compare equal even if their codes differ.
std::string Describe(const ParamInfo& p)
{
    std::ostringstream s;
    s << (p.any ? std::string("any") : std::to_string(int(p.type))) << (p.byRef ? "&" : "");
    return s.str();
}

// One line per member, in DISPID and kind order, so that two descriptions compare as texts.
std::string Describe(const InterfaceInfo& info)
{
    // The lines are sorted as text, so id 10 comes before id 2. What matters is that both sides
    // end in the same order, which makes the comparison independent of the order in which members
    // were declared.
    std::vector<std::string> lines;
    for (const MemberInfo& m : info.members()) {
        std::ostringstream s;
        s << m.id << " " << m.name << " kind " << int(m.kind) << " (";
        for (const ParamInfo& p : m.params)
            s << Describe(p) << ",";
        s << ")";
        // The result type is described under this flag alone, so a member without a result adds
        // nothing here, whatever its result field holds.
        if (m.hasResult)
            s << " -> " << Describe(m.result);
        s << (m.outByRef ? " out-by-ref" : "");
        lines.push_back(s.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string all = info.name() + " " + info.iid().toString() + "\n";
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

struct Pair {
    const char* name;
    const InterfaceInfo& client;
    const InterfaceInfo& server;
};

TEST(ClientInterfaces, EqualTheServersDescriptions)
{
    const Pair pairs[] = {
        {"ISchemeManager", ScpiSna::ISchemeManager::info(), Controller::ISchemeManager::info()},
        {"IVISA_COM", ScpiSna::IVISA_COM::info(), NodeVISA::IVISA_COM::info()},
        {"IValue_COM", ScpiSna::IValue_COM::info(), NodeValue::IValue_COM::info()},
        {"IMatrixKeeper_COM", ScpiSna::IMatrixKeeper_COM::info(), MatrixKeeper::IMatrixKeeper_COM::info()},
        {"IDetector_COM", ScpiSna::IDetector_COM::info(), NodeDetector::IDetector_COM::info()},
        {"IFreq_COM", ScpiSna::IFreq_COM::info(), NodeFreq::IFreq_COM::info()},
        {"IRunWizard_COM", ScpiSna::IRunWizard_COM::info(), RunWizard::IRunWizard_COM::info()},
        {"IDiagramControl_COM", ScpiSna::IDiagramControl_COM::info(), DiagramKit::IDiagramControl_COM::info()},
        {"IDiagram_COM", ScpiSna::IDiagram_COM::info(), DiagramKit::IDiagram_COM::info()},
        {"ITrace_COM", ScpiSna::ITrace_COM::info(), DiagramKit::ITrace_COM::info()},
        {"ITrace_COMEvents", ScpiSna::ITrace_COMEvents::info(), DiagramKit::ITrace_COMEvents::info()},
        {"IMarker_COM", ScpiSna::IMarker_COM::info(), DiagramKit::IMarker_COM::info()},
        {"IFltTimeDomain_COM", ScpiSna::IFltTimeDomain_COM::info(),
         DiagramKit::IFltTimeDomain_COM::info()},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        // The two descriptions must be separate objects. If both names led to one object, the
        // comparisons below would compare it with itself and prove nothing.
        EXPECT_NE(&p.client, &p.server);
        // The id is also part of the text compared next; checking it alone reports a wrong id
        // apart from a difference in the members.
        EXPECT_EQ(p.client.iid(), p.server.iid());
        EXPECT_EQ(Describe(p.client), Describe(p.server));
    }
}

TEST(ClientInterfaces, EveryDeclarationHasATypedProxyAndItsOwnId)
{
    std::set<std::string> ids;
    for (const InterfaceInfo* info : ScpiSna::ClientInterfaces()) {
        SCOPED_TRACE(info->name());
        // insert() returns false in second for an id already in the set, so a duplicate fails
        // under the name of the later interface.
        EXPECT_TRUE(ids.insert(info->iid().toString()).second);
        EXPECT_FALSE(info->members().empty());
        // Event interfaces are implemented by the driver's sinks, the others called by it.
        const bool events = info->name().find("Events") != std::string::npos;
        // The factory must be null exactly when the name contains "Events", so a new event
        // interface has to carry that word in its name.
        EXPECT_EQ(info->proxyFactory() != nullptr, !events);
    }
    // Fixes the size of the list: adding or removing a client declaration means changing this
    // number. A repeated id would also lower it, since the set keeps one copy.
    EXPECT_EQ(ids.size(), 18u);
}

} // namespace
