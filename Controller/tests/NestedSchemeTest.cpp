// Nested schemes inside a running root scheme: packets through both ports, inner names in
// profiles, reloading the inner scheme through the "scheme" input, and the name mapping.

#include <sys/stat.h>

#include "TestSupport/AssertCapture.h"
#include "Controller/SchemeAutomation.h"
#include "Controller/PluginSchemeManager.h"
#include "Controller/RootSchemeManager.h"
#include "RootTestSupport.h"

using namespace Controller;
using namespace roottest;

namespace enginewait {
// Waits without running the UI loop (the UI thread must not take the posted reload yet).
bool Until(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace enginewait

namespace {

// in -> out, with a tally of what passes.
std::string InnerXml(const char* tally)
{
    return std::string("<scheme name='Inner' version='1'>"
                       "<node name='in' class='TPluginSchemeInput'><output name='link'>"
                       "<link node='out' linkpoint='link'/><link node='") +
           tally + "' linkpoint='in'/></output></node>"
                   "<node name='" + tally + "' class='TSink'>"
                   "<parameters always_ready='true'/></node>"
                   "<node name='out' class='TPluginSchemeOutput'/></scheme>";
}

std::string OuterXml(const std::string& inner, int count, bool schemeWired)
{
    return "<scheme name='Outer' version='1'>"
           "<node name='src' class='TSource'><parameters count='" + std::to_string(count) + "'/>"
           "<output name='out'><link node='nest' linkpoint='in'/></output>" +
           (schemeWired ? "<output name='text'><link node='nest' linkpoint='scheme'/></output>"
                        : "") +
           "</node>"
           "<node name='nest' class='TPluginScheme'><parameters filename='" + inner + "'/>"
           "<output name='out'><link node='sink' linkpoint='in' queue='10'/></output></node>"
           "<node name='sink' class='TSink'/></scheme>";
}

// A scheme whose nested node "nest" holds `file`, beside a sink "k".
std::string NestingXml(const std::string& file)
{
    return "<scheme><node name='nest' class='TPluginScheme'><parameters filename='" + file +
           "'/></node><node name='k' class='TSink'/></scheme>";
}

class NestedScheme : public SchemeFixture {
protected:
    std::unique_ptr<CRootSchemeManager> OpenOuter(int count, bool schemeWired)
    {
        inner = Write("inner.qms", InnerXml("tally"));
        inner2 = Write("inner2.qms", InnerXml("tally2"));
        const std::string outer = Write("outer.qms", OuterXml(inner, count, schemeWired));
        auto scheme = std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
        EXPECT_EQ(scheme->Open(outer.c_str()), 0);
        return scheme;
    }
    CPluginSchemeManager* Nest(CRootSchemeManager& scheme)
    {
        FlowCore::IBasePluginInterface* node = nullptr;
        scheme.GetPlugin(node, "nest");
        return dynamic_cast<CPluginSchemeManager*>(node);
    }
    TSink* Sink(const char* name) { return catalogue.Find<TSink>(name); }
    // A started scheme whose nested node runs an inner node that is never ready to finish, and
    // a reload sent to its "scheme" input that now waits for that node with the loop running.
    void StartReloadBehindABusyInnerNode(std::unique_ptr<CRootSchemeManager>& scheme,
                                         CPluginSchemeManager*& nest)
    {
        inner = Write("busy.qms",
                      "<scheme><node name='in' class='TPluginSchemeInput'/>"
                      "<node name='busy' class='TSink'><parameters never_ready='true'/></node>"
                      "<node name='out' class='TPluginSchemeOutput'/></scheme>");
        inner2 = Write("inner2.qms", InnerXml("tally2"));
        const std::string outer = Write("outer.qms", OuterXml(inner, 0, true));
        scheme = std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
        ASSERT_EQ(scheme->Open(outer.c_str()), 0);
        scheme->SetReadyFinalizeTimeout(0);
        scheme->Start(false);
        nest = Nest(*scheme);
        ASSERT_TRUE(nest);
        ASSERT_EQ(catalogue.Find<TSource>("src")->SendText(inner2), 0);
        ASSERT_TRUE(enginewait::Until([&] { return nest->ReloadPending(); }));
    }

    std::string inner, inner2;
};

TEST_F(NestedScheme, PacketsPassBothPortsAndProfilesKeepPlainInnerNames)
{
    auto scheme = OpenOuter(500, false);
    CPluginSchemeManager* nest = Nest(*scheme);
    ASSERT_TRUE(nest);
    EXPECT_EQ(nest->GetInLinkPointsCount(), 2u);
    EXPECT_EQ(nest->GetOutLinkPointsCount(), 1u);

    scheme->Start(false);
    ASSERT_TRUE(Sink("nest.tally")) << "inner nodes are named after the nested node";
    ASSERT_TRUE(PumpFor([&] { return Sink("sink")->Count() == 500; }));
    EXPECT_EQ(Sink("nest.tally")->Count(), 500);
    std::vector<double> expected;
    for (int i = 1; i <= 500; ++i)
        expected.push_back(i);
    EXPECT_EQ(Sink("sink")->Values(), expected) << "in order through both ports";

    const std::string user = home.path() + "/user.plp";
    ASSERT_EQ(scheme->SaveProfile(user.c_str(), nullptr), 0);
    PLCore::CXMLDocument profile(false);
    ASSERT_EQ(OpenProfileDocument(profile, user.c_str()), 0);
    PLCore::CXmlNode root = profile.Doc()->DocumentNode();
    EXPECT_EQ(PLCore::GetNodeStringValue(
                  root, "profile/node[@name='nest']/parameters/node[@name='tally']/parameters/@count"),
              "500");
    EXPECT_FALSE(root.SelectSingleNode("//node[@name='nest.tally']"));
    EXPECT_FALSE(root.SelectSingleNode("profile/node[@name='nest']/parameters/@filename"))
        << "no file name while the scheme input is unwired";

    // Restoring maps the plain name back onto the inner node.
    PLCore::CXmlNode count = root.SelectSingleNode(
        "profile/node[@name='nest']/parameters/node[@name='tally']/parameters/@count");
    count.SetValue("99");
    ASSERT_EQ(profile.Save(user), 0);
    ASSERT_EQ(scheme->OpenProfile(user.c_str(), nullptr), 0);
    EXPECT_EQ(Sink("nest.tally")->Count(), 99);
    scheme->Stop();
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(NestedScheme, FileNamesAtTheSchemeInputReloadWhileRunning)
{
    auto scheme = OpenOuter(1000000, true);
    scheme->Start(false);   // the inner scheme comes from the scheme defaults
    CPluginSchemeManager* nest = Nest(*scheme);
    ASSERT_TRUE(nest);
    EXPECT_EQ(nest->GetFileName(), inner);
    ASSERT_TRUE(PumpFor([&] { return Sink("sink")->Count() > 100; }));
    TSource* src = catalogue.Find<TSource>("src");

    // Reload while packets flow: the new ports are bound by name and carry on.
    ASSERT_EQ(src->SendText(inner2), 0);
    ASSERT_TRUE(PumpFor([&] { return nest->GetFileName() == inner2 && !nest->ReloadPending(); }));
    EXPECT_FALSE(Sink("nest.tally")) << "the old inner nodes are gone";
    ASSERT_TRUE(Sink("nest.tally2"));
    const int before = Sink("sink")->Count();
    ASSERT_TRUE(PumpFor([&] { return Sink("sink")->Count() > before + 100; }));
    ASSERT_TRUE(PumpFor([&] { return Sink("nest.tally2")->Count() > 100; }));

    // Two names back to back: the second arrives while the first reload is under way.
    ASSERT_EQ(src->SendText(inner), 0);
    ASSERT_EQ(src->SendText(inner2 + "x"), 0);   // a name that exists nowhere ...
    ASSERT_EQ(src->SendText(inner2), 0);         // ... and a good one after it
    ASSERT_TRUE(PumpFor([&] {
        return nest->GetFileName() == inner2 && !nest->ReloadPending() &&
               !nest->GetInLinkPoint(0)->GetPacketReady();
    }));
    // Only the name that exists nowhere was answered with a box.
    std::string boxes;
    for (const auto& box : dialogs.shown())
        boxes += box.text + "\n";
    ASSERT_EQ(dialogs.shown().size(), 1u) << boxes;
    EXPECT_NE(dialogs.shown()[0].text.find(inner2 + "x"), std::string::npos);
    const int later = Sink("sink")->Count();
    ASSERT_TRUE(PumpFor([&] { return Sink("sink")->Count() > later + 100; }));

    // A name that cannot be opened leaves no inner scheme: the outer link points are the nested
    // node's again, never those of the ports that went with the old inner scheme.
    ASSERT_EQ(src->SendText(inner + "x"), 0);
    ASSERT_TRUE(PumpFor([&] { return nest->GetFileName().empty() && !nest->ReloadPending(); }));
    EXPECT_EQ(dynamic_cast<FlowCore::CInLinkPoint*>(nest->GetInLinkPoint(1))->GetPlugin(),
              static_cast<FlowCore::IBasePluginInterface*>(nest));
    EXPECT_EQ(dynamic_cast<FlowCore::COutLinkPoint*>(nest->GetOutLinkPoint(0))->GetPlugin(),
              static_cast<FlowCore::IBasePluginInterface*>(nest));
    EXPECT_EQ(nest->GetPluginCount(), 0u);
    ASSERT_EQ(src->SendText(inner2), 0);
    ASSERT_TRUE(PumpFor([&] { return nest->GetFileName() == inner2 && !nest->ReloadPending(); }));
    const int resumed = Sink("sink")->Count();
    ASSERT_TRUE(PumpFor([&] { return Sink("sink")->Count() > resumed + 100; }));

    // An empty name loads nothing and leaves the running inner nodes alone.
    TSink* tally = Sink("nest.tally2");
    ASSERT_EQ(src->SendText(""), 0);
    ASSERT_TRUE(PumpFor([&] { return !nest->GetInLinkPoint(0)->GetPacketReady() &&
                                     !nest->ReloadPending(); }));
    EXPECT_EQ(Sink("nest.tally2"), tally);
    EXPECT_EQ(tally->initializations, 1);
    scheme->SetReadyFinalizeTimeout(0);   // the source never runs dry
    scheme->Stop();
}

TEST_F(NestedScheme, ProfilesOfAWiredSchemeInputCarryTheFileAndResetSchemeFalseKeepsIt)
{
    auto scheme = OpenOuter(0, true);
    scheme->Start(false);
    CPluginSchemeManager* nest = Nest(*scheme);
    ASSERT_TRUE(nest);
    ASSERT_EQ(nest->GetFileName(), inner);

    const std::string user = home.path() + "/wired.plp";
    ASSERT_EQ(scheme->SaveProfile(user.c_str(), nullptr), 0);
    PLCore::CXMLDocument profile(false);
    ASSERT_EQ(OpenProfileDocument(profile, user.c_str()), 0);
    PLCore::CXmlNode parameters =
        profile.Doc()->DocumentNode().SelectSingleNode("profile/node[@name='nest']/parameters");
    EXPECT_EQ(PLCore::GetNodeStringValue(parameters, "@filename"), inner);
    ASSERT_TRUE(parameters.SelectSingleNode("node[@name='tally']/parameters"));

    // reset_scheme false: the loaded inner scheme stays, only its nodes' states come back.
    parameters.SetAttribute("filename", inner2);
    parameters.SetAttribute("reset_scheme", "false");
    parameters.SelectSingleNode("node[@name='tally']/parameters").SetAttribute("count", "42");
    ASSERT_EQ(profile.Save(user), 0);
    ASSERT_EQ(scheme->OpenProfile(user.c_str(), nullptr), 0);
    EXPECT_EQ(nest->GetFileName(), inner);
    ASSERT_TRUE(Sink("nest.tally"));
    EXPECT_EQ(Sink("nest.tally")->Count(), 42);

    // By default the profile's file replaces the inner scheme.
    parameters.RemoveAttribute("reset_scheme");
    ASSERT_EQ(profile.Save(user), 0);
    ASSERT_EQ(scheme->OpenProfile(user.c_str(), nullptr), 0);
    EXPECT_EQ(nest->GetFileName(), inner2);
    EXPECT_FALSE(Sink("nest.tally"));
    EXPECT_TRUE(Sink("nest.tally2"));
    scheme->Stop();
}

TEST_F(NestedScheme, AReloadArrivingWhileTheSchemeStopsIsDropped)
{
    TSink::ResetHold();
    inner = Write("held.qms",
                  "<scheme><node name='in' class='TPluginSchemeInput'><output name='link'>"
                  "<link node='tally' linkpoint='in'/></output></node>"
                  "<node name='tally' class='TSink'><parameters hold='true'/></node>"
                  "<node name='out' class='TPluginSchemeOutput'/></scheme>");
    inner2 = Write("inner2.qms", InnerXml("tally2"));
    const std::string outer = Write("outer.qms", OuterXml(inner, 0, true));
    auto scheme = std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
    ASSERT_EQ(scheme->Open(outer.c_str()), 0);
    scheme->Start(false);
    CPluginSchemeManager* nest = Nest(*scheme);
    ASSERT_TRUE(nest);
    TSource* src = catalogue.Find<TSource>("src");

    // A new name reaches the nested node; its reload waits on this thread's loop.
    ASSERT_EQ(src->SendText(inner2), 0);
    ASSERT_TRUE(enginewait::Until([&] { return nest->ReloadPending(); }));
    // Then the worker enters a step of an inner node and stays there.
    FlowCore::CBasePacket* number = new FlowCore::CDoublePacket(1);
    ASSERT_EQ(src->GetOutLinkPoint("out")->AddPacket(number), 0);
    ASSERT_TRUE(enginewait::Until([&] { return TSink::Hold().held.load(); }));

    // The stop is requested, and the loop runs (as the root's stop runs it) with the reload.
    processor.ThreadStopAsync();
    ASSERT_TRUE(PumpFor([&] { return !nest->ReloadPending(); }));
    EXPECT_FALSE(TSink::Hold().finalisedWhileHeld.load())
        << "the inner nodes were finalised while the worker was inside one of their steps";
    EXPECT_EQ(nest->GetFileName(), inner) << "the reload was dropped";
    TSink::Hold().released = true;
    ASSERT_TRUE(PumpFor([&] { return !processor.Active(); }));
    scheme->Stop();
    EXPECT_TRUE(dialogs.shown().empty());
}

// The reload waits for the old inner nodes with this thread's loop running; a close of the
// scheme that the loop runs meanwhile destroys the nested node, and the reload then ends
// without touching it (the sanitizer builds watch the freed node).
TEST_F(NestedScheme, SchemeClosedWhileAReloadWaitsForTheOldInnerNodes)
{
    std::unique_ptr<CRootSchemeManager> scheme;
    CPluginSchemeManager* nest = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReloadBehindABusyInnerNode(scheme, nest));
    // Runs on this thread's loop after the reload has begun to wait.
    Platform::UiDispatcher::current().post([&] { scheme.reset(); });
    ASSERT_TRUE(PumpFor([&] { return !scheme; }));
    EXPECT_FALSE(processor.Active());
    EXPECT_FALSE(catalogue.Find<TSink>("nest.tally2")) << "the new inner scheme was not opened";
}

// A stop that the loop runs while the reload waits finalises the nested node; the reload then
// opens and initialises nothing in the stopped scheme.
TEST_F(NestedScheme, SchemeStoppedWhileAReloadWaitsForTheOldInnerNodes)
{
    std::unique_ptr<CRootSchemeManager> scheme;
    CPluginSchemeManager* nest = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartReloadBehindABusyInnerNode(scheme, nest));
    bool stopped = false;
    Platform::UiDispatcher::current().post([&] {
        scheme->Stop();
        stopped = true;
    });
    ASSERT_TRUE(PumpFor([&] { return stopped && !nest->ReloadPending(); }));
    EXPECT_FALSE(processor.Active());
    EXPECT_FALSE(nest->Initialized());
    EXPECT_FALSE(catalogue.Find<TSink>("nest.tally2")) << "no inner node made after the stop";
    scheme.reset();
}

TEST_F(NestedScheme, StartsStopsAndReloadsInQuickSuccessionEndCleanly)
{
    // Names keep arriving at the "scheme" input from another thread while the scheme is
    // started and stopped again and again; every stop ends, and no inner node goes while the
    // worker may be in one of its steps (the sanitizer builds watch that).
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        auto scheme = OpenOuter(1000000, true);
        scheme->SetReadyFinalizeTimeout(0);   // the source never runs dry
        scheme->Start(false);
        CPluginSchemeManager* nest = Nest(*scheme);
        ASSERT_TRUE(nest);
        TSource* src = catalogue.Find<TSource>("src");
        std::atomic<bool> sending{true};
        std::thread names([&] {
            for (int i = 0; sending; ++i) {
                src->SendText(i % 2 ? inner : inner2);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + 5 * round);
        Platform::PumpUntil([&] { return std::chrono::steady_clock::now() > until; },
                            std::chrono::seconds(1));
        scheme->Stop();
        sending = false;
        names.join();
        EXPECT_FALSE(processor.Active());
        EXPECT_FALSE(nest->Initialized());
        scheme.reset();
    }
    // Only the warnings that the never-ready source was stopped anyway.
    std::string boxes;
    for (const auto& box : dialogs.shown())
        if (box.text != "Вышло время ожидания готовности завершения работы")
            boxes += box.text + "\n";
    EXPECT_TRUE(boxes.empty()) << boxes;
}

TEST_F(NestedScheme, NodeWhosePortsCannotBeBoundStaysInactive)
{
    AssertCapture asserts;
    const std::string registered =
        Write("a.qms", "<scheme><node name='a' class='TPluginSchemeInput'/></scheme>");
    const std::string other = Write("b.qms", "<scheme><node name='b' class='TPluginSchemeInput'/>"
                                             "<node name='k' class='TSink'/></scheme>");
    CPluginSchemeManager node(&catalogue, &environment, &processor);
    node.SetName("N");
    auto dom = PLCore::CXmlDom::Parse("<parameters filename='" + registered + "'/>");
    ASSERT_EQ(node.DoRegister(dom->DocumentElement()), 0);
    auto init = PLCore::CXmlDom::Parse("<parameters filename='" + other + "'/>");
    EXPECT_EQ(node.DoInitialize(&environment, init->DocumentElement()), 0);
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"j>=0"});
    EXPECT_FALSE(node.Initialized()) << "inner nodes that were never initialised";
    TSink* inner = catalogue.Find<TSink>("N.k");
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->Initialized());
    EXPECT_EQ(inner->initializations, 0);
    EXPECT_EQ(node.DoFinalize(), 0);
}

