// The marker block and marker template files: what is written, how a file is read, failures
// that keep the markers or the old file, and the file dialogs of the menu.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/RelationMarker.h"
#include "MarkersManagerFixture.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/XmlLint.h"

namespace {

using namespace DiagramKit;

// Two traces with peaks, a manager and a folder for the files. The order of the AddTrace calls
// fixes the trace indices the tests expect: "S21" is 0 and "T2" is 1. On "T2" the full-range
// maximum is found at 101.
class MarkerTemplatesTest : public DiagramKitTest::MarkersManagerFixture {
protected:
    void SetUp() override
    {
        MarkersManagerFixture::SetUp();
        AddTrace("S21");
        AddTrace("T2");
        Feed(Peaks({100, 200, 300}));
    }
    std::string File(const std::string& name) { return folder.path() + "/" + name; }
    // A template file of that text (a "markerPreset" root around the body unless whole).
    std::string Template(const std::string& body, const std::string& name = "t.mrk")
    {
        // The header declares windows-1251 while the body is written byte for byte, so bodies
        // passed here stay in ASCII. The test with Cyrillic expressions writes its own file
        // declared as UTF-8.
        WriteFile(File(name), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                              "<markerPreset compact=\"false\">" +
                                  body + "</markerPreset>\r\n");
        return File(name);
    }
    // Markers 2 and 5 placed: the state a failed load must keep.
    void PlaceSome()
    {
        // One marker at a free position and one that searches, on different traces, so that a load
        // which touches only part of the state is noticed. Marker 5 takes the maximum of "T2" and
        // is made active last.
        Placed(2, "S21");
        CMarker& m = Placed(5, "T2");
        SMarkParams p = m.GetParams();
        p.Mode = mMaxPower;
        m.SetParams(&p);
        Manager().SetActiveMarker(&m);
    }
    // selected: the active marker (5 as placed; 2, the first one not parked, after a load).
    void ExpectSomePlaced(const std::string& why, unsigned selected = 5)
    {
        // Checks all 30 markers, so a stray activation or a second selected marker fails as well.
        // The frequency 101 shows that marker 5 still follows the maximum and did not merely keep
        // its mode.
        for (unsigned i = 0; i < 30; ++i)
            EXPECT_EQ(M(i).GetActivated(), i == 2 || i == 5) << why << " marker " << i;
        EXPECT_EQ(M(5).GetParams().Mode, mMaxPower) << why;
        EXPECT_DOUBLE_EQ(M(5).GetFreq(), 101.0) << why;
        for (unsigned i = 0; i < 30; ++i)
            EXPECT_EQ(M(i).IsSelected(), i == selected) << why << " marker " << i;
    }
    TempFolder folder;
};

// Saving with nothing placed still writes both lists, empty. Loading such a file is a reset and
// not a no-op.
TEST_F(MarkerTemplatesTest, FreshManagerSavesEmptyListsAndItsFileResetsEveryMarker)
{
    ASSERT_EQ(Manager().SaveMarkersToFile(File("fresh.mrk")), 0);
    const std::string text = ReadFile(File("fresh.mrk"));
    // rfind with position 0 matches only at the start, so the declaration must be the very first
    // bytes of the file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n", 0), 0u)
        << text;
    const XmlLintResult lint = XmlLint(text);
    EXPECT_EQ(lint.status, 0) << lint.output;
    auto dom = PLCore::CXmlDom::ParseBytes(text);
    ASSERT_TRUE(dom);
    PLCore::CXmlNode root = dom->DocumentElement();
    EXPECT_EQ(root.Name(), "markerPreset");
    EXPECT_EQ(root.GetAttribute("compact"), "false");
    ASSERT_FALSE(root.FirstChildElement("markerList").IsNull());
    ASSERT_FALSE(root.FirstChildElement("relationList").IsNull());
    EXPECT_TRUE(root.FirstChildElement("markerList").ChildElements().empty());
    EXPECT_TRUE(root.FirstChildElement("relationList").ChildElements().empty());

    // Everything the load has to undo is set up first: two placed markers, marker 5 active and the
    // compact mode on.
    PlaceSome();
    Manager().SetCompact(true);
    ASSERT_EQ(Manager().LoadMarkersFromFile(File("fresh.mrk")), 0);
    EXPECT_FALSE(Manager().IsCompact());
    for (unsigned i = 0; i < 30; ++i) {
        EXPECT_TRUE(M(i).GetParked()) << i;
        EXPECT_FALSE(M(i).GetActivated()) << i;
        // With every marker parked the selection falls back to marker 0.
        EXPECT_EQ(M(i).IsSelected(), i == 0) << i;
    }
}

TEST_F(MarkerTemplatesTest, MarkersThreeAndSevenLoadAndTheFourthBecomesActive)
{
    // Markers 2 and 5 are placed but not in the file, so they must end up parked: a load replaces
    // the markers and does not merge them.
    PlaceSome();
    // Ids count from 0, so id 3 is the fourth marker. The line with an empty sourceTrace carries
    // the decimals of the stimulus, the one naming "S21" those of the trace's value.
    const std::string file = Template(
        "<markerList>"
        "<marker id=\"3\" enabled=\"true\"><parked value=\"false\"/><position value=\"150\"/>"
        "<action value=\"free\"><linkTrace value=\"S21\"/></action>"
        "<lineList><line sourceTrace=\"\" fraction=\"2\"/><line sourceTrace=\"S21\" "
        "fraction=\"1\"/></lineList></marker>"
        "<marker id=\"7\" enabled=\"true\"><parked value=\"false\"/>"
        "<action value=\"maximum\"><linkTrace value=\"T2\"/></action></marker>"
        "</markerList><relationList/>");
    ASSERT_EQ(Manager().LoadMarkersFromFile(file), 0);
    for (unsigned i = 0; i < 30; ++i) {
        const bool read = i == 3 || i == 7;
        EXPECT_EQ(M(i).GetParked(), !read) << i;
        EXPECT_EQ(M(i).GetActivated(), read) << i;
        EXPECT_EQ(M(i).IsSelected(), i == 3) << i;
    }
    EXPECT_DOUBLE_EQ(M(3).GetFreq(), 150.0);
    EXPECT_EQ(M(3).GetParams().nTrace, 0);
    EXPECT_EQ(M(3).GetParams().nStimulusFraction, 2);
    EXPECT_EQ(M(3).GetParams().nValueFraction, 1);
    EXPECT_EQ(M(7).GetParams().nTrace, 1);
    EXPECT_EQ(M(7).GetParams().Mode, mMaxPower);
    // The file gives no position for marker 7. Its maximum mode is carried out on loading and
    // finds the peak of "T2".
    EXPECT_DOUBLE_EQ(M(7).GetFreq(), 101.0);
}

TEST_F(MarkerTemplatesTest, IdsOutsideTheMarkersAreIgnoredAndARepeatedIdReadsOver)
{
    // Valid ids are 0 to 29, so 30 and -1 fall just outside. An element without an id must not be
    // taken for marker 0, which the loop below expects to be parked. Of the two elements with id 4
    // the later one counts, giving the frame position 30.
    const std::string file = Template(
        "<markerList>"
        "<marker id=\"30\" enabled=\"true\"><parked value=\"false\"/></marker>"
        "<marker id=\"-1\" enabled=\"true\"><parked value=\"false\"/></marker>"
        "<marker enabled=\"true\"><parked value=\"false\"/></marker>"
        "<marker id=\"4\"><parked value=\"false\"/><framePos value=\"20\"/></marker>"
        "<marker id=\"4\"><parked value=\"false\"/><framePos value=\"30\"/></marker>"
        "</markerList>");
    ASSERT_EQ(Manager().LoadMarkersFromFile(file), 0);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_EQ(M(i).GetParked(), i != 4) << i;
    EXPECT_EQ(M(4).GetParams().dFramePos, 30.0);
    EXPECT_TRUE(M(4).IsSelected());
}

TEST_F(MarkerTemplatesTest, EveryMarkerParkedMakesTheFirstActive)
{
    PlaceSome();
    // The only marker in the file is parked but also sets the discrete mode, which shows that the
    // parameters of a parked marker are still read.
    const std::string file =
        Template("<markerList><marker id=\"6\"><parked value=\"true\"/><discreteMode "
                 "value=\"true\"/></marker></markerList>");
    ASSERT_EQ(Manager().LoadMarkersFromFile(file), 0);
    EXPECT_TRUE(M(6).GetParams().bDiscrete);
    for (unsigned i = 0; i < 30; ++i) {
        EXPECT_TRUE(M(i).GetParked()) << i;
        EXPECT_EQ(M(i).IsSelected(), i == 0) << i;
    }
}

TEST_F(MarkerTemplatesTest, AnotherRootLoadsAndLeavesEveryMarkerReset)
{
    PlaceSome();
    WriteFile(File("other.xml"), "<?xml version=\"1.0\"?><markers><markerList><marker id=\"3\">"
                                 "<parked value=\"false\"/></marker></markerList></markers>");
    // A well-formed file with a foreign root counts as a success. Its marker list is not looked at
    // although it has the right name, so marker 3 stays parked.
    ASSERT_EQ(Manager().LoadMarkersFromFile(File("other.xml")), 0);
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_TRUE(M(i).GetParked()) << i;
}

// Any file that cannot be read or parsed must give -1 before a marker is touched.
TEST_F(MarkerTemplatesTest, UnreadableFileKeepsTheMarkers)
{
    PlaceSome();
    std::filesystem::create_directories(File("folder.mrk"));
    WriteFile(File("broken.mrk"), "<markerPreset><markerList></markerPreset>");
    WriteFile(File("empty.mrk"), "");
    // A missing file, a folder, mismatched tags, no bytes at all, and a device that delivers zero
    // bytes without end: a loader reading up to the end of the file would never return from the
    // last one.
    const std::string cases[] = {File("missing.mrk"), File("folder.mrk"), File("broken.mrk"),
                                 File("empty.mrk"), "/dev/zero"};
    for (const std::string& name : cases) {
        EXPECT_EQ(Manager().LoadMarkersFromFile(name), -1) << name;
        // Checked after each name, so the message tells which file disturbed the markers.
        ExpectSomePlaced(name);
    }
}

TEST_F(MarkerTemplatesTest, SavedFileHasATabPerLevelAndCrLf)
{
    PlaceSome();
    ASSERT_EQ(Manager().SaveMarkersToFile(File("two.mrk")), 0);
    const std::string text = ReadFile(File("two.mrk"));
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Cuts the text at each CR LF. A remainder without one stops the test, so the last line has to
    // be terminated too.
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        ASSERT_NE(end, std::string::npos) << "a line without CR LF at " << from;
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    ASSERT_GT(lines.size(), 5u);
    // Depth from the tags: each element on a line of its own, one tab per level.
    int depth = 0;
    // Starts at 1 to pass over the XML declaration, which opens no element.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t tabs = line.find_first_not_of('\t');
        ASSERT_NE(tabs, std::string::npos) << i;
        const bool closing = line.compare(tabs, 2, "</") == 0;
        // A closing tag stands at the depth of its opening tag, so the depth goes down before the
        // comparison; an opening tag raises it only afterwards. The root is at 0, a list at 1 and
        // a marker at 2. Self-closed elements leave the depth as it is.
        if (closing)
            --depth;
        EXPECT_EQ(static_cast<int>(tabs), depth) << "line " << i << ": " << line;
        const bool selfClosed = line.size() >= 2 && line.compare(line.size() - 2, 2, "/>") == 0;
        if (!closing && !selfClosed)
            ++depth;
    }
    EXPECT_EQ(depth, 0);
    // Read back: both markers as they were.
    Manager().Reset();
    // The manager was reset just before, so what is found now can only come from the file. Which
    // marker was active is not restored: the first one not parked, 2, is selected instead of 5.
    ASSERT_EQ(Manager().LoadMarkersFromFile(File("two.mrk")), 0);
    ExpectSomePlaced("read back", 2);
}

