// Files of the scheme through the fake Launcher: MMEMory:LOAD and :STORe chosen by the kind in the
// name, calibrations of the current trace's keeper, profiles, the S-parameter page, detector
// characteristics, memory traces made by MMEMory:CREate, and SYSTem:SET.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "BridgeFixture.h"
#include "ScpiSna/Handlers.h"

namespace {

using namespace ScpiSna;
using Platform::MakeObject;
using Platform::Ptr;
using Strings = std::vector<std::string>;

// Shared by the tests below: a bound session with one empty diagram, helpers that pick a current
// trace, and helpers that hand out the calls recorded since they were last asked.
class Mass : public fake::Session {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines after it work on the fake Launcher, k4t.
        Session::SetUp();
        // Channel 2 sweeps power.
        k4t.values["Channel2/ChannelType"]->values[0] = 1;
        ASSERT_EQ(Bind(), 0);
        k4t.AddDiagram({});
    }
    // A trace of the first diagram, made the current trace by selecting it.
    void Current(const std::string& channel, const std::string& measurement)
    {
        // The old trace is removed first, so the name 'Cur' stands for one trace even when a test
        // calls this helper once per table row.
        k4t.diagrams->diagrams[0]->traces.clear();
        k4t.diagrams->diagrams[0]->traces.push_back(
            MakeObject<fake::Trace>(channel, measurement, "Cur"));
        // These ASSERTs leave this helper alone, not the calling test. The test goes on, with the
        // failure recorded.
        ASSERT_EQ(Run("CALC:PAR:SEL 'Cur'\n"), "");
        ASSERT_EQ(Errors(), std::vector<int>{});
        // Selecting a trace may log calls of its own; moving the mark past them keeps them out of
        // the next Calls().
        m_mark = k4t.log.calls.size();
    }
    // The calls logged since the last look.
    Strings Calls()
    {
        // Copies the log from the mark to its end, then moves the mark. With the mark at 5 and 8
        // entries, it returns entries 5 to 7, and a second call returns nothing. The mark must not
        // exceed the log's size.
        Strings out(k4t.log.calls.begin() + std::ptrdiff_t(m_mark), k4t.log.calls.end());
        m_mark = k4t.log.calls.size();
        return out;
    }
    // Load and Save calls of every calibration keeper, each prefixed with its node path.
    Strings KeeperFiles()
    {
        // Goes through all keepers, not just the expected one, so a file call that reached the
        // wrong keeper shows up in the comparison. Reading also empties the lists, so each look
        // starts afresh.
        Strings out;
        for (auto& [path, keeper] : k4t.keepers) {
            for (const std::string& call : keeper->files)
                out.push_back(path + "." + call);
            keeper->files.clear();
        }
        return out;
    }
    // Index into the fake Launcher's call log of the first entry not yet looked at.
    std::size_t m_mark = 0;
};

// ---------------------------------------------------------------- dispatch by kind

