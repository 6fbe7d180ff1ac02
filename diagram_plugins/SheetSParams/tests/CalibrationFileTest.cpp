// The calibration file reader on files written by make_k6tc.py with lxml.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalibrationFile.h"
#include "OrbelanCommon/Matrix.h"
#include "TestSupport/TempFolder.h"

namespace {

using Columns = std::vector<std::vector<double>>;

class CalibrationFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempFolder;
        const std::string command =
            "/usr/bin/python3 '" K6TC_FIXTURE_SCRIPT "' '" + s_dir->path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static Columns ColumnsOf(const PLCore::CSimpleMatrix& m)
    {
        Columns columns(m.Cols());
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            for (std::uint32_t r = 0; r < m.Rows(); ++r)
                columns[c].push_back(m.GetValue(c, r));
        return columns;
    }
    static TempFolder* s_dir;
};
TempFolder* CalibrationFile::s_dir = nullptr;

TEST_F(CalibrationFile, ReadsFilesAsTheFormatSays)
{
    struct Case {
        const char* file;
        int code;
        Columns columns;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"edge.k6tc", 0, {{1e6, 2e6, 3e6}, {0.5, 0.4, 0.3}, {0, 0.1, 0.2}}, {"S1"}},
        // A pair of zeros is dropped; the next pair is kept.
        {"zero.k6tc", 0, {{1e6, 2e6, 3e6}, {0.1, 0.2, 0.3}, {1, 1, 1}}, {"L2"}},
        // Within a pair the shorter list decides; the matrix has the shortest list's rows.
        {"unequal.k6tc", 0, {{1e6, 2e6}, {1, 2}, {4, 5}, {6, 7}, {9, 10}}, {"A1", "B2"}},
        {"shortlater.k6tc", 0, {{1e6}, {1}, {5}, {1}, {2}}, {"A1", "B2"}},
        // The name comes from the pair's second column.
        {"ports.k6tc", 0, {{1e6, 2e6, 3e6}, {1, 1, 1}, {2, 2, 2}}, {"Y2"}},
        // One frequency column: the second calibration has the same frequencies and adds its
        // pair, the third has others and is left out.
        {"two.k6tc",
         0,
         {{1e6, 2e6, 3e6}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}},
         {"A1", "B2"}},
        {"nocolumn.k6tc", -1, {}, {}},
        {"otherroot.k6tc", -1, {}, {}},
        // Reading stops at the first item that is no number; port missing: 0.
        {"text.k6tc", 0, {{1e6, 2e6}, {0.5, 0.25}, {1e-3, 0.25}}, {"T0"}},
        // A last column without a partner is ignored.
        {"lone.k6tc", 0, {{1e6, 2e6, 3e6}, {1, 2, 3}, {4, 5, 6}}, {"S1"}},
        {"missing.k6tc", -1, {}, {}},
    };
    for (const Case& c : cases) {
        PLCore::CSimpleMatrix matrix;
        std::vector<std::string> names{"kept"};
        EXPECT_EQ(SheetSParams::ReadCalibrationFile((s_dir->path() + "/" + c.file).c_str(),
                                                    &matrix, &names),
                  c.code)
            << c.file;
        EXPECT_EQ(ColumnsOf(matrix), c.columns) << c.file;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected) << c.file;
    }
}

TEST_F(CalibrationFile, NumberListsEndAtTheFirstItemThatIsNoNumber)
{
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    for (const Case& c : {Case{"", {}}, Case{"  1\t2\n3  ", {1, 2, 3}}, Case{"1 2x 3", {1}},
                          Case{"-1.5e2 .5", {-150, 0.5}}, Case{"1,5 2", {}},
                          Case{"x 1", {}}})
        EXPECT_EQ(SheetSParams::ReadNumberList(c.text), c.values) << c.text;
}

} // namespace
