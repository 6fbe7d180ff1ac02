// The node's automation object, Freq_COM: control values by index, the device's limits and the
// confirmation with the device.
#include <stdexcept>

#include "FreqAutomation.h"
#include "NodeFreq.h"
#include "NodeKit/NodeAutomation.h"

namespace NodeFreq {

using namespace Platform;

// Every member runs on the user-interface thread, like the node's edits.
class TFreq_COMImpl final : public NodeKit::NodeDispatchObject<IFreq_COM, TNodeFreq> {
public:
    explicit TFreq_COMImpl(TNodeFreq* node) : NodeDispatchObject(node, kFreqProgId) {}

    HRESULT get_Value(std::int32_t Index, double* Value) override
    {
        // Stored before the node is asked, so the caller still reads 0.0 whenever the lambda
        // returns early or does not run.
        if (Value)
            *Value = 0.0;
        return OnNode([&](TNodeFreq& node) -> HRESULT {
            // The index is signed, so both ends are checked, against the count the node has at the
            // moment of the call.
            if (Index < 0 || Index >= node.GetControlCount())
                return E_INVALIDARG;
            if (Value)
                *Value = node.GetControlValue(Index);
            return S_OK;
        });
    }

    HRESULT put_Value(std::int32_t Index, double Value) override
    {
        return OnNode([&](TNodeFreq& node) -> HRESULT {
            if (Index < 0 || Index >= node.GetControlCount())
                return E_INVALIDARG;
            node.SetControlValue(Index, Value);
            return S_OK;
        });
    }

    HRESULT Validate(std::int32_t* Result) override
    {
        // The lambda below is the only other place that fills Result, and it needs a node. Without
        // one, the error code is therefore stored here first.
        if (!m_node && Result)
            *Result = E_POINTER;
        return OnNode([&](TNodeFreq& node) -> HRESULT {
            // The device's outcome travels through Result alone: after a timeout the method still
            // returns S_OK while Result holds 1460, so a client has to look at both.
            const int result = node.Validate();
            if (Result)
                *Result = result;
            return S_OK;
        });
    }

    HRESULT get_MinValue(double* Value) override { return Limit(Value, true); }
    HRESULT get_MaxValue(double* Value) override { return Limit(Value, false); }

private:
    // Being private, it keeps outside code from deleting the object through this type or placing
    // it on the stack.
    ~TFreq_COMImpl() override = default;

    HRESULT Limit(double* Value, bool lower)
    {
        return OnNode([&](TNodeFreq& node) -> HRESULT {
            double lo = 0;
            double hi = 0;
            node.GetMinMaxFreq(lo, hi);
            if (Value)
                *Value = lower ? lo : hi;
            return S_OK;
        });
    }
};

IDispatch* TNodeFreq::GetAutomationInterface()
{
    // ReleaseAutomation works on this same m_automation member, so the two functions must keep
    // using one field.
    return NodeKit::AutomationDispatch(m_automation, [this] { return MakeObject<TFreq_COMImpl>(this); });
}

void TNodeFreq::ReleaseAutomation()
{
    NodeKit::ReleaseAutomationObject(m_automation);
}

} // namespace NodeFreq
