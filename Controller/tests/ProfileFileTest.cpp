// Profile files: the compressed format, the default file name, the scheme check, and the
// window, toolbar and recently-used parts.

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include "TestSupport/AssertCapture.h"
#include "Controller/Profiles.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "TestSupport/TempHome.h"

using namespace Controller;

namespace {

// Records what profiles ask of the main window.
class FakeMainWindow : public IMainWindowHost {
public:
    // These bounds turn up again as attributes of the saved window element, for example left="10"
    // and height="600".
    bool maximized = false;
    int left = 10, top = 20, width = 800, height = 600;
    std::vector<std::string> loaded;   // the `value` texts handed to LoadToolbarPositions

    bool IsMaximized() override { return maximized; }
    void GetBounds(int& l, int& t, int& w, int& h) override
    {
        l = left;
        t = top;
        w = width;
        h = height;
    }
    // Writes one toolbar with the single value 3, which the tests look for in the saved XML and
    // again when the profile is read back.
    void SaveToolbarPositions(FlowCore::TWinControl*, PLCore::CXmlNode node) override
    {
        PLCore::CXmlNode bar = PLCore::AddElement(node, "toolbar");
        PLCore::AddAttribute(bar, "name", "Main");
        PLCore::CXmlNode value = PLCore::AddElement(bar, "value");
        PLCore::AddAttribute(value, "name", "DockRow");
        PLCore::AddAttribute(value, "value", 3);
    }
    void LoadToolbarPositions(FlowCore::TWinControl*, PLCore::CXmlNode node) override
    {
        // The path starts below the node that is passed in, so that node has to be the element
        // holding the toolbars. One entry is added per call, so the size of `loaded` counts the
        // calls.
        loaded.push_back(PLCore::GetNodeStringValue(node, "toolbar/value/@value"));
    }
};

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables point into the temporary folder, so default profile paths are formed
        // there and not in the real home of whoever runs the tests.
        env.set("HOME", home.path().c_str());
        env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
        SetMainWindowHost(&window);
    }
    // The host is registered as a raw pointer to a member of the fixture, so it has to be
    // withdrawn before the fixture is destroyed.
    void TearDown() override { SetMainWindowHost(nullptr); }

    // A saved profile of `scheme` (version 3) with the given MRU list.
    std::string SaveProfile(const std::string& file, const std::vector<std::string>& mru)
    {
        PLCore::CXMLDocument doc(true);
        EXPECT_EQ(OpenProfileDocument(doc, nullptr), 0);
        // A full path is given on purpose: the root element must carry the bare name Demo, without
        // folder or extension.
        PLCore::CXmlNode root = CreateProfileRoot(doc, "/somewhere/Demo.qms", 3);
        WriteProfileWindowState(root, nullptr, mru);
        EXPECT_EQ(doc.Save(file), 0);
        return file;
    }

    static std::string Inflate(const std::string& bytes)
    {
        // The file does not store the unpacked size in a place this helper reads, so it offers a
        // fixed 1 MiB. uncompress takes `size` as the room available and sets it to the length
        // used; a larger profile would fail the check and give an empty string.
        std::string out(1 << 20, '\0');
        uLongf size = out.size();
        // The first four bytes are the signature and are not part of the zlib stream, hence the
        // offset and the shorter length.
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                  reinterpret_cast<const Bytef*>(bytes.data() + 4),
                                  bytes.size() - 4);
        EXPECT_EQ(rc, Z_OK);
        out.resize(rc == Z_OK ? size : 0);
        return out;
    }

    // Declared first and so destroyed last: the folder is still there while the members that refer
    // to it are torn down.
    TempFolder home;
    ScopedEnv env;
    AssertCapture asserts;
    FakeMainWindow window;
};

TEST_F(ProfileFileTest, DefaultProfileLivesInTheDefaultProfilesFolderUnderTheSchemeBaseName)
{
    const std::string expected = home.path() + "/config/Orbelan/Plotara/defprofiles/Demo.plp";
    // The three names differ in folder and extension, or have neither, and must all lead to the
    // same profile.
    EXPECT_EQ(DefaultProfileFileNameOf("/opt/schemes/Demo.qms"), expected);
    EXPECT_EQ(DefaultProfileFileNameOf("Demo"), expected);
    EXPECT_EQ(DefaultProfileFileNameOf("other/place/Demo.qmz"), expected);
}

