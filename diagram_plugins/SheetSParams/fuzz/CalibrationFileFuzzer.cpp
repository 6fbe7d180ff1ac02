// The calibration file reader on arbitrary bytes: a read that succeeds gives a matrix whose
// columns are the frequency column and two per name, and whose cells can all be read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../OrbelanComponents/Common/fuzz/FuzzFile.h"
#include "CalibrationFile.h"
#include "OrbelanCommon/Matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFile(".k6tc", data, size);
    PLCore::CSimpleMatrix matrix;
    std::vector<std::string> names;
    if (SheetSParams::ReadCalibrationFile(path.c_str(), &matrix, &names) == 0) {
        if (matrix.Cols() != 1 + 2 * names.size())
            std::abort();
        double sum = 0;
        for (std::uint32_t c = 0; c < matrix.Cols(); ++c)
            for (std::uint32_t r = 0; r < matrix.Rows(); ++r)
                sum += matrix.GetValue(c, r);
        (void)sum;
    }
    std::remove(path.c_str());
    return 0;
}