TEST_F(Mass, LoadAndStoreChooseTheOperationByTheKindInTheName)
{
    // One message and what each of the four destinations must have received. An empty list is a
    // check too: that destination must not have been called.
    struct Case {
        const char* message;
        Strings keeperFiles;
        Strings profileCalls;
        Strings detector;
        Strings page;
        std::vector<int> errors;
    };
    const std::string meas = "Channel1/meas_2/calib_matrix";
    // The kind is found in any letter case and anywhere in the name: 'cal.k4tc.bak' is a
    // calibration, and so is 'thru.k4tc.s2p' despite its ending. The dot is needed, as 'k4tc'
    // alone has no kind. The :CORR and :STAT forms name the operation themselves and accept names
    // without a kind.
    const Case cases[] = {
        {"MMEM:LOAD 'cal.K4TC'", {meas + ".Load(cal.K4TC)"}, {}, {}, {}, {}},
        {"MMEM:LOAD 'cal.k4tc.bak'", {meas + ".Load(cal.k4tc.bak)"}, {}, {}, {}, {}},
        {"MMEM:LOAD 'thru.k4tc.s2p'", {meas + ".Load(thru.k4tc.s2p)"}, {}, {}, {}, {}},
        {"MMEM:STOR 'back.K4tc.s2p'", {meas + ".Save(back.K4tc.s2p)"}, {}, {}, {}, {}},
        {"MMEM:LOAD:CORR 'any.name'", {meas + ".Load(any.name)"}, {}, {}, {}, {}},
        {"MMEM:STOR:CORR 'any.name'", {meas + ".Save(any.name)"}, {}, {}, {}, {}},
        {"MMEMORY:LOAD 'a.Plp'", {}, {"Plotara.OpenProfile(a.Plp)"}, {}, {}, {}},
        {"MMEM:STOR 'a.plp'", {}, {"Plotara.SaveProfile(a.plp)"}, {}, {}, {}},
        {"MMEM:STOR:STAT 'x'", {}, {"Plotara.SaveProfile(x)"}, {}, {}, {}},
        {"MMEM:LOAD 'd.det'", {}, {}, {"SetDetector(d.det,3)"}, {}, {}},
        {"MMEM:LOAD 'dut.s2p'", {}, {}, {}, {"LoadS2P(dut.s2p)"}, {}},
        {"MMEM:LOAD 'one.S1P'", {}, {}, {}, {"LoadS2P(one.S1P)"}, {}},
        // A calibration kind wins over the kinds after it in the search.
        {"MMEM:LOAD 'x.plp.k4tc'", {meas + ".Load(x.plp.k4tc)"}, {}, {}, {}, {}},
        {"MMEM:LOAD 'x.det.plp'", {}, {"Plotara.OpenProfile(x.det.plp)"}, {}, {}, {}},
        // Kinds that cannot be stored, and names of no kind.
        {"MMEM:STOR 'dut.s2p'", {}, {}, {}, {}, {kUnknownFileKind}},
        {"MMEM:STOR 'd.det'", {}, {}, {}, {}, {kUnknownFileKind}},
        {"MMEM:LOAD 'plain.txt'", {}, {}, {}, {}, {kUnknownFileKind}},
        {"MMEM:STOR 'k4tc'", {}, {}, {}, {}, {kUnknownFileKind}},
        {"MMEM:LOAD ''", {}, {}, {}, {}, {kUnknownFileKind}},
    };
    // Without this, each row that opens a profile would sit through the pause that follows the
    // open.
    m_pDevice->m_nProfileWaitMs = 0;
    Current("Кнл1", " B ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(std::string(c.message) + "\n"), "");
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(KeeperFiles(), c.keeperFiles);
        Strings profile;
        // rfind with position 0 tests for a prefix. It keeps the profile calls and drops others,
        // such as the sweep stops that come before them.
        for (const std::string& call : Calls())
            if (call.rfind("Plotara.", 0) == 0)
                profile.push_back(call);
        EXPECT_EQ(profile, c.profileCalls);
        EXPECT_EQ(k4t.detector->calls, c.detector);
        // The fake's list is emptied after each row, or the next row would see this row's calls as
        // well.
        k4t.detector->calls.clear();
        EXPECT_EQ(k4t.diagrams->sParams->calls, c.page);
        k4t.diagrams->sParams->calls.clear();
    }
}

TEST_F(Mass, UnknownKindAnswersTheCodeWithAnEmptyText)
{
    // The empty answer shows that the failed load ends the message: the *IDN? after it is not
    // answered.
    EXPECT_EQ(Run("MMEM:LOAD 'plain.txt';*IDN?\n"), "");
    // The queue is read in place here, which leaves the entry for the SYST:ERR? query below to
    // report.
    ASSERT_EQ(m_pDevice->m_errors.size(), 1u);
    EXPECT_EQ(m_pDevice->m_errors.front().code, -1073807240);
    EXPECT_EQ(m_pDevice->m_errors.front().text, "");
    EXPECT_EQ(Run("SYST:ERR?\n"), "-1073807240,\"\"\n");
}

