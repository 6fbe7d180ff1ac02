// The diagram control's layout in a profile: the "diagram_control" and "proppages" elements,
// rebuilding a saved layout into a control of another shape, placing the diagrams, and the
// pages restored by their type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "FakePages.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Dialogs.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/Process.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// Expected rectangles are worked out from these same two numbers, so a test passes them both to
// the control and to the arranger.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Tests write a control's layout to XML or build the XML by hand, load it into a control from
// Make() and read the result through the small helpers below. Two fake property pages take part in
// each control, so page values travel with the layout.
class DiagramControlPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The journal is static and shared by the tests of the process, so entries of an earlier
        // test have to go first.
        TestPage::Journal().clear();
        // Message boxes go to the scripted backend, where shown() lists them. The backend is a
        // member of the fixture, so TearDown has to take the pointer out again before the member
        // dies.
        Platform::Dialogs::setBackend(&dialogs);
        // Scale is loaded from the first library and Main from the second, yet the control lists
        // Main at index 0 and Scale at index 1. The tests rely on that display order, not on the
        // file names.
        loader.Add("Sheet1.so", DIAGRAMKIT_FAKE_PAGE("Scale", ""));
        loader.Add("Sheet2.so", DIAGRAMKIT_FAKE_PAGE("Main", ""));
    }
    void TearDown() override { Platform::Dialogs::setBackend(nullptr); }

    std::unique_ptr<CDiagramControl> Make()
    {
        // The four empty strings are the included filters, the excluded pages, the markers folder
        // and the working folder. The last argument points the control at the folder with the fake
        // page libraries.
        return std::make_unique<CDiagramControl>(kWidth, kHeight, "", "", "", "",
                                                 loader.folder.path());
    }
    // A profile whose root holds what the control wrote.
    static std::unique_ptr<PLCore::CXmlDom> Save(CDiagramControl& control)
    {
        auto doc = std::make_unique<PLCore::CXmlDom>("windows-1251");
        PLCore::CXmlNode root = PLCore::AddElement(doc->DocumentNode(), "profile");
        EXPECT_EQ(control.Serialize(root, "unused"), 0);
        return doc;
    }
    static std::unique_ptr<PLCore::CXmlDom> Parse(const std::string& xml)
    {
        // A gtest ASSERT cannot be used in a function that returns a value, hence the EXPECT,
        // which prints the XML that failed to parse.
        auto doc = PLCore::CXmlDom::Parse(xml);
        EXPECT_NE(doc, nullptr) << xml;
        return doc;
    }
    static void Load(CDiagramControl& control, const PLCore::CXmlDom& doc)
    {
        // The control gets the parent of its elements, and the name of that parent plays no part:
        // the tests use both "profile" and "p". Zero is the result expected even when a page
        // throws during the load.
        EXPECT_EQ(control.Deserialize(doc.DocumentElement(), "unused"), 0);
    }
    // Builds a layout with one "diagram" element for each position, named D1, D2 and so on. Mode 3
    // with {6, 6} gives two diagrams that both claim place 6. There is no "proppages" element.
    static std::string Layout(int mode, const std::vector<int>& positions)
    {
        std::string xml =
            "<profile><diagram_control mode=\"" + std::to_string(mode) + "\" theme=\"0\">";
        for (std::size_t i = 0; i < positions.size(); ++i)
            xml += "<diagram position=\"" + std::to_string(positions[i]) + "\" name=\"D" +
                   std::to_string(i + 1) + "\"/>";
        return xml + "</diagram_control></profile>";
    }
    static std::vector<int> Positions(CDiagramControl& control)
    {
        std::vector<int> positions;
        for (int i = 0; i < control.GetDiagramCount(); ++i)
            positions.push_back(control.GetDiagramPosition(static_cast<unsigned>(i)));
        return positions;
    }
    static std::vector<std::string> Names(CDiagramControl& control)
    {
        std::vector<std::string> names;
        for (int i = 0; i < control.GetDiagramCount(); ++i)
            names.push_back(control.Diagram(static_cast<unsigned>(i))->GetName());
        return names;
    }
    // The cast is unchecked, so the index has to be that of a loaded fake page: 0 for Main, 1 for
    // Scale.
    TestPage* Page(CDiagramControl& control, unsigned index)
    {
        return static_cast<TestPage*>(control.GetPropPage(index));
    }

    // Controls are locals of the test bodies and are destroyed before this member, so the page
    // folder outlives them.
    FakePluginLoader loader;
    Platform::ScriptedBackend dialogs;
};

