// A diagram's element of a profile: what it writes and in which order, how reading reuses,
// rebuilds and orders the traces, the defaults of a sparse element, exceptions while reading,
// zoom records of traces that a load or a dying channel destroys, and a long memory trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramFixture.h"
#include "OrbelanCommon/XmlDom.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// A measuring trace that counts its destruction.
class CountedTrace : public CTraceData {
public:
    // The host takes the trace on construction: the tests call new without delete, and the diagram
    // counts the trace at once and destroys it when a load has no use for it.
    CountedTrace(ITraceHost* diagram, int* deaths) : CTraceData(diagram), m_deaths(deaths) {}
    ~CountedTrace() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// A measuring trace whose reading fails.
class ThrowingTrace : public CTraceData {
public:
    using CTraceData::CTraceData;
    // Takes the place of the whole reading of a measuring trace, so nothing of the element reaches
    // the trace and it keeps the name it had before.
    int Deserialize(PLCore::CXmlNode, const char*) override
    {
        throw std::runtime_error("broken element");
    }
};

// Tests on a diagram that follows one channel. Most of them save it or parse handwritten XML, load
// the element into the same or a second diagram and compare what came back. The second diagram
// follows the same channel, so a measurement element can be matched there too.
class DiagramPersistenceTest : public DiagramFixture {
protected:
    void SetUp() override
    {
        DiagramFixture::SetUp();
        // Becomes the channel="1" attribute of the measurement element. The handwritten elements
        // below carry the same pair, name S21 and channel 1, to be matched with this channel.
        channel.SetParameter("channel", "1");
        diagram->AddMeasurement(&channel);
    }
    // A second diagram on the fixture's control that also follows its channel; without the
    // channel, a loaded trace would have nothing to match its measurement element with.
    std::unique_ptr<CDiagram> MakeDiagram(const std::string& name)
    {
        auto made = std::make_unique<CDiagram>(&control);
        made->SetName(name);
        made->AddMeasurement(&channel);
        return made;
    }
    // The diagram's element in a document of its own.
    static std::unique_ptr<PLCore::CXmlDom> Save(CDiagram& from)
    {
        auto dom = std::make_unique<PLCore::CXmlDom>();
        // The element is appended to the document node itself, which makes it the document element
        // that the tests later hand to Deserialize.
        PLCore::CXmlNode element = dom->DocumentNode().AppendElement("diagram");
        // An expectation and not an assertion, because gtest's ASSERT macros return without a
        // value and so compile only in functions returning void.
        EXPECT_EQ(from.Serialize(element, nullptr), 0);
        return dom;
    }
    static std::unique_ptr<PLCore::CXmlDom> Parse(const std::string& xml)
    {
        auto dom = PLCore::CXmlDom::Parse(xml);
        EXPECT_TRUE(dom) << xml;
        return dom;
    }
    // The trace types in list order. Comparing the whole vector checks the count, the types and
    // the order in one step.
    static std::vector<std::string> Kinds(CDiagram& d)
    {
        std::vector<std::string> kinds;
        for (int i = 0; i < d.GetTraceCount(); ++i)
            kinds.push_back(d.GetTrace(i)->GetTraceType());
        return kinds;
    }
    // A data trace named "A" with its channel, a memory trace "M" of two points, and a math
    // trace of the two.
    void Populate(CDiagram& d)
    {
        // A failed assertion here leaves only this helper; the calling test goes on, with fewer
        // traces than it expects.
        ASSERT_TRUE(d.AddDataTrace());
        CTrace* data = d.GetTrace(0);
        data->SetName("A");
        data->SetMeasurement(&channel);
        // A scratch trace built without a host, so it does not join the diagram's list: the check
        // at the end finds three traces, not four. It gets the diagram only afterwards, through
        // SetDiagram.
        auto* source = new TestTrace(nullptr);
        source->SetDiagram(&d);
        source->AddSource(1.0, -3.0);
        source->AddSource(2.0, -4.0);
        // The memory trace holds points of its own: the source is deleted right after, and the
        // tests still find two points in "M".
        ASSERT_NE(d.RememberTrace(source, "M"), nullptr);
        delete source;
        ASSERT_TRUE(d.AddMathTrace());
        ASSERT_EQ(Kinds(d), (std::vector<std::string>{"Measuring", "Memory", "Math"}));
    }
};

// Saves a populated diagram and checks the element from the outside in: its attributes, its
// children, each trace, the call to the markers, and last the well-formedness of the encoded bytes
// as a separate program sees it.
TEST_F(DiagramPersistenceTest, ElementHoldsItsPartsInOrderAndPassesXmllint)
{
    Populate(*diagram);
    // Bound crosswise, the second trace on the left and the first on the right, so that axes
    // exchanged in writing would show in the attributes.
    diagram->SetBoundTrace(baLeft, diagram->GetTrace(1), true);
    diagram->SetBoundTrace(baRight, diagram->GetTrace(0), true);
    diagram->SetMeasurementBarVisibility(false);
    const auto dom = Save(*diagram);
    const PLCore::CXmlNode element = dom->DocumentElement();

    // Collected as one "name=value" string each, so the comparison below also fixes the order of
    // the attributes and fails on an extra one.
    std::vector<std::string> attributes;
    for (const PLCore::CXmlNode& a : element.Attributes())
        attributes.push_back(a.Name() + "=" + a.Value().value_or(""));
    EXPECT_EQ(attributes,
              (std::vector<std::string>{"name=D1", "msr_bar=false", "leftAxis=M", "rightAxis=A"}));
    std::vector<std::string> children;
    for (const PLCore::CXmlNode& c : element.ChildElements())
        children.push_back(c.Name());
    EXPECT_EQ(children, (std::vector<std::string>{"trace_list", "traces", "markerPreset"}));

    const auto traces = element.FirstChildElement("traces").ChildElements();
    ASSERT_EQ(traces.size(), 3u);
    for (const PLCore::CXmlNode& t : traces) {
        EXPECT_EQ(t.Name(), "trace");
        // Holds for the memory and the math trace as well, not just for the one that measures.
        EXPECT_EQ(t.FirstChildElement().Name(), "measurement") << "the channel first";
    }
    EXPECT_EQ(traces[0].FirstChildElement().Xml(), "<measurement name=\"S21\" channel=\"1\"/>");
    EXPECT_EQ(traces[0].GetAttribute("type"), "Measuring");
    EXPECT_EQ(traces[1].GetAttribute("type"), "Memory");
    EXPECT_EQ(traces[2].GetAttribute("type"), "Math");

    // The markers wrote into their element.
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(diagram->Markers());
    ASSERT_NE(markers, nullptr);
    // Only the last recorded call is compared, so whatever the markers were told while the diagram
    // was populated does not matter.
    EXPECT_EQ(markers->Calls().back().name, "WriteMarksToXMLNode");

    // The process id keeps test processes that run at the same time from writing to one file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("dk_diagram_" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before xmllint opens it.
    std::ofstream(file, std::ios::binary) << dom->EncodedXml();
    // The status is zero only when the shell finds xmllint and it accepts the file, so the test
    // needs that program on the machine. The file is removed before the status is checked and does
    // not stay behind on a failure.
    const int status = std::system(("xmllint --noout '" + file.string() + "'").c_str());
    std::filesystem::remove(file);
    EXPECT_EQ(status, 0);
}

// Gives the first diagram settings that a plain new diagram would not show, loads its element into
// a second one and compares the two part by part.
TEST_F(DiagramPersistenceTest, RoundTripRestoresTracesChannelsAxesListAndBar)
{
    Populate(*diagram);
    // The reference value is the first argument: the loaded trace is asked for -20 through
    // GetScaleRef.
    diagram->GetTrace(0)->SetScale(-20.0, 5.0);
    // Hiding the second trace leaves the first as the first visible one, which decides the
    // selection checked below.
    diagram->GetTrace(1)->SetVisible(false);
    diagram->SetBoundTrace(baLeft, diagram->GetTrace(1), true);
    diagram->SetBoundTrace(baRight, diagram->GetTrace(0), true);
    diagram->SetMeasurementBarVisibility(false);
    diagram->TraceList().ShowHeader(false);
    diagram->TraceList().SetAutoResize(false);
    diagram->TraceList().SetColumnWidth(3, 77);
    const auto dom = Save(*diagram);

    auto other = MakeDiagram("D2");
    ASSERT_EQ(other->Deserialize(dom->DocumentElement(), nullptr), 0);
    ASSERT_EQ(Kinds(*other), (std::vector<std::string>{"Measuring", "Memory", "Math"}));
    EXPECT_EQ(other->GetTrace(0)->GetName(), "A");
    // The same channel object, not an equal one: both diagrams follow the fixture's channel, and
    // the element only names it.
    EXPECT_EQ(other->GetTrace(0)->Measurement(), &channel);
    EXPECT_EQ(other->GetTrace(0)->GetScaleRef(), -20.0);
    EXPECT_EQ(other->GetTrace(1)->GetName(), "M");
    EXPECT_EQ(other->GetTrace(1)->SrcSize(), 2u);
    EXPECT_FALSE(other->GetTrace(1)->GetVisible());
    EXPECT_EQ(other->BoundStripTrace(baLeft), other->GetTrace(1));
    EXPECT_EQ(other->BoundStripTrace(baRight), other->GetTrace(0));
    EXPECT_FALSE(other->GetMeasurementBarVisibility());
    EXPECT_FALSE(other->TraceList().HeaderShown());
    EXPECT_FALSE(other->TraceList().AutoResize());
    EXPECT_EQ(other->TraceList().ColumnWidth(3), 77);
    EXPECT_EQ(other->TraceList().RowCount(), 3);
    // The first visible trace is selected and active.
    EXPECT_EQ(other->SelectedTrace(0), other->GetTrace(0));
    EXPECT_EQ(other->GetSelectedTracesCount(), 1u);
    EXPECT_TRUE(other->GetTrace(0)->IsActive());
    // The name the element carries is the control's to apply.
    EXPECT_EQ(other->GetName(), "D2");
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(other->Markers());
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->Calls().back().name, "ReadMarksFromXMLNode");
    // The math trace found its sources again.
    const auto again = Save(*other);
    const auto traces = again->DocumentElement().FirstChildElement("traces").ChildElements();
    EXPECT_EQ(
        traces[2].Xml(),
        Save(*diagram)->DocumentElement().FirstChildElement("traces").ChildElements()[2].Xml());
}

