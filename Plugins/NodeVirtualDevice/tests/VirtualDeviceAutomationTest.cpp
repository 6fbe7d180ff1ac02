// The virtual device's automation object: the triggering property, the hand-over event on the
// user-interface thread and its acknowledgement, the limit of sinks, and the object's release
// when the scheme stops.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "VirtualDeviceAutomation.h"
#include "VirtualDeviceScheme.h"

namespace {

using namespace vdtest;
using namespace FlowCore;
using namespace Platform;
using NodeVirtualDevice::IVirtualDevice_COMEvents;

// These numbers must equal the ones in IVirtualDevice_COM::info(). Reading and writing the
// property share 1 and are told apart by the InvokeKind.
constexpr DISPID kEnableTriggering = 1;
constexpr DISPID kSwitchChannel = 2;

// Records the channels announced and the thread they were announced on; acknowledges each
// through `object` when asked to.
class SwitchSink final : public DispatchObject<IVirtualDevice_COMEvents> {
public:
    HRESULT SwitchChannelEvent(std::int32_t index) override
    {
        // The pointer is copied under the lock and used after it is released. The copy keeps the
        // object alive during the call even if AcknowledgeThrough replaces the member meanwhile,
        // and a call that came back into this sink would not block on its own mutex.
        Ptr<IDispatch> target;
        {
            std::lock_guard lock(m_mutex);
            m_indexes.push_back(index);
            m_threads.push_back(std::this_thread::get_id());
            target = m_acknowledge;
        }
        // Without a target the sink just records, and the hand-over stays pending until someone
        // else calls SwitchChannel.
        if (target) {
            std::vector<Variant> args;
            Variant result;
            target->Invoke(kSwitchChannel, IDispatch::iid, InvokeKind::Method, args, &result, nullptr);
        }
        return S_OK;
    }
    // Passing nullptr stops the acknowledgements and drops the sink's reference to the object.
    void AcknowledgeThrough(Ptr<IDispatch> object)
    {
        std::lock_guard lock(m_mutex);
        m_acknowledge = std::move(object);
    }
    // Returns a copy, so a test can compare it without the lock while further events may still
    // arrive.
    std::vector<std::int32_t> Indexes()
    {
        std::lock_guard lock(m_mutex);
        return m_indexes;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<std::int32_t> m_indexes;
    std::vector<std::thread::id> m_threads;
    Ptr<IDispatch> m_acknowledge;
};

// adopt takes over the reference that GetAutomationInterface hands out instead of adding another.
// The reference counts in the stop test depend on this.
Ptr<IDispatch> ObjectOf(NodeScheme& scheme)
{
    return Ptr<IDispatch>::adopt(scheme.Find("vd")->GetAutomationInterface());
}

// Takes a raw VARIANT_BOOL and not a bool, so that a test can put values such as 1 or 2.
HRESULT PutTriggering(IDispatch& object, VARIANT_BOOL value)
{
    std::vector<Variant> args{Variant::fromVariantBool(value)};
    return object.Invoke(kEnableTriggering, IDispatch::iid, InvokeKind::Put, args, nullptr, nullptr);
}

VARIANT_BOOL GetTriggering(IDispatch& object)
{
    std::vector<Variant> args;
    Variant result;
    // A fatal ASSERT is not possible in a function that returns a value, so a failed read is
    // recorded and the test goes on.
    EXPECT_EQ(object.Invoke(kEnableTriggering, IDispatch::iid, InvokeKind::Get, args, &result, nullptr), S_OK);
    return result.boolValue();
}

HRESULT CallSwitchChannel(IDispatch& object)
{
    std::vector<Variant> args;
    Variant result;
    return object.Invoke(kSwitchChannel, IDispatch::iid, InvokeKind::Method, args, &result, nullptr);
}

// Passes on what Advise returned, so a test can tell a full connection point from success.
// E_NOINTERFACE means that the object offers no connection points.
HRESULT Connect(IDispatch& object, SwitchSink& sink, std::uint32_t& cookie)
{
    IConnectionPointContainer* points = nullptr;
    if (Failed(object.QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&points))))
        return E_NOINTERFACE;
    const HRESULT hr = points->Advise(IVirtualDevice_COMEvents::iid, sink.dispatch(), &cookie);
    // Gives back the reference QueryInterface added; leaving it out would keep the object alive
    // after the test.
    points->Release();
    return hr;
}

