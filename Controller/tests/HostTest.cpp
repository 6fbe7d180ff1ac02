// The headless host with the demo scheme: 1000 numbers trigger 1000 copies of the constant 1.5
// and make 1000 names from the constant template, the default profile is written at stop (its
// inflated XML), and the counter's state is restored by the second run.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <zlib.h>

#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/TempHome.h"

namespace {

// Unpacks a saved profile: a 4-byte header, skipped here, then a zlib stream. The result is empty
// when the input is shorter than the header, the stream is damaged or the text exceeds the 1 MiB
// buffer.
std::string Inflate(const std::string& bytes)
{
    std::string out(1 << 20, '\0');
    // Goes in as the room available and comes back as the number of bytes written.
    uLongf size = out.size();
    if (bytes.size() < 4 ||
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(bytes.data() + 4), bytes.size() - 4) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// The host's per-user folders in `home`.
void UseHome(ScopedEnv& env, const TempFolder& home)
{
    env.set("HOME", home.path().c_str());
    env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
    env.set("XDG_DOCUMENTS_DIR", (home.path() + "/docs").c_str());
}

// The runs share one home and their order matters: the first leaves the profile that the second
// restores, and the third must ignore it.
TEST(PlotaraHost, DemoSchemeMovesPacketsSavesTheDefaultProfileAndRestoresIt)
{
    TempFolder home;
    ScopedEnv env;
    UseHome(env, home);

    const RunResult first = RunProgram({PLOTARA_HOST, "--until-ready", "--seconds", "30"});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_NE(first.out.find("gen: sent=1000\n"), std::string::npos) << first.out;
    // 1000 copies of 1.5 add up to 1500.
    EXPECT_NE(first.out.find("cnt: count=1000 sum=1500 texts=1000 last=sample_1000\n"),
              std::string::npos)
        << first.out;

    const std::string file = home.path() + "/config/Orbelan/Plotara/defprofiles/demo.plp";
    const std::string bytes = ReadFile(file);
    // Inflate skips these four bytes unread, so the header is checked here.
    ASSERT_EQ(bytes.substr(0, 4), std::string("PLP\x01", 4));
    const std::string xml = Inflate(bytes);
    ASSERT_FALSE(xml.empty());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << xml;
    auto dom = PLCore::CXmlDom::ParseBytes(xml);
    ASSERT_TRUE(dom);
    PLCore::CXmlNode root = dom->DocumentElement();
    EXPECT_EQ(root.Name(), "profile");
    EXPECT_EQ(root.GetAttribute("scheme").value_or(""), "demo");
    EXPECT_EQ(root.GetAttribute("version").value_or(""), "1");
    std::vector<std::string> children;
    // A child with a name attribute is listed as "node=gen", one without as plain "toolbars", so a
    // single comparison checks both the set of children and their order.
    for (const auto& child : root.ChildElements())
        children.push_back(child.Name() + (child.HasAttribute("name")
                                               ? "=" + *child.GetAttribute("name") : ""));
    EXPECT_EQ(children, (std::vector<std::string>{"node=gen", "node=cnt", "toolbars", "profiles",
                                                   "window"}));
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "node[@name='cnt']/parameters/@count"), "1000");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "node[@name='gen']/parameters/@sent"), "1000");

    const RunResult second = RunProgram({PLOTARA_HOST, "--until-ready", "--seconds", "30"});
    ASSERT_EQ(second.exitCode, 0) << second.out;
    // The restored 1000 and 1500 are doubled by the new packets to 2000 and 3000, while the last
    // name is again sample_1000 because the numbering starts afresh.
    EXPECT_NE(second.out.find("cnt: count=2000 sum=3000 texts=2000 last=sample_1000\n"),
              std::string::npos)
        << second.out;

    // Without the default profile the counter starts from the scheme's own values.
    const RunResult fresh =
        RunProgram({PLOTARA_HOST, "--until-ready", "--seconds", "30", "--no-profile"});
    EXPECT_NE(fresh.out.find("cnt: count=1000 sum=1500 texts=1000 last=sample_1000\n"),
              std::string::npos)
        << fresh.out;

    // An option that lacks its value ends the host with status 2.
    const RunResult bad = RunProgram({PLOTARA_HOST, "--seconds"});
    EXPECT_EQ(bad.exitCode, 2);
}

} // namespace