TEST_F(Mass, QueriesAndMissingNamesAreRefused)
{
    Current("Кнл1", " B ");
    for (const char* message :
         {"MMEM:LOAD? 'a.plp'", "MMEM:STOR? 'a.plp'", "MMEM:LOAD:CORR? 'c.k4tc'",
          "MMEM:STOR:CORR? 'c.k4tc'", "MMEM:LOAD:STAT? 'a.plp'", "MMEM:STOR:STAT? 'a.plp'",
          "MMEM:LOAD:DET? 'd.det'", "MMEM:CRE? 'M',A", "MMEM:LOAD?", "MMEM:CRE?"}) {
        SCOPED_TRACE(message);
        // A refused query still answers, with a bare line end, whereas a refused command answers
        // nothing.
        EXPECT_EQ(Run(std::string(message) + "\n"), "\n");
        EXPECT_EQ(Errors(), std::vector<int>{-113});
    }
    // The handlers' own answers to a query form, should one reach them.
    using Handler = int (*)(std::vector<SScpiValue>, bool, CGenericDevice*, SScpiResult*);
    // Called directly, past the parser that refused the messages above, so the code comes back as
    // the return value.
    for (Handler h : {&HandleMassLoad, &HandleMassStore, &HandleMassLoadCorrection,
                      &HandleMassStoreCorrection, &HandleMassLoadState, &HandleMassStoreState,
                      &HandleMassLoadDetector, &HandleMassCreate}) {
        SScpiResult result;
        // A name is supplied so that the refusal comes from the query flag and not from a missing
        // parameter.
        SScpiValue name;
        name.kind = ScpiCore::kValueNumber;
        name.number = -1;
        name.text = "a.plp";
        EXPECT_EQ(h({name}, true, m_pDevice, &result), -113);
    }
    // None of the refused forms, sent or called directly, may have reached the Launcher or a
    // keeper.
    EXPECT_EQ(Calls(), Strings{});
    EXPECT_EQ(KeeperFiles(), Strings{});
}

// ---------------------------------------------------------------- calibrations

TEST_F(Mass, CalibrationKindAgainstTheChannelType)
{
    struct Case {
        const char* channel;
        const char* measurement;
        const char* message;
        std::vector<int> errors;
        Strings files;
    };
    // Channel 1 takes k4tc and channel 2, the power sweep, takes k4tdm; the wrong pairing gives
    // -221 and no file call. The :CORR form still refuses a wrong kind, but a name with no kind,
    // such as 'plain.txt', goes to the channel's keeper. Quantities are compared with their
    // spaces, so "B" does not match " B ".
    const Case cases[] = {
        {"Кнл1", " B ", "MMEM:LOAD 'cal.K4TDM'", {-221}, {}},
        {"Кнл1", " B ", "MMEM:STOR:CORR 'cal.k4tdm'", {-221}, {}},
        {"Кнл1", " A/R ", "MMEM:LOAD 'cal.k4tc'",
         {}, {"Channel1/meas_4/calib_matrix.Load(cal.k4tc)"}},
        {"Кнл2", " R ", "MMEM:LOAD 'cal.K4TDM'",
         {}, {"Channel2/measurement3dyn/calibration_matrix_keeper.Load(cal.K4TDM)"}},
        {"Кнл2", " B/R ", "MMEM:STOR 'cal.k4tdm'",
         {}, {"Channel2/measurement5dyn/calibration_matrix_keeper.Save(cal.k4tdm)"}},
        {"Кнл2", " R ", "MMEM:LOAD 'cal.k4tc'", {-221}, {}},
        {"Кнл2", " R ", "MMEM:LOAD:CORR 'plain.txt'",
         {}, {"Channel2/measurement3dyn/calibration_matrix_keeper.Load(plain.txt)"}},
        // A channel or quantity that is none of the names.
        {"Кнл5", " B ", "MMEM:LOAD 'cal.k4tc'", {-221}, {}},
        {"Кнл1", "B", "MMEM:LOAD 'cal.k4tc'", {-221}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + c.measurement + c.message);
        Current(c.channel, c.measurement);
        EXPECT_EQ(Run(std::string(c.message) + "\n"), "");
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(KeeperFiles(), c.files);
    }
}

