// The root scheme: start and stop with the default profile, the readiness wait, closing, and
// user profiles with their recently-used list and window parameters.

#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "Controller/RootSchemeManager.h"
#include "RootTestSupport.h"

using namespace Controller;
using namespace roottest;

namespace {

// The count given to src is how many packets it sends. The sink's count of 7 is where its counter
// starts, so a source of 1000 brings it to 1007 when no profile is applied.
std::string ChainXml(int count)
{
    return "<scheme name='Chain' version='3' width='640' height='480' maxwidth='1000'>"
           "<node name='src' class='TSource'><parameters count='" + std::to_string(count) + "'/>"
           "<output name='out'><link node='sink' linkpoint='in' queue='10'/></output></node>"
           "<node name='sink' class='TSink'><parameters count='7'/></node>"
           "</scheme>";
}

// A profile written by hand: the compressed form with the profile signature.
void WriteProfile(const std::string& file, const std::string& xml)
{
    // A failed ASSERT returns from this helper only; the calling test runs on with the failure
    // recorded.
    PLCore::CXMLDocument doc(false);
    ASSERT_EQ(OpenProfileDocument(doc, nullptr), 0);
    auto parsed = PLCore::CXmlDom::Parse(xml);
    ASSERT_TRUE(parsed);
    // The parsed tree belongs to another document, so its root element is imported before it is
    // appended here.
    doc.Doc()->DocumentNode().AppendChild(doc.Doc()->ImportNode(parsed->DocumentElement()));
    ASSERT_EQ(doc.Save(file), 0);
}

class RootScheme : public SchemeFixture {
protected:
    // The chain with a source of `count` packets.
    std::unique_ptr<CRootSchemeManager> OpenChain(int count = 1000)
    {
        // The file's base name decides which default profile belongs to the scheme: Chain.qms goes
        // with Chain.plp. Each call writes the scheme file anew, so a test can open it again with
        // another count.
        const std::string path = Write("Chain.qms", ChainXml(count));
        auto scheme = std::make_unique<CRootSchemeManager>(&catalogue, &environment, &processor);
        EXPECT_EQ(scheme->Open(path.c_str()), 0);
        return scheme;
    }
    // Looks the node up afresh on every call, because each opened scheme makes its own sink. With
    // two schemes alive it would find the sink made first, so tests end one scheme before asking
    // about the next.
    TSink* Sink() { return catalogue.Find<TSink>("sink"); }
};

TEST_F(RootScheme, StopSavesTheDefaultProfileAndTheNextStartRestoresIt)
{
    {
        // The block destroys this scheme and its nodes before the second one is opened; otherwise
        // Sink() would go on finding the first sink.
        auto scheme = OpenChain();
        EXPECT_EQ(scheme->Start(true), 0);
        EXPECT_TRUE(processor.Active());
        // 7: the scheme defaults, applied without a default profile.
        ASSERT_TRUE(PumpFor([&] { return Sink()->Count() == 1007; }));
        EXPECT_EQ(scheme->Stop(), 0);
        EXPECT_FALSE(processor.Active());
        EXPECT_EQ(scheme->DefaultProfileFileName(), DefaultProfile("Chain"));
    }
    PLCore::CXMLDocument profile(false);
    ASSERT_EQ(OpenProfileDocument(profile, DefaultProfile("Chain").c_str()), 0);
    PLCore::CXmlNode root = profile.Doc()->DocumentNode();
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "profile/@scheme"), "Chain");
    // The fallback of -1 keeps a missing version attribute from passing as a real one.
    EXPECT_EQ(PLCore::GetNodeIntValue(root, "profile/@version", -1), 3);
    // TSink writes its counter as its saved state: the 7 it began with plus 1000 packets. TSource
    // refuses to serialize, which is why the next check expects no element for it.
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "profile/node[@name='sink']/parameters/@count"),
              "1007");
    EXPECT_FALSE(root.SelectSingleNode("profile/node[@name='src']")) << "src saves nothing";
    EXPECT_TRUE(root.SelectSingleNode("profile/toolbars"));
    EXPECT_TRUE(root.SelectSingleNode("profile/profiles"));
    EXPECT_TRUE(root.SelectSingleNode("profile/window"));

    auto second = OpenChain();
    // Restoring replaces the counter instead of adding to it, so 1007 and another 1000 packets
    // make 2007.
    second->Start(true);
    // 1007 from the default profile instead of the scheme's 7.
    ASSERT_TRUE(PumpFor([&] { return Sink()->Count() == 2007; }));
    second->Stop();
    // Stopping must not alter the counter, so it is read again after Stop and before Close.
    EXPECT_EQ(Sink()->Count(), 2007);
    second->Close();
    EXPECT_TRUE(dialogs.shown().empty());
}

