// The node's automation object in process: its members by DISPID, their answers and sends,
// the wizard's end event on every sink, and the object cut off when the scheme stops.

#include <gtest/gtest.h>

#include "FakeWizardForm.h"
#include "FlowCore/PacketTypes.h"
#include "RunWizardAutomation.h"
#include "RunWizardScheme.h"

namespace runwizardtest {
namespace {

using namespace Platform;
using RunWizard::IRunWizard_COM;
using RunWizard::IRunWizard_COMEvents;

// Counts the wizard's end events.
class StopSink final : public DispatchObject<IRunWizard_COMEvents> {
public:
    HRESULT WizardStopEvent() override
    {
        ++count;
        return S_OK;
    }
    int count = 0;
};

// Takes over the reference that GetAutomationInterface returns, so the Ptr releases it without the
// test doing so.
Ptr<IDispatch> ObjectOf(TNodeRunWizard& node)
{
    return Ptr<IDispatch>::adopt(node.GetAutomationInterface());
}

// Calls a member the way a late-bound client does: the name is turned into a DISPID, then Invoke
// runs it. A failed lookup is returned at once, so the HRESULT may come from either step. Without
// a result pointer the answer goes to a local Variant and is dropped.
HRESULT Call(IDispatch& object, const char* name, std::vector<Variant> args = {},
             InvokeKind kind = InvokeKind::Method, Variant* result = nullptr)
{
    DISPID id = 0;
    const HRESULT found = object.GetIDsOfNames(IDispatch::iid, name, &id);
    if (Failed(found))
        return found;
    Variant ignored;
    return object.Invoke(id, IDispatch::iid, kind, args, result ? result : &ignored, nullptr);
}

// The value is overwritten even when the call fails, so it means something only together with a
// successful HRESULT.
HRESULT Get(IDispatch& object, const char* name, VARIANT_BOOL& value)
{
    Variant result;
    const HRESULT hr = Call(object, name, {}, InvokeKind::Get, &result);
    value = result.boolValue();
    return hr;
}

// Clients may store a DISPID instead of asking by name, so these numbers have to stay as they are.
// Note the step from 5 to 7.
TEST(RunWizardAutomation, MembersHaveTheirIdsInOrder)
{
    const InterfaceInfo& info = IRunWizard_COM::info();
    RunWizardScheme rw("<parameters/>", {"command"});
    Ptr<IDispatch> object = ObjectOf(rw.Start());
    struct SCase {
        const char* name;
        DISPID id;
    } cases[] = {{"Start", 1}, {"Stop", 2},       {"Sweep", 3},
                 {"Sweeps", 4}, {"Correction", 5}, {"Sweeping", 7}};
    for (const SCase& c : cases) {
        // No member in the table has the id -1, so a lookup that leaves it untouched is noticed.
        DISPID id = -1;
        EXPECT_EQ(object->GetIDsOfNames(IDispatch::iid, c.name, &id), S_OK) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    EXPECT_EQ(info.name(), "IRunWizard_COM");
    EXPECT_EQ(ObjectOf(*rw.node).get(), object.get()); // one object per node
}

// What each call sends and answers, from an idle or a running instrument.
TEST(RunWizardAutomation, CallsSendAndAnswer)
{
    // The plain run word here is 0x7, and a sweep count is added shifted left by 10: Sweep sends 1
    // as 0x407 and Sweeps(31) sends 0x7C07. 0 and -1 add no count. 31 is the upper limit; 32 << 10
    // would be 0x8000, the sign bit of a 16-bit word. Refused counts send nothing. Start on a
    // running instrument succeeds without sending, while Sweep sends its frame even then.
    struct SCase {
        const char* name;
        bool running;
        const char* member;
        std::vector<Variant> args;
        HRESULT result;
        Texts sent;
    } cases[] = {
        {"Start while running", true, "Start", {}, S_OK, {}},
        {"Start idle", false, "Start", {}, S_OK, {"OB_RUN 0x7"}},
        {"Sweep while running", true, "Sweep", {}, S_OK, {"OB_RUN 0x407"}},
        {"Stop idle", false, "Stop", {}, S_OK, {}},
        {"Stop running", true, "Stop", {}, S_OK, {"OB_RESET"}},
        {"Sweeps(0)", true, "Sweeps", {Variant(std::int32_t{0})}, S_OK, {"OB_RUN 0x7"}},
        {"Sweeps(31)", false, "Sweeps", {Variant(std::int32_t{31})}, S_OK, {"OB_RUN 0x7C07"}},
        {"Sweeps(-1)", false, "Sweeps", {Variant(std::int32_t{-1})}, S_OK, {"OB_RUN 0x7"}},
        {"Sweeps(32)", false, "Sweeps", {Variant(std::int32_t{32})}, E_INVALIDARG, {}},
        {"Sweeps(64)", false, "Sweeps", {Variant(std::int32_t{64})}, E_INVALIDARG, {}},
        {"Sweeps(-2)", false, "Sweeps", {Variant(std::int32_t{-2})}, E_INVALIDARG, {}},
    };
    for (const SCase& c : cases) {
        // A new scheme for each row keeps the running state and the sent frames of one call out of
        // the next.
        RunWizardScheme rw("<parameters/>", {"command"});
        TNodeRunWizard& node = rw.Start();
        // The node learns that the instrument runs from an echo, so the running state is set up by
        // one instead of by a call to Start.
        if (c.running)
            rw.Echo(RunWizard::MakeRunFrame(7));
        Ptr<IDispatch> object = ObjectOf(node);
        EXPECT_EQ(Call(*object, c.member, c.args), c.result) << c.name;
        EXPECT_EQ(rw.Sent(), c.sent) << c.name;
    }
}

// The getters answer 1 for true, not VARIANT_TRUE, which is -1, while the put is given
// VARIANT_TRUE. A caller should therefore test for nonzero instead of comparing with VARIANT_TRUE.
TEST(RunWizardAutomation, SweepingAndCorrectionAnswerOneForTrue)
{
    RunWizardScheme rw("<parameters/>", {"command"}, {"command", "correction"});
    TNodeRunWizard& node = rw.Start();
    Ptr<IDispatch> object = ObjectOf(node);
    VARIANT_BOOL value = -2;
    EXPECT_EQ(Get(*object, "Sweeping", value), S_OK);
    EXPECT_EQ(value, 0);
    rw.Echo(RunWizard::MakeRunFrame(7));
    EXPECT_EQ(Get(*object, "Sweeping", value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Call(*object, "Correction", {Variant::fromVariantBool(VARIANT_TRUE)}, InvokeKind::Put),
              S_OK);
    EXPECT_EQ(Get(*object, "Correction", value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(node.Correction());
}

// The put answers S_OK although the correction stays off, so a caller learns the real state only
// by reading the property back or from the packet sent.
TEST(RunWizardAutomation, CorrectionPutWithDisabledCheckBoxStaysOffAndSendsTheState)
{
    RunWizardScheme rw(R"(<parameters disablecheckbox="true"/>)", {"command"},
                       {"command", "correction"});
    TNodeRunWizard& node = rw.Start();
    Ptr<IDispatch> object = ObjectOf(node);
    EXPECT_EQ(Call(*object, "Correction", {Variant::fromVariantBool(VARIANT_TRUE)}, InvokeKind::Put),
              S_OK);
    VARIANT_BOOL value = -2;
    EXPECT_EQ(Get(*object, "Correction", value), S_OK);
    EXPECT_EQ(value, 0);
    // Packets travel through the scheme after the call has returned, so it has to settle before
    // the recorded ones are compared.
    EXPECT_TRUE(rw.scheme.Settle());
    EXPECT_EQ(rw.scheme.Packets("out_correction"), (Texts{"CDoublePacket 0", "CDoublePacket 0"}));
}

// Start, Sweep and Sweeps are refused with E_FAIL and send nothing, while Stop still succeeds. The
// count 3 is within the allowed range, so the failure cannot come from the argument check.
TEST(RunWizardAutomation, StartsFailWhileAnErrorTextIsPending)
{
    RunWizardScheme rw("<parameters/>", {"command", "err_msg"});
    Ptr<IDispatch> object = ObjectOf(rw.Start());
    for (const char* member : {"Start", "Sweep"})
        EXPECT_EQ(Call(*object, member), E_FAIL) << member;
    EXPECT_EQ(Call(*object, "Sweeps", {Variant(std::int32_t{3})}), E_FAIL);
    EXPECT_EQ(Call(*object, "Stop"), S_OK);
    EXPECT_EQ(rw.Sent(), Texts{});
}

// The client's reference keeps the object alive beyond the running scheme, so each call has to
// notice that the node is gone and answer E_POINTER instead of reaching for it.
TEST(RunWizardAutomation, EveryMemberAnswersEPointerAfterTheSchemeStops)
{
    RunWizardScheme rw("<parameters/>", {"command"});
    Ptr<IDispatch> object = ObjectOf(rw.Start());
    rw.scheme.Stop();
    for (const char* member : {"Start", "Stop", "Sweep"})
        EXPECT_EQ(Call(*object, member), E_POINTER) << member;
    EXPECT_EQ(Call(*object, "Sweeps", {Variant(std::int32_t{3})}), E_POINTER);
    // 64 is out of range, yet the answer is not E_INVALIDARG: the check for the node comes before
    // the check of the count.
    EXPECT_EQ(Call(*object, "Sweeps", {Variant(std::int32_t{64})}), E_POINTER);
    VARIANT_BOOL value = 0;
    EXPECT_EQ(Get(*object, "Sweeping", value), E_POINTER);
    EXPECT_EQ(Get(*object, "Correction", value), E_POINTER);
    EXPECT_EQ(Call(*object, "Correction", {Variant::fromVariantBool(0)}, InvokeKind::Put),
              E_POINTER);
}

// In wizard mode Start opens the wizard and returns when it closes; each end reaches every
// sink once.
TEST(RunWizardAutomation, WizardStopEventReachesEachSinkOncePerEnd)
{
    // Declared before the scheme because the wizard form is already created and recorded here by
    // the time Start returns; it is also destroyed after the scheme.
    FakeWizardHooks hooks;
    // Two steps are the least that give one step that is not final and one that is.
    RunWizardScheme rw(R"(<parameters><steps><step/><step caption="Итог"/></steps></parameters>)",
                       {"command"});
    TNodeRunWizard& node = rw.Start();
    ASSERT_EQ(hooks.forms.size(), 1u);
    FakeWizardForm& form = *hooks.forms.back();
    Ptr<IDispatch> object = ObjectOf(node);
    // Both sinks stay connected for the two wizard runs below, so their counts add up to 1 and
    // then 2.
    Ptr<StopSink> sinks[] = {MakeObject<StopSink>(), MakeObject<StopSink>()};
    IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(object->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&points)),
              S_OK);
    for (auto& sink : sinks) {
        std::uint32_t cookie = 0;
        EXPECT_EQ(points->Advise(IRunWizard_COMEvents::iid, sink->dispatch(), &cookie), S_OK);
    }
    // QueryInterface handed out a reference of its own, which is given back here; the connections
    // made through it remain.
    points->Release();

    bool insideStart = false;
    // The script runs while the Start call is still open, so it must be set before that call. It
    // sees the wizard in its first step, where no sink has been told of an end yet.
    form.script = [&](FakeWizardForm& f) {
        insideStart = true;
        EXPECT_EQ(sinks[0]->count, 0);
        VARIANT_BOOL sweeping = 0;
        EXPECT_EQ(Get(*object, "Sweeping", sweeping), S_OK); // a step that is not final
        EXPECT_EQ(sweeping, 1);
        f.Cancel();
    };
    EXPECT_EQ(Call(*object, "Start"), S_OK);
    // Without this check a script that was not run would pass unnoticed, together with the
    // expectations inside it.
    EXPECT_TRUE(insideStart);
    for (auto& sink : sinks)
        EXPECT_EQ(sink->count, 1);

    // The second run ends by going past the final step instead of by Cancel; the event is sent for
    // both kinds of end, and this one closes the form with mrOk.
    form.script = [&](FakeWizardForm& f) {
        EXPECT_TRUE(f.Next()); // the final step
        EXPECT_TRUE(f.Next()); // past it: closed
    };
    EXPECT_EQ(Call(*object, "Start"), S_OK);
    EXPECT_EQ(form.result, RunWizard::IWizardForm::mrOk);
    for (auto& sink : sinks)
        EXPECT_EQ(sink->count, 2);
    VARIANT_BOOL sweeping = 1;
    // With the wizard closed, Sweeping is 0 again, although it was 1 during the first step.
    EXPECT_EQ(Get(*object, "Sweeping", sweeping), S_OK);
    EXPECT_EQ(sweeping, 0);
}

} // namespace
} // namespace runwizardtest
