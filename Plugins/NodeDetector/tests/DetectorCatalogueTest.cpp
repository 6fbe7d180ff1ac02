// The detector manager's rules without a display: model codes, file names, the comparison of
// entries, unique names, the list's columns and the catalogue over a detectors folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "DetectorCatalogue.h"
#include "DetectorFixture.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace NodeDetector;
namespace fs = std::filesystem;

// Checks the parser field by field, for accepted codes and for refused ones, where the result is
// -1 and the fields must be empty or zero.
TEST(DetectorModelCode, Table)
{
    struct Case {
        const char* code;
        int result;
        const char* prefix;
        int number, freq;
        const char* meas;
        const char* rf;
        char measGender, rfGender;
        int variant, low, high;
    };
    // In "Д42-18-11Р" the digits 4 and 2 are number and variant, 18 is the frequency and 11 the
    // measuring connector N. Without a second digit the variant is 1, as in "Д4-18-11-12Р", and
    // the limits change from -60 and 20 to -55 and 16. A "Р" after a connector code makes that
    // side 'f'; otherwise it is 'm', even when the connector is absent. The refused rows each
    // break one thing, such as variant 3, frequency 19, a trailing "-" or a missing frequency.
    const Case cases[] = {
        {"Д42-18-11Р", 0, "Д", 4, 18, "N", "", 'f', 'm', 2, -60, 20},
        {"Д4-18-11-12Р", 0, "Д", 4, 18, "N", "SMA", 'm', 'f', 1, -55, 16},
        {"ДК2-40", 0, "ДК", 2, 40, "", "", 'm', 'm', 1, -55, 16},
        {"Д1-4-1Р-14", 0, "Д", 1, 4, "III", "K", 'f', 'm', 1, -55, 16},
        {"Д9-50-13Р-4Р", 0, "Д", 9, 50, "3.5", "2.92M", 'f', 'f', 1, -55, 16},
        {"Д43-18-11", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"Д10-18-11", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"Д4-19-11", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"ДКБ4-18", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"Д4-18-11X", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"Д4-18-11-12Р-", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"Д4-180", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"Д4", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"", -1, "", 0, 0, "", "", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SModelInfo info;
        // Leftovers from an earlier parse: the refused rows expect 0 and an empty text, so the
        // parser has to reset the fields even when it fails.
        info.FreqGHz = 99;
        info.MeasConnector = "old";
        EXPECT_EQ(ParseModelCode(c.code, info), c.result) << c.code;
        EXPECT_EQ(info.Prefix, c.prefix) << c.code;
        EXPECT_EQ(info.Number, c.number) << c.code;
        EXPECT_EQ(info.FreqGHz, c.freq) << c.code;
        EXPECT_EQ(info.MeasConnector, c.meas) << c.code;
        EXPECT_EQ(info.RfConnector, c.rf) << c.code;
        EXPECT_EQ(info.MeasGender, c.measGender) << c.code;
        EXPECT_EQ(info.RfGender, c.rfGender) << c.code;
        EXPECT_EQ(info.Variant, c.variant) << c.code;
        EXPECT_EQ(info.LowLimit, c.low) << c.code;
        EXPECT_EQ(info.HighLimit, c.high) << c.code;
    }
}

// Checks how a name is split at "_" into model and serial, first through ParseFileName and then
// through the list columns.
TEST(DetectorFileName, Table)
{
    struct Case {
        const char* file;
        const char* model;
        const char* serial;
        const char* freq;
        const char* columnsConnector;
    };
    // A number in the first part is no serial, as "12345_x.det" shows. "007" loses its zeros,
    // while the twenty nines stay whole, which a conversion to a 64-bit integer could not give.
    // "Д43-18" is taken as the model although its variant is refused, hence the frequency "0".
    // Without a model code the whole file name stands in its place.
    const Case cases[] = {
        {"abc_12345_Д4-18-11Р.det", "Д4-18-11Р", "12345", "18", "Изм.N(Р)"},
        {"12345_x.det", "12345_x.det", "", "", ""},
        {"noext", "noext", "", "", ""},
        {"x_007.det", "x_007.det", "7", "", ""},
        // More than three "_": the fourth part keeps the rest, so "9" is no serial.
        {"a_1_b_c_9.det", "a_1_b_c_9.det", "1", "", ""},
        {"a_99999999999999999999.det", "a_99999999999999999999.det", "99999999999999999999", "",
         ""},
        {"m_Д4-18-11-12Р_77.det", "Д4-18-11-12Р", "77", "18", "Изм.N/СВЧ SMA(Р)"},
        {"m_Д43-18_5.det", "Д43-18", "5", "0", ""},
    };
    for (const Case& c : cases) {
        SDet det;
        det.FileName = c.file;
        ParseFileName(det);
        EXPECT_EQ(det.Model, c.model) << c.file;
        EXPECT_EQ(det.Serial, c.serial) << c.file;
        EXPECT_EQ(det.FreqGHz, c.freq) << c.file;
        // Only name and status are set, so ListColumns has to work out the other columns from the
        // file name by itself.
        SDet bare;
        bare.FileName = c.file;
        bare.Status = "ОК";
        const auto columns = ListColumns(bare);
        EXPECT_EQ(columns[0], c.model) << c.file;
        EXPECT_EQ(columns[1], c.serial) << c.file;
        // An empty frequency leaves the column empty instead of showing half a range; "18" gives
        // "10 МГц - 18 ГГц".
        EXPECT_EQ(columns[2], *c.freq ? std::string("10 МГц - ") + c.freq + " ГГц" : "") << c.file;
        EXPECT_EQ(columns[3], c.columnsConnector) << c.file;
        EXPECT_EQ(columns[4], "ОК") << c.file;
    }
}

// With no measuring connector the text starts at the slash, so the second part must not depend on
// the first. The gender "f" is shown as "(Р)".
TEST(DetectorColumns, HeaderModelShowsEachConnectorPartByItself)
{
    SDet det;
    det.FileName = "x.det";
    det.Model = "ДК2-40";
    det.Serial = "1";
    det.FreqGHz = "40";
    det.RfConnector = "SMA";
    det.RfGender = "f";
    det.Status = "НЕТ";
    const auto columns = ListColumns(det);
    EXPECT_EQ(columns[3], "/СВЧ SMA(Р)");
    EXPECT_EQ(columns[2], "10 МГц - 40 ГГц");
}

// Steps through the four results by changing one entry pair: 0 for no relation, 1 for a chosen
// file that is the listed one, 2 for an equal serial and 3 for an equal name.
TEST(DetectorCompare, ZeroToThree)
{
    SDet existing;
    existing.FileName = "a.det";
    existing.Serial = "100";
    SDet incoming;
    incoming.FileName = "b.det";
    incoming.Serial = "200";
    EXPECT_EQ(CompareDets("/d", "/elsewhere/b.det", existing, incoming), 0);
    // The chosen path is the listed file itself, recognised despite the blanks around it and the
    // different letter case.
    EXPECT_EQ(CompareDets("/d", " /d/A.DET ", existing, incoming), 1);
    incoming.Serial = "100";
    EXPECT_EQ(CompareDets("/d", "/elsewhere/b.det", existing, incoming), 2);
    // Two "-" serials do not lead to 2 here. The names, equal once blanks and case are ignored,
    // give 3.
    incoming.Serial = "-";
    existing.Serial = "-";
    incoming.FileName = " A.det";
    EXPECT_EQ(CompareDets("/d", "/elsewhere/a.det", existing, incoming), 3);
    // Case has to be ignored for Cyrillic letters too, which a conversion limited to ASCII would
    // miss.
    incoming.FileName = "Ж.det";
    existing.FileName = "ж.det";
    EXPECT_EQ(CompareDets("/d", "/elsewhere/Ж.det", existing, incoming), 3);
    // Two empty serials are equal as texts but must not count as the same detector; with different
    // names the result is 0.
    existing.Serial.clear();
    incoming.Serial.clear();
    incoming.FileName = "c.det";
    EXPECT_EQ(CompareDets("/d", "/elsewhere/c.det", existing, incoming), 0);
}

// The clock value goes between stem and extension, the folder is dropped and the sign is left out,
// so -42 gives "x_42.det".
TEST(DetectorUniqueName, ClockAndTakenNames)
{
    EXPECT_EQ(MakeUniqueName("/home/u/x.det", 123456, nullptr), "x_123456.det");
    EXPECT_EQ(MakeUniqueName("/home/u/x.det", -42, nullptr), "x_42.det");
    EXPECT_EQ(MakeUniqueName("noext", 5, nullptr), "noext_5");
    // A doubled extension is removed completely before one is put back.
    EXPECT_EQ(MakeUniqueName("a.det.det", 1, nullptr), "a_1.det");
    // The magnitude 2147483648 does not fit in a 32-bit int, so negating the value in that type
    // would overflow.
    EXPECT_EQ(MakeUniqueName("x.det", INT32_MIN, nullptr), "x_2147483648.det");
    // Two adds in one millisecond: the second name is not the first one.
    const auto taken = [](const std::string& n) { return n == "x_7.det" || n == "x_7_1.det"; };
    // "x_7.det" and "x_7_1.det" are both taken, so the counter has to go on to 2.
    EXPECT_EQ(MakeUniqueName("x.det", 7, taken), "x_7_2.det");
}

// A detectors folder with every kind of entry.
class DetectorFolder : public ::testing::Test {
protected:
    // Runs before each test on a new temporary folder, so files deleted or added by one test are
    // not seen by the next.
    void SetUp() override
    {
        dir = home.path() + "/detectors";
        fs::create_directories(dir);
        // A folder whose name ends like a characteristic file; the scan must not list it.
        fs::create_directories(dir + "/sub.det");
        DetectorFixture::WriteVersion0(dir + "/v0.det", "#MODEL Д4-18-11Р\r\n#SERIAL 111\r\n");
        // bad.det: saved with the rows of v3.det, then its last row edited.
        DetectorFixture::CopyVersion3("v3.det", dir + "/v3.det");
        DetectorFixture::CopyVersion3("bad.det", dir + "/bad.det");
        // The right extension but no numbers, so this one must stay out of the list as well.
        WriteFile(dir + "/notes.det", "just some words\r\nand more\r\n");
    }

    TempFolder home;
    std::string dir;
};

// Five entries are in the folder and three are listed; the folder and the text file drop out.
TEST_F(DetectorFolder, ListsThreeEntriesWithStatusAndColumns)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    ASSERT_EQ(catalogue.Dets().size(), 3u);
    const int v0 = catalogue.Find("v0.det");
    const int v3 = catalogue.Find("v3.det");
    const int bad = catalogue.Find("bad.det");
    // ASSERT stops the test here, since Find gives -1 for a missing name and the lines below use
    // the result as an index.
    ASSERT_GE(v0, 0);
    ASSERT_GE(v3, 0);
    ASSERT_GE(bad, 0);
    // A version-0 file has no digest line: "ОШИБКА" in the list.
    const auto c0 = ListColumns(catalogue.Dets()[v0]);
    EXPECT_EQ(c0, (std::array<std::string, 5>{"Д4-18-11Р", "111", "10 МГц - 18 ГГц",
                                                "Изм.N(Р)", "ОШИБКА"}));
    const auto c3 = ListColumns(catalogue.Dets()[v3]);
    EXPECT_EQ(c3, (std::array<std::string, 5>{"Д42-18-11-12Р", "333", "10 МГц - 18 ГГц",
                                                "Изм.N/СВЧ SMA(Р)", "ОК"}));
    const auto cb = ListColumns(catalogue.Dets()[bad]);
    // No model is found for this file, so its name fills the first column while the serial 555 is
    // still shown.
    EXPECT_EQ(cb, (std::array<std::string, 5>{"bad.det", "555", "", "", "ОШИБКА"}));
    SDet det;
    // The two entries left out of the list are refused when read directly too.
    EXPECT_EQ(ReadDetectorInfo(dir + "/sub.det", det), -1);
    EXPECT_EQ(ReadDetectorInfo(dir + "/notes.det", det), -1);
}

