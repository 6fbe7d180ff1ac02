// The bridge and the common commands against in-process fakes of the Launcher's objects: the
// binding of the scheme's nodes, the handler conventions (channel selection, keyword answers,
// node values), *IDN?, *OPC?, *STB?, SYSTem:MCLass:CATalog? and the double-to-integer conversion.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "BridgeFixture.h"
#include "PlatformVisa/Visa.h"
#include "ScpiSna/Handlers.h"

namespace {

using namespace ScpiSna;
using Platform::HRESULT;

using Bridge = fake::Session;

// ---------------------------------------------------------------- binding

TEST_F(Bridge, BindsEveryNodeOfAFrequencyLayout)
{
    // Everything below needs the bound device, so a failed open ends the test here instead of
    // running on into empty members.
    ASSERT_EQ(Bind(), 0);
    EXPECT_TRUE(m_pDevice->m_bLauncher);
    EXPECT_TRUE(k4t.log.Has("EthernetInterface.Connect(TCPIP0::127.0.0.1::5025::SOCKET,3000)"));
    // Comparing addresses shows that the member holds this very node. The cast to the member's
    // interface type comes first because an object with several bases can have a different address
    // for each of them.
    EXPECT_EQ(m_pDevice->m_pVisa.get(), static_cast<IVISA_COM*>(k4t.visa.get()));
    EXPECT_EQ(m_pDevice->m_pSyncIn.get(), static_cast<IValue_COM*>(k4t.values["SyncIn"].get()));
    EXPECT_EQ(m_pDevice->m_pExtRefGen.get(), static_cast<IValue_COM*>(k4t.values["ExtRefGen"].get()));
    EXPECT_TRUE(m_pDevice->m_pDetectorManager);
    EXPECT_TRUE(m_pDevice->m_pDiagramControl);
    // Opening leaves the calibration member empty. Commands that need it therefore answer -310
    // until a test assigns an object.
    EXPECT_FALSE(m_pDevice->m_pCalibration);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // Node names count channels from 1 while the array and m_nIndex count from 0, so c = 2
        // checks "Channel3" against m_channels[2].
        const std::string n = "Channel" + std::to_string(c + 1);
        const SChannel& ch = m_pDevice->m_channels[std::size_t(c)];
        EXPECT_EQ(ch.m_nIndex, c);
        EXPECT_EQ(ch.m_bPowerSweep, 0);
        EXPECT_EQ(ch.m_pList.get(), static_cast<IMatrixKeeper_COM*>(k4t.keepers[n + "/FrequencyList"].get()));
        EXPECT_EQ(ch.m_pEditAvrg.get(), static_cast<IValue_COM*>(k4t.values[n + "/EditAvrg"].get()));
        EXPECT_EQ(ch.m_pFrequencyOffset.get(), static_cast<IValue_COM*>(k4t.values[n + "/FrequencyOffset"].get()));
        EXPECT_EQ(ch.m_pPwrCorrection.get(), static_cast<IMatrixKeeper_COM*>(k4t.keepers[n + "/PwrCorrection"].get()));
        EXPECT_EQ(ch.m_pFrequencyRange.get(), static_cast<IFreq_COM*>(k4t.freqs[n + "/FrequencyRange"].get()));
        EXPECT_EQ(ch.m_pPowerRange.get(), static_cast<IFreq_COM*>(k4t.freqs[n + "/PowerRange"].get()));
        // The five measurement slots shift by one as well: "meas_1" is kept in m_meas[0] and
        // "meas_5" in m_meas[4].
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(ch.m_meas[std::size_t(k - 1)].m_pCalMatrix.get(),
                      static_cast<IMatrixKeeper_COM*>(
                          k4t.keepers[n + "/meas_" + std::to_string(k) + "/calib_matrix"].get()));
    }
}

