#pragma once
// The catalogue of node classes through which every scheme creates and destroys its nodes.
//
// Classes are addressed by zero-based index, 0 to Count() - 1. A scheme finds a class by walking
// GetClass() from index 0 and taking the first exact match of the name, creates the node with
// CreateInstance() and later destroys it with DestroyInstance() on the same catalogue. A node
// belongs to the catalogue (and through it to the library that built it) from creation to
// destruction; a scheme only holds the pointer.

#include <string>

#include "Controller/Export.h"

namespace FlowCore {
class IBasePluginInterface;
}

namespace Controller {

class CONTROLLER_API IModulesFactory {
public:
    // A text describing the factory.
    virtual std::string GetInfoString() = 0;
    // Number of node classes offered.
    virtual int Count() = 0;
    // Class name of a class.
    virtual std::string GetClass(int index) = 0;
    // File of the library that holds the class.
    virtual std::string GetFileName(int index) = 0;
    // Version text of that file.
    virtual std::string GetVersion(int index) = 0;
    // Description text of that file.
    virtual std::string GetDescription(int index) = 0;
    // Makes a node of the class and names it. 0 with the node in `node`; any other result
    // leaves `node` null.
    virtual int CreateInstance(FlowCore::IBasePluginInterface*& node, int index,
                               const char* name) = 0;
    // Destroys a node this factory made: 0, or PLT_ERROR_NO_MODULE (nothing changes) for a node
    // it did not make.
    virtual int DestroyInstance(FlowCore::IBasePluginInterface* node) = 0;
    virtual ~IModulesFactory();
};

} // namespace Controller
