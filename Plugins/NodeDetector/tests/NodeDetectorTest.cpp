// The detector node in a scheme without a display: assignments through the automation object,
// the loaders, det_info, "update", a held sink and the profile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "Controller/RootSchemeManager.h"
#include "Controller/SchemeAutomation.h"
#include "DetectorFixture.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Automation.h"
#include "TestSupport/MatrixColumns.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;
using TestSupport::Columns;
namespace fs = std::filesystem;

// Runs one detector node with a source on "update" and sinks on its three matrix outputs and on
// det_info. Set assigns a file through the automation object to input 0, 1 or 2 (A, B, R) or, with
// 3, to all three, and waits for the scheme to settle. The tests then read the sinks, the boxes,
// the reports and the names stored in the profile. Sinks keep what they receive for the whole
// test, so counts are cumulative. Expected logarithms come from numpy and not from the node's own
// arithmetic.
Columns ColumnsOf(const FlowCore::CBasePacket* packet)
{
    return TestSupport::ColumnsOf(dynamic_cast<const FlowCore::CDoubleMatrix*>(packet));
}

// numpy's decimal logarithms of `values`.
std::vector<double> NumpyLog10(const std::vector<double>& values)
{
    std::ostringstream list;
    // Seventeen significant digits are enough for a double to be read back exactly.
    list.precision(17);
    for (double v : values)
        list << v << ",";
    // Double numbers printed by repr read back to the same value. The single quotes keep the shell
    // from touching the brackets, and Python accepts the comma left after the last number.
    const std::string command = "/usr/bin/python3 -c 'import numpy; "
                                "[print(repr(float(x))) for x in numpy.log10([" +
                                list.str() + "])]'";
    std::vector<double> out;
    // If Python or numpy cannot run, the list stays empty without an error here, so callers check
    // its size before using it.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        double v = 0;
        while (std::fscanf(pipe, "%lf", &v) == 1)
            out.push_back(v);
        ::pclose(pipe);
    }
    return out;
}

// The node sends decimal logarithms of the first column, except for the leading 0, which stays 0.
// The other two columns pass through unchanged.
const Columns kTable{{0, 2, 5, 1000}, {1, 2, 3, 4}, {-7, -8, -9, -10}};

class DetectorNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDetector"});
        scheme->Node("d", "TNodeDetector");
        scheme->Node("upd", "TTestSource");
        for (const char* sink : {"a", "b", "r", "i"})
            scheme->Node(sink, "TTestSink");
        scheme->Wire("upd.out", "d.update")
            .Wire("d.detectorA", "a.in")
            .Wire("d.detectorB", "b.in")
            .Wire("d.detectorR", "r.in")
            .Wire("d.det_info", "i.in");
        ASSERT_EQ(scheme->Open(), 0);
        dir = FlowCore::GetPLDir(FlowCore::dirDetectors);
        fs::create_directories(dir);
        // good.det holds kTable; other.det "ДК2-40" 77 the columns {0, 10}, {1, 1}.
        WriteV3("good.det");
        WriteV3("other.det");
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
    }

    void WriteV3(const std::string& name) { DetectorFixture::CopyVersion3(name, dir + "/" + name); }

    // Asks the scheme's automation interface for member 2 with the node's name "d". The pointer is
    // null when the answer is not an object, which Set turns into E_FAIL.
    Platform::Ptr<Platform::IDispatch> Object()
    {
        using namespace Platform;
        Ptr<IDispatch> manager = Ptr<IDispatch>::adopt(scheme->Scheme().GetAutomationInterface());
        std::vector<Variant> args{Variant(std::string("d"))};
        Variant result;
        EXPECT_EQ(manager->Invoke(2, IDispatch::iid, InvokeKind::Get, args, &result, nullptr), S_OK);
        return result.type() == VarType::Object ? result.objectValue() : Ptr<IDispatch>();
    }

    // The scheme settles before this returns, so a test may look at the sinks directly. The node's
    // own result code is handed back, refusals included.
    Platform::HRESULT Set(const std::string& path, int input)
    {
        auto object = Object();
        EXPECT_TRUE(object);
        if (!object)
            return Platform::E_FAIL;
        std::vector<Platform::Variant> args{Platform::Variant(path), Platform::Variant(input)};
        const auto hr = object->Invoke(1, Platform::IDispatch::iid, Platform::InvokeKind::Method,
                                       args, nullptr, nullptr);
        EXPECT_TRUE(scheme->Settle());
        return hr;
    }

    // Only the latest packet counts; a sink that has received nothing gives empty columns.
    Columns Last(const char* sink)
    {
        const auto copies = scheme->Sink(sink).Copies();
        return copies.empty() ? Columns{} : ColumnsOf(copies.back().get());
    }
    std::string LastInfo()
    {
        const Texts texts = scheme->Packets("i");
        return texts.empty() ? std::string() : texts.back();
    }

    // The names the profile stores for A, B and R.
    Texts StoredNames()
    {
        // A new document for each call, so the names are the present ones and not added to those
        // of an earlier call.
        auto doc = PLCore::CXmlDom::Parse("<params/>");
        EXPECT_TRUE(doc);
        EXPECT_EQ(scheme->Find("d")->DoSerialize(doc->DocumentElement(), "params"), 0);
        Texts names;
        // An empty name stands for an input without a file; "?" marks a missing attribute and
        // keeps the two cases apart.
        for (const auto& element : doc->DocumentElement().SelectNodes("detectors/detector"))
            names.push_back(element.GetAttribute("filename").value_or("?"));
        return names;
    }

    std::unique_ptr<NodeScheme> scheme;
    std::string dir;
    TempFolder outside;
};