TEST_F(Mass, CalibrationFailuresAreMapped)
{
    Current("Кнл1", " B ");
    auto& keeper = k4t.keepers["Channel1/meas_2/calib_matrix"];
    struct Case {
        Platform::HRESULT answer;
        int code;
    };
    // S_FALSE is a success code by COM's own rules, yet here it must be reported as a failure,
    // with -310.
    for (const Case c : {Case{Platform::E_INVALIDARG, -224}, Case{Platform::E_FAIL, -109},
                         Case{Platform::S_FALSE, -310}}) {
        SCOPED_TRACE(c.code);
        keeper->fileResult = c.answer;
        // Two commands in one message: the failed load must stop the store, so one error is
        // expected per round and no Save is recorded.
        EXPECT_EQ(Run("MMEM:LOAD 'c.k4tc';:MMEM:STOR 'c.k4tc'\n"), "");
        EXPECT_EQ(Errors(), std::vector<int>{c.code});
    }
    // The keeper is put back to success because the last round also gave -310; the same code below
    // can then come only from the missing trace.
    keeper->fileResult = Platform::S_OK;
    // No current trace: the calibration commands need one.
    m_pDevice->m_pTrace.reset();
    EXPECT_EQ(Run("MMEM:STOR:CORR 'c.k4tc'\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    // Three loads, one for each answer in the loop. Neither the stores after them nor the store
    // without a trace got as far as a keeper.
    EXPECT_EQ(KeeperFiles(), Strings(3, "Channel1/meas_2/calib_matrix.Load(c.k4tc)"));
}

// ---------------------------------------------------------------- profiles

TEST_F(Mass, ProfileLoadStopsOpensWaitsAndBindsTheChannelsAgain)
{
    // Three spellings of one operation, which must behave alike. The doubled backslashes are C++
    // escapes; the driver receives single ones, and the logged path must match them unchanged.
    const char* const messages[] = {"MMEM:LOAD 'C:\\data\\x.plp'",
                                    "MMEM:LOAD:STAT 'C:\\data\\x.plp'",
                                    "SYST:SET 'C:\\data\\x.plp'"};
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        // Skips what is already in the log, so that stops and bindings from the fixture's set-up
        // are not taken for this message's.
        m_mark = k4t.log.calls.size();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(std::string(message) + "\n"), "");
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(Errors(), std::vector<int>{});
        const Strings calls = Calls();
        const auto open = std::find(calls.begin(), calls.end(), "Plotara.OpenProfile(C:\\data\\x.plp)");
        // An ASSERT because the position found splits the log into before and after for the
        // searches below; without it they would have no meaning.
        ASSERT_NE(open, calls.end());
        // Every channel's sweep stopped before the open.
        for (int c = 1; c <= 4; ++c) {
            const std::string stop = "Channel" + std::to_string(c) + "/Sweep.Stop";
            // find returns the end of its range when nothing matches, and that end is the open
            // itself. A result other than open therefore means the stop came earlier.
            EXPECT_NE(std::find(calls.begin(), open, stop), open) << stop;
        }
        // The four channels bound again after it.
        for (int c = 1; c <= 4; ++c) {
            const std::string bind = "Channel" + std::to_string(c) + ".Plugin(ChannelType)";
            // This search starts at the open, so a binding logged before it does not count.
            EXPECT_NE(std::find(open, calls.end(), bind), calls.end()) << bind;
        }
        // The pause between the open and the binding (a lower bound only).
        EXPECT_GE(waited, std::chrono::milliseconds(1000));
    }
}

