// The memory trace: remembering another trace, the profile's "data" vectors, trace files
// read back, and dynamic filters that replace the arrays they are given.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FakePlugins.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/NaN.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

using TestSupport::kNaN;

// Counts calls to AccumulatingFilter::Assign, which tells the tests whether Remember copied the
// filter settings or left them alone. SetUp sets it back to 0.
int g_assigned = 0;

// Replaces all three arrays by new ones (x and z kept, y plus one) and says it accumulates.
class AccumulatingFilter : public CDynamicFilter {
public:
    // The arrays come in as references to pointers, so the caller's own pointers change and any
    // other copy of the old ones is left dangling. A missing z stays missing. The acc_data
    // property tells the trace whether the values shown are accumulated, which decides what
    // Remember copies.
    void ProcessDataEx(bool&, int&, int&, int& count, double*& x, double*& y, double*& z,
                       IPropertiesList* properties) override
    {
        if (!GetEnabled() && honourEnabled)
            return;
        Replace(count, x, 0.0);
        Replace(count, y, 1.0);
        if (z)
            Replace(count, z, 0.0);
        if (properties)
            properties->SetDoubleProperty("acc_data", accumulate ? 1.0 : 0.0);
    }
    // Takes over the enabled flag and nothing else; the call itself is what the tests count.
    void Assign(CFilter* source) override
    {
        ++g_assigned;
        SetEnabled(source->GetEnabled(), false);
    }
    // Both switches are static because the filters are created by the factory, and a test has to
    // choose the behaviour before any exist.
    static inline bool accumulate = true;
    static inline bool honourEnabled = true; // false: works even when reset or disabled

private:
    // Moves the values into a new array with the given amount added, so a response of 10, 20, 30
    // comes out as 11, 21, 31. The old array is freed with delete[], so it must have come from
    // new[], and it is freed after the last read. A count of zero or less gives an empty array.
    static void Replace(int count, double*& values, double add)
    {
        double* fresh = new double[count > 0 ? count : 0];
        for (int i = 0; i < count; ++i)
            fresh[i] = values[i] + add;
        delete[] values;
        values = fresh;
    }
};

// A memory trace whose zero-span flag the test can read.
class MemoryTrace : public CTraceStatic {
public:
    using CTraceStatic::CTraceStatic;
    // The flag is out of reach for the tests in CTraceStatic itself, hence this small reader.
    bool ZeroSpanData() const { return m_ZeroSpanData; }
};

std::vector<double> Column(CTrace& trace, EDataValueType kind)
{
    std::vector<double> values;
    for (unsigned i = 0; i < trace.Count(); ++i)
        values.push_back(trace.Value(kind, i, false));
    return values;
}

// Hands over a complete sweep in one call, with the length taken from x and offset 0. Without z
// the trace gets stimulus and response alone.
void Block(CTrace& trace, const std::vector<double>& x, const std::vector<double>& y,
           const std::vector<double>* z = nullptr)
{
    HandBlock(trace, true, static_cast<int>(x.size()), 0, x, y, z);
}

// Gives each test a channel of three points from 1 to 3 Hz in dB, a diagram that points to it and
// a folder of its own. The diagram keeps plain pointers to the channel and, after WithFilters, to
// the factory, so these are members and outlive the traces that the tests create locally.
class MemoryTraceTest : public ::testing::Test {
protected:
    AssertCapture asserts;
    FakePluginLoader loader;
    std::unique_ptr<CModulesFactory> factory;
    FakeDiagram diagram;
    CMeasurement channel;
    std::filesystem::path folder;