TEST(NodeDetectorLibrary, Exports) { nodetest::ExpectLibraryExports("NodeDetector", "TNodeDetector"); }

TEST_F(DetectorNode, AllInputsGetTheLogarithmicCharacteristic)
{
    ASSERT_EQ(Set(dir + "/good.det", 3), Platform::S_OK);
    // The leading 0 is left out because its logarithm is not finite, so logs[i] belongs to row i +
    // 1.
    const std::vector<double> logs = NumpyLog10({2, 5, 1000});
    ASSERT_EQ(logs.size(), 3u);
    for (const char* sink : {"a", "b", "r"}) {
        // One assignment to all inputs sends one matrix to each output, not three.
        ASSERT_EQ(scheme->Sink(sink).Count(), 1) << sink;
        const Columns got = Last(sink);
        ASSERT_EQ(got.size(), 3u) << sink;
        EXPECT_EQ(got[0][0], 0.0);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(got[0][i + 1], logs[i]) << sink << i;
        EXPECT_EQ(got[1], kTable[1]);
        EXPECT_EQ(got[2], kTable[2]);
    }
    // Inputs sharing one file are told in a single phrase; the next test shows the form with an
    // entry for each input.
    EXPECT_EQ(LastInfo(), "CStringPacket Все входы: Д4-18-11Р 123 (ОК)");
    EXPECT_EQ(scheme->Reports(), Texts{});
}

TEST_F(DetectorNode, DifferentFilesAndInputFour)
{
    ASSERT_EQ(Set(dir + "/good.det", 0), Platform::S_OK);
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: Д4-18-11Р 123 (ОК)  \tВход B: Не задано  \t"
                          "Вход R: Не задано");
    ASSERT_EQ(Set(dir + "/other.det", 2), Platform::S_OK);
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: Д4-18-11Р 123 (ОК)  \tВход B: Не задано  \t"
                          "Вход R: ДК2-40 77 (ОК)");
    // Assigning A and R sends nothing on B.
    EXPECT_EQ(scheme->Sink("b").Count(), 0);
    const int infos = scheme->Sink("i").Count();
    const int matrices = scheme->Sink("a").Count() + scheme->Sink("r").Count();
    // Input 4 is none of the inputs: refused before anything is read, nothing sent.
    ASSERT_EQ(Set(dir + "/good.det", 4), Platform::E_INVALIDARG);
    EXPECT_EQ(scheme->Sink("i").Count(), infos);
    EXPECT_EQ(scheme->Sink("a").Count() + scheme->Sink("r").Count(), matrices);
    EXPECT_EQ(scheme->Sink("b").Count(), 0);
}