TEST_F(Bridge, ChannelTypeTwoBindsThePowerNames)
{
    // The type has to be set before Bind(), because binding reads it to choose between the
    // frequency names and the power names.
    k4t.values["Channel2/ChannelType"]->values[0] = 2.0;
    ASSERT_EQ(Bind(), 0);
    const SChannel& ch = m_pDevice->m_channels[1];
    EXPECT_EQ(ch.m_bPowerSweep, 1);
    EXPECT_EQ(ch.m_pList.get(), static_cast<IMatrixKeeper_COM*>(k4t.keepers["Channel2/PowerList"].get()));
    EXPECT_EQ(ch.m_pEditAvrg.get(), static_cast<IValue_COM*>(k4t.values["Channel2/EditAvrgDyn"].get()));
    // The power layout has no counterpart for these two nodes. They must stay empty, and commands
    // that need them have to cope with that.
    EXPECT_FALSE(ch.m_pFrequencyOffset);
    EXPECT_FALSE(ch.m_pPwrCorrection);
    for (int k = 1; k <= 5; ++k) {
        // Power slots have another naming scheme, not just a suffix: slot 1 is "measurement1dyn"
        // with "calibration_matrix_keeper", where the frequency layout has "meas_1" with
        // "calib_matrix".
        const std::string dyn = "Channel2/measurement" + std::to_string(k) + "dyn";
        EXPECT_EQ(ch.m_meas[std::size_t(k - 1)].m_pCalMatrix.get(),
                  static_cast<IMatrixKeeper_COM*>(k4t.keepers[dyn + "/calibration_matrix_keeper"].get()));
        EXPECT_EQ(ch.m_meas[std::size_t(k - 1)].m_pCalWizard.get(),
                  static_cast<IRunWizard_COM*>(k4t.wizards[dyn + "/calibration_wizard"].get()));
    }
    // The other channels keep the frequency layout; binding again follows a changed type.
    EXPECT_EQ(m_pDevice->m_channels[0].m_bPowerSweep, 0);
    k4t.values["Channel2/ChannelType"]->values[0] = 0.0;
    // BindChannel takes the index counted from 0, so 1 is "Channel2". It reads the type afresh and
    // replaces the members of the earlier layout.
    EXPECT_EQ(m_pDevice->BindChannel(1), Platform::S_OK);
    EXPECT_EQ(m_pDevice->m_channels[1].m_pList.get(),
              static_cast<IMatrixKeeper_COM*>(k4t.keepers["Channel2/FrequencyList"].get()));
    // The offset node was empty in the power layout, so finding it here shows that binding again
    // also fills members the former type had left out.
    EXPECT_TRUE(m_pDevice->m_channels[1].m_pFrequencyOffset);
}

TEST_F(Bridge, ChannelTypeNoIntegerHoldsIsAFrequencyChannel)
{
    // None of the three values fits a 32-bit integer. Before the open the missing scheme decides
    // the result, whatever the type holds.
    for (double odd : {std::nan(""), 1e300, -1e12}) {
        k4t.values["Channel3/ChannelType"]->values[0] = odd;
        EXPECT_EQ(m_pDevice->BindChannel(2), Platform::E_POINTER); // no scheme bound yet
    }
    ASSERT_EQ(Bind(), 0);
    for (double odd : {std::nan(""), 1e300, -1e12}) {
        SCOPED_TRACE(odd);
        k4t.values["Channel3/ChannelType"]->values[0] = odd;
        // With the scheme bound, an unusable type is no error: the conversion fails and the
        // channel falls back to the frequency layout.
        EXPECT_EQ(m_pDevice->BindChannel(2), Platform::S_OK);
        EXPECT_EQ(m_pDevice->m_channels[2].m_bPowerSweep, 0);
    }
}

