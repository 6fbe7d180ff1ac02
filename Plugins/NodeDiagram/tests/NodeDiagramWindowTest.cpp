// The diagram node in a main window: the area's place, its channels fed through the inputs, the
// "state" output, the property pages in tabs and roll panels, the pages' toolbars, the three
// main-menu submenus and the profile block.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/PluginManager.h"
#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceStatic.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanComponents/OrbRollPanel.h"
#include "Platform/Paths.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/QtTestApp.h"

namespace {

using DiagramKit::CMeasurement;
using nodetest::NodeScheme;
using nodetest::Texts;

// ---------------------------------------------------------------- property pages

// A page with a frame (or none) and maybe a toolbar whose tag says whether it is shown.
class TestPage : public DiagramKit::CPropPageBase {
public:
    // Name and type identify the page and its group, and title is the short caption. A page with
    // frame false serves for pages that have no panel of their own.
    struct SPageTraits {
        std::string name, type, title;
        bool frame = true;
        int toolbar = -1; // -1 none, else the toolbar's tag
    };
    explicit TestPage(SPageTraits traits) : m_traits(std::move(traits)) {}
    // Once the frame has a Qt parent, that parent may delete it first. The QPointer is then null
    // and the delete does nothing; otherwise the page frees the frame itself.
    ~TestPage() override { delete m_frame.data(); }

    std::string GetName() override { return m_traits.name; }
    std::string GetType() override { return m_traits.type; }
    // The short form, "Alpha", labels a tab; the long form, "Alpha page", captions a roll panel.
    // DiagramPanels::Mine recognises the panels of these pages by the " page" ending.
    std::string GetTitle(bool shortCaption) override
    {
        return shortCaption ? m_traits.title : m_traits.title + " page";
    }
    std::string GetHint() override { return m_traits.title + " hint"; }
    void* GetFrame() override
    {
        if (!m_traits.frame)
            return nullptr;
        // The frame is made at the first request and again if Qt has deleted it meanwhile. Its
        // object name is the page's name, which is how the tests find it in the window.
        if (!m_frame) {
            m_frame = new QFrame();
            m_frame->setObjectName(QString::fromStdString(m_traits.name));
            m_frame->setMinimumHeight(20);
        }
        // Converted to QWidget* before it becomes void*, because the receiver can only cast back
        // to the very type that was put in.
        return static_cast<QWidget*>(m_frame.data());
    }
    void* ToolBar(void* owner, void* dock) override
    {
        if (m_traits.toolbar < 0)
            return nullptr;
        // Owner and dock arrive as void* and must be a QWidget* and a TTBDock*. The tag is set
        // before the toolbar is returned, so the host finds it when it decides whether to show the
        // bar.
        auto* toolbar = new FlowGui::TTBXToolbar(static_cast<QWidget*>(owner));
        toolbar->SetCaption(QString::fromStdString(m_traits.title));
        toolbar->SetCurrentDock(static_cast<FlowGui::TTBDock*>(dock));
        toolbar->setProperty("tag", m_traits.toolbar);
        return toolbar;
    }

private:
    SPageTraits m_traits;
    QPointer<QFrame> m_frame;
};

// Serves the page libraries of the running test. Their files (empty) stand in the program's
// plug-in folder, which is this suite's own; the loader stays installed for the whole program
// (the suite's processes run side by side and share the files), and a library without a page
// in the current table is no page library, which the factory passes over.
class PageLoader : public DiagramKit::IPluginLoader {
public:
    // Number of test libraries and so of pages a test can set; a fifth entry in the table would
    // have no library to serve it.
    static constexpr std::size_t kMax = 4;

    // A function static is built once, at the first call, and stays until the program ends, so the
    // pointer given to SetPluginLoader remains valid through every test.
    static void Install() { static PageLoader loader; }
    // The pages of the libraries, in file order; empty: none.
    static void SetPages(std::vector<TestPage::SPageTraits> pages) { PageTraits() = std::move(pages); }
    // On: the real page libraries the build copied beside the test pages' files load through
    // dlopen (the test pages then are none); off: they are passed over.
    static void SetRealLibraries(bool on) { RealLibraries() = on; }

    void* Load(const std::string& path) override
    {
        // A test library's handle is its index plus one, so that index 0 does not look like a null
        // handle, a failed load. Handles 1 to 4 are the test pages.
        for (std::size_t i = 0; i < m_paths.size(); ++i)
            if (m_paths[i] == path)
                return reinterpret_cast<void*>(i + 1);
        if (!RealLibraries())
            return reinterpret_cast<void*>(kMax + 1); // names no page: passed over
        // RTLD_LOCAL keeps the exports of the page libraries apart, since they share the same
        // function names. A loaded handle is remembered to tell it from the made-up numbers above.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            m_real.insert(handle);
        return handle;
    }
    void* Symbol(void* handle, const char* name) override
    {
        // The real handles have to be sorted out first: they are addresses, and the arithmetic
        // below makes sense for the small made-up handles alone.
        if (m_real.count(handle))
            return dlsym(handle, name);
        const auto i = reinterpret_cast<std::size_t>(handle) - 1;
        // Handle 5 stands for a library that is passed over. It answers the name and type queries
        // with "NONE" and has no function to create an instance.
        if (i == kMax) {
            static const char* (*const none)() = [] { return "NONE"; };
            const std::string export_(name);
            return export_ == "GetPluginName" || export_ == "GetPluginType"
                       ? reinterpret_cast<void*>(none)
                       : nullptr;
        }
        return Exports(i, name, std::make_index_sequence<kMax>());
    }
    void Unload(void* handle) override
    {
        // erase returns 1 just for handles that came from dlopen, so the made-up ones never reach
        // dlclose.
        if (m_real.erase(handle))
            dlclose(handle);
    }

private:
    PageLoader()
    {
        std::filesystem::create_directories(DiagramKit::PluginFolder());
        for (std::size_t i = 0; i < kMax; ++i) {
            const std::string path =
                DiagramKit::PluginFolder() + "/SheetTest" + std::string(1, char('A' + i)) + ".so";
            // Append mode creates the file if it is missing and leaves an existing one untouched,
            // which matters because several processes may do this at the same time.
            if (std::FILE* file = std::fopen(path.c_str(), "a"))
                std::fclose(file);
            m_paths.push_back(path);
        }
        DiagramKit::SetPluginLoader(this);
    }
    // Function statics instead of static members: the loader is installed while globals are still
    // being initialised, and these are built at their first use whatever the order.
    static bool& RealLibraries()
    {
        static bool on = false;
        return on;
    }
    static std::vector<TestPage::SPageTraits>& PageTraits()
    {
        static std::vector<TestPage::SPageTraits> traits;
        return traits;
    }
    // An exported function takes no argument that could say which library it belongs to, so each
    // index gets its own instance of the template. The table is read at the call, not when the
    // symbol is resolved; the returned text is valid until the next SetPages.
    template <std::size_t I> static const char* Name()
    {
        return I < PageTraits().size() ? PageTraits()[I].name.c_str() : "none";
    }
    template <std::size_t I> static const char* Type()
    {
        return I < PageTraits().size() ? "PROPPAGE" : "NONE";
    }
    template <std::size_t I> static void* Create()
    {
        // Goes through CPropPageBase* on its way to void*, and Destroy casts back to that same
        // type. An index without a page makes at() throw.
        return static_cast<DiagramKit::CPropPageBase*>(new TestPage(PageTraits().at(I)));
    }
    static int Destroy(void* page)
    {
        delete static_cast<DiagramKit::CPropPageBase*>(page);
        return 0;
    }
    // Expands the indices 0 to 3 into one table of function pointers for each export, because a
    // template argument cannot be chosen at run time. The tables are built once, at the first
    // call.
    template <std::size_t... I>
    static void* Exports(std::size_t i, const std::string& name, std::index_sequence<I...>)
    {
        static const std::vector<void*> names{reinterpret_cast<void*>(&Name<I>)...};
        static const std::vector<void*> types{reinterpret_cast<void*>(&Type<I>)...};
        static const std::vector<void*> creates{reinterpret_cast<void*>(&Create<I>)...};
        if (i >= names.size())
            return nullptr;
        if (name == "GetPluginName")
            return names[i];
        if (name == "GetPluginType")
            return types[i];
        if (name == "CreateInstance")
            return creates[i];
        if (name == "DestroyInstance")
            return reinterpret_cast<void*>(&Destroy);
        return nullptr;
    }