    void SetUp() override
    {
        // The counter and the switches are static and outlast a test. Tests change them without
        // putting them back, so a test relies on this reset and not on the one before it.
        g_assigned = 0;
        AccumulatingFilter::accumulate = true;
        AccumulatingFilter::honourEnabled = true;
        // The library's name has to match the "/Flt*.so" pattern given to the factory below, or
        // the filter would not be found.
        loader.Add("Flt1.so",
                   DIAGRAMKIT_FAKE_LIBRARY(AccumulatingFilter, "AVERAGING", "FILTER_DYNAMIC"));
        factory = std::make_unique<CModulesFactory>("FILTER", loader.folder.path().c_str(),
                                                    "/Flt*.so");
        channel.SetStimulusQuantity("Hz");
        channel.SetResponseQuantity("dB");
        channel.SetPointsCount(3);
        channel.SetStimulusRange(1, 3, true);
        diagram.firstMeasurement = &channel;
        // The process id and the test name keep tests running at the same time out of each other's
        // folders, which matters because TearDown deletes the whole folder.
        folder = std::filesystem::temp_directory_path() /
                 ("dk_memory_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Has to come before the traces are created: a memory trace already has its filter right after
    // construction.
    void WithFilters()
    {
        diagram.filterFactory = factory.get();
        diagram.includedFilters = "AVERAGING";
    }

    // Gives a path in the test's folder and writes a file there if there is content. With a name
    // alone nothing is created, which suits both a file to be saved and one that must be missing.
    // Binary mode keeps the \r\n line ends as written.
    std::string File(const std::string& name, const std::string& content = {})
    {
        const std::string path = (folder / name).string();
        if (!content.empty()) {
            std::ofstream out(path, std::ios::binary);
            out << content;
        }
        return path;
    }

    // Deserializes a trace element given as XML text.
    void Read(CTraceStatic& trace, const std::string& xml)
    {
        std::string error;
        auto dom = PLCore::CXmlDom::Parse(xml, &error);
        // A failed ASSERT leaves this helper and not the calling test, which is marked as failed
        // but runs on.
        ASSERT_TRUE(dom) << error;
        trace.Deserialize(dom->DocumentElement(), nullptr);
    }
};

// When the source does not accumulate, Remember copies its raw points and its filter settings. The
// raw 10, 20, 30 pass once through the memory trace's own filter and give 11, 21, 31; copying the
// shown values instead would give 12, 22, 32. The new trace is named after its source with a
// suffix.
TEST_F(MemoryTraceTest, RememberRawPointsCopiesFilterSettingsAndNamesTheTrace)
{
    WithFilters();
    // Set before the source gets its data, since the filter reports this while it processes the
    // block.
    AccumulatingFilter::accumulate = false;
    TestTrace source(&diagram);
    source.SetDiagram(&diagram);
    source.SetName("Tr1");
    source.GetFilter(0u)->SetEnabled(true, false);
    Block(source, {1, 2, 3}, {10, 20, 30});
    ASSERT_FALSE(source.HasAccumulatedData());
    MemoryTrace memory(&diagram);
    memory.Remember(&source, stpNew);
    EXPECT_EQ(memory.GetName(), "Tr1_П1");
    EXPECT_EQ(memory.GetSourceTraceName(), "Tr1");
    EXPECT_EQ(g_assigned, 1);
    ASSERT_EQ(memory.GetFilterCount(), 1u);
    EXPECT_TRUE(memory.GetFilter(0u)->GetEnabled());
    // The raw points (before the source's filter) went through the memory trace's own copy.
    EXPECT_EQ(Column(memory, dvtResponse), (std::vector<double>{11, 21, 31}));
    EXPECT_EQ(Column(memory, dvtStimulus), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(memory.GetTraceType(), "Memory");
}

// Accumulated values cannot be rebuilt from the last raw points, so the shown ones, 11, 21, 31,
// are copied. The memory trace's filter is switched off, or it would add one again. No settings
// are assigned, and the name the trace already had stays.
TEST_F(MemoryTraceTest, RememberAccumulatedDataCopiesShownValuesAndDisablesTheFilter)
{
    WithFilters();
    TestTrace source(&diagram);
    source.SetDiagram(&diagram);
    source.SetName("Tr1");
    source.GetFilter(0u)->SetEnabled(true, false);
    Block(source, {1, 2, 3}, {10, 20, 30});
    ASSERT_TRUE(source.HasAccumulatedData());
    MemoryTrace memory(&diagram);
    // Enabled beforehand, so that finding it disabled later is the work of Remember.
    memory.GetFilter(0u)->SetEnabled(true, false);
    memory.SetName("kept");
    memory.Remember(&source, stpAll);
    EXPECT_EQ(memory.GetName(), "kept");
    EXPECT_EQ(g_assigned, 0);
    EXPECT_FALSE(memory.GetFilter(0u)->GetEnabled());
    EXPECT_EQ(Column(memory, dvtResponse), Column(source, dvtResponse));
}

TEST_F(MemoryTraceTest, RememberSomethingThatIsNotATraceIsReported)
{
    MemoryTrace memory(&diagram);
    memory.Remember(nullptr, stpNew);
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"pTrace!=NULL"});
}

// Five X values and four Y values give four points, and a missing Y vector gives none. Both "0,5"
// and "1.5" are read as decimals, and "nan" becomes a null point that still takes its place.
TEST_F(MemoryTraceTest, ProfileDataTakesTheShorterVectorAndBothSeparators)
{
    MemoryTrace memory(&diagram);
    Read(memory, "<trace><data><vector X=\"1 2 3 4 5\"/><vector Y=\"0,5 1.5 nan 3e1\"/>"
                 "</data></trace>");
    ASSERT_EQ(memory.Count(), 4u);
    EXPECT_EQ(memory.Value(dvtResponse, 0, false), 0.5);
    EXPECT_EQ(memory.Value(dvtResponse, 1, false), 1.5);
    EXPECT_TRUE(std::isnan(memory.Value(dvtResponse, 2, false))); // a null point
    EXPECT_EQ(memory.Value(dvtResponse, 3, false), 30.0);
    EXPECT_FALSE(memory.ZeroSpanData());
    EXPECT_FALSE(memory.GetOwnHorizAxis());

    // Equal stimulus values throughout mark the data as zero span; the rising ones above did not.
    MemoryTrace zeroSpan(&diagram);
    Read(zeroSpan, "<trace><data><vector X=\"7 7 7\"/><vector Y=\"1 2 3\"/></data></trace>");
    EXPECT_EQ(zeroSpan.Count(), 3u);
    EXPECT_TRUE(zeroSpan.ZeroSpanData());

    MemoryTrace onlyX(&diagram);
    Read(onlyX, "<trace><data><vector X=\"1 2\"/></data></trace>");
    EXPECT_EQ(onlyX.Count(), 0u);
}

// The stimulus attributes give the trace its own horizontal axis. A start of 666 has to be taken
// as a plain number there, not as a sign that no start was saved.
TEST_F(MemoryTraceTest, SavedStimulusStartOf666IsARealStart)
{
    MemoryTrace memory(&diagram);
    Read(memory, "<trace stimulus_start=\"666\" stimulus_stop=\"1000\" stimulus_quantity=\"s\">"
                 "<data><vector X=\"666 1000\"/><vector Y=\"1 2\"/></data></trace>");
    EXPECT_TRUE(memory.GetOwnHorizAxis());
    EXPECT_EQ(memory.GetStimulusStart(), 666.0);
    EXPECT_EQ(memory.GetStimulusStop(), 1000.0);
}

// Numbers are written with up to 12 significant digits, separated by spaces: 1e9 appears in full,
// and 1/3 as 0.333333333333. Reading that back is off by about 3.3e-13, which is why the last
// comparison allows 1e-12 instead of asking for equality.
TEST_F(MemoryTraceTest, SerializeWritesStoredNumbersAndReadsBack)
{
    MemoryTrace memory(&diagram);
    std::vector<double> z = {0.25, -0.5, 1.0 / 3.0};
    Block(memory, {1e9, 1.5e9, 2e9}, {-3.25, kNaN, 1.0 / 3.0}, &z);
    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.DocumentNode().AppendElement("trace");
    memory.Serialize(element, nullptr);
    PLCore::CXmlNode data = element.FirstChildElement("data");
    ASSERT_TRUE(data);
    const auto vectors = data.ChildElements("vector");
    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0].GetAttribute("X"), "1000000000 1500000000 2000000000");
    EXPECT_EQ(vectors[1].GetAttribute("Y"), "-3.25 nan 0.333333333333");
    EXPECT_EQ(vectors[2].GetAttribute("Z"), "0.25 -0.5 0.333333333333");

    MemoryTrace copy(&diagram);
    copy.Deserialize(element, nullptr);
    ASSERT_EQ(copy.Count(), 3u);
    EXPECT_EQ(copy.Value(dvtResponse, 0, false), -3.25);
    EXPECT_TRUE(std::isnan(copy.Value(dvtResponse, 1, false)));
    EXPECT_NEAR(copy.Value(dvtResponse, 2, false), 1.0 / 3.0, 1e-12);
}

