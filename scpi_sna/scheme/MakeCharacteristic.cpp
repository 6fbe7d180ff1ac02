// plotara-make-characteristic: the analyser's default detector characteristic, written from the
// instrument's detector calibration table (lines "code level": the detector code g of each
// level in dB) as a matrix text file of two columns, the detector value the device node
// reports for that code, 2^(g/16) * 5e6 / 2^24, and the level.
//
//     plotara-make-characteristic <Calibr.prn> <characteristic.txt>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A number with '.' or ',' as the decimal mark.
bool Number(std::string text, double& value)
{
    for (char& c : text)
        if (c == ',')
            c = '.';
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return static_cast<bool>(in >> value) && in.eof();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: plotara-make-characteristic <Calibr.prn> <characteristic.txt>\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string code, level;
        double g = 0, l = 0;
        if (!(fields >> code >> level) || !Number(code, g) || !Number(level, l))
            continue;
        out << std::exp2(g / 16.0) * 5000000.0 / 16777216.0 << '\t' << l << "\r\n";
        ++rows;
    }
    if (rows < 2) {
        std::fprintf(stderr, "%s: fewer than two rows\n", argv[1]);
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() ? 0 : 1;
}
