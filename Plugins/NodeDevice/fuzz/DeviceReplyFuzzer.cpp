// Arbitrary bytes taken as what the device node reads from an instrument: a run reply decoded
// into measured data under a sweep state the first bytes choose, and an IF coefficient reply.
// Whatever decodes must give columns of the sub-sweep's size, inside the whole sweep.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FlowCore/DevCommand.h"
#include "Platform/Dialogs.h"
#include "SweepData.h"

namespace {

// Answers every report No, silently.
class QuietBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest&) override
    {
        return Platform::MsgResult::No;
    }
};

// The state is read from bytes 0 to 7, so this must stay one above the highest index used below.
// All bytes after them become the reply.
constexpr std::size_t kStateBytes = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so the address given to setBackend stays valid after this call returns.
    static QuietBackend quiet;
    Platform::Dialogs::setBackend(&quiet);
    if (size < kStateBytes)
        return 0;

    using namespace NodeDevice;
    SDeviceState s;
    const std::uint8_t modes[] = {K4T, K6T, J5W};
    s.deviceMode = static_cast<EDeviceMode>(modes[data[0] % 3]);
    // One byte feeds three choices: 0x85 (133) gives freqKind 1, powerKind 44 % 3 = 2 and a time
    // sweep.
    s.freqKind = data[1] % 3;
    s.powerKind = (data[1] / 3) % 3;
    s.timeSweep = data[1] & 0x80;
    s.convertSource = data[2] & 1;
    s.offsetEnabled = data[2] & 2;
    s.offsetForF2 = data[2] & 4;
    s.ifAmplify = data[2] & 8;
    s.parameters.attenuation[0] = (data[2] >> 4) - 8;
    const int kind = data[3] % 4;
    // At least 1, so the modulo on the next line never divides by zero.
    s.parameters.dCount = s.parameters.pointCount = 1 + data[4] % 200;
    const std::uint32_t first = data[5] % s.parameters.dCount;
    // Cut to the points left, so first + count never passes dCount: with 10 points and first 7,
    // count is at most 3.
    const std::uint32_t count = std::min<std::uint32_t>(data[6] % 64, s.parameters.dCount - first);
    s.parameters.freqStart = 1'000'000'000;
    s.parameters.freqStep = 1'000'000;
    s.parameters.freqStop = s.parameters.freqStart + (s.parameters.dCount - 1) * 1'000'000;
    s.parameters.powerStart[0] = -20;
    s.parameters.powerStep = 0.5;
    s.parameters.timeStep = 1000;
    s.parameters.vPortMap = {mstPort1, mstPort2, mstNoise};
    // At most seven entries against up to 200 points, so a list may be shorter than the sweep.
    for (unsigned i = 0; i < data[7] % 8; ++i) {
        s.powerList[0].push_back(-i);
        s.m_vecFrequencyList.push_back(1e9 + i * 1e6);
    }

    FlowCore::CDataBlock block(static_cast<std::uint32_t>(size - kStateBytes));
    if (size > kStateBytes)
        std::memcpy(block.Block(), data + kStateBytes, size - kStateBytes);
    const FlowCore::CDevCommand reply(&block);

    // These two calls come before the size check, so short replies reach them too. Their results
    // are not checked.
    JudgeRunReply(reply, s.deviceMode);
    std::complex<double> coefficients[2] = {1.0, 1.0};
    ComputeIFCoefficients(reply, coefficients);

    std::uint64_t needed = 0;
    // BuildRunMatrix is only called for replies that pass this check, so failing to build a matrix
    // afterwards counts as an error.
    if (!RunReplyHoldsPoints(s, reply, count, kind, needed) || count == 0)
        return 0;
    SMatrixContext context;
    context.modeValue = data[3] & 0x10 ? 2 : 18;
    const std::unique_ptr<FlowCore::CDoubleMatrix> matrix(
        BuildRunMatrix(s, reply, first, count, kind, context));
    if (!matrix || matrix->Rows() != count || matrix->Cols() < 2)
        std::abort();
    for (std::uint32_t c = 0; c < matrix->Cols(); ++c) {
        // The cast gives null for a column of another type, which aborts like a wrong offset or
        // full size.
        auto* part = dynamic_cast<const FlowCore::CDoubleVectorPart*>((*matrix)[c]);
        if (!part || part->Offset() != first || part->FullSize() != s.parameters.dCount)
            std::abort();
    }
    return 0;
}