TEST_F(DetectorNode, NonPositiveValueShowsTheBoxAndKeepsTheMatrix)
{
    ASSERT_EQ(Set(dir + "/good.det", 1), Platform::S_OK);
    WriteV3("zero.det"); // the columns {0, 1, 0}, {1, 1, 1}
    // A 0 is allowed in the first row only; the one in the third row has no logarithm, so the file
    // is refused.
    ASSERT_EQ(Set(dir + "/zero.det", 1), Platform::E_FAIL);
    ASSERT_EQ(scheme->Boxes().size(), 1u);
    EXPECT_EQ(scheme->Boxes()[0].text, "Неверный формат файла \"" + dir + "/zero.det\"");
    EXPECT_EQ(scheme->Boxes()[0].caption, "Ошибка при открытии файла");
    // Still the one matrix of good.det: a refused file sends nothing.
    EXPECT_EQ(scheme->Sink("b").Count(), 1);
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: Не задано  \tВход B: Д4-18-11Р 123 (ОК)  \t"
                          "Вход R: Не задано");
    // Fault: the refused name was assigned all the same and went into the profile.
    EXPECT_EQ(StoredNames(), (Texts{"", "good.det", ""}));
    // A refusal for all three inputs changes none of them, and shows one more box, not three.
    ASSERT_EQ(Set(dir + "/zero.det", 3), Platform::E_FAIL);
    EXPECT_EQ(scheme->Boxes().size(), 2u);
    EXPECT_EQ(StoredNames(), (Texts{"", "good.det", ""}));
}

// Fault: any file was copied into the folder and S_OK answered, inputs 99 and -5 included. The
// input is checked first, then the file is read as a characteristic; nothing else is copied.
TEST_F(DetectorNode, AutomationCopiesOnlyCharacteristicsForInputsThatExist)
{
    const std::string good = outside.path() + "/fresh.det";
    fs::copy_file(dir + "/good.det", good);
    // The file itself is good, so the input number alone can be the cause. The value 4 is the
    // first one past 3, which means all inputs.
    for (const int input : {99, -5, 4})
        EXPECT_EQ(Set(good, input), Platform::E_INVALIDARG) << input;
    const std::string text = outside.path() + "/passwd";
    WriteFile(text, "root:x:0:0:root:/root:/bin/bash\n");
    const std::string version = outside.path() + "/version7.det";
    WriteFile(version, "#VERSION 7\r\n\r\n1\t2\r\n3\t4\r\n");
    WriteV3("zero.det");
    const std::string zero = outside.path() + "/nought.det";
    fs::copy_file(dir + "/zero.det", zero);
    // The three files fail in different ways: no characteristic at all, a version number the
    // reader does not take, and a 0 outside the first row.
    for (const std::string& bad : {text, version, zero})
        EXPECT_EQ(Set(bad, 0), Platform::E_FAIL) << bad;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no set order. zero.det is in the list because this test put it
    // there; nought.det, the same file from outside, must be absent.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"good.det", "other.det", "zero.det"}));
    EXPECT_EQ(StoredNames(), (Texts{"", "", ""}));
    // The same file is taken once the input is valid, and the profile holds its bare name without
    // the folder.
    ASSERT_EQ(Set(good, 0), Platform::S_OK);
    EXPECT_EQ(StoredNames(), (Texts{"fresh.det", "", ""}));
}

