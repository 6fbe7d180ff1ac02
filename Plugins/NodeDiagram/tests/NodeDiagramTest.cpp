// The diagram node without a main window (its links, a headless run) and its intake against real
// channels: matrices, slices, settings, pending parameters, indicators and broken packets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <memory>
#include <string>
#include <vector>

#include "../ChannelIntake.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MeasurementSubscriber.h"
#include "DiagramKit/VirtualMeasurement.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/NodeScheme.h"

namespace {

using DiagramKit::CMeasurement;
using FlowCore::CDoubleMatrix;
using FlowCore::CDoubleVector;
using FlowCore::CDoubleVectorPart;
using FlowCore::CStringPacket;
using FlowCore::CStructure;
using NodeDiagram::CChannelIntake;
using nodetest::NodeScheme;
using nodetest::Texts;

// ---------------------------------------------------------------- the node's links

std::vector<std::string> InputNames(FlowCore::IBasePluginInterface* node)
{
    // Names are copied in link order, so a comparison checks the order of the inputs as well as
    // their number.
    std::vector<std::string> names;
    for (unsigned i = 0; i < node->GetInLinkPointsCount(); ++i)
        names.emplace_back(node->GetInLinkPoint(i)->GetName());
    return names;
}

TEST(NodeDiagramLinks, ExportsTheNodeClass)
{
    nodetest::ExpectLibraryExports("NodeDiagram", "TNodeDiagram");
}

TEST(NodeDiagramLinks, InputsFollowTheCount)
{
    struct Case {
        std::string parameters;
        std::vector<std::string> inputs;
    };
    // Without a "count" the node has six channel inputs; a count of N gives N. The shared input
    // "channels" comes first and exists even for a count of 0.
    const std::vector<Case> cases = {
        {"", {"channels", "channel1", "channel2", "channel3", "channel4", "channel5", "channel6"}},
        {R"(<parameters count="0"/>)", {"channels"}},
        {R"(<parameters count="2"/>)", {"channels", "channel1", "channel2"}},
    };
    for (const Case& c : cases) {
        // A new scheme for each case, because the inputs come from the parameters the node is
        // created with.
        NodeScheme scheme({"NodeDiagram"});
        scheme.Node("d", "TNodeDiagram", c.parameters);
        ASSERT_EQ(scheme.Open(), 0);
        FlowCore::IBasePluginInterface* node = scheme.Find("d");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(InputNames(node), c.inputs) << c.parameters;
        ASSERT_EQ(node->GetOutLinkPointsCount(), 1u);
        EXPECT_STREQ(node->GetOutLinkPoint(0u)->GetName(), "state");
    }
}

// A constant-matrix scheme without a main window: the node runs the model alone and shows
// nothing, reports nothing; the profile holds the control's layout.
TEST(NodeDiagramHeadless, RunsWithoutWindowAndReportsNothing)
{
    NodeScheme scheme({"NodeDiagram"});
    scheme
        .Node("d", "TNodeDiagram",
              R"(<parameters count="2"><measurements>)"
              R"(<measurement name="S11" channel="P1"/><measurement name="S21"/>)"
              R"(</measurements></parameters>)")
        .Node("src", "TTestSource")
        .Node("one", "TTestSource")
        .Node("state", "TTestSink")
        .Wire("src.out", "d.channels")
        .Wire("one.out", "d.channel1")
        .Wire("d.state", "state.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // The packets are handed over to the sources by pointer; the test does not delete them.
    auto* matrix = new CDoubleMatrix();
    // The first column is the stimulus both channels share, the next two are the responses of S11
    // and S21.
    matrix->InsertColumn(nodetest::Vector({1, 2, 3}));
    matrix->InsertColumn(nodetest::Vector({4, 5, 6}));
    matrix->InsertColumn(nodetest::Vector({7, 8, 9}));
    scheme.Source("src").Send(matrix);
    scheme.Source("src").Send(new CStringPacket("info=hello"));
    scheme.Source("one").Send(new CStringPacket("a=b"));
    // The scheme has to come to rest before the stop, otherwise an empty list of reports could
    // merely mean that the packets had not been handled yet.
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    EXPECT_EQ(scheme.Reports(), Texts{});
    EXPECT_TRUE(scheme.Boxes().empty());
    // Started again, it builds its channels anew.
    scheme.Start();
    ASSERT_TRUE(scheme.Settle());
    scheme.Stop();
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// The same kind of scheme run by the command-line host, which has no window layer.
TEST(NodeDiagramHeadless, CommandLineHostRunsAConstantMatrixScheme)
{
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("node_diagram_host_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the scheme is complete on
    // disk before the host starts.
    std::ofstream(folder / "const.qms") << R"(<?xml version="1.0" encoding="windows-1251"?>
<scheme name="ConstDiagram" version="1">
	<node name="sweep" class="TNodeConst">
		<parameters class="CDoubleMatrix" columns="3">
			<column vector="1 2 3"/><column vector="4 5 6"/><column vector="7 8 9"/>
		</parameters>
		<output name="value"><link node="diagram" linkpoint="channels" queue="10"/></output>
	</node>
	<node name="diagram" class="TNodeDiagram">
		<parameters count="2"><measurements>
			<measurement name="S11" channel="P1"/><measurement name="S21" channel="P1"/>
		</measurements></parameters>
	</node>
</scheme>
)";
    // The paths are in single quotes for the shell. XDG_CONFIG_HOME points into the test's folder
    // to keep the user's own settings out of the run, and both output streams go to files that are
    // read back below.
    const std::string command = "XDG_CONFIG_HOME='" + (folder / "config").string() + "' '" +
                                PLOTARA_HOST_PROGRAM + "' --seconds 1 --no-profile --plugins '" +
                                nodetest::PluginFolder() + "' '" + (folder / "const.qms").string() +
                                "' >'" + (folder / "out.txt").string() + "' 2>'" +
                                (folder / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    auto read = [&](const char* name) {
        std::ifstream file(folder / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const std::string out = read("out.txt");
    const std::string err = read("err.txt");
    // The folder goes before the first assertion, because a failing ASSERT returns at once and
    // would leave it behind. Both outputs are already in memory.
    std::filesystem::remove_all(folder);
    // std::system gives a wait status, not an exit code; WEXITSTATUS has a meaning only if the
    // process ended by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << err;
    EXPECT_NE(out.find("2 nodes"), std::string::npos) << out;
    // Nothing but the event log on standard error: no report.
    std::istringstream lines(err);
    // rfind with position 0 can match only at the start of the line, which makes it a "starts
    // with" test.
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("event: ", 0), 0u) << line;
}

// ---------------------------------------------------------------- the intake

// Records every block a channel hands on.
class Recorder : public DiagramKit::CMeasurementSubscriber {
public:
    // The generated comparison goes through offset and the three vectors with exact equality of
    // the doubles, so the tests use values that pass through unchanged.
    struct Block {
        int offset;
        std::vector<double> x, y, z;
        bool operator==(const Block&) const = default;
    };
    void CallbackData(CMeasurement*, int offset, int count, double* x, double* y,
                      double* z) override
    {
        // The block is copied out of the pointers, which address the count new points and not the
        // whole sweep. A null z is kept as an empty vector, so expected blocks without z end in
        // {}.
        Block block{offset, {x, x + count}, {y, y + count}, {}};
        if (z)
            block.z.assign(z, z + count);
        blocks.push_back(block);
    }
    void CallbackChanged(CMeasurement*, DiagramKit::EMeasureParam what) override
    {
        if (what == DiagramKit::mpNewSweep)
            ++newSweeps;
    }
    std::vector<Block> blocks;
    int newSweeps = 0;
};

// Makes a slice: the values stand at offset in a sweep of fullSize points. Part({10, 11}, 5, 3)
// holds points 3 and 4 of five. Nothing is checked here, so inconsistent slices can be built on
// purpose.
CDoubleVectorPart* Part(std::initializer_list<double> values, unsigned fullSize, unsigned offset)
{
    auto* part = new CDoubleVectorPart(static_cast<std::uint32_t>(values.size()), fullSize, offset);
    std::uint32_t i = 0;
    for (double v : values)
        part->SetValue(i++, v);
    return part;
}

// Packs the columns first and the text items after them. The structure takes over the column
// pointers, so callers pass newly made vectors and do not free them.
std::unique_ptr<CStructure> Columns(std::vector<CDoubleVector*> columns,
                                    std::vector<const char*> items = {})
{
    auto structure = std::make_unique<CStructure>();
    for (CDoubleVector* column : columns)
        structure->InsertElement(column);
    for (const char* item : items)
        structure->InsertElement(new CStringPacket(item));
    return structure;
}

// Two plain channels, S11 and S21, with a recorder on each, and a derived channel Z11 that is
// deliberately not in the list given to the intake. What the intake reports or passes to the
// diagram is collected in reports and diagramStrings instead of reaching a node.
class Intake : public ::testing::Test {
protected:
    void SetUp() override
    {
        control = std::make_unique<DiagramKit::CDiagramControl>(400, 300);
        // An empty handler takes the control's parameter notices, which no test of this fixture
        // looks at.
        control->OnParameter = [](DiagramKit::MeasurementInterface*, const char*, double, double) {
        };
        for (const char* name : {"S11", "S21"}) {
            CMeasurement* m = control->CreateMeasurement();
            m->SetName(name);
            measurements.push_back(m);
        }
        virtualOne = control->CreateVirtualMeasurement("Z11");
        for (std::size_t i = 0; i < measurements.size(); ++i)
            recorders[i].AddMeasurement(measurements[i]);
        // Six channel inputs over two channels: inputs 1 and 2 have a channel, input 3 exists
        // without one, which the range error test relies on.
        intake.Reset(measurements, 6);
    }
    void TearDown() override
    {
        // The recorders are detached while the channels still exist; after DestroyMeasurements the
        // pointers in measurements are dangling.
        for (std::size_t i = 0; i < measurements.size(); ++i)
            recorders[i].RemoveMeasurement(measurements[i]);
        control->DestroyMeasurements();
    }
    void Handle(std::size_t input, FlowCore::CBasePacket* packet)
    {
        // Ownership is taken before the call, so the packet is freed even when the intake throws,
        // as it does for a number that does not convert.
        std::unique_ptr<FlowCore::CBasePacket> owned(packet);
        intake.Handle(input, packet);
    }
    void HandleText(std::size_t input, const char* text) { Handle(input, new CStringPacket(text)); }

    std::unique_ptr<DiagramKit::CDiagramControl> control;
    std::vector<CMeasurement*> measurements;
    CMeasurement* virtualOne = nullptr;
    Recorder recorders[2];
    Texts reports;
    std::vector<std::pair<std::string, std::string>> diagramStrings;
    // Declared last because its callbacks write to reports and diagramStrings: members are
    // destroyed in reverse order, so the intake goes before the lists. A report with a message is
    // stored as "condition | message", one without as the condition alone.
    CChannelIntake intake{
        [this](const char*, const std::string& condition, const char* message, bool) {
            reports.push_back(message ? condition + " | " + message : condition);
        },
        [this](const std::string& key, const std::string& value) {
            diagramStrings.emplace_back(key, value);
        }};
};

TEST_F(Intake, ThreeWholeColumnsFeedTwoChannels)
{
    auto matrix = std::make_unique<CDoubleMatrix>();
    matrix->InsertColumn(nodetest::Vector({1, 2, 3}));
    matrix->InsertColumn(nodetest::Vector({4, 5, 6}));
    matrix->InsertColumn(nodetest::Vector({7, 8, 9}));
    intake.Handle(0, matrix.get());
    EXPECT_EQ(reports, Texts{});
    // Channel number i pairs column 0 with column i + 1: S11 gets 4, 5, 6 and S21 gets 7, 8, 9,
    // both over 1, 2, 3.
    EXPECT_EQ(recorders[0].blocks, (std::vector<Recorder::Block>{{0, {1, 2, 3}, {4, 5, 6}, {}}}));
    EXPECT_EQ(recorders[1].blocks, (std::vector<Recorder::Block>{{0, {1, 2, 3}, {7, 8, 9}, {}}}));
    EXPECT_EQ(measurements[0]->GetPointsCount(), 3);
    EXPECT_EQ(measurements[1]->GetPointsCount(), 3);
}

TEST_F(Intake, SlicesGoToTheirOffsetInTheFullSweep)
{
    // On a channel's own input the three vectors are x, y and z of that one channel. The channel
    // takes the full size of five points, although just points 3 and 4 arrive.
    auto slice = Columns({Part({10, 11}, 5, 3), Part({0.5, 0.25}, 5, 3), Part({1, 2}, 5, 3)});
    intake.Handle(1, slice.get());
    EXPECT_EQ(reports, Texts{});
    EXPECT_EQ(measurements[0]->GetPointsCount(), 5);
    EXPECT_EQ(recorders[0].blocks,
              (std::vector<Recorder::Block>{{3, {10, 11}, {0.5, 0.25}, {1, 2}}}));
    // On "channels" a slice feeds every channel at its offset.
    auto shared = Columns({Part({1, 2}, 4, 2), Part({3, 4}, 4, 2), Part({5, 6}, 4, 2)});
    // The same shape on the shared input is read differently: one x and two responses. S21
    // therefore gets the third column as y, at offset 2, and no z.
    intake.Handle(0, shared.get());
    EXPECT_EQ(measurements[1]->GetPointsCount(), 4);
    EXPECT_EQ(recorders[1].blocks.back(), (Recorder::Block{2, {1, 2}, {5, 6}, {}}));
}

TEST_F(Intake, SettingsByKey)
{
    // Blanks and line ends around both key and value are cut off, and on the shared input the
    // setting goes to both channels.
    HandleText(0, "  info =  hello \r\n");
    EXPECT_EQ(measurements[0]->GetInfo(), "hello");
    EXPECT_EQ(measurements[1]->GetInfo(), "hello");

    // The text is split at its first "=", so the value may contain more of them. An unknown key on
    // a channel's own input becomes a parameter of that channel at once.
    HandleText(1, "a=b=c");
    EXPECT_EQ(measurements[0]->GetParameter("a"), "b=c");
    EXPECT_EQ(measurements[1]->GetParameter("a"), "");

    // On the shared input a leading dot addresses the diagram, and the dot is removed from the
    // key. On a channel's input, as the next call shows, the dot has no such meaning and stays in
    // the parameter's name.
    HandleText(0, ".DEVICEINFO=x");
    EXPECT_EQ(diagramStrings,
              (std::vector<std::pair<std::string, std::string>>{{"DEVICEINFO", "x"}}));
    HandleText(1, ".DEVICEINFO=y");
    EXPECT_EQ(measurements[0]->GetParameter(".DEVICEINFO"), "y");
    EXPECT_EQ(diagramStrings.size(), 1u);

    HandleText(2, "stimulus=dBm");
    EXPECT_EQ(measurements[1]->GetStimulusQuantity(), "dBm");
    HandleText(0, "hide_stimulus=1");
    EXPECT_TRUE(measurements[0]->StimulusHidden());
    // "0,0" is read as the number zero with a decimal comma, so the flag is judged by value and
    // not by comparing the text.
    HandleText(0, "hide_stimulus=0,0");
    EXPECT_FALSE(measurements[0]->StimulusHidden());

    // Both decimal separators are numbers.
    HandleText(1, "stimulus_range=1.5;2,5");
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStart(), 1.5);
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStop(), 2.5);
    // Exponents: a range in megahertz filled into "%1e6;%2e6" gives hertz.
    HandleText(1, "stimulus_range=4500e6;5500,5e6");
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStart(), 4.5e9);
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStop(), 5.5005e9);
    // Puts back a known range for the failing texts that follow to be compared with.
    HandleText(1, "stimulus_range=1.5;2,5");
    // Without ";" nothing changes.
    HandleText(1, "stimulus_range=7");
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStart(), 1.5);
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStop(), 2.5);
    // A number that does not convert ends the handling: the caller reports it.
    EXPECT_THROW(HandleText(1, "stimulus_range=1;x"), std::invalid_argument);
    // The stop keeps its old value after the failure. The start is not checked here, so this test
    // says nothing about it.
    EXPECT_DOUBLE_EQ(measurements[0]->GetStimulusStop(), 2.5);
    EXPECT_EQ(reports, Texts{});

    HandleText(0, "nokey");
    EXPECT_EQ(reports, Texts{"sParameterName != \"\""});
}