    // The position in this list is the library's index, so file A serves the first page of the
    // table, B the second, and so on.
    std::vector<std::string> m_paths;
    std::set<void*> m_real;
};

// Installed before any test runs, in every process of the suite.
const bool kLoaderInstalled = (PageLoader::Install(), true);

// ---------------------------------------------------------------- the fixture

class DiagramWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first widget is created.
        QtTestApp();
        window = std::make_unique<nodetest::TestMainWindow>(900, 700);
    }
    // The order matters: the node is stopped and destroyed while the window that holds its widgets
    // still exists. The page table and the library switch are static, so they are reset here to
    // keep one test's pages out of the next.
    void TearDown() override
    {
        if (scheme && scheme->Running())
            scheme->Stop();
        scheme.reset();
        window.reset();
        PageLoader::SetPages({});
        PageLoader::SetRealLibraries(false);
    }
    NodeScheme& Make(const std::string& parameters,
                     std::vector<std::string> libraries = {"NodeDiagram"})
    {
        // Builds the scheme without opening it. The queue of 1000 on "state" is longer than the
        // number of structures these tests send, so the node does not have to hold any back; the
        // test of a full queue builds its own scheme.
        scheme = std::make_unique<NodeScheme>(libraries);
        scheme->Node("d", "TNodeDiagram", parameters)
            .Node("src", "TTestSource")
            .Node("one", "TTestSource")
            .Node("state", "TTestSink")
            .Wire("src.out", "d.channels")
            .Wire("one.out", "d.channel1")
            .Wire("d.state", "state.in", 1000);
        return *scheme;
    }
    void Start()
    {
        // A failing ASSERT leaves just this function, not the calling test. Callers that must not
        // go on wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(scheme->Open(), 0);
        window->frame->show();
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
        // Work the processor thread has posted to the user-interface thread is carried out only
        // when events are processed, so this follows Settle here and after later packets.
        QApplication::processEvents();
    }
    // Run 0 opens and starts the scheme; later runs start it again after a stop (restoring the
    // default profile the stop saved).
    void StartRun(int run)
    {
        if (run == 0) {
            Start();
            return;
        }
        scheme->Start(true);
        ASSERT_TRUE(scheme->Settle());
        QApplication::processEvents();
    }
    // A shipped scheme of bin/schemes, parsed; null when it cannot be read.
    static auto ShippedScheme(const char* file)
    {
        // Read in binary mode, so that the parser gets the bytes exactly as stored and can apply
        // the encoding the document declares.
        std::ifstream in(nodetest::PluginFolder() + "/../schemes/" + file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        return PLCore::CXmlDom::ParseBytes(bytes);
    }
    DiagramKit::TDiagramKitArea* Area() const
    {
        // The area has no meta-object of its own: found by its class.
        for (QWidget* widget : window->frame->findChildren<QWidget*>())
            if (auto* area = dynamic_cast<DiagramKit::TDiagramKitArea*>(widget))
                return area;
        return nullptr;
    }
    DiagramKit::CDiagramControl* Control() const
    {
        // Null before the start, after the stop and whenever the node runs without an area, so
        // tests assert it before use.
        DiagramKit::TDiagramKitArea* area = Area();
        return area ? area->GetControl() : nullptr;
    }
    FlowGui::TTBXToolWindow* PageWindow() const
    {
        // The tool window is recognised by its caption; null means there is none, which is the
        // expected result in roll panel mode.
        for (auto* tool : window->frame->findChildren<FlowGui::TTBXToolWindow*>())
            if (FlowGui::TWCaption(tool) == QStringLiteral("Параметры отображения"))
                return tool;
        return nullptr;
    }
    QStringList MainMenuCaptions() const
    {
        QStringList captions;
        // Lists the top level alone, in menu order; submenu contents are not included.
        FlowGui::TTBCustomItem* root = FlowGui::MainMenu()->Items();
        for (int i = 0; i < root->Count(); ++i)
            captions << root->Item(i)->Caption();
        return captions;
    }
    // The "state" structures as texts: "source parameter val1 val2".
    Texts States() const
    {
        Texts texts;
        for (const auto& packet : scheme->Sink("state").Copies()) {
            auto* s = dynamic_cast<FlowCore::CStructure*>(packet.get());
            // A packet of another shape becomes the text "bad" instead of being skipped, so that
            // it shows up as a difference in the comparison.
            if (!s || s->Count() != 4) {
                texts.push_back("bad");
                continue;
            }
            auto text = [s](unsigned i) {
                return std::string(
                    dynamic_cast<FlowCore::CStringPacket*>(s->Element(i))->GetString());
            };
            auto number = [s](unsigned i) {
                // The fraction is cut off, which gives short texts such as "1000000" for 1e6; a
                // test that cares about fractions has to read the packet itself.
                return std::to_string(static_cast<long long>(
                    dynamic_cast<FlowCore::CDoublePacket*>(s->Element(i))->GetValue()));
            };
            texts.push_back(text(0) + " " + text(1) + " " + number(2) + " " + number(3));
        }
        return texts;
    }
    // The states other than the control's "Using" notices.
    Texts Requests() const
    {
        Texts requests;
        // The search text includes the blanks on both sides, so it matches the parameter field and
        // not a channel whose name merely contains the word.
        for (const std::string& s : States())
            if (s.find(" Using ") == std::string::npos)
                requests.push_back(s);
        return requests;
    }

    // Declared before the scheme, so that even without TearDown the scheme would be destroyed
    // first.
    std::unique_ptr<nodetest::TestMainWindow> window;
    std::unique_ptr<NodeScheme> scheme;
};

// S21 comes first and is the one with a channel parameter. On the shared input the second column
// therefore goes to S21 and the third to S11, and "channel1" is S21.
const char* kTwoChannels = R"(<parameters count="2"><measurements>)"
                           R"(<measurement name="S21" channel="P1"/><measurement name="S11"/>)"
                           R"(</measurements></parameters>)";

// ---------------------------------------------------------------- frame

TEST_F(DiagramWindow, WithoutParametersTheAreaFillsThePanel)
{
    Make("");
    Start();
    ASSERT_NE(Area(), nullptr);
    QWidget* panel = window->frame->MainPanel();
    EXPECT_EQ(Area()->parentWidget(), panel);
    // Without a "position" the area covers the whole main panel, from its top left corner.
    EXPECT_EQ(Area()->geometry(), QRect(QPoint(0, 0), panel->size()));
    EXPECT_EQ(Control()->GetMeasurementCount(), 0u);
    EXPECT_EQ(Control()->GetDiagramString("MarkersRelFile"), "");
    ASSERT_NE(PageWindow(), nullptr);
    ASSERT_NE(PageWindow()->CurrentDock(), nullptr);
    // DockRight is the dock used when the parameters name none.
    EXPECT_EQ(PageWindow()->CurrentDock()->objectName(), QStringLiteral("DockRight"));
    EXPECT_EQ(scheme->Reports(), Texts{});
    scheme->Stop();
    // The stop has to remove what the start put into the host's window: the area, the page window
    // and the menu entries.
    EXPECT_EQ(Area(), nullptr);
    EXPECT_EQ(PageWindow(), nullptr);
    EXPECT_EQ(MainMenuCaptions(), QStringList{});
}