// Nearly every saved value differs from what a new control starts with, so a value lost on the way
// shows up as its default.
TEST_F(DiagramControlPersistenceTest, ATwoDiagramLayoutInModeThreeComesBack)
{
    auto saved = Make();
    saved->NewDiagram();
    saved->SetDiagramMode(3);
    // Setting the mode does not move the diagrams; this call gives them the places of mode 3,
    // which are 6 and 7 in that order.
    saved->ArrangeDiagrams();
    saved->SetDiagramPosition(0, 7); // right half first
    // With the places swapped to 7, 6 the saved layout differs from a fresh arrangement, so the
    // check after loading proves that the positions were read and not worked out anew.
    saved->SetDiagramPosition(1, 6);
    saved->Diagram(0)->SetName("Отражение");
    saved->Diagram(1)->SetName("Передача");
    saved->SetThemeIndex(3);
    // Only the second diagram gets a trace. The counts 0 and 1 after the load would be wrong if
    // the diagrams read each other's element.
    ASSERT_NE(saved->Diagram(1)->RememberTrace(nullptr, "Mem"), nullptr);
    Page(*saved, 1)->value = "scaled";
    const auto doc = Save(*saved);

    auto control = Make();
    // The target starts with one diagram in mode 1, so the load has to add a diagram as well as
    // change the mode.
    ASSERT_EQ(control->GetDiagramMode(), 1);
    Load(*control, *doc);
    EXPECT_EQ(control->GetDiagramCount(), 2);
    EXPECT_EQ(control->GetDiagramMode(), 3);
    EXPECT_EQ(Positions(*control), (std::vector<int>{7, 6}));
    EXPECT_EQ(Names(*control), (std::vector<std::string>{"Отражение", "Передача"}));
    EXPECT_EQ(control->GetThemeIndex(), 3u);
    // The first diagram is current after a load, although adding a diagram makes the added one
    // current.
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_TRUE(control->IsDiagramVisible(0));
    EXPECT_TRUE(control->IsDiagramVisible(1));
    TRect right;
    CObjectArranger().GetPosition(right, 7, kWidth, kHeight);
    EXPECT_EQ(control->GetDiagramBounds(0), right);
    EXPECT_EQ(Page(*control, 1)->value, "scaled");
    EXPECT_EQ(Page(*control, 0)->value, "default");
    // Each diagram restored its own element.
    EXPECT_EQ(control->Diagram(0)->GetTraceCount(), 0);
    ASSERT_EQ(control->Diagram(1)->GetTraceCount(), 1);
    EXPECT_NE(control->Diagram(1)->Trace("Mem"), nullptr);
    // A page that fails to read its value is reported in a message box, so an empty list means
    // that both pages loaded.
    EXPECT_TRUE(dialogs.shown().empty());

    // Written again, the same.
    EXPECT_EQ(Save(*control)->Xml(), doc->Xml());
}

