// Feeds random block sequences (size, offset, count, restart, with or without z) and replays
// into a trace whose one filter doubles y and replaces the array. Whatever the blocks say, the
// trace must stay inside its source ring and series.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "TestSupport/FuzzSupport.h"

using namespace DiagramKit;
using FuzzSupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    if (size < 1)
        return 0;
    DiagramKitTest::DoublingFilterFactory factory;
    DiagramKitTest::FakeDiagram diagram;
    diagram.filterFactory = &factory;
    diagram.includedFilters = "quantity";
    DiagramKitTest::TestTrace trace(&diagram, (data[0] & 1) ? "Math" : "Measuring");
    trace.SetDiagram(&diagram);
    if (data[0] & 2)
        trace.SetCoorSystemType(cstSmith);
    std::size_t at = 1;
    // Each record: operation, size, offset, count (signed bytes), then count response bytes.
    while (at + 4 <= size) {
        const std::uint8_t op = data[at];
        const int blockSize = static_cast<std::int8_t>(data[at + 1]);
        int offset = static_cast<std::int8_t>(data[at + 2]);
        int count = static_cast<std::int8_t>(data[at + 3]);
        at += 4;
        if (op % 5 == 3) {
            trace.FilterParametersUpdated(true);
            continue;
        }
        if (op % 5 == 4) {
            trace.FilterParametersUpdated(false);
            continue;
        }
        const int n = count > 0 ? count : 0;
        double* x = new double[static_cast<std::size_t>(n)];
        double* y = new double[static_cast<std::size_t>(n)];
        double* z = (op & 8) ? new double[static_cast<std::size_t>(n)] : nullptr;
        for (int i = 0; i < n; ++i) {
            const std::uint8_t b = at < size ? data[at++] : 0;
            x[i] = offset + i;
            y[i] = b == 0xFF ? std::numeric_limits<double>::quiet_NaN() : b;
            if (z)
                z[i] = -b;
        }
        bool restart = (op & 16) != 0;
        int sizeArg = blockSize;
        trace.ProcessData(restart, sizeArg, offset, count, x, y, z);
        delete[] x;
        delete[] y;
        delete[] z;
        Check(trace.SrcSize() < 256, "the ring grows only to a block's size");
        for (unsigned i = 0; i < trace.SrcSize(); ++i)
            (void)trace.SrcValue(dvtResponse, i);
    }
    trace.FilterParametersUpdated(true);
    Platform::Dialogs::setBackend(nullptr);
    return 0;
}