// On the shared input an unknown key is held back instead of being set at once. Whole columns do
// not release it, nor does a slice at offset 1; the slice at offset 0, the start of a sweep, gives
// it to both channels.
TEST_F(Intake, PendingParameterOnlyBeforeAnOffsetZeroSlice)
{
    HandleText(0, "gain=3");
    auto whole = Columns({nodetest::Vector({1, 2}), nodetest::Vector({3, 4})});
    intake.Handle(0, whole.get());
    EXPECT_EQ(measurements[0]->GetParameter("gain"), "");
    auto later = Columns({Part({1}, 2, 1), Part({3}, 2, 1)});
    intake.Handle(0, later.get());
    EXPECT_EQ(measurements[0]->GetParameter("gain"), "");
    auto start = Columns({Part({1}, 2, 0), Part({3}, 2, 0)});
    intake.Handle(0, start.get());
    EXPECT_EQ(measurements[0]->GetParameter("gain"), "3");
    EXPECT_EQ(measurements[1]->GetParameter("gain"), "3");
    EXPECT_EQ(reports, Texts{});
}

TEST_F(Intake, ResetItemTheLastOneCounts)
{
    // The cases cover a later item overruling an earlier one, a bare "reset" without a value,
    // blanks around key and value, and a foreign key.
    struct Case {
        std::vector<const char*> items;
        bool reset;
    };
    // Slices past the sweep's start: only the reset item announces a new sweep.
    for (const Case& c :
         {Case{{"reset=1"}, true}, Case{{"reset=1", "reset=0"}, false}, Case{{"reset"}, false},
          Case{{"reset=0", "reset = 1 "}, true}, Case{{"other=1"}, false}}) {
        recorders[0].newSweeps = 0;
        auto slice = Columns({Part({2}, 3, 1), Part({9}, 3, 1)}, c.items);
        intake.Handle(1, slice.get());
        EXPECT_EQ(recorders[0].newSweeps, c.reset ? 1 : 0) << c.items.back();
        recorders[1].newSweeps = 0;
        auto shared = Columns({Part({2}, 3, 1), Part({9}, 3, 1)}, c.items);
        intake.Handle(0, shared.get());
        // The counter continues from the slice sent on input 1, so 2 means that the shared input
        // announced one more sweep.
        EXPECT_EQ(recorders[0].newSweeps, c.reset ? 2 : 0) << c.items.back();
    }
    EXPECT_EQ(reports, Texts{});
}