// The round trip would still pass if writer and reader changed a name together. Here the element
// and attribute names are checked on their own, which protects profiles already saved.
TEST_F(DiagramControlPersistenceTest, TheWrittenElements)
{
    auto control = Make();
    control->NewDiagram();
    const auto doc = Save(*control);
    PLCore::CXmlNode root = doc->DocumentElement();
    const auto children = root.ChildElements();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].Name(), "diagram_control");
    EXPECT_EQ(children[1].Name(), "proppages");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "diagram_control/@mode"), "2");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "diagram_control/@theme"), "0");
    const auto diagrams = root.SelectNodes("diagram_control/diagram");
    ASSERT_EQ(diagrams.size(), 2u);
    EXPECT_EQ(PLCore::GetNodeStringValue(diagrams[1], "@position"),
              std::to_string(control->GetDiagramPosition(1)));
    EXPECT_EQ(PLCore::GetNodeStringValue(diagrams[1], "@name"), "Диаграмма2");
    const auto pages = root.SelectNodes("proppages/proppage");
    // One element is written per page in display order, and a page nobody touched still writes its
    // value, "default".
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PLCore::GetNodeStringValue(pages[0], "@type"), "Main");
    EXPECT_EQ(PLCore::GetNodeStringValue(pages[1], "@type"), "Scale");
    EXPECT_EQ(PLCore::GetNodeStringValue(pages[1], "@value"), "default");

    // The profile as a file is well-formed XML.
    TempFolder folder;
    const std::string path = folder.path() + "/profile.xml";
    WriteFile(path, doc->EncodedXml());
    // Needs xmllint at this path. With --noout it prints only errors, and its exit code is 0 when
    // the file is well-formed.
    const RunResult lint = RunProgram({"/usr/bin/xmllint", "--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
}

TEST_F(DiagramControlPersistenceTest, SavedModesAndPlacesThatDoNotFitAreArranged)
{
    CObjectArranger arranger;
    // The number of positions is also the number of diagrams in the layout. The two expected
    // fields hold the mode and places after loading.
    struct Case {
        int mode;
        std::vector<int> positions;
        int expectedMode;
        std::vector<int> expected;
    };
    // Mode and places are judged separately. In the first row mode 3 suits two diagrams and stays,
    // and only the clashing places are redone. Modes 4 and 5 hold three diagrams, so two diagrams
    // fall back to mode 2 with places 4 and 5.
    const Case cases[] = {
        {3, {6, 6}, 3, {6, 7}},  // both on the left half
        {5, {0, 1}, 2, {4, 5}},  // mode 5 holds three diagrams
        {2, {5, 4}, 2, {5, 4}},  // places of the mode, kept as saved
        {2, {5, 99}, 2, {4, 5}}, // a place outside the mode: all arranged anew
        {-7, {4, 5}, 2, {4, 5}}, // no mode of that number
        {8, {0, 2, 1, 3}, 8, {0, 2, 1, 3}},
        {4, {2, 3}, 2, {4, 5}},
    };
    for (const Case& c : cases) {
        // A new control for each row keeps the mode and places of one row from hiding a failure in
        // the next.
        auto control = Make();
        Load(*control, *Parse(Layout(c.mode, c.positions)));
        EXPECT_EQ(control->GetDiagramMode(), c.expectedMode) << c.mode;
        EXPECT_EQ(Positions(*control), c.expected) << c.mode;
        for (int i = 0; i < control->GetDiagramCount(); ++i) {
            TRect rect;
            arranger.GetPosition(rect, c.expected[i], kWidth, kHeight);
            // The stored place and the actual rectangle are separate state, so both are compared
            // with the expected place.
            EXPECT_EQ(control->GetDiagramBounds(static_cast<unsigned>(i)), rect) << c.mode;
        }
        EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    }
}

TEST_F(DiagramControlPersistenceTest, ARestoreEndsAStretch)
{
    auto control = Make();
    control->NewDiagram();
    // Saved before the stretch, as is the rectangle below, so both describe the plain arrangement
    // the load has to bring back.
    const auto doc = Save(*control);
    const TRect first = control->GetDiagramBounds(0);
    control->Diagram(1)->StretchWindow();
    ASSERT_TRUE(control->IsStretched());
    Load(*control, *doc);
    EXPECT_FALSE(control->IsStretched());
    EXPECT_TRUE(control->IsDiagramVisible(0));
    EXPECT_TRUE(control->IsDiagramVisible(1));
    EXPECT_EQ(control->GetDiagramBounds(0), first);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_TRUE(control->Diagram(0)->GetActive());
}

TEST_F(DiagramControlPersistenceTest, SurplusDiagramsAreRemovedLastFirst)
{
    auto control = Make();
    // Kept to show that the load reuses the existing object for the first element instead of
    // building a new one.
    CDiagram* first = control->Diagram(0);
    control->NewDiagram();
    control->NewDiagram();
    Load(*control, *Parse("<p><diagram_control mode=\"1\"><diagram position=\"8\" name=\"One\"/>"
                          "</diagram_control></p>"));
    ASSERT_EQ(control->GetDiagramCount(), 1);
    EXPECT_EQ(control->Diagram(0), first);
    EXPECT_EQ(first->GetName(), "One");
    EXPECT_EQ(control->GetDiagramMode(), 1);
    EXPECT_EQ(Positions(*control), (std::vector<int>{8}));
    EXPECT_EQ(control->GetDiagramBounds(0), (TRect{0, 0, kWidth, kHeight}));

    // Five elements: only four are used; a diagram without a name gets a new one.
    Load(*control, *Parse("<p><diagram_control mode=\"8\"><diagram name=\"A\"/><diagram/>"
                          "<diagram name=\"C\"/><diagram name=\"D\"/><diagram name=\"E\"/>"
                          "</diagram_control></p>"));
    // Diagram 0 was renamed by the first load, so number 1 is free again for the nameless second
    // element.
    EXPECT_EQ(Names(*control), (std::vector<std::string>{"A", "Диаграмма1", "C", "D"}));
    EXPECT_EQ(control->GetDiagramMode(), 8);
    // None of the elements has a position, so the diagrams are arranged in the order mode 8 gives:
    // 0, 2, 1, 3.
    EXPECT_EQ(Positions(*control), (std::vector<int>{0, 2, 1, 3}));
}

TEST_F(DiagramControlPersistenceTest, MissingOrEmptyLayoutKeepsTheDiagrams)
{
    auto control = Make();
    control->NewDiagram();
    control->SetThemeIndex(2);
    const std::vector<int> before = Positions(*control);
    // Without a "diagram_control" element the mode, theme and places stay, but the pages are still
    // read and the first diagram still becomes current.
    Load(*control, *Parse("<p><proppages><proppage type=\"Main\" value=\"m\"/></proppages></p>"));
    EXPECT_EQ(control->GetDiagramCount(), 2);
    EXPECT_EQ(control->GetDiagramMode(), 2);
    EXPECT_EQ(control->GetThemeIndex(), 2u);
    EXPECT_EQ(Positions(*control), before);
    EXPECT_EQ(control->GetCurrentDiagramIndex(), 0);
    EXPECT_EQ(Page(*control, 0)->value, "m");

    // No "diagram" children: nothing removed, the diagrams placed again in the saved mode.
    Load(*control, *Parse("<p><diagram_control mode=\"3\" theme=\"1\"/></p>"));
    EXPECT_EQ(control->GetDiagramCount(), 2);
    EXPECT_EQ(control->GetDiagramMode(), 3);
    EXPECT_EQ(Positions(*control), (std::vector<int>{6, 7}));
    EXPECT_EQ(control->GetThemeIndex(), 1u);
}

TEST_F(DiagramControlPersistenceTest, BadNumbersAreTakenAsMissing)
{
    // Numbers no int holds: no undefined conversion, the defaults apply.
    for (const char* mode : {"NaN", "1e300", "-INF", "x"}) {
        auto control = Make();
        control->NewDiagram();
        Load(*control, *Parse(std::string("<p><diagram_control mode=\"") + mode +
                              "\" theme=\"77\"><diagram position=\"1e99\"/>"
                              "<diagram position=\"4.9\"/></diagram_control></p>"));
        EXPECT_EQ(control->GetDiagramMode(), 2) << mode;
        // 77 is a valid integer but there is no theme of that number, so the index is 0.
        EXPECT_EQ(control->GetThemeIndex(), 0u);
        // The first position, 1e99, counts as missing, which is enough to have both diagrams
        // arranged anew. Had 4.9 been cut to 4 and kept, the second diagram would stand at 4 and
        // not at 5.
        EXPECT_EQ(Positions(*control), (std::vector<int>{4, 5})) << mode;
    }
}

TEST_F(DiagramControlPersistenceTest, PageTypesCompareWithCase)
{
    auto control = Make();
    auto& journal = TestPage::Journal();
    // Drops whatever was recorded while the control was built, so the comparison below covers the
    // load alone.
    journal.clear();
    Load(*control, *Parse("<p><proppages><proppage type=\"scale\" value=\"lower\"/>"
                          "<proppage type=\"Main\" value=\"first\"/>"
                          "<proppage type=\"Main\" value=\"second\"/></proppages></p>"));
    // Both Main elements are read in turn, so the later one wins. The type "scale" matches no
    // page, and Scale, left without an element, is reset.
    EXPECT_EQ(Page(*control, 0)->value, "second");
    EXPECT_EQ(Page(*control, 1)->value, "default");
    // Pages in display order, each from its elements in document order, then the one update.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"Main Read first", "Main Read second", "Scale Reset",
                                        "Main SetDiagram", "Scale SetDiagram", "Main SetSelection",
                                        "Scale SetSelection", "Main Update", "Scale Update"}));
}

TEST_F(DiagramControlPersistenceTest, APageThatThrowsIsReportedAndReset)
{
    auto control = Make();
    // A value that is neither the default nor in the XML: finding "default" afterwards proves that
    // the failed page was reset, not just left as it was.
    Page(*control, 1)->value = "kept?";
    Load(*control, *Parse("<p><proppages><proppage type=\"Scale\" value=\"throw\"/>"
                          "<proppage type=\"Main\" value=\"fine\"/></proppages></p>"));
    // Pages are read in display order, so Main gets its value whatever the order of the elements
    // in the document.
    EXPECT_EQ(Page(*control, 0)->value, "fine");
    EXPECT_EQ(Page(*control, 1)->value, "default");
    const auto boxes = dialogs.shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "DiagramKit exception");
    EXPECT_EQ(boxes[0].text,
              "Возникло исключение при десериализации в странице свойств Scalebad value");
    EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Error);
}

} // namespace
