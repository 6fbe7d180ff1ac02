// The page itself: its name and group, menu items and keys, settings in the profile, the
// snapshots of the traces it would save and its automation object.
#include <string>
#include <vector>

#include "DiagramKitTestSupport/MenuRecorder.h"
#include "FlowCore/CommonLib.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "SParamsAutomation.h"
#include "SParamsFixture.h"
#include "TestSupport/XmlLint.h"

namespace {

using namespace SParamsTest;
using SheetSParams::CPropPageSParameters;

class SParamsPage : public PageFixture {};

TEST_F(SParamsPage, HasNoFrameNorToolbarAndShowsInTheDiagramGroup)
{
    EXPECT_EQ(page->GetName(), "S-parameters");
    EXPECT_EQ(page->GetType(), "Диаграмма");
    EXPECT_EQ(page->GetFrame(), nullptr);
    EXPECT_EQ(page->ToolBar(area.Window(), area.Window()), nullptr);
}

TEST_F(SParamsPage, MenuHasASeparatorAndThreeItemsWithKeysAndPictures)
{
    std::vector<std::string> lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    EXPECT_EQ(lines, (std::vector<std::string>{"-", "&Открыть данные... 0 [Ctrl+Y] pic",
                                               "&Сохранить данные... 0 [Ctrl+T] pic",
                                               "&Периодическое сохранение SnP файлов... 0 pic"}));
    // The open item opens the open dialog.
    ASSERT_TRUE(menu.Choose("&Открыть данные..."));
    ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
    EXPECT_FALSE(area.Ui.dialogs.fileDialogs()[0].save);
    // The save after each sweep on a diagram without traces: the save command's warning.
    ASSERT_TRUE(menu.Choose("&Периодическое сохранение SnP файлов..."));
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    EXPECT_NE(area.Ui.dialogs.shown()[0].text.find("отсутствуют трассы"), std::string::npos);
    EXPECT_EQ(page->HookCount(), 0);
}

// Ctrl+Y opens the open dialog, Ctrl+T starts a save, without the menu ever shown; the key is
// left to others; the letters alone do nothing.
TEST_F(SParamsPage, KeysOpenAndSaveWithoutConsumingTheKey)
{
    struct Case {
        std::uint16_t key;
        unsigned shift;
        std::size_t fileDialogs;
        std::size_t boxes;
    };
    for (const Case& c : {Case{'Y', 0, 0, 0}, Case{'T', 0, 0, 0},
                          Case{'Y', DiagramKit::kShiftCtrl, 1, 0},
                          Case{'Y', DiagramKit::kShiftCtrl | DiagramKit::kShiftShift, 1, 0},
                          Case{'T', DiagramKit::kShiftCtrl, 0, 1}}) {
        area.Ui.dialogs.clear();
        std::uint16_t key = c.key;
        page->KeyDown(nullptr, key, c.shift);
        EXPECT_EQ(key, c.key) << char(c.key) << c.shift;
        EXPECT_EQ(area.Ui.dialogs.fileDialogs().size(), c.fileDialogs) << char(c.key) << c.shift;
        // Ctrl+T on a diagram without traces: the save command's warning.
        EXPECT_EQ(area.Ui.dialogs.shown().size(), c.boxes) << char(c.key) << c.shift;
    }
}

TEST_F(SParamsPage, SettingsGoIntoTheProfileAndComeBackWithDefaults)
{
    const std::string documents = FlowCore::GetPLDir(FlowCore::dirDocuments);
    struct Case {
        const char* what;
        const char* xml; // null: no element
        int sweepCount;
        int mode;
        const char* baseName;
        std::string path;
    };
    const Case cases[] = {
        {"sweepcount 0", "<proppage sweepcount=\"0\" save_mode=\"1\"/>", 1, 1, "Data", documents},
        {"sweepcount -5", "<proppage sweepcount=\"-5\"/>", 1, 0, "Data", documents},
        {"sweepcount missing", "<proppage basename=\"Run\" path=\"/tmp/x\"/>", 64, 0, "Run",
         "/tmp/x"},
        {"all given",
         "<proppage sweepcount=\"12\" save_mode=\"1\" basename=\"Б\" path=\"/d\"/>", 12, 1,
         "Б", "/d"},
        {"no element", nullptr, 64, 0, "Data", documents},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PLCore::CXmlDom> dom;
        PLCore::CXmlNode element;
        if (c.xml) {
            dom = PLCore::CXmlDom::Parse(c.xml);
            ASSERT_TRUE(dom) << c.what;
            element = dom->DocumentElement();
        }
        EXPECT_EQ(page->Deserialize(element, nullptr), 0) << c.what;
        EXPECT_EQ(page->SweepCount(), c.sweepCount) << c.what;
        EXPECT_EQ(page->SaveMode(), c.mode) << c.what;
        EXPECT_EQ(page->BaseName(), c.baseName) << c.what;
        EXPECT_EQ(page->Path(), c.path) << c.what;
    }

    const auto source = PLCore::CXmlDom::Parse(
        "<proppage sweepcount=\"7\" save_mode=\"1\" basename=\"a&amp;b\" path=\"/x &lt;y&gt;\"/>");
    ASSERT_EQ(page->Deserialize(source->DocumentElement(), nullptr), 0);
    PLCore::CXmlDom out;
    PLCore::CXmlNode written = out.DocumentNode().AppendElement("proppage");
    ASSERT_EQ(page->Serialize(written, nullptr), 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(written, "@sweepcount"), "7");
    EXPECT_EQ(PLCore::GetNodeStringValue(written, "@save_mode"), "1");
    EXPECT_EQ(PLCore::GetNodeStringValue(written, "@basename"), "a&b");
    EXPECT_EQ(PLCore::GetNodeStringValue(written, "@path"), "/x <y>");
    const XmlLintResult lint = XmlLint(out.Xml());
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
}

// Complex traces of every diagram by their measurement's name; scalar ones of the page's own
// diagram by their quantity; a scalar trace of another diagram is left out alone.
TEST_F(SParamsPage, SnapshotsTakeComplexTracesOfEveryDiagramAndScalarOnesOfItsOwn)
{
    Channels({{"S11", "Cmplx"}, {"S21", "Cmplx"}, {"S12", "Cmplx"}, {"S22", "Cmplx"},
              {"NF", "Cmplx"}, {"S1", "Cmplx"}, {"R", "R(dB)"}, {"T", "T(dB)"},
              {"P", "dB(P)"}, {"N", "tms(P)"}, {"D", "dB"}});
    const std::vector<double> x{1e6, 2e6, 3e6}, y{0.1, 0.2, 0.3}, z{0.0, 0.1, 0.2};
    for (unsigned c = 0; c < 6; ++c)
        ASSERT_TRUE(Measuring(0, c, x, y, z)) << c;
    for (unsigned c = 6; c < 11; ++c)
        ASSERT_TRUE(Memory(0, c, x, y)) << c;
    DiagramKit::CDiagram* other = SecondDiagram();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Measuring(1, 7, x, y));    // scalar T(dB) of the other diagram: left out
    ASSERT_TRUE(Measuring(1, 1, x, y, z)); // complex S21 behind it: taken
    ASSERT_TRUE(area.Diagram(0).AddMathTrace());
    // The page edits the first diagram (the control gives it the active one).
    page->SetDiagram(area.Control().GetDiagram(0));

