/*
 * Checks how LoadDetectorChar reads a text matrix into CSimpleMatrix, depending on the version its
 * header declares. Without a version a first column is generated, while version 3 needs a digest
 * and reports its absence. The input files live in the fixture's scratch folder, and results are
 * checked by return code, matrix contents and header text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FileTestSupport.h"
#include "OrbelanCommon/DetectorChar.h"

using namespace PLCore;

class DetectorChar : public ScratchDir {};

TEST_F(DetectorChar, VersionZeroGetsTheGeneratedColumn)
{
    const std::string f = Write("v0.txt", "! detector\r\n\r\n1\t10\r\n2\t20\r\n3\t30\r\n");
    CSimpleMatrix m;
    std::string header;
    ASSERT_EQ(LoadDetectorChar(&m, f.c_str(), &header, false), 0);
    ASSERT_EQ(m.Cols(), 3u);
    ASSERT_EQ(m.Rows(), 3u);
    EXPECT_EQ(m.GetValue(0, 0), 0);
    EXPECT_EQ(m.GetValue(0, 1), 0.298023223876953125);
    EXPECT_NEAR(m.GetValue(0, 2), 0.311217839249198, 1e-15);
    EXPECT_EQ(m.GetValue(1, 2), 3);
    EXPECT_EQ(m.GetValue(2, 0), 10);
    EXPECT_EQ(header, "! detector");

    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += std::to_string(i) + "\n";
    const std::string longer = Write("v0long.txt", rows);
    ASSERT_EQ(LoadDetectorChar(&m, longer.c_str(), nullptr, false), 0);
    // The generated column doubles every 16 rows: row 17 holds twice the value of row 1, and row
    // 33 four times. From row 1 to row 2 it grows by 2^(1/16), about 1.0443.
    EXPECT_EQ(m.GetValue(0, 17), 0.59604644775390625);
    EXPECT_EQ(m.GetValue(0, 33), 1.1920928955078125);
    EXPECT_EQ(m.GetValue(1, 39), 39);

    // A matrix already one column wider with the same rows is filled in place.
    CSimpleMatrix ready;
    ready.SetSize(3, 3);
    ready.SetValue(0, 1, 42);
    ASSERT_EQ(LoadDetectorChar(&ready, f.c_str(), nullptr, false), 0);
    // The 42 stays, so column 0 is left as the caller set it and only the columns behind it are
    // filled.
    EXPECT_EQ(ready.GetValue(0, 1), 42);
    EXPECT_EQ(ready.GetValue(2, 2), 30);
}

TEST_F(DetectorChar, VersionThreeNeedsItsDigest)
{
    CSimpleMatrix source = MakeMatrix(4, 5, 2);
    const std::string good = Path("v3.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&source, good.c_str(), "#VERSION 3\n! det", mfCrc), 0);
    CSimpleMatrix m;
    std::string header;
    ASSERT_EQ(LoadDetectorChar(&m, good.c_str(), &header, false), 0);
    EXPECT_EQ(m.Cols(), 4u);
    EXPECT_EQ(m.GetValue(3, 4), source.GetValue(3, 4));
    // The 22 characters are 11 for the version line, 6 for the header line and 5 for the start of
    // the digest line; the digest itself is not compared.
    EXPECT_EQ(header.substr(0, 22), "#VERSION 3\n! det\n#CRC ");

    const std::string text = Read(good);
    // The digest line stands behind the data, so cutting the text there keeps the rows.
    const std::string noCrc = Write("v3nocrc.txt", text.substr(0, text.find("#CRC")));
    CSimpleMatrix untouched = MakeMatrix(1, 1, 5);
    header = "old";
    EXPECT_EQ(LoadDetectorChar(&untouched, noCrc.c_str(), &header, false), -2);
    EXPECT_EQ(untouched.Cols(), 1u);
    EXPECT_EQ(header, "old");
    // With the last argument true the code is still -2, but matrix and header are handed over;
    // with false both stay as they were.
    EXPECT_EQ(LoadDetectorChar(&untouched, noCrc.c_str(), &header, true), -2);
    EXPECT_EQ(untouched.Cols(), 4u);
    EXPECT_EQ(untouched.GetValue(3, 4), source.GetValue(3, 4));
    EXPECT_EQ(header, "#VERSION 3\n! det");
}

TEST_F(DetectorChar, OtherVersionsAndBadFiles)
{
    // A version without digits loads like a file that has none, while "+03x" is read as 3 and
    // fails for want of a digest. Uneven lines win over an unsupported version: -3, not -5.
    struct Case { const char* what; const char* text; int result; };
    const Case cases[] = {
        {"version 2", "#VERSION 2\n1 2\n", -5},
        {"version -3", "#VERSION -3\n1 2\n", -5},
        {"huge version", "#VERSION 99999999999999999999999\n1 2\n", -5},
        {"version text", "#VERSION abc\n1 2\n", 0},
        {"version 03", "#VERSION +03x\n1 2\n", -2},
        {"inconsistent lines", "#VERSION 2\n1 2\n3\n", -3},
        {"no data", "#VERSION 3\n", -4},
    };
    for (const Case& c : cases) {
        const std::string f = Write("d.txt", c.text);
        CSimpleMatrix m = MakeMatrix(1, 1, 9);
        EXPECT_EQ(LoadDetectorChar(&m, f.c_str(), nullptr, false), c.result) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(m.Cols(), 1u) << c.what;
        }
    }
    CSimpleMatrix m;
    EXPECT_EQ(LoadDetectorChar(&m, Path("missing").c_str(), nullptr, false), -1);
    EXPECT_EQ(LoadDetectorChar(nullptr, Write("x", "1\n").c_str(), nullptr, false), -6);
}
