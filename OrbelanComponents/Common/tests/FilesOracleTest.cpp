// Matrix text and Touchstone files against independent readers: numpy.loadtxt and scikit-rf.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "FileTestSupport.h"
#include "OrbelanCommon/Touchstone.h"

using namespace PLCore;

namespace {

const std::string kPython = "/usr/bin/python3";

std::string Script(const char* name)
{
    return std::string(PLOTARA_SOURCE_DIR) + "/OrbelanComponents/Common/tests/oracle/" + name;
}

using Rows = std::vector<std::vector<double>>;

// Reads "<tag> <count>" and that many rows of numbers.
bool ReadBlock(std::istream& in, const char* tag, Rows& rows)
{
    std::string word;
    std::size_t count = 0;
    // On a wrong tag or an unreadable count the function returns before clearing, so the caller's
    // rows keep their old content.
    if (!(in >> word >> count) || word != tag)
        return false;
    std::string line;
    // Extraction stops right behind the count. This read drops the rest of the header line, which
    // would otherwise arrive as an empty first row and push the last one out.
    std::getline(in, line);
    rows.clear();
    // The count is tested before the read, so the loop stops without touching the next block's
    // header. "S" and "N" blocks can therefore follow each other in one stream.
    for (std::size_t i = 0; i < count && std::getline(in, line); ++i) {
        std::istringstream values(line);
        // A new stream takes the global locale. The classic one fixes the decimal point, whatever
        // a test has set globally.
        values.imbue(std::locale::classic());
        std::vector<double> row;
        double v;
        while (values >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows.size() == count;
}

// S rows hold the frequency and then real and imaginary parts in pairs. The noise rows stay empty
// when the script reports a count of zero.
struct SkrfView {
    Rows s;
    Rows noise;
};

SkrfView ReadWithSkrf(const std::string& file)
{
    SkrfView view;
    int status = 0;
    const std::string out =
        RunCommand(kPython + " " + ShellQuote(Script("skrf_dump.py")) + " " + ShellQuote(file), &status);
    EXPECT_EQ(status, 0) << out;
    const std::size_t begin = out.find("BEGIN\n");
    EXPECT_NE(begin, std::string::npos) << out;
    // ASSERT macros need a void function, so the missing marker is recorded by EXPECT and the
    // early return is written out. The empty view then fails the caller's row count check.
    if (begin == std::string::npos)
        return view;
    // 6 is the length of "BEGIN\n". Anything the interpreter or its libraries print before the
    // marker is skipped.
    std::istringstream in(out.substr(begin + 6));
    EXPECT_TRUE(ReadBlock(in, "S", view.s)) << out;
    EXPECT_TRUE(ReadBlock(in, "N", view.noise)) << out;
    return view;
}

// Values agree to `rel` relative to the frequency, to each complex pair's magnitude, and to
// each noise value.
void ExpectSameS(const ICustomMatrix<double>& m, const Rows& expected, double rel,
                 const std::string& what)
{
    // A failed ASSERT leaves this helper only, not the calling test. It has to come first because
    // the loop indexes `expected` by the matrix's own row count.
    ASSERT_EQ(m.Rows(), expected.size()) << what;
    for (std::uint32_t r = 0; r < m.Rows(); ++r) {
        ASSERT_EQ(m.Cols(), expected[r].size()) << what;
        EXPECT_NEAR(m.GetValue(0, r), expected[r][0], std::fabs(expected[r][0]) * rel) << what;
        for (std::uint32_t c = 1; c + 1 < m.Cols(); c += 2) {
            // Both parts are measured against the pair's magnitude, since a tiny part beside a
            // large one carries the large one's rounding. For the pair (1, 1e-12) and rel = 1e-9
            // each part may be off by about 1e-9.
            const double scale = std::hypot(expected[r][c], expected[r][c + 1]);
            EXPECT_NEAR(m.GetValue(c, r), expected[r][c], scale * rel) << what << " " << r << "," << c;
            EXPECT_NEAR(m.GetValue(c + 1, r), expected[r][c + 1], scale * rel)
                << what << " " << r << "," << c + 1;
        }
    }
}

// Noise columns are independent quantities, so each value is its own scale. An expected zero
// leaves no tolerance and must match exactly.
void ExpectSameNoise(const ICustomMatrix<double>& m, const Rows& expected, double rel,
                     const std::string& what)
{
    ASSERT_EQ(m.Rows(), expected.size()) << what;
    for (std::uint32_t r = 0; r < m.Rows(); ++r) {
        ASSERT_EQ(m.Cols(), expected[r].size()) << what;
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            EXPECT_NEAR(m.GetValue(c, r), expected[r][c], std::fabs(expected[r][c]) * rel)
                << what << " noise " << r << "," << c;
    }
}

} // namespace

class FilesOracle : public ScratchDir {};

TEST_F(FilesOracle, NumpyReadsOurTabFile)
{
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 20);
    CSimpleMatrix m;
    m.SetSize(4, 30);
    // Magnitudes run up to 10 * 10^20 and down below 10^-20, so a writer with a fixed number of
    // decimals would lose the small values. The comparison below is relative for the same reason.
    for (std::uint32_t c = 0; c < 4; ++c)
        for (std::uint32_t r = 0; r < 30; ++r)
            m.SetValue(c, r, mantissa(rng) * std::pow(10.0, exponent(rng)));
    const std::string p = Path("table.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), nullptr, 0), 0);
    int status = 0;
    const std::string out =
        RunCommand(kPython + " " + ShellQuote(Script("loadtxt.py")) + " " + ShellQuote(p), &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream in(out);
    std::size_t rows = 0, cols = 0;
    // The script prints the two dimensions first and then the values row by row, while the matrix
    // is addressed as (column, row).
    ASSERT_TRUE(in >> rows >> cols) << out;
    ASSERT_EQ(rows, 30u);
    ASSERT_EQ(cols, 4u);
    for (std::uint32_t r = 0; r < 30; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) {
            double v;
            ASSERT_TRUE(in >> v);
            EXPECT_NEAR(v, m.GetValue(c, r), std::fabs(m.GetValue(c, r)) * 1e-12) << r << "," << c;
        }
}

TEST_F(FilesOracle, OutsideTouchstoneFilesMatchScikitRf)
{
    const std::filesystem::path folder =
        std::filesystem::path(PLOTARA_SOURCE_DIR) / "OrbelanComponents/Common/tests/data/touchstone";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        for (char& ch : ext)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // Accepts ".s1p" to ".s9p" in either case. The third character is not checked, and
        // extensions of ten or more ports are too long to pass.
        if (ext.size() != 4 || ext[1] != 's' || ext[3] != 'p')
            continue;
        ++files;
        const std::string file = entry.path().string();
        const std::string name = entry.path().filename().string();
        CSimpleMatrix m, noise;
        std::string comment;
        int length = 0;
        ASSERT_EQ(LoadTouchstone(file.c_str(), &m, &comment, &length, &noise), 0) << name;
        // The reported length includes a terminating null: a comment of 3 characters gives 4.
        EXPECT_EQ(length, int(comment.size()) + 1) << name;
        const SkrfView expected = ReadWithSkrf(file);
        ExpectSameS(m, expected.s, 1e-9, name);
        if (expected.noise.empty())
            EXPECT_EQ(noise.Rows(), 0u) << name;
        else
            ExpectSameNoise(noise, expected.noise, 1e-9, name);
    }
    // Without this bound an empty folder would pass, as the loop would have nothing to compare.
    EXPECT_GE(files, 8);
}

TEST_F(FilesOracle, ScikitRfReadsOurFiles)
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> value(-1.5, 1.5);
    for (std::uint32_t ports = 1; ports <= 4; ++ports) {
        // One frequency column plus two columns for each of the ports * ports parameters: 3, 9, 19
        // and 33 columns for 1 to 4 ports.
        const std::uint32_t cols = 1 + 2 * ports * ports;
        CSimpleMatrix m;
        m.SetSize(cols, 25);
        for (std::uint32_t r = 0; r < 25; ++r) {
            m.SetValue(0, r, 1e7 + r * 2.5e6);
            for (std::uint32_t c = 1; c < cols; ++c)
                m.SetValue(c, r, value(rng));
        }
        CSimpleMatrix noise;
        noise.SetSize(5, 4);
        // The noise frequencies rise from 1e7 to 1.3e7. Column 3 is zero in the first row, where
        // ExpectSameNoise asks for an exact match.
        for (std::uint32_t r = 0; r < 4; ++r) {
            noise.SetValue(0, r, 1e7 + r * 1e6);
            noise.SetValue(1, r, 1.2 + 0.1 * r);
            noise.SetValue(2, r, 0.3);
            noise.SetValue(3, r, -45.25 * r);
            noise.SetValue(4, r, 0.2);
        }
        const std::string base = Path("ours" + std::to_string(ports));
        ASSERT_EQ(SaveTouchstone(base.c_str(), &m, "made by the test", ports == 2 ? &noise : nullptr), 0);
        // The base name goes in without an extension and the writer is expected to add one from
        // the port count, so "ours2" becomes "ours2.s2p". Only the two-port file is given noise
        // data.
        const std::string file = base + ".s" + std::to_string(ports) + "p";
        const SkrfView seen = ReadWithSkrf(file);
        ExpectSameS(m, seen.s, 1e-11, file);
        if (ports == 2)
            ExpectSameNoise(noise, seen.noise, 1e-11, file);
    }
}
