/*
 * Writes small Touchstone files into a scratch folder, loads them into matrices, saves matrices as
 * Touchstone text and compares both directions. A matrix holds one frequency per row: column 0 is
 * the frequency, followed by two columns per parameter, real and imaginary after loading. Files
 * carry magnitude or dB with an angle, or the two parts directly, so most cases check that
 * conversion. Results are 0 for success, -1 when the file cannot be opened, -3 for rows of unequal
 * length, -5 for unusable contents and -6 for a null matrix or one too narrow to save.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <sstream>

#include "FileTestSupport.h"
#include "OrbelanCommon/Touchstone.h"

using namespace PLCore;

namespace {

// Splits at CR LF and leaves the line ends out. A text that ends in CR LF gives no empty last
// entry; a tail without it fails the test and is dropped.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Counts from the left and stops at the first word that is not a number, so a line starting with #
// or ! gives 0. The classic locale keeps "." as the decimal point whatever the global locale is.
std::size_t CountNumbers(const std::string& line)
{
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::size_t n = 0;
    double v;
    while (in >> v)
        ++n;
    return n;
}

// Pads on the right up to the width; a longer string comes back uncut.
std::string Field(const std::string& s, std::size_t width)
{
    return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}

// The tolerance is absolute for expected values up to 1 and relative above: with 1e-5, a frequency
// of 1e9 may be off by 1e4. A wrong column count leaves only this helper, and the calling test
// goes on. Note that GetValue takes the column first.
void ExpectRow(const ICustomMatrix<double>& m, std::uint32_t row, const std::vector<double>& values,
               double tolerance, const char* what)
{
    ASSERT_EQ(m.Cols(), values.size()) << what;
    for (std::uint32_t c = 0; c < values.size(); ++c)
        EXPECT_NEAR(m.GetValue(c, row), values[c], tolerance * std::max(1.0, std::fabs(values[c])))
            << what << " column " << c;
}

} // namespace

class Touchstone : public ScratchDir {};

TEST_F(Touchstone, FormatsAndUnits)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<double> row0;
    };
    // Angles are in degrees. In the first case 0.5 at 90 becomes 0.5 * cos 90 = 0 and 0.5 * sin 90
    // = 0.5. In dB the magnitude is 10^(dB/20), so -6.0206 gives 0.5 and -20 at 180 gives -0.1 and
    // 0. Without an option line nothing is converted, while an option line that lacks the format
    // word means magnitude and angle.
    const Case cases[] = {
        {"GHz MA two-port", "# GHz S MA R 50\n1 0.5 90 0.1 0 0.2 180 0.3 -90\n",
         {1e9, 0, 0.5, 0.1, 0, -0.2, 0, 0, -0.3}},
        {"MHz DB two-port", "! c\n# MHz S DB R 50\n2 -6.0206 0 0 90 -20 180 20 -90\n",
         {2e6, 0.5, 0, 0, 1, -0.1, 0, 0, -10}},
        {"Hz RI stays as read", "# Hz S RI R 50\n3 0.25 -0.5 1 2 3 4 5 6\n",
         {3, 0.25, -0.5, 1, 2, 3, 4, 5, 6}},
        {"no option line", "4 0.5 90 1 2 3 4 5 6\n", {4, 0.5, 90, 1, 2, 3, 4, 5, 6}},
        {"kHz one-port, lower case", "# khz s ma r 50\n5 2 180\n", {5000, -2, 0}},
        {"THz one-port", "# THz S RI R 50\n0.5 1 2\n", {5e11, 1, 2}},
        {"indented option line", "  # HZ S DB R 50\n6 0 90\n", {6, 0, 1}},
        {"TAB-separated option line", "#\tHz\tS\tRI\tR\t50\n7\t1\t2\n", {7, 1, 2}},
        {"format word missing: MA", "# GHz S\n1 2 90\n", {1e9, 0, 2}},
        {"decimal comma", "# Hz S RI R 50\n1,5 0,25 -0,5\n", {1.5, 0.25, -0.5}},
        {"last option line wins", "# GHz S MA R 50\n# Hz S RI R 50\n8 1 2\n", {8, 1, 2}},
        {"brackets and CR LF", "[Version] 2.0\r\n# Hz S RI R 50\r\n[Number of Ports] 1\r\n9 1 2\r\n",
         {9, 1, 2}},
    };
    for (const Case& c : cases) {
        // Every case reuses one .s2p name, even those with three values per row, so the column
        // count has to come from the data and not from the extension.
        const std::string f = Write("f.s2p", c.text);
        CSimpleMatrix m;
        ASSERT_EQ(LoadTouchstone(f.c_str(), &m, nullptr, nullptr, nullptr), 0) << c.what;
        ASSERT_EQ(m.Rows(), 1u) << c.what;
        ExpectRow(m, 0, c.row0, 1e-5, c.what);
    }
}

TEST_F(Touchstone, ExactValuesWithoutConversion)
{
    const std::string f = Write("x.s1p", "! no options\n1.000000000001 0.1 0.2\n2 0.3 0.4\n");
    CSimpleMatrix m;
    ASSERT_EQ(LoadTouchstone(f.c_str(), &m, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(m.Rows(), 2u);
    // Exact comparison is meant: without an option line the numbers are stored just as parsed,
    // with no arithmetic that could round them.
    EXPECT_EQ(m.GetValue(0, 0), 1.000000000001);
    EXPECT_EQ(m.GetValue(1, 0), 0.1);
    EXPECT_EQ(m.GetValue(2, 1), 0.4);
}

TEST_F(Touchstone, Errors)
{
    struct Case { const char* what; std::string text; int result; };
    // Equal rows of five values give -5, since only three or nine values form a usable row; rows
    // that differ in length give -3. The two blank-run cases sit on either side of the line limit:
    // 2^20 - 5 blanks plus the five characters of "1 2 3" make exactly 1 MiB and load, one more
    // blank is refused. A number beyond the range of double, such as 1e999, fails the load even
    // after good rows. The garbage string is given its length because it begins with a zero byte.
    const Case cases[] = {
        {"five values", "# Hz S RI R 50\n1 2 3 4 5\n2 2 3 4 5\n", -5},
        {"nine then eight", "1 2 3 4 5 6 7 8 9\n2 2 3 4 5 6 7 8\n3 2 3 4 5 6 7 8 9\n", -3},
        {"no data", "! only\n# Hz S RI R 50\n", -5},
        {"unknown unit", "# Furlong S RI R 50\n1 2 3\n", -5},
        {"unknown format", "# Hz S XY R 50\n1 2 3\n", -5},
        {"option word glued to #", "#GHz S MA R 50\n1 2 3\n", -5},
        {"binary garbage", std::string("\x00\xff\x13\n\x80\x81\r\n\x01", 10), -5},
        {"long blank run", std::string((1 << 20) - 5, ' ') + "1 2 3\n", 0},
        {"line past 1 MiB", std::string((1 << 20) - 4, ' ') + "1 2 3\n", -5},
        {"long number overflows", std::string(1000, '7') + " 1 2\n", -5},
        {"overflow after good rows", "1 2 3\n2 1e999 3\n", -5},
        {"long word", std::string(1 << 20, 'x') + "\n", -5},
    };
    for (const Case& c : cases) {
        const std::string f = Write("e.s2p", c.text);
        CSimpleMatrix m;
        EXPECT_EQ(LoadTouchstone(f.c_str(), &m, nullptr, nullptr, nullptr), c.result) << c.what;
    }
    // 55 is a marker: both failing calls below must set the length to 0. The 1 x 1 size shows that
    // a file that cannot be opened leaves the matrix alone.
    int length = 55;
    std::string comment = "kept";
    CSimpleMatrix m;
    m.SetSize(1, 1);
    EXPECT_EQ(LoadTouchstone(Path("missing.s2p").c_str(), &m, &comment, &length, nullptr), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(m.Cols(), 1u);
    length = 55;
    const std::string f = Write("ok.s1p", "1 2 3\n");
    EXPECT_EQ(LoadTouchstone(f.c_str(), nullptr, &comment, &length, nullptr), -6);
    EXPECT_EQ(length, 0);
}

TEST_F(Touchstone, UnknownWordsLeaveValuesPartlyConverted)
{
    CSimpleMatrix m;
    std::string f = Write("u.s1p", "# Parsec S MA R 50\n2 1 90\n");
    ASSERT_EQ(LoadTouchstone(f.c_str(), &m, nullptr, nullptr, nullptr), -5);
    // -5 does not mean the matrix is untouched, because rows are stored before the option words
    // are applied. The unit comes first: an unknown one leaves the whole row as read, while with
    // an unknown format 2 GHz has already become 2e9 and only the pair stays as read.
    ExpectRow(m, 0, {2, 1, 90}, 0, "unknown unit: stored unconverted");
    f = Write("u.s1p", "# GHz S XY R 50\n2 1 90\n");
    ASSERT_EQ(LoadTouchstone(f.c_str(), &m, nullptr, nullptr, nullptr), -5);
    ExpectRow(m, 0, {2e9, 1, 90}, 0, "unknown format: frequency converted");
}

TEST_F(Touchstone, CommentLines)
{
    const std::string f = Write("c.s1p", "! a\r\n  ! b\r\n# Hz S RI R 50\n!\xCF\xF0\xE8\xE2\xE5\xF2\n1 2 3\n");
    std::string comment;
    int length = 0;
    CSimpleMatrix m;
    ASSERT_EQ(LoadTouchstone(f.c_str(), &m, &comment, &length, nullptr), 0);
    // Comment lines are joined with nothing between them; the "!" and any leading blanks stay, the
    // line ends go. The single-byte Cyrillic letters of the file come back in the encoding of this
    // literal.
    EXPECT_EQ(comment, "! a  ! b!Привет");
    // The length is one more than the byte count of the text after re-encoding: "! a! b" below has
    // 6 bytes and reports 7.
    EXPECT_EQ(length, int(comment.size()) + 1);

    const std::string two = Write("c2.s1p", "! a\n! b\n1 2 3\n");
    ASSERT_EQ(LoadTouchstone(two.c_str(), &m, &comment, &length, nullptr), 0);
    EXPECT_EQ(comment, "! a! b");
    EXPECT_EQ(length, 7);

    // Far more comment text than any fixed buffer would hold arrives whole.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "! comment line " + std::to_string(i) + "\n";
    const std::string big = Write("c3.s1p", many + "1 2 3\n");
    ASSERT_EQ(LoadTouchstone(big.c_str(), &m, &comment, &length, nullptr), 0);
    // Each of the 20000 lines loses just its line feed.
    EXPECT_EQ(comment.size(), many.size() - 20000);
    EXPECT_EQ(comment.substr(comment.size() - 20), "! comment line 19999");
}

TEST_F(Touchstone, NoiseBlock)
{
    // The noise rows restart at 1 GHz, below the last data frequency of 2 GHz, and have five
    // values instead of nine.
    const std::string text =
        "# GHz S MA R 50\n"
        "1 0.5 0 1 0 0 0 0.5 0\n"
        "2 0.5 0 1 0 0 0 0.5 0\n"
        "! noise\n"
        "1 3 0.2 45 0.5\n"
        "1.5 6 0.3 90 0.4\n";
    const std::string f = Write("n.s2p", text);
    CSimpleMatrix m, noise;
    ASSERT_EQ(LoadTouchstone(f.c_str(), &m, nullptr, nullptr, &noise), 0);
    EXPECT_EQ(m.Rows(), 2u);
    ASSERT_EQ(noise.Rows(), 2u);
    // Only the first two noise columns are converted: 1 GHz to 1e9, and 3 dB to 10^(3/10), about
    // 1.995. This is a power ratio, so dB is divided by 10 and not by 20 as for the parameters.
    // The remaining three columns stay as read.
    ExpectRow(noise, 0, {1e9, std::pow(10, 0.3), 0.2, 45, 0.5}, 1e-12, "noise row 0");
    ExpectRow(noise, 1, {1.5e9, std::pow(10, 0.6), 0.3, 90, 0.4}, 1e-12, "noise row 1");

    CSimpleMatrix only;
    // With no noise matrix given, the block is passed over: it is no error and adds no rows to the
    // data.
    EXPECT_EQ(LoadTouchstone(f.c_str(), &only, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(only.Rows(), 2u);

    // A noise matrix for a file without noise block keeps its values unconverted.
    const std::string plain = Write("p.s2p", "# GHz S MA R 50\n1 0.5 0 1 0 0 0 0.5 0\n");
    CSimpleMatrix stale;
    stale.SetSize(5, 1);
    // A conversion run on these leftovers would turn 7 into 7e9 and 3 into about 1.995.
    stale.SetValue(0, 0, 7);
    stale.SetValue(1, 0, 3);
    EXPECT_EQ(LoadTouchstone(plain.c_str(), &m, nullptr, nullptr, &stale), 0);
    EXPECT_EQ(stale.GetValue(0, 0), 7);
    EXPECT_EQ(stale.GetValue(1, 0), 3);
    // One column only, so converting a second column here would reach outside the matrix.
    CSimpleMatrix narrow;
    narrow.SetSize(1, 1);
    EXPECT_EQ(LoadTouchstone(plain.c_str(), &m, nullptr, nullptr, &narrow), 0);

    const std::string wrong = Write("w.s2p", "1 0.5 0 1 0 0 0 0.5 0\n2 0.5 0 1 0 0 0 0.5 0\n1 3 0.2 45\n");
    // A noise block needs five columns, and this one has four. The fault counts only when the
    // caller asks for noise: the next call loads the same file with 0.
    EXPECT_EQ(LoadTouchstone(wrong.c_str(), &m, nullptr, nullptr, &noise), -5);
    EXPECT_EQ(LoadTouchstone(wrong.c_str(), &m, nullptr, nullptr, nullptr), 0);
    const std::string uneven = Write("v.s2p", "1 0.5 0 1 0 0 0 0.5 0\n2 0.5 0 1 0 0 0 0.5 0\n"
                                              "1 3 0.2 45 1\n1.5 3 0.2 45\n");
    // Noise rows of unequal length give -3, the same result as unequal data rows.
    EXPECT_EQ(LoadTouchstone(uneven.c_str(), &m, nullptr, nullptr, &noise), -3);
}

TEST_F(Touchstone, SaveNamesByPortCount)
{
    struct Case { std::uint32_t cols; const char* name; const char* file; };
    // n ports need 1 + 2 * n * n columns: 3, 9, 19, 33 and 51 for one to five ports. A count in
    // between goes up to the next port number, so 2 columns give .s1p and 5 give .s2p. A name that
    // already has a "." is used as it stands, whatever the column count.
    const Case cases[] = {
        {2, "a", "a.s1p"},  {3, "b", "b.s1p"},  {9, "c", "c.s2p"}, {5, "d", "d.s2p"},
        {19, "e", "e.s3p"}, {33, "f", "f.s4p"}, {51, "g", "g.s5p"}, {9, "h.txt", "h.txt"},
    };
    for (const Case& c : cases) {
        const CSimpleMatrix m = MakeMatrix(c.cols, 2, 1);
        CSimpleMatrix copy = m;
        // The suffix is added only if the whole path has no ".", so these cases also need a
        // scratch folder whose path contains none.
        ASSERT_EQ(SaveTouchstone(Path(c.name).c_str(), &copy, nullptr, nullptr), 0) << c.cols;
        EXPECT_TRUE(std::filesystem::exists(Path(c.file))) << c.file;
    }
    // A "." in a folder name counts too.
    std::filesystem::create_directories(dir / "folder.d");
    CSimpleMatrix m = MakeMatrix(3, 1, 1);
    ASSERT_EQ(SaveTouchstone(Path("folder.d/plain").c_str(), &m, nullptr, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "folder.d" / "plain"));

    // A frequency column alone holds no parameter, so the save is refused before a file appears.
    CSimpleMatrix narrow = MakeMatrix(1, 3, 1);
    EXPECT_EQ(SaveTouchstone(Path("n").c_str(), &narrow, nullptr, nullptr), -6);
    EXPECT_EQ(SaveTouchstone(Path("n").c_str(), nullptr, nullptr, nullptr), -6);
    EXPECT_FALSE(std::filesystem::exists(Path("n.s1p")));
    EXPECT_EQ(SaveTouchstone(Path("no/such/dir.s2p").c_str(), &m, nullptr, nullptr), -1);
}

TEST_F(Touchstone, SaveLayout)
{
    CSimpleMatrix m;
    m.SetSize(9, 1);
    // The four pairs after the frequency become 0 dB at 0 degrees, the zero placeholder, 0 dB at
    // 180 and -20 dB at -90.
    const double row[] = {1000, 1, 0, 0, 0, -1, 0, 0, -0.1};
    for (std::uint32_t c = 0; c < 9; ++c)
        m.SetValue(c, 0, row[c]);
    const std::string p = Path("layout.s2p");
    // The comment mixes both kinds of line end and has outer blanks. Each of its lines is trimmed
    // and gets its own "! ", and the final line end adds no empty comment line.
    ASSERT_EQ(SaveTouchstone(p.c_str(), &m, "  first\r\nsecond\nthird  \n", nullptr), 0);
    const std::vector<std::string> lines = Lines(Read(p));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "! Orbelan");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(! Date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << lines[1];
    EXPECT_EQ(lines[2], "! first");
    EXPECT_EQ(lines[3], "! second");
    EXPECT_EQ(lines[4], "! third");
    EXPECT_EQ(lines[5], "# Hz S dB R 50");
    // A value takes 17 characters: two blanks and a field of 15, or one blank and a field of 16
    // when a minus sign uses up the second blank. The zero pair is written as a bare " -200 0",
    // and the last value of the line is not padded.
    EXPECT_EQ(lines[6], Field("1000", 11) + "  " + Field("0", 15) + "  " + Field("0", 15) +
                            " -200 0" + "  " + Field("0", 15) + "  " + Field("180", 15) + " " +
                            Field("-20", 16) + " -90");

    // A matrix narrower than its port count is filled with placeholder pairs.
    CSimpleMatrix five = MakeMatrix(5, 1, 1);
    // Five columns hold two pairs where a two-port needs four, so two placeholder pairs are added
    // and the line again has 1 + 8 = 9 numbers, which the loader accepts.
    ASSERT_EQ(SaveTouchstone(Path("five.s2p").c_str(), &five, nullptr, nullptr), 0);
    const std::string last = Lines(Read(Path("five.s2p"))).back();
    EXPECT_EQ(CountNumbers(last), 9u);
    EXPECT_EQ(last.substr(last.size() - 14), " -200 0 -200 0");
}

// The dB form writes the pairs as they stand, however far beyond a linear magnitude's range
// (the linear form's square overflows above about 3083 dB, and 10^(dB/20) beyond 6165 dB);
// -infinity dB is the zero magnitude's placeholder. The linear form of the same levels as far
// as they are finite writes the same line.
TEST_F(Touchstone, SaveDecibelsAsTheyStand)
{
    CSimpleMatrix db;
    db.SetSize(9, 1);
    // The last level would be lost on the way through a linear magnitude: 10^(-7000.5/20) is about
    // 10^-350, which a double rounds to 0, and the placeholder would be written instead. The first
    // level shows the output precision, 12 significant digits.
    const double row[] = {4e9, 39079.954149201512, 0, 3447.25, 12.5,
                          -std::numeric_limits<double>::infinity(), 0, -7000.5, -90};
    for (std::uint32_t c = 0; c < 9; ++c)
        db.SetValue(c, 0, row[c]);
    ASSERT_EQ(SaveTouchstoneDb(Path("db.s2p").c_str(), &db, nullptr, nullptr), 0);
    EXPECT_EQ(Lines(Read(Path("db.s2p"))).back(),
              Field("4000000000", 11) + "  " + Field("39079.9541492", 15) + "  " +
                  Field("0", 15) + "  " + Field("3447.25", 15) + "  " + Field("12.5", 15) +
                  " -200 0 " + Field("-7000.5", 16) + " -90");

    CSimpleMatrix linear, same;
    linear.SetSize(9, 1);
    same.SetSize(9, 1);
    const double levels[] = {1000, -20, 45, 60.5, -135, 0, 0, -3, 0};
    linear.SetValue(0, 0, levels[0]);
    same.SetValue(0, 0, levels[0]);
    for (std::uint32_t c = 1; c < 9; c += 2) {
        // Marks the third pair as a zero magnitude. Read as a level, 0 dB at 0 degrees would be
        // magnitude 1, so the linear matrix gets 0 and the dB matrix -infinity; both must come out
        // as "-200 0".
        const bool zero = levels[c] == 0 && levels[c + 1] == 0 && c == 5;
        const double magnitude = zero ? 0 : std::pow(10.0, levels[c] / 20);
        const double radians = levels[c + 1] * 3.14159265358979323846 / 180;
        linear.SetValue(c, 0, magnitude * std::cos(radians));
        linear.SetValue(c + 1, 0, magnitude * std::sin(radians));
        same.SetValue(c, 0, zero ? -std::numeric_limits<double>::infinity() : levels[c]);
        same.SetValue(c + 1, 0, levels[c + 1]);
    }
    ASSERT_EQ(SaveTouchstone(Path("lin.s2p").c_str(), &linear, nullptr, nullptr), 0);
    ASSERT_EQ(SaveTouchstoneDb(Path("same.s2p").c_str(), &same, nullptr, nullptr), 0);
    // Only the data lines are compared, since the date lines of the two files may differ.
    EXPECT_EQ(Lines(Read(Path("lin.s2p"))).back(), Lines(Read(Path("same.s2p"))).back());
}

TEST_F(Touchstone, ThreeAndFourPortsOneLinePerFrequency)
{
    for (std::uint32_t ports : {3u, 4u}) {
        const std::uint32_t cols = 1 + 2 * ports * ports;
        CSimpleMatrix m = MakeMatrix(cols, 4, 0.5);
        const std::string p = Path("multi" + std::to_string(ports));
        ASSERT_EQ(SaveTouchstone(p.c_str(), &m, nullptr, nullptr), 0);
        const std::string file = p + ".s" + std::to_string(ports) + "p";
        const std::vector<std::string> lines = Lines(Read(file));
        // Two heading lines and the option line, as no comment is passed, then one line for each
        // of the four rows.
        ASSERT_EQ(lines.size(), 3u + 4u);
        for (std::size_t i = 3; i < lines.size(); ++i)
            EXPECT_EQ(CountNumbers(lines[i]), cols) << ports << " ports, line " << i;
        CSimpleMatrix back;
        // Saving covers more ports than loading: rows of 19 or 33 numbers are refused with -5.
        EXPECT_EQ(LoadTouchstone(file.c_str(), &back, nullptr, nullptr, nullptr), -5);
    }
}

TEST_F(Touchstone, SavedFilesReadBack)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> value(-2, 2);
    for (std::uint32_t cols : {3u, 9u}) {
        CSimpleMatrix m;
        m.SetSize(cols, 50);
        for (std::uint32_t r = 0; r < 50; ++r) {
            // Frequencies must rise from row to row, because a step back is how the noise block
            // below begins: the data end near 7.05e6 and the noise starts again at 1e6.
            m.SetValue(0, r, 1e6 + r * 123456.789);
            for (std::uint32_t c = 1; c < cols; ++c)
                m.SetValue(c, r, value(rng));
        }
        m.SetValue(1, 7, 0);   // a zero pair comes back as the -200 dB placeholder
        m.SetValue(2, 7, 0);
        CSimpleMatrix noise;
        noise.SetSize(5, 3);
        for (std::uint32_t r = 0; r < 3; ++r) {
            noise.SetValue(0, r, 1e6 + r * 1e5);
            // This column is written in dB, so it has to stay above 0 for its logarithm to exist.
            noise.SetValue(1, r, 1.5 + r);
            noise.SetValue(2, r, 0.25 * r);
            noise.SetValue(3, r, r == 1 ? -1.234567890123e-05 : -150.5 + r);  // fills its field
            noise.SetValue(4, r, 0.1 + r);
        }
        const std::string p = Path("rt");
        // Only the two-port file gets a noise block. The one-port file is still loaded with a
        // noise matrix, which covers a request for noise that is not there.
        ASSERT_EQ(SaveTouchstone(p.c_str(), &m, "round trip", cols == 9 ? &noise : nullptr), 0);
        const std::string file = p + (cols == 3 ? ".s1p" : ".s2p");
        CSimpleMatrix back, backNoise;
        ASSERT_EQ(LoadTouchstone(file.c_str(), &back, nullptr, nullptr, &backNoise), 0);
        ASSERT_EQ(back.Cols(), cols);
        ASSERT_EQ(back.Rows(), 50u);
        for (std::uint32_t r = 0; r < 50; ++r) {
            EXPECT_NEAR(back.GetValue(0, r), m.GetValue(0, r), m.GetValue(0, r) * 1e-12);
            for (std::uint32_t c = 1; c < cols; c += 2) {
                const double re = m.GetValue(c, r), im = m.GetValue(c + 1, r);
                // Rounding dB and angle shifts both parts by an amount that depends on the size of
                // the pair, not of the part. A tiny real part beside a large imaginary one would
                // fail a tolerance taken from itself.
                const double scale = std::hypot(re, im);
                if (scale == 0) {
                    // -200 dB reads back as 10^(-200/20) = 1e-10, and angle 0 makes the imaginary
                    // part exactly 0.
                    EXPECT_NEAR(back.GetValue(c, r), 1e-10, 1e-20);
                    EXPECT_EQ(back.GetValue(c + 1, r), 0);
                    continue;
                }
                EXPECT_NEAR(back.GetValue(c, r), re, scale * 1e-11) << r << "," << c;
                EXPECT_NEAR(back.GetValue(c + 1, r), im, scale * 1e-11) << r << "," << c;
            }
        }
        if (cols == 9) {
            ASSERT_EQ(backNoise.Rows(), 3u);
            for (std::uint32_t r = 0; r < 3; ++r)
                for (std::uint32_t c = 0; c < 5; ++c)
                    EXPECT_NEAR(backNoise.GetValue(c, r), noise.GetValue(c, r),
                                std::fabs(noise.GetValue(c, r)) * 1e-11)
                        << r << "," << c;
        }
    }
}

TEST_F(Touchstone, NotANumberAndInfinityReadBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CSimpleMatrix m;
    m.SetSize(3, 5);
    // NaN compares false with everything, so the NaN frequency in row 1 must be taken neither for
    // a step back that starts the noise block nor for the end of the data.
    const double rows[5][3] = {{1e6, 0.5, 0}, {nan, 0.25, 0.25}, {3e6, nan, 0.5},
                               {4e6, inf, 0}, {5e6, 0, 0.125}};
    for (std::uint32_t r = 0; r < 5; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            m.SetValue(c, r, rows[r][c]);
    CSimpleMatrix noise;
    noise.SetSize(5, 2);
    for (std::uint32_t c = 0; c < 5; ++c) {
        noise.SetValue(c, 0, c == 0 ? 1e5 : 1.5);
        // NaN and -infinity go into columns 2 and 4, which are not converted, so they must return
        // unchanged; column 1 goes through dB and stays finite.
        noise.SetValue(c, 1, c == 0 ? 2e5 : c == 2 ? nan : c == 4 ? -inf : 2.0);
    }
    const std::string p = Path("special.s1p");
    ASSERT_EQ(SaveTouchstone(p.c_str(), &m, nullptr, &noise), 0);
    CSimpleMatrix back, backNoise;
    ASSERT_EQ(LoadTouchstone(p.c_str(), &back, nullptr, nullptr, &backNoise), 0);
    ASSERT_EQ(back.Rows(), 5u);
    EXPECT_TRUE(std::isnan(back.GetValue(0, 1)));
    // The rows keep their places: a NaN is no gap.
    for (std::uint32_t r : {0u, 2u, 3u, 4u})
        EXPECT_EQ(back.GetValue(0, r), rows[r][0]) << r;
    // The pair beside the NaN frequency is converted as usual.
    EXPECT_NEAR(back.GetValue(1, 1), 0.25, 1e-12);
    EXPECT_NEAR(back.GetValue(2, 1), 0.25, 1e-12);
    // NaN in dB and degrees is NaN in both parts; an infinite magnitude stays infinite.
    EXPECT_TRUE(std::isnan(back.GetValue(1, 2)));
    EXPECT_TRUE(std::isnan(back.GetValue(2, 2)));
    EXPECT_EQ(back.GetValue(1, 3), inf);
    // The row after the infinite one is read in full: 0.125 at 90 degrees.
    EXPECT_NEAR(back.GetValue(2, 4), 0.125, 1e-12);
    ASSERT_EQ(backNoise.Rows(), 2u);
    // The second noise row is still the second, with its own frequency, although it holds the
    // special values.
    EXPECT_EQ(backNoise.GetValue(0, 1), 2e5);
    EXPECT_TRUE(std::isnan(backNoise.GetValue(2, 1)));
    EXPECT_EQ(backNoise.GetValue(4, 1), -inf);
    EXPECT_NEAR(backNoise.GetValue(3, 1), 2.0, 1e-12);
}