// Stopping locks the wires; starting again opens them, so the second run moves packets.
TEST_F(RootScheme, ASchemeStartedAgainSendsThroughItsWires)
{
    auto scheme = OpenChain(10);
    scheme->Start(false);
    // Values() holds received packets only, without the starting 7, so ten packets give a size of
    // 10 here while Count() would be 17.
    ASSERT_TRUE(PumpFor([&] { return Sink()->Values().size() == 10u; }));
    scheme->Stop();
    // TSource does not reset its sent counter in Finalize. Having sent its 10 it has nothing more
    // to send, so an eleventh value can only be the packet added by hand below.
    scheme->Start(false);
    FlowCore::COutLinkPoint* out = nullptr;
    ASSERT_EQ(scheme->GetOutput(out, "src", "out"), 0);
    FlowCore::CBasePacket* packet = new FlowCore::CDoublePacket(5);
    EXPECT_EQ(out->AddPacket(packet), 0);   // refused (and still ours) while the wire is locked
    // AddPacket takes the pointer by reference and clears it when it takes the packet, so null
    // here means that the wire now owns it.
    EXPECT_EQ(packet, nullptr);
    EXPECT_TRUE(PumpFor([&] { return Sink()->Values().size() == 11u; }));
    EXPECT_EQ(Sink()->Values().back(), 5.0);
    scheme->Stop();
    // Does nothing after a successful send, and frees the packet if it was refused.
    delete packet;
}

TEST_F(RootScheme, DefaultProfileOfAnotherSchemeOrVersionIsNotApplied)
{
    struct Case {
        const char* profile;
        int expected;
    };
    // The scheme name is compared without regard to case, while the version has to be equal. An
    // expected 7 means that the profile was passed over and the scheme's own value stayed.
    const Case cases[] = {
        {"<profile scheme='CHAIN' version='3'><node name='sink'><parameters count='50'/></node>"
         "</profile>", 50},
        {"<profile scheme='chain' version='3'><node name='sink'><parameters count='51'/></node>"
         "</profile>", 51},
        {"<profile scheme='Chain' version='2'><node name='sink'><parameters count='52'/></node>"
         "</profile>", 7},
        {"<profile scheme='Other' version='3'><node name='sink'><parameters count='53'/></node>"
         "</profile>", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Stop at the end of each round saves a profile to this same path, so every case has to
        // write its own again before opening.
        WriteProfile(DefaultProfile("Chain"), c.profile);
        // With a source of 0 packets the counter stays exactly as it was restored, and can be read
        // straight after Start.
        auto scheme = OpenChain(0);
        scheme->Start(true);
        EXPECT_EQ(Sink()->Count(), c.expected);
        scheme->Stop();
        scheme->Close();
    }
    // Without the default profile the stored one is never looked at.
    WriteProfile(DefaultProfile("Chain"),
                 "<profile scheme='Chain' version='3'><node name='sink'><parameters count='60'/>"
                 "</node></profile>");
    auto scheme = OpenChain(0);
    // The stored profile matches in name and version and would give 60, so only the false argument
    // can explain the 7.
    scheme->Start(false);
    EXPECT_EQ(Sink()->Count(), 7);
}

// The default profile of another scheme version is not applied, and not lost either: the first
// save over it moves it beside the new one under its version, once.
TEST_F(RootScheme, DefaultProfileOfAnotherVersionIsKeptBeforeItIsOverwritten)
{
    // One log spans both runs, so a second move of the profile would raise the count to 2.
    CEventLog log;
    const std::string current = DefaultProfile("Chain");
    const std::string kept = current + ".2";
    WriteProfile(current, "<profile scheme='Chain' version='2'><node name='sink'><parameters "
                          "count='52'/></node></profile>");
    const std::string old = ReadFile(current);
    const std::string note =
        "Профиль по умолчанию другой версии схемы сохранён как \"" + kept + "\"";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto scheme = OpenChain(0);
        scheme->Start(true);
        // Both runs give 7 for different reasons: the first keeps the scheme's default because the
        // profile is of version 2, the second reads the 7 that the first one saved under version
        // 3.
        EXPECT_EQ(Sink()->Count(), 7) << "not the old version's 52";
        scheme->Stop();
        scheme->Close();
        // Compared byte by byte: the old profile is moved as it was, and the second run must not
        // replace it with the newer one.
        EXPECT_EQ(ReadFile(kept), old);
        PLCore::CXMLDocument saved(false);
        ASSERT_EQ(OpenProfileDocument(saved, current.c_str()), 0);
        EXPECT_EQ(ProfileVersion(saved), 3);
        // Logged once: the second run finds a profile of its own version.
        EXPECT_EQ(log.CountOf(note), 1) << ::testing::PrintToString(log.Texts());
    }
    // Keeping the old version aside is only logged; no message box interrupts the user.
    EXPECT_TRUE(dialogs.shown().empty());

    // Where it cannot be moved aside, the old profile stays and the new state is not saved.
    std::filesystem::remove(kept);
    // A directory with something in it cannot be replaced by renaming a file onto it, so the move
    // has to fail. The file kept earlier is removed first because it has the same path.
    std::filesystem::create_directories(kept + "/busy");
    WriteProfile(current, "<profile scheme='Chain' version='2'/>");
    const std::string second = ReadFile(current);
    auto scheme = OpenChain(0);
    scheme->Start(true);
    scheme->Stop();
    // Losing the new state is accepted here in order to keep the only copy of the old profile.
    EXPECT_EQ(ReadFile(current), second);
    EXPECT_NE(scheme->LastProfileSaveResult(), 0);
    bool noted = false;
    // The message is matched by two parts, the path and the words for "not overwritten", so the
    // rest of its wording may change without breaking the test.
    for (const std::string& text : log.Texts())
        noted = noted || (text.find(kept) != std::string::npos &&
                          text.find("не перезаписан") != std::string::npos);
    EXPECT_TRUE(noted) << ::testing::PrintToString(log.Texts());
}