TEST_F(MemoryTraceTest, InfinitiesAndNullPointsRoundTripWithEveryPointAfterThem)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A finite value stands after each infinity or null point, so a reader that stopped at such a
    // word would lose points that the test looks for. The finite numbers are short enough to
    // survive the text exactly.
    const std::vector<double> y = {1.0, kInf, 2.0, -kInf, 3.0, kNaN, 4.0};
    const std::vector<double> z = {-kInf, 0.5, kInf, kNaN, 0.25, 1.0, -2.0};
    std::vector<double> x;
    for (std::size_t i = 0; i < y.size(); ++i)
        x.push_back(1e9 + 1e6 * static_cast<double>(i));
    MemoryTrace memory(&diagram);
    Block(memory, x, y, &z);
    ASSERT_EQ(memory.Count(), y.size());
    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.DocumentNode().AppendElement("trace");
    memory.Serialize(element, nullptr);

    MemoryTrace copy(&diagram);
    copy.Deserialize(element, nullptr);
    ASSERT_EQ(copy.Count(), y.size());
    const std::vector<std::pair<EDataValueType, const std::vector<double>*>> columns = {
        {dvtResponse, &y}, {dvtExtraResponse, &z}};
    for (const auto& [kind, want] : columns)
        for (std::size_t i = 0; i < want->size(); ++i) {
            // Compares the source points and not the drawn ones, so that the drawing cannot hide a
            // difference. Null points need their own check because NaN is not equal to itself.
            const double got = copy.SrcValue(kind, static_cast<unsigned>(i));
            if (std::isnan((*want)[i]))
                EXPECT_TRUE(std::isnan(got)) << "kind " << kind << " point " << i;
            else
                EXPECT_EQ(got, (*want)[i]) << "kind " << kind << " point " << i;
        }
}