// The traces on the diagram match the elements in type and place, so a load fills the existing
// objects, and pointers held elsewhere stay valid.
TEST_F(DiagramPersistenceTest, ReloadReusesEveryTraceObject)
{
    Populate(*diagram);
    const std::vector<CTrace*> before = {diagram->GetTrace(0), diagram->GetTrace(1),
                                         diagram->GetTrace(2)};
    const auto dom = Save(*diagram);
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    // The second load starts from traces that were themselves just read, so reuse has to work for
    // that state too.
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    ASSERT_EQ(diagram->GetTraceCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(diagram->GetTrace(i), before[static_cast<std::size_t>(i)]) << i;
    // Reading replaces the points. If each load appended its two, the trace would now hold six.
    EXPECT_EQ(diagram->GetTrace(1)->SrcSize(), 2u);
}

// Two measuring traces stand on the diagram, but the first element is a memory trace. Reuse ends
// at that first mismatch, so neither object is kept, although two measuring elements follow.
TEST_F(DiagramPersistenceTest, MemoryTraceFirstRebuildsEveryTrace)
{
    int deaths = 0;
    new CountedTrace(diagram.get(), &deaths);
    new CountedTrace(diagram.get(), &deaths);
    ASSERT_EQ(diagram->GetTraceCount(), 2);
    const auto dom = Parse("<diagram><traces>"
                           "<trace type=\"Memory\" name=\"M\"/>"
                           "<trace type=\"Measuring\" name=\"A\"/>"
                           "<trace type=\"Measuring\" name=\"B\"/>"
                           "</traces></diagram>");
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(Kinds(*diagram), (std::vector<std::string>{"Memory", "Measuring", "Measuring"}));
    // A CountedTrace in the list would be a survivor of the old diagram; the casts show that the
    // two measuring traces are new objects.
    for (int i = 0; i < diagram->GetTraceCount(); ++i)
        EXPECT_EQ(dynamic_cast<CountedTrace*>(diagram->GetTrace(i)), nullptr) << i;
    EXPECT_EQ(diagram->GetTrace(2)->GetName(), "B");
}

// One element meets two traces: the first object is filled from it and the second, with no element
// left for it, is destroyed.
TEST_F(DiagramPersistenceTest, ReusedPrefixStaysAndSurplusTracesGo)
{
    int deaths = 0;
    new CountedTrace(diagram.get(), &deaths);
    new CountedTrace(diagram.get(), &deaths);
    // Taken before the load, so that the later comparison tells a reused object from a new one in
    // the same place.
    CTrace* first = diagram->GetTrace(0);
    const auto dom = Parse("<diagram><traces><trace name=\"X\"/></traces></diagram>");
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    ASSERT_EQ(diagram->GetTraceCount(), 1);
    EXPECT_EQ(diagram->GetTrace(0), first) << "no type attribute reads as a measuring trace";
    EXPECT_EQ(diagram->GetTrace(0)->GetName(), "X");
    EXPECT_EQ(deaths, 1);
}

// The math element comes first and names sources that are read only after it. The diagram still
// ends with the measuring traces in front, and the sources are found.
TEST_F(DiagramPersistenceTest, MathElementBeforeDataElementsLandsLast)
{
    const auto dom = Parse("<diagram><traces>"
                           "<trace type=\"Math\" name=\"F\" expression=\"A-B\" source_1=\"A\" "
                           "source_2=\"B\"><measurement name=\"S21\" channel=\"1\"/></trace>"
                           "<trace type=\"Measuring\" name=\"A\">"
                           "<measurement name=\"S21\" channel=\"1\"/></trace>"
                           "<trace type=\"Odd\" name=\"B\"/>"
                           "</traces></diagram>");
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    // The element of the type "Odd" has become a measuring trace: an unknown type reads like a
    // missing one.
    ASSERT_EQ(Kinds(*diagram), (std::vector<std::string>{"Measuring", "Measuring", "Math"}));
    EXPECT_EQ(diagram->GetTrace(0)->GetName(), "A");
    EXPECT_EQ(diagram->GetTrace(0)->Measurement(), &channel);
    EXPECT_EQ(diagram->GetTrace(1)->GetName(), "B");
    EXPECT_EQ(diagram->GetTrace(2)->GetName(), "F");
    EXPECT_EQ(diagram->GetTrace(2)->Measurement(), &channel);
    // The source names are read back from a new save, which shows that the math trace holds both
    // traces although neither existed when its element came up.
    const auto saved = Save(*diagram);
    const auto math = saved->DocumentElement().FirstChildElement("traces").ChildElements()[2];
    EXPECT_EQ(math.GetAttribute("source_1"), "A");
    EXPECT_EQ(math.GetAttribute("source_2"), "B");
}

// Moves the settings off their defaults first, so that the values found after the load can come
// only from the load and not from a diagram nobody touched.
TEST_F(DiagramPersistenceTest, SparseElementTakesTheDefaults)
{
    Populate(*diagram);
    diagram->SetMeasurementBarVisibility(false);
    diagram->TraceList().ShowHeader(false);
    diagram->TraceList().SetAutoResize(false);
    diagram->SetBoundTrace(baLeft, diagram->GetTrace(0), true);
    // The axis names a trace that does not exist; the load then leaves the axis without a trace
    // instead of keeping the earlier binding.
    const auto dom = Parse("<diagram leftAxis=\"nobody\"/>");
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    EXPECT_EQ(diagram->GetTraceCount(), 0);
    EXPECT_TRUE(diagram->GetMeasurementBarVisibility());
    EXPECT_TRUE(diagram->TraceList().HeaderShown());
    EXPECT_TRUE(diagram->TraceList().AutoResize());
    EXPECT_EQ(diagram->TraceList().RowCount(), 0);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), nullptr);
    EXPECT_FALSE(diagram->GetChartModel()->FrameVisible);
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(diagram->Markers());
    ASSERT_NE(markers, nullptr);
    // With no markerPreset element there is nothing to read, and the markers are reset in place of
    // being called with ReadMarksFromXMLNode.
    EXPECT_EQ(markers->Calls().back().name, "Reset");
}