TEST_F(DetectorFolder, AssignmentsAndTheirTexts)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    catalogue.ShowAssignments("v3.det", "v3.det", "v3.det");
    EXPECT_TRUE(catalogue.AllAssigned());
    EXPECT_EQ(catalogue.AssignedText(2), "Д42-18-11-12Р 333");
    // "gone.det" is not in the folder, so its input reads as not assigned instead of showing the
    // stored name.
    catalogue.ShowAssignments("v0.det", "gone.det", "bad.det");
    EXPECT_EQ(catalogue.AssignedText(0), "Д4-18-11Р 111");
    EXPECT_EQ(catalogue.AssignedText(1), "Не задано");
    // The file name stands alone here, without the serial 555 that the list shows for the same
    // entry.
    EXPECT_EQ(catalogue.AssignedText(2), "bad.det");
    EXPECT_FALSE(catalogue.AllAssigned());
}

// Adds a second temporary folder for the files to be chosen and a record of the calls made to the
// owner.
class DetectorAdd : public DetectorFolder {
protected:
    // Writes a version-0 file with two rows of its own and returns its path. The header decides
    // which serial the catalogue sees, and so which rule applies.
    std::string Outside(const std::string& name, const std::string& header)
    {
        const std::string path = outside.path() + "/" + name;
        DetectorFixture::WriteVersion0(path, header, "5\t6\r\n7\t8\r\n");
        return path;
    }
    TempFolder outside;
    // The calls in the order they came, as file name and input; an empty name means the input was
    // cleared.
    std::vector<std::pair<std::string, int>> told;
    // Has to be called before the action under test. The callback points into the fixture, which
    // outlives the catalogue local to the test.
    void Watch(CDetectorCatalogue& c)
    {
        c.OnSetDetector = [this](const std::string& n, int i) { told.emplace_back(n, i); };
    }
};

