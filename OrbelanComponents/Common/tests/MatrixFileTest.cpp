/*
 * Checks saving matrices to text files and loading them again: number format, header, digest line,
 * CSV and scrambled forms, and noise source tables. FromRows and ToRows let the tests write tables
 * row by row, while the matrix calls take the column first. A load gives 0 on success, -1 for a
 * file error, -2 for a wrong digest, -3 for rows of unequal length, -4 for no data and -5 for a
 * number or line that is too large. In the failures checked here the target matrix stays as it
 * was, unless the last argument asks for the data in spite of a wrong digest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "FileTestSupport.h"
#include "GostTestSBox.h"
#include "OrbelanCommon/Matrix.h"

using namespace PLCore;

namespace {

// Records SetSize calls of a CSimpleMatrix.
class SpyMatrix : public CSimpleMatrix {
public:
    // Tests set this back to 0 after sizing the matrix themselves, so that it counts just the
    // calls made by the function under test.
    int setSizeCalls = 0;
    int SetSize(std::uint32_t cols, std::uint32_t rows) override
    {
        ++setSizeCalls;
        return CSimpleMatrix::SetSize(cols, rows);
    }
};

// The first row gives the number of columns, so at least one row is needed. A longer row further
// down would make SetValue throw.
CSimpleMatrix FromRows(const std::vector<std::vector<double>>& rows)
{
    CSimpleMatrix m;
    m.SetSize(std::uint32_t(rows[0].size()), std::uint32_t(rows.size()));
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t c = 0; c < rows[r].size(); ++c)
            m.SetValue(c, r, rows[r][c]);
    return m;
}

std::vector<std::vector<double>> ToRows(const ICustomMatrix<double>& m)
{
    std::vector<std::vector<double>> rows(m.Rows(), std::vector<double>(m.Cols()));
    for (std::uint32_t r = 0; r < m.Rows(); ++r)
        for (std::uint32_t c = 0; c < m.Cols(); ++c)
            rows[r][c] = m.GetValue(c, r);
    return rows;
}

// The tolerance is relative, one part in 10^12 of the expected value, so an expected 0 has to
// match exactly.
void ExpectRowsNear(const ICustomMatrix<double>& m, const std::vector<std::vector<double>>& rows)
{
    ASSERT_EQ(m.Rows(), rows.size());
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(m.Cols(), rows[r].size());
        for (std::uint32_t c = 0; c < rows[r].size(); ++c)
            EXPECT_NEAR(m.GetValue(c, r), rows[r][c], std::fabs(rows[r][c]) * 1e-12) << r << "," << c;
    }
}

// GostHex and the digest line in a file differ in letter case, and this brings them together. The
// cast is needed because toupper is undefined for negative char values.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

class MatrixFile : public ScratchDir {};

TEST(SimpleMatrix, SetSizeKeepsOrResetsAndIndicesAreChecked)
{
    CSimpleMatrix m;
    EXPECT_EQ(m.Cols(), 0u);
    EXPECT_EQ(m.Rows(), 0u);
    m.SetSize(3, 4);
    m.SetValue(2, 3, 7.5);
    // Setting the size it already has keeps the contents, which callers may rely on.
    EXPECT_EQ(m.SetSize(3, 4), 0);
    EXPECT_EQ(m.GetValue(2, 3), 7.5);
    m.SetSize(3, 5);
    EXPECT_EQ(m.Rows(), 5u);
    // One more row clears the whole matrix: the cell at column 2, row 3 lies inside both sizes and
    // still loses its 7.5.
    EXPECT_EQ(m.GetValue(2, 3), 0.0);
    // With 3 columns and 5 rows the last valid indices are 2 and 4, so both calls are one past the
    // end.
    EXPECT_THROW(m.GetValue(3, 0), std::out_of_range);
    EXPECT_THROW(m.SetValue(0, 5, 1), std::out_of_range);
}

TEST_F(MatrixFile, PlainSaveWritesExactlyTheRows)
{
    // Chosen for the number format of 13 significant digits: 1/3 is cut to thirteen threes, and
    // 1e15 needs more digits than that and turns to exponent form.
    const CSimpleMatrix m = FromRows({{0.1, 1234567.891}, {-2.5, 1e-20}, {1.0 / 3, 1e15}});
    const std::string p = Path("plain.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), nullptr, 0), 0);
    EXPECT_EQ(Read(p), "0.1\t1234567.891\r\n-2.5\t1e-20\r\n0.3333333333333\t1e+15\r\n");
}

TEST_F(MatrixFile, CrcLineFollowsAndCoversHeaderAndRows)
{
    const CSimpleMatrix m = FromRows({{1, 2}, {3, 4}, {5, 6}});
    const std::string p = Path("crc.txt");
    // With mfCrc an old "#CRC" line in the header is left out, since a new one is written at the
    // end. The note loses its outer blanks.
    ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), "#VERSION 3\n  ! note  \n#CRC old", mfCrc), 0);
    const std::string text = Read(p);
    const std::string body = "#VERSION 3\r\n! note\r\n\r\n1\t2\r\n3\t4\r\n5\t6\r\n\r\n#CRC ";
    ASSERT_EQ(text.substr(0, body.size()), body);
    const std::string hex = text.substr(body.size());
    // A digest of 32 bytes makes 64 hex digits. As nothing else follows them, the file ends
    // without a line break.
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // The digest input: every header line and row text, without line ends.
    EXPECT_EQ(hex, Upper(GostHex("#VERSION 3! note1\t23\t45\t6", nullptr)));

    CSimpleMatrix back;
    std::string header;
    EXPECT_EQ(LoadCustomMatrixFromFile(&back, p.c_str(), &header, mfCrc, false), 0);
    EXPECT_EQ(ToRows(back), ToRows(m));
    EXPECT_EQ(header, "#VERSION 3\n! note\n#CRC " + hex);
}

TEST_F(MatrixFile, DigestFailures)
{
    const CSimpleMatrix m = FromRows({{1.5, 2}, {3, 4}});
    const std::string p = Path("d.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), "! h", mfCrc), 0);
    const std::string good = Read(p);

    struct Case { const char* what; std::string text; };
    std::string changedDigit = good;
    // Turns 1.5 into 7.5, which is still a proper table, so the digest alone can reveal the
    // change.
    changedDigit[changedDigit.find("1.5")] = '7';
    std::string changedHeader = good;
    changedHeader[changedHeader.find('h')] = 'H';
    std::string lowerHex = good;
    // Starts behind the five characters of "#CRC ", so the mark itself stays in upper case and
    // just the digits change.
    for (std::size_t i = lowerHex.find("#CRC ") + 5; i < lowerHex.size(); ++i)
        lowerHex[i] = char(std::tolower(static_cast<unsigned char>(lowerHex[i])));
    const Case cases[] = {
        {"changed digit", changedDigit},
        {"changed header", changedHeader},
        {"lower-case digest", lowerHex},
        {"no digest line", good.substr(0, good.find("#CRC"))},
        {"empty digest", good.substr(0, good.find("#CRC") + 4)},
    };
    for (const Case& c : cases) {
        const std::string f = Write("case.txt", c.text);
        // One cell against the 2 by 2 table in the file, so that any overwriting would show in the
        // size as well.
        CSimpleMatrix target = FromRows({{9}});
        std::string header = "untouched";
        EXPECT_EQ(LoadCustomMatrixFromFile(&target, f.c_str(), &header, mfCrc, false), -2) << c.what;
        EXPECT_EQ(ToRows(target), ToRows(FromRows({{9}}))) << c.what;
        EXPECT_EQ(header, "untouched") << c.what;
        // With true as the last argument the result is still -2, but matrix and header are filled.
        // A caller has to look at the result and not at whether data arrived.
        EXPECT_EQ(LoadCustomMatrixFromFile(&target, f.c_str(), &header, mfCrc, true), -2) << c.what;
        EXPECT_EQ(target.Rows(), 2u) << c.what;
        EXPECT_EQ(header.substr(0, 3), c.what == std::string("changed header") ? "! H" : "! h");
    }
    // Without mfCrc the digest line is an ordinary header line.
    CSimpleMatrix target;
    const std::string f = Write("case.txt", changedDigit);
    EXPECT_EQ(LoadCustomMatrixFromFile(&target, f.c_str(), nullptr, 0, false), 0);
    EXPECT_EQ(target.GetValue(0, 0), 7.5);
}

TEST_F(MatrixFile, RowsAfterTheDigestLineAreNotRead)
{
    const CSimpleMatrix m = FromRows({{1, 2}});
    const std::string p = Path("after.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), nullptr, mfCrc), 0);
    // The added rows have two and three values. Had they been read, the load would have failed
    // with -3 instead of giving the single saved row.
    const std::string f = Write("after2.txt", Read(p) + "\r\n3\t4\r\n5\t6 7\r\n");
    CSimpleMatrix back;
    EXPECT_EQ(LoadCustomMatrixFromFile(&back, f.c_str(), nullptr, mfCrc, false), 0);
    EXPECT_EQ(ToRows(back), ToRows(m));
}

TEST_F(MatrixFile, HeaderLinesAreTrimmedAndBlankOnesDropped)
{
    const CSimpleMatrix m = FromRows({{1}});
    // A blank line parts header and rows. It is written even for a header of nothing but blanks,
    // yet not for an empty one. The Cyrillic word becomes one byte per letter, in Windows-1251.
    struct Case { const char* header; int options; const char* expected; };
    const Case cases[] = {
        {"x\n\n  y  ", 0, "x\r\ny\r\n\r\n1\r\n"},
        {" \t \r\n ", 0, "\r\n1\r\n"},
        {"", 0, "1\r\n"},
        {"\t#CRC kept\r\n", 0, "#CRC kept\r\n\r\n1\r\n"},
        {"Заголовок\n", 0, "\xC7\xE0\xE3\xEE\xEB\xEE\xE2\xEE\xEA\r\n\r\n1\r\n"},
    };
    for (const Case& c : cases) {
        const std::string p = Path("h.txt");
        ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), c.header, c.options), 0);
        EXPECT_EQ(Read(p), c.expected) << c.header;
    }
    // Header text comes back in UTF-8; "#CRC" without mfCrc is an ordinary header line.
    std::string header;
    CSimpleMatrix back;
    ASSERT_EQ(SaveCustomMatrixToFile(&m, Path("h.txt").c_str(), "! Заголовок\n#CRC kept", 0), 0);
    EXPECT_EQ(LoadCustomMatrixFromFile(&back, Path("h.txt").c_str(), &header, 0, false), 0);
    EXPECT_EQ(header, "! Заголовок\n#CRC kept");
}

TEST_F(MatrixFile, CsvByExtensionUnlessScrambled)
{
    const CSimpleMatrix m = FromRows({{1.5, 2}, {3, -4}});
    // The mixed case shows that the ending is compared without regard to case.
    const std::string csv = Path("t.CsV");
    ASSERT_EQ(SaveCustomMatrixToFile(&m, csv.c_str(), nullptr, 0), 0);
    EXPECT_EQ(Read(csv), "1.5,2\r\n3,-4\r\n");
    CSimpleMatrix back;
    EXPECT_EQ(LoadCustomMatrixFromFile(&back, csv.c_str(), nullptr, 0, false), 0);
    EXPECT_EQ(ToRows(back), ToRows(m));

    // Scrambled: the name is not looked at, so both files hold the same bytes.
    const std::string a = Path("s.csv"), b = Path("s.txt");
    ASSERT_EQ(SaveCustomMatrixToFile(&m, a.c_str(), "! head", mfScrambled | mfCrc), 0);
    ASSERT_EQ(SaveCustomMatrixToFile(&m, b.c_str(), "! head", mfScrambled | mfCrc), 0);
    EXPECT_EQ(Read(a), Read(b));
    // The header is scrambled along with the rows, so none of its text can be found in the file.
    EXPECT_EQ(Read(a).find("head"), std::string::npos);
    std::string header;
    EXPECT_EQ(LoadCustomMatrixFromFile(&back, a.c_str(), &header, mfScrambled | mfCrc, false), 0);
    EXPECT_EQ(ToRows(back), ToRows(m));
    EXPECT_EQ(header.substr(0, 6), "! head");
    // Read without unscrambling it is no table.
    EXPECT_NE(LoadCustomMatrixFromFile(&back, b.c_str(), nullptr, mfCrc, false), 0);
}

TEST_F(MatrixFile, ReadingRules)
{
    // For a failing case rows stays empty, and the target is then checked against its old contents
    // instead.
    struct Case {
        const char* what;
        const char* name;
        // A std::string rather than a C string, because one case holds zero bytes and gives its
        // length explicitly.
        std::string text;
        int options;
        int result;
        std::vector<std::vector<double>> rows;
    };
    // Some results need a count. "1.5.25" reads as 1.5 and 0.25, because a second point starts a
    // new number. In "1 2e" the broken exponent leaves one value, and the next row with two then
    // gives -3. 7e-400 is too small and reads as 0, but 1e400 is an error. The longest line
    // allowed is 2^20 characters: 2^20 - 3 blanks plus "3 4" just fit, and one blank more gives
    // -5.
    const Case cases[] = {
        {"decimal comma in a TAB file", "a.txt", "1,5\t2\r\n", 0, 0, {{1.5, 2}}},
        {"comma separates in CSV", "a.csv", "1.5,2\r\n", 0, 0, {{1.5, 2}}},
        {"CSV by flag", "a.txt", "1.5,2\n3,4\n", mfCsv, 0, {{1.5, 2}, {3, 4}}},
        {"LF alone", "a.txt", "1 2\n3 4\n", 0, 0, {{1, 2}, {3, 4}}},
        {"words between rows", "a.txt", "1 2\nfreq gain\n3 4\n", 0, 0, {{1, 2}, {3, 4}}},
        {"stops at text", "a.txt", "1 2 dB 3\n4 5\n", 0, 0, {{1, 2}, {4, 5}}},
        {"stream number forms", "a.txt", "+2 -.5 1e3 1.5.25 7e-400\n", 0, 0,
         {{2, -0.5, 1000, 1.5, 0.25, 0}}},
        {"dangling exponent ends the line", "a.txt", "1 2e\n3 4\n", 0, -3, {}},
        {"an overflowing value is reported", "a.txt", "1 1e400\n3 4\n", 0, -5, {}},
        {"an overflowing first value is reported, not dropped", "a.txt", "1e400 2\n3 4\n", 0,
         -5, {}},
        {"an overflowing decimal comma value is reported", "a.txt", "3 4\n-9,5e999 1\n", 0, -5,
         {}},
        {"a line of the longest length is read", "a.txt",
         "1 2\n" + std::string((1 << 20) - 3, ' ') + "3 4\n", 0, 0, {{1, 2}, {3, 4}}},
        {"a longer line is refused", "a.txt",
         "1 2\n" + std::string((1 << 20) - 2, ' ') + "3 4\n", 0, -5, {}},
        {"a longer header line is refused", "a.txt",
         "!" + std::string(1 << 20, 'h') + "\n1 2\n", 0, -5, {}},
        {"words that begin or end as nan or inf are text", "a.txt",
         "1 info\n2 nanometre\n3 inf5\n5nan\n6 -xinf\n", 0, 0, {{1}, {2}, {3}, {5}, {6}}},
        {"header-like lines are not data", "a.txt", "!1 2\n#3 4\n[5 6]\n7 8\n", 0, 0, {{7, 8}}},
        {"3 then 2 values", "a.txt", "1 2 3\n4 5\n", 0, -3, {}},
        {"header only", "a.txt", "! a\n# b\n", 0, -4, {}},
        {"empty file", "a.txt", "", 0, -4, {}},
        {"binary garbage", "a.txt", std::string("\x01\xff\x00\x80zz\r\r\n\x7f\x00", 12), 0, -4, {}},
    };
    for (const Case& c : cases) {
        const std::string f = Write(c.name, c.text);
        // No case yields a row of two -1 values, so an unchanged target cannot be mistaken for a
        // loaded one.
        CSimpleMatrix target = FromRows({{-1, -1}});
        const int result = LoadCustomMatrixFromFile(&target, f.c_str(), nullptr, c.options, false);
        EXPECT_EQ(result, c.result) << c.what;
        if (c.result == 0)
            EXPECT_EQ(ToRows(target), c.rows) << c.what;
        else
            EXPECT_EQ(ToRows(target), ToRows(FromRows({{-1, -1}}))) << c.what;
        std::filesystem::remove(f);
    }
}

TEST_F(MatrixFile, InconsistentLineLeavesTargetAndHeader)
{
    // The first row fixes three columns and the second has two, so the fault appears after header
    // and data were already read. Both must still be held back from the caller.
    const std::string f = Write("bad.txt", "! head\r\n1\t2\t3\r\n4\t5\r\n");
    CSimpleMatrix target = FromRows({{7, 8}, {9, 10}});
    std::string header = "old";
    EXPECT_EQ(LoadCustomMatrixFromFile(&target, f.c_str(), &header, 0, false), -3);
    EXPECT_EQ(ToRows(target), ToRows(FromRows({{7, 8}, {9, 10}})));
    EXPECT_EQ(header, "old");
}

TEST_F(MatrixFile, SameSizeIsOverwrittenInPlaceAndNullMatrixOnlyTests)
{
    const std::string f = Write("s.txt", "! h\n1 2\n3 4\n");
    SpyMatrix target;
    target.SetSize(2, 2);
    // Sizing the target raised the count, so it is cleared before the load.
    target.setSizeCalls = 0;
    EXPECT_EQ(LoadCustomMatrixFromFile(&target, f.c_str(), nullptr, 0, false), 0);
    // Equal size means the values are set in place. A target that clears itself or tells others on
    // SetSize is not disturbed.
    EXPECT_EQ(target.setSizeCalls, 0);
    EXPECT_EQ(target.GetValue(1, 1), 4);
    std::string header;
    // With a null matrix the file is still read and checked and the header is delivered, which
    // allows testing a file without keeping its data.
    EXPECT_EQ(LoadCustomMatrixFromFile(nullptr, f.c_str(), &header, 0, false), 0);
    EXPECT_EQ(header, "! h");
}

TEST_F(MatrixFile, FileErrors)
{
    CSimpleMatrix target = FromRows({{1}});
    std::string header = "old";
    EXPECT_EQ(LoadCustomMatrixFromFile(&target, Path("missing.txt").c_str(), &header, 0, false), -1);
    // The path of a folder counts as a file error too, not as an empty table.
    EXPECT_EQ(LoadCustomMatrixFromFile(&target, dir.string().c_str(), &header, 0, false), -1);
    EXPECT_EQ(header, "old");
    EXPECT_EQ(target.GetValue(0, 0), 1);

    // Saving does not create folders on the way; the check below makes sure that nothing was left
    // behind.
    EXPECT_EQ(SaveCustomMatrixToFile(&target, Path("no/such/dir.txt").c_str(), nullptr, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));

    // An empty matrix gives -4 and writes nothing: an existing file keeps its contents, and no
    // file is made.
    const std::string p = Write("old.txt", "previous");
    CSimpleMatrix empty;
    EXPECT_EQ(SaveCustomMatrixToFile(&empty, p.c_str(), "! h", 0), -4);
    EXPECT_EQ(Read(p), "previous");
    EXPECT_EQ(SaveCustomMatrixToFile(&empty, Path("none.txt").c_str(), "! h", mfCrc), -4);
    EXPECT_FALSE(std::filesystem::exists(Path("none.txt")));
    // The same path gave -1 for a filled matrix above. Getting -4 here shows that the empty matrix
    // is noticed before the file is opened.
    EXPECT_EQ(SaveCustomMatrixToFile(&empty, Path("no/such/dir.txt").c_str(), nullptr, 0), -4);
}

TEST_F(MatrixFile, SaveReplacesAnExistingFileWithoutLeftovers)
{
    // Longer than the three bytes that replace it, so a file overwritten without being cut would
    // keep an old tail.
    const std::string p = Write("m.txt", "old contents that are longer than the new ones\r\n");
    const CSimpleMatrix m = FromRows({{1}});
    ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), nullptr, 0), 0);
    EXPECT_EQ(Read(p), "1\r\n");
    // Exactly one entry may be left in the folder, so a temporary file from the saving would be
    // noticed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()), 1);
}

TEST_F(MatrixFile, RoundTripKeepsThirteenDigits)
{
    std::mt19937_64 rng(3);
    // With the exponents below this spreads the values from tiny ones near 1e-30 up to about 1e31,
    // of both signs.
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    CSimpleMatrix m;
    m.SetSize(5, 200);
    for (std::uint32_t c = 0; c < 5; ++c)
        for (std::uint32_t r = 0; r < 200; ++r)
            m.SetValue(c, r, mantissa(rng) * std::pow(10.0, exponent(rng)));
    // Plain TAB text, CSV asked for by flag under a .txt name, and scrambled text with a digest.
    // The elements of the braced list must share one type, hence the cast to int.
    for (int options : {0, int(mfCsv), mfCrc | mfScrambled}) {
        const std::string p = Path("r.txt");
        ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), "! round trip", options), 0);
        CSimpleMatrix back;
        ASSERT_EQ(LoadCustomMatrixFromFile(&back, p.c_str(), nullptr, options, false), 0);
        ASSERT_EQ(back.Cols(), 5u);
        ASSERT_EQ(back.Rows(), 200u);
        for (std::uint32_t c = 0; c < 5; ++c)
            for (std::uint32_t r = 0; r < 200; ++r) {
                const double v = m.GetValue(c, r);
                // Rounding to 13 significant digits changes a value by at most 5 parts in 10^13,
                // which stays within this limit.
                EXPECT_NEAR(back.GetValue(c, r), v, std::fabs(v) * 1e-12) << options;
            }
    }
}

TEST_F(MatrixFile, NotANumberAndInfinityReadBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN in column 0 and in value columns, both infinities, a negative NaN.
    const CSimpleMatrix m = FromRows({{1, 2, 3}, {nan, 5, -inf}, {7, nan, inf}, {10, -nan, 12}});
    for (int options : {0, int(mfCsv), mfCrc | mfScrambled}) {
        const std::string p = Path("special.txt");
        ASSERT_EQ(SaveCustomMatrixToFile(&m, p.c_str(), "! special", options), 0);
        // Just the plain form is compared as text; the other two are covered by reading them back.
        if (options == 0) {
            EXPECT_EQ(Read(p), "! special\r\n\r\n1\t2\t3\r\nnan\t5\t-inf\r\n7\tnan\tinf\r\n"
                               "10\t-nan\t12\r\n");
        }
        CSimpleMatrix back;
        ASSERT_EQ(LoadCustomMatrixFromFile(&back, p.c_str(), nullptr, options, false), 0) << options;
        ASSERT_EQ(back.Cols(), 3u) << options;
        ASSERT_EQ(back.Rows(), 4u) << options;
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c < 3; ++c) {
                const double v = m.GetValue(c, r);
                // A NaN is not equal even to itself, so it needs its own check. The infinities
                // compare exactly, whereas a difference of two of them would be NaN.
                if (std::isnan(v))
                    EXPECT_TRUE(std::isnan(back.GetValue(c, r))) << options << " " << r << "," << c;
                else
                    EXPECT_EQ(back.GetValue(c, r), v) << options << " " << r << "," << c;
            }
    }
    // Other programs' spellings read as well.
    const std::string f = Write("other.csv", "NaN,Inf,-Infinity,+INF\r\n");
    // Options are 0 in the load below, so it is the .csv ending that makes the commas separate the
    // values.
    CSimpleMatrix back;
    ASSERT_EQ(LoadCustomMatrixFromFile(&back, f.c_str(), nullptr, 0, false), 0);
    ASSERT_EQ(back.Cols(), 4u);
    EXPECT_TRUE(std::isnan(back.GetValue(0, 0)));
    EXPECT_EQ(back.GetValue(1, 0), inf);
    EXPECT_EQ(back.GetValue(2, 0), -inf);
    EXPECT_EQ(back.GetValue(3, 0), inf);
}

TEST_F(MatrixFile, NoiseSourceTables)
{
    const std::string v10 = Write("n10.ENR",
        "[Filetype ENR]\r\n[Version 1.0]\r\n[Serialnumber 1234]\r\n[Model: NS-18]\r\n"
        "! comment\r\n#VERSION 9\r\n2 GHz 15.5\r\n500 MHz 14.1\r\n10 kHz 13\r\n100000 15\r\n"
        "30 Hz 12\r\n");
    CSimpleMatrix m;
    std::string header;
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, v10.c_str(), &header, 0, false), 0);
    // Frequencies come out in MHz: 2 GHz gives 2000, 10 kHz gives 0.01 and 30 Hz gives 0.00003. A
    // number without a unit is in Hz, so 100000 becomes 0.1.
    ExpectRowsNear(m, {{2000, 15.5}, {500, 14.1}, {0.01, 13}, {0.1, 15}, {0.00003, 12}});
    // File type, version and the "!" and "#" lines are left out of the header; what remains has
    // its field names translated.
    EXPECT_EQ(header, "[Серийный номер 1234]\n[Модель: NS-18]");

    const std::string v11 = Write("n11.enr",
        "[Filetype ENR]\n[Version 1.1]\n[Caldate 2020] [Calduedate 2021]\n2000000000 15\n"
        "[Temperature 23] [Humidity 40]\n");
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, v11.c_str(), &header, 0, false), 0);
    ExpectRowsNear(m, {{2000, 15}});
    // Two fields on one line are both translated and stay together, and a field line below the
    // data still reaches the header.
    EXPECT_EQ(header, "[Дата калибровки 2020] [Дата след.поверки 2021]\n"
                      "[Температура 23] [Влажность 40]");

    // Without "[Filetype ENR]" the table rules stay off; the flag asks for them by option.
    const std::string plain = Write("n.txt", "[Version 1.0]\n2 GHz 15.5\n");
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, plain.c_str(), &header, mfEnr, false), 0);
    // The flag alone does not turn the table rules on. The row is read as ordinary text and stops
    // at "GHz", which leaves the single value 2.
    EXPECT_EQ(ToRows(m), (std::vector<std::vector<double>>{{2}}));
    const std::string flagged = Write("n2.txt", "[Filetype ENR]\n[Version 1.0]\n2 GHz 15.5\n");
    ASSERT_EQ(LoadCustomMatrixFromFile(&m, flagged.c_str(), &header, mfEnr, false), 0);
    EXPECT_EQ(ToRows(m), (std::vector<std::vector<double>>{{2000, 15.5}}));
}

TEST(MatrixParameters, GetParameter)
{
    struct Case { const char* header; const char* name; const char* expected; };
    // The name must follow the "#" at once, and the first match wins. The comparison does not ask
    // for a word end, so "#VERSIONS 5" yields "S 5". A name without a value gives an empty text,
    // not the default.
    const Case cases[] = {
        {"#VERSION 3", "VERSION", "3"},
        {"! x\n#VERSION\t 3 \r\n#VERSION 4", "VERSION", "3"},
        {"# VERSION 3", "VERSION", "dflt"},
        {"#VERSION", "VERSION", ""},
        {"#XVERSION 3", "VERSION", "dflt"},
        {"#VERSIONS 5", "VERSION", "S 5"},
        {"", "VERSION", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParameter(c.header, c.name, "dflt"), c.expected) << c.header;
    EXPECT_EQ(GetParameter(nullptr, "VERSION", "0"), "0");
}

TEST(MatrixCopy, CopyResizesOnlyWhenNeeded)
{
    const CSimpleMatrix source = FromRows({{1, 2, 3}, {4, 5, 6}});
    SpyMatrix same;
    same.SetSize(3, 2);
    // Cleared after the test's own SetSize, so that a zero afterwards means the copy did not
    // resize.
    same.setSizeCalls = 0;
    EXPECT_EQ(CopyCustomMatrix(&source, &same), 0);
    EXPECT_EQ(same.setSizeCalls, 0);
    EXPECT_EQ(ToRows(same), ToRows(source));

    SpyMatrix other;
    other.SetSize(2, 2);
    other.setSizeCalls = 0;
    EXPECT_EQ(CopyCustomMatrix(&source, &other), 0);
    // Going from 2 by 2 to 3 columns by 2 rows takes a single resize, made before the values are
    // copied.
    EXPECT_EQ(other.setSizeCalls, 1);
    EXPECT_EQ(ToRows(other), ToRows(source));
}
