#pragma once
// The keeper's automation interfaces, as its object serves them and clients describe them.

#include <cstdint>
#include <string>

#include "Platform/Automation.h"

namespace MatrixKeeper {

using namespace Platform;

// The events interface declares no events.
class IMatrixKeeper_COMEvents : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{F30F1B2B-8645-4940-A82C-E16D4D543DEA}");
};

class IMatrixKeeper_COM : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{984A0379-63DD-4BE5-BB9C-7DAC05ADCFB1}");
    static const InterfaceInfo& info();

    // 1: loads the file as the node's table.
    virtual HRESULT Load(const std::string& sFileName) = 0;
    // 2: a table of two columns from two arrays of doubles of one length.
    virtual HRESULT SetData(const Variant& Column1, const Variant& Column2) = 0;
    // 4: a table of one column.
    virtual HRESULT SetArray(const Variant& Column1) = 0;
    // 3: the table's row count.
    virtual HRESULT get_RowCount(std::int32_t* Value) = 0;
    // 5: saves the node's table.
    virtual HRESULT Save(const std::string& sFileName) = 0;
};

inline const InterfaceInfo& IMatrixKeeper_COM::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IMatrixKeeper_COM>("IMatrixKeeper_COM")
                                        .method(1, "Load", &IMatrixKeeper_COM::Load)
                                        .method(2, "SetData", &IMatrixKeeper_COM::SetData)
                                        .method(4, "SetArray", &IMatrixKeeper_COM::SetArray)
                                        .get(3, "RowCount", &IMatrixKeeper_COM::get_RowCount)
                                        .method(5, "Save", &IMatrixKeeper_COM::Save)
                                        .build();
    return i;
}

} // namespace MatrixKeeper