// Connects `sink` to the object's events and sets triggering as asked.
::testing::AssertionResult Watch(IDispatch& object, SwitchSink& sink, bool triggering)
{
    // The cookie is dropped because no test here disconnects a sink.
    std::uint32_t cookie = 0;
    if (Connect(object, sink, cookie) != S_OK)
        return ::testing::AssertionFailure() << "the sink was refused";
    // The sink is connected first, so that it cannot miss the first announcement. With
    // `triggering` false the property is left as it is, not switched off.
    if (triggering && PutTriggering(object, VARIANT_TRUE) != S_OK)
        return ::testing::AssertionFailure() << "triggering was refused";
    return ::testing::AssertionSuccess();
}

TEST(VirtualDeviceAutomation, EnableTriggeringIsOnOnlyForVariantTrue)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    ASSERT_TRUE(object);
    EXPECT_EQ(GetTriggering(*object), VARIANT_FALSE);   // off after the start
    struct Case {
        VARIANT_BOOL put;
        VARIANT_BOOL read;
    };
    // 1 and 0 are each put right after VARIANT_TRUE, so a setter that ignored them would still
    // read as on and fail. The final 2 arrives while triggering is already off and must not switch
    // it on.
    for (const Case c : {Case{VARIANT_TRUE, VARIANT_TRUE}, Case{1, VARIANT_FALSE},
                         Case{VARIANT_TRUE, VARIANT_TRUE}, Case{0, VARIANT_FALSE},
                         Case{2, VARIANT_FALSE}}) {
        ASSERT_EQ(PutTriggering(*object, c.put), S_OK);
        EXPECT_EQ(GetTriggering(*object), c.read) << c.put;
    }
    // The same object on every request, and the acknowledgement succeeds.
    Ptr<IDispatch> again = ObjectOf(s.scheme);
    EXPECT_EQ(again.get(), object.get());
    std::vector<Variant> args;
    Variant result;
    // No hand-over is pending here: an acknowledgement nobody waits for still succeeds and gives
    // 0.
    EXPECT_EQ(object->Invoke(kSwitchChannel, IDispatch::iid, InvokeKind::Method, args, &result, nullptr), S_OK);
    EXPECT_EQ(result.intValue(), 0);
}

// The limit is kVirtualDeviceMaxSinks, 5. The sinks are separate objects, and the vector keeps
// them alive until the end of the test.
TEST(VirtualDeviceAutomation, SixthSinkIsRefused)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    std::vector<Ptr<SwitchSink>> sinks;
    for (int i = 0; i < 6; ++i)
        sinks.push_back(MakeObject<SwitchSink>());
    std::uint32_t cookie = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Connect(*object, *sinks[i], cookie), S_OK) << i;
    EXPECT_EQ(Connect(*object, *sinks[5], cookie), CONNECT_E_ADVISELIMIT);
}