namespace {

// Runs the host through the shell with `setup` before it, standard error joined to the output,
// stopped after 60 s (exit status 124) should it hang.
RunResult RunHost(const std::string& setup, const std::vector<std::string>& args)
{
    // After the command text, the shell takes the host's path as $0 and the arguments as "$@", so
    // neither is parsed as shell code; only `setup` is. Because of exec, the status seen is that
    // of timeout, which passes on the host's own.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     setup + "; exec timeout 60 \"$0\" \"$@\" 2>&1", PLOTARA_HOST};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

} // namespace

TEST(PlotaraHost, AFailedSaveIsReportedAndEndsWithAnError)
{
    TempFolder home;
    ScopedEnv env;
    UseHome(env, home);
    const RunResult first = RunProgram({PLOTARA_HOST, "--until-ready", "--seconds", "30"});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    const std::string file = home.path() + "/config/Orbelan/Plotara/defprofiles/demo.plp";
    // The good profile from an ordinary run, kept to compare with after the failed save.
    const std::string saved = ReadFile(file);

    // No byte may be written, as on a full disk.
    const RunResult full =
        RunHost("trap '' XFSZ; ulimit -f 0", {"--until-ready", "--seconds", "30"});
    // With the signal ignored, a write past the zero size limit fails with "File too large"
    // instead of killing the process; both settings survive the exec.
    EXPECT_EQ(full.exitCode, 3) << full.out;
    EXPECT_NE(full.out.find("Не удалось сохранить профиль \"" + file + "\".\r\nFile too large"),
              std::string::npos)
        << full.out;
    EXPECT_EQ(full.out.find("cnt: count="), std::string::npos) << full.out;   // no old values
    // The failed save must leave the earlier profile byte for byte as it was.
    EXPECT_EQ(ReadFile(file), saved);

    // A folder that cannot hold the file.
    std::filesystem::remove(file);
    // This removes a folder only when it is empty, so the profile inside had to go first. A plain
    // file then takes the folder's name, and any path through it fails.
    std::filesystem::remove(home.path() + "/config/Orbelan/Plotara/defprofiles");
    WriteFile(home.path() + "/config/Orbelan/Plotara/defprofiles", "not a folder");
    const RunResult blocked = RunHost("true", {"--until-ready", "--seconds", "30"});
    EXPECT_EQ(blocked.exitCode, 3) << blocked.out;
    EXPECT_NE(blocked.out.find("Not a directory"), std::string::npos) << blocked.out;
}

TEST(PlotaraHost, ASchemePathThatIsNoRegularFileIsRefusedAtOnce)
{
    TempFolder home;
    ScopedEnv env;
    UseHome(env, home);
    // Opening a pipe for reading blocks while nobody writes to it, and /dev/zero never ends. A
    // host that simply read either would be stopped by the timeout with 124, not end with the
    // expected 1.
    const std::string fifo = home.path() + "/scheme.qms";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& scheme : {fifo, std::string("/dev/zero")}) {
        const RunResult run = RunHost("true", {"--seconds", "0", scheme});
        EXPECT_EQ(run.exitCode, 1) << scheme << "\n" << run.out;
    }
}

TEST(PlotaraHost, AGeneratorWithoutAWireDoesNotHoldTheStopUp)
{
    TempFolder home;
    ScopedEnv env;
    UseHome(env, home);
    const std::string scheme = home.path() + "/alone.qms";
    // The only node asks for 10 packets but has no output link.
    WriteFile(scheme, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                      "<scheme name=\"Alone\" version=\"1\"><node name=\"gen\" "
                      "class=\"TNodeDemoGenerator\"><parameters count=\"10\"/></node></scheme>\n");
    const RunResult run = RunHost("true", {"--seconds", "0", scheme});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // It has nowhere to send its packets: the readiness wait does not wait for them.
    EXPECT_EQ(run.out.find("Схема не готова к завершению!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Схема готова к завершению"), std::string::npos) << run.out;
    // None of the 10 requested packets counts as sent.
    EXPECT_NE(run.out.find("gen: sent=0\n"), std::string::npos) << run.out;
}