TEST_F(MarkerTemplatesTest, SaveWhereNoFileCanBeWrittenFailsAndKeepsTheOldFile)
{
    PlaceSome();
    // A folder already holds the target name, so the save can neither write nor replace it.
    std::filesystem::create_directories(File("a folder.mrk"));
    EXPECT_EQ(Manager().SaveMarkersToFile(File("no/such/folder/t.mrk")), -1);
    EXPECT_EQ(Manager().SaveMarkersToFile(File("a folder.mrk")), -1);
    EXPECT_TRUE(std::filesystem::is_directory(File("a folder.mrk")));

    // A save that fails over an existing file (the file size limit stops the write; root too).
    const std::string old = "<markerPreset compact=\"true\"/>";
    WriteFile(File("old.mrk"), old);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call returns an error, and that is the failure the save has to handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; a process without privileges could not raise the hard limit
    // again. 64 bytes hold little more than the XML declaration, so saving two markers is sure to
    // exceed them.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later: the limit applies to the whole process, so it and the
    // signal handler are put back before anything else is done.
    const int result = Manager().SaveMarkersToFile(File("old.mrk"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, -1);
    // The old text must be there byte for byte, so the failed write must not have truncated or
    // begun to overwrite it.
    EXPECT_EQ(ReadFile(File("old.mrk")), old);
}

TEST_F(MarkerTemplatesTest, MenuFileDialogsAndTheirErrorBoxes)
{
    // The control's string for the marker folder; both dialogs are expected to open there.
    control.strings["MarkersDir"] = folder.path();
    PlaceSome();
    // Cancelled, both: nothing changes and no box.
    dialogs.pushFileAnswer(std::nullopt);
    // Shift+Ctrl+S asks for a file to save, Shift+Ctrl+L for one to load. Each dialog uses up one
    // prepared answer, so an answer is pushed before every key.
    int key = 'S';
    diagram->TraceListKeyDown(nullptr, key, kShiftCtrl);
    dialogs.pushFileAnswer(std::nullopt);
    key = 'L';
    diagram->TraceListKeyDown(nullptr, key, kShiftCtrl);
    ASSERT_EQ(dialogs.fileDialogs().size(), 2u);
    EXPECT_TRUE(dialogs.shown().empty());
    ExpectSomePlaced("cancelled");
    // A cancelled save must not leave even an empty file behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    const auto save = dialogs.fileDialogs()[0];
    const auto open = dialogs.fileDialogs()[1];
    EXPECT_TRUE(save.save);
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_EQ(save.caption, "Сохранить шаблон маркеров");
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.caption, "Открыть шаблон маркеров");
    for (const auto& request : {save, open}) {
        EXPECT_EQ(request.filter, "Файлы шаблонов маркеров|*.mrk");
        EXPECT_EQ(request.defaultExt, "mrk");
        EXPECT_EQ(request.initialDir, folder.path());
    }

    // Saved and loaded through the dialogs.
    dialogs.pushFileAnswer(File("menu.mrk"));
    key = 'S';
    diagram->TraceListKeyDown(nullptr, key, kShiftCtrl);
    // Clears the markers between saving and loading, so that the check below sees the load and not
    // the markers left from before.
    Manager().Reset();
    dialogs.pushFileAnswer(File("menu.mrk"));
    key = 'L';
    diagram->TraceListKeyDown(nullptr, key, kShiftCtrl);
    EXPECT_TRUE(dialogs.shown().empty());
    ExpectSomePlaced("through the dialogs", 2);

    // Failures: the boxes.
    dialogs.pushFileAnswer(File("no/such/folder/t.mrk"));
    // The handlers are called directly here. The save goes to a folder that does not exist and the
    // load asks for a file that does not, so each shows one box.
    Manager().OnSave();
    dialogs.pushFileAnswer(File("missing.mrk"));
    Manager().OnLoad();
    const auto shown = dialogs.shown();
    // The earlier dialogs showed none, so exactly these two boxes exist, in the order of the
    // calls. Only the load's text names the file.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Ошибка при сохранении шаблона маркеров");
    EXPECT_EQ(shown[1].text,
              "Ошибка при загрузке шаблона маркеров из файла \"" + File("missing.mrk") + "\"");
    for (const auto& box : shown) {
        EXPECT_EQ(box.caption, "Ошибка");
        EXPECT_EQ(box.icon, Platform::MsgIcon::Error);
    }
    ExpectSomePlaced("after the failures", 2);
}

} // namespace