// Two sinks are connected, and one acknowledges from inside its own event. That must not keep the
// announcement from the other, and each must get it exactly once.
TEST(VirtualDeviceAutomation, HandOverIsAnnouncedOnTheUiThreadAndWaitsForTheAcknowledgement)
{
    VirtualDeviceScheme s(R"(<parameters count="3"/>)", 3);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    Ptr<SwitchSink> acknowledging = MakeObject<SwitchSink>(), watching = MakeObject<SwitchSink>();
    acknowledging->AcknowledgeThrough(object);
    std::uint32_t cookie = 0;
    ASSERT_EQ(Connect(*object, *acknowledging, cookie), S_OK);
    ASSERT_EQ(Connect(*object, *watching, cookie), S_OK);
    ASSERT_EQ(PutTriggering(*object, VARIANT_TRUE), S_OK);

    // Channel 1 has the device after the start, so a first command from channel 3 needs a
    // hand-over.
    s.Send(3, Set(P_AVERAGING, {30}));
    ASSERT_TRUE(s.WaitOut(3, 1));
    EXPECT_EQ(acknowledging->Indexes(), std::vector<std::int32_t>{3});
    EXPECT_EQ(watching->Indexes(), std::vector<std::int32_t>{3});
    // The test thread is the user-interface thread here, so the event has to be delivered while
    // WaitOut is waiting, not from the node's worker.
    EXPECT_EQ(watching->Threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(s.Seen(), Texts{"OB_SET P_AVERAGING 30 id=3"});
    acknowledging->AcknowledgeThrough(nullptr);   // the sink and the object held each other
}

TEST(VirtualDeviceAutomation, WithoutAcknowledgementTheHandOverWaitsAndSaysSo)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    Ptr<SwitchSink> watching = MakeObject<SwitchSink>();
    ASSERT_TRUE(Watch(*object, *watching, true));

    s.Send(2, Set(P_AVERAGING, {20}));
    // The announcement comes first and the log entry is awaited separately. Together they show
    // that the node has reached the wait before the test checks that nothing was sent.
    ASSERT_TRUE(s.WaitFor([&] { return !watching->Indexes().empty(); }));
    const std::string waiting = "Ожидание сигнала переключения канала";
    ASSERT_TRUE(s.WaitFor([&] {
        for (const std::string& e : s.scheme.Events())
            if (e.find(waiting) != std::string::npos)
                return true;
        return false;
    }));
    // Still waiting: the command has not gone out.
    EXPECT_EQ(s.Seen(), Texts{});
    // The acknowledgement comes from outside any event this time, which is enough to let the
    // hand-over and then the held command through.
    EXPECT_EQ(CallSwitchChannel(*object), S_OK);
    ASSERT_TRUE(s.WaitOut(2, 1));
    EXPECT_EQ(s.Seen(), Texts{"OB_SET P_AVERAGING 20 id=2"});
    // A single entry: the long wait did not repeat the announcement.
    EXPECT_EQ(watching->Indexes(), std::vector<std::int32_t>{2});
}

TEST(VirtualDeviceAutomation, TriggeringOffNeitherAnnouncesNorWaits)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    Ptr<SwitchSink> watching = MakeObject<SwitchSink>();
    // The sink is connected although triggering stays off, so its silence is due to the property
    // and not to a missing listener.
    ASSERT_TRUE(Watch(*object, *watching, false));

    s.Send(2, Set(P_AVERAGING, {20}));
    ASSERT_TRUE(s.WaitOut(2, 1));
    ASSERT_TRUE(s.scheme.Settle());
    // Run whatever the worker posted to the UI loop.
    s.scheme.PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(watching->Indexes(), std::vector<std::int32_t>{});
}

