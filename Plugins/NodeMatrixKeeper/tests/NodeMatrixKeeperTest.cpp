// The matrix keeper in a scheme without a display: files, resend, version, the restore order,
// profiles, a held sink and a keeper feeding a keeper.
#include <cmath>
#include <filesystem>

#include "FlowCore/CommonLib.h"
#include "KeeperFixture.h"
#include "OrbelanCommon/DetectorChar.h"
#include "OrbelanCommon/Touchstone.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Text.h"

namespace keepertest {
namespace {

using namespace Platform;

// Runs a keeper between scripted sources and sinks and checks what it sends, saves, reports and
// shows in boxes. Texts sent to "load", "save", "inf" and "ctl" and matrices from the source "mat"
// go in; the table, info, file name and version come out at the sinks "m", "i", "f" and "v". A
// test makes its scheme, starts it and then sends, and clears a sink where only later packets
// count. Some tests go past the wires to the automation object or to the node's own serialize
// calls. Tables are written as lists of columns throughout.
const Columns kTable{{1e6, 2e6, 3e6}, {-1.5, -2.5, -3.5}};

TEST(NodeMatrixKeeperLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodeMatrixKeeper", "TNodeMatrixKeeper");
}

// ---------------------------------------------------------------- reader choice

struct ReaderCase {
    const char* label;
    // The node's XML element as it stands in the scheme; its `type` and `hash` attributes have a
    // say in the reader.
    const char* parameters;
    // The extension matters: where `parameters` gives no type, it is what leads to the reader.
    const char* fileName;
    int kind;   // 0 Touchstone two-port, 1 tab matrix, 2 comma matrix, 3 scrambled matrix
};

// Found by the test library through the namespace of ReaderCase; a failed case is then named by
// its label and not by its bytes.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.label; }

class ReaderChoice : public KeeperFixture, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderChoice, LoadsWithTheRightReader)
{
    const ReaderCase& c = GetParam();
    const std::string path = File(c.fileName);
    Columns expected;
    if (c.kind == 0) {
        // A two-port file: frequency, then S11, S21, S12, S22 as real and imaginary parts.
        std::unique_ptr<FlowCore::CDoubleMatrix> twoPort(
            MakeMatrix({{1e9, 2e9}, {0.5, 0.25}, {0, 0}, {0.1, 0.2}, {0, 0}, {0.1, 0.2}, {0, 0},
                        {0.5, 0.25}, {0, 0}}));
        ASSERT_EQ(PLCore::SaveTouchstone(path.c_str(), twoPort.get(), "", nullptr), 0);
        // SaveTouchstone may append the extension to a name without one; keep the name given.
        ASSERT_TRUE(std::filesystem::exists(path));
    } else {
        expected = kTable;
        // Kinds 1 and 2 are written by the same call and differ in the file name alone; only kind
        // 3 adds a flag.
        ASSERT_EQ(WriteMatrixFile(path, kTable, "", c.kind == 3 ? PLCore::mfScrambled : 0), 0);
    }
    MakeScheme(c.parameters);
    Start();
    SendText("load", path);
    ASSERT_EQ(scheme->Sink("m").Count(), 1) << ::testing::PrintToString(BoxTexts());
    const Columns loaded = LastMatrix();
    if (c.kind == 0) {
        // One frequency column and four parameters of two parts each. Values are compared with a
        // tolerance, since they have been through text.
        ASSERT_EQ(loaded.size(), 9u);
        EXPECT_NEAR(loaded[3][0], 0.1, 1e-9);
        EXPECT_NEAR(loaded[0][1], 2e9, 1e-3);
    } else {
        EXPECT_EQ(loaded, expected);
    }
    // The name goes out without its folder, although the load was given the full path.
    EXPECT_EQ(scheme->Packets("f"), Texts{std::string("CStringPacket ") + c.fileName});
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// Each row shows one rule: the extension without a type, the type winning over a foreign
// extension, an extension in capitals, the plain tab file, and scrambling read with `hash` set.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderChoice,
    ::testing::Values(
        ReaderCase{"LowerCaseS2pWithoutType", "<parameters/>", "dut.s2p", 0},
        ReaderCase{"TouchstoneTypeWithOtherName", R"(<parameters type="touchstone"/>)",
                   "dut.dat", 0},
        ReaderCase{"UpperCaseCsv", "<parameters/>", "table.CSV", 2},
        ReaderCase{"TabFile", "<parameters/>", "table.txt", 1},
        ReaderCase{"ScrambledWithHash", R"(<parameters hash="true"/>)", "table.bin", 3}));

TEST_F(KeeperFixture, ScrambledFileWithoutHashDoesNotLoad)
{
    ASSERT_EQ(WriteMatrixFile(File("t.bin"), kTable, "", PLCore::mfScrambled), 0);
    MakeScheme("<parameters/>");
    Start();
    SendText("load", File("t.bin"));
    // The same kind of file loads with `hash` in the table above. Without it nothing goes out and
    // the box names the file with its full path.
    EXPECT_EQ(scheme->Sink("m").Count(), 0);
    EXPECT_EQ(BoxTexts(), Texts{"Невозможно открыть файл " + File("t.bin")});
}

// ---------------------------------------------------------------- saving

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at the line feed and drops one carriage return before it. A line end at the very end
    // adds no empty line, while an empty line in between is kept: "a\r\n\r\nb\n" gives "a", "" and
    // "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST_F(KeeperFixture, InfoIsSavedAsCommentLinesAndBlanksAsNone)
{
    MakeScheme("<parameters/>");
    Start();
    // The table has to be in before the save, because a keeper with an empty table writes no file.
    scheme->Source("mat").Send(MakeMatrix(kTable));
    SendText("inf", "Калибровка\r\nпорт 2");
    SendText("save", File("two.txt"));
    const std::vector<std::string> two = Lines(ReadFile(File("two.txt")));
    // Matrix text files are windows-1251; a blank line ends the header.
    ASSERT_EQ(two.size(), 6u);
    EXPECT_EQ(two[0], Platform::Utf8ToCp1251("! Калибровка"));
    EXPECT_EQ(two[1], Platform::Utf8ToCp1251("! порт 2"));
    EXPECT_EQ(two[2], "");
    // Only the first digits are compared, so the test does not hang on how the rest of the row is
    // written.
    EXPECT_EQ(two[3].substr(0, 7), "1000000");

    SendText("inf", "  \r\n ");
    SendText("save", File("none.txt"));
    const std::vector<std::string> none = Lines(ReadFile(File("none.txt")));
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(none[0].substr(0, 7), "1000000");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(KeeperFixture, SavedTableLoadsBackWithItsInfo)
{
    MakeScheme("<parameters/>");
    Start();
    scheme->Source("mat").Send(MakeMatrix(kTable));
    SendText("inf", "[Таблица]\r\n#VERSION 3");
    SendText("save", File("back.txt"));
    // Cleared so that the sinks hold only what the load sends, not the packets of the table and
    // info put in above.
    scheme->Sink("m").Clear();
    scheme->Sink("i").Clear();
    SendText("load", File("back.txt"));
    EXPECT_EQ(Matrices(), std::vector<Columns>{kTable});
    // The brackets are lost on the way back, as header cleaning takes them off; the version line
    // comes through whole.
    EXPECT_EQ(scheme->Packets("i"), Texts{"CStringPacket Таблица\r\n#VERSION 3"});
}

// ---------------------------------------------------------------- detector and attenuation

// A version 3 detector file (whole matrix, digest line) with `first` as column 0.
void WriteDetectorFile(const std::string& path, const std::vector<double>& first)
{
    // The second column is filled with sevens; the tests look at column 0, which is the one the
    // detector reader changes.
    Columns columns{first, std::vector<double>(first.size(), 7.0)};
    ASSERT_EQ(WriteMatrixFile(path, columns, "#VERSION 3", PLCore::mfCrc), 0);
}

TEST_F(KeeperFixture, DetectorFileGetsDecimalLogarithmsFromRowOne)
{
    // Expected from the logarithm: 10, 100 and 1000 become 1, 2 and 3, while the 5 in row 0 is
    // left as it is.
    WriteDetectorFile(File("det.txt"), {5, 10, 100, 1000});
    MakeScheme(R"(<parameters type="detector"/>)");
    Start();
    SendText("load", File("det.txt"));
    ASSERT_EQ(scheme->Sink("m").Count(), 1) << ::testing::PrintToString(BoxTexts());
    const Columns loaded = LastMatrix();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0][0], 5.0);   // row 0 stays
    EXPECT_NEAR(loaded[0][1], 1.0, 1e-12);
    EXPECT_NEAR(loaded[0][2], 2.0, 1e-12);
    EXPECT_NEAR(loaded[0][3], 3.0, 1e-12);
    EXPECT_EQ(scheme->Packets("v"), Texts{"CDoublePacket 3"});
}