namespace {

using namespace DiagramKit;

// Relations join only markers the block read: the first element (3/7) goes to relation 0, the
// second (3 and a missing 12) leaves relation 1 reset and the third still goes to relation 2;
// elements past the tenth are not read.
TEST_F(MarkerTemplatesTest, RelationsJoinTheMarkersReadAndAtMostTenAreRead)
{
    std::string relations;
    // The elements differ in markers and expression only; the expression later tells which element
    // ended up in which relation.
    const auto relation = [](const char* a, const char* b, const char* expression) {
        return std::string("<relation markerA=\"") + a + "\" markerB=\"" + b +
               "\"><framePos value=\"20\"/><truncSize value=\"1\"/>"
               "<description value=\"d\"/><expression value=\"" + expression +
               "\"/><print value=\"%зн\"/></relation>";
    };
    relations += relation("3", "7", "abs(а.арг-б.арг)");
    relations += relation("3", "12", "1");
    relations += relation("7", "3", "2");
    // Eight more, with the expressions 3 to 10, make eleven elements. The one with 10 is the
    // eleventh and finds no place.
    for (int k = 3; k < 11; ++k)
        relations += relation("3", "7", std::to_string(k).c_str());
    // Written in UTF-8 (so declared): the expressions' Cyrillic names as they stand.
    const std::string file = File("relations.mrk");
    WriteFile(file,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<markerPreset compact=\"false\">"
              "<markerList>"
              "<marker id=\"3\" enabled=\"true\"><parked value=\"false\"/><position value=\"150\"/>"
              "<action value=\"free\"><linkTrace value=\"S21\"/></action></marker>"
              "<marker id=\"7\" enabled=\"true\"><parked value=\"false\"/><position value=\"250\"/>"
              "<action value=\"free\"><linkTrace value=\"S21\"/></action></marker>"
              "</markerList><relationList>" + relations + "</relationList></markerPreset>\r\n");
    ASSERT_EQ(Manager().LoadMarkersFromFile(file), 0);
    CRelationMarker& first = *Manager().Relation(0);
    EXPECT_TRUE(first.GetActivated());
    EXPECT_EQ(first.GetParams().nMarkerA, 3);
    EXPECT_EQ(first.GetParams().nMarkerB, 7);
    // Markers 3 and 7 stand at 150 and 250, so the absolute difference of their arguments is 100,
    // shown with one decimal.
    EXPECT_EQ(first.GetText(), "100.0");
    // The skipped element still uses up its place: the one after it lands in relation 2, and
    // further down relation k holds the expression k.
    EXPECT_FALSE(Manager().Relation(1)->GetActivated()) << "marker 12 was not read";
    EXPECT_EQ(Manager().Relation(1)->GetParams().szExpression, "abs(а.арг-б.арг)/10^6")
        << "left at the defaults";
    EXPECT_TRUE(Manager().Relation(2)->GetActivated());
    EXPECT_EQ(Manager().Relation(2)->GetParams().nMarkerA, 7);
    for (unsigned k = 3; k < 10; ++k)
        EXPECT_EQ(Manager().Relation(k)->GetParams().szExpression, std::to_string(k)) << k;
    // A marker set elsewhere updates the relations it records.
    SMarkParams moved = M(7).GetParams();
    moved.dPosition = 280.0;
    M(7).SetParams(&moved);
    // Nothing is called on the relation itself. Setting marker 7 to 280 is enough to turn its text
    // into 280 - 150 = 130.
    EXPECT_EQ(first.GetText(), "130.0");

    // Written back: the nine active relations, in index order.
    ASSERT_EQ(Manager().SaveMarkersToFile(File("back.mrk")), 0);
    auto dom = PLCore::CXmlDom::ParseBytes(ReadFile(File("back.mrk")));
    ASSERT_TRUE(dom);
    const auto written = dom->DocumentElement().SelectNodes("relationList/relation");
    // Ten relations less the inactive one. The file keeps no trace of the empty place, so the
    // former relation 2 is now the second element.
    ASSERT_EQ(written.size(), 9u);
    EXPECT_EQ(written[0].GetAttribute("markerA"), "3");
    EXPECT_EQ(written[1].GetAttribute("markerA"), "7");
    // Read again, the relation that had no second marker is gone and the rest move up.
    ASSERT_EQ(Manager().LoadMarkersFromFile(File("back.mrk")), 0);
    // Nine elements fill the places 0 to 8, which leaves relation 9 inactive.
    EXPECT_EQ(Manager().Relation(1)->GetParams().nMarkerA, 7);
    EXPECT_FALSE(Manager().Relation(9)->GetActivated());
}

// The same fixture under another suite name.
class DiagramMarkersPersistenceTest : public MarkerTemplatesTest {};

// Markers of every kind and compact mode in the diagram's own element ("markerPreset"), read by
// another diagram of the same traces.
TEST_F(DiagramMarkersPersistenceTest, MarkersAndCompactModeRoundTripThroughTheDiagram)
{
    // Four markers cover the kinds that must survive: a full-range maximum with statistics, a
    // maximum in a restricted range, a level search on a difference, and a free position with its
    // own number of decimals.
    Placed(0, "S21");
    SMarkParams p = M(0).GetParams();
    p.Mode = mMaxPower;
    p.bShowStatInfo = true;
    M(0).SetParams(&p);
    Placed(1, "T2");
    p = M(1).GetParams();
    p.Mode = mMaxPower;
    p.bFullRange = false;
    p.dRangeStart = 150.0;
    p.dRangeStop = 250.0;
    M(1).SetParams(&p);
    Placed(2, "S21");
    p = M(2).GetParams();
    p.Mode = mLevelPower;
    p.dTargetLevel = 0.0;
    p.bDeltaMeasure = true;
    p.nDeltaTrace = 1;
    M(2).SetParams(&p);
    Placed(3, "T2");
    p = M(3).GetParams();
    p.dPosition = 222.0;
    p.bShowStatInfo = true;
    p.nValueFraction = 5;
    M(3).SetParams(&p);
    Manager().SetCompact(true);
    // Makes sure the range works before it is saved: from 150 to 250 the maximum of "T2" is at
    // 201, while the full range gives 101. If the range were lost on the way, the frequency
    // comparison below would fail.
    ASSERT_DOUBLE_EQ(M(1).GetFreq(), 201.0);
    // Relations 0 and 4 with a gap between them, so that the move to places 0 and 1 on reading can
    // be seen.
    for (unsigned k : {0u, 4u}) {
        SConnParams r;
        r.nMarkerA = k == 0 ? 0 : 2;
        r.nMarkerB = 3;
        r.bActive = true;
        r.dFramePos = k == 0 ? 30.0 : 70.0;
        r.szExpression = k == 0 ? "abs(а.арг-б.арг)" : "м1.арг";
        r.szPrint = k == 0 ? "%зн Гц" : "%ср";
        // The link is made on both sides before the parameters are set: the relation gets its two
        // markers, and each marker records the relation under its index, which is how moving a
        // marker reaches it.
        Manager().Relation(k)->Connect(&M(r.nMarkerA), &M(r.nMarkerB));
        M(r.nMarkerA).Connect(Manager().Relation(k), int(k));
        M(r.nMarkerB).Connect(Manager().Relation(k), int(k));
        ASSERT_EQ(Manager().Relation(k)->SetParams(&r), 0) << k;
    }

    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.DocumentNode().AppendElement("diagram");
    ASSERT_EQ(diagram->Serialize(element, nullptr), 0);
    const XmlLintResult lint = XmlLint(dom.EncodedXml());
    EXPECT_EQ(lint.status, 0) << lint.output;
    PLCore::CXmlNode block = element.FirstChildElement("markerPreset");
    ASSERT_FALSE(block.IsNull());
    EXPECT_EQ(block.GetAttribute("compact"), "true");
    // Only the four placed markers are written, not all 30.
    EXPECT_EQ(block.SelectNodes("markerList/marker").size(), 4u);

    // Declared first, so it goes after the diagram that asks it.
    std::unique_ptr<DiagramKitTest::FixedPlotGeometry> otherGeometry;
    CDiagram other(&control);
    // The geometry is built on the other diagram's chart model, so it can be created only after
    // that diagram.
    otherGeometry = std::make_unique<DiagramKitTest::FixedPlotGeometry>(*other.GetChartModel(),
                                                                         TRect{40, 10, 440, 310});
    other.SetPlotGeometry(otherGeometry.get());
    other.SetChartSize(480, 340);
    // The other diagram measures the same channel, so its searches run on the same data and can be
    // expected to find the same positions.
    other.SetFirstMeasurement(&channel);
    ASSERT_EQ(other.Deserialize(element, nullptr), 0);
    ASSERT_EQ(other.GetTraceCount(), 2);
    auto& read = *dynamic_cast<CMarkersManager*>(other.Markers());
    EXPECT_TRUE(read.IsCompact());
    // All 30 are compared, so a marker that was not in the file must come back in the same state
    // as one never placed.
    for (unsigned i = 0; i < 30; ++i) {
        CMarker& a = M(i);
        CMarker& b = *read.Marker(i);
        const SMarkParams pa = a.GetParams(), pb = b.GetParams();
        EXPECT_EQ(b.GetActivated(), a.GetActivated()) << i;
        EXPECT_EQ(pb.bParked, pa.bParked) << i;
        EXPECT_EQ(pb.Mode, pa.Mode) << i;
        EXPECT_EQ(pb.nTrace, pa.nTrace) << i;
        EXPECT_EQ(pb.nDeltaTrace, pa.nDeltaTrace) << i;
        EXPECT_EQ(pb.bDeltaMeasure, pa.bDeltaMeasure) << i;
        EXPECT_EQ(pb.bFullRange, pa.bFullRange) << i;
        // Exact comparison: the range bounds must come through the text form without losing a
        // digit.
        EXPECT_EQ(pb.dRangeStart, pa.dRangeStart) << i;
        EXPECT_EQ(pb.dRangeStop, pa.dRangeStop) << i;
        EXPECT_EQ(pb.bShowStatInfo, pa.bShowStatInfo) << i;
        EXPECT_EQ(pb.uLineMask, pa.uLineMask) << i;
        EXPECT_EQ(pb.nValueFraction, pa.nValueFraction) << i;
        // The frequency is compared only where the marker is active.
        if (a.GetActivated()) {
            EXPECT_DOUBLE_EQ(b.GetFreq(), a.GetFreq()) << i;
        }
    }
    EXPECT_TRUE(read.Marker(0)->IsSelected());
    // The two relations come back in the first two places, joined to their markers.
    for (unsigned k = 0; k < 10; ++k)
        EXPECT_EQ(read.Relation(k)->GetActivated(), k < 2) << k;
    for (unsigned k : {0u, 1u}) {
        // Place 1 of the diagram read corresponds to relation 4 of the original.
        const SConnParams was = Manager().Relation(k == 0 ? 0 : 4)->GetParams();
        const SConnParams now = read.Relation(k)->GetParams();
        EXPECT_EQ(now.nMarkerA, was.nMarkerA) << k;
        EXPECT_EQ(now.nMarkerB, was.nMarkerB) << k;
        EXPECT_EQ(now.szExpression, was.szExpression) << k;
        EXPECT_EQ(now.szPrint, was.szPrint) << k;
        // The frame position has to agree only to within half a unit, unlike the markers and
        // texts, which must match exactly.
        EXPECT_NEAR(now.dFramePos, was.dFramePos, 0.5) << k;
        // Equal texts show that the relation was joined to its markers and evaluated again, not
        // merely filled with parameters.
        EXPECT_EQ(read.Relation(k)->GetText(), Manager().Relation(k == 0 ? 0 : 4)->GetText()) << k;
    }
}

} // namespace