TEST_F(NestedScheme, SchemesThatContainThemselvesAreRefusedNamingTheFiles)
{
    const std::string self = home.path() + "/self.qms";
    Write("self.qms", NestingXml(self));
    const std::string a = home.path() + "/a.qms", b = home.path() + "/b.qms";
    Write("a.qms", NestingXml(b));
    Write("b.qms", NestingXml(a));
    const struct {
        std::string root;
        std::vector<std::string> named;
    } cases[] = {{self, {self}}, {a, {a, b}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        dialogs.clear();
        auto scheme = std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
        ASSERT_EQ(scheme->Open(c.root.c_str()), 0);
        scheme->Start(false);
        // One refusal; the nested node then has no inner scheme to restore (reported as for a
        // file that cannot be opened).
        std::vector<std::string> refusals;
        for (const auto& box : dialogs.shown())
            if (box.text.find("содержит сама себя") != std::string::npos)
                refusals.push_back(box.text);
        ASSERT_EQ(refusals.size(), 1u);
        for (const std::string& file : c.named)
            EXPECT_NE(refusals[0].find(file), std::string::npos) << refusals[0];
        EXPECT_TRUE(catalogue.Find<TSink>("k")) << "the outer scheme runs";
        scheme->Stop();
    }

    // A chain of distinct files deeper than the limit stops at the limit.
    const int files = CPluginSchemeManager::kMaxNestingDepth + 4;
    for (int i = 0; i < files; ++i) {
        const std::string next = home.path() + "/d" + std::to_string(i + 1) + ".qms";
        Write("d" + std::to_string(i) + ".qms",
              i + 1 < files ? NestingXml(next) : "<scheme><node name='k' class='TSink'/></scheme>");
    }
    dialogs.clear();
    auto deep = std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
    ASSERT_EQ(deep->Open((home.path() + "/d0.qms").c_str()), 0);
    deep->Start(false);
    std::vector<std::string> refusals;
    for (const auto& box : dialogs.shown())
        if (box.text.find("Вложенность схем") != std::string::npos)
            refusals.push_back(box.text);
    ASSERT_EQ(refusals.size(), 1u);
    const std::string text = refusals[0];
    EXPECT_NE(text.find(std::to_string(CPluginSchemeManager::kMaxNestingDepth)), std::string::npos)
        << text;
    const std::string innermost =
        "d" + std::to_string(CPluginSchemeManager::kMaxNestingDepth - 1) + ".qms";
    EXPECT_NE(text.find(innermost), std::string::npos) << text;
    deep->Stop();
}

// A refused inner scheme is reported once, by its refusal; restoring the node that has no inner
// scheme then reports nothing more (no assertion about the missing file name).
TEST_F(NestedScheme, ARefusedInnerSchemeIsReportedOnce)
{
    const std::string self = home.path() + "/self.qms";
    Write("self.qms", NestingXml(self));
    const std::string fifo = home.path() + "/fifo.qms";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = home.path() + "/missing.qms";
    const std::string broken = home.path() + "/broken.qmz";
    WriteFile(broken, std::string("PLZ\x01garbage", 11));
    const struct {
        const char* name;
        std::string inner;
        const char* reported;
        std::size_t boxes;   // the refusal (with the document's own box before it)
    } cases[] = {
        {"self", self, "содержит сама себя", 1},
        {"fifo", fifo, "Невозможно открыть документ", 1},
        {"missing", missing, "Невозможно открыть документ", 1},
        {"corrupt pack", broken, "Невозможно открыть документ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = c.inner == self ? self : Write("root.qms", NestingXml(c.inner));
        for (bool withProfile : {false, true}) {
            dialogs.clear();
            auto scheme =
                std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
            ASSERT_EQ(scheme->Open(root.c_str()), 0);
            // Without the profile the node restores the scheme's parameters, with it the
            // profile's; both find no inner scheme.
            scheme->Start(withProfile);
            std::string texts;
            for (const auto& box : dialogs.shown())
                texts += box.text + "\n";
            ASSERT_EQ(dialogs.shown().size(), c.boxes) << texts;
            EXPECT_NE(dialogs.shown().back().text.find(c.reported), std::string::npos) << texts;
            EXPECT_EQ(texts.find("GetFileName().empty()"), std::string::npos) << texts;
            EXPECT_TRUE(catalogue.Find<TSink>("k")) << "the outer scheme runs";
            scheme->Stop();
        }
    }
}

TEST(NestedSchemeNames, InnerNamesCarryExactlyTheNodesOwnPrefix)
{
    AssertCapture asserts;
    CPluginSchemeManager node(nullptr, nullptr, nullptr);
    node.SetName("M.N");
    const struct {
        const char* running;
        const char* plain;
    } cases[] = {
        {"M.N.x", "x"},
        {"M.N.a.b", "a.b"},   // an inner name with a dot keeps it
        {"M.N.p.q", "p.q"},
        {"other.x", "other.x"},
        {"M.Nx", "M.Nx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(node.UnMangleName(c.running), c.plain) << c.running;
    }
    EXPECT_EQ(node.MangleName("a.b"), "M.N.a.b");
    EXPECT_EQ(node.UnMangleName(node.MangleName("a.b")), "a.b");
    EXPECT_TRUE(asserts.Expressions().empty());

    node.SetName("");
    EXPECT_EQ(asserts.Expressions(),
              std::vector<std::string>{"szName!=NULL && szName[0]!='\\0'"});
    EXPECT_EQ(node.Name(), "");
    EXPECT_EQ(node.MangleName("x"), "x");
}

TEST_F(NestedScheme, PortsBecomeNumberedLinkPointsAndDottedPortNamesBind)
{
    const std::string file = Write(
        "ports.qms", "<scheme><node name='a' class='TPluginSchemeInput'/>"
                     "<node name='c' class='TPluginSchemeOutput'/>"
                     "<node name='p.q' class='TPluginSchemeInput'/></scheme>");
    CPluginSchemeManager node(&catalogue, &environment, &processor);
    node.SetName("N");
    auto dom = PLCore::CXmlDom::Parse("<parameters filename='" + file + "'/>");
    EXPECT_EQ(node.DoRegister(dom->DocumentElement()), 0);
    ASSERT_EQ(node.GetInLinkPointsCount(), 3u);
    ASSERT_EQ(node.GetOutLinkPointsCount(), 1u);
    EXPECT_STREQ(node.GetInLinkPoint(0)->GetName(), "scheme");
    EXPECT_STREQ(node.GetInLinkPoint(1)->GetName(), "a");
    EXPECT_STREQ(node.GetInLinkPoint(2)->GetName(), "p.q");
    EXPECT_STREQ(node.GetOutLinkPoint(0)->GetName(), "c");
    EXPECT_THROW(node.GetOutLinkPoint(1), std::out_of_range);
    dialogs.clear();

    EXPECT_EQ(node.OpenScheme(file), CPluginSchemeManager::kOpened);
    auto* input = dynamic_cast<FlowCore::CInLinkPoint*>(node.GetInLinkPoint(2));
    FlowCore::IBasePluginInterface* port = nullptr;
    ASSERT_EQ(node.GetPlugin(port, "N.p.q"), 0);
    EXPECT_EQ(input->GetPlugin(), port) << "the dotted port is bound to its link point";
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(NestedScheme, NodeAutomationObjectIsTheInnerSchemesObject)
{
    const std::string file =
        Write("described.qms", "<scheme name='inner one' version='7'/>");
    CPluginSchemeManager node(&catalogue, &environment, &processor);
    node.SetName("N");
    auto dom = PLCore::CXmlDom::Parse("<parameters filename='" + file + "'/>");
    EXPECT_EQ(node.DoRegister(dom->DocumentElement()), 0);
    ASSERT_EQ(node.OpenScheme(file), CPluginSchemeManager::kOpened);

    Platform::IDispatch* asNode = node.GetAutomationInterface();
    Platform::IDispatch* asScheme = static_cast<CSchemeManager&>(node).GetAutomationInterface();
    ASSERT_NE(asNode, nullptr);
    EXPECT_EQ(asNode, asScheme) << "one object, whichever side asks";
    Platform::Variant version;
    EXPECT_EQ(Platform::InvokeByName(asNode, "Version", Platform::InvokeKind::Get, {}, &version), Platform::S_OK);
    EXPECT_EQ(version.intValue(), 7);
    asNode->Release();
    asScheme->Release();
}

} // namespace
