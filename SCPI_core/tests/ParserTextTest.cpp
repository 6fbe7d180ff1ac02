// The parser's text steps: normalizing a command and splitting it into header elements and
// parameter tokens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScpiCore/Parser.h"

namespace {

// Runs tables of command strings through NormalizeCommand and ParseCommand and compares the
// outcome with literal expectations. The two are tested apart: parse cases go in as written,
// without being normalized first. Parsing fills one SScpiCommand, whose elements are offsets into
// its own text, header elements first and parameters after them. A last case parses a very long
// list.
TEST(ParserText, NormalizeKeepsOneSpaceBetweenHeaderAndParameters)
{
    // Spaces inside quotes survive, and so do those inside a block: in "#13 a " one digit gives
    // the length 3, so " a " is data and only the newline goes.
    const std::pair<const char*, const char*> cases[] = {
        {"FREQ:STAR 1 GHz", "FREQ:STAR 1GHz"},
        {"  SENS:FREQ:STAR   1e9 \r\n", "SENS:FREQ:STAR 1e9"},
        {"CALC:PAR:DEF 'x', A/R", "CALC:PAR:DEF 'x',A/R"},
        {"CALC:PAR:DEF 'a  b' , A/R", "CALC:PAR:DEF 'a  b' ,A/R"},
        {"X 1 , 2", "X 1 ,2"},
        {"X A , 2", "X A,2"},
        {"X? 5", "X? 5"},
        {"X #13 a \n", "X #13 a "},
        {" \t\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        ScpiCore::NormalizeCommand(text);
        EXPECT_EQ(text, c.second) << '"' << c.first << '"';
    }
}

struct SParseCase {
    const char* text;
    int error;
    bool query;
    int headers;
    std::vector<std::string> tokens; // header elements (alphabetic prefix) then parameters
    // One entry per header element, 0 where it has no digits; parameters have none.
    std::vector<int> suffixes;
};

TEST(ParserText, ParseSplitsHeaderElementsAndParameters)
{
    // A 19-digit suffix is clamped to 2147483647, while 20 digits are refused. The comma in
    // "#13a,b,c" at byte two of three belongs to the block, so only the next one splits.
    const std::vector<SParseCase> cases = {
        {"SENS2:FREQ:STAR 1GHz", 0, false, 3, {"SENS", "FREQ", "STAR", "1GHz"}, {2, 0, 0}},
        {"*IDN?", 0, true, 1, {"IDN"}, {0}},
        {"*IDN??", 0, true, 1, {"IDN"}, {0}},
        {":SYST:ERR? 5", 0, true, 2, {"SYST", "ERR", "5"}, {0, 0}},
        {"CALC:PAR:DEF 'a,b',A/R", 0, false, 3, {"CALC", "PAR", "DEF", "'a,b'", "A/R"}, {0, 0, 0}},
        {"D #13a,b,c", 0, false, 1, {"D", "#13a,b", "c"}, {0}},
        {"SENS1234567890123456789:X", 0, false, 2, {"SENS", "X"}, {2147483647, 0}},
        {"SENS12345678901234567890:X", -113, false, 0, {}, {}},
        {"*SYST:ERR?", -113, true, 0, {}, {}},
        {"SYST:ERR 5?", -113, true, 0, {}, {}},
        {"SENS::FREQ", -113, false, 0, {}, {}},
        {"?", -113, true, 0, {}, {}},
    };
    for (const SParseCase& c : cases) {
        ScpiCore::SScpiCommand cmd;
        cmd.text = c.text;
        const int error = ScpiCore::ParseCommand(cmd);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(cmd.query, c.query) << c.text;
        // A rejected row's header count and lists are fillers, never compared; the query flag is
        // still checked above.
        if (error != 0)
            continue;
        EXPECT_EQ(cmd.headerCount, c.headers) << c.text;
        std::vector<std::string> tokens;
        std::vector<int> suffixes;
        for (std::size_t i = 0; i < cmd.elements.size(); ++i) {
            // The length leaves out the numeric suffix: "SENS2" yields "SENS" with suffix 2.
            tokens.push_back(cmd.text.substr(cmd.elements[i].start, cmd.elements[i].length));
            if (int(i) < cmd.headerCount)
                suffixes.push_back(cmd.elements[i].suffix);
        }
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(suffixes, c.suffixes) << c.text;
    }
}

TEST(ParserText, ALongParameterListSplitsWhole)
{
    ScpiCore::SScpiCommand cmd;
    cmd.text = "SOUR:POW:CORR:DATA ";
    for (int i = 0; i < 200000; ++i)
        cmd.text += std::to_string(i) + (i + 1 < 200000 ? "," : "");
    ASSERT_EQ(ScpiCore::ParseCommand(cmd), 0);
    EXPECT_EQ(cmd.headerCount, 4);
    // Fatal on mismatch, because back() on an empty vector is undefined.
    ASSERT_EQ(cmd.paramCount, 200000);
    const ScpiCore::SHeaderElement& last = cmd.elements.back();
    EXPECT_EQ(cmd.text.substr(last.start, last.length), "199999");
}

} // namespace