// Fault: a file of a name the folder already holds was copied over the folder's file, which
// another input still uses. The copy gets a name of its own.
TEST_F(DetectorNode, AutomationCopyOfATakenNameGetsANewName)
{
    ASSERT_EQ(Set(dir + "/good.det", 0), Platform::S_OK);
    const std::string before = ReadFile(dir + "/good.det");
    const std::string same = outside.path() + "/good.det";
    // The same name with other contents, so an overwrite would show in the bytes of good.det.
    fs::copy_file(dir + "/other.det", same);
    ASSERT_EQ(Set(same, 1), Platform::S_OK);
    EXPECT_EQ(ReadFile(dir + "/good.det"), before);
    const Texts stored = StoredNames();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], "good.det");
    EXPECT_NE(stored[1], "good.det");
    // rfind with position 0 matches at the start only, so this is a prefix test; what follows
    // "good_" is left open.
    EXPECT_EQ(stored[1].rfind("good_", 0), 0u) << stored[1];
    EXPECT_EQ(ReadFile(dir + "/" + stored[1]), ReadFile(same));
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: Д4-18-11Р 123 (ОК)  \tВход B: ДК2-40 77 (ОК)  \t"
                          "Вход R: Не задано");
}

TEST_F(DetectorNode, DeletedFileGivesZerosAndKeepsTheInfo)
{
    ASSERT_EQ(Set(dir + "/good.det", 3), Platform::S_OK);
    // The file goes after it has been loaded, and the profile below names it again for all three
    // inputs.
    fs::remove(dir + "/good.det");
    auto dom = PLCore::CXmlDom::Parse(
        "<params><detectors><detector filename=\"good.det\"/><detector filename=\"good.det\"/>"
        "<detector filename=\"good.det\"/></detectors></params>");
    ASSERT_TRUE(dom);
    ASSERT_EQ(scheme->Find("d")->DoDeserialize(dom->DocumentElement(), "params"), 0);
    ASSERT_TRUE(scheme->Settle());
    for (const char* sink : {"a", "b", "r"})
        EXPECT_EQ(Last(sink), (Columns{{0}, {0}})) << sink;
    // The last text still describes the characteristic read before the file was removed.
    EXPECT_EQ(LastInfo(), "CStringPacket Все входы: Д4-18-11Р 123 (ОК)");
}

TEST_F(DetectorNode, ReaderFailureSendsZerosNotAPartialMatrix)
{
    ASSERT_EQ(Set(dir + "/good.det", 0), Platform::S_OK);
    // Data lines of different lengths: the reader refuses the file.
    WriteFile(dir + "/broken.det", "1\t2\r\n3\r\n");
    // The assignment is accepted although the file cannot be read, unlike zero.det, which is
    // refused with E_FAIL.
    ASSERT_EQ(Set(dir + "/broken.det", 0), Platform::S_OK);
    // The zeros take the place of good.det's matrix, so what follows the node does not go on with
    // the old characteristic.
    EXPECT_EQ(Last("a"), (Columns{{0}, {0}}));
    // With no model or serial to show, the text falls back to the file name.
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: broken.det(НЕТ)  \tВход B: Не задано  \t"
                          "Вход R: Не задано");
    ASSERT_EQ(Set(dir + "/broken.det", 1), Platform::S_OK);
    EXPECT_EQ(Last("b"), (Columns{{0}, {0}}));
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: broken.det(НЕТ)  \tВход B: broken.det(НЕТ)  \t"
                          "Вход R: Не задано");
}

TEST_F(DetectorNode, UpdateBeforeAnyLoad)
{
    scheme->Source("upd").Send(new FlowCore::CDoublePacket(1));
    ASSERT_TRUE(scheme->Settle());
    // One report for each of the three inputs, as none has a matrix to send.
    EXPECT_EQ(scheme->Reports(), (Texts{"Matrix[input]", "Matrix[input]", "Matrix[input]"}));
    // The text after the colon is empty here, not the "not set" wording that follows a first
    // assignment.
    EXPECT_EQ(scheme->Packets("i"), Texts{"CStringPacket Все входы: "});
    EXPECT_EQ(scheme->Sink("a").Count() + scheme->Sink("b").Count() + scheme->Sink("r").Count(), 0);
}

