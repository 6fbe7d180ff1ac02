#include "Controller/ModulesFactoryInternal.h"

#include <algorithm>

#include "Controller/PluginSchemeManager.h"
#include "Controller/PluginSchemePort.h"
#include "FlowCore/ErrorCodes.h"

namespace Controller {

namespace {
constexpr const char* kClasses[] = {"TPluginScheme", "TPluginSchemeInput", "TPluginSchemeOutput"};
constexpr int kClassCount = 3;
} // namespace

CModulesFactoryInternal::CModulesFactoryInternal(IModulesFactory* owner,
                                                 FlowCore::IEnvironmentInterface* environment,
                                                 IProcessor* processor)
    : m_owner(owner), m_environment(environment), m_processor(processor)
{
}

CModulesFactoryInternal::~CModulesFactoryInternal()
{
    while (!m_instances.empty())
        DestroyInstance(m_instances.back());
}

std::string CModulesFactoryInternal::GetInfoString() { return "info"; }
int CModulesFactoryInternal::Count() { return kClassCount; }

std::string CModulesFactoryInternal::GetClass(int index)
{
    return index >= 0 && index < kClassCount ? kClasses[index] : "";
}

std::string CModulesFactoryInternal::GetFileName(int) { return "Controller.dll"; }
std::string CModulesFactoryInternal::GetVersion(int) { return "1.0"; }
std::string CModulesFactoryInternal::GetDescription(int) { return "Internal module"; }

int CModulesFactoryInternal::CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                                            const char* name)
{
    node = nullptr;
    switch (index) {
    case 0:
        node = new CPluginSchemeManager(m_owner, m_environment, m_processor);
        break;
    case 1:
        node = new TPluginSchemePort(false);
        break;
    case 2:
        node = new TPluginSchemePort(true);
        break;
    default:
        return FlowCore::PLT_ERROR_NO_CLASS;
    }
    m_instances.push_back(node);
    node->SetName(name);
    return 0;
}

int CModulesFactoryInternal::DestroyInstance(FlowCore::IBasePluginInterface* node)
{
    const auto it = std::find(m_instances.begin(), m_instances.end(), node);
    if (!node || it == m_instances.end())
        return FlowCore::PLT_ERROR_NO_MODULE;
    m_instances.erase(it);
    delete node;
    return 0;
}

} // namespace Controller