TEST_F(Bridge, MissingNodeFailsTheOpenButANodeWithoutTheInterfaceLeavesItEmpty)
{
    // A node of another kind under the name: the member stays empty, the open succeeds.
    k4t.root->Add("ImpulseMsr", Platform::MakeObject<fake::Detector>());
    // The node is found by its name but does not offer the value interface. That is weaker than a
    // missing name, so the open still returns 0.
    ASSERT_EQ(Bind(), 0);
    EXPECT_FALSE(m_pDevice->m_pImpulseMsr);
    EXPECT_TRUE(m_pDevice->m_pExtRefGen);

    // No such node at all: a COM error while binding the top-level nodes.
    fake::K4T other;
    other.root->Remove("ImpulseMsr");
    ScpiCore::CIOBuffer buffer;
    // The fixture's device belongs to k4t, so the second scheme gets a device and buffer of its
    // own, linked by hand through m_pDevice.
    CDevice* device = new CDevice(&buffer);
    buffer.m_pDevice = device;
    device->m_nSettleMs = 0;
    device->m_pPlotara = other.plotara;
    // The failed lookup surfaces as a VISA status, not as a COM code, because the caller of an
    // open expects VISA results.
    EXPECT_EQ(device->BindLauncher(1000), VI_ERROR_SYSTEM_ERROR);
    EXPECT_FALSE(device->m_bLauncher);
    // This device was given no address, so a connect would be logged with an empty one. Its
    // absence shows that the nodes are bound before the instrument is contacted.
    EXPECT_FALSE(other.log.Has("EthernetInterface.Connect(,1000)"));
}

TEST_F(Bridge, AFailingChannelEndsOnlyThatChannel)
{
    // Removing a node from the middle of the binding order shows where it stops: sweep and
    // compensation come before "Averaging" and stay bound, while the list comes after it and stays
    // empty.
    k4t.schemes["Channel3/Channel"]->Remove("Averaging");
    ASSERT_EQ(Bind(), 0);
    EXPECT_TRUE(m_pDevice->m_channels[2].m_pSweep);
    EXPECT_TRUE(m_pDevice->m_channels[2].m_pCompensation);
    EXPECT_FALSE(m_pDevice->m_channels[2].m_pAveraging);
    EXPECT_FALSE(m_pDevice->m_channels[2].m_pList);
    // Channel 4 is bound after the failing one, so its list shows that the loop over the channels
    // went on.
    EXPECT_TRUE(m_pDevice->m_channels[3].m_pList);
}

TEST_F(Bridge, VisaStatusIsTheOpensResult)
{
    // The cast gives the status the signed 32-bit type in which the open returns it, so that both
    // sides compare as the same negative number.
    k4t.visa->connectStatus = std::int32_t(VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(Bind(), std::int32_t(VI_ERROR_RSRC_NFOUND));
    EXPECT_FALSE(m_pDevice->m_bLauncher);
    EXPECT_EQ(m_pDevice->m_nVisaStatus, std::int32_t(VI_ERROR_RSRC_NFOUND));
}

TEST_F(Bridge, PauseAfterConnectingEndsAtACancel)
{
    // Ten minutes of settling cannot pass within the 60 seconds allowed below, so an early return
    // can come only from the cancel.
    m_pDevice->m_nSettleMs = 600000;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_pDevice->CancelWaits();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Bind(), VI_ERROR_TMO);
    // The thread uses the fixture's device and must have ended before the test does. Waiting for
    // it here adds next to nothing to the measured time.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(m_pDevice->m_bLauncher);
}

// ---------------------------------------------------------------- conventions

TEST_F(Bridge, SelectChannelBySuffixAndTrace)
{
    ASSERT_EQ(Bind(), 0);
    // Traces name their channel by this text. Spreading the four channels over two diagrams makes
    // the search go past the first diagram for channel 2.
    k4t.AddDiagram({"Кнл1", "Кнл3", "Кнл4"});
    k4t.AddDiagram({"Кнл2"});
    struct Case {
        double suffix;
        int expected;
    };
    // Suffixes 0 and 1 both mean channel 1, and 2 to 4 map to the indices 1 to 3. The huge values
    // do not fit an integer and must be refused before any conversion, with the same -114 as 5 or
    // -1.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{5, -114},
                         Case{-1, -114}, Case{7, -114}, Case{1e10, -114}, Case{-1e10, -114}}) {
        SCOPED_TRACE(c.suffix);
        std::vector<SScpiValue> values(1);
        // A header suffix reaches the handlers as a value of its own kind, with the number held as
        // a double.
        values[0].kind = ScpiCore::kValueSuffix;
        values[0].number = c.suffix;
        EXPECT_EQ(SelectChannel(values, m_pDevice), c.expected);
    }
    // Without a suffix value: channel 1.
    EXPECT_EQ(SelectChannel({}, m_pDevice), 0);
    // The channel-2 trace is found on the second diagram and stays cached.
    std::vector<SScpiValue> two(1);
    two[0].kind = ScpiCore::kValueSuffix;
    two[0].number = 2;
    ASSERT_EQ(SelectChannel(two, m_pDevice), 1);
    EXPECT_EQ(m_pDevice->m_pDiagram.get(),
              static_cast<IDiagram_COM*>(k4t.diagrams->diagrams[1].get()));
    EXPECT_EQ(m_pDevice->m_pTrace.get(),
              static_cast<ITrace_COM*>(k4t.diagrams->diagrams[1]->traces[0].get()));
}

