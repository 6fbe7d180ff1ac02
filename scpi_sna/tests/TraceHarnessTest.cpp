// Parameters, trace data and the data format against the fake display objects: the CALCulate
// and FORMat handlers.

#include <gtest/gtest.h>

#include <cstring>

#include "BridgeFixture.h"
#include "ScpiSna/Handlers.h"

namespace {

using namespace ScpiSna;
using Platform::MakeObject;
using Platform::Ptr;

class Trace : public fake::Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        ASSERT_EQ(Bind(), 0);
    }
    // A trace in diagram `d` (1-based, made as needed).
    Ptr<fake::Trace> Add(int d, const std::string& name, const std::string& measurement,
                         const std::string& channel = "Кнл1", std::int32_t type = 0)
    {
        // Diagrams that are missing below d are created empty, so Add(2, ...) on an empty display
        // makes two. Numbers are 1-based here and in the log, while the vector starts at 0.
        while (int(k4t.diagrams->diagrams.size()) < d)
            k4t.AddDiagram({});
        // The constructor takes channel, measurement, name and type, an order different from this
        // helper's own parameters. Type 0 is a measuring trace and 1 a memory trace.
        Ptr<fake::Trace> t = MakeObject<fake::Trace>(channel, measurement, name, type);
        k4t.diagrams->diagrams[std::size_t(d - 1)]->traces.push_back(t);
        return t;
    }
    // The trace named and selected, answering `response`.
    Ptr<fake::Trace> Selected(const std::vector<double>& response)
    {
        Ptr<fake::Trace> t = Add(1, "T1", " B ");
        t->response = response;
        EXPECT_EQ(Run("CALC:PAR:SEL 'T1'\n"), "");
        // The display shares this object, so a test can change response or fetchResult later and
        // the next query sees it.
        return t;
    }
    static std::string Block(const std::vector<double>& values)
    {
        // The raw bytes of the values in the host's byte order, 8 for each, compared with or sent
        // as the body of a block without conversion.
        return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 8);
    }
    static std::string Floats(const std::vector<float>& values)
    {
        return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    }
};

// ---------------------------------------------------------------- selection

TEST_F(Trace, SelectFindsATraceOnlyTheSecondDiagramHolds)
{
    Add(1, "T1", " A ");
    Add(2, "T2", " B ");
    EXPECT_EQ(Run("CALC:PAR:SEL 'T2'\n"), "");
    EXPECT_TRUE(Errors().empty());
    // The log shows where the selection went: the first diagram does not hold T2 and must not even
    // be asked to select it.
    EXPECT_TRUE(k4t.log.Has("Diagram2.SelectTrace(T2)"));
    EXPECT_FALSE(k4t.log.Has("Diagram1.SelectTrace(T2)"));
    EXPECT_EQ(m_pDevice->m_sSelectedParameter, "T2");
    EXPECT_EQ(Run("CALC:PAR:SEL?\n"), "T2\n");
}

TEST_F(Trace, SelectionQueryBeforeAnySelectionAndAfterItsTraceIsGone)
{
    EXPECT_EQ(Run("CALC:PAR:SEL?\n"), "-\n");
    Add(1, "T1", " A ");
    // After the semicolon SEL? continues at the CALC:PAR level of the command before it, so no
    // full path is needed.
    EXPECT_EQ(Run("CALC:PAR:SEL 'T1';SEL?\n"), "T1\n");
    EXPECT_EQ(Run("CALC:PAR:DEL 'T1'\n"), "");
    // The selection stays, naming a trace that is gone.
    EXPECT_EQ(m_pDevice->m_sSelectedParameter, "T1");
    EXPECT_EQ(Run("CALC:PAR:SEL?\n"), "\n");
    EXPECT_EQ(Run("CALC:PAR:SEL 'T9'\n"), "");
    // The errors are read only here, so the list also proves that the earlier steps queued none.
    // The two entries belong to the query for the deleted trace and to the selection of T9.
    EXPECT_EQ(Errors(), (std::vector<int>{-113, -113}));
}