// The mere existence of the automation object changes the order. Without one, the next channel's
// command goes out while the run is still unanswered; with one, the hand-over waits until the
// outstanding replies are in, even with triggering off.
TEST(VirtualDeviceAutomation, WithAnObjectTheHandOverWaitsForOutstandingReplies)
{
    VirtualDeviceScheme s(R"(<parameters count="3"/>)", 3);
    s.holdFromRun = true;
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);   // exists; triggering stays off
    s.Send(2, Set(P_AVERAGING, {20}));
    ASSERT_TRUE(s.WaitOut(2, 1));
    // Channel 3 is queued before the run, so the node already has a channel to switch to when the
    // run goes out.
    s.Send(3, Set(P_AVERAGING, {30}));
    s.Send(2, RunCommand());
    ASSERT_TRUE(s.WaitSeen(2));
    ASSERT_TRUE(s.scheme.Settle());
    // The hand-over is wanted but the run's reply is outstanding: nothing else goes out, also
    // not from channel 0.
    s.Send(0, Prm(OB_GET, P_INTERVAL));
    s.scheme.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(s.Seen(), (Texts{"OB_SET P_AVERAGING 20 id=2", "OB_RUN id=2"}));

    // Releasing the run's reply leaves nothing outstanding, and the pending hand-over can go
    // ahead.
    s.device->ReleaseHeld();
    ASSERT_TRUE(s.WaitOut(3, 1));
    ASSERT_TRUE(s.WaitOut(0, 1));
    EXPECT_EQ(s.Out(2).back(), "OB_RUN id=2 status=0");
    // Then the hand-over, and channel 0 before the new current channel.
    EXPECT_EQ(s.SeenFrom(2), (Texts{"OB_GET P_INTERVAL id=0", "OB_SET P_AVERAGING 30 id=3"}));
}

// Switching triggering off counts as a release, not as a cancellation: the command of channel 2
// still goes out, though SwitchChannel was not called.
TEST(VirtualDeviceAutomation, SwitchingTriggeringOffEndsTheWait)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    Ptr<SwitchSink> watching = MakeObject<SwitchSink>();
    ASSERT_TRUE(Watch(*object, *watching, true));
    s.Send(2, Set(P_AVERAGING, {20}));
    ASSERT_TRUE(s.WaitFor([&] { return !watching->Indexes().empty(); }));
    ASSERT_EQ(PutTriggering(*object, VARIANT_FALSE), S_OK);
    ASSERT_TRUE(s.WaitOut(2, 1));
    EXPECT_EQ(s.Seen(), Texts{"OB_SET P_AVERAGING 20 id=2"});
}

TEST(VirtualDeviceAutomation, StopCutsTheObjectOffAndReleasesTheNodesReference)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    ASSERT_EQ(PutTriggering(*object, VARIANT_TRUE), S_OK);
    // Our reference and the node's.
    EXPECT_EQ(object->AddRef(), 3u);
    // Undoes the AddRef that served to read the count. Otherwise the check after Stop would find 3
    // instead of 2.
    object->Release();

    s.scheme.Stop();
    // Only ours is left, and calls no longer reach the node.
    EXPECT_EQ(object->AddRef(), 2u);
    object->Release();
    // The reference held here keeps the object itself valid after Stop; it has lost its node and
    // answers E_POINTER.
    EXPECT_EQ(CallSwitchChannel(*object), E_POINTER);
    EXPECT_EQ(PutTriggering(*object, VARIANT_TRUE), E_POINTER);

    // The next run makes a new object, with triggering off.
    s.scheme.Start();
    Ptr<IDispatch> fresh = ObjectOf(s.scheme);
    // The old object is still held, so the new one cannot have been given the same address and the
    // comparison means something.
    EXPECT_NE(fresh.get(), object.get());
    EXPECT_EQ(GetTriggering(*fresh), VARIANT_FALSE);
}

// Nobody acknowledges here, so Stop has to end the wait by itself. The command that was waiting
// for the hand-over is not sent on the way out.
TEST(VirtualDeviceAutomation, StopEndsAWaitingHandOver)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    Ptr<IDispatch> object = ObjectOf(s.scheme);
    Ptr<SwitchSink> watching = MakeObject<SwitchSink>();
    ASSERT_TRUE(Watch(*object, *watching, true));
    s.Send(2, Set(P_AVERAGING, {20}));
    // Stop must meet a hand-over that is already announced; stopping earlier would not exercise
    // the wait.
    ASSERT_TRUE(s.WaitFor([&] { return !watching->Indexes().empty(); }));
    s.scheme.Stop();
    EXPECT_FALSE(s.scheme.Running());
    EXPECT_EQ(s.Seen(), Texts{});
}

} // namespace