    ASSERT_TRUE(page->CreateTraceVectors());
    const auto& shots = page->Shots();
    struct Expect {
        const char* what;
        int position;
        int forFile;
    };
    const Expect expected[] = {
        {"S11", 1, 1},    {"S21", 2, 1},   {"S12", 3, 1},   {"S22", 4, 1},
        {"NF", ('F' + 110) % 256, 1},   // none of the saving positions
        {"S1", ('1' + 110) % 256, 1},
        {"R(dB)", 1, 0}, {"T(dB)", 2, 0}, {"dB(P)", 2, 0}, {"tms(P)", 5, 0}, {"dB", 0, 0},
        {"other diagram's S21", 2, 1},
    };
    ASSERT_EQ(shots.size(), std::size(expected));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(shots[i]->sPosition, expected[i].position) << expected[i].what;
        EXPECT_EQ(shots[i]->forFile, expected[i].forFile) << expected[i].what;
        EXPECT_EQ(shots[i]->count, 3) << expected[i].what;
        EXPECT_EQ(shots[i]->data[1][2], 0.3) << expected[i].what;
    }
    EXPECT_EQ(shots.back()->trace, static_cast<DiagramKit::TraceInterface*>(other->GetTrace(1)));
}

TEST_F(SParamsPage, SnapshotsOfOnlyUnusableTracesCannotBeSaved)
{
    Channels({{"D", "dB"}});
    // Math traces only.
    ASSERT_TRUE(area.Diagram(0).AddMathTrace());
    EXPECT_FALSE(page->CreateTraceVectors());
    EXPECT_TRUE(page->Shots().empty());
    // A scalar "dB" trace alone: snapshotted at position 0, still nothing to save.
    ASSERT_TRUE(Measuring(0, 0, {1, 2}, {3, 4}));
    EXPECT_FALSE(page->CreateTraceVectors());
    ASSERT_EQ(page->Shots().size(), 1u);
    EXPECT_EQ(page->Shots()[0]->sPosition, 0);
}