TEST_F(Intake, IndicatorRemovesItsKey)
{
    // The fields are side, key, text, hint, name and value. "left" puts the indicator on the
    // citSecond side, and the key 30 becomes its Index.
    HandleText(1, "indicator=left;30;on;hint;name;2");
    ASSERT_EQ(measurements[0]->GetIndicatorCount(DiagramKit::citSecond), 1);
    EXPECT_EQ(measurements[0]->GetIndicator(DiagramKit::citSecond, 0).Index, 30);
    // A value of -1 removes the indicator with the same side and key; the empty text and hint do
    // not matter for that.
    HandleText(1, "indicator=left;30;;;name;-1");
    EXPECT_EQ(measurements[0]->GetIndicatorCount(DiagramKit::citSecond), 0);
    EXPECT_EQ(reports, Texts{});
    // A single field is below the minimum of three, so the text is reported and no indicator is
    // made.
    HandleText(1, "indicator=left");
    EXPECT_EQ(reports, Texts{"paramCnt >= 3"});
}

TEST_F(Intake, DerivedChannelsTakeNoInput)
{
    // The same packet is used twice; the intake only borrows it, and the unique_ptr frees it at
    // the end of the test.
    auto data = Columns({nodetest::Vector({1, 2}), nodetest::Vector({3, 4})});
    intake.Handle(1, data.get());
    EXPECT_EQ(recorders[0].blocks.size(), 1u);
    EXPECT_EQ(static_cast<DiagramKit::CVirtualMeasurement*>(virtualOne)->GetVirtualName(), "Z11");
    // "channel3" has no channel: the range error goes to the caller.
    EXPECT_THROW(intake.Handle(3, data.get()), std::out_of_range);
}