// A default profile that cannot be read is reported with the reason and moved aside before
// the first save over it.
TEST_F(RootScheme, UnreadableDefaultProfileIsReportedAndKeptAside)
{
    CEventLog log;
    const std::string current = DefaultProfile("Chain");
    const std::string kept = current + ".unreadable";
    std::filesystem::create_directories(std::filesystem::path(current).parent_path());
    // The profile signature, then a zlib stream of "this", which is no XML.
    const std::string damaged =
        std::string("PLP\x01") + std::string("\x78\x9c\x2b\xc9\xc8\x2c\x06\x00\x04\x51\x01\xb9", 12);
    {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the scheme looks for them.
        std::ofstream(current, std::ios::binary) << damaged;
    }
    auto scheme = OpenChain(0);
    scheme->Start(true);
    EXPECT_EQ(Sink()->Count(), 7) << "the scheme's defaults";
    // Exactly one box is expected for the failed read, and the same reason has to appear both in
    // it and in the log.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const std::string reason = "Start tag expected, '<' not found (line 1)";
    EXPECT_NE(dialogs.shown()[0].text.find(reason), std::string::npos)
        << dialogs.shown()[0].text;
    EXPECT_EQ(log.CountOf("Профиль по умолчанию \"" + current + "\" не прочитан: " + reason), 1)
        << ::testing::PrintToString(log.Texts());
    scheme->Stop();
    scheme->Close();
    // The damaged bytes must survive unchanged, while the usual path now holds a normal profile of
    // version 3.
    EXPECT_EQ(ReadFile(kept), damaged);
    EXPECT_EQ(log.CountOf("Непрочитанный профиль по умолчанию сохранён как \"" + kept + "\""), 1)
        << ::testing::PrintToString(log.Texts());
    PLCore::CXMLDocument saved(false);
    ASSERT_EQ(OpenProfileDocument(saved, current.c_str()), 0);
    EXPECT_EQ(ProfileVersion(saved), 3);

    // A readable profile is saved over as before, with nothing more kept aside.
    std::filesystem::remove(kept);
    // This start reads the profile that the previous stop saved. The kept copy was removed just
    // before, so finding one afterwards would mean that a readable profile had been moved aside.
    auto again = OpenChain(0);
    again->Start(true);
    again->Stop();
    again->Close();
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST_F(RootScheme, NodeNeverReadyStopsAfterTheTimeOutWithOneWarningAndStillSaves)
{
    // A sink with never_ready reports that it is not ready even with an empty queue, so only the
    // time-out can end the wait. Its count of 4 shows later that the state was still saved.
    const std::string path = Write(
        "Stuck.qms", "<scheme name='Stuck' version='1'><node name='sink' class='TSink'>"
                     "<parameters never_ready='true' count='4'/></node></scheme>");
    CEventLog events;
    CRootSchemeManager scheme(&catalogue, &environment, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    scheme.Start(false);
    // Has to be set before Stop, because the wait happens inside that call.
    scheme.SetReadyFinalizeTimeout(300);
    // Taken before Stop and read after it: stopping finalizes the node but does not delete it.
    TSink* sink = Sink();
    EXPECT_EQ(scheme.Stop(), 0);
    EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"Завершения работы схемы"});
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Вышло время ожидания готовности завершения работы");
    EXPECT_EQ(dialogs.shown()[0].icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(events.CountOf("Схема не готова к завершению!"), 1);
    // Finalize must run once even though the node never agreed to it.
    EXPECT_EQ(sink->finalizations, 1);
    EXPECT_FALSE(processor.Active());
    PLCore::CXMLDocument profile(false);
    ASSERT_EQ(OpenProfileDocument(profile, DefaultProfile("Stuck").c_str()), 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(profile.Doc()->DocumentNode(),
                                         "profile/node[@name='sink']/parameters/@count"),
              "4");
}

TEST_F(RootScheme, TheNodesThatAreNotReadyAreNamedWhenTheWaitEnds)
{
    // Neither sink is linked. The first has an empty queue and so is ready at once; the second
    // refuses for good, and only its name may appear in the log.
    const std::string path = Write(
        "Stuck2.qms", "<scheme name='Stuck2' version='1'>"
                      "<node name='fine' class='TSink'><parameters/></node>"
                      "<node name='stuck' class='TSink'><parameters never_ready='true'/></node>"
                      "</scheme>");
    CEventLog events;
    CRootSchemeManager scheme(&catalogue, &environment, &processor);
    ASSERT_EQ(scheme.Open(path.c_str()), 0);
    scheme.Start(false);
    scheme.SetReadyFinalizeTimeout(300);
    EXPECT_EQ(scheme.Stop(), 0);
    EXPECT_EQ(events.CountOf("Узел \"stuck\" не готов к завершению"), 1)
        << ::testing::PrintToString(events.Texts());
    EXPECT_EQ(events.CountOf("Узел \"fine\" не готов к завершению"), 0);
    // The nodes are named in the log only; the single box keeps its general text.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Вышло время ожидания готовности завершения работы");
}

TEST_F(RootScheme, ClosingSavesTheDefaultProfileOnlyForAStartedScheme)
{
    {
        // Opened and closed without a start: no state has come from a run, so no profile may
        // appear.
        auto scheme = OpenChain();
        EXPECT_EQ(scheme->Close(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(DefaultProfile("Chain")));
    {
        auto scheme = OpenChain();
        scheme->Start(false);
        // Close without a Stop before it has to stop the running scheme itself, which both the
        // saved profile and the idle processor show.
        EXPECT_EQ(scheme->Close(), 0);
        EXPECT_FALSE(processor.Active());
    }
    EXPECT_TRUE(std::filesystem::exists(DefaultProfile("Chain")));
    // Kept for comparison with the file after a scheme that is opened and destroyed but never
    // started.
    const std::string saved = ReadFile(DefaultProfile("Chain"));
    {
        auto scheme = OpenChain();   // opened and destroyed without a start
    }
    EXPECT_EQ(ReadFile(DefaultProfile("Chain")), saved);
    // Removed so that the file can exist at the end only if the destructor saved it.
    std::filesystem::remove(DefaultProfile("Chain"));
    {
        auto scheme = OpenChain();
        scheme->Start(false);
    }   // destroying a started scheme stops it
    EXPECT_TRUE(std::filesystem::exists(DefaultProfile("Chain")));
    EXPECT_FALSE(processor.Active());
}

TEST_F(RootScheme, WindowParametersAndRecentListThroughUserProfiles)
{
    auto scheme = OpenChain(0);
    // The pointer is fetched once and read again after profiles are opened, so it has to keep
    // pointing at the scheme's current parameters.
    const SWindowParams* params = scheme->GetWindowParams();
    // ChainXml gives no position, which is reported by a special value and not as 0, while a
    // missing minimum height reads as 0.
    EXPECT_EQ(params->left, kNoWindowPosition);
    EXPECT_EQ(params->top, kNoWindowPosition);
    EXPECT_EQ(params->width, 640);
    EXPECT_EQ(params->height, 480);
    EXPECT_EQ(params->maxWidth, 1000);
    EXPECT_EQ(params->minHeight, 0);

    scheme->Start(false);
    // The result is the number of names in the list, so the empty list further down gives 0.
    EXPECT_EQ(scheme->SetProfilesMRUList({"one.plp", "two.plp"}), 2);
    const std::string user = home.path() + "/user.plp";
    ASSERT_EQ(scheme->SaveProfile(user.c_str(), nullptr), 0);
    EXPECT_EQ(scheme->SetProfilesMRUList({}), 0);
    const std::string empty = home.path() + "/empty.plp";
    ASSERT_EQ(scheme->SaveProfile(empty.c_str(), nullptr), 0);

    // The old entry must be gone after the call: the list is replaced, not added to.
    std::vector<std::string> mru{"stale"};
    ASSERT_EQ(scheme->OpenProfile(user.c_str(), nullptr), 0);
    scheme->GetProfilesMRUList(mru);
    EXPECT_EQ(mru, (std::vector<std::string>{"one.plp", "two.plp"}));
    // Saved without a main window: an empty window element, read back as zeros.
    EXPECT_EQ(params->width, 0);
    EXPECT_EQ(params->left, 0);
    // The profile changes the size and position only; the limit still comes from the scheme.
    EXPECT_EQ(params->maxWidth, 1000);

    // The vector still holds two names from the previous read, so an empty saved list has to clear
    // it.
    ASSERT_EQ(scheme->OpenProfile(empty.c_str(), nullptr), 0);
    scheme->GetProfilesMRUList(mru);
    EXPECT_TRUE(mru.empty());

    // Another scheme's profile and a damaged file change nothing.
    scheme->SetProfilesMRUList({"kept.plp"});
    const std::string other = home.path() + "/other.plp";
    WriteProfile(other, "<profile scheme='Other' version='3'><profiles/></profile>");
    EXPECT_EQ(scheme->OpenProfile(other.c_str(), nullptr), -1);
    const std::string damaged = home.path() + "/damaged.plp";
    // The length covers the four signature bytes and the seven letters. The hexadecimal escape
    // ends at "g", which is not a hexadecimal digit; a word starting with a to f would be drawn
    // into it.
    WriteFile(damaged, std::string("PLP\x01garbage", 11));
    EXPECT_NE(scheme->OpenProfile(damaged.c_str(), nullptr), 0);
    // Both failed opens must leave the list that was set just before them.
    scheme->GetProfilesMRUList(mru);
    EXPECT_EQ(mru, std::vector<std::string>{"kept.plp"});

    // RestoreProfile puts the scheme's own parameters back.
    EXPECT_EQ(scheme->RestoreProfile(), 0);
    EXPECT_EQ(Sink()->Count(), 7);
}

TEST_F(RootScheme, FailedProfileSaveLeavesThePreviousProfile)
{
    auto scheme = OpenChain();
    scheme->Start(false);
    const std::string file = home.path() + "/keep.plp";
    ASSERT_EQ(scheme->SaveProfile(file.c_str(), nullptr), 0);
    // The good file of the first save is what has to survive the failed one.
    const std::string before = ReadFile(file);

    std::vector<std::string> many;
    // The multiplied index gives every entry different digits, so that the list stays large after
    // compression. The saved profile has to outgrow the limit set below, which is the old file's
    // size plus 16 bytes.
    for (int i = 0; i < 4000; ++i)
        many.push_back("recently used profile " + std::to_string(i * 7919) + ".plp");
    scheme->SetProfilesMRUList(many);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error that the scheme can report. It is ignored
    // before the limit is lowered and restored after the limit is lifted.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = old;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the limit back
    // afterwards.
    full.rlim_cur = before.size() + 16;
    ::setrlimit(RLIMIT_FSIZE, &full);
    // The result is kept and checked after the limit is restored, so that the limit covers nothing
    // but the save.
    const int result = scheme->SaveProfile(file.c_str(), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -1);
    // The earlier profile must be intact to the byte, not cut short or partly overwritten.
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(scheme->LastProfileSaveResult(), -1);
    // The user is told which file could not be saved, and why.
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Ошибка");
    EXPECT_EQ(dialogs.shown()[0].icon, Platform::MsgIcon::Error);
    EXPECT_EQ(dialogs.shown()[0].text,
              "Не удалось сохранить профиль \"" + file + "\".\r\nFile too large");
    // With an empty list the profile is small again. The save succeeds, resets the stored result
    // to 0 and shows no further box.
    scheme->SetProfilesMRUList({});
    EXPECT_EQ(scheme->SaveProfile(file.c_str(), nullptr), 0);
    EXPECT_EQ(scheme->LastProfileSaveResult(), 0);
    EXPECT_EQ(dialogs.shown().size(), 1u);
}

} // namespace