TEST_F(DiagramPersistenceTest, NoVisibleTraceSelectsTheFirstAndHidesTheFrame)
{
    // The trace_list element stands after the traces here, while saving writes it before them: the
    // reader does not depend on that order.
    const auto dom =
        Parse("<diagram><traces>"
              "<trace type=\"Memory\" name=\"M1\"><line_parameters visible=\"false\"/></trace>"
              "<trace type=\"Memory\" name=\"M2\"><line_parameters visible=\"false\"/></trace>"
              "</traces><trace_list height=\"75.9\"/></diagram>");
    // The stored height is turned into whole rows, which takes the measured heights. Of 75 px, 24
    // and 2 go to the headers; the remaining 49 hold two rows of 20, so the list ends at 66.
    diagram->TraceList().SetMeasuredRowHeight(20);
    diagram->TraceList().SetMeasuredHeaderHeight(24);
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    ASSERT_EQ(diagram->GetTraceCount(), 2);
    EXPECT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(0));
    EXPECT_FALSE(diagram->GetChartModel()->FrameVisible);
    // 75 px hold two rows of 20 under the headers.
    EXPECT_EQ(diagram->TraceList().Height(), 2 * 20 + 24 + 2);
}

// Of 37 elements 30 become traces: 10 of the 12 measuring ones, then 20 of the 25 memory ones. The
// two refused measuring elements neither stop the reading nor use up places.
TEST_F(DiagramPersistenceTest, TracesBeyondTheLimitsAreLeftOut)
{
    std::string xml = "<diagram><traces>";
    for (int i = 0; i < 12; ++i)
        xml += "<trace type=\"Measuring\"/>";
    for (int i = 0; i < 25; ++i)
        xml += "<trace type=\"Memory\"/>";
    xml += "</traces></diagram>";
    diagram->Deserialize(Parse(xml)->DocumentElement(), nullptr);
    EXPECT_EQ(diagram->GetTraceCount(), 30);
    EXPECT_EQ(diagram->GetDataTraceCount(), 10u);
}