// A memory trace gets no next sweep: switched to a coordinate system that starts a new
// series, it draws its points again from its source points.
TEST_F(MemoryTraceTest, SwitchedCoordinateSystemKeepsThePoints)
{
    MemoryTrace memory(&diagram);
    // The extra response is there for the Smith step: that format needs two values per point, and
    // a table with a single response column is refused for it.
    std::vector<double> z = {0.5, -0.25, 0.125};
    Block(memory, {1e9, 2e9, 3e9}, {0.1, 0.2, 0.3}, &z);
    ASSERT_EQ(memory.Count(), 3u);
    // The switches follow one another on the same trace, so points lost in one step would be
    // missing in the later ones too. The comparison allows for rounding, as 0.1 * 3 is not exactly
    // 0.3 in doubles.
    for (ECoorSystemType system : {cstSmith, cstLinear, cstPoints, cstLogarithmic}) {
        ASSERT_TRUE(memory.SetCoorSystemType(system));
        ASSERT_EQ(memory.GetCoorSystemType(), system);
        ASSERT_EQ(memory.Count(), 3u) << "system " << system;
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(memory.Value(dvtResponse, i, false), 0.1 * (i + 1))
                << "system " << system << " point " << i;
    }
}

// A dynamic filter may free and replace the arrays it is given: the trace hands it copies of
// the arrays it keeps or reads.
TEST_F(MemoryTraceTest, FiltersThatReplaceArraysDuringLoadAndDeserialize)
{
    WithFilters();
    // The filter now works although nothing here enables it, so the arrays are freed and replaced
    // on each way in: Load, Deserialize with Z and Deserialize without it.
    AccumulatingFilter::honourEnabled = false;
    MemoryTrace memory(&diagram);
    ASSERT_EQ(memory.Load(File("a.tr", "1\t10\t0\r\n2\t20\t0\r\n"), tftBaseUnits), 0);
    EXPECT_EQ(Column(memory, dvtResponse), (std::vector<double>{11, 21}));
    Read(memory, "<trace><data><vector X=\"1 2\"/><vector Y=\"5 6\"/><vector Z=\"0 0\"/>"
                 "</data></trace>");
    // The 5 and 6 read from the profile come out as 6 and 7, which shows that the filter really
    // replaced the response.
    EXPECT_EQ(Column(memory, dvtResponse), (std::vector<double>{6, 7}));
    Read(memory, "<trace><data><vector X=\"1 2\"/><vector Y=\"5 6\"/></data></trace>");
    EXPECT_EQ(memory.Count(), 2u);
}