TEST_F(DetectorAdd, AddsAndRefusesWhatIsListedOrNoCharacteristic)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    const std::string chosen = Outside("new.det", "#SERIAL 900\r\n");
    // No question function is given: neither name nor serial is known in the folder, so the add
    // must succeed without asking.
    EXPECT_EQ(catalogue.Add(chosen, nullptr), CDetectorCatalogue::EAdd::Added);
    EXPECT_EQ(ReadFile(dir + "/new.det"), ReadFile(chosen));
    EXPECT_EQ(catalogue.Dets().back().FileName, "new.det");
    // The chosen file already lies in the detectors folder and is listed, so there is nothing to
    // copy.
    EXPECT_EQ(catalogue.Add(dir + "/new.det", nullptr), CDetectorCatalogue::EAdd::AlreadyListed);
    WriteFile(outside.path() + "/words.det", "no numbers here\r\n");
    EXPECT_EQ(catalogue.Add(outside.path() + "/words.det", nullptr),
              CDetectorCatalogue::EAdd::BadFormat);
    // A folder chosen in place of a file is refused in the same way as a file without numbers.
    EXPECT_EQ(catalogue.Add(outside.path(), nullptr), CDetectorCatalogue::EAdd::BadFormat);
    // Three entries from the scan plus one added; the refused attempts leave nothing behind.
    EXPECT_EQ(catalogue.Dets().size(), 4u);
}

