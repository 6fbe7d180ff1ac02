// The node's automation object, Value_COM: values by index and their confirmation with the
// device.
#include "NodeKit/NodeAutomation.h"
#include "NodeValue.h"
#include "ValueAutomation.h"

namespace NodeValue {

using namespace Platform;

// Every member runs on the user-interface thread.
class TValue_COMImpl final : public NodeKit::NodeDispatchObject<IValue_COM, TNodeValue> {
public:
    explicit TValue_COMImpl(TNodeValue* node) : NodeDispatchObject(node, kValueProgId) {}

    HRESULT get_Value(std::int32_t Index, double* Value) override
    {
        // Zeroed before the node is asked, so a caller that ignores the result reads 0 for an
        // unknown index, not its own uninitialised memory.
        if (Value)
            *Value = 0.0;
        return OnNode([&](TNodeValue& node) -> HRESULT {
            double value = 0;
            if (!node.GetValue(Index, value))
                return E_INVALIDARG;
            if (Value)
                *Value = value;
            return S_OK;
        });
    }

    HRESULT put_Value(std::int32_t Index, double Value) override
    {
        // Only stores the value and marks its row as changed; the new value goes nowhere until the
        // client calls Validate.
        return OnNode([&](TNodeValue& node) -> HRESULT {
            return node.PutValue(Index, Value) ? S_OK : E_INVALIDARG;
        });
    }

    HRESULT Validate(std::int32_t* Result) override
    {
        // With no node there is no confirmation code to pass on, so Result gets E_POINTER here
        // instead of keeping what the caller had in it.
        if (!m_node && Result)
            *Result = E_POINTER;
        return OnNode([&](TNodeValue& node) -> HRESULT {
            const int result = node.Validate();
            if (Result)
                *Result = result;
            // S_OK says only that the confirmation ran. A device refusal or the 1460 timeout
            // arrives in Result, so a client has to look at both.
            return S_OK;
        });
    }

private:
    ~TValue_COMImpl() override = default;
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
