#include "Controller/ModulesFactoryInternal.h"

#include <algorithm>
#include <atomic>

#include "Controller/PluginSchemeManager.h"
#include "Controller/PluginSchemePort.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Plugin.h"

namespace Controller {

namespace {

const char* const kClassNames[] = {"TPluginScheme", "TPluginSchemeInput", "TPluginSchemeOutput"};
constexpr int kClassCount = 3;

// The built-in node classes, by index: a scheme used as a node, its input port, its output
// port. A nested scheme shares the catalogue, environment and processor of this factory.
FlowCore::IBasePluginInterface* MakeBuiltInNode(int index, IModulesFactory* catalogue,
                                                FlowCore::IEnvironmentInterface* environment,
                                                IProcessor* processor)
{
    switch (index) {
    case 0: return new CPluginSchemeManager(catalogue, environment, processor);
    case 1: return new TPluginSchemePort(false);
    case 2: return new TPluginSchemePort(true);
    default: return nullptr;
    }
}

// A maker installed in place of MakeBuiltInNode (tests), or null.
std::atomic<CModulesFactoryInternal::NodeMaker> g_maker{nullptr};

} // namespace

void CModulesFactoryInternal::SetNodeMaker(NodeMaker maker)
{
    g_maker.store(maker);
}

CModulesFactoryInternal::CModulesFactoryInternal(IModulesFactory* catalogue,
                                                 FlowCore::IEnvironmentInterface* environment,
                                                 IProcessor* processor)
    : m_catalogue(catalogue), m_environment(environment), m_processor(processor)
{
}

// Nodes still alive belong to schemes that were not closed; a nested scheme destroys its own
// nodes through the catalogue, which may already be gone, so they are left alone.
CModulesFactoryInternal::~CModulesFactoryInternal() = default;

std::string CModulesFactoryInternal::GetInfoString()
{
    return "info";
}

int CModulesFactoryInternal::Count()
{
    return kClassCount;
}

std::string CModulesFactoryInternal::GetClass(int index)
{
    return index >= 0 && index < kClassCount ? kClassNames[index] : "";
}

std::string CModulesFactoryInternal::GetFileName(int)
{
    return "libController.so";
}

std::string CModulesFactoryInternal::GetVersion(int)
{
    return "1.0";
}

std::string CModulesFactoryInternal::GetDescription(int)
{
    return "Internal module";
}

int CModulesFactoryInternal::CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                                            const char* name)
{
    node = nullptr;
    if (index < 0 || index >= kClassCount)
        return FlowCore::PLT_ERROR_NO_CLASS;
    const NodeMaker maker = g_maker.load();
    FlowCore::IBasePluginInterface* made =
        maker ? maker(index, m_catalogue, m_environment, m_processor)
              : MakeBuiltInNode(index, m_catalogue, m_environment, m_processor);
    if (!made)
        return FlowCore::PLT_ERROR_UNKNOWN;
    made->SetName(name ? name : "");
    m_instances.push_back(made);
    node = made;
    return 0;
}

int CModulesFactoryInternal::DestroyInstance(FlowCore::IBasePluginInterface* node)
{
    auto it = std::find(m_instances.rbegin(), m_instances.rend(), node);
    if (it == m_instances.rend())
        return FlowCore::PLT_ERROR_NO_MODULE;
    m_instances.erase(std::next(it).base());
    delete node;
    return 0;
}

} // namespace Controller