TEST_F(MemoryTraceTest, LoadRefusesTablesOfTheWrongShape)
{
    struct Case {
        const char* content;
        bool smith;
        int result;
        const char* message; // null: none shown
    };
    // The result tells the kinds of refusal apart: -1 for a wrong number of columns, be it one,
    // four, or two where Smith needs three; -3 for a row shorter than the first; -4 for a file
    // without any rows.
    const Case cases[] = {
        {"1\r\n2\r\n", false, -1, "Неверный формат файла."},
        {"1\t2\t3\t4\r\n", false, -1, "Таблица трассы должна содержать 2-3 столбца."},
        {"1\t2\r\n", true, -1,
         "Недостаточно данных в файле для отображения в текущем формате трассы.\r\n"},
        {"1\t2\r\n3\r\n", false, -3, nullptr},
        {"! only a header\r\n", false, -4, nullptr},
    };
    for (const Case& c : cases) {
        MemoryTrace memory(&diagram);
        // Points present beforehand show that a refused file leaves the trace as it was: still two
        // points and no file name.
        Block(memory, {1, 2}, {3, 4});
        if (c.smith)
            memory.SetQuantity(dvtResponse, "Smith");
        asserts.Clear();
        EXPECT_EQ(memory.Load(File("bad.tr", c.content), tftBaseUnits), c.result) << c.content;
        EXPECT_EQ(memory.Count(), 2u) << "nothing changes: " << c.content;
        EXPECT_TRUE(memory.GetFileName().empty());
    }
    MemoryTrace memory(&diagram);
    // File creates nothing without content, so this path leads nowhere, and Load answers -1.
    EXPECT_EQ(memory.Load(File("missing.tr"), tftBaseUnits), -1);
}

// In seconds, the stimulus is saved with the number of fraction digits that the trace itself gives
// for it. With 4 digits, for example, 0.0123456789 would be written as 0.0123.
TEST_F(MemoryTraceTest, StimulusOfOtherUnitsIsRoundedToItsFractionDigits)
{
    TestTrace source(&diagram);
    source.SetDiagram(&diagram);
    Block(source, {0.0123456789012345678, 0.5}, {1, 2});
    source.SetQuantity(dvtStimulus, "s");
    const int digits = source.GetFractionSize(dvtStimulus);
    // A negative precision would make snprintf fall back to six digits, and the expected text
    // would then no longer follow from the trace.
    ASSERT_GE(digits, 0);
    ASSERT_LE(digits, 12); // else the rounding would not show in 13 digits
    const std::string path = File("t.tr");
    ASSERT_EQ(source.SaveDataToFile(path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first, '\t');
    char want[64];
    std::snprintf(want, sizeof want, "%.*f", digits, 0.0123456789012345678);
    // Compared as numbers, so that trailing zeros in either text make no difference.
    EXPECT_EQ(std::stod(first), std::stod(want)) << first;
    EXPECT_NE(first, "0.01234567890123"); // 13 digits, not rounded
}

// Saves one source under three names and loads each into a fresh trace. The null point in the
// middle has to come back as one, and the upper-case "CSV" has to work as an extension too.
TEST_F(MemoryTraceTest, SavedFilesLoadBackWithinTheWrittenDigits)
{
    channel.SetStimulusQuantity("GHz");
    TestTrace source(&diagram);
    source.SetDiagram(&diagram);
    Block(source, {1.25e9, 1.5e9, 1.75e9}, {-3.125, kNaN, 2.0 / 3.0});
    for (const char* name : {"a.tr", "a.trc", "A.CSV"}) {
        const std::string path = File(name);
        ASSERT_EQ(source.SaveDataToFile(path.c_str()), 0) << name;
        MemoryTrace memory(&diagram);
        // The .trc file is read as display units and the other two as base units, so the type
        // given to Load has to fit the extension used when saving.
        const ETraceFileType type =
            std::string(name) == "a.trc" ? tftDisplayUnits : tftBaseUnits;
        ASSERT_EQ(memory.Load(path, type), 0) << name;
        EXPECT_EQ(memory.GetFileName(), name);
        ASSERT_EQ(memory.Count(), 3u) << name;
        for (unsigned i = 0; i < 3; ++i) {
            const double want = source.Value(dvtResponse, i, false);
            const double got = memory.Value(dvtResponse, i, false);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << name << " " << i;
            } else {
                // Saving rounds the response to its fraction digits, so the loaded value may be
                // off by half of the last one: with 2 digits, by 0.005.
                EXPECT_NEAR(got, want, 0.5 * std::pow(10.0, -source.GetFractionSize(dvtResponse)))
                    << name << " " << i;
                EXPECT_NEAR(memory.Value(dvtStimulus, i, false),
                            source.Value(dvtStimulus, i, false), 1e-3)
                    << name;
            }
        }
    }
}

} // namespace