TEST_F(Trace, SuffixChecksAndTheCommandsThatIgnoreThem)
{
    Add(1, "T1", " A ", "Кнл1");
    ASSERT_EQ(Run("CALC:PAR:SEL 'T1'\n"), "");
    struct Case {
        const char* message;
        const char* answer;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"CALC5:FORM MLOG\n", "", {-114}},
        {"CALC5:PAR:SEL 'T1'\n", "", {-114}},
        {"CALC5:PAR:SEL?\n", "\n", {-114}},
        {"CALC5:DATA? FDATA\n", "\n", {-114}},
        {"CALC5:PAR:DEF 'X',A\n", "", {-114}},
        {"CALC5:PAR:DEL 'T1'\n", "", {-114}},
        {"CALC9:PAR:CAT?\n", "\"T1,A\"\n", {}},
        // A name left out.
        {"CALC:PAR:SEL\n", "", {-109}},
        {"CALC:PAR:DEF\n", "", {-109}},
        {"CALC:PAR:DEL\n", "", {-109}},
        {"CALC:FORM?\n", "\n", {-113}},
    };
    // The cases share one session, and their order matters: the catalogue query comes after the
    // refused CALC5 deletion and still lists T1, so that deletion had no effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), c.answer);
        EXPECT_EQ(Errors(), c.errors);
    }
    // CALC4 acts on the selected trace, whatever its channel.
    EXPECT_EQ(Run("CALC4:FORM MLOG\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(k4t.diagrams->diagrams[0]->traces[0]->quantity->quantity, "dBm");
    // DEL:ALL ignores the suffix too.
    EXPECT_EQ(Run("CALC7:PAR:DEL:ALL\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(k4t.diagrams->diagrams[0]->traces.empty());
}

// ---------------------------------------------------------------- data

TEST_F(Trace, DataAnswersInEveryFormat)
{
    // 0.5 and -1.25 are exact as floats, while 0.00003 is not, so the 32-bit case also covers
    // rounding to float.
    const std::vector<double> values{0.5, -1.25, 0.00003};
    Selected(values);

    struct Case {
        const char* format;
        std::string answer;
    };
    // The digit after # says how many digits the byte count has. Three values take 12 bytes as
    // floats, giving #212, and 24 as doubles, giving #224.
    const Case cases[] = {
        {"FORM REAL,32", "#212" + Floats({0.5f, -1.25f, 0.00003f})},
        {"FORM REAL,64", "#224" + Block(values)},
        {"FORM ASC", "0.5,-1.25,3e-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Run(std::string(c.format) + "\n"), "");
        EXPECT_EQ(Run("CALC:DATA? FDATA\n"), c.answer + "\n");
        // Without the keyword it answers as FDATA.
        EXPECT_EQ(Run("CALC:DATA?\n"), c.answer + "\n");
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(Trace, BlockHeaderDigitsFollowTheByteCount)
{
    struct Case {
        std::size_t points;
        const char* header;
    };
    Ptr<fake::Trace> t = Selected({});
    // At 8 bytes a point, 1 point gives 8, 10 give 80, 201 give 1608 and 10001 give 80008, so the
    // count grows from one to five digits with three digits left out.
    for (const Case c : {Case{1, "#18"}, Case{10, "#280"}, Case{201, "#41608"}, Case{10001, "#580008"}}) {
        SCOPED_TRACE(c.points);
        t->response.assign(c.points, 1.5);
        const std::string answer = Run("CALC:DATA?\n");
        const std::string header = c.header;
        ASSERT_EQ(answer.size(), header.size() + c.points * 8 + 1);
        EXPECT_EQ(answer.substr(0, header.size()), header);
        double last = 0;
        // The answer ends in a newline, so the last double begins 9 bytes before the end.
        std::memcpy(&last, answer.data() + answer.size() - 9, 8);
        EXPECT_EQ(last, 1.5);
    }
}

TEST_F(Trace, DataQueryFailures)
{
    // No selection: -227; FMEM: -222; a trace without points: -109.
    EXPECT_EQ(Run("CALC:DATA?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-227});
    Ptr<fake::Trace> t = Selected({1.0});
    EXPECT_EQ(Run("CALC:DATA? FMEM\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-222});
    t->response.clear();
    EXPECT_EQ(Run("CALC:DATA?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-109});
    // The response is still empty from the step before, so -224 instead of -109 shows that a
    // failed fetch is reported before the points are counted.
    t->fetchResult = Platform::E_INVALIDARG;
    EXPECT_EQ(Run("CALC:DATA?\n"), "\n");
    EXPECT_EQ(Errors(), std::vector<int>{-224});
}

TEST_F(Trace, MemoryDataFromBlocksAndNumbers)
{
    Ptr<fake::Trace> t = Add(1, "M", " R ", "Кнл1", 1);
    ASSERT_EQ(Run("CALC:PAR:SEL 'M'\n"), "");
    // Both values are exact as floats, so the 32-bit case can expect the same doubles.
    const std::vector<double> two{2.5, -7.0};
    struct Case {
        std::string message;
        std::vector<double> written;
    };
    // Two doubles make 16 bytes. The block of 17 holds two whole values and one byte over, and in
    // REAL,32 the same two values fit into 8 bytes.
    const Case cases[] = {
        {"CALC:DATA FMEM,#216" + Block(two) + "\n", two},
        // A remainder of bytes is ignored.
        {"CALC:DATA FMEM,#217" + Block(two) + "x\n", two},
        {"FORM ASC;:CALC:DATA FMEM,2.5,-7\n", two},
        {"FORM REAL,32;:CALC:DATA FMEM,#18" + Floats({2.5f, -7.0f}) + "\n", two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Emptied for each case, so a command that writes nothing cannot pass on the values of the
        // one before.
        t->written.clear();
        EXPECT_EQ(Run(c.message), "");
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(t->written, c.written);
        // With two points the grid is just the start and the stop.
        EXPECT_EQ(t->stimulus, (std::vector<double>{1e7, 2e10}));
        // Some cases switch the data format, and the plain block cases rely on REAL,64, so it is
        // restored after each one.
        EXPECT_EQ(Run("FORM REAL,64\n"), "");
    }
    // Once for each of the four commands that wrote data.
    EXPECT_EQ(t->fixed, 4);
}

TEST_F(Trace, StimulusGridInWholeHertz)
{
    // The step is (2e10 - 1e7) / 2 = 9.995e9, so the middle point is 1.0005e10. A single point
    // gets the stop, not the start.
    EXPECT_EQ(StimulusGrid(1e7, 2e10, 3), (std::vector<double>{1e7, 1.0005e10, 2e10}));
    EXPECT_EQ(StimulusGrid(1e7, 2e10, 1), (std::vector<double>{2e10}));
    // An odd span: whole steps, the last exactly the stop.
    EXPECT_EQ(StimulusGrid(0, 10, 4), (std::vector<double>{0, 3, 6, 10}));
    // Through the command, with the start and stop the session remembers.
    Ptr<fake::Trace> t = Add(1, "M", " R ", "Кнл1", 1);
    ASSERT_EQ(Run("CALC:PAR:SEL 'M';:FORM ASC;:CALC:DATA FMEM,1,2,3\n"), "");
    EXPECT_EQ(t->stimulus, (std::vector<double>{1e7, 1.0005e10, 2e10}));
}

TEST_F(Trace, MemoryDataFailuresWriteNothing)
{
    Ptr<fake::Trace> t = Add(1, "M", " R ", "Кнл1", 1);
    ASSERT_EQ(Run("CALC:PAR:SEL 'M'\n"), "");
    struct Case {
        std::string message;
        int error;
    };
    // The data must suit the current format: numbers under REAL give -168 and a block under ASCii
    // gives -128. A keyword other than FMEM is refused with -222.
    const Case cases[] = {
        {"CALC:DATA FDATA,#18" + std::string(8, '\0') + "\n", -222},
        {"CALC:DATA FMEM,1,2\n", -168},
        {"CALC:DATA FMEM\n", -168},
        // A block too short for one value: nothing to write.
        {"CALC:DATA FMEM,#17abcdefg\n", -128},
        {"CALC:DATA FMEM,#10\n", -128},
        {"FORM ASC;:CALC:DATA FMEM\n", -128},
        {"FORM ASC;:CALC:DATA FMEM,#18abcdefgh\n", -128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), "");
        EXPECT_EQ(Errors(), std::vector<int>{c.error});
        // The last two cases leave the format at ASCii; going back to REAL,64 keeps every case
        // independent of its position in the table.
        EXPECT_EQ(Run("FORM REAL,64\n"), "");
    }
    EXPECT_TRUE(t->written.empty());
    EXPECT_EQ(t->fixed, 0);
    // A refused command may not leave an additional memory trace in the diagram either.
    EXPECT_EQ(k4t.diagrams->diagrams[0]->traces.size(), 1u);
}

TEST_F(Trace, MemoryDataWithoutASelectionAddsMem1EachTime)
{
    k4t.AddDiagram({});
    const std::vector<double> one{4.0};
    // One double, so the header is #18: one digit for the count, then 8 bytes.
    const std::string message = "CALC:DATA FMEM,#18" + Block(one) + "\n";
    EXPECT_EQ(Run(message), "");
    EXPECT_EQ(Run(message), "");
    EXPECT_TRUE(Errors().empty());
    const auto& traces = k4t.diagrams->diagrams[0]->traces;
    ASSERT_EQ(traces.size(), 2u);
    for (const auto& t : traces) {
        EXPECT_EQ(t->name, "Mem1");
        EXPECT_EQ(t->measurement, " R ");
        EXPECT_EQ(t->channel, "Кнл1");
    }
    // The first trace under the name takes the values.
    EXPECT_EQ(traces[0]->written, one);
    // A grid of one point consists of the stop alone.
    EXPECT_EQ(traces[0]->stimulus, std::vector<double>{2e10});
    // The added trace is not selected, which is why the second message added another one instead
    // of writing to a selected trace.
    EXPECT_EQ(m_pDevice->m_sSelectedParameter, "");
    // A display that adds no trace: -227.
    k4t.diagrams->diagrams[0]->traces.clear();
    k4t.diagrams->diagrams[0]->canAddStatic = false;
    EXPECT_EQ(Run(message), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
}

// ---------------------------------------------------------------- parameters

TEST_F(Trace, CatalogueNamesEveryTraceWithItsQuantity)
{
    EXPECT_EQ(Run("CALC:PAR:CAT?\n"), "\"\"\n");
    k4t.AddDiagram({});
    EXPECT_EQ(Run("CALC:PAR:CAT?\n"), "\"\"\n");
    Add(1, "T1", " A/R ");
    Add(1, "Mem1", " R ", "Кнл1", 1);
    // The spaces that surround the measurement name in the display do not appear in the answer,
    // and a memory trace is listed like a measuring one.
    EXPECT_EQ(Run("CALC:PAR:CAT?\n"), "\"T1,A/R,Mem1,R\"\n");
    // A second diagram, and a measurement of none of the five names.
    Add(2, "T3", "A/R");
    EXPECT_EQ(Run("CALC:PAR:CAT?\n"), "\"T1,A/R,Mem1,R,T3,\"\n");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Trace, DefineAddsAMeasuringTraceToTheFirstDiagram)
{
    // Two diagrams are needed to show that the new traces go to the first and leave the second
    // empty.
    k4t.AddDiagram({});
    k4t.AddDiagram({});
    struct Case {
        const char* message;
        const char* name;
        const char* measurement;
        const char* channel;
    };
    // The suffix of CALC picks the channel, so CALC3 gives Кнл3. DEF may be left out, and the
    // number after the measurement is accepted without any effect on the fields checked here.
    const Case cases[] = {
        {"CALC:PAR:DEF 'P1',B/R\n", "P1", " B/R ", "Кнл1"},
        {"CALC3:PAR 'P2',A\n", "P2", " A ", "Кнл3"},
        {"CALC2:PAR:DEF 'P3',R,7\n", "P3", " R ", "Кнл2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.message), "");
        EXPECT_TRUE(Errors().empty());
        const auto& t = k4t.diagrams->diagrams[0]->traces.back();
        EXPECT_EQ(t->name, c.name);
        EXPECT_EQ(t->measurement, c.measurement);
        EXPECT_EQ(t->channel, c.channel);
        EXPECT_EQ(t->type, 0);
    }
    EXPECT_TRUE(k4t.diagrams->diagrams[1]->traces.empty());
    // The new trace is not selected.
    EXPECT_EQ(Run("CALC:PAR:SEL?\n"), "-\n");
    // No diagram: the display's failure.
    k4t.diagrams->diagrams.clear();
    EXPECT_EQ(Run("CALC:PAR:DEF 'P4',A\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-224});
}

TEST_F(Trace, DeleteAllGoesOverEachDiagramFromItsLastTrace)
{
    Add(1, "A1", " A ");
    Add(1, "A2", " A ");
    Add(1, "A3", " A ");
    Add(2, "B1", " B ");
    Add(2, "B2", " B ");
    // Only calls from here on are compared, so the list holds exactly what DEL:ALL does, in order.
    const std::size_t before = k4t.log.calls.size();
    EXPECT_EQ(Run("CALC:PAR:DEL:ALL\n"), "");
    EXPECT_TRUE(Errors().empty());
    std::vector<std::string> calls(k4t.log.calls.begin() + std::ptrdiff_t(before), k4t.log.calls.end());
    // The channels are stopped before the first deletion. Going from the last trace down keeps the
    // positions of the remaining traces unchanged while others are removed.
    const std::vector<std::string> expected{
        "Channel1/Sweep.Stop", "Channel2/Sweep.Stop", "Channel3/Sweep.Stop", "Channel4/Sweep.Stop",
        "Diagram1.DeleteTrace(A3)", "Diagram1.DeleteTrace(A2)", "Diagram1.DeleteTrace(A1)",
        "Diagram2.DeleteTrace(B2)", "Diagram2.DeleteTrace(B1)"};
    EXPECT_EQ(calls, expected);
    // The first failing deletion ends it; S_FALSE is -310.
    Add(1, "C1", " A ");
    Add(1, "C2", " A ");
    k4t.diagrams->diagrams[0]->deleteResult = Platform::S_FALSE;
    EXPECT_EQ(Run("CALC:PAR:DEL:ALL\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    // C2 fails and C1 is then not tried, so both are still there.
    EXPECT_EQ(k4t.diagrams->diagrams[0]->traces.size(), 2u);
}

TEST_F(Trace, DeleteByName)
{
    Add(1, "A1", " A ");
    Add(2, "B1", " B ");
    // Only the name is given, so the search has to get past the first diagram to find B1.
    EXPECT_EQ(Run("CALC:PAR:DEL 'B1'\n"), "");
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(k4t.log.Has("Diagram2.DeleteTrace(B1)"));
    EXPECT_TRUE(k4t.diagrams->diagrams[1]->traces.empty());
    EXPECT_EQ(Run("CALC:PAR:DEL:NAME 'B1'\n"), "");
    // An empty name names no trace: nothing is deleted.
    EXPECT_EQ(Run("CALC:PAR:DEL ''\n"), "");
    // One error for B1, which is already gone, and one for the empty name.
    EXPECT_EQ(Errors(), (std::vector<int>{-224, -224}));
    EXPECT_EQ(k4t.diagrams->diagrams[0]->traces.size(), 1u);
}

// ---------------------------------------------------------------- display format

TEST_F(Trace, DisplayFormatTable)
{
    // The trace is on the second channel while the commands use CALC without a suffix, so the
    // power sweep flag set on m_channels[1] below takes effect through the trace's channel.
    Ptr<fake::Trace> t = Add(1, "T1", " A ", "Кнл2");
    EXPECT_EQ(Run("CALC:FORM MLOG\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-227});
    m_pDevice->m_sSelectedParameter = "gone";
    EXPECT_EQ(Run("CALC:FORM MLOG\n"), "");
    // A selected name that no trace has gives -113, unlike the -227 for no selection at all.
    EXPECT_EQ(Errors(), std::vector<int>{-113});
    ASSERT_EQ(Run("CALC:PAR:SEL 'T1'\n"), "");
    struct Case {
        const char* keyword;
        const char* quantity;
    };
    for (const Case c : {Case{"MLIN", "mW"}, Case{"MLOGarithmic", "dBm"}, Case{"SWR", "VSWR"},
                         Case{"GDEL", "ns"}}) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(Run(std::string("CALC:FORM ") + c.keyword + "\n"), "");
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(t->quantity->quantity, c.quantity);
    }
    // The device keeps the quantity object it last worked on. The cast turns the fake into the
    // interface type, so that both sides compare the same kind of pointer.
    EXPECT_EQ(m_pDevice->m_pQuantity.get(), static_cast<IFltQuantity_COM*>(t->quantity.get()));
    // A power channel refuses SWR and GDELay, not the others.
    m_pDevice->m_channels[1].m_bPowerSweep = 1;
    for (const char* k : {"SWR", "GDEL"}) {
        EXPECT_EQ(Run(std::string("CALC:FORM ") + k + "\n"), "");
        EXPECT_EQ(Errors(), std::vector<int>{-224});
    }
    EXPECT_EQ(Run("CALC:FORM MLIN\n"), "");
    EXPECT_TRUE(Errors().empty());
    m_pDevice->m_channels[1].m_bPowerSweep = 0;
    // No quantity filter: -224; a filter without an automation object: -310; a channel of
    // none of the four names: -221.
    t->hasQuantity = false;
    EXPECT_EQ(Run("CALC:FORM MLIN\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-224});
    t->hasQuantity = true;
    t->quantity = nullptr;
    EXPECT_EQ(Run("CALC:FORM MLIN\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
    // The space makes the name unknown. The quantity is still null from the step before, so -221
    // shows that the channel is looked up before the missing object is noticed.
    t->channel = "Кнл 2";
    EXPECT_EQ(Run("CALC:FORM MLIN\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-221});
}

// ---------------------------------------------------------------- data format

TEST_F(Trace, DataFormatSettingsAndQuery)
{
    EXPECT_EQ(Run("FORM?\n"), "real, 64\n");
    struct Case {
        const char* message;
        int error;
        const char* answer;
    };
    // Each case starts from the state the one before left, so the order matters. After FORM ASC
    // has set 32, REAL,MIN changes the kind, fails on the number and leaves "real, 32". Lengths
    // need not match exactly: 71 is kept as 64 and 39 as 32, while 48 is refused.
    const Case cases[] = {
        {"FORM REAL,32", 0, "real, 32"},
        {"FORM:DATA REAL,71", 0, "real, 64"},
        {"FORM REAL,39", 0, "real, 32"},
        {"FORM REAL,48", -224, "real, 32"},
        {"FORM ASCii", 0, "ascii, 32"},
        {"FORM REAL,64", 0, "real, 64"},
        // The kind changes before the number is checked.
        {"FORM ASC,64", -221, "ascii, 64"},
        {"FORM REAL", -109, "real, 64"},
        {"FORM ASC", 0, "ascii, 32"},
        {"FORM REAL,MIN", -224, "real, 32"},
        {"FORM REAL,MAX", -224, "real, 32"},
        {"FORM REAL,DEF", -224, "real, 32"},
        {"FORM REAL,-64", -224, "real, 32"},
        {"FORM REAL,1e12", -224, "real, 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(std::string(c.message) + "\n"), "");
        // An error of 0 in the table stands for an empty queue, not for a queued 0.
        EXPECT_EQ(Errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{});
        // The query runs after failing commands as well, which shows how much of a refused setting
        // took effect.
        EXPECT_EQ(Run("FORM:DATA?\n"), std::string(c.answer) + "\n");
    }
}

} // namespace