TEST_F(DiagramPersistenceTest, ExceptionsWhileReadingAreShownAndReadingGoesOn)
{
    // Set before the diagram is made, because a diagram gets its markers from the factory in force
    // at that time; the fixture's own diagram keeps the markers it has.
    SetMarkersManagerFactory([](DiagramInterface* d) -> std::unique_ptr<IOwnedMarkersManager> {
        class Throwing : public CRecordingMarkersManager {
        public:
            using CRecordingMarkersManager::CRecordingMarkersManager;
            void ReadMarksFromXMLNode(PLCore::CXmlNode, const char*) override
            {
                throw std::runtime_error("no markers");
            }
        };
        return std::make_unique<Throwing>(d);
    });
    auto fresh = MakeDiagram("D3");
    // Stands in the first place, where the first measuring element reuses it, so the load calls
    // the override that throws.
    new ThrowingTrace(fresh.get());
    // The message names the trace. Its element has no name, and the name set here is the one that
    // must appear in the box.
    fresh->GetTrace(0)->SetName("Bad");
    // The empty markerPreset element is needed: without one the markers would only be reset, and
    // the override that throws would not be called.
    const auto dom = Parse("<diagram><traces><trace type=\"Measuring\"/>"
                           "<trace type=\"Memory\" name=\"Next\"/></traces>"
                           "<markerPreset/></diagram>");
    fresh->Deserialize(dom->DocumentElement(), nullptr);
    // The trace whose reading failed stays in the list, and the element after it is still read.
    ASSERT_EQ(fresh->GetTraceCount(), 2);
    EXPECT_EQ(fresh->GetTrace(1)->GetName(), "Next");
    // One box for each exception, in reading order: the trace first, the markers after it.
    const auto boxes = dialogs.shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "DiagramKit exception");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(boxes[0].text, "При десериализации трассы Bad произошло исключение broken element");
    EXPECT_EQ(boxes[1].caption, "DiagramKit exception");
    EXPECT_EQ(boxes[1].text, "При десериализации маркеров произошло исключение no markers");
}