TEST_F(Mass, FailedProfileOpenNeitherWaitsNorBinds)
{
    // A device whose waits are cancelled ends any wait at once with -365: the failure must come
    // back as the open's own code.
    m_pDevice->CancelWaits();
    struct Case {
        Platform::HRESULT answer;
        int code;
    };
    for (const Case c : {Case{Platform::E_FAIL, -109}, Case{Platform::E_INVALIDARG, -224}}) {
        SCOPED_TRACE(c.code);
        k4t.plotara->openProfileResult = c.answer;
        m_mark = k4t.log.calls.size();
        // If the handler waited after a failed open, the cancelled wait would put -365 in the
        // queue in place of the expected code.
        EXPECT_EQ(Run("MMEM:LOAD 'bad.plp'\n"), "");
        EXPECT_EQ(Errors(), std::vector<int>{c.code});
        const Strings calls = Calls();
        // Guards the back() below, which is undefined on an empty list.
        ASSERT_FALSE(calls.empty());
        // The open must be the last call logged, which shows that no channel was bound again after
        // the failure.
        EXPECT_EQ(calls.back(), "Plotara.OpenProfile(bad.plp)");
    }
    // A successful open on this device waits, is cut short and binds nothing.
    k4t.plotara->openProfileResult = Platform::S_OK;
    // The counterpart to the loop: on the same device a successful open does reach the wait, so
    // -365 appears. This proves that the cancelled wait would have been noticed above.
    EXPECT_EQ(Run("MMEM:LOAD 'good.plp'\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-365});
    EXPECT_EQ(Calls().back(), "Plotara.OpenProfile(good.plp)");
}

TEST_F(Mass, ProfileStoreStopsFirstAndPassesTheFailureOn)
{
    EXPECT_EQ(Run("MMEM:STOR 'keep.PLP'\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{});
    const Strings calls = Calls();
    ASSERT_FALSE(calls.empty());
    // With the save as the last call, the stops counted next must have come before it.
    EXPECT_EQ(calls.back(), "Plotara.SaveProfile(keep.PLP)");
    // One stop for each of the four channels, whichever of them holds the current trace.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.find("/Sweep.Stop") != c.npos; }),
              4);
    k4t.plotara->saveProfileResult = Platform::E_FAIL;
    EXPECT_EQ(Run("MMEM:STOR:STAT 'keep.plp'\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-109});
}

// ---------------------------------------------------------------- S-parameters and detectors

TEST_F(Mass, SParameterFilesGoThroughThePage)
{
    struct Case {
        Platform::HRESULT answer;
        std::vector<int> errors;
    };
    // The page's answers are mapped to the same codes as a keeper's: S_FALSE to -310 and
    // E_INVALIDARG to -224.
    for (const Case& c : {Case{Platform::S_OK, {}}, Case{Platform::S_FALSE, {-310}},
                          Case{Platform::E_INVALIDARG, {-224}}}) {
        k4t.diagrams->sParams->result = c.answer;
        EXPECT_EQ(Run("MMEM:LOAD 'dut.s2p'\n"), "");
        EXPECT_EQ(Errors(), c.errors);
    }
    // The page was asked for by name once per load, three times in all, even after a load had
    // failed.
    EXPECT_EQ(k4t.diagrams->pageNames, Strings(3, "S-parameters"));
    // The device holds on to the page object it used, and it must be the display's own.
    EXPECT_EQ(m_pDevice->m_pSParams.get(), k4t.diagrams->sParams.get());
    // A display without the page.
    k4t.diagrams->sParams = nullptr;
    EXPECT_EQ(Run("MMEM:LOAD 'dut.s2p'\n"), "");
    // A missing page gives the same code as a page that rejects the file, so a client cannot tell
    // the two apart by the code.
    EXPECT_EQ(Errors(), std::vector<int>{-224});
}

TEST_F(Mass, DetectorInputs)
{
    struct Case {
        const char* message;
        const char* call;
    };
    // The input becomes a number: A is 0, B is 1, R is 2, and ALL or no input is 3. The plain
    // MMEM:LOAD form in the last row also gets 3. With :DET the name needs no kind, so 'plain.txt'
    // is passed on.
    for (const Case c : {Case{"MMEM:LOAD:DET 'd.det',R", "SetDetector(d.det,2)"},
                         Case{"MMEM:LOAD:DET 'd.det',A", "SetDetector(d.det,0)"},
                         Case{"MMEM:LOAD:DET 'd.det',B", "SetDetector(d.det,1)"},
                         Case{"MMEM:LOAD:DET 'd.det',ALL", "SetDetector(d.det,3)"},
                         Case{"MMEM:LOAD:DET 'd.det'", "SetDetector(d.det,3)"},
                         Case{"MMEM:LOAD:DET 'plain.txt',B", "SetDetector(plain.txt,1)"},
                         Case{"MMEM:LOAD 'D.DET'", "SetDetector(D.DET,3)"}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(std::string(c.message) + "\n"), "");
        EXPECT_EQ(Errors(), std::vector<int>{});
        EXPECT_EQ(k4t.detector->calls, Strings{c.call});
        k4t.detector->calls.clear();
    }
    k4t.detector->result = Platform::E_INVALIDARG;
    EXPECT_EQ(Run("MMEM:LOAD 'gone.det'\n"), "");
    // Here -224 comes from the detector's own answer; the case below fails earlier, with no
    // manager to ask.
    EXPECT_EQ(Errors(), std::vector<int>{-224});
    // Without the detector manager.
    m_pDevice->m_pDetectorManager.reset();
    EXPECT_EQ(Run("MMEM:LOAD:DET 'd.det',R\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
}

// ---------------------------------------------------------------- memory traces

TEST_F(Mass, CreateMakesAMemoryTraceByItsParameterRules)
{
    // One message with the errors it must leave and, when it succeeds, the quantity and channel of
    // the trace made.
    struct Case {
        const char* message;
        std::vector<int> errors;
        const char* measurement; // of the trace made, or null for none
        const char* channel;
    };
    // B/R needs a channel number, 0 or 1, for Кнл1 or Кнл2; 1.9 is cut to 1. Without the number it
    // gives -109. A and A/R go to Кнл1 without one, and A or R followed by a valid number gives
    // -108. The range is checked before that: A,-1 gives -222, not -108. 1e12 is beyond a 32-bit
    // integer and must also end as -222.
    const Case cases[] = {
        {"MMEM:CRE 'M',B/R,1", {}, " B/R ", "Кнл2"},
        {"MMEM:CRE 'M',B/R,0", {}, " B/R ", "Кнл1"},
        {"MMEM:CRE 'M',B/R,1.9", {}, " B/R ", "Кнл2"},
        {"MMEM:CRE 'M',A", {}, " A ", "Кнл1"},
        {"MMEM:CRE 'M',A/R", {}, " A/R ", "Кнл1"},
        {"MMEM:CRE 'M',A,0", {-108}, nullptr, nullptr},
        {"MMEM:CRE 'M',R,1", {-108}, nullptr, nullptr},
        {"MMEM:CRE 'M',B/R", {-109}, nullptr, nullptr},
        {"MMEM:CRE 'M',B/R,2", {-222}, nullptr, nullptr},
        {"MMEM:CRE 'M',A,-1", {-222}, nullptr, nullptr},
        {"MMEM:CRE 'M',B/R,1e12", {-222}, nullptr, nullptr},
    };
    // A reference to the diagram's own list, so the sizes read below follow what the commands add.
    auto& traces = k4t.diagrams->diagrams[0]->traces;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Taken anew for each row because the traces of earlier rows stay in the diagram.
        const std::size_t before = traces.size();
        EXPECT_EQ(Run(std::string(c.message) + "\n"), "");
        EXPECT_EQ(Errors(), c.errors);
        if (!c.measurement) {
            // A refused command must not leave a half-made trace behind.
            EXPECT_EQ(traces.size(), before);
            continue;
        }
        // An ASSERT, since the checks below read back(), which must be the trace just made and not
        // one from an earlier row.
        ASSERT_EQ(traces.size(), before + 1);
        EXPECT_EQ(traces.back()->name, "M");
        EXPECT_EQ(traces.back()->type, 1);
        // The expected quantity has spaces around it although the message has none: B/R is stored
        // as " B/R ".
        EXPECT_EQ(traces.back()->measurement, c.measurement);
        EXPECT_EQ(traces.back()->channel, c.channel);
    }
    // Memory traces are made by the diagram's static call, and its ordinary AddTrace must stay
    // unused.
    EXPECT_TRUE(k4t.log.Has("Diagram1.AddStaticTrace(M)"));
    EXPECT_FALSE(k4t.log.Has("Diagram1.AddTrace"));
}

} // namespace