TEST_F(Bridge, FindChannelTraceTakesTheHigherIndexAndAnswersNoneWith114)
{
    ASSERT_EQ(Bind(), 0);
    EXPECT_EQ(FindChannelTrace(m_pDevice, 0), -114); // no diagram
    // Two traces of channel 1 surround one of channel 2, so the result tells whether the first or
    // the last match is taken.
    Platform::Ptr<fake::Diagram> d = k4t.AddDiagram({"Кнл1", "Кнл2", "Кнл1"});
    EXPECT_EQ(FindChannelTrace(m_pDevice, 0), 0);
    // The return value is the channel index, not the trace index. The trace found is left in
    // m_pTrace, here the one at index 2.
    EXPECT_EQ(m_pDevice->m_pTrace.get(), static_cast<ITrace_COM*>(d->traces[2].get()));
    EXPECT_EQ(FindChannelTrace(m_pDevice, 3), -114);
    // Names compare as UTF-8 text: a differently written name is another channel.
    d->traces[1]->channel = "Кнл 2";
    EXPECT_EQ(FindChannelTrace(m_pDevice, 1), -114);
    // Without the diagram node's object: the COM error path (E_POINTER).
    m_pDevice->m_pDiagramControl.reset();
    // A plain throw check would not show the code, so the exception is caught and its HRESULT
    // compared. ADD_FAILURE covers the case that nothing is thrown.
    try {
        FindChannelTrace(m_pDevice, 0);
        ADD_FAILURE() << "no COM error";
    } catch (const CComError& e) {
        EXPECT_EQ(e.hr, Platform::E_POINTER);
    }
}