TEST_F(DetectorNode, HeldSinkGetsOnlyTheLatest)
{
    // The sink is held before the first assignment, so that not one packet gets through early and
    // the count below is exact.
    scheme->Sink("a").Hold();
    // Fill the queue (10 packets), then two more updates wait in turn.
    ASSERT_EQ(Set(dir + "/good.det", 0), Platform::S_OK);
    // The assignment and these nine updates make the 10 packets that fill the queue.
    for (int i = 0; i < 9; ++i) {
        scheme->Source("upd").Send(new FlowCore::CDoublePacket(1));
        ASSERT_TRUE(scheme->Settle());
    }
    // Three more assignments meet a full queue, and each waiting matrix takes the place of the one
    // before. Of other, good, other only the last is sent, so the sink ends with 10 + 1 = 11
    // copies.
    ASSERT_EQ(Set(dir + "/other.det", 0), Platform::S_OK);
    ASSERT_EQ(Set(dir + "/good.det", 0), Platform::S_OK);
    ASSERT_EQ(Set(dir + "/other.det", 0), Platform::S_OK);
    scheme->Sink("a").Resume();
    ASSERT_TRUE(scheme->Settle());
    const auto copies = scheme->Sink("a").Copies();
    ASSERT_EQ(copies.size(), 11u);
    // Index 9 is the last packet from the queue and still good.det; index 10 is the one that
    // waited.
    EXPECT_EQ(ColumnsOf(copies[9].get())[1], kTable[1]);
    EXPECT_EQ(ColumnsOf(copies[10].get())[1], (std::vector<double>{1, 1}));
}

TEST_F(DetectorNode, ProfileRoundTripAndTwoElements)
{
    ASSERT_EQ(Set(dir + "/good.det", 0), Platform::S_OK);
    ASSERT_EQ(Set(dir + "/other.det", 2), Platform::S_OK);
    auto* node = scheme->Find("d");
    ASSERT_NE(node, nullptr);
    auto doc = PLCore::CXmlDom::Parse("<params/>");
    ASSERT_TRUE(doc);
    ASSERT_EQ(node->DoSerialize(doc->DocumentElement(), "params"), 0);
    const auto stored = doc->DocumentElement().SelectNodes("detectors/detector");
    // There is one element for each input in the order A, B, R, and an input without a file keeps
    // its place with an empty name.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].GetAttribute("filename").value_or("?"), "good.det");
    EXPECT_EQ(stored[1].GetAttribute("filename").value_or("?"), "");
    EXPECT_EQ(stored[2].GetAttribute("filename").value_or("?"), "other.det");

    auto two = PLCore::CXmlDom::Parse("<params><detectors><detector filename=\"other.det\"/>"
                                      "<detector filename=\"good.det\"/></detectors></params>");
    ASSERT_TRUE(two);
    // Two elements set A and B only. Input R has no element and keeps other.det.
    ASSERT_EQ(node->DoDeserialize(two->DocumentElement(), "params"), 0);
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: ДК2-40 77 (ОК)  \tВход B: Д4-18-11Р 123 (ОК)  \t"
                          "Вход R: ДК2-40 77 (ОК)");
    // The second element of this profile is empty, and B keeps good.det from the load before: an
    // empty name does not clear an input.
    ASSERT_EQ(node->DoDeserialize(doc->DocumentElement(), "params"), 0);
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(LastInfo(), "CStringPacket Вход A: Д4-18-11Р 123 (ОК)  \tВход B: Д4-18-11Р 123 (ОК)  \t"
                          "Вход R: ДК2-40 77 (ОК)");
}

