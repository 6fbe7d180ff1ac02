#pragma once
// The catalogue of the built-in node classes of nested schemes:
//   0 "TPluginScheme"        a scheme used as a node
//   1 "TPluginSchemeInput"   an input port of a nested scheme
//   2 "TPluginSchemeOutput"  an output port of a nested scheme
// Every nested scheme it makes gets the owning catalogue, the environment and the processor it
// was built with, so nested schemes at any depth share the root's.

#include <string>
#include <vector>

#include "Controller/Export.h"
#include "Controller/IModulesFactory.h"
#include "Controller/Processor.h"
#include "FlowCore/Environment.h"

namespace Controller {

class CONTROLLER_API CModulesFactoryInternal : public IModulesFactory {
public:
    CModulesFactoryInternal(IModulesFactory* owner, FlowCore::IEnvironmentInterface* environment,
                            IProcessor* processor);
    ~CModulesFactoryInternal() override;

    // "info".
    std::string GetInfoString() override;
    // 3.
    int Count() override;
    // The class name, or the empty text for an index outside the table.
    std::string GetClass(int index) override;
    // "Controller.dll", "1.0" and "Internal module" for every index.
    std::string GetFileName(int index) override;
    std::string GetVersion(int index) override;
    std::string GetDescription(int index) override;
    // 0 with the named node; PLT_ERROR_NO_CLASS and no node for an index outside the table.
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index, const char* name) override;
    // 0 for a node this factory made (deleted); PLT_ERROR_NO_MODULE for any other.
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override;

private:
    IModulesFactory* m_owner;
    FlowCore::IEnvironmentInterface* m_environment;
    IProcessor* m_processor;
    std::vector<FlowCore::IBasePluginInterface*> m_instances;
};

} // namespace Controller
