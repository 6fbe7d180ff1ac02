#include "DiagramKit/PropertiesList.h"

namespace DiagramKit {

namespace {
const char* Name(const char* name)
{
    return name ? name : "";
}
} // namespace

CPropertiesList::CPropertiesList() = default;
CPropertiesList::~CPropertiesList() = default;

bool CPropertiesList::HasProperty(const char* name)
{
    return m_Doubles.count(Name(name)) != 0 || m_Strings.count(Name(name)) != 0;
}

void CPropertiesList::SetDoubleProperty(const char* name, double value)
{
    m_Doubles[Name(name)] = value;
}

void CPropertiesList::SetStringProperty(const char* name, const char* value)
{
    m_Strings[Name(name)] = value ? value : "";
}

double CPropertiesList::GetDoubleProperty(const char* name)
{
    return m_Doubles[Name(name)];
}

const char* CPropertiesList::GetStringProperty(const char* name)
{
    return m_Strings[Name(name)].c_str();
}

} // namespace DiagramKit
