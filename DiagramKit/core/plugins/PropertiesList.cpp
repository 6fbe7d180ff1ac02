#include "DiagramKit/PropertiesList.h"

#include <cstring>
#include <type_traits>

namespace DiagramKit {

namespace {

const char* Name(const char* name)
{
    return name ? name : "";
}

// The entry of a name among the first `used` ones; null when it is not there.
template <class Container>
auto* Find(Container& entries, std::size_t used, const char* name)
{
    for (std::size_t i = 0; i < used; ++i)
        if (std::strcmp(entries[i].name.c_str(), name) == 0)
            return &entries[i];
    return static_cast<decltype(&entries[0])>(nullptr);
}

// The value of a name, entered empty after the first `used` entries when it is not there
// (the entry there, if any, keeps its storage).
template <class Container>
auto& Value(Container& entries, std::size_t& used, const char* name)
{
    if (auto* found = Find(entries, used, name))
        return found->value;
    if (used == entries.size())
        entries.emplace_back();
    auto& entry = entries[used++];
    entry.name.assign(name);
    if constexpr (std::is_same_v<decltype(entry.value), std::string>)
        entry.value.clear();
    else
        entry.value = {};
    return entry.value;
}

} // namespace

CPropertiesList::CPropertiesList() = default;
CPropertiesList::~CPropertiesList() = default;

bool CPropertiesList::HasProperty(const char* name)
{
    return Find(m_Doubles, m_DoublesUsed, Name(name)) ||
           Find(m_Strings, m_StringsUsed, Name(name));
}

void CPropertiesList::SetDoubleProperty(const char* name, double value)
{
    Value(m_Doubles, m_DoublesUsed, Name(name)) = value;
}

void CPropertiesList::SetStringProperty(const char* name, const char* value)
{
    Value(m_Strings, m_StringsUsed, Name(name)).assign(value ? value : "");
}

double CPropertiesList::GetDoubleProperty(const char* name)
{
    return Value(m_Doubles, m_DoublesUsed, Name(name));
}

const char* CPropertiesList::GetStringProperty(const char* name)
{
    return Value(m_Strings, m_StringsUsed, Name(name)).c_str();
}

void CPropertiesList::Clear()
{
    m_DoublesUsed = 0;
    m_StringsUsed = 0;
}

} // namespace DiagramKit