// Columns that do not form one block are reported and add nothing (the channel would read past
// the packet's data).
TEST_F(Intake, InconsistentColumnsAddNothing)
{
    // Each case builds its packet through a function because the table is const and a structure
    // owns its columns. The report is the text of the condition that did not hold.
    struct Case {
        const char* name;
        std::size_t input;
        std::function<std::unique_ptr<CStructure>()> make;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"short y", 1,
         [] {
             return Columns({nodetest::Vector({1, 2, 3}), nodetest::Vector({1})});
         },
         "x->Size()==y->Size()"},
        {"long y", 1,
         [] {
             return Columns({nodetest::Vector({1}), nodetest::Vector({1, 2, 3, 4})});
         },
         "x->Size()==y->Size()"},
        {"short z", 1,
         [] {
             return Columns(
                 {nodetest::Vector({1, 2, 3}), nodetest::Vector({1, 2, 3}), nodetest::Vector({1})});
         },
         "z == NULL || z->Size()==x->Size()"},
        {"slice past full size", 1,
         [] {
             return Columns({Part({1, 2, 3}, 4, 2), Part({1, 2, 3}, 4, 2)});
         },
         "nSize+nOffset<=nArraySize"},
        {"offsets differ", 1,
         [] {
             return Columns({Part({1, 2}, 8, 2), Part({1, 2}, 8, 6)});
         },
         "xp->Offset() == yp->Offset()"},
        {"full sizes differ", 1,
         [] {
             return Columns({Part({1, 2}, 8, 2), Part({1, 2}, 4, 2)});
         },
         "xp->FullSize() == yp->FullSize()"},
        {"whole y under a slice", 1,
         [] {
             return Columns({Part({1, 2}, 8, 2), nodetest::Vector({1, 2})});
         },
         "yp!=NULL"},
        {"second column short on channels", 0,
         [] {
             auto m = Columns({nodetest::Vector({1, 2, 3}), nodetest::Vector({1, 2, 3})});
             m->InsertElement(nodetest::Vector({5}));
             return m;
         },
         "x->Size()==y->Size()"},
    };
    // Exactly one report and no block on either channel is expected. In the last case the columns
    // for S11 would be valid by themselves, yet S11 gets nothing either: the sizes of the whole
    // packet are checked before the first channel is fed.
    for (const Case& c : cases) {
        reports.clear();
        std::unique_ptr<CStructure> packet = c.make();
        intake.Handle(c.input, packet.get());
        EXPECT_EQ(reports, Texts{c.report}) << c.name;
        EXPECT_TRUE(recorders[0].blocks.empty()) << c.name;
        EXPECT_TRUE(recorders[1].blocks.empty()) << c.name;
    }
}