TEST(HandlerConventions, WriteKeywordForms)
{
    // The second field is the length of the short form, which is answered in capitals: 3 gives
    // "SWEep", 4 gives "NPOInt", and -1 puts the whole word in capitals.
    const ScpiCore::SScpiKeyword keywords[] = {{"sweep", 3, 0}, {"npoint", 4, 0}, {"ac", -1, 0}};
    const ScpiCore::SScpiParam keywordParam[] = {{ScpiCore::kParamKeyword, keywords, 3, nullptr, 0, 0}};
    const ScpiCore::SScpiParam mixedParam[] = {{ScpiCore::kParamNumberOrKeyword, keywords, 3, nullptr, 0, 0}};
    const ScpiCore::SScpiParam numberParam[] = {{ScpiCore::kParamNumber, nullptr, 0, nullptr, 0, 0}};
    ScpiCore::CIOBuffer buffer;
    CDevice* device = new CDevice(&buffer);
    buffer.m_pDevice = device;
    struct Case {
        const ScpiCore::SScpiParam* params;
        int count;
        int index;
        int result;
        const char* text;
    };
    // The -310 cases are an index past the three keywords, a negative index, a parameter without
    // keywords, a parameter count of 0 and a null table. None of them may leave text in the
    // output.
    for (const Case c : {Case{keywordParam, 1, 0, 0, "SWEep"}, Case{keywordParam, 1, 1, 0, "NPOInt"},
                         Case{mixedParam, 1, 2, 0, "AC"}, Case{keywordParam, 1, 3, -310, ""},
                         Case{keywordParam, 1, -1, -310, ""}, Case{numberParam, 1, 0, -310, ""},
                         Case{keywordParam, 0, 0, -310, ""}, Case{nullptr, 1, 0, -310, ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WriteKeyword(device, c.params, c.count, c.index), c.result);
        // Taking the whole output also empties the buffer, so the next case does not see this
        // one's text.
        std::string out(buffer.m_output.Count(), '\0');
        buffer.m_output.Take(out.data(), out.size());
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(Bridge, SetNodeValueAnswersThePutFailureOrValidate)
{
    ASSERT_EQ(Bind(), 0);
    SChannel& ch = m_pDevice->m_channels[0];
    fake::Freq& range = *k4t.freqs["Channel1/FrequencyRange"];
    EXPECT_EQ(SetFrequencyValue(ch, 0, 1e9), 0);
    EXPECT_EQ(range.values[0], 1e9);
    // A value the node refuses is still put first, and Validate then answers 1460. The node
    // therefore holds 2e9 and 3e9 although the call reports a failure.
    range.validateResult = 1460;
    EXPECT_EQ(SetFrequencySpan(ch, 2e9, 3e9), 1460);
    EXPECT_EQ(range.values[0], 2e9);
    EXPECT_EQ(range.values[1], 3e9);
    // Validate would still answer 1460 here. Getting E_INVALIDARG shows that a failed put is
    // returned at once and takes precedence.
    range.putResult = Platform::E_INVALIDARG;
    EXPECT_EQ(SetFrequencyValue(ch, 9, 1.0), Platform::E_INVALIDARG);
    range.putResult = Platform::S_OK;
    // This is the HRESULT of the Validate call itself, as opposed to the number it answers. A
    // failing call throws instead of being returned.
    range.validateCall = Platform::E_FAIL;
    EXPECT_THROW(SetFrequencyValue(ch, 0, 1.0), CComError);
    fake::Value& avg = *k4t.values["Channel1/EditAvrg"];
    EXPECT_EQ(SetAveragingCount(ch, 16), 0);
    EXPECT_EQ(avg.values[0], 16);
    EXPECT_EQ(SetOffsetFactor(ch, 5, 2.0), 0);
    EXPECT_EQ(k4t.values["Channel1/FrequencyOffset"]->values[5], 2.0);
    // An empty member: E_POINTER through the COM error path (-310 once mapped).
    ch.m_pPowerRange.reset();
    try {
        SetPowerValue(ch, 0, 1.0);
        ADD_FAILURE() << "no COM error";
    } catch (const CComError& e) {
        // The same exception goes through the mapping the handlers use: E_POINTER becomes -310,
        // both as the return value and in the result record.
        SScpiResult result;
        EXPECT_EQ(CatchComError(e, &result), -310);
        EXPECT_EQ(result.code, -310);
    }
}

TEST(HandlerConventions, DoublesToIntegers)
{
    struct Case {
        double value;
        bool ok;
        std::int32_t result;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is cut off towards zero before the range counts, so 2147483647.9 still fits as
    // 2147483647 while 2147483648.0 does not. The negative end works alike: -2147483648.9 gives
    // INT32_MIN.
    for (const Case c : {Case{3.99, true, 3}, Case{-3.99, true, -3}, Case{0.0, true, 0},
                         Case{2147483647.9, true, 2147483647}, Case{-2147483648.9, true, INT32_MIN},
                         Case{2147483648.0, false, 7}, Case{-2147483649.0, false, 7},
                         Case{1e300, false, 7}, Case{inf, false, 7}, Case{-inf, false, 7},
                         Case{std::nan(""), false, 7}}) {
        SCOPED_TRACE(c.value);
        // 7 is a marker: a refused conversion must leave the caller's variable untouched.
        std::int32_t out = 7;
        EXPECT_EQ(ToInt32(c.value, out), c.ok);
        EXPECT_EQ(out, c.result);
    }
}

// ---------------------------------------------------------------- common commands

TEST_F(Bridge, IdentificationFromTheApplicationObject)
{
    ASSERT_EQ(Bind(), 0);
    EXPECT_EQ(Run("*IDN?\n"), "Orbelan, K4T,0042,1.0.0\n");
    EXPECT_TRUE(Errors().empty());
    // A failing member: nothing is written, its mapped code is queued.
    for (const char* member : {"DeviceType", "DeviceSN", "ProductVersion"}) {
        SCOPED_TRACE(member);
        k4t.plotara->failing = member;
        k4t.plotara->failure = Platform::E_FAIL;
        // The answer is built from several members, so one failure must drop the parts already
        // read. What remains is the bare line end.
        EXPECT_EQ(Run("*IDN?\n"), "\n");
        EXPECT_EQ(Errors(), std::vector<int>{-109});
    }
    // A transport failure passes unchanged (a Launcher that went away).
    k4t.plotara->failing = "DeviceType";
    k4t.plotara->failure = Platform::RPC_E_DISCONNECTED;
    EXPECT_EQ(Run("*IDN?\n"), "\n");
    // E_FAIL was mapped to -109 above, while this HRESULT is queued as it is, so a client can tell
    // a lost Launcher from a failing member.
    EXPECT_EQ(Errors(), std::vector<int>{std::int32_t(Platform::RPC_E_DISCONNECTED)});
    EXPECT_EQ(Run("*CLS;SYST:ERR?\n"), "+0,\"No error\"\n");
}

TEST_F(Bridge, StatusByteIsReportedAndCleared)
{
    ASSERT_EQ(Bind(), 0);
    EXPECT_EQ(Run("*STB?\n"), "00000000\n");
    m_pDevice->m_status.m_bStb = 0x81;
    // The eight digits start with bit 0. 0x81 reads the same both ways, but 0x04 below gives
    // 00100000, with bit 2 as the third digit.
    EXPECT_EQ(Run("*STB?\n"), "10000001\n");
    EXPECT_EQ(Run("*STB?\n"), "00000000\n");
    m_pDevice->m_status.m_bStb = 0x04;
    // Reading clears the byte at once, so the second query of the same message already answers
    // zeros.
    EXPECT_EQ(Run("*STB?;*STB?\n"), "00100000;00000000\n");
}

TEST_F(Bridge, ClassCatalogReadsTheOptionsThenFailsWithoutCalibrationObject)
{
    ASSERT_EQ(Bind(), 0);
    EXPECT_EQ(Run("SYST:MCL:CAT?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    // The option list was read although the command failed, which shows that the missing
    // calibration object is reached only after it.
    EXPECT_TRUE(k4t.log.Has("Plotara.OptionList"));
}

class OpcBridge : public Bridge {
protected:
    void SetUp() override
    {
        // The base fixture must be set up before Bind() can use its fakes.
        Bridge::SetUp();
        ASSERT_EQ(Bind(), 0);
        // Two traces advised by a handler that started sweeps: *OPC? waits for both.
        trace1 = k4t.AddDiagram({"Кнл1"})->traces[0];
        trace2 = k4t.AddDiagram({"Кнл2"})->traces[0];
        for (const auto& t : {trace1, trace2}) {
            // This repeats by hand what a sweep handler leaves behind: an advise on the trace's
            // connection point, and the cookie stored with the trace so that it can be ended
            // later.
            Platform::Ptr<Platform::IConnectionPointContainer> points;
            ASSERT_EQ(Platform::Query(t.get()->dispatch(), points), Platform::S_OK);
            std::uint32_t cookie = 0;
            ASSERT_EQ(points->Advise(ITrace_COMEvents::iid, m_pDevice->m_pSweepSink, &cookie),
                      Platform::S_OK);
            Platform::Ptr<ITrace_COM> typed;
            ASSERT_EQ(Platform::Query(t.get()->dispatch(), typed), Platform::S_OK);
            m_pDevice->m_sinkEvents.push_back({cookie, typed});
        }
        // The count must match the number of advised traces, and the event must start unset.
        // Otherwise *OPC? would return at once or wait for a sweep that does not come.
        m_pDevice->m_nPendingSweeps = 2;
        m_pDevice->m_hOpcEvent.Reset();
    }
    Platform::Ptr<fake::Trace> trace1, trace2;
};

TEST_F(OpcBridge, ReleasedBySweepEventsFromAnotherThread)
{
    // The first event takes the pending count from 2 to 1 and the second from 1 to 0, which sets
    // the event *OPC? waits for.
    std::thread events([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        trace1->Fire();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        trace2->Fire();
    });
    EXPECT_EQ(Run("*OPC?\n"), "+1\n");
    events.join();
    EXPECT_TRUE(Errors().empty());
    // The advises are ended and the count cleared.
    EXPECT_TRUE(m_pDevice->m_sinkEvents.empty());
    EXPECT_EQ(m_pDevice->m_nPendingSweeps.load(), 0);
    // The event is still set from the finished wait, so it is reset first. If it stays unset after
    // the trace fires, the advise is really gone.
    m_pDevice->m_hOpcEvent.Reset();
    trace1->Fire(); // nobody listens any more
    EXPECT_FALSE(m_pDevice->m_hOpcEvent.IsSet());
}

TEST_F(OpcBridge, OneSweepOfTwoDoesNotRelease)
{
    m_pDevice->m_nOpcBoundMs = 300;
    trace1->Fire();
    // The one event leaves the count at 1 and the wait runs into its bound. The answer is then
    // wholly empty, without even the line end a failed query gives.
    EXPECT_EQ(Run("*OPC?\n"), "");
    EXPECT_TRUE(Errors().empty()); // -365 ends the message silently
}

TEST_F(OpcBridge, GivesUpAtItsBound)
{
    m_pDevice->m_nOpcBoundMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("*OPC?\n"), "");
    // The lower limit proves that the command waited its 300 ms and did not give up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(Errors().empty());
    // Giving up also ends the advises, so a late sweep event cannot count towards a later *OPC?.
    EXPECT_TRUE(m_pDevice->m_sinkEvents.empty());
}

TEST_F(OpcBridge, EndsAtClose)
{
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_pDevice->CancelWaits();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run("*OPC?\n"), "");
    closer.join();
    // Half a minute is below the 60000 ms that OpcBoundMs gives at the least in the test below,
    // yet far above the 100 ms after which the cancel comes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(HandlerConventions, OpcBoundScalesWithTheReadTimeOut)
{
    // Short time-outs are raised to a floor of 60000 ms, while 10000 gives ten times its value.
    // The largest time-out must still give a very long bound.
    EXPECT_EQ(OpcBoundMs(0), 60000u);
    EXPECT_EQ(OpcBoundMs(2000), 60000u);
    EXPECT_EQ(OpcBoundMs(10000), 100000u);
    EXPECT_GE(OpcBoundMs(0xFFFFFFFFu), 0xF0000000u);
}

TEST_F(Bridge, DisconnectReleasesEverythingAlsoAfterAFailingUnadvise)
{
    ASSERT_EQ(Bind(), 0);
    // An advise entry the trace does not know: ending it fails; the rest goes on.
    Platform::Ptr<fake::Trace> trace = k4t.AddDiagram({"Кнл1"})->traces[0];
    Platform::Ptr<ITrace_COM> typed;
    ASSERT_EQ(Platform::Query(trace.get()->dispatch(), typed), Platform::S_OK);
    // The trace handed out no such cookie, so Unadvise fails for this entry. Disconnect must drop
    // the entry all the same and go on releasing.
    m_pDevice->m_sinkEvents.push_back({12345, typed});
    m_pDevice->Disconnect();
    EXPECT_FALSE(m_pDevice->m_bLauncher);
    EXPECT_TRUE(m_pDevice->m_sinkEvents.empty());
    EXPECT_FALSE(m_pDevice->m_pPlotara);
    EXPECT_FALSE(m_pDevice->m_pVisa);
    EXPECT_FALSE(m_pDevice->m_pScheme);
    for (const SChannel& ch : m_pDevice->m_channels) {
        EXPECT_FALSE(ch.m_pScheme);
        EXPECT_FALSE(ch.m_pList);
        // Index 4 is the last of the five measurement slots, so this also catches a release loop
        // that stops short.
        EXPECT_FALSE(ch.m_meas[4].m_pCalWizard);
    }
    EXPECT_EQ(m_pDevice->m_nVisaStatus, 0);
}

} // namespace