// The name "v3.det" is taken by serial 333 while the new file has 901. These are two detectors, so
// both files stay and the new one is renamed without a question.
TEST_F(DetectorAdd, SameNameOtherSerialGetsTheTickName)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    // A fixed clock makes the new name predictable and lets the second add meet the same tick.
    catalogue.Clock = [] { return 4242; };
    const std::string chosen = Outside("v3.det", "#SERIAL 901\r\n");
    EXPECT_EQ(catalogue.Add(chosen, nullptr), CDetectorCatalogue::EAdd::Added);
    EXPECT_EQ(catalogue.Dets().back().FileName, "v3_4242.det");
    EXPECT_EQ(ReadFile(dir + "/v3_4242.det"), ReadFile(chosen));
    // The same tick again (two adds in one millisecond) must not overwrite the first copy.
    const std::string again = Outside("v3.det", "#SERIAL 902\r\n");
    // Read before the second add, to show afterwards that the first copy was not overwritten.
    const std::string first = ReadFile(dir + "/v3_4242.det");
    EXPECT_EQ(catalogue.Add(again, nullptr), CDetectorCatalogue::EAdd::Added);
    EXPECT_EQ(catalogue.Dets().back().FileName, "v3_4242_1.det");
    EXPECT_EQ(ReadFile(dir + "/v3_4242.det"), first);
}