TEST_F(DiagramWindow, TheNodesAutomationObjectIsTheDisplaysUntilTheNodeStops)
{
    using namespace Platform;
    using namespace DiagramKit;
    Make(kTwoChannels);
    Start();
    ASSERT_NE(Control(), nullptr);
    Ptr<IDiagramControl_COM> display;
    ASSERT_EQ(Query(Ptr<IDispatch>::adopt(scheme->Find("d")->GetAutomationInterface()), display), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(display->get_DiagramCount(&count), S_OK);
    EXPECT_EQ(count, Control()->GetDiagramCount());
    Ptr<IDispatch> diagramObject, traceObject;
    ASSERT_EQ(display->get_Diagram(0, &diagramObject), S_OK);
    Ptr<IDiagram_COM> diagram;
    ASSERT_EQ(Query(diagramObject, diagram), S_OK);
    ASSERT_EQ(diagram->AddTrace(&traceObject), S_OK);
    Ptr<ITrace_COM> trace;
    ASSERT_EQ(Query(traceObject, trace), S_OK);
    // The channel is called "S11"; the lower case name finds it as well, as the data read below
    // prove.
    ASSERT_EQ(trace->SetMeasurement("s11", Variant()), S_OK);

    auto* matrix = new FlowCore::CDoubleMatrix();
    matrix->InsertColumn(nodetest::Vector({1, 2, 3}));
    matrix->InsertColumn(nodetest::Vector({4, 5, 6}));
    matrix->InsertColumn(nodetest::Vector({7, 8, 9}));
    scheme->Source("src").Send(matrix);
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    Variant stim, resp;
    ASSERT_EQ(trace->GetData(&stim, &resp), S_OK);
    // S11 is the second channel of kTwoChannels, so its response is the third column.
    EXPECT_EQ(resp, Variant(std::vector<double>{7, 8, 9}));
    DiagramKit::CTrace* model = Control()->Diagram(0)->GetTrace(0);
    ASSERT_EQ(stim.doubles().size(), 3u);
    // The stimulus is compared with the model's own values, so the test holds whatever
    // representation the trace uses, provided both ways agree.
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(stim.doubles()[i], model->Value(DiagramKit::dvtStimulus, i, false));

    scheme->Stop();
    // The test still holds references to the automation objects, but the display behind them is
    // gone. The calls have to fail with E_POINTER instead of touching it.
    EXPECT_EQ(display->get_DiagramCount(&count), E_POINTER);
    EXPECT_EQ(trace->GetData(&stim, &resp), E_POINTER);
}

// A memory trace of a million points (one attribute of about 14 MB per vector in the profile)
// is saved in the default profile at the stop and back, value for value, at the next start.
TEST_F(DiagramWindow, MemoryTraceOfAMillionPointsComesBackAfterARestart)
{
#if defined(__SANITIZE_THREAD__)
    // Persistence, not thread machinery: under ThreadSanitizer the million points take minutes,
    // and the uninstrumented GLib allocator of the scheme's Qt threads reports false races.
    GTEST_SKIP() << "a million points under ThreadSanitizer";
#endif
    constexpr int kPoints = 1000000;
    Make("");
    Start();
    ASSERT_NE(Control(), nullptr);
    // Called without a source trace, so the memory trace starts empty and is filled by
    // ProcessDataEx below. Its name is the key by which it is found again after the restart.
    DiagramKit::CTraceStatic* memory = Control()->Diagram(0)->RememberTrace(nullptr, "Million");
    ASSERT_NE(memory, nullptr);
    // Values of at most 12 significant digits, as the profile stores them, each exactly a
    // double (multiples of 1/128), so what is read back equals what was saved.
    const auto stimulus = [](int i) { return 1e9 + 1000.0 * i; };
    // The stimulus runs from 1e9 to 1999999000, ten digits. The response repeats every 4096 points
    // between -50 and -18.0078125, nine digits at most, so both stay within the stored precision.
    const auto response = [](int i) { return -50.0 + (i % 4096) / 128.0; };
    auto* x = new double[kPoints];
    auto* y = new double[kPoints];
    double* z = nullptr;
    for (int i = 0; i < kPoints; ++i) {
        x[i] = stimulus(i);
        y[i] = response(i);
    }
    bool restart = true;
    int size = kPoints, offset = 0, count = kPoints;
    memory->ProcessDataEx(restart, size, offset, count, x, y, z);
    delete[] x;
    delete[] y;
    // z is still null if nothing was put there, and deleting null does nothing.
    delete[] z;
    ASSERT_EQ(memory->SrcSize(), static_cast<unsigned>(kPoints));

    // The stop writes the default profile and Start(true) reads it. The data reach the comparison
    // below only by way of that profile, since the node builds a new control.
    scheme->Stop();
    scheme->Start(true);
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    ASSERT_NE(Control(), nullptr);
    DiagramKit::CTrace* back = Control()->Diagram(0)->Trace("Million");
    ASSERT_NE(back, nullptr) << ::testing::PrintToString(scheme->Reports());
    ASSERT_EQ(back->SrcSize(), static_cast<unsigned>(kPoints));
    int wrong = 0;
    for (int i = 0; i < kPoints; ++i) {
        const auto n = static_cast<unsigned>(i);
        // Exact comparison is intended: the values were chosen to survive the conversion to text
        // and back.
        if (back->SrcValue(DiagramKit::dvtStimulus, n) != stimulus(i) ||
            back->SrcValue(DiagramKit::dvtResponse, n) != response(i)) {
            // Each mismatch is counted, but just the first five are printed, so a trace that is
            // wrong throughout does not write a million messages.
            if (++wrong <= 5)
                ADD_FAILURE() << "point " << i << ": " << back->SrcValue(DiagramKit::dvtStimulus, n)
                              << " " << back->SrcValue(DiagramKit::dvtResponse, n);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(DiagramWindow, ParametersReachTheControl)
{
    Make(R"(<parameters dock="DockLeft"><included_filters><filter id="A"/><filter id="B"/>)"
         R"(</included_filters><excluded_proppages><page id="X"/></excluded_proppages>)"
         R"(<diagram_control markers_rel_file="rel.xml"/></parameters>)");
    Start();
    ASSERT_NE(Control(), nullptr);
    // The lists of elements are passed to the control as one string with "|" between the ids.
    EXPECT_EQ(Control()->GetDiagramString("IncludedFilters"), "A|B");
    EXPECT_EQ(Control()->GetDiagramString("ExcludedPropPages"), "X");
    const std::string rel = Control()->GetDiagramString("MarkersRelFile");
    // The eight characters are "/rel.xml": the bare file name has been completed to a path. The
    // folder depends on the machine and is not compared.
    EXPECT_EQ(rel.substr(rel.size() - 8), "/rel.xml");
    EXPECT_EQ(PageWindow()->CurrentDock()->objectName(), QStringLiteral("DockLeft"));
}

TEST_F(DiagramWindow, PlacementInPercentFollowsThePanel)
{
    Make(R"(<parameters><position left="10.9" width="50" top="0" height="100"/></parameters>)");
    Start();
    QWidget* panel = window->frame->MainPanel();
    panel->resize(801, 600);
    // The percentages lose their fraction: "10.9" counts as 10, so 801 pixels give a left edge of
    // 80, where 10.9 percent would give 87. Half of 801 is 400.5 and is cut to 400.
    EXPECT_EQ(Area()->geometry(), QRect(80, 0, 400, 600));
    panel->resize(200, 300);
    // The same rule at a width of 200: 10 percent is 20 and 50 percent is 100.
    EXPECT_EQ(Area()->geometry(), QRect(20, 0, 100, 300));
    // After the stop the panel's resizes no longer reach the node.
    scheme->Stop();
    panel->resize(801, 600);
    EXPECT_EQ(Area(), nullptr);
}

// A derived channel between two plain ones takes no input: "channel2" feeds the second plain one.
TEST_F(DiagramWindow, DerivedChannelIsCreatedButInputsFeedThePlainOnes)
{
    // The scheme is built by hand because Make wires "channel1", while the point here is what
    // "channel2" reaches.
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme
        ->Node("d", "TNodeDiagram",
               R"(<parameters><measurements><measurement name="S11"/>)"
               R"(<measurement type="Z11" name="Z"/>)"
               R"(<measurement name="S21" channel="P1" group="G" quantitys="Hz" quantityr="dB"/>)"
               R"(</measurements></parameters>)")
        .Node("two", "TTestSource")
        .Wire("two.out", "d.channel2");
    Start();
    ASSERT_EQ(Control()->GetMeasurementCount(), 2u);
    // The "type" attribute makes the second element a derived channel, which is counted apart from
    // the plain ones. Were it counted among the inputs, "channel2" would feed it instead of S21.
    ASSERT_EQ(Control()->GetVirtualMeasurementCount(), 1u);
    CMeasurement* s21 = Control()->GetMeasurement(std::string("S21"));
    ASSERT_NE(s21, nullptr);
    EXPECT_EQ(s21->GetParameter("channel"), "P1");
    EXPECT_EQ(s21->GetParameter("group"), "G");
    EXPECT_EQ(s21->GetResponseQuantity(), "dB");
    auto* matrix = new FlowCore::CDoubleMatrix();
    matrix->InsertColumn(nodetest::Vector({1, 2, 3}));
    matrix->InsertColumn(nodetest::Vector({4, 5, 6}));
    scheme->Source("two").Send(matrix);
    scheme->Source("two").Send(new FlowCore::CStringPacket("info=fed"));
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    EXPECT_EQ(s21->GetPointsCount(), 3);
    EXPECT_EQ(s21->GetInfo(), "fed");
    // S11 stayed untouched, so the packet went to one channel and not to both.
    EXPECT_EQ(Control()->GetMeasurement(std::string("S11"))->GetInfo(), "");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(DiagramWindow, ExceptionWhileAddingIsShownAndTheNodeGoesOn)
{
    Make(kTwoChannels);
    Start();
    // "yes" is not a number, so the conversion throws inside the intake and the node turns the
    // exception into a message box.
    scheme->Source("src").Send(new FlowCore::CStringPacket("hide_stimulus=yes"));
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    ASSERT_EQ(scheme->Boxes().size(), 1u);
    EXPECT_NE(scheme->Boxes()[0].text.find("Исключение при добавлении данных"), std::string::npos);
    // The next packet has to be handled normally: the exception ends one packet, not the node's
    // run.
    scheme->Source("src").Send(new FlowCore::CStringPacket("info=after"));
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    EXPECT_EQ(Control()->GetMeasurement(std::string("S11"))->GetInfo(), "after");
}

TEST_F(DiagramWindow, MissingMainPanelIsReportedAndTheModelRunsAlone)
{
    // The node looks the panel up by its object name, so renaming it is enough to make the lookup
    // fail while the window itself stays intact.
    window->frame->MainPanel()->setObjectName(QStringLiteral("Elsewhere"));
    Make(kTwoChannels);
    Start();
    EXPECT_EQ(Area(), nullptr);
    EXPECT_EQ(
        scheme->Reports(),
        Texts{
            "WinControl = dynamic_cast<TWinControl*>(GetParent()->FindChildControl(\"MainPanel\"))"});
    auto* matrix = new FlowCore::CDoubleMatrix();
    matrix->InsertColumn(nodetest::Vector({1, 2}));
    matrix->InsertColumn(nodetest::Vector({3, 4}));
    scheme->Source("src").Send(matrix);
    ASSERT_TRUE(scheme->Settle());
    scheme->Stop();
    // Still the single report from the start: feeding data without an area must not add another.
    EXPECT_EQ(scheme->Reports().size(), 1u);
    EXPECT_TRUE(scheme->Boxes().size() == 1u);
}

// ---------------------------------------------------------------- state output

TEST_F(DiagramWindow, StateStructureHoldsSourceParameterAndNumbers)
{
    Make(kTwoChannels);
    Start();
    CMeasurement* s21 = Control()->GetMeasurement(std::string("S21"));
    CMeasurement* s11 = Control()->GetMeasurement(std::string("S11"));
    // Called on the control directly, the way a user action in the display would arrive. The
    // expected text joins the channel parameter and the name as "P1/S21"; S11 has no channel
    // parameter and appears under its name alone.
    Control()->SendDiagramParameter(s21, "Stimulus", 1e6, 2e6);
    Control()->SendDiagramParameter(s11, "Response", 3, 4);
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    EXPECT_EQ(Requests(), (Texts{"P1/S21 Stimulus 1000000 2000000", "S11 Response 3 4"}));
    // Element classes and order.
    for (const auto& packet : scheme->Sink("state").Copies()) {
        // All packets are looked at here, including the control's own "Using" notices, because the
        // layout of four elements holds for those as well.
        auto* s = dynamic_cast<FlowCore::CStructure*>(packet.get());
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Count(), 4u);
        EXPECT_NE(dynamic_cast<FlowCore::CStringPacket*>(s->Element(0)), nullptr);
        EXPECT_NE(dynamic_cast<FlowCore::CStringPacket*>(s->Element(1)), nullptr);
        EXPECT_NE(dynamic_cast<FlowCore::CDoublePacket*>(s->Element(2)), nullptr);
        EXPECT_NE(dynamic_cast<FlowCore::CDoublePacket*>(s->Element(3)), nullptr);
    }
}

// A marker's requests leave on "state": the sweep centred on it, and the synchronisation point,
// which one marker of the display holds at a time.
TEST_F(DiagramWindow, MarkerRequestsLeaveOnState)
{
    Make(kTwoChannels);
    Start();
    DiagramKit::CDiagram* diagram = Control()->Diagram(0);
    ASSERT_TRUE(diagram->AddDataTrace());
    // AddDataTrace appends, so the new trace is the last one, whatever the diagram already
    // contained.
    DiagramKit::CTrace* s21 = diagram->GetTrace(static_cast<int>(diagram->GetTraceCount()) - 1);
    s21->SetMeasurement(Control()->GetMeasurement(std::string("S21")));
    // The sweep 1-11 MHz of an instrument that reaches 0.5-20 MHz.
    scheme->Source("src").Send(new FlowCore::CStringPacket("stimulus_range=1000000;11000000"));
    scheme->Source("src").Send(new FlowCore::CStringPacket("full_span=500000;20000000"));
    auto* matrix = new FlowCore::CDoubleMatrix();
    matrix->InsertColumn(
        nodetest::Vector({1e6, 2e6, 3e6, 4e6, 5e6, 6e6, 7e6, 8e6, 9e6, 10e6, 11e6}));
    // This column goes to S21, the first channel, and the next one to S11.
    matrix->InsertColumn(nodetest::Vector({0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10}));
    matrix->InsertColumn(nodetest::Vector({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    scheme->Source("src").Send(matrix);
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    ASSERT_EQ(s21->Count(), 11u);
    auto* markers = dynamic_cast<DiagramKit::CMarkersManager*>(diagram->Markers());
    ASSERT_NE(markers, nullptr);
    DiagramKit::CMarker* first = markers->Marker(0);
    DiagramKit::CMarker* second = markers->Marker(1);
    for (DiagramKit::CMarker* m : {first, second}) {
        ASSERT_EQ(m->LinkToTrace(diagram->GetTraceIndex(s21)), 0);
        m->SetActive(true);
        // GetParams gives a copy, so the changed set has to be written back with SetParams.
        // bDiscrete keeps the marker on measured points, which 4 and 8 MHz are.
        DiagramKit::SMarkParams p = m->GetParams();
        p.bDiscrete = true;
        m->SetParams(&p);
    }
    first->SetOnFreq(4e6, false, true);
    second->SetOnFreq(8e6, false, true);
    // Placing traces and markers may already have sent structures; from here on the sink holds
    // just what the three requests cause.
    scheme->Sink("state").Clear();
    first->SetCenterClick();
    first->SendSyncPoint(true, 5);
    second->SendSyncPoint(true, 7);
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    // Centred on 4 MHz, the sweep can reach 3.5 MHz to each side, because the instrument begins at
    // 0.5 MHz; that gives 0.5 to 7.5 MHz. The last number of each SyncPoint is the argument of its
    // call.
    EXPECT_EQ(Requests(), (Texts{"P1/S21 Stimulus 500000 7500000", "P1/S21 SyncPoint 11 5",
                                 "P1/S21 SyncPoint 11 7"}));
    EXPECT_FALSE(first->IsSyncPoint()) << "the second marker's request took it";
    EXPECT_TRUE(second->IsSyncPoint());
    scheme->Stop();
}

TEST_F(DiagramWindow, FullOutputKeepsStructuresInOrderAndSendsTheOldestFirst)
{
    // Built by hand for the short queue of 10 on "state".
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("d", "TNodeDiagram", kTwoChannels)
        .Node("src", "TTestSource")
        .Node("state", "TTestSink")
        .Wire("src.out", "d.channels")
        .Wire("d.state", "state.in", 10);
    Start();
    // While held, the sink takes nothing from its queue, so the queue really fills up and the node
    // has to keep the rest.
    scheme->Sink("state").Hold();
    scheme->Sink("state").Clear();
    CMeasurement* s11 = Control()->GetMeasurement(std::string("S11"));
    // Ten fill the queue, three wait in the node.
    for (int i = 1; i <= 13; ++i)
        Control()->SendDiagramParameter(s11, "Stimulus", i, 0);
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(scheme->Sink("state").Count(), 0);
    scheme->Sink("state").Resume();
    // The first wait lets the sink empty its queue, the events give the node a chance to send what
    // it kept, and the second wait lets that arrive.
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    ASSERT_TRUE(scheme->Settle());
    Texts expected;
    for (int i = 1; i <= 13; ++i)
        expected.push_back("S11 Stimulus " + std::to_string(i) + " 0");
    // The three kept structures must come out behind the ten queued ones, neither lost nor ahead
    // of them.
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(DiagramWindow, NoWireOnStateDeletesTheStructures)
{
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("d", "TNodeDiagram", kTwoChannels);
    Start();
    CMeasurement* s11 = Control()->GetMeasurement(std::string("S11"));
    // With no receiver the node must free each structure itself. The test can see that nothing is
    // reported, neither now nor after the stop.
    for (int i = 0; i < 3; ++i)
        Control()->SendDiagramParameter(s11, "Stimulus", i, 0);
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(scheme->Reports(), Texts{});
    scheme->Stop();
    EXPECT_TRUE(scheme->Boxes().empty());
}

// Events on the user-interface thread while the processor thread runs the node's steps (one
// after every packet delivered): each structure leaves once, in the order of the events.
TEST_F(DiagramWindow, TwoThreadsNeverSendAStructureTwice)
{
    Make(kTwoChannels);
    Start();
    scheme->Sink("state").Clear();
    CMeasurement* s11 = Control()->GetMeasurement(std::string("S11"));
    constexpr int kEvents = 300;
    for (int i = 0; i < kEvents; ++i) {
        // The setting has no effect that is checked; its delivery makes the processor thread run a
        // node step while this thread is already queueing the next event.
        scheme->Source("src").Send(new FlowCore::CStringPacket("x=1"));
        Control()->SendDiagramParameter(s11, "Stimulus", i, 0);
    }
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    ASSERT_TRUE(scheme->Settle());
    Texts expected;
    for (int i = 0; i < kEvents; ++i)
        expected.push_back("S11 Stimulus " + std::to_string(i) + " 0");
    // A structure sent twice, lost or overtaken by another changes this list. The 300 events fit
    // into the queue of 1000, so a full queue plays no part.
    EXPECT_EQ(Requests(), expected);
}

// ---------------------------------------------------------------- pages, toolbars, menus

TEST_F(DiagramWindow, PagesGoIntoGroupTabsAndInnerTabs)
{
    // The types are interleaved on purpose: B joins the "Trace" group after "Marker" has been
    // opened. The last page has no frame and must not get a tab.
    PageLoader::SetPages({{"A", "Trace", "Alpha"},
                          {"C", "Marker", "Gamma"},
                          {"B", "Trace", "Beta"},
                          {"N", "Trace", "None", false}});
    Make("");
    Start();
    ASSERT_NE(PageWindow(), nullptr);
    auto* outer = PageWindow()->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    ASSERT_NE(outer, nullptr);
    // One outer tab per type, in the order in which the types first appear.
    ASSERT_EQ(outer->count(), 2);
    EXPECT_EQ(outer->tabText(0), QStringLiteral("Trace"));
    EXPECT_EQ(outer->tabText(1), QStringLiteral("Marker"));
    QWidget* trace = outer->widget(0);
    QWidget* marker = outer->widget(1);
    auto* traceTabs = trace->findChild<QTabWidget*>();
    auto* markerTabs = marker->findChild<QTabWidget*>();
    ASSERT_NE(traceTabs, nullptr);
    ASSERT_NE(markerTabs, nullptr);
    // The inner tabs are shown just where a group holds more than one page. With a single page
    // they stay hidden and the frame stands directly on the group's tab, as the parent of C
    // confirms below.
    EXPECT_FALSE(traceTabs->isHidden());
    EXPECT_TRUE(markerTabs->isHidden());
    ASSERT_EQ(traceTabs->count(), 2);
    EXPECT_EQ(traceTabs->tabText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(traceTabs->tabText(1), QStringLiteral("Beta"));
    // A's frame moved into its own inner tab when B arrived after C.
    auto* a = window->frame->findChild<QFrame*>(QStringLiteral("A"));
    auto* b = window->frame->findChild<QFrame*>(QStringLiteral("B"));
    auto* c = window->frame->findChild<QFrame*>(QStringLiteral("C"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->parentWidget(), traceTabs->widget(0));
    EXPECT_EQ(b->parentWidget(), traceTabs->widget(1));
    EXPECT_EQ(c->parentWidget(), marker);
    EXPECT_EQ(PageWindow()->ClientAreaHeight(), 240);
    EXPECT_EQ(PageWindow()->ClientAreaWidth(), 230);
    EXPECT_EQ(Control()->GetPropPagesStyle(), DiagramKit::EPPStyle(1));
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(DiagramWindow, PageToolbarsAreNamedDockedAndShownByTag)
{
    // The three pages have a toolbar with tag 1, none, and one with tag 0. The last page also has
    // no frame, which must not cost it its toolbar.
    PageLoader::SetPages({{"A", "Trace", "Alpha", true, 1},
                          {"B", "Trace", "Beta", true, -1},
                          {"C", "Marker", "Gamma", false, 0}});
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("Diagram.Main", "TNodeDiagram", "");
    Start();
    auto* shown =
        window->frame->findChild<FlowGui::TTBXToolbar*>(QStringLiteral("Diagram___Main10"));
    auto* hidden =
        window->frame->findChild<FlowGui::TTBXToolbar*>(QStringLiteral("Diagram___Main12"));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(shown->CurrentDock(), window->frame->DockTop());
    EXPECT_EQ(shown->DockRow(), 1);
    // The tag decides: 1 shows the bar at the start, 0 creates and docks it but leaves it hidden.
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(hidden->isHidden());
    scheme->Stop();
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// The view menu's item that shows and hides the control; null when none.
FlowGui::TTBVisibilityToggleItem* ToggleOf(FlowGui::TTBCustomItem* parent, QWidget* control)
{
    // Depth first: each item is tested before its own subitems, and the first match ends the
    // search.
    for (int i = 0; i < parent->Count(); ++i) {
        FlowGui::TTBCustomItem* item = parent->Item(i);
        if (auto* toggle = dynamic_cast<FlowGui::TTBVisibilityToggleItem*>(item);
            toggle && toggle->Control() == control)
            return toggle;
        if (FlowGui::TTBVisibilityToggleItem* found = ToggleOf(item, control))
            return found;
    }
    return nullptr;
}

// A page library built as the pages are (the test diagram page, copied into the suite's plug-in
// folder): the toolbar its view base makes is the window layer's, docked like the host's own.
TEST_F(DiagramWindow, RealPageLibraryToolbarDocksInDockTop)
{
    // The page table is empty in this test, so the four test files answer with the type "NONE" and
    // are passed over; the pages come from the copied libraries.
    PageLoader::SetRealLibraries(true);
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("Diagram.Main", "TNodeDiagram", "");
    Start();
    // The index is looked up by name because it depends on which libraries lie in the folder and
    // in what order they were loaded.
    auto pageIndex = [this](const std::string& name) {
        for (int n = 0; n < Area()->GetPropPageCount(); ++n)
            if (Area()->GetPropPage(n)->GetName() == name)
                return n;
        return -1;
    };
    const int index = pageIndex("Report");
    ASSERT_GE(index, 0) << "the real test page library did not load";
    auto* bar = window->frame->findChild<FlowGui::TTBXToolbar*>(
        QStringLiteral("Diagram___Main1") + QString::number(index));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(), "Отчёт");
    EXPECT_EQ(bar->CurrentDock(), window->frame->DockTop());
    EXPECT_EQ(bar->DockRow(), 1);
    EXPECT_FALSE(bar->isHidden()); // its tag is 1
    // Its button works.
    ASSERT_GE(bar->Items()->Count(), 1);
    // The button belongs to the toolbar item, and a click on it has to arrive at the item, whose
    // Checked state changes.
    QToolButton* button = bar->ButtonOf(bar->Items()->Item(0));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(bar->Items()->Item(0)->Checked());
    // A window too narrow for it puts the rest behind the chevron.
    EXPECT_TRUE(bar->Chevron()->isHidden());
    // The chevron is hidden at the normal width, checked just before, so its appearance is due to
    // the resize.
    window->frame->resize(200, 700);
    QApplication::processEvents();
    EXPECT_FALSE(bar->Chevron()->isHidden());
    // The view menu's toggle hides and shows it.
    FlowGui::TTBVisibilityToggleItem* toggle = ToggleOf(FlowGui::MainMenu()->Items(), bar);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->Checked());
    // Two clicks, so that both directions are tested and the bar is visible again afterwards.
    toggle->Click();
    EXPECT_TRUE(bar->isHidden());
    toggle->Click();
    EXPECT_FALSE(bar->isHidden());
    // The scale page: its toolbar docks the same way, its frame is in the page window.
    const int scale = pageIndex("Scale");
    ASSERT_GE(scale, 0) << "SheetScale.so did not load";
    auto* scaleBar = window->frame->findChild<FlowGui::TTBXToolbar*>(
        QStringLiteral("Diagram___Main1") + QString::number(scale));
    ASSERT_NE(scaleBar, nullptr);
    EXPECT_EQ(scaleBar->CurrentDock(), window->frame->DockTop());
    EXPECT_FALSE(scaleBar->isHidden());
    ASSERT_NE(PageWindow(), nullptr);
    // A control of the page's frame is searched for instead of the frame itself; finding it inside
    // the page window shows that the frame was placed there.
    EXPECT_NE(PageWindow()->findChild<QWidget*>(QStringLiteral("EditLevel")), nullptr);
    scheme->Stop();
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// The arrangement page library: its frame stands under its own group tab of the page window
// and its miniature shows the area's diagram; a name typed in it renames the diagram.
TEST_F(DiagramWindow, RealArrangementPageShowsInThePageWindow)
{
    PageLoader::SetRealLibraries(true);
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("Diagram.Main", "TNodeDiagram", "");
    Start();
    ASSERT_NE(PageWindow(), nullptr);
    QWidget* miniature = PageWindow()->findChild<QWidget*>(QStringLiteral("ShiftControl"));
    ASSERT_NE(miniature, nullptr) << "SheetDiagControl.so did not load";
    // findChildren lists a parent before its descendants, so the first tab control around the
    // miniature is the outer one, with the group tabs.
    QTabWidget* groups = nullptr;
    for (auto* tabs : PageWindow()->findChildren<QTabWidget*>())
        if (tabs->isAncestorOf(miniature) && !groups)
            groups = tabs;
    ASSERT_NE(groups, nullptr);
    int tab = -1;
    for (int i = 0; i < groups->count(); ++i)
        if (groups->widget(i)->isAncestorOf(miniature))
            tab = i;
    ASSERT_GE(tab, 0);
    EXPECT_EQ(groups->tabText(tab), QStringLiteral("Управление"));
    // The tab has to be the current one, since a widget on a hidden tab is not visible and the
    // editor's visibility is checked below.
    groups->setCurrentIndex(tab);
    QApplication::processEvents();
    auto* label = miniature->findChild<QLabel*>(QStringLiteral("PanelLabel0"));
    ASSERT_NE(label, nullptr);
    // Makes the pages read the diagram again, so that the label is compared in its refreshed
    // state.
    Control()->UpdatePropPages(DiagramKit::ppuDiagram);
    EXPECT_EQ(label->text().toStdString(), Control()->Diagram(0)->GetName());
    // A double click opens the name editor; a name and Enter rename the diagram.
    const QPoint at = label->rect().center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, which is why the event can live on
    // the stack and the editor can be looked up in the next line.
    QApplication::sendEvent(label, &click);
    auto* editor = miniature->findChild<QLineEdit*>(QStringLiteral("NameEditor"));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->setText(QStringLiteral("Отражение"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // Enter has to close the editor as well as store the name.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Control()->Diagram(0)->GetName(), "Отражение");
    scheme->Stop();
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// The trace pages' toolbars (the real libraries) dock in "DockTop" under the node's names and
// follow the selection: the memory-trace page's update button is enabled for a memory trace
// made from a trace of the area.
TEST_F(DiagramWindow, TracePageToolbarsDockInDockTopAndFollowTheSelection)
{
    PageLoader::SetRealLibraries(true);
    scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("Diagram.Main", "TNodeDiagram", "");
    Start();
    // The toolbar's name contains the page's index and not its name, so the index is found first;
    // null means the library did not load or made no bar.
    auto barOf = [this](const std::string& name) -> FlowGui::TTBXToolbar* {
        for (int n = 0; n < Area()->GetPropPageCount(); ++n)
            if (Area()->GetPropPage(n)->GetName() == name)
                return window->frame->findChild<FlowGui::TTBXToolbar*>(
                    QStringLiteral("Diagram___Main1") + QString::number(n));
        return nullptr;
    };
    FlowGui::TTBXToolbar* main = barOf("Main");
    FlowGui::TTBXToolbar* memory = barOf("Static trace");
    ASSERT_NE(main, nullptr) << "SheetTraceCommon.so did not load";
    ASSERT_NE(memory, nullptr) << "SheetTraceStatic.so did not load";
    EXPECT_EQ(main->Caption(), "Измеряемая величина");
    EXPECT_EQ(memory->Caption(), "Трасса памяти");
    for (FlowGui::TTBXToolbar* bar : {main, memory}) {
        EXPECT_EQ(bar->CurrentDock(), window->frame->DockTop()) << bar->Caption().toStdString();
        EXPECT_EQ(bar->DockRow(), 1) << bar->Caption().toStdString();
        EXPECT_FALSE(bar->isHidden()) << bar->Caption().toStdString();
    }
    EXPECT_NE(main->findChild<QComboBox*>("ChannelSelector"), nullptr);
    EXPECT_NE(main->findChild<QComboBox*>("MeasurementSelector"), nullptr);
    ASSERT_EQ(memory->Items()->Count(), 1);
    // The update button needs a selected memory trace, and at this point nothing is selected.
    EXPECT_FALSE(memory->Items()->Item(0)->Enabled()); // nothing selected
    // A memory trace made from a trace of a channel, selected: the update button works.
    DiagramKit::CMeasurement* channel = Area()->CreateMeasurement();
    channel->SetName("S21");
    DiagramKit::CDiagram* diagram = Area()->GetControl()->Diagram(0);
    ASSERT_TRUE(diagram->AddDataTrace());
    // The memory trace is appended behind its source, so trace 0 is the measured one and trace 1
    // the memory trace selected next.
    ASSERT_NE(diagram->RememberTrace(diagram->GetTrace(0), ""), nullptr);
    diagram->SelectTrace(1);
    // The toolbar looks at the selection when the pages are updated, so the update has to follow
    // SelectTrace before the button is checked.
    Area()->GetControl()->UpdatePropPages(DiagramKit::ppuDiagram);
    EXPECT_TRUE(memory->Items()->Item(0)->Enabled());
    diagram->SelectTrace(0);
    Area()->GetControl()->UpdatePropPages(DiagramKit::ppuDiagram);
    // A selected data trace is not enough: the button is disabled again.
    EXPECT_FALSE(memory->Items()->Item(0)->Enabled());
    scheme->Stop();
}

TEST_F(DiagramWindow, SubmenusStandBeforeTheLastThreeItems)
{
    // The host's own items are added before the start, because the insert position depends on how
    // many items the menu has when the node starts.
    FlowGui::TTBCustomItem* root = FlowGui::MainMenu()->Items();
    for (const char* caption : {"One", "Two"})
        root->Add(new FlowGui::TTBXSubmenuItem(QString::fromUtf8(caption)));
    Make("");
    Start();
    // The page window's view menu came first, after "One": three items.
    const QString view = FlowGui::ViewMenuCaption();
    // With three items the position is 3 - 3 = 0, so the submenus stand in front of everything.
    EXPECT_EQ(MainMenuCaptions(),
              (QStringList{"&Диаграмма", "&Трасса", "&Маркер", "One", view, "Two"}));
    scheme->Stop();
    // Three more items make six, and the position becomes 6 - 3 = 3: behind "Two" and before the
    // last three.
    for (const char* caption : {"Three", "Four", "Five"})
        root->Add(new FlowGui::TTBXSubmenuItem(QString::fromUtf8(caption)));
    scheme->Start();
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(MainMenuCaptions(), (QStringList{"One", view, "Two", "&Диаграмма", "&Трасса",
                                               "&Маркер", "Three", "Four", "Five"}));
    // Opening the diagram submenu fills it with the current diagram's commands.
    FlowGui::TTBCustomItem* diagram = root->Item(3);
    diagram->Click();
    EXPECT_FALSE(diagram->Menu()->actions().isEmpty());
    // The submenu is filled each time it opens; an equal count after the second opening shows that
    // the old commands were replaced and not added to.
    const int count = diagram->Menu()->actions().size();
    diagram->Click();
    EXPECT_EQ(diagram->Menu()->actions().size(), count);
}

// ---------------------------------------------------------------- roll panels and profile

class DiagramPanels : public DiagramWindow {
protected:
    void StartPanels(const std::string& pageElements)
    {
        // Two pages of different type, one panel each. This scheme has neither sources nor a
        // "state" sink, so States and Requests cannot be used with it.
        PageLoader::SetPages({{"A", "Trace", "Alpha"}, {"B", "Marker", "Beta"}});
        scheme =
            std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDiagram", "NodePanelPage"});
        // The panel page node is listed first: it provides the page scroller that the diagram node
        // looks for.
        scheme->Node("pp", "TNodePanelPage", R"(<parameters><page name="Pages"/></parameters>)")
            .Node("d", "TNodeDiagram",
                  R"(<parameters panels="true">)" + pageElements + "</parameters>");
        Start();
    }
    std::vector<OrbComp::TOrbRollPanel*> Mine() const
    {
        std::vector<OrbComp::TOrbRollPanel*> panels;
        auto* scroller = dynamic_cast<OrbComp::TOrbPageScroller*>(
            FlowGui::FindWinControl(window->frame.get(), QStringLiteral("ToolWinPageScroller")));
        // Other panels may share the scroller, so just those with the long page title are
        // returned, in the scroller's index order. Without a scroller the list is empty.
        if (scroller)
            for (int i = 0; i < scroller->GetRollPanelCount(); ++i)
                if (scroller->GetRollPanel(i)->GetCaption().find(" page") != std::string::npos)
                    panels.push_back(scroller->GetRollPanel(i));
        return panels;
    }
    OrbComp::TOrbPageScroller* Scroller() const
    {
        return dynamic_cast<OrbComp::TOrbPageScroller*>(
            FlowGui::FindWinControl(window->frame.get(), QStringLiteral("ToolWinPageScroller")));
    }
};

TEST_F(DiagramPanels, PagesBecomeRollPanelsOfThePageScroller)
{
    StartPanels(
        R"(<page caption="Alpha page" visible="true"/><page caption="Beta page" visible="false"/>)");
    const auto panels = Mine();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0]->GetCaption(), "Alpha page");
    EXPECT_EQ(panels[1]->GetCaption(), "Beta page");
    // The lowest bit of the panel's tag holds the visibility the parameters asked for: "true"
    // gives 1, "false" gives 0.
    EXPECT_EQ(panels[0]->property("tag").toInt() & 1, 1);
    EXPECT_EQ(panels[1]->property("tag").toInt() & 1, 0);
    EXPECT_EQ(panels[0]->toolTip(), QStringLiteral("Alpha hint"));
    auto* a = window->frame->findChild<QFrame*>(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(panels[0]->isAncestorOf(a));
    // In roll panel mode the separate page window is not created.
    EXPECT_EQ(PageWindow(), nullptr);
    EXPECT_EQ(scheme->Reports(), Texts{});
    // The panels go with the node; the scroller stays the host's.
    scheme->Stop();
    EXPECT_TRUE(Mine().empty());
}

TEST_F(DiagramPanels, OrderCollapsedAndVisibilityRoundTripThroughTheProfile)
{
    StartPanels("");
    auto panels = Mine();
    ASSERT_EQ(panels.size(), 2u);
    OrbComp::TOrbPageScroller* scroller = Scroller();
    // Two numberings are in use: the index identifies a panel in the scroller, the order index is
    // its place on screen. The test keeps the first and changes the second.
    const int first = scroller->GetRollPanelIndex(panels[0]);
    const int second = scroller->GetRollPanelIndex(panels[1]);
    // 7 and 3 reverse the panels and differ from the default numbers, so they can only come from
    // what was set here.
    scroller->SetRollPanelOrderIndex(first, 7);
    scroller->SetRollPanelOrderIndex(second, 3);
    panels[0]->SetCollapsed(false);
    panels[1]->SetCollapsed(true);
    panels[1]->hide();

    auto dom = PLCore::CXmlDom::Parse("<parameters/>");
    PLCore::CXmlNode block = dom->DocumentElement();
    FlowCore::IBasePluginInterface* node = scheme->Find("d");
    ASSERT_EQ(node->DoSerialize(block, nullptr), 0);
    // One "page" element per panel, matched by caption, next to the "diagram_control" block of the
    // area.
    const std::vector<PLCore::CXmlNode> saved = block.ChildElements("page");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].GetAttribute("caption").value_or(""), "Beta page");
    EXPECT_EQ(saved[1].GetAttribute("collapsed").value_or(""), "true");
    EXPECT_EQ(saved[1].GetAttribute("visible").value_or(""), "false");
    EXPECT_EQ(saved[1].GetAttribute("order").value_or(""), "3");
    EXPECT_FALSE(block.ChildElements("diagram_control").empty());

    // Everything is turned to the opposite first, so that the checks below can pass only if
    // DoDeserialize really restores each property.
    scroller->SetRollPanelOrderIndex(first, 1);
    scroller->SetRollPanelOrderIndex(second, 2);
    panels[0]->SetCollapsed(true);
    panels[1]->SetCollapsed(false);
    panels[1]->show();
    node->DoDeserialize(block, "params");
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(first), 7);
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(second), 3);
    EXPECT_FALSE(panels[0]->Collapsed());
    EXPECT_TRUE(panels[1]->Collapsed());
    EXPECT_TRUE(panels[1]->isHidden());
    EXPECT_FALSE(panels[0]->isHidden());

    // Defaults: no "collapsed" collapses, no "visible" shows, no "order" is the element's place;
    // "FALSE" hides, "0" is no boolean.
    auto defaults = PLCore::CXmlDom::Parse(
        R"(<parameters><page caption="x"/><page caption="Beta page" visible="0"/>)"
        R"(<page caption="Alpha page" visible="FALSE"/></parameters>)");
    // The place is counted from 1 and includes the element "x", which belongs to no panel: Beta
    // gets 2 and Alpha gets 3.
    node->DoDeserialize(defaults->DocumentElement(), nullptr);
    EXPECT_TRUE(panels[0]->Collapsed());
    EXPECT_TRUE(panels[0]->isHidden());
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(first), 3);
    EXPECT_FALSE(panels[1]->isHidden());
    EXPECT_EQ(scroller->GetRollPanelOrderIndex(second), 2);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(DiagramPanels, WithoutPageScrollerTheFramesGoIntoTabs)
{
    PageLoader::SetPages({{"A", "Trace", "Alpha"}});
    // No panel page node is in this scheme, so no scroller exists although roll panels are asked
    // for.
    Make(R"(<parameters panels="true"/>)");
    Start();
    EXPECT_EQ(scheme->Reports(),
              Texts{"(pPageScroller = dynamic_cast<TOrbPageScroller *>(TW)) != NULL"});
    ASSERT_NE(PageWindow(), nullptr);
    auto* a = window->frame->findChild<QFrame*>(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    // The node reports the missing scroller and falls back to the page window, so the page is
    // still reachable.
    EXPECT_TRUE(PageWindow()->isAncestorOf(a));
    scheme->Stop();
    EXPECT_EQ(PageWindow(), nullptr);
}

TEST_F(DiagramWindow, ToolWindowModeWritesOnlyTheAreasBlock)
{
    // "1" does not count as "true" here: the node opens its page window and writes no "page"
    // elements.
    Make(R"(<parameters panels="1"/>)");
    Start();
    auto dom = PLCore::CXmlDom::Parse("<parameters/>");
    PLCore::CXmlNode block = dom->DocumentElement();
    ASSERT_EQ(scheme->Find("d")->DoSerialize(block, nullptr), 0);
    EXPECT_TRUE(block.ChildElements("page").empty());
    EXPECT_FALSE(block.ChildElements("diagram_control").empty());
    EXPECT_NE(PageWindow(), nullptr);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// The shipped demo schemes bring their display: the first start of a scheme's diagram node
// (no default profile: its parameters are read as the profile) shows one diagram with S11, S21
// and S12, and so does every later start, restored from the default profile the last stop saved;
// nothing adds them a second time. Their diagram's requests are wired to the frequency bar, and
// their traces name the display filters.
TEST_F(DiagramWindow, ShippedSchemesShowTheirThreeTracesAtEveryStart)
{
    for (const char* file : {"emulator.qms", "calibration.qms"}) {
        SCOPED_TRACE(file);
        auto dom = ShippedScheme(file);
        ASSERT_TRUE(dom);
        // Only the diagram's parameters are run, in the small test scheme; the wiring to the other
        // nodes of the shipped file is checked in the document alone.
        const PLCore::CXmlNode parameters =
            dom->DocumentNode().SelectSingleNode("/scheme/node[@name='diagram']/parameters");
        ASSERT_TRUE(parameters);
        // The display's requests reach the bar: "state" to the stimulus node, its range to the
        // bar's "minmax".
        EXPECT_TRUE(dom->DocumentNode().SelectSingleNode(
            "/scheme/node[@name='diagram']/output[@name='state']"
            "/link[@node='stimulus' and @linkpoint='state']"));
        EXPECT_TRUE(dom->DocumentNode().SelectSingleNode(
            "/scheme/node[@name='stimulus' and @class='TNodeDemoStimulus']/output[@name='minmax']"
            "/link[@node='freq' and @linkpoint='minmax']"));
        Make(parameters.Xml());
        // Run 0 reads the parameters, runs 1 and 2 the saved profile. The third start would show
        // traces that pile up from one save to the next.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            ASSERT_NO_FATAL_FAILURE(StartRun(run));
            ASSERT_NE(Control(), nullptr);
            ASSERT_EQ(Control()->GetDiagramCount(), 1);
            DiagramKit::CDiagram* diagram = Control()->Diagram(0);
            std::vector<std::string> measurements;
            for (int i = 0; i < diagram->GetTraceCount(); ++i) {
                DiagramKit::MeasurementInterface* m =
                    diagram->GetTrace(i)->Measurement();
                // A trace without a channel is listed as "-", so a lost link shows as a difference
                // instead of a null access.
                measurements.push_back(m ? m->GetName() : "-");
            }
            EXPECT_EQ(measurements, (std::vector<std::string>{"S11", "S21", "S12"}));
            // Every trace gets the display filters of these names that a library provides.
            EXPECT_EQ(Control()->GetDiagramString("IncludedFilters"),
                      "QUANTITY|TIME_DOMAIN|SMOOTHING|LIMIT_LINES|STATISTICS|ACCUMULATION|SPARAMS");
            EXPECT_EQ(scheme->Reports(), Texts{});
            // The stop is part of the test: it saves the default profile that the next run starts
            // from.
            scheme->Stop();
        }
    }
}

// The emulator demo brings two markers on S21, at its first start and at every later one (from
// the default profile): marker 1 on the maximum, marker 2 on the first point at the level 3 dB
// below the model's maximum (27170 of the device's amplitude codes). Fed a band-pass sweep, they
// stand on numpy's argmax and on the linear crossing of the first segment that brackets the
// level.
TEST_F(DiagramWindow, EmulatorSchemeShipsMarkersOnTheS21Maximum)
{
    // A 3 dB drop divides an amplitude by about 1.4125, and 38377, the peak of the curve below,
    // divided by that is about 27170.
    constexpr double kLevel = 27170.0;
    auto dom = ShippedScheme("emulator.qms");
    ASSERT_TRUE(dom);
    const PLCore::CXmlNode parameters =
        dom->DocumentNode().SelectSingleNode("/scheme/node[@name='diagram']/parameters");
    ASSERT_TRUE(parameters);
    // Stimulus 4-6 GHz in 201 points; S21 a band-pass around 5.03 GHz in amplitude codes, S11
    // and S12 beside it.
    constexpr int kPoints = 201;
    std::vector<double> x, s11, s21, s12;
    for (int i = 0; i < kPoints; ++i) {
        // Index 103 lies exactly on 5.03 GHz, where the offset is 0 and the curve reaches its peak
        // of 38377, so the maximum is a single measured point.
        x.push_back(4e9 + i * 1e7);
        const double offset = (x.back() - 5.03e9) / 0.5e9;
        s21.push_back(38377.0 / std::sqrt(1.0 + std::pow(offset, 6)));
        s11.push_back(39528.0 - s21.back());
        s12.push_back(s21.back() - 100.0);
    }
    const std::size_t peak =
        static_cast<std::size_t>(std::max_element(s21.begin(), s21.end()) - s21.begin());
    std::size_t below = 0;
    // Finds the first rising crossing. At 4.53 GHz the curve is at about 27137, at 4.54 GHz at
    // about 27946, so the search stops at index 53.
    while (below + 1 < s21.size() && !(s21[below] <= kLevel && s21[below + 1] >= kLevel))
        ++below;
    ASSERT_LT(below + 1, s21.size());
    // Linear interpolation between the two points: the level lies about 4 percent of the way from
    // 27137 to 27946, which puts the edge near 4.5304 GHz.
    const double edge = x[below] + (kLevel - s21[below]) * (x[below + 1] - x[below]) /
                                       (s21[below + 1] - s21[below]);

    Make(parameters.Xml());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(StartRun(run));
        ASSERT_NE(Control(), nullptr);
        DiagramKit::CDiagram* diagram = Control()->Diagram(0);
        auto* markers = dynamic_cast<DiagramKit::CMarkersManager*>(diagram->Markers());
        ASSERT_NE(markers, nullptr);
        // The level of the first entry is a filler, because a maximum marker has no target level;
        // the loop compares it for mLevelPower only.
        const struct {
            DiagramKit::EMarkMode mode;
            double level;
        } expected[] = {{DiagramKit::mMaxPower, 0.0}, {DiagramKit::mLevelPower, kLevel}};
        for (unsigned i = 0; i < 2; ++i) {
            const DiagramKit::SMarkParams p = markers->Marker(i)->GetParams();
            EXPECT_EQ(p.Mode, expected[i].mode) << i;
            EXPECT_FALSE(p.bParked) << i;
            ASSERT_GE(p.nTrace, 0) << i;
            EXPECT_EQ(diagram->GetTrace(p.nTrace)->GetName(), "S21") << i;
            if (expected[i].mode == DiagramKit::mLevelPower)
                EXPECT_EQ(p.dTargetLevel, expected[i].level);
        }
        // The scheme uses two markers; the others, numbers 2 to 29, must still be parked and not
        // be placed by the profile.
        for (unsigned i = 2; i < 30; ++i)
            EXPECT_TRUE(markers->Marker(i)->GetParams().bParked) << i;

        // What the scheme's "unit" and "span" nodes tell the channels, then one sweep.
        scheme->Source("src").Send(new FlowCore::CStringPacket("stimulus=Hz"));
        scheme->Source("src").Send(
            new FlowCore::CStringPacket("stimulus_range=4000000000;6000000000"));
        auto* matrix = new FlowCore::CDoubleMatrix();
        // The columns follow the scheme's channel order S11, S21, S12, with the shared stimulus in
        // front.
        for (const std::vector<double>* column : {&x, &s11, &s21, &s12}) {
            auto* vector = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(column->size()));
            for (std::size_t k = 0; k < column->size(); ++k)
                vector->SetValue(static_cast<std::uint32_t>(k), (*column)[k]);
            matrix->InsertColumn(vector);
        }
        scheme->Source("src").Send(matrix);
        ASSERT_TRUE(scheme->Settle());
        QApplication::processEvents();
        // Trace 1 is S21. Its point count is asserted first, since the markers can only be judged
        // once the sweep has arrived.
        ASSERT_EQ(diagram->GetTrace(1)->Count(), static_cast<unsigned>(kPoints));
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_TRUE(markers->Marker(i)->IsShowing()) << i;
            EXPECT_TRUE(markers->Marker(i)->GetParams().bEnabled) << i;
        }
        // The maximum marker stands on a measured point, so its frequency is compared exactly. The
        // level marker is interpolated, and 1 Hz allows for rounding in the two calculations.
        EXPECT_EQ(markers->Marker(0)->GetFreq(), x[peak]);
        EXPECT_NEAR(markers->Marker(1)->GetFreq(), edge, 1.0);
        EXPECT_EQ(scheme->Reports(), Texts{});
        scheme->Stop();
    }
}

// The area's layout comes back through the node: a saved layout of one diagram removes the
// second diagram and its widget, one of two brings them back; "page" elements of a stored block
// are ignored without roll panels.
TEST_F(DiagramWindow, AreaLayoutRoundTripsThroughTheNode)
{
    Make("");
    Start();
    FlowCore::IBasePluginInterface* node = scheme->Find("d");
    auto oneDom = PLCore::CXmlDom::Parse("<parameters/>");
    PLCore::CXmlNode one = oneDom->DocumentElement();
    // This block is taken while the area has one diagram; the second block below is taken after
    // another was added.
    ASSERT_EQ(node->DoSerialize(one, nullptr), 0);
    ASSERT_NE(Control()->NewDiagram(), nullptr);
    // The diagram was added to the control directly, so the area is told to bring its widgets in
    // line before the layout is saved.
    Area()->SyncDiagrams();
    auto twoDom = PLCore::CXmlDom::Parse("<parameters/>");
    PLCore::CXmlNode two = twoDom->DocumentElement();
    ASSERT_EQ(node->DoSerialize(two, "params"), 0);
    // A stray "page" element, as a block saved in roll panel mode would contain; this node has no
    // roll panels and must pass over it.
    PLCore::AddAttribute(PLCore::AddElement(two, "page"), "caption", "x");

    // Both counts are checked after each restore, because the model's diagrams and the area's
    // widgets have to change together.
    node->DoDeserialize(one, nullptr);
    EXPECT_EQ(Control()->GetDiagramCount(), 1);
    EXPECT_EQ(Area()->ViewCount(), 1u);
    node->DoDeserialize(two, "params");
    QApplication::processEvents();
    EXPECT_EQ(Control()->GetDiagramCount(), 2);
    EXPECT_EQ(Area()->ViewCount(), 2u);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

} // namespace
