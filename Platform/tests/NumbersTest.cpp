/*
 * Checks conversion between doubles and text, both with tables of expected strings and with slow
 * reference versions that round a value's full decimal expansion digit by digit. The rounding
 * rules differ: FloatToStr keeps 15 significant digits, FormatFloat rounds the exact value once at
 * the pattern's last place, and FloatToStrF rounds to its precision first and then to its
 * decimals. Separators are process-wide state, held by a scoped object where a test needs
 * particular ones; the other tests count on the default point. Random inputs come from fixed
 * seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Numbers.h"

using namespace Platform;

namespace {

// Fixes the separators for one test.
struct Separators {
    // The destructor resets to the default format and does not restore the one found here. Two of
    // these must therefore not be nested, as the end of the inner one would also drop the outer
    // one's separators.
    explicit Separators(const char* decimal, const char* thousands)
    {
        SetNumberFormat({decimal, thousands});
    }
    ~Separators() { ResetNumberFormat(); }
};

} // namespace

TEST(FloatToStr, ShortestGeneralFormWithFifteenDigits)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; const char* expected; };
    // Fixed notation covers magnitudes from 1E-4 to below 1E15, so 1e-4 gives 0.0001 while 1e-5
    // gives 1E-5. Trailing zeros are dropped, negative zero loses its sign, and 2/3 ends in 7
    // because its sixteenth digit is a 6.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {12.345679000000001, "12.345679"},
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {100, "100"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},   // the carry makes a sixteenth digit
        {1e15, "1E15"},
        {2.5e20, "2.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e-4, "0.0001"},
        {1e-5, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {2.0 / 3.0, "0.666666666666667"},
        {nan, "NAN"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
}

// The texts the exact decimal expansion gave before the short path existed, for values near
// every edge: halves at the sixteenth digit (exactly, and a little above and below), texts
// of sixteen digits ending in 5, carries into a new power of ten, the fixed and the exponent
// notation's limits, subnormal and the largest values, integers past 2^53, random values.
TEST(FloatToStr, SameTextsAsTheExactExpansion)
{
    struct Case { double value; const char* expected; };
    // Hexadecimal literals name the exact double, so no decimal conversion by the compiler can
    // move a value across an edge. Near 1E15 neighbours are 0.125 apart: 0x1.c6bf52633fffcp+49 is
    // 999999999999999.5 and rounds up to 1E15, while the double below it, ending in .375, stays
    // 999999999999999. Likewise 0x1.000000000000bp+1 exceeds 2 by about 4.9E-15 and prints as 2,
    // but 0x1.4000000000006p+2 exceeds 5 by about 5.3E-15, past the half of the fourteenth
    // decimal, and prints as 5.00000000000001.
    const Case cases[] = {
        {0x0.0p+0, "0"},
        {-0x0.0p+0, "0"},
        {0x1.0000000000000p+0, "1"},
        {-0x1.0000000000000p+0, "-1"},
        {0x1.0000000000000p-1, "0.5"},
        {0x1.0000000000000p-2, "0.25"},
        {0x1.0000000000000p-3, "0.125"},
        {0x1.9000000000000p+3, "12.5"},
        {-0x1.4000000000000p+1, "-2.5"},
        {0x1.9000000000000p+6, "100"},
        {0x1.edd2f1a9fbe77p+6, "123.456"},
        {0x1.999999999999ap-4, "0.1"},
        {0x1.999999999999ap-3, "0.2"},
        {0x1.3333333333333p-2, "0.3"},
        {0x1.6bcc41e900020p+46, "100000000000001"},
        {0x1.c12218377de60p+46, "123456789012346"},
        {0x1.c6bf52633fffcp+49, "1E15"},
        {0x1.c6bf52633fffbp+49, "999999999999999"},
        {0x1.c6bf52633fffdp+49, "1E15"},
        {0x1.0000000000017p+0, "1.00000000000001"},
        {0x1.99999999999bep-4, "0.100000000000001"},
        {0x1.000000000000bp+1, "2"},
        {0x1.4000000000006p+2, "5.00000000000001"},
        {0x1.3fffffffffffdp+3, "9.99999999999999"},
        {0x1.249ad2594c383p+334, "4E100"},
        {0x1.87e92154ef814p-665, "1.00000000000002E-200"},
        {0x1.d19a18fdd0854p-164, "7.77777777777777E-50"},
        {0x1.921fb54442d1cp+1, "3.14159265358979"},
        {0x1.6bcc41e900000p+46, "100000000000000"},
        {0x1.c6bf526340000p+49, "1E15"},
        {0x1.1c37937e08000p+53, "1E16"},
        {0x1.b1ae4d6e2ef50p+69, "1E21"},
        {0x1.0f0cf064dd592p+73, "1E22"},
        {0x1.52d02c7e14af6p+76, "1E23"},
        {0x1.249ad2594c37dp+332, "1E100"},
        {0x1.7e43c8800759cp+996, "1E300"},
        {0x1.1ccf385ebc8a0p+1023, "1E308"},
        {0x1.fffffffffffffp+1023, "1.79769313486232E308"},
        {0x1.0624dd2f1a9fcp-10, "0.001"},
        {0x1.a36e2eb1c432dp-14, "0.0001"},
        {0x1.4f8b588e368f1p-17, "1E-5"},
        {0x1.a36e2eb1c4325p-14, "9.99999999999999E-5"},
        {0x1.a36e2eb1c432cp-14, "0.0001"},
        {0x1.a36e2eb1c4329p-14, "0.0001"},
        {0x1.a36e2eb1c432dp-15, "5E-5"},
        {0x1.421f5f40d8376p-23, "1.5E-7"},
        {0x1.0000000000000p-1022, "2.2250738585072E-308"},
        {0x0.fffffffffffffp-1022, "2.2250738585072E-308"},
        {0x0.012688b70e62bp-1022, "9.99999999999997E-311"},
        {0x0.00000000007e8p-1022, "9.99988867182683E-321"},
        {0x0.0000000000001p-1022, "4.94065645841247E-324"},
        {0x0.0000000000003p-1022, "1.48219693752374E-323"},
        {-0x0.00000000007e8p-1022, "-9.99988867182683E-321"},
        {0x0.0000000000064p-1022, "4.94065645841247E-322"},
        {0x1.bff2ee48e0530p-333, "1E-100"},
        {0x1.56e1fc2f8f359p-997, "1E-300"},
        {0x1.3333333333334p-2, "0.3"},
        {0x1.5555555555555p-1, "0.666666666666667"},
        {0x1.5555555555555p-2, "0.333333333333333"},
        {0x1.5bf0a8b145769p+1, "2.71828182845905"},
        {0x1.6a09e667f3bcdp+0, "1.4142135623731"},
        {0x1.b69b4ba630f35p+56, "1.23456789012346E17"},
        {0x1.56a95319d63e1p+63, "1.23456789012346E19"},
        {0x1.0000000000000p+53, "9.00719925474099E15"},
        {0x1.0000000000000p+64, "1.84467440737096E19"},
        {0x1.0000000000000p+100, "1.26765060022823E30"},
        {0x1.0000000000000p-10, "0.0009765625"},
        {0x1.0000000000000p-15, "3.0517578125E-5"},
        {0x1.0000000000000p-53, "1.11022302462516E-16"},
        {0x1.0000000000000p-52, "2.22044604925031E-16"},
        {0x1.0000000000000p+52, "4.5035996273705E15"},
        {0x1.0000000000001p+52, "4.5035996273705E15"},
        {0x1.f9add3746f652p-4, "0.123456789012345"},
        {0x1.81cd6e63c53cep+13, "12345.6789012346"},
        {-0x1.c6bf52633fffcp+49, "-1E15"},
        {-0x1.0000000000017p+0, "-1.00000000000001"},
        {-0x1.b1ae4d6e2ef50p+67, "-2.5E20"},
        {0x1.fe185ca57c517p+78, "6.02214076E23"},
        {0x1.b860bde023111p-111, "6.62607015E-34"},
        {0x1.7a4da290c1653p-63, "1.602176634E-19"},
        {0x1.1de784a000000p+28, "299792458"},
        {-0x1.1126666666666p+8, "-273.15"},
        {0x1.ad7f29abcaf48p-24, "1E-7"},
        {0x1.3000000000000p+3, "9.5"},
        {0x1.8fccccccccccdp+6, "99.95"},
        {0x1.e666666666666p-1, "0.95"},
        {0x1.fd70a3d70a3d7p-1, "0.995"},
        {0x1.1f71fb04cb748p+40, "1234567890123.46"},
        {0x1.921fb54442d18p+1, "3.14159265358979"},
        {-0x1.33ce50895f104p-663, "-3.14159265358979E-200"},
        {-0x1.1813481854f8ap+368, "-6.57768812663512E110"},
        {0x1.cec2b740a7798p+361, "8.49072652492719E108"},
        {-0x1.26eb08ed72d0dp-894, "-8.72258772072198E-270"},
        {0x1.abd2a625c4cbcp+938, "3.88293340074553E282"},
        {0x1.128afd5a32d77p-952, "2.81717888237085E-287"},
        {0x1.b0d4028cf032cp-414, "3.99629318263177E-125"},
        {-0x1.f03de7349547bp-316, "-1.45202721510937E-95"},
        {-0x1.56f8bc34f77a7p+380, "-3.2992602460258E114"},
        {0x1.de8cd9b28f0f8p-1018, "6.65505958052198E-307"},
        {0x1.0c499e7e74676p+276, "1.27244610716229E83"},
        {-0x1.58ca749e6d34cp-120, "-1.01324921735542E-36"},
        {0x1.a4b395b9eafa0p-116, "1.97812896247491E-35"},
        {-0x1.b7fcd4e03769ep-276, "-1.41553851826085E-83"},
        {-0x1.fbb3921da5c3ep-601, "-2.38968712070406E-181"},
        {0x1.28e6413492926p-156, "1.26966772081879E-47"},
        {-0x1.6bda58390d8c8p+2, "-5.68520169803214"},
        {-0x1.e82214c43b249p+513, "-5.11312128348627E154"},
        {-0x1.e45279471dbafp-782, "-7.43768478544504E-236"},
        {0x1.2370ff6071d66p-287, "4.5782817800077E-87"},
        {-0x1.20c44fea52977p+445, "-1.02483850005175E134"},
        {-0x1.ef09fc753dad5p-130, "-1.42069227996364E-39"},
        {0x1.3d04754bed04dp-266, "1.04439385572295E-80"},
        {-0x1.c3a006247f846p+572, "-2.72706581413872E172"},
        {-0x1.1fe22e60b6c06p+90, "-1.39211928229489E27"},
        {-0x1.be6743be2670fp-408, "-2.63784501673672E-123"},
        {0x1.e906bd2ef9267p+813, "1.04346706812699E245"},
        {-0x1.5e1d93ecf4b07p-217, "-6.49325354271301E-66"},
        {0x1.23c6c72a7e9d6p-950, "1.19760728567835E-286"},
        {-0x1.c4a378eb4959ap+672, "-3.46472422828296E202"},
        {-0x1.1c475f5aaede6p-139, "-1.59343777645839E-42"},
        {-0x1.3cf20bb46d66bp+745, "-2.29134973700818E224"},
        {0x1.d209ed6e8d6c7p+750, "1.07814913448536E226"},
        {0x1.c7faa596e6224p+169, "1.33282837089276E51"},
        {-0x1.26334596b45c2p-38, "-4.18083744462387E-12"},
        {0x1.ffe86deb49080p+99, "1.26742263909641E30"},
        {0x1.c6b8e95cdbdcap+401, "9.17348931024264E120"},
        {-0x1.aba50b8327a1ep+118, "-5.55114567069803E35"},
        {0x1.60a3619244e80p-355, "1.87689915736148E-107"},
        {-0x1.e8cb20fdc8d93p+906, "-1.03290767278351E273"},
        {-0x1.16a9f6d6e8e48p-353, "-5.93269895904126E-107"},
        {-0x1.778584e9c101bp+510, "-4.91691498166325E153"},
        {-0x1.ba4e644209dcap+484, "-8.62980495436995E145"},
        {0x1.877ced0db3490p-280, "7.87190228584114E-85"},
        {-0x1.7bfebeb7df3b6p+449, "-2.15777462499722E135"},
        {0x1.1b77c396a5944p+871, "1.74337187068685E262"},
        {0x1.a8eb419af1a9ap-96, "2.09501226979544E-29"},
        {0x1.273c2305a196ep-555, "9.7786780894892E-168"},
        {-0x1.88be12f27b50fp-516, "-7.15138479048352E-156"},
        {0x1.0c887b952f057p+199, "8.42804906128133E59"},
        {-0x1.e10c661bc195fp+413, "-3.97499922431853E124"},
        {0x1.7dfdcfa859aadp-875, "5.92335103389265E-264"},
        {0x1.396c204c709e1p+579, "2.42246500212128E174"},
        {0x1.41b1789080d2fp-315, "1.88257957859664E-95"},
        {0x1.699d3220c6220p-524, "2.5720985120029E-158"},
        {-0x1.c8801d9588871p+659, "-4.26548470069508E198"},
        {0x1.ec4f46199dbabp+569, "3.71591634203646E171"},
        {0x1.ee73e3d9b92b2p-877, "1.91680788016242E-264"},
        {0x1.3afc1953fa9ffp+411, "6.5069548953499E123"},
        {-0x1.f71f8df67b763p+735, "-3.55206777248802E221"},
        {-0x1.f74bd03eac0d8p-248, "-4.34655035269435E-75"},
        {0x1.78bafb33f62d1p+530, "5.17235587578749E159"},
        {0x1.6d0fdee692156p-686, "4.44170419048579E-207"},
        {0x1.aa022cfdf81c0p-347, "5.80456665711459E-105"},
        {0x1.a2c29780ac264p+777, "1.30026533845396E234"},
        {0x1.4e9cc8b0932cep+594, "8.47460643337973E178"},
        {0x1.99d5661e4fac9p+187, "3.14034074167025E56"},
        {0x1.23b0ada6e6090p+942, "4.23582211589583E283"},
        {0x1.2e898605e3f36p-947, "9.93420061128622E-286"},
        {0x1.9410e3ca169c7p+125, "6.71369758956137E37"},
        {0x1.813e066aaeea2p-82, "3.11196239871148E-25"},
        {0x1.95a4570b87200p-151, "5.55102974694674E-46"},
        {0x1.853c22567ec68p+833, "8.7087975569303E250"},
        {0x1.584d8abdeb8e8p-529, "7.65302279631638E-160"},
        {0x1.30cf48e199b6ap-871, "7.56245151291257E-263"},
        {0x1.119779e08dba2p-448, "1.47036413425706E-135"},
        {0x1.21ed013ebc821p-182, "1.84751378881584E-55"},
        {0x1.8bb9b72c5fbb8p+20, "1620891.44833349"},
        {0x1.a083b5433c17bp-464, "3.41564050847008E-140"},
        {0x1.ab5d6235b46abp-430, "6.02088908996952E-130"},
        {0x1.e35937c5afad2p-216, "1.79283925607818E-65"},
        {0x1.0bcb5142b13b2p+345, "7.49738338615707E103"},
        {0x1.9c4846950c0f2p-294, "5.05983119332298E-89"},
        {0x1.18f3d6734f4e2p-236, "9.93834216768707E-72"},
        {0x1.9fbf06c864742p+161, "4.74698240617705E48"},
        {0x1.3bf4414bb2747p-642, "6.76280465816226E-194"},
        {0x1.3caa4f55d8f8bp+32, "5312761685.84754"},
        {0x1.10f1e539f95e6p+456, "1.98386925803248E137"},
        {0x1.659f1052d0b04p-488, "1.74801671130422E-147"},
        {0x1.3562682390631p+926, "6.85542577952301E278"},
        {0x1.da45aa22ea5acp-563, "6.1362080779458E-170"},
        {0x1.a2b559739cec0p+17, "214378.698840728"},
        {-0x1.2918f817c66d6p+19, "-608455.752902235"},
        {-0x1.c697c096a5329p+19, "-931006.018389319"},
        {0x1.da00e873912b0p+17, "242689.816026827"},
        {-0x1.3d693ea162ce8p+17, "-162514.489300109"},
        {-0x1.df16749bae0c0p+16, "-122646.455500486"},
        {0x1.b0c69e5f3d2f4p+19, "886324.949125855"},
        {-0x1.813c7ff63755ep+19, "-788963.998805683"},
        {0x1.5d80bec95db88p+18, "357890.981040411"},
        {-0x1.6c19a4266f2a0p+14, "-23302.410302865"},
        {-0x1.bdde17ecc9316p+19, "-913136.74765453"},
        {-0x1.0226a6c541942p+19, "-528693.211579122"},
        {0x1.6bef17e66f926p+19, "745336.746879373"},
        {-0x1.da8508020b7f0p+16, "-121477.031281203"},
        {0x1.844d0129400c8p+19, "795240.036285424"},
        {0x1.1eae01e74bed0p+19, "587120.059484446"},
        {-0x1.55aac460d5dcap+19, "-699734.136820727"},
        {0x1.7a9bd317d2100p+19, "775390.596657783"},
        {0x1.e6e335a607598p+18, "498572.838258588"},
        {-0x1.572bcfa681140p+16, "-87851.8111344026"},
        {0x1.ef5fca477d9e4p+18, "507263.160613446"},
        {-0x1.dff8c89ab7700p+18, "-491491.134443149"},
        {-0x1.7370d711ff4f8p+18, "-380355.360473468"},
        {0x1.92d1cc673e3f0p+16, "103121.798450365"},
        {-0x1.16f3c1fb2d760p+18, "-285647.030955663"},
        {-0x1.11fb62defec62p+18, "-280557.544860548"},
        {0x1.49f6d3669bc6cp+18, "337883.303137726"},
        {-0x1.cbd570c67cef2p+18, "-470869.762114748"},
        {-0x1.1083004a69fcdp+19, "-558104.009083742"},
        {-0x1.a6efaf0eba0a7p+19, "-866173.470547696"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.expected) << std::hexfloat << c.value;
        // The table also serves with the sign turned round, because rounding away from zero is
        // symmetric: expected + 1 skips a leading minus, otherwise one is put in front. Zero is
        // left out since its text has no sign either way.
        if (c.value != 0)
            EXPECT_EQ(FloatToStr(-c.value), c.expected[0] == '-' ? c.expected + 1
                                                                 : std::string("-") + c.expected)
                << std::hexfloat << -c.value;
    }
}

namespace {

// FloatToStr from the exact expansion printf writes: 15 significant digits rounded half away
// from zero, fixed notation from 1E-4 to below 1E15, otherwise d.dddE[-]x.
std::string ExactFloatToStr(double value)
{
    // A double has at most 767 significant digits, so the 801 printed here are exact and printf
    // itself rounds nothing. The text, with sign, point and exponent, stays well under the buffer
    // size.
    char buffer[1100];
    std::snprintf(buffer, sizeof buffer, "%.800e", std::fabs(value));
    const std::string text = buffer;
    const std::size_t e = text.find('e');
    // Joins the digit before the point with those after it, so digits[k] is significant digit k +
    // 1 and the value is d.ddd times ten to the exponent.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    int exponent = std::stoi(text.substr(e + 1));
    // digits[15] is the sixteenth digit, the first one dropped. Half away from zero needs no look
    // at the later digits: 5 or more goes up whatever follows. It has to be read before the resize
    // removes it.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        // The carry turns trailing nines into zeros and adds one to the digit before them. When
        // all fifteen are nines, i ends at -1: the digits become a 1 and fourteen zeros, and the
        // exponent grows by one, which is how 999999999999999.5 becomes 1E15.
        int i = 14;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++digits[static_cast<std::size_t>(i)];
        } else {
            digits.insert(0, "1");
            digits.pop_back();
            ++exponent;
        }
    }
    // Drops trailing zeros but keeps at least one digit. If there were only zeros, npos + 1 would
    // wrap to 0 and the maximum would still leave one.
    digits.erase(std::max<std::size_t>(digits.find_last_not_of('0') + 1, 1));
    // Counts the digits ahead of the decimal point, and may be zero or negative. For 0.0001 the
    // exponent is -4 and before is -3, the last fixed case: "0." plus three zeros plus "1". For
    // 1e-5 it is -4, which selects the exponent form, as does 16 for 1e15.
    const int before = exponent + 1;
    const int n = static_cast<int>(digits.size());
    std::string out = value < 0 ? "-" : "";
    if (before > 15 || before < -3)
        return out + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "E" +
               std::to_string(exponent);
    if (before <= 0)
        return out + "0." + std::string(static_cast<std::size_t>(-before), '0') + digits;
    // The digits end before the point does, so zeros fill the gap: 100 has the single digit 1 and
    // before is 3, which adds two zeros. With 123.456, before is also 3 but n is 6, so the last
    // return splits the digits into 123 and 456.
    if (n <= before)
        return out + digits + std::string(static_cast<std::size_t>(before - n), '0');
    return out + digits.substr(0, static_cast<std::size_t>(before)) + "." +
           digits.substr(static_cast<std::size_t>(before));
}

} // namespace

// Random values of four kinds: any bit pattern, decimals of sixteen digits ending in 5 (the
// half of the fifteenth digit, near which the exact value decides), integers scaled by powers
// of two, subnormal values.
TEST(FloatToStr, RandomValuesAsTheExactExpansion)
{
    std::mt19937_64 random(81);
    int compared = 0;
    for (int i = 0; i < 40000; ++i) {
        double value = 0;
        // The loop counter picks the kind, so each of the four gets 10000 of the 40000 rounds.
        switch (i % 4) {
        case 0: {
            // Any 64 bits make a double, copied with memcpy because reading them through a pointer
            // cast would break the aliasing rules. An exponent field with all bits set gives an
            // infinity or a NaN, about one pattern in 2048, and those are skipped below.
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1: {
            // Builds a fifteen-digit integer from 100000000000000 to 999999999999999, appends 5 as
            // the sixteenth digit and adds an exponent from -320 to 279. The results run from
            // about 1E-305 to below 1E295, so strtod neither overflows nor reaches the subnormal
            // range. The nearest double usually lies slightly above or below the written half, and
            // that side decides the fifteenth digit.
            const std::string text = std::to_string(random() % 900000000000000u + 100000000000000u) +
                                     "5e" + std::to_string(static_cast<int>(random() % 600) - 320);
            value = std::strtod(text.c_str(), nullptr);
            break;
        }
        case 2:
            // The shift leaves 53 bits, which a double holds exactly, and ldexp scales by a power
            // of two from -100 to 19 without rounding.
            value = std::ldexp(static_cast<double>(random() >> 11),
                               static_cast<int>(random() % 120) - 100);
            break;
        default: {
            // The remainder is below 2^52, so the sign and exponent bits are all clear and the
            // value is a positive subnormal or zero.
            const std::uint64_t bits = random() % 0x0010000000000000u;
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        }
        // The reference cannot take an infinity or a NaN, whose printed text has no exponent to
        // parse. Zero is left to the tables above.
        if (!std::isfinite(value) || value == 0)
            continue;
        ++compared;
        ASSERT_EQ(FloatToStr(value), ExactFloatToStr(value)) << std::hexfloat << value;
    }
    // Guards against a loop that passes because it compared next to nothing. Only a handful of
    // values should be skipped, so 39000 leaves wide room.
    EXPECT_GT(compared, 39000);
}

TEST(FloatToStr, UsesTheDecimalSeparatorInEffect)
{
    EXPECT_EQ(CurrentNumberFormat().decimalSeparator, ".");   // the C locale
    {
        // The inner block ends this object's life before the last check, which thereby tests that
        // the destructor brings the point back.
        Separators ru(",", " ");
        EXPECT_EQ(FloatToStr(12.5), "12,5");
        EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
    }
    EXPECT_EQ(FloatToStr(12.5), "12.5");
}

// Sections split by semicolons serve positive, negative and zero values. The negative section gets
// the magnitude, so -5 with (0.00) shows (5.00) and no minus. The choice of the zero section
// follows rounding: 0.001 rounds to 0.00 in the first section and so yields the quoted word of the
// third. Empty sections fall back to the first, and a result that rounds to zero carries no minus.
TEST(FormatFloat, Patterns)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Separators en(".", ",");
    struct Case { const char* format; double value; const char* expected; };
    // In exponent patterns the number of zeros before the point sets the integer digits: 00.00E+00
    // writes 12345 as 12.345 times 10^3, and the exact half goes up to 12.35E+03. A carry can move
    // the exponent, as 9.999 becomes 10.00 and is written 1.00E+01. E+ shows a plus sign, E- shows
    // a sign only for negative exponents, and the case of the letter is kept. A value such as 1e20
    // leaves the fixed pattern for the general form.
    const Case cases[] = {
        {"0.000", 12.3456, "12.346"},
        {"0.00", 0.125, "0.13"},            // a decimal half goes away from zero
        {"0.00", 2.675, "2.67"},            // 2.675 is stored a little below
        {"0.0", 1.45, "1.4"},               // so are 1.45 and 10.35, only further down
        {"0.0", 10.35, "10.3"},
        {"0.0E+00", 1.45, "1.4E+00"},
        {"0.00", -0.125, "-0.13"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"0.##", 1.2, "1.2"},
        {"000", 7, "007"},
        {"0", 12345, "12345"},              // more digits than placeholders
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999, "999"},
        {"0", -0.4, "0"},                   // rounds to zero: no minus sign
        {"0", -0.6, "-1"},
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;;\"zero\"", 0.001, "zero"},
        {"0.00;;", -0.001, "0.00"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.0e-0", 0.00012, "1.2e-4"},
        {"00.00E+00", 12345, "12.35E+03"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 9.999, "1.00E+01"},
        {"'f = '0.0' Hz'", 5, "f = 5.0 Hz"},
        {"0.0", 1e20, "1E20"},
        {"0.0", nan, "NAN"},
        {"", 2.5, "2.5"},
        {"0.000000", 12.3456789, "12.345679"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
}

namespace {

// The value's whole decimal expansion rounded half away from zero at `decimals` fraction digits
// and at 17 significant digits at most (what FormatFloat's "0.00..." patterns promise), written
// with "." and no grouping.
std::string ExactlyRounded(double value, int decimals)
{
    // A double has at most 1074 fraction digits, so 1100 places show the whole expansion. With the
    // point they leave 299 characters for the integer part, which callers must not exceed; the
    // values tested here have 18 integer digits at most. to_chars writes no terminating null,
    // hence the string is built from r.ptr.
    char buffer[1400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::fixed, 1100);
    const std::string text(buffer, r.ptr);
    const std::size_t point = text.find('.');
    // A leading zero takes a carry out of the first digit.
    std::string digits = "0" + text.substr(0, point) + text.substr(point + 1);
    // One more than the point's index, because of the zero put in front.
    const std::size_t unit = point + 1; // digits[0 .. unit) is the integer part
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0" + (decimals > 0 ? "." + std::string(static_cast<std::size_t>(decimals), '0') : "");
    // Index of the first dropped digit, set by whichever limit comes first. For
    // 123456789.123456789 at 15 decimals, unit is 10 and first is 1, so end is min(25, 18) = 18:
    // eight decimals are kept and the other seven become zeros.
    const std::size_t end = std::min(unit + static_cast<std::size_t>(decimals), first + 17);
    // Read before the resize, which cuts this digit off when the decimals are the nearer limit.
    const bool up = digits[end] >= '5';
    digits.resize(unit + static_cast<std::size_t>(decimals), '0');
    std::fill(digits.begin() + static_cast<std::ptrdiff_t>(end), digits.end(), '0');
    if (up) {
        std::size_t i = end;
        // Cannot run past the front, as digits[0] is the added zero and stops it. With 9.96 at one
        // decimal the digits 099 carry twice and become 100; unit is 2, so the result reads 10.0.
        while (digits[--i] == '9')
            digits[i] = '0';
        ++digits[i];
    }
    std::string integer = digits.substr(0, unit);
    // Strips leading zeros but leaves the last digit, so a value below one keeps its 0 before the
    // point.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    std::string out = integer;
    if (decimals > 0)
        out += "." + digits.substr(unit);
    // The sign is decided after rounding: -0.004 at two decimals gives 0.00, not -0.00.
    const bool zero = out.find_first_not_of("0.") == std::string::npos;
    return value < 0 && !zero ? "-" + out : out;
}

} // namespace

// The fixed patterns the markers use, against the exact expansion: decimal halves that are
// exact (k / 2^j), the doubles beside them, runs of nines and random values of every size.
TEST(FormatFloat, FixedPatternsRoundTheExactValue)
{
    Separators en(".", "");
    std::mt19937_64 random(78);
    std::vector<std::pair<double, int>> cases;
    for (int j = 1; j <= 12; ++j)
        for (int n = 0; n < 40; ++n) {
            // An odd number over 2^j has exactly j decimals and the last is a 5, so rounding at j
            // - 1 decimals meets a true half. For example 5 / 2^2 = 1.25 must give 1.3 at one
            // decimal, its lower neighbour 1.2, its upper neighbour 1.3, and -1.25 must give -1.3.
            const double tie = static_cast<double>(2 * (random() % 100000) + 1) / std::ldexp(1.0, j);
            for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), -tie})
                cases.push_back({v, j - 1});
        }
    // Each value runs through 0 to 15 decimals. 0.049999999999999996 catches rounding in two
    // steps: at one decimal the first dropped digit is 4, so the answer is 0.0, but going through
    // 15 digits would first make 0.05 and then 0.1.
    for (double v : {0.1, 0.3, 2.675, 1.45, 0.99999999999999989, 9.9999999999999995e-5, 0.5, 1.0,
                     2.0e9, 123456789.123456789, 99999999999999.99, 999999999999999.9,
                     4.9406564584124654e-324, 2.2250738585072014e-308, 0.049999999999999996})
        for (int decimals = 0; decimals <= 15; ++decimals)
            cases.push_back({v, decimals});
    std::uniform_int_distribution<int> power(-40, 59);
    std::uniform_int_distribution<int> places(0, 15);
    for (int n = 0; n < 4000; ++n) {
        // 53 random bits scaled into the range from 0 up to, not including, 1. The power of two
        // then spreads the sizes up to just below 2^59, where the integer part alone can pass the
        // limit of 17 significant digits.
        const double mantissa = std::ldexp(static_cast<double>(random() >> 11), -53);
        const double v = (n % 2 ? -1 : 1) * mantissa * std::pow(2.0, power(random));
        cases.push_back({v, places(random)});
    }
    int failures = 0;
    for (const auto& [value, decimals] : cases) {
        // Zero decimals make the pattern "0.", for which the reference writes no point, so
        // FormatFloat must leave out a separator with nothing after it.
        const std::string pattern =
            "0." + std::string(static_cast<std::size_t>(decimals), '0');
        const std::string expected = ExactlyRounded(value, decimals);
        const std::string got = FormatFloat(pattern, value);
        // The counter rises on each mismatch, but only the first twenty are printed; the check
        // after the loop reports the total.
        if (got != expected && ++failures <= 20)
            ADD_FAILURE() << pattern << " " << std::hexfloat << value << ": " << got
                          << ", exact rounding " << expected;
    }
    EXPECT_EQ(failures, 0);
}

// The comma and the point in a pattern are symbols with a fixed meaning. The characters written
// come from the current format, so the same pattern gives 1 234,50 here.
TEST(FormatFloat, UsesTheSeparatorsInEffect)
{
    Separators ru(",", " ");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1 234,50");
    EXPECT_EQ(FormatFloat("0.0E+0", 1234.5), "1,2E+3");
}

TEST(FloatToStrF, EveryKind)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using F = FloatFormat;
    struct Case { double value; F format; int precision; int digits; const char* expected; };
    // The meaning of digits depends on the kind. For Fixed and Number it is the count of decimals;
    // for General and Exponent it is the least number of exponent digits, of which no more than
    // four appear even when 12 are asked for. Rounding happens twice: 1.45 first becomes
    // 1.45000000000000 at 15 digits and then 1.5, where FormatFloat gives 1.4. When the integer
    // part has more digits than the precision, Fixed turns to exponent form, as with 123456 at
    // precision 4.
    const Case cases[] = {
        {0, F::General, 12, 12, "0"},
        {12.5, F::General, 12, 12, "12.5"},
        {-0.25, F::General, 12, 12, "-0.25"},
        {1.0 / 3, F::General, 12, 12, "0.333333333333"},
        {123456789012.0, F::General, 12, 12, "123456789012"},
        {1234567890123.0, F::General, 12, 12, "1.23456789012E0012"},  // more digits than precision
        {0.00001, F::General, 12, 12, "0.00001"},
        {0.000001, F::General, 12, 12, "1E-0006"},
        {0.000001, F::General, 15, 0, "1E-6"},
        {2.5e20, F::General, 15, 2, "2.5E20"},
        {999.9996, F::General, 6, 0, "1000"},                       // the carry adds a digit
        {1.5, F::Exponent, 4, 2, "1.500E+00"},
        {-12345, F::Exponent, 3, 0, "-1.23E+4"},
        {0.00012, F::Exponent, 2, 3, "1.2E-004"},
        {1.23456789, F::Fixed, 4, 6, "1.235000"},                    // precision first
        {1.45, F::Fixed, 15, 1, "1.5"},                              // 1.45000000000000, then 1 decimal
        {80.785, F::Fixed, 15, 2, "80.79"},                          // 80.7850000000000, then 2
        {2.5, F::Fixed, 15, 2, "2.50"},
        {-0.001, F::Fixed, 15, 2, "0.00"},
        {0.005, F::Fixed, 15, 2, "0.01"},
        {123456, F::Fixed, 4, 2, "1.235E+5"},
        {1234567.891, F::Number, 15, 2, "1,234,567.89"},
        {999, F::Number, 15, 0, "999"},
        {nan, F::General, 12, 12, "NAN"},
    };
    // Number groups by thousands, so the table needs a comma set explicitly.
    Separators classic(".", ",");
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected)
            << c.value << " kind " << static_cast<int>(c.format);
}

TEST(FloatToStrF, UsesTheSeparatorsInEffect)
{
    Separators ru(",", " ");
    EXPECT_EQ(FloatToStrF(1.5, FloatFormat::General, 12, 12), "1,5");
    EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Number, 15, 1), "1 234,5");
}

TEST(TextToFloat, AcceptsOnlyNumbersWithTheSeparatorInEffect)
{
    struct Case { const char* decimal; const char* text; bool ok; double value; };
    // The whole text has to be a number, blanks around it aside: "7 кГц" fails although it starts
    // with one. An overflowing 1e999 is refused rather than returned as infinity.
    const Case cases[] = {
        {".", "12.5", true, 12.5},
        {".", " -3 ", true, -3},
        {".", "+1e3", true, 1000},
        {".", "12,5", false, 0},
        {",", "12,5", true, 12.5},
        {",", "12.5", false, 0},     // a point is not the separator here
        {".", "", false, 0},
        {".", "-", false, 0},
        {".", "1.2.3", false, 0},
        {".", "7 кГц", false, 0},
        {".", "1e999", false, 0},
    };
    for (const Case& c : cases) {
        Separators s(c.decimal, "");
        // A failed parse must leave the output as it was. -1 is not the value of any accepted row,
        // so it also shows that a successful parse really wrote its result; the 0 in the failing
        // rows is never compared.
        double v = -1;
        EXPECT_EQ(TextToFloat(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -1) << c.text;
    }
}