TEST_F(DetectorAdd, SameSerialAsksToReplace)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    Watch(catalogue);
    // The file to be replaced serves inputs 1 and 2, while input 0 has another file that must not
    // be affected.
    catalogue.ShowAssignments("v0.det", "v3.det", "v3.det");
    const std::string chosen = Outside("other.det", "#SERIAL 333\r\n");
    int asked = 0;
    // A refusal must ask exactly once, leave both folders as they are and send nothing to the
    // owner.
    EXPECT_EQ(catalogue.Add(chosen, [&] { ++asked; return false; }),
              CDetectorCatalogue::EAdd::Declined);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(dir + "/v3.det"));
    EXPECT_FALSE(fs::exists(dir + "/other.det"));
    EXPECT_TRUE(told.empty());

    EXPECT_EQ(catalogue.Add(chosen, [] { return true; }), CDetectorCatalogue::EAdd::Added);
    EXPECT_FALSE(fs::exists(dir + "/v3.det"));
    EXPECT_EQ(ReadFile(dir + "/other.det"), ReadFile(chosen));
    EXPECT_EQ(catalogue.Find("v3.det"), -1);
    EXPECT_EQ(catalogue.Dets().back().FileName, "other.det");
    // Both inputs that used the replaced file are cleared, in ascending order. They do not pass to
    // the new file, and input 0 gets no call.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, int>>{{"", 1}, {"", 2}}));
    EXPECT_EQ(catalogue.AssignedText(0), "Д4-18-11Р 111");
    EXPECT_EQ(catalogue.AssignedText(1), "Не задано");
}

TEST_F(DetectorAdd, FailedCopyKeepsTheReplacedFileAndEntry)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    Watch(catalogue);
    catalogue.ShowAssignments("v3.det", "v3.det", "v3.det");
    const std::string before = ReadFile(dir + "/v3.det");
    const std::string chosen = Outside("other.det", "#SERIAL 333\r\n");
    // Stands in for a full disk and writes nothing. The old file may be removed only after the
    // copy has succeeded, otherwise this add would lose both.
    catalogue.Copy = [](const std::string&, const std::string&) { return ENOSPC; };
    const auto result = catalogue.Add(chosen, [] { return true; });
    EXPECT_EQ(result, CDetectorCatalogue::EAdd::CopyFailed);
    EXPECT_EQ(ReadFile(dir + "/v3.det"), before);
    EXPECT_GE(catalogue.Find("v3.det"), 0);
    EXPECT_TRUE(catalogue.AllAssigned());
    EXPECT_TRUE(told.empty());
}

// Name and serial both match, so the old file and the new copy share one path. Deleting the
// replaced file after the copy would delete the new one.
TEST_F(DetectorAdd, ReplacingUnderTheSameNameKeepsTheNewFile)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    const std::string chosen = Outside("v3.det", "#SERIAL 333\r\n#MODEL Д4-4\r\n");
    EXPECT_EQ(catalogue.Add(chosen, [] { return true; }), CDetectorCatalogue::EAdd::Added);
    EXPECT_EQ(ReadFile(dir + "/v3.det"), ReadFile(chosen));
    // Still three: the new entry takes the place of the old one.
    EXPECT_EQ(catalogue.Dets().size(), 3u);
}

TEST_F(DetectorAdd, RemoveDeletesTheFileAndClearsItsInputs)
{
    CDetectorCatalogue catalogue(dir);
    catalogue.Scan();
    Watch(catalogue);
    const int v3 = catalogue.Find("v3.det");
    const int bad = catalogue.Find("bad.det");
    // AssignInput does not call the owner: the record checked below holds only the call made by
    // Remove.
    catalogue.AssignInput(v3, 1);
    catalogue.AssignInput(bad, 2);
    EXPECT_TRUE(catalogue.IsUsed(v3));
    EXPECT_TRUE(catalogue.Remove(v3));
    EXPECT_FALSE(fs::exists(dir + "/v3.det"));
    EXPECT_EQ(catalogue.AssignedText(1), "Не задано");
    // The other assignment has to survive an entry leaving the list, although positions may shift.
    EXPECT_EQ(catalogue.AssignedText(2), "bad.det");
    EXPECT_EQ(told, (std::vector<std::pair<std::string, int>>{{"", 1}}));
    // Two entries are left, so index 7 is out of range and is refused.
    EXPECT_FALSE(catalogue.Remove(7));
    // The index is looked up again because Remove changed the list. Unlike AssignInput, SetInput
    // tells the owner, and "all inputs" arrives as the number 3.
    EXPECT_TRUE(catalogue.SetInput(catalogue.Find("v0.det"), 3));
    EXPECT_EQ(told.back(), (std::pair<std::string, int>{"v0.det", 3}));
}

} // namespace