// Zoom records point at traces; whatever destroys a trace drops its records first, so undo
// never reaches a freed trace (the suites run under AddressSanitizer).
TEST_F(DiagramPersistenceTest, LoadOverAZoomedDiagramThenUndo)
{
    // Data, memory and math trace, in this order; the element below matches only the first of
    // them.
    Populate(*diagram);
    CTrace* data = diagram->GetTrace(0);
    CTrace* memory = diagram->GetTrace(1);
    // One step with a record for a trace that survives the load and one for a trace that does not.
    diagram->AddZoomStep({{data, -50.0, 50.0, 1.0, 2.0, 1}, {memory, -10.0, 10.0, 1.0, 2.0, 1}});
    // The memory trace's place now holds a measuring trace: memory and math traces go.
    const auto dom = Parse("<diagram><traces><trace type=\"Measuring\" name=\"A\"/>"
                           "<trace type=\"Measuring\" name=\"B\"/></traces></diagram>");
    diagram->Deserialize(dom->DocumentElement(), nullptr);
    ASSERT_EQ(diagram->GetTrace(0), data);
    // The step stays with the record of the reused trace; only the memory trace's record has left
    // it.
    ASSERT_EQ(diagram->ZoomHistory().size(), 1u);
    ASSERT_EQ(diagram->ZoomHistory()[0].size(), 1u);
    EXPECT_EQ(diagram->ZoomHistory()[0][0].Trace, data);
    diagram->UnZoom();
    EXPECT_TRUE(diagram->ZoomHistory().empty());
    // The record restores the range from -50 to 50, whose span of 100 makes ten divisions of 10.
    EXPECT_DOUBLE_EQ(data->GetScaleDiv(), 10.0);
}