TEST_F(DetectorNode, AutomationCopiesRefusesAndDetaches)
{
    // A path that does not exist is an invalid argument, not a failed read, and not even an info
    // text is sent.
    EXPECT_EQ(Set(outside.path() + "/missing.det", 3), Platform::E_INVALIDARG);
    EXPECT_EQ(scheme->Sink("i").Count(), 0);
    const std::string elsewhere = outside.path() + "/mine.det";
    fs::copy_file(dir + "/good.det", elsewhere);
    ASSERT_EQ(Set(elsewhere, 2), Platform::S_OK);
    // The name is free in the folder, so the copy keeps it.
    EXPECT_EQ(ReadFile(dir + "/mine.det"), ReadFile(elsewhere));
    EXPECT_EQ(Last("r").size(), 3u);
    // The folder's own file keeps its bytes.
    const std::string before = ReadFile(dir + "/other.det");
    struct stat statBefore{};
    ASSERT_EQ(::stat((dir + "/other.det").c_str(), &statBefore), 0);
    ASSERT_EQ(Set(dir + "/other.det", 1), Platform::S_OK);
    EXPECT_EQ(ReadFile(dir + "/other.det"), before);
    struct stat statAfter{};
    ASSERT_EQ(::stat((dir + "/other.det").c_str(), &statAfter), 0);
    // A new file of the same bytes would pass the comparison above but would have another inode
    // number.
    EXPECT_EQ(statAfter.st_ino, statBefore.st_ino) << "the file was written over";
    EXPECT_EQ(Last("b").size(), 2u);

    // The object is fetched while the scheme runs and kept past Stop; from then on its calls
    // answer E_POINTER.
    auto object = Object();
    scheme->Stop();
    std::vector<Platform::Variant> args{Platform::Variant(elsewhere), Platform::Variant(0)};
    EXPECT_EQ(object->Invoke(1, Platform::IDispatch::iid, Platform::InvokeKind::Method, args,
                             nullptr, nullptr),
              Platform::E_POINTER);
}

} // namespace

// A file without a "#VERSION" line is a version-0 characteristic: its columns are the levels
// and the first column, the detector values 2^((row - 1) / 16) x 5e6 / 2^24 with row 0 holding
// 0, is made by the reader. A plain two-column table is one: assigned over a version-3 file it
// replaces that characteristic on every input.
TEST_F(DetectorNode, PlainTwoColumnFileIsAVersionZeroCharacteristic)
{
    ASSERT_EQ(Set(dir + "/good.det", 3), Platform::S_OK);
    // Three columns now and three later, so only the values can show that the characteristic was
    // replaced.
    ASSERT_EQ(Last("a").size(), 3u);
    ASSERT_EQ(Last("a")[1], kTable[1]);
    const std::string path = outside.path() + "/plain.det";
    {
        // Binary mode writes the line ends as given, and the block closes the stream before Set
        // reads the file.
        std::ofstream f(path, std::ios::binary);
        f << "4.78\t-130\r\n4.79\t-129\r\n5.25\t-100\r\n100.5\t0\r\n";
    }
    ASSERT_EQ(Set(path, 3), Platform::S_OK);
    // Row 1 is 2^0 x 5e6 / 2^24, about 0.298, with the logarithm -0.5258; each further row adds
    // log10(2) / 16, about 0.0188. Row 0 is left out, as it holds 0.
    std::vector<double> grid;
    for (int row = 1; row < 4; ++row)
        grid.push_back(std::exp2((row - 1) / 16.0) * 5000000.0 / 16777216.0);
    const std::vector<double> logs = NumpyLog10(grid);
    ASSERT_EQ(logs.size(), 3u);
    for (const char* sink : {"a", "b", "r"}) {
        const Columns got = Last(sink);
        ASSERT_EQ(got.size(), 3u) << sink;
        ASSERT_EQ(got[0].size(), 4u) << sink;
        EXPECT_EQ(got[0][0], 0.0) << sink;
        // The grid is worked out separately here, so the tolerance leaves room for rounding in the
        // last digits.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(got[0][i + 1], logs[i], 1e-12) << sink << i;
        // The file's two columns come out as the second and third, behind the one made by the
        // reader.
        EXPECT_EQ(got[1], (std::vector<double>{4.78, 4.79, 5.25, 100.5})) << sink;
        EXPECT_EQ(got[2], (std::vector<double>{-130, -129, -100, 0})) << sink;
    }
    // The file has no header, so its name stands in for model and serial.
    EXPECT_EQ(LastInfo(), "CStringPacket Все входы: plain.det(НЕТ)");
    EXPECT_EQ(StoredNames(), (Texts{"plain.det", "plain.det", "plain.det"}));
    EXPECT_EQ(scheme->Reports(), Texts{});
}
