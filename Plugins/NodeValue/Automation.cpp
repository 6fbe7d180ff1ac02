// The node's automation object, Value_COM: values by index and their confirmation with the
// device.
#include "NodeKit/NodeAutomation.h"
#include "NodeValue.h"
#include "ValueAutomation.h"

namespace NodeValue {

using namespace Platform;

// Holds one pointer to the node it serves, null once the node let go of it; a call after that
// fails with E_POINTER. Every member runs on the user-interface thread.
class TValue_COMImpl final : public DispatchObject<IValue_COM> {
public:
    explicit TValue_COMImpl(TNodeValue* node) : m_node(node) { setErrorSource(kValueProgId); }

    void Detach() { m_node = nullptr; }

    HRESULT get_Value(std::int32_t Index, double* Value) override
    {
        return guard(IValue_COM::iid, [&]() -> HRESULT {
            if (Value)
                *Value = 0.0;
            if (!m_node)
                return E_POINTER;
            double value = 0;
            if (!m_node->GetValue(Index, value))
                return E_INVALIDARG;
            if (Value)
                *Value = value;
            return S_OK;
        });
    }

    HRESULT put_Value(std::int32_t Index, double Value) override
    {
        return guard(IValue_COM::iid, [&]() -> HRESULT {
            if (!m_node)
                return E_POINTER;
            return m_node->PutValue(Index, Value) ? S_OK : E_INVALIDARG;
        });
    }

    HRESULT Validate(std::int32_t* Result) override
    {
        return guard(IValue_COM::iid, [&]() -> HRESULT {
            if (!m_node) {
                if (Result)
                    *Result = E_POINTER;
                return E_POINTER;
            }
            const int result = m_node->Validate();
            if (Result)
                *Result = result;
            return S_OK;
        });
    }

private:
    ~TValue_COMImpl() override = default;

    TNodeValue* m_node;
};

IDispatch* TNodeValue::GetAutomationInterface()
{
    return NodeKit::AutomationDispatch(m_automation,
                                       [this] { return MakeObject<TValue_COMImpl>(this); });
}

void TNodeValue::ReleaseAutomation()
{
    NodeKit::ReleaseAutomationObject(m_automation);
}

} // namespace NodeValue