TEST_F(DiagramPersistenceTest, DestroyAChannelOfAZoomedTraceThenUndo)
{
    // On the heap and apart from the fixture's channel, so that the test can end its life while
    // the diagram still stands.
    auto dying = std::make_unique<CMeasurement>();
    SetUpS21(*dying);
    diagram->AddMeasurement(dying.get());
    // This trace is not fed by the dying channel and must outlive it; the data trace added next
    // takes the second place.
    ASSERT_NE(diagram->RememberTrace(nullptr, "K"), nullptr);
    ASSERT_TRUE(diagram->AddDataTrace());
    CTrace* kept = diagram->GetTrace(0);
    CTrace* fed = diagram->GetTrace(1);
    fed->SetMeasurement(dying.get());
    diagram->AddZoomStep({{fed, -50.0, 50.0, 1.0, 2.0, 1}, {kept, -20.0, 20.0, 1.0, 2.0, 2}});
    dying.reset(); // deletes the trace it feeds
    ASSERT_EQ(diagram->GetTraceCount(), 1);
    ASSERT_EQ(diagram->ZoomHistory()[0].size(), 1u);
    diagram->UnZoom();
    EXPECT_TRUE(diagram->ZoomHistory().empty());
    // The range from -20 to 20 spans 40, so ten divisions are 4 each. The undo has reached the
    // surviving record, although it stood second in its step.
    EXPECT_DOUBLE_EQ(kept->GetScaleDiv(), 4.0);
}

