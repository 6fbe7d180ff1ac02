// The node's automation object, Freq_COM: control values by index, the device's limits and the
// confirmation with the device.
#include <stdexcept>

#include "FreqAutomation.h"
#include "NodeFreq.h"
#include "NodeKit/NodeAutomation.h"

namespace NodeFreq {

using namespace Platform;

// Holds one pointer to the node it serves, null once the node let go of it; a call after that
// fails with E_POINTER. Every member runs on the user-interface thread, like the node's edits.
class TFreq_COMImpl final : public DispatchObject<IFreq_COM> {
public:
    explicit TFreq_COMImpl(TNodeFreq* node) : m_node(node) { setErrorSource(kFreqProgId); }

    void Detach() { m_node = nullptr; }

    HRESULT get_Value(std::int32_t Index, double* Value) override
    {
        return guard(IFreq_COM::iid, [&]() -> HRESULT {
            if (Value)
                *Value = 0.0;
            if (!m_node)
                return E_POINTER;
            if (Index < 0 || Index >= m_node->GetControlCount())
                return E_INVALIDARG;
            if (Value)
                *Value = m_node->GetControlValue(Index);
            return S_OK;
        });
    }

    HRESULT put_Value(std::int32_t Index, double Value) override
    {
        return guard(IFreq_COM::iid, [&]() -> HRESULT {
            if (!m_node)
                return E_POINTER;
            if (Index < 0 || Index >= m_node->GetControlCount())
                return E_INVALIDARG;
            m_node->SetControlValue(Index, Value);
            return S_OK;
        });
    }

    HRESULT Validate(std::int32_t* Result) override
    {
        return guard(IFreq_COM::iid, [&]() -> HRESULT {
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

    HRESULT get_MinValue(double* Value) override { return Limit(Value, true); }
    HRESULT get_MaxValue(double* Value) override { return Limit(Value, false); }

private:
    ~TFreq_COMImpl() override = default;

    HRESULT Limit(double* Value, bool lower)
    {
        return guard(IFreq_COM::iid, [&]() -> HRESULT {
            if (!m_node)
                return E_POINTER;
            double lo = 0;
            double hi = 0;
            m_node->GetMinMaxFreq(lo, hi);
            if (Value)
                *Value = lower ? lo : hi;
            return S_OK;
        });
    }

    TNodeFreq* m_node;
};

IDispatch* TNodeFreq::GetAutomationInterface()
{
    return NodeKit::AutomationDispatch(m_automation, [this] { return MakeObject<TFreq_COMImpl>(this); });
}

void TNodeFreq::ReleaseAutomation()
{
    NodeKit::ReleaseAutomationObject(m_automation);
}

} // namespace NodeFreq
