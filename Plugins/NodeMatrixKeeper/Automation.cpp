// The keeper's automation object, MatrixKeeper_COM (interface IMatrixKeeper_COM): a controlling
// program loads or saves the node's table, replaces it with one or two columns of numbers, and
// asks for its row count. Clients reach it through the scheme object's Plugin property; its
// calls run on the user-interface thread.
#include <memory>
#include <stdexcept>

#include "NodeKit/NodeAutomation.h"
#include "NodeMatrixKeeper.h"
#include "Platform/Automation.h"
#include "MatrixKeeperAutomation.h"

namespace MatrixKeeper {

using namespace Platform;

namespace {

constexpr const char* kProgId = "NodeMatrixKeeper.MatrixKeeper_COM";

// A one-dimensional array of doubles, or null.
const std::vector<double>* DoublesOf(const Variant& argument)
{
    const Variant& value = argument.deref();
    return value.type() == VarType::DoubleArray ? &value.doubles() : nullptr;
}

} // namespace

// The library and class of the object, as clients name them.
inline constexpr Guid kLibraryId = Guid::fromLiteral("{7F33863E-D15C-4E61-9622-21B08488032A}");
inline constexpr Guid kClassId = Guid::fromLiteral("{C190DCCF-5170-40B7-89DC-590D70BD64EF}");

class TMatrixKeeper_COMImpl final
    : public NodeKit::NodeDispatchObject<IMatrixKeeper_COM, TNodeMatrixKeeper> {
public:
    explicit TMatrixKeeper_COMImpl(TNodeMatrixKeeper* node) : NodeDispatchObject(node, kProgId)
    {
        addConnectionPoint(IMatrixKeeper_COMEvents::iid, 1);
    }

    HRESULT Load(const std::string& sFileName) override
    {
        if (!m_node)
            return E_POINTER;
        // The reader's -1 is a file that cannot be opened: only an empty name is an invalid
        // argument.
        if (sFileName.empty())
            return E_INVALIDARG;
        return guard(IMatrixKeeper_COM::iid, [&] {
            return m_node->LoadMatrixFromFile(sFileName) == 0 ? S_OK : E_FAIL;
        });
    }

    HRESULT Save(const std::string& sFileName) override
    {
        if (!m_node)
            return E_POINTER;
        return guard(IMatrixKeeper_COM::iid, [&] {
            const int result = m_node->SaveMatrixToFile(sFileName, m_node->GetMatrix());
            return result == 0 ? S_OK : result == -1 ? E_INVALIDARG : E_FAIL;
        });
    }

    HRESULT SetData(const Variant& Column1, const Variant& Column2) override
    {
        if (!m_node)
            return E_POINTER;
        const std::vector<double>* first = DoublesOf(Column1);
        const std::vector<double>* second = DoublesOf(Column2);
        if (!first || !second || first->size() != second->size())
            return E_INVALIDARG;
        return SetColumns({first, second});
    }

    HRESULT SetArray(const Variant& Column1) override
    {
        if (!m_node)
            return E_POINTER;
        const std::vector<double>* first = DoublesOf(Column1);
        if (!first)
            return E_INVALIDARG;
        return SetColumns({first});
    }

    HRESULT get_RowCount(std::int32_t* Value) override
    {
        if (!m_node)
            return E_POINTER;
        return guard(IMatrixKeeper_COM::iid, [&] {
            const FlowCore::CDoubleMatrix* matrix = m_node->GetMatrix();
            if (Value)
                *Value = matrix ? static_cast<std::int32_t>(matrix->Rows()) : 0;
            return S_OK;
        });
    }

private:
    ~TMatrixKeeper_COMImpl() override = default;

    HRESULT SetColumns(std::initializer_list<const std::vector<double>*> columns)
    {
        auto matrix = std::make_unique<FlowCore::CDoubleMatrix>();
        for (const std::vector<double>* values : columns) {
            auto* column = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values->size()));
            for (std::size_t i = 0; i < values->size(); ++i)
                column->SetValue(static_cast<std::uint32_t>(i), (*values)[i]);
            if (matrix->InsertColumn(column) != 0) {
                delete column;
                return E_INVALIDARG;
            }
        }
        m_node->SetMatrix(matrix.release());
        return S_OK;
    }
};

IDispatch* AutomationDispatch(TMatrixKeeper_COMImpl*& slot, TNodeMatrixKeeper* node)
{
    return NodeKit::AutomationDispatch(slot, [node] { return MakeObject<TMatrixKeeper_COMImpl>(node); });
}

void ReleaseAutomationObject(TMatrixKeeper_COMImpl*& slot)
{
    NodeKit::ReleaseAutomationObject(slot);
}

} // namespace MatrixKeeper