TEST_F(KeeperFixture, DetectorValueNotAboveZeroFailsAndKeepsTheTable)
{
    // The zero in row 3 has no logarithm. The rows before it are good, so a load that changed the
    // table in place would leave it half converted.
    WriteDetectorFile(File("bad.txt"), {5, 10, 100, 0, 1000});
    MakeScheme(R"(<parameters type="detector"/>)");
    Start();
    scheme->Source("mat").Send(MakeMatrix(kTable));
    // The table has to have reached the keeper before the bad load, or there would be nothing to
    // keep.
    ASSERT_TRUE(scheme->Settle());
    SendText("load", File("bad.txt"));
    // Still the one packet from the source: a failed load neither changes the table nor sends it
    // again.
    EXPECT_EQ(Matrices(), std::vector<Columns>{kTable});
    EXPECT_EQ(BoxTexts(), Texts{"Неверный формат файла \"" + File("bad.txt") + "\""});
    // The automation caller gets the code (-5 is not -1: E_FAIL) and no box.
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_TRUE(object);
    EXPECT_EQ(Call(*object, kLoad, {Variant(File("bad.txt"))}), E_FAIL);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// Fault: a detector table saved by the keeper came back 4 x 4 with column 0 regenerated and
// the logarithm column shifted. A saved detector table loads back as the same table and info,
// as a version 3 file with a digest the detector reader accepts.
TEST_F(KeeperFixture, DetectorTableSavedLoadsBackTheSame)
{
    // Three columns, so that a shift or an added column shows. Column 0 loads as 5, 1, 2 and about
    // 3.398, the logarithm of 2500.
    const Columns file{{5, 10, 100, 2.5e3}, {7, 8, 9, 10}, {-1, -2, -3, -4}};
    ASSERT_EQ(WriteMatrixFile(File("v3.det"), file, "#VERSION 3\n#SERIAL 555\n! Детектор A",
                              PLCore::mfCrc),
              0);
    MakeScheme(R"(<parameters type="detector"/>)");
    Start();
    SendText("load", File("v3.det"));
    ASSERT_EQ(scheme->Sink("m").Count(), 1) << ::testing::PrintToString(BoxTexts());
    const Columns loaded = LastMatrix();
    ASSERT_EQ(loaded.size(), 3u);
    const Texts info = scheme->Packets("i");
    ASSERT_FALSE(info.empty());

    SendText("save", File("saved.det"));
    PLCore::CSimpleMatrix reread;
    // Reads the saved file with the library's own reader, apart from the keeper, so a keeper that
    // merely understands its own files would not pass.
    EXPECT_EQ(PLCore::LoadDetectorChar(&reread, File("saved.det").c_str(), nullptr, false), 0);
    EXPECT_EQ(reread.Cols(), 3u);
    scheme->Sink("m").Clear();
    scheme->Sink("i").Clear();
    SendText("load", File("saved.det"));
    ASSERT_EQ(scheme->Sink("m").Count(), 1) << ::testing::PrintToString(BoxTexts());
    const Columns again = LastMatrix();
    ASSERT_EQ(again.size(), loaded.size());
    for (std::size_t c = 0; c < loaded.size(); ++c) {
        ASSERT_EQ(again[c].size(), loaded[c].size()) << c;
        // Loading takes logarithms once more, so equal tables mean the file holds the values from
        // before them: 10 for 1, 2500 for 3.398. The tolerance covers that way there and back.
        for (std::size_t r = 0; r < loaded[c].size(); ++r)
            EXPECT_NEAR(again[c][r], loaded[c][r], 1e-12) << c << " " << r;
    }
    EXPECT_EQ(scheme->Packets("i"), Texts{info.back()});
    EXPECT_EQ(BoxTexts(), Texts{});
}

// Fault: saving an empty table emptied the file it was saved onto.
TEST_F(KeeperFixture, AnEmptyTableWritesNothing)
{
    ASSERT_EQ(WriteMatrixFile(File("kept.txt"), kTable), 0);
    const std::string before = ReadFile(File("kept.txt"));
    MakeScheme("<parameters/>");
    Start();
    // A matrix without rows or columns is a valid packet and replaces the keeper's table.
    scheme->Source("mat").Send(new FlowCore::CDoubleMatrix);
    ASSERT_TRUE(scheme->Settle());
    SendText("save", File("kept.txt"));
    // The file is compared as a whole: it must not be opened for writing at all, since opening
    // alone could already empty it. The second save shows that no new file is created either.
    EXPECT_EQ(ReadFile(File("kept.txt")), before);
    SendText("save", File("new.txt"));
    EXPECT_FALSE(std::filesystem::exists(File("new.txt")));
}

struct AttenuationCase {
    const char* label;
    const char* fileName;
    // How many of the five columns in the file are left after the load.
    std::size_t columns;
};
void PrintTo(const AttenuationCase& c, std::ostream* out) { *out << c.label; }
class AttenuationCut : public KeeperFixture, public ::testing::WithParamInterface<AttenuationCase> {};

TEST_P(AttenuationCut, CsvKeepsTheDefinedColumns)
{
    const Columns five{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    ASSERT_EQ(WriteMatrixFile(File(GetParam().fileName), five), 0);
    // Three column elements define a table of three columns. They also give the scheme a table of
    // its own, sent at the start, which is why the sink is cleared before the load.
    MakeScheme(R"(<parameters type="attenuation">)"
               R"(<column vector="0"/><column vector="0"/><column vector="0"/></parameters>)");
    Start();
    scheme->Sink("m").Clear();
    SendText("load", File(GetParam().fileName));
    const Columns loaded = LastMatrix();
    ASSERT_EQ(loaded.size(), GetParam().columns);
    for (std::size_t c = 0; c < loaded.size(); ++c)
        EXPECT_EQ(loaded[c], five[c]);
}

// The cut goes with the csv extension in either case of letters; the tab file of the same type
// keeps its five columns.
INSTANTIATE_TEST_SUITE_P(Table, AttenuationCut,
                         ::testing::Values(AttenuationCase{"UpperCaseCsv", "att.CSV", 3},
                                           AttenuationCase{"LowerCaseCsv", "att.csv", 3},
                                           AttenuationCase{"TabFile", "att.txt", 5}));

// ---------------------------------------------------------------- S21 in dB

TEST_F(KeeperFixture, OnePortWithS21dbFailsWithItsName)
{
    // Three columns are a frequency and the two parts of S11. There is no S21 to convert, so the
    // load fails instead of giving a wrong column.
    std::unique_ptr<FlowCore::CDoubleMatrix> onePort(MakeMatrix({{1e9}, {0.5}, {0.1}}));
    ASSERT_EQ(PLCore::SaveTouchstone(File("dut.S1P").c_str(), onePort.get(), "", nullptr), 0);
    MakeScheme(R"(<parameters S21db="true"/>)");
    Start();
    SendText("load", File("dut.S1P"));
    EXPECT_EQ(scheme->Sink("m").Count(), 0);
    EXPECT_EQ(BoxTexts(), Texts{"Невозможно открыть файл " + File("dut.S1P")});
    ASSERT_EQ(scheme->Boxes().size(), 1u);
    EXPECT_EQ(scheme->Boxes()[0].caption, "Ошибка при открытии файла");
    EXPECT_EQ(scheme->Boxes()[0].icon, MsgIcon::Error);
}

TEST_F(KeeperFixture, TwoPortWithS21dbGivesFrequencyAndDecibels)
{
    // S21 stands in columns 3 and 4: 0.1 + 0i in the first row and 0 + 0.5i in the second. One row
    // has only a real part and the other only an imaginary one, so both must enter the magnitude:
    // 20 log10(0.1) is -20 dB and 20 log10(0.5) about -6.02 dB.
    std::unique_ptr<FlowCore::CDoubleMatrix> twoPort(MakeMatrix(
        {{1e9, 2e9}, {0, 0}, {0, 0}, {0.1, 0}, {0, 0.5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    ASSERT_EQ(PLCore::SaveTouchstone(File("dut.s2p").c_str(), twoPort.get(), "", nullptr), 0);
    MakeScheme(R"(<parameters S21db="true"/>)");
    Start();
    SendText("load", File("dut.s2p"));
    const Columns loaded = LastMatrix();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_NEAR(loaded[0][1], 2e9, 1e-3);
    EXPECT_NEAR(loaded[1][0], -20.0, 1e-6);
    EXPECT_NEAR(loaded[1][1], 20 * std::log10(0.5), 1e-6);
}

// Fault: a table of one column saved as a two-port file read a second column that is not there.
TEST_F(KeeperFixture, OneColumnTableIsNotSavedAsTwoPort)
{
    MakeScheme(R"(<parameters S21db="true"/>)");
    Start();
    Ptr<IDispatch> object = KeeperObject();
    ASSERT_TRUE(object);
    // SetArray with one list makes a table of a single column; a two-port file from frequency and
    // decibels needs two.
    ASSERT_EQ(Call(*object, kSetArray, {Variant(std::vector<double>{1e9, 2e9})}), S_OK);
    EXPECT_EQ(Call(*object, kSave, {Variant(File("one.s2p"))}), E_FAIL);
    // The refusal has to come before the file is created, so no empty or half-written file is
    // left.
    EXPECT_FALSE(std::filesystem::exists(File("one.s2p")));
}

// ---------------------------------------------------------------- resend, version, empty table

TEST_F(KeeperFixture, ResendSendsEverythingAgainAndOtherWordsAreReported)
{
    // The subfolder is there to show that the name sent at "f" is the last part of the path alone.
    ASSERT_EQ(WriteMatrixFile(File("sub/table.txt"), kTable, "#VERSION 3"), 0);
    MakeScheme("<parameters/>");
    Start();
    SendText("load", File("sub/table.txt"));
    SendText("ctl", "resend");
    EXPECT_EQ(Matrices(), (std::vector<Columns>{kTable, kTable}));
    EXPECT_EQ(scheme->Packets("i"), (Texts{"CStringPacket #VERSION 3", "CStringPacket #VERSION 3"}));
    EXPECT_EQ(scheme->Packets("f"), (Texts{"CStringPacket table.txt", "CStringPacket table.txt"}));
    EXPECT_EQ(scheme->Packets("v"), (Texts{"CDoublePacket 3", "CDoublePacket 3"}));
    EXPECT_EQ(scheme->Reports(), Texts{});
    // The command is matched with its case. An unknown word gives a report and sends nothing, so
    // the table count stays at two.
    SendText("ctl", "RESEND");
    EXPECT_EQ(scheme->Reports(), Texts{"1==0\r\n(Неизвестная команда)"});
    EXPECT_EQ(scheme->Sink("m").Count(), 2);
}

TEST_F(KeeperFixture, EmptyTableSendsNothingNotEvenTheInfo)
{
    MakeScheme("<parameters/>");
    Start();
    // Info arriving alone is held back: without a table none of the four outputs sends, neither
    // now nor on the resend.
    SendText("inf", "text");
    SendText("ctl", "resend");
    for (const char* sink : {"m", "i", "f", "v"})
        EXPECT_EQ(scheme->Sink(sink).Count(), 0) << sink;
}

TEST_F(KeeperFixture, VersionIsZeroWithoutTheLine)
{
    MakeScheme("<parameters/>");
    Start();
    scheme->Source("mat").Send(MakeMatrix(kTable));
    ASSERT_TRUE(scheme->Settle());
    SendText("inf", "#VERSION 7\r\nmore");
    SendText("inf", "no version");
    // One packet for each change: the bare table has no version, the first info gives 7, and the
    // second info takes it back to 0. The version follows the current info and is not remembered.
    EXPECT_EQ(scheme->Packets("v"), (Texts{"CDoublePacket 0", "CDoublePacket 7", "CDoublePacket 0"}));
    // A table that came over a wire has no file, and the empty name is sent all the same.
    EXPECT_EQ(scheme->Packets("f"), (Texts{"CStringPacket ", "CStringPacket ", "CStringPacket "}));
}

// ---------------------------------------------------------------- restore order and profiles

// Parsed documents kept for the test; Element gives the root element of `xml`.
struct XmlDocs {
    // Owns the documents the returned nodes belong to, so an XmlDocs has to outlive the nodes
    // taken from it.
    std::vector<std::unique_ptr<PLCore::CXmlDom>> docs;
    // Gives an empty node when `xml` can't be parsed.
    PLCore::CXmlNode Element(const std::string& xml)
    {
        docs.push_back(PLCore::CXmlDom::Parse(xml));
        return docs.back() ? docs.back()->DocumentElement() : PLCore::CXmlNode();
    }
};

// The first profile restore decides where the table comes from: the profile's file, else the
// `filename` setting's file, else the scheme's table (used once).
TEST_F(KeeperFixture, RestoreOrder)
{
    const Columns profileTable{{1, 2}, {10, 20}};
    const Columns settingTable{{3}, {30}};
    const Columns schemeTable{{5, 6}, {50, 60}};
    ASSERT_EQ(WriteMatrixFile(File("setting.txt"), settingTable), 0);
    struct Case {
        const char* label;
        bool profileFilePresent;
        bool settingFilePresent;
        bool settingGiven;
        Columns expected;
    };
    // The last two cases differ in whether a setting is given at all; both end at the scheme's own
    // table.
    const Case cases[] = {
        {"ProfileFilePresent", true, true, true, profileTable},
        {"ProfileFileMissingSettingUsed", false, true, true, settingTable},
        {"BothMissingSchemeTable", false, false, true, schemeTable},
        {"NoSettingSchemeTable", false, false, false, schemeTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string setting =
            c.settingGiven ? File(c.settingFilePresent ? "setting.txt" : "gone.txt") : "";
        MakeScheme(R"(<parameters filename=")" + setting +
                   R"("><column vector="5 6"/><column vector="50 60"/></parameters>)");
        Start();
        // The first run's profile names the file the user loaded.
        ASSERT_EQ(WriteMatrixFile(File("profile.txt"), profileTable), 0);
        SendText("load", File("profile.txt"));
        scheme->Stop();   // saves the default profile
        // Removed after the stop, so the saved profile still names a file that is no longer there.
        if (!c.profileFilePresent)
            std::filesystem::remove(File("profile.txt"));
        scheme->Sink("m").Clear();
        scheme->Start(true);
        ASSERT_TRUE(scheme->Settle());
        // Exactly one table: a source that was tried and not found must not send anything before
        // the next one is used.
        EXPECT_EQ(Matrices(), std::vector<Columns>{c.expected});

        if (!c.settingFilePresent) {
            // A later profile with a missing file leaves the table.
            scheme->Dialogs().clear();
            // Opens the same profile a second time, still with its file missing. The scheme's
            // table has been used up by the first restore, so nothing more is sent, and the two
            // rows already in the keeper stay.
            ASSERT_EQ(scheme->Scheme().OpenProfile(scheme->Scheme().DefaultProfileFileName().c_str(),
                                                   nullptr),
                      0);
            ASSERT_TRUE(scheme->Settle());
            EXPECT_EQ(Matrices().size(), 1u);
            Ptr<IDispatch> object = KeeperObject();
            ASSERT_TRUE(object);
            Variant rows;
            ASSERT_EQ(Call(*object, kRowCount, {}, &rows, InvokeKind::Get), S_OK);
            EXPECT_EQ(rows.intValue(), 2);
        }
        scheme->Stop();
        // All cases share one fixture, so the scheme is taken down here before the next turn makes
        // its own.
        scheme.reset();
    }
}

TEST_F(KeeperFixture, SchemeTableWithoutProfile)
{
    // The second column has no title; its values count all the same, and the table goes out at the
    // start without any profile.
    MakeScheme(R"(<parameters><column title="F" vector="1 2 3"/><column vector="4 5 6"/></parameters>)");
    Start();
    EXPECT_EQ(Matrices(), (std::vector<Columns>{Columns{{1, 2, 3}, {4, 5, 6}}}));
}

TEST_F(KeeperFixture, ProfileRoundTripWithFileNameFoldsThePath)
{
    MakeScheme("<parameters/>");
    Start();
    const std::string folderOfUser = FlowCore::GetPLDir(FlowCore::dirUser);
    ASSERT_EQ(WriteMatrixFile(folderOfUser + "/cal.txt", kTable), 0);
    SendText("load", folderOfUser + "/cal.txt");
    XmlDocs dom;
    PLCore::CXmlNode saved = dom.Element("<parameters/>");
    ASSERT_EQ(scheme->Find("k")->DoSerialize(saved, nullptr), 0);
    // A path inside the user's folder is stored with a mark in place of the folder, so the profile
    // does not depend on where that folder lies.
    EXPECT_EQ(saved.GetAttribute("filename").value_or(""), "[user]/cal.txt");
    // A table that has a file is stored by name alone, without a copy of its values.
    EXPECT_TRUE(saved.ChildElements("column").empty());

    scheme->Stop();
    scheme->Start();
    ASSERT_TRUE(scheme->Settle());
    // Cleared after the restart, so what is counted next was sent by DoDeserialize.
    scheme->Sink("m").Clear();
    scheme->Sink("f").Clear();
    ASSERT_EQ(scheme->Find("k")->DoDeserialize(saved, nullptr), 0);
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(Matrices(), std::vector<Columns>{kTable});
    EXPECT_EQ(scheme->Packets("f"), Texts{"CStringPacket cal.txt"});
}

TEST_F(KeeperFixture, ProfileRoundTripWithTableData)
{
    MakeScheme("<parameters/>");
    Start();
    // This table comes over the wire and has no file, so the profile has to carry the values and
    // the info themselves.
    scheme->Source("mat").Send(MakeMatrix(kTable));
    SendText("inf", "моя таблица");
    XmlDocs dom;
    PLCore::CXmlNode saved = dom.Element("<parameters/>");
    ASSERT_EQ(scheme->Find("k")->DoSerialize(saved, nullptr), 0);
    EXPECT_FALSE(saved.HasAttribute("filename"));
    EXPECT_EQ(saved.GetAttribute("info").value_or(""), "моя таблица");

    scheme->Stop();
    scheme->Start();
    ASSERT_TRUE(scheme->Settle());
    scheme->Sink("m").Clear();
    scheme->Sink("i").Clear();
    ASSERT_EQ(scheme->Find("k")->DoDeserialize(saved, nullptr), 0);
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(Matrices(), std::vector<Columns>{kTable});
    // Both come back from the saved element, which is the only place they are kept in here.
    EXPECT_EQ(scheme->Packets("i"), Texts{"CStringPacket моя таблица"});
}

// ---------------------------------------------------------------- blocked receivers

// Fault: a full queue was retried every 1 ms on the UI thread without limit.
TEST_F(KeeperFixture, HeldSinkBlocksNoThreadAndTheLatestTableArrives)
{
    MakeScheme("<parameters/>");
    Start();
    // Held before the first table, so that none of the thirty is taken until Resume.
    scheme->Sink("m").Hold();
    for (int i = 0; i < 30; ++i)
        scheme->Source("mat").Send(MakeMatrix({{static_cast<double>(i)}}));
    ASSERT_TRUE(scheme->Settle());   // returns: the UI thread is free
    // The source gets rid of its packets while the sink still holds, so the wait is not passed on
    // up the wire.
    ASSERT_TRUE(scheme->PumpUntil([&] { return scheme->Source("mat").Waiting() == 0; }));
    scheme->Sink("m").Resume();
    // The tables carry their number, and 29 is the last one sent. Pumping is needed because
    // delivery goes on after Resume returns.
    ASSERT_TRUE(scheme->PumpUntil([&] { return LastMatrix() == Columns{{29}}; }));
    const std::size_t count = Matrices().size();
    // Thirty would mean that every table was queued. How many get through is left open, as it
    // depends on the queue and the timing; only the last one is certain.
    EXPECT_LT(count, 30u);   // updates that waited were replaced by newer ones
    EXPECT_EQ(scheme->Reports(), Texts{});
}

// Fault: a keeper feeding a keeper hung the program once the second one's queue was full.
TEST(KeeperChain, KeeperFeedingASecondKeeper)
{
    NodeScheme scheme({"NodeMatrixKeeper"});
    scheme.Node("a", "TNodeMatrixKeeper", "<parameters/>")
        .Node("b", "TNodeMatrixKeeper", "<parameters/>")
        .Node("src", "TTestSource")
        .Node("out", "TTestSink")
        .Wire("src.out", "a.matrix")
        .Wire("a.matrix", "b.matrix")
        .Wire("b.matrix", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    // One column of two rows: the running number and a constant 1. The last table sent is
    // therefore {39, 1}.
    for (int i = 0; i < 40; ++i)
        scheme.Source("src").Send(MakeMatrix({{static_cast<double>(i), 1.0}}));
    ASSERT_TRUE(scheme.PumpUntil([&] {
        // One snapshot is taken for both the empty test and the look at the last copy. Tables may
        // be skipped on the way, so the wait is for the newest and not for forty.
        const auto copies = scheme.Sink("out").Copies();
        return !copies.empty() &&
               ColumnsOf(dynamic_cast<FlowCore::CDoubleMatrix*>(copies.back().get())) ==
                   Columns{{39, 1}};
    }));
    EXPECT_EQ(scheme.Reports(), Texts{});
}

// ---------------------------------------------------------------- without a window host

TEST_F(KeeperFixture, EditWithoutWindowHostDoesNothingAndSaysSoOnce)
{
    MakeScheme("<parameters/>");
    Start();
    scheme->Source("mat").Send(MakeMatrix(kTable));
    Send("edit", nodetest::Number(1));
    Send("edit", nodetest::Number(1));
    int said = 0;
    // Adds one for each event holding the text. Two requests were made, so a keeper that spoke
    // each time would give 2.
    for (const std::string& event : scheme->Events())
        said += event.find("редактор таблицы недоступен") != std::string::npos;
    EXPECT_EQ(said, 1);
    SendText("ctl", "resend");
    // One packet from the table and one from the resend: the refused edits have left the keeper
    // working.
    EXPECT_EQ(scheme->Sink("m").Count(), 2);
}

// ---------------------------------------------------------------- file dialogs of the inputs

TEST_F(KeeperFixture, EmptyNamesAskWithTheFileDialogs)
{
    ASSERT_EQ(WriteMatrixFile(File("pick.txt"), kTable), 0);
    MakeScheme(R"(<parameters initialdir=")" + folder.path() +
               R"(" filter="Таблицы|*.txt|Все|*.*" filter_save="" defaultext="txt"/>)");
    Start();
    // Answers are queued before the request that uses them. An empty answer, as for the first save
    // below, stands for a cancelled dialog.
    scheme->Dialogs().pushFileAnswer(File("pick.txt"));
    SendText("load", "");
    EXPECT_EQ(Matrices(), std::vector<Columns>{kTable});
    scheme->Dialogs().pushFileAnswer(std::nullopt);
    SendText("save", "");
    scheme->Dialogs().pushFileAnswer(File("saved.txt"));
    SendText("save", "");
    EXPECT_TRUE(std::filesystem::exists(File("saved.txt")));
    const auto dialogs = scheme->Dialogs().fileDialogs();
    // One open and two saves. The cancelled save ended there and did not ask again, or it would
    // have used up the answer meant for the next one.
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_FALSE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].initialDir, folder.path());
    EXPECT_EQ(dialogs[0].filter, "Таблицы|*.txt|Все|*.*");
    EXPECT_TRUE(dialogs[2].save);
    EXPECT_EQ(dialogs[2].filter, "Таблицы|*.txt|Все|*.*");   // an empty save filter takes filter
    EXPECT_EQ(dialogs[2].defaultExt, "txt");
}

// Fault: without "initialdir" the open dialog started in the program's folder.
TEST_F(KeeperFixture, DialogsWithoutAFolderStartInTheDocuments)
{
    MakeScheme("<parameters/>");
    Start();
    // Cancelled at once: the dialog is recorded with its starting folder even so, and no file is
    // needed.
    scheme->Dialogs().pushFileAnswer(std::nullopt);
    SendText("load", "");
    scheme->Dialogs().pushFileAnswer(std::nullopt);
    SendText("save", "");
    const auto dialogs = scheme->Dialogs().fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    // Both the open and the save dialog are checked; the printed flag tells which of the two
    // failed.
    for (const auto& dialog : dialogs)
        EXPECT_EQ(dialog.initialDir, FlowCore::GetPLDir(FlowCore::dirDocuments)) << dialog.save;
}

} // namespace
} // namespace keepertest