TEST_F(SParamsPage, FormatArgsAndTouchstoneExtensions)
{
    EXPECT_EQ(SheetSParams::FormatArgs("a %0 b %0 %1", "x", "y"), "a x b x y");
    EXPECT_EQ(SheetSParams::FormatArgs("%0", "%0"), "%0");
    struct Case {
        const char* name;
        int ports;
        const char* expected;
    };
    for (const Case& c : {Case{"/home/u/run.2/a", 2, "/home/u/run.2/a.s2p"},
                          Case{"/home/u/run/a", 1, "/home/u/run/a.s1p"},
                          Case{"/home/u/run/a.txt", 2, "/home/u/run/a.txt"},
                          Case{"a", 2, "a.s2p"}, Case{"C:\\d.x\\b", 2, "C:\\d.x\\b.s2p"}})
        EXPECT_EQ(SheetSParams::WithTouchstoneExtension(c.name, c.ports), c.expected) << c.name;
}

// The automation object: the coclass by ProgID answers E_POINTER; the page's object works
// until the page goes.
TEST_F(SParamsPage, AutomationObjectFollowsItsPage)
{
    Platform::IDispatch* dispatch = page->GetAutomationInterface();
    ASSERT_NE(dispatch, nullptr);
    Platform::IDispatch* again = page->GetAutomationInterface();
    EXPECT_EQ(dispatch, again);
    again->Release();
    SheetSParams::ISParams_COM* object = nullptr;
    ASSERT_EQ(dispatch->QueryInterface(SheetSParams::ISParams_COM::iid,
                                       reinterpret_cast<void**>(&object)),
              Platform::S_OK);
    EXPECT_EQ(object->LoadS2P(Path("missing.s2p")), Platform::E_INVALIDARG);
    EXPECT_TRUE(area.Ui.dialogs.shown().empty());
    // No usable trace: nothing written.
    EXPECT_EQ(object->SaveS2P(Path("none"), ""), Platform::S_FALSE);
    EXPECT_FALSE(std::filesystem::exists(Path("none.s2p")));

    Platform::Ptr<SheetSParams::ISParams_COM> unbound;
    ASSERT_EQ(Platform::ClassRegistry::instance().createInstance(SheetSParams::kSParamsProgId,
                                                                 unbound),
              Platform::S_OK);
    EXPECT_EQ(unbound->LoadS2P(Path("missing.s2p")), Platform::E_POINTER);
    EXPECT_EQ(unbound->SaveS2P(Path("x"), ""), Platform::E_POINTER);

    dispatch->Release();
    object->Release(); // the page keeps its own reference
    EXPECT_EQ(object->SaveS2P(Path("x"), ""), Platform::S_FALSE);
}

} // namespace
