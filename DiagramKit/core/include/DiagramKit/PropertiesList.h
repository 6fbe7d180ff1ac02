#pragma once
// Named numbers and texts that a trace hands to its dynamic filters with one block. Names are
// compared byte for byte.

#include <map>
#include <string>

#include "DiagramKit/Interfaces.h"

namespace DiagramKit {

class DIAGRAMKIT_API CPropertiesList : public IPropertiesList {
public:
    CPropertiesList();
    virtual ~CPropertiesList();
    bool HasProperty(const char* name) override;
    void SetDoubleProperty(const char* name, double value) override;
    void SetStringProperty(const char* name, const char* value) override;
    // An absent name is entered with 0.0.
    double GetDoubleProperty(const char* name) override;
    // An absent name is entered with an empty text. Valid until the property is set again or
    // the list dies.
    const char* GetStringProperty(const char* name) override;

private:
    std::map<std::string, std::string> m_Strings;
    std::map<std::string, double> m_Doubles;
};

} // namespace DiagramKit
