// Model loading of every kind, and the RUN step under the device lock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "EmulatorTestSupport.h"
#include "Emulator/EmulatedDevice.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

using namespace Emulator;

namespace {

// Ends with a slash, so file names are appended directly.
const std::string kShipped = std::string(PLOTARA_BINARY_DIR) + "/bin/Data/";

// An XML S-parameter model whose column elements carry these vectors (the first is the
// frequency column).
std::string XmlModel(const std::vector<std::string>& vectors)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<model>\n<rawdata>\n";
    // Only the first vector gets the type "frequency", which the loader needs to find the rows;
    // the others are taken as data columns in their order.
    for (std::size_t i = 0; i < vectors.size(); ++i)
        xml += std::string("<column type=\"") + (i == 0 ? "frequency" : "data") +
               "\" vector=\"" + vectors[i] + "\"/>\n";
    return xml + "</rawdata>\n</model>\n";
}

// The powers are written as linear values; the loader turns them into decibels. Either string may
// be empty, to give a column without numbers.
std::string XmlTrace(const std::string& frequencies, const std::string& powers)
{
    return "<?xml version=\"1.0\"?>\n<trace><rawdata>\n"
           "<column type=\"frequency\" vector=\"" + frequencies + "\"/>\n"
           "<column type=\"NoisePower\" vector=\"" + powers + "\"/>\n"
           "</rawdata></trace>\n";
}

// Members are destroyed in reverse order, so the device goes first, while the folder with its
// files and the scripted user interface that catches message boxes still exist.
class Device : public ::testing::Test {
protected:
    ScriptedUi ui;
    TempFolder folder;
    CEmulatedDevice device;

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.path() + "/" + name;
        WriteFile(path, text);
        return path;
    }
    // Selects a mode and a sweep on the generator.
    void Setup(std::uint8_t mode, double start, double stop, int points)
    {
        CEmulator& gen = device.Generator();
        // The mode is chosen before the sweeps. Both kinds of sweep get the same range, so a test
        // need not know which one its mode reads.
        gen.SetMode(mode, 2e10);
        double a = start, b = stop, f3 = start, f4 = stop;
        int n = points, count2 = points;
        gen.SetFrequencySweep(a, b, n);
        // The sweep variables are set afresh, so the second call starts from the requested range
        // whatever the first one left in them.
        a = start, b = stop, n = points;
        gen.SetRrsSweep(a, b, n, f3, f4, count2);
    }
};

// Before any file is loaded the noise traces hold one built-in row each, 100 with -95 for hot and
// 100 with -104 for cold, while the S-parameter model is empty. GetValue takes the column first,
// then the row.
TEST_F(Device, FreshState)
{
    EXPECT_EQ(device.SParameterModel().Rows(), 0u);
    ASSERT_EQ(device.HotTrace().Rows(), 1u);
    EXPECT_EQ(device.HotTrace().GetValue(0, 0), 100.0);
    EXPECT_EQ(device.HotTrace().GetValue(1, 0), -95.0);
    EXPECT_EQ(device.ColdTrace().GetValue(1, 0), -104.0);
    EXPECT_EQ(device.Port(), 1);
    EXPECT_FALSE(device.Noise());
    EXPECT_EQ(device.Data(), GeneratedData(1));
    // No mode yet: a RUN succeeds and produces nothing.
    EXPECT_EQ(device.Measure(), 0);
    EXPECT_EQ(device.Data(), GeneratedData(1));
}

TEST_F(Device, MissingFileOrUnknownKindChangesNothing)
{
    for (int kind : {0, 1, 2, 3})
        EXPECT_EQ(device.LoadModel(folder.path() + "/none.s2p", kind), -1) << kind;
    EXPECT_EQ(device.LoadModel("", 0), -1);
    // The file exists here and its text suits the calibration reader, so the refusal comes from
    // kind 4 alone.
    EXPECT_EQ(device.LoadModel(Write("c.prn", "0 -100\n"), 4), -1);
    EXPECT_EQ(device.HotTrace().GetValue(1, 0), -95.0);
    EXPECT_TRUE(device.Calibration().Codes().empty());
}

