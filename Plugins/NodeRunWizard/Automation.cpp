// The node's automation object, RunWizard_COM: start, stop and counted runs, the correction
// switch, the run state and the event WizardStopEvent.
#include <limits>

#include "NodeKit/NodeAutomation.h"
#include "NodeRunWizard.h"
#include "RunWizardAutomation.h"

namespace RunWizard {

using namespace Platform;

// Every member runs on the user-interface thread, like the node's handlers. Start in wizard mode returns when the wizard closes: the node may be finalised
// inside it, so no member touches the node after its call returns.
class TRunWizard_COMImpl final
    : public NodeKit::NodeDispatchObject<IRunWizard_COM, TNodeRunWizard> {
public:
    explicit TRunWizard_COMImpl(TNodeRunWizard* node) : NodeDispatchObject(node, kRunWizardProgId)
    {
        addConnectionPoint(IRunWizard_COMEvents::iid, std::numeric_limits<std::size_t>::max());
    }

    void FireWizardStopEvent() { fireEvent(IRunWizard_COMEvents::iid, 1); }

    HRESULT Start() override { return StartWith(-1); }

    HRESULT Stop() override
    {
        return OnNode([](TNodeRunWizard& node) -> HRESULT {
            node.Stop();
            return S_OK;
        });
    }

    HRESULT Sweep() override { return StartWith(1); }

    HRESULT Sweeps(std::int32_t sweepCount) override
    {
        // The count field of the run word holds 0 to 31 here: a larger count would wrap or
        // reach the word's sign bit.
        if (m_node && sweepCount != -1 && (sweepCount < 0 || sweepCount > kMaxSweeps))
            return E_INVALIDARG;
        return StartWith(sweepCount);
    }

    HRESULT get_Correction(VARIANT_BOOL* Value) override
    {
        return Answer(Value, [](TNodeRunWizard& node) { return node.GetControlValue(0) != 0; });
    }

    HRESULT put_Correction(VARIANT_BOOL Value) override
    {
        return OnNode([&](TNodeRunWizard& node) -> HRESULT {
            node.SetCorrection(Value != 0);
            return S_OK;
        });
    }

    HRESULT get_Sweeping(VARIANT_BOOL* Value) override
    {
        return Answer(Value, [](TNodeRunWizard& node) { return node.IsSweeping(); });
    }

private:
    static constexpr std::int32_t kMaxSweeps = 31;

    ~TRunWizard_COMImpl() override = default;

    // A boolean of the node as 1 or 0 (not VARIANT_TRUE).
    template <class Flag>
    HRESULT Answer(VARIANT_BOOL* Value, Flag flag)
    {
        return OnNode([&](TNodeRunWizard& node) -> HRESULT {
            if (Value)
                *Value = flag(node) ? 1 : 0;
            return S_OK;
        });
    }

    HRESULT StartWith(std::int32_t sweeps)
    {
        return OnNode([&](TNodeRunWizard& node) -> HRESULT {
            if (!node.GetErrorMessage().empty())
                return E_FAIL;
            node.Start(static_cast<short>(sweeps));
            return S_OK;
        });
    }
};

IDispatch* TNodeRunWizard::GetAutomationInterface()
{
    return NodeKit::AutomationDispatch(m_Automation,
                                       [this] { return MakeObject<TRunWizard_COMImpl>(this); });
}

void TNodeRunWizard::ReleaseAutomation()
{
    NodeKit::ReleaseAutomationObject(m_Automation);
}

void TNodeRunWizard::NotifyWizardEnded()
{
    if (!m_Automation)
        return;
    // A sink may release the object or stop the scheme: the event fires on a reference of its
    // own.
    Ptr<TRunWizard_COMImpl> object(m_Automation);
    object->FireWizardStopEvent();
}

} // namespace RunWizard
