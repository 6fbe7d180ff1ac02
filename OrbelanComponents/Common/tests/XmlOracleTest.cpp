// Checks of the XML files against programs outside the project: xmllint and Python's zlib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Files.h"

namespace fs = std::filesystem;
using namespace PLCore;

namespace {

// Returns the command's exit code, or -1 when it was killed by a signal or could not be started. A
// program that is not installed gives the shell's 127, so the test fails instead of passing
// unnoticed.
int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Bytes(const fs::path& path)
{
    std::string bytes;
    // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Platform::ReadWholeFile(path.string(), bytes)) << path;
    return bytes;
}

} // namespace

class XmlOracle : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("plotara_xmloracle_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // Quotes the path for the shell, so spaces in the temporary directory are harmless; the path
    // itself must not contain a single quote.
    std::string Q(const char* name) const { return "'" + (dir / name).string() + "'"; }

    // A document with Cyrillic in an attribute and in text, and a character windows-1251 lacks.
    static void Fill(CXMLDocument& doc)
    {
        ASSERT_EQ(doc.Open(""), 0);
        CXmlNode root = AddElement(doc.Doc()->DocumentNode(), "profile");
        AddAttribute(root, "scheme", "Измерение <S11> & \"фаза\"");
        CXmlNode node = AddElement(root, "node", "Текст\r\nдве строки");
        AddAttribute(node, "sign", "漢");
        AddAttribute(AddElement(node, "value"), "v", 0.1);
    }
};

TEST_F(XmlOracle, XmllintReadsThePlainFileInItsDeclaredEncoding)
{
    CXMLDocument doc(true);
    Fill(doc);
    ASSERT_EQ(doc.Save((dir / "plain.qms").string()), 0);
    // With --noout only the exit code matters: 0 means that the file is well-formed and decodes as
    // declared.
    EXPECT_EQ(Shell("xmllint --noout " + Q("plain.qms")), 0);
    // xmllint re-encodes the file as UTF-8: the text must be what the document holds.
    ASSERT_EQ(Shell("xmllint --encode UTF-8 " + Q("plain.qms") + " > " + Q("lint.xml")), 0);
    const std::string lint = Bytes(dir / "lint.xml");
    EXPECT_NE(lint.find("scheme=\"Измерение &lt;S11&gt; &amp; &quot;фаза&quot;\""),
              std::string::npos) << lint;
    // The file can hold this character only as a reference, which xmllint resolves when it writes
    // UTF-8.
    EXPECT_NE(lint.find("sign=\"漢\""), std::string::npos) << lint;
    // The CR must reach xmllint as content; a raw CR LF in the file would have been read as LF
    // alone.
    EXPECT_NE(lint.find("Текст&#13;\nдве строки"), std::string::npos) << lint;
}

TEST_F(XmlOracle, PythonZlibInflatesTheCompressedFile)
{
    CXMLDocument doc(true);
    Fill(doc);
    doc.SetCompression(true);
    ASSERT_EQ(doc.Save((dir / "packed.qmz").string()), 0);
    // The packed file is the four bytes PLZ\x01 followed by an ordinary zlib stream. 78 9c is the
    // zlib header for the default compression level.
    const std::string script =
        "import sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert data[:4] == b'PLZ\\x01', data[:4]\n"
        "assert data[4:6] == b'\\x78\\x9c', data[4:6]\n"
        "open(sys.argv[2], 'wb').write(zlib.decompress(data[4:]))\n";
    std::ofstream(dir / "inflate.py") << script;
    ASSERT_EQ(Shell("/usr/bin/python3 " + Q("inflate.py") + " " + Q("packed.qmz") + " " +
                  Q("inflated.xml")),
              0);
    // Decompression must give exactly the bytes of the uncompressed form, with nothing added or
    // cut off.
    EXPECT_EQ(Bytes(dir / "inflated.xml"), doc.Doc()->EncodedXml());
    EXPECT_EQ(Shell("xmllint --noout " + Q("inflated.xml")), 0);
}

TEST_F(XmlOracle, OpensWhatPythonZlibCompressed)
{
    // Python reads the script as UTF-8 and then encodes the XML as cp1251, so the bytes match the
    // declaration.
    const std::string script =
        "import sys, zlib\n"
        "xml = '<?xml version=\"1.0\" encoding=\"windows-1251\"?><r v=\"Привет\">текст</r>'\n"
        "level = int(sys.argv[2])\n"
        "open(sys.argv[1], 'wb').write(b'PLZ\\x01' + zlib.compress(xml.encode('cp1251'), level))\n";
    std::ofstream(dir / "deflate.py") << script;
    // The level changes the second byte of the zlib header (01, 9c and da for these three), so
    // opening must not depend on the 78 9c that Save produces.
    for (const char* level : {"1", "6", "9"}) {
        ASSERT_EQ(Shell("/usr/bin/python3 " + Q("deflate.py") + " " + Q("py.qmz") + " " + level), 0);
        CXMLDocument doc(true);
        doc.SetCompression(true);
        ASSERT_EQ(doc.Open((dir / "py.qmz").string()), 0) << level;
        EXPECT_EQ(GetNodeStringValue(doc.Doc()->DocumentElement(), "@v"), "Привет");
        EXPECT_EQ(doc.Doc()->DocumentElement().Text(), "текст");
    }
}
