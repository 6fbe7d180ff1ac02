#pragma once
// The factory of the built-in node classes: a scheme used as a node, and its input and output
// ports. It stands first in the catalogue (class indices 0 to 2).

#include <string>
#include <vector>

#include "Controller/Export.h"
#include "Controller/IModulesFactory.h"
#include "Controller/Processor.h"
#include "FlowCore/Environment.h"

namespace Controller {

class CONTROLLER_API CModulesFactoryInternal : public IModulesFactory {
public:
    // Builds the node of built-in class `index` (0 nested scheme, 1 input port, 2 output port)
    // for `catalogue`, `environment` and `processor`; null when it cannot.
    using NodeMaker = FlowCore::IBasePluginInterface* (*)(int index, IModulesFactory* catalogue,
                                                          FlowCore::IEnvironmentInterface* environment,
                                                          IProcessor* processor);
    // Installs a maker in place of the built-in classes for every internal factory (for tests;
    // null brings the built-in classes back). The built-in classes are made in
    // ModulesFactoryInternal.cpp.
    static void SetNodeMaker(NodeMaker maker);

    // None of the three is owned; they are handed to every nested scheme made here.
    CModulesFactoryInternal(IModulesFactory* catalogue,
                            FlowCore::IEnvironmentInterface* environment, IProcessor* processor);
    ~CModulesFactoryInternal() override;

    // "info".
    std::string GetInfoString() override;
    // 3.
    int Count() override;
    // "TPluginScheme", "TPluginSchemeInput", "TPluginSchemeOutput"; empty for other indices.
    std::string GetClass(int index) override;
    // The same file, version and description for every index.
    std::string GetFileName(int index) override;
    std::string GetVersion(int index) override;
    std::string GetDescription(int index) override;
    // Makes and names the node: 0; PLT_ERROR_NO_CLASS for another index; PLT_ERROR_UNKNOWN when
    // the node cannot be made. No node on failure.
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                       const char* name) override;
    // Deletes a node made here: 0; PLT_ERROR_NO_MODULE for any other node.
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override;

private:
    IModulesFactory* m_catalogue;
    FlowCore::IEnvironmentInterface* m_environment;
    IProcessor* m_processor;
    std::vector<FlowCore::IBasePluginInterface*> m_instances;
};

} // namespace Controller
