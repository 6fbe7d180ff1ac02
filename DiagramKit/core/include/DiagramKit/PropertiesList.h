#pragma once
// Named numbers and texts that a trace hands to its dynamic filters with one block. Names are
// compared byte for byte.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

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
    // An absent name is entered with an empty text. Valid until the property is set again,
    // the list is cleared or the list dies.
    const char* GetStringProperty(const char* name) override;
    // Forgets every property. The names' and texts' storage stays for the next ones, so a
    // list used for block after block allocates nothing once it has seen its names.
    void Clear();

private:
    template <class T>
    struct SEntry {
        std::string name;
        T value{};
    };

    // Entries [0, used) hold the properties; the ones after them only keep their storage.
    std::vector<SEntry<double>> m_Doubles;
    std::deque<SEntry<std::string>> m_Strings; // a deque keeps a text where it is
    std::size_t m_DoublesUsed = 0;
    std::size_t m_StringsUsed = 0;
};

} // namespace DiagramKit