// A math trace over memory traces is read after them and gets no later block from them: it
// shows its points as soon as the profile is read.
TEST_F(DiagramPersistenceTest, MathTraceOverMemoryTracesHasItsPointsAfterReading)
{
    for (const char* name : {"M1", "M2"}) {
        auto* source = new TestTrace(nullptr);
        source->SetDiagram(diagram.get());
        // Chosen by the digit in the name: M1 gets the responses 10, 20, 30 and M2 gets 1, 2, 3,
        // so the two traces cannot be confused in the result.
        const double shift = name[1] == '1' ? 10.0 : 1.0;
        for (int i = 0; i < 3; ++i)
            source->AddSource(1e9 + i, shift * (i + 1));
        ASSERT_NE(diagram->RememberTrace(source, name), nullptr);
        delete source;
    }
    ASSERT_TRUE(diagram->AddMathTrace());
    auto* math = dynamic_cast<CTraceMath*>(diagram->GetTrace(2));
    ASSERT_NE(math, nullptr);
    ASSERT_TRUE(math->SetSource(0, diagram->GetTrace(0)->GetName().c_str()));
    ASSERT_TRUE(math->SetSource(1, diagram->GetTrace(1)->GetName().c_str()));
    // The points exist before the save, so their absence after the load would be the fault of
    // reading and not of the setup.
    ASSERT_EQ(math->Count(), 3u);
    const auto dom = Save(*diagram);

    auto other = MakeDiagram("D2");
    other->Deserialize(dom->DocumentElement(), nullptr);
    ASSERT_EQ(Kinds(*other), (std::vector<std::string>{"Memory", "Memory", "Math"}));
    CTrace* back = other->GetTrace(2);
    ASSERT_EQ(back->Count(), 3u);
    // The difference of the sources, 10 - 1, 20 - 2 and 30 - 3, gives 9, 18 and 27. Exchanged
    // sources would give negative values.
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(back->Value(dvtResponse, i, false), 9.0 * (i + 1)) << i;
}

TEST_F(DiagramPersistenceTest, MemoryTraceOfManyPointsReadsBack)
{
    // Point 100000, the last, lies at 1e6 + 50000 = 1050000 and has the response -40, because the
    // response repeats every 1000 points.
    constexpr int kPoints = 100001;
    auto* source = new TestTrace(nullptr);
    source->SetDiagram(diagram.get());
    for (int i = 0; i < kPoints; ++i)
        source->AddSource(1e6 + i * 0.5, -40.0 + (i % 1000) * 0.001);
    ASSERT_NE(diagram->RememberTrace(source, "Long"), nullptr);
    delete source;
    ASSERT_EQ(diagram->GetTrace(0)->SrcSize(), static_cast<unsigned>(kPoints));

    // Through the profile's bytes: one long attribute per vector.
    const std::string bytes = Save(*diagram)->EncodedXml();
    const auto dom = PLCore::CXmlDom::ParseBytes(bytes);
    ASSERT_TRUE(dom);
    const auto vectors = dom->DocumentElement().SelectNodes("traces/trace/data/vector");
    ASSERT_EQ(vectors.size(), 2u);
    // Seven characters a point make 700007 in all, so an attribute cut short on the way is noticed
    // here, before single values are compared.
    EXPECT_GT(vectors[0].GetAttribute("X").value_or("").size(), std::size_t(kPoints) * 7);

    auto other = MakeDiagram("D2");
    other->Deserialize(dom->DocumentElement(), nullptr);
    ASSERT_EQ(other->GetTraceCount(), 1);
    CTrace* back = other->GetTrace(0);
    ASSERT_EQ(back->SrcSize(), static_cast<unsigned>(kPoints));
    // The first two and the last two points and one between them. Point 4999 must read 1002499.5
    // and -39.001; the comparison allows only a few units in the last place, so the text has to
    // keep nearly the full precision of a double.
    for (unsigned i : {0u, 1u, 4999u, 99999u, 100000u}) {
        EXPECT_DOUBLE_EQ(back->SrcValue(dvtStimulus, i), 1e6 + i * 0.5) << i;
        EXPECT_DOUBLE_EQ(back->SrcValue(dvtResponse, i), -40.0 + (i % 1000) * 0.001) << i;
    }
}

} // namespace