TEST_F(Device, OnePortTouchstoneIsWidenedToNineColumns)
{
    // The file has three columns: frequency, real and imaginary part. They keep their places, and
    // the six columns of the missing parameters are filled with zeros, so one-port and two-port
    // models have the same shape.
    ASSERT_EQ(device.LoadModel(Write("load.s1p", "# Hz S RI R 50\n1e9 0.5 -0.1\n2e9 0.4 -0.2\n"),
                               mkSParameters),
              0);
    const auto& m = device.SParameterModel();
    ASSERT_EQ(m.Cols(), 9u);
    ASSERT_EQ(m.Rows(), 2u);
    EXPECT_EQ(m.GetValue(0, 1), 2e9);
    EXPECT_DOUBLE_EQ(m.GetValue(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(m.GetValue(2, 1), -0.2);
    for (std::uint32_t c = 3; c < 9; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            EXPECT_EQ(m.GetValue(c, r), 0.0) << c;
}

TEST_F(Device, CapitalExtensionIsReadAsXmlAndFails)
{
    const std::string s2p = "# Hz S RI R 50\n1e9 0.5 0 0.1 0 0.1 0 0.5 0\n";
    ASSERT_EQ(device.LoadModel(Write("model.s2p", s2p), mkSParameters), 0);
    // The extension is compared with regard to case. The same text that loads as .s2p goes to the
    // XML reader as .S2P and fails there.
    EXPECT_NE(device.LoadModel(Write("model.S2P", s2p), mkSParameters), 0);
    // The model loaded before stays.
    EXPECT_EQ(device.SParameterModel().Cols(), 9u);
    EXPECT_EQ(device.SParameterModel().Rows(), 1u);
}

TEST_F(Device, XmlModelHasSeventeenColumns)
{
    // The model has a fixed width of 17 columns, the frequency and 16 more. Only three are given
    // here, and column 16 shows that the absent ones read as zero.
    ASSERT_EQ(device.LoadModel(Write("m.xml", XmlModel({"100 200 300", "1 2 3", "4 5 6"})),
                               mkSParameters),
              0);
    const auto& m = device.SParameterModel();
    ASSERT_EQ(m.Cols(), 17u);
    ASSERT_EQ(m.Rows(), 3u);
    EXPECT_EQ(m.GetValue(0, 2), 300.0);
    EXPECT_EQ(m.GetValue(1, 1), 2.0);
    EXPECT_EQ(m.GetValue(2, 0), 4.0);
    EXPECT_EQ(m.GetValue(16, 2), 0.0);

    // Reading a vector stops at the first text that is not a number.
    ASSERT_EQ(device.LoadModel(Write("m2.xml", XmlModel({"1e3 +2e3 x 4e3", "1.5 -2"})),
                               mkSParameters),
              0);
    // The frequency vector breaks off at "x", so two rows remain and the 4e3 behind it is lost.
    // The number of frequencies sets the number of rows.
    EXPECT_EQ(device.SParameterModel().Rows(), 2u);
    EXPECT_EQ(device.SParameterModel().GetValue(0, 1), 2000.0);
    EXPECT_EQ(device.SParameterModel().GetValue(1, 1), -2.0);
}

// A column longer than the frequency column used to throw out of LoadModel (and out of the
// session manager's accept loop).
TEST_F(Device, XmlColumnLongerThanFrequencyIsCut)
{
    // Both mismatches at once: five values against two frequencies lose the last three, and the
    // single 7 is completed with a zero in the second row.
    ASSERT_EQ(device.LoadModel(Write("long.xml", XmlModel({"10 20", "1 2 3 4 5", "7"})),
                               mkSParameters),
              0);
    const auto& m = device.SParameterModel();
    ASSERT_EQ(m.Rows(), 2u);
    EXPECT_EQ(m.GetValue(1, 0), 1.0);
    EXPECT_EQ(m.GetValue(1, 1), 2.0);
    EXPECT_EQ(m.GetValue(2, 0), 7.0);
    EXPECT_EQ(m.GetValue(2, 1), 0.0);
}

TEST_F(Device, XmlModelFailures)
{
    // A good model is loaded first, so that every failure below can be checked for leaving it in
    // place.
    ASSERT_EQ(device.LoadModel(Write("good.xml", XmlModel({"1 2", "3 4"})), mkSParameters), 0);
    // Result -5 stands for XML that parses but yields no frequencies: no rawdata element, no
    // frequency column, or a vector whose first text is not a number. Text that is not XML at all
    // gives 1.
    struct {
        const char* name;
        std::string text;
        int result;
    } cases[] = {
        {"norawdata.xml", "<model><data/></model>", -5},
        {"nofrequency.xml",
         "<model><rawdata><column type=\"data\" vector=\"1 2\"/></rawdata></model>", -5},
        {"nonumber.xml", XmlModel({"x 1 2", "1 2"}), -5},
        {"notxml.dat", "100 200 300\n", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device.LoadModel(Write(c.name, c.text), mkSParameters), c.result) << c.name;
        EXPECT_EQ(device.SParameterModel().Rows(), 2u) << c.name;
        EXPECT_EQ(device.SParameterModel().GetValue(1, 1), 4.0) << c.name;
    }
    // Failures are reported by the return value alone; showing a message box is left to the
    // caller.
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(Device, XmlNoiseTraces)
{
    ASSERT_EQ(device.LoadModel(Write("hot.xml", XmlTrace("100 200 300", "1e-9 0 2e-10")),
                               mkHotTrace),
              0);
    const auto& hot = device.HotTrace();
    ASSERT_EQ(hot.Cols(), 2u);
    ASSERT_EQ(hot.Rows(), 3u);
    EXPECT_EQ(hot.GetValue(0, 2), 300.0);
    // Levels are 10 * log10(power): 1e-9 gives -90 and 2e-10 gives about -96.99. Zero power is
    // kept as minus infinity and does not make the load fail.
    EXPECT_DOUBLE_EQ(hot.GetValue(1, 0), -90.0);
    EXPECT_EQ(hot.GetValue(1, 1), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(hot.GetValue(1, 2), -96.9897, 1e-4);

    // 5 frequencies and 4 powers: refused, the old trace stays.
    EXPECT_EQ(device.LoadModel(Write("bad.xml", XmlTrace("1 2 3 4 5", "1 1 1 1")), mkColdTrace),
              -1);
    // Two empty columns agree in length but hold no row, and that is refused too.
    EXPECT_EQ(device.LoadModel(Write("none.xml", XmlTrace("", "")), mkColdTrace), -1);
    ASSERT_EQ(device.ColdTrace().Rows(), 1u);
    EXPECT_EQ(device.ColdTrace().GetValue(1, 0), -104.0);
}

TEST_F(Device, MatrixTextTraces)
{
    // The text reader skips the line starting with "!", accepts tabs between the values and CR LF
    // line ends.
    ASSERT_EQ(device.LoadModel(Write("cold.trc", "! cold\r\n10\t-100\r\n20\t-101\r\n"),
                               mkColdTrace),
              0);
    ASSERT_EQ(device.ColdTrace().Rows(), 2u);
    EXPECT_EQ(device.ColdTrace().GetValue(1, 1), -101.0);
    // A reader failure is returned and the trace stays.
    EXPECT_EQ(device.LoadModel(Write("bad.trc", "1 2\n3\n"), mkColdTrace), -3);
    EXPECT_EQ(device.ColdTrace().GetValue(1, 1), -101.0);
}

TEST_F(Device, CalibrationKind)
{
    // The second number of each line is the level; the first is the code, which runs from 0 to 160
    // in steps of 1 in the 161-line shipped table.
    EXPECT_EQ(device.LoadModel(Write("Calibr.prn", "0 -100\n160 0\n"), mkCalibration), 0);
    EXPECT_EQ(device.Calibration().Levels(), (std::vector<double>{-100.0, 0.0}));
}

TEST_F(Device, ShippedModels)
{
    ASSERT_EQ(device.LoadModel(kShipped + "DUT.s2p", mkSParameters), 0);
    ASSERT_EQ(device.LoadModel(kShipped + "hot.trc", mkHotTrace), 0);
    ASSERT_EQ(device.LoadModel(kShipped + "cold.trc", mkColdTrace), 0);
    ASSERT_EQ(device.LoadModel(kShipped + "Calibr.prn", mkCalibration), 0);
    EXPECT_EQ(device.SParameterModel().Cols(), 9u);
    EXPECT_EQ(device.SParameterModel().Rows(), 2000u);
    EXPECT_EQ(device.HotTrace().Rows(), 2000u);
    EXPECT_EQ(device.Calibration().Codes().size(), 161u);

    // The band-pass filter passes 5 GHz and stops 1 GHz and 9 GHz.
    Setup(1, 1e9, 9e9, 3);
    ASSERT_EQ(device.Measure(), 0);
    const GeneratedData& data = device.Data();
    ASSERT_EQ(data.size(), 8u);
    // Data is indexed by column, then by point. Columns 6 and 7 hold the real and imaginary part
    // of S21, so their hypotenuse is its magnitude.
    const auto s21 = [&](std::size_t p) { return std::hypot(data[6][p], data[7][p]); };
    EXPECT_LT(s21(0), 0.01);
    EXPECT_GT(s21(1), 0.9);
    EXPECT_LT(s21(2), 0.01);

    // The hot trace lies above the cold one.
    Setup(3, 1e8, 1.9e10, 5);
    ASSERT_EQ(device.Measure(), 0);
    for (std::size_t p = 0; p < 5; ++p)
        EXPECT_GT(device.Data()[0][p], device.Data()[1][p] * 2);
}

// Generator errors used to escape the RUN with the device lock held. Now they answer
// OB_PARAMETER_INCORRECT, release the lock and leave the instrument usable.
TEST_F(Device, GeneratorErrorsAnswerParameterIncorrect)
{
    ASSERT_EQ(device.LoadModel(kShipped + "DUT.s2p", mkSParameters), 0);
    Setup(1, 1e9, 2e9, 11);
    // The lock is tried from a second thread, because a lock still held by the test's own thread
    // might not look taken to that thread itself.
    const auto lockIsFree = [this] {
        bool free = false;
        std::thread other([&] {
            free = device.DeviceLock().TryLock();
            if (free)
                device.DeviceLock().Unlock();
        });
        other.join();
        return free;
    };

    // The ports on either side of the valid 1 and 2. A refused RUN keeps the eight columns but
    // empties them, so no values of an earlier run can be taken for new ones.
    for (int port : {0, 3}) {
        device.SetPort(port);
        EXPECT_EQ(device.Measure(), -32765) << port;
        ASSERT_EQ(device.Data().size(), 8u);
        for (const auto& column : device.Data())
            EXPECT_TRUE(column.empty());
        EXPECT_TRUE(lockIsFree());
    }
    device.SetPort(2);
    EXPECT_EQ(device.Measure(), 0);
    EXPECT_EQ(device.Data()[0].size(), 11u);

    // A noise trace without its level column.
    ASSERT_EQ(device.LoadModel(Write("one.trc", "100\n200\n"), mkColdTrace), 0);
    Setup(2, 1e9, 2e9, 11);
    EXPECT_EQ(device.Measure(), -32765);
    EXPECT_TRUE(lockIsFree());
}

} // namespace