TEST_F(ProfileFileTest, SavedFileIsSignedZlibOfTheProfileXmlInOrder)
{
    const std::string file = SaveProfile(home.path() + "/p.plp", {"a.plp", "b.plp"});
    const std::string bytes = ReadFile(file);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PLP\x01", 4));
    const std::string xml = Inflate(bytes);
    EXPECT_NE(xml.find("encoding=\"windows-1251\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find('\t'), std::string::npos) << "not indented: " << xml;
    EXPECT_NE(xml.find("\"><toolbars>"), std::string::npos) << "not indented: " << xml;

    auto dom = PLCore::CXmlDom::ParseBytes(xml);
    ASSERT_TRUE(dom);
    PLCore::CXmlNode root = dom->DocumentElement();
    EXPECT_EQ(root.Name(), "profile");
    EXPECT_EQ(root.GetAttribute("scheme").value_or(""), "Demo");
    EXPECT_EQ(root.GetAttribute("version").value_or(""), "3");
    std::vector<std::string> children;
    for (const auto& child : root.ChildElements())
        children.push_back(child.Name());
    EXPECT_EQ(children, (std::vector<std::string>{"toolbars", "profiles", "window"}));
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "toolbars/toolbar[@name='Main']/value/@value"), "3");
    // XPath positions start at 1, so mru[1] is the first name in the list.
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "profiles/mru[1]/@name"), "a.plp");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "profiles/mru[2]/@name"), "b.plp");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "window/@left"), "10");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "window/@height"), "600");
}

TEST_F(ProfileFileTest, MaximisedWindowGivesEmptyWindowElementReadBackAsZeros)
{
    window.maximized = true;
    const std::string file = SaveProfile(home.path() + "/p.plp", {});
    PLCore::CXMLDocument doc(true);
    ASSERT_EQ(OpenProfileDocument(doc, file.c_str()), 0);
    PLCore::CXmlNode root = doc.Doc()->DocumentElement();
    // The element is written even for a maximised window, just without attributes. This is what
    // makes the position read back as 0 and not as kNoWindowPosition.
    EXPECT_TRUE(root.FirstChildElement("window").Attributes().empty());
    EXPECT_TRUE(root.FirstChildElement("profiles").ChildElements().empty());

    SWindowParams params;
    // Set beforehand, so that a reader that reset the whole structure would be noticed.
    params.maxWidth = 1900;
    std::vector<std::string> mru{"kept?"};
    ReadProfileWindowState(root, nullptr, mru, params);
    EXPECT_EQ(params.left, 0);
    EXPECT_EQ(params.top, 0);
    EXPECT_EQ(params.width, 0);
    EXPECT_EQ(params.height, 0);
    EXPECT_EQ(params.maxWidth, 1900) << "size limits are not the profile's";
    EXPECT_TRUE(mru.empty()) << "an empty profiles element empties the list";
    EXPECT_EQ(window.loaded, std::vector<std::string>{"3"});
}

TEST_F(ProfileFileTest, ReadingWindowToolbarsAndRecentList)
{
    struct Case {
        const char* xml;
        std::vector<std::string> mru;
        int left, top, width, height;
        // How many times the toolbars must be handed to the main window: none without a toolbars
        // element, otherwise once.
        std::size_t toolbarLoads;
    };
    // A missing window element gives kNoWindowPosition, while a window element without a left or
    // top attribute gives 0, as the third case shows. Likewise the recent list is replaced only if
    // there is a profiles element.
    const Case cases[] = {
        // No window: no size, no position; no profiles: the list stays.
        {"<profile/>", {"old"}, kNoWindowPosition, kNoWindowPosition, 0, 0, 0},
        {"<profile><window left='5' top='6' width='7' height='8'/></profile>", {"old"}, 5, 6, 7, 8, 0},
        {"<profile><window width='7'/></profile>", {"old"}, 0, 0, 7, 0, 0},
        {"<profile><toolbars><toolbar name='Main'><value name='DockRow' value='4'/></toolbar>"
         "</toolbars><profiles><mru name='x.plp'/><mru name='y.plp'/></profiles></profile>",
         {"x.plp", "y.plp"}, kNoWindowPosition, kNoWindowPosition, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        window.loaded.clear();
        auto dom = PLCore::CXmlDom::Parse(c.xml);
        ASSERT_TRUE(dom);
        SWindowParams params;
        // Starting from 99 shows that the size is reset to 0 even when the profile has no window
        // element.
        params.width = 99;
        params.height = 99;
        std::vector<std::string> mru{"old"};
        ReadProfileWindowState(dom->DocumentElement(), nullptr, mru, params);
        EXPECT_EQ(mru, c.mru);
        EXPECT_EQ(params.left, c.left);
        EXPECT_EQ(params.top, c.top);
        EXPECT_EQ(params.width, c.width);
        EXPECT_EQ(params.height, c.height);
        EXPECT_EQ(window.loaded.size(), c.toolbarLoads);
    }
    // The list is cleared before each case, so only the load of the last case is left.
    EXPECT_EQ(window.loaded, std::vector<std::string>{"4"});
}

TEST_F(ProfileFileTest, SchemeMatchIgnoresCaseAndFolderButNotVersion)
{
    struct Case {
        const char* xml;
        const char* schemeFile;
        int version;
        bool match;
    };
    // A missing version counts as 0, so it matches version 0 but not 1. The Cyrillic case shows
    // that ignoring case goes beyond ASCII, and the last one that the root element must be named
    // profile.
    const Case cases[] = {
        {"<profile scheme='Main' version='3'/>", "/other/folder/MAIN.qms", 3, true},
        {"<profile scheme='main' version='3'/>", "Main", 3, true},
        {"<profile scheme='Схема' version='1'/>", "/x/СХЕМА.qms", 1, true},
        {"<profile scheme='Main' version='2'/>", "Main.qms", 3, false},
        {"<profile scheme='Main'/>", "Main.qms", 0, true},
        {"<profile scheme='Main'/>", "Main.qms", 1, false},
        {"<profile scheme='Other' version='3'/>", "Main.qms", 3, false},
        {"<other scheme='Main' version='3'/>", "Main.qms", 3, false},
    };
    const std::string file = home.path() + "/check.plp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        PLCore::CXMLDocument doc(true);
        ASSERT_EQ(OpenProfileDocument(doc, nullptr), 0);
        PLCore::CXmlDom* dom = doc.Doc();
        auto parsed = PLCore::CXmlDom::Parse(c.xml);
        ASSERT_TRUE(parsed);
        // A node belongs to the document it was parsed in, so it is imported before it is appended
        // to this one.
        dom->DocumentNode().AppendChild(dom->ImportNode(parsed->DocumentElement()));
        ASSERT_EQ(doc.Save(file), 0);
        // The check runs on a document read back from disk, so the scheme name has also been
        // through the file's encoding.
        PLCore::CXMLDocument reread(true);
        ASSERT_EQ(OpenProfileDocument(reread, file.c_str()), 0);
        EXPECT_EQ(ProfileMatchesScheme(reread, c.schemeFile, c.version), c.match);
    }
}