TEST_F(Intake, ChannelsMatrixChecks)
{
    // A single column is a stimulus without a response, so the shared input needs at least two
    // columns.
    auto one = Columns({nodetest::Vector({1, 2})});
    intake.Handle(0, one.get());
    EXPECT_EQ(reports, Texts{"vectorCount >= 2 | Матрица на входе содержит менее 2х столбцов"});
    reports.clear();
    auto four = Columns({nodetest::Vector({1}), nodetest::Vector({2}), nodetest::Vector({3}),
                         nodetest::Vector({4})});
    // Four columns hold three responses for two channels. The surplus is reported first, then S11
    // and S21 are fed, and the third response ends in a second report and the range error.
    EXPECT_THROW(intake.Handle(0, four.get()), std::out_of_range);
    EXPECT_EQ(reports, (Texts{"vectorCount <= Measurements.size() + 1 | Количество данных на входе "
                              "превышает количество каналов в диаграмме",
                              "dMeasurement < (int)Measurements.size()"}));
    // The columns that have a channel were added.
    EXPECT_EQ(recorders[0].blocks.size(), 1u);
    EXPECT_EQ(recorders[1].blocks.size(), 1u);
}

TEST(IntakeTexts, KeyValueNumbersIndicatorsAndNames)
{
    // The split is at the first "=", and blanks and tabs are trimmed from both halves. Without a
    // "=" the key is empty, which the intake reports.
    EXPECT_EQ(NodeDiagram::SplitKeyValue(" a = b=c \t").key, "a");
    EXPECT_EQ(NodeDiagram::SplitKeyValue(" a = b=c \t").value, "b=c");
    EXPECT_EQ(NodeDiagram::SplitKeyValue("novalue").key, "");
    for (const auto& [text, value] : std::vector<std::pair<std::string, double>>{
             {"1.5", 1.5}, {"1,5", 1.5}, {" -2e3 ", -2000}, {"0", 0}})
        EXPECT_DOUBLE_EQ(NodeDiagram::TextToNumber(text), value) << text;
    // The whole text has to be one finite decimal number: empty text, trailing characters,
    // hexadecimal, "inf" and "nan" are refused, although strtod would take some of them.
    for (const char* bad : {"", "x", "1;2", "inf", "nan", "0x10", "1.5.5x"})
        EXPECT_THROW(NodeDiagram::TextToNumber(bad), std::invalid_argument) << bad;

    // The text holds a backslash and an "n" as two characters, which the parser turns into a line
    // break. The key is read leniently: "-30x" gives -30. "left" is side 1, "right" side 0.
    const NodeDiagram::SIndicator full = NodeDiagram::ParseIndicator("left; -30x;a\\nb;c;name;-1");
    EXPECT_EQ(full.side, 1);
    EXPECT_EQ(full.key, -30);
    EXPECT_EQ(full.text, "a\nb");
    EXPECT_EQ(full.hint, "c");
    EXPECT_EQ(full.name, "name");
    EXPECT_EQ(full.value, -1);
    EXPECT_TRUE(full.complete);
    // Three fields are enough. An empty key reads as 0, a missing name stays empty and a missing
    // value becomes -1, the value that removes an indicator.
    const NodeDiagram::SIndicator three = NodeDiagram::ParseIndicator("right;;t");
    EXPECT_EQ(three.side, 0);
    EXPECT_EQ(three.key, 0);
    EXPECT_EQ(three.value, -1);
    EXPECT_EQ(three.name, "");
    EXPECT_FALSE(NodeDiagram::ParseIndicator("left;1").complete);

    // The dot of the node's name becomes three underscores and a "1" is appended; the page's index
    // follows, so page 2 of "Diagram.Main" has the toolbar "Diagram___Main12".
    EXPECT_EQ(NodeDiagram::ToolBarPrefix("Diagram.Main") + "2", "Diagram___Main12");
    // The index is the item count less three, but not below 0: seven items give 4, while two or
    // three items give 0.
    EXPECT_EQ(NodeDiagram::MenuInsertIndex(2), 0);
    EXPECT_EQ(NodeDiagram::MenuInsertIndex(3), 0);
    EXPECT_EQ(NodeDiagram::MenuInsertIndex(7), 4);
}

} // namespace
