/*
 * Exercises opening and saving XML documents on real files in a temporary folder. The fixture
 * writes a small sample scheme with the class under test; the tests reopen it, damage it or save
 * it again, and compare result codes, error reasons, message boxes and file bytes. A file is
 * either indented windows-1251 text or a four-byte signature followed by a zlib stream of
 * unindented text. Compression has to be switched on before Open for the packed form to be
 * recognised, and before Save for it to be written.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "TestSupport/ScriptedUi.h"

namespace fs = std::filesystem;
using namespace PLCore;

namespace {

// Signatures take exactly four bytes at the start of a packed file, so the tests cut the zlib
// stream out at offset 4.
const std::string kPlz("PLZ\x01", 4);
const std::string kPlp("PLP\x01", 4);

std::string Zlib(const std::string& data, int level = Z_DEFAULT_COMPRESSION)
{
    // compressBound gives the worst-case size. compress2 then overwrites size with the real
    // length, to which the string is cut.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string Unzlib(const std::string& data)
{
    // The buffer holds 1 MiB; a longer text would make uncompress return an error instead of Z_OK.
    std::string out(1 << 20, '\0');
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(data.data()), data.size()),
              Z_OK);
    out.resize(size);
    return out;
}

} // namespace

// Gives each test a folder for its files and a scripted interface that collects the message boxes.
// SetUp creates the folder and TearDown removes it with all its content, so no test sees files of
// another.
class XMLDocumentTest : public ::testing::Test {
protected:
    // The process id keeps test programs that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("plotara_xmldoc_" + std::to_string(::getpid()));
    ScriptedUi ui;

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override
    {
        // Entries cannot be deleted from a read-only folder, so a test that left it that way would
        // make remove_all fail.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    static std::string Bytes(const std::string& path)
    {
        std::string bytes;
        EXPECT_TRUE(Platform::ReadWholeFile(path, bytes)) << path;
        return bytes;
    }
    static void Put(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A small scheme with Cyrillic text, saved plain to `path`.
    static void SaveScheme(const std::string& path, bool compressed = false)
    {
        // An ASSERT in here leaves this function but not the calling test, so a failure to write
        // the sample is followed by failures in the test itself.
        CXMLDocument doc(true);
        // An empty name starts a new document that holds just the XML declaration.
        ASSERT_EQ(doc.Open(""), 0);
        CXmlNode scheme = AddElement(doc.Doc()->DocumentNode(), "scheme");
        AddAttribute(scheme, "name", "Схема");
        CXmlNode node = AddElement(scheme, "node");
        AddAttribute(node, "id", 1);
        AddElement(node, "param", "42");
        AddAttribute(AddElement(scheme, "node"), "id", 2);
        doc.SetCompression(compressed);
        ASSERT_EQ(doc.Save(path), 0);
    }
};

TEST_F(XMLDocumentTest, NewDocumentHasOnlyTheDeclaration)
{
    // The cast gives both list elements the type const char*; with a bare nullptr the type of the
    // list could not be deduced.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        CXMLDocument doc(true);
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(doc.Doc(), nullptr);
        EXPECT_EQ(doc.Open(name), 0);
        EXPECT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc.GetFileName(), "");
        CXmlDom* dom = doc;
        ASSERT_NE(dom, nullptr);
        EXPECT_EQ(dom->Xml(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n");
        EXPECT_FALSE(dom->DocumentElement());
    }
}

TEST_F(XMLDocumentTest, Close)
{
    CXMLDocument doc(true);
    // Close tells the two cases apart: 2 when nothing is open, 0 when a document was released. The
    // file name is forgotten with the document.
    EXPECT_EQ(doc.Close(), 2);
    SaveScheme(Path("a.qms"));
    ASSERT_EQ(doc.Open(Path("a.qms")), 0);
    EXPECT_EQ(doc.GetFileName(), Path("a.qms"));
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_EQ(doc.GetFileName(), "");
    EXPECT_EQ(doc.Close(), 2);
}

TEST_F(XMLDocumentTest, PlainSaveIsIndentedWindows1251WithCrLf)
{
    SaveScheme(Path("a.qms"));
    // The source text is UTF-8, so the expectation is converted to the encoding that the file must
    // have.
    const std::string expected = Platform::Utf8ToCp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<scheme name=\"Схема\">\r\n"
        "\t<node id=\"1\">\r\n"
        "\t\t<param>42</param>\r\n"
        "\t</node>\r\n"
        "\t<node id=\"2\"/>\r\n"
        "</scheme>\r\n");
    const std::string bytes = Bytes(Path("a.qms"));
    EXPECT_EQ(bytes, expected);
    // The same word as literal bytes, one per Cyrillic letter, so the check does not rest on the
    // conversion function alone.
    EXPECT_NE(bytes.find("name=\"\xD1\xF5\xE5\xEC\xE0\""), std::string::npos);
}

TEST_F(XMLDocumentTest, SaveOpenSaveGivesTheSameBytes)
{
    SaveScheme(Path("a.qms"));
    CXMLDocument doc(true);
    ASSERT_EQ(doc.Open(Path("a.qms")), 0);
    EXPECT_EQ(GetNodeStringValue(doc.Doc()->DocumentElement(), "@name"), "Схема");
    // The path selects an element, which has no integer value of its own, so the default 0 comes
    // back. The number is in its text node.
    EXPECT_EQ(GetNodeIntValue(doc.Doc()->DocumentElement(), "node/param", 0), 0);
    EXPECT_EQ(GetNodeIntValue(doc.Doc()->DocumentElement(), "node/param/text()", 0), 42);
    const std::string first = Bytes(Path("a.qms"));
    // With the file gone, the comparison below can succeed only if Save really writes it again.
    fs::remove(Path("a.qms"));
    ASSERT_EQ(doc.Save(), 0);   // the remembered name
    EXPECT_EQ(Bytes(Path("a.qms")), first);
    ASSERT_EQ(doc.Save(Path("b.qms")), 0);
    // Saving under a name makes it the remembered one, so the later Save without a name goes to
    // b.qms.
    EXPECT_EQ(doc.GetFileName(), Path("b.qms"));
    EXPECT_EQ(Bytes(Path("b.qms")), Bytes(Path("a.qms")));

    // Text that windows-1251 lacks survives as character references.
    AddAttribute(doc.Doc()->DocumentElement(), "note", "漢 Ж\r\n");
    ASSERT_EQ(doc.Save(), 0);
    CXMLDocument again(true);
    ASSERT_EQ(again.Open(Path("b.qms")), 0);
    // An XML parser turns raw line breaks in an attribute into spaces, so these come back only if
    // they were written as character references.
    EXPECT_EQ(GetNodeStringValue(again.Doc()->DocumentElement(), "@note"), "漢 Ж\r\n");
    ASSERT_EQ(again.Save(Path("c.qms")), 0);
    EXPECT_EQ(Bytes(Path("c.qms")), Bytes(Path("b.qms")));
}

TEST_F(XMLDocumentTest, SaveWithoutDocumentElementWritesTheDeclarationAndReportsIt)
{
    CXMLDocument doc(true);
    ASSERT_EQ(doc.Open(""), 0);
    // Result 1 is a warning rather than a failed write: one box is shown, yet the file exists and
    // holds the declaration.
    EXPECT_EQ(doc.Save(Path("empty.xml")), 1);
    EXPECT_EQ(ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(Bytes(Path("empty.xml")), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n");
}

TEST_F(XMLDocumentTest, SaveNeedsANameAndAnOpenDocument)
{
    CXMLDocument doc(true);
    ASSERT_EQ(doc.Open(""), 0);
    AddElement(doc.Doc()->DocumentNode(), "r");
    // A missing name is reported by the result alone. The single box counted below belongs to the
    // save of the closed document.
    EXPECT_EQ(doc.Save(), -1);
    CXMLDocument closed(true);
    EXPECT_EQ(closed.Save(Path("x.xml")), -1);
    EXPECT_EQ(ui.dialogs.shown().size(), 1u) << "the closed document is a broken assumption";
    EXPECT_FALSE(fs::exists(Path("x.xml")));
}

TEST_F(XMLDocumentTest, CompressedSaveIsSignatureAndOneZlibStream)
{
    CXMLDocument doc(true);
    SaveScheme(Path("a.qms"));
    ASSERT_EQ(doc.Open(Path("a.qms")), 0);
    doc.SetCompression(true);
    ASSERT_EQ(doc.Save(Path("a.qmz")), 0);
    const std::string bytes = Bytes(Path("a.qmz"));
    // This must stop the test, because substr(4) throws on a string shorter than four bytes.
    ASSERT_GT(bytes.size(), 6u);
    // 78 9C is the zlib header for the default compression level, directly after the signature.
    EXPECT_EQ(bytes.substr(0, 6), kPlz + "\x78\x9C");
    const std::string xml = Unzlib(bytes.substr(4));
    EXPECT_EQ(xml, doc.Doc()->EncodedXml());
    EXPECT_EQ(xml.find("\r\n\t"), std::string::npos) << "not pretty-printed";
    EXPECT_NE(xml.find("\xD1\xF5\xE5\xEC\xE0"), std::string::npos) << "windows-1251 inside";

    CXMLDocument back(true);
    back.SetCompression(true);
    ASSERT_EQ(back.Open(Path("a.qmz")), 0);
    EXPECT_EQ(back.Doc()->Xml(), doc.Doc()->Xml());
}

TEST_F(XMLDocumentTest, Signatures)
{
    SaveScheme(Path("a.qmz"), true);
    CXMLDocument doc(true);
    doc.SetCompression(true);
    ASSERT_EQ(doc.Open(Path("a.qmz")), 0);

    struct Case { const char* text; int result; std::string stored; };
    // The rows depend on their order. "AB" is padded with zero bytes to four; the five-character
    // text and the null pointer are refused and leave that signature in force, which the saved
    // file shows.
    const Case cases[] = {
        {"AB", 0, std::string("AB\0\0", 4)},
        {"ABCDE", -1, std::string("AB\0\0", 4)},   // unchanged
        {nullptr, -1, std::string("AB\0\0", 4)},
        {"PLP\x01", 0, kPlp},
        {"", 0, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.SetSignature(c.text), c.result) << (c.text ? c.text : "null");
        ASSERT_EQ(doc.Save(Path("s.bin")), 0);
        EXPECT_EQ(Bytes(Path("s.bin")).substr(0, 4), c.stored) << (c.text ? c.text : "null");
    }
}

TEST_F(XMLDocumentTest, OpenRecognisesTheFormByContent)
{
    SaveScheme(Path("plain.qms"));
    SaveScheme(Path("packed.qmz"), true);
    {
        CXMLDocument ab(true);
        ab.SetCompression(true);
        ASSERT_EQ(ab.Open(Path("plain.qms")), 0);
        // Changing the signature after the open gives a packed copy of the same scheme under other
        // leading bytes.
        ab.SetSignature("AB");
        ASSERT_EQ(ab.Save(Path("ab.bin")), 0);
    }
    struct Case { const char* file; bool compression; const char* signature; int result; };
    const Case cases[] = {
        {"plain.qms", true, nullptr, 0},        // plain XML with compression on
        {"packed.qmz", true, "PLP\x01", 0},     // a profile document opens a packed scheme
        {"packed.qmz", false, nullptr, 1},      // compression off: read as XML, which it is not
        {"ab.bin", true, "AB", 0},
        {"ab.bin", true, nullptr, 1},           // another signature: read as XML
    };
    for (const Case& c : cases) {
        CXMLDocument doc(false);
        // The compression flag and signature are set before Open, which uses them to choose
        // between unpacking and reading the bytes as XML.
        doc.SetCompression(c.compression);
        if (c.signature)
            doc.SetSignature(c.signature);
        EXPECT_EQ(doc.Open(Path(c.file)), c.result) << c.file;
        EXPECT_EQ(doc.IsOpen(), c.result == 0) << c.file;
        if (c.result == 0) {
            EXPECT_EQ(GetNodeStringValue(doc.Doc()->DocumentElement(), "@name"), "Схема");
        }
    }
    // These documents were created with messages off, so even the failed opens leave no box.
    EXPECT_TRUE(ui.dialogs.shown().empty());
}

TEST_F(XMLDocumentTest, DamagedCompressedDataGivesTheZlibCodeAndZlibsReason)
{
    SaveScheme(Path("a.qmz"), true);
    const std::string good = Bytes(Path("a.qmz"));
    // 70 MiB is 73400320 bytes, above the limit of 67108864, while a run of one character packs
    // into a small file.
    std::string huge(70u << 20, '<');
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        const char* reason;
    };
    // The cuts leave the stream without its end, so zlib runs out of input. The last byte belongs
    // to the checksum at the end of the stream; flipping one bit lets the data unpack but fail the
    // final comparison.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 8), Z_DATA_ERROR, "unexpected end of file"},
        {"half", good.substr(0, good.size() / 2), Z_DATA_ERROR, "unexpected end of file"},
        {"garbage", kPlz + "garbage that is no zlib stream", Z_DATA_ERROR,
         "incorrect header check"},
        {"signature only", kPlz, Z_DATA_ERROR, "unexpected end of file"},
        {"bad checksum", good.substr(0, good.size() - 1) + char(good.back() ^ 1), Z_DATA_ERROR,
         "incorrect data check"},
        {"too large", kPlz + Zlib(huge, 9), Z_MEM_ERROR,
         "the XML text is larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        for (bool show : {true, false}) {
            // The interface is shared by all rounds, so boxes of the round before are dropped
            // first.
            ui.dialogs.clear();
            Put(Path("bad.qmz"), c.bytes);
            // show decides about the box alone: result code, closed state and reason must be the
            // same with and without it.
            CXMLDocument doc(show);
            doc.SetCompression(true);
            EXPECT_EQ(doc.Open(Path("bad.qmz")), c.result) << c.name;
            EXPECT_FALSE(doc.IsOpen()) << c.name;
            EXPECT_EQ(doc.GetOpenError(), c.reason) << c.name;
            // One box with the reason, no assertion report; none at all without messages.
            const auto shown = ui.dialogs.shown();
            // ASSERT rather than EXPECT, because shown[0] is read next.
            ASSERT_EQ(shown.size(), show ? 1u : 0u) << c.name;
            if (show) {
                EXPECT_EQ(shown[0].text,
                          "Ошибка при открытии файла \"" + Path("bad.qmz") + "\"\n" + c.reason)
                    << c.name;
                EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Error) << c.name;
            }
        }
    }
}

TEST_F(XMLDocumentTest, BytesAfterTheStreamAreIgnored)
{
    SaveScheme(Path("a.qmz"), true);
    Put(Path("tail.qmz"), Bytes(Path("a.qmz")) + "trailing bytes");
    CXMLDocument doc(true);
    doc.SetCompression(true);
    EXPECT_EQ(doc.Open(Path("tail.qmz")), 0);
}

TEST_F(XMLDocumentTest, CompressedTextWithoutDeclarationIsWindows1251)
{
    // The byte C6 is "Ж" in windows-1251 but no valid UTF-8 here, so reading the text with the XML
    // default encoding would fail.
    Put(Path("nodecl.qmz"), kPlz + Zlib("<r v=\"\xC6\"/>"));
    CXMLDocument doc(true);
    doc.SetCompression(true);
    ASSERT_EQ(doc.Open(Path("nodecl.qmz")), 0);
    EXPECT_EQ(GetNodeStringValue(doc.Doc()->DocumentElement(), "@v"), "Ж");
}

TEST_F(XMLDocumentTest, OpenFailuresAndTheirMessages)
{
    // This stream unpacks without error and fails only in the XML parser, so the result is 1 and
    // not a zlib code.
    Put(Path("notxml.qmz"), kPlz + Zlib("this is not XML"));
    Put(Path("broken.xml"), "<a><b></a>");
    // The reason, for the log: the system's error text, or the parser's message and line.
    struct Case {
        const char* file;
        bool compression;
        int result;
        std::string message;
        const char* reason;
    };
    // The first two rows name the same missing file. With compression on, Open returns -1 and
    // stays silent; with it off, it returns 1 and shows a box. The reason is recorded both times.
    const Case cases[] = {
        {"missing.xml", true, -1, "", "No such file or directory"},
        {"missing.xml", false, 1, "Ошибка при открытии файла \"" + Path("missing.xml") + "\"",
         "No such file or directory"},
        {"broken.xml", true, 1, "Ошибка при открытии файла \"" + Path("broken.xml") + "\"",
         "Premature end of data in tag a line 1 (line 1)"},
        {"notxml.qmz", true, 1, "Невозможно открыть файл \"" + Path("notxml.qmz") + "\".",
         "Start tag expected, '<' not found (line 1)"},
    };
    for (const Case& c : cases) {
        for (bool show : {true, false}) {
            ui.dialogs.clear();
            CXMLDocument doc(show);
            doc.SetCompression(c.compression);
            EXPECT_EQ(doc.Open(Path(c.file)), c.result) << c.file;
            EXPECT_EQ(doc.GetOpenError(), c.reason) << c.file;
            const auto shown = ui.dialogs.shown();
            // No box is expected when messages are off, or when the row has no message although
            // they are on.
            if (!show || c.message.empty()) {
                EXPECT_TRUE(shown.empty()) << c.file;
                continue;
            }
            ASSERT_EQ(shown.size(), 1u) << c.file;
            EXPECT_EQ(shown[0].caption, "Ошибка");
            // The box gives the reason too, on a line of its own.
            EXPECT_EQ(shown[0].text, c.message + "\n" + c.reason) << c.file;
            EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Error);
            EXPECT_EQ(shown[0].buttons, Platform::MsgButtons::Ok);
        }
    }
}

TEST_F(XMLDocumentTest, FailedOpenReleasesThePreviousDocument)
{
    SaveScheme(Path("a.qms"));
    CXMLDocument doc(false);
    ASSERT_EQ(doc.Open(Path("a.qms")), 0);
    // The old document is gone even though nothing replaced it, so a caller must not use nodes of
    // it after a failed Open.
    EXPECT_EQ(doc.Open(Path("missing.qms")), 1);
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_EQ(doc.GetFileName(), "");
}

TEST_F(XMLDocumentTest, FailedSaveKeepsThePreviousFile)
{
    SaveScheme(Path("keep.qms"));
    const std::string previous = Bytes(Path("keep.qms"));
    CXMLDocument doc(true);
    ASSERT_EQ(doc.Open(Path("keep.qms")), 0);
    // The document now differs from the file, so a save that got through would change the bytes
    // compared below.
    AddElement(doc.Doc()->DocumentElement(), "more", std::string(10000, 'x').c_str());

    // A file-size limit makes writing fail part-way, as a full disk would; root is bound too.
    for (bool compressed : {false, true}) {
        doc.SetCompression(compressed);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write return an error for Save to handle.
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Both forms of the document are longer than 16 bytes. Only the soft limit is lowered, so
        // the old value can be restored without special rights.
        small.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit applies to the whole process, so the result is kept and checked after the
        // limit and the signal handler are back.
        const int result = doc.Save();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, -1) << compressed;
        EXPECT_EQ(Bytes(Path("keep.qms")), previous) << compressed;
    }
    // One entry means that the failed saves left no partial or temporary file beside keep.qms.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that is a file.
    EXPECT_EQ(doc.Save(Path("keep.qms") + "/inside.qms"), -1);
    EXPECT_EQ(Bytes(Path("keep.qms")), previous);

    // A read-only folder and file (root may write there anyway; a writable file in a read-only
    // folder would be rewritten in place).
    if (::geteuid() != 0) {
        doc.SetCompression(false);
        fs::permissions(Path("keep.qms"), fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_EQ(doc.Save(Path("keep.qms")), -1);
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(Bytes(Path("keep.qms")), previous);
    }
}