// A location that takes no more bytes: the file size limit stands in for a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that the code under test can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Limit and signal handler apply to the whole process, so both are put back before anything
    // else writes a file.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(ProfileFileTest, FailedSaveKeepsThePreviousProfile)
{
    const std::string folder = home.path() + "/profiles";
    std::filesystem::create_directories(folder);
    const std::string file = SaveProfile(folder + "/p.plp", {"first.plp"});
    const std::string before = ReadFile(file);
    ASSERT_FALSE(before.empty());

    // Enough entries that the new profile cannot fit where the old one did.
    std::vector<std::string> many;
    // The multiplier makes the digits vary from entry to entry, so the list does not compress down
    // to almost nothing. The largest product, 3999 * 7919 = 31668081, fits an int.
    for (int i = 0; i < 4000; ++i)
        many.push_back("profile number " + std::to_string(i * 7919) + ".plp");
    PLCore::CXMLDocument doc(true);
    ASSERT_EQ(OpenProfileDocument(doc, nullptr), 0);
    WriteProfileWindowState(CreateProfileRoot(doc, "Demo", 3), nullptr, many);
    {
        // The old file would fit with 16 bytes to spare, so it is the larger new content that
        // fails. The limit is lifted at the end of this block.
        FileSizeLimit full(before.size() + 16);
        EXPECT_EQ(doc.Save(file), -1);
    }
    EXPECT_EQ(ReadFile(file), before);

    // Root is not held back by permission bits, so the save would not fail and this part is left
    // out.
    if (::geteuid() != 0) {
        // The file too: a writable file in a read-only folder would be rewritten in place.
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        // Neither a new file in the folder nor a write to the existing one is possible now. The
        // folder is made writable again right after, so that later clean-up can remove its
        // contents.
        EXPECT_EQ(doc.Save(file), -1);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadFile(file), before);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(ProfileFileTest, SchemeDocumentSetsSizeAndLimitsButNoPosition)
{
    auto dom = PLCore::CXmlDom::Parse(
        "<scheme width='640' height='480' minwidth='100' maxheight='900'/>");
    ASSERT_TRUE(dom);
    // The document node is passed here, whereas ReadProfileWindowState is given the root element.
    const SWindowParams p = SchemeWindowParams(dom->DocumentNode());
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(p.minWidth, 100);
    // A limit that the scheme does not give reads as 0, while the position is kNoWindowPosition
    // because a scheme sets none.
    EXPECT_EQ(p.minHeight, 0);
    EXPECT_EQ(p.maxHeight, 900);
    EXPECT_EQ(p.maxWidth, 0);
    EXPECT_EQ(p.left, kNoWindowPosition);
    EXPECT_EQ(p.top, kNoWindowPosition);

    auto bare = PLCore::CXmlDom::Parse("<scheme/>");
    const SWindowParams q = SchemeWindowParams(bare->DocumentNode());
    EXPECT_EQ(q.width, 0);
    EXPECT_EQ(q.height, 0);
}

} // namespace
